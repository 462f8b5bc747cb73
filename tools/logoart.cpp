/*
 * Draws the maker's logo plate and the application icon. Both are built in the same layers: a dark
 * rounded plate with a gradient face inset on it, then the name from Wordmark drawn twice (first a
 * translucent black copy shifted down as a shadow, then the light gradient copy on top), then a
 * row of thirteen cyan bars from drawKeyBars. Later fills cover earlier ones, so this order
 * decides what shows.
 */
#include "logoart.h"

#include "artcanvas.h"
#include "artpalette.h"
#include "wordmark.h"

using namespace ArtPalette;

namespace {

// Thirteen bars, one for each key of the controller, their heights a gentle swell of pressure.
void drawKeyBars(ArtCanvas& canvas, const QRectF& area, const QColor& colour)
{
    // Heights are in fifteenths of the area: with the logo's 14-high area a 15 fills it and a 4
    // gives about 3.7.
    static const int heights[13] = {4, 6, 9, 12, 10, 7, 9, 13, 15, 11, 8, 6, 5};
    const qreal pitch = area.width() / 13;
    // Each bar takes 62% of its share and is centred in it. For the logo the area is 136 wide, so
    // the pitch is about 10.46 and each bar about 6.49.
    const qreal barWidth = pitch * 0.62;
    for (int i = 0; i < 13; ++i) {
        const qreal h = area.height() * heights[i] / 15;
        const QRectF bar(area.left() + i * pitch + (pitch - barWidth) / 2, area.bottom() - h, barWidth, h);
        // A radius of half the bar's width rounds its ends fully, and the gradient darkens
        // downward over the bar's own height.
        canvas.fillRoundedRect(bar, barWidth / 2, ArtPaint::vertical(colour, colour.darker(160), bar));
    }
}

} // namespace

QImage LogoArt::logo(int scale)
{
    ArtCanvas canvas(384, 200, Qt::transparent, scale);
    const QRectF plate(2, 53, 172, 69);
    // A translucent white halo one unit out on three sides and two units below, drawn first so the
    // plate covers all of it but the rim.
    canvas.fillRoundedRect(plate.adjusted(-1, -1, 1, 2), 9, ArtPaint::solid(QColor(255, 255, 255, 160)));
    canvas.fillRoundedRect(plate, 8, ArtPaint::solid(kWellEdge));
    const QRectF inner = plate.adjusted(1.5, 1.5, -1.5, -1.5);
    canvas.fillRoundedRect(inner, 7, ArtPaint::vertical(QColor(70, 72, 78), QColor(38, 40, 44), inner));

    const QString name = QStringLiteral("TARSIN");
    const qreal height = 28;
    // Wordmark::width centres the name across the plate.
    const QPointF at(plate.left() + (plate.width() - Wordmark::width(name, height)) / 2, 61);
    Wordmark::draw(canvas, at + QPointF(0, 1.5), name, height, ArtPaint::solid(QColor(0, 0, 0, 150)));
    Wordmark::draw(canvas, at, name, height,
                   ArtPaint::vertical(QColor(252, 251, 247), QColor(190, 187, 176), at.y(), at.y() + height));
    drawKeyBars(canvas, QRectF(plate.left() + 18, 101, plate.width() - 36, 14), kCyan);
    return canvas.toImage(ArtCanvas::Rgba);
}

QImage LogoArt::icon(int size)
{
    ArtCanvas canvas(size, size);
    // The layout is given for 256 units and multiplied by `s`. The canvas keeps scale 1, so a
    // `size` of 512 gives s = 2 and every measure doubles.
    const qreal s = size / 256.0;
    const QRectF plate(8 * s, 8 * s, 240 * s, 240 * s);
    canvas.fillRoundedRect(plate, 44 * s, ArtPaint::solid(kWellEdge));
    const QRectF inner = plate.adjusted(4 * s, 4 * s, -4 * s, -4 * s);
    canvas.fillRoundedRect(inner, 40 * s, ArtPaint::vertical(QColor(78, 80, 86), QColor(36, 38, 42), inner));
    const QString letter = QStringLiteral("T");
    const qreal height = 92 * s;
    const QPointF at((size - Wordmark::width(letter, height)) / 2, 36 * s);
    Wordmark::draw(canvas, at + QPointF(0, 3 * s), letter, height, ArtPaint::solid(QColor(0, 0, 0, 140)));
    Wordmark::draw(canvas, at, letter, height,
                   ArtPaint::vertical(QColor(252, 251, 247), QColor(196, 193, 182), at.y(), at.y() + height));
    canvas.fillRect(QRectF(52 * s, 140 * s, 152 * s, 4 * s), ArtPaint::solid(kAccent));
    drawKeyBars(canvas, QRectF(40 * s, 156 * s, 176 * s, 64 * s), kCyan);
    return canvas.toImage(ArtCanvas::Rgba);
}
