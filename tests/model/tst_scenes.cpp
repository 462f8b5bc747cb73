// Scene selection, revert, saving into slots, the modified signal, the knobs and the setlist file.
#include "logrecorder.h"
#include "presetfixture.h"
#include "presetmanager.h"
#include "presettree.h"
#include "readonlyfolder.h"
#include "treeitem.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Drives a PresetManager through one stored document holding global input settings and three scene
// slots, keyed "1", "12" and "2" in that text order, and checks the exact sequence of signals each
// step emits. Recorder turns every emission into one tagged text line, and take() hands back and
// clears them, so a test calls it to drop what came before the step it checks. Meddler calls back
// into the manager from inside a receiver, to check that a selection asked for mid-operation waits
// until the current one ends. Started writes the document, connects the recorder before start() so
// startup emissions are caught, then starts the manager. It also finds leaves in the working copy
// and in the stored slots.
const QByteArray kDocument =
    R"({ "pattrstorage" : { "Input_Settings" : { "Global_Sensitivity" : [ 50 ], "Off_Threshold" : [ 5 ], )"
    R"("On_Threshold" : [ 10 ], "Select_Sensitivity" : [ 50 ] }, "slots" : { )"
    R"("1" : { "Destinations::" : { "Velocity_Modline::" : { "Gain" : [ 1.0 ], "Source_A" : [ "+Velocity" ] } }, )"
    R"("Key_1::" : { "Note_1" : [ 60 ], "Note_2" : [ 64 ] }, "name" : [ "Intro" ] }, )"
    R"("12" : { "Key_1::" : { "Note_1" : [ 72 ], "Note_2" : [ -1 ] }, "name" : [ "Twelve" ] }, )"
    R"("2" : { "Key_1::" : { "Note_1" : [ 62 ], "Note_2" : [ 65 ] }, "name" : [ "B" ] } } } })";

// Receives every signal of PresetManager through the textual signatures the editor uses, and keeps
// one line per emission.
class Recorder : public QObject
{
    Q_OBJECT

public:
    // One line per emission, in arrival order, each prefixed with a tag such as "select:" or
    // "modified:".
    QStringList events;
    // Every scene passed to sigSelectScene; take() does not clear this list.
    QList<TreeItem*> selected;

    // Returns true only if every connection succeeds: each result is folded in with &=, so one
    // failure makes the whole result false but the remaining connections are still tried. The ten
    // pad signals come from sigPadName(n) and sigPadDirty(n), and all of them feed the same two
    // slots, so the recorded pad events do not say which pad they came from.
    bool connectAll(PresetManager* m)
    {
        bool ok = connect(m, SIGNAL(sigSceneData(TreeItem*)), this, SLOT(onSceneData(TreeItem*)));
        ok &= bool(connect(m, SIGNAL(sigSceneList(QList<QString>)), this, SLOT(onSceneList(QList<QString>))));
        ok &= bool(connect(m, SIGNAL(sigSceneListMap(QMap<int, QString>)), this,
                           SLOT(onSceneListMap(QMap<int, QString>))));
        ok &= bool(connect(m, SIGNAL(sigSceneSelected(QString)), this, SLOT(onSceneSelected(QString))));
        ok &= bool(connect(m, SIGNAL(sigSceneModified(bool)), this, SLOT(onSceneModified(bool))));
        for (int n = 1; n <= 10; ++n) {
            ok &= bool(connect(m, m->sigPadName(n), this, SLOT(onPadName(QString))));
            ok &= bool(connect(m, m->sigPadDirty(n), this, SLOT(onPadDirty(int))));
        }
        ok &= bool(connect(m, SIGNAL(sigDeselectScene(TreeItem*)), this, SLOT(onDeselectScene(TreeItem*))));
        ok &= bool(connect(m, SIGNAL(sigSelectScene(TreeItem*)), this, SLOT(onSelectScene(TreeItem*))));
        ok &= bool(
            connect(m, SIGNAL(sigLoadSetlist(QList<QString>)), this, SLOT(onLoadSetlist(QList<QString>))));
        return ok;
    }
    // Returns the events gathered so far and empties the list, so the next take() sees only what
    // happens after this call.
    QStringList take()
    {
        QStringList out = events;
        events.clear();
        return out;
    }

public slots:
    // The scene's itemValue is its slot key, so selecting slot 12 records "data:12" and not the
    // scene's name.
    void onSceneData(TreeItem* s) { events << "data:" + s->itemValue->toString(); }
    void onSceneList(QList<QString> l) { events << "list:" + l.join(','); }
    void onSceneListMap(QMap<int, QString>) { events << "map"; }
    void onSceneSelected(QString s) { events << "selected:" + s; }
    // The bool goes through the integer arg() overload, so the lines read "modified:1" and
    // "modified:0".
    void onSceneModified(bool b) { events << QStringLiteral("modified:%1").arg(b); }
    void onPadName(QString s) { events << "padName:" + s; }
    void onPadDirty(int v) { events << QStringLiteral("padDirty:%1").arg(v); }
    void onDeselectScene(TreeItem* s) { events << "deselect:" + s->itemValue->toString(); }
    void onSelectScene(TreeItem* s)
    {
        selected << s;
        events << "select:" + s->itemValue->toString();
    }
    void onLoadSetlist(QList<QString> l) { events << "setlist:" + l.join(','); }
};

// Selects a scene of its own from inside a receiver, once.
class Meddler : public QObject
{
    Q_OBJECT

public:
    Meddler(PresetManager* m, QString entry) : manager(m), entry(std::move(entry)) {}

public slots:
    // The done flag makes this fire only once, because the nested selection it starts emits the
    // same signals again and would otherwise call back into the manager without end.
    void meddle()
    {
        if (done)
            return;
        done = true;
        manager->slotSelectScene(entry);
    }

private:
    PresetManager* manager;
    QString entry;
    bool done = false;
};

struct Started : PresetFixture
{
    // The recorder is connected before start() so the startup emissions (the list, the first
    // selection) are recorded and tests can compare or discard them.
    Started(const QByteArray& document = kDocument)
    {
        writeDocument(document);
        recorder.connectAll(manager.get());
        manager->start(&panel);
    }
    // Looks in the working copy of the selected scene, where edits go, and not in the stored slot.
    TreeItem* leaf(const char* key)
    {
        return manager->scene()->treeItemByStringChild(QString::fromLatin1(key));
    }
    // Finds the stored slot by its exact key text, so "5" does not match a key written as "05".
    // Returns null when there is no such slot, and callers dereference the result directly.
    TreeItem* storedLeaf(const char* slot, const char* key)
    {
        TreeItem* s =
            manager->presetRoot()->treeItemByTypeString(TreeItem::TagSlot, QString::fromLatin1(slot));
        return s ? s->treeItemByStringChild(QString::fromLatin1(key)) : nullptr;
    }
    Recorder recorder;
};

} // namespace

class TstScenes : public QObject
{
    Q_OBJECT

private slots:
    void everySignalConnectsTextually();
    void startPublishesListAndSelectsLowestSlot();
    void selection_data();
    void selection();
    void reselectingDropsEdits();
    void editTwoLeavesAndRevert();
    void saveIntoSourceUnderNewName();
    void saveIntoFreeNumber();
    void saveIntoOtherSlot();
    void saveWithoutSelectionDoesNothing();
    void saveIntoANumberReplacesTheKeyThatReadsAsIt();
    void saveIntoItsOwnSlotKeepsKeyAndName();
    void sceneNameWithColonsSurvivesReload();
    void knobEditsAreGlobal();
    void missingKnobIsLogged();
    void setlistLoad_data();
    void setlistLoad();
    void setlistSave();
    void selectionFromSelectReceiver();
    void selectionFromDeselectReceiver();
    void selectionDuringSave();
    void selectionDuringRevert();
    void padFunctions();
    void refusedSaveKeepsTheEdits_data();
    void refusedSaveKeepsTheEdits();
    void writeCheckAndFolderGone_data();
    void writeCheckAndFolderGone();
};

// Textual SIGNAL/SLOT connections fail only at run time, so every signature the editor relies on
// is looked up in the meta-object here.
void TstScenes::everySignalConnectsTextually()
{
    PresetManager manager;
    Recorder recorder;
    QVERIFY(recorder.connectAll(&manager));
    for (int n = 1; n <= 10; ++n)
        QVERIFY(manager.metaObject()->indexOfSlot(manager.slotPadName(n) + 1) >= 0);
    const char* slotSignatures[] = {"slotPadDirty(int,int)",
                                    "slotPadDirtyTimer()",
                                    "slotSave()",
                                    "slotRevert()",
                                    "slotSceneList(QList<QString>)",
                                    "slotSceneListMap(QMap<int,QString>)",
                                    "slotSelectScene(QString)",
                                    "slotPadName1(QString)",
                                    "slotPadName10(QString)",
                                    "slotSaveSetlist(QList<QString>)",
                                    "slotSaveCurrentScene(int,QString)"};
    for (const char* signature : slotSignatures)
        QVERIFY2(manager.metaObject()->indexOfSlot(signature) >= 0, signature);
}

// The list comes out in numeric order (1, 2, 12) even though the keys are stored as 1, 12, 2.
// "selected:None" comes before anything is chosen, and then the lowest slot, 1, is selected.
void TstScenes::startPublishesListAndSelectsLowestSlot()
{
    Started s;
    QCOMPARE(s.recorder.take(), (QStringList{"selected:None", "list:1 Intro,2 B,12 Twelve", "select:1",
                                             "data:1", "selected:1 Intro"}));
    QVERIFY(s.manager->scene());
    // The working copy hangs under the slots node but is not one of its children, so it never
    // counts as a stored slot.
    QCOMPARE(s.manager->scene()->parent(), s.manager->presetRoot()->treeItemByType(TreeItem::TagSlots));
    QVERIFY(!s.manager->scene()->parent()->childList.contains(s.manager->scene()));
}

void TstScenes::selection_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("events");
    // Only the first word chooses the slot; the selected string echoes the whole entry as given.
    QTest::newRow("first word picks the slot")
        << "12 whatever the rest says"
        << QStringList{"deselect:1", "select:12", "data:12", "selected:12 whatever the rest says"};
    QTest::newRow("number alone") << "2" << QStringList{"deselect:1", "select:2", "data:2", "selected:2"};
    // "Off", a number with no slot, and an empty entry all emit nothing and leave the current
    // scene in place.
    QTest::newRow("Off") << "Off" << QStringList{};
    QTest::newRow("deleted slot") << "7 Gone" << QStringList{};
    QTest::newRow("empty") << "" << QStringList{};
}

void TstScenes::selection()
{
    QFETCH(QString, entry);
    Started s;
    TreeItem* before = s.manager->scene();
    s.recorder.take();
    s.manager->slotSelectScene(entry);
    QFETCH(QStringList, events);
    QCOMPARE(s.recorder.take(), events);
    // When nothing was emitted, the scene pointer must be the very same object, not a fresh copy
    // of the same slot.
    if (events.isEmpty())
        QCOMPARE(s.manager->scene(), before);
}

// Choosing the scene that is already selected discards its edits: modified:0 comes first, then a
// full deselect and select. The edit 70 goes back to 60, and the value reaches the bound engine
// variable again.
void TstScenes::reselectingDropsEdits()
{
    Started s;
    s.recorder.take();
    int engineNote = 0;
    s.leaf("Note_1")->boundInt = &engineNote; // the engine binds the copy's leaves
    s.leaf("Note_1")->slotSetInt(70);
    QCOMPARE(s.recorder.take(), QStringList{"modified:1"});

    s.manager->slotSelectScene(QStringLiteral("1 Intro"));
    QCOMPARE(s.recorder.take(),
             (QStringList{"modified:0", "deselect:1", "select:1", "data:1", "selected:1 Intro"}));
    // Values read from the file compare as qulonglong, while a value set through slotSetInt
    // compares as int, so the type shows which one the leaf holds.
    QCOMPARE(*s.leaf("Note_1")->itemValue, QVariant(qulonglong(60)));
    QCOMPARE(engineNote, 60); // restored, and emitted again by the fresh copy
    QCOMPARE(*s.storedLeaf("1", "Note_1")->itemValue, QVariant(qulonglong(60)));
}

// Two leaves of different types are edited; one modified:1 covers both, and one revert restores
// each leaf with a single emission of its stored value.
void TstScenes::editTwoLeavesAndRevert()
{
    Started s;
    s.recorder.take();
    TreeItem* note1 = s.leaf("Note_1");
    TreeItem* gain = s.leaf("Gain");
    QSignalSpy noteValues(note1, SIGNAL(sigValueInt(int)));
    QSignalSpy gainValues(gain, SIGNAL(sigValueDouble(double)));
    note1->slotSetInt(61);
    gain->slotSetDouble(0.5);
    QCOMPARE(s.recorder.take(), QStringList{"modified:1"});
    // Cleared so that the counts below cover only what the revert emits.
    noteValues.clear();
    gainValues.clear();

    LogRecorder log;
    s.manager->slotRevert();
    QCOMPARE(s.recorder.take(), QStringList{"modified:0"});
    QVERIFY(log.contains(QStringLiteral("slotPadDirty[0][0]")));
    QCOMPARE(noteValues.count(), 1);
    QCOMPARE(noteValues.first().first().toInt(), 60);
    QCOMPARE(gainValues.count(), 1);
    QCOMPARE(gainValues.first().first().toDouble(), 1.0);

    // With no edits left, a second revert emits no signal at all.
    s.manager->slotRevert(); // nothing left to revert
    QCOMPARE(s.recorder.take(), QStringList{});
}

// Saves the edited copy back into its own slot under a new name. The list and the selection are
// re-emitted with "1 Verse", the document keeps its key order, and the copy's parent dirty count
// drops to 0.
void TstScenes::saveIntoSourceUnderNewName()
{
    Started s;
    s.leaf("Note_1")->slotSetInt(61);
    s.recorder.take();
    LogRecorder log;
    s.manager->slotSaveCurrentScene(1, QStringLiteral("Verse"));

    // The renamed entry is the selected scene's now: whatever names it follows.
    QCOMPARE(s.recorder.take(),
             (QStringList{"modified:0", "list:1 Verse,2 B,12 Twelve", "selected:1 Verse"}));
    // The log line counts the three slots; the test expects it twice for this save.
    QCOMPARE(log.count(QStringLiteral("slotList count[3]")), 2);
    QVERIFY(s.savedDocument().contains(R"("1" : { "Destinations::" : )"));
    QVERIFY(s.savedDocument().contains(R"("Note_1" : [ 61 ], "Note_2" : [ 64 ] }, "name" : [ "Verse" ] })"));
    QCOMPARE(s.manager->scene()->parent()->dirtyCount, 0);

    // The working copy is now tied to the new stored scene: a revert keeps the saved value.
    s.manager->slotRevert();
    // The value stays 61 as an int: the copy now matches the stored slot, so the revert has
    // nothing to restore.
    QCOMPARE(*s.leaf("Note_1")->itemValue, QVariant(61));
    // Saving the same scene again changes no entry: the list is not emitted again.
    s.manager->slotSaveCurrentScene(1, QStringLiteral("Verse"));
    QCOMPARE(s.recorder.take(), QStringList{});
}

// Saving into unused number 7 adds a slot that sorts numerically between 2 and 12. Slot 1 keeps
// 60, and since the copy stays tied to slot 1 no modified signal is emitted.
void TstScenes::saveIntoFreeNumber()
{
    Started s;
    s.leaf("Note_1")->slotSetInt(61);
    s.recorder.take();
    s.manager->slotSaveCurrentScene(7, QStringLiteral("Seven"));
    QCOMPARE(s.recorder.take(), QStringList{"list:1 Intro,2 B,7 Seven,12 Twelve"});
    QVERIFY(s.savedDocument().contains(R"("7" : { "Destinations::" : )"));
    QCOMPARE(*s.storedLeaf("7", "Note_1")->itemValue, QVariant(61));
    QCOMPARE(*s.storedLeaf("1", "Note_1")->itemValue, QVariant(qulonglong(60)));

    // Still modified against its own source, and a revert restores the source's values.
    QCOMPARE(s.manager->scene()->parent()->dirtyCount, 1);
    s.manager->slotRevert();
    QCOMPARE(s.recorder.take(), QStringList{"modified:0"});
    QCOMPARE(*s.leaf("Note_1")->itemValue, QVariant(qulonglong(60)));
}

// Saving into an existing other slot replaces that slot's whole content with the copy. Slot 2 gets
// Note_1 60 from slot 1 plus the edited Note_2 66, and takes the name "Copy".
void TstScenes::saveIntoOtherSlot()
{
    Started s;
    s.leaf("Note_2")->slotSetInt(66);
    s.recorder.take();
    s.manager->slotSaveCurrentScene(2, QStringLiteral("Copy"));
    QCOMPARE(s.recorder.take(), QStringList{"list:1 Intro,2 Copy,12 Twelve"});
    QCOMPARE(*s.storedLeaf("2", "Note_1")->itemValue, QVariant(qulonglong(60)));
    QCOMPARE(*s.storedLeaf("2", "Note_2")->itemValue, QVariant(66));
    QCOMPARE(s.manager->scene()->parent()->dirtyCount, 1);

    // Leaving the still-dirty copy emits modified:0 before the deselect; the new copy of slot 2
    // holds 66 with a clear dirty flag.
    s.manager->slotSelectScene(QStringLiteral("2 Copy"));
    QCOMPARE(s.recorder.take(),
             (QStringList{"modified:0", "deselect:1", "select:2", "data:2", "selected:2 Copy"}));
    QCOMPARE(*s.leaf("Note_2")->itemValue, QVariant(66));
    QCOMPARE(s.leaf("Note_2")->dirtyFlag, 0);
}

// With an empty slots object no scene is selected; save and revert then do nothing, and the file
// stays byte for byte as written.
void TstScenes::saveWithoutSelectionDoesNothing()
{
    PresetFixture f;
    f.writeDocument(R"({ "slots" : { } })");
    f.manager->start(&f.panel);
    QCOMPARE(f.manager->scene(), nullptr);
    f.manager->slotSaveCurrentScene(3, QStringLiteral("x"));
    f.manager->slotRevert();
    QCOMPARE(f.savedDocument(), QByteArray(R"({ "slots" : { } })"));
}

// A hand-edited key "05" is slot 5: a save into 5 replaces it, as the save dialog announces.
void TstScenes::saveIntoANumberReplacesTheKeyThatReadsAsIt()
{
    // Only the quoted key "2" matches, because in "12" the digit 2 is preceded by 1 and not by a
    // quote. The slot is then keyed "05".
    QByteArray document = kDocument;
    document.replace(R"("2" : {)", R"("05" : {)");
    Started s(document);
    s.recorder.take();
    s.manager->slotSaveCurrentScene(5, QStringLiteral("Five"));
    // Slot "05" counts as number 5, so it is replaced and not kept next to a new "5". Its content
    // now comes from the copy of slot 1, so Note_1 reads 60.
    QCOMPARE(s.recorder.take(), QStringList{"list:1 Intro,5 Five,12 Twelve"});
    QVERIFY(!s.savedDocument().contains(R"("05")"));
    QCOMPARE(*s.storedLeaf("5", "Note_1")->itemValue, QVariant(qulonglong(60)));
}

// The save offered when the editor quits: the edits go into the slot the scene came from, whose key and
// name stay as they are, and the scene is no longer modified.
void TstScenes::saveIntoItsOwnSlotKeepsKeyAndName()
{
    QByteArray document = kDocument;
    document.replace(R"("2" : {)", R"("05" : {)");
    Started s(document);
    // An entry's first word must match the key as written, and selectedSceneEntry gives the entry
    // back unchanged.
    s.manager->slotSelectScene(QStringLiteral("05 B"));
    QVERIFY(!s.manager->sceneModified());
    QCOMPARE(s.manager->selectedSceneEntry(), QStringLiteral("05 B"));
    s.leaf("Note_1")->slotSetInt(63);
    QVERIFY(s.manager->sceneModified());
    s.recorder.take();

    // Only modified:0 is emitted: the list does not change, because the key "05" and the name "B"
    // are written back as they were.
    QVERIFY(s.manager->saveSceneIntoItsSlot());
    QCOMPARE(s.recorder.take(), QStringList{"modified:0"});
    QVERIFY(!s.manager->sceneModified());
    QVERIFY(s.savedDocument().contains(R"("05" : { "Key_1::" : { "Note_1" : [ 63 ], "Note_2" : [ 65 ] }, )"
                                       R"("name" : [ "B" ] })"));
}

// The document's group keys end in "::", so a scene name containing "::" is checked to come back
// as a plain name after reloading.
void TstScenes::sceneNameWithColonsSurvivesReload()
{
    QByteArray saved;
    {
        Started s;
        s.manager->slotSaveCurrentScene(5, QStringLiteral("Intro::Verse"));
        saved = s.savedDocument();
    }
    QVERIFY(saved.contains(R"("name" : [ "Intro::Verse" ])"));
    Started again(saved);
    // Event 1 is the scene list, which follows the initial "selected:None".
    QCOMPARE(again.recorder.events.value(1), QStringLiteral("list:1 Intro,2 B,5 Intro::Verse,12 Twelve"));
}

// The knobs show the Input_Settings values from the file, 50 each.
void TstScenes::knobEditsAreGlobal()
{
    Started s;
    QCOMPARE(s.globalKnob->shown, 50);
    QCOMPARE(s.selectKnob->shown, 50);
    s.recorder.take();

    // A knob change updates the global setting, not the scene: revert emits nothing, and a plain
    // slotSave writes 80 into the file.
    emit s.globalKnob->sigInt(80);
    QCOMPARE(s.globalKnob->shown, 80); // the leaf echoes the value back
    s.manager->slotRevert();
    QCOMPARE(s.recorder.take(), QStringList{}); // never counted as a scene edit

    s.manager->slotSave(); // as at quit
    QVERIFY(s.savedDocument().contains(R"("Global_Sensitivity" : [ 80 ])"));
}

// With the select knob deleted before start(), start() logs the failed connection for that setting
// only, and the global knob is still connected and shows 50.
void TstScenes::missingKnobIsLogged()
{
    PresetFixture f;
    f.writeDocument(kDocument);
    delete f.selectKnob;
    LogRecorder log;
    f.manager->start(&f.panel);
    QVERIFY(log.contains(QStringLiteral("error connecting Select_Sensitivity knobSelectSensitivity")));
    QVERIFY(!log.contains(QStringLiteral("error connecting Global_Sensitivity knobGlobSensitivity")));
    QCOMPARE(f.globalKnob->shown, 50);
}

void TstScenes::setlistLoad_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("said"); // what the user is told, after the file's path
    QTest::newRow("numbers as text") << QByteArray(R"({ "SetListRoot" : [ 1, "Off" ] })")
                                     << QStringList{"setlist:1,Off"} << QString() << QString();
    QTest::newRow("outside Latin-1") << QByteArray(R"({ "SetListRoot" : [ "3 Caf\u00e9 \u20ac" ] })")
                                     << QStringList{QString::fromUtf8("setlist:3 Caf\u00e9 \u20ac")}
                                     << QString() << QString();
    QTest::newRow("object instead of array") << QByteArray(R"({ "SetListRoot" : { "a" : 1 } })")
                                             << QStringList{} << "presets/setlist.json: not a setlist"
                                             << " is broken: it holds no \"SetListRoot\" list at its top.";
    QTest::newRow("array at top level")
        << QByteArray(R"([ "Off" ])") << QStringList{} << "presets/setlist.json: not a setlist"
        << " is broken: it holds no \"SetListRoot\" list at its top.";
    QTest::newRow("unparsable") << QByteArray("{ \"SetListRoot\" :\n [ ") << QStringList{}
                                << "presets/setlist.json:2 - Error: "
                                << " is broken at line 2: ";
}

// A setlist that loads is the user's list as it stands; one that does not is said, with where and why,
// and never written over.
void TstScenes::setlistLoad()
{
    // Only sigLoadSetlist is connected, so the events column lists nothing but setlist lines.
    QFETCH(QByteArray, file);
    QFETCH(QString, log);
    QFETCH(QString, said);
    PresetFixture f;
    f.writeDocument(kDocument);
    f.writeFile(QStringLiteral("presets/setlist.json"), file);
    Recorder recorder;
    connect(f.manager.get(), SIGNAL(sigLoadSetlist(QList<QString>)), &recorder,
            SLOT(onLoadSetlist(QList<QString>)));
    QSignalSpy problems(f.manager.get(), SIGNAL(sigFileProblem(QString)));
    LogRecorder capture;
    f.manager->start(&f.panel);
    // Compares against the "events" column of the current data row.
    QTEST(recorder.events, "events");
    // An empty log column means nothing is required of the log; otherwise exactly one line must
    // contain the text.
    if (!log.isEmpty())
        QCOMPARE(capture.lines.filter(log).size(), 1);
    // A report goes out only for a broken file. It starts with the file's absolute path followed
    // by the reason.
    QCOMPARE(problems.count(), said.isEmpty() ? 0 : 1);
    if (said.isEmpty())
        return;
    const QString message = problems.first().first().toString();
    QVERIFY2(message.startsWith(f.dir.filePath(QStringLiteral("presets/setlist.json")) + said),
             qPrintable(message));
    // Saving a full setlist afterwards must leave the broken file exactly as it was.
    f.manager->slotSaveSetlist(QList<QString>(128, QStringLiteral("Off")));
    QCOMPARE(PresetFixture::readFile(QStringLiteral("presets/setlist.json")), file);
}

// A setlist of 128 entries is written as one JSON array: no entry contains a comma, so the 127
// commas are exactly the separators.
void TstScenes::setlistSave()
{
    PresetFixture f;
    QList<QString> setlist(128, QStringLiteral("Off"));
    setlist[0] = QStringLiteral("1 Intro");
    setlist[2] = QStringLiteral("2 B");
    f.manager->slotSaveSetlist(setlist);
    const QByteArray text = PresetFixture::readFile(QStringLiteral("presets/setlist.json"));
    QVERIFY(text.startsWith(R"({ "SetListRoot" : [ "1 Intro", "Off", "2 B", "Off", )"));
    QVERIFY(text.endsWith(R"("Off" ] })"));
    QCOMPARE(text.count(','), 127);

    // A write that cannot happen keeps what is there.
    QVERIFY(QFile::remove(QStringLiteral("presets/setlist.json")));
    QVERIFY(QDir().mkpath(QStringLiteral("presets/setlist.json/keep")));
    LogRecorder log;
    f.manager->slotSaveSetlist(setlist);
    QVERIFY(QFileInfo(QStringLiteral("presets/setlist.json/keep")).isDir());
    QCOMPARE(log.lines.filter(QStringLiteral("not saved")).size(), 1);
}

// The Meddler asks for "2 B" while slot 12 is being selected. Selecting 12 runs to its end first
// ("selected:12 Twelve"), and then 12 is deselected and 2 selected, ending with slot 2's Note_1,
// 62.
void TstScenes::selectionFromSelectReceiver()
{
    Started s;
    Meddler meddler(s.manager.get(), QStringLiteral("2 B"));
    connect(s.manager.get(), SIGNAL(sigSelectScene(TreeItem*)), &meddler, SLOT(meddle()));
    s.leaf("Note_1")->slotSetInt(70);
    s.recorder.take();

    s.manager->slotSelectScene(QStringLiteral("12 Twelve"));
    // The selection under way finishes first; the one asked for meanwhile follows.
    QCOMPARE(s.recorder.take(),
             (QStringList{"modified:0", "deselect:1", "select:12", "data:12", "selected:12 Twelve",
                          "deselect:12", "select:2", "data:2", "selected:2 B"}));
    QCOMPARE(s.manager->scene()->itemValue->toString(), QStringLiteral("2"));
    QCOMPARE(*s.leaf("Note_1")->itemValue, QVariant(qulonglong(62)));
}

// A request made from the deselect receiver is likewise held until selecting "2 B" ends. The
// second deselect:2 then fires the Meddler again, but its done flag stops a further request.
void TstScenes::selectionFromDeselectReceiver()
{
    Started s;
    Meddler meddler(s.manager.get(), QStringLiteral("12 Twelve"));
    connect(s.manager.get(), SIGNAL(sigDeselectScene(TreeItem*)), &meddler, SLOT(meddle()));
    s.recorder.take();
    s.manager->slotSelectScene(QStringLiteral("2 B"));
    QCOMPARE(s.recorder.take(), (QStringList{"deselect:1", "select:2", "data:2", "selected:2 B", "deselect:2",
                                             "select:12", "data:12", "selected:12 Twelve"}));
}

// The Meddler first fires on modified:0, the save's first emission, and its done flag ignores the
// later list signal. The save still finishes completely, with its list, its selected line and one
// slotSaveEnd, before scene 2 is selected.
void TstScenes::selectionDuringSave()
{
    Started s;
    s.leaf("Note_1")->slotSetInt(61);
    Meddler meddler(s.manager.get(), QStringLiteral("2 B"));
    connect(s.manager.get(), SIGNAL(sigSceneList(QList<QString>)), &meddler, SLOT(meddle()));
    connect(s.manager.get(), SIGNAL(sigSceneModified(bool)), &meddler, SLOT(meddle()));
    s.recorder.take();
    LogRecorder log;

    s.manager->slotSaveCurrentScene(1, QStringLiteral("Verse"));
    QCOMPARE(s.recorder.take(), (QStringList{"modified:0", "list:1 Verse,2 B,12 Twelve", "selected:1 Verse",
                                             "deselect:1", "select:2", "data:2", "selected:2 B"}));
    QCOMPARE(log.count(QStringLiteral("slotList count[3]")), 2);
    QCOMPARE(log.count(QStringLiteral("slotSaveEnd")), 1);
    QVERIFY(s.savedDocument().contains(R"("name" : [ "Verse" ])"));
}

// Three leaves are edited so the revert has several to restore, and a request arrives while the
// first of them is being restored.
void TstScenes::selectionDuringRevert()
{
    Started s;
    TreeItem* note = s.leaf("Note_1");
    note->slotSetInt(1);
    s.leaf("Note_2")->slotSetInt(1);
    s.leaf("Gain")->slotSetDouble(2.0);
    // A widget bound to the first restored leaf asks for another scene while the copy is being reverted.
    Meddler meddler(s.manager.get(), QStringLiteral("12 Twelve"));
    connect(note, SIGNAL(sigValueInt(int)), &meddler, SLOT(meddle()));
    s.recorder.take();

    // The revert finishes first (one modified:0, dirty count 0), then scene 12 is selected, so
    // Note_1 ends at 72 from slot 12.
    s.manager->slotRevert();
    QCOMPARE(s.recorder.take(),
             (QStringList{"modified:0", "deselect:1", "select:12", "data:12", "selected:12 Twelve"}));
    QCOMPARE(*s.leaf("Note_1")->itemValue, QVariant(qulonglong(72)));
    QCOMPARE(s.manager->scene()->parent()->dirtyCount, 0);
}

// The signature strings carry the SIGNAL macro's prefix '2' and the SLOT macro's prefix '1'. Pad
// numbers outside 1 to 10 give null.
void TstScenes::padFunctions()
{
    PresetManager m;
    QCOMPARE(m.sigPadName(1), "2sigPadName1(QString)");
    QCOMPARE(m.sigPadName(10), "2sigPadName10(QString)");
    QCOMPARE(m.slotPadName(3), "1slotPadName3(QString)");
    QCOMPARE(m.sigPadDirty(7), "2sigPadDirty7(int)");
    QCOMPARE(m.sigPadName(0), nullptr);
    QCOMPARE(m.slotPadName(11), nullptr);
    QCOMPARE(m.sigPadDirty(-1), nullptr);

    Recorder r;
    QVERIFY(r.connectAll(&m));
    QSignalSpy dirty3(&m, SIGNAL(sigPadDirty3(int)));
    // dirtyExecute takes a zero-based pad index, so pad 2 emits on sigPadDirty3. With 1 as the
    // second argument the value is 1 + 2·2 = 5. Indexes 10 and -1 emit nothing, so only one
    // padDirty event is recorded.
    m.dirtyExecute(2, 1);
    QCOMPARE(dirty3.count(), 1);
    QCOMPARE(dirty3.first().first().toInt(), 5);
    m.dirtyExecute(10, 1);
    m.dirtyExecute(-1, 1);
    QCOMPARE(r.take(), QStringList{"padDirty:5"});

    QSignalSpy name7(&m, SIGNAL(sigPadName7(QString)));
    // The pad-name slots work when invoked by name alone, as the editor does, and each forwards to
    // its own pad's signal.
    QVERIFY(QMetaObject::invokeMethod(&m, "slotPadName7", Q_ARG(QString, "Pad")));
    QCOMPARE(name7.count(), 1);
    // With nothing pending the timer slot emits nothing, so only the pad name is recorded.
    m.slotPadDirtyTimer(); // nothing is pending
    QCOMPARE(r.take(), QStringList{"padName:Pad"});

    // Each pad reaches the signal of its own number.
    for (int pad = 0; pad < 10; ++pad) {
        QSignalSpy spy(&m, m.sigPadDirty(pad + 1));
        m.dirtyExecute(pad, 1);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().toInt(), 1 + 2 * pad);
    }
}

// Saves into another slot or a free number leave the copy tied to slot 1, so it stays modified
// after they succeed.
void TstScenes::refusedSaveKeepsTheEdits_data()
{
    QTest::addColumn<bool>("ownSlot"); // the save offered at quit; else the save dialog's slot and name
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("savedEvents"); // once the save succeeds
    QTest::addColumn<bool>("modifiedAfterSave");

    QTest::newRow("its own slot, at quit") << true << 1 << QString() << QStringList{"modified:0"} << false;
    QTest::newRow("its own slot, dialog") << false << 1 << "Intro" << QStringList{"modified:0"} << false;
    QTest::newRow("its own slot renamed, dialog")
        << false << 1 << "Verse"
        << QStringList{"modified:0", "list:1 Verse,2 B,12 Twelve", "selected:1 Verse"} << false;
    QTest::newRow("another slot, dialog")
        << false << 2 << "Copy" << QStringList{"list:1 Intro,2 Copy,12 Twelve"} << true;
    QTest::newRow("a free number, dialog")
        << false << 7 << "Seven" << QStringList{"list:1 Intro,2 B,7 Seven,12 Twelve"} << true;
}

// A save the folder refuses is said, and changes nothing in memory: the document stays what the file holds
// and the scene keeps its edits, still modified. Once the folder takes the file, the same save writes them.
void TstScenes::refusedSaveKeepsTheEdits()
{
    QFETCH(bool, ownSlot);
    QFETCH(int, slot);
    QFETCH(QString, name);
    QFETCH(QStringList, savedEvents);
    QFETCH(bool, modifiedAfterSave);

    Started s;
    s.leaf("Note_1")->slotSetInt(61);
    QVERIFY(s.manager->sceneModified());
    const QByteArray document = describeTree(*s.manager->presetRoot());
    s.recorder.take();
    QSignalSpy problems(s.manager.get(), SIGNAL(sigFileProblem(QString)));
    // The own-slot path reports success by its return value. The dialog path returns nothing, so
    // the lambda returns true for it, and the checks rely on the emitted report instead.
    const auto save = [&] {
        if (ownSlot)
            return s.manager->saveSceneIntoItsSlot();
        s.manager->slotSaveCurrentScene(slot, name);
        return true;
    };

    {
        // While this object exists the presets folder refuses writes; where the platform cannot do
        // that, the test is skipped.
        ReadOnlyFolder folder(s.dir.filePath(QStringLiteral("presets")));
        if (!folder.ok())
            QSKIP(qPrintable(folder.why()));
        // Fails only for the own-slot save that returned true; a dialog save always passes here.
        QVERIFY(!save() || !ownSlot);
        QVERIFY(s.manager->sceneModified());
        QCOMPARE(s.recorder.take(), QStringList{});
        QCOMPARE(s.savedDocument(), kDocument);
        // The whole in-memory tree is compared before and after, so a half-applied save would show
        // up here, not only in the file.
        QCOMPARE(describeTree(*s.manager->presetRoot()), document);
        QCOMPARE(problems.count(), 1);
        const QString message = problems.first().first().toString();
        QVERIFY2(message.contains(QStringLiteral("not stored into slot %1").arg(slot)), qPrintable(message));
    }

    // Once the folder is writable again the same save succeeds without a second report. The events
    // are then those of an ordinary save.
    QVERIFY(save());
    QCOMPARE(problems.count(), 1);
    QCOMPARE(s.recorder.take(), savedEvents);
    QCOMPARE(s.manager->sceneModified(), modifiedAfterSave);
    const QString key = QString::number(slot);
    QCOMPARE(*s.storedLeaf(qPrintable(key), "Note_1")->itemValue, QVariant(61));
    // The file holds the edit in that slot.
    const auto file = treeFromJson(s.savedDocument());
    TreeItem* slotsNode = file->child(QStringLiteral("slots"));
    QVERIFY(slotsNode);
    TreeItem* stored = nullptr;
    for (TreeItem* child : std::as_const(slotsNode->childList)) {
        if (child->itemValue->toString() == key)
            stored = child;
    }
    QVERIFY(stored);
    QCOMPARE(stored->treeItemByStringChild(QStringLiteral("Note_1"))->itemValue->toInt(), 61);
}

// "none" installs no check, "make" recreates the folder, "refuse" turns the write down with a
// reason.
void TstScenes::writeCheckAndFolderGone_data()
{
    QTest::addColumn<QString>("check"); // what the editor's check before the write does
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("said"); // in the message, after the file's name

    QTest::newRow("no check, folder gone") << "none" << false << ": No such file or directory.";
    QTest::newRow("check makes the folder again") << "make" << true << QString();
    QTest::newRow("check says the folder is another's")
        << "refuse" << false << ": the Tarsin editor in process 4242 works on the presets now.";
}

// The files are named by absolute path from the folder the manager started in, whatever the working folder
// becomes. Every write asks the editor's check first: it may make the folder again, or refuse the write
// with its reason. No message claims that a file keeps contents it does not have.
void TstScenes::writeCheckAndFolderGone()
{
    QFETCH(QString, check);
    QFETCH(bool, saved);
    QFETCH(QString, said);

    // The working folder is moved elsewhere and the presets folder is deleted after start(), so a
    // save works only if the manager uses absolute paths and something makes the folder again.
    Started s;
    const QString presets = s.dir.filePath(QStringLiteral("presets"));
    const QString document = presets + QStringLiteral("/tarsin.json");
    QTemporaryDir elsewhere;
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    QVERIFY(QDir(presets).removeRecursively());
    // Counted through a reference capture, to show each save asks the check exactly once and
    // "none" never asks.
    int checks = 0;
    if (check == QLatin1String("make")) {
        s.manager->setWriteCheck([&](QString*) {
            ++checks;
            return QDir().mkpath(presets);
        });
    } else if (check == QLatin1String("refuse")) {
        s.manager->setWriteCheck([&](QString* why) {
            ++checks;
            *why = QStringLiteral("the Tarsin editor in process 4242 works on the presets now");
            return false;
        });
    }
    s.leaf("Note_1")->slotSetInt(61);
    QSignalSpy problems(s.manager.get(), SIGNAL(sigFileProblem(QString)));
    LogRecorder log;

    // Only the "make" row saves. In every row nothing is logged as "kept", and nothing appears
    // under the new working folder.
    QCOMPARE(s.manager->saveSceneIntoItsSlot(), saved);
    QVERIFY2(log.lines.filter(QStringLiteral("kept")).isEmpty(),
             qPrintable(log.lines.join(QLatin1Char('\n'))));
    QCOMPARE(checks, check == QLatin1String("none") ? 0 : 1);
    QCOMPARE(s.manager->sceneModified(), !saved);
    QVERIFY(!QFileInfo::exists(elsewhere.filePath(QStringLiteral("presets"))));
    if (saved) {
        QCOMPARE(problems.count(), 0);
        const auto file = treeFromJson(PresetFixture::readFile(document));
        QCOMPARE(file->treeItemByStringChild(QStringLiteral("Note_1"))->itemValue->toInt(), 61);
        return;
    }
    // The failed save created no file, and the single report names the absolute document path and
    // the reason. It does not claim the file kept earlier contents, since it no longer exists, but
    // it does say the edits are kept.
    QVERIFY(!QFileInfo::exists(document));
    QCOMPARE(problems.count(), 1);
    const QString message = problems.first().first().toString();
    QVERIFY2(message.startsWith(QStringLiteral("The presets could not be saved to ") + document + said),
             qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("keeps its earlier contents")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("the editor keeps its edits")), qPrintable(message));
}

// Generates the test program's main; the moc include is needed because the Q_OBJECT classes are
// declared in this source file.
QTEST_MAIN(TstScenes)
#include "tst_scenes.moc"
