#ifndef JSONREADER_H
#define JSONREADER_H

#include <QByteArray>
#include <QString>
#include <QVariant>

// Reads JSON text into QVariants of exactly the types the preset tree works with: String; ULongLong for
// integers of 0 and above; LongLong for negative integers; Double for any number written with a fraction
// or an exponent; Bool; an invalid QVariant for null; objects as QVariantMap (a later duplicate key wins);
// arrays as QVariantList. Qt's own JSON classes cannot be used: they read "1.0" as an integer. The tree
// reader (TreeBuilder::read) reads through the same parser (JsonSax) with the same results.
class JsonReader
{
public:
    struct Result
    {
        bool ok = false;
        QVariant value;
        int errorLine = 0; // 1-based line of a parse error; 0 when the file could not be read
        QString errorText;
    };

    // Deeper nesting is refused: no preset document comes near it, and it keeps the recursive tree code
    // that follows on a bounded stack.
    static constexpr int maxDepth = 512;

    static Result parse(const QByteArray& text);
    static Result parseFile(const QString& fileName);
};

#endif // JSONREADER_H
