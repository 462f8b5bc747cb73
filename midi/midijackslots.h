#pragma once

#include "midibackend.h"

#include <QString>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <jack/ringbuffer.h>
#include <jack/types.h>
#include <semaphore.h>

class QTimer;

// The JACK backend's ports of its own and what the process callback does with them: the one place where the
// real-time thread and the main thread hand things to each other.
//
// Each JACK port of ours has a slot. The process callback reads an input slot's events into the receive
// ring (for the receive thread) and sends what the main thread queued in an output slot's ring; a sysex
// message larger than one event leaves in pieces over several cycles, and its completion goes back through
// the completion ring once the last piece left. The callback never locks or allocates.
//
// A slot is let go of in two steps: it is taken from the callback (its port pointer cleared), and only once
// the cycle counter shows that the callback has left it is it emptied (its unsent sysex handed back, its
// JACK port unregistered). When the callback does not leave in time, the slot stays parked as it is, and a
// main-thread pass that parking schedules (or the end) empties it once the callback has left. A port made
// again under the name of a parked one gets a name of its own meanwhile and takes the old name once the
// parked slot is emptied; a slot that is parked itself takes no name.
//
// At the end the callback is told to return at once, and the end waits until it is not inside; then the
// backend closes its client, which stops the process thread (cancelling it wherever it stands when it did
// not leave). Only then are the slots emptied, and an output slot the callback may have been cut inside is
// left as it is: nothing in it is completed, so nothing is completed twice. After the server has gone,
// libjack's close no longer stops the thread: the table is then kept (abandon()), and left untouched when
// the callback is still inside it.
class MidiJackSlots
{
public:
    static constexpr int kMaxInputs = 64;
    static constexpr int kMaxOutputs = 64;
    // How long the main thread waits for the process callback by default: a few cycles of any usual period.
    static constexpr int kWaitMs = 500;

    // A JACK output port of ours, feeding one destination or acting as one of our own sources. The main
    // thread is the only writer of `ring`, the process callback its only reader.
    struct OutputSlot
    {
        std::atomic<jack_port_t*> port{nullptr};
        jack_ringbuffer_t* ring = nullptr;
        // Process-callback state: the sysex message being sent and how far it got.
        MidiSysexRequest* current = nullptr;
        quint32 offset = 0;
        // Main-thread state.
        QString name;          // its short JACK name
        QString destination;   // the backend's: full JACK name of the destination it feeds; empty for sources
        MidiPortRef owner = 0; // the backend's: the output port that sends through it; 0 when none does
        bool connected = false;
        bool inUse = false;
        QString renameTo; // the name it asked for, held by a parked port until that one is emptied
        bool parked = false;
        quint64 parkedSince = 0; // the cycle counter when the slot was taken from the callback
        jack_port_t* parkedPort = nullptr;
    };

    MidiJackSlots(jack_client_t* client, const std::atomic<bool>& serverGone, size_t receiveRingBytes);
    ~MidiJackSlots();
    MidiJackSlots(const MidiJackSlots&) = delete;
    MidiJackSlots& operator=(const MidiJackSlots&) = delete;

    // JACK's process callback, with the table as its argument: the callback never reaches the backend, so
    // a table kept past the backend's end is all that a thread libjack did not stop can touch.
    static int processCallback(quint32 frames, void* table);
    // Keeps the table for the rest of the process: a process thread that was not stopped may look at it.
    static void abandon(std::unique_ptr<MidiJackSlots> table);

    // Receive thread: waits (at most `ms`) until the callback or wake() says there is something to do.
    void waitForWork(int ms);
    void wake();

    // Receive thread: runs the completions of the sysex sends whose last piece left, hands the received
    // events to the read callbacks, reports the events the full receive ring dropped.
    void completeFinished();
    void deliverReceived(std::vector<quint8>& bytes);
    void reportDropped();
    quint64 droppedEvents() const { return dropped_.load(); }
    quint64 droppedBytes() const { return droppedBytes_.load(); }
    bool stopping() const { return stopping_.load(); }

    // Main thread. `numbered`: a name that a live port of ours has is numbered ("name 2"...) instead of
    // refused.
    int registerInput(const QString& name, bool numbered, MidiReadProc read, void* context, int* slot);
    int registerOutput(const QString& name, bool numbered, int* slot);
    jack_port_t* inputPort(int slot) const { return inputs_[slot].port.load(std::memory_order_relaxed); }
    void setSourceContext(int slot, void* sourceContext);
    OutputSlot& output(int slot) { return outputs_[slot]; }
    std::array<OutputSlot, kMaxOutputs>& outputs() { return outputs_; }
    // Takes the slot from the process callback and empties it, or parks it when the callback may still be
    // inside it.
    void releaseInput(int slot);
    void releaseOutput(int slot);
    // Empties the parked slots that the callback has left since.
    void reclaimParked();
    int queueShort(int slot, const quint8* data, int length);
    int queueSysex(int slot, MidiSysexRequest* request);
    int pendingSysex() const { return pendingSysex_.load(); }
    // Process cycles ended so far: a counter that stands still while the server runs means the server does
    // not run our client.
    quint64 cycles() const { return cycles_.load(); }
    // Whether the process callback is running now: one held inside our slots is not the server's doing.
    bool callbackRunning() const { return busy_.load(); }
    // Waits until `count` process cycles have ended, at most timeoutMs (by default kWaitMs); false when
    // they did not, or the server went away.
    bool waitForCycles(int count, int timeoutMs = kWaitMs);

    // The end. stop(): from now on the callback returns at once; true once it is not inside, so no callback
    // is inside the slots any more. clientClosed(): libjack's close has stopped the process thread, or the
    // callback will not enter the slots again; empties every slot but one the callback may have been cut
    // inside.
    bool stop();
    void clientClosed();

#ifdef TARSIN_JACK_STALL_POINT
    // Test builds only: the process callback calls this where a test may hold it: as it enters an input
    // slot, as it enters an output slot (`request`: the sysex message the slot is in the middle of, or
    // null), and between handing a finished message's completion over and letting go of it. `ending` turns
    // true when the backend is being destroyed.
    enum class StallSite
    {
        Input,
        Output,
        HandOff
    };
    static inline void (*stallPoint)(StallSite site, const MidiSysexRequest* request,
                                     const std::atomic<bool>& ending) = nullptr;
    // Test builds only: the process callback asks this first; false makes it return at once, its cycle not
    // counted, as in a client that the server no longer runs.
    static inline bool (*cyclePoint)(const MidiJackSlots* table) = nullptr;
#endif

private:
    struct InputSlot
    {
        std::atomic<jack_port_t*> port{nullptr};
        // Written under mutex_; the process callback stamps received events with it.
        std::atomic<quint32> generation{0};
        // Guarded by mutex_ (main thread writes, receive thread reads while it dispatches).
        MidiReadProc read = nullptr;
        void* context = nullptr;
        void* sourceContext = nullptr;
        bool inUse = false;
        // Main-thread state.
        QString name;
        QString renameTo;
        bool parked = false;
        quint64 parkedSince = 0;
        jack_port_t* parkedPort = nullptr;
    };

    void process(quint32 frames);
    void processOutput(OutputSlot& slot, jack_port_t* port, quint32 frames);
    bool waitForCyclesSince(int count, quint64 since, int timeoutMs = kWaitMs);
    // Whether the callback has provably left a slot that was taken from it when the counter read `since`.
    bool callbackLeft(quint64 since) const;
    // Unregisters the port (while the client is open) and frees the slot; for outputs, hands back the sysex
    // requests that did not leave. Only once the callback has left the slot.
    void emptyInput(InputSlot& slot, jack_port_t* port);
    void emptyOutput(OutputSlot& slot, jack_port_t* port);
    // Whether a parked port of ours holds the name.
    bool parkedUnder(const QString& name) const;
    // `name`, or when a port of ours is already called so, the first of "name 2", "name 3"... that is free.
    QString freePortName(const QString& name) const;
    // Gives `name`, just freed, to the port of ours that waits for it.
    void passName(const QString& name);
    // Empties the parked slots from the main thread's event loop once the callback has left them.
    void scheduleReclaim();

    jack_client_t* client_;
    QString clientName_;
    const std::atomic<bool>& serverGone_;
    std::atomic<bool> stopping_{false};
    // Set while the process callback runs (cleared also when its thread is cancelled inside).
    std::atomic<bool> busy_{false};
    // Process cycles ended, those that returned at once on stopping_ included.
    std::atomic<quint64> cycles_{0};
    // The output slot the process callback is inside, or -1: what a thread stopped from outside may have
    // left half done.
    std::atomic<int> inside_{-1};
    bool clientGone_ = false; // main thread, at the end: the process thread has stopped
    std::atomic<quint64> dropped_{0};
    std::atomic<quint64> droppedBytes_{0};
    quint64 reportedDropped_ = 0; // receive thread
    quint64 reportedDroppedBytes_ = 0;
    std::atomic<int> pendingSysex_{0};

    std::array<InputSlot, kMaxInputs> inputs_;
    std::array<OutputSlot, kMaxOutputs> outputs_;
    std::mutex mutex_;
    std::unique_ptr<QTimer> reclaimTimer_; // main thread, while a slot is parked

    // Received events (process callback -> receive thread) and finished sysex sends (same direction).
    jack_ringbuffer_t* receiveRing_ = nullptr;
    jack_ringbuffer_t* completionRing_ = nullptr;
    sem_t wakeup_; // the receive thread's
};
