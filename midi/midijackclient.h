#pragma once

#include "midijackslots.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <jack/types.h>
#include <sys/types.h>

class QObject;

// The life of the JACK backend's client: it is opened and activated, the server may go or stop running it,
// a new one is opened and taken over, and at the end it is closed. The backend (the owner) keeps the port
// tables and the graph; this class hands it what libjack's callbacks report and tells it when a new client
// is in use, on which the owner registers its ports again.
//
// At the end the client is closed, which stops the process thread, before any slot is emptied. After the
// server has gone the keeper closes it (see below), and its slot table and link are kept for good.
//
// When the server goes, a thread of its own tries every kReconnectMs to open a new client, never starting a
// server: libjack may block on a server that hangs, which the main thread must never do. Once one answers,
// the main thread takes the new client over. The dead client's slot table and link stay as they were for
// the rest of the process.
//
// Every libjack client of the process that this class makes, ours and the probes (see below), is opened
// through one gate and, once its server has gone, closed by one keeper thread. jackd's libjack, at the first
// open in the process after any of its clients saw the server end, closes and frees every client still
// open, whoever holds it: a later call on one of them (its close included) uses freed memory. So no open
// passes the gate while a client whose server has gone is still open, and the keeper closes such a client
// once libjack is done with it: its shutdown callback has returned and, with jackd's libjack, whose threads
// end on their own after the server's end, once they have ended (the close cancels them wherever they are,
// and one cancelled inside a lock of libjack's leaves every later open waiting on that lock). PipeWire's
// libjack ends them only in the close. Left open, the dead client keeps libjack's process-wide state of the
// old server: jackd's libjack then wakes a new client of ours through the semaphores of that server's
// clients, and the new client never cycles (the whole graph stalls with it); PipeWire's keeps its threads
// for good.
//
// Our process cycles may also stand still while the server runs on: because the server stopped running
// our client (what is sent would then wait in the rings for good), or because the graph waits for another
// client that does not end its cycle (one stopped or hung upstream of ours; on a synchronous server, any
// client at all), or for a server that is itself stopped. Only the first is ours to mend, and replacing our
// client in the others would drop what waits and refuse what is sent while the graph stands still. So cycles
// that stand still for kStalledMs (watchCycles(), from a send, a refresh or the owner's timer) start a
// probe: a short-lived client of ours, on a thread of its own, whose one input port is connected to the
// ports that feed ours. A probe that is in the graph with those connections and cycles while ours still
// does not proves that the graph runs where ours should: ours is replaced as if its server had gone, except
// that the reconnecting thread closes it first (bounded: the server is there to take it out of the graph
// and free its name). A probe that has not cycled so within kProbeMs means, for now, that the graph stands
// still for someone else: that is said (graphStalled()), everything stays as it is, and what is sent waits
// in the rings. The probe stays as long as our cycles stand still: a synchronous server waits for any
// client that does not end its cycle, ours too, and runs the graph again only each time it gives up
// waiting, after its client timeout (a setting of the server's that no client can read) and ten times as
// long again; the probe beside ours then cycles while ours does not, however late. A probe that could not
// be opened or connected is tried again while the cycles stand still. No thread waits for the probe's
// libjack calls: a hung graph may hold them for as long as it hangs, and the probe's thread then ends
// whenever libjack lets it go. A probe whose server has gone is the keeper's to close, as our client is.
class MidiJackClient
{
public:
    // What the client tells the backend that uses it.
    class Owner
    {
    public:
        // libjack's notification thread, while the client that reports is the owner's (the owner is never
        // reached once it let go of the client): what its registration callbacks report.
        virtual void portRegistered(jack_client_t* client, quint32 port, bool registered) = 0;
        virtual void portRenamed(const char* oldName, const char* newName) = 0;
        virtual void clientRegistered(const char* name, bool registered) = 0;
        // Any thread: the server has gone or stopped running the client, or a new client is in use.
        virtual void setupChanged() = 0;
        // Main thread: a new client is in use (table() is its slot table); the owner registers its ports on
        // it.
        virtual void clientReplaced() = 0;
        // The object on the main thread that runs what the reconnecting thread hands over; null once the
        // owner takes nothing more.
        virtual QObject* receiver() = 0;

    protected:
        ~Owner() = default;
    };

    // Connects to the running server (never starts one); nullptr when none answers. A server that is there
    // but does not answer within kOpenWaitMs (one that hangs) gets a client that waits for it as for a
    // server that has gone: the open goes on on the reconnecting thread, and the main thread takes the
    // client over once the server answers. The owner's receiver() must exist already.
    static std::unique_ptr<MidiJackClient> open(const QString& clientName, size_t receiveRingBytes,
                                                Owner* owner);
    // Waits for the last cycles and closes the client; after the server has gone the keeper closes it.
    ~MidiJackClient();

    // Main thread, before the end: stops reconnecting, and no callback reaches the owner from now on.
    void detach();

    jack_client_t* handle() const { return client_; }
    // The client's name as JACK gave it (JACK may have made it unique).
    QString name() const { return clientName_; }
    // Our ports, and what the process callback does with them; another table once a new client is in use.
    MidiJackSlots* table() const { return slots_.get(); }
    // The client may not be used: its server has gone, or it is being replaced.
    bool dead() const { return dead_.load(); }
    bool serverRunning() const { return !dead_.load() || reopening_.load(); }
    // Main thread: no server has answered yet (see open()).
    bool awaitingFirstAnswer() const { return awaitingFirstAnswer_; }
    // Main thread: the server stopped running our client, and a new one is being opened.
    bool replacing() const { return reopening_.load(); }
    // Main thread: our cycles stand still because the graph does (see above); sends wait in the rings.
    bool graphStalled() const { return graphStalled_; }
    // Any thread: whether a JACK client name is that of our probe (its ports are nobody's device).
    bool isProbe(const QString& clientName) const { return clientName.startsWith(probeName_); }
    // How long the end waits for the last cycles of the server.
    int endWaitMs() const;

    // Main thread: after the server has gone, starts the reconnecting thread unless it runs.
    void reconnectIfGone();
    void stopReconnecting();
    // Main thread: whether the server still runs our client; a client it stopped running is opened anew.
    void watchCycles();

    static constexpr int kReconnectMs = 250;
    static constexpr int kStalledMs = 2000;
    // How long the probe is given to show that the graph runs without our client before the graph is said to
    // stand still.
    static constexpr int kProbeMs = 3000;
    // How long, and at what pace, a new client waits for the threads of one whose server has gone to end.
    static constexpr int kDeadThreadsMs = 10000;
    static constexpr int kDeadThreadsPollMs = 20;
    // How long the end waits for libjack's close, which a server that hangs holds for as long as it hangs.
    static constexpr int kCloseWaitMs = 2000;
    // How long the start waits for libjack's open, which a server that hangs holds for as long as it hangs.
    // A server that answers does so within a few seconds even on a machine loaded well past its cores.
    static constexpr int kOpenWaitMs = 10000;
    // The receive ring of the slot table that stands in while no server has answered: nothing arrives.
    static constexpr size_t kNoClientRingBytes = 4096;

#ifdef TARSIN_JACK_STALL_POINT
    // Test builds only: the shutdown callback calls this once it has marked its client dead, before it
    // touches anything else (`done` false), where a test may hold libjack's thread, and as it returns
    // (`done` true).
    static inline void (*shutdownStallPoint)(bool done) = nullptr;
    // Test builds only: the reconnecting thread calls this at the start of each round, before it waits
    // or tries to open a client.
    static inline void (*reconnectPoint)() = nullptr;
    // Test builds only: the probe's thread calls this once its client is open and active and its
    // connections are asked for, before it watches the cycles (`done` false), where a test may hold it, and
    // as the thread ends, once it touches the probe's client no more (`done` true).
    static inline void (*probePoint)(bool done) = nullptr;
#endif

    // Any thread: whether a client of this class's whose server has gone is still open (no open passes the
    // gate meanwhile).
    static bool deadClientOpen();

private:
    // What libjack's callbacks of one client reach (the process callback reaches only the slot table). It
    // lives as long as libjack may call them: until the client is closed, or, when the server has gone, for
    // the rest of the process. `owner` is the client object while it uses this client, and the callbacks
    // touch it only under ownerMutex, so one that lets go of the client (or ends) waits for a callback
    // inside it and is never touched afterwards.
    struct Link
    {
        jack_client_t* client = nullptr;
        std::atomic<bool> dead{false};
        MidiJackSlots* table = nullptr; // owned by the client object, kept with the link after the server
        std::mutex ownerMutex;
        MidiJackClient* owner = nullptr;
        // libjack's threads that called the callbacks: its notification thread, and the one that ran the
        // shutdown callback (see reconnectLoop).
        std::atomic<pid_t> notificationThread{0};
        std::atomic<pid_t> shutdownThread{0};
        std::atomic<bool> shutdownReturned{false}; // the shutdown callback has run to its end
        // The shutdown callback has begun: the server has gone (see the gate above).
        std::atomic<bool> serverGone{false};
        std::atomic<bool> claimed{false}; // its close is someone's: closeClient's or the keeper's
        bool probe = false;
    };
    // The reconnecting thread's and the client object's common state: the thread never touches the object.
    struct Reconnect
    {
        std::mutex mutex;
        std::condition_variable wake;
        bool stop = false;
        bool finished = false;
        MidiJackClient* target = nullptr; // only handed back to the main thread, never used by the thread
        QObject* receiver = nullptr;      // the owner's, until it takes nothing more
        Link* stalled = nullptr;          // a client the server stopped running: closed before the first try
        Link* opened = nullptr;           // a client that answered, for the main thread
        std::unique_ptr<MidiJackSlots> openedTable;
        // The start waits for the first round's answer, whatever it is (`status` when none answered), and
        // takes the client itself.
        bool firstOpen = false;
        jack_status_t status = jack_status_t(0);
    };

    MidiJackClient(Link* link, std::unique_ptr<MidiJackSlots> table, const QString& requestedName,
                   size_t receiveRingBytes, Owner* owner);
    // A client that waits for the server's first answer: a link and a slot table of no client, dead.
    MidiJackClient(const QString& requestedName, size_t receiveRingBytes, Owner* owner);

    // Opens and activates a client whose callbacks reach a new link (its owner not yet set); null when no
    // server answers (`status` says why). Any thread.
    static Link* connect(const QString& clientName, size_t receiveRingBytes,
                         std::unique_ptr<MidiJackSlots>* table, jack_status_t* status);
    // After a refused activate: brings the client to where its close is safe (on PipeWire: active and
    // cycled, so that the server's start has arrived); false when it could not be (the server has gone, it
    // refused kSettleTries times, or no cycle came within kStalledMs), and the client must then be kept.
    static constexpr int kSettleTries = 3;
    static bool settleRefused(jack_client_t* client, MidiJackSlots* table, const std::atomic<bool>& dead);
    // Closes the client on a thread of its own; false when that did not end within kCloseWaitMs (the thread
    // is then left to the process's end, and the link must then be kept).
    static bool closeBounded(Link* link);

    // The clients of the process that passed the gate and are not yet closed, and the keeper's work.
    struct Clients;
    static Clients& clients();
    // The gate: opens a client for `link` (its client set), unless a client whose server has gone is still
    // open; null then (`status` JackFailure) or when no server answers. Any thread but the main one.
    static jack_client_t* openClient(const QString& clientName, Link* link, jack_status_t* status);
    // Closes the link's client now, unless its close is someone else's already; the caller makes no more
    // libjack calls on it and keeps or frees the link afterwards. Any thread but the main one.
    static void closeClient(Link* link);
    // Hands the link's client to the keeper, which closes it (`dead`, or once its server has gone: when
    // libjack is done with it, given up after kDeadThreadsMs, when libjack's next open closes it); the
    // caller makes no more libjack calls on it and keeps the link for the rest of the process. Any thread.
    static void retire(Link* link, bool dead);
    // Main thread: hands the keeper the clients in use by client objects whose server has gone before they
    // handle its end (see open()).
    static void retireDeadInUse();
    static void keeperLoop();
    static bool doneWithLibjack(const Link* link);
    // Keeps a link of a client whose server has gone, for the rest of the process.
    static void keep(Link* link);
    static void reconnectLoop(std::shared_ptr<Reconnect> state, QString clientName, size_t receiveRingBytes);

    // The probe's result, shared with its thread, which may outlive the client object.
    struct Probe
    {
        std::atomic<quint64> cycles{0};
        std::atomic<bool> cycled{false}; // in the graph with all its connections, and it cycled there
        std::atomic<bool> done{false};   // it has no more to say (its client may still be closing)
        std::atomic<bool> giveUp{false};
        std::atomic<bool> serverGone{false}; // our client's server has gone, and so has the probe's
    };
    static void probeGraph(std::shared_ptr<Probe> probe, QString name, QStringList upstream);
    static int probeCycle(jack_nframes_t frames, void* probe);
    // The other clients' ports connected to our input ports.
    QStringList upstreamPorts() const;
    void startProbe();
    // Main thread: our cycles stood still for kStalledMs; what the probe says decides.
    void judgeStall();

    static void portRegistrationCallback(quint32 port, int registered, void* arg);
    static void portRenameCallback(quint32 port, const char* oldName, const char* newName, void* arg);
    static void clientRegistrationCallback(const char* name, int registered, void* arg);
    static void shutdownCallback(void* arg);

    void receiveLoop(MidiJackSlots* table);
    void stopReceiving();
    // Main thread: makes `link` the client in use, and lets go of the one before (its server has gone).
    void adopt(Link* link, std::unique_ptr<MidiJackSlots> table);
    void startReconnecting(bool stalled = false);
    void reopenStalled();
    void takeOpenedClient();

    Owner* owner_;
    jack_client_t* client_ = nullptr;
    QString clientName_;
    QString requestedName_;
    size_t receiveRingBytes_;
    std::atomic<bool> dead_{false};
    std::atomic<bool> reopening_{false}; // dead_ for a client the server stopped running, not for its end
    bool awaitingFirstAnswer_ = false;
    quint64 seenCycles_ = 0; // the process cycles as last seen, and since when
    QElapsedTimer sinceCycle_;
    bool graphStalled_ = false;
    QString probeName_;
    std::shared_ptr<Probe> probe_; // the probe started for the current standing still
    QElapsedTimer sinceProbe_;
    Link* link_ = nullptr;
    std::unique_ptr<MidiJackSlots> slots_;
    std::thread receiveThread_;

    // Main thread: a new client once the server has gone.
    std::shared_ptr<Reconnect> reconnect_;
    std::thread reconnectThread_;
};
