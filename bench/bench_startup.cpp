// Start-up of the editor: from process start to the first painted frame of the whole front panel, with the
// sample presets and with a full 128-scene document, and the share of each start-up step.
//
// Each run is a fresh process (this program started again with --child), so that no cache of a previous
// run flatters the figures. The child takes main's own steps (EditorStart) around its application object.
// The parent times from the start of the child process to the line the child prints once the front panel's
// first frame is painted. Then a second kind of child takes the main window's
// start-up steps one by one through the same classes' public set-up calls, each behind its own clock; the
// main window's private wiring is what its construction takes beyond those. Last, after the front panel's
// first frame and outside the start-up figure, the time the setlist window takes to open the first time.
//
//   bench_startup [runs]     (default 7; figures are medians)
//
// Needs a display (QT_QPA_PLATFORM=xcb under Xvfb, or offscreen). The editor's MIDI backend is the one it
// picks itself, or TARSIN_MIDI.

#include "editorstart.h"
#include "host.h"
#include "mainwindow.h"
#include "midiportmanager.h"
#include "pluginpath.h"
#include "presetincdec.h"
#include "presetmanager.h"
#include "saveindicator.h"
#include "scenedocument.h"
#include "setlistincdec.h"
#include "setlistwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUiLoader>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Reports "painted" once the watched widget's first frame is on screen: the whole window repaints in one
// pass, so a zero timer after the first paint event fires when that pass is done.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(std::function<void()> done) : m_done(std::move(done)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, watched, m_done);
        }
        return false;
    }

private:
    std::function<void()> m_done;
    bool m_seen = false;
};

void report(const char* step, const QElapsedTimer& clock)
{
    std::printf("step %s %.3f\n", step, clock.nsecsElapsed() / 1e6);
    std::fflush(stdout);
}

// main's steps up to the main window. This program lies outside the editor's folder: beyond them, the
// plug-in is found where the editor finds it from its own.
bool startAsMainDoes(QString* problem)
{
    if (!EditorStart::afterApplication(problem))
        return false;
    QCoreApplication::addLibraryPath(pluginFolderFor(QStringLiteral(TARSIN_BIN_DIR)));
    return true;
}

// The editor's own start: application, data folder, main window, first frame.
int runEditor(int argc, char** argv)
{
    QElapsedTimer clock;
    clock.start();
    EditorStart::beforeApplication();
    QApplication app(argc, argv);
    QString problem;
    if (!startAsMainDoes(&problem)) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 1;
    }
    report("application", clock);
    clock.restart();
    MainWindow window;
    report("main-window", clock);
    clock.restart();
    // After the front panel: the setlist window's first opening, which builds its rows' forms.
    FirstPaint setlistPainted([&] {
        report("setlist-first-open", clock);
        app.quit();
    });
    FirstPaint painted([&] {
        report("first-frame", clock);
        std::printf("painted\n");
        std::fflush(stdout);
        clock.restart();
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* setlist = qobject_cast<SetlistWindow*>(top)) {
                setlist->installEventFilter(&setlistPainted);
                setlist->openWindow();
                return;
            }
        }
        app.quit();
    });
    window.frontPanelWidget()->installEventFilter(&painted);
    window.show();
    return app.exec();
}

// The main window's steps through the public set-up calls of the objects it owns, in its order.
int runSteps(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString problem;
    if (!startAsMainDoes(&problem))
        return 1;

    QElapsedTimer clock;
    clock.start();
    QWidget window;
    PresetManager presetManager;
    MidiPortManager portManager;
    Host host;
    SetlistWindow setlistWindow;
    SaveIndicator saveIndicator;
    PresetIncDec presetIncDec;
    SetlistIncDec setlistIncDec;
    report("members", clock);

    clock.restart();
    int styles = 0;
    for (const QString& family : QFontDatabase::families())
        for (const QString& style : QFontDatabase::styles(family))
            styles += int(QFontDatabase::smoothSizes(family, style).size() >= 0);
    report("font-list", clock);

    clock.restart();
    QUiLoader loader;
    QFile file(QStringLiteral(":/resources/uiforms/frontPanel.ui"));
    if (!file.open(QFile::ReadOnly))
        return 1;
    loader.load(&file, &window);
    auto* panel = window.findChild<QWidget*>(QStringLiteral("frontPanel"));
    if (!panel)
        return 1;
    presetManager.setFrontPanel(panel);
    report("form-load", clock);

    clock.restart();
    host.init(panel);
    report("engine-init", clock);

    clock.restart();
    setlistWindow.setupSetlistWindowForm();
    setlistWindow.setupSetlistWindowConnections(panel, &presetManager);
    report("setlist-window", clock);

    clock.restart();
    saveIndicator.setupConnections(panel, &presetManager);
    presetIncDec.setupConnections(panel, &presetManager);
    setlistIncDec.setupConnections(panel, &presetManager, &setlistWindow);
    report("selectors", clock);

    clock.restart();
    presetManager.start(panel);
    report("preset-manager-start", clock);

    clock.restart();
    portManager.start();
    report("port-manager-start", clock);
    std::printf("painted\n");
    return styles >= 0 ? 0 : 1;
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

struct Run
{
    double totalMs = -1;
    QMap<QString, double> steps;
};

// One child: its step lines, and the time from its start to its "painted" line.
Run runChild(const QString& mode, const QString& dataHome)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), {mode});
    Run run;
    QByteArray pending;
    while (child.state() != QProcess::NotRunning || child.bytesAvailable()) {
        child.waitForReadyRead(50);
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line == "painted" && run.totalMs < 0)
                run.totalMs = clock.nsecsElapsed() / 1e6;
            const QList<QByteArray> words = line.split(' ');
            if (words.size() == 3 && words.at(0) == "step")
                run.steps.insert(QString::fromLatin1(words.at(1)), words.at(2).toDouble());
        }
        if (clock.elapsed() > 60000)
            child.kill();
    }
    child.waitForFinished();
    return run;
}

QByteArray sample(const char* name)
{
    QFile file(QStringLiteral(TARSIN_SOURCE_DIR "/presets/") + QLatin1String(name));
    return file.open(QFile::ReadOnly) ? file.readAll() : QByteArray();
}

// The data folder holding the document and its setlist.
bool prepareData(const QString& dataHome, const QByteArray& presets, const QByteArray& setlist)
{
    const QString folder = dataHome + QStringLiteral("/tarsin-editor/presets");
    if (presets.isEmpty() || !QDir().mkpath(folder))
        return false;
    QFile document(folder + QStringLiteral("/tarsin.json"));
    QFile list(folder + QStringLiteral("/setlist.json"));
    return document.open(QFile::WriteOnly) && document.write(presets) == presets.size() &&
           list.open(QFile::WriteOnly) && list.write(setlist) == setlist.size();
}

QByteArray fullSetlist()
{
    QStringList entries;
    for (const QString& entry : SceneDocument::setlist())
        entries << QStringLiteral("\"%1\"").arg(entry.section(QLatin1Char(' '), 1));
    return QStringLiteral("{ \"SetListRoot\" : [ %1 ] }").arg(entries.join(QStringLiteral(", "))).toUtf8();
}

int runParent(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 7;
    struct Document
    {
        const char* name;
        QByteArray presets;
        QByteArray setlist;
    };
    const Document documents[] = {{"sample presets", sample("tarsin.json"), sample("setlist.json")},
                                  {"128 scenes", SceneDocument::text(), fullSetlist()}};
    for (const Document& document : documents) {
        QTemporaryDir home;
        if (!prepareData(home.path(), document.presets, document.setlist)) {
            std::fprintf(stderr, "cannot write the data folder in %s\n", qPrintable(home.path()));
            return 1;
        }
        QList<double> totals;
        QMap<QString, QList<double>> steps;
        for (int r = 0; r < runs; ++r) {
            for (const char* mode : {"--child", "--steps"}) {
                const Run run = runChild(QString::fromLatin1(mode), home.path());
                if (run.totalMs < 0) {
                    std::fprintf(stderr, "the editor did not paint its front panel (%s)\n", mode);
                    return 1;
                }
                if (QByteArray(mode) == "--child")
                    totals << run.totalMs;
                for (auto it = run.steps.cbegin(); it != run.steps.cend(); ++it)
                    steps[it.key()] << it.value();
            }
        }
        const double total = median(totals);
        std::printf("%s: process start to first painted front panel %.1f ms (median of %d)\n", document.name,
                    total, runs);
        const double window = median(steps.value(QStringLiteral("main-window")));
        double parts = 0;
        for (const char* name : {"application", "main-window", "first-frame"})
            std::printf("  %-22s %8.1f ms %5.1f %%\n", name, median(steps.value(QLatin1String(name))),
                        100 * median(steps.value(QLatin1String(name))) / total);
        std::printf("  inside the main window's construction:\n");
        for (const char* name : {"members", "font-list", "form-load", "engine-init", "setlist-window",
                                 "selectors", "preset-manager-start", "port-manager-start"}) {
            const double ms = median(steps.value(QLatin1String(name)));
            parts += ms;
            std::printf("    %-20s %8.1f ms %5.1f %%\n", name, ms, 100 * ms / total);
        }
        std::printf("    %-20s %8.1f ms %5.1f %%\n", "panel wiring (rest)", std::max(0.0, window - parts),
                    100 * std::max(0.0, window - parts) / total);
        std::printf("  after start-up, the setlist window's first opening: %.1f ms\n",
                    median(steps.value(QStringLiteral("setlist-first-open"))));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "--child")
        return runEditor(argc, argv);
    if (mode == "--steps")
        return runSteps(argc, argv);
    return runParent(argc, argv);
}
