#pragma once

#include "midibackend.h"

#include <QHash>
#include <QList>
#include <QString>

// The objects of the MIDI setup as a backend sees them: devices, entities and endpoints, each under a
// handle (reference), with its name, unique id and parent, and the system's order of sources and
// destinations. Every backend keeps one and answers the interface's look-ups from it.
//
// A backend that enumerates the system fills it in one pass: beginRefresh(), put() for every object the
// system lists (parents before their children), endRefresh(). An object put under the key it had at the
// last pass keeps its handle; an object that is no longer listed goes, and comes back under a new handle.
// When the system says that an object went away, even if it is back already by the next pass (a device
// re-plugged quickly, a port registered again under the same name), forget() its key: the next put()
// gives it a new handle, so that whoever held the old one sees it go and the new one arrive.
//
// The in-process backend builds its setup object by object instead: add(), remove(), moveEndpoint().
//
// Not thread-safe: a backend uses it from one thread or behind its own lock.
class MidiEndpointTable
{
public:
    struct Object
    {
        MidiObjectType type = MidiObjectType::Other;
        QString name;
        qint32 uniqueId = 0;
        MidiObjectRef parent = 0; // an endpoint's entity, an entity's device
        // The system's own address of the object: a JACK port's full name; ALSA's client and port numbers.
        QString address;
        int client = -1;
        int port = -1;
        QList<qint32> connections; // unique ids of what an endpoint is wired to
    };

    // A handle for anything of the backend's (ports and clients too), never given out twice.
    MidiObjectRef newRef() { return nextRef_++; }
    // Handles start here (backends keep apart ranges of their own below it).
    void setFirstRef(MidiObjectRef first) { nextRef_ = first; }

    // --- filling by enumeration ---
    void beginRefresh();
    MidiObjectRef put(const QString& key, const Object& object);
    void endRefresh();
    void forget(const QString& key);
    // The object under `from` is now known as `to`; it keeps its handle.
    void rename(const QString& from, const QString& to);
    // Forgets the key of every object the predicate accepts.
    template <typename Predicate> void forgetIf(Predicate accept)
    {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (!it->key.isEmpty() && accept(it->object)) {
                keys_.remove(it->key);
                it->key.clear();
            }
        }
    }

    // --- building object by object ---
    MidiObjectRef add(const Object& object);
    // Removes the object and everything below it; returns the handles removed.
    QList<MidiObjectRef> remove(MidiObjectRef ref);
    // Puts an endpoint at another place of the order of sources or destinations.
    void moveEndpoint(MidiObjectRef endpoint, int index);
    void clear();
    // The object behind a handle, to change in place; null for an unknown handle.
    Object* object(MidiObjectRef ref);

    // --- look-ups ---
    const Object* find(MidiObjectRef ref) const;
    // A copy of the object, or an object of type Other for an unknown handle.
    Object value(MidiObjectRef ref) const;
    bool contains(MidiObjectRef ref) const { return entries_.contains(ref); }
    MidiObjectType type(MidiObjectRef ref) const;
    QString name(MidiObjectRef ref) const;
    qint32 uniqueId(MidiObjectRef ref) const;
    MidiObjectRef findByUniqueId(qint32 uniqueId) const;
    // The parent (an endpoint's entity, an entity's device) while it is in the table; else 0.
    MidiObjectRef parent(MidiObjectRef ref) const;
    // The entities (external ones included) of a device.
    int entityCount(MidiObjectRef device) const;
    QList<qint32> connections(MidiObjectRef ref) const;
    const QList<MidiObjectRef>& sources() const { return sources_; }
    const QList<MidiObjectRef>& destinations() const { return destinations_; }
    // Objects of every kind in the table.
    int count() const { return int(entries_.size()); }

private:
    struct Entry
    {
        Object object;
        QString key; // empty for objects added one by one, and for forgotten ones
        bool seen = false;
    };

    void appendToOrder(MidiObjectRef ref, MidiObjectType type);

    QHash<MidiObjectRef, Entry> entries_;
    QHash<QString, MidiObjectRef> keys_;
    QList<MidiObjectRef> sources_;
    QList<MidiObjectRef> destinations_;
    MidiObjectRef nextRef_ = 1;
};
