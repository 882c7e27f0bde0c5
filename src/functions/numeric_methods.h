// The rate searches of the financial functions: Newton's method on the
// annuity residual (Rate) and on the net present value of a list of cash
// flows (Irr). Both are pure functions of doubles with a fixed step limit, so
// a search that cannot converge fails after a few dozen evaluations.
#pragma once
#include <cstdint>

// Newton steps that SolveRate may take after its first one before it gives
// up; the tolerance on two successive estimates.
constexpr int32_t kRateMaxSteps = 20;
constexpr double kRateTolerance = 1e-7;

// The rate at which TvmResidual(rate, nper, pmt, pv, fv, type) is 0, by
// Newton's method from `guess`. Succeeds when two successive estimates come
// within 1e-7 of each other within the first 21 steps and the estimate is a
// finite number; the last estimate is returned either way, after one more
// step on success that brings it to the precision of a double.
double SolveRate(double nper, double pmt, double pv, double fv, double type, double guess, bool* success);

// Newton steps SolveInternalRate may take; its tolerance.
constexpr int32_t kInternalRateMaxSteps = 20;
constexpr double kInternalRateTolerance = 1e-7;

// The rate r at which sum over k of flows[k] / (1 + r)^k is 0 (the first flow
// undiscounted), by Newton's method on the discount factor x = 1/(1 + r)
// starting at 1/(1 + guess); a guess of exactly -1 starts from -1.1.
// Converges when a step moves x by no more than 1e-7 relative to x and the
// polynomial's value at x is below 1e-7 times the largest flow (at least 1,
// so that flows of any size can meet it). Fails without flows, or when 20
// steps do not converge, or when the result is not a finite number.
double SolveInternalRate(const double* flows, int32_t count, double guess, bool* success);
