#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <jack/jack.h>
#include <jack/ringbuffer.h>

class QTimer;
class SimulatedDevice;

// Carries a SimulatedDevice's messages over JACK: one client with the device's two MIDI ports in each
// direction, named as the device names them. The process callback only moves bytes through lock-free
// ring buffers; sysex fragments are put together and handed to the device on the main thread.
class SimJackPorts : public QObject
{
    Q_OBJECT

public:
    // The device's own port and its expander port. The names hold the product word, and only the
    // expander's holds the digit 2, which is how the editor tells the two apart.
    static const char* const kDeviceOut;   // the device sends replies and sensor changes here
    static const char* const kDeviceIn;    // commands, uploads and firmware arrive here
    static const char* const kExpanderOut; // not used by the device; present as on the hardware
    static const char* const kExpanderIn;  // notes the editor plays to the expander

    SimJackPorts(SimulatedDevice* device, QObject* parent = nullptr);
    ~SimJackPorts() override;

    // Opens the client under exactly this name, registers the four ports and activates. On failure
    // returns false with a message.
    // nameTaken: the server refused the name, as it does while it still holds a client of that name.
    bool start(const QString& clientName, QString* error, bool* nameTaken = nullptr);
    void stop();

signals:
    // The JACK server went away.
    void sigServerGone();

private slots:
    void send(const QByteArray& message);
    void poll();

private:
    static int processCallback(jack_nframes_t frames, void* arg);
    static void shutdownCallback(void* arg);
    int process(jack_nframes_t frames);
    void readInput(jack_port_t* port, quint8 tag, jack_nframes_t frames);
    void deliver(quint8 tag, const QByteArray& event);

    SimulatedDevice* m_device;
    QTimer* m_pollTimer;
    jack_client_t* m_client = nullptr;
    jack_port_t* m_deviceOut = nullptr;
    jack_port_t* m_deviceIn = nullptr;
    jack_port_t* m_expanderOut = nullptr;
    jack_port_t* m_expanderIn = nullptr;
    jack_ringbuffer_t* m_fromJack = nullptr;
    jack_ringbuffer_t* m_toJack = nullptr;
    volatile bool m_serverGone = false;
    // Sysex being put together, per input port (main thread only).
    QByteArray m_sysex[2];
    bool m_inSysex[2] = {false, false};
};
