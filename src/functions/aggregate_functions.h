// The list functions Count, CountA, Sum, Product, Average, Max and Min, and
// the argument walk they share with the statistical aggregates.
//
// Each takes 1 to 30 arguments. A reference argument contributes the values
// of its non-empty cells (a formula cell its cached result; a 3-D reference
// every sheet of its block); any other argument is a single value. Errors met
// set the pending error, the last one met winning: as arguments are walked
// last first, that is the error of the leftmost erroneous argument.
#pragma once
#include <algorithm>
#include <cstdint>

#include "formula/evaluator_state.h"
#include "formula/recalc_chain.h"
#include "formula/value_stack.h"
#include "model/cell_value.h"
#include "model/range_iterator.h"

// For a walk not yet stepped over one sheet of this workbook, row after row:
// gives `visit(const CellValue&)` the values that NextValue would give, in the
// same order, read straight from the row records, and returns true. Any other
// walk (a linked book, several sheets, by columns) is left as it is: false.
template <class Visit>
bool VisitOneSheetValues(const RangeIterator& cells, Visit&& visit) {
    const Sheet* own = cells.OwnSheet();
    if (!own || cells.byColumns || cells.nextSheet <= cells.lastSheet) return false;
    const CellRange& range = cells.range;
    const CellValue empty{};
    for (int32_t r = cells.rowIndex; r <= range.lastRow; r = NextRowWithin(*own, r, range.lastRow)) {
        const SheetRow* row = own->GetRow(r);
        if (!row) continue;
        const Cell* slots = row->cells.GetData();
        const int32_t end = std::min<int32_t>(range.lastCol, row->EndColumn() - 1);
        for (int32_t c = std::max<int32_t>(range.firstCol, row->firstColumn); c <= end; ++c) {
            // Read in place: a copy written in two stores and read back as a
            // number across them would stall the processor at every cell.
            const CellValue* value = &slots[c].value;
            if (value->type == kValueEmpty) continue;
            if (value->type == kValueFormula) {
                const FormulaNode* node = value->GetFormula();
                value = node ? &node->cachedValue : &empty;
            }
            visit(*value);
        }
    }
    return true;
}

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
            if (VisitOneSheetValues(cells, rangeValue)) continue;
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
