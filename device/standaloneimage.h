#pragma once

#include <QList>
#include <QString>

#include <array>

class Menu;
class TreeItem;

// The standalone image that the device plays from without a computer: one 191-byte record per used
// setlist position, compiled from the preset tree, and a 15-byte block of global input settings. Built,
// handed to DeviceManager::updateStandalone and dropped within one call. Multi-byte numbers are
// big-endian; bytes that no tree value reaches stay 0.
class StandaloneImage
{
public:
    static constexpr int kRecordLen = 191;
    static constexpr int kSettingsLen = 15;
    static constexpr int kMaxScenes = 128; // the setlist's positions

    // One modline of a record, in the record's order AftTch, Bend, CC1, CC2, Pan, PlyAftTch, Velocity,
    // Volume, XFade.
    struct MODLINE
    {
        quint8 gain[4]; // 16.16
        quint8 max;
        quint8 min;
        quint8 offset;
        quint8 smooth;
        quint8 sourceA; // number in Menus::sourceMenu - 1
        quint8 sourceB;
        quint8 table; // number in Menus::tableMenu - 1
    };
    struct VOICE
    {
        quint8 bendRange[4]; // semitones / 12, 16.16
        quint8 bank;
        quint8 channel;
        quint8 enableProgramChange;
        quint8 programChange;
        quint8 transpose;
    };
    struct SCENE
    {
        quint8 position; // setlist position of the entry
        MODLINE modlines[9];
        quint8 display[4];
        quint8 ctlNum1;
        quint8 ctlNum2;
        quint8 noteMode; // number in Menus::noteModeMenu - 1
        quint8 footMode; // number in Menus::keySafety - 1
        VOICE voices[2];
        quint8 notes[13][5]; // -1 (no note) is 0xFF
    };

    // root: the preset tree's root (null reads nothing). setlist: the reslotted setlist, one entry per
    // used position: the position, a blank, then the scene-list entry (slot number, blank, scene name).
    StandaloneImage(TreeItem* root, QList<QString> setlist);
    ~StandaloneImage();
    StandaloneImage(const StandaloneImage&) = delete;
    StandaloneImage& operator=(const StandaloneImage&) = delete;

    int sceneCount() const { return count; }
    const unsigned char* imageRaw() const;
    const unsigned char* settingsRaw() const { return settingsBlock; }
    int settingsLen() const { return kSettingsLen; }

    // value * 65536 truncated toward zero, as a signed 32-bit number in wire order. Values beyond the
    // 32-bit range are clamped; NaN gives 0.
    static std::array<quint8, 4> toFixedPt(double value);

    // Readers of currentItem's value node (its first child).
    long long itemInt();
    double itemDouble();
    int itemMenu(Menu& menu);
    int itemChar();

    // Whether currentItem's value, as text, equals text; whether currentItem is a leaf key (one value
    // child) whose text is name.
    bool scanCompare(const QString& text);
    bool scanCompareChild(const char* name);

    void scan(TreeItem* item);
    void scan_slots(TreeItem* root, QList<QString> setlist);
    void scan_input_settings(TreeItem* root);
    void setSettingsDefaults();

    // Kept for completeness; the editor does not call them.
    void setDefaults() {}
    void scan_slot(int) {}
    int getSlotIndex(TreeItem* item, bool* ok);
    int calcSlotIndex(int value, QList<TreeItem*>& items);

    // Every key text the compiler acts on. A node's text is looked up once; the steps of the scan
    // switch on the key it names.
    enum class Key : quint8
    {
        None,
        // Modline groups, in record order.
        AftTchModline,
        BendModline,
        CC1Modline,
        CC2Modline,
        PanModline,
        PlyAftTchModline,
        VelocityModline,
        VolumeModline,
        XFadeModline,
        // Modline leaves.
        Gain,
        Max,
        Min,
        Offset,
        Smooth,
        SourceA,
        SourceB,
        Table,
        CtlNum1,
        CtlNum2,
        // Voice leaves.
        Bank,
        BendRange,
        Channel,
        ProgramChange,
        Transpose,
        EnableProgramChange,
        NoteMode,
        FootMode,
        // Input-settings leaves.
        GlobalSensitivity,
        SelectSensitivity,
        OffThreshold,
        OnThreshold,
        // Key leaves, then key groups "Key_1::" ... "Key_13::".
        Note1,
        Note2,
        Note3,
        Note4,
        Note5,
        Key1,
        Key2,
        Key3,
        Key4,
        Key5,
        Key6,
        Key7,
        Key8,
        Key9,
        Key10,
        Key11,
        Key12,
        Key13,
        Display1,
        Display2,
        Display3,
        Display4,
        Destinations,
        VoiceA,
        VoiceB,
        InputSettings,
    };
    static Key keyOf(const QString& text);

private:
    // The flag that a group key sets for its descendants.
    enum class Group : quint8
    {
        None,
        Destinations,
        Voice,
        InputSettings,
        Key
    };
    // The steps of scan for one node; each returns the group whose flag the node set, to be cleared after
    // its children.
    Group scanKey(Key key, bool leaf);
    Group scanNode(TreeItem* item);
    void leaveGroup(Group group);
    bool scanCompareKeys(Key key);
    void modlineItemCheck(Key key);
    void voiceItemCheck(Key key);
    void inputSettingsItemCheck(Key key);
    void keysItemCheck(Key key);
    // Logs a value of a type that reader cannot read.
    void wrongType(const char* reader, int type);

    SCENE* image = nullptr;
    quint8 settingsBlock[kSettingsLen] = {};
    VOICE* voiceRecord = nullptr;
    quint8* keyNotes = nullptr;
    quint8* currentSettings = nullptr;
    int slotIndex = 0;
    MODLINE* currentModline = nullptr;
    TreeItem* currentItem = nullptr;
    int count = 0;
    bool inDestinations = false;
    bool inVoice = false;
    bool inInputSettings = false;
    bool inKey = false;

    // The record being filled, or null outside the slot scan: record leaves met anywhere else (the
    // input-settings scan) are ignored.
    SCENE* scanRecord = nullptr;
};

static_assert(sizeof(StandaloneImage::MODLINE) == 11, "a modline record is 11 bytes");
static_assert(sizeof(StandaloneImage::VOICE) == 9, "a voice record is 9 bytes");
static_assert(sizeof(StandaloneImage::SCENE) == StandaloneImage::kRecordLen, "a scene record is 191 bytes");
