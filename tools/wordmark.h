#pragma once

#include "artcanvas.h"

#include <QString>

// The maker's name as geometric strokes (the capitals T, A, R, S, I and N), for the logo and the icon.
// Letters are drawn in a box `height` pixels high, with strokes of `height` × 0.16.
class Wordmark
{
public:
    // Width in pixels of `text`, strokes included.
    static qreal width(const QString& text, qreal height);
    // Draws `text` with the top left corner of its strokes' extent at `topLeft`.
    static void draw(ArtCanvas& canvas, const QPointF& topLeft, const QString& text, qreal height,
                     const ArtPaint& paint);
};
