// The undoable commands. Each builds a do and an undo stream and records
// them through UndoHistory::PushCommand, which runs the do stream. Typed
// entries are App::EnterCellText and App::EnterTextInActiveCell (shell/app.h)
// and the Validation command ValidationList::ApplyRuleCommand
// (model/validation.h); all are defined in commands.cpp.
#pragma once
#include <cstdint>

class Sheet;

// The cell that an entry into the active cell goes to: the active cell, or
// the top-left cell of the merged range holding it.
void GetEntryCell(const Sheet& sheet, int32_t& column, int32_t& row);

// The drag of a header edge, on that one column whatever the selection: its
// width (1/256 of the digit 0) or, with `hide`, its hidden flag, as one
// undoable entry "Column Width". False when nothing was recorded.
bool PushColumnDragCommand(int32_t column, int32_t width, bool hide);

// The same for one row: its height in twips (a custom height) or, with
// `hide`, its hidden flag, as one undoable entry "Row Height".
bool PushRowDragCommand(int32_t row, int32_t twips, bool hide);

// The Sort command once its settings are chosen: one undoable entry "Sort".
// Sorts the active sheet's selection by g_sortSettings through the undo
// history: the do stream selects, loads the settings into action 222 and
// recalculates; the undo stream is the snapshot of the selection. A
// selection holding a merged range is refused with error 52. False when
// nothing was recorded (refused, or out of memory).
bool PushSortCommand();

// --- Rows and columns -----------------------------------------------------------
// Each is one undoable entry on the active sheet's selection; false when
// nothing was recorded.

// "Row Height": the selected rows get the height (twips) as a custom
// height and are shown. Over whole columns the sheet's default height
// changes and so does every row record.
bool PushRowHeightCommand(int32_t height);
// "Row Height": the selected rows are hidden (shown).
bool PushRowsHiddenCommand(bool hidden);
// "Column Width": the selected columns get the width (1/256 of the digit 0).
bool PushColumnWidthCommand(int32_t width);

// --- Fill ---------------------------------------------------------------------------

// "Fill Right" or "Fill Down": the first cells copied across (down) the
// selection, a custom-list item continued through its list when
// `continueLists` is set (the fill handle), their validation extended. A
// selection holding a merged range is refused with error 53.
bool PushFillCommand(bool down, bool continueLists);

// The choices of the Series dialog, kept from one use to the next.
struct SeriesSettings {
    int32_t direction = 0;  // 0 right, 1 down
    int32_t type = 0;       // SeriesType
    int32_t dateUnit = 0;   // SeriesDateUnit
    double step = 1.0;
    double stop = 0.0;
    int32_t hasStop = 0;
};
extern SeriesSettings g_seriesSettings;

// "Fill Series" with the settings (refused with error 53 over merged ranges).
bool PushFillSeriesCommand(const SeriesSettings& settings);

// --- Clear ------------------------------------------------------------------------------

// What Clear takes off the selection (action 225's mode).
enum ClearWhat : int32_t {
    kClearAll = 0,
    kClearContents = 1,
    kClearFormats = 2,
    kClearValidation = 3,
};
// "Clear": the selection cleared of what is named; all and contents
// recalculate. The protection test is the caller's.
bool PushClearCommand(int32_t what);

// --- Goal seek ------------------------------------------------------------------------

// "Goal Seek": the changing cell of the active sheet is searched for the
// value that makes the set cell's value the target (action 243, which shows
// its message or sets error 55). Undo gives the changing cell back its value
// and format.
bool PushGoalSeekCommand(int32_t setColumn, int32_t setRow, double target, int32_t changingColumn,
                         int32_t changingRow);

// --- Insert and delete cells --------------------------------------------------------

// "Insert" and "Delete": the selection is widened to whole rows (whole
// columns with `byColumns`) and over the merged ranges it cuts, becomes the
// selection, and its rows (columns) are inserted or deleted with every
// formula of the workbook adjusted. The undo stream is recorded while the
// command runs: the inverse shift, the cells deleted (or pushed off the
// sheet's end) and the old formulas that the adjustment rewrote.
bool PushInsertCellsCommand(bool byColumns);
bool PushDeleteCellsCommand(bool byColumns);
