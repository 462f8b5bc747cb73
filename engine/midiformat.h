#pragma once

#include "midipacket.h"

#include <QQueue>

// Turns note events into three-byte note-on packets (velocity 0 for a note-off) and queues them.
class MidiFormat
{
public:
    // Sets the channel of the following packets, taken into 0 to 15 so that the status byte is always a
    // note-on.
    void setChannel(int channel);
    // Queues a note-on; pitch and velocity must be MIDI data bytes (0 to 127).
    void noteIn(int pitch, int velocity);
    // Takes the oldest queued packet; false when the queue is empty.
    bool midiOut(MidiPacket& packet);

    int channel = 0;
    QQueue<MidiPacket> queue;
};
