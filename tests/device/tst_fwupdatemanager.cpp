/*
 * Tests FWupdateManager against the embedded test firmware image registered as a Qt resource. It
 * covers reading and decoding the image, the decision taken on a device's reported build, sending
 * the image as one sysex message, its arrival at a simulated device over the virtual MIDI backend,
 * and behaviour once the resource is gone. The resource is shared state: initTestCase registers it
 * and keeps a copy in m_image, missingImage unregisters it, and cleanup registers it again so that
 * tests running after missingImage still find the file.
 */
#include "fwupdatemanager.h"
#include "midiapdeviceout.h"
#include "midivirtualbackend.h"
#include "simulateddevice.h"
#include "simvirtualports.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// The stand-in image is embedded under ":/resources/tarsin.syx" by the build, as the editor embeds a real
// one.
static void initImage()
{
    // Q_INIT_RESOURCE and Q_CLEANUP_RESOURCE are wrapped in free functions so the test class can
    // register and unregister the standin_firmware resource file when it needs to.
    Q_INIT_RESOURCE(standin_firmware);
}

static void removeImage()
{
    Q_CLEANUP_RESOURCE(standin_firmware);
}

class TestFWupdateManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void embeddedStatus();
    void deviceBuildDecides_data();
    void deviceBuildDecides();
    void updateSendsTheWholeImageOnce();
    void updateReachesTheDevice();
    void missingImage();

private:
    QByteArray m_image;
};

void TestFWupdateManager::initTestCase()
{
    initImage();
    QFile file(":/resources/tarsin.syx");
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_image = file.readAll();
    // The size pins the image to the same 73922 bytes that tst_firmwareimage checks.
    QCOMPARE(m_image.size(), 73922);
}

void TestFWupdateManager::cleanup()
{
    // Runs after every test function. Only missingImage removes the resource, and registering it
    // again keeps results independent of test order.
    if (!QFile::exists(":/resources/tarsin.syx"))
        initImage();
}

void TestFWupdateManager::embeddedStatus()
{
    FWupdateManager manager;
    QByteArray data;
    QVERIFY(manager.getEmbeddedData(data));
    QCOMPARE(data, m_image);
    int build = 0;
    bool intact = false;
    QString version;
    QVERIFY(manager.getEmbeddedStatus(build, intact, version));
    QCOMPARE(build, 22);
    QVERIFY(intact);
}

void TestFWupdateManager::deviceBuildDecides_data()
{
    QTest::addColumn<int>("build");
    QTest::addColumn<bool>("intact");
    QTest::addColumn<bool>("good");

    // Only a build equal to the embedded 22 counts as good, whatever the intact flag says. Older
    // and newer builds both ask for the firmware dialog, and no row sends anything.
    QTest::newRow("same build") << 22 << true << true;
    QTest::newRow("same build, flag clear") << 22 << false << true;
    QTest::newRow("older") << 21 << true << false;
    QTest::newRow("newer") << 23 << true << false;
}

void TestFWupdateManager::deviceBuildDecides()
{
    QFETCH(int, build);
    QFETCH(bool, intact);
    QFETCH(bool, good);

    FWupdateManager manager;
    QSignalSpy goodSpy(&manager, SIGNAL(sigFirmwareGood()));
    QSignalSpy oldSpy(&manager, SIGNAL(sigOpenFwDialog()));
    QSignalSpy sent(&manager, SIGNAL(sigSysexTx(char*, int)));
    // Both debug lines must appear: the manager's report, with the flag shown as Good or Bad, and
    // a line starting with SysexData.
    QTest::ignoreMessage(QtDebugMsg,
                         qPrintable(QString("FWupdateManager buildNum[%1] status[%2], version[v7]")
                                        .arg(build)
                                        .arg(intact ? "Good" : "Bad")));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^SysexData"));
    // The slot is called through the meta-object by name. invokeMethod returns false, failing the
    // check, if no slot takes (int, bool, QString).
    QVERIFY(QMetaObject::invokeMethod(&manager, "slotFirmwareStatus", Q_ARG(int, build), Q_ARG(bool, intact),
                                      Q_ARG(QString, "v7")));
    QCOMPARE(goodSpy.count(), good ? 1 : 0);
    QCOMPARE(oldSpy.count(), good ? 0 : 1);
    QCOMPARE(sent.count(), 0);
}

void TestFWupdateManager::updateSendsTheWholeImageOnce()
{
    FWupdateManager manager;
    QList<QByteArray> messages;
    connect(&manager, &FWupdateManager::sigSysexTx,
            [&messages](char* buffer, int len) { messages << QByteArray(buffer, len); });
    manager.slotUpdateFirmware();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first(), m_image);
    // Exactly one message goes out, byte-identical to the file and framed by 0xF0 and 0xF7.
    QCOMPARE(quint8(messages.first().front()), quint8(0xF0));
    QCOMPARE(quint8(messages.first().back()), quint8(0xF7));
}

void TestFWupdateManager::updateReachesTheDevice()
{
    auto& midi =
        static_cast<MidiVirtualBackend&>(MidiBackend::install(std::make_unique<MidiVirtualBackend>()));
    midi.setAutoCompleteSysex(true);
    MidiPortManager portManager;
    portManager.start();
    SimulatedDevice device;
    // The device starts at build 21, so a completed update shows as a change to 22.
    device.setFirmware(21, true, "old");
    SimVirtualPorts ports(&device, midi);
    FWupdateManager manager;
    MidiAPdeviceOut out;
    QVERIFY(connect(&manager, SIGNAL(sigSysexTx(char*, int)), &out, SLOT(slotSysexTx(char*, int))));
    ports.plugIn();

    manager.slotUpdateFirmware();
    QCOMPARE(midi.sysexSent(), QList<QByteArray>{m_image});
    // The device records one Firmware event: 176 packets, the same count parse finds in the image,
    // with build 22 and the intact flag. Its own build then reads 22.
    QCOMPARE(device.events().size(), 1);
    const SimEvent& e = device.events().first();
    QCOMPARE(e.kind, SimEvent::Firmware);
    QCOMPARE(e.packets, 176);
    QCOMPARE(e.build, 22);
    QVERIFY(e.intact);
    QCOMPARE(device.build(), 22);

    ports.unplug(); // the port lists let go of the device's entries
    QVERIFY(MidiPortManager::device_destination_list.isEmpty());
}

void TestFWupdateManager::missingImage()
{
    // With the resource gone, getEmbeddedData fails. After that, neither a status report, even one
    // of build 22, nor an update request emits anything.
    removeImage();
    QVERIFY(!QFile::exists(":/resources/tarsin.syx"));

    FWupdateManager manager;
    QSignalSpy goodSpy(&manager, SIGNAL(sigFirmwareGood()));
    QSignalSpy oldSpy(&manager, SIGNAL(sigOpenFwDialog()));
    QSignalSpy sent(&manager, SIGNAL(sigSysexTx(char*, int)));
    QByteArray data;
    QVERIFY(!manager.getEmbeddedData(data));
    manager.slotFirmwareStatus(21, true, "x");
    manager.slotFirmwareStatus(22, true, "x");
    manager.slotUpdateFirmware();
    QCOMPARE(goodSpy.count() + oldSpy.count() + sent.count(), 0);
}

QTEST_GUILESS_MAIN(TestFWupdateManager)
#include "tst_fwupdatemanager.moc"
