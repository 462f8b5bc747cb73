#include "formresolution.h"

#include <QApplication>
#include <QByteArray>
#include <QFont>

void FormResolution::prepare()
{
    qputenv("QT_FONT_DPI", QByteArray::number(kDesignDpi));
}

void FormResolution::keepDesktopFontSize()
{
    QFont font = QApplication::font();
    // A desktop that gives its font in pixels already has the size it means.
    if (font.pointSizeF() <= 0)
        return;
    font.setPixelSize(qRound(font.pointSizeF() * kDesktopDpi / kDesignDpi));
    QApplication::setFont(font);
}
