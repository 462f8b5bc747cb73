// The front panel's background against the widgets the form lays over it: the opaque row titles sit on
// plain face colour, and the printed legends lie where the panel shows them and no widget covers them.
#include "artpalette.h"
#include "panelart.h"
#include "uxpix.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QUiLoader>

#include <memory>

class TestPanelArt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void opaqueTitlesSitOnFace();
    void legendsAreVisible();
    void opaqueButtonCornersMatchTheirGround();

private:
    std::unique_ptr<QWidget> panel;
    QWidget* background = nullptr;
    QImage art;
};

void TestPanelArt::initTestCase()
{
    QCoreApplication::addLibraryPath(QDir::cleanPath(QStringLiteral(TARSIN_BIN_DIR "/../Plugins")));
    QFile file(QStringLiteral(":/resources/uiforms/frontPanel.ui"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QUiLoader loader;
    panel.reset(loader.load(&file));
    QVERIFY(panel);
    background = panel->findChild<QWidget*>(QStringLiteral("uxPix"));
    QVERIFY(background);
    art = QImage(QStringLiteral(":/resources/FrontPanelControls/back_Tarsin.png"));
    QCOMPARE(art.size(), background->size());
}

// A title with an opaque background would show as a patch on anything but the plain face.
void TestPanelArt::opaqueTitlesSitOnFace()
{
    int titles = 0;
    for (QLabel* label : background->findChildren<QLabel*>()) {
        const QString style = label->styleSheet().simplified();
        if (!style.contains(QStringLiteral("background-color: rgb(228, 226, 214)")))
            continue;
        ++titles;
        const QRect rect(label->mapTo(background, QPoint(0, 0)), label->size());
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                if (art.pixelColor(x, y) != ArtPalette::kFace)
                    QFAIL(qPrintable(
                        QStringLiteral("%1: pixel (%2, %3)").arg(label->objectName()).arg(x).arg(y)));
            }
        }
    }
    QCOMPARE(titles, 2 + 5 + 9); // the voice columns, the voice rows, the modline rows
}

void TestPanelArt::legendsAreVisible()
{
    // The part of the background that the 618×720 panel shows.
    const QRectF shown(QPointF(0, -background->y()), QSizeF(panel->size()));
    const auto legends = PanelArt::legends();
    QVERIFY(!legends.empty());
    for (const PanelArt::Legend& legend : legends) {
        QVERIFY2(shown.contains(legend.rect), qPrintable(legend.text));
        // Hidden widgets count too: the controllers show them at times.
        for (QWidget* widget : background->findChildren<QWidget*>()) {
            const QRectF rect(widget->mapTo(background, QPoint(0, 0)), widget->size());
            QVERIFY2(!rect.intersects(legend.rect),
                     qPrintable(legend.text + QStringLiteral(" under ") + widget->objectName()));
        }
    }
}

// A button picture without alpha has square corners: they must have the colour of the art they sit on.
void TestPanelArt::opaqueButtonCornersMatchTheirGround()
{
    int opaque = 0;
    for (UxPix* pix : background->findChildren<UxPix*>()) {
        const QImage sheet = pix->pixmap().toImage();
        if (sheet.isNull() || sheet.hasAlphaChannel() || pix->numColsRead() != 2)
            continue;
        ++opaque;
        const QPoint at = pix->mapTo(background, QPoint(0, 0));
        const QColor ground = art.pixelColor(at);
        const int slice = pix->sliceIndexRead() * (sheet.width() / 2);
        QCOMPARE(sheet.pixelColor(slice, 0), ground);
        QCOMPARE(sheet.pixelColor(slice, sheet.height() - 1), ground);
    }
    QCOMPARE(opaque, 2 * 4); // open, save and the two lower arrows, each an outer and an inner picture
}

QTEST_MAIN(TestPanelArt)
#include "tst_panelart.moc"
