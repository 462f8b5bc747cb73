#ifndef JSONSCANNER_H
#define JSONSCANNER_H

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <string_view>
#include <unordered_map>

// The lexical part of the quick reading path shared by the variant reader and the tree reader: the plain
// JSON that the editor writes (ASCII text, the usual escapes, integers within 18 digits). Every function
// returns false where the text leaves that form, and the caller then hands the text to the general parser,
// which gives the exact results and error messages. Texts are converted once and shared: a document
// repeats a few hundred keys and menu entries thousands of times.
class JsonScanner
{
public:
    explicit JsonScanner(const QByteArray& text) : p(text.cbegin()), end(text.cend()) {}

    void skipSpace()
    {
        while (p != end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
    }
    bool atEnd() const { return p == end; }
    // The next character, or 0 at the end.
    char peek() const { return p != end ? *p : '\0'; }
    // Consumes c when it comes next.
    bool take(char c)
    {
        if (p == end || *p != c)
            return false;
        ++p;
        return true;
    }

    // A string (the opening quote next).
    bool string(QString& out);
    // The key of an object member and its colon, with the white space around them.
    bool memberKey(QString& key)
    {
        skipSpace();
        if (peek() != '"' || !string(key))
            return false;
        skipSpace();
        if (!take(':'))
            return false;
        skipSpace();
        return true;
    }
    // Anything but an object or an array: a string, a number, true, false or null.
    bool scalar(QVariant& out);
    // Whether a text read so far holds "::" with more text after it, as a flat group key does.
    bool flatKeySeen() const { return flatKey; }

private:
    bool literal(const char* word);
    bool unit(char16_t& u);
    bool number(QVariant& out);

    void noteText(std::string_view text)
    {
        const std::size_t separator = text.find("::");
        flatKey = flatKey || (separator != std::string_view::npos && text.size() > separator + 2);
    }

    const char* p;
    const char* end;
    bool flatKey = false;
    std::unordered_map<std::string_view, QString> texts;
};

#endif // JSONSCANNER_H
