#include "editorlock.h"

#include <QDir>
#include <QObject>

EditorLock::EditorLock(const QString& folder)
    : folder(folder), lock(folder + QStringLiteral("/tarsin-editor.lock"))
{
    // A lock is stale only when its process is gone, never by its age: an editor runs for days.
    lock.setStaleLockTime(0);
}

bool EditorLock::acquire(QString* message)
{
    if (lock.tryLock(0))
        return true;
    const QString where = QDir::toNativeSeparators(folder);
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock.error() == QLockFile::LockFailedError && lock.getLockInfo(&pid, &host, &application)) {
        *message = QObject::tr("The Tarsin editor is already running (process %1) with the presets in %2. "
                               "Only one editor at a time may work on them: use the window that is open.")
                       .arg(pid)
                       .arg(where);
    } else {
        *message = QObject::tr("The editor cannot lock its data folder %1. Check that the folder may be "
                               "written, then start the editor again.")
                       .arg(where);
    }
    return false;
}
