#include "copypitches.h"

#include "formlookup.h"
#include "octavemanager.h"
#include "panelwidgets.h"
#include "uxbutton.h"
#include "uxpix.h"

CopyPitches::CopyPitches(QWidget* parent) : QWidget(parent) {}

void CopyPitches::setupCopyPitches(QWidget* frontPanel, OctaveManager* octaveManager)
{
    copyButton = findFormWidget<UxButton>(frontPanel, "copyPitchesButton");
    copyPng1 = findFormWidget<UxPix>(frontPanel, "copyPitchesPng1");
    copyPng2 = findFormWidget<UxPix>(frontPanel, "copyPitchesPng2");
    pasteButton = findFormWidget<UxButton>(frontPanel, "pastePitchesButton");
    pastePng1 = findFormWidget<UxPix>(frontPanel, "pastePitchesPng1");
    pastePng2 = findFormWidget<UxPix>(frontPanel, "pastePitchesPng2");

    connect(copyButton, SIGNAL(sigReleased(int)), this, SLOT(slotCopyPitchesExec()));
    connect(pasteButton, SIGNAL(sigReleased(int)), this, SLOT(slotPastePitchesExec()));
    connect(this, SIGNAL(sigCopyPitches()), octaveManager, SLOT(slotCopyPitches()));
    connect(octaveManager, SIGNAL(sigStoreCopiedPitches(int, QList<int>)), this,
            SLOT(slotStoreCopiedPitches(int, QList<int>)));
    connect(this, SIGNAL(sigPastePitches(int, QList<int>)), octaveManager,
            SLOT(slotPastePitches(int, QList<int>)));

    showCopy();
}

// The copy and the paste skin share one place on the panel: exactly one of them shows.
void CopyPitches::showSkins(bool copy)
{
    for (QWidget* w : {pasteButton, pastePng1, pastePng2})
        setShown(w, !copy);
    for (QWidget* w : {copyButton, copyPng1, copyPng2})
        setShown(w, copy);
}

void CopyPitches::showCopy()
{
    showSkins(true);
}

void CopyPitches::slotCopyPitchesExec()
{
    showSkins(false);
    // The chord keys answer within this call, one stored list per key.
    emit sigCopyPitches();
}

void CopyPitches::slotStoreCopiedPitches(int slotNum, QList<int> noteList)
{
    if (slotNum >= 0 && slotNum < kKeys)
        copied[slotNum] = noteList;
}

void CopyPitches::slotPastePitchesExec()
{
    showCopy();
    // A key with nothing copied is left alone: the chord keys read a short list as empty slots, so an
    // empty one would wipe the key's notes. The lists stay until the next copy replaces them.
    for (int slotNum = 0; slotNum < kKeys; ++slotNum) {
        if (!copied[slotNum].isEmpty())
            emit sigPastePitches(slotNum, copied[slotNum]);
    }
}
