#include "panelfonts.h"

#include <QFont>
#include <QMetaProperty>
#include <QWidget>

namespace PanelFonts {

namespace {

void usePanelPixelsOn(QWidget* widget)
{
    const QMetaObject* meta = widget->metaObject();
    const int index = meta->indexOfProperty("font");
    if (index < 0)
        return;
    const QMetaProperty property = meta->property(index);
    // QWidget's own font counts only where the form set it; elsewhere it is the desktop's, or inherited
    // from a widget above, which is converted itself.
    if (property.enclosingMetaObject() == &QWidget::staticMetaObject &&
        !widget->testAttribute(Qt::WA_SetFont))
        return;
    QFont font = property.read(widget).value<QFont>();
    if (font.pointSizeF() <= 0)
        return;
    font.setPixelSize(qRound(font.pointSizeF()));
    property.write(widget, font);
}

} // namespace

void usePanelPixels(QWidget* form)
{
    if (!form)
        return;
    usePanelPixelsOn(form);
    // Parents come before their children, so an inner widget that a library widget configures from its own
    // font already has pixels when its turn comes.
    const QList<QWidget*> widgets = form->findChildren<QWidget*>();
    for (QWidget* widget : widgets)
        usePanelPixelsOn(widget);
}

} // namespace PanelFonts
