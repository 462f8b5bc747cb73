#ifndef TREEBUILDER_H
#define TREEBUILDER_H

#include "jsonreader.h"

#include <QByteArray>
#include <QVariant>

class TreeItem;

// Reads a document below a node: each object member becomes a key node with its content below it (members
// in the order of a map's keys, a later duplicate key winning), an array's elements land below the current
// node itself, a scalar becomes a leaf.
class TreeBuilder
{
public:
    // From a parsed value.
    static void build(const QVariant& value, TreeItem* parent);

    // Straight from the text, in one pass of the parser, with the values JsonReader gives. False, with the
    // line and text of the error in error and parent as it was, for text that JsonReader refuses. nested,
    // when given, tells whether the text held no "::" followed by more text (a flat "Group::Setting" key)
    // and no two objects whose members land below one node: then the split of flat keys
    // (TreeItem::splitSharedPrefixChildren) would leave the new nodes as they are.
    static bool read(const QByteArray& text, TreeItem* parent, JsonReader::Result& error,
                     bool* nested = nullptr);
};

#endif // TREEBUILDER_H
