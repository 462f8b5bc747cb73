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
    if (!text)
        return {};
    return {text->size(), QCryptographicHash::hash(*text, QCryptographicHash::Sha256)};
}

void ChangeCheck::holds(const QString& fileName, const QByteArray* text)
{
    known.insert(fileName, stampOf(text));
}

bool ChangeCheck::changedBehind(const QString& fileName) const
{
    if (!DataFile::present(fileName))
        return false;
    QByteArray text;
    QString why;
    if (!DataFile::read(fileName, text, why)) {
        qWarning("%s: cannot be read to compare with what the editor last read or wrote: %s",
                 qPrintable(fileName), qPrintable(why));
        return true;
    }
    const auto last = known.constFind(fileName);
    if (last == known.cend() || last->size != text.size())
        return true;
    return last->digest != stampOf(&text).digest;
}

bool ChangeCheck::mayWriteOver(const QString& fileName)
{
    if (!changedBehind(fileName))
        return true;
    qWarning("%s: changed since the editor last read or wrote it", qPrintable(fileName));
    return ask && ask(fileName);
}
