#include "host.h"

#include "destinations_out.h"
#include "enginelog.h"
#include "hostkey.h"
#include "menus.h"
#include "mode_switching_notesandleds.h"
#include "raw_cooking.h"
#include "source_cooking.h"
#include "timerservice.h"
#include "treeitem.h"
#include "voice.h"

Host::Host(QObject* parent, TimerService* timers)
    : QObject(parent), timerService(timers ? timers : TimerService::qtTimers())
{
    for (int i = 0; i < 13; ++i)
        keys.append(new HostKey(this, i));
    rawCooking = new Raw_Cooking(this);
    sourceCooking = new Source_Cooking(this);
    modeSwitching = new Mode_Switching_NotesAndLeds(this);
    sceneSelected = false;
    currentVoice = nullptr;
    voiceA = new Voice(this, &Voice_Settings_A);
    voiceB = new Voice(this, &Voice_Settings_B);
}

Host::~Host()
{
    delete voiceB;
    delete voiceA;
    delete modeSwitching;
    delete sourceCooking;
    delete rawCooking;
    qDeleteAll(keys);
}

void Host::init(QObject* frontPanel)
{
    voiceA->init(0, frontPanel);
    voiceB->init(1, frontPanel);
}

void Host::slotMidiControllerRx(int channel, int controller, int value)
{
    Q_UNUSED(channel);
    if (!sceneSelected)
        return;
    const int c = controller - 40;
    if (c < 0 || c > 25)
        return;
    currentKey = keys[c / 2];
    if (c % 2 == 0)
        rawCooking->key_top(value);
    else
        rawCooking->key_bottom(value);
}

void Host::slotSelectScene(TreeItem* item)
{
    setAccess(item);
    sceneSelected = true;
}

void Host::slotAllKeysUp()
{
    modeSwitching->releaseAll();
    for (HostKey* key : keys)
        key->release();
    sourceCooking->rearm();
    for (Voice* voice : {voiceA, voiceB})
        voice->out->notesBang.arm();
}

void Host::sendMidiPkt(MidiPacket& pkt)
{
    emit sigMidiPacketTx(&pkt);
}

void Host::sendMidiNote(int channel, int pitch, int velocity)
{
    MidiPacket pkt;
    pkt.length = 3;
    pkt.data[0] = quint8(0x90 | qBound(0, channel, 15));
    pkt.data[1] = quint8(qBound(0, pitch, 127));
    pkt.data[2] = quint8(qBound(0, velocity, 127));
    emit sigMidiPacketTx(&pkt);
}

// --- binding ---------------------------------------------------------------------------------------

TreeItem* Host::accessPtr(TreeItem* item, const char* group, const char* name)
{
    if (group) {
        item = item ? item->treeItemByString(QString::fromLatin1(group)) : nullptr;
        if (!item) {
            qCDebug(lcEngine, "accessPtr: could not find item[%s]", group);
            return nullptr;
        }
    } else if (!item) {
        return nullptr;
    }
    if (name) {
        item = item->treeItemByStringChild(QString::fromLatin1(name));
        if (!item)
            qCDebug(lcEngine, "accessPtr: could not find item[%s]", name);
    }
    return item;
}

void Host::setAccessInt(TreeItem* scene, const char* group, const char* name, int* field)
{
    if (TreeItem* leaf = accessPtr(scene, group, name))
        leaf->boundInt = field;
}

void Host::setAccessDouble(TreeItem* scene, const char* group, const char* name, double* field)
{
    if (TreeItem* leaf = accessPtr(scene, group, name))
        leaf->boundDouble = field;
}

void Host::setAccessModline(TreeItem* scene, const char* group, HMODLINE* modline)
{
    setAccessDouble(scene, group, "Gain", &modline->Gain);
    setAccessInt(scene, group, "Max", &modline->Max);
    setAccessInt(scene, group, "Min", &modline->Min);
    setAccessInt(scene, group, "Offset", &modline->Offset);
    setAccessInt(scene, group, "Smooth", &modline->Smooth);
    bindShape(scene, group, modline);
}

// The curve is a label of the table menu ("3 Cos"), not a number, so it cannot be written through a
// bound field: the leaf's text signal sets Shape, at the scene's selection and at once when the user
// picks another curve. The label's number minus one is the Shape code, as in the standalone image; a
// label the menu does not know gives -1, which plays linear. The leaf is looked up without accessPtr's
// log: a missing group is already logged by the modline's other fields, and a missing curve keeps the
// previous one, like any other missing field.
void Host::bindShape(TreeItem* scene, const char* group, HMODLINE* modline)
{
    TreeItem* modlineGroup = scene ? scene->treeItemByString(QString::fromLatin1(group)) : nullptr;
    TreeItem* leaf = modlineGroup ? modlineGroup->treeItemByStringChild(QStringLiteral("Table")) : nullptr;
    if (!leaf)
        return;
    // A scene bound twice must not set Shape twice per change.
    disconnect(leaf, &TreeItem::sigValueString, this, nullptr);
    connect(leaf, &TreeItem::sigValueString, this,
            [modline](const QString& label) { modline->Shape = Menus::tableMenu.mapIndexOf(label) - 1; });
}

void Host::setAccessVoice(TreeItem* scene, const char* group, HVOICE* voice)
{
    setAccessInt(scene, group, "Bank", &voice->Bank);
    setAccessInt(scene, group, "Bend_Range", &voice->Bend_Range);
    setAccessInt(scene, group, "Channel", &voice->Channel);
    setAccessInt(scene, group, "Program_Change", &voice->Program_Change);
    setAccessInt(scene, group, "Transpose", &voice->Transpose);
}

void Host::setAccessKey(TreeItem* scene, const char* group, HSTKEY* key)
{
    setAccessInt(scene, group, "Note_1", &key->Note_1);
    setAccessInt(scene, group, "Note_2", &key->Note_2);
    setAccessInt(scene, group, "Note_3", &key->Note_3);
    setAccessInt(scene, group, "Note_4", &key->Note_4);
    setAccessInt(scene, group, "Note_5", &key->Note_5);
}

void Host::setAccess(TreeItem* scene)
{
    setAccessInt(scene, "Destinations::", "CtlNum1", &CtlNum1);
    setAccessInt(scene, "Destinations::", "CtlNum2", &CtlNum2);

    setAccessModline(scene, "AftTch_Modline::", &AftTch_Modline);
    setAccessModline(scene, "Bend_Modline::", &Bend_Modline);
    setAccessModline(scene, "CC1_Modline::", &CC1_Modline);
    setAccessModline(scene, "CC2_Modline::", &CC2_Modline);
    setAccessModline(scene, "Pan_Modline::", &Pan_Modline);
    setAccessModline(scene, "PlyAftTch_Modline::", &PlyAftTch_Modline);
    setAccessModline(scene, "Velocity_Modline::", &Velocity_Modline);
    setAccessModline(scene, "Volume_Modline::", &Volume_Modline);
    setAccessModline(scene, "XFade_Modline::", &XFade_Modline);

    setAccessVoice(scene, "Voice_Settings_A::", &Voice_Settings_A);
    setAccessVoice(scene, "Voice_Settings_B::", &Voice_Settings_B);

    for (int i = 0; i < 13; ++i) {
        const QByteArray group = "Key_" + QByteArray::number(i + 1) + "::";
        setAccessKey(scene, group.constData(), &Key_Notes[i]);
    }

    // The document keeps the input settings outside the scenes, so these are normally not found.
    setAccessDouble(scene, "Input_Settings", "Global_Sensitivity", &Global_Sensitivity);
    setAccessInt(scene, "Input_Settings", "Off_Threshold", &Off_Threshold);
    setAccessInt(scene, "Input_Settings", "On_Threshold", &On_Threshold);
}

// --- menu slots and setters ------------------------------------------------------------------------

void Host::slotMenuKeySafety(QString str)
{
    keySafetyMode = Menus::keySafety.mapIndexOf(str);
}

void Host::slotNoteModeA(QString str)
{
    noteModeA(Menus::noteModeMenu.mapIndexOf(str));
}

void Host::slotNoteModeB(QString str)
{
    noteModeB(Menus::noteModeMenu.mapIndexOf(str));
}

void Host::slotSourceVelocityA(QString str)
{
    qCDebug(lcEngine, "slotSourceVelocityA[%s]", qUtf8Printable(str));
    VelocityA(Menus::sourceMenu.mapIndexOf(str));
}

void Host::slotSourceVelocityB(QString str)
{
    VelocityB(Menus::sourceMenu.mapIndexOf(str));
}

// The sixteen source slots of the other destinations and their setters, alike but for the name.
// clang-format off
#define TARSIN_SOURCE_SLOTS(Dest)                                                                   \
    void Host::slotSource##Dest##A(QString str) { Dest##A(Menus::sourceMenu.mapIndexOf(str)); }     \
    void Host::slotSource##Dest##B(QString str) { Dest##B(Menus::sourceMenu.mapIndexOf(str)); }     \
    void Host::Dest##A(int source) { voiceA->source##Dest = source; }                               \
    void Host::Dest##B(int source) { voiceB->source##Dest = source; }
// clang-format on

TARSIN_SOURCE_SLOTS(AftTch)
TARSIN_SOURCE_SLOTS(Bend)
TARSIN_SOURCE_SLOTS(CC1)
TARSIN_SOURCE_SLOTS(CC2)
TARSIN_SOURCE_SLOTS(Pan)
TARSIN_SOURCE_SLOTS(PlyAftTch)
TARSIN_SOURCE_SLOTS(Volume)
TARSIN_SOURCE_SLOTS(XFade)
#undef TARSIN_SOURCE_SLOTS

void Host::VelocityA(int source)
{
    voiceA->sourceVelocity = source;
}

void Host::VelocityB(int source)
{
    voiceB->sourceVelocity = source;
}

void Host::noteModeA(int mode)
{
    // Only voice A's mode decides whether keys play and stop, so only its change can strand notes.
    modeSwitching->noteModeChanging(mode);
    voiceA->noteMode = mode;
}

void Host::noteModeB(int mode)
{
    voiceB->noteMode = mode;
}
