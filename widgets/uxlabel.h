/*
 * Declares a label that paints its text itself. It sizes itself to the text's extent or to its
 * parent's frame, and scales the font's point size by the widget's scale each time it draws.
 */
#pragma once

#include "uxtoolscommon.h"

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QString>

class QPainter;

// One line of text at a set position, in a set font and colour.
class TARSIN_WIDGETS_EXPORT UxLabel : public UxToolsCommon
{
    Q_OBJECT
    Q_PROPERTY(QString text READ textRead WRITE textWrite)
    Q_PROPERTY(bool sizeToParent READ sizeToParent WRITE setSizeToParent)
    Q_PROPERTY(QFont font READ fontRead WRITE fontWrite)
    Q_PROPERTY(QColor textColor READ textColorRead WRITE textColorWrite)
    Q_PROPERTY(QPoint textPos READ textPosRead WRITE textPosWrite)

public:
    explicit UxLabel(QWidget* parent);

    QString textRead() const { return labelText; }
    void textWrite(const QString& text);
    bool sizeToParent() const { return sizeToParentFlag; }
    void setSizeToParent(bool flag);
    QFont fontRead() const { return labelFont; }
    void fontWrite(const QFont& font);
    QColor textColorRead() const { return textColor; }
    void textColorWrite(const QColor& color);
    QPoint textPosRead() const { return textPos; }
    void textPosWrite(const QPoint& pos);

    // Every property write calls this. It resizes the label to the text's advance by the font's
    // height, or to the parent's frame, and then asks for a repaint.
    void setClip();
    void drawText(QPainter& painter);

public slots:
    void setText(QString text);
    void geometryChanged() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Returns the font unchanged when the text fits within room pixels, and otherwise returns an
    // Arial copy at the same size.
    QFont fittingFont(const QFont& font, int room) const;

    bool sizeToParentFlag = false;
    QString labelText;
    QFont labelFont{QStringLiteral("Verdana"), 9};
    QColor textColor{QStringLiteral("black")};
    QPoint textPos{0, 0};
    // The point size as written. drawText overwrites labelFont's point size with the scaled one,
    // so this is kept apart.
    qreal basePointSize = 9;
};
