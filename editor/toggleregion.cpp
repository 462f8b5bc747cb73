#include "toggleregion.h"

#include "formlookup.h"
#include "uxbutton.h"
#include "uxregion.h"

ToggleRegion::ToggleRegion(QWidget* parent) : QWidget(parent) {}

void ToggleRegion::setup(QWidget* frontPanel, QString baseName)
{
    on = false;
    region = findFormWidget<UxRegion>(frontPanel, qPrintable(baseName + QStringLiteral("Region")));
    button = findFormWidget<UxButton>(frontPanel, qPrintable(baseName + QStringLiteral("Button")));
    connect(button, SIGNAL(sigPressed(int)), this, SLOT(slotClicked()));
}

void ToggleRegion::slotClicked()
{
    if (!region)
        return;
    region->colorWrite(on ? QColor(77, 77, 77) : QColor(121, 235, 241));
    on = !on;
}
