// The ALSA sequencer backend: translation between sequencer events and MIDI bytes with events made up in
// memory, and the way the backend and the port lists behave where no sequencer exists.
//
// Run with TARSIN_MIDI=alsa (see CMakeLists.txt): the process-wide backend is asked for ALSA.

#include "deviceioentry.h"
#include "midialsabackend.h"
#include "midialsaevent.h"
#include "midiendpointtable.h"
#include "midiportmanager.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

// Lets events go in QTest data columns and be fetched by QFETCH.
Q_DECLARE_METATYPE(snd_seq_event_t)

namespace {

// A whole sysex message from F0 to F7, used as the external data of a sysex event.
const quint8 kSysex[] = {0xF0, 0x00, 0x21, 0x7E, 0x01, 0xF7};

// Zeroing the whole event leaves every field but the type at zero, so a sysex event without data
// has length 0.
snd_seq_event_t plain(snd_seq_event_type_t type)
{
    snd_seq_event_t e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    return e;
}

// The channel is cut to a byte; param and value keep their width, which the 14-bit, NRPN and bend
// rows need.
snd_seq_event_t control(snd_seq_event_type_t type, int channel, unsigned int param, int value)
{
    snd_seq_event_t e = plain(type);
    e.data.control.channel = quint8(channel);
    e.data.control.param = param;
    e.data.control.value = value;
    return e;
}

snd_seq_event_t note(snd_seq_event_type_t type, int channel, int key, int velocity)
{
    snd_seq_event_t e = plain(type);
    e.data.note.channel = quint8(channel);
    e.data.note.note = quint8(key);
    e.data.note.velocity = quint8(velocity);
    return e;
}

// The client and port an announcement names, which alsaForgetAnnounced compares with the table's
// objects.
snd_seq_event_t announcement(snd_seq_event_type_t type, int client, int port)
{
    snd_seq_event_t e = plain(type);
    e.data.addr.client = quint8(client);
    e.data.addr.port = quint8(port);
    return e;
}

// A sequencer client with one port that is source and destination, put in the table as the ALSA backend
// lists it (the same client and port numbers when the device comes back).
struct AlsaDevice
{
    // Table handles of the device's objects; 0 means none, which list relies on.
    MidiObjectRef device = 0;
    MidiObjectRef source = 0;
    MidiObjectRef destination = 0;

    // Puts a Device, its Entity on port 0, and a Source and a Destination under that entity. One
    // Object is reused and changed step by step, so all four share the client and name. The key
    // strings depend only on client and name, so listing the same device again gives the same
    // keys.
    static AlsaDevice put(MidiEndpointTable& table, int client, const QString& name)
    {
        MidiEndpointTable::Object o;
        o.client = client;
        o.type = MidiObjectType::Device;
        o.name = name;
        AlsaDevice d;
        d.device = table.put(QStringLiteral("C %1 %2").arg(client).arg(name), o);
        // The port is set only after the device is put, so the device entry keeps the Object's
        // default port.
        o.port = 0;
        o.type = MidiObjectType::Entity;
        o.parent = d.device;
        const MidiObjectRef entity = table.put(QStringLiteral("E %1:0 %2").arg(client).arg(name), o);
        o.parent = entity;
        o.type = MidiObjectType::Source;
        d.source = table.put(QStringLiteral("S %1:0 %2").arg(client).arg(name), o);
        o.type = MidiObjectType::Destination;
        d.destination = table.put(QStringLiteral("D %1:0 %2").arg(client).arg(name), o);
        return d;
    }
    // One listing between beginRefresh and endRefresh, as one rebuild of the lists. It returns the
    // first client's objects, client 20 in the test below.
    static AlsaDevice list(MidiEndpointTable& table, const QList<QPair<int, QString>>& clients)
    {
        table.beginRefresh();
        AlsaDevice first;
        for (const auto& client : clients) {
            const AlsaDevice d = put(table, client.first, client.second);
            if (first.device == 0)
                first = d;
        }
        table.endRefresh();
        return first;
    }
};

// Concatenates each event's bytes, used to check that translated events stand for the same MIDI.
QByteArray joined(const QVector<snd_seq_event_t>& events)
{
    QByteArray out;
    for (const snd_seq_event_t& e : events)
        out += alsaEventToBytes(e);
    return out;
}

} // namespace

class TestMidiAlsa : public QObject
{
    Q_OBJECT

private slots:
    void eventToBytes_data()
    {
        QTest::addColumn<snd_seq_event_t>("event");
        QTest::addColumn<QByteArray>("bytes");

        // Channel 2 gives status 92, key 60 is 3C and velocity 100 is 64.
        QTest::newRow("note on") << note(SND_SEQ_EVENT_NOTEON, 2, 60, 100) << QByteArray::fromHex("923c64");
        QTest::newRow("note off") << note(SND_SEQ_EVENT_NOTEOFF, 0, 60, 0) << QByteArray::fromHex("803c00");
        QTest::newRow("poly pressure")
            << note(SND_SEQ_EVENT_KEYPRESS, 15, 1, 2) << QByteArray::fromHex("af0102");
        QTest::newRow("controller") << control(SND_SEQ_EVENT_CONTROLLER, 5, 42, 127)
                                    << QByteArray::fromHex("b52a7f");
        QTest::newRow("program") << control(SND_SEQ_EVENT_PGMCHANGE, 1, 0, 9) << QByteArray::fromHex("c109");
        QTest::newRow("channel pressure")
            << control(SND_SEQ_EVENT_CHANPRESS, 3, 0, 64) << QByteArray::fromHex("d340");
        // Bend values are offset by 8192 and sent low 7 bits first. So −8192 gives 00 00, 0 gives
        // 8192 = 0x2000 as 00 40, and 8191 gives 16383 as 7F 7F.
        QTest::newRow("bend lowest") << control(SND_SEQ_EVENT_PITCHBEND, 0, 0, -8192)
                                     << QByteArray::fromHex("e00000");
        QTest::newRow("bend centre") << control(SND_SEQ_EVENT_PITCHBEND, 0, 0, 0)
                                     << QByteArray::fromHex("e00040");
        QTest::newRow("bend highest")
            << control(SND_SEQ_EVENT_PITCHBEND, 0, 0, 8191) << QByteArray::fromHex("e07f7f");
        // Two controller messages: the high 7 bits on controller 07, then the low 7 bits on 07 +
        // 0x20 = 27.
        QTest::newRow("14-bit controller")
            << control(SND_SEQ_EVENT_CONTROL14, 0, 7, 0x3FFF) << QByteArray::fromHex("b0077fb0277f");
        // Parameter 0x81 splits into high 01 and low 01 on controllers 63 and 62. Value 0x82
        // splits into 01 on 06 and 02 on 26.
        QTest::newRow("NRPN") << control(SND_SEQ_EVENT_NONREGPARAM, 1, 0x81, 0x82)
                              << QByteArray::fromHex("b16301b16201b10601b12602");
        // Position 0x81 is sent low 7 bits first: 01, then 01.
        QTest::newRow("song position")
            << control(SND_SEQ_EVENT_SONGPOS, 0, 0, 0x81) << QByteArray::fromHex("f20101");
        QTest::newRow("song select") << control(SND_SEQ_EVENT_SONGSEL, 0, 0, 3)
                                     << QByteArray::fromHex("f303");
        QTest::newRow("quarter frame")
            << control(SND_SEQ_EVENT_QFRAME, 0, 0, 0x21) << QByteArray::fromHex("f121");
        // These events carry no data and give a single status byte.
        QTest::newRow("tune request") << plain(SND_SEQ_EVENT_TUNE_REQUEST) << QByteArray::fromHex("f6");
        QTest::newRow("clock") << plain(SND_SEQ_EVENT_CLOCK) << QByteArray::fromHex("f8");
        QTest::newRow("start") << plain(SND_SEQ_EVENT_START) << QByteArray::fromHex("fa");
        QTest::newRow("stop") << plain(SND_SEQ_EVENT_STOP) << QByteArray::fromHex("fc");
        QTest::newRow("active sensing") << plain(SND_SEQ_EVENT_SENSING) << QByteArray::fromHex("fe");
        snd_seq_event_t sysex = plain(SND_SEQ_EVENT_SYSEX);
        // The event points at kSysex rather than copying it; the API takes a non-const pointer.
        snd_seq_ev_set_sysex(&sysex, sizeof kSysex, const_cast<quint8*>(kSysex));
        QTest::newRow("sysex") << sysex << QByteArray::fromHex("f000217e01f7");
        // Announcements of the sequencer have no MIDI form and give no bytes.
        QTest::newRow("announcement: no MIDI") << plain(SND_SEQ_EVENT_PORT_START) << QByteArray();
        QTest::newRow("sysex without data") << plain(SND_SEQ_EVENT_SYSEX) << QByteArray();
    }

    void eventToBytes()
    {
        QFETCH(snd_seq_event_t, event);
        QFETCH(QByteArray, bytes);
        QCOMPARE(alsaEventToBytes(event), bytes);
    }

    // Rows give a byte stream, the event types expected from it, and their translation back.
    void bytesToEvents_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<int>>("types");
        QTest::addColumn<QByteArray>("back"); // the bytes the events stand for

        QTest::newRow("messages of one packet")
            << QByteArray::fromHex("903c40b00764c005e00040")
            << QList<int>{SND_SEQ_EVENT_NOTEON, SND_SEQ_EVENT_CONTROLLER, SND_SEQ_EVENT_PGMCHANGE,
                          SND_SEQ_EVENT_PITCHBEND}
            << QByteArray::fromHex("903c40b00764c005e00040");
        // 3E 41 reuses the 90 status; translating back writes the status out again.
        QTest::newRow("running status")
            << QByteArray::fromHex("903c403e41") << QList<int>{SND_SEQ_EVENT_NOTEON, SND_SEQ_EVENT_NOTEON}
            << QByteArray::fromHex("903c40903e41");
        // A real-time byte inside a message comes out as its own event first, and the note-on
        // still completes around it.
        QTest::newRow("clock inside a message")
            << QByteArray::fromHex("90f83c40") << QList<int>{SND_SEQ_EVENT_CLOCK, SND_SEQ_EVENT_NOTEON}
            << QByteArray::fromHex("f8903c40");
        QTest::newRow("sysex between messages")
            << QByteArray::fromHex("b00764f0017ff7b00765")
            << QList<int>{SND_SEQ_EVENT_CONTROLLER, SND_SEQ_EVENT_SYSEX, SND_SEQ_EVENT_CONTROLLER}
            << QByteArray::fromHex("b00764f0017ff7b00765");
        // Data bytes with no status before them are dropped, and B0 07 lacks its value, so no
        // events come out.
        QTest::newRow("stray data and a cut message")
            << QByteArray::fromHex("0102b007") << QList<int>{} << QByteArray();
        QTest::newRow("system common")
            << QByteArray::fromHex("f20101f303f6")
            << QList<int>{SND_SEQ_EVENT_SONGPOS, SND_SEQ_EVENT_SONGSEL, SND_SEQ_EVENT_TUNE_REQUEST}
            << QByteArray::fromHex("f20101f303f6");
    }

    void bytesToEvents()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<int>, types);
        QFETCH(QByteArray, back);
        // The stream is given as a pointer and a length, as a received packet would be.
        const QVector<snd_seq_event_t> events =
            alsaEventsFromBytes(reinterpret_cast<const quint8*>(bytes.constData()), int(bytes.size()));
        QList<int> got;
        for (const snd_seq_event_t& e : events)
            got.append(e.type);
        QCOMPARE(got, types);
        QCOMPARE(joined(events), back);
    }

    void sysexLeavesInPieces()
    {
        // 600 bytes: F0, 598 data bytes of 33, then F7.
        QByteArray message(600, 0x33);
        message[0] = char(0xF0);
        message[599] = char(0xF7);
        const QVector<snd_seq_event_t> events = alsaEventsFromBytes(
            reinterpret_cast<const quint8*>(message.constData()), int(message.size()), 256);
        QCOMPARE(events.size(), 3);
        QCOMPARE(events.at(0).data.ext.len, 256u);
        QCOMPARE(events.at(2).data.ext.len, 88u);
        // Joined again, the pieces give back the whole message.
        QCOMPARE(joined(events), message);

        // An unfinished message goes as far as it came: the rest follows in the next packet.
        const QVector<snd_seq_event_t> head =
            alsaEventsFromBytes(reinterpret_cast<const quint8*>(message.constData()), 100, 256);
        QCOMPARE(head.size(), 1);
        QCOMPARE(joined(head), message.left(100));
    }

    // A device plugged in again comes back under the same client and port numbers, often before the lists
    // are rebuilt: the announcements of its exit and start still give it new handles, so that the port
    // lists reopen it; the announcements of another client leave it alone.
    void announcementsGiveAReturningDeviceNewHandles_data()
    {
        // Announcement types fed in order, all naming port 0 of the client below.
        QTest::addColumn<QList<int>>("types");
        QTest::addColumn<int>("client");
        // Whether client 20's source and destination get new handles at the next listing.
        QTest::addColumn<bool>("renewed");
        // Whether any call of alsaForgetAnnounced reports a change to the table.
        QTest::addColumn<bool>("changed");

        const int portExit = SND_SEQ_EVENT_PORT_EXIT;
        const int portStart = SND_SEQ_EVENT_PORT_START;
        QTest::newRow("port out and in again") << QList<int>{portExit, portStart} << 20 << true << true;
        QTest::newRow("client out and in again")
            << QList<int>{portExit, SND_SEQ_EVENT_CLIENT_EXIT, SND_SEQ_EVENT_CLIENT_START, portStart} << 20
            << true << true;
        // Client 21's announcements change the table, but client 20, the one compared, keeps its
        // handles.
        QTest::newRow("another client") << QList<int>{portExit, portStart} << 21 << false << true;
        // A port change counts as a change but gives no new handles.
        QTest::newRow("a port renamed") << QList<int>{int(SND_SEQ_EVENT_PORT_CHANGE)} << 20 << false << true;
        QTest::newRow("no announcement") << QList<int>{int(SND_SEQ_EVENT_NOTEON)} << 20 << false << false;
    }

    void announcementsGiveAReturningDeviceNewHandles()
    {
        QFETCH(QList<int>, types);
        QFETCH(int, client);
        QFETCH(bool, renewed);
        QFETCH(bool, changed);
        const QList<QPair<int, QString>> clients{{20, "Tarsin"}, {21, "Synth"}};
        MidiEndpointTable table;
        // The first listing holds the handles to compare; the second listing, after the
        // announcements, gives the same keys.
        const AlsaDevice before = AlsaDevice::list(table, clients);

        bool anyChange = false;
        for (int type : types)
            anyChange |= alsaForgetAnnounced(table, announcement(snd_seq_event_type_t(type), client, 0));
        QCOMPARE(anyChange, changed);

        const AlsaDevice after = AlsaDevice::list(table, clients);
        QCOMPARE(after.source != before.source, renewed);
        QCOMPARE(after.destination != before.destination, renewed);
        QCOMPARE(table.sources().size(), 2);
        QCOMPARE(table.count(), 8); // nothing stale: two devices of four objects
    }

    void withoutASequencerTheListsStayEmpty()
    {
        // The path needs a machine with no sequencer device, so it is skipped where one exists.
        if (QFileInfo::exists(QStringLiteral("/dev/snd/seq")))
            QSKIP("this machine has an ALSA sequencer; the path without one cannot be taken here");
        QVERIFY(!MidiAlsaBackend::open());

        // Asked for by TARSIN_MIDI, the backend that cannot start leaves MIDI off, with a log line.
        QCOMPARE(qgetenv("TARSIN_MIDI"), QByteArray("alsa"));
        // The expected warning is registered before instance() is first asked for, since that call
        // starts the backend and logs it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^TARSIN_MIDI=alsa: .*MIDI is off$"));
        QCOMPARE(MidiBackend::instance().name(), QString("none"));

        MidiPortManager manager;
        // The spies exist before start, so the lists it emits at once are caught.
        QSignalSpy deviceInput(&manager, &MidiPortManager::portListDeviceInput);
        QSignalSpy output(&manager, &MidiPortManager::portListOutput);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^deviceCreateClient error\\[\\d+\\]$"));
        manager.start();
        // Each list is emitted once, and its first argument is an empty DeviceIOList.
        QCOMPARE(deviceInput.count(), 1);
        QVERIFY(deviceInput.first().first().value<DeviceIOList>().isEmpty());
        QCOMPARE(output.count(), 1);
        QVERIFY(output.first().first().value<DeviceIOList>().isEmpty());
    }

    void backendsByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("created"); // empty: none
        QTest::newRow("virtual") << "virtual"
                                 << "virtual";
        QTest::newRow("none") << "none"
                              << "none";
        // A name no backend has gives a null backend, compared here as an empty name.
        QTest::newRow("unknown") << "coreaudio" << QString();
    }

    void backendsByName()
    {
        QFETCH(QString, name);
        QFETCH(QString, created);
        const std::unique_ptr<MidiBackend> backend = MidiBackend::create(name);
        QCOMPARE(backend ? backend->name() : QString(), created);
    }
};

QTEST_GUILESS_MAIN(TestMidiAlsa)
#include "tst_midialsa.moc"
