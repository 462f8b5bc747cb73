#include "numedit.h"

#include "uxtoolscommon.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>

namespace {

// Beyond 2^53 every double is a whole number: a snap can no longer change the value there.
constexpr double kWholeNumbersFrom = 9007199254740992.0;

// The walk that picks the step adds characters until they reach the press position; this bounds it for
// fonts whose digits measure no width at all. Far more decimals than a double can hold.
constexpr int kLongestWalk = 400;

} // namespace

NumEdit::NumEdit(QWidget* parent) : QLineEdit(parent)
{
    // The pointer over a number field is its parent's, not the text-edit pointer of a line edit.
    unsetCursor();
    connect(&lagTimer, &QTimer::timeout, this, &NumEdit::slotDragLag);
}

void NumEdit::setFloatEnable(bool enable)
{
    floatEnable = enable;
    display();
}

void NumEdit::slotDragLag()
{
    laggedValue = lagSnapshot;
    lagSnapshot = val;
}

void NumEdit::slotSetInt(int value)
{
    setValueFromSlot(static_cast<double>(value));
}

void NumEdit::slotSetDouble(double value)
{
    setValueFromSlot(value);
}

void NumEdit::setValueFromSlot(double v)
{
    // NaN or an infinity cannot be shown, read back or stored in a preset: keep the current value.
    if (!std::isfinite(v))
        return;
    if (v == val)
        return;
    val = v;
    display();
    emit sigDouble(val);
    sigIntCheck();
}

void NumEdit::sigIntCheck()
{
    const int current = UxToolsCommon::truncToInt(val);
    if (current != lastInt) {
        lastInt = current;
        emit sigInt(current);
    }
}

void NumEdit::display()
{
    emit sigInt(UxToolsCommon::truncToInt(val));
    emit sigDouble(val);
    setText(valueString());
}

QString NumEdit::valueString() const
{
    if (!floatEnable)
        return QStringLiteral("%1").arg(UxToolsCommon::truncToInt(val), 0, 10);
    QString text = QStringLiteral("%1").arg(val, 0, 'g', 10, QLatin1Char(' '));
    // A whole value still shows that the field is fractional.
    if (!text.contains(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

void NumEdit::evaluate()
{
    QString shown = text();
    bool ok = false;
    double parsed = shown.toDouble(&ok);
    // A value in exponent form is shown with the point that marks a fractional field appended ("1e-05."),
    // which is not a number as it stands.
    if (!ok && shown.endsWith(QLatin1Char('.'))) {
        shown.chop(1);
        parsed = shown.toDouble(&ok);
    }
    val = ok && !std::isnan(parsed) ? parsed : 0.0;
    rangeLimit();
    display();
}

void NumEdit::rangeLimit()
{
    if (rangeLow > val)
        val = rangeLow;
    if (val > rangeHigh)
        val = rangeHigh;
}

void NumEdit::trimToModVal()
{
    const double k = 1.0 / step;
    const double scaled = val * k;
    // A tiny step (a press far right of the text) or a huge value makes the product too large for any
    // integer type; at that size it is already whole, so the value is a multiple of the step as it is.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= kWholeNumbersFrom)
        return;
    val = std::trunc(scaled) / k;
}

void NumEdit::calcModVal(QPoint pos)
{
    if (!floatEnable) {
        step = 1.0;
        dragIncrement = 0.0;
        return;
    }
    // Walk the shown text until it reaches the press; positions right of the text count as further
    // decimal places.
    const QFontMetrics metrics(font());
    QString work = valueString();
    QString prefix;
    int pointIndex = -1;
    int index = 0;
    for (;; ++index) {
        if (index >= work.size())
            work.append(QLatin1Char('0'));
        const QChar c = work.at(index);
        prefix.append(c);
        if (c == QLatin1Char('.')) {
            pointIndex = index;
            continue;
        }
        if (metrics.horizontalAdvance(prefix) > pos.x() || index >= kLongestWalk)
            break;
    }
    step = pointIndex < 0 ? 1.0 : std::pow(10.0, pointIndex - index);
}

void NumEdit::focusInExec()
{
    freshFocus = true;
    moveCount = 0;
    editMode = Idle;
}

bool NumEdit::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        calcModVal(static_cast<QMouseEvent*>(e)->position().toPoint());
        buttonDown = true;
        lagSnapshot = val;
        laggedValue = val;
        lagTimer.setInterval(20);
        lagTimer.start();
        break;
    case QEvent::MouseButtonRelease:
        // The value of 20 to 40 ms ago: the motion of the hand while letting go is not taken.
        lagTimer.stop();
        val = laggedValue;
        rangeLimit();
        display();
        buttonDown = false;
        focusInExec();
        break;
    case QEvent::MouseMove:
        mouseMoved(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
        return true;
    case QEvent::KeyPress:
        return keyPressed(static_cast<QKeyEvent*>(e));
    default:
        break;
    }
    return QLineEdit::event(e);
}

void NumEdit::mouseMoved(const QPoint& globalPos)
{
    cursorPos = globalPos;
    if (!buttonDown)
        return;
    if (editMode == Idle) {
        // The first move only snaps to the step and records where the hand is.
        ++moveCount;
        if (moveCount > 1)
            editMode = Dragging;
        trimToModVal();
    }
    if (editMode == Dragging) {
        const int dy = cursorPos.y() - previousPos.y();
        if (dy != 0) {
            val -= dy * step;
            dragIncrement = -step;
        } else {
            val += dragIncrement;
        }
        rangeLimit();
        display();
    }
    previousPos = cursorPos;
}

bool NumEdit::keyPressed(QKeyEvent* e)
{
    if (editMode == Dragging)
        return true;
    const int key = e->key();
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Minus || key == Qt::Key_Period) {
        if (freshFocus && editMode == Idle) {
            // The first character typed after a focus-in or a click replaces the shown value.
            freshFocus = false;
            editMode = Typing;
            clear();
            QFocusEvent focusIn(QEvent::FocusIn, focusReason);
            QLineEdit::focusInEvent(&focusIn);
        }
        return QLineEdit::event(e);
    }
    switch (key) {
    case Qt::Key_Return: {
        focusInExec();
        QFocusEvent focusOut(QEvent::FocusOut, focusReason);
        focusOutEvent(&focusOut);
        return QLineEdit::event(e);
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
        trimToModVal();
        val += key == Qt::Key_Up ? step : -step;
        rangeLimit();
        display();
        return QLineEdit::event(e);
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Enter:
        return QLineEdit::event(e);
    default:
        // Letters, Tab, Escape and the like do nothing here; Tab does not leave the field either.
        return true;
    }
}

void NumEdit::focusInEvent(QFocusEvent* e)
{
    // The line edit's own focus-in handling waits for the first typed character.
    focusInExec();
    focusReason = e->reason();
}

void NumEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    evaluate();
}
