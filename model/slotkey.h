#pragma once

#include <QString>

// Which slot number a slot key, or a scene-list entry that begins with one, stands for: its first word read
// as a decimal integer from 0 up, so "5", "05" and "5 Lead" all stand for slot 5. The one rule wherever a
// number meets a key: a save into a number replaces the slot this rule finds, the save dialog names the
// scene by it, and the scene selector's number box shows and selects scenes by it.
class SlotKey
{
public:
    // False (and number untouched) when the first word is no decimal integer, or a negative one.
    static bool number(const QString& keyOrEntry, int* number);
};
