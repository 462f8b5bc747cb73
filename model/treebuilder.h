#ifndef TREEBUILDER_H
#define TREEBUILDER_H

#include <QByteArray>
#include <QVariant>

class TreeItem;

// Reads a parsed document below a node: each object member becomes a key node with its content below it,
// an array's elements land below the current node itself, a scalar becomes a leaf.
class TreeBuilder
{
public:
    static void build(const QVariant& value, TreeItem* parent);

    // The same tree straight from the text, without the parsed value in between, for the plain JSON that
    // the editor writes. False, with parent as it was, for any other text: JsonReader then reads it, with
    // its exact results and error messages, and build() takes over. nested, when given, tells whether the
    // text held no flat "Group::Setting" key and no two objects whose members land below one node: then
    // the split of flat keys (TreeItem::splitSharedPrefixChildren) would leave the new nodes as they are.
    static bool read(const QByteArray& text, TreeItem* parent, bool* nested = nullptr);
};

#endif // TREEBUILDER_H
