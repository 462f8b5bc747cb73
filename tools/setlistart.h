#pragma once

#include <QImage>
#include <QPoint>

// The setlist window's background: the position numbers 0 to 127 in four columns of 32, each number
// beside the row that the setlist window lays out for its position.
//
// The rows' places were measured, not guessed: the window's two grids (spacings, minimum sizes, the 128
// row forms at column 1 + 2·(p div 32) spanning 32 columns) were built exactly as the setlist window builds
// them, in the window's fixed size of 662×752, with the Fusion style's layout margins (11 for the window)
// on the offscreen platform, and each row form's geometry was read after the layout had run. A row shows
// its 105×20 menu region at the top left of that geometry. The rows share the height left for them, so
// they come out 21 or 22 pixels high. The setlist window's own test checks its rows against these places.
class SetlistArt
{
public:
    // Window coordinates of the top left corner of each row: column k holds positions 32k to 32k + 31.
    static constexpr int kColumnX[4] = {21, 176, 331, 486};
    static constexpr int kRowY[32] = {11,  33,  56,  78,  101, 123, 145, 168, 190, 212, 235,
                                      257, 280, 302, 324, 347, 369, 391, 414, 436, 459, 481,
                                      503, 526, 548, 570, 593, 615, 638, 660, 682, 705};
    static constexpr int kRegionWidth = 105;
    static constexpr int kRegionHeight = 20;
    // Where the picture lies in the window.
    static constexpr QPoint kOffset{-40, -60};

    static QPoint rowTopLeft(int position) { return {kColumnX[position / 32], kRowY[position % 32]}; }

    static QImage background(int scale = 1);
};
