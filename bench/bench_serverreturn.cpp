// The JACK server stopped and started again twenty times under the editor's device link (wired as the
// editor wires it), with tarsin-sim as the device, started each time the server is back: how long after the
// server answers again the editor has a client on it, and (the device started once the editor's client is
// there) the device's ports are open (the firmware check armed) and the firmware query arrives at the device
// (the check's schedule sends it 3000 ms after the port opened); and how much the heap and the resident
// memory and the thread count grow per server death, beside the largest allocation that each dead client
// keeps for good (its receive ring). The same on a PipeWire of the benchmark's own (BM_ServerReturnPipeWire),
// whose JACK library the process must have loaded from its start: the benchmark runs itself again as a child
// with that library first in its search path, and reports the child's figures.

#include "devicemanager.h"
#include "jackbench.h"
#include "jackserver.h"
#include "midiapdevicein.h"
#include "midiapdeviceout.h"
#include "midijackbackend.h"
#include "midiportmanager.h"
#include "pipewireserver.h"
#include "simprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <jack/jack.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kDeaths = 20;
constexpr int kWaitMs = 20000;
// Bytes of the heap in use: what a dead client keeps, without the pages the allocator hands back or keeps.
qint64 heapKiB()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd) / 1024; // small blocks and mapped ones
}

// Of the times of the deaths after which the device was found again; -1 where it never was.
double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double maximum(const std::vector<double>& values)
{
    return values.empty() ? -1 : *std::max_element(values.begin(), values.end());
}

// "ms_to_<to>_median" and "ms_to_<to>_max" of the times after which `to` was reached.
void reportTimes(benchmark::State& state, const std::string& to, const std::vector<double>& times)
{
    state.counters["ms_to_" + to + "_median"] = median(times);
    state.counters["ms_to_" + to + "_max"] = maximum(times);
}

// "<what>_per_death" of what was measured after each death: from the third death on, past the first
// allocations of every kind.
void reportGrowth(benchmark::State& state, const std::string& what, const std::vector<qint64>& afterDeath)
{
    if (afterDeath.size() > 3)
        state.counters[what + "_per_death"] =
            double(afterDeath.back() - afterDeath[2]) / double(afterDeath.size() - 3);
}

// The server the deaths happen to: it stops as when it dies, and starts again until it answers.
struct DyingServer
{
    std::function<void()> stop;
    std::function<bool()> startAgain;
    std::function<QString()> error;
};

void measureServerReturn(benchmark::State& state, const DyingServer& server)
{
    {
        std::unique_ptr<MidiBackend> backend = MidiBackend::create(QStringLiteral("jack"));
        if (!backend) {
            state.SkipWithError("the JACK backend does not reach the benchmark's server");
            return;
        }
        MidiBackend& midi = MidiBackend::install(std::move(backend));
        MidiPortManager ports;
        DeviceManager device;
        MidiAPdeviceIn in;
        MidiAPdeviceOut out;
        QObject::connect(&in, SIGNAL(sigConnected()), &device, SLOT(slotConnected()));
        QObject::connect(&in, SIGNAL(sigSysexRx(QByteArray&)), &device, SLOT(slotSysexRx(QByteArray&)));
        QObject::connect(&device, SIGNAL(sigSysex(char*, int)), &out, SLOT(slotSysexTx(char*, int)));
        QSignalSpy connected(&in, SIGNAL(sigConnected()));
        ports.start();

        SimProcess sim;
        QString error;
        if (!sim.start({}, &error) || sim.nextLineOf(QStringLiteral("firmware-query")).isEmpty()) {
            state.SkipWithError(qPrintable(QStringLiteral("the device was not asked at start: ") + error));
            return;
        }

        std::vector<double> toClient, toConnected, toQuery;
        std::vector<qint64> afterDeath, heapAfterDeath, threadsAfterDeath;
        int found = 0;
        int deaths = 0; // fewer than kDeaths when the server could not be stopped or started again
        for (int death = 0; death < kDeaths; ++death) {
            server.stop();
            ++deaths;
            sim.stop();
            if (!QTest::qWaitFor([&] { return !midi.serverRunning(); }, kWaitMs)) {
                fprintf(stderr, "death %d: the backend never saw the server go\n", death + 1);
                break;
            }
            QTest::qWait(50); // the lists follow the notification
            afterDeath.push_back(residentKiB());
            heapAfterDeath.push_back(heapKiB());
            threadsAfterDeath.push_back(qint64(
                QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()));

            if (!server.startAgain()) {
                fprintf(stderr, "death %d: %s\n", death + 1, qPrintable(server.error()));
                break;
            }
            QElapsedTimer clock;
            clock.start();
            connected.clear();
            const bool back = QTest::qWaitFor([&] { return midi.serverRunning(); }, kWaitMs);
            const qint64 clientAt = clock.elapsed();
            if (!sim.start({}, &error)) {
                fprintf(stderr, "death %d: %s\n", death + 1, qPrintable(error));
                break;
            }
            const bool opened = back && QTest::qWaitFor([&] { return !connected.isEmpty(); }, kWaitMs);
            const qint64 connectedAt = clock.elapsed();
            const bool asked = opened && !sim.nextLineOf(QStringLiteral("firmware-query"), kWaitMs).isEmpty();
            const qint64 queryAt = clock.elapsed();
            if (!asked) {
                fprintf(stderr, "death %d: client %d, connected %d, asked %d\n", death + 1, back, opened,
                        asked);
                continue;
            }
            ++found;
            toClient.push_back(double(clientAt));
            toConnected.push_back(double(connectedAt));
            toQuery.push_back(double(queryAt));
        }
        sim.stop();
        state.counters["deaths"] = deaths;
        state.counters["found_again"] = found;
        reportTimes(state, "client", toClient);
        reportTimes(state, "connected", toConnected);
        reportTimes(state, "query", toQuery);
        reportGrowth(state, "rss_KiB", afterDeath);
        reportGrowth(state, "heap_KiB", heapAfterDeath);
        reportGrowth(state, "threads", threadsAfterDeath);
        state.counters["kept_ring_KiB_per_death"] = double(MidiJackBackend::kReceiveRingBytes) / 1024;
    }
}

void BM_ServerReturn(benchmark::State& state)
{
    for (auto _ : state) {
        JackServer server;
        if (!server.start()) {
            state.SkipWithError(qPrintable(server.error()));
            return;
        }
        measureServerReturn(state, {[&] { server.stopProcess(); }, [&] { return server.startAgain(); },
                                    [&] { return server.error(); }});
        server.stop();
    }
}
BENCHMARK(BM_ServerReturn)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The figures of a child that runs this benchmark with PipeWire's JACK library loaded.
void measureInChild(benchmark::State& state)
{
    const QString folder = PipeWireServer::jackLibraryFolder();
    if (folder.isEmpty()) {
        state.SkipWithError("PipeWire's JACK library is not installed (Debian package pipewire-jack)");
        return;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString path = environment.value(QStringLiteral("LD_LIBRARY_PATH"));
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"),
                       path.isEmpty() ? folder : folder + QLatin1Char(':') + path);
    environment.insert(QStringLiteral("TARSIN_BENCH_PIPEWIRE_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--benchmark_filter=^BM_ServerReturnPipeWire/"),
                 QStringLiteral("--benchmark_format=json")});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit) {
        state.SkipWithError("the benchmark's child on PipeWire's JACK library crashed");
        return;
    }
    const QJsonArray runs = QJsonDocument::fromJson(child.readAllStandardOutput())
                                .object()
                                .value(QStringLiteral("benchmarks"))
                                .toArray();
    if (runs.isEmpty()) {
        state.SkipWithError("the benchmark's child on PipeWire's JACK library reported nothing");
        return;
    }
    const QJsonObject run = runs.first().toObject();
    if (run.contains(QStringLiteral("error_message"))) {
        state.SkipWithError(qPrintable(run.value(QStringLiteral("error_message")).toString()));
        return;
    }
    const QStringList plain = {QStringLiteral("name"),
                               QStringLiteral("run_name"),
                               QStringLiteral("run_type"),
                               QStringLiteral("repetitions"),
                               QStringLiteral("repetition_index"),
                               QStringLiteral("threads"),
                               QStringLiteral("iterations"),
                               QStringLiteral("real_time"),
                               QStringLiteral("cpu_time"),
                               QStringLiteral("time_unit"),
                               QStringLiteral("family_index"),
                               QStringLiteral("per_family_instance_index")};
    for (auto it = run.begin(); it != run.end(); ++it) {
        if (!plain.contains(it.key()) && it.value().isDouble())
            state.counters[it.key().toStdString()] = it.value().toDouble();
    }
}

void BM_ServerReturnPipeWire(benchmark::State& state)
{
    const bool onPipeWire = std::strstr(jack_get_version_string(), "PipeWire") != nullptr;
    for (auto _ : state) {
        if (!onPipeWire && qEnvironmentVariableIsSet("TARSIN_BENCH_PIPEWIRE_CHILD")) {
            state.SkipWithError("the child did not load PipeWire's JACK library");
            return;
        }
        if (!onPipeWire) {
            measureInChild(state);
            continue;
        }
        PipeWireServer pipewire;
        if (!pipewire.start()) {
            state.SkipWithError(qPrintable(pipewire.error()));
            return;
        }
        measureServerReturn(state, {[&] { pipewire.stopServer(); }, [&] { return pipewire.startServer(); },
                                    [&] { return pipewire.error(); }});
        pipewire.stop();
    }
}
BENCHMARK(BM_ServerReturnPipeWire)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    return runQuietBenchmarks(argc, argv);
}
