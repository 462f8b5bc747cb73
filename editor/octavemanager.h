#pragma once

#include <QList>
#include <QObject>

class OctaveKey;
class QWidget;

// Owns the chord keys and sits between them, the front panel's keyboard and the pitch tools. One chord
// key at a time is selected; the keyboard shows its notes pressed and a click on a keyboard key adds that
// note to it or removes it. Chord keys are known by their number (see addOctaveKey), which need not be
// their position in the list when a key form is missing.
class OctaveManager : public QObject
{
    Q_OBJECT

public:
    explicit OctaveManager(QObject* parent = nullptr);
    ~OctaveManager() override;

    void addKeyboard(QWidget* keyboard);
    // Registers the chord key of a key form. A form named "key_<n>" makes chord key number n, which edits
    // device key n + 1, whatever forms are missing before it; a form named otherwise takes the number after
    // the highest one in use.
    void addOctaveKey(QWidget* keyForm);
    // The key at position i of the registration order, or null; walk from 0 until null and bind each key
    // by its number(), not by its position.
    OctaveKey* octaveKey(int i);
    // The key with that number, or null.
    OctaveKey* octaveKeyNumbered(int number);
    void releaseAllKeys();

signals:
    void sigPressKey(int key);
    void sigReleaseKey(int key);
    void sigOctaveKeySelect(int octaveKey);
    void sigOctaveKeyAdd(int octaveKey, int key);
    void sigOctaveKeySub(int octaveKey, int key);
    void sigTransposeKeysNotes(int interval);
    void sigStoreCopiedPitches(int octaveKeyNum, QList<int> noteList);
    void sigShowPastePitches();
    void sigClearThisKey(int keyNum);

public slots:
    void slotKeyPressed(int key);
    void slotOctaveKeySelected(int octaveKey);
    void slotOctaveKeyList(int octaveKey, QList<int> keys);
    void slotReset();
    void slotOctaveKeysTranspose(int interval);
    void slotCopyPitches();
    void slotPastePitches(int octaveKeyNum, QList<int> noteList);
    void slotClearKey();

private:
    int selectedKey = -1;
    QWidget* keyboardWidget = nullptr;
    // Created without a parent; they live as long as the manager, which frees them.
    QList<OctaveKey*> octaveKeys;
};
