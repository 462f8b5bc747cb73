/*
 * Reads a whole file through one descriptor, checking its type and size on what was actually
 * opened and again while reading, and turns each failure into a sentence for the user; present()
 * and reason() serve the same reporting.
 */
#include "datafile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool DataFile::read(const QString& fileName, QByteArray& text, QString& why)
{
    text.clear();
    // Without O_NONBLOCK, opening a pipe would wait for a writer; the type is checked on what was opened,
    // so a file swapped in between cannot slip past.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because the QFileInfo calls below may change errno.
        const int error = errno;
        const QFileInfo link(fileName);
        // A link's failures name its target: a loop of links gives ELOOP, and a link to nothing
        // gives ENOENT.
        if (error == ELOOP)
            why = QStringLiteral("it is a link to %1, which leads round in a loop of links")
                      .arg(link.symLinkTarget());
        else if (error == ENOENT && link.isSymLink())
            why = QStringLiteral("it is a link to %1, which leads to no file").arg(link.symLinkTarget());
        else
            why = reason(error);
        return false;
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        why = QStringLiteral("it is not a regular file");
        return false;
    }
    // With maxBytes at 64 MiB this reads "it is larger than 64 MiB"; the one message serves both
    // the size on record and the size actually read.
    const QString tooLarge = QStringLiteral("it is larger than %1 MiB").arg(maxBytes / (1024 * 1024));
    if (info.st_size > maxBytes) {
        ::close(fd);
        why = tooLarge;
        return false;
    }
    QFile file;
    // Once it is open, the QFile owns the descriptor and closes it when it goes out of scope.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        why = file.errorString();
        return false;
    }
    // The file may have grown since it was looked at: never more than the limit is taken in.
    text.reserve(qsizetype(info.st_size));
    char chunk[64 * 1024];
    for (;;) {
        const qint64 got = file.read(chunk, sizeof chunk);
        if (got < 0) {
            text.clear();
            why = file.errorString();
            return false;
        }
        if (got == 0)
            break;
        text.append(chunk, qsizetype(got));
        // Checked after each 64 KiB chunk, so at most one chunk past the limit is held before it
        // is dropped.
        if (text.size() > maxBytes) {
            text.clear();
            why = tooLarge;
            return false;
        }
    }
    return true;
}

bool DataFile::present(const QString& fileName)
{
    struct stat info = {};
    // lstat does not follow a link, so a link to nothing still counts as present.
    return ::lstat(QFile::encodeName(fileName).constData(), &info) == 0;
}

QString DataFile::reason(int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("the disk is full");
    case EDQUOT:
        return QStringLiteral("the disk quota is used up");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}
