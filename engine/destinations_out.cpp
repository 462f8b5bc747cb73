/*
 * Turns a key's notes into packets for one voice: notes_on and notes_off feed borax, borax_serve
 * drains borax into midiFormat, and midiFormat_serve hands each packet to the host. notesBang
 * gates notes_on; the constructor arms it, and each notes_on call schedules a re-arm 80 ms later
 * on the host's timer service.
 */
#include "destinations_out.h"

#include "enginelog.h"
#include "host.h"
#include "hostkey.h"
#include "key_dest_modline.h"
#include "timerservice.h"
#include "voice.h"

Destinations_Out::Destinations_Out(Voice* voice) : voice(voice)
{
    notesBang.arm();
}

void Destinations_Out::slot_notes_on_timeout()
{
    notesBang.arm();
}

void Destinations_Out::notes_on()
{
    // A Velocity source label that the source menu does not know silences the voice.
    if (voice->sourceVelocity == 0)
        return;
    voice->host->timers()->singleShot(80, this, [this] { slot_notes_on_timeout(); });
    Host* host = voice->host;
    if (notesBang.bang() && host->currentKey) {
        const HSTKEY& key = host->Key_Notes[host->currentKey->keyIndex];
        const int notes[5] = {key.Note_1, key.Note_2, key.Note_3, key.Note_4, key.Note_5};
        for (int note : notes) {
            const double result = voice->velocityModline->result();
            if (note == -1)
                continue;
            // Adding in qint64 keeps a large Transpose from overflowing int; e.g. note 60 with
            // Transpose 70 gives 130, which is logged and skipped.
            const qint64 pitch = qint64(note) + voice->settings->Transpose;
            if (pitch < 0 || pitch > 127) {
                qCDebug(lcEngine, "notes_on: pitch %lld is outside the MIDI range, not sent", pitch);
                continue;
            }
            // A result below 0 is as quiet as 0, which plays nothing.
            const int velocity =
                voice->velocityModline->hasResult() ? qBound(0, truncToInt(result), 127) : kUnsensedVelocity;
            borax.noteIn(int(pitch), velocity);
        }
    }
    borax_serve();
}

void Destinations_Out::notes_off()
{
    borax.notesOff();
    borax_serve();
}

void Destinations_Out::borax_serve()
{
    midiFormat.setChannel(voice->settings->Channel);
    // Read back after setChannel so that the clamped value is what gets recorded, e.g. a Channel
    // of 20 is stored as 15.
    const int channel = midiFormat.channel;
    int pitch = 0;
    int velocity = 0;
    while (borax.noteOut(pitch, velocity)) {
        if (velocity != 0) {
            soundingChannel.insert(pitch, channel);
            midiFormat.setChannel(channel);
        } else {
            // A note-off follows its note-on's channel; a pitch with no record falls back to the
            // current channel.
            midiFormat.setChannel(soundingChannel.value(pitch, channel));
            soundingChannel.remove(pitch);
        }
        midiFormat.noteIn(pitch, velocity);
    }
    midiFormat_serve();
}

void Destinations_Out::midiFormat_serve()
{
    MidiPacket packet;
    while (midiFormat.midiOut(packet))
        voice->host->sendMidiPkt(packet);
}
