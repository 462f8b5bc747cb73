/*
 * notesOn records whether keys have started notes, so in Normal mode a second keyOn or footOff in
 * a row does nothing. notes_on and notes_off visit voice A and then voice B, setting
 * host->currentVoice to each in turn before calling its output.
 */
#include "mode_switching_notesandleds.h"

#include "destinations_out.h"
#include "host.h"
#include "voice.h"

Mode_Switching_NotesAndLeds::Mode_Switching_NotesAndLeds(Host* host) : host(host) {}

void Mode_Switching_NotesAndLeds::keyOn()
{
    if (host->voiceA->noteMode == kNormal && !notesOn) {
        notesOn = true;
        notes_on();
    }
}

void Mode_Switching_NotesAndLeds::footOff()
{
    if (host->voiceA->noteMode == kNormal && notesOn) {
        notesOn = false;
        notes_off();
    }
}

void Mode_Switching_NotesAndLeds::noteModeChanging(int mode)
{
    if (host->voiceA->noteMode == kNormal && mode != kNormal && notesOn) {
        notesOn = false;
        notes_off();
    }
}

void Mode_Switching_NotesAndLeds::releaseAll()
{
    // Cleared even outside Normal, so the next keyOn in Normal starts notes again.
    notesOn = false;
    notes_off();
}

void Mode_Switching_NotesAndLeds::notes_on()
{
    for (Voice* voice : {host->voiceA, host->voiceB}) {
        host->currentVoice = voice;
        voice->out->notes_on();
    }
}

void Mode_Switching_NotesAndLeds::notes_off()
{
    for (Voice* voice : {host->voiceA, host->voiceB}) {
        host->currentVoice = voice;
        voice->out->notes_off();
    }
}
