#pragma once

#include <QString>

// The steps main takes around the application object, in main's order; the start-up benchmark takes the
// same steps, so that it times what the editor does.
namespace EditorStart {

// Before the application object exists.
void beforeApplication();

// Once it exists: the desktop font size, the plug-in folder and the data folder. False, with problem set,
// when the data folder cannot be entered.
bool afterApplication(QString* problem);

} // namespace EditorStart
