/*
 * Derives the plug-in folder from the executable's folder and, if it exists, registers it with Qt
 * and the form loader.
 */
#include "pluginpath.h"

#include "editorlog.h"
#include "formloader.h"

#include <QCoreApplication>
#include <QFileInfo>

QString pluginFolderFor(const QString& applicationDir)
{
    return applicationDir + QStringLiteral("/../Plugins");
}

bool addPluginFolderToLibraryPaths()
{
    const QString path = pluginFolderFor(QCoreApplication::applicationDirPath());
    qCDebug(lcEditor, "%s", qPrintable(path));
    if (!QFileInfo(path).isDir())
        return false;
    QCoreApplication::addLibraryPath(path);
    // The canonical path resolves the "/.." into an absolute folder; it is only taken after the
    // folder was found to exist.
    setFormPluginFolder(QFileInfo(path).canonicalFilePath() + QStringLiteral("/designer"));
    return true;
}
