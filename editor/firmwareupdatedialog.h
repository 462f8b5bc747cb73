#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

class FWupdateManager;
class QLabel;
class QMainWindow;

// The small window through which the user updates the device's firmware. The firmware updater opens it
// when the device reports another build than the image built into the editor; Update hands the image to
// the updater and waits, for a bounded time, for the device to report the new build.
//
// Each state shows its own title, text and buttons, and only those: Update and Cancel while an update is
// offered, no button while the device is being updated, Close once the outcome is known.
class FirmwareUpdateDialog : public QWidget
{
    Q_OBJECT

public:
    enum State
    {
        Unset,        // as the form gives it; never shown
        UpdateNeeded, // Update and Cancel
        Updating,     // no button, until the device answers or the wait ends
        NothingSent,  // Close: no device port was open, nothing left the editor
        NotConfirmed, // Close: the device did not report the new build in time
        Updated,      // Close
    };

    // How long an update may go unconfirmed: the transfer, the device's restart and its first firmware
    // reports, with room to spare.
    static constexpr int kConfirmWaitMs = 60000;

    explicit FirmwareUpdateDialog(QWidget* parent = nullptr);

    void setupWindowForm(QMainWindow* mainWindow);
    void setupWindowConnections(FWupdateManager* fwUpdateManager);

    State state() const { return currentState; }
    // The bounded wait of the updating state; its timeout runs slotUpdateNotConfirmed().
    QTimer* confirmTimer() { return &confirmWait; }

signals:
    void sigUpdateFirmware();

public slots:
    void slotFirmwareOld();
    void slotCancelHit();
    void slotUpdateHit();
    void slotFirmwareGood();
    // The updater's answer to sigUpdateFirmware: whether the image went out.
    void slotFirmwareSent(bool sent);
    void slotUpdateNotConfirmed();

private:
    void showState(State state);
    static void showSkin(QWidget* button, QWidget* outer, QWidget* inner, bool shown);

    QWidget* form = nullptr;
    QWidget* updateButton = nullptr;
    QWidget* updatePix1 = nullptr;
    QWidget* updatePix2 = nullptr;
    QWidget* cancelButton = nullptr;
    QWidget* cancelPix1 = nullptr;
    QWidget* cancelPix2 = nullptr;
    QWidget* closeButton = nullptr;
    QWidget* closePix1 = nullptr;
    QWidget* closePix2 = nullptr;
    QLabel* textLabel = nullptr;
    QLabel* titleLabel = nullptr;
    QMainWindow* mainWindow = nullptr;

    State currentState = Unset;
    bool imageSent = false;
    QTimer confirmWait;
};
