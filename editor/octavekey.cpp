/*
 * Keeps the up to five notes of one chord key and keeps three views of them in step: the value
 * nodes, which get each slot through its own sigKeyNote signal; the key's labels, which show note
 * names; and the octave manager, which gets the whole list with sigOctaveKeyList and presses the
 * on-screen keyboard's keys from it. Notes come in either through the slotKeyNote slots from the
 * value nodes or through addKey from the keyboard. The manager's selection picks the colour of the
 * key's region. Every path that reads a slot relies on the list holding exactly five entries,
 * which fillKeys restores.
 */
#include "octavekey.h"

#include "editorlog.h"
#include "formlookup.h"
#include "uxlabel.h"
#include "uxregion.h"

#include <QColor>
#include <QWidget>

namespace {

const char* const keyNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
const int slotCount = 5;
const int emptyNote = -1;
const int highestNote = 127;
// The keys of the black notes of an octave: 1, 3, 6, 8 and 10.
const int blackKeyMask = 0x54A;

} // namespace

// fillKeys must run before showKeys, which reads all five slots; setColor(false) gives the key its
// unselected colour at once.
OctaveKey::OctaveKey(QWidget* keyForm, int index, QObject* parent) : QObject(parent), keyIndex(index)
{
    // Without the button Qt refuses the connection with its own warning and the key stays unselectable.
    connect(findFormWidget<QWidget>(keyForm, "octButton"), SIGNAL(sigPressed(int)), this,
            SLOT(slotKeySelected()));
    fillKeys();
    keyRegion = findFormWidget<UxRegion>(keyForm, "octaveKeyRegn");
    for (int i = 1; i <= slotCount; ++i) {
        const QByteArray name = "octKeyLabel" + QByteArray::number(i);
        noteLabels.append(findFormWidget<UxLabel>(keyForm, name.constData()));
    }
    showKeys();
    setColor(false);
}

const char* OctaveKey::getSlot(int m)
{
    // Each name already carries the prefix that Qt's SLOT and SIGNAL macros add, so it can be
    // passed to connect as it is.
    static const char* const slotNames[slotCount] = {"1slotKeyNote1(int)", "1slotKeyNote2(int)",
                                                     "1slotKeyNote3(int)", "1slotKeyNote4(int)",
                                                     "1slotKeyNote5(int)"};
    return m >= 0 && m < slotCount ? slotNames[m] : nullptr;
}

const char* OctaveKey::getSignal(int m)
{
    static const char* const signalNames[slotCount] = {"2sigKeyNote1(int)", "2sigKeyNote2(int)",
                                                       "2sigKeyNote3(int)", "2sigKeyNote4(int)",
                                                       "2sigKeyNote5(int)"};
    return m >= 0 && m < slotCount ? signalNames[m] : nullptr;
}

void OctaveKey::emitKey(int m, int n)
{
    switch (m) {
    case 0:
        emit sigKeyNote1(n);
        break;
    case 1:
        emit sigKeyNote2(n);
        break;
    case 2:
        emit sigKeyNote3(n);
        break;
    case 3:
        emit sigKeyNote4(n);
        break;
    case 4:
        emit sigKeyNote5(n);
        break;
    default:
        break;
    }
}

void OctaveKey::emitKeysFromSlot(int from)
{
    // A negative start is clamped to slot 0.
    for (int m = qMax(from, 0); m < slotCount; ++m)
        emitKey(m, notes.at(m));
}

void OctaveKey::fillKeys()
{
    while (notes.size() < slotCount)
        notes.append(emptyNote);
}

void OctaveKey::showKeys()
{
    for (int m = 0; m < slotCount; ++m) {
        UxLabel* label = noteLabels.value(m);
        if (!label)
            continue;
        const int n = notes.at(m);
        // A note shows as its name and an octave that starts at -2: 60 is "C3", 0 is "C-2".
        label->textWrite(n < 0 ? QStringLiteral("-")
                               : QString::asprintf("%s%d", keyNames[n % 12], n / 12 - 2));
    }
}

void OctaveKey::setKeyAt(int m, int note)
{
    // An unchanged note is dropped, so an echo of its own value does not emit again.
    if (m < 0 || m >= slotCount || notes.at(m) == note)
        return;
    notes[m] = note;
    // The value node that sent the note is not told again, so its own emission does not come back to it.
    emit sigOctaveKeyList(keyIndex, notes);
    showKeys();
}

void OctaveKey::reset()
{
    notes.clear();
    fillKeys();
    showKeys();
}

bool OctaveKey::addKey(int n)
{
    // A note already held is taken out and the later notes move up a slot: {60,64,67,-1,-1} with
    // 64 becomes {60,67,-1,-1,-1}. Slots 1 to 4 are then sent again, since each of them changed.
    const int held = notes.indexOf(n);
    if (held >= 0) {
        notes.removeAll(n);
        fillKeys();
        emitKeysFromSlot(held);
        showKeys();
        return false;
    }
    for (int m = 0; m < slotCount; ++m) {
        if (notes.at(m) < 0) {
            notes[m] = n;
            emitKey(m, n);
            showKeys();
            return true;
        }
    }
    // All five slots are full, so the note is not taken.
    return false;
}

void OctaveKey::setColor(bool selected)
{
    if (!keyRegion)
        return;
    const char* textColor = "black";
    if (selected) {
        keyRegion->colorWrite(QColor(121, 235, 241));
    } else if (keyIndex >= 0 && keyIndex < 12 && (blackKeyMask & (1 << keyIndex))) {
        keyRegion->colorWrite(QColor(QStringLiteral("grey")));
        textColor = "white";
    } else {
        keyRegion->colorWrite(QColor(QStringLiteral("white")));
    }
    for (UxLabel* label : std::as_const(noteLabels)) {
        if (label)
            label->textColorWrite(QColor(QLatin1String(textColor)));
    }
}

void OctaveKey::slotKeySelected()
{
    qCDebug(lcEditor, "selected[%d]", keyIndex);
    emit sigOctaveKeySelected(keyIndex);
    emit sigOctaveKeyList(keyIndex, notes);
}

void OctaveKey::slotOctaveKeySelect(int octaveKey)
{
    setColor(octaveKey == keyIndex);
}

void OctaveKey::slotKeyNote1(int note)
{
    setKeyAt(0, note);
}

void OctaveKey::slotKeyNote2(int note)
{
    setKeyAt(1, note);
}

void OctaveKey::slotKeyNote3(int note)
{
    setKeyAt(2, note);
}

void OctaveKey::slotKeyNote4(int note)
{
    setKeyAt(3, note);
}

void OctaveKey::slotKeyNote5(int note)
{
    setKeyAt(4, note);
}

void OctaveKey::slotTransposeNotes(int interval)
{
    // A note empties only when it would leave MIDI's range; every negative entry is already empty and
    // must not turn into a note.
    for (int& note : notes) {
        if (note < 0)
            continue;
        // The sum is widened so that a large interval cannot overflow. 120 moved up by 12 gives
        // 132, which is past 127, so that slot empties.
        const qint64 moved = qint64(note) + interval;
        note = moved < 0 || moved > highestNote ? emptyNote : int(moved);
    }
    emitKeysFromSlot(0);
    showKeys();
    emit sigOctaveKeyList(keyIndex, notes);
}

void OctaveKey::slotPasteCopiedPitches()
{
    // The manager's paste sets the notes through the slotKeyNote slots, which only send the list;
    // this sends each slot to the value nodes.
    emitKeysFromSlot(0);
    showKeys();
    emit sigOctaveKeyList(keyIndex, notes);
}

void OctaveKey::slotClearThisKey(int keyNum)
{
    if (keyNum != keyIndex)
        return;
    for (int& note : notes)
        note = emptyNote;
    emitKeysFromSlot(0);
    showKeys();
    // Selecting the key again releases every keyboard key; its empty list then presses none.
    emit sigOctaveKeySelected(keyIndex);
    emit sigOctaveKeyList(keyIndex, notes);
    qCDebug(lcEditor, "octavekeylist emitting?");
}
