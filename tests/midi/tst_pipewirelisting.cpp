// The editor's reading of the graph while clients come and go, on PipeWire's JACK library (a PipeWire of the
// test's own): the library sorts the list jack_get_ports hands out after it has let go of its own lock, so a
// client whose ports are removed meanwhile can crash the caller inside the library. A lister lists the
// ports in a tight loop, as the editor does (jackportprobe list-backend), while churning clients open,
// activate and close, and some are killed in the middle of it: the lister must live through it all.
// TARSIN_PROBE_LISTER=list-library runs the same with a lister that calls jack_get_ports itself, which
// shows the library's race (the test then fails where the lister crashed), and
// TARSIN_PROBE_LISTER=list-backend-fresh with a lister that opens a new backend for each list, so that every
// list is a client's first, which takes the library's full list once for the ports that were there before
// the client (no registration callback announces those, on either library).
#include "pipewireserver.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QtTest>

#include <memory>
#include <signal.h>

namespace {

// A jackportprobe child: the last count of each word of its "<word> <count>" lines.
class Probe
{
public:
    bool start(const QString& mode)
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(TARSIN_PROBE_PATH), {mode});
        return process_.waitForStarted(5000) && waitFor(QStringLiteral("ready"), 0);
    }
    // Waits until the count of its lines reaches `count`, or it ends.
    bool waitFor(const QString& word, quint64 count, int timeoutMs = 60000)
    {
        return QTest::qWaitFor(
                   [&] {
                       read();
                       return (seen_.contains(word) && seen_.value(word) >= count) ||
                              process_.state() == QProcess::NotRunning;
                   },
                   timeoutMs) &&
               process_.state() == QProcess::Running;
    }
    quint64 count(const QString& word)
    {
        read();
        return seen_.value(word);
    }
    bool running() const { return process_.state() == QProcess::Running; }
    bool crashed() const
    {
        return process_.state() == QProcess::NotRunning && process_.exitStatus() == QProcess::CrashExit;
    }
    // Ends it as its standard input closes; true when it ended by itself with status 0.
    bool finish()
    {
        process_.closeWriteChannel();
        const bool ended = process_.waitForFinished(30000);
        read();
        return ended && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }
    void kill(int signal)
    {
        if (process_.state() != QProcess::Running || process_.processId() <= 0)
            return; // ended already: its id may be nobody's, or another process's
        ::kill(pid_t(process_.processId()), signal);
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    QString how() const
    {
        return process_.exitStatus() == QProcess::CrashExit
                   ? QStringLiteral("crashed")
                   : QStringLiteral("ended with %1").arg(process_.exitCode());
    }

private:
    void read()
    {
        partial_ += process_.readAllStandardOutput();
        for (int end = partial_.indexOf('\n'); end >= 0; end = partial_.indexOf('\n')) {
            const QList<QByteArray> words = partial_.left(end).split(' ');
            partial_.remove(0, end + 1);
            if (words.size() == 2)
                seen_.insert(QString::fromLatin1(words.at(0)), words.at(1).toULongLong());
        }
    }

    QProcess process_;
    QByteArray partial_;
    QHash<QString, quint64> seen_;
};

} // namespace

class TestPipeWireListing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!pipewire.start()) {
            if (PipeWireServer::mustRun())
                QFAIL(qPrintable(pipewire.error()));
            QSKIP(qPrintable(pipewire.error()));
        }
    }

    void cleanupTestCase() { pipewire.stop(); }

    // Rounds of churning clients, ended by a signal (SIGKILL, then SIGTERM, in turn) once a number of their
    // clients have come and gone; the lister lists all the while.
    void listingLivesThroughClientsComingAndGoing()
    {
        const QString mode = qEnvironmentVariable("TARSIN_PROBE_LISTER", QStringLiteral("list-backend"));
        const int rounds = qEnvironmentVariableIntValue("TARSIN_PROBE_ROUNDS") > 0
                               ? qEnvironmentVariableIntValue("TARSIN_PROBE_ROUNDS")
                               : 8;
        Probe lister;
        QVERIFY(lister.start(mode));
        QElapsedTimer clock;
        clock.start();
        quint64 clients = 0;
        int churnsCrashed = 0; // the library's own, in programs that only open and close clients
        for (int round = 0; round < rounds && lister.running(); ++round) {
            // Three churning programs at once; the lister lists while each has had a hundred clients come
            // and go, then they die, each in the middle of one.
            Probe churns[3];
            for (Probe& churn : churns)
                QVERIFY(churn.start(QStringLiteral("churn")));
            for (Probe& churn : churns) {
                if (!churn.waitFor(QStringLiteral("clients"), 100) && churn.crashed())
                    ++churnsCrashed;
            }
            for (Probe& churn : churns) {
                clients += churn.count(QStringLiteral("clients"));
                churn.kill(round % 2 == 0 ? SIGKILL : SIGTERM);
            }
        }
        const bool lived = lister.finish();
        const quint64 lists = lister.count(QStringLiteral("lists"));
        qInfo("%s: %llu lists (%llu opens refused) while %llu+ clients came and went in %d rounds (%d "
              "churning programs crashed), %lld ms: %s",
              qPrintable(mode), static_cast<unsigned long long>(lists),
              static_cast<unsigned long long>(lister.count(QStringLiteral("refused"))),
              static_cast<unsigned long long>(clients), rounds, churnsCrashed, clock.elapsed(),
              lived ? "the lister lived" : qPrintable(lister.how()));
        QVERIFY2(lived, qPrintable(QStringLiteral("the lister %1").arg(lister.how())));
        QVERIFY(lists > 0);
    }

private:
    PipeWireServer pipewire;
};

QTEST_GUILESS_MAIN(TestPipeWireListing)
#include "tst_pipewirelisting.moc"
