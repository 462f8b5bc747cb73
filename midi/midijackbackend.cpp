#include "midijackbackend.h"

#include "midijackerrorlog.h"
#include "midilog.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QtDebug>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

constexpr MidiClientRef kClientRef = 1;

} // namespace

std::unique_ptr<MidiJackBackend> MidiJackBackend::open(const QString& clientName, size_t receiveRingBytes)
{
    std::unique_ptr<MidiJackBackend> backend(new MidiJackBackend);
    // A client that waits for a server that hangs at the start hands the answer over through it.
    backend->notifier_ = std::make_unique<QObject>();
    backend->jack_ = MidiJackClient::open(clientName, receiveRingBytes, backend.get());
    if (!backend->jack_)
        return nullptr;
    // Cycles that stand still are found out even while nothing is sent or changes in the graph.
    auto* watch = new QTimer(backend->notifier_.get());
    QObject::connect(watch, &QTimer::timeout, [jack = backend->jack_.get()] { jack->watchCycles(); });
    watch->start(kWatchMs);
    return backend;
}

MidiJackBackend::~MidiJackBackend()
{
    if (!jack_)
        return; // no server answered
    jack_->detach();
    {
        std::lock_guard<std::mutex> lock(notifierMutex_);
        notifier_.reset();
    }
    // Sysex still on its way (the quit commands) leaves before the client goes.
    if (!flushSysex(10000))
        qCDebug(lcMidi, "JACK: %d sysex messages did not leave before the end", table()->pendingSysex());
    jack_.reset();
}

QString MidiJackBackend::clientName() const
{
    return jack_->name();
}

QStringList MidiJackBackend::ownPortNames() const
{
    QStringList names;
    if (jack_->dead())
        return names;
    const QString clientName = jack_->name();
    const char** ports =
        jack_get_ports(client(), (clientName + QStringLiteral(":.*")).toUtf8().constData(), nullptr, 0);
    for (const char** p = ports; p != nullptr && *p != nullptr; ++p)
        names.append(QString::fromUtf8(*p).mid(clientName.size() + 1));
    jack_free(ports);
    names.sort();
    return names;
}

quint64 MidiJackBackend::droppedEvents() const
{
    return table()->droppedEvents();
}

quint64 MidiJackBackend::droppedBytes() const
{
    return table()->droppedBytes();
}

QString MidiJackBackend::name() const
{
    return QStringLiteral("jack");
}

bool MidiJackBackend::serverRunning() const
{
    return jack_->serverRunning();
}

MidiBackend::LinkState MidiJackBackend::linkState() const
{
    if (jack_->replacing())
        return LinkState::ClientStopped;
    if (jack_->dead())
        return LinkState::ServerStopped;
    return jack_->graphStalled() ? LinkState::GraphStalled : LinkState::Running;
}

// --- notification threads ------------------------------------------------------------------------------

void MidiJackBackend::portRegistered(jack_client_t* client, quint32 port, bool registered)
{
    jack_port_t* p = jack_port_by_id(client, port);
    if (p == nullptr || jack_port_is_mine(client, p))
        return;
    if (registered) {
        const char* type = jack_port_type(p);
        if (type != nullptr && std::strcmp(type, JACK_DEFAULT_MIDI_TYPE) != 0)
            return;
    }
    // A withdrawn port's type is not to be trusted any more (its id may be taken again already); a
    // withdrawal of a port that was never ours to list costs nothing.
    announce(registered ? Announcement::PortRegistered : Announcement::PortUnregistered,
             QString::fromUtf8(jack_port_name(p)));
}

void MidiJackBackend::portRenamed(const char* oldName, const char* newName)
{
    announce(Announcement::PortRenamed, QString::fromUtf8(oldName), QString::fromUtf8(newName));
}

void MidiJackBackend::clientRegistered(const char* name, bool registered)
{
    // A client that closes takes its ports off the list without announcing them one by one.
    announce(registered ? Announcement::ClientRegistered : Announcement::ClientUnregistered,
             QString::fromUtf8(name));
}

void MidiJackBackend::announce(Announcement::Kind kind, const QString& name, const QString& newName)
{
    {
        std::lock_guard<std::mutex> lock(announcementsMutex_);
        announcements_.append(Announcement{kind, name, newName});
    }
#ifdef TARSIN_JACK_STALL_POINT
    if (refreshPoint != nullptr)
        refreshPoint(this, RefreshSite::Announced, name);
#endif
    setupChanged();
}

void MidiJackBackend::setupChanged()
{
    // Many registrations in a row make one notification on the main thread.
    if (setupChangePending_.exchange(true))
        return;
    std::lock_guard<std::mutex> lock(notifierMutex_);
    if (!notifier_) {
        setupChangePending_.store(false);
        return;
    }
    QMetaObject::invokeMethod(
        notifier_.get(), [this]() { deliverSetupChanged(); }, Qt::QueuedConnection);
}

void MidiJackBackend::deliverSetupChanged()
{
    setupChangePending_.store(false);
    jack_->reconnectIfGone();
    for (MidiJackSlots::OutputSlot& slot : table()->outputs())
        slot.connected = false;
    if (notify_) {
        MidiNotification notification;
        notification.messageId = kMidiMsgSetupChanged;
        notify_(&notification, notifyContext_);
    }
}

QObject* MidiJackBackend::receiver()
{
    std::lock_guard<std::mutex> lock(notifierMutex_);
    return notifier_.get();
}

void MidiJackBackend::clientReplaced()
{
    // What the new server lists is learnt afresh; our ports are registered again under their names.
    stoodStillAt_ = ~quint64(0);
    {
        std::lock_guard<std::mutex> lock(announcementsMutex_);
        announcements_.clear();
    }
    announced_.clear();
    seeded_ = false;
    destinationOutputs_.clear();
    for (PortRecord& record : ourPorts_) {
        record.slot = -1;
        if (record.kind == PortRecord::Input &&
            table()->registerInput(record.name, true, record.read, record.context, &record.slot) != kMidiOk)
            qCDebug(lcMidi, "JACK: the input port %s could not be registered again", qPrintable(record.name));
    }
    for (PortRecord& record : ownEndpoints_) {
        const int status =
            record.kind == PortRecord::Input
                ? table()->registerInput(record.name, false, record.read, record.context, &record.slot)
                : table()->registerOutput(record.name, false, &record.slot);
        if (status != kMidiOk) {
            record.slot = -1;
            qCDebug(lcMidi, "JACK: the port %s could not be registered again", qPrintable(record.name));
        }
    }
    setupChanged();
}

// --- main thread: the setup ------------------------------------------------------------------------------

int MidiJackBackend::createClient(const QString&, MidiNotifyProc notify, void* context, MidiClientRef* client)
{
    *client = 0;
    if (jack_->dead() && !jack_->awaitingFirstAnswer())
        return kMidiNoServer;
    notify_ = notify;
    notifyContext_ = context;
    *client = kClientRef;
    return kMidiOk;
}

void MidiJackBackend::disposeClient(MidiClientRef client)
{
    if (client != kClientRef)
        return;
    // Notifications already posted run deliverSetupChanged, which finds no procedure.
    notify_ = nullptr;
    notifyContext_ = nullptr;
}

void MidiJackBackend::applyAnnouncements(const QList<Announcement>& announcements, const QStringList& listed)
{
    if (!seeded_) {
        // Ports that were there before our client was: no announcement will come for them.
        announced_.clear();
        for (const QString& name : listed)
            announced_.insert(name, ++announcedOrder_);
        seeded_ = true;
    }
    for (const Announcement& a : announcements) {
        const QString port = QStringLiteral("P ") + a.name;
        const QString entity = QStringLiteral("E ") + a.name;
        switch (a.kind) {
        case Announcement::PortRegistered:
        case Announcement::PortUnregistered:
            if (a.kind == Announcement::PortRegistered)
                announced_.insert(a.name, ++announcedOrder_);
            else
                announced_.remove(a.name);
            endpoints_.forget(port);
            endpoints_.forget(entity);
            if (const int slot = destinationOutputs_.value(a.name, -1); slot >= 0)
                table()->output(slot).connected = false; // JACK took the connection away with the port
            break;
        case Announcement::PortRenamed:
            if (announced_.contains(a.name))
                announced_.insert(a.newName, announced_.take(a.name));
            endpoints_.rename(port, QStringLiteral("P ") + a.newName);
            endpoints_.rename(entity, QStringLiteral("E ") + a.newName);
            if (destinationOutputs_.contains(a.name)) {
                const int slot = destinationOutputs_.take(a.name);
                table()->output(slot).destination = a.newName;
                destinationOutputs_.insert(a.newName, slot);
            }
            break;
        case Announcement::ClientUnregistered: {
            // Its ports are gone with it, withdrawn or not; a client of its name that comes later announces
            // its own once it is active.
            const QString prefix = a.name + QLatin1Char(':');
            announced_.removeIf(
                [&prefix](QHash<QString, quint64>::iterator port) { return port.key().startsWith(prefix); });
            endpoints_.forget(QStringLiteral("C ") + a.name);
            break;
        }
        case Announcement::ClientRegistered:
            endpoints_.forget(QStringLiteral("C ") + a.name);
            break;
        }
    }
}

bool MidiJackBackend::isOthersMidiPort(const QString& fullName) const
{
    jack_port_t* port = jack_port_by_name(client(), fullName.toUtf8().constData());
    if (port == nullptr || jack_port_is_mine(client(), port))
        return false;
    const char* type = jack_port_type(port);
    return type != nullptr && std::strcmp(type, JACK_DEFAULT_MIDI_TYPE) == 0;
}

QStringList MidiJackBackend::listAllPorts() const
{
    QStringList names;
    const char** ports = jack_get_ports(client(), nullptr, JACK_DEFAULT_MIDI_TYPE, 0);
    for (const char** n = ports; n != nullptr && *n != nullptr; ++n)
        names.append(QString::fromUtf8(*n));
    jack_free(ports);
    return names;
}

void MidiJackBackend::refresh()
{
    jack_->watchCycles();
    table()->reclaimParked();
    // The announcements first, then the look-ups. An announcement that arrives meanwhile waits for the next
    // refresh, which its own setup-changed notification brings; applied now, to a look-up made before its
    // port was there, a registration would be lost for good.
    QList<Announcement> announcements;
    {
        std::lock_guard<std::mutex> lock(announcementsMutex_);
        announcements.swap(announcements_);
    }
    // What is there is learnt port by port, by name: the ports announced, and, once per client, those that
    // were there before it came (the one full list taken). A refresh is what a device's going brings, and
    // PipeWire's library sorts the full list after it has let go of its own lock, so a list taken while a
    // client's ports are removed can crash inside the library; a look-up by name is made under that lock.
    // The one list stays: no registration callback announces the ports that were there before the client
    // was active (neither library does, PipeWire's not even those registered while ours was not active
    // yet), and nothing else names them: a port's id is, on PipeWire's library, a number that grows with
    // every object of the session and no call bounds, and the connections of our ports name only what we
    // know already.
    QStringList listed;
    if (!jack_->dead()) {
        QStringList names = seeded_ ? QStringList() : listAllPorts();
        names.append(announced_.keys());
        for (const Announcement& a : std::as_const(announcements)) {
            if (a.kind == Announcement::PortRegistered)
                names.append(a.name);
            else if (a.kind == Announcement::PortRenamed)
                names.append(a.newName);
        }
        names.removeDuplicates();
        for (const QString& name : std::as_const(names)) {
            if (isOthersMidiPort(name))
                listed.append(name);
        }
    }
#ifdef TARSIN_JACK_STALL_POINT
    if (refreshPoint != nullptr)
        refreshPoint(this, RefreshSite::Listed, QString());
#endif
    applyAnnouncements(announcements, listed);
    // In the order the ports were learnt: those there before us as listed, then as they were announced.
    std::stable_sort(listed.begin(), listed.end(), [this](const QString& a, const QString& b) {
        return announced_.value(a) < announced_.value(b);
    });

    endpoints_.beginRefresh();
    QSet<QString> present;
    for (const QString& fullName : std::as_const(listed)) {
        if (!announced_.contains(fullName))
            continue; // registered by a client not active yet, or withdrawn by one that is closing
        jack_port_t* port = jack_port_by_name(client(), fullName.toUtf8().constData());
        if (port == nullptr)
            continue;
        const QString shortName = QString::fromUtf8(jack_port_short_name(port));
        const QString clientName = fullName.left(fullName.size() - shortName.size() - 1);
        const bool source = (jack_port_flags(port) & JackPortIsOutput) != 0;

        MidiEndpointTable::Object object;
        object.type = MidiObjectType::Device;
        object.name = clientName;
        object.uniqueId = midiStableId(QStringLiteral("jack client ") + clientName);
        const MidiObjectRef device = endpoints_.put(QStringLiteral("C ") + clientName, object);
        object.type = MidiObjectType::Entity;
        object.name = shortName;
        object.uniqueId = midiStableId(QStringLiteral("jack entity ") + fullName);
        object.parent = device;
        object.address = fullName;
        const MidiObjectRef entity = endpoints_.put(QStringLiteral("E ") + fullName, object);
        object.type = source ? MidiObjectType::Source : MidiObjectType::Destination;
        object.uniqueId = midiStableId(QStringLiteral("jack port ") + fullName);
        object.parent = entity;
        endpoints_.put(QStringLiteral("P ") + fullName, object);
        present.insert(fullName);
    }
    endpoints_.endRefresh();

    // The ports of ours that fed destinations now gone go with them.
    for (auto it = destinationOutputs_.begin(); it != destinationOutputs_.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        table()->releaseOutput(it.value());
        it = destinationOutputs_.erase(it);
    }
}

QList<MidiObjectRef> MidiJackBackend::sources()
{
    refresh();
    return endpoints_.sources();
}

QList<MidiObjectRef> MidiJackBackend::destinations()
{
    refresh();
    return endpoints_.destinations();
}

const MidiEndpointTable::Object* MidiJackBackend::endpoint(MidiObjectRef ref) const
{
    const MidiEndpointTable::Object* object = endpoints_.find(ref);
    if (object == nullptr ||
        (object->type != MidiObjectType::Source && object->type != MidiObjectType::Destination))
        return nullptr;
    return object;
}

MidiObjectType MidiJackBackend::objectType(MidiObjectRef object)
{
    auto own = ownEndpoints_.constFind(object);
    if (own != ownEndpoints_.cend())
        return own->kind == PortRecord::Output ? MidiObjectType::Source : MidiObjectType::Destination;
    return endpoints_.type(object);
}

QString MidiJackBackend::objectName(MidiObjectRef object)
{
    return endpoints_.name(object);
}

qint32 MidiJackBackend::uniqueId(MidiObjectRef object)
{
    return endpoints_.uniqueId(object);
}

MidiObjectRef MidiJackBackend::findByUniqueId(qint32 id)
{
    return endpoints_.findByUniqueId(id);
}

MidiObjectRef MidiJackBackend::endpointEntity(MidiObjectRef endpoint)
{
    return endpoints_.parent(endpoint);
}

MidiObjectRef MidiJackBackend::entityDevice(MidiObjectRef entity)
{
    return endpoints_.parent(entity);
}

int MidiJackBackend::deviceEntityCount(MidiObjectRef device)
{
    return endpoints_.entityCount(device);
}

QList<qint32> MidiJackBackend::connections(MidiObjectRef)
{
    return {};
}

// --- main thread: ports ----------------------------------------------------------------------------------

int MidiJackBackend::createInputPort(MidiClientRef client, const QString& name, MidiReadProc read,
                                     void* portContext, MidiPortRef* port)
{
    *port = 0;
    if (client != kClientRef)
        return kMidiInvalidClient;
    int slot;
    if (const int status = table()->registerInput(name, true, read, portContext, &slot))
        return status;
    *port = endpoints_.newRef();
    ourPorts_.insert(*port, PortRecord{PortRecord::Input, slot, name, read, portContext});
    return kMidiOk;
}

int MidiJackBackend::connectSource(MidiPortRef port, MidiObjectRef source, void* sourceContext)
{
    auto record = ourPorts_.constFind(port);
    if (record == ourPorts_.cend() || record->kind != PortRecord::Input)
        return kMidiInvalidPort;
    const MidiEndpointTable::Object* info = endpoint(source);
    if (info == nullptr || info->type != MidiObjectType::Source)
        return kMidiUnknownEndpoint;
    if (jack_->dead() || record->slot < 0)
        return kMidiNoServer;
    table()->setSourceContext(record->slot, sourceContext);
    const int result = jack_connect(client(), info->address.toUtf8().constData(),
                                    jack_port_name(table()->inputPort(record->slot)));
    // What the source sends from now on reaches the port.
    if (result == 0 && !table()->waitForCycles(2)) {
        jack_->watchCycles();
        if (jack_->dead())
            return kMidiNoServer;
    }
    return (result == 0 || result == EEXIST) ? kMidiOk : kMidiUnknownEndpoint;
}

int MidiJackBackend::createOutputPort(MidiClientRef client, const QString& name, MidiPortRef* port)
{
    *port = 0;
    if (client != kClientRef)
        return kMidiInvalidClient;
    // Sends reach each destination through the JACK port that feeds it, made under this port's name by
    // connectDestination() or the first send; this port is only a handle.
    *port = endpoints_.newRef();
    ourPorts_.insert(*port, PortRecord{PortRecord::Output, -1, name, nullptr, nullptr});
    return kMidiOk;
}

int MidiJackBackend::connectDestination(MidiPortRef port, MidiObjectRef destination)
{
    auto record = ourPorts_.constFind(port);
    if (record == ourPorts_.cend() || record->kind != PortRecord::Output)
        return kMidiInvalidPort;
    int slot;
    return outputFor(destination, record->name, port, &slot);
}

int MidiJackBackend::disposePort(MidiPortRef port)
{
    auto record = ourPorts_.constFind(port);
    if (record == ourPorts_.cend())
        return kMidiInvalidPort;
    if (record->kind == PortRecord::Input) {
        if (record->slot >= 0) // none when it could not be registered again on a new server
            table()->releaseInput(record->slot);
    } else {
        // The JACK ports it sent through stay for the next output port to the same destination.
        for (MidiJackSlots::OutputSlot& slot : table()->outputs()) {
            if (slot.owner == port)
                slot.owner = 0;
        }
    }
    ourPorts_.erase(record);
    return kMidiOk;
}

int MidiJackBackend::outputFor(MidiObjectRef destination, const QString& name, MidiPortRef owner, int* index)
{
    *index = -1;
    const MidiEndpointTable::Object* info = endpoint(destination);
    if (info == nullptr || info->type != MidiObjectType::Destination)
        return kMidiUnknownEndpoint;
    if (jack_->dead())
        return kMidiNoServer;
    int slot = destinationOutputs_.value(info->address, -1);
    if (slot >= 0 && owner != 0 && table()->output(slot).owner == 0) {
        if (table()->output(slot).name == name) {
            table()->output(slot).owner = owner; // taken over as it is
        } else {
            table()->releaseOutput(slot); // a port of another name (a sysex send's own): ours is made below
            destinationOutputs_.remove(info->address);
            slot = -1;
        }
    }
    if (slot < 0) {
        // A port of this name that nobody sends through any more feeds another destination: the name
        // moves here.
        for (auto it = destinationOutputs_.begin(); owner != 0 && it != destinationOutputs_.end();) {
            const MidiJackSlots::OutputSlot& other = table()->output(it.value());
            if (other.owner != 0 || other.name != name) {
                ++it;
                continue;
            }
            table()->releaseOutput(it.value());
            it = destinationOutputs_.erase(it);
        }
        if (const int status = table()->registerOutput(name, true, &slot))
            return status;
        table()->output(slot).destination = info->address;
        table()->output(slot).owner = owner;
        destinationOutputs_.insert(info->address, slot);
    }
    MidiJackSlots::OutputSlot& output = table()->output(slot);
    if (!output.connected) {
        // After a setup change the connection is looked at again (it may have been taken away), which is
        // a read of the graph when it is still there.
        jack_port_t* port = output.port.load(std::memory_order_relaxed);
        const QByteArray address = info->address.toUtf8();
        if (!jack_port_connected_to(port, address.constData())) {
            const int result = jack_connect(client(), jack_port_name(port), address.constData());
            if (result != 0 && result != EEXIST)
                return kMidiUnknownEndpoint;
            // A new connection carries events only from a later cycle on.
            if (result == 0 && !table()->waitForCycles(2)) {
                jack_->watchCycles();
                if (jack_->dead())
                    return kMidiNoServer; // the client was let go of: nothing is queued where it never leaves
            }
        }
        output.connected = true;
    }
    *index = slot;
    return kMidiOk;
}

int MidiJackBackend::send(MidiPortRef port, MidiObjectRef destination, const quint8* data, int length)
{
    auto record = ourPorts_.constFind(port);
    if (record == ourPorts_.cend() || record->kind != PortRecord::Output)
        return kMidiInvalidPort;
    jack_->watchCycles();
    int slot;
    if (const int status = outputFor(destination, record->name, port, &slot))
        return status;
    return table()->queueShort(slot, data, length);
}

int MidiJackBackend::sendSysex(MidiSysexRequest* request)
{
    jack_->watchCycles();
    // Through the port that feeds the destination already, or else one of its own.
    int slot;
    if (const int status = outputFor(request->destination, QStringLiteral("Output port"), 0, &slot))
        return status;
    return table()->queueSysex(slot, request);
}

// --- main thread: own endpoints ----------------------------------------------------------------------------

int MidiJackBackend::createSource(MidiClientRef client, const QString& name, MidiObjectRef* source)
{
    *source = 0;
    if (client != kClientRef)
        return kMidiInvalidClient;
    int slot;
    if (const int status = table()->registerOutput(name, false, &slot))
        return status;
    *source = endpoints_.newRef();
    ownEndpoints_.insert(*source, PortRecord{PortRecord::Output, slot, name, nullptr, nullptr});
    return kMidiOk;
}

int MidiJackBackend::createDestination(MidiClientRef client, const QString& name, MidiReadProc read,
                                       void* context, MidiObjectRef* destination)
{
    *destination = 0;
    if (client != kClientRef)
        return kMidiInvalidClient;
    int slot;
    if (const int status = table()->registerInput(name, false, read, context, &slot))
        return status;
    *destination = endpoints_.newRef();
    ownEndpoints_.insert(*destination, PortRecord{PortRecord::Input, slot, name, read, context});
    return kMidiOk;
}

int MidiJackBackend::sourceSend(MidiObjectRef source, const quint8* data, int length)
{
    auto record = ownEndpoints_.constFind(source);
    if (record == ownEndpoints_.cend() || record->kind != PortRecord::Output)
        return kMidiUnknownEndpoint;
    jack_->watchCycles();
    if (jack_->dead() || record->slot < 0)
        return kMidiNoServer;
    return table()->queueShort(record->slot, data, length);
}

int MidiJackBackend::sourceSendSysex(MidiObjectRef source, MidiSysexRequest* request)
{
    auto record = ownEndpoints_.constFind(source);
    if (record == ownEndpoints_.cend() || record->kind != PortRecord::Output)
        return kMidiUnknownEndpoint;
    jack_->watchCycles();
    if (jack_->dead() || record->slot < 0)
        return kMidiNoServer;
    return table()->queueSysex(record->slot, request);
}

int MidiJackBackend::disposeEndpoint(MidiObjectRef endpoint)
{
    auto record = ownEndpoints_.constFind(endpoint);
    if (record == ownEndpoints_.cend())
        return kMidiUnknownEndpoint;
    if (record->slot >= 0) { // none when it could not be registered again on a new server
        if (record->kind == PortRecord::Input)
            table()->releaseInput(record->slot);
        else
            table()->releaseOutput(record->slot);
    }
    ownEndpoints_.erase(record);
    return kMidiOk;
}

bool MidiJackBackend::flushSysex(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    if (table()->pendingSysex() == 0)
        return true;
    // The caller's bound is for a server that runs slowly. Cycles that stand still for kStalledMs (a server
    // stopped or hung, a callback held inside our slots) end the wait before it, and end at once the next
    // flush that finds them where they stood (the end flushes twice).
    quint64 seen = table()->cycles();
    if (seen == stoodStillAt_)
        return false;
    QElapsedTimer still;
    still.start();
    const auto givesUp = [&] {
        if (jack_->dead() || table()->stopping() || timer.elapsed() >= timeoutMs)
            return true;
        if (table()->cycles() != seen) {
            seen = table()->cycles();
            still.restart();
        }
        if (still.elapsed() < MidiJackClient::kStalledMs)
            return false;
        stoodStillAt_ = seen;
        return true;
    };
    while (table()->pendingSysex() > 0) {
        if (givesUp())
            return false;
        table()->reclaimParked(); // the requests of a parked port come back once the callback has left it
        QThread::usleep(500);
    }
    // Written is not yet received: the receivers read the last piece in the cycle that carried it, which
    // ends after the one that wrote it has counted itself.
    const quint64 since = table()->cycles();
    while (table()->cycles() - since < 2) {
        if (givesUp())
            return false;
        QThread::usleep(200);
    }
    return true;
}

void MidiJackBackend::applicationEnding()
{
    jack_->stopReconnecting(); // it posts to the notifier
    if (!flushSysex(10000))
        qCDebug(lcMidi, "JACK: %d sysex messages did not leave before the end", table()->pendingSysex());
    std::lock_guard<std::mutex> lock(notifierMutex_);
    notifier_.reset(); // with the notifications it still had to deliver
    notify_ = nullptr;
}
