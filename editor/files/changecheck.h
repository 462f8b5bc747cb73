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
class ChangeCheck : public FileGuard
{
public:
    // Asked with the file's absolute path: true to write the editor's text over the change.
    using Ask = std::function<bool(const QString& fileName)>;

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
    };
    static Stamp stampOf(const QByteArray* text);

    QHash<QString, Stamp> known;
    Ask ask;
};
