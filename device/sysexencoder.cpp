/*
 * Builds one outgoing sysex message in a single module-wide buffer: a fixed header and zero fill,
 * then packets, then 0xF7. Packet bytes are CRC-checked and packed into groups of seven 7-bit
 * bytes followed by a byte holding their top bits. The CRC, group and buffer state are shared
 * globals, so the calls must run in order: midi_sx_header, midi_sx_packet, midi_sx_close, then the
 * readers.
 */
#include "sysexencoder.h"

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
    // For bytes 0x80 and above, the extension sets t's upper byte, which the shifts below carry
    // into the result. SysexData uses this same step, so both ends must stay the same.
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

void midi_sx_data_crc(const unsigned char* data, unsigned short count)
{
    for (unsigned i = 0; i < count; ++i)
        midi_sx_encode_crc_char(data[i]);
}

void midi_sx_header()
{
    // Only the buffer is reset here; each packet's preamble resets the CRC and the group state.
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
    // The length counts the segment's 4-byte tail: 10 data bytes give a field of 14.
    midi_sx_encode_crc_int(static_cast<unsigned short>(length + 4));
    // This CRC covers the type and the length only; its own bytes are encoded without being added
    // to the CRC.
    midi_sx_encode_int(crc);
}

void midi_sx_packet_data(const unsigned char* data, unsigned short count)
{
    crc_init();
    // The data CRC restarts here and also covers the next-length field that
    // midi_sx_packet_data_close writes.
    midi_sx_data_crc(data, count);
}

void midi_sx_packet_data_close(unsigned short next)
{
    // A next length of 0 marks the last segment, and the decoder stops there.
    midi_sx_encode_crc_int(next ? static_cast<unsigned short>(next + 4) : 0);
    midi_sx_encode_int(crc);
}

void midi_sx_flush()
{
    // Pads with zero bytes until the group's top-bits byte is written. For example, 6 preamble, 10
    // data and 4 tail bytes make 20, so one pad byte completes the third group.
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
    // Positions outside the written bytes read as 0.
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
