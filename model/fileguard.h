#ifndef FILEGUARD_H
#define FILEGUARD_H

#include <QByteArray>
#include <QString>

// What the preset manager tells and asks about its files, so that a file changed behind the editor (by a
// text editor, a sync tool, another editor) is never written over unasked. The editor answers; the model
// only reports what it read and wrote and asks before each write.
class FileGuard
{
public:
    virtual ~FileGuard() = default;

    // The file holds exactly text now, as just read or written; null when there is no such file.
    virtual void holds(const QString& fileName, const QByteArray* text) = 0;
    // Asked right before the file is written over: false when it is to be left as it is. A file that holds
    // what it held when last read or written, or that is gone, may be written without asking anyone.
    virtual bool mayWriteOver(const QString& fileName) = 0;
};

#endif // FILEGUARD_H
