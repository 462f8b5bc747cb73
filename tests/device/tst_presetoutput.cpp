// What the preset path produces, pinned by readable files in tests/data/presetoutput taken from a known good
// build: the values and types the reader gives, the tree the editor builds, the text a save writes and the
// standalone image the tree compiles to (a line per record, with the lines the compile logs), for the
// sample document, for a full one of 128 distinct scenes and for one full of odd items. Work on the speed
// of any of these must leave every file as it is.
#include "expectedfile.h"
#include "jsonreader.h"
#include "logrecorder.h"
#include "menus.h"
#include "presetmanager.h"
#include "scenedocument.h"
#include "standaloneimage.h"
#include "treebuilder.h"
#include "treeitem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A value on one line: its type, then the scalar or the elements in brackets.
void dumpValue(const QVariant& v, QByteArray& out)
{
    out += v.typeName() + QByteArray(" ");
    switch (v.typeId()) {
    case QMetaType::QVariantList: {
        out += '[';
        for (const QVariant& e : v.toList()) {
            dumpValue(e, out);
            out += ", ";
        }
        out += ']';
        break;
    }
    case QMetaType::Double:
        out += QByteArray::number(v.toDouble(), 'g', 17);
        break;
    default:
        out += v.toString().toUtf8();
        break;
    }
}

// What a reader gives, a line per map entry, indented by depth.
void dumpRead(const QVariant& v, int depth, QByteArray& out)
{
    if (v.typeId() != QMetaType::QVariantMap) {
        dumpValue(v, out);
        out += '\n';
        return;
    }
    out += "QVariantMap\n";
    const QVariantMap map = v.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        out += QByteArray(2 * (depth + 1), ' ') + it.key().toUtf8() + " = ";
        dumpRead(it.value(), depth + 1, out);
    }
}

void dumpTree(TreeItem* node, int depth, QByteArray& out)
{
    // Depth as indentation, then the node's type tag and pad index.
    out += QByteArray(2 * depth, ' ') + QByteArray::number(node->itemType) + ' ' +
           QByteArray::number(node->padIndex) + ' ';
    dumpValue(*node->itemValue, out);
    out += '\n';
    for (TreeItem* child : std::as_const(node->childList))
        dumpTree(child, depth + 1, out);
}

// The image in hex, a line per record cut at its parts (position; the nine modlines; display, controller
// numbers, note and foot mode; the two voices; the notes of each key), then the settings block.
QByteArray dumpImage(const StandaloneImage& image)
{
    static const int parts[] = {1, 11, 11, 11, 11, 11, 11, 11, 11, 11, 4, 1, 1, 1, 1,
                                9, 9,  5,  5,  5,  5,  5,  5,  5,  5,  5, 5, 5, 5, 5};
    QByteArray out;
    const unsigned char* at = image.imageRaw();
    for (int r = 0; r < image.sceneCount(); ++r) {
        out += "record " + QByteArray::number(r) + ':';
        for (int len : parts) {
            out += ' ' + QByteArray(reinterpret_cast<const char*>(at), len).toHex();
            at += len;
        }
        out += '\n';
    }
    out += "settings: " +
           QByteArray(reinterpret_cast<const char*>(image.settingsRaw()), image.settingsLen()).toHex(' ') +
           '\n';
    return out;
}

QByteArray joinLines(const QStringList& lines)
{
    QByteArray out;
    for (const QString& line : lines)
        out += line.toUtf8() + '\n';
    return out;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The sample setlist as the upload compiles it: each used position with its scene-list entry.
QList<QString> sampleSetlist()
{
    const QVariant root =
        JsonReader::parse(readFile(QStringLiteral(TARSIN_SOURCE_DIR "/presets/setlist.json")))
            .value.toMap()
            .value(QStringLiteral("SetListRoot"));
    QList<QString> entries;
    const QVariantList list = root.toList();
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).toString() != QLatin1String("Off"))
            entries.append(QStringLiteral("%1 %2").arg(i).arg(list.at(i).toString()));
    }
    return entries;
}

} // namespace

class TestPresetOutput : public QObject
{
    Q_OBJECT

private slots:
    void unchanged_data();
    void unchanged();
    // Last: the menu tables, once filled, stay filled for the rest of the process.
    void imageWithMenus_data();
    void imageWithMenus();
};

void TestPresetOutput::unchanged_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QList<QString>>("setlist");
    QTest::addColumn<QString>("name"); // of the expected files in tests/data/presetoutput

    QTest::newRow("sample") << readFile(QStringLiteral(TARSIN_SOURCE_DIR "/presets/tarsin.json"))
                            << sampleSetlist() << QStringLiteral("sample");
    QTest::newRow("128 scenes") << SceneDocument::text() << SceneDocument::setlist()
                                << QStringLiteral("scenes128");
}

void TestPresetOutput::unchanged()
{
    QFETCH(QByteArray, document);
    QFETCH(QList<QString>, setlist);
    QFETCH(QString, name);

    QByteArray read;
    const JsonReader::Result parsed = JsonReader::parse(document);
    QVERIFY(parsed.ok);
    dumpRead(parsed.value, 0, read);

    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QDir().mkpath(QStringLiteral("presets"));
    QFile file(QStringLiteral("presets/tarsin.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(document);
    file.close();
    PresetManager manager;
    manager.start(nullptr);
    QByteArray tree;
    dumpTree(manager.presetRoot(), 0, tree);
    manager.slotSave();
    const QByteArray saved = readFile(QStringLiteral("presets/tarsin.json"));
    QDir::setCurrent(previous);

    const StandaloneImage image(manager.presetRoot(), setlist);
    QCOMPARE(image.sceneCount(), setlist.size());

    const QString base = QStringLiteral("presetoutput/") + name;
    QVERIFY(ExpectedFile::matches(base + QStringLiteral(".read.txt"), read));
    QVERIFY(ExpectedFile::matches(base + QStringLiteral(".tree.txt"), tree));
    QVERIFY(ExpectedFile::matches(base + QStringLiteral(".saved.json"), saved));
    QVERIFY(ExpectedFile::matches(base + QStringLiteral(".image.txt"), dumpImage(image)));
}

void TestPresetOutput::imageWithMenus_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QList<QString>>("setlist");
    QTest::addColumn<QString>("name"); // of the expected image and log in tests/data/presetoutput

    QList<QString> repeated; // the sample's scenes again and again, as a live setlist holds them
    for (int pos = 0; pos < 128; ++pos)
        repeated.append(QStringLiteral("%1 %2 X").arg(pos).arg(pos % 7 + 1));
    const QByteArray sample = readFile(QStringLiteral(TARSIN_SOURCE_DIR "/presets/tarsin.json"));
    QTest::newRow("sample") << sample << sampleSetlist() << QStringLiteral("sample.menus");
    QTest::newRow("sample, 128 positions") << sample << repeated << QStringLiteral("sample128.menus");
    QTest::newRow("128 scenes") << SceneDocument::text() << SceneDocument::setlist()
                                << QStringLiteral("scenes128.menus");
    // Values of the wrong type, labels missing from their menus, leaves in the wrong group, groups inside
    // groups, key texts as plain values (which still move a group's target or end its flag), a scene
    // written twice, repeated and missing slots.
    const QByteArray odd = R"({"pattrstorage":{"Input_Settings":{"Select_Sensitivity":[20],"Odd":[true],
        "Input_Settings":["x"],"Off_Threshold":[3]},"slots":{
      "1":{"name":["One"],"Destinations::":{"Gain":[2.0],"AftTch_Modline::":{"Gain":[1],"Max":["x"],
        "Source_A":["Sideways"],"Source_B":[4],"Table":["2 Sin"]},"Bend_Modline::":["Pan_Modline::"],
        "Max":[5],"Min":[1,2],"Destinations::":{"CtlNum1":[7]},"CtlNum2":[8],"Smooth":[]},
        "Key_1::":{"Note_1":[60],"Note_2":["Key_3::"],"Note_3":[61],"Key_2::":{"Note_4":[62]},"Note_5":[63]},
        "Key_4::":{"Key_4::":["v"],"Note_1":[64]},"Display_Slot_1":[""],"Display_Slot_2":[7],
        "Voice_Settings_A::":{"Bank":[1],"Voice_Settings_B::":[],"Channel":[2],"Note_Mode":["Hold"]},
        "Foot_Mode":["Nowhere"],"Note_Mode":["Toggle","Hold"],"Gain":["Gain"]},
      "2":[{"name":["Two"],"Input_Settings":{"Select_Sensitivity":[0]},"Key_13::":{"Note_5":[-1]}},
        {"Voice_Settings_B::":{"Bend_Range":[24],"Transpose":[-3]},"Odd":[null]}],
      "3":{"name":["Three"],"Destinations::":{"XFade_Modline::":{"Offset":[300]}},"Key_7::":{"Note_2":[1e3]}},
      "3":{"name":["Three again"],"CtlNum1":[9],"Display_Slot_4":["Zed"]}}}})";
    QTest::newRow("odd items") << odd << QList<QString>{"0 1 One", "1 2 Two", "2 3",     "3 9 Ghost",  "4",
                                                        "5  1",    "6 1 One", "7 2 Two", "127 3 Three"}
                               << QStringLiteral("odd.menus");
}

// The image as the editor compiles it, with the menu labels turned into the device's numbers.
void TestPresetOutput::imageWithMenus()
{
    QFETCH(QByteArray, document);
    QFETCH(QList<QString>, setlist);
    QFETCH(QString, name);

    const Menus menus;
    const JsonReader::Result parsed = JsonReader::parse(document);
    QVERIFY(parsed.ok);
    TreeItem root(QVariant(QVariantList{QStringLiteral("root1")}), nullptr);
    TreeBuilder::build(parsed.value, &root);
    root.splitSharedPrefixChildren();

    auto recorder = std::make_unique<LogRecorder>();
    const StandaloneImage image(&root, setlist);
    const QStringList logged = recorder->lines;
    recorder.reset(); // a difference below is logged, and must reach the test's output
    QCOMPARE(image.sceneCount(), setlist.size());
    const QString base = QStringLiteral("presetoutput/") + name;
    QVERIFY(ExpectedFile::matches(base + QStringLiteral(".image.txt"), dumpImage(image)));
    QVERIFY(ExpectedFile::matches(base + QStringLiteral(".log.txt"), joinLines(logged)));
}

QTEST_MAIN(TestPresetOutput)
#include "tst_presetoutput.moc"
