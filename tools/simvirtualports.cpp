/*
 * Binds a SimulatedDevice to the in-process MIDI backend. plugIn creates the device object, its
 * two entities and four endpoints, and routes bytes arriving at the two destinations into the
 * device's receive and receiveExpander; unplug takes all of that away again. The device's replies
 * come back through send, queued, and are injected at the device source while it exists. Each
 * endpoint's unique id is passed back to the backend when it is created and then replaced by the
 * id the backend reports, so the ids survive unplugging.
 */
#include "simvirtualports.h"

#include "midivirtualbackend.h"
#include "simulateddevice.h"

SimVirtualPorts::SimVirtualPorts(SimulatedDevice* device, MidiVirtualBackend& midi, QObject* parent)
    : QObject(parent), m_sim(device), m_midi(midi)
{
    // Queued: the device answers after the editor's send has returned, as over a cable.
    connect(m_sim, &SimulatedDevice::sigSend, this, &SimVirtualPorts::send, Qt::QueuedConnection);
}

SimVirtualPorts::~SimVirtualPorts()
{
    // Removing the destination handlers here keeps the backend from calling into the device
    // through a binding that no longer exists.
    unplug(false);
}

void SimVirtualPorts::plugIn(bool notify)
{
    // Already plugged in: a second call creates nothing, so no endpoint is ever doubled.
    if (m_device)
        return;
    // Stores the backend's id for slot i and hands the object on, so each creation stays a single
    // expression.
    auto id = [this](int i, MidiObjectRef object) {
        m_uniqueIds[i] = m_midi.uniqueId(object);
        return object;
    };
    m_device = id(0, m_midi.addDevice(QStringLiteral("Tarsin"), m_uniqueIds[0]));
    const MidiObjectRef port1 = id(1, m_midi.addEntity(m_device, QStringLiteral("Port 1"), m_uniqueIds[1]));
    const MidiObjectRef port2 = id(2, m_midi.addEntity(m_device, QStringLiteral("Port 2"), m_uniqueIds[2]));
    m_deviceSource = id(3, m_midi.addSource(port1, QStringLiteral("Port 1"), m_uniqueIds[3]));
    m_deviceDestination = id(4, m_midi.addDestination(port1, QStringLiteral("Port 1"), m_uniqueIds[4]));
    m_expanderSource = id(5, m_midi.addSource(port2, QStringLiteral("Port 2"), m_uniqueIds[5]));
    m_expanderDestination = id(6, m_midi.addDestination(port2, QStringLiteral("Port 2"), m_uniqueIds[6]));

    // The handlers capture only the device pointer, not this binding.
    SimulatedDevice* sim = m_sim;
    m_midi.setDestinationHandler(m_deviceDestination,
                                 [sim](MidiObjectRef, const QByteArray& bytes) { sim->receive(bytes); });
    m_midi.setDestinationHandler(m_expanderDestination, [sim](MidiObjectRef, const QByteArray& bytes) {
        sim->receiveExpander(bytes);
    });
    if (notify)
        m_midi.notifySetupChanged();
}

void SimVirtualPorts::unplug(bool notify)
{
    if (!m_device)
        return;
    m_midi.setDestinationHandler(m_deviceDestination, nullptr);
    m_midi.setDestinationHandler(m_expanderDestination, nullptr);
    m_midi.remove(m_device);
    // Zeroing the refs makes isPluggedIn false and makes send drop replies; m_uniqueIds is kept
    // for the next plugIn.
    m_device = m_deviceSource = m_deviceDestination = m_expanderSource = m_expanderDestination = 0;
    if (notify)
        m_midi.notifySetupChanged();
}

void SimVirtualPorts::send(const QByteArray& message)
{
    // Replies produced while unplugged are dropped.
    if (m_deviceSource)
        m_midi.inject(m_deviceSource, {message});
}
