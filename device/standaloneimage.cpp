#include "standaloneimage.h"

#include "devicelog.h"
#include "menu.h"
#include "menus.h"
#include "treeitem.h"

#include <QHash>
#include <QMetaType>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

namespace {

quint8 low8(long long v)
{
    return static_cast<quint8>(v & 0xFF);
}

void putFixed(quint8* out, double value)
{
    const auto bytes = StandaloneImage::toFixedPt(value);
    std::memcpy(out, bytes.data(), bytes.size());
}

bool isInteger(int typeId)
{
    return typeId == QMetaType::Int || typeId == QMetaType::LongLong || typeId == QMetaType::ULongLong;
}

} // namespace

StandaloneImage::StandaloneImage(TreeItem* root, QList<QString> setlist)
{
    setSettingsDefaults();
    if (!root)
        return;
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
    const quint32 u = static_cast<quint32>(fixed);
    return {static_cast<quint8>(u >> 24), static_cast<quint8>(u >> 16), static_cast<quint8>(u >> 8),
            static_cast<quint8>(u)};
}

namespace {

using Key = StandaloneImage::Key;

const QVariant noValue;

// The value node's value (the first child's), or an invalid variant; read in place, never copied.
Q_ALWAYS_INLINE const QVariant& valueOf(TreeItem* item)
{
    if (!item || item->childList.isEmpty())
        return noValue;
    // constFirst: the non-const first() would check whether the list must be detached.
    const TreeItem* value = item->childList.constFirst();
    return value && value->itemValue ? *value->itemValue : noValue;
}

template <typename T> const T& as(const QVariant& v)
{
    return *static_cast<const T*>(v.constData());
}

bool isIn(Key key, Key first, Key last)
{
    return key >= first && key <= last;
}

int offsetIn(Key key, Key first)
{
    return int(key) - int(first);
}

// The key texts in a small open hash table: a node's text costs a hash of four of its properties and,
// for the few texts that land on a name, one comparison.
class KeyTable
{
public:
    KeyTable()
    {
        static const struct
        {
            const char* name;
            Key key;
        } names[] = {
            {"AftTch_Modline::", Key::AftTchModline},
            {"Bend_Modline::", Key::BendModline},
            {"CC1_Modline::", Key::CC1Modline},
            {"CC2_Modline::", Key::CC2Modline},
            {"Pan_Modline::", Key::PanModline},
            {"PlyAftTch_Modline::", Key::PlyAftTchModline},
            {"Velocity_Modline::", Key::VelocityModline},
            {"Volume_Modline::", Key::VolumeModline},
            {"XFade_Modline::", Key::XFadeModline},
            {"Gain", Key::Gain},
            {"Max", Key::Max},
            {"Min", Key::Min},
            {"Offset", Key::Offset},
            {"Smooth", Key::Smooth},
            {"Source_A", Key::SourceA},
            {"Source_B", Key::SourceB},
            {"Table", Key::Table},
            {"CtlNum1", Key::CtlNum1},
            {"CtlNum2", Key::CtlNum2},
            {"Bank", Key::Bank},
            {"Bend_Range", Key::BendRange},
            {"Channel", Key::Channel},
            {"Program_Change", Key::ProgramChange},
            {"Transpose", Key::Transpose},
            {"Enable_Program_Change", Key::EnableProgramChange},
            {"Note_Mode", Key::NoteMode},
            {"Foot_Mode", Key::FootMode},
            {"Global_Sensitivity", Key::GlobalSensitivity},
            {"Select_Sensitivity", Key::SelectSensitivity},
            {"Off_Threshold", Key::OffThreshold},
            {"On_Threshold", Key::OnThreshold},
            {"Note_1", Key::Note1},
            {"Note_2", Key::Note2},
            {"Note_3", Key::Note3},
            {"Note_4", Key::Note4},
            {"Note_5", Key::Note5},
            {"Key_1::", Key::Key1},
            {"Key_2::", Key::Key2},
            {"Key_3::", Key::Key3},
            {"Key_4::", Key::Key4},
            {"Key_5::", Key::Key5},
            {"Key_6::", Key::Key6},
            {"Key_7::", Key::Key7},
            {"Key_8::", Key::Key8},
            {"Key_9::", Key::Key9},
            {"Key_10::", Key::Key10},
            {"Key_11::", Key::Key11},
            {"Key_12::", Key::Key12},
            {"Key_13::", Key::Key13},
            {"Display_Slot_1", Key::Display1},
            {"Display_Slot_2", Key::Display2},
            {"Display_Slot_3", Key::Display3},
            {"Display_Slot_4", Key::Display4},
            {"Destinations::", Key::Destinations},
            {"Voice_Settings_A::", Key::VoiceA},
            {"Voice_Settings_B::", Key::VoiceB},
            {"Input_Settings", Key::InputSettings},
        };
        for (const auto& n : names) {
            const qsizetype len = qsizetype(std::strlen(n.name));
            Q_ASSERT(len >= kMinLen && len <= kMaxLen);
            unsigned h = hash(n.name, len);
            while (entries[h].name)
                h = (h + 1) & kMask;
            Entry& e = entries[h];
            e.name = n.name;
            e.len = len;
            e.key = n.key;
            std::copy(n.name, n.name + len, e.text);
        }
    }

    Key find(const QString& text) const
    {
        const qsizetype n = text.size();
        if (n < kMinLen || n > kMaxLen)
            return Key::None;
        const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
        for (unsigned h = hash(s, n);; h = (h + 1) & kMask) {
            const Entry& e = entries[h];
            if (!e.name)
                return Key::None;
            if (e.len == n && sameUnits(s, e.text, n))
                return e.key;
        }
    }

private:
    // Whether the n code units at a and b are equal, in whole words rather than a call to memcmp: the
    // last word overlaps the one before it, and the shortest names (three units) take two.
    static bool sameUnits(const char16_t* a, const char16_t* b, qsizetype n)
    {
        const char* x = reinterpret_cast<const char*>(a);
        const char* y = reinterpret_cast<const char*>(b);
        const std::size_t bytes = std::size_t(n) * sizeof(char16_t);
        if (bytes < sizeof(quint64))
            return word<quint32>(x) == word<quint32>(y) &&
                   word<quint32>(x + bytes - 4) == word<quint32>(y + bytes - 4);
        for (std::size_t i = 0; i + sizeof(quint64) < bytes; i += sizeof(quint64)) {
            if (word<quint64>(x + i) != word<quint64>(y + i))
                return false;
        }
        return word<quint64>(x + bytes - 8) == word<quint64>(y + bytes - 8);
    }
    template <typename T> static T word(const char* p)
    {
        T w;
        std::memcpy(&w, p, sizeof w);
        return w;
    }

    static constexpr qsizetype kMinLen = 3;
    static constexpr qsizetype kMaxLen = 21;
    static constexpr unsigned kMask = 127; // a table of 128 for some sixty names: probes stay short
    struct Entry
    {
        const char* name;
        qsizetype len;
        Key key;
        char16_t text[kMaxLen]; // the name as a QString holds it
    };

    // From the length and four characters that tell the names apart (the digits of "Key_1::" ...
    // "Key_13::" sit third from the end, those of "CC1_Modline::" and "CC2_Modline::" third from the
    // start): no two names share a place, so a name is found at the first place looked at.
    template <typename Char> static unsigned hash(const Char* s, qsizetype n)
    {
        return (unsigned(n) * 23u + unsigned(s[0]) * 11u + unsigned(s[n - 1]) * 19u +
                unsigned(s[n - 3]) * 13u + unsigned(s[2]) * 7u) &
               kMask;
    }

    Entry entries[kMask + 1] = {};
};

// QVariant::typeId, without the call into the library that it makes.
Q_ALWAYS_INLINE int typeOf(const QVariant& v)
{
    return v.data_ptr().type().id();
}

const KeyTable keyTable;

// A tree read from a document lies in memory in the order of this walk, node after node, each with its
// text, its value and its child list, about 340 bytes apart. Following the tree's pointers the walk waits
// for one load after another, and the processor's own prefetching does not keep far enough ahead, the
// less so the busier the machine; so the memory some ten nodes ahead is asked for at each node. Only the
// speed depends on the layout: a prefetch reads nothing and cannot fault, wherever it points.
constexpr std::uintptr_t kStreamAhead = 4096;
constexpr int kStreamLines = 5; // of 64 bytes: about one node's share

Q_ALWAYS_INLINE void streamAhead(const TreeItem* node)
{
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(node) + kStreamAhead;
    for (int line = 0; line < kStreamLines; ++line)
        __builtin_prefetch(reinterpret_cast<const void*>(at + 64 * std::uintptr_t(line)));
}

} // namespace

StandaloneImage::Key StandaloneImage::keyOf(const QString& text)
{
    return keyTable.find(text);
}

void StandaloneImage::wrongType(const char* reader, int type)
{
    touchOutsideRecord();
    qCDebug(lcDevice, "StandaloneImage::%s: unknnown type %d", reader, type);
}

long long StandaloneImage::itemInt()
{
    const QVariant& v = valueOf(currentItem);
    switch (typeOf(v)) {
    case QMetaType::Int:
        return as<int>(v);
    case QMetaType::LongLong:
        return as<qlonglong>(v);
    case QMetaType::ULongLong:
        return static_cast<long long>(as<qulonglong>(v));
    default:
        wrongType("itemInt", typeOf(v));
        return 0;
    }
}

double StandaloneImage::itemDouble()
{
    const QVariant& v = valueOf(currentItem);
    if (typeOf(v) == QMetaType::Double)
        return as<double>(v);
    wrongType("itemDouble", typeOf(v));
    return 0.0;
}

int StandaloneImage::itemMenu(Menu& menu)
{
    const QVariant& v = valueOf(currentItem);
    if (typeOf(v) != QMetaType::QString) {
        wrongType("itemInt", typeOf(v)); // the text readers have always logged under this name
        return 0;
    }
    const QString& text = as<QString>(v);
    int n = 0;
    MenuNumbers* cache = std::find_if(std::begin(menuNumbers), std::end(menuNumbers),
                                      [&menu](const MenuNumbers& m) { return !m.menu || m.menu == &menu; });
    if (cache == std::end(menuNumbers) || text.isEmpty()) {
        n = menu.mapIndexOf(text);
    } else {
        // A label goes to one place of a few, chosen by its length and its last character; a label that
        // finds another there takes the place.
        cache->menu = &menu;
        MenuNumbers::Known& known =
            cache->known[(unsigned(text.size()) + text.back().unicode()) % std::size(cache->known)];
        if (known.text.isNull() || known.text != text) {
            known.text = text;
            known.number = menu.mapIndexOf(text);
        }
        n = known.number;
    }
    if (n != 0)
        return n - 1;
    touchOutsideRecord();
    qCDebug(lcDevice, "StandaloneImage::itemMenu: can't find %s in menu", qPrintable(text));
    return 0;
}

int StandaloneImage::itemChar()
{
    const QVariant& v = valueOf(currentItem);
    if (typeOf(v) != QMetaType::QString) {
        wrongType("itemInt", typeOf(v)); // the text readers have always logged under this name
        return 0;
    }
    const QString& text = as<QString>(v);
    return text.isEmpty() ? 0 : static_cast<unsigned char>(text.at(0).toLatin1());
}

bool StandaloneImage::scanCompare(const QString& text)
{
    if (!currentItem)
        return false;
    const QVariant* value = currentItem->itemValue;
    if (value && typeOf(*value) == QMetaType::QString)
        return as<QString>(*value) == text;
    return (value ? value->toString() : QString()) == text;
}

bool StandaloneImage::scanCompareChild(const char* name)
{
    return currentItem && currentItem->childList.size() == 1 && currentItem->itemValue &&
           typeOf(*currentItem->itemValue) == QMetaType::QString &&
           as<QString>(*currentItem->itemValue) == QLatin1String(name);
}

// Points keyNotes at the five notes of key group `key` in the current record.
bool StandaloneImage::scanCompareKeys(Key key)
{
    if (!scanRecord || !isIn(key, Key::Key1, Key::Key13))
        return false;
    keyNotes = scanRecord->notes[offsetIn(key, Key::Key1)];
    return true;
}

void StandaloneImage::modlineItemCheck(Key leaf)
{
    if (!inDestinations || !currentModline)
        return;
    MODLINE& m = *currentModline;
    switch (leaf) {
    case Key::Gain:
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
    touchOutsideRecord();
    switch (leaf) {
    case Key::GlobalSensitivity:
        putFixed(currentSettings, double(itemInt()) / 50.0);
        break;
    case Key::SelectSensitivity: {
        // Far beyond any real sensitivity, but a document may hold anything: keep the arithmetic
        // from overflowing.
        const long long s = qBound(-(1LL << 40), itemInt(), 1LL << 40);
        currentSettings[4] = low8(30 + ((100 - s) * 70) / 100);
        qCDebug(lcDevice, "************** setting SelectSensigivity[%d]  *******************",
                currentSettings[4]);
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
        if (record) {
            inDestinations = true;
            return Group::Destinations;
        }
        break;
    case Key::VoiceA:
    case Key::VoiceB:
        if (record) {
            inVoice = true;
            voiceRecord = &record->voices[key == Key::VoiceA ? 0 : 1];
            return Group::Voice;
        }
        break;
    case Key::InputSettings: // also met inside a scene, where it still writes the settings block
        inInputSettings = true;
        currentSettings = settingsBlock;
        return Group::InputSettings;
    }
    return Group::None;
}

// The steps of scan for the node itself; returns the group whose flag it set.
inline StandaloneImage::Group StandaloneImage::scanNode(TreeItem* item)
{
    currentItem = item;
    const QVariant& value = *item->itemValue;
    const int type = typeOf(value);
    if (type == QMetaType::QString) {
        // Most nodes hold no key the image knows: nothing else is done for them.
        const Key key = keyOf(as<QString>(value));
        if (key != Key::None)
            return scanKey(key, item->childList.size() == 1);
    } else if (!isInteger(type) && type != QMetaType::Double && type != QMetaType::QVariantList) {
        touchOutsideRecord();
        qCDebug(lcDevice, "StandaloneImage::scan: unknown qvariant type[%d]", type);
    }
    return Group::None;
}

inline void StandaloneImage::leaveGroup(Group group)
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

    const qsizetype n = item->childList.size();
    TreeItem* const* children = item->childList.constData();
    for (qsizetype i = 0; i < n; ++i) {
        TreeItem* child = children[i];
        streamAhead(child);
        // Most nodes are values without children, or keys holding one such value: they are scanned here,
        // as scan would scan them, without a call of their own.
        const qsizetype below = child ? child->childList.size() : -1;
        if (below == 0) {
            if (child->itemValue)
                leaveGroup(scanNode(child));
            continue;
        }
        if (below == 1 && child->itemValue) {
            TreeItem* value = child->childList.constFirst();
            if (value && value->childList.isEmpty()) {
                const Group keyGroup = scanNode(child);
                streamAhead(value);
                if (value->itemValue)
                    leaveGroup(scanNode(value));
                leaveGroup(keyGroup);
                continue;
            }
        }
        scan(child);
    }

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
        setlist = setlist.mid(0, kMaxScenes);
    }
    count = int(setlist.size());
    image = new SCENE[count]();
    // The slots by their names, the first of a repeated name winning, as a search from the front finds it.
    // The names are read in place: the tree outlives the compile.
    QHash<QStringView, TreeItem*> slotsByName;
    slotsByName.reserve(slotsNode->childList.size());
    for (TreeItem* child : std::as_const(slotsNode->childList)) {
        const QString* name = child->text();
        if (name && !slotsByName.contains(*name))
            slotsByName.insert(*name, child);
    }
    qCDebug(lcDevice, "scan found %d slots", count);
    // Slots whose scan wrote nothing but their own record and logged nothing, with the record compiled
    // from each: where such a slot comes again its record is copied, which gives the same bytes.
    QHash<TreeItem*, int> compiled;

    for (slotIndex = 0; slotIndex < count; ++slotIndex) {
        SCENE& record = image[slotIndex];
        // The entry's first two words, split at single blanks (an empty word between two blanks counts).
        const QStringView entry = setlist.at(slotIndex);
        const qsizetype firstBlank = entry.indexOf(QLatin1Char(' '));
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
        if (const int from = compiled.value(slot, -1); from >= 0) {
            const quint8 pos = record.position;
            record = image[from];
            record.position = pos;
            continue;
        }
        // Each record starts with no modline entered: a leaf before any modline group of this scene
        // must not write into the previous scene's record.
        currentModline = nullptr;
        sceneTouchedOutside = false;
        scanRecord = &record;
        scan(slot);
        scanRecord = nullptr;
        if (!sceneTouchedOutside)
            compiled.insert(slot, slotIndex);
    }
    currentModline = nullptr;
    slotIndex = 0;
}

void StandaloneImage::scan_input_settings(TreeItem* root)
{
    if (TreeItem* settings = root->treeItemByString(QStringLiteral("Input_Settings")))
        scan(settings);
}

void StandaloneImage::setSettingsDefaults()
{
    std::memset(settingsBlock, 0, sizeof settingsBlock);
    settingsBlock[11] = 5;
    settingsBlock[12] = 3;
    settingsBlock[13] = 1;
    settingsBlock[14] = 0;
}

int StandaloneImage::getSlotIndex(TreeItem* item, bool* ok)
{
    if (!ok)
        return 0;
    *ok = false;
    if (!item || !item->itemValue)
        return 0;
    return item->itemValue->toString().toInt(ok, 10) - 1;
}

int StandaloneImage::calcSlotIndex(int value, QList<TreeItem*>& items)
{
    int n = 0;
    for (TreeItem* item : items) {
        bool ok = false;
        const int index = getSlotIndex(item, &ok);
        if (ok && index < value)
            ++n;
    }
    return n;
}
