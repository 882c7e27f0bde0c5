/*
 * Computes the list functions in one pass over the arguments, each handler keeping its running
 * totals in locals that a visitor lambda updates. The shared walk takes arguments off the value
 * stack, last one first, and hands over one value at a time. An error value does not stop the
 * walk: it is parked in the evaluator's pending error, which is checked once the walk has emptied
 * the arguments. Each handler then leaves a single entry on the stack, either the result or that
 * error.
 */
#include "functions/aggregate_functions.h"

#include <cstdint>

namespace {

// An error value met among the arguments becomes the pending error,
// replacing any met before it.
inline void NoteError(const CellValue& value) { SetPendingError(value.GetInt()); }

// Pushes the result unless an error is pending, in which case that is pushed.
void PushResult(double value, bool asDateTime) {
    // The failed check has already pushed the error as the result, so pushing a number too would
    // leave an extra entry.
    if (!CheckPendingError()) return;
    if (asDateTime)
        PushDateTime(value);
    else
        PushNumber(value);
}

// Max and Min: `Better(a, b)` tells whether a replaces the running value b.
template <bool (*Better)(double, double)>
void PushExtreme() {
    bool any = false, sawDateTime = false;
    double best = 0;
    WalkListValues([&](const CellValue& value) {
        switch (value.type) {
            case kValueDateTime:
                sawDateTime = true;
                [[fallthrough]];
            case kValueNumber: {
                double number = value.GetDouble();
                // The first number is taken unconditionally: for Max of -5 and -3, the initial 0
                // would otherwise beat both.
                if (!any || Better(number, best)) best = number;
                any = true;
                break;
            }
            case kValueError:
                NoteError(value);
                break;
            default:
                break;
        }
    });
    PushResult(best, sawDateTime);
}

bool Greater(double a, double b) { return a > b; }
bool Less(double a, double b) { return a < b; }

}  // namespace

void FnCount() {
    int64_t count = 0;
    // Errors are not noted here, so 3, #DIV/0! and 4 count as 2.
    WalkListValues([&count](const CellValue& value) { count += value.type == kValueNumber; });
    PushResult(static_cast<double>(count), false);
}

void FnCountA() {
    int64_t count = 0;
    // The test matters for ranges too, since a formula cell whose cached result is Empty is still
    // visited.
    WalkListValues([&count](const CellValue& value) { count += value.type != kValueEmpty; });
    PushResult(static_cast<double>(count), false);
}

void FnSum() {
    double sum = 0;
    bool sawDateTime = false;
    WalkListArguments(
        [&](const CellValue& value) {
            switch (value.type) {
                case kValueDateTime:
                    sawDateTime = true;
                    [[fallthrough]];
                case kValueNumber:
                    sum += value.GetDouble();
                    break;
                case kValueError:
                    NoteError(value);
                    break;
                default:
                    break;
            }
        },
        [&sum] {
            // A single value counts as a number: texts parsed, logical values
            // 1 or 0; an error or a text that is no number becomes pending.
            double number = 0;
            // On an error value PopNumber leaves the 0 in place. Its returned type is ignored, so
            // a single DateTime argument adds its value without making the sum a DateTime.
            PopNumber(number);
            sum += number;
        });
    PushResult(sum, sawDateTime);
}

void FnProduct() {
    double product = 1;
    bool any = false;
    WalkListValues([&](const CellValue& value) {
        if (value.type == kValueNumber) {
            product *= value.GetDouble();
            any = true;
        } else if (value.type == kValueError) {
            NoteError(value);
        }
    });
    // Without the flag, a list holding no Number would give the starting 1.
    PushResult(any ? product : 0, false);
}

void FnAverage() {
    double sum = 0;
    int64_t count = 0;
    bool sawDateTime = false;
    WalkListValues([&](const CellValue& value) {
        switch (value.type) {
            case kValueDateTime:
                sawDateTime = true;
                [[fallthrough]];
            case kValueNumber:
                sum += value.GetDouble();
                ++count;
                break;
            case kValueError:
                NoteError(value);
                break;
            default:
                break;
        }
    });
    // Checked before the count, so a list holding nothing but an error shows that error and not
    // #DIV/0!.
    if (!CheckPendingError()) return;
    if (count == 0) {
        PushError(kCellErrorDiv0);
        return;
    }
    PushResult(sum / static_cast<double>(count), sawDateTime);
}

void FnMax() { PushExtreme<Greater>(); }
void FnMin() { PushExtreme<Less>(); }
