#pragma once

#include <QString>

// A scene-list or setlist entry: the slot key, a blank and the scene name. The key is compared as text,
// the way the preset manager finds a slot; a number is read from it only when the key is written exactly
// as the number would be ("5", never "05", "+5" or "5a"), so that no entry is taken for a slot it does
// not name.
class SceneEntry
{
public:
    // The part before the first blank (the whole entry when it has none).
    static QString key(const QString& entry);
    // The slot number the key names; false (and number untouched) when the key is no plain decimal
    // number from 0 up.
    static bool slotNumber(const QString& entry, int* number);
    // The key of slot n.
    static QString keyOf(int number) { return QString::number(number); }
};
