#include "functions/numeric_methods.h"

#include <cmath>

#include "functions/financial_functions.h"

double SolveRate(double nper, double pmt, double pv, double fv, double type, double guess, bool* success) {
    auto step = [&](double rate) {
        return rate - TvmResidual(rate, nper, pmt, pv, fv, type) /
                          TvmResidualDerivative(rate, nper, pmt, pv, fv, type);
    };
    double previous = guess;
    double estimate = step(previous);
    int32_t steps = 0;
    while (std::fabs(estimate - previous) > kRateTolerance && steps <= kRateMaxSteps) {
        previous = estimate;
        estimate = step(estimate);
        ++steps;
    }
    // A non-finite estimate ends the loop too (its difference compares
    // false) but is no answer.
    const bool converged = steps <= kRateMaxSteps && std::isfinite(estimate);
    if (converged) {
        // The last step moved the estimate by up to the tolerance, so its
        // last digits are still off: one more step, which can only move it
        // by far less, takes it to the precision of a double.
        double polished = step(estimate);
        if (std::fabs(polished - estimate) <= kRateTolerance) estimate = polished;
    }
    if (success) *success = converged;
    return estimate;
}

double SolveInternalRate(const double* flows, int32_t count, double guess, bool* success) {
    if (success) *success = false;
    if (!flows || count <= 0) return 0;

    // The value of the polynomial at the root is only as exact as its
    // largest terms allow, so the test on it scales with the flows.
    double scale = 1;
    for (int32_t k = 0; k < count; ++k) scale = std::fmax(scale, std::fabs(flows[k]));
    const double valueTolerance = kInternalRateTolerance * scale;

    if (guess == -1) guess = -1.1;
    double x = 1 / (1 + guess);
    for (int32_t iteration = 0; iteration < kInternalRateMaxSteps; ++iteration) {
        // Horner's scheme from the last flow down: value P(x) = sum of
        // flows[k]*x^k and, alongside, its derivative.
        double value = 0, derivative = 0;
        for (int32_t k = count - 1; k >= 1; --k) {
            value = value * x + flows[k];
            derivative = derivative * x + value;
        }
        value = value * x + flows[0];

        double delta = value / derivative;
        double next = x - delta;
        if (2 * std::fabs(delta) / (std::fabs(x) + std::fabs(next)) <= kInternalRateTolerance &&
            std::fabs(value) < valueTolerance) {
            double rate = 1 / next - 1;
            if (success) *success = std::isfinite(rate);
            return rate;
        }
        x = next;
    }
    return 0;
}
