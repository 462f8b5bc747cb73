#pragma once

// The encoder of the device's sysex format: a fixed header, a fill of zero bytes, packets and F7. Each
// packet is a raw sync byte followed by its logical bytes packed 7 into 8: a preamble (type, length, CRC)
// and a chain of segments, each closed by the next segment's length and a CRC.
//
// It is a set of free functions over file-scope state that build one message at a time into one static
// buffer; it is not reentrant and is used from the main thread only. A caller hands the finished bytes on
// (the port layer copies them) before it builds the next message.

// Room for one message. The largest the editor builds, the image of a full setlist, has 28,571 bytes.
constexpr int MIDI_SX_BUFFER_SIZE = 50000;

// One step of the format's CRC-16 (polynomial 0x1021, register 0xFFFF at the start, no reflection, no
// final XOR), except that the byte is sign-extended to 16 bits before it enters the register: for bytes
// from 0x80 up the result differs from the standard CRC-16/CCITT-FALSE step by 0xEEF0. The device computes
// it this way, so it must be kept. Shared with the decoders.
unsigned short sx_crc_step(unsigned short crc, unsigned char byte);

// Low level, each building on the ones above it.
void midi_buffer_put_core(unsigned char byte);
void midi_buffer_put_nulls(int count);
void midi_chunk_init();
void crc_init();
void crc_byte(char byte);
unsigned short crc_value();
void midi_sx_encode_char(unsigned char byte);
void midi_sx_encode_crc_char(unsigned char byte);
void midi_sx_encode_int(unsigned short value);
void midi_sx_encode_crc_int(unsigned short value);
void midi_sx_data_crc(const unsigned char* data, unsigned short count);

// Message building.
void midi_sx_header();
void midi_sx_packet_preamble(unsigned short type, unsigned short length);
void midi_sx_packet_data(const unsigned char* data, unsigned short count);
void midi_sx_packet_data_close(unsigned short next);
void midi_sx_flush();
void midi_sx_packet(unsigned short type, const unsigned char* data, unsigned short count);
void midi_sx_close();

// The finished message.
unsigned char* midi_sx_buffer();
unsigned char* midi_sysex_data();
int midi_sx_length();
int midi_sysex_len();
unsigned char midi_sx_byte(int pos); // 0 outside the message

// True when the message begun by the last midi_sx_header() did not fit in the buffer and was cut. A cut
// message has lost its end (and its F7) and must never be sent.
bool midi_sx_overflowed();

// Empties the whole encoder state (buffer, length, CRC register, packing), as at program start.
void midi_sx_reset();
