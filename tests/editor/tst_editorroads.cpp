// The editor as a user meets it, road by road: the real program in a real X window, over a JACK server of
// the test's own, with the simulated device plugged in, driven by mouse and keyboard. Each road checks what
// it must leave behind and leaves a screenshot ("road-<name>.png") in the build's screenshot folder. The
// details of each road (byte-exact messages, the query schedule, every dialog state) are the other suites'
// business; here the roads are walked end to end.
#include "deviceroad.h"
#include "editorprocess.h"
#include "jackmidilistener.h"
#include "jackserver.h"
#include "presetfiles.h"
#include "setlistart.h"
#include "simprocess.h"

#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

const QRegularExpression kAboutToQuit(QStringLiteral("^about to quit$"));

// The device's input for the notes that the editor plays on its general MIDI output.
const QString kExpanderInput = QStringLiteral("tarsin-sim:Tarsin Port 2 In");

} // namespace

class TestEditorRoads : public QObject, private DeviceRoad
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { endRoad(); }

    void startAndCheckTheFirmware();
    void unplugAndPlugInAgain();
    void twoEditorsSideBySide();
    void editASceneAndSaveItIntoItsSlot();
    void arrangeTheSetlistAndUpload();
    void deviceKeysReachTheGeneralOutput();
    void quitHandsTheDeviceBackBeforeTheDocument();

private:
    JackServer m_server;
};

void TestEditorRoads::initTestCase()
{
    if (!JackServer::installed())
        QSKIP("jackd is not installed (Debian package jackd2): the end-to-end roads cannot run here");
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    m_panel = std::make_unique<FrontPanelMap>();
    QVERIFY(m_panel->isValid());
}

// Start with the device plugged in: the firmware query goes out and is answered with a build the editor
// takes as good, so no dialog opens; the front panel shows the sample document's scenes; Help > About
// answers mouse and keyboard.
void TestEditorRoads::startAndCheckTheFirmware()
{
    startWithDevice();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_editor->lines().filter(QRegularExpression(QStringLiteral("^\\d+: \\d+ \\S"))).size(), 8);
    QVERIFY(m_editor->lines().contains(QStringLiteral("1: 1 Open Chords")));
    QCOMPARE(m_editor->windows().size(), 1);
    QVERIFY(!m_editor->screenshot(m_main, QStringLiteral("road-start")).isEmpty());

    QVERIFY(m_editor->openMenu(m_main, QPoint(20, 10)));
    QVERIFY(m_editor->key({QStringLiteral("Down"), QStringLiteral("Return")}));
    const WId about = m_editor->waitForWindow(QStringLiteral("About Application"));
    QVERIFY2(about, "Help > About opened no box");
    QVERIFY(!m_editor->screenshot(about, QStringLiteral("road-start-about")).isEmpty());
    QVERIFY(m_editor->key({QStringLiteral("Return")}));
    QVERIFY(m_editor->waitUntilGone(about));
}

// Pull the device out while a key is held on it, and plug it in again: the port lists and the front panel's
// port label follow both ways, the firmware check runs again on the new connection, and the key that was
// held when the device went (no key-off ever came for it) plays again when it is pressed again: its notes
// reach the device's expander input and a listener of the test's beside it, and every one of them ends.
void TestEditorRoads::unplugAndPlugInAgain()
{
    // The listener joins the JACK graph before the editor starts, as in the road of the device's keys.
    JackMidiListener listener;
    QString error;
    QVERIFY2(listener.open(&error), qPrintable(error));
    startWithDevice();
    if (QTest::currentTestFailed())
        return;
    // The device menu's label names the device's port that is open.
    const QRect label = m_panel->rect(QStringLiteral("fpDeviceMenuSelection")).translated(m_origin);
    auto shownPort = [&] { return m_editor->grab(m_main).copy(label); };
    const QImage plugged = shownPort();

    // Key 1 goes down and stays down: its notes start on the expander.
    m_sim->write("0 1 top 20\n5 1 top 90\n1 1 top 80\n");
    QStringList held;
    const QRegularExpression noteOn(QStringLiteral("^expander 9"));
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     held += m_sim->pendingLines().filter(noteOn);
                     return !held.isEmpty();
                 },
                 15000),
             qPrintable(logTail()));
    QTest::qWait(300); // the key's other notes, on both voices
    held += m_sim->pendingLines().filter(noteOn);

    int from = m_editor->lineCount();
    m_sim->stop();
    QVERIFY2(waitForLine(QRegularExpression(QStringLiteral("^device_source_list count\\[0\\]$")), from) >= 0,
             qPrintable(log()));
    QVERIFY(waitForLine(QRegularExpression(QStringLiteral("^device_destination_list count\\[0\\]$")), from) >=
            0);
    QTRY_VERIFY_WITH_TIMEOUT(shownPort() != plugged, 60000);
    QVERIFY(!m_editor->screenshot(m_main, QStringLiteral("road-replug-unplugged")).isEmpty());

    from = m_editor->lineCount();
    QVERIFY2(m_sim->start({}, &error), qPrintable(error));
    QVERIFY2(waitForLine(kConnected, from) >= 0, qPrintable(log()));
    QCOMPARE(m_sim->nextLineOf(QStringLiteral("firmware-query"), 30000), QStringLiteral("firmware-query"));
    QVERIFY2(waitForLine(kFirmwareStatus, from) >= 0, qPrintable(log()));
    QTRY_VERIFY_WITH_TIMEOUT(shownPort() == plugged, 60000);

    // The listener hears what the editor's notes port sends to the expander, from now on.
    QVERIFY2(listener.listenBeside(kExpanderInput, &error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(listener.isConnected(), 60000);
    // While the device was away the notes port fed the listener alone, which then heard the held notes end.
    listener.take();
    m_sim->pendingLines();

    // Key 1 pressed and let go, as a fresh press.
    m_sim->write("0 1 top 20\n5 1 top 90\n1 1 top 80\n24 1 top 0\n");
    QList<QByteArray> device;
    QList<QByteArray> heard;
    auto noteOns = [](const QList<QByteArray>& messages) {
        return std::count_if(messages.cbegin(), messages.cend(), [](const QByteArray& m) {
            return m.size() == 3 && (quint8(m.at(0)) & 0xF0) == 0x90 && m.at(2) != 0;
        });
    };
    auto noteOffs = [](const QList<QByteArray>& messages) {
        return std::count_if(messages.cbegin(), messages.cend(), [](const QByteArray& m) {
            return m.size() == 3 &&
                   ((quint8(m.at(0)) & 0xF0) == 0x80 || ((quint8(m.at(0)) & 0xF0) == 0x90 && m.at(2) == 0));
        });
    };
    const auto shown = [](const QList<QByteArray>& messages) {
        return QString::fromLatin1(QByteArrayList(messages).join(' ').toHex(' '));
    };
    // As many note-ons as key 1 started before the device went, each ended.
    const qsizetype notes = held.size();
    const bool played = QTest::qWaitFor(
        [&] {
            for (const QString& line : m_sim->pendingLines()) {
                if (line.startsWith(QLatin1String("expander ")))
                    device << QByteArray::fromHex(line.mid(9).toLatin1());
            }
            heard << listener.take();
            return noteOns(device) == notes && noteOffs(device) == notes && heard == device;
        },
        15000);
    QVERIFY2(played, qPrintable(QStringLiteral("the device heard [%1], the listener [%2]; before: %3\n%4")
                                    .arg(shown(device), shown(heard), held.join(','), logTail())));
    QVERIFY(!m_editor->screenshot(m_main, QStringLiteral("road-replug")).isEmpty());
}

// A second editor beside the first on the same device: JACK names the second editor's client apart, and
// within each client the ports are named for what they carry, the same in both.
void TestEditorRoads::twoEditorsSideBySide()
{
    startWithDevice();
    if (QTest::currentTestFailed())
        return;
    // The editors' ports, "client:port", as JACK lists them.
    const auto editorPorts = [] {
        jack_client_t* client =
            JackServer::retrying([] { return jack_client_open("test-ports", JackNoStartServer, nullptr); });
        QStringList ports;
        if (!client)
            return ports;
        const char** names = jack_get_ports(client, "^tarsin-editor[^:]*:", nullptr, 0);
        for (const char** n = names; n && *n; ++n)
            ports << QString::fromUtf8(*n);
        jack_free(names);
        jack_client_close(client);
        ports.sort();
        return ports;
    };
    const QStringList first{"tarsin-editor:device in", "tarsin-editor:device out", "tarsin-editor:notes out"};
    QCOMPARE(editorPorts(), first);

    EditorProcess second;
    QVERIFY2(second.start(), qPrintable(second.error()));
    const WId secondMain = second.mainWindow();
    QVERIFY2(secondMain, qPrintable(second.lines().join('\n')));
    QStringList both;
    QTRY_VERIFY_WITH_TIMEOUT((both = editorPorts()).size() == 6, 30000);
    QStringList clients;
    QStringList names;
    for (const QString& port : both) {
        clients << port.section(QLatin1Char(':'), 0, 0);
        names << port.section(QLatin1Char(':'), 1);
    }
    clients.removeDuplicates();
    names.removeDuplicates();
    QCOMPARE(clients.size(), 2);
    QVERIFY(clients.contains(QStringLiteral("tarsin-editor")));
    QCOMPARE(names, (QStringList{"device in", "device out", "notes out"}));
    QVERIFY(!second.screenshot(secondMain, QStringLiteral("road-two-editors")).isEmpty());

    QVERIFY(second.close(secondMain));
    QVERIFY2(second.waitForExit(), qPrintable(second.error()));
    QTRY_COMPARE_WITH_TIMEOUT(editorPorts(), first, 60000);
}

// Pick slot 3 in the scene menu, change voice A's transposition in its number field, and save the scene
// through the save dialog into the slot it proposes, its own: the preset file changes in that one value.
void TestEditorRoads::editASceneAndSaveItIntoItsSlot()
{
    startWithDevice();
    if (QTest::currentTestFailed())
        return;
    editSlot3AndSaveIntoIt(QStringLiteral("road-save"));
}

// Open the setlist window from the front panel, put slot 4's scene at position 9, close the window and
// press the update button: the device decodes one record per used position, and the record at position 9
// holds the scene now placed there.
void TestEditorRoads::arrangeTheSetlistAndUpload()
{
    startWithDevice();
    if (QTest::currentTestFailed())
        return;
    const QList<QString> before = PresetFiles::setlist(m_editor->setlistFile());
    QCOMPARE(before.value(3), QStringLiteral("4 Legato Lead"));
    QCOMPARE(before.value(9), QStringLiteral("1 Open Chords"));

    QVERIFY(m_editor->click(m_main, onPanel(QStringLiteral("open1"))));
    const WId setlist = m_editor->waitForWindowOfSize(EditorWindows::kSetlist);
    QVERIFY2(setlist, qPrintable(log()));
    // A position's menu offers "Off", then the scenes by slot number.
    const QPoint row9 = SetlistArt::rowTopLeft(9) + QPoint(SetlistArt::kRegionWidth / 2, 10);
    QVERIFY(m_editor->openMenu(setlist, row9));
    QVERIFY(m_editor->key({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                           QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}));
    QList<QString> after = before;
    after[9] = QStringLiteral("4 Legato Lead");
    QTRY_COMPARE_WITH_TIMEOUT(PresetFiles::setlist(m_editor->setlistFile()), after, 60000);
    QVERIFY(!m_editor->screenshot(setlist, QStringLiteral("road-setlist")).isEmpty());

    // The setlist window stands over the front panel: close it before reaching for the update button.
    QVERIFY(m_editor->close(setlist));
    QVERIFY(m_editor->waitUntilGone(setlist));
    QVERIFY(m_editor->click(m_main, onPanel(QStringLiteral("updateButtonPng1"))));
    const QString image = m_sim->nextLineOf(QStringLiteral("image"));
    QVERIFY2(!image.isEmpty(), qPrintable(log()));
    QVERIFY(m_sim->nextLine().startsWith(QLatin1String("settings ")));

    QHash<int, QByteArray> scenes; // position -> the record without its position byte
    const QStringList records = SimProcess::field(image, QStringLiteral("records")).split(QLatin1Char(','));
    for (const QString& record : records) {
        const QByteArray bytes = QByteArray::fromHex(record.toLatin1());
        scenes.insert(quint8(bytes.at(0)), bytes.mid(1));
    }
    const int used = int(after.size() - after.count(QStringLiteral("Off")));
    QCOMPARE(SimProcess::field(image, QStringLiteral("count")).toInt(), used);
    QCOMPARE(scenes.size(), used);
    QVERIFY(scenes.contains(9));
    QCOMPARE(scenes.value(9), scenes.value(3));
    QVERIFY(scenes.value(9) != scenes.value(0)); // the scene it held before, slot 1's
    QVERIFY(!m_editor->screenshot(m_main, QStringLiteral("road-upload")).isEmpty());
}

// The device's keys play the selected scene: the notes leave on the editor's general MIDI output, where
// a port of the test hears them beside the device's expander input, and every note that starts also ends.
void TestEditorRoads::deviceKeysReachTheGeneralOutput()
{
    // The listener joins the JACK graph before the editor starts: a client that appears later makes the
    // editor rebuild its port lists, and a press played while it does so is not what this road is about.
    JackMidiListener listener;
    QString error;
    QVERIFY2(listener.open(&error), qPrintable(error));
    startWithDevice();
    if (QTest::currentTestFailed())
        return;
    // Key 1 pressed and let go.
    const QByteArray pressKey1 = "0 1 top 20\n5 1 top 90\n1 1 top 80\n24 1 top 0\n";
    // Reads messages until every note that started has ended; false after the timeout.
    auto untilAllEnded = [](const std::function<QList<QByteArray>()>& read, QList<QByteArray>& heard) {
        QMap<int, int> sounding; // note -> how often it started and has not ended yet
        return QTest::qWaitFor(
            [&] {
                for (const QByteArray& message : read()) {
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
    auto deviceHeard = [this] {
        QList<QByteArray> messages;
        for (const QString& line : m_sim->pendingLines()) {
            if (line.startsWith(QLatin1String("expander ")))
                messages << QByteArray::fromHex(line.mid(9).toLatin1());
        }
        return messages;
    };
    auto shown = [](const QList<QByteArray>& messages) {
        return QString::fromLatin1(QByteArrayList(messages).join(' ').toHex(' '));
    };

    // The editor connects its output to a destination when it first sends there: the first press opens
    // the way, and the test listens beside the expander from then on.
    m_sim->write(pressKey1);
    QList<QByteArray> first;
    QVERIFY2(untilAllEnded(deviceHeard, first),
             qPrintable(QStringLiteral("the device heard [%1]\n%2").arg(shown(first), logTail())));
    QVERIFY2(listener.listenBeside(kExpanderInput, &error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(listener.isConnected(), 60000);
    // A key plays again only after the engine's latches re-arm, 80 ms after its last press.
    QTest::qWait(250);

    m_sim->write(pressKey1);
    // The device's expander input hears the second press first: what the listener hears arrives in the
    // same JACK cycle, so a silent listener then means the notes missed the general output.
    QList<QByteArray> second;
    QVERIFY2(untilAllEnded(deviceHeard, second),
             qPrintable(QStringLiteral("the device heard [%1]\n%2").arg(shown(second), logTail())));
    QList<QByteArray> heard;
    QVERIFY2(
        untilAllEnded([&] { return listener.take(); }, heard),
        qPrintable(
            QStringLiteral("the listener heard [%1], the device [%2]").arg(shown(heard), shown(second))));
    QCOMPARE(heard, second);
    QVERIFY(!m_editor->screenshot(m_main, QStringLiteral("road-keys")).isEmpty());
}

// Close the main window: the editor hands the device back to standalone play (standalone, then tether
// command) before it writes the preset document, the document keeps its content, and the program ends
// with exit code 0.
void TestEditorRoads::quitHandsTheDeviceBackBeforeTheDocument()
{
    startWithDevice();
    if (QTest::currentTestFailed())
        return;
    const QByteArray before = PresetFiles::read(m_editor->presetFile());
    QVERIFY(!m_editor->screenshot(m_main, QStringLiteral("road-quit")).isEmpty());

    const int from = m_editor->lineCount();
    QVERIFY(m_editor->close(m_main));
    QVERIFY2(m_editor->waitForExit(), qPrintable(m_editor->error()));

    QVERIFY(m_sim->nextLineOf(QStringLiteral("standalone"))
                .startsWith(QLatin1String("standalone state=1 save=0")));
    QVERIFY(m_sim->nextLine().startsWith(QLatin1String("tether state=0 save=0")));
    QStringList order;
    for (const QString& line : m_editor->lines().mid(from)) {
        if (line.contains(QLatin1String("slotSysexTxIO len")))
            order << QStringLiteral("send");
        else if (line == QLatin1String("slotSave") || kAboutToQuit.match(line).hasMatch())
            order << line;
    }
    QCOMPARE(order, (QStringList{"send", "send", "slotSave", "about to quit"}));
    QCOMPARE(PresetFiles::changes(before, PresetFiles::read(m_editor->presetFile())), QStringList());
}

QTEST_MAIN(TestEditorRoads)
#include "tst_editorroads.moc"
