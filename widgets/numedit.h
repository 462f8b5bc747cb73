#pragma once

#include "widgetsexport.h"

#include <QLineEdit>
#include <QPoint>
#include <QTimer>

class QFocusEvent;

// The editing engine of a number field: a line edit whose value is a double, shown as an integer or as a
// decimal number, and changed by typing, by the Up and Down keys or by dragging vertically. The step of keys
// and drag is picked at each press from the digit under the mouse; a 20 ms lag timer takes back the motion
// of the hand during the release. Every shown value is reported with sigInt and sigDouble.
class TARSIN_WIDGETS_EXPORT NumEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit NumEdit(QWidget* parent);

    void setRangeLow(double low) { rangeLow = low; }
    void setRangeHigh(double high) { rangeHigh = high; }
    void setFloatEnable(bool enable);
    double value() const { return val; }

signals:
    void sigInt(int value);
    void sigDouble(double value);

private slots:
    void slotDragLag();

public slots:
    void slotSetInt(int value);
    void slotSetDouble(double value);

protected:
    bool event(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    enum EditMode
    {
        Idle = 0,
        Typing = 1,
        Dragging = 2
    };

    void evaluate();
    void display();
    QString valueString() const;
    void calcModVal(QPoint pos);
    void trimToModVal();
    void rangeLimit();
    void sigIntCheck();
    void focusInExec();
    void setValueFromSlot(double v);
    void mouseMoved(const QPoint& globalPos);
    bool keyPressed(QKeyEvent* e);

    bool floatEnable = false;
    bool buttonDown = false;
    bool freshFocus = false;
    Qt::FocusReason focusReason = Qt::OtherFocusReason;
    QPoint cursorPos;
    QPoint previousPos;
    int editMode = Idle;
    int moveCount = 0;
    int lastInt = 10772020; // a value no field reaches, so the first change check always emits
    double rangeLow = 0.0;
    double rangeHigh = 127.0;
    double val = 0.0;
    double step = 1.0;
    double dragIncrement = 0.0;
    double laggedValue = 0.0;
    double lagSnapshot = 0.0;
    QTimer lagTimer;
};
