#pragma once

#include "midibackend.h"
#include "midipacket.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <mutex>

class QTimer;

// One MIDI endpoint of a port list: its display name, a port opened by reference count, the receive path
// that reassembles sysex messages, and the two send paths (short messages through a ring of 16 slots, sysex
// asynchronously).
//
// Threads: the entry lives on the main thread; open, close, both sends and destruction happen there. The
// read callback runs on the backend's receive thread, splits what arrives into messages and hands them,
// as copies, to the main thread; sigMidiPacketRx and sigSysexRx are emitted there, so receivers connected
// with the default type run synchronously and the packet they get stays valid until they return. Once the
// port is closed (or the entry deleted), nothing more is emitted for what the old port received.
class DeviceIOEntry : public QObject
{
    Q_OBJECT

public:
    // The largest sysex message that is reassembled; longer ones are dropped with a log line. Far above the
    // largest message the device sends, and above the largest one the editor itself sends.
    static constexpr int kMaxSysexBytes = 1 << 20;
    // Unfinished sysex messages that had to be dropped are told in one log line per burst: the first drop
    // arms this timer, and its timeout (or closing the port) writes the line with the count.
    static constexpr int kDropReportMs = 1000;

    // One slot of the send ring: a list of one packet, sent now, with up to 256 data bytes (272 bytes).
#pragma pack(push, 4)
    struct QueueSlot
    {
        quint32 numPackets = 1;
        quint64 timeStamp = 0;
        quint16 length = 0;
        quint8 data[MidiPacket::kCapacity] = {};
    };
#pragma pack(pop)
    static constexpr int kQueueSlots = 16;
    static QueueSlot midi_queue_list[kQueueSlots];
    static int midi_queue_index;

    DeviceIOEntry();
    ~DeviceIOEntry() override;

    int instance = 0;
    QString displayName;
    QString sysName;
    MidiObjectRef endpoint = 0;
    int isSource = 0;
    int openCount = 0;
    MidiPortRef port = 0;
    // Reassembly state: used by the receive thread only (and reset on the main thread while no port exists).
    QByteArray sysex;
    bool inSysex = false;

    // Opens the port when no access point holds it yet; `name` is what the system shows for it ("Input
    // port" or "Output port" when none is given). The first opener's name counts.
    void openMidiPort(const QString& name = QString());
    void closeMidiPort();
    // Takes the fresh entry's values; emits sigMapNameChanged first when the display name changes.
    void update(DeviceIOEntry* fresh);
    // Receives one packet as the read callback does (any thread that plays the receive thread).
    void sendMidiPacketRx(MidiPacket* packet);
    bool operator==(const DeviceIOEntry& other) const;

    QTimer* dropReportTimer() const
    {
        return dropTimer;
    }

    // The read callback handed to the backend; the port context is the entry.
    static void readProcReal(const MidiPacketList* list, void* entry, void* source);
    // Completion of an asynchronous sysex send: frees the copied bytes and the request.
    static void sysex_completion(MidiSysexRequest* request);

signals:
    void sigMapNameChanged(QString name);
    void sigDeviceOffline();
    void sigMidiPacketRx(MidiPacket* packet);
    void sigSysexRx(QByteArray sysex);

public slots:
    void slotMidiPacket(MidiPacket* packet);
    void slotSysexTxIO(char* buffer, int len);
    // Logs the unfinished sysex messages dropped since the last report, if any, in one line.
    void reportDroppedSysex();

private:
    // Receive thread: one packet's bytes, split into messages that are collected in rxBatch.
    void receiveBytes(const quint8* data, int length);
    void collectShort(const quint8* data, int length);
    void abandonSysex(const char* why);
    // Receive thread: hands the collected messages to the main thread in one go.
    void flushReceived();
    // Main thread: emits the messages of one batch, unless the port they came from is gone.
    void deliver(const QList<QByteArray>& batch, quint64 generation);
    void resetReceiveState();

    // Receive-thread state beyond the sysex buffer.
    quint8 runningStatus = 0;
    bool skippingSysex = false;
    QList<QByteArray> rxBatch;
    // Bumped each time the port is disposed: batches of an older port are not delivered.
    std::atomic<quint64> rxGeneration{0};

    // Dropped sysex messages not reported yet (receive thread counts, main thread reports).
    std::mutex dropMutex;
    int droppedMessages = 0;
    qint64 droppedBytes = 0;
    int firstDroppedBytes = 0;
    const char* firstDropReason = "";
    bool dropReportArmed = false;
    QTimer* dropTimer = nullptr;
};
