/*
 * Tests the MIDI access points over a virtual backend. It covers which port-manager list each role
 * follows, how an entry is picked and opened from a new list, reopening, failed opens, unplugging,
 * control changes parsed out of received packets, sends reaching only the open entry, and
 * exchanges with a simulated device and a DeviceManager. One backend and one MidiPortManager serve
 * the whole run. Each test adds endpoints and calls notifySetupChanged, which refills the static
 * lists the access points open from, and cleanup empties them again.
 */
#include "devicecommands.h"
#include "deviceioentry.h"
#include "devicemanager.h"
#include "midiap.h"
#include "midiapdevicein.h"
#include "midiapdeviceout.h"
#include "midiapin.h"
#include "midiapout.h"
#include "midipacket.h"
#include "midivirtualbackend.h"
#include "simsysexcodec.h"
#include "simulateddevice.h"
#include "simvirtualports.h"
#include "sysexencoder.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <thread>

namespace {

// Set once in initTestCase to the backend installed there. MidiBackend::install takes the
// unique_ptr, so tests use this pointer and never delete it.
MidiVirtualBackend* g_midi = nullptr;

// Turns spaced hex text into bytes; for example, "B0 28" gives 0xB0, 0x28.
QByteArray bytes(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

// The data must fit the packet's fixed buffer. The length and the bytes are copied exactly as
// given.
MidiPacket packetOf(const QByteArray& data)
{
    MidiPacket p;
    p.length = quint16(data.size());
    memcpy(p.data, data.constData(), size_t(data.size()));
    return p;
}

} // namespace

// Records what an access point says, in order, through the signatures other objects connect to.
class ApRecorder : public QObject
{
    Q_OBJECT

public:
    // Each connection is string-based, so each line checks a signature exactly as written here. A
    // mismatched signature leaves that signal unrecorded.
    explicit ApRecorder(MidiAP* ap)
    {
        connect(ap, SIGNAL(portNameList(QList<QString>)), this, SLOT(onNames(QList<QString>)));
        connect(ap, SIGNAL(portSelected(QString)), this, SLOT(onSelected(QString)));
        connect(ap, SIGNAL(sigConnected()), this, SLOT(onConnected()));
        connect(ap, SIGNAL(sigDisConnected()), this, SLOT(onDisConnected()));
        connect(ap, SIGNAL(sigMidiPacketRx(MidiPacket*)), this, SLOT(onPacket(MidiPacket*)));
        connect(ap, SIGNAL(sigMidiControllerRx(int, int, int)), this, SLOT(onController(int, int, int)));
        connect(ap, SIGNAL(sigSysexRx(QByteArray&)), this, SLOT(onSysex(QByteArray&)));
    }

    QStringList log;
    QList<QByteArray> sysex;

public slots:
    // These are the log formats the tests compare against. For example, a names list of "Tarsin"
    // gives "names Tarsin", and a control change on channel 5, controller 7, value 100 gives "cc 5
    // 7 100".
    void onNames(QList<QString> names) { log << "names " + QStringList(names).join(','); }
    void onSelected(QString name) { log << "selected " + name; }
    void onConnected() { log << "connected"; }
    void onDisConnected() { log << "disconnected"; }
    void onPacket(MidiPacket* p)
    {
        log << "packet " + QByteArray(reinterpret_cast<char*>(p->data), p->length).toHex();
    }
    void onController(int channel, int controller, int val)
    {
        log << QStringLiteral("cc %1 %2 %3").arg(channel).arg(controller).arg(val);
    }
    // Sysex messages are kept apart from log so that receive tests can wait on their count and
    // compare them whole.
    void onSysex(QByteArray& message) { sysex << message; }
};

class TestMidiAP : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void roles_data();
    void roles();
    void firstListOpensFirstEntry();
    void emptyListReportsNone();
    void reopeningTheOpenEntry();
    void twoDevicesOfOneName();
    void generalOutputPrefersItsName_data();
    void generalOutputPrefersItsName();
    void unknownNameChangesNothing();
    void failedOpenIsNotConnected_data();
    void failedOpenIsNotConnected();
    void unplugAndPlugIn();

    void controlChangesInPackets_data();
    void controlChangesInPackets();
    void receivedTrafficReachesSignals();
    void sendsGoToTheOpenEntryOnly();
    void simulatedDeviceAnswersThroughAccessPoints();
    void reopeningRestartsTheFirmwareQuery();
    void conversationWithTheSimulatedDevice();

private:
    MidiObjectRef addEndpointPair(const QString& device, const QString& entity);

    // Created once in initTestCase and kept for the run, so MidiPortManager::manager and the
    // static port lists stay valid for every test.
    std::unique_ptr<MidiPortManager> m_manager;
};

void TestMidiAP::initTestCase()
{
    g_midi = &static_cast<MidiVirtualBackend&>(MidiBackend::install(std::make_unique<MidiVirtualBackend>()));
    g_midi->setAutoCompleteSysex(true);
    m_manager = std::make_unique<MidiPortManager>();
    m_manager->start();
}

void TestMidiAP::cleanup()
{
    // Undoes everything a test set up: armed failures, endpoints and recorded sends. The notify
    // call after clearSetup empties the static port lists before the next test adds its own
    // endpoints.
    g_midi->clearFailures();
    g_midi->clearSetup();
    g_midi->notifySetupChanged();
    g_midi->clearSent();
    g_midi->clearSysexSent();
}

// A device with one entity whose source and destination carry the entity's name; returns the source.
MidiObjectRef TestMidiAP::addEndpointPair(const QString& device, const QString& entity)
{
    const MidiObjectRef dev = g_midi->addDevice(device);
    const MidiObjectRef ent = g_midi->addEntity(dev, entity);
    g_midi->addDestination(ent, entity);
    return g_midi->addSource(ent, entity);
}

// Each role follows its own list, under its own list signal, with its preferred name and its log line.
void TestMidiAP::roles_data()
{
    QTest::addColumn<QString>("role");
    // The list is stored as a bare pointer so that a row can name which static list its role must
    // report. The same address fills the %1 in the expected constructor log line.
    QTest::addColumn<void*>("list");
    QTest::addColumn<QString>("preferred");
    QTest::addColumn<QString>("log");

    QTest::newRow("device in")
        << "MidiAPdeviceIn" << static_cast<void*>(&MidiPortManager::device_source_list) << "Plantaro"
        << "^MidiAPdeviceIn\\[0x[0-9a-f]+\\]::MidiAPdeviceIn deviceIOList\\(\\)\\[%1\\]$";
    QTest::newRow("device out")
        << "MidiAPdeviceOut" << static_cast<void*>(&MidiPortManager::device_destination_list) << "Plantaro"
        << "^MidiAPdeviceOut\\[0x[0-9a-f]+\\]::MidiAPdeviceOut deviceIOList\\(\\)\\[%1\\]$";
    QTest::newRow("out") << "MidiAPout" << static_cast<void*>(&MidiPortManager::port_destination_list)
                         << "Plantaro Expander"
                         << "^MidiAPout\\[0x[0-9a-f]+\\]::MidiAPout deviceIOList\\(\\)\\[%1\\]$";
    QTest::newRow("in") << "MidiAPin" << static_cast<void*>(&MidiPortManager::port_source_list)
                        << "Plantaro Expander"
                        << "^MidiAPin\\[0x[0-9a-f]+\\]::MidiAPin deviceIOList\\(\\)\\[%1\\] $";
}

void TestMidiAP::roles()
{
    QFETCH(QString, role);
    QFETCH(void*, list);
    QFETCH(QString, preferred);
    QFETCH(QString, log);

    // Each role's constructor must log its own address and its list's address, both printed with
    // %p. The MidiAPin pattern ends with a space, as that role's line does.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(log.arg(QString::asprintf("%p", list))));
    std::unique_ptr<MidiAP> ap;
    if (role == "MidiAPdeviceIn")
        ap = std::make_unique<MidiAPdeviceIn>();
    else if (role == "MidiAPdeviceOut")
        ap = std::make_unique<MidiAPdeviceOut>();
    else if (role == "MidiAPout")
        ap = std::make_unique<MidiAPout>();
    else
        ap = std::make_unique<MidiAPin>();
    QCOMPARE(static_cast<void*>(ap->deviceIOList()), list);
    QCOMPARE(ap->preferredPort, preferred);

    // Only the role's own list reaches it.
    ApRecorder recorder(ap.get());
    const char* listSignals[] = {"portListDeviceInput", "portListDeviceOutput", "portListOutput",
                                 "portListInput"};
    const void* lists[] = {&MidiPortManager::device_source_list, &MidiPortManager::device_destination_list,
                           &MidiPortManager::port_destination_list, &MidiPortManager::port_source_list};
    // Emits each list signal with an empty list. Only the role's own list gives its two lines,
    // "names None" and "selected None"; the other three leave the recorder untouched.
    for (int i = 0; i < 4; ++i) {
        recorder.log.clear();
        QVERIFY(QMetaObject::invokeMethod(MidiPortManager::manager, listSignals[i],
                                          Q_ARG(DeviceIOList, DeviceIOList())));
        QCOMPARE(recorder.log.size(), lists[i] == list ? 2 : 0);
    }
}

void TestMidiAP::firstListOpensFirstEntry()
{
    MidiAPdeviceIn in;
    MidiAPdeviceOut out;
    ApRecorder inLog(&in);
    ApRecorder outLog(&out);
    addEndpointPair("Tarsin", "Port 1");
    g_midi->notifySetupChanged();

    // On the first list, each role reports the names, selects the first entry and connects. The
    // entry is named after the device, "Tarsin", not after the entity "Port 1".
    QCOMPARE(inLog.log, (QStringList{"names Tarsin", "selected Tarsin", "connected"}));
    QCOMPARE(outLog.log, (QStringList{"names Tarsin", "selected Tarsin", "connected"}));
    QCOMPARE(in.connectedPort, MidiPortManager::device_source_list.first());
    QCOMPARE(out.connectedPort, MidiPortManager::device_destination_list.first());
    QVERIFY(in.connectedPort->port != 0);
    // Opening the first entry by default leaves preferredPort at its initial value.
    QCOMPARE(in.preferredPort, QString("Plantaro"));
}

void TestMidiAP::emptyListReportsNone()
{
    MidiAPdeviceIn in;
    ApRecorder log(&in);
    in.slotPortList(DeviceIOList());
    QCOMPARE(log.log, (QStringList{"names None", "selected None"}));
    QCOMPARE(in.connectedPort, nullptr);
}

void TestMidiAP::reopeningTheOpenEntry()
{
    MidiAPdeviceIn in;
    addEndpointPair("Tarsin", "Port 1");
    g_midi->notifySetupChanged();
    DeviceIOEntry* entry = in.connectedPort;
    QVERIFY(entry);
    const MidiPortRef firstPort = entry->port;

    ApRecorder log(&in);
    QSignalSpy connected(&in, SIGNAL(sigConnected()));
    // Picking the already open name disconnects, reselects and reconnects the same entry.
    // openCount stays 1, the port is a new one, and preferredPort becomes the picked name.
    in.selectPort("Tarsin"); // the device menu picks the name already shown
    QCOMPARE(log.log, (QStringList{"disconnected", "selected Tarsin", "connected"}));
    QCOMPARE(in.connectedPort, entry);
    QCOMPARE(entry->openCount, 1);
    QVERIFY(entry->port != 0);
    QVERIFY(entry->port != firstPort); // disposed and created anew
    QCOMPARE(in.preferredPort, QString("Tarsin"));
}

void TestMidiAP::twoDevicesOfOneName()
{
    addEndpointPair("Tarsin", "Port 1");
    addEndpointPair("Tarsin", "Port 1");
    MidiAPdeviceIn in;
    MidiAPdeviceOut out;
    g_midi->notifySetupChanged();
    // Two devices with the same name give two entries. Every open and every selectPort by that
    // name lands on the first entry, and the second is never opened.
    QCOMPARE(MidiPortManager::device_source_list.size(), 2);
    QCOMPARE(in.connectedPort, MidiPortManager::device_source_list.at(0));
    QCOMPARE(out.connectedPort, MidiPortManager::device_destination_list.at(0));

    in.selectPort("Tarsin");
    QCOMPARE(in.connectedPort, MidiPortManager::device_source_list.at(0));
    QCOMPARE(MidiPortManager::device_source_list.at(1)->openCount, 0);
}

void TestMidiAP::generalOutputPrefersItsName_data()
{
    QTest::addColumn<bool>("withNamedPort");
    QTest::addColumn<QString>("opened");

    QTest::newRow("named port listed") << true << "Plantaro Expander";
    QTest::newRow("first entry otherwise") << false << "Tarsin Expander";
}

void TestMidiAP::generalOutputPrefersItsName()
{
    QFETCH(bool, withNamedPort);
    QFETCH(QString, opened);

    MidiAPout out;
    ApRecorder log(&out);
    g_midi->addDestination(0, "Synth");
    if (withNamedPort)
        g_midi->addDestination(0, "Plantaro Expander");
    const MidiObjectRef dev = g_midi->addDevice("Tarsin");
    g_midi->addDestination(g_midi->addEntity(dev, "Port 2"), "Port 2");
    g_midi->notifySetupChanged();

    // When "Plantaro Expander" is listed, the general output opens it; otherwise it opens the
    // first entry, which shows as "Tarsin Expander". log.mid(1) skips the names line.
    QCOMPARE(out.connectedPort->displayName, opened);
    QCOMPARE(log.log.mid(1), (QStringList{"selected " + opened, "connected"}));
    QCOMPARE(out.preferredPort, QString("Plantaro Expander"));
}

void TestMidiAP::unknownNameChangesNothing()
{
    MidiAPdeviceIn in;
    addEndpointPair("Tarsin", "Port 1");
    g_midi->notifySetupChanged();
    DeviceIOEntry* entry = in.connectedPort;
    ApRecorder log(&in);
    // An unknown name emits nothing and leaves the open entry and its count alone.
    in.selectPort("Nothing");
    QVERIFY(log.log.isEmpty());
    QCOMPARE(in.connectedPort, entry);
    QCOMPARE(entry->openCount, 1);
}

void TestMidiAP::failedOpenIsNotConnected_data()
{
    QTest::addColumn<int>("call");
    QTest::addColumn<bool>("input");

    // failNext makes the next backend call of the given kind fail. Each row breaks one step of
    // opening: an input port or a source connection for inputs, and an output port for outputs.
    QTest::newRow("input port") << int(MidiVirtualBackend::Call::CreateInputPort) << true;
    QTest::newRow("source connection") << int(MidiVirtualBackend::Call::ConnectSource) << true;
    QTest::newRow("output port") << int(MidiVirtualBackend::Call::CreateOutputPort) << false;
}

void TestMidiAP::failedOpenIsNotConnected()
{
    QFETCH(int, call);
    QFETCH(bool, input);

    std::unique_ptr<MidiAP> ap;
    if (input)
        ap = std::make_unique<MidiAPdeviceIn>();
    else
        ap = std::make_unique<MidiAPdeviceOut>();
    ApRecorder log(ap.get());
    addEndpointPair("Tarsin", "Port 1");
    g_midi->failNext(MidiVirtualBackend::Call(call));
    g_midi->notifySetupChanged();

    // A failed open still reports the names but selects None, leaves connectedPort null and keeps
    // the entry's openCount at 0.
    QCOMPARE(log.log, (QStringList{"names Tarsin", "selected None"}));
    QCOMPARE(ap->connectedPort, nullptr);
    DeviceIOEntry* entry = ap->deviceIOList()->first();
    QCOMPARE(entry->openCount, 0);

    // Trying again opens it for real.
    log.log.clear();
    // The armed failure is used up, so the same name now opens and counts once.
    ap->selectPort("Tarsin");
    QCOMPARE(log.log, (QStringList{"selected Tarsin", "connected"}));
    QCOMPARE(ap->connectedPort, entry);
    QCOMPARE(entry->openCount, 1);
}

void TestMidiAP::unplugAndPlugIn()
{
    SimulatedDevice device;
    SimVirtualPorts ports(&device, *g_midi);
    MidiAPdeviceIn in;
    MidiAPout out;
    ports.plugIn();
    QVERIFY(in.connectedPort);
    QCOMPARE(out.connectedPort->displayName, QString("Tarsin Expander"));

    ApRecorder log(&in);
    ports.unplug();
    // Unplugging closes first ("disconnected"), then the empty list gives "names None" and
    // "selected None", and the general output lets go too. Plugging in again reopens both.
    QCOMPARE(log.log, (QStringList{"disconnected", "names None", "selected None"}));
    QCOMPARE(in.connectedPort, nullptr);
    QCOMPARE(out.connectedPort, nullptr);

    log.log.clear();
    ports.plugIn();
    QCOMPARE(log.log, (QStringList{"names Tarsin", "selected Tarsin", "connected"}));
    QVERIFY(in.connectedPort && in.connectedPort->port != 0);
    QCOMPARE(out.connectedPort->displayName, QString("Tarsin Expander"));
}

void TestMidiAP::controlChangesInPackets_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QStringList>("controllers");

    // The channel is the low nibble of the status byte, so 0xB5 gives 5. Values are logged in
    // decimal: 0x07 is 7 and 0x64 is 100.
    QTest::newRow("control change") << bytes("B5 07 64") << QStringList{"cc 5 7 100"};
    QTest::newRow("note on") << bytes("90 3C 40") << QStringList{};
    QTest::newRow("two control changes")
        << bytes("B0 28 10 B1 29 20") << QStringList{"cc 0 40 16", "cc 1 41 32"};
    // Running status: data pairs after a control change reuse its status byte until a new status
    // byte arrives.
    QTest::newRow("running status") << bytes("B0 28 10 29 20 2A 30")
                                    << QStringList{"cc 0 40 16", "cc 0 41 32", "cc 0 42 48"};
    QTest::newRow("after a note") << bytes("90 3C 40 B2 07 01") << QStringList{"cc 2 7 1"};
    // A program change has one data byte, so parsing resumes at the following 0xB0.
    QTest::newRow("after a program change") << bytes("C0 05 B0 07 01") << QStringList{"cc 0 7 1"};
    // The 0xF8 clock byte between messages yields no control change.
    QTest::newRow("clock in between")
        << bytes("B0 28 10 F8 B0 29 11") << QStringList{"cc 0 40 16", "cc 0 41 17"};
    QTest::newRow("cut short") << bytes("B0 28") << QStringList{};
    // A control change cut short by a new status byte is dropped and not joined to the bytes that
    // follow.
    QTest::newRow("cut by next status") << bytes("B0 28 B0 29 11") << QStringList{"cc 0 41 17"};
}

void TestMidiAP::controlChangesInPackets()
{
    QFETCH(QByteArray, packet);
    QFETCH(QStringList, controllers);

    MidiAPdeviceIn in;
    ApRecorder log(&in);
    MidiPacket p = packetOf(packet);
    in.slotMidiPacketRx(&p);
    // The raw packet is always reported first, followed by its control changes in order.
    QCOMPARE(log.log, QStringList{"packet " + packet.toHex()} + controllers);
}

void TestMidiAP::receivedTrafficReachesSignals()
{
    MidiAPdeviceIn in;
    const MidiObjectRef source = addEndpointPair("Tarsin", "Port 1");
    g_midi->notifySetupChanged();
    ApRecorder log(&in);

    // The sysex is split after 4 bytes into two injected chunks and must arrive as one whole
    // message. QTRY_COMPARE keeps processing events until it shows up.
    const QByteArray sysex = bytes("F0 00 01 55 7A 14 00 01 02 03 F7");
    // Played from another thread, as the backend's receive thread would.
    std::thread([&] { g_midi->inject(source, {bytes("B5 07 64"), sysex.left(4), sysex.mid(4)}); }).join();
    QTRY_COMPARE(log.sysex.size(), 1);
    QCOMPARE(log.sysex.first(), sysex);
    QVERIFY(log.log.contains("cc 5 7 100"));
}

void TestMidiAP::sendsGoToTheOpenEntryOnly()
{
    MidiAPdeviceOut out;
    MidiAPout general;
    QByteArray message = bytes("F0 00 01 55 7A 14 00 00 F7");
    MidiPacket note = packetOf(bytes("90 3C 40"));

    // Nothing open: dropped.
    out.slotSysexTx(message.data(), int(message.size()));
    general.slotMidiPacketTx(&note);
    QVERIFY(g_midi->sysexSent().isEmpty());
    QVERIFY(g_midi->sent().isEmpty());

    const MidiObjectRef dev = g_midi->addDevice("Tarsin");
    const MidiObjectRef port1 = g_midi->addDestination(g_midi->addEntity(dev, "Port 1"), "Port 1");
    const MidiObjectRef port2 = g_midi->addDestination(g_midi->addEntity(dev, "Port 2"), "Port 2");
    g_midi->notifySetupChanged();

    out.slotSysexTx(message.data(), int(message.size()));
    general.slotMidiPacketTx(&note);
    QCOMPARE(g_midi->sysexSent(), QList<QByteArray>{message});
    QCOMPARE(g_midi->sent().size(), 1);
    // Only port2 receives the note, because it is the entry the general output opened. The sysex
    // went through the device output.
    QCOMPARE(g_midi->sent().first().destination, port2);
    QCOMPARE(g_midi->sent().first().bytes, bytes("90 3C 40"));
    Q_UNUSED(port1);
}

void TestMidiAP::simulatedDeviceAnswersThroughAccessPoints()
{
    SimulatedDevice device;
    device.setFirmware(21, true, "0.9");
    SimVirtualPorts ports(&device, *g_midi);
    MidiAPdeviceIn in;
    MidiAPdeviceOut out;
    MidiAPout general;
    ApRecorder log(&in);
    ports.plugIn();

    // The query is the device header, 50 zero bytes, then one packet. The simulated device answers
    // with SimSysexCodec's status reply for its build, flag and version.
    QByteArray query =
        bytes("F0 00 01 55 7A 14 00") + QByteArray(50, '\0') + bytes("01 00 00 00 00 04 40 00 30 F7");
    out.slotSysexTx(query.data(), int(query.size()));
    QTRY_COMPARE(log.sysex.size(), 1);
    QCOMPARE(log.sysex.first(), SimSysexCodec::statusReply(21, true, "0.9"));

    MidiPacket note = packetOf(bytes("90 3C 40"));
    general.slotMidiPacketTx(&note);
    // A sensor report from the device arrives as a control change: sensor 1 with value 100 shows
    // as channel 0, controller 40.
    device.sendSensor(1, false, 100);
    QTRY_VERIFY(log.log.contains("cc 0 40 100"));

    // The device saw the query first, then the note from the general output.
    QCOMPARE(device.events().size(), 2);
    QCOMPARE(device.events().at(0).kind, SimEvent::FirmwareQuery);
    QCOMPARE(device.events().at(1).describe(), QString("expander 903c40"));
}

// The device menu picking the open entry again starts the query schedule afresh, as the editor wires it.
void TestMidiAP::reopeningRestartsTheFirmwareQuery()
{
    MidiAPdeviceIn in;
    DeviceManager dm;
    // Every sigConnected from the input restarts the DeviceManager schedule.
    QVERIFY(connect(&in, SIGNAL(sigConnected()), &dm, SLOT(slotConnected())));
    addEndpointPair("Tarsin", "Port 1");
    g_midi->notifySetupChanged();
    // Opening on the first list already starts the schedule with the full count. Two timeouts then
    // leave 1, which makes kQueryTries 3 here.
    QCOMPARE(dm.queriesLeft(), DeviceManager::kQueryTries);

    dm.slotFwQueryTimeout();
    dm.slotFwQueryTimeout();
    QCOMPARE(dm.queriesLeft(), 1);

    in.selectPort("Tarsin");
    QCOMPARE(dm.queriesLeft(), DeviceManager::kQueryTries);
    QVERIFY(dm.queryTimer()->isActive());
    QCOMPARE(dm.queryTimer()->interval(), DeviceManager::kFirstQueryMs);

    // A failed reopen starts nothing.
    dm.slotFwQueryTimeout();
    // The reopen fails at the input port, so no sigConnected follows, and the count stays where
    // the single timeout left it.
    g_midi->failNext(MidiVirtualBackend::Call::CreateInputPort);
    in.selectPort("Tarsin");
    QCOMPARE(dm.queriesLeft(), DeviceManager::kQueryTries - 1);
}

// The editor's own messages, built by its encoder, against the simulated device, in process.
void TestMidiAP::conversationWithTheSimulatedDevice()
{
    // Clears the encoder's state first, so the counts in the messages below start from reset.
    midi_sx_reset();
    standalone_info_clear();
    SimulatedDevice device;
    device.setFirmware(21, false, "0.9");
    SimVirtualPorts ports(&device, *g_midi);
    MidiAPdeviceIn in;
    MidiAPdeviceOut out;
    DeviceManager dm;
    QVERIFY(connect(&in, SIGNAL(sigConnected()), &dm, SLOT(slotConnected())));
    QVERIFY(connect(&in, SIGNAL(sigSysexRx(QByteArray&)), &dm, SLOT(slotSysexRx(QByteArray&))));
    QVERIFY(connect(&dm, SIGNAL(sigSysex(char*, int)), &out, SLOT(slotSysexTx(char*, int))));
    QSignalSpy status(&dm, SIGNAL(sigFirmwareStatus(int, bool, QString)));
    // plugIn opens both device ports and, through sigConnected, starts the schedule.
    ports.plugIn();

    // Fires the timeout directly instead of waiting out the first interval. The device's reply
    // arrives asynchronously, decodes to build 21, flag clear and "0.9", and stops the timer.
    dm.slotFwQueryTimeout();
    QTRY_COMPARE(status.count(), 1);
    QCOMPARE(status.first(), (QList<QVariant>{21, false, QString("0.9")}));
    QVERIFY(!dm.queryTimer()->isActive());

    // Uploads: two scene records and the settings block, as the editor builds them.
    QByteArray records(2 * SCENE_RECORD_LEN, '\0');
    // Fills with i * 7 truncated to a byte, so the two records differ and appear distinctly in the
    // device's hex dump.
    for (int i = 0; i < records.size(); ++i)
        records[i] = char(i * 7);
    QByteArray settings(15, '\0');
    settings[11] = 5;
    // Each send_ call builds a message in the encoder's buffer. It is read back through
    // midi_sysex_data() and midi_sysex_len() and sent right away, before the next build.
    QVERIFY(send_standalone_image(reinterpret_cast<const unsigned char*>(records.constData()), 2));
    out.slotSysexTx(reinterpret_cast<char*>(midi_sysex_data()), midi_sysex_len());
    QVERIFY(send_standalone_settings(reinterpret_cast<const unsigned char*>(settings.constData()), 15));
    out.slotSysexTx(reinterpret_cast<char*>(midi_sysex_data()), midi_sysex_len());
    // Quitting adds the standalone and tether messages after the uploads.
    dm.appQuitting();

    QStringList lines;
    for (const SimEvent& e : device.events())
        lines << e.describe();
    // The device logs every message in arrival order, and the image line lists each scene record
    // in hex.
    QCOMPARE(lines, (QStringList{"firmware-query",
                                 "image count=2 scenes=2 records=" + records.left(SCENE_RECORD_LEN).toHex() +
                                     "," + records.mid(SCENE_RECORD_LEN).toHex(),
                                 "settings count=2 block=" + settings.toHex(),
                                 "standalone state=1 save=0 count=2", "tether state=0 save=0 count=2"}));
}

QTEST_GUILESS_MAIN(TestMidiAP)
#include "tst_midiap.moc"
