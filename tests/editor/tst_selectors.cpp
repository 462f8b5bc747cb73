// The scene selector, the setlist selector and the save light on a small front panel.
#include "editorfixture.h"
#include "treeitem.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Slots 0, 1, 2 and 5, and slot 7 under a zero-padded key.
const QByteArray kDocument = R"({ "pattrstorage" : { "slots" : { )"
                             R"("0" : { "CtlNum1" : [ 1 ], "name" : [ "Zero" ] }, )"
                             R"("1" : { "CtlNum1" : [ 1 ], "name" : [ "One" ] }, )"
                             R"("2" : { "CtlNum1" : [ 1 ], "name" : [ "Two" ] }, )"
                             R"("5" : { "CtlNum1" : [ 1 ], "name" : [ "Five" ] }, )"
                             R"("07" : { "CtlNum1" : [ 1 ], "name" : [ "Padded" ] } } } })";

// A setlist file holding the given entries at the given positions, "Off" elsewhere.
QByteArray setlistFile(const QMap<int, QString>& entries)
{
    QStringList quoted;
    for (int p = 0; p < SetlistWindow::kPositions; ++p)
        quoted << QLatin1Char('"') + entries.value(p, QStringLiteral("Off")) + QLatin1Char('"');
    return "{ \"SetListRoot\" : [ " + quoted.join(QStringLiteral(", ")).toUtf8() + " ] }";
}

// Repeats and gaps: used entries 1 One, 2 Two, 1 One, 5 Five, 2 Two.
const QMap<int, QString> kRepeats{{0, "1 One"}, {3, "2 Two"}, {4, "1 One"}, {9, "5 Five"}, {10, "2 Two"}};

struct Selectors : EditorFixture
{
    explicit Selectors(const QMap<int, QString>& setlist)
    {
        writeFile(QStringLiteral("presets/tarsin.json"), kDocument);
        writeFile(QStringLiteral("presets/setlist.json"), setlistFile(setlist));
        start(false);
    }
    void press(QChar step)
    {
        if (step == '+')
            clickButton(setlistInc);
        else if (step == '-')
            clickButton(setlistDec);
        else if (step == '>')
            clickButton(sceneInc);
        else
            clickButton(sceneDec);
    }
    void pressAll(const QString& steps)
    {
        for (QChar step : steps)
            press(step);
    }
};

// The scenes selected since the last call: the entry of the last selection, or "" for none.
QString lastSelection(QSignalSpy& spy)
{
    const QString last = spy.isEmpty() ? QString() : spy.last().at(0).toString();
    spy.clear();
    return last;
}

} // namespace

class TstSelectors : public QObject
{
    Q_OBJECT

private slots:
    void setlistStepping_data();
    void setlistStepping();
    void setlistMenuPicks_data();
    void setlistMenuPicks();
    void entriesWithoutSlotNumber_data();
    void entriesWithoutSlotNumber();
    void sceneStepping_data();
    void sceneStepping();
    void clearAllResetsTheSetlistSelector();
    void saveLight_data();
    void saveLight();
};

void TstSelectors::setlistStepping_data()
{
    // Each press: "+" or "-" on the setlist arrows; after it the position box and the scene it selected
    // ("" when it selected none).
    QTest::addColumn<QString>("presses");
    QTest::addColumn<QList<int>>("positions");
    QTest::addColumn<QStringList>("selected");
    QTest::newRow("forward to the end")
        << "+++++" << QList<int>{1, 2, 3, 4, 4} << QStringList{"2 Two", "1 One", "5 Five", "2 Two", ""};
    QTest::newRow("back to the start")
        << "++++-----" << QList<int>{1, 2, 3, 4, 3, 2, 1, 0, 0}
        << QStringList{"2 Two", "1 One", "5 Five", "2 Two", "5 Five", "1 One", "2 Two", "1 One", ""};
    QTest::newRow("to and fro over a repeat")
        << "++-++-" << QList<int>{1, 2, 1, 2, 3, 2}
        << QStringList{"2 Two", "1 One", "2 Two", "1 One", "5 Five", "1 One"};
    QTest::newRow("below the start") << "-" << QList<int>{0} << QStringList{""};
}

void TstSelectors::setlistStepping()
{
    QFETCH(QString, presses);
    QFETCH(QList<int>, positions);
    QFETCH(QStringList, selected);
    Selectors f(kRepeats);
    QSignalSpy selections(&f.manager, SIGNAL(sigSceneSelected(QString)));
    for (int i = 0; i < presses.size(); ++i) {
        f.press(presses.at(i));
        const QString at = QStringLiteral("press %1").arg(i + 1);
        QVERIFY2(f.setlistIncDec.currentPosition() == positions.at(i), qPrintable(at));
        QVERIFY2(int(f.setlistBox->value()) == positions.at(i), qPrintable(at));
        QVERIFY2(lastSelection(selections) == selected.at(i), qPrintable(at));
        if (!selected.at(i).isEmpty()) {
            QVERIFY2(f.setlistLabel->textRead() == selected.at(i), qPrintable(at));
            // The scene selector shows the slot number of the selected scene.
            QVERIFY2(QString::number(int(f.sceneBox->value())) == selected.at(i).section(' ', 0, 0),
                     qPrintable(at));
        }
    }
}

void TstSelectors::setlistMenuPicks_data()
{
    QTest::addColumn<QString>("presses");
    QTest::addColumn<QString>("pick");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("sceneNumber");
    QTest::newRow("the first entry, which the box already shows") << ""
                                                                  << "1 One" << 0 << 1;
    QTest::newRow("the entry the box shows later on") << "+++"
                                                      << "5 Five" << 3 << 5;
    QTest::newRow("a repeated entry goes to its first position") << "++++"
                                                                 << "2 Two" << 1 << 2;
    QTest::newRow("another entry") << "+"
                                   << "5 Five" << 3 << 5;
}

void TstSelectors::setlistMenuPicks()
{
    QFETCH(QString, presses);
    QFETCH(QString, pick);
    QFETCH(int, position);
    QFETCH(int, sceneNumber);
    Selectors f(kRepeats);
    f.pressAll(presses);
    QSignalSpy selections(&f.manager, SIGNAL(sigSceneSelected(QString)));

    QVERIFY(pickInMenu(f.setlistMenu, pick));
    QCOMPARE(lastSelection(selections), pick);
    QCOMPARE(f.setlistIncDec.currentPosition(), position);
    QCOMPARE(int(f.setlistBox->value()), position);
    QCOMPARE(f.setlistLabel->textRead(), pick);
    QCOMPARE(int(f.sceneBox->value()), sceneNumber);
}

void TstSelectors::entriesWithoutSlotNumber_data()
{
    // The setlist selector first shows "2 Two" (scene box 2), then steps onto the entry.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("number"); // the scene box afterwards
    QTest::newRow("a word") << "abc Nowhere"
                            << "" << 2;
    QTest::newRow("a number with letters") << "2x Odd"
                                           << "" << 2;
    QTest::newRow("a negative number") << "-2 Minus"
                                       << "" << 2;
    QTest::newRow("a zero-padded key selects its own slot") << "07 Padded"
                                                            << "07 Padded" << 7;
    QTest::newRow("a padded key that no slot has") << "02 Two"
                                                   << "" << 2;
}

void TstSelectors::entriesWithoutSlotNumber()
{
    QFETCH(QString, entry);
    QFETCH(QString, selected);
    QFETCH(int, number);
    Selectors f({{0, "1 One"}, {1, "2 Two"}, {2, entry}});
    f.pressAll(QStringLiteral("+"));
    QCOMPARE(f.sceneBox->value(), 2.0);
    QSignalSpy selections(&f.manager, SIGNAL(sigSceneSelected(QString)));

    f.press('+');
    QCOMPARE(f.setlistIncDec.currentPosition(), 2);
    QCOMPARE(lastSelection(selections), selected);
    // The box shows the number the entry's key stands for ("07" is 7); an entry whose key is no slot
    // number leaves it as it was.
    QCOMPARE(int(f.sceneBox->value()), number);

    // A pick in the scene menu shows the slot of the picked scene by the same rule.
    QVERIFY(pickInMenu(f.sceneMenu, QStringLiteral("07 Padded")));
    QCOMPARE(lastSelection(selections), QStringLiteral("07 Padded"));
    QCOMPARE(f.sceneBox->value(), 7.0);
}

void TstSelectors::sceneStepping_data()
{
    // ">" and "<" on the scene arrows; after each press the number and the scene it selected.
    QTest::addColumn<QString>("presses");
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QStringList>("selected");
    QTest::newRow("up over gaps") << ">>>>>>>" << QList<int>{1, 2, 3, 4, 5, 6, 7}
                                  << QStringList{"1 One", "2 Two", "", "", "5 Five", "", "07 Padded"};
    QTest::newRow("down to zero and below")
        << ">>><<<<" << QList<int>{1, 2, 3, 2, 1, 0, 0}
        << QStringList{"1 One", "2 Two", "", "2 Two", "1 One", "0 Zero", ""};
}

void TstSelectors::sceneStepping()
{
    QFETCH(QString, presses);
    QFETCH(QList<int>, numbers);
    QFETCH(QStringList, selected);
    Selectors f({});
    QSignalSpy selections(&f.manager, SIGNAL(sigSceneSelected(QString)));
    for (int i = 0; i < presses.size(); ++i) {
        f.press(presses.at(i));
        const QString at = QStringLiteral("press %1").arg(i + 1);
        QVERIFY2(int(f.sceneBox->value()) == numbers.at(i), qPrintable(at));
        QVERIFY2(lastSelection(selections) == selected.at(i), qPrintable(at));
    }
}

void TstSelectors::clearAllResetsTheSetlistSelector()
{
    Selectors f(kRepeats);
    f.pressAll(QStringLiteral("++"));
    QSignalSpy selections(&f.manager, SIGNAL(sigSceneSelected(QString)));

    clickButton(f.window.clearAllButton());
    QCOMPARE(f.setlistLabel->textRead(), QStringLiteral("Setlist"));
    QCOMPARE(f.setlistBox->value(), 0.0);
    QCOMPARE(f.setlistIncDec.currentPosition(), 0);
    QVERIFY(selections.isEmpty());
    // Nothing is left to step to.
    f.pressAll(QStringLiteral("+-"));
    QVERIFY(selections.isEmpty());
    QCOMPARE(f.setlistBox->value(), 0.0);
}

void TstSelectors::saveLight_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("revert") << "revert";
    QTest::newRow("save into its slot") << "save";
    QTest::newRow("edited back") << "edit back";
    QTest::newRow("another scene selected") << "select";
}

void TstSelectors::saveLight()
{
    QFETCH(QString, ending);
    Selectors f({});
    QTimer* timer = f.saveLight.blinkTimer();
    auto alpha = [&] { return f.light->colorRead().alpha(); };
    auto tick = [&] { QVERIFY(QMetaObject::invokeMethod(timer, "timeout")); };
    QCOMPARE(alpha(), 0);
    QVERIFY(!timer->isActive());

    TreeItem* value = f.manager.scene()->treeItemByStringChild(QStringLiteral("CtlNum1"));
    QVERIFY(value);
    value->slotSetInt(9);
    // Armed for one blink; the light turns red at the first tick, then alternates.
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), SaveIndicator::kBlinkMs);
    QCOMPARE(alpha(), 0);
    tick();
    QCOMPARE(alpha(), 255);
    QCOMPARE(f.light->colorRead().rgb(), QColor(255, 0, 0).rgb());
    tick();
    QCOMPARE(alpha(), 0);
    tick();
    QCOMPARE(alpha(), 255);
    // A further edit restarts the period and leaves the light as it is.
    f.manager.scene()->treeItemByStringChild(QStringLiteral("CtlNum1"))->slotSetInt(10);
    QVERIFY(timer->isActive());
    QCOMPARE(alpha(), 255);

    if (ending == "revert")
        f.manager.slotRevert();
    else if (ending == "save")
        f.manager.slotSaveCurrentScene(0, QStringLiteral("Zero"));
    else if (ending == "edit back")
        f.manager.scene()->treeItemByStringChild(QStringLiteral("CtlNum1"))->slotSetInt(1);
    else
        f.manager.slotSelectScene(QStringLiteral("1 One"));
    QCOMPARE(alpha(), 0);
    QVERIFY(!timer->isActive());
    QVERIFY(!f.saveLight.isLit());
}

QTEST_MAIN(TstSelectors)
#include "tst_selectors.moc"
