/*
 * Scales by Gain, adds Offset, maps through the curve for Shape when there is one, then clamps to
 * Max and Min. The truncated result is kept in last for result() and displayEdit.
 */
#include "key_dest_modline.h"

#include "curvetables.h"
#include "enginelog.h"

Key_Dest_Modline::Key_Dest_Modline(HMODLINE* modline) : modline(modline) {}

void Key_Dest_Modline::init(QObject* form, int voiceIndex)
{
    Q_UNUSED(form);
    Q_UNUSED(voiceIndex);
}

static const unsigned char* curveOf(int shape)
{
    switch (shape) {
    case 1:
        return table_Sin;
    case 2:
        return table_Cos;
    case 3:
        return table_Exponential;
    case 4:
        return table_Logarithmic;
    default:
        return nullptr; // linear, and any code without a table (DeadZone)
    }
}

bool Key_Dest_Modline::process_modline(double& x)
{
    computed = true;
    x = x * modline->Gain;
    x = x + modline->Offset;
    if (const unsigned char* curve = curveOf(modline->Shape))
        x = curve[qBound(0, truncToInt(x), 127)];
    if (x > modline->Max)
        x = modline->Max;
    else if (x < modline->Min)
        x = modline->Min;
    if (x == double(last))
        return false;
    last = truncToInt(x);
    return true;
}

double Key_Dest_Modline::result()
{
    if (displayEdit)
        displayEdit(last);
    return last;
}
