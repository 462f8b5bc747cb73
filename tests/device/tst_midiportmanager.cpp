// The four port lists, their rebuilds on setup changes and the endpoint names, on the in-process backend.

#include "deviceioentry.h"
#include "endpointname.h"
#include "midiportmanager.h"
#include "midivirtualbackend.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Collects each entry's displayName in list order, so a whole list can be checked against one
// expected QStringList.
QStringList names(const DeviceIOList& list)
{
    QStringList out;
    for (const DeviceIOEntry* entry : list)
        out.append(entry->displayName);
    return out;
}

// Collects each entry's instance number in list order, as the numbering tests compare them.
QList<int> instances(const DeviceIOList& list)
{
    QList<int> out;
    for (const DeviceIOEntry* entry : list)
        out.append(entry->instance);
    return out;
}

// A setup given as rows "S|D device/entity/endpoint": source or destination, and the three names; an empty
// device or entity name leaves that level out.
struct Endpoint
{
    // True makes build() add a source, false a destination.
    bool source;
    // build() drops the device level only for an empty device name, but drops the entity only when
    // the entity is null: an empty but non-null entity name, as in the "Keys" row, still creates
    // an entity.
    QString device, entity, endpoint;
};

} // namespace

// Registers Endpoint with the meta-type system so that QList<Endpoint> can be a QTest data column.
Q_DECLARE_METATYPE(Endpoint)

class TestMidiPortManager : public QObject
{
    Q_OBJECT

private:
    // Not owned: the backend is handed to MidiBackend::install once, and this pointer to it is
    // shared by every test.
    MidiVirtualBackend* midi = nullptr;
    // Created fresh in init() and destroyed in cleanup(), so each test starts with its own
    // instance.
    std::unique_ptr<MidiPortManager> manager;

    // Turns rows into backend objects in row order. Rows naming the same device share one device
    // object, but every row with a non-null entity gets a new entity, so two "Tarsin/Port 1" rows
    // give two entities called "Port 1" under one Tarsin device.
    void build(const QList<Endpoint>& endpoints)
    {
        QHash<QString, MidiObjectRef> devices;
        for (const Endpoint& e : endpoints) {
            MidiObjectRef device = 0;
            if (!e.device.isEmpty()) {
                // QHash::value returns a default 0 for a name not seen yet, and 0 is the "not
                // added" marker checked on the next line.
                device = devices.value(e.device);
                if (device == 0) {
                    device = midi->addDevice(e.device);
                    devices.insert(e.device, device);
                }
            }
            // A null entity name gives parent 0, so the endpoint is added without any entity or
            // device.
            const MidiObjectRef entity = e.entity.isNull() ? 0 : midi->addEntity(device, e.entity);
            if (e.source)
                midi->addSource(entity, e.endpoint);
            else
                midi->addDestination(entity, e.endpoint);
        }
    }

private slots:
    // install takes ownership of the backend and returns it as a MidiBackend reference, hence the
    // downcast to reach the test-only controls.
    void initTestCase()
    {
        midi =
            &static_cast<MidiVirtualBackend&>(MidiBackend::install(std::make_unique<MidiVirtualBackend>()));
    }

    void init()
    {
        // The lists are process-wide: an empty setup and one rebuild leave them empty for the next test.
        midi->clearSetup();
        // Drops any failure armed with failNext that a test left unused, so it cannot hit the next
        // test's calls.
        midi->clearFailures();
        manager = std::make_unique<MidiPortManager>();
        // Rebuilds the lists against the just-cleared setup; the checks below confirm that nothing
        // is left from the previous test.
        manager->deviceDataCreate(false);
        QVERIFY(MidiPortManager::port_source_list.isEmpty());
        QVERIFY(MidiPortManager::device_source_list.isEmpty());
    }

    // Destroying the instance clears MidiPortManager::manager, as firstInstanceIsTheManager shows,
    // so the next init() instance is the first one again.
    void cleanup() { manager.reset(); }

    // Checks that only the first live instance is registered in the static
    // MidiPortManager::manager: a second instance leaves it alone, and destroying the registered
    // one sets it back to null.
    void firstInstanceIsTheManager()
    {
        QCOMPARE(MidiPortManager::manager, manager.get());
        MidiPortManager second;
        QCOMPARE(MidiPortManager::manager, manager.get());
        // Starting creates the client, so the setup notification below would reach the destroyed
        // instance if it were still hooked up; the list stays empty because nothing rebuilds it.
        manager->start();
        manager.reset();
        QVERIFY(MidiPortManager::manager == nullptr);
        // The client no longer notifies the manager that is gone (the sanitizer build would catch it).
        midi->addSource(0, "Keys");
        midi->notifySetupChanged();
        QVERIFY(MidiPortManager::port_source_list.isEmpty());
    }

    void startWithoutEndpointsPublishesFourEmptyLists()
    {
        QStringList order;
        QList<DeviceIOList> lists;
        // record returns one handler per signal. name is copied into the handler because it is
        // record's own parameter and would dangle after record returns, while order and lists are
        // locals of the test that outlive every emission.
        auto record = [&](const char* name) {
            return [&, name](const DeviceIOList& list) {
                order.append(QString::fromLatin1(name));
                lists.append(list);
            };
        };
        connect(manager.get(), &MidiPortManager::portListOutput, this, record("output"));
        connect(manager.get(), &MidiPortManager::portListInput, this, record("input"));
        connect(manager.get(), &MidiPortManager::portListDeviceOutput, this, record("deviceOutput"));
        connect(manager.get(), &MidiPortManager::portListDeviceInput, this, record("deviceInput"));

        // QTest fails the test if an expected message is never logged, so these two lines also
        // check that start() logs both device list counts.
        QTest::ignoreMessage(QtDebugMsg, "device_destination_list count[0]");
        QTest::ignoreMessage(QtDebugMsg, "device_source_list count[0]");
        manager->start();

        // start() publishes the lists in this fixed order even when all four are empty.
        QCOMPARE(order, (QStringList{"output", "input", "deviceOutput", "deviceInput"}));
        for (const DeviceIOList& list : lists)
            QVERIFY(list.isEmpty());
        QVERIFY(midi->clientCreated());
    }

    // start() on an instance that is not the registered manager still makes the registered one
    // publish, and nothing is emitted from the instance it was called on.
    void startOnAnotherInstanceStartsTheManager()
    {
        MidiPortManager other;
        QSignalSpy managerSpy(manager.get(), &MidiPortManager::portListDeviceInput);
        QSignalSpy otherSpy(&other, &MidiPortManager::portListDeviceInput);
        other.start();
        QCOMPARE(managerSpy.count(), 1);
        QCOMPARE(otherSpy.count(), 0);
    }

    void failedClientIsLoggedAndPortsFail()
    {
        // Makes the next CreateClient call fail with code 7, which shows up in the log line
        // expected below.
        midi->failNext(MidiVirtualBackend::Call::CreateClient, 7);
        build({{true, "Tarsin", "Port 1", "Tarsin Port 1"}});
        QTest::ignoreMessage(QtDebugMsg, "deviceCreateClient error[7]");
        manager->start();
        // Even with no client, start() still enumerates the endpoint into the device source list.
        QCOMPARE(MidiPortManager::device_source_list.size(), 1);
        DeviceIOEntry* entry = MidiPortManager::device_source_list.first();
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression("^open Input port: error\\[1\\] clientVirtual\\["));
        entry->openMidiPort();
        QCOMPARE(entry->port, MidiPortRef(0));
        // A failed open still counts as an open: port stays 0 while openCount becomes 1, and the
        // close below balances it.
        QCOMPARE(entry->openCount, 1);
        entry->closeMidiPort();
    }

    void lists_data()
    {
        QTest::addColumn<QList<Endpoint>>("setup");
        QTest::addColumn<QStringList>("deviceSources");
        QTest::addColumn<QStringList>("deviceDestinations");
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QStringList>("destinations");

        // Display names join the device or entity with the endpoint ("Synth In", "Synth Out"), and
        // the Keys row, with an empty entity and endpoint name, shows as "Keys".
        QTest::newRow("general ports keep the system's order")
            << QList<Endpoint>{{true, "Synth", "Synth In", "In"},
                               {true, "Keys", "", ""},
                               {false, "Synth", "Out", "Out"}}
            << QStringList() << QStringList() << QStringList{"Synth In", "Keys"} << QStringList{"Synth Out"};
        // An endpoint is left out both when its own name holds "Share" and when its device's name
        // does.
        QTest::newRow("a name holding Share is in no list")
            << QList<Endpoint>{{true, "", QString(), "Network Share"},
                               {false, "Tarsin Share", "P", "P"},
                               {true, "", QString(), "Piano"}}
            << QStringList() << QStringList() << QStringList{"Piano"} << QStringList();
        // The two Tarsin entities give one "Tarsin" entry in each device list plus a "Tarsin
        // Expander" general entry, and that expander comes before "Other" in the sources even
        // though Other was added first.
        QTest::newRow("device port and expander")
            << QList<Endpoint>{{true, "Other", "", "Other"},
                               {true, "Tarsin", "Port 1", "Port 1"},
                               {true, "Tarsin", "Port 2", "Port 2"},
                               {false, "Tarsin", "Port 1", "Port 1"},
                               {false, "Tarsin", "Port 2", "Port 2"}}
            << QStringList{"Tarsin"} << QStringList{"Tarsin"} << QStringList{"Tarsin Expander", "Other"}
            << QStringList{"Tarsin Expander"};
        // A source named "2Tarsin" is listed as device "Tarsin" and produces no expander entry.
        QTest::newRow("a 2 in the first two characters is no expander")
            << QList<Endpoint>{{true, "", QString(), "2Tarsin"}} << QStringList{"Tarsin"} << QStringList()
            << QStringList() << QStringList();
        // Two sources with the same device name give two separate device entries, not one merged
        // entry.
        QTest::newRow("two devices") << QList<Endpoint>{{true, "", QString(), "Tarsin"},
                                                        {true, "", QString(), "Tarsin"},
                                                        {false, "", QString(), "Tarsin"}}
                                     << QStringList{"Tarsin", "Tarsin"} << QStringList{"Tarsin"}
                                     << QStringList() << QStringList();
    }

    // Builds the row's setup, starts once, and compares all four static lists by display name.
    void lists()
    {
        QFETCH(QList<Endpoint>, setup);
        QFETCH(QStringList, deviceSources);
        QFETCH(QStringList, deviceDestinations);
        QFETCH(QStringList, sources);
        QFETCH(QStringList, destinations);
        build(setup);
        manager->start();
        QCOMPARE(names(MidiPortManager::device_source_list), deviceSources);
        QCOMPARE(names(MidiPortManager::device_destination_list), deviceDestinations);
        QCOMPARE(names(MidiPortManager::port_source_list), sources);
        QCOMPARE(names(MidiPortManager::port_destination_list), destinations);
    }

    void entriesSharingANameAreNumbered()
    {
        build({{true, "", QString(), "Tarsin"},
               {true, "", QString(), "Tarsin"},
               {true, "", QString(), "Tarsin"}});
        manager->start();
        // Once a name repeats, its entries are numbered from 1 in list order.
        QCOMPARE(instances(MidiPortManager::device_source_list), (QList<int>{1, 2, 3}));

        DeviceIOList list;
        // A writable array, since addDeviceList takes a non-const char pointer.
        char name[] = "X";
        manager->addDeviceList(list, 0, "A", name, 1, 1);
        // A name seen only once keeps instance 0.
        QCOMPARE(instances(list), QList<int>{0});
        manager->addDeviceList(list, 1, "B", name, 2, 1);
        manager->addDeviceList(list, 2, "A", name, 3, 1);
        // Adding a second "A" renumbers the first one from 0 to 1 and gives the new one 2, while
        // "B", still unique, stays 0.
        QCOMPARE(instances(list), (QList<int>{1, 0, 2}));
        // These entries live only in the local list, so the test frees them itself.
        qDeleteAll(list);
    }

    void portListNamesTheEntries()
    {
        DeviceIOList empty;
        // An empty list is shown as the single choice "None".
        QCOMPARE(MidiPortManager::portList(empty), QList<QString>{"None"});
        build({{false, "", QString(), "Tarsin"}, {false, "", QString(), "Synth"}});
        manager->start();
        // Tarsin goes to the device list and Synth to the general list, so each portList call
        // names only its own list's entry.
        QCOMPARE(MidiPortManager::portList(MidiPortManager::device_destination_list),
                 QList<QString>{"Tarsin"});
        QCOMPARE(MidiPortManager::portList(MidiPortManager::port_destination_list), QList<QString>{"Synth"});
    }

    void setupChangePublishesOnlyChangedLists()
    {
        build({{false, "", QString(), "Synth"}});
        manager->start();
        DeviceIOEntry* synth = MidiPortManager::port_destination_list.first();

        QSignalSpy output(manager.get(), &MidiPortManager::portListOutput);
        QSignalSpy input(manager.get(), &MidiPortManager::portListInput);
        QSignalSpy deviceOutput(manager.get(), &MidiPortManager::portListDeviceOutput);
        QSignalSpy deviceInput(manager.get(), &MidiPortManager::portListDeviceInput);

        // A notification with no real change emits none of the four signals.
        midi->notifySetupChanged();
        QCOMPARE(output.count() + input.count() + deviceOutput.count() + deviceInput.count(), 0);

        midi->addSource(0, "Keys");
        midi->notifySetupChanged();
        QCOMPARE(input.count(), 1);
        // The first emission's first argument holds the new input list as a QVariant.
        QCOMPARE(names(input.first().first().value<DeviceIOList>()), QStringList{"Keys"});
        QCOMPARE(output.count() + deviceOutput.count() + deviceInput.count(), 0);
        // The entry of an endpoint that stays is the same object.
        QCOMPARE(MidiPortManager::port_destination_list.first(), synth);
    }

    // QPointer turns null when the entry it tracks is deleted, which lets the test prove that
    // unplugging deletes both entries.
    void unplugDeletesEntriesAndReportsOpenOnesOffline()
    {
        const MidiObjectRef device = midi->addDevice("Tarsin");
        const MidiObjectRef entity = midi->addEntity(device, "Port 1");
        midi->addSource(entity, "Port 1");
        midi->addDestination(entity, "Port 1");
        manager->start();
        QPointer<DeviceIOEntry> in = MidiPortManager::device_source_list.first();
        QPointer<DeviceIOEntry> out = MidiPortManager::device_destination_list.first();
        in->openMidiPort();
        QCOMPARE(midi->openPortCount(), 1);
        // The spy counts the emission made while the entry is still alive; its count stays
        // readable after the entry is gone.
        QSignalSpy offline(in.data(), &DeviceIOEntry::sigDeviceOffline);
        QSignalSpy deviceInput(manager.get(), &MidiPortManager::portListDeviceInput);

        midi->remove(device);
        midi->notifySetupChanged();

        // Only the open entry reports going offline. Its port is also closed, and the device input
        // list is published again, now empty.
        QCOMPARE(offline.count(), 1);
        QVERIFY(in.isNull());
        QVERIFY(out.isNull());
        QCOMPARE(midi->openPortCount(), 0);
        QCOMPARE(deviceInput.count(), 1);
        QVERIFY(deviceInput.first().first().value<DeviceIOList>().isEmpty());
    }

    void openPortSurvivesRebuilds()
    {
        const MidiObjectRef tarsin = midi->addSource(0, "Tarsin");
        manager->start();
        DeviceIOEntry* entry = MidiPortManager::device_source_list.first();
        entry->openMidiPort();
        // Saved to prove that the rebuild neither reopens nor replaces the port.
        const MidiPortRef port = entry->port;

        midi->addSource(0, "Tarsin"); // a second device arrives after the first
        midi->notifySetupChanged();
        QCOMPARE(MidiPortManager::device_source_list.size(), 2);
        QCOMPARE(MidiPortManager::device_source_list.first(), entry);
        QCOMPARE(entry->port, port);
        // The kept entry now carries instance 1 because its name repeats, and it still points at
        // the first endpoint.
        QCOMPARE(entry->instance, 1);
        QCOMPARE(entry->endpoint, tarsin);
        entry->closeMidiPort();
    }

    void reorderedEndpointsStayOnce()
    {
        const MidiObjectRef a = midi->addDestination(0, "A");
        midi->addDestination(0, "B");
        const MidiObjectRef c = midi->addDestination(0, "C");
        manager->start();
        const DeviceIOList before = MidiPortManager::port_destination_list;

        QSignalSpy output(manager.get(), &MidiPortManager::portListOutput);
        // Traced: A,B,C becomes C,A,B after moving C to 0, then C,B,A after moving A to 2.
        midi->moveEndpoint(c, 0);
        midi->moveEndpoint(a, 2);
        midi->notifySetupChanged();

        QCOMPARE(names(MidiPortManager::port_destination_list), (QStringList{"C", "B", "A"}));
        // Each entry is reused in its new place rather than recreated, and the change of order
        // counts as one output list change.
        QCOMPARE(MidiPortManager::port_destination_list.at(0), before.at(2));
        QCOMPARE(MidiPortManager::port_destination_list.at(1), before.at(1));
        QCOMPARE(MidiPortManager::port_destination_list.at(2), before.at(0));
        QCOMPARE(output.count(), 1);
    }

    void renamedEndpointKeepsItsEntry()
    {
        const MidiObjectRef synth = midi->addSource(0, "Synth");
        manager->start();
        DeviceIOEntry* entry = MidiPortManager::port_source_list.first();
        // Spied on the entry, because a rename is reported by the entry rather than by a list
        // signal.
        QSignalSpy renamed(entry, &DeviceIOEntry::sigMapNameChanged);
        QSignalSpy input(manager.get(), &MidiPortManager::portListInput);

        midi->setName(synth, "Piano");
        midi->notifySetupChanged();
        QCOMPARE(renamed.count(), 1);
        QCOMPARE(renamed.first().first().toString(), QString("Piano"));
        QCOMPARE(MidiPortManager::port_source_list.first(), entry);
        QCOMPARE(entry->displayName, QString("Piano"));
        // A rename alone updates the kept entry in place and does not republish the input list.
        QCOMPARE(input.count(), 0);
    }

    void audioUnitsAreCountedAsNone()
    {
        // The test only checks the logged component count of zero.
        QTest::ignoreMessage(QtDebugMsg, "enumerateAudioUnits found numComponents[0]");
        manager->enumerateAudioUnits();
    }

    void endpointName_data()
    {
        QTest::addColumn<QString>("endpoint");
        // A null entity or device column means the source is added without that level, while an
        // empty string still creates it.
        QTest::addColumn<QString>("entity"); // null: no entity
        QTest::addColumn<QString>("device"); // null: no device
        // Number of extra entities added under the same device, used for the external cases.
        QTest::addColumn<int>("extraEntities");
        QTest::addColumn<bool>("external");
        QTest::addColumn<QString>("expected");

        QTest::newRow("no entity") << "Port" << QString() << QString() << 0 << false << "Port";
        QTest::newRow("empty name takes the entity's") << ""
                                                       << "Ent" << QString() << 0 << false << "Ent";
        // Traced: endpoint "Port 1" under device "Synth" gives "Synth Port 1".
        QTest::newRow("device put in front") << "Port 1"
                                             << "E"
                                             << "Synth" << 0 << false << "Synth Port 1";
        // The device is not put in front a second time when the endpoint name already starts with
        // it.
        QTest::newRow("already begins with the device") << "Synth Port"
                                                        << "E"
                                                        << "Synth" << 0 << false << "Synth Port";
        QTest::newRow("empty everything yields the device") << ""
                                                            << ""
                                                            << "Synth" << 0 << false << "Synth";
        QTest::newRow("empty device name adds nothing") << "Port"
                                                        << "E"
                                                        << "" << 0 << false << "Port";
        // For an external endpoint, a device with one entity is named by the device alone, and
        // with a second entity the device and the endpoint name are joined.
        QTest::newRow("external, one entity: the device") << "Port"
                                                          << "E"
                                                          << "Synth" << 0 << true << "Synth";
        QTest::newRow("external, two entities: prefixed") << "Port"
                                                          << "E"
                                                          << "Synth" << 1 << true << "Synth Port";
    }

    void endpointName()
    {
        QFETCH(QString, entity);
        QFETCH(QString, device);
        QFETCH(int, extraEntities);
        // The device, then the entity, must exist before the source is added under the entity; a
        // null device gives parent 0.
        const MidiObjectRef dev = device.isNull() ? 0 : midi->addDevice(device);
        const MidiObjectRef ent = entity.isNull() ? 0 : midi->addEntity(dev, entity);
        for (int i = 0; i < extraEntities; ++i)
            midi->addEntity(dev, "other");
        QFETCH(QString, endpoint);
        QFETCH(bool, external);
        QFETCH(QString, expected);
        QCOMPARE(EndpointName(midi->addSource(ent, endpoint), external), expected);
    }

    void fullNameFollowsConnections()
    {
        const MidiObjectRef ours = midi->addSource(midi->addEntity(midi->addDevice("Iface"), "Port"), "Port");
        // The name comes back in a buffer allocated with new[], so each result is freed with
        // delete[].
        char* name = cm_get_full_endpoint_name(ours);
        QCOMPARE(QByteArray(name), QByteArray("Iface Port"));
        delete[] name;

        const MidiObjectRef synth = midi->addExternal(MidiObjectType::ExternalDevice, 0, "Synth");
        const MidiObjectRef synthEntity = midi->addExternal(MidiObjectType::ExternalEntity, synth, "Main");
        const MidiObjectRef synthOut = midi->addExternal(MidiObjectType::ExternalSource, synthEntity, "Out");
        const MidiObjectRef drums = midi->addExternal(MidiObjectType::ExternalDevice, 0, "Drums");
        // Connections are given as unique ids: the external source resolves to its device "Synth",
        // 424242 matches no object and is skipped, and Drums is named directly, giving "Synth,
        // Drums".
        midi->setConnections(ours, {midi->uniqueId(synthOut), 424242, midi->uniqueId(drums)});
        name = cm_get_full_endpoint_name(ours);
        QCOMPARE(QByteArray(name), QByteArray("Synth, Drums"));
        delete[] name;

        // When no connection id resolves, the name falls back to the endpoint's own "Iface Port".
        midi->setConnections(ours, {424242});
        name = cm_get_full_endpoint_name(ours);
        QCOMPARE(QByteArray(name), QByteArray("Iface Port"));
        delete[] name;
    }
};

// Runs the tests without creating a GUI application; the moc include is needed because the
// Q_OBJECT class is declared in this file.
QTEST_GUILESS_MAIN(TestMidiPortManager)
#include "tst_midiportmanager.moc"
