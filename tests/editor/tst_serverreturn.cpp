// The JACK server stops while the editor runs and comes back: the real editor in a real X window beside the
// simulated device, on a server of the test's own that the test stops and starts again by its process id.
// While the server is away the device field says so, and the log says it once; once the server and the
// device are back, the device is connected and asked its firmware as at a replug, and the field names it
// again; with no device plugged in, the field says the same of the server and then that no device is there.
// An editor started while the server hangs opens its window all the same and says that the server stopped.
// Screenshots: "server-stopped.png", "server-back.png", "server-back-no-device.png" and "server-hangs.png" in
// the build's screenshot folder.
#include "jackeditorroad.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>

#include <signal.h>

namespace {

const QRegularExpression kConnected(QStringLiteral("^device manager is connected$"));
const QRegularExpression kStopped(QStringLiteral("the MIDI server has stopped"));
const QRegularExpression kAnswers(QStringLiteral("a MIDI server answers again"));
const QRegularExpression kHangs(QStringLiteral("a MIDI server is there but has not answered"));
const QStringList kDeviceTexts{QStringLiteral("Tarsin"), QStringLiteral("None"),
                               QStringLiteral("Server stopped")};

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

private:
    QString log() { return m_road.log(); }
    QString logSince(int from) { return m_road.logSince(from); }
    QString deviceField(WId window) { return m_road.deviceField(window); }

    JackEditorRoad m_road{kDeviceTexts};
    JackServer& m_server = m_road.server;
    SimProcess& m_sim = m_road.sim;
    EditorProcess& m_editor = m_road.editor;
};

// One server for all the rows: each brings it back.
void TestServerReturn::initTestCase()
{
    m_road.initTestCase("jackd is not installed (Debian package jackd2): the server road cannot run here");
    if (QTest::currentTestFailed() || !m_road.panel)
        return;
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

void TestServerReturn::cleanup()
{
    m_road.endEditor();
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
// stays stopped. The user starts the editor again while the server still hangs: its window opens all the
// same and says that the server stopped, and once a server answers the editor connects to it.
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
    // A held server ignores the end that a failure below brings it: it runs again first.
    struct Continue
    {
        pid_t pid;
        ~Continue() { ::kill(pid, SIGCONT); }
    } continueAtTheEnd{server};
    QElapsedTimer timer;
    timer.start();
    QVERIFY(m_editor.close(window));
    const bool ended = m_editor.waitForFinished(60000);
    qInfo("the editor ended %lld ms after its window was closed, with the server stopped", timer.elapsed());
    QVERIFY2(ended, qPrintable(log()));

    m_sim.kill();
    timer.start();
    QVERIFY2(m_editor.start(), qPrintable(m_editor.error()));
    const WId next = m_editor.mainWindow();
    QVERIFY2(next, qPrintable(log()));
    qInfo("the editor showed its window %lld ms after its start, with the server stopped", timer.elapsed());
    QVERIFY2(m_editor.waitForLine(kHangs) >= 0, qPrintable(logSince(0)));
    QTRY_COMPARE_WITH_TIMEOUT(deviceField(next), QStringLiteral("Server stopped"), 10000);
    QVERIFY(!m_editor.screenshot(next, QStringLiteral("server-hangs")).isEmpty());

    // Continued, the synchronous server may go on waiting for the client that ended while it was stopped,
    // and answer no client: it is restarted, as its user would.
    const int from = m_editor.lineCount();
    QCOMPARE(::kill(server, SIGCONT), 0);
    m_server.stopProcess();
    QVERIFY2(m_server.startAgain(), qPrintable(m_server.error()));
    QVERIFY2(m_editor.waitForLine(kAnswers, 20000, from) >= 0, qPrintable(logSince(from)));
    QTRY_COMPARE_WITH_TIMEOUT(deviceField(next), QStringLiteral("None"), 10000);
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

QTEST_MAIN(TestServerReturn)
#include "tst_serverreturn.moc"
