#pragma once

#include "uxeditbase.h"
#include "widgetsexport.h"

#include <QLineEdit>

// A plain text entry. Its `text` property is only stored: what the field shows is what the user types.
class TARSIN_WIDGETS_EXPORT UxLineEdit : public UxEditBase
{
    Q_OBJECT
    Q_PROPERTY(QString text READ textRead WRITE textWrite)

public:
    explicit UxLineEdit(QWidget* parent);

    QString textRead() const { return textValue; }
    void textWrite(QString text);

    QLineEdit* lineEditObj() override { return &lineEdit; }

private:
    QLineEdit lineEdit;
};
