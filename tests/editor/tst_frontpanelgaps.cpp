// The front-panel wiring on panels that lack widgets: each miss is logged in its own words, and whatever
// is there is still wired. The panels are small forms of our own, put in place of the editor's front panel.

#include "UxKeyboard.h"
#include "logrecorder.h"
#include "mainwindow.h"
#include "midivirtualbackend.h"
#include "panelprobe.h"
#include "uxbutton.h"
#include "uxlabel.h"
#include "uxregion.h"

#include <QDir>
#include <QResource>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const char* const kDocument = R"({"pattrstorage":{"name":"tarsin","slots":{"1":{"name":"First",
"Note_Mode":["Normal"]}}}})";

} // namespace

class TestFrontPanelGaps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // First: ports stay open for the life of the process, and this one needs the device's port unopened.
    void gapsLeaveTheRestWired();
    void missesAreLogged_data();
    void missesAreLogged();
    void missingKeyFormLeavesItsNeighboursNumbers();

private:
    std::unique_ptr<MainWindow> openPanel(const QString& fixture, LogRecorder* log = nullptr);
    QWidget* find(MainWindow& window, const char* name)
    {
        return window.frontPanelWidget()->findChild<QWidget*>(QLatin1String(name));
    }

    QTemporaryDir workDir;
    QString previousDir;
    MidiVirtualBackend* midi = nullptr;
    QList<MidiObjectRef> sources;
};

void TestFrontPanelGaps::initTestCase()
{
    QCoreApplication::addLibraryPath(QDir::cleanPath(QStringLiteral(TARSIN_BIN_DIR "/../Plugins")));
    // Out with the embedded forms, which would be found before a fixture at the same place.
    Q_CLEANUP_RESOURCE(tarsin);

    midi = &static_cast<MidiVirtualBackend&>(MidiBackend::install(std::make_unique<MidiVirtualBackend>()));
    const MidiObjectRef device = midi->addDevice(QStringLiteral("Tarsin"));
    for (const QString& port : {QStringLiteral("Port 1"), QStringLiteral("Port 2")}) {
        const MidiObjectRef entity = midi->addEntity(device, port);
        sources << midi->addSource(entity, port);
        midi->addDestination(entity, port);
    }
    const MidiObjectRef synth =
        midi->addEntity(midi->addDevice(QStringLiteral("Synth")), QStringLiteral("Synth"));
    midi->addDestination(synth, QStringLiteral("Synth In"));

    QVERIFY(workDir.isValid());
    QDir(workDir.path()).mkpath(QStringLiteral("presets"));
    QFile doc(workDir.filePath(QStringLiteral("presets/tarsin.json")));
    QVERIFY(doc.open(QFile::WriteOnly));
    doc.write(kDocument);
    doc.close();
    previousDir = QDir::currentPath();
    QDir::setCurrent(workDir.path());
}

void TestFrontPanelGaps::cleanupTestCase()
{
    QDir::setCurrent(previousDir);
}

// The fixture's front panel takes the place of the embedded one while the window is built.
std::unique_ptr<MainWindow> TestFrontPanelGaps::openPanel(const QString& fixture, LogRecorder* log)
{
    const QString bundle = QStringLiteral(TARSIN_FIXTURE_DIR "/%1.rcc").arg(fixture);
    if (!QResource::registerResource(bundle))
        return nullptr;
    std::unique_ptr<LogRecorder> ownLog;
    if (!log)
        ownLog = std::make_unique<LogRecorder>();
    auto window = std::make_unique<MainWindow>();
    QResource::unregisterResource(bundle);
    return window;
}

void TestFrontPanelGaps::missesAreLogged_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("gaps")
        << "gaps"
        << QStringList{"error connecting front panel: missing[fpSceneMenu]",
                       "error connecting front panel midi connections: missing[fpDeviceMenuSelection]",
                       "error connecting front panel midi connections: missing[saveButton]",
                       "error connecting front panel midi connections: missing[updateButton]",
                       "could not find octave key key_5",
                       "connectLabelMenu: could not find label noteModeLabel",
                       "setupFrontPanelPresetConnections[4]",
                       "connectLabelMenu: could not find menu tableMenu",
                       "connectModlineMenues: could not find modline_3",
                       "connectModlineMenues: could not find modline_4",
                       "connectModlineMenues: could not find modline_5",
                       "connectModlineMenues: could not find modline_6",
                       "connectModlineMenues: could not find modline_7",
                       "connectModlineMenues: could not find modline_8",
                       "connectModlineMenues: could not find modline_9",
                       "connectLabelMenu: could not find label displaySlot2Label",
                       "connectLabelMenu: could not find label displaySlot3Label",
                       "connectLabelMenu: could not find label displaySlot4Label"};

    // Built without the widget library, the scene widgets lack the signals and slots to connect.
    QStringList plain{"unable to connect fpSceneMenu", "unable to connect fpSceneMenu",
                      "unable to connect fpSceneMenuSelection"};
    for (const char* name : {"fpDeviceMenu", "fpDeviceMenuSelection", "midiOutMenuMenu", "midiOutMenuLabel",
                             "saveButton", "revertButton", "updateButton"})
        plain << QStringLiteral("error connecting front panel midi connections: missing[%1]").arg(name);
    plain << "could not find keyboard"
          << "setupFrontPanelPresetConnections[4]";
    for (int n = 1; n <= 9; ++n)
        plain << QStringLiteral("connectModlineMenues: could not find modline_%1").arg(n);
    for (int n = 1; n <= 4; ++n)
        plain << QStringLiteral("connectLabelMenu: could not find label displaySlot%1Label").arg(n);
    plain << "connectLabelMenu: could not find label keySafetyLabel";
    QTest::newRow("plain widgets") << "plain" << plain;
}

void TestFrontPanelGaps::missesAreLogged()
{
    QFETCH(QString, fixture);
    QFETCH(QStringList, lines);
    LogRecorder log;
    std::unique_ptr<MainWindow> window = openPanel(fixture, &log);
    QVERIFY(window);
    QVERIFY(window->frontPanelWidget());
    QCOMPARE(PanelProbe::wiringLines(log.lines), lines);
}

// What a panel with gaps holds is wired all the same: the port menus list and open ports and the pairs
// are filled.
void TestFrontPanelGaps::gapsLeaveTheRestWired()
{
    // The device's port does not open at start, so that the choice in the menu is what opens it.
    midi->failNext(MidiVirtualBackend::Call::CreateInputPort);
    std::unique_ptr<MainWindow> window = openPanel(QStringLiteral("gaps"));
    QVERIFY(window);

    // Without the scene menu, none of the scene connections is made: not even the label follows.
    QCOMPARE(qobject_cast<UxLabel*>(find(*window, "fpSceneMenuSelection"))->textRead(), QString());

    QWidget* deviceMenu = find(*window, "fpDeviceMenu");
    QCOMPARE(PanelProbe::menuEntries(deviceMenu), QStringList{"Tarsin"});
    const QByteArray sensing("\xFE", 1);
    QCOMPARE(midi->inject(sources.at(0), {sensing}), 0);
    PanelProbe::choose(deviceMenu, QStringLiteral("Tarsin"));
    QCOMPARE(midi->inject(sources.at(0), {sensing}), 1);

    QWidget* outMenu = find(*window, "midiOutMenuMenu");
    auto* outLabel = qobject_cast<UxLabel*>(find(*window, "midiOutMenuLabel"));
    const QStringList outPorts = MidiPortManager::portList(MidiPortManager::port_destination_list);
    QCOMPARE(PanelProbe::menuEntries(outMenu), outPorts);
    QVERIFY(outPorts.contains(QStringLiteral("Synth In")));
    PanelProbe::choose(outMenu, QStringLiteral("Synth In"));
    QCOMPARE(outLabel->textRead(), QStringLiteral("Synth In"));

    // The pairs that are there are filled; choosing an entry shows it in the label.
    QWidget* modline2 = find(*window, "modline_2");
    auto* tableLabel = modline2->findChild<UxLabel*>(QStringLiteral("tableLabel"));
    QCOMPARE(tableLabel->textRead(), QStringLiteral("1 Lin"));
    QCOMPARE(PanelProbe::menuEntries(modline2->findChild<QWidget*>(QStringLiteral("tableMenu"))).size(), 6);
    PanelProbe::choose(modline2->findChild<QWidget*>(QStringLiteral("tableMenu")), QStringLiteral("3 Cos"));
    QCOMPARE(tableLabel->textRead(), QStringLiteral("3 Cos"));
    auto* modline1Label = find(*window, "modline_1")->findChild<UxLabel*>(QStringLiteral("tableLabel"));
    QCOMPARE(modline1Label->textRead(), QString());
    // A pair without its label is left alone, menu included.
    QVERIFY(!PanelProbe::menuEntries(find(*window, "noteModeMenu")).contains(QStringLiteral("Normal")));
    QCOMPARE(qobject_cast<UxLabel*>(find(*window, "keySafetyLabel"))->textRead(),
             QStringLiteral("Multi Key"));
}

// Without key_5 the chord key drawn at key_6's place is still number 6: a black note's key, selected and
// edited as key 6.
void TestFrontPanelGaps::missingKeyFormLeavesItsNeighboursNumbers()
{
    std::unique_ptr<MainWindow> window = openPanel(QStringLiteral("gaps"));
    QVERIFY(window);
    QWidget* key6 = find(*window, "key_6");
    auto* region = key6->findChild<UxRegion*>(QStringLiteral("octaveKeyRegn"));
    QCOMPARE(region->colorRead(), QColor("grey"));

    LogRecorder log;
    PanelProbe::click(key6->findChild<QWidget*>(QStringLiteral("octButton")));
    QCOMPARE(log.lines, QStringList{"selected[6]"});
    QCOMPARE(region->colorRead(), QColor(121, 235, 241));

    auto* keyboard = qobject_cast<UxKeyboard*>(find(*window, "keyboard"));
    for (int note : {66, 70}) {
        for (UxRegion* outer : keyboard->keyRegions()) {
            if (outer->index() == note)
                PanelProbe::click(outer->findChild<UxButton*>());
        }
    }
    QCOMPARE(key6->findChild<UxLabel*>(QStringLiteral("octKeyLabel1"))->textRead(), QStringLiteral("F#3"));
    QCOMPARE(key6->findChild<UxLabel*>(QStringLiteral("octKeyLabel2"))->textRead(), QStringLiteral("A#3"));
    auto* key7Label = find(*window, "key_7")->findChild<UxLabel*>(QStringLiteral("octKeyLabel1"));
    QCOMPARE(key7Label->textRead(), QStringLiteral("-"));
}

QTEST_MAIN(TestFrontPanelGaps)
#include "tst_frontpanelgaps.moc"
