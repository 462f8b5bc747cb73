#include "midijackclient.h"

#include "midijackerrorlog.h"
#include "midilog.h"

#include <QMetaObject>
#include <QObject>
#include <QStringList>
#include <QtDebug>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

namespace {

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

// PipeWire's library gives up a round trip with the server as soon as the server reports any error, and then
// keeps the client active while the server's pause for it is still on its way; its close tears the client
// down before it stops its own thread, where that pause lands on the half-closed client (a crash on the
// library's thread). A deactivation whose round trip completed has received it. jackd2's library marks
// the client inactive before it asks, so there a second try does nothing.
void deactivateFully(jack_client_t* client)
{
    constexpr int kTries = 3;
    for (int attempt = 0; attempt < kTries && jack_deactivate(client) != 0; ++attempt) {
    }
}

bool threadRuns(pid_t thread)
{
    return thread != 0 && ::access(("/proc/self/task/" + std::to_string(thread)).c_str(), F_OK) == 0;
}

bool pipeWireLibrary()
{
    static const bool pipeWire = std::strstr(jack_get_version_string(), "PipeWire") != nullptr;
    return pipeWire;
}

} // namespace

struct MidiJackClient::Clients
{
    std::mutex gate;  // held across libjack's open, never on the main thread
    std::mutex mutex; // the lists below; never held across a libjack call
    std::condition_variable changed;
    std::vector<Link*> opened; // passed the gate, not yet closed (nor given up)
    struct Retired
    {
        Link* link;
        bool dead;
        std::chrono::steady_clock::time_point since;
    };
    std::vector<Retired> retired; // the keeper's, in the order handed over
    bool keeperRuns = false;
};

MidiJackClient::Clients& MidiJackClient::clients()
{
    // Never destroyed: the keeper, and libjack's threads through the links, may run until the process ends.
    static auto* clients = new Clients;
    return *clients;
}

bool MidiJackClient::deadClientOpen()
{
    Clients& c = clients();
    std::lock_guard<std::mutex> lock(c.mutex);
    return std::any_of(c.opened.begin(), c.opened.end(),
                       [](const Link* link) { return link->serverGone.load(); });
}

jack_client_t* MidiJackClient::openClient(const QString& clientName, Link* link, jack_status_t* status)
{
    Clients& c = clients();
    std::lock_guard<std::mutex> gate(c.gate);
    if (deadClientOpen()) {
        *status = JackFailure;
        return nullptr;
    }
    jack_client_t* client = openQuietly(clientName, status);
    if (client != nullptr) {
        link->client = client;
        std::lock_guard<std::mutex> lock(c.mutex);
        c.opened.push_back(link);
    }
    return client;
}

void MidiJackClient::closeClient(Link* link)
{
    if (link->claimed.exchange(true))
        return;
    deactivateFully(link->client);
    jack_client_close(link->client);
    Clients& c = clients();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.opened.erase(std::remove(c.opened.begin(), c.opened.end(), link), c.opened.end());
    c.changed.notify_all();
}

void MidiJackClient::retire(Link* link, bool dead)
{
    if (link->claimed.exchange(true))
        return;
    Clients& c = clients();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.retired.push_back({link, dead, std::chrono::steady_clock::now()});
    if (!c.keeperRuns) {
        c.keeperRuns = true;
        std::thread(keeperLoop).detach(); // for the rest of the process
    }
    c.changed.notify_all();
}

void MidiJackClient::retireDeadInUse()
{
    // This thread, which uses those clients, is in no libjack call on any of them now. A client that
    // answered and waits for this thread to take it over has no owner yet and is not touched here.
    std::vector<Link*> dead;
    {
        Clients& c = clients();
        std::lock_guard<std::mutex> lock(c.mutex);
        for (Link* link : c.opened) {
            if (!link->probe && link->serverGone.load())
                dead.push_back(link);
        }
    }
    for (Link* link : dead) {
        std::lock_guard<std::mutex> lock(link->ownerMutex);
        if (link->owner != nullptr)
            retire(link, true);
    }
}

bool MidiJackClient::doneWithLibjack(const Link* link)
{
    // PipeWire's libjack ends the client's threads only in the close; jackd's end on their own once they
    // have seen the server's end, and are waited for. The close would cancel a process callback still
    // inside our slots (one held there goes on once it is let go).
    return link->shutdownReturned.load() && (link->table == nullptr || !link->table->callbackRunning()) &&
           (pipeWireLibrary() ||
            (!threadRuns(link->notificationThread.load()) && !threadRuns(link->shutdownThread.load())));
}

void MidiJackClient::keeperLoop()
{
    // libjack's close of a client whose server has gone may run beside anything but an open, which the
    // gate holds back while the client is listed as open.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    Clients& c = clients();
    std::unique_lock<std::mutex> lock(c.mutex);
    for (;;) {
        c.changed.wait(lock, [&] { return !c.retired.empty(); });
        const auto now = std::chrono::steady_clock::now();
        auto next = std::find_if(c.retired.begin(), c.retired.end(), [&](const Clients::Retired& r) {
            return !(r.dead || r.link->serverGone.load()) || doneWithLibjack(r.link) ||
                   now - r.since >= std::chrono::milliseconds(kDeadThreadsMs);
        });
        if (next == c.retired.end()) {
            c.changed.wait_for(lock, std::chrono::milliseconds(kDeadThreadsPollMs));
            continue;
        }
        const Clients::Retired retired = *next;
        c.retired.erase(next);
        const bool dead = retired.dead || retired.link->serverGone.load();
        if (dead && !doneWithLibjack(retired.link)) {
            // Left open, for libjack's own clean-up at the next open; nothing of ours touches it again.
            qCWarning(lcMidi,
                      "JACK: a thread of the client whose server has gone still runs after %d ms; the "
                      "editor tries to connect anyway",
                      kDeadThreadsMs);
        } else {
            lock.unlock();
            // A client whose server has gone is not deactivated: libjack's server calls fail on it at once.
            if (!dead)
                deactivateFully(retired.link->client);
            jack_client_close(retired.link->client);
            lock.lock();
        }
        c.opened.erase(std::remove(c.opened.begin(), c.opened.end(), retired.link), c.opened.end());
        c.changed.notify_all();
    }
}

std::unique_ptr<MidiJackClient> MidiJackClient::open(const QString& clientName, size_t receiveRingBytes,
                                                     Owner* owner)
{
    // libjack's open waits for the server's answer, and a server that hangs never gives one (one stopped by
    // a signal, or a synchronous jackd left waiting for a client that died while it was stopped): the open
    // runs on the thread that reconnects, and the start waits for it only so long.
    // libjack keeps a write to the socket of a server that has gone from raising SIGPIPE by blocking the
    // signal in the thread that opens the process's first client, and so in the threads that one starts
    // afterwards. That thread is now another: the caller, which goes on to call libjack too, blocks it
    // itself.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    // The gate holds the open back while a client whose server has gone is open, and one in use by another
    // client object would be let go of only once this thread handles the server's end, after the wait below.
    retireDeadInUse();
    auto state = std::make_shared<Reconnect>();
    state->firstOpen = true;
    std::thread thread(reconnectLoop, state, clientName, receiveRingBytes);
    std::unique_lock<std::mutex> lock(state->mutex);
    if (state->wake.wait_for(lock, std::chrono::milliseconds(kOpenWaitMs), [&] { return state->finished; })) {
        Link* link = std::exchange(state->opened, nullptr);
        std::unique_ptr<MidiJackSlots> table = std::move(state->openedTable);
        const jack_status_t status = state->status;
        lock.unlock();
        thread.join();
        if (link == nullptr) {
            qCDebug(lcMidi, "JACK: no server answers (status 0x%x)", unsigned(status));
            return nullptr;
        }
        return std::unique_ptr<MidiJackClient>(
            new MidiJackClient(link, std::move(table), clientName, receiveRingBytes, owner));
    }
    qCWarning(lcMidi,
              "JACK: a MIDI server is there but has not answered within %d ms; the editor connects once it "
              "answers",
              kOpenWaitMs);
    std::unique_ptr<MidiJackClient> client(new MidiJackClient(clientName, receiveRingBytes, owner));
    // From now on the thread hands what answers to the client object, as after a server's end.
    state->firstOpen = false;
    state->target = client.get();
    state->receiver = owner->receiver();
    lock.unlock();
    client->reconnect_ = std::move(state);
    client->reconnectThread_ = std::move(thread);
    return client;
}

MidiJackClient::Link* MidiJackClient::connect(const QString& clientName, size_t receiveRingBytes,
                                              std::unique_ptr<MidiJackSlots>* table, jack_status_t* status)
{
    auto* link = new Link;
    jack_client_t* client = openClient(clientName, link, status);
    if (client == nullptr) {
        delete link;
        return nullptr;
    }
    *table = std::make_unique<MidiJackSlots>(client, link->dead, receiveRingBytes);
    link->table = table->get();
    jack_set_process_callback(client, MidiJackSlots::processCallback, link->table);
    jack_set_port_registration_callback(client, portRegistrationCallback, link);
    jack_set_port_rename_callback(client, portRenameCallback, link);
    jack_set_client_registration_callback(client, clientRegistrationCallback, link);
    jack_on_shutdown(client, shutdownCallback, link);
    if (jack_activate(client) != 0) {
        qCDebug(lcMidi, "JACK: the client could not be activated");
        if (!settleRefused(client, table->get(), link->dead)) {
            // A server that went meanwhile, or a start still on its way: the library's threads may
            // still come to the client, the link and the table.
            MidiJackSlots::abandon(std::move(*table));
            keep(link);
            if (link->serverGone.load())
                retire(link, true);
            return nullptr;
        }
        closeClient(link);
        table->reset();
        delete link;
        return nullptr;
    }
    return link;
}

bool MidiJackClient::settleRefused(jack_client_t* client, MidiJackSlots* table, const std::atomic<bool>& dead)
{
    // jackd2's library keeps a refused client active, and its close deactivates it and stops its own
    // threads before it tears anything down.
    if (!pipeWireLibrary())
        return !dead.load();
    // A refused activate has already asked the server to start the client. PipeWire's library leaves it
    // inactive, and its close tears the client down before it stops its own thread, where the server's
    // start command, still on its way, lands on the half-closed client (a crash on the library's thread).
    // Once the client has cycled, the start has arrived (the library runs no cycle before it) and a later
    // one is ignored; active, the client is closed as any other, deactivated first.
    for (int attempt = 0; attempt < kSettleTries && !dead.load(); ++attempt) {
        if (jack_activate(client) == 0)
            return table->waitForCycles(1, kStalledMs) && !dead.load();
    }
    qCWarning(lcMidi, "JACK: a client the server did not activate could not be taken back; it is left "
                      "open");
    return false;
}

int MidiJackClient::endWaitMs() const
{
    // Three cycles (the one running and the two waited for), each given three periods on a busy machine;
    // never less than the usual bound.
    const double rate = qMax<jack_nframes_t>(1, jack_get_sample_rate(client_));
    const int periodMs = int(1000.0 * jack_get_buffer_size(client_) / rate) + 1;
    return qMax(MidiJackSlots::kWaitMs, 3 * 3 * periodMs);
}

void MidiJackClient::keep(Link* link)
{
    // Never destroyed, not even at exit, where libjack's threads may still run; reachable, so that no leak
    // check takes it for lost.
    static std::mutex mutex;
    static auto* kept = new std::vector<Link*>;
    std::lock_guard<std::mutex> lock(mutex);
    kept->push_back(link);
}

MidiJackClient::MidiJackClient(Link* link, std::unique_ptr<MidiJackSlots> table, const QString& requestedName,
                               size_t receiveRingBytes, Owner* owner)
    : owner_(owner), client_(link->client),
      clientName_(QString::fromUtf8(jack_get_client_name(link->client))), requestedName_(requestedName),
      receiveRingBytes_(receiveRingBytes), probeName_(requestedName + QStringLiteral("-probe")), link_(link),
      slots_(std::move(table))
{
    {
        std::lock_guard<std::mutex> lock(link_->ownerMutex);
        link_->owner = this;
        dead_.store(link_->dead.load());
    }
    receiveThread_ = std::thread([this, table = slots_.get()]() { receiveLoop(table); });
}

MidiJackClient::MidiJackClient(const QString& requestedName, size_t receiveRingBytes, Owner* owner)
    : owner_(owner), requestedName_(requestedName), receiveRingBytes_(receiveRingBytes), link_(new Link)
{
    // Dead, as a client whose server has gone: the owner lists and sends nothing, and its ports wait for
    // the client that answers. No libjack thread ever reaches this link or table.
    link_->dead.store(true);
    slots_ = std::make_unique<MidiJackSlots>(nullptr, link_->dead, kNoClientRingBytes);
    link_->table = slots_.get();
    link_->owner = this;
    dead_.store(true);
    awaitingFirstAnswer_ = true;
    receiveThread_ = std::thread([this, table = slots_.get()]() { receiveLoop(table); });
}

void MidiJackClient::detach()
{
    stopReconnecting();
    if (probe_) {
        probe_->serverGone.store(link_->serverGone.load());
        probe_->giveUp.store(true);
        probe_.reset();
    }
    // A callback inside is waited for; none reaches the owner from now on.
    std::lock_guard<std::mutex> lock(link_->ownerMutex);
    link_->owner = nullptr;
}

MidiJackClient::~MidiJackClient()
{
    detach();
    // What the last cycles wrote reaches the receivers before our ports go. A receiver reads it in a cycle
    // that may end after ours (on PipeWire, a cycle later), and on a loaded machine the cycles of a long
    // period outlast the usual bound: the wait is bounded by the server's period.
    if (!link_->dead.load() && !slots_->waitForCycles(2, endWaitMs()))
        qCDebug(lcMidi, "JACK: the last cycles did not end before the client closes; what they carry may not "
                        "arrive");
    const bool left = slots_->stop();
    if (link_->dead.load()) {
        // The server has gone. libjack's close would not reliably stop the process thread now (and can
        // crash inside libjack), so the thread may still come back to our slots, and libjack's other
        // thread to the link: everything they may touch stays as it is, and nothing is completed or freed.
        // The keeper closes the client once libjack is done with it.
        qCDebug(lcMidi, "JACK: the server has gone; the client's ports and sysex messages are left as they "
                        "are");
        stopReceiving();
        MidiJackSlots::abandon(std::move(slots_));
        keep(link_);
        if (link_->serverGone.load())
            retire(link_, true);
        return;
    }
    if (!left)
        qCDebug(lcMidi, "JACK: the process callback did not leave before the end");
    // Closing stops the process thread, cancelling it wherever it stands when it did not leave.
    if (!closeBounded(link_)) {
        // A server that hangs holds the close: it is left to the process's end, with all it may touch.
        qCWarning(lcMidi,
                  "JACK: the server did not let the editor's client close within %d ms; the editor ends "
                  "without waiting for it",
                  kCloseWaitMs);
        stopReceiving();
        MidiJackSlots::abandon(std::move(slots_));
        keep(link_);
        return;
    }
    stopReceiving();
    slots_->clientClosed();
    delete link_; // no callback runs after the close
}

bool MidiJackClient::closeBounded(Link* link)
{
    struct Closing
    {
        std::mutex mutex;
        std::condition_variable closed;
        bool done = false;
    };
    auto closing = std::make_shared<Closing>();
    std::thread([link, closing] {
        closeClient(link);
        std::lock_guard<std::mutex> lock(closing->mutex);
        closing->done = true;
        closing->closed.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(closing->mutex);
    return closing->closed.wait_for(lock, std::chrono::milliseconds(kCloseWaitMs),
                                    [&] { return closing->done; });
}

void MidiJackClient::stopReceiving()
{
    slots_->wake();
    if (receiveThread_.joinable())
        receiveThread_.join();
}

// --- notification threads ------------------------------------------------------------------------------

void MidiJackClient::portRegistrationCallback(quint32 port, int registered, void* arg)
{
    auto* link = static_cast<Link*>(arg);
    link->notificationThread.store(::gettid(), std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(link->ownerMutex);
    if (link->owner == nullptr)
        return;
    // The probe's port is nobody's device.
    if (jack_port_t* p = jack_port_by_id(link->client, port);
        p != nullptr && link->owner->isProbe(QString::fromUtf8(jack_port_name(p))))
        return;
    link->owner->owner_->portRegistered(link->client, port, registered != 0);
}

void MidiJackClient::portRenameCallback(quint32, const char* oldName, const char* newName, void* arg)
{
    auto* link = static_cast<Link*>(arg);
    std::lock_guard<std::mutex> lock(link->ownerMutex);
    if (link->owner)
        link->owner->owner_->portRenamed(oldName, newName);
}

void MidiJackClient::clientRegistrationCallback(const char* name, int registered, void* arg)
{
    auto* link = static_cast<Link*>(arg);
    link->notificationThread.store(::gettid(), std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(link->ownerMutex);
    if (link->owner && !link->owner->isProbe(QString::fromUtf8(name)))
        link->owner->owner_->clientRegistered(name, registered != 0);
}

void MidiJackClient::shutdownCallback(void* arg)
{
    // The client object may be ending meanwhile: it sees the link dead and keeps the link and the slot
    // table (which the process thread may still be in), and it is reached only through the link's owner.
    auto* link = static_cast<Link*>(arg);
    link->shutdownThread.store(::gettid());
    link->serverGone.store(true);
    link->dead.store(true);
#ifdef TARSIN_JACK_STALL_POINT
    if (shutdownStallPoint)
        shutdownStallPoint(false);
#endif
    if (link->table != nullptr) // a probe's has none
        link->table->wake();
    {
        std::lock_guard<std::mutex> lock(link->ownerMutex);
        if (link->owner) {
            link->owner->dead_.store(true);
            link->owner->owner_->setupChanged();
        }
    }
#ifdef TARSIN_JACK_STALL_POINT
    if (shutdownStallPoint)
        shutdownStallPoint(true);
#endif
    link->shutdownReturned.store(true);
}

// --- receive thread ------------------------------------------------------------------------------------

void MidiJackClient::receiveLoop(MidiJackSlots* table)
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

void MidiJackClient::reconnectIfGone()
{
    if (!dead_.load() || reconnect_)
        return;
    qCWarning(lcMidi, "JACK: the MIDI server has stopped; the editor connects again once a server answers");
    startReconnecting();
}

void MidiJackClient::startReconnecting(bool stalled)
{
    reconnect_ = std::make_shared<Reconnect>();
    reconnect_->target = this;
    if (stalled) {
        reconnect_->stalled = link_;
    } else {
        // The server has gone: the keeper closes our client once libjack is done with it, and a probe
        // still open has nothing more to say (its server has gone too).
        if (link_->client != nullptr)
            retire(link_, true);
        if (probe_) {
            probe_->serverGone.store(true);
            probe_->giveUp.store(true);
            probe_.reset();
        }
    }
    reconnect_->receiver = owner_->receiver();
    reconnectThread_ = std::thread(reconnectLoop, reconnect_, requestedName_, receiveRingBytes_);
}

void MidiJackClient::reconnectLoop(std::shared_ptr<Reconnect> state, QString clientName,
                                   size_t receiveRingBytes)
{
    std::unique_lock<std::mutex> lock(state->mutex);
    if (Link* stalled = std::exchange(state->stalled, nullptr)) {
        // Its link and slot table are kept by the client object as a dead client's; only libjack's close,
        // which may wait for the server, is left to this thread.
        lock.unlock();
        if (!closeBounded(stalled))
            qCWarning(lcMidi,
                      "JACK: the server did not let the stopped client close within %d ms; the editor "
                      "opens a new client all the same",
                      kCloseWaitMs);
        lock.lock();
    }
    while (!state->stop) {
#ifdef TARSIN_JACK_STALL_POINT
        if (reconnectPoint)
            reconnectPoint();
#endif
        // Our client whose server has gone, or a probe's, is still open: the keeper closes it soon.
        if (deadClientOpen()) {
            state->wake.wait_for(lock, std::chrono::milliseconds(kDeadThreadsPollMs),
                                 [&] { return state->stop; });
            continue;
        }
        lock.unlock();
        std::unique_ptr<MidiJackSlots> table;
        jack_status_t status;
        Link* link = connect(clientName, receiveRingBytes, &table, &status);
        lock.lock();
        if (state->firstOpen) {
            state->opened = link;
            state->openedTable = std::move(table);
            state->status = status;
            break;
        }
        if (link != nullptr) {
            if (state->stop || state->receiver == nullptr) {
                lock.unlock();
                closeClient(link);
                table.reset();
                delete link;
                lock.lock();
                break;
            }
            state->opened = link;
            state->openedTable = std::move(table);
            // Runs on the main thread while the receiver exists, and so the client object.
            MidiJackClient* target = state->target;
            QMetaObject::invokeMethod(
                state->receiver, [target]() { target->takeOpenedClient(); }, Qt::QueuedConnection);
            break;
        }
        state->wake.wait_for(lock, std::chrono::milliseconds(kReconnectMs), [&] { return state->stop; });
    }
    state->finished = true;
    state->wake.notify_all();
}

void MidiJackClient::stopReconnecting()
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
    if (opened != nullptr) {
        // Closed by the keeper: a close here could wait on a server that hangs.
        MidiJackSlots::abandon(std::move(openedTable));
        keep(opened);
        retire(opened, opened->serverGone.load());
    }
}

void MidiJackClient::takeOpenedClient()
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

void MidiJackClient::watchCycles()
{
    if (dead_.load())
        return;
    const quint64 cycles = slots_->cycles();
    // A callback held inside our slots stands still on its own account, not the server's.
    if (cycles != seenCycles_ || !sinceCycle_.isValid() || slots_->callbackRunning()) {
        seenCycles_ = cycles;
        sinceCycle_.start();
        if (probe_) {
            probe_->giveUp.store(true);
            probe_.reset();
        }
        if (graphStalled_) {
            graphStalled_ = false;
            qCWarning(lcMidi, "JACK: the MIDI graph runs again; what waited leaves now");
            owner_->setupChanged();
        }
        return;
    }
    if (sinceCycle_.elapsed() >= kStalledMs)
        judgeStall();
}

void MidiJackClient::judgeStall()
{
    if (!probe_) {
        startProbe();
        return;
    }
    if (probe_->cycled.load()) {
        probe_.reset();
        reopenStalled();
        return;
    }
    if (!probe_->done.load() && sinceProbe_.elapsed() < kProbeMs)
        return;
    if (!graphStalled_) {
        graphStalled_ = true;
        qCWarning(lcMidi,
                  "JACK: the MIDI graph has stood still for %lld ms, held by another client or the server; "
                  "what the editor sends waits until it runs again",
                  qint64(sinceCycle_.elapsed()));
        owner_->setupChanged();
    }
    // A probe that waits goes on: what it finds later still counts while our cycles stand where they stood
    // (our client that a synchronous server waits for is found out late, but found out). One that could
    // not be opened or connected is asked again once the cycles have stood still for another while.
    if (probe_->done.load()) {
        probe_.reset();
        sinceCycle_.start();
    }
}

QStringList MidiJackClient::upstreamPorts() const
{
    QStringList ports;
    for (int slot = 0; slot < MidiJackSlots::kMaxInputs; ++slot) {
        jack_port_t* port = slots_->inputPort(slot);
        if (port == nullptr)
            continue;
        const char** connections = jack_port_get_connections(port);
        for (const char** c = connections; c != nullptr && *c != nullptr; ++c)
            ports.append(QString::fromUtf8(*c));
        jack_free(connections);
    }
    ports.removeDuplicates();
    return ports;
}

void MidiJackClient::startProbe()
{
    probe_ = std::make_shared<Probe>();
    sinceProbe_.start();
    qCDebug(lcMidi, "JACK: the editor's client has not cycled for %lld ms; a probe looks at the graph",
            qint64(sinceCycle_.elapsed()));
    std::thread(probeGraph, probe_, probeName_, upstreamPorts()).detach();
}

int MidiJackClient::probeCycle(jack_nframes_t, void* probe)
{
    static_cast<Probe*>(probe)->cycles.fetch_add(1);
    return 0;
}

void MidiJackClient::probeGraph(std::shared_ptr<Probe> probe, QString name, QStringList upstream)
{
    // Its callbacks reach no owner: they only tell when the server has gone and which of libjack's threads
    // the keeper waits for then.
    auto* link = new Link;
    link->probe = true;
    jack_status_t status;
    jack_client_t* client = openClient(name, link, &status);
    if (client == nullptr) {
        delete link;
        probe->done.store(true);
        return;
    }
    jack_set_client_registration_callback(client, clientRegistrationCallback, link);
    jack_on_shutdown(client, shutdownCallback, link);
    jack_port_t* port = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client, probeCycle, probe.get());
    if (port != nullptr && jack_activate(client) == 0) {
        // A port that went meanwhile leaves the probe without a verdict: it is asked again with the ports
        // that feed ours then.
        bool refused = false;
        for (const QString& source : std::as_const(upstream))
            refused |= jack_connect(client, source.toUtf8().constData(), jack_port_name(port)) != 0;
#ifdef TARSIN_JACK_STALL_POINT
        if (probePoint)
            probePoint(false);
#endif
        // Asked for is not yet made: a server whose graph has not ended its cycle makes no change to it.
        // Only cycles counted once every connection is there say that the graph runs where ours stands.
        // There is no bound but our cycles: a synchronous server that waits for our client runs the graph
        // only when it gives up waiting, after its client timeout and again after ten times as long, however
        // long the server was set to wait.
        quint64 since = 0;
        bool connected = false;
        while (!refused && !probe->giveUp.load() && !link->serverGone.load()) {
            if (!connected && jack_port_connected(port) >= int(upstream.size())) {
                connected = true;
                since = probe->cycles.load();
            }
            if (connected && probe->cycles.load() - since >= 2) {
                probe->cycled.store(true);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kDeadThreadsPollMs));
        }
    }
    probe->done.store(true);
    // Nobody waits for the close. One whose server has gone is the keeper's, and libjack's threads may
    // still come to the link.
    if (link->serverGone.load() || probe->serverGone.load()) {
        keep(link);
        retire(link, true);
    } else {
        closeClient(link);
        delete link;
    }
#ifdef TARSIN_JACK_STALL_POINT
    if (probePoint)
        probePoint(true);
#endif
}

void MidiJackClient::reopenStalled()
{
    qCWarning(lcMidi,
              "JACK: the server has not run the editor's client %s for %lld ms; what was sent through it is "
              "dropped and the editor opens a new client",
              qPrintable(clientName_), qint64(sinceCycle_.elapsed()));
    {
        std::lock_guard<std::mutex> lock(link_->ownerMutex);
        link_->owner = nullptr; // its callbacks reach nothing from now on
    }
    // As after the server's end: the slot table leaves the client alone, the owner lists and sends
    // nothing until adopt() has a new client, and the link and the table are kept for good.
    link_->dead.store(true);
    reopening_.store(true);
    dead_.store(true);
    startReconnecting(true);
    owner_->setupChanged(); // the port lists let the device go until the new client finds it again
}

void MidiJackClient::adopt(Link* link, std::unique_ptr<MidiJackSlots> table)
{
    // The dead client: nothing of it is closed or freed (see the destructor); its receive thread ends.
    {
        std::lock_guard<std::mutex> lock(link_->ownerMutex);
        link_->owner = nullptr;
    }
    slots_->stop();
    stopReceiving();
    if (link_->client == nullptr) {
        slots_.reset(); // the start's stand-in: no libjack thread ever had it
        delete link_;
    } else {
        MidiJackSlots::abandon(std::move(slots_));
        keep(link_);
    }
    awaitingFirstAnswer_ = false;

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
    graphStalled_ = false;
    if (probe_) {
        probe_->giveUp.store(true);
        probe_.reset();
    }

    owner_->clientReplaced();
}
