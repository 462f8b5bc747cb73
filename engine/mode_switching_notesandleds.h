#pragma once

class Host;

// Decides by voice A's note mode whether a key-on starts the notes and a key-off stops them. One for
// the whole engine: the notes a key starts are stopped by whichever key goes off next.
class Mode_Switching_NotesAndLeds
{
public:
    // The note-mode number of "Normal", the only mode in which keys play.
    static constexpr int kNormal = 1;

    explicit Mode_Switching_NotesAndLeds(Host* host);

    void keyOn();
    void footOff();
    void notes_on();
    void notes_off();
    // Voice A's note mode is about to change to mode: leaving Normal while notes sound releases them,
    // since no key-off would stop them afterwards.
    void noteModeChanging(int mode);
    // Ends every note that sounds, whatever the note mode.
    void releaseAll();

    void modeSwitchNormal(bool) {}
    void modeSwitchLegato(bool) {}
    void modeSwitchToggle(bool) {}
    void modeSwitchTogClr(bool) {}

    bool notesOn = false;
    Host* host;
};
