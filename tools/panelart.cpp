#include "panelart.h"

#include "artcanvas.h"
#include "artmath.h"
#include "artpalette.h"
#include "pixelfont.h"

using namespace ArtPalette;

namespace {

// The part of the picture that the panel shows.
constexpr int kTop = 31;
constexpr int kBottom = 751;
constexpr int kRight = 618;

} // namespace

void PanelArt::drawGroove(ArtCanvas& canvas, qreal x0, qreal x1, qreal y)
{
    canvas.fillRect(QRectF(x0, y, x1 - x0, 1), ArtPaint::solid(kGroove));
    canvas.fillRect(QRectF(x0, y + 1, x1 - x0, 1), ArtPaint::solid(kHighlight));
}

// An engraved frame around a section, open at the top where the form prints the section's title.
void PanelArt::drawSection(ArtCanvas& canvas, const QRectF& frame, qreal titleLeft, qreal titleWidth)
{
    canvas.strokeRoundedRect(frame.translated(1, 1), 9, 1, ArtPaint::solid(kHighlight));
    canvas.strokeRoundedRect(frame, 9, 1, ArtPaint::solid(kGroove));
    canvas.fillRect(QRectF(titleLeft - 4, frame.top() - 1, titleWidth + 8, 4), ArtPaint::solid(kFace));
}

// A dark recess made of overlapping rectangles: each layer covers all of them before the next, so the
// recess reads as one shape with a light lip and a dark edge.
void PanelArt::drawWell(ArtCanvas& canvas, const std::vector<QRectF>& parts, const ArtPaint& inside,
                        qreal radius)
{
    for (const QRectF& r : parts)
        canvas.fillRoundedRect(r.adjusted(-1, -1, 1, 1), radius + 1, ArtPaint::solid(kHighlight));
    for (const QRectF& r : parts)
        canvas.fillRoundedRect(r, radius, ArtPaint::solid(kWellEdge));
    for (const QRectF& r : parts)
        canvas.fillRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1, inside);
}

// The bed of the keyboard and of the thirteen chord keys: the upper keys end before the preset and
// setlist frame, the lower row reaches further right.
void PanelArt::drawKeyWell(ArtCanvas& canvas)
{
    drawWell(canvas, {QRectF(44, 68, 534, 60), QRectF(16, 117, 306, 113), QRectF(16, 218, 370, 112)},
             ArtPaint::vertical(QColor(64, 66, 71), QColor(42, 44, 48), 68, 330));
}

// A smoked window hugging the four display digits, so that it stays clear of the "Display" title just
// above them.
void PanelArt::drawDisplayBezel(ArtCanvas& canvas)
{
    drawWell(canvas, {QRectF(407, 220, 121, 30)},
             ArtPaint::vertical(QColor(44, 38, 38), QColor(24, 22, 22), 220, 250), 4);
}

// A lighter plate inside the preset and setlist frame, which the form draws itself. Its opaque buttons
// have corners of the same colour.
void PanelArt::drawSelectorPlate(ArtCanvas& canvas)
{
    canvas.fillRoundedRect(QRectF(331, 133, 253, 75), 9, ArtPaint::solid(kPlate));
}

// Hairlines between the rows of the voice and modline tables, in the gaps the 18-pixel fields leave,
// and a shaded band behind the column heads of the modline table. The row titles are opaque in the face
// colour, so nothing else may lie under them.
void PanelArt::drawParameterRows(ArtCanvas& canvas)
{
    const ArtPaint line = ArtPaint::solid(kFaceShade);
    for (int row = 1; row < 5; ++row)
        canvas.fillRect(QRectF(32, 392 + 20 * row, 226, 1), line);
    canvas.fillRoundedRect(QRectF(28, 497, 560, 15), 4, ArtPaint::solid(kFaceShade));
    for (int row = 1; row < 9; ++row)
        canvas.fillRect(QRectF(32, 512 + 20 * row, 552, 1), line);
    // The voices' sources on the left, the modlines' own settings on the right.
    canvas.fillRect(QRectF(299, 514, 1, 178), ArtPaint::solid(kGroove));
    canvas.fillRect(QRectF(300, 514, 1, 178), ArtPaint::solid(kHighlight));
}

void PanelArt::drawKnobScale(ArtCanvas& canvas, const QPointF& centre, qreal radius)
{
    // Eleven marks over three quarters of a turn, the gap at the bottom.
    for (int i = 0; i <= 10; ++i) {
        const double angle = 135.0 + 27.0 * i;
        const QPointF dir(ArtMath::cosDeg(angle), ArtMath::sinDeg(angle));
        // Short marks: the knob's title sits only a few pixels above its top mark.
        const qreal inner = radius + 1.5;
        const qreal outer = radius + (i % 5 == 0 ? 4.5 : 3.5);
        canvas.drawLine(centre + dir * inner, centre + dir * outer, 1.2, ArtPaint::solid(kSoftInk));
    }
}

std::vector<PanelArt::Legend> PanelArt::legends()
{
    // The transposition beside its menu counts semitones.
    return {{QStringLiteral("semi"), QRectF(516, 300, 30, 9)}};
}

QImage PanelArt::frontPanel(int scale)
{
    ArtCanvas canvas(684, 792, kFace, scale);
    // A thin bevel along the panel's visible edges.
    canvas.strokeRoundedRect(QRectF(0, kTop, kRight, kBottom - kTop), 0, 1, ArtPaint::solid(kGroove));

    drawSection(canvas, QRectF(8, 48, 602, 287), 250, 131);  // note editor
    drawSection(canvas, QRectF(8, 346, 602, 352), 255, 131); // MIDI parameters
    drawKeyWell(canvas);
    drawSelectorPlate(canvas);
    drawDisplayBezel(canvas);
    drawParameterRows(canvas);

    // The bottom strip: device, MIDI out, audition and the two sensitivity knobs.
    canvas.fillRect(QRectF(0, 702, kRight, kBottom - 702),
                    ArtPaint::vertical(kFaceShade, kFace, 702, kBottom));
    drawGroove(canvas, 0, kRight, 700);
    drawKnobScale(canvas, QPointF(481.5, 731.5), 11.5);
    drawKnobScale(canvas, QPointF(569.5, 731.5), 11.5);
    for (const Legend& legend : legends())
        PixelFont::drawCentred(canvas, legend.rect, legend.text, ArtPaint::solid(kSoftInk));

    return canvas.toImage(ArtCanvas::Rgb);
}

QImage PanelArt::dialog(int scale)
{
    ArtCanvas canvas(288, 198, Qt::transparent, scale);
    // Only the top left 287×149 is ever seen; the frame follows that.
    const QRectF shown(0, 0, 287, 149);
    canvas.fillRect(shown, ArtPaint::solid(kDialogFace));
    // The buttons stand on a shaded bar below the fields.
    canvas.fillRoundedRect(QRectF(5, 95, 277, 49), 6, ArtPaint::solid(kDialogBar));
    drawGroove(canvas, 10, 277, 94);
    canvas.strokeRoundedRect(shown.adjusted(4, 4, -4, -4), 7, 1, ArtPaint::solid(kGroove));
    canvas.strokeRoundedRect(shown.adjusted(5, 5, -5, -5), 6, 1, ArtPaint::solid(kHighlight));
    canvas.fillRect(QRectF(0, 0, 287, 3), ArtPaint::solid(kAccent));
    return canvas.toImage(ArtCanvas::Rgba);
}
