// The ways the editor ends, with the real editor in a real X window: a close whose write the folder refuses
// keeps the window and asks, a close with nothing to write says nothing, and SIGTERM and SIGINT end the
// editor as a close does, its write made and its lock given back.
#include "drawnpanel.h"
#include "editorprocess.h"
#include "presetfiles.h"
#include "readonlyfolder.h"
#include "windowroads.h"

#include <QFileInfo>
#include <QtTest>

#include <memory>
#include <signal.h>

namespace {

const QString kRefusedTitle = QStringLiteral("Presets Not Saved");

using WindowRoads::log;
using WindowRoads::onlyTheKnobTurnedUp;
using WindowRoads::shown;
using WindowRoads::turnGlobalSensitivityUp;

} // namespace

class TestQuitRoads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refusedQuitKeepsTheWindowAndAsks_data();
    void refusedQuitKeepsTheWindowAndAsks();
    void quitWithNothingToWriteSaysNothing();
    void signalEndsAsACloseDoes_data();
    void signalEndsAsACloseDoes();

private:
    FrontPanelMap m_panel;
    DrawnPanel m_drawn; // after m_panel, which gives the form loader the build's plug-in
};

void TestQuitRoads::initTestCase()
{
    QVERIFY(m_panel.isValid());
    QVERIFY(m_drawn.isValid());
}

void TestQuitRoads::refusedQuitKeepsTheWindowAndAsks_data()
{
    QTest::addColumn<bool>("writableAgain"); // the folder takes files again before the last close
    QTest::newRow("quit without saving") << false;
    QTest::newRow("stay, then quit into a writable folder") << true;
}

// The folder takes no file: the close that would write the turned knob keeps the window and says why, with
// the choice to quit without saving or to stay. Stay keeps the editor; quitting without saving leaves the
// file as it was; once the folder takes files again, the next close stores the knob and asks nothing.
void TestQuitRoads::refusedQuitKeepsTheWindowAndAsks()
{
    QFETCH(bool, writableAgain);

    EditorProcess editor;
    editor.setBoundByPermissions(true);
    QVERIFY2(editor.start({QStringLiteral("TARSIN_MIDI=none")}), qPrintable(editor.error()));
    const WId window = editor.mainWindow();
    QVERIFY2(window, qPrintable(log(editor)));
    const QByteArray document = PresetFiles::read(editor.presetFile());
    auto folder = std::make_unique<ReadOnlyFolder>(editor.dataFolder() + QStringLiteral("/presets"));
    if (!folder->ok())
        QSKIP(qPrintable(folder->why()));
    QVERIFY(turnGlobalSensitivityUp(editor, window, m_drawn));

    QVERIFY(editor.close(window));
    WId box = editor.waitForWindow(kRefusedTitle);
    QVERIFY2(box, qPrintable(log(editor)));
    QVERIFY(editor.isShown(window));
    const QString said = editor.boxText(box);
    const QRegularExpression expected(
        QStringLiteral(
            "^Presets Not Saved\nThe presets could not be saved to %1: .+\\.\n\nThe file keeps its "
            "earlier contents\\.\nQuit without saving, or stay and quit again once the file can be "
            "written\\?\nQuit Without Saving   Stay\\s*$")
            .arg(QRegularExpression::escape(QFileInfo(editor.presetFile()).absoluteFilePath())));
    QVERIFY2(expected.match(said).hasMatch(), qPrintable(said + QLatin1Char('\n') + editor.error()));
    if (!writableAgain) {
        const QRect area = editor.geometry(window).united(editor.geometry(box));
        QVERIFY(!editor.screenshotOfScreen(area, QStringLiteral("quit-refused-box")).isEmpty());
    }

    // Stay: the box goes, the window and the edit stay.
    QVERIFY(editor.key({QStringLiteral("s")}));
    QVERIFY(editor.waitUntilGone(box));
    QVERIFY(editor.isShown(window));
    QVERIFY(editor.isRunning());
    QCOMPARE(PresetFiles::read(editor.presetFile()), document);

    if (writableAgain)
        folder.reset();
    const int closed = editor.lineCount();
    QVERIFY(editor.close(window));
    if (!writableAgain) {
        box = editor.waitForWindow(kRefusedTitle);
        QVERIFY2(box, qPrintable(log(editor)));
        // Asked again as before; reading it gives the box the keyboard.
        QCOMPARE(editor.boxText(box), said);
        QVERIFY(editor.key({QStringLiteral("q")}));
    }
    QVERIFY2(editor.waitForExit(), qPrintable(editor.error()));
    // One write was tried, at the close; none followed as the editor ended, whether it stored or not.
    QCOMPARE(editor.lines().mid(closed).filter(QRegularExpression(QStringLiteral("^slotSave$"))).size(), 1);
    const QStringList changes = PresetFiles::changes(document, PresetFiles::read(editor.presetFile()));
    if (writableAgain)
        QVERIFY2(onlyTheKnobTurnedUp(changes), qPrintable(shown(changes)));
    else
        QCOMPARE(PresetFiles::read(editor.presetFile()), document);
}

// The file holds the document as it is: the close writes nothing, so a folder that takes no file is no
// reason to say anything, and the editor ends at once.
void TestQuitRoads::quitWithNothingToWriteSaysNothing()
{
    EditorProcess editor;
    editor.setBoundByPermissions(true);
    QVERIFY2(editor.start({QStringLiteral("TARSIN_MIDI=none")}), qPrintable(editor.error()));
    const WId window = editor.mainWindow();
    QVERIFY2(window, qPrintable(log(editor)));
    const QByteArray document = PresetFiles::read(editor.presetFile());
    const QDateTime written = QFileInfo(editor.presetFile()).lastModified();
    ReadOnlyFolder folder(editor.dataFolder() + QStringLiteral("/presets"));
    if (!folder.ok())
        QSKIP(qPrintable(folder.why()));

    QVERIFY(editor.close(window));
    // A box would hold the editor until someone answers it.
    QVERIFY2(editor.waitForExit(), qPrintable(editor.error()));
    QVERIFY2(editor.lines().filter(QStringLiteral("not saved")).isEmpty(), qPrintable(log(editor)));
    QCOMPARE(PresetFiles::read(editor.presetFile()), document);
    QCOMPARE(QFileInfo(editor.presetFile()).lastModified(), written);
}

void TestQuitRoads::signalEndsAsACloseDoes_data()
{
    QTest::addColumn<QList<int>>("signalNumbers"); // sent one right after the other
    QTest::addColumn<bool>("changedBehind");       // another program rewrote the document meanwhile
    QTest::newRow("SIGTERM") << QList<int>{SIGTERM} << false;
    QTest::newRow("SIGINT") << QList<int>{SIGINT} << false;
    QTest::newRow("SIGTERM twice") << QList<int>{SIGTERM, SIGTERM} << false;
    QTest::newRow("SIGTERM, the file changed behind the editor") << QList<int>{SIGTERM} << true;
}

// A signal ends the editor as a close does, without the question no one can answer: the turned knob is
// written, the scene's unsaved edit is dropped and said in the log, the lock is given back, and the editor
// ends normally. A second signal while it ends changes nothing. A file changed behind the editor is left as
// the other program made it, and said in the log: no box waits at a logout for an answer nobody gives.
void TestQuitRoads::signalEndsAsACloseDoes()
{
    QFETCH(QList<int>, signalNumbers);
    QFETCH(bool, changedBehind);

    EditorProcess editor;
    QVERIFY2(editor.start({QStringLiteral("TARSIN_MIDI=none")}), qPrintable(editor.error()));
    const WId window = editor.mainWindow();
    QVERIFY2(window, qPrintable(log(editor)));
    const QString lock = editor.dataFolder() + QStringLiteral("/tarsin-editor.lock");
    QVERIFY(QFileInfo::exists(lock));
    const QByteArray document = PresetFiles::read(editor.presetFile());
    QByteArray theirs = document;
    theirs.replace(R"("name" : [ "Open Chords" ])", R"("name" : [ "Renamed Outside" ])");
    QVERIFY(theirs != document);
    if (changedBehind) {
        QFile file(editor.presetFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(theirs), theirs.size());
    }

    QVERIFY(turnGlobalSensitivityUp(editor, window, m_drawn));
    // An edit of the scene after the knob: once the scene is marked modified, the knob's turn is in too.
    QVERIFY(editor.click(window, editor.frontPanelOrigin(window) +
                                     m_panel.center(QStringLiteral("voiceSettingsA/transpNumEdit"))));
    QVERIFY(editor.type(QStringLiteral("5")));
    QVERIFY(editor.key({QStringLiteral("Return")}));
    QVERIFY2(editor.waitForLine(QRegularExpression(QStringLiteral("^slotPadDirty\\[0\\]\\[1\\]$"))) >= 0,
             qPrintable(log(editor)));

    const int from = editor.lineCount();
    for (int signalNumber : std::as_const(signalNumbers))
        QCOMPARE(::kill(pid_t(editor.processId()), signalNumber), 0);
    QVERIFY2(editor.waitForExit(), qPrintable(editor.error()));

    if (changedBehind) {
        QCOMPARE(PresetFiles::read(editor.presetFile()), theirs);
        QVERIFY2(!editor.lines()
                      .mid(from)
                      .filter(QStringLiteral("left as it is, with no one to ask whether to write over it"))
                      .isEmpty(),
                 qPrintable(log(editor)));
    } else {
        const QStringList changes = PresetFiles::changes(document, PresetFiles::read(editor.presetFile()));
        QVERIFY2(onlyTheKnobTurnedUp(changes), qPrintable(shown(changes)));
    }
    QVERIFY(!QFileInfo::exists(lock));
    QVERIFY2(!editor.lines().mid(from).filter(QStringLiteral("unsaved changes of the scene")).isEmpty(),
             qPrintable(log(editor)));
}

QTEST_MAIN(TestQuitRoads)
#include "tst_quitroads.moc"
