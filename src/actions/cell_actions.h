// The hidden actions that write cells, activate a sheet, select a range,
// apply fonts, formats and alignment, restore row and column records, erase
// and clear, paste a range, merge and unmerge, and recalculate.
//
// Each is a handler of the built-in function table called by a Call token of
// a do or undo stream. It pops exactly the arguments listed, the last pushed
// first (the stream pushes them in the order given here), changes the active
// sheet of the open workbook and pushes nothing. The actions never record
// undo information, never repaint and never report success: they mark what
// needs redrawing through the operations they call, and the undo history
// repaints once the whole stream has run.
#pragma once
#include <cstdint>

#include "model/cell_ref.h"

// 207: column, row, format index, value (Constant). Writes the cell: a
// formula gets a node of its own at that cell and joins the recalculation.
void ActSetCell();
// 208: sheet index. The sheet becomes the active one.
void ActActivateSheet();
// 214, 215, 216: on (flag). Bold (weight 700 or 400), italic or underline
// for every cell of the selection.
void ActSetBold();
void ActSetItalic();
void ActSetUnderline();
// 217: row, height, flags, row format. Stored into the row's record when it
// exists; a row without a record is not created.
void ActRestoreRow();
// 218: column, width (Int), format, flags. The whole column record, when the
// column lies within the sheet's column records.
void ActRestoreColumn();
// 219: first column, last column, first row, last row. Selects the range
// with the active cell at its first cell.
void ActSelectRange();
// 220: XfRecord, XfMask, FontRecord, FontMask (each as its EmitArguments
// writes it). Merges the masked attributes into the selection's formats.
void ActApplyFormat();
// 221: the selection is erased: merged ranges, validation, the records of
// whole rows and columns, every value and format.
void ActEraseSelection();
// 225: mode. 0 clear all, 1 contents, 2 formats, 3 validation, each on the
// selection; any other mode does nothing.
void ActClear();
// 227: source range (an AreaRef). The source is repeated over the selection.
void ActPasteRange();
// 228: every formula of the workbook is recalculated.
void ActRecalculate();
// 235: already aligned (flag), alignment (Int). The selection's horizontal
// alignment becomes the value, or general (0) when the flag is set.
void ActSetHorizontalAlignment();
// 236: first column, last column, first row, last row. Merges the range and
// keeps one value in it, in its top-left cell.
void ActMergeCells();
// 237: every merged range lying inside the selection is removed.
void ActUnmergeCells();

// What action 219 does: the active cell moves to the range's first cell and
// the range becomes the active sheet's selection (whole rows, whole columns
// or the whole sheet when it spans them).
void SelectRangeOnActiveSheet(const CellRange& range);
