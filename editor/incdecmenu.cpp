#include "incdecmenu.h"

#include "editorlog.h"
#include "formloader.h"
#include "formlookup.h"
#include "panelfonts.h"
#include "uxbutton.h"
#include "uxlabel.h"
#include "uxmenu.h"
#include "uxnumedit.h"
#include "uxpix.h"
#include "uxregion.h"

#include <QBuffer>
#include <QFile>
#include <QUiLoader>

IncDecMenu::IncDecMenu(QWidget* parent, FormLoad load) : QWidget(parent), formPending(true)
{
    lowerLimit = 0;
    selectionIndex = 0;
    lastBoxValue = -1;
    if (load == FormLoad::Now)
        buildForm();
}

void IncDecMenu::buildForm(QUiLoader* loader)
{
    if (!formPending)
        return;
    formPending = false;
    loadForm(loader);
    menu = findFormWidget<UxMenu>(this, "incDecMenuMenu");
    label = findFormWidget<UxLabel>(this, "incDecMenuLabel");
    incButton = findFormWidget<UxButton>(this, "incButtonButton");
    decButton = findFormWidget<UxButton>(this, "decButtonButton");
    numberBox = findFormWidget<UxNumEdit>(this, "incDecMenuNumNumEdit");
    incPix1 = findFormWidget<UxPix>(this, "incButtonUxPix1");
    incPix2 = findFormWidget<UxPix>(this, "incButtonUxPix2");
    decPix1 = findFormWidget<UxPix>(this, "decButtonUxPix1");
    decPix2 = findFormWidget<UxPix>(this, "decButtonUxPix2");
    numberRegion = findFormWidget<UxRegion>(this, "incDecMenuNumRegion");

    // What the row took in before its form existed; nothing is connected yet, so nothing is reported again.
    if (!menuList.isEmpty())
        showMenuList();
    if (label && pendingLabel)
        label->setText(*pendingLabel);
    if (numberBox && boxWritten)
        numberBox->slotSetInt(lastBoxValue);
    pendingLabel.reset();

    if (menu && label)
        connect(menu, SIGNAL(menuSelected(QString)), label, SLOT(setText(QString)));
    // The hidden box follows the entry before the window hears of it: a window that puts the row back
    // (a choice the setlist file does not keep) has the last word.
    if (menu) {
        connect(menu, SIGNAL(menuSelected(QString)), this, SLOT(slotMenuChanged(QString)));
        connect(menu, SIGNAL(menuSelected(QString)), this, SLOT(slotUpdateSetlistSlot(QString)));
        connect(this, SIGNAL(sigSetMenuSelection(QString)), menu, SLOT(menuSetSelection(QString)));
    }
    if (incButton)
        connect(incButton, SIGNAL(sigPressed(int)), this, SLOT(slotIncButtonPressed()));
    if (decButton)
        connect(decButton, SIGNAL(sigPressed(int)), this, SLOT(slotDecButtonPressed()));
    if (numberBox)
        connect(numberBox, SIGNAL(sigInt(int)), this, SLOT(slotNumEditChanged(int)));

    const QList<QWidget*> hidden{numberBox, incButton, decButton, incPix1,
                                 incPix2,   decPix1,   decPix2,   numberRegion};
    for (QWidget* widget : hidden) {
        if (widget)
            widget->hide();
    }
}

// The form's text is read once: the resource is stored compressed, and every row builds the same form.
void IncDecMenu::loadForm(QUiLoader* loader)
{
    static const QByteArray text = [] {
        QFile file(QStringLiteral(":/resources/uiforms/incDecMenu.ui"));
        return file.exists() && file.open(QFile::ReadOnly) ? file.readAll() : QByteArray();
    }();
    if (text.isEmpty()) {
        qCritical("unable to find incDecMenu!");
        return;
    }
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    if (loader) {
        form = loader->load(&buffer, this);
    } else {
        form = makeFormLoader()->load(&buffer, this);
    }
    PanelFonts::usePanelPixels(form);
}

void IncDecMenu::openWindow()
{
    buildForm();
    if (form)
        form->show();
}

void IncDecMenu::slotSetPresetMenuList(QList<QString> list)
{
    menuList = QList<QString>{QStringLiteral("Off")} + list;
    entryCount = int(menuList.size());
    showMenuList();
}

void IncDecMenu::showMenuList()
{
    if (numberBox) {
        numberBox->setRangeLow(-1);
        numberBox->setRangeHigh(entryCount - 2);
    }
    if (menu)
        menu->menuSetList(menuList);
}

void IncDecMenu::slotUpdateSetlistSlot(QString entry)
{
    emit sigUpdateSetlist(setlistSlotNum, entry);
}

void IncDecMenu::slotMenuChanged(QString entry)
{
    showIndex(int(menuList.indexOf(entry)));
}

void IncDecMenu::slotLoadSetlist(QString entry)
{
    showIndex(int(menuList.indexOf(entry)));
    select(entry);
}

// The menu reports the entry it is given; before the form exists the row runs what that report runs.
void IncDecMenu::select(const QString& entry)
{
    emit sigSetMenuSelection(entry);
    if (!formPending)
        return;
    pendingLabel = entry;
    slotMenuChanged(entry);
    slotUpdateSetlistSlot(entry);
}

// The hidden box and the step buttons' index follow the entry the row shows.
void IncDecMenu::showIndex(int index)
{
    selectionIndex = index;
    lastBoxValue = index - 1;
    boxWritten = true;
    if (numberBox)
        numberBox->slotSetInt(index - 1);
}

void IncDecMenu::slotIncButtonPressed()
{
    if (selectionIndex >= lowerLimit && selectionIndex <= entryCount - 2)
        stepTo(selectionIndex + 1);
}

void IncDecMenu::slotDecButtonPressed()
{
    if (selectionIndex > lowerLimit && selectionIndex < entryCount)
        stepTo(selectionIndex - 1);
}

void IncDecMenu::stepTo(int index)
{
    selectionIndex = index;
    select(menuList.at(index));
    qCDebug(lcEditor, "selectionIndex: %d", selectionIndex);
}

void IncDecMenu::slotNumEditChanged(int value)
{
    if (value == lastBoxValue || value < -1 || value > entryCount - 2)
        return;
    lastBoxValue = value;
    selectionIndex = value + 1;
}
