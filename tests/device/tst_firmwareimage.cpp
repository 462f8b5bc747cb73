// The stand-in firmware image that test programs embed as ":/resources/tarsin.syx".
#include "standinfirmware.h"
#include "sysexdata.h"
#include "sysexencoder.h"
#include "sysexstream.h"
#include "sysexwire.h"

#include <QFile>
#include <QtTest>

// Loads the embedded image once into image, then checks its framing, its packet layout, its
// decoding by SysexData and by the stream decoder, and that the generator reproduces it byte for
// byte.
class TestFirmwareImage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QFile file(":/resources/tarsin.syx");
        QVERIFY(file.open(QIODevice::ReadOnly));
        image = file.readAll();
    }

    void framing();
    void packets();
    void decodesToBuild22();
    void streamDecoderReadsBothStatusPackets();
    void generatorIsDeterministic();

private:
    QByteArray image;
};

void TestFirmwareImage::framing()
{
    // The layout is fixed: 73922 bytes, the device header, 50 zero bytes from offset 7, 0x01 at
    // offset 57 and a closing 0xF7.
    QCOMPARE(image.size(), 73922);
    QVERIFY(image.startsWith(SysexWire::deviceHeader()));
    QCOMPARE(image.mid(7, 50), QByteArray(50, '\0'));
    QCOMPARE(image.at(57), '\x01');
    QCOMPARE(image.back(), '\xF7');
}

void TestFirmwareImage::packets()
{
    const SysexWire::Parsed parsed = SysexWire::parse(image);
    QVERIFY(parsed.ok);
    QCOMPARE(parsed.fill, 50);
    QCOMPARE(parsed.packets.size(), 176);
    // Every gap that parse reports between packets must be positive.
    for (int gap : parsed.gaps)
        QVERIFY(gap > 0);

    const SysexWire::Packet& first = parsed.packets.first();
    QCOMPARE(first.type, 5);
    QCOMPARE(first.payloads.size(), 1);
    QCOMPARE(first.payloads[0].size(), 15);

    int statusPackets = 0;
    bool highBytes = false;
    QList<int> types;
    for (const SysexWire::Packet& p : parsed.packets) {
        QVERIFY(p.crcOk);
        QVERIFY(p.wireBelow80);
        QCOMPARE(p.payloads.size(), 1);
        // Both status packets (type 5) carry the same payload as the first packet. Every other
        // packet is type 6 or 7.
        if (p.type == 5) {
            ++statusPackets;
            QCOMPARE(p.payloads[0], first.payloads[0]);
            continue;
        }
        QVERIFY(p.type == 6 || p.type == 7);
        if (!types.contains(p.type))
            types.append(p.type);
        if (p.type == 7) {
            QVERIFY(p.payloads[0].size() <= 512);
            for (char c : p.payloads[0])
                highBytes = highBytes || (static_cast<quint8>(c) & 0x80);
        }
    }
    QCOMPARE(statusPackets, 2);
    QCOMPARE(parsed.packets.last().type, 7);
    // Types are listed in order of first appearance, so a type-6 packet comes before any type-7
    // one, and the image ends on a type-7 packet.
    QCOMPARE(types, (QList<int>{6, 7}));
    QVERIFY(highBytes); // the blocks exercise the sign-extending CRC
}

void TestFirmwareImage::decodesToBuild22()
{
    // SysexData decodes the whole image to build 22, intact, with the generator's version string.
    SysexData data(image);
    data.process();
    int build = 0;
    bool intact = false;
    QString version;
    QVERIFY(data.firmwareStatus(build, intact, version));
    QCOMPARE(build, 22);
    QVERIFY(intact);
    QCOMPARE(version, QString(StandinFirmware::kVersion));
}

void TestFirmwareImage::streamDecoderReadsBothStatusPackets()
{
    // Under the stream decoder's header the whole image runs through: block packets go to the null
    // handlers, and the last status packet completes.
    sx_stream_reset();
    QByteArray stream = image;
    // The stream header overwrites exactly as many bytes as it has, so every later offset,
    // including 57 + 33, is unchanged.
    stream.replace(0, SysexWire::streamHeader().size(), SysexWire::streamHeader());
    for (int i = 0; i < stream.size(); ++i) {
        sx_process(static_cast<unsigned char>(stream.at(i)));
        if (i == 57 + 33) { // just after the first status packet
            int build, status;
            char version[SX_VERSION_SIZE];
            // By this byte the first status packet is decoded with build 22. The flag is then
            // cleared so that the check after the loop rests on the second status packet.
            QCOMPARE(fw_status_get(&build, &status, version), 5);
            QCOMPARE(build, 22);
            sysex_completion_flag_clear();
        }
    }
    int build = 0, status = -1;
    char version[SX_VERSION_SIZE];
    QCOMPARE(fw_status_get(&build, &status, version), 5);
    QCOMPARE(build, 22);
    QCOMPARE(status, 0);
    QCOMPARE(QByteArray(version), QByteArray(StandinFirmware::kVersion));
}

void TestFirmwareImage::generatorIsDeterministic()
{
    midi_sx_reset();
    // midi_sx_reset runs first so that the generator starts from reset encoder state. Any byte
    // difference from the embedded file fails.
    QCOMPARE(StandinFirmware::build(), image);
}

QTEST_GUILESS_MAIN(TestFirmwareImage)
#include "tst_firmwareimage.moc"
