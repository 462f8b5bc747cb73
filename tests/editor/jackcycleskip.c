// Preloaded into the editor by a test. The first SIGUSR2 the process gets stops the calls of the process
// callback of the first JACK client it opened, as in a client that the server stopped running, and holds
// every later open of a client but a probe until the second SIGUSR2, so that the test sees the window while
// the editor's client is being replaced. A probe, and the client that replaces the first, run as usual.
#define _GNU_SOURCE
#include <jack/jack.h>

#include <dlfcn.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

typedef int (*SetProcess)(jack_client_t*, JackProcessCallback, void*);
typedef jack_client_t* (*Open)(const char*, jack_options_t, jack_status_t*, ...);

static JackProcessCallback first;
static volatile sig_atomic_t signals;

static void count(int signal)
{
    (void)signal;
    ++signals;
}

static int firstCycle(jack_nframes_t frames, void* arg)
{
    return signals > 0 ? 0 : first(frames, arg);
}

int jack_set_process_callback(jack_client_t* client, JackProcessCallback callback, void* arg)
{
    SetProcess real;
    *(void**)&real = dlsym(RTLD_NEXT, "jack_set_process_callback"); // as POSIX has it for functions
    if (first != NULL)
        return real(client, callback, arg);
    first = callback;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = count;
    sigaction(SIGUSR2, &action, NULL);
    return real(client, firstCycle, arg);
}

// The editor names no server: the variadic arguments are never there.
jack_client_t* jack_client_open(const char* name, jack_options_t options, jack_status_t* status, ...)
{
    Open real;
    *(void**)&real = dlsym(RTLD_NEXT, "jack_client_open");
    while (first != NULL && signals == 1 && strstr(name, "-probe") == NULL)
        usleep(1000);
    return real(name, options, status);
}
