/*
 * Draws the setlist window's background picture. For each of the 128 positions it right-aligns the
 * position number just left of that row's menu region and lays a rounded band behind every odd
 * row. It then engraves three vertical divider lines between the four columns. Row places come
 * from SetlistArt's window-coordinate tables and are moved into picture coordinates by subtracting
 * kOffset.
 */
#include "setlistart.h"

#include "artcanvas.h"
#include "artpalette.h"
#include "pixelfont.h"

using namespace ArtPalette;

QImage SetlistArt::background(int scale)
{
    ArtCanvas canvas(1200, 827, kFace, scale);
    // Moves window coordinates into picture coordinates: position 0's row at (21, 11) lands at
    // (61, 71).
    const QPoint shift = -kOffset;
    const int numberScale = 2;
    const int numberGap = 3;
    for (int position = 0; position < 128; ++position) {
        const QPoint row = rowTopLeft(position) + shift;
        const QRectF region(row, QSizeF(kRegionWidth, kRegionHeight));
        // A soft band behind every other row leads the eye from the number to its menu.
        if (position % 2 == 1) {
            const qreal left = region.left() - (position < 32 ? 20 : 32);
            canvas.fillRoundedRect(
                QRectF(left, region.top() - 1, region.right() + 4 - left, kRegionHeight + 2), 4,
                ArtPaint::solid(kFaceShade));
        }
        const QString number = QString::number(position);
        const int width = PixelFont::textWidth(number) * numberScale;
        const qreal y = region.top() + (kRegionHeight - PixelFont::kHeight * numberScale) / 2;
        PixelFont::draw(canvas, region.left() - numberGap - width, y, number, ArtPaint::solid(kInk),
                        numberScale);
    }
    // Engraved lines between the columns, halfway between a column's menus and the next one's numbers.
    const int top = kRowY[0] + shift.y() - 4;
    const int bottom = kRowY[31] + shift.y() + kRegionHeight + 4;
    for (int column = 0; column < 3; ++column) {
        // For column 0 this gives 21 + 40 + 105 + 10 = 176 in the picture: a dark groove at that x
        // with a one-pixel highlight just right of it, both spanning rows 0 to 31 plus 4 pixels at
        // each end.
        const int x = kColumnX[column] + shift.x() + kRegionWidth + 10;
        canvas.fillRect(QRectF(x, top, 1, bottom - top), ArtPaint::solid(kGroove));
        canvas.fillRect(QRectF(x + 1, top, 1, bottom - top), ArtPaint::solid(kHighlight));
    }
    return canvas.toImage(ArtCanvas::Rgb);
}
