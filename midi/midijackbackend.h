#pragma once

#include "midibackend.h"
#include "midiendpointtable.h"
#include "midijackslots.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <jack/types.h>
#include <sys/types.h>

// The JACK backend (JACK servers and PipeWire's JACK). Devices are JACK clients, entities and endpoints
// their MIDI ports: another client's output ports are sources, its input ports destinations.
//
// The process callback never locks or allocates: it hands received events to a receive thread, and takes
// what is to be sent from the main thread, through lock-free ring buffers. Each destination is fed by one
// JACK output port of ours, so short messages and sysex to it leave in the order they were sent. That port
// carries the name of the output port that sends there; connectDestination() registers and connects it
// ahead of the first send. It stays, connections and all, while its destination does, so that an output
// port made again for the same destination (a port list that arrives again) takes it over as it is; it
// goes with its destination, or when another output port of its name needs the name elsewhere. A sysex
// message larger than the room JACK gives one event leaves as several events over several cycles (the
// first starts with F0, the last ends with F7), and its completion runs after the last one left. Port and
// client registrations reach the main thread as one coalesced setup-changed notification.
//
// Our ports, their hand-off to the process callback and how they are let go of are the slot table's
// (MidiJackSlots). At the end the client is closed, which stops the process thread, before any slot is
// emptied. After the server has gone the client is never closed (see the destructor).
//
// When the server goes, the backend says so (serverRunning()) with a setup change, and a thread of its own
// tries every kReconnectMs to open a new client, never starting a server: libjack may block on a server
// that hangs, which the main thread must never do. Its first try waits until the dead client's threads
// have ended (libjack's clean-up of that client, at the first open, would cancel them wherever they are).
// Once one answers, the main thread takes the new client over, registers our ports on it again and
// announces a setup change, so that the port lists find the devices of the new server as at a replug.
// The dead client, its slot table and what its callbacks reach stay as they were for the rest of the
// process, since libjack may still call into them.
//
// A server may also stop running our client while it runs on (a synchronous server that dropped it from
// its graph, say): what is sent then would wait in the rings for good. A send or a refresh that finds the
// process cycles standing still for kStalledMs says so in the log and treats the client as one whose server
// has gone, except that the reconnecting thread closes it first (the server is there to take it out of the
// graph and to free its name) and the window does not say that the server stopped.
//
// What JACK lists is not what can be used: a client's ports are listed from their registration on, but
// they can be connected only while the client is active; a client announces its ports when it activates
// and withdraws them when it deactivates, and the ports then stay listed until the client has closed,
// which is announced only as the client's own unregistration. So a port counts as present while it is
// listed and announced, and each announcement (a port back under the same name, maybe the same id) gives
// it a new handle: the port lists see a device that was pulled out and plugged in again as one that left
// and one that arrived, however quickly the two followed each other. A refresh takes the announcements
// before it looks the ports up, so that an announcement never meets a look-up made before its port was
// there; one that arrives meanwhile counts from the next refresh on. A client's unregistration ends what it
// announced. The ports are looked up one by one, by name (those announced, and once per client those that
// were there before it): a refresh follows each change of the graph, and PipeWire's library sorts the full
// list of ports outside its own lock, where a client's ports removed meanwhile crash the caller.
class MidiJackBackend : public MidiBackend
{
public:
    // Connects to the running server (never starts one); nullptr when none answers.
    // receiveRingBytes is the room for received events not yet handed to the read callbacks.
    static std::unique_ptr<MidiJackBackend> open(const QString& clientName = QStringLiteral("tarsin-editor"),
                                                 size_t receiveRingBytes = kReceiveRingBytes);
    ~MidiJackBackend() override;

    // The client's name as JACK gave it (JACK may have made it unique).
    QString clientName() const;
    // The short names of the JACK ports our client has, sorted.
    QStringList ownPortNames() const;
    // Events that arrived while the receive ring was full and were dropped, and their bytes.
    quint64 droppedEvents() const;
    quint64 droppedBytes() const;

    QString name() const override;
    bool serverRunning() const override;
    int createClient(const QString& name, MidiNotifyProc notify, void* context,
                     MidiClientRef* client) override;
    void disposeClient(MidiClientRef client) override;
    QList<MidiObjectRef> sources() override;
    QList<MidiObjectRef> destinations() override;
    MidiObjectType objectType(MidiObjectRef object) override;
    QString objectName(MidiObjectRef object) override;
    qint32 uniqueId(MidiObjectRef object) override;
    MidiObjectRef findByUniqueId(qint32 uniqueId) override;
    MidiObjectRef endpointEntity(MidiObjectRef endpoint) override;
    MidiObjectRef entityDevice(MidiObjectRef entity) override;
    int deviceEntityCount(MidiObjectRef device) override;
    QList<qint32> connections(MidiObjectRef endpoint) override;
    int createInputPort(MidiClientRef client, const QString& name, MidiReadProc read, void* portContext,
                        MidiPortRef* port) override;
    int connectSource(MidiPortRef port, MidiObjectRef source, void* sourceContext) override;
    int createOutputPort(MidiClientRef client, const QString& name, MidiPortRef* port) override;
    int connectDestination(MidiPortRef port, MidiObjectRef destination) override;
    int disposePort(MidiPortRef port) override;
    int send(MidiPortRef port, MidiObjectRef destination, const quint8* data, int length) override;
    int sendSysex(MidiSysexRequest* request) override;
    int createSource(MidiClientRef client, const QString& name, MidiObjectRef* source) override;
    int createDestination(MidiClientRef client, const QString& name, MidiReadProc read, void* context,
                          MidiObjectRef* destination) override;
    int sourceSend(MidiObjectRef source, const quint8* data, int length) override;
    int sourceSendSysex(MidiObjectRef source, MidiSysexRequest* request) override;
    int disposeEndpoint(MidiObjectRef endpoint) override;
    bool flushSysex(int timeoutMs) override;
    void applicationEnding() override;

    static constexpr size_t kReceiveRingBytes = 1 << 20;
    static constexpr int kReconnectMs = 250;
    static constexpr int kStalledMs = 2000;
    // How long, and at what pace, a new client waits for the threads of one whose server has gone to end.
    static constexpr int kDeadThreadsMs = 10000;
    static constexpr int kDeadThreadsPollMs = 20;

#ifdef TARSIN_JACK_STALL_POINT
    // Test builds only: the shutdown callback calls this once it has marked its client dead, before it
    // touches anything else (`done` false), where a test may hold libjack's thread, and as it returns
    // (`done` true).
    static inline void (*shutdownStallPoint)(bool done) = nullptr;
    // Test builds only: the reconnecting thread calls this at the start of each round, before it waits
    // or tries to open a client.
    static inline void (*reconnectPoint)() = nullptr;
#endif

#ifdef TARSIN_JACK_STALL_POINT
    // Test builds only: refresh() calls this once it has looked up the ports, before it uses what it found
    // (`name` empty), and announce() once an announcement waits for the next refresh (on JACK's notification
    // thread; `name`: the port's or the client's full name), so that a test can make the graph change
    // while a list is taken and know when the change has been announced.
    enum class RefreshSite
    {
        Listed,
        Announced
    };
    static inline void (*refreshPoint)(const MidiJackBackend* backend, RefreshSite site,
                                       const QString& name) = nullptr;
#endif

private:
    // What libjack's callbacks of one client reach (the process callback reaches only the slot table). It
    // lives as long as libjack may call them: until the client is closed, or, when the server has gone, for
    // the rest of the process. `owner` is the backend while it uses this client, and the callbacks touch
    // the backend only under ownerMutex, so a backend that lets go of the client (or ends) waits for a
    // callback inside it and is never touched afterwards.
    struct Link
    {
        jack_client_t* client = nullptr;
        std::atomic<bool> dead{false};
        MidiJackSlots* table = nullptr; // owned by the backend, kept with the link after the server has gone
        std::mutex ownerMutex;
        MidiJackBackend* owner = nullptr;
        // libjack's threads that called the callbacks: its notification thread, and the one that ran the
        // shutdown callback (see reconnectLoop).
        std::atomic<pid_t> notificationThread{0};
        std::atomic<pid_t> shutdownThread{0};
    };
    // The reconnecting thread's and the backend's common state: the thread never touches the backend.
    struct Reconnect
    {
        std::mutex mutex;
        std::condition_variable wake;
        bool stop = false;
        bool finished = false;
        MidiJackBackend* backend = nullptr; // only handed back to the main thread, never used by the thread
        QObject* receiver = nullptr;        // the backend's notifier, until the backend ends
        jack_client_t* stalled = nullptr; // a client the server stopped running: closed before the first try
        std::vector<pid_t> deadThreads;   // of a client whose server has gone: ended before the first try
        Link* opened = nullptr;           // a client that answered, for the main thread
        std::unique_ptr<MidiJackSlots> openedTable;
    };

    // An announcement of JACK's notification thread, for the main thread's next refresh.
    struct Announcement
    {
        enum Kind
        {
            PortRegistered,
            PortUnregistered,
            PortRenamed,
            ClientRegistered,
            ClientUnregistered
        };
        Kind kind = PortRegistered;
        QString name;
        QString newName;
    };
    struct PortRecord
    {
        enum Kind
        {
            Input,
            Output
        };
        Kind kind = Input;
        int slot = -1;
        QString name; // the name asked for; output ports: of the JACK ports they feed destinations through
        // Input ports and own destinations: what the port is registered again with on a new client.
        MidiReadProc read = nullptr;
        void* context = nullptr;
    };

    MidiJackBackend(Link* link, std::unique_ptr<MidiJackSlots> table, size_t receiveRingBytes);

    // Opens and activates a client whose callbacks reach a new link (its owner not yet set); null when no
    // server answers (`status` says why). Any thread.
    static Link* connect(const QString& clientName, size_t receiveRingBytes,
                         std::unique_ptr<MidiJackSlots>* table, jack_status_t* status);
    // How long the end waits for the last cycles of `client`'s server.
    static int endWaitMs(jack_client_t* client);
    // Keeps a link of a client whose server has gone, for the rest of the process.
    static void keep(Link* link);
    static void reconnectLoop(std::shared_ptr<Reconnect> state, QString clientName, size_t receiveRingBytes);

    static void portRegistrationCallback(quint32 port, int registered, void* arg);
    static void portRenameCallback(quint32 port, const char* oldName, const char* newName, void* arg);
    static void clientRegistrationCallback(const char* name, int registered, void* arg);
    static void shutdownCallback(void* arg);

    void receiveLoop(MidiJackSlots* table);
    void stopReceiving();
    // Main thread: makes `link` the client in use, and lets go of the one before (its server has gone).
    void adopt(Link* link, std::unique_ptr<MidiJackSlots> table);
    void startReconnecting(jack_client_t* stalled = nullptr);
    // Main thread: whether the server still runs our client; a client it stopped running is opened anew.
    void watchCycles();
    void reopenStalled();
    void stopReconnecting();
    void takeOpenedClient();
    void setupChanged();
    void deliverSetupChanged();
    void announce(Announcement::Kind kind, const QString& name, const QString& newName = QString());
    void applyAnnouncements(const QList<Announcement>& announcements, const QStringList& listed);
    void refresh();
    // Whether `fullName` names a MIDI port of another client: a look-up under the library's own lock.
    bool isOthersMidiPort(const QString& fullName) const;
    // Every MIDI port JACK lists (see refresh()).
    QStringList listAllPorts() const;
    // A source or destination of another client, or null.
    const MidiEndpointTable::Object* endpoint(MidiObjectRef ref) const;
    // The JACK port that feeds the destination, connected to it: the one there is, or one registered under
    // `name` for `owner`.
    int outputFor(MidiObjectRef destination, const QString& name, MidiPortRef owner, int* slot);

    jack_client_t* client_ = nullptr;
    QString clientName_;
    QString requestedName_;
    size_t receiveRingBytes_;
    std::atomic<bool> dead_{false};
    std::atomic<bool> reopening_{false}; // dead_ for a client the server stopped running, not for its end
    quint64 seenCycles_ = 0;             // the process cycles as last seen, and since when
    QElapsedTimer sinceCycle_;
    Link* link_ = nullptr;
    std::unique_ptr<MidiJackSlots> slots_; // our ports, and what the process callback does with them
    std::thread receiveThread_;

    // Main thread: a new client once the server has gone.
    std::shared_ptr<Reconnect> reconnect_;
    std::thread reconnectThread_;

    // Setup changes: JACK's notification thread -> main thread.
    std::mutex notifierMutex_; // JACK's notification thread posts to notifier_ while it exists
    std::unique_ptr<QObject> notifier_;
    std::atomic<bool> setupChangePending_{false};
    MidiNotifyProc notify_ = nullptr;
    void* notifyContext_ = nullptr;

    // Announcements since the last refresh (JACK's notification thread -> main thread).
    std::mutex announcementsMutex_;
    QList<Announcement> announcements_;

    // Main-thread tables.
    MidiEndpointTable endpoints_; // other clients (devices), their ports (entities and endpoints)
    // Full names of the ports announced and not withdrawn, each with the place in the order they were learnt.
    QHash<QString, quint64> announced_;
    quint64 announcedOrder_ = 0;
    bool seeded_ = false; // announced_ holds the ports that were there before we came
    QHash<MidiPortRef, PortRecord> ourPorts_;
    QHash<MidiObjectRef, PortRecord> ownEndpoints_;
    QHash<QString, int> destinationOutputs_; // destination full name -> output slot
};
