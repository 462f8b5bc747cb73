/*
 * Brings up a private session bus, a PipeWire server and its session manager as child processes,
 * each logging into the scratch folder, and points the test's environment at them through
 * PipeWire's libjack. start() checks for the needed programs and the library, makes the runtime
 * folder, starts the bus, saves and rewrites four environment variables, then hands over to
 * startServer(). startServer() runs pipewire, waits for its socket, runs wireplumber and polls
 * jack_lsp until the null sink's port shows. Every child gets serverEnvironment(), which keeps the
 * user's folders out and the test's own library path in. stop() ends the processes and puts the
 * saved variables back, while stopServer() and startServer() cycle the server with the bus left
 * running.
 */
#include "pipewireserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <signal.h>
#include <sys/prctl.h>

namespace {

// What shows that the server runs, the session manager has set the graph up and PipeWire's libjack talks
// to both: the null sink's ports, which the session manager makes, as a JACK client lists them.
const QString kSinkPort = QStringLiteral("Null sink:playback_FL");

// Keeps the last `lines` lines of a log for an error text; with fewer lines all are kept, e.g. 5
// lines and lines=20 give mid(0), all five.
QString tail(const QByteArray& text, int lines = 20)
{
    QList<QByteArray> all = text.trimmed().split('\n');
    return QString::fromLocal8Bit(all.mid(qMax(0, int(all.size()) - lines)).join('\n'));
}

} // namespace

bool PipeWireServer::mustRun()
{
    // Any value but empty, "false" or "0", with case and surrounding spaces ignored, counts as CI:
    // "True" and "1" do, " FALSE " does not.
    const QByteArray ci = qgetenv("CI").trimmed().toLower();
    return !ci.isEmpty() && ci != "false" && ci != "0";
}

QString PipeWireServer::jackLibraryFolder()
{
    // Where pw-jack points LD_LIBRARY_PATH: /usr/${LIB}/pipewire-0.3/jack.
    const QString candidates[] = {
        QStringLiteral("/usr/lib/" TARSIN_LIBRARY_ARCHITECTURE "/pipewire-0.3/jack"),
        QStringLiteral("/usr/lib64/pipewire-0.3/jack"), QStringLiteral("/usr/lib/pipewire-0.3/jack")};
    // The first folder that holds libjack.so.0 wins, so the architecture folder is tried before
    // lib64 and lib.
    for (const QString& folder : candidates) {
        if (QFileInfo::exists(folder + QStringLiteral("/libjack.so.0")))
            return folder;
    }
    return {};
}

bool PipeWireServer::start(int timeoutMs)
{
    // Each program is looked up on PATH before anything starts, so a missing one yields its
    // package name in the error instead of a failed start later; jack_lsp is the probe that
    // answers() runs.
    const struct
    {
        const char* program;
        const char* package;
    } needed[] = {{"pipewire", "pipewire"},
                  {"wireplumber", "wireplumber"},
                  {"dbus-daemon", "dbus-daemon"},
                  {"jack_lsp", "jackd2"}};
    for (const auto& n : needed) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(n.program)).isEmpty()) {
            error_ = QStringLiteral("%1 is not installed (Debian package %2): PipeWire cannot start here")
                         .arg(QLatin1String(n.program), QLatin1String(n.package));
            return false;
        }
    }
    if (jackLibraryFolder().isEmpty()) {
        error_ = QStringLiteral("PipeWire's JACK library is not installed (Debian package pipewire-jack)");
        return false;
    }
    if (!root_.isValid()) {
        error_ = QStringLiteral("no scratch folder for PipeWire: %1").arg(root_.errorString());
        return false;
    }
    // Saved before LD_LIBRARY_PATH is rewritten below, so serverEnvironment() gives the server
    // processes the test's own path, not the libjack folder.
    libraryPath_ = qgetenv("LD_LIBRARY_PATH");
    runtime_ = root_.path() + QStringLiteral("/runtime");
    // Mode 0700 on the runtime folder; mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(runtime_) ||
        !QFile::setPermissions(runtime_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        error_ = QStringLiteral("cannot make the runtime folder %1").arg(runtime_);
        return false;
    }
    // The configuration home that serverEnvironment() names; a failure here is not checked.
    QDir().mkpath(root_.path() + QStringLiteral("/home/.config"));
    // The bus starts before the environment is rewritten, so a bus failure leaves the test's
    // environment untouched and pointed_ false.
    if (!startBus())
        return false;

    // The test's children (the editor, tarsin-sim, jack_lsp) load PipeWire's libjack, as under pw-jack, and
    // find this server's socket in its runtime folder. A JACK server name or a remote named elsewhere would
    // lead them away from it.
    const QByteArray names[] = {"LD_LIBRARY_PATH", "PIPEWIRE_RUNTIME_DIR", "PIPEWIRE_REMOTE",
                                "JACK_DEFAULT_SERVER"};
    // An unset variable is stored as a null QByteArray, which stop() turns back into an unset
    // variable.
    for (const QByteArray& name : names)
        previous_.append(
            {name, qEnvironmentVariableIsSet(name.constData()) ? qgetenv(name.constData()) : QByteArray()});
    // The JACK folder goes first so its libjack is found before any other; with a previous path
    // "/opt/lib" the value becomes "<jack folder>:/opt/lib".
    qputenv("LD_LIBRARY_PATH",
            QFile::encodeName(jackLibraryFolder()) + (libraryPath_.isEmpty() ? "" : ":" + libraryPath_));
    qputenv("PIPEWIRE_RUNTIME_DIR", QFile::encodeName(runtime_));
    qunsetenv("PIPEWIRE_REMOTE");
    qunsetenv("JACK_DEFAULT_SERVER");
    // From here on stop() has something to give back, so the stop() on failure below both ends the
    // processes and restores the variables.
    pointed_ = true;

    if (!startServer(timeoutMs)) {
        stop();
        return false;
    }
    return true;
}

bool PipeWireServer::startBus()
{
    // The bus socket lies in the runtime folder, so runtime_ must be set first, and
    // serverEnvironment() on the next line reads busAddress_, so it must be set before that call.
    busAddress_ = QStringLiteral("unix:path=%1/bus").arg(runtime_);
    bus_.setProcessEnvironment(serverEnvironment());
    // PR_SET_PDEATHSIG is set in the child before exec, so the bus gets SIGTERM when the test
    // process that started it dies.
    bus_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    bus_.setStandardErrorFile(root_.path() + QStringLiteral("/dbus.log"));
    // It prints its address once it listens.
    bus_.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                QStringLiteral("--address=") + busAddress_, QStringLiteral("--print-address=1")});
    if (!bus_.waitForStarted(10000)) {
        error_ = QStringLiteral("dbus-daemon did not start: %1").arg(bus_.errorString());
        return false;
    }
    // With --print-address=1 the daemon writes its address to stdout, and the first readable line
    // is taken as listening; reads are polled every 100 ms for up to 30 s, stopping early if the
    // daemon exits.
    const QDeadlineTimer deadline(30000);
    while (!bus_.canReadLine()) {
        if (bus_.state() != QProcess::Running || deadline.hasExpired()) {
            error_ = QStringLiteral("the session bus did not come up: %1")
                         .arg(logTail(QStringLiteral("dbus.log")));
            end(bus_);
            return false;
        }
        bus_.waitForReadyRead(100);
    }
    return true;
}

bool PipeWireServer::startServer(int timeoutMs)
{
    // One deadline covers both the socket wait and the jack_lsp wait, so timeoutMs bounds the
    // whole start-up, not each step.
    const QDeadlineTimer deadline(timeoutMs);
    if (!startProcess(
            server_, QStringLiteral("pipewire"),
            {QStringLiteral("-c"), QStringLiteral(TARSIN_SOURCE_DIR "/tests/data/pipewire/pipewire.conf")},
            QStringLiteral("pipewire.log")))
        return false;
    // The session manager connects once the server's socket is there.
    while (!QFileInfo::exists(runtime_ + QStringLiteral("/pipewire-0"))) {
        if (server_.state() != QProcess::Running || deadline.hasExpired()) {
            error_ = QStringLiteral("pipewire did not open its socket: %1")
                         .arg(logTail(QStringLiteral("pipewire.log")));
            stopServer();
            return false;
        }
        QThread::msleep(20);
    }
    if (!startProcess(sessionManager_, QStringLiteral("wireplumber"), {},
                      QStringLiteral("wireplumber.log"))) {
        stopServer();
        return false;
    }
    QString said;
    // Each pass runs a whole jack_lsp, which can take up to about 15 s, so the deadline can be
    // overrun by one probe.
    while (!answers(&said)) {
        if (server_.state() != QProcess::Running || sessionManager_.state() != QProcess::Running ||
            deadline.hasExpired()) {
            error_ = QStringLiteral("PipeWire did not come up: a JACK client saw no \"%1\" (%2)\npipewire: "
                                    "%3\nwireplumber: %4")
                         .arg(kSinkPort, said.trimmed(), logTail(QStringLiteral("pipewire.log")),
                              logTail(QStringLiteral("wireplumber.log")));
            stopServer();
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

bool PipeWireServer::startProcess(QProcess& process, const QString& program, const QStringList& arguments,
                                  const QString& logName)
{
    process.setProcessEnvironment(serverEnvironment());
    // A test that aborts takes its PipeWire with it.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Output and errors share one log that is appended to, so a start after stopServer() adds to
    // the same file instead of overwriting it.
    process.setStandardOutputFile(root_.path() + QLatin1Char('/') + logName, QIODevice::Append);
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        error_ = QStringLiteral("%1 did not start: %2").arg(program, process.errorString());
        return false;
    }
    return true;
}

bool PipeWireServer::answers(QString* said) const
{
    // The probe inherits the test process's environment, which start() pointed at this server, so
    // it reaches the server exactly as the test's children do.
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral("jack_lsp"), {});
    // A server that hangs keeps a client waiting: that is no answer.
    if (!probe.waitForFinished(10000)) {
        probe.kill();
        probe.waitForFinished(5000);
        *said = QStringLiteral("jack_lsp had no answer within 10 s");
        return false;
    }
    *said = QString::fromLocal8Bit(probe.readAll());
    // Only a whole line equal to the port name counts; a line with other text around it does not.
    return said->split(QLatin1Char('\n')).contains(kSinkPort);
}

void PipeWireServer::stopServer()
{
    // The server first, as when the service stops: the session manager then leaves by itself, and is
    // stopped by its id when it has not.
    end(server_);
    end(sessionManager_);
}

void PipeWireServer::stop()
{
    stopServer();
    end(bus_);
    // Restores only what start() saved; previous_ is cleared and pointed_ reset, so the
    // destructor's second stop() restores nothing again.
    if (pointed_) {
        for (const auto& [name, value] : std::as_const(previous_)) {
            if (value.isNull())
                qunsetenv(name.constData());
            else
                qputenv(name.constData(), value);
        }
        previous_.clear();
        pointed_ = false;
    }
}

void PipeWireServer::end(QProcess& process)
{
    // A process never started or already ended is left alone, which lets stop() and stopServer()
    // be called repeatedly.
    if (process.state() == QProcess::NotRunning)
        return;
    // SIGTERM first with 15 s to finish, then SIGKILL with 5 s more.
    process.terminate();
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

QString PipeWireServer::logTail(const QString& logName) const
{
    QFile log(root_.path() + QLatin1Char('/') + logName);
    // A missing or unreadable log puts an empty string into the error text.
    return log.open(QIODevice::ReadOnly) ? tail(log.readAll()) : QString();
}

QProcessEnvironment PipeWireServer::serverEnvironment() const
{
    // After start() the system environment already holds the rewritten LD_LIBRARY_PATH and
    // PIPEWIRE_RUNTIME_DIR, which is why both are set again below.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Everything of the user's stays out: their runtime folder, bus, configuration and state.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_);
    env.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), runtime_);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
    env.insert(QStringLiteral("HOME"), root_.path() + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root_.path() + QStringLiteral("/home/.config"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), root_.path() + QStringLiteral("/home/.state"));
    // Removing these keeps a remote name or configuration folder from the test's environment from
    // redirecting the server.
    env.remove(QStringLiteral("PIPEWIRE_REMOTE"));
    env.remove(QStringLiteral("PIPEWIRE_CONFIG_DIR"));
    // The server's own libraries, not PipeWire's libjack, which is for the JACK clients.
    if (!libraryPath_.isEmpty())
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), QString::fromLocal8Bit(libraryPath_));
    else
        env.remove(QStringLiteral("LD_LIBRARY_PATH"));
    return env;
}
