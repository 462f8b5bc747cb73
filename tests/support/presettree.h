#ifndef PRESETTREE_H
#define PRESETTREE_H

#include "jsonreader.h"
#include "treebuilder.h"
#include "treeitem.h"

#include <QByteArray>
#include <QtGlobal>

#include <memory>

// A root holding the parsed text, as the document reader builds it, with flat keys split.
inline std::unique_ptr<TreeItem> treeFromJson(const QByteArray& text)
{
    const JsonReader::Result parsed = JsonReader::parse(text);
    if (!parsed.ok)
        qFatal("test fixture does not parse: %s", qPrintable(parsed.errorText));
    auto root = std::make_unique<TreeItem>(QVariant(QVariantList{QStringLiteral("root1")}), nullptr);
    TreeBuilder::build(parsed.value, root.get());
    root->splitSharedPrefixChildren();
    return root;
}

#endif // PRESETTREE_H
