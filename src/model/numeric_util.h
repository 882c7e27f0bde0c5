// Small numeric helpers.
#pragma once
#include <cstdint>

// 0 when the number equals 0, -1 below 0, else 1 (also for NaN).
int32_t SignOfNumber(double value);

// a * b / c truncated towards zero, the product taken without overflow.
// A result beyond the 32-bit range is limited to it; c = 0 gives 0.
int32_t ScaleByRatio(int32_t a, int32_t b, int32_t c);
