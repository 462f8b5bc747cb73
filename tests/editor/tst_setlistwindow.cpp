// The setlist window: its 128 rows, loading, picking, auto-fill, clear-all and the setlist file.
#include "editorfixture.h"
#include "incdecmenu.h"
#include "readonlyfolder.h"

#include <QLabel>

#include <QSignalSpy>
#include <QtTest>

namespace {

// Builds a preset document whose slots are keyed "1" to `count`, each named "Scene n". For count 2
// the slots are "1" : Scene 1 and "2" : Scene 2; a count of 0 gives an empty slots object.
QByteArray documentWithScenes(int count)
{
    QStringList scenes;
    for (int n = 1; n <= count; ++n)
        scenes << QStringLiteral("\"%1\" : { \"name\" : [ \"Scene %1\" ] }").arg(n);
    return "{ \"pattrstorage\" : { \"slots\" : { " + scenes.join(QStringLiteral(", ")).toUtf8() + " } } }";
}

// Builds a setlist file whose SetListRoot array holds each entry in quotes, in order.
QByteArray setlistText(const QList<QString>& entries)
{
    QStringList quoted;
    for (const QString& entry : entries)
        quoted << QLatin1Char('"') + entry + QLatin1Char('"');
    return "{ \"SetListRoot\" : [ " + quoted.join(QStringLiteral(", ")).toUtf8() + " ] }";
}

// One "Off" for each position, which is what an empty setlist reads as.
QList<QString> allOff()
{
    return QList<QString>(SetlistWindow::kPositions, QStringLiteral("Off"));
}

// A setlist with the given entries at the given positions.
QList<QString> setlistWith(const QMap<int, QString>& entries)
{
    // Every key must lie within 0 to kPositions - 1, since it indexes the list directly.
    QList<QString> list = allOff();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        list[it.key()] = it.value();
    return list;
}

// Reads a setlist file back without a JSON parser. It takes the text between the first '[' and the
// last ']', splits it on commas, trims each part, and strips its first and last characters, which
// are the quotes. For example, [ "Off", "2 Scene 2" ] gives "Off" and "2 Scene 2". An unreadable
// file gives an empty list.
QList<QString> readSetlistFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    QList<QString> entries;
    const int begin = int(text.indexOf('[')) + 1;
    const int end = int(text.lastIndexOf(']'));
    for (const QByteArray& part : text.mid(begin, end - begin).split(','))
        entries << QString::fromUtf8(part.trimmed().chopped(1).mid(1));
    return entries;
}

// What a row shows and holds: its label, its menu's entries, its step index and its hidden number box.
QStringList rowState(IncDecMenu& row)
{
    // Two rows with equal results show the same thing and hold the same choice. The state is the
    // label text, the step index, the hidden box's value and hidden flag, and then the text of
    // every popup entry.
    QStringList state{row.labelWidget()->textRead(), QString::number(row.selection())};
    auto* box = row.findChild<UxNumEdit*>();
    state << QString::number(box->value()) << QString::number(box->isHidden());
    // A row with no popup set adds no entries.
    if (QMenu* popup = row.menuWidget()->findChild<QToolButton*>()->menu()) {
        for (QAction* action : popup->actions())
            state << action->text();
    }
    return state;
}

// Scene 3 sits at two positions, and position 7 names scene 9, which the three-scene documents
// here do not have. QMap iterates in key order, so position 7 comes before 40.
const QMap<int, QString> kSample{{0, "1 Scene 1"}, {2, "3 Scene 3"}, {40, "3 Scene 3"}, {7, "9 Gone"}};

struct Window : EditorFixture
{
    // `document` replaces the document of `scenes` scenes; a `setlist` beginning "->" is a link to what
    // follows.
    explicit Window(int scenes = 3, const QByteArray& setlist = QByteArray(),
                    const QByteArray& document = QByteArray())
    {
        writeFile(QStringLiteral("presets/tarsin.json"),
                  document.isEmpty() ? documentWithScenes(scenes) : document);
        // A "->" prefix creates a symbolic link at the setlist path pointing to the rest of the
        // text. With "->moved-away.json", the link points at a file that is never made.
        if (setlist.startsWith("->"))
            QFile::link(QString::fromUtf8(setlist.mid(2)), setlistPath());
        else if (!setlist.isEmpty())
            writeFile(QStringLiteral("presets/setlist.json"), setlist);
        start();
    }
    // Each row's label, in position order.
    QStringList rowLabels()
    {
        QStringList labels;
        for (int p = 0; p < SetlistWindow::kPositions; ++p)
            labels << window.row(p)->labelWidget()->textRead();
        return labels;
    }
};

} // namespace

class TstSetlistWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rowsAreBuiltFromTheirForm();
    void loadKeepsEveryEntry();
    void eachBulkChangeWritesTheFileOnce_data();
    void eachBulkChangeWritesTheFileOnce();
    void pickInARowChangesItsPosition();
    void autoFill_data();
    void autoFill();
    void clearAll();
    void newSceneListKeepsThePositions();
    void aRowBuiltLaterShowsWhatItTookIn_data();
    void aRowBuiltLaterShowsWhatItTookIn();
    void setlistNotLoadedTakesNoChoice_data();
    void setlistNotLoadedTakesNoChoice();
    void refusedSaveTakesTheWindowBack();
};

void TstSetlistWindow::initTestCase()
{
    QCoreApplication::addLibraryPath(QStringLiteral(TARSIN_PLUGIN_DIR));
}

void TstSetlistWindow::rowsAreBuiltFromTheirForm()
{
    Window f;
    QCOMPARE(f.window.size(), QSize(SetlistWindow::kWidth, SetlistWindow::kHeight));
    // A minimum equal to the maximum means the window cannot be resized.
    QCOMPARE(f.window.minimumSize(), f.window.maximumSize());
    for (int p = 0; p < SetlistWindow::kPositions; ++p) {
        IncDecMenu* row = f.window.row(p);
        QVERIFY(row && row->formWidget() && row->menuWidget() && row->labelWidget());
        QCOMPARE(row->setlistSlotNumber(), p);
        // The window lays out the row's form on its page; the row object itself is never shown.
        QCOMPARE(row->formWidget()->window(), &f.window);
        QCOMPARE(row->formWidget()->parentWidget()->objectName(), QStringLiteral("setlistPage"));
        QVERIFY(!row->isVisible());
    }
    // Each row shows its menu only: the number boxes and the arrows stay hidden.
    const QList<UxNumEdit*> boxes = f.window.findChildren<UxNumEdit*>();
    // There is exactly one number box for each row.
    QCOMPARE(boxes.size(), SetlistWindow::kPositions);
    for (UxNumEdit* box : boxes)
        QVERIFY(box->isHidden());
    // With the default three scenes, every menu is "Off" followed by each scene as "n Scene n".
    QCOMPARE(f.window.row(5)->menuEntries(), (QList<QString>{"Off", "1 Scene 1", "2 Scene 2", "3 Scene 3"}));
}

void TstSetlistWindow::loadKeepsEveryEntry()
{
    // A short list, an entry whose scene is gone and a scene at two positions.
    QList<QString> file = setlistWith(kSample).mid(0, 50);
    Window f(3, setlistText(file));

    // The window still has all kPositions entries, with the positions missing from the file
    // reading "Off".
    QCOMPARE(f.window.getSetList(), setlistWith(kSample));
    // The compact list is the non-"Off" entries in position order. The entry whose scene is gone
    // and the repeat are both kept.
    QCOMPARE(f.window.getSetlistCompact(), (QList<QString>{"1 Scene 1", "3 Scene 3", "9 Gone", "3 Scene 3"}));
    QCOMPARE(f.window.getSetListReslotted(),
             (QList<QString>{"0 1 Scene 1", "2 3 Scene 3", "7 9 Gone", "40 3 Scene 3"}));
    const QStringList labels = f.rowLabels();
    QCOMPARE(labels.at(7), QStringLiteral("9 Gone"));
    QCOMPARE(labels.at(40), QStringLiteral("3 Scene 3"));
    QCOMPARE(labels.at(49), QStringLiteral("Off"));
    // Positions the file does not have are left alone.
    QCOMPARE(labels.at(50), QString());
}

void TstSetlistWindow::eachBulkChangeWritesTheFileOnce_data()
{
    // `writes` is the number of editor writes to the setlist file that FileWrites must count, and
    // `result` is the setlist the window and the file must then hold.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("writes");
    QTest::addColumn<QList<QString>>("result");
    // A load comes from the file: it is never written back.
    QTest::newRow("load of the same setlist") << "load" << 0 << setlistWith(kSample);
    // This row's result is the content written to the file just before the load.
    QTest::newRow("load of a changed file") << "load changed" << 0 << setlistWith({{5, "2 Scene 2"}});
    QTest::newRow("clear-all") << "clear" << 1 << allOff();
    // With three scenes, auto-fill puts slots 1 to 3 at positions 0 to 2 and turns every other
    // position "Off", kSample's included.
    QTest::newRow("auto-fill") << "fill" << 1
                               << setlistWith({{0, "1 Scene 1"}, {1, "2 Scene 2"}, {2, "3 Scene 3"}});
}

void TstSetlistWindow::eachBulkChangeWritesTheFileOnce()
{
    QFETCH(QString, operation);
    QFETCH(int, writes);
    QFETCH(QList<QString>, result);
    Window f(3, setlistText(setlistWith(kSample)));
    FileWrites watch(f.setlistPath());
    QVERIFY(watch.isValid());
    // The setlist menu signal is the path to the front panel.
    QSignalSpy menuUpdates(&f.window, SIGNAL(sigUpdateSetlistMenu(QList<QString>)));

    if (operation == "load") {
        f.manager.demoSetlistLoad();
    } else if (operation == "load changed") {
        f.writeFile(QStringLiteral("presets/setlist.json"), setlistText(result));
        // This take() drops the count for the test's own write, so that only the editor's writes
        // are compared below.
        watch.take();
        f.manager.demoSetlistLoad();
    } else if (operation == "clear") {
        clickButton(f.window.clearAllButton());
    } else {
        clickButton(f.autofillButton);
    }

    QCOMPARE(watch.take(), writes);
    QCOMPARE(f.window.getSetList(), result);
    // The file must hold what the window shows.
    QCOMPARE(readSetlistFile(f.setlistPath()), result);
    // The front panel hears of it once, with the final setlist.
    QCOMPARE(menuUpdates.size(), 1);
    QCOMPARE(menuUpdates.first().at(0).value<QList<QString>>(), f.window.getSetlistCompact());
}

void TstSetlistWindow::pickInARowChangesItsPosition()
{
    Window f;
    FileWrites watch(f.setlistPath());
    QSignalSpy menuUpdates(&f.window, SIGNAL(sigUpdateSetlistMenu(QList<QString>)));
    QSignalSpy fileUpdates(&f.window, SIGNAL(sigUpdateSetlistJSON(QList<QString>)));

    // A single pick emits one front-panel update carrying the compact list, emits one file update,
    // and causes exactly one write.
    QVERIFY(pickInMenu(f.window.row(5)->menuWidget(), QStringLiteral("3 Scene 3")));
    QCOMPARE(f.window.row(5)->labelWidget()->textRead(), QStringLiteral("3 Scene 3"));
    QCOMPARE(menuUpdates.size(), 1);
    QCOMPARE(menuUpdates.first().at(0).value<QList<QString>>(), QList<QString>{"3 Scene 3"});
    QCOMPARE(fileUpdates.size(), 1);
    QCOMPARE(watch.take(), 1);
    QCOMPARE(readSetlistFile(f.setlistPath()), setlistWith({{5, "3 Scene 3"}}));
    QCOMPARE(f.window.getSetListReslotted(), QList<QString>{"5 3 Scene 3"});

    // Going back to "Off" leaves nothing placed and writes every position as "Off".
    QVERIFY(pickInMenu(f.window.row(5)->menuWidget(), QStringLiteral("Off")));
    QVERIFY(f.window.getSetListReslotted().isEmpty());
    QCOMPARE(readSetlistFile(f.setlistPath()), allOff());
}

void TstSetlistWindow::autoFill_data()
{
    QTest::addColumn<int>("scenes");
    QTest::newRow("no scenes") << 0;
    QTest::newRow("three scenes") << 3;
    // 200 scenes are more than the kPositions rows.
    QTest::newRow("more scenes than positions") << 200;
}

void TstSetlistWindow::autoFill()
{
    QFETCH(int, scenes);
    Window f(scenes, setlistText(setlistWith(kSample)));
    clickButton(f.autofillButton);

    // The scene list runs in slot-number order, so position p holds slot p + 1.
    const int filled = qMin(scenes, SetlistWindow::kPositions);
    QList<QString> expected = allOff();
    QList<QString> reslotted;
    for (int p = 0; p < filled; ++p) {
        expected[p] = QStringLiteral("%1 Scene %1").arg(p + 1);
        // For example, position 0 becomes "0 1 Scene 1".
        reslotted << QStringLiteral("%1 %2").arg(p).arg(expected[p]);
    }
    QCOMPARE(f.window.getSetList(), expected);
    QCOMPARE(f.window.getSetListReslotted(), reslotted);
    QCOMPARE(f.rowLabels(), QStringList(expected));
}

void TstSetlistWindow::clearAll()
{
    Window f(3, setlistText(setlistWith(kSample)));
    QStringList order;
    // The two handlers record the order of the signals. The file update is recorded with the
    // number of "Off" entries it carries.
    QObject::connect(&f.window, &SetlistWindow::sigClearAllHit, [&] { order << "hit"; });
    QObject::connect(&f.window, &SetlistWindow::sigUpdateSetlistJSON, [&](const QList<QString>& list) {
        order << QStringLiteral("file %1").arg(list.count("Off"));
    });

    clickButton(f.window.clearAllButton());
    // sigClearAllHit comes before the file update, and that update carries all 128 positions as
    // "Off".
    QCOMPARE(order, (QStringList{"hit", "file 128"}));
    QCOMPARE(f.rowLabels(), QStringList(allOff()));
    QVERIFY(f.window.getSetlistCompact().isEmpty());
}

void TstSetlistWindow::newSceneListKeepsThePositions()
{
    Window f(3, setlistText(setlistWith(kSample)));
    // Saving a fourth scene grows each menu to "Off" plus four scenes. The positions keep their
    // entries, including the one whose scene is gone.
    f.manager.slotSaveCurrentScene(4, QStringLiteral("Scene 4"));
    QCOMPARE(f.window.row(0)->menuEntries().size(), 5);
    QCOMPARE(f.window.getSetList(), setlistWith(kSample));
    QCOMPARE(f.rowLabels().at(7), QStringLiteral("9 Gone"));
}

void TstSetlistWindow::aRowBuiltLaterShowsWhatItTookIn_data()
{
    // Steps: "scenes N" (a scene list of N scenes), "load E", "inc", "dec".
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("a scene list") << QStringList{"scenes 3"};
    QTest::newRow("an empty scene list") << QStringList{"scenes 0"};
    QTest::newRow("a load") << QStringList{"scenes 3", "load 2 Scene 2"};
    QTest::newRow("a load of a gone scene") << QStringList{"scenes 3", "load 9 Gone"};
    QTest::newRow("a load before the scene list") << QStringList{"load 1 Scene 1", "scenes 2"};
    QTest::newRow("a new scene list after a load") << QStringList{"scenes 3", "load 3 Scene 3", "scenes 1"};
    QTest::newRow("Off") << QStringList{"scenes 3", "load 2 Scene 2", "load Off"};
    QTest::newRow("the hidden steps")
        << QStringList{"scenes 3", "load 1 Scene 1", "inc", "inc", "inc", "dec"};
}

// A row whose form is built only when its window first opens ends up as a row built at once.
void TstSetlistWindow::aRowBuiltLaterShowsWhatItTookIn()
{
    QFETCH(QStringList, steps);
    // `now` builds its form at once; `later` has no form until buildForm() is called.
    IncDecMenu now;
    IncDecMenu later(nullptr, IncDecMenu::FormLoad::Later);
    QStringList reports[2];
    for (IncDecMenu* row : {&now, &later}) {
        // Both rows stand at position 6, so their reports name the same position.
        row->setSetlistSlotNum(6);
        QStringList& reported = reports[row == &now ? 0 : 1];
        // The row is the connection's context, and the lambda appends to that row's own report
        // list.
        QObject::connect(row, &IncDecMenu::sigUpdateSetlist, row,
                         [&reported](int position, const QString& entry) {
                             reported << QStringLiteral("%1 %2").arg(position).arg(entry);
                         });
        for (const QString& step : std::as_const(steps)) {
            if (step.startsWith("scenes ")) {
                QList<QString> scenes;
                // "scenes N" gives "1 Scene 1" up to "N Scene N"; "scenes 0" gives an empty list.
                for (int n = 1; n <= step.mid(7).toInt(); ++n)
                    scenes << QStringLiteral("%1 Scene %1").arg(n);
                row->slotSetPresetMenuList(scenes);
            } else if (step.startsWith("load ")) {
                row->slotLoadSetlist(step.mid(5));
            } else if (step == "inc") {
                row->slotIncButtonPressed();
            } else {
                row->slotDecButtonPressed();
            }
        }
    }
    // Even after every step, the late row still has no form.
    QVERIFY(!later.formWidget());
    later.buildForm();
    QVERIFY(later.formWidget());
    // Once built, the late row must hold what the early row holds and must have reported the same
    // choices.
    QCOMPARE(rowState(later), rowState(now));
    QCOMPARE(reports[1], reports[0]);

    // Built, it answers a pick as the other does.
    if (now.menuEntries().size() > 1) {
        const QString pick = now.menuEntries().last();
        QVERIFY(pickInMenu(now.menuWidget(), pick));
        QVERIFY(pickInMenu(later.menuWidget(), pick));
        QCOMPARE(rowState(later), rowState(now));
        QCOMPARE(reports[1], reports[0]);
    }
}

void TstSetlistWindow::setlistNotLoadedTakesNoChoice_data()
{
    QTest::addColumn<QByteArray>("setlist");
    QTest::addColumn<QByteArray>("document");
    // The four cases are a broken JSON array, a wrong root key, a link whose target does not
    // exist, and a good setlist behind a preset document whose slots are broken.
    QTest::newRow("broken setlist") << QByteArray("{ \"SetListRoot\" : [ \"2 Scene 2\", } ") << QByteArray();
    QTest::newRow("setlist of another shape")
        << QByteArray("{ \"SetList\" : [ \"2 Scene 2\" ] }") << QByteArray();
    QTest::newRow("setlist linked to nothing") << QByteArray("->moved-away.json") << QByteArray();
    QTest::newRow("setlist unread behind a broken document")
        << setlistText(setlistWith(kSample)) << QByteArray("{ \"pattrstorage\" : { \"slots\" : [ 1, } }");
}

// A setlist file that was not loaded is kept as it is: the window shows every position "Off", as every
// empty position shows, says in it that choices are not kept and where the file is, and takes no choice,
// not in a row, nor by auto-fill or clear-all.
void TstSetlistWindow::setlistNotLoadedTakesNoChoice()
{
    QFETCH(QByteArray, setlist);
    QFETCH(QByteArray, document);
    Window f(3, setlist, document);
    // This is what the setlist path holds before anything runs: the link's target for the link
    // case, otherwise the text written. The test later checks that the file is left as it was.
    const QString state = QFileInfo(f.setlistPath()).isSymLink() ? QFileInfo(f.setlistPath()).symLinkTarget()
                                                                 : QString::fromUtf8(setlist);
    // The path is read the same way as `state`: a link gives its target, an unreadable file gives
    // an empty string.
    auto fileState = [&] {
        const QFileInfo info(f.setlistPath());
        if (info.isSymLink())
            return info.symLinkTarget();
        QFile file(f.setlistPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    QCOMPARE(fileState(), state);
    QSignalSpy saves(&f.window, SIGNAL(sigUpdateSetlistJSON(QList<QString>)));
    QSignalSpy frontPanel(&f.window, SIGNAL(sigUpdateSetlistMenu(QList<QString>)));

    QCOMPARE(f.rowLabels(), QStringList(allOff()));
    QCOMPARE(f.window.getSetList(), allOff());
    QLabel* notice = f.window.refusalNotice();
    QVERIFY(notice);
    // The notice is checked for visibility only once the window has been opened.
    f.window.openWindow();
    QVERIFY(notice->isVisible());
    QVERIFY2(notice->text().contains(QFileInfo(f.setlistPath()).absoluteFilePath()),
             qPrintable(notice->text()));
    QVERIFY(notice->text().contains(QStringLiteral("was not loaded")));
    QVERIFY(notice->text().contains(QStringLiteral("choices here are not kept")));
    QVERIFY(f.window.clearAllButton()->isHidden());

    // A click on a row opens nothing; auto-fill fills nothing, it shows the window that says why.
    IncDecMenu* row = f.window.row(5);
    // The row's form is disabled, so a click on its menu button opens no popup.
    QVERIFY(!row->formWidget()->isEnabled());
    QTest::mouseClick(row->menuWidget()->findChild<QToolButton*>(), Qt::LeftButton);
    QVERIFY(!QApplication::activePopupWidget());
    // The window is hidden first, so auto-fill showing it again can be seen.
    f.window.hide();
    clickButton(f.autofillButton);
    QVERIFY(f.window.isVisible());
    // Even a click on the hidden clear-all button must change no row, emit no file update and send
    // nothing to the front panel.
    clickButton(f.window.clearAllButton());
    QCOMPARE(f.rowLabels(), QStringList(allOff()));
    QCOMPARE(saves.size(), 0);
    QCOMPARE(frontPanel.size(), 0);

    // The hidden step buttons of a row can still report a choice: the file does not keep it, and the row
    // goes back to "Off".
    row->slotIncButtonPressed();
    QCOMPARE(f.rowLabels(), QStringList(allOff()));
    QCOMPARE(f.window.getSetList(), allOff());
    QVERIFY(f.window.getSetListReslotted().isEmpty());
    // Any front-panel update that does come must carry an empty setlist.
    if (!frontPanel.isEmpty())
        QCOMPARE(frontPanel.last().at(0).value<QList<QString>>(), QList<QString>());
    QCOMPARE(fileState(), state);
}

// A change the folder refuses to save is said (the editor's box) and the window goes back to what the file
// holds; once the folder takes it again, a change is saved whole.
void TstSetlistWindow::refusedSaveTakesTheWindowBack()
{
    Window f(3, setlistText(setlistWith(kSample)));
    QSignalSpy problems(&f.manager, SIGNAL(sigFileProblem(QString)));
    // This is the exact text the fixture wrote, used to prove the refused changes left the file
    // byte for byte as it was.
    const QString before = QString::fromUtf8(setlistText(setlistWith(kSample)));
    {
        // The presets folder stays read-only only until the end of this block; the test is skipped
        // if the folder cannot be made read-only.
        ReadOnlyFolder folder(f.dir.filePath(QStringLiteral("presets")));
        if (!folder.ok())
            QSKIP(qPrintable(folder.why()));
        // A refused pick raises one problem, which says the window goes back. Row 5 returns to
        // "Off" at step index 0, and the setlist matches the file again.
        QVERIFY(pickInMenu(f.window.row(5)->menuWidget(), QStringLiteral("2 Scene 2")));
        QCOMPARE(problems.size(), 1);
        QVERIFY(problems.first().at(0).toString().contains(QStringLiteral("goes back")));
        QCOMPARE(f.rowLabels().at(5), QStringLiteral("Off"));
        QCOMPARE(f.window.getSetList(), setlistWith(kSample));
        QCOMPARE(f.window.row(5)->selection(), 0);

        // A refused clear-all is a second problem, and every row shows kSample again.
        clickButton(f.window.clearAllButton());
        QCOMPARE(problems.size(), 2);
        QCOMPARE(f.rowLabels().mid(0, 8),
                 (QStringList{"1 Scene 1", "Off", "3 Scene 3", "Off", "Off", "Off", "Off", "9 Gone"}));
        QCOMPARE(f.window.getSetList(), setlistWith(kSample));
        QCOMPARE(f.window.getSetlistCompact(),
                 (QList<QString>{"1 Scene 1", "3 Scene 3", "9 Gone", "3 Scene 3"}));
        QFile file(f.setlistPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), before);
    }
    // The folder is writable again, so one pick in row 6 saves the whole setlist, kSample plus the
    // new entry, and raises no new problem.
    QVERIFY(pickInMenu(f.window.row(6)->menuWidget(), QStringLiteral("2 Scene 2")));
    QCOMPARE(problems.size(), 2);
    QMap<int, QString> now = kSample;
    now.insert(6, QStringLiteral("2 Scene 2"));
    QCOMPARE(readSetlistFile(f.setlistPath()), setlistWith(now));
}

QTEST_MAIN(TstSetlistWindow)
#include "tst_setlistwindow.moc"
