#include "model/auto_filter.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "formula/recalc_chain.h"
#include "model/cell_input.h"
#include "model/compare_values.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/sheet.h"

namespace {

// Room for the display text of any cell value (the longest string a value
// can hold, with its terminator).
constexpr int kFilterDisplayTextCapacity = 2048;

using CriterionText = wchar_t[kFilterTextMaxLength + 1];

void UpperCaseInPlace(wchar_t* text) {
    size_t length = std::wcslen(text);
    if (length) CharUpperBuffW(text, static_cast<DWORD>(length));
}

// The text of a condition as it is applied: cut to 99 characters, and a
// leading "=" replaced by a blank so that the text is read as a value and
// never compiled as a formula.
void PrepareCriterionText(const wchar_t* source, CriterionText& out) {
    out[0] = L'\0';
    if (source) {
        size_t length = std::min<size_t>(std::wcslen(source), kFilterTextMaxLength);
        std::wmemcpy(out, source, length);
        out[length] = L'\0';
    }
    if (out[0] == L'=') out[0] = L' ';
}

}  // namespace

bool AutoFilter::TestCondition(const CellValue& value, const CellValue& criterion, const wchar_t* text,
                               const wchar_t* pattern, int32_t op) {
    if (op == kFilterOpNone) return true;
    if (op >= kFilterOpEqual && op <= kFilterOpLastValueOperator) {
        int32_t order = CompareValues(&value, &criterion, false, false);
        switch (op) {
            case kFilterOpEqual: return order == 0;
            case kFilterOpNotEqual: return order != 0;
            case kFilterOpGreater: return order >= 1;
            case kFilterOpGreaterOrEqual: return order >= 0;
            case kFilterOpLess: return order < 0;
            default: return order < 1;  // kFilterOpLessOrEqual
        }
    }
    if (op < kFilterOpBeginsWith || op > kFilterOpNotContains) return false;
    if (!text) text = L"";
    if (!pattern) pattern = L"";
    // Only the first occurrence counts, also for "ends with": ABAB does not
    // end with AB by this test. The empty pattern occurs at the start of
    // every text, the empty one included (not every run-time library's
    // wcsstr finds it there).
    const wchar_t* found = *pattern ? std::wcsstr(text, pattern) : text;
    bool atEnd = found && found + std::wcslen(pattern) == text + std::wcslen(text);
    switch (op) {
        case kFilterOpBeginsWith: return found == text;
        case kFilterOpNotBeginsWith: return found != text;
        case kFilterOpEndsWith: return atEnd;
        case kFilterOpNotEndsWith: return !atEnd;
        case kFilterOpContains: return found != nullptr;
        default: return found == nullptr;  // kFilterOpNotContains
    }
}

// --- Sheet --------------------------------------------------------------------------

void Sheet::ApplyAutoFilter() {
    const CellRange range = autoFilter.range;
    for (int32_t row = range.firstRow + 1; row <= range.lastRow; ++row)
        if (IsRowHidden(row)) SetRowHidden(row, false);  // an absent row is never hidden
    if (autoFilter.on) {
        for (int32_t i = 0; i < autoFilter.criteria.GetSize(); ++i) ApplyColumnCriteria(range.firstCol + i);
    }
    RecalculationChain::RecalculateAll();
}

void Sheet::ApplyColumnCriteria(int32_t column) {
    const FilterCriteria* entry = autoFilter.GetColumnCriteria(column);
    if (!entry) return;
    const int32_t firstRow = autoFilter.range.firstRow + 1;
    const int32_t lastRow = autoFilter.range.lastRow;
    if (firstRow > lastRow) return;

    switch (entry->kind) {
        case kFilterBlanks:
        case kFilterNonBlanks: {
            const bool keepBlanks = entry->kind == kFilterBlanks;
            for (int32_t row = firstRow; row <= lastRow; ++row) {
                bool blank = GetValueType(column, row) == kValueEmpty;
                if (blank != keepBlanks) SetRowHidden(row, true);
            }
            return;
        }
        case kFilterTop: {
            // The rows in the order in which they would be chosen one by one:
            // best value first, and among equal values the later row first
            // (a later row replaces the kept one when it compares equal).
            // Listing the rows bottom-up and sorting stably gives that order.
            const int32_t count = lastRow - firstRow + 1;
            GrowableArray<int32_t> order;
            if (!order.SetSize(count)) return;  // error 15: nothing hidden
            for (int32_t i = 0; i < count; ++i) order[i] = lastRow - i;
            const bool largest = entry->largest != 0;
            // Blank cells count as smaller than any value for the largest
            // values and as larger for the smallest: CompareCells puts them
            // last in the direction asked.
            std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
                int32_t c = CompareCells(column, a, column, b, !largest, false);
                return largest ? c > 0 : c < 0;
            });
            const int32_t keep = std::clamp(entry->topCount, 0, count);
            for (int32_t i = keep; i < count; ++i) SetRowHidden(order[i], true);
            return;
        }
        case kFilterCustom:
            break;
        default:
            return;  // all, or an unknown kind: no criterion
    }

    CriterionText text1, text2;
    PrepareCriterionText(entry->text1, text1);
    PrepareCriterionText(entry->text2, text2);
    const CellPosition origin{static_cast<uint16_t>(autoFilter.range.firstRow), static_cast<uint16_t>(column),
                              static_cast<uint16_t>(index)};
    CellValue value1{}, value2{};
    value1.SetEmpty();
    value2.SetEmpty();
    bool parsed = ParseCellInput(value1, text1, origin, nullptr, false) &&
                  ParseCellInput(value2, text2, origin, nullptr, false);
    if (parsed) {
        const int32_t op1 = entry->operator1, op2 = entry->operator2;
        const bool join = entry->joinAnd != 0;
        const bool textTests = op1 > kFilterOpLastValueOperator || op2 > kFilterOpLastValueOperator;
        if (textTests) {
            UpperCaseInPlace(text1);
            UpperCaseInPlace(text2);
        }
        wchar_t display[kFilterDisplayTextCapacity];
        display[0] = L'\0';
        for (int32_t row = firstRow; row <= lastRow; ++row) {
            CellValue value;
            GetValue(column, row, value);
            if (textTests) {
                GetDisplayText(column, row, display, kFilterDisplayTextCapacity);
                UpperCaseInPlace(display);
            }
            bool pass = AutoFilter::TestCondition(value, value1, display, text1, op1);
            if (op2 != kFilterOpNone) {
                if (join)
                    pass = pass && AutoFilter::TestCondition(value, value2, display, text2, op2);
                else
                    pass = pass || AutoFilter::TestCondition(value, value2, display, text2, op2);
            }
            if (!pass) SetRowHidden(row, true);
        }
    }
    // A criterion that did not parse hides nothing; its error stays pending.
    CellValue::Release(value1, true);
    CellValue::Release(value2, true);
}

void Sheet::RemoveAutoFilter() {
    autoFilter.on = 0;
    ApplyAutoFilter();
    autoFilter.Clear();
}

bool Sheet::IsRowFilteredOut(int32_t row) const {
    return autoFilter.on && row >= autoFilter.range.firstRow && row <= autoFilter.range.lastRow &&
           IsRowHidden(row);
}
