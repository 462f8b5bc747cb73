#include "presetincdec.h"

#include "editorlog.h"
#include "formlookup.h"
#include "presetmanager.h"
#include "sceneentry.h"
#include "uxbutton.h"
#include "uxmenu.h"
#include "uxnumedit.h"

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

// Selects the scene whose slot key is this number, compared as text as the preset manager finds slots;
// a number that no slot has selects nothing.
void PresetIncDec::slotNumBoxChanged(int number)
{
    current = number;
    const QString key = SceneEntry::keyOf(number);
    for (const QString& entry : std::as_const(sceneList)) {
        if (SceneEntry::key(entry) == key) {
            emit sigSetMenu(entry);
            return;
        }
    }
}

// An entry whose key is no slot number leaves the number as it is.
void PresetIncDec::slotMenuChanged(QString entry)
{
    int number = 0;
    if (!SceneEntry::slotNumber(entry, &number))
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
