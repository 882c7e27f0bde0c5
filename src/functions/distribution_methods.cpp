#include "functions/distribution_methods.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kTwoPi = 6.283185307179586;
constexpr double kSqrtTwoPi = 2.5066282746310002;
constexpr double kLnSqrtTwoPi = 0.91893853320467274;
constexpr double kEulerGamma = 0.57721566490153286;
// Above this Γ(x) is not a finite double.
constexpr double kGammaOverflow = 171.62437695630271;

// Iteration limit of the series and continued fractions. They need about
// √a terms for a parameter a, so this covers every parameter below about
// 1e11 and stops a call on anything larger within a few milliseconds.
constexpr int32_t kMaxTerms = 1000000;
// Relative precision at which a series or continued fraction has converged.
constexpr double kConvergence = 1e-15;
// Stand-in for a zero denominator in Lentz's method.
constexpr double kTiny = 1e-300;

bool IsWhole(double x) { return std::floor(x) == x; }

// ln Γ(x) - ((x - 0.5)·ln x - x + ln √(2π)) for x > 15: the asymptotic series.
double StirlingSeries(double x) {
    constexpr double s0 = 1.0 / 12, s1 = 1.0 / 360, s2 = 1.0 / 1260, s3 = 1.0 / 1680, s4 = 1.0 / 1188;
    double xx = x * x;
    if (x > 500) return (s0 - s1 / xx) / x;
    if (x > 80) return (s0 - (s1 - s2 / xx) / xx) / x;
    if (x > 35) return (s0 - (s1 - (s2 - s3 / xx) / xx) / xx) / x;
    return (s0 - (s1 - (s2 - (s3 - s4 / xx) / xx) / xx) / xx) / x;
}

// Γ(x) by Lanczos' approximation (g = 7, nine terms) for 0.5 <= x <= 171.6.
double LanczosGamma(double x) {
    static const double kCoefficients[9] = {
        0.99999999999980993,  676.5203681218851,     -1259.1392167224028,
        771.32342877765313,   -176.61502916214059,   12.507343278686905,
        -0.13857109526572012, 9.9843695780195716e-6, 1.5056327351493116e-7};
    double z = x - 1;
    double sum = kCoefficients[0];
    for (int i = 1; i < 9; ++i) sum += kCoefficients[i] / (z + i);
    double t = z + 7.5;
    // t^(z + 0.5) in two halves, so that it does not overflow before e^-t
    // brings it back.
    double half = std::pow(t, (z + 0.5) / 2);
    return kSqrtTwoPi * half * (half * std::exp(-t)) * sum;
}

// ln Γ(1 + z) = -γz + Σ (-1)^k·ζ(k)·z^k / k for |z| <= 0.25. Near the zeros
// of ln Γ at 1 and 2 this keeps the relative precision that log(Γ) loses.
double LogGammaNearOne(double z) {
    static const double kZeta[30] = {
        1.6449340668482264, 1.2020569031595942, 1.0823232337111381, 1.03692775514337,   1.0173430619844492,
        1.008349277381923,  1.0040773561979444, 1.0020083928260821, 1.000994575127818,  1.0004941886041194,
        1.000246086553308,  1.0001227133475785, 1.0000612481350588, 1.000030588236307,  1.0000152822594086,
        1.0000076371976379, 1.000003817293265,  1.0000019082127165, 1.0000009539620338, 1.0000004769329869,
        1.0000002384505027, 1.000000119219926,  1.000000059608189,  1.0000000298035034, 1.0000000149015549,
        1.0000000074507118, 1.000000003725334,  1.0000000018626598, 1.0000000009313275, 1.0000000004656628};
    double sum = 0, power = -z;
    for (int k = 2; k < 32; ++k) {
        power *= -z;
        sum += kZeta[k - 2] * power / k;
    }
    return -kEulerGamma * z + sum;
}

// ln Γ(x) near 1 or 2 by the series; NaN elsewhere.
double LogGammaNearZeros(double x) {
    if (std::fabs(x - 1) <= 0.25) return LogGammaNearOne(x - 1);
    if (std::fabs(x - 2) <= 0.25) return LogGammaNearOne(x - 2) + std::log1p(x - 2);
    return kNaN;
}

// The series of P(a, x) / (e^-x·x^a / Γ(a + 1)): Σ x^n / ((a + 1)…(a + n)).
double LowerGammaSeries(double a, double x) {
    double term = 1, sum = 1;
    for (int32_t n = 1; n <= kMaxTerms; ++n) {
        term *= x / (a + n);
        sum += term;
        if (term < sum * kConvergence) return sum;
    }
    return kNaN;
}

// The continued fraction of Q(a, x) / (e^-x·x^a / Γ(a)) for x >= a + 1.
double UpperGammaFraction(double a, double x) {
    double b = x + 1 - a;
    double c = 1 / kTiny;
    double d = 1 / b;
    double h = d;
    for (int32_t i = 1; i <= kMaxTerms; ++i) {
        double an = -i * (i - a);
        b += 2;
        d = an * d + b;
        if (std::fabs(d) < kTiny) d = kTiny;
        c = b + an / c;
        if (std::fabs(c) < kTiny) c = kTiny;
        d = 1 / d;
        double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1) < kConvergence) return h;
    }
    return kNaN;
}

// Whether a search must step its bracket end on: the function at x has not
// passed p yet. `upper` tells which end: an upper end must reach values at or
// beyond p in the function's direction, a lower end values at or before it.
bool NotPassed(double value, double p, bool rising, bool upper) {
    bool increasing = rising == upper;
    return increasing ? value < p : value > p;
}

enum class BracketStep {
    kAdd,       // x + step, the step doubling from 1
    kSubtract,  // x - step, the step doubling from 1
    kHalve,     // x · 0.5
    kToLimit,   // halfway towards the limit
};

struct SearchPlan {
    double start;
    bool rising;
    BracketStep upperStep;
    BracketStep lowerStep;
    double upperLimit;  // for kToLimit
    double lowerLimit;
    double tolerance;
};

constexpr int32_t kMaxBracketSteps = 2100;
constexpr int32_t kMaxBisectionSteps = 10001;

// Inverts f at p by the plan: brackets from the start point, then bisects.
template <class Function>
double InvertBySearch(Function f, double p, const SearchPlan& plan) {
    if (std::isnan(p)) return kNaN;
    double upper = plan.start, lower = plan.start;
    double atStart = f(plan.start);
    if (std::isnan(atStart)) return kNaN;

    // Steps one end until the function has passed p. While the end moves, its
    // previous place (where the function had not passed p) is a valid place
    // for the other end, which tightens the bracket.
    auto stepEnd = [&](double& end, double& other, bool isUpper, BracketStep kind, double limit) {
        double step = 1;
        for (int32_t i = 0; i < kMaxBracketSteps; ++i) {
            double previous = end;
            switch (kind) {
                case BracketStep::kAdd: end += step; step *= 2; break;
                case BracketStep::kSubtract: end -= step; step *= 2; break;
                case BracketStep::kHalve: end *= 0.5; break;
                case BracketStep::kToLimit: end = (end + limit) / 2; break;
            }
            if (!std::isfinite(end) || end == previous) return false;
            double value = f(end);
            if (std::isnan(value)) return false;
            if (!NotPassed(value, p, plan.rising, isUpper)) return true;
            other = end;
        }
        return false;
    };
    if (NotPassed(atStart, p, plan.rising, true)) {
        if (!stepEnd(upper, lower, true, plan.upperStep, plan.upperLimit)) return kNaN;
    } else if (NotPassed(atStart, p, plan.rising, false)) {
        if (!stepEnd(lower, upper, false, plan.lowerStep, plan.lowerLimit)) return kNaN;
    }

    double mid = (upper + lower) / 2;
    double value = f(mid);
    for (int32_t steps = 0; std::fabs(value - p) > plan.tolerance && steps < kMaxBisectionSteps; ++steps) {
        if (std::isnan(value)) return kNaN;
        // The end on the side of the function's value gives way to mid.
        bool beyond = plan.rising ? value > p : value < p;
        if (beyond) upper = mid; else lower = mid;
        double next = (upper + lower) / 2;
        if (next == upper || next == lower) return kNaN;  // no double left between them
        mid = next;
        value = f(mid);
    }
    if (std::isnan(value)) return kNaN;
    return mid;
}

}  // namespace

// --- Gamma and beta functions ---------------------------------------------------

double GammaFunction(double x) {
    if (std::isnan(x) || x <= 0) return kNaN;
    if (x > kGammaOverflow) return kInfinity;
    if (IsWhole(x)) {
        double product = 1;
        for (double k = 2; k < x; ++k) product *= k;
        return product;
    }
    if (x < 0.5) return LanczosGamma(x + 1) / x;
    return LanczosGamma(x);
}

double LogGamma(double x) {
    if (std::isnan(x) || x <= 0) return kNaN;
    if (x == kInfinity) return kInfinity;
    if (x < 1e-8) return -std::log(x) - kEulerGamma * x;
    double nearZeros = LogGammaNearZeros(x);
    if (!std::isnan(nearZeros)) return nearZeros;
    if (x < 16) return std::log(GammaFunction(x));
    return (x - 0.5) * std::log(x) - x + kLnSqrtTwoPi + StirlingSeries(x);
}

double LnGamma(double x) {
    if (std::isnan(x) || x <= 0) return kNaN;
    double nearZeros = LogGammaNearZeros(x);
    if (!std::isnan(nearZeros)) return nearZeros;
    if (x <= 171) {
        double gamma = GammaFunction(x);
        if (std::isfinite(gamma) && gamma > 0) return std::log(gamma);
    }
    return LogGamma(x);
}

double StirlingError(double n) {
    if (n > 15) return StirlingSeries(n);
    return LogGamma(n + 1) - (n + 0.5) * std::log(n) + n - kLnSqrtTwoPi;
}

double BinomialDeviance(double x, double np) {
    if (std::fabs(x - np) < 0.1 * (x + np)) {
        // x·ln(x/np) + np - x = (x - np)·v + 2x·Σ v^(2j+1)/(2j+1), v = (x-np)/(x+np).
        double v = (x - np) / (x + np);
        double s = (x - np) * v;
        double ej = 2 * x * v;
        double vv = v * v;
        for (int j = 1; j < 1000; ++j) {
            ej *= vv;
            double next = s + ej / (2 * j + 1);
            if (next == s) return next;
            s = next;
        }
        return s;
    }
    return x * std::log(x / np) + np - x;
}

double LogBeta(double a, double b) {
    if (std::isnan(a) || std::isnan(b) || a <= 0 || b <= 0) return kNaN;
    double p = a < b ? a : b, q = a < b ? b : a;
    // StirlingError(x) is also ln Γ(x) - ((x - 0.5)·ln x - x + ln √(2π)).
    if (p >= 10) {
        double correction = StirlingError(p) + StirlingError(q) - StirlingError(p + q);
        return -0.5 * std::log(q) + kLnSqrtTwoPi + correction + (p - 0.5) * std::log(p / (p + q)) +
               q * std::log1p(-p / (p + q));
    }
    if (q >= 10) {
        double correction = StirlingError(q) - StirlingError(p + q);
        return LogGamma(p) + correction + p - p * std::log(p + q) + (q - 0.5) * std::log1p(-p / (p + q));
    }
    return LogGamma(p) + LogGamma(q) - LogGamma(p + q);
}

namespace {

// hi + lo = a·b exactly (Dekker's product with Veltkamp's split).
void ExactProduct(double a, double b, double& hi, double& lo) {
    constexpr double kSplit = 134217729.0;  // 2^27 + 1
    hi = a * b;
    double ca = kSplit * a, cb = kSplit * b;
    double aHigh = ca - (ca - a), aLow = a - aHigh;
    double bHigh = cb - (cb - b), bLow = b - bHigh;
    lo = ((aHigh * bHigh - hi) + aHigh * bLow + aLow * bHigh) + aLow * bLow;
}

// The continued fraction with y = 1 - x given apart. Its first denominator
// 1 - (a + b)·x / (a + 1) is small near the branch point, so it is formed
// from whichever of x and y is the smaller, with an exact product, instead of
// by subtracting two nearly equal numbers.
double BetaFraction(double x, double y, double a, double b) {
    if (std::isnan(x) || std::isnan(y) || std::isnan(a) || std::isnan(b)) return kNaN;
    double qab = a + b, qap = a + 1, qam = a - 1;
    double hi, lo;
    double first;
    if (x <= 0.5) {
        ExactProduct(qab, x, hi, lo);
        first = ((qap - hi) - lo) / qap;
    } else {
        ExactProduct(qab, y, hi, lo);
        first = ((1 - b) + hi + lo) / qap;
    }
    double c = 1;
    double d = first;
    if (std::fabs(d) < kTiny) d = kTiny;
    d = 1 / d;
    double h = d;
    for (int32_t m = 1; m <= kMaxTerms; ++m) {
        double m2 = 2.0 * m;
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = 1 + aa * d;
        if (std::fabs(d) < kTiny) d = kTiny;
        c = 1 + aa / c;
        if (std::fabs(c) < kTiny) c = kTiny;
        d = 1 / d;
        h *= d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = 1 + aa * d;
        if (std::fabs(d) < kTiny) d = kTiny;
        c = 1 + aa / c;
        if (std::fabs(c) < kTiny) c = kTiny;
        d = 1 / d;
        double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1) < kConvergence) return h;
    }
    return kNaN;
}

}  // namespace

double BetaContinuedFraction(double x, double a, double b) { return BetaFraction(x, 1 - x, a, b); }

namespace {

// x^a·y^b / B(a, b), y = 1 - x.
double BetaFront(double x, double y, double a, double b) {
    if (a >= 1 && b >= 1) {
        // (a + b - 1)·C(a + b - 2, a - 1)·x^(a-1)·y^(b-1) is the beta density.
        return (a + b - 1) * BinomialTerm(a - 1, a + b - 2, x, y) * x * y;
    }
    double lnX = x < 0.5 ? std::log(x) : std::log1p(-y);
    double lnY = y < 0.5 ? std::log(y) : std::log1p(-x);
    return std::exp(a * lnX + b * lnY - LogBeta(a, b));
}

}  // namespace

double RegularizedBeta(double x, double y, double a, double b) {
    if (std::isnan(x) || std::isnan(y) || std::isnan(a) || std::isnan(b)) return kNaN;
    if (a <= 0 || b <= 0) return kNaN;
    if (x <= 0) return 0;
    if (y <= 0) return 1;
    double front = BetaFront(x, y, a, b);
    if (front == 0) return x < (a + 1) / (a + b + 2) ? 0 : 1;
    if (x < (a + 1) / (a + b + 2)) return front * BetaFraction(x, y, a, b) / a;
    return 1 - front * BetaFraction(y, x, b, a) / b;
}

double IncompleteBeta(double x, double a, double b) {
    if (x <= 0 || x > 1) return 0;
    return RegularizedBeta(x, 1 - x, a, b);
}

double BetaCdf(double x, double a, double b, double lower, double upper) {
    double width = upper - lower;
    return RegularizedBeta((x - lower) / width, (upper - x) / width, a, b);
}

double LowerRegularizedGamma(double a, double x) {
    if (std::isnan(a) || std::isnan(x) || a <= 0) return kNaN;
    if (x <= 0) return 0;
    if (x == kInfinity) return 1;
    if (x < a + 1) return PoissonTerm(a, x) * LowerGammaSeries(a, x);
    return 1 - a * PoissonTerm(a, x) * UpperGammaFraction(a, x);
}

double UpperRegularizedGamma(double a, double x) {
    if (std::isnan(a) || std::isnan(x) || a <= 0) return kNaN;
    if (x <= 0) return 1;
    if (x == kInfinity) return 0;
    if (x < a + 1) return 1 - PoissonTerm(a, x) * LowerGammaSeries(a, x);
    return a * PoissonTerm(a, x) * UpperGammaFraction(a, x);
}

// --- Continuous distributions ---------------------------------------------------

double StudentTTwoTailed(double t, double df) {
    double t2 = t * t;
    return RegularizedBeta(df / (t2 + df), t2 / (t2 + df), df / 2, 0.5);
}

double FisherFUpperTail(double x, double df1, double df2) {
    double n1 = std::floor(df1), n2 = std::floor(df2);
    if (x <= 0) return std::isnan(n1 + n2) ? kNaN : 1;
    double scaled = n1 * x;
    if (scaled == kInfinity) return 0;
    return RegularizedBeta(n2 / (n2 + scaled), scaled / (n2 + scaled), n2 / 2, n1 / 2);
}

double NormalDensity(double x, double mean, double sd) {
    if (sd == 0) return 0;
    double z = (x - mean) / sd;
    return std::exp(-0.5 * z * z) / kSqrtTwoPi / sd;
}

double StandardNormalCdf(double z) {
    if (std::isnan(z)) return kNaN;
    double a = std::fabs(z);
    if (a < 3) {
        // Φ(z) - 1/2 = φ(z)·Σ z^(2n+1) / (1·3·…·(2n+1)), all terms of one sign.
        double term = a, sum = a, aa = a * a;
        for (int n = 1; n < 200 && term > sum * 1e-17; ++n) {
            term *= aa / (2 * n + 1);
            sum += term;
        }
        double half = std::exp(-0.5 * aa) / kSqrtTwoPi * sum;
        return z < 0 ? 0.5 - half : 0.5 + half;
    }
    if (a > 40) return z < 0 ? 0 : 1;
    // The tail Q(a) = φ(a) / (a + 1/(a + 2/(a + 3/(a + …)))) by Lentz's method.
    double f = a, c = a, d = 0;
    for (int j = 1; j < 5000; ++j) {
        d = a + j * d;
        if (d == 0) d = kTiny;
        c = a + j / c;
        if (c == 0) c = kTiny;
        d = 1 / d;
        double delta = c * d;
        f *= delta;
        if (std::fabs(delta - 1) < 1e-16) break;
    }
    double tail = std::exp(-0.5 * a * a) / kSqrtTwoPi / f;
    return z < 0 ? tail : 1 - tail;
}

double NormalCdf(double x, double mean, double sd) { return StandardNormalCdf((x - mean) / sd); }

double NormalDistribution(double x, double mean, double sd, int32_t cumulative) {
    if (cumulative == 0) return NormalDensity(x, mean, sd);
    double p = NormalCdf(x, mean, sd);
    return p > 1 ? 1 : p;
}

double InverseStandardNormal(double p) {
    if (std::isnan(p) || p < 0 || p > 1) return kNaN;
    if (p == 0) return -kInfinity;
    if (p == 1) return kInfinity;
    static const double a[6] = {-39.6968302866538, 220.946098424521, -275.928510446969,
                                138.357751867269,  -30.6647980661472, 2.50662827745924};
    static const double b[5] = {-54.4760987982241, 161.585836858041, -155.698979859887,
                                66.8013118877197,  -13.2806815528857};
    static const double c[6] = {-0.00778489400243029, -0.322396458041136, -2.40075827716184,
                                -2.54973253934373,    4.37466414146497,   2.93816398269878};
    static const double d[4] = {0.00778469570904146, 0.32246712907004, 2.445134137143, 3.75440866190742};
    auto tail = [&](double q) {
        return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
               ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    };
    double z;
    if (p < 0.02425) {
        z = tail(std::sqrt(-2 * std::log(p)));
    } else if (p <= 0.97575) {
        double q = p - 0.5, r = q * q;
        z = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
    } else {
        z = -tail(std::sqrt(-2 * std::log(1 - p)));
    }
    // One Halley step on Φ(z) - p takes the approximation's 1e-9 to full
    // precision. Above the middle the error is measured on the upper tail,
    // where 1 - p is exact and Φ's complement keeps its digits.
    double error = p > 0.5 ? (1 - p) - StandardNormalCdf(-z) : StandardNormalCdf(z) - p;
    double u = error * kSqrtTwoPi * std::exp(0.5 * z * z);
    if (std::isfinite(u)) z -= u / (1 + z * u / 2);
    return z;
}

double ChiSquareUpperTail(double x, double df) {
    if (std::isnan(x) || std::isnan(df)) return kNaN;
    if (x <= 0) return 1;
    return UpperRegularizedGamma(df / 2, x / 2);
}

double GammaDistribution(double x, double alpha, double beta, bool cumulative) {
    if (std::isnan(x) || std::isnan(alpha) || std::isnan(beta)) return kNaN;
    if (x < 0) return 0;
    if (cumulative) return LowerRegularizedGamma(alpha, x / beta);
    if (x == 0) {
        if (alpha < 1) return kInfinity;
        return alpha == 1 ? 1 / beta : 0;
    }
    // x^(α-1)·e^(-x/β) / (β^α·Γ(α)) as a Poisson term, free of overflow.
    if (alpha < 1) return PoissonTerm(alpha, x / beta) * alpha / x;
    return PoissonTerm(alpha - 1, x / beta) / beta;
}

double ExponentialDistribution(double x, double lambda, bool cumulative) {
    if (cumulative) return -std::expm1(-lambda * x);
    return lambda * std::exp(-lambda * x);
}

double WeibullDistribution(double x, double alpha, double beta, bool cumulative) {
    double power = std::pow(x / beta, alpha);
    if (cumulative) return -std::expm1(-power);
    return alpha / beta * std::pow(x / beta, alpha - 1) * std::exp(-power);
}

// --- Discrete distributions -----------------------------------------------------

double BinomialTerm(double k, double n, double p, double q) {
    if (std::isnan(k) || std::isnan(n) || std::isnan(p) || std::isnan(q)) return kNaN;
    if (p == 0) return k == 0 ? 1 : 0;
    if (q == 0) return k == n ? 1 : 0;
    if (k < 0 || k > n) return 0;
    if (k == 0) {
        if (n == 0) return 1;
        return std::exp(p < 0.1 ? -BinomialDeviance(n, n * q) - n * p : n * std::log(q));
    }
    if (k == n) return std::exp(q < 0.1 ? -BinomialDeviance(n, n * p) - n * q : n * std::log(p));
    double lc = StirlingError(n) - StirlingError(k) - StirlingError(n - k) - BinomialDeviance(k, n * p) -
                BinomialDeviance(n - k, n * q);
    double lf = std::log(kTwoPi) + std::log(k) + std::log1p(-k / n);
    return std::exp(lc - 0.5 * lf);
}

double PoissonTerm(double k, double mean) {
    if (std::isnan(k) || std::isnan(mean)) return kNaN;
    if (mean == 0) return k == 0 ? 1 : 0;
    if (mean == kInfinity || k < 0) return 0;
    if (k <= mean * DBL_MIN) return std::exp(-mean);
    if (mean < k * DBL_MIN) return std::exp(-mean + k * std::log(mean) - LogGamma(k + 1));
    return std::exp(-StirlingError(k) - BinomialDeviance(k, mean)) / std::sqrt(kTwoPi * k);
}

double BinomialDistribution(double k, double n, double p, bool cumulative) {
    double successes = std::floor(k), trials = std::floor(n);
    if (std::isnan(successes + trials + p)) return kNaN;
    if (!cumulative) return BinomialTerm(successes, trials, p, 1 - p);
    if (successes < 0) return 0;
    if (successes >= trials) return 1;
    // P(X <= k) = I_(1-p)(n - k, k + 1).
    return RegularizedBeta(1 - p, p, trials - successes, successes + 1);
}

double HypergeometricProbability(double k, double n, double M, double N) {
    double drawn = std::floor(n), hits = std::floor(k), good = std::floor(M), all = std::floor(N);
    if (std::isnan(drawn + hits + good + all)) return kNaN;
    if (hits < 0 || hits > drawn || hits > good || drawn - hits > all - good) return 0;
    if (drawn == 0 || drawn == all) return 1;
    // The product of two binomial terms over a third, all with p = n / N.
    double p = drawn / all, q = (all - drawn) / all;
    return BinomialTerm(hits, good, p, q) * BinomialTerm(drawn - hits, all - good, p, q) /
           BinomialTerm(drawn, all, p, q);
}

double CriticalBinomial(double n, double p, double alpha) {
    double trials = std::floor(n);
    if (std::isnan(trials + p + alpha)) return kNaN;
    // A cumulative probability that equals alpha in exact arithmetic may come
    // out a few units low; compare against alpha lowered by that much.
    double target = alpha * (1 - 64 * DBL_EPSILON);
    double atZero = BinomialDistribution(0, trials, p, true);
    if (std::isnan(atZero)) return kNaN;
    if (atZero >= target) return 0;
    // The cumulative probability rises with c: bisect for the least c reached.
    double below = 0, at = trials;
    while (at - below > 1) {
        double mid = std::floor(below + (at - below) / 2);
        double cdf = BinomialDistribution(mid, trials, p, true);
        if (std::isnan(cdf)) return kNaN;
        if (cdf >= target) at = mid; else below = mid;
    }
    return at;
}

// --- Inverses ----------------------------------------------------------------------

double InverseStudentT(double p, double df) {
    if (p == 1) return 0;
    double degrees = std::floor(df);
    SearchPlan plan{0.5, false, BracketStep::kAdd, BracketStep::kHalve, 0, 0, 1e-7};
    return InvertBySearch([degrees](double x) { return StudentTTwoTailed(x, degrees); }, p, plan);
}

double InverseFisherF(double p, double df1, double df2) {
    if (p == 1) return 0;
    SearchPlan plan{0.5, false, BracketStep::kAdd, BracketStep::kHalve, 0, 0, 1e-7};
    return InvertBySearch([df1, df2](double x) { return FisherFUpperTail(x, df1, df2); }, p, plan);
}

double InverseBetaCdf(double p, double a, double b, double lower, double upper) {
    if (p == 0) return lower;
    if (p == 1) return upper;
    SearchPlan plan{(lower + upper) / 2, true, BracketStep::kToLimit, BracketStep::kToLimit, upper, lower, 1e-7};
    return InvertBySearch([=](double x) { return BetaCdf(x, a, b, lower, upper); }, p, plan);
}

double InverseGammaDistribution(double p, double alpha, double beta) {
    if (p == 0) return 0;
    if (p == 1) return kNaN;
    SearchPlan plan{1, true, BracketStep::kAdd, BracketStep::kHalve, 0, 0, 1e-7};
    return InvertBySearch([=](double x) { return GammaDistribution(x, alpha, beta, true); }, p, plan);
}

double InverseChiSquare(double p, double df) {
    if (p == 1) return 0;
    if (p == 0) return kNaN;
    double degrees = std::floor(df);
    SearchPlan plan{1, false, BracketStep::kAdd, BracketStep::kHalve, 0, 0, 1e-11};
    return InvertBySearch([degrees](double x) { return ChiSquareUpperTail(x, degrees); }, p, plan);
}

double InverseNormalDistribution(double p, double mean, double sd) {
    if (p <= 0 || p >= 1) return kNaN;
    SearchPlan plan{0, true, BracketStep::kAdd, BracketStep::kSubtract, 0, 0, 1e-11};
    double z = InvertBySearch([](double z) { return StandardNormalCdf(z); }, p, plan);
    return mean + z * sd;
}

double InverseStandardNormalBySearch(double p) {
    if (p == 0) return -kInfinity;
    if (p == 1) return kNaN;
    SearchPlan plan{0, true, BracketStep::kAdd, BracketStep::kSubtract, 0, 0, 9.999999999999999e-14};
    return InvertBySearch([](double z) { return StandardNormalCdf(z); }, p, plan);
}
