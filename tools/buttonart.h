#pragma once

#include "artcanvas.h"

#include <QString>

// Button sheets: two equal slices side by side, the light resting look left (slice 0) and the dark
// pressed look right (slice 1), each carrying the same caption. A slice is half the sheet's width,
// rounded down; a column left over on the right stays background.
class ButtonArt
{
public:
    enum Caption
    {
        Text,
        UpTriangle,
        DownTriangle
    };

    // `background` fills the sheet first: transparent for sheets with alpha, else the colour the button
    // sits on.
    static QImage sheet(int width, int height, ArtCanvas::Channels channels, const QColor& background,
                        Caption kind, const QString& text = QString(), int scale = 1);
    // A rounded number box, light or dark, as a whole picture.
    static QImage numberBox(int width, int height, bool dark, const QColor& background, int scale = 1);

private:
    static void drawBody(ArtCanvas& canvas, const QRectF& slice, bool pressed);
    static void drawTriangle(ArtCanvas& canvas, const QRectF& slice, bool up, const QColor& colour);
};
