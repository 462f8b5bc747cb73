#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

class PresetManager;
class UxRegion;

// The unsaved-changes light: the red region around the front panel's save button blinks, 500 ms red and
// 500 ms clear, while the selected scene has unsaved changes. An invisible controller: it is never shown.
class SaveIndicator : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kBlinkMs = 500;

    explicit SaveIndicator(QWidget* parent = nullptr);

    void setupConnections(QWidget* frontPanel, PresetManager* presetManager);

    // The blink timer, so that a test can see how it is armed and drive its ticks.
    QTimer* blinkTimer() { return &timer; }
    bool isLit() const { return lit; }

public slots:
    void slotPresetChanged(bool modified);
    void slotPresetRevertedOrSaved();
    void slotFlashIndicator();

private:
    QPointer<UxRegion> light;
    QTimer timer;
    bool lit = false;
};
