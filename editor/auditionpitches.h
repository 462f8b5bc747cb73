#pragma once

#include <QWidget>

// The audition toggle, which would reveal the panel's MIDI-out port menu. The editor keeps the toggle,
// the menu and its title hidden for the whole run: set-up hides them and no visible control reaches the
// two slots.
class AuditionPitches : public QWidget
{
    Q_OBJECT

public:
    explicit AuditionPitches(QWidget* parent = nullptr);

    void setupAuditionPitches(QWidget* frontPanel);

public slots:
    void slotAuditionPitchesActivate();
    void slotAuditionPitchesDeactivate();

private:
    void showAudition(bool active);

    QWidget* button = nullptr;
    QWidget* png1 = nullptr;
    QWidget* png2 = nullptr;
    QWidget* buttonDrk = nullptr;
    QWidget* png1Drk = nullptr;
    QWidget* png2Drk = nullptr;
    QWidget* midiOutTitle = nullptr;
    QWidget* midiOutMenu = nullptr;
    QWidget* midiOutLabel = nullptr;
    QWidget* midiOutRegion = nullptr;
};
