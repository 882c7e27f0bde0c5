// The distribution functions, their inverses and the statistical tests of
// the Statistical category.
//
// Each handler pops its arguments last first with PopNumber, returns a
// pending error as its result, tests the domain of its arguments (#NUM!
// when a test fails), and pushes one Number. A result that is not a finite
// number (Fisher(1), a search that cannot converge) is pushed as it is and
// shows as #NUM! at the end of the formula. Optional arguments are popped
// only when the argument count supplies them.
//
// The tests (Ztest, Ftest, Chitest, Prob) gather the Numbers of their
// references into number arrays; error values met there become pending.
#pragma once
#include <cstdint>

// --- Cores of the tests ----------------------------------------------------------

// The two-tailed probability that two samples have the same variance:
// 2·min(P(F > f), P(F < f)) for f the larger sample variance over the
// smaller; 0 when either variance is 0. ka and kb must be at least 2.
double FTestOfArrays(const double* a, int32_t ka, const double* b, int32_t kb);
// The chi-square test of observed numbers against expected ones over the
// first rows × columns of each: P(χ² > Σ (observed - expected)² / expected),
// with (rows - 1)·(columns - 1) degrees of freedom, or columns - 1 for a
// single row and rows - 1 for a single column. False (#DIV/0!) when an
// expected number is 0.
bool ChiTestOfArrays(const double* observed, const double* expected, int32_t rows, int32_t columns,
                     double& result);
// Σ of the probabilities whose x value lies in [low, up].
double ProbabilityInRange(const double* x, const double* probabilities, int32_t n, double low, double up);

// --- Handlers -------------------------------------------------------------------

void FnBetadist();
void FnBetainv();
void FnTdist();
void FnTinv();
void FnFdist();
void FnFinv();
void FnChidist();
void FnChiinv();
void FnNormdist();
void FnNormsdist();
void FnNorminv();
void FnNormsinv();
void FnLognormdist();
void FnLoginv();
void FnStandardize();
void FnConfidence();
void FnGammadist();
void FnGammainv();
void FnGammaln();
void FnExpondist();
void FnWeibull();
void FnBinomdist();
void FnCritbinom();
void FnNegbinomdist();
void FnHypgeomdist();
void FnPoisson();
void FnFisher();
void FnFisherinv();

void FnZtest();
void FnFtest();
void FnChitest();
void FnProb();
