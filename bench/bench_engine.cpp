// The cost of one sensor control change through the whole engine: key cooking, both voices' modlines,
// the note book and the packets, with a receiver that copies each packet as the MIDI output does.
// One MIDI byte takes 320 us on the wire; a control change should cost well under 1% of that.
//
// Each iteration plays a long scripted performance of all 13 keys (presses that rise, peak, fall and
// release, at times two at once, a control change every 1 to 3 ms) on a manual clock, timing every control
// change together with the timers that fall due before it. Reported per control change: median, 99th
// percentile and maximum in ns.

#include "host.h"
#include "manualclock.h"
#include "menus.h"

#include <QLoggingCategory>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

struct ControlChange
{
    qint64 ms;
    int controller;
    int value;
};

// Presses of random keys with a pressure curve of 4 to 12 rising steps, 2 to 8 falling steps and a
// release, at times two at once, with rests between.
std::vector<ControlChange> performance(int count)
{
    QRandomGenerator random(2024);
    struct Press
    {
        int key;
        QList<int> values;
    };
    QList<Press> active;
    std::vector<ControlChange> script;
    script.reserve(count);
    qint64 ms = 0;
    while (int(script.size()) < count) {
        if (active.size() < 2 && random.bounded(6) == 0) {
            Press p{random.bounded(13), {}};
            const int peak = random.bounded(20, 128);
            const int rise = random.bounded(4, 13);
            for (int i = 1; i <= rise; ++i)
                p.values << peak * i / rise;
            const int fall = random.bounded(2, 9);
            for (int i = fall - 1; i >= 0; --i)
                p.values << peak * i / fall;
            active << p;
        }
        if (active.isEmpty())
            continue;
        Press& p = active[random.bounded(int(active.size()))];
        const int value = p.values.takeFirst();
        script.push_back({ms, 40 + 2 * p.key + random.bounded(2), value});
        if (p.values.isEmpty()) {
            // Release: both sensors down.
            script.push_back({ms, 40 + 2 * p.key, 0});
            script.push_back({ms, 41 + 2 * p.key, 0});
            active.removeIf([&](const Press& q) { return &q == &p; });
            ms += random.bounded(100); // a rest now and then lets the next press play
        }
        ms += random.bounded(1, 4);
    }
    return script;
}

class PacketSink : public QObject
{
    Q_OBJECT

public:
    int packets = 0;
    MidiPacket last;

public slots:
    void slotMidiPacketTx(MidiPacket* pkt)
    {
        last = *pkt;
        ++packets;
    }
};

void setUpScene(Host& host)
{
    host.Velocity_Modline = HMODLINE{1.0, 127, 1, 0, 0, 4};
    host.Bend_Modline = HMODLINE{0.5, 127, 0, 10, 0, 1};
    host.Voice_Settings_B.Channel = 1;
    host.Voice_Settings_B.Transpose = 12;
    for (int k = 0; k < 13; ++k)
        host.Key_Notes[k] = HSTKEY{48 + k, 52 + k, 55 + k, 60 + k, -1};
    host.slotNoteModeA(QStringLiteral("Normal"));
    host.slotNoteModeB(QStringLiteral("Normal"));
    host.slotSourceVelocityA(QStringLiteral("+Velocity"));
    host.slotSourceVelocityB(QStringLiteral("-Velocity"));
    host.BendA(3); // a second modline on the pressure path
    host.sceneSelected = true;
}

void discard(QtMsgType, const QMessageLogContext&, const QString&) {}

// range(0): 0 with debug output off (the editor's default), 1 with every log line formatted and handed to a
// message handler that drops it.
void BM_ControlChangePipeline(benchmark::State& state)
{
    static Menus menus;
    const bool logging = state.range(0) != 0;
    QLoggingCategory::setFilterRules(logging ? QStringLiteral("tarsin.*.debug=true") : QString());
    const QtMessageHandler previous = qInstallMessageHandler(discard);

    const std::vector<ControlChange> script = performance(200000);
    std::vector<double> costs;
    costs.reserve(script.size() * 8);
    int packets = 0;
    for (auto _ : state) {
        ManualClock clock;
        Host host(nullptr, &clock);
        PacketSink sink;
        QObject::connect(&host, SIGNAL(sigMidiPacketTx(MidiPacket*)), &sink,
                         SLOT(slotMidiPacketTx(MidiPacket*)), Qt::DirectConnection);
        setUpScene(host);

        double total = 0;
        for (const ControlChange& cc : script) {
            const auto start = std::chrono::steady_clock::now();
            clock.advanceTo(cc.ms);
            host.slotMidiControllerRx(0, cc.controller, cc.value);
            const auto end = std::chrono::steady_clock::now();
            const double ns = std::chrono::duration<double, std::nano>(end - start).count();
            costs.push_back(ns);
            total += ns;
        }
        packets = sink.packets;
        state.SetIterationTime(total * 1e-9);
    }

    std::sort(costs.begin(), costs.end());
    state.counters["median_ns"] = costs[costs.size() / 2];
    state.counters["p99_ns"] = costs[costs.size() * 99 / 100];
    state.counters["max_ns"] = costs.back();
    state.counters["packets_per_run"] = packets;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(script.size()));

    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
}

} // namespace

BENCHMARK(BM_ControlChangePipeline)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

BENCHMARK_MAIN();

#include "bench_engine.moc"
