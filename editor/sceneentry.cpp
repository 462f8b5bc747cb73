/*
 * Splits the slot key off an entry and reads it as a slot number.
 */
#include "sceneentry.h"

QString SceneEntry::key(const QString& entry)
{
    return entry.section(QLatin1Char(' '), 0, 0);
}

bool SceneEntry::slotNumber(const QString& entry, int* number)
{
    const QString text = key(entry);
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // The round trip through keyOf rejects "05" or "+5", whose value prints back differently.
    if (!ok || value < 0 || keyOf(value) != text)
        return false;
    *number = value;
    return true;
}
