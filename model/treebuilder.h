#ifndef TREEBUILDER_H
#define TREEBUILDER_H

#include <QVariant>

class TreeItem;

// Reads a parsed document below a node: each object member becomes a key node with its content below it,
// an array's elements land below the current node itself, a scalar becomes a leaf.
class TreeBuilder
{
public:
    static void build(const QVariant& value, TreeItem* parent);
};

#endif // TREEBUILDER_H
