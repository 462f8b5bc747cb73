// The main window as a user sees it, in a real X window, rendered as the editor renders it: the whole front
// panel shows below the menu bar, its bottom strip (the device menu and the two knobs) included.
#include "editortestmain.h"
#include "mainwindow.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

class TestFrontPanelWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void wholePanelIsShown();
    void headingTakesItsOwnFont();

private:
    QTemporaryDir workDir;
    QString previousDir;
};

void TestFrontPanelWindow::initTestCase()
{
    QCoreApplication::addLibraryPath(QDir::cleanPath(QStringLiteral(TARSIN_BIN_DIR "/../Plugins")));
    // The sample presets, so that the panel shows what a first start shows.
    QVERIFY(workDir.isValid());
    QVERIFY(QDir(workDir.path()).mkpath(QStringLiteral("presets")));
    for (const char* name : {"tarsin.json", "setlist.json"}) {
        const QString file = QStringLiteral("presets/") + QLatin1String(name);
        QVERIFY(QFile::copy(QStringLiteral(TARSIN_SOURCE_DIR "/") + file, workDir.filePath(file)));
    }
    previousDir = QDir::currentPath();
    QDir::setCurrent(workDir.path());
}

void TestFrontPanelWindow::cleanupTestCase()
{
    QDir::setCurrent(previousDir);
}

void TestFrontPanelWindow::wholePanelIsShown()
{
    MainWindow window;
    QWidget* panel = window.frontPanelWidget();
    QVERIFY(panel);
    // The panel lies in a scroll area, which has nothing to scroll where the screen has room.
    auto* scrollArea = qobject_cast<QScrollArea*>(window.centralWidget());
    QVERIFY(scrollArea);
    QCOMPARE(scrollArea->widget(), panel);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The menu bar lies inside the window, above the panel, and takes none of the panel's room.
    QCOMPARE(panel->size(), QSize(618, 720));
    QCOMPARE(scrollArea->viewport()->size(), panel->size());
    QVERIFY(!scrollArea->verticalScrollBar()->isVisible());
    QVERIFY(!scrollArea->horizontalScrollBar()->isVisible());
    const QRect panelInWindow(panel->mapTo(&window, QPoint(0, 0)), panel->size());
    QVERIFY(!window.menuBar()->geometry().intersects(panelInWindow));
    QCOMPARE(window.rect().bottomRight(), panelInWindow.bottomRight());

    // The device menu sits in the panel's bottom strip; what the screen shows there is its yellow face.
    auto* deviceRegion = panel->findChild<QWidget*>(QStringLiteral("fpDeviceMenuRegion"));
    QVERIFY(deviceRegion);
    const QRect deviceRect(deviceRegion->mapTo(panel, QPoint(0, 0)), deviceRegion->size());
    QVERIFY(panel->rect().contains(deviceRect));
    QVERIFY(deviceRect.bottom() > 700);
    const QPoint probe = deviceRegion->mapToGlobal(deviceRegion->rect().center());
    QScreen* screen = window.screen();
    auto screenColor = [screen, probe] {
        return screen->grabWindow(0, probe.x(), probe.y(), 1, 1).toImage().pixelColor(0, 0);
    };
    QTRY_COMPARE(screenColor(), QColor(Qt::yellow));
    // Both knobs are drawn in the same strip.
    for (const char* knob : {"knobGlobSensitivity", "knobSelectSensitivity"}) {
        auto* w = panel->findChild<QWidget*>(QLatin1String(knob));
        QVERIFY(w);
        QVERIFY(panel->rect().contains(QRect(w->mapTo(panel, QPoint(0, 0)), w->size())));
    }

    const QImage shot = screen->grabWindow(window.winId()).toImage();
    QCOMPARE(shot.size(), window.size() * screen->devicePixelRatio());
    const QString dir = qEnvironmentVariable("TARSIN_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(shot.save(QDir(dir).filePath(QStringLiteral("frontpanel.png"))));
}

void TestFrontPanelWindow::headingTakesItsOwnFont()
{
    MainWindow window;
    auto* heading = window.frontPanelWidget()->findChild<QLabel*>(QStringLiteral("labelMidiParams"));
    QVERIFY(heading);
    QCOMPARE(heading->font().family(), QStringLiteral("Arial"));
    // In the panel's pixels, as every font of the forms.
    QCOMPARE(heading->font().pixelSize(), 14);
    QCOMPARE(heading->font().weight(), QFont::Bold);
    QVERIFY(!heading->font().italic());
}

TARSIN_EDITOR_TEST_MAIN(TestFrontPanelWindow)
#include "tst_frontpanelwindow.moc"
