// Arbitrary bytes through the document's reading path, straight from the text into the tree, checked
// against the parser's own DOM (nlohmann::json::parse) made into the tree by the rules of the reader:
// object members in the order of their keys' UTF-16 code units, a later duplicate key winning; an array's
// elements below the node of the array's key; integers of 0 and above ULongLong, negative ones LongLong,
// other numbers Double. Where the reader refuses a text, the DOM must refuse it too or nest deeper than
// the reader's limit, and the node must be as before. Where the reader says the text held nothing to split,
// the split of flat keys, which a start then leaves out, must leave the tree as it is. The variant reader
// must accept and refuse the same texts with the same error.
#include "jsonreader.h"
#include "treebuilder.h"
#include "treeitem.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

using json = nlohmann::json;

void dumpLeaf(const QVariant& v, QByteArray& out)
{
    out += QByteArray::number(v.typeId()) + ':' + v.toString().toUtf8() + '(';
}

void dump(const TreeItem* node, QByteArray& out)
{
    dumpLeaf(*node->itemValue, out);
    for (const TreeItem* child : node->childList) {
        if (child->parentItem != node)
            abort(); // a child that does not know its parent
        dump(child, out);
    }
    out += ')';
}

// What the reader must make below a node of the DOM's value.
void expect(const json& value, QByteArray& out)
{
    switch (value.type()) {
    case json::value_t::object: {
        std::vector<std::pair<QString, const json*>> members;
        for (auto it = value.begin(); it != value.end(); ++it)
            members.emplace_back(QString::fromStdString(it.key()), &it.value());
        std::sort(members.begin(), members.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [key, content] : members) {
            dumpLeaf(QVariant(key), out);
            expect(*content, out);
            out += ')';
        }
        return;
    }
    case json::value_t::array:
        for (const json& element : value)
            expect(element, out);
        return;
    case json::value_t::string:
        dumpLeaf(QVariant(QString::fromStdString(value.get<std::string>())), out);
        break;
    case json::value_t::boolean:
        dumpLeaf(QVariant(value.get<bool>()), out);
        break;
    case json::value_t::number_integer: {
        const auto n = value.get<json::number_integer_t>();
        dumpLeaf(n < 0 ? QVariant(qlonglong(n)) : QVariant(qulonglong(n)), out);
        break;
    }
    case json::value_t::number_unsigned:
        dumpLeaf(QVariant(qulonglong(value.get<json::number_unsigned_t>())), out);
        break;
    case json::value_t::number_float:
        dumpLeaf(QVariant(value.get<double>()), out);
        break;
    default: // null
        dumpLeaf(QVariant(), out);
        break;
    }
    out += ')';
}

int depthOf(const json& value)
{
    if (!value.is_structured())
        return 0;
    int deepest = 0;
    for (const json& element : value)
        deepest = std::max(deepest, depthOf(element));
    return deepest + 1;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const json dom = json::parse(input.cbegin(), input.cend(), nullptr, false);
    const JsonReader::Result variant = JsonReader::parse(input);
    TreeItem read(QVariant(QStringLiteral("root1")), nullptr);
    JsonReader::Result error;
    bool nested = false;
    if (!TreeBuilder::read(input, &read, error, &nested)) {
        if (read.childCount() != 0)
            abort(); // a refused text left nodes behind
        if (!dom.is_discarded() && depthOf(dom) <= JsonReader::maxDepth)
            abort(); // a document within the limit refused
        if (error.errorLine < 1 || error.errorText.isEmpty())
            abort(); // a refusal without its line and text
        if (variant.ok || variant.errorLine != error.errorLine || variant.errorText != error.errorText)
            abort(); // the two readers disagree on a refusal
        return 0;
    }
    if (dom.is_discarded() || depthOf(dom) > JsonReader::maxDepth)
        abort(); // a text that is no JSON, or too deep, read
    if (!variant.ok)
        abort(); // the variant reader refused what the tree reader read
    QByteArray a;
    QByteArray b;
    dump(&read, a);
    dumpLeaf(*read.itemValue, b);
    expect(dom, b);
    b += ')';
    if (a != b)
        abort(); // the tree differs from the parser's own reading
    TreeItem built(QVariant(QStringLiteral("root1")), nullptr);
    TreeBuilder::build(variant.value, &built);
    QByteArray c;
    dump(&built, c);
    if (c != b)
        abort(); // the parsed value differs from the parser's own reading
    if (nested) {
        read.splitSharedPrefixChildren();
        QByteArray split;
        dump(&read, split);
        if (split != a)
            abort(); // the split changed a tree that was said to hold nothing to split
    }
    return 0;
}
