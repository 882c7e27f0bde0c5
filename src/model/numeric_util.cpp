/*
 * Sign and integer-ratio helpers; the ratio yields 0 for a zero divisor and saturates on overflow.
 */
#include "model/numeric_util.h"

#include <cmath>
#include <limits>

int32_t SignOfNumber(double value) {
    if (value == 0) return 0;
    return value < 0 ? -1 : 1;
}

int32_t ScaleByRatio(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return 0;
    // Taken in 64 bits so that the product cannot wrap.
    double product = static_cast<double>(static_cast<int64_t>(a) * b);
    // Drops the fraction toward zero: 7 * -1 / 2 gives -3.
    double result = std::trunc(product / c);
    // Clamped before the cast, which is undefined for values outside int32_t.
    if (result > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (result < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(result);
}
