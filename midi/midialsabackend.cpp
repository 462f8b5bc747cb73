/*
 * Implements the MIDI backend on the ALSA sequencer with three sequencer clients: a nonblocking
 * input client whose ports receive, an output client used for sending and queries, and a watch
 * client subscribed to the system's announcements. A receive thread polls the input client and
 * hands each event's bytes to the port's reader under readersMutex_. A sysex thread takes queued
 * requests and sends them in paced 256-byte pieces under outputMutex_. The device lists are
 * rebuilt from a sequencer query on each sources() or destinations() call. Announcements reach the
 * main thread through a socket notifier and are merged into one setup-changed notification.
 * createClient must run before any port or endpoint is created.
 */
#include "midialsabackend.h"

#include "midialsaevent.h"
#include "midilog.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QtDebug>

#include <poll.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

// The only client handle handed out; the port and endpoint calls check against it.
constexpr MidiClientRef kClientRef = 1;
// The largest sysex piece in bytes, both for queued sysex and for the events sendBytes builds.
constexpr int kSysexChunk = 256;
// MIDI's wire speed is 3125 bytes a second; pieces leave no faster, so that the kernel's buffer in front
// of a slow device never overflows and drops bytes.
constexpr auto kSysexChunkPause = std::chrono::microseconds(kSysexChunk * 320);
// Ports created here describe themselves as generic MIDI ports belonging to an application.
constexpr unsigned int kPortType = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;

// Has alsa-lib's error handler signature and drops every message.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Opens the default sequencer in the given direction and names the client; returns null if the
// open fails.
snd_seq_t* openSequencer(int mode, int flags, const QString& name)
{
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", mode, flags) < 0)
        return nullptr;
    snd_seq_set_client_name(seq, name.toUtf8().constData());
    return seq;
}

} // namespace

std::unique_ptr<MidiAlsaBackend> MidiAlsaBackend::open(const QString& clientName)
{
    // Without a sequencer alsa-lib complains on stderr; that is an answer here, not an error.
    snd_lib_error_set_handler(quietAlsa);
    // The clients are opened in order, and each one only if the one before it opened.
    snd_seq_t* in = openSequencer(SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK, clientName);
    snd_seq_t* out =
        in ? openSequencer(SND_SEQ_OPEN_OUTPUT, 0, clientName + QStringLiteral(" out")) : nullptr;
    snd_seq_t* announce =
        out ? openSequencer(SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK, clientName + QStringLiteral(" watch"))
            : nullptr;
    // Restores alsa-lib's default error output once the opening is done.
    snd_lib_error_set_handler(nullptr);
    // A set announce proves all three clients opened; otherwise whichever did open is closed
    // before null is returned.
    if (announce == nullptr) {
        if (out)
            snd_seq_close(out);
        if (in)
            snd_seq_close(in);
        return nullptr;
    }
    // A write port on the watch client, hidden from others by NO_EXPORT and subscribed to the
    // system announce port, so that client and port changes arrive as events.
    const int port =
        snd_seq_create_simple_port(announce, "announce", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                   SND_SEQ_PORT_TYPE_APPLICATION);
    // The backend is still returned in this case; only the announcements are missing.
    if (port < 0 ||
        snd_seq_connect_from(announce, port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0)
        qCDebug(lcMidi,
                "ALSA: cannot follow the system's announcements; the port lists will not follow devices");
    std::unique_ptr<MidiAlsaBackend> backend(new MidiAlsaBackend(in, out, announce));
    backend->clientName_ = clientName;
    return backend;
}

MidiAlsaBackend::MidiAlsaBackend(snd_seq_t* in, snd_seq_t* out, snd_seq_t* announce)
    : in_(in), out_(out), announce_(announce), inClient_(snd_seq_client_id(in)),
      outClient_(snd_seq_client_id(out)), announceClient_(snd_seq_client_id(announce))
{
    // Both threads start here and run until stopping_ is set in the destructor, so everything they
    // touch must already be initialised.
    receiveThread_ = std::thread([this]() { receiveLoop(); });
    sysexThread_ = std::thread([this]() { sysexLoop(); });
}

MidiAlsaBackend::~MidiAlsaBackend()
{
    // Sysex still on its way (the quit commands) leaves before the sequencer is closed.
    if (!flushSysex(30000))
        qCDebug(lcMidi, "ALSA: %d sysex messages did not leave before the end", pendingSysex_.load());
    // Set only after the flush, so sysex queued in time is still sent; the receive loop notices it
    // within one 200 ms poll timeout.
    stopping_.store(true);
    sysexWake_.notify_all();
    // The sysex thread keeps sending queued jobs, with their pauses cut short, and returns only on
    // an empty queue.
    if (sysexThread_.joinable())
        sysexThread_.join();
    if (receiveThread_.joinable())
        receiveThread_.join();
    // Requests that never left are handed back so that their owners free them.
    for (const SysexJob& job : sysexJobs_) {
        if (job.request->completion)
            job.request->completion(job.request);
    }
    // The notifier goes before the watch client is closed, because it watches that client's
    // descriptor.
    announceNotifier_.reset();
    snd_seq_close(announce_);
    snd_seq_close(out_);
    snd_seq_close(in_);
}

QString MidiAlsaBackend::name() const
{
    return QStringLiteral("alsa");
}

// Keeps the backend's own three clients out of the announcement handling and out of the device
// lists.
bool MidiAlsaBackend::isOwnClient(int client) const
{
    return client == inClient_ || client == outClient_ || client == announceClient_;
}

// --- setup ------------------------------------------------------------------------------------------------

int MidiAlsaBackend::createClient(const QString&, MidiNotifyProc notify, void* context, MidiClientRef* client)
{
    // The callback is replaced on every call; the timer and the notifier are created only on the
    // first call.
    notify_ = notify;
    notifyContext_ = context;
    if (!clientCreated_) {
        // A zero-interval single-shot timer. Starting it again before it fires merges several
        // changes into one kMidiMsgSetupChanged call on a later pass of the event loop.
        coalesce_ = std::make_unique<QTimer>();
        coalesce_->setSingleShot(true);
        coalesce_->setInterval(0);
        QObject::connect(coalesce_.get(), &QTimer::timeout, [this]() {
            // notify_ is checked when the timer fires, so a disposeClient in between silences the
            // notification.
            if (notify_) {
                MidiNotification notification;
                notification.messageId = kMidiMsgSetupChanged;
                notify_(&notification, notifyContext_);
            }
        });
        struct pollfd descriptor;
        // Only the watch client's first poll descriptor is watched; if none is returned, no
        // announcements are followed.
        if (snd_seq_poll_descriptors(announce_, &descriptor, 1, POLLIN) == 1) {
            announceNotifier_ = std::make_unique<QSocketNotifier>(descriptor.fd, QSocketNotifier::Read);
            QObject::connect(announceNotifier_.get(), &QSocketNotifier::activated,
                             [this]() { announcementsArrived(); });
        }
        clientCreated_ = true;
    }
    *client = kClientRef;
    return kMidiOk;
}

void MidiAlsaBackend::disposeClient(MidiClientRef client)
{
    // Any other handle is ignored; the timer and the notifier stay, so a later createClient reuses
    // them.
    if (client != kClientRef)
        return;
    notify_ = nullptr;
    notifyContext_ = nullptr;
    if (coalesce_)
        coalesce_->stop();
}

void MidiAlsaBackend::announcementsArrived()
{
    // Drain everything pending: a device arriving announces its client and each port; one notification.
    bool changed = false;
    snd_seq_event_t* event = nullptr;
    for (;;) {
        // The watch client is nonblocking, so the loop ends with a negative result once the queue
        // is empty.
        const int result = snd_seq_event_input(announce_, &event);
        if (result == -ENOSPC) {
            changed = true; // announcements were lost: rebuild anyway
            continue;
        }
        if (result < 0 || event == nullptr)
            break;
        // alsaForgetAnnounced reports whether an event changed the object table; events about the
        // backend's own clients are skipped.
        if (!isOwnClient(event->data.addr.client) && alsaForgetAnnounced(objects_, *event))
            changed = true;
    }
    // Without coalesce_ (before createClient, or after applicationEnding), changes are not
    // reported.
    if (changed && coalesce_)
        coalesce_->start();
}

void MidiAlsaBackend::refresh()
{
    // Every object found in this pass is put between beginRefresh and endRefresh.
    objects_.beginRefresh();
    // Counts the clients seen so far under each name in this pass.
    QHash<QString, int> sameName;

    snd_seq_client_info_t* clientInfo;
    snd_seq_port_info_t* portInfo;
    // alsa-lib info records on the stack; client -1 makes the first query return the first client.
    snd_seq_client_info_alloca(&clientInfo);
    snd_seq_port_info_alloca(&portInfo);
    snd_seq_client_info_set_client(clientInfo, -1);
    // The queries go through out_ and hold outputMutex_, like the sending code does.
    std::lock_guard<std::mutex> lock(outputMutex_);
    while (snd_seq_query_next_client(out_, clientInfo) >= 0) {
        const int client = snd_seq_client_info_get_client(clientInfo);
        if (client == SND_SEQ_CLIENT_SYSTEM || isOwnClient(client))
            continue;
        const QString clientName = QString::fromUtf8(snd_seq_client_info_get_name(clientInfo));
        // Two devices of one kind carry one name: the order of appearance tells them apart.
        const QString identity = clientName + QLatin1Char('#') + QString::number(sameName[clientName]++);
        // A handle lives while the client keeps its number and name; its unique id lives on.
        const QString deviceKey = QStringLiteral("C %1 %2").arg(client).arg(clientName);
        Object object;
        object.type = MidiObjectType::Device;
        object.client = client;
        object.name = clientName;
        // The unique id is derived from the name-and-order identity, so it stays the same when the
        // client gets a new number; example: a second client named Synth uses "alsa device
        // Synth#1".
        object.uniqueId = midiStableId(QStringLiteral("alsa device ") + identity);
        // put returns the handle for deviceKey, which becomes the parent of this client's
        // entities.
        const MidiObjectRef device = objects_.put(deviceKey, object);

        snd_seq_port_info_set_client(portInfo, client);
        // Port -1 makes the query start at the client's first port.
        snd_seq_port_info_set_port(portInfo, -1);
        while (snd_seq_query_next_port(out_, portInfo) >= 0) {
            const unsigned int caps = snd_seq_port_info_get_capability(portInfo);
            if (caps & SND_SEQ_PORT_CAP_NO_EXPORT)
                continue;
            const int port = snd_seq_port_info_get_port(portInfo);
            const QString portName = QString::fromUtf8(snd_seq_port_info_get_name(portInfo));
            const QString portIdentity = identity + QStringLiteral(":%1:").arg(port) + portName;
            const QString base =
                QStringLiteral("%1 %2:%3 %4").arg(deviceKey).arg(client).arg(port).arg(portName);

            // One Object record is reused, so type, port, name, uniqueId and parent are set again
            // before each put.
            object.type = MidiObjectType::Entity;
            object.port = port;
            object.name = portName;
            object.uniqueId = midiStableId(QStringLiteral("alsa entity ") + portIdentity);
            object.parent = device;
            const MidiObjectRef entity = objects_.put(QStringLiteral("E ") + base, object);
            // A port's source and destination hang below its entity.
            object.parent = entity;
            const unsigned int readable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
            const unsigned int writable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
            // A port counts as a source only if it is both readable and subscribable for reading;
            // a port with both sets of capabilities gives a source and a destination.
            if ((caps & readable) == readable) {
                object.type = MidiObjectType::Source;
                object.uniqueId = midiStableId(QStringLiteral("alsa source ") + portIdentity);
                objects_.put(QStringLiteral("S ") + base, object);
            }
            if ((caps & writable) == writable) {
                object.type = MidiObjectType::Destination;
                object.uniqueId = midiStableId(QStringLiteral("alsa destination ") + portIdentity);
                objects_.put(QStringLiteral("D ") + base, object);
            }
        }
    }
    objects_.endRefresh();
}

QList<MidiObjectRef> MidiAlsaBackend::sources()
{
    // Every call queries the sequencer again, so the lists follow the current devices.
    refresh();
    return objects_.sources();
}

QList<MidiObjectRef> MidiAlsaBackend::destinations()
{
    refresh();
    return objects_.destinations();
}

MidiObjectType MidiAlsaBackend::objectType(MidiObjectRef object)
{
    // The backend's own endpoints live in ownEndpoints_, not in objects_; one created with input
    // set is a destination.
    auto own = ownEndpoints_.constFind(object);
    if (own != ownEndpoints_.cend())
        return own->input ? MidiObjectType::Destination : MidiObjectType::Source;
    return objects_.type(object);
}

QString MidiAlsaBackend::objectName(MidiObjectRef object)
{
    return objects_.name(object);
}

qint32 MidiAlsaBackend::uniqueId(MidiObjectRef object)
{
    return objects_.uniqueId(object);
}

MidiObjectRef MidiAlsaBackend::findByUniqueId(qint32 uniqueId)
{
    return objects_.findByUniqueId(uniqueId);
}

MidiObjectRef MidiAlsaBackend::endpointEntity(MidiObjectRef endpoint)
{
    // Endpoint, entity and device form a parent chain in objects_, so both lookups read the
    // parent.
    return objects_.parent(endpoint);
}

MidiObjectRef MidiAlsaBackend::entityDevice(MidiObjectRef entity)
{
    return objects_.parent(entity);
}

int MidiAlsaBackend::deviceEntityCount(MidiObjectRef device)
{
    return objects_.entityCount(device);
}

QList<qint32> MidiAlsaBackend::connections(MidiObjectRef)
{
    // No connection information is reported; the list is empty.
    return {};
}

// --- receiving ------------------------------------------------------------------------------------------

void MidiAlsaBackend::receiveLoop()
{
    const int count = snd_seq_poll_descriptors_count(in_, POLLIN);
    // The vector gets at least one slot, so data() is usable even when the count is zero.
    std::vector<struct pollfd> descriptors(size_t(qMax(count, 1)));
    snd_seq_poll_descriptors(in_, descriptors.data(), unsigned(count), POLLIN);
    while (!stopping_.load()) {
        // The 200 ms timeout bounds how long stopping_ can go unnoticed; a timeout or an error
        // just loops again.
        if (poll(descriptors.data(), nfds_t(count), 200) <= 0)
            continue;
        snd_seq_event_t* event = nullptr;
        for (;;) {
            // in_ is nonblocking, so this drains every pending event and ends on an empty queue.
            const int result = snd_seq_event_input(in_, &event);
            if (result == -ENOSPC) {
                qCDebug(lcMidi, "ALSA: input overrun, events were lost");
                continue;
            }
            if (result < 0 || event == nullptr)
                break;
            const QByteArray bytes = alsaEventToBytes(*event);
            // Events that give no MIDI bytes are skipped.
            if (bytes.isEmpty())
                continue;
            // Held while the callback runs: disposing of the port waits for it.
            std::lock_guard<std::mutex> lock(readersMutex_);
            // The reader is found by the ALSA port the event was addressed to.
            auto reader = readers_.constFind(event->dest.port);
            if (reader == readers_.cend() || reader->read == nullptr)
                continue;
            midiReadOne(reader->read, reinterpret_cast<const quint8*>(bytes.constData()),
                        quint32(bytes.size()), reader->context, reader->sourceContext);
        }
    }
}

// --- ports ------------------------------------------------------------------------------------------------

int MidiAlsaBackend::createInputPort(MidiClientRef client, const QString& name, MidiReadProc read,
                                     void* portContext, MidiPortRef* port)
{
    *port = 0;
    // A port needs a created client with the one valid handle.
    if (client != kClientRef || !clientCreated_)
        return kMidiInvalidClient;
    // A port on the input client that others may write to and subscribe to, so that sources can be
    // connected to it.
    const int alsaPort = snd_seq_create_simple_port(
        in_, name.toUtf8().constData(), SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE, kPortType);
    if (alsaPort < 0)
        return kMidiOutOfResources;
    {
        // Registered under readersMutex_, because the receive thread reads readers_.
        std::lock_guard<std::mutex> lock(readersMutex_);
        readers_.insert(alsaPort, Reader{read, portContext, nullptr});
    }
    *port = objects_.newRef();
    ports_.insert(*port, OwnPort{true, alsaPort});
    return kMidiOk;
}

int MidiAlsaBackend::connectSource(MidiPortRef port, MidiObjectRef source, void* sourceContext)
{
    auto own = ports_.constFind(port);
    // Only input ports created here can be connected.
    if (own == ports_.cend() || !own->input)
        return kMidiInvalidPort;
    const Object object = objects_.value(source);
    if (object.type != MidiObjectType::Source)
        return kMidiUnknownEndpoint;
    {
        std::lock_guard<std::mutex> lock(readersMutex_);
        // One source context per port: connecting a second source replaces the context of the
        // first.
        readers_[own->alsaPort].sourceContext = sourceContext;
    }
    // Subscribes this port to the source's client and port; a failure is reported as an unknown
    // endpoint.
    return snd_seq_connect_from(in_, own->alsaPort, object.client, object.port) < 0 ? kMidiUnknownEndpoint
                                                                                    : kMidiOk;
}

int MidiAlsaBackend::createOutputPort(MidiClientRef client, const QString& name, MidiPortRef* port)
{
    *port = 0;
    if (client != kClientRef || !clientCreated_)
        return kMidiInvalidClient;
    int alsaPort;
    {
        // Port creation on out_ is serialised with sending, which also uses out_.
        std::lock_guard<std::mutex> lock(outputMutex_);
        alsaPort = snd_seq_create_simple_port(out_, name.toUtf8().constData(),
                                              SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ, kPortType);
    }
    if (alsaPort < 0)
        return kMidiOutOfResources;
    *port = objects_.newRef();
    ports_.insert(*port, OwnPort{false, alsaPort});
    return kMidiOk;
}

// An input port first leaves the receive thread's table, so no event is handed to a port that is gone.
void MidiAlsaBackend::deleteAlsaPort(int alsaPort, bool input)
{
    if (input) {
        {
            std::lock_guard<std::mutex> lock(readersMutex_);
            readers_.remove(alsaPort);
        }
        snd_seq_delete_simple_port(in_, alsaPort);
    } else {
        std::lock_guard<std::mutex> lock(outputMutex_);
        snd_seq_delete_simple_port(out_, alsaPort);
    }
}

int MidiAlsaBackend::disposePort(MidiPortRef port)
{
    // Unknown handles are refused; the ALSA port is deleted before its handle is erased.
    auto own = ports_.constFind(port);
    if (own == ports_.cend())
        return kMidiInvalidPort;
    deleteAlsaPort(own->alsaPort, own->input);
    ports_.erase(own);
    return kMidiOk;
}

// --- sending ----------------------------------------------------------------------------------------------

int MidiAlsaBackend::output(snd_seq_event_t* event, int sourcePort, int destClient, int destPort)
{
    snd_seq_ev_set_source(event, sourcePort);
    // A negative client sends to every subscriber of the source port, as the own sources do;
    // otherwise the event goes straight to the given client and port.
    if (destClient < 0)
        snd_seq_ev_set_subs(event);
    else
        snd_seq_ev_set_dest(event, destClient, destPort);
    // Direct delivery: the event is not scheduled on a queue.
    snd_seq_ev_set_direct(event);
    return snd_seq_event_output_direct(out_, event) < 0 ? kMidiSendFailed : kMidiOk;
}

int MidiAlsaBackend::sendBytes(int sourcePort, int destClient, int destPort, const quint8* data, int length)
{
    // The bytes are split into events, with sysex in pieces of up to 256 bytes; bytes that give no
    // event fail the send.
    QVector<snd_seq_event_t> events = alsaEventsFromBytes(data, length, kSysexChunk);
    if (events.isEmpty())
        return kMidiSendFailed;
    // The lock is held across all events of the message, so another sender cannot slip events in
    // between them.
    std::lock_guard<std::mutex> lock(outputMutex_);
    for (snd_seq_event_t& event : events) {
        // Stops at the first failure; events already sent stay sent.
        if (const int status = output(&event, sourcePort, destClient, destPort))
            return status;
    }
    return kMidiOk;
}

int MidiAlsaBackend::send(MidiPortRef port, MidiObjectRef destination, const quint8* data, int length)
{
    auto own = ports_.constFind(port);
    if (own == ports_.cend() || own->input)
        return kMidiInvalidPort;
    const Object object = objects_.value(destination);
    if (object.type != MidiObjectType::Destination)
        return kMidiUnknownEndpoint;
    return sendBytes(own->alsaPort, object.client, object.port, data, length);
}

int MidiAlsaBackend::queueSysex(const SysexJob& job)
{
    // Empty requests are refused before they count as pending.
    if (job.request->data == nullptr || job.request->length == 0)
        return kMidiSendFailed;
    // complete stays false until the sysex thread has sent the last piece.
    job.request->complete.store(false);
    // Counted before queueing, so flushSysex cannot see zero while a job is waiting in the queue.
    pendingSysex_.fetch_add(1);
    {
        std::lock_guard<std::mutex> lock(sysexMutex_);
        sysexJobs_.push_back(job);
    }
    sysexWake_.notify_all();
    return kMidiOk;
}

int MidiAlsaBackend::sendSysex(MidiSysexRequest* request)
{
    const Object object = objects_.value(request->destination);
    if (object.type != MidiObjectType::Destination)
        return kMidiUnknownEndpoint;
    // Sysex leaves from a port of its own, created with the first send.
    if (sysexPort_ < 0) {
        std::lock_guard<std::mutex> lock(outputMutex_);
        // Created once and reused for every sysex to a destination; a failure leaves sysexPort_
        // negative, so the next send tries again.
        sysexPort_ = snd_seq_create_simple_port(
            out_, "Sysex port", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ, kPortType);
        if (sysexPort_ < 0)
            return kMidiOutOfResources;
    }
    return queueSysex(SysexJob{request, object.client, object.port, sysexPort_});
}

void MidiAlsaBackend::sysexLoop()
{
    for (;;) {
        SysexJob job;
        {
            std::unique_lock<std::mutex> lock(sysexMutex_);
            // Woken by a new job or by stopping; the predicate guards against spurious wakeups.
            sysexWake_.wait(lock, [this]() { return stopping_.load() || !sysexJobs_.empty(); });
            if (sysexJobs_.empty())
                return; // stopping, nothing left
            // The job is taken out under sysexMutex_ and sent without that lock, so queueSysex
            // never waits for a send.
            job = sysexJobs_.front();
            sysexJobs_.pop_front();
        }
        MidiSysexRequest* request = job.request;
        // Example: 600 bytes leave as pieces of 256, 256 and 88, with a pause after each of the
        // first two only.
        for (quint32 at = 0; at < request->length; at += kSysexChunk) {
            snd_seq_event_t event;
            std::memset(&event, 0, sizeof event);
            event.type = SND_SEQ_EVENT_SYSEX;
            const quint32 size = qMin(quint32(kSysexChunk), request->length - at);
            // The event points into the request's own data, so the request must stay alive until
            // its completion runs.
            snd_seq_ev_set_sysex(&event, size, const_cast<quint8*>(request->data + at));
            {
                std::lock_guard<std::mutex> lock(outputMutex_);
                // Each piece takes outputMutex_ on its own, so other messages can go out between
                // the pieces of one sysex.
                if (output(&event, job.sourcePort, job.destClient, job.destPort) != kMidiOk)
                    qCDebug(lcMidi, "ALSA: a piece of a sysex message could not be sent");
            }
            if (at + size < request->length) {
                std::unique_lock<std::mutex> lock(sysexMutex_);
                // Paced; an ending program cuts the pause short but still sends every piece.
                sysexWake_.wait_for(lock, kSysexChunkPause, [this]() { return stopping_.load(); });
            }
        }
        {
            std::lock_guard<std::mutex> lock(outputMutex_);
            // Drains out_'s output buffer before the request is reported complete.
            snd_seq_drain_output(out_);
        }
        // complete and completion run on the sysex thread, not on the thread that queued the
        // request.
        request->complete.store(true);
        if (request->completion)
            request->completion(request);
        // Decremented last, so flushSysex returns only after the completion has run.
        pendingSysex_.fetch_sub(1);
    }
}

// --- own endpoints ----------------------------------------------------------------------------------------

int MidiAlsaBackend::createSource(MidiClientRef client, const QString& name, MidiObjectRef* source)
{
    *source = 0;
    if (client != kClientRef || !clientCreated_)
        return kMidiInvalidClient;
    int alsaPort;
    {
        std::lock_guard<std::mutex> lock(outputMutex_);
        // An own source is a readable, subscribable port on the output client; what it sends goes
        // to all its subscribers.
        alsaPort = snd_seq_create_simple_port(out_, name.toUtf8().constData(),
                                              SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ, kPortType);
    }
    if (alsaPort < 0)
        return kMidiOutOfResources;
    *source = objects_.newRef();
    // Kept in ownEndpoints_, apart from ports_, so a source handle is not accepted as an output
    // port.
    ownEndpoints_.insert(*source, OwnPort{false, alsaPort});
    return kMidiOk;
}

int MidiAlsaBackend::createDestination(MidiClientRef client, const QString& name, MidiReadProc read,
                                       void* context, MidiObjectRef* destination)
{
    *destination = 0;
    if (client != kClientRef || !clientCreated_)
        return kMidiInvalidClient;
    // An own destination receives like an input port: a writable port on in_ with a reader and no
    // source context.
    const int alsaPort = snd_seq_create_simple_port(
        in_, name.toUtf8().constData(), SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE, kPortType);
    if (alsaPort < 0)
        return kMidiOutOfResources;
    {
        std::lock_guard<std::mutex> lock(readersMutex_);
        readers_.insert(alsaPort, Reader{read, context, nullptr});
    }
    *destination = objects_.newRef();
    ownEndpoints_.insert(*destination, OwnPort{true, alsaPort});
    return kMidiOk;
}

int MidiAlsaBackend::sourceSend(MidiObjectRef source, const quint8* data, int length)
{
    auto own = ownEndpoints_.constFind(source);
    if (own == ownEndpoints_.cend() || own->input)
        return kMidiUnknownEndpoint;
    // Client -1 sends to every subscriber of the source.
    return sendBytes(own->alsaPort, -1, -1, data, length);
}

int MidiAlsaBackend::sourceSendSysex(MidiObjectRef source, MidiSysexRequest* request)
{
    auto own = ownEndpoints_.constFind(source);
    if (own == ownEndpoints_.cend() || own->input)
        return kMidiUnknownEndpoint;
    // Queued like any other sysex, but addressed to the source's subscribers.
    return queueSysex(SysexJob{request, -1, -1, own->alsaPort});
}

int MidiAlsaBackend::disposeEndpoint(MidiObjectRef endpoint)
{
    auto own = ownEndpoints_.constFind(endpoint);
    if (own == ownEndpoints_.cend())
        return kMidiUnknownEndpoint;
    // Shares deleteAlsaPort with disposePort, so a destination's reader is removed before its
    // port.
    deleteAlsaPort(own->alsaPort, own->input);
    ownEndpoints_.erase(own);
    return kMidiOk;
}

bool MidiAlsaBackend::flushSysex(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // pendingSysex_ counts the jobs that are queued or being sent; this checks it every
    // millisecond until it reaches zero or the timeout runs out.
    while (pendingSysex_.load() > 0) {
        if (timer.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(1);
    }
    return true;
}

void MidiAlsaBackend::applicationEnding()
{
    // Pending sysex is sent first, while the program still runs.
    if (!flushSysex(30000))
        qCDebug(lcMidi, "ALSA: %d sysex messages did not leave before the end", pendingSysex_.load());
    // After this, announcements are no longer watched and no setup change is reported.
    announceNotifier_.reset();
    coalesce_.reset();
    notify_ = nullptr;
}
