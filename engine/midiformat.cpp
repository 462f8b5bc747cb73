/*
 * Packets queue first in, first out, each carrying the channel that was set when it was queued.
 */
#include "midiformat.h"

void MidiFormat::setChannel(int channel)
{
    this->channel = qBound(0, channel, 15);
}

void MidiFormat::noteIn(int pitch, int velocity)
{
    Q_ASSERT(pitch >= 0 && pitch <= 127 && velocity >= 0 && velocity <= 127);
    MidiPacket packet;
    packet.length = 3;
    // channel stays within 0 to 15, so the status byte is 0x90 to 0x9F.
    packet.data[0] = quint8(0x90 | channel);
    packet.data[1] = quint8(pitch);
    packet.data[2] = quint8(velocity);
    queue.enqueue(packet);
}

bool MidiFormat::midiOut(MidiPacket& packet)
{
    if (queue.isEmpty())
        return false;
    packet = queue.dequeue();
    return true;
}
