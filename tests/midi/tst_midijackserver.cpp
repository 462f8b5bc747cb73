// The JACK server ends while the backend uses it: the backend says so with a setup change, and once a server
// answers again under the same name it works through a new client, with its ports registered again and the
// other clients' ports listed. libjack's shutdown callback, held where it has marked its client dead, never
// reaches a backend destroyed meanwhile (a use after free under AddressSanitizer). A server that stops
// running the backend's client without ending is said once in the log, and the backend opens a new client
// instead of queueing what is sent for good. On a server of the test's own, stopped and started (or held and
// let go) by its process id.

#include "jackserver.h"
#include "midijackbackend.h"

#include <QRegularExpression>
#include <QTest>

#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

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
    std::atomic<bool> armed{false};
    std::atomic<bool> atReturn{false};
    std::atomic<bool> holding{false};
    std::atomic<bool> released{false};
    std::atomic<bool> returned{false};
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

// Keeps the log lines printed while it exists (from any thread), and passes every line on.
class LogLines
{
public:
    LogLines()
    {
        current_ = this;
        previous_ = qInstallMessageHandler(handle);
    }
    ~LogLines()
    {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    int count(const QString& pattern)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return int(lines_.filter(QRegularExpression(pattern)).size());
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        {
            std::lock_guard<std::mutex> lock(current_->mutex_);
            current_->lines_.append(message);
        }
        current_->previous_(type, context, message);
    }
    static inline LogLines* current_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    std::mutex mutex_;
    QStringList lines_;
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
        MidiJackBackend::shutdownStallPoint = &ShutdownHold::point;
        MidiJackBackend::reconnectPoint = &ReconnectRounds::point;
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

    // The server is held (stopped by a signal, as a server that hangs is) long enough for the backend to see
    // its client stand still: a send says so in the log once and fails instead of queueing, the window is
    // not told that the server stopped, and once the server runs again the backend works through a new
    // client with its ports registered again.
    void aClientTheServerStopsRunningIsOpenedAgain()
    {
        JackServer jack;
        QVERIFY2(jack.start(), qPrintable(jack.error()));
        std::unique_ptr<MidiJackBackend> backend =
            JackServer::retrying([] { return MidiJackBackend::open(QStringLiteral("held")); });
        QVERIFY(backend);
        int notified = 0;
        MidiClientRef client = 0;
        QCOMPARE(backend->createClient("held", &Notifications::count, &notified, &client), int(kMidiOk));
        MidiObjectRef own = 0;
        QCOMPARE(backend->createSource(client, "own out", &own), int(kMidiOk));
        quint8 note[] = {0x90, 60, 100};
        QCOMPARE(backend->sourceSend(own, note, 3), int(kMidiOk));

        const QString stalled = QStringLiteral("has not run the editor's client held for \\d+ ms");
        const QString again = QStringLiteral("the editor's client is held again");
        LogLines log;
        QCOMPARE(::kill(pid_t(jack.processId()), SIGSTOP), 0);
        // A held server ignores the end that a failure below brings it: it runs again first.
        struct Continue
        {
            pid_t pid;
            ~Continue() { ::kill(pid, SIGCONT); }
        } continueAtTheEnd{pid_t(jack.processId())};
        // Sent while the counter stands still; the ones after the report find no client.
        QTRY_COMPARE_WITH_TIMEOUT(backend->sourceSend(own, note, 3), int(kMidiNoServer),
                                  MidiJackBackend::kStalledMs * 10);
        QCOMPARE(backend->sourceSend(own, note, 3), int(kMidiNoServer));
        QVERIFY(backend->serverRunning());
        notified = 0;
        QCOMPARE(::kill(pid_t(jack.processId()), SIGCONT), 0);

        QTRY_VERIFY_WITH_TIMEOUT(log.count(again) == 1 && notified > 0, 30000);
        QCOMPARE(backend->ownPortNames(), QStringList{"own out"});
        QCOMPARE(backend->sourceSend(own, note, 3), int(kMidiOk));
        QCOMPARE(log.count(stalled), 1);
        QVERIFY(backend->serverRunning());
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

    // libjack's thread is held as the shutdown callback returns while the reconnecting thread has its first
    // rounds: let go, the thread ends, and once the server runs again the backend works through a new
    // client. A first open while that thread is still inside libjack's shutdown has libjack end the thread
    // there, and every later open that reaches a server waits for good.
    void reconnectsAfterAShutdownCallbackThatReturnsLate()
    {
        JackServer jack;
        QVERIFY2(jack.start(), qPrintable(jack.error()));
        std::unique_ptr<MidiJackBackend> backend =
            JackServer::retrying([] { return MidiJackBackend::open(QStringLiteral("late")); });
        QVERIFY(backend);
        int notified = 0;
        MidiClientRef client = 0;
        QCOMPARE(backend->createClient("late", &Notifications::count, &notified, &client), int(kMidiOk));
        MidiObjectRef own = 0;
        QCOMPARE(backend->createSource(client, "own out", &own), int(kMidiOk));

        ShutdownHold& hold = ShutdownHold::instance();
        hold.reset();
        hold.atReturn.store(true);
        hold.armed.store(true);
        struct Disarm
        {
            ~Disarm() { ShutdownHold::instance().armed.store(false); }
        } disarmAtTheEnd;
        ReconnectRounds::count.store(0);
        jack.stopProcess();
        QTRY_VERIFY_WITH_TIMEOUT(hold.holding.load(), 20000);
        // The setup change is posted before the hold: the main thread starts the reconnecting thread.
        QTRY_VERIFY_WITH_TIMEOUT(!backend->serverRunning() && ReconnectRounds::count.load() >= 3, 20000);
        hold.released.store(true);

        notified = 0;
        QVERIFY2(jack.startAgain(), qPrintable(jack.error()));
        QTRY_VERIFY_WITH_TIMEOUT(backend->serverRunning() && notified > 0, 20000);
        QVERIFY(hold.returned.load());
        QCOMPARE(backend->ownPortNames(), QStringList{"own out"});
        quint8 note[] = {0x90, 60, 100};
        QCOMPARE(backend->sourceSend(own, note, 3), int(kMidiOk));
    }
};

QTEST_GUILESS_MAIN(TestMidiJackServer)
#include "tst_midijackserver.moc"
