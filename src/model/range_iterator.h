// RangeIterator: visits the cells of a range without caring how rows and
// cells are stored, over one sheet or a 3-D block of sheets, row after row or
// column after column.
//
// On a sheet of this workbook only existing rows and used slots are visited:
// the walk jumps from row record to row record and along each row's slots, so
// a pass over whole columns costs in proportion to the filled cells, not to
// the 65,536 rows. A sheet of another workbook only serves values through
// SheetSource, so there every cell of the range is given out.
//
// Cells and values given out are borrowed views: a String's pool entry and a
// Formula's node stay the sheet's, valid while the cell is not overwritten.
#pragma once
#include <cstdint>

#include "model/cell_ref.h"
#include "model/cell_value.h"
#include "model/sheet.h"

struct RangeIterator {
    int32_t nextSheet = 0;   // the sheet to go on with when the current one is done
    int32_t firstSheet = 0;  // bounds of the 3-D block, first <= last
    int32_t lastSheet = -1;
    SheetSource* sheet = nullptr;  // a Sheet when book is 0; null: nothing to visit
    CellRange range = {};
    SheetRow* row = nullptr;  // the row under the cursor (own workbook, row after row)
    int32_t column = 0;       // cursors of the last cell given out
    int32_t rowIndex = 0;
    int32_t book = 0;       // 0 this workbook, else an ExternalBookList index
    int32_t byColumns = 0;  // 1: column after column (one sheet of this workbook only)

    // One sheet of this workbook, row after row or by columns.
    void Start(Sheet* onSheet, const CellRange& cells, bool columns);
    // A CellRef3D or AreaRef3D value (other types are taken as their range on
    // the block their sheet bytes name): the range on the sheets first to
    // last of the reference's book, row after row. In this workbook a block
    // whose first or last sheet does not exist yields nothing; a linked book
    // with fewer sheets than named ends with its last sheet.
    void StartFromCellRef3D(const CellValue& reference);
    void StartFromAreaRef3D(const CellValue& reference);
    // Positions the cursors before the first cell of the range on one sheet
    // of the current book: row after row the row cursor goes to the first
    // existing row at or after the range's first row and the column cursor
    // before the first column; by columns the column cursor is on the first
    // column and the row cursor before the first row.
    void StartOnSheet(SheetSource* onSheet, const CellRange& cells, bool columns);

    // The next cell holding a value; the block's later sheets follow the
    // current one. False at the end. On another workbook's sheet every cell
    // is given out with format -1.
    bool NextCell(Cell& out);
    // NextCell, with a formula's cached result in place of the formula.
    bool NextValue(CellValue& out);
    // NextValue; `counts` is 0 for a formula cell whose formula calls
    // Subtotal, so that subtotals inside a subtotalled range are not counted
    // twice, and 1 for every other cell.
    bool NextValueWithSubtotalFlag(CellValue& out, int32_t& counts);
    // The next cell of the current sheet (of this workbook) holding a value
    // or a format of its own; false at the end of that sheet.
    bool NextContentCell(Cell& out);

    // Back on the first sheet, so that the next step gives the cell at
    // (column, row) or the first one after it in the iteration order.
    void StartAt(int32_t atColumn, int32_t atRow);
    // Back on the first sheet, so that PreviousContentCell gives the cell at
    // (column, row) or the first one before it, row after row from the last.
    void StartAtReverse(int32_t atColumn, int32_t atRow);
    // The previous cell of the current sheet holding a value or a format of
    // its own, down to the first cell of the range; false at the start.
    bool PreviousContentCell(Cell& out);

    // The current sheet as a sheet of this workbook; null on a linked book's.
    Sheet* OwnSheet() const { return book == 0 ? static_cast<Sheet*>(sheet) : nullptr; }

private:
    // By columns: the existing rows and used columns of the range, found
    // once at the start so that each column's pass looks only at them.
    int32_t scanFirstRow_ = 0;
    int32_t scanLastRow_ = -1;
    int32_t scanFirstColumn_ = 0;
    int32_t scanLastColumn_ = -1;

    void StartFrom3D(const CellValue& reference, const CellRange& cells);
    // Moves to the block's next sheet; false when there is none.
    bool AdvanceSheet();
    // Back on the block's first sheet.
    void ReturnToFirstSheet();
    template <bool (*Test)(const Cell&)>
    bool StepOnSheet(Cell& out);
    bool StepOnLinkedSheet(Cell& out);
};

// Services of the data-validation list that the bulk cell operations call.
// A null hook does nothing: until the list is installed no sheet carries
// validation.
struct SheetValidationHooks {
    // Removes the validation of the range (ValidationList::RemoveRange).
    void (*removeRange)(Sheet& sheet, const CellRange& range);
    // Whether any validation entry of the sheet intersects the range.
    bool (*anyIntersects)(Sheet& sheet, const CellRange& range);
    // When the source cell has a rule, adds it for the single target cell at
    // the end of the list (shared with the source's) and returns true.
    bool (*copyCellRule)(Sheet& sheet, int32_t sourceColumn, int32_t sourceRow, int32_t targetColumn,
                         int32_t targetRow);
    // ValidationList::MergeAdjacent over the last `count` entries.
    void (*mergeAdjacent)(Sheet& sheet, int32_t count);
};
extern SheetValidationHooks g_sheetValidationHooks;

// True when the formula's byte code calls the Subtotal function.
bool FormulaCallsSubtotal(const FormulaNode* node);

// The first existing row after `row` and not after `last`, kMaxRows when
// none; the last existing row before `row` and not before `first`, -1 when
// none. Bounded, so that a short range on a long sheet stops early.
int32_t NextRowWithin(const Sheet& sheet, int32_t row, int32_t last);
int32_t PreviousRowWithin(const Sheet& sheet, int32_t row, int32_t first);
