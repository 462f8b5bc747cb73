#include "sysexencoder.h"

#include <array>
#include <cstring>

namespace {

unsigned char message[MIDI_SX_BUFFER_SIZE];
int message_len = 0;
unsigned short crc = 0;
int midi_hi_bits = 0;
int midi_hi_count = 0;
bool message_cut = false;

constexpr unsigned char sx_header_bytes[] = {0xF0, 0x00, 0x01, 0x55, 0x7A, 0x14, 0x00};
constexpr int sx_header_fill = 10;

} // namespace

unsigned short sx_crc_step(unsigned short reg, unsigned char byte)
{
    // Sign-extend by hand: plain char is signed on some platforms and unsigned on others.
    unsigned t = byte;
    if (t & 0x80)
        t |= 0xFF00;
    t = (t ^ (reg >> 8)) & 0xFFFF;
    t ^= t >> 4;
    return static_cast<unsigned short>(((unsigned(reg) << 8) ^ t ^ (t << 5) ^ (t << 12)) & 0xFFFF);
}

void midi_buffer_put_core(unsigned char byte)
{
    // The last cell takes every byte beyond the limit uncounted; the flag keeps such a message from
    // ever being sent.
    if (message_len < MIDI_SX_BUFFER_SIZE - 1) {
        message[message_len++] = byte;
    } else {
        message[MIDI_SX_BUFFER_SIZE - 1] = byte;
        message_cut = true;
    }
}

void midi_buffer_put_nulls(int count)
{
    for (int i = 0; i < count; ++i)
        midi_buffer_put_core(0);
}

void midi_chunk_init()
{
    midi_hi_count = 0;
    midi_hi_bits = 0;
}

void crc_init()
{
    crc = 0xFFFF;
}

void crc_byte(char byte)
{
    crc = sx_crc_step(crc, static_cast<unsigned char>(byte));
}

unsigned short crc_value()
{
    return crc;
}

void midi_sx_encode_char(unsigned char byte)
{
    // Bit 7 of the group's byte i ends up in bit i of the high-bits byte after the seventh shift; the
    // bits of the previous group have been shifted out by then.
    midi_hi_bits = (midi_hi_bits | (byte & 0x80)) >> 1;
    midi_buffer_put_core(byte & 0x7F);
    if (++midi_hi_count == 7) {
        midi_buffer_put_core(static_cast<unsigned char>(midi_hi_bits & 0xFF));
        midi_hi_count = 0;
    }
}

void midi_sx_encode_crc_char(unsigned char byte)
{
    crc_byte(static_cast<char>(byte));
    midi_sx_encode_char(byte);
}

void midi_sx_encode_int(unsigned short value)
{
    midi_sx_encode_char(static_cast<unsigned char>(value >> 8));
    midi_sx_encode_char(static_cast<unsigned char>(value & 0xFF));
}

void midi_sx_encode_crc_int(unsigned short value)
{
    midi_sx_encode_crc_char(static_cast<unsigned char>(value >> 8));
    midi_sx_encode_crc_char(static_cast<unsigned char>(value & 0xFF));
}

namespace {

// The CRC step is linear over GF(2) in the register and the byte taken together (the sign extension copies
// bit 7; the rest are shifts and XORs), so four steps are the XOR of what the register's two bytes and each
// of the four data bytes contribute alone: six table reads that do not wait for each other, in place of
// four steps that each wait for the one before.
struct CrcSlices
{
    using Table = std::array<unsigned short, 256>;
    Table high{}, low{}, first{}, second{}, third{}, fourth{};

    CrcSlices()
    {
        const auto zeros = [](unsigned short reg, int steps) {
            for (int i = 0; i < steps; ++i)
                reg = sx_crc_step(reg, 0);
            return reg;
        };
        for (unsigned v = 0; v < 256; ++v) {
            const unsigned char b = static_cast<unsigned char>(v);
            high[v] = zeros(static_cast<unsigned short>(v << 8), 4);
            low[v] = zeros(static_cast<unsigned short>(v), 4);
            fourth[v] = sx_crc_step(0, b);
            third[v] = zeros(fourth[v], 1);
            second[v] = zeros(fourth[v], 2);
            first[v] = zeros(fourth[v], 3);
        }
    }

    unsigned short four(unsigned short reg, const unsigned char* d) const
    {
        return high[reg >> 8] ^ low[reg & 0xFF] ^ first[d[0]] ^ second[d[1]] ^ third[d[2]] ^ fourth[d[3]];
    }
};

unsigned short crcOf(unsigned short reg, const unsigned char* data, unsigned count)
{
    static const CrcSlices slices;
    unsigned i = 0;
    for (; i + 4 <= count; i += 4)
        reg = slices.four(reg, data + i);
    for (; i < count; ++i)
        reg = sx_crc_step(reg, data[i]);
    return reg;
}

} // namespace

void midi_sx_data_crc(const unsigned char* data, unsigned short count)
{
    // Each byte goes out with a high-bits byte after every seventh: when all of them fit, the CRC is
    // taken over the whole run and the bytes are packed on local copies of the state, a group of seven at
    // a time where a group starts, as midi_sx_encode_crc_char would pack them one by one. Near the end of
    // the buffer each byte takes that slower way, which knows how to cut the message.
    if (message_len + count + count / 7 + 1 > MIDI_SX_BUFFER_SIZE - 1) {
        for (unsigned i = 0; i < count; ++i)
            midi_sx_encode_crc_char(data[i]);
        return;
    }
    crc = crcOf(crc, data, count);
    int hiBits = midi_hi_bits;
    int hiCount = midi_hi_count;
    int len = message_len;
    unsigned i = 0;
    while (i < count) {
        if (hiCount == 0 && count - i >= 7) {
            // Seven shifts push every earlier bit out: the high-bits byte holds bit 7 of byte k at bit k.
            unsigned char* out = message + len;
            unsigned hi = 0;
            for (unsigned k = 0; k < 7; ++k) {
                out[k] = data[i + k] & 0x7F;
                hi |= unsigned(data[i + k] >> 7) << k;
            }
            out[7] = static_cast<unsigned char>(hi);
            hiBits = int(hi);
            len += 8;
            i += 7;
            continue;
        }
        const unsigned char byte = data[i++];
        hiBits = (hiBits | (byte & 0x80)) >> 1;
        message[len++] = byte & 0x7F;
        if (++hiCount == 7) {
            message[len++] = static_cast<unsigned char>(hiBits & 0xFF);
            hiCount = 0;
        }
    }
    midi_hi_bits = hiBits;
    midi_hi_count = hiCount;
    message_len = len;
}

void midi_sx_header()
{
    message_len = 0;
    message_cut = false;
    for (unsigned char b : sx_header_bytes)
        midi_buffer_put_core(b);
    midi_buffer_put_nulls(sx_header_fill);
}

void midi_sx_packet_preamble(unsigned short type, unsigned short length)
{
    crc_init();
    midi_buffer_put_core(0x01);
    midi_chunk_init();
    midi_sx_encode_crc_int(type);
    midi_sx_encode_crc_int(static_cast<unsigned short>(length + 4));
    midi_sx_encode_int(crc);
}

void midi_sx_packet_data(const unsigned char* data, unsigned short count)
{
    crc_init();
    midi_sx_data_crc(data, count);
}

void midi_sx_packet_data_close(unsigned short next)
{
    midi_sx_encode_crc_int(next ? static_cast<unsigned short>(next + 4) : 0);
    midi_sx_encode_int(crc);
}

void midi_sx_flush()
{
    while (midi_hi_count != 0)
        midi_sx_encode_char(0);
}

void midi_sx_packet(unsigned short type, const unsigned char* data, unsigned short count)
{
    midi_sx_packet_preamble(type, count);
    midi_sx_packet_data(data, count);
    midi_sx_packet_data_close(0);
    midi_sx_flush();
}

void midi_sx_close()
{
    midi_buffer_put_core(0xF7);
}

unsigned char* midi_sx_buffer()
{
    return message;
}

unsigned char* midi_sysex_data()
{
    return message;
}

int midi_sx_length()
{
    return message_len;
}

int midi_sysex_len()
{
    return message_len;
}

unsigned char midi_sx_byte(int pos)
{
    return pos >= 0 && pos < message_len ? message[pos] : 0;
}

bool midi_sx_overflowed()
{
    return message_cut;
}

void midi_sx_reset()
{
    std::memset(message, 0, sizeof message);
    message_len = 0;
    message_cut = false;
    crc = 0;
    midi_chunk_init();
}
