// Arbitrary bytes through the preset document's whole path: reading, building the tree, splitting flat
// keys, emitting, copying, exporting and writing. A written document must read back to the same text.
#include "jsonwriter.h"
#include "treebuilder.h"
#include "treeitem.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<TreeItem> load(const QByteArray& text, bool& ok)
{
    auto root = std::make_unique<TreeItem>(QVariant(QVariantList{QStringLiteral("root1")}), nullptr);
    JsonReader::Result error;
    ok = TreeBuilder::read(text, root.get(), error);
    if (!ok)
        return nullptr;
    root->splitSharedPrefixChildren();
    return root;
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
    bool ok = false;
    std::unique_ptr<TreeItem> root = load(input, ok);
    if (!root)
        return 0;

    root->backup();
    TreeItem copy(root.get(), nullptr);
    copy.ssEmitValues();
    copy.revert();

    QByteArray first;
    if (!JsonWriter::write(root->data(QStringLiteral("  ")), first))
        return 0;
    std::unique_ptr<TreeItem> again = load(first, ok);
    if (!ok)
        abort(); // the writer produced text its own reader refuses
    QByteArray second;
    if (!JsonWriter::write(again->data(QStringLiteral("  ")), second) || second != first)
        abort(); // a written document must be a fixed point of reading and writing
    return 0;
}
