// Reading, normalising and writing the preset document's text.
#include "datafile.h"
#include "jsonreader.h"
#include "jsonwriter.h"
#include "logrecorder.h"
#include "presettree.h"
#include "scenedocument.h"
#include "smalldisk.h"
#include "treebuilder.h"
#include "treeitem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

#include <sys/stat.h>

namespace {

// Gives the marker text "<failed>" when the writer refuses the value. A refused write then shows
// up as a mismatch in QTEST rather than as an empty text.
QByteArray writeText(const QVariant& v)
{
    QByteArray out;
    if (!JsonWriter::write(v, out))
        return QByteArrayLiteral("<failed>");
    return out;
}

QByteArray exportText(TreeItem* root)
{
    // Turns the tree into a variant with TreeItem::data and writes it. roundTrip and exportShapes
    // then compare the exact exported bytes.
    return writeText(root->data(QStringLiteral("      ")));
}

// Every node with its depth, value type and value, in pre-order; parent links that do not match the child
// lists are marked.
void dumpTree(const TreeItem* node, int depth, QByteArray& out)
{
    // Each line holds the depth as leading spaces, then the QMetaType id of the value, then its
    // text. Comparing type ids catches a value read as a double where the build gave an unsigned
    // integer, even when both print alike.
    out += QByteArray(depth, ' ') + QByteArray::number(node->itemValue->typeId()) + ' ' +
           node->itemValue->toString().toUtf8() + '\n';
    for (const TreeItem* child : node->childList) {
        // The mark goes before the child's own line, so a dump comparison fails on a broken parent
        // link even when every value agrees.
        if (child->parentItem != node)
            out += "<wrong parent>\n";
        dumpTree(child, depth + 1, out);
    }
}

QByteArray dumpOf(const TreeItem& root)
{
    QByteArray out;
    dumpTree(&root, 0, out);
    return out;
}

} // namespace

// Tests the JSON reader and writer, the tree built from documents with flat "::" keys and nested
// groups, and the saving and loading of files.
class TstDocument : public QObject
{
    Q_OBJECT

private slots:
    void readTypes_data();
    void readTypes();
    void readObjects();
    void parseErrors_data();
    void parseErrors();
    void writeScalars_data();
    void writeScalars();
    void writeContainers_data();
    void writeContainers();
    void writeRefusesNonFinite_data();
    void writeRefusesNonFinite();
    void roundTrip_data();
    void roundTrip();
    void flatAndNestedLoadAlike();
    void mixedFormsMerge();
    void splitLeavesValuesAlone();
    void exportShapes_data();
    void exportShapes();
    void exportLogsNonStringKeys();
    void treeReadMatchesBuild_data();
    void treeReadMatchesBuild();
    void treeReadTellsWhenNothingToSplit_data();
    void treeReadTellsWhenNothingToSplit();
    void writeFileKeepsOldFile();
    void writeFileWithDirectoryInTheWay();
    void writeFileOnAFullDisk_data();
    void writeFileOnAFullDisk();
    void readFileTakesOnlyBoundedRegularFiles_data();
    void readFileTakesOnlyBoundedRegularFiles();
};

void TstDocument::readTypes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QVariant>("value");
    // A number with no fraction or exponent is expected as qulonglong when it is not negative and
    // as qlonglong when it is negative.
    QTest::newRow("60") << QByteArray("60") << QVariant(qulonglong(60));
    QTest::newRow("0") << QByteArray("0") << QVariant(qulonglong(0));
    QTest::newRow("-1") << QByteArray("-1") << QVariant(qlonglong(-1));
    // "-0" counts as not negative and gives unsigned 0, not a signed or double zero.
    QTest::newRow("-0") << QByteArray("-0") << QVariant(qulonglong(0));
    // A decimal point or an exponent gives a double even when the value is whole, as with 1.0 and
    // 1e2.
    QTest::newRow("1.0") << QByteArray("1.0") << QVariant(1.0);
    QTest::newRow("0.5") << QByteArray("0.5") << QVariant(0.5);
    QTest::newRow("1e2") << QByteArray("1e2") << QVariant(100.0);
    // 2^64 - 1 still fits the unsigned type. One more falls back to a double rather than failing
    // the parse.
    QTest::newRow("max uint64") << QByteArray("18446744073709551615")
                                << QVariant(qulonglong(std::numeric_limits<qulonglong>::max()));
    QTest::newRow("beyond uint64") << QByteArray("18446744073709551616") << QVariant(18446744073709551616.0);
    QTest::newRow("true") << QByteArray("true") << QVariant(true);
    QTest::newRow("false") << QByteArray("false") << QVariant(false);
    QTest::newRow("null") << QByteArray("null") << QVariant();
    QTest::newRow("string") << QByteArray(R"("Multi Key")") << QVariant(QStringLiteral("Multi Key"));
    QTest::newRow("escapes") << QByteArray(R"("a\"b\\c\u00e9\n")")
                             << QVariant(QStringLiteral("a\"b\\c\u00e9\n"));
    QTest::newRow("utf-8") << QByteArray("\"\xc3\xa9\"") << QVariant(QStringLiteral("\u00e9"));
}

void TstDocument::readTypes()
{
    QFETCH(QByteArray, text);
    QFETCH(QVariant, value);
    const JsonReader::Result r = JsonReader::parse(text);
    QVERIFY2(r.ok, qPrintable(r.errorText));
    // Type ids are compared first because QVariant equality compares numbers by value, so
    // qulonglong 60 would pass against double 60.
    QCOMPARE(r.value.typeId(), value.typeId());
    QCOMPARE(r.value, value);
}

void TstDocument::readObjects()
{
    // Key "b" appears twice. The map should hold the two keys in sorted order, with the later
    // "later" replacing the first array.
    const JsonReader::Result r = JsonReader::parse(R"({ "b" : [ 1, { } ], "a" : 2, "b" : "later" })");
    QVERIFY(r.ok);
    QCOMPARE(r.value.typeId(), int(QMetaType::QVariantMap));
    const QVariantMap map = r.value.toMap();
    QCOMPARE(map.keys(), (QStringList{"a", "b"}));
    QCOMPARE(map.value("b"), QVariant(QStringLiteral("later"))); // a later duplicate key wins

    const JsonReader::Result list = JsonReader::parse(R"([ 1, [ ], { "x" : null } ])");
    QVERIFY(list.ok);
    QCOMPARE(list.value.typeId(), int(QMetaType::QVariantList));
    QCOMPARE(list.value.toList().size(), 3);
    QCOMPARE(list.value.toList().at(1).typeId(), int(QMetaType::QVariantList));
}

void TstDocument::parseErrors_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");
    QTest::newRow("empty") << QByteArray("") << 1;
    QTest::newRow("unclosed object, line 3") << QByteArray("{\n \"a\" : 1,\n") << 3;
    QTest::newRow("missing brace") << QByteArray(R"({ "a" : { "b" : [ 1, 2 ] })") << 1;
    QTest::newRow("trailing comma, line 2") << QByteArray("[ 1,\n ]") << 2;
    QTest::newRow("two values") << QByteArray("1 2") << 1;
    QTest::newRow("trailing text") << QByteArray(R"({ "a" : 1 } x)") << 1;
    QTest::newRow("bad utf-8") << QByteArray("\"\xff\"") << 1;
    QTest::newRow("number overflow") << QByteArray("[ 1e400 ]") << 1;
    QTest::newRow("too deep, line 2") << QByteArray("\n") + QByteArray(JsonReader::maxDepth + 1, '[') << 2;
    QTest::newRow("too deep after a syntax error, line 1")
        << QByteArray("[ 1 2,\n") + QByteArray(JsonReader::maxDepth + 1, '[') << 1;
}

// Both readers refuse the same texts with the same line and text, and the tree reader leaves the node it
// was given as it was.
void TstDocument::parseErrors()
{
    QFETCH(QByteArray, text);
    const JsonReader::Result r = JsonReader::parse(text);
    QVERIFY(!r.ok);
    QTEST(r.errorLine, "line");
    QVERIFY(!r.errorText.isEmpty());
    QVERIFY2(!r.errorText.startsWith("[json"), qPrintable(r.errorText));

    // The root already has one child. After a failed read that child must still be the only one,
    // so no part of a refused document is attached.
    TreeItem root(QVariant(QVariantList{QStringLiteral("root1")}), nullptr);
    root.appendChild(new TreeItem(QVariant(QStringLiteral("there before")), &root));
    JsonReader::Result treeError;
    // TreeBuilder::read parses the text straight into the tree. Its error line and text must equal
    // JsonReader::parse's for the same input.
    QVERIFY(!TreeBuilder::read(text, &root, treeError));
    QCOMPARE(treeError.errorLine, r.errorLine);
    QCOMPARE(treeError.errorText, r.errorText);
    QCOMPARE(root.childCount(), 1);
    QCOMPARE(*root.child(0)->itemValue, QVariant(QStringLiteral("there before")));
}

void TstDocument::writeScalars_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("text");
    // Integers of every width print as plain digits with no fraction.
    QTest::newRow("ULongLong 60") << QVariant(qulonglong(60)) << QByteArray("60");
    QTest::newRow("LongLong -1") << QVariant(qlonglong(-1)) << QByteArray("-1");
    QTest::newRow("Int 50") << QVariant(50) << QByteArray("50");
    // Doubles print with at most six significant digits, as with %g. A value that would then show
    // no point or exponent gets ".0" added: 1.0 gives "1.0" and 100000.0 gives "100000.0", while
    // 1e6 needs an exponent and stays "1e+06".
    QTest::newRow("1.0") << QVariant(1.0) << QByteArray("1.0");
    QTest::newRow("0.25") << QVariant(0.25) << QByteArray("0.25");
    QTest::newRow("0.5") << QVariant(0.5) << QByteArray("0.5");
    QTest::newRow("-0.5") << QVariant(-0.5) << QByteArray("-0.5");
    QTest::newRow("100000") << QVariant(100000.0) << QByteArray("100000.0");
    QTest::newRow("one million") << QVariant(1e6) << QByteArray("1e+06");
    QTest::newRow("six digits") << QVariant(1234567.0) << QByteArray("1.23457e+06");
    QTest::newRow("1/3") << QVariant(1.0 / 3.0) << QByteArray("0.333333");
    QTest::newRow("0.0001") << QVariant(0.0001) << QByteArray("0.0001");
    QTest::newRow("0.00001") << QVariant(0.00001) << QByteArray("1e-05");
    // 1342.125 is exact in binary, so rounding to six digits is a true tie and keeps the even
    // digit 2. 1342.375 ties on the odd digit 7 and goes up to 8.
    QTest::newRow("exact half rounds to even") << QVariant(1342.125) << QByteArray("1342.12");
    // 0.0009765625 is 2^-10, exact in binary, so the sixth digit 2 is a tie kept as even:
    // "0.000976562".
    QTest::newRow("exact half, small") << QVariant(0.0009765625) << QByteArray("0.000976562");
    QTest::newRow("exact half, odd digit") << QVariant(1342.375) << QByteArray("1342.38");
    // The sign of negative zero is kept, and ".0" is added as for any whole value.
    QTest::newRow("negative zero") << QVariant(-0.0) << QByteArray("-0.0");
    QTest::newRow("true") << QVariant(true) << QByteArray("true");
    QTest::newRow("null") << QVariant() << QByteArray("null");
    QTest::newRow("escapes") << QVariant(QStringLiteral("a\\b\"c\b\f\n\r\t"))
                             << QByteArray(R"("a\\b\"c\b\f\n\r\t")");
    QTest::newRow("other control characters")
        << QVariant(QStringLiteral("\x01x\x1f")) << QByteArray(R"("\u0001x\u001f")");
    QTest::newRow("non-ASCII") << QVariant(QStringLiteral("Caf\u00e9 \u20ac"))
                               << QByteArray(R"("Caf\u00e9 \u20ac")");
    QTest::newRow("outside the BMP") << QVariant(QString::fromUtf8("\xf0\x9f\x8e\xb9"))
                                     << QByteArray(R"("\ud83c\udfb9")");
}

void TstDocument::writeScalars()
{
    QFETCH(QVariant, value);
    QTEST(writeText(value), "text");
}

void TstDocument::writeContainers_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("text");

    QVariantMap inputSettings{{"Global_Sensitivity", QVariantList{50}},
                              {"Select_Sensitivity", QVariantList{50}},
                              {"On_Threshold", QVariantList{10}},
                              {"Off_Threshold", QVariantList{5}}};
    // The spacing is fixed: a space inside the braces, " : " between key and value, ", " between
    // members. Keys come out sorted.
    QTest::newRow("input settings") << QVariant(QVariantMap{{"Input_Settings", inputSettings}})
                                    << QByteArray(R"({ "Input_Settings" : { "Global_Sensitivity" : [ 50 ], )"
                                                  R"("Off_Threshold" : [ 5 ], "On_Threshold" : [ 10 ], )"
                                                  R"("Select_Sensitivity" : [ 50 ] } })");
    // Keys sort by UTF-16 code unit, not by number or by letter case. So "10" comes before "2",
    // "B" before "a", and "Key_10::" before "Key_2::".
    QTest::newRow("key order by code unit")
        << QVariant(QVariantMap{{"2", 1}, {"10", 1}, {"Key_2::", 1}, {"Key_10::", 1}, {"a", 1}, {"B", 1}})
        << QByteArray(R"({ "10" : 1, "2" : 1, "B" : 1, "Key_10::" : 1, "Key_2::" : 1, "a" : 1 })");
    // A QStringList is written as an array of strings.
    QTest::newRow("setlist") << QVariant(QVariantMap{{"SetListRoot", QStringList{"Off", "3 Intro"}}})
                             << QByteArray(R"({ "SetListRoot" : [ "Off", "3 Intro" ] })");
    // An empty container still has two spaces inside it: "{  }" and "[  ]".
    QTest::newRow("empty object") << QVariant(QVariantMap()) << QByteArray("{  }");
    QTest::newRow("empty array") << QVariant(QVariantList()) << QByteArray("[  ]");
}

void TstDocument::writeContainers()
{
    QFETCH(QVariant, value);
    QTEST(writeText(value), "text");
}

void TstDocument::writeRefusesNonFinite_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("inf") << std::numeric_limits<double>::infinity();
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity();
}

void TstDocument::writeRefusesNonFinite()
{
    QFETCH(double, value);
    // out starts with bytes in it. A refused write must leave it empty, not holding the old bytes
    // or part of a document.
    QByteArray out = "previous";
    QString error;
    // The non-finite value sits inside a map and a list, so the refusal must come up from inside
    // nested containers.
    QVERIFY(!JsonWriter::write(QVariantMap{{"a", QVariantList{1, value}}}, out, &error));
    QVERIFY(out.isEmpty());
    QCOMPARE(error, QStringLiteral("Attempt to write NaN or infinity, which is not supported by json"));
}

void TstDocument::roundTrip_data()
{
    QTest::addColumn<QByteArray>("document");
    // Each document is already in the exported shape, with keys sorted and scalars in one-element
    // arrays, so exporting must give it back byte for byte.
    QTest::newRow("scene") << QByteArray(
        R"({ "pattrstorage" : { "Input_Settings" : { "Global_Sensitivity" : [ 50 ] }, "slots" : { "1" : )"
        R"({ "Destinations::" : { "CtlNum1" : [ 1 ], "Velocity_Modline::" : { "Gain" : [ 1.0 ], )"
        R"("Source_A" : [ "+Velocity" ] } }, "Key_1::" : { "Note_1" : [ -1 ] }, "name" : [ "Caf\u00e9" ] } } } })");
    // A member whose value is an empty container is written as a bare string in its parent's
    // array, ahead of the object that holds the members with values.
    QTest::newRow("empty containers as bare keys") << QByteArray(R"({ "a" : [ "b", { "c" : [ 1 ] } ] })");
    QTest::newRow("several leaves") << QByteArray(R"({ "a" : [ 1, 2.5, "x", true, null ] })");
    QTest::newRow("nested arrays flatten") << QByteArray(R"({ "a" : [ 1, 2 ] })");
    // A "::" inside a string value is never taken for a group separator.
    QTest::newRow("scene name with ::") << QByteArray(R"({ "name" : [ "Intro::Verse" ] })");
    QTest::newRow("control characters") << QByteArray(R"({ "name" : [ "a\u0001b\u001f" ] })");
}

// Writing the tree and reading the text back gives the same text again.
void TstDocument::roundTrip()
{
    QFETCH(QByteArray, document);
    // The text is exported twice, from the document and then from the first export, so a second
    // load and save cannot drift.
    auto first = treeFromJson(document);
    const QByteArray written = exportText(first.get());
    QCOMPARE(written, document);
    auto second = treeFromJson(written);
    QCOMPARE(exportText(second.get()), written);
}

void TstDocument::flatAndNestedLoadAlike()
{
    // Flat keys join group names and the setting with "::", as in "Key_1::Note_1". The nested form
    // puts the same settings inside objects keyed "Key_1::".
    auto flat =
        treeFromJson(R"({ "1" : { "Destinations::CtlNum1" : 7, "Destinations::Velocity_Modline::Gain" : 1.5,
                                  "Key_1::Note_1" : 60, "Key_1::Note_2" : [ -1 ], "name" : "A" } })");
    auto nested = treeFromJson(
        R"({ "1" : { "Destinations::" : { "CtlNum1" : 7, "Velocity_Modline::" : { "Gain" : 1.5 } },
                                    "Key_1::" : { "Note_1" : 60, "Note_2" : -1 }, "name" : "A" } })");
    // Both forms must export the same nested text, with scalars wrapped in one-element arrays. So
    // Note_2 written as [ -1 ] and as -1 come out alike.
    const QByteArray expected =
        R"({ "1" : { "Destinations::" : { "CtlNum1" : [ 7 ], "Velocity_Modline::" : )"
        R"({ "Gain" : [ 1.5 ] } }, "Key_1::" : { "Note_1" : [ 60 ], "Note_2" : [ -1 ] }, )"
        R"("name" : [ "A" ] } })";
    QCOMPARE(exportText(flat.get()), expected);
    QCOMPARE(exportText(nested.get()), expected);

    // The group takes the place of its first member; the others keep their order.
    TreeItem* slot = flat->child(0);
    // Destinations:: came from the first flat key, so its group takes index 0, ahead of Key_1::
    // and name.
    QCOMPARE(slot->child(0)->itemValue->toString(), QStringLiteral("Destinations::"));
    QCOMPARE(slot->child(1)->itemValue->toString(), QStringLiteral("Key_1::"));
    QCOMPARE(slot->child(2)->itemValue->toString(), QStringLiteral("name"));
    // The split recurses: "Destinations::Velocity_Modline::Gain" gives Velocity_Modline:: as a
    // child of Destinations::, with Gain below it.
    TreeItem* velocity = slot->child(0)->child(QStringLiteral("Velocity_Modline::"));
    QVERIFY(velocity);
    QCOMPARE(velocity->parent(), slot->child(0));
    QCOMPARE(*velocity->treeItemByStringChild(QStringLiteral("Gain"))->itemValue, QVariant(1.5));
}

void TstDocument::mixedFormsMerge()
{
    // One group both nested and flat below one node: searches inside the group see every setting, and
    // a save keeps them all.
    auto root = treeFromJson(R"({ "1" : { "Key_1::" : { "Note_1" : 60, "Note_2" : 62 }, "Key_1::Note_3" : 64,
                                  "Key_1::Note_1" : 61,
                                  "Destinations::Pan_Modline::Gain" : 0.5,
                                  "Destinations::" : { "Pan_Modline::" : { "Max" : 127 } } } })");
    TreeItem* slot = root->child(0);
    // Key_1:: and Destinations:: each appear once under the slot, however many flat and nested
    // entries named them.
    QCOMPARE(slot->childCount(), 2);
    TreeItem* key1 = slot->child(QStringLiteral("Key_1::"));
    // Note_1 and Note_2 come from the object and Note_3 from the flat key. Note_1 is still counted
    // once.
    QCOMPARE(key1->childCount(), 3);
    QCOMPARE(*key1->treeItemByStringChild(QStringLiteral("Note_3"))->itemValue, QVariant(qulonglong(64)));
    // A setting in both halves keeps one value: the later one, the flat key here.
    QCOMPARE(key1->child(QStringLiteral("Note_1"))->childCount(), 1);
    QCOMPARE(*key1->treeItemByStringChild(QStringLiteral("Note_1"))->itemValue, QVariant(qulonglong(61)));
    // Looking up Pan_Modline:: from the slot is expected to succeed even though it sits under
    // Destinations::. Its two children, Gain and Max, come from the flat and the nested halves.
    TreeItem* pan = slot->child(QStringLiteral("Pan_Modline::"));
    QCOMPARE(pan->childCount(), 2);
    QCOMPARE(
        exportText(root.get()),
        QByteArray(
            R"({ "1" : { "Destinations::" : { "Pan_Modline::" : { "Gain" : [ 0.5 ], "Max" : [ 127 ] } }, )"
            R"("Key_1::" : { "Note_1" : [ 61 ], "Note_2" : [ 62 ], "Note_3" : [ 64 ] } } })"));
}

void TstDocument::splitLeavesValuesAlone()
{
    // The string value holding "::", and the keys "odd::" and "Key_1::" that end in the separator,
    // must all come through as written.
    auto root =
        treeFromJson(R"({ "1" : { "name" : [ "Intro::Verse" ], "odd::" : [ 1 ], "Key_1::" : [ ] } })");
    TreeItem* name = root->treeItemByStringChild(QStringLiteral("name"));
    QCOMPARE(*name->itemValue, QVariant(QStringLiteral("Intro::Verse")));
    QVERIFY(root->child(QStringLiteral("odd::"))); // a key ending in "::" is never split
    // The slot keeps its three members, with none merged or split off.
    QCOMPARE(root->child(0)->childCount(), 3);
}

void TstDocument::exportShapes_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QByteArray>("written");
    // A document that is a single scalar is written wrapped in an array.
    QTest::newRow("only a number") << QByteArray("5") << QByteArray("[ 5 ]");
    QTest::newRow("only a text") << QByteArray(R"("x")") << QByteArray(R"([ "x" ])");
    QTest::newRow("empty document") << QByteArray("{ }") << QByteArray("{  }");
    QTest::newRow("empty member before the others") << QByteArray(R"({ "a" : { "b" : { }, "c" : 1 } })")
                                                    << QByteArray(R"({ "a" : [ "b", { "c" : [ 1 ] } ] })");
    QTest::newRow("scalar becomes one-element array")
        << QByteArray(R"({ "a" : 1 })") << QByteArray(R"({ "a" : [ 1 ] })");
    // An array of objects is folded into one object. A setting repeated across the objects keeps
    // the later value.
    QTest::newRow("repeated setting from an array of objects keeps the later value")
        << QByteArray(R"({ "a" : [ { "k" : 1 }, { "k" : 2 } ] })")
        << QByteArray(R"({ "a" : { "k" : [ 2 ] } })");
    // A repeated group merges its settings: x takes the later 3, while y and z each come from one
    // object only.
    QTest::newRow("repeated group from an array of objects keeps all its settings")
        << QByteArray(R"({ "a" : [ { "g" : { "x" : 1, "y" : 2 } }, { "g" : { "x" : 3, "z" : 4 } } ] })")
        << QByteArray(R"({ "a" : { "g" : { "x" : [ 3 ], "y" : [ 2 ], "z" : [ 4 ] } } })");
}

void TstDocument::exportShapes()
{
    QFETCH(QByteArray, document);
    auto root = treeFromJson(document);
    QTEST(exportText(root.get()), "written");
}

// The tree read straight from the text is the tree built from the parsed value, node for node.
void TstDocument::treeReadMatchesBuild_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("keys in order") << QByteArray(R"({ "a" : [ 1 ], "b" : { "c" : [ "x" ] } })");
    // The dump compares child order, so reading the text must order children as the sorted map
    // that build receives does.
    QTest::newRow("keys out of order") << QByteArray(R"({ "b" : 1, "a" : 2, "C" : 3, "10" : 4, "2" : 5 })");
    // Repeated keys must resolve as in the map: the last value wins, even when it changes kind,
    // from array to string or from number to object.
    QTest::newRow("a later repeated key wins")
        << QByteArray(R"({ "b" : [ 1, { } ], "a" : 2, "b" : "later", "a" : { "x" : 1 } })");
    QTest::newRow("repeated keys in order") << QByteArray(R"({ "a" : 1, "a" : 2, "b" : 3 })");
    QTest::newRow("objects in an array") << QByteArray(
        R"({ "a" : [ { "k" : 1, "g" : { "x" : 1 } }, 7, { "g" : { "y" : 2 } }, [ 8, [ ] ] ] })");
    QTest::newRow("empty containers") << QByteArray(R"({ "a" : { }, "b" : [ ], "c" : [ { } ] })");
    // These scalars cover each number form the reader tells apart, so the type ids in the two
    // dumps must agree.
    QTest::newRow("scalars") << QByteArray(
        R"([ 0, -0, -1, 60, 1.0, 0.5, 1e2, -2.5E-3, 123456789012345678, true, false, null, "" ])");
    QTest::newRow("escapes") << QByteArray(R"({ "k\"ey" : "a\\b\/c\n\t\u0041\u00e9\ud83d\ude00" })");
    QTest::newRow("white space") << QByteArray(" \r\n\t{ \"a\" :\n[ 1 ,2 ] }\n ");
    QTest::newRow("only a text") << QByteArray(R"("x")");
    QTest::newRow("utf-8") << QByteArray("{ \"a\" : [ 1 ], \"b\" : \"\xc3\xa9\" }");
    QTest::newRow("integers at and beyond 64 bits")
        << QByteArray(R"({ "a" : [ 1 ], "b" : [ 18446744073709551615, 18446744073709551616 ] })");
    QTest::newRow("flat keys") << QByteArray(
        R"({ "1" : { "Key_1::Note_1" : 60, "Key_1::" : { "Note_2" : 1 } } })");
    // Reads the sample preset from the source tree. If it cannot be opened the row's text is
    // empty, and the test fails at parsed.ok.
    QTest::newRow("sample document") << [] {
        QFile f(QStringLiteral(TARSIN_SOURCE_DIR "/presets/tarsin.json"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
}

void TstDocument::treeReadMatchesBuild()
{
    QFETCH(QByteArray, text);
    const JsonReader::Result parsed = JsonReader::parse(text);
    QVERIFY(parsed.ok);
    // Both trees start from the same root value, so their dumps differ only in what the two paths
    // added below it.
    TreeItem built(QVariant(QVariantList{QStringLiteral("root1")}), nullptr);
    TreeBuilder::build(parsed.value, &built);
    TreeItem read(QVariant(QVariantList{QStringLiteral("root1")}), nullptr);
    JsonReader::Result error;
    QVERIFY2(TreeBuilder::read(text, &read, error), qPrintable(error.errorText));
    QCOMPARE(dumpOf(read), dumpOf(built));
    // Stops the test from passing when both paths add nothing, which would make the two dumps
    // trivially equal.
    QVERIFY(built.childCount() > 0);
}

// The reader tells when the split of flat keys has nothing to do, so that a start may leave it out: never
// where the split would change the tree, and for the documents the editor writes.
void TstDocument::treeReadTellsWhenNothingToSplit_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("nested");
    // nested is expected true only when no key needs splitting and no node gets two objects whose
    // groups would merge.
    QTest::newRow("nested groups")
        << QByteArray(
               R"({ "1" : { "Key_1::" : { "Note_1" : [ 60 ] }, "A::" : { "B::" : { "x" : [ 1 ] } } } })")
        << true;
    QTest::newRow("one object beside values")
        << QByteArray(R"({ "k" : [ 1, "a", { "A::" : { "x" : [ 1 ] } } ] })") << true;
    QTest::newRow("flat key") << QByteArray(R"({ "1" : { "Key_1::Note_1" : 60 } })") << false;
    QTest::newRow("flat key without content") << QByteArray(R"({ "1" : { "A::b" : [ ] } })") << false;
    QTest::newRow("escaped separator")
        << QByteArray(R"({ "1" : { "Key_1\u003a\u003aNote_1" : 60 } })") << false;
    QTest::newRow("flat and nested forms")
        << QByteArray(R"({ "1" : { "Key_1::Note_1" : 60, "Key_1::" : { "Note_2" : 1 } } })") << false;
    // A separator inside a string value also gives false, although the split leaves values alone.
    // A false answer only costs the split, while a wrong true would skip a needed one.
    QTest::newRow("text value with separator") << QByteArray(R"({ "name" : [ "a::b" ] })") << false;
    // Two objects under one node, each holding A::, would merge into one group, so the answer must
    // be false.
    QTest::newRow("two objects below one node")
        << QByteArray(R"({ "k" : [ { "A::" : { "x" : [ 1 ] } }, { "A::" : { "y" : [ 2 ] } } ] })") << false;
    QTest::newRow("objects in nested arrays")
        << QByteArray(R"({ "k" : [ [ { "A::" : { "x" : [ 1 ] } } ], [ { "A::" : { "y" : [ 2 ] } } ] ] })")
        << false;
    QTest::newRow("two objects at the top")
        << QByteArray(R"([ { "A::" : { "x" : [ 1 ] } }, { "A::" : { "y" : [ 2 ] } } ])") << false;
    QTest::newRow("sample document") << [] {
        QFile f(QStringLiteral(TARSIN_SOURCE_DIR "/presets/tarsin.json"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }() << true;
    // A generated document of 128 scenes must also read as needing no split.
    QTest::newRow("128 scenes") << SceneDocument::text() << true;
}

void TstDocument::treeReadTellsWhenNothingToSplit()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, nested);
    TreeItem root(QVariant(QVariantList{QStringLiteral("root1")}), nullptr);
    // The flag starts at the opposite of the expected answer, so a read that never sets it fails
    // the comparison.
    bool readNested = !nested;
    JsonReader::Result error;
    QVERIFY(TreeBuilder::read(text, &root, error, &readNested));
    QCOMPARE(readNested, nested);
    const QByteArray before = describeTree(root);
    // The split always runs. Only when the reader answered nested must it leave the tree exactly
    // as it was read.
    root.splitSharedPrefixChildren();
    if (readNested)
        QCOMPARE(describeTree(root), before);
}

void TstDocument::exportLogsNonStringKeys()
{
    TreeItem root(QVariant(QVariantList{"root1"}), nullptr);
    // A child whose value is a number rather than a string cannot serve as an object key.
    auto* numberKey = new TreeItem(QVariant(qulonglong(5)), &root);
    root.appendChild(numberKey);
    numberKey->appendChild(new TreeItem(QVariant(1), numberKey));
    LogRecorder log;
    // The member with the bad key is dropped, which leaves an empty object, and one log line names
    // it.
    QCOMPARE(writeText(root.data(QStringLiteral("  "))), QByteArray("{  }"));
    QVERIFY2(log.contains(QStringLiteral("TreeItem::data() error: key not string [  [5]:5]")),
             qPrintable(log.lines.join('|')));
}

void TstDocument::writeFileKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tarsin.json"));
    // The first write succeeds, and its file is the one the failed write below must keep.
    QVERIFY(JsonWriter::writeFile(path, QVariantMap{{"a", QVariantList{1}}}));
    QFile in(path);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QCOMPARE(in.readAll(), QByteArray(R"({ "a" : [ 1 ] })"));
    in.close();

    LogRecorder log;
    // NaN makes the save fail. The old content must stay, exactly one line must be logged, and no
    // temporary file may be left in the folder.
    QVERIFY(!JsonWriter::writeFile(path, QVariantMap{{"a", QVariantList{qQNaN()}}}));
    QVERIFY(in.open(QIODevice::ReadOnly));
    QCOMPARE(in.readAll(), QByteArray(R"({ "a" : [ 1 ] })"));
    QCOMPARE(log.lines.size(), 1);
    QVERIFY(log.lines.first().contains("Attempt to write NaN or infinity"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"tarsin.json"}); // no temporary left
}

void TstDocument::writeFileWithDirectoryInTheWay()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tarsin.json"));
    // A folder with content sits at the target path. The save must fail and leave both the folder
    // and its content in place.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("tarsin.json/keep")));
    LogRecorder log;
    QVERIFY(!JsonWriter::writeFile(path, QVariantMap{{"a", QVariantList{1}}}));
    QCOMPARE(log.lines.size(), 1);
    QVERIFY(QFileInfo(path + "/keep").isDir());
}

void TstDocument::writeFileOnAFullDisk_data()
{
    QTest::addColumn<qint64>("free"); // bytes the disk still takes
    // 8192 bytes of room let part of the 200 KiB text be written before the disk fills. With 0,
    // the first write already fails.
    QTest::newRow("room for part of the text") << qint64(8192);
    QTest::newRow("no room at all") << qint64(0);
}

// A disk that takes part of the text, or none, refuses the save and says that it is full; the old file
// stays whole and no temporary file is left.
void TstDocument::writeFileOnAFullDisk()
{
    QFETCH(qint64, free);
    SmallDisk disk;
    if (!disk.ok())
        QSKIP(qPrintable(disk.why()));
    const QString path = disk.path() + QStringLiteral("/tarsin.json");
    // This small file is written before the disk is filled, so it is the old file the failed save
    // must keep.
    QVERIFY(JsonWriter::writeFile(path, QVariantMap{{"a", QVariantList{1}}}));
    QVERIFY(disk.fill(free));

    LogRecorder log;
    QString why;
    // 200 KiB of text is far more than the 8192 bytes left, so the save runs out of room in either
    // row.
    const QVariantMap large{{"a", QVariantList{QString(200 * 1024, QLatin1Char('n'))}}};
    QVERIFY(!JsonWriter::writeFile(path, large, &why));
    QCOMPARE(why, QStringLiteral("the disk is full"));
    QFile in(path);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QCOMPARE(in.readAll(), QByteArray(R"({ "a" : [ 1 ] })"));
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files), QStringList{"tarsin.json"});
    // The single log line must end with the full-disk reason, after saying the old file is kept.
    QCOMPARE(log.lines.size(), 1);
    QVERIFY2(log.lines.first().endsWith(QLatin1String("not saved, the old file is kept: the disk is full")),
             qPrintable(log.lines.first()));
}

void TstDocument::readFileTakesOnlyBoundedRegularFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("why");
    // A file of exactly DataFile::maxBytes is read. One byte more is refused, with the reason text
    // and no error line.
    QTest::newRow("64 MiB") << "limit" << true << QString();
    QTest::newRow("one byte beyond 64 MiB") << "beyond" << false << "it is larger than 64 MiB";
    // Links are followed. A link to /dev/zero reaches a device, not a regular file, and is
    // refused, while a link to a regular file is read.
    QTest::newRow("link to /dev/zero") << "zero" << false << "it is not a regular file";
    // A named pipe with no writer would block an open for reading, so a refusal here, not a hang,
    // is what the row checks.
    QTest::newRow("pipe") << "pipe" << false << "it is not a regular file";
    QTest::newRow("folder") << "folder" << false << "it is not a regular file";
    QTest::newRow("link to a file") << "link" << true << QString();
}

// Only what DataFile takes is parsed: a regular file, after links, of at most 64 MiB. A pipe does not hold
// the reader up.
void TstDocument::readFileTakesOnlyBoundedRegularFiles()
{
    QFETCH(QString, kind);
    QFETCH(bool, read);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tarsin.json"));
    if (kind == QLatin1String("limit") || kind == QLatin1String("beyond")) {
        // A file of that size in which the document comes first and blanks fill the rest.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The document "[ 1 ]" is five bytes, so size - 5 blanks bring the file to exactly size
        // bytes. White space after the value still parses.
        const qint64 size = DataFile::maxBytes + (kind == QLatin1String("beyond") ? 1 : 0);
        QVERIFY(file.write(QByteArray("[ 1 ]") + QByteArray(size - 5, ' ')) == size);
    } else if (kind == QLatin1String("zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == QLatin1String("pipe")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("tarsin.json")));
    } else {
        const QString target = dir.filePath(QStringLiteral("elsewhere.json"));
        QFile file(target);
        // The target holds "[ 1 ]", so the link row should parse to a list holding unsigned 1.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("[ 1 ]") == 5);
        QVERIFY(QFile::link(target, path));
    }
    const JsonReader::Result result = JsonReader::parseFile(path);
    QCOMPARE(result.ok, read);
    if (read) {
        QCOMPARE(result.value, QVariant(QVariantList{qulonglong(1)}));
    } else {
        QCOMPARE(result.errorLine, 0);
        QCOMPARE(result.errorText, why);
    }
}

QTEST_GUILESS_MAIN(TstDocument)
#include "tst_document.moc"
