// The scene binder on the editor's own front panel: each selected scene's working copy is bound to the
// widgets once, whatever was selected before; a revert shows the stored values again; menu edits reach
// the engine at once, numeric ones with the next selection of the saved scene.
#include "connector.h"
#include "editorfixture.h"
#include "host.h"
#include "logrecorder.h"
#include "mainwindow.h"
#include "octavekey.h"
#include "presetmanager.h"
#include "presettree.h"
#include "sampleeditor.h"
#include "treeitem.h"
#include "uxbutton.h"
#include "uxlabel.h"
#include "uxmenu.h"
#include "uxnumedit.h"

#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

// A widget of the panel; "holder/name" for a widget inside a sub-form.
QWidget* panelChild(QWidget* panel, const QString& path)
{
    QWidget* root = panel;
    QString name = path;
    if (path.contains(QLatin1Char('/'))) {
        root = panel->findChild<QWidget*>(path.section(QLatin1Char('/'), 0, 0));
        name = path.section(QLatin1Char('/'), 1);
    }
    return root ? root->findChild<QWidget*>(name) : nullptr;
}

// The value node of leaf in group (the scene itself when group is empty).
TreeItem* valueOf(TreeItem* scene, const QString& group, const QString& leaf)
{
    TreeItem* parent = group.isEmpty() ? scene : scene->treeItemByString(group);
    return parent ? parent->treeItemByStringChild(leaf) : nullptr;
}

// Chooses an entry of a menu as a user does, through its pop-up.
bool choose(QWidget* menu, const QString& entry)
{
    auto* uxMenu = qobject_cast<UxMenu*>(menu);
    return uxMenu && pickInMenu(uxMenu, entry);
}

// Transposes every chord key with the panel's transpose tool.
bool transposeBy(QWidget* panel, const QString& entry)
{
    auto* button = panel->findChild<UxButton*>("transposePitchesButton");
    if (!button)
        return false;
    clickButton(button);
    return choose(panel->findChild<QWidget*>("transposePitchesMenuMenu"), entry);
}

// One edit as a user makes it: the arrow key steps a number field up, a click flips a switch, a menu
// entry is chosen.
void editWidget(QWidget* widget, const QString& entry)
{
    if (auto* edit = qobject_cast<UxNumEdit*>(widget)) {
        QTest::keyClick(edit->lineEditObj(), Qt::Key_Up);
    } else if (auto* menu = qobject_cast<UxMenu*>(widget)) {
        QVERIFY2(choose(menu, entry), qPrintable(entry));
    } else if (auto* button = qobject_cast<UxButton*>(widget)) {
        clickButton(button);
    } else {
        QFAIL("no widget of the library");
    }
}

QString shownText(QWidget* widget)
{
    if (auto* edit = qobject_cast<UxNumEdit*>(widget))
        return QString::number(edit->value());
    if (auto* label = qobject_cast<UxLabel*>(widget))
        return label->textRead();
    return QString();
}

QString valueText(TreeItem* value)
{
    return value->itemValue->toString();
}

} // namespace

class TestBinder : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void eachPairIsBoundOnceEachWay_data();
    void eachPairIsBoundOnceEachWay();
    void chordKeysAreBoundOnceEachWay();
    void unboundCopyHearsNothing();
    void revertRestoresTheWidgets();
    void menuEditsReachTheEngineAtOnceNumbersAtTheNextSelection();
    void missingItemsAreLoggedAtEachBinding_data();
    void missingItemsAreLoggedAtEachBinding();
    void pairFunctionsLogWhatIsMissing();

private:
    // Scene A, then B, then A again.
    void selectABA();

    SampleEditor editor;
    MainWindow* window = nullptr;
    QWidget* panel = nullptr;
};

void TestBinder::init()
{
    QVERIFY2(editor.start(), "the editor did not start with its front panel");
    window = editor.window.get();
    panel = window->frontPanelWidget();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void TestBinder::selectABA()
{
    for (const char* scene : {"2", "5", "2"})
        window->presets().slotSelectScene(scene);
    QCOMPARE(window->presets().scene()->itemValue->toString(), QString("2"));
}

void TestBinder::eachPairIsBoundOnceEachWay_data()
{
    QTest::addColumn<QString>("widget"); // the widget the user edits
    QTest::addColumn<QString>("shows");  // the widget that shows the value
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("leaf");
    QTest::addColumn<QString>("entry");  // a menu entry to choose
    QTest::addColumn<QVariant>("value"); // a value set from the scene

    auto row = [](const char* name, const char* widget, const char* shows, const char* group,
                  const char* leaf, const char* entry, const QVariant& value) {
        QTest::newRow(name) << QString(widget) << QString(shows) << QString(group) << QString(leaf)
                            << QString(entry) << value;
    };
    // Numbers and the switch, in the modline and voice forms and on the panel itself.
    row("gain", "modline_1/gainNumEdit", "modline_1/gainNumEdit", "Velocity_Modline::", "Gain", "", 2.5);
    row("offset", "modline_2/offsetNumEdit", "modline_2/offsetNumEdit", "Bend_Modline::", "Offset", "", -20);
    row("min", "modline_9/minNumEdit", "modline_9/minNumEdit", "PlyAftTch_Modline::", "Min", "", 9);
    row("voice B transpose", "voiceSettingsB/transpNumEdit", "voiceSettingsB/transpNumEdit",
        "Voice_Settings_B::", "Transpose", "", -7);
    row("voice A program switch", "voiceSettingsA/onPgmButton", "",
        "Voice_Settings_A::", "Enable_Program_Change", "", 0);
    row("controller 2", "cc2NumEdit", "cc2NumEdit", "", "CtlNum2", "", 11);
    // Menus, each with the label that shows its value.
    row("curve", "modline_3/tableMenu", "modline_3/tableLabel", "Volume_Modline::", "Table", "5 Logarithmic",
        "6 DeadZone");
    row("voice B source of CC1", "voiceSettingsB/sourceCC1Menu", "voiceSettingsB/sourceCC1Label",
        "CC1_Modline::", "Source_B", "+Tilt", "Off");
    row("voice A velocity source", "voiceSettingsA/sourceVelMenu", "voiceSettingsA/sourceVelLabel",
        "Velocity_Modline::", "Source_A", "-Pressure", "+Pedal");
    row("display slot 3", "displaySlot3Menu", "displaySlot3Label", "", "Display_Slot_3", "Z", "Q");
    row("key safety", "keySafetyMenu", "keySafetyLabel", "", "Foot_Mode", "Single Key", "Multi Key");
    row("note mode", "noteModeMenu", "noteModeLabel", "", "Note_Mode", "Hold", "Toggle");
}

void TestBinder::eachPairIsBoundOnceEachWay()
{
    QFETCH(QString, widget);
    QFETCH(QString, shows);
    QFETCH(QString, group);
    QFETCH(QString, leaf);
    QFETCH(QString, entry);
    QFETCH(QVariant, value);

    selectABA();
    QWidget* edited = panelChild(panel, widget);
    QVERIFY2(edited, qPrintable(widget));
    TreeItem* node = valueOf(window->presets().scene(), group, leaf);
    QVERIFY(node);

    // The widget edit reaches the working copy once: the node re-emits each value it receives.
    const QString before = valueText(node);
    QSignalSpy ints(node, SIGNAL(sigValueInt(int)));
    QSignalSpy doubles(node, SIGNAL(sigValueDouble(double)));
    QSignalSpy strings(node, SIGNAL(sigValueString(QString)));
    QSignalSpy modified(&window->presets(), SIGNAL(sigSceneModified(bool)));
    editWidget(edited, entry);
    QCOMPARE(ints.count() + doubles.count() + strings.count(), 1);
    QVERIFY(valueText(node) != before);
    if (!shows.isEmpty())
        QCOMPARE(shownText(panelChild(panel, shows)), valueText(node));

    // A value from the scene moves the widget once.
    QSignalSpy pressed(edited, SIGNAL(sigPressed(int)));
    QSignalSpy released(edited, SIGNAL(sigReleased(int)));
    switch (value.typeId()) {
    case QMetaType::Double:
        node->slotSetDouble(value.toDouble());
        break;
    case QMetaType::Int:
        node->slotSetInt(value.toInt());
        break;
    default:
        node->slotSetText(value.toString());
        break;
    }
    if (shows.isEmpty())
        QCOMPARE(pressed.count() + released.count(), 1); // a switch reports every value it is given
    else
        QCOMPARE(shownText(panelChild(panel, shows)), value.toString());
}

void TestBinder::chordKeysAreBoundOnceEachWay()
{
    selectABA();
    TreeItem* scene = window->presets().scene();
    TreeItem* note = valueOf(scene, "Key_4::", "Note_2");
    QVERIFY(note);
    auto* label = qobject_cast<UxLabel*>(panelChild(panel, "key_3/octKeyLabel2"));
    QVERIFY(label);

    // Scene to key: the key shows the note.
    note->slotSetInt(61);
    QCOMPARE(label->textRead(), QString("C#3"));

    // Key to scene: a transpose of all keys writes each note back once.
    QSignalSpy written(note, SIGNAL(sigValueInt(int)));
    QVERIFY(transposeBy(panel, "+1"));
    QCOMPARE(written.count(), 1);
    QCOMPARE(note->itemValue->toInt(), 62);
    QCOMPARE(label->textRead(), QString("D3"));
}

// Breaking is the exact inverse of making: the copy still lives, but neither side reaches the other.
void TestBinder::unboundCopyHearsNothing()
{
    TreeItem* scene = window->presets().scene();
    TreeItem* gain = valueOf(scene, "Velocity_Modline::", "Gain");
    TreeItem* note = valueOf(scene, "Key_1::", "Note_1");
    auto* gainEdit = qobject_cast<UxNumEdit*>(panelChild(panel, "modline_1/gainNumEdit"));
    auto* noteLabel = qobject_cast<UxLabel*>(panelChild(panel, "key_0/octKeyLabel1"));
    QVERIFY(gain && note && gainEdit && noteLabel);
    const QString noteShown = noteLabel->textRead();

    window->binder().slotDeselectScene(scene);
    QSignalSpy values(gain, SIGNAL(sigValueDouble(double)));
    QTest::keyClick(gainEdit->lineEditObj(), Qt::Key_Up);
    QCOMPARE(values.count(), 0);
    const double edited = gainEdit->value();
    gain->slotSetDouble(edited + 10);
    note->slotSetInt(100);
    QCOMPARE(gainEdit->value(), edited);
    QCOMPARE(noteLabel->textRead(), noteShown);
}

void TestBinder::revertRestoresTheWidgets()
{
    selectABA();
    auto* gainEdit = qobject_cast<UxNumEdit*>(panelChild(panel, "modline_4/gainNumEdit"));
    auto* sourceLabel = qobject_cast<UxLabel*>(panelChild(panel, "voiceSettingsA/sourcePanLabel"));
    auto* noteLabel = qobject_cast<UxLabel*>(panelChild(panel, "key_0/octKeyLabel1"));
    QVERIFY(gainEdit && sourceLabel && noteLabel);
    const double gain = gainEdit->value();
    const QString source = sourceLabel->textRead();
    const QString note = noteLabel->textRead();

    QTest::keyClick(gainEdit->lineEditObj(), Qt::Key_Up);
    QVERIFY(choose(panelChild(panel, "voiceSettingsA/sourcePanMenu"), source == "Off" ? "+Tilt" : "Off"));
    QVERIFY(transposeBy(panel, "-2"));
    QVERIFY(gainEdit->value() != gain);
    QVERIFY(sourceLabel->textRead() != source);
    QVERIFY(noteLabel->textRead() != note);

    window->presets().slotRevert();
    QCOMPARE(gainEdit->value(), gain);
    QCOMPARE(sourceLabel->textRead(), source);
    QCOMPARE(noteLabel->textRead(), note);
}

void TestBinder::menuEditsReachTheEngineAtOnceNumbersAtTheNextSelection()
{
    selectABA();
    Host& engine = window->engine();
    const int safety = engine.keySafetyMode;
    const double gain = engine.Velocity_Modline.Gain;

    auto* safetyLabel = qobject_cast<UxLabel*>(panelChild(panel, "keySafetyLabel"));
    QVERIFY(choose(panelChild(panel, "keySafetyMenu"),
                   safetyLabel->textRead() == "Single Key" ? "Multi Key" : "Single Key"));
    QVERIFY(engine.keySafetyMode != safety);

    auto* gainEdit = qobject_cast<UxNumEdit*>(panelChild(panel, "modline_1/gainNumEdit"));
    QTest::keyClick(gainEdit->lineEditObj(), Qt::Key_Up);
    QCOMPARE(engine.Velocity_Modline.Gain, gain);

    window->presets().slotSaveCurrentScene(2, "Pad Drone");
    window->presets().slotSelectScene("2");
    QCOMPARE(engine.Velocity_Modline.Gain, gainEdit->value());
}

void TestBinder::missingItemsAreLoggedAtEachBinding_data()
{
    QTest::addColumn<QByteArray>("scene");
    QTest::addColumn<QStringList>("lines"); // each logged once when binding and once when unbinding

    const QStringList noSources{"connectSources: could not find group[Velocity_Modline::]",
                                "connectSources: could not find group[Velocity_Modline::]"};
    QTest::newRow("no third display character")
        << QByteArray(R"({"Display_Slot_1":["A"],"Display_Slot_2":["B"],"Display_Slot_4":["D"],
                         "Foot_Mode":["Multi Key"],"Note_Mode":["Normal"]})")
        << QStringList{"connectModlinePartMenuText: cannot find treeItem Display_Slot_3"} + noSources;
    // A voice without modline groups has no sources to show; a missing voice or modline is skipped quietly.
    QStringList voiceLines{"connectModlinePartMenuText: cannot find treeItem Display_Slot_1",
                           "connectModlinePartMenuText: cannot find treeItem Display_Slot_2",
                           "connectModlinePartMenuText: cannot find treeItem Display_Slot_3",
                           "connectModlinePartMenuText: cannot find treeItem Display_Slot_4",
                           "connectModlinePartMenuText: cannot find treeItem Foot_Mode"};
    for (int i = 0; i < 9; ++i)
        voiceLines << "connectModlinePartMenuText: ti is zero";
    voiceLines << "connectModlinePartMenuText: cannot find treeItem Note_Mode";
    QTest::newRow("voice without modlines")
        << QByteArray(R"({"Voice_Settings_B::":{"Channel":[3]}})") << voiceLines + noSources;
}

// Whatever a scene lacks is logged at its binding and again at its unbinding, and the widget keeps what
// it showed.
void TestBinder::missingItemsAreLoggedAtEachBinding()
{
    QFETCH(QByteArray, scene);
    QFETCH(QStringList, lines);

    auto* third = qobject_cast<UxLabel*>(panelChild(panel, "displaySlot3Label"));
    const QString shown = third->textRead();
    std::unique_ptr<TreeItem> tree = treeFromJson(scene);
    LogRecorder log;
    window->binder().MakeBreakUiTi(tree.get(), 1);
    QCOMPARE(log.lines, lines);
    log.clear();
    window->binder().MakeBreakUiTi(tree.get(), 0);
    QCOMPARE(log.lines, lines);
    QCOMPARE(third->textRead(), shown);
}

void TestBinder::pairFunctionsLogWhatIsMissing()
{
    std::unique_ptr<TreeItem> tree = treeFromJson(R"({"CtlNum1":[5],"Note_Mode":["Normal"]})");
    LogRecorder log;
    connectModlinePartInt(panel, "noSuchEdit", tree.get(), "CtlNum1", 1);
    connectModlinePartInt(panel, "cc1NumEdit", tree.get(), "NoSuchLeaf", 1);
    connectModlinePartDouble(panel, "cc1NumEdit", nullptr, "CtlNum1", 1);
    connectModlinePartDouble(panel, "noSuchEdit", tree.get(), "CtlNum1", 1);
    connectModlinePartMenuText(panel, "noteModeMenu", "noteModeLabel", nullptr, "Note_Mode", 1);
    connectModlinePartMenuText(panel, "noSuchMenu", "noSuchLabel", tree.get(), "Note_Mode", 1);
    connectModlinePartMenuText(panel, "noteModeMenu", "noSuchLabel", tree.get(), "Note_Mode", 1);
    QCOMPARE(log.lines,
             (QStringList{"::connectModlinePartInt: cannot find ui item noSuchEdit",
                          "connectModlinePartDouble: ti is zero", "connectModlinePartMenuText: ti is zero",
                          "connectModlinePartMenuText: cannot find menu item noSuchMenu",
                          "connectModlinePartMenuText: cannot find label noSuchLabel"}));

    // Any other value than 1 or 0 neither makes nor breaks.
    auto* edit = qobject_cast<UxNumEdit*>(panelChild(panel, "cc1NumEdit"));
    TreeItem* value = tree->treeItemByStringChild("CtlNum1");
    connectModlinePartInt(panel, "cc1NumEdit", tree.get(), "CtlNum1", 2);
    value->slotSetInt(99);
    QVERIFY(edit->value() != 99);
    connectModlinePartInt(panel, "cc1NumEdit", tree.get(), "CtlNum1", 1);
    value->slotSetInt(98);
    QCOMPARE(edit->value(), 98.0);
    connectModlinePartInt(panel, "cc1NumEdit", tree.get(), "CtlNum1", 0);
}

QTEST_MAIN(TestBinder)
#include "tst_binder.moc"
