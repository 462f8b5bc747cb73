// A JACK process callback that stalls past the wait of a release: the backend's stall point holds the
// callback as it enters an output slot, while the main thread lets go of outputs with sysex half sent and
// of inputs. Nothing the callback may still hold is touched meanwhile, and the callback goes on with the
// port it had; once it has moved on, every request is completed exactly once (its completion frees it, as
// the editor's does, so a late touch is a use after free) and every port goes. On a server of the test's
// own, with and without --sync.

#include "jackserver.h"
#include "midijackbackend.h"

#include <QTest>

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// Holds the process callback at the stall point when it enters a slot in the middle of the armed request.
class Stall
{
public:
    static Stall& instance()
    {
        static Stall stall;
        return stall;
    }
    static void point(const MidiSysexRequest* request)
    {
        Stall& self = instance();
        std::unique_lock<std::mutex> lock(self.mutex_);
        if (request == nullptr || request != self.armed_)
            return;
        self.holding_ = true;
        self.changed_.notify_all();
        self.changed_.wait(lock, [&self] { return self.armed_ == nullptr; });
        self.holding_ = false;
    }
    void arm(const MidiSysexRequest* request)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = request;
    }
    bool waitUntilHolding()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return holding_; });
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            armed_ = nullptr;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const MidiSysexRequest* armed_ = nullptr;
    bool holding_ = false;
};

// Lets the callback go at the end of the test, however it ends.
struct ReleaseAtEnd
{
    ~ReleaseAtEnd() { Stall::instance().release(); }
};

// A sysex send whose completion frees the request and its bytes, and counts.
MidiSysexRequest* newRequest(int length, std::atomic<int>* completions)
{
    auto* data = new quint8[length];
    std::fill(data, data + length, quint8(0x11));
    data[0] = 0xF0;
    data[length - 1] = 0xF7;
    auto* request = new MidiSysexRequest;
    request->data = data;
    request->length = quint32(length);
    request->context = completions;
    request->completion = [](MidiSysexRequest* r) {
        ++*static_cast<std::atomic<int>*>(r->context);
        delete[] r->data;
        delete r;
    };
    return request;
}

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

// The names of the JACK ports a client has.
QStringList portsOf(const QString& clientName)
{
    jack_status_t status;
    jack_client_t* probe = jack_client_open("stall-probe", JackNoStartServer, &status);
    if (probe == nullptr)
        return {QStringLiteral("(the server does not answer)")};
    QStringList names;
    const char** ports =
        jack_get_ports(probe, (clientName + QStringLiteral(":.*")).toUtf8().constData(), nullptr, 0);
    for (const char** p = ports; p != nullptr && *p != nullptr; ++p)
        names.append(QString::fromUtf8(*p));
    jack_free(ports);
    jack_client_close(probe);
    return names;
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
        MidiJackBackend::stallPoint = &Stall::point;
    }

    void releasesWhileTheCallbackStalls_data()
    {
        QTest::addColumn<bool>("synchronous");
        QTest::newRow("synchronous server") << true;
        QTest::newRow("asynchronous server") << false;
    }

    void releasesWhileTheCallbackStalls()
    {
        QFETCH(bool, synchronous);
        JackServer jack;
        QVERIFY2(jack.start(120000, 256, synchronous ? JackServer::Synchronous : JackServer::Asynchronous),
                 qPrintable(jack.error()));
        std::unique_ptr<MidiJackBackend> editor =
            JackServer::retrying([] { return MidiJackBackend::open(QStringLiteral("stalling")); });
        QVERIFY(editor);
        jack_set_error_function(JackErrors::report); // instead of the backend's log, from here on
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

        // Messages that leave one piece a cycle, and one behind the first; the callback stalls as it comes
        // back to the first source after its first piece.
        std::atomic<int> completions[3] = {0, 0, 0};
        MidiSysexRequest* inPieces = newRequest(73922, &completions[0]);
        MidiSysexRequest* behind = newRequest(300, &completions[1]);
        MidiSysexRequest* alsoInPieces = newRequest(73922, &completions[2]);
        const ReleaseAtEnd releaseAtEnd;
        Stall::instance().arm(inPieces);
        QCOMPARE(editor->sourceSendSysex(first, inPieces), int(kMidiOk));
        QCOMPARE(editor->sourceSendSysex(first, behind), int(kMidiOk));
        QCOMPARE(editor->sourceSendSysex(second, alsoInPieces), int(kMidiOk));
        QVERIFY2(Stall::instance().waitUntilHolding(), "the callback never reached the stall point");

        // Every release waits for the callback in vain.
        QCOMPARE(editor->disposeEndpoint(first), int(kMidiOk));
        QCOMPARE(editor->disposeEndpoint(second), int(kMidiOk));
        QCOMPARE(editor->disposeEndpoint(destination), int(kMidiOk));
        QCOMPARE(editor->disposePort(input), int(kMidiOk));
        const int completedWhileStalled = completions[0] + completions[1] + completions[2];
        Stall::instance().release();

        // The callback moves on; the parked slots are emptied by later main-thread passes.
        QVERIFY(editor->flushSysex(10000));
        QCOMPARE(completedWhileStalled, 0);
        QCOMPARE(completions[0].load(), 1);
        QCOMPARE(completions[1].load(), 1);
        QCOMPARE(completions[2].load(), 1);
        const auto portsLeft = [&] {
            editor->sources(); // a main-thread pass
            return portsOf(editor->clientName());
        };
        QTRY_COMPARE_WITH_TIMEOUT(portsLeft(), QStringList(), 10000);
        editor.reset();
        QCOMPARE(completions[0].load() + completions[1].load() + completions[2].load(), 3);
        // The callback went on with the ports it had found, which were still there.
        const QStringList jackErrors = JackErrors::instance().take();
        QVERIFY2(jackErrors.isEmpty(), qPrintable(jackErrors.join(QStringLiteral("; "))));
    }
};

QTEST_GUILESS_MAIN(TestMidiJackStall)
#include "tst_midijackstall.moc"
