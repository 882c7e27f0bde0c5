#include "functions/statistical_functions.h"

#include <cmath>

#include "formula/builtin_table.h"
#include "formula/evaluator_state.h"
#include "formula/value_stack.h"
#include "functions/aggregate_functions.h"
#include "functions/number_array.h"
#include "model/cell_value.h"
#include "model/range_iterator.h"
#include "model/sheet.h"
#include "model/workbook.h"

namespace {

inline void NoteError(const CellValue& value) { SetPendingError(value.GetInt()); }

// Pushes the result unless an error is pending, in which case that is pushed.
void PushResult(double value) {
    if (CheckPendingError()) PushNumber(value);
}

// Gives up a call whose work array could not be allocated (error 15 is set):
// its arguments are removed and #NUM! is its one result.
void RefuseForMemory(int32_t argumentsLeft) {
    DropValues(argumentsLeft);
    SetPendingError(kCellErrorNum);
    CheckPendingError();
}

// PopNumber for an argument that must count as a number: false, with the
// error pending, when it is an error value or a text that is no number.
bool PopCountedNumber(double& out) {
    int32_t before = g_evaluator.pendingError;
    g_evaluator.pendingError = 0;
    out = 0;
    PopNumber(out);
    if (g_evaluator.pendingError != 0) return false;
    g_evaluator.pendingError = before;
    return true;
}

// A work array that lives for one call and is freed on every path.
struct WorkArray {
    double* values = AllocateNumberArray();
    WorkArray() = default;
    WorkArray(const WorkArray&) = delete;
    WorkArray& operator=(const WorkArray&) = delete;
    ~WorkArray() { FreeNumberArray(values); }
};

// --- The variance family --------------------------------------------------------------

enum VarianceKind { kSampleVariance, kPopulationVariance, kSampleDeviation, kPopulationDeviation };

void PushVariance(void (*collect)(double&, int64_t&), VarianceKind kind) {
    double spread = 0;
    int64_t count = 0;
    collect(spread, count);
    if (!CheckPendingError()) return;
    double result = 0;
    bool sample = kind == kSampleVariance || kind == kSampleDeviation;
    bool root = kind == kSampleDeviation || kind == kPopulationDeviation;
    if (!VarianceFromSpread(spread, count, sample, root, result)) {
        PushError(kCellErrorDiv0);
        return;
    }
    PushNumber(result);
}

// The one pass of the A-rules over every argument: `visit(double)` sees each
// counted value (a Number, a text as 0, a logical value as 1 or 0).
template <class Visit>
void WalkCountedValuesA(Visit&& visit) {
    WalkListArguments(
        [&](const CellValue& value) {
            switch (value.type) {
                case kValueNumber: visit(value.GetDouble()); break;
                case kValueString: visit(0.0); break;
                case kValueLogical: visit(value.GetInt() != 0 ? 1.0 : 0.0); break;
                case kValueError: NoteError(value); break;
                default: break;
            }
        },
        [&] {
            const CellValue* top = TopValue();
            switch (top ? top->type : static_cast<uint8_t>(kValueEmpty)) {
                case kValueNumber:
                case kValueInteger: {
                    double number = 0;
                    PopNumber(number);
                    visit(number);
                    break;
                }
                case kValueLogical: {
                    bool truth = false;
                    PopBoolean(truth);
                    visit(truth ? 1.0 : 0.0);
                    break;
                }
                case kValueString:
                    DropValues(1);
                    visit(0.0);
                    break;
                case kValueError:
                    SetPendingError(PopErrorCode());
                    break;
                default:
                    DropValues(1);
                    break;
            }
        });
}

// MaxA and MinA: `Better(a, b)` tells whether a replaces the running value b.
template <bool (*Better)(double, double)>
void PushExtremeA() {
    bool any = false;
    double best = 0;
    WalkCountedValuesA([&](double x) {
        if (!any || Better(x, best)) best = x;
        any = true;
    });
    PushResult(best);
}

bool Greater(double a, double b) { return a > b; }
bool Less(double a, double b) { return a < b; }

// --- Functions of every number of the arguments -------------------------------------

template <double (*Statistic)(const double*, int32_t)>
void PushStatisticOfNumbers() {
    WorkArray array;
    if (!array.values) {
        RefuseForMemory(g_evaluator.argumentCount);
        return;
    }
    int32_t count = 0;
    CollectNumbers(array.values, count);
    if (!CheckPendingError()) return;
    PushResult(Statistic(array.values, count));
}

// Sumsq, Harmean and Geomean: the Numbers of references and every other
// argument read as a number go to `visit(double)`; errors become pending.
template <class Visit>
void WalkNumbersAndScalars(Visit&& visit) {
    WalkListArguments(
        [&](const CellValue& value) {
            if (value.type == kValueNumber)
                visit(value.GetDouble());
            else if (value.type == kValueError)
                NoteError(value);
        },
        [&] {
            double number = 0;
            if (PopCountedNumber(number)) visit(number);
        });
}

// A positive number as (hi + lo)·2^exponent with hi in [0.5, 1) and lo far
// below hi's last digit: a running product of many numbers neither overflows
// nor loses digits to rounding.
struct ScaledNumber {
    double hi;
    double lo;
    int64_t exponent;
};

ScaledNumber Scaled(double x) {
    int exponent = 0;
    double mantissa = std::frexp(x, &exponent);
    return ScaledNumber{mantissa, 0, exponent};
}

ScaledNumber Times(const ScaledNumber& a, const ScaledNumber& b) {
    double hi = a.hi * b.hi;
    double lo = std::fma(a.hi, b.hi, -hi) + a.hi * b.lo + a.lo * b.hi;
    double sum = hi + lo;
    lo -= sum - hi;
    int shift = 0;
    double mantissa = std::frexp(sum, &shift);
    return ScaledNumber{mantissa, std::ldexp(lo, -shift), a.exponent + b.exponent + shift};
}

// The n-th root of a scaled number, rounded as closely as a double allows:
// with exponent = q·n + r (0 <= r < n) the root is 2^q·((hi + lo)·2^r)^(1/n);
// an estimate of the second factor is corrected by one Newton step on its
// n-th power, which is taken in the scaled form.
double Root(const ScaledNumber& x, int64_t n) {
    int64_t q = x.exponent >= 0 ? x.exponent / n : -((n - 1 - x.exponent) / n);
    int64_t r = x.exponent - q * n;
    double y = std::exp2((std::log2(x.hi) + static_cast<double>(r)) / static_cast<double>(n));
    ScaledNumber power{0.5, 0, 1};
    ScaledNumber base = Scaled(y);
    for (int64_t k = n; k > 0; k >>= 1) {
        if (k & 1) power = Times(power, base);
        if (k > 1) base = Times(base, base);
    }
    // (hi + lo)·2^r - y^n, both near the same power of two.
    int shift = static_cast<int>(r - power.exponent);
    double difference = (std::ldexp(x.hi, shift) - power.hi) + (std::ldexp(x.lo, shift) - power.lo);
    y += y * (difference / (static_cast<double>(n) * power.hi));
    return std::ldexp(y, static_cast<int>(q));
}

// --- The functions of one reference ---------------------------------------------------

// Pops the reference argument of the order statistics into the array. False,
// with #NUM! pending in place of any other error, when the argument is no
// reference (it is removed) or its count of numbers is outside 1 to 7,999.
bool CollectReferenceNumbers(double* array, int32_t& count) {
    count = 0;
    if (!CollectNumbersOfReference(array, count)) {
        DropValues(1);
        SetPendingError(kCellErrorNum);
        return false;
    }
    if (IsUsableNumberCount(count)) return true;
    SetPendingError(kCellErrorNum);
    return false;
}

// Large and Small: k is truncated toward zero and must lie within 1 and the
// count.
void PushOrderStatistic(double (*pick)(const double*, int32_t, int32_t)) {
    WorkArray array;
    if (!array.values) {
        RefuseForMemory(g_evaluator.argumentCount);
        return;
    }
    double k = 0;
    PopNumber(k);
    k = std::trunc(k);
    int32_t count = 0;
    CollectReferenceNumbers(array.values, count);
    if (!CheckPendingError()) return;
    if (!(k >= 1 && k <= count)) {
        PushError(kCellErrorNum);
        return;
    }
    PushResult(pick(array.values, count, static_cast<int32_t>(k)));
}

// --- Sums of pairs ----------------------------------------------------------------------

double DifferenceSquared(double x, double y) { return (x - y) * (x - y); }
// As (x - y)·(x + y), which keeps its digits when x and y are close.
double DifferenceOfSquares(double x, double y) { return (x - y) * (x + y); }
double SumOfSquares(double x, double y) { return x * x + y * y; }

// The one Number of a reference paired with a number: #N/A pending unless
// the reference holds exactly one Number (errors in it become pending).
double OnlyNumberOf(RangeIterator& cells) {
    CellValue value;
    int32_t numbers = 0;
    double last = 0;
    while (cells.NextValue(value)) {
        if (value.type == kValueNumber) {
            last = value.GetDouble();
            ++numbers;
        } else if (value.type == kValueError) {
            NoteError(value);
        }
    }
    if (numbers != 1) SetPendingError(kCellErrorNA);
    return last;
}

template <double (*Term)(double, double)>
void PushPairSum() {
    if (g_evaluator.argumentCount != 2) {
        DropValues(g_evaluator.argumentCount);
        PushError(kCellErrorValue);
        return;
    }
    // The second argument is on top.
    RangeIterator xs, ys;
    double x = 0, y = 0;
    bool yIsRange = PopRangeIterator(ys);
    if (!yIsRange) PopNumber(y);
    bool xIsRange = PopRangeIterator(xs);
    if (!xIsRange) PopNumber(x);

    double sum = 0;
    if (xIsRange && yIsRange) {
        // Pairs by their order among the non-empty cells of each reference.
        CellValue xv, yv;
        for (;;) {
            bool xMore = xs.NextValue(xv);
            bool yMore = ys.NextValue(yv);
            if (xMore != yMore) SetPendingError(kCellErrorNA);
            if (!xMore || !yMore) break;
            if (xv.type == kValueError) NoteError(xv);
            if (yv.type == kValueError) NoteError(yv);
            if (xv.type == kValueNumber && yv.type == kValueNumber) sum += Term(xv.GetDouble(), yv.GetDouble());
        }
    } else {
        if (xIsRange) x = OnlyNumberOf(xs);
        if (yIsRange) y = OnlyNumberOf(ys);
        sum = Term(x, y);
    }
    PushResult(sum);
}

// One factor of Sumproduct: a range of the reference's first sheet or a number.
struct ProductFactor {
    SheetSource* sheet = nullptr;  // null with isRange: a sheet that is gone, every cell empty
    CellRange range = {};
    int32_t columns = 1;
    double number = 0;
    bool isRange = false;
};

}  // namespace

// --- Variance ---------------------------------------------------------------------------

void VarianceSums::Add(double x) {
    if (count == 0) shift = x;
    ++count;
    double d = x - shift;
    double delta = d - mean;
    mean += delta / static_cast<double>(count);
    deviationSquares += delta * (d - mean);
}

bool VarianceFromSpread(double spread, int64_t count, bool sample, bool squareRoot, double& result) {
    if (count < (sample ? 2 : 1)) return false;
    double n = static_cast<double>(count);
    // D / n first: that is Σ(x - mean)² again, without a rounding of n·n.
    double variance = spread / n / (sample ? n - 1 : n);
    if (variance < 0) variance = 0;
    result = squareRoot ? std::sqrt(variance) : variance;
    return true;
}

void CollectVarianceSums(double& spread, int64_t& count) {
    VarianceSums sums;
    WalkListArguments(
        [&sums](const CellValue& value) {
            if (value.type == kValueNumber)
                sums.Add(value.GetDouble());
            else if (value.type == kValueError)
                NoteError(value);
        },
        [&sums] {
            // A single value counts only as a Number; a text, a logical value
            // or a date given directly is dropped.
            const CellValue* top = TopValue();
            uint8_t type = top ? top->type : static_cast<uint8_t>(kValueEmpty);
            if (type == kValueNumber || type == kValueInteger) {
                double number = 0;
                PopNumber(number);
                sums.Add(number);
            } else if (type == kValueError) {
                SetPendingError(PopErrorCode());
            } else {
                DropValues(1);
            }
        });
    spread = sums.Spread();
    count = sums.count;
}

void CollectVarianceSumsA(double& spread, int64_t& count) {
    VarianceSums sums;
    WalkCountedValuesA([&sums](double x) { sums.Add(x); });
    spread = sums.Spread();
    count = sums.count;
}

void FnVar() { PushVariance(CollectVarianceSums, kSampleVariance); }
void FnVarP() { PushVariance(CollectVarianceSums, kPopulationVariance); }
void FnStdev() { PushVariance(CollectVarianceSums, kSampleDeviation); }
void FnStdevP() { PushVariance(CollectVarianceSums, kPopulationDeviation); }
void FnVarA() { PushVariance(CollectVarianceSumsA, kSampleVariance); }
void FnVarpA() { PushVariance(CollectVarianceSumsA, kPopulationVariance); }
void FnStdevA() { PushVariance(CollectVarianceSumsA, kSampleDeviation); }
void FnStdevpA() { PushVariance(CollectVarianceSumsA, kPopulationDeviation); }

void FnAverageA() {
    double sum = 0;
    int64_t count = 0;
    WalkCountedValuesA([&](double x) {
        sum += x;
        ++count;
    });
    if (!CheckPendingError()) return;
    if (count == 0) {
        PushError(kCellErrorDiv0);
        return;
    }
    PushNumber(sum / static_cast<double>(count));
}

void FnMaxA() { PushExtremeA<Greater>(); }
void FnMinA() { PushExtremeA<Less>(); }

// --- Statistics of the numbers -------------------------------------------------------

void FnMedian() { PushStatisticOfNumbers<MedianOfArray>(); }
void FnMode() { PushStatisticOfNumbers<ModeOfArray>(); }
void FnDevsq() { PushStatisticOfNumbers<DeviationSquaresOfArray>(); }
void FnAvedev() { PushStatisticOfNumbers<AverageDeviationOfArray>(); }
void FnKurt() { PushStatisticOfNumbers<KurtosisOfArray>(); }
void FnSkew() { PushStatisticOfNumbers<SkewnessOfArray>(); }

void FnHarmean() {
    double reciprocals = 0;
    int64_t count = 0;
    WalkNumbersAndScalars([&](double x) {
        ++count;
        if (x <= 0)
            SetPendingError(kCellErrorNum);
        else
            reciprocals += 1 / x;
    });
    if (!CheckPendingError()) return;
    PushNumber(count < 1 ? 0 : static_cast<double>(count) / reciprocals);
}

void FnGeomean() {
    // The product kept exactly enough, its root taken without a round trip
    // through logarithms, which would cost the last digits.
    ScaledNumber product{0.5, 0, 1};  // 1
    int64_t count = 0;
    WalkNumbersAndScalars([&](double x) {
        ++count;
        if (x <= 0)
            SetPendingError(kCellErrorNum);
        else
            product = Times(product, Scaled(x));
    });
    if (!CheckPendingError()) return;
    PushNumber(count < 1 ? 0 : Root(product, count));
}

void FnSumsq() {
    double sum = 0;
    WalkNumbersAndScalars([&sum](double x) { sum += x * x; });
    PushResult(sum);
}

// --- Functions of one reference -------------------------------------------------------

void FnRank() {
    WorkArray array;
    if (!array.values) {
        RefuseForMemory(g_evaluator.argumentCount);
        return;
    }
    double order = 0;
    if (g_evaluator.argumentCount >= 3) PopNumber(order);
    int32_t count = 0;
    bool collected = CollectReferenceNumbers(array.values, count);
    double number = 0;
    PopNumber(number);
    // The number's own error does not outlast a failed collection.
    if (!collected) SetPendingError(kCellErrorNum);
    if (!CheckPendingError()) return;
    PushResult(RankInArray(number, array.values, count, std::trunc(order) == 0 ? 0 : 1));
}

void FnLarge() { PushOrderStatistic(LargestOfArray); }
void FnSmall() { PushOrderStatistic(SmallestOfArray); }

void FnPercentile() {
    WorkArray array;
    if (!array.values) {
        RefuseForMemory(g_evaluator.argumentCount);
        return;
    }
    double k = 0;
    PopNumber(k);
    int32_t count = 0;
    CollectReferenceNumbers(array.values, count);
    if (!CheckPendingError()) return;
    if (!(k >= 0 && k <= 1)) {
        PushError(kCellErrorNum);
        return;
    }
    PushResult(PercentileOfArray(array.values, count, k));
}

void FnPercentrank() {
    WorkArray array;
    if (!array.values) {
        RefuseForMemory(g_evaluator.argumentCount);
        return;
    }
    double significance = 3;
    if (g_evaluator.argumentCount >= 3) PopNumber(significance);
    significance = std::trunc(significance);
    double x = 0;
    PopNumber(x);
    int32_t count = 0;
    CollectReferenceNumbers(array.values, count);
    if (!CheckPendingError()) return;
    if (!(significance >= 1)) {
        PushError(kCellErrorNum);
        return;
    }
    int32_t digits = significance > 1000 ? 1000 : static_cast<int32_t>(significance);
    PushResult(PercentRankOfArray(array.values, count, x, digits));
}

void FnTrimmean() {
    WorkArray array;
    if (!array.values) {
        RefuseForMemory(g_evaluator.argumentCount);
        return;
    }
    double percent = 0;
    PopNumber(percent);
    int32_t count = 0;
    CollectReferenceNumbers(array.values, count);
    if (!CheckPendingError()) return;
    if (!(percent >= 0 && percent <= 1)) {
        PushError(kCellErrorNum);
        return;
    }
    PushResult(TrimmedMeanOfArray(array.values, count, percent));
}

// --- Sums of products and squares ---------------------------------------------------------

void FnSumproduct() {
    int32_t argumentCount = g_evaluator.argumentCount;
    if (argumentCount < 1 || argumentCount > kListArgsMax) {
        DropValues(argumentCount);
        PushError(kCellErrorValue);
        return;
    }
    // Factors in the order popped: the last argument first.
    ProductFactor factors[kListArgsMax];
    int64_t elements = 0;
    bool shapesAgree = true;
    for (int32_t i = 0; i < argumentCount; ++i) {
        ProductFactor& factor = factors[i];
        const CellValue* top = TopValue();
        int64_t cells = 1;
        if (top && top->IsReference()) {
            SheetRef ref{};
            PopReference(ref);
            factor.isRange = true;
            factor.range = ref.GetRange();
            factor.sheet = g_workbook ? g_workbook->GetBookSheet(ref.book, ref.firstSheet) : nullptr;
            int64_t rows = factor.range.RowCount(), columns = factor.range.ColumnCount();
            factor.columns = columns > 0 ? static_cast<int32_t>(columns) : 1;
            cells = rows > 0 && columns > 0 ? rows * columns : 0;
        } else {
            PopNumber(factor.number);
        }
        if (i == 0)
            elements = cells;
        else if (cells != elements)
            shapesAgree = false;
    }
    if (!shapesAgree) SetPendingError(kCellErrorNum);
    if (!CheckPendingError()) return;

    double sum = 0;
    for (int64_t e = 0; e < elements; ++e) {
        double product = 1;
        for (int32_t i = 0; i < argumentCount && product != 0; ++i) {
            const ProductFactor& factor = factors[i];
            if (!factor.isRange) {
                product *= factor.number;
                continue;
            }
            CellValue value;
            value.SetEmpty();
            if (factor.sheet) {
                int32_t row = factor.range.firstRow + static_cast<int32_t>(e / factor.columns);
                int32_t column = factor.range.firstCol + static_cast<int32_t>(e % factor.columns);
                factor.sheet->GetValue(column, row, value);
            }
            if (value.type == kValueNumber) {
                product *= value.GetDouble();
            } else if (value.type == kValueError) {
                PushError(value.GetInt());
                return;
            } else {
                product = 0;
            }
        }
        sum += product;
    }
    PushNumber(sum);
}

void FnSumxmy2() { PushPairSum<DifferenceSquared>(); }
void FnSumx2my2() { PushPairSum<DifferenceOfSquares>(); }
void FnSumx2py2() { PushPairSum<SumOfSquares>(); }
