// The device plugged in and pulled out a hundred times over a JACK server of its own, at varied pace,
// with tarsin-sim as the device: how many plug-ins reconnected both directions (the firmware query out,
// its reply in), the time one cycle takes, and how much the editor's memory grew over the run. And how soon
// the first note after a plug-in reaches the device's expander input, beside the notes that follow it.

#include "hotplugrig.h"
#include "jackbench.h"
#include "midijackbackend.h"

#include <QElapsedTimer>
#include <QtTest>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

namespace {

constexpr int kCycles = 100;
// How long the device stays out, in turn: 0 plugs it in again before the editor saw it go.
constexpr int kDownTimes[] = {0, 5, 40, 0, 150, 20, 0, 400};

void BM_HotplugCycles(benchmark::State& state)
{
    for (auto _ : state) {
        HotplugRig rig;
        if (!startJackOrSkip(state, rig))
            return;
        const QString name = QStringLiteral("tarsin-sim");
        SimProcess sim;
        int reconnected = 0;
        qint64 warmKiB = 0;
        QElapsedTimer timer;
        timer.start();
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            const int build = 100 + cycle;
            QString failure = rig.plugIn(sim, name, build);
            if (failure.isEmpty())
                failure = rig.expectConnected(name);
            if (failure.isEmpty())
                failure = rig.expectRoundTrip(build);
            if (failure.isEmpty())
                ++reconnected;
            else
                fprintf(stderr, "cycle %d: %s\n", cycle + 1, qPrintable(failure));
            sim.stop();
            const int down = kDownTimes[cycle % std::size(kDownTimes)];
            if (down > 0) {
                rig.expectDevices(0);
                QTest::qWait(down);
            }
            if (cycle == 9)
                warmKiB = residentKiB(); // after the first allocations of every kind
        }
        const QString gone = rig.expectDevices(0);
        if (!gone.isEmpty())
            fprintf(stderr, "after the run: %s\n", qPrintable(gone));
        state.counters["reconnected"] = reconnected;
        state.counters["cycles"] = kCycles;
        state.counters["ms_per_cycle"] = double(timer.elapsed()) / kCycles;
        state.counters["rss_growth_KiB"] = double(residentKiB() - warmKiB);
        rig.stop();
    }
}
BENCHMARK(BM_HotplugCycles)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The device's expander input as a JACK client of this process, so that the moment a note arrives is taken
// on its receive thread, not when a main loop gets round to it.
struct ExpanderDevice
{
    std::unique_ptr<MidiJackBackend> midi;
    std::atomic<qint64> arrivedNs{0};

    static qint64 nowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    static void heard(const MidiPacketList*, void* context, void*)
    {
        static_cast<ExpanderDevice*>(context)->arrivedNs.store(nowNs());
    }
    bool plugIn()
    {
        midi = MidiJackBackend::open(QStringLiteral("tarsin-sim"));
        MidiClientRef client = 0;
        MidiObjectRef in = 0;
        return midi && midi->createClient(QStringLiteral("device"), nullptr, nullptr, &client) == kMidiOk &&
               midi->createDestination(client, QStringLiteral("Tarsin Port 2 In"), heard, this, &in) ==
                   kMidiOk;
    }
    void unplug() { midi.reset(); }
};

// The time from the engine's note leaving through the general output's access point to its arrival at the
// device, in JACK periods, for the first note after each plug-in and for the notes after it; and how long
// the first send held the main thread.
void BM_FirstNoteAfterReplug(benchmark::State& state)
{
    constexpr int kReplugs = 10;
    constexpr int kLaterNotes = 5;
    constexpr double kPeriodMs = 256 * 1000.0 / 48000; // the rig's server: 256 frames at 48 kHz
    for (auto _ : state) {
        HotplugRig rig;
        if (!startJackOrSkip(state, rig))
            return;
        ExpanderDevice device;
        double firstSum = 0, firstMax = 0, laterSum = 0, laterMax = 0, blockSum = 0;
        int laterCount = 0;
        const auto playNote = [&](quint8 velocity, double* blockedMs) -> double {
            MidiPacket packet;
            packet.length = 3;
            packet.data[0] = 0x90;
            packet.data[1] = 60;
            packet.data[2] = velocity;
            device.arrivedNs.store(0);
            const qint64 sent = ExpanderDevice::nowNs();
            rig.general().slotMidiPacketTx(&packet);
            if (blockedMs)
                *blockedMs = double(ExpanderDevice::nowNs() - sent) / 1e6;
            if (!QTest::qWaitFor([&] { return device.arrivedNs.load() != 0; }, 5000))
                return -1;
            return double(device.arrivedNs.load() - sent) / 1e6 / kPeriodMs;
        };
        for (int replug = 0; replug < kReplugs; ++replug) {
            if (!device.plugIn()) {
                state.SkipWithError("the device's client cannot open");
                return;
            }
            const bool connected = QTest::qWaitFor(
                [&] {
                    const DeviceIOEntry* entry = rig.general().connectedPort;
                    return entry && rig.general().isOpen() &&
                           entry->displayName == QLatin1String("Tarsin Expander");
                },
                10000);
            if (!connected) {
                state.SkipWithError("the general output did not open the expander");
                return;
            }
            QTest::qWait(100); // the first press comes a moment after the device is back
            double blocked = 0;
            const double first = playNote(100, &blocked);
            for (int n = 0; n < kLaterNotes && first >= 0; ++n) {
                QTest::qWait(20);
                const double later = playNote(n % 2 ? 100 : 0, nullptr);
                if (later < 0) {
                    state.SkipWithError("a later note did not arrive");
                    return;
                }
                laterSum += later;
                laterMax = qMax(laterMax, later);
                ++laterCount;
            }
            if (first < 0) {
                state.SkipWithError("the first note did not arrive");
                return;
            }
            firstSum += first;
            firstMax = qMax(firstMax, first);
            blockSum += blocked;
            device.unplug();
            const QString gone = rig.expectDevices(0);
            if (!gone.isEmpty()) {
                state.SkipWithError(qPrintable(gone));
                return;
            }
        }
        state.counters["first_note_periods"] = firstSum / kReplugs;
        state.counters["first_note_max_periods"] = firstMax;
        state.counters["later_note_periods"] = laterSum / laterCount;
        state.counters["later_note_max_periods"] = laterMax;
        state.counters["first_send_blocks_ms"] = blockSum / kReplugs;
        rig.stop();
    }
}
BENCHMARK(BM_FirstNoteAfterReplug)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    return runQuietBenchmarks(argc, argv);
}
