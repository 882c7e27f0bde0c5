#include "functions/number_array.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "formula/evaluator_state.h"
#include "formula/value_stack.h"
#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/range_iterator.h"

namespace {

using Comparator = int (*)(const void*, const void*);

// A sorted copy of the first n numbers, which the caller frees with
// WorkbookFree; null, with error 15 and the pending #NUM!, when memory runs out.
double* SortedCopy(const double* array, int32_t n, Comparator compare) {
    auto* copy = static_cast<double*>(WorkbookAlloc(static_cast<size_t>(n) * sizeof(double)));
    if (!copy) {
        SetError(kErrOutOfMemory);
        SetPendingError(kCellErrorNum);
        return nullptr;
    }
    std::memcpy(copy, array, static_cast<size_t>(n) * sizeof(double));
    std::qsort(copy, static_cast<size_t>(n), sizeof(double), compare);
    return copy;
}

// The centre of the numbers and Σ(x - mean)².
struct Deviations {
    ArrayCentre centre;
    double squares = 0;
};

// The corrected two-pass sums about the centre: the rounding left in the
// centre is taken out of the squares.
Deviations DeviationsOfArray(const double* array, int32_t n) {
    Deviations result;
    result.centre = CentreOfArray(array, n);
    double sum = 0, squares = 0;
    for (int32_t i = 0; i < n; ++i) {
        double d = result.centre.Deviation(array[i]);
        sum += d;
        squares += d * d;
    }
    result.squares = squares - sum * sum / n;
    if (result.squares < 0) result.squares = 0;
    return result;
}

// Σ((x - mean) / s)^power for a power of 3 or 4: standardized first, so
// that large numbers do not overflow.
double StandardizedPowerSum(const double* array, int32_t n, const ArrayCentre& centre, double s, int power) {
    double sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        double z = centre.Deviation(array[i]) / s;
        double z2 = z * z;
        sum += power == 4 ? z2 * z2 : z2 * z;
    }
    return sum;
}

}  // namespace

double* AllocateNumberArray() {
    auto* array = static_cast<double*>(WorkbookAlloc(kNumberArrayBytes));
    if (!array) SetError(kErrOutOfMemory);
    return array;
}

void FreeNumberArray(double* array) { WorkbookFree(array); }

int CompareAscending(const void* a, const void* b) {
    double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
    if (x < y) return -1;
    return x == y ? 0 : 1;
}

int CompareDescending(const void* a, const void* b) {
    double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
    if (x > y) return -1;
    return x == y ? 0 : 1;
}

// --- Collectors --------------------------------------------------------------------

bool CollectNumbersOfReference(double* array, int32_t& count) {
    RangeIterator cells;
    if (!PopRangeIterator(cells)) return false;
    CellValue value;
    while (cells.NextValue(value)) {
        if (value.type == kValueNumber)
            AddToNumberArray(array, count, value.GetDouble());
        else if (value.type == kValueError)
            SetPendingError(value.GetInt());
    }
    return true;
}

bool CollectNumbers(double* array, int32_t& count) {
    count = 0;
    for (int32_t i = 0; i < g_evaluator.argumentCount; ++i) {
        if (CollectNumbersOfReference(array, count)) continue;
        double x = 0;
        PopNumber(x);
        // Only a scalar can be no finite number (a non-finite intermediate
        // result); it is kept out of the sorts.
        if (!std::isfinite(x)) {
            SetPendingError(kCellErrorNum);
            x = 0;
        }
        AddToNumberArray(array, count, x);
    }
    if (IsUsableNumberCount(count)) return true;
    SetPendingError(kCellErrorNum);
    return false;
}

// --- Statistics --------------------------------------------------------------------

ArrayCentre CentreOfArray(const double* array, int32_t n) {
    ArrayCentre centre;
    if (n <= 0) return centre;
    // The mean of the differences from the first number, then one
    // refinement step that takes out the rounding of their sum. Equal
    // numbers give an offset of exactly 0.
    centre.shift = array[0];
    double sum = 0;
    for (int32_t i = 0; i < n; ++i) sum += array[i] - centre.shift;
    if (!std::isfinite(sum)) {
        // Differences beyond the largest double: no shift, and the mean as
        // the sum of the shares.
        centre.shift = 0;
        sum = 0;
        for (int32_t i = 0; i < n; ++i) sum += array[i] / n;
        centre.offset = sum;
    } else {
        centre.offset = sum / n;
    }
    double correction = 0;
    for (int32_t i = 0; i < n; ++i) correction += centre.Deviation(array[i]);
    correction /= n;
    if (std::isfinite(correction)) centre.offset += correction;
    return centre;
}

double MeanOfArray(const double* array, int32_t n) { return CentreOfArray(array, n).Mean(); }

double Square(double x) { return x * x; }

double MedianOfArray(const double* array, int32_t n) {
    if (n <= 0) return 0;
    if (n == 1) return array[0];
    double* sorted = SortedCopy(array, n, CompareAscending);
    if (!sorted) return 0;
    // Halves added, so that two numbers near the largest do not overflow.
    double median = n % 2 ? sorted[n / 2] : 0.5 * sorted[n / 2 - 1] + 0.5 * sorted[n / 2];
    WorkbookFree(sorted);
    return median;
}

double RankInArray(double x, const double* array, int32_t n, int32_t order) {
    if (n == 1) return 1;
    if (n <= 0) return 0;
    double* sorted = SortedCopy(array, n, order == 0 ? CompareDescending : CompareAscending);
    if (!sorted) return 0;
    double rank = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (sorted[i] == x) {
            rank = i + 1;
            break;
        }
    }
    WorkbookFree(sorted);
    return rank;
}

double DeviationSquaresOfArray(const double* array, int32_t n) {
    if (n <= 0) return 0;
    return DeviationsOfArray(array, n).squares;
}

double SampleStdevOfArray(const double* array, int32_t n) {
    if (n < 2) return 0;
    return std::sqrt(DeviationsOfArray(array, n).squares / (n - 1));
}

double KurtosisOfArray(const double* array, int32_t n) {
    if (n < 4) return 0;
    Deviations d = DeviationsOfArray(array, n);
    double s = std::sqrt(d.squares / (n - 1));
    if (s == 0) return 0;
    double m = n;
    double fourth = StandardizedPowerSum(array, n, d.centre, s, 4);
    return fourth / ((m - 3) * (m - 2) * (m - 1)) * (m + 1) * m - 3 * (m - 1) * (m - 1) / (m - 2) / (m - 3);
}

double SkewnessOfArray(const double* array, int32_t n) {
    if (n < 3) return 0;
    Deviations d = DeviationsOfArray(array, n);
    double s = std::sqrt(d.squares / (n - 1));
    if (s == 0) return 0;
    double m = n;
    return StandardizedPowerSum(array, n, d.centre, s, 3) / ((m - 1) * (m - 2)) * m;
}

double AverageDeviationOfArray(const double* array, int32_t n) {
    if (n <= 0) return 0;
    ArrayCentre centre = CentreOfArray(array, n);
    double sum = 0;
    for (int32_t i = 0; i < n; ++i) sum += std::fabs(centre.Deviation(array[i]));
    return sum / n;
}

double ModeOfArray(const double* array, int32_t n) {
    if (n <= 0) return 0;
    if (n == 1) return array[0];
    double* sorted = SortedCopy(array, n, CompareAscending);
    if (!sorted) return 0;
    // From the largest down: a run replaces the best only when it is longer,
    // so among runs of one length the larger value stays.
    double best = sorted[n - 1];
    int32_t bestLength = 0;
    for (int32_t end = n - 1; end >= 0;) {
        int32_t start = end;
        while (start > 0 && sorted[start - 1] == sorted[end]) --start;
        int32_t length = end - start + 1;
        if (length > bestLength) {
            bestLength = length;
            best = sorted[end];
        }
        end = start - 1;
    }
    WorkbookFree(sorted);
    return best;
}

double LargestOfArray(const double* array, int32_t n, int32_t k) {
    if (n <= 0 || k < 1 || k > n) return 0;
    double* sorted = SortedCopy(array, n, CompareAscending);
    if (!sorted) return 0;
    double value = sorted[n - k];
    WorkbookFree(sorted);
    return value;
}

double SmallestOfArray(const double* array, int32_t n, int32_t k) {
    if (n <= 0 || k < 1 || k > n) return 0;
    double* sorted = SortedCopy(array, n, CompareAscending);
    if (!sorted) return 0;
    double value = sorted[k - 1];
    WorkbookFree(sorted);
    return value;
}

double RoundDownToMultiple(double a, double b) {
    if (b == 0) return 0;
    return std::floor(a / b) * b;
}

double TrimmedMeanOfArray(const double* array, int32_t n, double percent) {
    if (n <= 0) return 0;
    double excluded = RoundDownToMultiple(n * percent, 2);
    if (excluded >= n) return 0;
    double* sorted = SortedCopy(array, n, CompareAscending);
    if (!sorted) return 0;
    int32_t half = static_cast<int32_t>(excluded / 2);
    double mean = MeanOfArray(sorted + half, n - 2 * half);
    WorkbookFree(sorted);
    return mean;
}

double PercentileOfArray(const double* array, int32_t n, double k) {
    if (n <= 0) return 0;
    double* sorted = SortedCopy(array, n, CompareAscending);
    if (!sorted) return 0;
    double position = (n - 1) * k;
    double below = std::floor(position);
    if (below < 0) below = 0;
    if (below > n - 1) below = n - 1;
    int32_t lo = static_cast<int32_t>(below);
    double result = sorted[lo];
    // Between two neighbours: the share of the way from the lower one, taken
    // from the position itself rather than from k, so that no rounding of
    // 1/(n - 1) enters.
    if (position > below && lo + 1 < n) result += (sorted[lo + 1] - sorted[lo]) * (position - below);
    WorkbookFree(sorted);
    return result;
}

double PercentRankOfArray(const double* array, int32_t n, double x, int32_t digits) {
    if (n <= 0) return 0;
    double* sorted = SortedCopy(array, n, CompareAscending);
    if (!sorted) return 0;
    if (x < sorted[0] || x > sorted[n - 1]) {
        WorkbookFree(sorted);
        SetPendingError(kCellErrorNA);
        return 0;
    }
    // A single number: x is that number, at the top of its one-number scale
    // (not 0 / 0).
    if (n == 1) {
        WorkbookFree(sorted);
        return 1;
    }
    int32_t i = 0;
    while (i < n - 1 && !(x <= sorted[i])) ++i;
    // digits above 300 change nothing that a double can hold, and keep the
    // power of ten finite.
    double scale = std::pow(10.0, digits > 300 ? 300 : digits);
    // The rank times the scale, divided by n - 1 last so that a rank that is
    // a whole multiple of the last digit comes out whole.
    double scaled;
    if (x == sorted[i])
        scaled = i * scale / (n - 1);
    else
        scaled = ((x - sorted[i - 1]) / (sorted[i] - sorted[i - 1]) + (i - 1)) * scale / (n - 1);
    WorkbookFree(sorted);
    // Truncated; a value a rounding step below the next whole number is that
    // number.
    double whole = std::floor(scaled);
    if (whole + 1 - scaled <= 1e-9 + scaled * 1e-15) whole += 1;
    return whole / scale;
}
