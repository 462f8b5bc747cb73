#include "uxwidgetplugins.h"

#include "UxKnob.h"
#include "uxbutton.h"
#include "uxform.h"
#include "uxmenu.h"

UxWidgetPlugin::UxWidgetPlugin(QObject* parent, const QString& name, const QString& includeFile,
                               const QString& defaultObjectName, bool container)
    : QObject(parent), m_name(name), m_includeFile(includeFile), m_defaultObjectName(defaultObjectName),
      m_container(container)
{}

void UxWidgetPlugin::initialize(QDesignerFormEditorInterface*)
{
    if (!m_initialized)
        m_initialized = true;
}

QString UxWidgetPlugin::domXml() const
{
    return QStringLiteral("<widget class=\"%1\" name=\"%2\">\n</widget>\n").arg(m_name, m_defaultObjectName);
}

// The include files and default object names are what the saved forms already carry, capitals
// included; changing them would make the form editor rewrite every form.

UxFormPlugin::UxFormPlugin(QObject* parent)
    : UxWidgetPlugin(parent, QStringLiteral("UxForm"), QStringLiteral("uxform.h"), QStringLiteral("uxForm"),
                     true)
{}

QWidget* UxFormPlugin::createWidget(QWidget* parent)
{
    return new UxForm(parent);
}

UxButtonPlugin::UxButtonPlugin(QObject* parent)
    : UxWidgetPlugin(parent, QStringLiteral("UxButton"), QStringLiteral("uxbutton.h"),
                     QStringLiteral("uxButton"), false)
{}

QWidget* UxButtonPlugin::createWidget(QWidget* parent)
{
    return new UxButton(parent);
}

UxMenuPlugin::UxMenuPlugin(QObject* parent)
    : UxWidgetPlugin(parent, QStringLiteral("UxMenu"), QStringLiteral("uxmenu.h"), QStringLiteral("uxMenu"),
                     false)
{}

QWidget* UxMenuPlugin::createWidget(QWidget* parent)
{
    return new UxMenu(parent);
}

UxKnobPlugin::UxKnobPlugin(QObject* parent)
    : UxWidgetPlugin(parent, QStringLiteral("UxKnob"), QStringLiteral("UxKnob.h"), QStringLiteral("UxKnob"),
                     true)
{}

QWidget* UxKnobPlugin::createWidget(QWidget* parent)
{
    return new UxKnob(parent);
}
