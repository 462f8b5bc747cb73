#pragma once

#include "midibackend.h"

#include <QByteArray>
#include <QObject>

class MidiVirtualBackend;
class SimulatedDevice;

// Puts a SimulatedDevice on the in-process MIDI backend as a device would appear to the system: a device
// "Tarsin" with the entities "Port 1" (the device's own port) and "Port 2" (the expander), each with a
// source and a destination of the same name. Plugging it in again gives the endpoints their old unique ids,
// as hardware keeps them.
class SimVirtualPorts : public QObject
{
    Q_OBJECT

public:
    SimVirtualPorts(SimulatedDevice* device, MidiVirtualBackend& midi, QObject* parent = nullptr);
    ~SimVirtualPorts() override;

    // Adds (removes) the device's objects and, when `notify` is set, fires the setup-changed notification.
    void plugIn(bool notify = true);
    void unplug(bool notify = true);
    bool isPluggedIn() const { return m_device != 0; }

    MidiObjectRef deviceSource() const { return m_deviceSource; }
    MidiObjectRef deviceDestination() const { return m_deviceDestination; }
    MidiObjectRef expanderSource() const { return m_expanderSource; }
    MidiObjectRef expanderDestination() const { return m_expanderDestination; }

private slots:
    void send(const QByteArray& message);

private:
    SimulatedDevice* m_sim;
    MidiVirtualBackend& m_midi;
    MidiObjectRef m_device = 0;
    MidiObjectRef m_deviceSource = 0;
    MidiObjectRef m_deviceDestination = 0;
    MidiObjectRef m_expanderSource = 0;
    MidiObjectRef m_expanderDestination = 0;
    qint32 m_uniqueIds[7] = {};
};
