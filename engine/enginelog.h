#pragma once

#include <QLoggingCategory>

#include <cmath>
#include <limits>

// The engine's debug lines: one or more for every sensor value, so they are off unless QT_LOGGING_RULES
// turns "tarsin.engine.debug" on. qCDebug tests the rule before it formats, which keeps them cheap when off.
Q_DECLARE_LOGGING_CATEGORY(lcEngine)

// Truncates towards zero like a C cast, but safely for values outside int's range and for NaN (0).
inline int truncToInt(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (x <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(x);
}
