#pragma once

#include <QObject>

class DeviceManager;
class FWupdateManager;
class Host;
class MidiAPdeviceIn;
class MidiAPdeviceOut;
class MidiAPout;
class OctaveManager;
class PresetManager;
class QWidget;
class TreeItem;

// The scene binder. At start-up it wires the managers, the engine and the port access points to one
// another; at every scene selection it binds the front panel, the chord keys and the engine's menu hooks
// to the value nodes of the working copy, and unbinds the copy being replaced. Making and breaking walk
// the same steps, so a binding never exists twice.
class Connector : public QObject
{
    Q_OBJECT

public:
    explicit Connector(QObject* parent = nullptr);

    void init(QWidget* frontPanel, PresetManager* presetManager, OctaveManager* octaveManager, Host* host,
              DeviceManager* deviceManager, FWupdateManager* firmwareManager, MidiAPdeviceIn* deviceIn,
              MidiAPdeviceOut* deviceOut, MidiAPout* midiOut);
    void connectClearKey();

    // make: 1 binds, 0 unbinds, anything else does nothing.
    void MakeBreakUiTi(TreeItem* scene, int make);
    void makeBreakUiTiModline(TreeItem* scene, const char* formName, const char* groupKey, int make);
    void makeBreakUiTiVoiceSettings(TreeItem* scene, bool voiceA, const char* formName, const char* groupKey,
                                    int make);
    void connectSources(TreeItem* scene, const char* groupKey, const char* leafKey, const char* hostSlot,
                        int make);
    void connectOctaveKeys(TreeItem* scene, int make);

public slots:
    void slotDeselectScene(TreeItem* scene);
    void slotSelectScene(TreeItem* scene);

private:
    void hookEngine(TreeItem* value, const char* hostSlot, int make);

    QWidget* frontPanel = nullptr;
    OctaveManager* octaveManager = nullptr;
    Host* host = nullptr;
};

// Each makes (make 1) or breaks (make 0) the two connections between the value node of leafKey below
// parent and a widget found by name below root.
void connectModlinePartInt(QWidget* root, const char* widgetName, TreeItem* parent, const char* leafKey,
                           int make);
void connectModlinePartDouble(QWidget* root, const char* widgetName, TreeItem* parent, const char* leafKey,
                              int make);
void connectModlinePartMenuText(QWidget* root, const char* menuName, const char* labelName, TreeItem* parent,
                                const char* leafKey, int make);
