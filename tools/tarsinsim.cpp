// tarsin-sim: a simulated Tarsin on JACK. It answers the editor's firmware query, takes its commands,
// uploads and firmware images, prints one line per received message on standard output, and can play
// scripted sensor changes. After a whole firmware image it restarts ("restarting", then "ready" again) with
// the image's build.
//
//   tarsin-sim [--build N] [--broken] [--fw-version TEXT] [--silent] [--raw] [--name CLIENT] [--script FILE]
//
// Lines on standard input are played as further script steps, as they arrive.
// A JACK server must be running (for instance `jackd --no-realtime -d dummy`).

#include "simjackports.h"
#include "simulateddevice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <functional>

#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_quitRequested = 0;

// How long the device is away while it restarts after a firmware update.
constexpr int kRestartMs = 500;
// How often a restart tries again while the server still holds the old client's name: 20 s in all.
constexpr int kNameRetries = 40;

void onSignal(int)
{
    g_quitRequested = 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarsin-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A simulated Tarsin foot controller on JACK."));
    parser.addHelpOption();
    QCommandLineOption buildOption(QStringLiteral("build"),
                                   QStringLiteral("Firmware build number to report (default 22)."),
                                   QStringLiteral("N"), QStringLiteral("22"));
    QCommandLineOption brokenOption(QStringLiteral("broken"),
                                    QStringLiteral("Report the firmware as not intact."));
    QCommandLineOption versionOption(QStringLiteral("fw-version"),
                                     QStringLiteral("Firmware version text to report (default 1.0)."),
                                     QStringLiteral("TEXT"), QStringLiteral("1.0"));
    QCommandLineOption silentOption(QStringLiteral("silent"),
                                    QStringLiteral("Leave the firmware query unanswered."));
    QCommandLineOption rawOption(
        QStringLiteral("raw"),
        QStringLiteral("Print every message the device port receives as \"received <hex>\", "
                       "before its own line."));
    QCommandLineOption nameOption(QStringLiteral("name"),
                                  QStringLiteral("JACK client name (default tarsin-sim)."),
                                  QStringLiteral("CLIENT"), QStringLiteral("tarsin-sim"));
    QCommandLineOption scriptOption(
        QStringLiteral("script"),
        QStringLiteral("Sensor script to play after start, one step a line: <delay-ms> <key 1-13> top|bottom "
                       "<value 0-127>."),
        QStringLiteral("FILE"));
    parser.addOptions(
        {buildOption, brokenOption, versionOption, silentOption, rawOption, nameOption, scriptOption});
    parser.process(app);

    QTextStream err(stderr);
    bool ok = false;
    const int build = parser.value(buildOption).toInt(&ok);
    if (!ok || build < 0 || build > 0xFFFF) {
        err << "tarsin-sim: --build takes a number from 0 to 65535\n";
        return 2;
    }

    QList<SimulatedDevice::SensorStep> steps;
    if (parser.isSet(scriptOption)) {
        QFile file(parser.value(scriptOption));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            err << "tarsin-sim: cannot read " << file.fileName() << ": " << file.errorString() << "\n";
            return 2;
        }
        QString error;
        if (!SimulatedDevice::parseScript(QString::fromUtf8(file.readAll()), steps, &error)) {
            err << "tarsin-sim: " << file.fileName() << ": " << error << "\n";
            return 2;
        }
    }

    SimulatedDevice device;
    device.setFirmware(build, !parser.isSet(brokenOption), parser.value(versionOption));
    device.setAnswersQuery(!parser.isSet(silentOption));

    QTextStream out(stdout);
    QObject::connect(&device, &SimulatedDevice::sigEvent,
                     [&out](const SimEvent& event) { out << event.describe() << Qt::endl; });
    if (parser.isSet(rawOption)) {
        QObject::connect(&device, &SimulatedDevice::sigReceived, [&out](const QByteArray& message) {
            out << "received " << message.toHex() << Qt::endl;
        });
    }
    QObject::connect(&device, &SimulatedDevice::sigScriptFinished,
                     [&out] { out << "script-finished" << Qt::endl; });

    SimJackPorts ports(&device);
    QString error;
    const QString clientName = parser.value(nameOption);
    if (!ports.start(clientName, &error)) {
        err << "tarsin-sim: " << error << "\n";
        return 1;
    }
    QObject::connect(&ports, &SimJackPorts::sigServerGone, &app, [&err] {
        err << "tarsin-sim: the JACK server went away\n";
        QCoreApplication::exit(1);
    });

    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    QTimer quitWatch;
    QObject::connect(&quitWatch, &QTimer::timeout, &app, [] {
        if (g_quitRequested)
            QCoreApplication::quit();
    });
    quitWatch.start(10);

    const auto ready = [&] {
        out << "ready client=" << clientName << " build=" << device.build()
            << " intact=" << (device.intact() ? 1 : 0) << " version=" << device.version() << Qt::endl;
    };
    ready();

    // A loaded server may still hold the client name of the ports that went for a while: the device comes
    // back as soon as it has let go of it, as a real device does once the computer has seen it leave.
    int nameRefusals = 0;
    std::function<void()> comeBack = [&] {
        QString restartError;
        bool nameTaken = false;
        if (ports.start(clientName, &restartError, &nameTaken)) {
            nameRefusals = 0;
            ready();
            return;
        }
        if (nameTaken && ++nameRefusals < kNameRetries) {
            QTimer::singleShot(kRestartMs, &app, comeBack);
            return;
        }
        err << "tarsin-sim: " << restartError << Qt::endl;
        QCoreApplication::exit(1);
    };

    // After a whole firmware image the device restarts into it: its ports go for a moment and come back,
    // and an editor that sees it plugged in again asks it anew. Queued: the image is still being handed
    // over by the ports that go.
    QObject::connect(
        &device, &SimulatedDevice::sigRestart, &app,
        [&] {
            out << "restarting" << Qt::endl;
            ports.stop();
            QTimer::singleShot(kRestartMs, &app, comeBack);
        },
        Qt::QueuedConnection);
    if (!steps.isEmpty())
        device.playScript(steps);

    // Script steps typed or piped in while the simulator runs.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        if (n <= 0) {
            input.setEnabled(false); // end of input: keep running until told to stop
            return;
        }
        pending.append(buffer, int(n));
        const int end = pending.lastIndexOf('\n');
        if (end < 0)
            return;
        const QString lines = QString::fromUtf8(pending.left(end + 1));
        pending.remove(0, end + 1);
        QList<SimulatedDevice::SensorStep> more;
        QString error;
        if (SimulatedDevice::parseScript(lines, more, &error))
            device.playScript(more);
        else
            err << "tarsin-sim: standard input: " << error << Qt::endl;
    });

    const int rc = app.exec();
    ports.stop();
    return rc;
}
