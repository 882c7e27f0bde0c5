#include "functions/distribution_functions.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "formula/evaluator_state.h"
#include "formula/value_stack.h"
#include "functions/distribution_methods.h"
#include "functions/number_array.h"
#include "model/cell_value.h"
#include "model/range_iterator.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Degrees of freedom of the chi-square and F functions must stay below this.
constexpr double kDegreesLimit = 1e10;

// Pops the running call's arguments as numbers into args, in text order;
// arguments the call leaves out keep what args holds (their defaults).
// False when an error was pending, which has then been pushed as the result.
bool TakeNumbers(double* args, int32_t capacity) {
    int32_t count = g_evaluator.argumentCount;
    if (count > capacity) {
        DropValues(count - capacity);
        count = capacity;
    }
    for (int32_t i = count - 1; i >= 0; --i) PopNumber(args[i]);
    return CheckPendingError();
}

// The result when the arguments passed the domain test, else #NUM!.
void PushInDomain(bool inDomain, double value) {
    if (inDomain)
        PushNumber(value);
    else
        PushError(kCellErrorNum);
}

bool IsProbability(double p) { return p >= 0 && p <= 1; }

// --- Gathering the numbers of references ------------------------------------------

// The numbers of one reference: the first 8,000 stored, all counted.
struct NumberList {
    double* values = nullptr;
    int64_t count = 0;
};

// Walks the reference: Numbers are stored and counted, an error value
// becomes the pending error; everything else is skipped.
void GatherReferenceNumbers(RangeIterator& cells, NumberList& list) {
    CellValue value;
    while (cells.NextValue(value)) {
        if (value.type == kValueNumber) {
            if (list.count < kNumberArraySize) list.values[list.count] = value.GetDouble();
            ++list.count;
        } else if (value.type == kValueError) {
            SetPendingError(value.GetInt());
        }
    }
}

bool CountFits(int64_t count, int64_t least) { return count >= least && count <= kNumberArrayMaxCount; }

// The number arrays of one call, freed on every path.
class NumberArrays {
public:
    explicit NumberArrays(int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            arrays_[i] = AllocateNumberArray();
            ok_ = ok_ && arrays_[i] != nullptr;
        }
    }
    ~NumberArrays() {
        for (double* array : arrays_) FreeNumberArray(array);
    }
    NumberArrays(const NumberArrays&) = delete;
    NumberArrays& operator=(const NumberArrays&) = delete;

    double* operator[](int32_t i) const { return arrays_[i]; }
    // False when an array could not be had: the call's arguments have been
    // removed and #NUM! pushed.
    bool Ready() const {
        if (ok_) return true;
        DropValues(g_evaluator.argumentCount);
        PushError(kCellErrorNum);
        return false;
    }

private:
    double* arrays_[2] = {nullptr, nullptr};
    bool ok_ = true;
};

// Pops the two reference arguments of a test, the second (on top) first,
// into their lists. An argument that is no reference is removed and sets
// `notReference` as the pending error; when the second one is no reference
// the first is removed unread as well. The range of the second argument is
// noted.
void GatherTwoReferences(NumberList& first, NumberList& second, int32_t notReference, CellRange& secondRange) {
    RangeIterator cells;
    if (!PopRangeIterator(cells)) {
        DropValues(2);
        SetPendingError(notReference);
        return;
    }
    secondRange = cells.range;
    GatherReferenceNumbers(cells, second);
    RangeIterator firstCells;
    if (!PopRangeIterator(firstCells)) {
        DropValues(1);
        SetPendingError(notReference);
        return;
    }
    GatherReferenceNumbers(firstCells, first);
}

}  // namespace

// --- Cores of the tests ----------------------------------------------------------

double FTestOfArrays(const double* a, int32_t ka, const double* b, int32_t kb) {
    double va = DeviationSquaresOfArray(a, ka) / (ka - 1);
    double vb = DeviationSquaresOfArray(b, kb) / (kb - 1);
    if (va == 0 || vb == 0) return 0;
    bool aLarger = va >= vb;
    double f = aLarger ? va / vb : vb / va;
    double dBig = (aLarger ? ka : kb) - 1, dSmall = (aLarger ? kb : ka) - 1;
    // Both tails computed directly, so that a small one keeps its digits.
    double scaled = dBig * f;
    double upperTail = RegularizedBeta(dSmall / (dSmall + scaled), scaled / (dSmall + scaled), dSmall / 2, dBig / 2);
    double lowerTail = RegularizedBeta(scaled / (dSmall + scaled), dSmall / (dSmall + scaled), dBig / 2, dSmall / 2);
    return 2 * (upperTail < lowerTail ? upperTail : lowerTail);
}

bool ChiTestOfArrays(const double* observed, const double* expected, int32_t rows, int32_t columns,
                     double& result) {
    int64_t cells = static_cast<int64_t>(rows) * columns;
    double statistic = 0;
    for (int64_t i = 0; i < cells; ++i) {
        if (expected[i] == 0) return false;
        double difference = observed[i] - expected[i];
        statistic += difference * difference / expected[i];
    }
    double degrees;
    if (rows > 1 && columns > 1)
        degrees = static_cast<double>(rows - 1) * (columns - 1);
    else
        degrees = static_cast<double>(rows > 1 ? rows - 1 : columns - 1);
    result = degrees < 1 ? kNaN : ChiSquareUpperTail(statistic, degrees);
    return true;
}

double ProbabilityInRange(const double* x, const double* probabilities, int32_t n, double low, double up) {
    double sum = 0;
    for (int32_t i = 0; i < n; ++i)
        if (low <= x[i] && x[i] <= up) sum += probabilities[i];
    return sum;
}

// --- Beta, t, F and chi-square ------------------------------------------------------

void FnBetadist() {
    double a[5] = {0, 0, 0, 0, 1};  // x, alpha, beta, A, B
    if (!TakeNumbers(a, 5)) return;
    PushInDomain(a[1] > 0 && a[2] > 0 && a[3] <= a[0] && a[0] <= a[4], BetaCdf(a[0], a[1], a[2], a[3], a[4]));
}

void FnBetainv() {
    double a[5] = {0, 0, 0, 0, 1};  // probability, alpha, beta, A, B
    if (!TakeNumbers(a, 5)) return;
    bool inDomain = IsProbability(a[0]) && a[1] > 0 && a[2] > 0;
    PushInDomain(inDomain, inDomain ? InverseBetaCdf(a[0], a[1], a[2], a[3], a[4]) : 0);
}

void FnTdist() {
    double a[3] = {0, 0, 0};  // x, degrees of freedom, tails
    if (!TakeNumbers(a, 3)) return;
    bool inDomain = a[1] >= 1 && (a[2] == 1 || a[2] == 2);
    double twoTailed = inDomain ? StudentTTwoTailed(a[0], std::floor(a[1])) : 0;
    PushInDomain(inDomain, a[2] == 1 ? 0.5 * twoTailed : twoTailed);
}

void FnTinv() {
    double a[2] = {0, 0};  // probability, degrees of freedom
    if (!TakeNumbers(a, 2)) return;
    bool inDomain = a[0] > 0 && a[0] <= 1 && a[1] >= 1;
    PushInDomain(inDomain, inDomain ? InverseStudentT(a[0], a[1]) : 0);
}

void FnFdist() {
    double a[3] = {0, 0, 0};  // x, degrees of freedom 1 and 2
    if (!TakeNumbers(a, 3)) return;
    bool inDomain = a[0] >= 0 && a[1] >= 1 && a[1] < kDegreesLimit && a[2] >= 1 && a[2] < kDegreesLimit;
    PushInDomain(inDomain, inDomain ? FisherFUpperTail(a[0], a[1], a[2]) : 0);
}

void FnFinv() {
    double a[3] = {0, 0, 0};  // probability, degrees of freedom 1 and 2
    if (!TakeNumbers(a, 3)) return;
    double d1 = std::floor(a[1]), d2 = std::floor(a[2]);
    bool inDomain = a[0] > 0 && a[0] <= 1 && d1 >= 1 && d1 < kDegreesLimit && d2 >= 1 && d2 < kDegreesLimit;
    PushInDomain(inDomain, inDomain ? InverseFisherF(a[0], a[1], a[2]) : 0);
}

void FnChidist() {
    double a[2] = {0, 0};  // x, degrees of freedom
    if (!TakeNumbers(a, 2)) return;
    bool inDomain = a[0] >= 0 && a[1] >= 1 && a[1] < kDegreesLimit;
    PushInDomain(inDomain, inDomain ? ChiSquareUpperTail(a[0], std::floor(a[1])) : 0);
}

void FnChiinv() {
    double a[2] = {0, 0};  // probability, degrees of freedom
    if (!TakeNumbers(a, 2)) return;
    bool inDomain = IsProbability(a[0]) && a[1] >= 1 && a[1] < kDegreesLimit;
    PushInDomain(inDomain, inDomain ? InverseChiSquare(a[0], a[1]) : 0);
}

// --- Normal and log-normal ------------------------------------------------------------

void FnNormdist() {
    double a[4] = {0, 0, 0, 0};  // x, mean, standard deviation, cumulative
    if (!TakeNumbers(a, 4)) return;
    // The flag is truncated toward zero: 0.5 selects the density.
    int32_t cumulative = std::trunc(a[3]) != 0 ? 1 : 0;
    PushInDomain(a[2] > 0, a[2] > 0 ? NormalDistribution(a[0], a[1], a[2], cumulative) : 0);
}

void FnNormsdist() {
    double z = 0;
    if (!TakeNumbers(&z, 1)) return;
    PushNumber(NormalDistribution(z, 0, 1, 1));
}

void FnNorminv() {
    double a[3] = {0, 0, 0};  // probability, mean, standard deviation
    if (!TakeNumbers(a, 3)) return;
    bool inDomain = IsProbability(a[0]) && a[2] > 0;
    PushInDomain(inDomain, inDomain ? InverseNormalDistribution(a[0], a[1], a[2]) : 0);
}

void FnNormsinv() {
    double p = 0;
    if (!TakeNumbers(&p, 1)) return;
    PushInDomain(IsProbability(p), InverseStandardNormal(p));
}

void FnLognormdist() {
    double a[3] = {0, 0, 0};  // x, mean, standard deviation
    if (!TakeNumbers(a, 3)) return;
    bool inDomain = a[0] > 0 && a[2] > 0;
    PushInDomain(inDomain, inDomain ? NormalDistribution((std::log(a[0]) - a[1]) / a[2], 0, 1, 1) : 0);
}

void FnLoginv() {
    double a[3] = {0, 0, 0};  // probability, mean, standard deviation
    if (!TakeNumbers(a, 3)) return;
    bool inDomain = IsProbability(a[0]) && a[2] > 0;
    PushInDomain(inDomain, inDomain ? std::exp(InverseStandardNormalBySearch(a[0]) * a[2] + a[1]) : 0);
}

void FnStandardize() {
    double a[3] = {0, 0, 0};  // x, mean, standard deviation
    if (!TakeNumbers(a, 3)) return;
    PushInDomain(a[2] > 0, (a[0] - a[1]) / a[2]);
}

void FnConfidence() {
    double a[3] = {0, 0, 0};  // alpha, standard deviation, size
    if (!TakeNumbers(a, 3)) return;
    double size = std::floor(a[2]);
    bool inDomain = a[0] > 0 && a[0] < 1 && a[1] > 0 && size >= 1;
    // The quantile at 1 - alpha/2, taken from the lower tail where alpha/2
    // is exact.
    PushInDomain(inDomain, inDomain ? -InverseStandardNormal(a[0] / 2) * a[1] / std::sqrt(size) : 0);
}

// --- Gamma, exponential and Weibull ---------------------------------------------------

void FnGammadist() {
    double a[4] = {0, 0, 0, 0};  // x, alpha, beta, cumulative
    if (!TakeNumbers(a, 4)) return;
    bool inDomain = a[0] >= 0 && a[1] > 0 && a[2] > 0;
    PushInDomain(inDomain, inDomain ? GammaDistribution(a[0], a[1], a[2], a[3] != 0) : 0);
}

void FnGammainv() {
    double a[3] = {0, 0, 0};  // probability, alpha, beta
    if (!TakeNumbers(a, 3)) return;
    bool inDomain = IsProbability(a[0]) && a[1] > 0 && a[2] > 0;
    PushInDomain(inDomain, inDomain ? InverseGammaDistribution(a[0], a[1], a[2]) : 0);
}

void FnGammaln() {
    double x = 0;
    if (!TakeNumbers(&x, 1)) return;
    PushInDomain(x > 0, x > 0 ? LnGamma(x) : 0);
}

void FnExpondist() {
    double a[3] = {0, 0, 0};  // x, lambda, cumulative
    if (!TakeNumbers(a, 3)) return;
    bool inDomain = a[0] >= 0 && a[1] > 0;
    PushInDomain(inDomain, ExponentialDistribution(a[0], a[1], a[2] != 0));
}

void FnWeibull() {
    double a[4] = {0, 0, 0, 0};  // x, alpha, beta, cumulative
    if (!TakeNumbers(a, 4)) return;
    bool inDomain = a[0] >= 0 && a[1] > 0 && a[2] > 0;
    PushInDomain(inDomain, inDomain ? WeibullDistribution(a[0], a[1], a[2], a[3] != 0) : 0);
}

// --- Discrete distributions ---------------------------------------------------------

void FnBinomdist() {
    double a[4] = {0, 0, 0, 0};  // successes, trials, probability, cumulative
    if (!TakeNumbers(a, 4)) return;
    bool inDomain = a[0] >= 0 && a[0] <= a[1] && IsProbability(a[2]);
    PushInDomain(inDomain, inDomain ? BinomialDistribution(a[0], a[1], a[2], a[3] != 0) : 0);
}

void FnCritbinom() {
    double a[3] = {0, 0, 0};  // trials, probability, alpha
    if (!TakeNumbers(a, 3)) return;
    bool inDomain = a[0] >= 0 && IsProbability(a[1]) && IsProbability(a[2]);
    PushInDomain(inDomain, inDomain ? CriticalBinomial(a[0], a[1], a[2]) : 0);
}

void FnNegbinomdist() {
    double a[3] = {0, 0, 0};  // failures, successes, probability
    if (!TakeNumbers(a, 3)) return;
    bool inDomain = IsProbability(a[2]) && a[0] + a[1] - 1 > 0;
    if (!inDomain) {
        PushError(kCellErrorNum);
        return;
    }
    double failures = std::floor(a[0]), successes = std::floor(a[1]);
    // C(f + s - 1, s - 1)·p^s·(1 - p)^f has no value for fewer than one
    // success or fewer than no failures: not finite, #NUM!.
    if (failures < 0 || successes < 1) {
        PushNumber(kNaN);
        return;
    }
    double total = failures + successes;
    PushNumber(successes / total * BinomialTerm(successes, total, a[2], 1 - a[2]));
}

void FnHypgeomdist() {
    double a[4] = {0, 0, 0, 0};  // k successes in the sample, sample size n, M in the population, N
    if (!TakeNumbers(a, 4)) return;
    double k = a[0], n = a[1], m = a[2], total = a[3];
    double least = n - total + m > 0 ? n - total + m : 0;
    double most = n < m ? n : m;
    bool inDomain = least <= k && k <= most && n >= 0 && n <= total && m >= 0 && m <= total && total >= 0;
    PushInDomain(inDomain, inDomain ? HypergeometricProbability(k, n, m, total) : 0);
}

void FnPoisson() {
    double a[3] = {0, 0, 0};  // x, mean, cumulative
    if (!TakeNumbers(a, 3)) return;
    bool inDomain = a[0] >= 0 && a[1] > 0;
    if (!inDomain) {
        PushError(kCellErrorNum);
        return;
    }
    double k = std::floor(a[0]);
    // P(X <= k) is the upper regularized gamma Q(k + 1, mean).
    PushNumber(a[2] != 0 ? UpperRegularizedGamma(k + 1, a[1]) : PoissonTerm(k, a[1]));
}

// --- Fisher transformation ----------------------------------------------------------

void FnFisher() {
    double x = 0;
    if (!TakeNumbers(&x, 1)) return;
    // 0.5·ln((1 + x)/(1 - x)); infinite at ±1, NaN beyond.
    PushNumber(std::atanh(x));
}

void FnFisherinv() {
    double y = 0;
    if (!TakeNumbers(&y, 1)) return;
    // (e^(2y) - 1)/(e^(2y) + 1), which tends to ±1 instead of overflowing.
    PushNumber(std::tanh(y));
}

// --- Tests ----------------------------------------------------------------------------

void FnZtest() {
    NumberArrays arrays(1);
    if (!arrays.Ready()) return;
    double sigma = 0;
    bool sigmaGiven = g_evaluator.argumentCount >= 3;
    if (sigmaGiven) PopNumber(sigma);
    double x = 0;
    PopNumber(x);
    NumberList list{arrays[0]};
    RangeIterator cells;
    if (PopRangeIterator(cells))
        GatherReferenceNumbers(cells, list);
    else
        DropValues(1);
    if (!CountFits(list.count, 1)) SetPendingError(kCellErrorNA);
    if (!CheckPendingError()) return;
    int32_t n = static_cast<int32_t>(list.count);
    double mean = MeanOfArray(list.values, n);
    double deviation = sigmaGiven ? sigma : SampleStdevOfArray(list.values, n);
    // 1 - Φ(z) as Φ(-z), which keeps the digits of a small result.
    double z = (mean - x) / deviation * std::sqrt(static_cast<double>(n));
    PushNumber(StandardNormalCdf(-z));
}

void FnFtest() {
    NumberArrays arrays(2);
    if (!arrays.Ready()) return;
    NumberList first{arrays[0]}, second{arrays[1]};
    CellRange secondRange{};
    GatherTwoReferences(first, second, kCellErrorValue, secondRange);
    if (!CountFits(first.count, 2) || !CountFits(second.count, 2)) SetPendingError(kCellErrorDiv0);
    if (!CheckPendingError()) return;
    PushNumber(FTestOfArrays(first.values, static_cast<int32_t>(first.count), second.values,
                             static_cast<int32_t>(second.count)));
}

void FnChitest() {
    NumberArrays arrays(2);
    if (!arrays.Ready()) return;
    NumberList observed{arrays[0]}, expected{arrays[1]};
    CellRange range{};
    GatherTwoReferences(observed, expected, kCellErrorNA, range);
    int32_t rows = range.lastRow - range.firstRow + 1;
    int32_t columns = range.lastCol - range.firstCol + 1;
    int64_t cells = static_cast<int64_t>(rows) * columns;
    if (observed.count != expected.count || !CountFits(observed.count, 1) || observed.count < cells)
        SetPendingError(kCellErrorNA);
    if (!CheckPendingError()) return;
    double result = 0;
    if (!ChiTestOfArrays(observed.values, expected.values, rows, columns, result))
        PushError(kCellErrorDiv0);
    else
        PushNumber(result);
}

void FnProb() {
    NumberArrays arrays(2);
    if (!arrays.Ready()) return;
    double low = 0, up = 0;
    bool upGiven = g_evaluator.argumentCount >= 4;
    if (upGiven) PopNumber(up);
    PopNumber(low);
    if (!upGiven) up = low;
    // The probabilities (the second argument, on top) are taken first.
    NumberList values{arrays[0]}, probabilities{arrays[1]};
    CellRange unused{};
    GatherTwoReferences(values, probabilities, kCellErrorValue, unused);
    if (values.count != probabilities.count || !CountFits(probabilities.count, 1)) SetPendingError(kCellErrorNA);
    if (!CheckPendingError()) return;
    int32_t n = static_cast<int32_t>(probabilities.count);
    double sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        double p = probabilities.values[i];
        if (!(p > 0 && p <= 1)) {
            PushError(kCellErrorNum);
            return;
        }
        sum += p;
    }
    // Probabilities written as decimals rarely add up to exactly 1: allow
    // the rounding of n additions.
    if (std::fabs(sum - 1) > n * DBL_EPSILON) {
        PushError(kCellErrorNum);
        return;
    }
    PushNumber(ProbabilityInRange(values.values, probabilities.values, n, low, up));
}
