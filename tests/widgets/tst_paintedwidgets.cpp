#include "uxbutton.h"
#include "uxlabel.h"
#include "uxpix.h"
#include "uxregion.h"

#include <QFontMetrics>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <limits>

namespace {

const QList<QColor> cellColors{Qt::red, Qt::green, Qt::blue, Qt::magenta};

// A sprite sheet of one colour per cell, cells counted row by row.
QPixmap makeSheet(QSize cell, int rows, int cols)
{
    QPixmap sheet(cell.width() * cols, cell.height() * rows);
    QPainter painter(&sheet);
    for (int i = 0; i < rows * cols; ++i)
        painter.fillRect(QRect(QPoint((i % cols) * cell.width(), (i / cols) * cell.height()), cell),
                         cellColors.at(i % cellColors.size()));
    return sheet;
}

// The single colour of an image, or an invalid colour when it has several (or no pixels).
QColor uniformColor(const QImage& image)
{
    if (image.isNull())
        return QColor();
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first)
                return QColor();
    return QColor::fromRgba(first);
}

// What the widget itself paints, on a transparent ground (grab() would add the window background).
QImage snapshot(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    if (!image.isNull())
        widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Bounding box of the pixels that are not fully transparent.
QRect inkBounds(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

class TestPaintedWidgets : public QObject
{
    Q_OBJECT

private slots:
    void pixSlicing_data();
    void pixSlicing();
    void pixUnevenCells();
    void pixIgnoresEmptyGrid_data();
    void pixIgnoresEmptyGrid();
    void pixCellSmallerThanAPixel();
    void pixClip();
    void pixKeepsAspectRatio();
    void pixTransparent();
    void pixScalingChainWithoutStoredWidth();
    void buttonSkinSwitchesLayers();

    void regionDisabledDrawsNothing();
    void regionShape_data();
    void regionShape();
    void regionDegenerateSizes_data();
    void regionDegenerateSizes();
    void regionTransparentByIndex();

    void labelSizing();
    void labelDrawsAtPosition_data();
    void labelDrawsAtPosition();
    void labelTruncatesScaledPositionBeforeAscent();
    void textualSignatures();
};

void TestPaintedWidgets::pixSlicing_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("index");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("color"); // index into cellColors, -1 for an empty cell

    QTest::newRow("left of two") << 1 << 2 << 0 << QSize(11, 11) << 0;
    QTest::newRow("right of two") << 1 << 2 << 1 << QSize(11, 11) << 1;
    QTest::newRow("2x2 last cell") << 2 << 2 << 3 << QSize(11, 11) << 3;
    QTest::newRow("2x2 second row") << 2 << 2 << 2 << QSize(11, 11) << 2;
    QTest::newRow("past the last cell") << 2 << 2 << 4 << QSize(0, 0) << -1;
    QTest::newRow("negative index") << 2 << 2 << -1 << QSize(0, 0) << -1;
    QTest::newRow("huge index") << 1 << 2 << std::numeric_limits<int>::max() << QSize(0, 0) << -1;
    QTest::newRow("most negative index") << 1 << 2 << std::numeric_limits<int>::min() << QSize(0, 0) << -1;
}

void TestPaintedWidgets::pixSlicing()
{
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(int, index);
    QFETCH(QSize, size);
    QFETCH(int, color);

    QWidget host;
    UxPix pix(&host);
    QVERIFY(pix.setProperty("pixmap", makeSheet(QSize(11, 11), rows, cols)));
    QVERIFY(pix.setProperty("numRows", rows));
    QVERIFY(pix.setProperty("numCols", cols));
    QVERIFY(pix.setProperty("sliceIndex", index));
    QCOMPARE(pix.size(), size);
    if (color >= 0)
        QCOMPARE(uniformColor(snapshot(&pix)), cellColors.at(color));
    else
        QVERIFY(pix.slicePixmapRead().isNull());
}

void TestPaintedWidgets::pixUnevenCells()
{
    // 25 pixels in two columns: cells are 12.5 wide, cut to 12; the last column is never shown.
    QPixmap sheet(25, 10);
    {
        QPainter painter(&sheet);
        painter.fillRect(0, 0, 12, 10, Qt::red);
        painter.fillRect(12, 0, 12, 10, Qt::green);
        painter.fillRect(24, 0, 1, 10, Qt::blue);
    }
    QWidget host;
    UxPix pix(&host);
    pix.setPixmap(sheet);
    pix.numColsWrite(2);
    QCOMPARE(pix.size(), QSize(12, 10));
    QCOMPARE(uniformColor(snapshot(&pix)), QColor(Qt::red));
    pix.slotSliceIndex(1);
    QCOMPARE(pix.size(), QSize(12, 10));
    QCOMPARE(uniformColor(snapshot(&pix)), QColor(Qt::green));
}

void TestPaintedWidgets::pixIgnoresEmptyGrid_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<int>("value");

    QTest::newRow("zero columns") << "numCols" << 0;
    QTest::newRow("zero rows") << "numRows" << 0;
    QTest::newRow("negative columns") << "numCols" << -2;
    QTest::newRow("negative rows") << "numRows" << -1;
}

void TestPaintedWidgets::pixIgnoresEmptyGrid()
{
    QFETCH(QString, property);
    QFETCH(int, value);

    QWidget host;
    UxPix pix(&host);
    pix.setPixmap(makeSheet(QSize(11, 11), 2, 2));
    pix.numRowsWrite(2);
    pix.numColsWrite(2);
    pix.sliceIndexWrite(3);
    QVERIFY(pix.setProperty(qPrintable(property), value));
    QCOMPARE(pix.numRowsRead(), 2);
    QCOMPARE(pix.numColsRead(), 2);
    QCOMPARE(pix.size(), QSize(11, 11));
    QCOMPARE(uniformColor(snapshot(&pix)), cellColors.at(3));

    // The cutting itself refuses an empty grid instead of dividing by it.
    QVERIFY(UxPix::split(makeSheet(QSize(4, 4), 1, 1), 0, value, value).isNull());
}

void TestPaintedWidgets::pixCellSmallerThanAPixel()
{
    // Three columns on a 2-pixel sheet: a cell has no area, and Qt's copy then gives the whole sheet.
    const QPixmap sheet = makeSheet(QSize(1, 1), 1, 2);
    QCOMPARE(UxPix::split(sheet, 1, 1, 3).size(), QSize(2, 1));
    QVERIFY(UxPix::split(QPixmap(), 0, 1, 1).isNull());
}

void TestPaintedWidgets::pixClip()
{
    QWidget host;
    UxPix pix(&host);
    const QPixmap sheet = makeSheet(QSize(10, 10), 2, 2);
    pix.setPixmap(sheet);
    pix.setEnableClip(true);
    QCOMPARE(pix.size(), QSize(20, 20)); // a null clip rectangle uses the whole sheet

    pix.setClipRect(QRect(10, 10, 50, 50)); // reaches outside: cut to the sheet
    QCOMPARE(pix.size(), QSize(10, 10));
    QCOMPARE(uniformColor(snapshot(&pix)), cellColors.at(3));

    pix.setClipRect(QRect(100, 100, 5, 5)); // wholly outside: nothing to show
    QCOMPARE(pix.size(), QSize(0, 0));

    pix.setEnableClip(false);
    QCOMPARE(pix.size(), QSize(20, 20));

    pix.setEnableClip(true);
    QVERIFY(pix.setProperty("resetClip", true));
    QCOMPARE(pix.clipRect(), sheet.rect());
    QCOMPARE(pix.size(), QSize(20, 20));
}

void TestPaintedWidgets::pixKeepsAspectRatio()
{
    QWidget host;
    host.resize(200, 200);
    auto* pix = new UxPix(&host);
    pix->setPixmap(makeSheet(QSize(11, 11), 1, 2));
    pix->numColsWrite(2);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    pix->resize(40, 10);
    QCOMPARE(pix->size(), QSize(10, 10));
    pix->resize(33, 60);
    QCOMPARE(pix->size(), QSize(33, 33));

    auto* empty = new UxPix(&host); // a null cell accepts any size
    empty->show();
    empty->resize(40, 10);
    QCOMPARE(empty->size(), QSize(40, 10));
}

void TestPaintedWidgets::pixTransparent()
{
    QWidget host;
    UxPix pix(&host);
    pix.setPixmap(makeSheet(QSize(5, 5), 1, 1));
    pix.slotSetTransparent(true);
    QVERIFY(inkBounds(snapshot(&pix)).isEmpty());
    pix.slotSetTransparent(false);
    QCOMPARE(uniformColor(snapshot(&pix)), cellColors.at(0));
}

void TestPaintedWidgets::pixScalingChainWithoutStoredWidth()
{
    QWidget host;
    UxPix pix(&host);
    pix.resize(0, 10);
    pix.storeCurrentSize(); // stored while 0 pixels wide
    QSignalSpy chain(&pix, &UxToolsCommon::resizeCmd);
    pix.setPixmap(makeSheet(QSize(8, 4), 1, 1));
    snapshot(&pix); // paints: there is no stored width to divide by, so nothing is passed on
    QCOMPARE(chain.count(), 0);

    pix.setPixmap(makeSheet(QSize(8, 4), 1, 1));
    pix.storeCurrentSize();
    chain.clear();
    snapshot(&pix);
    QCOMPARE(chain.count(), 1);
    QCOMPARE(chain.at(0).at(0).toFloat(), 1.0f);
}

void TestPaintedWidgets::buttonSkinSwitchesLayers()
{
    // The forms' button skin: the outer picture shows the dark half, the inner one the light half, and
    // the button inside covers the inner picture.
    const QPixmap sheet = makeSheet(QSize(11, 11), 1, 2);
    QWidget host;
    auto* outer = new UxPix(&host);
    outer->setPixmap(sheet);
    outer->numColsWrite(2);
    outer->sliceIndexWrite(1);
    auto* inner = new UxPix(outer);
    inner->setPixmap(sheet);
    inner->numColsWrite(2);
    inner->sliceIndexWrite(0);
    auto* button = new UxButton(inner);
    button->setGeometry(0, 0, 0, 0);
    button->setSizeToParent(true);
    button->setReleaseLayer(2);
    button->setPressLayer(1);
    QCOMPARE(button->geometry(), QRect(0, 0, 11, 11));

    QCOMPARE(uniformColor(snapshot(outer)), cellColors.at(0));
    QToolButton* tool = button->findChild<QToolButton*>();
    QTest::mousePress(tool, Qt::LeftButton);
    QCOMPARE(uniformColor(snapshot(outer)), cellColors.at(1));
    QTest::mouseRelease(tool, Qt::LeftButton);
    QCOMPARE(uniformColor(snapshot(outer)), cellColors.at(0));
}

void TestPaintedWidgets::regionDisabledDrawsNothing()
{
    QWidget host;
    UxRegion region(&host);
    region.resize(30, 10);
    region.colorWrite(Qt::red);
    QCOMPARE(region.size(), QSize(30, 10)); // keeps its size while disabled
    QVERIFY(inkBounds(snapshot(&region)).isEmpty());
    // The form's "enabled" is the region's own property: the widget itself stays enabled.
    QVERIFY(region.setProperty("enabled", true));
    QCOMPARE(region.size(), QSize(100, 20));
    QVERIFY(region.isEnabled());
    QVERIFY(region.setProperty("enabled", false));
    QVERIFY(region.isEnabled());
}

void TestPaintedWidgets::regionShape_data()
{
    QTest::addColumn<int>("border");
    QTest::addColumn<QList<int>>("columns");  // probed along the middle row
    QTest::addColumn<QList<int>>("expected"); // 0 transparent, 1 fill, 2 border

    // Shape rectangle (0, 0) 99x19: the last column stays empty.
    QTest::newRow("no border") << 0 << QList<int>{0, 50, 98, 99} << QList<int>{1, 1, 1, 0};
    // Shape rectangle (2, 2) 97x17 with a 2-pixel outline centred on its edges.
    QTest::newRow("border 2") << 2 << QList<int>{0, 1, 2, 3, 50, 97, 98, 99}
                              << QList<int>{0, 2, 2, 1, 1, 1, 2, 2};
}

void TestPaintedWidgets::regionShape()
{
    QFETCH(int, border);
    QFETCH(QList<int>, columns);
    QFETCH(QList<int>, expected);

    QWidget host;
    UxRegion region(&host);
    region.enabledWrite(true);
    region.colorWrite(Qt::green);
    region.borderColorWrite(Qt::blue);
    region.setBorderWidth(border);
    QCOMPARE(region.size(), QSize(100, 20));
    const QImage image = snapshot(&region);
    const QColor looks[] = {QColor(0, 0, 0, 0), QColor(Qt::green), QColor(Qt::blue)};
    for (int i = 0; i < columns.size(); ++i) {
        const QColor seen = QColor::fromRgba(image.pixel(columns.at(i), 10));
        const QColor want = looks[expected.at(i)];
        QVERIFY2(
            seen.alpha() == want.alpha() && (want.alpha() == 0 || seen == want),
            qPrintable(QStringLiteral("column %1: %2").arg(columns.at(i)).arg(seen.name(QColor::HexArgb))));
    }

    region.colorWrite(Qt::red); // recoloured at run time
    QCOMPARE(QColor(snapshot(&region).pixel(50, 10)), QColor(Qt::red));
}

void TestPaintedWidgets::regionDegenerateSizes_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("empty") << QSize(0, 0);
    QTest::newRow("negative") << QSize(-5, 10);
    QTest::newRow("border wider than the shape") << QSize(3, 3);
}

void TestPaintedWidgets::regionDegenerateSizes()
{
    QFETCH(QSize, size);
    QWidget host;
    UxRegion region(&host);
    region.enabledWrite(true);
    region.setBorderWidth(4);
    region.roundXWrite(90);
    region.sizeWrite(size);
    QCOMPARE(region.size(), size.expandedTo(QSize(0, 0)));
    snapshot(&region); // paints without complaint
}

void TestPaintedWidgets::regionTransparentByIndex()
{
    QWidget host;
    QList<UxRegion*> regions;
    for (int i = 1; i <= 3; ++i) {
        auto* region = new UxRegion(&host);
        region->setIndex(i);
        region->enabledWrite(true);
        regions << region;
    }
    for (UxRegion* region : regions)
        region->slotSetTransparentIndex(true, 3);
    QVERIFY(!regions.at(0)->isTransparent());
    QVERIFY(!regions.at(1)->isTransparent());
    QVERIFY(regions.at(2)->isTransparent());
    QVERIFY(inkBounds(snapshot(regions.at(2))).isEmpty());
    QVERIFY(!inkBounds(snapshot(regions.at(1))).isEmpty());
    regions.at(2)->slotSetTransparentIndex(false, 3);
    QVERIFY(!regions.at(2)->isTransparent());
}

void TestPaintedWidgets::labelSizing()
{
    QWidget host;
    host.resize(60, 30);
    UxLabel label(&host);
    label.setGeometry(3, 3, 5, 5);
    QCOMPARE(label.size(), QSize(5, 5)); // nothing is sized before a property is written

    label.setText("Off");
    const QFontMetrics metrics(QFont("Verdana", 9));
    QCOMPARE(label.size(), QSize(metrics.horizontalAdvance("Off"), metrics.height()));
    label.textWrite(QString());
    QCOMPARE(label.width(), 0);

    QFont big("Verdana");
    big.setPointSizeF(14.5);
    label.fontWrite(big);
    label.textWrite("Off");
    QCOMPARE(label.width(), QFontMetrics(big).horizontalAdvance("Off"));

    label.setSizeToParent(true);
    QCOMPARE(label.geometry(), QRect(0, 0, 60, 30));

    // A font given in pixels has no point size; drawing it must not produce an invalid one.
    QFont pixels("Verdana");
    pixels.setPixelSize(12);
    label.fontWrite(pixels);
    snapshot(&label);
    QCOMPARE(label.fontRead().pixelSize(), 12);
}

void TestPaintedWidgets::labelDrawsAtPosition_data()
{
    QTest::addColumn<qreal>("pointSize");
    QTest::addColumn<QPoint>("pos");
    QTest::newRow("default size") << 9.0 << QPoint(4, 3);
    QTest::newRow("larger font") << 20.0 << QPoint(6, 1);
}

void TestPaintedWidgets::labelDrawsAtPosition()
{
    QFETCH(qreal, pointSize);
    QFETCH(QPoint, pos);

    QWidget host;
    host.resize(120, 60);
    UxLabel label(&host);
    label.setSizeToParent(true);
    QFont font("Verdana");
    font.setPointSizeF(pointSize);
    label.fontWrite(font);
    label.textColorWrite(QColor(255, 44, 2));
    label.textPosWrite(pos);
    label.textWrite("H");

    const QImage image = snapshot(&label);
    const QRect ink = inkBounds(image);
    QVERIFY(!ink.isEmpty());
    QFont drawn = label.fontRead(); // the font as painted: no antialiasing, the written size
    QCOMPARE(drawn.pointSizeF(), pointSize);
    QCOMPARE(drawn.styleStrategy(), QFont::NoAntialias);
    const QFontMetrics metrics(drawn);
    // Across, the text starts at its position; the box is taller than the text, which sits in its middle.
    const QRect tight = metrics.tightBoundingRect("H");
    const QRect expected = tight.translated(pos.x(), (label.height() - tight.height() + 1) / 2 - tight.top());
    QVERIFY2(qAbs(ink.left() - expected.left()) <= 1 && qAbs(ink.right() - expected.right()) <= 1 &&
                 qAbs(ink.top() - expected.top()) <= 1 && qAbs(ink.bottom() - expected.bottom()) <= 1,
             qPrintable(QStringLiteral("ink %1,%2 %3x%4 expected %5,%6 %7x%8")
                            .arg(ink.x())
                            .arg(ink.y())
                            .arg(ink.width())
                            .arg(ink.height())
                            .arg(expected.x())
                            .arg(expected.y())
                            .arg(expected.width())
                            .arg(expected.height())));
    // Without antialiasing every inked pixel has the text colour itself.
    QCOMPARE(QColor(image.pixel(ink.left(), ink.bottom())), QColor(255, 44, 2));
}

// At scale 0.5 a text position of y -3 gives -1.5, truncated to -1, and only then is the ascent added; so it
// draws exactly where y -2 (-1 at that scale) draws. Truncating after adding the ascent would put it a pixel
// higher.
void TestPaintedWidgets::labelTruncatesScaledPositionBeforeAscent()
{
    QWidget host;
    host.resize(80, 40);
    auto drawnAt = [&host](int y) {
        UxLabel label(&host);
        label.resizeRequest(0.5f);
        label.setSizeToParent(true);
        label.textPosWrite(QPoint(2, y));
        label.textWrite("H");
        return snapshot(&label);
    };
    const QImage fractional = drawnAt(-3);
    QVERIFY(!inkBounds(fractional).isEmpty());
    QCOMPARE(fractional, drawnAt(-2));
}

void TestPaintedWidgets::textualSignatures()
{
    UxLabel label(nullptr);
    UxRegion region(nullptr);
    UxPix pix(nullptr);
    QVERIFY(label.metaObject()->indexOfSlot("setText(QString)") >= 0);
    QVERIFY(region.metaObject()->indexOfSlot("slotSetTransparentIndex(bool,int)") >= 0);
    QVERIFY(region.metaObject()->indexOfSlot("slotSetTransparent(bool)") >= 0);
    QVERIFY(pix.metaObject()->indexOfSlot("slotSliceIndex(int)") >= 0);

    QVERIFY(QObject::connect(&pix, SIGNAL(resizeCmd(float)), &region, SLOT(resizeRequest(float))));
}

QTEST_MAIN(TestPaintedWidgets)
#include "tst_paintedwidgets.moc"
