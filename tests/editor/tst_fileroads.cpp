// Files changed behind the editor, with the real editor in a real X window: a quit with nothing changed in
// the editor keeps another program's change; any other write over a changed file asks first, in a box over
// the window that names the file (or why it cannot be read), and does what the answer says, also for a file
// changed again while it asks; a signal while it asks writes nothing half done; a data folder moved away and
// used by a second editor is not written over unasked; and a save after the folder was removed writes the
// setlist too.
#include "drawnpanel.h"
#include "editorprocess.h"
#include "presetfiles.h"
#include "setlistart.h"
#include "windowroads.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <sys/stat.h>

namespace {

const QString kChangedTitle = QStringLiteral("File Changed");
const QString kRefusedTitle = QStringLiteral("Presets Not Saved");

using WindowRoads::closeDiscardingEdits;
using WindowRoads::editScene;
using WindowRoads::kEdit;
using WindowRoads::kNoMidi;
using WindowRoads::log;
using WindowRoads::onlyTheKnobTurnedUp;
using WindowRoads::saveFromDialog;
using WindowRoads::shown;
using WindowRoads::turnGlobalSensitivityUp;

// Another program's change, saved in place as a text editor saves.
bool rewrite(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// The document with its first scene renamed, as another program would.
QByteArray renamedOutside(QByteArray document)
{
    return document.replace(R"("name" : [ "Open Chords" ])", R"("name" : [ "Renamed Outside" ])");
}

// The setlist with its second position emptied, as another program would.
QByteArray setlistChangedOutside(QByteArray setlist)
{
    return setlist.replace(R"("2 Pad Drone")", R"("Off")");
}

// Whether row `position` of a picture of the setlist window shows "Off": the same pixels as position 22,
// which no road here changes.
bool rowShowsOff(const QImage& shot, int position)
{
    const auto region = [&](int p) {
        return shot
            .copy(
                QRect(SetlistArt::rowTopLeft(p), QSize(SetlistArt::kRegionWidth, SetlistArt::kRegionHeight)))
            .convertToFormat(QImage::Format_RGB32);
    };
    return region(position) == region(22);
}

} // namespace

class TestFileRoads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void quitWithNothingChangedKeepsAnotherProgramsChange();
    void writeOverAChangedFileAsks_data();
    void writeOverAChangedFileAsks();
    void secondChangeWhileAskingIsAskedAbout();
    void unreadableFileIsSaidInTheQuestion_data();
    void unreadableFileIsSaidInTheQuestion();
    void signalWhileAskingWritesNothingHalfDone_data();
    void signalWhileAskingWritesNothingHalfDone();
    void movedFolderUsedByASecondEditorIsNotWrittenOver();
    void saveAfterRemovedFolderWritesTheSetlistToo();

private:
    // Places the second scene at position 20 of the setlist window, which is then open.
    WId placeSceneInSetlist(EditorProcess& editor, WId window);
    // Waits for the question over the window and checks that it names the file.
    WId changedBoxNaming(EditorProcess& editor, WId window, const QString& file);
    // A save left undone keeps the dialog with what was typed, as any refused save does; Escape gives it up.
    static void giveUpTheSaveDialog(EditorProcess& editor, WId dialog);

    FrontPanelMap m_panel;
    DrawnPanel m_drawn; // after m_panel, which gives the form loader the build's plug-in
};

void TestFileRoads::initTestCase()
{
    QVERIFY(m_panel.isValid());
    QVERIFY(m_drawn.isValid());
}

WId TestFileRoads::placeSceneInSetlist(EditorProcess& editor, WId window)
{
    if (!editor.click(window, editor.frontPanelOrigin(window) + m_panel.center(QStringLiteral("open1"))))
        return 0;
    const WId setlist = editor.waitForWindowOfSize(EditorWindows::kSetlist);
    // Position 20 is "Off": its menu offers "Off", then the scenes.
    const QPoint row20 = SetlistArt::rowTopLeft(20) + QPoint(SetlistArt::kRegionWidth / 2, 10);
    if (!setlist || !editor.openMenu(setlist, row20) ||
        !editor.key({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                     QStringLiteral("Return")}))
        return 0;
    return setlist;
}

void TestFileRoads::giveUpTheSaveDialog(EditorProcess& editor, WId dialog)
{
    QVERIFY(editor.isShown(dialog));
    // The dialog has the keys again once the box over it is gone.
    QVERIFY2(editor.waitForFocus(dialog), qPrintable(editor.error()));
    QVERIFY(editor.key({QStringLiteral("Escape")}));
    QVERIFY(editor.waitUntilGone(dialog));
}

WId TestFileRoads::changedBoxNaming(EditorProcess& editor, WId window, const QString& file)
{
    const WId box = editor.waitForWindow(kChangedTitle);
    if (!box) {
        qWarning("no box titled \"%s\":\n%s", qPrintable(kChangedTitle), qPrintable(log(editor)));
        return 0;
    }
    if (editor.transientFor(box) != window) {
        qWarning("the box is not transient for the main window");
        return 0;
    }
    const QString said = editor.boxText(box);
    const QString expected =
        QStringLiteral("%1 was changed by another program since the editor last read or wrote it.").arg(file);
    if (!said.startsWith(kChangedTitle) || !said.contains(expected) ||
        !said.contains(QStringLiteral("Write"))) {
        qWarning("the box says:\n%s\nnot: %s", qPrintable(said), qPrintable(expected));
        return 0;
    }
    return box;
}

// The first scene renamed in the file by another program while the editor runs; the editor changes
// nothing and is closed: the rename stays, and nothing is asked.
void TestFileRoads::quitWithNothingChangedKeepsAnotherProgramsChange()
{
    EditorProcess editor;
    QVERIFY2(editor.start(kNoMidi), qPrintable(editor.error()));
    const WId window = editor.mainWindow();
    QVERIFY2(window, qPrintable(log(editor)));
    const QByteArray renamed = renamedOutside(PresetFiles::read(editor.presetFile()));
    QVERIFY(renamed != PresetFiles::read(editor.presetFile()));
    QVERIFY(rewrite(editor.presetFile(), renamed));

    QVERIFY(editor.close(window));
    // A box would hold the editor until someone answers it.
    QVERIFY2(editor.waitForExit(), qPrintable(editor.error()));
    QCOMPARE(PresetFiles::read(editor.presetFile()), renamed);
    QVERIFY2(editor.lines().filter(QStringLiteral("not saved")).isEmpty(), qPrintable(log(editor)));
}

void TestFileRoads::writeOverAChangedFileAsks_data()
{
    QTest::addColumn<QString>("road"); // what writes: "knob" (turned, then the close), "save", "setlist"
    QTest::addColumn<bool>("writeOver");
    QTest::newRow("knob turned, close: write over") << "knob" << true;
    QTest::newRow("knob turned, close: leave the file") << "knob" << false;
    QTest::newRow("scene saved: write over") << "save" << true;
    QTest::newRow("scene saved: leave the file") << "save" << false;
    QTest::newRow("setlist changed: write over") << "setlist" << true;
    QTest::newRow("setlist changed: leave the file") << "setlist" << false;
}

// Another program changed the file the write goes to: the write asks first, over the window, naming the
// file. Writing over it puts the editor's presets (or setlist) in its place, the other change lost; leaving
// it keeps the file as the other program left it and the edits in the editor, so that the quit asks again.
void TestFileRoads::writeOverAChangedFileAsks()
{
    QFETCH(QString, road);
    QFETCH(bool, writeOver);

    EditorProcess editor;
    QVERIFY2(editor.start(kNoMidi), qPrintable(editor.error()));
    const WId window = editor.mainWindow();
    QVERIFY2(window, qPrintable(log(editor)));
    const bool setlistRoad = road == QLatin1String("setlist");
    const QString file = setlistRoad ? editor.setlistFile() : editor.presetFile();
    const QByteArray ours = PresetFiles::read(file);
    const QByteArray theirs = setlistRoad ? setlistChangedOutside(ours) : renamedOutside(ours);
    QVERIFY(theirs != ours);
    QVERIFY(rewrite(file, theirs));

    WId box = 0;
    WId setlistWindow = 0;
    WId dialog = 0;
    if (road == QLatin1String("knob")) {
        QVERIFY(turnGlobalSensitivityUp(editor, window, m_drawn));
        QVERIFY(editor.close(window));
    } else if (road == QLatin1String("save")) {
        QVERIFY(editScene(editor, window, m_panel));
        dialog = saveFromDialog(editor, window, m_panel);
        QVERIFY2(dialog, qPrintable(log(editor)));
    } else {
        setlistWindow = placeSceneInSetlist(editor, window);
        QVERIFY2(setlistWindow, qPrintable(log(editor)));
    }
    box = changedBoxNaming(editor, window, file);
    QVERIFY(box);
    QVERIFY(editor.isShown(window));
    QCOMPARE(PresetFiles::read(file), theirs); // nothing written before the answer
    if (road == QLatin1String("knob") && writeOver) {
        const QRect area = editor.geometry(window).united(editor.geometry(box));
        QVERIFY(!editor.screenshotOfScreen(area, QStringLiteral("file-changed-box")).isEmpty());
    }
    QVERIFY(editor.key({writeOver ? QStringLiteral("w") : QStringLiteral("l")}));

    if (road == QLatin1String("knob")) {
        if (!writeOver) {
            // Left: the quit's write did not happen, said as a refused write is, and staying keeps the
            // editor; the next close asks again.
            WId refused = editor.waitForWindow(kRefusedTitle);
            QVERIFY2(refused, qPrintable(log(editor)));
            QVERIFY(editor.boxText(refused).contains(QStringLiteral("is left as it is")));
            QVERIFY(editor.key({QStringLiteral("s")}));
            QVERIFY(editor.waitUntilGone(refused));
            QVERIFY(editor.isRunning());
            QCOMPARE(PresetFiles::read(file), theirs);
            QVERIFY(editor.close(window));
            box = changedBoxNaming(editor, window, file);
            QVERIFY(box);
            QVERIFY(editor.key({QStringLiteral("l")}));
            refused = editor.waitForWindow(kRefusedTitle);
            QVERIFY2(refused, qPrintable(log(editor)));
            QVERIFY(editor.key({QStringLiteral("q")}));
        }
        QVERIFY2(editor.waitForExit(), qPrintable(editor.error()));
        const QStringList changes = PresetFiles::changes(ours, PresetFiles::read(file));
        if (writeOver)
            QVERIFY2(onlyTheKnobTurnedUp(changes), qPrintable(shown(changes)));
        else
            QCOMPARE(PresetFiles::read(file), theirs);
        return;
    }

    QVERIFY(editor.waitUntilGone(box));
    if (road == QLatin1String("save")) {
        if (writeOver) {
            QTRY_COMPARE(PresetFiles::changes(ours, PresetFiles::read(file)), kEdit);
            // Saved: the save light goes out, and the close asks nothing.
            QVERIFY2(editor.waitForLine(QRegularExpression(QStringLiteral("^slotPadDirty\\[0\\]\\[0\\]$"))) >=
                         0,
                     qPrintable(log(editor)));
            QVERIFY(editor.close(window));
        } else {
            QCOMPARE(PresetFiles::read(file), theirs);
            giveUpTheSaveDialog(editor, dialog);
            // The edits stay in the editor: the close asks about them.
            QVERIFY2(closeDiscardingEdits(editor, window), qPrintable(log(editor) + editor.error()));
        }
        QVERIFY2(editor.waitForExit(), qPrintable(editor.error()));
        if (writeOver)
            QCOMPARE(PresetFiles::changes(ours, PresetFiles::read(file)), kEdit);
        else
            QCOMPARE(PresetFiles::read(file), theirs);
        return;
    }

    // The setlist: written over, it holds the editor's setlist with the scene placed; left, it stays as the
    // other program wrote it, and the window and the editor keep the choice, which the quit then offers to
    // write, asking again.
    const auto placedIn = [](const QList<QString>& setlist) {
        return setlist.value(20).startsWith(QLatin1String("2 ")) &&
               setlist.value(1) == QLatin1String("2 Pad Drone");
    };
    if (writeOver) {
        QVERIFY(
            QTest::qWaitFor([&] { return PresetFiles::setlist(file).value(20) != QLatin1String("Off"); }));
        QVERIFY2(placedIn(PresetFiles::setlist(file)), qPrintable(shown(PresetFiles::setlist(file))));
        QVERIFY(editor.close(setlistWindow));
        QVERIFY(editor.close(window));
    } else {
        QCOMPARE(PresetFiles::read(file), theirs);
        // The choice still shows once the popup and the box have gone.
        QImage shot;
        QVERIFY(QTest::qWaitFor([&] {
            shot = editor.grab(setlistWindow);
            return editor.windows().size() == 2 && !shot.isNull() && !rowShowsOff(shot, 20);
        }));
        QVERIFY(!editor.screenshot(setlistWindow, QStringLiteral("setlist-left-keeps-the-edit")).isEmpty());
        QCOMPARE(PresetFiles::read(file), theirs);
        QVERIFY(editor.close(setlistWindow));
        QVERIFY(editor.close(window));
        box = changedBoxNaming(editor, window, file);
        QVERIFY(box);
        QCOMPARE(PresetFiles::read(file), theirs);
        QVERIFY(editor.key({QStringLiteral("w")}));
    }
    QVERIFY2(editor.waitForExit(), qPrintable(editor.error()));
    QVERIFY2(placedIn(PresetFiles::setlist(file)), qPrintable(shown(PresetFiles::setlist(file))));
}

// The file changed again while the question was open: Write Over It answered the change the box showed,
// not this one, so the box comes again; leaving the file then keeps the second change whole.
void TestFileRoads::secondChangeWhileAskingIsAskedAbout()
{
    EditorProcess editor;
    QVERIFY2(editor.start(kNoMidi), qPrintable(editor.error()));
    const WId window = editor.mainWindow();
    QVERIFY2(window, qPrintable(log(editor)));
    const QString file = editor.presetFile();
    const QByteArray ours = PresetFiles::read(file);
    const QByteArray theirs = renamedOutside(ours);
    QByteArray again = theirs;
    again.replace("Renamed Outside", "Renamed Again");
    QVERIFY(again != theirs);
    QVERIFY(editScene(editor, window, m_panel));
    QVERIFY(rewrite(file, theirs));
    const WId dialog = saveFromDialog(editor, window, m_panel);
    QVERIFY2(dialog, qPrintable(log(editor)));
    const WId first = changedBoxNaming(editor, window, file);
    QVERIFY(first);

    QVERIFY(rewrite(file, again));
    QVERIFY(editor.key({QStringLiteral("w")}));
    QVERIFY(editor.waitUntilGone(first));
    const WId second = changedBoxNaming(editor, window, file);
    QVERIFY2(second, qPrintable(log(editor)));
    QCOMPARE(PresetFiles::read(file), again);
    QVERIFY(editor.key({QStringLiteral("l")}));
    QVERIFY(editor.waitUntilGone(second));
    QCOMPARE(PresetFiles::read(file), again);
    giveUpTheSaveDialog(editor, dialog);
    QVERIFY2(closeDiscardingEdits(editor, window), qPrintable(log(editor) + editor.error()));
    QVERIFY2(editor.waitForExit(), qPrintable(editor.error()));
    QCOMPARE(PresetFiles::read(file), again);
}

void TestFileRoads::unreadableFileIsSaidInTheQuestion_data()
{
    QTest::addColumn<QString>("kind"); // what another program put in the setlist's place
    QTest::addColumn<QString>("why");  // what the box says of it; <presets> for the file's folder
    QTest::newRow("unreadable") << "mode 000"
                                << "Permission denied";
    QTest::newRow("a folder") << "folder"
                              << "it is not a regular file";
    QTest::newRow("a link to no file") << "dangling link"
                                       << "it is a link to <presets>/moved-away.json, which leads to no file";
}

// What stands in the setlist's place and cannot be read is said in the question with the reason, not as a
// change. Left, it stays as it is. Written over where that cannot be, the refusal claims no contents kept.
void TestFileRoads::unreadableFileIsSaidInTheQuestion()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);

    EditorProcess editor;
    editor.setBoundByPermissions(true);
    QVERIFY2(editor.start(kNoMidi), qPrintable(editor.error()));
    const WId window = editor.mainWindow();
    QVERIFY2(window, qPrintable(log(editor)));
    const QString file = editor.setlistFile();
    const QByteArray name = QFile::encodeName(file);
    why.replace(QStringLiteral("<presets>"), QFileInfo(file).path());
    if (kind == QLatin1String("mode 000")) {
        QCOMPARE(::chmod(name.constData(), 0), 0);
    } else {
        QVERIFY(QFile::remove(file));
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(file));
        else
            QVERIFY(QFile::link(QStringLiteral("moved-away.json"), file));
    }
    struct stat before = {};
    QCOMPARE(::lstat(name.constData(), &before), 0);

    const WId setlistWindow = placeSceneInSetlist(editor, window);
    QVERIFY2(setlistWindow, qPrintable(log(editor)));
    const WId box = editor.waitForWindow(kChangedTitle);
    QVERIFY2(box, qPrintable(log(editor)));
    const QString said = editor.boxText(box);
    const QString expected =
        QStringLiteral("%1 is no longer what the editor last read or wrote, and it cannot be read: %2.")
            .arg(file, why);
    QVERIFY2(said.contains(expected) && !said.contains(QStringLiteral("changed by another program")),
             qPrintable(said + QLatin1Char('\n') + expected));
    if (kind != QLatin1String("folder")) {
        QVERIFY(editor.key({QStringLiteral("l")}));
        QVERIFY(editor.waitUntilGone(box));
        // No one is there to ask at a signal: the file stays as it is.
        QCOMPARE(::kill(pid_t(editor.processId()), SIGTERM), 0);
        QVERIFY2(editor.waitForExit(), qPrintable(editor.error()));
    } else {
        QVERIFY(editor.key({QStringLiteral("w")}));
        // Every title ends in the application's name: the answered question is told from the refusal by
        // leaving it out, as it may still be shown while the refusal comes up.
        const WId refused =
            editor.waitForWindow(QStringLiteral("Tarsin Editor"), 120000, {window, setlistWindow, box});
        QVERIFY2(refused, qPrintable(log(editor)));
        const QString refusal = editor.boxText(refused);
        QVERIFY2(refusal.contains(QRegularExpression(
                     QStringLiteral("The setlist could not be saved to %1: .+\\.\n\nThe setlist window goes "
                                    "back to what was last saved\\.")
                         .arg(QRegularExpression::escape(file)))) &&
                     !refusal.contains(QStringLiteral("keeps its earlier contents")),
                 qPrintable(refusal));
        QVERIFY(editor.close(refused));
        QVERIFY(editor.waitUntilGone(refused));
        QVERIFY(editor.close(window));
        QVERIFY2(editor.waitForExit(), qPrintable(editor.error()));
    }
    struct stat after = {};
    QCOMPARE(::lstat(name.constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QVERIFY(!QFileInfo::exists(editor.dataFolder() + QStringLiteral("/presets/moved-away.json")));
}

void TestFileRoads::signalWhileAskingWritesNothingHalfDone_data()
{
    QTest::addColumn<QString>("road");  // "save": the save dialog; "close": Save in the close's question
    QTest::addColumn<QString>("after"); // what the other program does while the question is open
    QTest::newRow("save, the file put back") << "save"
                                             << "put back";
    QTest::newRow("save, the file removed") << "save"
                                            << "removed";
    QTest::newRow("close, the file put back") << "close"
                                              << "put back";
}

// The scene's save asks about the changed file; while the question is open the other program puts the file
// back or removes it, and a signal ends the editor. The scene was not stored: the quit without questions
// writes the document as it stands without it, where the rules let it write at all, and the log says that
// the question went unanswered and the scene's edits were dropped.
void TestFileRoads::signalWhileAskingWritesNothingHalfDone()
{
    QFETCH(QString, road);
    QFETCH(QString, after);

    EditorProcess editor;
    QVERIFY2(editor.start(kNoMidi), qPrintable(editor.error()));
    const WId window = editor.mainWindow();
    QVERIFY2(window, qPrintable(log(editor)));
    const QString file = editor.presetFile();
    const QByteArray ours = PresetFiles::read(file);
    QVERIFY(editScene(editor, window, m_panel));
    QVERIFY(rewrite(file, renamedOutside(ours)));
    if (road == QLatin1String("save")) {
        QVERIFY2(saveFromDialog(editor, window, m_panel), qPrintable(log(editor)));
    } else {
        QVERIFY(editor.close(window));
        const WId question = editor.waitForWindow(QStringLiteral("Unsaved Changes"));
        QVERIFY2(question && editor.waitForFocus(question), qPrintable(log(editor)));
        QVERIFY(editor.key({QStringLiteral("alt+s")}));
    }
    QVERIFY(changedBoxNaming(editor, window, file));

    if (after == QLatin1String("put back"))
        QVERIFY(rewrite(file, ours));
    else
        QVERIFY(QFile::remove(file));
    const int from = editor.lineCount();
    QCOMPARE(::kill(pid_t(editor.processId()), SIGTERM), 0);
    QVERIFY2(editor.waitForExit(), qPrintable(editor.error()));

    // Put back, the file holds what the editor read, and nothing changed in the editor but the dropped
    // scene: nothing is written. Removed, the presets exist only in the editor: written, without the scene.
    if (after == QLatin1String("put back"))
        QCOMPARE(PresetFiles::read(file), ours);
    else
        QCOMPARE(PresetFiles::changes(ours, PresetFiles::read(file)), QStringList());
    const QStringList said = editor.lines().mid(from);
    QVERIFY2(!said.filter(QStringLiteral("unsaved changes of the scene")).isEmpty() &&
                 !said.filter(QStringLiteral("the question whether to write over it unanswered")).isEmpty(),
             qPrintable(log(editor)));
}

// The data folder moved away while the editor runs; a second editor started on a new folder at its place
// turns a knob and is closed, which writes its document there. The first editor's next save finds the
// folder free again, but its file is not what this editor read: it asks, and leaving the file keeps the
// second editor's work whole.
void TestFileRoads::movedFolderUsedByASecondEditorIsNotWrittenOver()
{
    EditorProcess editor;
    QVERIFY2(editor.start(kNoMidi), qPrintable(editor.error()));
    const WId window = editor.mainWindow();
    QVERIFY2(window, qPrintable(log(editor)));
    QVERIFY(editScene(editor, window, m_panel));
    QVERIFY(QDir().rename(editor.dataFolder(), editor.dataFolder() + QStringLiteral("-moved")));

    EditorProcess other;
    other.setSeeding(false);
    QVERIFY(other.start(
        kNoMidi + QStringList{QStringLiteral("XDG_DATA_HOME=") + QFileInfo(editor.dataFolder()).path()}));
    const WId otherWindow = other.mainWindow();
    QVERIFY2(otherWindow, qPrintable(log(other)));
    const QByteArray seeded = PresetFiles::read(editor.presetFile());
    QVERIFY(turnGlobalSensitivityUp(other, otherWindow, m_drawn));
    QVERIFY(other.close(otherWindow));
    QVERIFY2(other.waitForExit(), qPrintable(other.error()));
    const QByteArray othersWork = PresetFiles::read(editor.presetFile());
    QVERIFY2(onlyTheKnobTurnedUp(PresetFiles::changes(seeded, othersWork)),
             qPrintable(shown(PresetFiles::changes(seeded, othersWork))));

    const int from = editor.lineCount();
    const WId dialog = saveFromDialog(editor, window, m_panel);
    QVERIFY2(dialog, qPrintable(log(editor)));
    const WId box = changedBoxNaming(editor, window, editor.presetFile());
    QVERIFY(box);
    QCOMPARE(PresetFiles::read(editor.presetFile()), othersWork);
    QVERIFY(editor.key({QStringLiteral("l")}));
    QVERIFY(editor.waitUntilGone(box));
    QCOMPARE(PresetFiles::read(editor.presetFile()), othersWork);
    QVERIFY2(editor.lines().mid(from).filter(QStringLiteral("slotSaveEnd")).isEmpty(),
             qPrintable(log(editor)));
    giveUpTheSaveDialog(editor, dialog);

    // The edits stay; discarding them at the close writes nothing either.
    QVERIFY2(closeDiscardingEdits(editor, window), qPrintable(log(editor) + editor.error()));
    QVERIFY2(editor.waitForExit(), qPrintable(editor.error()));
    QCOMPARE(PresetFiles::read(editor.presetFile()), othersWork);
}

// The data folder removed while the editor runs: the save makes it again with the document and with the
// user's setlist, which then existed only in the editor, so that the next start finds it, not the sample's.
void TestFileRoads::saveAfterRemovedFolderWritesTheSetlistToo()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString ownSetlist = scratch.filePath(QStringLiteral("setlist.json"));
    QVERIFY(rewrite(ownSetlist, setlistChangedOutside(PresetFiles::read(
                                    QStringLiteral(TARSIN_SOURCE_DIR "/presets/setlist.json")))));
    const QList<QString> users = PresetFiles::setlist(ownSetlist);
    QCOMPARE(users.size(), 128);

    EditorProcess editor;
    QVERIFY2(editor.seed(QString(), ownSetlist), qPrintable(editor.error()));
    QVERIFY2(editor.start(kNoMidi), qPrintable(editor.error()));
    const WId window = editor.mainWindow();
    QVERIFY2(window, qPrintable(log(editor)));
    const QByteArray document = PresetFiles::read(editor.presetFile());
    QVERIFY(editScene(editor, window, m_panel));

    QVERIFY(QDir(editor.dataFolder()).removeRecursively());
    const WId dialog = saveFromDialog(editor, window, m_panel);
    QVERIFY2(dialog, qPrintable(log(editor)));
    QTRY_COMPARE(PresetFiles::changes(document, PresetFiles::read(editor.presetFile())), kEdit);
    QTRY_COMPARE(PresetFiles::setlist(editor.setlistFile()), users);
    QCOMPARE(editor.windows().size(), 1); // no box

    QVERIFY(editor.close(window));
    QVERIFY2(editor.waitForExit(), qPrintable(editor.error()));
    QCOMPARE(PresetFiles::setlist(editor.setlistFile()), users);
}

QTEST_MAIN(TestFileRoads)
#include "tst_fileroads.moc"
