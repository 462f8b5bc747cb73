#include "logoart.h"

#include "artcanvas.h"
#include "artpalette.h"
#include "pixelfont.h"

using namespace ArtPalette;

namespace {

// Thirteen bars, one for each key of the controller, their heights a gentle swell of pressure.
void drawKeyBars(ArtCanvas& canvas, const QRectF& area, const QColor& colour)
{
    static const int heights[13] = {4, 6, 9, 12, 10, 7, 9, 13, 15, 11, 8, 6, 5};
    const qreal pitch = area.width() / 13;
    const qreal barWidth = pitch * 0.62;
    for (int i = 0; i < 13; ++i) {
        const qreal h = area.height() * heights[i] / 15;
        const QRectF bar(area.left() + i * pitch + (pitch - barWidth) / 2, area.bottom() - h, barWidth, h);
        canvas.fillRoundedRect(bar, barWidth / 2, ArtPaint::vertical(colour, colour.darker(160), bar));
    }
}

} // namespace

QImage LogoArt::logo()
{
    ArtCanvas canvas(384, 200);
    const QRectF plate(2, 53, 184, 69);
    canvas.fillRoundedRect(plate.adjusted(-1, -1, 1, 2), 9, ArtPaint::solid(QColor(255, 255, 255, 160)));
    canvas.fillRoundedRect(plate, 8, ArtPaint::solid(kWellEdge));
    const QRectF inner = plate.adjusted(1.5, 1.5, -1.5, -1.5);
    canvas.fillRoundedRect(inner, 7, ArtPaint::vertical(QColor(70, 72, 78), QColor(38, 40, 44), inner));

    const int scale = 5;
    const QString name = QStringLiteral("TARSIN");
    const qreal textX = plate.left() + (plate.width() - PixelFont::textWidth(name) * scale) / 2;
    PixelFont::draw(canvas, textX + 1, 62 + 1, name, ArtPaint::solid(QColor(0, 0, 0, 140)), scale);
    PixelFont::draw(canvas, textX, 62, name,
                    ArtPaint::vertical(QColor(250, 249, 244), QColor(196, 193, 182), 62, 62 + 35), scale);
    drawKeyBars(canvas, QRectF(plate.left() + 22, 101, plate.width() - 44, 14), kCyan);
    return canvas.toImage(ArtCanvas::Rgba);
}

QImage LogoArt::icon(int size)
{
    ArtCanvas canvas(size, size);
    const qreal s = size / 256.0;
    const QRectF plate(8 * s, 8 * s, 240 * s, 240 * s);
    canvas.fillRoundedRect(plate, 44 * s, ArtPaint::solid(kWellEdge));
    const QRectF inner = plate.adjusted(4 * s, 4 * s, -4 * s, -4 * s);
    canvas.fillRoundedRect(inner, 40 * s, ArtPaint::vertical(QColor(78, 80, 86), QColor(36, 38, 42), inner));
    const int scale = int(14 * s);
    const QString letter = QStringLiteral("T");
    PixelFont::drawCentred(canvas, QRectF(inner.left(), 30 * s, inner.width(), 100 * s), letter,
                           ArtPaint::vertical(QColor(250, 249, 244), QColor(200, 197, 186), 30 * s, 130 * s),
                           scale);
    canvas.fillRect(QRectF(52 * s, 140 * s, 152 * s, 4 * s), ArtPaint::solid(kAccent));
    drawKeyBars(canvas, QRectF(40 * s, 156 * s, 176 * s, 64 * s), kCyan);
    return canvas.toImage(ArtCanvas::Rgba);
}
