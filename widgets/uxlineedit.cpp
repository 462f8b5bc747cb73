/*
 * Parents the inner line edit, configures it, and configures it again whenever text is written.
 */
#include "uxlineedit.h"

UxLineEdit::UxLineEdit(QWidget* parent) : UxEditBase(parent), lineEdit(nullptr)
{
    lineEdit.setParent(this);
    configure();
    connectResizeCmd(parent, this);
}

void UxLineEdit::textWrite(QString text)
{
    textValue = text;
    configure();
}
