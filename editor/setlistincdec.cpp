/*
 * Steps through the used setlist entries by position. The arrows, the position box and the setlist
 * menu all end in selectPosition, which shows the position and then asks the preset manager and
 * the setlist menu to select that entry. It also sets the scene selector's number box to the
 * entry's slot. The showing flag, held by scoped rollbacks, makes any echo from the box or the
 * menu return instead of selecting again. The setlist window supplies the list, whose size sets
 * the upper limit, and its clear-all resets everything.
 */
#include "setlistincdec.h"

#include "editorlog.h"
#include "formlookup.h"
#include "presetmanager.h"
#include "setlistwindow.h"
#include "slotkey.h"
#include "uxbutton.h"
#include "uxlabel.h"
#include "uxmenu.h"
#include "uxnumedit.h"

#include <QScopedValueRollback>

SetlistIncDec::SetlistIncDec(QWidget* parent) : QWidget(parent) {}

void SetlistIncDec::setupConnections(QWidget* frontPanel, PresetManager* presetManager,
                                     SetlistWindow* setlistWindow)
{
    setlistMenu = findFormWidget<UxMenu>(frontPanel, "fpSetlistMenu");
    setlistLabel = findFormWidget<UxLabel>(frontPanel, "fpSetlistMenuSelection");
    incButton = findFormWidget<UxButton>(frontPanel, "setlistIncButton");
    decButton = findFormWidget<UxButton>(frontPanel, "setlistDecButton");
    positionBox = findFormWidget<UxNumEdit>(frontPanel, "setlistCountNumEdit_2");
    // The scene selector's box, also found by the preset stepper; here it only receives the
    // selected entry's slot number.
    sceneNumberBox = findFormWidget<UxNumEdit>(frontPanel, "sceneCountNumEdit");
    // The box only shows the position; the arrows change it.
    if (positionBox)
        positionBox->setEnabled(false);

    if (setlistMenu && setlistLabel)
        connect(setlistMenu, SIGNAL(menuSelected(QString)), setlistLabel, SLOT(setText(QString)));
    if (setlistMenu)
        connect(setlistMenu, SIGNAL(menuSelected(QString)), this, SLOT(slotMenuChanged(QString)));
    if (incButton)
        connect(incButton, SIGNAL(sigPressed(int)), this, SLOT(slotIncButtonPressed()));
    if (decButton)
        connect(decButton, SIGNAL(sigPressed(int)), this, SLOT(slotDecButtonPressed()));
    if (positionBox) {
        connect(positionBox, SIGNAL(sigInt(int)), this, SLOT(slotNumBoxChanged(int)));
        connect(this, SIGNAL(sigSetNumBox(int)), positionBox, SLOT(slotSetInt(int)));
    }
    connect(setlistWindow, SIGNAL(sigUpdateSetlistMenu(QList<QString>)), this,
            SLOT(slotReceiveSetlist(QList<QString>)));
    // One emission both selects the scene and moves the setlist menu onto the entry, so arrow
    // steps keep the menu in line.
    connect(this, SIGNAL(sigSetMenu(QString)), presetManager, SLOT(slotSelectScene(QString)));
    if (setlistMenu)
        connect(this, SIGNAL(sigSetMenu(QString)), setlistMenu, SLOT(menuSetSelection(QString)));
    if (sceneNumberBox)
        connect(this, SIGNAL(sigSetPresetNumBox(int)), sceneNumberBox, SLOT(slotSetInt(int)));
    connect(setlistWindow, SIGNAL(sigClearAllHit()), this, SLOT(slotClearAll()));
    lowLimit = 0;
}

void SetlistIncDec::slotIncButtonPressed()
{
    // At the top limit the box is sent the unchanged position again, and nothing is selected.
    if (current < highLimit)
        selectPosition(current + 1);
    else
        emit sigSetNumBox(current);
}

void SetlistIncDec::slotDecButtonPressed()
{
    if (current > lowLimit)
        selectPosition(current - 1);
    else
        emit sigSetNumBox(current);
}

void SetlistIncDec::slotNumBoxChanged(int position)
{
    if (showing)
        return;
    // A negative position is shown as 0 but selects nothing.
    if (position < 0) {
        QScopedValueRollback<bool> guard(showing, true);
        current = 0;
        if (positionBox)
            positionBox->slotSetInt(0);
        return;
    }
    selectPosition(position);
}

// A pick selects its entry's scene, also when the box already shows its position; a repeated entry is
// found at its first position.
void SetlistIncDec::slotMenuChanged(QString entry)
{
    if (showing)
        return;
    const int position = int(usedSetlist.indexOf(entry));
    if (position >= 0)
        selectPosition(position);
}

// Shows the position and selects the scene of its entry; a position past the last used entry selects
// nothing. The entry's slot number goes to the scene selector's box only when the entry names one.
void SetlistIncDec::selectPosition(int position)
{
    // The guard spans the emissions below, so any sigInt or menuSelected they cause returns early
    // instead of re-entering.
    QScopedValueRollback<bool> guard(showing, true);
    current = position;
    qCDebug(lcEditor, "count: %d", position);
    emit sigSetNumBox(position);
    // Out-of-range positions are still shown: on an empty list, position 0 is sent to the box,
    // then 0 >= size 0 stops here.
    if (position < 0 || position >= usedSetlist.size())
        return;
    const QString entry = usedSetlist.at(position);
    emit sigSetMenu(entry);
    int slotNumber = 0;
    // An entry whose key is no slot number leaves the scene selector's box as it is.
    if (SlotKey::number(entry, &slotNumber))
        emit sigSetPresetNumBox(slotNumber);
}

void SetlistIncDec::slotReceiveSetlist(QList<QString> list)
{
    usedSetlist = list;
    // An empty list gives -1, so current (0) is never below it and the increment arrow never
    // moves.
    highLimit = int(list.size()) - 1;
    if (positionBox) {
        positionBox->setRangeLow(0);
        positionBox->setRangeHigh(highLimit);
    }
}

void SetlistIncDec::slotClearAll()
{
    // Keeps the box's reset to 0 from running back through slotNumBoxChanged into selectPosition.
    QScopedValueRollback<bool> guard(showing, true);
    usedSetlist.clear();
    current = 0;
    // 0 here, unlike the -1 an empty received list gives, so the box's range becomes 0..0.
    highLimit = 0;
    if (positionBox) {
        positionBox->setRangeLow(0);
        positionBox->setRangeHigh(0);
        positionBox->slotSetInt(0);
    }
    if (setlistLabel)
        setlistLabel->setText(QStringLiteral("Setlist"));
}
