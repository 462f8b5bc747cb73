#pragma once

#include "numedit.h"
#include "uxeditbase.h"
#include "widgetsexport.h"

// The number field of the forms: a NumEdit inside the library's entry frame. Every value the engine shows
// is re-emitted, in the same order, as this widget's sigInt and sigDouble.
class TARSIN_WIDGETS_EXPORT UxNumEdit : public UxEditBase
{
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue)
    Q_PROPERTY(bool floatEnable READ floatEnable WRITE setFloatEnable)
    Q_PROPERTY(double rangeLow READ rangeLow WRITE setRangeLow)
    Q_PROPERTY(double rangeHigh READ rangeHigh WRITE setRangeHigh)

public:
    explicit UxNumEdit(QWidget* parent);

    double value() const { return numEdit.value(); }
    void setValue(double value) { slotSetDouble(value); }
    bool floatEnable() const { return floatEnableValue; }
    void setFloatEnable(bool enable);
    // New limits apply to later edits only: the current value is not limited again and nothing is emitted.
    double rangeLow() const { return rangeLowValue; }
    void setRangeLow(double low);
    double rangeHigh() const { return rangeHighValue; }
    void setRangeHigh(double high);

    QLineEdit* lineEditObj() override { return &numEdit; }

signals:
    void sigInt(int val);
    void sigDouble(double val);

private slots:
    void slotSetIntPrivate(int value);
    void slotSetDoublePrivate(double value);

public slots:
    // Shows the text only; value and signals are unchanged.
    void slotSetText(QString text);
    void slotSetInt(int value);
    void slotSetDouble(double value);

private:
    NumEdit numEdit;
    bool floatEnableValue = false;
    double rangeLowValue = 0;
    double rangeHighValue = 127;
};
