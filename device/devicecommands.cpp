/*
 * Builds the sysex messages the editor sends to the device: short commands that switch standalone,
 * tether or nav-tether mode, and the two-message upload of a standalone image and its settings.
 * Every sender writes the file-wide standalone_info block as the first packet of a message, framed
 * by the encoder's header, packet and close calls. The encoder's overflow flag decides the result:
 * commands hand back the buffer and its length, or null and zero, and uploads return 1 or 0. When
 * the debug files are open, uploads are also dumped as C arrays and as raw bytes.
 */
#include "devicecommands.h"

#include "sysexencoder.h"

#include <QDebug>

#include <cstdio>
#include <cstring>

// Shared by every sender and kept between calls, so each sender sets only the bytes it needs and
// the other bytes keep earlier values.
unsigned char standalone_info[STANDALONE_INFO_LEN] = {};

// clang-format off
const unsigned char fw_query_syx[FW_QUERY_SYX_LEN] = {
    0xF0, 0x00, 0x01, 0x55, 0x7A, 0x14, 0x00,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x01,
    // type 0, length 0, CRC 0x84C0 and one zero byte completing the group
    0x00, 0x00, 0x00, 0x00, 0x04, 0x40, 0x00, 0x30,
    0xF7,
};
// clang-format on

namespace {

enum Command
{
    CmdImage = 0,
    CmdSettings = 2,
    CmdStandalone = 3,
    CmdTether = 4,
    CmdNavTether = 8
};
constexpr unsigned short kPacketCommand = 9;

// The debug files; nothing in the editor opens them.
FILE* download_file = nullptr;
FILE* sysex_list_file = nullptr;
int write_c_offset = 0;

// Stores the command big-endian in bytes 0 and 1, so CmdNavTether (8) gives 0x00, 0x08.
void set_command(int command)
{
    standalone_info[0] = static_cast<unsigned char>((command >> 8) & 0xFF);
    standalone_info[1] = static_cast<unsigned char>(command & 0xFF);
}

// On success, out points into the encoder's own buffer and is valid only until the next message is
// built. On overflow, out is null, len is zero and the function returns 0.
int command_message(int command, char** out, int* len, int state, int save)
{
    set_command(command);
    on_off_common(state, save);
    if (midi_sx_overflowed()) {
        qCritical("sysex command %d does not fit in the message buffer: not sent", command);
        *out = nullptr;
        *len = 0;
        return 0;
    }
    *out = reinterpret_cast<char*>(midi_sx_buffer());
    *len = midi_sx_length();
    return 1;
}

int upload_finished(const char* what)
{
    if (!midi_sx_overflowed())
        return 1;
    qCritical("sysex %s upload does not fit in the message buffer: not sent", what);
    return 0;
}

} // namespace

// State and save go into bytes 2 and 3, and the whole block is sent as one packet that makes up
// the entire message.
void on_off_common(int state, int save)
{
    standalone_info[2] = static_cast<unsigned char>(state);
    standalone_info[3] = static_cast<unsigned char>(save);
    midi_sx_header();
    midi_sx_packet(kPacketCommand, standalone_info, STANDALONE_INFO_LEN);
    midi_sx_close();
}

int t_device_standalone(char** out, int* len, int state, int save)
{
    return command_message(CmdStandalone, out, len, state, save);
}

int t_device_tether(char** out, int* len, int state, int save)
{
    return command_message(CmdTether, out, len, state, save);
}

int t_device_nav_tether(char** out, int* len, int state, int save)
{
    return command_message(CmdNavTether, out, len, state, save);
}

int send_standalone_image(const unsigned char* data, int count)
{
    // A null image is sent as zero scenes, which gives a message holding only the info packet.
    if (!data)
        count = 0;
    download_file_open();
    std::memset(standalone_info, 0, 6);
    set_command(CmdImage);
    // Only the low byte of the count is sent, so 128 scenes give 0x80 and 256 would give 0.
    standalone_info[5] = static_cast<unsigned char>(count & 0xFF);

    midi_sx_header();
    midi_sx_packet_preamble(kPacketCommand, STANDALONE_INFO_LEN);
    midi_sx_packet_data(standalone_info, STANDALONE_INFO_LEN);
    // Each scene's length is given before its data. The loop stops at the first overflow, so later
    // scenes are dropped and upload_finished then returns 0.
    for (int i = 0; i < count && !midi_sx_overflowed(); ++i) {
        midi_sx_packet_data_close(SCENE_RECORD_LEN);
        midi_sx_packet_data(data + i * SCENE_RECORD_LEN, SCENE_RECORD_LEN);
    }
    // A length of zero ends the chain of data blocks.
    midi_sx_packet_data_close(0);
    midi_sx_flush();
    midi_sx_close();

    // Dumps info bytes 2 to 5, the four bytes after the command.
    write_c("standalone_info", standalone_info + 2, 4);
    if (count > 0)
        write_c("scenes", data, count * SCENE_RECORD_LEN);
    sx_send_list("standalone", "image");
    download_file_close();
    return upload_finished("image");
}

int send_standalone_settings(const unsigned char* data, int len)
{
    set_command(CmdSettings);
    standalone_info[2] = 0;

    midi_sx_header();
    midi_sx_packet_preamble(kPacketCommand, STANDALONE_INFO_LEN);
    midi_sx_packet_data(standalone_info, STANDALONE_INFO_LEN);
    midi_sx_packet_data_close(static_cast<unsigned short>(len));
    midi_sx_packet_data(data, static_cast<unsigned short>(len));
    midi_sx_packet_data_close(0);
    midi_sx_flush();
    midi_sx_close();
    sx_send_list("standalone", "settings");
    return upload_finished("settings");
}

int firmware_compatable()
{
    return 1;
}

int download_start(const unsigned char* image, int count, const unsigned char* settings, int len)
{
    if (!firmware_compatable())
        return 0;
    // Settings are sent only if the image message fitted, because && stops at the first failure.
    return send_standalone_image(image, count) && send_standalone_settings(settings, len);
}

// Writes a label and the finished message, then closes the file, so each opening of the list file
// captures a single message.
void sx_send_list(const char* kind, const char* name)
{
    if (!sysex_list_file)
        return;
    std::fprintf(sysex_list_file, "/* %s %s */\n", kind, name);
    std::fwrite(midi_sysex_data(), 1, size_t(midi_sysex_len()), sysex_list_file);
    std::fclose(sysex_list_file);
    sysex_list_file = nullptr;
}

void download_file_open()
{
    write_c_close();
    if (sysex_list_file)
        std::fclose(sysex_list_file);
    sysex_list_file = nullptr;
}

void download_file_close()
{
    write_c_close();
}

void write_c_title(const char* name)
{
    if (!download_file)
        return;
    std::fprintf(download_file, "\ncode const unsigned char %s[]={", name);
    write_c_offset = 0;
}

void write_c_data(const unsigned char* data, int n)
{
    if (!download_file)
        return;
    for (int i = 0; i < n; ++i, ++write_c_offset) {
        if (i > 0)
            std::fputc(',', download_file);
        if (write_c_offset % 16 == 0)
            std::fprintf(download_file, "\n/*%04x*/\t", write_c_offset);
        std::fprintf(download_file, "0x%02x", data[i]);
    }
}

void write_c_end()
{
    if (download_file)
        std::fputs("\n\t};", download_file);
}

void write_c(const char* name, const unsigned char* data, int n)
{
    write_c_title(name);
    write_c_data(data, n);
    write_c_end();
}

void write_c_close()
{
    if (download_file)
        std::fclose(download_file);
    download_file = nullptr;
}

void standalone_info_clear()
{
    std::memset(standalone_info, 0, sizeof standalone_info);
}
