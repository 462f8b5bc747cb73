// A JACK process callback that stalls: the slot table's stall point holds the callback as it enters a slot
// or between handing a finished sysex message over and letting go of it, while the main thread lets go of
// ports, the server stops or the backend is destroyed. Nothing the callback may still hold is touched
// meanwhile, no request is completed twice (each completion frees its request, as the editor's does, so a
// late touch is a use after free), and the callback never runs on after the backend is gone. On a server
// of the test's own, with and without --sync.

#include "jackserver.h"
#include "midijackbackend.h"
#include "simprocess.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTest>
#include <QThread>

#include <jack/jack.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

using Site = MidiJackSlots::StallSite;

// Holds the process callback once, at the armed site (for an output slot or a hand-off: with the armed
// request), until the test lets it go, or, when asked, until the backend's end begins. It waits in a
// cancellation point, so that libjack can stop the thread there.
class Stall
{
public:
    static Stall& instance()
    {
        static Stall stall;
        return stall;
    }
    static void point(Site site, const MidiSysexRequest* request, const std::atomic<bool>& ending)
    {
        Stall& self = instance();
        ++self.calls_;
        if (!self.armed_.load() || site != self.site_ || (site != Site::Input && request != self.request_))
            return;
        self.armed_.store(false);
        self.holding_.store(true);
        // Runs as the thread unwinds when it is cancelled here.
        struct Unwind
        {
            bool left = false;
            ~Unwind()
            {
                if (!left)
                    instance().cancelled_.store(true);
                instance().holding_.store(false);
            }
        } unwind;
        while (!self.released_.load() && !(self.letGoOnEnding_ && ending.load()))
            ::usleep(200);
        unwind.left = true;
    }
    void arm(Site site, const MidiSysexRequest* request = nullptr, bool letGoOnEnding = false)
    {
        site_ = site;
        request_ = request;
        letGoOnEnding_ = letGoOnEnding;
        released_.store(false);
        cancelled_.store(false);
        armed_.store(true);
    }
    bool holding() const { return holding_.load(); }
    bool cancelled() const { return cancelled_.load(); }
    int calls() const { return calls_.load(); }
    void release() { released_.store(true); }

private:
    std::atomic<bool> armed_{false};
    Site site_ = Site::Output;
    const MidiSysexRequest* request_ = nullptr;
    bool letGoOnEnding_ = false;
    std::atomic<bool> released_{false};
    std::atomic<bool> holding_{false};
    std::atomic<bool> cancelled_{false};
    std::atomic<int> calls_{0};
};

// Lets the callback go at the end of the test, however it ends.
struct ReleaseAtEnd
{
    ~ReleaseAtEnd() { Stall::instance().release(); }
};

// Sysex sends whose completions free them and are counted by address. Those never completed stay: a backend
// that could not stop its callback keeps them.
class Requests
{
public:
    MidiSysexRequest* make(int length)
    {
        auto* data = new quint8[length];
        std::fill(data, data + length, quint8(0x11));
        data[0] = 0xF0;
        data[length - 1] = 0xF7;
        auto* request = new MidiSysexRequest;
        request->data = data;
        request->length = quint32(length);
        request->context = this;
        request->completion = [](MidiSysexRequest* r) {
            auto* self = static_cast<Requests*>(r->context);
            std::lock_guard<std::mutex> lock(self->mutex_);
            if (++self->counts_[r] == 1)
                destroy(r);
        };
        std::lock_guard<std::mutex> lock(mutex_);
        counts_.insert(request, 0);
        return request;
    }
    int completions(MidiSysexRequest* request)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return counts_.value(request);
    }
    int total()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int sum = 0;
        for (int count : std::as_const(counts_))
            sum += count;
        return sum;
    }

private:
    static void destroy(MidiSysexRequest* request)
    {
        delete[] request->data;
        delete request;
    }
    std::mutex mutex_;
    QHash<MidiSysexRequest*, int> counts_;
};

void ignore(const MidiPacketList*, void*, void*) {}

// What libjack reports of wrong calls (an unknown port, for one), from whatever thread made them.
struct JackErrors
{
    static JackErrors& instance()
    {
        static JackErrors errors;
        return errors;
    }
    static void report(const char* message)
    {
        std::lock_guard<std::mutex> lock(instance().mutex);
        instance().messages.append(QString::fromUtf8(message));
    }
    QStringList take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        QStringList out;
        out.swap(messages);
        return out;
    }
    std::mutex mutex;
    QStringList messages;
};

// Lets a stopped process go on, however the test ends.
struct Continue
{
    qint64 process;
    ~Continue() { ::kill(pid_t(process), SIGCONT); }
};

// The process callback of the slot table in use when the test armed it stops from then on, as in a client
// that the server stopped running: it returns at once (the server goes on with the graph), or, held, it
// never returns until the test lets it go (a synchronous server then waits for it, and with it the whole
// graph). It is held in a cancellation point, so that libjack's close can stop the thread there. The tables
// of later clients run as usual.
struct StopCycles
{
    static inline std::atomic<bool> armed{false};
    static inline std::atomic<bool> hold{false};
    static inline std::atomic<bool> released{false};
    static inline std::atomic<const MidiJackSlots*> stopped{nullptr};
    static bool point(const MidiJackSlots* table)
    {
        const MidiJackSlots* none = nullptr;
        if (armed.load())
            stopped.compare_exchange_strong(none, table);
        while (hold.load() && table == stopped.load() && !released.load())
            ::usleep(200);
        return table != stopped.load();
    }
    explicit StopCycles(bool holding)
    {
        released.store(false);
        hold.store(holding);
    }
    ~StopCycles()
    {
        armed.store(false);
        released.store(true);
        stopped.store(nullptr);
    }
};

// The link states the backend reported with its setup changes, in order, and the simulated device's ports.
struct Watched
{
    MidiJackBackend* backend = nullptr;
    QList<MidiBackend::LinkState> states;
    static void notify(const MidiNotification* notification, void* context)
    {
        auto* self = static_cast<Watched*>(context);
        if (notification->messageId != kMidiMsgSetupChanged)
            return;
        const MidiBackend::LinkState state = self->backend->linkState();
        if (self->states.isEmpty() || self->states.last() != state)
            self->states.append(state);
    }
    MidiObjectRef find(bool source, const QString& name)
    {
        const QList<MidiObjectRef> endpoints = source ? backend->sources() : backend->destinations();
        for (MidiObjectRef endpoint : endpoints) {
            if (backend->objectName(endpoint) == name)
                return endpoint;
        }
        return 0;
    }
};

// The simulated device with its device ports connected to an input and an output port of the editor's, its
// output first, so that on any server the device's client runs before ours. Each message the device receives
// is a line "received <hex>".
struct Wired
{
    MidiClientRef client = 0;
    MidiPortRef in = 0;
    MidiPortRef out = 0;
    MidiObjectRef deviceIn = 0;

    bool connect(Watched& watched)
    {
        MidiObjectRef deviceOut = 0;
        if (!QTest::qWaitFor(
                [&] {
                    return (deviceOut = watched.find(true, QStringLiteral("Tarsin Port 1 Out"))) != 0 &&
                           (deviceIn = watched.find(false, QStringLiteral("Tarsin Port 1 In"))) != 0;
                },
                20000))
            return false;
        return watched.backend->createInputPort(client, QStringLiteral("in"), ignore, nullptr, &in) ==
                   kMidiOk &&
               watched.backend->connectSource(in, deviceOut, nullptr) == kMidiOk &&
               watched.backend->createOutputPort(client, QStringLiteral("out"), &out) == kMidiOk &&
               watched.backend->connectDestination(out, deviceIn) == kMidiOk;
    }
};

QByteArray note(int number)
{
    return QByteArray::fromHex("90") + char(number) + char(0x40);
}

// The editor's backend, under the client name `name`, wired to the simulated device (see Wired) on a server
// of the test's own. Members end in the reverse order: the backend before the device and the server.
struct BesideTheDevice
{
    JackServer jack;
    SimProcess sim;
    std::unique_ptr<MidiJackBackend> editor;
    Watched watched;
    Wired wired;

    // Fails the test, which then returns, when any step fails.
    void start(bool synchronous, const char* name, int clientTimeoutMs = 10000)
    {
        QVERIFY2(jack.start(120000, 256, synchronous ? JackServer::Synchronous : JackServer::Asynchronous,
                            clientTimeoutMs),
                 qPrintable(jack.error()));
        QString error;
        QVERIFY2(sim.start({QStringLiteral("--raw")}, &error), qPrintable(error));
        editor = JackServer::retrying([name] { return MidiJackBackend::open(QString::fromLatin1(name)); });
        QVERIFY(editor);
        watched.backend = editor.get();
        QCOMPARE(editor->createClient(name, &Watched::notify, &watched, &wired.client), int(kMidiOk));
        QVERIFY(wired.connect(watched));
    }
    int send(const QByteArray& message)
    {
        return editor->send(wired.out, wired.deviceIn, reinterpret_cast<const quint8*>(message.constData()),
                            quint32(message.size()));
    }
};

void addServerRows(const char* what)
{
    QTest::newRow(qPrintable(QStringLiteral("%1, synchronous server").arg(what))) << true;
    QTest::newRow(qPrintable(QStringLiteral("%1, asynchronous server").arg(what))) << false;
}

} // namespace

class TestMidiJackStall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!JackServer::installed())
            QSKIP("jackd is not installed (Debian package jackd2): the JACK stall test cannot run here");
        MidiJackSlots::stallPoint = &Stall::point;
        MidiJackSlots::cyclePoint = &StopCycles::point;
    }

    // The device's client stops (SIGSTOP) upstream of ours: the graph stands still for it, which the backend
    // says, keeping its client; what is sent meanwhile is taken, waits, and arrives in order once the
    // device's client runs again.
    void aStoppedPeerHoldsTheGraph_data()
    {
        QTest::addColumn<bool>("synchronous");
        addServerRows("peer stopped");
    }

    void aStoppedPeerHoldsTheGraph()
    {
        QFETCH(bool, synchronous);
        BesideTheDevice beside;
        beside.start(synchronous, "held");
        if (QTest::currentTestFailed())
            return;
        MidiJackBackend* editor = beside.editor.get();
        SimProcess& sim = beside.sim;
        const QByteArray first = note(1);
        QCOMPARE(beside.send(first), int(kMidiOk));
        QCOMPARE(sim.nextLineOf(QStringLiteral("received")), QStringLiteral("received ") + first.toHex());

        beside.watched.states.clear();
        QCOMPARE(::kill(pid_t(sim.processId()), SIGSTOP), 0);
        const Continue atEnd{sim.processId()};
        QTRY_COMPARE_WITH_TIMEOUT(editor->linkState(), MidiBackend::LinkState::GraphStalled, 30000);
        QList<QByteArray> sent;
        for (int n = 2; n <= 80; ++n) {
            sent.append(note(n));
            QCOMPARE(beside.send(sent.last()), int(kMidiOk));
        }
        QCOMPARE(editor->linkState(), MidiBackend::LinkState::GraphStalled);

        QCOMPARE(::kill(pid_t(sim.processId()), SIGCONT), 0);
        QTRY_COMPARE_WITH_TIMEOUT(editor->linkState(), MidiBackend::LinkState::Running, 30000);
        for (const QByteArray& message : std::as_const(sent))
            QCOMPARE(sim.nextLineOf(QStringLiteral("received")),
                     QStringLiteral("received ") + message.toHex());
        QCOMPARE(beside.watched.states, QList<MidiBackend::LinkState>({MidiBackend::LinkState::GraphStalled,
                                                                       MidiBackend::LinkState::Running}));
    }

    // The server stops running our client while the graph runs on: the backend says so, opens a new client,
    // finds the device on it, and what is sent then arrives.
    void ourClientThatStopsIsReplaced_data()
    {
        QTest::addColumn<bool>("synchronous");
        QTest::addColumn<bool>("held");
        QTest::addColumn<int>("clientTimeoutMs");
        QTest::newRow("ours stopped, synchronous server") << true << false << 10000;
        QTest::newRow("ours stopped, asynchronous server") << false << false << 10000;
        // The whole graph then waits for ours, and runs one cycle each time the server gives up waiting:
        // after its client timeout, and once more as long again for each cycle's end, tenfold. A probe
        // that runs beside ours needs four such cycles (its activation, its connections, two cycles).
        QTest::newRow("ours held, synchronous server") << true << true << 250;
    }

    void ourClientThatStopsIsReplaced()
    {
        QFETCH(bool, synchronous);
        QFETCH(bool, held);
        QFETCH(int, clientTimeoutMs);
        BesideTheDevice beside;
        beside.start(synchronous, "replaced", clientTimeoutMs);
        if (QTest::currentTestFailed())
            return;
        MidiJackBackend* editor = beside.editor.get();
        Watched& watched = beside.watched;

        const StopCycles stop(held);
        StopCycles::armed.store(true);
        QTRY_VERIFY_WITH_TIMEOUT(watched.states.contains(MidiBackend::LinkState::ClientStopped), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(editor->linkState(), MidiBackend::LinkState::Running, 30000);
        // Held, ours stops the whole graph, which is said to stand still until the probe beside ours cycled.
        const qsizetype stopped = watched.states.indexOf(MidiBackend::LinkState::ClientStopped);
        QVERIFY(!watched.states.mid(held ? stopped : 0).contains(MidiBackend::LinkState::GraphStalled));
        QVERIFY(editor->ownPortNames().contains(QStringLiteral("in")));
        // The device found again on the new client.
        QTRY_VERIFY_WITH_TIMEOUT(watched.find(false, QStringLiteral("Tarsin Port 1 In")) != 0, 20000);
        beside.wired.deviceIn = watched.find(false, QStringLiteral("Tarsin Port 1 In"));
        const QByteArray message = note(7);
        QTRY_COMPARE_WITH_TIMEOUT(beside.send(message), int(kMidiOk), 10000);
        // An asynchronous server on a busy machine may start a cycle over the device's unfinished one, which
        // loses what it carried (see JackServer): only the synchronous one proves the delivery.
        if (synchronous)
            QCOMPARE(beside.sim.nextLineOf(QStringLiteral("received")),
                     QStringLiteral("received ") + message.toHex());
    }

    // Ports let go of while the callback is held inside an input or an output slot stay as they are until
    // it has left; ports made again meanwhile take their old names once the old ones are gone, with no call
    // of the test's to bring that about. A port made again and let go of again is parked itself: it takes
    // no name, and the port made a third time takes the old one.
    void releasesWhileTheCallbackStalls_data()
    {
        QTest::addColumn<bool>("synchronous");
        QTest::addColumn<bool>("inInput");
        QTest::addColumn<bool>("madeAgainTwice");
        for (const bool synchronous : {true, false}) {
            const char* server = synchronous ? "synchronous server" : "asynchronous server";
            QTest::newRow(qPrintable(QStringLiteral("output slot, %1").arg(server)))
                << synchronous << false << false;
            QTest::newRow(qPrintable(QStringLiteral("input slot, %1").arg(server)))
                << synchronous << true << false;
        }
        QTest::newRow("output slot, a port made again parked too, asynchronous server")
            << false << false << true;
    }

    void releasesWhileTheCallbackStalls()
    {
        QFETCH(bool, synchronous);
        QFETCH(bool, inInput);
        QFETCH(bool, madeAgainTwice);
        JackServer jack;
        QVERIFY2(jack.start(120000, 256, synchronous ? JackServer::Synchronous : JackServer::Asynchronous),
                 qPrintable(jack.error()));
        Requests requests; // outlives the backend
        std::unique_ptr<MidiJackBackend> editor =
            JackServer::retrying([] { return MidiJackBackend::open(QStringLiteral("stalling")); });
        QVERIFY(editor);
        // Instead of the backend's log, from here on. The test opens no JACK client of its own: libjack
        // reports on clients that come and go, and a client that fails to open on a busy machine upsets
        // libjack's state for the others.
        jack_set_error_function(JackErrors::report);
        JackErrors::instance().take();
        MidiClientRef client = 0;
        QCOMPARE(editor->createClient("stalling", nullptr, nullptr, &client), int(kMidiOk));
        MidiObjectRef first = 0;
        MidiObjectRef second = 0;
        MidiObjectRef destination = 0;
        MidiPortRef input = 0;
        QCOMPARE(editor->createSource(client, "first", &first), int(kMidiOk));
        QCOMPARE(editor->createSource(client, "second", &second), int(kMidiOk));
        QCOMPARE(editor->createDestination(client, "in", ignore, nullptr, &destination), int(kMidiOk));
        QCOMPARE(editor->createInputPort(client, "port in", ignore, nullptr, &input), int(kMidiOk));
        const QStringList ports = editor->ownPortNames();
        QCOMPARE(ports, QStringList({"first", "in", "port in", "second"}));

        // Messages that leave one piece a cycle, and one behind the first; the callback stalls as it enters
        // an input slot, or as it comes back to the first source after its first piece.
        MidiSysexRequest* inPieces = requests.make(73922);
        MidiSysexRequest* behind = requests.make(300);
        MidiSysexRequest* alsoInPieces = requests.make(73922);
        const ReleaseAtEnd releaseAtEnd;
        Stall::instance().arm(inInput ? Site::Input : Site::Output, inPieces);
        QCOMPARE(editor->sourceSendSysex(first, inPieces), int(kMidiOk));
        QCOMPARE(editor->sourceSendSysex(first, behind), int(kMidiOk));
        QCOMPARE(editor->sourceSendSysex(second, alsoInPieces), int(kMidiOk));
        QTRY_VERIFY2_WITH_TIMEOUT(Stall::instance().holding(), "the callback never reached the stall point",
                                  20000);

        // Every release waits for the callback in vain; the ports stay, and so do the messages.
        QCOMPARE(editor->disposeEndpoint(first), int(kMidiOk));
        QCOMPARE(editor->disposeEndpoint(second), int(kMidiOk));
        QCOMPARE(editor->disposeEndpoint(destination), int(kMidiOk));
        QCOMPARE(editor->disposePort(input), int(kMidiOk));
        QCOMPARE(editor->ownPortNames(), ports);
        QCOMPARE(requests.total(), 0);
        // Made again under the names the parked ports still have.
        MidiObjectRef firstAgain = 0;
        MidiPortRef inputAgain = 0;
        QCOMPARE(editor->createSource(client, "first", &firstAgain), int(kMidiOk));
        QCOMPARE(editor->createInputPort(client, "port in", ignore, nullptr, &inputAgain), int(kMidiOk));
        if (madeAgainTwice) {
            QCOMPARE(editor->disposeEndpoint(firstAgain), int(kMidiOk)); // parked under "first 2"
            QCOMPARE(editor->createSource(client, "first", &firstAgain), int(kMidiOk));
            QCOMPARE(editor->ownPortNames(),
                     QStringList({"first", "first 2", "first 3", "in", "port in", "port in 2", "second"}));
        }
        Stall::instance().release();

        // The callback moves on; the parked slots are emptied, and their names passed on, by main-thread
        // passes that parking scheduled.
        QTRY_COMPARE_WITH_TIMEOUT(editor->ownPortNames(), QStringList({"first", "port in"}), 10000);
        QVERIFY(editor->flushSysex(10000));
        QCOMPARE(requests.completions(inPieces), 1);
        QCOMPARE(requests.completions(behind), 1);
        QCOMPARE(requests.completions(alsoInPieces), 1);
        editor.reset();
        QCOMPARE(requests.total(), 3);
        // The callback went on with the ports it had found, which were still there.
        const QStringList wrongPorts = JackErrors::instance().take().filter(QStringLiteral("incorrect port"));
        QVERIFY2(wrongPorts.isEmpty(), qPrintable(wrongPorts.join(QStringLiteral("; "))));
    }

    // The server stops while the callback is held inside a parked slot with a message half sent. libjack
    // no longer stops the process thread then: the backend's end leaves all it may touch as it is, and the
    // callback, let go after the backend is gone, goes on with it.
    void serverStopsWhileASlotIsParked_data()
    {
        QTest::addColumn<bool>("synchronous");
        addServerRows("server stops");
    }

    void serverStopsWhileASlotIsParked()
    {
        QFETCH(bool, synchronous);
        JackServer jack;
        // A synchronous server waits for the held callback before it can end: not for long.
        QVERIFY2(
            jack.start(120000, 256, synchronous ? JackServer::Synchronous : JackServer::Asynchronous, 500),
            qPrintable(jack.error()));
        Requests requests; // outlives the backend
        std::unique_ptr<MidiJackBackend> editor =
            JackServer::retrying([] { return MidiJackBackend::open(QStringLiteral("stalling")); });
        QVERIFY(editor);
        MidiClientRef client = 0;
        QCOMPARE(editor->createClient("stalling", nullptr, nullptr, &client), int(kMidiOk));
        MidiObjectRef first = 0;
        MidiObjectRef second = 0;
        QCOMPARE(editor->createSource(client, "first", &first), int(kMidiOk));
        QCOMPARE(editor->createSource(client, "second", &second), int(kMidiOk));
        MidiSysexRequest* inPieces = requests.make(73922);
        MidiSysexRequest* other = requests.make(73922);
        const ReleaseAtEnd releaseAtEnd;
        Stall::instance().arm(Site::Output, inPieces);
        QCOMPARE(editor->sourceSendSysex(first, inPieces), int(kMidiOk));
        QCOMPARE(editor->sourceSendSysex(second, other), int(kMidiOk));
        QTRY_VERIFY2_WITH_TIMEOUT(Stall::instance().holding(), "the callback never reached the stall point",
                                  20000);
        QCOMPARE(editor->disposeEndpoint(first), int(kMidiOk)); // parked

        jack.stop();
        // Polled without the event loop: there the backend would take the server's end and start its
        // reconnecting thread, whose first open has libjack clean the dead client up, which cancels the
        // held callback.
        MidiObjectRef late = 0;
        int result = kMidiOk;
        QElapsedTimer waited;
        waited.start();
        while ((result = editor->createSource(client, "late", &late)) != kMidiNoServer &&
               waited.elapsed() < 10000)
            QThread::msleep(5);
        QCOMPARE(result, int(kMidiNoServer));
        editor.reset();
        QVERIFY2(Stall::instance().holding(),
                 Stall::instance().cancelled() ? "the held callback was cancelled" : "the callback left");
        QCOMPARE(requests.total(), 0);
        // Let go, the callback sends on from the message it holds and moves to the next slot.
        const int calls = Stall::instance().calls();
        Stall::instance().release();
        QTRY_VERIFY(Stall::instance().calls() > calls);
        QCOMPARE(requests.total(), 0);
    }

    // The backend is destroyed while the callback is held between handing a finished message over and
    // letting go of it: let go once the end begins, it ends its cycle and is not cut; held past the end's
    // wait, it is cut there, and the message it handed over is completed once all the same.
    void destroyedWhileTheCallbackHandsOver_data()
    {
        QTest::addColumn<bool>("letGo");
        QTest::newRow("let go once the end begins") << true;
        QTest::newRow("held past the end's wait") << false;
    }

    void destroyedWhileTheCallbackHandsOver()
    {
        QFETCH(bool, letGo);
        JackServer jack;
        // Asynchronous: a synchronous server lets the close of a client whose callback is held wait for it
        // several client timeouts over.
        QVERIFY2(jack.start(120000, 256, JackServer::Asynchronous), qPrintable(jack.error()));
        Requests requests; // outlives the backend
        std::unique_ptr<MidiJackBackend> editor =
            JackServer::retrying([] { return MidiJackBackend::open(QStringLiteral("stalling")); });
        QVERIFY(editor);
        MidiClientRef client = 0;
        QCOMPARE(editor->createClient("stalling", nullptr, nullptr, &client), int(kMidiOk));
        MidiObjectRef source = 0;
        QCOMPARE(editor->createSource(client, "source", &source), int(kMidiOk));
        MidiSysexRequest* request = requests.make(300);
        const ReleaseAtEnd releaseAtEnd;
        Stall::instance().arm(Site::HandOff, request, letGo);
        QCOMPARE(editor->sourceSendSysex(source, request), int(kMidiOk));
        QTRY_VERIFY2_WITH_TIMEOUT(Stall::instance().holding(), "the callback never reached the stall point",
                                  20000);

        editor.reset();
        QCOMPARE(Stall::instance().cancelled(), !letGo);
        QCOMPARE(requests.completions(request), 1);
    }
};

QTEST_GUILESS_MAIN(TestMidiJackStall)
#include "tst_midijackstall.moc"
