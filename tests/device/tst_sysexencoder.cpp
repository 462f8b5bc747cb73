// The sysex encoder, its CRC and the command and upload messages built with it.
#include "devicecommands.h"
#include "sysexencoder.h"
#include "sysexwire.h"

#include <QtTest>

using SysexWire::bytes;

namespace {

// The encoder's buffer up to its current length, as it would be sent.
QByteArray encoded()
{
    return QByteArray(reinterpret_cast<const char*>(midi_sx_buffer()), midi_sx_length());
}

// The packed bytes written after the header, for the packing tests.
QByteArray afterHeader()
{
    // 7 header bytes and 10 fill bytes come first, so the packed bytes start at 17.
    return encoded().mid(17);
}

QByteArray records(int count)
{
    // Each byte depends on its index and on its record's number, so a wrong or shifted record
    // would differ; i * 37 masked to 8 bits also yields bytes from 0x80 up.
    QByteArray image(count * SCENE_RECORD_LEN, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>((i * 37 + i / SCENE_RECORD_LEN) & 0xFF); // bytes from 0x80 up too
    return image;
}

const unsigned char* raw(const QByteArray& b)
{
    return reinterpret_cast<const unsigned char*>(b.constData());
}

} // namespace

class TestSysexEncoder : public QObject
{
    Q_OBJECT

private slots:
    // standalone_info persists between builders (see recordPersistsBetweenMessages), so it is
    // cleared with the buffer before every test and row.
    void init()
    {
        midi_sx_reset();
        standalone_info_clear();
    }

    void crcCheckValues_data();
    void crcCheckValues();
    void packing_data();
    void packing();
    void emptySegment();
    void segmentPackedAsByteByByte_data();
    void segmentPackedAsByteByByte();
    void commandMessages_data();
    void commandMessages();
    void imageUpload_data();
    void imageUpload();
    void settingsUpload();
    void recordPersistsBetweenMessages();
    void overlongUploadIsNeverHandedOn_data();
    void overlongUploadIsNeverHandedOn();
    void queryConstant();
};

void TestSysexEncoder::crcCheckValues_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("standard");

    // expected is the device CRC, standard the standard one: they match while every byte is below
    // 0x80, as for the digits, and part from 0x80 up, 0x9E88 against 0x7078 for 0x80.
    QTest::newRow("digits 1 to 9") << QByteArray("123456789") << 0x29B1 << 0x29B1;
    QTest::newRow("80") << bytes({0x80}) << 0x9E88 << 0x7078;
    QTest::newRow("FF") << bytes({0xFF}) << 0x11F0 << 0xFF00;
    QTest::newRow("type 0 length 0") << bytes({0, 0, 0, 0}) << 0x84C0 << 0x84C0;
    QTest::newRow("type 9 length 11") << bytes({0x00, 0x09, 0x00, 0x0B}) << 0xAB3A << 0xAB3A;
    QTest::newRow("80 81 FE FF") << bytes({0x80, 0x81, 0xFE, 0xFF}) << 0x0DEF << 0x7BAC;
    // Runs of four are taken together, the rest one at a time: every byte value, at every place in a run.
    QByteArray every;
    // Four rounds of 256 values plus one extra byte: 7 is odd, so v * 7 + shift hits every value
    // once per round, and 257 bytes per round move each value one place further into the runs of
    // four.
    for (int shift = 0; shift < 4; ++shift) {
        for (int v = 0; v < 256; ++v)
            every.append(static_cast<char>((v * 7 + shift) & 0xFF));
        every.append(static_cast<char>(shift));
    }
    QTest::newRow("every byte value") << every << 0x9EC4 << 0x23B5;
}

void TestSysexEncoder::crcCheckValues()
{
    QFETCH(QByteArray, data);
    QFETCH(int, expected);
    QFETCH(int, standard);

    // Three paths must agree: byte by byte, the whole-buffer midi_sx_data_crc used for segments,
    // and the test-side SysexWire::crc.
    crc_init();
    for (char c : data)
        crc_byte(c);
    QCOMPARE(int(crc_value()), expected);

    // The same through the packing path, and the test-side CRC agrees with both columns.
    crc_init();
    midi_sx_data_crc(raw(data), static_cast<unsigned short>(data.size()));
    QCOMPARE(int(crc_value()), expected);
    QCOMPARE(int(SysexWire::crc(data, true)), expected);
    QCOMPARE(int(SysexWire::crc(data, false)), standard);
}

void TestSysexEncoder::packing_data()
{
    QTest::addColumn<QByteArray>("logical");
    QTest::addColumn<QByteArray>("wire");

    // Seven bytes fill one group: their low 7 bits, then a byte of their high bits.
    QTest::newRow("7 bytes, one group") << bytes({1, 2, 3, 4, 5, 6, 7}) << bytes({1, 2, 3, 4, 5, 6, 7, 0});
    // Byte 0's high bit goes to bit 0 and byte 6's to bit 6: 0x01 | 0x40 = 0x41.
    QTest::newRow("high bits to bits 0 and 6")
        << bytes({0x80, 0, 0, 0, 0, 0, 0xFF}) << bytes({0, 0, 0, 0, 0, 0, 0x7F, 0x41});
    // The eighth byte starts a second group, which midi_sx_flush pads with zeros to 8 wire bytes,
    // high bits 0x01 from 0x88.
    QTest::newRow("8 bytes, flushed to two groups")
        << bytes({0x81, 2, 3, 4, 5, 6, 7, 0x88})
        << bytes({1, 2, 3, 4, 5, 6, 7, 0x01, 0x08, 0, 0, 0, 0, 0, 0, 0x01});
    // After a group with high bits 0x7F, the next has high bits 0x01, not 0x7F: the high-bits byte
    // restarts with each group.
    QTest::newRow("no bits of the previous group leak")
        << bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})
        << bytes({0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x01, 0, 0, 0, 0, 0, 0, 0});
}

void TestSysexEncoder::packing()
{
    QFETCH(QByteArray, logical);
    QFETCH(QByteArray, wire);

    // midi_chunk_init begins a fresh group after the header, and midi_sx_flush writes out the
    // part-filled one.
    midi_sx_header();
    midi_chunk_init();
    for (char c : logical)
        midi_sx_encode_char(static_cast<unsigned char>(c));
    midi_sx_flush();
    QCOMPARE(afterHeader(), wire);
    QCOMPARE(SysexWire::pack(logical), wire);
}

void TestSysexEncoder::segmentPackedAsByteByByte_data()
{
    QTest::addColumn<int>("start"); // bytes already in the buffer
    QTest::addColumn<int>("count");

    QTest::newRow("a record, mid-group") << 20 << int(SCENE_RECORD_LEN);
    // 40000 bytes, still within the unsigned short count midi_sx_data_crc takes.
    QTest::newRow("a long segment") << 17 << 40000;
    // 200 bytes after one begun group need 228 cells; whole segments keep a cell spare.
    QTest::newRow("room to spare") << MIDI_SX_BUFFER_SIZE - 1 - 230 << 200;
    // These rows step the start one cell at a time across the point where the segment stops
    // fitting, so both paths must agree on the exact cell where overflow begins.
    QTest::newRow("filling the buffer to its last cell") << MIDI_SX_BUFFER_SIZE - 1 - 229 << 200;
    QTest::newRow("one cell short") << MIDI_SX_BUFFER_SIZE - 1 - 228 << 200;
    // Starts 300 cells from the end with 1000 bytes, so overflow is certain.
    QTest::newRow("running over the end") << MIDI_SX_BUFFER_SIZE - 300 << 1000;
}

// A whole segment gives the bytes, the CRC and the packing state that its bytes give one at a time, also
// where the buffer runs out.
void TestSysexEncoder::segmentPackedAsByteByByte()
{
    QFETCH(int, start);
    QFETCH(int, count);

    const QByteArray data = records(count / SCENE_RECORD_LEN + 1).left(count);
    const auto encode = [&](bool whole) {
        midi_sx_reset();
        midi_sx_header();
        // Pads with zeros from the end of the header up to start.
        midi_buffer_put_nulls(start - midi_sx_length());
        midi_chunk_init();
        crc_init();
        midi_sx_encode_crc_char(0x9C); // a group already begun
        if (whole) {
            midi_sx_data_crc(raw(data), static_cast<unsigned short>(count));
        } else {
            for (char c : data)
                midi_sx_encode_crc_char(static_cast<unsigned char>(c));
        }
        midi_sx_flush(); // shows the high bits still pending
        // The whole buffer plus the length, CRC and overflow flag, so any difference in state,
        // also after overflow, shows.
        return QByteArray(reinterpret_cast<const char*>(midi_sx_buffer()), MIDI_SX_BUFFER_SIZE) +
               QByteArray::number(midi_sx_length()) + ' ' + QByteArray::number(crc_value()) + ' ' +
               QByteArray::number(midi_sx_overflowed());
    };
    const QByteArray byByte = encode(false);
    QCOMPARE(encode(true), byByte);
}

void TestSysexEncoder::emptySegment()
{
    midi_sx_header();
    // A null pointer with length 0 still makes one empty segment, as the preamble's length 4
    // shows.
    midi_sx_packet(9, nullptr, 0);
    midi_sx_close();

    // Preamble announcing length 4, then only the next-length field and the CRC.
    const QByteArray logical = SysexWire::preamble(9, 4) + SysexWire::segment({}, 0);
    QCOMPARE(encoded(), SysexWire::deviceHeader() + QByteArray(10, '\0') + SysexWire::packetWire(logical) +
                            bytes({0xF7}));
    const SysexWire::Parsed parsed = SysexWire::parse(encoded());
    QVERIFY(parsed.ok);
    QCOMPARE(parsed.packets.size(), 1);
    QCOMPARE(parsed.packets[0].payloads, QList<QByteArray>{QByteArray()});
    QVERIFY(parsed.packets[0].crcOk);
}

using CommandBuilder = int (*)(char**, int*, int, int);
// Lets the builder functions travel through a QTest data column.
Q_DECLARE_METATYPE(CommandBuilder)

void TestSysexEncoder::commandMessages_data()
{
    QTest::addColumn<CommandBuilder>("builder");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("save");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QByteArray>("golden"); // empty: compare with the test-side encoding only

    // Header, 10 fill bytes and the sync byte 0x01 at 17, the place the decoder test's fill-10 row
    // finds the encoder's first packet.
    const QByteArray head = SysexWire::deviceHeader() + QByteArray(10, '\0') + bytes({0x01});
    // The packed preamble: logical 00 09 00 0B AB 3A (type 9, length 11 = 7-byte record plus
    // next-length and CRC, CRC 0xAB3A) and the record's first byte 00; the high bit of 0xAB lands
    // as bit 4, 0x10.
    const QByteArray preamble = bytes({0x00, 0x09, 0x00, 0x0B, 0x2B, 0x3A, 0x00, 0x10});

    // Record byte 1 is the command (3 here), byte 2 the state, byte 3 the save; the last group
    // holds the next-length's second byte, the CRC 0x6866 and padding.
    QTest::newRow("standalone 1 0") << CommandBuilder(t_device_standalone) << 1 << 0
                                    << bytes({0, 3, 1, 0, 0, 0, 0})
                                    << head + preamble + bytes({0x03, 0x01, 0, 0, 0, 0, 0, 0}) +
                                           bytes({0, 0x68, 0x66, 0, 0, 0, 0, 0}) + bytes({0xF7});
    QTest::newRow("tether 0 0") << CommandBuilder(t_device_tether) << 0 << 0 << bytes({0, 4, 0, 0, 0, 0, 0})
                                << head + preamble + bytes({0x04, 0, 0, 0, 0, 0, 0, 0}) +
                                       bytes({0, 0x17, 0x1F, 0, 0, 0, 0, 0}) + bytes({0xF7});
    QTest::newRow("navigation tether 1 1")
        << CommandBuilder(t_device_nav_tether) << 1 << 1 << bytes({0, 8, 1, 1, 0, 0, 0}) << QByteArray();
    // State 0x1FE and save 0x180 are cut to 0xFE and 0x80.
    QTest::newRow("state and save keep their low 8 bits")
        << CommandBuilder(t_device_standalone) << 0x1FE << 0x180 << bytes({0, 3, 0xFE, 0x80, 0, 0, 0})
        << QByteArray();
}

void TestSysexEncoder::commandMessages()
{
    QFETCH(CommandBuilder, builder);
    QFETCH(int, state);
    QFETCH(int, save);
    QFETCH(QByteArray, record);
    QFETCH(QByteArray, golden);

    char* out = nullptr;
    int len = 0;
    // 17 bytes before the sync, the sync, 3 groups (24 wire bytes) for 6 + 11 logical bytes and
    // the F7 make 43.
    QCOMPARE(builder(&out, &len, state, save), 1);
    QCOMPARE(len, 43);
    const QByteArray msg(out, len);
    if (!golden.isEmpty())
        QCOMPARE(msg, golden);
    QCOMPARE(msg, SysexWire::message({SysexWire::packet(9, {record})}, 10));
}

void TestSysexEncoder::imageUpload_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("size");

    // 19 bytes of header, fill, sync and F7, plus 8 wire bytes per started group of 7 logical
    // bytes: 17 for preamble and command segment, then 195 per scene, so one scene gives 19 + 8 ×
    // 31 = 267.
    QTest::newRow("no scenes") << 0 << 43;
    QTest::newRow("one scene") << 1 << 267;
    QTest::newRow("full setlist") << 128 << 28571;
    QTest::newRow("count beyond a byte") << 200 << 19 + 8 * ((17 + 195 * 200 + 6) / 7);
}

void TestSysexEncoder::imageUpload()
{
    QFETCH(int, count);
    QFETCH(int, size);

    const QByteArray image = records(count);
    QCOMPARE(send_standalone_image(raw(image), count), 1);
    QCOMPARE(midi_sysex_len(), size);

    // One type-9 packet: the command record, then one segment per scene record, every CRC good.
    const SysexWire::Parsed parsed = SysexWire::parse(encoded());
    QVERIFY(parsed.ok);
    QCOMPARE(parsed.fill, 10);
    QCOMPARE(parsed.packets.size(), 1);
    const SysexWire::Packet& p = parsed.packets[0];
    QVERIFY(p.crcOk);
    // No wire byte reaches 0x80, though the records hold such bytes.
    QVERIFY(p.wireBelow80);
    QCOMPARE(p.type, 9);
    QCOMPARE(p.payloads.size(), 1 + count);
    // The command record holds the scene count's low 8 bits at byte 5, every other byte zero.
    QCOMPARE(p.payloads[0], bytes({0, 0, 0, 0, 0, count & 0xFF, 0}));
    for (int i = 0; i < count; ++i)
        QCOMPARE(p.payloads[1 + i], image.mid(i * SCENE_RECORD_LEN, SCENE_RECORD_LEN));
}

void TestSysexEncoder::settingsUpload()
{
    const QByteArray settings = bytes({0x00, 0x01, 0x00, 0x00, 65, 20, 30, 0, 0, 0, 0, 5, 3, 1, 0});
    const QByteArray image = records(5);
    QCOMPARE(send_standalone_image(raw(image), 5), 1);
    QCOMPARE(send_standalone_settings(raw(settings), settings.size()), 1);
    // 17 + 19 (15 settings bytes plus next-length and CRC) = 36 logical bytes, 6 groups: 19 + 48 =
    // 67.
    QCOMPARE(midi_sysex_len(), 67);
    // The command record is now 2 and still carries the 5 scenes from the upload before it.
    QCOMPARE(encoded(),
             SysexWire::message({SysexWire::packet(9, {bytes({0, 2, 0, 0, 0, 5, 0}), settings})}, 10));
}

void TestSysexEncoder::recordPersistsBetweenMessages()
{
    // Each builder writes only its own bytes: the scene count of the upload travels with later commands,
    // and a command's save byte survives into the settings record.
    char* out;
    int len;
    t_device_standalone(&out, &len, 1, 1);
    // The standalone command writes 3, state 1 and save 1.
    QCOMPARE(QByteArray(reinterpret_cast<char*>(standalone_info), 7), bytes({0, 3, 1, 1, 0, 0, 0}));
    send_standalone_settings(raw(QByteArray(15, '\0')), 15);
    // Settings writes 2 and clears the state but keeps save 1.
    QCOMPARE(QByteArray(reinterpret_cast<char*>(standalone_info), 7), bytes({0, 2, 0, 1, 0, 0, 0}));
    send_standalone_image(raw(records(3)), 3);
    // The image upload zeroes all but the count at byte 5.
    QCOMPARE(QByteArray(reinterpret_cast<char*>(standalone_info), 7), bytes({0, 0, 0, 0, 0, 3, 0}));
    t_device_tether(&out, &len, 0, 0);
    // The tether command carries the count of 3 along.
    QCOMPARE(SysexWire::parse(QByteArray(out, len)).packets.value(0).payloads.value(0),
             bytes({0, 4, 0, 0, 0, 3, 0}));
}

void TestSysexEncoder::overlongUploadIsNeverHandedOn_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("fits");

    // By the size formula of imageUpload, 224 scenes make 49963 bytes and 225 would make 50187.
    QTest::newRow("224 scenes fit") << 224 << true;
    QTest::newRow("225 scenes do not") << 225 << false;
    QTest::newRow("far too many") << 400 << false;
}

void TestSysexEncoder::overlongUploadIsNeverHandedOn()
{
    QFETCH(int, count);
    QFETCH(bool, fits);

    if (!fits)
        QTest::ignoreMessage(QtCriticalMsg,
                             "sysex image upload does not fit in the message buffer: not sent");
    QCOMPARE(send_standalone_image(raw(records(count)), count), fits ? 1 : 0);
    // The overflow flag marks a refused upload, and the length reported stays below the buffer
    // size.
    QCOMPARE(midi_sx_overflowed(), !fits);
    QVERIFY(midi_sysex_len() < MIDI_SX_BUFFER_SIZE);
    if (fits)
        QVERIFY(SysexWire::parse(encoded()).ok);

    // The next message starts clean.
    char* out;
    int len;
    // The next builder starts a new message and clears the overflow flag.
    QCOMPARE(t_device_tether(&out, &len, 0, 0), 1);
    QCOMPARE(len, 43);
    QVERIFY(!midi_sx_overflowed());
}

void TestSysexEncoder::queryConstant()
{
    // The stored query equals a type-0 packet with no segments after a fill of 50.
    const QByteArray query(reinterpret_cast<const char*>(fw_query_syx), FW_QUERY_SYX_LEN);
    QCOMPARE(query, SysexWire::message({SysexWire::packet(0, {})}, 50));
    // From 57 = 7 + 50: sync 0x01, then logical 00 00 00 00 84 C0 (type 0, length 0, CRC 0x84C0
    // from the crc rows) and a padding zero, high bits 0x30 for bytes 4 and 5, then F7.
    QCOMPARE(query.mid(57, 10), bytes({0x01, 0, 0, 0, 0, 0x04, 0x40, 0, 0x30, 0xF7}));
}

QTEST_GUILESS_MAIN(TestSysexEncoder)
#include "tst_sysexencoder.moc"
