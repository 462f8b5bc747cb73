#include "uxpix.h"

#include "sharpart.h"

#include <QPainter>
#include <QResizeEvent>

UxPix::UxPix(QWidget* parent) : UxToolsCommon(parent)
{
    connectResizeCmd(parent, this);
}

void UxPix::setPixmap(const QPixmap& pixmap)
{
    sheet = pixmap;
    sharpSheet = QPixmap();
    sharpSheetLooked = false;
    setClip();
}

// A grid needs at least one row and one column: zero or negative counts are ignored, keeping the old
// value and the old cell (a division by them would be meaningless).
void UxPix::numRowsWrite(int n)
{
    if (n < 1)
        return;
    rows = n;
    setClip();
}

void UxPix::numColsWrite(int n)
{
    if (n < 1)
        return;
    cols = n;
    setClip();
}

void UxPix::sliceIndexWrite(int index)
{
    slice = index;
    setClip();
}

void UxPix::slotSliceIndex(int index)
{
    sliceIndexWrite(index);
}

void UxPix::setClipRect(const QRect& rect)
{
    clip = rect;
    setClip();
}

void UxPix::setEnableClip(bool flag)
{
    clipEnabled = flag;
    setClip();
}

void UxPix::setResetClip(bool flag)
{
    resetClipFlag = flag;
    if (flag)
        setClipRect(sheet.rect());
    setClip();
}

void UxPix::setClip()
{
    // An empty clip rectangle means the whole sheet; one reaching outside is cut to the sheet, and one
    // wholly outside leaves nothing (QPixmap::copy alone would hand back the whole sheet then).
    QPixmap source = sheet;
    if (clipEnabled && !clip.isEmpty()) {
        const QRect inside = clip & sheet.rect();
        source = inside.isEmpty() ? QPixmap() : sheet.copy(inside);
    }
    slicePixmap = split(source, slice, rows, cols);
    cutSharpSlice();
    resize(slicePixmap.size());
    update();
}

// The same cut as setClip's, as a rectangle of the sheet: the clip, then the cell within it.
QRect UxPix::sliceRectInSheet() const
{
    if (slicePixmap.isNull())
        return QRect();
    QRect source = sheet.rect();
    if (clipEnabled && !clip.isEmpty())
        source = clip & sheet.rect();
    const double cellWidth = source.width() / static_cast<double>(cols);
    const double cellHeight = source.height() / static_cast<double>(rows);
    const int width = truncToInt(cellWidth);
    const int height = truncToInt(cellHeight);
    if (width <= 0 || height <= 0)
        return source;
    const QRect cell(truncToInt((slice % cols) * cellWidth), truncToInt((slice / cols) * cellHeight), width,
                     height);
    return cell.translated(source.topLeft()) & source;
}

// The cell of the twin covers the cell of the sheet exactly, at twice the pixels: the twin's own grid
// would differ by a pixel where a sheet's width does not divide by its columns.
void UxPix::cutSharpSlice()
{
    sharpSlice = QPixmap();
    const QRect cell = sliceRectInSheet();
    if (sharpSheet.isNull() || cell.isEmpty())
        return;
    sharpSlice = sharpSheet.copy(QRect(cell.topLeft() * 2, cell.size() * 2));
    sharpSlice.setDevicePixelRatio(2);
}

QPixmap UxPix::split(const QPixmap& sheet, int index, int rows, int cols)
{
    if (sheet.isNull() || rows < 1 || cols < 1)
        return QPixmap();
    const double cellWidth = sheet.width() / static_cast<double>(cols);
    const double cellHeight = sheet.height() / static_cast<double>(rows);
    const int x = truncToInt((index % cols) * cellWidth);
    const int y = truncToInt((index / cols) * cellHeight);
    const int width = truncToInt(cellWidth);
    const int height = truncToInt(cellHeight);
    // A cell less than a pixel wide or high has no area: Qt's copy gives the whole sheet then.
    if (width <= 0 || height <= 0)
        return sheet.copy();
    // Far-off cells are rejected here, before their corners could overflow a QRect.
    if (x >= sheet.width() || y >= sheet.height() || x <= -width || y <= -height)
        return QPixmap();
    return sheet.copy(QRect(x, y, width, height));
}

void UxPix::slotSetTransparent(bool flag)
{
    transparent = flag;
    update();
}

void UxPix::resizeEvent(QResizeEvent* event)
{
    // Keep the cell's aspect ratio: shrink or grow to the largest size that fits the new one.
    const QSizeF wanted(event->size());
    const QSizeF fitted = QSizeF(slicePixmap.size()).scaled(wanted, Qt::KeepAspectRatio);
    if (qFuzzyCompare(fitted.width(), wanted.width()) && qFuzzyCompare(fitted.height(), wanted.height())) {
        QWidget::resizeEvent(event);
        return;
    }
    resize(roundHalfUp(fitted.width()), roundHalfUp(fitted.height()));
}

void UxPix::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    if (ratio > 1 && !sharpSheetLooked) {
        sharpSheetLooked = true;
        sharpSheet = SharpArt::twin(sheet);
        cutSharpSlice();
    }
    if (!transparent && !slicePixmap.isNull()) {
        const QPixmap& shown = ratio > 1 && !sharpSlice.isNull() ? sharpSlice : slicePixmap;
        QPainter painter(this);
        // A picture that the screen shows at another density than its own is smoothed, not cut into
        // uneven pixels.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, shown.devicePixelRatio() != ratio);
        painter.drawPixmap(rect(), shown);
    }
    // A stored picture drives the scaling chain by its own width; without a stored width there is no
    // ratio to pass on.
    if (sizeStored && storedGeometry.width() > 0)
        emit resizeCmd(static_cast<float>(width()) / static_cast<float>(storedGeometry.width()));
}
