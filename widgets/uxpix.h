#pragma once

#include "uxtoolscommon.h"

#include <QPixmap>
#include <QRect>

// Shows one cell of a sprite sheet (a picture holding a grid of equal cells), optionally cut from a clip
// rectangle first. Two stacked pictures under a button make the button's released and pressed looks. On a
// screen of more than one device pixel a unit it paints the same cell of the sheet's sharper twin
// (SharpArt), where the sheet has one.
class TARSIN_WIDGETS_EXPORT UxPix : public UxToolsCommon
{
    Q_OBJECT
    Q_PROPERTY(QPixmap pixmap READ pixmap WRITE setPixmap)
    Q_PROPERTY(int numRows READ numRowsRead WRITE numRowsWrite)
    Q_PROPERTY(int numCols READ numColsRead WRITE numColsWrite)
    Q_PROPERTY(int sliceIndex READ sliceIndexRead WRITE sliceIndexWrite)
    Q_PROPERTY(QRect clipRect READ clipRect WRITE setClipRect)
    Q_PROPERTY(bool enableClip READ enableClip WRITE setEnableClip)
    Q_PROPERTY(bool resetClip READ resetClip WRITE setResetClip)

public:
    explicit UxPix(QWidget* parent);

    QPixmap pixmap() const { return sheet; }
    void setPixmap(const QPixmap& pixmap);
    int numRowsRead() const { return rows; }
    void numRowsWrite(int n);
    int numColsRead() const { return cols; }
    void numColsWrite(int n);
    int sliceIndexRead() const { return slice; }
    void sliceIndexWrite(int index);
    QRect clipRect() const { return clip; }
    void setClipRect(const QRect& rect);
    bool enableClip() const { return clipEnabled; }
    void setEnableClip(bool flag);
    bool resetClip() const { return resetClipFlag; }
    void setResetClip(bool flag);

    QPixmap slicePixmapRead() const { return slicePixmap; }
    // The cell of the sheet's sharper twin that paints on screens of more than one device pixel a unit;
    // null until the widget first paints on one, or when the sheet has no twin.
    QPixmap sharpSlicePixmap() const { return sharpSlice; }
    bool isTransparent() const { return transparent; }

    void setClip();
    // One cell of `sheet`, cells counted row by row from 0; an empty picture for a cell outside the sheet
    // or a grid without rows or columns.
    static QPixmap split(const QPixmap& sheet, int index, int rows, int cols);

public slots:
    void slotSliceIndex(int index);
    void slotSetTransparent(bool flag) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Where the cell shown lies in the sheet; empty when no cell shows.
    QRect sliceRectInSheet() const;
    void cutSharpSlice();

    QPixmap slicePixmap;
    QPixmap sharpSheet;
    QPixmap sharpSlice;
    bool sharpSheetLooked = false;
    QPixmap sheet;
    QRect clip;
    int slice = 0;
    int rows = 1;
    int cols = 1;
    bool clipEnabled = false;
    bool resetClipFlag = false;
    bool transparent = false;
};
