// The undoable commands of the Format menu and the toolbar: row heights,
// column widths, hiding, auto-fit, bold, italic, underline, alignment and
// the one entry that the Format Cells dialog records. Each builds a do and
// an undo stream and records them through UndoHistory::PushCommand, which
// runs the do stream; each returns false when nothing was recorded.
#pragma once
#include <cstdint>

#include "model/format_records.h"

// --- Rows and columns -------------------------------------------------------------
// The rows an operation covers: every existing row when the selection is the
// whole sheet, or whole columns and `wholeSelection` is set; else every row
// of the selection when `wholeSelection` is set or the selection is whole
// rows holding `row`; else `row` alone. The menu commands pass the active
// cell and true. Columns alike, without the first case.

// "Row Height": the rows get the height (twips) as a custom height and are
// shown; in the first case the sheet's default height changes too. Refused
// for a height of 0 or less in the first case.
bool SetRowHeights(int32_t row, int32_t height, bool wholeSelection);
// "Row Height": the rows are hidden or shown; hiding is refused in the
// first case (no sheet without a visible row).
bool SetRowsHidden(int32_t row, bool hidden, bool wholeSelection);
// "Row Height": each row fitted to its contents and shown.
bool AutoFitRows(int32_t row, bool wholeSelection);
// "Column Width": the columns get the width (1/256 of the digit 0) and are
// shown. Refused for a width of 0 or less over the whole sheet, or over
// whole rows with `wholeSelection`.
bool SetColumnWidths(int32_t column, int32_t width, bool wholeSelection);
// "Column Width": the columns are hidden or shown; hiding is refused where a
// zero width is.
bool SetColumnsHidden(int32_t column, bool hidden, bool wholeSelection);
// "Column Width": each column fitted to its values.
bool AutoFitColumns(int32_t column, bool wholeSelection);

// The covered rows (columns) as a list, for the commands above and their
// tests: `everyRow` is set for the first case (the rows are then the
// existing row records).
struct CoveredLines {
    bool everyRow = false;
    int32_t first = 0;
    int32_t last = -1;
};
CoveredLines CoveredRows(int32_t row, bool wholeSelection);
CoveredLines CoveredColumns(int32_t column, bool wholeSelection);

// --- Font and alignment buttons ---------------------------------------------------

// "Bold", "Italic", "Underline": on for the whole selection, or off when
// every selected cell has it already.
bool ToggleBold();
bool ToggleItalic();
bool ToggleUnderline();
// "Alignment": 1 left, 2 center, 3 right for the selection, or General when
// every selected cell has that alignment already.
bool SetHorizontalAlignment(int32_t alignment);

// --- Format Cells -------------------------------------------------------------------

// "Format Cells": the masked attributes of the records applied to the
// selection through action 220. With the merge entry set the selection is
// unmerged first and merged again when the record's merge bit asks for it.
// `fontsChange` re-fits the rows' heights after the change and in the undo.
bool PushFormatCellsCommand(XfRecord xf, const XfMask& xfMask, const FontRecord& font, const FontMask& fontMask,
                            bool fontsChange);
