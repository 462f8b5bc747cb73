// End to end through a real JACK server of the test's own: the port lists follow a second JACK client
// that plays the device, and short messages and sysex of every size travel both ways.

#include "devicecommands.h"
#include "deviceioentry.h"
#include "devicemanager.h"
#include "jackmidilistener.h"
#include "jackserver.h"
#include "midijackbackend.h"
#include "midiportmanager.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <mutex>

namespace {

QByteArray sysexOf(int length)
{
    QByteArray bytes(length, 0);
    bytes[0] = char(0xF0);
    for (int i = 1; i < length - 1; ++i)
        bytes[i] = char((i * 7) & 0x7F);
    bytes[length - 1] = char(0xF7);
    return bytes;
}

// What the device's destination heard, event by event (receive thread in, test thread out).
struct Heard
{
    std::mutex mutex;
    QList<QByteArray> events;

    static void read(const MidiPacketList* list, void* context, void*)
    {
        auto* self = static_cast<Heard*>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        for (int i = 0; i < list->count; ++i)
            self->events.append(QByteArray(reinterpret_cast<const char*>(list->packets[i].data),
                                           int(list->packets[i].length)));
    }
    QList<QByteArray> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        QList<QByteArray> out;
        out.swap(events);
        return out;
    }
    int byteCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const QByteArray& e : std::as_const(events))
            n += int(e.size());
        return n;
    }
};

struct Completion
{
    std::atomic<int> count{0};
    static void done(MidiSysexRequest* request) { static_cast<Completion*>(request->context)->count++; }
};

} // namespace

class TestMidiJack : public QObject
{
    Q_OBJECT

private:
    JackServer jack;
    MidiJackBackend* editor = nullptr; // the process's backend, as the editor uses it
    std::unique_ptr<MidiJackBackend> device;
    std::unique_ptr<MidiPortManager> manager;
    MidiObjectRef deviceOut = 0;
    MidiObjectRef deviceIn = 0;
    Heard heard;

    DeviceIOEntry* deviceSource() const { return MidiPortManager::device_source_list.value(0); }
    DeviceIOEntry* deviceDestination() const { return MidiPortManager::device_destination_list.value(0); }

    // Connects `listener` beside the device's "MIDI in": it hears what the editor sends the device.
    void listenBesideTheDevice(JackMidiListener* listener)
    {
        QString error;
        QVERIFY2(listener->open(&error), qPrintable(error));
        QVERIFY2(listener->listenBeside(device->clientName() + QStringLiteral(":MIDI in"), &error),
                 qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(listener->isConnected(), 10000);
    }

private slots:
    void initTestCase()
    {
        if (!JackServer::installed())
            QSKIP(
                "jackd is not installed (Debian package jackd2): the JACK end-to-end tests cannot run here");
        QVERIFY2(jack.start(), qPrintable(jack.error()));

        std::unique_ptr<MidiBackend> backend =
            JackServer::retrying([]() { return MidiBackend::create(QStringLiteral("jack")); });
        QVERIFY2(backend, "the JACK backend does not reach the test's server");
        editor = static_cast<MidiJackBackend*>(&MidiBackend::install(std::move(backend)));
        QCOMPARE(editor->name(), QString("jack"));

        manager = std::make_unique<MidiPortManager>();
        QSignalSpy deviceInput(manager.get(), &MidiPortManager::portListDeviceInput);
        manager->start();
        QCOMPARE(deviceInput.count(), 1);
        QVERIFY(MidiPortManager::device_source_list.isEmpty());
    }

    void cleanupTestCase()
    {
        manager.reset();
        device.reset();
        // The editor's backend ends with the process, as in the editor; the server goes now.
        jack.stop();
    }

    void listsFollowTheDeviceArriving()
    {
        device = JackServer::retrying([]() { return MidiJackBackend::open(QStringLiteral("Tarsin")); });
        QVERIFY(device);
        MidiClientRef client = 0;
        QCOMPARE(device->createClient("device", nullptr, nullptr, &client), int(kMidiOk));
        QCOMPARE(device->createSource(client, "MIDI out", &deviceOut), int(kMidiOk));
        QCOMPARE(device->createDestination(client, "MIDI in", Heard::read, &heard, &deviceIn), int(kMidiOk));

        // The registrations reach the main thread as setup changes; the lists follow.
        QTRY_COMPARE_WITH_TIMEOUT(MidiPortManager::device_source_list.size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(MidiPortManager::device_destination_list.size(), 1, 10000);
        QCOMPARE(deviceSource()->displayName, QString("Tarsin"));
        QCOMPARE(deviceSource()->sysName, device->clientName() + " MIDI out");
        QCOMPARE(deviceDestination()->sysName, device->clientName() + " MIDI in");
        // The editor's own ports are never listed.
        for (const DeviceIOEntry* entry : std::as_const(MidiPortManager::port_source_list))
            QVERIFY(!entry->sysName.startsWith(editor->clientName()));
        deviceSource()->openMidiPort();
        deviceDestination()->openMidiPort();
    }

    void shortMessagesBothWays()
    {
        QVERIFY(deviceSource() && deviceDestination());
        MidiPacket packet;
        packet.length = 3;
        packet.data[0] = 0xB0;
        packet.data[1] = 0x07;
        packet.data[2] = 0x64;
        deviceDestination()->slotMidiPacket(&packet);
        QTRY_COMPARE_WITH_TIMEOUT(heard.byteCount(), 3, 10000);
        QCOMPARE(heard.take(), QList<QByteArray>{QByteArray::fromHex("b00764")});

        QList<QByteArray> received;
        connect(deviceSource(), &DeviceIOEntry::sigMidiPacketRx, this, [&](MidiPacket* p) {
            received.append(QByteArray(reinterpret_cast<const char*>(p->data), p->length));
        });
        const QByteArray cc = QByteArray::fromHex("b52a40");
        QCOMPARE(device->sourceSend(deviceOut, reinterpret_cast<const quint8*>(cc.constData()), 3),
                 int(kMidiOk));
        QTRY_COMPARE_WITH_TIMEOUT(received, QList<QByteArray>{cc}, 10000);
        disconnect(deviceSource(), nullptr, this, nullptr);
    }

    void sysex_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("300 bytes") << 300;
        QTest::newRow("28,571 bytes") << 28571;
        QTest::newRow("73,922 bytes") << 73922;
    }

    void sysex()
    {
        QFETCH(int, length);
        QVERIFY(deviceSource() && deviceDestination());
        const QByteArray message = sysexOf(length);

        // Editor to device: the entry's copy leaves in pieces, first with F0, last with F7.
        QByteArray buffer = message;
        deviceDestination()->slotSysexTxIO(buffer.data(), int(buffer.size()));
        buffer.fill(0);
        QTRY_COMPARE_WITH_TIMEOUT(heard.byteCount(), length, 10000);
        const QList<QByteArray> pieces = heard.take();
        QCOMPARE(quint8(pieces.first().at(0)), quint8(0xF0));
        QCOMPARE(quint8(pieces.last().back()), quint8(0xF7));
        QByteArray joined;
        for (const QByteArray& piece : pieces)
            joined += piece;
        QCOMPARE(joined, message);
        if (length > 40000)
            QVERIFY2(pieces.size() > 1, "a message beyond JACK's event limit leaves in several pieces");
        QVERIFY(editor->flushSysex(10000));

        // Device to editor: reassembled by the entry and delivered once, whole, on the main thread.
        QList<QByteArray> received;
        connect(deviceSource(), &DeviceIOEntry::sigSysexRx, this,
                [&](const QByteArray& sysex) { received.append(sysex); });
        Completion completion;
        MidiSysexRequest request;
        request.data = reinterpret_cast<const quint8*>(message.constData());
        request.length = quint32(message.size());
        request.completion = Completion::done;
        request.context = &completion;
        QCOMPARE(device->sourceSendSysex(deviceOut, &request), int(kMidiOk));
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 10000);
        QCOMPARE(received.first(), message);
        QTRY_COMPARE_WITH_TIMEOUT(completion.count.load(), 1, 10000);
        QVERIFY(request.complete.load());
        disconnect(deviceSource(), nullptr, this, nullptr);
    }

    // A flush ends once the message has reached its receivers, not once it is in the editor's port: the
    // quit commands are flushed so that they have arrived before the editor's ports go.
    void flushedSysexHasReachedItsReceivers()
    {
        QVERIFY(deviceDestination());
        JackMidiListener listener;
        listenBesideTheDevice(&listener);
        if (QTest::currentTestFailed())
            return;
        const QByteArray message = sysexOf(43);
        for (int round = 0; round < 20; ++round) {
            QByteArray buffer = message;
            deviceDestination()->slotSysexTxIO(buffer.data(), int(buffer.size()));
            QVERIFY(editor->flushSysex(10000));
            QCOMPARE(listener.take(), QList<QByteArray>{message});
        }
        QTRY_COMPARE_WITH_TIMEOUT(heard.byteCount(), 20 * int(message.size()), 10000);
        heard.take();
    }

    // The quit's two commands have reached the device when appQuitting() returns: the editor's ports go
    // right after it, and a server whose graph then changes may skip the device's client in the cycle that
    // would have carried commands still waiting. So what the device heard is read at once, as the ports'
    // release would follow.
    void quitCommandsHaveArrivedWhenTheQuitGoesOn()
    {
        QVERIFY(deviceDestination());
        JackMidiListener listener;
        listenBesideTheDevice(&listener);
        if (QTest::currentTestFailed())
            return;
        DeviceManager deviceManager;
        connect(&deviceManager, &DeviceManager::sigSysex, this,
                [this](char* bytes, int length) { deviceDestination()->slotSysexTxIO(bytes, length); });
        char* bytes = nullptr;
        int length = 0;
        QVERIFY(t_device_standalone(&bytes, &length, 1, 0));
        const QByteArray standalone(bytes, length);
        QVERIFY(t_device_tether(&bytes, &length, 0, 0));
        const QByteArray tether(bytes, length);
        for (int quit = 0; quit < 10; ++quit) {
            deviceManager.appQuitting();
            QCOMPARE(listener.take(), (QList<QByteArray>{standalone, tether}));
        }
        // The device's own destination heard them too (and maybe the late end of a row before).
        QTRY_VERIFY_WITH_TIMEOUT(heard.byteCount() >= 10 * int(standalone.size() + tether.size()), 10000);
        heard.take();
    }

    void shortMessagesWaitForALongSysexToEnd()
    {
        QVERIFY(deviceDestination());
        const QByteArray message = sysexOf(73922);
        QByteArray buffer = message;
        deviceDestination()->slotSysexTxIO(buffer.data(), int(buffer.size()));
        MidiPacket packet;
        packet.length = 3;
        packet.data[0] = 0x90;
        packet.data[1] = 0x3C;
        packet.data[2] = 0x40;
        deviceDestination()->slotMidiPacket(&packet);
        QTRY_COMPARE_WITH_TIMEOUT(heard.byteCount(), int(message.size()) + 3, 10000);
        const QList<QByteArray> events = heard.take();
        QCOMPARE(events.last(), QByteArray::fromHex("903c40"));
    }

    void pendingSysexLeavesBeforeTheBackendEnds()
    {
        QVERIFY(device);
        // A program that quits right after sending (the quit commands) still gets its bytes out.
        std::unique_ptr<MidiJackBackend> quitting =
            JackServer::retrying([]() { return MidiJackBackend::open(QStringLiteral("quitting")); });
        QVERIFY(quitting);
        MidiClientRef client = 0;
        QCOMPARE(quitting->createClient("quitting", nullptr, nullptr, &client), int(kMidiOk));
        MidiObjectRef destination = 0;
        for (MidiObjectRef d : quitting->destinations()) {
            if (quitting->objectName(d) == QLatin1String("MIDI in"))
                destination = d;
        }
        QVERIFY(destination != 0);
        const QByteArray message = sysexOf(73922);
        Completion completion;
        MidiSysexRequest request;
        request.destination = destination;
        request.data = reinterpret_cast<const quint8*>(message.constData());
        request.length = quint32(message.size());
        request.completion = Completion::done;
        request.context = &completion;
        QCOMPARE(quitting->sendSysex(&request), int(kMidiOk));
        quitting.reset();
        QCOMPARE(completion.count.load(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(heard.byteCount(), int(message.size()), 10000);
        QByteArray joined;
        for (const QByteArray& piece : heard.take())
            joined += piece;
        QCOMPARE(joined, message);
    }

    void unplugReportsTheOpenEntriesOffline()
    {
        QVERIFY(deviceSource() && deviceDestination());
        QSignalSpy sourceOffline(deviceSource(), &DeviceIOEntry::sigDeviceOffline);
        QSignalSpy destinationOffline(deviceDestination(), &DeviceIOEntry::sigDeviceOffline);
        device.reset(); // the device's client leaves the server
        QTRY_VERIFY_WITH_TIMEOUT(MidiPortManager::device_source_list.isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(MidiPortManager::device_destination_list.isEmpty(), 10000);
        QCOMPARE(sourceOffline.count(), 1);
        QCOMPARE(destinationOffline.count(), 1);
    }

    void automaticChoice()
    {
        if (QFileInfo::exists(QStringLiteral("/dev/snd/seq")))
            QSKIP("this machine has an ALSA sequencer, which the automatic choice prefers");
        // No sequencer, a JACK server answers: JACK.
        const std::unique_ptr<MidiBackend> chosen = JackServer::retrying([]() {
            std::unique_ptr<MidiBackend> backend = MidiBackend::createAutomatically();
            return backend->name() == QLatin1String("jack") ? std::move(backend) : nullptr;
        });
        QVERIFY(chosen);
    }

    void noServerNoBackend()
    {
        // The server ends, and its name stays the test's while its absence is checked: given back, the name
        // is free for another test program to start a server under.
        jack.stopProcess();
        QVERIFY(!MidiJackBackend::open(QStringLiteral("late")));
        if (!QFileInfo::exists(QStringLiteral("/dev/snd/seq")))
            QCOMPARE(MidiBackend::createAutomatically()->name(), QString("none"));
        jack.stop();
    }
};

QTEST_GUILESS_MAIN(TestMidiJack)
#include "tst_midijack.moc"
