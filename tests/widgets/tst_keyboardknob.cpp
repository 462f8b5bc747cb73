#include "UxKnob.h"

#include <QFrame>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Drives the knob with mouse events at given global positions, as a real drag delivers them.
void sendMouse(QWidget* w, QEvent::Type type, const QPoint& global)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(5, 5), QPointF(global), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

QList<int> ints(const QSignalSpy& spy)
{
    QList<int> out;
    for (const QList<QVariant>& args : spy)
        out.append(args.at(0).toInt());
    return out;
}

QList<double> doubles(const QSignalSpy& spy)
{
    QList<double> out;
    for (const QList<QVariant>& args : spy)
        out.append(args.at(0).toDouble());
    return out;
}

} // namespace

class TestKeyboardKnob : public QObject
{
    Q_OBJECT

private slots:
    void knobDefaults();
    void knobSetValue_data();
    void knobSetValue();
    void knobRepeatedValueIsSilent();
    void knobRangeWritesDoNotClamp();
    void knobDrag();
    void knobDragAtLimitStillReports();
    void knobDot_data();
    void knobDot();
};

void TestKeyboardKnob::knobDefaults()
{
    QFrame host;
    UxKnob knob(&host);
    QCOMPARE(knob.size(), QSize(30, 30));
    QCOMPARE(knob.min(), 0.0);
    QCOMPARE(knob.max(), 127.0);
    QCOMPARE(knob.value(), 0.0);
    knob.diameterWrite(23);
    QCOMPARE(knob.size(), QSize(23, 23));
    QCOMPARE(knob.knobPixmap().size(), QSize(23, 23));
}

void TestKeyboardKnob::knobSetValue_data()
{
    QTest::addColumn<bool>("asDouble");
    QTest::addColumn<double>("input");
    QTest::addColumn<double>("expected");
    QTest::addColumn<QList<int>>("sigInts");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("above max is clamped") << false << 200.0 << 127.0 << QList<int>{127};
    QTest::newRow("below min equals current") << false << -5.0 << 0.0 << QList<int>{};
    QTest::newRow("inside range") << false << 64.0 << 64.0 << QList<int>{64};
    QTest::newRow("double truncated") << true << 49.9 << 49.0 << QList<int>{49};
    QTest::newRow("negative double truncated toward zero") << true << -0.9 << 0.0 << QList<int>{};
    QTest::newRow("huge double") << true << 1e300 << 127.0 << QList<int>{127};
    QTest::newRow("NaN ignored") << true << nan << 0.0 << QList<int>{};
}

void TestKeyboardKnob::knobSetValue()
{
    QFETCH(bool, asDouble);
    QFETCH(double, input);
    QFETCH(double, expected);
    QFETCH(QList<int>, sigInts);

    QFrame host;
    UxKnob knob(&host);
    QSignalSpy intSpy(&knob, &UxKnob::sigInt);
    QSignalSpy doubleSpy(&knob, &UxKnob::sigDouble);
    if (asDouble)
        knob.setProperty("value", input);
    else
        knob.slotInt(static_cast<int>(input));

    QCOMPARE(knob.value(), expected);
    QCOMPARE(ints(intSpy), sigInts);
    QCOMPARE(doubleSpy.size(), sigInts.size());
    if (!sigInts.isEmpty())
        QCOMPARE(doubleSpy.at(0).at(0).toDouble(), expected);
}

void TestKeyboardKnob::knobRepeatedValueIsSilent()
{
    QFrame host;
    UxKnob knob(&host);
    QSignalSpy intSpy(&knob, &UxKnob::sigInt);
    QSignalSpy doubleSpy(&knob, &UxKnob::sigDouble);
    knob.slotInt(200);
    knob.slotInt(200);
    knob.slotDouble(127.5);
    QCOMPARE(ints(intSpy), QList<int>{127});
    QCOMPARE(doubles(doubleSpy), QList<double>{127});
}

void TestKeyboardKnob::knobRangeWritesDoNotClamp()
{
    QFrame host;
    UxKnob knob(&host);
    knob.slotInt(3);
    knob.setMin(10);
    QCOMPARE(knob.value(), 3.0);
    // The next value set from outside is clamped to the new range.
    knob.slotInt(4);
    QCOMPARE(knob.value(), 10.0);
}

void TestKeyboardKnob::knobDrag()
{
    QFrame host;
    UxKnob knob(&host);
    knob.slotInt(50);
    QSignalSpy intSpy(&knob, &UxKnob::sigInt);
    QSignalSpy doubleSpy(&knob, &UxKnob::sigDouble);

    // Moves without a button down are ignored.
    sendMouse(&knob, QEvent::MouseMove, {10, 100});
    sendMouse(&knob, QEvent::MouseMove, {10, 50});
    QCOMPARE(intSpy.size(), 0);

    sendMouse(&knob, QEvent::MouseButtonPress, {10, 100});
    sendMouse(&knob, QEvent::MouseMove, {10, 100}); // first move only records the position
    sendMouse(&knob, QEvent::MouseMove, {10, 60});  // up: +1, whatever the distance
    sendMouse(&knob, QEvent::MouseMove, {10, 59});  // up: +1
    sendMouse(&knob, QEvent::MouseMove, {40, 59});  // sideways: unchanged, still reported
    sendMouse(&knob, QEvent::MouseMove, {40, 90});  // down: -1
    sendMouse(&knob, QEvent::MouseButtonRelease, {40, 90});
    QCOMPARE(ints(intSpy), (QList<int>{51, 52, 52, 51}));
    QCOMPARE(doubles(doubleSpy), (QList<double>{51, 52, 52, 51}));
    QCOMPARE(knob.value(), 51.0);

    // After the release the next drag starts over: its first move only records.
    intSpy.clear();
    sendMouse(&knob, QEvent::MouseButtonPress, {0, 0});
    sendMouse(&knob, QEvent::MouseMove, {0, 200});
    QCOMPARE(intSpy.size(), 0);
    sendMouse(&knob, QEvent::MouseMove, {0, 100});
    QCOMPARE(ints(intSpy), QList<int>{52});
}

void TestKeyboardKnob::knobDragAtLimitStillReports()
{
    QFrame host;
    UxKnob knob(&host);
    knob.slotInt(127);
    QSignalSpy intSpy(&knob, &UxKnob::sigInt);
    sendMouse(&knob, QEvent::MouseButtonPress, {0, 100});
    sendMouse(&knob, QEvent::MouseMove, {0, 100});
    sendMouse(&knob, QEvent::MouseMove, {0, 90});
    sendMouse(&knob, QEvent::MouseMove, {0, 80});
    QCOMPARE(ints(intSpy), (QList<int>{127, 127}));
    QCOMPARE(knob.value(), 127.0);
}

void TestKeyboardKnob::knobDot_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<int>("value");
    QTest::addColumn<QPoint>("dot");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Diameter 23: centre 11, radius 5.5; 15 degrees left of straight down at min, 345 at max.
    QTest::newRow("at min") << 5.0 << 100.0 << 5 << QPoint(9, 16);
    QTest::newRow("at max") << 5.0 << 100.0 << 100 << QPoint(12, 16);
    QTest::newRow("quarter sweep, pointing left") << 0.0 << 330.0 << 75 << QPoint(5, 11);
    QTest::newRow("empty range") << 10.0 << 10.0 << 10 << QPoint(9, 16);
    QTest::newRow("empty range, value outside") << 0.0 << 0.0 << 50 << QPoint(9, 16);
    QTest::newRow("NaN bounds") << nan << nan << 0 << QPoint(9, 16);
}

void TestKeyboardKnob::knobDot()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(int, value);
    QFETCH(QPoint, dot);

    QFrame host;
    UxKnob knob(&host);
    knob.diameterWrite(23);
    // Set the value inside the default range first, then narrow the range: the writers do not clamp.
    knob.slotInt(value);
    knob.setMin(min);
    knob.setMax(max);
    QCOMPARE(knob.dotPosition(), dot);
    QCOMPARE(knob.size(), QSize(23, 23));
}

QTEST_MAIN(TestKeyboardKnob)
#include "tst_keyboardknob.moc"
