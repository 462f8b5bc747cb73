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

const char* const modlineGroups[9] = {
    "AftTch_Modline::",    "Bend_Modline::",     "CC1_Modline::",    "CC2_Modline::",   "Pan_Modline::",
    "PlyAftTch_Modline::", "Velocity_Modline::", "Volume_Modline::", "XFade_Modline::",
};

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

// The value node's value (the first child's), or an invalid variant; read in place, never copied.
const QVariant& valueOf(TreeItem* item)
{
    static const QVariant none;
    if (!item || item->childList.isEmpty() || !item->childList.first()->itemValue)
        return none;
    return *item->childList.first()->itemValue;
}

// Most key tests fail on the first character; it is checked before the name's length is even known.
bool sameText(const QString& text, const char* name)
{
    return !text.isEmpty() && text.front() == QLatin1Char(name[0]) && text == QLatin1String(name);
}

} // namespace

long long StandaloneImage::itemInt()
{
    const QVariant& v = valueOf(currentItem);
    const int type = v.typeId();
    if (type == QMetaType::ULongLong)
        return static_cast<long long>(v.toULongLong());
    if (isInteger(type))
        return v.toLongLong();
    qDebug("StandaloneImage::itemInt: unknnown type %d", type);
    return 0;
}

double StandaloneImage::itemDouble()
{
    const QVariant& v = valueOf(currentItem);
    if (v.typeId() == QMetaType::Double)
        return v.toDouble();
    qDebug("StandaloneImage::itemDouble: unknnown type %d", v.typeId());
    return 0.0;
}

int StandaloneImage::itemMenu(Menu& menu)
{
    const QVariant& v = valueOf(currentItem);
    if (v.typeId() != QMetaType::QString) {
        qDebug("StandaloneImage::itemInt: unknnown type %d", v.typeId());
        return 0;
    }
    const QString text = v.toString();
    const int n = menu.mapIndexOf(text);
    if (n != 0)
        return n - 1;
    qDebug("StandaloneImage::itemMenu: can't find %s in menu", qPrintable(text));
    return 0;
}

int StandaloneImage::itemChar()
{
    const QVariant& v = valueOf(currentItem);
    if (v.typeId() != QMetaType::QString) {
        qDebug("StandaloneImage::itemInt: unknnown type %d", v.typeId());
        return 0;
    }
    const QString text = v.toString();
    return text.isEmpty() ? 0 : static_cast<unsigned char>(text.at(0).toLatin1());
}

const QString& StandaloneImage::currentText()
{
    if (textItem != currentItem) {
        textItem = currentItem;
        const QVariant* value = currentItem ? currentItem->itemValue : nullptr;
        textIsString = value && value->typeId() == QMetaType::QString;
        // A text is used where it is; anything else is converted, once per node.
        if (textIsString) {
            textRef = static_cast<const QString*>(value->constData());
        } else {
            text = value ? value->toString() : QString();
            textRef = &text;
        }
    }
    return *textRef;
}

bool StandaloneImage::scanCompare(QString key)
{
    return currentItem && currentText() == key;
}

bool StandaloneImage::scanCompareChild(const char* name)
{
    return currentItem && currentItem->childList.size() == 1 && sameText(currentText(), name) && textIsString;
}

bool StandaloneImage::scanCompareKeys()
{
    SCENE* record = currentRecord();
    if (!record || !currentItem || !currentText().startsWith(QLatin1String("Key_")))
        return false;
    static const QStringList keys = [] {
        QStringList k;
        for (int key = 1; key <= 13; ++key)
            k.append(QStringLiteral("Key_%1::").arg(key));
        return k;
    }();
    for (int key = 0; key < 13; ++key) {
        if (scanCompare(keys.at(key))) {
            keyNotes = record->notes[key];
            return true;
        }
    }
    return false;
}

void StandaloneImage::modlineCheck(const char* name, MODLINE& modline)
{
    if (currentItem && sameText(currentText(), name))
        currentModline = &modline;
}

void StandaloneImage::modlineItemCheck()
{
    if (!inDestinations || !currentModline)
        return;
    MODLINE& m = *currentModline;
    if (scanCompareChild("Gain"))
        putFixed(m.gain, itemDouble());
    if (scanCompareChild("Max"))
        m.max = low8(itemInt());
    if (scanCompareChild("Min"))
        m.min = low8(itemInt());
    if (scanCompareChild("Offset"))
        m.offset = low8(itemInt());
    if (scanCompareChild("Smooth"))
        m.smooth = low8(itemInt());
    if (scanCompareChild("Source_A"))
        m.sourceA = low8(itemMenu(Menus::sourceMenu));
    if (scanCompareChild("Source_B"))
        m.sourceB = low8(itemMenu(Menus::sourceMenu));
    if (scanCompareChild("Table"))
        m.table = low8(itemMenu(Menus::tableMenu));
}

void StandaloneImage::voiceItemCheck()
{
    if (!inVoice || !voiceRecord)
        return;
    VOICE& v = *voiceRecord;
    if (scanCompareChild("Bank"))
        v.bank = low8(itemInt());
    if (scanCompareChild("Bend_Range"))
        putFixed(v.bendRange, double(itemInt()) / 12.0);
    if (scanCompareChild("Channel"))
        v.channel = low8(itemInt());
    if (scanCompareChild("Program_Change"))
        v.programChange = low8(itemInt());
    if (scanCompareChild("Transpose"))
        v.transpose = low8(itemInt());
    if (scanCompareChild("Enable_Program_Change"))
        v.enableProgramChange = low8(itemInt());
}

void StandaloneImage::inputSettingsItemCheck()
{
    if (!inInputSettings || !currentSettings)
        return;
    if (scanCompareChild("Global_Sensitivity"))
        putFixed(currentSettings, double(itemInt()) / 50.0);
    if (scanCompareChild("Select_Sensitivity")) {
        // Far beyond any real sensitivity, but a document may hold anything: keep the arithmetic
        // from overflowing.
        const long long s = qBound(-(1LL << 40), itemInt(), 1LL << 40);
        currentSettings[4] = low8(30 + ((100 - s) * 70) / 100);
        qDebug("************** setting SelectSensigivity[%d]  *******************", currentSettings[4]);
    }
    if (scanCompareChild("Off_Threshold"))
        currentSettings[5] = low8(itemInt());
    if (scanCompareChild("On_Threshold"))
        currentSettings[6] = low8(itemInt());
}

void StandaloneImage::keysItemCheck()
{
    if (!inKey || !keyNotes)
        return;
    static const char* const notes[5] = {"Note_1", "Note_2", "Note_3", "Note_4", "Note_5"};
    for (int n = 0; n < 5; ++n) {
        if (scanCompareChild(notes[n]))
            keyNotes[n] = low8(itemInt());
    }
}

StandaloneImage::SCENE* StandaloneImage::currentRecord()
{
    return image && slotIndex >= 0 && slotIndex < count ? &image[slotIndex] : nullptr;
}

void StandaloneImage::scan(TreeItem* item)
{
    if (!item || !item->itemValue)
        return;
    currentItem = item;
    const int type = item->itemValue->typeId();
    bool setDestinations = false, setVoice = false, setInputSettings = false, setKey = false;

    if (type == QMetaType::QString) {
        SCENE* record = currentRecord();
        if (record && inDestinations) {
            for (int i = 0; i < 9; ++i)
                modlineCheck(modlineGroups[i], record->modlines[i]);
            modlineItemCheck();
            if (scanCompareChild("CtlNum1"))
                record->ctlNum1 = low8(itemInt());
            if (scanCompareChild("CtlNum2"))
                record->ctlNum2 = low8(itemInt());
        }
        if (inVoice)
            voiceItemCheck();
        else if (record && scanCompareChild("Note_Mode"))
            record->noteMode = low8(itemMenu(Menus::noteModeMenu));
        if (record && scanCompareChild("Foot_Mode"))
            record->footMode = low8(itemMenu(Menus::keySafety));
        if (inInputSettings)
            inputSettingsItemCheck();
        if (inKey)
            keysItemCheck();

        if (record && scanCompare(QStringLiteral("Destinations::"))) {
            inDestinations = setDestinations = true;
        } else if (record && scanCompare(QStringLiteral("Voice_Settings_A::"))) {
            inVoice = setVoice = true;
            voiceRecord = &record->voices[0];
        } else if (record && scanCompare(QStringLiteral("Voice_Settings_B::"))) {
            inVoice = setVoice = true;
            voiceRecord = &record->voices[1];
        } else if (scanCompare(QStringLiteral("Input_Settings"))) {
            inInputSettings = setInputSettings = true;
            currentSettings = settingsBlock;
        } else if (scanCompareKeys()) {
            inKey = setKey = true;
        }

        if (record) {
            static const char* const display[4] = {"Display_Slot_1", "Display_Slot_2", "Display_Slot_3",
                                                   "Display_Slot_4"};
            for (int i = 0; i < 4; ++i) {
                if (scanCompareChild(display[i]))
                    record->display[i] = low8(itemChar());
            }
        }
    } else if (!isInteger(type) && type != QMetaType::Double && type != QMetaType::QVariantList) {
        qDebug("StandaloneImage::scan: unknown qvariant type[%d]", type);
    }

    for (TreeItem* child : std::as_const(item->childList))
        scan(child);

    if (setDestinations)
        inDestinations = false;
    if (setVoice)
        inVoice = false;
    if (setInputSettings)
        inInputSettings = false;
    if (setKey)
        inKey = false;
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
    QHash<QString, TreeItem*> slotsByName;
    slotsByName.reserve(slotsNode->childList.size());
    for (TreeItem* child : std::as_const(slotsNode->childList)) {
        bool ok = false;
        const QString name = child->toString(ok);
        if (ok && !slotsByName.contains(name))
            slotsByName.insert(name, child);
    }
    qDebug("scan found %d slots", count);

    for (slotIndex = 0; slotIndex < count; ++slotIndex) {
        SCENE& record = image[slotIndex];
        const QStringList parts = setlist.at(slotIndex).split(QLatin1Char(' '));
        // The position always goes out, so that the device never takes a record for position 0's.
        record.position = low8(parts.first().toInt());
        TreeItem* slot = parts.size() >= 2 ? slotsByName.value(parts.at(1)) : nullptr;
        if (!slot) {
            qWarning("StandaloneImage: setlist entry \"%s\" names no slot; its record stays empty",
                     qPrintable(setlist.at(slotIndex)));
            continue;
        }
        // Each record starts with no modline entered: a leaf before any modline group of this scene
        // must not write into the previous scene's record.
        currentModline = nullptr;
        scan(slot);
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
