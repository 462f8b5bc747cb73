#include "presetincdec.h"

#include "editorlog.h"
#include "formlookup.h"
#include "presetmanager.h"
#include "slotkey.h"
#include "uxbutton.h"
#include "uxmenu.h"
#include "uxnumedit.h"

#include <QScopedValueRollback>

PresetIncDec::PresetIncDec(QWidget* parent) : QWidget(parent) {}

void PresetIncDec::setupConnections(QWidget* frontPanel, PresetManager* presetManager)
{
    sceneMenu = findFormWidget<UxMenu>(frontPanel, "fpSceneMenu");
    incButton = findFormWidget<UxButton>(frontPanel, "sceneIncButton");
    decButton = findFormWidget<UxButton>(frontPanel, "sceneDecButton");
    numberBox = findFormWidget<UxNumEdit>(frontPanel, "sceneCountNumEdit");
    // The box only shows the number; the arrows change it.
    if (numberBox)
        numberBox->setEnabled(false);

    if (sceneMenu)
        connect(sceneMenu, SIGNAL(menuSelected(QString)), this, SLOT(slotMenuChanged(QString)));
    if (incButton)
        connect(incButton, SIGNAL(sigPressed(int)), this, SLOT(slotIncButtonPressed()));
    if (decButton)
        connect(decButton, SIGNAL(sigPressed(int)), this, SLOT(slotDecButtonPressed()));
    if (numberBox) {
        connect(numberBox, SIGNAL(sigInt(int)), this, SLOT(slotNumBoxChanged(int)));
        connect(this, SIGNAL(sigSetNumBox(int)), numberBox, SLOT(slotSetInt(int)));
    }
    connect(presetManager, SIGNAL(sigSceneList(QList<QString>)), this,
            SLOT(slotReceiveSceneList(QList<QString>)));
    connect(this, SIGNAL(sigSetMenu(QString)), presetManager, SLOT(slotSelectScene(QString)));
    // The menu reports only the user's picks; the first scene, selected at start, reaches the box here.
    connect(presetManager, SIGNAL(sigSceneSelected(QString)), this, SLOT(slotSceneSelected(QString)));
    lowLimit = 0;
}

void PresetIncDec::slotIncButtonPressed()
{
    if (current < highLimit)
        ++current;
    emit sigSetNumBox(current);
}

void PresetIncDec::slotDecButtonPressed()
{
    if (current > lowLimit)
        --current;
    emit sigSetNumBox(current);
}

// Selects the first scene whose slot key stands for this number; a number that no slot has selects nothing.
void PresetIncDec::slotNumBoxChanged(int number)
{
    current = number;
    if (showingSelection)
        return;
    for (const QString& entry : std::as_const(sceneList)) {
        int slot = 0;
        if (SlotKey::number(entry, &slot) && slot == number) {
            emit sigSetMenu(entry);
            return;
        }
    }
}

// An entry whose key is no slot number leaves the number as it is.
void PresetIncDec::slotMenuChanged(QString entry)
{
    int number = 0;
    if (!SlotKey::number(entry, &number))
        return;
    current = number;
    qCDebug(lcEditor, "count: %d", current);
    emit sigSetNumBox(current);
}

void PresetIncDec::slotReceiveSceneList(QList<QString> list)
{
    sceneList = list;
    highLimit = 127;
    if (numberBox) {
        numberBox->setRangeLow(0);
        numberBox->setRangeHigh(127);
    }
}

// The box shows the selected scene's slot number; the scene is selected already, so the change of the box
// selects nothing more. An entry whose key is no slot number ("None" before the first selection) leaves
// the number as it is.
void PresetIncDec::slotSceneSelected(QString entry)
{
    int number = 0;
    if (!SlotKey::number(entry, &number))
        return;
    QScopedValueRollback<bool> guard(showingSelection, true);
    current = number;
    if (numberBox)
        numberBox->slotSetInt(number);
}
