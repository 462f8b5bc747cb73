/*
 * Stores each property of an entry widget and applies the whole configuration again, through the
 * subclass's line edit, each time a property is written. geometryChanged touches only the font's
 * pixel size and the line edit's size.
 */
#include "uxeditbase.h"

#include <QLineEdit>

#include <cmath>

UxEditBase::UxEditBase(QWidget* parent) : UxToolsCommon(parent)
{
    // Only stored here: the configuration needs the subclass's line edit, so the subclasses apply it.
    configFont(QFont(QStringLiteral("Verdana"), 9));
}

// basePointSize keeps the size as written, because geometryChanged later sets a pixel size on
// fontValue and so clears its point size.
void UxEditBase::configFont(const QFont& font)
{
    fontValue = font;
    basePointSize = font.pointSizeF();
}

void UxEditBase::setSizeToParent(bool enable)
{
    sizeToParentValue = enable;
    configure();
}

void UxEditBase::sizeWrite(QSize size)
{
    sizeValue = size;
    configure();
}

void UxEditBase::fontWrite(QFont font)
{
    configFont(font);
    configure();
}

void UxEditBase::textColorWrite(QColor color)
{
    textColorValue = color;
    configure();
}

void UxEditBase::setLeftMargin(int margin)
{
    leftMarginValue = margin;
    configure();
}

void UxEditBase::setRightMargin(int margin)
{
    rightMarginValue = margin;
    configure();
}

void UxEditBase::setTopMargin(int margin)
{
    topMarginValue = margin;
    configure();
}

void UxEditBase::setBottomMargin(int margin)
{
    bottomMarginValue = margin;
    configure();
}

// Only red, green and blue reach the style sheet, so alpha is dropped. For example, white gives
// "color : rgb(255, 255, 255)".
void UxEditBase::configure()
{
    QLineEdit* edit = lineEditObj();
    edit->setFont(fontValue);
    edit->setTextMargins(leftMarginValue, topMarginValue, rightMarginValue, bottomMarginValue);
    edit->setStyleSheet(QString::asprintf("QLineEdit{background : transparent; color : rgb(%d, %d, %d); }",
                                          textColorValue.red(), textColorValue.green(),
                                          textColorValue.blue()));
    if (sizeToParentValue) {
        // Without a parent widget nothing is resized, and sizeValue is ignored too.
        if (QWidget* holder = parentWidget()) {
            edit->resize(holder->frameSize());
            resize(holder->frameSize());
            move(0, 0);
        }
    } else {
        edit->resize(sizeValue);
        resize(sizeValue);
    }
}

void UxEditBase::geometryChanged()
{
    // A font without a point size (set in pixels) or a degenerate ratio must not give a pixel size below 1,
    // nor hand a NaN to the integer conversion.
    const double pixels = std::trunc(static_cast<double>(scale) * basePointSize);
    // For example, scale 1.5 and a 9-point font give trunc(13.5), so 13 pixels. A font set in
    // pixels has a point size of -1, so it gets 1.
    fontValue.setPixelSize(std::isfinite(pixels) && pixels >= 1.0 ? truncToInt(pixels) : 1);
    QLineEdit* edit = lineEditObj();
    edit->setFont(fontValue);
    if (sizeToParentValue) {
        if (QWidget* holder = parentWidget())
            edit->resize(holder->frameSize());
    } else {
        // The line edit follows this widget's current frame, which the scaling chain may have
        // changed, rather than sizeValue.
        edit->resize(frameSize());
    }
    edit->update();
}
