// DeviceIOEntry on the in-process backend: ports by reference count, the receive path with sysex
// reassembly, the crossing to the main thread, and both send paths.

#include "deviceioentry.h"
#include "logrecorder.h"
#include "midiportmanager.h"
#include "midivirtualbackend.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// The fill bytes framed by F0 and F7, so the result is dataBytes + 2 long: sysexOf(300) is 302
// bytes, the len[302] the send log shows.
QByteArray sysexOf(int dataBytes, char fill = 0x11)
{
    return char(0xF0) + QByteArray(dataBytes, fill) + char(0xF7);
}

// Everything an entry emits, in order, as bytes.
struct Received : QObject
{
    QList<QByteArray> messages;
    // The thread of each emit, in step with messages, so a test can check that every message
    // reached the main thread.
    QList<QThread*> threads;

    explicit Received(DeviceIOEntry* entry)
    {
        connect(entry, &DeviceIOEntry::sigMidiPacketRx, this, [this](MidiPacket* packet) {
            // Short messages are copied out of the packet in the slot, so later comparisons do not
            // depend on the packet after the emit.
            messages.append(QByteArray(reinterpret_cast<const char*>(packet->data), packet->length));
            threads.append(QThread::currentThread());
        });
        connect(entry, &DeviceIOEntry::sigSysexRx, this, [this](const QByteArray& sysex) {
            messages.append(sysex);
            threads.append(QThread::currentThread());
        });
    }
};

} // namespace

class TestDeviceIOEntry : public QObject
{
    Q_OBJECT

private:
    // The backend is owned by MidiBackend after install; this pointer is kept to inject input and
    // inspect ports and sends.
    MidiVirtualBackend* midi = nullptr;
    std::unique_ptr<MidiPortManager> manager;
    MidiObjectRef source = 0;
    MidiObjectRef destination = 0;

    // An unopened entry for the one test device; isSource 1 selects the receive side, 0 the send
    // side.
    std::unique_ptr<DeviceIOEntry> entryFor(MidiObjectRef endpoint, int isSource)
    {
        auto entry = std::make_unique<DeviceIOEntry>();
        entry->displayName = "Tarsin";
        entry->sysName = "Tarsin Port 1";
        entry->endpoint = endpoint;
        entry->isSource = isSource;
        return entry;
    }

private slots:
    void initTestCase()
    {
        // The virtual backend is installed before the manager starts, and one device with one
        // entity gets a source and a destination of the same name.
        midi =
            &static_cast<MidiVirtualBackend&>(MidiBackend::install(std::make_unique<MidiVirtualBackend>()));
        manager = std::make_unique<MidiPortManager>();
        manager->start();
        const MidiObjectRef entity = midi->addEntity(midi->addDevice("Tarsin"), "Port 1");
        source = midi->addSource(entity, "Port 1");
        destination = midi->addDestination(entity, "Port 1");
    }

    void cleanupTestCase() { manager.reset(); }

    void init()
    {
        // Armed failures and recorded sends would otherwise carry over into the next test.
        midi->clearFailures();
        midi->clearSent();
        midi->clearSysexSent();
    }

    void portFollowsTheOpenCount()
    {
        // Two opens share one port and make one backend port; only the close that brings the count
        // to 0 disposes of it.
        auto entry = entryFor(source, 1);
        entry->openMidiPort();
        const MidiPortRef port = entry->port;
        QVERIFY(port != 0);
        entry->openMidiPort();
        QCOMPARE(entry->port, port);
        QCOMPARE(midi->openPortCount(), 1);

        entry->closeMidiPort();
        QCOMPARE(entry->port, port);
        entry->closeMidiPort();
        QCOMPARE(entry->port, MidiPortRef(0));
        QCOMPARE(midi->openPortCount(), 0);

        entry->closeMidiPort(); // one close too many changes nothing
        QCOMPARE(entry->openCount, 0);
        // After the surplus close the count is still 0, so a new open creates a port again.
        entry->openMidiPort();
        QVERIFY(entry->port != 0);
        entry->closeMidiPort();
    }

    void openFailuresAreLogged_data()
    {
        QTest::addColumn<int>("isSource");
        QTest::addColumn<int>("call");
        QTest::addColumn<QString>("log");
        QTest::addColumn<bool>("hasPort");
        QTest::newRow("input port") << 1 << int(MidiVirtualBackend::Call::CreateInputPort)
                                    << "^open Input port: error\\[7\\] clientVirtual\\[0x[0-9a-f]+\\]$"
                                    << false;
        QTest::newRow("connecting the source")
            << 1 << int(MidiVirtualBackend::Call::ConnectSource)
            << "^device_open_input\\[Tarsin\\]\\[Tarsin Port 1\\]: error\\[7\\]$"
            << false; // a port that hears nothing is disposed of, so the access point is not connected
        QTest::newRow("output port") << 0 << int(MidiVirtualBackend::Call::CreateOutputPort)
                                     << "^open Output port: error\\[7\\] clientVirtual\\[0x[0-9a-f]+\\]$"
                                     << false;
    }

    void openFailuresAreLogged()
    {
        QFETCH(int, isSource);
        QFETCH(int, call);
        QFETCH(QString, log);
        QFETCH(bool, hasPort);
        auto entry = entryFor(isSource ? source : destination, isSource);
        // Only the next call of that kind fails, with code 7, which the expected log lines show as
        // error[7].
        midi->failNext(MidiVirtualBackend::Call(call), 7);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(log));
        entry->openMidiPort();
        QCOMPARE(entry->port != 0, hasPort);
        // The count rises even when the open fails, so the close that follows stays balanced and
        // leaves no backend port open.
        QCOMPARE(entry->openCount, 1);
        entry->closeMidiPort();
        QCOMPARE(midi->openPortCount(), 0);
    }

    void outputOpenIsLogged()
    {
        auto entry = entryFor(destination, 0);
        QTest::ignoreMessage(
            QtDebugMsg,
            QRegularExpression("^DeiceIOEntry\\[0x[0-9a-f]+\\]::open Output sysName\\[Tarsin Port "
                               "1\\] midiPort\\[0x[0-9a-f]+\\]$"));
        entry->openMidiPort();
        entry->closeMidiPort();
    }

    void receive_data()
    {
        QTest::addColumn<QList<QByteArray>>("packets");
        QTest::addColumn<QList<QByteArray>>("expected");

        using L = QList<QByteArray>;
        QTest::newRow("one short message") << L{hex("b00764")} << L{hex("b00764")};
        QTest::newRow("every message of a packet")
            << L{hex("b02810b02920c005")} << L{hex("b02810"), hex("b02920"), hex("c005")};
        // 3e41 has no status byte of its own and reuses 0x90, so the second message comes out as
        // 903e41.
        QTest::newRow("running status") << L{hex("903c403e41")} << L{hex("903c40"), hex("903e41")};
        QTest::newRow("whole sysex") << L{hex("f0001122f7")} << L{hex("f0001122f7")};
        QTest::newRow("sysex split over packets")
            << L{hex("f00011"), hex("2233"), hex("44f7")} << L{hex("f00011223344f7")};
        // A clock byte (F8) is dropped and does not break up the sysex being gathered, whether it
        // comes between packets or inside one.
        QTest::newRow("clock between sysex packets")
            << L{hex("f00011"), hex("f8"), hex("22f7")} << L{hex("f0001122f7")};
        QTest::newRow("clock inside a sysex packet") << L{hex("f000f811f7")} << L{hex("f00011f7")};
        QTest::newRow("real-time only") << L{hex("f8"), hex("fe")} << L{};
        QTest::newRow("message after the end of a sysex")
            << L{hex("f001f7b00764")} << L{hex("f001f7"), hex("b00764")};
        // The second F0 drops the unfinished sysex; only the complete one is delivered.
        QTest::newRow("new sysex abandons the open one")
            << L{hex("f00102"), hex("f003f7")} << L{hex("f003f7")};
        // The note's status byte ends the unfinished sysex: the note is delivered and the partial
        // sysex is not.
        QTest::newRow("lost F7: a status byte ends the sysex")
            << L{hex("f00102"), hex("903c40"), hex("f003f7")} << L{hex("903c40"), hex("f003f7")};
        // A lone F7 is passed on as a one-byte message.
        QTest::newRow("F7 without a sysex") << L{hex("f7")} << L{hex("f7")};
        // Data bytes with no status before them are discarded.
        QTest::newRow("data without a status") << L{hex("1234"), hex("b00764")} << L{hex("b00764")};
    }

    void receive()
    {
        QFETCH(QList<QByteArray>, packets);
        QFETCH(QList<QByteArray>, expected);
        auto entry = entryFor(source, 1);
        entry->openMidiPort();
        Received received(entry.get());

        // Packet by packet, the way a receive thread hands them over one callback at a time.
        for (const QByteArray& packet : packets)
            QCOMPARE(midi->inject(source, {packet}), 1);
        // Messages reach the receiver through the event loop, which must run before the
        // comparison.
        QCoreApplication::processEvents();
        QCOMPARE(received.messages, expected);

        // The same packets as one packet list give the same messages (a new port starts afresh).
        entry->closeMidiPort();
        entry->openMidiPort();
        received.messages.clear();
        // All packets in one call, as one packet list.
        midi->inject(source, packets);
        QCoreApplication::processEvents();
        QCOMPARE(received.messages, expected);
        entry->closeMidiPort();
    }

    void overlongSysexIsDropped()
    {
        auto entry = entryFor(source, 1);
        entry->openMidiPort();
        Received received(entry.get());
        // huge is kMaxSysexBytes + 12 bytes with its framing; largest is exactly kMaxSysexBytes
        // bytes, so a message of the limit itself still passes.
        const QByteArray huge = sysexOf(DeviceIOEntry::kMaxSysexBytes + 10);
        const QByteArray largest = sysexOf(DeviceIOEntry::kMaxSysexBytes - 2);

        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("sysex message of \\d+ bytes dropped: too long"));
        // The overlong message comes in two packets split at 70000 bytes; the messages after it
        // are still delivered.
        midi->inject(source, {huge.left(70000), huge.mid(70000), hex("b00764"), largest});
        QCoreApplication::processEvents();
        QCOMPARE(received.messages.size(), 2);
        QCOMPARE(received.messages.at(0), hex("b00764"));
        QCOMPARE(received.messages.at(1), largest);
        // The reassembly buffer keeps no more than twice the limit after the overlong message.
        QVERIFY(entry->sysex.capacity() <= 2 * DeviceIOEntry::kMaxSysexBytes);
        entry->closeMidiPort();
    }

    // A faulty device that opens sysex messages and never ends them: the log tells each burst once, with
    // the count, instead of one line per dropped message.
    void aFloodOfUnfinishedSysexIsToldOncePerBurst()
    {
        auto entry = entryFor(source, 1);
        entry->openMidiPort();
        Received received(entry.get());
        LogRecorder log;
        for (int burst = 1; burst <= 2; ++burst) {
            // Each opening abandons the one before; the control change at the end abandons the last.
            for (int i = 0; i < 500; ++i)
                midi->inject(source, {hex("f00102")});
            midi->inject(source, {hex("b00764")});
            QCoreApplication::processEvents();
            // While the report timer runs, drops are counted rather than logged, so the log holds
            // only the lines of earlier bursts.
            QCOMPARE(log.lines.filter("dropped").size(), burst - 1);
            QVERIFY(entry->dropReportTimer()->isActive());

            entry->reportDroppedSysex(); // what the timer's timeout does
            const QStringList reports = log.lines.filter("dropped");
            QCOMPARE(reports.size(), burst);
            // Each unfinished opening is 3 bytes, so 500 of them make the 1500 bytes in the
            // report.
            QVERIFY2(
                reports.last().contains(
                    "500 sysex messages of 1500 bytes in all dropped, the first: a status byte came before"),
                qPrintable(reports.last()));
            // The report stops the timer; the next burst starts it again.
            QVERIFY(!entry->dropReportTimer()->isActive());
        }
        QCOMPARE(received.messages, (QList<QByteArray>{hex("b00764"), hex("b00764")}));
        entry->closeMidiPort();
        QCOMPARE(log.lines.filter("dropped").size(), 2); // closing finds nothing more to tell
    }

    void receivedMessagesReachTheMainThreadInOrder()
    {
        auto entry = entryFor(source, 1);
        entry->openMidiPort();
        Received received(entry.get());
        const QByteArray big = sysexOf(3000);
        QList<QByteArray> expected;
        for (int i = 0; i < 200; ++i) {
            // Control changes with values 0 to 127, then wrapping, plus the 3002-byte sysex after
            // i = 0, 50, 100 and 150: 204 messages.
            expected.append(QByteArray::fromHex("b028") + char(i & 0x7F));
            if (i % 50 == 0)
                expected.append(big);
        }

        QThread* worker = QThread::create([&]() {
            for (const QByteArray& message : std::as_const(expected)) {
                if (message.size() > 3) { // sysex in pieces of 256 bytes, the way a driver hands them over
                    // The 3002 bytes go as 12 pieces: 11 of 256 bytes and one of 186.
                    for (int at = 0; at < message.size(); at += 256)
                        midi->inject(source, {message.mid(at, 256)});
                } else {
                    midi->inject(source, {message});
                }
            }
        });
        worker->start();
        // Every message is injected before the worker is joined; delivery still waits for this
        // thread's event loop.
        QVERIFY(worker->wait(10000));
        delete worker;
        // QTRY_COMPARE keeps the event loop running until all 204 messages have arrived or the
        // timeout ends.
        QTRY_COMPARE(received.messages.size(), expected.size());
        QCOMPARE(received.messages, expected);
        for (QThread* thread : std::as_const(received.threads))
            QCOMPARE(thread, QThread::currentThread());
        entry->closeMidiPort();
    }

    void nothingArrivesAfterClosingOrDeleting()
    {
        auto entry = entryFor(source, 1);
        entry->openMidiPort();
        Received received(entry.get());
        midi->inject(source, {hex("b00764")});
        entry->closeMidiPort(); // before the main thread saw the message
        QCoreApplication::processEvents();
        // Closing drops what was handed over but not yet delivered.
        QVERIFY(received.messages.isEmpty());

        // A reopened port delivers again.
        entry->openMidiPort();
        midi->inject(source, {hex("b00765")});
        QCoreApplication::processEvents();
        QCOMPARE(received.messages, QList<QByteArray>{hex("b00765")});

        // Deleting the entry disposes of its port and drops what it had handed over.
        midi->inject(source, {hex("b00766")});
        QSignalSpy offline(entry.get(), &DeviceIOEntry::sigDeviceOffline);
        entry.reset();
        // Deleting an open entry emits sigDeviceOffline once and disposes of its port.
        QCOMPARE(offline.count(), 1);
        QCOMPARE(midi->openPortCount(), 0);
        QCoreApplication::processEvents();
        // Only b00765 from before has arrived; b00766 is dropped with the entry.
        QCOMPARE(received.messages.size(), 1);
    }

    void seventeenthSendReusesTheFirstSlot()
    {
        auto entry = entryFor(destination, 0);
        entry->openMidiPort();
        // The ring index is static and shared by every entry, so the test sets a known start.
        DeviceIOEntry::midi_queue_index = 0;
        for (int i = 0; i < 17; ++i) {
            MidiPacket packet;
            packet.length = 3;
            packet.data[0] = 0x90;
            packet.data[1] = quint8(60 + i);
            packet.data[2] = 0x40;
            entry->slotMidiPacket(&packet);
            // The ring has 16 slots: after the sixteenth send the index wraps to 0, so the
            // seventeenth (i = 16) reuses slot 0.
            QCOMPARE(DeviceIOEntry::midi_queue_index, (i + 1) % 16);
        }
        const DeviceIOEntry::QueueSlot& first = DeviceIOEntry::midi_queue_list[0];
        QCOMPARE(first.numPackets, 1u);
        QCOMPARE(first.length, quint16(3));
        // Slot 0 now holds note 76 (60 + 16), 0x4c in the last sent bytes 904c40; slot 1 still
        // holds note 61 from the second send.
        QCOMPARE(first.data[1], quint8(60 + 16));
        QCOMPARE(DeviceIOEntry::midi_queue_list[1].data[1], quint8(61));

        const QList<MidiVirtualBackend::Sent> sent = midi->sent();
        QCOMPARE(sent.size(), 17);
        QCOMPARE(sent.at(16).bytes, hex("904c40"));
        QCOMPARE(sent.at(16).destination, destination);
        QCOMPARE(sent.at(16).port, entry->port);
        entry->closeMidiPort();
    }

    void sendCopiesNoMoreThanTheSlotHolds()
    {
        auto entry = entryFor(destination, 0);
        entry->openMidiPort();
        MidiPacket packet;
        packet.length = 300; // longer than the packet can hold
        std::fill(std::begin(packet.data), std::end(packet.data), quint8(0x7F));
        packet.data[0] = 0xF4;
        entry->slotMidiPacket(&packet);
        QCOMPARE(midi->sent().size(), 1);
        // Only 256 bytes, what one slot holds, are sent.
        QCOMPARE(midi->sent().first().bytes.size(), 256);
        entry->closeMidiPort();
    }

    void failedSendIsLoggedAndTheRingMovesOn()
    {
        auto entry = entryFor(destination, 0); // never opened: no port
        DeviceIOEntry::midi_queue_index = 15;
        MidiPacket packet;
        packet.length = 3;
        // Without a port the send fails with error[2] and is logged.
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression("^DeviceIOEntry::slotMidiPacket: MIDISend error\\[2\\]$"));
        entry->slotMidiPacket(&packet);
        // The index still moves on from 15 and wraps to 0 although nothing was sent.
        QCOMPARE(DeviceIOEntry::midi_queue_index, 0);
        QVERIFY(midi->sent().isEmpty());
    }

    void sysexLeavesAsACopyAndCompletesLater()
    {
        auto entry = entryFor(destination, 0);
        QByteArray buffer = sysexOf(300);
        QTest::ignoreMessage(
            QtDebugMsg, QRegularExpression("^DeviceIOEntry\\[0x[0-9a-f]+\\]::slotSysexTxIO len\\[302\\]$"));
        entry->slotSysexTxIO(buffer.data(), int(buffer.size()));
        const QByteArray original = buffer;
        buffer.fill(0x55); // the caller may reuse its buffer at once
        // One request stays pending until completion, and what was sent matches the buffer before
        // it was overwritten, so the entry sent its own copy.
        QCOMPARE(midi->pendingSysexCount(), 1);
        QCOMPARE(midi->sysexSent(), QList<QByteArray>{original});

        // Completion on another thread, the way a backend runs it; it frees the copy and the request.
        QThread* completer = QThread::create([this]() { QVERIFY(midi->completeSysex()); });
        completer->start();
        QVERIFY(completer->wait(10000));
        delete completer;
        QCOMPARE(midi->pendingSysexCount(), 0);
    }

    void failedSysexSendIsLoggedAndFreed()
    {
        auto entry = entryFor(destination, 0);
        QByteArray buffer = sysexOf(10);
        midi->failNext(MidiVirtualBackend::Call::SendSysex, 7);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("slotSysexTxIO len\\[12\\]$"));
        // The failure is logged after the length line, and the copy is freed at once.
        QTest::ignoreMessage(QtDebugMsg, "SendSysex error[7]");
        entry->slotSysexTxIO(buffer.data(), int(buffer.size()));
        QCOMPARE(midi->pendingSysexCount(), 0); // nothing leaks: the sanitizer build checks it
    }

    void updateTakesTheFreshValues()
    {
        auto stored = entryFor(source, 1);
        auto fresh = entryFor(source, 1);
        QSignalSpy renamed(stored.get(), &DeviceIOEntry::sigMapNameChanged);
        // A changed field other than the display name is taken over without sigMapNameChanged.
        fresh->instance = 2;
        stored->update(fresh.get());
        QCOMPARE(renamed.count(), 0);
        QVERIFY(*stored == *fresh);

        fresh->displayName = "Tarsin Expander";
        QVERIFY(!(*stored == *fresh));
        // A new display name is taken over and announced once, carrying the new name.
        stored->update(fresh.get());
        QCOMPARE(renamed.count(), 1);
        QCOMPARE(renamed.first().first().toString(), QString("Tarsin Expander"));
        QVERIFY(*stored == *fresh);
    }
};

QTEST_GUILESS_MAIN(TestDeviceIOEntry)
#include "tst_deviceioentry.moc"
