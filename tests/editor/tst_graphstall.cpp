// Our cycles stand still while the editor runs beside the simulated device, on a synchronous JACK server of
// the test's own: the real editor in a real X window. When the device's client stops, the graph waits for
// it: the device field says so, the editor keeps its client and what is sent, and all of it arrives once the
// device's client runs again. When the server stops running the editor's own client, the field says so and
// a new client is opened, on which the device is asked again. Each row starts on a server of its own.
// Screenshots: "graph-stalled.png" and "client-stopped.png" in the build's screenshot folder.
#include "jackeditorroad.h"

#include <QRegularExpression>
#include <QtTest>

#include <signal.h>

namespace {

const QRegularExpression kConnected(QStringLiteral("^device manager is connected$"));
const QRegularExpression kStopped(QStringLiteral("the MIDI server has stopped"));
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

class TestGraphStall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void peerStopsTheGraph();
    void ourClientStops();

private:
    QString log() { return m_road.log(); }
    QString logSince(int from) { return m_road.logSince(from); }
    QString deviceField(WId window) { return m_road.deviceField(window); }
    // The started editor's window once the device has been asked and is named in the DEVICE field.
    void waitForTheDeviceNamed(WId* window)
    {
        *window = m_editor.mainWindow();
        QVERIFY(*window);
        QVERIFY2(m_editor.waitForLine(kConnected) >= 0, qPrintable(log()));
        QVERIFY2(!m_sim.nextLineOf(QStringLiteral("firmware-query"), 30000).isEmpty(),
                 qPrintable(logSince(0)));
        QTRY_COMPARE_WITH_TIMEOUT(deviceField(*window), QStringLiteral("Tarsin"), 10000);
    }

    JackEditorRoad m_road{kDeviceTexts};
    JackServer& m_server = m_road.server;
    SimProcess& m_sim = m_road.sim;
    EditorProcess& m_editor = m_road.editor;
};

void TestGraphStall::initTestCase()
{
    m_road.initTestCase("jackd is not installed (Debian package jackd2): the graph's roads cannot run here");
}

// A client stopped on a synchronous server once left the next device's client without an answer for 15 s:
// each row has a server of its own.
void TestGraphStall::init()
{
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

// The server of the row goes with it.
void TestGraphStall::cleanup()
{
    m_road.endEditor();
    m_server.stop();
}

// The device's client stops (SIGSTOP) on the test's synchronous server, which then runs no cycle of anyone's:
// the field says that the graph stalled and the log why, the editor's client is kept, and the scenes the user
// sends the device meanwhile wait and arrive once the device's client runs again.
void TestGraphStall::peerStopsTheGraph()
{
    QString error;
    QVERIFY2(m_sim.start({}, &error), qPrintable(error));
    QVERIFY2(m_editor.start(), qPrintable(m_editor.error()));
    WId window = 0;
    waitForTheDeviceNamed(&window);
    if (QTest::currentTestFailed())
        return;

    const int from = m_editor.lineCount();
    const auto sim = pid_t(m_sim.processId());
    QCOMPARE(::kill(sim, SIGSTOP), 0);
    const Continue atEnd{sim};
    QTRY_COMPARE_WITH_TIMEOUT(deviceField(window), QStringLiteral("Graph stalled"), 30000);
    QVERIFY2(m_editor.waitForLine(kGraphStalled, 10000, from) >= 0, qPrintable(logSince(from)));
    QVERIFY(!m_editor.screenshot(window, QStringLiteral("graph-stalled")).isEmpty());

    QVERIFY(m_editor.click(window, m_editor.frontPanelOrigin(window) +
                                       m_road.map->center(QStringLiteral("updateButtonPng1"))));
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
}

// The server stops running the editor's client (a library preloaded into the editor stops its process
// callback's calls on a signal, and holds the next client's open until a second one): the field says so, the
// log why, and a new client is opened, on which the device is found and asked again.
void TestGraphStall::ourClientStops()
{
    QString error;
    QVERIFY2(m_sim.start({}, &error), qPrintable(error));
    QStringList environment{QStringLiteral("LD_PRELOAD=" JACK_CYCLE_SKIP_PATH)};
    // A sanitized editor wants its runtime first among the libraries; the preloaded one comes before it.
    if (const QByteArray asan = qgetenv("ASAN_OPTIONS"); !asan.isEmpty())
        environment
            << QStringLiteral("ASAN_OPTIONS=%1:verify_asan_link_order=0").arg(QString::fromUtf8(asan));
    QVERIFY2(m_editor.start(environment), qPrintable(m_editor.error()));
    WId window = 0;
    waitForTheDeviceNamed(&window);
    if (QTest::currentTestFailed())
        return;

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

QTEST_MAIN(TestGraphStall)
#include "tst_graphstall.moc"
