// The standalone image compiler: scene records and the settings block read back at their offsets from
// small trees, and a full setlist from the sample presets through the upload and back.
#include "devicemanager.h"
#include "jsonwriter.h"
#include "logrecorder.h"
#include "menus.h"
#include "presettree.h"
#include "standaloneimage.h"
#include "sysexencoder.h"
#include "sysexwire.h"
#include "treeitem.h"

#include <QFile>
#include <QtTest>

#include <memory>

using SysexWire::bytes;

namespace {

// A document whose slot 5 holds sceneBody (the members of the scene object).
QByteArray sceneDocument(const QByteArray& sceneBody)
{
    return "{\"pattrstorage\":{\"slots\":{\"4\":{\"name\":[\"Other\"]},\"5\":{\"name\":[\"Scene\"]" +
           (sceneBody.isEmpty() ? QByteArray() : "," + sceneBody) + "}}}}";
}

QByteArray settingsDocument(const QByteArray& settingsBody)
{
    return "{\"pattrstorage\":{\"Input_Settings\":{" + settingsBody + "},\"slots\":{\"1\":{}}}}";
}

// Returns a copy of record i. Records lie back to back from imageRaw(), kRecordLen bytes each, so
// record i starts at i * kRecordLen. Callers keep i below sceneCount().
QByteArray record(const StandaloneImage& image, int i)
{
    return QByteArray(reinterpret_cast<const char*>(image.imageRaw()) + i * StandaloneImage::kRecordLen,
                      StandaloneImage::kRecordLen);
}

// Returns a copy of the settings block, which sits apart from the records at settingsRaw() and is
// settingsLen() bytes long.
QByteArray settings(const StandaloneImage& image)
{
    return QByteArray(reinterpret_cast<const char*>(image.settingsRaw()), image.settingsLen());
}

// The settings block the compile gives when no setting is read: eleven zero bytes, then 5, 3, 1,
// 0, fifteen bytes in all. settingsBlock_data's block() with seven zeros gives the same bytes.
QByteArray defaultSettings()
{
    return QByteArray(11, '\0') + bytes({5, 3, 1, 0});
}

// The messages DeviceManager sends for an upload of image, copied during their emission.
QList<QByteArray> uploadMessages(StandaloneImage& image)
{
    // The manager lives only for this call. Each message is appended as a QByteArray inside the
    // emission, so the list does not depend on the emitted pointer after the signal returns.
    DeviceManager dm;
    QList<QByteArray> sent;
    QObject::connect(&dm, &DeviceManager::sigSysex,
                     [&sent](char* data, int len) { sent.append(QByteArray(data, len)); });
    // An upload emits two messages: the records, then the settings block.
    // sampleSetlistUploadsRecordsUnchanged and uploadOfNoScenes check this count.
    dm.updateStandalone(image);
    return sent;
}

} // namespace

class TestStandaloneImage : public QObject
{
    Q_OBJECT

private slots:
    // Builds a Menus once before any test function, so that later compiles can turn labels such as
    // +Velocity or Hold into numbers. This relies on the tables staying filled after the object
    // goes out of scope.
    void initTestCase() { Menus menus; }
    void init() { midi_sx_reset(); }

    void recordOffsets_data();
    void recordOffsets();
    void settingsBlock_data();
    void settingsBlock();
    void fixedPoint_data();
    void fixedPoint();
    void setlistEntries_data();
    void setlistEntries();
    void fullSetlistOfOneScene();
    void repeatedSceneCompilesAsOftenAsItIsPlaced();
    void setlistIsCappedAt128();
    void modlineDoesNotCarryIntoTheNextRecord();
    void sampleSceneRecord();
    void sampleSetlistUploadsRecordsUnchanged();
    void uploadOfNoScenes();
    void repeatedSettingKeepsItsValueThroughASave_data();
    void repeatedSettingKeepsItsValueThroughASave();
};

void TestStandaloneImage::recordOffsets_data()
{
    QTest::addColumn<QByteArray>("scene");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("log"); // a line the compile must log, or empty

    // Wraps body in a Destinations:: group. Modline leaves and CtlNum1/CtlNum2 reach the record
    // only from inside that group.
    const auto dest = [](const QByteArray& body) { return "\"Destinations::\":{" + body + "}"; };
    // Wraps body in the named modline group inside Destinations::. The group name chooses the
    // 11-byte slice. The rows pin AftTch at 1, Bend at 12, CC1 at 23, CC2 at 34, Pan at 45,
    // Velocity at 67, Volume at 78 and XFade at 89. The rows leave the slice at 56 unpinned.
    const auto modline = [&](const char* group, const QByteArray& body) {
        return dest("\"" + QByteArray(group) + "\":{" + body + "}");
    };

    // Gain is the first four bytes of a modline, a signed 16.16 fixed-point value, most
    // significant byte first: 1.0 gives 00 01 00 00, and -0.5 gives FF FF 80 00.
    QTest::newRow("gain 1.0, AftTch")
        << modline("AftTch_Modline::", "\"Gain\":[1.0]") << 1 << bytes({0, 1, 0, 0}) << "";
    QTest::newRow("gain -0.5, Bend") << modline("Bend_Modline::", "\"Gain\":[-0.5]") << 12
                                     << bytes({0xFF, 0xFF, 0x80, 0}) << "";
    // Within a modline, Max, Min, Offset and Smooth take one byte each, at +4 to +7 (here 27 to
    // 30). Only the low byte survives: -2 gives 0xFE, and 300 = 256 + 44 gives 0x2C.
    QTest::newRow("max min offset smooth, CC1")
        << modline("CC1_Modline::", "\"Max\":[127],\"Min\":[3],\"Offset\":[-2],\"Smooth\":[300]") << 27
        << bytes({127, 3, 0xFE, 0x2C}) << "";
    // The sources sit at +8 and +9 and the table at +10 (here 53 to 55). Each label is looked up
    // in its menu: +Velocity gives 1, -Pedal gives 10 and 6 DeadZone gives 5.
    QTest::newRow("sources and table, Pan")
        << modline("Pan_Modline::",
                   "\"Source_A\":[\"+Velocity\"],\"Source_B\":[\"-Pedal\"],\"Table\":[\"6 DeadZone\"]")
        << 53 << bytes({1, 10, 5}) << "";
    QTest::newRow("table, XFade") << modline("XFade_Modline::", "\"Table\":[\"2 Sin\"]") << 99 << bytes({1})
                                  << "";
    // A modline group found below another group of Destinations:: still lands in its own slice:
    // Volume starts at 78, so Max is at 82.
    QTest::newRow("modline nested deeper")
        << dest("\"More::\":{\"Volume_Modline::\":{\"Max\":[9]}}") << 82 << bytes({9}) << "";
    // A value of the wrong type writes nothing, so the four gain bytes stay zero and the compile
    // logs the variant's type id instead.
    QTest::newRow("integral gain is the wrong type")
        << modline("Velocity_Modline::", "\"Gain\":[1]") << 67 << bytes({0, 0, 0, 0})
        << "StandaloneImage::itemDouble: unknnown type 5";
    QTest::newRow("source not in the menu")
        << modline("CC2_Modline::", "\"Source_A\":[\"Sideways\"]") << 42 << bytes({0})
        << "StandaloneImage::itemMenu: can't find Sideways in menu";
    QTest::newRow("source as a number") << modline("CC2_Modline::", "\"Source_B\":[3]") << 43 << bytes({0})
                                        << "StandaloneImage::itemInt: unknnown type 5";
    QTest::newRow("max as text") << modline("CC2_Modline::", "\"Max\":[\"x\"]") << 38 << bytes({0})
                                 << "StandaloneImage::itemInt: unknnown type 10";
    // Leaves met before any modline group have no slice to go to. The expected bytes are empty, so
    // the record must hold only its position.
    QTest::newRow("modline leaf before any modline group")
        << dest("\"Gain\":[1.0],\"Max\":[7]") << 1 << QByteArray() << "";
    // Values beyond the 16.16 range clamp to the largest int32, 7F FF FF FF, instead of wrapping.
    QTest::newRow("gain far too large is clamped")
        << modline("AftTch_Modline::", "\"Gain\":[1e12]") << 1 << bytes({0x7F, 0xFF, 0xFF, 0xFF}) << "";

    // Each display slot keeps only the first character of its text: Hi gives H. An empty text
    // leaves 0.
    QTest::newRow("display slots") << QByteArray("\"Display_Slot_1\":[\"A\"],\"Display_Slot_2\":[\"Hi\"],"
                                                 "\"Display_Slot_3\":[\"\"],\"Display_Slot_4\":[\"7\"]")
                                   << 100 << bytes({'A', 'H', 0, '7'}) << "";
    QTest::newRow("controller numbers in Destinations")
        << dest("\"CtlNum1\":[1],\"CtlNum2\":[64]") << 104 << bytes({1, 64}) << "";
    QTest::newRow("controller numbers outside Destinations")
        << QByteArray("\"CtlNum1\":[1],\"CtlNum2\":[64]") << 104 << QByteArray() << "";
    QTest::newRow("note mode") << QByteArray("\"Note_Mode\":[\"Hold\"]") << 106 << bytes({3}) << "";
    // Note_Mode inside a voice group must not reach offset 106. Only the scene's own Note_Mode
    // does.
    QTest::newRow("voice note modes stay out")
        << QByteArray("\"Voice_Settings_A::\":{\"Note_Mode\":[\"Hold\"]},"
                      "\"Voice_Settings_B::\":{\"Note_Mode\":[\"Toggle\"]}")
        << 106 << QByteArray() << "";
    QTest::newRow("foot mode anywhere in the scene")
        << QByteArray("\"Deep::\":{\"Foot_Mode\":[\"Single Key\"]}") << 107 << bytes({1}) << "";
    // A voice takes 9 bytes. The bend range is stored as 16.16 of range/12: 2 gives 2/12, which is
    // 00 00 2A AA. Then come bank, channel, program-change enable, program and transpose, one byte
    // each; -12 gives 0xF4.
    QTest::newRow("voice A") << QByteArray(
                                    "\"Voice_Settings_A::\":{\"Bank\":[2],\"Bend_Range\":[2],\"Channel\":[3],"
                                    "\"Enable_Program_Change\":[1],\"Program_Change\":[42],"
                                    "\"Transpose\":[-12]}")
                             << 108 << bytes({0, 0, 0x2A, 0xAA, 2, 3, 1, 42, 0xF4}) << "";
    QTest::newRow("voice B") << QByteArray("\"Voice_Settings_B::\":{\"Bend_Range\":[12],\"Channel\":[15]}")
                             << 117 << bytes({0, 1, 0, 0, 0, 15, 0, 0, 0}) << "";
    // Notes start at 126, five per key over thirteen keys. Key k, note n is at 126 + 5*(k-1) +
    // (n-1): Key_10 Note_1 is at +45, Key_13 Note_5 at +64. A note of -1 is stored as 0xFF.
    QTest::newRow("key notes")
        << QByteArray("\"Key_1::\":{\"Note_1\":[-1],\"Note_2\":[40]},\"Key_10::\":{\"Note_1\":[54]},"
                      "\"Key_13::\":{\"Note_5\":[60]}")
        << 126 <<
        [] {
            QByteArray notes(65, '\0');
            notes[0] = '\xFF';
            notes[1] = 40;
            notes[45] = 54;
            notes[64] = 60;
            return notes;
        }()
        << "";
    // Offset 0 with empty bytes expects the record to hold only its position. The bool leaf is
    // skipped, with a log line.
    QTest::newRow("bool value") << QByteArray("\"Odd\":[true]") << 0 << QByteArray()
                                << "StandaloneImage::scan: unknown qvariant type[1]";
}

void TestStandaloneImage::recordOffsets()
{
    QFETCH(QByteArray, scene);
    QFETCH(int, offset);
    QFETCH(QByteArray, expected);
    QFETCH(QString, log);

    const auto root = treeFromJson(sceneDocument(scene));
    LogRecorder lines;
    // A setlist entry is position, slot number and name, separated by single blanks. Position 12
    // goes into byte 0.
    StandaloneImage image(root.get(), {QStringLiteral("12 5 Scene")});
    QCOMPARE(image.sceneCount(), 1);

    // The expected record is all zeros except the position and the bytes of the row at its offset.
    // Any stray write elsewhere in the record fails the comparison.
    QByteArray want(StandaloneImage::kRecordLen, '\0');
    want[0] = 12;
    want.replace(offset, expected.size(), expected);
    QCOMPARE(record(image, 0), want);
    // The whole log is printed on failure, so a changed message text shows what was logged
    // instead.
    if (!log.isEmpty())
        QVERIFY2(lines.lines.contains(log), qPrintable(lines.lines.join('\n')));
}

void TestStandaloneImage::settingsBlock_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QByteArray>("expected");

    // Builds the expected fifteen-byte block from its first seven bytes: bytes 0 to 3 are the
    // global sensitivity, 4 is the select sensitivity, 5 is Off_Threshold and 6 is On_Threshold.
    const auto block = [](std::initializer_list<int> first7) {
        return bytes(first7) + bytes({0, 0, 0, 0, 5, 3, 1, 0});
    };
    // Global 50 gives 1.0 in 16.16 (00 01 00 00), and 25 gives 0.5. For select sensitivity, the
    // rows pin 0 to 100, 50 to 65, 99 to 30 and 100 to 30.
    QTest::newRow("sample values") << settingsDocument("\"Global_Sensitivity\":[50],\"Off_Threshold\":[5],"
                                                       "\"On_Threshold\":[10],\"Select_Sensitivity\":[50]")
                                   << block({0, 1, 0, 0, 65, 5, 10});
    QTest::newRow("select 99") << settingsDocument("\"Select_Sensitivity\":[99]")
                               << block({0, 0, 0, 0, 30, 0, 0});
    QTest::newRow("select 0") << settingsDocument("\"Select_Sensitivity\":[0]")
                              << block({0, 0, 0, 0, 100, 0, 0});
    QTest::newRow("select 100") << settingsDocument("\"Select_Sensitivity\":[100]")
                                << block({0, 0, 0, 0, 30, 0, 0});
    QTest::newRow("global 25") << settingsDocument("\"Global_Sensitivity\":[25]")
                               << block({0, 0, 0x80, 0, 0, 0, 0});
    QTest::newRow("global as a double is the wrong type")
        << settingsDocument("\"Global_Sensitivity\":[50.0]") << defaultSettings();
    QTest::newRow("no input settings")
        << QByteArray("{\"pattrstorage\":{\"slots\":{\"1\":{}}}}") << defaultSettings();
    // Record leaves under Input_Settings must not change the block. Only On_Threshold lands there,
    // in byte 6.
    QTest::newRow("record leaves inside the input settings")
        << settingsDocument(
               "\"Note_Mode\":[\"Hold\"],\"Display_Slot_1\":[\"A\"],\"Foot_Mode\":[\"Single Key\"],"
               "\"Destinations::\":{\"Bend_Modline::\":{\"Gain\":[1.0]},\"Gain\":[2.0],\"CtlNum1\":[3]},"
               "\"Voice_Settings_A::\":{\"Bank\":[4]},\"Key_1::\":{\"Note_1\":[60]},"
               "\"On_Threshold\":[9]")
        << block({0, 0, 0, 0, 0, 0, 9});
}

void TestStandaloneImage::settingsBlock()
{
    QFETCH(QByteArray, document);
    QFETCH(QByteArray, expected);

    const auto root = treeFromJson(document);
    // Slot 1 of settingsDocument is empty, so the single record holds position 0 and nothing else.
    StandaloneImage image(root.get(), {QStringLiteral("0 1")});
    QCOMPARE(settings(image), expected);
    // The records of the slot scan are not touched by the settings scan.
    QCOMPARE(record(image, 0), QByteArray(StandaloneImage::kRecordLen, '\0'));
}

void TestStandaloneImage::fixedPoint_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("1.0") << 1.0 << bytes({0, 1, 0, 0});
    QTest::newRow("-0.5") << -0.5 << bytes({0xFF, 0xFF, 0x80, 0});
    QTest::newRow("2/12") << 2.0 / 12.0 << bytes({0, 0, 0x2A, 0xAA});
    QTest::newRow("smallest step") << 1.0 / 65536 << bytes({0, 0, 0, 1});
    QTest::newRow("truncated toward zero") << -1.0 / 131072 << bytes({0, 0, 0, 0});
    QTest::newRow("-32768") << -32768.0 << bytes({0x80, 0, 0, 0});
    QTest::newRow("just above the range") << 32768.0 << bytes({0x7F, 0xFF, 0xFF, 0xFF});
    QTest::newRow("far below the range") << -1e300 << bytes({0x80, 0, 0, 0});
    QTest::newRow("infinity") << qInf() << bytes({0x7F, 0xFF, 0xFF, 0xFF});
    QTest::newRow("NaN") << qQNaN() << bytes({0, 0, 0, 0});
}

// toFixedPt is checked directly: it truncates toward zero, clamps to the int32 range and maps NaN
// to zero.
void TestStandaloneImage::fixedPoint()
{
    QFETCH(double, value);
    QFETCH(QByteArray, expected);
    const auto got = StandaloneImage::toFixedPt(value);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(got.data()), 4), expected);
}

void TestStandaloneImage::setlistEntries_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QStringList>("setlist");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("positions"); // byte 0 of each record
    QTest::addColumn<QList<bool>>("filled");   // whether the record holds more than its position

    // Every row with slot 5 gives a record with more than its position, because Legato is written
    // at offset 106.
    const QByteArray doc = sceneDocument("\"Note_Mode\":[\"Legato\"]");
    QTest::newRow("empty setlist") << doc << QStringList{} << 0 << QByteArray() << QList<bool>{};
    // Without a slots node, no record is made even though the setlist has an entry.
    QTest::newRow("no slots node") << QByteArray("{\"pattrstorage\":{}}") << QStringList{"0 5 Scene"} << 0
                                   << QByteArray() << QList<bool>{};
    QTest::newRow("position 12 holds slot 5")
        << doc << QStringList{"12 5 Scene"} << 1 << bytes({12}) << QList<bool>{true};
    // An entry whose slot is missing still takes a record, with only its position set. Later
    // entries keep their own positions and order.
    QTest::newRow("slot that does not exist keeps its position")
        << doc << QStringList{"3 5 Scene", "7 99 Ghost", "9 5 Scene"} << 3 << bytes({3, 7, 9})
        << QList<bool>{true, false, true};
    QTest::newRow("entry without a slot") << doc << QStringList{"5"} << 1 << bytes({5}) << QList<bool>{false};
    // Two blanks leave the slot field empty, so slot 5 is not found and the record holds only
    // position 6.
    QTest::newRow("double blank leaves the slot empty")
        << doc << QStringList{"6  5 Scene"} << 1 << bytes({6}) << QList<bool>{false};
}

void TestStandaloneImage::setlistEntries()
{
    QFETCH(QByteArray, document);
    QFETCH(QStringList, setlist);
    QFETCH(int, count);
    QFETCH(QByteArray, positions);
    QFETCH(QList<bool>, filled);

    const auto root = treeFromJson(document);
    StandaloneImage image(root.get(), setlist);
    QCOMPARE(image.sceneCount(), count);
    QCOMPARE(settings(image), defaultSettings());
    for (int i = 0; i < count; ++i) {
        const QByteArray r = record(image, i);
        QCOMPARE(r.at(0), positions.at(i));
        // A record counts as filled when any byte after the position differs from zero.
        QCOMPARE(r.mid(1) != QByteArray(StandaloneImage::kRecordLen - 1, '\0'), filled.at(i));
    }
}

void TestStandaloneImage::fullSetlistOfOneScene()
{
    // One scene placed at all 128 positions must compile to 128 records that differ only in byte
    // 0.
    const auto root = treeFromJson(sceneDocument("\"Note_Mode\":[\"Toggle\"],\"Key_2::\":{\"Note_3\":[61]}"));
    QStringList setlist;
    for (int pos = 0; pos < 128; ++pos)
        setlist.append(QStringLiteral("%1 5 Scene").arg(pos));
    StandaloneImage image(root.get(), setlist);
    QCOMPARE(image.sceneCount(), 128);
    for (int pos = 1; pos < 128; ++pos) {
        QByteArray a = record(image, 0), b = record(image, pos);
        QCOMPARE(int(quint8(b.at(0))), pos);
        b[0] = a.at(0);
        QCOMPARE(b, a);
    }
}

// A scene that logs or writes the settings block does so at each of its positions, in setlist order.
void TestStandaloneImage::repeatedSceneCompilesAsOftenAsItIsPlaced()
{
    // Both slots write the settings block from their own Input_Settings each time they are
    // compiled. Slot 4's select sensitivity of 0 gives 100, and slot 5's 100 gives 30.
    const auto root = treeFromJson(
        R"({"slots":{"4":{"Destinations::":{"Bend_Modline::":{"Source_A":["Sideways"],"Max":[9]}},)"
        R"("Input_Settings":{"Select_Sensitivity":[0]}},"5":{"Input_Settings":{"Select_Sensitivity":[100]}}}})");
    LogRecorder lines;
    StandaloneImage image(root.get(), {QStringLiteral("0 4"), QStringLiteral("1 5"), QStringLiteral("2 4")});
    QCOMPARE(image.sceneCount(), 3);
    QByteArray first = record(image, 0), again = record(image, 2);
    QCOMPARE(int(again.at(0)), 2);
    // 12 + 4 is the Max byte of the Bend modline, so slot 4's record was really compiled.
    QCOMPARE(int(first.at(12 + 4)), 9);
    again[0] = first.at(0);
    QCOMPARE(again, first);
    // The order 4, 5, 4 makes slot 4 the last writer. A block written once per slot, or by slot 5
    // last, would hold 30 here.
    QCOMPARE(int(quint8(settings(image).at(4))), 100); // slot 4 was the last to write it
    QCOMPARE(lines.count(QStringLiteral("StandaloneImage::itemMenu: can't find Sideways in menu")), 2);
    // Once more for the first "Input_Settings" of the tree, which is slot 4's.
    QCOMPARE(
        lines.count(QStringLiteral("************** setting SelectSensigivity[100]  *******************")), 3);
}

void TestStandaloneImage::setlistIsCappedAt128()
{
    const auto root = treeFromJson(sceneDocument({}));
    QStringList setlist;
    for (int pos = 0; pos < 130; ++pos)
        setlist.append(QStringLiteral("%1 5 Scene").arg(pos));
    // The warning is declared as expected. If it is not emitted, the test fails, and the message
    // does not reach the output.
    QTest::ignoreMessage(QtWarningMsg,
                         "StandaloneImage: the setlist has 130 entries; only the first 128 are compiled");
    StandaloneImage image(root.get(), setlist);
    QCOMPARE(image.sceneCount(), 128);
    // The 128 records kept are the first entries, so the last one holds position 127.
    QCOMPARE(int(quint8(record(image, 127).at(0))), 127);
}

void TestStandaloneImage::modlineDoesNotCarryIntoTheNextRecord()
{
    // Slot 4 ends inside its XFade modline; slot 5 has modline leaves before any modline group.
    const auto root =
        treeFromJson("{\"slots\":{\"4\":{\"Destinations::\":{\"XFade_Modline::\":{\"Max\":[1]}}},"
                     "\"5\":{\"Destinations::\":{\"Max\":[99],\"Gain\":[3.0]}}}}");
    StandaloneImage image(root.get(), {QStringLiteral("0 4"), QStringLiteral("1 5")});
    QByteArray first(StandaloneImage::kRecordLen, '\0');
    // 89 + 4 is the Max byte of XFade, the last modline slice.
    first[89 + 4] = 1;
    QCOMPARE(record(image, 0), first);
    QByteArray second(StandaloneImage::kRecordLen, '\0');
    // Slot 5's Max and Gain would fall into the XFade slice if the modline chosen in slot 4
    // carried on. The record must hold only position 1.
    second[0] = 1;
    QCOMPARE(record(image, 1), second);
}

void TestStandaloneImage::sampleSceneRecord()
{
    // Slot 1 of the sample document ("Open Chords"), as the reader delivers it, at position 3.
    QFile file(QStringLiteral(TARSIN_SOURCE_DIR "/presets/tarsin.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto root = treeFromJson(file.readAll());
    StandaloneImage image(root.get(), {QStringLiteral("3 1 Open Chords")});
    QCOMPARE(image.sceneCount(), 1);
    const QByteArray r = record(image, 0);

    const QList<QPair<int, QByteArray>> fields{
        {0, bytes({3})},
        {1, bytes({0, 1, 0, 0, 127, 0, 0, 0, 0, 0, 0})},      // AftTch: 1.0, Off, Off, 1 Lin
        {12, bytes({0, 0, 0x80, 0, 126, 1, 0, 2, 1, 5, 1})},  // Bend: 0.5, +Velocity, +Tilt, 2 Sin
        {23, bytes({0, 1, 0x80, 0, 125, 2, 0, 4, 2, 10, 2})}, // CC1: 1.5, -Velocity, -Pedal, 3 Cos
        {100, QByteArray("OPEN")},
        {104, bytes({1, 64, 0, 0})},                        // controllers, Normal, Multi Key
        {108, bytes({0, 0, 0x2A, 0xAA, 0, 0, 1, 0, 0})},    // voice A: bend 2
        {117, bytes({0, 1, 0, 0, 0, 1, 0, 1, 12})},         // voice B: bend 12
        {126, bytes({36, 40, 43, 48, 0xFF})},               // Key_1
        {126 + 5 * 9, bytes({54, 0xFF, 0xFF, 0xFF, 0xFF})}, // Key_10
    };
    // On a mismatch, the message names the offset and shows the bytes actually found, in hex.
    for (const auto& [offset, want] : fields)
        QVERIFY2(r.mid(offset, want.size()) == want,
                 qPrintable(QStringLiteral("offset %1: %2")
                                .arg(offset)
                                .arg(QString(r.mid(offset, want.size()).toHex(' ')))));
}

void TestStandaloneImage::sampleSetlistUploadsRecordsUnchanged()
{
    QFile file(QStringLiteral(TARSIN_SOURCE_DIR "/presets/tarsin.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto root = treeFromJson(file.readAll());

    // Every position used, cycling through the sample's scenes as the setlist window would list them.
    TreeItem* slotsNode = root->treeItemByString(QStringLiteral("slots"));
    QVERIFY(slotsNode && slotsNode->childCount() > 1);
    QStringList setlist;
    for (int pos = 0; pos < 128; ++pos) {
        // Slots are taken in the order of the tree's children, wrapping around, so every position
        // up to 127 is used. A slot without a name leaves the third field empty.
        TreeItem* slot = slotsNode->child(pos % slotsNode->childCount());
        TreeItem* name = slot->treeItemByStringChild(QStringLiteral("name"));
        setlist.append(QStringLiteral("%1 %2 %3")
                           .arg(pos)
                           .arg(slot->itemValue->toString(), name ? name->itemValue->toString() : QString()));
    }
    StandaloneImage image(root.get(), setlist);
    QCOMPARE(image.sceneCount(), 128);

    const QList<QByteArray> sent = uploadMessages(image);
    QCOMPARE(sent.size(), 2);
    // The sizes cover the full framing of each message, so any change in record length, header or
    // encoding shows up here.
    QCOMPARE(sent[0].size(), 28571);
    QCOMPARE(sent[1].size(), 67);

    const SysexWire::Parsed upload = SysexWire::parse(sent[0]);
    QVERIFY(upload.ok);
    QCOMPARE(upload.packets.size(), 1);
    QVERIFY(upload.packets[0].crcOk);
    const QList<QByteArray>& payloads = upload.packets[0].payloads;
    // The upload is one packet holding a seven-byte header and then one payload per record. Byte 5
    // of the header is 128 here and 0 in uploadOfNoScenes.
    QCOMPARE(payloads.size(), 129);
    QCOMPARE(payloads[0], bytes({0, 0, 0, 0, 0, 128, 0}));
    for (int i = 0; i < 128; ++i) {
        QCOMPARE(payloads[1 + i], record(image, i));
        QCOMPARE(int(quint8(payloads[1 + i].at(0))), i);
        // At least 41 of the 190 bytes after the position must be nonzero, so a record holding
        // little more than its position would fail.
        QVERIFY(payloads[1 + i].mid(1).count('\0') < StandaloneImage::kRecordLen - 1 - 40); // really compiled
    }

    const SysexWire::Parsed settingsMsg = SysexWire::parse(sent[1]);
    QVERIFY(settingsMsg.ok && settingsMsg.packets[0].crcOk);
    // The settings message has its own header, which differs from the records' header in byte 1,
    // then the block as compiled.
    QCOMPARE(settingsMsg.packets[0].payloads,
             (QList<QByteArray>{bytes({0, 2, 0, 0, 0, 128, 0}), settings(image)}));
}

void TestStandaloneImage::uploadOfNoScenes()
{
    const auto root = treeFromJson(settingsDocument("\"Select_Sensitivity\":[50]"));
    StandaloneImage image(root.get(), {});
    const QList<QByteArray> sent = uploadMessages(image);
    QCOMPARE(sent.size(), 2);
    // With no scenes, the records message still goes out, as a header-only packet of 43 bytes.
    QCOMPARE(sent[0], SysexWire::message({SysexWire::packet(9, {bytes({0, 0, 0, 0, 0, 0, 0})})}, 10));
    QCOMPARE(sent[0].size(), 43);
    QCOMPARE(sent[1],
             SysexWire::message({SysexWire::packet(9, {bytes({0, 2, 0, 0, 0, 0, 0}), settings(image)})}, 10));
}

void TestStandaloneImage::repeatedSettingKeepsItsValueThroughASave_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QByteArray>("saved"); // the setting in the saved text
    QTest::addColumn<int>("offset");       // in the settings block followed by the record
    QTest::addColumn<int>("value");
    QTest::newRow("input settings twice")
        << QByteArray(R"({"pattrstorage":{"Input_Settings":[{"Select_Sensitivity":[20]},)"
                      R"({"Select_Sensitivity":[80]}],"slots":{"5":{"name":["Scene"]}}}})")
        << QByteArray(R"("Input_Settings" : { "Select_Sensitivity" : [ 80 ] })") << 4 << 44;
    QTest::newRow("a scene twice")
        << QByteArray(R"({"pattrstorage":{"slots":{"5":[{"name":["Scene"],"Note_Mode":["Hold"]},)"
                      R"({"Note_Mode":["Toggle"]}]}}})")
        << QByteArray(R"("Note_Mode" : [ "Toggle" ])") << StandaloneImage::kSettingsLen + 106 << 2;
}

// A hand-written document may hold a group twice with the same setting: the later value counts, in the
// image compiled from the tree and in the saved text, so that the image does not change after a reload.
void TestStandaloneImage::repeatedSettingKeepsItsValueThroughASave()
{
    QFETCH(QByteArray, document);
    QFETCH(QByteArray, saved);
    QFETCH(int, offset);
    QFETCH(int, value);

    const auto root = treeFromJson(document);
    QByteArray text;
    // The tree is turned back into a variant and written as text, like a save. The saved text must
    // hold only the later value.
    QVERIFY(JsonWriter::write(root->data(QString()), text));
    QVERIFY2(text.contains(saved), text.constData());
    // The reloaded tree has only one group, so it must compile to the same bytes as the tree that
    // held the group twice.
    const auto reloaded = treeFromJson(text);

    const QList<QString> setlist{QStringLiteral("0 5 Scene")};
    const StandaloneImage before(root.get(), setlist);
    const StandaloneImage after(reloaded.get(), setlist);
    const QByteArray compiled = settings(before) + record(before, 0);
    QCOMPARE(int(quint8(compiled.at(offset))), value);
    // The settings block and the record are joined and compared in one go, so a difference in
    // either part fails.
    QCOMPARE(settings(after) + record(after, 0), compiled);
}

QTEST_GUILESS_MAIN(TestStandaloneImage)
#include "tst_standaloneimage.moc"
