// Arbitrary bytes through the two ways of reading a document into a tree: straight from the text, and
// through the parsed value. Where the direct way reads a text, the other must read it too, to the same
// tree; where it gives up, the node it was given must be as before. Where it says the text held nothing
// to split, the split of flat keys, which a start then leaves out, must leave the tree as it is.
#include "jsonreader.h"
#include "treebuilder.h"
#include "treeitem.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>
#include <cstdlib>

namespace {

void dump(const TreeItem* node, QByteArray& out)
{
    out += QByteArray::number(node->itemValue->typeId()) + ':' + node->itemValue->toString().toUtf8() + '(';
    for (const TreeItem* child : node->childList) {
        if (child->parentItem != node)
            abort(); // a child that does not know its parent
        dump(child, out);
    }
    out += ')';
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
    TreeItem read(QVariant(QStringLiteral("root1")), nullptr);
    bool nested = false;
    if (!TreeBuilder::read(input, &read, &nested)) {
        if (read.childCount() != 0)
            abort(); // a refused text left nodes behind
        return 0;
    }
    const JsonReader::Result parsed = JsonReader::parse(input);
    if (!parsed.ok)
        abort(); // the direct way read a text that is no JSON
    TreeItem built(QVariant(QStringLiteral("root1")), nullptr);
    TreeBuilder::build(parsed.value, &built);
    QByteArray a;
    QByteArray b;
    dump(&read, a);
    dump(&built, b);
    if (a != b)
        abort(); // the two ways disagree
    if (nested) {
        read.splitSharedPrefixChildren();
        QByteArray split;
        dump(&read, split);
        if (split != a)
            abort(); // the split changed a tree that was said to hold nothing to split
    }
    return 0;
}
