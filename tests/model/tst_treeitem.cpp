/*
 * Qt Test suite for TreeItem, the node type of a preset tree that treeFromJson builds from JSON.
 * It covers how a leaf pushes its value into bound engine fields and value signals, how the set
 * and toggle slots convert stored types, and how edits below a slots node are counted per scene
 * and undone by revert() or backup(). It also covers the search helpers, the deep copy constructor
 * and the scene list a slots node emits. SlotsFixture tags a small tree, backs it up and works on
 * a deep copy of the slot whose parent pointer is the real slots node, so dirty counts from the
 * copy land there.
 */
#include "logrecorder.h"
#include "presettree.h"
#include "treeitem.h"

#include <QSignalSpy>
#include <QTest>

#include <optional>

namespace {

// slots -> slot "1" -> {"name" -> "Intro", "Gain" -> 1.5, "Note_1" -> 60}, tagged as after loading.
struct SlotsFixture
{
    // The tags are set before backup() and before the copy is made, because the copy takes
    // itemType and backupValue from the source at construction (the deep copy test checks both).
    SlotsFixture()
        : root(treeFromJson(
              R"({ "slots" : { "1" : { "Gain" : [ 1.5 ], "Note_1" : [ 60 ], "name" : [ "Intro" ] } } })"))
    {
        slotsNode = root->child(QStringLiteral("slots"));
        slotsNode->itemType = TreeItem::TagSlots;
        // child(0) is the slot keyed "1"; child(QString) also finds deeper String nodes, as
        // searches() shows for "x".
        slot = slotsNode->child(0);
        slot->itemType = TreeItem::TagSlot;
        // The leaf holding "Intro", not the "name" key, gets TagSceneName; revert restores such a
        // leaf without emitting it.
        slot->child(QStringLiteral("name"))->child(0)->itemType = TreeItem::TagSceneName;
        root->backup();
        // The copy is owned here, not by slotsNode, but its parent pointer is slotsNode. Since
        // members are destroyed in reverse order of declaration, copy goes before root, which owns
        // slotsNode.
        copy.reset(new TreeItem(slot, slotsNode));
    }
    // Returns the first value leaf under the key, e.g. "Note_1" gives the leaf holding 60, or
    // nullptr when the key is missing or its array is empty.
    TreeItem* copyLeaf(const char* key) { return copy->treeItemByStringChild(QString::fromLatin1(key)); }

    // The tree built by treeFromJson. The raw pointers below point into it.
    std::unique_ptr<TreeItem> root;
    TreeItem* slotsNode = nullptr;
    TreeItem* slot = nullptr;
    std::unique_ptr<TreeItem> copy;
};

// Builds slot key -> "name" -> name leaf by hand and appends it to slotsNode, so scene-list tests
// can use any name type or none.
TreeItem* addSlot(TreeItem* slotsNode, const QString& key, const QVariant& name)
{
    auto* slot = new TreeItem(QVariant(key), slotsNode);
    slot->itemType = TreeItem::TagSlot;
    slotsNode->appendChild(slot);
    // A default QVariant() fails both tests, so the slot gets no name node; the "10" slot in
    // sceneListOrderedByNumber is built this way.
    if (name.isValid() || name.typeId() != QMetaType::UnknownType) {
        auto* nameKey = new TreeItem(QVariant(QStringLiteral("name")), slot);
        slot->appendChild(nameKey);
        auto* leaf = new TreeItem(name, nameKey);
        leaf->itemType = TreeItem::TagSceneName;
        nameKey->appendChild(leaf);
    }
    return slot;
}

} // namespace

class TstTreeItem : public QObject
{
    Q_OBJECT

private slots:
    // QSignalSpy can only record a signal argument whose type is registered, and sigSceneListMap
    // carries a QMap<int, QString>.
    void initTestCase() { qRegisterMetaType<QMap<int, QString>>(); }

    void emitWritesBoundFields_data();
    void emitWritesBoundFields();
    void emitUnhandledTypesLogsOnly_data();
    void emitUnhandledTypesLogsOnly();
    void setDoubleThenIntOnIntegerLeaf();
    void valueSlots_data();
    void valueSlots();
    void toggle_data();
    void toggle();
    void modifiedCountedOncePerScene();
    void revertRestoresAndEmitsOnlyChanged();
    void backupClearsCount();
    void changesOutsideSlotsAreNotCounted();
    void searches();
    void deepCopyKeepsEnginePointersNotConnections();
    void sceneListOrderedByNumber();
    void sceneListNames_data();
    void sceneListNames();
    void childStringOfOwnsResult();
};

// Columns: the leaf value, which engine pointers are bound, the expected engine fields (-9 means
// untouched) and the expected number of int and double emissions.
void TstTreeItem::emitWritesBoundFields_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("bindInt");
    QTest::addColumn<bool>("bindDouble");
    QTest::addColumn<int>("engineInt");
    QTest::addColumn<double>("engineDouble");
    QTest::addColumn<int>("intSignals");
    QTest::addColumn<int>("doubleSignals");

    QTest::newRow("Int bound int") << QVariant(7) << true << false << 7 << -9.0 << 1 << 0;
    // Integer values write only boundInt even when boundDouble is also bound: the double field
    // stays at -9.0.
    QTest::newRow("ULongLong bound int") << QVariant(qulonglong(60)) << true << true << 60 << -9.0 << 1 << 0;
    QTest::newRow("LongLong -1 bound int")
        << QVariant(qlonglong(-1)) << true << false << -1 << -9.0 << 1 << 0;
    // Only the low 32 bits reach the int field: 0x100000005 gives 5.
    QTest::newRow("low 32 bits") << QVariant(qulonglong(0x100000005ULL)) << true << false << 5 << -9.0 << 1
                                 << 0;
    // With no int field bound, an integer value still emits sigValueInt but writes nothing, not
    // even the bound double field.
    QTest::newRow("Int with only double") << QVariant(7) << false << true << -9 << -9.0 << 1 << 0;
    QTest::newRow("Double bound double") << QVariant(2.5) << false << true << -9 << 2.5 << 0 << 1;
    // The same holds for a Double with only boundInt: one double signal, no field written.
    QTest::newRow("Double with only int") << QVariant(2.5) << true << false << -9 << -9.0 << 0 << 1;
}

void TstTreeItem::emitWritesBoundFields()
{
    QFETCH(QVariant, value);
    QFETCH(bool, bindInt);
    QFETCH(bool, bindDouble);
    // With receivers and with none: the engine field is written all the same.
    for (const bool watched : {true, false}) {
        int engineIntField = -9;
        double engineDoubleField = -9.0;
        TreeItem leaf(value, nullptr);
        if (bindInt)
            leaf.boundInt = &engineIntField;
        if (bindDouble)
            leaf.boundDouble = &engineDoubleField;
        std::optional<QSignalSpy> ints;
        std::optional<QSignalSpy> doubles;
        if (watched) {
            ints.emplace(&leaf, SIGNAL(sigValueInt(int)));
            doubles.emplace(&leaf, SIGNAL(sigValueDouble(double)));
        }

        leaf.ssEmitValue();

        QTEST(engineIntField, "engineInt");
        QTEST(engineDoubleField, "engineDouble");
        if (!watched)
            continue;
        QTEST(int(ints->count()), "intSignals");
        QTEST(int(doubles->count()), "doubleSignals");
        // The emitted int is the value itself when no int field was bound (the field stayed -9),
        // else the field written: "Int with only double" emits 7.
        if (!ints->isEmpty())
            QCOMPARE(ints->first().first().toInt(), engineIntField == -9 ? value.toInt() : engineIntField);
    }
}

// Bool and an invalid QVariant are not handled: the log line carries the QMetaType id (1 for Bool,
// 0 for unknown), nothing is emitted and the bound field stays -9.
void TstTreeItem::emitUnhandledTypesLogsOnly_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("log");
    QTest::newRow("Bool") << QVariant(true) << "unknown qvariant type[1]";
    QTest::newRow("null") << QVariant() << "unknown qvariant type[0]";
}

void TstTreeItem::emitUnhandledTypesLogsOnly()
{
    QFETCH(QVariant, value);
    int engineIntField = -9;
    TreeItem leaf(value, nullptr);
    leaf.boundInt = &engineIntField;
    QSignalSpy ints(&leaf, SIGNAL(sigValueInt(int)));
    QSignalSpy strings(&leaf, SIGNAL(sigValueString(QString)));
    // Created right before the emission, so lines.value(0) is the first line that ssEmitValue
    // logs.
    LogRecorder log;
    leaf.ssEmitValue();
    QTEST(log.lines.value(0), "log");
    QCOMPARE(ints.count() + strings.count(), 0);
    QCOMPARE(engineIntField, -9);
}

void TstTreeItem::setDoubleThenIntOnIntegerLeaf()
{
    SlotsFixture f;
    auto* slotNode = f.copy.get();
    // The new leaf's parent is the slot copy, whose parent is slotsNode, so its dirty changes are
    // counted on f.slotsNode. backup() makes ULongLong 2 the baseline.
    auto* leaf = new TreeItem(QVariant(qulonglong(2)), slotNode);
    slotNode->appendChild(leaf);
    leaf->backup();
    QSignalSpy ints(leaf, SIGNAL(sigValueInt(int)));
    QSignalSpy doubles(leaf, SIGNAL(sigValueDouble(double)));
    QSignalSpy dirty(f.slotsNode, SIGNAL(sigPadDirty(int, int)));

    // A double set on a ULongLong leaf turns it into a Double 2.7, yet emits sigValueInt with 2.
    leaf->slotSetDouble(2.7);
    QCOMPARE(leaf->itemValue->typeId(), int(QMetaType::Double));
    QCOMPARE(leaf->itemValue->toDouble(), 2.7);
    QCOMPARE(ints.count(), 1);
    QCOMPARE(ints.first().first().toInt(), 2);
    QCOMPARE(leaf->dirtyFlag, 1);

    // The leaf is now a Double, so the int 2 is stored as Double 2.0 and emitted through
    // sigValueDouble.
    leaf->slotSetInt(2);
    QCOMPARE(leaf->itemValue->typeId(), int(QMetaType::Double));
    QCOMPARE(doubles.count(), 1);
    QCOMPARE(doubles.first().first().toDouble(), 2.0);
    QCOMPARE(leaf->dirtyFlag, 0); // Double 2.0 equals the stored ULongLong 2
    // Two emissions: the count rising to 1 and falling back to 0.
    QCOMPARE(dirty.count(), 2);
    QCOMPARE(f.slotsNode->dirtyCount, 0);
}

// Columns: the stored value, which slot to call with what argument, the expected stored value,
// which signal should fire once, and a log line to look for (empty means none is checked).
void TstTreeItem::valueSlots_data()
{
    QTest::addColumn<QVariant>("before");
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QVariant>("argument");
    QTest::addColumn<QVariant>("after");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QString>("log");

    // slotSetInt replaces a ULongLong or LongLong with a plain Int, as typeId is compared as well.
    QTest::newRow("setInt ULongLong becomes Int")
        << QVariant(qulonglong(60)) << "int" << QVariant(62) << QVariant(62) << "int"
        << "";
    QTest::newRow("setInt LongLong becomes Int")
        << QVariant(qlonglong(-1)) << "int" << QVariant(64) << QVariant(64) << "int"
        << "";
    // A String leaf refuses an int: its value is kept, the log gives type id 10 and nothing is
    // emitted.
    QTest::newRow("setInt String refused")
        << QVariant("Normal") << "int" << QVariant(3) << QVariant("Normal") << ""
        << "slotSetInt: unknown qvariant type[10]";
    QTest::newRow("setDouble Double")
        << QVariant(1.0) << "double" << QVariant(0.5) << QVariant(0.5) << "double"
        << "TreeItem::slotSetDouble: 0.500000";
    // On a LongLong leaf, slotSetDouble stores a Double -2.5 but emits through sigValueInt.
    QTest::newRow("setDouble negative integer accepted")
        << QVariant(qlonglong(-1)) << "double" << QVariant(-2.5) << QVariant(-2.5) << "int"
        << "";
    QTest::newRow("setDouble String refused")
        << QVariant("x") << "double" << QVariant(1.5) << QVariant("x") << ""
        << "slotSetDouble: unknown qvariant type[10]";
    QTest::newRow("setText String") << QVariant("Normal") << "text" << QVariant("Hold") << QVariant("Hold")
                                    << "string"
                                    << "delete me Hold";
    // slotSetText only changes String leaves.
    QTest::newRow("setText Int refused") << QVariant(4) << "text" << QVariant("Hold") << QVariant(4) << ""
                                         << "slotSetText: unknown qvariant type[2]";
}

void TstTreeItem::valueSlots()
{
    QFETCH(QVariant, before);
    QFETCH(QString, slot);
    QFETCH(QVariant, argument);
    QFETCH(QVariant, after);
    QFETCH(QString, signal);
    QFETCH(QString, log);
    int engineIntField = -9;
    double engineDoubleField = -9.0;
    TreeItem leaf(before, nullptr);
    leaf.boundInt = &engineIntField;
    leaf.boundDouble = &engineDoubleField;
    QSignalSpy ints(&leaf, SIGNAL(sigValueInt(int)));
    QSignalSpy doubles(&leaf, SIGNAL(sigValueDouble(double)));
    QSignalSpy strings(&leaf, SIGNAL(sigValueString(QString)));
    LogRecorder capture;

    // Calling the slots by name through the meta-object lets one data-driven body drive all three
    // setters.
    if (slot == "int")
        QMetaObject::invokeMethod(&leaf, "slotSetInt", Q_ARG(int, argument.toInt()));
    else if (slot == "double")
        QMetaObject::invokeMethod(&leaf, "slotSetDouble", Q_ARG(double, argument.toDouble()));
    else
        QMetaObject::invokeMethod(&leaf, "slotSetText", Q_ARG(QString, argument.toString()));

    QCOMPARE(*leaf.itemValue, after);
    QCOMPARE(leaf.itemValue->typeId(), after.typeId());
    QCOMPARE(ints.count(), signal == "int" ? 1 : 0);
    QCOMPARE(doubles.count(), signal == "double" ? 1 : 0);
    QCOMPARE(strings.count(), signal == "string" ? 1 : 0);
    // The failure message joins every captured line with '|' so a missing line can be seen among
    // the others.
    if (!log.isEmpty())
        QVERIFY2(capture.contains(log), qPrintable(capture.lines.join('|')));
    // Edits reach the engine only at the next emission of the scene.
    QCOMPARE(engineIntField, -9);
    QCOMPARE(engineDoubleField, -9.0);
}

// Numbers toggle between zero and one keeping their type, and any nonzero value such as 5 becomes
// 0; a String is left as it is.
void TstTreeItem::toggle_data()
{
    QTest::addColumn<QVariant>("before");
    QTest::addColumn<QVariant>("after");
    QTest::newRow("ULongLong 0") << QVariant(qulonglong(0)) << QVariant(qulonglong(1));
    QTest::newRow("Int 5") << QVariant(5) << QVariant(0);
    QTest::newRow("Double 0") << QVariant(0.0) << QVariant(1.0);
    QTest::newRow("String left alone") << QVariant("On") << QVariant("On");
}

void TstTreeItem::toggle()
{
    QFETCH(QVariant, before);
    QFETCH(QVariant, after);
    TreeItem leaf(before, nullptr);
    leaf.slotToggle();
    QCOMPARE(*leaf.itemValue, after);
    QCOMPARE(leaf.itemValue->typeId(), after.typeId());
}

// Two leaves edited in the same slot raise dirtyCount to 2 but emit sigPadDirty only once, with
// (0, 1).
void TstTreeItem::modifiedCountedOncePerScene()
{
    SlotsFixture f;
    QSignalSpy dirty(f.slotsNode, SIGNAL(sigPadDirty(int, int)));
    TreeItem* note = f.copyLeaf("Note_1");
    TreeItem* gain = f.copyLeaf("Gain");

    note->slotSetInt(61);
    gain->slotSetDouble(2.0);
    QCOMPARE(f.slotsNode->dirtyCount, 2);
    QCOMPARE(dirty.count(), 1);
    QCOMPARE(dirty.at(0), (QList<QVariant>{0, 1}));

    // Back at its backed-up value, the note leaf lowers the count to 1 without a signal; only the
    // return to 0 emits (0, 0).
    note->slotSetInt(60); // back to the stored value
    QCOMPARE(dirty.count(), 1);
    gain->slotSetDouble(1.5);
    QCOMPARE(dirty.count(), 2);
    QCOMPARE(dirty.at(1), (QList<QVariant>{0, 0}));
    QCOMPARE(f.slotsNode->dirtyCount, 0);
}

void TstTreeItem::revertRestoresAndEmitsOnlyChanged()
{
    SlotsFixture f;
    TreeItem* note = f.copyLeaf("Note_1");
    TreeItem* gain = f.copyLeaf("Gain");
    TreeItem* name = f.copyLeaf("name");
    int engineNote = 0;
    note->boundInt = &engineNote;
    QSignalSpy clean(f.copy.get(), SIGNAL(sigPadDirty(int, int)));
    QSignalSpy dirty(f.slotsNode, SIGNAL(sigPadDirty(int, int)));
    QSignalSpy noteValues(note, SIGNAL(sigValueInt(int)));
    QSignalSpy gainValues(gain, SIGNAL(sigValueDouble(double)));
    QSignalSpy nameValues(name, SIGNAL(sigValueString(QString)));

    // Nothing differs from the backup, so revert emits no values and no dirty change.
    f.copy->revert(); // nothing changed: nothing emitted
    QCOMPARE(noteValues.count() + gainValues.count() + nameValues.count() + dirty.count(), 0);

    note->slotSetInt(72);
    name->slotSetText(QStringLiteral("Verse"));
    QCOMPARE(f.slotsNode->dirtyCount, 2);
    // The edits themselves emitted values; clearing the spies leaves only what revert emits.
    noteValues.clear();
    nameValues.clear();

    // Revert restores both leaves and emits only for a leaf that differed. The note goes back to
    // ULongLong 60, emits 60 and writes its bound field; the unchanged gain stays silent.
    f.copy->revert();
    QCOMPARE(*note->itemValue, QVariant(qulonglong(60)));
    QCOMPARE(*name->itemValue, QVariant(QStringLiteral("Intro")));
    QCOMPARE(noteValues.count(), 1);
    QCOMPARE(noteValues.first().first().toInt(), 60);
    QCOMPARE(engineNote, 60);
    QCOMPARE(nameValues.count(), 0); // the scene-name leaf is restored but never emits
    QCOMPARE(gainValues.count(), 0);
    QCOMPARE(f.slotsNode->dirtyCount, 0);
    // Two dirty emissions: one when the first edit made the scene dirty, one when revert brought
    // the count back to 0.
    QCOMPARE(dirty.count(), 2);
    QCOMPARE(dirty.last(), (QList<QVariant>{0, 0}));
}

void TstTreeItem::backupClearsCount()
{
    SlotsFixture f;
    QSignalSpy dirty(f.slotsNode, SIGNAL(sigPadDirty(int, int)));
    f.copyLeaf("Note_1")->slotSetInt(50);
    // backup() on the slot copy makes the edited value the new baseline: Int 50, because
    // slotSetInt stored an Int. It also clears the flag and the scene count, which emits the
    // second sigPadDirty.
    f.copy->backup();
    QCOMPARE(f.slotsNode->dirtyCount, 0);
    QCOMPARE(f.copyLeaf("Note_1")->dirtyFlag, 0);
    QCOMPARE(f.copyLeaf("Note_1")->backupValue, QVariant(50));
    QCOMPARE(dirty.count(), 2);
}

void TstTreeItem::changesOutsideSlotsAreNotCounted()
{
    auto root = treeFromJson(R"({ "Input_Settings" : { "Global_Sensitivity" : [ 50 ] } })");
    root->backup();
    TreeItem* knob = root->treeItemByStringChild(QStringLiteral("Global_Sensitivity"));
    // The leaf has no slots node above it, so its own dirtyFlag is set but no count is kept
    // anywhere.
    knob->slotSetInt(80);
    QCOMPARE(knob->dirtyFlag, 1);
    QCOMPARE(root->dirtyCount, 0);

    TreeItem detached(knob, nullptr); // a copy without parent never reaches a slots node
    detached.slotSetInt(10);
    QCOMPARE(root->dirtyCount, 0);
}

// The JSON maps "a" to a key "5" holding [7] and a key "empty" holding [ ], and "b" to [5, "x"],
// so a key, a leaf and a text leaf share similar text.
void TstTreeItem::searches()
{
    auto root = treeFromJson(R"({ "a" : { "5" : [ 7 ], "empty" : [ ] }, "b" : [ 5, "x" ] })");
    TreeItem* keyFive = root->treeItemByString(QStringLiteral("5"));
    QVERIFY(keyFive);
    QCOMPARE(keyFive->itemValue->typeId(), int(QMetaType::QString)); // pre-order: the key comes first
    QCOMPARE(*root->treeItemByStringChild(QStringLiteral("5"))->itemValue, QVariant(qulonglong(7)));
    // A key whose array is empty has no child to return, so the result is nullptr, as for a
    // missing key.
    QCOMPARE(root->treeItemByStringChild(QStringLiteral("empty")), nullptr);
    QCOMPARE(root->treeItemByStringChild(QStringLiteral("missing")), nullptr);
    QVERIFY(root->treeItemByString(QStringLiteral("7"))); // an integer leaf matches its text
    QCOMPARE(root->child(QStringLiteral("7")), nullptr);  // child() compares String nodes only
    QCOMPARE(root->child(QStringLiteral("x"))->parent()->itemValue->toString(), QStringLiteral("b"));
    QCOMPARE(root->child(QStringLiteral("A")), nullptr); // case-sensitive

    root->child(QStringLiteral("b"))->itemType = TreeItem::TagSlot;
    QCOMPARE(root->treeItemByType(TreeItem::TagSlot), root->child(QStringLiteral("b")));
    // A match needs both the tag and the text: "a" has the text but not TagSlot.
    QCOMPARE(root->treeItemByTypeString(TreeItem::TagSlot, QStringLiteral("a")), nullptr);
    QCOMPARE(root->treeItemByTypeString(TreeItem::TagSlot, QStringLiteral("b")),
             root->child(QStringLiteral("b")));

    QCOMPARE(root->child(0)->row(), 0);
    QCOMPARE(root->child(1)->row(), 1);
    QCOMPARE(root->child(2), nullptr);
    QCOMPARE(root->child(-1), nullptr);
    bool ok = true;
    // The integer leaf 5 is not a String: toString gives an empty string and sets ok to false.
    QCOMPARE(root->child(1)->child(0)->toString(ok), QString());
    QVERIFY(!ok);
    QCOMPARE(root->child(1)->toString(ok), QStringLiteral("b"));
    QVERIFY(ok);
}

void TstTreeItem::deepCopyKeepsEnginePointersNotConnections()
{
    SlotsFixture f;
    int engineNote = 0;
    TreeItem* source = f.slot->treeItemByStringChild(QStringLiteral("Note_1"));
    source->boundInt = &engineNote;
    source->padIndex = 3;
    QSignalSpy sourceValues(source, SIGNAL(sigValueInt(int)));
    // A signal connection on the source, so the test can show whether the copy's emission reaches
    // the source.
    connect(source, SIGNAL(sigValueInt(int)), source, SLOT(slotSetInt(int)));

    // The copy constructor takes the source node and the parent to give the copy; the child nodes
    // are duplicated beneath it.
    TreeItem copy(f.slot, f.slotsNode);
    TreeItem* copied = copy.treeItemByStringChild(QStringLiteral("Note_1"));
    QVERIFY(copied != source);
    // The engine pointer and padIndex carry over to the copy.
    QCOMPARE(copied->boundInt, &engineNote);
    QCOMPARE(copied->padIndex, 3);
    QCOMPARE(copied->parent()->parent(), &copy);
    QCOMPARE(copy.parent(), f.slotsNode);
    QCOMPARE(copy.itemType, int(TreeItem::TagSlot));
    QCOMPARE(copied->backupValue, QVariant(qulonglong(60)));
    QCOMPARE(copy.treeItemByType(TreeItem::TagSceneName)->itemValue->toString(), QStringLiteral("Intro"));

    // The copy writes the shared engine field, but the source's spy sees nothing.
    copied->ssEmitValue();
    QCOMPARE(engineNote, 60);
    QCOMPARE(sourceValues.count(), 0);
}

void TstTreeItem::sceneListOrderedByNumber()
{
    TreeItem slotsNode(QVariant(QStringLiteral("slots")), nullptr);
    slotsNode.itemType = TreeItem::TagSlots;
    // Keys are added as 1, 10, 2; a string sort would keep 10 before 2.
    addSlot(&slotsNode, QStringLiteral("1"), QStringLiteral("Intro"));
    addSlot(&slotsNode, QStringLiteral("10"), QVariant());
    addSlot(&slotsNode, QStringLiteral("2"), QStringLiteral("B"));
    QSignalSpy list(&slotsNode, SIGNAL(sigStringList(QList<QString>)));
    QSignalSpy map(&slotsNode, SIGNAL(sigSceneListMap(QMap<int, QString>)));
    LogRecorder log;

    slotsNode.ssEmitValue();

    QCOMPARE(list.count(), 1);
    // Entries are ordered by slot number and read "number name", or the number alone when the slot
    // has no name.
    QCOMPARE(list.first().first().value<QList<QString>>(), (QList<QString>{"1 Intro", "2 B", "10"}));
    QCOMPARE(map.count(), 1);
    const auto byNumber = map.first().first().value<QMap<int, QString>>();
    QCOMPARE(byNumber.keys(), (QList<int>{1, 2, 10}));
    // Each entry is also logged as "number: entry".
    QVERIFY(log.contains("10: 10"));
    QVERIFY(log.contains("1: 1 Intro"));
}

// A text name is used as is, an integer as its digits, a double with six decimals, and a Bool is
// dropped, leaving only the slot number.
void TstTreeItem::sceneListNames_data()
{
    QTest::addColumn<QVariant>("name");
    QTest::addColumn<QString>("entry");
    QTest::newRow("text") << QVariant("Intro") << "3 Intro";
    QTest::newRow("integer") << QVariant(qulonglong(7)) << "3 7";
    QTest::newRow("double") << QVariant(2.5) << "3 2.500000";
    QTest::newRow("bool") << QVariant(true) << "3";
}

void TstTreeItem::sceneListNames()
{
    QFETCH(QVariant, name);
    TreeItem slotsNode(QVariant(QStringLiteral("slots")), nullptr);
    slotsNode.itemType = TreeItem::TagSlots;
    addSlot(&slotsNode, QStringLiteral("3"), name);
    QSignalSpy list(&slotsNode, SIGNAL(sigStringList(QList<QString>)));
    slotsNode.ssEmitValues(); // the slot and name nodes themselves emit nothing
    QCOMPARE(list.count(), 1);
    QTEST(list.first().first().value<QList<QString>>().value(0), "entry");
}

void TstTreeItem::childStringOfOwnsResult()
{
    auto root = treeFromJson(R"({ "a" : { "k" : [ "v" ], "two" : [ "x", "y" ] } })");
    // childStringOf returns a new QString that the caller owns, hence the unique_ptr.
    std::unique_ptr<QString> text(root->childStringOf(QStringLiteral("k")));
    QVERIFY(text);
    QCOMPARE(*text, QStringLiteral("v"));
    // A key with two values gives no single string and returns nullptr, while childrenOf returns
    // both children.
    QCOMPARE(root->childStringOf(QStringLiteral("two")), nullptr);
    QCOMPARE(root->childrenOf(QStringLiteral("two"))->size(), 2);
    QCOMPARE(root->childrenOf(QStringLiteral("none")), nullptr);
}

QTEST_GUILESS_MAIN(TstTreeItem)
#include "tst_treeitem.moc"
