#pragma once

#include <QLockFile>
#include <QString>

// One editor per data folder. A second editor on the same presets would lose the scenes saved in either:
// each writes the document it holds when it quits. The lock is a file in the data folder that names the
// editor's process and host, held while the editor runs. A lock that names no running process of this
// machine, or that names none at all (a write cut short, text that is no lock), is stale and taken over; a
// lock from another host is left alone, since that editor may still run, and reported.
class EditorLock
{
public:
    explicit EditorLock(const QString& folder);

    // False, with a message for the user, when another editor holds the folder or the lock cannot be made.
    bool acquire(QString* message);

private:
    enum class Removal
    {
        Removed,
        Held,
        Stuck
    };
    Removal removeUnreadable();

    QString folder;
    QString path;
    QLockFile lock;
};
