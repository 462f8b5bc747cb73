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
    void quitKeepsTheWindowWhenTheSaveIsRefused();

private:
    QTemporaryDir workDir;
    QString previousDir;
};

void TestMainWindow::init()
{
    QVERIFY(workDir.isValid());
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
    const QString folder = pluginFolderFor(QCoreApplication::applicationDirPath());
    const bool existedBefore = QFileInfo(folder).isDir();
    if (folderExists && !existedBefore)
        QVERIFY(QDir().mkpath(folder));
    if (!folderExists && existedBefore)
        QSKIP("the build tree already has a Plugins folder beside the test programs");

    const QStringList before = QCoreApplication::libraryPaths();
    LogRecorder log;
    const bool added = addPluginFolderToLibraryPaths();

    QCOMPARE(added, folderExists);
    QCOMPARE(log.lines, QStringList{folder});
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    QCOMPARE(QCoreApplication::libraryPaths().contains(canonical), folderExists);
    if (!folderExists)
        QCOMPARE(QCoreApplication::libraryPaths(), before);

    if (folderExists && !existedBefore) {
        QCoreApplication::removeLibraryPath(canonical);
        QDir().rmdir(folder);
    }
}

void TestMainWindow::windowHasOnlyTheHelpMenuAndNoStatusBar()
{
    MainWindow window;
    const QList<QAction*> menus = window.menuBar()->actions();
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
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    window.menuBar()->actions().first()->menu()->actions().first()->trigger();
    QCOMPARE(title, QStringLiteral("About Application"));
    QCOMPARE(text, QStringLiteral("Tarsin 1.0"));
}

void TestMainWindow::quitRewritesTheDocument()
{
    MainWindow window;
    QFile::remove(QStringLiteral("presets/tarsin.json"));
    LogRecorder log;
    window.slotAboutToQuit();

    QVERIFY(QFile::exists(QStringLiteral("presets/tarsin.json")));
    QVERIFY(!log.lines.isEmpty());
    QCOMPARE(log.lines.last(), QStringLiteral("about to quit"));
}

// Save answered to the quit question, but the document cannot be written: the window stays open, and the
// user is told.
void TestMainWindow::quitKeepsTheWindowWhenTheSaveIsRefused()
{
    MainWindow window;
    window.show();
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
    QVERIFY(!window.close());
    answer.stop();

    QCOMPARE(boxes.value(0), QStringLiteral("Unsaved Changes"));
    QVERIFY2(boxes.size() >= 2, qPrintable(boxes.join(QLatin1Char(','))));
    QVERIFY(window.isVisible());
    QVERIFY(QFileInfo(QStringLiteral("presets/tarsin.json")).isDir());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
