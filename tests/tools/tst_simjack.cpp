// The editor's device link against tarsin-sim over a real JACK server, with no window: the device manager,
// the firmware updater and the three access points, wired as the editor wires them.
#include "devicemanager.h"
#include "fwupdatemanager.h"
#include "jackserver.h"
#include "menus.h"
#include "midiapdevicein.h"
#include "midiapdeviceout.h"
#include "midiapout.h"
#include "midibackend.h"
#include "midipacket.h"
#include "presetmanager.h"
#include "simprocess.h"
#include "standaloneimage.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

// Qt Test runs these slots in declaration order against one server, one tarsin-sim process and one
// set of editor objects, so each test starts from the state the previous one left. The upload
// stores the scene count that the quit test expects. The unplug test leaves build 21 running,
// which the firmware update then replaces with build 22.
class TestSimJack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void firmwareQueryIsAnsweredGood();
    void notesReachTheExpander();
    void sensorChangesReachTheDeviceInput();
    void uploadOfTheSamplePresetsIsDecoded();
    void quitCommandsArriveInOrder();
    void unplugAndPlugInRestartsTheQuery();
    void firmwareUpdateReachesTheDevice();

private:
    // Sends the first query as the schedule's timer would, and waits for the device's answer.
    void queryAndWaitForVerdict(QSignalSpy& verdict);
    // Empties the three verdict spies so that the next query's verdict is counted from zero.
    void clearVerdicts();

    // Zero until uploadOfTheSamplePresetsIsDecoded has run.
    int m_uploadedScenes = 0; // the commands at quit carry the scene count of the last upload
    JackServer m_server;
    SimProcess m_sim;
    // Held by pointer so that cleanupTestCase can destroy them in a fixed order, after the device
    // has left the port lists.
    std::unique_ptr<MidiPortManager> m_ports;
    std::unique_ptr<DeviceManager> m_device;
    std::unique_ptr<FWupdateManager> m_firmware;
    std::unique_ptr<MidiAPdeviceIn> m_in;
    std::unique_ptr<MidiAPdeviceOut> m_out;
    std::unique_ptr<MidiAPout> m_general;
    // Made before the ports open, so that no answer can slip by unseen.
    std::unique_ptr<QSignalSpy> m_status;
    // Counts sigFirmwareGood, emitted when the reported build is accepted.
    std::unique_ptr<QSignalSpy> m_good;
    // Counts sigOpenFwDialog, emitted when the reported build calls for the update dialog.
    std::unique_ptr<QSignalSpy> m_old;
};

void TestSimJack::initTestCase()
{
    if (!JackServer::installed())
        QSKIP("jackd is not installed (Debian package jackd2): the JACK end-to-end tests cannot run here");
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    QString error;
    // Build 22 with version 2.2 is the answer firmwareQueryIsAnsweredGood expects.
    QVERIFY2(m_sim.start({"--build", "22", "--fw-version", "2.2"}, &error), qPrintable(error));

    // The JACK backend is created and installed before any port manager or access point exists.
    std::unique_ptr<MidiBackend> backend = MidiBackend::create(QStringLiteral("jack"));
    QVERIFY2(backend, "the JACK backend does not reach the test's server");
    QCOMPARE(MidiBackend::install(std::move(backend)).name(), QString("jack"));

    m_ports = std::make_unique<MidiPortManager>();
    m_device = std::make_unique<DeviceManager>();
    m_firmware = std::make_unique<FWupdateManager>();
    m_in = std::make_unique<MidiAPdeviceIn>();
    m_out = std::make_unique<MidiAPdeviceOut>();
    m_general = std::make_unique<MidiAPout>();

    // The device input feeds the device manager. The manager and the firmware updater both send
    // through the device output, and the manager's firmware status drives the updater's verdict.
    QVERIFY(connect(m_in.get(), SIGNAL(sigConnected()), m_device.get(), SLOT(slotConnected())));
    QVERIFY(
        connect(m_in.get(), SIGNAL(sigSysexRx(QByteArray&)), m_device.get(), SLOT(slotSysexRx(QByteArray&))));
    QVERIFY(
        connect(m_device.get(), SIGNAL(sigSysex(char*, int)), m_out.get(), SLOT(slotSysexTx(char*, int))));
    QVERIFY(connect(m_firmware.get(), SIGNAL(sigSysexTx(char*, int)), m_out.get(),
                    SLOT(slotSysexTx(char*, int))));
    QVERIFY(connect(m_device.get(), SIGNAL(sigFirmwareStatus(int, bool, QString)), m_firmware.get(),
                    SLOT(slotFirmwareStatus(int, bool, QString))));

    m_status = std::make_unique<QSignalSpy>(m_device.get(), SIGNAL(sigFirmwareStatus(int, bool, QString)));
    m_good = std::make_unique<QSignalSpy>(m_firmware.get(), SIGNAL(sigFirmwareGood()));
    m_old = std::make_unique<QSignalSpy>(m_firmware.get(), SIGNAL(sigOpenFwDialog()));

    QSignalSpy connected(m_in.get(), SIGNAL(sigConnected()));
    // Starting the port manager opens the ports. Both device access points must connect within ten
    // seconds, and the general output must pick the expander port.
    m_ports->start();
    QTRY_VERIFY_WITH_TIMEOUT(m_in->connectedPort && m_out->connectedPort, 10000);
    QVERIFY(connected.count() >= 1);
    QCOMPARE(m_in->connectedPort->displayName, QString("Tarsin"));
    QCOMPARE(m_out->connectedPort->displayName, QString("Tarsin"));
    QVERIFY(m_general->connectedPort);
    QCOMPARE(m_general->connectedPort->displayName, QString("Tarsin Expander"));
}

void TestSimJack::cleanupTestCase()
{
    // Unplugged, the device's entries leave the port lists (and are freed) before the objects go.
    m_sim.stop();
    // Waits for all four port lists to empty before any object is destroyed.
    QTRY_VERIFY_WITH_TIMEOUT(
        MidiPortManager::device_source_list.isEmpty() && MidiPortManager::device_destination_list.isEmpty() &&
            MidiPortManager::port_source_list.isEmpty() && MidiPortManager::port_destination_list.isEmpty(),
        10000);
    // The spies go before the objects they watch, and the port manager goes last.
    m_status.reset();
    m_good.reset();
    m_old.reset();
    m_general.reset();
    m_out.reset();
    m_in.reset();
    m_firmware.reset();
    m_device.reset();
    m_ports.reset();
    m_sim.stop();
    // The server stops only after every client of it is gone.
    m_server.stop();
}

void TestSimJack::queryAndWaitForVerdict(QSignalSpy& verdict)
{
    // The input port opened and armed three queries; drive the timer instead of waiting three seconds
    // (on a loaded machine it may have fired on its own already).
    if (m_device->queriesLeft() == DeviceManager::kQueryTries) {
        QVERIFY(m_device->queryTimer()->isActive());
        m_device->slotFwQueryTimeout();
    }
    // The query must be the first thing tarsin-sim reports.
    QCOMPARE(m_sim.nextLine(), QString("firmware-query"));
    // Exactly one verdict is expected, which is why callers clear the spies first.
    QTRY_COMPARE_WITH_TIMEOUT(verdict.count(), 1, 10000);
    QVERIFY(!m_device->queryTimer()->isActive()); // the reply stopped the schedule
}

void TestSimJack::clearVerdicts()
{
    m_status->clear();
    m_good->clear();
    m_old->clear();
}

void TestSimJack::firmwareQueryIsAnsweredGood()
{
    queryAndWaitForVerdict(*m_good);
    QCOMPARE(m_status->count(), 1);
    // The arguments are the build, flag and version tarsin-sim was started with.
    QCOMPARE(m_status->first(), (QList<QVariant>{22, true, QString("2.2")}));
    QCOMPARE(m_old->count(), 0);
}

void TestSimJack::notesReachTheExpander()
{
    MidiPacket note;
    note.length = 3;
    note.data[0] = 0x90;
    note.data[1] = 0x3C;
    note.data[2] = 0x40;
    // tarsin-sim echoes what its expander port receives as "expander" followed by the bytes in
    // hex, here 90 3c 40.
    m_general->slotMidiPacketTx(&note);
    QCOMPARE(m_sim.nextLine(), QString("expander 903c40"));
}

void TestSimJack::sensorChangesReachTheDeviceInput()
{
    QSignalSpy controllers(m_in.get(), SIGNAL(sigMidiControllerRx(int, int, int)));
    // Each script line describes one sensor change; the expected signals, (0, 40, 100) and (0, 65,
    // 5), follow the script's order.
    m_sim.write("0 1 top 100\n0 13 bottom 5\n");
    // tarsin-sim reports the end of the script before the editor has necessarily seen both
    // messages, hence the retrying compare.
    QCOMPARE(m_sim.nextLine(), QString("script-finished"));
    QTRY_COMPARE_WITH_TIMEOUT(controllers.count(), 2, 10000);
    QCOMPARE(controllers.at(0), (QList<QVariant>{0, 40, 100}));
    QCOMPARE(controllers.at(1), (QList<QVariant>{0, 65, 5}));
}

// The sample preset document and setlist, compiled as the update button compiles them, reach the device
// as the same records and settings block.
void TestSimJack::uploadOfTheSamplePresetsIsDecoded()
{
    QTemporaryDir data;
    QVERIFY(data.isValid());
    QVERIFY(QDir(data.path()).mkpath("presets"));
    for (const char* name : {"tarsin.json", "setlist.json"})
        QVERIFY(QFile::copy(QStringLiteral(TARSIN_SOURCE_DIR "/presets/") + name,
                            data.filePath("presets/") + name));
    const QString previous = QDir::currentPath();
    // The preset manager starts while the current directory is the temporary one, so it finds the
    // copied files under presets/. The directory is restored as soon as start returns.
    QDir::setCurrent(data.path());

    Menus menus;
    QWidget panel;
    PresetManager presets;
    QSignalSpy setlist(&presets, SIGNAL(sigLoadSetlist(QList<QString>)));
    presets.start(&panel);
    QDir::setCurrent(previous);
    QCOMPARE(setlist.count(), 1);

    // The setlist positions that are not "Off", each as "<position> <scene-list entry>".
    QList<QString> reslotted;
    // The first argument of the one emission is the list of positions.
    const QList<QString> positions = setlist.first().first().value<QList<QString>>();
    for (int i = 0; i < positions.size(); ++i) {
        // Positions holding "Off" are dropped and the index is kept, so position 3 holding an
        // entry becomes "3 " plus that entry.
        if (positions.at(i) != "Off")
            reslotted << QStringLiteral("%1 %2").arg(i).arg(positions.at(i));
    }
    QVERIFY(reslotted.size() >= 2);

    // The image holds one scene per kept position.
    StandaloneImage image(presets.presetRoot(), reslotted);
    QCOMPARE(image.sceneCount(), reslotted.size());
    m_device->updateStandalone(image);

    QStringList records;
    // Records are 191 bytes each, so two scenes give 382 bytes and two hex strings of 382
    // characters.
    const QByteArray raw(reinterpret_cast<const char*>(image.imageRaw()), image.sceneCount() * 191);
    for (int i = 0; i < image.sceneCount(); ++i)
        records << QString::fromLatin1(raw.mid(i * 191, 191).toHex());
    const QByteArray settings(reinterpret_cast<const char*>(image.settingsRaw()), image.settingsLen());
    const int n = image.sceneCount();
    m_uploadedScenes = n;
    // tarsin-sim reports the image first and the settings block second.
    QCOMPARE(m_sim.nextLine(),
             QStringLiteral("image count=%1 scenes=%1 records=%2").arg(n).arg(records.join(',')));
    QCOMPARE(m_sim.nextLine(),
             QStringLiteral("settings count=%1 block=%2").arg(n).arg(QString(settings.toHex())));
}

void TestSimJack::quitCommandsArriveInOrder()
{
    // Quitting sends the standalone command first and then the tether command, each with the scene
    // count of the last upload.
    m_device->appQuitting();
    QCOMPARE(m_sim.nextLine(), QStringLiteral("standalone state=1 save=0 count=%1").arg(m_uploadedScenes));
    QCOMPARE(m_sim.nextLine(), QStringLiteral("tether state=0 save=0 count=%1").arg(m_uploadedScenes));
}

void TestSimJack::unplugAndPlugInRestartsTheQuery()
{
    // Both spies exist before the device goes, so neither signal can be missed.
    QSignalSpy disconnected(m_in.get(), SIGNAL(sigDisConnected()));
    QSignalSpy connected(m_in.get(), SIGNAL(sigConnected()));
    m_sim.stop();
    QTRY_VERIFY_WITH_TIMEOUT(disconnected.count() >= 1 && !m_in->connectedPort, 10000);
    QVERIFY(!m_out->connectedPort);

    // Cleared before the restart so that only the new device's verdict is counted.
    clearVerdicts();
    QString error;
    // Build 21 is expected to be judged old and to open the firmware dialog.
    QVERIFY2(m_sim.start({"--build", "21"}, &error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(connected.count() >= 1 && m_in->connectedPort && m_out->connectedPort, 10000);

    queryAndWaitForVerdict(*m_old);
    QCOMPARE(m_good->count(), 0);
}

void TestSimJack::firmwareUpdateReachesTheDevice()
{
    QByteArray image;
    QVERIFY(m_firmware->getEmbeddedData(image));
    QSignalSpy disconnected(m_in.get(), SIGNAL(sigDisConnected()));
    QSignalSpy connected(m_in.get(), SIGNAL(sigConnected()));
    // The firmware leaves through the updater's sigSysexTx and the device output. tarsin-sim gets
    // up to thirty seconds to report the whole transfer: 176 packets whose byte count matches the
    // embedded image.
    m_firmware->slotUpdateFirmware();
    const QString line = m_sim.nextLine(30000);
    QCOMPARE(line, QString("firmware packets=176 bytes=%1 build=22 intact=1 version=1.0").arg(image.size()));

    // The device restarts into the new firmware: its ports go and come back, the editor connects anew, and
    // its query learns the new build.
    QCOMPARE(m_sim.nextLine(), QString("restarting"));
    // Only the start of the ready line is fixed.
    QVERIFY(m_sim.nextLine().startsWith("ready client=tarsin-sim build=22 intact=1 version=1.0"));
    QTRY_VERIFY_WITH_TIMEOUT(disconnected.count() >= 1 && connected.count() >= 1 && m_in->connectedPort &&
                                 m_out->connectedPort,
                             10000);
    // The restarted device is queried afresh; build 22 must now be judged good.
    clearVerdicts();
    queryAndWaitForVerdict(*m_good);
    QCOMPARE(m_old->count(), 0);
}

// QTEST_MAIN rather than the GUI-less variant, since the upload test builds a QWidget.
QTEST_MAIN(TestSimJack)
#include "tst_simjack.moc"
