#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

#include <vector>

// A colour or a vertical gradient to fill a shape with.
struct ArtPaint
{
    QColor top;
    QColor bottom;
    qreal y0 = 0;
    qreal y1 = 0;

    static ArtPaint solid(const QColor& colour) { return {colour, colour, 0, 0}; }
    static ArtPaint vertical(const QColor& top, const QColor& bottom, qreal y0, qreal y1)
    {
        return {top, bottom, y0, y1};
    }
    // The gradient over the height of `rect`.
    static ArtPaint vertical(const QColor& top, const QColor& bottom, const QRectF& rect)
    {
        return {top, bottom, rect.top(), rect.bottom()};
    }
};

// A picture drawn by our own rasteriser: every shape is a signed distance function whose value at a
// pixel's centre gives the pixel's coverage. Plain float arithmetic (no transcendental functions, no
// platform paint engine) makes the result the same to the bit on every machine.
class ArtCanvas
{
public:
    enum Channels
    {
        Rgb,
        Rgba
    };

    // A canvas of `width` × `height` units filled with `background` (transparent by default). Shapes are
    // given in units; each unit is `scale` × `scale` pixels, so a canvas of scale 2 draws the same picture
    // twice as sharp, for screens of twice the pixel density.
    ArtCanvas(int width, int height, const QColor& background = Qt::transparent, int scale = 1);

    int width() const { return w; }
    int height() const { return h; }
    int scale() const { return unit; }

    void fillRect(const QRectF& rect, const ArtPaint& paint) { fillRoundedRect(rect, 0, paint); }
    void fillRoundedRect(const QRectF& rect, qreal radius, const ArtPaint& paint);
    // A frame of `lineWidth` lying inside `rect`.
    void strokeRoundedRect(const QRectF& rect, qreal radius, qreal lineWidth, const ArtPaint& paint);
    void fillCircle(const QPointF& centre, qreal radius, const ArtPaint& paint);
    void strokeCircle(const QPointF& centre, qreal radius, qreal lineWidth, const ArtPaint& paint);
    // A convex polygon, its corners in either winding order.
    void fillPolygon(const std::vector<QPointF>& corners, const ArtPaint& paint);
    // A stroke with round ends.
    void drawLine(const QPointF& from, const QPointF& to, qreal lineWidth, const ArtPaint& paint);
    // Polylines with round ends and joins, filled as one shape (no seams or double edges where they meet).
    void drawStrokes(const std::vector<std::vector<QPointF>>& polylines, qreal lineWidth,
                     const ArtPaint& paint);

    // The picture in pixels (width × scale by height × scale) as 8-bit RGB (alpha dropped) or as
    // straight, not premultiplied RGBA.
    QImage toImage(Channels channels) const;

private:
    template <typename Distance>
    void fillShape(const QRectF& bounds, const ArtPaint& paint, Distance distance);
    void blend(int x, int y, const ArtPaint& paint, float coverage);

    int w;
    int h;
    int unit;
    int pw;                    // pixels across
    int ph;                    // pixels down
    std::vector<float> pixels; // premultiplied r, g, b, a per pixel, 0..1
};
