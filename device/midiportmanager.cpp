#include "midiportmanager.h"

#include "deviceioentry.h"
#include "devicelog.h"
#include "endpointname.h"
#include "midipacket.h"

#include <QtDebug>

#include <algorithm>
#include <cstring>

MidiPortManager* MidiPortManager::manager = nullptr;
MidiClientRef MidiPortManager::clientVirtual = 0;
DeviceIOList& MidiPortManager::device_source_list = *new DeviceIOList;
DeviceIOList& MidiPortManager::device_destination_list = *new DeviceIOList;
DeviceIOList& MidiPortManager::port_source_list = *new DeviceIOList;
DeviceIOList& MidiPortManager::port_destination_list = *new DeviceIOList;
MidiBackend::LinkState MidiPortManager::linkState = MidiBackend::LinkState::Running;

namespace {

const char kProductWord[] = "Tarsin";

} // namespace

MidiPortManager::MidiPortManager(QObject* parent) : QObject(parent)
{
    // Received short messages and the lists cross threads and queued connections as these types.
    qRegisterMetaType<MidiPacket*>("MidiPacket*");
    qRegisterMetaType<DeviceIOList>("DeviceIOList");
    if (manager == nullptr)
        manager = this;
}

MidiPortManager::~MidiPortManager()
{
    // Nobody may follow a manager that is gone, nor may the client notify it; a later instance takes its
    // place and creates the client anew when it starts.
    if (manager == this) {
        manager = nullptr;
        if (clientVirtual != 0)
            MidiBackend::instance().disposeClient(clientVirtual);
        clientVirtual = 0;
    }
}

void MidiPortManager::start()
{
    if (manager != nullptr && manager != this) {
        manager->start();
        return;
    }
    deviceCreateClient();
    deviceDataCreate(true);
}

int MidiPortManager::deviceCreateClient()
{
    const int status = MidiBackend::instance().createClient(QStringLiteral("deviceVirtual"),
                                                            getMIDINotificationVirtual, this, &clientVirtual);
    if (status != kMidiOk) {
        qCDebug(lcDevice, "deviceCreateClient error[%d]", status);
        return 1;
    }
    return 0;
}

void MidiPortManager::getMIDINotificationVirtual(const MidiNotification* notification, void* context)
{
    if (notification->messageId == kMidiMsgSetupChanged)
        static_cast<MidiPortManager*>(context)->deviceDataCreate(false);
}

void MidiPortManager::deviceDataCreate(bool force)
{
    // A server that stopped or came back, or a client of ours that is replaced, changes what every list
    // means: all four are published. A graph that stalls or runs again changes only what the access points
    // show: the same lists arriving again would reopen their ports.
    const MidiBackend::LinkState state = MidiBackend::instance().linkState();
    const MidiBackend::LinkState was = linkState;
    linkState = state;
    if (state != was && state != MidiBackend::LinkState::GraphStalled &&
        was != MidiBackend::LinkState::GraphStalled)
        force = true;
    if (createIOlist(port_destination_list, 0, 0, force))
        emit portListOutput(port_destination_list);
    if (createIOlist(port_source_list, 1, 0, force))
        emit portListInput(port_source_list);
    if (createIOlist(device_destination_list, 0, 1, force)) {
        qCDebug(lcDevice, "device_destination_list count[%d]", int(device_destination_list.size()));
        emit portListDeviceOutput(device_destination_list);
    }
    if (createIOlist(device_source_list, 1, 1, force)) {
        qCDebug(lcDevice, "device_source_list count[%d]", int(device_source_list.size()));
        emit portListDeviceInput(device_source_list);
    }
    if (state != was)
        emit linkStateChanged();
}

bool MidiPortManager::createIOlist(QList<DeviceIOEntry*>& list, int isSource, int isDevice, bool force)
{
    MidiBackend& midi = MidiBackend::instance();
    const QList<MidiObjectRef> endpoints = isSource ? midi.sources() : midi.destinations();
    QList<DeviceIOEntry*> fresh;
    int k = 0;
    enumerateAudioUnits();

    for (int i = 0; i < endpoints.size(); ++i) {
        const MidiObjectRef endpoint = endpoints.at(i);
        if (endpoint == 0)
            continue;
        char* fullName = cm_get_full_endpoint_name(endpoint);
        qCDebug(lcDevice, "%d: %s", i, fullName);
        if (std::strstr(fullName, "Share") != nullptr) {
            // skipped
        } else if (std::strstr(fullName, kProductWord) != nullptr) {
            const bool expander = std::strlen(fullName) > 2 && std::strchr(fullName + 2, '2') != nullptr;
            if (expander && !isDevice)
                addDeviceList(fresh, k++, QStringLiteral("Tarsin Expander"), fullName, endpoint, isSource);
            else if (!expander && isDevice)
                addDeviceList(fresh, k++, QStringLiteral("Tarsin"), fullName, endpoint, isSource);
        } else if (!isDevice) {
            addDeviceList(fresh, int(fresh.size()), QString::fromLocal8Bit(fullName), fullName, endpoint,
                          isSource);
        }
        delete[] fullName;
    }

    bool changed = false;
    // Entries whose endpoint is gone: the destructor disposes of the port and reports the entry offline.
    for (int i = int(list.size()) - 1; i >= 0; --i) {
        DeviceIOEntry* stored = list.at(i);
        const bool stays = std::any_of(fresh.cbegin(), fresh.cend(), [stored](const DeviceIOEntry* f) {
            return f->endpoint == stored->endpoint;
        });
        if (!stays) {
            list.removeAt(i);
            delete stored;
            changed = true;
        }
    }
    // Follow the fresh order, keeping the stored entry of every endpoint that stays (and so its open
    // port). An endpoint listed in another place than before moves there rather than appearing twice.
    int cursor = 0;
    for (DeviceIOEntry* entry : std::as_const(fresh)) {
        int at = -1;
        for (int j = cursor; j < list.size(); ++j) {
            if (list.at(j)->endpoint == entry->endpoint) {
                at = j;
                break;
            }
        }
        if (at < 0) {
            const bool listedTwice =
                std::any_of(list.cbegin(), list.cbegin() + cursor,
                            [entry](const DeviceIOEntry* s) { return s->endpoint == entry->endpoint; });
            if (listedTwice) {
                delete entry;
                continue;
            }
            list.insert(cursor, entry);
            changed = true;
        } else {
            if (at != cursor) {
                list.move(at, cursor);
                changed = true;
            }
            list.at(cursor)->update(entry);
            delete entry;
        }
        ++cursor;
    }
    return changed || force;
}

void MidiPortManager::addDeviceList(QList<DeviceIOEntry*>& list, int index, QString name, char* fullName,
                                    unsigned int endpoint, int isSource)
{
    auto* entry = new DeviceIOEntry;
    entry->instance = 0;
    entry->displayName = name;
    entry->sysName = QString::fromLocal8Bit(fullName);
    entry->endpoint = endpoint;
    entry->isSource = isSource;
    entry->openCount = 0;
    list.insert(index, entry);

    int before = 0;
    for (int i = 0; i < index; ++i) {
        if (list.at(i)->displayName == name)
            ++before;
    }
    if (before == 0)
        return;
    int number = 1;
    for (int i = 0; i <= index; ++i) {
        if (list.at(i)->displayName == name)
            list.at(i)->instance = number++;
    }
}

QList<QString> MidiPortManager::portList(QList<DeviceIOEntry*>& list)
{
    QList<QString> names;
    for (const DeviceIOEntry* entry : std::as_const(list))
        names.append(entry->displayName);
    if (names.isEmpty())
        names.append(QStringLiteral("None"));
    return names;
}

void MidiPortManager::enumerateAudioUnits()
{
    // No music-device components exist on this platform; the line stays for the log's sake.
    qCDebug(lcDevice, "enumerateAudioUnits found numComponents[%d]", 0);
}
