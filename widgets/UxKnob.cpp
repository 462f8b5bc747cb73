/*
 * Implements the round knob. Every setter stores its field and calls setRegion, which redraws the
 * cached pixmap, resizes the widget to the diameter and schedules a paint; paintEvent only draws
 * that pixmap. Values arrive through slotInt or slotDouble, clamped and made whole, or from
 * vertical drags. Both paths emit sigDouble; the slots emit sigInt only when the whole value
 * changes, while a drag emits it on every step.
 */
#include "UxKnob.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

} // namespace

UxKnob::UxKnob(QWidget* parent) : UxToolsCommon(parent)
{
    setRegion();
    connectResizeCmd(parent, this);
}

void UxKnob::diameterWrite(int d)
{
    m_diameter = d;
    setRegion();
}

void UxKnob::setMin(double v)
{
    m_min = v;
    setRegion();
}

void UxKnob::setMax(double v)
{
    m_max = v;
    setRegion();
}

void UxKnob::colorWrite(const QColor& c)
{
    m_color = c;
    setRegion();
}

void UxKnob::borderColorWrite(const QColor& c)
{
    m_borderColor = c;
    setRegion();
}

void UxKnob::setBorderWidth(int w)
{
    m_borderWidth = w;
    setRegion();
}

void UxKnob::setRegion()
{
    renderKnob();
    resize(QSize(std::max(m_diameter, 0), std::max(m_diameter, 0)));
    update();
}

// As many pixels as the screen gives the widget, drawn in the widget's own units: sharp at every density.
void UxKnob::renderKnob()
{
    const int d = std::max(m_diameter, 0);
    const qreal ratio = devicePixelRatioF();
    // The pixmap is d times the ratio in device pixels, so 30 at ratio 2 gives 60 by 60, and
    // setDevicePixelRatio lets painters keep drawing in the 30-unit space.
    m_knobPixmap = QPixmap((QSizeF(d, d) * ratio).toSize());
    m_knobPixmap.setDevicePixelRatio(ratio);
    m_knobPixmap.fill(Qt::transparent);
    if (d > 0) {
        // Inset by the border width at the top-left and ending one pixel short of the far edge:
        // with diameter 30 and border 2 the disc spans 2 to 29 on each axis.
        const QRectF disc(m_borderWidth, m_borderWidth, m_diameter - m_borderWidth - 1,
                          m_diameter - m_borderWidth - 1);
        QPainter p(&m_knobPixmap);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addEllipse(disc);
        p.fillPath(path, QBrush(m_color, Qt::SolidPattern));
        if (m_borderWidth != 0) {
            p.setPen(QPen(m_borderColor, m_borderWidth, Qt::SolidLine));
            p.setOpacity(1.0);
            p.drawEllipse(disc);
        }
        drawDot(p);
    }
}

QPoint UxKnob::dotPosition() const
{
    const double c = m_diameter / 2;
    const double r = c * 0.5;
    // With an empty range (max == min) there is no sweep to spread the value over: the dot stays at its
    // start instead of dividing by zero.
    const double span = m_max - m_min;
    double degrees = 15;
    if (span != 0) {
        // The value sweeps 330 degrees starting at 15, so with the range 0 to 127, 0 maps to 15
        // degrees and 127 to 345.
        const double swept = (m_value - m_min) * 330 / span + 15;
        if (std::isfinite(swept))
            degrees = swept;
    }
    const double a = degrees * 2 * kPi / 360;
    // sin(pi/2 - a) is cos(a), so zero degrees points straight down and angles grow clockwise on
    // screen. The dot starts just left of the bottom and ends just right of it, leaving a
    // 30-degree gap.
    const double dx = std::sin(a) * r;
    const double dy = std::sin(kPi / 2 - a) * r;
    return QPoint(truncToInt(c - dx), truncToInt(c + dy));
}

void UxKnob::drawDot(QPainter& p)
{
    const QPoint tl = dotPosition();
    // No brush, so the dot is only outlined, using whatever pen the disc left on the painter,
    // which is the border's pen when a border was drawn.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRect(tl, QPoint(tl.x() + 1, tl.y() + 1)));
}

void UxKnob::paintEvent(QPaintEvent*)
{
    if (m_knobPixmap.devicePixelRatio() != devicePixelRatioF())
        renderKnob();
    QPainter p(this);
    p.drawPixmap(rect(), m_knobPixmap);
}

double UxKnob::rangeLimit(double x) const
{
    // When min exceeds max the first test wins: values below min come back as min, and all others
    // come back as max.
    if (x < m_min)
        return m_min;
    if (x > m_max)
        return m_max;
    return x;
}

void UxKnob::sigIntCheck()
{
    const int v = truncToInt(m_value);
    if (v != m_lastInt) {
        m_lastInt = v;
        emit sigInt(v);
    }
}

void UxKnob::slotInt(int val)
{
    const double v = truncToInt(rangeLimit(val));
    if (v == m_value)
        return;
    m_value = v;
    setRegion();
    emit sigDouble(m_value);
    sigIntCheck();
}

void UxKnob::slotDouble(double val)
{
    if (std::isnan(val))
        return;
    slotInt(truncToInt(val));
}

void UxKnob::focusInExec()
{
    m_moveCount = 0;
    m_dragMode = 0;
}

void UxKnob::mouseMoved(const QPoint& globalPos)
{
    m_cursorPos = globalPos;
    if (!m_buttonDown)
        return;
    if (m_dragMode == 0) {
        ++m_moveCount;
        // The first move after a press only records the position, so stepping compares against
        // where the hand is and not a stale point; the mode then stays 1 until release or
        // focus-in.
        if (m_moveCount <= 1) {
            m_previousPos = m_cursorPos;
            return;
        }
        m_dragMode = 1;
    }
    // Screen y grows downward, so moving down lowers the value by one and moving up raises it,
    // whatever the distance.
    if (m_cursorPos.y() > m_previousPos.y())
        m_value -= 1;
    else if (m_cursorPos.y() < m_previousPos.y())
        m_value += 1;
    m_value = rangeLimit(m_value);
    setRegion();
    // Every drag step is reported, changed or not.
    emit sigInt(truncToInt(m_value));
    emit sigDouble(m_value);
    m_previousPos = m_cursorPos;
}

bool UxKnob::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        m_buttonDown = true;
        break;
    case QEvent::MouseButtonRelease:
        m_buttonDown = false;
        focusInExec();
        break;
    case QEvent::MouseMove:
        mouseMoved(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
        // Returned without reaching the base class, which never sees mouse moves.
        return true;
    default:
        break;
    }
    return UxToolsCommon::event(e);
}

void UxKnob::focusInEvent(QFocusEvent*)
{
    focusInExec();
}

void UxKnob::focusOutEvent(QFocusEvent*) {}
