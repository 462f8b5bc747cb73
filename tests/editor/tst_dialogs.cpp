// The save dialog and the firmware dialog on their embedded forms, driven with the mouse and the keyboard.
#include "firmwareupdatedialog.h"
#include "fwupdatemanager.h"
#include "logrecorder.h"
#include "midiapdeviceout.h"
#include "midiportmanager.h"
#include "midivirtualbackend.h"
#include "presetmanager.h"
#include "readonlyfolder.h"
#include "savedialog.h"
#include "simulateddevice.h"
#include "simvirtualports.h"
#include "uxbutton.h"
#include "uxmenu.h"
#include "uxnumedit.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// The raw text of each slot of a preset document, by slot key, as the document's writer laid it out.
QMap<QString, QByteArray> slotTexts(const QByteArray& document)
{
    // Maps each slot key to the raw bytes of its value, from the opening brace to the matching
    // closing one, so two documents can be compared slot by slot. For the text "slots" : { "1" : {
    // "name" : [ "A" ] } }, the result is one entry: "1" maps to { "name" : [ "A" ] }.
    QMap<QString, QByteArray> texts;
    // A document with no slots object gives an empty map, so a comparison of two such maps passes
    // vacuously; callers check the size where that matters.
    int i = document.indexOf("\"slots\" : {");
    if (i < 0)
        return texts;
    // This is the brace of the slots object itself; scanning starts just after it, with depth 0
    // meaning directly inside the slots object.
    i = document.indexOf('{', i) + 1;
    int depth = 0;
    bool inString = false;
    int keyStart = -1;
    int valueStart = -1;
    QString key;
    for (; i < document.size(); ++i) {
        const char c = document.at(i);
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so an escaped quote inside a name does not end the
                // string.
                ++i;
            } else if (c == '"') {
                inString = false;
                // Only strings at depth 0 are slot keys; strings inside a slot's value leave the
                // current key alone.
                if (depth == 0)
                    key = QString::fromUtf8(document.mid(keyStart, i - keyStart));
            }
        } else if (c == '"') {
            inString = true;
            keyStart = i + 1;
        } else if (c == '{' || c == '[') {
            // The post-increment records the start only for the outermost bracket of a slot value,
            // not for nested ones.
            if (depth++ == 0)
                valueStart = i;
        } else if (c == '}' || c == ']') {
            // A closing bracket at depth 0 closes the slots object, so scanning stops there and
            // text after it is ignored.
            if (depth == 0)
                break;
            // Back at depth 0, the whole value is stored under the last key seen; a duplicate key
            // keeps only the later value.
            if (--depth == 0)
                texts.insert(key, document.mid(valueStart, i + 1 - valueStart));
        }
    }
    return texts;
}

// An unreadable or missing file reads as empty, so a comparison against it fails instead of
// aborting.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A real mouse click on a library button: press and release on its tool button.
void click(QWidget* button)
{
    // A QVERIFY failure returns only from this helper, so callers wrap it in CHECKED to stop the
    // test as well.
    QVERIFY(button);
    // The first tool button found among the button's children is what receives the events, as it
    // would for a user.
    auto* target = button->findChild<QToolButton*>();
    QVERIFY(target);
    // A hidden target would still take synthetic events, so its visibility is checked so that no
    // click lands where a user could not click.
    QVERIFY(target->isVisible());
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
}

} // namespace

// Runs a helper that checks with QVERIFY, and ends the test when it failed.
#define CHECKED(call)                                                                                        \
    do {                                                                                                     \
        call;                                                                                                \
        if (QTest::currentTestFailed())                                                                      \
            return;                                                                                          \
    } while (false)

// Each test function builds its own rig. The MIDI backend, port manager and simulated device are
// made once and reset between tests.
class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    // initTestCase runs once; init and cleanup run around every test function, and around each
    // data row of a data-driven one.
    void initTestCase();
    void init();
    void cleanup();

    void proposesTheSelectedScenesSlot_data();
    void proposesTheSelectedScenesSlot();
    void refusesWhatCannotBeSaved_data();
    void refusesWhatCannotBeSaved();
    void saveUnderANewNameThenSaveAgain();
    void refusedStoreKeepsWhatWasTyped();
    void slotKeyWithALeadingZero();

    void firmwareStatesShowOnlyTheirButtons_data();
    void firmwareStatesShowOnlyTheirButtons();

    void dialogsLetTheProgramEnd_data();
    void dialogsLetTheProgramEnd();

private:
    // The sample presets, or the given document text.
    void startSaveRig(const QByteArray& document = {});
    void openSaveDialog();
    // This is the dialog's own Save button from its form, not the panel's button named
    // "saveButton" that opens the dialog.
    QWidget* saveButton() const
    {
        return saveDialog->findChild<QWidget*>(QStringLiteral("saveButtonButton"));
    }
    QString presetFile() const { return dataDir->filePath(QStringLiteral("presets/tarsin.json")); }

    // startSaveRig moves the current directory into the temporary folder, so cleanup restores it
    // from here.
    QString previousDir;
    // The temporary folder and everything in it are removed when this pointer is reset.
    std::unique_ptr<QTemporaryDir> dataDir;
    std::unique_ptr<QMainWindow> mainWindow;
    std::unique_ptr<PresetManager> presets;
    std::unique_ptr<SaveDialog> saveDialog;
    // The main window takes the panel as its central widget and deletes it, so this pointer is not
    // owning.
    QWidget* panel = nullptr;
    // These pointers refer to widgets owned by the panel or the dialog. They are only valid
    // between startSaveRig and cleanup.
    UxButton* openButton = nullptr;
    UxNumEdit* slotBox = nullptr;
    QLineEdit* nameField = nullptr;
    QLabel* replaces = nullptr;
    QLabel* problem = nullptr;

    // The firmware rig: the device on the in-process MIDI backend, the updater and the device output.
    MidiVirtualBackend* midi = nullptr;
    // These live for the whole run and are shared by every firmware row. Cleanup unplugs the
    // device and clears its events between rows.
    std::unique_ptr<MidiPortManager> portManager;
    std::unique_ptr<SimulatedDevice> device;
    std::unique_ptr<SimVirtualPorts> devicePorts;
};

void TestDialogs::initTestCase()
{
    // Registers the compiled resource so that its files can be read under ":/".
    Q_INIT_RESOURCE(standin_firmware);
    QCoreApplication::addLibraryPath(QDir::cleanPath(QStringLiteral(TARSIN_BIN_DIR "/../Plugins")));
    // A missing form then fails once, here, instead of in every test that builds a dialog.
    QVERIFY(QFile::exists(QStringLiteral(":/resources/uiforms/saveDialog.ui")));
    QVERIFY(QFile::exists(QStringLiteral(":/resources/uiforms/firmwareUpdateDialog.ui")));

    // install returns the backend it installed; the cast only recovers the concrete type that was
    // just handed to it.
    midi = static_cast<MidiVirtualBackend*>(&MidiBackend::install(std::make_unique<MidiVirtualBackend>()));
    midi->setAutoCompleteSysex(true);
    portManager = std::make_unique<MidiPortManager>();
    portManager->start();
    device = std::make_unique<SimulatedDevice>();
    // The simulated device's ports are made on the same backend the port manager uses, so the
    // device output can find and open them.
    devicePorts = std::make_unique<SimVirtualPorts>(device.get(), *midi);
}

void TestDialogs::init()
{
    // The directory is recorded before any test changes it.
    previousDir = QDir::currentPath();
    mainWindow = std::make_unique<QMainWindow>();
    // The fixed position matters: the firmware test checks the dialog at a fixed offset from the
    // main window's position.
    mainWindow->move(40, 30);
    mainWindow->resize(618, 720);
    mainWindow->show();
}

void TestDialogs::cleanup()
{
    // Teardown runs in order: first the dialog, which is connected to the presets, then the
    // presets, then the main window, which owns the panel.
    saveDialog.reset();
    presets.reset();
    mainWindow.reset();
    // The old directory is restored before the temporary folder is deleted, so the process is
    // never left inside a removed folder.
    QDir::setCurrent(previousDir);
    dataDir.reset();
    // Unplugging only when plugged in lets the next firmware row plug in afresh.
    if (devicePorts->isPluggedIn())
        devicePorts->unplug();
    // Clearing these lets the next row count only the firmware images it sent itself.
    device->clearEvents();
    midi->clearSysexSent();
}

// The sample presets in a folder of the test's own, a front panel with the save button and the scene
// menu, and the dialog wired as the main window wires it.
void TestDialogs::startSaveRig(const QByteArray& document)
{
    // Each test gets a new folder, so a save in one test never reaches another.
    dataDir = std::make_unique<QTemporaryDir>();
    QVERIFY(dataDir->isValid());
    QVERIFY(QDir(dataDir->path()).mkpath(QStringLiteral("presets")));
    QVERIFY(QFile::copy(QStringLiteral(TARSIN_SOURCE_DIR "/presets/tarsin.json"), presetFile()));
    // The copy is made owner-writable, so that both the truncation below and the dialog's saves
    // can write it.
    QVERIFY(QFile::setPermissions(presetFile(), QFile::ReadOwner | QFile::WriteOwner));
    // An empty document means the sample file is used as copied.
    if (!document.isEmpty()) {
        QFile file(presetFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(document);
    }
    QDir::setCurrent(dataDir->path());

    panel = new QWidget;
    openButton = new UxButton(panel);
    openButton->setObjectName(QStringLiteral("saveButton"));
    (new UxMenu(panel))->setObjectName(QStringLiteral("fpSceneMenu"));
    openButton->move(10, 10);
    // The main window is already shown from init, so the panel and its button are visible and can
    // be clicked.
    mainWindow->setCentralWidget(panel);
    panel->show();

    presets = std::make_unique<PresetManager>();
    saveDialog = std::make_unique<SaveDialog>();
    // The form must exist before the connections, which wire its widgets.
    saveDialog->setupWindowForm();
    saveDialog->setupWindowConnections(panel, presets.get(), mainWindow.get());
    {
        // The recorder lives only for start's call, so later log lines are not captured.
        LogRecorder quiet; // the stand-in panel has no knobs
        presets->start(panel);
    }
    slotBox = saveDialog->findChild<UxNumEdit*>(QStringLiteral("sceneLocationNumEdit"));
    nameField = saveDialog->findChild<QLineEdit*>(QStringLiteral("sceneNameLineEdit"));
    replaces = saveDialog->findChild<QLabel*>(QStringLiteral("replacesLabelText"));
    problem = saveDialog->findChild<QLabel*>(QStringLiteral("saveProblemLabel"));
    // A missing widget stops the rig here, instead of a null dereference later in the test.
    QVERIFY(slotBox && nameField && replaces && problem);
}

void TestDialogs::openSaveDialog()
{
    // CHECKED stops here when the click helper failed, before the visibility checks run on a rig
    // that did not open.
    CHECKED(click(openButton));
    QVERIFY(saveDialog->isVisible());
    // Key presses and focus checks need the window mapped, not just flagged visible.
    QVERIFY(QTest::qWaitForWindowExposed(saveDialog.get()));
}

void TestDialogs::proposesTheSelectedScenesSlot_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("name");

    // The sample presets use the slots 1, 2, 3, 4, 5, 7, 10 and 12: a scene's place in the list is not its
    // slot number.
    const QList<QPair<int, QString>> scenes = {{1, "Open Chords"},  {2, "Pad Drone"},    {3, "Bass Pedals"},
                                               {4, "Legato Lead"},  {5, "Toggle Stabs"}, {7, "Hold Swell"},
                                               {10, "Tilt Filter"}, {12, "Single Key"}};
    for (const auto& scene : scenes) {
        // The row name is the entry text, for example "7 Hold Swell" with slot 7 and name "Hold
        // Swell".
        const QString entry = QStringLiteral("%1 %2").arg(scene.first).arg(scene.second);
        QTest::newRow(qPrintable(entry)) << entry << scene.first << scene.second;
    }
}

// Saving as proposed stores the scene back into its own slot: every slot of the document keeps its text,
// and no slot is added.
void TestDialogs::proposesTheSelectedScenesSlot()
{
    QFETCH(QString, entry);
    QFETCH(int, slot);
    QFETCH(QString, name);

    CHECKED(startSaveRig());
    presets->slotSelectScene(entry);
    // This first save rewrites the sample file in the writer's layout; without it, slot texts from
    // the hand-laid sample could differ from a save in spacing alone.
    presets->slotSave(); // the document in the writer's own layout, to compare with
    const QMap<QString, QByteArray> before = slotTexts(readFile(presetFile()));
    // Eight keys, one for each of the slots 1, 2, 3, 4, 5, 7, 10 and 12.
    QCOMPARE(before.size(), 8);

    CHECKED(openSaveDialog());
    QCOMPARE(int(slotBox->value()), slot);
    QCOMPARE(replaces->text(), entry);
    QCOMPARE(nameField->text(), name);
    // The whole proposed name is selected, so the first typed key replaces it.
    QCOMPARE(nameField->selectedText(), name);
    QCOMPARE(saveDialog->focusWidget(), nameField);

    // The string-based signature must match the signal exactly, or the spy stays invalid.
    QSignalSpy saved(saveDialog.get(), SIGNAL(sigSaveSlot(int, QString)));
    CHECKED(click(saveButton()));
    QCOMPARE(saved.count(), 1);
    // The signal carries the proposed slot and name unchanged.
    QCOMPARE(saved.first(), (QList<QVariant>{slot, name}));
    QVERIFY(!saveDialog->isVisible());
    // Equal maps mean the same keys with byte-equal slot texts: nothing was added, and the scene
    // went back to its own slot.
    QCOMPARE(slotTexts(readFile(presetFile())), before);
}

void TestDialogs::refusesWhatCannotBeSaved_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("why");

    // The values -1 and 128 lie just outside each end of 0 to 127; a name of three spaces counts
    // as no name, like the empty one.
    QTest::newRow("slot -1") << -1 << "Bass Pedals"
                             << "Choose a location from 0 to 127.";
    QTest::newRow("slot 128") << 128 << "Bass Pedals"
                              << "Choose a location from 0 to 127.";
    QTest::newRow("empty name") << 3 << ""
                                << "Type a name for the preset.";
    QTest::newRow("blank name") << 3 << "   "
                                << "Type a name for the preset.";
}

void TestDialogs::refusesWhatCannotBeSaved()
{
    QFETCH(int, slot);
    QFETCH(QString, name);
    QFETCH(QString, why);

    CHECKED(startSaveRig());
    presets->slotSelectScene(QStringLiteral("3 Bass Pedals"));
    // Taken without a prior save, so the comparison below checks that the file was not rewritten
    // at all.
    const QByteArray document = readFile(presetFile());
    CHECKED(openSaveDialog());
    QVERIFY(!problem->isVisible());

    slotBox->slotSetInt(slot);                     // the box takes any value from code, as the proposal does
    QTest::keyClick(nameField, Qt::Key_Backspace); // the proposed name is selected: this clears it
    QTest::keyClicks(nameField, name);
    QCOMPARE(nameField->text(), name);

    QSignalSpy saved(saveDialog.get(), SIGNAL(sigSaveSlot(int, QString)));
    CHECKED(click(saveButton()));
    // A refused save emits nothing and leaves the dialog open with its complaint.
    QCOMPARE(saved.count(), 0);
    QVERIFY(saveDialog->isVisible());
    QVERIFY(problem->isVisible());
    QCOMPARE(problem->text(), why);
    QCOMPARE(readFile(presetFile()), document);

    // Mending the input clears the complaint, and the save goes through.
    slotBox->slotSetInt(3);
    QTest::keyClicks(nameField, QStringLiteral("X"));
    QVERIFY(!problem->isVisible());
    CHECKED(click(saveButton()));
    QCOMPARE(saved.count(), 1);
    // Slot 3 is the value set by code just above, not the refused one.
    QCOMPARE(saved.first().first().toInt(), 3);
    QVERIFY(!saveDialog->isVisible());
}

// After a rename the scene list holds the scene under its new name; the dialog follows it by its slot.
void TestDialogs::saveUnderANewNameThenSaveAgain()
{
    CHECKED(startSaveRig());
    presets->slotSelectScene(QStringLiteral("3 Bass Pedals"));
    presets->slotSave();
    const QMap<QString, QByteArray> before = slotTexts(readFile(presetFile()));

    CHECKED(openSaveDialog());
    QTest::keyClicks(nameField, QStringLiteral("Deep Bass")); // replaces the selected proposal
    CHECKED(click(saveButton()));
    QVERIFY(!saveDialog->isVisible());

    QMap<QString, QByteArray> expected = before;
    // Only slot 3's name is expected to differ; every other slot must keep its bytes.
    expected["3"].replace("\"name\" : [ \"Bass Pedals\" ]", "\"name\" : [ \"Deep Bass\" ]");
    // Checks that the replace matched, so the comparison below cannot pass with an unchanged slot.
    QVERIFY(expected["3"] != before["3"]);
    QCOMPARE(slotTexts(readFile(presetFile())), expected);

    CHECKED(openSaveDialog());
    // The dialog finds the renamed scene by slot 3 and proposes it again under its new name.
    QCOMPARE(int(slotBox->value()), 3);
    QCOMPARE(nameField->text(), QStringLiteral("Deep Bass"));
    QCOMPARE(replaces->text(), QStringLiteral("3 Deep Bass"));
    QSignalSpy saved(saveDialog.get(), SIGNAL(sigSaveSlot(int, QString)));
    CHECKED(click(saveButton()));
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.first(), (QList<QVariant>{3, QStringLiteral("Deep Bass")}));
    // The second save writes the same content, so the slot texts stay as after the rename.
    QCOMPARE(slotTexts(readFile(presetFile())), expected);
}

// A save that the folder refuses leaves the dialog open with what was typed, the name and the slot, and
// the keyboard in the name field; once the folder takes files again, Save stores them as they were typed.
void TestDialogs::refusedStoreKeepsWhatWasTyped()
{
    CHECKED(startSaveRig());
    presets->slotSelectScene(QStringLiteral("3 Bass Pedals"));
    presets->slotSave();
    const QByteArray document = readFile(presetFile());
    const QMap<QString, QByteArray> before = slotTexts(document);
    // Slot 6 is free, so saving into it must add exactly one slot.
    QVERIFY(!before.contains(QStringLiteral("6")));

    CHECKED(openSaveDialog());
    QTest::keyClicks(nameField, QStringLiteral("Deep Bass")); // replaces the selected proposal
    // Selecting all first makes the typed "6" replace the proposed slot number.
    slotBox->lineEditObj()->selectAll();
    QTest::keyClicks(slotBox->lineEditObj(), QStringLiteral("6"));
    QSignalSpy saved(saveDialog.get(), SIGNAL(sigSaveSlot(int, QString)));
    {
        // The folder refuses writes while this object lives; leaving the block lets it take files
        // again.
        ReadOnlyFolder folder(dataDir->filePath(QStringLiteral("presets")));
        // When the folder cannot be made to refuse writes, the test is skipped with the reason
        // given.
        if (!folder.ok())
            QSKIP(qPrintable(folder.why()));
        CHECKED(click(saveButton()));
        // The dialog emits its request; the refusal comes from the store, so the count is already
        // 1.
        QCOMPARE(saved.count(), 1);
        QVERIFY(saveDialog->isVisible());
        QCOMPARE(nameField->text(), QStringLiteral("Deep Bass"));
        QCOMPARE(slotBox->lineEditObj()->text(), QStringLiteral("6"));
        // Slot 6 holds no scene, so nothing is named as replaced.
        QCOMPARE(replaces->text(), QStringLiteral("<unnamed>"));
        QVERIFY(problem->isVisible());
        QCOMPARE(problem->text(), QStringLiteral("Not saved. Save tries again."));
        QCOMPARE(saveDialog->focusWidget(), nameField);
        QCOMPARE(readFile(presetFile()), document);
    }

    // Outside the block the folder takes files again, and the same typed values are saved.
    CHECKED(click(saveButton()));
    QCOMPARE(saved.count(), 2);
    QCOMPARE(saved.last(), (QList<QVariant>{6, QStringLiteral("Deep Bass")}));
    QVERIFY(!saveDialog->isVisible());
    const QMap<QString, QByteArray> after = slotTexts(readFile(presetFile()));
    // before.size() + 1 slots: the old ones plus slot 6.
    QCOMPARE(after.size(), before.size() + 1);
    QVERIFY(after.value(QStringLiteral("6")).contains("\"name\" : [ \"Deep Bass\" ]"));
}

// A hand-edited document with the slot key "05": the dialog reads it as slot 5, as the save does, so it
// names the scene a save into 5 replaces, and proposes 5 for that scene itself.
void TestDialogs::slotKeyWithALeadingZero()
{
    QByteArray document = readFile(QStringLiteral(TARSIN_SOURCE_DIR "/presets/tarsin.json"));
    // Exactly one match guarantees that only slot 5's key becomes "05".
    QCOMPARE(document.count(R"("5" : {)"), 1);
    document.replace(R"("5" : {)", R"("05" : {)");
    CHECKED(startSaveRig(document));

    // The scene list names the entry by its key as written, "05".
    presets->slotSelectScene(QStringLiteral("05 Toggle Stabs"));
    CHECKED(openSaveDialog());
    QCOMPARE(int(slotBox->value()), 5);
    QCOMPARE(replaces->text(), QStringLiteral("05 Toggle Stabs"));
    QCOMPARE(nameField->text(), QStringLiteral("Toggle Stabs"));
    // Escape closes the dialog without saving, so the file keeps its "05" key for the next part.
    QTest::keyClick(nameField, Qt::Key_Escape);
    QVERIFY(!saveDialog->isVisible());

    presets->slotSelectScene(QStringLiteral("1 Open Chords"));
    CHECKED(openSaveDialog());
    // The click moves the keyboard from the name field into the slot box.
    QTest::mouseClick(slotBox->lineEditObj(), Qt::LeftButton);
    QTest::keyClicks(slotBox->lineEditObj(), QStringLiteral("5"));
    // Return in the slot box saves and closes the dialog.
    QTest::keyClick(slotBox->lineEditObj(), Qt::Key_Return);
    QVERIFY(!saveDialog->isVisible());
    QCOMPARE(replaces->text(), QStringLiteral("05 Toggle Stabs"));
    const QByteArray saved = readFile(presetFile());
    // After the save, no key "05" is left: the write into slot 5 took the place of the "05" entry.
    QVERIFY(!saved.contains(R"("05")"));
    // Slot 5 now holds scene 1 as it was saved, so its text equals slot 1's byte for byte.
    QCOMPARE(slotTexts(saved).value(QStringLiteral("5")), slotTexts(saved).value(QStringLiteral("1")));
}

void TestDialogs::firmwareStatesShowOnlyTheirButtons_data()
{
    // Each row plays its steps in order. "still old after update" goes old, Update, old again: the
    // dialog shows Update and Cancel again, and one image has reached the device.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("buttons"); // the visible ones: U(pdate), C(ancel), X (close)
    QTest::addColumn<int>("imagesSent");

    const QString needed = QStringLiteral("Firmware Update Needed");
    const QString updated = QStringLiteral("Firmware Updated");
    QTest::newRow("update needed") << QStringList{"old"} << true << needed << "UC" << 0;
    QTest::newRow("updating") << QStringList{"old", "update"} << true << "WARNING!"
                              << "" << 1;
    QTest::newRow("updated") << QStringList{"old", "update", "good"} << true << updated << "X" << 1;
    QTest::newRow("device gone before update")
        << QStringList{"old", "unplug", "update"} << true << "Update Not Sent"
        << "X" << 0;
    QTest::newRow("no answer in time") << QStringList{"old", "update", "timeout"} << true << "Not Confirmed"
                                       << "X" << 1;
    // A good status while the dialog is up turns it to Updated without any image being sent.
    QTest::newRow("good while offered") << QStringList{"old", "good"} << true << updated << "X" << 0;
    QTest::newRow("good while hidden") << QStringList{"good"} << false << updated << "X" << 0;
    // Each step is in order: old, Update, old. A second old status returns the dialog to its first
    // state, though one image was already sent.
    QTest::newRow("still old after update")
        << QStringList{"old", "update", "old"} << true << needed << "UC" << 1;
    QTest::newRow("cancel") << QStringList{"old", "cancel"} << false << needed << "UC" << 0;
    QTest::newRow("close") << QStringList{"old", "update", "good", "close"} << false << updated << "X" << 1;
}

void TestDialogs::firmwareStatesShowOnlyTheirButtons()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, shown);
    QFETCH(QString, title);
    QFETCH(QString, buttons);
    QFETCH(int, imagesSent);

    // A new manager and output for each row; the device keeps its ports across rows.
    FWupdateManager manager;
    MidiAPdeviceOut output;
    // QVERIFY catches a signature mismatch, which a string connection reports only at run time.
    QVERIFY(connect(&manager, SIGNAL(sigSysexTx(char*, int)), &output, SLOT(slotSysexTx(char*, int))));
    manager.setDeviceOutput(&output);
    // Firmware 21 marked old is what the device reports.
    device->setFirmware(21, true, QStringLiteral("old"));
    devicePorts->plugIn(); // the output opens the device's port
    QVERIFY(output.isOpen());

    FirmwareUpdateDialog dialog;
    // The form is set up with the main window, which the "old" step uses as the reference for the
    // dialog's position.
    dialog.setupWindowForm(mainWindow.get());
    dialog.setupWindowConnections(&manager);
    // Looks up widgets by object name; this returns null for a missing name.
    auto widget = [&dialog](const char* name) { return dialog.findChild<QWidget*>(QLatin1String(name)); };

    // Records log lines from here on; the check after the loop reads them.
    LogRecorder log;
    for (const QString& step : std::as_const(steps)) {
        if (step == "old") {
            manager.slotFirmwareStatus(21, true, QStringLiteral("old"));
            // The position is checked at every "old" step, so a repeated status must keep the
            // dialog in place.
            QCOMPARE(dialog.pos(), mainWindow->pos() + QPoint(180, 230));
        } else if (step == "good") {
            manager.slotFirmwareStatus(22, true, QStringLiteral("1.0"));
        } else if (step == "update") {
            CHECKED(click(widget("updateButtonButton")));
        } else if (step == "unplug") {
            devicePorts->unplug();
            QVERIFY(!output.isOpen());
        } else if (step == "timeout") {
            // The confirm timer must already run with its set interval after Update.
            QVERIFY(dialog.confirmTimer()->isActive());
            QCOMPARE(dialog.confirmTimer()->interval(), FirmwareUpdateDialog::kConfirmWaitMs);
            // Calling the slot directly avoids waiting the full kConfirmWaitMs.
            dialog.slotUpdateNotConfirmed(); // what the timer's timeout runs
        } else if (step == "cancel") {
            CHECKED(click(widget("cancelButtonButton")));
        } else if (step == "close") {
            CHECKED(click(widget("closeButtonButton")));
        }
    }

    QCOMPARE(dialog.isVisible(), shown);
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("firmwareUpdateTitle"))->text(), title);
    // Each button is drawn with three widgets: two pictures and the button itself.
    struct Skin
    {
        char letter;
        const char* parts[3];
    };
    const Skin skins[] = {
        {'U', {"updateButtonUxPix1", "updateButtonUxPix2", "updateButtonButton"}},
        {'C', {"cancelButtonUxPix1", "cancelButtonUxPix2", "cancelButtonButton"}},
        {'X', {"closeButtonUxPix1", "closeButtonUxPix2", "closeButtonButton"}},
    };
    QString visible;
    for (const Skin& skin : skins) {
        // isVisibleTo the dialog tells each button's own state even for rows where the dialog
        // itself is hidden.
        const bool outer = widget(skin.parts[0])->isVisibleTo(&dialog);
        for (const char* part : skin.parts)
            QCOMPARE(widget(part)->isVisibleTo(&dialog), outer); // a skin shows or hides whole
        if (outer)
            visible += QLatin1Char(skin.letter);
    }
    QCOMPARE(visible, buttons);
    // The timer runs only in the Updating state; running in any other state fails here.
    QCOMPARE(dialog.confirmTimer()->isActive(), dialog.state() == FirmwareUpdateDialog::Updating);

    // What reached the device: the whole image in one message, or nothing.
    int images = 0;
    // Every event must be a firmware image of 176 packets, so a partial or split image fails.
    for (const SimEvent& event : device->events()) {
        QCOMPARE(event.kind, SimEvent::Firmware);
        QCOMPARE(event.packets, 176);
        ++images;
    }
    QCOMPARE(images, imagesSent);
    // The log line must appear exactly in the rows that unplug the device, and in no others.
    QCOMPARE(log.lines.contains("FWupdateManager: the device output is not open, the firmware was not sent"),
             steps.contains("unplug"));
}

void TestDialogs::dialogsLetTheProgramEnd_data()
{
    QTest::addColumn<bool>("firmware");
    QTest::newRow("save dialog") << false;
    QTest::newRow("firmware dialog") << true;
}

// Closing the main window ends the program even while a dialog is up.
void TestDialogs::dialogsLetTheProgramEnd()
{
    QFETCH(bool, firmware);

    // One owner for either dialog; it is deleted when the test returns, before cleanup resets the
    // main window.
    std::unique_ptr<QWidget> dialog;
    if (firmware) {
        auto* fw = new FirmwareUpdateDialog;
        dialog.reset(fw);
        fw->setupWindowForm(mainWindow.get());
        // No manager is given; only slotFirmwareOld is called, which shows the dialog.
        fw->setupWindowConnections(nullptr);
        fw->slotFirmwareOld();
    } else {
        auto* save = new SaveDialog;
        dialog.reset(save);
        save->setupWindowForm();
        save->setupWindowConnections(nullptr, nullptr, mainWindow.get());
        save->openWindow();
    }
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->isModal());

    // The application tells of its last window only while its event loop runs.
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    // Zero-delay timers fire only once exec runs the loop; the checks above run before it.
    QTimer closeMain;
    closeMain.setSingleShot(true);
    connect(&closeMain, &QTimer::timeout, mainWindow.get(), &QWidget::close);
    // Ends the loop also when the program would have stayed; exit(), unlike quit(), closes no window.
    QTimer endLoop;
    endLoop.setSingleShot(true);
    connect(&endLoop, &QTimer::timeout, qApp, [] { QCoreApplication::exit(0); });
    // Both timers are started before exec, so exec returns even if closing the main window would
    // not end it.
    closeMain.start(0);
    endLoop.start(0);
    // exec returns when the last window closing quits the application, or when endLoop calls exit.
    QApplication::exec();
    // A count of one means closing the main window counted as closing the last window, with the
    // modal dialog still shown.
    QCOMPARE(lastClosed.count(), 1);
}

// Creates the application object and runs every private slot of TestDialogs as a test.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
