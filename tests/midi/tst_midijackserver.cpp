// The JACK server ends while the backend uses it: the backend says so with a setup change, and once a server
// answers again under the same name it works through a new client, with its ports registered again and the
// other clients' ports listed. libjack's shutdown callback, held where it has marked its client dead, never
// reaches a backend destroyed meanwhile (a use after free under AddressSanitizer). On a server of the
// test's own, stopped and started by its process id.

#include "jackserver.h"
#include "midijackbackend.h"

#include <QTest>

#include <jack/jack.h>
#include <jack/midiport.h>
#include <unistd.h>

#include <atomic>

namespace {

// Holds libjack's thread in the shutdown callback until the test lets it go, and tells when the callback
// returned.
struct ShutdownHold
{
    static ShutdownHold& instance()
    {
        static ShutdownHold hold;
        return hold;
    }
    static void point(bool done)
    {
        ShutdownHold& self = instance();
        if (done) {
            self.returned.store(true);
            return;
        }
        self.holding.store(true);
        while (self.armed.load() && !self.released.load())
            ::usleep(200);
    }
    std::atomic<bool> armed{false};
    std::atomic<bool> holding{false};
    std::atomic<bool> released{false};
    std::atomic<bool> returned{false};
};

struct Notifications
{
    static void count(const MidiNotification*, void* context) { ++*static_cast<int*>(context); }
};

// Another client with one MIDI output port, as a device is.
struct Peer
{
    ~Peer()
    {
        if (client)
            jack_client_close(client);
    }
    bool open()
    {
        client = jack_client_open("peer", JackNoStartServer, nullptr);
        return client && jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0) &&
               jack_activate(client) == 0;
    }
    jack_client_t* client = nullptr;
};

void ignore(const MidiPacketList*, void*, void*) {}

bool lists(MidiJackBackend& backend, const QString& name)
{
    for (const MidiObjectRef source : backend.sources()) {
        if (backend.objectName(backend.endpointEntity(source)) == name)
            return true;
    }
    return false;
}

} // namespace

class TestMidiJackServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!JackServer::installed())
            QSKIP("jackd is not installed (Debian package jackd2): the JACK server tests cannot run here");
        MidiJackBackend::shutdownStallPoint = &ShutdownHold::point;
    }

    // Stopped, the server takes the backend's endpoints with it; started again, it gets the backend's ports
    // back under their names, and a device on it is listed.
    void aServerThatComesBackIsUsedAgain()
    {
        JackServer jack;
        QVERIFY2(jack.start(), qPrintable(jack.error()));
        std::unique_ptr<MidiJackBackend> backend =
            JackServer::retrying([] { return MidiJackBackend::open(QStringLiteral("returning")); });
        QVERIFY(backend);
        int notified = 0;
        MidiClientRef client = 0;
        QCOMPARE(backend->createClient("returning", &Notifications::count, &notified, &client), int(kMidiOk));
        MidiPortRef input = 0;
        QCOMPARE(backend->createInputPort(client, "device in", ignore, nullptr, &input), int(kMidiOk));
        MidiObjectRef own = 0;
        QCOMPARE(backend->createSource(client, "own out", &own), int(kMidiOk));
        QVERIFY(backend->serverRunning());
        {
            Peer peer;
            QVERIFY(JackServer::retrying([&] { return peer.open(); }));
            QTRY_VERIFY(lists(*backend, QStringLiteral("out")));
        }

        for (int round = 0; round < 2; ++round) {
            notified = 0;
            jack.stopProcess();
            QTRY_VERIFY_WITH_TIMEOUT(!backend->serverRunning() && notified > 0, 20000);
            QVERIFY(backend->sources().isEmpty());
            quint8 note[] = {0x90, 60, 100};
            QCOMPARE(backend->sourceSend(own, note, 3), int(kMidiNoServer));

            notified = 0;
            QVERIFY2(jack.startAgain(), qPrintable(jack.error()));
            QTRY_VERIFY_WITH_TIMEOUT(backend->serverRunning() && notified > 0, 20000);
            QCOMPARE(backend->ownPortNames(), (QStringList{"device in", "own out"}));
            QCOMPARE(backend->sourceSend(own, note, 3), int(kMidiOk));
            Peer peer;
            QVERIFY(JackServer::retrying([&] { return peer.open(); }));
            QTRY_VERIFY(lists(*backend, QStringLiteral("out")));
        }
        QCOMPARE(backend->disposePort(input), int(kMidiOk));
        QCOMPARE(backend->disposeEndpoint(own), int(kMidiOk));
        QCOMPARE(backend->ownPortNames(), QStringList());
    }

    // The backend is destroyed while libjack's thread is held in the shutdown callback, after it marked the
    // client dead: let go, the callback ends without touching the destroyed backend.
    void destroyedWhileTheShutdownCallbackRuns()
    {
        JackServer jack;
        QVERIFY2(jack.start(), qPrintable(jack.error()));
        std::unique_ptr<MidiJackBackend> backend =
            JackServer::retrying([] { return MidiJackBackend::open(QStringLiteral("ending")); });
        QVERIFY(backend);
        int notified = 0;
        MidiClientRef client = 0;
        QCOMPARE(backend->createClient("ending", &Notifications::count, &notified, &client), int(kMidiOk));
        MidiObjectRef own = 0;
        QCOMPARE(backend->createSource(client, "own out", &own), int(kMidiOk));

        ShutdownHold& hold = ShutdownHold::instance();
        hold.armed.store(true);
        jack.stopProcess();
        QTRY_VERIFY_WITH_TIMEOUT(hold.holding.load(), 20000);
        backend.reset();
        hold.released.store(true);
        QTRY_VERIFY_WITH_TIMEOUT(hold.returned.load(), 20000);
        hold.armed.store(false);
        QCOMPARE(notified, 0);
    }
};

QTEST_GUILESS_MAIN(TestMidiJackServer)
#include "tst_midijackserver.moc"
