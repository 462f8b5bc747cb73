// DeviceManager: the query schedule (driven through its timeout slot, never by waiting), replies, the
// commands at quit, pad corners and the display message.
#include "devicecommands.h"
#include "devicemanager.h"
#include "midipacket.h"
#include "sysexencoder.h"
#include "sysexwire.h"

#include <QTimer>
#include <QtTest>

using SysexWire::bytes;

namespace {

// sigSysex's bytes live only during the emission: keep copies.
struct SentMessages
{
    // Appends in emission order, so index i of list is the i-th message DeviceManager sent.
    explicit SentMessages(DeviceManager& dm)
    {
        QObject::connect(&dm, &DeviceManager::sigSysex,
                         [this](char* data, int len) { list.append(QByteArray(data, len)); });
    }
    QList<QByteArray> list;
};

// Records sigMidiPacket the same way. The first length bytes of each packet's data are copied, so
// whole MIDI messages can be compared after the slot under test returns.
struct SentPackets
{
    explicit SentPackets(DeviceManager& dm)
    {
        QObject::connect(&dm, &DeviceManager::sigMidiPacket, [this](MidiPacket* p) {
            list.append(QByteArray(reinterpret_cast<const char*>(p->data), p->length));
        });
    }
    QList<QByteArray> list;
};

QByteArray query()
{
    // One firmware query exactly as DeviceManager is expected to send it on each timeout:
    // fw_query_syx taken for FW_QUERY_SYX_LEN bytes.
    return QByteArray(reinterpret_cast<const char*>(fw_query_syx), FW_QUERY_SYX_LEN);
}

QByteArray statusReply(int build)
{
    // A well-formed status reply: one type-5 packet whose status payload carries the given build,
    // the intact flag set and version "1.0". replyStopsTheSchedule can then expect
    // sigFirmwareStatus(22, true, "1.0") back.
    return SysexWire::message({SysexWire::packet(5, {SysexWire::statusPayload(build, true, "1.0")})}, 50);
}

} // namespace

class TestDeviceManager : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Clears state the encoder keeps outside any object, so nothing built or counted by one
        // test function carries into the next.
        midi_sx_reset();
        standalone_info_clear();
    }

    void threeQueriesThenSilence();
    void replyStopsTheSchedule();
    void reopeningRestartsTheCount();
    void replyWithoutStatusEmitsNothing();
    void quitSendsStandaloneThenTether();
    void padCorners_data();
    void padCorners();
    void padCornerSignatures();
    void displayMessage_data();
    void displayMessage();
};

void TestDeviceManager::threeQueriesThenSilence()
{
    DeviceManager dm;
    SentMessages sent(dm);
    QTimer* timer = dm.queryTimer();
    QVERIFY(!timer->isActive());

    // Connecting only arms the timer. Nothing is sent until the first timeout.
    dm.slotConnected();
    QVERIFY(sent.list.isEmpty());
    QVERIFY(timer->isActive());

    // Each timeout fires after the interval the timer was armed with; sum them to get the send times.
    QList<int> sendTimes;
    int elapsed = 0;
    // There are four timeouts. The first three each send a query; the fourth sends nothing and
    // stops the timer. The timer is armed with 3000 and then 2000 twice, so the sums are 3000,
    // 5000 and 7000, and a fourth send would show as a fourth entry.
    for (int fire = 0; fire < 4; ++fire) {
        QVERIFY(timer->isActive());
        // The interval is read before the slot runs, because the slot re-arms the timer with the
        // interval for the next fire.
        elapsed += timer->interval();
        const int before = sent.list.size();
        dm.slotFwQueryTimeout();
        if (sent.list.size() > before)
            sendTimes.append(elapsed);
    }
    QCOMPARE(sendTimes, (QList<int>{3000, 5000, 7000}));
    QVERIFY(!timer->isActive());
    QCOMPARE(sent.list, (QList<QByteArray>{query(), query(), query()}));
}

void TestDeviceManager::replyStopsTheSchedule()
{
    DeviceManager dm;
    SentMessages sent(dm);
    QSignalSpy status(&dm, &DeviceManager::sigFirmwareStatus);

    dm.slotConnected();
    QByteArray reply = statusReply(22);
    // ignoreMessage both silences and requires the debug line slotSysexRx prints with the reply's
    // byte count. The test fails if that line is missing.
    QTest::ignoreMessage(QtDebugMsg,
                         qPrintable(QString("********** sysex rx *********** [%1]").arg(reply.size())));
    dm.slotSysexRx(reply);

    // A valid status reply stops the pending schedule before any query went out, so the list stays
    // empty.
    QVERIFY(!dm.queryTimer()->isActive());
    QVERIFY(sent.list.isEmpty());
    QCOMPARE(status.size(), 1);
    QCOMPARE(status[0], (QList<QVariant>{22, true, QString("1.0")}));
}

void TestDeviceManager::reopeningRestartsTheCount()
{
    DeviceManager dm;
    SentMessages sent(dm);
    dm.slotConnected();
    dm.slotFwQueryTimeout();
    dm.slotFwQueryTimeout();
    QCOMPARE(sent.list.size(), 2);

    // Reconnecting mid-schedule resets the interval to 3000 and the count to 3. The four timeouts
    // then add three sends to the earlier two, 5 in all, and the fourth timeout stops the timer.
    dm.slotConnected();
    QCOMPARE(dm.queryTimer()->interval(), 3000);
    QCOMPARE(dm.queriesLeft(), 3);
    for (int i = 0; i < 4; ++i)
        dm.slotFwQueryTimeout();
    QCOMPARE(sent.list.size(), 5);
    QVERIFY(!dm.queryTimer()->isActive());
}

void TestDeviceManager::replyWithoutStatusEmitsNothing()
{
    DeviceManager dm;
    QSignalSpy status(&dm, &DeviceManager::sigFirmwareStatus);
    dm.slotConnected();

    // Neither message may emit status. The type-9 packet is logged as unknown, and the status
    // reply cut to its first 60 bytes is incomplete. The timer stays armed because no status
    // arrived.
    QByteArray other = SysexWire::message({SysexWire::packet(9, {bytes({0, 3, 1, 0, 0, 0, 0})})}, 13);
    QByteArray cut = statusReply(22).left(60);
    QTest::ignoreMessage(QtDebugMsg, "slotSysexRx: unknown type[9]");
    dm.slotSysexRx(other);
    dm.slotSysexRx(cut);
    QCOMPARE(status.size(), 0);
    QVERIFY(dm.queryTimer()->isActive());
}

void TestDeviceManager::quitSendsStandaloneThenTether()
{
    DeviceManager dm;
    SentMessages sent(dm);
    // On quit exactly two 43-byte messages go out, each parsing with a good CRC. Their first
    // payloads must come in this order: the standalone record before the tether record.
    dm.appQuitting();
    QCOMPARE(sent.list.size(), 2);
    QList<QByteArray> records;
    for (const QByteArray& msg : sent.list) {
        QCOMPARE(msg.size(), 43);
        const SysexWire::Parsed parsed = SysexWire::parse(msg);
        QVERIFY(parsed.ok && parsed.packets.value(0).crcOk);
        records.append(parsed.packets.value(0).payloads.value(0));
    }
    QCOMPARE(records, (QList<QByteArray>{bytes({0, 3, 1, 0, 0, 0, 0}), bytes({0, 4, 0, 0, 0, 0, 0})}));
}

void TestDeviceManager::padCorners_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("pad"); // 0: nothing emitted
    QTest::addColumn<int>("corner");
    QTest::addColumn<int>("val");

    // The rows agree with blocks of four controllers starting at 40. The corner is (controller −
    // 40) mod 4. Block k maps to pad 6 + k/2 for even k and to pad 1 + (k − 1)/2 for odd k. For
    // example, 58 is block 4, so it gives corner 2 and pad 8.
    QTest::newRow("40 -> pad 6 corner 0") << bytes({0xB0, 40, 99}) << 6 << 0 << 99;
    QTest::newRow("47 -> pad 1 corner 3") << bytes({0xB0, 47, 1}) << 1 << 3 << 1;
    QTest::newRow("49 -> pad 7") << bytes({0xB0, 49, 2}) << 7 << 1 << 2;
    QTest::newRow("55 -> pad 2") << bytes({0xB0, 55, 3}) << 2 << 3 << 3;
    QTest::newRow("58 -> pad 8") << bytes({0xB0, 58, 4}) << 8 << 2 << 4;
    QTest::newRow("60 -> pad 3") << bytes({0xB0, 60, 5}) << 3 << 0 << 5;
    QTest::newRow("67 -> pad 9") << bytes({0xB0, 67, 6}) << 9 << 3 << 6;
    QTest::newRow("68 -> pad 4") << bytes({0xB0, 68, 7}) << 4 << 0 << 7;
    QTest::newRow("73 -> pad 10") << bytes({0xB0, 73, 127}) << 10 << 1 << 127;
    QTest::newRow("79 -> pad 5") << bytes({0xB0, 79, 0}) << 5 << 3 << 0;
    // These rows are rejected: controllers just outside 40..79, a control change on channel 2
    // (0xB1), a note-on, and packets of two or four bytes. Only a three-byte control change on
    // channel 1 counts.
    QTest::newRow("controller 39") << bytes({0xB0, 39, 5}) << 0 << 0 << 0;
    QTest::newRow("controller 80") << bytes({0xB0, 80, 5}) << 0 << 0 << 0;
    QTest::newRow("channel 2") << bytes({0xB1, 44, 5}) << 0 << 0 << 0;
    QTest::newRow("note on") << bytes({0x90, 44, 5}) << 0 << 0 << 0;
    QTest::newRow("two bytes") << bytes({0xB0, 44}) << 0 << 0 << 0;
    QTest::newRow("four bytes") << bytes({0xB0, 44, 5, 0}) << 0 << 0 << 0;
}

void TestDeviceManager::padCorners()
{
    QFETCH(QByteArray, packet);
    QFETCH(int, pad);
    QFETCH(int, corner);
    QFETCH(int, val);

    DeviceManager dm;
    QList<QList<int>> seen;
    const QList<void (DeviceManager::*)(int, int)> cornerSignals{
        &DeviceManager::sigPadCorner1, &DeviceManager::sigPadCorner2, &DeviceManager::sigPadCorner3,
        &DeviceManager::sigPadCorner4, &DeviceManager::sigPadCorner5, &DeviceManager::sigPadCorner6,
        &DeviceManager::sigPadCorner7, &DeviceManager::sigPadCorner8, &DeviceManager::sigPadCorner9,
        &DeviceManager::sigPadCorner10};
    // Each lambda tags its record with its signal's 1-based pad number, so a packet that fires the
    // wrong pad's signal shows a different first value.
    for (int i = 0; i < cornerSignals.size(); ++i)
        connect(&dm, cornerSignals[i], this, [&seen, i](int c, int v) { seen.append({i + 1, c, v}); });

    MidiPacket p;
    p.length = static_cast<quint16>(packet.size());
    std::memcpy(p.data, packet.constData(), size_t(packet.size()));
    dm.slotMidiPacket(&p);
    // A null packet must emit nothing and must not crash. It runs after the real packet, so seen
    // still holds exactly that one record.
    dm.slotMidiPacket(nullptr);

    const QList<QList<int>> expected = pad ? QList<QList<int>>{{pad, corner, val}} : QList<QList<int>>{};
    QCOMPARE(seen, expected);
}

void TestDeviceManager::padCornerSignatures()
{
    // sigPadCorner(n) yields the SIGNAL()-style string for pad n, carrying Qt's "2" signal prefix.
    // Outside 1..10 it returns nullptr.
    QCOMPARE(DeviceManager::sigPadCorner(0), nullptr);
    QCOMPARE(DeviceManager::sigPadCorner(11), nullptr);
    QCOMPARE(QByteArray(DeviceManager::sigPadCorner(1)), QByteArray("2sigPadCorner1(int,int)"));

    // Every coded signature names a real signal of the class.
    DeviceManager dm;
    // The QTimer only serves as a receiver with an argument-less stop() slot. connect returns
    // false if a coded signature matches no signal.
    QTimer receiver;
    for (int n = 1; n <= 10; ++n)
        QVERIFY(connect(&dm, DeviceManager::sigPadCorner(n), &receiver, SLOT(stop())));
}

void TestDeviceManager::displayMessage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("chars");

    // The display takes exactly four characters. Shorter text is padded with blanks, longer text
    // is cut after four, and Latin-1 text is sent as its 8-bit codes.
    QTest::newRow("four letters") << "ABCD" << QByteArray("ABCD");
    QTest::newRow("short text padded with blanks") << "7" << QByteArray("7   ");
    QTest::newRow("long text cut") << "Hello" << QByteArray("Hell");
    QTest::newRow("empty") << "" << QByteArray("    ");
    QTest::newRow("Latin-1 letters as their 8-bit codes")
        << QString::fromLatin1("\xE9t\xE9") << QByteArray("\xE9t\xE9 ");
}

void TestDeviceManager::displayMessage()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, chars);

    DeviceManager dm;
    SentPackets sent(dm);
    dm.slotDisplayStr(text);
    // Each character goes out as its own control change on status 0xB0, with controllers 50 to 53
    // for positions 0 to 3.
    QCOMPARE(sent.list.size(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(sent.list[i], bytes({0xB0, 50 + i, chars.at(i)}));

    sent.list.clear();
    // sendMidiTriple keeps only the low 8 bits of each value: 0x1B0 becomes 0xB0, 0x132 becomes
    // 0x32 and -1 becomes 0xFF.
    dm.sendMidiTriple(0x1B0, 0x132, -1);
    QCOMPARE(sent.list, QList<QByteArray>{bytes({0xB0, 0x32, 0xFF})});
}

QTEST_GUILESS_MAIN(TestDeviceManager)
#include "tst_devicemanager.moc"
