#pragma once

#include <QString>

// The steps main takes once the application object exists; the start-up benchmark takes the same steps, so
// that it times what the editor does.
namespace EditorStart {

// Before the application object exists.
void beforeApplication();

// How the editor presents itself to the desktop, the plug-in folder and the data folder. False, with
// problem set, when the data folder cannot be entered. notSeeded says which sample presets could not be
// copied into a data folder the editor can still work in, for the window to say.
bool afterApplication(QString* problem, QString* notSeeded = nullptr);

} // namespace EditorStart
