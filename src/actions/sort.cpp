#include "actions/sort.h"

#include <cmath>

#include "formula/recalc_chain.h"
#include "formula/value_stack.h"
#include "model/sheet.h"
#include "model/workbook.h"

SortSettings g_sortSettings;

namespace {

// The cells of one key in two lines, in the key's direction.
int32_t CompareKey(const Sheet& sheet, const SortSettings& s, int32_t key, bool ascending, int32_t lineI,
                   int32_t lineJ) {
    const CellRange& range = sheet.selection.range;
    if (s.topToBottom) {
        int32_t column = range.firstCol + key;
        return sheet.CompareCells(column, lineI, column, lineJ, ascending, s.caseSensitive != 0);
    }
    int32_t row = range.firstRow + key;
    return sheet.CompareCells(lineI, row, lineJ, row, ascending, s.caseSensitive != 0);
}

// A cell that a swap would move: a value, or a format of its own.
bool IsUsedCell(const Cell& cell) { return cell.value.type != kValueEmpty || cell.format >= 0; }

// The last column from `first` to `last` of a row that holds a used cell;
// -1 when none does.
int32_t LastUsedColumnWithin(const SheetRow* row, int32_t first, int32_t last) {
    if (!row) return -1;
    if (last >= row->EndColumn()) last = row->EndColumn() - 1;
    if (first < row->firstColumn) first = row->firstColumn;
    for (int32_t c = last; c >= first; --c)
        if (IsUsedCell(row->cells[c])) return c;
    return -1;
}

// Cuts the range's last row and last column back to the last ones that hold
// a used cell inside it, so that a sort of a whole sheet costs what the
// sort of its table costs and gives the same result: every line beyond is
// empty and nothing in it moves. The first row and column stay, since the
// keys and the header row count from them. False when the range holds no
// used cell.
bool ClipToUsedPart(const Sheet& sheet, CellRange& range) {
    int32_t lastRow = range.lastRow < sheet.rows.GetSize() ? range.lastRow : sheet.rows.GetSize() - 1;
    int32_t usedRow = -1, usedColumn = -1;
    for (int32_t r = range.firstRow; r <= lastRow; ++r) {
        int32_t column = LastUsedColumnWithin(sheet.GetRow(r), range.firstCol, range.lastCol);
        if (column < 0) continue;
        usedRow = r;
        if (column > usedColumn) usedColumn = column;
    }
    if (usedRow < 0) return false;
    range.lastRow = static_cast<uint16_t>(usedRow);
    range.lastCol = static_cast<int16_t>(usedColumn);
    return true;
}

}  // namespace

bool SortSettings::IsOutOfOrder(const Sheet& sheet, int32_t lineI, int32_t lineJ) const {
    const int32_t keys[3] = {key1, key2, key3};
    const int32_t ascending[3] = {ascending1, ascending2, ascending3};
    for (int k = 0; k < 3; ++k) {
        if (keys[k] < 0) {
            if (k == 0) return false;
            break;
        }
        int32_t order = CompareKey(sheet, *this, keys[k], ascending[k] != 0, lineI, lineJ);
        if (order > 0) return ascending[k] != 0;
        if (order < 0) return ascending[k] == 0;
    }
    return false;
}

void Sheet::SwapCells(int32_t column1, int32_t row1, int32_t column2, int32_t row2) {
    Cell a, b;
    GetCell(column1, row1, a);
    GetCell(column2, row2, b);
    if (!Cell::HasContent(a) && !Cell::HasContent(b) && a.format == b.format) return;
    // Moved as they are: nothing is released, copied or relinked; a moved
    // formula learns its new cell, and its relative references keep their
    // offsets from it.
    if (a.value.type == kValueFormula) {
        a.value.GetFormula()->position.row = static_cast<uint16_t>(row2);
        a.value.GetFormula()->position.column = static_cast<uint16_t>(column2);
    }
    if (b.value.type == kValueFormula) {
        b.value.GetFormula()->position.row = static_cast<uint16_t>(row1);
        b.value.GetFormula()->position.column = static_cast<uint16_t>(column1);
    }
    SetCellWithRelease(column1, row1, b, false);
    SetCellWithRelease(column2, row2, a, false);
}

void Sheet::SwapRowCells(int32_t firstColumn, int32_t lastColumn, int32_t row1, int32_t row2) {
    for (int32_t c = firstColumn; c <= lastColumn && !OutOfMemoryPending(); ++c) SwapCells(c, row1, c, row2);
}

void Sheet::SwapColumnCells(int32_t firstRow, int32_t lastRow, int32_t column1, int32_t column2) {
    for (int32_t r = firstRow; r <= lastRow && !OutOfMemoryPending(); ++r) SwapCells(column1, r, column2, r);
}

void Sheet::Sort() {
    const SortSettings& s = g_sortSettings;
    if (s.key2 == s.key1 || s.key3 == s.key1 || (s.key2 >= 0 && s.key2 == s.key3)) return;
    CellRange range = selection.range;
    if (range.lastRow < range.firstRow || range.lastCol < range.firstCol) return;
    // Keys outside the selection would compare cells that do not move.
    const int32_t width = s.topToBottom ? range.lastCol - range.firstCol + 1 : range.lastRow - range.firstRow + 1;
    for (int32_t key : {s.key1, s.key2, s.key3})
        if (key >= width || (key < 0 && key != -1)) return;
    if (s.key1 < 0) return;
    if (!ClipToUsedPart(*this, range)) return;

    int32_t first, last;
    if (s.topToBottom) {
        first = range.firstRow + (s.headerRow ? 1 : 0);
        last = range.lastRow;
    } else {
        first = range.firstCol;
        last = range.lastCol;
    }
    const int32_t n = last - first + 1;
    if (n < 2) return;
    const int32_t passes = static_cast<int32_t>(std::log(static_cast<double>(n)) * 1.4426950420544162 + 1e-5);
    int32_t gap = n;
    for (int32_t pass = 0; pass < passes; ++pass) {
        gap /= 2;
        if (gap < 1) break;
        for (int32_t j = 1; j <= n - gap; ++j) {
            for (int32_t k = j; k > 0; k -= gap) {
                int32_t lineA = first + k - 1, lineB = first + k - 1 + gap;
                if (!s.IsOutOfOrder(*this, lineA, lineB)) break;
                if (s.topToBottom)
                    SwapRowCells(range.firstCol, range.lastCol, lineA, lineB);
                else
                    SwapColumnCells(range.firstRow, range.lastRow, lineA, lineB);
            }
        }
    }
}

void ActSort() {
    int32_t values[9];
    for (int i = 8; i >= 0; --i) PopInteger(values[i]);
    SortSettings& s = g_sortSettings;
    s.headerRow = values[0] != 0;
    s.caseSensitive = values[1] != 0;
    s.topToBottom = values[2] != 0;
    s.ascending1 = values[3] != 0;
    s.ascending2 = values[4] != 0;
    s.ascending3 = values[5] != 0;
    s.key1 = values[6];
    s.key2 = values[7];
    s.key3 = values[8];
    if (g_workbook && g_workbook->activeSheet) g_workbook->activeSheet->Sort();
}
