#pragma once

#include "widgetsexport.h"

#include <QRect>
#include <QWidget>

// Base of every widget of the library. Adds the identity number that buttons report and regions compare,
// the transparency hook by which a button switches its press and release layers, and a scaling chain that
// passes one ratio from a widget down to the library widgets below it.
class TARSIN_WIDGETS_EXPORT UxToolsCommon : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int index READ index WRITE setIndex)

public:
    explicit UxToolsCommon(QWidget* parent);

    // Hooks `child` into the scaling chain of `parent` (or of the library widget above a plain QWidget
    // container). Every failure is a log line; the child then simply stays unconnected.
    static void connectResizeCmd(QObject* parent, QObject* child);

    int index() const { return indexValue; }
    void setIndex(int value) { indexValue = value; }

    void storeCurrentSize();
    void set_ratio_x(float value) { ratio_x = value; }
    void set_ratio_y(float value) { ratio_y = value; }

    QRect storedGeometryRead() const { return storedGeometry; }
    bool sizeStoredRead() const { return sizeStored; }
    float scaleRead() const { return scale; }

    // Number conversions that never hand an out-of-range or NaN double to an int conversion (that is
    // undefined behaviour); NaN gives 0, everything else is clamped to the int range.
    static int truncToInt(double value);
    static int roundHalfUp(double value); // floor(value + 0.5)

signals:
    void resizeCmd(float ratio);

public slots:
    void resizeRequest(float ratio);
    virtual void slotSetTransparent(bool flag);
    virtual void geometryChanged();

protected:
    float scale = 1.0f;
    float ratio_x = 1.0f;
    float ratio_y = 1.0f;
    QRect storedGeometry;
    bool sizeStored = false;

private:
    int indexValue = 0;
};
