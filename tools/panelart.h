#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <vector>

class ArtCanvas;
struct ArtPaint;

// The front panel's background and the dialogs' background. The front panel's picture is shown at
// (0, -31) in a 618×720 panel, so only its part from y 31 to 750 and x 0 to 617 is ever seen; every
// position here is in the picture's own coordinates, which are those of the form's background widget.
class PanelArt
{
public:
    static inline const QColor kDialogFace{232, 230, 220};
    // Inside the preset and setlist frame.
    static inline const QColor kPlate{238, 236, 227};
    // The bar of the dialogs' buttons, which the opaque buttons' corners must match.
    static inline const QColor kDialogBar{220, 217, 205};

    // A text printed on the front panel, where no widget covers it and no label of the form says it.
    struct Legend
    {
        QString text;
        QRectF rect; // the text is centred in it
    };
    static std::vector<Legend> legends();

    // At `scale` pixels a unit (ArtCanvas).
    static QImage frontPanel(int scale = 1);
    static QImage dialog(int scale = 1);

private:
    static void drawSection(ArtCanvas& canvas, const QRectF& frame, qreal titleLeft, qreal titleWidth);
    static void drawGroove(ArtCanvas& canvas, qreal x0, qreal x1, qreal y);
    static void drawWell(ArtCanvas& canvas, const std::vector<QRectF>& parts, const ArtPaint& inside,
                         qreal radius = 6);
    static void drawKeyWell(ArtCanvas& canvas);
    static void drawSelectorPlate(ArtCanvas& canvas);
    static void drawDisplayBezel(ArtCanvas& canvas);
    static void drawParameterRows(ArtCanvas& canvas);
    static void drawKnobScale(ArtCanvas& canvas, const QPointF& centre, qreal radius);
};
