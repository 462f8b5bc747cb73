#include "editorlock.h"

#include "datafile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QScopeGuard>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// A lock being removed by another editor starting at the same moment is there until it is done; an
// editor of an older kind leaves its lock empty for a moment after making it. Either settles within a
// few beats.
constexpr int kRounds = 20;
constexpr unsigned long kBeatMs = 50;
// Far beyond a lock's few lines, and beyond the system's table of held locks on a busy machine.
constexpr qint64 kLockTextLimit = 4096;
constexpr qint64 kLockTableLimit = qint64(4) * 1024 * 1024;

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString errorText(int error)
{
    return DataFile::reason(error);
}

// Reads at most limit bytes from fd, which never blocks (opened O_NONBLOCK, or a file of /proc).
QByteArray readBounded(int fd, qint64 limit)
{
    QByteArray text;
    char chunk[4096];
    while (text.size() < limit) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(chunk, qsizetype(got));
    }
    return text.left(limit);
}

// Who holds a lock on the file (dev, ino), from the system's table of held locks, which needs neither read
// access to the file nor opening it.
struct Holder
{
    bool known = true; // false when the table cannot be read
    bool held = false;
    qint64 pid = 0; // 0 when the table does not say
};

Holder holderOf(dev_t dev, ino_t ino)
{
    Holder holder;
    const int table = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
    if (table < 0) {
        holder.known = false;
        return holder;
    }
    const QByteArray text = readBounded(table, kLockTableLimit);
    ::close(table);
    const QByteArray wanted = QByteArray::number(major(dev), 16).rightJustified(2, '0') + ':' +
                              QByteArray::number(minor(dev), 16).rightJustified(2, '0') + ':' +
                              QByteArray::number(quint64(ino));
    // "1: FLOCK  ADVISORY  WRITE 4242 fe:00:10953473 0 EOF"; a waiting request has "->" after the number.
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields.at(1) == "->" || fields.at(5) != wanted)
            continue;
        holder.held = true;
        holder.pid = qMax<qint64>(fields.at(4).toLongLong(), 0);
        return holder;
    }
    return holder;
}

// Whether a process holds the open file locked, where the table cannot be read. A lock taken here is
// given up with the file's closing.
bool heldOpen(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// The program file a process runs; empty when it cannot be seen, as another user's process.
QString programOf(qint64 pid)
{
    QString program = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    const QString replaced = QStringLiteral(" (deleted)"); // replaced on disk since the process started
    if (program.endsWith(replaced))
        program.chop(replaced.size());
    return program;
}

// The name the system gives a process: its command name, or its program's file name where the command
// name is that cut short. Empty when the process is gone or cannot be seen.
QString processName(qint64 pid)
{
    if (pid <= 0)
        return {};
    const int comm =
        ::open(QByteArray("/proc/" + QByteArray::number(pid) + "/comm").constData(), O_RDONLY | O_CLOEXEC);
    if (comm < 0)
        return {};
    const QString name = QString::fromLocal8Bit(readBounded(comm, 256)).trimmed();
    ::close(comm);
    const QString program = QFileInfo(programOf(pid)).fileName();
    return !name.isEmpty() && program.size() > name.size() && program.startsWith(name) ? program : name;
}

// Whether a process is an editor: this program, known by its name or by its program file. A process that
// merely holds the lock, as a script that keeps the editor away while it syncs, is none.
bool isEditor(qint64 pid)
{
    const qint64 self = QCoreApplication::applicationPid();
    if (pid <= 0)
        return false;
    if (pid == self)
        return true;
    const QString name = processName(pid);
    if (!name.isEmpty() && name == processName(self))
        return true;
    const QString program = programOf(pid);
    return !program.isEmpty() && program == programOf(self);
}

// "flock (process 4242)", or as much of it as is known.
QString holderText(const QString& name, qint64 pid)
{
    if (pid <= 0)
        return QObject::tr("a process");
    if (name.isEmpty())
        return QObject::tr("process %1").arg(pid);
    return QObject::tr("%1 (process %2)").arg(name).arg(pid);
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QObject::tr("a folder");
    if (S_ISFIFO(mode))
        return QObject::tr("a pipe");
    if (S_ISSOCK(mode))
        return QObject::tr("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QObject::tr("a device");
    if (S_ISREG(mode))
        return QObject::tr("a file");
    return QObject::tr("a file of an unknown kind");
}

// What is at the lock's place, judged without opening it blocking, reading it without limit or following
// a link into it.
struct Look
{
    enum Kind
    {
        Missing,
        Stale,
        Held,
        OtherHost,
        Foreign,
        Error
    };
    Kind kind = Missing;
    dev_t dev = 0;
    ino_t ino = 0;
    qint64 pid = 0;
    // Held: the process that holds it is an editor, or, where the system's table cannot be read, the lock
    // names one.
    bool editor = false;
    QString host;
    QString what;   // for a lock that is no lock file: what it is, "a pipe", "a link to /dev/zero"
    QString reason; // Error: why the place cannot be looked at
    // A stale verdict on a lock that says nothing (empty, no lock text, unreadable) is looked at again
    // after a beat: an editor of an older kind makes its lock empty and only then locks and writes it.
    bool settled = true;
};

Look judge(const QString& path)
{
    Look look;
    const QByteArray name = native(path);
    struct stat info = {};
    if (::lstat(name.constData(), &info) != 0) {
        if (errno != ENOENT) {
            look.kind = Look::Error;
            look.reason = errorText(errno);
        }
        return look;
    }
    look.dev = info.st_dev;
    look.ino = info.st_ino;

    if (S_ISLNK(info.st_mode)) {
        const QString target = QFile::symLinkTarget(path);
        struct stat led = {};
        // stat follows the link without opening where it leads, so a pipe there does not block.
        if (::stat(name.constData(), &led) != 0) {
            look.kind = Look::Stale;
            look.what = errno == ELOOP
                            ? QObject::tr("a link to %1, which leads round in a loop of links").arg(target)
                            : QObject::tr("a link to %1, which leads to no file").arg(target);
            return look;
        }
        const Holder holder = holderOf(led.st_dev, led.st_ino);
        look.what = QObject::tr("a link to %1 (%2)").arg(target, kindOf(led.st_mode));
        look.kind = holder.held ? Look::Foreign : Look::Stale;
        look.pid = holder.pid;
        return look;
    }
    if (!S_ISREG(info.st_mode)) {
        // A folder is judged by its holder as a file is: a program may hold one locked as its lock. An
        // editor holds one only for the moment it removes it as stale (removeStale): judged again then.
        const Holder holder = holderOf(info.st_dev, info.st_ino);
        look.what = kindOf(info.st_mode);
        const bool removing = S_ISDIR(info.st_mode) && holder.held && isEditor(holder.pid);
        look.kind = holder.held && !removing ? Look::Foreign : Look::Stale;
        look.settled = !removing;
        look.pid = removing ? 0 : holder.pid;
        return look;
    }

    const Holder holder = holderOf(info.st_dev, info.st_ino);
    bool held = holder.held;
    QList<QByteArray> lines;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        struct stat opened = {};
        // Another file put in its place since the look: judged at the next round.
        if (::fstat(fd, &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) {
            ::close(fd);
            look.kind = Look::Missing;
            return look;
        }
        lines = readBounded(fd, kLockTextLimit).split('\n');
        if (!holder.known)
            held = heldOpen(fd);
        ::close(fd);
    }
    bool named = false;
    const qint64 pid = lines.value(0).toLongLong(&named);
    named = named && pid > 0;
    const QString host = QString::fromUtf8(lines.value(2));
    if (named && !host.isEmpty() && host != QSysInfo::machineHostName()) {
        look.kind = Look::OtherHost;
        look.pid = pid;
        look.host = host;
        return look;
    }
    if (held) {
        look.kind = Look::Held;
        look.pid = holder.known ? holder.pid : named ? pid : 0;
        look.editor = holder.known ? isEditor(holder.pid) : named;
        return look;
    }
    look.kind = Look::Stale;
    look.settled = named;
    return look;
}

enum class Removal
{
    Removed,
    Changed, // another editor is at it, or something else is there now: judged again
    Stuck
};

enum class Itself
{
    Locked,
    Changed, // no longer that file, or held now
    Cannot   // no file or folder that can be opened
};

// Opens the file or folder judged stale and locks it: held open, its inode number cannot be given out
// again, and locked, no other editor removes it meanwhile.
Itself lockItself(const QByteArray& name, const Look& look, int* fd)
{
    struct stat info = {};
    if (::lstat(name.constData(), &info) != 0 || info.st_dev != look.dev || info.st_ino != look.ino)
        return Itself::Changed;
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        return Itself::Cannot; // a link, a pipe, a device: never opened here
    const int opened = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (opened < 0)
        return Itself::Cannot;
    struct stat same = {};
    if (::fstat(opened, &same) != 0 || same.st_dev != look.dev || same.st_ino != look.ino ||
        ::flock(opened, LOCK_EX | LOCK_NB) != 0) {
        ::close(opened);
        return Itself::Changed;
    }
    *fd = opened;
    return Itself::Locked;
}

// Removes what was judged stale, only when it is still that very file and still held by none. Another editor
// removing the same stale lock at the same moment may have made its own lock in its place since, even at the
// same inode number: so every editor removes under a lock of the folder, and looks again there, where that
// lock shows as held. When another program holds the folder's lock (a backup tool), a stale lock file is
// removed under a lock of its own instead; what cannot be opened to be locked so waits for that program.
Removal removeStale(const QString& folder, const QString& path, const Look& look, QString* reason)
{
    const int guard = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (guard < 0) {
        *reason = errorText(errno);
        return Removal::Stuck;
    }
    int itself = -1;
    const auto release = qScopeGuard([guard, &itself] {
        if (itself >= 0)
            ::close(itself);
        ::close(guard);
    });
    const QByteArray name = native(path);
    if (::flock(guard, LOCK_EX | LOCK_NB) != 0) {
        struct stat info = {};
        const Holder busy = ::fstat(guard, &info) == 0 ? holderOf(info.st_dev, info.st_ino) : Holder{false};
        // Another editor removing the same stale lock, or one that cannot be told from it: a beat.
        if (!busy.held || busy.pid <= 0 || isEditor(busy.pid))
            return Removal::Changed;
        switch (lockItself(name, look, &itself)) {
        case Itself::Locked:
            break;
        case Itself::Changed:
            return Removal::Changed;
        case Itself::Cannot:
            *reason = QObject::tr("another program, %1, holds the data folder locked")
                          .arg(holderText(processName(busy.pid), busy.pid));
            return Removal::Stuck;
        }
    }
    struct stat info = {};
    if (::lstat(name.constData(), &info) != 0)
        return Removal::Removed;
    if (info.st_dev != look.dev || info.st_ino != look.ino)
        return Removal::Changed;
    if (itself < 0) {
        const Look now = judge(path);
        if (now.kind != Look::Stale || now.dev != look.dev || now.ino != look.ino)
            return Removal::Changed;
    }
    if ((S_ISDIR(info.st_mode) ? ::rmdir(name.constData()) : ::unlink(name.constData())) != 0) {
        *reason = errorText(errno);
        return Removal::Stuck;
    }
    return Removal::Removed;
}

enum class Made
{
    Taken,
    Exists,
    Failed
};

bool writeAll(int fd, const QByteArray& text, int* error)
{
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            // A short write sets no error: the disk took what it could, and is full.
            *error = put < 0 ? errno : ENOSPC;
            return false;
        }
        done += put;
    }
    return true;
}

// The lock as QLockFile writes it, so that either reads the other's: process, program, host.
QByteArray lockText()
{
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
           QCoreApplication::applicationName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
}

// Makes the lock whole beside its place, locked, then links it there, which fails when anything is there.
// Where the file system has no links, it is made in its place, as QLockFile makes it.
Made makeLock(const QString& folder, const QString& path, int* made, QString* reason)
{
    QByteArray temporary = native(folder + QStringLiteral("/.tarsin-editor.lock-XXXXXX"));
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        *reason = errorText(errno);
        return Made::Failed;
    }
    int error = 0;
    const bool written =
        ::fchmod(fd, 0644) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && writeAll(fd, lockText(), &error);
    if (!written) {
        *reason = errorText(error ? error : errno);
        ::unlink(temporary.constData());
        ::close(fd);
        return Made::Failed;
    }
    const int linked = ::link(temporary.constData(), native(path).constData());
    error = errno;
    ::unlink(temporary.constData());
    if (linked == 0) {
        *made = fd;
        return Made::Taken;
    }
    ::close(fd);
    if (error == EEXIST)
        return Made::Exists;
    if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS) {
        *reason = errorText(error);
        return Made::Failed;
    }
    fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST)
            return Made::Exists;
        *reason = errorText(errno);
        return Made::Failed;
    }
    ::flock(fd, LOCK_EX | LOCK_NB);
    if (!writeAll(fd, lockText(), &error)) {
        *reason = errorText(error);
        ::unlink(native(path).constData());
        ::close(fd);
        return Made::Failed;
    }
    *made = fd;
    return Made::Taken;
}

} // namespace

EditorLock::EditorLock(const QString& folder)
    : folder(folder), path(folder + QStringLiteral("/tarsin-editor.lock"))
{}

EditorLock::~EditorLock()
{
    if (fd < 0)
        return;
    if (isOurs())
        ::unlink(native(path).constData());
    ::close(fd);
}

bool EditorLock::isOurs() const
{
    struct stat info = {};
    return fd >= 0 && ::lstat(native(path).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_dev == device && info.st_ino == inode;
}

EditorLock::Outcome EditorLock::take()
{
    Outcome outcome;
    for (int round = 1; round <= kRounds; ++round) {
        int made = -1;
        switch (makeLock(folder, path, &made, &outcome.reason)) {
        case Made::Taken: {
            struct stat info = {};
            ::fstat(made, &info);
            if (fd >= 0)
                ::close(fd); // the lock of a folder that was moved away or removed
            fd = made;
            device = info.st_dev;
            inode = info.st_ino;
            outcome.kind = Outcome::Taken;
            return outcome;
        }
        case Made::Failed:
            outcome.kind = Outcome::Failed;
            return outcome;
        case Made::Exists:
            break;
        }
        Look look = judge(path);
        if (look.kind == Look::Stale && !look.settled) {
            QThread::msleep(kBeatMs);
            const Look again = judge(path);
            if (again.dev != look.dev || again.ino != look.ino)
                continue;
            look = again;
        }
        outcome.pid = look.pid;
        outcome.host = look.host;
        outcome.what = look.what;
        switch (look.kind) {
        case Look::Missing:
            continue;
        case Look::Error:
            outcome.kind = Outcome::Failed;
            outcome.reason = look.reason;
            return outcome;
        case Look::OtherHost:
            outcome.kind = Outcome::OtherHost;
            return outcome;
        case Look::Held:
            outcome.kind = look.editor ? Outcome::Running : Outcome::Program;
            outcome.name = look.editor ? QString() : processName(look.pid);
            return outcome;
        case Look::Foreign:
            outcome.kind = Outcome::Foreign;
            outcome.name = processName(look.pid);
            return outcome;
        case Look::Stale:
            break;
        }
        switch (removeStale(folder, path, look, &outcome.reason)) {
        case Removal::Removed:
            qWarning("removed the stale lock %s%s", qPrintable(path),
                     look.what.isEmpty() ? "" : qPrintable(QStringLiteral(", ") + look.what));
            continue;
        case Removal::Changed:
            QThread::msleep(kBeatMs);
            continue;
        case Removal::Stuck:
            outcome.kind = Outcome::Stuck;
            return outcome;
        }
    }
    // Taken and given up all along by other editors starting at the same moment: one of them runs.
    outcome = Outcome();
    outcome.kind = Outcome::Running;
    return outcome;
}

bool EditorLock::acquire(QString* message)
{
    const QString where = QDir::toNativeSeparators(folder);
    const QString file = QDir::toNativeSeparators(path);
    const Outcome outcome = take();
    switch (outcome.kind) {
    case Outcome::Taken:
        return true;
    case Outcome::Running:
        *message =
            (outcome.pid > 0 ? QObject::tr("The Tarsin editor is already running (process %1) with the "
                                           "presets in %2. ")
                                   .arg(outcome.pid)
                                   .arg(where)
                             : QObject::tr("The Tarsin editor is already running with the presets in "
                                           "%1. ")
                                   .arg(where)) +
            QObject::tr("Only one editor at a time may work on them: use the window that is open.");
        break;
    case Outcome::Program:
        *message =
            outcome.pid > 0
                ? QObject::tr("The editor cannot lock its data folder %1: its lock file %2 is held by %3, "
                              "which is no Tarsin editor. Start the editor again once that program has "
                              "let it go.")
                      .arg(where, file, holderText(outcome.name, outcome.pid))
                : QObject::tr("The editor cannot lock its data folder %1: its lock file %2 is held by a "
                              "process that the editor cannot see, which may be another Tarsin editor. "
                              "Start the editor again once it has let the lock go.")
                      .arg(where, file);
        break;
    case Outcome::OtherHost:
        *message = QObject::tr("The presets in %1 are in use by a Tarsin editor on the computer %2 (process "
                               "%3). Only one editor at a time may work on them.\n\nIf that editor no longer "
                               "runs, remove the lock file %4, then start the editor again.")
                       .arg(where, outcome.host)
                       .arg(outcome.pid)
                       .arg(file);
        break;
    case Outcome::Stuck:
        *message = (outcome.what.isEmpty()
                        ? QObject::tr("The editor cannot lock its data folder %1: its lock file %2 names no "
                                      "running editor, and it cannot be removed: %3.")
                              .arg(where, file, outcome.reason)
                        : QObject::tr("The editor cannot lock its data folder %1: its lock file %2 is %3, no "
                                      "lock of a running editor, and it cannot be removed: %4.")
                              .arg(where, file, outcome.what, outcome.reason)) +
                   QObject::tr(" Remove it, then start the editor again.");
        break;
    case Outcome::Foreign:
        *message =
            QObject::tr("The editor cannot lock its data folder %1: its lock file %2 is %3, which %4 holds "
                        "open. Remove it, then start the editor again.")
                .arg(where, file, outcome.what, holderText(outcome.name, outcome.pid));
        break;
    case Outcome::Failed:
        *message = QObject::tr("The editor cannot lock its data folder %1: %2. Check that the folder may be "
                               "written, then start the editor again.")
                       .arg(where, outcome.reason);
        break;
    }
    return false;
}

bool EditorLock::keep(QString* why)
{
    const QString where = QDir::toNativeSeparators(folder);
    // A folder removed while the editor runs is made again; its lock went with it.
    if (!QDir().mkpath(folder + QStringLiteral("/presets"))) {
        *why = QObject::tr("its data folder %1 is gone and cannot be made again").arg(where);
        return false;
    }
    if (isOurs())
        return true;
    const Outcome outcome = take();
    switch (outcome.kind) {
    case Outcome::Taken:
        qWarning("%s: the lock was gone and is taken again", qPrintable(path));
        return true;
    case Outcome::Running:
        *why =
            outcome.pid > 0
                ? QObject::tr("the Tarsin editor in process %1 works on the presets in %2 now, and only one "
                              "editor at a time may work on them")
                      .arg(outcome.pid)
                      .arg(where)
                : QObject::tr("another Tarsin editor works on the presets in %1 now, and only one editor at "
                              "a time may work on them")
                      .arg(where);
        break;
    case Outcome::Program:
        *why =
            outcome.pid > 0
                ? QObject::tr("its data folder %1 cannot be locked: the lock file %2 is held by %3, which is "
                              "no Tarsin editor")
                      .arg(where, QDir::toNativeSeparators(path), holderText(outcome.name, outcome.pid))
                : QObject::tr("its data folder %1 cannot be locked: the lock file %2 is held by a process "
                              "that the editor cannot see")
                      .arg(where, QDir::toNativeSeparators(path));
        break;
    case Outcome::OtherHost:
        *why =
            QObject::tr("a Tarsin editor on the computer %1 (process %2) works on the presets in %3 now, and "
                        "only one editor at a time may work on them")
                .arg(outcome.host)
                .arg(outcome.pid)
                .arg(where);
        break;
    case Outcome::Stuck:
        *why = QObject::tr("its data folder %1 cannot be locked: the lock file %2 cannot be removed: %3")
                   .arg(where, QDir::toNativeSeparators(path), outcome.reason);
        break;
    case Outcome::Foreign:
        *why = QObject::tr("its data folder %1 cannot be locked: the lock file %2 is %3, which %4 holds open")
                   .arg(where, QDir::toNativeSeparators(path), outcome.what,
                        holderText(outcome.name, outcome.pid));
        break;
    case Outcome::Failed:
        *why = QObject::tr("its data folder %1 cannot be locked: %2").arg(where, outcome.reason);
        break;
    }
    return false;
}
