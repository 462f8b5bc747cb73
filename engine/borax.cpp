/*
 * Three QMaps keyed by pitch hold the voice's notes: noteIn writes pending, noteOut moves note-ons
 * from pending into held and matches note-offs against held, and notesOff moves every held note
 * into releasing. QMap iterates in ascending key order, so begin() is always the lowest pitch.
 */
#include "borax.h"

#include "enginelog.h"

void Borax::noteIn(int pitch, int velocity)
{
    pending.insert(pitch, velocity);
}

bool Borax::noteOut(int& pitch, int& velocity)
{
    while (!pending.isEmpty()) {
        const auto first = pending.begin();
        const int p = first.key();
        const int v = first.value();
        // Erased before the checks, so a note-off that is dropped is consumed too and the loop
        // moves on to the next pitch.
        pending.erase(first);
        if (v != 0) {
            qCDebug(lcEngine, "Borax::noteOut[%d,%d]", p, v);
            held.insert(p, v);
        } else if (held.remove(p) > 0) {
            qCDebug(lcEngine, "Borax::noteOut[%d,%d]", p, 0);
        } else {
            continue;
        }
        pitch = p;
        velocity = v;
        return true;
    }
    if (!releasing.isEmpty()) {
        const auto first = releasing.begin();
        pitch = first.key();
        velocity = 0;
        releasing.erase(first);
        return true;
    }
    return false;
}

void Borax::notesOff()
{
    qCDebug(lcEngine, "borax::notesOff");
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        qCDebug(lcEngine, "[%d,%d]", it.key(), it.value());
        releasing.insert(it.key(), it.value());
    }
    held.clear();
}
