// The graph read while clients come and go, as a child of tst_pipewirelisting (which points it at a
// PipeWire of its own) or by hand on any JACK server:
//
//   jackportprobe list-library   lists the ports with jack_get_ports, reading every name, in a tight loop
//   jackportprobe list-backend   lists them as the editor does (MidiJackBackend's sources and destinations)
//   jackportprobe list-backend-fresh  the same with a new backend for each list, so that each list is the
//                                first of its client, which learns the ports there before it from one full
//                                list of the library
//   jackportprobe churn          opens a client with 32 MIDI ports, activates it and closes it, again and
//                                again (the test ends it by a signal too)
//
// Each prints "ready" once its client is there, then "lists <n>" or "clients <n>" every hundred rounds, and
// ends when its standard input closes, after a last such line.
#include "midijackbackend.h"

#include <QCoreApplication>
#include <QTextStream>

#include <jack/jack.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<bool> ending{false};
// The ports of each churning client: many, so that a list holds many of them when they go.
constexpr int kPorts = 32;

void watchInput()
{
    std::thread([] {
        char c;
        while (::read(STDIN_FILENO, &c, 1) > 0) {
        }
        ending.store(true);
    }).detach();
}

void say(const char* what, quint64 count)
{
    std::printf("%s %llu\n", what, static_cast<unsigned long long>(count));
    std::fflush(stdout);
}

int listWithTheLibrary()
{
    jack_status_t status;
    jack_client_t* client = jack_client_open("probe-lister", JackNoStartServer, &status);
    if (client == nullptr || jack_activate(client) != 0)
        return 2;
    say("ready", 0);
    quint64 lists = 0;
    volatile size_t bytes = 0; // every name is read, as a caller reads them
    while (!ending.load()) {
        const char** names = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, 0);
        for (const char** n = names; n != nullptr && *n != nullptr; ++n)
            bytes += std::strlen(*n);
        jack_free(names);
        if (++lists % 100 == 0)
            say("lists", lists);
    }
    say("lists", lists);
    static_cast<void>(bytes);
    jack_client_close(client);
    return 0;
}

int listWithTheBackend()
{
    std::unique_ptr<MidiJackBackend> backend = MidiJackBackend::open(QStringLiteral("probe-lister"));
    if (!backend)
        return 2;
    say("ready", 0);
    quint64 lists = 0;
    while (!ending.load()) {
        backend->sources();
        backend->destinations();
        if (++lists % 100 == 0)
            say("lists", lists);
    }
    say("lists", lists);
    return 0;
}

int listWithFreshBackends()
{
    say("ready", 0);
    quint64 lists = 0;
    quint64 refused = 0; // opens the server did not answer while it was busy with the churn
    while (!ending.load()) {
        std::unique_ptr<MidiJackBackend> backend = MidiJackBackend::open(QStringLiteral("probe-lister"));
        if (!backend) {
            if (++refused % 10 == 0)
                say("refused", refused);
            continue;
        }
        backend->sources();
        backend->destinations();
        if (++lists % 10 == 0)
            say("lists", lists);
    }
    say("lists", lists);
    say("refused", refused);
    return 0;
}

int churn()
{
    say("ready", 0);
    quint64 clients = 0;
    while (!ending.load()) {
        jack_status_t status;
        jack_client_t* client = jack_client_open("probe-device", JackNoStartServer, &status);
        if (client == nullptr)
            continue;
        for (int port = 0; port < kPorts; ++port) {
            const std::string name = (port % 2 ? "in " : "out ") + std::to_string(port / 2 + 1);
            jack_port_register(client, name.c_str(), JACK_DEFAULT_MIDI_TYPE,
                               port % 2 ? JackPortIsInput : JackPortIsOutput, 0);
        }
        jack_activate(client);
        jack_client_close(client);
        if (++clients % 100 == 0)
            say("clients", clients);
    }
    say("clients", clients);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromUtf8(argv[1]) : QString();
    watchInput();
    if (mode == QLatin1String("list-library"))
        return listWithTheLibrary();
    if (mode == QLatin1String("list-backend"))
        return listWithTheBackend();
    if (mode == QLatin1String("list-backend-fresh"))
        return listWithFreshBackends();
    if (mode == QLatin1String("churn"))
        return churn();
    std::fprintf(stderr, "usage: jackportprobe list-library|list-backend|list-backend-fresh|churn\n");
    return 2;
}
