/*
 * Implements a QLayout that keeps a list of items it owns and deletes them on destruction, but
 * that places nothing: setGeometry only records and logs the rectangle, and doLayout does no work.
 * Size queries report a fixed 100 by 50 with no expansion. Spacing comes from the constructor or,
 * when that is negative, from the parent.
 */
#include "aspectlayout.h"

#include "widgetslog.h"

#include <QStyle>
#include <QWidget>

AspectLayout::AspectLayout(QWidget* parent, int margin, int hSpacing, int vSpacing)
    : QLayout(parent), hSpace(hSpacing), vSpace(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

AspectLayout::AspectLayout(int margin, int hSpacing, int vSpacing) : hSpace(hSpacing), vSpace(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

AspectLayout::~AspectLayout()
{
    // takeAt removes the item from the list, so the loop ends once index 0 returns null on the
    // emptied list.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void AspectLayout::addItem(QLayoutItem* item)
{
    qCDebug(lcWidgets, "adding item");
    items.append(item);
}

int AspectLayout::count() const
{
    return static_cast<int>(items.size());
}

QLayoutItem* AspectLayout::itemAt(int index) const
{
    return index >= 0 && index < items.size() ? items.at(index) : nullptr;
}

QLayoutItem* AspectLayout::takeAt(int index)
{
    return index >= 0 && index < items.size() ? items.takeAt(index) : nullptr;
}

void AspectLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    qCDebug(lcWidgets, "setGeometry[%d,%d,[%d,%d]]", rect.x(), rect.y(), rect.width(), rect.height());
}

QSize AspectLayout::minimumSize() const
{
    return QSize(100, 50);
}

QSize AspectLayout::sizeHint() const
{
    return minimumSize();
}

Qt::Orientations AspectLayout::expandingDirections() const
{
    return {};
}

bool AspectLayout::hasHeightForWidth() const
{
    return false;
}

int AspectLayout::heightForWidth(int) const
{
    return 0;
}

int AspectLayout::horizontalSpacing() const
{
    // A negative spacing asks for the style's value, and smartSpacing gives -1 when there is no
    // parent at all.
    return hSpace >= 0 ? hSpace : smartSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int AspectLayout::verticalSpacing() const
{
    return vSpace >= 0 ? vSpace : smartSpacing(QStyle::PM_LayoutVerticalSpacing);
}

int AspectLayout::smartSpacing(QStyle::PixelMetric metric) const
{
    QObject* owner = parent();
    if (!owner)
        return -1;
    if (owner->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(owner);
        return widget->style()->pixelMetric(metric, nullptr, widget);
    }
    // A parent that is not a widget is taken to be a layout, whose own spacing is used.
    return static_cast<QLayout*>(owner)->spacing();
}

int AspectLayout::doLayout(const QRect&, bool) const
{
    return 0;
}
