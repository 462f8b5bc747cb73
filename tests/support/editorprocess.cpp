/*
 * Runs the editor under test as a child process and watches and drives it from outside. start()
 * gives it a private home, config and data tree under m_root, seeding the preset and setlist files
 * there first unless a test did so. The editor's merged output is taken in by readLines() into
 * whole lines, which lines(), waitForLine(), waitForFinished() and printOutput() read. Its windows
 * are found and acted on through the xdotool program, with raw XCB requests for what xdotool does
 * not report. Failures leave a reason in m_error. The destructor kills a still-running editor and
 * prints its output if the test failed. FrontPanelMap loads the front panel form alone to locate
 * its widgets in panel coordinates.
 */
#include "editorprocess.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QUiLoader>
#include <QtTest>

#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <xcb/xcb.h>

#include <cstdio>

namespace {

// Height in pixels of the front panel at the bottom of the main window; frontPanelOrigin()
// subtracts it from the window's height.
constexpr int kPanelHeight = 720;

// With only_if_exists 0 the server creates the atom if it is new, so only a failed request gives
// XCB_ATOM_NONE. The reply is allocated by xcb and is the caller's to free.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// One connection to the test's X display for a few requests.
class XConnection
{
public:
    // xcb_connect with null arguments opens the display named by DISPLAY. It returns a connection
    // object even on failure, so isValid() must be checked before use and the destructor always
    // disconnects.
    XConnection() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~XConnection() { xcb_disconnect(m_connection); }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;
    bool isValid() const { return !xcb_connection_has_error(m_connection); }
    xcb_connection_t* get() const { return m_connection; }

    // The values of a property made of 32-bit items (windows, atoms); empty when it is not set.
    QList<quint32> property(WId window, const char* name, xcb_atom_t type)
    {
        QList<quint32> values;
        // The length argument 64 is in 32-bit units, so at most 64 items are read. The value
        // length is in bytes, hence the division by 4. A reply of another format gives an empty
        // list.
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, 0, xcb_window_t(window),
                                                    internAtom(m_connection, name), type, 0, 64),
                                   nullptr);
        if (reply && reply->format == 32) {
            const auto* items = static_cast<const quint32*>(xcb_get_property_value(reply));
            for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
                values << items[i];
        }
        free(reply);
        return values;
    }

    // The window's root and parent; false when the window is gone.
    bool tree(xcb_window_t window, xcb_window_t* root, xcb_window_t* parent)
    {
        xcb_query_tree_reply_t* reply =
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
        if (!reply)
            return false;
        *root = reply->root;
        *parent = reply->parent;
        free(reply);
        return true;
    }

    // The child of the root that holds `window`: itself without a window manager, else the frame it made.
    xcb_window_t topLevel(WId window)
    {
        // Climbs from the window to its parents until the parent is the root. For a client window
        // C inside a frame F whose parent is the root, it returns F. A window that is gone gives
        // XCB_WINDOW_NONE.
        xcb_window_t current = xcb_window_t(window);
        xcb_window_t root = XCB_WINDOW_NONE;
        xcb_window_t parent = XCB_WINDOW_NONE;
        while (tree(current, &root, &parent)) {
            if (parent == root)
                return current;
            current = parent;
        }
        return XCB_WINDOW_NONE;
    }

    // The children of the root, from the bottom of the stack to the top.
    QList<xcb_window_t> stack()
    {
        QList<xcb_window_t> windows;
        // Only the first screen's root is used. Query-tree children come in stacking order, bottom
        // first, which isStackedAbove() relies on.
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_query_tree_reply_t* reply =
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, root), nullptr);
        if (reply) {
            const xcb_window_t* ids = xcb_query_tree_children(reply);
            windows = QList<xcb_window_t>(ids, ids + xcb_query_tree_children_length(reply));
        }
        free(reply);
        return windows;
    }

private:
    xcb_connection_t* m_connection;
};

} // namespace

// An empty program means the editor built with the tests, at the path fixed when they were
// compiled.
EditorProcess::EditorProcess(const QString& program)
    : m_program(program.isEmpty() ? QStringLiteral(TARSIN_EDITOR_PATH) : program)
{
    // Merging puts the editor's standard error into the same stream, so the debug lines that Qt's
    // default handler writes there reach readLines().
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // An aborted test takes its editor with it.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// Waits at most 5 s for the kill to end the process.
EditorProcess::~EditorProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // Whatever step failed, the editor's own words may say why.
    if (QTest::currentTestFailed())
        printOutput(QStringLiteral("the test failed"));
}

QString EditorProcess::dataFolder() const
{
    // The same folder the editor derives from XDG_DATA_HOME, which start() sets to m_root's
    // "data".
    return m_root.path() + QStringLiteral("/data/tarsin-editor");
}

// Copies a preset file and a setlist file into the data folder, using the sample files of the
// source tree for any argument left empty. Sets m_seeded on success so start() does not seed
// again.
bool EditorProcess::seed(const QString& presetFile, const QString& setlistFile)
{
    const QString presets = dataFolder() + QStringLiteral("/presets");
    if (!m_root.isValid() || !QDir().mkpath(presets)) {
        m_error = QStringLiteral("cannot make the data folder %1").arg(presets);
        return false;
    }
    const QString samples = QStringLiteral(TARSIN_SOURCE_DIR "/presets/");
    const QString sources[] = {presetFile.isEmpty() ? samples + QStringLiteral("tarsin.json") : presetFile,
                               setlistFile.isEmpty() ? samples + QStringLiteral("setlist.json")
                                                     : setlistFile};
    const QString targets[] = {this->presetFile(), this->setlistFile()};
    for (int i = 0; i < 2; ++i) {
        // Removed first because QFile::copy does not overwrite an existing file.
        QFile::remove(targets[i]);
        if (!QFile::copy(sources[i], targets[i])) {
            m_error = QStringLiteral("cannot copy %1 to %2").arg(sources[i], targets[i]);
            return false;
        }
        // The copies get owner read and write whatever the source's mode was.
        QFile::setPermissions(targets[i], QFile::ReadOwner | QFile::WriteOwner);
    }
    m_seeded = true;
    return true;
}

bool EditorProcess::start(const QStringList& environment)
{
    // Seeds with the sample files only when seeding is wanted and no earlier seed() call
    // succeeded, so a test that seeded its own files keeps them.
    if (m_seeding && !m_seeded && !seed())
        return false;
    QDir().mkpath(m_root.path() + QStringLiteral("/home/.config"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_root.path() + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root.path() + QStringLiteral("/home/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_root.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("TARSIN_MIDI"), QStringLiteral("jack"));
    // The tests follow the editor by its debug lines, which are off unless asked for; the listing of the
    // system's fonts no test reads, and it is made only when asked for.
    env.insert(QStringLiteral("QT_LOGGING_RULES"),
               QStringLiteral("tarsin.*.debug=true;tarsin.editor.fonts.debug=false"));
    // Each entry is "NAME=value" and overrides the system environment; "TARSIN_X=1" sets TARSIN_X
    // to 1. An entry with no '=' gives left(-1) and mid(0), both the whole entry, as name and
    // value.
    for (const QString& entry : environment) {
        const int equals = entry.indexOf(QLatin1Char('='));
        env.insert(entry.left(equals), entry.mid(equals + 1));
    }
    m_process.setProcessEnvironment(env);
    // Anywhere but the data folder: the editor finds that itself.
    m_process.setWorkingDirectory(m_workingFolder.isEmpty() ? m_root.path() : m_workingFolder);
    // This replaces the constructor's modifier, so it must repeat the death signal. Both run in
    // the child between fork and exec.
    if (m_boundByPermissions) {
        // Out of the bounding set, the right is not regained when the editor's program is executed.
        m_process.setChildProcessModifier([] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
            // Root reads any file through this one: a file of mode 000 is unreadable only without it.
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
        });
    }
    m_process.start(m_program, {});
    // Waits up to 10 s for the editor to start.
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("%1 did not start: %2").arg(m_program, m_process.errorString());
        return false;
    }
    // Kept because processId() reads 0 once the process has ended, and printOutput() still names
    // it then.
    m_pid = m_process.processId();
    return true;
}

// Bytes stay in m_partial until a newline arrives, and only whole lines are decoded. This keeps a
// UTF-8 character from being split across two reads. For example, "ab\ncd" adds "ab" to m_lines
// and leaves "cd" waiting. Lines are only appended, so their indices stay valid for waitForLine().
void EditorProcess::readLines()
{
    m_partial += m_process.readAll();
    int end = 0;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        m_lines << QString::fromUtf8(m_partial.left(end));
        m_partial.remove(0, end + 1);
    }
}

QStringList EditorProcess::lines()
{
    readLines();
    return m_lines;
}

// Returns the index of the first line at or after `from` that matches, or -1 on timeout or when
// the editor has ended with nothing left to read. To find the next match, a caller passes the last
// index plus one. `next` persists across looks, so each line is tested once. The first look runs
// before qWaitFor, so a line already there costs no wait. qWaitFor runs the event loop, which is
// what lets QProcess take in more output between looks.
int EditorProcess::waitForLine(const QRegularExpression& pattern, int timeoutMs, int from)
{
    int found = -1;
    int next = from;
    auto look = [&] {
        readLines();
        for (; next < m_lines.size(); ++next) {
            if (pattern.match(m_lines.at(next)).hasMatch()) {
                found = next;
                return true;
            }
        }
        return m_process.state() == QProcess::NotRunning && m_process.bytesAvailable() == 0;
    };
    if (!look())
        (void)QTest::qWaitFor(look, timeoutMs);
    return found;
}

// Runs xdotool for at most 10 s. A timeout or crash sets m_error; a non-zero exit only returns
// false, since some commands use it as an answer.
bool EditorProcess::xdotool(const QStringList& arguments, QByteArray* output)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit) {
        m_error = QStringLiteral("xdotool %1 did not finish").arg(arguments.join(QLatin1Char(' ')));
        return false;
    }
    if (output)
        *output = tool.readAllStandardOutput();
    // Let the editor see the events before the test looks at their effect.
    QTest::qWait(30);
    return tool.exitCode() == 0;
}

// Parses the KEY=value lines of xdotool's shell output; "WIDTH=800" stores 800 under "WIDTH". Keys
// that are missing read as 0.
QRect EditorProcess::geometry(WId window)
{
    QByteArray text;
    if (!xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::number(window)},
                 &text))
        return {};
    QHash<QString, int> values;
    for (const QByteArray& line : text.split('\n')) {
        const int equals = line.indexOf('=');
        if (equals > 0)
            values.insert(QString::fromLatin1(line.left(equals)), line.mid(equals + 1).toInt());
    }
    return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                 values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
}

// Lists the visible windows of the editor's process, one id per line of xdotool's output. The
// geometry and title of each are asked for separately.
QList<EditorProcess::Window> EditorProcess::windows()
{
    QList<Window> found;
    QByteArray ids;
    // xdotool exits 1 when nothing matches, which is an answer too.
    xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
             QString::number(m_process.processId())},
            &ids);
    for (const QByteArray& id : ids.split('\n')) {
        if (id.trimmed().isEmpty())
            continue;
        Window window;
        window.id = WId(id.trimmed().toULongLong());
        window.geometry = geometry(window.id);
        QByteArray title;
        xdotool({QStringLiteral("getwindowname"), QString::number(window.id)}, &title);
        window.title = QString::fromUtf8(title.trimmed());
        found << window;
    }
    return found;
}

// Returns 0 when no window appears before the timeout or the editor ends first.
WId EditorProcess::mainWindow(int timeoutMs)
{
    WId main = 0;
    (void)QTest::qWaitFor(
        [&] {
            // The main window is the editor's largest window.
            int largest = 0;
            for (const Window& window : windows()) {
                const int area = window.geometry.width() * window.geometry.height();
                if (area > largest) {
                    largest = area;
                    main = window.id;
                }
            }
            return main != 0 || !isRunning();
        },
        timeoutMs);
    return main;
}

// The title only has to contain `title`. `except` lets a caller find a second window with the same
// title as one it already has.
WId EditorProcess::waitForWindow(const QString& title, int timeoutMs, const QList<WId>& except)
{
    WId found = 0;
    (void)QTest::qWaitFor(
        [&] {
            for (const Window& window : windows()) {
                if (window.title.contains(title) && !except.contains(window.id)) {
                    found = window.id;
                    return true;
                }
            }
            return !isRunning();
        },
        timeoutMs);
    return found;
}

// The first window whose size matches exactly; 0 if none appears in time.
WId EditorProcess::waitForWindowOfSize(QSize size, int timeoutMs)
{
    WId found = 0;
    (void)QTest::qWaitFor(
        [&] {
            for (const Window& window : windows()) {
                if (window.geometry.size() == size) {
                    found = window.id;
                    return true;
                }
            }
            return !isRunning();
        },
        timeoutMs);
    return found;
}

bool EditorProcess::isShown(WId window)
{
    for (const Window& shown : windows()) {
        if (shown.id == window)
            return true;
    }
    return false;
}

// Each look opens a fresh connection and walks up from the focused window, so focus on any
// descendant of `window` counts.
bool EditorProcess::waitForFocus(WId window, int timeoutMs)
{
    const auto focused = [window] {
        XConnection x;
        if (!x.isValid())
            return false;
        xcb_get_input_focus_reply_t* reply =
            xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr);
        xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_WINDOW_NONE);
        free(reply);
        // The focus may rest on a child of the window. None and PointerRoot are no window.
        xcb_window_t root = XCB_WINDOW_NONE;
        xcb_window_t parent = XCB_WINDOW_NONE;
        while (focus != XCB_WINDOW_NONE && focus != XCB_INPUT_FOCUS_POINTER_ROOT) {
            if (focus == xcb_window_t(window))
                return true;
            // Reaching the root, or a window that is gone, ends the walk without a match.
            if (!x.tree(focus, &root, &parent) || focus == root)
                return false;
            focus = parent;
        }
        return false;
    };
    // qWaitFor also ends when the editor stops, so focus is checked once more before reporting
    // success.
    if (QTest::qWaitFor([&] { return focused() || !isRunning(); }, timeoutMs) && focused())
        return true;
    m_error = QStringLiteral("window %1 did not get the keyboard focus").arg(window);
    return false;
}

bool EditorProcess::waitUntilGone(WId window, int timeoutMs)
{
    return QTest::qWaitFor([&] { return !isShown(window); }, timeoutMs);
}

// In the window's own coordinates. A 760-pixel-high window puts the panel at y = 760 − 720 = 40.
QPoint EditorProcess::frontPanelOrigin(WId mainWindow)
{
    // The window is sized so that the front panel fills it below the menu bar.
    return QPoint(0, geometry(mainWindow).height() - kPanelHeight);
}

// Focuses the box, copies its text with Ctrl+C and returns what the clipboard then holds. Returns
// an empty string, with m_error set, when any step fails.
QString EditorProcess::boxText(WId box, int timeoutMs)
{
    // The test's own text first, so that an answer is told from what the clipboard held before.
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The time in milliseconds makes the mark differ from anything copied earlier.
    const QString mark = QStringLiteral("box text not copied %1").arg(QDateTime::currentMSecsSinceEpoch());
    clipboard->setText(mark);
    if (!xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(box)}) ||
        !key({QStringLiteral("ctrl+c")}))
        return {};
    QString copied;
    const bool came = QTest::qWaitFor(
        [&] {
            copied = clipboard->text();
            return !copied.isEmpty() && copied != mark;
        },
        timeoutMs);
    if (!came) {
        m_error = QStringLiteral("the box did not copy its text");
        return {};
    }
    // A message box frames each part between lines of dashes.
    QStringList parts;
    // Dashed separator lines are dropped and trailing empty lines removed.
    // "-----\nTitle\n-----\nBody\n" becomes "Title\nBody".
    for (const QString& line : copied.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("-----")))
            parts << line;
    }
    while (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts.join(QLatin1Char('\n'));
}

// Coordinates are relative to the window; button 1 is the left button.
bool EditorProcess::click(WId window, QPoint at)
{
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window),
                    QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                    QStringLiteral("1")});
}

bool EditorProcess::press(WId window, QPoint at)
{
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window),
                    QString::number(at.x()), QString::number(at.y()), QStringLiteral("mousedown"),
                    QStringLiteral("1")});
}

bool EditorProcess::release(WId window, QPoint at)
{
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window),
                    QString::number(at.x()), QString::number(at.y()), QStringLiteral("mouseup"),
                    QStringLiteral("1")});
}

// Presses at `from`, then moves by `step` up to maxSteps times, checking done() after each move.
// It releases wherever it stopped. From (10,100) with step (0,-5), done after three moves releases
// at (10,85). Returns true only if done() held and the release succeeded.
bool EditorProcess::dragUntil(WId window, QPoint from, QPoint step, const std::function<bool()>& done,
                              int maxSteps)
{
    if (!press(window, from))
        return false;
    QPoint at = from;
    bool reached = false;
    for (int i = 0; i < maxSteps && !reached; ++i) {
        at += step;
        if (!xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window),
                      QString::number(at.x()), QString::number(at.y())}))
            break;
        reached = done();
    }
    return release(window, at) && reached;
}

bool EditorProcess::key(const QStringList& keys)
{
    // Waits 40 ms between keys so the editor takes each one separately.
    return xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")} +
                   keys);
}

// Success means a new window, such as the popup, joined the editor's visible windows after the
// click.
bool EditorProcess::openMenu(WId window, QPoint at, int timeoutMs)
{
    const int shown = int(windows().size());
    return click(window, at) && QTest::qWaitFor([&] { return windows().size() > shown; }, timeoutMs);
}

bool EditorProcess::type(const QString& text)
{
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
}

// Grabs a foreign window by id through the primary screen; a null image when there is no screen.
QImage EditorProcess::grab(WId window)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(window).toImage() : QImage();
}

// Saves to TARSIN_SCREENSHOT_DIR, or the temporary folder when it is unset. Returns the saved
// path, or an empty string on failure.
QString EditorProcess::screenshot(WId window, const QString& name)
{
    const QString folder = qEnvironmentVariable("TARSIN_SCREENSHOT_DIR", QDir::tempPath());
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    const QImage picture = grab(window);
    return !picture.isNull() && picture.save(path) ? path : QString();
}

// The window this one is transient for; 0 when the property is unset or the display is
// unreachable.
WId EditorProcess::transientFor(WId window)
{
    XConnection x;
    if (!x.isValid())
        return 0;
    const QList<quint32> values = x.property(window, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW);
    return values.isEmpty() ? 0 : WId(values.first());
}

// The atoms of _NET_WM_WINDOW_TYPE by name, such as _NET_WM_WINDOW_TYPE_DIALOG.
QStringList EditorProcess::windowTypes(WId window)
{
    QStringList names;
    XConnection x;
    if (!x.isValid())
        return names;
    for (const quint32 atom : x.property(window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM)) {
        xcb_get_atom_name_reply_t* reply =
            xcb_get_atom_name_reply(x.get(), xcb_get_atom_name(x.get(), atom), nullptr);
        if (reply) {
            names << QString::fromLatin1(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
            free(reply);
        }
    }
    return names;
}

// Compares the root's children that hold the two windows, because under a window manager the
// client windows sit inside frames. False when either one is not found.
bool EditorProcess::isStackedAbove(WId upper, WId lower)
{
    XConnection x;
    if (!x.isValid())
        return false;
    const QList<xcb_window_t> stack = x.stack();
    const qsizetype up = stack.indexOf(x.topLevel(upper));
    const qsizetype down = stack.indexOf(x.topLevel(lower));
    return up >= 0 && down >= 0 && up > down;
}

// Window 0 grabs from the whole screen, so `area` is in screen coordinates.
QString EditorProcess::screenshotOfScreen(QRect area, const QString& name)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QString folder = qEnvironmentVariable("TARSIN_SCREENSHOT_DIR", QDir::tempPath());
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    const QImage picture = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    return !picture.isNull() && picture.save(path) ? path : QString();
}

bool EditorProcess::close(WId window)
{
    // The close button of a window manager sends WM_DELETE_WINDOW; Xvfb runs none, so send it ourselves.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        m_error = QStringLiteral("cannot reach the X display");
        return false;
    }
    // Zeroed so the unused fields of the 32-byte event are defined.
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window);
    event.type = internAtom(connection, "WM_PROTOCOLS");
    event.data.data32[0] = internAtom(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask, the X protocol delivers the event to the client that created the
    // window, here the editor.
    xcb_send_event(connection, 0, xcb_window_t(window), XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    // A round trip, so that the server has taken the event before the connection goes.
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
    return true;
}

// Reads once more afterwards so the last output is in the lines.
bool EditorProcess::waitForFinished(int timeoutMs)
{
    const bool finished =
        QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
    readLines();
    return finished;
}

// Distinguishes a timeout, a signal and a wrong exit code in m_error. On any failure it prints the
// output and notes that in m_error.
bool EditorProcess::waitForExit(int code, int timeoutMs)
{
    if (!waitForFinished(timeoutMs))
        m_error = QStringLiteral("the editor did not end within %1 ms").arg(timeoutMs);
    else if (m_process.exitStatus() != QProcess::NormalExit)
        m_error = QStringLiteral("the editor was ended by signal %1").arg(m_process.exitCode());
    else if (m_process.exitCode() != code)
        m_error =
            QStringLiteral("the editor ended with exit code %1, not %2").arg(m_process.exitCode()).arg(code);
    else
        return true;
    printOutput(m_error);
    m_error += QStringLiteral("; its whole output is printed above");
    return false;
}

// Prints at most once per process, and not when the editor never started. The trailing line
// without a newline is included.
void EditorProcess::printOutput(const QString& why)
{
    if (m_outputPrinted || m_pid == 0)
        return;
    m_outputPrinted = true;
    readLines();
    const QByteArray heading = QStringLiteral("%1 (process %2), %3")
                                   .arg(QFileInfo(m_program).fileName())
                                   .arg(m_pid)
                                   .arg(why)
                                   .toLocal8Bit();
    // QtTest writes its lines to standard output: what it said so far goes first.
    std::fflush(stdout);
    std::fprintf(stderr, "---- output of %s ----\n", heading.constData());
    for (const QString& line : std::as_const(m_lines))
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    // A last line without its newline, as an abort leaves it.
    if (!m_partial.isEmpty())
        std::fprintf(stderr, "%s\n", m_partial.constData());
    std::fprintf(stderr, "---- end of the output of %s ----\n", heading.constData());
    std::fflush(stderr);
}

// Loads the same form as the editor's front panel, with the widget plug-in reachable, to read its
// widgets' places. m_panel stays null if the form cannot be read, and it is owned and deleted
// here.
FrontPanelMap::FrontPanelMap()
{
    // The form loader finds the widget plug-in below the library paths, as the editor's "Plugins" rule does.
    QCoreApplication::addLibraryPath(QStringLiteral(TARSIN_PLUGIN_DIR));
    QUiLoader loader;
    QFile file(QStringLiteral(":/resources/uiforms/frontPanel.ui"));
    if (!file.open(QFile::ReadOnly))
        return;
    m_panel = loader.load(&file);
}

FrontPanelMap::~FrontPanelMap()
{
    delete m_panel;
}

// The path names widgets from the outside in, separated by '/'. findChild searches all
// descendants, so each name is looked up anywhere below the one before. The result is in panel
// coordinates, or null if any name is missing.
QRect FrontPanelMap::rect(const QString& path) const
{
    if (!m_panel)
        return {};
    QWidget* widget = m_panel;
    for (const QString& name : path.split(QLatin1Char('/'))) {
        widget = widget->findChild<QWidget*>(name);
        if (!widget)
            return {};
    }
    return QRect(widget->mapTo(m_panel, QPoint(0, 0)), widget->size());
}
