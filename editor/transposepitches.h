#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class OctaveManager;
class UxMenu;

// The transpose tool of the note editor: its button opens a small menu of intervals beside it; a choice
// transposes every chord key by that interval and closes the menu again. The open state shows the dark
// twin of the button, so that it looks latched.
class TransposePitches : public QWidget
{
    Q_OBJECT

public:
    explicit TransposePitches(QWidget* parent = nullptr);

    void setupMenu(QWidget* frontPanel, OctaveManager* octaveManager);

signals:
    void sigTransposeInterval(int interval);

public slots:
    void slotShowTransposeMenu();
    void slotHideTransposeMenu();
    void slotTransposeMenuSelected(QString selection);

private:
    void showMenuBox(bool open);

    UxMenu* menu = nullptr;
    QWidget* menuLabel = nullptr;
    QWidget* menuRegion = nullptr;
    QWidget* button = nullptr;
    QWidget* buttonPng1 = nullptr;
    QWidget* buttonPng2 = nullptr;
    QWidget* buttonDrk = nullptr;
    QWidget* buttonPng1Drk = nullptr;
    QWidget* buttonPng2Drk = nullptr;
    QList<QString> entries;
};
