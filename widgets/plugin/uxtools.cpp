#include "uxtools.h"

#include "uxwidgetplugins.h"

UxTools::UxTools(QObject* parent) : QObject(parent)
{
    // The wrappers are children of the collection and go with it.
    m_widgets.append(new UxFormPlugin(this));
    m_widgets.append(new UxButtonPlugin(this));
    m_widgets.append(new UxMenuPlugin(this));
    m_widgets.append(new UxKnobPlugin(this));
}
