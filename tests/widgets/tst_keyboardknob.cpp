/*
 * Tests the keyboard and knob widgets through their public slots, property writers and synthetic
 * mouse events, checking geometry, colours and emitted signals. The keyboard is read back through
 * keyRegions(): each key is an outer region holding an inner region holding a button. A key's look
 * is deduced from which of its two regions is transparent. The knob tests cover clamping of values
 * set from outside, the one-step-per-move drag, and where the indicator dot lands for a given
 * range. Each test puts the widget under its own QFrame host.
 */
#include "UxKeyboard.h"
#include "UxKnob.h"
#include "uxbutton.h"
#include "uxregion.h"

#include <QFrame>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <limits>

namespace {

// Drives the knob with mouse events at given global positions, as a real drag delivers them.
void sendMouse(QWidget* w, QEvent::Type type, const QPoint& global)
{
    // A press or release names the left button as the one that changed and a move names none,
    // while the left button counts as held for every event except the release.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    // The local position stays at (5, 5) while only the global one varies, so the knob's drag
    // handling is expected to read the global position.
    QMouseEvent e(type, QPointF(5, 5), QPointF(global), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// Collects the first argument of every recorded emission, in emission order.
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

// The three widgets of key i: outer region (pressed colours), inner region (normal colours), button.
struct Key
{
    // The outer region of a key.
    UxRegion* outer = nullptr;
    // The inner region of a key.
    UxRegion* inner = nullptr;
    // The button of a key.
    UxButton* button = nullptr;
};

// Searches the outer regions for the given index and walks down one direct child at a time; an
// unknown index gives a Key of null pointers.
Key keyOf(const UxKeyboard& keyboard, int index)
{
    for (UxRegion* outer : keyboard.keyRegions()) {
        if (outer->index() != index)
            continue;
        Key k;
        k.outer = outer;
        k.inner = outer->findChild<UxRegion*>(QString(), Qt::FindDirectChildrenOnly);
        // The button is looked up only when the inner region was found, so a missing inner region
        // leaves the button null as well.
        k.button = k.inner ? k.inner->findChild<UxButton*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
        return k;
    }
    return {};
}

// The three looks a key can show, as read by lookOf.
enum Look
{
    Released,
    Pressed,
    Fresh
};

// Pressed: inner transparent so the outer's pressed colours show. Released: outer transparent.
// A freshly built key has both opaque, the inner covering the outer.
Look lookOf(const Key& k)
{
    // Both regions opaque means no press or release has been applied since the key was built.
    if (!k.inner->isTransparent() && !k.outer->isTransparent())
        return Fresh;
    if (k.inner->isTransparent() && !k.outer->isTransparent())
        return Pressed;
    // Every other case, including both regions transparent, counts as released.
    return Released;
}

} // namespace

class TestKeyboardKnob : public QObject
{
    Q_OBJECT

private slots:
    void keyboardGeometry_data();
    void keyboardGeometry();
    void keyboardKeyParts();
    void keyboardClicks_data();
    void keyboardClicks();
    void keyboardPressAndReleaseFromOutside();
    void keyboardRebuildForgetsLooks();
    void keyboardBuiltAfterFormWritesShowsEveryKey();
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

void TestKeyboardKnob::keyboardGeometry_data()
{
    QTest::addColumn<int>("numKeys");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("whiteKeys");
    // x holds the key index and y the expected x position of its outer region, using QPoint as a
    // pair.
    QTest::addColumn<QList<QPoint>>("keyAtX"); // (key index, x of its outer region)

    // White keys start 7 pixels apart (9 wide minus 2) and a black key sits 4 pixels right of the
    // white key before it. The width is whites × 7 + 2, so 7 × 7 + 2 = 51 for 12 keys and 74 × 7 +
    // 2 = 520 for 126.
    QTest::newRow("default 12") << 12 << QSize(51, 46) << 7
                                << QList<QPoint>{{0, 0}, {1, 4}, {2, 7}, {5, 21}, {6, 25}, {11, 42}};
    QTest::newRow("126") << 126 << QSize(520, 46) << 74
                         << QList<QPoint>{{0, 0}, {1, 4}, {3, 11}, {6, 25}, {12, 49}, {125, 511}};
    // 1 × 7 + 2 = 9.
    QTest::newRow("one") << 1 << QSize(9, 46) << 1 << QList<QPoint>{{0, 0}};
    // The black key reaches one pixel past the right edge.
    QTest::newRow("two") << 2 << QSize(9, 46) << 1 << QList<QPoint>{{0, 0}, {1, 4}};
    // Zero and negative counts build no keys and leave only the two extra pixels.
    QTest::newRow("none") << 0 << QSize(2, 46) << 0 << QList<QPoint>{};
    QTest::newRow("negative") << -5 << QSize(2, 46) << 0 << QList<QPoint>{};
}

void TestKeyboardKnob::keyboardGeometry()
{
    QFETCH(int, numKeys);
    QFETCH(QSize, size);
    QFETCH(int, whiteKeys);
    QFETCH(QList<QPoint>, keyAtX);

    QFrame host;
    UxKeyboard keyboard(&host);
    keyboard.numKeysSet(numKeys);
    QCOMPARE(keyboard.size(), size);
    // A negative count is treated as zero keys.
    QCOMPARE(keyboard.keyRegions().size(), std::max(numKeys, 0));
    // Outer regions in creation order: all white keys left to right, then all black keys.
    for (int i = 0; i < keyboard.keyRegions().size(); ++i) {
        const int index = keyboard.keyRegions().at(i)->index();
        // The first whiteKeys regions must be white keys and the rest black.
        QCOMPARE(UxKeyboard::isWhiteKey(index), i < whiteKeys);
        // Only neighbours in the same group are compared, since the indices start low again where
        // the black keys begin.
        if (i > 0 && (i < whiteKeys) == (i - 1 < whiteKeys))
            QVERIFY(keyboard.keyRegions().at(i - 1)->index() < index);
    }
    for (const QPoint& key : keyAtX) {
        const Key k = keyOf(keyboard, key.x());
        // The key index is printed on failure so a missing key can be named.
        QVERIFY2(k.outer, qPrintable(QString::number(key.x())));
        QCOMPARE(k.outer->pos(), QPoint(key.y(), 0));
    }
    // Only the keys are children: a rebuild leaves nothing of the old ones behind.
    QCOMPARE(keyboard.findChildren<UxRegion*>(QString(), Qt::FindDirectChildrenOnly).size(),
             keyboard.keyRegions().size());
}

void TestKeyboardKnob::keyboardKeyParts()
{
    QFrame host;
    UxKeyboard keyboard(&host);
    // Both key types get the same pressed colour; the outer region shows it, while the inner
    // region keeps the normal white or black.
    keyboard.colorWriteWhitePressed(QColor(121, 235, 241));
    keyboard.colorWriteBlackPressed(QColor(121, 235, 241));

    const Key white = keyOf(keyboard, 4);
    QVERIFY(white.button);
    // For a white key the outer region and the button are 9 by 46 and the inner region sits at the
    // origin; a black key's outer region is 6 by 26.
    QCOMPARE(white.outer->size(), QSize(9, 46));
    QCOMPARE(white.inner->pos(), QPoint(0, 0));
    QCOMPARE(white.button->size(), QSize(9, 46));
    QCOMPARE(white.outer->colorRead(), QColor(121, 235, 241));
    QCOMPARE(white.outer->borderColorRead(), QColor("grey"));
    QCOMPARE(white.inner->colorRead(), QColor("white"));
    QCOMPARE(white.inner->borderColorRead(), QColor("black"));
    QCOMPARE(white.outer->borderWidth(), 1);
    // The index is copied to each of the three parts, so any one of them identifies the key.
    QCOMPARE(white.inner->index(), 4);
    QCOMPARE(white.button->index(), 4);

    const Key black = keyOf(keyboard, 10);
    QVERIFY(black.button);
    QCOMPARE(black.outer->size(), QSize(6, 26));
    QCOMPARE(black.outer->colorRead(), QColor(121, 235, 241));
    QCOMPARE(black.inner->colorRead(), QColor("black"));
    QCOMPARE(black.button->index(), 10);
}

void TestKeyboardKnob::keyboardClicks_data()
{
    QTest::addColumn<bool>("autoKeyAction");
    // With autoKeyAction on, the keyboard changes a key's look itself on a click; with it off, the
    // signals still fire but the look stays Fresh.
    QTest::newRow("keys follow clicks") << true;
    QTest::newRow("looks left to the owner") << false;
}

void TestKeyboardKnob::keyboardClicks()
{
    QFETCH(bool, autoKeyAction);

    QFrame host;
    UxKeyboard keyboard(&host);
    keyboard.numKeysSet(24);
    keyboard.autoKeyActionWrite(autoKeyAction);
    host.show();
    QSignalSpy pressed(&keyboard, &UxKeyboard::sigKeyPressed);
    QSignalSpy released(&keyboard, &UxKeyboard::sigKeyReleased);

    const Key k = keyOf(keyboard, 13);
    const Key other = keyOf(keyboard, 12);
    // The clicks go to the QToolButton inside the UxButton.
    auto* tool = k.button->findChild<QToolButton*>();
    QVERIFY(tool);
    QTest::mousePress(tool, Qt::LeftButton);
    QCOMPARE(ints(pressed), QList<int>{13});
    QCOMPARE(lookOf(k), autoKeyAction ? Pressed : Fresh);
    QTest::mouseRelease(tool, Qt::LeftButton);
    QCOMPARE(ints(released), QList<int>{13});
    QCOMPARE(lookOf(k), autoKeyAction ? Released : Fresh);
    // A click on key 13 must not change its neighbour.
    QCOMPARE(lookOf(other), Fresh);
}

void TestKeyboardKnob::keyboardPressAndReleaseFromOutside()
{
    QFrame host;
    UxKeyboard keyboard(&host);
    QSignalSpy pressed(&keyboard, &UxKeyboard::sigKeyPressed);

    // slotPressKey and slotReleaseKey set the look directly and, as the spy shows, emit no
    // sigKeyPressed.
    keyboard.slotPressKey(3);
    QCOMPARE(lookOf(keyOf(keyboard, 3)), Pressed);
    QCOMPARE(lookOf(keyOf(keyboard, 2)), Fresh);
    QCOMPARE(lookOf(keyOf(keyboard, 4)), Fresh);
    keyboard.slotReleaseKey(3);
    QCOMPARE(lookOf(keyOf(keyboard, 3)), Released);

    // Indices that no key has change nothing.
    keyboard.slotPressKey(12);
    // The default keyboard has 12 keys, 0 to 11, so 12 and -1 match no key and change nothing.
    keyboard.slotPressKey(-1);
    for (int i = 0; i < 12; ++i)
        QCOMPARE(lookOf(keyOf(keyboard, i)), i == 3 ? Released : Fresh);
    QCOMPARE(pressed.size(), 0);
}

void TestKeyboardKnob::keyboardRebuildForgetsLooks()
{
    QFrame host;
    UxKeyboard keyboard(&host);
    keyboard.slotPressKey(0);
    keyboard.slotPressKey(7);
    // Changing the white border width rebuilds the keys, so the two keys pressed above come back
    // Fresh.
    keyboard.setBorderWidthWhite(3);
    QCOMPARE(keyboard.borderWidthWhite(), 3);
    for (int i = 0; i < 12; ++i)
        QCOMPARE(lookOf(keyOf(keyboard, i)), Fresh);
    // Keys are still wired after the rebuild, once each.
    QSignalSpy pressed(&keyboard, &UxKeyboard::sigKeyPressed);
    // slotSetInt(1) on the new button acts as a press; a single emission shows the rebuild
    // connected each new key once.
    keyOf(keyboard, 7).button->slotSetInt(1);
    QCOMPARE(ints(pressed), QList<int>{7});
    QCOMPARE(lookOf(keyOf(keyboard, 7)), Pressed);
}

// A form writes several properties before it is shown: the size follows each write at once, and when the
// form shows, every key of the last settings is there and visible, with no key of an earlier setting left.
void TestKeyboardKnob::keyboardBuiltAfterFormWritesShowsEveryKey()
{
    QFrame host;
    UxKeyboard keyboard(&host);
    keyboard.numKeysSet(126);
    // 74 × 7 + 2 with the default 9-pixel white keys.
    QCOMPARE(keyboard.size(), QSize(520, 46));
    keyboard.sizeWriteWhite(QSize(11, 50));
    // With 11-pixel white keys the step becomes 9, so the width is 74 × 9 + 2, applied at once
    // without the keyboard being shown.
    QCOMPARE(keyboard.size(), QSize(74 * 9 + 2, 50));
    keyboard.numKeysSet(24);
    // The 24 keys include 14 white ones.
    QCOMPARE(keyboard.size(), QSize(14 * 9 + 2, 50));
    host.show();

    const QList<UxRegion*> outers = keyboard.findChildren<UxRegion*>(QString(), Qt::FindDirectChildrenOnly);
    // Only the 24 keys of the last setting exist as children; none of the 126 built earlier
    // remain.
    QCOMPARE(outers.size(), 24);
    QCOMPARE(keyboard.keyRegions().size(), 24);
    for (int i = 0; i < 24; ++i) {
        const Key k = keyOf(keyboard, i);
        QVERIFY(k.button);
        // Visibility is checked per key so the failure message names any key left hidden.
        QVERIFY2(k.button->isVisible(), qPrintable(QStringLiteral("key %1 hidden").arg(i)));
        QCOMPARE(k.outer->size(), UxKeyboard::isWhiteKey(i) ? QSize(11, 50) : QSize(6, 26));
    }
}

void TestKeyboardKnob::knobDefaults()
{
    QFrame host;
    UxKnob knob(&host);
    // Defaults are 30 by 30, range 0 to 127 and value 0.
    QCOMPARE(knob.size(), QSize(30, 30));
    QCOMPARE(knob.min(), 0.0);
    QCOMPARE(knob.max(), 127.0);
    QCOMPARE(knob.value(), 0.0);
    knob.diameterWrite(23);
    QCOMPARE(knob.size(), QSize(23, 23));
    // diameterWrite resizes both the widget and its pixmap.
    QCOMPARE(knob.knobPixmap().size(), QSize(23, 23));
}

void TestKeyboardKnob::knobSetValue_data()
{
    QTest::addColumn<bool>("asDouble");
    QTest::addColumn<double>("input");
    QTest::addColumn<double>("expected");
    QTest::addColumn<QList<int>>("sigInts");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // slotInt clamps to the range and emits only when the stored value changes: -5 clamps to 0,
    // the current value, so nothing is sent.
    QTest::newRow("above max is clamped") << false << 200.0 << 127.0 << QList<int>{127};
    QTest::newRow("below min equals current") << false << -5.0 << 0.0 << QList<int>{};
    QTest::newRow("inside range") << false << 64.0 << 64.0 << QList<int>{64};
    // Through the value property a double loses its fraction: 49.9 becomes 49, and -0.9 becomes 0,
    // equal to the current value, so that row is silent.
    QTest::newRow("double truncated") << true << 49.9 << 49.0 << QList<int>{49};
    QTest::newRow("negative double truncated toward zero") << true << -0.9 << 0.0 << QList<int>{};
    QTest::newRow("huge double") << true << 1e300 << 127.0 << QList<int>{127};
    // NaN leaves the value unchanged and emits nothing.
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
    // sigDouble fires each time sigInt does and carries the same value.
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
    // Repeating the clamped 127 is silent, and so is 127.5, which also ends at 127.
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
    // setMin leaves the stored value alone, so it stays at 3, below the new minimum.
    knob.setMin(10);
    QCOMPARE(knob.value(), 3.0);
    // The next value set from outside is clamped to the new range.
    knob.slotInt(4);
    // 4 is below 10 and is clamped up to it.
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
    // Moves with no button held do nothing.
    sendMouse(&knob, QEvent::MouseMove, {10, 50});
    QCOMPARE(intSpy.size(), 0);

    sendMouse(&knob, QEvent::MouseButtonPress, {10, 100});
    sendMouse(&knob, QEvent::MouseMove, {10, 100}); // first move only records the position
    sendMouse(&knob, QEvent::MouseMove, {10, 60});  // up: +1, whatever the distance
    sendMouse(&knob, QEvent::MouseMove, {10, 59});  // up: +1
    sendMouse(&knob, QEvent::MouseMove, {40, 59});  // sideways: unchanged, still reported
    sendMouse(&knob, QEvent::MouseMove, {40, 90});  // down: -1
    sendMouse(&knob, QEvent::MouseButtonRelease, {40, 90});
    // Every move after the first reports the value, even the sideways one that left it unchanged,
    // unlike slotInt, which stays silent on a repeat. From 50 the steps are +1, +1, 0 and -1,
    // ending at 51.
    QCOMPARE(ints(intSpy), (QList<int>{51, 52, 52, 51}));
    QCOMPARE(doubles(doubleSpy), (QList<double>{51, 52, 52, 51}));
    QCOMPARE(knob.value(), 51.0);

    // After the release the next drag starts over: its first move only records.
    intSpy.clear();
    // The next drag starts from 51: its first move only records, and the upward move then steps
    // once, to 52.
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
    // At the maximum, upward moves still emit 127 each time.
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
    // At 345° the sine is negative, so x is 11 + 1.42 ≈ 12.42, giving 12.
    QTest::newRow("at max") << 5.0 << 100.0 << 100 << QPoint(12, 16);
    // 75 of a 0-to-330 range is 0.227 of the 330-degree sweep, so the angle is 15 + 75 = 90°,
    // straight left: x = 11 − 5.5 = 5.5, kept as 5, and y = 11.
    QTest::newRow("quarter sweep, pointing left") << 0.0 << 330.0 << 75 << QPoint(5, 11);
    // An empty or NaN range puts the dot at the min position, whatever the value.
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

// Runs with a full QApplication, since widgets are created and shown.
QTEST_MAIN(TestKeyboardKnob)
#include "tst_keyboardknob.moc"
