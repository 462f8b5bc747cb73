/*
 * Sets up a general input access point: its preferred and opened port names, port_source_list, and
 * the manager's input-list signal.
 */
#include "midiapin.h"

#include "devicelog.h"

#include <QtDebug>

MidiAPin::MidiAPin(QObject* parent) : MidiAP(parent)
{
    preferredPort = QStringLiteral("Plantaro Expander");
    portName = QStringLiteral("general in");
    qCDebug(lcDevice, "MidiAPin[%p]::MidiAPin deviceIOList()[%p] ", static_cast<void*>(this),
            static_cast<void*>(deviceIOList()));
    // manager is never null here, because the base constructor installs this object as manager if
    // none exists.
    connect(MidiPortManager::manager, SIGNAL(portListInput(DeviceIOList)), this,
            SLOT(slotPortList(DeviceIOList)));
}

DeviceIOList* MidiAPin::deviceIOList()
{
    return &port_source_list;
}
