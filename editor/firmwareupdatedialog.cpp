/*
 * Drives the firmware dialog through the states that kLooks describes, with showState setting the
 * title, the text and which buttons show. The updater's sigOpenFwDialog opens the dialog at
 * UpdateNeeded. Update emits sigUpdateFirmware and reads imageSent, which slotFirmwareSent sets
 * during that emission. If the image went out, the dialog moves to Updating and starts the
 * single-shot wait; otherwise it moves to NothingSent. sigFirmwareGood moves it to Updated, and
 * the wait's timeout moves an unanswered update to NotConfirmed.
 */
#include "firmwareupdatedialog.h"

#include "dialogwindow.h"
#include "editorlog.h"
#include "formlookup.h"
#include "fwupdatemanager.h"
#include "uxbutton.h"

#include <QLabel>
#include <QMainWindow>

namespace {

// One entry per State, listed in the enum's order, since showState indexes kLooks by state.
struct StateLook
{
    const char* title;
    const char* text;
    bool update; // the Update and Cancel skins
    bool close;  // the Close skin
};

// Indexed by FirmwareUpdateDialog::State.
const StateLook kLooks[] = {
    {nullptr, nullptr, false, false},
    {"Firmware Update Needed", "There is a new firmware version available for your Tarsin. Click Update.",
     true, false},
    {"WARNING!", "Your Tarsin is being updated. Do not try to unplug or use your Tarsin at this time.", false,
     false},
    {"Update Not Sent", "Nothing was sent: no Tarsin is connected. Connect your Tarsin and try again.", false,
     true},
    {"Not Confirmed", "Your Tarsin did not report the new firmware. Reconnect your Tarsin to check it again.",
     false, true},
    {"Firmware Updated", "Your Tarsin is now up to date", false, true},
};

} // namespace

FirmwareUpdateDialog::FirmwareUpdateDialog(QWidget* parent) : QWidget(parent)
{
    // Single-shot, so one start gives at most one timeout; each press of Update starts the wait
    // again.
    confirmWait.setSingleShot(true);
    confirmWait.setInterval(kConfirmWaitMs);
    connect(&confirmWait, &QTimer::timeout, this, &FirmwareUpdateDialog::slotUpdateNotConfirmed);
}

void FirmwareUpdateDialog::setupWindowForm(QMainWindow* window)
{
    form = loadDialogForm(this, "firmwareUpdateDialog");
    mainWindow = window;
}

void FirmwareUpdateDialog::setupWindowConnections(FWupdateManager* fwUpdateManager)
{
    makeDialogWindow(this);

    updateButton = findFormWidget<UxButton>(this, "updateButtonButton");
    updatePix1 = findFormWidget<QWidget>(this, "updateButtonUxPix1");
    updatePix2 = findFormWidget<QWidget>(this, "updateButtonUxPix2");
    cancelButton = findFormWidget<UxButton>(this, "cancelButtonButton");
    cancelPix1 = findFormWidget<QWidget>(this, "cancelButtonUxPix1");
    cancelPix2 = findFormWidget<QWidget>(this, "cancelButtonUxPix2");
    closeButton = findFormWidget<UxButton>(this, "closeButtonButton");
    closePix1 = findFormWidget<QWidget>(this, "closeButtonUxPix1");
    closePix2 = findFormWidget<QWidget>(this, "closeButtonUxPix2");
    textLabel = findFormWidget<QLabel>(this, "firmwareUpdateText");
    titleLabel = findFormWidget<QLabel>(this, "firmwareUpdateTitle");

    // Without a manager nothing opens the dialog, and Update reaches no receiver: imageSent stays
    // false and the dialog shows NothingSent.
    if (fwUpdateManager) {
        connect(fwUpdateManager, SIGNAL(sigOpenFwDialog()), this, SLOT(slotFirmwareOld()));
        connect(this, SIGNAL(sigUpdateFirmware()), fwUpdateManager, SLOT(slotUpdateFirmware()));
    }
    if (updateButton)
        connect(updateButton, SIGNAL(sigReleased(int)), this, SLOT(slotUpdateHit()));
    if (cancelButton)
        connect(cancelButton, SIGNAL(sigReleased(int)), this, SLOT(slotCancelHit()));
    // Close and Cancel do the same thing: they only hide the dialog and change no state.
    if (closeButton)
        connect(closeButton, SIGNAL(sigReleased(int)), this, SLOT(slotCancelHit()));
    if (fwUpdateManager) {
        connect(fwUpdateManager, SIGNAL(sigFirmwareGood()), this, SLOT(slotFirmwareGood()));
        connect(fwUpdateManager, SIGNAL(sigFirmwareSent(bool)), this, SLOT(slotFirmwareSent(bool)));
    }
}

void FirmwareUpdateDialog::slotFirmwareOld()
{
    showState(UpdateNeeded);
    standOver(this, mainWindow);
    show();
    raise();
    activateWindow();
    placeDialog(this, mainWindow);
    if (mainWindow)
        qCDebug(lcEditor, "x: %d, y: %d", mainWindow->x(), mainWindow->y());
}

void FirmwareUpdateDialog::slotCancelHit()
{
    hide();
}

void FirmwareUpdateDialog::slotUpdateHit()
{
    // The updater answers within the emission; without an answer nothing went out.
    imageSent = false;
    emit sigUpdateFirmware();
    // imageSent was reset just before the emission, so a true left from an earlier update cannot
    // count for this one.
    if (imageSent) {
        showState(Updating);
        confirmWait.start();
    } else {
        showState(NothingSent);
    }
}

void FirmwareUpdateDialog::slotFirmwareSent(bool sent)
{
    imageSent = sent;
}

// Does not show a hidden dialog: a device that is up to date needs no word.
void FirmwareUpdateDialog::slotFirmwareGood()
{
    showState(Updated);
}

void FirmwareUpdateDialog::slotUpdateNotConfirmed()
{
    // Only an update still waiting turns into NotConfirmed; a state that has already been reached
    // is kept.
    if (currentState == Updating)
        showState(NotConfirmed);
}

void FirmwareUpdateDialog::showState(State state)
{
    currentState = state;
    // Every state except Updating stops the wait, so a confirmation that arrives in time keeps the
    // timeout from showing NotConfirmed afterwards.
    if (state != Updating)
        confirmWait.stop();
    const StateLook& look = kLooks[state];
    // A null title or text leaves the label's current text in place; Unset has both null and hides
    // all three skins.
    if (titleLabel && look.title)
        titleLabel->setText(QString::fromLatin1(look.title));
    if (textLabel && look.text)
        textLabel->setText(QString::fromLatin1(look.text));
    showSkin(updateButton, updatePix1, updatePix2, look.update);
    // Cancel shows and hides together with Update, as the update flag covers both.
    showSkin(cancelButton, cancelPix1, cancelPix2, look.update);
    showSkin(closeButton, closePix1, closePix2, look.close);
}

void FirmwareUpdateDialog::showSkin(QWidget* button, QWidget* outer, QWidget* inner, bool shown)
{
    // A skin's button and its two pictures are switched together, and any of them the form lacks
    // is skipped.
    for (QWidget* widget : {outer, inner, button}) {
        if (widget)
            widget->setVisible(shown);
    }
}
