#include "jsonwriter.h"

#include "datafile.h"
#include "treeitem.h"

#include <QDebug>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

const char kHexDigits[] = "0123456789abcdef";

// The text being written, straight into the caller's array: room is made in large steps, and the array is
// cut to the written length at the end.
class TextOut
{
public:
    explicit TextOut(QByteArray& out) : buf(out)
    {
        // An array of its own that was used before keeps its room; a shared one is not copied first.
        if (!buf.isDetached())
            buf = QByteArray();
        buf.resize(std::max<qsizetype>(buf.capacity(), 4096));
        begin = buf.data();
        p = begin;
        end = begin + buf.size();
    }
    TextOut& operator+=(char c)
    {
        room(1);
        *p++ = c;
        return *this;
    }
    TextOut& operator+=(const char* text)
    {
        append(text, std::strlen(text));
        return *this;
    }
    void append(const char* text, size_t n)
    {
        room(n);
        std::memcpy(p, text, n);
        p += n;
    }
    void append(const char* first, const char* last) { append(first, size_t(last - first)); }
    // The text written, as the array's whole content.
    void finish() { buf.resize(p - begin); }

private:
    void room(size_t n)
    {
        if (size_t(end - p) < n)
            grow(n);
    }
    void grow(size_t n)
    {
        const qsizetype used = p - begin;
        buf.resize(std::max<qsizetype>(2 * buf.size(), used + qsizetype(n)));
        begin = buf.data();
        p = begin + used;
        end = begin + buf.size();
    }

    QByteArray& buf;
    char* begin;
    char* p;
    char* end;
};

// QVariant::typeId and the value in place, without the library calls that typeId and the conversions
// make.
int typeOf(const QVariant& v)
{
    return v.data_ptr().type().id();
}

template <typename T> const T& as(const QVariant& v)
{
    return *static_cast<const T*>(v.constData());
}

void appendEscapedUnit(TextOut& out, char16_t unit)
{
    out += "\\u";
    out += kHexDigits[(unit >> 12) & 0xf];
    out += kHexDigits[(unit >> 8) & 0xf];
    out += kHexDigits[(unit >> 4) & 0xf];
    out += kHexDigits[unit & 0xf];
}

void appendString(TextOut& out, const QString& s)
{
    out += '"';
    // Plain characters go out in runs; only the few that need it are escaped one by one.
    const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
    const char16_t* const end = p + s.size();
    char run[256];
    qsizetype used = 0;
    for (; p != end; ++p) {
        const char16_t c = *p;
        if (c >= 0x20 && c <= 127 && c != u'"' && c != u'\\') {
            run[used++] = static_cast<char>(c);
            if (used == qsizetype(sizeof run)) {
                out.append(run, used);
                used = 0;
            }
            continue;
        }
        out.append(run, used);
        used = 0;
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
            appendEscapedUnit(out, c);
            break;
        }
    }
    out.append(run, used);
    out += '"';
}

template <typename Integer> void appendInteger(TextOut& out, Integer v)
{
    char text[24];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
    out.append(text, r.ptr);
}

bool appendDouble(TextOut& out, double d)
{
    if (!std::isfinite(d))
        return false;
    // The C general format at precision 6: six significant digits, exponent below 1e-4 and from 1e6 on,
    // exact halves rounded to even, never a bare integer. to_chars, unlike QByteArray::number (which
    // rounds exact halves away from zero), matches it byte for byte and ignores the process locale.
    char text[32];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, d, std::chars_format::general, 6);
    out.append(text, r.ptr);
    if (std::find_if(text, r.ptr, [](char c) { return c == '.' || c == 'e'; }) == r.ptr)
        out += ".0";
    return true;
}

bool appendValue(TextOut& out, const QVariant& v, QString& error)
{
    switch (typeOf(v)) {
    case QMetaType::UnknownType:
        out += "null";
        return true;
    case QMetaType::Bool:
        out += as<bool>(v) ? "true" : "false";
        return true;
    case QMetaType::Int:
        appendInteger(out, as<int>(v));
        return true;
    case QMetaType::LongLong:
        appendInteger(out, as<qlonglong>(v));
        return true;
    case QMetaType::UInt:
        appendInteger(out, as<uint>(v));
        return true;
    case QMetaType::ULongLong:
        appendInteger(out, as<qulonglong>(v));
        return true;
    case QMetaType::Double:
        if (!appendDouble(out, as<double>(v))) {
            error = QStringLiteral("Attempt to write NaN or infinity, which is not supported by json");
            return false;
        }
        return true;
    case QMetaType::QString:
        appendString(out, as<QString>(v));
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

// The export of one tree level (see TreeItem::exportLevel), written as it is formed rather than built as
// variants first. After a value that cannot be written the walk goes on, so that every key the export
// refuses is still logged; the first error is the one reported.
bool appendLevel(TextOut& out, const QList<TreeItem*>& children, const QString& indent, QString& error)
{
    TreeItem::ExportLeaves leaves;
    TreeItem::ExportMembers members;
    TreeItem::exportLevel(children, indent, leaves, members);
    bool ok = true;
    if (!leaves.isEmpty()) {
        out += "[ ";
        for (qsizetype i = 0; i < leaves.size(); ++i) {
            if (i)
                out += ", ";
            QString why;
            if (!appendValue(out, *leaves.at(i), why)) {
                if (ok)
                    error = why;
                ok = false;
            }
        }
        if (members.isEmpty()) {
            out += " ]";
            return ok;
        }
        out += ", ";
    }
    out += "{ ";
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (i)
            out += ", ";
        appendString(out, members[i].key);
        out += " : ";
        QString why;
        if (!appendLevel(out, members[i].children, indent, why)) {
            if (ok)
                error = why;
            ok = false;
        }
    }
    out += leaves.isEmpty() ? " }" : " } ]";
    return ok;
}

bool finish(bool ok, TextOut& text, QByteArray& out, const QString& why, QString* error)
{
    if (!ok) {
        out.clear();
        if (error)
            *error = why;
        return false;
    }
    text.finish();
    return true;
}

// Replaces fileName with text through a temporary file beside it, or says why not and keeps the old file.
// There is no writing in place: a folder that takes no new file refuses the save, since a file written in
// place is cut short when the editor stops in the middle.
bool saveText(const QString& fileName, bool written, const QByteArray& text, const QString& error,
              QString* why)
{
    auto refuse = [&](const QString& reason) {
        // Where there is no file, none is said to be kept.
        qWarning("%s: not saved%s: %s", qPrintable(fileName),
                 DataFile::present(fileName) ? ", the old file is kept" : "", qPrintable(reason));
        if (why)
            *why = reason;
        return false;
    };
    if (!written)
        return refuse(error);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return refuse(file.errorString());
    // A write may take only part of the text, the disk being full, and set no error for it: the rest is
    // offered again, and the call that takes nothing then says why.
    qint64 done = 0;
    while (done < text.size()) {
        const qint64 taken = file.write(text.constData() + done, text.size() - done);
        if (taken <= 0)
            break;
        done += taken;
    }
    if (done != text.size() || !file.commit()) {
        QString reason =
            file.error() == QFileDevice::ResourceError ? DataFile::reason(ENOSPC)
            : file.error() != QFileDevice::NoError
                ? file.errorString()
                : QStringLiteral("only %1 of %2 bytes could be written").arg(done).arg(text.size());
        file.cancelWriting();
        return refuse(reason);
    }
    return true;
}

} // namespace

bool JsonWriter::write(const TreeItem& root, const QString& indent, QByteArray& out, QString* error)
{
    TextOut text(out);
    QString why;
    const bool ok = appendLevel(text, root.childList, indent, why);
    return finish(ok, text, out, why, error);
}

bool JsonWriter::write(const QVariant& value, QByteArray& out, QString* error)
{
    TextOut text(out);
    QString why;
    const bool ok = appendValue(text, value, why);
    return finish(ok, text, out, why, error);
}

bool JsonWriter::writeFile(const QString& fileName, const QVariant& value, QString* why)
{
    QByteArray text;
    QString error;
    const bool written = write(value, text, &error);
    return saveText(fileName, written, text, error, why);
}

bool JsonWriter::writeFile(const QString& fileName, const TreeItem& root, const QString& indent, QString* why)
{
    QByteArray text;
    QString error;
    const bool written = write(root, indent, text, &error);
    return saveText(fileName, written, text, error, why);
}

bool JsonWriter::writeText(const QString& fileName, const QByteArray& text, QString* why)
{
    return saveText(fileName, true, text, QString(), why);
}
