/*
 * Drives the save light from the preset manager's modified signal with a repeating timer. Each
 * tick toggles lit and paints the region red or transparent. An unmodified report stops the timer
 * and clears the light at once.
 */
#include "saveindicator.h"

#include "formlookup.h"
#include "presetmanager.h"
#include "uxregion.h"

namespace {

const QColor kOn(255, 0, 0, 255);
// The same red with zero alpha, so the off state paints the region fully transparent.
const QColor kOff(255, 0, 0, 0);

} // namespace

SaveIndicator::SaveIndicator(QWidget* parent) : QWidget(parent)
{
    // Repeating, so one start keeps the light blinking until slotPresetRevertedOrSaved stops it.
    timer.setSingleShot(false);
}

void SaveIndicator::setupConnections(QWidget* frontPanel, PresetManager* presetManager)
{
    // Starting unlit makes the first tick turn the light on.
    lit = false;
    light = findFormWidget<UxRegion>(frontPanel, "saveIndicatorRegion");
    connect(&timer, SIGNAL(timeout()), this, SLOT(slotFlashIndicator()));
    connect(presetManager, SIGNAL(sigSceneModified(bool)), this, SLOT(slotPresetChanged(bool)));
}

// The light changes only at the ticks, so a new change restarts the period without a flicker.
void SaveIndicator::slotPresetChanged(bool modified)
{
    if (modified)
        timer.start(kBlinkMs);
    else
        slotPresetRevertedOrSaved();
}

void SaveIndicator::slotPresetRevertedOrSaved()
{
    timer.stop();
    lit = false;
    if (light)
        light->colorWrite(kOff);
}

void SaveIndicator::slotFlashIndicator()
{
    lit = !lit;
    if (light)
        light->colorWrite(lit ? kOn : kOff);
}
