#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class MidiAP;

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
    // The access point the image leaves through. Once it is set, the image is sent only while that port
    // is open: an update handed to a closed port would be dropped without a trace.
    void setDeviceOutput(MidiAP* output);
    // Sends the embedded image as one sysex message; true when it was handed to an open port (or, with no
    // output set, to whatever receives sigSysexTx), false when nothing was sent.
    bool sendFW();

public slots:
    void slotFirmwareStatus(int buildNum, bool firmwareStatusIntact, QString version);
    void slotUpdateFirmware();

signals:
    // The bytes are valid only during the emission.
    void sigSysexTx(char* buffer, int len);
    void sigOpenFwDialog();
    void sigFirmwareGood();
    // The outcome of each update request: whether the image went out.
    void sigFirmwareSent(bool sent);

private:
    QPointer<MidiAP> deviceOutput;
};
