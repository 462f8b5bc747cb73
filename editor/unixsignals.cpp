#include "unixsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe's write end as the handler sees it; -1 while no object watches.
volatile sig_atomic_t writeEnd = -1;

} // namespace

UnixSignals::UnixSignals(QObject* parent) : QObject(parent)
{
    if (writeEnd >= 0 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("SIGTERM and SIGINT end the editor at once: no signal pipe");
        return;
    }
    writeEnd = pipeEnds[1];
    notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &UnixSignals::slotReadable);

    struct sigaction action = {};
    action.sa_handler = &UnixSignals::onSignal;
    sigemptyset(&action.sa_mask);
    // Other calls in flight go on rather than fail with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &previousTerm);
    sigaction(SIGINT, &action, &previousInt);
}

UnixSignals::~UnixSignals()
{
    if (!notifier)
        return;
    sigaction(SIGTERM, &previousTerm, nullptr);
    sigaction(SIGINT, &previousInt, nullptr);
    writeEnd = -1;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

void UnixSignals::onSignal(int signalNumber)
{
    const int savedErrno = errno;
    const int fd = writeEnd;
    if (fd >= 0) {
        // A full pipe drops the byte: enough signals are waiting already.
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

void UnixSignals::slotReadable()
{
    unsigned char bytes[16];
    int first = 0;
    ssize_t count = 0;
    while ((count = ::read(pipeEnds[0], bytes, sizeof bytes)) > 0) {
        if (!first)
            first = bytes[0];
    }
    if (first)
        emit sigEnd(first);
}
