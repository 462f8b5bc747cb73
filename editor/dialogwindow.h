#pragma once

class QWidget;

// What the editor's two small dialogs share: a form loaded from the resources, a fixed size, a place
// against the main window, and a window that blocks the editor while shown but never keeps it running.

// Loads ":/resources/uiforms/<formName>.ui" as a child of the dialog and gives the dialog its fixed size.
// Returns the form's root; null, after the log line "unable to find <formName>", when the form is missing.
QWidget* loadDialogForm(QWidget* dialog, const char* formName);

// A dialog window, application-modal while shown; closing the main window ends the program even while the
// dialog shows.
void makeDialogWindow(QWidget* dialog);

// Makes the dialog transient for the main window before it is shown, as desktop dialogs are: the desktop
// keeps it over that window, minimises it with it and gives it no entry of its own, so the window it
// blocks is never left without it. Nothing while the main window has no native window yet.
void standOver(QWidget* dialog, const QWidget* mainWindow);

// Moves the dialog to its fixed offset from the main window's position; nothing without a main window.
void placeDialog(QWidget* dialog, const QWidget* mainWindow);
