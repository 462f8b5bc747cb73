#include "mybutton.h"

#include "widgetslog.h"

MyButton::MyButton(QWidget* parent) : QPushButton(parent) {}

void MyButton::mousePressEvent(QMouseEvent*)
{
    // Deliberately not passed on to QPushButton.
    qCDebug(lcWidgets, "mybutton mousePressEvent");
}
