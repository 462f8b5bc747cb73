/*
 * Parses JSON text into a QVariant tree of maps, lists and scalars, trying a hand-written
 * recursive reader first and falling back to the nlohmann SAX parser only when that reader fails.
 * Before the fallback, a scan for nesting beyond JsonReader::maxDepth reports that case on its
 * own. Otherwise SAX events build the tree on an explicit stack, so the builder itself never
 * recurses. A parse error becomes a line number plus the library's message without its tag.
 * parseFile() reads the file through DataFile, whose refusal becomes the error text.
 */
#include "jsonreader.h"

#include "datafile.h"
#include "jsonscanner.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

// Builds the QVariant tree from the parser's events with an explicit stack, so that reading never
// recurses.
class VariantBuilder
{
public:
    using json = nlohmann::json;

    bool null() { return put(QVariant()); }
    bool boolean(bool v) { return put(QVariant(v)); }
    // Non-negative values are stored as qulonglong, the same type number_unsigned gives, so a
    // value's type depends only on its sign.
    bool number_integer(json::number_integer_t v)
    {
        // "-0" arrives here as 0: it is not negative.
        return v < 0 ? put(QVariant(static_cast<qlonglong>(v))) : put(QVariant(static_cast<qulonglong>(v)));
    }
    bool number_unsigned(json::number_unsigned_t v) { return put(QVariant(static_cast<qulonglong>(v))); }
    bool number_float(json::number_float_t v, const json::string_t&) { return put(QVariant(v)); }
    bool string(json::string_t& v) { return put(QVariant(QString::fromStdString(v))); }
    // JSON text carries no binary values; returning false stops the parse.
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t)
    {
        // The frame collects members until the matching end event; only the map or the list is
        // used, as isObject says.
        stack.push_back(Frame{true, QVariantMap(), QVariantList(), QString()});
        return true;
    }
    bool key(json::string_t& k)
    {
        // Held in the frame until the next value of this object is put under it.
        stack.back().key = QString::fromStdString(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t)
    {
        stack.push_back(Frame{false, QVariantMap(), QVariantList(), QString()});
        return true;
    }
    bool end_array() { return close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex)
    {
        // A byte offset into the text; parse() turns it into a line with lineAt().
        errorPosition = position;
        std::string what = ex.what();
        // Drop the library's "[json.exception.parse_error.101] " tag; the rest names line, column, cause.
        const auto tagEnd = what.find("] ");
        if (what.rfind("[json.exception.", 0) == 0 && tagEnd != std::string::npos)
            what.erase(0, tagEnd + 2);
        errorText = QString::fromStdString(what);
        return false;
    }

    QVariant result;
    std::size_t errorPosition = 0;
    QString errorText;

private:
    struct Frame
    {
        bool isObject;
        QVariantMap map;
        QVariantList list;
        QString key;
    };

    bool put(QVariant v)
    {
        // An empty stack means the value is the whole document.
        if (stack.empty()) {
            result = std::move(v);
        } else if (stack.back().isObject) {
            stack.back().map.insert(stack.back().key, std::move(v)); // a later duplicate key wins
        } else {
            stack.back().list.append(std::move(v));
        }
        return true;
    }

    bool close()
    {
        // Moved off the stack before put(), so the finished container lands in its parent frame,
        // or in result when it was the outermost.
        Frame done = std::move(stack.back());
        stack.pop_back();
        return put(done.isObject ? QVariant(std::move(done.map)) : QVariant(std::move(done.list)));
    }

    std::vector<Frame> stack;
};

// Reads the documents the editor writes, and any plain JSON like them, without the general parser (see
// JsonScanner); nesting stays within the limit.
class FastReader
{
public:
    explicit FastReader(const QByteArray& text) : scan(text) {}

    bool read(QVariant& out)
    {
        scan.skipSpace();
        if (!value(out, 0))
            return false;
        scan.skipSpace();
        // Anything but whitespace after the first value fails the read, so "{} x" goes on to the
        // general parser.
        return scan.atEnd();
    }

private:
    bool value(QVariant& out, int depth)
    {
        switch (scan.peek()) {
        case '{':
            // depth counts the containers already open: with a limit of 2, "[[1]]" passes and the
            // third "[" of "[[[1]]]" fails, the same place tooDeepAt() reports.
            return depth < JsonReader::maxDepth && object(out, depth + 1);
        case '[':
            return depth < JsonReader::maxDepth && array(out, depth + 1);
        default:
            return scan.scalar(out);
        }
    }

    bool object(QVariant& out, int depth)
    {
        scan.take('{');
        QVariantMap map;
        scan.skipSpace();
        if (scan.take('}')) {
            out = QVariant(std::move(map));
            return true;
        }
        QString key;
        QVariant member;
        for (;;) {
            if (!scan.memberKey(key) || !value(member, depth))
                return false;
            // A later duplicate key wins; the editor writes keys in order, so the end is the usual place.
            map.insert(map.cend(), key, std::move(member));
            scan.skipSpace();
            if (scan.take('}')) {
                out = QVariant(std::move(map));
                return true;
            }
            if (!scan.take(','))
                return false;
        }
    }

    bool array(QVariant& out, int depth)
    {
        scan.take('[');
        QVariantList list;
        scan.skipSpace();
        if (scan.take(']')) {
            out = QVariant(std::move(list));
            return true;
        }
        QVariant element;
        for (;;) {
            scan.skipSpace();
            if (!value(element, depth))
                return false;
            list.append(std::move(element));
            scan.skipSpace();
            if (scan.take(']')) {
                out = QVariant(std::move(list));
                return true;
            }
            if (!scan.take(','))
                return false;
        }
    }

    JsonScanner scan;
};

int lineAt(const QByteArray& text, qsizetype position)
{
    const qsizetype end = std::min<qsizetype>(position, text.size());
    return 1 + static_cast<int>(std::count(text.cbegin(), text.cbegin() + end, '\n'));
}

// Finds the first place where arrays and objects nest deeper than the limit; -1 when they do not.
qsizetype tooDeepAt(const QByteArray& text, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        // Brackets inside strings, escaped quotes included, do not count.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return -1;
}

} // namespace

JsonReader::Result JsonReader::parse(const QByteArray& text)
{
    Result r;
    if (FastReader(text).read(r.value)) {
        r.ok = true;
        return r;
    }
    // Cleared because a failed fast read may have set a value already, as with "1 x".
    r.value = QVariant();
    const qsizetype deep = tooDeepAt(text, maxDepth);
    // Text that nests too deep is reported here, without running the general parser on it.
    if (deep >= 0) {
        r.errorLine = lineAt(text, deep);
        r.errorText = QStringLiteral("arrays and objects nest deeper than %1 levels").arg(maxDepth);
        return r;
    }
    VariantBuilder builder;
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.cbegin(), text.cend(), &builder);
    } catch (const std::exception& ex) {
        // Errors thrown rather than reported through parse_error leave errorPosition at 0, so the
        // line given is 1.
        builder.errorText = QString::fromStdString(ex.what());
    }
    if (!ok) {
        r.errorLine = lineAt(text, static_cast<qsizetype>(builder.errorPosition));
        r.errorText = builder.errorText;
        return r;
    }
    r.ok = true;
    r.value = std::move(builder.result);
    return r;
}

JsonReader::Result JsonReader::parseFile(const QString& fileName)
{
    QByteArray text;
    Result r;
    // DataFile's reason for refusing the file becomes the error text as it stands.
    if (!DataFile::read(fileName, text, r.errorText))
        return r;
    return parse(text);
}
