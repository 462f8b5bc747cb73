/*
 * A linear map with its factor fixed at construction; beyond the input range the offset passes
 * unscaled: inHigh 127, outHigh 100, x 130 gives 103.
 */
#include "scale.h"

Scale::Scale(double inLow, double inHigh, double outLow, double outHigh)
    : inLow(inLow), inHigh(inHigh), outLow(outLow), outHigh(outHigh),
      factor((outHigh - outLow) / (inHigh - inLow))
{}

double Scale::scale(double x) const
{
    if (x > inHigh)
        return x + outHigh - inHigh;
    if (x < inLow)
        return outLow - (inLow - x);
    return (x - inLow) * factor + outLow;
}
