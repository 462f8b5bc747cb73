#pragma once

#include "hostrecords.h"

#include <functional>

class QObject;

// Applies one modline (gain, offset, curve, limits) to a value and remembers the last integer result.
// Each voice has its own, on the parameters the Host keeps for both voices.
class Key_Dest_Modline
{
public:
    explicit Key_Dest_Modline(HMODLINE* modline);

    // The front panel's modline form; the editor shows no result on it.
    void init(QObject* form, int voiceIndex);
    // Applies the modline to x in place; true when the integer result changed.
    bool process_modline(double& x);
    // The last result, also shown on displayEdit when one is set.
    double result();
    // Whether process_modline has run at least once, so that last holds a computed value and not the
    // -1 it starts with.
    bool hasResult() const { return computed; }

    HMODLINE* modline;
    // Optional hook that shows the result, e.g. on a number field; empty in the editor.
    std::function<void(int)> displayEdit;
    int last = -1;

private:
    bool computed = false;
};
