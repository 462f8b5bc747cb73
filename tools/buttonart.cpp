/*
 * Draws button sheets and number boxes on an ArtCanvas. sheet cuts the canvas into two slices,
 * draws the body of each through drawBody, and then draws either the caption in the pixel font or
 * a triangle from drawTriangle, in an ink chosen by whether the slice is pressed. numberBox draws
 * a single body over the whole canvas. Both return canvas.toImage, so the canvas's scale sets the
 * size in pixels.
 */
#include "buttonart.h"

#include "artpalette.h"
#include "pixelfont.h"

#include <algorithm>

namespace {

// The radius is a third of the shorter side, capped at 4. An 18-high button gets min(4, 6) = 4; a
// 10-high arrow slice gets 10/3, about 3.33.
qreal cornerRadius(const QRectF& r)
{
    return std::min<qreal>(4, std::min(r.width(), r.height()) / 3);
}

} // namespace

void ButtonArt::drawBody(ArtCanvas& canvas, const QRectF& slice, bool pressed)
{
    // The light face catches light on its top edge; on the pushed-in dark face the frame casts a shadow.
    struct Look
    {
        QColor frame, faceTop, faceBottom, topEdge;
    };
    const Look look =
        pressed ? Look{QColor(24, 25, 27), QColor(48, 50, 54), QColor(72, 74, 78), QColor(0, 0, 0, 90)}
                : Look{QColor(112, 110, 102), QColor(250, 249, 244), QColor(206, 203, 191),
                       QColor(255, 255, 255, 200)};
    const qreal radius = cornerRadius(slice);
    const QRectF body = slice.adjusted(0.5, 0.5, -0.5, -0.5);
    canvas.fillRoundedRect(body, radius, ArtPaint::solid(look.frame));
    // The face is filled one unit inside the frame and over it, leaving a ring of frame colour one
    // unit wide. Its radius is one less than the frame's so that ring stays even around the
    // corners.
    const QRectF inner = body.adjusted(1, 1, -1, -1);
    canvas.fillRoundedRect(inner, radius - 1, ArtPaint::vertical(look.faceTop, look.faceBottom, inner));
    // A one-unit line along the top of the face, running only between the ends of the corner arcs
    // so it does not poke out past the rounded corners.
    canvas.fillRect(QRectF(inner.left() + radius - 1, inner.top(), inner.width() - 2 * radius + 2, 1),
                    ArtPaint::solid(look.topEdge));
}

void ButtonArt::drawTriangle(ArtCanvas& canvas, const QRectF& slice, bool up, const QColor& colour)
{
    // Inside the frame, with a pixel of air above and below.
    const qreal height = std::min(slice.height() - 5, slice.width() * 0.5);
    const qreal halfWidth = std::min(height * 1.1, slice.width() / 2 - 2.5);
    const QPointF c = slice.center();
    const qreal tipY = up ? c.y() - height / 2 : c.y() + height / 2;
    const qreal baseY = up ? c.y() + height / 2 : c.y() - height / 2;
    canvas.fillPolygon({{c.x(), tipY}, {c.x() + halfWidth, baseY}, {c.x() - halfWidth, baseY}},
                       ArtPaint::solid(colour));
}

QImage ButtonArt::sheet(int width, int height, ArtCanvas::Channels channels, const QColor& background,
                        Caption kind, const QString& text, int scale)
{
    ArtCanvas canvas(width, height, background, scale);
    // For example, a 74-wide sheet gives slices at x 0 and x 37, each 37 wide.
    const int sliceWidth = width / 2;
    for (int index = 0; index < 2; ++index) {
        const bool pressed = index == 1;
        const QRectF slice(index * sliceWidth, 0, sliceWidth, height);
        drawBody(canvas, slice, pressed);
        const QColor ink = pressed ? ArtPalette::kCyan : ArtPalette::kInk;
        // The pressed caption sinks by one pixel, as the face does.
        const QRectF face = slice.translated(0, pressed ? 1 : 0);
        if (kind == Text)
            PixelFont::drawFitted(canvas, face, text, ArtPaint::solid(ink));
        else
            drawTriangle(canvas, face, kind == UpTriangle, ink);
    }
    return canvas.toImage(channels);
}

QImage ButtonArt::numberBox(int width, int height, bool dark, const QColor& background, int scale)
{
    ArtCanvas canvas(width, height, background, scale);
    // Here the `dark` flag picks the pressed look, and the output is always Rgb, so `background`
    // shows in the corners.
    drawBody(canvas, QRectF(0, 0, width, height), dark);
    return canvas.toImage(ArtCanvas::Rgb);
}
