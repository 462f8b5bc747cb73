#pragma once

#include <QLockFile>
#include <QString>

// One editor per data folder. A second editor on the same presets would lose the scenes saved in either:
// each writes the document it holds when it quits. The lock is a file in the data folder that names the
// editor's process, held while the editor runs; the lock of an editor that was killed is taken over,
// since the process it names is gone.
class EditorLock
{
public:
    explicit EditorLock(const QString& folder);

    // False, with a message for the user, when another editor holds the folder or the lock cannot be made.
    bool acquire(QString* message);

private:
    QString folder;
    QLockFile lock;
};
