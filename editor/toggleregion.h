#pragma once

#include <QWidget>

class UxButton;
class UxRegion;

// A button that switches a region between its off and on colours, found by one base word
// (<base>Region, <base>Button).
class ToggleRegion : public QWidget
{
    Q_OBJECT

public:
    explicit ToggleRegion(QWidget* parent = nullptr);

    void setup(QWidget* frontPanel, QString baseName);
    bool isOn() const { return on; }

public slots:
    void slotClicked();

private:
    UxRegion* region = nullptr;
    UxButton* button = nullptr;
    bool on = false;
};
