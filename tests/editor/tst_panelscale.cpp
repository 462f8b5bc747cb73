// The editor's windows on the desktops users have: the desktop's scale factor grows the window, its art and
// its texts together, the forms' texts keep their size against the panel, the windows cannot be resized,
// and on a screen too small for them they scroll, every control within reach of the mouse. Run at the
// scales of the desktop (TARSIN_EXPECTED_SCALE) and on a small screen.
#include "UxKnob.h"
#include "editortestmain.h"
#include "mainwindow.h"
#include "sampleeditor.h"
#include "setlistwindow.h"
#include "uxbutton.h"

#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include <cmath>

namespace {

// The screenshot's name for this run: the scale's name, or the screen's size.
QString runName()
{
    const QString scale = qEnvironmentVariable("TARSIN_SCALE_NAME");
    return scale.isEmpty() ? qEnvironmentVariable("TARSIN_XVFB_SCREEN", QStringLiteral("scale1")) : scale;
}

void saveScreenshot(const QImage& shot, const QString& name)
{
    const QString dir = qEnvironmentVariable("TARSIN_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(shot.save(QDir(dir).filePath(name + QStringLiteral(".png"))));
}

// Real input through the X server, as a user gives it. Coordinates are the window's device pixels.
bool xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    const bool ok =
        tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    QTest::qWait(30);
    return ok;
}

QStringList moveTo(const QWidget* window, QPoint devicePoint)
{
    return {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window->winId()),
            QString::number(devicePoint.x()), QString::number(devicePoint.y())};
}

// The centre of `widget` in its window's device pixels.
QPoint deviceCentre(const QWidget* widget)
{
    const QPoint logical = widget->mapTo(widget->window(), widget->rect().center());
    const qreal ratio = widget->devicePixelRatioF();
    return QPoint(qRound(logical.x() * ratio), qRound(logical.y() * ratio));
}

// Turns the mouse wheel over the scroll area until `target` shows whole in its viewport.
bool wheelUntilShown(QScrollArea* area, QWidget* target)
{
    auto shown = [area, target] {
        const QRect inViewport(target->mapTo(area->viewport(), QPoint(0, 0)), target->size());
        return area->viewport()->rect().contains(inViewport);
    };
    for (int turn = 0; turn < 40 && !shown(); ++turn) {
        QStringList arguments = moveTo(area->window(), deviceCentre(area->viewport()));
        arguments << QStringLiteral("click") << QStringLiteral("5");
        if (!xdotool(arguments))
            return false;
    }
    return shown();
}

} // namespace

class TestPanelScale : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowFollowsTheScale();
    void windowCannotBeResized();
    void everyControlIsReachable();
    void setlistWindowFits();

private:
    qreal expectedScale = 1;
};

void TestPanelScale::initTestCase()
{
    expectedScale = qEnvironmentVariable("TARSIN_EXPECTED_SCALE", QStringLiteral("1")).toDouble();
}

// The window, the art and the texts grow with the desktop's scale; in the panel's own pixels nothing moves,
// and a form's point is a pixel of the panel at every scale.
void TestPanelScale::windowFollowsTheScale()
{
    SampleEditor editor;
    QVERIFY(editor.start());
    MainWindow& window = *editor.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget* panel = window.frontPanelWidget();
    QVERIFY(panel);
    QCOMPARE(window.windowTitle(), QStringLiteral("Tarsin Editor"));
    QVERIFY(!window.windowIcon().isNull());

    QCOMPARE(window.devicePixelRatioF(), expectedScale);
    QCOMPARE(panel->size(), QSize(618, 720));
    auto* heading = panel->findChild<QLabel*>(QStringLiteral("labelNoteEditor"));
    QVERIFY(heading);
    QCOMPARE(QFontInfo(heading->font()).pixelSize(), 12);
    // The menu bar keeps the desktop's font.
    QCOMPARE(QFontInfo(window.menuBar()->font()).pixelSize(), QFontInfo(QApplication::font()).pixelSize());

    // The X window is the logical window times the scale, to the pixel.
    const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
    QCOMPARE(shot.size(),
             QSize(qRound(window.width() * expectedScale), qRound(window.height() * expectedScale)));
    saveScreenshot(shot, QStringLiteral("panel-") + runName());
}

// The window is the size it needs and no other: a larger one would show a seam beyond the art, a smaller
// one cut the panel off.
void TestPanelScale::windowCannotBeResized()
{
    SampleEditor editor;
    QVERIFY(editor.start());
    MainWindow& window = *editor.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.minimumSize(), window.size());
    QCOMPARE(window.maximumSize(), window.size());
    const QSize before = window.size();
    window.resize(before + QSize(100, 100));
    QCOMPARE(window.size(), before);
    window.resize(before - QSize(100, 100));
    QCOMPARE(window.size(), before);
}

// Where the screen has room the whole panel shows; where it has not, the window fits the screen and
// scrolls, and the bottom-right control can be scrolled to and used with the mouse.
void TestPanelScale::everyControlIsReachable()
{
    SampleEditor editor;
    QVERIFY(editor.start());
    MainWindow& window = *editor.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget* panel = window.frontPanelWidget();
    auto* area = qobject_cast<QScrollArea*>(window.centralWidget());
    QVERIFY(area);
    const QRect room = window.screen()->availableGeometry();
    QVERIFY(room.contains(window.frameGeometry()));

    // Nothing is cut off: the viewport shows the panel whole, or scrolls over exactly the rest of it.
    const QSize viewport = area->viewport()->size();
    QCOMPARE(area->verticalScrollBar()->maximum(), std::max(0, panel->height() - viewport.height()));
    QCOMPARE(area->horizontalScrollBar()->maximum(), std::max(0, panel->width() - viewport.width()));
    const bool scrolls = viewport.height() < panel->height();

    auto* knob = panel->findChild<UxKnob*>(QStringLiteral("knobSelectSensitivity"));
    QVERIFY(knob);
    QVERIFY(wheelUntilShown(area, knob));
    QCOMPARE(area->verticalScrollBar()->value() > 0, scrolls);

    // A drag upwards on the knob turns it. The hand goes on until the knob has turned: the knob counts
    // motions, and a busy program takes several motions of a fixed path as one.
    QSignalSpy turned(knob, SIGNAL(sigInt(int)));
    const double before = knob->value();
    const QPoint centre = deviceCentre(knob);
    QPoint at = centre;
    QVERIFY(xdotool(moveTo(&window, at) << QStringLiteral("mousedown") << QStringLiteral("1")));
    for (int step = 0; step < 60 && knob->value() <= before; ++step) {
        at -= QPoint(0, 3);
        QVERIFY(xdotool(moveTo(&window, at)));
    }
    QVERIFY(xdotool(moveTo(&window, at) << QStringLiteral("mouseup") << QStringLiteral("1")));
    QVERIFY2(knob->value() > before, qPrintable(QString::number(knob->value())));
    QVERIFY(!turned.isEmpty());
    QVERIFY(turned.last().at(0).toInt() > before);

    if (scrolls)
        saveScreenshot(window.screen()->grabWindow(window.winId()).toImage(),
                       QStringLiteral("panel-") + runName() + QStringLiteral("-scrolled"));
}

// The setlist window, opened with the panel's open button, fits the screen too and reaches its last button.
void TestPanelScale::setlistWindowFits()
{
    SampleEditor editor;
    QVERIFY(editor.start());
    MainWindow& window = *editor.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* area = qobject_cast<QScrollArea*>(window.centralWidget());
    QVERIFY(area);
    auto* open = window.frontPanelWidget()->findChild<UxButton*>(QStringLiteral("openButton"));
    QVERIFY(open);
    QVERIFY(wheelUntilShown(area, open));
    QVERIFY(xdotool(moveTo(&window, deviceCentre(open)) << QStringLiteral("click") << QStringLiteral("1")));

    SetlistWindow* setlist = nullptr;
    QTRY_VERIFY((setlist = [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* s = qobject_cast<SetlistWindow*>(w); s && s->isVisible())
                return s;
        }
        return static_cast<SetlistWindow*>(nullptr);
    }()));
    QVERIFY(QTest::qWaitForWindowExposed(setlist));
    QCOMPARE(setlist->windowTitle(), QStringLiteral("Tarsin Editor"));
    QCOMPARE(setlist->minimumSize(), setlist->size());
    QCOMPARE(setlist->maximumSize(), setlist->size());
    QVERIFY(window.screen()->availableGeometry().contains(setlist->frameGeometry()));
    auto* setlistArea = setlist->findChild<QScrollArea*>();
    QVERIFY(setlistArea);
    QWidget* page = setlistArea->widget();
    QCOMPARE(page->size(), QSize(SetlistWindow::kWidth, SetlistWindow::kHeight));

    QSignalSpy cleared(setlist, SIGNAL(sigClearAllHit()));
    UxButton* clearAll = setlist->clearAllButton();
    QVERIFY(wheelUntilShown(setlistArea, clearAll));
    QVERIFY(
        xdotool(moveTo(setlist, deviceCentre(clearAll)) << QStringLiteral("click") << QStringLiteral("1")));
    QTRY_VERIFY(!cleared.isEmpty());
    saveScreenshot(setlist->screen()->grabWindow(setlist->winId()).toImage(),
                   QStringLiteral("setlist-") + runName());
}

TARSIN_EDITOR_TEST_MAIN(TestPanelScale)
#include "tst_panelscale.moc"
