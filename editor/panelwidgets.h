#pragma once

#include <QWidget>

// Shows or hides a widget of the panel; a widget the look-up did not find is skipped.
inline void setShown(QWidget* widget, bool shown)
{
    if (widget)
        widget->setVisible(shown);
}
