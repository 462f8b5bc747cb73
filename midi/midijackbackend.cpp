#include "midijackbackend.h"

#include "midijackerrorlog.h"
#include "midilog.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QSet>
#include <QThread>
#include <QtDebug>

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

namespace {

constexpr MidiClientRef kClientRef = 1;
void quiet(const char*) {}

// Asking for a server that is not there makes libjack complain on stderr; that is an answer here.
jack_client_t* openQuietly(const QString& clientName, jack_status_t* status)
{
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    jack_client_t* client = jack_client_open(clientName.toUtf8().constData(), JackNoStartServer, status);
    MidiJackErrorLog::install();
    return client;
}

bool threadRuns(pid_t thread)
{
    return thread != 0 && ::access(("/proc/self/task/" + std::to_string(thread)).c_str(), F_OK) == 0;
}

} // namespace

std::unique_ptr<MidiJackBackend> MidiJackBackend::open(const QString& clientName, size_t receiveRingBytes)
{
    std::unique_ptr<MidiJackSlots> table;
    jack_status_t status;
    Link* link = connect(clientName, receiveRingBytes, &table, &status);
    if (link == nullptr) {
        qCDebug(lcMidi, "JACK: no server answers (status 0x%x)", unsigned(status));
        return nullptr;
    }
    std::unique_ptr<MidiJackBackend> backend(new MidiJackBackend(link, std::move(table), receiveRingBytes));
    backend->requestedName_ = clientName;
    return backend;
}

MidiJackBackend::Link* MidiJackBackend::connect(const QString& clientName, size_t receiveRingBytes,
                                                std::unique_ptr<MidiJackSlots>* table, jack_status_t* status)
{
    jack_client_t* client = openQuietly(clientName, status);
    if (client == nullptr)
        return nullptr;
    auto* link = new Link;
    link->client = client;
    *table = std::make_unique<MidiJackSlots>(client, link->dead, receiveRingBytes);
    link->table = table->get();
    jack_set_process_callback(client, MidiJackSlots::processCallback, link->table);
    jack_set_port_registration_callback(client, portRegistrationCallback, link);
    jack_set_port_rename_callback(client, portRenameCallback, link);
    jack_set_client_registration_callback(client, clientRegistrationCallback, link);
    jack_on_shutdown(client, shutdownCallback, link);
    if (jack_activate(client) != 0) {
        qCDebug(lcMidi, "JACK: the client could not be activated");
        // Not active, so no callback runs; a server that went meanwhile may still hold the client.
        if (!link->dead.load()) {
            jack_client_close(client);
            table->reset();
            delete link;
        } else {
            MidiJackSlots::abandon(std::move(*table));
            keep(link);
        }
        return nullptr;
    }
    return link;
}

int MidiJackBackend::endWaitMs(jack_client_t* client)
{
    // Three cycles (the one running and the two waited for), each given three periods on a busy machine;
    // never less than the usual bound.
    const double rate = qMax<jack_nframes_t>(1, jack_get_sample_rate(client));
    const int periodMs = int(1000.0 * jack_get_buffer_size(client) / rate) + 1;
    return qMax(MidiJackSlots::kWaitMs, 3 * 3 * periodMs);
}

void MidiJackBackend::keep(Link* link)
{
    // Never destroyed, not even at exit, where libjack's threads may still run; reachable, so that no leak
    // check takes it for lost.
    static std::mutex mutex;
    static auto* kept = new std::vector<Link*>;
    std::lock_guard<std::mutex> lock(mutex);
    kept->push_back(link);
}

MidiJackBackend::MidiJackBackend(Link* link, std::unique_ptr<MidiJackSlots> table, size_t receiveRingBytes)
    : client_(link->client), clientName_(QString::fromUtf8(jack_get_client_name(link->client))),
      receiveRingBytes_(receiveRingBytes), link_(link), slots_(std::move(table))
{
    {
        std::lock_guard<std::mutex> lock(link_->ownerMutex);
        link_->owner = this;
        dead_.store(link_->dead.load());
    }
    receiveThread_ = std::thread([this, table = slots_.get()]() { receiveLoop(table); });
}

MidiJackBackend::~MidiJackBackend()
{
    stopReconnecting();
    {
        // A callback inside the backend is waited for; none reaches it from now on.
        std::lock_guard<std::mutex> lock(link_->ownerMutex);
        link_->owner = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(notifierMutex_);
        notifier_.reset();
    }
    // Sysex still on its way (the quit commands) leaves before the client goes.
    if (!flushSysex(10000))
        qCDebug(lcMidi, "JACK: %d sysex messages did not leave before the end", slots_->pendingSysex());
    // What the last cycles wrote reaches the receivers before our ports go. A receiver reads it in a cycle
    // that may end after ours (on PipeWire, a cycle later), and on a loaded machine the cycles of a long
    // period outlast the usual bound: the wait is bounded by the server's period.
    if (!link_->dead.load() && !slots_->waitForCycles(2, endWaitMs(client_)))
        qCDebug(lcMidi, "JACK: the last cycles did not end before the client closes; what they carry may not "
                        "arrive");
    const bool left = slots_->stop();
    if (link_->dead.load()) {
        // The server has gone. libjack's close would not reliably stop the process thread now (and can
        // crash inside libjack), so the thread may still come back to our slots, and libjack's other
        // thread to the link: everything they may touch stays as it is, and nothing is completed or freed.
        qCDebug(lcMidi, "JACK: the server has gone; the client's ports and sysex messages are left as they "
                        "are");
        stopReceiving();
        MidiJackSlots::abandon(std::move(slots_));
        keep(link_);
        return;
    }
    if (!left)
        qCDebug(lcMidi, "JACK: the process callback did not leave before the end");
    // Closing stops the process thread, cancelling it wherever it stands when it did not leave.
    jack_client_close(client_);
    stopReceiving();
    slots_->clientClosed();
    delete link_; // no callback runs after the close
}

void MidiJackBackend::stopReceiving()
{
    slots_->wake();
    if (receiveThread_.joinable())
        receiveThread_.join();
}

QString MidiJackBackend::clientName() const
{
    return clientName_;
}

QStringList MidiJackBackend::ownPortNames() const
{
    QStringList names;
    if (dead_.load())
        return names;
    const char** ports =
        jack_get_ports(client_, (clientName_ + QStringLiteral(":.*")).toUtf8().constData(), nullptr, 0);
    for (const char** p = ports; p != nullptr && *p != nullptr; ++p)
        names.append(QString::fromUtf8(*p).mid(clientName_.size() + 1));
    jack_free(ports);
    names.sort();
    return names;
}

quint64 MidiJackBackend::droppedEvents() const
{
    return slots_->droppedEvents();
}

quint64 MidiJackBackend::droppedBytes() const
{
    return slots_->droppedBytes();
}

QString MidiJackBackend::name() const
{
    return QStringLiteral("jack");
}

bool MidiJackBackend::serverRunning() const
{
    return !dead_.load() || reopening_.load();
}

// --- notification threads ------------------------------------------------------------------------------

void MidiJackBackend::portRegistrationCallback(quint32 port, int registered, void* arg)
{
    auto* link = static_cast<Link*>(arg);
    link->notificationThread.store(::gettid(), std::memory_order_relaxed);
    jack_port_t* p = jack_port_by_id(link->client, port);
    if (p == nullptr || jack_port_is_mine(link->client, p))
        return;
    if (registered) {
        const char* type = jack_port_type(p);
        if (type != nullptr && std::strcmp(type, JACK_DEFAULT_MIDI_TYPE) != 0)
            return;
    }
    // A withdrawn port's type is not to be trusted any more (its id may be taken again already); a
    // withdrawal of a port that was never ours to list costs nothing.
    const QString name = QString::fromUtf8(jack_port_name(p));
    std::lock_guard<std::mutex> lock(link->ownerMutex);
    if (link->owner)
        link->owner->announce(registered ? Announcement::PortRegistered : Announcement::PortUnregistered,
                              name);
}

void MidiJackBackend::portRenameCallback(quint32, const char* oldName, const char* newName, void* arg)
{
    auto* link = static_cast<Link*>(arg);
    std::lock_guard<std::mutex> lock(link->ownerMutex);
    if (link->owner)
        link->owner->announce(Announcement::PortRenamed, QString::fromUtf8(oldName),
                              QString::fromUtf8(newName));
}

void MidiJackBackend::clientRegistrationCallback(const char* name, int registered, void* arg)
{
    // A client that closes takes its ports off the list without announcing them one by one.
    auto* link = static_cast<Link*>(arg);
    link->notificationThread.store(::gettid(), std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(link->ownerMutex);
    if (link->owner)
        link->owner->announce(registered ? Announcement::ClientRegistered : Announcement::ClientUnregistered,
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

void MidiJackBackend::shutdownCallback(void* arg)
{
    // The backend may be ending meanwhile: it sees the link dead and keeps the link and the slot table
    // (which the process thread may still be in), and it is reached only through the link's owner.
    auto* link = static_cast<Link*>(arg);
    link->shutdownThread.store(::gettid());
    link->dead.store(true);
#ifdef TARSIN_JACK_STALL_POINT
    if (shutdownStallPoint)
        shutdownStallPoint(false);
#endif
    link->table->wake();
    {
        std::lock_guard<std::mutex> lock(link->ownerMutex);
        if (link->owner) {
            link->owner->dead_.store(true);
            link->owner->setupChanged();
        }
    }
#ifdef TARSIN_JACK_STALL_POINT
    if (shutdownStallPoint)
        shutdownStallPoint(true);
#endif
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
    if (dead_.load() && !reconnect_) {
        qCWarning(lcMidi,
                  "JACK: the MIDI server has stopped; the editor connects again once a server answers");
        startReconnecting();
    }
    for (MidiJackSlots::OutputSlot& slot : slots_->outputs())
        slot.connected = false;
    if (notify_) {
        MidiNotification notification;
        notification.messageId = kMidiMsgSetupChanged;
        notify_(&notification, notifyContext_);
    }
}

// --- receive thread ------------------------------------------------------------------------------------

void MidiJackBackend::receiveLoop(MidiJackSlots* table)
{
    std::vector<quint8> bytes;
    while (!table->stopping()) {
        table->waitForWork(200);
        table->completeFinished();
        table->deliverReceived(bytes);
        table->reportDropped();
    }
}

// --- a new client after the server has gone ------------------------------------------------------------

void MidiJackBackend::startReconnecting(jack_client_t* stalled)
{
    reconnect_ = std::make_shared<Reconnect>();
    reconnect_->backend = this;
    reconnect_->stalled = stalled;
    if (stalled == nullptr)
        reconnect_->deadThreads = {link_->notificationThread.load(), link_->shutdownThread.load()};
    {
        std::lock_guard<std::mutex> lock(notifierMutex_);
        reconnect_->receiver = notifier_.get();
    }
    reconnectThread_ = std::thread(reconnectLoop, reconnect_, requestedName_, receiveRingBytes_);
}

void MidiJackBackend::reconnectLoop(std::shared_ptr<Reconnect> state, QString clientName,
                                    size_t receiveRingBytes)
{
    std::unique_lock<std::mutex> lock(state->mutex);
    if (jack_client_t* stalled = std::exchange(state->stalled, nullptr)) {
        // Its link and slot table are kept by the backend as a dead client's; only libjack's close, which
        // may wait for the server, is left to this thread.
        lock.unlock();
        jack_client_close(stalled);
        lock.lock();
    }
    // The dead client's threads may still be inside libjack's shutdown. The first open cleans that client
    // up and cancels its threads wherever they are, and one cancelled while it holds a lock of libjack's
    // leaves every later open that reaches a server waiting on that lock for good. They end on their own
    // once they have seen the server's end, so the first try waits for that, though not for ever.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadThreadsMs);
    while (!state->stop && std::any_of(state->deadThreads.begin(), state->deadThreads.end(), threadRuns)) {
#ifdef TARSIN_JACK_STALL_POINT
        if (reconnectPoint)
            reconnectPoint();
#endif
        if (std::chrono::steady_clock::now() >= giveUp) {
            qCWarning(lcMidi,
                      "JACK: a thread of the client whose server has gone still runs after %d ms; the "
                      "editor tries to connect anyway",
                      kDeadThreadsMs);
            break;
        }
        state->wake.wait_for(lock, std::chrono::milliseconds(kDeadThreadsPollMs),
                             [&] { return state->stop; });
    }
    while (!state->stop) {
#ifdef TARSIN_JACK_STALL_POINT
        if (reconnectPoint)
            reconnectPoint();
#endif
        lock.unlock();
        std::unique_ptr<MidiJackSlots> table;
        jack_status_t status;
        Link* link = connect(clientName, receiveRingBytes, &table, &status);
        lock.lock();
        if (link != nullptr) {
            if (state->stop || state->receiver == nullptr) {
                lock.unlock();
                jack_client_close(link->client);
                table.reset();
                delete link;
                lock.lock();
                break;
            }
            state->opened = link;
            state->openedTable = std::move(table);
            // Runs on the main thread while the receiver exists, and so the backend.
            MidiJackBackend* backend = state->backend;
            QMetaObject::invokeMethod(
                state->receiver, [backend]() { backend->takeOpenedClient(); }, Qt::QueuedConnection);
            break;
        }
        state->wake.wait_for(lock, std::chrono::milliseconds(kReconnectMs), [&] { return state->stop; });
    }
    state->finished = true;
    state->wake.notify_all();
}

void MidiJackBackend::stopReconnecting()
{
    if (!reconnect_)
        return;
    Link* opened = nullptr;
    std::unique_ptr<MidiJackSlots> openedTable;
    bool finished;
    {
        std::unique_lock<std::mutex> lock(reconnect_->mutex);
        reconnect_->stop = true;
        reconnect_->receiver = nullptr;
        reconnect_->wake.notify_all();
        // An open that hangs on a server that does not answer is not waited for long.
        finished =
            reconnect_->wake.wait_for(lock, std::chrono::seconds(2), [this] { return reconnect_->finished; });
        opened = reconnect_->opened;
        reconnect_->opened = nullptr;
        openedTable = std::move(reconnect_->openedTable);
    }
    if (finished)
        reconnectThread_.join();
    else
        reconnectThread_.detach(); // it touches nothing but the common state, which it holds
    reconnect_.reset();
    if (opened != nullptr) {
        std::lock_guard<std::mutex> lock(opened->ownerMutex); // the client's callbacks reach nothing
        opened->owner = nullptr;
    }
    if (opened != nullptr && !opened->dead.load()) {
        jack_client_close(opened->client);
        openedTable.reset();
        delete opened;
    } else if (opened != nullptr) {
        MidiJackSlots::abandon(std::move(openedTable));
        keep(opened);
    }
}

void MidiJackBackend::takeOpenedClient()
{
    if (!reconnect_)
        return;
    Link* link = nullptr;
    std::unique_ptr<MidiJackSlots> table;
    {
        std::lock_guard<std::mutex> lock(reconnect_->mutex);
        link = reconnect_->opened;
        reconnect_->opened = nullptr;
        table = std::move(reconnect_->openedTable);
    }
    stopReconnecting(); // the thread has ended, or ends right after handing the client over
    if (link != nullptr)
        adopt(link, std::move(table));
}

void MidiJackBackend::watchCycles()
{
    if (dead_.load())
        return;
    const quint64 cycles = slots_->cycles();
    // A callback held inside our slots stands still on its own account, not the server's.
    if (cycles != seenCycles_ || !sinceCycle_.isValid() || slots_->callbackRunning()) {
        seenCycles_ = cycles;
        sinceCycle_.start();
        return;
    }
    if (sinceCycle_.elapsed() >= kStalledMs)
        reopenStalled();
}

void MidiJackBackend::reopenStalled()
{
    qCWarning(lcMidi,
              "JACK: the server has not run the editor's client %s for %lld ms; what was sent through it is "
              "dropped and the editor opens a new client",
              qPrintable(clientName_), qint64(sinceCycle_.elapsed()));
    {
        std::lock_guard<std::mutex> lock(link_->ownerMutex);
        link_->owner = nullptr; // its callbacks reach nothing from now on
    }
    // As after the server's end: the slot table leaves the client alone, the backend lists and sends
    // nothing until adopt() has a new client, and the link and the table are kept for good.
    link_->dead.store(true);
    reopening_.store(true);
    dead_.store(true);
    startReconnecting(client_);
    setupChanged(); // the port lists let the device go until the new client finds it again
}

void MidiJackBackend::adopt(Link* link, std::unique_ptr<MidiJackSlots> table)
{
    // The dead client: nothing of it is closed or freed (see the destructor); its receive thread ends.
    {
        std::lock_guard<std::mutex> lock(link_->ownerMutex);
        link_->owner = nullptr;
    }
    slots_->stop();
    stopReceiving();
    MidiJackSlots::abandon(std::move(slots_));
    keep(link_);

    link_ = link;
    slots_ = std::move(table);
    client_ = link->client;
    clientName_ = QString::fromUtf8(jack_get_client_name(client_));
    {
        std::lock_guard<std::mutex> lock(link_->ownerMutex);
        link_->owner = this;
        dead_.store(link_->dead.load());
    }
    receiveThread_ = std::thread([this, table = slots_.get()]() { receiveLoop(table); });
    if (reopening_.exchange(false))
        qCWarning(lcMidi, "JACK: the editor's client is %s again", qPrintable(clientName_));
    else
        qCWarning(lcMidi, "JACK: a MIDI server answers again; the editor's client is %s",
                  qPrintable(clientName_));
    seenCycles_ = slots_->cycles();
    sinceCycle_.start();

    // What the new server lists is learnt afresh; our ports are registered again under their names.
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
            slots_->registerInput(record.name, true, record.read, record.context, &record.slot) != kMidiOk)
            qCDebug(lcMidi, "JACK: the input port %s could not be registered again", qPrintable(record.name));
    }
    for (PortRecord& record : ownEndpoints_) {
        const int status =
            record.kind == PortRecord::Input
                ? slots_->registerInput(record.name, false, record.read, record.context, &record.slot)
                : slots_->registerOutput(record.name, false, &record.slot);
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
                slots_->output(slot).connected = false; // JACK took the connection away with the port
            break;
        case Announcement::PortRenamed:
            if (announced_.contains(a.name))
                announced_.insert(a.newName, announced_.take(a.name));
            endpoints_.rename(port, QStringLiteral("P ") + a.newName);
            endpoints_.rename(entity, QStringLiteral("E ") + a.newName);
            if (destinationOutputs_.contains(a.name)) {
                const int slot = destinationOutputs_.take(a.name);
                slots_->output(slot).destination = a.newName;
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
    jack_port_t* port = jack_port_by_name(client_, fullName.toUtf8().constData());
    if (port == nullptr || jack_port_is_mine(client_, port))
        return false;
    const char* type = jack_port_type(port);
    return type != nullptr && std::strcmp(type, JACK_DEFAULT_MIDI_TYPE) == 0;
}

QStringList MidiJackBackend::listAllPorts() const
{
    QStringList names;
    const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, 0);
    for (const char** n = ports; n != nullptr && *n != nullptr; ++n)
        names.append(QString::fromUtf8(*n));
    jack_free(ports);
    return names;
}

void MidiJackBackend::refresh()
{
    watchCycles();
    slots_->reclaimParked();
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
    QStringList listed;
    if (!dead_.load()) {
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

    // The ports of ours that fed destinations now gone go with them.
    for (auto it = destinationOutputs_.begin(); it != destinationOutputs_.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        slots_->releaseOutput(it.value());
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
    if (const int status = slots_->registerInput(name, true, read, portContext, &slot))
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
    if (dead_.load() || record->slot < 0)
        return kMidiNoServer;
    slots_->setSourceContext(record->slot, sourceContext);
    const int result = jack_connect(client_, info->address.toUtf8().constData(),
                                    jack_port_name(slots_->inputPort(record->slot)));
    // What the source sends from now on reaches the port.
    if (result == 0 && !slots_->waitForCycles(2)) {
        watchCycles();
        if (dead_.load())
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
            slots_->releaseInput(record->slot);
    } else {
        // The JACK ports it sent through stay for the next output port to the same destination.
        for (MidiJackSlots::OutputSlot& slot : slots_->outputs()) {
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
    if (slot >= 0 && owner != 0 && slots_->output(slot).owner == 0) {
        if (slots_->output(slot).name == name) {
            slots_->output(slot).owner = owner; // taken over as it is
        } else {
            slots_->releaseOutput(slot); // a port of another name (a sysex send's own): ours is made below
            destinationOutputs_.remove(info->address);
            slot = -1;
        }
    }
    if (slot < 0) {
        // A port of this name that nobody sends through any more feeds another destination: the name
        // moves here.
        for (auto it = destinationOutputs_.begin(); owner != 0 && it != destinationOutputs_.end();) {
            const MidiJackSlots::OutputSlot& other = slots_->output(it.value());
            if (other.owner != 0 || other.name != name) {
                ++it;
                continue;
            }
            slots_->releaseOutput(it.value());
            it = destinationOutputs_.erase(it);
        }
        if (const int status = slots_->registerOutput(name, true, &slot))
            return status;
        slots_->output(slot).destination = info->address;
        slots_->output(slot).owner = owner;
        destinationOutputs_.insert(info->address, slot);
    }
    MidiJackSlots::OutputSlot& output = slots_->output(slot);
    if (!output.connected) {
        // After a setup change the connection is looked at again (it may have been taken away), which is
        // a read of the graph when it is still there.
        jack_port_t* port = output.port.load(std::memory_order_relaxed);
        const QByteArray address = info->address.toUtf8();
        if (!jack_port_connected_to(port, address.constData())) {
            const int result = jack_connect(client_, jack_port_name(port), address.constData());
            if (result != 0 && result != EEXIST)
                return kMidiUnknownEndpoint;
            // A new connection carries events only from a later cycle on.
            if (result == 0 && !slots_->waitForCycles(2)) {
                watchCycles();
                if (dead_.load())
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
    watchCycles();
    int slot;
    if (const int status = outputFor(destination, record->name, port, &slot))
        return status;
    return slots_->queueShort(slot, data, length);
}

int MidiJackBackend::sendSysex(MidiSysexRequest* request)
{
    watchCycles();
    // Through the port that feeds the destination already, or else one of its own.
    int slot;
    if (const int status = outputFor(request->destination, QStringLiteral("Output port"), 0, &slot))
        return status;
    return slots_->queueSysex(slot, request);
}

// --- main thread: own endpoints ----------------------------------------------------------------------------

int MidiJackBackend::createSource(MidiClientRef client, const QString& name, MidiObjectRef* source)
{
    *source = 0;
    if (client != kClientRef)
        return kMidiInvalidClient;
    int slot;
    if (const int status = slots_->registerOutput(name, false, &slot))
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
    if (const int status = slots_->registerInput(name, false, read, context, &slot))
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
    watchCycles();
    if (dead_.load() || record->slot < 0)
        return kMidiNoServer;
    return slots_->queueShort(record->slot, data, length);
}

int MidiJackBackend::sourceSendSysex(MidiObjectRef source, MidiSysexRequest* request)
{
    auto record = ownEndpoints_.constFind(source);
    if (record == ownEndpoints_.cend() || record->kind != PortRecord::Output)
        return kMidiUnknownEndpoint;
    watchCycles();
    if (dead_.load() || record->slot < 0)
        return kMidiNoServer;
    return slots_->queueSysex(record->slot, request);
}

int MidiJackBackend::disposeEndpoint(MidiObjectRef endpoint)
{
    auto record = ownEndpoints_.constFind(endpoint);
    if (record == ownEndpoints_.cend())
        return kMidiUnknownEndpoint;
    if (record->slot >= 0) { // none when it could not be registered again on a new server
        if (record->kind == PortRecord::Input)
            slots_->releaseInput(record->slot);
        else
            slots_->releaseOutput(record->slot);
    }
    ownEndpoints_.erase(record);
    return kMidiOk;
}

bool MidiJackBackend::flushSysex(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    if (slots_->pendingSysex() == 0)
        return true;
    while (slots_->pendingSysex() > 0) {
        if (dead_.load() || slots_->stopping() || timer.elapsed() >= timeoutMs)
            return false;
        slots_->reclaimParked(); // the requests of a parked port come back once the callback has left it
        QThread::usleep(500);
    }
    // Written is not yet received: the receivers read the last piece in the cycle that carried it, which
    // ends after the one that wrote it has counted itself. Bounded as the end's wait for its last cycles.
    const int left = qMax(1, timeoutMs - int(timer.elapsed()));
    return slots_->waitForCycles(2, qMin(left, endWaitMs(client_)));
}

void MidiJackBackend::applicationEnding()
{
    stopReconnecting(); // it posts to the notifier
    if (!flushSysex(10000))
        qCDebug(lcMidi, "JACK: %d sysex messages did not leave before the end", slots_->pendingSysex());
    std::lock_guard<std::mutex> lock(notifierMutex_);
    notifier_.reset(); // with the notifications it still had to deliver
    notify_ = nullptr;
}
