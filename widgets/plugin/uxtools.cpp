/*
 * Builds the collection's wrapper list once, in a fixed order that customWidgets() then hands to
 * the form editor or loader.
 */
#include "uxtools.h"

#include "uxwidgetplugins.h"

UxTools::UxTools(QObject* parent) : QObject(parent)
{
    // The wrappers are children of the collection and go with it.
    m_widgets.append(new UxFormPlugin(this));
    m_widgets.append(new UxRegionPlugin(this));
    m_widgets.append(new UxPixPlugin(this));
    m_widgets.append(new UxButtonPlugin(this));
    m_widgets.append(new UxLineEditPlugin(this));
    m_widgets.append(new UxMenuPlugin(this));
    m_widgets.append(new UxLabelPlugin(this));
    m_widgets.append(new UxNumEditPlugin(this));
    m_widgets.append(new UxKeyboardPlugin(this));
    m_widgets.append(new UxKnobPlugin(this));
}
