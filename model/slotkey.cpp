/*
 * Reads an entry's first blank-separated word as a decimal slot number from 0 up, leaving number
 * untouched otherwise.
 */
#include "slotkey.h"

bool SlotKey::number(const QString& keyOrEntry, int* number)
{
    bool ok = false;
    const int value = keyOrEntry.section(QLatin1Char(' '), 0, 0).toInt(&ok, 10);
    if (!ok || value < 0)
        return false;
    *number = value;
    return true;
}
