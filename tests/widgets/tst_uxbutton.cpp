/*
 * Tests UxButton and UxMenu by driving them from outside and comparing what they emit. Each test
 * reaches the button's inner QToolButton through toolButtonOf and sends it QTest mouse events, or
 * calls slotSetInt directly. ButtonRecorder turns every signal into a line such as "pressed(7)";
 * pressSequence and releaseSequence build the expected lists to compare with. LayerProbe records
 * the slotSetTransparent calls a button makes on its ancestors, which lets the layer tests see
 * which ancestor each layer number reaches. The menu tests read the pop-up's entries as strings
 * through entriesOf.
 */
#include "logrecorder.h"
#include "uxbutton.h"
#include "uxmenu.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// Logs every signal of a button, with its argument, in the order of emission.
class ButtonRecorder
{
public:
    // The lambdas capture this with no context object, so the connections last as long as the
    // button. Bool signals are logged as 0 or 1 through add's int parameter.
    explicit ButtonRecorder(UxButton* button)
    {
        QObject::connect(button, &UxButton::sigPressed, [this](int i) { add("pressed", i); });
        QObject::connect(button, &UxButton::sigReleased, [this](int i) { add("released", i); });
        QObject::connect(button, &UxButton::sigSetTransparentPress,
                         [this](bool f) { add("press-layer-transparent", f); });
        QObject::connect(button, &UxButton::sigSetTransparentRelease,
                         [this](bool f) { add("release-layer-transparent", f); });
        QObject::connect(button, &UxButton::sigInt, [this](int v) { add("int", v); });
    }
    // Swapping the log out means each check sees only what was emitted since the previous take.
    QStringList take()
    {
        QStringList out;
        out.swap(log);
        return out;
    }

private:
    // Formats an entry as name(value), e.g. add("pressed", 7) gives "pressed(7)".
    void add(const char* name, int value) { log << QStringLiteral("%1(%2)").arg(name).arg(value); }
    QStringList log;
};

// Expected order for a press: pressed(index), press layer 1, release layer 0, then int(1) only
// when the press also emits sigInt. For example, pressSequence(7, true) is pressed(7),
// press-layer-transparent(1), release-layer-transparent(0), int(1).
const QStringList pressSequence(int index, bool withInt)
{
    QStringList s{QStringLiteral("pressed(%1)").arg(index), "press-layer-transparent(1)",
                  "release-layer-transparent(0)"};
    if (withInt)
        s << "int(1)";
    return s;
}

// Mirror of pressSequence: the release layer is set to 1 before the press layer is set to 0, and
// int(0) comes last when it is expected.
const QStringList releaseSequence(int index, bool withInt)
{
    QStringList s{QStringLiteral("released(%1)").arg(index), "release-layer-transparent(1)",
                  "press-layer-transparent(0)"};
    if (withInt)
        s << "int(0)";
    return s;
}

// A library widget standing in for a picture layer: records what the button tells it.
class LayerProbe : public UxToolsCommon
{
    Q_OBJECT
public:
    explicit LayerProbe(QWidget* parent) : UxToolsCommon(parent) {}
    // Records each flag in call order, so tests can compare the full history of calls.
    void slotSetTransparent(bool flag) override { calls << flag; }
    QList<bool> calls;
};

class ListSource : public QObject
{
    Q_OBJECT
signals:
    // Declared as QList<QString> so that the textual SIGNAL signature matches
    // menuSetList(QList<QString>) in menuSignaturesByText.
    void sigList(QList<QString> list);
};

// Returns the first QToolButton descendant; the tests treat it as the widget's own inner tool
// button.
QToolButton* toolButtonOf(UxButton& button)
{
    return button.findChild<QToolButton*>();
}

// Separators appear as "<separator>", so a menu's entries compare as a plain string list.
QStringList entriesOf(QMenu* menu)
{
    QStringList out;
    const auto actions = menu->actions();
    for (QAction* a : actions)
        out << (a->isSeparator() ? QStringLiteral("<separator>") : a->text());
    return out;
}

} // namespace

class TestUxButton : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void clickNormalMode();
    void clickToggleMode();
    void slotSetIntNeverEmitsSigInt_data();
    void slotSetIntNeverEmitsSigInt();
    void sizing();
    void layersConnectToTheNamedAncestor();
    void layerRewriteConnectsOnce();
    void layerBeyondAncestorsOrOnPlainWidget();

    void menuDefaults();
    void menuSetList_data();
    void menuSetList();
    void disabledMenuIgnoresLists();
    void menuSelection();
    void menuSignaturesByText();

    void modalWindowEndsTheMousePress_data();
    void modalWindowEndsTheMousePress();
};

void TestUxButton::construction()
{
    QWidget parent;
    parent.resize(80, 60);
    UxButton button(&parent);
    // Starts at 50x20 even though the parent is 80x60, because sizeToParent starts false.
    QCOMPARE(button.size(), QSize(50, 20));
    QCOMPARE(toolButtonOf(button)->size(), QSize(50, 20));
    QCOMPARE(button.property("size").toSize(), QSize(50, 20));
    QCOMPARE(button.property("sizeToParent").toBool(), false);
    QCOMPARE(button.property("toggle").toBool(), false);
    QCOMPARE(button.property("releaseLayer").toInt(), 0);
    QCOMPARE(button.property("pressLayer").toInt(), 0);
    QVERIFY(toolButtonOf(button)->styleSheet().contains("background-color: transparent"));
}

void TestUxButton::clickNormalMode()
{
    UxButton button(nullptr);
    // Index 7 appears as the argument of the pressed and released lines.
    button.setIndex(7);
    ButtonRecorder rec(&button);
    QTest::mousePress(toolButtonOf(button), Qt::LeftButton);
    QCOMPARE(rec.take(), pressSequence(7, true));
    QVERIFY(button.isDown());
    QTest::mouseRelease(toolButtonOf(button), Qt::LeftButton);
    QCOMPARE(rec.take(), releaseSequence(7, true));
    QVERIFY(!button.isDown());
}

void TestUxButton::clickToggleMode()
{
    UxButton button(nullptr);
    QVERIFY(button.setProperty("toggle", true));
    ButtonRecorder rec(&button);
    QToolButton* tb = toolButtonOf(button);

    QTest::mousePress(tb, Qt::LeftButton);
    QCOMPARE(rec.take(), pressSequence(0, true));
    QTest::mouseRelease(tb, Qt::LeftButton);
    // In toggle mode the mouse release emits nothing; only the next press releases the button.
    QCOMPARE(rec.take(), QStringList());
    QVERIFY(button.isDown());

    QTest::mousePress(tb, Qt::LeftButton);
    QCOMPARE(rec.take(), releaseSequence(0, true));
    QTest::mouseRelease(tb, Qt::LeftButton);
    QCOMPARE(rec.take(), QStringList());
    QVERIFY(!button.isDown());

    // Set from outside, a toggled button is released by its next click.
    button.slotSetInt(5);
    // slotSetInt(5) puts the button down, as any non-zero value does, and its records are dropped.
    // The click's press then releases the button, and the click's release adds nothing.
    rec.take();
    QTest::mouseClick(tb, Qt::LeftButton);
    QCOMPARE(rec.take(), releaseSequence(0, true));
}

void TestUxButton::slotSetIntNeverEmitsSigInt_data()
{
    QTest::addColumn<bool>("toggle");
    QTest::addColumn<bool>("startDown");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("expectDown");

    // Every row expects the full sequence without an int line, even when the state does not
    // change, as the "still reports" rows show.
    QTest::newRow("press") << false << false << 1 << true;
    QTest::newRow("any non-zero presses") << false << false << 5 << true;
    QTest::newRow("negative presses") << true << false << -1 << true;
    QTest::newRow("release while up still reports") << false << false << 0 << false;
    QTest::newRow("press while down still reports") << true << true << 1 << true;
    QTest::newRow("release toggled") << true << true << 0 << false;
}

void TestUxButton::slotSetIntNeverEmitsSigInt()
{
    QFETCH(bool, toggle);
    QFETCH(bool, startDown);
    QFETCH(int, value);
    QFETCH(bool, expectDown);

    UxButton button(nullptr);
    button.setToggle(toggle);
    button.setIndex(3);
    // The button is put down before the recorder connects, so only the call under test is
    // recorded.
    if (startDown)
        button.slotSetInt(1);
    ButtonRecorder rec(&button);
    button.slotSetInt(value);
    QCOMPARE(rec.take(), expectDown ? pressSequence(3, false) : releaseSequence(3, false));
    QCOMPARE(button.isDown(), expectDown);
}

void TestUxButton::sizing()
{
    QWidget picture;
    picture.resize(11, 11);
    UxButton button(&picture);
    button.setGeometry(5, 6, 0, 0);
    // Turning sizeToParent on fills the parent from (0,0) and discards the 5,6,0,0 geometry.
    QVERIFY(button.setProperty("sizeToParent", true));
    QCOMPARE(button.geometry(), QRect(0, 0, 11, 11));
    QCOMPARE(toolButtonOf(button)->size(), QSize(11, 11));
    // While covering the parent the size property is stored but not applied.
    button.sizeWrite(QSize(30, 8));
    QCOMPARE(button.size(), QSize(11, 11));
    QCOMPARE(button.sizeRead(), QSize(30, 8));
    // Leaving sizeToParent applies the stored size to both the button and its inner tool button.
    button.setSizeToParent(false);
    QCOMPARE(button.size(), QSize(30, 8));
    QCOMPARE(toolButtonOf(button)->size(), QSize(30, 8));

    UxButton orphan(nullptr);
    orphan.resize(7, 7);
    orphan.setSizeToParent(true);
    // With no parent there is nothing to cover, so the size stays 7x7.
    QCOMPARE(orphan.size(), QSize(7, 7));
}

void TestUxButton::layersConnectToTheNamedAncestor()
{
    // The skin of the forms: outer picture, inner picture, button; release layer 2, press layer 1.
    LayerProbe outer(nullptr);
    // inner and button are children of outer and are destroyed with it.
    auto* inner = new LayerProbe(&outer);
    auto* button = new UxButton(inner);
    // Layer numbers count ancestors: 1 reaches the parent (inner) and 2 the grandparent (outer).
    button->setReleaseLayer(2);
    button->setPressLayer(1);
    // Writing a layer shows the press layer and hides the release layer.
    QCOMPARE(outer.calls, QList<bool>{true});
    QCOMPARE(inner->calls, QList<bool>{false});
    outer.calls.clear();
    inner->calls.clear();

    // A press sends true to the press layer (inner) and false to the release layer (outer); the
    // release then reverses both.
    QTest::mousePress(toolButtonOf(*button), Qt::LeftButton);
    QCOMPARE(inner->calls, QList<bool>{true});
    QCOMPARE(outer.calls, QList<bool>{false});
    QTest::mouseRelease(toolButtonOf(*button), Qt::LeftButton);
    QCOMPARE(inner->calls, QList<bool>({true, false}));
    QCOMPARE(outer.calls, QList<bool>({false, true}));
}

void TestUxButton::layerRewriteConnectsOnce()
{
    LayerProbe outer(nullptr);
    auto* inner = new LayerProbe(&outer);
    auto* button = new UxButton(inner);
    // Three writes of the same layer must leave a single connection, so one slotSetInt(1) below
    // yields one call, not three.
    button->setPressLayer(1);
    button->setPressLayer(1);
    button->setPressLayer(1);
    inner->calls.clear();
    button->slotSetInt(1);
    QCOMPARE(inner->calls, QList<bool>{true});

    // Moving the layer elsewhere stops driving the old one.
    button->setPressLayer(2);
    inner->calls.clear();
    outer.calls.clear();
    button->slotSetInt(0);
    QCOMPARE(inner->calls, QList<bool>());
    QCOMPARE(outer.calls, QList<bool>{false});

    // Layer 0 drives no ancestor at all.
    button->setPressLayer(0);
    outer.calls.clear();
    button->slotSetInt(1);
    QCOMPARE(outer.calls, QList<bool>());
}

void TestUxButton::layerBeyondAncestorsOrOnPlainWidget()
{
    LayerProbe outer(nullptr);
    auto* button = new UxButton(&outer);
    // Only one ancestor exists, so layer 3 is stored and readable but drives nothing.
    button->setPressLayer(3);
    QCOMPARE(button->pressLayer(), 3);
    outer.calls.clear();
    button->slotSetInt(1);
    QCOMPARE(outer.calls, QList<bool>());

    QWidget plain;
    auto* onPlain = new UxButton(&plain);
    // On a plain QWidget the connection by name fails with this warning; QTest also fails the test
    // if the warning never appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No such slot .*slotSetTransparent"));
    onPlain->setReleaseLayer(1);
    onPlain->slotSetInt(1); // nothing to drive, nothing breaks
}

void TestUxButton::menuDefaults()
{
    UxMenu menu(nullptr);
    QCOMPARE(menu.property("enable").toBool(), false);
    QCOMPARE(menu.menuColorRead(), QColor(0xB8, 0xBB, 0xC0));
    QCOMPARE(menu.selectColor(), QColor(0xCF, 0xCF, 0xCF));
    QCOMPARE(menu.menuFont().family(), QString("verdana"));
    // The pop-up is only attached once enabled, and then starts from two placeholder entries.
    QVERIFY(toolButtonOf(menu)->menu() == nullptr);
    QVERIFY(menu.setProperty("enable", true));
    QMenu* popup = toolButtonOf(menu)->menu();
    QVERIFY(popup);
    // The pop-up has no QObject parent; disabling the menu deletes it, as the QPointer check below
    // shows.
    QVERIFY(popup->parent() == nullptr);
    QCOMPARE(entriesOf(popup), QStringList({"Choice 1", "Choice 2"}));
    QCOMPARE(toolButtonOf(menu)->popupMode(), QToolButton::InstantPopup);
    // Colours are written as lowercase #rrggbb. The alpha of the colour written below is dropped,
    // so it appears as #123456.
    const QString expectedStyle =
        "         QMenu {             background-color: #b8bbc0;         }         "
        "QMenu::item:selected {          background-color: #cfcfcf;         }         ";
    QCOMPARE(popup->styleSheet(), expectedStyle);

    QFont font("Liberation Sans", 14);
    menu.setMenuFont(font);
    menu.menuColorWrite(QColor(0x12, 0x34, 0x56, 0x80));
    QCOMPARE(popup->font().family(), QString("Liberation Sans"));
    QVERIFY(popup->styleSheet().contains("#123456;"));

    // Disabling deletes the pop-up with its entries; enabling again starts from the placeholders.
    QPointer<QMenu> watch(popup);
    menu.menuWrite(false);
    QVERIFY(watch.isNull());
    QVERIFY(toolButtonOf(menu)->menu() == nullptr);
    menu.menuWrite(true);
    QCOMPARE(entriesOf(toolButtonOf(menu)->menu()), QStringList({"Choice 1", "Choice 2"}));
}

void TestUxButton::menuSetList_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("entries");

    // An entry starting with "---" becomes a separator, with or without text after it. Dashes
    // elsewhere, or fewer than three, stay text.
    QTest::newRow("separator") << QStringList{"Off", "---", "None"}
                               << QStringList{"Off", "<separator>", "None"};
    QTest::newRow("separator with text")
        << QStringList{"1 A", "--- group", "2 B"} << QStringList{"1 A", "<separator>", "2 B"};
    QTest::newRow("dashes inside are text") << QStringList{"a---", "-- x"} << QStringList{"a---", "-- x"};
    // An empty list gives an empty menu, with no placeholders.
    QTest::newRow("empty list") << QStringList() << QStringList();
}

void TestUxButton::menuSetList()
{
    QFETCH(QStringList, list);
    QFETCH(QStringList, entries);

    UxMenu menu(nullptr);
    menu.menuWrite(true);
    menu.menuSetList(list);
    QMenu* popup = toolButtonOf(menu)->menu();
    QCOMPARE(entriesOf(popup), entries);

    // A second list replaces the first.
    menu.menuSetList({"X"});
    QCOMPARE(entriesOf(popup), QStringList{"X"});
}

void TestUxButton::disabledMenuIgnoresLists()
{
    UxMenu menu(nullptr);
    // A list written while the menu is disabled is ignored: enabling still shows the placeholders.
    menu.menuSetList({"A", "B", "C"});
    menu.menuWrite(true);
    QCOMPARE(entriesOf(toolButtonOf(menu)->menu()), QStringList({"Choice 1", "Choice 2"}));

    // Any property written while disabled drops the pop-up; nothing leaks or dangles.
    menu.menuWrite(false);
    menu.setSelectColor(Qt::red);
    menu.menuSetList({"A"});
    // Neither property write re-created a pop-up while the menu is disabled.
    QVERIFY(toolButtonOf(menu)->menu() == nullptr);
}

void TestUxButton::menuSelection()
{
    UxMenu menu(nullptr);
    QSignalSpy selected(&menu, &UxMenu::menuSelected);
    menu.menuWrite(true);
    menu.menuSetList({"Off", "---", "None"});
    QMenu* popup = toolButtonOf(menu)->menu();
    // The separator is an action too, so index 2 is "None".
    popup->actions().at(2)->trigger();
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.takeFirst().at(0).toString(), QString("None"));

    // A selection set from outside needs no entry and no enabled menu.
    menu.menuSetSelection("not an entry");
    menu.menuWrite(false);
    menu.menuSetSelection("still reported");
    QCOMPARE(selected.count(), 2);
    QCOMPARE(selected.at(0).at(0).toString(), QString("not an entry"));
    QCOMPARE(selected.at(1).at(0).toString(), QString("still reported"));
}

void TestUxButton::menuSignaturesByText()
{
    // The editor wires menus with textual signatures; they must resolve exactly as written.
    UxMenu menu(nullptr);
    const QMetaObject* mo = menu.metaObject();
    // indexOfSlot and indexOfSignal look up exact signature strings, so these must match the
    // declarations as written.
    QVERIFY(mo->indexOfSlot("menuSetList(QList<QString>)") >= 0);
    QVERIFY(mo->indexOfSlot("menuSetSelection(QString)") >= 0);
    QVERIFY(mo->indexOfSlot("menuTriggered(QAction*)") >= 0);
    QVERIFY(mo->indexOfSignal("menuSelected(QString)") >= 0);
    QVERIFY(mo->indexOfSlot("slotSetInt(int)") >= 0);
    QVERIFY(mo->indexOfSignal("sigPressed(int)") >= 0);

    ListSource source;
    // SIGNAL and SLOT connect by strings, and connect() returns false when a name does not
    // resolve.
    QVERIFY(
        QObject::connect(&source, SIGNAL(sigList(QList<QString>)), &menu, SLOT(menuSetList(QList<QString>))));
    menu.menuWrite(true);
    emit source.sigList({"a", "b"});
    QCOMPARE(entriesOf(toolButtonOf(menu)->menu()), QStringList({"a", "b"}));

    UxMenu feeder(nullptr);
    menu.menuWrite(true);
    // feeder's menuSelected feeds menu's menuSetSelection, which emits menuSelected again on menu,
    // where the spy sees it.
    QVERIFY(QObject::connect(&feeder, SIGNAL(menuSelected(QString)), &menu, SLOT(menuSetSelection(QString))));
    QSignalSpy selected(&menu, SIGNAL(menuSelected(QString)));
    feeder.menuSetSelection("through text");
    QCOMPARE(selected.count(), 1);
}

void TestUxButton::modalWindowEndsTheMousePress_data()
{
    QTest::addColumn<bool>("toggle");
    QTest::addColumn<bool>("byMouse");   // pressed by the mouse, else held down by slotSetInt
    QTest::addColumn<bool>("fromPress"); // the press itself opens the modal window
    QTest::addColumn<bool>("released");

    // Only a normal-mode press made with the mouse is released by the modal window; a toggle stays
    // on, and a value-held button stays down.
    QTest::newRow("held by the mouse") << false << true << false << true;
    QTest::newRow("its press opens the window") << false << true << true << true;
    QTest::newRow("toggled on by the mouse") << true << true << true << false;
    QTest::newRow("held down by a value") << false << false << false << false;
}

// A modal window that opens while the mouse holds the button blocks its window, which then never gets the
// release: the press ends there, with the release a click would have given, after the whole press sequence.
// A toggle stays on, and a button that a value holds down is not the mouse's to release.
void TestUxButton::modalWindowEndsTheMousePress()
{
    QFETCH(bool, toggle);
    QFETCH(bool, byMouse);
    QFETCH(bool, fromPress);
    QFETCH(bool, released);

    QWidget window;
    window.resize(80, 40);
    UxButton button(&window);
    button.setToggle(toggle);
    button.setIndex(4);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget box;
    box.setWindowModality(Qt::ApplicationModal);
    // With fromPress, the modal box opens inside the press handling itself; the later box.show()
    // then changes nothing.
    if (fromPress)
        connect(&button, &UxButton::sigPressed, &box, &QWidget::show);
    ButtonRecorder rec(&button);
    if (byMouse)
        QTest::mousePress(toolButtonOf(button), Qt::LeftButton);
    else
        button.slotSetInt(1);
    box.show();

    // The press sequence carries int(1) only for a mouse press, while any release that follows
    // always carries int(0).
    QCOMPARE(rec.take(), pressSequence(4, byMouse) + (released ? releaseSequence(4, true) : QStringList()));
    QCOMPARE(button.isDown(), !released);
    // Whatever the button's own state, its inner tool button is left up.
    QVERIFY(!toolButtonOf(button)->isDown());
}

QTEST_MAIN(TestUxButton)
#include "tst_uxbutton.moc"
