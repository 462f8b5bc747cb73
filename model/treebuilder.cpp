#include "treebuilder.h"

#include "treeitem.h"

void TreeBuilder::build(const QVariant& value, TreeItem* parent)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            auto* key = new TreeItem(QVariant(it.key()), parent);
            parent->appendChild(key);
            build(it.value(), key);
        }
        break;
    }
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        for (const QVariant& element : list)
            build(element, parent);
        break;
    }
    default:
        parent->appendChild(new TreeItem(value, parent));
        break;
    }
}
