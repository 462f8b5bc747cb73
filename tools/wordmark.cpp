/*
 * Turns text into polyline strokes on a grid 10 units high, scaled by height / 10. letter gives
 * each character's strokes and advance width. width sums the advances with a gap after each
 * letter, and draw places the strokes left to right with the same spacing. Both add the stroke
 * thickness, so the lines stay inside the box they report.
 */
#include "wordmark.h"

#include "artmath.h"

namespace {

using Strokes = std::vector<std::vector<QPointF>>;

// Letters are designed on a grid 10 units high.
constexpr qreal kUnits = 10;
// 1.6 units is 0.16 of the height; the gap is added after each letter's designed width.
constexpr qreal kStroke = 1.6;
constexpr qreal kGap = 3.2;

// Points along an elliptic arc, angles in degrees, y pointing down (0 is three o'clock, -90 twelve).
std::vector<QPointF> arc(const QPointF& centre, qreal rx, qreal ry, qreal fromDeg, qreal toDeg, int steps)
{
    std::vector<QPointF> points;
    for (int i = 0; i <= steps; ++i) {
        // steps + 1 points evenly spaced, so steps must be at least 1: from -90 to 90 in 12 steps
        // puts them 15° apart.
        const qreal a = fromDeg + (toDeg - fromDeg) * i / steps;
        points.emplace_back(centre.x() + rx * ArtMath::cosDeg(a), centre.y() + ry * ArtMath::sinDeg(a));
    }
    return points;
}

std::vector<QPointF> joined(std::vector<QPointF> a, const std::vector<QPointF>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The strokes of one letter and its width, in grid units.
Strokes letter(QChar c, qreal* width)
{
    // Widths exclude the stroke, so I, a single vertical line, is 0 wide; any other character is a
    // blank advance of 4 units.
    switch (c.toUpper().unicode()) {
    case 'T':
        *width = 8;
        return {{{0, 0}, {8, 0}}, {{4, 0}, {4, 10}}};
    case 'A':
        *width = 8.4;
        return {{{0, 10}, {4.2, 0}, {8.4, 10}}, {{1.8, 6.6}, {6.6, 6.6}}};
    case 'R':
        *width = 7.4;
        // Stem and top bar, then a bowl from twelve o'clock through three to six, meeting the stem
        // again at y 5.5; the leg runs from the bowl to the bottom right.
        return {
            joined({{0, 10}, {0, 0}, {4.2, 0}}, joined(arc({4.2, 2.75}, 2.9, 2.75, -90, 90, 12), {{0, 5.5}})),
            {{4.0, 5.5}, {7.4, 10}}};
    case 'S':
        *width = 6.8;
        // One stroke: the upper ellipse from -25° back round to its bottom, then the lower ellipse
        // from its top to 155°.
        return {joined(arc({3.4, 2.6}, 3.4, 2.6, -25, -270, 20), arc({3.4, 7.4}, 3.4, 2.6, -90, 155, 20))};
    case 'I':
        *width = 0;
        return {{{0, 0}, {0, 10}}};
    case 'N':
        *width = 7.6;
        return {{{0, 10}, {0, 0}, {7.6, 10}, {7.6, 0}}};
    default:
        *width = 4;
        return {};
    }
}

} // namespace

qreal Wordmark::width(const QString& text, qreal height)
{
    const qreal unit = height / kUnits;
    qreal units = 0;
    for (QChar c : text) {
        qreal w = 0;
        letter(c, &w);
        units += w + kGap;
    }
    // "TA" at height 100: unit 10, units (8 + 3.2) + (8.4 + 3.2) = 22.8, less the last gap plus
    // one stroke = 21.2, so 212 pixels. Empty text gives 0.
    return text.isEmpty() ? 0 : (units - kGap + kStroke) * unit;
}

void Wordmark::draw(ArtCanvas& canvas, const QPointF& topLeft, const QString& text, qreal height,
                    const ArtPaint& paint)
{
    const qreal unit = height / kUnits;
    // Points are inset by half a stroke and y is scaled by (10 − 1.6) / 10, so y 10 lands at 0.8 +
    // 8.4 = 9.2 units and its stroke edge at exactly 10.
    const qreal inset = kStroke / 2;
    Strokes all;
    qreal x = inset;
    for (QChar c : text) {
        qreal w = 0;
        for (const std::vector<QPointF>& line : letter(c, &w)) {
            std::vector<QPointF> placed;
            for (const QPointF& p : line)
                placed.push_back(topLeft +
                                 QPointF(x + p.x(), inset + p.y() * (kUnits - kStroke) / kUnits) * unit);
            all.push_back(placed);
        }
        x += w + kGap;
    }
    // All letters go to the canvas in one call with one width and paint.
    canvas.drawStrokes(all, kStroke * unit, paint);
}
