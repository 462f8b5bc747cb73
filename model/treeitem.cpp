/*
 * One node of the preset tree: a value reached through itemValue, a backup of it, a tag, and
 * children that the node owns and deletes. The setter slots replace the value, emit it to bound
 * widgets and compare it with the backup. A change of that dirty state climbs parentItem to the
 * nearest slots-tagged node, whose dirtyCount turns the pad's dirty signal on at the first dirty
 * node and off when the last one is clean again. Searches run depth-first and return the first
 * match. splitSharedPrefixChildren turns flat "Group::Setting" keys into nested groups and joins
 * repeated groups; data(indent) turns the tree back into maps and lists, merging repeated keys the
 * way a read of the file does.
 */
#include "treeitem.h"

#include "modellog.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// UInt is not counted here, so ssEmitValue and the setter slots treat a UInt value as a type they
// do not handle.
bool isInteger(int typeId)
{
    return typeId == QMetaType::Int || typeId == QMetaType::LongLong || typeId == QMetaType::ULongLong;
}

// The low 32 bits of an integer value, as the engine's int fields take it.
int lowInt(const QVariant& v)
{
    quint64 bits = 0;
    switch (v.typeId()) {
    case QMetaType::LongLong:
        bits = static_cast<quint64>(v.toLongLong());
        break;
    case QMetaType::ULongLong:
        bits = v.toULongLong();
        break;
    default:
        // An Int is sign-extended first, so -5 keeps its low bits and comes back as -5.
        bits = static_cast<quint64>(static_cast<qint64>(v.toInt()));
        break;
    }
    // For example, LongLong 4294967297 (2^32 + 1) keeps only the low bit and gives 1, and
    // 4294967295 gives -1 on a two's-complement int.
    return static_cast<int>(static_cast<quint32>(bits));
}

// Truncation toward zero that stays defined for values an int cannot hold.
int truncToInt(double v)
{
    // Casting a double that an int cannot hold is undefined behaviour, so NaN gives 0 and the
    // values beyond either end are clamped: 3e9 gives 2147483647.
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    // Inside the range the cast truncates toward zero: -2.7 gives -2.
    return static_cast<int>(v);
}

// A prefix keeps the separator, so every group node made from a flat key has a text that ends in
// "::".
const QString kGroupSeparator = QStringLiteral("::");

// This is true for an empty list as well.
bool onlyLeaves(const QList<TreeItem*>& nodes)
{
    return std::all_of(nodes.cbegin(), nodes.cend(),
                       [](const TreeItem* n) { return n->childList.isEmpty(); });
}

} // namespace

// The QObject parent is null, so the node's lifetime follows the childList of its parent rather
// than Qt ownership. itemValue starts at ownValue, and the destructor deletes it only when it
// points elsewhere.
TreeItem::TreeItem(const QVariant& data, TreeItem* parent)
    : QObject(nullptr), itemValue(&ownValue), parentItem(parent), ownValue(data)
{}

TreeItem::TreeItem(QVariant&& data, TreeItem* parent)
    : QObject(nullptr), itemValue(&ownValue), parentItem(parent), ownValue(std::move(data))
{}

// Makes a deep copy that takes the tag, pad index, dirty count and flag, bound pointers and
// backup. It takes the value the source currently shows as its own. The copy's parentItem is the
// given parent, but the copy is not appended to that parent's childList.
TreeItem::TreeItem(TreeItem* source, TreeItem* parent)
    : QObject(nullptr), itemType(source->itemType), padIndex(source->padIndex),
      dirtyCount(source->dirtyCount), boundInt(source->boundInt), boundDouble(source->boundDouble),
      dirtyFlag(source->dirtyFlag), itemValue(&ownValue), parentItem(parent),
      backupValue(source->backupValue), ownValue(*source->itemValue)
{
    // Each child is copied recursively, with this copy as its parent.
    childList.reserve(source->childList.size());
    for (TreeItem* c : std::as_const(source->childList))
        childList.append(new TreeItem(c, this));
}

TreeItem::~TreeItem()
{
    // The children are deleted first; clearing the list afterwards leaves no dangling pointers in
    // it.
    qDeleteAll(childList);
    childList.clear();
    if (itemValue != &ownValue)
        delete itemValue;
}

// The child's parentItem is not set here, so callers construct the child with this node as its
// parent.
void TreeItem::appendChild(TreeItem* child)
{
    childList.append(child);
}

TreeItem* TreeItem::child(int row)
{
    // A row out of range gives null.
    return childList.value(row, nullptr);
}

int TreeItem::childCount() const
{
    return childList.size();
}

int TreeItem::row() const
{
    // A node whose parentItem does not list it among its children gets -1 from indexOf, which is
    // clamped to row 0.
    if (parentItem)
        return std::max<int>(0, parentItem->childList.indexOf(const_cast<TreeItem*>(this)));
    return 0;
}

int TreeItem::columnCount() const
{
    return 1;
}

TreeItem* TreeItem::parent()
{
    return parentItem;
}

QVariant TreeItem::data(int) const
{
    // The column is ignored, because each node has one column.
    return *itemValue;
}

QString TreeItem::toString(bool& ok)
{
    // Only a QString value counts; a number gives ok false and an empty string, not its text.
    ok = itemValue->typeId() == QMetaType::QString;
    return ok ? itemValue->toString() : QString();
}

TreeItem* TreeItem::treeItemByType(int type)
{
    // The search is preorder: this node first, then each child's subtree in order.
    if (itemType == type)
        return this;
    for (TreeItem* c : std::as_const(childList))
        if (TreeItem* found = c->treeItemByType(type))
            return found;
    return nullptr;
}

bool TreeItem::valueReads(const QString& text) const
{
    // A node whose text() gives a string compares that string as it stands.
    if (const QString* own = this->text())
        return *own == text;
    switch (itemValue->typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Bool: {
        // Their texts are never empty and start with a digit, "-", "true", "false", "nan" or "inf".
        if (text.isEmpty())
            return false;
        // A key such as "Gain" is rejected here by its first character, without turning the number
        // into text.
        const char16_t c = text.front().unicode();
        if (!(c >= u'0' && c <= u'9') && c != u'-' && c != u't' && c != u'f' && c != u'n' && c != u'i')
            return false;
        return itemValue->toString() == text;
    }
    default:
        return itemValue->toString() == text;
    }
}

TreeItem* TreeItem::treeItemByString(QString text)
{
    // Because values are matched by their text, "5" finds an Int 5 as well as the string "5".
    if (valueReads(text))
        return this;
    for (TreeItem* c : std::as_const(childList))
        if (TreeItem* found = c->treeItemByString(text))
            return found;
    return nullptr;
}

TreeItem* TreeItem::treeItemByStringChild(QString text)
{
    // This is the first child of the first node reading text, which is usually the value of a key
    // node. It is null when nothing matches or the match has no children.
    TreeItem* key = treeItemByString(text);
    return key ? key->child(0) : nullptr;
}

TreeItem* TreeItem::treeItemByTypeString(int type, QString text)
{
    // Both the tag and the text must match on the same node.
    if (itemType == type && valueReads(text))
        return this;
    for (TreeItem* c : std::as_const(childList))
        if (TreeItem* found = c->treeItemByTypeString(type, text))
            return found;
    return nullptr;
}

// Despite the name, this searches this node and the whole subtree, and it matches string values
// only, never numbers.
TreeItem* TreeItem::child(QString text)
{
    if (const QString* own = this->text(); own && *own == text)
        return this;
    for (TreeItem* c : std::as_const(childList))
        if (TreeItem* found = c->child(text))
            return found;
    return nullptr;
}

// This searches descendants only, in preorder. The returned list belongs to the found node: it is
// valid only while that node lives, and changes made through it change the tree.
QList<TreeItem*>* TreeItem::childrenOf(QString key)
{
    for (TreeItem* c : std::as_const(childList)) {
        if (const QString* own = c->text(); own && *own == key)
            return &c->childList;
        if (QList<TreeItem*>* found = c->childrenOf(key))
            return found;
    }
    return nullptr;
}

QString* TreeItem::childStringOf(QString key)
{
    QList<TreeItem*>* children = childrenOf(key);
    // The result is non-null only when the key has exactly one child that is a leaf holding a
    // string.
    if (!children || children->size() != 1)
        return nullptr;
    TreeItem* only = children->first();
    if (only->childCount() != 0 || only->itemValue->typeId() != QMetaType::QString)
        return nullptr;
    // The caller owns the returned string and must delete it.
    return new QString(only->itemValue->toString());
}

void TreeItem::ssConnect() {}

void TreeItem::ssEmitValue()
{
    // Only TagPlain nodes emit their values. A TagSlots node publishes the scene list instead, and
    // any other tag emits nothing.
    switch (itemType) {
    case TagPlain:
        break;
    case TagSlots:
        emitSceneList();
        return;
    default:
        return;
    }

    const int type = itemValue->typeId();
    if (isInteger(type)) {
        const int v = lowInt(*itemValue);
        // The bound variable is written before the signal, so a receiver that reads it already
        // sees the new value.
        if (boundInt)
            *boundInt = v;
        emit sigValueInt(v);
    } else if (type == QMetaType::Double) {
        const double v = itemValue->toDouble();
        if (boundDouble)
            *boundDouble = v;
        emit sigValueDouble(v);
    } else if (type == QMetaType::QString) {
        // The string is read in place from the variant's storage.
        emit sigValueString(*static_cast<const QString*>(itemValue->constData()));
    } else if (type == QMetaType::QVariantList) {
        // the root's value: nothing to show
    } else {
        qCDebug(lcModel, "unknown qvariant type[%d]", type);
    }
}

void TreeItem::ssEmitValues()
{
    // The emission is preorder: the node emits before its children.
    ssEmitValue();
    // By index: a receiver may replace a stored slot while the tree emits.
    for (int i = 0; i < childList.size(); ++i)
        childList.at(i)->ssEmitValues();
}

void TreeItem::dirtyCheck()
{
    const QVariant& v = *itemValue;
    // The backup is converted to the current value's type before the two are compared.
    bool equal = false;
    switch (v.typeId()) {
    case QMetaType::Int:
        equal = v.toInt() == backupValue.toInt();
        break;
    case QMetaType::LongLong:
        equal = v.toLongLong() == backupValue.toLongLong();
        break;
    case QMetaType::ULongLong:
        equal = v.toULongLong() == backupValue.toULongLong();
        break;
    case QMetaType::Double:
        equal = v.toDouble() == backupValue.toDouble();
        break;
    case QMetaType::QString:
        equal = v.toString() == backupValue.toString();
        break;
    default:
        equal = v == backupValue;
        break;
    }
    // Only a change of state reaches dirty(), so repeated edits do not count twice. For example, a
    // knob at 3 moved to 4 raises the count to 1, a move from 4 to 5 changes nothing, and a move
    // from 5 back to 3 lowers the count to 0 again.
    if (equal && dirtyFlag == 1) {
        dirtyFlag = 0;
        dirty(0, 0);
    } else if (!equal && dirtyFlag == 0) {
        dirtyFlag = 1;
        dirty(0, 1);
    }
}

void TreeItem::dirty(int pad, int on)
{
    // The walk uses parentItem, not childList, so a node counts at a slots node even when that
    // slots node does not list it. Without a slots-tagged ancestor, nothing is counted.
    for (TreeItem* node = this; node; node = node->parentItem) {
        if (node->itemType != TagSlots)
            continue;
        if (on) {
            // The signal fires only on the step from 0 to 1 and from 1 to 0.
            if (++node->dirtyCount == 1)
                emit node->sigPadDirty(pad, 1);
        } else {
            if (--node->dirtyCount == 0)
                emit node->sigPadDirty(pad, 0);
        }
        return;
    }
}

void TreeItem::backup()
{
    // The node takes its current value as the backup. A dirty node is then re-checked, becomes
    // clean and lowers its slots node's count.
    backupNode();
    for (int i = 0; i < childList.size(); ++i)
        childList.at(i)->backup();
}

void TreeItem::backupNode()
{
    backupValue = *itemValue;
    if (dirtyFlag == 1)
        dirtyCheck();
}

void TreeItem::revert()
{
    // A dirty node gets its backup back, turns clean and re-emits its whole subtree. Its children
    // are still visited afterwards, so dirty descendants are reverted as well.
    if (dirtyFlag == 1) {
        replaceValue(backupValue);
        dirtyCheck();
        ssEmitValues();
    }
    for (int i = 0; i < childList.size(); ++i)
        childList.at(i)->revert();
}

void TreeItem::ssIdentify(QList<QVariant>& out)
{
    // Values are collected in preorder, so a slot's key comes before its name when the key node
    // comes first in the tree.
    if (itemType == TagSlot || itemType == TagSceneName)
        out.append(*itemValue);
    for (TreeItem* c : std::as_const(childList))
        c->ssIdentify(out);
}

QStringList TreeItem::toStringList(QList<QVariant> values)
{
    // Strings are kept as they are and integers are written in decimal. Doubles get six decimals,
    // so 2.5 becomes "2.500000"; any other type is dropped.
    QStringList out;
    for (const QVariant& v : std::as_const(values)) {
        switch (v.typeId()) {
        case QMetaType::QString:
            out.append(v.toString());
            break;
        case QMetaType::Int:
            out.append(QString::number(v.toInt()));
            break;
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            out.append(QString::number(v.toLongLong()));
            break;
        case QMetaType::Double:
            out.append(QString::asprintf("%f", v.toDouble()));
            break;
        default:
            break;
        }
    }
    return out;
}

void TreeItem::emitSceneList()
{
    QMap<int, QString> scenes;
    // Each child of the slots node is treated as one slot.
    for (TreeItem* slot : std::as_const(childList)) {
        QList<QVariant> ids;
        slot->ssIdentify(ids);
        const QStringList parts = toStringList(ids);
        // Parts "5" and "Lead" become the entry "5 Lead".
        const QString entry = parts.join(QLatin1Char(' '));
        // A first part that is not an integer gives 0.
        const int number = parts.value(0).toInt();
        qCDebug(lcModel, "%d: %s", number, qPrintable(entry));
        // The map is keyed by slot number, so the list comes out in ascending number, and of two
        // slots with the same number only the later one is kept.
        scenes.insert(number, entry);
    }
    emit sigStringList(scenes.values());
    emit sigSceneListMap(scenes);
}

// The write goes to wherever itemValue points. It emits nothing and does not check the dirty
// state; callers do both.
void TreeItem::replaceValue(const QVariant& value)
{
    *itemValue = value;
}

void TreeItem::slotToggle()
{
    const int type = itemValue->typeId();
    if (isInteger(type)) {
        // Reading the value both signed and unsigned means only a true zero counts as off. Zero
        // becomes 1 and anything else becomes 0.
        const bool wasZero = itemValue->toLongLong() == 0 && itemValue->toULongLong() == 0;
        QVariant next(wasZero ? 1 : 0);
        // The new value is converted back to the node's own integer type, so a LongLong stays a
        // LongLong.
        next.convert(QMetaType(type));
        replaceValue(next);
        emit sigValueInt(wasZero ? 1 : 0);
        dirtyCheck();
    } else if (type == QMetaType::Double) {
        // The value 0.0 becomes 1.0, and any other value becomes 0.0.
        const double next = itemValue->toDouble() == 0.0 ? 1.0 : 0.0;
        replaceValue(next);
        emit sigValueDouble(next);
        dirtyCheck();
    } else if (type == QMetaType::QVariantList || type == QMetaType::QString) {
        // not a switch
    } else {
        qCDebug(lcModel, "slotToggle: unknown qvariant type[%d]", type);
    }
}

void TreeItem::slotSetText(QString s)
{
    const int type = itemValue->typeId();
    // Only nodes that already hold a string accept text.
    if (type != QMetaType::QString) {
        qCDebug(lcModel, "slotSetText: unknown qvariant type[%d]", type);
        return;
    }
    replaceValue(s);
    emit sigValueString(s);
    qCDebug(lcModel, "delete me %s", qPrintable(s));
    dirtyCheck();
}

void TreeItem::slotSetInt(int v)
{
    const int type = itemValue->typeId();
    if (isInteger(type)) {
        // The stored value becomes an Int whatever integer type it was, and dirtyCheck then
        // compares through toInt.
        replaceValue(v);
        emit sigValueInt(v);
        dirtyCheck();
    } else if (type == QMetaType::Double) {
        replaceValue(static_cast<double>(v));
        emit sigValueDouble(static_cast<double>(v));
        dirtyCheck();
    } else {
        qCDebug(lcModel, "slotSetInt: unknown qvariant type[%d]", type);
    }
}

void TreeItem::slotSetDouble(double v)
{
    qCDebug(lcModel, "TreeItem::slotSetDouble: %f", v);
    const int type = itemValue->typeId();
    // A negative integer from the document (LongLong) is accepted like the other integer types, so that
    // a gain stored as -1 can still be edited.
    if (isInteger(type)) {
        // An integer node now stores a Double, so later edits go through the Double branch. The
        // widget gets the truncated int: 3.9 is stored as 3.9 but emitted as 3.
        replaceValue(v);
        emit sigValueInt(truncToInt(v));
        dirtyCheck();
    } else if (type == QMetaType::Double) {
        replaceValue(v);
        emit sigValueDouble(v);
        dirtyCheck();
    } else {
        qCDebug(lcModel, "slotSetDouble: unknown qvariant type[%d]", type);
    }
}

void TreeItem::splitSharedPrefixChildren()
{
    // Splitting has to come first, because it is what can leave the same group twice below one
    // node for the merge to join.
    splitChildren();
    mergeDuplicateGroups();
}

void TreeItem::splitChildren()
{
    for (int c = 0; c < childList.size(); ++c) {
        TreeItem* taken = childList.at(c);
        // Only key nodes are split: a text value that holds "::" (a scene name) keeps its text.
        const QString* text = taken->childList.isEmpty() ? nullptr : taken->text();
        // Most keys hold no ":" at all, which a search for the one character sees fastest.
        const qsizetype p = text && text->contains(QLatin1Char(':')) ? text->indexOf(kGroupSeparator) : -1;
        // A key that ends right at "::" is already a group and is left whole.
        if (p >= 0 && text->size() > p + 2) {
            const QString prefix = text->left(p + 2);
            auto* group = new TreeItem(QVariant(prefix), this);
            // The group takes the key's place at c, so the scan below starts at c + 1 and meets
            // that key first.
            childList.insert(c, group);
            for (int s = c + 1; s < childList.size();) {
                TreeItem* sibling = childList.at(s);
                const QString* siblingText = sibling->childList.isEmpty() ? nullptr : sibling->text();
                // A nested group of the same name is left in place; the merge below joins it.
                if (siblingText && siblingText->size() > prefix.size() && siblingText->startsWith(prefix)) {
                    // The prefix is cut off and parentItem is reset, since appendChild does not
                    // set it. For example, "Input::Gain" and "Input::Mute" end up as "Gain" and
                    // "Mute" below "Input::".
                    sibling->replaceValue(siblingText->mid(prefix.size()));
                    sibling->parentItem = group;
                    group->appendChild(sibling);
                    childList.removeAt(s);
                } else {
                    ++s;
                }
            }
        }
        // The node now at c, whether a new group or a key that was not split, has its own children
        // split. The moved keys are therefore split again, so "A::B::C" becomes A::, then B::,
        // then C.
        TreeItem* now = childList.at(c);
        if (!now->childList.isEmpty())
            now->splitChildren();
    }
}

// A file may hold one group in both the flat and the nested form below one node; the two halves become
// one group so that searches within the group see every setting and a save loses none of them.
void TreeItem::mergeDuplicateGroups()
{
    // Duplicates are looked for only when the cheap ordered check says there may be some.
    if (hasRepeatedGroup()) {
        for (int first = 0; first < childList.size(); ++first) {
            TreeItem* keep = childList.at(first);
            const QString* keepText = keep->childList.isEmpty() ? nullptr : keep->text();
            if (!keepText || !keepText->endsWith(kGroupSeparator))
                continue;
            const QString text = *keepText;
            for (int later = first + 1; later < childList.size();) {
                TreeItem* other = childList.at(later);
                const QString* otherText = other->text();
                // A later sibling with the same group text and some content gives up its children
                // to the first one.
                if (other->childCount() > 0 && otherText && *otherText == text) {
                    for (TreeItem* moved : std::as_const(other->childList)) {
                        moved->parentItem = keep;
                        // A setting present in both halves keeps one value, the later one, as a repeated
                        // JSON key would.
                        const int same = keep->settingIndex(moved);
                        if (same >= 0) {
                            delete keep->childList.at(same);
                            keep->childList[same] = moved;
                        } else {
                            keep->childList.append(moved);
                        }
                    }
                    // The list is emptied before the delete, so the destructor does not delete the
                    // children that were just moved.
                    other->childList.clear();
                    childList.removeAt(later);
                    delete other;
                } else {
                    ++later;
                }
            }
        }
    }
    // Every child with content is visited, including groups that were just merged.
    for (TreeItem* c : std::as_const(childList)) {
        if (!c->childList.isEmpty())
            c->mergeDuplicateGroups();
    }
}

// Whether a group key (a text ending in "::" with content) appears twice among the children. A document
// read from a file has its keys in order, which settles it in one pass.
bool TreeItem::hasRepeatedGroup() const
{
    const QString* previous = nullptr;
    for (const TreeItem* c : childList) {
        const QString* text = c->childList.isEmpty() ? nullptr : c->text();
        if (!text || !text->endsWith(kGroupSeparator))
            continue;
        // Group keys in strictly rising order prove that none repeats. Any step that does not rise
        // returns true, even "B::" followed by "A::", and the merge then simply finds nothing to
        // join.
        if (previous && !(*previous < *text))
            return true; // out of order: look closer
        previous = text;
    }
    return false;
}

// The index of the child that holds the same setting key as item (a String key with content that is not
// a group), or -1.
int TreeItem::settingIndex(const TreeItem* item) const
{
    const QVariant& v = *item->itemValue;
    if (item->childCount() == 0 || v.typeId() != QMetaType::QString || v.toString().endsWith(kGroupSeparator))
        return -1;
    for (int i = 0; i < childList.size(); ++i) {
        const TreeItem* c = childList.at(i);
        // Only the first child with content whose key variant is equal counts.
        if (c->childCount() > 0 && *c->itemValue == v)
            return i;
    }
    return -1;
}

QVariant TreeItem::data(QString indent) const
{
    // Only the children are exported, not this node's own value. indent is used only for debug
    // text.
    return exportChildren(childList, indent);
}

// Groups with the same key are exported together, as if they were one node holding all their children,
// so that no setting is dropped when a group repeats below one node. A repeated setting (a key holding
// only values) keeps its later value, as a repeated key in the file does when it is read.
void TreeItem::exportLevel(const QList<TreeItem*>& children, const QString& indent, ExportLeaves& leaves,
                           ExportMembers& members)
{
    for (TreeItem* c : children) {
        if (c->childList.isEmpty()) {
            // Leaves are kept by pointer and copied only when the list is built.
            leaves.append(c->itemValue);
        } else if (c->itemValue->typeId() == QMetaType::QString) {
            members.append(ExportMember{c->itemValue->toString(), c->childList});
        } else {
            // A key that is not a string, together with its content, is left out of the export.
            qCDebug(lcModel, "TreeItem::data() error: key not string [%s]", qPrintable(c->showData(indent)));
        }
    }
    // The file's order: keys in UTF-16 order, repeats in the order of the tree.
    const auto byKey = [](const ExportMember& a, const ExportMember& b) { return a.key < b.key; };
    if (!std::is_sorted(members.begin(), members.end(), byKey))
        std::stable_sort(members.begin(), members.end(), byKey);
    // Neighbouring members with the same key are joined here. When both hold only leaves, as a
    // setting does, the later children replace the earlier ones: "Gain"[0.5] then "Gain"[0.7]
    // gives "Gain"[0.7]. Otherwise the children are appended, so two "Input::" groups become one
    // holding both.
    auto kept = members.begin();
    for (auto it = members.begin(); it != members.end(); ++it) {
        if (it == members.begin()) {
            continue;
        } else if (it->key != kept->key) {
            if (++kept != it)
                *kept = std::move(*it);
        } else if (onlyLeaves(kept->children) && onlyLeaves(it->children)) {
            kept->children = std::move(it->children);
        } else {
            kept->children.append(it->children);
        }
    }
    // members.begin() + 1 would be past the end of an empty list, so the erase is done only when
    // there is something to erase.
    if (!members.isEmpty())
        members.erase(kept + 1, members.end());
}

QVariant TreeItem::exportChildren(const QList<TreeItem*>& children, const QString& indent)
{
    ExportLeaves leafValues;
    ExportMembers keyed;
    exportLevel(children, indent, leafValues, keyed);
    QVariantMap members;
    for (const ExportMember& m : keyed)
        members.insert(members.cend(), m.key, exportChildren(m.children, indent));
    // Content without leaves becomes a map. Content with leaves becomes a list of the leaves, with
    // the map as its last element when there are members too: leaves 1 and 2 with a member "x"
    // give [1, 2, {"x": ...}].
    if (leafValues.isEmpty())
        return members;
    QVariantList leaves;
    leaves.reserve(leafValues.size() + 1);
    for (const QVariant* v : std::as_const(leafValues))
        leaves.append(*v);
    if (!members.isEmpty())
        leaves.append(QVariant(members));
    return leaves;
}

QString TreeItem::showData(QString indent) const
{
    return showData(*itemValue, indent);
}

QString TreeItem::showData(QVariant value, QString indent)
{
    // The text is the indent, the type id in brackets, a colon, and the value's text.
    return QStringLiteral("%1[%2]:%3").arg(indent).arg(value.typeId()).arg(value.toString());
}
