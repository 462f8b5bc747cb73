#pragma once

#include <QLoggingCategory>

#include <cmath>
#include <limits>

// The engine's log lines print exactly as qDebug prints them: through Qt's default category, so no
// category name goes before the text and "default.debug=false" silences them like any other debug line.
// Unlike plain qDebug, qCDebug(lcEngine, ...) tests the rule before it formats, which keeps the line that
// every sensor value logs cheap when debug output is off.
inline const QLoggingCategory& lcEngine()
{
    return *QLoggingCategory::defaultCategory();
}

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
