#include "functions/financial_functions.h"

#include <cmath>
#include <cstdint>

#include "formula/evaluator_state.h"
#include "formula/value_stack.h"
#include "functions/numeric_methods.h"
#include "model/cell_value.h"
#include "model/range_iterator.h"

// --- The time-value core ---------------------------------------------------------------

namespace {

// p = (1 + rate)^nper and p - 1. For rates above -1 both come from
// nper·ln(1 + rate) taken without forming 1 + rate, which would drop the
// rate's last digits (a monthly rate of 0.004 keeps only 14 of its 16) and
// with them as many digits of every result.
struct Growth {
    double p;
    double pMinus1;
};

Growth GrowthOver(double rate, double nper) {
    if (rate > -1) {
        double exponent = nper * std::log1p(rate);
        return Growth{std::exp(exponent), std::expm1(exponent)};
    }
    double p = std::pow(1 + rate, nper);
    return Growth{p, p - 1};
}

}  // namespace

double TvmFutureValue(double rate, double nper, double pmt, double pv, double type) {
    if (rate == 0) return -(pv + nper * pmt);
    Growth g = GrowthOver(rate, nper);
    return -((1 + rate * type) * (pmt / rate) * g.pMinus1 + g.p * pv);
}

double TvmPresentValue(double rate, double nper, double pmt, double fv, double type) {
    if (rate == 0) return -fv - nper * pmt;
    Growth g = GrowthOver(rate, nper);
    return -((1 + rate * type) * (pmt / rate) * g.pMinus1 + fv) / g.p;
}

double TvmPayment(double rate, double nper, double pv, double fv, double type) {
    if (rate == 0) return -(pv + fv) / nper;
    Growth g = GrowthOver(rate, nper);
    return -((g.p * pv + fv) * rate) / ((1 + rate * type) * g.pMinus1);
}

double TvmPeriods(double rate, double pmt, double pv, double fv, double type) {
    if (rate == 0) return -(pv + fv) / pmt;
    double z = 1 / ((1 + rate * type) * (pmt / rate));
    double periodLog = rate > -1 ? std::log1p(rate) : std::log(1 + rate);
    return std::log((1 - z * fv) / (1 + z * pv)) / periodLog;
}

double TvmInterestPayment(double rate, double per, double nper, double pv, double fv, double type) {
    double pmt = TvmPayment(rate, nper, pv, fv, type);
    if (type == 0) return rate * TvmFutureValue(rate, per - 1, pmt, pv, 0);
    // Payments at the start: the first is made before any interest accrues;
    // a later one pays the interest of the period before it, on the balance
    // left after the payment made at that period's start.
    if (per == 1) return 0;
    return rate * (TvmFutureValue(rate, per - 2, pmt, pv, 1) - pmt);
}

double TvmPrincipalPayment(double rate, double per, double nper, double pv, double fv, double type) {
    return TvmPayment(rate, nper, pv, fv, type) - TvmInterestPayment(rate, per, nper, pv, fv, type);
}

double TvmResidual(double rate, double nper, double pmt, double pv, double fv, double type) {
    // At rate 0 the annuity factor (p - 1)/rate is 0/0; its limit is nper.
    if (rate == 0) return nper * pmt + pv + fv;
    Growth g = GrowthOver(rate, nper);
    return (g.pMinus1 / rate) * (1 + rate * type) * pmt + g.p * pv + fv;
}

double TvmResidualDerivative(double rate, double nper, double pmt, double pv, double /*fv*/, double type) {
    if (rate == 0) return pmt * (nper * (nper - 1) / 2 + nper * type) + nper * pv;
    // (1 + rate)·q is p.
    double q = GrowthOver(rate, nper - 1).p;
    Growth g = GrowthOver(rate, nper);
    return (nper * rate * q - g.pMinus1) * (1 + rate * type) * pmt / (rate * rate) +
           (g.pMinus1 / rate) * pmt * type + q * nper * pv;
}

namespace {

// Most arguments a call can carry (its count is a byte).
constexpr int32_t kMaxCallArguments = 256;
// Cash flows Irr keeps; one more makes its result #NUM!.
constexpr int32_t kIrrMaxFlows = 99;
// Numbers Mirr takes at most.
constexpr int64_t kMirrMaxNumbers = 7999;
// Periods Ddb walks one by one; beyond them it takes the closed form.
constexpr double kDdbLoopLimit = 100000;

// Pops the running call's arguments as numbers into args[0 .. count - 1]
// (args[i] the i-th argument), last first; the arguments the call leaves
// out keep the defaults the caller put there. False when an error is
// pending, which has then been pushed as the result.
bool PopNumberArguments(double* args, int32_t maxCount) {
    int32_t given = g_evaluator.argumentCount;
    if (given > maxCount) {
        DropValues(given - maxCount);
        given = maxCount;
    }
    for (int32_t i = given - 1; i >= 0; --i) PopNumber(args[i]);
    return CheckPendingError();
}

inline double NormalizedType(double type) { return type == 0 ? 0 : 1; }

// Walks the Numbers of a reference argument on top of the stack, which is
// popped: each Number goes to `number(double)`, an error value becomes the
// pending error (the last one met wins), everything else is skipped. False,
// with the value removed, when the argument is no reference; an error value
// given directly then becomes pending too.
template <class OnNumber>
bool WalkReferenceNumbers(OnNumber&& number) {
    RangeIterator cells;
    if (!PopRangeIterator(cells)) {
        CellValue value;
        PopRawValue(value);
        if (value.type == kValueError) SetPendingError(value.GetInt());
        CellValue::Release(value, true);
        return false;
    }
    CellValue value;
    while (cells.NextValue(value)) {
        if (value.type == kValueNumber)
            number(value.GetDouble());
        else if (value.type == kValueError)
            SetPendingError(value.GetInt());
    }
    return true;
}

}  // namespace

// --- The time-value family -----------------------------------------------------------

void FnFv() {
    double a[5] = {0, 0, 0, 0, 0};  // rate, nper, pmt, pv, type
    if (!PopNumberArguments(a, 5)) return;
    PushNumber(TvmFutureValue(a[0], a[1], a[2], a[3], NormalizedType(a[4])));
}

void FnPv() {
    double a[5] = {0, 0, 0, 0, 0};  // rate, nper, pmt, fv, type
    if (!PopNumberArguments(a, 5)) return;
    PushNumber(TvmPresentValue(a[0], a[1], a[2], a[3], NormalizedType(a[4])));
}

void FnPmt() {
    double a[5] = {0, 0, 0, 0, 0};  // rate, nper, pv, fv, type
    if (!PopNumberArguments(a, 5)) return;
    PushNumber(TvmPayment(a[0], a[1], a[2], a[3], NormalizedType(a[4])));
}

void FnNper() {
    double a[5] = {0, 0, 0, 0, 0};  // rate, pmt, pv, fv, type
    if (!PopNumberArguments(a, 5)) return;
    PushNumber(TvmPeriods(a[0], a[1], a[2], a[3], NormalizedType(a[4])));
}

void FnIPmt() {
    double a[6] = {0, 0, 0, 0, 0, 0};  // rate, per, nper, pv, fv, type
    if (!PopNumberArguments(a, 6)) return;
    PushNumber(TvmInterestPayment(a[0], a[1], a[2], a[3], a[4], NormalizedType(a[5])));
}

void FnPPmt() {
    double a[6] = {0, 0, 0, 0, 0, 0};  // rate, per, nper, pv, fv, type
    if (!PopNumberArguments(a, 6)) return;
    PushNumber(TvmPrincipalPayment(a[0], a[1], a[2], a[3], a[4], NormalizedType(a[5])));
}

void FnRate() {
    double a[6] = {0, 0, 0, 0, 0, 0.1};  // nper, pmt, pv, fv, type, guess
    if (!PopNumberArguments(a, 6)) return;
    bool converged = false;
    const double type = NormalizedType(a[4]);
    double rate = SolveRate(a[0], a[1], a[2], a[3], type, a[5], &converged);
    // Without a guess of the user's, the default 10% is far from the answer
    // of long loans (a 360-month mortgage needs more steps than the search
    // may take from there): try a few guesses nearer to usual rates before
    // giving up. A guess the user gave is kept to, as it was.
    if (!converged && g_evaluator.argumentCount < 6) {
        for (double guess : {0.01, 0.001, -0.001}) {
            rate = SolveRate(a[0], a[1], a[2], a[3], type, guess, &converged);
            if (converged) break;
        }
    }
    if (converged)
        PushNumber(rate);
    else
        PushError(kCellErrorNum);
}

// --- Cash flows -------------------------------------------------------------------------

void FnNpv() {
    // The arguments are read in the order written: take them all off the
    // stack (args[0] the last), then hand each back to the pops in turn.
    int32_t count = g_evaluator.argumentCount;
    if (count > kMaxCallArguments) {
        DropValues(count - kMaxCallArguments);
        count = kMaxCallArguments;
    }
    CellValue args[kMaxCallArguments];
    for (int32_t i = 0; i < count; ++i) PopRawValue(args[i]);

    double rate = 0;
    if (count > 0) {
        PushValue(args[count - 1]);
        PopNumber(rate);
    }
    double factor = 1, sum = 0;
    auto discount = [&](double flow) {
        factor *= 1 + rate;
        sum += flow / factor;
    };
    for (int32_t i = count - 2; i >= 0; --i) {
        CellValue& arg = args[i];
        if (arg.type >= kValueCellRef && arg.type <= kValueAreaRef3D) {
            PushValue(arg);
            WalkReferenceNumbers(discount);
        } else {
            if (arg.type == kValueNumber)
                discount(arg.GetDouble());
            else if (arg.type == kValueError)
                SetPendingError(arg.GetInt());
            CellValue::Release(arg, true);
        }
    }
    if (!CheckPendingError()) return;
    if (rate == -1)
        PushError(kCellErrorDiv0);
    else
        PushNumber(sum);
}

void FnIrr() {
    double guess = 0.1;
    if (g_evaluator.argumentCount >= 2) {
        if (g_evaluator.argumentCount > 2) DropValues(g_evaluator.argumentCount - 2);
        PopNumber(guess);
    }
    double flows[kIrrMaxFlows + 1];
    int64_t met = 0;
    if (g_evaluator.argumentCount >= 1) {
        WalkReferenceNumbers([&](double flow) {
            if (met < kIrrMaxFlows) flows[met] = flow;
            ++met;
        });
    }
    if (!CheckPendingError()) return;
    bool converged = false;
    double rate = 0;
    if (met <= kIrrMaxFlows) rate = SolveInternalRate(flows, static_cast<int32_t>(met), guess, &converged);
    if (converged)
        PushNumber(rate);
    else
        PushError(kCellErrorNum);
}

void FnMirr() {
    double a[3] = {0, 0, 0};  // values (not popped here), finance rate, reinvestment rate
    int32_t given = g_evaluator.argumentCount;
    if (given > 3) {
        DropValues(given - 3);
        given = 3;
    }
    for (int32_t i = given - 1; i >= 1; --i) PopNumber(a[i]);
    const double finance = 1 + a[1], reinvest = 1 + a[2];

    // The present values of the positive flows at the reinvestment rate and
    // of the negative ones at the finance rate, flow i discounted by i
    // periods (i from 1); a sum whose 1 + rate is 0 stays 0.
    double positive = 0, negative = 0;
    int64_t numbers = 0;
    bool isReference = given >= 1 && WalkReferenceNumbers([&](double flow) {
        ++numbers;
        if (numbers > kMirrMaxNumbers) return;
        double periods = static_cast<double>(numbers);
        if (flow > 0 && reinvest != 0) positive += flow / std::pow(reinvest, periods);
        if (flow < 0 && finance != 0) negative += flow / std::pow(finance, periods);
    });
    // This test replaces any error met in the rates or the values.
    if (!isReference || numbers < 2 || numbers > kMirrMaxNumbers) {
        g_evaluator.pendingError = 0;
        PushError(kCellErrorNum);
        return;
    }
    if (!CheckPendingError()) return;
    double outlay = negative * finance;
    if (outlay == 0) {
        // Nothing was invested: the rate of return is undefined.
        PushError(kCellErrorDiv0);
        return;
    }
    double n = static_cast<double>(numbers);
    double growth = -std::pow(reinvest, n) * positive / outlay;
    if (!std::isfinite(growth) && reinvest > 0 && positive > 0) {
        // Over thousands of periods (1 + rate)^n overflows although the
        // result does not: take the root of the product through logarithms.
        double logGrowth = n * std::log(reinvest) + std::log(positive) - std::log(-outlay);
        PushNumber(std::exp(logGrowth / (n - 1)) - 1);
        return;
    }
    PushNumber(std::pow(growth, 1 / (n - 1)) - 1);
}

// --- Depreciation ----------------------------------------------------------------------

void FnSln() {
    double a[3] = {0, 0, 0};  // cost, salvage, life
    if (!PopNumberArguments(a, 3)) return;
    if (a[2] == 0) {
        PushError(kCellErrorDiv0);
        return;
    }
    PushNumber((a[0] - a[1]) / a[2]);
}

void FnSyd() {
    double a[4] = {0, 0, 0, 0};  // cost, salvage, life, per
    if (!PopNumberArguments(a, 4)) return;
    const double cost = a[0], salvage = a[1], life = a[2], per = a[3];
    if (!(life > 0) || !(per <= life) || !(per >= 0) || !(salvage >= 0)) {
        PushError(kCellErrorNum);
        return;
    }
    PushNumber((cost - salvage) * (life - per + 1) * 2 / ((life + 1) * life));
}

namespace {

// The declining-balance depreciation of period floor(period) (>= 1): each
// period writes off value*factor/life, and the value never falls below the
// salvage value. Long lives are not walked period by period: past the loop
// limit the value before the last period comes from the closed form.
double DecliningBalanceDepreciation(double cost, double salvage, double life, double period, double factor) {
    const double periods = std::floor(period);
    double d = 0;
    if (periods <= kDdbLoopLimit) {
        double value = cost;
        for (double k = 1; k <= periods; ++k) {
            d = (1 / life) * value * factor;
            value -= d;
            if (value < salvage) {
                d -= salvage - value;
                value = salvage;
            }
            if (d < 0) d = 0;
        }
        return d;
    }
    const double rate = (1 / life) * factor;
    // A rate of 1 or more brings the value to the salvage value in the first
    // period; nothing is left for later ones.
    if (rate >= 1) return 0;
    // (1 - rate)^(periods - 1) through log1p: a tiny rate would lose its
    // digits in 1 - rate, which the long power multiplies.
    double value = cost * std::exp((periods - 1) * std::log1p(-rate));
    if (value <= salvage) return 0;
    d = value * rate;
    value -= d;
    if (value < salvage) d -= salvage - value;
    return d < 0 ? 0 : d;
}

}  // namespace

void FnDdb() {
    double a[5] = {0, 0, 0, 0, 2};  // cost, salvage, life, period, factor
    if (!PopNumberArguments(a, 5)) return;
    const double cost = a[0], salvage = a[1], life = a[2], period = a[3], factor = a[4];
    if (!(factor > 0) || !(period > 0) || !(life > 0) || !(salvage >= 0) || !(cost >= 0) || !(life >= period)) {
        PushError(kCellErrorNum);
        return;
    }
    PushNumber(period < 1 ? 0 : DecliningBalanceDepreciation(cost, salvage, life, period, factor));
}
