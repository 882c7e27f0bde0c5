// The list functions Count, CountA, Sum, Product, Average, Max and Min, and
// the argument walk they share with the statistical aggregates.
//
// Each takes 1 to 30 arguments. A reference argument contributes the values
// of its non-empty cells (a formula cell its cached result; a 3-D reference
// every sheet of its block); any other argument is a single value. Errors met
// set the pending error, the last one met winning: as arguments are walked
// last first, that is the error of the leftmost erroneous argument.
#pragma once
#include <cstdint>

#include "formula/evaluator_state.h"
#include "formula/value_stack.h"
#include "model/cell_value.h"
#include "model/range_iterator.h"

// Walks every argument of the running list function, taking them from the
// top of the value stack (the last argument first). A reference is popped
// and each value of its cells goes to `rangeValue(const CellValue&)`; those
// values are borrowed from the cells and must not be released. Any other
// argument is left on top of the stack for `scalar()`, which must pop it.
// Nothing is allocated, so the cost is one step per filled cell.
template <class RangeValue, class Scalar>
void WalkListArguments(RangeValue&& rangeValue, Scalar&& scalar) {
    for (int32_t i = 0; i < g_evaluator.argumentCount; ++i) {
        RangeIterator cells;
        if (PopRangeIterator(cells)) {
            CellValue value;
            while (cells.NextValue(value)) rangeValue(value);
        } else {
            scalar();
        }
    }
}

// WalkListArguments for functions that treat a single value as they treat a
// value from a range: `visit(const CellValue&)` sees both, and the single
// value is released afterwards.
template <class Visit>
void WalkListValues(Visit&& visit) {
    WalkListArguments(visit, [&visit] {
        CellValue value;
        PopRawValue(value);
        visit(static_cast<const CellValue&>(value));
        CellValue::Release(value, true);
    });
}

// Count: the Number values (dates, texts, logical values and errors are not
// counted).
void FnCount();
// CountA: every value that is not Empty, errors included.
void FnCountA();
// Sum: the Number and DateTime values of ranges (errors pending, the rest
// ignored) plus every other argument read as a number (a text parsed, a
// logical value 1 or 0). A DateTime when a range gave a DateTime.
void FnSum();
// Product: the Number values (not DateTime); 0 when nothing was multiplied.
void FnProduct();
// Average: sum / count of the Number and DateTime values; #DIV/0! when none.
// A DateTime when one of them was a DateTime.
void FnAverage();
// Max, Min: the greatest (least) Number or DateTime value; 0 when none. A
// DateTime when one of them was a DateTime.
void FnMax();
void FnMin();
