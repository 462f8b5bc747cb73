#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

struct MidiPacket;
class StandaloneImage;
class QTimer;

// The editor's conversation with the device: the firmware-status query schedule when the device's input
// port opens, decoding of received sysex into a firmware status, the standalone-image upload and the
// commands sent at quit. Messages leave through sigSysex, whose bytes are valid only during the emission.
class DeviceManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int kFirstQueryMs = 3000;
    static constexpr int kQueryIntervalMs = 2000;
    static constexpr int kQueryTries = 3;
    static constexpr int kQuitFlushMs = 2000;

    explicit DeviceManager(QObject* parent = nullptr);

    // Sends the image of the setlist's scenes, then the input settings, as two messages.
    void updateStandalone(StandaloneImage& image);
    // Hands the device back to standalone play, then ends the tether, and waits (at most kQuitFlushMs) until
    // both have left.
    void appQuitting();
    void sendMidiTriple(int status, int data1, int data2);
    // The coded signature of pad n's corner signal ("2sigPadCorner1(int,int)"), null outside 1 to 10.
    static const char* sigPadCorner(int n);

    // The query schedule's timer, so that a test can check how it is armed and drive the timeout slot.
    QTimer* queryTimer() const { return fwQueryTimer; }
    int queriesLeft() const { return fwQueryRetries; }

signals:
    void sigSysex(char*, int);
    void sigFirmwareStatus(int, bool, QString);
    void sigMidiPacket(MidiPacket*);
    void sigPadCorner1(int, int);
    void sigPadCorner2(int, int);
    void sigPadCorner3(int, int);
    void sigPadCorner4(int, int);
    void sigPadCorner5(int, int);
    void sigPadCorner6(int, int);
    void sigPadCorner7(int, int);
    void sigPadCorner8(int, int);
    void sigPadCorner9(int, int);
    void sigPadCorner10(int, int);

public slots:
    void slotConnected();
    void slotFwQueryTimeout();
    void slotFwQuery();
    void slotSysexRx(QByteArray& bytes);
    void slotStandalone(int state, int save);
    void slotTether(int state, int save);
    void slotDisconnected();
    void slotMidiPacket(MidiPacket* packet);
    void slotDisplayStr(QString str);

private:
    QTimer* fwQueryTimer;
    int fwQueryRetries = 0;
};
