// The front panel of the editor as a user gets it, in a real window: the embedded forms built with the
// widget plug-in, wired at start-up. Each connection is proved by driving its widget or its sender and
// watching the receiver act.

#include "UxKeyboard.h"
#include "editortestmain.h"
#include "logrecorder.h"
#include "mainwindow.h"
#include "menus.h"
#include "midivirtualbackend.h"
#include "panelprobe.h"
#include "uxbutton.h"
#include "uxlabel.h"
#include "uxregion.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QString textOf(QWidget* label)
{
    return qobject_cast<UxLabel*>(label)->textRead();
}

} // namespace

class TestFrontPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void startUpLogsOnlyThePresetCount();
    void sceneMenu();
    void devicePortMenu();
    void generalOutputMenu();
    void labelMenuPairs_data();
    void labelMenuPairs();
    void chordKeysEditWithTheKeyboard();

private:
    QWidget* find(const char* name, QWidget* root = nullptr)
    {
        return (root ? root : window->frontPanelWidget())->findChild<QWidget*>(QLatin1String(name));
    }
    QWidget* keyboardButton(int note);
    bool looksPressed(int note);

    QTemporaryDir workDir;
    QString previousDir;
    MidiVirtualBackend* midi = nullptr;
    MidiObjectRef deviceSource = 0;
    QStringList startLog;
    std::unique_ptr<MainWindow> window;
};

void TestFrontPanel::initTestCase()
{
    QCoreApplication::addLibraryPath(QDir::cleanPath(QStringLiteral(TARSIN_BIN_DIR "/../Plugins")));

    midi = &static_cast<MidiVirtualBackend&>(MidiBackend::install(std::make_unique<MidiVirtualBackend>()));
    const MidiObjectRef device = midi->addDevice(QStringLiteral("Tarsin"));
    for (const QString& port : {QStringLiteral("Port 1"), QStringLiteral("Port 2")}) {
        const MidiObjectRef entity = midi->addEntity(device, port);
        const MidiObjectRef source = midi->addSource(entity, port);
        midi->addDestination(entity, port);
        if (!deviceSource)
            deviceSource = source;
    }
    const MidiObjectRef synth =
        midi->addEntity(midi->addDevice(QStringLiteral("Synth")), QStringLiteral("Synth"));
    midi->addDestination(synth, QStringLiteral("Synth In"));
    // The device's port does not open at start, so that the device menu's choice is what opens it.
    midi->failNext(MidiVirtualBackend::Call::CreateInputPort);

    QVERIFY(workDir.isValid());
    QVERIFY(QDir(workDir.path()).mkpath(QStringLiteral("presets")));
    QVERIFY(QFile::copy(QStringLiteral(TARSIN_SOURCE_DIR "/presets/tarsin.json"),
                        workDir.filePath(QStringLiteral("presets/tarsin.json"))));
    previousDir = QDir::currentPath();
    QDir::setCurrent(workDir.path());

    LogRecorder log;
    window = std::make_unique<MainWindow>();
    startLog = log.lines;
    QVERIFY(window->frontPanelWidget());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestFrontPanel::cleanupTestCase()
{
    window.reset();
    QDir::setCurrent(previousDir);
}

void TestFrontPanel::startUpLogsOnlyThePresetCount()
{
    QCOMPARE(PanelProbe::wiringLines(startLog), QStringList{"setupFrontPanelPresetConnections[4]"});
    // Every connection of the wiring and the chord keys found both of its ends with the signal and slot it
    // names.
    const QStringList refused = startLog.filter(QRegularExpression(QStringLiteral(
        "^QObject::.*(OctaveManager|OctaveKey|MainWindow|PresetManager|MidiAP|UxMenu|UxLabel|UxKeyboard)")));
    QVERIFY2(refused.isEmpty(), qPrintable(refused.join(QLatin1Char('\n'))));
}

// The scene list fills the menu, the first scene's selection shows in the label, and a choice in the menu
// selects that scene.
void TestFrontPanel::sceneMenu()
{
    QWidget* menu = find("fpSceneMenu");
    QWidget* label = find("fpSceneMenuSelection");
    const QStringList scenes = PanelProbe::menuEntries(menu);
    QCOMPARE(scenes.size(), 8);
    QCOMPARE(scenes.first(), QStringLiteral("1 Open Chords"));
    QCOMPARE(textOf(label), scenes.first());
    PanelProbe::choose(menu, QStringLiteral("4 Legato Lead"));
    QCOMPARE(textOf(label), QStringLiteral("4 Legato Lead"));
}

// The device menu lists the device's ports; the one chosen opens and shows in the label.
void TestFrontPanel::devicePortMenu()
{
    QWidget* menu = find("fpDeviceMenu");
    QWidget* label = find("fpDeviceMenuSelection");
    QCOMPARE(PanelProbe::menuEntries(menu), QStringList{"Tarsin"});
    const QByteArray sensing("\xFE", 1);
    QCOMPARE(textOf(label), QStringLiteral("None"));
    QCOMPARE(midi->inject(deviceSource, {sensing}), 0);
    PanelProbe::choose(menu, QStringLiteral("Tarsin"));
    QCOMPARE(textOf(label), QStringLiteral("Tarsin"));
    QCOMPARE(midi->inject(deviceSource, {sensing}), 1);
}

// The hidden MIDI-out menu lists the general outputs; a choice opens that output and shows in the label.
void TestFrontPanel::generalOutputMenu()
{
    QWidget* menu = find("midiOutMenuMenu");
    QWidget* label = find("midiOutMenuLabel");
    const QStringList outputs = PanelProbe::menuEntries(menu);
    QCOMPARE(outputs, MidiPortManager::portList(MidiPortManager::port_destination_list));
    QVERIFY(outputs.contains(QStringLiteral("Synth In")));
    QVERIFY(outputs.contains(QStringLiteral("Tarsin Expander")));
    QCOMPARE(textOf(label), outputs.first());
    PanelProbe::choose(menu, QStringLiteral("Synth In"));
    QCOMPARE(textOf(label), QStringLiteral("Synth In"));
}

void TestFrontPanel::labelMenuPairs_data()
{
    QTest::addColumn<QString>("holder"); // empty: the front panel
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("table");
    QTest::addColumn<QString>("twin"); // the other voice form, whose pair must not follow

    QTest::newRow("note mode") << QString() << "noteModeLabel"
                               << "noteModeMenu" << Menus::noteModeMenu.labels << QString();
    const char* const sources[][2] = {{"sourceVelLabel", "sourceVelMenu"},
                                      {"sourceBendLabel", "sourceBendMenu"},
                                      {"sourceVolumeLabel", "sourceVolumeMenu"},
                                      {"sourceXFadeLabel", "sourceXFadeMenu"},
                                      {"sourcePanLabel", "sourcePanMenu"},
                                      {"sourceCC1Label", "sourceCC1Menu"},
                                      {"sourceCC2Label", "sourceCC2Menu"},
                                      {"sourceAftTchLabel", "sourceAftTchMenu"},
                                      {"sourcPolyAftTchlLabel", "sourcePolyAftTchMenu"}};
    for (const auto& pair : sources) {
        QTest::addRow("A %s", pair[1])
            << "voiceSettingsA" << pair[0] << pair[1] << Menus::sourceMenu.labels << "voiceSettingsB";
        QTest::addRow("B %s", pair[1])
            << "voiceSettingsB" << pair[0] << pair[1] << Menus::sourceMenu.labels << "voiceSettingsA";
    }
    for (int n = 1; n <= 9; ++n) {
        QTest::addRow("modline_%d", n) << QStringLiteral("modline_%1").arg(n) << "tableLabel"
                                       << "tableMenu" << Menus::tableMenu.labels << QString();
    }
    for (int n = 1; n <= 4; ++n) {
        QTest::addRow("display %d", n)
            << QString() << QStringLiteral("displaySlot%1Label").arg(n)
            << QStringLiteral("displaySlot%1Menu").arg(n) << Menus::displayMenu.labels << QString();
    }
    QTest::newRow("key safety") << QString() << "keySafetyLabel"
                                << "keySafetyMenu" << Menus::keySafety.labels << QString();
}

// Every pair lists its whole table and its label shows each choice; a voice form's pair leaves the other
// voice form's alone.
void TestFrontPanel::labelMenuPairs()
{
    QFETCH(QString, holder);
    QFETCH(QString, label);
    QFETCH(QString, menu);
    QFETCH(QStringList, table);
    QFETCH(QString, twin);

    QWidget* root = holder.isEmpty() ? window->frontPanelWidget() : find(qPrintable(holder));
    QVERIFY(root);
    QWidget* menuWidget = find(qPrintable(menu), root);
    QWidget* labelWidget = find(qPrintable(label), root);
    QCOMPARE(PanelProbe::menuEntries(menuWidget), table);

    QWidget* twinLabel = twin.isEmpty() ? nullptr : find(qPrintable(label), find(qPrintable(twin)));
    const QString twinBefore = twinLabel ? textOf(twinLabel) : QString();
    for (const QString& entry : {table.last(), table.first()}) {
        PanelProbe::choose(menuWidget, entry);
        QCOMPARE(textOf(labelWidget), entry);
    }
    if (twinLabel)
        QCOMPARE(textOf(twinLabel), twinBefore);
}

QWidget* TestFrontPanel::keyboardButton(int note)
{
    for (UxRegion* outer : qobject_cast<UxKeyboard*>(find("keyboard"))->keyRegions()) {
        if (outer->index() == note)
            return outer->findChild<UxButton*>();
    }
    return nullptr;
}

bool TestFrontPanel::looksPressed(int note)
{
    QWidget* outer = keyboardButton(note)->parentWidget()->parentWidget();
    auto* inner = qobject_cast<UxRegion*>(keyboardButton(note)->parentWidget());
    return inner->isTransparent() && !qobject_cast<UxRegion*>(outer)->isTransparent();
}

// A click on a chord key selects it; clicks on the keyboard then add and remove its notes, which its
// labels name and the keyboard shows pressed.
void TestFrontPanel::chordKeysEditWithTheKeyboard()
{
    // A scene whose fourth key holds at most one note, so that three more fit.
    PanelProbe::choose(find("fpSceneMenu"), QStringLiteral("1 Open Chords"));
    QWidget* key3 = find("key_3");
    auto* region = qobject_cast<UxRegion*>(find("octaveKeyRegn", key3));
    QCOMPARE(region->colorRead(), QColor("grey"));
    PanelProbe::click(find("octButton", key3));
    QCOMPARE(region->colorRead(), QColor(121, 235, 241));

    for (int note : {61, 65, 68})
        PanelProbe::click(keyboardButton(note));
    QVERIFY(looksPressed(65));
    PanelProbe::click(keyboardButton(65));
    QVERIFY(!looksPressed(65));
    QVERIFY(looksPressed(61));
    QVERIFY(looksPressed(68));

    QStringList labels;
    for (const char* name : {"octKeyLabel1", "octKeyLabel2", "octKeyLabel3", "octKeyLabel4", "octKeyLabel5"})
        labels << textOf(find(name, key3));
    QVERIFY2(labels.contains(QStringLiteral("C#3")) && labels.contains(QStringLiteral("G#3")),
             qPrintable(labels.join(' ')));
    QVERIFY(!labels.contains(QStringLiteral("F3")));

    const QString shots = qEnvironmentVariable("TARSIN_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        QVERIFY(window->grab().save(QDir(shots).filePath(QStringLiteral("frontpanel-chordkey.png"))));
}

TARSIN_EDITOR_TEST_MAIN(TestFrontPanel)
#include "tst_frontpanel.moc"
