// Plugging the device in and pulling it out again and again over a real JACK server: every plug-in
// makes the port lists follow, the access points reopen their ports and the firmware check run again,
// however quickly it follows the pull-out; every pull-out leaves nothing behind. The hundred cycles of
// the acceptance run live in bench/bench_hotplug.cpp; these are fewer, at the paces that matter.
#include "hotplugrig.h"
#include "jackmidilistener.h"
#include "simjackports.h"
#include "simulateddevice.h"

#include <QtTest>

class TestSimHotplug : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void cycles_data();
    void cycles();
    void replugWithinOneJackPeriod();
    void twoDevicesAtOnce();
    void portNamesStayAcrossReplugs();
    void patchbayConnectionsOutliveListChanges();
    void nothingIsLeftBehind();

private:
    HotplugRig m_rig;
    int m_baseEndpoints = 0;
    int m_baseOwnPorts = 0;
};

void TestSimHotplug::initTestCase()
{
    if (!JackServer::installed())
        QSKIP("jackd is not installed (Debian package jackd2): the JACK end-to-end tests cannot run here");
    const QString error = m_rig.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(m_rig.expectDevices(0).isEmpty(), qPrintable(m_rig.expectDevices(0)));
    m_baseEndpoints = m_rig.endpointCount();
    m_baseOwnPorts = m_rig.ownPortCount();
}

void TestSimHotplug::cleanupTestCase()
{
    m_rig.stop();
}

// Each number is how long the device stays out, in ms, before it is plugged in again: 0 plugs it in
// again before the editor has seen it go.
void TestSimHotplug::cycles_data()
{
    QTest::addColumn<QList<int>>("downTimes");
    QTest::newRow("unhurried") << QList<int>{400, 400};
    QTest::newRow("at once") << QList<int>{0, 0, 0};
    QTest::newRow("varied") << QList<int>{30, 0, 150, 5, 60};
}

void TestSimHotplug::cycles()
{
    QFETCH(QList<int>, downTimes);
    const QString name = QStringLiteral("tarsin-sim");
    SimProcess sim;
    int build = 30;
    for (int down : downTimes) {
        QString error = m_rig.plugIn(sim, name, ++build);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        error = m_rig.expectConnected(name);
        QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("plug-in %1: %2").arg(build).arg(error)));
        error = m_rig.expectRoundTrip(build);
        QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("plug-in %1: %2").arg(build).arg(error)));

        sim.stop();
        if (down > 0) {
            error = m_rig.expectDevices(0);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QTest::qWait(down);
        }
    }
    QVERIFY2(m_rig.expectDevices(0).isEmpty(), qPrintable(m_rig.expectDevices(0)));
}

// The device's client closes and opens again with the same ports, all while the editor's main thread is
// busy: its next refresh finds the same port names, maybe under the same JACK port ids, and must still
// see a device that went and came.
void TestSimHotplug::replugWithinOneJackPeriod()
{
    SimulatedDevice device;
    SimJackPorts ports(&device);
    const QString name = QStringLiteral("tarsin-fast");
    QString error;
    device.setFirmware(40, true, QStringLiteral("4.0"));
    QVERIFY2(ports.start(name, &error), qPrintable(error));
    error = m_rig.expectConnected(name);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    for (int build = 41; build <= 45; ++build) {
        m_rig.markReconnection();
        ports.stop();
        device.setFirmware(build, true, QStringLiteral("4.0"));
        QVERIFY2(ports.start(name, &error), qPrintable(error));
        error = m_rig.expectConnected(name);
        QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("re-plug %1: %2").arg(build).arg(error)));
        error = m_rig.expectRoundTrip(build);
        QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("re-plug %1: %2").arg(build).arg(error)));
        QCOMPARE(MidiPortManager::device_source_list.size(), 1);
    }
    ports.stop();
    QVERIFY2(m_rig.expectDevices(0).isEmpty(), qPrintable(m_rig.expectDevices(0)));
}

// With two devices, the access points follow the first one listed; pulling out the one they use moves
// them to the other, and plugging it in again lists it beside the other.
void TestSimHotplug::twoDevicesAtOnce()
{
    SimProcess a;
    SimProcess b;
    const QString nameA = QStringLiteral("tarsin-a");
    const QString nameB = QStringLiteral("tarsin-b");
    QString error = m_rig.plugIn(a, nameA, 51);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(m_rig.expectConnected(nameA).isEmpty(), qPrintable(m_rig.expectConnected(nameA)));
    QVERIFY2((error = m_rig.plugIn(b, nameB, 52)).isEmpty(), qPrintable(error));
    QVERIFY2((error = m_rig.expectDevices(2)).isEmpty(), qPrintable(error));

    for (int round = 0; round < 2; ++round) {
        // Out with the device in use: the access points move to the other one.
        const bool onA = m_rig.inputClient() == nameA;
        SimProcess& used = onA ? a : b;
        SimProcess& other = onA ? b : a;
        const QString otherName = onA ? nameB : nameA;
        const QString usedName = onA ? nameA : nameB;
        m_rig.markReconnection();
        used.stop();
        QVERIFY2((error = m_rig.expectDevices(1)).isEmpty(), qPrintable(error));
        error = m_rig.expectConnected(otherName);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2((error = m_rig.expectDirections(other, other)).isEmpty(), qPrintable(error));

        // Back in: both listed, each direction open on one of them.
        QVERIFY2((error = m_rig.plugIn(used, usedName, 53 + round)).isEmpty(), qPrintable(error));
        QVERIFY2((error = m_rig.expectDevices(2)).isEmpty(), qPrintable(error));
        QTRY_VERIFY(!m_rig.inputClient().isEmpty() && !m_rig.outputClient().isEmpty());
        SimProcess& in = m_rig.inputClient() == nameA ? a : b;
        SimProcess& out = m_rig.outputClient() == nameA ? a : b;
        QVERIFY2((error = m_rig.expectDirections(in, out)).isEmpty(), qPrintable(error));
    }
    a.stop();
    b.stop();
    QVERIFY2((error = m_rig.expectDevices(0)).isEmpty(), qPrintable(error));
}

// The editor's JACK ports are named for what they carry and keep their names whenever the device comes back
// (a patchbay keeps its connections by name), and each connects to the same port of the device again.
void TestSimHotplug::portNamesStayAcrossReplugs()
{
    const QString name = QStringLiteral("tarsin-sim");
    const QStringList expected{"tarsin-editor:device in", "tarsin-editor:device out",
                               "tarsin-editor:notes out"};
    const auto connections = [] {
        QStringList all;
        for (const QString& port : HotplugRig::jackPorts(QStringLiteral("^tarsin-editor:")))
            all << port + " <-> " + HotplugRig::jackConnections(port).join(',');
        return all;
    };
    SimProcess sim;
    QStringList first;
    for (int plugIn = 0; plugIn < 4; ++plugIn) {
        QString error = m_rig.plugIn(sim, name, 60 + plugIn);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        error = m_rig.expectConnected(name);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_COMPARE(HotplugRig::jackPorts(QStringLiteral("^tarsin-editor:")), expected);
        if (plugIn == 0) {
            first = connections();
            QCOMPARE(first, (QStringList{"tarsin-editor:device in <-> tarsin-sim:Tarsin Port 1 Out",
                                         "tarsin-editor:device out <-> tarsin-sim:Tarsin Port 1 In",
                                         "tarsin-editor:notes out <-> tarsin-sim:Tarsin Port 2 In"}));
        } else {
            QCOMPARE(connections(), first);
        }
        sim.stop();
        QVERIFY2((error = m_rig.expectDevices(0)).isEmpty(), qPrintable(error));
    }
}

// A patchbay connected the notes port to a synth besides the expander: when the port lists change around it
// (another program comes), the general output opens its port again, and the port stays as it was, the
// patchbay's connection with it.
void TestSimHotplug::patchbayConnectionsOutliveListChanges()
{
    const QString name = QStringLiteral("tarsin-sim");
    SimProcess sim;
    QString error = m_rig.plugIn(sim, name, 80);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2((error = m_rig.expectConnected(name)).isEmpty(), qPrintable(error));
    JackMidiListener synth;
    QVERIFY2(synth.open(&error, QStringLiteral("synth")), qPrintable(error));
    QTRY_COMPARE(MidiPortManager::port_destination_list.size(), 2);
    QVERIFY2(synth.listenBeside(QStringLiteral("tarsin-sim:Tarsin Port 2 In"), &error), qPrintable(error));
    QTRY_VERIFY(synth.isConnected());

    QSignalSpy reopened(&m_rig.general(), SIGNAL(sigConnected()));
    JackMidiListener another;
    QVERIFY2(another.open(&error, QStringLiteral("another")), qPrintable(error));
    QTRY_COMPARE(MidiPortManager::port_destination_list.size(), 3);
    QTRY_VERIFY(reopened.count() >= 1);
    QCOMPARE(HotplugRig::jackConnections(QStringLiteral("tarsin-editor:notes out")),
             (QStringList{"synth:in", "tarsin-sim:Tarsin Port 2 In"}));

    MidiPacket note;
    note.length = 3;
    note.data[0] = 0x90;
    note.data[1] = 60;
    note.data[2] = 100;
    m_rig.general().slotMidiPacketTx(&note);
    QList<QByteArray> heard;
    QTRY_VERIFY((heard += synth.take()).size() >= 1);
    QCOMPARE(heard.first(), QByteArray::fromHex("903c64"));

    another.close();
    synth.close();
    sim.stop();
    QVERIFY2((error = m_rig.expectDevices(0)).isEmpty(), qPrintable(error));
}

// After all the cycles, the backend lists no endpoint of a device that is gone, and the editor's client
// holds no port it opened for one.
void TestSimHotplug::nothingIsLeftBehind()
{
    QTRY_COMPARE(m_rig.endpointCount(), m_baseEndpoints);
    QTRY_COMPARE(m_rig.ownPortCount(), m_baseOwnPorts);
}

QTEST_MAIN(TestSimHotplug)
#include "tst_simhotplug.moc"
