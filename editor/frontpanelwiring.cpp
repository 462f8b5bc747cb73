// The main window's start-up wiring of the front-panel controls that do not depend on the selected scene:
// the scene menu, the port menus, the revert and update buttons, the keyboard with the chord keys, and
// the filling of every label-and-menu pair with its menu table. It runs before the preset document is
// loaded, so the first scene list, selection and port lists find their receivers in place.

#include "connectlabelmenu.h"

#include "editorlog.h"
#include "formlookup.h"
#include "mainwindow.h"

namespace {

// The label-and-menu pairs that pick a modulation source, as each voice form holds them.
const char* const sourcePairs[][2] = {
    {"sourceVelLabel", "sourceVelMenu"},
    {"sourceBendLabel", "sourceBendMenu"},
    {"sourceVolumeLabel", "sourceVolumeMenu"},
    {"sourceXFadeLabel", "sourceXFadeMenu"},
    {"sourcePanLabel", "sourcePanMenu"},
    {"sourceCC1Label", "sourceCC1Menu"},
    {"sourceCC2Label", "sourceCC2Menu"},
    {"sourceAftTchLabel", "sourceAftTchMenu"},
    {"sourcPolyAftTchlLabel", "sourcePolyAftTchMenu"},
};

const int chordKeyCount = 13;
const int modlineCount = 9;
const int displaySlotCount = 4;

} // namespace

QWidget* MainWindow::findChild(const char* name, QString& context)
{
    QWidget* widget = QObject::findChild<QWidget*>(QLatin1String(name));
    if (!widget)
        qCDebug(lcEditor, "error %s: missing[%s]", qPrintable(context), name);
    return widget;
}

void MainWindow::setupFrontPanelConnections()
{
    if (!frontPanel)
        return;

    QString context = QStringLiteral("connecting front panel");
    QWidget* sceneLabel = findChild("fpSceneMenuSelection", context);
    QWidget* sceneMenu = findChild("fpSceneMenu", context);
    if (sceneLabel && sceneMenu) {
        if (!connect(&presetManager, SIGNAL(sigSceneList(QList<QString>)), sceneMenu,
                     SLOT(menuSetList(QList<QString>))))
            qCritical("unable to connect fpSceneMenu");
        if (!connect(sceneMenu, SIGNAL(menuSelected(QString)), &presetManager,
                     SLOT(slotSelectScene(QString))))
            qCritical("unable to connect fpSceneMenu");
        if (!connect(&presetManager, SIGNAL(sigSceneSelected(QString)), sceneLabel, SLOT(setText(QString))))
            qCritical("unable to connect fpSceneMenuSelection");
    }

    // A missing widget has been logged by the look-up; Qt refuses a connection with a null end.
    context = QStringLiteral("connecting front panel midi connections");
    QWidget* widget = findChild("fpDeviceMenu", context);
    connect(&deviceIn, SIGNAL(portNameList(QList<QString>)), widget, SLOT(menuSetList(QList<QString>)));
    connect(widget, SIGNAL(menuSelected(QString)), &deviceIn, SLOT(selectPort(QString)));
    widget = findChild("fpDeviceMenuSelection", context);
    connect(&deviceIn, SIGNAL(portSelected(QString)), widget, SLOT(setText(QString)));
    widget = findChild("midiOutMenuMenu", context);
    connect(&midiOut, SIGNAL(portNameList(QList<QString>)), widget, SLOT(menuSetList(QList<QString>)));
    connect(widget, SIGNAL(menuSelected(QString)), &midiOut, SLOT(selectPort(QString)));
    widget = findChild("midiOutMenuLabel", context);
    connect(&midiOut, SIGNAL(portSelected(QString)), widget, SLOT(setText(QString)));
    // The save button is wired by the save dialog; it is looked up here all the same.
    findChild("saveButton", context);
    widget = findChild("revertButton", context);
    connect(widget, SIGNAL(sigPressed(int)), &presetManager, SLOT(slotRevert()));
    widget = findChild("updateButton", context);
    connect(widget, SIGNAL(sigPressed(int)), this, SLOT(slotUpdateStandalone()));

    QWidget* keyboard = findFormWidget<QWidget>(frontPanel, "keyboard");
    if (!keyboard) {
        qCDebug(lcEditor, "could not find keyboard");
        return;
    }
    octaveManager.addKeyboard(keyboard);
    for (int i = 0; i < chordKeyCount; ++i) {
        const QByteArray name = "key_" + QByteArray::number(i);
        if (QWidget* keyForm = findFormWidget<QWidget>(frontPanel, name.constData()))
            octaveManager.addOctaveKey(keyForm);
        else
            qCDebug(lcEditor, "could not find octave key %s", name.constData());
    }
}

void MainWindow::setupFrontPanelPresetConnections()
{
    if (!frontPanel) {
        qCDebug(lcEditor, "setupFrontPanelPresetConnections: frontPanel does not exist");
        return;
    }
    connectLabelMenu(frontPanel, "noteModeLabel", "noteModeMenu", &Menus::noteModeMenu);
    qCDebug(lcEditor, "setupFrontPanelPresetConnections[%d]", int(Menus::noteModeMenu.labels.size()));

    // Both voice forms hold the same names, so each pair is searched below its own form.
    QWidget* voiceA = findFormWidget<QWidget>(frontPanel, "voiceSettingsA");
    QWidget* voiceB = findFormWidget<QWidget>(frontPanel, "voiceSettingsB");
    if (voiceA && voiceB) {
        for (const auto& pair : sourcePairs) {
            connectLabelMenuInForm(voiceA, pair[0], pair[1], &Menus::sourceMenu);
            connectLabelMenuInForm(voiceB, pair[0], pair[1], &Menus::sourceMenu);
        }
    }

    for (int n = 1; n <= modlineCount; ++n)
        connectModlineMenues(("modline_" + QByteArray::number(n)).constData());

    for (int n = 1; n <= displaySlotCount; ++n) {
        const QByteArray slot = "displaySlot" + QByteArray::number(n);
        connectLabelMenu(frontPanel, (slot + "Label").constData(), (slot + "Menu").constData(),
                         &Menus::displayMenu);
    }
    connectLabelMenu(frontPanel, "keySafetyLabel", "keySafetyMenu", &Menus::keySafety);
}

void MainWindow::connectModlineMenues(const char* formName)
{
    QWidget* form = findFormWidget<QWidget>(frontPanel, formName);
    if (!form) {
        qCDebug(lcEditor, "connectModlineMenues: could not find %s", formName);
        return;
    }
    connectLabelMenu(form, "tableLabel", "tableMenu", &Menus::tableMenu);
}
