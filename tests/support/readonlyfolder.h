#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// Makes a folder refuse new entries while it lives (mode 0555); the files already in it stay writable.
// Root passes any mode through its right to override file permissions, so this thread gives that right
// up for the time being. When the folder still takes a new file, ok() is false and why() says so, for the
// test to skip.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString& path) : path(path)
    {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                        QFile::ReadOther | QFile::ExeOther);
        overrideDropped = setPermissionOverride(false);
        QFile probe(QDir(path).filePath(QStringLiteral(".probe")));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            reason = QStringLiteral("%1 still takes new files (mode 0555 does not bind this user)").arg(path);
        }
    }
    ~ReadOnlyFolder()
    {
        if (overrideDropped)
            setPermissionOverride(true);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool ok() const { return reason.isEmpty(); }
    const QString& why() const { return reason; }

private:
    // Lowers or raises CAP_DAC_OVERRIDE in this thread's effective set; false when it was not there.
    static bool setPermissionOverride(bool on)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        if (syscall(SYS_capget, &header, data) != 0)
            return false;
        const __u32 bit = CAP_TO_MASK(CAP_DAC_OVERRIDE);
        if (!(data[0].permitted & bit))
            return false;
        data[0].effective = on ? data[0].effective | bit : data[0].effective & ~bit;
        return syscall(SYS_capset, &header, data) == 0;
    }

    QString path;
    QString reason;
    bool overrideDropped = false;
};
