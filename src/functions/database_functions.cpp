#include "functions/database_functions.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "formula/evaluator_state.h"
#include "formula/value_stack.h"
#include "functions/criteria.h"
#include "functions/statistical_functions.h"
#include "model/cell_value.h"
#include "model/compare_values.h"
#include "model/error_state.h"
#include "model/range_iterator.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/workbook.h"


namespace {

// The first sheet of a reference into this workbook; null when the popped
// value was no such reference or its sheet is gone.
Sheet* LocalSheetOf(const SheetRef& ref) {
    if (!ref.IsSet() || ref.book != 0 || !g_workbook) return nullptr;
    return g_workbook->GetSheet(ref.firstSheet);
}

// A range or criteria argument that was no reference of this workbook: the
// pending #REF! (or whatever else is pending) gives way to #VALUE!.
void PushNoReference() {
    g_evaluator.pendingError = 0;
    PushError(kCellErrorValue);
}

// A StringPool reference given up when it goes out of scope.
struct PooledText {
    int32_t index = -1;
    ~PooledText() {
        if (index != -1 && g_stringPool) g_stringPool->Release(index);
    }
    const wchar_t* Text() const {
        if (index == -1 || !g_stringPool) return kEmptyString;
        const auto* text = static_cast<const wchar_t*>(g_stringPool->Get(index));
        return text ? text : kEmptyString;
    }
};

// A value owned by the handler and released when it goes out of scope.
struct OwnedValue {
    CellValue value{};
    OwnedValue() { value.SetEmpty(); }
    ~OwnedValue() { CellValue::Release(value, false); }
    OwnedValue(const OwnedValue&) = delete;
    OwnedValue& operator=(const OwnedValue&) = delete;
};

const CellValue& EmptyValue() {
    static CellValue empty{};
    return empty;
}

const CellValue& ValueAt(const Sheet& sheet, int32_t column, int32_t row) {
    // GetValuePtr checks the row and column against the sheet's slots, so a
    // position beyond the last row or column reads as Empty.
    const CellValue* value = sheet.GetValuePtr(column, row);
    return value ? *value : EmptyValue();
}

// The spread of a list of numbers, kept without cancellation by the
// statistical functions' running sums.
struct SpreadSums : VarianceSums {
    double SampleVariance() const {
        double n = static_cast<double>(count);
        return Spread() / (n * (n - 1));
    }
    double PopulationVariance() const {
        double n = static_cast<double>(count);
        return Spread() / (n * n);
    }
};

// --- Database functions ------------------------------------------------------------

// The aggregate of one database function over the field values of the
// selected records.
struct DatabaseAggregate {
    char selector;
    double s;
    int64_t k = 0;
    bool any = false;
    bool sawDateTime = false;
    SpreadSums spread;
    CellValue kept{};  // Dget: the selected value, borrowed from its cell

    explicit DatabaseAggregate(char kind) : selector(kind), s(kind == 'u' ? 1 : 0) { kept.SetEmpty(); }

    void Feed(const CellValue& value) {
        bool numeric = value.IsNumeric();
        if (value.type == kValueDateTime) sawDateTime = true;
        if (value.type == kValueError && selector != 'p' && selector != 't' && selector != 'z') {
            SetPendingError(value.GetInt());
            return;
        }
        switch (selector) {
            case 'o':
                if (numeric) s += value.GetDouble();
                break;
            case 'p':
                if (numeric) s += 1;
                break;
            case 'q':
                if (numeric) {
                    s += value.GetDouble();
                    ++k;
                }
                break;
            case 'r':
            case 's':
                if (numeric) {
                    double v = value.GetDouble();
                    if (!any || (selector == 'r' ? v < s : v > s)) s = v;
                    any = true;
                }
                break;
            case 't':
                if (value.type != kValueEmpty) s += 1;
                break;
            case 'u':
                if (value.type == kValueNumber) s *= value.GetDouble();
                break;
            case 'v':
            case 'w':
            case 'x':
            case 'y':
                if (numeric) spread.Add(value.GetDouble());
                break;
            case 'z':
                ++k;
                kept = value;
                break;
            default:
                break;
        }
    }

    // Records of rows that hold no cell: only Dget counts them.
    void FeedEmptyRecords(int64_t count) {
        if (selector != 'z' || count <= 0) return;
        k += count;
        kept.SetEmpty();
    }

    // The error of the result step, 0 when none. It replaces whatever error
    // is pending.
    int32_t ResultError() const {
        switch (selector) {
            case 'q': return k == 0 ? kCellErrorDiv0 : 0;
            // One value has no sample deviation (0 / 0).
            case 'v':
            case 'w': return spread.count < 2 ? kCellErrorDiv0 : 0;
            case 'x':
            case 'y': return spread.count == 0 ? kCellErrorDiv0 : 0;
            case 'z': return k == 0 ? kCellErrorValue : (k > 1 ? kCellErrorNum : 0);
            default: return 0;
        }
    }

    void PushResult() {
        if (int32_t error = ResultError()) {
            g_evaluator.pendingError = 0;
            PushError(error);
            return;
        }
        if (!CheckPendingError()) return;
        double result = s;
        switch (selector) {
            case 'q': result = s / static_cast<double>(k); break;
            case 'v': result = std::sqrt(spread.SampleVariance()); break;
            case 'w': result = spread.SampleVariance(); break;
            case 'x': result = std::sqrt(spread.PopulationVariance()); break;
            case 'y': result = spread.PopulationVariance(); break;
            case 'z': {
                CellValue copy{};
                CellValue::CopyTo(kept, copy);
                PushValue(copy);
                return;
            }
            default: break;
        }
        bool countsOrProduct = selector == 'p' || selector == 't' || selector == 'u';
        if (sawDateTime && !countsOrProduct)
            PushDateTime(result);
        else
            PushNumber(result);
    }
};

// --- Subtotal ------------------------------------------------------------------------

struct SubtotalSums {
    int64_t values = 0;  // non-empty values (CountA)
    double sum = 0;
    double product = 1;
    double maximum = 0;
    double minimum = 0;
    SpreadSums spread;  // its count is the count of numbers

    void AddNumber(double x) {
        if (spread.count == 0) {
            maximum = minimum = x;
        } else {
            maximum = std::max(maximum, x);
            minimum = std::min(minimum, x);
        }
        spread.Add(x);
        sum += x;
        product *= x;
        ++values;
    }
    void AddValue(const CellValue& value) {
        switch (value.type) {
            case kValueEmpty: return;
            case kValueNumber: AddNumber(value.GetDouble()); return;
            case kValueError: SetPendingError(value.GetInt()); break;
            default: break;
        }
        ++values;
    }
};

// Whether the value that the iterator gave last lies in a row that the
// sheet's auto filter hides.
bool IsFilteredOut(const RangeIterator& cells) {
    const Sheet* sheet = cells.OwnSheet();
    return sheet && sheet->IsRowFilteredOut(cells.rowIndex);
}

}  // namespace

void EvalDatabaseFunction(char selector) {
    SheetRef criteriaRef{};
    PopLocalReference(criteriaRef);
    // A number given as it stands is a column number; anything else (a
    // reference to a number too) is read as a header text.
    bool byNumber = false;
    int32_t fieldNumber = 0;
    PooledText fieldText;
    const CellValue* top = TopValue();
    if (top && (top->type == kValueNumber || top->type == kValueInteger)) {
        byNumber = true;
        PopInteger(fieldNumber);
    } else {
        PopString(fieldText.index);
    }
    SheetRef databaseRef{};
    PopLocalReference(databaseRef);

    Sheet* databaseSheet = LocalSheetOf(databaseRef);
    Sheet* criteriaSheet = LocalSheetOf(criteriaRef);
    if (g_evaluator.pendingError == kCellErrorRef || !databaseSheet || !criteriaSheet) {
        PushNoReference();
        return;
    }
    const CellRange database = databaseRef.range.Normalized();
    const CellRange criteria = criteriaRef.range.Normalized();

    DatabaseAggregate aggregate(selector);
    int32_t fieldColumn = -1;
    if (byNumber) {
        // A column outside the database is refused rather than read from
        // whatever lies beside it.
        if (fieldNumber < 1 || fieldNumber > database.ColumnCount()) {
            g_evaluator.pendingError = 0;
            PushError(kCellErrorValue);
            return;
        }
        fieldColumn = database.firstCol + fieldNumber - 1;
    } else if (g_evaluator.pendingError == 0) {
        // (A field that was an error value stays the pending error.)
        fieldColumn = FindHeaderColumn(*databaseSheet, database, fieldText.Text());
        if (fieldColumn < 0) SetPendingError(kCellErrorValue);
    }

    if (fieldColumn >= 0) {
        CriteriaTable table;
        if (!BuildCriteriaTable(*databaseSheet, database, *criteriaSheet, criteria, table)) {
            g_evaluator.pendingError = 0;
            PushError(kCellErrorValue);
            return;
        }
        // Every row below the header is a record, also one that was never
        // written; a run of such rows is one empty record tested once.
        int32_t emptySelected = -1;
        const int32_t lastRow = database.lastRow;
        int32_t row = database.firstRow + 1;
        while (row <= lastRow && g_evaluator.pendingError == 0) {
            if (databaseSheet->RowExists(row)) {
                if (CriteriaSelectRecord(table, *databaseSheet, row))
                    aggregate.Feed(ValueAt(*databaseSheet, fieldColumn, row));
                ++row;
                continue;
            }
            int32_t end = std::min(NextRowWithin(*databaseSheet, row, lastRow), lastRow + 1);
            if (emptySelected < 0) emptySelected = CriteriaSelectRecord(table, *databaseSheet, row) ? 1 : 0;
            if (emptySelected) aggregate.FeedEmptyRecords(end - row);
            row = end;
        }
    }
    aggregate.PushResult();
}

void FnDsum() { EvalDatabaseFunction('o'); }
void FnDcount() { EvalDatabaseFunction('p'); }
void FnDaverage() { EvalDatabaseFunction('q'); }
void FnDmin() { EvalDatabaseFunction('r'); }
void FnDmax() { EvalDatabaseFunction('s'); }
void FnDcounta() { EvalDatabaseFunction('t'); }
void FnDproduct() { EvalDatabaseFunction('u'); }
void FnDstdev() { EvalDatabaseFunction('v'); }
void FnDvar() { EvalDatabaseFunction('w'); }
void FnDstdevp() { EvalDatabaseFunction('x'); }
void FnDvarp() { EvalDatabaseFunction('y'); }
void FnDget() { EvalDatabaseFunction('z'); }

// --- Sumif and Countif -----------------------------------------------------------------

void EvalSumIfCountIf(char selector) {
    const bool hasSumRange = g_evaluator.argumentCount >= 3;
    SheetRef sumRef{};
    if (hasSumRange) PopLocalReference(sumRef);
    OwnedValue raw;
    DereferenceTop();
    PopRawValue(raw.value);
    SheetRef rangeRef{};
    PopLocalReference(rangeRef);
    if (!hasSumRange) sumRef = rangeRef;

    Sheet* sheet = LocalSheetOf(rangeRef);
    Sheet* sumSheet = LocalSheetOf(sumRef);
    if (g_evaluator.pendingError == kCellErrorRef || !sheet || !sumSheet) {
        PushNoReference();
        return;
    }

    OwnedValue criterion;
    CompareOp op = kTokenEqual;
    if (raw.value.type == kValueString) {
        if (!ReadCriterionText(CellValue::GetString(raw.value), kCriterionSumIf, op, criterion.value)) {
            g_evaluator.pendingError = 0;
            PushError(kCellErrorValue);
            return;
        }
    } else if (raw.value.type == kValueInteger) {
        // The stack's whole number is a Number to the cells.
        criterion.value.SetNumber(raw.value.GetInt());
    } else {
        criterion.value = raw.value;
        raw.value.SetEmpty();
    }
    const uint8_t type = criterion.value.type;
    const bool pattern =
        type == kValueString && std::wcspbrk(CellValue::GetString(criterion.value), L"*?") != nullptr;

    const CellRange range = rangeRef.range.Normalized();
    const CellRange sumRange = sumRef.range.Normalized();
    const int32_t lastRow = std::min<int32_t>(range.lastRow, sheet->LastRowIndex());
    // Absent rows hold only Empty cells: they are visited only when the
    // criterion is Empty itself.
    const bool everyRow = type == kValueEmpty;
    double sum = 0;
    bool sawDateTime = false;
    int64_t count = 0;
    int32_t row = range.firstRow;
    if (!everyRow && !sheet->RowExists(row)) row = NextRowWithin(*sheet, row, lastRow);
    while (row <= lastRow) {
        for (int32_t column = range.firstCol; column <= range.lastCol; ++column) {
            const CellValue& cell = ValueAt(*sheet, column, row);
            if (cell.type != type) continue;
            if (!CompareOpHolds(op, CompareValues(&cell, &criterion.value, false, pattern))) continue;
            if (selector == '|') {
                if (cell.type != kValueError) ++count;
                continue;
            }
            // The cell at the same offset in the sum range; the sum range's
            // own size plays no part.
            const CellValue& add = ValueAt(*sumSheet, sumRange.firstCol + (column - range.firstCol),
                                           sumRange.firstRow + (row - range.firstRow));
            if (add.IsNumeric()) {
                sum += add.GetDouble();
                if (add.type == kValueDateTime) sawDateTime = true;
            } else if (add.type == kValueError) {
                SetPendingError(add.GetInt());
            }
        }
        row = everyRow ? row + 1 : NextRowWithin(*sheet, row, lastRow);
    }

    if (!CheckPendingError()) return;
    if (selector == '|')
        PushNumber(static_cast<double>(count));
    else if (sawDateTime)
        PushDateTime(sum);
    else
        PushNumber(sum);
}

void FnSumif() { EvalSumIfCountIf('{'); }

void FnCountif() {
    // Countif always counts the range's own cells.
    g_evaluator.argumentCount = 2;
    EvalSumIfCountIf('|');
}

// --- Subtotal ----------------------------------------------------------------------------

void FnSubtotal() {
    SubtotalSums sums;
    for (int32_t i = 1; i < g_evaluator.argumentCount; ++i) {
        RangeIterator cells;
        if (PopRangeIterator(cells)) {
            CellValue value;
            int32_t counts = 1;
            while (cells.NextValueWithSubtotalFlag(value, counts)) {
                // Subtotals inside the range are not counted twice.
                if (counts == 0 || IsFilteredOut(cells)) continue;
                sums.AddValue(value);
            }
            continue;
        }
        const CellValue* top = TopValue();
        uint8_t type = top ? top->type : static_cast<uint8_t>(kValueEmpty);
        if (type == kValueNumber || type == kValueInteger) {
            double number = 0;
            PopNumber(number);
            sums.AddNumber(number);
        } else if (type == kValueError) {
            SetPendingError(PopErrorCode());
        } else {
            DropValues(1);
        }
    }
    double number = 0;
    PopNumber(number);
    if (!CheckPendingError()) return;

    const double whole = std::trunc(number);
    const int64_t n = sums.spread.count;
    const bool empty = n == 0;
    double result = 0;
    int32_t error = 0;
    if (whole == 1) {
        if (n < 1) error = kCellErrorDiv0;
        else result = sums.sum / static_cast<double>(n);
    } else if (whole == 2) {
        result = static_cast<double>(n);
    } else if (whole == 3) {
        result = static_cast<double>(sums.values);
    } else if (whole == 4) {
        result = empty ? 0 : sums.maximum;
    } else if (whole == 5) {
        result = empty ? 0 : sums.minimum;
    } else if (whole == 6) {
        result = empty ? 0 : sums.product;
    } else if (whole == 7 || whole == 10) {
        if (n < 2) error = kCellErrorDiv0;
        else result = whole == 7 ? std::sqrt(sums.spread.SampleVariance()) : sums.spread.SampleVariance();
    } else if (whole == 8 || whole == 11) {
        if (n < 1) error = kCellErrorDiv0;
        else result = whole == 8 ? std::sqrt(sums.spread.PopulationVariance()) : sums.spread.PopulationVariance();
    } else if (whole == 9) {
        result = sums.sum;
    } else {
        error = kCellErrorValue;
    }
    if (error)
        PushError(error);
    else
        PushNumber(result);
}
