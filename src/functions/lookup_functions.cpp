// The reference and lookup functions: Row, Column, Rows, Columns,
// Countblank, Index, Offset, Indirect, VLookup, HLookup, Match and Lookup.
#include "functions/lookup_functions.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "formula/evaluator_state.h"
#include "formula/value_stack.h"
#include "model/cell_ref.h"
#include "model/cell_value.h"
#include "model/compare_values.h"
#include "model/error_state.h"
#include "model/range_iterator.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/workbook.h"

namespace {

int32_t ArgumentCount() { return g_evaluator.argumentCount; }

// Indirect calls that may run their text as a formula, one inside another.
constexpr int32_t kIndirectNestingLimit = 16;

// A popped value that this handler owns until it ends.
struct OwnedValue {
    CellValue value{};

    OwnedValue() = default;
    OwnedValue(const OwnedValue&) = delete;
    OwnedValue& operator=(const OwnedValue&) = delete;
    ~OwnedValue() { CellValue::Release(value, false); }

    // The lookup value: the argument as its reference designates it. An
    // error is pending like any popped error (it is the result, not a value
    // to look for); an Integer (from task code) is taken as the Number it
    // stands for, so that it finds the numbers of the cells.
    void PopLookupValue() {
        DereferenceTop();
        PopRawValue(value);
        if (value.type == kValueError) g_evaluator.pendingError = value.GetInt();
        if (value.type == kValueInteger) value.SetNumber(value.GetInt());
    }
};

// The range with its corners in order, columns within the sheet.
// The range a reference value covers (a cell as the one-cell range).
CellRange RangeOfReference(const CellValue& reference) {
    if (reference.type == kValueCellRef || reference.type == kValueCellRef3D)
        return CellRange::FromCell(reference.GetCellRef()).Normalized();
    return reference.GetRange().Normalized();
}

// The first sheet a popped reference names; null when it does not exist.
SheetSource* FirstSheetOf(const SheetRef& ref) {
    if (!g_workbook || !ref.IsSet()) return nullptr;
    return g_workbook->GetBookSheet(ref.book, ref.firstSheet);
}

// Pushes a copy of a cell's value as formulas see it (a formula's cached
// result); a String gets a reference of its own.
void PushCopyOfCell(SheetSource* sheet, int32_t column, int32_t row) {
    CellValue borrowed{};
    sheet->GetValue(column, row, borrowed);
    CellValue copy{};
    CellValue::CopyTo(borrowed, copy);
    PushValue(copy);
}

bool IsEmptyText(const CellValue& value) {
    if (value.type != kValueString) return false;
    const wchar_t* text = CellValue::GetString(value);
    return !text || text[0] == L'\0';
}

// PopNumber truncated toward zero. False when the value was an error (the
// error is pending and the output meaningless).
bool PopWholeNumber(double& out) {
    out = 0;
    if (PopNumber(out) == kValueError) return false;
    out = std::trunc(out);
    return true;
}

// --- Row, Column, Rows, Columns -----------------------------------------------------

void PushRowOrColumn(bool row) {
    if (ArgumentCount() == 0) {
        const CellPosition& at = g_evaluator.currentPosition;
        PushNumber(static_cast<double>(row ? at.row : at.column) + 1);
        return;
    }
    CellValue value{};
    PopRawValue(value);
    if (!value.IsReference()) {
        CellValue::Release(value, false);
        PushError(kCellErrorRef);
        return;
    }
    CellRange range = RangeOfReference(value);
    PushNumber(static_cast<double>(row ? range.firstRow : range.firstCol) + 1);
}

void PushRangeSize(bool rows) {
    RangeIterator it;
    if (!PopRangeIterator(it)) {
        DropValues(1);
        PushError(kCellErrorValue);
        return;
    }
    PushNumber(rows ? it.range.RowCount() : it.range.ColumnCount());
}

// --- VLookup and HLookup -------------------------------------------------------------

// Looks the value up along the table's first column (byRows, VLookup) or
// first row (HLookup) and pushes the cell `index` columns (rows) across.
void TableLookup(bool byRows) {
    bool rangeLookup = true;
    if (ArgumentCount() >= 4) PopBoolean(rangeLookup);
    double index = 0;
    PopNumber(index);
    SheetRef table{};
    PopLocalReference(table);
    OwnedValue lookup;
    lookup.PopLookupValue();
    if (!CheckPendingError()) return;

    CellRange range = table.range.Normalized();
    int32_t across = byRows ? range.ColumnCount() : range.RowCount();
    int32_t along = byRows ? range.RowCount() : range.ColumnCount();
    // The index counts by its whole part in the bounds as well as in the
    // position, so that 2.7 in a table two columns wide is its column 2.
    // Written so that NaN fails the test too.
    double whole = std::trunc(index);
    if (!(whole >= 1)) {
        PushError(kCellErrorValue);
        return;
    }
    SheetSource* sheet = FirstSheetOf(table);
    if (whole > across || table.firstSheet != table.lastSheet || !sheet) {
        PushError(kCellErrorRef);
        return;
    }

    int32_t found = -1;
    int32_t lastBelow = -1;
    for (int32_t i = 0; i < along; ++i) {
        CellValue cell{};
        if (byRows)
            sheet->GetValue(range.firstCol, range.firstRow + i, cell);
        else
            sheet->GetValue(range.firstCol + i, range.firstRow, cell);
        int32_t order = CompareValues(&cell, &lookup.value, false, !rangeLookup);
        if (order == 0) {
            found = i;
            break;
        }
        if (order < 0) lastBelow = i;
    }
    if (found < 0 && rangeLookup) found = lastBelow;
    if (found < 0) {
        PushError(kCellErrorNA);
        return;
    }
    int32_t offset = static_cast<int32_t>(whole) - 1;
    if (byRows)
        PushCopyOfCell(sheet, range.firstCol + offset, range.firstRow + found);
    else
        PushCopyOfCell(sheet, range.firstCol + found, range.firstRow + offset);
}

}  // namespace

// --- References -----------------------------------------------------------------------

void FnRow() { PushRowOrColumn(true); }
void FnColumn() { PushRowOrColumn(false); }
void FnRows() { PushRangeSize(true); }
void FnColumns() { PushRangeSize(false); }

void FnCountblank() {
    RangeIterator it;
    if (!PopRangeIterator(it)) {
        OwnedValue value;
        PopRawValue(value.value);
        bool blank = value.value.type == kValueEmpty || IsEmptyText(value.value);
        PushNumber(blank ? 1 : 0);
        return;
    }
    // Every sheet of a 3-D block brings its own cells.
    double cells = static_cast<double>(it.range.CellCount()) * (it.lastSheet - it.firstSheet + 1);
    double filled = 0;
    CellValue value{};
    while (it.NextValue(value)) {
        if (value.type == kValueEmpty || value.type == kValueError || IsEmptyText(value)) continue;
        ++filled;
    }
    PushNumber(cells - filled);
}

void FnIndex() {
    int32_t area = 1;
    int32_t column = 0;
    int32_t row = 0;
    if (ArgumentCount() >= 4) PopInteger(area);
    PopInteger(column);
    PopInteger(row);
    SheetRef ref{};
    PopReference(ref);
    if (!CheckPendingError()) return;
    if (area != 1) {
        PushError(kCellErrorNA);
        return;
    }
    CellRange range = ref.range.Normalized();
    if (row < 1 || row > range.RowCount() || column < 1 || column > range.ColumnCount()) {
        PushError(kCellErrorRef);
        return;
    }
    CellRef cell{static_cast<uint16_t>(range.firstRow + row - 1), static_cast<uint16_t>(range.firstCol + column - 1)};
    CellValue result{};
    result.SetCellRef3D(ref.book, ref.firstSheet, ref.lastSheet, cell);
    PushValue(result);
}

void FnOffset() {
    int32_t count = ArgumentCount();
    bool hasWidth = count >= 5;
    bool hasHeight = count >= 4;
    double width = 1;
    double height = 1;
    double cols = 0;
    double rows = 0;
    // Written so that NaN fails each test too.
    if (hasWidth && PopWholeNumber(width) && !(width >= 1)) g_evaluator.pendingError = kCellErrorValue;
    if (hasHeight && PopWholeNumber(height) && !(height >= 1)) g_evaluator.pendingError = kCellErrorValue;
    if (PopWholeNumber(cols) && !(cols >= -kLastColumn && cols <= kLastColumn))
        g_evaluator.pendingError = kCellErrorRef;
    if (PopWholeNumber(rows) && !(rows >= -kLastRow && rows <= kLastRow)) g_evaluator.pendingError = kCellErrorRef;
    OwnedValue reference;
    PopRawValue(reference.value);
    if (!reference.value.IsReference()) g_evaluator.pendingError = kCellErrorValue;
    if (!CheckPendingError()) return;

    CellRange from = RangeOfReference(reference.value);
    // Worked out in doubles: a huge height or width must not wrap around.
    double firstRow = from.firstRow + rows;
    double firstCol = from.firstCol + cols;
    double lastCol = hasWidth ? firstCol + width - 1 : from.lastCol + cols;
    double lastRow = hasHeight ? firstRow + height - 1 : from.lastRow + rows;
    // A range moved off the sheet is an error, never a wrapped position.
    if (firstRow < 0 || firstCol < 0 || lastRow > kLastRow || lastCol > kLastColumn) {
        PushError(kCellErrorRef);
        return;
    }
    CellRange moved{static_cast<uint16_t>(firstRow), static_cast<int16_t>(firstCol), static_cast<uint16_t>(lastRow),
                    static_cast<int16_t>(lastCol)};
    CellValue result{};
    const CellValue& r = reference.value;
    if (r.type == kValueCellRef3D || r.type == kValueAreaRef3D)
        result.SetAreaRef3D(r.book, r.firstSheet, r.lastSheet, moved);
    else
        result.SetAreaRef(moved);
    PushValue(result);
}

void FnIndirect() {
    bool a1 = true;
    if (ArgumentCount() >= 2) PopBoolean(a1);
    int32_t index = -1;
    PopString(index);
    struct StringReference {
        int32_t index;
        ~StringReference() {
            if (index != -1 && g_stringPool) g_stringPool->Release(index);
        }
    } held{index};
    if (!CheckPendingError()) return;
    if (!a1) {
        PushError(kCellErrorNA);
        return;
    }
    const wchar_t* text = kEmptyString;
    if (index != -1 && g_stringPool) {
        if (auto* pooled = static_cast<const wchar_t*>(g_stringPool->Get(index))) text = pooled;
    }
    // The position is copied: reading the text may run a formula, which
    // moves the registers while it runs.
    CellPosition origin = g_evaluator.currentPosition;
    SheetRef ref{};
    // A text that names nothing is #REF!, not a message: what parsing
    // raises is dropped, except running out of memory.
    // Reading the text may run it as a formula, and that formula may call
    // Indirect on a text that names itself again: past a few levels the text
    // is only read as a plain reference, so such a cycle ends instead of
    // recursing without bound.
    static int32_t nesting = 0;
    ErrorState saved = g_errorState;
    ++nesting;
    bool parsed = ParseReferenceText(text, ref, nesting <= kIndirectNestingLimit ? &origin : nullptr);
    --nesting;
    bool outOfMemory = OutOfMemoryPending() && saved.code == kErrNone;
    g_errorState = saved;
    if (outOfMemory) SetError(kErrOutOfMemory);
    if (!parsed) {
        PushError(kCellErrorRef);
        return;
    }
    // A text without a sheet names the formula's own sheet, whichever sheet
    // is active while the recalculation runs.
    if (!ref.NamesSheet()) ref.firstSheet = ref.lastSheet = static_cast<uint8_t>(origin.sheet);
    CellValue result{};
    result.SetAreaRef3D(ref.book, ref.firstSheet, ref.lastSheet, ref.range.Normalized());
    PushValue(result);
}

// --- Lookups ------------------------------------------------------------------------------

void FnVLookup() { TableLookup(true); }
void FnHLookup() { TableLookup(false); }

void FnMatch() {
    int32_t matchType = 1;
    if (ArgumentCount() >= 3) PopInteger(matchType);
    SheetRef ref{};
    PopLocalReference(ref);
    OwnedValue lookup;
    lookup.PopLookupValue();
    if (!CheckPendingError()) return;
    SheetSource* sheet = FirstSheetOf(ref);
    if (!sheet) {
        PushError(kCellErrorRef);
        return;
    }
    CellRange range = ref.range.Normalized();
    bool pattern = matchType == 0;
    double number = 0;  // of the cell compared last, counted from 1
    double result = -1;
    for (int32_t row = range.firstRow; row <= range.lastRow && result < 0; ++row) {
        for (int32_t column = range.firstCol; column <= range.lastCol; ++column) {
            ++number;
            CellValue cell{};
            sheet->GetValue(column, row, cell);
            int32_t order = CompareValues(&cell, &lookup.value, false, pattern);
            bool stops = matchType == 0 ? order == 0 : (matchType > 0 ? order >= 0 : order <= 0);
            if (stops) {
                result = order == 0 ? number : number - 1;
                break;
            }
        }
    }
    // A walk to the end without a stop: the last cell, except in exact mode.
    if (result < 0) result = pattern ? 0 : number;
    if (result <= 0) {
        PushError(kCellErrorNA);
        return;
    }
    PushNumber(result);
}

void FnLookup() {
    SheetRef resultRef{};
    SheetRef lookupRef{};
    PopLocalReference(resultRef);
    PopLocalReference(lookupRef);
    OwnedValue lookup;
    lookup.PopLookupValue();
    if (!CheckPendingError()) return;
    SheetSource* lookupSheet = FirstSheetOf(lookupRef);
    SheetSource* resultSheet = FirstSheetOf(resultRef);
    if (!lookupSheet || !resultSheet) {
        PushError(kCellErrorRef);
        return;
    }
    // A vector one column wide is vertical; any other is read along its first row.
    CellRange lookupRange = lookupRef.range.Normalized();
    bool vertical = lookupRange.firstCol == lookupRange.lastCol;
    int32_t n = vertical ? lookupRange.RowCount() : lookupRange.ColumnCount();
    int32_t found = n - 1;  // all cells below the value: the last one
    for (int32_t i = 0; i < n; ++i) {
        CellValue cell{};
        if (vertical)
            lookupSheet->GetValue(lookupRange.firstCol, lookupRange.firstRow + i, cell);
        else
            lookupSheet->GetValue(lookupRange.firstCol + i, lookupRange.firstRow, cell);
        int32_t order = CompareValues(&lookup.value, &cell, false, false);
        if (order > 0) continue;
        found = order == 0 ? i : i - 1;
        break;
    }
    CellRange resultRange = resultRef.range.Normalized();
    bool resultVertical = resultRange.firstCol == resultRange.lastCol;
    int32_t resultLength = resultVertical ? resultRange.RowCount() : resultRange.ColumnCount();
    if (found < 0 || resultLength != n) {
        PushError(kCellErrorNA);
        return;
    }
    if (resultVertical)
        PushCopyOfCell(resultSheet, resultRange.firstCol, resultRange.firstRow + found);
    else
        PushCopyOfCell(resultSheet, resultRange.firstCol + found, resultRange.firstRow);
}
