#pragma once

#include <QWidget>

// The front panel's widgets are found by object name (Qt's search order: the root's children first, then
// each child's subtree); a name that is not there gives null, and showing or hiding null does nothing.
inline QWidget* panelWidget(QWidget* root, const char* name)
{
    return root ? root->findChild<QWidget*>(QLatin1String(name)) : nullptr;
}

inline void setShown(QWidget* widget, bool shown)
{
    if (widget)
        widget->setVisible(shown);
}
