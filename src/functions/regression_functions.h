// The regression and correlation functions of two series of numbers: the
// least-squares line (Slope, Intercept, Forecast, Steyx), correlation
// (Pearson, Rsq, Correl) and the population covariance (Covar).
//
// Both series are references; the i-th Number of one is paired with the i-th
// Number of the other, by their order among the numbers (texts, logical
// values, dates and empty cells take no part), not by cell position. Series
// of unequal counts, of no numbers or of more than 7,999 give #N/A.
//
// Every sum is taken about the means, so that series far from zero keep
// their digits; a constant series gives exactly zero spread.
#pragma once
#include <cstdint>

// Pops the two arguments on top of the value stack, the last one first: the
// Numbers of the last argument go to `first`, those of the one before it to
// `second` (error values become pending). An argument that is no reference
// makes #VALUE! pending; when the last one is none, both are removed
// unwalked. Unequal counts, or a count of 0 or above 7,999, make #N/A
// pending in place of any other error. n is the count of `first`.
void CollectNumberPairs(double* first, double* second, int32_t& n);

// The line y = a + b·x fitted to the first n pairs (y, x).
// The slope b; when x does not vary, n·Σ(x - mx)(y - my), which is 0.
double SlopeOfArrays(const double* y, const double* x, int32_t n);
// The intercept a = my - mx·b; the mean of y when x does not vary.
double InterceptOfArrays(const double* y, const double* x, int32_t n);
// a + b·x0; when x does not vary, the pending #DIV/0! and 0.
double ForecastLinear(double x0, const double* y, const double* x, int32_t n);
// The standard error of y on the line, √(Σ(y - ŷ)² / (n - 2)); 0 when it
// is not positive and for fewer than 3 pairs.
double SteyxOfArrays(const double* y, const double* x, int32_t n);
// The correlation coefficient; 0 when either series does not vary.
double PearsonOfArrays(const double* a, const double* b, int32_t n);
// The square of the correlation coefficient; 0 when either series does not
// vary.
double RsqOfArrays(const double* y, const double* x, int32_t n);
// Σ(a - ma)·(b - mb) / n.
double CovarianceOfArrays(const double* a, const double* b, int32_t n);
// The covariance over the two population deviations, with no test for a
// series that does not vary (that gives a number that is not finite).
double CorrelationOfArrays(const double* a, const double* b, int32_t n);

// Slope(seriesY, seriesX), Intercept, Steyx, Rsq; Pearson(reference1,
// reference2), Correl, Covar.
void FnSlope();
void FnIntercept();
void FnSteyx();
void FnPearson();
void FnRsq();
void FnCorrel();
void FnCovar();
// Forecast(x, seriesY, seriesX); #VALUE! when a series is no reference.
void FnForecast();
