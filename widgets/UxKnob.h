#pragma once

#include "uxtoolscommon.h"

#include <QColor>
#include <QPixmap>
#include <QPoint>

class QPainter;

// A round knob rendered once per change into a cached pixmap. It is dragged vertically, one unit per
// mouse move with vertical motion, and reports its value with sigInt and sigDouble.
class TARSIN_WIDGETS_EXPORT UxKnob : public UxToolsCommon
{
    Q_OBJECT
    Q_PROPERTY(int diameter READ diameterRead WRITE diameterWrite)
    Q_PROPERTY(double value READ value WRITE setValue)
    Q_PROPERTY(double min READ min WRITE setMin)
    Q_PROPERTY(double max READ max WRITE setMax)
    Q_PROPERTY(QColor color READ colorRead WRITE colorWrite)
    Q_PROPERTY(QColor borderColor READ borderColorRead WRITE borderColorWrite)
    Q_PROPERTY(int borderWidth READ borderWidth WRITE setBorderWidth)

public:
    explicit UxKnob(QWidget* parent = nullptr);

    int diameterRead() const { return m_diameter; }
    void diameterWrite(int d);
    double value() const { return m_value; }
    void setValue(double v) { slotDouble(v); }
    double min() const { return m_min; }
    void setMin(double v);
    double max() const { return m_max; }
    void setMax(double v);
    QColor colorRead() const { return m_color; }
    void colorWrite(const QColor& c);
    QColor borderColorRead() const { return m_borderColor; }
    void borderColorWrite(const QColor& c);
    int borderWidth() const { return m_borderWidth; }
    void setBorderWidth(int w);

    // Where the dot's top-left pixel lies for the current value (the same numbers drawDot uses).
    QPoint dotPosition() const;
    const QPixmap& knobPixmap() const { return m_knobPixmap; }

signals:
    void sigInt(int val);
    void sigDouble(double val);

public slots:
    void slotInt(int val);
    void slotDouble(double val);

protected:
    bool event(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void setRegion();
    void renderKnob();
    void drawDot(QPainter& p);
    double rangeLimit(double x) const;
    void sigIntCheck();
    void focusInExec();
    void mouseMoved(const QPoint& globalPos);

    QPixmap m_knobPixmap;
    int m_diameter = 30;
    QColor m_color{"grey"};
    QColor m_borderColor{"black"};
    int m_borderWidth = 2;
    double m_min = 0;
    double m_max = 127;
    // Far outside any knob range, so that the first change check always emits.
    int m_lastInt = 181130;
    double m_value = 0;
    QPoint m_previousPos;
    QPoint m_cursorPos;
    bool m_buttonDown = false;
    int m_moveCount = 0;
    int m_dragMode = 0;
};
