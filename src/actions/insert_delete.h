// Insertion and deletion of whole rows and columns, and the one routine that
// makes every formula of the workbook follow cells that move: the shifted
// block of an insertion or deletion, or the block moved by a cut and paste.
#pragma once
#include <cstdint>

#include "model/cell_ref.h"

// 229: by columns (flag). As many rows (columns) as the selection spans are
// inserted at its first row (column) of the active sheet.
void ActInsertCells();
// 230: by columns (flag). The selection's rows (columns) are deleted.
void ActDeleteCells();
// 231: destination (a CellRef3D: sheet and top-left cell), source (an
// AreaRef3D: sheet and range). The references to a block moved from the
// source to the destination follow it; nothing when the sheets differ.
void ActMoveReferences();

// Rewrites the references of every formula of the recalculation chain for
// the block `source` of the active sheet landing with its top-left cell at
// (destinationColumn, destinationRow) of the same sheet (sheetDelta 0; any
// other delta changes nothing):
// - references into the source block follow it;
// - references into the destination block that the source does not cover
//   (cells overwritten, deleted or pushed off the sheet) become #REF!;
// - formulas inside the source block move with it and keep pointing where
//   they pointed. In move mode (cut and paste) these are the formulas that
//   now stand in the destination block, the pasted ones, and only they.
// A formula whose byte code is shared is given a copy before it changes;
// when the copy cannot be made (error 15) the formula stays as it was. While
// g_undoRecorder is set, the old formula of every changed node is recorded
// there (before the copy) so that undo writes it back at its old cell.
void AdjustReferences(int32_t destinationColumn, int32_t destinationRow, const CellRange& source, int32_t sheetDelta,
                      bool move);

// The block of rows an insertion of `count` rows at `row` pushes off the
// sheet's end, and the same for columns.
CellRange RowsPushedOff(int32_t count);
CellRange ColumnsPushedOff(int32_t count);
