#include "treebuilder.h"

#include "jsonreader.h"
#include "jsonscanner.h"
#include "treeitem.h"

#include <algorithm>
#include <vector>

namespace {

// Reads with one stack of nodes that have no parent list yet: the nodes a value yields are pushed, and the
// key node that holds the value takes them over as its children in one exact allocation. On failure the
// stack holds every node made so far (each owning its subtree), and they are all deleted.
class TreeReader
{
public:
    explicit TreeReader(const QByteArray& text) : scan(text) {}
    ~TreeReader() { qDeleteAll(pending); }

    // Whether the text held neither a flat key nor two objects whose members land below one node.
    bool nested() const { return !scan.flatKeySeen() && !objectsShareNode; }

    bool read(TreeItem* parent)
    {
        scan.skipSpace();
        if (!value(parent, 0))
            return false;
        scan.skipSpace();
        if (!scan.atEnd())
            return false;
        adopt(parent, 0);
        return true;
    }

private:
    bool value(TreeItem* parent, int depth)
    {
        switch (scan.peek()) {
        case '{':
            return depth < JsonReader::maxDepth && object(parent, depth + 1);
        case '[':
            return depth < JsonReader::maxDepth && array(parent, depth + 1);
        default: {
            QVariant scalar;
            if (!scan.scalar(scalar))
                return false;
            pending.push_back(new TreeItem(std::move(scalar), parent));
            return true;
        }
        }
    }

    bool object(TreeItem* parent, int depth)
    {
        scan.take('{');
        const std::size_t first = pending.size();
        scan.skipSpace();
        if (scan.take('}'))
            return true;
        QString key;
        for (;;) {
            if (!scan.memberKey(key))
                return false;
            auto* member = new TreeItem(QVariant(key), parent);
            pending.push_back(member);
            const std::size_t content = pending.size();
            if (!value(member, depth))
                return false;
            adopt(member, content);
            scan.skipSpace();
            if (scan.take('}')) {
                order(first);
                return true;
            }
            if (!scan.take(','))
                return false;
        }
    }

    bool array(TreeItem* parent, int depth)
    {
        scan.take('[');
        scan.skipSpace();
        if (scan.take(']'))
            return true;
        int containers = 0;
        for (;;) {
            scan.skipSpace();
            // Two objects below one node may repeat a group key; a nested array may hold such an object.
            if ((scan.peek() == '{' || scan.peek() == '[') && ++containers == 2)
                objectsShareNode = true;
            if (!value(parent, depth))
                return false;
            scan.skipSpace();
            if (scan.take(']'))
                return true;
            if (!scan.take(','))
                return false;
        }
    }

    // Moves the pending nodes from position from on into node's children.
    void adopt(TreeItem* node, std::size_t from)
    {
        const auto begin = pending.begin() + static_cast<std::ptrdiff_t>(from);
        node->childList.reserve(node->childList.size() + static_cast<qsizetype>(pending.end() - begin));
        for (auto it = begin; it != pending.end(); ++it)
            node->childList.append(*it);
        pending.erase(begin, pending.end());
    }

    // The members of one object, pending from position first on, in the order of a map's keys: by their
    // UTF-16 code units, a repeated key holding only its last member.
    void order(std::size_t first)
    {
        const auto begin = pending.begin() + static_cast<std::ptrdiff_t>(first);
        const auto byKey = [](const TreeItem* a, const TreeItem* b) { return *a->text() < *b->text(); };
        // The editor writes keys in order: then each key is below the next one and nothing moves.
        if (std::adjacent_find(begin, pending.end(), [&](const TreeItem* a, const TreeItem* b) {
                return !byKey(a, b);
            }) == pending.end())
            return;
        std::stable_sort(begin, pending.end(), byKey);
        auto kept = begin;
        for (auto it = begin + 1; it != pending.end(); ++it) {
            if (*(*it)->text() == *(*kept)->text()) {
                delete *kept;
                *kept = *it;
            } else {
                *++kept = *it;
            }
        }
        pending.erase(kept + 1, pending.end());
    }

    JsonScanner scan;
    std::vector<TreeItem*> pending;
    bool objectsShareNode = false;
};

} // namespace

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

bool TreeBuilder::read(const QByteArray& text, TreeItem* parent, bool* nested)
{
    TreeReader reader(text);
    const bool ok = reader.read(parent);
    if (nested)
        *nested = ok && reader.nested();
    return ok;
}
