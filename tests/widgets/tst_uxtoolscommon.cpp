/*
 * Tests UxToolsCommon's resize chain. connectResizeCmd links a parent's resizeCmd signal to a
 * child's resizeRequest slot, passing over a container of class exactly QWidget. A request
 * rescales the geometry stored by an earlier zero-ratio request, passes the ratio on and calls
 * geometryChanged. ProbeWidget is a minimal concrete subclass that connects itself in its
 * constructor and counts geometryChanged calls, so a case can see whether a request reached it.
 * LogRecorder captures the exact failure messages, and MyButton and AspectLayout are checked with
 * the same harness.
 */
#include "aspectlayout.h"
#include "logrecorder.h"
#include "mybutton.h"
#include "uxtoolscommon.h"

#include <QDialog>
#include <QFrame>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidgetItem>

#include <cmath>
#include <limits>

namespace {

// A concrete library widget: hooks itself into its parent's chain as every real one does.
class ProbeWidget : public UxToolsCommon
{
    Q_OBJECT
public:
    // Connecting in the constructor means that just creating a ProbeWidget under a bad parent
    // produces the failure line.
    explicit ProbeWidget(QWidget* parent, const QString& name = QString()) : UxToolsCommon(parent)
    {
        setObjectName(name);
        connectResizeCmd(parent, this);
    }
    // Counts requests that rescaled the widget; a zero ratio only stores and does not count.
    void geometryChanged() override { ++rescales; }
    int rescales = 0;
};

} // namespace

class TestUxToolsCommon : public QObject
{
    Q_OBJECT

private slots:
    void connectResizeCmdFailures_data();
    void connectResizeCmdFailures();
    void chainPassesThroughPlainContainer();
    void nonLibraryParentsStaySilentlyUnconnected();
    void rescale_data();
    void rescale();
    void storeCurrentSizeAndZeroRatio();
    void indexIsOnlyStored();
    void myButtonSwallowsPresses();
    void aspectLayoutItems();
    void aspectLayoutSpacing();
};

void TestUxToolsCommon::connectResizeCmdFailures_data()
{
    QTest::addColumn<int>("scenario");
    QTest::addColumn<QString>("expected");

    // scenario picks a case of the switch below, and expected is the only log line allowed.
    QTest::newRow("both null") << 0 << "connectResizeCmd: parent and child are null";
    QTest::newRow("parent null") << 1 << "parent of child[kid][ProbeWidget] is null";
    QTest::newRow("child null") << 2 << "child of parent[top][ProbeWidget] is null";
    QTest::newRow("plain container without parent") << 3 << "[kid,ProbeWidget] has no proper grandparent";
    QTest::newRow("child without slot") << 4 << "child[plain][QWidget] has no slot[resizeRequest]";
}

void TestUxToolsCommon::connectResizeCmdFailures()
{
    QFETCH(int, scenario);
    QFETCH(QString, expected);

    // top is built before LogRecorder starts, so its own null-parent message is not recorded.
    ProbeWidget top(nullptr, "top");
    QWidget container;
    QWidget plain;
    plain.setObjectName("plain");
    LogRecorder log;
    switch (scenario) {
    case 0:
        UxToolsCommon::connectResizeCmd(nullptr, nullptr);
        break;
    case 1: {
        // The block ends kid's lifetime inside the case; the line comes from its constructor's
        // connection attempt.
        ProbeWidget kid(nullptr, "kid");
        break;
    }
    case 2:
        UxToolsCommon::connectResizeCmd(&top, nullptr);
        break;
    case 3: {
        // container is a plain QWidget with no parent, so the grandparent the chain would pass to
        // does not exist.
        ProbeWidget kid(&container, "kid");
        break;
    }
    case 4:
        UxToolsCommon::connectResizeCmd(&top, &plain);
        break;
    }
    // Exactly one line is allowed; any extra message fails the case.
    QCOMPARE(log.lines, QStringList{expected});
}

void TestUxToolsCommon::chainPassesThroughPlainContainer()
{
    ProbeWidget top(nullptr, "top");
    auto* container = new QWidget(&top);
    auto* direct = new ProbeWidget(&top, "direct");
    // The recorder starts after direct, so only nested's connection through the container is
    // checked for silence.
    LogRecorder log;
    auto* nested = new ProbeWidget(container, "nested");
    QVERIFY(log.lines.isEmpty());

    // One request on top reaches both the direct child and the one behind the container, once
    // each.
    top.resizeRequest(2.0f);
    QCOMPARE(direct->rescales, 1);
    QCOMPARE(nested->rescales, 1);
    QCOMPARE(nested->scaleRead(), 2.0f);
}

void TestUxToolsCommon::nonLibraryParentsStaySilentlyUnconnected()
{
    QMainWindow window;
    QDialog dialog;
    QPushButton button;
    ProbeWidget top(nullptr);
    LogRecorder log;
    ProbeWidget inWindow(&window, "w");
    ProbeWidget inDialog(&dialog, "d");
    ProbeWidget inButton(&button, "b");
    // Only a container of class exactly QWidget is skipped: a QFrame between two library widgets
    // breaks the chain.
    auto* frame = new QFrame(&top);
    auto* inFrame = new ProbeWidget(frame, "f");
    // None of these non-library parents, the QFrame included, produces a message, even though none
    // of them is connected.
    QVERIFY2(log.lines.isEmpty(), qPrintable(log.lines.join('\n')));
    top.resizeRequest(2.0f);
    QCOMPARE(inFrame->rescales, 0);
}

void TestUxToolsCommon::rescale_data()
{
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<float>("ratio");
    QTest::addColumn<float>("ratioX");
    QTest::addColumn<QRect>("expected");

    // 100 x 1 x 1.1 = 110. The width factor scales only the width here, and the height stays 20.
    QTest::newRow("label width factor at 1") << QRect(0, 0, 100, 20) << 1.0f << 1.1f << QRect(0, 0, 110, 20);
    // 100 x 0.5 x 1.1 = 55 and 20 x 0.5 = 10.
    QTest::newRow("label width factor at 0.5") << QRect(0, 0, 100, 20) << 0.5f << 1.1f << QRect(0, 0, 55, 10);
    // 3 x 0.5 = 1.5 -> 2, 5 x 0.5 = 2.5 -> 3, 11 x 0.5 = 5.5 -> 6, 7 x 0.5 = 3.5 -> 4.
    QTest::newRow("halves round upward") << QRect(3, 5, 11, 7) << 0.5f << 1.0f << QRect(2, 3, 6, 4);
    QTest::newRow("negative half rounds upward")
        << QRect(-3, 0, 10, 10) << 0.5f << 1.0f << QRect(-1, 0, 5, 5);
    // Without a stored geometry every result is zero, whatever the ratio.
    QTest::newRow("never stored") << QRect() << 3.0f << 1.0f << QRect(0, 0, 0, 0);
    QTest::newRow("NaN ratio") << QRect(3, 5, 11, 7) << std::numeric_limits<float>::quiet_NaN() << 1.0f
                               << QRect(0, 0, 0, 0);
    // 1e30 times any coordinate is far past int range. Each value is expected at QWIDGETSIZE_MAX
    // instead of wrapping.
    QTest::newRow("huge ratio is clamped")
        << QRect(3, 5, 11, 7) << 1e30f << 1.0f
        << QRect(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void TestUxToolsCommon::rescale()
{
    QFETCH(QRect, stored);
    QFETCH(float, ratio);
    QFETCH(float, ratioX);
    QFETCH(QRect, expected);

    ProbeWidget top(nullptr);
    ProbeWidget child(&top);
    child.set_ratio_x(ratioX);
    // A zero ratio stores the current geometry without rescaling.
    if (!stored.isNull()) {
        child.setGeometry(stored);
        child.resizeRequest(0.0f);
    }
    // A different live geometry shows the result comes from the stored rectangle, not the current
    // one.
    child.setGeometry(40, 40, 40, 40);
    QSignalSpy passedOn(&child, &UxToolsCommon::resizeCmd);
    child.resizeRequest(ratio);
    // NaN never compares equal, so for that row only the position is checked and scaleRead is left
    // out.
    if (std::isnan(ratio)) {
        QCOMPARE(child.pos(), QPoint(0, 0));
    } else {
        QCOMPARE(child.pos(), expected.topLeft());
        QCOMPARE(child.scaleRead(), ratio);
    }
    // Qt bounds the size itself; what matters is that nothing overflowed on the way.
    QCOMPARE(child.size(), expected.size().boundedTo(child.maximumSize()));
    QCOMPARE(child.rescales, 1);
    QCOMPARE(passedOn.count(), 1);

    // Repeated requests start again from the stored geometry.
    if (!std::isnan(ratio) && ratio < 10.0f) {
        child.resizeRequest(ratio);
        QCOMPARE(child.geometry(), expected);
    }
}

void TestUxToolsCommon::storeCurrentSizeAndZeroRatio()
{
    ProbeWidget top(nullptr);
    top.setGeometry(0, 0, 200, 100);
    auto* child = new ProbeWidget(&top);
    child->setGeometry(10, 20, 30, 40);

    // Zero only stores: it sets no stored flag and makes no geometryChanged call.
    child->resizeRequest(0.0f);
    QCOMPARE(child->storedGeometryRead(), QRect(10, 20, 30, 40));
    QVERIFY(!child->sizeStoredRead());
    QCOMPARE(child->rescales, 0);

    child->setGeometry(1, 2, 3, 4);
    QSignalSpy down(&top, &UxToolsCommon::resizeCmd);
    // storeCurrentSize marks top as stored and sends 0 down the chain exactly once.
    top.storeCurrentSize();
    QVERIFY(top.sizeStoredRead());
    QCOMPARE(down.count(), 1);
    QCOMPARE(down.at(0).at(0).toFloat(), 0.0f);
    // The 0 reaches the child, which stores its own geometry without counting as stored.
    QCOMPARE(child->storedGeometryRead(), QRect(1, 2, 3, 4));
    QVERIFY(!child->sizeStoredRead());

    // A ratio of 2 doubles each stored rectangle. Top's 200x100 becomes 400x200, and the child's
    // (1, 2, 3, 4) becomes (2, 4, 6, 8).
    top.resizeRequest(2.0f);
    QCOMPARE(child->geometry(), QRect(2, 4, 6, 8));
    QCOMPARE(top.geometry(), QRect(0, 0, 400, 200));
}

void TestUxToolsCommon::indexIsOnlyStored()
{
    ProbeWidget widget(nullptr);
    QCOMPARE(widget.property("index").toInt(), 0);
    widget.resize(17, 9);
    // setProperty returns true only for a declared property; a dynamic one would give false.
    QVERIFY(widget.setProperty("index", 7));
    QCOMPARE(widget.index(), 7);
    // Writing index leaves the geometry alone.
    QCOMPARE(widget.size(), QSize(17, 9));
}

void TestUxToolsCommon::myButtonSwallowsPresses()
{
    MyButton button(nullptr);
    button.resize(40, 20);
    QSignalSpy clicked(&button, &QPushButton::clicked);
    // The debug line is expected and kept out of the output.
    QTest::ignoreMessage(QtDebugMsg, "mybutton mousePressEvent");
    QTest::mousePress(&button, Qt::LeftButton);
    // The press is consumed, so the button never goes down and the release emits no clicked.
    QVERIFY(!button.isDown());
    QTest::mouseRelease(&button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 0);
}

void TestUxToolsCommon::aspectLayoutItems()
{
    QWidget host;
    // The three arguments act as margin, horizontal and vertical spacing, as aspectLayoutSpacing
    // also shows.
    AspectLayout layout(3, 4, 5);
    QCOMPARE(layout.contentsMargins(), QMargins(3, 3, 3, 3));
    auto* child = new QWidget(&host);
    child->setGeometry(7, 8, 9, 10);
    {
        LogRecorder log;
        layout.addItem(new QWidgetItem(child));
        layout.addItem(new QSpacerItem(1, 1));
        // addItem logs once per item, whatever its kind.
        QCOMPARE(log.lines, QStringList({"adding item", "adding item"}));
    }
    QCOMPARE(layout.count(), 2);
    // Out-of-range indices, negative or past the end, give null.
    QVERIFY(layout.itemAt(-1) == nullptr);
    QVERIFY(layout.itemAt(2) == nullptr);
    QVERIFY(layout.takeAt(5) == nullptr);

    QTest::ignoreMessage(QtDebugMsg, "setGeometry[1,2,[300,400]]");
    layout.setGeometry(QRect(1, 2, 300, 400));
    // setGeometry only logs; the child keeps the geometry it was given.
    QCOMPARE(child->geometry(), QRect(7, 8, 9, 10));

    // These sizes are fixed and do not follow the items or the margins.
    QCOMPARE(layout.minimumSize(), QSize(100, 50));
    QCOMPARE(layout.sizeHint(), QSize(100, 50));
    QCOMPARE(layout.expandingDirections(), Qt::Orientations());
    QVERIFY(!layout.hasHeightForWidth());
    QCOMPARE(layout.heightForWidth(80), 0);
    QCOMPARE(layout.doLayout(QRect(0, 0, 10, 10), false), 0);

    QLayoutItem* taken = layout.takeAt(1);
    // takeAt hands the item to the caller, which deletes it.
    QVERIFY(taken && taken->spacerItem());
    delete taken;
    QCOMPARE(layout.count(), 1);
    // The remaining item is deleted by the layout itself (the sanitizer run checks for leaks).
}

void TestUxToolsCommon::aspectLayoutSpacing()
{
    AspectLayout fixed(0, 6, 8);
    QCOMPARE(fixed.horizontalSpacing(), 6);
    QCOMPARE(fixed.verticalSpacing(), 8);

    // -1 means inherit. With no parent there is nothing to inherit from, so -1 is reported.
    AspectLayout orphan(0, -1, -1);
    QCOMPARE(orphan.horizontalSpacing(), -1);
    QCOMPARE(orphan.verticalSpacing(), -1);

    QWidget owner;
    auto* onWidget = new AspectLayout(&owner, 0, -1, -1);
    // On a widget, the inherited spacing comes from the widget's style metrics.
    QCOMPARE(onWidget->horizontalSpacing(),
             owner.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &owner));
    QCOMPARE(onWidget->verticalSpacing(),
             owner.style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, &owner));

    auto* inner = new AspectLayout(0, -1, -1);
    onWidget->setSpacing(11);
    // Nested in another layout, it takes that layout's spacing instead.
    inner->setParent(onWidget);
    QCOMPARE(inner->horizontalSpacing(), onWidget->spacing());
    QCOMPARE(inner->verticalSpacing(), onWidget->spacing());
    delete inner;
}

QTEST_MAIN(TestUxToolsCommon)
#include "tst_uxtoolscommon.moc"
