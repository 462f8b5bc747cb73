/*
 * Checks the editor's main window and its start-up helpers against a small preset document, which
 * init writes into a temporary working folder before each test and cleanup leaves by restoring the
 * previous folder. The plugin-folder tests call the folder helpers directly and compare the log
 * lines and library paths they leave behind. The window tests build a MainWindow that reads
 * presets/tarsin.json relative to the working folder. A modal box's own event loop blocks the call
 * that opened it, so modal QMessageBoxes are answered from a timer that looks for the active modal
 * widget.
 */
#include "formloader.h"
#include "logrecorder.h"
#include "mainwindow.h"
#include "pluginpath.h"
#include "treeitem.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// One slot with Note_Mode set to Normal: the window tests change it to Legato and then look for
// either value in the file the editor writes.
const char* const kSmallDocument = R"({"pattrstorage":{"name":"tarsin","slots":{"1":{"name":"First",
"Note_Mode":["Normal"]}}}})";

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pluginFolderIsBesideTheExecutableFolder();
    void pluginFolderIsAddedOnlyWhenItExists_data();
    void pluginFolderIsAddedOnlyWhenItExists();
    void windowHasOnlyTheHelpMenuAndNoStatusBar();
    void aboutBoxShowsTheVersion();
    void quitRewritesTheDocument();
    void logoutAsksAboutUnsavedChanges_data();
    void logoutAsksAboutUnsavedChanges();
    void quitKeepsTheWindowWhenTheSaveIsRefused();

private:
    QTemporaryDir workDir;
    QString previousDir;
};

// Runs before every test, so each one starts from a freshly written document. The path is
// relative, so every read or write of presets/tarsin.json depends on the setCurrent at the end.
void TestMainWindow::init()
{
    QVERIFY(workDir.isValid());
    // Kept before the change of folder, so that cleanup can go back to it.
    previousDir = QDir::currentPath();
    QDir(workDir.path()).mkpath(QStringLiteral("presets"));
    QFile doc(workDir.filePath(QStringLiteral("presets/tarsin.json")));
    QVERIFY(doc.open(QFile::WriteOnly));
    doc.write(kSmallDocument);
    doc.close();
    QDir::setCurrent(workDir.path());
}

void TestMainWindow::cleanup()
{
    QDir::setCurrent(previousDir);
}

void TestMainWindow::pluginFolderIsBesideTheExecutableFolder()
{
    // The helper only joins the paths: the '..' is kept, not resolved.
    QCOMPARE(pluginFolderFor(QStringLiteral("/opt/tarsin/bin")),
             QStringLiteral("/opt/tarsin/bin/../Plugins"));
}

void TestMainWindow::pluginFolderIsAddedOnlyWhenItExists_data()
{
    QTest::addColumn<bool>("folderExists");
    QTest::newRow("missing") << false;
    QTest::newRow("present") << true;
}

void TestMainWindow::pluginFolderIsAddedOnlyWhenItExists()
{
    QFETCH(bool, folderExists);
    // This test program's own folder, so whether the Plugins folder exists depends on the build
    // tree. The present row creates it when missing; the missing row skips when it is already
    // there.
    const QString folder = pluginFolderFor(QCoreApplication::applicationDirPath());
    const bool existedBefore = QFileInfo(folder).isDir();
    if (folderExists && !existedBefore)
        QVERIFY(QDir().mkpath(folder));
    if (!folderExists && existedBefore)
        QSKIP("the build tree already has a Plugins folder beside the test programs");

    const QStringList before = QCoreApplication::libraryPaths();
    LogRecorder log;
    // Either way the folder's unresolved path is logged exactly once, while the path added to the
    // library paths is the canonical one with the '..' resolved.
    const bool added = addPluginFolderToLibraryPaths();

    QCOMPARE(added, folderExists);
    QCOMPARE(log.lines, QStringList{folder});
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    QCOMPARE(QCoreApplication::libraryPaths().contains(canonical), folderExists);
    if (!folderExists)
        QCOMPARE(QCoreApplication::libraryPaths(), before);
    // The form plugin folder is designer under the canonical path, or empty when nothing was
    // added. It is reset afterwards so the next row starts unset.
    QCOMPARE(formPluginFolder(), folderExists ? canonical + QStringLiteral("/designer") : QString());
    setFormPluginFolder(QString());

    // Only what this row created is undone: the library path and the folder.
    if (folderExists && !existedBefore) {
        QCoreApplication::removeLibraryPath(canonical);
        QDir().rmdir(folder);
    }
}

void TestMainWindow::windowHasOnlyTheHelpMenuAndNoStatusBar()
{
    MainWindow window;
    const QList<QAction*> menus = window.menuBar()->actions();
    // Exactly one menu with exactly one entry; a second menu or entry fails the counts.
    QCOMPARE(menus.size(), 1);
    QCOMPARE(menus.first()->text(), QStringLiteral("&Help"));
    const QList<QAction*> entries = menus.first()->menu()->actions();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first()->text(), QStringLiteral("&About"));
    QCOMPARE(entries.first()->statusTip(), QStringLiteral("Show the application's About box"));
    QVERIFY(!window.findChild<QStatusBar*>());
}

void TestMainWindow::aboutBoxShowsTheVersion()
{
    MainWindow window;
    QString title;
    QString text;
    // A zero-time single shot runs inside the message box's event loop, which trigger() enters.
    // With no box there, title and text stay empty and both comparisons fail.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    // The first menu and its first entry, which the previous test shows are Help and About.
    window.menuBar()->actions().first()->menu()->actions().first()->trigger();
    QCOMPARE(title, QStringLiteral("About Application"));
    QCOMPARE(text, QStringLiteral("Tarsin 1.0"));
}

void TestMainWindow::quitRewritesTheDocument()
{
    MainWindow window;
    // The document is removed after the window has read it, so a file there afterwards can only
    // come from the quit's write.
    QFile::remove(QStringLiteral("presets/tarsin.json"));
    LogRecorder log;
    window.slotAboutToQuit();

    QVERIFY(QFile::exists(QStringLiteral("presets/tarsin.json")));
    QVERIFY(!log.lines.isEmpty());
    // The quit's own line comes last, after anything the save logged.
    QCOMPARE(log.lines.last(), QStringLiteral("about to quit"));
}

// Save answered to the quit question, but the document cannot be written: the window stays open, and the
// user is told.
void TestMainWindow::quitKeepsTheWindowWhenTheSaveIsRefused()
{
    MainWindow window;
    window.show();
    // A user closes a window they see; the editor holds its file-problem boxes until the window shows.
    QVERIFY(QTest::qWaitForWindowExposed(&window, 60000));
    QVERIFY(window.presets().scene());
    window.presets()
        .scene()
        ->treeItemByStringChild(QStringLiteral("Note_Mode"))
        ->slotSetText(QStringLiteral("Legato"));
    QVERIFY(window.presets().sceneModified());
    // No file can take the place of a folder.
    QVERIFY(QFile::remove(QStringLiteral("presets/tarsin.json")));
    QVERIFY(QDir().mkdir(QStringLiteral("presets/tarsin.json")));

    QStringList boxes;
    // A repeating 20 ms timer rather than a single shot, because two boxes open in turn: the
    // unsaved-changes question, answered Save, then the box about the failed write, which has no
    // Save button and is accepted.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        boxes << box->windowTitle();
        if (QAbstractButton* save = box->button(QMessageBox::Save))
            save->click();
        else
            box->accept();
    });
    answer.start(20);
    // close() returns false because the refused save keeps the window open.
    QVERIFY(!window.close());
    // The box that says why comes once the window has shown (at once, when it had), which under the
    // sanitizers on a loaded machine can be late.
    QTRY_VERIFY2_WITH_TIMEOUT(boxes.size() >= 2, qPrintable(boxes.join(QLatin1Char(','))), 60000);
    answer.stop();

    // Only the first title is pinned; the second box's title is collected but not compared.
    QCOMPARE(boxes.value(0), QStringLiteral("Unsaved Changes"));
    QVERIFY(window.isVisible());
    QVERIFY(QFileInfo(QStringLiteral("presets/tarsin.json")).isDir());
}

void TestMainWindow::logoutAsksAboutUnsavedChanges_data()
{
    QTest::addColumn<bool>("interaction"); // the session manager lets the editor ask
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("mayEnd");
    QTest::addColumn<QString>("noteMode"); // in the file once the session's close is over

    // Save writes Legato and Discard leaves the file's Normal. Cancel refuses the session's end
    // and checks no file. Without leave to ask, nothing is asked and the session may end.
    QTest::newRow("Save") << true << int(QMessageBox::Save) << true << QStringLiteral("Legato");
    QTest::newRow("Discard") << true << int(QMessageBox::Discard) << true << QStringLiteral("Normal");
    QTest::newRow("Cancel") << true << int(QMessageBox::Cancel) << false << QString();
    QTest::newRow("no leave to ask") << false << int(QMessageBox::NoButton) << true << QString();
}

// A logout through the desktop's session manager asks what a close asks. Cancel keeps the editor (and the
// logout is cancelled); after Save or Discard the close that ends the session asks nothing more.
void TestMainWindow::logoutAsksAboutUnsavedChanges()
{
    QFETCH(bool, interaction);
    QFETCH(int, answer);
    QFETCH(bool, mayEnd);
    QFETCH(QString, noteMode);

    MainWindow window;
    window.show();
    QVERIFY(window.presets().scene());
    window.presets()
        .scene()
        ->treeItemByStringChild(QStringLiteral("Note_Mode"))
        ->slotSetText(QStringLiteral("Legato"));
    QVERIFY(window.presets().sceneModified());

    QStringList boxes;
    QTimer answering;
    QObject::connect(&answering, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        boxes << box->windowTitle();
        if (QAbstractButton* button = box->button(QMessageBox::StandardButton(answer)))
            button->click();
        else
            box->reject();
    });
    answering.start(20);
    // The question opens only when interaction is true, so boxes stays empty in the last row.
    QCOMPARE(window.maySessionEnd(interaction), mayEnd);
    QCOMPARE(boxes, interaction ? QStringList{QStringLiteral("Unsaved Changes")} : QStringList());
    if (!mayEnd) {
        QVERIFY(window.presets().sceneModified());
        return;
    }
    // Without leave to ask, the scene stays modified and no file is read.
    if (!interaction)
        return;
    QVERIFY(!window.presets().sceneModified());
    // After Save or Discard this close asks nothing: boxes still holds the single title.
    QVERIFY(window.close());
    answering.stop();
    QCOMPARE(boxes.size(), 1);
    // Spaces are stripped before the match, so the check holds whether or not the writer puts
    // spaces after the colons.
    QFile file(QStringLiteral("presets/tarsin.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // After Discard nothing changed in the editor, and the quit leaves the file in its own layout.
    QVERIFY2(file.readAll().replace(' ', "").contains("\"Note_Mode\":[\"" + noteMode.toUtf8() + "\"]"),
             qPrintable(noteMode));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
