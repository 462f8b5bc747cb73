// The setlist window as a user sees it, in a real X window: opened from the front panel, its rows lie on
// the position numbers of its background, and picking in a row and stepping the front panel's setlist
// selector show what they did.
#include "editorfixture.h"
#include "editortestmain.h"
#include "incdecmenu.h"
#include "mainwindow.h"
#include "pluginpath.h"
#include "setlistart.h"

#include <QtTest>

namespace {

// Grabs the widget's current rendering and saves it as a PNG under TARSIN_SCREENSHOT_DIR, or the
// system temporary folder when that variable is unset. A failed save fails the test, but QVERIFY
// only returns from this helper, so the calling test goes on.
void saveScreenshot(QWidget* window, const QString& name)
{
    const QString folder = qEnvironmentVariable("TARSIN_SCREENSHOT_DIR", QDir::tempPath());
    QVERIFY(window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// The main window makes the setlist window itself, so the test finds it by type among the
// top-level widgets. It returns the first match, or null when there is none.
SetlistWindow* findSetlistWindow()
{
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (auto* setlist = qobject_cast<SetlistWindow*>(window))
            return setlist;
    }
    return nullptr;
}

} // namespace

class TstSetlistScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rowsLieOnTheirNumbers();
    void frontPanelStepsThroughThePlacedScenes();

private:
    // One temporary folder serves every test function; init() copies fresh presets into it before
    // each one.
    QTemporaryDir data;
    // The working directory before init(), which cleanup() restores.
    QString previous;
};

void TstSetlistScreen::initTestCase()
{
    QCoreApplication::addLibraryPath(QStringLiteral(TARSIN_PLUGIN_DIR));
}

// The sample presets in a data folder of the test's own.
void TstSetlistScreen::init()
{
    // QFile::copy does not overwrite an existing file, so each target is removed first. The copy
    // is then given owner read and write rights so the editor can save into it even if the source
    // file is read-only. The main window is made only after the folder becomes current, so
    // relative "presets/" paths resolve to these copies.
    previous = QDir::currentPath();
    QVERIFY(QDir(data.path()).mkpath(QStringLiteral("presets")));
    for (const char* name : {"tarsin.json", "setlist.json"}) {
        const QString target = data.filePath(QStringLiteral("presets/") + QLatin1String(name));
        QFile::remove(target);
        QVERIFY(QFile::copy(QStringLiteral(TARSIN_SOURCE_DIR "/presets/") + QLatin1String(name), target));
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }
    QDir::setCurrent(data.path());
}

void TstSetlistScreen::cleanup()
{
    QDir::setCurrent(previous);
}

void TstSetlistScreen::rowsLieOnTheirNumbers()
{
    MainWindow main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // The setlist window already exists, hidden, once the main window is up; the open button only
    // shows it.
    SetlistWindow* window = findSetlistWindow();
    QVERIFY(window);
    QVERIFY(!window->isVisible());
    auto* open = main.frontPanelWidget()->findChild<UxButton*>(QStringLiteral("openButton"));
    QVERIFY(open);
    clickButton(open);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->size(), QSize(SetlistWindow::kWidth, SetlistWindow::kHeight));

    // Each row's form must start exactly at the art's corner for its position, and be at least one
    // region tall, so that it covers the printed number.
    for (int p = 0; p < SetlistWindow::kPositions; ++p) {
        const QRect row = window->row(p)->formWidget()->geometry();
        QVERIFY2(row.topLeft() == SetlistArt::rowTopLeft(p),
                 qPrintable(QStringLiteral("position %1 at %2,%3").arg(p).arg(row.x()).arg(row.y())));
        QVERIFY(row.height() >= SetlistArt::kRegionHeight);
    }
    saveScreenshot(window, QStringLiteral("setlist-window"));

    // Closing it only hides it; it opens again as it was.
    const QList<QString> setlist = window->getSetList();
    // The main window must stay open: closing the setlist window neither deletes it nor ends the
    // editor.
    window->close();
    QVERIFY(!window->isVisible());
    QVERIFY(main.isVisible());
    clickButton(open);
    QVERIFY(window->isVisible());
    QCOMPARE(window->getSetList(), setlist);
}

void TstSetlistScreen::frontPanelStepsThroughThePlacedScenes()
{
    MainWindow main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QWidget* panel = main.frontPanelWidget();
    SetlistWindow* window = findSetlistWindow();
    clickButton(panel->findChild<UxButton*>(QStringLiteral("openButton")));
    QVERIFY(QTest::qWaitForWindowExposed(window));

    // Clear, then place two scenes by hand, the second one twice.
    clickButton(window->clearAllButton());
    // Row 0's menu begins with "Off"; dropping that first entry leaves the scene list.
    const QList<QString> scenes = window->row(0)->menuEntries().mid(1);
    QVERIFY(scenes.size() >= 2);
    QVERIFY(pickInMenu(window->row(3)->menuWidget(), scenes.at(1)));
    QVERIFY(pickInMenu(window->row(40)->menuWidget(), scenes.at(0)));
    QVERIFY(pickInMenu(window->row(70)->menuWidget(), scenes.at(1)));
    // Only the three placed positions are reported, in position order, each prefixed by its
    // position number.
    QCOMPARE(window->getSetListReslotted(),
             (QList<QString>{"3 " + scenes.at(1), "40 " + scenes.at(0), "70 " + scenes.at(1)}));
    saveScreenshot(window, QStringLiteral("setlist-window-placed"));

    // The front panel's setlist selector steps over them, the repeat included.
    auto* label = panel->findChild<UxLabel*>(QStringLiteral("fpSetlistMenuSelection"));
    auto* sceneNumber = panel->findChild<UxNumEdit*>(QStringLiteral("sceneCountNumEdit"));
    auto* up = panel->findChild<UxButton*>(QStringLiteral("setlistIncButton"));
    QVERIFY(label && sceneNumber && up);
    // Before any step the label shows the word "Setlist".
    QCOMPARE(label->textRead(), QStringLiteral("Setlist"));
    for (const QString& expected : {scenes.at(0), scenes.at(1)}) {
        clickButton(up);
        QCOMPARE(label->textRead(), expected);
        // section() keeps the text before the first space, so "2 Scene 2" must leave the scene
        // number box at 2.
        QCOMPARE(QString::number(int(sceneNumber->value())), expected.section(QLatin1Char(' '), 0, 0));
    }
    saveScreenshot(&main, QStringLiteral("setlist-front-panel"));
}

TARSIN_EDITOR_TEST_MAIN(TstSetlistScreen)
#include "tst_setlistscreen.moc"
