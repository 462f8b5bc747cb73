// Loads the designer plug-in from a path the way a program that does not link the widget library
// would, creates one widget of every class it offers and reports where the widget library came from.
// Exit status 0 only when every step worked.
#include <QApplication>
#include <QFile>
#include <QPluginLoader>
#include <QTextStream>
#include <QWidget>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    if (argc < 2) {
        out << "usage: pluginprobe <plug-in file>\n";
        return 2;
    }
    QPluginLoader loader(QString::fromLocal8Bit(argv[1]));
    auto* tools = qobject_cast<QDesignerCustomWidgetCollectionInterface*>(loader.instance());
    if (!tools) {
        out << "not loaded: " << loader.errorString() << '\n';
        return 1;
    }
    QWidget parent;
    for (QDesignerCustomWidgetInterface* w : tools->customWidgets()) {
        QWidget* made = w->createWidget(&parent);
        if (!made || made->metaObject()->className() != w->name()) {
            out << "cannot create " << w->name() << '\n';
            return 1;
        }
        out << "class " << w->name() << '\n';
    }
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (maps.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : maps.readAll().split('\n')) {
            const int at = line.indexOf('/');
            if (at >= 0 && line.contains("libtarsin_widgets")) {
                out << "library " << line.mid(at) << '\n';
                break;
            }
        }
    }
    return 0;
}
