/*
 * Exercises the simulated device and its SysEx codec by feeding whole messages to receive() and
 * checking what comes back. Each test looks at the events the device records, the replies it emits
 * through sigSend, and its restart and script signals. Messages are built either from literal
 * bytes that copy what the editor sends or with SimSysexCodec::encode. Replies are read back with
 * SimSysexCodec::decode, so the codec is checked against itself and against fixed wire data. Each
 * test builds its own SimulatedDevice and attaches QSignalSpy objects before calling receive().
 * All handling is expected to finish inside receive(), except script playback, which the test
 * waits for.
 */
#include "simsysexcodec.h"
#include "simulateddevice.h"

#include <QSignalSpy>
#include <QtTest>

// Lets SimEvent::Kind be used as a QTest data column and read with QFETCH.
Q_DECLARE_METATYPE(SimEvent::Kind)

namespace {

// Turns spaced hex text into raw bytes; the spaces are removed first, so "F0 00" gives the two
// bytes 0xF0 and 0x00.
QByteArray bytes(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

// The header and ten zero bytes the editor's encoder puts before its first packet.
QByteArray encoderHeader()
{
    // Seven header bytes plus ten zeros make 17 bytes, so the first packet of messages built on
    // this starts at offset 17, the position named in the "at 17" rejection reasons below.
    return bytes("F0 00 01 55 7A 14 00") + QByteArray(10, '\0');
}

QByteArray standaloneOnNoSave()
{
    // Fixed bytes of a standalone command as the editor sends it; the test expects them to decode
    // to state 1, save 0 and count 0.
    return encoderHeader() +
           bytes("01 00 09 00 0B 2B 3A 00 10 03 01 00 00 00 00 00 00 00 68 66 00 00 00 00 00 F7");
}

QByteArray tetherOffNoSave()
{
    return encoderHeader() +
           bytes("01 00 09 00 0B 2B 3A 00 10 04 00 00 00 00 00 00 00 00 17 1F 00 00 00 00 00 F7");
}

QByteArray firmwareQuery()
{
    // Seven header bytes plus fifty zeros put the packet at offset 57, the same layout the
    // device's reply is checked for.
    return bytes("F0 00 01 55 7A 14 00") + QByteArray(50, '\0') + bytes("01 00 00 00 00 04 40 00 30 F7");
}

QByteArray record(int command, int state, int save, int count)
{
    // Seven-byte command record in which every byte except command, state, save and count stays
    // zero; uploads put it first, ahead of their data segments.
    QByteArray r(7, '\0');
    r[1] = char(command);
    r[2] = char(state);
    r[3] = char(save);
    r[5] = char(count);
    return r;
}

// The packet part of a one-packet message (sync byte to the end of its last group).
QByteArray packetOf(quint16 type, const QList<QByteArray>& segments)
{
    // The encoded message is header, packet, then one closing byte; cutting kHeaderLength from the
    // front and one byte from the end leaves only the packet, ready to splice into a hand-built
    // multi-packet message.
    const QByteArray m = SimSysexCodec::encode(type, segments, 0);
    return m.mid(SimSysexCodec::kHeaderLength, m.size() - SimSysexCodec::kHeaderLength - 1);
}

QByteArray patterned(int size, int seed)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 37 + seed) & 0xFF); // bytes of 0x80 and above included
    return b;
}

} // namespace

// QTest test object; each private slot is a test, and a slot ending in _data supplies the rows for
// the slot of the same name without it.
class TestSimulatedDevice : public QObject
{
    Q_OBJECT

private slots:
    void crcCheckValues_data();
    void crcCheckValues();

    void commandsFromTheEditorsWire_data();
    void commandsFromTheEditorsWire();

    void queryIsAnsweredWithStatus_data();
    void queryIsAnsweredWithStatus();
    void silentDeviceRecordsTheQueryOnly();

    void uploadsAreDecoded();
    void firmwareImageIsTakenAndReported();

    void badMessagesAreRejected_data();
    void badMessagesAreRejected();

    void eventLines();

    void scriptParsing_data();
    void scriptParsing();
    void scriptPlaysSensorControlChanges();
};

void TestSimulatedDevice::crcCheckValues_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("crc");

    // Reference check values for the codec's CRC; the row names mark inputs with bytes of 0x80 and
    // above as sign-extended.
    QTest::newRow("digits") << QByteArray("123456789") << 0x29B1;
    QTest::newRow("0x80 sign-extended") << bytes("80") << 0x9E88;
    QTest::newRow("0xFF sign-extended") << bytes("FF") << 0x11F0;
    QTest::newRow("type 0 length 0") << bytes("00 00 00 00") << 0x84C0;
    // Same four bytes as bytes 1 to 4 of the standalone and tether packets below.
    QTest::newRow("type 9 length 11") << bytes("00 09 00 0B") << 0xAB3A;
    QTest::newRow("high bytes") << bytes("80 81 FE FF") << 0x0DEF;
}

void TestSimulatedDevice::crcCheckValues()
{
    QFETCH(QByteArray, input);
    QFETCH(int, crc);
    // The CRC is widened to int so it compares with the plain integer column.
    QCOMPARE(int(SimSysexCodec::crc(input)), crc);
}

void TestSimulatedDevice::commandsFromTheEditorsWire_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<SimEvent::Kind>("kind");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("line");

    // Both rows must give exactly one event, no reply, save 0, and the exact line that describe()
    // prints for it.
    QTest::newRow("standalone") << standaloneOnNoSave() << SimEvent::Standalone << 1
                                << "standalone state=1 save=0 count=0";
    QTest::newRow("tether") << tetherOffNoSave() << SimEvent::Tether << 0 << "tether state=0 save=0 count=0";
}

void TestSimulatedDevice::commandsFromTheEditorsWire()
{
    QFETCH(QByteArray, message);
    QFETCH(SimEvent::Kind, kind);
    QFETCH(int, state);
    QFETCH(QString, line);

    SimulatedDevice device;
    QSignalSpy sent(&device, &SimulatedDevice::sigSend);
    device.receive(message);
    QCOMPARE(device.events().size(), 1);
    const SimEvent& e = device.events().first();
    QCOMPARE(e.kind, kind);
    QCOMPARE(e.state, state);
    QCOMPARE(e.save, 0);
    QCOMPARE(e.describe(), line);
    // A command is recorded but never answered, so the spy on sigSend must stay empty.
    QCOMPARE(sent.count(), 0);
}

void TestSimulatedDevice::queryIsAnsweredWithStatus_data()
{
    QTest::addColumn<int>("build");
    QTest::addColumn<bool>("intact");
    QTest::addColumn<QString>("version");

    QTest::newRow("build 22 intact") << 22 << true << "1.0";
    QTest::newRow("build 300 broken") << 300 << false << "";
    // 0x80FF puts a byte above 0x7F into the build field, and the 24-character version must come
    // back cut to its first 19 characters, "1234567890123456789".
    QTest::newRow("build with high byte") << 0x80FF << true << "12345678901234567890-cut";
}

void TestSimulatedDevice::queryIsAnsweredWithStatus()
{
    QFETCH(int, build);
    QFETCH(bool, intact);
    QFETCH(QString, version);

    SimulatedDevice device;
    // setFirmware is called before the spy is created, so only the reply to the query is counted.
    device.setFirmware(build, intact, version);
    QSignalSpy sent(&device, &SimulatedDevice::sigSend);
    device.receive(firmwareQuery());

    QCOMPARE(device.events().size(), 1);
    QCOMPARE(device.events().first().kind, SimEvent::FirmwareQuery);
    QCOMPARE(sent.count(), 1);
    const QByteArray reply = sent.first().first().toByteArray();
    // The reply copies the query's layout: header, fifty zeros, then the packet starting at byte
    // 57 with 0x01.
    QCOMPARE(reply.left(7), bytes("F0 00 01 55 7A 14 00"));
    QCOMPARE(reply.mid(7, 50), QByteArray(50, '\0')); // the editor looks for the packet from byte 20
    QCOMPARE(quint8(reply.at(57)), quint8(0x01));
    QCOMPARE(quint8(reply.back()), quint8(0xF7));

    const SimMessage decoded = SimSysexCodec::decode(reply);
    QCOMPARE(decoded.error, QString());
    QCOMPARE(decoded.packets.size(), 1);
    QCOMPARE(decoded.packets.first().type, quint16(5));
    const QByteArray payload = decoded.packets.first().segments.first();
    // Build is big-endian in payload bytes 2 and 3: 0x80FF reads back as (0x80 << 8) | 0xFF.
    QCOMPARE((quint8(payload.at(2)) << 8) | quint8(payload.at(3)), build);
    // Bytes 8 and 9 carry the intact flag as "GG" or "BB".
    QCOMPARE(payload.mid(8, 2), intact ? QByteArray("GG") : QByteArray("BB"));
    // The version text starts at byte 12 and is followed by one zero byte; chopped(1) drops that
    // terminator before the compare.
    QCOMPARE(QString::fromLatin1(payload.mid(12).chopped(1)), version.left(19));
    QCOMPARE(payload.back(), '\0');
}

void TestSimulatedDevice::silentDeviceRecordsTheQueryOnly()
{
    SimulatedDevice device;
    // With answering switched off, the query is still logged as an event and reported through
    // sigReceived with its exact bytes, but no reply is sent.
    device.setAnswersQuery(false);
    QSignalSpy sent(&device, &SimulatedDevice::sigSend);
    QSignalSpy received(&device, &SimulatedDevice::sigReceived);
    device.receive(firmwareQuery());
    QCOMPARE(device.events().size(), 1);
    QCOMPARE(device.events().first().kind, SimEvent::FirmwareQuery);
    QCOMPARE(sent.count(), 0);
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.first().first().toByteArray(), firmwareQuery());
}

void TestSimulatedDevice::uploadsAreDecoded()
{
    const QByteArray scene1 = patterned(SimulatedDevice::kSceneRecordSize, 1);
    const QByteArray scene2 = patterned(SimulatedDevice::kSceneRecordSize, 2);
    const QByteArray settings = patterned(SimulatedDevice::kSettingsSize, 3);
    // An image upload (command 0) with count 2 carries one segment per scene after the record, a
    // settings upload (command 2) carries one block of kSettingsSize bytes, and the last message
    // has count 0 and no scenes.
    QByteArray image = SimSysexCodec::encode(9, {record(0, 0, 0, 2), scene1, scene2}, 10);
    QByteArray settingsMessage = SimSysexCodec::encode(9, {record(2, 0, 0, 2), settings}, 10);
    QByteArray empty = SimSysexCodec::encode(9, {record(0, 0, 0, 0)}, 10);

    SimulatedDevice device;
    device.receive(image);
    device.receive(settingsMessage);
    device.receive(empty);

    QCOMPARE(device.events().size(), 3);
    const SimEvent& e0 = device.events().at(0);
    QCOMPARE(e0.kind, SimEvent::Image);
    QCOMPARE(e0.count, 2);
    QCOMPARE(e0.scenes, (QList<QByteArray>{scene1, scene2}));
    // Only the start of the line is checked; the scene records appear in hex, joined by a comma.
    QVERIFY(
        e0.describe().startsWith("image count=2 scenes=2 records=" + scene1.toHex() + "," + scene2.toHex()));
    const SimEvent& e1 = device.events().at(1);
    QCOMPARE(e1.kind, SimEvent::Settings);
    QCOMPARE(e1.settings, settings);
    QCOMPARE(e1.describe(), "settings count=2 block=" + settings.toHex());
    const SimEvent& e2 = device.events().at(2);
    QCOMPARE(e2.kind, SimEvent::Image);
    QVERIFY(e2.scenes.isEmpty());
    // An image with no scenes still gives an event, with an empty records list.
    QCOMPARE(e2.describe(), QString("image count=0 scenes=0 records="));
}

void TestSimulatedDevice::firmwareImageIsTakenAndReported()
{
    // A status packet, then block packets with runs of zero bytes between them, as the image has.
    const QByteArray status = SimSysexCodec::statusPayload(23, true, "2.3");
    QByteArray image = bytes("F0 00 01 55 7A 14 00") + QByteArray(50, '\0');
    // Packets are spliced from packetOf output, and the decoder must skip the zero runs around
    // them. e.packets counts four packets: status, type 6, type 7 and status again.
    image += packetOf(5, {status});
    image += QByteArray(20, '\0') + packetOf(6, {patterned(16, 4)});
    image += packetOf(7, {patterned(512, 5)});
    image += packetOf(5, {status}) + QByteArray(3, '\0');
    image += bytes("F7");

    SimulatedDevice device;
    QSignalSpy sent(&device, &SimulatedDevice::sigSend);
    QSignalSpy restart(&device, &SimulatedDevice::sigRestart);
    device.receive(image);
    // A good image makes the device restart once and record one Firmware event with the build,
    // flag and version from the status payload; bytes= is the whole message size.
    QCOMPARE(restart.count(), 1);
    QCOMPARE(device.events().size(), 1);
    const SimEvent& e = device.events().first();
    QCOMPARE(e.kind, SimEvent::Firmware);
    QCOMPARE(e.packets, 4);
    QCOMPARE(e.build, 23);
    QVERIFY(e.intact);
    QCOMPARE(e.version, QString("2.3"));
    QCOMPARE(e.describe(),
             QString("firmware packets=4 bytes=%1 build=23 intact=1 version=2.3").arg(image.size()));

    // The device now runs the new firmware and says so.
    device.receive(firmwareQuery());
    // After the update, the reply to a query carries the new status payload instead of the old
    // firmware's.
    QCOMPARE(sent.count(), 1);
    const SimMessage reply = SimSysexCodec::decode(sent.first().first().toByteArray());
    QCOMPARE(reply.packets.first().segments.first(), status);

    // A damaged block leaves the firmware as it was, and the device running.
    SimulatedDevice other;
    // A separate device that never takes the good image must keep its starting build of 22.
    QSignalSpy otherRestart(&other, &SimulatedDevice::sigRestart);
    QByteArray damaged = image;
    const int inBlock = damaged.size() - 200; // inside the type-7 packet
    // Flipping the lowest bit of one byte breaks that packet's check, so the whole image is
    // refused.
    damaged[inBlock] = char(damaged.at(inBlock) ^ 0x01);
    other.receive(damaged);
    QCOMPARE(otherRestart.count(), 0);
    QCOMPARE(other.events().first().kind, SimEvent::Rejected);
    QVERIFY(other.events().first().reason.startsWith("bad or cut-off packet of type 7"));
    // 22 is the build a new device reports, as in the first row of the query test.
    QCOMPARE(other.build(), 22);
}

void TestSimulatedDevice::badMessagesAreRejected_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("reason");

    QByteArray badCrc = standaloneOnNoSave();
    // Byte 26 is the tenth byte of the packet that starts at 17; changing it after encoding leaves
    // the stored segment CRC stale.
    badCrc[26] = char(0x02); // payload byte: the segment CRC no longer matches
    QByteArray badHeader = standaloneOnNoSave();
    // A change in the fixed header bytes is reported as a bad header rather than as a packet
    // error.
    badHeader[3] = char(0x56);

    // Three bytes that do not start with the header are reported as a short message, not as a bad
    // header.
    QTest::newRow("short message") << bytes("90 3C 40") << "short message on the device port";
    QTest::newRow("other maker") << badHeader << "bad header";
    QTest::newRow("bad segment crc") << badCrc << "bad or cut-off packet of type 9 at 17";
    // chopped(1) removes the final 0xF7.
    QTest::newRow("no F7") << standaloneOnNoSave().chopped(1) << "no F7";
    QTest::newRow("cut inside packet")
        << standaloneOnNoSave().left(30) << "bad or cut-off packet of type 9 at 17";
    // Header, two zeros and the end byte: the framing is complete but holds no packet.
    QTest::newRow("no packet") << bytes("F0 00 01 55 7A 14 00 00 00 F7") << "no packet";
    // The byte at offset 8 is 0x05, neither a zero nor the 0x01 that opens a packet, so the
    // message is refused at that offset.
    QTest::newRow("stray byte") << bytes("F0 00 01 55 7A 14 00 00 05 F7") << "unexpected byte 05 at 8";
    QTest::newRow("unknown command") << SimSysexCodec::encode(9, {record(5, 0, 0, 0)}, 10)
                                     << "unknown command 5";
    // Scene records have a fixed size, so a 190-byte record is refused.
    QTest::newRow("short scene record")
        << SimSysexCodec::encode(9, {record(0, 0, 0, 1), QByteArray(190, '\1')}, 10)
        << "scene record of 190 bytes";
    // A settings upload needs exactly one 15-byte block, so a 16-byte one fails.
    QTest::newRow("settings too long")
        << SimSysexCodec::encode(9, {record(2, 0, 0, 1), QByteArray(16, '\1')}, 10)
        << "settings upload without one 15-byte block";
    // Command 3 is known but must not carry any segment after its record.
    QTest::newRow("command with data")
        << SimSysexCodec::encode(9, {record(3, 1, 0, 0), QByteArray(1, '\1')}, 10)
        << "command 3 carries data";
    // Type 12 decodes but is not a type the device handles; the reason also counts the packets in
    // the message.
    QTest::newRow("debug packet") << SimSysexCodec::encode(12, {QByteArray("hi")}, 50)
                                  << "unexpected packet type 12 (1 packets)";
}

void TestSimulatedDevice::badMessagesAreRejected()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, reason);

    SimulatedDevice device;
    QSignalSpy sent(&device, &SimulatedDevice::sigSend);
    device.receive(message);
    QCOMPARE(device.events().size(), 1);
    QCOMPARE(device.events().first().kind, SimEvent::Rejected);
    QCOMPARE(device.events().first().reason, reason);
    // A rejected event keeps the exact bytes that were received.
    QCOMPARE(device.events().first().bytes, message);
    QCOMPARE(sent.count(), 0);
}

void TestSimulatedDevice::eventLines()
{
    SimulatedDevice device;
    QSignalSpy events(&device, &SimulatedDevice::sigEvent);
    // receiveExpander is a second input whose bytes are logged as an expander event in hex,
    // without being checked as device messages.
    device.receiveExpander(bytes("90 3C 40"));
    device.receive(bytes("B0 07"));
    // Both inputs announce each new event through sigEvent.
    QCOMPARE(events.count(), 2);
    QCOMPARE(device.events().at(0).describe(), QString("expander 903c40"));
    QCOMPARE(device.events().at(1).describe(),
             QString("rejected bytes=2 reason=short message on the device port"));
}

void TestSimulatedDevice::scriptParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("error");

    // Lines starting with # and blank lines are skipped and surrounding spaces are ignored, so
    // only two steps are counted.
    QTest::newRow("two steps, comment, blank") << "# press key 1\n0 1 top 100\n\n  20 13 bottom 0 \n"
                                               << 2 << "";
    QTest::newRow("empty") << "" << 0 << "";
    // Each failing row tests one range or word check; the message quotes the line number and the
    // whole offending line.
    QTest::newRow("key 14")
        << "0 14 top 1" << 0
        << "script line 1: expected \"<delay-ms> <key 1-13> top|bottom <value 0-127>\", got "
           "\"0 14 top 1\"";
    QTest::newRow("value 128")
        << "0 1 top 5\n5 1 top 128" << 0
        << "script line 2: expected \"<delay-ms> <key 1-13> top|bottom <value 0-127>\", got "
           "\"5 1 top 128\"";
    QTest::newRow("sensor name")
        << "0 1 middle 5" << 0
        << "script line 1: expected \"<delay-ms> <key 1-13> top|bottom <value 0-127>\", "
           "got \"0 1 middle 5\"";
    QTest::newRow("negative delay") << "-1 1 top 5" << 0
                                    << "script line 1: expected \"<delay-ms> <key 1-13> top|bottom <value "
                                       "0-127>\", got \"-1 1 top 5\"";
}

void TestSimulatedDevice::scriptParsing()
{
    QFETCH(QString, text);
    QFETCH(int, steps);
    QFETCH(QString, error);

    QList<SimulatedDevice::SensorStep> parsed;
    QString message;
    // parseScript returns true exactly when no error is expected, and the message stays empty on
    // success.
    QCOMPARE(SimulatedDevice::parseScript(text, parsed, &message), error.isEmpty());
    QCOMPARE(parsed.size(), steps);
    QCOMPARE(message, error);
}

void TestSimulatedDevice::scriptPlaysSensorControlChanges()
{
    QList<SimulatedDevice::SensorStep> steps;
    // nullptr is passed as the message pointer when the caller does not want the error text.
    QVERIFY(SimulatedDevice::parseScript("0 1 top 100\n0 1 bottom 7\n0 13 top 0\n0 13 bottom 127\n", steps,
                                         nullptr));

    SimulatedDevice device;
    QSignalSpy sent(&device, &SimulatedDevice::sigSend);
    QSignalSpy finished(&device, &SimulatedDevice::sigScriptFinished);
    // Two playScript calls in a row: the second waits behind the first, and sigScriptFinished
    // fires once, after all four steps.
    device.playScript(steps.mid(0, 2));
    device.playScript(steps.mid(2)); // queued behind the steps still waiting
    // Playback runs from the event loop, so the test spins the loop with wait() for up to one
    // second.
    QVERIFY(finished.wait(1000));
    QCOMPARE(finished.count(), 1);

    QList<QByteArray> messages;
    for (const QList<QVariant>& args : sent)
        messages << args.first().toByteArray();
    // Each step sends B0, a controller and a value. Key 1 top and bottom give controllers 0x28 and
    // 0x29, key 13 top and bottom give 0x40 and 0x41, and the values 100, 7, 0 and 127 appear as
    // 0x64, 0x07, 0x00 and 0x7F.
    QCOMPARE(messages,
             (QList<QByteArray>{bytes("B0 28 64"), bytes("B0 29 07"), bytes("B0 40 00"), bytes("B0 41 7F")}));
}

// Runs without a GUI, since no widgets are involved.
QTEST_GUILESS_MAIN(TestSimulatedDevice)
#include "tst_simulateddevice.moc"
