/*
 * Puts a NumEdit in the entry frame and forwards its sigInt and sigDouble unchanged. Each setter
 * first stores the property value and then passes it to the engine, so the property getters report
 * what was last written.
 */
#include "uxnumedit.h"

UxNumEdit::UxNumEdit(QWidget* parent) : UxEditBase(parent), numEdit(nullptr)
{
    numEdit.setParent(this);
    numEdit.setAlignment(Qt::AlignLeft);
    // The engine starts with the stored limits, 0 to 127 unless a form sets others.
    numEdit.setRangeLow(rangeLowValue);
    numEdit.setRangeHigh(rangeHighValue);
    connect(&numEdit, &NumEdit::sigInt, this, &UxNumEdit::slotSetIntPrivate);
    connect(&numEdit, &NumEdit::sigDouble, this, &UxNumEdit::slotSetDoublePrivate);
    configure();
    connectResizeCmd(parent, this);
    // Every form writes `value` afterwards; a field made in code starts here.
    numEdit.slotSetDouble(2.345);
}

void UxNumEdit::setFloatEnable(bool enable)
{
    floatEnableValue = enable;
    numEdit.setFloatEnable(enable);
}

void UxNumEdit::setRangeLow(double low)
{
    rangeLowValue = low;
    numEdit.setRangeLow(low);
}

void UxNumEdit::setRangeHigh(double high)
{
    rangeHighValue = high;
    numEdit.setRangeHigh(high);
}

// These relays are needed because the engine's signals are its own, not this widget's.
void UxNumEdit::slotSetIntPrivate(int value)
{
    emit sigInt(value);
}

void UxNumEdit::slotSetDoublePrivate(double value)
{
    emit sigDouble(value);
}

void UxNumEdit::slotSetText(QString text)
{
    numEdit.setText(text);
}

void UxNumEdit::slotSetInt(int value)
{
    numEdit.slotSetInt(value);
}

void UxNumEdit::slotSetDouble(double value)
{
    numEdit.slotSetDouble(value);
}
