// Sheet: one worksheet of 65,536 rows by 256 columns. Only rows that hold
// something are stored, and in each row only the slots from its first used
// column to its last; every other cell reads as Empty with no format.
//
// Rows are found by direct index into `rows`, a cell by direct index into its
// row: the read path used by painting and evaluation never searches.
#pragma once
#include <cstdint>

#include "model/auto_filter.h"
#include "model/cell_ref.h"
#include "model/cell_value.h"
#include "model/column_info.h"
#include "model/format_records.h"
#include "model/growable_array.h"
#include "model/validation.h"

// The interface that serves cell values to formulas, charts and the grid.
// GetValue hands out a borrowed view: no reference count changes, and the
// caller takes a reference of its own when it keeps a string.
class SheetSource {
public:
    virtual void GetValue(int32_t column, int32_t row, CellValue& out) = 0;
    virtual void GetDisplayText(int32_t column, int32_t row, wchar_t* out, int capacity) = 0;
    virtual int32_t LastUsedRow(int32_t column) = 0;

protected:
    ~SheetSource() = default;  // a sheet is always destroyed as itself
};

enum SheetRowFlags : uint16_t {
    kRowOutlineMask = 0x0007,
    kRowHidden = 0x0020,
    kRowCustomHeight = 0x0040,
    kRowHasFormat = 0x0080,
};
constexpr uint16_t kRowHeightMask = 0x7FFF;
constexpr uint16_t kDefaultRowHeight = 255;  // twips
constexpr int32_t kTwipsPerPixel = 15;

struct SheetRow {
    GrowableArray<Cell> cells;  // indexed by absolute column; size = end column
    uint16_t height = kDefaultRowHeight;  // twips in bits 0..14
    uint16_t flags = 0;
    uint16_t format = 0;      // XF pool index, 0 none
    int16_t firstColumn = 0;  // lowest column whose slot is in use

    SheetRow() = default;
    // Releases every cell from the last slot to the first, unlinking formulas.
    ~SheetRow();
    int32_t EndColumn() const { return cells.GetSize(); }
};

enum RedrawFlags : uint16_t {
    kRedrawSelection = 0x0004,
    kRedrawAll = 0x0008,
    kRedrawScrolled = 0x0010,
};

enum SheetVisibility : int32_t {
    kSheetShown = 0,
    kSheetHidden = 1,
    kSheetInternal = 2,  // never shown and never unhidden
};

// Print settings, stored and read back unchanged by the file formats.
struct PageSetup {
    uint32_t options = 0;
    uint8_t reserved[8] = {};
    uint32_t values1[4] = {0, 1, 1, 100};
    uint32_t values2[2] = {100, 100};  // not stored by the native format
    uint32_t values3[4] = {0, 1, 0, 1};
    wchar_t* headerText = nullptr;  // private-heap texts or null
    wchar_t* footerText = nullptr;
    double leftMargin = 0.75;
    double rightMargin = 0.75;
    double topMargin = 1.0;
    double bottomMargin = 1.0;
};

constexpr int kSheetNameCapacity = 40;  // 39 characters and the NUL

struct WriteContext;
class Stream;

// Whether SetCell releases what it overwrites and links stored formulas. Off
// only while cells are moved (sort) or only their formats change.
extern bool g_releaseOnWrite;

class Sheet : public SheetSource {
public:
    int32_t index = 0;
    wchar_t name[kSheetNameCapacity] = {};
    GrowableArray<SheetRow*> rows;
    ColumnInfoArray columns;
    int32_t isProtected = 0;
    RangeList mergedRanges;
    ValidationList validations;  // its rules are released by the destructor
    RECT inputHelpRect = {};
    int32_t inputHelpMoved = 0;
    // View state.
    uint16_t redrawFlags = 0;
    uint8_t frozenColumns = 0;
    uint8_t frozenRows = 0;
    CellRange frozenBlock = {};
    int32_t leftColumn = 0;
    int32_t previousLeftColumn = 0;
    int32_t topRow = 0;
    int32_t previousTopRow = 0;
    int16_t customDefaultHeight = 0;
    uint16_t defaultRowHeight = kDefaultRowHeight;
    int32_t zoom = 100;
    int32_t savedZoom = 100;
    uint8_t showGridlines = 1;
    uint8_t showHeadings = 1;
    uint8_t showZeroValues = 1;
    SheetSelection selection = {};
    SheetSelection previousSelection = {};
    int32_t tabState = 0;
    int32_t visibility = kSheetShown;
    uint16_t countryCode = 42;
    uint16_t windowsCountryCode = 0;
    AutoFilter autoFilter;  // off until created over a block
    PageSetup pageSetup;
    uint16_t rowOutlineLevels = 0;
    uint16_t columnOutlineLevels = 0;

    Sheet();
    virtual ~Sheet();
    Sheet(const Sheet&) = delete;
    Sheet& operator=(const Sheet&) = delete;

    // The sheet's records of a native file (fileio/native_writer.cpp).
    void WriteNative(WriteContext& context);
    // dBase III tables (fileio/dbf_table.cpp). The import puts the field
    // names in row 1 and the live records below; the export writes the table
    // that begins at the first row holding a value, its header row. False
    // with the error pending.
    bool ImportDbf(Stream& stream);
    bool ExportDbf(Stream& stream);

    // Rows and cells
    bool RowExists(int32_t row) const;
    SheetRow* GetRow(int32_t row) const;  // null when absent
    SheetRow* GetOrCreateRow(int32_t row);
    Cell* GetCellPtr(int32_t column, int32_t row) const;
    void GetCell(int32_t column, int32_t row, Cell& out) const;
    void GetCellWithFormat(int32_t column, int32_t row, Cell& out) const;
    Cell* GetOrCreateCell(int32_t column, int32_t row);
    // Stores the cell; the sheet takes over what its value owns. When the
    // cell cannot be stored (error 15) the value handed over is released.
    void SetCell(int32_t column, int32_t row, const Cell& cell);
    // Before a reader stores the first cell of a row at `column`: makes room
    // in the row for the cells up to `endColumn` at once. A new row starts
    // at that column, as SetCell starts it.
    void ReserveRowCells(int32_t row, int32_t column, int32_t endColumn);
    // SetCell with release (and linking) switched on or off for this one call.
    void SetCellWithRelease(int32_t column, int32_t row, const Cell& cell, bool release);
    bool HasValue(int32_t column, int32_t row) const;
    const CellValue* GetValuePtr(int32_t column, int32_t row) const;
    // The cell's value is a String holding cell-task markup (a formula whose
    // result is such a text does not count).
    bool CellHasTask(int32_t column, int32_t row) const;
    uint8_t GetValueType(int32_t column, int32_t row) const;

    // SheetSource
    void GetValue(int32_t column, int32_t row, CellValue& out) override;
    void GetDisplayText(int32_t column, int32_t row, wchar_t* out, int capacity) override;
    int32_t LastUsedRow(int32_t column) override;

    // Effective format: cell above 0, else row, else column.
    int16_t GetCellFormat(int32_t column, int32_t row) const;
    // Value and format for display: cell 0 or above, else row above 0, else column.
    void GetValueAndFormat(int32_t column, int32_t row, CellValue& value, int16_t& format) const;
    void SetCellFormat(int32_t column, int32_t row, int16_t format);

    // Used extents
    int32_t LastRowIndex() const;
    int32_t NextRow(int32_t row) const;
    int32_t PreviousRow(int32_t row) const;
    int32_t GetRowEndColumn(int32_t row) const;
    int32_t GetRowFirstColumn(int32_t row) const;
    int32_t NextUsedColumnInRow(int32_t row, int32_t column) const;
    int32_t PreviousUsedColumnInRow(int32_t row, int32_t column) const;
    int32_t NextContentColumnInRow(int32_t row, int32_t column) const;
    int32_t PreviousContentColumnInRow(int32_t row, int32_t column) const;
    int32_t LastUsedColumnInRow(int32_t row) const;
    int32_t LastContentColumnInRow(int32_t row) const;
    int32_t LastUsedColumn() const;

    // Row heights, column widths and outline levels. `pixelsPerWidthUnit` is
    // the width of the digit 0 of the default font in pixels, divided by 256.
    int32_t GetColumnWidthPixels(int32_t column, double pixelsPerWidthUnit) const;
    int32_t GetVisibleColumnWidthPixels(int32_t column, double pixelsPerWidthUnit) const;
    int32_t GetColumnOutlineLevel(int32_t column) const { return columns.GetOutlineLevel(column); }
    int32_t CountColumnOutlineLevels() const;
    int32_t GetRowHeight(int32_t row) const;
    int32_t GetRowHeightPixels(int32_t row) const { return GetRowHeight(row) / kTwipsPerPixel; }
    int32_t GetVisibleRowHeight(int32_t row) const;
    int32_t GetVisibleRowHeightPixels(int32_t row) const { return GetVisibleRowHeight(row) / kTwipsPerPixel; }
    bool IsRowHeightCustom(int32_t row) const;
    bool IsRowHidden(int32_t row) const;
    void SetRowHeight(int32_t row, int32_t twips, bool custom);
    void SetRowHidden(int32_t row, bool hidden);
    int32_t GetRowOutlineLevel(int32_t row) const;
    void SetRowOutlineLevel(int32_t row, int32_t level);
    int32_t CountRowOutlineLevels() const;

    // Formatting ranges. A format change never edits a pooled record: every
    // place that carries a format (cell, row record, column record) gets the
    // pool index of its present format merged with the masked attributes.
    // Nothing happens while no workbook is open.
    void ApplyFormat(const CellRange& range, const XfRecord& xf, const XfMask& xfMask, const FontRecord& font,
                     const FontMask& fontMask);
    void ApplyFormatToSelection(const XfRecord& xf, const XfMask& xfMask, const FontRecord& font,
                                const FontMask& fontMask);
    // The active cell's format and font, with the mask entries cleared for
    // every attribute that is not the same over the whole selection.
    void GetSelectionFormat(XfRecord& xf, XfMask& xfMask, FontRecord& font, FontMask& fontMask) const;
    // Clears the mask entries where a format in the range differs from the
    // given records (the walk of GetSelectionFormat).
    void GetSelectionFormatMasks(const CellRange& range, const XfRecord& xf, XfMask& xfMask, const FontRecord& font,
                                 FontMask& fontMask) const;
    // Toolbar states: true when the whole selection shares the attribute.
    bool SelectionHasHorizontalAlignment(int32_t alignment) const;
    bool IsSelectionBold() const;
    bool IsSelectionItalic() const;
    bool IsSelectionUnderlined() const;
    // Line style (0..15) of one side of the cell's effective format.
    int32_t GetLeftBorderStyle(int32_t column, int32_t row) const;
    int32_t GetRightBorderStyle(int32_t column, int32_t row) const;
    int32_t GetTopBorderStyle(int32_t column, int32_t row) const;
    int32_t GetBottomBorderStyle(int32_t column, int32_t row) const;
    // For a block spanning all rows its column records return to the
    // default; for one spanning all columns every existing row record among
    // its rows gets flags 0, no format and the default height. The cells are
    // packed row | column << 16.
    void ResetRowAndColumnRecords(uint32_t firstCell, uint32_t lastCell);

    // Auto-fit. The fit operations measure and return; only
    // AutoFitSelectedRows stores heights. `pixelsPerWidthUnit` converts
    // column widths to pixels as in GetColumnWidthPixels.
    // The height of the tallest font among the column formats, at least 255.
    int32_t ComputeDefaultRowHeight() const;
    // Twips that fit the row's fonts and wrapped texts; the present height of
    // a row without a record.
    int32_t BestFitRowHeight(int32_t row, double pixelsPerWidthUnit) const;
    // Pixels at zoom 100 that fit every value of the column, measured with
    // the cells' fonts (scaled by the sheet's zoom) in the device context.
    int32_t BestFitColumnWidth(int32_t column, HDC dc, double pixelsPerWidthUnit) const;
    // Gives the selected rows without a custom height their best-fit height.
    void AutoFitSelectedRows(double pixelsPerWidthUnit);

private:
    template <bool (*Test)(const Cell&)>
    int32_t NextColumnWhere(int32_t row, int32_t column) const;
    template <bool (*Test)(const Cell&)>
    int32_t PreviousColumnWhere(int32_t row, int32_t column) const;

public:
    // --- Bulk cell operations, data-edge moves, protection tests --------------
    // (sheet_ranges.cpp)

    // Repeats the source across the target: each target cell outside the
    // source gets the source cell at its offsets modulo the source's size,
    // with its effective format; formulas get nodes of their own at their new
    // cells. Validation rules and (when a merged area lies inside the
    // selection) merged areas of the source cells come along.
    void CopyRangeTiled(const CellRange& source, const CellRange& target);
    // Removes the merged areas inside the range and its validation, resets
    // the records of whole rows and columns in it and makes every cell with
    // content Empty with no format.
    void EraseRange(const CellRange& range);
    // Clear All: EraseRange, then the cells that a row or column format would
    // still reach are written Empty with format 0.
    void ClearAll(const CellRange& range);
    // Clear Formats: the merged areas inside the range go, whole rows and
    // columns lose their formats, and every cell whose format would show gets
    // format 0 with its value untouched.
    void ClearFormats(const CellRange& range);
    // Clear Contents: every cell holding a value becomes Empty, keeping its
    // own format.
    void ClearContents(const CellRange& range);

    // The row or column that Ctrl+arrow reaches from the cell: the far end of
    // a run of filled cells when the neighbour is filled too, else the next
    // filled cell that way, else the sheet's edge.
    int32_t FindDataEdgeDown(int32_t column, int32_t row) const;
    int32_t FindDataEdgeUp(int32_t column, int32_t row) const;
    int32_t FindDataEdgeRight(int32_t column, int32_t row) const;
    int32_t FindDataEdgeLeft(int32_t column, int32_t row) const;
    // The row exists and one of its cells holds a value.
    bool RowHasValues(int32_t row) const;
    // The run of consecutive rows holding values around the row, across the
    // columns from the given one out to the first and last value of each of
    // those rows. False when the row holds no value.
    bool ComputeCurrentRegion(int32_t column, int32_t row, CellRange& out) const;
    // Protection bits of the cell's effective cell format.
    bool IsCellLocked(int32_t column, int32_t row) const;
    bool IsFormulaHidden(int32_t column, int32_t row) const;

    // --- Order of cells for sorting (model/compare_values.cpp) -----------

    // -1, 0 or 1: the order of the values of two cells (a formula's cached
    // result), read in the given direction. Absent cells and Empty values go
    // last in both directions (two of them are equal); other values follow
    // CompareValues without patterns, case-sensitively when asked.
    int32_t CompareCells(int32_t column1, int32_t row1, int32_t column2, int32_t row2, bool ascending,
                         bool caseSensitive) const;

    // Sorting (the settings are g_sortSettings). Only the selection's cells
    // move: row and column records, merged ranges and validation stay.
    void Sort();
    // Exchanges two cells as they are, without releasing or relinking; a
    // moved formula gets its new position.
    void SwapCells(int32_t column1, int32_t row1, int32_t column2, int32_t row2);
    void SwapRowCells(int32_t firstColumn, int32_t lastColumn, int32_t row1, int32_t row2);
    void SwapColumnCells(int32_t firstRow, int32_t lastRow, int32_t column1, int32_t column2);

    // --- Auto filter (actions/auto_filter.cpp) -------------------------------

    // Shows every data row of the filter's range, then, while the filter is
    // on, hides the rows that fail each column's criteria in column order,
    // then recalculates the workbook so that formulas see the new visibility.
    void ApplyAutoFilter();
    // Hides the data rows that fail the criteria of a sheet column; rows
    // already hidden stay hidden.
    void ApplyColumnCriteria(int32_t column);
    // Turns the filter off, shows its data rows, recalculates and frees the
    // criteria.
    void RemoveAutoFilter();
    // The filter is on, the row lies in its range (heading row included) and
    // the row is hidden: what Subtotal leaves out.
    bool IsRowFilteredOut(int32_t row) const;
};

// TruncateAtTaskMarkup and the other helpers of cell-task markup.
#include "model/cell_task_markup.h"
