#pragma once

#include <QString>

// Which slot number a slot key, or a scene-list entry that begins with one, stands for: its first word read
// as a decimal integer, so "5", "05" and "5 Lead" all stand for slot 5. A save into a number replaces the
// slot this rule finds, and the save dialog names the scene by the same rule, so what it says will be
// replaced is what the save replaces.
class SlotKey
{
public:
    // False (and number untouched) when the first word is no decimal integer.
    static bool number(const QString& keyOrEntry, int* number);
};
