#pragma once

#include "borax.h"
#include "midiformat.h"
#include "onebang.h"

#include <QMap>
#include <QObject>

class Voice;

// One voice's note output: starts and stops the current key's notes and sends them as note packets.
class Destinations_Out : public QObject
{
    Q_OBJECT

public:
    // Velocity of the notes of a voice whose Velocity modline has never run (a voice whose Velocity
    // source is "Off" in a fresh session): MIDI's value for an instrument without velocity sensing.
    static constexpr int kUnsensedVelocity = 64;

    explicit Destinations_Out(Voice* voice);

    void notes_on();
    void notes_off();
    void borax_serve();
    void midiFormat_serve();

    // The other destinations: the device model plays notes only.
    void afttch_dest(double) {}
    void bend_dest(double) {}
    void cc1_dest(double) {}
    void cc2_dest(double) {}
    void pan_dest(double) {}
    void plyafttch_dest(double) {}
    void velocity_dest(double) {}
    void volume_dest(double) {}
    void xfade_dest(double) {}

    Voice* voice;
    OneBang notesBang;
    Borax borax;
    MidiFormat midiFormat;

public slots:
    void slot_notes_on_timeout();

private:
    // The channel each sounding note went out on, so that its note-off follows it even when the
    // voice's channel changed in between.
    QMap<int, int> soundingChannel;
};
