// The editor's files as a user meets them, with the real editor in a real X window: a start and a quit
// leave the files as they are, the setlist keeps every character through an edit, a save the folder
// refuses and a file that cannot be read are said in a box and leave the file whole, and one data folder
// takes one editor at a time.
#include "editorprocess.h"
#include "jsonreader.h"
#include "presetfiles.h"
#include "readonlyfolder.h"
#include "setlistart.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QtTest>

#include <QScopeGuard>
#include <QSysInfo>

#include <fcntl.h>
#include <memory>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kBoxTitle = QStringLiteral("Tarsin Editor");

// Why a folder of mode 0555 refuses the editor's save: the system's own words, which the box passes on.
const QString kRefusedWhy = QStringLiteral("Permission denied");

// A box's text as a user reads it in the window (EditorProcess::boxText): the title, the text, the button.
QString boxSays(const QString& text)
{
    return kBoxTitle + QLatin1Char('\n') + text + QStringLiteral("\nOK   ");
}

// A setlist as the editor writes it, from its entries.
QByteArray setlistText(const QStringList& entries)
{
    QByteArray text = "{ \"SetListRoot\" : [ ";
    for (int i = 0; i < entries.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += '"';
        for (const QChar c : entries.at(i)) {
            if (c.unicode() < 128)
                text += char(c.unicode());
            else
                text += "\\u" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
        }
        text += '"';
    }
    return text + " ] }";
}

// Names beyond Latin-1, and more entries than the 128 positions.
QStringList unicodeSetlist()
{
    QStringList entries{QStringLiteral("1 Ωmega"), QStringLiteral("2 Пэд дрон"), QStringLiteral("3 Βάση ♯"),
                        QStringLiteral("4 Légato ✓")};
    while (entries.size() < 130)
        entries << QStringLiteral("Off");
    entries[129] = QStringLiteral("5 Ünter ∞");
    return entries;
}

bool writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// An hour ago: a file written by the editor would carry the time of the test.
bool makeOld(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
}

QDateTime modified(const QString& path)
{
    return QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
}

// What a user can tell of a file without reading it: its kind, its link target, size, time.
QString fileState(const QString& path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("missing");
    const QFileInfo file(path);
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("link to ") + file.symLinkTarget();
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("pipe");
    return QStringLiteral("file of %1 bytes, modified %2")
        .arg(info.st_size)
        .arg(modified(path).toString(Qt::ISODateWithMs));
}

// The region of a row in a picture of the setlist window.
QImage rowRegion(const QImage& shot, int position)
{
    return shot.copy(
        QRect(SetlistArt::rowTopLeft(position), QSize(SetlistArt::kRegionWidth, SetlistArt::kRegionHeight)));
}

// Whether the row shows "Off" in this picture: the same pixels as position 22, which the editor was never
// asked to change, and a text there (light letters on the row's dark box).
bool rowShowsOff(const QImage& shot, int position)
{
    const QImage row = rowRegion(shot, position);
    // Inside the box, clear of its rounded border, where the label's text begins.
    int light = 0;
    for (int y = 4; y < 16; ++y) {
        for (int x = 4; x < 60; ++x)
            light += qGray(row.pixel(x, y)) > 150;
    }
    const QImage offRow = rowRegion(shot, 22);
    return light > 10 &&
           row.convertToFormat(QImage::Format_RGB32) == offRow.convertToFormat(QImage::Format_RGB32);
}

// Whether a text stands in the strip below the rows on both sides of where the clear-all button stands
// otherwise: the window's notice, dark letters on the light background.
bool noticeBelowTheRows(const QImage& shot)
{
    auto darkIn = [&](int left, int right) {
        int dark = 0;
        for (int y = 728; y < qMin(shot.height(), 752); ++y) {
            for (int x = left; x < right; ++x)
                dark += qGray(shot.pixel(x, y)) < 100;
        }
        return dark;
    };
    return darkIn(11, 270) > 50 && darkIn(400, 560) > 50;
}

} // namespace

class TestEditorFiles : public QObject
{
    Q_OBJECT

private slots:
    void startAndQuitLeaveTheSetlist_data();
    void startAndQuitLeaveTheSetlist();
    void setlistEditKeepsEveryCharacter();
    void refusedSaveIsSaidAndKeepsTheFile();
    void unreadableFileIsSaidAndKept_data();
    void unreadableFileIsSaidAndKept();
    void secondEditorOnTheFolderEnds();
    void killedEditorDoesNotBlockTheNext();
    void lockFileIsJudged_data();
    void lockFileIsJudged();
    void twoEditorsStartedTogether();
    void linkToNothingIsSaidAndKept_data();
    void linkToNothingIsSaidAndKept();
    void refusedSceneSaveKeepsTheEdits_data();
    void refusedSceneSaveKeepsTheEdits();

private:
    static QString log(EditorProcess& editor) { return editor.lines().join(QLatin1Char('\n')); }
    // Closes the main window as a user does; the editor ends normally.
    static void quit(EditorProcess& editor, WId window);
    // Opens the setlist window from the front panel.
    static WId openSetlist(EditorProcess& editor, WId window);
    // Picks the second scene in position 20's menu.
    static bool pickSecondSceneAt20(EditorProcess& editor, WId setlist);
};

void TestEditorFiles::quit(EditorProcess& editor, WId window)
{
    QVERIFY(editor.close(window));
    QVERIFY2(editor.waitForExit(), qPrintable(editor.error()));
}

WId TestEditorFiles::openSetlist(EditorProcess& editor, WId window)
{
    FrontPanelMap panel;
    if (!panel.isValid() ||
        !editor.click(window, editor.frontPanelOrigin(window) + panel.center(QStringLiteral("open1"))))
        return 0;
    return editor.waitForWindowOfSize(EditorWindows::kSetlist);
}

bool TestEditorFiles::pickSecondSceneAt20(EditorProcess& editor, WId setlist)
{
    const QPoint row20 = SetlistArt::rowTopLeft(20) + QPoint(SetlistArt::kRegionWidth / 2, 10);
    return editor.openMenu(setlist, row20) && editor.key({QStringLiteral("Down"), QStringLiteral("Down"),
                                                          QStringLiteral("Down"), QStringLiteral("Return")});
}

void TestEditorFiles::startAndQuitLeaveTheSetlist_data()
{
    QTest::addColumn<QByteArray>("setlist");
    QTest::newRow("sample presets") << QByteArray();
    QTest::newRow("names beyond Latin-1, 130 entries") << setlistText(unicodeSetlist());
}

void TestEditorFiles::startAndQuitLeaveTheSetlist()
{
    QFETCH(QByteArray, setlist);
    EditorProcess editor;
    QVERIFY2(editor.seed(), qPrintable(editor.error()));
    if (!setlist.isEmpty())
        QVERIFY(writeFile(editor.setlistFile(), setlist));
    QVERIFY(makeOld(editor.setlistFile()));
    const QByteArray before = PresetFiles::read(editor.setlistFile());
    const QDateTime time = modified(editor.setlistFile());

    QVERIFY2(editor.start({QStringLiteral("TARSIN_MIDI=none")}), qPrintable(editor.error()));
    const WId window = editor.mainWindow();
    QVERIFY2(window, qPrintable(log(editor)));
    quit(editor, window);

    QCOMPARE(PresetFiles::read(editor.setlistFile()), before);
    QCOMPARE(modified(editor.setlistFile()), time);
}

void TestEditorFiles::setlistEditKeepsEveryCharacter()
{
    EditorProcess editor;
    QVERIFY2(editor.seed(), qPrintable(editor.error()));
    const QStringList entries = unicodeSetlist();
    QVERIFY(writeFile(editor.setlistFile(), setlistText(entries)));
    QVERIFY2(editor.start({QStringLiteral("TARSIN_MIDI=none")}), qPrintable(editor.error()));
    const WId window = editor.mainWindow();
    QVERIFY2(window, qPrintable(log(editor)));
    const WId setlist = openSetlist(editor, window);
    QVERIFY(setlist);

    QVERIFY(pickSecondSceneAt20(editor, setlist));
    QList<QString> saved;
    QVERIFY(QTest::qWaitFor([&] {
        saved = PresetFiles::setlist(editor.setlistFile());
        return saved.value(20) != QLatin1String("Off");
    }));
    // The popup has closed: only the two windows are left.
    QVERIFY(QTest::qWaitFor([&] { return editor.windows().size() == 2; }));
    QVERIFY(!editor.screenshot(setlist, QStringLiteral("setlist-beyond-latin1")).isEmpty());
    quit(editor, window);

    // The setlist holds its 128 positions: the names as they were, the new choice at 20.
    saved = PresetFiles::setlist(editor.setlistFile());
    QCOMPARE(saved.size(), 128);
    QList<QString> expected = entries.mid(0, 128);
    expected[20] = saved.value(20);
    QCOMPARE(saved, expected);
    QVERIFY(saved.value(20).startsWith(QLatin1String("2 ")));
}

void TestEditorFiles::refusedSaveIsSaidAndKeepsTheFile()
{
    EditorProcess editor;
    editor.setBoundByPermissions(true);
    QVERIFY2(editor.start({QStringLiteral("TARSIN_MIDI=none")}), qPrintable(editor.error()));
    const WId window = editor.mainWindow();
    QVERIFY2(window, qPrintable(log(editor)));
    const WId setlist = openSetlist(editor, window);
    QVERIFY(setlist);

    ReadOnlyFolder folder(editor.dataFolder() + QStringLiteral("/presets"));
    if (!folder.ok())
        QSKIP(qPrintable(folder.why()));
    const QByteArray before = PresetFiles::read(editor.setlistFile());
    const QString state = fileState(editor.setlistFile());
    const QByteArray document = PresetFiles::read(editor.presetFile());
    const QString documentState = fileState(editor.presetFile());
    QVERIFY(pickSecondSceneAt20(editor, setlist));

    const WId box = editor.waitForWindow(kBoxTitle, 120000, {window, setlist});
    QVERIFY2(box, qPrintable(log(editor)));
    QVERIFY(!editor.screenshot(box, QStringLiteral("save-refused-message")).isEmpty());
    // The box names the file and says why, as the system said it.
    QCOMPARE(editor.boxText(box),
             boxSays(QStringLiteral("The setlist could not be saved to %1: %2.\n\nThe file keeps its earlier "
                                    "contents, and the setlist window goes back to them.")
                         .arg(editor.setlistFile(), kRefusedWhy)));
    QCOMPARE(PresetFiles::read(editor.setlistFile()), before);
    QCOMPARE(fileState(editor.setlistFile()), state);
    // No file of the refused save is left behind.
    QCOMPARE(QDir(editor.dataFolder() + QStringLiteral("/presets")).entryList(QDir::Files | QDir::Hidden),
             QStringList({QStringLiteral("setlist.json"), QStringLiteral("tarsin.json")}));

    QVERIFY(editor.close(box));
    QVERIFY(editor.waitUntilGone(box));

    // The file holds the document as it is: the quit has nothing to write, and ends without a word.
    QVERIFY(editor.close(window));
    QVERIFY2(editor.waitForExit(), qPrintable(editor.error()));
    QCOMPARE(PresetFiles::read(editor.setlistFile()), before);
    QCOMPARE(fileState(editor.setlistFile()), state);
    QCOMPARE(PresetFiles::read(editor.presetFile()), document);
    QCOMPARE(fileState(editor.presetFile()), documentState);
}

void TestEditorFiles::unreadableFileIsSaidAndKept_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind"); // "text", "link", "pipe" or "large"
    QTest::addColumn<QByteArray>("content");
    // What the box says after the file's path; empty: where the parser stopped, and why, as it says.
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("screenshot");

    QTest::newRow("document that does not parse")
        << "tarsin.json"
        << "text" << QByteArray("{ \"pattrstorage\" :\n  { \"slots\" : [ 1, } }") << QString()
        << "broken-document-message";
    QTest::newRow("setlist of another shape") << "setlist.json"
                                              << "text" << QByteArray("{ \"SetList\" : [ \"Off\" ] }")
                                              << " is broken: it holds no \"SetListRoot\" list at its top."
                                              << "broken-setlist-message";
    QTest::newRow("document linked to /dev/zero")
        << "tarsin.json"
        << "link" << QByteArray("/dev/zero") << " cannot be read: it is not a regular file." << QString();
    QTest::newRow("setlist linked to /dev/urandom")
        << "setlist.json"
        << "link" << QByteArray("/dev/urandom") << " cannot be read: it is not a regular file." << QString();
    QTest::newRow("setlist that is a pipe")
        << "setlist.json"
        << "pipe" << QByteArray() << " cannot be read: it is not a regular file." << QString();
    QTest::newRow("document beyond 64 MiB")
        << "tarsin.json"
        << "large" << QByteArray() << " cannot be read: it is larger than 64 MiB."
        << "document-too-large-message";
}

// The editor says which file, where and why, in a box over its window, and never writes over the file, also
// not when it quits.
void TestEditorFiles::unreadableFileIsSaidAndKept()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(QString, said);
    QFETCH(QString, screenshot);

    EditorProcess editor;
    QVERIFY2(editor.seed(), qPrintable(editor.error()));
    const QString path = editor.dataFolder() + QStringLiteral("/presets/") + file;
    QVERIFY(QFile::remove(path));
    if (kind == QLatin1String("text")) {
        QVERIFY(writeFile(path, content));
    } else if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(QString::fromLatin1(content), path));
    } else if (kind == QLatin1String("pipe")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        QFile large(path);
        QVERIFY(large.open(QIODevice::WriteOnly) && large.resize(qint64(64) * 1024 * 1024 + 1));
    }
    for (const QString& each : {editor.presetFile(), editor.setlistFile()}) {
        if (QFileInfo(each).isFile() && !QFileInfo(each).isSymLink())
            QVERIFY(makeOld(each));
    }
    const QString presetState = fileState(editor.presetFile());
    const QString setlistState = fileState(editor.setlistFile());

    QVERIFY2(editor.start({QStringLiteral("TARSIN_MIDI=none")}), qPrintable(editor.error()));
    // The box waits for the main window to be shown.
    const WId window = editor.mainWindow();
    QVERIFY(window);
    const WId box = editor.waitForWindow(kBoxTitle, 120000, {window});
    QVERIFY2(box, qPrintable(log(editor)));
    if (!screenshot.isEmpty())
        QVERIFY(!editor.screenshot(box, screenshot).isEmpty());
    if (said.isEmpty()) {
        const JsonReader::Result parsed = JsonReader::parseFile(path);
        QVERIFY(!parsed.ok && parsed.errorLine > 0 && !parsed.errorText.isEmpty());
        said = QStringLiteral(" is broken at line %1: %2.").arg(parsed.errorLine).arg(parsed.errorText);
    }
    const QString shown = editor.boxText(box);
    QVERIFY2(shown.startsWith(kBoxTitle + QLatin1Char('\n') + path + said + QStringLiteral("\n\n")),
             qPrintable(shown + QLatin1Char('\n') + editor.error()));
    QVERIFY(editor.close(box));
    QVERIFY(editor.waitUntilGone(box));
    quit(editor, window);

    // The setlist, never loaded when the document is broken, is kept as well; a document that loaded is
    // written at quit, as always.
    if (file == QLatin1String("tarsin.json"))
        QCOMPARE(fileState(editor.presetFile()), presetState);
    QCOMPARE(fileState(editor.setlistFile()), setlistState);
    if (kind == QLatin1String("text"))
        QCOMPARE(PresetFiles::read(path), content);
}

void TestEditorFiles::secondEditorOnTheFolderEnds()
{
    EditorProcess first;
    QVERIFY2(first.start({QStringLiteral("TARSIN_MIDI=none")}), qPrintable(first.error()));
    const WId window = first.mainWindow();
    QVERIFY2(window, qPrintable(log(first)));

    EditorProcess second;
    second.setSeeding(false);
    QVERIFY(second.start({QStringLiteral("TARSIN_MIDI=none"),
                          QStringLiteral("XDG_DATA_HOME=") + QFileInfo(first.dataFolder()).path()}));
    const WId box = second.waitForWindow(kBoxTitle);
    QVERIFY2(box, qPrintable(log(second)));
    QVERIFY(!second.screenshot(box, QStringLiteral("second-editor-message")).isEmpty());
    const QString shown = second.boxText(box);
    QVERIFY2(shown.contains(
                 QStringLiteral("The Tarsin editor is already running (process %1)").arg(first.processId())),
             qPrintable(shown + QLatin1Char('\n') + second.error()));
    QVERIFY(second.close(box));
    QVERIFY2(second.waitForExit(1), qPrintable(second.error()));

    QVERIFY(first.isRunning());
    quit(first, window);
}

void TestEditorFiles::killedEditorDoesNotBlockTheNext()
{
    EditorProcess killed;
    QVERIFY2(killed.start({QStringLiteral("TARSIN_MIDI=none")}), qPrintable(killed.error()));
    QVERIFY2(killed.mainWindow(), qPrintable(log(killed)));
    QCOMPARE(::kill(pid_t(killed.processId()), SIGKILL), 0);
    QVERIFY(killed.waitForFinished());
    QVERIFY(QFileInfo::exists(killed.dataFolder() + QStringLiteral("/tarsin-editor.lock")));

    EditorProcess next;
    next.setSeeding(false);
    QVERIFY(next.start({QStringLiteral("TARSIN_MIDI=none"),
                        QStringLiteral("XDG_DATA_HOME=") + QFileInfo(killed.dataFolder()).path()}));
    const WId window = next.mainWindow();
    QVERIFY2(window, qPrintable(log(next)));
    QVERIFY(next.lines().filter(QStringLiteral("already running")).isEmpty());
    quit(next, window);
}

void TestEditorFiles::lockFileIsJudged_data()
{
    QTest::addColumn<QByteArray>("content"); // "<pid>" and "<host>" stand for a gone process and this host
    QTest::addColumn<bool>("held");          // held open and locked by this test program
    QTest::addColumn<QStringList>("said"); // in the box, in order, "<self>" for the test's process; none when
                                           // the editor starts
    QTest::addColumn<QString>("screenshot");

    const QString anotherHost =
        QStringLiteral("^The presets in .*/tarsin-editor are in use by a Tarsin editor on "
                       "the computer studio-laptop \\(process 4242\\)\\.");
    const QString whatToDo = QStringLiteral("^If that editor no longer runs, remove the lock file "
                                            ".*/tarsin-editor/tarsin-editor\\.lock, then start the editor "
                                            "again\\.$");
    QTest::newRow("empty, from a write cut short") << QByteArray() << false << QStringList() << QString();
    QTest::newRow("text that is no lock")
        << QByteArray("not a lock\n\x01\x02") << false << QStringList() << QString();
    QTest::newRow("a gone process of this host")
        << QByteArray("<pid>\ntarsin-editor\n<host>\n") << false << QStringList() << QString();
    QTest::newRow("another host") << QByteArray("4242\ntarsin-editor\nstudio-laptop\n") << false
                                  << QStringList{anotherHost, whatToDo}
                                  << QStringLiteral("lock-other-host-message");
    // The process that holds the lock is named, though the lock says nothing, and called no editor.
    QTest::newRow("empty, held by a program that is no editor")
        << QByteArray() << true
        << QStringList{QStringLiteral(
               "^The editor cannot lock its data folder .*/tarsin-editor: its lock file "
               ".*/tarsin-editor\\.lock is held by tst_editorfiles \\(process <self>\\), "
               "which is no Tarsin editor\\.")}
        << QString();
}

// A lock that names no running process of this machine gives way; one from another host, or one that a
// process holds, is said in a box, with what to do, and left as it is.
void TestEditorFiles::lockFileIsJudged()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, held);
    QFETCH(QStringList, said);
    QFETCH(QString, screenshot);

    EditorProcess editor;
    QVERIFY2(editor.seed(), qPrintable(editor.error()));
    if (content.contains("<pid>")) {
        QProcess gone;
        gone.start(QStringLiteral("true"), {});
        QVERIFY(gone.waitForStarted());
        const qint64 pid = gone.processId();
        QVERIFY(gone.waitForFinished());
        content.replace("<pid>", QByteArray::number(pid));
        content.replace("<host>", QSysInfo::machineHostName().toUtf8());
    }
    const QString lockFile = editor.dataFolder() + QStringLiteral("/tarsin-editor.lock");
    QVERIFY(writeFile(lockFile, content));
    const int holder = held ? ::open(QFile::encodeName(lockFile).constData(), O_RDONLY | O_CLOEXEC) : -1;
    if (held)
        QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
    auto release = qScopeGuard([holder] {
        if (holder >= 0)
            ::close(holder);
    });

    QVERIFY2(editor.start({QStringLiteral("TARSIN_MIDI=none")}), qPrintable(editor.error()));
    if (said.isEmpty()) {
        const WId window = editor.mainWindow();
        QVERIFY2(window, qPrintable(log(editor)));
        // The lock is the editor's own now.
        QCOMPARE(PresetFiles::read(lockFile).split('\n').value(0), QByteArray::number(editor.processId()));
        QVERIFY2(editor.lines().filter(QStringLiteral("cannot lock")).isEmpty(), qPrintable(log(editor)));
        quit(editor, window);
        QVERIFY(!QFileInfo::exists(lockFile));
        return;
    }
    const WId box = editor.waitForWindow(kBoxTitle);
    QVERIFY2(box, qPrintable(log(editor)));
    if (!screenshot.isEmpty())
        QVERIFY(!editor.screenshot(box, screenshot).isEmpty());
    const QStringList shown = editor.boxText(box).split(QLatin1Char('\n'));
    int line = 0;
    for (QString pattern : std::as_const(said)) {
        pattern.replace(QStringLiteral("<self>"), QString::number(QCoreApplication::applicationPid()));
        const QRegularExpression expected(pattern);
        while (line < shown.size() && !expected.match(shown.at(line)).hasMatch())
            ++line;
        QVERIFY2(line < shown.size(),
                 qPrintable(pattern + QLatin1Char('\n') + shown.join(QLatin1Char('\n'))));
    }
    // The box is all the editor shows; closing it ends the editor, and the lock is as it was.
    QCOMPARE(editor.windows().size(), 1);
    QVERIFY(editor.close(box));
    QVERIFY2(editor.waitForExit(1), qPrintable(editor.error()));
    QCOMPARE(PresetFiles::read(lockFile), content);
}

// Of two editors started at the same moment on one folder, one opens its window and the other says that
// the editor is already running.
void TestEditorFiles::twoEditorsStartedTogether()
{
    EditorProcess one;
    QVERIFY2(one.seed(), qPrintable(one.error()));
    EditorProcess other;
    other.setSeeding(false);
    const QStringList environment{QStringLiteral("TARSIN_MIDI=none"),
                                  QStringLiteral("XDG_DATA_HOME=") + QFileInfo(one.dataFolder()).path()};
    QVERIFY(one.start(environment));
    QVERIFY(other.start(environment));

    const QRegularExpression refused(QStringLiteral("^The Tarsin editor is already running|cannot lock"));
    EditorProcess* loser = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            if (!one.lines().filter(refused).isEmpty())
                loser = &one;
            else if (!other.lines().filter(refused).isEmpty())
                loser = &other;
            return loser != nullptr;
        },
        30000));
    EditorProcess& winner = loser == &one ? other : one;
    const WId window = winner.mainWindow();
    QVERIFY2(window, qPrintable(log(winner)));
    QVERIFY2(loser->waitForLine(QRegularExpression(QStringLiteral("^The Tarsin editor is already running "
                                                                  "(\\(process %1\\) )?with the presets in ")
                                                       .arg(winner.processId()))) >= 0,
             qPrintable(log(*loser)));
    const WId box = loser->waitForWindow(kBoxTitle);
    QVERIFY2(box, qPrintable(log(*loser)));
    const QString shown = loser->boxText(box);
    QVERIFY2(shown.contains(QRegularExpression(QStringLiteral("The Tarsin editor is already running "
                                                              "(\\(process %1\\) )?with the presets in ")
                                                   .arg(winner.processId()))),
             qPrintable(shown + QLatin1Char('\n') + loser->error()));
    QVERIFY(loser->close(box));
    QVERIFY2(loser->waitForExit(1), qPrintable(loser->error()));
    QVERIFY(winner.isRunning());
    quit(winner, window);
}

void TestEditorFiles::linkToNothingIsSaidAndKept_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("target"); // where the link leads, from the presets folder
    QTest::addColumn<QString>("said");   // the end of the line on standard error
    QTest::addColumn<QString>("screenshot");

    QTest::newRow("document linked to a file moved away")
        << "tarsin.json"
        << "moved-away.json"
        << "/presets/moved-away.json, which leads to no file"
        << "document-link-to-nothing-message";
    QTest::newRow("document linked to itself")
        << "tarsin.json"
        << "tarsin.json"
        << "/presets/tarsin.json, which leads round in a loop of links" << QString();
    QTest::newRow("setlist linked to a file moved away")
        << "setlist.json"
        << "moved-away.json"
        << "/presets/moved-away.json, which leads to no file" << QString();
    QTest::newRow("setlist linked to itself") << "setlist.json"
                                              << "setlist.json"
                                              << "/presets/setlist.json, which leads round in a loop of links"
                                              << "setlist-link-loop-message";
}

// A file that is a link to no file is named in a box with the reason, and neither the link nor a file
// where it leads is written, also not when the setlist is edited or the editor quits.
void TestEditorFiles::linkToNothingIsSaidAndKept()
{
    QFETCH(QString, file);
    QFETCH(QString, target);
    QFETCH(QString, said);
    QFETCH(QString, screenshot);

    EditorProcess editor;
    QVERIFY2(editor.seed(), qPrintable(editor.error()));
    const QString presets = editor.dataFolder() + QStringLiteral("/presets/");
    QVERIFY(QFile::remove(presets + file));
    QVERIFY(QFile::link(target, presets + file));
    const QString state = fileState(presets + file);
    QVERIFY(state.startsWith(QLatin1String("link to ")));

    QVERIFY2(editor.start({QStringLiteral("TARSIN_MIDI=none")}), qPrintable(editor.error()));
    const WId window = editor.mainWindow();
    QVERIFY(window);
    const WId box = editor.waitForWindow(kBoxTitle, 120000, {window});
    QVERIFY2(box, qPrintable(log(editor)));
    if (!screenshot.isEmpty())
        QVERIFY(!editor.screenshot(box, screenshot).isEmpty());
    const QString line = QRegularExpression::escape(QStringLiteral("presets/") + file) +
                         QStringLiteral(":0 - Error: it is a link to .*") + QRegularExpression::escape(said) +
                         QLatin1Char('$');
    QVERIFY2(editor.waitForLine(QRegularExpression(line), 60000) >= 0, qPrintable(log(editor)));
    const QString shown = editor.boxText(box);
    QVERIFY2(shown.contains(said), qPrintable(shown + QLatin1Char('\n') + editor.error()));
    QVERIFY(editor.close(box));
    QVERIFY(editor.waitUntilGone(box));

    if (file == QLatin1String("setlist.json")) {
        // The setlist window shows every position "Off" and says, below the rows, that its choices are not
        // kept; a row takes no choice, the file being the user's.
        // A window just opened may not be painted yet on a loaded machine: its picture is taken until it
        // shows.
        auto showsNoChoice = [&](WId setlistWindow) {
            const QImage shown = editor.grab(setlistWindow);
            return rowShowsOff(shown, 20) && noticeBelowTheRows(shown);
        };
        WId setlist = openSetlist(editor, window);
        QVERIFY(setlist);
        QTRY_VERIFY_WITH_TIMEOUT(showsNoChoice(setlist), 30000);
        if (target == QLatin1String("moved-away.json"))
            QVERIFY(!editor.screenshot(setlist, QStringLiteral("setlist-refused")).isEmpty());
        const QPoint row20 = SetlistArt::rowTopLeft(20) + QPoint(SetlistArt::kRegionWidth / 2, 10);
        QVERIFY(editor.click(setlist, row20));
        QVERIFY(editor.key({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                            QStringLiteral("Return")}));
        // Closed and opened again, the window has taken in the click and the keys before.
        QVERIFY(editor.close(setlist));
        QVERIFY(editor.waitUntilGone(setlist));
        setlist = openSetlist(editor, window);
        QVERIFY(setlist);
        QTRY_VERIFY_WITH_TIMEOUT(showsNoChoice(setlist), 30000);
    }
    quit(editor, window);

    QCOMPARE(fileState(presets + file), state);
    QVERIFY(!QFileInfo::exists(presets + QStringLiteral("moved-away.json")));
    QCOMPARE(QDir(presets).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList({QStringLiteral("setlist.json"), QStringLiteral("tarsin.json")}));
}

namespace {

const QString kQuestionTitle = QStringLiteral("Unsaved Changes");

// Whether the save light is red in this picture of the main window. The light lies behind the save button
// and shows as a red ring around it.
bool lightIsLit(const QImage& shot, const QRect& light)
{
    if (shot.isNull())
        return false;
    int red = 0;
    for (int y = light.top(); y <= light.bottom(); ++y) {
        for (int x = light.left(); x <= light.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    }
    return red >= light.width() + light.height();
}

// The light blinks: it turns red within a few of its periods.
bool lightBlinks(EditorProcess& editor, WId window, const QRect& light)
{
    return QTest::qWaitFor([&] { return lightIsLit(editor.grab(window), light); }, 60000);
}

// The light stays dark over three of its periods.
bool lightStaysOff(EditorProcess& editor, WId window, const QRect& light)
{
    QElapsedTimer watch;
    watch.start();
    while (watch.elapsed() < 3 * 500) {
        if (lightIsLit(editor.grab(window), light))
            return false;
        QTest::qWait(50);
    }
    return true;
}

} // namespace

void TestEditorFiles::refusedSceneSaveKeepsTheEdits_data()
{
    QTest::addColumn<bool>("fromDialog"); // the save dialog into the scene's own slot; else the quit question
    QTest::addColumn<QString>("screenshot");
    QTest::newRow("Save in the quit question") << false << QStringLiteral("quit-question-after-refused-save");
    QTest::newRow("Save in the save dialog")
        << true << QStringLiteral("quit-question-after-refused-dialog-save");
}

// A save of the edited scene that the folder refuses is said, and the scene stays unsaved: the light goes on
// blinking and the next close asks again, Save still the default. Once the folder takes files again, a save
// writes the edit and puts the light out, and the close asks nothing.
void TestEditorFiles::refusedSceneSaveKeepsTheEdits()
{
    QFETCH(bool, fromDialog);
    QFETCH(QString, screenshot);

    EditorProcess editor;
    editor.setBoundByPermissions(true);
    QVERIFY2(editor.start({QStringLiteral("TARSIN_MIDI=none")}), qPrintable(editor.error()));
    const WId window = editor.mainWindow();
    QVERIFY2(window, qPrintable(log(editor)));
    FrontPanelMap panel;
    QVERIFY(panel.isValid());
    const QPoint origin = editor.frontPanelOrigin(window);
    const QRect light = panel.rect(QStringLiteral("saveIndicatorRegion")).translated(origin);
    QVERIFY(!light.isEmpty());
    const QByteArray document = PresetFiles::read(editor.presetFile());
    const auto openSaveDialog = [&] {
        return editor.click(window, origin + panel.center(QStringLiteral("saveButton")))
                   ? editor.waitForWindowOfSize(EditorWindows::kDialog)
                   : WId(0);
    };

    // Slot 1 is selected at start; its voice A is transposed by 0.
    QVERIFY(editor.click(window, origin + panel.center(QStringLiteral("voiceSettingsA/transpNumEdit"))));
    QVERIFY(editor.type(QStringLiteral("5")));
    QVERIFY(editor.key({QStringLiteral("Return")}));
    QVERIFY2(lightBlinks(editor, window, light), qPrintable(log(editor)));

    auto folder = std::make_unique<ReadOnlyFolder>(editor.dataFolder() + QStringLiteral("/presets"));
    if (!folder->ok())
        QSKIP(qPrintable(folder->why()));
    const int from = editor.lineCount();

    // The save answers Save (the default) in the question, or saves the dialog's proposal: the scene's slot.
    WId asked =
        fromDialog ? openSaveDialog() : (editor.close(window) ? editor.waitForWindow(kQuestionTitle) : 0);
    QVERIFY2(asked, qPrintable(log(editor)));
    QVERIFY2(editor.waitForFocus(asked), qPrintable(editor.error()));
    QVERIFY(editor.key({QStringLiteral("Return")}));
    WId box = editor.waitForWindow(kBoxTitle, 120000, {window, asked});
    QVERIFY2(box, qPrintable(log(editor)));
    QVERIFY(!editor
                 .screenshot(box, fromDialog ? QStringLiteral("scene-save-refused-in-dialog")
                                             : QStringLiteral("scene-save-refused-at-quit"))
                 .isEmpty());
    // The box says why, and that the edits are kept.
    const QString refused =
        boxSays(QStringLiteral("The presets could not be saved to %1: %2.\n\nThe file keeps "
                               "its earlier contents. The scene was not stored into slot 1; "
                               "the editor keeps its edits.")
                    .arg(editor.presetFile(), kRefusedWhy));
    QCOMPARE(editor.boxText(box), refused);
    QCOMPARE(PresetFiles::read(editor.presetFile()), document);
    QVERIFY(editor.close(box));
    QVERIFY(editor.waitUntilGone(box));
    if (fromDialog) {
        // The dialog stays with what it holds, for another try; Escape gives it up.
        QVERIFY(editor.isShown(asked));
        QVERIFY2(editor.waitForFocus(asked), qPrintable(editor.error()));
        QVERIFY(editor.key({QStringLiteral("Escape")}));
    }
    QVERIFY(editor.waitUntilGone(asked));
    QVERIFY(editor.isRunning());
    QVERIFY2(lightBlinks(editor, window, light), "the light went out after a refused save");
    QVERIFY(editor.lines().mid(from).filter(QStringLiteral("slotPadDirty[0][0]")).isEmpty());

    // The next close asks again; Return still answers Save, which is refused again.
    QVERIFY(editor.close(window));
    const WId question = editor.waitForWindow(kQuestionTitle);
    QVERIFY2(question, qPrintable(log(editor)));
    QVERIFY(!editor.screenshot(question, screenshot).isEmpty());
    QVERIFY2(editor.waitForFocus(question), qPrintable(editor.error()));
    QVERIFY(editor.key({QStringLiteral("Return")}));
    box = editor.waitForWindow(kBoxTitle, 120000, {window, question});
    QVERIFY2(box, qPrintable(log(editor)));
    QCOMPARE(editor.boxText(box), refused);
    QVERIFY(editor.close(box));
    QVERIFY(editor.waitUntilGone(box));
    QVERIFY(editor.isRunning());
    QCOMPARE(PresetFiles::read(editor.presetFile()), document);

    // The folder takes files again: the dialog's save into the scene's slot writes the edit.
    folder.reset();
    const int savedFrom = editor.lineCount();
    const WId dialog = openSaveDialog();
    QVERIFY2(dialog, qPrintable(log(editor)));
    QVERIFY2(editor.waitForFocus(dialog), qPrintable(editor.error()));
    QVERIFY(editor.key({QStringLiteral("Return")}));
    QVERIFY(editor.waitUntilGone(dialog));
    const QStringList edit{"pattrstorage/slots/1/Voice_Settings_A::/Transpose: [0] -> [5]"};
    QTRY_COMPARE(PresetFiles::changes(document, PresetFiles::read(editor.presetFile())), edit);
    QVERIFY2(editor.waitForLine(QRegularExpression(QStringLiteral("^slotPadDirty\\[0\\]\\[0\\]$")), 60000,
                                savedFrom) >= 0,
             qPrintable(log(editor)));
    QVERIFY(lightStaysOff(editor, window, light));

    // Nothing is left unsaved: the close asks nothing.
    quit(editor, window);
    QCOMPARE(PresetFiles::changes(document, PresetFiles::read(editor.presetFile())), edit);
}

QTEST_MAIN(TestEditorFiles)
#include "tst_editorfiles.moc"
