#pragma once

// A small disk of the test's own: a tmpfs of a few pages mounted on a scratch folder, filled until only a
// given number of bytes is free. Mounting takes root (CAP_SYS_ADMIN); without it ok() is false and why()
// says so, for a QSKIP.
//
//   SmallDisk disk;
//   if (!disk.ok()) QSKIP(qPrintable(disk.why()));
//   QVERIFY(disk.fill(0));

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

class SmallDisk
{
public:
    explicit SmallDisk(int kib = 64)
    {
        if (!m_scratch.isValid()) {
            m_why = QStringLiteral("no scratch folder");
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(kib) + "k";
        if (::mount("tmpfs", QFile::encodeName(m_scratch.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData()) != 0) {
            m_why = QStringLiteral("a small disk cannot be made here: mount: %1").arg(strerror(errno));
            return;
        }
        m_mounted = true;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_scratch.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ok() const { return m_mounted; }
    QString why() const { return m_why; }
    QString path() const { return m_scratch.path(); }

    // Fills the disk with a hidden file until it refuses more, then gives back `free` bytes of it.
    bool fill(qint64 free)
    {
        const QByteArray name = QFile::encodeName(m_scratch.filePath(QStringLiteral(".filler")));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray chunk(4096, 'x');
        while (::write(fd, chunk.constData(), size_t(chunk.size())) > 0) {
        }
        const bool full = errno == ENOSPC;
        struct stat info = {};
        const bool given =
            ::fstat(fd, &info) == 0 && ::ftruncate(fd, qMax<off_t>(0, info.st_size - free)) == 0;
        ::close(fd);
        return full && given;
    }

private:
    QTemporaryDir m_scratch;
    bool m_mounted = false;
    QString m_why;
};
