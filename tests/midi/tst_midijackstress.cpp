// Every message sent through JACK arrives exactly once and in order, also when the process cycles are short
// and the machine is busy: a JACK server of the test's own with a short period, two clients of the MIDI
// layer in this process, and a stream of numbered messages while other threads keep every core busy.

#include "jackserver.h"
#include "midijackbackend.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTest>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Message n as a control change whose three bytes spell n (up to 2^18 messages).
QByteArray numbered(int n)
{
    QByteArray bytes(3, 0);
    bytes[0] = char(0xB0 | ((n >> 14) & 0x0F));
    bytes[1] = char((n >> 7) & 0x7F);
    bytes[2] = char(n & 0x7F);
    return bytes;
}

struct Received
{
    std::mutex mutex;
    QList<QByteArray> events;

    static void read(const MidiPacketList* list, void* context, void*)
    {
        auto* self = static_cast<Received*>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        for (int i = 0; i < list->count; ++i)
            self->events.append(QByteArray(reinterpret_cast<const char*>(list->packets[i].data),
                                           int(list->packets[i].length)));
    }
    int count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return int(events.size());
    }
    qsizetype byteCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        qsizetype n = 0;
        for (const QByteArray& e : std::as_const(events))
            n += e.size();
        return n;
    }
};

// Threads that keep every core busy until they are stopped (or for at most a minute).
class Load
{
public:
    explicit Load(unsigned threads)
    {
        for (unsigned i = 0; i < threads; ++i) {
            workers_.emplace_back([this]() {
                QElapsedTimer timer;
                timer.start();
                volatile quint64 sink = 0;
                while (!stop_.load(std::memory_order_relaxed) && timer.elapsed() < 60000)
                    sink = sink + 1;
            });
        }
    }
    ~Load()
    {
        stop_.store(true);
        for (std::thread& t : workers_)
            t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> workers_;
};

// Waits, at most 20 s, for what the other client's cycles bring.
template <typename Done> void waitFor(Done done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 20000)
        QThread::usleep(200);
}

} // namespace

class TestMidiJackStress : public QObject
{
    Q_OBJECT

private slots:
    void eachMessageArrivesOnce_data()
    {
        QTest::addColumn<int>("period");
        QTest::newRow("64 frames") << 64;
        QTest::newRow("256 frames") << 256;
    }

    void eachMessageArrivesOnce()
    {
        QFETCH(int, period);
        if (!JackServer::installed())
            QSKIP("jackd is not installed (Debian package jackd2): the JACK stress test cannot run here");
        JackServer jack;
        QVERIFY2(jack.start(30000, period), qPrintable(jack.error()));

        std::unique_ptr<MidiJackBackend> receiver =
            JackServer::retrying([]() { return MidiJackBackend::open(QStringLiteral("receiver")); });
        std::unique_ptr<MidiJackBackend> sender =
            JackServer::retrying([]() { return MidiJackBackend::open(QStringLiteral("sender")); });
        QVERIFY(receiver && sender);
        MidiClientRef client = 0;
        QCOMPARE(receiver->createClient("receiver", nullptr, nullptr, &client), int(kMidiOk));
        Received received;
        MidiObjectRef own = 0;
        QCOMPARE(receiver->createDestination(client, "in", Received::read, &received, &own), int(kMidiOk));
        QCOMPARE(sender->createClient("sender", nullptr, nullptr, &client), int(kMidiOk));
        MidiPortRef port = 0;
        QCOMPARE(sender->createOutputPort(client, "out", &port), int(kMidiOk));
        MidiObjectRef destination = 0;
        for (MidiObjectRef d : sender->destinations()) {
            if (sender->objectName(d) == QLatin1String("in"))
                destination = d;
        }
        QVERIFY(destination != 0);

        // Short messages in bursts, the next burst once the last one arrived.
        const int kMessages = 4000;
        const int kBurst = 8;
        // Then sysex messages beyond JACK's event limit, each leaving in pieces over several cycles.
        const int kSysex = 12;
        const int kSysexBytes = 40000;
        QByteArray sysexStream;
        std::vector<std::unique_ptr<MidiSysexRequest>> requests;
        std::atomic<int> completed{0};
        {
            Load load(std::max(2u, std::thread::hardware_concurrency()));
            QElapsedTimer timer;
            timer.start();
            for (int n = 0; n < kMessages && timer.elapsed() < 20000; n += kBurst) {
                for (int k = n; k < n + kBurst; ++k) {
                    const QByteArray message = numbered(k);
                    QCOMPARE(
                        sender->send(port, destination, reinterpret_cast<const quint8*>(message.data()), 3),
                        int(kMidiOk));
                }
                QElapsedTimer burst;
                burst.start();
                while (received.count() < n + kBurst && burst.elapsed() < 200)
                    QThread::usleep(100);
            }
            waitFor([&]() { return received.count() >= kMessages; });

            for (int n = 0; n < kSysex; ++n) {
                QByteArray message(kSysexBytes, char(n));
                message[0] = char(0xF0);
                message[kSysexBytes - 1] = char(0xF7);
                sysexStream += message;
            }
            for (int n = 0; n < kSysex; ++n) {
                auto request = std::make_unique<MidiSysexRequest>();
                request->destination = destination;
                request->data = reinterpret_cast<const quint8*>(sysexStream.constData()) + n * kSysexBytes;
                request->length = kSysexBytes;
                request->context = &completed;
                request->completion = [](MidiSysexRequest* r) {
                    ++*static_cast<std::atomic<int>*>(r->context);
                };
                QCOMPARE(sender->sendSysex(request.get()), int(kMidiOk));
                requests.push_back(std::move(request));
            }
            waitFor([&]() {
                return completed.load() == kSysex &&
                       received.byteCount() >= kMessages * 3 + sysexStream.size();
            });
        }
        QThread::msleep(50); // a late repetition of the last cycle's events arrives too

        QList<QByteArray> expected;
        for (int n = 0; n < kMessages; ++n)
            expected.append(numbered(n));
        std::lock_guard<std::mutex> lock(received.mutex);
        const QList<QByteArray> shortMessages = received.events.mid(0, kMessages);
        const QSet<QByteArray> distinct(shortMessages.cbegin(), shortMessages.cend());
        QCOMPARE(int(shortMessages.size()) - int(distinct.size()), 0); // short messages heard twice
        QCOMPARE(shortMessages, expected);
        QByteArray joined;
        for (qsizetype i = kMessages; i < received.events.size(); ++i) {
            const QByteArray& piece = received.events.at(i);
            QVERIFY2(piece.size() < kSysexBytes, "a message beyond the event limit leaves in pieces");
            joined += piece;
        }
        QCOMPARE(joined.size(), sysexStream.size());
        QVERIFY(joined == sysexStream);
        QCOMPARE(completed.load(), kSysex);
        QCOMPARE(receiver->droppedEvents(), quint64(0));
    }
};

QTEST_GUILESS_MAIN(TestMidiJackStress)
#include "tst_midijackstress.moc"
