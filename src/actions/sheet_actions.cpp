#include "actions/sheet_actions.h"

#include <algorithm>
#include <cmath>
#include <windows.h>

#include "actions/action_arguments.h"
#include "actions/custom_lists.h"
#include "formula/recalc_chain.h"
#include "formula/value_stack.h"
#include "model/error_state.h"
#include "model/serial_date.h"
#include "model/sheet.h"
#include "model/validation.h"
#include "model/workbook.h"
#include "shell/app.h"

namespace {

int32_t Clamp(int32_t value, int32_t low, int32_t high) { return value < low ? low : value > high ? high : value; }

bool ValidRow(int32_t row) { return row >= 0 && row <= kLastRow; }
bool ValidColumn(int32_t column) { return column >= 0 && column <= kLastColumn; }

// The factor the grid measures; a factor that is not a positive finite
// number (no font measured) falls back to the default so nothing divides
// by zero.
double PixelsPerWidthUnit() {
    const double factor = g_app.pixelsPerWidthUnit;
    return std::isfinite(factor) && factor > 0 ? factor : kDefaultPixelsPerWidthUnit;
}

bool SpansAllRows(const CellRange& range) { return range.firstRow == 0 && range.lastRow == kLastRow; }

// Writes a copy of the source at the target: a formula gets a node of its
// own there, so its relative references keep their offsets. False when
// memory ran out (the fill stops).
bool WriteCopy(Sheet& sheet, const Cell& source, int32_t column, int32_t row) {
    Cell target;
    Cell::CopyTo(source, target, sheet.index, column, row, false);
    if (OutOfMemoryPending()) {
        CellValue::Release(target.value, false);
        return false;
    }
    sheet.SetCell(column, row, target);
    return !OutOfMemoryPending();
}

// The source text continues through its custom list; false when the text
// is no list item (the source is then copied).
bool FindListOf(const Cell& source, bool continueLists, const wchar_t** list, const wchar_t** cursor) {
    if (!continueLists || source.value.type != kValueString) return false;
    if (!g_customLists.FindWord(CellValue::GetString(source.value), list, cursor)) return false;
    wchar_t skipped[kCustomListItemCapacity];
    CustomLists::NextItem(*list, cursor, skipped);  // past the source's own item
    return true;
}

bool WriteListItem(Sheet& sheet, const wchar_t* list, const wchar_t** cursor, int16_t format, int32_t column,
                   int32_t row) {
    wchar_t item[kCustomListItemCapacity];
    CustomLists::NextItem(list, cursor, item);
    Cell target;
    target.format = format;
    CellValue::SetString(target.value, item);
    if (OutOfMemoryPending()) return false;
    sheet.SetCell(column, row, target);
    return !OutOfMemoryPending();
}

// The rows of the selection that a fill along rows visits: every row, or
// only the rows that exist when the selection spans all of them (a row
// without a record has nothing to fill from). Wide counters: the last row
// of the sheet ends the walk.
int32_t FirstFillRow(const Sheet& sheet, const CellRange& range) {
    if (!SpansAllRows(range)) return range.firstRow;
    return sheet.RowExists(0) ? 0 : sheet.NextRow(0);
}
int32_t NextFillRow(const Sheet& sheet, const CellRange& range, int32_t row) {
    return SpansAllRows(range) ? sheet.NextRow(row) : row + 1;
}

// Fill Down over whole columns from an empty top cell: the column record
// takes the top cell's format and every cell below, to the last row record,
// is emptied with that format, except empty cells that already show it.
void FillColumnFromEmptyTop(Sheet& sheet, int32_t column, const Cell& source) {
    sheet.columns.SetFormat(column, column, source.format);
    for (int32_t r = sheet.NextRow(0); r < kMaxRows && r < sheet.rows.GetSize(); r = sheet.NextRow(r)) {
        const CellValue* value = sheet.GetValuePtr(column, r);
        const bool empty = !value || value->type == kValueEmpty;
        if (empty && sheet.GetCellFormat(column, r) == source.format) continue;
        Cell target;
        target.format = source.format;
        sheet.SetCell(column, r, target);
        if (OutOfMemoryPending()) return;
    }
}

int32_t WeekdayOf(double serial) {
    // 6 Saturday, 0 Sunday: serial 0 is Saturday 1899-12-30.
    const int64_t day = static_cast<int64_t>(std::trunc(serial)) + 693958;
    return static_cast<int32_t>(((day % 7) + 7) % 7);
}

// The serial with its months moved by a whole number (either sign); false
// when the date that results does not exist.
bool AddMonths(double serial, double months, double& out) {
    SYSTEMTIME parts{};
    if (!SerialToDateTime(serial, &parts)) return false;
    const double total = static_cast<double>(parts.wYear) * 12 + (parts.wMonth - 1) + std::trunc(months);
    if (!(total >= 0 && total < 10000.0 * 12)) return false;
    const int64_t whole = static_cast<int64_t>(total);
    const int32_t year = static_cast<int32_t>(whole / 12);
    const int32_t month = static_cast<int32_t>(whole % 12) + 1;
    double rebuilt = 0;
    if (!DateTimeToSerial(year, month, parts.wDay, parts.wHour, parts.wMinute, parts.wSecond, &rebuilt, true))
        return false;
    out = rebuilt;
    return true;
}

// Continues a series from the first cell of a line (a row or a column) over
// the cells after it; `column` and `row` step by (dc, dr).
void FillSeriesLine(Sheet& sheet, int32_t column, int32_t row, int32_t dc, int32_t dr, int32_t count, int32_t type,
                    int32_t unit, bool hasStop, double step, double stop) {
    Cell source;
    sheet.GetCellWithFormat(column, row, source);
    CellValue running = source.value;
    for (int32_t i = 1; i < count; ++i) {
        if (StepSeriesValue(type, unit, hasStop, step, stop, running)) return;
        Cell target;
        target.value = running;  // a plain Number or DateTime
        target.format = source.format;
        sheet.SetCell(column + dc * i, row + dr * i, target);
        if (OutOfMemoryPending()) return;
    }
}

// The validation of one line of the selection copied over the lines after
// it. `across`: the first column is walked row by row and copied right;
// otherwise the first row column by column, copied down.
void FillValidation(bool across) {
    Sheet* sheet = ActionSheet();
    if (!sheet) return;
    const CellRange selection = sheet->selection.range;
    ValidationList& list = sheet->validations;
    if (across ? selection.firstCol == selection.lastCol : selection.firstRow == selection.lastRow) return;
    CellRange rest = selection;
    if (across)
        rest.firstCol = static_cast<int16_t>(selection.firstCol + 1);
    else
        rest.firstRow = static_cast<uint16_t>(selection.firstRow + 1);
    list.RemoveRange(rest);

    int32_t added = 0;
    const int32_t end = across ? selection.lastRow : selection.lastCol;
    for (int32_t at = across ? selection.firstRow : selection.firstCol; at <= end;) {
        const int32_t found = across ? list.FindCell(selection.firstCol, at) : list.FindCell(at, selection.firstRow);
        if (found < 0) {
            ++at;
            continue;
        }
        const CellRange entry = list[found].range;
        const int32_t last = across ? std::min<int32_t>(entry.lastRow, selection.lastRow)
                                    : std::min<int32_t>(entry.lastCol, selection.lastCol);
        CellRange target = rest;
        if (across) {
            target.firstRow = static_cast<uint16_t>(at);
            target.lastRow = static_cast<uint16_t>(last);
        } else {
            target.firstCol = static_cast<int16_t>(at);
            target.lastCol = static_cast<int16_t>(last);
        }
        ValidationRule copy = *list[found].rule;  // bytewise, then contents of its own
        copy.referenceCount = 0;
        copy.CloneContents();
        if (OutOfMemoryPending() || list.AddRule(copy, target, list.GetSize()) < 0) {
            copy.Clear();
            return;
        }
        ++added;
        at = last + 1;
    }
    list.MergeAdjacent(2 * added + 5);
}

}  // namespace

void ActSetRowHeight() {
    const bool hidden = PopActionFlag();
    const bool custom = PopActionFlag();
    const int32_t height = PopActionInt();
    const int32_t row = PopActionInt();
    Sheet* sheet = ActionSheet();
    if (!sheet || !ValidRow(row)) return;
    sheet->SetRowHeight(row, Clamp(height, 0, kMaxRowHeightTwips), custom);
    sheet->SetRowHidden(row, hidden);
}

void ActSetDefaultRowHeight() {
    const bool custom = PopActionFlag();
    const int32_t height = PopActionInt();
    Sheet* sheet = ActionSheet();
    if (!sheet) return;
    sheet->defaultRowHeight = static_cast<uint16_t>(Clamp(height, 0, kMaxRowHeightTwips));
    if (custom)
        sheet->customDefaultHeight = static_cast<int16_t>(sheet->customDefaultHeight | 1);
    else
        sheet->customDefaultHeight = static_cast<int16_t>(sheet->customDefaultHeight & ~1);
}

void ActSetRowHidden() {
    const bool hidden = PopActionFlag();
    const int32_t row = PopActionInt();
    Sheet* sheet = ActionSheet();
    if (sheet && ValidRow(row)) sheet->SetRowHidden(row, hidden);
}

void ActSetColumnWidth() {
    const int32_t width = PopActionInt();
    const int32_t column = PopActionInt();
    Sheet* sheet = ActionSheet();
    if (sheet && ValidColumn(column)) sheet->columns.SetWidth(column, column, Clamp(width, 0, kMaxColumnWidth));
}

void ActSetColumnHidden() {
    const bool hidden = PopActionFlag();
    const int32_t column = PopActionInt();
    Sheet* sheet = ActionSheet();
    if (sheet && ValidColumn(column)) sheet->columns.SetHidden(column, column, hidden);
}

void ActFillRight() {
    const bool continueLists = PopActionFlag();
    Sheet* sheet = ActionSheet();
    if (!sheet) return;
    const CellRange range = sheet->selection.range;
    for (int32_t r = FirstFillRow(*sheet, range); r <= range.lastRow; r = NextFillRow(*sheet, range, r)) {
        Cell source;
        sheet->GetCellWithFormat(range.firstCol, r, source);
        const wchar_t* list = nullptr;
        const wchar_t* cursor = nullptr;
        const bool continues = FindListOf(source, continueLists, &list, &cursor);
        for (int32_t c = range.firstCol + 1; c <= range.lastCol; ++c) {
            const bool written = continues ? WriteListItem(*sheet, list, &cursor, source.format, c, r)
                                           : WriteCopy(*sheet, source, c, r);
            if (!written) return;
        }
    }
}

void ActFillDown() {
    const bool continueLists = PopActionFlag();
    Sheet* sheet = ActionSheet();
    if (!sheet) return;
    const CellRange range = sheet->selection.range;
    for (int32_t c = range.firstCol; c <= range.lastCol; ++c) {
        Cell source;
        sheet->GetCellWithFormat(c, range.firstRow, source);
        if (SpansAllRows(range) && source.value.type == kValueEmpty) {
            FillColumnFromEmptyTop(*sheet, c, source);
            if (OutOfMemoryPending()) return;
            continue;
        }
        const wchar_t* list = nullptr;
        const wchar_t* cursor = nullptr;
        const bool continues = FindListOf(source, continueLists, &list, &cursor);
        for (int32_t r = range.firstRow + 1; r <= range.lastRow; ++r) {
            // The source may be overwritten in no row; it is read once.
            const bool written = continues ? WriteListItem(*sheet, list, &cursor, source.format, c, r)
                                           : WriteCopy(*sheet, source, c, r);
            if (!written) return;
        }
    }
}

void ActAutoFitRows() {
    if (Sheet* sheet = ActionSheet()) sheet->AutoFitSelectedRows(PixelsPerWidthUnit());
}

void ActAutoFitColumn() {
    const int32_t column = PopActionInt();
    Sheet* sheet = ActionSheet();
    if (!sheet || !ValidColumn(column)) return;
    const double factor = PixelsPerWidthUnit();
    HDC dc = GetDC(g_app.mainWindow);
    const int32_t pixels = sheet->BestFitColumnWidth(column, dc, factor);
    if (dc) ReleaseDC(g_app.mainWindow, dc);
    const double units = pixels / factor;
    const int32_t width = units >= kMaxColumnWidth ? kMaxColumnWidth : units > 0 ? static_cast<int32_t>(units) : 0;
    sheet->columns.SetWidth(column, column, width);
}

void ActAutoFitRow() {
    const int32_t row = PopActionInt();
    Sheet* sheet = ActionSheet();
    if (!sheet || !ValidRow(row)) return;
    sheet->SetRowHeight(row, Clamp(sheet->BestFitRowHeight(row, PixelsPerWidthUnit()), 0, kMaxRowHeightTwips),
                        false);
    sheet->SetRowHidden(row, false);
}

bool StepSeriesValue(int32_t type, int32_t dateUnit, bool hasStop, double step, double stop, CellValue& value) {
    if (value.type == kValueFormula) {
        const FormulaNode* node = value.GetFormula();
        if (!node) return true;
        const CellValue& result = node->cachedValue;
        if (result.type != kValueNumber && result.type != kValueDateTime) return true;
        value = result;
    }
    const double old = value.GetDouble();
    double next = old;
    if (value.type == kValueNumber) {
        if (type == kSeriesLinear)
            next = old + step;
        else if (type == kSeriesGrowth)
            next = old * step;
        else
            return true;
    } else if (value.type == kValueDateTime) {
        if (type != kSeriesDate) return true;
        switch (dateUnit) {
            case kSeriesDay:
                next = old + step;
                break;
            case kSeriesWeekday: {
                next = old + step;
                const int32_t day = WeekdayOf(next);
                // A weekend day goes on to the weekday that way.
                if (day == 6) next += step < 0 ? -1 : 2;
                else if (day == 0) next += step < 0 ? -2 : 1;
                break;
            }
            case kSeriesMonth:
                if (!AddMonths(old, step, next)) next = old;
                break;
            case kSeriesYear:
                if (!AddMonths(old, std::trunc(step) * 12, next)) next = old;
                break;
            default:
                break;
        }
    } else {
        return true;
    }
    if (!std::isfinite(next)) return true;
    if (hasStop && (next < old ? next < stop : next > stop)) return true;
    if (value.type == kValueNumber)
        value.SetNumber(next);
    else
        value.SetDateTime(next);
    return false;
}

void ActFillSeries() {
    const int32_t direction = PopActionInt();
    const int32_t type = PopActionInt();
    const int32_t unit = PopActionInt();
    const double step = PopActionNumber();
    const double stop = PopActionNumber();
    const bool hasStop = PopActionFlag();
    Sheet* sheet = ActionSheet();
    if (!sheet) return;
    const CellRange range = sheet->selection.range;
    if (direction == 0) {
        for (int32_t r = FirstFillRow(*sheet, range); r <= range.lastRow && !OutOfMemoryPending();
             r = NextFillRow(*sheet, range, r))
            FillSeriesLine(*sheet, range.firstCol, r, 1, 0, range.ColumnCount(), type, unit, hasStop, step, stop);
    } else {
        for (int32_t c = range.firstCol; c <= range.lastCol && !OutOfMemoryPending(); ++c)
            FillSeriesLine(*sheet, c, range.firstRow, 0, 1, range.RowCount(), type, unit, hasStop, step, stop);
    }
}

void ActSetRowOutlineLevel() {
    const int32_t level = PopActionInt();
    const int32_t row = PopActionInt();
    Sheet* sheet = ActionSheet();
    if (sheet && ValidRow(row)) sheet->SetRowOutlineLevel(row, level);  // clamped to 0..7
}

void ActSetColumnOutlineLevel() {
    const int32_t level = PopActionInt();
    const int32_t column = PopActionInt();
    Sheet* sheet = ActionSheet();
    if (sheet && ValidColumn(column)) sheet->columns.SetOutlineLevel(column, column, level);  // clamped to 0..7
}

void ActUpdateRowOutlineDepth() {
    if (Sheet* sheet = ActionSheet()) sheet->rowOutlineLevels = static_cast<uint16_t>(sheet->CountRowOutlineLevels());
}

void ActUpdateColumnOutlineDepth() {
    if (Sheet* sheet = ActionSheet())
        sheet->columnOutlineLevels = static_cast<uint16_t>(sheet->CountColumnOutlineLevels());
}

void ActFillValidationDown() { FillValidation(false); }

void ActFillValidationRight() { FillValidation(true); }
