// The save dialog and the firmware dialog in the running editor: the real program in a real X window, over a
// JACK server of the test's own with the simulated device, driven by mouse and keyboard. The firmware roads
// run the test build of the editor that carries the stand-in firmware image.
#include "editorprocess.h"
#include "jackserver.h"
#include "presetfiles.h"
#include "simprocess.h"

#include <QtTest>

namespace {

// Centres of the firmware dialog's buttons, in dialog coordinates.
const QPoint kUpdateButton(184, 111);
const QPoint kCloseButton(144, 111);

const QString kFirmwareLine =
    QStringLiteral("firmware packets=176 bytes=73922 build=22 intact=1 version=1.0");

// Areas of the firmware dialog that only one of its three buttons covers: the Close button lies between
// and over the other two.
struct ButtonArea
{
    QChar letter;
    QRect area;
};
const ButtonArea kButtonAreas[] = {
    {QLatin1Char('U'), QRect(182, 104, 36, 14)},
    {QLatin1Char('C'), QRect(72, 104, 36, 14)},
    {QLatin1Char('X'), QRect(141, 104, 8, 14)},
};

// The buttons a picture of the firmware dialog shows: those whose area is not the bare background.
QString buttonsShown(const QImage& shot)
{
    static const QImage background =
        QImage(QStringLiteral(TARSIN_SOURCE_DIR "/resources/FrontPanelControls/back_save_dialog.png"))
            .convertToFormat(QImage::Format_RGB32);
    const QImage picture = shot.convertToFormat(QImage::Format_RGB32);
    QString shown;
    for (const ButtonArea& button : kButtonAreas) {
        bool bare = true;
        for (int y = button.area.top(); y <= button.area.bottom() && bare; ++y) {
            for (int x = button.area.left(); x <= button.area.right() && bare; ++x)
                bare = picture.pixel(x, y) == background.pixel(x, y);
        }
        if (!bare)
            shown += button.letter;
    }
    return shown;
}

} // namespace

class TestDialogRoads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firmwareUpdateReachesTheDevice();
    void nothingIsSentWhenTheDeviceIsGone();
    void saveStoresTheSceneIntoItsSlot();

private:
    void startUntilUpdateOffered(SimProcess& sim, EditorProcess& editor, WId& mainWindow, WId& dialog);
    void closeWithCloseAndQuit(EditorProcess& editor, WId mainWindow, WId dialog, const QString& screenshot);
    void quit(EditorProcess& editor, WId mainWindow);
    QString log(EditorProcess& editor) { return editor.lines().join(QLatin1Char('\n')); }

    JackServer m_server;
};

void TestDialogRoads::initTestCase()
{
    if (!JackServer::installed())
        QSKIP("jackd is not installed (Debian package jackd2): the end-to-end roads cannot run here");
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

// A device with an older build and the editor that carries the stand-in image, until the dialog offers the
// update.
void TestDialogRoads::startUntilUpdateOffered(SimProcess& sim, EditorProcess& editor, WId& mainWindow,
                                              WId& dialog)
{
    QString error;
    QVERIFY2(sim.start({QStringLiteral("--build"), QStringLiteral("21")}, &error), qPrintable(error));
    QVERIFY2(editor.start(), qPrintable(editor.error()));
    mainWindow = editor.mainWindow();
    QVERIFY2(mainWindow, qPrintable(log(editor)));
    // The first firmware query leaves a few seconds after the port opened.
    dialog = editor.waitForWindowOfSize(EditorWindows::kDialog, 30000);
    QVERIFY2(dialog, qPrintable(log(editor)));
}

// The firmware dialog with Close alone: Close hides it, and the editor quits cleanly.
void TestDialogRoads::closeWithCloseAndQuit(EditorProcess& editor, WId mainWindow, WId dialog,
                                            const QString& screenshot)
{
    QTRY_COMPARE(buttonsShown(editor.grab(dialog)), QStringLiteral("X"));
    QVERIFY(!editor.screenshot(dialog, screenshot).isEmpty());
    QVERIFY(editor.click(dialog, kCloseButton));
    QTRY_VERIFY(!editor.isShown(dialog));
    quit(editor, mainWindow);
}

void TestDialogRoads::quit(EditorProcess& editor, WId mainWindow)
{
    QVERIFY(editor.close(mainWindow));
    QVERIFY2(editor.waitForFinished(), qPrintable(log(editor)));
    QCOMPARE(editor.exitCode(), 0);
}

// A device with an older build: the dialog offers the update, Update sends the whole image, the device
// restarts into it, and once it reports the new build the dialog says "Firmware Updated" with Close alone.
void TestDialogRoads::firmwareUpdateReachesTheDevice()
{
    SimProcess sim;
    EditorProcess editor(QStringLiteral(TARSIN_EDITOR_STANDIN_PATH));
    WId mainWindow = 0;
    WId dialog = 0;
    startUntilUpdateOffered(sim, editor, mainWindow, dialog);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(editor.waitForLine(QRegularExpression(QStringLiteral("^FWupdateManager buildNum\\[21\\]"))) >= 0);
    QVERIFY(!editor.screenshot(dialog, QStringLiteral("firmware-update-needed")).isEmpty());
    QCOMPARE(buttonsShown(editor.grab(dialog)), QStringLiteral("UC"));

    QVERIFY(editor.click(dialog, kUpdateButton));
    QString line;
    do {
        line = sim.nextLine(30000);
    } while (line == QLatin1String("firmware-query"));
    QCOMPARE(line, kFirmwareLine);
    QTRY_COMPARE(buttonsShown(editor.grab(dialog)), QString());
    QVERIFY(!editor.screenshot(dialog, QStringLiteral("firmware-updating")).isEmpty());

    // The device restarts into its new firmware by itself; the editor sees it come back, asks it again a
    // few seconds later and learns the new build: the dialog says so long before its 60 s wait ends.
    QCOMPARE(sim.nextLine(), QStringLiteral("restarting"));
    QVERIFY(sim.nextLine().startsWith(QLatin1String("ready ")));
    QVERIFY2(editor.waitForLine(
                 QRegularExpression(QStringLiteral("^FWupdateManager buildNum\\[22\\] status\\[Good\\]")),
                 20000) >= 0,
             qPrintable(log(editor)));
    closeWithCloseAndQuit(editor, mainWindow, dialog, QStringLiteral("firmware-updated"));
}

// The device goes away while the dialog offers the update: Update sends nothing and the dialog says so.
void TestDialogRoads::nothingIsSentWhenTheDeviceIsGone()
{
    SimProcess sim;
    EditorProcess editor(QStringLiteral(TARSIN_EDITOR_STANDIN_PATH));
    WId mainWindow = 0;
    WId dialog = 0;
    startUntilUpdateOffered(sim, editor, mainWindow, dialog);
    if (QTest::currentTestFailed())
        return;

    const int from = editor.lineCount();
    sim.stop();
    QVERIFY2(editor.waitForLine(QRegularExpression(QStringLiteral("^device_destination_list count\\[0\\]$")),
                                10000, from) >= 0,
             qPrintable(log(editor)));

    QVERIFY(editor.click(dialog, kUpdateButton));
    QVERIFY(editor.waitForLine(QRegularExpression(QStringLiteral("the firmware was not sent$")), 10000,
                               from) >= 0);
    closeWithCloseAndQuit(editor, mainWindow, dialog, QStringLiteral("firmware-nothing-sent"));
}

// The front panel's save button opens the dialog on the selected scene (the lowest slot at start); a blank
// name is refused; a new name is stored into that slot; Cancel saves nothing.
void TestDialogRoads::saveStoresTheSceneIntoItsSlot()
{
    EditorProcess editor;
    QVERIFY2(editor.start(), qPrintable(editor.error()));
    const WId mainWindow = editor.mainWindow();
    QVERIFY2(mainWindow, qPrintable(log(editor)));
    FrontPanelMap map;
    QVERIFY(map.isValid());
    const QByteArray document = PresetFiles::read(editor.presetFile());

    QVERIFY(editor.click(mainWindow,
                         editor.frontPanelOrigin(mainWindow) + map.center(QStringLiteral("saveButton"))));
    const WId dialog = editor.waitForWindowOfSize(EditorWindows::kDialog, 10000);
    QVERIFY2(dialog, qPrintable(log(editor)));
    QVERIFY(!editor.screenshot(dialog, QStringLiteral("save-dialog")).isEmpty());

    // The proposed name is selected: typing replaces it.
    QVERIFY(editor.key({QStringLiteral("BackSpace")}));
    QVERIFY(editor.click(dialog, EditorWindows::kSaveDialogSave));
    QVERIFY(!editor.screenshot(dialog, QStringLiteral("save-dialog-refused")).isEmpty());
    QVERIFY(editor.isShown(dialog));
    QCOMPARE(PresetFiles::read(editor.presetFile()), document);

    QVERIFY(editor.type(QStringLiteral("Deep Chords")));
    QVERIFY(editor.click(dialog, EditorWindows::kSaveDialogSave));
    QTRY_VERIFY(!editor.isShown(dialog));
    const QByteArray saved = PresetFiles::read(editor.presetFile());
    // Slot 1 under its new name, and nothing else: no slot of another number.
    QCOMPARE(PresetFiles::changes(document, saved),
             QStringList{"pattrstorage/slots/1/name: [\"Open Chords\"] -> [\"Deep Chords\"]"});

    // Cancel closes the dialog and saves nothing.
    QVERIFY(editor.click(mainWindow,
                         editor.frontPanelOrigin(mainWindow) + map.center(QStringLiteral("saveButton"))));
    QTRY_VERIFY(editor.isShown(dialog));
    QVERIFY(editor.type(QStringLiteral("Not Kept")));
    QVERIFY(editor.click(dialog, EditorWindows::kSaveDialogCancel));
    QTRY_VERIFY(!editor.isShown(dialog));
    QCOMPARE(PresetFiles::read(editor.presetFile()), saved);
    quit(editor, mainWindow);
}

QTEST_MAIN(TestDialogRoads)
#include "tst_dialogroads.moc"
