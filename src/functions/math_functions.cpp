#include "functions/math_functions.h"

#include <windows.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "formula/evaluator_state.h"
#include "formula/value_stack.h"
#include "model/cell_value.h"
#include "model/numeric_util.h"

namespace {

// 0x3DA5FD7FE1796495: how close to a whole number a fraction must lie to be
// taken as that number when rounding up or down at 0 digits.
constexpr double kWholeTolerance = 1e-11;
// Relative tolerance under which a scaled value counts as the whole number
// (or the half) it lies beside: the last four binary digits of a double,
// so that decimal inputs such as 1.005 or 0.7 / 0.1 round as they read.
constexpr double kScaledTolerance = 16 * DBL_EPSILON;
// From here on every double is a whole number: nothing is left to round.
constexpr double kAllWhole = 4503599627370496.0;  // 2^52

constexpr double kPi = 3.141592653589793;
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 57.29577951308232;
// Factorials above this argument are not finite; larger ones are taken as it.
constexpr double kFactorialCap = 172;
// Above this, sqrt(x * x +- 1) is x to the last digit: the inverse hyperbolic
// functions are ln(2x).
constexpr double kLargeHyperbolic = 1e8;
constexpr double kLn2 = 0.6931471805599453;

double Sign(double x) { return SignOfNumber(x); }

// The whole number beside v when v lies within the scaled tolerance of it.
double SnapToWhole(double v) {
    double whole = std::nearbyint(v);
    return std::fabs(v - whole) <= kScaledTolerance * std::fabs(v) ? whole : v;
}

// Moves a value by a number of decimal places and back, dividing by a power
// of ten where that is exact and multiplying by its inverse would not be.
struct DecimalScale {
    double factor = 1;
    bool divide = false;  // scaling divides by the factor (negative whole digits)

    explicit DecimalScale(double digits) {
        if (digits == std::floor(digits) && digits < 0) {
            factor = std::pow(10.0, -digits);
            divide = true;
        } else {
            factor = std::pow(10.0, digits);
        }
    }
    double Scale(double v) const { return divide ? v / factor : v * factor; }
    double Unscale(double v) const { return divide ? v * factor : v / factor; }
};

// abs(x) moved by `digits` places, rounded by `roundScaled`, moved back and
// given the sign of x. A value with no digits left to round at that scale is
// returned as it is; one that rounds to 0 gives 0.
template <typename RoundScaled>
double RoundAtDigits(double x, double digits, RoundScaled roundScaled) {
    DecimalScale scale(digits);
    double scaled = scale.Scale(std::fabs(x));
    if (!(scaled < kAllWhole)) return x;
    double rounded = roundScaled(scaled);
    if (rounded == 0) return 0;
    return Sign(x) * scale.Unscale(rounded);
}

// Half away from zero at `digits` decimals (digits may be any number).
double RoundHalfAwayFromZero(double x, double digits) {
    return RoundAtDigits(x, digits, [](double v) { return std::floor(SnapToWhole(v + 0.5)); });
}

// The product of `count` whole numbers counted down from `high` (whole and at
// least `count`). Every factor but the last is at least 2, so the product
// overflows, and the loop ends, within about a thousand factors.
double ProductCountingDown(double high, double count) {
    double product = 1;
    for (double factor = high; count >= 1 && std::isfinite(product); factor -= 1, count -= 1) product *= factor;
    return product;
}

// Factorial(n) / Factorial(n - k) for n >= k >= 0: the product of the whole
// numbers above floor(n - k) up to floor(n). Where n is too large for n - k
// to tell k apart, at least floor(k) factors are taken.
double Permutations(double n, double k) {
    double high = std::floor(n);
    double count = high - std::floor(n - k);
    if (count < std::floor(k)) count = std::floor(k);
    return ProductCountingDown(high, count);
}

// The arguments of a one-argument function, or its pending error pushed.
bool PopOneNumber(double& x) {
    x = 0;
    PopNumber(x);
    return CheckPendingError();
}

// The two arguments x and y of a two-argument function (y on top).
bool PopTwoNumbers(double& x, double& y) {
    x = 0;
    y = 0;
    PopNumber(y);
    PopNumber(x);
    return CheckPendingError();
}

// Pops one number and pushes f of it.
template <typename Function>
void ApplyToNumber(Function f) {
    double x;
    if (PopOneNumber(x)) PushNumber(f(x));
}

// Pops every argument as a logical value: `count` receives their number and
// `trueCount` how many are true.
bool PopBooleans(int32_t& count, int32_t& trueCount) {
    count = g_evaluator.argumentCount > 0 ? g_evaluator.argumentCount : 0;
    trueCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        bool value = false;
        PopBoolean(value);
        if (value) ++trueCount;
    }
    return CheckPendingError();
}

}  // namespace

// --- Numeric helpers -----------------------------------------------------------

double RoundAwayFromZero(double x, int digits) {
    if (digits == 0) return Sign(x) * std::ceil(std::fabs(x) - kWholeTolerance);
    return RoundAtDigits(x, digits, [](double v) { return std::ceil(SnapToWhole(v)); });
}

double RoundTowardZero(double x, int digits) {
    if (digits == 0) return Sign(x) * std::floor(std::fabs(x) + kWholeTolerance);
    return RoundAtDigits(x, digits, [](double v) { return std::floor(SnapToWhole(v)); });
}

double RoundUpToEven(double x) {
    double v = std::ceil(std::fabs(x));
    return std::fmod(v, 2) == 0 ? Sign(x) * v : Sign(x) * (v + 1);
}

double RoundUpToOdd(double x) {
    if (x == 0) return 1;
    double v = std::ceil(std::fabs(x));
    return std::fmod(v, 2) != 0 ? Sign(x) * v : Sign(x) * (v + 1);
}

double FloorMod(double a, double b) { return a - std::floor(a / b) * b; }

double Factorial(double x) {
    if (x < 0) return 0;
    if (x > kFactorialCap) x = kFactorialCap;
    double product = 1;
    for (double factor = 2; factor <= x; factor += 1) product *= factor;
    return product;
}

double Combinations(double n, double k) {
    double rest = n - k;
    if (!(n >= 0 && k >= 0 && rest >= 0)) {
        // Outside the counting domain the factorials' own rules decide.
        return (1 / Factorial(k)) / Factorial(rest) * Factorial(n);
    }
    double whole = std::floor(n);
    double first = std::floor(k);
    double second = std::floor(rest);
    double small = first < second ? first : second;
    double large = first < second ? second : first;
    // n! / (k! (n-k)!) = C(large + small, small) times the factors between
    // large + small and floor(n) (one factor at most: the truncated k and
    // n - k may sum to one less than the truncated n). Each step below
    // multiplies by at least 2, so overflow ends the loop early.
    double result = 1;
    for (double i = 1; i <= small && std::isfinite(result); i += 1) {
        double factor = large + i;
        result = result <= DBL_MAX / factor ? result * factor / i : result / i * factor;
    }
    return result * ProductCountingDown(whole, whole - (large + small));
}

// Closed forms, written so that they stay accurate near 0 (and ArcCosh near
// 1), where log(x + sqrt(...)) loses digits, and so that squares cannot
// overflow for large inputs. They end for every input, non-finite ones too.
double ArcSinh(double y) {
    double a = std::fabs(y);
    double result = a > kLargeHyperbolic ? std::log(a) + kLn2 : std::log1p(a + a * a / (1 + std::sqrt(1 + a * a)));
    return std::copysign(result, y);
}

double ArcCosh(double x) {
    if (x > kLargeHyperbolic) return std::log(x) + kLn2;
    double t = x - 1;
    return std::log1p(t + std::sqrt(2 * t + t * t));
}

double ArcTanh(double x) {
    double a = std::fabs(x);
    return std::copysign(0.5 * std::log1p(2 * a / (1 - a)), x);
}

void SeedRandomGenerator() { std::srand(static_cast<unsigned>(GetTickCount())); }

// --- Handlers ----------------------------------------------------------------------

void FnAbs() {
    ApplyToNumber([](double x) { return x < 0 ? -x : x; });
}

void FnSin() { ApplyToNumber([](double x) { return std::sin(x); }); }
void FnCos() { ApplyToNumber([](double x) { return std::cos(x); }); }
void FnTan() { ApplyToNumber([](double x) { return std::tan(x); }); }
void FnAtan() { ApplyToNumber([](double x) { return std::atan(x); }); }
void FnAsin() { ApplyToNumber([](double x) { return std::asin(x); }); }
void FnAcos() { ApplyToNumber([](double x) { return std::acos(x); }); }
void FnSqrt() { ApplyToNumber([](double x) { return std::sqrt(x); }); }
void FnExp() { ApplyToNumber([](double x) { return std::exp(x); }); }
void FnSinh() { ApplyToNumber([](double x) { return std::sinh(x); }); }
void FnCosh() { ApplyToNumber([](double x) { return std::cosh(x); }); }
void FnTanh() { ApplyToNumber([](double x) { return std::tanh(x); }); }
void FnInt() { ApplyToNumber([](double x) { return std::floor(x); }); }
void FnSign() { ApplyToNumber([](double x) { return Sign(x); }); }
void FnRadians() { ApplyToNumber([](double x) { return x * kRadiansPerDegree; }); }
void FnDegrees() { ApplyToNumber([](double x) { return x * kDegreesPerRadian; }); }
void FnEven() { ApplyToNumber(RoundUpToEven); }
void FnOdd() { ApplyToNumber(RoundUpToOdd); }
void FnAsinh() { ApplyToNumber(ArcSinh); }

void FnPi() { PushNumber(kPi); }

void FnLn() {
    double x;
    if (!PopOneNumber(x)) return;
    if (x > 0) PushNumber(std::log(x));
    else PushError(kCellErrorNum);
}

void FnLog10() {
    double x;
    if (!PopOneNumber(x)) return;
    if (x > 0) PushNumber(std::log10(x));
    else PushError(kCellErrorNum);
}

void FnLog() {
    double x = 0;
    double base = 10;
    if (g_evaluator.argumentCount >= 2) PopNumber(base);
    PopNumber(x);
    if (!CheckPendingError()) return;
    if (x > 0 && base > 0) PushNumber(std::log(x) / std::log(base));
    else PushError(kCellErrorNum);
}

void FnRand() {
    // Scaled by one more than the largest draw, so the result stays below 1.
    PushNumber(static_cast<double>(std::rand()) / (static_cast<double>(RAND_MAX) + 1));
}

void FnAtan2() {
    double x, y;
    if (!PopTwoNumbers(x, y)) return;
    if (x == 0 && y == 0) PushError(kCellErrorDiv0);
    else PushNumber(std::atan2(y, x));
}

void FnCeiling() {
    double x, y;
    if (!PopTwoNumbers(x, y)) return;
    if (y == 0) PushNumber(0);
    else if ((x > 0 && y < 0) || (x < 0 && y > 0)) PushError(kCellErrorValue);
    else PushNumber(std::ceil(SnapToWhole(x / y)) * y);
}

void FnFloor() {
    double x, y;
    if (!PopTwoNumbers(x, y)) return;
    if (y == 0) PushError(kCellErrorDiv0);
    else if (SignOfNumber(x) != SignOfNumber(y)) PushError(kCellErrorNum);
    else PushNumber(std::floor(SnapToWhole(x / y)) * y);
}

void FnRound() {
    double x, digits;
    if (PopTwoNumbers(x, digits)) PushNumber(RoundHalfAwayFromZero(x, digits));
}

void FnRoundUp() {
    double x = 0;
    int32_t digits = 0;
    PopInteger(digits);
    PopNumber(x);
    if (CheckPendingError()) PushNumber(RoundAwayFromZero(x, digits));
}

void FnRoundDown() {
    double x = 0;
    int32_t digits = 0;
    PopInteger(digits);
    PopNumber(x);
    if (CheckPendingError()) PushNumber(RoundTowardZero(x, digits));
}

void FnTrunc() {
    double x = 0;
    double digits = 0;
    if (g_evaluator.argumentCount >= 2) PopNumber(digits);
    PopNumber(x);
    if (!CheckPendingError()) return;
    if (digits == 0) PushNumber(Sign(x) * std::floor(std::fabs(x)));
    else PushNumber(RoundAtDigits(x, digits, [](double v) { return std::floor(SnapToWhole(v)); }));
}

void FnMod() {
    double x = 0;
    double y = 0;
    uint8_t divisorType = PopNumber(y);
    uint8_t dividendType = PopNumber(x);
    if (!CheckPendingError()) return;
    if (y == 0) {
        PushError(kCellErrorDiv0);
        return;
    }
    double remainder = FloorMod(x, y);
    if (divisorType == kValueDateTime || dividendType == kValueDateTime) PushDateTime(remainder);
    else PushNumber(remainder);
}

void FnFact() {
    double x;
    if (!PopOneNumber(x)) return;
    if (x < 0) PushError(kCellErrorNum);
    else PushNumber(Factorial(x));
}

void FnPermut() {
    double n, k;
    if (!PopTwoNumbers(n, k)) return;
    if (k >= 0 && n >= 0 && n >= k) PushNumber(Permutations(n, k));
    else PushError(kCellErrorNum);
}

void FnCombin() {
    double n, k;
    if (!PopTwoNumbers(n, k)) return;
    if (k >= 0 && n >= 0 && n >= k) PushNumber(Combinations(n, k));
    else PushError(kCellErrorNum);
}

void FnAcosh() {
    double x;
    if (!PopOneNumber(x)) return;
    if (x == 1) PushNumber(0);
    else if (x < 1) PushError(kCellErrorNum);
    else PushNumber(ArcCosh(x));
}

void FnAtanh() {
    double x;
    if (!PopOneNumber(x)) return;
    if (x > -1 && x < 1) PushNumber(ArcTanh(x));
    else PushError(kCellErrorNum);
}

void FnAnd() {
    int32_t count, trueCount;
    if (PopBooleans(count, trueCount)) PushBoolean(trueCount == count);
}

void FnOr() {
    int32_t count, trueCount;
    if (PopBooleans(count, trueCount)) PushBoolean(trueCount > 0);
}

void FnNot() {
    bool value = false;
    PopBoolean(value);
    if (CheckPendingError()) PushBoolean(!value);
}

void FnTrue() { PushBoolean(1); }

void FnFalse() { PushBoolean(0); }

void FnIf() {
    int32_t count = g_evaluator.argumentCount;
    // Arguments beyond the third (only in code from other sources) are dropped.
    if (count > 3) DropValues(count - 3);
    CellValue whenFalse{};
    CellValue whenTrue{};
    whenFalse.SetEmpty();
    whenTrue.SetEmpty();
    bool hasFalseValue = count >= 3;
    if (hasFalseValue) PopRawValue(whenFalse);
    if (count >= 2) PopRawValue(whenTrue);
    bool condition = false;
    if (count >= 1) PopBoolean(condition);
    if (!CheckPendingError()) {
        CellValue::Release(whenTrue, true);
        CellValue::Release(whenFalse, true);
        return;
    }
    if (condition) {
        CellValue::Release(whenFalse, true);
        PushValue(whenTrue);
    } else if (hasFalseValue) {
        CellValue::Release(whenTrue, true);
        PushValue(whenFalse);
    } else {
        CellValue::Release(whenTrue, true);
        PushBoolean(0);
    }
}

void FnIfLazy() {
    if (g_evaluator.argumentCount == 3) FnIf();
    else PushBoolean(0);
}
