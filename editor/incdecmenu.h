#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class UxButton;
class UxLabel;
class UxMenu;
class UxNumEdit;
class UxPix;
class UxRegion;

// One position of the setlist window: a pop-up menu offering "Off" and every scene, and a label showing
// the position's entry. The row object itself is never shown; the window lays out its form widget. The
// form's number box and step buttons are hidden for good but kept consistent: the box holds the entry's
// menu index minus 1 (-1 for "Off").
class IncDecMenu : public QWidget
{
    Q_OBJECT

public:
    explicit IncDecMenu(QWidget* parent = nullptr);

    void setSetlistSlotNum(int position) { setlistSlotNum = position; }
    int setlistSlotNumber() const { return setlistSlotNum; }
    void openWindow();

    // The root of the row's form (null when the form could not be loaded): what the window lays out.
    QWidget* formWidget() const { return form; }
    UxMenu* menuWidget() const { return menu; }
    UxLabel* labelWidget() const { return label; }
    QList<QString> menuEntries() const { return menuList; }
    int selection() const { return selectionIndex; }

signals:
    void sigUpdateSetlist(int position, QString entry);
    void sigSetMenuSelection(QString entry);

public slots:
    void slotSetPresetMenuList(QList<QString> list);
    void slotUpdateSetlistSlot(QString entry);
    void slotMenuChanged(QString entry);
    void slotLoadSetlist(QString entry);
    void slotIncButtonPressed();
    void slotDecButtonPressed();
    void slotNumEditChanged(int value);

private:
    void loadForm();
    void showIndex(int index);
    void stepTo(int index);

    QWidget* form = nullptr;
    UxMenu* menu = nullptr;
    UxLabel* label = nullptr;
    UxButton* incButton = nullptr;
    UxButton* decButton = nullptr;
    UxNumEdit* numberBox = nullptr;
    UxPix* incPix1 = nullptr;
    UxPix* incPix2 = nullptr;
    UxPix* decPix1 = nullptr;
    UxPix* decPix2 = nullptr;
    UxRegion* numberRegion = nullptr;
    QList<QString> menuList;
    int entryCount = 0;
    int lowerLimit = 0;
    int selectionIndex = 0;
    int lastBoxValue = -1;
    int setlistSlotNum = 0;
};
