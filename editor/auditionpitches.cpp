/*
 * Finds the audition toggle, its two pictures, their dark counterparts and the MIDI-out menu
 * widgets on the front panel by name, and wires the plain toggle to activation and the dark one to
 * deactivation. It then hides every one of them. Afterwards the slots swap which set is shown.
 */
#include "auditionpitches.h"

#include "formlookup.h"
#include "panelwidgets.h"
#include "uxbutton.h"
#include "uxlabel.h"
#include "uxmenu.h"
#include "uxpix.h"
#include "uxregion.h"

#include <QLabel>

AuditionPitches::AuditionPitches(QWidget* parent) : QWidget(parent) {}

void AuditionPitches::setupAuditionPitches(QWidget* frontPanel)
{
    button = findFormWidget<UxButton>(frontPanel, "auditionPitchesButton");
    png1 = findFormWidget<UxPix>(frontPanel, "auditionPitchesPng1");
    png2 = findFormWidget<UxPix>(frontPanel, "auditionPitchesPng2");
    buttonDrk = findFormWidget<UxButton>(frontPanel, "auditionPitchesButtonDrk");
    png1Drk = findFormWidget<UxPix>(frontPanel, "auditionPitchesPng1Drk");
    png2Drk = findFormWidget<UxPix>(frontPanel, "auditionPitchesPng2Drk");
    midiOutTitle = findFormWidget<QLabel>(frontPanel, "labelMidiOutLabel");
    midiOutMenu = findFormWidget<UxMenu>(frontPanel, "midiOutMenuMenu");
    midiOutLabel = findFormWidget<UxLabel>(frontPanel, "midiOutMenuLabel");
    midiOutRegion = findFormWidget<UxRegion>(frontPanel, "midiOutMenuRegion");

    connect(button, SIGNAL(sigReleased(int)), this, SLOT(slotAuditionPitchesActivate()));
    connect(buttonDrk, SIGNAL(sigReleased(int)), this, SLOT(slotAuditionPitchesDeactivate()));

    // The toggle itself stays hidden too, so nothing on the panel ever reveals the port menu.
    for (QWidget* w : {button, png1, png2, buttonDrk, png1Drk, png2Drk, midiOutTitle, midiOutMenu,
                       midiOutLabel, midiOutRegion})
        setShown(w, false);
}

// Activating shows the dark toggle and the port menu and hides the plain toggle; deactivating does
// the reverse. After either slot, only one of the two toggles is visible.
void AuditionPitches::showAudition(bool active)
{
    for (QWidget* w : {button, png1, png2})
        setShown(w, !active);
    for (QWidget* w : {buttonDrk, png1Drk, png2Drk, midiOutTitle, midiOutMenu, midiOutLabel, midiOutRegion})
        setShown(w, active);
}

void AuditionPitches::slotAuditionPitchesActivate()
{
    showAudition(true);
}

void AuditionPitches::slotAuditionPitchesDeactivate()
{
    showAudition(false);
}
