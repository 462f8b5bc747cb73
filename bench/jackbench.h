#pragma once

// What the benchmarks over a JACK server of their own share: a rig that starts the server (or the benchmark
// is skipped with the reason), a program whose log keeps the port layer's debug lines out of the figures,
// and the process's resident memory.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdio>

// Starts `rig`, whose start() returns what went wrong or an empty text. Without jackd, or without a free
// server slot, the benchmark is skipped with that text instead of measuring nothing.
template <typename Rig> bool startJackOrSkip(benchmark::State& state, Rig& rig)
{
    const QString error = rig.start();
    if (error.isEmpty())
        return true;
    state.SkipWithError(qPrintable(error));
    return false;
}

// The port layer logs every port it sees come and go: those debug lines would drown the figures, while
// warnings still say why a run went wrong.
inline void muteDebugLines()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
}

// Runs the benchmarks the command line names (all by default) in a Qt application made by the caller.
inline int runBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// A main() that needs nothing set up before the benchmarks: a Qt application, the debug lines muted, and
// the benchmarks the command line names.
inline int runQuietBenchmarks(int& argc, char** argv)
{
    QCoreApplication app(argc, argv);
    muteDebugLines();
    return runBenchmarks(argc, argv);
}

// The process's resident memory in KiB, 0 where /proc cannot say.
inline qint64 residentKiB()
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
