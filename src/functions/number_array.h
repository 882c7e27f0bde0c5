// The number array: the work array of the statistical and test functions, a
// block of 8,000 doubles (64,000 bytes) from the workbook's private heap,
// allocated by a handler and freed before it returns. Collectors store the
// first 8,000 numbers they meet and count every one; a count outside 1 to
// 7,999 makes the result an error, so at most 7,999 numbers take part.
// Helpers of one array of n numbers.
#pragma once
#include <cstdint>

constexpr int32_t kNumberArrayCapacity = 8000;
constexpr int32_t kNumberArrayMaxCount = 7999;

// A new array; null when the private heap is exhausted (error 15 is set).
double* AllocateNumberArray();
void FreeNumberArray(double* array);

// Σx / n; 0 when n <= 0.
double MeanOfArray(const double* array, int32_t n);
// x·x.
double Square(double x);
// Σ(x - mean)².
double DeviationSquaresOfArray(const double* array, int32_t n);
// The sample standard deviation √(Σ(x - mean)² / (n - 1)); 0 when n < 2.
// Taken about the mean, so that numbers with a large common part keep their
// digits.
double SampleStdevOfArray(const double* array, int32_t n);
