/*
 * Parses one received sysex message. It checks the bytes after the start byte, skips zero fill to
 * a 0x01 marker, and unpacks 8-byte groups into plain bytes. It then reads a CRC-checked preamble
 * (type and first segment length) and follows a chain of segments, each tail announcing the next
 * segment's length. The first payload of a type-5 packet is read as a firmware status. The cursor,
 * group and CRC state are shared members, so the steps only work in the order process() calls
 * them.
 */
#include "sysexdata.h"

#include "devicelog.h"
#include "sysexencoder.h"

namespace {

// Replies carry at least this much header and fill before their first packet.
constexpr int kPacketSearchStart = 20;
constexpr unsigned short kTypeFirmwareStatus = 5;
// Room for a length field's own tail: the next-length field and the CRC.
constexpr unsigned short kSegmentTail = 4;
constexpr int kStatusMinimum = 10;
constexpr int kStatusVersionAt = 12;

} // namespace

SysexData::SysexData(QByteArray bytes) : raw(std::move(bytes))
{
    qCDebug(lcDevice, "SysexData[%d]", int(raw.size()));
    packetSearchInit();
}

void SysexData::process()
{
    hasStatus = false;
    if (!valid() || !packetNext() || !packetDecode())
        return;
    if (type != kTypeFirmwareStatus) {
        qCDebug(lcDevice, "slotSysexRx: unknown type[%d]", type);
        return;
    }
    const QByteArray* status = packetPtr();
    if (!status || status->size() < kStatusMinimum)
        return;
    const auto byteAt = [status](int i) { return static_cast<unsigned char>(status->at(i)); };
    hasStatus = true;
    // Bytes 2 and 3 form a big-endian number: 0x01, 0x2C gives 300.
    buildNum = (byteAt(2) << 8) | byteAt(3);
    intact = status->at(8) == 'G' && status->at(9) == 'G';
    QByteArray text = status->mid(kStatusVersionAt);
    const int end = text.indexOf('\0');
    if (end >= 0)
        text.truncate(end);
    version = QString::fromLatin1(text);
}

bool SysexData::firmwareStatus(int& build, bool& good, QString& text)
{
    text.clear();
    build = hasStatus ? buildNum : 0;
    good = hasStatus && intact;
    if (hasStatus)
        text = version;
    return hasStatus;
}

bool SysexData::valid()
{
    static const char id[] = {0x00, 0x01, 0x55, 0x7A, 0x14};
    // Byte 0 is not checked; bytes 1 to 5 must equal the ones sysexencoder writes after its start
    // byte.
    return raw.size() >= 6 && raw.mid(1, 5) == QByteArray(id, sizeof id);
}

bool SysexData::packetNext()
{
    // Zero fill before the marker is skipped, and the marker itself is consumed, so unpacking
    // starts on the following byte.
    while (pos < raw.size() && raw.at(pos) == 0)
        ++pos;
    if (pos >= raw.size() || raw.at(pos) != 0x01)
        return false;
    ++pos;
    return true;
}

bool SysexData::packetDecode()
{
    if (!packetPreambleDecode())
        return false;
    packets.clear();
    // Segments are appended until one fails. A tail announcing length 0 ends the chain, and so do
    // a cut message and a bad CRC, whose payload is dropped. A good preamble alone still returns
    // true, with no payloads.
    while (packetDataDecode())
        packets.append(current);
    return true;
}

bool SysexData::packetPreambleDecode()
{
    sx_decode_init();
    crc_init();
    if (!decodeShort(&type) || !decodeTail())
        return false;
    fixLEpacketPreamble();
    // The preamble's CRC covers the type and the length field, not its own two bytes.
    return runningCrc == crcField;
}

bool SysexData::packetDataDecode()
{
    current.clear();
    crc_init();
    // A length of 1 to 3 cannot even hold the segment's tail: nothing sensible follows.
    if (length < kSegmentTail)
        return false;
    // length counts the payload plus its 4-byte tail: a field of 14 gives 10 payload bytes.
    for (int left = length - kSegmentTail; left > 0; --left) {
        unsigned char byte;
        if (!decodeData(&byte))
            return false;
        crc_byte(static_cast<char>(byte));
        current.append(static_cast<char>(byte));
    }
    // The tail holds the next segment's length, which the next call uses, and this segment's CRC
    // over its payload and that length.
    if (!decodeTail())
        return false;
    fixLEpacketPreamble();
    return runningCrc == crcField;
}

bool SysexData::decodeShort(unsigned short* value)
{
    unsigned char hi, lo;
    if (!decodeData(&hi))
        return false;
    crc_byte(static_cast<char>(hi));
    if (!decodeData(&lo))
        return false;
    crc_byte(static_cast<char>(lo));
    *value = static_cast<unsigned short>((hi << 8) | lo);
    return true;
}

bool SysexData::decodeTail()
{
    // The fields are kept in wire order (first byte low) until fixLEpacketPreamble() turns them round.
    unsigned char b[4];
    for (int i = 0; i < 4; ++i) {
        if (!decodeData(&b[i]))
            return false;
        if (i < 2)
            crc_byte(static_cast<char>(b[i]));
    }
    length = static_cast<unsigned short>(b[0] | (b[1] << 8));
    crcField = static_cast<unsigned short>(b[2] | (b[3] << 8));
    return true;
}

void SysexData::fixLEpacketPreamble()
{
    const auto swap = [](unsigned short v) { return static_cast<unsigned short>((v >> 8) | (v << 8)); };
    // After the swap the fields read big-endian: wire bytes 0x00, 0x0E first read as 0x0E00 and
    // become 14.
    length = swap(length);
    crcField = swap(crcField);
}

bool SysexData::decodeData(unsigned char* byte)
{
    while (!midi_sx_decode_get(byte)) {
        if (pos >= raw.size())
            return false;
        midi_sx_decode_put(static_cast<unsigned char>(raw.at(pos++)));
    }
    return true;
}

void SysexData::midi_sx_decode_put(unsigned char byte)
{
    if (groupCount < 8)
        group[groupCount++] = byte;
}

bool SysexData::midi_sx_decode_get(unsigned char* byte)
{
    if (groupCount < 8)
        return false;
    *byte = static_cast<unsigned char>(group[groupIndex] | ((group[7] & 1) << 7));
    // Each output byte takes its top bit from bit 0 of group[7], and the shift brings up the next
    // byte's bit. With group[7] = 0x01, a first byte 0x12 comes out as 0x92. After seven bytes the
    // group is reset, so the next put starts a new one.
    group[7] >>= 1;
    if (++groupIndex == 7)
        sx_decode_init();
    return true;
}

void SysexData::sx_decode_init()
{
    groupCount = 0;
    groupIndex = 0;
}

void SysexData::packetSearchInit()
{
    pos = kPacketSearchStart;
    sx_decode_init();
}

void SysexData::crc_init()
{
    runningCrc = 0xFFFF;
}

void SysexData::crc_byte(char byte)
{
    runningCrc = sx_crc_step(runningCrc, static_cast<unsigned char>(byte));
}

const QByteArray* SysexData::packetPtr() const
{
    return packets.isEmpty() ? nullptr : &packets.first();
}
