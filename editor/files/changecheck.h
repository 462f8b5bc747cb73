#pragma once

#include "fileguard.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>

// The editor's memory of its files: what each held when the editor last read or wrote it, and the check
// before every write over one of them. A file that holds something else now was changed behind the editor
// (a text editor, a sync tool, another editor on a folder moved in its place), and is written over only
// when `ask` says so. A file that is gone holds nothing to lose: it is written without asking.
//
// A file is known by its exact bytes (their count and SHA-256), not by its time of change: a time misses a
// write that keeps the size within the file system's time step, and it changes for a sync tool's copy of
// the same bytes or a touch, which lose nothing. The files are small: reading one before a write costs
// little next to writing it.
//
// The answer covers the file as it was when asked: the question waits for the user, and a file changed
// again meanwhile is asked about again, so that no change is written over that the user has not seen.
class ChangeCheck : public FileGuard
{
public:
    // Asked with the file's absolute path and, where the file cannot be read, why (empty where it reads):
    // true to write the editor's text over it.
    using Ask = std::function<bool(const QString& fileName, const QString& unreadable)>;

    explicit ChangeCheck(Ask ask = {});
    void setAsk(Ask ask);

    void holds(const QString& fileName, const QByteArray* text) override;
    // Without a way to ask, a changed file is left as it is.
    bool mayWriteOver(const QString& fileName) override;

    // Whether there is a file that holds something other than what it held when last read or written: one
    // that cannot be read, and one where there was none, count as changed.
    bool changedBehind(const QString& fileName) const;

private:
    struct Stamp
    {
        qint64 size = -1; // -1: there was no file
        QByteArray digest;
        QString unreadable; // why the file cannot be read; then size and digest say nothing
        bool operator==(const Stamp& other) const
        {
            return size == other.size && digest == other.digest && unreadable == other.unreadable;
        }
    };
    static Stamp stampOf(const QByteArray* text);
    // What the file holds now: no file, the bytes it reads as, or why it cannot be read.
    static Stamp onDisk(const QString& fileName);
    bool differs(const QString& fileName, const Stamp& now) const;

    QHash<QString, Stamp> known;
    Ask ask;
};
