#include "jsonwriter.h"

#include <QDebug>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

const char kHexDigits[] = "0123456789abcdef";

void appendEscapedUnit(QByteArray& out, char16_t unit)
{
    out += "\\u";
    out += kHexDigits[(unit >> 12) & 0xf];
    out += kHexDigits[(unit >> 8) & 0xf];
    out += kHexDigits[(unit >> 4) & 0xf];
    out += kHexDigits[unit & 0xf];
}

void appendString(QByteArray& out, const QString& s)
{
    out += '"';
    for (QChar qc : s) {
        const char16_t c = qc.unicode();
        switch (c) {
        case u'"':
            out += "\\\"";
            break;
        case u'\\':
            out += "\\\\";
            break;
        case u'\b':
            out += "\\b";
            break;
        case u'\f':
            out += "\\f";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        default:
            // Other control characters must be escaped too, or the file would no longer be JSON.
            if (c < 0x20 || c > 127)
                appendEscapedUnit(out, c);
            else
                out += static_cast<char>(c);
            break;
        }
    }
    out += '"';
}

bool appendDouble(QByteArray& out, double d)
{
    if (!std::isfinite(d))
        return false;
    // The C general format at precision 6: six significant digits, exponent below 1e-4 and from 1e6 on,
    // exact halves rounded to even, never a bare integer. to_chars, unlike QByteArray::number (which
    // rounds exact halves away from zero), matches it byte for byte and ignores the process locale.
    char text[32];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, d, std::chars_format::general, 6);
    out.append(text, r.ptr - text);
    if (std::find_if(text, r.ptr, [](char c) { return c == '.' || c == 'e'; }) == r.ptr)
        out += ".0";
    return true;
}

bool appendValue(QByteArray& out, const QVariant& v, QString& error)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        out += "null";
        return true;
    case QMetaType::Bool:
        out += v.toBool() ? "true" : "false";
        return true;
    case QMetaType::Int:
    case QMetaType::LongLong:
        out += QByteArray::number(v.toLongLong());
        return true;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        out += QByteArray::number(v.toULongLong());
        return true;
    case QMetaType::Double:
        if (!appendDouble(out, v.toDouble())) {
            error = QStringLiteral("Attempt to write NaN or infinity, which is not supported by json");
            return false;
        }
        return true;
    case QMetaType::QString:
        appendString(out, v.toString());
        return true;
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList list = v.toList();
        out += "[ ";
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i)
                out += ", ";
            if (!appendValue(out, list.at(i), error))
                return false;
        }
        out += " ]";
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = v.toMap();
        out += "{ ";
        bool first = true;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!first)
                out += ", ";
            first = false;
            appendString(out, it.key());
            out += " : ";
            if (!appendValue(out, it.value(), error))
                return false;
        }
        out += " }";
        return true;
    }
    default:
        error = QStringLiteral("cannot write a value of type %1 as json").arg(v.typeId());
        return false;
    }
}

} // namespace

bool JsonWriter::write(const QVariant& value, QByteArray& out, QString* error)
{
    QByteArray text;
    QString why;
    if (!appendValue(text, value, why)) {
        out.clear();
        if (error)
            *error = why;
        return false;
    }
    out = std::move(text);
    return true;
}

bool JsonWriter::writeFile(const QString& fileName, const QVariant& value)
{
    QByteArray text;
    QString error;
    if (!write(value, text, &error)) {
        qWarning("%s: not saved, the old file is kept: %s", qPrintable(fileName), qPrintable(error));
        return false;
    }
    QSaveFile file(fileName);
    // A folder that takes no new file may still hold a file that can be written: rather than losing the
    // save, the file is then written in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qWarning("%s: not saved, the old file is kept: %s", qPrintable(fileName),
                 qPrintable(file.errorString()));
        return false;
    }
    if (file.write(text) != text.size() || !file.commit()) {
        qWarning("%s: not saved, the old file is kept: %s", qPrintable(fileName),
                 qPrintable(file.errorString()));
        file.cancelWriting();
        return false;
    }
    return true;
}
