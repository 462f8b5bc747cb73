/*
 * Rasterises antialiased shapes into a buffer of four floats per pixel, at unit pixels per drawing
 * unit. Each drawing call builds a signed distance function in units, negative inside, and hands
 * it with its bounds to fillShape. fillShape samples pixel centres, turns each distance into
 * coverage and calls blend. blend mixes a vertical gradient from the paint and composites it over
 * the buffer, which keeps colour premultiplied by alpha. toImage converts the buffer to 8-bit RGB
 * or ARGB; the constructor paints the background first, so later calls draw over it.
 */
#include "artcanvas.h"

#include <algorithm>
#include <cmath>

namespace {

// A float pair for segment ends, edge points and normals.
struct Vec
{
    float x;
    float y;
};

float length(float x, float y)
{
    return std::sqrt(x * x + y * y);
}

// Signed distance from (px, py) to a rectangle with rounded corners: negative inside.
float roundedRectDistance(float px, float py, const QRectF& rect, float radius)
{
    const float cx = float(rect.center().x());
    const float cy = float(rect.center().y());
    const float halfW = float(rect.width() / 2);
    const float halfH = float(rect.height() / 2);
    // A radius larger than half a side is cut down to it: a 10x4 rectangle with radius 5 uses 2.
    radius = std::min({radius, halfW, halfH});
    // Folding the point into one quadrant, relative to the rectangle shrunk by the radius, turns
    // all four corners into one case.
    const float qx = std::fabs(px - cx) - (halfW - radius);
    const float qy = std::fabs(py - cy) - (halfH - radius);
    const float outside = length(std::max(qx, 0.0f), std::max(qy, 0.0f));
    const float inside = std::min(std::max(qx, qy), 0.0f);
    // At the centre of a 10x10 square with radius 0: q = (-5, -5), outside 0, inside -5, result
    // -5.
    return outside + inside - radius;
}

float segmentDistance(float px, float py, Vec a, Vec b)
{
    const float bax = b.x - a.x;
    const float bay = b.y - a.y;
    const float lengthSquared = bax * bax + bay * bay;
    float t = 0;
    // The point is projected onto the segment and clamped to its ends; a zero-length segment keeps
    // t = 0 and measures to a. For (0, 0)-(10, 0) and point (15, 3), t = 1 and the distance is
    // sqrt(25 + 9) = 5.83.
    if (lengthSquared > 0)
        t = std::clamp(((px - a.x) * bax + (py - a.y) * bay) / lengthSquared, 0.0f, 1.0f);
    return length(px - a.x - t * bax, py - a.y - t * bay);
}

float channel(int value)
{
    return float(value) / 255.0f;
}

int toByte(float value)
{
    // Rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
    return int(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

} // namespace

// pw and ph are the size in pixels; width 10 at scale 4 gives 40.
ArtCanvas::ArtCanvas(int width, int height, const QColor& background, int scale)
    : w(width), h(height), unit(scale), pw(width * scale), ph(height * scale),
      pixels(size_t(pw) * size_t(ph) * 4, 0.0f)
{
    fillRect(QRectF(0, 0, width, height), ArtPaint::solid(background));
}

void ArtCanvas::blend(int x, int y, const ArtPaint& paint, float coverage)
{
    float t = 0;
    // The gradient position comes from the pixel centre in units. With unit 2, row 5 sits at 5.5 /
    // 2 = 2.75, which between y0 2 and y1 4 gives t = 0.375. If y1 <= y0, t stays 0 and only the
    // top colour is used.
    if (paint.y1 > paint.y0)
        t = std::clamp(((float(y) + 0.5f) / float(unit) - float(paint.y0)) / float(paint.y1 - paint.y0), 0.0f,
                       1.0f);
    auto mix = [t](int a, int b) { return channel(a) + (channel(b) - channel(a)) * t; };
    // Coverage scales only alpha; the colour is multiplied by alpha when composited below.
    const float alpha = mix(paint.top.alpha(), paint.bottom.alpha()) * coverage;
    const float red = mix(paint.top.red(), paint.bottom.red());
    const float green = mix(paint.top.green(), paint.bottom.green());
    const float blue = mix(paint.top.blue(), paint.bottom.blue());
    float* p = &pixels[(size_t(y) * size_t(pw) + size_t(x)) * 4];
    // Source over: the new colour is weighted by alpha and the old by what alpha leaves.
    const float keep = 1.0f - alpha;
    p[0] = red * alpha + p[0] * keep;
    p[1] = green * alpha + p[1] * keep;
    p[2] = blue * alpha + p[2] * keep;
    p[3] = alpha + p[3] * keep;
}

template <typename Distance>
void ArtCanvas::fillShape(const QRectF& bounds, const ArtPaint& paint, Distance distance)
{
    // Pixels are sampled at their centres, taken back to units; the distance in units times the scale is
    // the distance in pixels, which gives the coverage.
    const float s = float(unit);
    // Bounds in units become pixels, widened by one pixel for the antialiased fringe and clipped
    // to the canvas.
    const int x0 = std::max(0, int(std::floor(bounds.left() * unit)) - 1);
    const int y0 = std::max(0, int(std::floor(bounds.top() * unit)) - 1);
    const int x1 = std::min(pw, int(std::ceil(bounds.right() * unit)) + 1);
    const int y1 = std::min(ph, int(std::ceil(bounds.bottom() * unit)) + 1);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const float d = distance((float(x) + 0.5f) / s, (float(y) + 0.5f) / s) * s;
            // A centre on the edge (d = 0) is half covered; d <= -0.5 is fully covered and d >=
            // 0.5 not at all.
            const float coverage = std::clamp(0.5f - d, 0.0f, 1.0f);
            // Uncovered pixels are left untouched.
            if (coverage > 0)
                blend(x, y, paint, coverage);
        }
    }
}

void ArtCanvas::fillRoundedRect(const QRectF& rect, qreal radius, const ArtPaint& paint)
{
    fillShape(rect, paint, [&](float x, float y) { return roundedRectDistance(x, y, rect, float(radius)); });
}

void ArtCanvas::strokeRoundedRect(const QRectF& rect, qreal radius, qreal lineWidth, const ArtPaint& paint)
{
    const qreal half = lineWidth / 2;
    // The band is centred on the rectangle inset by half the line, so the stroke stays inside
    // rect. Rect 0..20 with width 2 puts the centre line on 1..19.
    const QRectF middle = rect.adjusted(half, half, -half, -half);
    // The corner radius shrinks by the same half, but not below zero.
    const float middleRadius = float(std::max<qreal>(0, radius - half));
    fillShape(rect, paint, [&](float x, float y) {
        return std::fabs(roundedRectDistance(x, y, middle, middleRadius)) - float(half);
    });
}

void ArtCanvas::fillCircle(const QPointF& centre, qreal radius, const ArtPaint& paint)
{
    const QRectF bounds(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    fillShape(bounds, paint, [&](float x, float y) {
        return length(x - float(centre.x()), y - float(centre.y())) - float(radius);
    });
}

void ArtCanvas::strokeCircle(const QPointF& centre, qreal radius, qreal lineWidth, const ArtPaint& paint)
{
    // Radius 10 with width 4 gives a middle of 8 and a ring from 6 to 10, inside the circle.
    const qreal middle = radius - lineWidth / 2;
    const QRectF bounds(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    fillShape(bounds, paint, [&](float x, float y) {
        return std::fabs(length(x - float(centre.x()), y - float(centre.y())) - float(middle)) -
               float(lineWidth / 2);
    });
}

void ArtCanvas::fillPolygon(const std::vector<QPointF>& corners, const ArtPaint& paint)
{
    // Fewer than three corners draw nothing.
    if (corners.size() < 3)
        return;
    // Each edge as a line with its outward unit normal; inside a convex polygon the distance is the
    // largest of the signed distances to its edge lines.
    qreal area = 0;
    qreal left = corners.front().x();
    qreal right = left;
    qreal top = corners.front().y();
    qreal bottom = top;
    for (size_t i = 0; i < corners.size(); ++i) {
        const QPointF& a = corners[i];
        const QPointF& b = corners[(i + 1) % corners.size()];
        // The shoelace sum's sign gives the winding. The normals below are flipped by it, so both
        // corner orders mark the same side as outside.
        area += a.x() * b.y() - b.x() * a.y();
        // Every b is visited, and the wrap-around includes the front corner, so the bounds cover
        // all corners.
        left = std::min(left, b.x());
        right = std::max(right, b.x());
        top = std::min(top, b.y());
        bottom = std::max(bottom, b.y());
    }
    const QRectF bounds(QPointF(left, top), QPointF(right, bottom));
    const float sign = area > 0 ? 1.0f : -1.0f;
    struct Edge
    {
        Vec point;
        Vec normal;
    };
    std::vector<Edge> edges;
    for (size_t i = 0; i < corners.size(); ++i) {
        const QPointF& a = corners[i];
        const QPointF& b = corners[(i + 1) % corners.size()];
        const float dx = float(b.x() - a.x());
        const float dy = float(b.y() - a.y());
        const float len = length(dx, dy);
        // Zero-length edges from repeated corners are skipped, which avoids dividing by zero.
        if (len > 0)
            edges.push_back({{float(a.x()), float(a.y())}, {sign * dy / len, -sign * dx / len}});
    }
    fillShape(bounds, paint, [&](float x, float y) {
        float d = -1e9f;
        for (const Edge& e : edges)
            d = std::max(d, (x - e.point.x) * e.normal.x + (y - e.point.y) * e.normal.y);
        return d;
    });
}

void ArtCanvas::drawLine(const QPointF& from, const QPointF& to, qreal lineWidth, const ArtPaint& paint)
{
    const qreal half = lineWidth / 2;
    const QRectF bounds = QRectF(from, to).normalized().adjusted(-half, -half, half, half);
    const Vec a{float(from.x()), float(from.y())};
    const Vec b{float(to.x()), float(to.y())};
    fillShape(bounds, paint, [&](float x, float y) { return segmentDistance(x, y, a, b) - float(half); });
}

void ArtCanvas::drawStrokes(const std::vector<std::vector<QPointF>>& polylines, qreal lineWidth,
                            const ArtPaint& paint)
{
    const qreal half = lineWidth / 2;
    std::vector<std::pair<Vec, Vec>> segments;
    QRectF bounds;
    for (const std::vector<QPointF>& line : polylines) {
        for (size_t i = 0; i < line.size(); ++i) {
            const QPointF& a = line[i];
            // The last point pairs with itself, giving a zero-length segment; a one-point polyline
            // therefore draws a round dot.
            const QPointF& b = line[std::min(i + 1, line.size() - 1)];
            segments.push_back({{float(a.x()), float(a.y())}, {float(b.x()), float(b.y())}});
            // Uniting with the initially null QRectF starts the box from the first segment.
            bounds |= QRectF(a, b).normalized().adjusted(-half, -half, half, half);
        }
    }
    fillShape(bounds, paint, [&](float x, float y) {
        float d = 1e9f;
        // The minimum over all segments draws their union, so overlaps are blended once, not
        // twice. With no segments the distance stays huge and nothing is drawn.
        for (const auto& [a, b] : segments)
            d = std::min(d, segmentDistance(x, y, a, b));
        return d - float(half);
    });
}

QImage ArtCanvas::toImage(Channels channels) const
{
    // Rgb writes the premultiplied values as they are, which amounts to the image composited over
    // black.
    QImage image(pw, ph, channels == Rgb ? QImage::Format_RGB888 : QImage::Format_ARGB32);
    for (int y = 0; y < ph; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < pw; ++x) {
            const float* p = &pixels[(size_t(y) * size_t(pw) + size_t(x)) * 4];
            if (channels == Rgb) {
                line[3 * x] = uchar(toByte(p[0]));
                line[3 * x + 1] = uchar(toByte(p[1]));
                line[3 * x + 2] = uchar(toByte(p[2]));
                continue;
            }
            const int alpha = toByte(p[3]);
            QRgb rgb = 0;
            // ARGB divides colour by the accumulated alpha to undo premultiplication. Fully
            // transparent pixels are written as 0, which avoids dividing by zero.
            if (alpha > 0)
                rgb = qRgba(toByte(p[0] / p[3]), toByte(p[1] / p[3]), toByte(p[2] / p[3]), alpha);
            // Format_ARGB32 holds one QRgb per pixel, so the line is written as 32-bit words.
            reinterpret_cast<QRgb*>(line)[x] = rgb;
        }
    }
    return image;
}
