// The small value types that name cells and blocks of cells. All coordinates
// are zero-based: rows 0..65535, columns 0..255.
#pragma once
#include <cstdint>

#include "model/growable_array.h"

constexpr int32_t kMaxRows = 65536;
constexpr int32_t kMaxColumns = 256;
constexpr int32_t kLastRow = kMaxRows - 1;
constexpr int32_t kLastColumn = kMaxColumns - 1;

// Flags of the column word of a CellRef inside byte code.
enum CellRefFlags : uint16_t {
    kColumnRelative = 0x4000,
    kRowRelative = 0x8000,
};
constexpr uint16_t kCellRefFlagsMask = kColumnRelative | kRowRelative;
constexpr uint16_t kColumnByteMask = 0x00FF;

// Buffer sizes, terminator included, of the longest texts: "IV", "65536",
// "$IV$65536" and "$IV$65536:$IV$65536".
constexpr int kColumnTextCapacity = 3;
constexpr int kRowTextCapacity = 6;
constexpr int kCellRefTextCapacity = 10;
constexpr int kRangeTextCapacity = 20;

// Cells of an insert or delete block travel packed as row | column << 16.
inline uint32_t PackCell(int32_t column, int32_t row) {
    return static_cast<uint16_t>(row) | static_cast<uint32_t>(static_cast<uint16_t>(column)) << 16;
}
inline int32_t PackedCellRow(uint32_t cell) { return static_cast<int32_t>(cell & 0xFFFF); }
inline int32_t PackedCellColumn(uint32_t cell) { return static_cast<int32_t>(cell >> 16); }

// The letters of a column ("A" .. "IV"); a column outside 0..255 is taken by
// its low byte, as the column word holds it. Returns the number of letters.
int ColumnToLetters(int32_t column, wchar_t* out, int capacity);
// The row number as shown: row + 1 in decimal. Returns the number of digits.
int RowToText(int32_t row, wchar_t* out, int capacity);

#pragma pack(push, 1)
// {row, column word}. In values the column word is the column; in byte code it
// carries CellRefFlags and relative parts hold offsets from the formula's cell
// (rows modulo 65536, columns modulo 256 in the low byte).
struct CellRef {
    uint16_t row;
    uint16_t column;

    int32_t ColumnByte() const { return column & kColumnByteMask; }
    bool IsRowRelative() const { return (column & kRowRelative) != 0; }
    bool IsColumnRelative() const { return (column & kColumnRelative) != 0; }

    // "B3", or "$B$3" with `absolute`. Returns the length written.
    int ToText(wchar_t* out, int capacity, bool absolute) const;

    // Makes the reference absolute against the formula's cell: a relative row
    // gains the origin row (16-bit), a relative column the origin column in
    // its low byte (modulo 256); the flags are cleared.
    void ResolveRelative(int32_t originRow, int32_t originColumn);
    // The column seen from the origin, 0..255.
    int32_t ResolvedColumn(int32_t originColumn) const;
    // The row seen from the origin, 0..65535.
    int32_t ResolvedRow(int32_t originRow) const;
    // Moves the reference: row plus the row delta (16-bit), column byte plus
    // the column delta (modulo 256). The two flags stay; bits 8..13 are cleared.
    void Offset(int32_t columnDelta, int32_t rowDelta);
    // Stores the column as its offset from the base column (modulo 256) and
    // marks it relative; the row flag stays.
    void MakeColumnRelative(int32_t baseColumn);
    // Stores the row as its offset from the base row (16-bit) and marks it
    // relative; the column word keeps its byte and column flag.
    void MakeRowRelative(int32_t baseRow);
};

// Inclusive bounds. lastRow = firstRow + 65535 is whole columns, lastCol =
// firstCol + 255 whole rows, both the whole sheet. In byte code the two
// column fields are column words with their own CellRefFlags.
struct CellRange {
    uint16_t firstRow;
    int16_t firstCol;
    uint16_t lastRow;
    int16_t lastCol;

    static CellRange FromCell(CellRef cell) {
        return CellRange{cell.row, static_cast<int16_t>(cell.column), cell.row, static_cast<int16_t>(cell.column)};
    }
    // The box spanned by two cells, whatever their order.
    static CellRange FromCorners(CellRef a, CellRef b);
    // The range as the readers of ranges take it: each column word cut to
    // its column byte (dropping any flags above it, so the columns lie in
    // 0..255), then the corners put in order.
    CellRange Normalized() const;
    CellRef FirstCell() const { return CellRef{firstRow, static_cast<uint16_t>(firstCol)}; }
    CellRef LastCell() const { return CellRef{lastRow, static_cast<uint16_t>(lastCol)}; }
    void SetFirstCell(CellRef cell) { firstRow = cell.row; firstCol = static_cast<int16_t>(cell.column); }
    void SetLastCell(CellRef cell) { lastRow = cell.row; lastCol = static_cast<int16_t>(cell.column); }
    int32_t RowCount() const { return static_cast<int32_t>(lastRow) - firstRow + 1; }
    int32_t ColumnCount() const { return static_cast<int32_t>(lastCol) - firstCol + 1; }

    // The first cell, and ":" and the last cell when the range holds more
    // than one cell ("A1:B2"); with `absolute` every part gets a "$".
    int ToText(wchar_t* out, int capacity, bool absolute) const;

    bool Equals(const CellRange& other) const {
        return firstRow == other.firstRow && firstCol == other.firstCol && lastRow == other.lastRow &&
               lastCol == other.lastCol;
    }
    bool Differs(const CellRange& other) const { return !Equals(other); }
    bool Contains(int32_t column, int32_t row) const {
        return column >= firstCol && column <= lastCol && row >= firstRow && row <= lastRow;
    }
    bool ContainsCellRef(const CellRef& ref) const { return Contains(ref.column, ref.row); }
    bool ContainsCell(CellRef ref) const { return Contains(ref.column, ref.row); }
    bool IsSingleCell() const { return firstRow == lastRow && firstCol == lastCol; }
    bool IsMultiCell() const { return !IsSingleCell(); }
    bool IsWholeColumns() const { return static_cast<int32_t>(lastRow) - firstRow == kLastRow; }
    bool IsWholeRows() const { return static_cast<int32_t>(lastCol) - firstCol == kLastColumn; }
    bool IsWholeSheet() const { return IsWholeColumns() && IsWholeRows(); }
    bool IsAllCells() const { return IsWholeSheet(); }
    bool IsWholeRowsContaining(int32_t row) const { return IsWholeRows() && row >= firstRow && row <= lastRow; }
    bool IsWholeColumnsContaining(int32_t column) const {
        return IsWholeColumns() && column >= firstCol && column <= lastCol;
    }
    // Both corners lie in the outer range.
    bool IsInside(const CellRange& outer) const {
        return firstRow >= outer.firstRow && lastRow <= outer.lastRow && firstCol >= outer.firstCol &&
               lastCol <= outer.lastCol;
    }
    bool Intersects(const CellRange& other) const;
    // Clips the range to the other in place (the clipped bounds are stored
    // even when empty); true when something is left.
    bool IntersectWith(const CellRange& other);
    // Grows the range to the bounding box of both.
    void UnionWith(const CellRange& other);
    // Same rows with touching columns, or same columns with touching rows.
    bool IsAdjacentTo(const CellRange& other) const;
    // The column is the first or last column, or the row the first or last row.
    bool HasEdgeAt(int32_t column, int32_t row) const {
        return column == firstCol || column == lastCol || row == firstRow || row == lastRow;
    }
    void SetFromSize(int32_t column, int32_t row, int32_t columnCount, int32_t rowCount);
    int32_t CellCount() const { return RowCount() * ColumnCount(); }

    // Byte-code forms: both corners resolved against the formula's cell, and
    // the encoding of single parts as offsets from a base.
    void ResolveRelative(int32_t originRow, int32_t originColumn);
    void MakeFirstColumnRelative(int32_t baseColumn);
    void MakeLastRowRelative(int32_t baseRow);
    void MakeLastColumnRelative(int32_t baseColumn);
};

// Where a formula lives: the origin of its relative references.
struct CellPosition {
    uint16_t row;
    uint16_t column;
    uint16_t sheet;
};

// The sheet pair of a reference whose text named no sheet: it means the
// sheet where it is used.
constexpr uint8_t kNoSheetFirst = 255;
constexpr uint8_t kNoSheetLast = 245;

// A cell or range with its workbook and sheets, laid out like a reference
// CellValue: kind (ValueType 6..9, 0 unset), book (0 own workbook, else an
// external-book index), first and last sheet, then the CellRef (types 6 and
// 8, four unused bytes after it) or the CellRange (types 7 and 9).
struct SheetRef {
    uint8_t kind;
    uint8_t book;
    uint8_t firstSheet;
    uint8_t lastSheet;
    CellRange range;

    bool IsSet() const { return kind != 0; }
    // False for the pair 255, 245 of a text without a sheet part.
    bool NamesSheet() const { return firstSheet != kNoSheetFirst || lastSheet != kNoSheetLast; }
    CellRef GetCellRef() const { return range.FirstCell(); }
    // The range covered: the cell alone for the cell kinds (6 and 8), whose
    // last four bytes are unused.
    CellRange GetRange() const { return kind == 6 || kind == 8 ? CellRange::FromCell(range.FirstCell()) : range; }
    // The position lies in the reference: the own workbook (book 0), a sheet
    // from the first to the last one (a reference without a sheet part
    // matches every sheet) and a cell of the range. A reference whose first
    // column word is 0xFFFF is no reference and contains nothing.
    bool ContainsCell(const CellPosition& position) const {
        if (book != 0 || range.firstCol < 0) return false;
        if (NamesSheet() && (position.sheet < firstSheet || position.sheet > lastSheet)) return false;
        return GetRange().Contains(position.column, position.row);
    }

    // The text of a reference into the open workbook: the range alone when
    // no sheet is named, else the sheet name (or "first:last"), between
    // apostrophes when a name needs them (an apostrophe inside doubled),
    // "!" and the range; with `absolute` the range gets "$" signs. Returns
    // the length written (the text is cut to fit `capacity`).
    int ToText(wchar_t* out, int capacity, bool absolute) const;
};
#pragma pack(pop)

static_assert(sizeof(CellRef) == 4);
static_assert(sizeof(CellRange) == 8);
static_assert(sizeof(CellPosition) == 6);
static_assert(sizeof(SheetRef) == 12);

// A sheet's selection record.
struct SheetSelection {
    CellRange range;
    uint16_t activeRow;
    uint16_t activeColumn;
    uint16_t anchorRow;     // the corner where the selection started
    uint16_t anchorColumn;
    int32_t cursor;         // position of a row or column walk

    // The anchor becomes the given anchor cell and the range the box spanned
    // by both cells.
    void SetFromCorners(CellRef corner, CellRef anchor);
    // Replaces the range; the anchor moves to the same corner of the new range
    // that it held in the old one.
    void SetRangeKeepingAnchorCorner(const CellRange& newRange);
    // Copies range and active cell; anchor and cursor stay.
    void CopyRangeAndActiveCell(const SheetSelection& source);
    // Walks over the columns or rows of the range through `cursor`; the next
    // step gives -1 once the walk leaves the range.
    int32_t FirstColumn();
    int32_t NextColumn();
    int32_t FirstRow();
    int32_t NextRow();
};

// A list of ranges, such as a sheet's merged areas.
struct RangeList : GrowableArray<CellRange> {
    using GrowableArray<CellRange>::GrowableArray;

    // Index of the first range containing the cell (copied to `out` when not
    // null); -1 when none.
    int32_t FindContaining(int32_t column, int32_t row, CellRange* out) const;
    // Index of the first range lying inside the given one; -1 when none.
    int32_t FindInside(const CellRange& range) const;
    bool AnyIntersects(const CellRange& range) const;
    // Removes every range lying inside the given one; true when any went.
    bool RemoveInside(const CellRange& range);
    // Grows the range until no entry overlaps it only in part.
    void ExpandRange(CellRange& range) const;
    // Adjusts every entry for rows (columns with byColumns) inserted before
    // the first cell of the block; the cells are packed (PackCell).
    void AdjustForInsert(uint32_t firstCell, uint32_t lastCell, bool byColumns);
    // Removes the entries inside the deleted block, then adjusts the others.
    void AdjustForDelete(uint32_t firstCell, uint32_t lastCell, bool byColumns);
};

// Insertion of count rows (columns with byColumns) before the first cell's
// row: ranges from the insertion row on move, ranges across it grow, ranges
// before it stay. Bounds are held at the last row and column, and a range
// spanning the whole sheet in that direction stays whole. True when the
// range changed.
bool AdjustRangeForInsert(CellRange& range, uint32_t firstCell, uint32_t lastCell, bool byColumns);
// Deletion of the block's rows (columns with byColumns): ranges below move
// up, ranges reaching into or across the block shrink. A range wholly inside
// the block is left to the caller to remove (false). True when it changed.
bool AdjustRangeForDelete(CellRange& range, uint32_t firstCell, uint32_t lastCell, bool byColumns);

struct CellValue;

// Services of the formula engine and the workbook that reference parsing
// uses. Both stay null until those are installed; parsing then reads plain
// cell and range texts only.
struct ReferenceParseHooks {
    // Compiles the text as a formula at the origin, runs it once and hands
    // over its result (the caller releases it). False when it does not compile.
    bool (*evaluateFormula)(const wchar_t* text, const CellPosition& origin, CellValue& result);
    // Reads a sheet prefix token at the start of the text (Sheet1,
    // 'My sheet', Sheet1:Sheet3, [file]Sheet1) as the formula lexer does:
    // returns the number of characters it takes and fills book and sheets,
    // or 0 when the text begins with no sheet prefix (errors it sets stay).
    int32_t (*readSheetPrefix)(const wchar_t* text, uint8_t& book, uint8_t& firstSheet, uint8_t& lastSheet);
};
extern ReferenceParseHooks g_referenceParseHooks;

// True when the text names a cell or a range; `out` then holds book, sheets
// and range (first corner at the top left), its kind byte left to the caller.
// With an origin the text is first evaluated as a formula there, so names and
// functions that give references work.
bool ParseReferenceText(const wchar_t* text, SheetRef& out, const CellPosition* origin);

// Fits a paste target to a copied block. A single-cell target, or one equal
// to the source, gives false with nothing written. Otherwise `out` is the
// target, one column wide widened to the source's width and one row high
// heightened to its height (held inside the sheet); true when the target
// repeats the source a whole number of times.
bool FitPasteRange(const CellRange& source, const CellRange& target, CellRange& out);
