/*
 * Checks the designer plug-in library built beside the executable. initTestCase runs first: it
 * confirms the library loads with collection-interface metadata, and it adds pluginDir to the
 * library paths so later QUiLoader objects find the plug-in. The data-driven tests then match each
 * wrapper the collection offers, by position, against one row of expectedWrappers. Loading the
 * allclasses.ui fixture through QUiLoader must give the library's own classes when the plug-in
 * path is present, and plain QWidgets plus a logged message when it is not. Last, the exported
 * instance function must return one shared collection until that collection is deleted.
 */
#include "UxKeyboard.h"
#include "UxKnob.h"
#include "logrecorder.h"
#include "uxbutton.h"
#include "uxform.h"
#include "uxlabel.h"
#include "uxlineedit.h"
#include "uxmenu.h"
#include "uxnumedit.h"
#include "uxpix.h"
#include "uxregion.h"

#include <QDir>
#include <QLibrary>
#include <QPluginLoader>
#include <QPointer>
#include <QTest>
#include <QUiLoader>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include <memory>

namespace {

// The editor's rule: the plug-in folder is "Plugins" beside the folder of the executable.
const QString pluginDir = QDir::cleanPath(QStringLiteral(TARSIN_BIN_DIR "/../Plugins"));
// Full path of the plug-in library every test loads; initTestCase fails first, printing this path,
// if the file is missing.
const QString pluginFile = pluginDir + QStringLiteral("/designer/libuxtoolsplugin.so");

// What one wrapper must report. A row's index in expectedWrappers is both the wrapper's position
// in the collection and the index the data-driven tests fetch.
struct Expected
{
    const char* name;
    const char* includeFile;
    // Object name written into domXml. formThroughThePlugin instead lowercases the first letter of
    // name, so for the last three rows the two differ (UxNumEdit here, uxNumEdit there).
    const char* defaultObjectName;
    bool container;
    // Compared by pointer with a created widget's meta-object, so the plug-in and this program
    // must use the same copy of each class.
    const QMetaObject* metaObject;
};

// In the order the collection offers them.
const Expected expectedWrappers[] = {
    {"UxForm", "uxform.h", "uxForm", true, &UxForm::staticMetaObject},
    {"UxRegion", "uxregion.h", "uxRegion", true, &UxRegion::staticMetaObject},
    {"UxPix", "uxpix.h", "uxPix", true, &UxPix::staticMetaObject},
    {"UxButton", "uxbutton.h", "uxButton", false, &UxButton::staticMetaObject},
    {"UxLineEdit", "uxlineedit.h", "uxLineEdit", false, &UxLineEdit::staticMetaObject},
    {"UxMenu", "uxmenu.h", "uxMenu", false, &UxMenu::staticMetaObject},
    {"UxLabel", "uxlabel.h", "uxLabel", true, &UxLabel::staticMetaObject},
    // The last three keep the capitalised spellings the saved forms carry.
    {"UxNumEdit", "uxnumedit.h", "UxNumEdit", false, &UxNumEdit::staticMetaObject},
    {"UxKeyboard", "UxKeyboard.h", "UxKeyboard", true, &UxKeyboard::staticMetaObject},
    {"UxKnob", "UxKnob.h", "UxKnob", true, &UxKnob::staticMetaObject},
};

// instance() returns the plug-in's root object; qobject_cast gives null if that object lacks the
// collection interface, which wrappers checks with QVERIFY.
QDesignerCustomWidgetCollectionInterface* collection()
{
    QPluginLoader loader(pluginFile);
    return qobject_cast<QDesignerCustomWidgetCollectionInterface*>(loader.instance());
}

// Returns null when the file cannot be opened or load() fails; otherwise the caller owns the
// top-level widget, and its children go with it.
std::unique_ptr<QWidget> loadForm(QUiLoader& loader, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return std::unique_ptr<QWidget>(loader.load(&file));
}

} // namespace

class TestPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wrappers_data();
    void wrappers();
    void formThroughThePlugin_data();
    void formThroughThePlugin();
    void formWithoutThePlugin();
    void oneGuardedCollection();
};

void TestPlugin::initTestCase()
{
    QVERIFY2(QFile::exists(pluginFile), qPrintable(pluginFile));
    // QUiLoader objects made after this line list pluginDir + "/designer" among their plugin
    // paths, which formThroughThePlugin verifies.
    QCoreApplication::addLibraryPath(pluginDir);
    QPluginLoader loader(pluginFile);
    QVERIFY2(loader.load(), qPrintable(loader.errorString()));
    // Metadata is read only after load() succeeds; the IID must be the collection interface's, not
    // the single-widget one.
    QCOMPARE(loader.metaData().value(QLatin1String("IID")).toString(),
             QStringLiteral(QDesignerCustomWidgetCollectionInterface_iid));
    QCOMPARE(loader.metaData().value(QLatin1String("className")).toString(), QStringLiteral("UxTools"));
}

void TestPlugin::wrappers_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("expectedIndex");
    // position and expectedIndex are equal in every row, so the collection must offer its wrappers
    // in exactly the array's order.
    int i = 0;
    for (const Expected& e : expectedWrappers) {
        QTest::newRow(e.name) << i << i;
        ++i;
    }
}

void TestPlugin::wrappers()
{
    QFETCH(int, position);
    QFETCH(int, expectedIndex);
    const Expected& e = expectedWrappers[expectedIndex];

    QDesignerCustomWidgetCollectionInterface* tools = collection();
    QVERIFY(tools);
    const QList<QDesignerCustomWidgetInterface*> widgets = tools->customWidgets();
    // A count mismatch fails each row here, before at() could index past the end.
    QCOMPARE(widgets.size(), int(std::size(expectedWrappers)));
    QDesignerCustomWidgetInterface* w = widgets.at(position);

    QCOMPARE(w->name(), QString::fromLatin1(e.name));
    QCOMPARE(w->group(), QStringLiteral("UxTools"));
    QCOMPARE(w->includeFile(), QString::fromLatin1(e.includeFile));
    QCOMPARE(w->isContainer(), e.container);
    QVERIFY(w->toolTip().isEmpty());
    QVERIFY(w->whatsThis().isEmpty());
    QVERIFY(w->icon().isNull());
    // For the first row this must be exactly <widget class="UxForm" name="uxForm">, a newline,
    // </widget> and a newline.
    QCOMPARE(w->domXml(), QStringLiteral("<widget class=\"%1\" name=\"%2\">\n</widget>\n")
                              .arg(QLatin1String(e.name), QLatin1String(e.defaultObjectName)));

    // Each wrapper is an object of its own class that answers the interface.
    auto* object = dynamic_cast<QObject*>(w);
    QVERIFY(object);
    // Wrapper class names are the widget name plus "Plugin", e.g. UxButtonPlugin.
    QCOMPARE(object->metaObject()->className(), QByteArray(e.name) + "Plugin");
    QVERIFY(object->qt_metacast("QDesignerCustomWidgetInterface"));
    QCOMPARE(qobject_cast<QDesignerCustomWidgetInterface*>(object), w);
    // Each wrapper is parented to the collection object.
    QCOMPARE(object->parent(), dynamic_cast<QObject*>(tools));

    // The widget is of the library's own class (one meta-object shared with this program), with the
    // parent it was given.
    QWidget parent;
    // The created widget is a child of parent, so it is deleted with parent at the end of the
    // test.
    QWidget* made = w->createWidget(&parent);
    QVERIFY(made);
    QCOMPARE(made->metaObject(), e.metaObject);
    QCOMPARE(made->parentWidget(), &parent);
}

void TestPlugin::formThroughThePlugin_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<int>("expectedIndex");
    int i = 0;
    for (const Expected& e : expectedWrappers) {
        QString name = QString::fromLatin1(e.name);
        // "UxKnob" becomes "uxKnob", the object name looked up in the fixture form.
        name[0] = name[0].toLower();
        QTest::newRow(e.name) << name << i++;
    }
}

void TestPlugin::formThroughThePlugin()
{
    QFETCH(QString, objectName);
    QFETCH(int, expectedIndex);

    QUiLoader loader;
    QVERIFY(loader.pluginPaths().contains(pluginDir + QStringLiteral("/designer")));
    QVERIFY(loader.availableWidgets().contains(QString::fromLatin1(expectedWrappers[expectedIndex].name)));
    std::unique_ptr<QWidget> form = loadForm(loader, QStringLiteral(":/fixtures/allclasses.ui"));
    QVERIFY(form);
    auto* w = form->findChild<QWidget*>(objectName);
    QVERIFY(w);
    QCOMPARE(w->metaObject(), expectedWrappers[expectedIndex].metaObject);
    QCOMPARE(w->parentWidget(), form.get());
}

void TestPlugin::formWithoutThePlugin()
{
    LogRecorder log;
    QUiLoader loader;
    // With no plugin paths, the loader cannot reach the library's factories and has to build its
    // own widgets for the custom classes.
    loader.clearPluginPaths();
    std::unique_ptr<QWidget> form = loadForm(loader, QStringLiteral(":/fixtures/allclasses.ui"));
    QVERIFY(form);
    for (const Expected& e : expectedWrappers) {
        QString name = QString::fromLatin1(e.name);
        name[0] = name[0].toLower();
        auto* w = form->findChild<QWidget*>(name);
        QVERIFY2(w, qPrintable(name));
        // A plain stand-in with the object name: it must never pass for a widget of the library.
        QCOMPARE(w->metaObject(), &QWidget::staticMetaObject);
        // qobject_cast returns null unless the object's class derives from UxToolsCommon.
        QVERIFY(!qobject_cast<UxToolsCommon*>(w));
    }
    QVERIFY(!form->findChild<UxKnob*>());
    // LogRecorder collects messages emitted while it lives; the loader must have reported at least
    // UxKnob, the class it could not create.
    QVERIFY(log.lines.join(QLatin1Char('\n')).contains(QLatin1String("UxKnob")));
}

void TestPlugin::oneGuardedCollection()
{
    QLibrary library(pluginFile);
    using InstanceFunction = QObject* (*)();
    // qt_plugin_instance is the entry point that Qt plug-ins export; resolve() loads the library
    // if needed and returns null if the symbol is absent.
    auto instance = reinterpret_cast<InstanceFunction>(library.resolve("qt_plugin_instance"));
    QVERIFY2(instance, qPrintable(library.errorString()));

    QPointer<QObject> first = instance();
    QVERIFY(first);
    QCOMPARE(instance(), first.data());
    // Repeated calls and a fresh QPluginLoader must all return the same root object.
    QCOMPARE(QPluginLoader(pluginFile).instance(), first.data());

    // initialize() is idempotent.
    auto* tools = qobject_cast<QDesignerCustomWidgetCollectionInterface*>(first.data());
    // The first wrapper in the collection's order is the UxForm one.
    QDesignerCustomWidgetInterface* wrapper = tools->customWidgets().constFirst();
    wrapper->initialize(nullptr);
    wrapper->initialize(nullptr);
    QVERIFY(wrapper->isInitialized());

    // Once deleted, the next call makes a fresh collection instead of handing out a dangling pointer.
    delete first.data();
    // QPointer clears itself when the object is destroyed, which shows the delete really destroyed
    // the collection.
    QVERIFY(first.isNull());
    QObject* second = instance();
    QVERIFY(second);
    auto* fresh = qobject_cast<QDesignerCustomWidgetCollectionInterface*>(second);
    QVERIFY(fresh);
    // The new collection's wrappers start uninitialized, so they are new objects too, not the ones
    // initialized above.
    QVERIFY(!fresh->customWidgets().constFirst()->isInitialized());
    // The new collection is then kept and returned by later calls.
    QCOMPARE(instance(), second);
}

QTEST_MAIN(TestPlugin)
#include "tst_plugin.moc"
