/*
 * Tests the chord-key manager on a miniature panel. ChordRig builds a 126-key keyboard and up to
 * thirteen chord-key forms, hands them to an OctaveManager, and drives them through mouse clicks
 * and the keys' note slots. Each chord key holds five note slots, where -1 or any other negative
 * means empty, and NoteLog records what a key emits on its five note signals. Clicking a form
 * selects its key and presses that key's notes on the keyboard; keyboard clicks then add or remove
 * notes in the selected key. The manager also transposes, clears, copies and pastes the keys.
 */
#include "UxKeyboard.h"
#include "logrecorder.h"
#include "octavekey.h"
#include "octavemanager.h"
#include "uxbutton.h"
#include "uxlabel.h"
#include "uxregion.h"

#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// The colour of a selected chord key's region; at rest a region is white or grey.
const QColor selectedColor(121, 235, 241);

QList<int> ints(std::initializer_list<int> values)
{
    return QList<int>(values);
}

// Clicks go to the first QToolButton inside the given widget.
QToolButton* toolButtonOf(QWidget* button)
{
    return button->findChild<QToolButton*>();
}

// A front panel in miniature: the keyboard and the chord-key forms, built as the forms build them (a
// region holding five labels and, last, the button that takes the clicks), named key_0 to key_12.
class ChordRig
{
public:
    // A form whose number is in missingForms is not built, so the panel has no key_n child for it.
    // addOctaveKey receives the remaining forms in ascending order, 0 to 12.
    explicit ChordRig(const QList<int>& missingForms = {})
    {
        keyboard = new UxKeyboard(&panel);
        keyboard->autoKeyActionWrite(false);
        // 126 keys means notes 0 to 125 only, so pressedKeys scans that range, and notes 126 and
        // 127 can sit in a chord key without showing as pressed.
        keyboard->numKeysSet(126);
        manager.addKeyboard(keyboard);
        for (int n = 0; n < 13; ++n) {
            if (missingForms.contains(n))
                continue;
            auto* form = new QWidget(&panel);
            form->setObjectName(QStringLiteral("key_%1").arg(n));
            auto* region = new UxRegion(form);
            region->setObjectName(QStringLiteral("octaveKeyRegn"));
            for (int i = 1; i <= 5; ++i) {
                auto* label = new UxLabel(region);
                label->setObjectName(QStringLiteral("octKeyLabel%1").arg(i));
            }
            auto* button = new UxButton(region);
            button->setObjectName(QStringLiteral("octButton"));
            button->sizeWrite(QSize(40, 98));
            // The manager receives the form, not a key; key(n) later looks the OctaveKey up by its
            // number.
            manager.addOctaveKey(form);
        }
    }

    QWidget* form(int n) { return panel.findChild<QWidget*>(QStringLiteral("key_%1").arg(n)); }
    UxRegion* region(int n) { return form(n)->findChild<UxRegion*>(QStringLiteral("octaveKeyRegn")); }
    // Looks a key up by its number, not its position: with form 5 missing, key(5) is null, while
    // octaveKey(5) returns key 6.
    OctaveKey* key(int n) { return manager.octaveKeyNumbered(n); }

    QStringList labels(int n)
    {
        QStringList texts;
        for (int i = 1; i <= 5; ++i)
            texts << form(n)->findChild<UxLabel*>(QStringLiteral("octKeyLabel%1").arg(i))->textRead();
        return texts;
    }
    QColor textColor(int n)
    {
        return form(n)->findChild<UxLabel*>(QStringLiteral("octKeyLabel1"))->textColorRead();
    }

    void clickChordKey(int n)
    {
        QTest::mouseClick(toolButtonOf(form(n)->findChild<QWidget*>(QStringLiteral("octButton"))),
                          Qt::LeftButton);
    }
    void clickKeyboard(int note) { QTest::mouseClick(toolButtonOf(keyboardButton(note)), Qt::LeftButton); }

    // A keyboard key looks pressed when its inner region is transparent and its outer one is not.
    bool looksPressed(int note)
    {
        UxRegion* outer = keyboardOuter(note);
        // Direct children only, so the region found is the one directly under the outer region,
        // not one nested deeper.
        auto* inner = outer->findChild<UxRegion*>(QString(), Qt::FindDirectChildrenOnly);
        return inner->isTransparent() && !outer->isTransparent();
    }
    QList<int> pressedKeys()
    {
        QList<int> pressed;
        // Scans notes 0 to 125 upward, so the returned list is always ascending.
        for (int note = 0; note < 126; ++note) {
            if (looksPressed(note))
                pressed << note;
        }
        return pressed;
    }

    // The notes as a value node would send them.
    void setNotes(int n, const QList<int>& notes)
    {
        // Slots past the list's end are sent as -1, so each call sets all five: setNotes(4, {64,
        // 60}) sends 64, 60, -1, -1, -1.
        OctaveKey* k = key(n);
        k->slotKeyNote1(notes.value(0, -1));
        k->slotKeyNote2(notes.value(1, -1));
        k->slotKeyNote3(notes.value(2, -1));
        k->slotKeyNote4(notes.value(3, -1));
        k->slotKeyNote5(notes.value(4, -1));
    }

    QWidget panel;
    UxKeyboard* keyboard = nullptr;
    OctaveManager manager;

private:
    UxRegion* keyboardOuter(int note)
    {
        for (UxRegion* outer : keyboard->keyRegions()) {
            if (outer->index() == note)
                return outer;
        }
        // Null when no outer region carries that note as its index.
        return nullptr;
    }
    QWidget* keyboardButton(int note) { return keyboardOuter(note)->findChild<UxButton*>(); }
};

// What one chord key tells its value nodes: "slot:note" for each sigKeyNote<slot>, in order.
class NoteLog : public QObject
{
    Q_OBJECT

public:
    explicit NoteLog(OctaveKey* key)
    {
        // getSignal(m) is the signal of note slot m + 1, so m = 0 is logged with the prefix 1.
        for (int m = 0; m < 5; ++m)
            connect(key, OctaveKey::getSignal(m), this, slotFor(m));
    }
    QStringList lines;

public slots:
    void note1(int n) { lines << QStringLiteral("1:%1").arg(n); }
    void note2(int n) { lines << QStringLiteral("2:%1").arg(n); }
    void note3(int n) { lines << QStringLiteral("3:%1").arg(n); }
    void note4(int n) { lines << QStringLiteral("4:%1").arg(n); }
    void note5(int n) { lines << QStringLiteral("5:%1").arg(n); }

private:
    static const char* slotFor(int m)
    {
        // SLOT() strings in slot order; m must be 0 to 4, the range the constructor passes.
        static const char* const names[] = {SLOT(note1(int)), SLOT(note2(int)), SLOT(note3(int)),
                                            SLOT(note4(int)), SLOT(note5(int))};
        return names[m];
    }
};

} // namespace

class TestOctaveManager : public QObject
{
    Q_OBJECT

private slots:
    void signaturesConnectTheNoteSlots();
    void noteNames_data();
    void noteNames();
    void restingColours();
    void selectingAKey();
    void keyboardClicks_data();
    void keyboardClicks();
    void sameNoteFromTheValueNodeChangesNothing();
    void transpose_data();
    void transpose();
    void clear_data();
    void clear();
    void copyThenPasteIntoAnotherScene();
    void pasteIgnoresUnknownKeysAndPadsShortLists();
    void missingFormLeavesOneKeyUnbound();
};

// The binder connects value nodes with these strings; each names the slot or signal of its note slot.
void TestOctaveManager::signaturesConnectTheNoteSlots()
{
    ChordRig rig;
    OctaveKey* key = rig.key(0);
    NoteLog log(key);
    for (int m = 0; m < 5; ++m) {
        // Connecting each signal to the key's own slot of the same index lets emitKey store the
        // value it emits: emitKey(2, 42) leaves 42 in the third slot and logs 3:42.
        QVERIFY(connect(key, OctaveKey::getSignal(m), key, OctaveKey::getSlot(m)));
        key->emitKey(m, 40 + m);
    }
    QCOMPARE(key->noteList(), ints({40, 41, 42, 43, 44}));
    QCOMPARE(log.lines, (QStringList{"1:40", "2:41", "3:42", "4:43", "5:44"}));
    // Both lookups return null outside the range 0 to 4.
    QVERIFY(!OctaveKey::getSlot(5));
    QVERIFY(!OctaveKey::getSignal(-1));
}

void TestOctaveManager::noteNames_data()
{
    QTest::addColumn<int>("note");
    QTest::addColumn<QString>("name");
    // The octave is note / 12 - 2: 60 gives 5 - 2 = 3, so C3; 0 gives C-2; 127 = 10 * 12 + 7 gives
    // G8. Any negative note shows as -.
    QTest::newRow("lowest") << 0 << "C-2";
    QTest::newRow("D-2") << 2 << "D-2";
    QTest::newRow("B-2") << 11 << "B-2";
    QTest::newRow("sharp") << 13 << "C#-1";
    QTest::newRow("middle C") << 60 << "C3";
    QTest::newRow("G7") << 115 << "G7";
    QTest::newRow("highest") << 127 << "G8";
    QTest::newRow("empty") << -1 << "-";
    QTest::newRow("other negative") << -7 << "-";
}

void TestOctaveManager::noteNames()
{
    QFETCH(int, note);
    QFETCH(QString, name);
    ChordRig rig;
    // Slot 1 holds 64 (E3), so the note under test sits in slot 2 and the other three slots show
    // -.
    rig.setNotes(4, {64, note});
    QCOMPARE(rig.labels(4), (QStringList{"E3", name, "-", "-", "-"}));
    QCOMPARE(rig.key(4)->noteList(), ints({64, note, -1, -1, -1}));
}

void TestOctaveManager::restingColours()
{
    ChordRig rig;
    for (int n = 0; n < 13; ++n) {
        // Chord keys 1, 3, 6, 8 and 10 fall on the black notes of an octave; key 12 is C again and
        // white.
        const bool black = QList<int>{1, 3, 6, 8, 10}.contains(n);
        QCOMPARE(rig.region(n)->colorRead(), QColor(black ? "grey" : "white"));
        QCOMPARE(rig.textColor(n), QColor(black ? "white" : "black"));
        QCOMPARE(rig.labels(n), QStringList(5, "-"));
    }
}

void TestOctaveManager::selectingAKey()
{
    ChordRig rig;
    rig.setNotes(0, {60, 64, 67});
    rig.setNotes(3, {50});
    // With no key selected, a keyboard click presses nothing and, as the later noteList check
    // shows, changes no key.
    rig.clickKeyboard(62);
    QVERIFY(rig.pressedKeys().isEmpty()); // nothing is selected yet

    LogRecorder log;
    rig.clickChordKey(0);
    // Each selection logs selected[n] with the key's number.
    QCOMPARE(log.lines, QStringList{"selected[0]"});
    QCOMPARE(rig.pressedKeys(), ints({60, 64, 67}));
    QCOMPARE(rig.region(0)->colorRead(), selectedColor);
    QCOMPARE(rig.key(0)->noteList(), ints({60, 64, 67, -1, -1})); // the click before changed nothing

    // Selecting another key releases the old key's notes, presses the new key's notes and gives
    // key 0 back its resting white. Key 3 is grey at rest, yet its text is black while it is
    // selected.
    rig.clickChordKey(3);
    QCOMPARE(rig.pressedKeys(), ints({50}));
    QCOMPARE(rig.region(3)->colorRead(), selectedColor);
    QCOMPARE(rig.textColor(3), QColor("black"));
    QCOMPARE(rig.region(0)->colorRead(), QColor("white"));
    QCOMPARE(rig.textColor(0), QColor("black"));

    // A scene change empties every key; the selection and its colour stay.
    rig.manager.slotReset();
    QVERIFY(rig.pressedKeys().isEmpty());
    QCOMPARE(rig.labels(3), QStringList(5, "-"));
    QCOMPARE(rig.region(3)->colorRead(), selectedColor);
    // Notes given after the reset to the still-selected key are pressed at once.
    rig.setNotes(3, {70});
    QCOMPARE(rig.pressedKeys(), ints({70}));
}

void TestOctaveManager::keyboardClicks_data()
{
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<int>("click");
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<QStringList>("told");
    QTest::addColumn<QList<int>>("pressed");

    // Each row has the selected key's slots before, the keyboard note clicked, the slots after,
    // the signals emitted and the pressed notes in ascending order. A removal shifts later notes
    // down and reports each slot from the first changed one to the fifth. An addition fills the
    // first negative slot and reports only that slot.
    QTest::newRow("remove moves later notes down")
        << ints({60, 64, 67}) << 64 << ints({60, 67, -1, -1, -1})
        << QStringList{"2:67", "3:-1", "4:-1", "5:-1"} << ints({60, 67});
    QTest::newRow("add takes the first empty slot") << ints({60, 64, 67}) << 72 << ints({60, 64, 67, 72, -1})
                                                    << QStringList{"4:72"} << ints({60, 64, 67, 72});
    QTest::newRow("add fills a gap") << ints({60, -1, 67}) << 72 << ints({60, 72, 67, -1, -1})
                                     << QStringList{"2:72"} << ints({60, 67, 72});
    QTest::newRow("any negative is a gap") << ints({60, -7, 67}) << 72 << ints({60, 72, 67, -1, -1})
                                           << QStringList{"2:72"} << ints({60, 67, 72});
    // A full key refuses a sixth note and emits nothing.
    QTest::newRow("sixth note is refused") << ints({60, 62, 64, 65, 67}) << 69 << ints({60, 62, 64, 65, 67})
                                           << QStringList{} << ints({60, 62, 64, 65, 67});
    QTest::newRow("remove from a full key")
        << ints({60, 62, 64, 65, 67}) << 60 << ints({62, 64, 65, 67, -1})
        << QStringList{"1:62", "2:64", "3:65", "4:67", "5:-1"} << ints({62, 64, 65, 67});
    QTest::newRow("remove every copy") << ints({60, 48, 60}) << 60 << ints({48, -1, -1, -1, -1})
                                       << QStringList{"1:48", "2:-1", "3:-1", "4:-1", "5:-1"} << ints({48});
}

void TestOctaveManager::keyboardClicks()
{
    QFETCH(QList<int>, before);
    QFETCH(int, click);
    QFETCH(QList<int>, after);
    QFETCH(QStringList, told);
    QFETCH(QList<int>, pressed);

    ChordRig rig;
    rig.setNotes(7, before);
    rig.clickChordKey(7);
    // Made after the notes are set and the key is selected, so the log holds only what the
    // keyboard click causes.
    NoteLog log(rig.key(7));
    rig.clickKeyboard(click);

    QCOMPARE(rig.key(7)->noteList(), after);
    QCOMPARE(log.lines, told);
    // Only the row that clicks 64 pins the labels: C3 and G3, then three dashes.
    if (click == 64)
        QCOMPARE(rig.labels(7), (QStringList{"C3", "G3", "-", "-", "-"}));
    QCOMPARE(rig.pressedKeys(), pressed);
    // Each empty slot shows a dash, so the number of dashes equals the number of -1 slots.
    QCOMPARE(rig.labels(7).count(QStringLiteral("-")), int(after.count(-1)));
}

void TestOctaveManager::sameNoteFromTheValueNodeChangesNothing()
{
    ChordRig rig;
    rig.setNotes(2, {60, 64});
    rig.clickChordKey(2);
    NoteLog log(rig.key(2));
    QSignalSpy lists(rig.key(2), SIGNAL(sigOctaveKeyList(int, QList<int>)));
    // Setting slot 2 to the 64 it already holds emits no list; the new value 65 emits exactly one.
    rig.key(2)->slotKeyNote2(64);
    QCOMPARE(lists.count(), 0);
    rig.key(2)->slotKeyNote2(65);
    QCOMPARE(lists.count(), 1);
    QVERIFY(log.lines.isEmpty());                // a value node is never told back what it sent
    QCOMPARE(rig.pressedKeys(), ints({60, 65})); // the keyboard shows the key's notes, the old one released
}

void TestOctaveManager::transpose_data()
{
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QList<int>>("after");

    // A result above 127 or below 0 empties its slot: 125 + 3 = 128 becomes -1, 120 + 7 = 127
    // stays, and 0 - 1 = -1. Slots already negative keep their value, -7 included, and are not
    // moved.
    QTest::newRow("up within range") << ints({110, 5}) << 6 << ints({116, 11, -1, -1, -1});
    QTest::newRow("up to the top") << ints({120, 115}) << 7 << ints({127, 122, -1, -1, -1});
    QTest::newRow("past the top empties") << ints({60, 125}) << 3 << ints({63, -1, -1, -1, -1});
    QTest::newRow("by zero keeps high notes") << ints({127, 116, 126}) << 0 << ints({127, 116, 126, -1, -1});
    QTest::newRow("below zero empties") << ints({0, 12}) << -1 << ints({-1, 11, -1, -1, -1});
    QTest::newRow("gaps stay in place") << ints({-1, 60, -1, 62}) << 12 << ints({-1, 72, -1, 74, -1});
    QTest::newRow("other negatives stay empty") << ints({-7, 60, -12}) << 12 << ints({-7, 72, -12, -1, -1});
}

void TestOctaveManager::transpose()
{
    QFETCH(QList<int>, before);
    QFETCH(int, interval);
    QFETCH(QList<int>, after);

    ChordRig rig;
    rig.setNotes(9, before);
    // Key 0 holds 48 so that the move of a key that is not selected is checked too.
    rig.setNotes(0, {48});
    rig.clickChordKey(9);
    NoteLog log(rig.key(9));
    rig.manager.slotOctaveKeysTranspose(interval);

    QCOMPARE(rig.key(9)->noteList(), after);
    QStringList told;
    QList<int> pressed;
    // Transpose reports all five slots in order, negatives passed through as they are (1:-7 in the
    // last row). The expected presses leave out the empty slots and notes the 126-key keyboard
    // lacks.
    for (int m = 0; m < 5; ++m) {
        told << QStringLiteral("%1:%2").arg(m + 1).arg(after[m]);
        if (after[m] >= 0 && after[m] < 126)
            pressed << after[m];
    }
    QCOMPARE(log.lines, told);
    // pressedKeys is ascending, so the expected list is sorted: {116, 11} becomes {11, 116}.
    std::sort(pressed.begin(), pressed.end());
    QCOMPARE(rig.pressedKeys(), pressed);                    // the selected key's notes, pressed again
    QCOMPARE(rig.key(0)->noteList().first(), 48 + interval); // every key moves
}

void TestOctaveManager::clear_data()
{
    QTest::addColumn<bool>("selected");
    QTest::newRow("selected key") << true;
    QTest::newRow("nothing selected") << false;
}

void TestOctaveManager::clear()
{
    QFETCH(bool, selected);
    ChordRig rig;
    rig.setNotes(5, {60, 64});
    rig.setNotes(6, {62});
    if (selected)
        rig.clickChordKey(5);
    NoteLog log(rig.key(5));
    LogRecorder messages;
    // Clearing acts only on the selected key. With nothing selected, nothing is emitted or logged,
    // and key 6 keeps its note in both rows.
    rig.manager.slotClearKey();

    if (selected) {
        QCOMPARE(rig.key(5)->noteList(), ints({-1, -1, -1, -1, -1}));
        QCOMPARE(log.lines, (QStringList{"1:-1", "2:-1", "3:-1", "4:-1", "5:-1"}));
        QCOMPARE(rig.labels(5), QStringList(5, "-"));
        QCOMPARE(rig.region(5)->colorRead(), selectedColor);
        QVERIFY(rig.pressedKeys().isEmpty());
        // The one line the manager logs while clearing.
        QCOMPARE(messages.lines, QStringList{"octavekeylist emitting?"});
    } else {
        QCOMPARE(rig.key(5)->noteList(), ints({60, 64, -1, -1, -1}));
        QVERIFY(log.lines.isEmpty());
        QVERIFY(messages.lines.isEmpty());
    }
    QCOMPARE(rig.key(6)->noteList(), ints({62, -1, -1, -1, -1}));
}

void TestOctaveManager::copyThenPasteIntoAnotherScene()
{
    ChordRig rig;
    rig.setNotes(0, {60, 64, 67});
    rig.setNotes(12, {72});
    QSignalSpy copied(&rig.manager, SIGNAL(sigStoreCopiedPitches(int, QList<int>)));
    // One sigStoreCopiedPitches per key, in number order, each carrying the key's number and all
    // five of its slots.
    rig.manager.slotCopyPitches();
    QCOMPARE(copied.count(), 13);
    for (int n = 0; n < 13; ++n)
        QCOMPARE(copied.at(n).at(0).toInt(), n);
    QCOMPARE(copied.at(0).at(1).value<QList<int>>(), ints({60, 64, 67, -1, -1}));

    // Another scene: its value nodes give key 0 other notes.
    rig.manager.slotReset();
    rig.setNotes(0, {50});
    rig.clickChordKey(0);
    NoteLog first(rig.key(0));
    NoteLog last(rig.key(12));
    // Each stored list is pasted back under its key's number. Key 0's 50 is replaced by the copied
    // 60, 64 and 67, and because key 0 is selected the keyboard presses them.
    for (const QList<QVariant>& stored : std::as_const(copied))
        rig.manager.slotPastePitches(stored.at(0).toInt(), stored.at(1).value<QList<int>>());

    QCOMPARE(rig.key(0)->noteList(), ints({60, 64, 67, -1, -1}));
    QCOMPARE(rig.key(12)->noteList(), ints({72, -1, -1, -1, -1}));
    QCOMPARE(rig.labels(0), (QStringList{"C3", "E3", "G3", "-", "-"}));
    QCOMPARE(rig.pressedKeys(), ints({60, 64, 67}));
    // Every paste makes every key report all of its slots to its value nodes.
    QCOMPARE(first.lines.size(), 13 * 5);
    QCOMPARE(first.lines.mid(0, 5), (QStringList{"1:60", "2:64", "3:67", "4:-1", "5:-1"}));
    QCOMPARE(last.lines.mid(last.lines.size() - 5), (QStringList{"1:72", "2:-1", "3:-1", "4:-1", "5:-1"}));
}

void TestOctaveManager::pasteIgnoresUnknownKeysAndPadsShortLists()
{
    ChordRig rig;
    rig.setNotes(1, {60, 62, 64});
    QSignalSpy shown(&rig.manager, SIGNAL(sigShowPastePitches()));
    // Numbers 13 and -1 name no key, so neither paste shows anything or changes a key.
    rig.manager.slotPastePitches(13, {1, 2, 3, 4, 5});
    rig.manager.slotPastePitches(-1, {1, 2, 3, 4, 5});
    QCOMPARE(shown.count(), 0);
    // A one-note list fills slot 1 and empties the other four.
    rig.manager.slotPastePitches(1, {70});
    QCOMPARE(rig.key(1)->noteList(), ints({70, -1, -1, -1, -1}));
    QVERIFY(!rig.manager.octaveKey(13));
}

// Each chord key keeps the number of its form: a missing form leaves its own device key unbound, and the
// keys after it keep their numbers, colours and notes.
void TestOctaveManager::missingFormLeavesOneKeyUnbound()
{
    // Form 5 is left out, so twelve keys are made, numbered 0 to 4 and 6 to 12.
    ChordRig rig({5});
    // octaveKey goes by position in the manager's list: position 11 holds key 12, position 12 is
    // empty, and position 5 holds key 6.
    QVERIFY(rig.manager.octaveKey(11));
    QVERIFY(!rig.manager.octaveKey(12));
    QCOMPARE(rig.manager.octaveKey(4)->number(), 4);
    QCOMPARE(rig.manager.octaveKey(5)->number(), 6);
    QVERIFY(!rig.key(5));
    QCOMPARE(rig.region(6)->colorRead(), QColor("grey")); // key 6 is a black note's key
    QCOMPARE(rig.region(7)->colorRead(), QColor("white"));

    LogRecorder log;
    rig.setNotes(6, {61});
    rig.clickChordKey(6);
    QCOMPARE(log.lines, QStringList{"selected[6]"});
    QCOMPARE(rig.region(6)->colorRead(), selectedColor);
    // Note 66 is added to the selected key 6 after its 61.
    rig.clickKeyboard(66);
    QCOMPARE(rig.key(6)->noteList(), ints({61, 66, -1, -1, -1}));
    QCOMPARE(rig.pressedKeys(), ints({61, 66}));

    QSignalSpy copied(&rig.manager, SIGNAL(sigStoreCopiedPitches(int, QList<int>)));
    rig.manager.slotCopyPitches();
    QList<int> numbers;
    for (const QList<QVariant>& stored : std::as_const(copied))
        numbers << stored.at(0).toInt();
    // Copy reports key numbers, not positions, so 5 is missing and 12 is present.
    QCOMPARE(numbers, ints({0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12}));
}

QTEST_MAIN(TestOctaveManager)
#include "tst_octavemanager.moc"
