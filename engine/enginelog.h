#pragma once

#include <QLoggingCategory>

#include <cmath>
#include <limits>

// The engine logs every sensor value it cooks; the category lets a user or a benchmark silence that
// stream ("tarsin.engine.debug=false") without touching the rest of the program's output.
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
