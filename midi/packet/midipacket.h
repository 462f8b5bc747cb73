#pragma once

#include <QMetaType>
#include <QtGlobal>

// One short MIDI message: its length, then its bytes. A packet is handed on by pointer and is valid only
// during the call that hands it on; a receiver that keeps it, or passes it to another thread, copies it.
struct MidiPacket
{
    static constexpr int kCapacity = 256;

    quint16 length = 0;
    quint8 data[kCapacity] = {};
};

Q_DECLARE_METATYPE(MidiPacket*)
