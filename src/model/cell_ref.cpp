/*
 * Writes cells and ranges as A1-style text, converts coordinates between absolute values and
 * origin-relative byte-code words, and does box arithmetic on inclusive ranges, selections and
 * paste targets. Encoding subtracts a base and sets a flag bit in the column word; resolving adds
 * an origin back and drops the flags, so the two cancel out when base and origin agree. The box
 * operations compare bounds as stored and therefore need ordered corners without flags, which
 * Normalized produces. Column and row walks of a selection share one cursor, so each starts with
 * its First call and the two cannot be interleaved.
 */
#include "model/cell_ref.h"

#include <cwchar>

namespace {

// Appends a character when room is left for it and the terminator.
void Put(wchar_t* out, int capacity, int& length, wchar_t c) {
    // With capacity 4, three characters are stored and later ones leave `length` alone, so the
    // lengths returned below count what is in the buffer, not what the full text would need.
    if (length + 1 < capacity) {
        out[length++] = c;
        out[length] = 0;
    }
}

void PutText(wchar_t* out, int capacity, int& length, const wchar_t* text) {
    for (; *text; ++text) Put(out, capacity, length, *text);
}

// Both signednesses are needed because rows are unsigned and columns signed 16-bit: row 40000
// compared as int16_t would turn negative and sort before row 0.
int16_t MaxOf(int16_t a, int16_t b) { return a > b ? a : b; }
int16_t MinOf(int16_t a, int16_t b) { return a < b ? a : b; }
uint16_t MaxOf(uint16_t a, uint16_t b) { return a > b ? a : b; }
uint16_t MinOf(uint16_t a, uint16_t b) { return a < b ? a : b; }

uint16_t RelativeColumnWord(uint16_t word, int32_t baseColumn) {
    // Masking turns a negative offset into its value modulo 256: column 2 from base 5 is stored as
    // 253, and resolving at column 5 gives 258 & 255 = 2 again.
    uint16_t offset = static_cast<uint16_t>((word - baseColumn) & kColumnByteMask);
    return static_cast<uint16_t>((word & kRowRelative) | kColumnRelative | offset);
}

}  // namespace

// --- Text --------------------------------------------------------------------

int ColumnToLetters(int32_t column, wchar_t* out, int capacity) {
    if (!out || capacity <= 0) return 0;
    out[0] = 0;
    int length = 0;
    column &= kColumnByteMask;
    // The first letter has no zero digit, hence the - 1: column 26 gives "AA", and column 255
    // gives 9 - 1 = 8 for "I" and 21 for "V".
    if (column >= 26) Put(out, capacity, length, static_cast<wchar_t>(L'A' + column / 26 - 1));
    Put(out, capacity, length, static_cast<wchar_t>(L'A' + column % 26));
    return length;
}

int RowToText(int32_t row, wchar_t* out, int capacity) {
    if (!out || capacity <= 0) return 0;
    out[0] = 0;
    wchar_t digits[16];
    swprintf(digits, 16, L"%d", static_cast<int>(row) + 1);
    int length = 0;
    PutText(out, capacity, length, digits);
    return length;
}

int CellRef::ToText(wchar_t* out, int capacity, bool absolute) const {
    if (!out || capacity <= 0) return 0;
    out[0] = 0;
    int length = 0;
    wchar_t part[8];
    if (absolute) Put(out, capacity, length, L'$');
    // The flags are not looked at, so a relative offset would be printed as if it were a column;
    // byte-code references have to be resolved before they are written.
    ColumnToLetters(ColumnByte(), part, 8);
    PutText(out, capacity, length, part);
    if (absolute) Put(out, capacity, length, L'$');
    RowToText(row, part, 8);
    PutText(out, capacity, length, part);
    return length;
}

int CellRange::ToText(wchar_t* out, int capacity, bool absolute) const {
    if (!out || capacity <= 0) return 0;
    int length = FirstCell().ToText(out, capacity, absolute);
    if (IsMultiCell()) {
        // CellRef::ToText starts its buffer afresh, so the last corner is built separately and
        // then appended behind the colon.
        wchar_t last[kCellRefTextCapacity];
        LastCell().ToText(last, kCellRefTextCapacity, absolute);
        Put(out, capacity, length, L':');
        PutText(out, capacity, length, last);
    }
    return length;
}

// --- CellRef in byte code ----------------------------------------------------

void CellRef::ResolveRelative(int32_t originRow, int32_t originColumn) {
    // Both results are computed before either is stored, because the row's relative flag sits in
    // the column word and storing the column wipes it.
    int32_t newRow = ResolvedRow(originRow);
    int32_t newColumn = ResolvedColumn(originColumn);
    row = static_cast<uint16_t>(newRow);
    column = static_cast<uint16_t>(newColumn);
}

int32_t CellRef::ResolvedColumn(int32_t originColumn) const {
    if (IsColumnRelative()) return (ColumnByte() + originColumn) & kColumnByteMask;
    return ColumnByte();
}

int32_t CellRef::ResolvedRow(int32_t originRow) const {
    // The 16-bit cast lets offsets act as negative numbers: a stored 65535 seen from row 10 gives
    // row 9.
    if (IsRowRelative()) return static_cast<uint16_t>(row + originRow);
    return row;
}

void CellRef::Offset(int32_t columnDelta, int32_t rowDelta) {
    row = static_cast<uint16_t>(row + rowDelta);
    uint16_t byte = static_cast<uint16_t>((ColumnByte() + columnDelta) & kColumnByteMask);
    column = static_cast<uint16_t>((column & kCellRefFlagsMask) | byte);
}

void CellRef::MakeColumnRelative(int32_t baseColumn) { column = RelativeColumnWord(column, baseColumn); }

void CellRef::MakeRowRelative(int32_t baseRow) {
    // A row above the base wraps: row 3 from base 5 is stored as 65534. Its flag goes into the
    // column word, as the row field has no spare bit.
    row = static_cast<uint16_t>(row - baseRow);
    column = static_cast<uint16_t>(column | kRowRelative);
}

// --- CellRange ---------------------------------------------------------------

CellRange CellRange::Normalized() const {
    // The flags go before the comparison, since they would otherwise decide the order: words
    // 0x4005 and 3 become columns 3 to 5.
    const int32_t first = firstCol & kColumnByteMask;
    const int32_t last = lastCol & kColumnByteMask;
    CellRange out{};
    out.firstRow = MinOf(firstRow, lastRow);
    out.lastRow = MaxOf(firstRow, lastRow);
    out.firstCol = static_cast<int16_t>(first < last ? first : last);
    out.lastCol = static_cast<int16_t>(first < last ? last : first);
    return out;
}

CellRange CellRange::FromCorners(CellRef a, CellRef b) {
    CellRange range;
    range.firstRow = MinOf(a.row, b.row);
    range.lastRow = MaxOf(a.row, b.row);
    // Column words are compared whole, flags included, so the corners are expected to hold plain
    // columns here.
    range.firstCol = static_cast<int16_t>(a.column < b.column ? a.column : b.column);
    range.lastCol = static_cast<int16_t>(a.column < b.column ? b.column : a.column);
    return range;
}

bool CellRange::Intersects(const CellRange& other) const {
    // Ranges overlap on an axis when the later start is not past the earlier end. Bounds are
    // inclusive, so A1:B2 and B2:C3 meet in the one cell B2.
    return MaxOf(firstCol, other.firstCol) <= MinOf(lastCol, other.lastCol) &&
           MaxOf(firstRow, other.firstRow) <= MinOf(lastRow, other.lastRow);
}

bool CellRange::IntersectWith(const CellRange& other) {
    firstRow = MaxOf(firstRow, other.firstRow);
    firstCol = MaxOf(firstCol, other.firstCol);
    lastRow = MinOf(lastRow, other.lastRow);
    lastCol = MinOf(lastCol, other.lastCol);
    // Disjoint ranges leave crossed bounds, such as rows 0..1 clipped to 5..6 giving 5..1, so the
    // result must be tested before the range is used.
    return firstRow <= lastRow && firstCol <= lastCol;
}

void CellRange::UnionWith(const CellRange& other) {
    firstRow = MinOf(firstRow, other.firstRow);
    firstCol = MinOf(firstCol, other.firstCol);
    lastRow = MaxOf(lastRow, other.lastRow);
    lastCol = MaxOf(lastCol, other.lastCol);
}

bool CellRange::IsAdjacentTo(const CellRange& other) const {
    // True only for ranges that join into an exact rectangle without overlap; diagonal neighbours
    // fail both tests. The + 1 is done in int, so row 65535 has no neighbour at row 0.
    if (firstRow == other.firstRow && lastRow == other.lastRow)
        return other.firstCol == lastCol + 1 || other.lastCol == firstCol - 1;
    if (firstCol == other.firstCol && lastCol == other.lastCol)
        return other.firstRow == lastRow + 1 || other.lastRow == firstRow - 1;
    return false;
}

void CellRange::SetFromSize(int32_t column, int32_t row, int32_t columnCount, int32_t rowCount) {
    firstCol = static_cast<int16_t>(column);
    firstRow = static_cast<uint16_t>(row);
    // Column 2 with a count of 3 ends at column 4. Counts must be at least 1: row 0 with a count
    // of 0 would wrap its last row to 65535.
    lastCol = static_cast<int16_t>(column + columnCount - 1);
    lastRow = static_cast<uint16_t>(row + rowCount - 1);
}

void CellRange::ResolveRelative(int32_t originRow, int32_t originColumn) {
    // Each corner resolves by its own flags and may wrap, so the last corner can end up before the
    // first; the order is not restored here.
    CellRef first = FirstCell();
    CellRef last = LastCell();
    first.ResolveRelative(originRow, originColumn);
    last.ResolveRelative(originRow, originColumn);
    SetFirstCell(first);
    SetLastCell(last);
}

void CellRange::MakeFirstColumnRelative(int32_t baseColumn) {
    firstCol = static_cast<int16_t>(RelativeColumnWord(static_cast<uint16_t>(firstCol), baseColumn));
}

void CellRange::MakeLastRowRelative(int32_t baseRow) {
    lastRow = static_cast<uint16_t>(lastRow - baseRow);
    // The last corner's row flag lives in lastCol. MakeLastColumnRelative preserves that bit, so
    // the two calls may come in either order.
    lastCol = static_cast<int16_t>(static_cast<uint16_t>(lastCol) | kRowRelative);
}

void CellRange::MakeLastColumnRelative(int32_t baseColumn) {
    lastCol = static_cast<int16_t>(RelativeColumnWord(static_cast<uint16_t>(lastCol), baseColumn));
}

// --- SheetSelection ----------------------------------------------------------

void SheetSelection::SetFromCorners(CellRef corner, CellRef anchor) {
    anchorRow = anchor.row;
    anchorColumn = anchor.column;
    range = CellRange::FromCorners(corner, anchor);
}

void SheetSelection::SetRangeKeepingAnchorCorner(const CellRange& newRange) {
    // Read from the old range before it is replaced. An anchor at row 7 of rows 3..7 moves to row
    // 9 for new rows 3..9; in a one-row range, or away from the last row, it takes the new first
    // row.
    bool atLastRow = anchorRow == range.lastRow && anchorRow != range.firstRow;
    bool atLastColumn = anchorColumn == range.lastCol && anchorColumn != range.firstCol;
    anchorRow = atLastRow ? newRange.lastRow : newRange.firstRow;
    anchorColumn = static_cast<uint16_t>(atLastColumn ? newRange.lastCol : newRange.firstCol);
    range = newRange;
}

void SheetSelection::CopyRangeAndActiveCell(const SheetSelection& source) {
    range = source.range;
    activeRow = source.activeRow;
    activeColumn = source.activeColumn;
}

int32_t SheetSelection::FirstColumn() {
    cursor = range.firstCol;
    return cursor;
}

int32_t SheetSelection::NextColumn() {
    // The cursor halts one past the end, so further calls keep giving -1: columns 2..3 yield 2, 3,
    // -1, -1.
    if (cursor <= range.lastCol) ++cursor;
    return cursor <= range.lastCol ? cursor : -1;
}

int32_t SheetSelection::FirstRow() {
    cursor = range.firstRow;
    return cursor;
}

int32_t SheetSelection::NextRow() {
    if (cursor <= range.lastRow) ++cursor;
    return cursor <= range.lastRow ? cursor : -1;
}

// --- Pasting -----------------------------------------------------------------

bool FitPasteRange(const CellRange& source, const CellRange& target, CellRange& out) {
    if (target.IsSingleCell() || target.Equals(source)) return false;
    int32_t sourceColumns = source.ColumnCount();
    int32_t sourceRows = source.RowCount();
    int32_t targetColumns = target.ColumnCount();
    int32_t targetRows = target.RowCount();
    // Keeps zero or negative sizes of crossed bounds away from the remainders below.
    if (sourceColumns <= 0 || sourceRows <= 0 || targetColumns <= 0 || targetRows <= 0) return false;
    out = target;
    // A widened or heightened target stops at the sheet's edge rather than
    // wrapping its 16-bit bound.
    if (targetColumns == 1) {
        int32_t last = target.firstCol + sourceColumns - 1;
        out.lastCol = static_cast<int16_t>(last > kLastColumn ? kLastColumn : last);
    }
    if (targetRows == 1) {
        int32_t last = target.firstRow + sourceRows - 1;
        out.lastRow = static_cast<uint16_t>(last > kLastRow ? kLastRow : last);
    }
    bool columnsRepeat = targetColumns % sourceColumns == 0;
    bool rowsRepeat = targetRows % sourceRows == 0;
    // A one-wide target was widened above, so it passes although 1 % 3 is not 0. For a source 3
    // wide and 2 high, a target 1 wide and 4 high fits and one 5 high does not; `out` is filled in
    // both cases.
    return ((columnsRepeat || targetColumns == 1) && rowsRepeat) || ((rowsRepeat || targetRows == 1) && columnsRepeat);
}
