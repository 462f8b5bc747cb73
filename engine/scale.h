#pragma once

// A linear map of [inLow, inHigh] onto [outLow, outHigh]; values outside the input range keep their
// distance from the nearer end. The input range must not be empty.
class Scale
{
public:
    Scale(double inLow, double inHigh, double outLow, double outHigh);

    double scale(double x) const;

    double inLow;
    double inHigh;
    double outLow;
    double outHigh;
    double factor;
};
