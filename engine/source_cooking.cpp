/*
 * Turns raw cooking's key edges and pressure readings into one key-on per press with a velocity,
 * and feeds both voices. Three single-shot timers and two latches carry the state. footOn starts
 * the 20 ms fallback. footOff cancels it and arms the press latch again after 60 ms. Each key-on
 * attempt blocks another for 80 ms. Whichever of a pressure drop or the footOn timer takes
 * footBang first starts the key-on.
 */
#include "source_cooking.h"

#include "enginelog.h"
#include "host.h"
#include "hostkey.h"
#include "mode_switching_notesandleds.h"
#include "timerservice.h"
#include "voice.h"

Source_Cooking::Source_Cooking(Host* host)
    : host(host), footOnTimer(host->timers()->createTimer([this] { slot_footOn(); })),
      footOffTimer(host->timers()->createTimer([this] { slot_footOff(); })),
      keyOnTimer(host->timers()->createTimer([this] { slot_keyOn(); }))
{
    // Both latches start armed, or the first press after start-up would never play.
    footBang.arm();
    keyOnBang.arm();
}

Source_Cooking::~Source_Cooking() = default;

void Source_Cooking::footOn()
{
    footOnTimer->start(kFootOnMs);
}

void Source_Cooking::footOff()
{
    footOnTimer->stop();
    footOffTimer->start(kFootOffMs);
}

void Source_Cooking::raw_key_pressure()
{
    const double max = host->currentKey->max;
    minus_pressure_source(127.0 - max);
    // A falling reading marks the peak, so the previous reading becomes the velocity; example:
    // readings 40, 90, 85 start a key-on with 90.
    if (lastPressure > max) {
        qCDebug(lcEngine, "reversal[%d < %d]", truncToInt(max), truncToInt(lastPressure));
        if (footBang.bang())
            keyOn_start(lastPressure);
    }
    lastPressure = max;
}

void Source_Cooking::minus_pressure_source(double x)
{
    for (Voice* voice : {host->voiceA, host->voiceB}) {
        host->currentVoice = voice;
        voice->minus_pressure_source(x);
    }
}

void Source_Cooking::keyOn_start(double value)
{
    // The 80 ms lockout restarts on every attempt, including one the latch refuses.
    keyOnTimer->start(kKeyOnMs);
    qCDebug(lcEngine, "keyOn_start[%d]", truncToInt(value));
    if (!keyOnBang.bang())
        return;
    const double s = velocityScale.scale(value);
    const double velocity = s < clampLow ? clampLow : qMin(s, clampHigh);
    for (Voice* voice : {host->voiceA, host->voiceB}) {
        host->currentVoice = voice;
        voice->plus_velocity_source(velocity);
        // The voices also get the inverted velocity on the pressure source; example: velocity 90
        // sends 37.
        voice->minus_pressure_source(127.0 - velocity);
    }
    keyOn();
}

void Source_Cooking::keyOn()
{
    host->modeSwitching->keyOn();
}

void Source_Cooking::rearm()
{
    footOnTimer->stop();
    footOffTimer->stop();
    keyOnTimer->stop();
    lastPressure = 0;
    footBang.arm();
    keyOnBang.arm();
}

void Source_Cooking::slot_footOn()
{
    qCDebug(lcEngine, "timer footOn");
    if (footBang.bang())
        keyOn_start(host->currentKey->max);
}

void Source_Cooking::slot_footOff()
{
    footBang.arm();
}

void Source_Cooking::slot_keyOn()
{
    keyOnBang.arm();
}
