// Loading and saving the preset document through PresetManager and TreeModel.
#include "logrecorder.h"
#include "menus.h"
#include "plantarotreeview.h"
#include "presetfixture.h"
#include "presetmanager.h"
#include "presettree.h"
#include "readonlyfolder.h"
#include "scenedocument.h"
#include "treeitem.h"
#include "treemodel.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Closes the first message box that opens and remembers its text.
class BoxCloser : public QObject
{
public:
    // Starts polling at once, every 10 ms: on a tick that finds a visible QMessageBox it copies
    // that box's text, accepts it and stops the timer, so later boxes are left alone.
    BoxCloser()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    text = box->text();
                    box->accept();
                    timer.stop();
                }
            }
        });
        timer.start();
    }
    QTimer timer;
    // Stays empty when no box was ever seen, which lets missingDocument expect an empty string for
    // the case where no box is shown.
    QString text;
};

// Two slots in a layout a hand might write: slot 2 has a flat "Key_1::Note_1" key and bare
// scalars, slot 1 a nested group, one-element arrays and a flat pad key.
const QByteArray kSmallDocument =
    R"({ "pattrstorage" : { "slots" : { "2" : { "Key_1::Note_1" : 62, "name" : "B" }, )"
    R"("1" : { "Key_1::" : { "Note_1" : [ 60 ] }, "Main_Pad_3::x" : [ 1 ], "name" : [ "Intro" ] } } } })";

// kSmallDocument as a save writes it, with the default input settings.
const QByteArray kSmallDocumentSaved =
    R"({ "pattrstorage" : { "Input_Settings" : { "Global_Sensitivity" : [ 50 ], )"
    R"("Off_Threshold" : [ 5 ], "On_Threshold" : [ 10 ], "Select_Sensitivity" : [ 50 ] }, )"
    R"("slots" : { "1" : { "Key_1::" : { "Note_1" : [ 60 ] }, "Main_Pad_3::" : )"
    R"({ "x" : [ 1 ] }, "name" : [ "Intro" ] }, "2" : { "Key_1::" : { "Note_1" : [ 62 ] }, )"
    R"("name" : [ "B" ] } } } })";

} // namespace

class TstPresetDocument : public QObject
{
    Q_OBJECT

private slots:
    void sampleDocumentRoundTrips();
    void sampleDocumentSpeaksTheMenus();
    void defaults_data();
    void defaults();
    void tags();
    void quitWritesOnlyAChange_data();
    void quitWritesOnlyAChange();
    void missingDocument_data();
    void missingDocument();
    void unparsableDocument();
    void scalarDocument();
    void saveTwiceWritesSameText();
    void failedSaveKeepsDocument();
    void directoryInTheWay();
    void saveIntoAFolderThatTakesNoNewFilesIsRefused_data();
    void saveIntoAFolderThatTakesNoNewFilesIsRefused();
    void treeModelInterface();
    void plantaroTreeView();
    void startNormalisesAsTheStepsDo_data();
    void startNormalisesAsTheStepsDo();
    void startEmitsToWhatIsConnected();
};

void TstPresetDocument::sampleDocumentRoundTrips()
{
    // Each fixture gets its own manager, panel and knobs, and the files written through it are the
    // ones start reads.
    PresetFixture f;
    const QByteArray sample =
        PresetFixture::readFile(QStringLiteral(TARSIN_SOURCE_DIR "/presets/tarsin.json"));
    f.writeDocument(sample);
    f.writeFile(QStringLiteral("presets/setlist.json"),
                PresetFixture::readFile(QStringLiteral(TARSIN_SOURCE_DIR "/presets/setlist.json")));
    // The spies must exist before start, because start emits the scene list and the setlist; each
    // is expected exactly once.
    QSignalSpy sceneList(f.manager.get(), SIGNAL(sigSceneList(QList<QString>)));
    QSignalSpy setlist(f.manager.get(), SIGNAL(sigLoadSetlist(QList<QString>)));
    f.manager->start(&f.panel);

    QCOMPARE(sceneList.count(), 1);
    const auto scenes = sceneList.first().first().value<QList<QString>>();
    // The sample holds at least eight scenes; the list entries are checked for a blank, which a
    // named scene has.
    QVERIFY(scenes.size() >= 8);
    for (const QString& entry : scenes)
        QVERIFY2(entry.contains(' '), qPrintable(entry)); // every scene is named
    QCOMPARE(setlist.count(), 1);
    // The setlist read from setlist.json always carries 128 entries.
    QCOMPARE(setlist.first().first().value<QList<QString>>().size(), 128);
    // Start pushes the sample's global sensitivity to its knob, which shows 50.
    QCOMPARE(f.globalKnob->shown, 50);

    // Every value has the type its readers accept.
    TreeItem* scene = f.manager->scene();
    QVERIFY(scene);
    // Gain must come through as a double, not as one of the integer types JSON whole numbers are
    // read into.
    const int gainType = scene->treeItemByStringChild(QStringLiteral("Gain"))->itemValue->typeId();
    QCOMPARE(gainType, int(QMetaType::Double));

    f.manager->slotSave();
    QCOMPARE(f.savedDocument(), sample); // the sample is already in the written form: nothing is lost
}

// Every scene of the sample holds every setting its readers look for, with the value type they accept
// and labels their menus know.
void TstPresetDocument::sampleDocumentSpeaksTheMenus()
{
    // The lookups below need the static tables filled; if an earlier test already filled them,
    // this construction adds nothing.
    Menus menus;
    const JsonReader::Result parsed =
        JsonReader::parseFile(QStringLiteral(TARSIN_SOURCE_DIR "/presets/tarsin.json"));
    QVERIFY(parsed.ok);
    // This tree is the parsed value as read: no split of flat keys, no tags and no added defaults,
    // so the file itself must hold every key checked below.
    TreeModel model(parsed.value);
    TreeItem* slotsNode = model.root()->child(QStringLiteral("slots"));
    QVERIFY(slotsNode);
    QVERIFY(slotsNode->childCount() >= 8);

    // Finds the key's node by treeItemByStringChild and returns its value only when that key holds
    // exactly one child value; a missing key or several values give an invalid QVariant, which
    // fails every type or menu check below.
    const auto valueOf = [](TreeItem* from, const QString& key) -> QVariant {
        TreeItem* leaf = from ? from->treeItemByStringChild(key) : nullptr;
        return leaf && leaf->parent()->childCount() == 1 ? *leaf->itemValue : QVariant();
    };
    // Whole numbers may be read as either 64-bit integer type, so both count as integers; a double
    // or a string does not.
    const auto isInteger = [](const QVariant& v) {
        return v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::LongLong;
    };
    const QStringList lines{"AftTch",    "Bend",     "CC1",    "CC2",  "Pan",
                            "PlyAftTch", "Velocity", "Volume", "XFade"};
    // Each slot's own value is its slot key, used as the place in failure messages.
    for (TreeItem* slot : std::as_const(slotsNode->childList)) {
        const QString where = slot->itemValue->toString();
        QVERIFY2(valueOf(slot, "name").typeId() == QMetaType::QString, qPrintable(where));
        TreeItem* destinations = slot->child(QStringLiteral("Destinations::"));
        QVERIFY2(destinations, qPrintable(where));
        for (const QString& line : lines) {
            TreeItem* group = destinations->child(line + "_Modline::");
            QVERIFY2(group, qPrintable(where + " " + line));
            QCOMPARE(valueOf(group, "Gain").typeId(), int(QMetaType::Double));
            for (const char* key : {"Max", "Min", "Offset", "Smooth"})
                QVERIFY2(isInteger(valueOf(group, key)), qPrintable(where + " " + line + " " + key));
            // A result above 0 means the stored text is a numbered label of that menu; an empty
            // string from a missing value, or a separator, gives 0 and fails.
            QVERIFY(Menus::sourceMenu.mapIndexOf(valueOf(group, "Source_A").toString()) > 0);
            QVERIFY(Menus::sourceMenu.mapIndexOf(valueOf(group, "Source_B").toString()) > 0);
            QVERIFY(Menus::tableMenu.mapIndexOf(valueOf(group, "Table").toString()) > 0);
        }
        QVERIFY(isInteger(valueOf(destinations, "CtlNum1")));
        QVERIFY(isInteger(valueOf(destinations, "CtlNum2")));
        for (int d = 1; d <= 4; ++d)
            QVERIFY(Menus::displayMenu.mapIndexOf(
                        valueOf(slot, QStringLiteral("Display_Slot_%1").arg(d)).toString()) > 0);
        QVERIFY(Menus::keySafety.mapIndexOf(valueOf(slot, "Foot_Mode").toString()) > 0);
        QVERIFY(Menus::noteModeMenu.mapIndexOf(valueOf(slot, "Note_Mode").toString()) > 0);
        // Each scene has thirteen key groups with five notes each, all integers.
        for (int k = 1; k <= 13; ++k) {
            TreeItem* key = slot->child(QStringLiteral("Key_%1::").arg(k));
            QVERIFY2(key, qPrintable(where));
            for (int n = 1; n <= 5; ++n)
                QVERIFY(isInteger(valueOf(key, QStringLiteral("Note_%1").arg(n))));
        }
        for (const char* voiceKey : {"Voice_Settings_A::", "Voice_Settings_B::"}) {
            TreeItem* voice = slot->child(QString::fromLatin1(voiceKey));
            QVERIFY2(voice, qPrintable(where));
            for (const char* key :
                 {"Bank", "Bend_Range", "Channel", "Enable_Program_Change", "Program_Change", "Transpose"})
                QVERIFY2(isInteger(valueOf(voice, key)), qPrintable(where + " " + voiceKey + key));
            QVERIFY(Menus::noteModeMenu.mapIndexOf(valueOf(voice, "Note_Mode").toString()) > 0);
        }
    }
    TreeItem* input = model.root()->child(QStringLiteral("Input_Settings"));
    QVERIFY(input);
    for (const char* key : {"Global_Sensitivity", "Select_Sensitivity", "On_Threshold", "Off_Threshold"})
        QVERIFY(isInteger(valueOf(input, key)));
}

void TstPresetDocument::defaults_data()
{
    QTest::addColumn<QByteArray>("inputSettings");
    QTest::addColumn<QByteArray>("written");
    // Without any input settings all four defaults are created, written in sorted key order as
    // one-element arrays.
    QTest::newRow("none")
        << QByteArray()
        << QByteArray(R"("Input_Settings" : { "Global_Sensitivity" : [ 50 ], "Off_Threshold" : [ 5 ], )"
                      R"("On_Threshold" : [ 10 ], "Select_Sensitivity" : [ 50 ] })");
    // A value already present stays as it is, while an empty array counts as missing and receives
    // its default of 5.
    QTest::newRow("existing value kept, empty array filled")
        << QByteArray(R"("Input_Settings" : { "On_Threshold" : [ 20 ], "Off_Threshold" : [ ] }, )")
        << QByteArray(R"("Input_Settings" : { "Global_Sensitivity" : [ 50 ], "Off_Threshold" : [ 5 ], )"
                      R"("On_Threshold" : [ 20 ], "Select_Sensitivity" : [ 50 ] })");
}

void TstPresetDocument::defaults()
{
    QFETCH(QByteArray, inputSettings);
    PresetFixture f;
    // The input settings fragment, where given, ends in ", ", and the "x" key keeps the object
    // well formed when it is empty.
    f.writeDocument("{ \"pattrstorage\" : { " + inputSettings + "\"x\" : [ 1 ] } }");
    f.manager->start(&f.panel);
    TreeItem* select = f.manager->presetRoot()->treeItemByStringChild(QStringLiteral("Select_Sensitivity"));
    // A created default is stored as Int, whereas values parsed from the file come back as 64-bit
    // integers.
    QCOMPARE(select->itemValue->typeId(), int(QMetaType::Int));
    QCOMPARE(select->backupValue, QVariant(50)); // backed up after the defaults were added
    QCOMPARE(f.selectKnob->shown, 50);           // created defaults still reach the knobs
    f.manager->slotSave();
    QFETCH(QByteArray, written);
    // Only the Input_Settings part of the saved text is compared, since the rest follows from the
    // "x" key.
    QVERIFY2(f.savedDocument().contains(written), f.savedDocument().constData());

    // A document without a pattrstorage key gets no input settings at all.
    PresetFixture without;
    without.writeDocument(R"({ "other" : [ 1 ] })");
    without.manager->start(&without.panel);
    QVERIFY(!without.manager->presetRoot()->child(QStringLiteral("Input_Settings")));
}

void TstPresetDocument::tags()
{
    PresetFixture f;
    f.writeDocument(kSmallDocument);
    f.manager->start(&f.panel);
    TreeItem* root = f.manager->presetRoot();
    TreeItem* slotsNode = root->child(QStringLiteral("slots"));
    // Start tags the slots node and each slot under it, so readers can find them by type instead
    // of by key.
    QCOMPARE(slotsNode->itemType, int(TreeItem::TagSlots));
    QCOMPARE(slotsNode->child(0)->itemType, int(TreeItem::TagSlot));
    QCOMPARE(slotsNode->child(1)->itemType, int(TreeItem::TagSlot));
    TreeItem* intro = root->child(QStringLiteral("Intro"));
    QCOMPARE(intro->itemType, int(TreeItem::TagSceneName));
    TreeItem* pad = root->child(QStringLiteral("Main_Pad_3::"));
    QVERIFY(pad);
    QCOMPARE(pad->itemType, int(TreeItem::TagPad));
    // "Main_Pad_3::" gives padIndex 2: the pad's number minus one.
    QCOMPARE(pad->padIndex, 2);
    // A note key gets no tag, shown as type 0.
    QCOMPARE(root->child(QStringLiteral("Note_1"))->itemType, 0);

    // The stored slots are clean: nothing differs from its backup.
    QCOMPARE(slotsNode->dirtyCount, 0);
    // The backup holds the parsed value, an unsigned 64-bit 60, and matches the live value, which
    // is why no node counts as changed.
    QCOMPARE(root->treeItemByStringChild(QStringLiteral("Note_1"))->backupValue, QVariant(qulonglong(60)));

    PresetFixture other;
    // No pattrstorage, an empty name array and a pad key without a number: start must cope with
    // each.
    other.writeDocument(R"({ "slots" : { "4" : { "name" : [ ], "Main_Pad_x" : [ 1 ] } } })");
    other.manager->start(&other.panel);
    TreeItem* otherRoot = other.manager->presetRoot();
    QCOMPARE(otherRoot->treeItemByType(TreeItem::TagSceneName), nullptr); // an empty name tags nothing
    // A pad key with no number after the prefix gets padIndex -1.
    QCOMPARE(otherRoot->child(QStringLiteral("Main_Pad_x"))->padIndex, -1);
    // The only slot, "4", becomes the current scene.
    QCOMPARE(other.manager->scene()->itemValue->toString(), QStringLiteral("4"));
}

void TstPresetDocument::quitWritesOnlyAChange_data()
{
    // The document as the editor writes it, else in a hand's layout: flat keys, no input settings.
    QTest::addColumn<bool>("asWritten");
    QTest::addColumn<int>("knob"); // the global sensitivity at quit, turned to 70 first; 50 as loaded
    QTest::addColumn<bool>("written");

    QTest::newRow("as written, a knob turned and back") << true << 50 << false;
    QTest::newRow("as written, a knob turned") << true << 70 << true;
    QTest::newRow("by hand, a knob turned and back") << false << 50 << false;
    QTest::newRow("by hand, a knob turned") << false << 70 << true;
}

// The quit compares the document with the document as loaded, not with the file's layout: a file in a
// layout of its own is not written in the editor's when nothing changed.
void TstPresetDocument::quitWritesOnlyAChange()
{
    QFETCH(bool, asWritten);
    QFETCH(int, knob);
    QFETCH(bool, written);

    // For the as-written rows, one save of kSmallDocument gives the editor's layout; that text,
    // not the hand layout, is then loaded.
    QByteArray document = kSmallDocument;
    if (asWritten) {
        PresetFixture first;
        first.writeDocument(kSmallDocument);
        first.manager->start(&first.panel);
        first.manager->slotSave();
        document = first.savedDocument();
        QVERIFY(document != kSmallDocument);
    }
    PresetFixture f;
    f.writeDocument(document);
    f.manager->start(&f.panel);
    TreeItem* sensitivity =
        f.manager->presetRoot()->treeItemByStringChild(QStringLiteral("Global_Sensitivity"));
    QVERIFY(sensitivity);
    // Two edits happen in every row; with knob 50 the value ends where it was loaded, so nothing
    // is left changed.
    sensitivity->slotSetInt(70);
    sensitivity->slotSetInt(knob);
    QString problem;
    // saveAtQuit returns false and fills problem with the reason when it fails.
    QVERIFY2(f.manager->saveAtQuit(&problem), qPrintable(problem));
    // The file is rewritten exactly when the final value differs from the loaded one, whatever
    // layout the file had.
    QCOMPARE(f.savedDocument() != document, written);
    if (written)
        QVERIFY(f.savedDocument().contains("\"Global_Sensitivity\" : [ 70 ]"));
}

void TstPresetDocument::missingDocument_data()
{
    QTest::addColumn<QString>("seedingProblem");
    QTest::addColumn<QString>("noted"); // in the box start shows itself

    // With no reason given, start shows one box saying that no presets were found.
    QTest::newRow("no reason known") << QString() << "No Presets found.";
    // The data folder could not make the document: its reason is the one thing said, over the window.
    QTest::newRow("the samples did not fit")
        << "The editor could not make tarsin.json: the disk is full." << QString();
}

void TstPresetDocument::missingDocument()
{
    QFETCH(QString, seedingProblem);
    QFETCH(QString, noted);
    PresetFixture f;
    // Only the setlist exists; tarsin.json is never written, so the document is missing.
    f.writeFile(QStringLiteral("presets/setlist.json"), R"({ "SetListRoot" : [ "Off" ] })");
    QSignalSpy setlist(f.manager.get(), SIGNAL(sigLoadSetlist(QList<QString>)));
    QSignalSpy selected(f.manager.get(), SIGNAL(sigSceneSelected(QString)));
    QSignalSpy problems(f.manager.get(), SIGNAL(sigFileProblem(QString)));
    // The closer is made before start so that it is already polling when start shows its box.
    BoxCloser closer;
    f.manager->setSeedingProblem(seedingProblem);
    f.manager->start(&f.panel);
    // With a seeding reason no box is shown, so the text stays empty, and the reason goes out once
    // through sigFileProblem instead.
    QCOMPARE(closer.text, noted);
    QCOMPARE(problems.count(), seedingProblem.isEmpty() ? 0 : 1);
    if (!seedingProblem.isEmpty())
        QCOMPARE(problems.first().first().toString(), seedingProblem);
    QCOMPARE(setlist.count(), 1);
    // Even without a document, start loads the setlist and selects "None" once each.
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().first().toString(), QStringLiteral("None"));
    QCOMPARE(f.manager->presetRoot(), nullptr);
    // A save with no document loaded must not create tarsin.json.
    f.manager->slotSave();
    QVERIFY(!QFile::exists(QStringLiteral("presets/tarsin.json")));
}

void TstPresetDocument::unparsableDocument()
{
    PresetFixture f;
    f.writeDocument("{ \"slots\" :\n  [ 1, }");
    f.writeFile(QStringLiteral("presets/setlist.json"), R"({ "SetListRoot" : [ "Off" ] })");
    QSignalSpy setlist(f.manager.get(), SIGNAL(sigLoadSetlist(QList<QString>)));
    QSignalSpy problems(f.manager.get(), SIGNAL(sigFileProblem(QString)));
    LogRecorder log;
    f.manager->start(&f.panel);
    // A document that cannot be parsed stops start before the setlist is loaded, so sigLoadSetlist
    // is never emitted.
    QCOMPARE(setlist.count(), 0);
    QCOMPARE(f.manager->presetRoot(), nullptr);
    QVERIFY2(log.lines.filter(QStringLiteral("presets/tarsin.json:2 - Error: ")).size() == 1,
             qPrintable(log.lines.join('|')));
    // Said for the user: the whole path, the line and the parser's reason.
    QCOMPARE(problems.count(), 1);
    const QString said = problems.first().first().toString();
    QVERIFY2(said.startsWith(f.dir.filePath(QStringLiteral("presets/tarsin.json")) +
                             QStringLiteral(" is broken at line 2: ")),
             qPrintable(said));
    f.manager->slotSave();
    // The broken file is left byte for byte as it was, rather than being overwritten with an empty
    // document.
    QCOMPARE(f.savedDocument(), QByteArray("{ \"slots\" :\n  [ 1, }"));
    // The setlist that was never loaded is not written over either.
    f.manager->slotSaveSetlist(QList<QString>(128, QStringLiteral("Off")));
    QCOMPARE(PresetFixture::readFile(QStringLiteral("presets/setlist.json")),
             QByteArray(R"({ "SetListRoot" : [ "Off" ] })"));
}

void TstPresetDocument::scalarDocument()
{
    PresetFixture f;
    // A bare scalar gives a root with one child and no slots, so no scene list is emitted; a save
    // wraps it as the one-element array "[ 5 ]".
    f.writeDocument("5");
    QSignalSpy sceneList(f.manager.get(), SIGNAL(sigSceneList(QList<QString>)));
    f.manager->start(&f.panel);
    QCOMPARE(f.manager->presetRoot()->childCount(), 1);
    QCOMPARE(sceneList.count(), 0);
    f.manager->slotSave();
    QCOMPARE(f.savedDocument(), QByteArray("[ 5 ]"));
}

void TstPresetDocument::saveTwiceWritesSameText()
{
    PresetFixture f;
    f.writeDocument(kSmallDocument);
    f.manager->start(&f.panel);
    // The recorder starts after start, so only the two saves' log lines are counted, and each save
    // must log both its start and its end.
    LogRecorder log;
    f.manager->slotSave();
    const QByteArray first = f.savedDocument();
    f.manager->slotSave();
    QCOMPARE(f.savedDocument(), first);
    QCOMPARE(first, kSmallDocumentSaved);
    QCOMPARE(log.count(QStringLiteral("slotSave")), 2);
    QCOMPARE(log.count(QStringLiteral("slotSaveEnd")), 2);
}

void TstPresetDocument::failedSaveKeepsDocument()
{
    PresetFixture f;
    f.writeDocument(kSmallDocument);
    f.manager->start(&f.panel);
    // savedDocument reads the file the fixture wrote, so this is the text the failed save must
    // leave in place.
    const QByteArray before = f.savedDocument();
    // A value that JSON cannot hold makes the text impossible: the old document must survive.
    f.manager->presetRoot()->treeItemByStringChild(QStringLiteral("On_Threshold"))->slotSetDouble(qInf());
    LogRecorder log;
    f.manager->slotSave();
    QCOMPARE(f.savedDocument(), before);
    // A save that cannot produce its text stops before its end is logged.
    QVERIFY(!log.contains(QStringLiteral("slotSaveEnd")));
    QVERIFY2(!log.lines.filter(QStringLiteral("Attempt to write NaN or infinity")).isEmpty(),
             qPrintable(log.lines.join('|')));
    // No temporary file is left beside tarsin.json after the failed save.
    QCOMPARE(QDir(QStringLiteral("presets")).entryList(QDir::Files), QStringList{"tarsin.json"});
}

void TstPresetDocument::directoryInTheWay()
{
    PresetFixture f;
    f.writeDocument(kSmallDocument);
    f.manager->start(&f.panel);
    // The document is replaced by a non-empty directory of the same name, which the save cannot
    // replace; the directory must survive and the log must say the presets were not saved.
    QVERIFY(QFile::remove(QStringLiteral("presets/tarsin.json")));
    QVERIFY(QDir().mkpath(QStringLiteral("presets/tarsin.json/keep")));
    LogRecorder log;
    f.manager->slotSave();
    QVERIFY(QFileInfo(QStringLiteral("presets/tarsin.json/keep")).isDir());
    QVERIFY(!log.contains(QStringLiteral("slotSaveEnd")));
    QVERIFY(!log.lines.filter(QStringLiteral("not saved")).isEmpty());
}

void TstPresetDocument::saveIntoAFolderThatTakesNoNewFilesIsRefused_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("said");
    QTest::newRow("document") << "presets/tarsin.json" << kSmallDocument
                              << "The presets could not be saved to ";
    QTest::newRow("setlist") << "presets/setlist.json" << QByteArray(R"({ "SetListRoot" : [ "Off" ] })")
                             << "The setlist could not be saved to ";
}

// A save is atomic or does not happen: where the folder takes no new file, the file is not written in place
// (a write in place is cut short when the editor stops in the middle). The user is told, the file stays.
void TstPresetDocument::saveIntoAFolderThatTakesNoNewFilesIsRefused()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, before);
    QFETCH(QString, said);
    PresetFixture f;
    f.writeDocument(kSmallDocument);
    f.writeFile(QStringLiteral("presets/setlist.json"), R"({ "SetListRoot" : [ "Off" ] })");
    f.manager->start(&f.panel);
    QSignalSpy problems(f.manager.get(), SIGNAL(sigFileProblem(QString)));
    // Makes the presets folder refuse new files; where this cannot be set up, the test is skipped
    // with the reason given.
    ReadOnlyFolder folder(f.dir.filePath(QStringLiteral("presets")));
    if (!folder.ok())
        QSKIP(qPrintable(folder.why()));
    LogRecorder log;
    // The row's file decides which save runs: the preset document or the setlist.
    if (file.endsWith(QLatin1String("tarsin.json")))
        f.manager->slotSave();
    else
        f.manager->slotSaveSetlist({QStringLiteral("1 Intro"), QStringLiteral("Off")});
    QCOMPARE(PresetFixture::readFile(file), before);
    QCOMPARE(log.lines.filter(QStringLiteral("not saved, the old file is kept")).size(), 1);
    QVERIFY(!log.contains(QStringLiteral("slotSaveEnd")));
    QCOMPARE(problems.count(), 1);
    const QString message = problems.first().first().toString();
    // The message is the row's text, the full path of the file, ": " and then the reason.
    QVERIFY2(message.startsWith(said + f.dir.filePath(file) + QStringLiteral(": ")), qPrintable(message));
    // Hidden files are listed too, so a temporary file left by the refused save would show up
    // here.
    QCOMPARE(QDir(QStringLiteral("presets")).entryList(QDir::Files | QDir::Hidden),
             QStringList({QStringLiteral("setlist.json"), QStringLiteral("tarsin.json")}));
}

void TstPresetDocument::treeModelInterface()
{
    const JsonReader::Result parsed = JsonReader::parse(kSmallDocument);
    TreeModel model(parsed.value);
    // The flat keys are split here by hand, since no start runs for this model.
    model.splitSharedPrefixChildren();
    // QAbstractItemModelTester checks the model's consistency as it is queried and changed, and
    // reports any breach as a QtTest failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QCOMPARE(model.rowCount(), 1);
    // The horizontal header is a one-element list, and there is no vertical header.
    QCOMPARE(model.headerData(0, Qt::Horizontal), QVariant(QVariantList{"root1"}));
    QCOMPARE(model.headerData(0, Qt::Vertical), QVariant());
    const QModelIndex pattr = model.index(0, 0);
    QCOMPARE(model.data(pattr, Qt::DisplayRole), QVariant(QStringLiteral("pattrstorage")));
    QCOMPARE(model.data(pattr, Qt::EditRole), QVariant());
    QCOMPARE(model.parent(pattr), QModelIndex());
    const QModelIndex slotsIndex = model.index(0, 0, pattr);
    QCOMPARE(model.parent(slotsIndex), pattr);
    // The two slots are the rows under slots; a row past the end gives an invalid index.
    QCOMPARE(model.rowCount(slotsIndex), 2);
    QCOMPARE(model.index(2, 0, slotsIndex), QModelIndex());
    // Items are selectable and enabled but not editable, and the invalid root index has no flags.
    QCOMPARE(model.flags(slotsIndex), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);

    TreeItem* note = model.root()->treeItemByStringChild(QStringLiteral("Note_1"));
    // backup records every value, so revert after the edit brings Note_1 back to the parsed
    // unsigned 60.
    model.backup();
    note->slotSetInt(1);
    model.revert();
    QCOMPARE(*note->itemValue, QVariant(qulonglong(60)));

    // A null parent means the root, for both child lookups.
    QCOMPARE(model.child(nullptr, QStringLiteral("name")), model.root()->child(QStringLiteral("name")));
    // childStringOf hands back a new QString that the caller frees, which the unique_ptr does
    // here.
    std::unique_ptr<QString> name(model.childStringOf(nullptr, QStringLiteral("name")));
    QCOMPARE(*name, QStringLiteral("Intro"));
}

void TstPresetDocument::plantaroTreeView()
{
    // Built from a value, the viewer makes its own window and a model with the map's single key as
    // its one row.
    PlantaroTreeView fromValue(QVariant(QVariantMap{{"a", 1}}));
    QVERIFY(fromValue.treeWindow());
    QCOMPARE(fromValue.treeWindow()->windowTitle(), QStringLiteral("new Simple Tree Model"));
    QCOMPARE(fromValue.treeModel()->rowCount(), 1);

    PresetFixture f;
    f.writeDocument(R"({ "Key_1::Note_1" : 60 })");
    QByteArray program("viewer");
    QByteArray file("presets/tarsin.json");
    char* argv[] = {program.data(), file.data()};
    // The second argument is the document's path, relative to the fixture's folder; the flat key
    // "Key_1::Note_1" is split into a "Key_1::" group.
    PlantaroTreeView fromArgs(2, argv);
    fromArgs.splitSharedPrefixChildren();
    QCOMPARE(fromArgs.treeModel()->root()->child(0)->itemValue->toString(), QStringLiteral("Key_1::"));

    f.writeDocument("{");
    QFile broken(QStringLiteral("presets/tarsin.json"));
    LogRecorder log;
    PlantaroTreeView fromBroken(broken);
    QCOMPARE(fromBroken.treeModel(), nullptr);
    QCOMPARE(log.lines.filter(QStringLiteral("presets/tarsin.json:1 - Error: ")).size(), 1);
}

// QTEST_MAIN creates a QApplication, which the message boxes and tree views used here need; the
// test functions below it are still run, being declared slots of the class.
QTEST_MAIN(TstPresetDocument)
// A start leaves out what cannot change the document it reads (the split of a document without flat keys)
// and does its tagging and backing up in one walk: the tree it leaves is the one the steps give one by one,
// on a tree made from the parsed value and split in full.
void TstPresetDocument::startNormalisesAsTheStepsDo_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("sample document") << PresetFixture::readFile(
        QStringLiteral(TARSIN_SOURCE_DIR "/presets/tarsin.json"));
    QTest::newRow("128 scenes") << SceneDocument::text();
    QTest::newRow("flat keys and pads") << kSmallDocument;
    QTest::newRow("flat and nested forms of one group") << QByteArray(
        R"({ "pattrstorage" : { "slots" : { "1" : { "Key_1::Note_1" : 60, "Key_1::" : { "Note_2" : 1 }, )"
        R"("name" : "A" } } } })");
    QTest::newRow("two objects below one node") << QByteArray(
        R"({ "pattrstorage" : { "slots" : { "1" : [ { "Key_1::" : { "Note_1" : 60 } }, )"
        R"({ "Key_1::" : { "Note_2" : 1 } } ], "2" : { "name" : "B", "Main_Pad_2::x" : 1 } } } })");
    // Without a pattrstorage key the reference below adds no defaults, matching what start does
    // for such a document.
    QTest::newRow("no pattrstorage") << QByteArray(R"({ "slots" : { "3" : { "name" : [ "C" ] } } })");
}

void TstPresetDocument::startNormalisesAsTheStepsDo()
{
    QFETCH(QByteArray, text);
    PresetFixture f;
    f.writeDocument(text);
    QSignalSpy sceneList(f.manager.get(), SIGNAL(sigSceneList(QList<QString>)));
    f.manager->start(&f.panel);
    QVERIFY(f.manager->presetRoot());

    const JsonReader::Result parsed = JsonReader::parse(text);
    QVERIFY(parsed.ok);
    // The reference runs each step on its own: parse, full split, the four defaults under
    // pattrstorage only, tagging, then backup; start must leave a tree that describeTree shows as
    // identical.
    TreeModel reference(parsed.value);
    reference.splitSharedPrefixChildren();
    // A second manager serves only to run defaultCheck and tagTreeItems, whose path argument names
    // the group and key separated by a comma.
    PresetManager steps;
    if (TreeItem* pattr = reference.root()->child(QStringLiteral("pattrstorage"))) {
        steps.defaultCheck(pattr, QStringLiteral("Input_Settings,Global_Sensitivity"), QVariant(50));
        steps.defaultCheck(pattr, QStringLiteral("Input_Settings,Select_Sensitivity"), QVariant(50));
        steps.defaultCheck(pattr, QStringLiteral("Input_Settings,On_Threshold"), QVariant(10));
        steps.defaultCheck(pattr, QStringLiteral("Input_Settings,Off_Threshold"), QVariant(5));
    }
    steps.tagTreeItems(reference.root());
    reference.backup();
    QCOMPARE(describeTree(*f.manager->presetRoot()), describeTree(*reference.root()));

    // The tagged slots node of the reference emits its list of scene names, which must equal the
    // list that start emitted.
    TreeItem* slotsNode = reference.treeItemByType(TreeItem::TagSlots);
    QVERIFY(slotsNode);
    QSignalSpy referenceList(slotsNode, SIGNAL(sigStringList(QList<QString>)));
    slotsNode->ssEmitValue();
    QCOMPARE(sceneList.count(), 1);
    QCOMPARE(sceneList.first().first().value<QList<QString>>(),
             referenceList.first().first().value<QList<QString>>());
}

// The leaves of the stored scenes emit at start before anything is bound to them; whatever is bound to a
// leaf by then, a receiver or an engine field, still gets its value, and so does the log.
void TstPresetDocument::startEmitsToWhatIsConnected()
{
    PresetFixture f;
    // The slots hold a bool, a double, a string, a negative integer and a null, so each kind of
    // leaf value is met at start.
    f.writeDocument(
        R"({ "pattrstorage" : { "Input_Settings" : { "Global_Sensitivity" : [ 70 ] }, "slots" : { )"
        R"("1" : { "Flag" : [ true ], "Gain" : [ 0.5 ], "Mode" : [ "Multi" ], "Note_1" : [ -1 ], )"
        R"("name" : [ "Intro" ] }, )"
        R"("2" : { "Flag" : [ false ], "Note_1" : [ 62 ], "Off" : [ null ], "name" : [ "B" ] } } } })");
    QStringList emitted;
    int engineNote = 0;
    double engineGain = 0.0;
    // Start hands the selected slot's copy to this handler before the copy emits, so every node
    // bound here hears the emission.
    QObject::connect(f.manager.get(), &PresetManager::sigSelectScene, [&](TreeItem* copy) {
        std::function<void(TreeItem*)> bind = [&](TreeItem* node) {
            // Each node reports under its parent's value: a key node under its slot number, a
            // value leaf under its key's name.
            const QString key = node->parentItem ? node->parentItem->itemValue->toString() : QString();
            QObject::connect(node, &TreeItem::sigValueInt, [&emitted, key](int v) {
                emitted << QStringLiteral("%1 int %2").arg(key).arg(v);
            });
            QObject::connect(node, &TreeItem::sigValueDouble, [&emitted, key](double v) {
                emitted << QStringLiteral("%1 double %2").arg(key).arg(v);
            });
            QObject::connect(node, &TreeItem::sigValueString, [&emitted, key](const QString& v) {
                emitted << QStringLiteral("%1 text %2").arg(key, v);
            });
            for (TreeItem* child : std::as_const(node->childList))
                bind(child);
        };
        bind(copy);
        // The bound pointers let the copy write values straight into these locals, standing for
        // engine fields, alongside its signals.
        copy->treeItemByStringChild(QStringLiteral("Note_1"))->boundInt = &engineNote;
        copy->treeItemByStringChild(QStringLiteral("Gain"))->boundDouble = &engineGain;
    });
    LogRecorder log;
    f.manager->start(&f.panel);

    // Slot 1 is selected: its copy emits in pre-order; its own key and its name leaf emit nothing.
    QCOMPARE(emitted, QStringList({QStringLiteral("1 text Flag"), QStringLiteral("1 text Gain"),
                                   QStringLiteral("Gain double 0.5"), QStringLiteral("1 text Mode"),
                                   QStringLiteral("Mode text Multi"), QStringLiteral("1 text Note_1"),
                                   QStringLiteral("Note_1 int -1"), QStringLiteral("1 text name")}));
    QCOMPARE(engineNote, -1);
    QCOMPARE(engineGain, 0.5);
    // The global sensitivity from the document reaches its knob, while the select sensitivity
    // shows its created default of 50.
    QCOMPARE(f.globalKnob->shown, 70);
    QCOMPARE(f.selectKnob->shown, 50);
    // The copy's Bool, then the stored slots' Bool, Bool and null, as the walk meets them.
    QStringList unknown;
    // Only the log lines about values that could not be emitted are kept, in the order they were
    // logged.
    for (const QString& line : std::as_const(log.lines)) {
        if (line.startsWith(QLatin1String("unknown qvariant type")))
            unknown << line;
    }
    QCOMPARE(unknown,
             QStringList(
                 {QStringLiteral("unknown qvariant type[1]"), QStringLiteral("unknown qvariant type[1]"),
                  QStringLiteral("unknown qvariant type[1]"), QStringLiteral("unknown qvariant type[0]")}));
}

#include "tst_presetdocument.moc"
