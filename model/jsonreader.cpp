#include "jsonreader.h"

#include "datafile.h"
#include "jsonsax.h"

#include <algorithm>
#include <vector>

namespace {

// Builds the QVariant tree with a stack of open containers.
class VariantReader final : public JsonSax
{
public:
    QVariant result;

private:
    struct Frame
    {
        bool isObject;
        QVariantMap map;
        QVariantList list;
        QString key;
    };

    bool value(QVariant&& v) override
    {
        if (stack.empty())
            result = std::move(v);
        else if (stack.back().isObject)
            stack.back().map.insert(stack.back().key, std::move(v)); // a later duplicate key wins
        else
            stack.back().list.append(std::move(v));
        return true;
    }
    bool open(bool object) override
    {
        stack.push_back(Frame{object, {}, {}, {}});
        return true;
    }
    bool member(const QString& key) override
    {
        stack.back().key = key;
        return true;
    }
    bool close() override
    {
        Frame done = std::move(stack.back());
        stack.pop_back();
        return value(done.isObject ? QVariant(std::move(done.map)) : QVariant(std::move(done.list)));
    }

    std::vector<Frame> stack;
};

int lineAt(const QByteArray& text, std::size_t position)
{
    const auto end = text.cbegin() + static_cast<qsizetype>(std::min<std::size_t>(position, text.size()));
    return 1 + static_cast<int>(std::count(text.cbegin(), end, '\n'));
}

// The parser does not say where a handler stopped it. The text is JSON up to the first bracket that nests
// too deep, so counting brackets outside strings finds that place again.
std::size_t tooDeepAt(const QByteArray& text)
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
            if (++depth > JsonReader::maxDepth)
                return static_cast<std::size_t>(i);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return static_cast<std::size_t>(text.size());
}

} // namespace

bool JsonSax::parse(const QByteArray& text, JsonReader::Result& error)
{
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.cbegin(), text.cend(), this);
    } catch (const nlohmann::json::exception& ex) {
        errorText = QString::fromUtf8(ex.what());
    }
    if (ok)
        return true;
    if (tooDeep) {
        errorPosition = tooDeepAt(text);
        errorText = QStringLiteral("arrays and objects nest deeper than %1 levels").arg(JsonReader::maxDepth);
    }
    error.ok = false;
    error.errorLine = lineAt(text, errorPosition);
    error.errorText = errorText;
    return false;
}

bool JsonSax::parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex)
{
    errorPosition = position;
    std::string what = ex.what();
    // Drop the library's "[json.exception.parse_error.101] " tag; the rest names line, column and cause.
    const auto tagEnd = what.find("] ");
    if (what.rfind("[json.exception.", 0) == 0 && tagEnd != std::string::npos)
        what.erase(0, tagEnd + 2);
    errorText = QString::fromStdString(what);
    return false;
}

JsonReader::Result JsonReader::parse(const QByteArray& text)
{
    Result r;
    VariantReader reader;
    if (reader.parse(text, r)) {
        r.ok = true;
        r.value = std::move(reader.result);
    }
    return r;
}

JsonReader::Result JsonReader::parseFile(const QString& fileName)
{
    QByteArray text;
    Result r;
    if (!DataFile::read(fileName, text, r.errorText))
        return r;
    return parse(text);
}
