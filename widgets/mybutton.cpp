#include "mybutton.h"

#include <QDebug>

MyButton::MyButton(QWidget* parent) : QPushButton(parent) {}

void MyButton::mousePressEvent(QMouseEvent*)
{
    // Deliberately not passed on to QPushButton.
    qDebug("mybutton mousePressEvent");
}
