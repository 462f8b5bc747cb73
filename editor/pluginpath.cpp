#include "pluginpath.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>

QString pluginFolderFor(const QString& applicationDir)
{
    return applicationDir + QStringLiteral("/../Plugins");
}

bool addPluginFolderToLibraryPaths()
{
    const QString path = pluginFolderFor(QCoreApplication::applicationDirPath());
    qDebug("%s", qPrintable(path));
    if (!QFileInfo(path).isDir())
        return false;
    QCoreApplication::addLibraryPath(path);
    return true;
}
