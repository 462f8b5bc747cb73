#pragma once

#include "uxtoolscommon.h"
#include "widgetsexport.h"

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>

class QLineEdit;

// Abstract base of the entry widgets. It holds no editing logic: it configures the inner line edit that the
// subclass supplies (font, text colour, text margins, size) and applies the whole configuration again
// whenever one of its properties is written.
class TARSIN_WIDGETS_EXPORT UxEditBase : public UxToolsCommon
{
    Q_OBJECT
    Q_PROPERTY(bool sizeToParent READ sizeToParent WRITE setSizeToParent)
    Q_PROPERTY(QSize size READ sizeRead WRITE sizeWrite)
    Q_PROPERTY(QFont font READ fontRead WRITE fontWrite)
    Q_PROPERTY(QColor textColor READ textColorRead WRITE textColorWrite)
    Q_PROPERTY(int leftMargin READ leftMargin WRITE setLeftMargin)
    Q_PROPERTY(int rightMargin READ rightMargin WRITE setRightMargin)
    Q_PROPERTY(int topMargin READ topMargin WRITE setTopMargin)
    Q_PROPERTY(int bottomMargin READ bottomMargin WRITE setBottomMargin)

public:
    explicit UxEditBase(QWidget* parent);

    bool sizeToParent() const { return sizeToParentValue; }
    void setSizeToParent(bool enable);
    QSize sizeRead() const { return sizeValue; }
    void sizeWrite(QSize size);
    QFont fontRead() const { return fontValue; }
    void fontWrite(QFont font);
    QColor textColorRead() const { return textColorValue; }
    void textColorWrite(QColor color);
    int leftMargin() const { return leftMarginValue; }
    void setLeftMargin(int margin);
    int rightMargin() const { return rightMarginValue; }
    void setRightMargin(int margin);
    int topMargin() const { return topMarginValue; }
    void setTopMargin(int margin);
    int bottomMargin() const { return bottomMarginValue; }
    void setBottomMargin(int margin);

    // Follows a rescale of the scaling chain: the font's pixel size and the inner line edit's size.
    void geometryChanged() override;
    virtual QLineEdit* lineEditObj() = 0;

protected:
    void configFont(const QFont& font);
    void configure();

    bool sizeToParentValue = false;
    QSize sizeValue{100, 20};
    QFont fontValue;
    QColor textColorValue{QStringLiteral("white")};
    qreal basePointSize = 9;
    int leftMarginValue = 0;
    int rightMarginValue = 0;
    int topMarginValue = 0;
    int bottomMarginValue = 0;
    QString textValue;
};
