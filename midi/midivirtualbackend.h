#pragma once

#include "midibackend.h"
#include "midiendpointtable.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <functional>
#include <mutex>

// The in-process backend: a MIDI setup that lives in memory, for tests and for the simulated device.
// It is deterministic: nothing happens on its own. A test (or the simulated device) builds devices,
// entities and endpoints, fires the setup-changed notification, injects received packets on whatever
// thread it likes, inspects what the program sent, and completes sysex sends when it wants to.
//
//   auto& midi = static_cast<MidiVirtualBackend&>(
//       MidiBackend::install(std::make_unique<MidiVirtualBackend>()));
//   MidiObjectRef dev = midi.addDevice("Tarsin");
//   MidiObjectRef ent = midi.addEntity(dev, "Tarsin");
//   MidiObjectRef in = midi.addSource(ent, "Tarsin Port 1");
//   midi.notifySetupChanged();                   // the client's notification runs now
//   midi.inject(in, {QByteArray("\xB0\x28\x10", 3)});  // read callbacks of ports hearing `in` run now
//   midi.sent();                                 // what send() carried, in order
//
// Every helper may be called from any thread; inject() runs the read callbacks on the calling thread,
// which thereby plays the receive thread. disposePort() waits for a read callback that is running.
class MidiVirtualBackend : public MidiBackend
{
public:
    // The calls that can be told to fail.
    enum class Call
    {
        CreateClient,
        CreateInputPort,
        ConnectSource,
        CreateOutputPort,
        DisposePort,
        Send,
        SendSysex
    };

    struct Sent
    {
        MidiPortRef port = 0;
        MidiObjectRef destination = 0;
        QByteArray bytes;
    };

    // Sees every send() and every sysex message (whole) sent to one destination, on the sending thread,
    // before the sysex completion. The simulated device answers from here.
    using DestinationHandler = std::function<void(MidiObjectRef destination, const QByteArray& bytes)>;

    MidiVirtualBackend();
    ~MidiVirtualBackend() override;

    // --- building the setup ---------------------------------------------------------------------------
    // uniqueId 0 picks a fresh one. Endpoints without an entity (entity 0) are allowed, as are entities
    // without a device. The new endpoint goes to the end of the system's order.
    MidiObjectRef addDevice(const QString& name, qint32 uniqueId = 0);
    MidiObjectRef addEntity(MidiObjectRef device, const QString& name, qint32 uniqueId = 0);
    MidiObjectRef addSource(MidiObjectRef entity, const QString& name, qint32 uniqueId = 0);
    MidiObjectRef addDestination(MidiObjectRef entity, const QString& name, qint32 uniqueId = 0);
    // An external device, entity or endpoint that something is wired to (type External...).
    MidiObjectRef addExternal(MidiObjectType type, MidiObjectRef parent, const QString& name,
                              qint32 uniqueId = 0);
    void setConnections(MidiObjectRef endpoint, const QList<qint32>& uniqueIds);
    void setName(MidiObjectRef object, const QString& name);
    // Removes the object and everything below it (a device takes its entities and endpoints along).
    void remove(MidiObjectRef object);
    // Puts an endpoint at another place of the system's order of sources or destinations.
    void moveEndpoint(MidiObjectRef endpoint, int index);
    // Removes every object (ports and the client stay).
    void clearSetup();

    // --- notification -----------------------------------------------------------------------------------
    // Calls the client's notification procedure now, on the calling thread (call it on the main thread).
    void notifySetupChanged();

    // --- receiving ----------------------------------------------------------------------------------------
    // Delivers the packets as one packet list to every input port connected to the source, on the calling
    // thread. Returns the number of ports that heard them.
    int inject(MidiObjectRef source, const QList<QByteArray>& packets);

    // --- sending
    // --------------------------------------------------------------------------------------------
    QList<Sent> sent() const;
    void clearSent();
    void setDestinationHandler(MidiObjectRef destination, DestinationHandler handler);

    // Sysex sends wait for completeSysex() unless auto-completion is on (it is off at first).
    void setAutoCompleteSysex(bool on);
    int pendingSysexCount() const;
    // The messages of every sysex send accepted so far, completed or not, in order.
    QList<QByteArray> sysexSent() const;
    void clearSysexSent();
    // Completes the oldest pending send on the calling thread; false when none is pending.
    bool completeSysex();

    // --- failures
    // --------------------------------------------------------------------------------------------- The next
    // `times` calls of that kind fail with the status (times < 0: every call until cleared).
    void failNext(Call call, int status = kMidiRefused, int times = 1);
    void clearFailures();

    // --- inspection
    // -----------------------------------------------------------------------------------------
    int openPortCount() const;
    bool clientCreated() const;

    // --- MidiBackend ---------------------------------------------------------------------------------------
    QString name() const override;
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
    int disposePort(MidiPortRef port) override;
    int send(MidiPortRef port, MidiObjectRef destination, const quint8* data, int length) override;
    int sendSysex(MidiSysexRequest* request) override;
    // Own endpoints: a source is an ordinary source whose sends are injected on the calling thread (sysex
    // in pieces of 256 bytes, then completed at once); a destination is an ordinary destination whose
    // read callback gets each send, and each whole sysex message, as one packet.
    int createSource(MidiClientRef client, const QString& name, MidiObjectRef* source) override;
    int createDestination(MidiClientRef client, const QString& name, MidiReadProc read, void* context,
                          MidiObjectRef* destination) override;
    int sourceSend(MidiObjectRef source, const quint8* data, int length) override;
    int sourceSendSysex(MidiObjectRef source, MidiSysexRequest* request) override;
    int disposeEndpoint(MidiObjectRef endpoint) override;
    bool flushSysex(int timeoutMs) override;

private:
    struct Port
    {
        bool input = false;
        MidiReadProc read = nullptr;
        void* context = nullptr;
        QList<QPair<MidiObjectRef, void*>> sources;
    };
    struct Failure
    {
        int status = 0;
        int times = 0;
    };

    MidiObjectRef addObject(MidiObjectType type, MidiObjectRef parent, const QString& name, qint32 uniqueId);
    int takeFailure(Call call);

    mutable std::recursive_mutex mutex_;
    MidiEndpointTable objects_;
    QHash<MidiPortRef, Port> ports_;
    QHash<int, Failure> failures_;
    QHash<MidiObjectRef, DestinationHandler> handlers_;
    QList<Sent> sent_;
    QList<QByteArray> sysexSent_;
    QList<MidiSysexRequest*> pendingSysex_;
    bool autoComplete_ = false;
    MidiNotifyProc notify_ = nullptr;
    void* notifyContext_ = nullptr;
    MidiClientRef client_ = 0;
    qint32 nextUniqueId_ = 0x100000;
};
