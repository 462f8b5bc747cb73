#include "octavemanager.h"

#include "octavekey.h"

#include <QRegularExpression>
#include <QWidget>

namespace {

const int keyboardKeys = 126;

} // namespace

OctaveManager::OctaveManager(QObject* parent) : QObject(parent) {}

OctaveManager::~OctaveManager()
{
    qDeleteAll(octaveKeys);
}

void OctaveManager::addKeyboard(QWidget* keyboard)
{
    keyboardWidget = keyboard;
    connect(keyboard, SIGNAL(sigKeyPressed(int)), this, SLOT(slotKeyPressed(int)));
    connect(this, SIGNAL(sigPressKey(int)), keyboard, SLOT(slotPressKey(int)));
    connect(this, SIGNAL(sigReleaseKey(int)), keyboard, SLOT(slotReleaseKey(int)));
}

void OctaveManager::addOctaveKey(QWidget* keyForm)
{
    // The number comes from the form's name, so that a missing form leaves one device key unbound instead
    // of shifting every key after it onto its neighbour's notes.
    static const QRegularExpression keyName(QStringLiteral("^key_(\\d{1,9})$"));
    const QRegularExpressionMatch match = keyName.match(keyForm ? keyForm->objectName() : QString());
    int number = 0;
    if (match.hasMatch()) {
        number = match.captured(1).toInt();
    } else {
        for (const OctaveKey* key : std::as_const(octaveKeys))
            number = qMax(number, key->number() + 1);
    }

    auto* key = new OctaveKey(keyForm, number, nullptr);
    octaveKeys.append(key);
    connect(key, SIGNAL(sigOctaveKeySelected(int)), this, SLOT(slotOctaveKeySelected(int)));
    connect(key, SIGNAL(sigOctaveKeyList(int, QList<int>)), this, SLOT(slotOctaveKeyList(int, QList<int>)));
    connect(this, SIGNAL(sigOctaveKeySelect(int)), key, SLOT(slotOctaveKeySelect(int)));
    connect(this, SIGNAL(sigTransposeKeysNotes(int)), key, SLOT(slotTransposeNotes(int)));
    connect(this, SIGNAL(sigShowPastePitches()), key, SLOT(slotPasteCopiedPitches()));
    connect(this, SIGNAL(sigClearThisKey(int)), key, SLOT(slotClearThisKey(int)));
}

OctaveKey* OctaveManager::octaveKey(int i)
{
    return octaveKeys.value(i, nullptr);
}

OctaveKey* OctaveManager::octaveKeyNumbered(int number)
{
    for (OctaveKey* key : std::as_const(octaveKeys)) {
        if (key->number() == number)
            return key;
    }
    return nullptr;
}

void OctaveManager::releaseAllKeys()
{
    for (int n = 0; n < keyboardKeys; ++n)
        emit sigReleaseKey(n);
}

void OctaveManager::slotKeyPressed(int key)
{
    OctaveKey* selected = selectedKey < 0 ? nullptr : octaveKeyNumbered(selectedKey);
    if (!selected)
        return;
    // A note that a full chord key cannot take is shown released.
    if (selected->addKey(key))
        emit sigPressKey(key);
    else
        emit sigReleaseKey(key);
}

void OctaveManager::slotOctaveKeySelected(int octaveKey)
{
    releaseAllKeys();
    selectedKey = octaveKey;
    emit sigOctaveKeySelect(octaveKey);
}

void OctaveManager::slotOctaveKeyList(int octaveKey, QList<int> keys)
{
    if (octaveKey != selectedKey)
        return;
    // The list replaces what the keyboard shows: a note that a value node (a revert, a paste) took out of
    // the selected key must not stay shown pressed.
    releaseAllKeys();
    // Empty slots go too: the keyboard has no key for a negative number.
    for (int n : std::as_const(keys))
        emit sigPressKey(n);
}

void OctaveManager::slotReset()
{
    releaseAllKeys();
    for (OctaveKey* key : std::as_const(octaveKeys))
        key->reset();
}

void OctaveManager::slotOctaveKeysTranspose(int interval)
{
    releaseAllKeys();
    emit sigTransposeKeysNotes(interval);
}

void OctaveManager::slotCopyPitches()
{
    for (const OctaveKey* key : std::as_const(octaveKeys))
        emit sigStoreCopiedPitches(key->number(), key->noteList());
}

void OctaveManager::slotPastePitches(int octaveKeyNum, QList<int> noteList)
{
    OctaveKey* key = octaveKeyNumbered(octaveKeyNum);
    if (!key)
        return;
    releaseAllKeys();
    key->slotKeyNote1(noteList.value(0, -1));
    key->slotKeyNote2(noteList.value(1, -1));
    key->slotKeyNote3(noteList.value(2, -1));
    key->slotKeyNote4(noteList.value(3, -1));
    key->slotKeyNote5(noteList.value(4, -1));
    emit sigShowPastePitches();
}

void OctaveManager::slotClearKey()
{
    emit sigClearThisKey(selectedKey);
}
