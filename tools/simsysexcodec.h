#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The device's side of the sysex framing: it reads every packet and every chained segment of a message
// and builds the device's replies. It is written apart from the editor's encoder and decoder on purpose:
// a simulator that shared their code would agree with any mistake in it.

struct SimPacket
{
    quint16 type = 0;
    QList<QByteArray> segments; // payloads in order; only segments whose CRC matched
    bool intact = false;        // preamble and every segment CRC matched, nothing cut off
};

struct SimMessage
{
    bool headerOk = false;
    bool terminated = false; // ended with F7 right after the last packet and its fill
    QList<SimPacket> packets;
    QString error; // empty when the whole message decoded cleanly
};

class SimSysexCodec
{
public:
    static constexpr int kHeaderLength = 7;

    // One step of the format's CRC-16: polynomial 0x1021, register 0xFFFF at the start of each field
    // group, each byte sign-extended to 16 bits before it enters the register.
    static quint16 crcStep(quint16 crc, quint8 byte);
    static quint16 crc(const QByteArray& bytes, quint16 start = 0xFFFF);

    // Reads a whole message, F0 to F7.
    static SimMessage decode(const QByteArray& message);

    // Builds a message holding one packet with the given segments (none: the preamble alone), after
    // `fill` zero bytes.
    static QByteArray encode(quint16 type, const QList<QByteArray>& segments, int fill);

    // The firmware-status reply the device sends: build number, "GG" when intact, version text.
    static QByteArray statusReply(int build, bool intact, const QString& version);
    static QByteArray statusPayload(int build, bool intact, const QString& version);
};
