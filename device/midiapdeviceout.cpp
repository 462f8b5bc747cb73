/*
 * Sets up the device-output access point: its preferred and opened port names,
 * device_destination_list, and the manager signal delivering that list.
 */
#include "midiapdeviceout.h"

#include "devicelog.h"

#include <QtDebug>

MidiAPdeviceOut::MidiAPdeviceOut(QObject* parent) : MidiAP(parent)
{
    preferredPort = QStringLiteral("Plantaro");
    portName = QStringLiteral("device out");
    qCDebug(lcDevice, "MidiAPdeviceOut[%p]::MidiAPdeviceOut deviceIOList()[%p]", static_cast<void*>(this),
            static_cast<void*>(deviceIOList()));
    // manager is never null here, because the base constructor makes this object the manager when
    // none exists.
    connect(MidiPortManager::manager, SIGNAL(portListDeviceOutput(DeviceIOList)), this,
            SLOT(slotPortList(DeviceIOList)));
}

DeviceIOList* MidiAPdeviceOut::deviceIOList()
{
    return &device_destination_list;
}
