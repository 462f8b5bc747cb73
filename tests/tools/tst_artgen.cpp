// The committed pictures, at both sizes, are exactly what the art generator draws, with the sizes, channels
// and slices the forms rely on; the setlist background's numbers stand where the setlist window puts its
// rows (the window's own test checks its rows against the same places).
#include "artcatalogue.h"
#include "artmath.h"
#include "setlistart.h"

#include <QFile>
#include <QTest>

#include <cmath>

namespace {

const QString kFolder = QStringLiteral(TARSIN_SOURCE_DIR "/resources/FrontPanelControls/");
const QString kIcon = QStringLiteral(TARSIN_SOURCE_DIR "/resources/icons/tarsin-editor.png");

struct PngHeader
{
    bool valid = false;
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    int colourType = 0;
};

// Reads the IHDR chunk straight from the file's bytes, so that the test sees what was written, not what
// a decoder makes of it.
PngHeader readPngHeader(const QString& path)
{
    QFile file(path);
    PngHeader header;
    if (!file.open(QIODevice::ReadOnly))
        return header;
    const QByteArray bytes = file.read(33);
    if (bytes.size() < 33 || !bytes.startsWith("\x89PNG\r\n\x1a\n") || bytes.mid(12, 4) != "IHDR")
        return header;
    auto u32 = [&](int at) {
        return int(quint32(uchar(bytes[at])) << 24 | quint32(uchar(bytes[at + 1])) << 16 |
                   quint32(uchar(bytes[at + 2])) << 8 | quint32(uchar(bytes[at + 3])));
    };
    header = {true, u32(16), u32(20), uchar(bytes[24]), uchar(bytes[25])};
    return header;
}

const ArtCatalogue::Entry* findEntry(const QString& fileName)
{
    for (const ArtCatalogue::Entry& entry : ArtCatalogue::formImages()) {
        if (entry.fileName == fileName)
            return &entry;
    }
    return nullptr;
}

// The first pixel where two pictures differ, as text; empty when they are equal.
QString firstDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return QStringLiteral("size %1x%2 against %3x%4")
            .arg(a.width())
            .arg(a.height())
            .arg(b.width())
            .arg(b.height());
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            if (x.pixel(col, row) != y.pixel(col, row))
                return QStringLiteral("pixel (%1, %2): %3 against %4")
                    .arg(col)
                    .arg(row)
                    .arg(x.pixel(col, row), 8, 16, QLatin1Char('0'))
                    .arg(y.pixel(col, row), 8, 16, QLatin1Char('0'));
        }
    }
    return QString();
}

} // namespace

class TestArtGen : public QObject
{
    Q_OBJECT

private slots:
    void formImageFiles_data();
    void formImageFiles();
    void committedPicturesAreGenerated_data();
    void committedPicturesAreGenerated();
    void drawingIsRepeatable();
    void twinsShowTheSameArt();
    void sheetSlicesDiffer();
    void captionInBothHalves();
    void setlistNumbersPrinted();
    void writesIntoFolder();
    void sineFromArithmetic_data();
    void sineFromArithmetic();
};

void TestArtGen::formImageFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("colourType"); // 2 RGB, 6 RGBA
    QTest::addColumn<int>("slices");
    const struct
    {
        const char* file;
        int width, height, colourType, slices;
    } rows[] = {
        {"back_Tarsin.png", 684, 792, 2, 1},
        {"tarsin_logo.png", 384, 200, 6, 1},
        {"back_tarsin_setlist.png", 1200, 827, 2, 1},
        {"back_save_dialog.png", 288, 198, 6, 1},
        {"button_easy_update.png", 174, 25, 6, 2},
        {"button_revert.png", 74, 18, 6, 2},
        {"button_autofill.png", 74, 18, 6, 2},
        {"button_open.png", 74, 18, 2, 2},
        {"button_save.png", 74, 18, 2, 2},
        {"inc_large.png", 46, 10, 6, 2},
        {"dec_large.png", 46, 10, 2, 2},
        {"inc_small.png", 22, 11, 2, 2},
        {"dec_small.png", 22, 11, 2, 2},
        {"copypitches.png", 192, 18, 6, 2},
        {"button_paste_pitches.png", 192, 18, 6, 2},
        {"transposepitches.png", 192, 18, 6, 2},
        {"audition_pitches.png", 192, 18, 6, 2},
        {"button_clearcurrentkey.png", 193, 18, 6, 2},
        {"button_clearall.png", 192, 18, 6, 2},
        {"save_long.png", 138, 18, 2, 2},
        {"cancel.png", 138, 18, 2, 2},
        {"button_update_long.png", 138, 18, 6, 2},
        {"button_close.png", 138, 18, 6, 2},
        {"button_settings.png", 242, 18, 2, 2},
        {"copy_settings.png", 192, 18, 6, 2},
        {"WHITE_back_number.png", 39, 21, 2, 1},
        {"back_number_drk.png", 39, 21, 2, 1},
    };
    for (const auto& r : rows)
        QTest::newRow(r.file) << QString::fromLatin1(r.file) << r.width << r.height << r.colourType
                              << r.slices;
    QTest::newRow("icon") << QString() << 256 << 256 << 6 << 1;
}

// Each committed file has the size, the 8-bit channels and the slices the forms expect, and the
// generator agrees.
void TestArtGen::formImageFiles()
{
    QFETCH(QString, file);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, colourType);
    QFETCH(int, slices);

    const PngHeader header = readPngHeader(file.isEmpty() ? kIcon : kFolder + file);
    QVERIFY2(header.valid, qPrintable(file));
    QCOMPARE(header.width, width);
    QCOMPARE(header.height, height);
    QCOMPARE(header.bitDepth, 8);
    QCOMPARE(header.colourType, colourType);

    const ArtCatalogue::Entry* entry = file.isEmpty() ? &ArtCatalogue::icon() : findEntry(file);
    QVERIFY(entry);
    QCOMPARE(entry->width, width);
    QCOMPARE(entry->height, height);
    QCOMPARE(entry->channels, colourType == 6 ? ArtCanvas::Rgba : ArtCanvas::Rgb);
    QCOMPARE(entry->slices, slices);
    if (file.isEmpty())
        return;
    QCOMPARE(int(ArtCatalogue::formImages().size()), 27);

    // The twin for screens of twice the density: twice the size, the same channels.
    const PngHeader twice = readPngHeader(kFolder + entry->twiceFileName());
    QVERIFY2(twice.valid, qPrintable(entry->twiceFileName()));
    QCOMPARE(twice.width, 2 * width);
    QCOMPARE(twice.height, 2 * height);
    QCOMPARE(twice.bitDepth, 8);
    QCOMPARE(twice.colourType, colourType);
}

void TestArtGen::committedPicturesAreGenerated_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("index"); // into the form images, -1 for the icon
    QTest::addColumn<int>("scale");
    int index = 0;
    for (const ArtCatalogue::Entry& entry : ArtCatalogue::formImages()) {
        QTest::newRow(qPrintable(entry.fileName)) << kFolder + entry.fileName << index << 1;
        QTest::newRow(qPrintable(entry.twiceFileName())) << kFolder + entry.twiceFileName() << index << 2;
        ++index;
    }
    QTest::newRow("icon") << kIcon << -1 << 1;
}

// The committed pictures and the generator stay in step: regenerate the pictures after changing the art.
void TestArtGen::committedPicturesAreGenerated()
{
    QFETCH(QString, path);
    QFETCH(int, index);
    QFETCH(int, scale);
    const ArtCatalogue::Entry& entry =
        index < 0 ? ArtCatalogue::icon() : ArtCatalogue::formImages()[size_t(index)];
    const QImage committed(path);
    QVERIFY2(!committed.isNull(), qPrintable(path));
    const QImage drawn = entry.draw(scale);
    QCOMPARE(drawn.width(), entry.width * scale);
    QCOMPARE(drawn.height(), entry.height * scale);
    QCOMPARE(drawn.hasAlphaChannel(), entry.channels == ArtCanvas::Rgba);
    const QString difference = firstDifference(committed, drawn);
    QVERIFY2(difference.isEmpty(), qPrintable(entry.fileName + QStringLiteral(": ") + difference));
}

void TestArtGen::drawingIsRepeatable()
{
    for (const ArtCatalogue::Entry& entry : ArtCatalogue::formImages())
        QVERIFY2(entry.draw() == entry.draw(), qPrintable(entry.fileName));
}

// A twin is its picture at twice the density, not another picture: each square of four of its pixels
// averages to about the pixel it stands for (they differ only where an edge crosses a pixel).
void TestArtGen::twinsShowTheSameArt()
{
    for (const ArtCatalogue::Entry& entry : ArtCatalogue::formImages()) {
        const QImage once = entry.draw().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage twice = entry.draw(2).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        qint64 difference = 0;
        for (int y = 0; y < once.height(); ++y) {
            for (int x = 0; x < once.width(); ++x) {
                const QRgb a = twice.pixel(2 * x, 2 * y), b = twice.pixel(2 * x + 1, 2 * y);
                const QRgb c = twice.pixel(2 * x, 2 * y + 1), d = twice.pixel(2 * x + 1, 2 * y + 1);
                const QRgb p = once.pixel(x, y);
                difference += qAbs((qRed(a) + qRed(b) + qRed(c) + qRed(d)) / 4 - qRed(p)) +
                              qAbs((qGreen(a) + qGreen(b) + qGreen(c) + qGreen(d)) / 4 - qGreen(p)) +
                              qAbs((qBlue(a) + qBlue(b) + qBlue(c) + qBlue(d)) / 4 - qBlue(p)) +
                              qAbs((qAlpha(a) + qAlpha(b) + qAlpha(c) + qAlpha(d)) / 4 - qAlpha(p));
            }
        }
        const double perChannel = double(difference) / (4.0 * once.width() * once.height());
        QVERIFY2(perChannel < 4,
                 qPrintable(entry.fileName + QStringLiteral(": ") + QString::number(perChannel)));
    }
}

// A button must look different when it is held: the dark right half differs from the light left one.
void TestArtGen::sheetSlicesDiffer()
{
    int sheets = 0;
    for (const ArtCatalogue::Entry& entry : ArtCatalogue::formImages()) {
        if (entry.slices != 2)
            continue;
        ++sheets;
        const QImage image(kFolder + entry.fileName);
        const int slice = image.width() / 2;
        const QImage light = image.copy(0, 0, slice, image.height());
        const QImage dark = image.copy(slice, 0, slice, image.height());
        QVERIFY2(light != dark, qPrintable(entry.fileName));
        // The light half is lighter on average.
        auto brightness = [](const QImage& half) {
            qint64 sum = 0;
            for (int y = 0; y < half.height(); ++y)
                for (int x = 0; x < half.width(); ++x)
                    sum += qGray(half.pixel(x, y)) * qAlpha(half.pixel(x, y));
            return sum;
        };
        QVERIFY2(brightness(light) > brightness(dark), qPrintable(entry.fileName));
    }
    QCOMPARE(sheets, 21);
}

// The caption shows in both halves at the same place and size: dark ink on the light half, cyan on the
// dark one.
void TestArtGen::captionInBothHalves()
{
    auto captionBox = [](const QImage& half, QRgb ink) {
        QRect box;
        for (int y = 0; y < half.height(); ++y) {
            for (int x = 0; x < half.width(); ++x) {
                const QRgb p = half.pixel(x, y);
                if (qAlpha(p) == 255 && qAbs(qRed(p) - qRed(ink)) < 8 && qAbs(qGreen(p) - qGreen(ink)) < 8 &&
                    qAbs(qBlue(p) - qBlue(ink)) < 8)
                    box |= QRect(x, y, 1, 1);
            }
        }
        return box;
    };
    for (const ArtCatalogue::Entry& entry : ArtCatalogue::formImages()) {
        if (entry.slices != 2)
            continue;
        const QImage image = QImage(kFolder + entry.fileName).convertToFormat(QImage::Format_ARGB32);
        const int slice = image.width() / 2;
        const QRect light = captionBox(image.copy(0, 0, slice, image.height()), qRgb(46, 46, 44));
        const QRect dark = captionBox(image.copy(slice, 0, slice, image.height()), qRgb(121, 235, 241));
        QVERIFY2(light.width() >= 4 && light.height() >= 3, qPrintable(entry.fileName));
        QCOMPARE(dark.size(), light.size());
        QVERIFY2(qAbs(dark.x() - light.x()) <= 1 && qAbs(dark.y() - light.y()) <= 1,
                 qPrintable(entry.fileName));
        // Clear of the frame on both sides.
        QVERIFY2(light.left() >= 2 && light.right() <= slice - 3, qPrintable(entry.fileName));
    }
}

// Each position's number is printed just left of its row's menu, and nothing dark lies under the menu.
void TestArtGen::setlistNumbersPrinted()
{
    const QImage image(kFolder + QStringLiteral("back_tarsin_setlist.png"));
    QVERIFY(!image.isNull());
    auto darkPixels = [&](const QRect& rect) {
        int count = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                count += qGray(image.pixel(x, y)) < 100;
        return count;
    };
    for (int position = 0; position < 128; ++position) {
        const QPoint row = SetlistArt::rowTopLeft(position) - SetlistArt::kOffset;
        const QRect number(row.x() - 30, row.y(), 30, SetlistArt::kRegionHeight);
        const QRect menu(row, QSize(SetlistArt::kRegionWidth, SetlistArt::kRegionHeight));
        QVERIFY2(darkPixels(number) > 10, qPrintable(QString::number(position)));
        QCOMPARE(darkPixels(menu), 0);
    }
}

void TestArtGen::writesIntoFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    QVERIFY2(ArtCatalogue::writeFormImages(dir.filePath("images"), &error), qPrintable(error));
    for (const ArtCatalogue::Entry& entry : ArtCatalogue::formImages()) {
        const PngHeader header = readPngHeader(dir.filePath("images/" + entry.fileName));
        QVERIFY2(header.valid, qPrintable(entry.fileName));
        QCOMPARE(header.colourType, entry.channels == ArtCanvas::Rgba ? 6 : 2);
        QCOMPARE(firstDifference(QImage(dir.filePath("images/" + entry.fileName)), entry.draw()), QString());
        QCOMPARE(firstDifference(QImage(dir.filePath("images/" + entry.twiceFileName())), entry.draw(2)),
                 QString());
    }
    // A second run writes the same bytes.
    QVERIFY2(ArtCatalogue::writeFormImages(dir.filePath("again"), &error), qPrintable(error));
    for (const ArtCatalogue::Entry& entry : ArtCatalogue::formImages()) {
        QFile first(dir.filePath("images/" + entry.fileName));
        QFile second(dir.filePath("again/" + entry.fileName));
        QVERIFY(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
        QVERIFY2(first.readAll() == second.readAll(), qPrintable(entry.fileName));
    }
    QFile blocker(dir.filePath("blocked"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(!ArtCatalogue::writeFormImages(dir.filePath("blocked/images"), &error));
    QVERIFY(error.contains("blocked"));
}

void TestArtGen::sineFromArithmetic_data()
{
    QTest::addColumn<double>("degrees");
    for (double degrees : {0.0, 30.0, 90.0, 135.0, 180.0, 270.0, -25.0, -270.0, 405.0, 1000.0, -181.0})
        QTest::addRow("%g", degrees) << degrees;
}

// The art's own sine and cosine agree with the C library's to within rounding.
void TestArtGen::sineFromArithmetic()
{
    QFETCH(double, degrees);
    const double radians = degrees * M_PI / 180;
    QVERIFY(qAbs(ArtMath::sinDeg(degrees) - std::sin(radians)) < 1e-14);
    QVERIFY(qAbs(ArtMath::cosDeg(degrees) - std::cos(radians)) < 1e-14);
}

QTEST_GUILESS_MAIN(TestArtGen)
#include "tst_artgen.moc"
