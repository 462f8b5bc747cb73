#include "midijackerrorlog.h"

#include "midilog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QtDebug>

#include <jack/jack.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>

namespace {

struct Record
{
    // Relative to the record's index, so that storage of static duration, zero before anything runs, is a
    // ring of free records: a record is free for write position p when it reads p - index, and holds the
    // line written at p when it reads p + 1 - index.
    std::atomic<quint64> sequence{0};
    char line[MidiJackErrorLog::kLineBytes];
};

Record records[MidiJackErrorLog::kRecords];
std::atomic<quint64> writePosition{0};
std::atomic<quint64> lost{0};
std::atomic<int> wakeFd{-1};
// Main thread.
quint64 readPosition = 0;
quint64 reportedLost = 0;

void wakeMainThread()
{
    const int fd = wakeFd.load(std::memory_order_acquire);
    if (fd < 0)
        return;
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one); // full: a wake-up is pending
}

} // namespace

void MidiJackErrorLog::install()
{
    jack_set_error_function(report);
    static QPointer<QSocketNotifier> notifier;
    QCoreApplication* application = QCoreApplication::instance();
    if (notifier || application == nullptr || QThread::currentThread() != application->thread())
        return;
    static const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0)
        return;
    notifier = new QSocketNotifier(fd, QSocketNotifier::Read, application);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        quint64 count;
        [[maybe_unused]] const ssize_t read = ::read(fd, &count, sizeof count);
        drain();
    });
    wakeFd.store(fd, std::memory_order_release);
}

void MidiJackErrorLog::report(const char* line)
{
    quint64 position = writePosition.load(std::memory_order_relaxed);
    Record* record = nullptr;
    for (;;) {
        record = &records[position % kRecords];
        const quint64 freeAt = record->sequence.load(std::memory_order_acquire) + position % kRecords;
        if (freeAt == position) {
            if (writePosition.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                break;
        } else if (freeAt < position) {
            // Still holds the line of one round ago: the main thread has not come by for a while.
            lost.fetch_add(1, std::memory_order_relaxed);
            wakeMainThread();
            return;
        } else {
            position = writePosition.load(std::memory_order_relaxed); // another writer took it
        }
    }
    size_t n = 0;
    for (; line != nullptr && n + 1 < kLineBytes && line[n] != '\0'; ++n)
        record->line[n] = line[n];
    record->line[n] = '\0';
    record->sequence.store(position + 1 - position % kRecords, std::memory_order_release);
    wakeMainThread();
}

void MidiJackErrorLog::drain()
{
    for (;;) {
        const quint64 index = readPosition % kRecords;
        Record& record = records[index];
        if (record.sequence.load(std::memory_order_acquire) + index != readPosition + 1)
            break; // empty, or a writer is still copying its line
        qCDebug(lcMidi, "JACK: %s", record.line);
        record.sequence.store(readPosition + kRecords - index, std::memory_order_release);
        ++readPosition;
    }
    const quint64 lostNow = lost.load(std::memory_order_relaxed);
    if (lostNow != reportedLost) {
        qCDebug(lcMidi, "JACK: %llu more error lines were lost",
                static_cast<unsigned long long>(lostNow - reportedLost));
        reportedLost = lostNow;
    }
}
