#include "functions/regression_functions.h"

#include <cmath>
#include <initializer_list>

#include "formula/evaluator_state.h"
#include "formula/value_stack.h"
#include "functions/number_array.h"
#include "model/cell_value.h"

namespace {

// The means of two series and their sums about the means: Σ(x - mx)²,
// Σ(y - my)² and Σ(x - mx)(y - my).
struct CentredSums {
    double mx = 0, my = 0;
    double xx = 0, yy = 0, xy = 0;
};

CentredSums SumsAboutMeans(const double* y, const double* x, int32_t n) {
    CentredSums s;
    ArrayCentre cx = CentreOfArray(x, n), cy = CentreOfArray(y, n);
    s.mx = cx.Mean();
    s.my = cy.Mean();
    for (int32_t i = 0; i < n; ++i) {
        double dx = cx.Deviation(x[i]), dy = cy.Deviation(y[i]);
        s.xx += dx * dx;
        s.yy += dy * dy;
        s.xy += dx * dy;
    }
    return s;
}

// The slope from the sums: Σ(x - mx)(y - my) / Σ(x - mx)², or n times the
// numerator when x does not vary.
double SlopeOfSums(const CentredSums& s, int32_t n) { return s.xx == 0 ? n * s.xy : s.xy / s.xx; }

// Keeps a correlation that rounding pushed past ±1 within them.
double ClampCorrelation(double r) {
    if (r > 1) return 1;
    if (r < -1) return -1;
    return r;
}

// Two work arrays that live for one call and are freed on every path.
struct WorkArrays {
    double* first = AllocateNumberArray();
    double* second = first ? AllocateNumberArray() : nullptr;
    WorkArrays() = default;
    WorkArrays(const WorkArrays&) = delete;
    WorkArrays& operator=(const WorkArrays&) = delete;
    ~WorkArrays() {
        FreeNumberArray(first);
        FreeNumberArray(second);
    }
    bool Allocated() const { return first && second; }
};

// Gives up a call whose arrays could not be allocated (error 15 is set): its
// arguments are removed and #NUM! is its one result.
void RefuseForMemory() {
    DropValues(g_evaluator.argumentCount);
    SetPendingError(kCellErrorNum);
    CheckPendingError();
}

// The handler of the functions of two series: `core(y, x, n)` with y the
// first argument's numbers and x the second's.
void PushCoreOfPairs(double (*core)(const double*, const double*, int32_t)) {
    WorkArrays arrays;
    if (!arrays.Allocated()) {
        RefuseForMemory();
        return;
    }
    // The last argument's numbers go to the first array.
    int32_t n = 0;
    CollectNumberPairs(arrays.first, arrays.second, n);
    if (!CheckPendingError()) return;
    double result = core(arrays.second, arrays.first, n);
    if (CheckPendingError()) PushNumber(result);
}

}  // namespace

void CollectNumberPairs(double* first, double* second, int32_t& n) {
    int32_t firstCount = 0, secondCount = 0;
    if (!CollectNumbersOfReference(first, firstCount)) {
        DropValues(2);
        SetPendingError(kCellErrorValue);
    } else if (!CollectNumbersOfReference(second, secondCount)) {
        DropValues(1);
        SetPendingError(kCellErrorValue);
    }
    if (firstCount != secondCount || !IsUsableNumberCount(firstCount)) SetPendingError(kCellErrorNA);
    n = firstCount;
}

double SlopeOfArrays(const double* y, const double* x, int32_t n) {
    if (n <= 0) return 0;
    return SlopeOfSums(SumsAboutMeans(y, x, n), n);
}

double InterceptOfArrays(const double* y, const double* x, int32_t n) {
    if (n <= 0) return 0;
    CentredSums s = SumsAboutMeans(y, x, n);
    return s.my - s.mx * SlopeOfSums(s, n);
}

double ForecastLinear(double x0, const double* y, const double* x, int32_t n) {
    if (n <= 0) return 0;
    CentredSums s = SumsAboutMeans(y, x, n);
    if (s.xx == 0) {
        SetPendingError(kCellErrorDiv0);
        return 0;
    }
    // my + b·(x0 - mx): the same line as a + b·x0 without forming a, whose
    // digits a long way from the data would cancel.
    return s.my + s.xy / s.xx * (x0 - s.mx);
}

double SteyxOfArrays(const double* y, const double* x, int32_t n) {
    // Two pairs lie on their line: nothing is left over (rather than 0 / 0).
    if (n < 3) return 0;
    CentredSums s = SumsAboutMeans(y, x, n);
    // The explained part of Σ(y - my)²; n²·(Σ(x - mx)(y - my))², which is 0,
    // when x does not vary.
    double explained = s.xx == 0 ? n * s.xy * s.xy * n : s.xy * s.xy / s.xx;
    double j = (s.yy - explained) / (n - 2);
    return j > 0 ? std::sqrt(j) : 0;
}

double PearsonOfArrays(const double* a, const double* b, int32_t n) {
    if (n <= 0) return 0;
    CentredSums s = SumsAboutMeans(a, b, n);
    if (!(s.xx > 0 && s.yy > 0)) return 0;
    // Each root on its own, so that the product of the spreads cannot
    // overflow or vanish.
    return ClampCorrelation(s.xy / (std::sqrt(s.xx) * std::sqrt(s.yy)));
}

double RsqOfArrays(const double* y, const double* x, int32_t n) {
    double r = PearsonOfArrays(y, x, n);
    return r * r;
}

double CovarianceOfArrays(const double* a, const double* b, int32_t n) {
    if (n <= 0) return 0;
    return SumsAboutMeans(a, b, n).xy / n;
}

double CorrelationOfArrays(const double* a, const double* b, int32_t n) {
    if (n <= 0) return 0;
    CentredSums s = SumsAboutMeans(a, b, n);
    double r = s.xy / n / std::sqrt(s.xx / n) / std::sqrt(s.yy / n);
    return std::isfinite(r) ? ClampCorrelation(r) : r;
}

void FnSlope() { PushCoreOfPairs(SlopeOfArrays); }
void FnIntercept() { PushCoreOfPairs(InterceptOfArrays); }
void FnSteyx() { PushCoreOfPairs(SteyxOfArrays); }
void FnPearson() { PushCoreOfPairs(PearsonOfArrays); }
void FnRsq() { PushCoreOfPairs(RsqOfArrays); }
void FnCorrel() { PushCoreOfPairs(CorrelationOfArrays); }
void FnCovar() { PushCoreOfPairs(CovarianceOfArrays); }

void FnForecast() {
    WorkArrays arrays;
    if (!arrays.Allocated()) {
        RefuseForMemory();
        return;
    }
    // seriesX into the first array, then seriesY into the second; a series
    // that is no reference ends the call, with every argument left removed.
    int32_t left = g_evaluator.argumentCount;
    int32_t xCount = 0, yCount = 0;
    for (double* array : {arrays.first, arrays.second}) {
        if (!CollectNumbersOfReference(array, array == arrays.first ? xCount : yCount)) {
            DropValues(left);
            SetPendingError(kCellErrorValue);
            CheckPendingError();
            return;
        }
        --left;
    }
    double x0 = 0;
    PopNumber(x0);
    if (xCount != yCount || xCount < 1 || xCount > kNumberArrayMaxCount) SetPendingError(kCellErrorNA);
    double result = 0;
    if (g_evaluator.pendingError == 0) result = ForecastLinear(x0, arrays.second, arrays.first, xCount);
    if (CheckPendingError()) PushNumber(result);
}
