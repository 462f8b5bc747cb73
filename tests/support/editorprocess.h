#pragma once

// The real editor as a child process in the test's X display (run the test with the WINDOW option), driven
// the way a user drives it: mouse and keyboard through the X server's test extension (xdotool), the close
// button through the window manager's protocol, and screenshots of its windows.
//
//   EditorProcess editor;
//   QVERIFY2(editor.start(), qPrintable(editor.error()));
//   const WId window = editor.mainWindow();
//   editor.click(window, editor.frontPanelOrigin(window) + QPoint(120, 30));
//   QVERIFY(editor.waitForLine(QRegularExpression("^about to quit$")));
//
// Each editor works in a data folder of its own, seeded from the checkout's sample presets, with its own
// home folder, so no test reads or writes the user's files.

#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>

class EditorProcess
{
public:
    struct Window
    {
        WId id = 0;
        QRect geometry; // in root-window coordinates
        QString title;
    };

    // The editor of this build, or another program that behaves like it.
    explicit EditorProcess(const QString& program = {});
    ~EditorProcess();
    EditorProcess(const EditorProcess&) = delete;
    EditorProcess& operator=(const EditorProcess&) = delete;

    // Seeds the data folder (unless seed() ran already or seeding is off) and starts the editor with
    // TARSIN_MIDI=jack and the test's JACK server, plus `environment` (NAME=value entries, which win).
    bool start(const QStringList& environment = {});
    // Off: the editor finds its data folder empty and seeds it itself.
    void setSeeding(bool on) { m_seeding = on; }
    // On: the editor is held to file permissions even when the test runs as root, whose right to override
    // them it then starts without; a folder of mode 0555 (ReadOnlyFolder) refuses it new files, and a file
    // of mode 000 cannot be read.
    void setBoundByPermissions(bool on) { m_boundByPermissions = on; }
    // The folder the editor is started from; by default the scratch folder above its data folder.
    void setWorkingFolder(const QString& folder) { m_workingFolder = folder; }
    // Copies the checkout's sample presets, or the given files, into the data folder's "presets".
    bool seed(const QString& presetFile = {}, const QString& setlistFile = {});
    QString error() const { return m_error; }

    // The folder the editor works in, which holds "presets/tarsin.json" and "presets/setlist.json".
    QString dataFolder() const;
    QString presetFile() const { return dataFolder() + QStringLiteral("/presets/tarsin.json"); }
    QString setlistFile() const { return dataFolder() + QStringLiteral("/presets/setlist.json"); }
    qint64 processId() const { return m_process.processId(); }

    // What the editor printed (standard output and its log), one entry a line.
    QStringList lines();
    // Waits until a line printed after `from` (an index into lines()) matches; returns its index or -1.
    int waitForLine(const QRegularExpression& pattern, int timeoutMs = 60000, int from = 0);
    int lineCount() { return lines().size(); }

    // The editor's visible top-level windows, and its main window once shown (0 after the timeout). The
    // bounds of the waits for what comes at start and at the end are wide: under the sanitizers on a loaded
    // machine the editor took past 30 s to show its window. A window is shown once mapped: the editor takes
    // its first frame's events before any click or key that follows, since the X server sends a window's
    // events in order, but a picture taken at once may come before that frame.
    QList<Window> windows();
    WId mainWindow(int timeoutMs = 120000);
    // The first visible window of the editor whose title contains `title`, other than those in `except`
    // (0 after the timeout). Every window's title ends in the application's name, so a message box titled
    // only by it is told from the editor's own windows by leaving those out.
    WId waitForWindow(const QString& title, int timeoutMs = 120000, const QList<WId>& except = {});
    // The first visible window of the editor of exactly this size (0 after the timeout): the dialogs and the
    // setlist window have fixed sizes (see EditorWindows).
    WId waitForWindowOfSize(QSize size, int timeoutMs = 120000);
    bool isShown(WId window);
    // Waits until the window holds the keyboard focus, which the editor gives a dialog or a box once it is
    // shown: keys pressed before that go to whatever window had the focus, or lay under the pointer.
    //   QVERIFY(editor.waitForFocus(question) && editor.key({QStringLiteral("alt+d")}));
    bool waitForFocus(WId window, int timeoutMs = 120000);
    // What a message box says, as a user reads it: the box is given the keyboard focus and copies itself
    // with Ctrl+C, and the test reads the clipboard of its display. One line each for the title, the text,
    // the informative text and the buttons' labels (separated by three blanks); empty when nothing came.
    QString boxText(WId box, int timeoutMs = 60000);
    // Waits until the window is no longer shown.
    bool waitUntilGone(WId window, int timeoutMs = 60000);
    QRect geometry(WId window);
    // Where the central widget, the front panel, starts in the main window: below the menu bar.
    QPoint frontPanelOrigin(WId mainWindow);

    // Input in window coordinates. Keys are xdotool key names ("Return", "Down", "ctrl+a").
    bool click(WId window, QPoint at);
    bool press(WId window, QPoint at);
    bool release(WId window, QPoint at);
    // Presses at `from` and moves by `step` at a time, as a hand that goes on until it sees what it wants,
    // then lets go: true once `done` holds. A widget that counts motions (a knob) sees several motions of a
    // busy editor as one, so a fixed path may turn it not at all; `done` reads the widget's value as the
    // window shows it, since a change of its pixels alone can be the window's first frame coming in.
    bool dragUntil(WId window, QPoint from, QPoint step, const std::function<bool()>& done,
                   int maxSteps = 60);
    bool key(const QStringList& keys);
    // Clicks a menu and waits until its popup shows, so that the keys that follow reach the popup.
    bool openMenu(WId window, QPoint at, int timeoutMs = 60000);
    bool type(const QString& text);

    // A picture of the window as the X server shows it, and the same saved as <name>.png in the screenshot
    // folder (TARSIN_SCREENSHOT_DIR); returns the file's path, empty when it failed.
    QImage grab(WId window);
    QString screenshot(WId window, const QString& name);

    // What the window tells the desktop about itself and where it stands among the windows on the screen.
    // The window it is transient for (WM_TRANSIENT_FOR), 0 for none.
    WId transientFor(WId window);
    // The names of the window types it asks for (_NET_WM_WINDOW_TYPE), "_NET_WM_WINDOW_TYPE_DIALOG"...
    QStringList windowTypes(WId window);
    // Whether `upper` is stacked above `lower` (or above the frame a window manager put it in).
    bool isStackedAbove(WId upper, WId lower);
    // A picture of an area of the screen, whichever windows show there, saved as <name>.png in the
    // screenshot folder; returns the file's path, empty when it failed.
    QString screenshotOfScreen(QRect area, const QString& name);

    // Asks the window to close as its close button would; the editor quits when its main window closes.
    bool close(WId window);
    bool waitForFinished(int timeoutMs = 60000);
    // Waits until the editor has ended normally with `code`. When it has not, it prints the editor's whole
    // output (printOutput) and error() says what went wrong: a report of an abort, a sanitizer's among them,
    // can stand hundreds of lines deep in the output, past the 1 KB that QtTest keeps of a failure's message.
    //   QVERIFY2(editor.waitForExit(), qPrintable(editor.error()));
    bool waitForExit(int code = 0, int timeoutMs = 60000);
    // Prints everything the editor said to standard error, line by line, between two lines that name the
    // program and `why`; only once for one editor. The destructor does it for a test that failed.
    void printOutput(const QString& why);
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

private:
    bool xdotool(const QStringList& arguments, QByteArray* output = nullptr);
    void readLines();

    QString m_program;
    QTemporaryDir m_root;
    QProcess m_process;
    QByteArray m_partial;
    QStringList m_lines;
    QString m_error;
    bool m_seeded = false;
    bool m_seeding = true;
    bool m_boundByPermissions = false;
    bool m_outputPrinted = false;
    qint64 m_pid = 0; // kept for the output's heading: the process forgets it when it ends
    QString m_workingFolder;
};

// The editor's windows besides the main window, with their fixed sizes and the places of their buttons in
// window coordinates.
namespace EditorWindows {
constexpr QSize kDialog(286, 145); // the save dialog and the firmware dialog
constexpr QSize kSetlist(662, 752);
constexpr QPoint kSaveDialogCancel(104, 111);
constexpr QPoint kSaveDialogSave(184, 111);
constexpr QPoint kSaveDialogName(174, 31);     // the name field
constexpr QPoint kSaveDialogLocation(133, 55); // the slot box
} // namespace EditorWindows

// The front panel's form loaded in the test, to find where a named widget of the running editor lies: both
// come from the same embedded form, so a widget's place in this copy is its place in the editor's window.
// Names inside a sub-form are written "holder/name" ("modline_3/gainNumEdit").
class FrontPanelMap
{
public:
    FrontPanelMap();
    ~FrontPanelMap();
    bool isValid() const { return m_panel != nullptr; }
    // The widget's rectangle in front-panel coordinates; null when there is no such widget.
    QRect rect(const QString& path) const;
    QPoint center(const QString& path) const { return rect(path).center(); }

private:
    QWidget* m_panel = nullptr;
};
