#pragma once

#include <QString>
#include <QWidget>

// Finds a form widget by its object name below root, the way every controller looks them up (Qt's child
// search for QWidget), and returns it only when it is of the class the code needs: a form built without
// the widget plug-in holds plain QWidgets under the same names, which must not be used as library widgets.
template <typename T> T* findFormWidget(const QWidget* root, const char* name)
{
    if (!root)
        return nullptr;
    return qobject_cast<T*>(root->findChild<QWidget*>(QString::fromLatin1(name)));
}
