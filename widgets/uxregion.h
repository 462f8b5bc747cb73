#pragma once

#include "uxtoolscommon.h"

#include <QColor>
#include <QPixmap>
#include <QSize>

// A filled rounded rectangle with an optional border, rendered into a cached picture when first painted after
// a property change. Panel backgrounds, key faces and the save light are made of these.
class TARSIN_WIDGETS_EXPORT UxRegion : public UxToolsCommon
{
    Q_OBJECT
    // Declared here on purpose: a form's "enabled" reaches this property, not QWidget's enabled state.
    Q_PROPERTY(bool enabled READ enabledRead WRITE enabledWrite)
    Q_PROPERTY(QSize size READ sizeRead WRITE sizeWrite)
    Q_PROPERTY(QColor color READ colorRead WRITE colorWrite)
    Q_PROPERTY(int roundX READ roundXRead WRITE roundXWrite)
    Q_PROPERTY(int roundY READ roundYRead WRITE roundYWrite)
    Q_PROPERTY(QColor borderColor READ borderColorRead WRITE borderColorWrite)
    Q_PROPERTY(int borderWidth READ borderWidth WRITE setBorderWidth)

public:
    explicit UxRegion(QWidget* parent);
    ~UxRegion() override;

    bool enabledRead() const { return shapeEnabled; }
    void enabledWrite(bool flag);
    QSize sizeRead() const { return regionSize; }
    void sizeWrite(QSize size);
    QColor colorRead() const { return fillColor; }
    void colorWrite(QColor color);
    int roundXRead() const { return radiusX; }
    void roundXWrite(int radius);
    int roundYRead() const { return radiusY; }
    void roundYWrite(int radius);
    QColor borderColorRead() const { return lineColor; }
    void borderColorWrite(QColor color);
    int borderWidth() const { return lineWidth; }
    void setBorderWidth(int width);

    bool isTransparent() const { return transparent; }

    void setRegion();

public slots:
    void slotSetTransparent(bool flag) override;
    void slotSetTransparentIndex(bool flag, int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void renderRegion();

    QPixmap regionPixmap;
    bool shapeEnabled = false;
    QSize regionSize{100, 20};
    QColor fillColor{QStringLiteral("yellow")};
    int radiusX = 0;
    int radiusY = 0;
    QColor lineColor{QStringLiteral("black")};
    int lineWidth = 2;
    bool transparent = false;
};
