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
    // everything succeeded, so the file is always either the old one or the new one, whole. A failure (a
    // folder that takes no new file among them) is logged, leaves the old file as it was and puts the
    // reason in why.
    static bool writeFile(const QString& fileName, const QVariant& value, QString* why = nullptr);
    static bool writeFile(const QString& fileName, const TreeItem& root, const QString& indent,
                          QString* why = nullptr);
    // The same for a text already made, written as it stands.
    static bool writeText(const QString& fileName, const QByteArray& text, QString* why = nullptr);
};

#endif // JSONWRITER_H
