// The table the backends list the setup in: handles that stay while an object stays, new handles for
// what went away and came back, the system's order, parents and counts, and the object-by-object use.

#include "midiendpointtable.h"

#include <QTest>

namespace {

MidiEndpointTable::Object object(MidiObjectType type, const QString& name, MidiObjectRef parent = 0)
{
    MidiEndpointTable::Object o;
    o.type = type;
    o.name = name;
    o.uniqueId = midiStableId(name);
    o.parent = parent;
    return o;
}

// One device with one port that is a source, as a backend puts it in one pass.
struct Device
{
    MidiObjectRef device = 0;
    MidiObjectRef entity = 0;
    MidiObjectRef source = 0;

    static Device put(MidiEndpointTable& table, const QString& name)
    {
        Device d;
        d.device = table.put("C " + name, object(MidiObjectType::Device, name));
        d.entity = table.put("E " + name, object(MidiObjectType::Entity, name + " port", d.device));
        d.source = table.put("S " + name, object(MidiObjectType::Source, name + " out", d.entity));
        return d;
    }
};

} // namespace

class TestMidiEndpointTable : public QObject
{
    Q_OBJECT

private slots:
    void handlesFollowWhatTheSystemLists()
    {
        MidiEndpointTable table;
        table.beginRefresh();
        const Device a = Device::put(table, "a");
        const Device b = Device::put(table, "b");
        table.endRefresh();
        QCOMPARE(table.sources(), (QList<MidiObjectRef>{a.source, b.source}));
        QCOMPARE(table.parent(a.source), a.entity);
        QCOMPARE(table.parent(a.entity), a.device);
        QCOMPARE(table.entityCount(a.device), 1);
        QCOMPARE(table.findByUniqueId(midiStableId("b out")), b.source);
        QCOMPARE(table.name(b.entity), QString("b port"));

        // b stays under its handles, a goes and takes its look-ups along, a new c comes.
        table.beginRefresh();
        const Device c = Device::put(table, "c");
        const Device b2 = Device::put(table, "b");
        table.endRefresh();
        QCOMPARE(b2.source, b.source);
        QCOMPARE(b2.device, b.device);
        QCOMPARE(table.sources(), (QList<MidiObjectRef>{c.source, b.source}));
        QVERIFY(!table.contains(a.source) && !table.contains(a.device));
        QCOMPARE(table.type(a.source), MidiObjectType::Other);
        QCOMPARE(table.findByUniqueId(midiStableId("a out")), MidiObjectRef(0));
        QCOMPARE(table.count(), 6);
    }

    // What the system said went away is new when it is listed again, even under the same key; a renamed
    // object keeps its handle.
    void forgottenKeysGetNewHandles()
    {
        MidiEndpointTable table;
        table.beginRefresh();
        const Device a = Device::put(table, "a");
        table.endRefresh();

        table.forget("S a");
        QCOMPARE(table.type(a.source), MidiObjectType::Source); // valid until the next pass
        table.beginRefresh();
        const Device again = Device::put(table, "a");
        table.endRefresh();
        QVERIFY(again.source != a.source);
        QCOMPARE(again.entity, a.entity);
        QVERIFY(!table.contains(a.source));
        QCOMPARE(table.uniqueId(again.source), midiStableId("a out"));

        table.rename("S a", "S renamed");
        table.forgetIf([](const MidiEndpointTable::Object& o) { return o.type == MidiObjectType::Entity; });
        table.beginRefresh();
        const MidiObjectRef device = table.put("C a", object(MidiObjectType::Device, "a"));
        const MidiObjectRef entity = table.put("E a", object(MidiObjectType::Entity, "a port", device));
        const MidiObjectRef renamed =
            table.put("S renamed", object(MidiObjectType::Source, "renamed", entity));
        table.endRefresh();
        QCOMPARE(renamed, again.source);
        QVERIFY(entity != again.entity);
        QCOMPARE(table.count(), 3);
    }

    void objectByObject()
    {
        MidiEndpointTable table;
        table.setFirstRef(0x1000);
        const MidiObjectRef device = table.add(object(MidiObjectType::Device, "d"));
        const MidiObjectRef entity = table.add(object(MidiObjectType::Entity, "e", device));
        const MidiObjectRef in = table.add(object(MidiObjectType::Source, "in", entity));
        const MidiObjectRef out = table.add(object(MidiObjectType::Destination, "out", entity));
        const MidiObjectRef other = table.add(object(MidiObjectType::Source, "other"));
        QCOMPARE(device, MidiObjectRef(0x1000));
        QCOMPARE(table.sources(), (QList<MidiObjectRef>{in, other}));
        table.moveEndpoint(other, 0);
        QCOMPARE(table.sources(), (QList<MidiObjectRef>{other, in}));
        QCOMPARE(table.parent(other), MidiObjectRef(0));

        const QList<MidiObjectRef> removed = table.remove(device);
        QCOMPARE(removed.size(), 4);
        QVERIFY(removed.contains(in) && removed.contains(out) && removed.contains(entity));
        QCOMPARE(table.sources(), QList<MidiObjectRef>{other});
        QVERIFY(table.destinations().isEmpty());
        QCOMPARE(table.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestMidiEndpointTable)
#include "tst_midiendpointtable.moc"
