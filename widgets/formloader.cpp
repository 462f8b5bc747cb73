#include "formloader.h"

#include <QCoreApplication>
#include <QUiLoader>

namespace {

QString& folder()
{
    static QString path;
    return path;
}

} // namespace

void setFormPluginFolder(const QString& path)
{
    folder() = path;
}

QString formPluginFolder()
{
    return folder();
}

std::unique_ptr<QUiLoader> makeFormLoader(QObject* parent)
{
    if (folder().isEmpty())
        return std::make_unique<QUiLoader>(parent);
    // The loader takes its folders from the library paths while it is made and loads what it finds there
    // at once, so the paths are empty for that moment; clearing its folders afterwards would be too late.
    const QStringList libraryPaths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    auto loader = std::make_unique<QUiLoader>(parent);
    QCoreApplication::setLibraryPaths(libraryPaths);
    loader->addPluginPath(folder());
    return loader;
}
