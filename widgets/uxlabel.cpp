#include "uxlabel.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

UxLabel::UxLabel(QWidget* parent) : UxToolsCommon(parent)
{
    set_ratio_x(1.1f);
    connectResizeCmd(parent, this);
}

void UxLabel::textWrite(const QString& text)
{
    labelText = text;
    setClip();
}

void UxLabel::setText(QString text)
{
    textWrite(text);
}

void UxLabel::setSizeToParent(bool flag)
{
    sizeToParentFlag = flag;
    setClip();
}

void UxLabel::fontWrite(const QFont& font)
{
    labelFont = font;
    basePointSize = font.pointSizeF();
    setClip();
}

void UxLabel::textColorWrite(const QColor& color)
{
    textColor = color;
    setClip();
}

void UxLabel::textPosWrite(const QPoint& pos)
{
    textPos = pos;
    setClip();
}

void UxLabel::setClip()
{
    if (sizeToParentFlag) {
        if (QWidget* parent = parentWidget()) {
            resize(parent->frameSize());
            move(0, 0);
        }
    } else {
        const QFontMetrics metrics(labelFont);
        resize(metrics.horizontalAdvance(labelText), metrics.height());
    }
    update();
}

// Verdana's stand-in on Linux desktops is wider than Verdana; a text that would run into the right edge of
// its box takes the narrower sans-serif stand-in at the same size instead.
QFont UxLabel::fittingFont(const QFont& font, int room) const
{
    if (QFontMetrics(font, this).horizontalAdvance(labelText) <= room)
        return font;
    QFont narrower(font);
    narrower.setFamily(QStringLiteral("Arial"));
    return narrower;
}

void UxLabel::drawText(QPainter& painter)
{
    painter.setPen(QPen(textColor, 1, Qt::SolidLine));
    painter.setBrush(QBrush(textColor, Qt::SolidPattern));
    painter.setOpacity(1.0);

    labelFont.setStyleStrategy(QFont::NoAntialias);
    // A font given in pixels has no point size to scale, and a wild scale must not make a point size
    // Qt refuses; either way the font is drawn as it stands.
    const qreal pointSize = static_cast<qreal>(scale) * basePointSize;
    if (basePointSize > 0 && std::isfinite(pointSize) && pointSize > 0)
        labelFont.setPointSizeF(pointSize);
    const int x = truncToInt(textPos.x() * static_cast<double>(scale));
    // The text keeps the margin on the right that its position gives it on the left.
    const QFont font = fittingFont(labelFont, width() - 2 * x);
    painter.setFont(font);
    painter.setRenderHint(QPainter::Antialiasing, false);

    const QFontMetrics metrics(font, this);
    // In a box taller than the text, the text's ink sits in its middle, clear of the frame above and below.
    // Otherwise the text starts at the form's position; the scaled position is truncated before the ascent is
    // added: the two differ for a negative y.
    const QRect ink = metrics.tightBoundingRect(labelText);
    const int y = height() > ink.height()
                      ? (height() - ink.height() + 1) / 2 - ink.top()
                      : truncToInt(std::trunc(textPos.y() * static_cast<double>(scale)) + metrics.ascent());
    painter.drawText(x, y, labelText);
}

void UxLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawText(painter);
}

void UxLabel::geometryChanged() {}
