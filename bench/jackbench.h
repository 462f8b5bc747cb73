#pragma once

// What the benchmarks over a JACK server of their own share: a rig that starts the server (or the benchmark
// is skipped with the reason), and a program whose log keeps the port layer's debug lines out of the figures.

#include <QCoreApplication>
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
