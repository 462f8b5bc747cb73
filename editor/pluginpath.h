#pragma once

#include <QString>

// The designer plug-in lives in "designer" below a "Plugins" folder beside the folder that holds the
// executable; the form loader searches "designer" below every library path.
QString pluginFolderFor(const QString& applicationDir);

// Logs the plug-in folder and, when it exists, adds it to the library paths and makes its "designer" folder
// the only one the form loaders look in. Must run before any form loader is constructed.
bool addPluginFolderToLibraryPaths();
