// The data folder's roads with the real editor in a real X window: the folder removed while the editor runs
// is made again by the next save, with the edit and the lock; a folder moved away and taken by another
// editor refuses the save and keeps the edits; and whatever lies where the lock belongs, the editor starts
// or says why.
#include "editorprocess.h"
#include "presetfiles.h"
#include "windowroads.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSysInfo>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kBoxTitle = QStringLiteral("Tarsin Editor");

using WindowRoads::closeDiscardingEdits;
using WindowRoads::editScene;
using WindowRoads::kEdit;
using WindowRoads::kNoMidi;
using WindowRoads::log;
using WindowRoads::saveFromDialog;

QString lockOf(const EditorProcess& editor)
{
    return editor.dataFolder() + QStringLiteral("/tarsin-editor.lock");
}

// The process a lock file names, 0 for none.
qint64 lockedBy(const QString& lockFile)
{
    return PresetFiles::read(lockFile).split('\n').value(0).toLongLong();
}

// What a user can tell of a path without reading it: its kind, mode and link target.
QString pathState(const QString& path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("missing");
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("link to ") + QFileInfo(path).symLinkTarget();
    return QStringLiteral("mode %1, %2 entries")
        .arg(info.st_mode, 0, 8)
        .arg(S_ISDIR(info.st_mode) ? QDir(path).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size()
                                   : 0);
}

// Another program that holds a lock on path, as a script that syncs or backs up the folder does: flock(1),
// until its input ends. Null when it cannot take the lock.
std::unique_ptr<QProcess> holdWithFlock(const QString& path)
{
    auto flock = std::make_unique<QProcess>();
    // Only flock itself holds the lock: its command, which waits for the end of its input, does not.
    flock->start(QStringLiteral("flock"), {QStringLiteral("--nonblock"), QStringLiteral("--close"), path,
                                           QStringLiteral("-c"), QStringLiteral("echo held; exec cat")});
    if (!flock->waitForStarted() ||
        !QTest::qWaitFor([&] { return flock->canReadLine() || flock->state() != QProcess::Running; },
                         20000) ||
        flock->readLine() != "held\n")
        return nullptr;
    return flock;
}

// Others' environment for an editor on the same data folder.
QStringList onTheFolderOf(const EditorProcess& editor)
{
    return kNoMidi + QStringList{QStringLiteral("XDG_DATA_HOME=") + QFileInfo(editor.dataFolder()).path()};
}

} // namespace

class TestFolderRoads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void removedFolderIsMadeAgainBySave();
    void movedFolderTakenByAnotherEditorRefusesTheSave();
    void lockKindsAreJudged_data();
    void lockKindsAreJudged();

private:
    // A second editor on the folder: it says that the editor is already running in `process`, and ends.
    static void secondEditorIsRefused(const EditorProcess& first, qint64 process);

    FrontPanelMap m_panel;
};

void TestFolderRoads::initTestCase()
{
    QVERIFY(m_panel.isValid());
}

void TestFolderRoads::secondEditorIsRefused(const EditorProcess& first, qint64 process)
{
    EditorProcess second;
    second.setSeeding(false);
    QVERIFY(second.start(onTheFolderOf(first)));
    const WId box = second.waitForWindow(kBoxTitle);
    QVERIFY2(box, qPrintable(log(second)));
    const QString shown = second.boxText(box);
    QVERIFY2(shown.contains(QStringLiteral("The Tarsin editor is already running (process %1)").arg(process)),
             qPrintable(shown + QLatin1Char('\n') + second.error()));
    QVERIFY(second.close(box));
    QVERIFY2(second.waitForExit(1), qPrintable(second.error()));
}

// The data folder removed while the editor runs: the save makes it again, writes the edit there, and
// takes the lock again, so that a second editor on the folder is refused.
void TestFolderRoads::removedFolderIsMadeAgainBySave()
{
    EditorProcess editor;
    QVERIFY2(editor.start(kNoMidi), qPrintable(editor.error()));
    const WId window = editor.mainWindow();
    QVERIFY2(window, qPrintable(log(editor)));
    const QByteArray document = PresetFiles::read(editor.presetFile());
    QVERIFY(editScene(editor, window, m_panel));

    QVERIFY(QDir(editor.dataFolder()).removeRecursively());
    const int from = editor.lineCount();
    const WId dialog = saveFromDialog(editor, window, m_panel);
    QVERIFY2(dialog, qPrintable(log(editor)));
    QVERIFY(editor.waitUntilGone(dialog));
    QTRY_COMPARE(PresetFiles::changes(document, PresetFiles::read(editor.presetFile())), kEdit);
    QVERIFY2(editor.waitForLine(QRegularExpression(QStringLiteral("^slotPadDirty\\[0\\]\\[0\\]$")), 60000,
                                from) >= 0,
             qPrintable(log(editor)));
    QCOMPARE(lockedBy(lockOf(editor)), editor.processId());
    QCOMPARE(editor.windows().size(), 1); // no box

    secondEditorIsRefused(editor, editor.processId());

    // Saved: the close asks nothing, and the lock goes with the editor.
    QVERIFY(editor.close(window));
    QVERIFY2(editor.waitForExit(), qPrintable(editor.error()));
    QVERIFY(!QFileInfo::exists(lockOf(editor)));
    QCOMPARE(PresetFiles::changes(document, PresetFiles::read(editor.presetFile())), kEdit);
}

// The folder moved away, and another editor started on a new one at its place: the save is refused naming
// that editor, its files and its lock are left alone, and the edits stay, so the close asks.
void TestFolderRoads::movedFolderTakenByAnotherEditorRefusesTheSave()
{
    EditorProcess editor;
    QVERIFY2(editor.start(kNoMidi), qPrintable(editor.error()));
    const WId window = editor.mainWindow();
    QVERIFY2(window, qPrintable(log(editor)));
    QVERIFY(editScene(editor, window, m_panel));
    const QString moved = editor.dataFolder() + QStringLiteral("-moved");
    QVERIFY(QDir().rename(editor.dataFolder(), moved));

    EditorProcess other;
    other.setSeeding(false);
    QVERIFY(other.start(onTheFolderOf(editor)));
    const WId otherWindow = other.mainWindow();
    QVERIFY2(otherWindow, qPrintable(log(other)));
    const QByteArray othersDocument = PresetFiles::read(editor.presetFile());
    QVERIFY(!othersDocument.isEmpty());
    QCOMPARE(lockedBy(lockOf(editor)), other.processId());

    // The other editor's window opened over this one's, as it does on a desktop; the user brings this one up.
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                               {QStringLiteral("windowraise"), QString::number(window)}),
             0);
    QVERIFY(QTest::qWaitFor([&] { return editor.isStackedAbove(window, otherWindow); }, 60000));
    const WId dialog = saveFromDialog(editor, window, m_panel);
    QVERIFY2(dialog, qPrintable(log(editor)));
    const WId box = editor.waitForWindow(kBoxTitle, 120000, {window, dialog});
    QVERIFY2(box, qPrintable(log(editor)));
    // Read first: a box that has answered has drawn itself, and its picture shows it whole.
    const QString shown = editor.boxText(box);
    QVERIFY(!editor.screenshot(box, QStringLiteral("save-into-folder-of-another-editor")).isEmpty());
    QVERIFY2(shown.contains(QStringLiteral("the Tarsin editor in process %1 works on the presets in %2 now")
                                .arg(other.processId())
                                .arg(editor.dataFolder())),
             qPrintable(shown + QLatin1Char('\n') + editor.error()));
    QVERIFY2(shown.contains(QStringLiteral("the editor keeps its edits")), qPrintable(shown));
    QVERIFY2(!shown.contains(QStringLiteral("keeps its earlier contents")), qPrintable(shown));
    QVERIFY(editor.close(box));
    QVERIFY(editor.waitUntilGone(box));
    // The dialog stays with what it holds, for another try; Escape gives it up.
    QVERIFY(editor.isShown(dialog));
    QVERIFY2(editor.waitForFocus(dialog), qPrintable(editor.error()));
    QVERIFY(editor.key({QStringLiteral("Escape")}));
    QVERIFY(editor.waitUntilGone(dialog));
    QCOMPARE(PresetFiles::read(editor.presetFile()), othersDocument);
    QCOMPARE(lockedBy(lockOf(editor)), other.processId());

    // The edits stay: the close asks. Discarding them ends the editor, whatever its quit then says.
    const WId question = closeDiscardingEdits(editor, window);
    QVERIFY2(question, qPrintable(log(editor) + editor.error()));
    QVERIFY(QTest::qWaitFor(
        [&] {
            if (const WId said = editor.waitForWindow(kBoxTitle, 200, {window, question, dialog}))
                editor.close(said);
            return !editor.isRunning();
        },
        30000));

    // Its end left the other editor's folder and lock alone.
    QCOMPARE(PresetFiles::read(editor.presetFile()), othersDocument);
    QCOMPARE(lockedBy(lockOf(editor)), other.processId());
    QVERIFY(other.isRunning());
    QVERIFY(other.close(otherWindow));
    QVERIFY2(other.waitForExit(), qPrintable(other.error()));
    QVERIFY(!QFileInfo::exists(lockOf(editor)));
}

void TestFolderRoads::lockKindsAreJudged_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("bound"); // the editor held to file permissions, as a user is
    // What the box says ("<holder>" for the process that holds the lock); empty when the editor starts and
    // the lock is its own.
    QTest::addColumn<QString>("said");

    const QString cannot =
        QStringLiteral("The editor cannot lock its data folder .*/tarsin-editor: its lock file "
                       ".*/tarsin-editor/tarsin-editor\\.lock ");
    QTest::newRow("pipe") << "pipe" << false << QString();
    QTest::newRow("link to /dev/zero") << "link to /dev/zero" << false << QString();
    QTest::newRow("link that leads to no file") << "dangling link" << false << QString();
    QTest::newRow("empty folder") << "empty folder" << false << QString();
    QTest::newRow("unreadable, held by no process") << "mode 000" << true << QString();
    QTest::newRow("folder with a file in it")
        << "full folder" << false
        << cannot +
               QStringLiteral("is a folder, no lock of a running editor, and it cannot be removed: .+\\. "
                              "Remove it, then start the editor again\\.");
    // A folder that a program holds locked as its lock, as flock(1) holds one: judged by its holder, as a
    // file is.
    QTest::newRow("folder that a program holds locked")
        << "held folder" << false
        << cannot + QStringLiteral("is a folder, which flock \\(process <holder>\\) holds open\\.");
    QTest::newRow("pipe that a process holds locked")
        << "held pipe" << false
        << cannot + QStringLiteral("is a pipe, which tst_folderroads \\(process <holder>\\) holds open\\.");
    QTest::newRow("unreadable, held by a running editor")
        << "held mode 000" << true
        << QStringLiteral("The Tarsin editor is already running \\(process <holder>\\) with the presets in "
                          ".*/tarsin-editor\\. Only one editor");
    // A program that locks the lock file, as a script keeping the editor away while it syncs: named, and
    // never taken for an editor.
    QTest::newRow("held by a program that is no editor")
        << "held by flock" << false
        << cannot + QStringLiteral("is held by flock \\(process <holder>\\), which is no Tarsin editor\\. "
                                   "Start the editor again once that program has let it go\\.");
    // A backup tool that locks the data folder while a stale lock lies there: the stale lock is removed all
    // the same, under a lock of its own. What cannot be opened to be locked so is said with the program.
    QTest::newRow("stale, the folder held by a program")
        << "stale, folder held by flock" << false << QString();
    QTest::newRow("unreadable and stale, the folder held by a program")
        << "mode 000, folder held by flock" << true
        << cannot +
               QStringLiteral("names no running editor, and it cannot be removed: another program, flock "
                              "\\(process <holder>\\), holds the data folder locked\\. Remove it, "
                              "then start the editor again\\.");
    QTest::newRow("another host") << "another host" << false
                                  << QStringLiteral("in use by a Tarsin editor on the computer studio-laptop "
                                                    "\\(process 4242\\).*remove the lock file "
                                                    ".*/tarsin-editor/tarsin-editor\\.lock, then start");
}

// Whatever lies where the lock belongs, the editor comes up or says why, at once: what no process holds
// gives way, a lock held or from another host and what cannot be removed are said with their path and kind,
// and left as they are. A held lock is said with what holds it, and only an editor is said to be running.
void TestFolderRoads::lockKindsAreJudged()
{
    QFETCH(QString, kind);
    QFETCH(bool, bound);
    QFETCH(QString, said);

    EditorProcess editor;
    editor.setBoundByPermissions(bound);
    QVERIFY2(editor.seed(), qPrintable(editor.error()));
    const QString lock = lockOf(editor);
    const QByteArray name = QFile::encodeName(lock);
    qint64 holder = QCoreApplication::applicationPid();
    int held = -1;
    auto release = qScopeGuard([&held] {
        if (held >= 0)
            ::close(held);
    });
    std::unique_ptr<EditorProcess> running;
    std::unique_ptr<QProcess> program;
    auto endProgram = qScopeGuard([&program] {
        if (program) {
            program->closeWriteChannel();
            program->waitForFinished();
        }
    });
    if (kind == QLatin1String("pipe") || kind == QLatin1String("held pipe")) {
        QCOMPARE(::mkfifo(name.constData(), 0644), 0);
        if (kind == QLatin1String("held pipe")) {
            held = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            QVERIFY(held >= 0);
            QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
        }
    } else if (kind == QLatin1String("link to /dev/zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), lock));
    } else if (kind == QLatin1String("dangling link")) {
        QVERIFY(QFile::link(QStringLiteral("moved-away.lock"), lock));
    } else if (kind == QLatin1String("empty folder") || kind == QLatin1String("full folder") ||
               kind == QLatin1String("held folder")) {
        QVERIFY(QDir().mkdir(lock));
        if (kind == QLatin1String("full folder")) {
            QFile inside(lock + QStringLiteral("/notes.txt"));
            QVERIFY(inside.open(QIODevice::WriteOnly));
        }
    } else if (kind == QLatin1String("mode 000") || kind == QLatin1String("mode 000, folder held by flock")) {
        QFile file(lock);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(::chmod(name.constData(), 0), 0);
    } else if (kind == QLatin1String("held mode 000")) {
        running = std::make_unique<EditorProcess>();
        running->setSeeding(false);
        QVERIFY(running->start(onTheFolderOf(editor)));
        QVERIFY2(running->mainWindow(), qPrintable(log(*running)));
        holder = running->processId();
        QCOMPARE(::chmod(name.constData(), 0), 0);
    } else if (kind == QLatin1String("another host")) {
        QFile file(lock);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("4242\ntarsin-editor\nstudio-laptop\n");
    } else if (kind == QLatin1String("held by flock") ||
               kind == QLatin1String("stale, folder held by flock")) {
        // The lock of an editor that has ended: no process has that number.
        QFile file(lock);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("2147483647\ntarsin-editor\n" + QSysInfo::machineHostName().toUtf8() + '\n');
    }
    if (kind.endsWith(QLatin1String("held by flock")) || kind == QLatin1String("held folder")) {
        program = holdWithFlock(kind.contains(QLatin1String("folder held")) ? editor.dataFolder() : lock);
        QVERIFY(program);
        holder = program->processId();
    }
    const QString before = pathState(lock);

    QVERIFY2(editor.start(kNoMidi), qPrintable(editor.error()));
    if (said.isEmpty()) {
        const WId window = editor.mainWindow();
        QVERIFY2(window, qPrintable(log(editor)));
        QCOMPARE(lockedBy(lock), editor.processId());
        QVERIFY(editor.close(window));
        QVERIFY2(editor.waitForExit(), qPrintable(editor.error()));
        QCOMPARE(pathState(lock), QStringLiteral("missing"));
        return;
    }
    const WId box = editor.waitForWindow(kBoxTitle);
    QVERIFY2(box, qPrintable(log(editor)));
    // Read first: a box that has answered has drawn itself, and its picture shows it whole.
    const QString shown = editor.boxText(box);
    QString screenshot = QStringLiteral("lock-") + QString::fromLatin1(QTest::currentDataTag());
    screenshot.replace(QRegularExpression(QStringLiteral("\\W+")), QStringLiteral("-"));
    QVERIFY(!editor.screenshot(box, screenshot).isEmpty());
    said.replace(QStringLiteral("<holder>"), QString::number(holder));
    QVERIFY2(shown.contains(QRegularExpression(said, QRegularExpression::DotMatchesEverythingOption)),
             qPrintable(said + QLatin1Char('\n') + shown + QLatin1Char('\n') + editor.error()));
    // Only an editor is said to be running.
    if (!said.contains(QStringLiteral("already running")))
        QVERIFY2(!shown.contains(QStringLiteral("already running")), qPrintable(shown));
    QCOMPARE(editor.windows().size(), 1); // the box is all the editor shows
    QVERIFY(editor.close(box));
    QVERIFY2(editor.waitForExit(1), qPrintable(editor.error()));
    QCOMPARE(pathState(lock), before);
    if (running) {
        QVERIFY(running->isRunning());
        QVERIFY(running->close(running->mainWindow()));
        QVERIFY2(running->waitForExit(), qPrintable(running->error()));
        QCOMPARE(pathState(lock), QStringLiteral("missing"));
    }
}

QTEST_MAIN(TestFolderRoads)
#include "tst_folderroads.moc"
