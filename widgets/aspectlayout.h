/*
 * Declares the layout's QLayout overrides, two spacing accessors and a doLayout that returns a
 * height, along with the item list and the two spacing values given at construction.
 */
#pragma once

#include "widgetsexport.h"

#include <QLayout>
#include <QList>
#include <QStyle>

// A layout that owns its items but never places them.
class TARSIN_WIDGETS_EXPORT AspectLayout : public QLayout
{
public:
    // The margin applies to all four sides, and a negative spacing falls back to the parent's.
    AspectLayout(QWidget* parent, int margin, int hSpacing, int vSpacing);
    AspectLayout(int margin, int hSpacing, int vSpacing);
    ~AspectLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    void setGeometry(const QRect& rect) override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

    int horizontalSpacing() const;
    int verticalSpacing() const;

    int doLayout(const QRect& rect, bool testOnly) const;

private:
    int smartSpacing(QStyle::PixelMetric metric) const;

    QList<QLayoutItem*> items;
    int hSpace;
    int vSpace;
};
