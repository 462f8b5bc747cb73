#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QUiLoader;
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
//
// A row may be made before its form: the window makes its 128 rows at start-up, when they take in the
// scene list and the setlist, but builds their forms only when it is first opened, which keeps 128 form
// builds (and, with many scenes, 128 full pop-up menus) out of the editor's start. Until then the row keeps
// what its form would show, and a choice made through it runs the same chain the menu's report runs.
class IncDecMenu : public QWidget
{
    Q_OBJECT

public:
    enum class FormLoad
    {
        Now,
        Later
    };

    explicit IncDecMenu(QWidget* parent = nullptr, FormLoad load = FormLoad::Now);

    // Builds the form of a row made with FormLoad::Later and shows in it what the row took in so far;
    // does nothing when the form was built already. A window building many rows lends them one loader.
    void buildForm(QUiLoader* loader = nullptr);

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
    void loadForm(QUiLoader* loader);
    void showMenuList();
    void showIndex(int index);
    void stepTo(int index);
    void select(const QString& entry);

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

    // While the form is not built: what its label would show, and whether its number box was written.
    bool formPending = false;
    std::optional<QString> pendingLabel;
    bool boxWritten = false;
};
