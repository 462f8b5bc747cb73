#ifndef DATAFILE_H
#define DATAFILE_H

#include <QByteArray>
#include <QString>

// Reads one of the editor's files whole into memory. Only a regular file (after following links) of at
// most maxBytes is read: a link to a device such as /dev/zero, a pipe or a file far beyond any document
// would otherwise exhaust memory or block the editor.
class DataFile
{
public:
    // Far beyond any preset document or setlist.
    static constexpr qint64 maxBytes = qint64(64) * 1024 * 1024;

    // The file's text; false when it cannot be read, with why saying so for the user.
    static bool read(const QString& fileName, QByteArray& text, QString& why);

    // Whether there is anything of that name, a link that leads to no file included: such a link is the
    // user's, to be reported and never written over as if the file were missing.
    static bool present(const QString& fileName);

    // Why a system call failed, for the user: a full disk is called so, rather than by the system's word.
    static QString reason(int error);
};

#endif // DATAFILE_H
