#pragma once

// Sine and cosine of angles in degrees from plain arithmetic (a Taylor series after exact range
// reduction), so that the pictures do not depend on how a C library rounds its trigonometry.
namespace ArtMath {

double sinDeg(double degrees);
inline double cosDeg(double degrees)
{
    return sinDeg(degrees + 90);
}

} // namespace ArtMath
