#pragma once

// What the editor says to the device: the 7-byte command record, the commands and uploads built on it
// with the sysex encoder, and the constant firmware-status query. File-scope state, main thread only.

// The payload of the first segment of every type-9 packet. It persists between messages: each builder
// writes only its own bytes, so the scene count of the last upload travels with later commands.
//   0..1 command (0 image, 2 settings, 3 standalone, 4 tether, 8 navigation tether), big-endian
//   2 state, 3 save, 4 always 0, 5 scene count of the image (low 8 bits), 6 always 0
constexpr int STANDALONE_INFO_LEN = 7;
extern unsigned char standalone_info[STANDALONE_INFO_LEN];

// The firmware-status query: a type-0 packet without segment after 50 fill bytes.
constexpr int FW_QUERY_SYX_LEN = 67;
extern const unsigned char fw_query_syx[FW_QUERY_SYX_LEN];

constexpr int SCENE_RECORD_LEN = 191;

// Command messages: build the message in the encoder's buffer and return it through out and len. They
// return 1, or 0 with out null and len 0 when the message did not fit in the buffer (nothing to send).
int t_device_standalone(char** out, int* len, int state, int save);
int t_device_tether(char** out, int* len, int state, int save);
int t_device_nav_tether(char** out, int* len, int state, int save);
void on_off_common(int state, int save);

// Upload messages, built in the encoder's buffer (midi_sysex_data(), midi_sysex_len()). They return 1,
// or 0 after a log line when the message did not fit in the buffer; a cut message must not be sent.
int send_standalone_image(const unsigned char* data, int count);
int send_standalone_settings(const unsigned char* data, int len);
int firmware_compatable();
// Builds both uploads without handing them on.
int download_start(const unsigned char* image, int count, const unsigned char* settings, int len);

// Debug hooks. They write only to a debug file, and the editor never opens one, so they have no effect.
void sx_send_list(const char* kind, const char* name);
void download_file_open();
void download_file_close();
void write_c_title(const char* name);
void write_c_data(const unsigned char* data, int n);
void write_c_end();
void write_c(const char* name, const unsigned char* data, int n);
void write_c_close();

// Sets standalone_info back to all zeros, as at program start.
void standalone_info_clear();
