/*
 * Checks how UxForm loads a Designer form from the URL given to uiFormWrite, reparents the loaded
 * root's children onto itself, shifts them so their bounding box starts at (0, 0), and takes that
 * box as its size while keeping its position. Cases compare direct children by object name in
 * child order. A failed or refused load must leave the form untouched, while an empty form shrinks
 * it to 0x0. Nesting through QUiLoader, directly or inside an outer form, is bounded by
 * self-nesting and depth checks, whose log lines LogRecorder captures.
 */
#include "UxKnob.h"
#include "logrecorder.h"
#include "uxform.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QUiLoader>

#include <memory>

namespace {

// Only direct children are returned, so widgets inside adopted containers or inner forms are not
// counted. The order is the parent's child order, which the name lists below rely on.
QList<QWidget*> directWidgets(const QWidget* w)
{
    return w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

QStringList names(const QList<QWidget*>& widgets)
{
    QStringList out;
    for (const QWidget* w : widgets)
        out.append(w->objectName());
    return out;
}

// Returns null when the file cannot be opened, and QUiLoader::load can also yield null, which
// callers check. The caller owns the loaded tree through the returned pointer.
std::unique_ptr<QWidget> loadOuter(const QString& path)
{
    QUiLoader loader;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return std::unique_ptr<QWidget>(loader.load(&file));
}

} // namespace

class TestUxForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void adoptsAndShifts();
    void adoptsLibraryWidgetsThroughThePlugin();
    void loadsNothing_data();
    void loadsNothing();
    void emptyFormGivesZeroSize();
    void rewriteReplacesAdoptedWidgets();
    void nestedInsideALoadedForm();
    void nestsTwoLevels();
    void refusesSelfNesting_data();
    void refusesSelfNesting();
    void refusesDeepNesting();
};

// Qt Test runs this once before the first case. cleanPath collapses the '..' into a plain
// directory.
void TestUxForm::initTestCase()
{
    // The nested loader finds the library's classes where the editor puts them.
    QCoreApplication::addLibraryPath(QDir::cleanPath(QStringLiteral(TARSIN_BIN_DIR "/../Plugins")));
}

void TestUxForm::adoptsAndShifts()
{
    QFrame host;
    UxForm form(&host);
    form.move(7, 9);
    LogRecorder log;
    form.uiFormWrite(QUrl(QStringLiteral("qrc:/fixtures/pair.ui")));

    QCOMPARE(form.uiFormRead(), QUrl(QStringLiteral("qrc:/fixtures/pair.ui")));
    const QList<QWidget*> adopted = directWidgets(&form);
    QCOMPARE(names(adopted), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    // Bounding box (5, 5)-(29, 17): the pair moves to start at the corner and the form takes its size.
    QCOMPARE(adopted.at(0)->geometry(), QRect(0, 0, 10, 10));
    // The second label sat at (20, 8). Subtracting the corner (5, 5) gives (15, 3).
    QCOMPARE(adopted.at(1)->geometry(), QRect(15, 3, 10, 10));
    // QRect's right and bottom are inclusive, so 29 and 17 give 30 - 5 = 25 and 18 - 5 = 13.
    QCOMPARE(form.size(), QSize(25, 13));
    QCOMPARE(form.pos(), QPoint(7, 9));
    QVERIFY(!adopted.at(0)->isHidden());
    // The loaded root is gone; the plain labels are adopted all the same, with a log line each.
    QVERIFY(!form.findChild<QWidget*>(QStringLiteral("pairRoot")));
    // The message has the form connectResizeCmd uses for a child without a resizeRequest slot,
    // which tst_uxtoolscommon also checks.
    QVERIFY(log.lines.contains(QStringLiteral("child[first][QLabel] has no slot[resizeRequest]")));
}

void TestUxForm::adoptsLibraryWidgetsThroughThePlugin()
{
    QFrame host;
    UxForm form(&host);
    form.uiFormWrite(QUrl(QStringLiteral("qrc:/fixtures/knobs.ui")));
    auto* knobA = qobject_cast<UxKnob*>(form.findChild<QWidget*>(QStringLiteral("knobA")));
    auto* knobB = qobject_cast<UxKnob*>(form.findChild<QWidget*>(QStringLiteral("knobB")));
    QVERIFY(knobA);
    QVERIFY(knobB);
    // Adopted widgets are reparented onto the form itself, not left under the loaded root.
    QCOMPARE(knobA->parentWidget(), &form);
    // Knobs at (40, 30) and (70, 50), 23x23; caption at (40, 60), 20x10.
    QCOMPARE(knobA->pos(), QPoint(0, 0));
    // Left 40, top 30; right 70 + 23 = 93, bottom max(50 + 23, 60 + 10) = 73. That gives 53x43,
    // and knobB lands at (70 - 40, 50 - 30).
    QCOMPARE(knobB->pos(), QPoint(30, 20));
    QCOMPARE(form.size(), QSize(53, 43));
    // The adopted library widgets are hooked into the form's scaling chain.
    form.resize(53, 43);
    emit form.resizeCmd(0);
    QCOMPARE(knobB->storedGeometryRead(), QRect(30, 20, 23, 23));
}

void TestUxForm::loadsNothing_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("no colon-slash") << QStringLiteral("modline.ui");
    QTest::newRow("empty") << QString();
    QTest::newRow("missing resource") << QStringLiteral("qrc:/fixtures/nosuchform.ui");
    QTest::newRow("not a form") << QStringLiteral("qrc:/fixtures/notaform.ui");
}

void TestUxForm::loadsNothing()
{
    QFETCH(QString, url);
    QFrame host;
    UxForm form(&host);
    // The preset size differs from every fixture result, so any change by the write would show.
    form.resize(31, 17);
    form.uiFormWrite(QUrl(url));
    QCOMPARE(form.size(), QSize(31, 17));
    QVERIFY(directWidgets(&form).isEmpty());
}

void TestUxForm::emptyFormGivesZeroSize()
{
    QFrame host;
    UxForm form(&host);
    form.resize(31, 17);
    form.uiFormWrite(QUrl(QStringLiteral("qrc:/fixtures/empty.ui")));
    // Unlike a failed load, a form that loads with no widgets still resets the size, to an empty
    // box.
    QCOMPARE(form.size(), QSize(0, 0));
    QVERIFY(directWidgets(&form).isEmpty());
}

void TestUxForm::rewriteReplacesAdoptedWidgets()
{
    QFrame host;
    UxForm form(&host);
    auto* own = new QLabel(&form);
    // A child the form already had must survive every write and stay first in child order.
    own->setObjectName(QStringLiteral("own"));

    form.uiFormWrite(QUrl(QStringLiteral("qrc:/fixtures/pair.ui")));
    // Writing the same URL twice replaces the first adopted pair instead of adding a second one.
    form.uiFormWrite(QUrl(QStringLiteral("qrc:/fixtures/pair.ui")));
    QCOMPARE(names(directWidgets(&form)),
             (QStringList{QStringLiteral("own"), QStringLiteral("first"), QStringLiteral("second")}));

    form.uiFormWrite(QUrl(QStringLiteral("qrc:/fixtures/knobs.ui")));
    QCOMPARE(names(directWidgets(&form)), (QStringList{QStringLiteral("own"), QStringLiteral("knobA"),
                                                       QStringLiteral("knobB"), QStringLiteral("caption")}));

    // A write that loads nothing leaves the widget as it was.
    form.uiFormWrite(QUrl(QStringLiteral("qrc:/fixtures/nosuchform.ui")));
    QCOMPARE(directWidgets(&form).size(), 4);
    // The size is still the one knobs.ui gave.
    QCOMPARE(form.size(), QSize(53, 43));
}

void TestUxForm::nestedInsideALoadedForm()
{
    std::unique_ptr<QWidget> outer = loadOuter(QStringLiteral(":/fixtures/holder.ui"));
    QVERIFY(outer);
    auto* holder = qobject_cast<UxForm*>(outer->findChild<QWidget*>(QStringLiteral("holder")));
    QVERIFY(holder);
    // The holder keeps its place, takes the size of what it adopted, and also holds the label that
    // the outer form itself declares inside it.
    QCOMPARE(holder->geometry(), QRect(10, 20, 53, 43));
    // The adopted widgets come first, and the label declared by the outer form follows them.
    QCOMPARE(names(directWidgets(holder)),
             (QStringList{QStringLiteral("knobA"), QStringLiteral("knobB"), QStringLiteral("caption"),
                          QStringLiteral("ownLabel")}));
    QVERIFY(qobject_cast<UxKnob*>(outer->findChild<QWidget*>(QStringLiteral("knobB"))));
    // The inner form's root is gone from the whole outer tree, not just from the holder.
    QVERIFY(!outer->findChild<QWidget*>(QStringLiteral("knobsRoot")));
}

void TestUxForm::nestsTwoLevels()
{
    QFrame host;
    UxForm form(&host);
    form.uiFormWrite(QUrl(QStringLiteral("qrc:/fixtures/twolevels.ui")));
    // Each inner holder shrinks to 53x43 before the outer one measures them: (100, 40) and (150, 70).
    auto* left = form.findChild<UxForm*>(QStringLiteral("left"));
    auto* right = form.findChild<UxForm*>(QStringLiteral("right"));
    QVERIFY(left);
    QVERIFY(right);
    // Left 100, top 40; right 150 + 53 = 203, bottom 70 + 43 = 113. That gives 103x73, and right
    // moves to (50, 30).
    QCOMPARE(left->geometry(), QRect(0, 0, 53, 43));
    QCOMPARE(right->geometry(), QRect(50, 30, 53, 43));
    QCOMPARE(form.size(), QSize(103, 73));
    QCOMPARE(form.findChildren<UxKnob*>().size(), 4);
}

void TestUxForm::refusesSelfNesting_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<int>("forms");
    // refused is the path as it appears in the log line. forms counts the outer form plus every
    // inner UxForm created, including the refused one.
    QTest::newRow("itself") << QStringLiteral("qrc:/fixtures/selfnest.ui")
                            << QStringLiteral(":fixtures/selfnest.ui") << 2;
    QTest::newRow("through another") << QStringLiteral("qrc:/fixtures/ping.ui")
                                     << QStringLiteral(":fixtures/ping.ui") << 3;
}

void TestUxForm::refusesSelfNesting()
{
    QFETCH(QString, url);
    QFETCH(QString, refused);
    QFETCH(int, forms);

    QFrame host;
    UxForm form(&host);
    LogRecorder log;
    form.uiFormWrite(QUrl(url));
    // The first level loads; the one that would repeat a form already being loaded is refused, empty.
    QCOMPARE(form.findChildren<UxForm*>().size() + 1, forms);
    const QList<UxForm*> inner = form.findChildren<UxForm*>();
    // The last inner form in search order is the refused one and must have adopted nothing.
    QVERIFY(directWidgets(inner.last()).isEmpty());
    bool logged = false;
    // Any single line naming the refused path and the refusal is enough; on failure the whole log
    // is printed.
    for (const QString& line : std::as_const(log.lines))
        logged = logged || (line.contains(refused) && line.contains(QLatin1String("nests itself")));
    QVERIFY2(logged, qPrintable(log.lines.join(QLatin1Char('\n'))));
}

void TestUxForm::refusesDeepNesting()
{
    QFrame host;
    UxForm form(&host);
    LogRecorder log;
    form.uiFormWrite(QUrl(QStringLiteral("qrc:/fixtures/deep1.ui")));
    // Each fixture level carries its own markN label, so levels 1 to maxNestingDepth must exist
    // and the next must not.
    for (int n = 1; n <= UxForm::maxNestingDepth; ++n)
        QVERIFY2(form.findChild<QLabel*>(QStringLiteral("mark%1").arg(n)), qPrintable(QString::number(n)));
    QVERIFY(!form.findChild<QLabel*>(QStringLiteral("mark%1").arg(UxForm::maxNestingDepth + 1)));
    // The exact line names the depth reached and the first file that was not loaded.
    QVERIFY(
        log.lines.contains(QStringLiteral("UxForm down%1: forms nested deeper than %2; :fixtures/deep%3.ui "
                                          "not loaded")
                               .arg(UxForm::maxNestingDepth)
                               .arg(UxForm::maxNestingDepth)
                               .arg(UxForm::maxNestingDepth + 1)));
}

QTEST_MAIN(TestUxForm)
#include "tst_uxform.moc"
