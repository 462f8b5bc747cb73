/*
 * Checks how Menu turns text rows into labels and numbers, and what the static tables of Menus
 * hold once they are filled. Each row passed through operator<< is appended to labels, and a row
 * that starts with a number also puts its label into labelNumbers, which mapIndexOf reads; any
 * other label gives 0. Constructing a Menus fills the shared static tables, and initTestCase must
 * therefore run before anything else builds one. The table helper turns a data-row name into one
 * of those tables so the data-driven tests can name a table by string.
 */
#include "menu.h"
#include "menus.h"

#include <QtTest>

namespace {

// Looks up one of the static Menus tables by the name used in the test data; a name missing from
// the map makes value() return nullptr, so every data row must use a name listed here.
Menu& table(const QString& name)
{
    static const QMap<QString, Menu*> tables{
        {"sourceMenu", &Menus::sourceMenu},     {"noteModeMenu", &Menus::noteModeMenu},
        {"tableMenu", &Menus::tableMenu},       {"destinationMenu", &Menus::destinationMenu},
        {"initModeMenu", &Menus::initModeMenu}, {"displayMenu", &Menus::displayMenu},
        {"keySafety", &Menus::keySafety},
    };
    return *tables.value(name);
}

} // namespace

class TestMenus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void rowParsing_data();
    void rowParsing();
    void laterRowReplacesNumber();

    void tableContents_data();
    void tableContents();

    void lookup_data();
    void lookup();

    void secondMenusDoesNotFillAgain();
};

void TestMenus::initTestCase()
{
    // This runs before any Menus object exists in this test run, so the shared tables are still
    // empty and report unfilled.
    QVERIFY(Menus::sourceMenu.labels.isEmpty());
    QVERIFY(!Menus::filled());
    Menus menus;
    // One construction fills the static tables for every later test function of this run, because
    // they are shared rather than owned by this object.
    QVERIFY(Menus::filled());
}

void TestMenus::rowParsing_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("number");

    QTest::newRow("number and label") << "2 +Velocity"
                                      << "+Velocity" << 2;
    // Only the leading word is taken as the number; the digit that starts the rest stays part of
    // the label, so "1 1 Lin" gives label "1 Lin" with number 1.
    QTest::newRow("digit inside label") << "1 1 Lin"
                                        << "1 Lin" << 1;
    // The single blank after the number is the separator, so the label left over is the one
    // remaining blank, not an empty string.
    QTest::newRow("label of one blank") << "1  "
                                        << " " << 1;
    QTest::newRow("blank pair kept inside") << "3 Note  Set"
                                            << "Note  Set" << 3;
    QTest::newRow("separator") << "---"
                               << "---" << 0;
    // A leading minus sign does not make a number, so the whole row is kept as the label and gets
    // number 0.
    QTest::newRow("signed word is no number") << "-Tilt"
                                              << "-Tilt" << 0;
    QTest::newRow("empty row") << ""
                               << "" << 0;
}

void TestMenus::rowParsing()
{
    QFETCH(QString, row);
    QFETCH(QString, label);
    QFETCH(int, number);

    Menu menu;
    // A numbered row goes first so the tested row is never the first label, and the chained call
    // must hand back the very same Menu for the comparison of addresses to hold.
    Menu& chained = menu << "9 Before" << row;
    QCOMPARE(&chained, &menu);
    QCOMPARE(menu.labels, (QList<QString>{"Before", label}));
    QCOMPARE(menu.mapIndexOf(label), number);
    // A row without a leading number adds a label but no entry in labelNumbers, which is why
    // mapIndexOf answers 0 for it.
    QCOMPARE(menu.labelNumbers.contains(label), number != 0);
}

void TestMenus::laterRowReplacesNumber()
{
    Menu menu;
    // Both rows are kept as labels, but the map holds one entry per label text, and the later
    // row's number 5 replaces the earlier 1.
    menu << "1 Same"
         << "5 Same";
    QCOMPARE(menu.labels, (QList<QString>{"Same", "Same"}));
    QCOMPARE(menu.mapIndexOf("Same"), 5);
}

// Each table row for row: the labels in order, separators included, and numbers 1, 2, ... given to
// the non-separator labels in the order they appear.
void TestMenus::tableContents_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("labels");

    QTest::newRow("sourceMenu") << "sourceMenu"
                                << QStringList{"Off",       "---",       "+Velocity", "-Velocity",
                                               "+Pressure", "-Pressure", "+Tilt",     "-Tilt",
                                               "+KeyNum",   "-KeyNum",   "+Pedal",    "-Pedal"};
    QTest::newRow("noteModeMenu") << "noteModeMenu" << QStringList{"Normal", "Legato", "Toggle", "Hold"};
    QTest::newRow("tableMenu") << "tableMenu" << QStringList{"1 Lin",         "2 Sin",         "3 Cos",
                                                             "4 Exponential", "5 Logarithmic", "6 DeadZone"};
    QTest::newRow("destinationMenu") << "destinationMenu"
                                     << QStringList{"None",       "---",  "Note Set",   "Note Live",
                                                    "CC",         "Bank", "Program",    "OSC",
                                                    "Pitch Bend", "MMC",  "AfterTouch", "Poly AfterTouch",
                                                    "GarageBand", "HUI",  "---",        "X Set",
                                                    "Y Set"};
    QTest::newRow("initModeMenu") << "initModeMenu" << QStringList{"None", "Once", "Always"};
    QTest::newRow("displayMenu") << "displayMenu"
                                 << QStringList{" ", "-",   "_", "0", "1", "2", "3", "4", "5", "6", "7", "8",
                                                "9", "---", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J",
                                                "L", "N",   "O", "P", "Q", "R", "S", "T", "U", "Y", "Z"};
    QTest::newRow("keySafety") << "keySafety" << QStringList{"Multi Key", "Single Key"};
}

void TestMenus::tableContents()
{
    QFETCH(QString, name);
    QFETCH(QStringList, labels);

    Menu& menu = table(name);
    QCOMPARE(menu.labels, labels);
    // Separators take no number, so the count skips them: in sourceMenu "Off" is 1, "---" gets
    // nothing, and "+Velocity" gets 2 although it is third in the list.
    int expected = 0;
    for (const QString& label : labels) {
        if (label == "---") {
            QCOMPARE(menu.mapIndexOf(label), 0);
            continue;
        }
        QCOMPARE(menu.mapIndexOf(label), ++expected);
    }
    // labelNumbers must hold exactly one entry per non-separator label, so a table with no extra
    // or duplicate keys ends with size equal to expected.
    QCOMPARE(menu.labelNumbers.size(), expected);
}

void TestMenus::lookup_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("number");

    // "+Pedal" is the tenth non-separator label of sourceMenu: Off 1, the separator skipped, then
    // +Velocity 2 up to +Pedal 10.
    QTest::newRow("source +Pedal") << "sourceMenu"
                                   << "+Pedal" << 10;
    QTest::newRow("source separator") << "sourceMenu"
                                      << "---" << 0;
    QTest::newRow("source empty") << "sourceMenu"
                                  << "" << 0;
    // The lookup matches the exact label text, so a change of case, a trailing blank or the row's
    // leading number each give 0.
    QTest::newRow("source wrong case") << "sourceMenu"
                                       << "off" << 0;
    QTest::newRow("source trailing blank") << "sourceMenu"
                                           << "Off " << 0;
    QTest::newRow("source whole row") << "sourceMenu"
                                      << "1 Off" << 0;
    QTest::newRow("table with digit") << "tableMenu"
                                      << "1 Lin" << 1;
    QTest::newRow("table without digit") << "tableMenu"
                                         << "Lin" << 0;
    QTest::newRow("display blank") << "displayMenu"
                                   << " " << 1;
    QTest::newRow("display empty is not blank") << "displayMenu"
                                                << "" << 0;
    // In displayMenu the blank is 1, "-" is 2, "_" is 3, so "0" is 4; "Z" is the last of the 34
    // labels that are not separators.
    QTest::newRow("display digit 0") << "displayMenu"
                                     << "0" << 4;
    QTest::newRow("display Z") << "displayMenu"
                               << "Z" << 34;
    QTest::newRow("display missing K") << "displayMenu"
                                       << "K" << 0;
    QTest::newRow("display separator") << "displayMenu"
                                       << "---" << 0;
    QTest::newRow("note mode Hold") << "noteModeMenu"
                                    << "Hold" << 4;
    QTest::newRow("key safety Single Key") << "keySafety"
                                           << "Single Key" << 2;
    QTest::newRow("key safety unknown") << "keySafety"
                                        << "Single" << 0;
    // destinationMenu has 17 labels with two separators, so "Y Set", the last one, gets 15.
    QTest::newRow("destination Y Set") << "destinationMenu"
                                       << "Y Set" << 15;
}

void TestMenus::lookup()
{
    QFETCH(QString, name);
    QFETCH(QString, label);
    QFETCH(int, number);
    QCOMPARE(table(name).mapIndexOf(label), number);
}

void TestMenus::secondMenusDoesNotFillAgain()
{
    // The tables were already filled in initTestCase, so a second Menus must leave every table's
    // size unchanged instead of appending its rows again.
    const qsizetype before = Menus::displayMenu.labels.size();
    Menus again;
    QCOMPARE(Menus::displayMenu.labels.size(), before);
    // sourceMenu keeps its 12 labels, the count listed in tableContents_data.
    QCOMPARE(Menus::sourceMenu.labels.size(), 12);
}

QTEST_APPLESS_MAIN(TestMenus)
#include "tst_menus.moc"
