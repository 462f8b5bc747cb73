/*
 * Finds the transpose widgets on the front panel by name, fills the menu with the intervals from
 * +12 down to -12, and wires them to the octave manager. Releasing the button opens the menu box
 * and shows the button's dark twin. Releasing the dark twin, or choosing an interval, closes the
 * box again. A choice also emits the interval.
 */
#include "transposepitches.h"

#include "formlookup.h"
#include "octavemanager.h"
#include "panelwidgets.h"
#include "uxbutton.h"
#include "uxlabel.h"
#include "uxmenu.h"
#include "uxpix.h"
#include "uxregion.h"

TransposePitches::TransposePitches(QWidget* parent) : QWidget(parent) {}

void TransposePitches::setupMenu(QWidget* frontPanel, OctaveManager* octaveManager)
{
    menu = findFormWidget<UxMenu>(frontPanel, "transposePitchesMenuMenu");
    menuLabel = findFormWidget<UxLabel>(frontPanel, "transposePitchesMenuLabel");
    menuRegion = findFormWidget<UxRegion>(frontPanel, "transposePitchesMenuRegion");
    button = findFormWidget<UxButton>(frontPanel, "transposePitchesButton");
    buttonPng1 = findFormWidget<UxPix>(frontPanel, "transposePitchesPng1");
    buttonPng2 = findFormWidget<UxPix>(frontPanel, "transposePitchesPng2");
    buttonDrk = findFormWidget<UxButton>(frontPanel, "transposePitchesButtonDrk");
    buttonPng1Drk = findFormWidget<UxPix>(frontPanel, "transposePitchesPng1Drk");
    buttonPng2Drk = findFormWidget<UxPix>(frontPanel, "transposePitchesPng2Drk");

    connect(menu, SIGNAL(menuSelected(QString)), this, SLOT(slotTransposeMenuSelected(QString)));
    connect(button, SIGNAL(sigReleased(int)), this, SLOT(slotShowTransposeMenu()));
    connect(buttonDrk, SIGNAL(sigReleased(int)), this, SLOT(slotHideTransposeMenu()));
    connect(this, SIGNAL(sigTransposeInterval(int)), octaveManager, SLOT(slotOctaveKeysTranspose(int)));

    // Starts closed, so only the light button and its art show until the first press.
    slotHideTransposeMenu();

    // Largest upward interval on top.
    for (int interval = 12; interval >= -12; --interval)
        entries.append(interval > 0 ? QStringLiteral("+%1").arg(interval) : QString::number(interval));
    // The list holds 25 entries, running from "+12" through "0" to "-12".
    if (menu)
        menu->menuSetList(entries);
}

void TransposePitches::showMenuBox(bool open)
{
    // The cast gives the braced list one element type, because menu is a UxMenu* and the others
    // are QWidget*.
    for (QWidget* w :
         {static_cast<QWidget*>(menu), menuLabel, menuRegion, buttonDrk, buttonPng1Drk, buttonPng2Drk})
        setShown(w, open);
    for (QWidget* w : {button, buttonPng1, buttonPng2})
        setShown(w, !open);
}

void TransposePitches::slotShowTransposeMenu()
{
    showMenuBox(true);
}

void TransposePitches::slotHideTransposeMenu()
{
    showMenuBox(false);
}

void TransposePitches::slotTransposeMenuSelected(QString selection)
{
    // "+7", "-3", "0"; anything else transposes by nothing.
    const int interval = selection.toInt();
    slotHideTransposeMenu();
    emit sigTransposeInterval(interval);
}
