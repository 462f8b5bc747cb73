#include "standinfirmware.h"

#include "sysexencoder.h"

#include <QDebug>

#include <cstring>

namespace StandinFirmware {
namespace {

constexpr unsigned short kTypeStatus = 5;
constexpr unsigned short kTypeBlockHeader = 6;
constexpr unsigned short kTypeBlockData = 7;
// The image is larger than the encoder's buffer: each packet is built alone and appended.
void appendPacket(QByteArray& out, unsigned short type, const unsigned char* data, unsigned short count)
{
    midi_sx_reset();
    midi_sx_packet(type, data, count);
    out.append(reinterpret_cast<const char*>(midi_sx_buffer()), midi_sx_length());
}

void appendStatus(QByteArray& out)
{
    // Bytes 2 and 3 hold the build big-endian (22 gives 0x00, 0x16), bytes 8 and 9 the "GG" of an
    // intact image, and the version is copied from byte 12 without its terminator, so "1.0" fills
    // bytes 12 to 14, the last of the 15.
    unsigned char status[kStatusLen] = {};
    status[1] = 0x01;
    status[2] = static_cast<unsigned char>(kBuild >> 8);
    status[3] = static_cast<unsigned char>(kBuild & 0xFF);
    status[8] = 'G';
    status[9] = 'G';
    std::memcpy(status + 12, kVersion, std::strlen(kVersion));
    appendPacket(out, kTypeStatus, status, kStatusLen);
}

// Firmware bytes: a fixed xorshift sequence, so that every build produces the same image and the blocks
// hold plenty of bytes from 0x80 up.
class Filler
{
public:
    unsigned char next()
    {
        // Xorshift steps on a 32-bit state; only its top byte is returned.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<unsigned char>(state >> 24);
    }

private:
    quint32 state = 0x7A14u;
};

} // namespace

QByteArray build()
{
    // The header as the encoder writes it, without its own fill.
    midi_sx_reset();
    midi_sx_header();
    // Only the first 7 bytes the encoder wrote are kept; the kFill zero bytes are appended
    // separately.
    QByteArray out(reinterpret_cast<const char*>(midi_sx_buffer()), 7);
    out.append(QByteArray(kFill, '\0'));
    appendStatus(out);

    Filler filler;
    unsigned char block[kBlockBytes];
    // 57 × 1024 + 512 + 368 = 59248 bytes: sectors 0 to 56 take 1024 each as two 512-byte blocks,
    // and the last takes 880 as one block of 512 and one of 368. With the two status packets that
    // makes 2 + 58 + 116 = 176 packets.
    int remaining = (kSectors - 1) * kSectorBytes + kBlockBytes + kLastBlockBytes;
    for (int sector = 0; sector < kSectors; ++sector) {
        const int sectorBytes = qMin(remaining, kSectorBytes);
        // The header is big-endian: address, byte count, sector. For sector 57 that is 58368
        // (0x0000E400), 880 (0x0370) and 0x0039.
        const quint32 address = quint32(sector) * kSectorBytes;
        const unsigned char header[8] = {
            static_cast<unsigned char>(address >> 24),    static_cast<unsigned char>(address >> 16),
            static_cast<unsigned char>(address >> 8),     static_cast<unsigned char>(address),
            static_cast<unsigned char>(sectorBytes >> 8), static_cast<unsigned char>(sectorBytes),
            static_cast<unsigned char>(sector >> 8),      static_cast<unsigned char>(sector),
        };
        out.append(QByteArray(kGap, '\0'));
        appendPacket(out, kTypeBlockHeader, header, sizeof header);
        for (int done = 0; done < sectorBytes;) {
            const int n = qMin(kBlockBytes, sectorBytes - done);
            for (int i = 0; i < n; ++i)
                block[i] = filler.next();
            out.append(QByteArray(kGap, '\0'));
            appendPacket(out, kTypeBlockData, block, static_cast<unsigned short>(n));
            done += n;
        }
        remaining -= sectorBytes;
        // Sector index 28 is the 29th sector.
        if (sector == kSectors / 2 - 1) {
            out.append(QByteArray(kGap, '\0'));
            appendStatus(out);
        }
    }
    // The single F7 closes the one sysex message; the reset leaves the encoder empty for its next
    // user.
    out.append('\xF7');
    midi_sx_reset();

    if (out.size() != kSize) {
        qCritical("stand-in firmware came out at %d bytes instead of %d", int(out.size()), kSize);
        return {};
    }
    return out;
}

} // namespace StandinFirmware
