/*
 * Declares a base that answers Qt Designer's custom-widget interface from constant fields fixed at
 * construction, and one subclass per library widget that adds only a constructor and createWidget.
 * The form loader and the form editor ask the base for the name, the include file and the
 * container flag, and ask the subclass for a new widget. The group is the same for every wrapper,
 * and the tool tip, the what's-this text and the icon are always empty.
 */
#pragma once

#include <QObject>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

// The wrappers through which the form loader and the form editor create the library's widgets: one
// small class per widget class, each with its own meta-object. The shared description lives in the
// base; a wrapper only knows how to make its widget.
class UxWidgetPlugin : public QObject, public QDesignerCustomWidgetInterface
{
    Q_OBJECT
    Q_INTERFACES(QDesignerCustomWidgetInterface)

public:
    QString name() const override { return m_name; }
    // Every wrapper reports this one group, so all the library's widgets sit under a single
    // heading in the editor's widget box.
    QString group() const override { return QStringLiteral("UxTools"); }
    QString toolTip() const override { return QString(); }
    QString whatsThis() const override { return QString(); }
    QString includeFile() const override { return m_includeFile; }
    QIcon icon() const override { return QIcon(); }
    // When the flag is true, the form editor lets child widgets be dropped onto the widget.
    bool isContainer() const override { return m_container; }
    bool isInitialized() const override { return m_initialized; }
    void initialize(QDesignerFormEditorInterface* core) override;
    QString domXml() const override;

protected:
    // The constructor is protected, so the base is never made alone. Each wrapper passes its own
    // name, include file, default object name and container flag, and these stay fixed for its
    // life as const members.
    UxWidgetPlugin(QObject* parent, const QString& name, const QString& includeFile,
                   const QString& defaultObjectName, bool container);

private:
    const QString m_name;
    const QString m_includeFile;
    const QString m_defaultObjectName;
    const bool m_container;
    // This is the only member that can change after construction. It starts false on every
    // wrapper.
    bool m_initialized = false;
};

class UxFormPlugin : public UxWidgetPlugin
{
    Q_OBJECT
public:
    explicit UxFormPlugin(QObject* parent = nullptr);
    // This is all a wrapper adds to the base: it builds its own widget class under the parent the
    // loader or editor supplies.
    QWidget* createWidget(QWidget* parent) override;
};

class UxRegionPlugin : public UxWidgetPlugin
{
    Q_OBJECT
public:
    explicit UxRegionPlugin(QObject* parent = nullptr);
    QWidget* createWidget(QWidget* parent) override;
};

class UxPixPlugin : public UxWidgetPlugin
{
    Q_OBJECT
public:
    explicit UxPixPlugin(QObject* parent = nullptr);
    QWidget* createWidget(QWidget* parent) override;
};

class UxButtonPlugin : public UxWidgetPlugin
{
    Q_OBJECT
public:
    explicit UxButtonPlugin(QObject* parent = nullptr);
    QWidget* createWidget(QWidget* parent) override;
};

class UxLineEditPlugin : public UxWidgetPlugin
{
    Q_OBJECT
public:
    explicit UxLineEditPlugin(QObject* parent = nullptr);
    QWidget* createWidget(QWidget* parent) override;
};

class UxMenuPlugin : public UxWidgetPlugin
{
    Q_OBJECT
public:
    explicit UxMenuPlugin(QObject* parent = nullptr);
    QWidget* createWidget(QWidget* parent) override;
};

class UxLabelPlugin : public UxWidgetPlugin
{
    Q_OBJECT
public:
    explicit UxLabelPlugin(QObject* parent = nullptr);
    QWidget* createWidget(QWidget* parent) override;
};

class UxNumEditPlugin : public UxWidgetPlugin
{
    Q_OBJECT
public:
    explicit UxNumEditPlugin(QObject* parent = nullptr);
    QWidget* createWidget(QWidget* parent) override;
};

class UxKeyboardPlugin : public UxWidgetPlugin
{
    Q_OBJECT
public:
    explicit UxKeyboardPlugin(QObject* parent = nullptr);
    QWidget* createWidget(QWidget* parent) override;
};

class UxKnobPlugin : public UxWidgetPlugin
{
    Q_OBJECT
public:
    explicit UxKnobPlugin(QObject* parent = nullptr);
    QWidget* createWidget(QWidget* parent) override;
};
