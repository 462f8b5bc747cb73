#include "midijackbackend.h"

#include "midilog.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QSet>
#include <QThread>
#include <QtDebug>

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

constexpr MidiClientRef kClientRef = 1;
constexpr size_t kOutputRingBytes = 1 << 18;
constexpr size_t kCompletionRingBytes = 4096 * sizeof(void*);
constexpr int kDisposeWaitMs = 500;
// Cycles that end after a slot was taken from the process callback, before the slot counts as left: one is
// the cycle that may have been running then, the other one to spare.
constexpr int kLeaveCycles = 2;

// One received event in the receive ring, followed by its bytes.
struct ReceivedHeader
{
    quint32 slot;
    quint32 generation;
    quint32 size;
};

// One entry of an output ring: a short message followed by its bytes, or a sysex request pointer.
struct OutputHeader
{
    enum Kind : quint32
    {
        Short,
        Sysex
    };
    quint32 kind;
    quint32 size;
};

void quiet(const char*) {}

void toLog(const char* message)
{
    qCDebug(lcMidi, "JACK: %s", message);
}

} // namespace

std::unique_ptr<MidiJackBackend> MidiJackBackend::open(const QString& clientName, size_t receiveRingBytes)
{
    // Asking for a server that is not there makes libjack complain on stderr; that is an answer here.
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    jack_status_t status;
    jack_client_t* client = jack_client_open(clientName.toUtf8().constData(), JackNoStartServer, &status);
    jack_set_error_function(toLog);
    if (client == nullptr) {
        qCDebug(lcMidi, "JACK: no server answers (status 0x%x)", unsigned(status));
        return nullptr;
    }
    std::unique_ptr<MidiJackBackend> backend(new MidiJackBackend(client, receiveRingBytes));
    if (jack_activate(client) != 0) {
        qCDebug(lcMidi, "JACK: the client could not be activated");
        return nullptr;
    }
    return backend;
}

MidiJackBackend::MidiJackBackend(jack_client_t* client, size_t receiveRingBytes) : client_(client)
{
    clientName_ = QString::fromUtf8(jack_get_client_name(client));
    sem_init(&wakeup_, 0, 0);
    receiveRing_ = jack_ringbuffer_create(receiveRingBytes);
    completionRing_ = jack_ringbuffer_create(kCompletionRingBytes);
    jack_ringbuffer_mlock(receiveRing_);
    jack_set_process_callback(client_, processCallback, this);
    jack_set_port_registration_callback(client_, portRegistrationCallback, this);
    jack_set_port_rename_callback(client_, portRenameCallback, this);
    jack_set_client_registration_callback(client_, clientRegistrationCallback, this);
    jack_on_shutdown(client_, shutdownCallback, this);
    receiveThread_ = std::thread([this]() { receiveLoop(); });
}

MidiJackBackend::~MidiJackBackend()
{
    {
        std::lock_guard<std::mutex> lock(notifierMutex_);
        notifier_.reset();
    }
    // Sysex still on its way (the quit commands) leaves before the client goes.
    if (!flushSysex(10000))
        qCDebug(lcMidi, "JACK: %d sysex messages did not leave before the end", pendingSysex_.load());
    waitForCycles(2); // what the last cycles wrote reaches the receivers before our ports go
    // A callback already past its check of stopping_ may still be inside the slots, and deactivating
    // cancels the process thread wherever it stands: once one more cycle has ended (those that return at
    // once count too), none is inside them any more.
    stopping_.store(true);
    if (!dead_.load() && !waitForCycles(1))
        qCDebug(lcMidi, "JACK: the process callback did not end its cycle before the end");
    if (!dead_.load())
        jack_deactivate(client_);
    sem_post(&wakeup_);
    if (receiveThread_.joinable())
        receiveThread_.join();
    // A client whose server went away cannot be closed safely (libjack crashes); it ends with the process.
    if (!dead_.load())
        jack_client_close(client_);
    clientGone_ = true;
    completeLeftovers();
    for (OutputSlot& slot : outputs_) {
        if (slot.ring)
            jack_ringbuffer_free(slot.ring);
    }
    jack_ringbuffer_free(receiveRing_);
    jack_ringbuffer_free(completionRing_);
    sem_destroy(&wakeup_);
}

QString MidiJackBackend::clientName() const
{
    return clientName_;
}

quint64 MidiJackBackend::droppedEvents() const
{
    return dropped_.load();
}

quint64 MidiJackBackend::droppedBytes() const
{
    return droppedBytes_.load();
}

QString MidiJackBackend::name() const
{
    return QStringLiteral("jack");
}

// --- real-time side ----------------------------------------------------------------------------------

int MidiJackBackend::processCallback(quint32 frames, void* arg)
{
    return static_cast<MidiJackBackend*>(arg)->process(frames);
}

int MidiJackBackend::process(quint32 frames)
{
    // Sequentially consistent, as are the counter and the slots' port pointers: the main thread clears a
    // pointer (or sets stopping_) and then reads the counter, a callback counts its cycle and the next one
    // then reads the pointer; were either pair reordered, a release could count a cycle that still used
    // the old pointer.
    if (stopping_.load()) {
        cycles_.fetch_add(1);
        return 0;
    }
    bool wake = false;
    for (quint32 i = 0; i < quint32(kMaxInputs); ++i) {
        InputSlot& slot = inputs_[i];
        jack_port_t* port = slot.port.load();
        if (port == nullptr)
            continue;
        void* buffer = jack_port_get_buffer(port, frames);
        const quint32 count = jack_midi_get_event_count(buffer);
        const quint32 generation = slot.generation.load(std::memory_order_relaxed);
        for (quint32 e = 0; e < count; ++e) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, e) != 0 || event.size == 0)
                continue;
            const ReceivedHeader header{i, generation, quint32(event.size)};
            if (jack_ringbuffer_write_space(receiveRing_) < sizeof header + event.size) {
                // Counted here, reported by the receive thread once the ring has room again.
                droppedBytes_.fetch_add(event.size, std::memory_order_relaxed);
                dropped_.fetch_add(1, std::memory_order_release);
                wake = true;
                continue;
            }
            jack_ringbuffer_write(receiveRing_, reinterpret_cast<const char*>(&header), sizeof header);
            jack_ringbuffer_write(receiveRing_, reinterpret_cast<const char*>(event.buffer), event.size);
            wake = true;
        }
    }
    const size_t completionsBefore = jack_ringbuffer_read_space(completionRing_);
    for (OutputSlot& slot : outputs_) {
        if (jack_port_t* port = slot.port.load())
            processOutput(slot, port, frames);
    }
    if (wake || jack_ringbuffer_read_space(completionRing_) != completionsBefore)
        sem_post(&wakeup_);
    cycles_.fetch_add(1);
    return 0;
}

void MidiJackBackend::processOutput(OutputSlot& slot, jack_port_t* port, quint32 frames)
{
#ifdef TARSIN_JACK_STALL_POINT
    if (stallPoint != nullptr)
        stallPoint(slot.current);
#endif
    void* buffer = jack_port_get_buffer(port, frames);
    jack_midi_clear_buffer(buffer);
    for (;;) {
        if (slot.current != nullptr) {
            MidiSysexRequest* request = slot.current;
            if (slot.offset < request->length) {
                // One piece per cycle, as large as the buffer takes: first with F0, last with F7.
                const size_t room = jack_midi_max_event_size(buffer);
                const size_t size = qMin(room, size_t(request->length - slot.offset));
                if (size == 0)
                    return;
                jack_midi_data_t* out = jack_midi_event_reserve(buffer, 0, size);
                if (out == nullptr)
                    return;
                std::memcpy(out, request->data + slot.offset, size);
                slot.offset += quint32(size);
                if (slot.offset < request->length)
                    return;
            }
            if (jack_ringbuffer_write_space(completionRing_) < sizeof request)
                return; // the completion goes out next cycle
            jack_ringbuffer_write(completionRing_, reinterpret_cast<const char*>(&request), sizeof request);
            slot.current = nullptr;
            continue;
        }
        OutputHeader header;
        const size_t available = jack_ringbuffer_read_space(slot.ring);
        if (available < sizeof header)
            return;
        jack_ringbuffer_peek(slot.ring, reinterpret_cast<char*>(&header), sizeof header);
        if (available < sizeof header + header.size)
            return; // the writer is half-way through this entry
        if (header.kind == OutputHeader::Sysex) {
            jack_ringbuffer_read_advance(slot.ring, sizeof header);
            jack_ringbuffer_read(slot.ring, reinterpret_cast<char*>(&slot.current), sizeof slot.current);
            slot.offset = 0;
            continue;
        }
        if (jack_midi_max_event_size(buffer) < header.size)
            return; // full: the rest waits for the next cycle
        jack_midi_data_t* out = jack_midi_event_reserve(buffer, 0, header.size);
        if (out == nullptr)
            return;
        jack_ringbuffer_read_advance(slot.ring, sizeof header);
        jack_ringbuffer_read(slot.ring, reinterpret_cast<char*>(out), header.size);
    }
}

// --- notification threads ------------------------------------------------------------------------------

void MidiJackBackend::portRegistrationCallback(quint32 port, int registered, void* arg)
{
    auto* self = static_cast<MidiJackBackend*>(arg);
    jack_port_t* p = jack_port_by_id(self->client_, port);
    if (p == nullptr || jack_port_is_mine(self->client_, p))
        return;
    if (registered) {
        const char* type = jack_port_type(p);
        if (type != nullptr && std::strcmp(type, JACK_DEFAULT_MIDI_TYPE) != 0)
            return;
    }
    // A withdrawn port's type is not to be trusted any more (its id may be taken again already); a
    // withdrawal of a port that was never ours to list costs nothing.
    self->announce(registered ? Announcement::PortRegistered : Announcement::PortUnregistered,
                   QString::fromUtf8(jack_port_name(p)));
}

void MidiJackBackend::portRenameCallback(quint32, const char* oldName, const char* newName, void* arg)
{
    static_cast<MidiJackBackend*>(arg)->announce(Announcement::PortRenamed, QString::fromUtf8(oldName),
                                                 QString::fromUtf8(newName));
}

void MidiJackBackend::clientRegistrationCallback(const char* name, int, void* arg)
{
    // A client that closes takes its ports off the list without announcing them one by one.
    static_cast<MidiJackBackend*>(arg)->announce(Announcement::ClientChanged, QString::fromUtf8(name));
}

void MidiJackBackend::announce(Announcement::Kind kind, const QString& name, const QString& newName)
{
    {
        std::lock_guard<std::mutex> lock(announcementsMutex_);
        announcements_.append(Announcement{kind, name, newName});
    }
    setupChanged();
}

void MidiJackBackend::shutdownCallback(void* arg)
{
    auto* self = static_cast<MidiJackBackend*>(arg);
    self->dead_.store(true);
    sem_post(&self->wakeup_);
    self->setupChanged();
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
    for (OutputSlot& slot : outputs_)
        slot.connected = false;
    if (notify_) {
        MidiNotification notification;
        notification.messageId = kMidiMsgSetupChanged;
        notify_(&notification, notifyContext_);
    }
}

// --- receive thread ------------------------------------------------------------------------------------

void MidiJackBackend::receiveLoop()
{
    std::vector<quint8> bytes;
    while (!stopping_.load()) {
        timespec deadline;
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_nsec += 200 * 1000 * 1000;
        if (deadline.tv_nsec >= 1000 * 1000 * 1000) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000 * 1000 * 1000;
        }
        sem_timedwait(&wakeup_, &deadline);
        completeFinished();

        ReceivedHeader header;
        for (;;) {
            const size_t available = jack_ringbuffer_read_space(receiveRing_);
            if (available < sizeof header)
                break;
            jack_ringbuffer_peek(receiveRing_, reinterpret_cast<char*>(&header), sizeof header);
            if (available < sizeof header + header.size)
                break;
            jack_ringbuffer_read_advance(receiveRing_, sizeof header);
            bytes.resize(header.size);
            jack_ringbuffer_read(receiveRing_, reinterpret_cast<char*>(bytes.data()), header.size);

            // Held while the callback runs: disposing of the port waits for it.
            std::lock_guard<std::mutex> lock(slotMutex_);
            InputSlot& slot = inputs_[header.slot];
            if (!slot.inUse || slot.read == nullptr || slot.generation != header.generation)
                continue;
            midiReadOne(slot.read, bytes.data(), header.size, slot.context, slot.sourceContext);
        }
        reportDropped();
    }
}

void MidiJackBackend::reportDropped()
{
    // Called with the ring drained: a burst of drops is over once the ring has room again, so each burst
    // is told once, however many events it cost.
    const quint64 events = dropped_.load(std::memory_order_acquire);
    if (events == reportedDropped_)
        return;
    const quint64 bytes = droppedBytes_.load(std::memory_order_relaxed);
    qCDebug(lcMidi, "JACK: the receive ring was full: %llu events (%llu bytes) were dropped",
            static_cast<unsigned long long>(events - reportedDropped_),
            static_cast<unsigned long long>(bytes - reportedDroppedBytes_));
    reportedDropped_ = events;
    reportedDroppedBytes_ = bytes;
}

// --- main thread: the setup ------------------------------------------------------------------------------

int MidiJackBackend::createClient(const QString&, MidiNotifyProc notify, void* context, MidiClientRef* client)
{
    *client = 0;
    if (dead_.load())
        return kMidiNoServer;
    notify_ = notify;
    notifyContext_ = context;
    std::lock_guard<std::mutex> lock(notifierMutex_);
    if (!notifier_)
        notifier_ = std::make_unique<QObject>();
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

void MidiJackBackend::applyAnnouncements(const QStringList& listed)
{
    QList<Announcement> announcements;
    {
        std::lock_guard<std::mutex> lock(announcementsMutex_);
        announcements.swap(announcements_);
    }
    if (!seeded_) {
        // Ports that were there before our client was: no announcement will come for them.
        announced_ = QSet<QString>(listed.cbegin(), listed.cend());
        seeded_ = true;
    }
    for (const Announcement& a : std::as_const(announcements)) {
        const QString port = QStringLiteral("P ") + a.name;
        const QString entity = QStringLiteral("E ") + a.name;
        switch (a.kind) {
        case Announcement::PortRegistered:
        case Announcement::PortUnregistered:
            if (a.kind == Announcement::PortRegistered)
                announced_.insert(a.name);
            else
                announced_.remove(a.name);
            endpoints_.forget(port);
            endpoints_.forget(entity);
            if (const int slot = destinationOutputs_.value(a.name, -1); slot >= 0)
                outputs_[slot].connected = false; // JACK took the connection away with the port
            break;
        case Announcement::PortRenamed:
            if (announced_.remove(a.name))
                announced_.insert(a.newName);
            endpoints_.rename(port, QStringLiteral("P ") + a.newName);
            endpoints_.rename(entity, QStringLiteral("E ") + a.newName);
            if (destinationOutputs_.contains(a.name)) {
                const int slot = destinationOutputs_.take(a.name);
                outputs_[slot].destination = a.newName;
                destinationOutputs_.insert(a.newName, slot);
            }
            break;
        case Announcement::ClientChanged:
            endpoints_.forget(QStringLiteral("C ") + a.name);
            break;
        }
    }
}

void MidiJackBackend::refresh()
{
    reclaimParked();
    QStringList listed;
    if (!dead_.load()) {
        const char** names = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, 0);
        for (const char** n = names; n != nullptr && *n != nullptr; ++n) {
            jack_port_t* port = jack_port_by_name(client_, *n);
            if (port != nullptr && !jack_port_is_mine(client_, port))
                listed.append(QString::fromUtf8(*n));
        }
        jack_free(names);
    }
    applyAnnouncements(listed);

    endpoints_.beginRefresh();
    QSet<QString> present;
    for (const QString& fullName : std::as_const(listed)) {
        if (!announced_.contains(fullName))
            continue; // registered by a client not active yet, or withdrawn by one that is closing
        jack_port_t* port = jack_port_by_name(client_, fullName.toUtf8().constData());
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
    announced_.intersect(QSet<QString>(listed.cbegin(), listed.cend()));

    // The ports of ours that fed destinations now gone go with them.
    for (auto it = destinationOutputs_.begin(); it != destinationOutputs_.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        releaseOutput(it.value());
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

QString MidiJackBackend::freePortName(const QString& name) const
{
    // Names are what a patchbay keeps its connections by: a port made again takes its old name, and only a
    // second port of the same name at the same time is numbered.
    QString candidate = name;
    for (int n = 2;
         jack_port_by_name(client_, (clientName_ + QLatin1Char(':') + candidate).toUtf8().constData()); ++n)
        candidate = name + QLatin1Char(' ') + QString::number(n);
    return candidate;
}

int MidiJackBackend::registerInput(const QString& name, MidiReadProc read, void* context, int* index)
{
    *index = -1;
    if (dead_.load())
        return kMidiNoServer;
    reclaimParked();
    int free = -1;
    {
        std::lock_guard<std::mutex> lock(slotMutex_);
        for (int i = 0; i < kMaxInputs && free < 0; ++i) {
            if (!inputs_[i].inUse)
                free = i;
        }
        if (free < 0)
            return kMidiOutOfResources;
        inputs_[free].inUse = true; // reserved
    }
    jack_port_t* port =
        jack_port_register(client_, name.toUtf8().constData(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    std::lock_guard<std::mutex> lock(slotMutex_);
    InputSlot& slot = inputs_[free];
    if (port == nullptr) {
        slot.inUse = false;
        return kMidiOutOfResources;
    }
    slot.read = read;
    slot.context = context;
    slot.sourceContext = nullptr;
    ++slot.generation;
    slot.port.store(port, std::memory_order_release);
    *index = free;
    return kMidiOk;
}

void MidiJackBackend::releaseInput(int index)
{
    reclaimParked();
    InputSlot& slot = inputs_[index];
    jack_port_t* port = slot.port.exchange(nullptr);
    const quint64 since = cycles_.load();
    {
        // Waits for a read callback that is running; later events of this port are dropped.
        std::lock_guard<std::mutex> lock(slotMutex_);
        slot.read = nullptr;
        slot.context = nullptr;
        ++slot.generation;
    }
    if (port != nullptr && !clientGone_ && !waitForCycles(kLeaveCycles, since)) {
        qCDebug(lcMidi, "JACK: an input port is kept until the process callback has left it");
        slot.parking = Parking{true, port, since};
        return;
    }
    emptyInput(slot, port);
}

void MidiJackBackend::emptyInput(InputSlot& slot, jack_port_t* port)
{
    if (port != nullptr && !clientGone_ && !dead_.load())
        jack_port_unregister(client_, port);
    slot.parking = Parking{};
    std::lock_guard<std::mutex> lock(slotMutex_);
    slot.inUse = false;
}

int MidiJackBackend::registerOutput(const QString& name, int* index)
{
    *index = -1;
    if (dead_.load())
        return kMidiNoServer;
    reclaimParked();
    int free = -1;
    for (int i = 0; i < kMaxOutputs && free < 0; ++i) {
        if (!outputs_[i].inUse)
            free = i;
    }
    if (free < 0)
        return kMidiOutOfResources;
    jack_port_t* port =
        jack_port_register(client_, name.toUtf8().constData(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (port == nullptr)
        return kMidiOutOfResources;
    OutputSlot& slot = outputs_[free];
    if (slot.ring == nullptr)
        slot.ring = jack_ringbuffer_create(kOutputRingBytes);
    jack_ringbuffer_reset(slot.ring);
    slot.current = nullptr;
    slot.offset = 0;
    slot.name.clear();
    slot.destination.clear();
    slot.owner = 0;
    slot.connected = false;
    slot.inUse = true;
    slot.port.store(port, std::memory_order_release);
    *index = free;
    return kMidiOk;
}

void MidiJackBackend::releaseOutput(int index)
{
    reclaimParked();
    OutputSlot& slot = outputs_[index];
    jack_port_t* port = slot.port.exchange(nullptr);
    const quint64 since = cycles_.load();
    if (port != nullptr && !clientGone_ && !waitForCycles(kLeaveCycles, since)) {
        // Its ring and its sysex in hand stay the callback's until it has provably left.
        qCDebug(lcMidi, "JACK: an output port is kept until the process callback has left it");
        slot.parking = Parking{true, port, since};
        return;
    }
    emptyOutput(slot, port);
}

void MidiJackBackend::emptyOutput(OutputSlot& slot, jack_port_t* port)
{
    if (port != nullptr && !clientGone_ && !dead_.load())
        jack_port_unregister(client_, port);
    // What had not left yet is given back to its owners.
    if (slot.current) {
        MidiSysexRequest* request = slot.current;
        slot.current = nullptr;
        if (request->completion)
            request->completion(request);
        pendingSysex_.fetch_sub(1);
    }
    OutputHeader header;
    while (jack_ringbuffer_read_space(slot.ring) >= sizeof header) {
        jack_ringbuffer_read(slot.ring, reinterpret_cast<char*>(&header), sizeof header);
        if (header.kind == OutputHeader::Sysex) {
            MidiSysexRequest* request = nullptr;
            jack_ringbuffer_read(slot.ring, reinterpret_cast<char*>(&request), sizeof request);
            if (request->completion)
                request->completion(request);
            pendingSysex_.fetch_sub(1);
        } else {
            jack_ringbuffer_read_advance(slot.ring, header.size);
        }
    }
    slot.parking = Parking{};
    slot.inUse = false;
}

bool MidiJackBackend::callbackLeft(quint64 since) const
{
    return clientGone_ || cycles_.load() - since >= quint64(kLeaveCycles);
}

void MidiJackBackend::reclaimParked()
{
    for (InputSlot& slot : inputs_) {
        if (slot.parking.parked && callbackLeft(slot.parking.since))
            emptyInput(slot, slot.parking.port);
    }
    for (OutputSlot& slot : outputs_) {
        if (slot.parking.parked && callbackLeft(slot.parking.since))
            emptyOutput(slot, slot.parking.port);
    }
}

bool MidiJackBackend::waitForCycles(int count)
{
    return waitForCycles(count, cycles_.load());
}

bool MidiJackBackend::waitForCycles(int count, quint64 since)
{
    QElapsedTimer timer;
    timer.start();
    while (cycles_.load() - since < quint64(count)) {
        if (dead_.load() || timer.elapsed() > kDisposeWaitMs)
            return false;
        QThread::usleep(200);
    }
    return true;
}

int MidiJackBackend::createInputPort(MidiClientRef client, const QString& name, MidiReadProc read,
                                     void* portContext, MidiPortRef* port)
{
    *port = 0;
    if (client != kClientRef)
        return kMidiInvalidClient;
    int slot;
    if (const int status = registerInput(freePortName(name), read, portContext, &slot))
        return status;
    *port = endpoints_.newRef();
    ourPorts_.insert(*port, PortRecord{PortRecord::Input, slot, QString()});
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
    if (dead_.load())
        return kMidiNoServer;
    InputSlot& slot = inputs_[record->slot];
    {
        std::lock_guard<std::mutex> lock(slotMutex_);
        slot.sourceContext = sourceContext;
    }
    const int result = jack_connect(client_, info->address.toUtf8().constData(),
                                    jack_port_name(slot.port.load(std::memory_order_relaxed)));
    if (result == 0)
        waitForCycles(2); // what the source sends from now on reaches the port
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
    ourPorts_.insert(*port, PortRecord{PortRecord::Output, -1, name});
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
        releaseInput(record->slot);
    } else {
        // The JACK ports it sent through stay for the next output port to the same destination.
        for (OutputSlot& slot : outputs_) {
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
    if (dead_.load())
        return kMidiNoServer;
    int slot = destinationOutputs_.value(info->address, -1);
    if (slot >= 0 && owner != 0 && outputs_[slot].owner == 0) {
        if (outputs_[slot].name == name) {
            outputs_[slot].owner = owner; // taken over as it is
        } else {
            releaseOutput(slot); // a port of another name (a sysex send's own): ours is made below
            destinationOutputs_.remove(info->address);
            slot = -1;
        }
    }
    if (slot < 0) {
        // A port of this name that nobody sends through any more feeds another destination: the name
        // moves here.
        for (auto it = destinationOutputs_.begin(); owner != 0 && it != destinationOutputs_.end();) {
            const OutputSlot& other = outputs_[it.value()];
            if (other.owner != 0 || other.name != name) {
                ++it;
                continue;
            }
            releaseOutput(it.value());
            it = destinationOutputs_.erase(it);
        }
        const QString portName = freePortName(name);
        if (const int status = registerOutput(portName, &slot))
            return status;
        outputs_[slot].name = portName;
        outputs_[slot].destination = info->address;
        outputs_[slot].owner = owner;
        destinationOutputs_.insert(info->address, slot);
    }
    OutputSlot& output = outputs_[slot];
    if (!output.connected) {
        // After a setup change the connection is looked at again (it may have been taken away), which is
        // a read of the graph when it is still there.
        jack_port_t* port = output.port.load(std::memory_order_relaxed);
        const QByteArray address = info->address.toUtf8();
        if (!jack_port_connected_to(port, address.constData())) {
            const int result = jack_connect(client_, jack_port_name(port), address.constData());
            if (result != 0 && result != EEXIST)
                return kMidiUnknownEndpoint;
            if (result == 0)
                waitForCycles(2); // a new connection carries events only from a later cycle on
        }
        output.connected = true;
    }
    *index = slot;
    return kMidiOk;
}

int MidiJackBackend::queueShort(OutputSlot& slot, const quint8* data, int length)
{
    if (length <= 0)
        return kMidiSendFailed;
    const OutputHeader header{OutputHeader::Short, quint32(length)};
    if (jack_ringbuffer_write_space(slot.ring) < sizeof header + size_t(length))
        return kMidiOutOfResources;
    jack_ringbuffer_write(slot.ring, reinterpret_cast<const char*>(&header), sizeof header);
    jack_ringbuffer_write(slot.ring, reinterpret_cast<const char*>(data), size_t(length));
    return kMidiOk;
}

int MidiJackBackend::queueSysex(OutputSlot& slot, MidiSysexRequest* request)
{
    if (request->length == 0 || request->data == nullptr)
        return kMidiSendFailed;
    const OutputHeader header{OutputHeader::Sysex, quint32(sizeof request)};
    if (jack_ringbuffer_write_space(slot.ring) < sizeof header + sizeof request)
        return kMidiOutOfResources;
    request->complete.store(false);
    pendingSysex_.fetch_add(1);
    jack_ringbuffer_write(slot.ring, reinterpret_cast<const char*>(&header), sizeof header);
    jack_ringbuffer_write(slot.ring, reinterpret_cast<const char*>(&request), sizeof request);
    return kMidiOk;
}

int MidiJackBackend::send(MidiPortRef port, MidiObjectRef destination, const quint8* data, int length)
{
    auto record = ourPorts_.constFind(port);
    if (record == ourPorts_.cend() || record->kind != PortRecord::Output)
        return kMidiInvalidPort;
    int slot;
    if (const int status = outputFor(destination, record->name, port, &slot))
        return status;
    return queueShort(outputs_[slot], data, length);
}

int MidiJackBackend::sendSysex(MidiSysexRequest* request)
{
    // Through the port that feeds the destination already, or else one of its own.
    int slot;
    if (const int status = outputFor(request->destination, QStringLiteral("Output port"), 0, &slot))
        return status;
    return queueSysex(outputs_[slot], request);
}

// --- main thread: own endpoints ----------------------------------------------------------------------------

int MidiJackBackend::createSource(MidiClientRef client, const QString& name, MidiObjectRef* source)
{
    *source = 0;
    if (client != kClientRef)
        return kMidiInvalidClient;
    int slot;
    if (const int status = registerOutput(name, &slot))
        return status;
    *source = endpoints_.newRef();
    ownEndpoints_.insert(*source, PortRecord{PortRecord::Output, slot, QString()});
    return kMidiOk;
}

int MidiJackBackend::createDestination(MidiClientRef client, const QString& name, MidiReadProc read,
                                       void* context, MidiObjectRef* destination)
{
    *destination = 0;
    if (client != kClientRef)
        return kMidiInvalidClient;
    int slot;
    if (const int status = registerInput(name, read, context, &slot))
        return status;
    *destination = endpoints_.newRef();
    ownEndpoints_.insert(*destination, PortRecord{PortRecord::Input, slot, QString()});
    return kMidiOk;
}

int MidiJackBackend::sourceSend(MidiObjectRef source, const quint8* data, int length)
{
    auto record = ownEndpoints_.constFind(source);
    if (record == ownEndpoints_.cend() || record->kind != PortRecord::Output)
        return kMidiUnknownEndpoint;
    if (dead_.load())
        return kMidiNoServer;
    return queueShort(outputs_[record->slot], data, length);
}

int MidiJackBackend::sourceSendSysex(MidiObjectRef source, MidiSysexRequest* request)
{
    auto record = ownEndpoints_.constFind(source);
    if (record == ownEndpoints_.cend() || record->kind != PortRecord::Output)
        return kMidiUnknownEndpoint;
    if (dead_.load())
        return kMidiNoServer;
    return queueSysex(outputs_[record->slot], request);
}

int MidiJackBackend::disposeEndpoint(MidiObjectRef endpoint)
{
    auto record = ownEndpoints_.constFind(endpoint);
    if (record == ownEndpoints_.cend())
        return kMidiUnknownEndpoint;
    if (record->kind == PortRecord::Input)
        releaseInput(record->slot);
    else
        releaseOutput(record->slot);
    ownEndpoints_.erase(record);
    return kMidiOk;
}

bool MidiJackBackend::flushSysex(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (pendingSysex_.load() > 0) {
        if (dead_.load() || stopping_.load() || timer.elapsed() >= timeoutMs)
            return false;
        reclaimParked(); // the requests of a parked port come back once the callback has left it
        QThread::usleep(500);
    }
    return true;
}

void MidiJackBackend::applicationEnding()
{
    if (!flushSysex(10000))
        qCDebug(lcMidi, "JACK: %d sysex messages did not leave before the end", pendingSysex_.load());
    std::lock_guard<std::mutex> lock(notifierMutex_);
    notifier_.reset(); // with the notifications it still had to deliver
    notify_ = nullptr;
}

void MidiJackBackend::completeFinished()
{
    MidiSysexRequest* request = nullptr;
    while (jack_ringbuffer_read_space(completionRing_) >= sizeof request) {
        jack_ringbuffer_read(completionRing_, reinterpret_cast<char*>(&request), sizeof request);
        request->complete.store(true);
        if (request->completion)
            request->completion(request);
        pendingSysex_.fetch_sub(1);
    }
}

void MidiJackBackend::completeLeftovers()
{
    // Only once the client is gone and the receive thread has stopped: the parked slots go too.
    completeFinished();
    reclaimParked();
    for (int i = 0; i < kMaxOutputs; ++i) {
        if (outputs_[i].inUse)
            releaseOutput(i);
    }
}
