/*
 * Reads the plain JSON that the quick path accepts, advancing p and returning false as soon as the
 * text leaves that form (non-ASCII bytes, unknown escapes, integers over 18 digits, broken
 * grammar). Strings without escapes are cached by their raw bytes, and those bytes live in the
 * caller's array, so the array must outlive the scanner. Escaped strings are decoded character by
 * character. Any text holding "::" with more after it sets flatKey.
 */
#include "jsonscanner.h"

#include <charconv>

namespace {

// Gives the value of a hex digit in either case, or -1 for any other character, which unit()
// treats as a failure.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool JsonScanner::scalar(QVariant& out)
{
    // peek() gives 0 at the end, which falls through to number() and fails there.
    switch (peek()) {
    case '"': {
        QString s;
        if (!string(s))
            return false;
        out = QVariant(s);
        return true;
    }
    // The first letter picks the literal, and literal() checks the rest of the word; whatever
    // follows the word is left to the caller.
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

bool JsonScanner::literal(const char* word)
{
    // On a mismatch p has already moved past the characters that matched.
    for (; *word; ++word, ++p) {
        if (p == end || *p != *word)
            return false;
    }
    return true;
}

bool JsonScanner::unit(char16_t& u)
{
    // Four characters must remain before anything is read. For example, "00e9" gives 0, 0, 14, 9
    // and so 0xE9.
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

bool JsonScanner::string(QString& out)
{
    // Skips the opening quote. Control bytes and bytes of 0x80 and above are refused, so only
    // ASCII gets through and fromLatin1 reads it exactly.
    const char* start = ++p;
    while (p != end && *p != '"' && *p != '\\') {
        if (static_cast<unsigned char>(*p) < 0x20 || static_cast<unsigned char>(*p) >= 0x80)
            return false;
        ++p;
    }
    if (p == end)
        return false;
    // With no escape, the raw bytes key the cache. noteText runs only on a text's first sight,
    // because a cached text was checked then.
    if (*p == '"') {
        const std::string_view raw(start, static_cast<std::size_t>(p - start));
        ++p;
        auto it = texts.find(raw);
        if (it == texts.end()) {
            noteText(raw);
            it = texts.emplace(raw, QString::fromLatin1(start, static_cast<qsizetype>(raw.size()))).first;
        }
        out = it->second;
        return true;
    }
    // Once an escape appears, the run so far is copied and the rest is decoded; these strings
    // bypass the cache.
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
    // Escapes may spell the separator too.
    const qsizetype separator = s.indexOf(QLatin1String("::"));
    // "a::" does not count, but "a::b" does: the separator is at 1 and the size 4 exceeds 3.
    flatKey = flatKey || (separator >= 0 && s.size() > separator + 2);
    out = s;
    return true;
}

// JSON's number grammar; an integer becomes ULongLong, or LongLong when negative ("-0" is 0).
bool JsonScanner::number(QVariant& out)
{
    const char* start = p;
    const bool negative = p != end && *p == '-';
    if (negative)
        ++p;
    if (p == end || *p < '0' || *p > '9')
        return false;
    quint64 magnitude = 0;
    int digits = 0;
    // A leading zero takes no further digits, so "01" stops with p at '1'.
    if (*p == '0') {
        ++p;
        digits = 1;
    } else {
        // Wrapping on longer runs does no harm, because more than 18 digits are refused below.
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
        // Eighteen digits stay below 2^63, so negating into qlonglong cannot overflow.
        if (digits > 18)
            return false;
        // "-0" has magnitude 0 and becomes ULongLong 0.
        if (negative && magnitude != 0)
            out = QVariant(-static_cast<qlonglong>(magnitude));
        else
            out = QVariant(static_cast<qulonglong>(magnitude));
        return true;
    }
    double d = 0.0;
    // The span from start includes the minus sign, and from_chars must consume exactly up to p.
    const std::from_chars_result r = std::from_chars(start, p, d);
    if (r.ec != std::errc() || r.ptr != p)
        return false;
    out = QVariant(d);
    return true;
}
