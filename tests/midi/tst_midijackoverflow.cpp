// Events that the JACK backend's receive ring cannot hold are dropped, and each burst of drops is told
// once in the log, with how many events and bytes were lost: a receiver that stalls while a large sysex
// message streams in, on a server of the test's own with a receive ring of 64 KiB.

#include "jackserver.h"
#include "logrecorder.h"
#include "midijackbackend.h"

#include <QRegularExpression>
#include <QTest>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

constexpr size_t kRingBytes = 64 * 1024;

// A read callback that holds the receive thread while the gate is shut.
struct StalledReceiver
{
    std::mutex mutex;
    std::condition_variable opened;
    bool open = true;
    qint64 bytes = 0;

    static void read(const MidiPacketList* list, void* context, void*)
    {
        auto* self = static_cast<StalledReceiver*>(context);
        std::unique_lock<std::mutex> lock(self->mutex);
        self->opened.wait(lock, [self] { return self->open; });
        for (int i = 0; i < list->count; ++i)
            self->bytes += list->packets[i].length;
    }
    void setOpen(bool on)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = on;
        }
        opened.notify_all();
    }
    qint64 received()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return bytes;
    }
};

} // namespace

class TestMidiJackOverflow : public QObject
{
    Q_OBJECT

private slots:
    void eachBurstOfDropsIsToldOnceWithItsCount()
    {
        if (!JackServer::installed())
            QSKIP("jackd is not installed (Debian package jackd2)");
        JackServer jack;
        QVERIFY2(jack.start(), qPrintable(jack.error()));
        auto editor = JackServer::retrying([] { return MidiJackBackend::open("editor", kRingBytes); });
        auto device = JackServer::retrying([] { return MidiJackBackend::open("device"); });
        QVERIFY(editor && device);

        MidiClientRef editorClient = 0;
        MidiClientRef deviceClient = 0;
        QCOMPARE(editor->createClient("editor", nullptr, nullptr, &editorClient), int(kMidiOk));
        QCOMPARE(device->createClient("device", nullptr, nullptr, &deviceClient), int(kMidiOk));
        MidiObjectRef deviceOut = 0;
        QCOMPARE(device->createSource(deviceClient, "out", &deviceOut), int(kMidiOk));
        StalledReceiver receiver;
        MidiPortRef input = 0;
        QCOMPARE(editor->createInputPort(editorClient, "in", StalledReceiver::read, &receiver, &input),
                 int(kMidiOk));
        const QList<MidiObjectRef> sources = editor->sources();
        QCOMPARE(sources.size(), 1);
        QCOMPARE(editor->connectSource(input, sources.first(), nullptr), int(kMidiOk));

        // A sysex message without its end, far larger than the ring, as a faulty device might send.
        QByteArray message(300 * 1024, 0x11);
        message[0] = char(0xF0);
        LogRecorder log;
        qint64 sent = 0;
        for (int burst = 1; burst <= 2; ++burst) {
            receiver.setOpen(false);
            MidiSysexRequest request;
            request.data = reinterpret_cast<const quint8*>(message.constData());
            request.length = quint32(message.size());
            QCOMPARE(device->sourceSendSysex(deviceOut, &request), int(kMidiOk));
            QTRY_VERIFY_WITH_TIMEOUT(request.complete.load(), 20000);
            sent += message.size();
            QTest::qWait(100); // the last pieces reach the editor's side while its receiver still stalls
            QVERIFY(editor->droppedEvents() > 0);
            receiver.setOpen(true);
            QTRY_COMPARE_WITH_TIMEOUT(receiver.received() + qint64(editor->droppedBytes()), sent, 10000);

            // One line for the burst, with what it cost.
            QStringList reports;
            QTRY_VERIFY((reports = log.lines.filter("receive ring was full")).size() == burst);
            QCOMPARE(log.lines.filter("receive ring was full").size(), burst);
        }
        const QRegularExpression counts("(\\d+) events \\((\\d+) bytes\\)");
        quint64 events = 0;
        quint64 bytes = 0;
        for (const QString& line : log.lines.filter("receive ring was full")) {
            const QRegularExpressionMatch match = counts.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line));
            QVERIFY(match.captured(1).toULongLong() > 0);
            events += match.captured(1).toULongLong();
            bytes += match.captured(2).toULongLong();
        }
        QCOMPARE(events, editor->droppedEvents());
        QCOMPARE(bytes, editor->droppedBytes());

        editor->disposePort(input);
        device->disposeEndpoint(deviceOut);
    }
};

QTEST_GUILESS_MAIN(TestMidiJackOverflow)
#include "tst_midijackoverflow.moc"
