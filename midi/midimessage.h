#pragma once

#include <QtGlobal>

// The number of bytes of a MIDI message that starts with this status byte, the status byte included:
// 3 or 2 for channel messages, 2 or 3 for song position, song select and time code, 1 for tune request,
// the end of a system-exclusive message (F7 alone), the undefined codes F4, F5, F9 and FD, and every
// real-time byte. 0 where no fixed length exists: F0 opens a system-exclusive message that runs to its
// F7, and a data byte starts no message at all.
int midiMessageLength(quint8 status);
