/*
 * Keeps a worksheet's cells in row records made on demand and answers questions about their
 * values, formats, extents and sizes. Single-cell reads go through GetRow and GetCellPtr, which
 * yield null for whatever is not stored, and the callers turn that into Empty or a default. Cell
 * writes here all end in SetCell, which creates the row, grows its slots, releases the old value
 * and links a formula into the recalculation chain. Whether it releases and links depends on the
 * global g_releaseOnWrite, which SetCellWithRelease switches for one call. The scans for used rows
 * and columns step from one stored record or slot to the next and end at a sentinel just outside
 * the sheet.
 */
#include "model/sheet.h"

#include <cwchar>

#include "formula/recalc_chain.h"
#include "model/memory.h"
#include "model/number_format.h"
#include "model/workbook.h"

bool g_releaseOnWrite = true;

namespace {
// Display texts served to formulas and charts are made for a cell of this
// width (in pixels) without a device context, that is without fitting.
constexpr int32_t kDisplayTextWidth = 100;
}  // namespace

namespace {
bool CellHasValue(const Cell& cell) { return cell.value.type != kValueEmpty; }
bool CellHasContentTest(const Cell& cell) { return Cell::HasContent(cell); }
}  // namespace

SheetRow::~SheetRow() {
    for (int32_t c = cells.GetSize() - 1; c >= 0; --c) CellValue::Release(cells[c].value, true);
}

Sheet::Sheet() {
    selection.range = CellRange{0, 0, 0, 0};
    previousSelection = selection;
    // The list holds a raw pointer to its sheet. It stays right because a Sheet cannot be copied.
    validations.sheet = this;
}

Sheet::~Sheet() {
    validations.ReleaseAllRules();
    // The rows go with the sheet, so an active filter only needs its criteria
    // freed; showing rows and recalculating here would evaluate formulas on
    // sheets the workbook may already have destroyed.
    autoFilter.Clear();
    for (int32_t r = rows.GetSize() - 1; r >= 0; --r) delete rows[r];
    rows.SetSize(0);
}

// --- Rows and cells ----------------------------------------------------------

bool Sheet::RowExists(int32_t row) const {
    // The row number wraps to 16 bits here, as in GetOrCreateRow and SetCell: -1 becomes 65535 and
    // 65536 becomes 0. GetRow tests the number as it is given.
    row = static_cast<uint16_t>(row);
    return row < rows.GetSize() && rows[row] != nullptr;
}

SheetRow* Sheet::GetRow(int32_t row) const {
    if (row < 0 || row >= rows.GetSize()) return nullptr;
    return rows[row];
}

// The record is made before the array grows, so a failed growth only has to delete it and `rows`
// gains no entry. Rows skipped by the growth must read as null, because RowExists, GetRow and the
// scans take a null entry for an absent row.
SheetRow* Sheet::GetOrCreateRow(int32_t row) {
    row = static_cast<uint16_t>(row);
    if (SheetRow* existing = GetRow(row)) return existing;
    SheetRow* fresh = NewObject<SheetRow>();
    if (!fresh) {
        SetError(kErrOutOfMemory);
        return nullptr;
    }
    fresh->height = defaultRowHeight;
    if (row >= rows.GetSize() && !rows.SetSize(row + 1)) {
        delete fresh;
        return nullptr;
    }
    rows[row] = fresh;
    return fresh;
}

// Slots below firstColumn exist in the array but count as absent. A new row whose first cell goes
// to column 5 has six slots, yet columns 0 to 4 give null. The pointer leads into the row's array,
// so do not keep it across a write that may grow the row.
Cell* Sheet::GetCellPtr(int32_t column, int32_t row) const {
    SheetRow* r = GetRow(row);
    if (!r || column < r->firstColumn || column >= r->EndColumn()) return nullptr;
    return &r->cells[column];
}

void Sheet::GetCell(int32_t column, int32_t row, Cell& out) const {
    if (const Cell* cell = GetCellPtr(column, row))
        out = *cell;
    else
        out = Cell();
}

void Sheet::GetCellWithFormat(int32_t column, int32_t row, Cell& out) const {
    GetCell(column, row, out);
    out.format = GetCellFormat(column, row);
}

Cell* Sheet::GetOrCreateCell(int32_t column, int32_t row) {
    if (Cell* cell = GetCellPtr(column, row)) return cell;
    // Writing the template once with format 0 forces the row and the slot to
    // exist; writing it again with -1 leaves the slot Empty and unformatted.
    Cell cell;
    cell.format = 0;
    SetCell(column, row, cell);
    cell.format = -1;
    SetCell(column, row, cell);
    // Still null when the column is out of range or memory has run out, because neither write
    // stored anything then.
    return GetCellPtr(column, row);
}

void Sheet::ReserveRowCells(int32_t row, int32_t column, int32_t endColumn) {
    if (row < 0 || row > kLastRow || column < 0 || column > kLastColumn || OutOfMemoryPending()) return;
    SheetRow* r = GetRow(row);
    if (!r) {
        r = GetOrCreateRow(row);
        if (!r) return;
        r->firstColumn = static_cast<int16_t>(column);
    }
    r->cells.Reserve(endColumn < kMaxColumns ? endColumn : kMaxColumns);
}

void Sheet::SetCell(int32_t column, int32_t row, const Cell& cell) {
    row = static_cast<uint16_t>(row);
    // Read once, so that dropping, releasing the old value and linking all follow the same setting
    // within one call.
    bool release = g_releaseOnWrite;
    // What the cell owns is the sheet's once handed over: when it cannot be
    // stored it is released here rather than leaked.
    auto drop = [&]() {
        if (release) {
            // Release works on a modifiable value, and the cell passed in is const, hence the
            // copy.
            CellValue value = cell.value;
            CellValue::Release(value, true);
        }
    };
    if (column < 0 || column > kLastColumn || OutOfMemoryPending()) {
        drop();
        return;
    }
    // A blank cell outside the used span changes nothing a reader could see, so it creates no row
    // and grows none. Inside the span it is stored and overwrites the slot, which the second write
    // of GetOrCreateCell depends on.
    bool blank = cell.value.type == kValueEmpty && cell.format < 0;
    SheetRow* r = GetRow(row);
    if (r) {
        bool outside = column < r->firstColumn || column >= r->EndColumn();
        if (outside && blank) return;
    } else {
        if (blank) return;
        r = GetOrCreateRow(row);
        if (!r) {
            drop();
            return;
        }
        r->firstColumn = static_cast<int16_t>(column);
    }
    if (column >= r->EndColumn() && !r->cells.SetSize(column + 1)) {
        drop();
        return;
    }
    if (OutOfMemoryPending()) {
        drop();
        return;
    }
    // A slot left of the span holds nothing to release, so the span is only widened. With cells in
    // columns 5 to 7, a write to column 2 sets firstColumn to 2, and slots 3 and 4 now count as
    // cells too; they must therefore still be Empty.
    if (column < r->firstColumn) {
        r->firstColumn = static_cast<int16_t>(column);
    } else if (release) {
        Cell& old = r->cells[column];
        // Storing the very node that the slot already holds must not free it.
        if (!(old.value.type == kValueFormula && cell.value.type == kValueFormula &&
              old.value.GetFormula() == cell.value.GetFormula()))
            CellValue::Release(old.value, true);
    }
    r->cells[column] = cell;
    // Linked only once the cell holds it, so no node is left in the chain
    // that no cell owns.
    if (release && cell.value.type == kValueFormula) RecalculationChain::Append(cell.value.GetFormula());
}

// Restoring the saved flag, rather than setting it to true, keeps an outer setting intact when
// calls nest. With release off, a cell that cannot be stored is not released either, so its value
// remains the caller's concern.
void Sheet::SetCellWithRelease(int32_t column, int32_t row, const Cell& cell, bool release) {
    bool saved = g_releaseOnWrite;
    g_releaseOnWrite = release;
    SetCell(column, row, cell);
    g_releaseOnWrite = saved;
}

// Looks at the stored type, so a formula counts as a value even when its cached result is Empty.
// GetValueType reports kValueEmpty for the same cell.
bool Sheet::HasValue(int32_t column, int32_t row) const {
    const Cell* cell = GetCellPtr(column, row);
    return cell && cell->value.type != kValueEmpty;
}

// A formula cell is answered with its node's cached result, so readers see the result and not the
// formula. The pointer is borrowed from the cell or the node and lasts no longer than they do.
const CellValue* Sheet::GetValuePtr(int32_t column, int32_t row) const {
    const Cell* cell = GetCellPtr(column, row);
    if (!cell) return nullptr;
    if (cell->value.type == kValueFormula) {
        const FormulaNode* node = cell->value.GetFormula();
        return node ? &node->cachedValue : nullptr;
    }
    return &cell->value;
}

uint8_t Sheet::GetValueType(int32_t column, int32_t row) const {
    const CellValue* value = GetValuePtr(column, row);
    return value ? value->type : static_cast<uint8_t>(kValueEmpty);
}

// --- SheetSource -------------------------------------------------------------

void Sheet::GetValue(int32_t column, int32_t row, CellValue& out) {
    if (const CellValue* value = GetValuePtr(column, row))
        out = *value;
    else
        out.SetEmpty();
}

void Sheet::GetDisplayText(int32_t column, int32_t row, wchar_t* out, int capacity) {
    CellValue value;
    int16_t format = -1;
    GetValueAndFormat(column, row, value, format);
    // The number format comes from the cell format in the open workbook's pool.
    const NumberFormat* numberFormat = nullptr;
    if (g_workbook) {
        // A cell without any format uses entry 0 of the pool. With no open workbook, or an index
        // past the pool's end, the number format stays null.
        int32_t xf = format < 0 ? 0 : format;
        if (xf < g_workbook->xfs.GetSize())
            numberFormat = GetNumberFormat(g_workbook->numberFormats, g_workbook->xfs[xf].numberFormat);
    }
    CellValue::FormatForDisplay(value, numberFormat, kDisplayTextWidth, out, capacity, nullptr);
    TruncateAtTaskMarkup(out);
}

int32_t Sheet::LastUsedRow(int32_t column) {
    int32_t row = LastRowIndex();
    // LastRowIndex gives 0 for a sheet without rows as well. Row 0 is then missing, PreviousRow(0)
    // gives -1, the loop is skipped and the result is -1.
    if (!RowExists(row)) row = PreviousRow(row);
    for (; row >= 0; row = PreviousRow(row)) {
        // Column -1 asks for the last row with a value in any column.
        if (column == -1 ? LastUsedColumnInRow(row) != -1 : HasValue(column, row)) return row;
    }
    return -1;
}

// --- Effective format ----------------------------------------------------------

int16_t Sheet::GetCellFormat(int32_t column, int32_t row) const {
    // Format 0 on a cell does not count here and the search goes on, while GetValueAndFormat stops
    // at it. For a cell with format 0 in a column with format 7 and no row format, this returns 7
    // and GetValueAndFormat returns 0.
    if (const Cell* cell = GetCellPtr(column, row); cell && cell->format > 0) return cell->format;
    if (const SheetRow* r = GetRow(row); r && r->format != 0) return static_cast<int16_t>(r->format);
    return columns.GetFormat(column);
}

void Sheet::GetValueAndFormat(int32_t column, int32_t row, CellValue& value, int16_t& format) const {
    if (const CellValue* v = GetValuePtr(column, row))
        value = *v;
    else
        value.SetEmpty();
    if (const Cell* cell = GetCellPtr(column, row); cell && cell->format >= 0) {
        format = cell->format;
        return;
    }
    if (const SheetRow* r = GetRow(row); r && r->format > 0) {
        format = static_cast<int16_t>(r->format);
        return;
    }
    format = columns.GetFormat(column);
}

void Sheet::SetCellFormat(int32_t column, int32_t row, int16_t format) {
    // Compares with the effective format, so a cell that already shows this format through its row
    // or column gets no entry of its own.
    if (format == GetCellFormat(column, row)) return;
    Cell cell;
    GetCell(column, row, cell);
    cell.format = format;
    // The value written back is the one the slot already holds. Releasing the old value would free
    // what is being stored, and linking would append a formula node again, so both are switched
    // off.
    SetCellWithRelease(column, row, cell, false);
}

// --- Used extents --------------------------------------------------------------

int32_t Sheet::LastRowIndex() const { return rows.GetSize() > 0 ? rows.GetSize() - 1 : 0; }

// The search starts after the given row, so -1 finds the first stored row. kMaxRows means there is
// none.
int32_t Sheet::NextRow(int32_t row) const {
    for (int32_t r = row + 1; r < rows.GetSize(); ++r)
        if (rows[r]) return r;
    return kMaxRows;
}

int32_t Sheet::PreviousRow(int32_t row) const {
    // Lets a caller pass kMaxRows or any other large number to start from the last stored row.
    if (row > rows.GetSize()) row = rows.GetSize();
    for (int32_t r = row - 1; r >= 0; --r)
        if (rows[r]) return r;
    return -1;
}

int32_t Sheet::GetRowEndColumn(int32_t row) const {
    const SheetRow* r = GetRow(row);
    return r ? r->EndColumn() : 0;
}

int32_t Sheet::GetRowFirstColumn(int32_t row) const {
    const SheetRow* r = GetRow(row);
    return r ? r->firstColumn : -1;
}

// The start column is exclusive: -1 begins at the row's first used slot. kMaxColumns is returned
// both for a missing row and when no later slot passes the test.
template <bool (*Test)(const Cell&)>
int32_t Sheet::NextColumnWhere(int32_t row, int32_t column) const {
    const SheetRow* r = GetRow(row);
    if (!r) return kMaxColumns;
    int32_t c = column + 1;
    if (c < r->firstColumn) c = r->firstColumn;
    for (; c < r->EndColumn(); ++c)
        if (Test(r->cells[c])) return c;
    return kMaxColumns;
}

template <bool (*Test)(const Cell&)>
int32_t Sheet::PreviousColumnWhere(int32_t row, int32_t column) const {
    const SheetRow* r = GetRow(row);
    if (!r) return -1;
    int32_t c = column - 1;
    // Pulls a start beyond the row back to its last slot, so kMaxColumns searches the whole row. A
    // row without slots gives -1 here, which the test for c >= 0 in the loop catches.
    if (c >= r->EndColumn()) c = r->EndColumn() - 1;
    for (; c >= r->firstColumn && c >= 0; --c)
        if (Test(r->cells[c])) return c;
    return -1;
}

int32_t Sheet::NextUsedColumnInRow(int32_t row, int32_t column) const {
    return NextColumnWhere<CellHasValue>(row, column);
}
int32_t Sheet::PreviousUsedColumnInRow(int32_t row, int32_t column) const {
    return PreviousColumnWhere<CellHasValue>(row, column);
}
int32_t Sheet::NextContentColumnInRow(int32_t row, int32_t column) const {
    return NextColumnWhere<CellHasContentTest>(row, column);
}
int32_t Sheet::PreviousContentColumnInRow(int32_t row, int32_t column) const {
    return PreviousColumnWhere<CellHasContentTest>(row, column);
}

int32_t Sheet::LastUsedColumnInRow(int32_t row) const {
    if (!GetRow(row)) return -1;
    return PreviousUsedColumnInRow(row, kMaxColumns);
}

int32_t Sheet::LastContentColumnInRow(int32_t row) const {
    if (!GetRow(row)) return -1;
    int32_t c = PreviousContentColumnInRow(row, kMaxColumns);
    return c;
}

int32_t Sheet::LastUsedColumn() const {
    int32_t last = -1;
    for (int32_t r = 0; r < rows.GetSize(); ++r) {
        if (!rows[r]) continue;
        int32_t c = LastUsedColumnInRow(r);
        if (c > last) last = c;
    }
    return last;
}

// --- Row heights, column widths, outline levels --------------------------------

int32_t Sheet::GetColumnWidthPixels(int32_t column, double pixelsPerWidthUnit) const {
    int32_t width = columns.GetWidth(column);
    if (width < 1) return 0;
    // Adds one pixel and rounds to the nearest: width 2048 at 7/256 pixels per unit is 56, plus
    // 1.5 is 57.5, cut to 57. Widths below 1 have returned already, so a column of no width does
    // not gain that extra pixel.
    return static_cast<int32_t>(width * pixelsPerWidthUnit + 1.5);
}

int32_t Sheet::GetVisibleColumnWidthPixels(int32_t column, double pixelsPerWidthUnit) const {
    int32_t width = columns.GetVisibleWidth(column);
    if (width < 1) return 0;
    return static_cast<int32_t>(width * pixelsPerWidthUnit + 1.5);
}

int32_t Sheet::CountColumnOutlineLevels() const {
    int32_t highest = 0;
    for (int32_t c = 0; c < columns.entries.GetSize(); ++c) {
        int32_t level = columns.GetOutlineLevel(c);
        if (level > highest) highest = level;
    }
    // One more than the deepest level in use, so a deepest level of 2 gives 3, and 0 means there
    // is no outline at all.
    return highest > 0 ? highest + 1 : 0;
}

int32_t Sheet::GetRowHeight(int32_t row) const {
    const SheetRow* r = GetRow(row);
    return r ? (r->height & kRowHeightMask) : defaultRowHeight;
}

int32_t Sheet::GetVisibleRowHeight(int32_t row) const { return IsRowHidden(row) ? 0 : GetRowHeight(row); }

bool Sheet::IsRowHeightCustom(int32_t row) const {
    const SheetRow* r = GetRow(row);
    return r && (r->flags & kRowCustomHeight);
}

bool Sheet::IsRowHidden(int32_t row) const {
    const SheetRow* r = GetRow(row);
    return r && (r->flags & kRowHidden);
}

void Sheet::SetRowHeight(int32_t row, int32_t twips, bool custom) {
    SheetRow* r = GetRow(row);
    if (!r) {
        // A row without a record already reads as the default height, so no record is created for
        // it.
        if (twips == defaultRowHeight) return;
        r = GetOrCreateRow(row);
        if (!r) return;
    }
    r->height = static_cast<uint16_t>(twips & kRowHeightMask);
    if (custom)
        r->flags |= kRowCustomHeight;
    else
        r->flags &= static_cast<uint16_t>(~kRowCustomHeight);
}

void Sheet::SetRowHidden(int32_t row, bool hidden) {
    // Creates the record for showing a row as well as for hiding it.
    SheetRow* r = GetOrCreateRow(row);
    if (!r) return;
    if (hidden)
        r->flags |= kRowHidden;
    else
        r->flags &= static_cast<uint16_t>(~kRowHidden);
}

int32_t Sheet::GetRowOutlineLevel(int32_t row) const {
    const SheetRow* r = GetRow(row);
    return r ? (r->flags & kRowOutlineMask) : 0;
}

void Sheet::SetRowOutlineLevel(int32_t row, int32_t level) {
    // The level has only the three lowest flag bits. Unclamped, 8 would set a bit outside the mask
    // and leave the level itself at 0.
    if (level < 0) level = 0;
    if (level > 7) level = 7;
    SheetRow* r = GetRow(row);
    if (!r) {
        if (level == 0) return;
        r = GetOrCreateRow(row);
        if (!r) return;
    }
    // Replaces only the level bits, so the hidden and custom-height flags survive.
    r->flags = static_cast<uint16_t>((r->flags & ~kRowOutlineMask) | level);
}

int32_t Sheet::CountRowOutlineLevels() const {
    int32_t highest = 0;
    for (int32_t r = 0; r < rows.GetSize(); ++r) {
        if (!rows[r]) continue;
        int32_t level = rows[r]->flags & kRowOutlineMask;
        if (level > highest) highest = level;
    }
    return highest > 0 ? highest + 1 : 0;
}
