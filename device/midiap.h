#pragma once

#include "deviceioentry.h"
#include "deviceiolist.h"
#include "midipacket.h"
#include "midiportmanager.h"

#include <QByteArray>
#include <QList>
#include <QString>

// A port access point: one role in which the editor uses a MIDI port. It follows one of the port lists,
// opens the entry named by its preferred port name (else the first one), and relays that entry's traffic,
// so that the rest of the system is wired to the access point once and never sees entries come and go.
// The subclasses only choose the list, the preferred name and the list signal they follow.
class MidiAP : public MidiPortManager
{
    Q_OBJECT

public:
    explicit MidiAP(QObject* parent = nullptr);

    QString preferredPort;
    // The name of the port this access point opens, after what it carries ("device in"): the same at every
    // connection, so that a patchbay finds it again.
    QString portName;
    DeviceIOEntry* connectedPort = nullptr; // not owned: entries belong to their static list

    // The static list this access point follows; none here.
    virtual DeviceIOList* deviceIOList();

    // Whether a port is open, so that what is sent here reaches an endpoint.
    bool isOpen() const { return connectedPort && connectedPort->port != 0; }

    // Opens the first entry of the list whose display name is `name`; without one nothing changes.
    void openPort(QString name);

signals:
    void portNameList(QList<QString> names);
    void portSelected(QString name);
    void sigConnected();
    void sigDisConnected();
    void sigMidiPacketRx(MidiPacket* packet);
    void sigMidiControllerRx(int channel, int controller, int val);
    void sigSysexRx(QByteArray& sysex);
    void sigMidiPacketTx(MidiPacket* packet);
    void sigSysexTx(char* buffer, int len);
    void assignedPort(QString name);

public slots:
    void slotPortList(DeviceIOList list);
    void setPreferredPort(QString name);
    void selectPort(QString name);
    void slotDeviceOffline();
    void slotMapNameChanged(QString name);
    // What the label beside the menu shows: the open port's name, or what keeps it from the device.
    void slotLinkState();
    void slotMidiPacketRx(MidiPacket* packet);
    void slotMidiPacketTx(MidiPacket* packet);
    void slotSysexRx(QByteArray sysex);
    void slotSysexTx(char* buffer, int len);

private:
    void connectEntry(DeviceIOEntry* entry);
    void disconnectEntry(DeviceIOEntry* entry);
};
