/*
 * Sets up the general output access point: its preferred and opened port names,
 * port_destination_list, and the manager's output-list signal.
 */
#include "midiapout.h"

#include "devicelog.h"

#include <QtDebug>

MidiAPout::MidiAPout(QObject* parent) : MidiAP(parent)
{
    preferredPort = QStringLiteral("Plantaro Expander");
    portName = QStringLiteral("notes out");
    qCDebug(lcDevice, "MidiAPout[%p]::MidiAPout deviceIOList()[%p]", static_cast<void*>(this),
            static_cast<void*>(deviceIOList()));
    // manager is never null here, because the base constructor installs this object as manager if
    // none exists.
    connect(MidiPortManager::manager, SIGNAL(portListOutput(DeviceIOList)), this,
            SLOT(slotPortList(DeviceIOList)));
}

DeviceIOList* MidiAPout::deviceIOList()
{
    return &port_destination_list;
}
