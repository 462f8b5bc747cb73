/*
 * Builds one fixed light palette and applies it to a widget and everything below it, and gives
 * every label found under that widget, at any depth, an indent of two pixels.
 */
#include "panelpalette.h"

#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace PanelPalette {

QPalette palette()
{
    // Built from the light window colour: black text, white fields; then every role pinned.
    QPalette colours(QColor(239, 239, 239));
    colours.setColor(QPalette::Highlight, QColor(48, 140, 198));
    colours.setColor(QPalette::HighlightedText, Qt::white);
    colours.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
    colours.setColor(QPalette::ToolTipText, Qt::black);
    colours.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
    colours.setColor(QPalette::Link, QColor(0, 0, 255));
    colours.setColor(QPalette::LinkVisited, QColor(255, 0, 255));
    colours.setColor(QPalette::AlternateBase, QColor(247, 247, 247));
    // Marking every role as resolved makes each colour count as set here, so none is filled in
    // from the parent's or the application's palette.
    colours.setResolveMask(~QPalette::ResolveMask(0));
    return colours;
}

void keep(QWidget* widget)
{
    if (!widget)
        return;
    widget->setPalette(palette());
    // findChildren searches recursively, so labels nested in frames and groups get the indent too.
    for (QLabel* label : widget->findChildren<QLabel*>())
        label->setIndent(2);
}

} // namespace PanelPalette
