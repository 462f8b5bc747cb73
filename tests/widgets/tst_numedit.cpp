/*
 * Tests a number field: its slots, properties, typing, arrow keys, mouse drags and its inner line
 * edit's configuration. Field builds one parentless UxNumEdit and logs every sigInt and sigDouble
 * emission as text, so a test can compare the exact order of emissions. Its helpers send synthetic
 * key, mouse and focus events to the inner edit (engine), not to the outer widget. Tests call
 * start() before acting, so the log holds only what the action under test emitted. Each *_data
 * slot adds rows that the slot of the same name reads back by column name with QFETCH.
 */
#include "numedit.h"
#include "uxlineedit.h"
#include "uxnumedit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// A number field with every emission of sigInt and sigDouble logged in order ("i12", "d12.5").
struct Field
{
    // The lambdas capture this and have no context object, so they stay connected as long as
    // widget exists. Field holds a QObject by value, so it can't be copied and the captured
    // pointer stays valid.
    Field()
    {
        QObject::connect(&widget, &UxNumEdit::sigInt, [this](int v) { log << QStringLiteral("i%1").arg(v); });
        QObject::connect(&widget, &UxNumEdit::sigDouble, [this](double v) { log << doubleEntry(v); });
    }

    // Precision 17 with 'g' makes the logged text round-trip the double. For example, 4.5 logs as
    // "d4.5" but -2.7 logs as "d-2.7000000000000002".
    static QString doubleEntry(double v) { return QStringLiteral("d%1").arg(v, 0, 'g', 17); }
    // What display() reports for a value: its integer part, then the value.
    static QStringList shownEntries(double v)
    {
        // static_cast truncates toward zero, so -2.7 yields "i-2" and 7.9 yields "i7", matching
        // the integer-mode display.
        return {QStringLiteral("i%1").arg(static_cast<int>(v)), doubleEntry(v)};
    }

    // The cast assumes lineEditObj() holds a NumEdit. Events must reach this inner edit, because
    // the outer widget does not get them.
    NumEdit* engine() { return static_cast<NumEdit*>(widget.lineEditObj()); }
    QString shown() { return engine()->text(); }

    // Sets a value and forgets what that emitted.
    void start(double value)
    {
        widget.setValue(value);
        log.clear();
    }

    // The default y of 10 matches press, release and click, so a click carries no vertical motion.
    // In these tests vertical motion is what changes the value during a drag.
    void press(int x, int y = 10) { QTest::mousePress(engine(), Qt::LeftButton, {}, QPoint(x, y)); }
    void moveTo(int x, int y) { QTest::mouseMove(engine(), QPoint(x, y)); }
    void release(int x, int y = 10) { QTest::mouseRelease(engine(), Qt::LeftButton, {}, QPoint(x, y)); }
    void click(int x = 5)
    {
        press(x);
        release(x);
    }
    // The test calls the lag slot by name instead of waiting for a timer, so each lag step happens
    // exactly where the test puts it. QVERIFY fails if no invokable member has that name.
    void lagTick() { QVERIFY(QMetaObject::invokeMethod(engine(), "slotDragLag")); }
    void key(Qt::Key k) { QTest::keyClick(engine(), k); }
    void focusOut()
    {
        // The event goes straight to the engine without moving real focus. The engine still
        // handles it as focus leaving, which evaluates the shown text (see
        // evaluationReadsShownText).
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(engine(), &out);
    }

    // Types a script into the field: plain characters as they are, '<' Backspace, '^' Up, '_' Down,
    // '\t' Tab, '\x1b' Escape, '\n' Return, '\r' the keypad's Enter.
    void type(const QString& script)
    {
        for (QChar c : script) {
            switch (c.unicode()) {
            case '<':
                key(Qt::Key_Backspace);
                break;
            case '^':
                key(Qt::Key_Up);
                break;
            case '_':
                key(Qt::Key_Down);
                break;
            case '\t':
                key(Qt::Key_Tab);
                break;
            case 0x1b:
                key(Qt::Key_Escape);
                break;
            case '\n':
                key(Qt::Key_Return);
                break;
            case '\r':
                // Enter is sent with KeypadModifier so it differs from Return. The "keypad Enter
                // does not evaluate" row relies on this.
                QTest::keyClick(engine(), Qt::Key_Enter, Qt::KeypadModifier);
                break;
            default:
                // Any other character is clicked as its Latin-1 key. Letters and blanks reach the
                // field this way and are expected to have no effect.
                QTest::keyClick(engine(), c.toLatin1());
                break;
            }
        }
    }

    // Horizontal position, in the engine's coordinates, inside character `index` of `text` (or of the
    // decimal places that the step choice imagines right of it).
    int xOfChar(const QString& text, int index)
    {
        // horizontalAdvance of the first index characters gives the left edge of that character,
        // and +1 moves one pixel inside it. For index 0 the result is x = 1.
        return QFontMetrics(engine()->font()).horizontalAdvance(text.left(index)) + 1;
    }

    // The widget has no parent and is never shown, which is why initTestCase silences the debug
    // logging.
    UxNumEdit widget{nullptr};
    QStringList log;
};

} // namespace

// QTest runs the private slots in declaration order. Each *_data slot supplies the rows for the
// slot named the same without the suffix.
class TestNumEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void freshField();
    void settingSlots_data();
    void settingSlots();
    void valuesBeyondIntRange_data();
    void valuesBeyondIntRange();
    void propertyWritesConnectNothing();
    void floatEnableShowsPoint();
    void typing_data();
    void typing();
    void evaluationReadsShownText_data();
    void evaluationReadsShownText();
    void arrowKeys_data();
    void arrowKeys();
    void stepFromDigitUnderPress_data();
    void stepFromDigitUnderPress();
    void tinyStepsAndHugeValuesSnapSafely_data();
    void tinyStepsAndHugeValuesSnapSafely();
    void pressAndReleaseWithoutMotion();
    void dragByPixels();
    void horizontalMovesInIntegerMode();
    void dragStopsAtLimits();
    void releaseTakesBackTheLastTwentyMs();
    void keysIgnoredWhileDragging();
    void focusInMakesFieldFresh();
    void tabStaysInField();
    void pressWhileTypingDropsTheTyping();
    void configurationOfTheInnerEdit();
    void sizeToParent();
    void rescaleSetsFontPixelSize_data();
    void rescaleSetsFontPixelSize();
    void lineEditTextIsOnlyStored();
};

// Runs once before any test.
void TestNumEdit::initTestCase()
{
    // Fields made without a parent report that they join no scaling chain; that is expected here.
    QLoggingCategory::setFilterRules(QStringLiteral("tarsin.widgets.debug=false"));
}

// A new field holds 2.345 but shows "2", because integer mode truncates the display. The range
// defaults to 0 to 127.
void TestNumEdit::freshField()
{
    Field f;
    QCOMPARE(f.widget.value(), 2.345);
    QCOMPARE(f.shown(), QStringLiteral("2"));
    QCOMPARE(f.widget.property("floatEnable").toBool(), false);
    QCOMPARE(f.widget.property("rangeLow").toDouble(), 0.0);
    QCOMPARE(f.widget.property("rangeHigh").toDouble(), 127.0);
    QCOMPARE(f.engine()->parent(), &f.widget);
    QCOMPARE(f.engine()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    QCOMPARE(f.engine()->cursor().shape(), Qt::ArrowCursor); // not the text-edit pointer
}

void TestNumEdit::settingSlots_data()
{
    QTest::addColumn<bool>("useInt");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("next");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("log");

    // The change check compares with the last integer it sent, which the start value set to 3 or 0.
    QTest::newRow("same value emits nothing") << false << 3.0 << 3.0 << "3" << QStringList{};
    // With a new integer part the pair is sent, then mirrored as d, i. The trailing i4 is the one
    // the change check lets through, because 4 differs from the 3 sent last.
    QTest::newRow("new integer part")
        << false << 3.0 << 4.5 << "4" << QStringList{"i4", "d4.5", "d4.5", "i4"};
    // Only the integer part is unchanged, so the change check drops the trailing i3.
    QTest::newRow("same integer part") << false << 3.0 << 3.5 << "3" << QStringList{"i3", "d3.5", "d3.5"};
    // slotSetInt stores 500 although rangeHigh is 127, so this path applies no clamping.
    QTest::newRow("int slot ignores the range")
        << true << 0.0 << 500.0 << "500" << QStringList{"i500", "d500", "d500", "i500"};
    QTest::newRow("int slot same value") << true << 7.0 << 7.0 << "7" << QStringList{};
    QTest::newRow("negative truncates toward zero")
        << false << 0.0 << -2.7 << "-2"
        << QStringList{"i-2", "d-2.7000000000000002", "d-2.7000000000000002", "i-2"};
    // Non-finite input leaves the value, the display and the log untouched.
    QTest::newRow("NaN is refused") << false << 3.0 << qQNaN() << "3" << QStringList{};
    QTest::newRow("infinity is refused") << false << 3.0 << qInf() << "3" << QStringList{};
}

void TestNumEdit::settingSlots()
{
    QFETCH(bool, useInt);
    QFETCH(double, start);
    QFETCH(double, next);
    QFETCH(QString, shown);
    QFETCH(QStringList, log);

    Field f;
    f.start(start);
    if (useInt)
        f.widget.slotSetInt(static_cast<int>(next));
    else
        f.widget.slotSetDouble(next);
    QCOMPARE(f.log, log);
    QCOMPARE(f.shown(), shown);
    // NaN and infinity rows expect the start value to survive.
    QCOMPARE(f.widget.value(), std::isfinite(next) ? next : start);
}

void TestNumEdit::valuesBeyondIntRange_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("asInt");

    // The int signal saturates at the int limits while value() keeps the full double. 2147483648.0
    // is one past the int maximum and still reports the maximum.
    QTest::newRow("above") << 1e12 << std::numeric_limits<int>::max();
    QTest::newRow("below") << -1e12 << std::numeric_limits<int>::min();
    QTest::newRow("just above") << 2147483648.0 << std::numeric_limits<int>::max();
    QTest::newRow("largest double") << std::numeric_limits<double>::max() << std::numeric_limits<int>::max();
}

void TestNumEdit::valuesBeyondIntRange()
{
    QFETCH(double, value);
    QFETCH(int, asInt);

    Field f;
    QSignalSpy ints(&f.widget, &UxNumEdit::sigInt);
    f.widget.slotSetDouble(value);
    QCOMPARE(f.widget.value(), value);
    QCOMPARE(f.shown(), QString::number(asInt));
    // This check makes sure the loop below compares at least one emission.
    QVERIFY(!ints.isEmpty());
    for (const auto& emitted : ints)
        QCOMPARE(emitted.at(0).toInt(), asInt);
}

void TestNumEdit::propertyWritesConnectNothing()
{
    // Writing the properties again and again must not add connections: one change still reaches a
    // receiver as exactly one sequence of signals.
    Field f;
    for (int round = 0; round < 3; ++round) {
        // The value changes each round (10, 11, 12), so every write is a real change.
        f.widget.setProperty("value", 10.0 + round);
        f.widget.setProperty("floatEnable", false);
        f.widget.setProperty("rangeLow", -5.0);
        f.widget.setProperty("rangeHigh", 100.0);
        f.widget.setProperty("font", QFont(QStringLiteral("Verdana"), 8));
        f.widget.setProperty("size", QSize(35, 23));
        f.widget.setProperty("textColor", QColor(121, 235, 241));
        f.widget.setProperty("leftMargin", 5);
        f.widget.setProperty("sizeToParent", false);
    }
    f.log.clear();
    f.widget.slotSetDouble(20.0);
    // Four entries are expected: exactly one sequence for one change, with no duplicates from
    // repeated property writes.
    QCOMPARE(f.log, (QStringList{"i20", "d20", "d20", "i20"}));
}

void TestNumEdit::floatEnableShowsPoint()
{
    Field f;
    f.start(1.0);
    f.widget.setFloatEnable(true);
    // Turning float mode on redraws a whole value with a trailing point and reports it once, as
    // the pair "i1", "d1".
    QCOMPARE(f.shown(), QStringLiteral("1."));
    QCOMPARE(f.log, (QStringList{"i1", "d1"}));
    QCOMPARE(f.widget.floatEnable(), true);
}

void TestNumEdit::typing_data()
{
    QTest::addColumn<bool>("floatMode");
    QTest::addColumn<double>("low");
    QTest::addColumn<QString>("script");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");

    QTest::newRow("digits replace the value") << false << 0.0 << "42\n" << 42.0 << "42";
    QTest::newRow("above the range") << false << 0.0 << "500\n" << 127.0 << "127";
    // A minus sign alone evaluates to 0, which lies inside the range because low is -24.
    QTest::newRow("minus alone") << false << -24.0 << "-\n" << 0.0 << "0";
    // A lone point in float mode evaluates to 0 and shows as "0.".
    QTest::newRow("point alone") << true << 0.0 << ".\n" << 0.0 << "0.";
    QTest::newRow("below the range") << false << -24.0 << "-30\n" << -24.0 << "-24";
    QTest::newRow("negative") << false << -24.0 << "-5\n" << -5.0 << "-5";
    // The literal is split so that "\x1b" and "2" stay two characters. Written together, "\x1b2"
    // would be read as one hexadecimal escape.
    QTest::newRow("letters, blank, Tab and Escape do nothing") << false << 0.0
                                                               << "4a \t\x1b"
                                                                  "2\n"
                                                               << 42.0 << "42";
    QTest::newRow("backspace edits") << false << 0.0 << "43<2\n" << 42.0 << "42";
    // Integer mode stores the typed fraction 7.9 as the value but shows only "7".
    QTest::newRow("fraction in integer mode") << false << 0.0 << "7.9\n" << 7.9 << "7";
    QTest::newRow("fraction in float mode") << true << 0.0 << "1.25\n" << 1.25 << "1.25";
    // "1-2" doesn't parse as a number, so it reads as 0, which is inside the range because low is
    // -1.
    QTest::newRow("not a number reads as 0") << false << -1.0 << "1-2\n" << 0.0 << "0";
    QTest::newRow("Up keeps the field fresh") << false << 0.0 << "^7\n" << 7.0 << "7";
    // Keypad Enter leaves the value at the start value 10 while the typed "42" stays on screen.
    QTest::newRow("keypad Enter does not evaluate") << false << 0.0 << "42\r" << 10.0 << "42";
}

void TestNumEdit::typing()
{
    QFETCH(bool, floatMode);
    QFETCH(double, low);
    QFETCH(QString, script);
    QFETCH(double, value);
    QFETCH(QString, shown);

    Field f;
    f.widget.setFloatEnable(floatMode);
    f.widget.setRangeLow(low);
    f.start(10.0);
    f.click(); // a click leaves the field fresh: the first digit clears it
    f.type(script);
    QCOMPARE(f.widget.value(), value);
    QCOMPARE(f.shown(), shown);
    // Only Return evaluates, so only those scripts must end with the shown pair. For 7.9 that pair
    // is "i7", "d7.9".
    if (script.endsWith(QLatin1Char('\n')))
        QCOMPARE(f.log.mid(f.log.size() - 2), Field::shownEntries(value));
}

void TestNumEdit::evaluationReadsShownText_data()
{
    QTest::addColumn<bool>("floatMode");
    QTest::addColumn<double>("set");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("evaluated");

    QTest::newRow("integer mode keeps the fraction until evaluated") << false << 12.7 << "12" << 12.0;
    // The shown text is 1.23456789, and evaluation then reads that shorter text back as the value.
    QTest::newRow("float mode rounds to ten digits") << true << 1.23456789012 << "1.23456789" << 1.23456789;
    QTest::newRow("whole value in float mode") << true << 3.0 << "3." << 3.0;
    // Exponent forms whose mantissa has no point get a trailing point, such as "1e-05.". "1.5e+12"
    // already contains a point and gets none.
    QTest::newRow("small exponent") << true << 1e-05 << "1e-05." << 1e-05;
    QTest::newRow("negative exponent") << true << -3e-07 << "-3e-07." << -3e-07;
    QTest::newRow("large exponent") << true << 2e+12 << "2e+12." << 2e+12;
    QTest::newRow("exponent with a fraction") << true << 1.5e+12 << "1.5e+12" << 1.5e+12;
}

void TestNumEdit::evaluationReadsShownText()
{
    QFETCH(bool, floatMode);
    QFETCH(double, set);
    QFETCH(QString, shown);
    QFETCH(double, evaluated);

    Field f;
    // The range is widened so that ±2e12 is not clamped when the text is evaluated.
    f.widget.setRangeLow(-1e13);
    f.widget.setRangeHigh(1e13);
    f.widget.setFloatEnable(floatMode);
    f.start(set);
    QCOMPARE(f.shown(), shown);
    QCOMPARE(f.widget.value(), set);

    // Until this evaluation, value() keeps the exact set value even though the display is shorter.
    f.focusOut();
    QCOMPARE(f.widget.value(), evaluated);
    QCOMPARE(f.shown(), shown);

    // Return evaluates the same way.
    f.start(set);
    // The click leaves the field fresh, and a bare Return then evaluates the unchanged shown text.
    f.click();
    f.type(QStringLiteral("\n"));
    QCOMPARE(f.widget.value(), evaluated);
}

void TestNumEdit::arrowKeys_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("start");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<double>("value");

    // Up first snaps 12.7 to 12, then adds one unit to reach 13. Down snaps it to 12 and subtracts
    // one to reach 11.
    QTest::newRow("Up snaps first") << 0.0 << 127.0 << 12.7 << "^" << 13.0;
    QTest::newRow("Down snaps first") << 0.0 << 127.0 << 12.7 << "_" << 11.0;
    QTest::newRow("Up at the top") << 0.0 << 127.0 << 127.0 << "^^" << 127.0;
    QTest::newRow("Down at the bottom") << -24.0 << 24.0 << -24.0 << "_" << -24.0;
    // A value of 500 outside the range is brought back to the high limit 127.
    QTest::newRow("outside the range comes back into it") << 0.0 << 127.0 << 500.0 << "_" << 127.0;
    // With low 50 above high 10, the expected result is the high limit.
    QTest::newRow("low above high gives high") << 50.0 << 10.0 << 30.0 << "^" << 10.0;
    // Snapping goes toward zero: -3.5 becomes -3, and Up then gives -2.
    QTest::newRow("snap toward zero below zero") << -24.0 << 24.0 << -3.5 << "^" << -2.0;
}

void TestNumEdit::arrowKeys()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, start);
    QFETCH(QString, keys);
    QFETCH(double, value);

    Field f;
    f.widget.setRangeLow(low);
    f.widget.setRangeHigh(high);
    f.start(start);
    f.type(keys);
    QCOMPARE(f.widget.value(), value);
    // These rows are all whole numbers in integer mode, so QString::number gives the expected
    // text.
    QCOMPARE(f.shown(), QString::number(value));
    QCOMPARE(f.log.mid(f.log.size() - 2), Field::shownEntries(value));
}

void TestNumEdit::stepFromDigitUnderPress_data()
{
    QTest::addColumn<int>("charIndex");
    QTest::addColumn<QString>("afterUp");
    QTest::addColumn<QString>("snapped");

    // The field shows "2.345"; index 5 is one character width right of the text.
    QTest::newRow("units") << 0 << "3."
                           << "2.";
    // A press on the point picks a step of 0.1, the same as the first decimal.
    QTest::newRow("point counts as the first decimal") << 1 << "2.4"
                                                       << "2.3";
    QTest::newRow("first decimal") << 2 << "2.4"
                                   << "2.3";
    QTest::newRow("second decimal") << 3 << "2.35"
                                    << "2.34";
    QTest::newRow("third decimal") << 4 << "2.346"
                                   << "2.345";
    // Index 5 lies one character past the text, so the step is one place smaller again: 0.0001.
    QTest::newRow("right of the text") << 5 << "2.3451"
                                       << "2.345";
}

void TestNumEdit::stepFromDigitUnderPress()
{
    QFETCH(int, charIndex);
    QFETCH(QString, afterUp);
    QFETCH(QString, snapped);

    Field f;
    f.widget.setFloatEnable(true);
    f.start(2.345);
    QCOMPARE(f.shown(), QStringLiteral("2.345"));
    // The press position is inside the character at charIndex, which is what chooses the step.
    const int x = f.xOfChar(f.shown(), charIndex);

    // Two moves without vertical motion: the first snaps to the step, the second shows it.
    f.press(x);
    f.moveTo(x, 10);
    f.moveTo(x, 10);
    QCOMPARE(f.shown(), snapped);
    // With no lag tick, release restores the value of the press, so the display goes back to
    // "2.345". The chosen step stays for the Up key that follows.
    f.release(x);
    QCOMPARE(f.shown(), QStringLiteral("2.345"));

    f.key(Qt::Key_Up);
    QCOMPARE(f.shown(), afterUp);
}

void TestNumEdit::tinyStepsAndHugeValuesSnapSafely_data()
{
    QTest::addColumn<bool>("floatMode");
    QTest::addColumn<double>("start");
    QTest::addColumn<int>("decimals"); // decimal places right of the point under the press; -1 for units
    QTest::addColumn<double>("afterUp");

    // A press far right of the text picks a step so small that value / step leaves the int range.
    QTest::newRow("eleven decimals") << true << 2.345 << 11 << 2.345 + 1e-11;
    // A step of 1e-60 is far below the precision of the double near 2.345, so Up leaves the value
    // unchanged.
    QTest::newRow("sixty decimals") << true << 2.345 << 60 << 2.345;
    // In integer mode a value beyond the int range is snapped to whole units just the same.
    QTest::newRow("integer beyond int range") << false << 5e9 << -1 << 5e9 + 1;
    // Snapping toward zero turns -5e9-0.5 into -5e9, and Up then gives -5e9+1.
    QTest::newRow("negative integer beyond int range") << false << -5e9 - 0.5 << -1 << -5e9 + 1;
}

void TestNumEdit::tinyStepsAndHugeValuesSnapSafely()
{
    QFETCH(bool, floatMode);
    QFETCH(double, start);
    QFETCH(int, decimals);
    QFETCH(double, afterUp);

    Field f;
    f.widget.setProperty("size", QSize(800, 20));
    f.widget.setRangeLow(-1e10);
    f.widget.setRangeHigh(1e10);
    f.widget.setFloatEnable(floatMode);
    f.start(start);
    const QString shown = f.shown();
    const int point = shown.indexOf(QLatin1Char('.'));
    // The text is padded with zeros to the requested number of decimals. "2.345" with 11 decimals
    // becomes the 13 characters "2.34500000000". In integer mode point is -1, and the text is left
    // as it is.
    const QString padded = shown.leftJustified(point + 1 + decimals, QLatin1Char('0'));
    // With no decimals the press lands at x 1, over the units digit.
    const int x = decimals < 0 ? 1 : f.xOfChar(padded, point + decimals);
    QVERIFY(x < f.engine()->width());

    f.press(x);
    f.moveTo(x, 10); // snaps to the step
    f.release(x);
    f.key(Qt::Key_Up);
    // The relative tolerance of 1e-15 allows for rounding in the addition of the step.
    QVERIFY2(std::fabs(f.widget.value() - afterUp) <= std::fabs(afterUp) * 1e-15,
             qPrintable(QString::number(f.widget.value(), 'g', 17)));
}

void TestNumEdit::pressAndReleaseWithoutMotion()
{
    Field f;
    f.start(33.0);
    f.press(5);
    QVERIFY(f.log.isEmpty());
    f.release(5);
    // The press emits nothing. The release reports the unchanged value once.
    QCOMPARE(f.log, (QStringList{"i33", "d33"}));
    QCOMPARE(f.widget.value(), 33.0);
    // The field is fresh now: the next digit replaces the text.
    f.type(QStringLiteral("8"));
    QCOMPARE(f.shown(), QStringLiteral("8"));
}

void TestNumEdit::dragByPixels()
{
    Field f;
    f.start(10.0);
    f.press(5, 10);
    f.moveTo(5, 10); // first move only records the position
    QVERIFY(f.log.isEmpty());
    f.moveTo(5, 5); // up five pixels
    // In integer mode each pixel of upward motion adds one unit: 10 + 5 = 15.
    QCOMPARE(f.shown(), QStringLiteral("15"));
    QCOMPARE(f.log, (QStringList{"i15", "d15"}));
    f.moveTo(5, 8); // down three
    QCOMPARE(f.widget.value(), 12.0);
    f.moveTo(9, 8); // sideways after a vertical move: one step down
    QCOMPARE(f.widget.value(), 11.0);
    f.release(9, 8);
}

void TestNumEdit::horizontalMovesInIntegerMode()
{
    Field f;
    f.start(10.0);
    f.press(5, 10);
    f.moveTo(6, 10);
    f.moveTo(7, 10);
    f.moveTo(8, 10);
    QCOMPARE(f.widget.value(), 10.0);
    // Three moves produce two pairs, because the first move only records the position.
    QCOMPARE(f.log, (QStringList{"i10", "d10", "i10", "d10"})); // every shown value is reported
    f.release(8, 10);
}

void TestNumEdit::dragStopsAtLimits()
{
    Field f;
    f.widget.setRangeLow(-5.0);
    f.widget.setRangeHigh(20.0);
    f.start(18.0);
    f.press(5, 50);
    f.moveTo(5, 50);
    f.moveTo(5, 40);
    // Moving up 10 pixels from 18 would pass 20, so the value stops at the high limit.
    QCOMPARE(f.widget.value(), 20.0);
    f.moveTo(5, 90);
    // Moving down 50 pixels would go far below -5, so the value stops at the low limit.
    QCOMPARE(f.widget.value(), -5.0);
    f.release(5, 90);
}

void TestNumEdit::releaseTakesBackTheLastTwentyMs()
{
    Field f;
    f.start(10.0);
    f.press(5, 50);
    f.moveTo(5, 50);
    f.moveTo(5, 45);
    QCOMPARE(f.widget.value(), 15.0);
    f.lagTick(); // lagged: the press value 10; snapshot 15
    f.moveTo(5, 42);
    f.lagTick(); // lagged 15, snapshot 18
    f.moveTo(5, 40);
    QCOMPARE(f.widget.value(), 20.0);
    f.log.clear();
    f.release(5, 40);
    // The release goes back to the value lagged by two ticks, 15, even though the drag reached 20.
    QCOMPARE(f.widget.value(), 15.0);
    QCOMPARE(f.shown(), QStringLiteral("15"));
    QCOMPARE(f.log, (QStringList{"i15", "d15"}));

    // With fewer than two ticks the release restores the value of the press.
    f.press(5, 50);
    f.moveTo(5, 50);
    f.moveTo(5, 30);
    f.lagTick();
    f.release(5, 30);
    // Only one tick happened, so the value of this press (15) is restored.
    QCOMPARE(f.widget.value(), 15.0);
}

void TestNumEdit::keysIgnoredWhileDragging()
{
    Field f;
    f.start(10.0);
    f.press(5, 50);
    f.moveTo(5, 50);
    f.moveTo(5, 48);
    f.type(QStringLiteral("^7"));
    // The Up key and the digit are both ignored during the drag, so only the 2-pixel move counts.
    QCOMPARE(f.widget.value(), 12.0);
    QCOMPARE(f.shown(), QStringLiteral("12"));
    f.release(5, 48);
}

void TestNumEdit::focusInMakesFieldFresh()
{
    Field f;
    f.start(10.0);
    f.type(QStringLiteral("5")); // not fresh yet: the digit is inserted into the shown text
    QCOMPARE(f.shown(), QStringLiteral("105"));

    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(f.engine(), &in);
    f.type(QStringLiteral("9\n"));
    QCOMPARE(f.widget.value(), 9.0);
    QCOMPARE(f.shown(), QStringLiteral("9"));
}

void TestNumEdit::tabStaysInField()
{
    // focusWidget is only tracked for an active window, so the window is shown and activated
    // first.
    QWidget window;
    auto* first = new UxNumEdit(&window);
    // The second field is a focus target that Tab could move to. The test expects focus to stay in
    // the first.
    auto* second = new UxNumEdit(&window);
    second->move(0, 30);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    first->lineEditObj()->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), first->lineEditObj());

    QTest::keyClick(first->lineEditObj(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), first->lineEditObj());
    QTest::keyClick(first->lineEditObj(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), first->lineEditObj());
}

void TestNumEdit::pressWhileTypingDropsTheTyping()
{
    Field f;
    f.start(10.0);
    f.click();
    f.type(QStringLiteral("55"));
    QCOMPARE(f.shown(), QStringLiteral("55"));
    f.click();
    // The second click drops the typed "55" without evaluating it, and the old value 10 comes
    // back.
    QCOMPARE(f.shown(), QStringLiteral("10"));
    QCOMPARE(f.widget.value(), 10.0);
}

void TestNumEdit::configurationOfTheInnerEdit()
{
    Field f;
    f.widget.setProperty("textColor", QColor(121, 235, 241));
    f.widget.setProperty("leftMargin", 5);
    f.widget.setProperty("topMargin", -1);
    f.widget.setProperty("rightMargin", 2);
    f.widget.setProperty("bottomMargin", 3);
    f.widget.setProperty("font", QFont(QStringLiteral("Verdana"), 8));
    f.widget.setProperty("size", QSize(35, 23));

    QLineEdit* edit = f.engine();
    QCOMPARE(edit->styleSheet(),
             QStringLiteral("QLineEdit{background : transparent; color : rgb(121, 235, 241); }"));
    // The four margin properties are passed through to textMargins unchanged, including the
    // negative top margin.
    QCOMPARE(edit->textMargins(), QMargins(5, -1, 2, 3));
    QCOMPARE(edit->font().family(), QStringLiteral("Verdana"));
    QCOMPARE(edit->font().pointSize(), 8);
    // The size property resizes both the inner edit and the outer widget.
    QCOMPARE(edit->size(), QSize(35, 23));
    QCOMPARE(f.widget.size(), QSize(35, 23));
    QCOMPARE(f.widget.property("size").toSize(), QSize(35, 23));
    QCOMPARE(f.widget.property("font").value<QFont>().pointSize(), 8);
}

void TestNumEdit::sizeToParent()
{
    QWidget holder;
    holder.resize(31, 18);
    auto* field = new UxNumEdit(&holder);
    field->move(-2, -3);
    // With a parent, the field moves to the origin and takes the parent's full size, and so does
    // its inner edit.
    field->setProperty("sizeToParent", true);
    QCOMPARE(field->pos(), QPoint(0, 0));
    QCOMPARE(field->size(), QSize(31, 18));
    QCOMPARE(field->lineEditObj()->size(), QSize(31, 18));

    // Without a parent nothing is resized or moved.
    UxLineEdit lone(nullptr);
    lone.move(4, 4);
    lone.setProperty("size", QSize(50, 10));
    lone.setProperty("sizeToParent", true);
    lone.setProperty("leftMargin", 1);
    QCOMPARE(lone.pos(), QPoint(4, 4));
    QCOMPARE(lone.size(), QSize(50, 10));
}

void TestNumEdit::rescaleSetsFontPixelSize_data()
{
    QTest::addColumn<float>("ratio");
    QTest::addColumn<int>("pixelSize");

    QTest::newRow("double") << 2.0f << 18;
    QTest::newRow("truncated") << 1.5f << 13;
    // The scaled pixel size is truncated, and it never drops below one pixel even at tiny ratios.
    QTest::newRow("never below one pixel") << 0.05f << 1;
}

void TestNumEdit::rescaleSetsFontPixelSize()
{
    QFETCH(float, ratio);
    QFETCH(int, pixelSize);

    Field f;
    f.widget.setGeometry(0, 0, 40, 20);
    // The current geometry of 40x20 is recorded as the base that resizeRequest scales.
    f.widget.storeCurrentSize();
    f.widget.resizeRequest(ratio);
    QCOMPARE(f.engine()->font().pixelSize(), pixelSize);
    // After rescaling, the inner edit follows the outer widget's frame size.
    QCOMPARE(f.engine()->size(), f.widget.frameSize());
}

void TestNumEdit::lineEditTextIsOnlyStored()
{
    UxLineEdit edit(nullptr);
    edit.lineEditObj()->setText(QStringLiteral("typed"));
    // The text property is stored on its own and is not copied into the inner edit. Each side
    // keeps its own text.
    edit.setProperty("text", QStringLiteral("stored"));
    QCOMPARE(edit.property("text").toString(), QStringLiteral("stored"));
    QCOMPARE(edit.lineEditObj()->text(), QStringLiteral("typed"));
    QCOMPARE(edit.lineEditObj()->parent(), &edit);
    QCOMPARE(edit.lineEditObj()->size(), QSize(100, 20));
}

// QTEST_MAIN builds the application object and runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestNumEdit)
#include "tst_numedit.moc"
