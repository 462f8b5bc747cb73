// The device plugged in and pulled out a hundred times over a JACK server of its own, at varied pace,
// with tarsin-sim as the device: how many plug-ins reconnected both directions (the firmware query out,
// its reply in), the time one cycle takes, and how much the editor's memory grew over the run.

#include "hotplugrig.h"
#include "jackbench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <benchmark/benchmark.h>

namespace {

constexpr int kCycles = 100;
// How long the device stays out, in turn: 0 plugs it in again before the editor saw it go.
constexpr int kDownTimes[] = {0, 5, 40, 0, 150, 20, 0, 400};

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    muteDebugLines();
    return runBenchmarks(argc, argv);
}
