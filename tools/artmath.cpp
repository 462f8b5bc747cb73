/*
 * Computes the sine of an angle in degrees by folding it into -90..90 and summing thirteen terms
 * of its Taylor series; cosDeg reuses the same arithmetic.
 */
#include "artmath.h"

#include <cmath>

double ArtMath::sinDeg(double degrees)
{
    // fmod is exact, so the reduction to -90..90 degrees loses nothing.
    double r = std::fmod(degrees, 360.0);
    if (r >= 180)
        r -= 360;
    else if (r < -180)
        r += 360;
    if (r > 90)
        r = 180 - r;
    else if (r < -90)
        r = -180 - r;
    const double x = r * (3.14159265358979323846 / 180);
    double term = x;
    double sum = x;
    for (int n = 1; n <= 12; ++n) {
        term *= -x * x / double((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}
