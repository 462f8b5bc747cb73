#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class PresetManager;
class QLabel;
class QLineEdit;
class QMainWindow;
class UxButton;
class UxMenu;
class UxNumEdit;

// Stores the working copy of the selected scene into a numbered slot under a name. It proposes the
// selected scene's own slot and name, shows which scene the slot box's text would replace as it is typed,
// and refuses a slot outside 0..127 or a blank name, saying why, without saving anything. Return saves,
// Escape cancels. A save that the preset manager could not store (the folder takes no file) leaves the
// dialog open with the name and the slot as typed, so that Save tries again without typing them anew.
//
// The selected scene is followed by its slot number, not by its text: a save under a new name changes the
// scene's entry in the scene list, and the next opening must still find the scene (under its new name).
class SaveDialog : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kLowestSlot = 0;
    static constexpr int kHighestSlot = 127;

    explicit SaveDialog(QWidget* parent = nullptr);

    void setupWindowForm();
    void setupWindowConnections(QWidget* frontPanel, PresetManager* presetManager, QMainWindow* mainWindow);

    // The entry without its first word; blanks inside the name come back exactly.
    QString sceneName(const QString& entry) const;
    // The slot number a scene-list entry begins with; -1 for an entry that names no slot ("None").
    static int slotOf(const QString& entry);

signals:
    void sigSaveSlot(int slotNum, QString name);

public slots:
    void openWindow();
    void closeWindow();
    void slotSetSlotName(QString name);
    void slotSetSlotNum(int slotNum);
    void slotSetSceneList(QList<QString> list);
    void slotSaveSlot();
    void slotSelectedScene(QString entry);

private slots:
    // Every text the slot box shows, typed or set: the replaced-scene label follows it.
    void slotSlotTextChanged(const QString& text);
    // The preset manager refused the store that the save asked for.
    void slotSceneNotStored();

private:
    // The slot a text of the slot box stands for: a slot key (so "05" is slot 5) within 0..127.
    static bool slotOfText(const QString& text, int* slotNum);
    // The replaced-scene label for this text of the slot box: the scene of its slot, "<unnamed>" for a
    // free slot, nothing for a text that is no slot.
    void showReplaced(const QString& slotText);
    // Why a save with these values cannot go ahead; empty when it can.
    static QString refusal(int slotNum, const QString& name);
    // Takes the number the slot box shows, typed or not, as the slot of the save; false when its text is
    // no slot.
    bool takeTypedSlot();
    void showProblem(const QString& text);
    // The current scene list's entry of a slot; empty when the list holds none.
    QString entryOfSlot(int slotNum) const;

    QMainWindow* mainWindow = nullptr;
    QWidget* frontPanel = nullptr;
    PresetManager* presetManager = nullptr;
    QWidget* form = nullptr;
    QLineEdit* nameField = nullptr;
    UxNumEdit* slotBox = nullptr;
    UxButton* cancelButton = nullptr;
    UxButton* saveButton = nullptr;
    UxButton* openingButton = nullptr;
    QLabel* replacesLabel = nullptr;
    UxMenu* sceneMenu = nullptr;
    QString typedName;
    QString selectedScene;
    int slotNumber = 0;
    QList<QString> sceneList;
    int selectedSlot = -1;
    // Says why a save was refused; made here, since the form has no place for it.
    QLabel* problemLabel = nullptr;
    // Set while a save is being stored when the store is refused.
    bool storeRefused = false;
};
