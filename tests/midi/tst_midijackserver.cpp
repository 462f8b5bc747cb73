// The JACK server ends while the backend uses it: the backend says so with a setup change, and once a server
// answers again under the same name it works through a new client, with its ports registered again and the
// other clients' ports listed. libjack's shutdown callback, held where it has marked its client dead, never
// reaches a backend destroyed meanwhile (a use after free under AddressSanitizer), and a server that ends
// while the stall watch's probe has its client open frees neither the probe's client nor the backend's
// under them; nor does a probe started while our dead client is still open. A server that stops running the
// backend's client without ending is said once in the log, and the backend opens a new client instead of
// queueing what is sent for good. On a server of the test's own, stopped and started (or held and let go) by
// its process id.

#include "jackserver.h"
#include "logrecorder.h"
#include "midijackbackend.h"

#include <QRegularExpression>
#include <QTest>

#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace {

// Holds libjack's thread in the shutdown callback until the test lets it go (where it has marked its client
// dead, or, with `atReturn`, as it returns), and tells when the callback returned.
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
        if (done == self.atReturn.load()) {
            self.holding.store(true);
            while (self.armed.load() && !self.released.load())
                ::usleep(200);
        }
        if (done)
            self.returned.store(true);
    }
    void reset()
    {
        for (std::atomic<bool>* flag : {&armed, &atReturn, &holding, &released, &returned})
            flag->store(false);
    }
    // Holds from its making to its end, also when the row fails on the way: a thread still held then
    // would hold the next row's server end too.
    struct Armed
    {
        explicit Armed(bool holdAtReturn)
        {
            ShutdownHold& hold = instance();
            hold.reset();
            hold.atReturn.store(holdAtReturn);
            hold.armed.store(true);
        }
        ~Armed() { instance().armed.store(false); }
        Armed(const Armed&) = delete;
        Armed& operator=(const Armed&) = delete;
    };
    std::atomic<bool> armed{false};
    std::atomic<bool> atReturn{false};
    std::atomic<bool> holding{false};
    std::atomic<bool> released{false};
    std::atomic<bool> returned{false};
};

// Holds the stall watch's probe once its client is open, until the test lets it go, and tells when the
// probe's thread has ended.
struct ProbeHold
{
    static void point(bool done)
    {
        if (done) {
            ended.store(true);
            return;
        }
        holding.store(true);
        while (armed.load() && !released.load())
            ::usleep(200);
    }
    static void reset()
    {
        for (std::atomic<bool>* flag : {&armed, &holding, &released, &ended})
            flag->store(false);
    }
    static inline std::atomic<bool> armed{false};
    static inline std::atomic<bool> holding{false};
    static inline std::atomic<bool> released{false};
    static inline std::atomic<bool> ended{false};
};

// The process callback of the slot table in use when the test armed it returns at once from then on, as in
// a client that the server stopped running, so that the stall watch starts its probe; the tables of later
// clients run as usual.
struct SkipCycles
{
    static inline std::atomic<bool> armed{false};
    static inline std::atomic<const MidiJackSlots*> skipped{nullptr};
    static bool point(const MidiJackSlots* table)
    {
        const MidiJackSlots* none = nullptr;
        if (armed.load())
            skipped.compare_exchange_strong(none, table);
        return table != skipped.load();
    }
    ~SkipCycles()
    {
        armed.store(false);
        skipped.store(nullptr);
    }
};

// Counts the reconnecting thread's rounds.
struct ReconnectRounds
{
    static void point() { count.fetch_add(1); }
    static inline std::atomic<int> count{0};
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

// A server of the test's own and, on it, a backend with a client of `name` and a source of its own, "own
// out". The backend ends before the server.
struct ServedBackend
{
    JackServer jack;
    std::unique_ptr<MidiJackBackend> backend;
    int notified = 0;
    MidiClientRef client = 0;
    MidiObjectRef own = 0;

    void open(const char* name)
    {
        QVERIFY2(jack.start(), qPrintable(jack.error()));
        backend = JackServer::retrying([name] { return MidiJackBackend::open(QString::fromLatin1(name)); });
        QVERIFY(backend);
        QCOMPARE(backend->createClient(name, &Notifications::count, &notified, &client), int(kMidiOk));
        QCOMPARE(backend->createSource(client, "own out", &own), int(kMidiOk));
    }
};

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
        MidiJackClient::shutdownStallPoint = &ShutdownHold::point;
        MidiJackClient::reconnectPoint = &ReconnectRounds::point;
        MidiJackClient::probePoint = &ProbeHold::point;
        MidiJackSlots::cyclePoint = &SkipCycles::point;
    }

    // Stopped, the server takes the backend's endpoints with it; started again, it gets the backend's ports
    // back under their names, and a device on it is listed.
    void aServerThatComesBackIsUsedAgain()
    {
        ServedBackend s;
        s.open("returning");
        if (QTest::currentTestFailed())
            return;
        MidiPortRef input = 0;
        QCOMPARE(s.backend->createInputPort(s.client, "device in", ignore, nullptr, &input), int(kMidiOk));
        QVERIFY(s.backend->serverRunning());
        {
            Peer peer;
            QVERIFY(JackServer::retrying([&] { return peer.open(); }));
            QTRY_VERIFY(lists(*s.backend, QStringLiteral("out")));
        }

        for (int round = 0; round < 2; ++round) {
            s.notified = 0;
            s.jack.stopProcess();
            QTRY_VERIFY_WITH_TIMEOUT(!s.backend->serverRunning() && s.notified > 0, 20000);
            QVERIFY(s.backend->sources().isEmpty());
            quint8 note[] = {0x90, 60, 100};
            QCOMPARE(s.backend->sourceSend(s.own, note, 3), int(kMidiNoServer));

            s.notified = 0;
            QVERIFY2(s.jack.startAgain(), qPrintable(s.jack.error()));
            QTRY_VERIFY_WITH_TIMEOUT(s.backend->serverRunning() && s.notified > 0, 20000);
            QCOMPARE(s.backend->ownPortNames(), (QStringList{"device in", "own out"}));
            QCOMPARE(s.backend->sourceSend(s.own, note, 3), int(kMidiOk));
            Peer peer;
            QVERIFY(JackServer::retrying([&] { return peer.open(); }));
            QTRY_VERIFY(lists(*s.backend, QStringLiteral("out")));
        }
        QCOMPARE(s.backend->disposePort(input), int(kMidiOk));
        QCOMPARE(s.backend->disposeEndpoint(s.own), int(kMidiOk));
        // A port the process callback may still be in stays registered, parked, until the cycles show that
        // it left; a loaded machine runs them late.
        QTRY_COMPARE_WITH_TIMEOUT(s.backend->ownPortNames(), QStringList(), 10000);
    }

    // The server is held (stopped by a signal, as a server that hangs is) long enough for the backend to see
    // its client stand still. That is no fault of our client's: it is kept, the graph counts as stalled
    // (said once in the log, and not as a server that stopped), sends are taken and wait, and once the
    // server runs again the same client works on.
    void aHeldServerKeepsOurClient()
    {
        ServedBackend s;
        s.open("held");
        if (QTest::currentTestFailed())
            return;
        quint8 note[] = {0x90, 60, 100};
        QCOMPARE(s.backend->sourceSend(s.own, note, 3), int(kMidiOk));
        const QString name = s.backend->clientName();

        const QString stalled = QStringLiteral("the MIDI graph has stood still");
        const QString runs = QStringLiteral("the MIDI graph runs again");
        LogRecorder log;
        QCOMPARE(::kill(pid_t(s.jack.processId()), SIGSTOP), 0);
        // A held server ignores the end that a failure below brings it: it runs again first.
        struct Continue
        {
            pid_t pid;
            ~Continue() { ::kill(pid, SIGCONT); }
        } continueAtTheEnd{pid_t(s.jack.processId())};
        QTRY_COMPARE_WITH_TIMEOUT(s.backend->linkState(), MidiBackend::LinkState::GraphStalled,
                                  MidiJackClient::kStalledMs * 10);
        for (int n = 0; n < 10; ++n)
            QCOMPARE(s.backend->sourceSend(s.own, note, 3), int(kMidiOk));
        QVERIFY(s.backend->serverRunning());
        QCOMPARE(::kill(pid_t(s.jack.processId()), SIGCONT), 0);

        QTRY_COMPARE_WITH_TIMEOUT(s.backend->linkState(), MidiBackend::LinkState::Running, 30000);
        QCOMPARE(log.matching(runs), 1);
        QCOMPARE(log.matching(stalled), 1);
        QCOMPARE(log.matching(QStringLiteral("opens a new client")), 0);
        QCOMPARE(s.backend->clientName(), name);
        QCOMPARE(s.backend->ownPortNames(), QStringList{"own out"});
        QCOMPARE(s.backend->sourceSend(s.own, note, 3), int(kMidiOk));
    }

    // The backend is destroyed while libjack's thread is held in the shutdown callback, after it marked the
    // client dead: let go, the callback ends without touching the destroyed backend.
    void destroyedWhileTheShutdownCallbackRuns()
    {
        ServedBackend s;
        s.open("ending");
        if (QTest::currentTestFailed())
            return;

        ShutdownHold& hold = ShutdownHold::instance();
        hold.armed.store(true);
        s.jack.stopProcess();
        QTRY_VERIFY_WITH_TIMEOUT(hold.holding.load(), 20000);
        s.backend.reset();
        hold.released.store(true);
        QTRY_VERIFY_WITH_TIMEOUT(hold.returned.load(), 20000);
        hold.armed.store(false);
        QCOMPARE(s.notified, 0);
    }

    // libjack's thread is held as the shutdown callback returns while the reconnecting thread has its first
    // rounds: let go, the thread ends, and once the server runs again the backend works through a new
    // client. A first open while that thread is still inside libjack's shutdown has libjack end the thread
    // there, and every later open that reaches a server waits for good.
    void reconnectsAfterAShutdownCallbackThatReturnsLate()
    {
        ServedBackend s;
        s.open("late");
        if (QTest::currentTestFailed())
            return;

        const ShutdownHold::Armed armed(true);
        ShutdownHold& hold = ShutdownHold::instance();
        ReconnectRounds::count.store(0);
        s.jack.stopProcess();
        QTRY_VERIFY_WITH_TIMEOUT(hold.holding.load(), 20000);
        // The setup change is posted before the hold: the main thread starts the reconnecting thread.
        QTRY_VERIFY_WITH_TIMEOUT(!s.backend->serverRunning() && ReconnectRounds::count.load() >= 3, 20000);
        hold.released.store(true);

        s.notified = 0;
        QVERIFY2(s.jack.startAgain(), qPrintable(s.jack.error()));
        QTRY_VERIFY_WITH_TIMEOUT(s.backend->serverRunning() && s.notified > 0, 20000);
        QVERIFY(hold.returned.load());
        QCOMPARE(s.backend->ownPortNames(), QStringList{"own out"});
        quint8 note[] = {0x90, 60, 100};
        QCOMPARE(s.backend->sourceSend(s.own, note, 3), int(kMidiOk));
    }

    // The server ends (killed, or stopped as its user would) while the stall watch's probe has its client
    // open, and comes back while the reconnecting thread tries to connect. libjack's first open after a
    // server's end closes and frees every client of the process still open: the probe's client is closed
    // first, with the care a dead client needs, and neither the probe nor the backend touches a freed client
    // (a crash inside libjack, or a use after free under AddressSanitizer). The backend works through a new
    // client once the server runs again.
    void aProbeOpenWhenTheServerEndsIsClosedBeforeTheNextOpen_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("then"); // 0: none
        QTest::newRow("killed") << int(SIGKILL) << 0;
        QTest::newRow("terminated") << int(SIGTERM) << 0;
        QTest::newRow("stopped, then killed") << int(SIGSTOP) << int(SIGKILL);
    }

    void aProbeOpenWhenTheServerEndsIsClosedBeforeTheNextOpen()
    {
        QFETCH(int, signal);
        QFETCH(int, then);
        ServedBackend s;
        s.open("probed");
        if (QTest::currentTestFailed())
            return;

        ProbeHold::reset();
        ProbeHold::armed.store(true);
        struct Release
        {
            ~Release() { ProbeHold::released.store(true); }
        } releaseAtTheEnd;
        const SkipCycles skip;
        SkipCycles::armed.store(true);
        QTRY_VERIFY_WITH_TIMEOUT(ProbeHold::holding.load(), MidiJackClient::kStalledMs * 15);

        ReconnectRounds::count.store(0);
        QCOMPARE(::kill(pid_t(s.jack.processId()), signal), 0);
        if (then != 0)
            QCOMPARE(::kill(pid_t(s.jack.processId()), then), 0);
        s.jack.stopProcess();
        QTRY_VERIFY_WITH_TIMEOUT(!s.backend->serverRunning() && ReconnectRounds::count.load() >= 3, 20000);
        s.notified = 0;
        QVERIFY2(s.jack.startAgain(), qPrintable(s.jack.error()));
        ProbeHold::released.store(true);
        QTRY_VERIFY_WITH_TIMEOUT(ProbeHold::ended.load(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!MidiJackClient::deadClientOpen(), 20000);

        QTRY_VERIFY_WITH_TIMEOUT(s.backend->serverRunning() && s.notified > 0, 30000);
        QCOMPARE(s.backend->ownPortNames(), QStringList{"own out"});
        quint8 note[] = {0x90, 60, 100};
        QCOMPARE(s.backend->sourceSend(s.own, note, 3), int(kMidiOk));
        {
            Peer peer;
            QVERIFY(JackServer::retrying([&] { return peer.open(); }));
            QTRY_VERIFY(lists(*s.backend, QStringLiteral("out")));
        }
    }

    // The server ends and, while libjack's thread is still inside our client's shutdown callback (so the
    // backend has not yet taken the end in), our cycles stand still long enough for the stall watch to start
    // its probe. The probe opens no client then: libjack's open would free our dead client under the thread
    // that is about to close it. The graph counts as stalled meanwhile, and once the callback has returned
    // and the server runs again the backend works through a new client.
    void noProbeOpensWhileOurDeadClientIsOpen()
    {
        ServedBackend s;
        s.open("early");
        if (QTest::currentTestFailed())
            return;

        const ShutdownHold::Armed armed(false);
        ShutdownHold& hold = ShutdownHold::instance();
        LogRecorder log;
        s.jack.stopProcess();
        QTRY_VERIFY_WITH_TIMEOUT(hold.holding.load(), 20000);
        const QString probing = QStringLiteral("a probe looks at the graph");
        QTRY_VERIFY_WITH_TIMEOUT(log.matching(probing) > 0, MidiJackClient::kStalledMs * 15);
        QTRY_COMPARE_WITH_TIMEOUT(s.backend->linkState(), MidiBackend::LinkState::GraphStalled,
                                  MidiJackClient::kStalledMs * 15);
        hold.released.store(true);

        s.notified = 0;
        QVERIFY2(s.jack.startAgain(), qPrintable(s.jack.error()));
        QTRY_VERIFY_WITH_TIMEOUT(s.backend->serverRunning() && s.notified > 0 &&
                                     s.backend->linkState() == MidiBackend::LinkState::Running,
                                 30000);
        QVERIFY(hold.returned.load());
        QCOMPARE(s.backend->ownPortNames(), QStringList{"own out"});
        quint8 note[] = {0x90, 60, 100};
        QCOMPARE(s.backend->sourceSend(s.own, note, 3), int(kMidiOk));
        QTRY_VERIFY_WITH_TIMEOUT(!MidiJackClient::deadClientOpen(), 20000);
    }
};

QTEST_GUILESS_MAIN(TestMidiJackServer)
#include "tst_midijackserver.moc"
