/*
 * Scales the current key's top and bottom sensor readings by the global sensitivity, keeps the
 * larger one as the key's max, and switches the key on or off from it. The key state lives on
 * host->currentKey, so key_top and key_bottom act on whichever key the host made current before
 * the call. Each edge, and every reading while the key is on, goes on to source cooking.
 */
#include "raw_cooking.h"

#include "enginelog.h"
#include "host.h"
#include "hostkey.h"
#include "mode_switching_notesandleds.h"
#include "source_cooking.h"

Raw_Cooking::Raw_Cooking(Host* host) : host(host) {}

// A sensor value is scaled and capped at 127; there is no lower cap.
static double cooked(int value, double sensitivity)
{
    const double scaled = value * sensitivity;
    // Example: value 100 at sensitivity 1.5 gives 150, returned as 127.
    return scaled >= 127.0 ? 127.0 : scaled;
}

void Raw_Cooking::key_top(int value)
{
    host->currentKey->top = cooked(value, host->globalSensitivity());
    thresholdCheck();
}

void Raw_Cooking::key_bottom(int value)
{
    host->currentKey->bottom = cooked(value, host->globalSensitivity());
    thresholdCheck();
}

void Raw_Cooking::thresholdCheck()
{
    HostKey* key = host->currentKey;
    key->max = qMax(key->top, key->bottom);
    qCDebug(lcEngine, "thresholdCheck[%d]", truncToInt(key->max));
    // Off is tested only for a key that is on and on only for one that is off, so each edge fires
    // once.
    if (key->on && key->max < key->offThreshold()) {
        qCDebug(lcEngine, "off");
        key->on = false;
        footOnOff(false);
        footOff();
    } else if (!key->on && key->max > key->onThreshold()) {
        qCDebug(lcEngine, "on");
        key->on = true;
        footOnOff(true);
        footOn();
    }
    if (key->on)
        raw_key_pressure();
}

void Raw_Cooking::footOn()
{
    host->sourceCooking->footOn();
}

void Raw_Cooking::footOff()
{
    host->modeSwitching->footOff();
    host->sourceCooking->footOff();
}

void Raw_Cooking::footOnOff(bool on)
{
    host->sourceCooking->footOnOff(on);
}

void Raw_Cooking::raw_key_pressure()
{
    host->sourceCooking->raw_key_pressure();
}
