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
    // The editor's base word names no widget of its forms: without a button there is nothing to wire, and
    // nothing to warn about at every start.
    if (button)
        connect(button, SIGNAL(sigPressed(int)), this, SLOT(slotClicked()));
}

void ToggleRegion::slotClicked()
{
    if (!region)
        return;
    region->colorWrite(on ? QColor(77, 77, 77) : QColor(121, 235, 241));
    on = !on;
}
