#include "jsonreader.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <charconv>
#include <string>
#include <string_view>
#include <unordered_map>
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
    bool number_integer(json::number_integer_t v)
    {
        // "-0" arrives here as 0: it is not negative.
        return v < 0 ? put(QVariant(static_cast<qlonglong>(v))) : put(QVariant(static_cast<qulonglong>(v)));
    }
    bool number_unsigned(json::number_unsigned_t v) { return put(QVariant(static_cast<qulonglong>(v))); }
    bool number_float(json::number_float_t v, const json::string_t&) { return put(QVariant(v)); }
    bool string(json::string_t& v) { return put(QVariant(QString::fromStdString(v))); }
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t)
    {
        stack.push_back(Frame{true, QVariantMap(), QVariantList(), QString()});
        return true;
    }
    bool key(json::string_t& k)
    {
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
        Frame done = std::move(stack.back());
        stack.pop_back();
        return put(done.isObject ? QVariant(std::move(done.map)) : QVariant(std::move(done.list)));
    }

    std::vector<Frame> stack;
};

// Reads the documents the editor writes, and any plain JSON like them, without the general parser: ASCII
// text, the usual escapes, numbers within 18 digits, nesting within the limit. Anything else (other bytes,
// odd numbers, errors of any kind) makes it give up, and the general parser reads the text instead, with
// its exact results and error messages. Texts are converted once and shared: a document repeats a few
// hundred keys and menu entries thousands of times.
class FastReader
{
public:
    explicit FastReader(const QByteArray& text) : p(text.cbegin()), end(text.cend()) {}

    bool read(QVariant& out)
    {
        skipSpace();
        if (!value(out, 0))
            return false;
        skipSpace();
        return p == end;
    }

private:
    void skipSpace()
    {
        while (p != end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
    }

    bool literal(const char* word)
    {
        for (; *word; ++word, ++p) {
            if (p == end || *p != *word)
                return false;
        }
        return true;
    }

    bool value(QVariant& out, int depth)
    {
        if (p == end)
            return false;
        switch (*p) {
        case '{':
            return depth < JsonReader::maxDepth && object(out, depth + 1);
        case '[':
            return depth < JsonReader::maxDepth && array(out, depth + 1);
        case '"': {
            QString s;
            if (!string(s))
                return false;
            out = QVariant(s);
            return true;
        }
        case 't':
            out = QVariant(true);
            return literal("true");
        case 'f':
            out = QVariant(false);
            return literal("false");
        case 'n':
            out = QVariant();
            return literal("null");
        default:
            return number(out);
        }
    }

    bool object(QVariant& out, int depth)
    {
        ++p;
        QVariantMap map;
        skipSpace();
        if (p != end && *p == '}') {
            ++p;
            out = QVariant(std::move(map));
            return true;
        }
        QString key;
        QVariant member;
        for (;;) {
            skipSpace();
            if (p == end || *p != '"' || !string(key))
                return false;
            skipSpace();
            if (p == end || *p != ':')
                return false;
            ++p;
            skipSpace();
            if (!value(member, depth))
                return false;
            // A later duplicate key wins; the editor writes keys in order, so the end is the usual place.
            map.insert(map.cend(), key, std::move(member));
            skipSpace();
            if (p == end)
                return false;
            if (*p == '}') {
                ++p;
                out = QVariant(std::move(map));
                return true;
            }
            if (*p++ != ',')
                return false;
        }
    }

    bool array(QVariant& out, int depth)
    {
        ++p;
        QVariantList list;
        skipSpace();
        if (p != end && *p == ']') {
            ++p;
            out = QVariant(std::move(list));
            return true;
        }
        QVariant element;
        for (;;) {
            skipSpace();
            if (!value(element, depth))
                return false;
            list.append(std::move(element));
            skipSpace();
            if (p == end)
                return false;
            if (*p == ']') {
                ++p;
                out = QVariant(std::move(list));
                return true;
            }
            if (*p++ != ',')
                return false;
        }
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool unit(char16_t& u)
    {
        if (end - p < 4)
            return false;
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hexDigit(*p++);
            if (d < 0)
                return false;
            v = v * 16 + d;
        }
        u = static_cast<char16_t>(v);
        return true;
    }

    bool string(QString& out)
    {
        const char* start = ++p;
        while (p != end && *p != '"' && *p != '\\') {
            if (static_cast<unsigned char>(*p) < 0x20 || static_cast<unsigned char>(*p) >= 0x80)
                return false;
            ++p;
        }
        if (p == end)
            return false;
        if (*p == '"') {
            const std::string_view raw(start, static_cast<std::size_t>(p - start));
            ++p;
            auto it = texts.find(raw);
            if (it == texts.end())
                it = texts.emplace(raw, QString::fromLatin1(start, static_cast<qsizetype>(raw.size()))).first;
            out = it->second;
            return true;
        }
        QString s = QString::fromLatin1(start, p - start);
        while (p != end && *p != '"') {
            const unsigned char c = static_cast<unsigned char>(*p++);
            if (c < 0x20 || c >= 0x80)
                return false;
            if (c != '\\') {
                s += QLatin1Char(static_cast<char>(c));
                continue;
            }
            if (p == end)
                return false;
            switch (*p++) {
            case '"':
                s += QLatin1Char('"');
                break;
            case '\\':
                s += QLatin1Char('\\');
                break;
            case '/':
                s += QLatin1Char('/');
                break;
            case 'b':
                s += QLatin1Char('\b');
                break;
            case 'f':
                s += QLatin1Char('\f');
                break;
            case 'n':
                s += QLatin1Char('\n');
                break;
            case 'r':
                s += QLatin1Char('\r');
                break;
            case 't':
                s += QLatin1Char('\t');
                break;
            case 'u': {
                char16_t high;
                if (!unit(high) || (high >= 0xDC00 && high <= 0xDFFF))
                    return false;
                s += QChar(high);
                if (high >= 0xD800 && high <= 0xDBFF) {
                    char16_t low;
                    if (end - p < 2 || p[0] != '\\' || p[1] != 'u')
                        return false;
                    p += 2;
                    if (!unit(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    s += QChar(low);
                }
                break;
            }
            default:
                return false;
            }
        }
        if (p == end)
            return false;
        ++p;
        out = s;
        return true;
    }

    // JSON's number grammar; an integer becomes ULongLong, or LongLong when negative ("-0" is 0).
    bool number(QVariant& out)
    {
        const char* start = p;
        const bool negative = p != end && *p == '-';
        if (negative)
            ++p;
        if (p == end || *p < '0' || *p > '9')
            return false;
        quint64 magnitude = 0;
        int digits = 0;
        if (*p == '0') {
            ++p;
            digits = 1;
        } else {
            for (; p != end && *p >= '0' && *p <= '9'; ++p, ++digits)
                magnitude = magnitude * 10 + static_cast<quint64>(*p - '0');
        }
        bool integral = true;
        if (p != end && *p == '.') {
            integral = false;
            ++p;
            if (p == end || *p < '0' || *p > '9')
                return false;
            while (p != end && *p >= '0' && *p <= '9')
                ++p;
        }
        if (p != end && (*p == 'e' || *p == 'E')) {
            integral = false;
            ++p;
            if (p != end && (*p == '+' || *p == '-'))
                ++p;
            if (p == end || *p < '0' || *p > '9')
                return false;
            while (p != end && *p >= '0' && *p <= '9')
                ++p;
        }
        if (integral) {
            if (digits > 18)
                return false;
            if (negative && magnitude != 0)
                out = QVariant(-static_cast<qlonglong>(magnitude));
            else
                out = QVariant(static_cast<qulonglong>(magnitude));
            return true;
        }
        double d = 0.0;
        const std::from_chars_result r = std::from_chars(start, p, d);
        if (r.ec != std::errc() || r.ptr != p)
            return false;
        out = QVariant(d);
        return true;
    }

    const char* p;
    const char* end;
    std::unordered_map<std::string_view, QString> texts;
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
    r.value = QVariant();
    const qsizetype deep = tooDeepAt(text, maxDepth);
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
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Result r;
        r.errorText = file.errorString();
        return r;
    }
    return parse(file.readAll());
}
