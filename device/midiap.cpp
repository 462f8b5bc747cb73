#include "midiap.h"

#include "deviceioentry.h"
#include "devicelog.h"
#include "midimessage.h"
#include "midipacket.h"

#include <QtDebug>

namespace {

// Where the label would say "None": why the list is empty.
QString emptyListText()
{
    switch (MidiPortManager::linkState) {
    case MidiBackend::LinkState::ServerStopped:
        return QStringLiteral("Server stopped");
    case MidiBackend::LinkState::ClientStopped:
        return QStringLiteral("Client stopped");
    case MidiBackend::LinkState::GraphStalled:
        return QStringLiteral("Graph stalled");
    case MidiBackend::LinkState::Running:
        break;
    }
    return QStringLiteral("None");
}

} // namespace

MidiAP::MidiAP(QObject* parent) : MidiPortManager(parent)
{
    if (MidiPortManager::manager != nullptr)
        connect(MidiPortManager::manager, &MidiPortManager::linkStateChanged, this, &MidiAP::slotLinkState);
}

DeviceIOList* MidiAP::deviceIOList()
{
    return nullptr;
}

void MidiAP::slotPortList(DeviceIOList list)
{
    emit portNameList(portList(list));
    if (list.isEmpty()) {
        // An opened entry that vanished has already reported itself offline.
        emit portSelected(emptyListText());
        return;
    }
    bool preferred = false;
    for (DeviceIOEntry* entry : list)
        preferred = preferred || entry->displayName == preferredPort;
    openPort(preferred ? preferredPort : list.first()->displayName);
    // Open all the same, but nothing reaches it while the graph stands still.
    if (linkState == MidiBackend::LinkState::GraphStalled && isOpen())
        emit portSelected(emptyListText());
}

void MidiAP::slotLinkState()
{
    if (isOpen())
        emit portSelected(linkState == MidiBackend::LinkState::GraphStalled ? emptyListText()
                                                                            : connectedPort->displayName);
    else if (DeviceIOList* list = deviceIOList(); list != nullptr && list->isEmpty())
        emit portSelected(emptyListText());
}

void MidiAP::setPreferredPort(QString name)
{
    preferredPort = name;
}

void MidiAP::selectPort(QString name)
{
    preferredPort = name;
    openPort(name);
}

void MidiAP::openPort(QString name)
{
    DeviceIOList* list = deviceIOList();
    qCDebug(lcDevice, "openPort[%s] deviceIOList[%p]", qPrintable(name), static_cast<void*>(list));
    qCDebug(lcDevice, "openPort count[%d]", list ? int(list->size()) : 0);
    if (!list)
        return;

    DeviceIOEntry* found = nullptr;
    for (DeviceIOEntry* entry : *list) {
        qCDebug(lcDevice, "openPort %s == %s", qPrintable(entry->displayName), qPrintable(name));
        if (entry->displayName == name) {
            found = entry;
            break;
        }
    }
    if (!found)
        return;

    qCDebug(lcDevice, "openPort this[%p] DeviceIOEntry[%p] connectedPort[%p] [%s][%s]",
            static_cast<void*>(this), static_cast<void*>(found), static_cast<void*>(connectedPort),
            qPrintable(found->displayName), qPrintable(found->sysName));

    if (connectedPort) {
        disconnectEntry(connectedPort);
        connectedPort->closeMidiPort();
        connectedPort = nullptr;
        emit sigDisConnected();
    }

    found->openMidiPort(portName);
    if (found->port == 0) {
        // The entry has logged why; give back our hold on it so that the next open tries afresh, and say
        // that nothing is connected rather than pretend the port works.
        found->closeMidiPort();
        qCDebug(lcDevice, "MidiAP[%p]: could not open [%s], not connected", static_cast<void*>(this),
                qPrintable(name));
        emit portSelected(QStringLiteral("None"));
        return;
    }
    connectedPort = found;
    qCDebug(lcDevice, "MidiAP[%p]:connectedPort[%p]", static_cast<void*>(this),
            static_cast<void*>(connectedPort));

    // Renames are not followed: the rename signal is connected and let go again at once.
    connect(connectedPort, SIGNAL(sigMapNameChanged(QString)), this, SLOT(slotMapNameChanged(QString)));
    disconnect(connectedPort, SIGNAL(sigMapNameChanged(QString)), this, SLOT(slotMapNameChanged(QString)));
    connectEntry(connectedPort);

    emit portSelected(name);
    emit sigConnected();
}

void MidiAP::connectEntry(DeviceIOEntry* entry)
{
    connect(entry, SIGNAL(sigDeviceOffline()), this, SLOT(slotDeviceOffline()));
    connect(entry, SIGNAL(sigMidiPacketRx(MidiPacket*)), this, SLOT(slotMidiPacketRx(MidiPacket*)));
    connect(entry, SIGNAL(sigSysexRx(QByteArray)), this, SLOT(slotSysexRx(QByteArray)));
    connect(this, SIGNAL(sigMidiPacketTx(MidiPacket*)), entry, SLOT(slotMidiPacket(MidiPacket*)));
    connect(this, SIGNAL(sigSysexTx(char*, int)), entry, SLOT(slotSysexTxIO(char*, int)));
}

void MidiAP::disconnectEntry(DeviceIOEntry* entry)
{
    disconnect(entry, SIGNAL(sigMapNameChanged(QString)), this, SLOT(slotMapNameChanged(QString)));
    disconnect(entry, SIGNAL(sigDeviceOffline()), this, SLOT(slotDeviceOffline()));
    disconnect(entry, SIGNAL(sigMidiPacketRx(MidiPacket*)), this, SLOT(slotMidiPacketRx(MidiPacket*)));
    disconnect(entry, SIGNAL(sigSysexRx(QByteArray)), this, SLOT(slotSysexRx(QByteArray)));
    disconnect(this, SIGNAL(sigMidiPacketTx(MidiPacket*)), entry, SLOT(slotMidiPacket(MidiPacket*)));
    disconnect(this, SIGNAL(sigSysexTx(char*, int)), entry, SLOT(slotSysexTxIO(char*, int)));
}

void MidiAP::slotDeviceOffline()
{
    emit sigDisConnected();
    connectedPort = nullptr;
}

void MidiAP::slotMapNameChanged(QString name)
{
    emit portSelected(name);
}

void MidiAP::slotMidiPacketRx(MidiPacket* packet)
{
    emit sigMidiPacketRx(packet);

    // A packet may hold several messages, with running status; every control change among them counts.
    quint8 status = 0;
    int i = 0;
    const int length = packet->length;
    while (i < length) {
        const quint8 b = packet->data[i];
        if (b >= 0xF8) { // real-time bytes may stand anywhere and leave the running status alone
            ++i;
            continue;
        }
        int dataStart = i;
        if (b & 0x80) {
            status = b >= 0xF0 ? 0 : b; // system messages cancel the running status
            if (midiMessageLength(b) == 0)
                return; // sysex: the rest cannot be split reliably
            if (b >= 0xF0) {
                i += midiMessageLength(b);
                continue;
            }
            dataStart = i + 1;
        } else if (status == 0) {
            ++i; // a data byte without a status: skip it
            continue;
        }
        const int dataBytes = midiMessageLength(status) - 1;
        if (dataStart + dataBytes > length)
            return;
        int bad = -1;
        for (int d = dataStart; d < dataStart + dataBytes && bad < 0; ++d) {
            if (packet->data[d] & 0x80)
                bad = d;
        }
        if (bad >= 0) { // a message cut short by the next status byte
            i = bad;
            continue;
        }
        if ((status & 0xF0) == 0xB0)
            emit sigMidiControllerRx(status & 0x0F, packet->data[dataStart], packet->data[dataStart + 1]);
        i = dataStart + dataBytes;
    }
}

void MidiAP::slotMidiPacketTx(MidiPacket* packet)
{
    emit sigMidiPacketTx(packet);
}

void MidiAP::slotSysexRx(QByteArray sysex)
{
    emit sigSysexRx(sysex);
}

void MidiAP::slotSysexTx(char* buffer, int len)
{
    emit sigSysexTx(buffer, len);
}
