// The snapshot of a selection: the undo stream of most editing commands.
#include <algorithm>

#include "formula/builtin_table.h"
#include "formula/bytecode_builder.h"
#include "model/sheet.h"

void ByteCodeBuilder::EmitSelectionSnapshot(Sheet& sheet) {
    OwnReferences();
    const CellRange selection = sheet.selection.range;
    const int32_t firstColumn = std::max<int32_t>(selection.firstCol, 0);
    const int32_t lastColumn = std::min<int32_t>(selection.lastCol, kLastColumn);
    const int32_t firstRow = selection.firstRow;
    // Rows past the last record hold nothing to put back.
    const int32_t lastRow = std::min<int32_t>(selection.lastRow, sheet.rows.GetSize() - 1);

    // Run later, the stream first empties the selection the way it will be
    // then, so that only what is there now comes back.
    EmitSelectRange(sheet);
    EmitCall(kActEraseSelection);
    EmitCall(kActUnmergeCells);
    for (const CellRange& merged : sheet.mergedRanges) {
        if (!merged.IsInside(selection)) continue;
        EmitRange(merged);
        EmitCall(kActMergeCells);
    }
    sheet.validations.EmitRestoreActions(*this, selection);

    for (int32_t r = firstRow; r <= lastRow && !Failed(); ++r) {
        const SheetRow* row = sheet.GetRow(r);
        if (!row) continue;
        EmitSmallInt(static_cast<uint16_t>(r));
        EmitSmallInt(row->height);
        EmitSmallInt(row->flags);
        EmitSmallInt(row->format);
        EmitCall(kActRestoreRow);
    }

    if (selection.IsWholeColumns()) {
        const int32_t lastRecord = std::min(lastColumn, sheet.columns.entries.GetSize() - 1);
        for (int32_t c = firstColumn; c <= lastRecord && !Failed(); ++c) {
            const ColumnInfo& info = sheet.columns.entries[c];
            EmitSmallInt(static_cast<uint16_t>(c));
            EmitInt(info.width);
            EmitSmallInt(static_cast<uint16_t>(info.format));
            EmitSmallInt(info.flags);
            EmitCall(kActRestoreColumn);
        }
    }

    // Every slot with a value or a format of its own, the default format 0
    // included: a cell with format 0 shows the default look over a row or
    // column format, and the erase above leaves it without one.
    for (int32_t r = firstRow; r <= lastRow && !Failed() && !OutOfMemoryPending(); ++r) {
        const SheetRow* row = sheet.GetRow(r);
        if (!row) continue;
        const int32_t from = std::max<int32_t>(firstColumn, row->firstColumn);
        const int32_t to = std::min(lastColumn, row->EndColumn() - 1);
        for (int32_t c = from; c <= to && !Failed(); ++c) {
            const Cell& cell = row->cells[c];
            if (cell.value.type == kValueEmpty && cell.format < 0) continue;
            Cell copy;
            Cell::CopyTo(cell, copy, sheet.index, c, r, false);
            if (OutOfMemoryPending()) break;
            EmitSmallInt(static_cast<uint16_t>(c));
            EmitSmallInt(static_cast<uint16_t>(r));
            EmitSmallInt(static_cast<uint16_t>(copy.format));
            EmitConstant(copy.value);
            EmitCall(kActSetCell);
        }
    }
    // The restored cells may hold formulas.
    EmitCall(kActRecalculate);

    // A snapshot that missed a part (a formula node, a validation formula)
    // would undo into a different sheet: it is never finished.
    if (OutOfMemoryPending() && !Failed()) Spend(kErrOutOfMemory);
}
