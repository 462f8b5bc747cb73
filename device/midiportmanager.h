#pragma once

#include "deviceiolist.h"
#include "midibackend.h"

#include <QList>
#include <QObject>
#include <QString>

class DeviceIOEntry;

// Lists the MIDI sources and destinations in four process-wide port lists: the device's own input and
// output ports (display name "Tarsin") and all other input and output ports (the device's expander port,
// "Tarsin Expander", first). Every setup change rebuilds the lists, keeping the entries of endpoints that
// stay, and each list that changed is published with its signal. The port access points derive from this
// class; the first instance constructed becomes `manager`, whose signals they follow.
class MidiPortManager : public QObject
{
    Q_OBJECT

public:
    explicit MidiPortManager(QObject* parent = nullptr);
    ~MidiPortManager() override;

    static MidiPortManager* manager;
    static MidiClientRef clientVirtual;
    // The lists and their entries live as long as the process: access points and ports keep pointers
    // into them until the very end, so they are never destroyed, not even by static destruction.
    static DeviceIOList& device_source_list;
    static DeviceIOList& device_destination_list;
    static DeviceIOList& port_source_list;
    static DeviceIOList& port_destination_list;
    // What stands between the editor and the device, as the backend last said. The server stopped, or the
    // editor's client is being replaced: the lists are empty for that reason, and the access points say so
    // where they would say "None". The graph stalled: the lists and the open ports stay, and the access
    // points say so where they would name their port, for nothing reaches it meanwhile.
    static MidiBackend::LinkState linkState;

    // Creates the client and publishes all four lists, empty ones included.
    void start();
    int deviceCreateClient();
    static void getMIDINotificationVirtual(const MidiNotification* notification, void* context);
    void deviceDataCreate(bool force);
    bool createIOlist(QList<DeviceIOEntry*>& list, int isSource, int isDevice, bool force);
    void addDeviceList(QList<DeviceIOEntry*>& list, int index, QString name, char* fullName,
                       unsigned int endpoint, int isSource);
    static QList<QString> portList(QList<DeviceIOEntry*>& list);
    void enumerateAudioUnits();

signals:
    void portListDeviceInput(DeviceIOList list);
    void portListDeviceOutput(DeviceIOList list);
    void portListInput(DeviceIOList list);
    void portListOutput(DeviceIOList list);
    // The manager's: linkState has turned.
    void linkStateChanged();
};
