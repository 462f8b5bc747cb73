#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class PresetManager;
class UxButton;
class UxMenu;
class UxNumEdit;

// The scene selector at the top of the front panel: a display-only slot number beside the scene menu,
// stepped by two arrow buttons. Stepping onto a number selects the scene of that slot; the box shows the
// slot number of the selected scene, however it was selected (at start, in the menu, by the setlist). An
// invisible controller: it is never shown.
class PresetIncDec : public QWidget
{
    Q_OBJECT

public:
    explicit PresetIncDec(QWidget* parent = nullptr);

    void setupConnections(QWidget* frontPanel, PresetManager* presetManager);
    int currentNumber() const { return current; }

signals:
    void sigSetMenu(QString entry);
    void sigSetNumBox(int number);

public slots:
    void slotIncButtonPressed();
    void slotDecButtonPressed();
    void slotNumBoxChanged(int number);
    void slotMenuChanged(QString entry);
    void slotReceiveSceneList(QList<QString> list);
    void slotSceneSelected(QString entry);

private:
    QPointer<UxMenu> sceneMenu;
    QPointer<UxButton> incButton;
    QPointer<UxButton> decButton;
    QPointer<UxNumEdit> numberBox;
    QList<QString> sceneList;
    int current = 0;
    int lowLimit = 0;
    int highLimit = 0;
    // Set while the box shows the number of a scene selected elsewhere, which it must not select again.
    bool showingSelection = false;
};
