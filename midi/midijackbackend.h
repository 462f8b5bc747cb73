#pragma once

#include "midibackend.h"
#include "midiendpointtable.h"
#include "midijackclient.h"
#include "midijackslots.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

#include <jack/types.h>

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
// (MidiJackSlots); the client's life (its server's end, a new client, one the server stopped running) is
// MidiJackClient's. When the server goes, the backend says so (serverRunning()) with a setup change; once a
// new client is in use, our ports are registered on it again under their names and a setup change is
// announced, so that the port lists find the devices of the new server as at a replug.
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
class MidiJackBackend : public MidiBackend, private MidiJackClient::Owner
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
    LinkState linkState() const override;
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
    // How often our cycles are looked at while nothing else looks.
    static constexpr int kWatchMs = 250;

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

    MidiJackBackend() = default;

    // MidiJackClient::Owner
    void portRegistered(jack_client_t* client, quint32 port, bool registered) override;
    void portRenamed(const char* oldName, const char* newName) override;
    void clientRegistered(const char* name, bool registered) override;
    void setupChanged() override;
    void clientReplaced() override;
    QObject* receiver() override;

    jack_client_t* client() const
    {
        return jack_->handle();
    }
    MidiJackSlots* table() const
    {
        return jack_->table();
    }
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

    std::unique_ptr<MidiJackClient> jack_; // the client in use, and its life
    quint64 stoodStillAt_ = ~quint64(0);   // the cycle count at which a flush found the cycles standing still

    // Setup changes: JACK's notification thread -> main thread.
    std::mutex notifierMutex_;          // JACK's notification thread posts to notifier_ while it exists
    std::unique_ptr<QObject> notifier_; // with the timer that watches our cycles while nothing is sent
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
