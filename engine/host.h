#pragma once

#include "hostrecords.h"
#include "midipacket.h"

#include <QList>
#include <QObject>

class HostKey;
class Mode_Switching_NotesAndLeds;
class Raw_Cooking;
class Source_Cooking;
class TimerService;
class TreeItem;
class Voice;

// The key-processing engine: turns the device's sensor control changes (controllers 40 to 65, top and
// bottom sensor of the 13 keys) into note messages, by the scene whose value leaves write its records.
// Lives on the main thread; everything runs inside slotMidiControllerRx or a timer callback.
class Host : public QObject
{
    Q_OBJECT

public:
    // timers: where the engine's single-shot timers come from; null for real QTimers. It must outlive
    // the Host.
    explicit Host(QObject* parent = nullptr, TimerService* timers = nullptr);
    ~Host() override;

    // Looks up the front panel's modline forms for both voices. frontPanel may be null; a QWidget*
    // converts, so the engine needs nothing of QtWidgets.
    void init(QObject* frontPanel);

    double globalSensitivity() const { return 1.0; }
    TimerService* timers() const { return timerService; }

    // Binding of the records to a scene's value leaves (TreeItem::boundInt and boundDouble).
    TreeItem* accessPtr(TreeItem* item, const char* group, const char* name);
    void setAccessInt(TreeItem* scene, const char* group, const char* name, int* field);
    void setAccessDouble(TreeItem* scene, const char* group, const char* name, double* field);
    void setAccessModline(TreeItem* scene, const char* group, HMODLINE* modline);
    void setAccessVoice(TreeItem* scene, const char* group, HVOICE* voice);
    void setAccessKey(TreeItem* scene, const char* group, HSTKEY* key);
    void setAccess(TreeItem* scene);

    // Emits sigMidiPacketTx with the packet, which lives only for the emission.
    void sendMidiPkt(MidiPacket& pkt);
    void sendMidiNote(int channel, int pitch, int velocity);

    // Setters of the voices' note modes and source ids (menu numbers).
    void noteModeA(int mode);
    void noteModeB(int mode);
    void AftTchA(int source);
    void AftTchB(int source);
    void BendA(int source);
    void BendB(int source);
    void CC1A(int source);
    void CC1B(int source);
    void CC2A(int source);
    void CC2B(int source);
    void PanA(int source);
    void PanB(int source);
    void PlyAftTchA(int source);
    void PlyAftTchB(int source);
    void VelocityA(int source);
    void VelocityB(int source);
    void VolumeA(int source);
    void VolumeB(int source);
    void XFadeA(int source);
    void XFadeB(int source);

    HostKey* currentKey = nullptr;
    QList<HostKey*> keys;

    // Modline parameters shared by both voices, in modline order.
    HMODLINE AftTch_Modline;
    HMODLINE Bend_Modline;
    HMODLINE CC1_Modline;
    HMODLINE CC2_Modline;
    HMODLINE Pan_Modline;
    HMODLINE PlyAftTch_Modline;
    HMODLINE Velocity_Modline;
    HMODLINE Volume_Modline;
    HMODLINE XFade_Modline;
    int CtlNum1 = 0;
    int CtlNum2 = 0;
    HVOICE Voice_Settings_A;
    HVOICE Voice_Settings_B;
    double Global_Sensitivity = 0;
    int Off_Threshold = 0;
    int On_Threshold = 0;
    HSTKEY Key_Notes[13];
    bool sceneSelected = false;
    int keySafetyMode = 0;
    Voice* currentVoice = nullptr;
    Voice* voiceA = nullptr;
    Voice* voiceB = nullptr;
    Raw_Cooking* rawCooking = nullptr;
    Source_Cooking* sourceCooking = nullptr;
    Mode_Switching_NotesAndLeds* modeSwitching = nullptr;

signals:
    void sigMidiPacketTx(MidiPacket* pkt);

public slots:
    void slotMidiControllerRx(int channel, int controller, int value);
    void slotSelectScene(TreeItem* item);
    // The sensors' source went away (the device was unplugged, or its input port closed): the notes it was
    // playing end now, since no key-off will come for them, and every key, latch and timer starts afresh,
    // so that a key held across the loss plays again when it is pressed after the device came back.
    void slotAllKeysUp();

    void slotMenuKeySafety(QString str);
    void slotNoteModeA(QString str);
    void slotNoteModeB(QString str);
    void slotSourceVelocityA(QString str);
    void slotSourceVelocityB(QString str);
    void slotSourceAftTchA(QString str);
    void slotSourceBendA(QString str);
    void slotSourceCC1A(QString str);
    void slotSourceCC2A(QString str);
    void slotSourcePanA(QString str);
    void slotSourcePlyAftTchA(QString str);
    void slotSourceVolumeA(QString str);
    void slotSourceXFadeA(QString str);
    void slotSourceAftTchB(QString str);
    void slotSourceBendB(QString str);
    void slotSourceCC1B(QString str);
    void slotSourceCC2B(QString str);
    void slotSourcePanB(QString str);
    void slotSourcePlyAftTchB(QString str);
    void slotSourceVolumeB(QString str);
    void slotSourceXFadeB(QString str);

private:
    void bindShape(TreeItem* scene, const char* group, HMODLINE* modline);

    TimerService* timerService;
};
