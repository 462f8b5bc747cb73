/*
 * Records a stamp per file name (byte count and SHA-256 digest) each time holds is called, and
 * compares a fresh read of the file with it. changedBehind only logs and reports. mayWriteOver
 * gates a write, asking through the stored callback until the answer matches the file's current
 * state.
 */
#include "changecheck.h"

#include "datafile.h"

#include <QCryptographicHash>

ChangeCheck::ChangeCheck(Ask ask) : ask(std::move(ask)) {}

void ChangeCheck::setAsk(Ask ask)
{
    this->ask = std::move(ask);
}

ChangeCheck::Stamp ChangeCheck::stampOf(const QByteArray* text)
{
    // No text means no file: size stays -1.
    if (!text)
        return {};
    return {text->size(), QCryptographicHash::hash(*text, QCryptographicHash::Sha256), QString()};
}

ChangeCheck::Stamp ChangeCheck::onDisk(const QString& fileName)
{
    if (!DataFile::present(fileName))
        return {};
    QByteArray text;
    QString why;
    // An unreadable file gets no digest, only its reason, and differs then reports it changed
    // whatever was known.
    if (!DataFile::read(fileName, text, why))
        return {0, QByteArray(), why};
    return stampOf(&text);
}

void ChangeCheck::holds(const QString& fileName, const QByteArray* text)
{
    known.insert(fileName, stampOf(text));
}

bool ChangeCheck::differs(const QString& fileName, const Stamp& now) const
{
    if (now.size < 0)
        return false; // gone: nothing to lose
    if (!now.unreadable.isEmpty())
        return true;
    const auto last = known.constFind(fileName);
    // A file never recorded counts as changed, e.g. one created after the editor started without
    // one.
    return last == known.cend() || !(*last == now);
}

bool ChangeCheck::changedBehind(const QString& fileName) const
{
    const Stamp now = onDisk(fileName);
    if (!now.unreadable.isEmpty())
        qWarning("%s: cannot be read to compare with what the editor last read or wrote: %s",
                 qPrintable(fileName), qPrintable(now.unreadable));
    return differs(fileName, now);
}

bool ChangeCheck::mayWriteOver(const QString& fileName)
{
    Stamp asked = onDisk(fileName);
    if (!differs(fileName, asked))
        return true;
    for (;;) {
        if (asked.unreadable.isEmpty())
            qWarning("%s: changed since the editor last read or wrote it", qPrintable(fileName));
        else
            qWarning("%s: cannot be read to compare with what the editor last read or wrote: %s",
                     qPrintable(fileName), qPrintable(asked.unreadable));
        // With no callback set, or a refusal, the write is declined.
        if (!ask || !ask(fileName, asked.unreadable))
            return false;
        // The user answered about the file as the box showed it; looked at again, it may have changed since.
        const Stamp now = onDisk(fileName);
        // An unchanged unreadable reason also matches; a file now gone, or back to the known
        // bytes, may be written too.
        if (now == asked || !differs(fileName, now))
            return true;
        qWarning("%s: changed again while the editor asked whether to write over it", qPrintable(fileName));
        // The next round asks about the newer state, until the user declines or the file holds
        // still.
        asked = now;
    }
}
