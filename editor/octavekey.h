#pragma once

#include <QList>
#include <QObject>

class QWidget;
class UxLabel;
class UxRegion;

// One chord key of the front panel: the up to five notes that one device key plays, shown as note names
// in the labels of its key form. It is no widget itself; it drives the widgets of the form it was given.
// A negative note is an empty slot; -1 is the value that empties one.
class OctaveKey : public QObject
{
    Q_OBJECT

public:
    OctaveKey(QWidget* keyForm, int index, QObject* parent = nullptr);

    // The key's number, 0 to 12: the device key it edits is number + 1.
    int number() const { return keyIndex; }
    QList<int> noteList() const { return notes; }

    // Connect-ready signatures of the slot and the signal of note slot m (0 to 4), null otherwise.
    static const char* getSlot(int m);
    static const char* getSignal(int m);

    void emitKey(int m, int n);
    void emitKeysFromSlot(int from);
    void fillKeys();
    void showKeys();
    void setKeyAt(int m, int note);
    void reset();
    // Removes n when the key holds it, else puts it in the first empty slot; true when n was added.
    bool addKey(int n);
    void setColor(bool selected);

signals:
    void sigOctaveKeySelected(int key);
    void sigOctaveKeyList(int octave, QList<int>);
    void sigKeyNote1(int note);
    void sigKeyNote2(int note);
    void sigKeyNote3(int note);
    void sigKeyNote4(int note);
    void sigKeyNote5(int note);

public slots:
    void slotKeySelected();
    void slotOctaveKeySelect(int octaveKey);
    void slotKeyNote1(int note);
    void slotKeyNote2(int note);
    void slotKeyNote3(int note);
    void slotKeyNote4(int note);
    void slotKeyNote5(int note);
    void slotTransposeNotes(int interval);
    void slotPasteCopiedPitches();
    void slotClearThisKey(int keyNum);

private:
    QList<int> notes;
    QList<UxLabel*> noteLabels;
    int keyIndex;
    UxRegion* keyRegion = nullptr;
};
