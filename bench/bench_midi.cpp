// The MIDI layer's speed: the receive path of a port entry per short message (in-process backend), and
// over a JACK server of its own the time to move large sysex messages end to end and the round trip of a
// control change.

#include "deviceioentry.h"
#include "jackbench.h"
#include "jackserver.h"
#include "midijackbackend.h"
#include "midiportmanager.h"
#include "midivirtualbackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <memory>

namespace {

// The in-process backend that main installs before any benchmark runs; BM_ReceiveShortMessages
// adds its source to it and injects packets through it.
MidiVirtualBackend* virtualMidi = nullptr;

// Inject on this thread (playing the receive thread), then let the main thread deliver: the whole path from
// a backend's read callback to the access point's slot.
void BM_ReceiveShortMessages(benchmark::State& state)
{
    // Messages packed into the one packet injected per iteration: 1 or 16, from the Arg values
    // below, three bytes each.
    const int perPacket = int(state.range(0));
    const MidiObjectRef source = virtualMidi->addSource(0, QStringLiteral("bench source"));
    DeviceIOEntry entry;
    entry.endpoint = source;
    entry.isSource = 1;
    entry.openMidiPort();
    qint64 received = 0;
    // Counts one per sigMidiPacketRx, so the check after the loop holds only if a packet of 16
    // messages comes out as 16 signals.
    QObject::connect(&entry, &DeviceIOEntry::sigMidiPacketRx, [&received](MidiPacket*) { ++received; });
    QByteArray packet;
    for (int i = 0; i < perPacket; ++i)
        packet += QByteArray::fromHex("b02840");
    const QList<QByteArray> packets{packet};
    for (auto _ : state) {
        // One packet per iteration, then processEvents drains it before the next, so no backlog
        // builds up across iterations.
        virtualMidi->inject(source, packets);
        QCoreApplication::processEvents();
    }
    entry.closeMidiPort();
    virtualMidi->remove(source);
    // Expected total is iterations × perPacket; for example, 1000 iterations at Arg(16) must give
    // exactly 16000.
    if (received != qint64(state.iterations()) * perPacket)
        state.SkipWithError("messages were lost");
    state.SetItemsProcessed(received);
}
BENCHMARK(BM_ReceiveShortMessages)->Arg(1)->Arg(16);

// Two JACK clients on a server of the benchmark's own: the editor's side and a device.
struct JackPair
{
    JackServer server;
    std::unique_ptr<MidiJackBackend> editor;
    std::unique_ptr<MidiJackBackend> device;
    MidiClientRef editorClient = 0;
    MidiClientRef deviceClient = 0;
    MidiObjectRef deviceIn = 0;
    MidiObjectRef deviceOut = 0;
    MidiPortRef editorInput = 0;
    MidiPortRef editorOutput = 0;
    MidiObjectRef deviceInAsSeen = 0;
    // Both counters are bumped from the backends' read callbacks and read by waitFor on the
    // benchmark thread, hence atomic; neither is reset between iterations.
    std::atomic<qint64> deviceBytes{0};
    std::atomic<qint64> editorMessages{0};

    // Adds up the bytes of every packet, so a large sysex counts however many packets it arrives
    // in; the sysex benchmark waits on this total.
    static void deviceHeard(const MidiPacketList* list, void* context, void*)
    {
        auto* self = static_cast<JackPair*>(context);
        for (int i = 0; i < list->count; ++i) {
            self->deviceBytes += list->packets[i].length;
            // Echo control changes at once: the round trip.
            if (list->packets[i].length == 3 && (list->packets[i].data[0] & 0xF0) == 0xB0)
                self->device->sourceSend(self->deviceOut, list->packets[i].data, 3);
        }
    }
    // Counts messages, not bytes: one echoed control change adds one.
    static void editorHeard(const MidiPacketList* list, void* context, void*)
    {
        static_cast<JackPair*>(context)->editorMessages += list->count;
    }

    // What went wrong, or an empty text.
    QString start()
    {
        if (!server.start())
            return server.error();
        editor = MidiJackBackend::open(QStringLiteral("bench-editor"));
        device = MidiJackBackend::open(QStringLiteral("bench-device"));
        if (!editor || !device)
            return QStringLiteral("no JACK client");
        // The create calls' results are not checked; a failure shows up only as the device's port
        // missing from the editor's list below.
        editor->createClient(QStringLiteral("editor"), nullptr, nullptr, &editorClient);
        device->createClient(QStringLiteral("device"), nullptr, nullptr, &deviceClient);
        // `this` is the callback context, so the pair must stay where it is for as long as the
        // device client lives.
        device->createDestination(deviceClient, QStringLiteral("in"), deviceHeard, this, &deviceIn);
        device->createSource(deviceClient, QStringLiteral("out"), &deviceOut);
        editor->createOutputPort(editorClient, QStringLiteral("Output port"), &editorOutput);
        editor->createInputPort(editorClient, QStringLiteral("Input port"), editorHeard, this, &editorInput);
        // Connecting the editor's input to the device's "out" source is what lets echoes from
        // deviceHeard reach editorHeard.
        for (MidiObjectRef source : editor->sources()) {
            if (editor->objectName(source) == QLatin1String("out"))
                editor->connectSource(editorInput, source, nullptr);
        }
        // The editor's own reference to the device's "in" port, which both benchmarks use as the
        // destination of their sends.
        for (MidiObjectRef destination : editor->destinations()) {
            if (editor->objectName(destination) == QLatin1String("in"))
                deviceInAsSeen = destination;
        }
        if (deviceInAsSeen == 0)
            return QStringLiteral("the device's port is not listed");
        return QString();
    }
    ~JackPair()
    {
        // Both clients are closed before the server stops.
        editor.reset();
        device.reset();
        server.stop();
    }
};

// Polls every 100 us on the calling thread without running its event loop, and gives up after
// 20000 ms of elapsed time.
bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 20000)
            return false;
        QThread::usleep(100);
    }
    return true;
}

void BM_JackSysexEndToEnd(benchmark::State& state)
{
    JackPair jack;
    if (!startJackOrSkip(state, jack))
        return;
    // A sysex of range(0) bytes: 0xF0 first, 0xF7 last, and 0x11 in between.
    QByteArray message(int(state.range(0)), 0x11);
    message[0] = char(0xF0);
    message[message.size() - 1] = char(0xF7);
    for (auto _ : state) {
        // deviceBytes keeps growing across iterations, so each iteration waits only for the bytes
        // it adds on top of this snapshot.
        const qint64 before = jack.deviceBytes.load();
        MidiSysexRequest request;
        request.destination = jack.deviceInAsSeen;
        request.data = reinterpret_cast<const quint8*>(message.constData());
        request.length = quint32(message.size());
        jack.editor->sendSysex(&request);
        // An iteration counts only when every byte has reached the device and flushSysex also
        // finishes within 20000.
        if (!waitFor([&]() { return jack.deviceBytes.load() - before >= message.size(); }) ||
            !jack.editor->flushSysex(20000)) {
            state.SkipWithError("the message did not arrive");
            return;
        }
    }
    state.SetBytesProcessed(qint64(state.iterations()) * message.size());
}
BENCHMARK(BM_JackSysexEndToEnd)
    ->Arg(28571)
    ->Arg(73922)
    ->Iterations(10)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_JackControlChangeRoundTrip(benchmark::State& state)
{
    JackPair jack;
    if (!startJackOrSkip(state, jack))
        return;
    // Three bytes with 0xB0 in the high nibble of the status, which is the case deviceHeard echoes
    // back.
    const quint8 cc[3] = {0xB0, 0x28, 0x40};
    for (auto _ : state) {
        // The round trip ends when editorMessages rises above this snapshot, that is, when the
        // echo has come back.
        const qint64 before = jack.editorMessages.load();
        jack.editor->send(jack.editorOutput, jack.deviceInAsSeen, cc, 3);
        if (!waitFor([&]() { return jack.editorMessages.load() > before; })) {
            state.SkipWithError("the echo did not come back");
            return;
        }
    }
}
BENCHMARK(BM_JackControlChangeRoundTrip)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    muteDebugLines();
    // The cast takes for granted that install returns the very backend it was given.
    virtualMidi =
        &static_cast<MidiVirtualBackend&>(MidiBackend::install(std::make_unique<MidiVirtualBackend>()));
    MidiPortManager manager;
    manager.start();
    return runBenchmarks(argc, argv);
}
