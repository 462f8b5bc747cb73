#include "editorlock.h"

#include "datafile.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A lock that is being taken is empty for the moment between its creation and its text; a lock being
// removed is there until its remover is done. Either settles within a few beats.
constexpr int kRounds = 20;
constexpr unsigned long kBeatMs = 50;

bool processRuns(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Whether a process holds the lock file open as its lock, as QLockFile does from the moment it made it.
bool isHeld(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace

EditorLock::EditorLock(const QString& folder)
    : folder(folder), path(folder + QStringLiteral("/tarsin-editor.lock")), lock(path)
{
    // Never stale by its age, as an editor runs for days: QLockFile then takes over a lock only when the
    // process it names is gone from this machine (or is another program since).
    lock.setStaleLockTime(0);
}

bool EditorLock::acquire(QString* message)
{
    const QString where = QDir::toNativeSeparators(folder);
    const QString file = QDir::toNativeSeparators(path);
    const QString running = QObject::tr("Only one editor at a time may work on them: use the window that is "
                                        "open.");
    const QString stuck = QObject::tr("The editor cannot lock its data folder %1: its lock file %2 names no "
                                      "running editor, and it cannot be removed. Remove it, then start the "
                                      "editor again.")
                              .arg(where, file);
    for (int round = 1; round <= kRounds; ++round) {
        if (lock.tryLock(0))
            return true;
        if (lock.error() != QLockFile::LockFailedError) {
            *message = QObject::tr("The editor cannot lock its data folder %1. Check that the folder may be "
                                   "written, then start the editor again.")
                           .arg(where);
            return false;
        }
        const bool last = round == kRounds;
        qint64 pid = 0;
        QString host;
        QString application;
        if (lock.getLockInfo(&pid, &host, &application)) {
            if (!host.isEmpty() && host != QSysInfo::machineHostName()) {
                *message = QObject::tr("The presets in %1 are in use by a Tarsin editor on the computer %2 "
                                       "(process %3). Only one editor at a time may work on them.\n\nIf that "
                                       "editor no longer runs, remove the lock file %4, then start the "
                                       "editor again.")
                               .arg(where, host)
                               .arg(pid)
                               .arg(file);
                return false;
            }
            // A lock whose process is gone is taken over at the next try, unless another editor starting at
            // the same moment is removing it: that editor's own lock then follows.
            if (processRuns(pid)) {
                *message =
                    QObject::tr("The Tarsin editor is already running (process %1) with the presets in "
                                "%2. ")
                        .arg(pid)
                        .arg(where) +
                    running;
                return false;
            }
            if (last) {
                *message = stuck;
                return false;
            }
        } else {
            // Removed and made again under the guard that QLockFile's own removal of a stale lock takes, so
            // that another editor that found the same stale lock finds this one's lock in its place.
            QLockFile guard(path + QStringLiteral(".rmlock"));
            const Removal removal = guard.tryLock(0) ? removeUnreadable() : Removal::Held;
            if (removal == Removal::Removed && lock.tryLock(0))
                return true;
            if (removal == Removal::Stuck) {
                *message = stuck;
                return false;
            }
        }
        QThread::msleep(kBeatMs);
    }
    // Held all along by a process that has yet to say which it is: an editor that is starting.
    *message =
        QObject::tr("The Tarsin editor is already running with the presets in %1. ").arg(where) + running;
    return false;
}

// A lock file that names no process: the write of an editor cut short, text that is no lock, or the lock
// of an editor that made it this very moment and has yet to write it. Only the last is held open, from
// the moment it was made; the rest is stale, and removed as QLockFile removes a stale lock: only when no
// process holds the file.
EditorLock::Removal EditorLock::removeUnreadable()
{
    qint64 pid = 0;
    QString host;
    QString application;
    for (int look = 0; look < 2; ++look) {
        if (!DataFile::present(path))
            return Removal::Removed;
        if (lock.getLockInfo(&pid, &host, &application) || isHeld(path))
            return Removal::Held;
        // A second look after a beat: an editor caught between making its lock and holding it has done
        // both by then.
        if (look == 0)
            QThread::msleep(kBeatMs);
    }
    if (lock.removeStaleLockFile() || !DataFile::present(path))
        return Removal::Removed;
    return isHeld(path) ? Removal::Held : Removal::Stuck;
}
