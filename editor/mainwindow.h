#pragma once

#include "auditionpitches.h"
#include "changecheck.h"
#include "connector.h"
#include "copypitches.h"
#include "devicemanager.h"
#include "firmwareupdatedialog.h"
#include "fwupdatemanager.h"
#include "host.h"
#include "menus.h"
#include "midiapdevicein.h"
#include "midiapdeviceout.h"
#include "midiapout.h"
#include "midiportmanager.h"
#include "octavemanager.h"
#include "presetincdec.h"
#include "presetmanager.h"
#include "savedialog.h"
#include "saveindicator.h"
#include "setlistincdec.h"
#include "setlistwindow.h"
#include "toggleregion.h"
#include "transposepitches.h"

#include <QMainWindow>

class QAction;
class QMenu;
class QSessionManager;

// The editor's one top-level window and its composition root: it owns every long-lived object by value,
// in the order in which they must be built and wired, and runs the start-up sequence once.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // seedingProblem: why the data folder lacks files it was to be seeded with, said over the window.
    explicit MainWindow(const QString& seedingProblem = QString(), QWidget* parent = nullptr);
    ~MainWindow() override;

    QWidget* frontPanelWidget() const { return frontPanel; }
    // For tests that drive the editor as a whole.
    PresetManager& presets() { return presetManager; }
    Host& engine() { return host; }
    Connector& binder() { return connector; }

    // What a logout through the desktop's session manager asks: the question of a close, when the session
    // manager lets the editor ask. False when the user keeps the editor, which cancels the logout. Edits
    // the user discards go at once, so that the close that ends the session does not ask again.
    bool maySessionEnd(bool interactionAllowed);

    // The look-up by name below hides QObject's template of the same name; keep both.
    using QObject::findChild;

private slots:
    void slotAbout();

public slots:
    // A problem with the editor's files, said in a box over the window once it shows.
    void slotFileProblem(QString message);
    void slotUpdateStandalone();
    void slotAboutToQuit();
    // SIGTERM or SIGINT: the quit of a close without its questions, since no one is there to answer; the
    // event loop then ends and main releases the lock. Signals that come while it ends are ignored. A
    // question about a changed file that is open then goes unanswered, and the quit's write comes once the
    // write that asked has given up, as the event loops are left.
    void slotEndBySignal(int signalNumber);
    void slotCommitData(QSessionManager& manager);

protected:
    // A scene with unsaved changes is not dropped silently: the user saves it, discards it, or keeps the
    // editor open.
    void closeEvent(QCloseEvent* event) override;

private:
    void setupMenus();
    void showFonts();
    void setupFrontPanelFromForm();
    QSize sizeForWholePanel() const;
    void fontDebug();
    // Whether the window may close: asks first when the selected scene has unsaved changes.
    bool mayQuit();
    // The end of every quit, while the window is still there: hands the device back, then writes the
    // document. A refused write asks (when mayAsk) whether to quit without saving or to stay, false for
    // stay; without asking it is logged and the quit goes on. Runs until it has finished once.
    bool finishQuit(bool mayAsk);
    bool askQuitWithoutSaving(const QString& problem);

    // The front-panel wiring that does not depend on the selected scene.
    QWidget* findChild(const char* name, QString& context);
    void setupFrontPanelConnections();
    void setupFrontPanelPresetConnections();
    void connectModlineMenues(const char* formName);

    // Declaration order is construction order; the destructor releases them in reverse.
    QWidget* frontPanel = nullptr;
    // What the preset manager last read or wrote of each file, asked before each write over one.
    ChangeCheck changeCheck;
    PresetManager presetManager;
    // Built before the access points, which are port managers too: the first one becomes the process-wide
    // port manager.
    MidiPortManager portManager;
    OctaveManager octaveManager;
    DeviceManager deviceManager;
    FWupdateManager firmwareManager;
    Connector connector;
    Menus menus;
    Host host;
    SetlistWindow setlistWindow;
    SaveDialog saveDialog;
    SaveIndicator saveIndicator;
    PresetIncDec presetIncDec;
    SetlistIncDec setlistIncDec;
    FirmwareUpdateDialog firmwareDialog;
    TransposePitches transposePitches;
    CopyPitches copyPitches;
    AuditionPitches auditionPitches;
    // Only the third is ever set up.
    ToggleRegion toggleRegions[3];
    MidiAPdeviceIn deviceIn;
    MidiAPdeviceOut deviceOut;
    MidiAPout midiOut;
    QMenu* helpMenu = nullptr;
    QAction* aboutAction = nullptr;
    // What goes wrong with the files while the window is being built is said once it shows.
    bool fileProblemsShown = false;
    QStringList pendingFileProblems;
    // The quit's commands and write are done (or the user chose to quit without saving): no later close or
    // aboutToQuit sends or writes again.
    bool quitFinished = false;
    bool endingBySignal = false;
    // Off while a quit runs that no one can answer (a signal, the end of the event loop): a file changed
    // behind the editor is then left as it is.
    bool mayAskAboutFiles = true;
};
