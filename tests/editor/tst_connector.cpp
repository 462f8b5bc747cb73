// The start-up wiring of the scene binder, end to end on the in-process MIDI backend: a simulated device
// answers the firmware query, its keys play the selected scene on the expander, and the firmware image
// leaves through the device's output. No front panel: the wiring needs none.
#include "connector.h"
#include "devicemanager.h"
#include "fwupdatemanager.h"
#include "host.h"
#include "menus.h"
#include "midiapdevicein.h"
#include "midiapdeviceout.h"
#include "midiapout.h"
#include "midiportmanager.h"
#include "midivirtualbackend.h"
#include "octavemanager.h"
#include "presetmanager.h"
#include "simulateddevice.h"
#include "simvirtualports.h"
#include "treeitem.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

MidiVirtualBackend* g_midi = nullptr;

// The note-ons the expander heard, as "channel:pitch".
QStringList noteOns(const SimulatedDevice& device)
{
    QStringList notes;
    for (const SimEvent& e : device.events()) {
        const auto b = e.bytes;
        if (e.kind == SimEvent::ExpanderMidi && b.size() == 3 && (quint8(b[0]) & 0xF0) == 0x90 && b[2] != 0)
            notes << QStringLiteral("%1:%2").arg(quint8(b[0]) & 0x0F).arg(int(b[1]));
    }
    return notes;
}

} // namespace

// The objects of the main window that the binder wires at start-up, in the main window's order.
struct Editor
{
    Editor() : connectedSpy(&deviceIn, SIGNAL(sigConnected()))
    {
        connector.init(nullptr, &presets, &octaves, &host, &device, &firmware, &deviceIn, &deviceOut,
                       &midiOut);
    }

    PresetManager presets;
    MidiPortManager portManager;
    OctaveManager octaves;
    DeviceManager device;
    FWupdateManager firmware;
    Connector connector;
    Menus menus;
    Host host;
    MidiAPdeviceIn deviceIn;
    MidiAPdeviceOut deviceOut;
    MidiAPout midiOut;
    QSignalSpy connectedSpy;
};

class TestConnector : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firmwareCheckRunsWhenTheDeviceIsPluggedIn_data();
    void firmwareCheckRunsWhenTheDeviceIsPluggedIn();
    void firmwareImageLeavesThroughTheDeviceOutput();
    void keysPlayTheSelectedScene_data();
    void keysPlayTheSelectedScene();
    void aKeyHeldAcrossAReplugPlaysAgain();

private:
    void playKeyOne();
    QStringList voiceANotesOfKeyOne();

    QTemporaryDir dataDir;
    QString previousDir;
    std::unique_ptr<SimulatedDevice> sim;
    std::unique_ptr<SimVirtualPorts> ports;
    std::unique_ptr<Editor> editor;
};

void TestConnector::initTestCase()
{
    g_midi = &static_cast<MidiVirtualBackend&>(MidiBackend::install(std::make_unique<MidiVirtualBackend>()));
    g_midi->setAutoCompleteSysex(true);

    QVERIFY(dataDir.isValid());
    QVERIFY(QDir(dataDir.path()).mkpath("presets"));
    for (const char* name : {"tarsin.json", "setlist.json"})
        QVERIFY(QFile::copy(QStringLiteral(TARSIN_SOURCE_DIR "/presets/") + name,
                            dataDir.filePath("presets/") + name));
    previousDir = QDir::currentPath();
    QDir::setCurrent(dataDir.path());
}

void TestConnector::init()
{
    sim = std::make_unique<SimulatedDevice>();
    ports = std::make_unique<SimVirtualPorts>(sim.get(), *g_midi);
    editor = std::make_unique<Editor>();
    editor->presets.start(nullptr);
    editor->portManager.start();
}

void TestConnector::cleanup()
{
    ports->unplug();
    editor.reset();
    ports.reset();
    sim.reset();
    g_midi->clearSent();
}

void TestConnector::firmwareCheckRunsWhenTheDeviceIsPluggedIn_data()
{
    QTest::addColumn<int>("build");
    QTest::addColumn<bool>("good");
    QTest::newRow("same build as the embedded image") << 22 << true;
    QTest::newRow("older build") << 21 << false;
}

void TestConnector::firmwareCheckRunsWhenTheDeviceIsPluggedIn()
{
    QFETCH(int, build);
    QFETCH(bool, good);
    sim->setFirmware(build, true, "v");
    QSignalSpy goodSpy(&editor->firmware, SIGNAL(sigFirmwareGood()));
    QSignalSpy dialogSpy(&editor->firmware, SIGNAL(sigOpenFwDialog()));

    ports->plugIn();
    QCOMPARE(editor->connectedSpy.count(), 1);
    QVERIFY(editor->device.queryTimer()->isActive());
    QCOMPARE(editor->device.queryTimer()->interval(), DeviceManager::kFirstQueryMs);
    QVERIFY(sim->events().isEmpty());

    editor->device.slotFwQueryTimeout(); // as the schedule's first timeout
    QCOMPARE(sim->events().size(), 1);
    QCOMPARE(sim->events().first().kind, SimEvent::FirmwareQuery);
    QTRY_COMPARE(goodSpy.count() + dialogSpy.count(), 1);
    QCOMPARE(goodSpy.count(), good ? 1 : 0);
    QVERIFY(!editor->device.queryTimer()->isActive()); // the answer ends the schedule
}

void TestConnector::firmwareImageLeavesThroughTheDeviceOutput()
{
    ports->plugIn();
    editor->firmware.slotUpdateFirmware();
    QCOMPARE(sim->events().size(), 1);
    QCOMPARE(sim->events().first().kind, SimEvent::Firmware);
    QCOMPARE(sim->events().first().packets, 176);
}

// A press of key 1 (a rise of its top sensor, then the first drop), then its release, as the engine's own
// tests play it; the lead-in lets the engine re-arm after an earlier press.
void TestConnector::playKeyOne()
{
    QSignalSpy finished(sim.get(), SIGNAL(sigScriptFinished()));
    QList<SimulatedDevice::SensorStep> steps;
    QString error;
    QVERIFY2(
        SimulatedDevice::parseScript("200 1 top 20\n5 1 top 90\n1 1 top 80\n24 1 top 0\n", steps, &error),
        qPrintable(error));
    sim->playScript(steps);
    QTRY_COMPARE(finished.count(), 1);
}

// "channel:pitch" of each note that voice A of the selected scene plays on key 1, transposed as the voice
// says.
QStringList TestConnector::voiceANotesOfKeyOne()
{
    TreeItem* scene = editor->presets.scene();
    TreeItem* voice = scene->treeItemByString("Voice_Settings_A::");
    const int channel = voice->treeItemByStringChild("Channel")->itemValue->toInt();
    const int transpose = voice->treeItemByStringChild("Transpose")->itemValue->toInt();
    TreeItem* key = scene->treeItemByString("Key_1::");
    QStringList notes;
    for (int n = 1; n <= 5; ++n) {
        const int pitch = key->treeItemByStringChild(QStringLiteral("Note_%1").arg(n))->itemValue->toInt();
        if (pitch >= 0)
            notes << QStringLiteral("%1:%2").arg(channel).arg(pitch + transpose);
    }
    return notes;
}

void TestConnector::keysPlayTheSelectedScene_data()
{
    QTest::addColumn<QString>("scene");
    QTest::newRow("the first scene, selected at start") << QString();
    QTest::newRow("another scene selected later") << QStringLiteral("5");
}

void TestConnector::keysPlayTheSelectedScene()
{
    QFETCH(QString, scene);
    ports->plugIn();
    if (!scene.isEmpty())
        editor->presets.slotSelectScene(scene);
    const QStringList expected = voiceANotesOfKeyOne();
    QVERIFY(expected.size() >= 2);

    playKeyOne();
    QTRY_VERIFY(noteOns(*sim).size() >= expected.size());
    const QStringList heard = noteOns(*sim);
    for (const QString& note : expected)
        QVERIFY2(heard.contains(note), qPrintable(heard.join(' ')));
}

// Key 1 is held down when the device is pulled out, so no key-off ever comes for it. The notes it plays go
// to a synth of the system's, which stays: they end there when the device goes. Back in, the same key
// pressed again plays again.
void TestConnector::aKeyHeldAcrossAReplugPlaysAgain()
{
    const MidiObjectRef synth = g_midi->addDestination(0, QStringLiteral("Synth"));
    g_midi->notifySetupChanged();
    ports->plugIn();
    editor->midiOut.selectPort(QStringLiteral("Synth"));
    const QStringList expected = voiceANotesOfKeyOne();
    // "on:channel:pitch" and "off:channel:pitch" of what reached the synth.
    const auto heard = [synth] {
        QStringList notes;
        for (const MidiVirtualBackend::Sent& sent : g_midi->sent()) {
            const QByteArray& b = sent.bytes;
            if (sent.destination == synth && b.size() == 3 && (quint8(b[0]) & 0xF0) == 0x90)
                notes << QStringLiteral("%1:%2:%3")
                             .arg(b[2] ? "on" : "off")
                             .arg(quint8(b[0]) & 0x0F)
                             .arg(int(b[1]));
        }
        return notes;
    };
    const auto play = [this](const char* script) {
        QSignalSpy finished(sim.get(), SIGNAL(sigScriptFinished()));
        QList<SimulatedDevice::SensorStep> steps;
        QVERIFY(SimulatedDevice::parseScript(QString::fromLatin1(script), steps, nullptr));
        sim->playScript(steps);
        QTRY_COMPARE(finished.count(), 1);
    };

    play("0 1 top 20\n5 1 top 90\n1 1 top 80\n"); // pressed, and held
    QTRY_VERIFY(heard().size() >= 2 * expected.size());
    const QStringList held = heard();
    QVERIFY2(held.filter(QRegularExpression("^off:")).isEmpty(), qPrintable(held.join(' ')));
    g_midi->clearSent();

    ports->unplug();
    QStringList released = held;
    released.replaceInStrings(QRegularExpression("^on:"), "off:");
    QCOMPARE(heard(), released);
    g_midi->clearSent();

    ports->plugIn();
    play("200 1 top 20\n5 1 top 90\n1 1 top 80\n24 1 top 0\n");
    QTRY_COMPARE(heard().filter(QRegularExpression("^off:")).size(), held.size());
    QCOMPARE(heard().filter(QRegularExpression("^on:")), held);
    for (const QString& note : expected)
        QVERIFY2(held.contains("on:" + note), qPrintable(held.join(' ')));
    g_midi->remove(synth);
    g_midi->notifySetupChanged();
}

QTEST_MAIN(TestConnector)
#include "tst_connector.moc"
