#pragma once

#include <QString>

// The steps main takes once the application object exists; the start-up benchmark takes the same steps, so
// that it times what the editor does.
namespace EditorStart {

// Before the application object exists.
void beforeApplication();

// How the editor presents itself to the desktop, the plug-in folder and the data folder. False, with
// problem set, when the data folder cannot be entered.
bool afterApplication(QString* problem);

} // namespace EditorStart
