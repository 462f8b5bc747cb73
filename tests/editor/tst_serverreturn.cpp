// The JACK server stops while the editor runs and comes back: the real editor in a real X window beside the
// simulated device, on a server of the test's own that the test stops and starts again by its process id.
// While the server is away the device field says so, and the log says it once; once the server and the
// device are back, the device is connected and asked its firmware as at a replug, and the field names it
// again; with no device plugged in, the field says the same of the server and then that no device is there.
// Screenshots: "server-stopped.png", "server-back.png" and "server-back-no-device.png" in the build's
// screenshot folder.
#include "drawnpanel.h"
#include "editorprocess.h"
#include "jackserver.h"
#include "simprocess.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>

#include <signal.h>

namespace {

const QRegularExpression kConnected(QStringLiteral("^device manager is connected$"));
const QRegularExpression kStopped(QStringLiteral("the MIDI server has stopped"));
const QRegularExpression kAnswers(QStringLiteral("a MIDI server answers again"));
const QString kDeviceField = QStringLiteral("fpDeviceMenuSelection");
const QRegularExpression kGraphStalled(QStringLiteral("the MIDI graph has stood still"));
const QRegularExpression kGraphRuns(QStringLiteral("the MIDI graph runs again"));
const QRegularExpression kNewClient(QStringLiteral("the editor opens a new client"));
const QRegularExpression kClientAgain(QStringLiteral("the editor's client is .* again"));
const QStringList kDeviceTexts{QStringLiteral("Tarsin"), QStringLiteral("None"),
                               QStringLiteral("Server stopped"), QStringLiteral("Graph stalled"),
                               QStringLiteral("Client stopped")};

// Lets a stopped process go on, however the test ends.
struct Continue
{
    pid_t process;
    ~Continue() { ::kill(process, SIGCONT); }
};

} // namespace

class TestServerReturn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void serverStopsAndComesBack();
    void deviceBackAtOnce_data();
    void deviceBackAtOnce();
    void quitWithStoppedServer();
    void serverStopsAndComesBackWithNoDevice();
    void peerStopsTheGraph();
    void ourClientStops();

private:
    QString log() { return m_editor.lines().join(QLatin1Char('\n')); }
    // The port lists' and the device link's lines since `from`: what a failure after the server's return
    // needs.
    QString logSince(int from)
    {
        static const QRegularExpression link(QStringLiteral(
            "JACK|list count|openPort\\[|connected|SendSysex|slotSysexTxIO|MIDI server|MIDI graph"));
        return m_editor.lines().mid(from).filter(link).join(QLatin1Char('\n'));
    }
    QString deviceField(WId window)
    {
        return m_panel->labelShown(m_editor, window, kDeviceField, kDeviceTexts);
    }

    JackServer m_server;
    SimProcess m_sim;
    EditorProcess m_editor;
    std::unique_ptr<FrontPanelMap> m_map;
    std::unique_ptr<DrawnPanel> m_panel;
};

void TestServerReturn::initTestCase()
{
    if (!JackServer::installed())
        QSKIP("jackd is not installed (Debian package jackd2): the server road cannot run here");
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    // The map adds the widget plug-in's folder, which the drawn panel's form loader needs.
    m_map = std::make_unique<FrontPanelMap>();
    m_panel = std::make_unique<DrawnPanel>();
    QVERIFY(m_panel->isValid());
}

// The editor leaves the server as a client before the server goes.
void TestServerReturn::cleanup()
{
    if (m_editor.isRunning()) {
        if (const WId window = m_editor.mainWindow(5000))
            m_editor.close(window);
        m_editor.waitForFinished();
    }
    m_sim.stop();
}

void TestServerReturn::serverStopsAndComesBack()
{
    QString error;
    QVERIFY2(m_sim.start({}, &error), qPrintable(error));
    QVERIFY2(m_editor.start(), qPrintable(m_editor.error()));
    const WId window = m_editor.mainWindow();
    QVERIFY(window);
    QVERIFY2(m_editor.waitForLine(kConnected) >= 0, qPrintable(log()));
    QCOMPARE(m_sim.nextLineOf(QStringLiteral("firmware-query")), QStringLiteral("firmware-query"));
    QTRY_COMPARE_WITH_TIMEOUT(deviceField(window), QStringLiteral("Tarsin"), 10000);

    for (int round = 1; round <= 2; ++round) {
        int from = m_editor.lineCount();
        m_server.stopProcess();
        m_sim.stop();
        QTRY_COMPARE_WITH_TIMEOUT(deviceField(window), QStringLiteral("Server stopped"), 20000);
        QVERIFY2(m_editor.waitForLine(kStopped, 10000, from) >= 0, qPrintable(log()));
        if (round == 1)
            QVERIFY(!m_editor.screenshot(window, QStringLiteral("server-stopped")).isEmpty());

        QVERIFY2(m_server.startAgain(), qPrintable(m_server.error()));
        const bool answered = m_editor.waitForLine(kAnswers, 20000, from) >= 0;
        if (!answered) // in full: a failure's message is cut short
            qInfo().noquote() << logSince(from);
        QVERIFY(answered);
        QVERIFY2(m_sim.start({}, &error), qPrintable(error));
        QVERIFY2(m_editor.waitForLine(kConnected, 30000, from) >= 0, qPrintable(log()));
        const QString query = m_sim.nextLineOf(QStringLiteral("firmware-query"), 30000);
        if (query.isEmpty()) // in full: a failure's message is cut short
            qInfo().noquote() << logSince(from) << "\ntarsin-sim:" << m_sim.pendingLines().join('\n');
        QVERIFY(!query.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(deviceField(window), QStringLiteral("Tarsin"), 10000);
        if (round == 1)
            QVERIFY(!m_editor.screenshot(window, QStringLiteral("server-back")).isEmpty());
        // Said once per stop, however many times the editor tried to connect again meanwhile.
        const QStringList lines = m_editor.lines().mid(from);
        QCOMPARE(lines.filter(kStopped).size(), 1);
        QCOMPARE(lines.filter(kAnswers).size(), 1);
    }
}

// The server restarts with the device's client back as soon as it answers, before the editor's new client
// or after it: the editor's new client cycles and wakes the device (its firmware query arrives), and the
// server does not report a graph that misses its cycles.
void TestServerReturn::deviceBackAtOnce_data()
{
    QTest::addColumn<bool>("deviceFirst");
    QTest::newRow("device first") << true;
    QTest::newRow("editor first") << false;
}

void TestServerReturn::deviceBackAtOnce()
{
    QFETCH(bool, deviceFirst);
    QString error;
    QVERIFY2(m_sim.start({}, &error), qPrintable(error));
    QVERIFY2(m_editor.start(), qPrintable(m_editor.error()));
    const WId window = m_editor.mainWindow();
    QVERIFY(window);
    QVERIFY2(m_editor.waitForLine(kConnected) >= 0, qPrintable(log()));
    QVERIFY(!m_sim.nextLineOf(QStringLiteral("firmware-query")).isEmpty());

    for (int round = 1; round <= 3; ++round) {
        const int from = m_editor.lineCount();
        m_server.stopProcess();
        m_sim.stop();
        QVERIFY2(m_editor.waitForLine(kStopped, 20000, from) >= 0, qPrintable(logSince(from)));
        QVERIFY2(m_server.startAgain(), qPrintable(m_server.error()));
        m_server.takeOutput();
        if (deviceFirst)
            QVERIFY2(m_sim.start({}, &error), qPrintable(error));
        QVERIFY2(m_editor.waitForLine(kAnswers, 20000, from) >= 0, qPrintable(logSince(from)));
        if (!deviceFirst)
            QVERIFY2(m_sim.start({}, &error), qPrintable(error));
        const QString query = m_sim.nextLineOf(QStringLiteral("firmware-query"), 30000);
        const QString output = m_server.takeOutput();
        qInfo("%lld process errors reported by the server",
              qint64(output.count(QLatin1String("Process error"))));
        if (query.isEmpty())
            qInfo().noquote() << logSince(from) << "\njackd:" << output;
        QVERIFY(!query.isEmpty());
        // A graph that misses its cycles is reported every cycle: hundreds of lines in the three seconds
        // before the query; a loaded machine makes a few dozen.
        QVERIFY2(output.count(QLatin1String("Process error")) < 200, qPrintable(output.right(2000)));
        QTRY_COMPARE_WITH_TIMEOUT(deviceField(window), QStringLiteral("Tarsin"), 10000);
    }
}

// The server stops (SIGSTOP) and the user closes the editor: the editor ends, however long the server
// stays stopped.
void TestServerReturn::quitWithStoppedServer()
{
    QString error;
    QVERIFY2(m_sim.start({}, &error), qPrintable(error));
    QVERIFY2(m_editor.start(), qPrintable(m_editor.error()));
    const WId window = m_editor.mainWindow();
    QVERIFY(window);
    QVERIFY2(m_editor.waitForLine(kConnected) >= 0, qPrintable(log()));
    QVERIFY(!m_sim.nextLineOf(QStringLiteral("firmware-query")).isEmpty());

    const auto server = pid_t(m_server.processId());
    QCOMPARE(::kill(server, SIGSTOP), 0);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(m_editor.close(window));
    const bool ended = m_editor.waitForFinished(60000);
    qInfo("the editor ended %lld ms after its window was closed, with the server stopped", timer.elapsed());
    ::kill(server, SIGCONT);
    QVERIFY2(ended, qPrintable(log()));
    // The server let go of the editor's client only by its death: the rows after this one start on a server
    // of their own, as they would after any restart.
    m_server.stopProcess();
    QVERIFY2(m_server.startAgain(), qPrintable(m_server.error()));
}

// No device is plugged in, so the port lists are the same empty lists before, while and after the server is
// away: the field still says that the server stopped, and then that no device is there.
void TestServerReturn::serverStopsAndComesBackWithNoDevice()
{
    QVERIFY2(m_editor.start(), qPrintable(m_editor.error()));
    const WId window = m_editor.mainWindow();
    QVERIFY(window);
    QVERIFY2(m_editor.waitForLine(QRegularExpression(QStringLiteral("^MIDI backend: jack$"))) >= 0,
             qPrintable(log()));
    QTRY_COMPARE_WITH_TIMEOUT(deviceField(window), QStringLiteral("None"), 10000);

    const int from = m_editor.lineCount();
    m_server.stopProcess();
    QTRY_COMPARE_WITH_TIMEOUT(deviceField(window), QStringLiteral("Server stopped"), 20000);
    QVERIFY2(m_editor.waitForLine(kStopped, 10000, from) >= 0, qPrintable(log()));
    QVERIFY2(m_server.startAgain(), qPrintable(m_server.error()));
    QVERIFY2(m_editor.waitForLine(kAnswers, 20000, from) >= 0, qPrintable(logSince(from)));
    QTRY_COMPARE_WITH_TIMEOUT(deviceField(window), QStringLiteral("None"), 10000);
    QVERIFY(!m_editor.screenshot(window, QStringLiteral("server-back-no-device")).isEmpty());
}

// The device's client stops (SIGSTOP) on the test's synchronous server, which then runs no cycle of anyone's:
// the field says that the graph stalled and the log why, the editor's client is kept, and the scenes the user
// sends the device meanwhile wait and arrive once the device's client runs again.
void TestServerReturn::peerStopsTheGraph()
{
    QString error;
    QVERIFY2(m_sim.start({}, &error), qPrintable(error));
    QVERIFY2(m_editor.start(), qPrintable(m_editor.error()));
    const WId window = m_editor.mainWindow();
    QVERIFY(window);
    QVERIFY2(m_editor.waitForLine(kConnected) >= 0, qPrintable(log()));
    QVERIFY(!m_sim.nextLineOf(QStringLiteral("firmware-query"), 30000).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(deviceField(window), QStringLiteral("Tarsin"), 10000);

    const int from = m_editor.lineCount();
    const auto sim = pid_t(m_sim.processId());
    QCOMPARE(::kill(sim, SIGSTOP), 0);
    const Continue atEnd{sim};
    QTRY_COMPARE_WITH_TIMEOUT(deviceField(window), QStringLiteral("Graph stalled"), 30000);
    QVERIFY2(m_editor.waitForLine(kGraphStalled, 10000, from) >= 0, qPrintable(logSince(from)));
    QVERIFY(!m_editor.screenshot(window, QStringLiteral("graph-stalled")).isEmpty());

    QVERIFY(m_editor.click(window, m_editor.frontPanelOrigin(window) +
                                       m_map->center(QStringLiteral("updateButtonPng1"))));
    QVERIFY2(m_editor.waitForLine(QRegularExpression(QStringLiteral("slotSysexTxIO")), 10000, from) >= 0,
             qPrintable(logSince(from)));
    QCOMPARE(::kill(sim, SIGCONT), 0);
    const QString image = m_sim.nextLineOf(QStringLiteral("image"), 60000);
    QVERIFY2(!image.isEmpty(), qPrintable(logSince(from)));
    QVERIFY(m_sim.nextLine(30000).startsWith(QLatin1String("settings ")));
    QTRY_COMPARE_WITH_TIMEOUT(deviceField(window), QStringLiteral("Tarsin"), 10000);
    QVERIFY2(m_editor.waitForLine(kGraphRuns, 10000, from) >= 0, qPrintable(logSince(from)));
    const QStringList lines = m_editor.lines().mid(from);
    QVERIFY2(lines.filter(kNewClient).isEmpty(), qPrintable(logSince(from)));
    QVERIFY2(lines.filter(kStopped).isEmpty(), qPrintable(logSince(from)));
    // Once, the next device's client got no answer from this server for 15 s after such a stop: the rows
    // after this one start on a server of their own.
    m_editor.close(window);
    m_editor.waitForFinished();
    m_sim.stop();
    m_server.stopProcess();
    QVERIFY2(m_server.startAgain(), qPrintable(m_server.error()));
}

// The server stops running the editor's client (a library preloaded into the editor stops its process
// callback's calls on a signal, and holds the next client's open until a second one): the field says so, the
// log why, and a new client is opened, on which the device is found and asked again.
void TestServerReturn::ourClientStops()
{
    QString error;
    QVERIFY2(m_sim.start({}, &error), qPrintable(error));
    QStringList environment{QStringLiteral("LD_PRELOAD=" JACK_CYCLE_SKIP_PATH)};
    // A sanitized editor wants its runtime first among the libraries; the preloaded one comes before it.
    if (const QByteArray asan = qgetenv("ASAN_OPTIONS"); !asan.isEmpty())
        environment
            << QStringLiteral("ASAN_OPTIONS=%1:verify_asan_link_order=0").arg(QString::fromUtf8(asan));
    QVERIFY2(m_editor.start(environment), qPrintable(m_editor.error()));
    const WId window = m_editor.mainWindow();
    QVERIFY(window);
    QVERIFY2(m_editor.waitForLine(kConnected) >= 0, qPrintable(log()));
    QVERIFY(!m_sim.nextLineOf(QStringLiteral("firmware-query"), 30000).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(deviceField(window), QStringLiteral("Tarsin"), 10000);

    const int from = m_editor.lineCount();
    const auto editor = pid_t(m_editor.processId());
    QCOMPARE(::kill(editor, SIGUSR2), 0);
    QTRY_COMPARE_WITH_TIMEOUT(deviceField(window), QStringLiteral("Client stopped"), 30000);
    QVERIFY2(m_editor.waitForLine(kNewClient, 10000, from) >= 0, qPrintable(logSince(from)));
    QVERIFY(!m_editor.screenshot(window, QStringLiteral("client-stopped")).isEmpty());

    QCOMPARE(::kill(editor, SIGUSR2), 0);
    QVERIFY2(m_editor.waitForLine(kClientAgain, 20000, from) >= 0, qPrintable(logSince(from)));
    QVERIFY2(!m_sim.nextLineOf(QStringLiteral("firmware-query"), 30000).isEmpty(),
             qPrintable(logSince(from)));
    QTRY_COMPARE_WITH_TIMEOUT(deviceField(window), QStringLiteral("Tarsin"), 10000);
    const QStringList lines = m_editor.lines().mid(from);
    QVERIFY2(lines.filter(kGraphStalled).isEmpty(), qPrintable(logSince(from)));
    QVERIFY2(lines.filter(kStopped).isEmpty(), qPrintable(logSince(from)));
}

QTEST_MAIN(TestServerReturn)
#include "tst_serverreturn.moc"
