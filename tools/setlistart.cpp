#include "setlistart.h"

#include "artcanvas.h"
#include "artpalette.h"
#include "pixelfont.h"

using namespace ArtPalette;

QImage SetlistArt::background()
{
    ArtCanvas canvas(1200, 827, kFace);
    const QPoint shift = -kOffset;
    const int numberScale = 2;
    for (int position = 0; position < 128; ++position) {
        const QPoint row = rowTopLeft(position) + shift;
        const QRectF region(row, QSizeF(kRegionWidth, kRegionHeight));
        // A soft band behind every other row guides the eye from the number to its menu.
        if (position % 2 == 1) {
            const QRectF band(row.x() - (position < 32 ? 20 : 48), row.y() - 1, kRegionWidth + 52, 22);
            canvas.fillRoundedRect(band, 4, ArtPaint::solid(kFaceShade));
        }
        const QString number = QString::number(position);
        const int width = PixelFont::textWidth(number) * numberScale;
        const qreal x = region.left() - 6 - width;
        const qreal y = region.top() + (kRegionHeight - PixelFont::kHeight * numberScale) / 2;
        PixelFont::draw(canvas, x, y, number, ArtPaint::solid(kInk), numberScale);
    }
    return canvas.toImage(ArtCanvas::Rgb);
}
