// The editor on the sound server that most Linux desktops run: PipeWire, reached through its JACK library
// as `pw-jack` reaches it, on a PipeWire of the test's own (a runtime folder, a session bus, the server
// with a null sink as its driver, and the session manager). The real program in a real X window with the
// simulated device plugged in, driven by mouse and keyboard, as on the jackd roads: the firmware query at
// start, a scene saved, the setlist uploaded, the device's keys played, replugs, the server's restart, and
// the quit that hands the device back. Each road leaves a screenshot ("pipewire-<name>.png") in the build's
// screenshot folder.
#include "devicecommands.h"
#include "deviceroad.h"
#include "editorprocess.h"
#include "menus.h"
#include "pipewireserver.h"
#include "presetfiles.h"
#include "presetmanager.h"
#include "setlistart.h"
#include "simprocess.h"
#include "standaloneimage.h"

#include <QElapsedTimer>
#include <QtTest>

#include <memory>
#include <signal.h>

namespace {

const QRegularExpression kDeviceGone(QStringLiteral("^device_source_list count\\[0\\]$"));

// The upload the editor must have compiled for this setlist from the document in `folder`: the records of
// the used positions and the settings block, as hexadecimal text.
struct Upload
{
    QList<int> positions;
    QStringList records;
    QString settings;
};

Upload expectedUpload(const QString& folder, const QList<QString>& setlist)
{
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder);
    const Menus menus; // the labels of the document compile to the device's numbers through these tables
    PresetManager manager;
    manager.start(nullptr);
    Upload upload;
    QList<QString> reslotted;
    for (int p = 0; p < setlist.size(); ++p) {
        if (setlist.at(p) != QLatin1String("Off")) {
            reslotted << QString::number(p) + QLatin1Char(' ') + setlist.at(p);
            upload.positions << p;
        }
    }
    StandaloneImage image(manager.presetRoot(), reslotted);
    QDir::setCurrent(previous);
    const auto* bytes = reinterpret_cast<const char*>(image.imageRaw());
    for (int i = 0; i < image.sceneCount(); ++i)
        upload.records << QString::fromLatin1(
            QByteArray(bytes + i * StandaloneImage::kRecordLen, StandaloneImage::kRecordLen).toHex());
    upload.settings = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(image.settingsRaw()), image.settingsLen()).toHex());
    return upload;
}

// One device command as tarsin-sim prints what its device port received: "received <hex>".
QString received(int (*command)(char**, int*, int, int), int state)
{
    char* bytes = nullptr;
    int length = 0;
    if (!command(&bytes, &length, state, 0))
        return {};
    return QStringLiteral("received ") + QString::fromLatin1(QByteArray(bytes, length).toHex());
}

} // namespace

class TestPipeWireRoads : public QObject, private DeviceRoad
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { endRoad(); }

    void startAndCheckTheFirmware();
    void editASceneAndSaveItIntoItsSlot();
    void arrangeTheSetlistAndUpload();
    void deviceKeysPlayOnTheNotesOutput();
    void replugTwentyTimes();
    void serverStopsAndComesBack();
    void quitHandsTheDeviceBack_data();
    void quitHandsTheDeviceBack();

private:
    // Plugs the device in and starts the editor on PipeWire's JACK, as DeviceRoad::startWithDevice() does.
    void startWithDevice(const QStringList& simArguments = {})
    {
        DeviceRoad::startWithDevice(QRegularExpression(QStringLiteral("^MIDI backend: jack$")), simArguments);
    }
    // The DEVICE field as the user sees it: the label that names the device's port that is open.
    QImage deviceField()
    {
        return m_editor->grab(m_main).copy(
            m_panel->rect(QStringLiteral("fpDeviceMenuSelection")).translated(m_origin));
    }

    PipeWireServer m_pipewire;
};

void TestPipeWireRoads::initTestCase()
{
    if (!m_pipewire.start()) {
        if (PipeWireServer::mustRun())
            QFAIL(qPrintable(m_pipewire.error()));
        QSKIP(qPrintable(m_pipewire.error()));
    }
    m_panel = std::make_unique<FrontPanelMap>();
    QVERIFY(m_panel->isValid());
}

// Start with the device plugged in: the editor finds it through PipeWire's JACK, asks its firmware and takes
// the answer as a good build, so no dialog opens.
void TestPipeWireRoads::startAndCheckTheFirmware()
{
    startWithDevice();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_editor->windows().size(), 1);
    QVERIFY(!m_editor->screenshot(m_main, QStringLiteral("pipewire-start")).isEmpty());
}

// Pick slot 3 in the scene menu, change voice A's transposition in its number field, and save the scene
// through the save dialog into its own slot: the preset file changes in that one value.
void TestPipeWireRoads::editASceneAndSaveItIntoItsSlot()
{
    startWithDevice();
    if (QTest::currentTestFailed())
        return;
    editSlot3AndSaveIntoIt(QStringLiteral("pipewire-save"));
}

// Place slot 2's scene at position 20 in the setlist window and press the update button: the device decodes
// the image and then the settings, each whole, and every record and the settings block are, byte for
// byte, what the editor compiles from its files.
void TestPipeWireRoads::arrangeTheSetlistAndUpload()
{
    startWithDevice();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(PresetFiles::setlist(m_editor->setlistFile()).value(20), QStringLiteral("Off"));
    QVERIFY(m_editor->click(m_main, onPanel(QStringLiteral("open1"))));
    const WId setlist = m_editor->waitForWindowOfSize(EditorWindows::kSetlist);
    QVERIFY2(setlist, qPrintable(log()));
    // A position's menu offers "Off", then the scenes by slot number.
    const QPoint row20 = SetlistArt::rowTopLeft(20) + QPoint(SetlistArt::kRegionWidth / 2, 10);
    QVERIFY(m_editor->openMenu(setlist, row20));
    QVERIFY(m_editor->key(
        {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}));
    QList<QString> placed;
    QVERIFY(QTest::qWaitFor([&] {
        placed = PresetFiles::setlist(m_editor->setlistFile());
        return placed.value(20) != QLatin1String("Off");
    }));
    QVERIFY(placed.value(20).startsWith(QLatin1String("2 ")));
    QVERIFY(!m_editor->screenshot(setlist, QStringLiteral("pipewire-setlist")).isEmpty());

    // The setlist window stands over the front panel: close it before reaching for the update button.
    QVERIFY(m_editor->close(setlist));
    QVERIFY(m_editor->waitUntilGone(setlist));
    QVERIFY(m_editor->click(m_main, onPanel(QStringLiteral("updateButtonPng1"))));
    const QString image = m_sim->nextLineOf(QStringLiteral("image"));
    QVERIFY2(!image.isEmpty(), qPrintable(logTail()));
    const QString settings = m_sim->nextLine();
    QVERIFY2(settings.startsWith(QLatin1String("settings ")), qPrintable(settings));

    const Upload expected = expectedUpload(m_editor->dataFolder(), placed);
    const QStringList records = SimProcess::field(image, QStringLiteral("records")).split(QLatin1Char(','));
    QCOMPARE(SimProcess::field(image, QStringLiteral("count")).toInt(), int(expected.positions.size()));
    QCOMPARE(records.size(), expected.positions.size());
    for (int i = 0; i < records.size(); ++i) {
        QCOMPARE(QByteArray::fromHex(records.at(i).toLatin1()).at(0), char(expected.positions.at(i)));
        QCOMPARE(records.at(i), expected.records.at(i));
    }
    QCOMPARE(SimProcess::field(settings, QStringLiteral("count")).toInt(), int(expected.positions.size()));
    QCOMPARE(SimProcess::field(settings, QStringLiteral("block")), expected.settings);
    QVERIFY(!m_editor->screenshot(m_main, QStringLiteral("pipewire-upload")).isEmpty());
}

// The device's sensors, played by a script on its standard input, press key 1 and let go: the notes of key 1
// of the scene selected at start (the sample document's slot 1: 36, 40, 43 and 48 on voice A's channel 1)
// leave on the editor's notes output and reach the device's expander input, and every note that starts on
// either voice also ends.
void TestPipeWireRoads::deviceKeysPlayOnTheNotesOutput()
{
    startWithDevice();
    if (QTest::currentTestFailed())
        return;
    const QByteArray pressKey1 = "0 1 top 20\n5 1 top 90\n1 1 top 80\n24 1 top 0\n";
    // Reads the device's expander input until every note that started has ended.
    auto untilAllEnded = [this](QList<QByteArray>& heard) {
        QMap<int, int> sounding; // note -> how often it started and has not ended yet
        return QTest::qWaitFor(
            [&] {
                for (const QString& line : m_sim->pendingLines()) {
                    if (!line.startsWith(QLatin1String("expander ")))
                        continue;
                    const QByteArray message = QByteArray::fromHex(line.mid(9).toLatin1());
                    heard << message;
                    const int kind = message.size() == 3 ? quint8(message.at(0)) & 0xF0 : 0;
                    if (kind == 0x90 && message.at(2) != 0)
                        ++sounding[message.at(1)];
                    else if (kind == 0x80 || kind == 0x90)
                        --sounding[message.at(1)];
                }
                return !sounding.isEmpty() &&
                       std::all_of(sounding.cbegin(), sounding.cend(), [](int count) { return count == 0; });
            },
            15000);
    };
    const auto shown = [](const QList<QByteArray>& messages) {
        return QString::fromLatin1(QByteArrayList(messages).join(' ').toHex(' '));
    };

    m_sim->write(pressKey1);
    QList<QByteArray> heard;
    QVERIFY2(untilAllEnded(heard),
             qPrintable(QStringLiteral("the device heard [%1]\n%2").arg(shown(heard), logTail())));
    QSet<int> played;
    for (const QByteArray& message : std::as_const(heard)) {
        if (message.size() == 3 && quint8(message.at(0)) == 0x90 && message.at(2) != 0)
            played.insert(message.at(1)); // voice A's channel 1
    }
    QCOMPARE(played, (QSet<int>{36, 40, 43, 48}));
    QVERIFY(!m_editor->screenshot(m_main, QStringLiteral("pipewire-keys")).isEmpty());
}

// Pull the device out and plug it in again, twenty times, its client ended in turn by SIGTERM (it closes) and
// SIGKILL (it dies, and the server removes its ports): each time the editor lets the device's ports go,
// finds the new ones, connects and asks the firmware again, and the DEVICE field names the device again.
// TARSIN_REPLUGS gives another count, for a soak.
void TestPipeWireRoads::replugTwentyTimes()
{
    startWithDevice();
    if (QTest::currentTestFailed())
        return;
    const QImage plugged = deviceField();
    const int kReplugs = qEnvironmentVariableIntValue("TARSIN_REPLUGS") > 0
                             ? qEnvironmentVariableIntValue("TARSIN_REPLUGS")
                             : 20;
    int asked = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= kReplugs; ++i) {
        int from = m_editor->lineCount();
        if (i % 2 == 0)
            m_sim->kill();
        else
            m_sim->stop();
        QVERIFY2(waitForLine(kDeviceGone, from) >= 0,
                 qPrintable(QStringLiteral("replug %1: the device stayed listed\n%2").arg(i).arg(logTail())));
        from = m_editor->lineCount();
        QString error;
        QVERIFY2(m_sim->start({}, &error), qPrintable(error));
        const bool connected = waitForLine(kConnected, from) >= 0;
        const bool queried = connected && m_sim->nextLineOf(QStringLiteral("firmware-query"), 30000) ==
                                              QLatin1String("firmware-query");
        qInfo("replug %d (%s): %s in %lld ms", i, i % 2 == 0 ? "SIGKILL" : "SIGTERM",
              queried     ? "connected and asked"
              : connected ? "connected, never asked"
                          : "not connected",
              clock.restart());
        QVERIFY2(queried, qPrintable(QStringLiteral("replug %1\n%2").arg(i).arg(logTail())));
        QVERIFY2(waitForLine(kFirmwareStatus, from) >= 0, qPrintable(logTail()));
        ++asked;
    }
    QCOMPARE(asked, kReplugs);
    QTRY_VERIFY_WITH_TIMEOUT(deviceField() == plugged, 10000);
    QVERIFY(!m_editor->screenshot(m_main, QStringLiteral("pipewire-replugged")).isEmpty());
}

// Stop PipeWire while the editor runs, and start it again: the window shows that the device is gone while
// the server is away; once the server and the device are back, the editor finds the device, connects, asks
// its firmware and names it in the DEVICE field again, without being started anew.
void TestPipeWireRoads::serverStopsAndComesBack()
{
    startWithDevice();
    if (QTest::currentTestFailed())
        return;
    const QImage plugged = deviceField();

    int from = m_editor->lineCount();
    m_pipewire.stopServer();
    // The device goes with the server it was on.
    QVERIFY(QTest::qWaitFor([&] { return !m_sim->isRunning(); }, 30000));
    QTRY_VERIFY_WITH_TIMEOUT(deviceField() != plugged, 30000);
    QVERIFY(m_editor->isRunning());
    QVERIFY(!m_editor->screenshot(m_main, QStringLiteral("pipewire-server-stopped")).isEmpty());

    const int beforeStart = m_editor->lineCount();
    QVERIFY2(m_pipewire.startServer(), qPrintable(m_pipewire.error()));
    from = m_editor->lineCount();
    QElapsedTimer clock;
    clock.start();
    // The editor's client is back soon after the server answers: the dead client is closed at once, not
    // waited for. A generous bound; the figure is the benchmark's.
    static const QRegularExpression answers(QStringLiteral("a MIDI server answers again"));
    QVERIFY2(waitForLine(answers, beforeStart, 60000) >= 0, qPrintable(logTail()));
    qInfo("the editor's client is back %lld ms after the server answered", clock.elapsed());
    QVERIFY2(clock.elapsed() < 8000, qPrintable(logTail()));
    clock.restart();
    QString error;
    QVERIFY2(m_sim->start({}, &error), qPrintable(error));
    QVERIFY2(waitForLine(kConnected, from, 60000) >= 0, qPrintable(logTail()));
    QCOMPARE(m_sim->nextLineOf(QStringLiteral("firmware-query"), 30000), QStringLiteral("firmware-query"));
    qInfo("firmware query %lld ms after the device came back on the new server", clock.elapsed());
    QVERIFY2(waitForLine(kFirmwareStatus, from) >= 0, qPrintable(logTail()));
    QTRY_VERIFY_WITH_TIMEOUT(deviceField() == plugged, 10000);
    QVERIFY(!m_editor->screenshot(m_main, QStringLiteral("pipewire-server-back")).isEmpty());
}

void TestPipeWireRoads::quitHandsTheDeviceBack_data()
{
    QTest::addColumn<bool>("bySignal"); // SIGTERM instead of the window's close
    QTest::newRow("window closed") << false;
    QTest::newRow("SIGTERM") << true;
}

// The editor ends, by the window's close or by SIGTERM: before it has gone, the device has received the
// standalone command and then the tether command, byte for byte, and nothing else.
void TestPipeWireRoads::quitHandsTheDeviceBack()
{
    QFETCH(bool, bySignal);
    startWithDevice({QStringLiteral("--raw")});
    if (QTest::currentTestFailed())
        return;
    const QString standalone = received(t_device_standalone, 1);
    const QString tether = received(t_device_tether, 0);
    QVERIFY(!standalone.isEmpty() && !tether.isEmpty());
    QVERIFY(!m_editor->screenshot(m_main, QStringLiteral("pipewire-quit")).isEmpty());
    m_sim->pendingLines(); // the firmware query's

    if (bySignal)
        QCOMPARE(::kill(pid_t(m_editor->processId()), SIGTERM), 0);
    else
        QVERIFY(m_editor->close(m_main));
    QVERIFY2(m_editor->waitForExit(), qPrintable(m_editor->error()));

    QStringList device;
    for (QString line = m_sim->nextLine(); !line.isEmpty(); line = m_sim->nextLine(1000))
        device << line;
    QVERIFY2(device == (QStringList{standalone, "standalone state=1 save=0 count=0", tether,
                                    "tether state=0 save=0 count=0"}),
             qPrintable(QStringLiteral("the device received:\n%1\n%2").arg(device.join('\n'), logTail())));
}

QTEST_MAIN(TestPipeWireRoads)
#include "tst_pipewireroads.moc"
