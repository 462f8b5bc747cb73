#pragma once

#include <QString>

#include <sys/types.h>

// One editor per data folder. A second editor on the same presets would lose the scenes saved in either:
// each writes the document it holds when it quits. The lock is a file in the data folder that names the
// editor's process and host, held open and locked (flock) while the editor runs, and put in place whole:
// it is written beside its place and linked there, so that no other editor ever finds it half made.
//
// A lock that no process holds is stale and removed, whatever it is: a lock of an editor that is gone,
// text that is no lock, a file that cannot be read, a link, a pipe, an empty folder. A lock is judged
// by its kind and by the system's table of held locks before anything opens it, and is never opened
// blocking nor read without limit. A lock from another host is left alone, since that editor may still
// run, and reported; so is a lock held by a process, and what cannot be removed, with its path and kind.
// A held lock is judged by who holds it: only an editor is said to be running; any other program is
// named as the system names it.
class EditorLock
{
public:
    explicit EditorLock(const QString& folder);
    // Removes the lock file when it is still this editor's: not one that another editor made after the
    // folder was moved away.
    ~EditorLock();
    EditorLock(const EditorLock&) = delete;
    EditorLock& operator=(const EditorLock&) = delete;

    // At start: false, with a message for the user, when another editor holds the folder or the lock
    // cannot be made.
    bool acquire(QString* message);

    // Before a write: makes the folder and its "presets" folder again when they are gone, and takes the
    // lock again when its file is no longer this editor's. False, with the reason (which names the editor
    // that holds the folder now), when the folder is another's or cannot be locked.
    bool keep(QString* why);

    QString lockFile() const { return path; }

    struct Outcome
    {
        enum Kind
        {
            Taken,
            Running,   // held by a running editor: pid, when known
            Program,   // held by a process that is no editor, or cannot be seen: pid and name, when known
            OtherHost, // names an editor on another host: host and pid
            Stuck,     // no lock of a running editor, but it cannot be removed: what and reason
            Foreign,   // no lock of the editor's kind, held open by a process: what, pid and name
            Failed     // the lock cannot be made: reason
        };
        Kind kind = Failed;
        qint64 pid = 0;
        QString name; // of the process that holds it, from the system
        QString host;
        QString what;
        QString reason;
    };

private:
    Outcome take();
    bool isOurs() const;

    QString folder;
    QString path;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
};
