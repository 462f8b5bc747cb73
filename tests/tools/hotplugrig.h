#pragma once

#include "devicemanager.h"
#include "jackserver.h"
#include "midiapdevicein.h"
#include "midiapdeviceout.h"
#include "midiapout.h"
#include "midiportmanager.h"
#include "simprocess.h"

#include <QSignalSpy>
#include <QString>

#include <memory>

// The editor's device link on a JACK server of its own, wired as the editor wires it (the device input's
// sigConnected restarts the firmware check), for plugging simulated devices in and pulling them out.
// Its checks return what went wrong, or an empty text, so that a test can assert on them and a benchmark
// can count them.
class HotplugRig
{
public:
    ~HotplugRig();

    // Starts the server, installs the JACK backend and starts the port lists (no device yet).
    QString start();
    void stop();

    // Starts tarsin-sim as the JACK client `name`, reporting firmware build `build`.
    QString plugIn(SimProcess& sim, const QString& name, int build);
    // From now on, expectConnected() wants to see a reconnection (plugIn() says so itself).
    void markReconnection();

    // Waits until the device input and output and the general output hold open ports of the device that
    // is the JACK client `name`, and the firmware check was armed again by the reconnection.
    QString expectConnected(const QString& name);
    // The firmware query leaves through the device output, and the device's reply (build `build`) comes
    // back through the device input: both directions work.
    QString expectRoundTrip(int build);
    // The device output reaches `outSim` and the device input hears `inSim`.
    QString expectDirections(SimProcess& inSim, SimProcess& outSim);
    // Waits until the port lists hold the ports of `devices` devices and nothing else, and every access
    // point of a device that is gone has let go of it.
    QString expectDevices(int devices);

    // Which client the device input and output are connected to (empty when none).
    QString inputClient() const;
    QString outputClient() const;

    // Endpoints the backend lists, and JACK ports of the editor's own client.
    int endpointCount() const;
    int ownPortCount() const;
    // Full names of the JACK ports whose full names match the regular expression, sorted, and the ports
    // each one is connected to.
    static QStringList jackPorts(const QString& pattern);
    static QStringList jackConnections(const QString& port);

    MidiAPout& general() { return *m_general; }

    JackServer& server() { return m_server; }
    DeviceManager& device() { return *m_device; }

private:
    static QString clientOf(const DeviceIOEntry* entry);

    JackServer m_server;
    std::unique_ptr<MidiPortManager> m_ports;
    std::unique_ptr<DeviceManager> m_device;
    std::unique_ptr<MidiAPdeviceIn> m_in;
    std::unique_ptr<MidiAPdeviceOut> m_out;
    std::unique_ptr<MidiAPout> m_general;
    std::unique_ptr<QSignalSpy> m_status;
    std::unique_ptr<QSignalSpy> m_controllers;
    std::unique_ptr<QSignalSpy> m_connected;
};
