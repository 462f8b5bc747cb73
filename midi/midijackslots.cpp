#include "midijackslots.h"

#include "midilog.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QtDebug>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <cstring>
#include <ctime>

namespace {

constexpr size_t kOutputRingBytes = 1 << 18;
constexpr size_t kCompletionRingBytes = 4096 * sizeof(void*);
// Cycles that end after a slot was taken from the process callback, before the slot counts as left: one is
// the cycle that may have been running then, the other one to spare.
constexpr int kLeaveCycles = 2;
// How often the main thread looks whether the callback has left a parked slot: a few cycles.
constexpr int kReclaimMs = 10;

// One received event in the receive ring, followed by its bytes.
struct ReceivedHeader
{
    quint32 slot;
    quint32 generation;
    quint32 size;
};

// One entry of an output ring: a short message followed by its bytes, or a sysex request pointer.
struct OutputHeader
{
    enum Kind : quint32
    {
        Short,
        Sysex
    };
    quint32 kind;
    quint32 size;
};

} // namespace

MidiJackSlots::MidiJackSlots(jack_client_t* client, const std::atomic<bool>& serverGone,
                             size_t receiveRingBytes)
    : client_(client), clientName_(client ? QString::fromUtf8(jack_get_client_name(client)) : QString()),
      serverGone_(serverGone)
{
    receiveRing_ = jack_ringbuffer_create(receiveRingBytes);
    completionRing_ = jack_ringbuffer_create(kCompletionRingBytes);
    jack_ringbuffer_mlock(receiveRing_);
    sem_init(&wakeup_, 0, 0);
}

MidiJackSlots::~MidiJackSlots()
{
    // Only once the process thread has stopped, which is what closing the client does.
    for (OutputSlot& slot : outputs_) {
        if (slot.ring)
            jack_ringbuffer_free(slot.ring);
    }
    jack_ringbuffer_free(receiveRing_);
    jack_ringbuffer_free(completionRing_);
    sem_destroy(&wakeup_);
}

void MidiJackSlots::abandon(std::unique_ptr<MidiJackSlots> table)
{
    // Never destroyed, not even at exit, where the thread may still run; reachable, so that no leak check
    // takes it for lost.
    static std::mutex mutex;
    static auto* kept = new std::vector<MidiJackSlots*>;
    std::lock_guard<std::mutex> lock(mutex);
    kept->push_back(table.release());
}

void MidiJackSlots::wake()
{
    sem_post(&wakeup_);
}

void MidiJackSlots::waitForWork(int ms)
{
    timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_nsec += long(ms) * 1000 * 1000;
    deadline.tv_sec += deadline.tv_nsec / (1000 * 1000 * 1000);
    deadline.tv_nsec %= 1000 * 1000 * 1000;
    sem_timedwait(&wakeup_, &deadline);
}

// --- real-time side ----------------------------------------------------------------------------------

int MidiJackSlots::processCallback(quint32 frames, void* table)
{
    auto* self = static_cast<MidiJackSlots*>(table);
#ifdef TARSIN_JACK_STALL_POINT
    if (cyclePoint != nullptr && !cyclePoint(self))
        return 0;
#endif
    // Busy, then looked at stopping_; the end sets stopping_, then looks at busy_ (all sequentially
    // consistent): either the end sees this callback busy, or the callback sees stopping_.
    struct Busy
    {
        std::atomic<bool>& busy;
        ~Busy() { busy.store(false); } // also as a cancelled thread unwinds
    } busy{self->busy_};
    self->busy_.store(true);
    if (self->stopping_.load()) {
        self->cycles_.fetch_add(1);
        return 0;
    }
    self->process(frames);
    return 0;
}

void MidiJackSlots::process(quint32 frames)
{
    // Sequentially consistent, as are the counter and the slots' port pointers: the main thread clears a
    // pointer and then reads the counter, a callback counts its cycle and the next one then reads the
    // pointer; were either pair reordered, a release could count a cycle that still used the old pointer.
    bool wake = false;
    for (quint32 i = 0; i < quint32(kMaxInputs); ++i) {
        InputSlot& slot = inputs_[i];
        jack_port_t* port = slot.port.load();
        if (port == nullptr)
            continue;
#ifdef TARSIN_JACK_STALL_POINT
        if (stallPoint != nullptr)
            stallPoint(StallSite::Input, nullptr, stopping_);
#endif
        void* buffer = jack_port_get_buffer(port, frames);
        const quint32 count = jack_midi_get_event_count(buffer);
        const quint32 generation = slot.generation.load(std::memory_order_relaxed);
        for (quint32 e = 0; e < count; ++e) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, e) != 0 || event.size == 0)
                continue;
            const ReceivedHeader header{i, generation, quint32(event.size)};
            if (jack_ringbuffer_write_space(receiveRing_) < sizeof header + event.size) {
                // Counted here, reported by the receive thread once the ring has room again.
                droppedBytes_.fetch_add(event.size, std::memory_order_relaxed);
                dropped_.fetch_add(1, std::memory_order_release);
                wake = true;
                continue;
            }
            jack_ringbuffer_write(receiveRing_, reinterpret_cast<const char*>(&header), sizeof header);
            jack_ringbuffer_write(receiveRing_, reinterpret_cast<const char*>(event.buffer), event.size);
            wake = true;
        }
    }
    const size_t completionsBefore = jack_ringbuffer_read_space(completionRing_);
    for (int i = 0; i < kMaxOutputs; ++i) {
        OutputSlot& slot = outputs_[i];
        jack_port_t* port = slot.port.load();
        if (port == nullptr)
            continue;
        // Marked before the slot is touched and cleared after: a thread that libjack's close stops is
        // cancelled wherever it stands, and the end then leaves this slot alone. Only this thread writes
        // the mark and the main thread reads it after joining it, so no ordering between threads is
        // needed; the signal fences keep the compiler from moving the slot's writes across the marks (a
        // cancellation arrives like a signal).
        inside_.store(i, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        processOutput(slot, port, frames);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        inside_.store(-1, std::memory_order_relaxed);
    }
    if (wake || jack_ringbuffer_read_space(completionRing_) != completionsBefore)
        sem_post(&wakeup_);
    cycles_.fetch_add(1);
}

void MidiJackSlots::processOutput(OutputSlot& slot, jack_port_t* port, quint32 frames)
{
#ifdef TARSIN_JACK_STALL_POINT
    if (stallPoint != nullptr)
        stallPoint(StallSite::Output, slot.current, stopping_);
#endif
    void* buffer = jack_port_get_buffer(port, frames);
    jack_midi_clear_buffer(buffer);
    for (;;) {
        if (slot.current != nullptr) {
            MidiSysexRequest* request = slot.current;
            if (slot.offset < request->length) {
                // One piece per cycle, as large as the buffer takes: first with F0, last with F7.
                const size_t room = jack_midi_max_event_size(buffer);
                const size_t size = qMin(room, size_t(request->length - slot.offset));
                if (size == 0)
                    return;
                jack_midi_data_t* out = jack_midi_event_reserve(buffer, 0, size);
                if (out == nullptr)
                    return;
                std::memcpy(out, request->data + slot.offset, size);
                slot.offset += quint32(size);
                if (slot.offset < request->length)
                    return;
            }
            if (jack_ringbuffer_write_space(completionRing_) < sizeof request)
                return; // the completion goes out next cycle
            // Handed over, and only then let go of: a cut between the two leaves the request in both
            // places, which is why the end completes nothing from a slot the callback was cut inside.
            jack_ringbuffer_write(completionRing_, reinterpret_cast<const char*>(&request), sizeof request);
#ifdef TARSIN_JACK_STALL_POINT
            if (stallPoint != nullptr)
                stallPoint(StallSite::HandOff, request, stopping_);
#endif
            slot.current = nullptr;
            continue;
        }
        OutputHeader header;
        const size_t available = jack_ringbuffer_read_space(slot.ring);
        if (available < sizeof header)
            return;
        jack_ringbuffer_peek(slot.ring, reinterpret_cast<char*>(&header), sizeof header);
        if (available < sizeof header + header.size)
            return; // the writer is half-way through this entry
        if (header.kind == OutputHeader::Sysex) {
            jack_ringbuffer_read_advance(slot.ring, sizeof header);
            jack_ringbuffer_read(slot.ring, reinterpret_cast<char*>(&slot.current), sizeof slot.current);
            slot.offset = 0;
            continue;
        }
        if (jack_midi_max_event_size(buffer) < header.size)
            return; // full: the rest waits for the next cycle
        jack_midi_data_t* out = jack_midi_event_reserve(buffer, 0, header.size);
        if (out == nullptr)
            return;
        jack_ringbuffer_read_advance(slot.ring, sizeof header);
        jack_ringbuffer_read(slot.ring, reinterpret_cast<char*>(out), header.size);
    }
}

// --- receive thread ------------------------------------------------------------------------------------

void MidiJackSlots::completeFinished()
{
    MidiSysexRequest* request = nullptr;
    while (jack_ringbuffer_read_space(completionRing_) >= sizeof request) {
        jack_ringbuffer_read(completionRing_, reinterpret_cast<char*>(&request), sizeof request);
        request->complete.store(true);
        if (request->completion)
            request->completion(request);
        pendingSysex_.fetch_sub(1);
    }
}

void MidiJackSlots::deliverReceived(std::vector<quint8>& bytes)
{
    ReceivedHeader header;
    for (;;) {
        const size_t available = jack_ringbuffer_read_space(receiveRing_);
        if (available < sizeof header)
            return;
        jack_ringbuffer_peek(receiveRing_, reinterpret_cast<char*>(&header), sizeof header);
        if (available < sizeof header + header.size)
            return;
        jack_ringbuffer_read_advance(receiveRing_, sizeof header);
        bytes.resize(header.size);
        jack_ringbuffer_read(receiveRing_, reinterpret_cast<char*>(bytes.data()), header.size);

        // Held while the callback runs: disposing of the port waits for it.
        std::lock_guard<std::mutex> lock(mutex_);
        InputSlot& slot = inputs_[header.slot];
        if (!slot.inUse || slot.read == nullptr || slot.generation != header.generation)
            continue;
        midiReadOne(slot.read, bytes.data(), header.size, slot.context, slot.sourceContext);
    }
}

void MidiJackSlots::reportDropped()
{
    // Called with the ring drained: a burst of drops is over once the ring has room again, so each burst
    // is told once, however many events it cost.
    const quint64 events = dropped_.load(std::memory_order_acquire);
    if (events == reportedDropped_)
        return;
    const quint64 bytes = droppedBytes_.load(std::memory_order_relaxed);
    qCDebug(lcMidi, "JACK: the receive ring was full: %llu events (%llu bytes) were dropped",
            static_cast<unsigned long long>(events - reportedDropped_),
            static_cast<unsigned long long>(bytes - reportedDroppedBytes_));
    reportedDropped_ = events;
    reportedDroppedBytes_ = bytes;
}

// --- main thread ---------------------------------------------------------------------------------------

bool MidiJackSlots::parkedUnder(const QString& name) const
{
    for (const InputSlot& slot : inputs_) {
        if (slot.parked && slot.name == name)
            return true;
    }
    for (const OutputSlot& slot : outputs_) {
        if (slot.parked && slot.name == name)
            return true;
    }
    return false;
}

QString MidiJackSlots::freePortName(const QString& name) const
{
    // Names are what a patchbay keeps its connections by: a port made again takes its old name, and only a
    // second port of the same name at the same time is numbered.
    QString candidate = name;
    for (int n = 2;
         jack_port_by_name(client_, (clientName_ + QLatin1Char(':') + candidate).toUtf8().constData()); ++n)
        candidate = name + QLatin1Char(' ') + QString::number(n);
    return candidate;
}

void MidiJackSlots::passName(const QString& name)
{
    // Only a port of ours can take it: a slot that waited for it and is parked itself has none any more.
    // The port that takes it frees a name of its own, which another one may wait for.
    const auto rename = [this, &name](auto& slot) {
        jack_port_t* port = slot.port.load(std::memory_order_relaxed);
        if (!slot.inUse || port == nullptr || slot.renameTo != name)
            return false;
        slot.renameTo.clear();
        const QString freed = slot.name;
        if (jack_port_rename(client_, port, name.toUtf8().constData()) == 0) {
            slot.name = name;
            passName(freed);
        }
        return true;
    };
    for (InputSlot& slot : inputs_) {
        if (rename(slot))
            return;
    }
    for (OutputSlot& slot : outputs_) {
        if (rename(slot))
            return;
    }
}

int MidiJackSlots::registerInput(const QString& name, bool numbered, MidiReadProc read, void* context,
                                 int* index)
{
    *index = -1;
    if (serverGone_.load())
        return kMidiNoServer;
    reclaimParked();
    int free = -1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int i = 0; i < kMaxInputs && free < 0; ++i) {
            if (!inputs_[i].inUse)
                free = i;
        }
        if (free < 0)
            return kMidiOutOfResources;
        inputs_[free].inUse = true; // reserved
    }
    // A parked port keeps its name until it is emptied; the new one takes it then.
    const bool waits = parkedUnder(name);
    const QString portName = (numbered || waits) ? freePortName(name) : name;
    jack_port_t* port = jack_port_register(client_, portName.toUtf8().constData(), JACK_DEFAULT_MIDI_TYPE,
                                           JackPortIsInput, 0);
    std::lock_guard<std::mutex> lock(mutex_);
    InputSlot& slot = inputs_[free];
    if (port == nullptr) {
        slot.inUse = false;
        return kMidiOutOfResources;
    }
    slot.name = portName;
    slot.renameTo = waits ? name : QString();
    slot.read = read;
    slot.context = context;
    slot.sourceContext = nullptr;
    ++slot.generation;
    slot.port.store(port, std::memory_order_release);
    *index = free;
    return kMidiOk;
}

void MidiJackSlots::setSourceContext(int index, void* sourceContext)
{
    std::lock_guard<std::mutex> lock(mutex_);
    inputs_[index].sourceContext = sourceContext;
}

void MidiJackSlots::releaseInput(int index)
{
    reclaimParked();
    InputSlot& slot = inputs_[index];
    jack_port_t* port = slot.port.exchange(nullptr);
    const quint64 since = cycles_.load();
    {
        // Waits for a read callback that is running; later events of this port are dropped.
        std::lock_guard<std::mutex> lock(mutex_);
        slot.read = nullptr;
        slot.context = nullptr;
        ++slot.generation;
    }
    if (port != nullptr && !clientGone_ && !waitForCyclesSince(kLeaveCycles, since)) {
        qCDebug(lcMidi, "JACK: an input port is kept until the process callback has left it");
        slot.parked = true;
        slot.parkedSince = since;
        slot.parkedPort = port;
        scheduleReclaim();
        return;
    }
    emptyInput(slot, port);
}

void MidiJackSlots::emptyInput(InputSlot& slot, jack_port_t* port)
{
    const bool unregister = port != nullptr && !clientGone_ && !serverGone_.load();
    if (unregister)
        jack_port_unregister(client_, port);
    const QString name = slot.name;
    slot.name.clear();
    slot.renameTo.clear();
    slot.parked = false;
    slot.parkedPort = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        slot.inUse = false;
    }
    if (unregister)
        passName(name);
}

int MidiJackSlots::registerOutput(const QString& name, bool numbered, int* index)
{
    *index = -1;
    if (serverGone_.load())
        return kMidiNoServer;
    reclaimParked();
    int free = -1;
    for (int i = 0; i < kMaxOutputs && free < 0; ++i) {
        if (!outputs_[i].inUse)
            free = i;
    }
    if (free < 0)
        return kMidiOutOfResources;
    const bool waits = parkedUnder(name);
    const QString portName = (numbered || waits) ? freePortName(name) : name;
    jack_port_t* port = jack_port_register(client_, portName.toUtf8().constData(), JACK_DEFAULT_MIDI_TYPE,
                                           JackPortIsOutput, 0);
    if (port == nullptr)
        return kMidiOutOfResources;
    OutputSlot& slot = outputs_[free];
    if (slot.ring == nullptr)
        slot.ring = jack_ringbuffer_create(kOutputRingBytes);
    jack_ringbuffer_reset(slot.ring);
    slot.current = nullptr;
    slot.offset = 0;
    slot.name = portName;
    slot.renameTo = waits ? name : QString();
    slot.destination.clear();
    slot.owner = 0;
    slot.connected = false;
    slot.inUse = true;
    // Release: the callback sees the emptied ring once it sees the port.
    slot.port.store(port, std::memory_order_release);
    *index = free;
    return kMidiOk;
}

void MidiJackSlots::releaseOutput(int index)
{
    reclaimParked();
    OutputSlot& slot = outputs_[index];
    jack_port_t* port = slot.port.exchange(nullptr);
    const quint64 since = cycles_.load();
    if (port != nullptr && !clientGone_ && !waitForCyclesSince(kLeaveCycles, since)) {
        // Its ring and its sysex in hand stay the callback's until it has provably left.
        qCDebug(lcMidi, "JACK: an output port is kept until the process callback has left it");
        slot.parked = true;
        slot.parkedSince = since;
        slot.parkedPort = port;
        scheduleReclaim();
        return;
    }
    emptyOutput(slot, port);
}

void MidiJackSlots::emptyOutput(OutputSlot& slot, jack_port_t* port)
{
    const bool unregister = port != nullptr && !clientGone_ && !serverGone_.load();
    if (unregister)
        jack_port_unregister(client_, port);
    // What had not left yet is given back to its owners.
    if (slot.current) {
        MidiSysexRequest* request = slot.current;
        slot.current = nullptr;
        if (request->completion)
            request->completion(request);
        pendingSysex_.fetch_sub(1);
    }
    OutputHeader header;
    while (jack_ringbuffer_read_space(slot.ring) >= sizeof header) {
        jack_ringbuffer_read(slot.ring, reinterpret_cast<char*>(&header), sizeof header);
        if (header.kind == OutputHeader::Sysex) {
            MidiSysexRequest* request = nullptr;
            jack_ringbuffer_read(slot.ring, reinterpret_cast<char*>(&request), sizeof request);
            if (request->completion)
                request->completion(request);
            pendingSysex_.fetch_sub(1);
        } else {
            jack_ringbuffer_read_advance(slot.ring, header.size);
        }
    }
    const QString name = slot.name;
    slot.name.clear();
    slot.renameTo.clear();
    slot.parked = false;
    slot.parkedPort = nullptr;
    slot.inUse = false;
    if (unregister)
        passName(name);
}

bool MidiJackSlots::callbackLeft(quint64 since) const
{
    return cycles_.load() - since >= quint64(kLeaveCycles);
}

void MidiJackSlots::reclaimParked()
{
    if (clientGone_)
        return; // the end has emptied what could be
    bool parked = false;
    for (InputSlot& slot : inputs_) {
        if (slot.parked && callbackLeft(slot.parkedSince))
            emptyInput(slot, slot.parkedPort);
        parked = parked || slot.parked;
    }
    for (OutputSlot& slot : outputs_) {
        if (slot.parked && callbackLeft(slot.parkedSince))
            emptyOutput(slot, slot.parkedPort);
        parked = parked || slot.parked;
    }
    // After the server has gone no cycle counts any more: what is parked stays.
    if (reclaimTimer_ && (!parked || serverGone_.load()))
        reclaimTimer_->stop();
}

void MidiJackSlots::scheduleReclaim()
{
    // The main thread may have nothing else to do with the backend for a long while, and a port made again
    // meanwhile waits for its name, a sysex sender for the completions of what the parked port held.
    // Needs the event loop of the thread that makes and lets go of the ports.
    if (QThread::currentThread()->eventDispatcher() == nullptr)
        return;
    if (!reclaimTimer_) {
        reclaimTimer_ = std::make_unique<QTimer>();
        reclaimTimer_->setInterval(kReclaimMs);
        QObject::connect(reclaimTimer_.get(), &QTimer::timeout, [this] { reclaimParked(); });
    }
    if (!reclaimTimer_->isActive())
        reclaimTimer_->start();
}

int MidiJackSlots::queueShort(int index, const quint8* data, int length)
{
    OutputSlot& slot = outputs_[index];
    if (length <= 0)
        return kMidiSendFailed;
    const OutputHeader header{OutputHeader::Short, quint32(length)};
    if (jack_ringbuffer_write_space(slot.ring) < sizeof header + size_t(length))
        return kMidiOutOfResources;
    jack_ringbuffer_write(slot.ring, reinterpret_cast<const char*>(&header), sizeof header);
    jack_ringbuffer_write(slot.ring, reinterpret_cast<const char*>(data), size_t(length));
    return kMidiOk;
}

int MidiJackSlots::queueSysex(int index, MidiSysexRequest* request)
{
    OutputSlot& slot = outputs_[index];
    if (request->length == 0 || request->data == nullptr)
        return kMidiSendFailed;
    const OutputHeader header{OutputHeader::Sysex, quint32(sizeof request)};
    if (jack_ringbuffer_write_space(slot.ring) < sizeof header + sizeof request)
        return kMidiOutOfResources;
    request->complete.store(false);
    pendingSysex_.fetch_add(1);
    jack_ringbuffer_write(slot.ring, reinterpret_cast<const char*>(&header), sizeof header);
    jack_ringbuffer_write(slot.ring, reinterpret_cast<const char*>(&request), sizeof request);
    return kMidiOk;
}

bool MidiJackSlots::waitForCycles(int count, int timeoutMs)
{
    return waitForCyclesSince(count, cycles_.load(), timeoutMs);
}

bool MidiJackSlots::waitForCyclesSince(int count, quint64 since, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (cycles_.load() - since < quint64(count)) {
        if (serverGone_.load() || timer.elapsed() > timeoutMs)
            return false;
        QThread::usleep(200);
    }
    return true;
}

// --- the end -------------------------------------------------------------------------------------------

bool MidiJackSlots::stop()
{
    // A callback already past its check of stopping_ may still be inside the slots; once it is not busy,
    // none is, and none enters them again. This needs no cycle to run, so it holds after the server has
    // gone too.
    stopping_.store(true);
    reclaimTimer_.reset(); // the end empties what it can; a table kept past it is never touched again
    QElapsedTimer timer;
    timer.start();
    while (busy_.load()) {
        if (timer.elapsed() > kWaitMs)
            return false;
        QThread::usleep(200);
    }
    return true;
}

void MidiJackSlots::clientClosed()
{
    clientGone_ = true;
    completeFinished();
    // Written by the process thread, read after libjack's close has joined it.
    const int cut = inside_.load(std::memory_order_relaxed);
    for (InputSlot& slot : inputs_) {
        if (slot.inUse)
            emptyInput(slot, nullptr);
    }
    for (int i = 0; i < kMaxOutputs; ++i) {
        if (!outputs_[i].inUse)
            continue;
        if (i == cut) {
            // Its sysex in hand may have been handed over already, its ring read half-way: what is in it
            // is never completed, rather than maybe twice.
            qCDebug(lcMidi, "JACK: the process thread was stopped inside an output port; its sysex messages "
                            "are not completed");
            continue;
        }
        emptyOutput(outputs_[i], nullptr);
    }
}
