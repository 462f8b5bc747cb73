#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// Compares the firmware build a device reports with the build inside the firmware image embedded in the
// program, and sends that image to the device on request. It keeps no state: the image is read from the
// resource each time it is needed.
class FWupdateManager : public QObject
{
    Q_OBJECT

public:
    static const char* const kImageResource;

    explicit FWupdateManager(QObject* parent = nullptr);

    // The whole embedded image; false when the program carries none.
    bool getEmbeddedData(QByteArray& data);
    // The firmware status inside the embedded image; false when there is no image or no status in it.
    bool getEmbeddedStatus(int& buildNum, bool& intact, QString& version);
    // Sends the embedded image as one sysex message; nothing when there is none.
    void sendFW();

public slots:
    void slotFirmwareStatus(int buildNum, bool firmwareStatusIntact, QString version);
    void slotUpdateFirmware();

signals:
    // The bytes are valid only during the emission.
    void sigSysexTx(char* buffer, int len);
    void sigOpenFwDialog();
    void sigFirmwareGood();
};
