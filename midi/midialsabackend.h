#pragma once

#include "midibackend.h"
#include "midiendpointtable.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include <alsa/asoundlib.h>

class QSocketNotifier;
class QTimer;

// The ALSA sequencer backend, for real devices on Linux desktops (plain ALSA or PipeWire). A device is a
// sequencer client, an entity one of its ports; a readable port is a source, a writable one a destination
// (a port may be both). The system client and our own clients are left out.
//
// Three sequencer handles keep the threads apart: one receives (its receive thread turns events into
// bytes), one sends (main thread and the sysex thread, behind a mutex), and one listens to the system's
// announcements on the main thread, where a burst of them becomes one setup-changed notification. Sysex
// leaves on its own thread in pieces of 256 bytes, in order and paced, and its completion runs after the
// output was drained. Unique ids come from the client's and port's names, so they stay when a device is
// plugged in again; its handles do not, even when it comes back under the same client and port numbers
// before the lists were rebuilt: whoever held the old port sees it go and the new one arrive.
class MidiAlsaBackend : public MidiBackend
{
public:
    // Opens the sequencer; nullptr when there is none (no sound support on this machine).
    static std::unique_ptr<MidiAlsaBackend> open(const QString& clientName = QStringLiteral("tarsin-editor"));
    ~MidiAlsaBackend() override;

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
    int createSource(MidiClientRef client, const QString& name, MidiObjectRef* source) override;
    int createDestination(MidiClientRef client, const QString& name, MidiReadProc read, void* context,
                          MidiObjectRef* destination) override;
    int sourceSend(MidiObjectRef source, const quint8* data, int length) override;
    int sourceSendSysex(MidiObjectRef source, MidiSysexRequest* request) override;
    int disposeEndpoint(MidiObjectRef endpoint) override;
    bool flushSysex(int timeoutMs) override;
    void applicationEnding() override;

private:
    using Object = MidiEndpointTable::Object;
    // A port of ours that receives: an input port of the interface, or one of our own destinations.
    struct Reader
    {
        MidiReadProc read = nullptr;
        void* context = nullptr;
        void* sourceContext = nullptr;
    };
    struct OwnPort
    {
        bool input = false;
        int alsaPort = -1;
    };
    struct SysexJob
    {
        MidiSysexRequest* request = nullptr;
        int destClient = -1; // -1: to our own source's subscribers
        int destPort = -1;
        int sourcePort = -1;
    };

    MidiAlsaBackend(snd_seq_t* in, snd_seq_t* out, snd_seq_t* announce);

    void refresh();
    void deleteAlsaPort(int alsaPort, bool input);
    void receiveLoop();
    void sysexLoop();
    void announcementsArrived();
    int output(snd_seq_event_t* event, int sourcePort, int destClient, int destPort);
    int sendBytes(int sourcePort, int destClient, int destPort, const quint8* data, int length);
    int queueSysex(const SysexJob& job);
    bool isOwnClient(int client) const;

    snd_seq_t* in_ = nullptr;
    snd_seq_t* out_ = nullptr;
    snd_seq_t* announce_ = nullptr;
    int inClient_ = -1;
    int outClient_ = -1;
    int announceClient_ = -1;
    QString clientName_;

    std::atomic<bool> stopping_{false};
    std::thread receiveThread_;
    std::mutex readersMutex_;
    QHash<int, Reader> readers_; // our input-side ALSA port -> its callback

    std::mutex outputMutex_; // the sending handle: main thread and sysex thread

    std::thread sysexThread_;
    std::mutex sysexMutex_;
    std::condition_variable sysexWake_;
    std::deque<SysexJob> sysexJobs_;
    std::atomic<int> pendingSysex_{0};

    // Main thread.
    std::unique_ptr<QSocketNotifier> announceNotifier_;
    std::unique_ptr<QTimer> coalesce_;
    MidiNotifyProc notify_ = nullptr;
    void* notifyContext_ = nullptr;
    bool clientCreated_ = false;
    MidiEndpointTable objects_;
    QHash<MidiPortRef, OwnPort> ports_;
    QHash<MidiObjectRef, OwnPort> ownEndpoints_;
    int sysexPort_ = -1;
};
