// libjack's error lines on their way to the log: reported on threads of their own, as libjack reports them
// on the process thread, they are logged on the main thread, in the order each thread reported them, and
// the reporting thread allocates nothing. No JACK server is needed: libjack's error function is called as
// libjack calls it.

#include "logrecorder.h"
#include "midijackerrorlog.h"

#include <QTest>
#include <QThread>

#include <jack/jack.h>
#include <malloc.h>

#include <functional>
#include <thread>
#include <vector>

namespace {

// The log's lines from libjack.
QStringList jackLines(const LogRecorder& log)
{
    return log.snapshot().filter(QRegularExpression(QStringLiteral("^JACK: ")));
}

// The heap in use, as the C library counts it; a thread that allocates for the first time makes it grow.
size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Runs `report` on `threads` new threads at once and waits for them; false when the heap changed while they
// reported. Nothing else allocates or frees meanwhile: the main thread waits, and a thread ends only once
// every one has looked at the heap again.
bool reportOnThreads(int threads, const std::function<void(int thread)>& report)
{
    std::atomic<bool> allocated{false};
    std::atomic<int> started{0};
    std::atomic<int> reported{0};
    const auto waitFor = [threads](std::atomic<int>& count) {
        ++count;
        while (count.load() < threads)
            std::this_thread::yield();
    };
    std::vector<std::thread> workers;
    workers.reserve(size_t(threads));
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            waitFor(started);
            const size_t before = heapInUse();
            report(t);
            if (heapInUse() != before)
                allocated.store(true);
            waitFor(reported);
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    return !allocated.load();
}

QString numbered(int thread, int line)
{
    return QStringLiteral("JACK: thread %1 line %2").arg(thread).arg(line);
}

} // namespace

class TestMidiJackErrorLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { MidiJackErrorLog::install(); }
    void init() { MidiJackErrorLog::drain(); } // what a failed row left

    void linesReachTheLogOnTheMainThread_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("linesEach");
        QTest::newRow("one line") << 1 << 1;
        QTest::newRow("four threads at once, filling the ring") << 4 << MidiJackErrorLog::kRecords / 4;
        QTest::newRow("more lines than the ring holds") << 1 << MidiJackErrorLog::kRecords + 36;
    }

    void linesReachTheLogOnTheMainThread()
    {
        QFETCH(int, threads);
        QFETCH(int, linesEach);
        LogRecorder log;
        // The main thread takes nothing out meanwhile: it waits for the threads.
        QVERIFY2(reportOnThreads(threads,
                                 [linesEach](int thread) {
                                     char line[64];
                                     for (int i = 0; i < linesEach; ++i) {
                                         std::snprintf(line, sizeof line, "thread %d line %d", thread, i);
                                         MidiJackErrorLog::report(line);
                                     }
                                 }),
                 "a reporting thread allocated");
        const int kept = qMin(threads * linesEach, MidiJackErrorLog::kRecords);
        const int lost = threads * linesEach - kept;
        const int expected = kept + (lost > 0 ? 1 : 0);
        QTRY_COMPARE(jackLines(log).size(), expected);
        QCOMPARE(log.offMainThread(), 0);

        // Each thread's lines in its order, however the threads' lines interleave.
        QStringList lines = jackLines(log);
        if (lost > 0)
            QCOMPARE(lines.takeLast(), QStringLiteral("JACK: %1 more error lines were lost").arg(lost));
        for (int t = 0; t < threads; ++t) {
            QStringList own;
            for (const QString& line : std::as_const(lines)) {
                if (line.startsWith(QStringLiteral("JACK: thread %1 ").arg(t)))
                    own.append(line);
            }
            QStringList wanted;
            for (int i = 0; i < own.size(); ++i)
                wanted.append(numbered(t, i));
            QCOMPARE(own, wanted);
        }
        QCOMPARE(lines.size(), kept);
    }

    void aLongLineIsCut()
    {
        LogRecorder log;
        const QByteArray longLine(1000, 'x');
        QVERIFY(reportOnThreads(1, [&longLine](int) { MidiJackErrorLog::report(longLine.constData()); }));
        QTRY_COMPARE(jackLines(log).size(), 1);
        QCOMPARE(jackLines(log).first(),
                 QStringLiteral("JACK: ") + QString(int(MidiJackErrorLog::kLineBytes) - 1, QLatin1Char('x')));
    }

    // libjack's own complaint, where the process callback would make it: a buffer of a port it does not
    // know.
    void libjackReportsThroughTheRing()
    {
        LogRecorder log;
        QVERIFY(reportOnThreads(1, [](int) { jack_port_get_buffer(nullptr, 256); }));
        QTRY_COMPARE(jackLines(log).size(), 1);
        QVERIFY2(jackLines(log).first().startsWith(QLatin1String("JACK: jack_port_get_buffer")),
                 qPrintable(jackLines(log).first()));
        QCOMPARE(log.offMainThread(), 0);
    }
};

QTEST_GUILESS_MAIN(TestMidiJackErrorLog)
#include "tst_midijackerrorlog.moc"
