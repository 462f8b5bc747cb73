/*
 * Implements the designer wrappers. One base class stores a widget's class name, include file,
 * default object name and container flag, and produces the XML snippet the form editor inserts.
 * Each subclass passes its fixed strings to that base and creates its own widget under the given
 * parent. The UxTools collection builds one of each.
 */
#include "uxwidgetplugins.h"

#include "UxKeyboard.h"
#include "UxKnob.h"
#include "uxbutton.h"
#include "uxform.h"
#include "uxlabel.h"
#include "uxlineedit.h"
#include "uxmenu.h"
#include "uxnumedit.h"
#include "uxpix.h"
#include "uxregion.h"

UxWidgetPlugin::UxWidgetPlugin(QObject* parent, const QString& name, const QString& includeFile,
                               const QString& defaultObjectName, bool container)
    : QObject(parent), m_name(name), m_includeFile(includeFile), m_defaultObjectName(defaultObjectName),
      m_container(container)
{}

void UxWidgetPlugin::initialize(QDesignerFormEditorInterface*)
{
    // Only flips the flag: the form editor passed in is not used, and a second call changes
    // nothing.
    if (!m_initialized)
        m_initialized = true;
}

QString UxWidgetPlugin::domXml() const
{
    // For the knob wrapper this gives a widget element whose class and name are both UxKnob.
    return QStringLiteral("<widget class=\"%1\" name=\"%2\">\n</widget>\n").arg(m_name, m_defaultObjectName);
}

// The include files and default object names are what the saved forms already carry, capitals
// included; changing them would make the form editor rewrite every form.

UxFormPlugin::UxFormPlugin(QObject* parent)
    : UxWidgetPlugin(parent, QStringLiteral("UxForm"), QStringLiteral("uxform.h"), QStringLiteral("uxForm"),
                     true)
{}

// The widget belongs to the given parent; with a null parent the caller must delete it.
QWidget* UxFormPlugin::createWidget(QWidget* parent)
{
    return new UxForm(parent);
}

UxRegionPlugin::UxRegionPlugin(QObject* parent)
    : UxWidgetPlugin(parent, QStringLiteral("UxRegion"), QStringLiteral("uxregion.h"),
                     QStringLiteral("uxRegion"), true)
{}

QWidget* UxRegionPlugin::createWidget(QWidget* parent)
{
    return new UxRegion(parent);
}

UxPixPlugin::UxPixPlugin(QObject* parent)
    : UxWidgetPlugin(parent, QStringLiteral("UxPix"), QStringLiteral("uxpix.h"), QStringLiteral("uxPix"),
                     true)
{}

QWidget* UxPixPlugin::createWidget(QWidget* parent)
{
    return new UxPix(parent);
}

// The final false makes the button a leaf in the form editor, so nothing can be dropped into it,
// unlike the form, region and pix registered above.
UxButtonPlugin::UxButtonPlugin(QObject* parent)
    : UxWidgetPlugin(parent, QStringLiteral("UxButton"), QStringLiteral("uxbutton.h"),
                     QStringLiteral("uxButton"), false)
{}

QWidget* UxButtonPlugin::createWidget(QWidget* parent)
{
    return new UxButton(parent);
}

UxLineEditPlugin::UxLineEditPlugin(QObject* parent)
    : UxWidgetPlugin(parent, QStringLiteral("UxLineEdit"), QStringLiteral("uxlineedit.h"),
                     QStringLiteral("uxLineEdit"), false)
{}

QWidget* UxLineEditPlugin::createWidget(QWidget* parent)
{
    return new UxLineEdit(parent);
}

UxMenuPlugin::UxMenuPlugin(QObject* parent)
    : UxWidgetPlugin(parent, QStringLiteral("UxMenu"), QStringLiteral("uxmenu.h"), QStringLiteral("uxMenu"),
                     false)
{}

QWidget* UxMenuPlugin::createWidget(QWidget* parent)
{
    return new UxMenu(parent);
}

UxLabelPlugin::UxLabelPlugin(QObject* parent)
    : UxWidgetPlugin(parent, QStringLiteral("UxLabel"), QStringLiteral("uxlabel.h"),
                     QStringLiteral("uxLabel"), true)
{}

QWidget* UxLabelPlugin::createWidget(QWidget* parent)
{
    return new UxLabel(parent);
}

UxNumEditPlugin::UxNumEditPlugin(QObject* parent)
    : UxWidgetPlugin(parent, QStringLiteral("UxNumEdit"), QStringLiteral("uxnumedit.h"),
                     QStringLiteral("UxNumEdit"), false)
{}

QWidget* UxNumEditPlugin::createWidget(QWidget* parent)
{
    return new UxNumEdit(parent);
}

// The include name keeps the header's capitalised file name, which matters on case-sensitive file
// systems.
UxKeyboardPlugin::UxKeyboardPlugin(QObject* parent)
    : UxWidgetPlugin(parent, QStringLiteral("UxKeyboard"), QStringLiteral("UxKeyboard.h"),
                     QStringLiteral("UxKeyboard"), true)
{}

QWidget* UxKeyboardPlugin::createWidget(QWidget* parent)
{
    return new UxKeyboard(parent);
}

UxKnobPlugin::UxKnobPlugin(QObject* parent)
    : UxWidgetPlugin(parent, QStringLiteral("UxKnob"), QStringLiteral("UxKnob.h"), QStringLiteral("UxKnob"),
                     true)
{}

QWidget* UxKnobPlugin::createWidget(QWidget* parent)
{
    // The knob sizes itself in its constructor, 30 by 30 by default, so the editor shows it at
    // once.
    return new UxKnob(parent);
}
