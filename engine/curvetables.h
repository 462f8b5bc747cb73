#pragma once

// The modline curves: 128 entries each, rising from 0 at index 0 to 127 at index 127.
extern const unsigned char table_Sin[128];
extern const unsigned char table_Cos[128];
extern const unsigned char table_Exponential[128];
extern const unsigned char table_Logarithmic[128];
