#include "editorstart.h"

#include "datafolder.h"
#include "formresolution.h"
#include "pluginpath.h"

void EditorStart::beforeApplication()
{
    FormResolution::prepare();
}

bool EditorStart::afterApplication(QString* problem)
{
    FormResolution::keepDesktopFontSize();
    addPluginFolderToLibraryPaths();
    // The presets live in the user's data folder, not wherever the editor happened to be started.
    return DataFolder::enter(problem);
}
