// The statistical aggregates: the variance family and its A-forms, AverageA,
// MaxA and MinA, the order statistics, the moments, the harmonic and
// geometric means and the sums of products and squares.
//
// Which values count:
// - Var, VarP, Stdev, StdevP: the Numbers of references and the Number
//   arguments; any other value is dropped uncounted.
// - the A-forms, AverageA, MaxA, MinA: as above, and texts count as 0 and
//   logical values as 1 or 0, in references and as arguments.
// - Median, Mode, Devsq, Avedev, Kurt, Skew, Sumsq, Harmean, Geomean: the
//   Numbers of references and every other argument read as a number (a text
//   parsed, a logical value 1 or 0, empty 0, a date its number).
// - Rank, Large, Small, Percentile, Percentrank, Trimmean: the Numbers of one
//   reference; an argument that is no reference gives #NUM!.
// Dates and empty cells inside references never count. An error value met in
// a reference or given as an argument is the result; a later one replaces an
// earlier one, and the collections' own #NUM! replaces them all.
//
// Variances and moments are computed about the mean, so that numbers far from
// zero do not cancel: Var(1e8 + 1, 1e8 + 2, 1e8 + 3) is 1.
#pragma once
#include <cstdint>

// Running sums of a list of numbers for its variance: the count, and
// Welford's running mean and Σ(x - mean)² of the differences from the first
// number, so that the digits of numbers far from zero are not lost to their
// size.
struct VarianceSums {
    int64_t count = 0;
    double shift = 0;  // the first number
    double mean = 0;   // of x - shift
    double deviationSquares = 0;

    void Add(double x);
    // D = n·S2 - S1², computed as n·Σ(x - mean)² so that nothing cancels.
    double Spread() const { return static_cast<double>(count) * deviationSquares; }
};

// The variance of a list from its spread D and count n: the sample variance
// D / (n·(n - 1)) or the population variance D / n², and with `squareRoot` the
// standard deviation. False when n is too small (below 2 for the sample,
// below 1 for the population), for which the functions give #DIV/0!.
// Subtotal's Stdev, StdevP, Var and VarP go through it too.
bool VarianceFromSpread(double spread, int64_t count, bool sample, bool squareRoot, double& result);

// Pop every argument of the call, last first, and give the spread D and the
// count n of the values that count for the plain variance family and for the
// A-forms.
void CollectVarianceSums(double& spread, int64_t& count);
void CollectVarianceSumsA(double& spread, int64_t& count);

void FnVar();
void FnVarP();
void FnStdev();
void FnStdevP();
void FnVarA();
void FnVarpA();
void FnStdevA();
void FnStdevpA();
// sum / count; #DIV/0! when nothing counted.
void FnAverageA();
// The greatest (least) counted value; 0 when none.
void FnMaxA();
void FnMinA();

void FnMedian();
// The value of the longest run of equal numbers; among runs of one length the
// larger value, so that numbers that all differ give the largest one.
void FnMode();
void FnDevsq();
void FnAvedev();
void FnKurt();
void FnSkew();
// n / Σ(1/x) and the n-th root of Πx (through logarithms, so that no product
// overflows); 0 when nothing counted, #NUM! for a value <= 0.
void FnHarmean();
void FnGeomean();

// Rank(number, reference, [order]): the 1-based position of the number among
// the reference's numbers, largest first when order is 0 (the default),
// smallest first otherwise; 0 when the number is not among them, 1 when the
// reference holds one number.
void FnRank();
// Large(reference, k), Small(reference, k): the k-th largest (smallest).
void FnLarge();
void FnSmall();
// Percentile(reference, k), 0 <= k <= 1.
void FnPercentile();
// Percentrank(reference, x, [significance]): truncated to `significance`
// decimals (3 by default, at least 1); #N/A for x outside the numbers.
void FnPercentrank();
// Trimmean(reference, percent), 0 <= percent <= 1.
void FnTrimmean();

// Σ of element-wise products: the cells of equal-sized references paired by
// their position row after row, whatever their shapes; a cell that is not a
// Number makes its product 0, an error value is the result at once.
void FnSumproduct();
void FnSumsq();
// Σ(x - y)², Σ(x² - y²), Σ(x² + y²) over the pairs of two references (by
// their order among non-empty cells), a reference of one number and a number,
// or two numbers; #N/A for unequal counts.
void FnSumxmy2();
void FnSumx2my2();
void FnSumx2py2();
