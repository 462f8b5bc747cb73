#pragma once

// A byte-at-a-time decoder for the sysex format that dispatches each packet by its type to a handler.
// The editor carries it beside SysexData but does not call it. Its state is file-scope, like the
// encoder's, whose CRC register it shares: main thread only.
//
// It listens for another header than the device's replies (00 1B 48 7A 01 00 after F0).

// One entry of the handler table. A handler with a buffer gets the payload stored there (bounded by its
// size); one without gets open() at the start of a segment and datum() for each byte. close() is called
// with 1 when a segment passed its CRC, 0 when it failed.
struct sx_handler
{
    unsigned char* buffer;
    int buffer_size;
    int (*open)();
    void (*datum)(unsigned char byte);
    void (*close)(int ok);
};

constexpr int SX_HANDLER_COUNT = 13;
constexpr int SX_DATA_SIZE = 200;
constexpr int SX_VERSION_SIZE = 20; // 19 characters and the terminating zero

extern const sx_handler sysex_handlers[SX_HANDLER_COUNT];

// Feeds one byte of a message. A byte with bit 7 set returns the decoder to idle first; F0 then starts a
// message.
void sx_process(unsigned char byte);
void sx_init();

// The payload of the last debug message (type 12), zero-terminated.
char* get_sysex_debug();
// When a packet has completed since the last clear: copies the build number, the status (1 to 4 for the
// first of payload bytes 8 to 11 that is 'B', else 0) and the version text into version, which must hold
// SX_VERSION_SIZE characters, and returns the completion type (5 or 12); otherwise returns 0.
int fw_status_get(int* build, int* status, char* version);
void sysex_completion_flag_clear();

// Empties the whole decoder state, completion and status included, as at program start.
void sx_stream_reset();
