#ifndef PRESETTREE_H
#define PRESETTREE_H

#include "treebuilder.h"
#include "treeitem.h"

#include <QByteArray>
#include <QtGlobal>

#include <memory>

// A root holding the text, as the document reader builds it, with flat keys split.
inline std::unique_ptr<TreeItem> treeFromJson(const QByteArray& text)
{
    auto root = std::make_unique<TreeItem>(QVariant(QVariantList{QStringLiteral("root1")}), nullptr);
    JsonReader::Result error;
    if (!TreeBuilder::read(text, root.get(), error))
        qFatal("test fixture does not parse: %s", qPrintable(error.errorText));
    root->splitSharedPrefixChildren();
    return root;
}

// Every node in pre-order with all that a start sets on it: depth, value type and value, tag, pad index,
// stored copy, change flag and count; a parent link that does not match the child list is marked.
inline void describeTree(const TreeItem& node, int depth, QByteArray& out)
{
    const auto valueText = [](const QVariant& v) {
        return QByteArray::number(v.typeId()) + ':' + v.toString().toUtf8();
    };
    out += QByteArray(depth, ' ') + valueText(*node.itemValue) + " tag " + QByteArray::number(node.itemType) +
           " pad " + QByteArray::number(node.padIndex) + " backup " + valueText(node.backupValue) +
           " dirty " + QByteArray::number(node.dirtyFlag) + '/' + QByteArray::number(node.dirtyCount) + '\n';
    for (const TreeItem* child : node.childList) {
        if (child->parentItem != &node)
            out += "<wrong parent>\n";
        describeTree(*child, depth + 1, out);
    }
}

inline QByteArray describeTree(const TreeItem& root)
{
    QByteArray out;
    describeTree(root, 0, out);
    return out;
}

#endif // PRESETTREE_H
