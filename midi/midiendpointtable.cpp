/*
 * Keeps the backend's objects in a hash from handle to entry, plus a hash from enumeration key to
 * handle and two lists with the order of sources and destinations. A refresh pass clears the order
 * lists and marks every entry unseen. put() reuses a known key's handle and marks it seen, and
 * endRefresh() drops whatever was not put again. add() leaves keys empty, so those entries are
 * never found by key. Look-ups give null, 0, empty or Other for unknown handles.
 */
#include "midiendpointtable.h"

void MidiEndpointTable::appendToOrder(MidiObjectRef ref, MidiObjectType type)
{
    if (type == MidiObjectType::Source)
        sources_.append(ref);
    else if (type == MidiObjectType::Destination)
        destinations_.append(ref);
}

void MidiEndpointTable::beginRefresh()
{
    sources_.clear();
    destinations_.clear();
    for (Entry& entry : entries_)
        entry.seen = false;
}

MidiObjectRef MidiEndpointTable::put(const QString& key, const Object& object)
{
    // A 0 from value() means the key is unknown, so a new handle is taken; a known key keeps its
    // handle from pass to pass.
    MidiObjectRef ref = keys_.value(key, 0);
    if (ref == 0) {
        ref = newRef();
        keys_.insert(key, ref);
    }
    Entry& entry = entries_[ref];
    entry.object = object;
    entry.key = key;
    entry.seen = true;
    appendToOrder(ref, object.type);
    return ref;
}

void MidiEndpointTable::endRefresh()
{
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->seen) {
            ++it;
            continue;
        }
        // A forgotten entry has an empty key, and its old key may already point at a newer handle,
        // so only a key the entry still owns is removed.
        if (!it->key.isEmpty())
            keys_.remove(it->key);
        it = entries_.erase(it);
    }
}

void MidiEndpointTable::forget(const QString& key)
{
    // The key is freed at once, so the next put() under it takes a new handle, while the old
    // entry, left unseen, goes at endRefresh().
    const MidiObjectRef ref = keys_.take(key);
    auto it = entries_.find(ref);
    if (it != entries_.end())
        it->key.clear(); // the old handle stays valid until the next pass drops it
}

void MidiEndpointTable::rename(const QString& from, const QString& to)
{
    const MidiObjectRef ref = keys_.take(from);
    if (ref == 0)
        return;
    // Whatever held the name `to` loses its key, so no two handles share one key; that entry keeps
    // its handle until the next pass drops it.
    forget(to);
    keys_.insert(to, ref);
    auto it = entries_.find(ref);
    if (it != entries_.end())
        it->key = to;
}

MidiObjectRef MidiEndpointTable::add(const Object& object)
{
    const MidiObjectRef ref = newRef();
    Entry entry;
    entry.object = object;
    entries_.insert(ref, entry);
    appendToOrder(ref, object.type);
    return ref;
}

QList<MidiObjectRef> MidiEndpointTable::remove(MidiObjectRef ref)
{
    QList<MidiObjectRef> removed;
    if (!entries_.contains(ref))
        return removed;
    QList<MidiObjectRef> children;
    // Children are collected first because the recursive remove() erases from entries_. Removal
    // goes depth first, so the returned list holds children before their parents.
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
        if (it->object.parent == ref)
            children.append(it.key());
    }
    for (MidiObjectRef child : std::as_const(children))
        removed += remove(child);
    const Entry entry = entries_.take(ref);
    if (!entry.key.isEmpty())
        keys_.remove(entry.key);
    sources_.removeAll(ref);
    destinations_.removeAll(ref);
    removed.append(ref);
    return removed;
}

void MidiEndpointTable::moveEndpoint(MidiObjectRef endpoint, int index)
{
    for (QList<MidiObjectRef>* order : {&sources_, &destinations_}) {
        const int from = order->indexOf(endpoint);
        if (from >= 0)
            order->move(from, qBound(0, index, int(order->size()) - 1));
    }
}

void MidiEndpointTable::clear()
{
    entries_.clear();
    keys_.clear();
    sources_.clear();
    destinations_.clear();
}

MidiEndpointTable::Object* MidiEndpointTable::object(MidiObjectRef ref)
{
    auto it = entries_.find(ref);
    return it == entries_.end() ? nullptr : &it->object;
}

const MidiEndpointTable::Object* MidiEndpointTable::find(MidiObjectRef ref) const
{
    auto it = entries_.constFind(ref);
    return it == entries_.cend() ? nullptr : &it->object;
}

MidiEndpointTable::Object MidiEndpointTable::value(MidiObjectRef ref) const
{
    const Object* found = find(ref);
    return found ? *found : Object();
}

MidiObjectType MidiEndpointTable::type(MidiObjectRef ref) const
{
    const Object* found = find(ref);
    return found ? found->type : MidiObjectType::Other;
}

QString MidiEndpointTable::name(MidiObjectRef ref) const
{
    const Object* found = find(ref);
    return found ? found->name : QString();
}

qint32 MidiEndpointTable::uniqueId(MidiObjectRef ref) const
{
    const Object* found = find(ref);
    return found ? found->uniqueId : 0;
}

MidiObjectRef MidiEndpointTable::findByUniqueId(qint32 uniqueId) const
{
    // 0 means no id, and entries made without one carry it, so it matches nothing here. The scan
    // is linear over all entries.
    if (uniqueId == 0)
        return 0;
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
        if (it->object.uniqueId == uniqueId)
            return it.key();
    }
    return 0;
}

MidiObjectRef MidiEndpointTable::parent(MidiObjectRef ref) const
{
    const Object* found = find(ref);
    // A parent that is no longer in the table gives 0 rather than a stale handle.
    return (found && entries_.contains(found->parent)) ? found->parent : 0;
}

int MidiEndpointTable::entityCount(MidiObjectRef device) const
{
    int count = 0;
    for (const Entry& entry : entries_) {
        if (entry.object.parent == device && (entry.object.type == MidiObjectType::Entity ||
                                              entry.object.type == MidiObjectType::ExternalEntity))
            ++count;
    }
    return count;
}

QList<qint32> MidiEndpointTable::connections(MidiObjectRef ref) const
{
    const Object* found = find(ref);
    return found ? found->connections : QList<qint32>();
}
