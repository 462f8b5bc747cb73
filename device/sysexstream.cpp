/*
 * Decodes a sysex stream one byte at a time. After F0 and a matching six-byte header, the decoder
 * waits for the 0x01 sync byte, then unpacks each group of eight wire bytes into seven logical
 * bytes that feed first the six-byte preamble and then a chain of segments. The preamble's type
 * picks an entry of sysex_handlers, which receives each segment's payload in a buffer or byte by
 * byte, and whose close callback learns whether the segment's CRC matched. The firmware-status and
 * debug handlers parse the stored payload and set completion_type, which fw_status_get reports
 * until sysex_completion_flag_clear.
 */
#include "sysexstream.h"

#include "sysexencoder.h"

#include <algorithm>
#include <cstring>

namespace {

// Idle takes no data bytes until the next F0. Header collects the six bytes after F0; once its
// count is full it ignores every further byte, which is how core_sx_set_ignore skips the rest of a
// message.
enum CoreState
{
    Idle = 0,
    Header = 1,
    PacketSearch = 2,
    Preamble = 3,
    PacketData = 4
};

constexpr unsigned char stream_header[6] = {0x00, 0x1B, 0x48, 0x7A, 0x01, 0x00};
constexpr int kPreambleLen = 6;
constexpr int kTailLen = 4;

struct fw_status_t
{
    int build;
    int status;
    char version[SX_VERSION_SIZE];
};

int core_sx_state = Idle;
int core_sx_count = 0;
unsigned char core_sx[6];

// The unpacking group: eight wire bytes, handed out as seven logical bytes.
unsigned char core_sx_decode[8];
int core_sx_decode_count = 0;
int core_sx_decode_index = 0;

unsigned char packet_preamble[kPreambleLen];
int packet_preamble_count = 0;

const sx_handler* packet_data_handler = nullptr;
int packet_data_len = 0;   // payload bytes of the current segment
int packet_data_index = 0; // payload bytes seen so far
unsigned char packet_tail[kTailLen];
int packet_tail_count = 0;
int sx_packet_opened = 0;
int sx_segment_count = 0;

// One cell beyond the handlers' size keeps the stored payload zero-terminated.
unsigned char sysex_data[SX_DATA_SIZE + 1];
int sysex_data_len = 0;

int completion_type = 0;
fw_status_t fw_status;

void core_sx_init()
{
    core_sx_state = Header;
    core_sx_count = 0;
}

void core_sx_set_packet_search()
{
    core_sx_state = PacketSearch;
    packet_data_handler = nullptr;
    sx_packet_opened = 0;
}

// Skips the rest of the message: the header state with a full count takes no more bytes.
void core_sx_set_ignore()
{
    core_sx_state = Header;
    core_sx_count = sizeof core_sx;
    packet_data_handler = nullptr;
    sx_packet_opened = 0;
}

void core_sx_decode_init()
{
    core_sx_decode_count = 0;
    core_sx_decode_index = 0;
}

void core_sx_packet_init()
{
    core_sx_decode_init();
    packet_preamble_count = 0;
    sx_segment_count = 0;
    crc_init();
    core_sx_state = Preamble;
}

void core_sx_decode_put(unsigned char byte)
{
    if (core_sx_decode_count < 8)
        core_sx_decode[core_sx_decode_count++] = byte;
}

// Yields nothing until all eight wire bytes of a group are in, because the eighth carries the top
// bits: logical byte i takes bit i of it as its bit 7. With wire bytes 01 02 03 04 05 06 07 05,
// the first three logical bytes are 0x81, 0x02 and 0x83. After the seventh the group is emptied
// for the next eight.
bool core_sx_decode_get(unsigned char* byte)
{
    if (core_sx_decode_count < 8)
        return false;
    *byte = static_cast<unsigned char>(core_sx_decode[core_sx_decode_index] | ((core_sx_decode[7] & 1) << 7));
    core_sx_decode[7] >>= 1;
    if (++core_sx_decode_index == 7)
        core_sx_decode_init();
    return true;
}

// Begins a segment whose length field (payload + 4) is length.
void packet_data_init(int length)
{
    // A length of 0 ends the chain and waits for the next sync byte; 1 to 3 cannot hold the four
    // tail bytes, so the rest of the message is skipped.
    if (length == 0) {
        core_sx_set_packet_search();
        return;
    }
    if (length < kTailLen) {
        core_sx_set_ignore();
        return;
    }
    packet_data_len = length - kTailLen;
    packet_data_index = 0;
    packet_tail_count = 0;
    ++sx_segment_count;
    crc_init();
    core_sx_state = PacketData;
    const sx_handler* h = packet_data_handler;
    // The buffer is zeroed at every segment, so a shorter payload leaves no bytes of an older,
    // longer one behind it.
    if (h->buffer) {
        std::memset(h->buffer, 0, size_t(h->buffer_size));
        sysex_data_len = 0;
        sx_packet_opened = 1;
    } else if (h->open) {
        h->open();
    } else if (h->close) {
        h->close(1);
    }
}

// Takes the segment's payload bytes first, then four tail bytes: the next segment's length, which
// the CRC also covers, and the CRC itself. For a length field of 10, six payload bytes go to the
// handler, the tail is complete on the tenth byte, and a matching CRC passes the next length to
// packet_data_init.
void packet_data_process(unsigned char byte)
{
    const sx_handler* h = packet_data_handler;
    if (packet_data_index < packet_data_len) {
        crc_byte(static_cast<char>(byte));
        if (h->buffer) {
            // Payload beyond the handler's buffer still counts toward the CRC and the index but is
            // not stored.
            if (packet_data_index < h->buffer_size)
                h->buffer[packet_data_index] = byte;
        } else if (h->datum) {
            h->datum(byte);
        }
        ++packet_data_index;
        return;
    }
    packet_tail[packet_tail_count++] = byte;
    if (packet_tail_count <= 2)
        crc_byte(static_cast<char>(byte));
    if (packet_tail_count < kTailLen)
        return;

    const int next = (packet_tail[0] << 8) | packet_tail[1];
    const unsigned short field = static_cast<unsigned short>((packet_tail[2] << 8) | packet_tail[3]);
    if (h->buffer)
        sysex_data_len = std::min(packet_data_index, h->buffer_size);
    if (field != crc_value()) {
        if (h->close)
            h->close(0);
        core_sx_set_ignore();
        return;
    }
    if (h->close)
        h->close(1);
    packet_data_init(next);
}

// The CRC, reset in core_sx_packet_init, covers the type and length bytes and is compared with the
// last two. A mismatch, or a type with no table entry, skips the rest of the message.
void preamble_process(unsigned char byte)
{
    if (packet_preamble_count < 4)
        crc_byte(static_cast<char>(byte));
    packet_preamble[packet_preamble_count++] = byte;
    if (packet_preamble_count < kPreambleLen)
        return;
    const int type = (packet_preamble[0] << 8) | packet_preamble[1];
    const int length = (packet_preamble[2] << 8) | packet_preamble[3];
    const unsigned short field = static_cast<unsigned short>((packet_preamble[4] << 8) | packet_preamble[5]);
    if (field != crc_value() || type >= SX_HANDLER_COUNT) {
        core_sx_set_ignore();
        return;
    }
    packet_data_handler = &sysex_handlers[type];
    packet_data_init(length);
}

// Bytes past the stored payload read as 0, so a short payload ends the version text and leaves the
// other fields at 0.
unsigned char sysex_byte(int i)
{
    return i < sysex_data_len ? sysex_data[i] : 0;
}

// Reads the build from payload bytes 2 and 3, high byte first. If bytes 8 to 11 are 'x', 'B', 'B',
// 'y', the status is 2, the position of the first 'B' counted from 1. The version text is copied
// from byte 12 up to its zero or 19 characters.
void fw_header_close(int ok)
{
    if (!ok)
        return;
    completion_type = 5;
    fw_status.build = (sysex_byte(2) << 8) | sysex_byte(3);
    fw_status.status = 0;
    for (int i = 8; i < 12; ++i) {
        if (sysex_byte(i) == 'B') {
            fw_status.status = i - 7;
            break;
        }
    }
    int n = 0;
    while (n < SX_VERSION_SIZE - 1 && sysex_byte(12 + n) != 0) {
        fw_status.version[n] = static_cast<char>(sysex_byte(12 + n));
        ++n;
    }
    fw_status.version[n] = 0;
}

// Like the status, a debug text that failed its CRC is not reported as received.
void debug_msg_close(int ok)
{
    if (ok)
        completion_type = 12;
}

int null_open()
{
    return 1;
}

void null_datum(unsigned char) {}

void null_close(int) {}

} // namespace

// Types 5 and 12 store their payload in sysex_data; 6 and 7 consume theirs through no-op
// callbacks. The empty entries have no callbacks, so their segments are only checked and followed.
const sx_handler sysex_handlers[SX_HANDLER_COUNT] = {
    {},
    {},
    {},
    {},
    {},
    {sysex_data, SX_DATA_SIZE, nullptr, nullptr, fw_header_close},
    {nullptr, 0, null_open, null_datum, null_close},
    {nullptr, 0, null_open, null_datum, null_close},
    {},
    {},
    {},
    {},
    {sysex_data, SX_DATA_SIZE, nullptr, nullptr, debug_msg_close},
};

void sx_init()
{
    core_sx_state = Idle;
    packet_data_handler = nullptr;
    sx_packet_opened = 0;
}

void sx_process(unsigned char byte)
{
    if (byte & 0x80) {
        sx_init();
        if (byte == 0xF0)
            core_sx_init();
        return;
    }
    switch (core_sx_state) {
    case Header:
        if (core_sx_count < int(sizeof core_sx)) {
            core_sx[core_sx_count++] = byte;
            if (core_sx_count == int(sizeof core_sx) &&
                std::memcmp(core_sx, stream_header, sizeof core_sx) == 0)
                core_sx_set_packet_search();
        }
        break;
    // Bytes between the header, or the end of a chain, and the next 0x01 sync byte are passed
    // over.
    case PacketSearch:
        if (byte == 0x01)
            core_sx_packet_init();
        break;
    case Preamble:
    case PacketData: {
        core_sx_decode_put(byte);
        unsigned char logical;
        // A packet may end inside a group: the rest of that group is padding and is dropped.
        while ((core_sx_state == Preamble || core_sx_state == PacketData) && core_sx_decode_get(&logical)) {
            if (core_sx_state == Preamble)
                preamble_process(logical);
            else
                packet_data_process(logical);
        }
        break;
    }
    default:
        break;
    }
}

char* get_sysex_debug()
{
    return reinterpret_cast<char*>(sysex_data);
}

// fw_status keeps the values of the last firmware-status packet, or zeros after a reset, so a
// type-12 completion reports those.
int fw_status_get(int* build, int* status, char* version)
{
    if (completion_type != 0) {
        *build = fw_status.build;
        *status = fw_status.status;
        std::memcpy(version, fw_status.version, SX_VERSION_SIZE - 1);
        version[SX_VERSION_SIZE - 1] = 0;
    }
    return completion_type;
}

void sysex_completion_flag_clear()
{
    completion_type = 0;
}

void sx_stream_reset()
{
    sx_init();
    core_sx_count = 0;
    std::memset(core_sx, 0, sizeof core_sx);
    core_sx_decode_init();
    packet_preamble_count = 0;
    packet_data_len = packet_data_index = packet_tail_count = 0;
    sx_segment_count = 0;
    std::memset(sysex_data, 0, sizeof sysex_data);
    sysex_data_len = 0;
    completion_type = 0;
    fw_status = {};
}
