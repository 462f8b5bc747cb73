#pragma once

// A PipeWire of a test's own, reached through PipeWire's JACK library as `pw-jack` reaches it: a runtime
// folder of its own, a session bus of its own (dbus-daemon), the server (pipewire, with
// tests/data/pipewire/pipewire.conf: a null sink drives the graph, since the test machines have no sound
// hardware) and the session manager (wireplumber), each started and stopped by its process id. While it
// runs, the programs the test starts (tarsin-sim, the editor) load PipeWire's libjack and reach this server
// and no other; the test program itself opens no JACK client.
//
//   PipeWireServer pipewire;
//   if (!pipewire.start()) {
//       if (PipeWireServer::mustRun())            // CI: a PipeWire that does not start is a failure
//           QFAIL(qPrintable(pipewire.error()));
//       QSKIP(qPrintable(pipewire.error()));
//   }
//   ...
//   pipewire.stopServer();                        // the sound service stops...
//   pipewire.startServer();                       // ...and comes back; the bus stays
//   pipewire.stop();                              // or let the destructor do it

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

class PipeWireServer
{
public:
    PipeWireServer() = default;
    PipeWireServer(const PipeWireServer&) = delete;
    PipeWireServer& operator=(const PipeWireServer&) = delete;
    ~PipeWireServer() { stop(); }

    // Whether a test that cannot start PipeWire must fail rather than skip: in CI (CI=true), where the
    // packages are installed by the set-up commands and a skip would hide a broken suite.
    static bool mustRun();
    // The folder of PipeWire's libjack (Debian package pipewire-jack), empty when it is not installed.
    static QString jackLibraryFolder();

    // Starts the bus, the server and the session manager and waits (at most timeoutMs) until a JACK client
    // sees the null sink's ports, which the session manager gives it: then everything is up. From then on
    // the test's child processes load PipeWire's libjack and reach this server.
    bool start(int timeoutMs = 60000);
    // Stops the server and the session manager, as when the user's sound service stops; the bus stays.
    void stopServer();
    // Starts them again after stopServer(), on the same runtime folder, and waits as start() does.
    bool startServer(int timeoutMs = 60000);
    // Stops everything and gives the test's environment back.
    void stop();

    bool isServerRunning() const { return server_.state() == QProcess::Running; }
    qint64 serverProcessId() const { return server_.processId(); }
    QString error() const { return error_; }

private:
    bool startBus();
    bool startProcess(QProcess& process, const QString& program, const QStringList& arguments,
                      const QString& logName);
    // True once a JACK client, run as the test's children run, lists the null sink's ports.
    bool answers(QString* said) const;
    static void end(QProcess& process);
    QString logTail(const QString& logName) const;
    QProcessEnvironment serverEnvironment() const;

    QTemporaryDir root_;
    QString runtime_;
    QByteArray libraryPath_; // the test's own, for the server's processes
    QString busAddress_;
    QProcess bus_;
    QProcess server_;
    QProcess sessionManager_;
    QString error_;
    // The test's environment before start(), given back by stop().
    bool pointed_ = false;
    QList<QPair<QByteArray, QByteArray>> previous_;
};
