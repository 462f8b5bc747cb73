// The pitch tools on the editor's front panel, in a real window: the transpose menu box, copy and paste of
// the chord keys' notes across a scene change, and the audition toggle that stays hidden.
#include "auditionpitches.h"
#include "copypitches.h"
#include "editorfixture.h"
#include "editortestmain.h"
#include "mainwindow.h"
#include "presetmanager.h"
#include "sampleeditor.h"
#include "toggleregion.h"
#include "treeitem.h"
#include "uxlabel.h"
#include "uxmenu.h"
#include "uxregion.h"

#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

// The thirteen chord keys' notes of a scene, key 1 first.
QList<QList<int>> chordNotes(TreeItem* scene)
{
    QList<QList<int>> keys;
    for (int k = 1; k <= 13; ++k) {
        TreeItem* group = scene->treeItemByString(QStringLiteral("Key_%1::").arg(k));
        QList<int> notes;
        for (int n = 1; n <= 5; ++n)
            notes << group->treeItemByStringChild(QStringLiteral("Note_%1").arg(n))->itemValue->toInt();
        keys << notes;
    }
    return keys;
}

QMenu* popupOf(QWidget* menu)
{
    auto* button = menu ? menu->findChild<QToolButton*>() : nullptr;
    return button ? button->menu() : nullptr;
}

} // namespace

class TestPitchTools : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void transposeMenuBox();
    void transposeMovesEveryChordKey_data();
    void transposeMovesEveryChordKey();
    void copyAndPasteOverASceneChange();
    void pasteSendsOnlyWhatWasCopied();
    void auditionVisibility_data();
    void auditionVisibility();
    void toggleRegionFlipsItsColour();

private:
    QWidget* widget(const char* name) { return panel->findChild<QWidget*>(QLatin1String(name)); }
    // A click on a button skin, as the user makes it: the tool button inside the library's button.
    void click(const char* buttonName);
    bool shown(const char* name) { return widget(name) && widget(name)->isVisibleTo(panel); }
    void screenshot(const QString& name);

    SampleEditor editor;
    MainWindow* window = nullptr;
    QWidget* panel = nullptr;
};

void TestPitchTools::init()
{
    QVERIFY2(editor.start(), "the editor did not start with its front panel");
    window = editor.window.get();
    panel = window->frontPanelWidget();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void TestPitchTools::click(const char* buttonName)
{
    QWidget* button = widget(buttonName);
    QVERIFY2(button, buttonName);
    QVERIFY2(button->isVisibleTo(panel), buttonName);
    clickButton(qobject_cast<UxButton*>(button));
}

void TestPitchTools::screenshot(const QString& name)
{
    const QString dir = qEnvironmentVariable("TARSIN_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(window->grab().save(dir + QStringLiteral("/pitchtools-%1.png").arg(name)));
}

// Closed, the box shows only the normal skin; open, the dark twin and the menu triple. Entries run from
// +12 down to -12, and the label keeps the form's "0" whatever is chosen.
void TestPitchTools::transposeMenuBox()
{
    const char* const box[] = {"transposePitchesMenuMenu",   "transposePitchesMenuLabel",
                               "transposePitchesMenuRegion", "transposePitchesButtonDrk",
                               "transposePitchesPng1Drk",    "transposePitchesPng2Drk"};
    const char* const skin[] = {"transposePitchesButton", "transposePitchesPng1", "transposePitchesPng2"};
    auto expectOpen = [&](bool open) {
        for (const char* name : box)
            QVERIFY2(shown(name) == open, name);
        for (const char* name : skin)
            QVERIFY2(shown(name) == !open, name);
    };
    expectOpen(false);

    const QList<QList<int>> before = chordNotes(window->presets().scene());
    click("transposePitchesButton");
    expectOpen(true);
    screenshot("transpose-open");

    QMenu* popup = popupOf(widget("transposePitchesMenuMenu"));
    QVERIFY(popup);
    QStringList entries;
    for (QAction* action : popup->actions())
        entries << action->text();
    QCOMPARE(entries.size(), 25);
    QCOMPARE(entries.first(), QString("+12"));
    QCOMPARE(entries.at(12), QString("0"));
    QCOMPARE(entries.last(), QString("-12"));

    // The dark twin closes the box without transposing.
    click("transposePitchesButtonDrk");
    expectOpen(false);
    QCOMPARE(chordNotes(window->presets().scene()), before);

    click("transposePitchesButton");
    QVERIFY(pickInMenu(qobject_cast<UxMenu*>(widget("transposePitchesMenuMenu")), "+12"));
    expectOpen(false);
    QCOMPARE(qobject_cast<UxLabel*>(widget("transposePitchesMenuLabel"))->textRead(), QString("0"));
    QVERIFY(chordNotes(window->presets().scene()) != before);
}

void TestPitchTools::transposeMovesEveryChordKey_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("interval");
    QTest::newRow("+12") << "+12" << 12;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("-1") << "-1" << -1;
}

// Every chord key's notes move by the chosen interval into the working copy; a note pushed below 0
// empties its slot, and empty slots stay empty.
void TestPitchTools::transposeMovesEveryChordKey()
{
    QFETCH(QString, entry);
    QFETCH(int, interval);

    TreeItem* scene = window->presets().scene();
    // A note at the bottom of the range, which a downward step pushes out.
    scene->treeItemByString("Key_3::")->treeItemByStringChild("Note_5")->slotSetInt(0);
    const QList<QList<int>> before = chordNotes(scene);

    click("transposePitchesButton");
    QVERIFY(pickInMenu(qobject_cast<UxMenu*>(widget("transposePitchesMenuMenu")), entry));

    QList<QList<int>> expected = before;
    for (QList<int>& key : expected) {
        for (int& note : key) {
            if (note != -1)
                note = note + interval < 0 ? -1 : note + interval;
        }
    }
    QCOMPARE(chordNotes(scene), expected);
}

// The copy button stores the notes and gives way to the paste button; after another scene is selected,
// paste writes the stored notes into it and the copy button returns.
void TestPitchTools::copyAndPasteOverASceneChange()
{
    const char* const copySkin[] = {"copyPitchesButton", "copyPitchesPng1", "copyPitchesPng2"};
    const char* const pasteSkin[] = {"pastePitchesButton", "pastePitchesPng1", "pastePitchesPng2"};
    auto expectCopy = [&](bool copy) {
        for (const char* name : copySkin)
            QVERIFY2(shown(name) == copy, name);
        for (const char* name : pasteSkin)
            QVERIFY2(shown(name) == !copy, name);
    };
    expectCopy(true);

    window->presets().slotSelectScene("2");
    const QList<QList<int>> copied = chordNotes(window->presets().scene());
    click("copyPitchesButton");
    expectCopy(false);
    screenshot("paste-offered");

    window->presets().slotSelectScene("5");
    QVERIFY(chordNotes(window->presets().scene()) != copied);
    click("pastePitchesButton");
    expectCopy(true);
    QCOMPARE(chordNotes(window->presets().scene()), copied);
}

// A key with no copied list is left alone: before any copy, a paste sends nothing at all.
void TestPitchTools::pasteSendsOnlyWhatWasCopied()
{
    CopyPitches tool;
    QSignalSpy pasted(&tool, SIGNAL(sigPastePitches(int, QList<int>)));
    tool.slotPastePitchesExec();
    QCOMPARE(pasted.count(), 0);

    const QList<int> chord{60, 64, 67, -1, -1};
    tool.slotStoreCopiedPitches(3, chord);
    tool.slotStoreCopiedPitches(13, chord); // no such key
    tool.slotStoreCopiedPitches(-1, chord);
    tool.slotPastePitchesExec();
    QCOMPARE(pasted.count(), 1);
    QCOMPARE(pasted.first().at(0).toInt(), 3);
    QCOMPARE(pasted.first().at(1).value<QList<int>>(), chord);
}

void TestPitchTools::auditionVisibility_data()
{
    QTest::addColumn<int>("step"); // 0 set-up only, 1 activated, 2 activated then deactivated
    QTest::addColumn<bool>("skin");
    QTest::addColumn<bool>("others");
    QTest::newRow("after set-up") << 0 << false << false;
    QTest::newRow("activated") << 1 << false << true;
    QTest::newRow("deactivated") << 2 << true << false;
}

// Set-up hides the toggle with everything it reveals, so from the panel nothing is ever shown; the two
// slots, which no visible control reaches, switch the two groups.
void TestPitchTools::auditionVisibility()
{
    QFETCH(int, step);
    QFETCH(bool, skin);
    QFETCH(bool, others);

    AuditionPitches tool;
    if (step > 0) {
        tool.setupAuditionPitches(panel);
        tool.slotAuditionPitchesActivate();
    }
    if (step > 1)
        tool.slotAuditionPitchesDeactivate();

    for (const char* name : {"auditionPitchesButton", "auditionPitchesPng1", "auditionPitchesPng2"})
        QVERIFY2(shown(name) == skin, name);
    for (const char* name : {"auditionPitchesButtonDrk", "auditionPitchesPng1Drk", "auditionPitchesPng2Drk",
                             "labelMidiOutLabel", "midiOutMenuMenu", "midiOutMenuLabel", "midiOutMenuRegion"})
        QVERIFY2(shown(name) == others, name);
}

// A press flips the region between its two colours; the editor's own instance finds no widgets on the
// panel and never acts.
void TestPitchTools::toggleRegionFlipsItsColour()
{
    ToggleRegion editors;
    editors.setup(panel, "onExtMidi");
    editors.slotClicked();
    QVERIFY(!editors.isOn());

    QWidget host;
    auto* region = new UxRegion(&host);
    region->setObjectName("lightRegion");
    auto* button = new UxButton(&host);
    button->setObjectName("lightButton");
    button->sizeWrite(QSize(20, 20));
    host.show();
    ToggleRegion toggle;
    toggle.setup(&host, "light");
    clickButton(button);
    QVERIFY(toggle.isOn());
    QCOMPARE(region->colorRead(), QColor(121, 235, 241));
    clickButton(button);
    QVERIFY(!toggle.isOn());
    QCOMPARE(region->colorRead(), QColor(77, 77, 77));
}

TARSIN_EDITOR_TEST_MAIN(TestPitchTools)
#include "tst_pitchtools.moc"
