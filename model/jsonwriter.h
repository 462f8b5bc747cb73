#ifndef JSONWRITER_H
#define JSONWRITER_H

#include <QByteArray>
#include <QString>
#include <QVariant>

class TreeItem;

// Writes a QVariant as the one-line JSON text form of the preset and setlist files: "{ ", members joined
// by ", ", " }"; "[ ", elements joined by ", ", " ]"; keys in UTF-16 order; non-ASCII and control
// characters escaped; doubles with six significant digits and always a "." or an exponent.
class JsonWriter
{
public:
    // False when the value cannot be written (a double that is not finite, an unsupported type); error
    // then says why and out is left empty.
    static bool write(const QVariant& value, QByteArray& out, QString* error = nullptr);
    // Writes the export of root (TreeItem::data) straight from the tree, to the same text.
    static bool write(const TreeItem& root, const QString& indent, QByteArray& out, QString* error = nullptr);

    // Writes the text of value to fileName through a temporary file that replaces the old one only when
    // everything succeeded; a failure is logged and leaves the old file as it was. Where the folder takes
    // no new file but the file itself may be written, the text is written into the file in place.
    static bool writeFile(const QString& fileName, const QVariant& value);
    static bool writeFile(const QString& fileName, const TreeItem& root, const QString& indent);
};

#endif // JSONWRITER_H
