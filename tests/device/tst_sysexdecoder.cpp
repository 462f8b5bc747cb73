// The decoders: SysexData, which reads a device reply, and the byte-at-a-time stream decoder.
#include "sysexdata.h"
#include "sysexencoder.h"
#include "sysexstream.h"
#include "sysexwire.h"

#include <QtTest>

#include <cstring>

using SysexWire::bytes;

namespace {

// A device reply holding one firmware status, first packet at byte 7 + fill.
QByteArray reply(int build, bool intact, const QByteArray& version, int fill = 13, bool signExtend = true)
{
    // Wraps one type-5 packet holding a single status segment. The first packet starts at 7 +
    // fill, so the default fill of 13 puts it at byte 20. signExtend picks the CRC: true gives the
    // device CRC, false the standard one, which the status rows show the decoder refuses once a
    // byte from 0x80 up is covered.
    return SysexWire::message(
        {SysexWire::packet(5, {SysexWire::statusPayload(build, intact, version)}, signExtend)}, fill);
}

// A packet of raw logical bytes (any length field, any CRC).
QByteArray rawPacketMessage(const QByteArray& logical, int fill = 13)
{
    // Packs the given logical bytes as they stand, so a row can announce any length or carry any
    // CRC and see whether the decoder refuses it.
    return SysexWire::message({SysexWire::packetWire(logical)}, fill);
}

// The defaults (-1, true, "unset") differ from what every failing row expects (0, false, empty),
// so those rows pass only if firmwareStatus itself writes the zeros and the empty version when it
// finds no status.
struct Status
{
    bool has = false;
    int build = -1;
    bool intact = true;
    QString version = "unset";
};

// Runs process() over the whole message before asking for the status; has takes the return value
// of firmwareStatus.
Status decode(const QByteArray& msg)
{
    SysexData data(msg);
    data.process();
    Status s;
    s.has = data.firmwareStatus(s.build, s.intact, s.version);
    return s;
}

// Hands the stream decoder one byte at a time; the cast keeps bytes from 0x80 up as 128 to 255
// instead of negative values.
void feed(const QByteArray& msg)
{
    for (char c : msg)
        sx_process(static_cast<unsigned char>(c));
}

struct StreamStatus
{
    int completion = 0;
    int build = 0;
    int status = 0;
    QByteArray version;
};

// Reads the stream decoder's result without clearing it: completion is the type of the last
// finished packet (5 for a status, 12 for a debug text) or 0 when none waits, and the version is
// copied only when it is nonzero.
StreamStatus readStream()
{
    StreamStatus s;
    char version[SX_VERSION_SIZE + 8];
    // Untouched bytes read as 'x', so a version the decoder leaves without a closing zero would
    // show trailing x characters; qstrnlen still stops at SX_VERSION_SIZE.
    std::memset(version, 'x', sizeof version);
    s.completion = fw_status_get(&s.build, &s.status, version);
    if (s.completion)
        s.version = QByteArray(version, int(qstrnlen(version, SX_VERSION_SIZE)));
    return s;
}

} // namespace

class TestSysexDecoder : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row, so no row sees an encoder buffer or a
    // completion left by the one before.
    void init()
    {
        midi_sx_reset();
        sx_stream_reset();
    }

    void status_data();
    void status();
    void cutAnywhere();
    void onlyTheFirstPacketCounts();
    void twoSegments();
    void unknownTypeIsLogged();

    void streamStatus_data();
    void streamStatus();
    void streamBoundsItsBuffer();
    void streamFollowsPacketsAcrossPadding();
    void streamIgnoresBadMessages_data();
    void streamIgnoresBadMessages();
};

void TestSysexDecoder::status_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("has");
    QTest::addColumn<int>("build");
    QTest::addColumn<bool>("intact");
    QTest::addColumn<QString>("version");

    QTest::newRow("first packet at byte 20") << reply(22, true, "1.0") << true << 22 << true << "1.0";
    QTest::newRow("fill of 50") << reply(22, true, "1.0", 50) << true << 22 << true << "1.0";
    // Fill 10 puts the packet at 7 + 10 = 17, where the encoder writes it; SysexData finds no
    // status there, while byte 20 and byte 57 (fill 50) both decode.
    QTest::newRow("first packet at 17, as the encoder writes")
        << reply(22, true, "1.0", 10) << false << 0 << false << "";
    QTest::newRow("not intact") << reply(7, false, "2") << true << 7 << false << "2";
    // The version stops at its first zero byte, so 1.2 followed by a zero and xyz yields 1.2.
    QTest::newRow("version ends at a zero")
        << reply(1, true, QByteArray("1.2\0xyz", 7)) << true << 1 << true << "1.2";
    // With no zero after it, the version is read up to the end of the payload.
    QTest::newRow("version runs to the end of the payload")
        << SysexWire::message({SysexWire::packet(5, {SysexWire::statusPayload(3, true, "v1.23")})}, 13)
        << true << 3 << true << "v1.23";
    // Build 0xBEEF and the version put bytes from 0x80 up under the CRC; with the device CRC they
    // decode, and the version comes back as Latin-1 text.
    QTest::newRow("bytes from 0x80 up, device CRC")
        << reply(0xBEEF, true, "\xE9t\xE9") << true << 0xBEEF << true << QString::fromLatin1("\xE9t\xE9");
    // The same kind of bytes under the standard CRC fail, yet the next row, every byte below 0x80,
    // passes: the two CRCs agree only below 0x80, as the encoder's crcCheckValues rows show.
    QTest::newRow("bytes from 0x80 up, standard CRC")
        << reply(0xBEEF, true, "x", 13, false) << false << 0 << false << "";
    QTest::newRow("bytes below 0x80, standard CRC")
        << reply(0x1234, true, "ok", 13, false) << true << 0x1234 << true << "ok";

    const auto status = [](const QByteArray& payload) {
        return SysexWire::message({SysexWire::packet(5, {payload})}, 13);
    };
    // These rows find the shortest status: 12 or 10 bytes still give a status with an empty
    // version, 9 bytes give none.
    QTest::newRow("payload of 12 bytes: empty version")
        << status(SysexWire::statusPayload(4, true, {}, 12).left(12)) << true << 4 << true << "";
    QTest::newRow("payload of 10 bytes")
        << status(SysexWire::statusPayload(4, true, {}).left(10)) << true << 4 << true << "";
    QTest::newRow("payload of 9 bytes")
        << status(SysexWire::statusPayload(4, true, {}).left(9)) << false << 0 << false << "";

    // A whole status segment whose next-length field is 0: its 15-byte payload plus the 2-byte
    // next-length and 2-byte CRC make the 19 that the real length field announces.
    const QByteArray good = SysexWire::segment(SysexWire::statusPayload(22, true, "1.0"), 0);
    // Any announced length other than the 19 the segment takes is refused: too short here, far too
    // long below.
    QTest::newRow("length field 1") << rawPacketMessage(SysexWire::preamble(5, 1) + good) << false << 0
                                    << false << "";
    QTest::newRow("length field 3") << rawPacketMessage(SysexWire::preamble(5, 3) + good) << false << 0
                                    << false << "";
    QTest::newRow("announced length far beyond the end")
        << rawPacketMessage(SysexWire::preamble(5, 0xFFFF) + good) << false << 0 << false << "";
    QByteArray badPreamble = SysexWire::preamble(5, 19);
    // Byte 5 is the low byte of the preamble's CRC (type, length and CRC take two bytes each), so
    // flipping its lowest bit breaks only that CRC.
    badPreamble[5] = static_cast<char>(badPreamble.at(5) ^ 1);
    QTest::newRow("bad preamble CRC") << rawPacketMessage(badPreamble + good) << false << 0 << false << "";
    QByteArray badSegment = good;
    // Flips bit 6 of payload byte 2, so the stored CRC no longer matches while the length still
    // does.
    badSegment[2] = static_cast<char>(badSegment.at(2) ^ 0x40);
    QTest::newRow("bad segment CRC") << rawPacketMessage(SysexWire::preamble(5, 19) + badSegment) << false
                                     << 0 << false << "";

    QByteArray otherMaker = reply(22, true, "1.0");
    // Byte 2 lies in the device header; with another value there the reply is not read.
    otherMaker[2] = 0x02;
    QTest::newRow("another manufacturer") << otherMaker << false << 0 << false << "";
    QTest::newRow("five bytes") << bytes({0xF0, 0x00, 0x01, 0x55, 0x7A}) << false << 0 << false << "";
    QTest::newRow("empty") << QByteArray() << false << 0 << false << "";
    QTest::newRow("no packet, only fill") << SysexWire::message({}, 40) << false << 0 << false << "";
    // The header, 13 fill bytes, then 0x7E at byte 20, where the sync byte 0x01 would go, followed
    // at once by the closing F7.
    QTest::newRow("header then noise")
        << SysexWire::deviceHeader() + QByteArray(13, '\0') + bytes({0x7E, 0xF7}) << false << 0 << false
        << "";
}

void TestSysexDecoder::status()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, has);
    QFETCH(int, build);
    QFETCH(bool, intact);
    QFETCH(QString, version);

    const Status s = decode(message);
    QCOMPARE(s.has, has);
    QCOMPARE(s.build, build);
    QCOMPARE(s.intact, intact);
    QCOMPARE(s.version, version);
}

void TestSysexDecoder::cutAnywhere()
{
    // A status packet needs 25 logical bytes, 4 groups: the status is there exactly when the message
    // still holds the sync byte at 20 and the 32 wire bytes after it.
    const QByteArray full = reply(22, true, "1.0");
    // 20 bytes before the sync, the sync itself and 4 groups of 8 wire bytes make 53: one byte
    // fewer must give no status, and the closing F7 is never needed.
    const int needed = 20 + 1 + 32;
    for (int cut = 0; cut <= full.size(); ++cut) {
        const Status s = decode(full.left(cut));
        QVERIFY2(s.has == (cut >= needed), qPrintable(QString("cut at %1").arg(cut)));
    }
}

void TestSysexDecoder::onlyTheFirstPacketCounts()
{
    // A status after a first packet of another type is never read.
    const QByteArray msg =
        SysexWire::message({SysexWire::packet(9, {bytes({0, 3, 1, 0, 0, 0, 0})}),
                            SysexWire::packet(5, {SysexWire::statusPayload(22, true, "1.0")})},
                           13, 4);
    // The type-9 command packet comes first; the decoder logs its type, and the status packet
    // after it stays unread.
    QTest::ignoreMessage(QtDebugMsg, "slotSysexRx: unknown type[9]");
    QVERIFY(!decode(msg).has);
}

void TestSysexDecoder::twoSegments()
{
    const QByteArray msg =
        SysexWire::message({SysexWire::packet(5, {SysexWire::statusPayload(22, true, "first"),
                                                  SysexWire::statusPayload(9, false, "2nd")})},
                           13);
    // process() keeps the packet type and every segment's payload, but firmwareStatus reads only
    // the first payload: build 22, not 9.
    SysexData data(msg);
    data.process();
    QCOMPARE(int(data.packetType()), 5);
    QCOMPARE(data.payloads().size(), 2);
    int build;
    bool intact;
    QString version;
    QVERIFY(data.firmwareStatus(build, intact, version));
    QCOMPARE(build, 22);
    QVERIFY(intact);
    QCOMPARE(version, QString("first"));
}

void TestSysexDecoder::unknownTypeIsLogged()
{
    // The first line gives the message's length: this is the same message as fw_query_syx in the
    // encoder test, 57 + 10 = 67 bytes. Type 0 carries no status.
    QTest::ignoreMessage(QtDebugMsg, "SysexData[67]");
    QTest::ignoreMessage(QtDebugMsg, "slotSysexRx: unknown type[0]");
    const Status s = decode(SysexWire::message({SysexWire::packet(0, {})}, 50));
    QVERIFY(!s.has);
}

void TestSysexDecoder::streamStatus_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("build");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("version");

    // Status 0 means intact; a 'B' at byte 8, where statusPayload puts it for intact false, reads
    // as 1, and one at byte 10 as 3.
    QTest::newRow("intact") << SysexWire::statusPayload(22, true, "1.0") << 22 << 0 << QByteArray("1.0");
    QByteArray b3 = SysexWire::statusPayload(0x8001, true, "x");
    b3[10] = 'B';
    QTest::newRow("B at byte 10, bytes from 0x80 up") << b3 << 0x8001 << 3 << QByteArray("x");
    QTest::newRow("B at byte 8") << SysexWire::statusPayload(5, false, "v") << 5 << 1 << QByteArray("v");
    // The stream decoder keeps at most 19 characters of the version.
    QTest::newRow("version cut to 19 characters")
        << SysexWire::statusPayload(1, true, "0123456789abcdefghijKLMNOP") << 1 << 0
        << QByteArray("0123456789abcdefghi");
    // Byte 2 gives the build's high byte and the missing byte 3 reads as zero: 0x42 << 8 = 0x4200;
    // everything after is zero too, so status 0 and an empty version.
    QTest::newRow("payload of 3 bytes: the rest reads as zero")
        << bytes({0, 1, 0x42}) << 0x4200 << 0 << QByteArray();
}

void TestSysexDecoder::streamStatus()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, build);
    QFETCH(int, status);
    QFETCH(QByteArray, version);

    // A full status first, so that a short one cannot pass off its leftovers as its own.
    QByteArray stale = SysexWire::statusPayload(999, true, "stale-version-text");
    // The stale status has long text and a 'B' at byte 11, so a short payload that reused its
    // leftovers would show them in its version or status.
    stale[11] = 'B';
    feed(SysexWire::message({SysexWire::packet(5, {stale})}, 10, 0, SysexWire::streamHeader()));
    // The completion stays set across reads until sysex_completion_flag_clear; after the clear it
    // reads 0.
    QCOMPARE(readStream().completion, 5);
    sysex_completion_flag_clear();
    QCOMPARE(readStream().completion, 0);

    feed(SysexWire::message({SysexWire::packet(5, {payload})}, 10, 0, SysexWire::streamHeader()));
    const StreamStatus s = readStream();
    QCOMPARE(s.completion, 5);
    QCOMPARE(s.build, build);
    QCOMPARE(s.status, status);
    QCOMPARE(s.version, version);
}

void TestSysexDecoder::streamBoundsItsBuffer()
{
    QByteArray text(300, 'd');
    // A capital first byte shows the kept text starts at the beginning of the payload.
    text[0] = 'D';
    feed(SysexWire::message({SysexWire::packet(12, {text})}, 10, 0, SysexWire::streamHeader()));
    QCOMPARE(readStream().completion, 12);
    QCOMPARE(QByteArray(get_sysex_debug()), text.left(SX_DATA_SIZE));

    sysex_completion_flag_clear();
    feed(SysexWire::message({SysexWire::packet(12, {"short"})}, 10, 0, SysexWire::streamHeader()));
    QCOMPARE(readStream().completion, 12);
    // The later, shorter text comes back alone, with none of the 'd's of the long one after it.
    QCOMPARE(QByteArray(get_sysex_debug()), QByteArray("short"));
}

void TestSysexDecoder::streamFollowsPacketsAcrossPadding()
{
    // Block packets end inside a group whose high-bits byte is 01 (a padding byte after a last byte from
    // 0x80 up): that byte must not be taken for the sync of a new packet.
    QByteArray block(5, '\x11');
    block[4] = '\x9A'; // 6 + 5 + 4 = 15 logical bytes: the CRC ends the third group's first byte
    // Types 6 and 7 come before the status, so completion 5 and build 22 show the decoder found
    // each following packet.
    QList<QByteArray> packets{SysexWire::packet(6, {bytes({0, 0, 0, 0, 2, 0, 0, 0})}),
                              SysexWire::packet(7, {block}),
                              SysexWire::packet(5, {SysexWire::statusPayload(22, true, "1.0")})};
    feed(SysexWire::message(packets, 10, 0, SysexWire::streamHeader()));
    const StreamStatus s = readStream();
    QCOMPARE(s.completion, 5);
    QCOMPARE(s.build, 22);
}

void TestSysexDecoder::streamIgnoresBadMessages_data()
{
    QTest::addColumn<QByteArray>("message");

    const QByteArray status = SysexWire::segment(SysexWire::statusPayload(22, true, "1.0"), 0);
    const auto stream = [](const QByteArray& logical) {
        return SysexWire::message({SysexWire::packetWire(logical)}, 10, 0, SysexWire::streamHeader());
    };
    // A reply with the device header instead of the stream header is ignored by the stream
    // decoder.
    QTest::newRow("the device's own header") << reply(22, true, "1.0", 10);
    // Length 2 leaves no room for the CRC; type 13 is not one the stream decoder completes.
    QTest::newRow("length field 2") << stream(SysexWire::preamble(5, 2) + status);
    QTest::newRow("type 13") << stream(SysexWire::preamble(13, 19) + status);
    QTest::newRow("standard CRC over bytes from 0x80 up")
        << SysexWire::message({SysexWire::packet(5, {SysexWire::statusPayload(0x8080, true, "x")}, false)},
                              10, 0, SysexWire::streamHeader());
    QByteArray cut = stream(SysexWire::preamble(5, 19) + status);
    // Dropping the last 12 wire bytes removes the F7 and the end of the segment; the F7 added back
    // closes the message before the segment's CRC arrives.
    QTest::newRow("cut before the segment CRC, then F7") << cut.left(cut.size() - 12) + bytes({0xF7});
    QTest::newRow("announced length beyond the end") << stream(SysexWire::preamble(5, 0xFFFF) + status);
    // "debug text" is 10 bytes, plus next-length and CRC makes the announced 14; flipping the last
    // byte, the CRC's low byte, spoils only the CRC.
    QByteArray badDebug = SysexWire::segment("debug text", 0);
    badDebug[badDebug.size() - 1] = static_cast<char>(badDebug.back() ^ 1);
    QTest::newRow("debug message with a bad CRC") << stream(SysexWire::preamble(12, 14) + badDebug);
}

void TestSysexDecoder::streamIgnoresBadMessages()
{
    QFETCH(QByteArray, message);
    feed(message);
    QCOMPARE(readStream().completion, 0);

    // The decoder is ready for the next message.
    feed(SysexWire::message({SysexWire::packet(5, {SysexWire::statusPayload(7, true, "ok")})}, 10, 0,
                            SysexWire::streamHeader()));
    // After any bad message a good status must still decode, so none leaves the decoder stuck
    // mid-packet.
    QCOMPARE(readStream().completion, 5);
    QCOMPARE(readStream().build, 7);
}

QTEST_GUILESS_MAIN(TestSysexDecoder)
#include "tst_sysexdecoder.moc"
