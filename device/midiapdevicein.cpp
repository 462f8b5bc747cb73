/*
 * Sets up the device-input access point: its preferred and opened port names, device_source_list,
 * and the manager signal it follows.
 */
#include "midiapdevicein.h"

#include "devicelog.h"

#include <QtDebug>

MidiAPdeviceIn::MidiAPdeviceIn(QObject* parent) : MidiAP(parent)
{
    preferredPort = QStringLiteral("Plantaro");
    portName = QStringLiteral("device in");
    qCDebug(lcDevice, "MidiAPdeviceIn[%p]::MidiAPdeviceIn deviceIOList()[%p]", static_cast<void*>(this),
            static_cast<void*>(deviceIOList()));
    // manager is never null here, because the base constructor makes this object the manager when
    // none exists.
    connect(MidiPortManager::manager, SIGNAL(portListDeviceInput(DeviceIOList)), this,
            SLOT(slotPortList(DeviceIOList)));
}

DeviceIOList* MidiAPdeviceIn::deviceIOList()
{
    return &device_source_list;
}
