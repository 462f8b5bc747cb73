#pragma once

#include "artcanvas.h"

#include <QString>

// Our own bitmap lettering: capitals, digits and a few signs, 7 dots high and mostly 4 wide (I and 1
// narrower, M, T, V, W, Y and # wider), one dot between letters. Letters outside the set draw as blanks.
// Text is drawn dot by dot as filled squares of `scale` pixels, so it is crisp at whole scales.
class PixelFont
{
public:
    static constexpr int kHeight = 7;

    // Regular letters, or narrow ones (mostly 3 dots wide) for tight captions.
    enum Style
    {
        Regular,
        Narrow
    };

    // Width in dots of `text` at scale 1 (capitals are drawn for small letters).
    static int textWidth(const QString& text, Style style = Regular);
    // Draws `text` with its top left corner at (x, y).
    static void draw(ArtCanvas& canvas, qreal x, qreal y, const QString& text, const ArtPaint& paint,
                     int scale = 1, Style style = Regular);
    // Draws `text` centred in `rect`, on whole pixels.
    static void drawCentred(ArtCanvas& canvas, const QRectF& rect, const QString& text, const ArtPaint& paint,
                            int scale = 1, Style style = Regular);
    // Draws `text` centred in `rect` at scale 1, in narrow letters when the regular ones leave less than
    // five pixels on either side.
    static void drawFitted(ArtCanvas& canvas, const QRectF& rect, const QString& text, const ArtPaint& paint);
};
