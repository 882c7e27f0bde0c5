// Bulk cell operations of a sheet: the tiled copy behind fill and paste, the
// three kinds of clearing, the Ctrl+arrow data-edge moves, the current region
// and the two protection tests of a cell.
#include <algorithm>

#include "model/range_iterator.h"
#include "model/sheet.h"
#include "model/workbook.h"

namespace {

// The first and last column in first..last that carries a column format;
// false when none does.
bool FormattedColumnSpan(const ColumnInfoArray& columns, int32_t first, int32_t last, int32_t& spanFirst,
                         int32_t& spanLast) {
    spanFirst = -1;
    spanLast = -1;
    for (int32_t c = std::max(first, 0); c <= std::min(last, kLastColumn); ++c) {
        if (columns.GetFormat(c) == 0) continue;
        if (spanFirst < 0) spanFirst = c;
        spanLast = c;
    }
    return spanFirst >= 0;
}

// Calls `visit(row)` for the rows of the range: every one of them with
// `everyRow`, else only those that exist. Stops once memory has run out.
template <typename Visit>
void ForEachRowOf(const Sheet& sheet, const CellRange& range, bool everyRow, Visit visit) {
    int32_t last = range.lastRow;
    if (everyRow) {
        for (int32_t r = range.firstRow; r <= last && !OutOfMemoryPending(); ++r) visit(r);
        return;
    }
    for (int32_t r = NextRowWithin(sheet, range.firstRow - 1, last); r <= last && !OutOfMemoryPending();
         r = NextRowWithin(sheet, r, last))
        visit(r);
}

// The cell format in effect at the cell; an index outside the pool reads as
// entry 0 and, with no pool at all, null stands for the default format.
const XfRecord* EffectiveXf(const Sheet& sheet, int32_t column, int32_t row) {
    const Workbook* book = g_workbook;
    if (!book || book->xfs.GetSize() == 0) return nullptr;
    int32_t index = sheet.GetCellFormat(column, row);
    if (index < 0 || index >= book->xfs.GetSize()) index = 0;
    return &book->xfs[index];
}

int32_t FirstColumn(const CellRange& range) { return std::max<int32_t>(range.firstCol, 0); }
int32_t LastColumn(const CellRange& range) { return std::min<int32_t>(range.lastCol, kLastColumn); }

}  // namespace

// --- Copy ------------------------------------------------------------------------

void Sheet::CopyRangeTiled(const CellRange& source, const CellRange& target) {
    int32_t height = source.RowCount();
    int32_t width = source.ColumnCount();
    if (height <= 0 || width <= 0) return;
    const SheetValidationHooks& hooks = g_sheetValidationHooks;
    bool withValidation = hooks.anyIntersects && hooks.anyIntersects(*this, source);
    bool withMerged = mergedRanges.FindInside(selection.range) >= 0;
    int32_t rulesAdded = 0;
    bool stopped = false;
    for (int32_t tr = target.firstRow; tr <= target.lastRow && !stopped; ++tr) {
        int32_t sr = source.firstRow + (tr - target.firstRow) % height;
        for (int32_t tc = FirstColumn(target); tc <= LastColumn(target); ++tc) {
            if (source.Contains(tc, tr)) continue;
            int32_t sc = source.firstCol + (tc - target.firstCol) % width;
            Cell from;
            GetCellWithFormat(sc, sr, from);
            Cell copy;
            Cell::CopyTo(from, copy, index, tc, tr, false);
            if (!OutOfMemoryPending()) SetCell(tc, tr, copy);  // links a copied formula
            if (OutOfMemoryPending()) {
                stopped = true;
                break;
            }
            if (withValidation && hooks.copyCellRule && hooks.copyCellRule(*this, sc, sr, tc, tr)) ++rulesAdded;
            if (withMerged && mergedRanges.FindContaining(tc, tr, nullptr) < 0) {
                CellRange area;
                if (mergedRanges.FindContaining(sc, sr, &area) >= 0) {
                    CellRange placed;
                    placed.firstRow = static_cast<uint16_t>(tr);
                    placed.firstCol = static_cast<int16_t>(tc);
                    placed.lastRow = static_cast<uint16_t>(std::min(tr + area.RowCount() - 1, kLastRow));
                    placed.lastCol = static_cast<int16_t>(std::min(tc + area.ColumnCount() - 1, kLastColumn));
                    // Cut at the sheet's edge an area may shrink to one cell,
                    // which merges nothing.
                    if (placed.IsMultiCell() && mergedRanges.Add(placed) < 0) {
                        stopped = true;
                        break;
                    }
                }
            }
        }
    }
    if (rulesAdded > 0 && hooks.mergeAdjacent) hooks.mergeAdjacent(*this, 2 * rulesAdded + 5);
}

// --- Clearing --------------------------------------------------------------------

void Sheet::EraseRange(const CellRange& range) {
    mergedRanges.RemoveInside(range);
    if (g_sheetValidationHooks.removeRange) g_sheetValidationHooks.removeRange(*this, range);
    ResetRowAndColumnRecords(PackCell(FirstColumn(range), range.firstRow), PackCell(LastColumn(range), range.lastRow));
    RangeIterator cells;
    cells.Start(this, range, false);
    Cell cell;
    while (cells.NextContentCell(cell) && !OutOfMemoryPending()) SetCell(cells.column, cells.rowIndex, Cell());
}

void Sheet::ClearAll(const CellRange& range) {
    EraseRange(range);
    if (range.IsWholeSheet()) return;
    // What is left to clear is what a row or column format still reaches:
    // those cells get the default format of their own. Whole rows and whole
    // columns have just lost their records, so only the other direction's
    // formats remain.
    int32_t spanFirst, spanLast;
    bool formattedColumns = FormattedColumnSpan(columns, range.firstCol, range.lastCol, spanFirst, spanLast);
    Cell cleared;
    cleared.format = 0;
    ForEachRowOf(*this, range, formattedColumns, [&](int32_t r) {
        const SheetRow* record = GetRow(r);
        if (record && record->format != 0) {
            for (int32_t c = FirstColumn(range); c <= LastColumn(range); ++c) SetCell(c, r, cleared);
        } else if (formattedColumns) {
            for (int32_t c = spanFirst; c <= spanLast; ++c)
                if (GetCellFormat(c, r) != 0) SetCell(c, r, cleared);
        }
    });
}

void Sheet::ClearFormats(const CellRange& range) {
    mergedRanges.RemoveInside(range);
    if (range.IsWholeRows()) {
        ForEachRowOf(*this, range, false, [&](int32_t r) {
            SheetRow* record = GetRow(r);
            record->format = 0;
            record->flags &= static_cast<uint16_t>(~kRowHasFormat);
            if (!(record->flags & kRowCustomHeight)) record->height = defaultRowHeight;
        });
    }
    if (range.IsWholeColumns()) columns.SetFormat(FirstColumn(range), LastColumn(range), 0);
    // Every cell whose format would still show gets format 0, its value kept:
    // cells with a format of their own, and cells under a row or column
    // format that remains.
    int32_t spanFirst, spanLast;
    bool formattedColumns = FormattedColumnSpan(columns, range.firstCol, range.lastCol, spanFirst, spanLast);
    ForEachRowOf(*this, range, formattedColumns, [&](int32_t r) {
        const SheetRow* record = GetRow(r);
        int32_t low = kMaxColumns, high = -1;
        if (record && record->format != 0) {
            low = FirstColumn(range);
            high = LastColumn(range);
        } else {
            if (record) {
                low = std::max<int32_t>(FirstColumn(range), record->firstColumn);
                high = std::min(LastColumn(range), record->EndColumn() - 1);
            }
            if (formattedColumns) {
                low = std::min(low, spanFirst);
                high = std::max(high, spanLast);
            }
        }
        for (int32_t c = low; c <= high; ++c) {
            if (GetCellFormat(c, r) == 0) continue;
            Cell cell;
            GetCell(c, r, cell);
            cell.format = 0;
            SetCellWithRelease(c, r, cell, false);
        }
    });
}

void Sheet::ClearContents(const CellRange& range) {
    RangeIterator cells;
    cells.Start(this, range, false);
    Cell cell;
    while (cells.NextCell(cell) && !OutOfMemoryPending()) {
        Cell emptied;
        emptied.format = cell.format;
        SetCell(cells.column, cells.rowIndex, emptied);
    }
}

// --- Data edges ------------------------------------------------------------------

int32_t Sheet::FindDataEdgeDown(int32_t column, int32_t row) const {
    if (row > kLastRow - 1) return row;
    if (HasValue(column, row) && HasValue(column, row + 1)) {
        int32_t r = row + 1;
        while (r < kLastRow && HasValue(column, r + 1)) ++r;
        return r;
    }
    for (int32_t r = NextRowWithin(*this, row, kLastRow); r <= kLastRow; r = NextRowWithin(*this, r, kLastRow))
        if (HasValue(column, r)) return r;
    return kLastRow;
}

int32_t Sheet::FindDataEdgeUp(int32_t column, int32_t row) const {
    if (row <= 0) return row;
    if (HasValue(column, row) && HasValue(column, row - 1)) {
        int32_t r = row - 1;
        while (r > 0 && HasValue(column, r - 1)) --r;
        return r;
    }
    for (int32_t r = PreviousRowWithin(*this, row, 0); r >= 0; r = PreviousRowWithin(*this, r, 0))
        if (HasValue(column, r)) return r;
    return 0;
}

int32_t Sheet::FindDataEdgeRight(int32_t column, int32_t row) const {
    if (!GetRow(row) || column >= kLastColumn) return kLastColumn;
    if (HasValue(column, row) && HasValue(column + 1, row)) {
        int32_t c = column + 1;
        while (c < kLastColumn && HasValue(c + 1, row)) ++c;
        return c;
    }
    int32_t next = NextUsedColumnInRow(row, column);
    return next <= kLastColumn ? next : kLastColumn;
}

int32_t Sheet::FindDataEdgeLeft(int32_t column, int32_t row) const {
    if (!GetRow(row) || column <= 0) return 0;
    if (HasValue(column, row) && HasValue(column - 1, row)) {
        int32_t c = column - 1;
        while (c > 0 && HasValue(c - 1, row)) --c;
        return c;
    }
    int32_t previous = PreviousUsedColumnInRow(row, column);
    return previous >= 0 ? previous : 0;
}

bool Sheet::RowHasValues(int32_t row) const {
    return GetRow(row) != nullptr && NextUsedColumnInRow(row, -1) <= kLastColumn;
}

bool Sheet::ComputeCurrentRegion(int32_t column, int32_t row, CellRange& out) const {
    if (!RowHasValues(row)) return false;
    int32_t top = row, bottom = row;
    while (top > 0 && RowHasValues(top - 1)) --top;
    while (bottom < kLastRow && RowHasValues(bottom + 1)) ++bottom;
    int32_t left = column, right = column;
    for (int32_t r = top; r <= bottom; ++r) {
        left = std::min(left, NextUsedColumnInRow(r, -1));
        right = std::max(right, LastUsedColumnInRow(r));
    }
    left = std::clamp(left, 0, kLastColumn);
    right = std::clamp(right, 0, kLastColumn);
    CellRange region;
    region.firstRow = static_cast<uint16_t>(top);
    region.firstCol = static_cast<int16_t>(left);
    region.lastRow = static_cast<uint16_t>(bottom);
    region.lastCol = static_cast<int16_t>(right);
    if (!region.Contains(column, row)) return false;
    out = region;
    return true;
}

// --- Protection ------------------------------------------------------------------

bool Sheet::IsCellLocked(int32_t column, int32_t row) const {
    const XfRecord* xf = EffectiveXf(*this, column, row);
    return xf ? xf->IsLocked() : true;  // the default format is locked
}

bool Sheet::IsFormulaHidden(int32_t column, int32_t row) const {
    const XfRecord* xf = EffectiveXf(*this, column, row);
    return xf ? xf->IsHidden() : false;
}
