// What the front panel and the editor's boxes show around a rename and at start, in the running editor: the
// real program in a real X window under a window manager (openbox), driven by mouse and keyboard, read from
// the screen and from its boxes as a user reads them.
#include "drawnpanel.h"
#include "editorprocess.h"
#include "presetfiles.h"
#include "smalldisk.h"

#include <QtTest>

#include <memory>

#include <xcb/xcb.h>

namespace {

const QString kBoxTitle = QStringLiteral("Tarsin Editor");

// Whether a window manager has taken the test's display: it announces itself on the root window.
bool windowManagerRuns()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    bool runs = false;
    if (!xcb_connection_has_error(connection)) {
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        if (atom && atom->atom != XCB_ATOM_NONE) {
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1),
                nullptr);
            runs = reply && xcb_get_property_value_length(reply) == 4;
            free(reply);
        }
        free(atom);
    }
    xcb_disconnect(connection);
    return runs;
}

QString text(const QRect& r)
{
    return QStringLiteral("(%1, %2) %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestPanelRoads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void renameShowsTheNewEntryOnThePanel_data();
    void renameShowsTheNewEntryOnThePanel();
    void startupBoxStandsOverTheWindow_data();
    void startupBoxStandsOverTheWindow();

private:
    QPoint onPanel(EditorProcess& editor, WId mainWindow, const QString& name)
    {
        return editor.frontPanelOrigin(mainWindow) + m_panel.center(name);
    }
    static QString log(EditorProcess& editor) { return editor.lines().join(QLatin1Char('\n')); }

    FrontPanelMap m_panel;
};

void TestPanelRoads::initTestCase()
{
    QVERIFY(m_panel.isValid());
    // Where the boxes stand is the window manager's doing as much as the editor's: without one, the test
    // would prove nothing about it.
    QVERIFY2(windowManagerRuns(), "no window manager runs on the display (TARSIN_WINDOW_MANAGER=openbox)");
}

void TestPanelRoads::renameShowsTheNewEntryOnThePanel_data()
{
    QTest::addColumn<bool>("pickAgain"); // the renamed entry picked in the scene menu before the edit
    QTest::addColumn<QString>("answer"); // the key pressed in the question at quit
    QTest::addColumn<bool>("saved");     // whether the edit made after the rename is in the file

    QTest::newRow("picked again, then Discard") << true << "d" << false;
    QTest::newRow("edited straight away, then Save") << false << "Return" << true;
}

// SAVE, a new name, Return: the scene keeps its slot under the new name, and everything that names the
// selected scene says so at once: the panel's label, the scene menu, the file, and the question at quit,
// whose Save stores the scene under the entry it names.
void TestPanelRoads::renameShowsTheNewEntryOnThePanel()
{
    QFETCH(bool, pickAgain);
    QFETCH(QString, answer);
    QFETCH(bool, saved);

    DrawnPanel panel;
    QVERIFY(panel.isValid());
    const QString before = QStringLiteral("1 Open Chords");
    const QString after = QStringLiteral("1 My Chords");
    const QStringList texts{before, after};

    EditorProcess editor;
    QVERIFY2(editor.start({QStringLiteral("TARSIN_MIDI=none")}), qPrintable(editor.error()));
    const WId mainWindow = editor.mainWindow();
    QVERIFY2(mainWindow, qPrintable(log(editor)));
    const QByteArray document = PresetFiles::read(editor.presetFile());
    QTRY_COMPARE(panel.sceneShown(editor, mainWindow, texts), before);

    QVERIFY(editor.click(mainWindow, onPanel(editor, mainWindow, QStringLiteral("saveButton"))));
    const WId dialog = editor.waitForWindowOfSize(EditorWindows::kDialog);
    QVERIFY2(dialog, qPrintable(log(editor)));
    QVERIFY2(editor.waitForFocus(dialog), qPrintable(editor.error()));
    // The proposed name is selected: typing replaces it.
    QVERIFY(editor.type(QStringLiteral("My Chords")));
    QVERIFY(editor.key({QStringLiteral("Return")}));
    QVERIFY(editor.waitUntilGone(dialog));

    const QString renamed = QStringLiteral("pattrstorage/slots/1/name: [\"Open Chords\"] -> [\"My Chords\"]");
    QTRY_COMPARE(PresetFiles::changes(document, PresetFiles::read(editor.presetFile())),
                 QStringList{renamed});
    QTRY_COMPARE(panel.sceneShown(editor, mainWindow, texts), after);
    if (pickAgain)
        QVERIFY(!editor.screenshot(mainWindow, QStringLiteral("rename-panel-label")).isEmpty());

    if (pickAgain) {
        // The menu's first entry is the renamed scene: picking it shows it again.
        QVERIFY(editor.openMenu(mainWindow, onPanel(editor, mainWindow, QStringLiteral("fpSceneMenu"))));
        QVERIFY(editor.key({QStringLiteral("Down"), QStringLiteral("Return")}));
        QTRY_COMPARE(panel.sceneShown(editor, mainWindow, texts), after);
    }

    // An edit, then a close: the question names the scene as the label does.
    QVERIFY(editor.click(mainWindow,
                         onPanel(editor, mainWindow, QStringLiteral("voiceSettingsA/transpNumEdit"))));
    QVERIFY(editor.type(QStringLiteral("5")));
    QVERIFY(editor.key({QStringLiteral("Return")}));
    QVERIFY(editor.close(mainWindow));
    const WId question = editor.waitForWindow(QStringLiteral("Unsaved Changes"));
    QVERIFY2(question, qPrintable(log(editor)));
    const QString asked = editor.boxText(question);
    QVERIFY2(asked.contains(QStringLiteral("The scene \"%1\" has unsaved changes.").arg(after)),
             qPrintable(asked + QLatin1Char('\n') + editor.error()));
    QCOMPARE(panel.sceneShown(editor, mainWindow, texts), after);
    QVERIFY(editor.key({answer}));
    QVERIFY2(editor.waitForExit(), qPrintable(editor.error()));
    QStringList changes{renamed};
    if (saved)
        changes.prepend(QStringLiteral("pattrstorage/slots/1/Voice_Settings_A::/Transpose: [0] -> [5]"));
    const QStringList written = PresetFiles::changes(document, PresetFiles::read(editor.presetFile()));
    QVERIFY2(written == changes, qPrintable(written.join(QLatin1Char('\n'))));
}

void TestPanelRoads::startupBoxStandsOverTheWindow_data()
{
    // In the presets folder: made a link to a file that is not there, or, at the first start on a disk with
    // 12 KiB free, the sample that does not fit.
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("fullDisk");
    // In the box (the whole box at the first start on a full disk); <presets> stands for the presets folder.
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("screenshot");

    QTest::newRow("document linked to nothing")
        << "tarsin.json" << false << "/presets/moved-away.json, which leads to no file"
        << "startup-box-over-window";
    QTest::newRow("setlist linked to nothing")
        << "setlist.json" << false << "/presets/moved-away.json, which leads to no file"
        << "";
    // All the box says: the reason stands in place of the plain note that no presets were found.
    QTest::newRow("first start on a full disk")
        << "tarsin.json" << true
        << "Tarsin Editor\nThe editor could not make <presets>tarsin.json from its sample presets: the disk "
           "is "
           "full.\n\nOnce the disk has room, start the editor again: it makes the files that are "
           "missing.\nOK   "
        << "startup-box-full-disk";
}

// A file the editor cannot read at start is said in a box that the window manager shows over the main
// window, where the user looks, not at a corner of the screen.
void TestPanelRoads::startupBoxStandsOverTheWindow()
{
    QFETCH(QString, file);
    QFETCH(bool, fullDisk);
    QFETCH(QString, said);
    QFETCH(QString, screenshot);

    EditorProcess editor;
    QStringList environment{QStringLiteral("TARSIN_MIDI=none")};
    std::unique_ptr<SmallDisk> disk;
    QString presets = editor.dataFolder() + QStringLiteral("/presets/");
    if (fullDisk) {
        disk = std::make_unique<SmallDisk>();
        if (!disk->ok())
            QSKIP(qPrintable(disk->why()));
        QVERIFY(disk->fill(12 * 1024));
        // The editor seeds its data folder there itself.
        editor.setSeeding(false);
        environment << QStringLiteral("XDG_DATA_HOME=") + disk->path();
        presets = disk->path() + QStringLiteral("/tarsin-editor/presets/");
        said.replace(QStringLiteral("<presets>"), presets);
    } else {
        QVERIFY2(editor.seed(), qPrintable(editor.error()));
        QVERIFY(QFile::remove(presets + file));
        QVERIFY(QFile::link(QStringLiteral("moved-away.json"), presets + file));
    }

    QVERIFY2(editor.start(environment), qPrintable(editor.error()));
    const WId window = editor.mainWindow();
    QVERIFY2(window, qPrintable(log(editor)));
    // The first window to come is the main window: no box stood before it, the one of a missing document
    // among them.
    QVERIFY2(editor.geometry(window).width() >= 618 && editor.geometry(window).height() >= 720,
             qPrintable(editor.boxText(window) + log(editor)));
    const WId box = editor.waitForWindow(kBoxTitle, 120000, {window});
    QVERIFY2(box, qPrintable(log(editor)));
    QCOMPARE(editor.transientFor(box), window);

    // Both as the window manager placed them.
    QRect main;
    QRect shown;
    const bool over = QTest::qWaitFor(
        [&] {
            main = editor.geometry(window);
            shown = editor.geometry(box);
            return main.contains(shown.center());
        },
        60000);
    QVERIFY2(over, qPrintable(QStringLiteral("box at %1, main window at %2").arg(text(shown), text(main))));
    QVERIFY(editor.isStackedAbove(box, window));
    if (!screenshot.isEmpty())
        QVERIFY(!editor.screenshotOfScreen(main.united(shown), screenshot).isEmpty());

    const QString boxSays = editor.boxText(box);
    QVERIFY2(boxSays.startsWith(kBoxTitle + QLatin1Char('\n')), qPrintable(boxSays + editor.error()));
    if (fullDisk)
        QCOMPARE(boxSays, said);
    else
        QVERIFY2(boxSays.contains(said), qPrintable(boxSays + QLatin1Char('\n') + editor.error()));
    QVERIFY(editor.close(box));
    QVERIFY(editor.waitUntilGone(box));
    // No second box follows: one would hold the close below, and the editor would not end.
    QVERIFY(editor.close(window));
    QVERIFY2(editor.waitForExit(), qPrintable(editor.error()));
    if (fullDisk) {
        // What fitted was made; of the document nothing is left behind.
        QCOMPARE(QDir(presets).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("setlist.json")});
    }
}

QTEST_MAIN(TestPanelRoads)
#include "tst_panelroads.moc"
