// Preloaded into the editor by a test. The first SIGUSR2 the process gets stops the calls of the process
// callback of the first JACK client it opened, as in a client that the server stopped running, and holds
// every later open of a client but a probe until the second SIGUSR2, so that the test sees the window while
// the editor's client is being replaced. A probe, and the client that replaces the first, run as usual.
#include <jack/jack.h>

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace {

using SetProcess = int (*)(jack_client_t*, JackProcessCallback, void*);
using Open = jack_client_t* (*)(const char*, jack_options_t, jack_status_t*, ...);

JackProcessCallback first = nullptr;
volatile sig_atomic_t received = 0;

void count(int)
{
    received = received + 1;
}

int firstCycle(jack_nframes_t frames, void* arg)
{
    return received > 0 ? 0 : first(frames, arg);
}

} // namespace

extern "C" {

int jack_set_process_callback(jack_client_t* client, JackProcessCallback callback, void* arg)
{
    const auto real = reinterpret_cast<SetProcess>(dlsym(RTLD_NEXT, "jack_set_process_callback"));
    if (first != nullptr)
        return real(client, callback, arg);
    first = callback;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = count;
    sigaction(SIGUSR2, &action, nullptr);
    return real(client, firstCycle, arg);
}

// The editor names no server: the variadic arguments are never there.
jack_client_t* jack_client_open(const char* name, jack_options_t options, jack_status_t* status, ...)
{
    const auto real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "jack_client_open"));
    while (first != nullptr && received == 1 && std::strstr(name, "-probe") == nullptr)
        usleep(1000);
    return real(name, options, status);
}

} // extern "C"
