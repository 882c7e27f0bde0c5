/*
 * Walks the cells of a range with a row and a column cursor that rest on the cell given out last,
 * so a step resumes from there. A start function chooses the sheets, and StartOnSheet places the
 * cursors before the first cell. NextCell then takes cells from StepOnSheet, or from
 * StepOnLinkedSheet for another book, and calls AdvanceSheet when a sheet runs out. The value
 * functions build on NextCell, while NextContentCell and PreviousContentCell stay on the current
 * sheet. StartAt and StartAtReverse move the same cursors, each for its own direction of stepping.
 */
#include "model/range_iterator.h"

#include <algorithm>
#include <cstring>

#include "formula/builtin_table.h"
#include "formula/bytecode.h"
#include "formula/recalc_chain.h"
#include "model/little_endian.h"
#include "model/ref_counted_pool.h"
#include "model/workbook.h"

SheetValidationHooks g_sheetValidationHooks = {};

namespace {

bool CellHasValue(const Cell& cell) { return cell.value.type != kValueEmpty; }
bool CellHasContent(const Cell& cell) { return Cell::HasContent(cell); }

}  // namespace

// The search begins at row + 1, so callers pass firstRow - 1 to include firstRow itself. With only
// rows 2 and 7 present, row 2 and last 9 give 7, while last 6 gives kMaxRows. That result lies
// beyond the range's last row and so ends the row loop in StepOnSheet.
int32_t NextRowWithin(const Sheet& sheet, int32_t row, int32_t last) {
    int32_t end = std::min(last, sheet.rows.GetSize() - 1);
    for (int32_t r = std::max(row + 1, 0); r <= end; ++r)
        if (sheet.rows[r]) return r;
    return kMaxRows;
}

// The mirror of NextRowWithin: passing lastRow + 1 includes lastRow. A start beyond the row array
// is pulled back to its last slot before anything is read.
int32_t PreviousRowWithin(const Sheet& sheet, int32_t row, int32_t first) {
    for (int32_t r = std::min(row - 1, sheet.rows.GetSize() - 1); r >= first && r >= 0; --r)
        if (sheet.rows[r]) return r;
    return -1;
}

// Tokens must be stepped over with their operands, since an operand byte may happen to equal
// kOpCall. A missing node, pool or code block gives false, so such a cell is counted.
bool FormulaCallsSubtotal(const FormulaNode* node) {
    if (!node || !g_formulaPool) return false;
    const auto* code = static_cast<const ByteCode*>(g_formulaPool->Get(static_cast<int32_t>(node->poolIndex)));
    if (!code) return false;
    const uint8_t* tokens = code->Tokens();
    uint32_t length = code->length;
    // Token by token up to the End byte; a token that is invalid or runs past
    // the block ends the walk.
    for (uint32_t offset = 0; offset < length;) {
        uint8_t opcode = tokens[offset];
        if (opcode == kOpEnd) break;
        uint8_t size = GetOperandLength(opcode);
        // The sum is made in 64 bits so that it cannot wrap, and an accepted token has its whole
        // operand inside the block.
        if (size == kInvalidOperand || static_cast<uint64_t>(offset) + 1 + size > length) break;
        if (opcode == kOpCall && ReadU16(tokens + offset + 1) == kBuiltinSubtotal) return true;
        offset += 1u + size;
    }
    return false;
}

// --- Starting ------------------------------------------------------------------

void RangeIterator::Start(Sheet* onSheet, const CellRange& cells, bool columns) {
    book = 0;
    // Both ends of the block are the same sheet, so AdvanceSheet finds no further one. Column
    // order relies on this, because AdvanceSheet restarts row after row.
    firstSheet = lastSheet = onSheet ? onSheet->index : 0;
    nextSheet = firstSheet + 1;
    StartOnSheet(onSheet, cells, columns);
}

void RangeIterator::StartFromCellRef3D(const CellValue& reference) {
    StartFrom3D(reference, CellRange::FromCell(reference.GetCellRef()));
}

void RangeIterator::StartFromAreaRef3D(const CellValue& reference) { StartFrom3D(reference, reference.GetRange()); }

void RangeIterator::StartFrom3D(const CellValue& reference, const CellRange& cells) {
    book = reference.book;
    // The reference may name its sheets in either order: 4 to 2 is walked as 2, 3, 4.
    firstSheet = std::min(reference.firstSheet, reference.lastSheet);
    lastSheet = std::max(reference.firstSheet, reference.lastSheet);
    nextSheet = firstSheet + 1;
    // The count limits the block. In a linked book of 3 sheets, a reference to sheets 1 to 5 ends
    // at index 2; in this workbook the same reference gets no sheet at all.
    int32_t count = g_workbook ? g_workbook->GetBookSheetCount(book) : 0;
    SheetSource* first = nullptr;
    if (book == 0) {
        // A block reaching past the last sheet of this workbook is broken:
        // it stays on its (absent) first sheet and gives nothing.
        if (lastSheet < count)
            first = g_workbook->GetBookSheet(0, firstSheet);
        else
            lastSheet = firstSheet;
    } else {
        // A linked book may have fewer sheets than its reference names.
        if (lastSheet >= count) lastSheet = std::max(count - 1, firstSheet);
        first = g_workbook ? g_workbook->GetBookSheet(book, firstSheet) : nullptr;
    }
    StartOnSheet(first, cells, false);
}

void RangeIterator::StartOnSheet(SheetSource* onSheet, const CellRange& cells, bool columns) {
    sheet = onSheet;
    // Columns inside the sheet, so that the cursors never index outside a row.
    range = cells.Normalized();
    // Column order needs the row records for its scan bounds, and a linked sheet does not offer
    // them, so the request is dropped there.
    byColumns = (columns && book == 0) ? 1 : 0;
    row = nullptr;
    Sheet* own = OwnSheet();
    if (!own) {
        rowIndex = range.firstRow;
        column = range.firstCol - 1;
    } else if (byColumns) {
        column = range.firstCol;
        rowIndex = range.firstRow - 1;
        // With no existing row in the range these become kMaxRows and -1. The loop below is then
        // skipped, the column bounds stay crossed, and the first step ends at once.
        scanFirstRow_ = NextRowWithin(*own, range.firstRow - 1, range.lastRow);
        scanLastRow_ = PreviousRowWithin(*own, range.lastRow + 1, range.firstRow);
        // The bounds start as an empty interval, so the first record with slots sets both.
        // EndColumn is one past the last slot, hence the - 1 when it is taken as a bound.
        scanFirstColumn_ = kMaxColumns;
        scanLastColumn_ = -1;
        for (int32_t r = scanFirstRow_; r <= scanLastRow_; ++r) {
            const SheetRow* record = own->rows[r];
            if (!record || record->EndColumn() <= record->firstColumn) continue;
            scanFirstColumn_ = std::min<int32_t>(scanFirstColumn_, record->firstColumn);
            scanLastColumn_ = std::max(scanLastColumn_, record->EndColumn() - 1);
        }
        // Used columns 2 to 40 and a range of columns 5 to 9 leave 5 to 9. The bounds are not
        // widened during the walk, so cells added outside them are only found after a new start.
        scanFirstColumn_ = std::max<int32_t>(scanFirstColumn_, range.firstCol);
        scanLastColumn_ = std::min<int32_t>(scanLastColumn_, range.lastCol);
    } else {
        rowIndex = NextRowWithin(*own, range.firstRow - 1, range.lastRow);
        row = own->GetRow(rowIndex);
        column = range.firstCol - 1;
    }
}

bool RangeIterator::AdvanceSheet() {
    while (nextSheet <= lastSheet) {
        SheetSource* following = g_workbook ? g_workbook->GetBookSheet(book, nextSheet) : nullptr;
        // Raised before the sheet is tested, so a sheet that cannot be had is passed over instead
        // of being asked for again.
        ++nextSheet;
        if (following) {
            StartOnSheet(following, range, false);
            return true;
        }
    }
    return false;
}

void RangeIterator::ReturnToFirstSheet() {
    // While nextSheet is still firstSheet + 1 the walk has not left its first sheet, and the
    // pointer given at the start is kept. Otherwise the sheet is looked up again.
    if (nextSheet != firstSheet + 1 && g_workbook) sheet = g_workbook->GetBookSheet(book, firstSheet);
    nextSheet = firstSheet + 1;
    StartOnSheet(sheet, range, byColumns != 0);
}

// --- Stepping --------------------------------------------------------------------

template <bool (*Test)(const Cell&)>
bool RangeIterator::StepOnSheet(Cell& out) {
    // A hit leaves both cursors on the cell, and the next call goes on one slot further. Test
    // decides what counts: a value for NextCell, a value or format for NextContentCell.
    Sheet* own = OwnSheet();
    if (!own) return false;
    int32_t firstRow = range.firstRow, lastRow = range.lastRow;
    int32_t firstCol = range.firstCol, lastCol = range.lastCol;
    if (byColumns) {
        // Columns before the first used one hold nothing and are jumped over. The row cursor goes
        // back as well, since a row chosen by StartAt belonged to the column being left.
        if (column < scanFirstColumn_) {
            column = scanFirstColumn_;
            rowIndex = firstRow - 1;
        }
        while (column <= scanLastColumn_) {
            int32_t end = std::min(scanLastRow_, own->rows.GetSize() - 1);
            for (int32_t r = std::max(rowIndex + 1, scanFirstRow_); r <= end; ++r) {
                SheetRow* candidate = own->rows[r];
                // Slots are indexed by sheet column but exist only from firstColumn up to
                // EndColumn() - 1, so this test must come before the cell is read.
                if (!candidate || column < candidate->firstColumn || column >= candidate->EndColumn()) continue;
                const Cell& cell = candidate->cells[column];
                if (!Test(cell)) continue;
                row = candidate;
                rowIndex = r;
                out = cell;
                return true;
            }
            ++column;
            rowIndex = firstRow - 1;
        }
        return false;
    }
    while (rowIndex <= lastRow) {
        // Fetched afresh: a row record may have been added since the last step.
        row = own->GetRow(rowIndex);
        if (row) {
            int32_t end = std::min(lastCol, row->EndColumn() - 1);
            // With the cursor on column 3, a range from column 2 and a record whose slots begin at
            // 6, the scan begins at 6.
            for (int32_t c = std::max({column + 1, firstCol, static_cast<int32_t>(row->firstColumn)}); c <= end;
                 ++c) {
                const Cell& cell = row->cells[c];
                if (!Test(cell)) continue;
                column = c;
                out = cell;
                return true;
            }
        }
        // After the last row this is kMaxRows, so further calls skip the loop and keep returning
        // false.
        rowIndex = NextRowWithin(*own, rowIndex, lastRow);
        column = firstCol - 1;
    }
    row = nullptr;
    return false;
}

bool RangeIterator::StepOnLinkedSheet(Cell& out) {
    if (!sheet || book == 0) return false;
    // Tested before the column cursor moves, so a finished walk stays finished however often it is
    // called.
    if (rowIndex > range.lastRow) return false;
    // For columns 2 to 4 the cursor starts at 1 and gives 2, 3 and 4; the next step wraps to
    // column 2 of the following row.
    if (++column > range.lastCol) {
        column = range.firstCol;
        if (++rowIndex > range.lastRow) return false;
    }
    // Values of a linked sheet are borrowed views of its cache.
    out.value.SetEmpty();
    sheet->GetValue(column, rowIndex, out.value);
    out.format = -1;
    return true;
}

bool RangeIterator::NextCell(Cell& out) {
    // A loop, not a single retry, because the sheets that follow may hold no value in the range
    // either.
    for (;;) {
        bool found = book == 0 ? StepOnSheet<CellHasValue>(out) : StepOnLinkedSheet(out);
        if (found) return true;
        if (!AdvanceSheet()) return false;
    }
}

bool RangeIterator::NextValue(CellValue& out) {
    // The cell is fetched into a local, so at the end of the block the caller's value is left as
    // it was.
    Cell cell;
    if (!NextCell(cell)) return false;
    if (cell.value.type == kValueFormula) {
        const FormulaNode* node = cell.value.GetFormula();
        if (node)
            out = node->cachedValue;
        else
            out.SetEmpty();
    } else {
        out = cell.value;
    }
    return true;
}

bool RangeIterator::NextValueWithSubtotalFlag(CellValue& out, int32_t& counts) {
    Cell cell;
    if (!NextCell(cell)) return false;
    // Set only once a cell is found; when the function returns false, counts keeps its earlier
    // value.
    counts = 1;
    if (cell.value.type == kValueFormula) {
        const FormulaNode* node = cell.value.GetFormula();
        if (node) {
            out = node->cachedValue;
            if (FormulaCallsSubtotal(node)) counts = 0;
        } else {
            out.SetEmpty();
        }
    } else {
        out = cell.value;
    }
    return true;
}

// Bypasses NextCell and so never moves to another sheet. On a linked sheet it returns false at
// once.
bool RangeIterator::NextContentCell(Cell& out) { return StepOnSheet<CellHasContent>(out); }

// --- Repositioning ---------------------------------------------------------------

void RangeIterator::StartAt(int32_t atColumn, int32_t atRow) {
    // This already stands before the first cell of the range, which is why a target before the
    // range can simply return.
    ReturnToFirstSheet();
    int32_t firstRow = range.firstRow, lastRow = range.lastRow;
    int32_t firstCol = range.firstCol, lastCol = range.lastCol;
    Sheet* own = OwnSheet();
    if (byColumns) {
        if (atColumn < firstCol) return;  // before the range: from its start
        if (atRow < firstRow) atRow = firstRow;
        // A row below the range means the top of the next column: in rows 1 to 5, column 2 and row
        // 8 become column 3 and row 1.
        if (atRow > lastRow) {
            ++atColumn;
            atRow = firstRow;
        }
        column = atColumn;
        rowIndex = atRow - 1;
        return;
    }
    if (atRow < firstRow) return;
    if (atColumn < firstCol) atColumn = firstCol;
    // Past the right edge, the next cell in row order is the first one of the row below.
    if (atColumn > lastCol) {
        ++atRow;
        atColumn = firstCol;
    }
    if (!own) {
        // Every cell counts on a linked sheet: stand just before the cell.
        rowIndex = atRow;
        column = atColumn - 1;
        return;
    }
    if (atRow <= lastRow && own->RowExists(atRow)) {
        rowIndex = atRow;
        column = atColumn - 1;
    } else {
        // Any cell of a later row comes after the target, so when the target row is missing the
        // column restarts at the left edge.
        rowIndex = NextRowWithin(*own, atRow, lastRow);
        column = firstCol - 1;
    }
    row = own->GetRow(rowIndex);
}

void RangeIterator::StartAtReverse(int32_t atColumn, int32_t atRow) {
    ReturnToFirstSheet();
    int32_t lastRow = range.lastRow;
    int32_t firstCol = range.firstCol, lastCol = range.lastCol;
    // A target below the range becomes its bottom right cell, and one left of the range becomes
    // the end of the row above.
    if (atRow > lastRow) {
        atRow = lastRow;
        atColumn = lastCol;
    }
    if (atColumn > lastCol) atColumn = lastCol;
    if (atColumn < firstCol) {
        --atRow;
        atColumn = lastCol;
    }
    // The column cursor stands one past the target because PreviousContentCell begins at column -
    // 1. The row need not exist; stepping looks it up and moves on.
    rowIndex = atRow;
    column = atColumn + 1;
    row = nullptr;
}

bool RangeIterator::PreviousContentCell(Cell& out) {
    Sheet* own = OwnSheet();
    if (!own) return false;
    int32_t firstRow = range.firstRow;
    int32_t firstCol = range.firstCol, lastCol = range.lastCol;
    while (rowIndex >= firstRow) {
        row = own->GetRow(rowIndex);
        if (row) {
            int32_t low = std::max(firstCol, static_cast<int32_t>(row->firstColumn));
            for (int32_t c = std::min({column - 1, lastCol, row->EndColumn() - 1}); c >= low; --c) {
                const Cell& cell = row->cells[c];
                if (!Cell::HasContent(cell)) continue;
                column = c;
                out = cell;
                return true;
            }
        }
        // The column cursor is reset past the right edge along with the row, or the earlier row
        // would be read only left of the old position.
        rowIndex = PreviousRowWithin(*own, rowIndex, firstRow);
        column = lastCol + 1;
        if (rowIndex < 0) break;
    }
    row = nullptr;
    // Parks the cursor above the range, so further backward steps return false.
    rowIndex = firstRow - 1;
    return false;
}
