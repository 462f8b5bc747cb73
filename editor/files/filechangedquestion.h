#pragma once

#include <QString>

class QWidget;

// The question before a write over a file that changed behind the editor, in a box over the window that
// names the file: write the editor's presets (or setlist) over it, losing the other change, or leave the
// file as it is. Leaving it is the default, on Return and Escape alike: nothing is lost by it. A file that
// cannot be read is said with the reason, not as a change.
namespace FileChangedQuestion {
// True for writing over the file. unreadable: why the file cannot be read, empty where it reads.
bool writeOver(QWidget* window, const QString& fileName, const QString& unreadable);
} // namespace FileChangedQuestion
