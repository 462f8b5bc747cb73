#include "uxtoolscommon.h"

#include "widgetslog.h"

#include <QMetaObject>

#include <cmath>
#include <limits>

UxToolsCommon::UxToolsCommon(QWidget* parent) : QWidget(parent) {}

int UxToolsCommon::truncToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

int UxToolsCommon::roundHalfUp(double value)
{
    return truncToInt(std::floor(value + 0.5));
}

namespace {

int toCoordinate(int value)
{
    return qBound(-QWIDGETSIZE_MAX, value, QWIDGETSIZE_MAX);
}

QByteArray nameOf(const QObject* object)
{
    return object->objectName().toLatin1();
}

const char* className(const QObject* object)
{
    return object->metaObject()->className();
}

} // namespace

void UxToolsCommon::connectResizeCmd(QObject* parent, QObject* child)
{
    if (!parent) {
        if (!child)
            qCDebug(lcWidgets, "connectResizeCmd: parent and child are null");
        else
            qCDebug(lcWidgets, "parent of child[%s][%s] is null", nameOf(child).constData(),
                    className(child));
        return;
    }
    if (!child) {
        qCDebug(lcWidgets, "child of parent[%s][%s] is null", nameOf(parent).constData(), className(parent));
        return;
    }
    // Plain QWidget containers (a form's root, layout holders) have no chain of their own: skip one of them
    // to reach the library widget or form above. A subclass with another class name does not count.
    if (qstrcmp(className(parent), "QWidget") == 0) {
        parent = parent->parent();
        if (!parent) {
            qCDebug(lcWidgets, "[%s,%s] has no proper grandparent", nameOf(child).constData(),
                    className(child));
            return;
        }
    }
    // Main windows and dialogs have no chain: silently stay unconnected.
    if (parent->metaObject()->indexOfSignal("resizeCmd(float)") < 0)
        return;
    if (child->metaObject()->indexOfSlot("resizeRequest(float)") < 0) {
        qCDebug(lcWidgets, "child[%s][%s] has no slot[resizeRequest]", nameOf(child).constData(),
                className(child));
        return;
    }
    if (!QObject::connect(parent, SIGNAL(resizeCmd(float)), child, SLOT(resizeRequest(float)))) {
        qCDebug(lcWidgets, "[%s][%s] cannot connect to [%s][%s]", nameOf(parent).constData(),
                className(parent), nameOf(child).constData(), className(child));
    }
}

void UxToolsCommon::resizeRequest(float ratio)
{
    if (ratio == 0.0f) {
        storedGeometry = geometry();
    } else {
        scale = ratio;
        // Always from the stored geometry, so repeated requests do not accumulate rounding.
        // A wild ratio (NaN, infinite, huge) is clamped to what a widget can hold rather than overflowing.
        const double r = ratio;
        const int left = toCoordinate(roundHalfUp(storedGeometry.left() * r));
        const int top = toCoordinate(roundHalfUp(storedGeometry.top() * r));
        const int width = toCoordinate(roundHalfUp(storedGeometry.width() * r));
        const int height = toCoordinate(roundHalfUp(storedGeometry.height() * r));
        setGeometry(left, top, toCoordinate(truncToInt(width * ratio_x)),
                    toCoordinate(truncToInt(height * ratio_y)));
        geometryChanged();
    }
    emit resizeCmd(ratio);
}

void UxToolsCommon::storeCurrentSize()
{
    storedGeometry = geometry();
    sizeStored = true;
    emit resizeCmd(0.0f);
}

void UxToolsCommon::slotSetTransparent(bool) {}

void UxToolsCommon::geometryChanged() {}
