/*
 * Compiles an editor document tree into a binary image: an array of SCENE records, one per setlist
 * entry, plus a settings block. The constructor sets settings defaults, scans the document's
 * Input_Settings node, then scans the slot each setlist entry names. scan walks a subtree
 * depth-first. scanKey maps each text node to a Key and either enters a group, setting a flag and
 * a target pointer, or writes a leaf's value through the target of the group it is in. Flags and
 * targets are shared member state, so scan_slots must set scanRecord and clear currentModline
 * before each record. Numbers go out as low bytes, or as 16.16 fixed point with the most
 * significant byte first.
 */
#include "standaloneimage.h"

#include "menu.h"
#include "menus.h"
#include "treeitem.h"

#include <QDebug>
#include <QHash>
#include <QMetaType>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

quint8 low8(long long v)
{
    // Keeps only the low byte: 300 becomes 44, and -1 becomes 255.
    return static_cast<quint8>(v & 0xFF);
}

void putFixed(quint8* out, double value)
{
    const auto bytes = StandaloneImage::toFixedPt(value);
    // out must have room for four bytes.
    std::memcpy(out, bytes.data(), bytes.size());
}

bool isInteger(int typeId)
{
    return typeId == QMetaType::Int || typeId == QMetaType::LongLong || typeId == QMetaType::ULongLong;
}

using Key = StandaloneImage::Key;

// The value node's value (the first child's), or an invalid variant.
QVariant valueOf(const TreeItem* item)
{
    // A key node holds its value as its first child. A missing node, one with no children, or a
    // child without a value yields an invalid variant, which the readers log and treat as 0.
    if (!item || item->childList.isEmpty())
        return QVariant();
    const TreeItem* value = item->childList.constFirst();
    return value && value->itemValue ? *value->itemValue : QVariant();
}

bool isIn(Key key, Key first, Key last)
{
    // The range checks and offsets rely on each group's Key enumerators being declared
    // consecutively and in order.
    return key >= first && key <= last;
}

int offsetIn(Key key, Key first)
{
    // For example, offsetIn(Key3, Key1) is 2, which selects notes[2].
    return int(key) - int(first);
}

} // namespace

StandaloneImage::StandaloneImage(TreeItem* root, QList<QString> setlist)
{
    setSettingsDefaults();
    if (!root)
        return;
    // The root settings are read before the slots. A scene's own Input_Settings group writes the
    // same block later, so its values win.
    scan_input_settings(root);
    scan_slots(root, setlist);
}

StandaloneImage::~StandaloneImage()
{
    count = 0;
    delete[] image;
}

const unsigned char* StandaloneImage::imageRaw() const
{
    return reinterpret_cast<const unsigned char*>(image);
}

std::array<quint8, 4> StandaloneImage::toFixedPt(double value)
{
    // A double outside the int32 range (or NaN) must not be converted: that is undefined behaviour.
    const double scaled = value * 65536.0;
    qint32 fixed;
    if (std::isnan(scaled))
        fixed = 0;
    else if (scaled >= 2147483647.0)
        fixed = std::numeric_limits<qint32>::max();
    else if (scaled <= -2147483648.0)
        fixed = std::numeric_limits<qint32>::min();
    else
        fixed = static_cast<qint32>(scaled);
    // For example, 1.5 scales to 98304 and gives the bytes 00 01 80 00, while -1.0 gives FF FF 00
    // 00. The cast truncates toward zero, so anything below 1/65536 in size becomes 0.
    const quint32 u = static_cast<quint32>(fixed);
    return {static_cast<quint8>(u >> 24), static_cast<quint8>(u >> 16), static_cast<quint8>(u >> 8),
            static_cast<quint8>(u)};
}

StandaloneImage::Key StandaloneImage::keyOf(const QString& text)
{
    static const QHash<QString, Key> keys{
        {QStringLiteral("AftTch_Modline::"), Key::AftTchModline},
        {QStringLiteral("Bend_Modline::"), Key::BendModline},
        {QStringLiteral("CC1_Modline::"), Key::CC1Modline},
        {QStringLiteral("CC2_Modline::"), Key::CC2Modline},
        {QStringLiteral("Pan_Modline::"), Key::PanModline},
        {QStringLiteral("PlyAftTch_Modline::"), Key::PlyAftTchModline},
        {QStringLiteral("Velocity_Modline::"), Key::VelocityModline},
        {QStringLiteral("Volume_Modline::"), Key::VolumeModline},
        {QStringLiteral("XFade_Modline::"), Key::XFadeModline},
        {QStringLiteral("Gain"), Key::Gain},
        {QStringLiteral("Max"), Key::Max},
        {QStringLiteral("Min"), Key::Min},
        {QStringLiteral("Offset"), Key::Offset},
        {QStringLiteral("Smooth"), Key::Smooth},
        {QStringLiteral("Source_A"), Key::SourceA},
        {QStringLiteral("Source_B"), Key::SourceB},
        {QStringLiteral("Table"), Key::Table},
        {QStringLiteral("CtlNum1"), Key::CtlNum1},
        {QStringLiteral("CtlNum2"), Key::CtlNum2},
        {QStringLiteral("Bank"), Key::Bank},
        {QStringLiteral("Bend_Range"), Key::BendRange},
        {QStringLiteral("Channel"), Key::Channel},
        {QStringLiteral("Program_Change"), Key::ProgramChange},
        {QStringLiteral("Transpose"), Key::Transpose},
        {QStringLiteral("Enable_Program_Change"), Key::EnableProgramChange},
        {QStringLiteral("Note_Mode"), Key::NoteMode},
        {QStringLiteral("Foot_Mode"), Key::FootMode},
        {QStringLiteral("Global_Sensitivity"), Key::GlobalSensitivity},
        {QStringLiteral("Select_Sensitivity"), Key::SelectSensitivity},
        {QStringLiteral("Off_Threshold"), Key::OffThreshold},
        {QStringLiteral("On_Threshold"), Key::OnThreshold},
        {QStringLiteral("Note_1"), Key::Note1},
        {QStringLiteral("Note_2"), Key::Note2},
        {QStringLiteral("Note_3"), Key::Note3},
        {QStringLiteral("Note_4"), Key::Note4},
        {QStringLiteral("Note_5"), Key::Note5},
        {QStringLiteral("Key_1::"), Key::Key1},
        {QStringLiteral("Key_2::"), Key::Key2},
        {QStringLiteral("Key_3::"), Key::Key3},
        {QStringLiteral("Key_4::"), Key::Key4},
        {QStringLiteral("Key_5::"), Key::Key5},
        {QStringLiteral("Key_6::"), Key::Key6},
        {QStringLiteral("Key_7::"), Key::Key7},
        {QStringLiteral("Key_8::"), Key::Key8},
        {QStringLiteral("Key_9::"), Key::Key9},
        {QStringLiteral("Key_10::"), Key::Key10},
        {QStringLiteral("Key_11::"), Key::Key11},
        {QStringLiteral("Key_12::"), Key::Key12},
        {QStringLiteral("Key_13::"), Key::Key13},
        {QStringLiteral("Display_Slot_1"), Key::Display1},
        {QStringLiteral("Display_Slot_2"), Key::Display2},
        {QStringLiteral("Display_Slot_3"), Key::Display3},
        {QStringLiteral("Display_Slot_4"), Key::Display4},
        {QStringLiteral("Destinations::"), Key::Destinations},
        {QStringLiteral("Voice_Settings_A::"), Key::VoiceA},
        {QStringLiteral("Voice_Settings_B::"), Key::VoiceB},
        {QStringLiteral("Input_Settings"), Key::InputSettings},
    };
    // Only the whole text matches; the names ending in "::" are groups. Unknown text gives
    // Key::None, which does nothing, but the node's children are still scanned.
    return keys.value(text, Key::None);
}

void StandaloneImage::wrongType(const char* reader, int type)
{
    qDebug("StandaloneImage::%s: unknnown type %d", reader, type);
}

long long StandaloneImage::itemInt()
{
    const QVariant v = valueOf(currentItem);
    switch (v.typeId()) {
    case QMetaType::Int:
        return v.toInt();
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::ULongLong:
        return static_cast<long long>(v.toULongLong());
    default:
        // Any non-integer value, a double included, reads as 0 after logging.
        wrongType("itemInt", v.typeId());
        return 0;
    }
}

double StandaloneImage::itemDouble()
{
    const QVariant v = valueOf(currentItem);
    // Only a true double counts: an integer value such as 2 reads as 0.0.
    if (v.typeId() == QMetaType::Double)
        return v.toDouble();
    wrongType("itemDouble", v.typeId());
    return 0.0;
}

int StandaloneImage::itemMenu(Menu& menu)
{
    const QVariant v = valueOf(currentItem);
    if (v.typeId() != QMetaType::QString) {
        wrongType("itemInt", v.typeId()); // the text readers have always logged under this name
        return 0;
    }
    const QString text = v.toString();
    const int n = menu.mapIndexOf(text);
    // mapIndexOf's result is taken as one-based, with 0 for no match. A match at 3 yields index 2,
    // and a text missing from the menu yields 0, the menu's first entry.
    if (n != 0)
        return n - 1;
    qDebug("StandaloneImage::itemMenu: can't find %s in menu", qPrintable(text));
    return 0;
}

int StandaloneImage::itemChar()
{
    const QVariant v = valueOf(currentItem);
    if (v.typeId() != QMetaType::QString) {
        wrongType("itemInt", v.typeId()); // the text readers have always logged under this name
        return 0;
    }
    const QString text = v.toString();
    // Only the first character goes out, as Latin-1: "Ab" gives 65. An empty text gives 0, and so
    // does a character outside Latin-1, since toLatin1 yields 0 for it.
    return text.isEmpty() ? 0 : static_cast<unsigned char>(text.at(0).toLatin1());
}

bool StandaloneImage::scanCompare(const QString& text)
{
    return currentItem && currentItem->itemValue && currentItem->itemValue->toString() == text;
}

bool StandaloneImage::scanCompareChild(const char* name)
{
    // This holds only for a node with exactly one child whose own value is text equal to name.
    return currentItem && currentItem->childList.size() == 1 && currentItem->itemValue &&
           currentItem->itemValue->typeId() == QMetaType::QString &&
           currentItem->itemValue->toString() == QLatin1String(name);
}

// Points keyNotes at the five notes of key group `key` in the current record.
bool StandaloneImage::scanCompareKeys(Key key)
{
    // Outside a scene record, key groups are ignored, so inKey is not set and their note leaves
    // write nothing.
    if (!scanRecord || !isIn(key, Key::Key1, Key::Key13))
        return false;
    keyNotes = scanRecord->notes[offsetIn(key, Key::Key1)];
    return true;
}

void StandaloneImage::modlineItemCheck(Key leaf)
{
    // A leaf met outside Destinations, or before any modline group of the current scene, writes
    // nothing.
    if (!inDestinations || !currentModline)
        return;
    MODLINE& m = *currentModline;
    switch (leaf) {
    case Key::Gain:
        // Gain goes out in 16.16 fixed point; every other modline field keeps only its low byte.
        putFixed(m.gain, itemDouble());
        break;
    case Key::Max:
        m.max = low8(itemInt());
        break;
    case Key::Min:
        m.min = low8(itemInt());
        break;
    case Key::Offset:
        m.offset = low8(itemInt());
        break;
    case Key::Smooth:
        m.smooth = low8(itemInt());
        break;
    case Key::SourceA:
        m.sourceA = low8(itemMenu(Menus::sourceMenu));
        break;
    case Key::SourceB:
        m.sourceB = low8(itemMenu(Menus::sourceMenu));
        break;
    case Key::Table:
        m.table = low8(itemMenu(Menus::tableMenu));
        break;
    default:
        break;
    }
}

void StandaloneImage::voiceItemCheck(Key leaf)
{
    if (!inVoice || !voiceRecord)
        return;
    VOICE& v = *voiceRecord;
    switch (leaf) {
    case Key::Bank:
        v.bank = low8(itemInt());
        break;
    case Key::BendRange:
        // The value goes out divided by 12 in fixed point: 2 becomes about 0.1667, or 10922, which
        // gives the bytes 00 00 2A AA.
        putFixed(v.bendRange, double(itemInt()) / 12.0);
        break;
    case Key::Channel:
        v.channel = low8(itemInt());
        break;
    case Key::ProgramChange:
        v.programChange = low8(itemInt());
        break;
    case Key::Transpose:
        v.transpose = low8(itemInt());
        break;
    case Key::EnableProgramChange:
        v.enableProgramChange = low8(itemInt());
        break;
    default:
        break;
    }
}

void StandaloneImage::inputSettingsItemCheck(Key leaf)
{
    if (!inInputSettings || !currentSettings)
        return;
    switch (leaf) {
    case Key::GlobalSensitivity:
        // This fills bytes 0 to 3 with value/50 in fixed point: 50 becomes 1.0 (00 01 00 00), and
        // 100 becomes 2.0.
        putFixed(currentSettings, double(itemInt()) / 50.0);
        break;
    case Key::SelectSensitivity: {
        // Far beyond any real sensitivity, but a document may hold anything: keep the arithmetic
        // from overflowing.
        const long long s = qBound(-(1LL << 40), itemInt(), 1LL << 40);
        // Maps 100 to 30, 50 to 65 and 0 to 100, with integer division truncating toward zero.
        // Values above 100 fall below 30, and the low byte wraps them: 200 gives -40, which is
        // stored as 216.
        currentSettings[4] = low8(30 + ((100 - s) * 70) / 100);
        qDebug("************** setting SelectSensigivity[%d]  *******************", currentSettings[4]);
        break;
    }
    case Key::OffThreshold:
        currentSettings[5] = low8(itemInt());
        break;
    case Key::OnThreshold:
        currentSettings[6] = low8(itemInt());
        break;
    default:
        break;
    }
}

void StandaloneImage::keysItemCheck(Key leaf)
{
    // Note_1 to Note_5 land at keyNotes[0] to keyNotes[4]. keyNotes outlives its group, but inKey
    // gates each write.
    if (inKey && keyNotes && isIn(leaf, Key::Note1, Key::Note5))
        keyNotes[offsetIn(leaf, Key::Note1)] = low8(itemInt());
}

// What a node with a text value does, decided by its key and by the flags as they stand on entry to the
// node. A leaf (a key with one value child) is written when it is met inside the group its flag requires,
// at any depth; a group's own key sets its flag and picks the target for its descendants. The flag a
// group sets is returned, to be cleared once its children are scanned.
StandaloneImage::Group StandaloneImage::scanKey(Key key, bool leaf)
{
    SCENE* const record = scanRecord;
    switch (key) {
    case Key::None:
        break;
    case Key::AftTchModline:
    case Key::BendModline:
    case Key::CC1Modline:
    case Key::CC2Modline:
    case Key::PanModline:
    case Key::PlyAftTchModline:
    case Key::VelocityModline:
    case Key::VolumeModline:
    case Key::XFadeModline:
        // Not cleared when the group ends: later modline leaves still write to the group entered last.
        if (record && inDestinations)
            currentModline = &record->modlines[offsetIn(key, Key::AftTchModline)];
        break;
    case Key::Gain:
    case Key::Max:
    case Key::Min:
    case Key::Offset:
    case Key::Smooth:
    case Key::SourceA:
    case Key::SourceB:
    case Key::Table:
        // Modline leaves also need inDestinations and a current modline; modlineItemCheck checks
        // both.
        if (leaf && record)
            modlineItemCheck(key);
        break;
    case Key::CtlNum1: // read only inside "Destinations::"
        if (leaf && record && inDestinations)
            record->ctlNum1 = low8(itemInt());
        break;
    case Key::CtlNum2:
        if (leaf && record && inDestinations)
            record->ctlNum2 = low8(itemInt());
        break;
    case Key::Bank:
    case Key::BendRange:
    case Key::Channel:
    case Key::ProgramChange:
    case Key::Transpose:
    case Key::EnableProgramChange:
        if (leaf)
            voiceItemCheck(key);
        break;
    case Key::NoteMode: // the note modes of the voice groups are not part of the image
        if (leaf && record && !inVoice)
            record->noteMode = low8(itemMenu(Menus::noteModeMenu));
        break;
    case Key::FootMode:
        if (leaf && record)
            record->footMode = low8(itemMenu(Menus::keySafety));
        break;
    case Key::GlobalSensitivity:
    case Key::SelectSensitivity:
    case Key::OffThreshold:
    case Key::OnThreshold:
        if (leaf)
            inputSettingsItemCheck(key);
        break;
    case Key::Note1:
    case Key::Note2:
    case Key::Note3:
    case Key::Note4:
    case Key::Note5:
        if (leaf)
            keysItemCheck(key);
        break;
    case Key::Key1:
    case Key::Key2:
    case Key::Key3:
    case Key::Key4:
    case Key::Key5:
    case Key::Key6:
    case Key::Key7:
    case Key::Key8:
    case Key::Key9:
    case Key::Key10:
    case Key::Key11:
    case Key::Key12:
    case Key::Key13:
        // A key group counts only inside a record. Otherwise the method returns Group::None and
        // inKey stays false.
        if (scanCompareKeys(key)) {
            inKey = true;
            return Group::Key;
        }
        break;
    case Key::Display1:
    case Key::Display2:
    case Key::Display3:
    case Key::Display4:
        if (leaf && record)
            record->display[offsetIn(key, Key::Display1)] = low8(itemChar());
        break;
    case Key::Destinations:
        // Without a record this returns Group::None and sets nothing, so the group's leaves cannot
        // write.
        if (record) {
            inDestinations = true;
            return Group::Destinations;
        }
        break;
    case Key::VoiceA:
    case Key::VoiceB:
        if (record) {
            inVoice = true;
            // VoiceA selects voices[0] and VoiceB selects voices[1]. voiceRecord stays set after
            // the group ends, but inVoice gates every write.
            voiceRecord = &record->voices[key == Key::VoiceA ? 0 : 1];
            return Group::Voice;
        }
        break;
    case Key::InputSettings: // also met inside a scene, where it still writes the settings block
        // This needs no record: every Input_Settings group targets the one settings block.
        inInputSettings = true;
        currentSettings = settingsBlock;
        return Group::InputSettings;
    }
    return Group::None;
}

// The steps of scan for the node itself; returns the group whose flag it set.
StandaloneImage::Group StandaloneImage::scanNode(TreeItem* item)
{
    currentItem = item;
    // scan has already rejected nodes without a value, so itemValue is not null here.
    const int type = item->itemValue->typeId();
    if (type == QMetaType::QString)
        return scanKey(keyOf(item->itemValue->toString()), item->childList.size() == 1);
    if (!isInteger(type) && type != QMetaType::Double && type != QMetaType::QVariantList)
        qDebug("StandaloneImage::scan: unknown qvariant type[%d]", type);
    return Group::None;
}

void StandaloneImage::leaveGroup(Group group)
{
    switch (group) {
    case Group::None:
        break;
    case Group::Destinations:
        inDestinations = false;
        break;
    case Group::Voice:
        inVoice = false;
        break;
    case Group::InputSettings:
        inInputSettings = false;
        break;
    case Group::Key:
        inKey = false;
        break;
    }
}

void StandaloneImage::scan(TreeItem* item)
{
    if (!item || !item->itemValue)
        return;
    const Group entered = scanNode(item);
    for (TreeItem* child : std::as_const(item->childList))
        scan(child);
    // The group is entered before the children and left after them, so its flag holds for the
    // whole subtree, at any depth.
    leaveGroup(entered);
}

void StandaloneImage::scan_slots(TreeItem* root, QList<QString> setlist)
{
    TreeItem* slotsNode = root->treeItemByString(QStringLiteral("slots"));
    if (!slotsNode)
        return;
    if (setlist.size() > kMaxScenes) {
        qWarning("StandaloneImage: the setlist has %d entries; only the first %d are compiled",
                 int(setlist.size()), kMaxScenes);
        // A longer setlist is cut to its first kMaxScenes entries, so count never exceeds
        // kMaxScenes.
        setlist = setlist.mid(0, kMaxScenes);
    }
    count = int(setlist.size());
    // The parentheses value-initialise every record to zeros, so an entry naming no slot goes out
    // all zero apart from its position.
    image = new SCENE[count]();
    // The slots by their names, the first of a repeated name winning, as a search from the front finds it.
    // The names are read in place: the tree outlives the compile.
    QHash<QStringView, TreeItem*> slotsByName;
    slotsByName.reserve(slotsNode->childList.size());
    for (TreeItem* child : std::as_const(slotsNode->childList)) {
        const QString* name = child->text();
        // Children without a name are left out of the lookup.
        if (name && !slotsByName.contains(*name))
            slotsByName.insert(*name, child);
    }
    qDebug("scan found %d slots", count);

    for (slotIndex = 0; slotIndex < count; ++slotIndex) {
        SCENE& record = image[slotIndex];
        // The entry's first two words, split at single blanks (an empty word between two blanks counts).
        const QStringView entry = setlist.at(slotIndex);
        const qsizetype firstBlank = entry.indexOf(QLatin1Char(' '));
        // For example, "3 Intro extra" gives position "3" and slot name "Intro". "3" alone gives a
        // position and no slot, and "3  Intro" looks up the empty name.
        const QStringView position = firstBlank < 0 ? entry : entry.left(firstBlank);
        // The position always goes out, so that the device never takes a record for position 0's.
        record.position = low8(position.toInt());
        TreeItem* slot = nullptr;
        if (firstBlank >= 0) {
            const QStringView rest = entry.mid(firstBlank + 1);
            const qsizetype secondBlank = rest.indexOf(QLatin1Char(' '));
            slot = slotsByName.value(secondBlank < 0 ? rest : rest.left(secondBlank));
        }
        if (!slot) {
            qWarning("StandaloneImage: setlist entry \"%s\" names no slot; its record stays empty",
                     qPrintable(setlist.at(slotIndex)));
            continue;
        }
        // Each record starts with no modline entered: a leaf before any modline group of this scene
        // must not write into the previous scene's record.
        currentModline = nullptr;
        scanRecord = &record;
        scan(slot);
        // Cleared so that nodes scanned outside a scene cannot write into this record.
        scanRecord = nullptr;
    }
    currentModline = nullptr;
    slotIndex = 0;
}

void StandaloneImage::scan_input_settings(TreeItem* root)
{
    // A document without this node keeps the defaults set before.
    if (TreeItem* settings = root->treeItemByString(QStringLiteral("Input_Settings")))
        scan(settings);
}

void StandaloneImage::setSettingsDefaults()
{
    // Bytes 0 to 6 are written by the input-settings leaves. Bytes 11 to 14 keep these fixed
    // values, since no key in the document writes them.
    std::memset(settingsBlock, 0, sizeof settingsBlock);
    settingsBlock[11] = 5;
    settingsBlock[12] = 3;
    settingsBlock[13] = 1;
    settingsBlock[14] = 0;
}

int StandaloneImage::getSlotIndex(TreeItem* item, bool* ok)
{
    // With a null ok pointer the method returns 0 without parsing anything.
    if (!ok)
        return 0;
    *ok = false;
    if (!item || !item->itemValue)
        return 0;
    // The text is one-based: "3" gives 2 with ok set to true, while "x" gives -1 with ok set to
    // false.
    return item->itemValue->toString().toInt(ok, 10) - 1;
}

int StandaloneImage::calcSlotIndex(int value, QList<TreeItem*>& items)
{
    int n = 0;
    for (TreeItem* item : items) {
        bool ok = false;
        const int index = getSlotIndex(item, &ok);
        // Items whose text does not parse are not counted. For example, items "1", "4" and "x"
        // with value 2 give indices 0 and 3 and a count of 1.
        if (ok && index < value)
            ++n;
    }
    return n;
}
