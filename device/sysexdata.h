#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Reads one complete sysex message of the device's format: checks the header, finds the first packet,
// unpacks it, checks its CRCs and, when that packet is a firmware status (type 5), extracts the build
// number, the intact flag and the version text. Later packets of the message are not read.
//
// Every read stays inside the message: a cut message, a length field that cannot hold its own tail (1 to
// 3) or an announced length beyond the end all end the decoding without a status.
class SysexData
{
public:
    explicit SysexData(QByteArray raw);

    void process();
    // The status found by process(); 0, false and an empty text when there is none.
    bool firmwareStatus(int& buildNum, bool& intact, QString& version);

    // The steps of process(), in the order it uses them.
    bool valid();
    bool packetNext();
    bool packetDecode();
    bool packetPreambleDecode();
    bool packetDataDecode();
    bool decodeShort(unsigned short* value);
    bool decodeTail();
    void fixLEpacketPreamble();
    bool decodeData(unsigned char* byte);
    void midi_sx_decode_put(unsigned char byte);
    bool midi_sx_decode_get(unsigned char* byte);
    void sx_decode_init();
    void packetSearchInit();
    void crc_init();
    void crc_byte(char byte);
    // The first payload that passed its CRC, or null.
    const QByteArray* packetPtr() const;

    // What the last process() saw: the packet's type and the payloads of its good segments.
    unsigned short packetType() const { return type; }
    const QList<QByteArray>& payloads() const { return packets; }

private:
    QByteArray raw;
    int pos = 0;
    quint8 groupCount = 0;
    quint8 groupIndex = 0;
    quint8 group[8] = {};
    unsigned short type = 0;
    unsigned short length = 0;
    unsigned short crcField = 0;
    unsigned short runningCrc = 0;
    QList<QByteArray> packets;
    QByteArray current;
    bool hasStatus = false;
    int buildNum = 0;
    bool intact = false;
    QString version;
};
