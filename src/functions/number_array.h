// The number array: the work block of the statistical, financial and test
// functions, 8,000 doubles (64,000 bytes) from the workbook's private heap,
// with the collectors that fill it and the statistics computed on it.
//
// Collectors store the first 8,000 numbers met and count every number met; a
// count outside 1 to 7,999 is a failed collection (#NUM! or #N/A, as each
// function says), so at most 7,999 numbers take part in a result.
//
// The statistics take the array as read-only. Those that need order sort a
// copy of exactly n doubles; when that copy cannot be allocated they set
// error 15 and the pending #NUM!, and return 0.
#pragma once
#include <cstdint>

// Doubles in one number array, and the most numbers that take part.
constexpr int32_t kNumberArraySize = 8000;
constexpr int32_t kNumberArrayBytes = kNumberArraySize * 8;
constexpr int32_t kNumberArrayMaxCount = kNumberArraySize - 1;

// A block of kNumberArraySize doubles; null with error 15 when memory runs out.
double* AllocateNumberArray();
void FreeNumberArray(double* array);

// Stores a number met by a collector: kept while the array has room, counted
// always (the count stops at the int32 limit).
inline void AddToNumberArray(double* array, int32_t& count, double x) {
    if (count < kNumberArraySize) array[count] = x;
    if (count < INT32_MAX) ++count;
}
// Whether a collector's count lets the numbers take part: 1 to 7,999.
inline bool IsUsableNumberCount(int32_t count) { return count >= 1 && count <= kNumberArrayMaxCount; }

// qsort comparators of doubles: CompareAscending gives -1 when a < b, 0 when
// equal, 1 otherwise; CompareDescending -1 when a > b, 0 when equal, 1 otherwise.
int CompareAscending(const void* a, const void* b);
int CompareDescending(const void* a, const void* b);

// --- Collectors --------------------------------------------------------------------

// Pops every argument of the running call, last first: the Numbers of
// references (other cell values skipped, error values pending) and every other
// argument converted with PopNumber (a text parsed, a logical value 1 or 0,
// empty 0, a date its number) are stored in the order met. A value that is no
// finite number makes #NUM! pending. False, with #NUM! pending in place of
// any other error, when the count is 0 or above 7,999.
bool CollectNumbers(double* array, int32_t& count);
// Walks the reference on top of the value stack and pops it: its Numbers are
// added to the array, error values become pending, every other value is
// skipped. False, with the argument left on the stack, when the top is no
// reference.
bool CollectNumbersOfReference(double* array, int32_t& count);

// --- Statistics of the first n numbers -----------------------------------------------

// The mean of numbers held as a shift (the first number) plus an offset, so
// that deviations from it keep the digits of the numbers' spread instead of
// losing them to the numbers' size (1e9 + 0.5 and 1e9 + 2.25 differ by
// exactly 1.75 from their mean's shift).
struct ArrayCentre {
    double shift = 0;
    double offset = 0;

    double Mean() const { return shift + offset; }
    double Deviation(double x) const { return (x - shift) - offset; }
};
// The centre of the first n numbers (all zero when n <= 0).
ArrayCentre CentreOfArray(const double* array, int32_t n);

// Σx / n; 0 when n <= 0. Equal numbers give exactly their value.
double MeanOfArray(const double* array, int32_t n);
double Square(double x);
// The middle number, or the mean of the two middle numbers.
double MedianOfArray(const double* array, int32_t n);
// The 1-based position of the first number equal to x, the numbers sorted
// descending when order is 0 and ascending otherwise; 0 when none is equal.
// With one number the result is 1 whatever x is.
double RankInArray(double x, const double* array, int32_t n, int32_t order);
// Σ(x - mean)².
double DeviationSquaresOfArray(const double* array, int32_t n);
// The sample standard deviation √(Σ(x - mean)² / (n - 1)); 0 when n < 2.
double SampleStdevOfArray(const double* array, int32_t n);
// The sample excess kurtosis; 0 when n < 4 or the deviation is 0.
double KurtosisOfArray(const double* array, int32_t n);
// The sample skewness; 0 when n < 3 or the deviation is 0.
double SkewnessOfArray(const double* array, int32_t n);
// Σ|x - mean| / n; 0 when n <= 0.
double AverageDeviationOfArray(const double* array, int32_t n);
// The value of the longest run of equal numbers; among runs of one length the
// larger value, so numbers that all differ give the largest.
double ModeOfArray(const double* array, int32_t n);
// The k-th largest and k-th smallest number, 1 <= k <= n.
double LargestOfArray(const double* array, int32_t n, int32_t k);
double SmallestOfArray(const double* array, int32_t n, int32_t k);
// floor(a / b) * b; 0 when b is 0.
double RoundDownToMultiple(double a, double b);
// The mean without the e/2 smallest and e/2 largest numbers, e = n * percent
// rounded down to an even count; 0 when that leaves nothing.
double TrimmedMeanOfArray(const double* array, int32_t n, double percent);
// The k-th percentile (0 <= k <= 1), interpolated linearly between the two
// numbers around position (n - 1) * k of the sorted numbers.
double PercentileOfArray(const double* array, int32_t n, double k);
// The rank of x as a fraction of n - 1 among the sorted numbers, interpolated
// between neighbours and truncated (not rounded) to `digits` decimals. Below
// the smallest or above the largest number: the pending #N/A and 0.
double PercentRankOfArray(const double* array, int32_t n, double x, int32_t digits);
