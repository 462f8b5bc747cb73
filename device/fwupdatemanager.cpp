/*
 * Reads the firmware image built into the program's resources and compares its build with the
 * build the device reports, offering an update when they differ. The embedded image's status comes
 * from decoding it with SysexData. slotUpdateFirmware hands the raw image out through sigSysexTx
 * and reports with sigFirmwareSent whether it went out.
 */
#include "fwupdatemanager.h"

#include "devicelog.h"
#include "midiap.h"
#include "sysexdata.h"

#include <QFile>
#include <QtDebug>

const char* const FWupdateManager::kImageResource = ":/resources/tarsin.syx";

FWupdateManager::FWupdateManager(QObject* parent) : QObject(parent) {}

bool FWupdateManager::getEmbeddedData(QByteArray& data)
{
    QFile file(QString::fromLatin1(kImageResource));
    // A missing or unreadable resource yields false and leaves data as it was.
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    data = file.readAll();
    return true;
}

bool FWupdateManager::getEmbeddedStatus(int& buildNum, bool& intact, QString& version)
{
    QByteArray image;
    if (!getEmbeddedData(image))
        return false;
    SysexData decoder(image);
    decoder.process();
    return decoder.firmwareStatus(buildNum, intact, version);
}

void FWupdateManager::setDeviceOutput(MidiAP* output)
{
    deviceOutput = output;
}

bool FWupdateManager::sendFW()
{
    QByteArray image;
    if (!getEmbeddedData(image))
        return false;
    // With no output set this check is skipped, and the image goes to whatever is connected to
    // sigSysexTx.
    if (deviceOutput && !deviceOutput->isOpen()) {
        qCDebug(lcDevice, "FWupdateManager: the device output is not open, the firmware was not sent");
        return false;
    }
    // The buffer points into the local image, so receivers must use it before sendFW returns.
    emit sigSysexTx(image.data(), int(image.size()));
    return true;
}

void FWupdateManager::slotFirmwareStatus(int buildNum, bool firmwareStatusIntact, QString version)
{
    qCDebug(lcDevice, "FWupdateManager buildNum[%d] status[%s], version[%s]", buildNum,
            firmwareStatusIntact ? "Good" : "Bad", qPrintable(version));

    int embeddedBuild = 0;
    bool embeddedIntact = false;
    QString embeddedVersion;
    // Without an embedded image or its status, neither signal is emitted, so the device is neither
    // confirmed nor offered an update.
    if (!getEmbeddedStatus(embeddedBuild, embeddedIntact, embeddedVersion))
        return;
    // Only the build number decides; an older and a newer device are both offered this image.
    if (buildNum == embeddedBuild)
        emit sigFirmwareGood();
    else
        emit sigOpenFwDialog();
}

void FWupdateManager::slotUpdateFirmware()
{
    emit sigFirmwareSent(sendFW());
}
