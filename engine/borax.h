#pragma once

#include <QMap>

// The book of one voice's notes: events waiting to be served, notes sounding and notes being released.
// Events come out one at a time, lowest pitch first; a velocity of 0 is a note-off.
class Borax
{
public:
    // Queues an event; a pending event of the same pitch is replaced.
    void noteIn(int pitch, int velocity);
    // Serves the next event; false when there is none. A note-off for a pitch that is not sounding is
    // dropped; forced releases come after all pending events.
    bool noteOut(int& pitch, int& velocity);
    // Releases every sounding note.
    void notesOff();

    QMap<int, int> pending;
    QMap<int, int> held;
    QMap<int, int> releasing;
};
