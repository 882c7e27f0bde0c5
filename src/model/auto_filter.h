// The auto filter: a block of a sheet whose first row holds headings and
// whose data rows below are hidden when their values in chosen columns fail
// a criterion. Filtering only sets and clears the hidden flag of rows; it
// changes no value and is not recorded in the undo history.
//
// Each sheet owns one AutoFilter (Sheet::autoFilter). The operations that
// hide and show rows are the sheet's (Sheet::ApplyAutoFilter,
// Sheet::ApplyColumnCriteria, Sheet::RemoveAutoFilter) and the test of one
// condition (AutoFilter::TestCondition) are defined with the editing actions
// in actions/auto_filter.cpp; the records' own bookkeeping is here.
#pragma once
#include <cstdint>

#include "model/cell_ref.h"
#include "model/cell_value.h"
#include "model/growable_array.h"

enum FilterKind : int32_t {
    kFilterAll = 0,        // no criterion
    kFilterTop = 1,        // the N largest or smallest values
    kFilterBlanks = 2,
    kFilterNonBlanks = 3,
    kFilterCustom = 4,     // one or two conditions joined by And or Or
};

enum FilterOperator : int32_t {
    kFilterOpNone = 0,
    kFilterOpEqual = 1,              // "="
    kFilterOpNotEqual = 2,           // "<>"
    kFilterOpGreater = 3,            // ">"
    kFilterOpGreaterOrEqual = 4,     // ">="
    kFilterOpLess = 5,               // "<"
    kFilterOpLessOrEqual = 6,        // "<="
    kFilterOpBeginsWith = 7,
    kFilterOpNotBeginsWith = 8,
    kFilterOpEndsWith = 9,
    kFilterOpNotEndsWith = 10,
    kFilterOpContains = 11,
    kFilterOpNotContains = 12,
    kFilterOpLastValueOperator = kFilterOpLessOrEqual,  // above it the tests work on texts
};

// The criterion of one column. A new array element is all zero; Reset gives
// the defaults of a column without a criterion. The two texts are owned
// copies from the ordinary allocator (MemAlloc), null when absent.
struct FilterCriteria {
    int32_t kind = kFilterAll;
    int32_t topCount = 0;   // N for kFilterTop
    int32_t largest = 0;    // kFilterTop: 1 the N largest values, 0 the N smallest
    int32_t operator1 = kFilterOpNone;
    int32_t joinAnd = 0;    // 1: both conditions must hold; 0: either
    int32_t operator2 = kFilterOpNone;  // kFilterOpNone: no second condition
    wchar_t* text1 = nullptr;
    wchar_t* text2 = nullptr;

    // Kind all, top 10 largest, first operator "=", And, no second operator,
    // no texts. The texts are not freed: call FreeTexts first when they are owned.
    void Reset();
    void FreeTexts();
    // Replaces text 1 or 2 by a copy of the text (none for null or empty).
    // False with error 15 when the copy cannot be allocated; the old text is
    // then kept.
    bool SetText1(const wchar_t* text) { return ReplaceText(text1, text); }
    bool SetText2(const wchar_t* text) { return ReplaceText(text2, text); }

private:
    static bool ReplaceText(wchar_t*& slot, const wchar_t* text);
};

// An ordinary-allocator copy of a text; null for null or empty, and null with
// error 15 when memory runs out.
wchar_t* CopyFilterText(const wchar_t* text);

struct AutoFilter {
    int32_t on = 0;
    CellRange range = {};  // first row: headings; the rows below: data rows
    GrowableArray<FilterCriteria> criteria;  // entry i is column range.firstCol + i

    AutoFilter() = default;
    ~AutoFilter() { Clear(); }
    AutoFilter(const AutoFilter&) = delete;
    AutoFilter& operator=(const AutoFilter&) = delete;

    // Stores the range, gives every column of it a reset criterion and turns
    // the filter on; no row is hidden yet. Criteria held before are freed.
    // False, with the filter off, when the range is not a block of the sheet
    // (corners out of order or outside it) or memory runs out (error 15).
    bool Create(const CellRange& newRange);
    // Stores an entry in the slot of a sheet column; the filter takes over
    // the entry's texts and frees those the slot held. False for a column
    // outside the filter's columns: the entry's texts are freed then.
    bool SetColumnCriteria(int32_t column, const FilterCriteria& entry);
    // The entry of a sheet column, or null outside the filter's columns.
    FilterCriteria* GetColumnCriteria(int32_t column);
    const FilterCriteria* GetColumnCriteria(int32_t column) const;
    // Turns the filter off, frees every entry's texts and empties the
    // criteria. Shows no row: Sheet::RemoveAutoFilter does that.
    void Clear();

    // One condition. Operators 1-6 order the cell's value against the
    // criterion value (CompareValues, ignoring case, no wildcards); 7-12
    // look for the pattern in the text (both already in upper case, null
    // taken as empty): 7 its first occurrence is at the start, 9 its first
    // occurrence ends at the end of the text, 11 it occurs at all, and 8, 10
    // and 12 the opposites. Operator 0 passes; any other value fails.
    static bool TestCondition(const CellValue& value, const CellValue& criterion, const wchar_t* text,
                              const wchar_t* pattern, int32_t op);
};

// Criterion texts are cut to this many characters when a filter is applied.
constexpr int32_t kFilterTextMaxLength = 99;
