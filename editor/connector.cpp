/*
 * Wires the editor's managers, ports and engine together once in init, and at each scene change
 * binds or unbinds the front panel's widgets to the value items of the scene tree. Every binding
 * goes through makeBreak, which connects when make is 1 and disconnects when it is 0, so the same
 * lookup code serves selection and deselection; any other value of make does nothing. Groups such
 * as "Velocity_Modline::" are found in the scene by key, and their leaves among the group's
 * children. Missing widgets or values are skipped, some with a debug log.
 */
#include "connector.h"

#include "devicemanager.h"
#include "editorlog.h"
#include "formlookup.h"
#include "fwupdatemanager.h"
#include "host.h"
#include "midiapdevicein.h"
#include "midiapdeviceout.h"
#include "midiapout.h"
#include "octavekey.h"
#include "octavemanager.h"
#include "presetmanager.h"
#include "treeitem.h"

namespace {

// A null parent gives null, so lookups can be chained without checks between them.
TreeItem* findValue(TreeItem* parent, const char* leafKey)
{
    return parent ? parent->treeItemByStringChild(QLatin1String(leafKey)) : nullptr;
}

TreeItem* findGroup(TreeItem* scene, const char* groupKey)
{
    return scene ? scene->treeItemByString(QLatin1String(groupKey)) : nullptr;
}

bool makesOrBreaks(int make)
{
    return make == 0 || make == 1;
}

// Disconnecting with the same four arguments removes the connection that make 1 set up, which lets
// deselection undo selection.
void makeBreak(QObject* sender, const char* signal, QObject* receiver, const char* method, int make)
{
    if (make == 1)
        QObject::connect(sender, signal, receiver, method);
    else if (make == 0)
        QObject::disconnect(sender, signal, receiver, method);
}

// One binding: the value shows in the receiver, and the sender's edits reach the value. For numbers the
// widget is both receiver and sender; a menu writes the value that its label shows.
void makeBreakPair(TreeItem* value, const char* valueSignal, QObject* receiver, const char* receiverSlot,
                   QObject* sender, const char* senderSignal, const char* valueSlot, int make)
{
    makeBreak(value, valueSignal, receiver, receiverSlot, make);
    makeBreak(sender, senderSignal, value, valueSlot, make);
}

} // namespace

// Binds an integer widget both ways: the value's sigValueInt sets the widget, and the widget's
// sigInt sets the value. A missing widget is logged; a missing value is skipped without a log.
void connectModlinePartInt(QWidget* root, const char* widgetName, TreeItem* parent, const char* leafKey,
                           int make)
{
    if (!makesOrBreaks(make))
        return;
    TreeItem* value = findValue(parent, leafKey);
    QWidget* widget = findFormWidget<QWidget>(root, widgetName);
    if (!widget) {
        qCDebug(lcEditor, "::connectModlinePartInt: cannot find ui item %s", widgetName);
        return;
    }
    if (!value)
        return;
    makeBreakPair(value, SIGNAL(sigValueInt(int)), widget, SLOT(slotSetInt(int)), widget, SIGNAL(sigInt(int)),
                  SLOT(slotSetInt(int)), make);
}

// Works like the integer version, but a null parent is logged, and a missing value or widget is
// skipped without a log.
void connectModlinePartDouble(QWidget* root, const char* widgetName, TreeItem* parent, const char* leafKey,
                              int make)
{
    if (!makesOrBreaks(make))
        return;
    if (!parent) {
        qCDebug(lcEditor, "connectModlinePartDouble: ti is zero");
        return;
    }
    TreeItem* value = findValue(parent, leafKey);
    QWidget* widget = findFormWidget<QWidget>(root, widgetName);
    if (!value || !widget)
        return;
    makeBreakPair(value, SIGNAL(sigValueDouble(double)), widget, SLOT(slotSetDouble(double)), widget,
                  SIGNAL(sigDouble(double)), SLOT(slotSetDouble(double)), make);
}

// The value's text shows in the label, and a choice in the menu writes the value. Each missing
// part is logged by name.
void connectModlinePartMenuText(QWidget* root, const char* menuName, const char* labelName, TreeItem* parent,
                                const char* leafKey, int make)
{
    if (!makesOrBreaks(make))
        return;
    if (!parent) {
        qCDebug(lcEditor, "connectModlinePartMenuText: ti is zero");
        return;
    }
    TreeItem* value = findValue(parent, leafKey);
    QWidget* menu = findFormWidget<QWidget>(root, menuName);
    QWidget* label = findFormWidget<QWidget>(root, labelName);
    if (!value) {
        qCDebug(lcEditor, "connectModlinePartMenuText: cannot find treeItem %s", leafKey);
        return;
    }
    if (!menu) {
        qCDebug(lcEditor, "connectModlinePartMenuText: cannot find menu item %s", menuName);
        return;
    }
    if (!label) {
        qCDebug(lcEditor, "connectModlinePartMenuText: cannot find label %s", labelName);
        return;
    }
    makeBreakPair(value, SIGNAL(sigValueString(QString)), label, SLOT(setText(QString)), menu,
                  SIGNAL(menuSelected(QString)), SLOT(slotSetText(QString)), make);
}

Connector::Connector(QObject* parent) : QObject(parent) {}

void Connector::init(QWidget* frontPanel_, PresetManager* presetManager, OctaveManager* octaveManager_,
                     Host* host_, DeviceManager* deviceManager, FWupdateManager* firmwareManager,
                     MidiAPdeviceIn* deviceIn, MidiAPdeviceOut* deviceOut, MidiAPout* midiOut)
{
    // Only these three are kept for the binding methods; the other managers are used for wiring
    // here and not stored.
    frontPanel = frontPanel_;
    octaveManager = octaveManager_;
    host = host_;

    // At a scene change the old copy is unbound first; then the new copy's widgets are bound, the chord
    // keys emptied and the engine's fields bound, all before the copy emits its values.
    connect(presetManager, SIGNAL(sigDeselectScene(TreeItem*)), this, SLOT(slotDeselectScene(TreeItem*)));
    connect(presetManager, SIGNAL(sigSelectScene(TreeItem*)), this, SLOT(slotSelectScene(TreeItem*)));
    connect(presetManager, SIGNAL(sigSelectScene(TreeItem*)), octaveManager, SLOT(slotReset()));
    connect(deviceManager, SIGNAL(sigSysex(char*, int)), deviceOut, SLOT(slotSysexTx(char*, int)));
    connect(deviceIn, SIGNAL(sigConnected()), deviceManager, SLOT(slotConnected()));
    connect(presetManager, SIGNAL(sigSelectScene(TreeItem*)), host, SLOT(slotSelectScene(TreeItem*)));
    connect(deviceIn, SIGNAL(sigMidiControllerRx(int, int, int)), host,
            SLOT(slotMidiControllerRx(int, int, int)));
    // A device that goes away sends no key-off for the keys held on it: each connection starts with every
    // key up.
    connect(deviceIn, SIGNAL(sigDisConnected()), host, SLOT(slotAllKeysUp()));
    // The last two hand over a reference and a pointer that live only for the emission: every object here
    // is on the main thread, so these are direct calls.
    connect(deviceIn, SIGNAL(sigSysexRx(QByteArray&)), deviceManager, SLOT(slotSysexRx(QByteArray&)));
    connect(host, SIGNAL(sigMidiPacketTx(MidiPacket*)), midiOut, SLOT(slotMidiPacketTx(MidiPacket*)));
    connect(deviceManager, SIGNAL(sigFirmwareStatus(int, bool, QString)), firmwareManager,
            SLOT(slotFirmwareStatus(int, bool, QString)));
    connect(firmwareManager, SIGNAL(sigSysexTx(char*, int)), deviceOut, SLOT(slotSysexTx(char*, int)));
}

// Does nothing when the panel has no clearKeyButton.
void Connector::connectClearKey()
{
    if (QWidget* button = findFormWidget<QWidget>(frontPanel, "clearKeyButton"))
        connect(button, SIGNAL(sigReleased(int)), octaveManager, SLOT(slotClearKey()));
}

void Connector::slotSelectScene(TreeItem* scene)
{
    MakeBreakUiTi(scene, 1);
}

void Connector::slotDeselectScene(TreeItem* scene)
{
    MakeBreakUiTi(scene, 0);
}

// Binds or unbinds all of one scene: the nine modline forms, the display-slot and foot-mode menus,
// both voice forms, the scene's note mode and controller numbers, the engine hooks and the chord
// keys. Deselection walks the same steps with make 0, so these lists fix what both directions
// touch.
void Connector::MakeBreakUiTi(TreeItem* scene, int make)
{
    if (!scene || !makesOrBreaks(make))
        return;

    // The forms modline_1 to modline_9 stand in this order on the panel.
    static const char* const modlines[][2] = {
        {"modline_1", "Velocity_Modline::"},  {"modline_2", "Bend_Modline::"},
        {"modline_3", "Volume_Modline::"},    {"modline_4", "XFade_Modline::"},
        {"modline_5", "Pan_Modline::"},       {"modline_6", "CC1_Modline::"},
        {"modline_7", "CC2_Modline::"},       {"modline_8", "AftTch_Modline::"},
        {"modline_9", "PlyAftTch_Modline::"},
    };
    for (const auto& modline : modlines)
        makeBreakUiTiModline(scene, modline[0], modline[1], make);

    // These menus sit directly on the front panel and write leaves of the scene itself, not of a
    // group.
    static const char* const sceneMenus[][3] = {
        {"displaySlot1Menu", "displaySlot1Label", "Display_Slot_1"},
        {"displaySlot2Menu", "displaySlot2Label", "Display_Slot_2"},
        {"displaySlot3Menu", "displaySlot3Label", "Display_Slot_3"},
        {"displaySlot4Menu", "displaySlot4Label", "Display_Slot_4"},
        {"keySafetyMenu", "keySafetyLabel", "Foot_Mode"},
    };
    for (const auto& menu : sceneMenus)
        connectModlinePartMenuText(frontPanel, menu[0], menu[1], scene, menu[2], make);

    makeBreakUiTiVoiceSettings(scene, true, "voiceSettingsA", "Voice_Settings_A::", make);
    makeBreakUiTiVoiceSettings(scene, false, "voiceSettingsB", "Voice_Settings_B::", make);

    // The scene's own note mode: its keys are held in name order, so it comes before the voices' ones.
    connectModlinePartMenuText(frontPanel, "noteModeMenu", "noteModeLabel", scene, "Note_Mode", make);
    connectModlinePartInt(frontPanel, "cc1NumEdit", scene, "CtlNum1", make);
    connectModlinePartInt(frontPanel, "cc2NumEdit", scene, "CtlNum2", make);

    // Menu values reach the engine at once; numbers reach it through its bound fields at the next
    // selection or revert. Only the velocity sources are hooked.
    connectSources(scene, "Velocity_Modline::", "Source_A", SLOT(slotSourceVelocityA(QString)), make);
    connectSources(scene, "Velocity_Modline::", "Source_B", SLOT(slotSourceVelocityB(QString)), make);
    // Foot_Mode is hooked on the scene and each Note_Mode on its own voice group. A missing group
    // yields a null value, and hookEngine then does nothing.
    hookEngine(findValue(scene, "Foot_Mode"), SLOT(slotMenuKeySafety(QString)), make);
    hookEngine(findValue(findGroup(scene, "Voice_Settings_A::"), "Note_Mode"), SLOT(slotNoteModeA(QString)),
               make);
    hookEngine(findValue(findGroup(scene, "Voice_Settings_B::"), "Note_Mode"), SLOT(slotNoteModeB(QString)),
               make);

    connectOctaveKeys(scene, make);
}

// Binds the gain, offset, max, min and table widgets of one modline form to the Gain, Offset, Max,
// Min and Table leaves of its group. A missing form or group skips the whole modline.
void Connector::makeBreakUiTiModline(TreeItem* scene, const char* formName, const char* groupKey, int make)
{
    QWidget* form = findFormWidget<QWidget>(frontPanel, formName);
    TreeItem* group = findGroup(scene, groupKey);
    if (!form || !group)
        return;
    connectModlinePartDouble(form, "gainNumEdit", group, "Gain", make);
    connectModlinePartInt(form, "offsetNumEdit", group, "Offset", make);
    connectModlinePartInt(form, "maxNumEdit", group, "Max", make);
    connectModlinePartInt(form, "minNumEdit", group, "Min", make);
    connectModlinePartMenuText(form, "tableMenu", "tableLabel", group, "Table", make);
}

// The number widgets, including the onPgmButton toggle bound as an integer, go to the voice
// group's leaves. The source menus go to leaves of the modline groups instead.
void Connector::makeBreakUiTiVoiceSettings(TreeItem* scene, bool voiceA, const char* formName,
                                           const char* groupKey, int make)
{
    QWidget* form = findFormWidget<QWidget>(frontPanel, formName);
    TreeItem* voice = findGroup(scene, groupKey);
    if (!form || !voice)
        return;

    static const char* const numbers[][2] = {
        {"channelNumEdit", "Channel"},    {"bankNumEdit", "Bank"},
        {"pgmNumEdit", "Program_Change"}, {"bendRgNumEdit", "Bend_Range"},
        {"transpNumEdit", "Transpose"},   {"onPgmButton", "Enable_Program_Change"},
    };
    for (const auto& number : numbers)
        connectModlinePartInt(form, number[0], voice, number[1], make);

    // Each voice edits its own source leaf of every modline group.
    static const char* const sources[][3] = {
        {"sourceVelMenu", "sourceVelLabel", "Velocity_Modline::"},
        {"sourceBendMenu", "sourceBendLabel", "Bend_Modline::"},
        {"sourceVolumeMenu", "sourceVolumeLabel", "Volume_Modline::"},
        {"sourceXFadeMenu", "sourceXFadeLabel", "XFade_Modline::"},
        {"sourcePanMenu", "sourcePanLabel", "Pan_Modline::"},
        {"sourceCC1Menu", "sourceCC1Label", "CC1_Modline::"},
        {"sourceCC2Menu", "sourceCC2Label", "CC2_Modline::"},
        {"sourceAftTchMenu", "sourceAftTchLabel", "AftTch_Modline::"},
        {"sourcePolyAftTchMenu", "sourcPolyAftTchlLabel", "PlyAftTch_Modline::"},
    };
    // For example, the B form's sourceBendMenu writes Source_B of Bend_Modline::. A missing
    // modline group reaches connectModlinePartMenuText as a null parent and is logged there.
    const char* leafKey = voiceA ? "Source_A" : "Source_B";
    for (const auto& source : sources)
        connectModlinePartMenuText(form, source[0], source[1], findGroup(scene, source[2]), leafKey, make);
}

// A missing group is logged here; a missing leaf or host is skipped quietly in hookEngine.
void Connector::connectSources(TreeItem* scene, const char* groupKey, const char* leafKey,
                               const char* hostSlot, int make)
{
    TreeItem* group = findGroup(scene, groupKey);
    if (!group) {
        qCDebug(lcEditor, "connectSources: could not find group[%s]", groupKey);
        return;
    }
    hookEngine(findValue(group, leafKey), hostSlot, make);
}

// Only the value-to-engine direction is connected.
void Connector::hookEngine(TreeItem* value, const char* hostSlot, int make)
{
    if (value && host)
        makeBreak(value, SIGNAL(sigValueString(QString)), host, hostSlot, make);
}

// Key number 0 uses group "Key_1::" and its leaves Note_1 to Note_5, with note n bound to the
// key's slot and signal at index n - 1. The walk over keys ends at the first index for which
// octaveKey returns null. Within a group, the notes stop at the first missing leaf.
void Connector::connectOctaveKeys(TreeItem* scene, int make)
{
    if (!octaveManager)
        return;
    // A chord key edits the device key of its own number, also when a key form before it is missing.
    for (int k = 0; OctaveKey* key = octaveManager->octaveKey(k); ++k) {
        // The text from qPrintable lasts until the end of this statement, which covers the whole
        // findGroup call.
        TreeItem* group = findGroup(scene, qPrintable(QStringLiteral("Key_%1::").arg(key->number() + 1)));
        if (!group)
            continue;
        for (int n = 1; n <= 5; ++n) {
            TreeItem* value = findValue(group, qPrintable(QStringLiteral("Note_%1").arg(n)));
            if (!value)
                break;
            // Like a number widget, the key shows the note and sends its edits back to the value's
            // slotSetInt.
            makeBreakPair(value, SIGNAL(sigValueInt(int)), key, key->getSlot(n - 1), key,
                          key->getSignal(n - 1), SLOT(slotSetInt(int)), make);
        }
    }
}
