#pragma once

#include <QList>
#include <QWidget>

class OctaveManager;

// Copy and paste of the notes of all thirteen chord keys. The copy button stores them and gives its place
// to the paste button, which writes them back into the chord keys (and through them into the scene
// selected by then) and gives the place back.
class CopyPitches : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kKeys = 13;

    explicit CopyPitches(QWidget* parent = nullptr);

    void setupCopyPitches(QWidget* frontPanel, OctaveManager* octaveManager);
    void showCopy();

signals:
    void sigCopyPitches();
    void sigPastePitches(int slotNum, QList<int> noteList);

public slots:
    void slotCopyPitchesExec();
    void slotPastePitchesExec();
    void slotStoreCopiedPitches(int slotNum, QList<int> noteList);

private:
    void showSkins(bool copy);

    QWidget* copyButton = nullptr;
    QWidget* copyPng1 = nullptr;
    QWidget* copyPng2 = nullptr;
    QWidget* pasteButton = nullptr;
    QWidget* pastePng1 = nullptr;
    QWidget* pastePng2 = nullptr;
    QList<int> copied[kKeys];
};
