// The save dialog and the firmware dialog in the running editor: the real program in a real X window, over a
// JACK server of the test's own with the simulated device, driven by mouse and keyboard. The firmware roads
// run the test build of the editor that carries the stand-in firmware image. The roads that start the editor
// without MIDI (TARSIN_MIDI=none) run without jackd too; the others skip there.
#include "drawnpanel.h"
#include "editorprocess.h"
#include "jackserver.h"
#include "presetfiles.h"
#include "readonlyfolder.h"
#include "simprocess.h"

#include "formloader.h"
#include "panelfonts.h"
#include "panelpalette.h"
#include "savedialog.h"
#include "uxlabel.h"
#include "uxnumedit.h"

#include <QLabel>
#include <QUiLoader>
#include <QtTest>

#include <memory>

namespace {

// Centres of the firmware dialog's buttons, in dialog coordinates.
const QPoint kUpdateButton(184, 111);
const QPoint kCloseButton(144, 111);

const QString kBoxTitle = QStringLiteral("Tarsin Editor");

// Where the save dialog says why a save did not go ahead, below its buttons, in red letters.
const QRect kSaveProblem(8, 123, 270, 18);

bool redTextIn(const QImage& shot, const QRect& area)
{
    int red = 0;
    for (int y = area.top(); y <= area.bottom() && y < shot.height(); ++y) {
        for (int x = area.left(); x <= area.right() && x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 120 && c.blue() < 120;
        }
    }
    return red > 20;
}

const char kNoJack[] = "jackd is not installed (Debian package jackd2): this road needs the JACK server";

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

// Whether a picture of the save dialog shows its problem line, the one red thing in it, below the buttons.
bool showsProblemLine(const QImage& shot)
{
    const QImage picture = shot.convertToFormat(QImage::Format_RGB32);
    for (int y = 122; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            if (pixel.red() > 180 && pixel.green() < 80 && pixel.blue() < 80)
                return true;
        }
    }
    return false;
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
    void saveGoesIntoTheSlotTheBoxShows_data();
    void saveGoesIntoTheSlotTheBoxShows();
    void saveIntoAKeyWrittenWithALeadingZero();
    void refusedSaveKeepsTheTypedName();
    void quitWithUnsavedChangesAsks_data();
    void quitWithUnsavedChangesAsks();
    void updateWithoutADeviceSaysNothingWasSent();

    void replacesNamesTheTypedSlot_data();
    void replacesNamesTheTypedSlot();
    void sceneNumberShowsTheSelectedScene();
    void dialogsStandOverTheMainWindow_data();
    void dialogsStandOverTheMainWindow();
    void panelButtonsComeBackUp_data();
    void panelButtonsComeBackUp();

private:
    void startUntilUpdateOffered(SimProcess& sim, EditorProcess& editor, WId& mainWindow, WId& dialog);
    void closeWithCloseAndQuit(EditorProcess& editor, WId mainWindow, WId dialog, const QString& screenshot);
    void quit(EditorProcess& editor, WId mainWindow);
    WId openSaveDialog(EditorProcess& editor, WId mainWindow);
    QPoint onPanel(EditorProcess& editor, WId mainWindow, const QString& name)
    {
        return editor.frontPanelOrigin(mainWindow) + m_panel.center(name);
    }
    QString log(EditorProcess& editor) { return editor.lines().join(QLatin1Char('\n')); }
    // Only a machine without jackd skips; a server of the test's own that ended meanwhile is a failure.
    bool hasJack() const { return JackServer::installed(); }

    JackServer m_server;
    FrontPanelMap m_panel;
};

void TestDialogRoads::initTestCase()
{
    QVERIFY(m_panel.isValid());
    // Without jackd, only the roads that need the server skip; where it is installed, it must start.
    if (JackServer::installed())
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

WId TestDialogRoads::openSaveDialog(EditorProcess& editor, WId mainWindow)
{
    if (!editor.click(mainWindow, onPanel(editor, mainWindow, QStringLiteral("saveButton"))))
        return 0;
    // The dialog takes the keys once it has the focus; keys before that reach the main window.
    const WId dialog = editor.waitForWindowOfSize(EditorWindows::kDialog);
    return dialog && editor.waitForFocus(dialog) ? dialog : 0;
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
    dialog = editor.waitForWindowOfSize(EditorWindows::kDialog);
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
    QVERIFY2(editor.waitForExit(), qPrintable(editor.error()));
}

// A device with an older build: the dialog offers the update, Update sends the whole image, the device
// restarts into it, and once it reports the new build the dialog says "Firmware Updated" with Close alone.
void TestDialogRoads::firmwareUpdateReachesTheDevice()
{
    if (!hasJack())
        QSKIP(kNoJack);
    QVERIFY2(m_server.isRunning(), "the test's JACK server has ended");
    SimProcess sim;
    EditorProcess editor(QStringLiteral(TARSIN_EDITOR_STANDIN_PATH));
    WId mainWindow = 0;
    WId dialog = 0;
    startUntilUpdateOffered(sim, editor, mainWindow, dialog);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(editor.waitForLine(QRegularExpression(QStringLiteral("^FWupdateManager buildNum\\[21\\]"))) >= 0);
    // A dialog just mapped may not have painted yet: a grab then shows what lay under it.
    QTRY_COMPARE(buttonsShown(editor.grab(dialog)), QStringLiteral("UC"));
    QVERIFY(!editor.screenshot(dialog, QStringLiteral("firmware-update-needed")).isEmpty());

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
    if (!hasJack())
        QSKIP(kNoJack);
    QVERIFY2(m_server.isRunning(), "the test's JACK server has ended");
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
    QVERIFY2(editor.start({QStringLiteral("TARSIN_MIDI=none")}), qPrintable(editor.error()));
    const WId mainWindow = editor.mainWindow();
    QVERIFY2(mainWindow, qPrintable(log(editor)));
    const QByteArray document = PresetFiles::read(editor.presetFile());

    const WId dialog = openSaveDialog(editor, mainWindow);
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
    QVERIFY(editor.click(mainWindow, onPanel(editor, mainWindow, QStringLiteral("saveButton"))));
    QTRY_VERIFY(editor.isShown(dialog));
    QVERIFY(editor.type(QStringLiteral("Not Kept")));
    QVERIFY(editor.click(dialog, EditorWindows::kSaveDialogCancel));
    QTRY_VERIFY(!editor.isShown(dialog));
    QCOMPARE(PresetFiles::read(editor.presetFile()), saved);
    quit(editor, mainWindow);
}

void TestDialogRoads::saveGoesIntoTheSlotTheBoxShows_data()
{
    QTest::addColumn<QString>("slotTyped"); // into the slot box, after a click on it; empty: untouched
    QTest::addColumn<QString>("nameTyped"); // over the proposed name; empty: untouched
    QTest::addColumn<QString>("finish");    // "Save" (a click on the button) or a key
    QTest::addColumn<QString>("savedInto"); // the slot that takes slot 1's scene; empty: nothing saved
    QTest::addColumn<bool>("refused");

    // The sample presets have the slots 1, 2, 3, 4, 5, 7, 10 and 12; slot 1 is selected at start.
    QTest::newRow("a free slot typed, then Save") << "6"
                                                  << ""
                                                  << "Save"
                                                  << "6" << false;
    QTest::newRow("a used slot typed, then Save") << "7"
                                                  << ""
                                                  << "Save"
                                                  << "7" << false;
    QTest::newRow("a slot typed, then Return") << "6"
                                               << ""
                                               << "Return"
                                               << "6" << false;
    QTest::newRow("a name typed, then Return") << ""
                                               << "Deep Chords"
                                               << "Return"
                                               << "1" << false;
    QTest::newRow("a slot typed, then Escape") << "6"
                                               << ""
                                               << "Escape"
                                               << "" << false;
    QTest::newRow("a slot beyond 127, then Save") << "200"
                                                  << ""
                                                  << "Save"
                                                  << "" << true;
    QTest::newRow("a slot beyond 127, then Return") << "200"
                                                    << ""
                                                    << "Return"
                                                    << "" << true;
    QTest::newRow("a minus sign alone, then Save") << "-"
                                                   << ""
                                                   << "Save"
                                                   << "" << true;
}

// The slot box counts what it shows, whether or not the typing was ended with Return or a focus change; a
// text that is no slot is refused with the red line, and nothing is written.
void TestDialogRoads::saveGoesIntoTheSlotTheBoxShows()
{
    QFETCH(QString, slotTyped);
    QFETCH(QString, nameTyped);
    QFETCH(QString, finish);
    QFETCH(QString, savedInto);
    QFETCH(bool, refused);

    EditorProcess editor;
    QVERIFY2(editor.start({QStringLiteral("TARSIN_MIDI=none")}), qPrintable(editor.error()));
    const WId mainWindow = editor.mainWindow();
    QVERIFY2(mainWindow, qPrintable(log(editor)));
    const QByteArray document = PresetFiles::read(editor.presetFile());
    const WId dialog = openSaveDialog(editor, mainWindow);
    QVERIFY2(dialog, qPrintable(log(editor)));

    // The name field has the focus, with the proposed name selected: typing replaces it.
    if (!nameTyped.isEmpty())
        QVERIFY(editor.type(nameTyped));
    if (!slotTyped.isEmpty()) {
        QVERIFY(editor.click(dialog, EditorWindows::kSaveDialogLocation));
        QVERIFY(editor.type(slotTyped));
    }
    if (finish == QLatin1String("Save"))
        QVERIFY(editor.click(dialog, EditorWindows::kSaveDialogSave));
    else
        QVERIFY(editor.key({finish}));

    if (refused) {
        QVERIFY(QTest::qWaitFor([&] { return showsProblemLine(editor.grab(dialog)); }, 60000));
        QVERIFY(editor.isShown(dialog));
        if (QTest::currentDataTag() == QLatin1String("a slot beyond 127, then Save"))
            QVERIFY(!editor.screenshot(dialog, QStringLiteral("save-dialog-slot-refused")).isEmpty());
        QCOMPARE(PresetFiles::read(editor.presetFile()), document);
        QVERIFY(editor.key({QStringLiteral("Escape")}));
    }
    QVERIFY(editor.waitUntilGone(dialog));

    QByteArray expected = document;
    if (!savedInto.isEmpty())
        expected = PresetFiles::withSceneStored(document, QStringLiteral("1"), savedInto, nameTyped);
    QTRY_COMPARE(PresetFiles::changes(expected, PresetFiles::read(editor.presetFile())), QStringList());
    if (savedInto.isEmpty())
        QCOMPARE(PresetFiles::read(editor.presetFile()), document);
    quit(editor, mainWindow);
}

// A hand-edited document with the slot key "05": the dialog names that scene for location 5, and the save
// into 5 replaces it, and nothing else.
void TestDialogRoads::saveIntoAKeyWrittenWithALeadingZero()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QByteArray text = PresetFiles::read(QStringLiteral(TARSIN_SOURCE_DIR "/presets/tarsin.json"));
    QCOMPARE(text.count("\"5\" : {"), 1);
    text.replace("\"5\" : {", "\"05\" : {");
    const QString fixture = folder.filePath(QStringLiteral("tarsin.json"));
    QFile file(fixture);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();

    EditorProcess editor;
    QVERIFY2(editor.seed(fixture), qPrintable(editor.error()));
    QVERIFY2(editor.start({QStringLiteral("TARSIN_MIDI=none")}), qPrintable(editor.error()));
    const WId mainWindow = editor.mainWindow();
    QVERIFY2(mainWindow, qPrintable(log(editor)));
    const QByteArray document = PresetFiles::read(editor.presetFile());
    const WId dialog = openSaveDialog(editor, mainWindow);
    QVERIFY2(dialog, qPrintable(log(editor)));

    QVERIFY(editor.click(dialog, EditorWindows::kSaveDialogLocation));
    QVERIFY(editor.type(QStringLiteral("5")));
    // A click into the name field ends the typing, and the label follows the box.
    QVERIFY(editor.click(dialog, EditorWindows::kSaveDialogName));
    QVERIFY(!editor.screenshot(dialog, QStringLiteral("save-dialog-replaces-05")).isEmpty());
    QVERIFY(editor.click(dialog, EditorWindows::kSaveDialogSave));
    QVERIFY(editor.waitUntilGone(dialog));

    const QByteArray expected = PresetFiles::withSceneStored(
        document, QStringLiteral("1"), QStringLiteral("5"), QString(), QStringLiteral("05"));
    QTRY_COMPARE(PresetFiles::changes(expected, PresetFiles::read(editor.presetFile())), QStringList());
    quit(editor, mainWindow);
}

// A new name typed into the dialog and Return, with the presets folder taking no file: the box says why,
// and the dialog stays with the name as typed and says that it was not saved. Once the folder takes files
// again, Return stores the typed name; nothing is typed again.
void TestDialogRoads::refusedSaveKeepsTheTypedName()
{
    EditorProcess editor;
    editor.setBoundByPermissions(true);
    QVERIFY2(editor.start({QStringLiteral("TARSIN_MIDI=none")}), qPrintable(editor.error()));
    const WId mainWindow = editor.mainWindow();
    QVERIFY2(mainWindow, qPrintable(log(editor)));
    const QByteArray document = PresetFiles::read(editor.presetFile());
    auto folder = std::make_unique<ReadOnlyFolder>(editor.dataFolder() + QStringLiteral("/presets"));
    if (!folder->ok())
        QSKIP(qPrintable(folder->why()));

    const WId dialog = openSaveDialog(editor, mainWindow);
    QVERIFY2(dialog, qPrintable(log(editor)));
    // The proposed name is selected: typing replaces it.
    QVERIFY(editor.type(QStringLiteral("Deep Chords")));
    QVERIFY(editor.key({QStringLiteral("Return")}));
    const WId box = editor.waitForWindow(kBoxTitle, 120000, {mainWindow, dialog});
    QVERIFY2(box, qPrintable(log(editor)));
    const QString said = editor.boxText(box);
    QVERIFY2(
        said.contains(QStringLiteral("The scene was not stored into slot 1; the editor keeps its edits.")),
        qPrintable(said + QLatin1Char('\n') + editor.error()));
    QVERIFY(editor.key({QStringLiteral("Return")}));
    QVERIFY(editor.waitUntilGone(box));
    QVERIFY(editor.isShown(dialog));
    QVERIFY2(QTest::qWaitFor([&] { return redTextIn(editor.grab(dialog), kSaveProblem); }, 10000),
             "the dialog does not say that the save was refused");
    QVERIFY(!editor.screenshot(dialog, QStringLiteral("save-refused-keeps-name")).isEmpty());
    QCOMPARE(PresetFiles::read(editor.presetFile()), document);

    folder.reset();
    QVERIFY(editor.key({QStringLiteral("Return")}));
    QVERIFY(editor.waitUntilGone(dialog));
    QCOMPARE(PresetFiles::changes(document, PresetFiles::read(editor.presetFile())),
             QStringList{"pattrstorage/slots/1/name: [\"Open Chords\"] -> [\"Deep Chords\"]"});
    quit(editor, mainWindow);
}

void TestDialogRoads::quitWithUnsavedChangesAsks_data()
{
    QTest::addColumn<QString>("answer"); // the key pressed in the question
    QTest::addColumn<bool>("ends");
    QTest::addColumn<bool>("saved");

    QTest::newRow("Save, the default button") << "Return" << true << true;
    QTest::newRow("Discard") << "d" << true << false;
    QTest::newRow("Cancel") << "Escape" << false << false;
}

// Closing the window while the selected scene has unsaved changes asks first: Save stores them into the
// scene's own slot and quits, Discard quits without them, Cancel keeps the editor and its changes.
void TestDialogRoads::quitWithUnsavedChangesAsks()
{
    QFETCH(QString, answer);
    QFETCH(bool, ends);
    QFETCH(bool, saved);

    EditorProcess editor;
    QVERIFY2(editor.start({QStringLiteral("TARSIN_MIDI=none")}), qPrintable(editor.error()));
    const WId mainWindow = editor.mainWindow();
    QVERIFY2(mainWindow, qPrintable(log(editor)));
    const QByteArray document = PresetFiles::read(editor.presetFile());

    // Slot 1 is selected at start; its voice A is transposed by 0.
    QVERIFY(editor.click(mainWindow,
                         onPanel(editor, mainWindow, QStringLiteral("voiceSettingsA/transpNumEdit"))));
    QVERIFY(editor.type(QStringLiteral("5")));
    QVERIFY(editor.key({QStringLiteral("Return")}));

    QVERIFY(editor.close(mainWindow));
    const WId question = editor.waitForWindow(QStringLiteral("Unsaved Changes"));
    QVERIFY2(question, qPrintable(log(editor)));
    if (answer == QLatin1String("Return"))
        QVERIFY(!editor.screenshot(question, QStringLiteral("quit-unsaved-question")).isEmpty());
    // The question as it reads, its buttons as they stand, left to right, without their keys' marks.
    QCOMPARE(
        editor.boxText(question),
        QStringLiteral("Unsaved Changes\nThe scene \"1 Open Chords\" has unsaved changes.\nSave them into "
                       "its slot before quitting?\nSave   Discard   Cancel   "));
    QVERIFY(editor.key({answer}));

    const QStringList edit{"pattrstorage/slots/1/Voice_Settings_A::/Transpose: [0] -> [5]"};
    if (ends) {
        QVERIFY2(editor.waitForExit(), qPrintable(editor.error()));
        QCOMPARE(PresetFiles::changes(document, PresetFiles::read(editor.presetFile())),
                 saved ? edit : QStringList());
        return;
    }
    QVERIFY(editor.waitUntilGone(question));
    QVERIFY(!editor.waitForFinished(1000));
    QVERIFY(editor.isShown(mainWindow));
    QCOMPARE(PresetFiles::read(editor.presetFile()), document);
    // The changes are still there: the next close asks again.
    QVERIFY(editor.close(mainWindow));
    const WId again = editor.waitForWindow(QStringLiteral("Unsaved Changes"));
    QVERIFY2(again, qPrintable(log(editor)));
    QVERIFY2(editor.waitForFocus(again), qPrintable(editor.error()));
    QVERIFY(editor.key({QStringLiteral("d")}));
    QVERIFY2(editor.waitForExit(), qPrintable(editor.error()));
    QCOMPARE(PresetFiles::changes(document, PresetFiles::read(editor.presetFile())), QStringList());
}

// The front panel's update button with no device connected says in the window that nothing was sent; once
// the device is there, the button sends the image and nothing of the first press.
void TestDialogRoads::updateWithoutADeviceSaysNothingWasSent()
{
    if (!hasJack())
        QSKIP(kNoJack);
    QVERIFY2(m_server.isRunning(), "the test's JACK server has ended");
    EditorProcess editor;
    QVERIFY2(editor.start(), qPrintable(editor.error()));
    const WId mainWindow = editor.mainWindow();
    QVERIFY2(mainWindow, qPrintable(log(editor)));

    QVERIFY(editor.click(mainWindow, onPanel(editor, mainWindow, QStringLiteral("updateButtonPng1"))));
    const WId message = editor.waitForWindow(QStringLiteral("Nothing Sent"));
    QVERIFY2(message, qPrintable(log(editor)));
    QVERIFY(!editor.screenshot(message, QStringLiteral("update-nothing-sent")).isEmpty());
    QVERIFY2(editor.waitForFocus(message), qPrintable(editor.error()));
    QVERIFY(editor.key({QStringLiteral("Return")}));
    QVERIFY(editor.waitUntilGone(message));

    SimProcess sim;
    QString error;
    QVERIFY2(sim.start({}, &error), qPrintable(error));
    QCOMPARE(sim.nextLineOf(QStringLiteral("firmware-query"), 30000), QStringLiteral("firmware-query"));
    // The editor talks to the device now; the first press left nothing waiting to go out.
    QTest::qWait(500);
    for (const QString& line : sim.pendingLines())
        QCOMPARE(line, QStringLiteral("firmware-query"));
    QVERIFY(editor.click(mainWindow, onPanel(editor, mainWindow, QStringLiteral("updateButtonPng1"))));
    const QString image = sim.nextLineOf(QStringLiteral("image"));
    QVERIFY2(!image.isEmpty(), qPrintable(log(editor)));
    QVERIFY(sim.nextLine().startsWith(QLatin1String("settings ")));
    QVERIFY(!editor.isShown(message));
    quit(editor, mainWindow);
}

namespace {

// The sample presets with slot 5's key written "05", as a hand-edited document may have it; empty when the
// sample presets have no single slot 5.
QByteArray sampleWithKey05()
{
    QByteArray text = PresetFiles::read(QStringLiteral(TARSIN_SOURCE_DIR "/presets/tarsin.json"));
    if (text.count("\"5\" : {") != 1)
        return {};
    return text.replace("\"5\" : {", "\"05\" : {");
}

// Seeds the editor's data folder with that document.
bool seedWithKey05(EditorProcess& editor, QTemporaryDir& folder)
{
    const QByteArray text = sampleWithKey05();
    const QString fixture = folder.filePath(QStringLiteral("tarsin.json"));
    QFile file(fixture);
    if (text.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    file.close();
    return editor.seed(fixture);
}

// The save dialog's REPLACES line drawn by the editor's own dialog in the test's process, on the same
// display and fonts: what the editor's dialog shows there when its line holds the same text.
class ReplacesLine
{
public:
    ReplacesLine()
    {
        dialog.setupWindowForm();
        if ((label = dialog.findChild<QLabel*>(QStringLiteral("replacesLabelText"))))
            area = QRect(label->mapTo(&dialog, QPoint(0, 0)), label->size());
    }
    bool isValid() const { return label != nullptr; }
    QImage drawn(const QString& text)
    {
        label->setText(text);
        return DrawnPanel::rgb(dialog.grab(area).toImage());
    }
    // Which of the texts the running editor's dialog shows on its line; "(none of them)" otherwise.
    QString shown(EditorProcess& editor, WId window, const QStringList& texts)
    {
        const QImage seen = DrawnPanel::rgb(editor.grab(window).copy(area));
        for (const QString& text : texts) {
            if (drawn(text) == seen)
                return text;
        }
        return QStringLiteral("(none of them)");
    }

private:
    SaveDialog dialog;
    QLabel* label = nullptr;
    QRect area;
};

} // namespace

void TestDialogRoads::replacesNamesTheTypedSlot_data()
{
    QTest::addColumn<QString>("key5");      // how the document writes slot 5's key
    QTest::addColumn<QString>("typed");     // into the slot box, after a click on it, with no Return
    QTest::addColumn<QString>("replaces");  // what the REPLACES line shows meanwhile
    QTest::addColumn<QString>("savedInto"); // the slot that Save fills with slot 1's scene; empty: refused
    QTest::addColumn<QString>("screenshot");

    // The sample presets have the slots 1, 2, 3, 4, 5, 7, 10 and 12; slot 1 is selected at start.
    QTest::newRow("a used slot") << "5"
                                 << "7"
                                 << "7 Hold Swell"
                                 << "7"
                                 << "save-dialog-typing-7";
    QTest::newRow("a free slot") << "5"
                                 << "6"
                                 << "<unnamed>"
                                 << "6"
                                 << "save-dialog-typing-6";
    QTest::newRow("05 for slot 5") << "5"
                                   << "05"
                                   << "5 Toggle Stabs"
                                   << "5"
                                   << "save-dialog-typing-05";
    QTest::newRow("5 for the key 05") << "05"
                                      << "5"
                                      << "05 Toggle Stabs"
                                      << "5"
                                      << "save-dialog-typing-5-key-05";
    QTest::newRow("a text that is no slot") << "5"
                                            << "200"
                                            << ""
                                            << ""
                                            << "save-dialog-typing-200";
}

// The REPLACES line names, as the user types, the scene that Save will replace: the scene of the typed slot,
// however its number or key is written, "<unnamed>" for a free slot and nothing where the text is no slot,
// which Save refuses. Read from the screen, then from the file.
void TestDialogRoads::replacesNamesTheTypedSlot()
{
    QFETCH(QString, key5);
    QFETCH(QString, typed);
    QFETCH(QString, replaces);
    QFETCH(QString, savedInto);
    QFETCH(QString, screenshot);

    ReplacesLine line;
    QVERIFY(line.isValid());
    QStringList texts{
        "1 Open Chords", "2 Pad Drone",    "3 Bass Pedals", "4 Legato Lead", key5 + " Toggle Stabs",
        "7 Hold Swell",  "10 Tilt Filter", "12 Single Key", "<unnamed>",     ""};

    EditorProcess editor;
    QTemporaryDir folder;
    if (key5 != QLatin1String("5"))
        QVERIFY(seedWithKey05(editor, folder));
    QVERIFY2(editor.start({QStringLiteral("TARSIN_MIDI=none")}), qPrintable(editor.error()));
    const WId mainWindow = editor.mainWindow();
    QVERIFY2(mainWindow, qPrintable(log(editor)));
    const QByteArray document = PresetFiles::read(editor.presetFile());
    const WId dialog = openSaveDialog(editor, mainWindow);
    QVERIFY2(dialog, qPrintable(log(editor)));
    QTRY_COMPARE(line.shown(editor, dialog, texts), QStringLiteral("1 Open Chords"));

    QVERIFY(editor.click(dialog, EditorWindows::kSaveDialogLocation));
    QVERIFY(editor.type(typed));
    QTRY_COMPARE(line.shown(editor, dialog, texts), replaces);
    QVERIFY(!editor.screenshot(dialog, screenshot).isEmpty());

    QVERIFY(editor.click(dialog, EditorWindows::kSaveDialogSave));
    if (savedInto.isEmpty()) {
        QVERIFY(QTest::qWaitFor([&] { return showsProblemLine(editor.grab(dialog)); }, 60000));
        QVERIFY(editor.isShown(dialog));
        QCOMPARE(PresetFiles::read(editor.presetFile()), document);
        QVERIFY(editor.key({QStringLiteral("Escape")}));
    }
    QVERIFY(editor.waitUntilGone(dialog));
    if (!savedInto.isEmpty()) {
        const QString replaced = savedInto == QLatin1String("5") ? key5 : QString();
        const QByteArray expected =
            PresetFiles::withSceneStored(document, QStringLiteral("1"), savedInto, QString(), replaced);
        QTRY_COMPARE(PresetFiles::changes(expected, PresetFiles::read(editor.presetFile())), QStringList());
    }
    quit(editor, mainWindow);
}

// The front panel's scene number shows the selected scene's slot from the start, so the up arrow goes on to
// the next slot and selects its scene, which the scene label names; a scene picked in the menu shows its
// slot however its key is written ("05" is 5).
void TestDialogRoads::sceneNumberShowsTheSelectedScene()
{
    DrawnPanel panel;
    QVERIFY(panel.isValid());
    // The scenes of the document, as the label names them.
    const QStringList scenes{"1 Open Chords",   "2 Pad Drone",  "3 Bass Pedals",  "4 Legato Lead",
                             "05 Toggle Stabs", "7 Hold Swell", "10 Tilt Filter", "12 Single Key"};
    EditorProcess editor;
    QTemporaryDir folder;
    QVERIFY(seedWithKey05(editor, folder));
    QVERIFY2(editor.start({QStringLiteral("TARSIN_MIDI=none")}), qPrintable(editor.error()));
    const WId mainWindow = editor.mainWindow();
    QVERIFY2(mainWindow, qPrintable(log(editor)));

    QTRY_COMPARE(panel.numberShown(editor, mainWindow), 1);
    QTRY_COMPARE(panel.sceneShown(editor, mainWindow, scenes), QStringLiteral("1 Open Chords"));
    QVERIFY(editor.click(mainWindow, onPanel(editor, mainWindow, QStringLiteral("sceneIncButton"))));
    QTRY_COMPARE(panel.numberShown(editor, mainWindow), 2);
    QTRY_COMPARE(panel.sceneShown(editor, mainWindow, scenes), QStringLiteral("2 Pad Drone"));

    // The scene list runs 1, 2, 3, 4, 05, ...: the fifth entry.
    QVERIFY(editor.openMenu(mainWindow, onPanel(editor, mainWindow, QStringLiteral("fpSceneMenu"))));
    QVERIFY(editor.key({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                        QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}));
    QTRY_COMPARE(panel.numberShown(editor, mainWindow), 5);
    QTRY_COMPARE(panel.sceneShown(editor, mainWindow, scenes), QStringLiteral("05 Toggle Stabs"));
    QVERIFY(!editor.screenshot(mainWindow, QStringLiteral("panel-scene-number-05")).isEmpty());
    quit(editor, mainWindow);
}

void TestDialogRoads::dialogsStandOverTheMainWindow_data()
{
    QTest::addColumn<bool>("firmware"); // the firmware dialog offering an update, else the save dialog
    QTest::newRow("save dialog") << false;
    QTest::newRow("firmware dialog") << true;
}

// Each dialog is a dialog of the main window to the desktop: transient for it, so that it cannot be hidden
// from the window it blocks, and shown over it.
void TestDialogRoads::dialogsStandOverTheMainWindow()
{
    QFETCH(bool, firmware);
    if (firmware && !hasJack())
        QSKIP(kNoJack);
    QVERIFY2(!firmware || m_server.isRunning(), "the test's JACK server has ended");

    SimProcess sim;
    EditorProcess editor(firmware ? QStringLiteral(TARSIN_EDITOR_STANDIN_PATH) : QString());
    WId mainWindow = 0;
    WId dialog = 0;
    if (firmware) {
        startUntilUpdateOffered(sim, editor, mainWindow, dialog);
        if (QTest::currentTestFailed())
            return;
    } else {
        QVERIFY2(editor.start({QStringLiteral("TARSIN_MIDI=none")}), qPrintable(editor.error()));
        mainWindow = editor.mainWindow();
        QVERIFY2(mainWindow, qPrintable(log(editor)));
        dialog = openSaveDialog(editor, mainWindow);
        QVERIFY2(dialog, qPrintable(log(editor)));
    }

    QCOMPARE(editor.transientFor(dialog), mainWindow);
    QVERIFY2(editor.windowTypes(dialog).contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG")),
             qPrintable(editor.windowTypes(dialog).join(QLatin1Char(' '))));
    const QRect main = editor.geometry(mainWindow);
    QVERIFY2(main.contains(editor.geometry(dialog)),
             qPrintable(QStringLiteral("dialog %1 outside the main window %2")
                            .arg(QVariant(editor.geometry(dialog)).toString(), QVariant(main).toString())));
    QVERIFY(editor.isStackedAbove(dialog, mainWindow));
    QVERIFY(!editor
                 .screenshotOfScreen(main, firmware ? QStringLiteral("firmware-dialog-over-main-window")
                                                    : QStringLiteral("save-dialog-over-main-window"))
                 .isEmpty());

    QVERIFY(editor.close(dialog));
    QVERIFY(editor.waitUntilGone(dialog));
    quit(editor, mainWindow);
}

void TestDialogRoads::panelButtonsComeBackUp_data()
{
    QTest::addColumn<QString>("button");  // on the front panel
    QTest::addColumn<QString>("title");   // of the window it opens, or empty: known by its size
    QTest::addColumn<QSize>("size");      // of the window it opens
    QTest::addColumn<QString>("dismiss"); // a key, or empty: the window's close button

    QTest::newRow("update, with no device: its box") << "updateButton"
                                                     << "Nothing Sent" << QSize() << "Return";
    QTest::newRow("save: its dialog") << "saveButton"
                                      << "" << EditorWindows::kDialog << "Escape";
    QTest::newRow("open: the setlist window") << "openButton"
                                              << "" << EditorWindows::kSetlist << "";
}

// A click on a panel button that opens a window or a box: once it is dismissed, the button looks as it does
// before any click, released. That look is drawn here: a picture of the editor's button taken before the
// click can come before the panel's first frame, and would then never be seen again.
void TestDialogRoads::panelButtonsComeBackUp()
{
    QFETCH(QString, button);
    QFETCH(QString, title);
    QFETCH(QSize, size);
    QFETCH(QString, dismiss);

    DrawnPanel panel;
    QVERIFY(panel.isValid());
    const QRect area = panel.area(button);
    QVERIFY(!area.isEmpty());
    const QImage released = panel.drawn(area);

    EditorProcess editor;
    QVERIFY2(editor.start({QStringLiteral("TARSIN_MIDI=none")}), qPrintable(editor.error()));
    const WId mainWindow = editor.mainWindow();
    QVERIFY2(mainWindow, qPrintable(log(editor)));
    const auto looksReleased = [&] { return DrawnPanel::seen(editor, mainWindow, area) == released; };
    QVERIFY2(QTest::qWaitFor(looksReleased, 20000), "the button does not look released before the click");

    QVERIFY(editor.click(mainWindow, editor.frontPanelOrigin(mainWindow) + area.center()));
    const WId opened = title.isEmpty() ? editor.waitForWindowOfSize(size)
                                       : editor.waitForWindow(title, 120000, {mainWindow});
    QVERIFY2(opened, qPrintable(log(editor)));
    if (dismiss.isEmpty()) {
        QVERIFY(editor.close(opened));
    } else {
        QVERIFY2(editor.waitForFocus(opened), qPrintable(editor.error()));
        QVERIFY(editor.key({dismiss}));
    }
    QVERIFY(editor.waitUntilGone(opened));

    // The main window draws again what the window over it hid.
    const bool up = QTest::qWaitFor(looksReleased, 20000);
    if (button == QLatin1String("updateButton"))
        QVERIFY(!editor.screenshot(mainWindow, QStringLiteral("update-button-up-after-its-box")).isEmpty());
    QVERIFY2(up, "the button still looks pressed");
    quit(editor, mainWindow);
}

QTEST_MAIN(TestDialogRoads)
#include "tst_dialogroads.moc"
