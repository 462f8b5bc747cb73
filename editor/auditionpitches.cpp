#include "auditionpitches.h"

#include "panelwidgets.h"

AuditionPitches::AuditionPitches(QWidget* parent) : QWidget(parent) {}

void AuditionPitches::setupAuditionPitches(QWidget* frontPanel)
{
    button = panelWidget(frontPanel, "auditionPitchesButton");
    png1 = panelWidget(frontPanel, "auditionPitchesPng1");
    png2 = panelWidget(frontPanel, "auditionPitchesPng2");
    buttonDrk = panelWidget(frontPanel, "auditionPitchesButtonDrk");
    png1Drk = panelWidget(frontPanel, "auditionPitchesPng1Drk");
    png2Drk = panelWidget(frontPanel, "auditionPitchesPng2Drk");
    midiOutTitle = panelWidget(frontPanel, "labelMidiOutLabel");
    midiOutMenu = panelWidget(frontPanel, "midiOutMenuMenu");
    midiOutLabel = panelWidget(frontPanel, "midiOutMenuLabel");
    midiOutRegion = panelWidget(frontPanel, "midiOutMenuRegion");

    connect(button, SIGNAL(sigReleased(int)), this, SLOT(slotAuditionPitchesActivate()));
    connect(buttonDrk, SIGNAL(sigReleased(int)), this, SLOT(slotAuditionPitchesDeactivate()));

    // The toggle itself stays hidden too, so nothing on the panel ever reveals the port menu.
    for (QWidget* w : {button, png1, png2, buttonDrk, png1Drk, png2Drk, midiOutTitle, midiOutMenu,
                       midiOutLabel, midiOutRegion})
        setShown(w, false);
}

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
