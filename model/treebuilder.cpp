#include "treebuilder.h"

#include "jsonsax.h"
#include "treeitem.h"

#include <algorithm>
#include <vector>

namespace {

// Builds with one stack of nodes that have no parent list yet: the nodes a value yields are pushed, and
// the key node that holds the value takes them over as its children in one exact allocation. On failure
// the stack holds every node made so far (each owning its subtree), and they are all deleted.
class TreeReader final : public JsonSax
{
public:
    explicit TreeReader(TreeItem* root) : root(root) {}
    ~TreeReader() override { qDeleteAll(pending); }

    // Moves what was read below the root.
    void finish() { adopt(root, 0); }

    bool nested() const { return !flatKey && !objectsShareNode; }

private:
    struct Frame
    {
        bool isObject;
        TreeItem* parent;           // the node the container's content lands below
        std::size_t first;          // the container's first pending node
        TreeItem* member = nullptr; // in an object: the key node read last
        std::size_t content = 0;    // the member's first pending node
        int containers = 0;         // in an array: how many elements are objects or arrays
    };

    // Where the next value lands.
    TreeItem* parent() const
    {
        if (frames.empty())
            return root;
        const Frame& f = frames.back();
        return f.isObject ? f.member : f.parent;
    }

    bool value(QVariant&& v) override
    {
        pending.push_back(new TreeItem(std::move(v), parent()));
        return true;
    }
    bool open(bool object) override
    {
        // Two objects below one node may repeat a group key; a nested array may hold such an object.
        if (!frames.empty() && !frames.back().isObject && ++frames.back().containers == 2)
            objectsShareNode = true;
        frames.push_back(Frame{object, parent(), pending.size()});
        return true;
    }
    bool member(const QString& key) override
    {
        Frame& f = frames.back();
        if (f.member)
            adopt(f.member, f.content);
        f.member = new TreeItem(QVariant(key), f.parent);
        pending.push_back(f.member);
        f.content = pending.size();
        return true;
    }
    bool close() override
    {
        const Frame f = frames.back();
        frames.pop_back();
        if (f.member) {
            adopt(f.member, f.content);
            order(f.first);
        }
        return true;
    }

    void firstSeen(const QString& text) override
    {
        const qsizetype separator = text.indexOf(QLatin1String("::"));
        flatKey = flatKey || (separator >= 0 && text.size() > separator + 2);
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

    TreeItem* root;
    std::vector<TreeItem*> pending;
    std::vector<Frame> frames;
    bool flatKey = false;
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

bool TreeBuilder::read(const QByteArray& text, TreeItem* parent, JsonReader::Result& error, bool* nested)
{
    TreeReader reader(parent);
    const bool ok = reader.parse(text, error);
    if (ok)
        reader.finish();
    if (nested)
        *nested = ok && reader.nested();
    return ok;
}
