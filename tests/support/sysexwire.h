#pragma once

// A second, deliberately independent implementation of the device's sysex framing, for tests: builds
// messages with any fill, header, CRC flavour or length field, and takes whole messages apart packet by
// packet. It shares no code with the product's encoder and decoders, so each checks the other.

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace SysexWire {

inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

inline const QByteArray& deviceHeader()
{
    static const QByteArray h = bytes({0xF0, 0x00, 0x01, 0x55, 0x7A, 0x14, 0x00});
    return h;
}

// The header the stream decoder listens for.
inline const QByteArray& streamHeader()
{
    static const QByteArray h = bytes({0xF0, 0x00, 0x1B, 0x48, 0x7A, 0x01, 0x00});
    return h;
}

// Bitwise CRC-16/CCITT-FALSE over data. With signExtend, the device's variant: a byte from 0x80 up
// changes the step's result by 0xEEF0.
inline quint16 crc(const QByteArray& data, bool signExtend = true)
{
    quint16 reg = 0xFFFF;
    for (char c : data) {
        const quint8 b = static_cast<quint8>(c);
        reg ^= quint16(b << 8);
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 0x8000) ? quint16((reg << 1) ^ 0x1021) : quint16(reg << 1);
        if (signExtend && (b & 0x80))
            reg ^= 0xEEF0;
    }
    return reg;
}

inline QByteArray be16(int v)
{
    return bytes({(v >> 8) & 0xFF, v & 0xFF});
}

// 7-in-8 packing of logical bytes, zero-padded to whole groups.
inline QByteArray pack(QByteArray logical)
{
    while (logical.size() % 7)
        logical.append('\0');
    QByteArray wire;
    for (int g = 0; g < logical.size(); g += 7) {
        int hi = 0;
        for (int i = 0; i < 7; ++i) {
            const quint8 b = static_cast<quint8>(logical.at(g + i));
            wire.append(static_cast<char>(b & 0x7F));
            if (b & 0x80)
                hi |= 1 << i;
        }
        wire.append(static_cast<char>(hi));
    }
    return wire;
}

// Type, length field and their CRC.
inline QByteArray preamble(int type, int lengthField, bool signExtend = true)
{
    const QByteArray head = be16(type) + be16(lengthField);
    return head + be16(crc(head, signExtend));
}

// One segment: payload, next-length field and CRC.
inline QByteArray segment(const QByteArray& payload, int nextField, bool signExtend = true)
{
    const QByteArray body = payload + be16(nextField);
    return body + be16(crc(body, signExtend));
}

// The logical bytes of a packet whose segments hold payloads (none: length field 0).
inline QByteArray packetLogical(int type, const QList<QByteArray>& payloads, bool signExtend = true)
{
    QByteArray logical = preamble(type, payloads.isEmpty() ? 0 : payloads.first().size() + 4, signExtend);
    for (int i = 0; i < payloads.size(); ++i) {
        const int next = i + 1 < payloads.size() ? payloads.at(i + 1).size() + 4 : 0;
        logical += segment(payloads.at(i), next, signExtend);
    }
    return logical;
}

// Sync byte and packed stream.
inline QByteArray packetWire(const QByteArray& logical)
{
    return QByteArray(1, '\x01') + pack(logical);
}

inline QByteArray packet(int type, const QList<QByteArray>& payloads, bool signExtend = true)
{
    return packetWire(packetLogical(type, payloads, signExtend));
}

inline QByteArray message(const QList<QByteArray>& packets, int fill, int gap = 0,
                          const QByteArray& header = deviceHeader())
{
    QByteArray out = header + QByteArray(fill, '\0');
    for (int i = 0; i < packets.size(); ++i) {
        if (i > 0)
            out += QByteArray(gap, '\0');
        out += packets.at(i);
    }
    return out + QByteArray(1, '\xF7');
}

// A firmware-status payload: build number, "GG" when intact, version text from byte 12.
inline QByteArray statusPayload(int build, bool intact, const QByteArray& version, int minSize = 15)
{
    QByteArray p = bytes({0x00, 0x01}) + be16(build) + QByteArray(4, '\0');
    p += intact ? QByteArray("GG") : QByteArray("BB");
    p += QByteArray(2, '\0') + version;
    while (p.size() < minSize)
        p.append('\0');
    return p;
}

struct Packet
{
    int offset = 0;     // of the sync byte
    int wireLength = 0; // sync byte included
    int type = 0;
    QList<QByteArray> payloads;
    bool crcOk = true;
    bool wireBelow80 = true; // every wire byte of the packed stream is below 0x80
};

struct Parsed
{
    bool ok = false; // framing intact: header, only zeros between packets, F7 last
    int fill = 0;    // zero bytes before the first packet
    QList<Packet> packets;
    QList<int> gaps; // zero bytes before each packet after the first
};

// Takes a whole message apart. Every packet's chain of segments is followed to its end.
inline Parsed parse(const QByteArray& msg, const QByteArray& header = deviceHeader())
{
    Parsed out;
    if (!msg.startsWith(header) || !msg.endsWith('\xF7'))
        return out;
    const int end = msg.size() - 1;
    int pos = header.size();
    int zeros = 0;
    bool first = true;
    while (pos < end) {
        const char c = msg.at(pos);
        if (c == 0) {
            ++zeros;
            ++pos;
            continue;
        }
        if (c != 0x01)
            return out;
        if (first)
            out.fill = zeros;
        else
            out.gaps.append(zeros);
        first = false;
        zeros = 0;

        Packet p;
        p.offset = pos++;
        QByteArray group;
        int taken = 7;
        bool cut = false;
        auto next = [&]() -> quint8 {
            if (taken == 7) {
                if (pos + 8 > end) {
                    cut = true;
                    return 0;
                }
                const QByteArray wire = msg.mid(pos, 8);
                pos += 8;
                group.clear();
                for (int i = 0; i < 7; ++i) {
                    const quint8 hi = (static_cast<quint8>(wire.at(7)) >> i) & 1;
                    group.append(static_cast<char>(static_cast<quint8>(wire.at(i)) | (hi << 7)));
                }
                for (char w : wire)
                    p.wireBelow80 = p.wireBelow80 && static_cast<quint8>(w) < 0x80;
                taken = 0;
            }
            return static_cast<quint8>(group.at(taken++));
        };
        auto take = [&](int n) {
            QByteArray b;
            for (int i = 0; i < n; ++i)
                b.append(static_cast<char>(next()));
            return b;
        };
        const QByteArray pre = take(6);
        p.type = (quint8(pre.at(0)) << 8) | quint8(pre.at(1));
        int length = (quint8(pre.at(2)) << 8) | quint8(pre.at(3));
        p.crcOk = crc(pre.left(4)) == ((quint8(pre.at(4)) << 8) | quint8(pre.at(5)));
        while (length >= 4 && !cut) {
            const QByteArray payload = take(length - 4);
            const QByteArray tail = take(4);
            p.crcOk =
                p.crcOk && crc(payload + tail.left(2)) == ((quint8(tail.at(2)) << 8) | quint8(tail.at(3)));
            p.payloads.append(payload);
            length = (quint8(tail.at(0)) << 8) | quint8(tail.at(1));
        }
        if (cut || (length > 0 && length < 4))
            return out;
        p.wireLength = pos - p.offset;
        out.packets.append(p);
    }
    out.ok = zeros == 0 && !out.packets.isEmpty();
    return out;
}

} // namespace SysexWire
