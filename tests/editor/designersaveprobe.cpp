// Preloaded into the form editor by designersaves.sh, which opens one form: once the form's window exists,
// compares what the editor would save with the file it opened, and ends the editor. The two must hold the
// same widgets, in the same order and nesting, each with the same properties in the same order (values may
// differ where a widget sizes itself), and every widget must be of its own class with only properties that
// class declares. Prints "kept <file>", "lost <file>: <first difference>" or "foreign <file>: <widget>".
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QXmlStreamReader>
#include <QtDesigner/QDesignerDynamicPropertySheetExtension>
#include <QtDesigner/QDesignerFormEditorInterface>
#include <QtDesigner/QDesignerFormWindowInterface>
#include <QtDesigner/QDesignerPropertySheetExtension>
#include <QtDesigner/QExtensionManager>

#include <cstdio>
#include <unistd.h>

namespace {

// One line per widget start and end and per property, in document order.
QStringList outline(const QString& xml)
{
    QStringList lines;
    QXmlStreamReader reader(xml);
    QStringList open;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QString element = reader.name().toString();
            const QXmlStreamAttributes attributes = reader.attributes();
            if (element == QLatin1String("widget"))
                lines << QStringLiteral("widget %1 %2")
                             .arg(attributes.value(QLatin1String("class")),
                                  attributes.value(QLatin1String("name")));
            else if (element == QLatin1String("property") && open.last() == QLatin1String("widget"))
                lines << QStringLiteral("  property ") + attributes.value(QLatin1String("name")).toString();
            open << element;
        } else if (reader.isEndElement()) {
            if (open.takeLast() == QLatin1String("widget"))
                lines << QStringLiteral("end");
        }
    }
    if (reader.hasError())
        lines << QStringLiteral("xml error ") + reader.errorString();
    return lines;
}

// The first widget of the form that the plug-in did not build as its own class, or that carries a property
// its class does not declare (the editor keeps such a property as a dynamic one); empty when there is none.
QString foreignWidget(QDesignerFormWindowInterface* form)
{
    QList<QWidget*> widgets{form->mainContainer()};
    widgets += form->mainContainer()->findChildren<QWidget*>();
    QExtensionManager* extensions = form->core()->extensionManager();
    const QString xml = form->contents();
    for (QWidget* w : std::as_const(widgets)) {
        if (!form->isManaged(w))
            continue;
        const QString declared = QStringLiteral("<widget class=\"%1\" name=\"%2\"")
                                     .arg(QLatin1String(w->metaObject()->className()), w->objectName());
        // The editor shows a form's plain root as a widget class of its own.
        if (w != form->mainContainer() && !xml.contains(declared))
            return QStringLiteral("%1 is a %2")
                .arg(w->objectName(), QLatin1String(w->metaObject()->className()));
        auto* sheet = qt_extension<QDesignerPropertySheetExtension*>(extensions, w);
        auto* dynamic = qt_extension<QDesignerDynamicPropertySheetExtension*>(extensions, w);
        for (int i = 0; sheet && dynamic && i < sheet->count(); ++i) {
            if (sheet->isChanged(i) && dynamic->isDynamicProperty(i))
                return QStringLiteral("%1.%2 is not a property of its class")
                    .arg(w->objectName(), sheet->propertyName(i));
        }
    }
    return QString();
}

QDesignerFormWindowInterface* openedForm()
{
    const QList<QWidget*> widgets = QApplication::allWidgets();
    for (QWidget* w : widgets) {
        auto* form = qobject_cast<QDesignerFormWindowInterface*>(w);
        if (form && !form->fileName().isEmpty() && form->mainContainer())
            return form;
    }
    return nullptr;
}

void startProbe()
{
    auto* clock = new QElapsedTimer;
    clock->start();
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [clock] {
        QDesignerFormWindowInterface* form = openedForm();
        if (!form && clock->elapsed() < 60000)
            return;
        int code = 0;
        if (!form) {
            std::printf("no form window\n");
            code = 3;
        } else {
            QFile file(form->fileName());
            const QStringList original =
                file.open(QIODevice::ReadOnly) ? outline(QString::fromUtf8(file.readAll())) : QStringList();
            const QStringList saved = outline(form->contents());
            qsizetype i = 0;
            while (i < original.size() && i < saved.size() && original.at(i) == saved.at(i))
                ++i;
            const QString foreign = foreignWidget(form);
            if (!foreign.isEmpty()) {
                std::printf("foreign %s: %s\n", qPrintable(form->fileName()), qPrintable(foreign));
                code = 5;
            } else if (original.isEmpty() || i < original.size() || i < saved.size()) {
                std::printf("lost %s: [%s] became [%s]\n", qPrintable(form->fileName()),
                            qPrintable(original.value(i)), qPrintable(saved.value(i)));
                code = 4;
            } else {
                std::printf("kept %s (%d lines)\n", qPrintable(form->fileName()), int(original.size()));
            }
        }
        std::fflush(stdout);
        // Nothing of the editor's state matters to the check; leave at once.
        ::_exit(code);
    });
    timer->start(100);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
