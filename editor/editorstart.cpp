#include "editorstart.h"

#include "datafolder.h"
#include "desktopidentity.h"
#include "pluginpath.h"

bool EditorStart::afterApplication(QString* problem)
{
    DesktopIdentity::apply();
    addPluginFolderToLibraryPaths();
    // The presets live in the user's data folder, not wherever the editor happened to be started.
    return DataFolder::enter(problem);
}
