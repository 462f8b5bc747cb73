#include "uxregion.h"

#include <QPainter>

UxRegion::UxRegion(QWidget* parent) : UxToolsCommon(parent)
{
    setRegion();
    connectResizeCmd(parent, this);
}

UxRegion::~UxRegion() = default;

void UxRegion::enabledWrite(bool flag)
{
    shapeEnabled = flag;
    setRegion();
}

void UxRegion::sizeWrite(QSize size)
{
    regionSize = size;
    setRegion();
}

void UxRegion::colorWrite(QColor color)
{
    fillColor = color;
    setRegion();
}

void UxRegion::roundXWrite(int radius)
{
    radiusX = radius;
    setRegion();
}

void UxRegion::roundYWrite(int radius)
{
    radiusY = radius;
    setRegion();
}

void UxRegion::borderColorWrite(QColor color)
{
    lineColor = color;
    setRegion();
}

void UxRegion::setBorderWidth(int width)
{
    lineWidth = width;
    setRegion();
}

// The picture is drawn when the widget is next painted, not here: a form sets the properties one by one,
// and a region of a window not yet shown (the setlist window's rows) would be drawn for nobody.
void UxRegion::setRegion()
{
    regionPixmap = QPixmap();
    if (shapeEnabled)
        resize(regionSize);
    update();
}

// The picture has as many pixels as the screen gives the widget, so that its edges are sharp on screens of
// more than one device pixel a unit; it is drawn in the widget's own units.
void UxRegion::renderRegion()
{
    const qreal ratio = devicePixelRatioF();
    regionPixmap = QPixmap((QSizeF(regionSize) * ratio).toSize());
    regionPixmap.setDevicePixelRatio(ratio);
    regionPixmap.fill(Qt::transparent);
    // The shape's right and bottom edges lie on the picture's last column and row.
    const QRect shape(lineWidth, lineWidth, regionSize.width() - lineWidth - 1,
                      regionSize.height() - lineWidth - 1);
    {
        QPainter painter(&regionPixmap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QBrush(fillColor, Qt::SolidPattern));
        painter.drawRoundedRect(shape, radiusX, radiusY, Qt::AbsoluteSize);
        if (lineWidth != 0) {
            painter.setPen(QPen(lineColor, lineWidth, Qt::SolidLine));
            painter.setOpacity(1.0);
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(shape, radiusX, radiusY, Qt::AbsoluteSize);
        }
    }
}

void UxRegion::slotSetTransparent(bool flag)
{
    transparent = flag;
    update();
}

void UxRegion::slotSetTransparentIndex(bool flag, int index)
{
    if (index == this->index())
        slotSetTransparent(flag);
}

void UxRegion::paintEvent(QPaintEvent*)
{
    if (transparent || !shapeEnabled || regionSize.isEmpty())
        return;
    // The widget may have reached a screen of another density since the picture was drawn.
    if (regionPixmap.isNull() || regionPixmap.devicePixelRatio() != devicePixelRatioF())
        renderRegion();
    QPainter painter(this);
    painter.drawPixmap(rect(), regionPixmap);
}
