#pragma once

// A JACK server of a test's own: `jackd --no-realtime -d dummy` under a unique server name, started and
// stopped by process id. While it runs, JACK_DEFAULT_SERVER names it, so every JACK client the test opens
// (the MIDI layer's JACK backend included) reaches this server and no other.
//
//   JackServer jack;
//   if (!jack.start())
//       QSKIP(qPrintable(jack.error()));   // only when jackd is not installed; otherwise a failure
//   ...
//   jack.stop();                           // or let the destructor do it
//
// Needs libjack (link tarsin_midi, which brings it along).

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

class JackServer
{
public:
    JackServer() = default;
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;
    ~JackServer() { stop(); }

    // True when jackd is installed; a test may skip, with error() as its message, only when it is not.
    static bool installed() { return !QStandardPaths::findExecutable(QStringLiteral("jackd")).isEmpty(); }

    // Starts the server and waits (at most timeoutMs) until it answers a client. JACK allows only a few
    // servers at a time on one machine; while that many run, the start is tried again until the deadline,
    // which is long enough for the test runs of several checkouts on one machine to take turns.
    //
    // The server runs synchronously (--sync): a cycle ends only when every client has finished it. An
    // asynchronous server whose clients fall behind (a busy machine without real-time scheduling) starts
    // the next cycle over the unfinished one, so a client runs twice within one cycle: a receiver then reads
    // the same output buffer twice (every message in it arrives twice) or a sender overwrites what nobody
    // read yet (messages are lost). A test of what a client must survive on such a server passes
    // Asynchronous.
    //
    // clientTimeoutMs is how long the server waits for a client's cycle: long, for a busy machine. A test
    // that holds a client's process callback on a synchronous server and then stops the server passes a
    // short one: the server waits that long, several times over, before it can end.
    enum Mode
    {
        Synchronous,
        Asynchronous
    };
    bool start(int timeoutMs = 120000, int periodFrames = 256, Mode mode = Synchronous,
               int clientTimeoutMs = 10000)
    {
        period_ = periodFrames;
        mode_ = mode;
        clientTimeout_ = clientTimeoutMs;
        if (!installed()) {
            error_ = QStringLiteral("jackd is not installed (Debian package jackd2); JACK tests cannot run");
            return false;
        }
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            const Attempt attempt = startOnce(deadline);
            if (attempt == Started)
                break;
            if (attempt == Failed || deadline.hasExpired())
                return false;
            QThread::msleep(200); // a server of another test may end meanwhile
        }
        previousServer_ = qgetenv("JACK_DEFAULT_SERVER");
        qputenv("JACK_DEFAULT_SERVER", name_.toUtf8());
        running_ = true;
        return true;
    }

    // Opens something that talks to this server, trying again while the server is still busy (a loaded
    // machine can make the first clients of a new server fail); null when it never succeeds.
    template <typename Open> static auto retrying(Open open, int timeoutMs = 10000) -> decltype(open())
    {
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            auto result = open();
            if (result || deadline.hasExpired())
                return result;
            QThread::msleep(50);
        }
    }

    // Stops the server by its process id and waits for it to end: on SIGTERM jackd closes its clients and
    // frees its slot in JACK's table of servers. Only a server that does not end within half a minute is
    // killed, and its slot then stays taken until a server of the same name starts again.
    void stop()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(30000)) {
                process_.kill();
                process_.waitForFinished(5000);
            }
        }
        releaseName();
        if (running_) {
            if (previousServer_.isNull())
                qunsetenv("JACK_DEFAULT_SERVER");
            else
                qputenv("JACK_DEFAULT_SERVER", previousServer_);
            running_ = false;
        }
    }

    // Stops the server by its process id, as its user would, and keeps its name, so that the clients of
    // the test, which name it, find it again once startAgain() has started it.
    void stopProcess()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(30000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // Starts the server stopped by stopProcess() again under its name and waits until it takes
    // connections. The clients of the test open theirs again meanwhile, so the test asks with no JACK client
    // of its own: libjack keeps a process-wide table of the other clients' wake-ups, indexed by their
    // numbers, and a client that closes while another process opens its client can leave that process an
    // entry it never drops. The next client that gets the closed one's number is then woken at the old
    // address: it never runs, and a synchronous server stalls with it (the whole graph, for ten times the
    // client timeout). A probe client that opens and closes while the test's clients reconnect was that
    // client.
    bool startAgain(int timeoutMs = 120000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            if (launch(deadline)) {
                while (!listening()) {
                    if (process_.state() != QProcess::Running || deadline.hasExpired())
                        break;
                    QThread::msleep(20);
                }
                if (listening())
                    return true;
            }
            stopProcess();
            if (deadline.hasExpired()) {
                error_ = QStringLiteral("jackd -n %1 did not start again").arg(name_);
                return false;
            }
            QThread::msleep(200); // the old server's slot may still be freed
        }
    }

    QString name() const { return name_; }
    qint64 processId() const { return process_.processId(); }
    // What the server printed since the last call.
    QString takeOutput() { return QString::fromLocal8Bit(process_.readAll()); }
    QString error() const { return error_; }
    bool isRunning() const { return process_.state() == QProcess::Running; }

private:
    enum Attempt
    {
        Started,
        Busy,
        Failed
    };

    // JACK keeps a machine-wide table of eight server slots and frees a slot left by a server that died
    // without signing off (killed, crashed) only when a server of the same name starts. Test servers
    // therefore take their names from a pool of eight, so a slot that a killed test server left behind is
    // taken back by the next test server of that name, instead of being lost until the machine restarts.
    // The table is JACK's own: the tests only read what jackd says about it.
    static constexpr int kServerNames = 8;

    // Starts jackd under name_; false when the program does not start.
    bool launch(const QDeadlineTimer& deadline)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("JACK_NO_AUDIO_RESERVATION"), QStringLiteral("1"));
        env.insert(QStringLiteral("JACK_NO_START_SERVER"), QStringLiteral("1"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        // A test that aborts (a failed assertion, a sanitizer report) never reaches the destructor: the
        // server then goes with it instead of staying behind and taking one of JACK's few server slots.
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        QStringList arguments{QStringLiteral("--no-realtime")};
        if (mode_ == Synchronous)
            arguments << QStringLiteral("--sync");
        arguments << QStringLiteral("--timeout") << QString::number(clientTimeout_) << QStringLiteral("-n")
                  << name_ << QStringLiteral("-d") << QStringLiteral("dummy") << QStringLiteral("-r")
                  << QStringLiteral("48000") << QStringLiteral("-p") << QString::number(period_);
        process_.start(QStringLiteral("jackd"), arguments);
        if (!process_.waitForStarted(int(qMax<qint64>(deadline.remainingTime(), 1000)))) {
            error_ = QStringLiteral("jackd did not start: %1").arg(process_.errorString());
            return false;
        }
        return true;
    }

    Attempt startOnce(const QDeadlineTimer& deadline)
    {
        static std::atomic<int> counter{int(QCoreApplication::applicationPid() % kServerNames)};
        name_ = QStringLiteral("tarsin-test-%1").arg(counter++ % kServerNames);
        if (!takeName())
            return Busy; // another test program on this machine has this name
        if (nameTaken()) {
            releaseName();
            return Busy; // a server that no test holds runs under this name
        }
        if (!launch(deadline)) {
            releaseName();
            return Failed;
        }
        while (!answers()) {
            if (process_.state() != QProcess::Running || deadline.hasExpired()) {
                process_.waitForReadyRead(100);
                const QString output = QString::fromLocal8Bit(process_.readAll());
                error_ = QStringLiteral("jackd -n %1 did not answer: %2").arg(name_, output);
                stop();
                // Every slot is taken, or another test's server holds this name: try the next name, until
                // the deadline says the slots will not come free.
                if (output.contains(QLatin1String("Too many servers"))) {
                    error_ = QStringLiteral(
                        "no free JACK server slot: JACK allows eight servers on a machine and every slot is "
                        "taken, by running servers or by servers that were killed before they could free "
                        "theirs (a restart of the machine frees those)");
                    return Busy;
                }
                return output.contains(QLatin1String("already active")) ? Busy : Failed;
            }
            QThread::msleep(20);
        }
        return Started;
    }

    // Test programs that run at the same time (two checkouts, or a test started by hand beside ctest) each
    // hold the names of their servers by a lock of their own: two servers started under one name at the
    // same moment would take each other's place in JACK's table. The lock goes with the process.
    bool takeName()
    {
        const QByteArray path = QFile::encodeName(
            QDir::tempPath() + QStringLiteral("/tarsin-jack-%1-%2.lock").arg(::getuid()).arg(name_));
        nameLock_ = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (nameLock_ >= 0 && ::flock(nameLock_, LOCK_EX | LOCK_NB) == 0)
            return true;
        releaseName();
        return false;
    }
    void releaseName()
    {
        if (nameLock_ >= 0)
            ::close(nameLock_);
        nameLock_ = -1;
    }

    // Whether a server runs under this name, asked by JACK's own jack_lsp, which is ended when no answer
    // comes: a server of another test that hangs (its cycle stopped, or its test killed half-way) keeps a
    // client that opens on it waiting forever, and that client must not be this test. A name whose server
    // does not answer is taken all the same.
    bool nameTaken() const { return ask(true); }

    // Whether the server answers a client, asked the same way: a client that opens while a server fails to
    // start (every slot taken) or ends can die inside libjack, whose failed open frees the client while a
    // thread of it still runs, and that client must not be the test's either.
    bool answers() const { return ask(false); }

    bool ask(bool hangIsAnswer) const
    {
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("JACK_NO_START_SERVER"), QStringLiteral("1"));
        probe.setProcessEnvironment(env);
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(QStringLiteral("jack_lsp"), {QStringLiteral("-s"), name_});
        if (!probe.waitForStarted(10000))
            return answersHere(); // no jack_lsp: ask from here
        if (!probe.waitForFinished(10000)) {
            probe.kill();
            probe.waitForFinished(5000);
            return hangIsAnswer;
        }
        return probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    }

    bool answersHere() const
    {
        jack_set_error_function(quietly);
        jack_set_info_function(quietly);
        jack_status_t status;
        jack_client_t* probe =
            jack_client_open("tarsin-probe", JackOptions(JackNoStartServer | JackServerName), &status,
                             name_.toUtf8().constData());
        if (probe == nullptr)
            return false;
        jack_client_close(probe);
        return true;
    }
    static void quietly(const char*) {}

    // Whether the server's socket takes a connection: a plain connection, not a JACK client. The server
    // serves a client that connects before it is fully up once it is.
    bool listening() const
    {
        const QByteArray path = QStringLiteral("/dev/shm/jack_%1_%2_0").arg(name_).arg(::getuid()).toUtf8();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(path.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return connected;
    }

    QProcess process_;
    QString name_;
    QString error_;
    QByteArray previousServer_;
    bool running_ = false;
    int period_ = 256;
    int clientTimeout_ = 10000;
    int nameLock_ = -1;
    Mode mode_ = Synchronous;
};
