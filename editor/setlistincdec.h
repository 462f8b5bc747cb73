#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class PresetManager;
class SetlistWindow;
class UxButton;
class UxLabel;
class UxMenu;
class UxNumEdit;

// The setlist selector at the top of the front panel: the menu of used setlist entries with its label, a
// display-only position among them and two arrow buttons. Stepping to a position, or picking an entry in
// the menu, selects that entry's scene and shows its slot number in the scene selector's box. An invisible
// controller: it is never shown.
class SetlistIncDec : public QWidget
{
    Q_OBJECT

public:
    explicit SetlistIncDec(QWidget* parent = nullptr);

    void setupConnections(QWidget* frontPanel, PresetManager* presetManager, SetlistWindow* setlistWindow);
    int currentPosition() const { return current; }

signals:
    void sigSetMenu(QString entry);
    void sigSetNumBox(int position);
    void sigSetPresetNumBox(int slotNumber);

public slots:
    void slotIncButtonPressed();
    void slotDecButtonPressed();
    void slotNumBoxChanged(int position);
    void slotMenuChanged(QString entry);
    void slotReceiveSetlist(QList<QString> list);
    void slotClearAll();

private:
    void selectPosition(int position);

    QPointer<UxMenu> setlistMenu;
    QPointer<UxLabel> setlistLabel;
    QPointer<UxButton> incButton;
    QPointer<UxButton> decButton;
    QPointer<UxNumEdit> positionBox;
    QPointer<UxNumEdit> sceneNumberBox;
    QList<QString> usedSetlist;
    int current = 0;
    int lowLimit = 0;
    int highLimit = 0;

    // Set while this selector shows a position itself: the echoes of the position box and of the menu
    // then must not move the position again (a repeated entry would pull it back to its first copy).
    bool showing = false;
};
