#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>

// The MIDI layer: one client per process, the sources and destinations the system reports, input ports
// whose read callback runs on a receive thread, output ports, short-message sends and asynchronous sysex
// sends. Three backends implement it: the ALSA sequencer, JACK, and an in-process one for tests and the
// simulated device (MidiVirtualBackend). MidiBackend::instance() picks one, see there.
//
// Threads:
//   - Every call of this interface is made on the main thread, except the in-process backend's test
//     helpers that say otherwise.
//   - The setup-changed notification is delivered on the main thread from its event loop; a burst of
//     changes (a device with several ports arriving) is coalesced into one notification.
//   - A read callback runs on a receive thread owned by the backend. Once disposePort() has returned, the
//     port's read callback is not running and never runs again.
//   - A sysex completion runs on a backend thread after the last byte has left; it must only release
//     what the request refers to.
//
// Status codes: 0 is success; anything else is a failure code worth logging (MidiStatus).

// Any object of the layer: a device, an entity, a source, a destination. A handle stays the same while
// the object exists; an object that disappears and comes back (a device plugged in again) gets a new
// handle but the same unique id. 0 is no object.
using MidiObjectRef = quint32;
using MidiClientRef = quint32;
using MidiPortRef = quint32;

enum MidiStatus : int
{
    kMidiOk = 0,
    kMidiInvalidClient = 1,   // no client, or not this backend's
    kMidiInvalidPort = 2,     // no such port, or a port of the wrong direction
    kMidiUnknownEndpoint = 3, // the endpoint is gone, or is not of the kind the call needs
    kMidiSendFailed = 4,      // the system refused the bytes, or they are not valid MIDI
    kMidiNoServer = 5,        // the sequencer or server is not (or no longer) there
    kMidiOutOfResources = 6,  // too many ports, or a buffer is full
    kMidiRefused = 7,         // the in-process backend was told to fail this call
};

enum class MidiObjectType
{
    Other,
    Device,
    Entity,
    Source,
    Destination,
    ExternalDevice,
    ExternalEntity,
    ExternalSource,
    ExternalDestination,
};

// Notification ids handed to the client's notification callback.
enum MidiNotificationId : int
{
    kMidiMsgSetupChanged = 1,
};

struct MidiNotification
{
    int messageId = kMidiMsgSetupChanged;
};

using MidiNotifyProc = void (*)(const MidiNotification* notification, void* context);

// What a read callback receives: the packets that arrived together, each one or more complete MIDI
// messages, or a piece of a sysex message (the first piece starts with F0, the last ends with F7).
struct MidiPacketView
{
    const quint8* data = nullptr;
    quint32 length = 0;
};

struct MidiPacketList
{
    const MidiPacketView* packets = nullptr;
    int count = 0;
};

// portContext is the context given to createInputPort, sourceContext the one given to connectSource.
using MidiReadProc = void (*)(const MidiPacketList* list, void* portContext, void* sourceContext);

// Hands one packet of bytes to a read callback as a list of one.
inline void midiReadOne(MidiReadProc read, const quint8* data, quint32 length, void* portContext,
                        void* sourceContext)
{
    MidiPacketView view;
    view.data = data;
    view.length = length;
    MidiPacketList list;
    list.packets = &view;
    list.count = 1;
    read(&list, portContext, sourceContext);
}

// A unique id derived from a name alone, so that it stays the same across runs and replugs; never 0.
qint32 midiStableId(const QString& key);

struct MidiSysexRequest;
using MidiSysexCompletionProc = void (*)(MidiSysexRequest* request);

// One asynchronous sysex send. The caller owns the request and the bytes until the completion runs
// (or, when sendSysex() fails, at once); the backend sets `complete` just before it calls `completion`.
struct MidiSysexRequest
{
    MidiObjectRef destination = 0;
    const quint8* data = nullptr;
    quint32 length = 0;
    std::atomic<bool> complete{false};
    MidiSysexCompletionProc completion = nullptr;
    void* context = nullptr;
};

class MidiBackend
{
public:
    virtual ~MidiBackend();

    // The backend of this process. The first call chooses it: the ALSA sequencer when it opens, else
    // JACK when a server answers, else none. The environment variable TARSIN_MIDI (alsa, jack, virtual,
    // none) names the backend instead. The backend lives until the process ends; at the end it waits
    // for the sysex sends still pending to leave.
    static MidiBackend& instance();
    // Replaces the backend of this process (tests, the simulated device). Call before anything used
    // instance(); returns the installed backend.
    static MidiBackend& install(std::unique_ptr<MidiBackend> backend);
    // A backend by its TARSIN_MIDI name, or nullptr when the name is unknown or the backend cannot
    // start here ("none" gives the backend that has no endpoints and fails to create a client).
    static std::unique_ptr<MidiBackend> create(const QString& name);
    // The backend instance() picks when TARSIN_MIDI names none: ALSA, else JACK, else "none".
    static std::unique_ptr<MidiBackend> createAutomatically();

    // "alsa", "jack", "virtual" or "none".
    virtual QString name() const = 0;

    // False while the server that the backend works through has stopped (JACK); a setup change tells when
    // this turns, either way. The backend then has no endpoints until a server answers again.
    virtual bool serverRunning() const { return true; }
    // What stands between the editor and the endpoints it lists, when anything does; a setup change tells
    // when this turns. ClientStopped: the server stopped running the editor's client, which is being
    // replaced (no endpoints meanwhile). GraphStalled: the server's graph stands still for someone else;
    // the endpoints stay, and what is sent waits until the graph runs again.
    enum class LinkState
    {
        Running,
        ServerStopped,
        ClientStopped,
        GraphStalled
    };
    virtual LinkState linkState() const
    {
        return serverRunning() ? LinkState::Running : LinkState::ServerStopped;
    }

    // The one client of this process. The notification procedure is called on the main thread.
    virtual int createClient(const QString& name, MidiNotifyProc notify, void* context,
                             MidiClientRef* client) = 0;

    // Ends the client's notifications (ports stay usable until disposed). No notification procedure runs
    // once this has returned.
    virtual void disposeClient(MidiClientRef client) = 0;

    // Enumeration, in the system's order.
    virtual QList<MidiObjectRef> sources() = 0;
    virtual QList<MidiObjectRef> destinations() = 0;

    // Properties of any object. Unknown objects have an empty name, type Other, unique id 0.
    virtual MidiObjectType objectType(MidiObjectRef object) = 0;
    virtual QString objectName(MidiObjectRef object) = 0;
    virtual qint32 uniqueId(MidiObjectRef object) = 0;
    virtual MidiObjectRef findByUniqueId(qint32 uniqueId) = 0;
    // The entity of an endpoint, the device of an entity; 0 when there is none.
    virtual MidiObjectRef endpointEntity(MidiObjectRef endpoint) = 0;
    virtual MidiObjectRef entityDevice(MidiObjectRef entity) = 0;
    virtual int deviceEntityCount(MidiObjectRef device) = 0;
    // Unique ids of what an endpoint is connected to (external devices or endpoints), if anything.
    virtual QList<qint32> connections(MidiObjectRef endpoint) = 0;

    // Ports. An input port hears the sources connected to it; an output port sends to any destination. A
    // port's name is what the system shows for it (a patchbay keeps its connections by it): backends take
    // it as given, so that it stays the same whenever the port is made again.
    virtual int createInputPort(MidiClientRef client, const QString& name, MidiReadProc read,
                                void* portContext, MidiPortRef* port) = 0;
    virtual int connectSource(MidiPortRef port, MidiObjectRef source, void* sourceContext) = 0;
    virtual int createOutputPort(MidiClientRef client, const QString& name, MidiPortRef* port) = 0;
    // Makes the way from an output port to one destination ready now, so that the first send there leaves
    // as promptly as every later one (JACK registers and connects a port of its own here, which takes a
    // few cycles). A send finds its way without this call too, only later. Backends that send without
    // any set-up keep this default, which does nothing.
    virtual int connectDestination(MidiPortRef port, MidiObjectRef destination);
    virtual int disposePort(MidiPortRef port) = 0;

    // Sends the bytes of one packet (one or more complete non-sysex messages) now.
    virtual int send(MidiPortRef port, MidiObjectRef destination, const quint8* data, int length) = 0;
    // Starts sending a whole sysex message. A non-zero result means no completion will come.
    virtual int sendSysex(MidiSysexRequest* request) = 0;
    // Endpoints this client offers to others, the way a device's ports appear (the simulated device).
    // A source passes on what sourceSend() and sourceSendSysex() give it (the request's destination is
    // ignored; a sysex message larger than the system's event limit leaves in pieces). A destination's read
    // callback runs on a receive thread with what others send to it. The in-process backend lists these
    // endpoints among sources() and destinations(), since the editor and the simulated device share it; the
    // JACK and ALSA backends leave their own client's endpoints out, as another process sees them.
    virtual int createSource(MidiClientRef client, const QString& name, MidiObjectRef* source) = 0;
    virtual int createDestination(MidiClientRef client, const QString& name, MidiReadProc read, void* context,
                                  MidiObjectRef* destination) = 0;
    virtual int sourceSend(MidiObjectRef source, const quint8* data, int length) = 0;
    virtual int sourceSendSysex(MidiObjectRef source, MidiSysexRequest* request) = 0;
    virtual int disposeEndpoint(MidiObjectRef endpoint) = 0;

    // Waits until every pending sysex send has gone out to its receivers, or timeoutMs passed; true when none
    // is left.
    virtual bool flushSysex(int timeoutMs) = 0;

    // The application object is going (instance() arranges the call for the process's backend): pending
    // sysex leaves now, and the backend lets go of its Qt objects and delivers no more notifications.
    virtual void applicationEnding() {}
};
