#include "editorstart.h"

#include "datafolder.h"
#include "desktopidentity.h"
#include "messageboxcopy.h"
#include "pluginpath.h"

#include <QtGlobal>

void EditorStart::beforeApplication()
{
    // A line prints as its bare text, without its category's name; QT_MESSAGE_PATTERN can still ask for more.
    qSetMessagePattern(QStringLiteral("%{message}"));
}

bool EditorStart::afterApplication(QString* problem, QString* notSeeded)
{
    DesktopIdentity::apply();
    MessageBoxCopy::install();
    addPluginFolderToLibraryPaths();
    // The presets live in the user's data folder, not wherever the editor happened to be started.
    return DataFolder::enter(problem, notSeeded);
}
