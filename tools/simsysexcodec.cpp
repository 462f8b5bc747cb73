/*
 * Encodes and decodes the device's sysex framing. A message is a fixed 7-byte header and optional
 * zero fill, then packets that each start with sync byte 01, and it ends at F7. Packet contents
 * travel 7 bits per wire byte: Packer groups seven logical bytes and appends an eighth holding
 * their top bits, and Unpacker reverses this. Each packet has a CRC-checked preamble (type and
 * first segment length), followed by a chain of segments that each carry a payload, the next
 * segment's length and a CRC. crcStep serves both directions.
 */
#include "simsysexcodec.h"

namespace {

const char kHeader[SimSysexCodec::kHeaderLength] = {'\xF0', '\x00', '\x01', '\x55', '\x7A', '\x14', '\x00'};

// Unpacks the 7-in-8 stream of one packet, starting after its sync byte.
class Unpacker
{
public:
    Unpacker(const QByteArray& wire, int pos) : m_wire(wire), m_pos(pos) {}

    // Next logical byte; false when the message ends or a byte that cannot stand inside a packet
    // (bit 7 set) comes first.
    bool get(quint8& out)
    {
        // Loads a new 8-byte group on the first call and after all seven bytes of the current
        // group are used; all eight wire bytes must have bit 7 clear.
        if (m_index == 7 || !m_loaded) {
            if (m_pos + 8 > m_wire.size())
                return false;
            for (int i = 0; i < 8; ++i) {
                if (quint8(m_wire.at(m_pos + i)) & 0x80)
                    return false;
            }
            m_group = m_pos;
            m_pos += 8;
            m_index = 0;
            m_loaded = true;
        }
        // The group's eighth byte holds the top bits: its bit i restores bit 7 of byte i.
        const quint8 high = quint8(m_wire.at(m_group + 7));
        out = quint8(m_wire.at(m_group + m_index));
        if (high & (1 << m_index))
            out |= 0x80;
        ++m_index;
        return true;
    }

    bool getShort(quint16& out, quint16* crc)
    {
        quint8 hi = 0;
        quint8 lo = 0;
        if (!get(hi) || !get(lo))
            return false;
        if (crc) {
            *crc = SimSysexCodec::crcStep(*crc, hi);
            *crc = SimSysexCodec::crcStep(*crc, lo);
        }
        out = quint16((hi << 8) | lo);
        return true;
    }

    // Wire position after the group in use: the packet ends there, its last group padded with zeros.
    int end() const { return m_pos; }

private:
    // Refers to the caller's message, which must outlive the Unpacker.
    const QByteArray& m_wire;
    int m_pos;
    int m_group = 0;
    int m_index = 0;
    bool m_loaded = false;
};

class Packer
{
public:
    explicit Packer(QByteArray& out) : m_out(out) {}

    void put(quint8 b)
    {
        // Example: putting 0x81 first stores 0x01 and sets bit 0 of m_high; the seventh put writes
        // 7 + 1 wire bytes and starts a fresh group.
        m_group[m_count] = b & 0x7F;
        if (b & 0x80)
            m_high |= quint8(1 << m_count);
        if (++m_count == 7)
            flushGroup();
    }
    void putShort(quint16 v, quint16* crc)
    {
        const quint8 hi = quint8(v >> 8);
        const quint8 lo = quint8(v & 0xFF);
        if (crc) {
            *crc = SimSysexCodec::crcStep(*crc, hi);
            *crc = SimSysexCodec::crcStep(*crc, lo);
        }
        put(hi);
        put(lo);
    }
    void finish()
    {
        // Pads the last group with zeros, so every packet takes a multiple of 8 wire bytes; when
        // no byte is pending it writes nothing.
        while (m_count != 0)
            put(0);
    }

private:
    void flushGroup()
    {
        m_out.append(reinterpret_cast<const char*>(m_group), 7);
        m_out.append(char(m_high));
        m_count = 0;
        m_high = 0;
    }

    QByteArray& m_out;
    quint8 m_group[7] = {};
    quint8 m_high = 0;
    int m_count = 0;
};

} // namespace

quint16 SimSysexCodec::crcStep(quint16 crc, quint8 byte)
{
    // Sign extension means a byte from 0x80 up enters as 0xFF80 to 0xFFFF, so its set upper byte
    // also reaches the shifts below.
    quint16 t = quint16(quint16(qint16(qint8(byte))) ^ (crc >> 8));
    t = quint16(t ^ (t >> 4));
    return quint16((crc << 8) ^ t ^ (t << 5) ^ (t << 12));
}

quint16 SimSysexCodec::crc(const QByteArray& bytes, quint16 start)
{
    quint16 c = start;
    for (char b : bytes)
        c = crcStep(c, quint8(b));
    return c;
}

SimMessage SimSysexCodec::decode(const QByteArray& message)
{
    SimMessage result;
    if (message.size() < kHeaderLength || !message.startsWith(QByteArray(kHeader, kHeaderLength))) {
        result.error = QStringLiteral("bad header");
        return result;
    }
    result.headerOk = true;

    int pos = kHeaderLength;
    while (pos < message.size()) {
        const quint8 b = quint8(message.at(pos));
        // Zero bytes are fill, allowed before and between packets.
        if (b == 0x00) {
            ++pos;
            continue;
        }
        if (b == 0xF7) {
            // F7 must be the message's last byte.
            result.terminated = pos == message.size() - 1;
            if (!result.terminated)
                result.error = QStringLiteral("bytes after F7");
            return result;
        }
        if (b != 0x01) {
            result.error =
                QStringLiteral("unexpected byte %1 at %2").arg(b, 2, 16, QLatin1Char('0')).arg(pos);
            return result;
        }

        SimPacket packet;
        Unpacker in(message, pos + 1);
        // The preamble CRC starts at 0xFFFF and covers the type and first-length fields; the CRC
        // field itself is not fed in.
        quint16 crc = 0xFFFF;
        quint16 type = 0;
        quint16 length = 0;
        quint16 crcField = 0;
        if (!in.getShort(type, &crc) || !in.getShort(length, &crc) || !in.getShort(crcField, nullptr)) {
            result.error = QStringLiteral("packet cut off at %1").arg(pos);
            return result;
        }
        packet.type = type;
        bool good = crc == crcField;
        // A length counts a segment's payload plus its 2-byte next length and 2-byte CRC, so the
        // segment carries length - 4 payload bytes; a 7-byte record has length 11, and a next
        // length of 0 ends the chain.
        while (good && length != 0) {
            if (length < 4) {
                good = false;
                break;
            }
            QByteArray payload;
            payload.reserve(length - 4);
            crc = 0xFFFF;
            quint8 byte = 0;
            for (int i = 0; i < length - 4 && good; ++i) {
                good = in.get(byte);
                crc = crcStep(crc, byte);
                payload.append(char(byte));
            }
            quint16 next = 0;
            // Each segment's CRC starts afresh at 0xFFFF and covers its payload and the next
            // length.
            if (!good || !in.getShort(next, &crc) || !in.getShort(crcField, nullptr) || crc != crcField) {
                good = false;
                break;
            }
            packet.segments.append(payload);
            length = next;
        }
        // A bad packet is still appended, with only the segments that passed, before the error is
        // returned.
        packet.intact = good;
        result.packets.append(packet);
        if (!good) {
            result.error = QStringLiteral("bad or cut-off packet of type %1 at %2").arg(type).arg(pos);
            return result;
        }
        // The next packet or fill starts after this packet's last, zero-padded group.
        pos = in.end();
    }
    // Reached when the bytes run out before any F7.
    result.error = QStringLiteral("no F7");
    return result;
}

QByteArray SimSysexCodec::encode(quint16 type, const QList<QByteArray>& segments, int fill)
{
    QByteArray out(kHeader, kHeaderLength);
    // fill zero bytes sit between the header and the sync byte.
    out.append(QByteArray(fill, '\0'));
    out.append('\x01');

    Packer packer(out);
    quint16 crc = 0xFFFF;
    packer.putShort(type, &crc);
    // Example: one 7-byte segment gives length 11, so the packet holds 6 + 11 = 17 logical bytes,
    // packed into 3 groups or 24 wire bytes.
    packer.putShort(segments.isEmpty() ? 0 : quint16(segments.first().size() + 4), &crc);
    packer.putShort(crc, nullptr);
    for (int i = 0; i < segments.size(); ++i) {
        crc = 0xFFFF;
        for (char b : segments.at(i)) {
            crc = crcStep(crc, quint8(b));
            packer.put(quint8(b));
        }
        // The last segment names 0 as its next length.
        const quint16 next = i + 1 < segments.size() ? quint16(segments.at(i + 1).size() + 4) : 0;
        packer.putShort(next, &crc);
        packer.putShort(crc, nullptr);
    }
    packer.finish();
    out.append('\xF7');
    return out;
}

QByteArray SimSysexCodec::statusPayload(int build, bool intact, const QString& version)
{
    // Example: build 0x0123 puts 0x01 and 0x23 in bytes 2 and 3. The version is cut to 19 Latin-1
    // characters and closed with a NUL, so the payload is at most 32 bytes.
    QByteArray payload(12, '\0');
    payload[2] = char((build >> 8) & 0xFF);
    payload[3] = char(build & 0xFF);
    payload[8] = intact ? 'G' : 'B';
    payload[9] = intact ? 'G' : 'B';
    payload.append(version.toLatin1().left(19));
    payload.append('\0');
    return payload;
}

// With the 7-byte header and 50 fill bytes, the sync byte sits at index 57.
QByteArray SimSysexCodec::statusReply(int build, bool intact, const QString& version)
{
    // The editor looks for the first packet from byte 20 on, so the reply carries the long fill that the
    // device uses.
    return encode(5, {statusPayload(build, intact, version)}, 50);
}
