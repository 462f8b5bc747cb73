#pragma once

#include "widgetsexport.h"

#include <QPushButton>

// A push button that swallows presses: it logs them and never goes down.
class TARSIN_WIDGETS_EXPORT MyButton : public QPushButton
{
    Q_OBJECT

public:
    explicit MyButton(QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
