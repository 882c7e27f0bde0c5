// One sheet substream of an Excel workbook stream.
//
// Records handled:
//   BLANK, BOOLERR, FORMULA, STRING, PROTECT, HEADER, FOOTER, SELECTION, the
//   four margins, PANE, COLINFO, SCL, MULRK, MULBLANK, RSTRING, LABEL,
//   MERGEDCELLS, LABELSST, DV, NUMBER, ROW, WINDOW2, RK, SHRFMLA, the
//   program's page-setup block, BOF (a nested substream, skipped) and EOF.
// Every other record is skipped.
#include <cmath>
#include <cstring>
#include <cwchar>

#include "fileio/biff_formula.h"
#include "fileio/biff_records.h"
#include "fileio/excel_reader.h"
#include "formula/bytecode.h"
#include "formula/recalc_chain.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/number_format.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/string_list.h"
#include "model/validation.h"
#include "model/workbook.h"

namespace {

// A zoom from the SCL record is held between these two percentages, so a fraction such as 1/10
// gives 25 and 5/1 gives 200.
constexpr int32_t kMinZoom = 25;
constexpr int32_t kMaxZoom = 200;
// The days between the two date systems: day 0 of the 1904 system is day 1462 of the 1900 system.
// Only dates are moved by it, in SetNumber.
constexpr double kDate1904Offset = 1462.0;
constexpr uint16_t kWindow2Frozen = 0x0008;
constexpr uint16_t kWindow2Selected = 0x0200;
constexpr uint8_t kPtgExp = 0x01;
constexpr uint16_t kBiffArray = 0x221;

// Sets the file-read error and returns false, so that a failed check can be written as one return
// statement. Records that are merely off the sheet or of no use are skipped with true instead and
// do not come here.
bool Damaged() {
    SetError(kErrFileRead);
    return false;
}

// A range {u16 first row, last row, first column, last column} at a body
// offset; false for one that is out of order or off the sheet.
bool RangeAt(BiffBody& body, uint32_t at, CellRange& out) {
    // All four fields are read before the test, because a read past the end only sets body.bad and
    // the one check then covers them all. Callers that loop over ranges skip a rejected one and go
    // on with the next.
    uint32_t firstRow = body.U16(at), lastRow = body.U16(at + 2);
    uint32_t firstColumn = body.U16(at + 4), lastColumn = body.U16(at + 6);
    if (body.bad || firstRow > lastRow || firstColumn > lastColumn || lastColumn > static_cast<uint32_t>(kLastColumn))
        return false;
    out.firstRow = static_cast<uint16_t>(firstRow);
    out.lastRow = static_cast<uint16_t>(lastRow);
    out.firstCol = static_cast<int16_t>(firstColumn);
    out.lastCol = static_cast<int16_t>(lastColumn);
    return true;
}

// What a number in a cell of a given XF is.
enum NumberKind : uint8_t { kPlainNumber = 0, kDateNumber = 1, kTimeNumber = 2 };

// A shared formula read from SHRFMLA: its range, and the FormulaPool slot
// (one reference held by the reader) of its byte code.
struct SharedFormula {
    // The first cell of this range is the key: the formula tokens of member cells name that cell,
    // and FindShared compares it.
    CellRange range;
    int32_t slot;
    int32_t nextInRow;  // the next shared formula whose first cell is in the same row; -1 none
};

// Reads the records of one sheet in file order and fills the sheet as they come. Run types the XFs
// first, then passes each record to Handle, which decodes it or calls the Read method for it.
// Cells end in Store, formula cells by way of StoreFormula. Some records complete earlier ones, so
// state is carried between calls: a FORMULA may wait for its STRING or its SHRFMLA, PANE needs the
// options and corner of WINDOW2, and ROW gives the cell count that Store reserves for.
class ExcelSheetReader {
public:
    ExcelSheetReader(ExcelReadState& state, Sheet& sheet)
        : state_(state), book_(state.book), sheet_(sheet), records_(state.records) {}
    ~ExcelSheetReader() {
        // The reader gives back its own reference to each shared formula. Cells that use one took
        // their own reference in ReadFormula or ReadSharedFormula, so the byte code lives on with
        // them.
        for (const SharedFormula& shared : shared_) ReleaseFormulaCode(shared.slot);
    }
    // A copy would release the same formula references a second time in its destructor.
    ExcelSheetReader(const ExcelSheetReader&) = delete;
    ExcelSheetReader& operator=(const ExcelSheetReader&) = delete;

    bool Run();

private:
    bool Biff8() const { return state_.mode == kBiffMode8; }
    bool Handle();
    int16_t CellFormat(uint16_t xf) const {
        // An XF index past the table falls back to format 0, so that a cell never carries an index
        // for which the workbook has no XF.
        return xf < book_.xfs.GetSize() ? static_cast<int16_t>(xf) : static_cast<int16_t>(0);
    }
    // A number typed by its XF: date-time for a date-time format, the 1904
    // offset for dates only.
    void SetNumber(CellValue& value, double number, uint16_t xf) const;
    void Store(uint32_t column, uint32_t row, Cell& cell);
    bool StoreText(uint32_t column, uint32_t row, uint16_t xf, const wchar_t* text);
    // The BIFF8 string body or BIFF5 bytes with a u16 count at `at`.
    bool LongText(BiffBody& body, uint32_t at, wchar_t* out);
    bool ReadFormula();
    bool ReadSharedFormula();
    bool ReadString();
    bool ReadSelection(BiffBody& body);
    bool ReadWindow2(BiffBody& body);
    bool ReadPane(BiffBody& body);
    bool ReadColumnInfo(BiffBody& body);
    bool ReadRow(BiffBody& body);
    bool ReadMulRk(BiffBody& body);
    bool ReadMulBlank(BiffBody& body);
    bool ReadMergedCells(BiffBody& body);
    bool ReadHeaderFooter(BiffBody& body, wchar_t*& field);
    bool ReadValidation(BiffBody& body);
    // A formula node at the cell with the slot (one reference taken for it)
    // and the cached value.
    bool StoreFormula(uint32_t column, uint32_t row, int16_t format, int32_t slot, const CellValue& cached);
    int32_t FindShared(uint32_t column, uint32_t row) const;
    int32_t NaFormulaForCell();

    ExcelReadState& state_;
    Workbook& book_;
    Sheet& sheet_;
    BiffRecordReader& records_;
    GrowableArray<uint8_t> numberKinds_;  // by XF
    GrowableArray<SharedFormula> shared_;
    GrowableArray<uint16_t> rowEnds_;      // by row: the end column its ROW record gives, 0 none
    GrowableArray<int32_t> sharedByRow_;  // first shared formula of each row, made on first use
    // The formula cell waiting for its STRING record.
    bool stringWaiting_ = false;
    // The position has a meaning only while stringWaiting_ is true.
    uint32_t stringColumn_ = 0, stringRow_ = 0;
    // The last cell whose FORMULA pointed to a shared formula not read yet.
    bool sharedWaiting_ = false;
    // The waiting cell is the one to be converted; the anchor is the first cell of the shared
    // formula it named. Both are valid only while sharedWaiting_ is true.
    uint32_t waitingColumn_ = 0, waitingRow_ = 0, anchorColumn_ = 0, anchorRow_ = 0;
    // Stays 0 until a WINDOW2 record is read, which makes a PANE that comes earlier count as not
    // frozen.
    uint16_t window2Options_ = 0;
    // The top left cell as WINDOW2 gave it. It is kept apart from the sheet's own topRow and
    // leftColumn because ReadPane moves those past the frozen block.
    uint16_t window2TopRow_ = 0, window2LeftColumn_ = 0;
    // One decoding buffer for all texts of the sheet. The next decoded text overwrites it, so a
    // text has to be copied or stored before another one is read.
    wchar_t text_[kBiffStringCharacters + 1] = {};
};

void ExcelSheetReader::SetNumber(CellValue& value, double number, uint16_t xf) const {
    // The kinds are looked up in the table that Run builds. An XF outside it makes a plain number,
    // in line with the fallback of CellFormat.
    uint8_t kind = xf < numberKinds_.GetSize() ? numberKinds_[xf] : static_cast<uint8_t>(kPlainNumber);
    if (kind == kPlainNumber) {
        value.SetNumber(number);
        return;
    }
    // In a 1904 workbook the date 0 becomes 1462, the same day in the 1900 system. A time such as
    // 0.5 (noon) is left alone, since the offset would turn it into a date.
    if (state_.date1904 && kind == kDateNumber) number += kDate1904Offset;
    value.SetDateTime(number);
}

// Puts a finished cell into the sheet. It returns nothing, so callers test OutOfMemoryPending
// afterwards to learn whether the cell could be stored.
void ExcelSheetReader::Store(uint32_t column, uint32_t row, Cell& cell) {
    // A row's first cell makes room for all the cells its ROW record counts.
    if (row < static_cast<uint32_t>(rowEnds_.GetSize()) && rowEnds_[static_cast<int32_t>(row)] > column) {
        SheetRow* record = sheet_.GetRow(static_cast<int32_t>(row));
        // Only a row with no capacity yet is reserved, so this happens once per row at most. The
        // count serves only this purpose: a wrong one in the file changes the memory used, not
        // where cells go.
        if (record && record->cells.GetCapacity() == 0) record->cells.Reserve(rowEnds_[static_cast<int32_t>(row)]);
    }
    sheet_.SetCellWithRelease(static_cast<int32_t>(column), static_cast<int32_t>(row), cell, true);
}

bool ExcelSheetReader::StoreText(uint32_t column, uint32_t row, uint16_t xf, const wchar_t* text) {
    Cell cell;
    cell.format = CellFormat(xf);
    // A negative index is also what an empty text gives, so it is a failure only when there was
    // text to store.
    if (CellValue::SetString(cell.value, text) < 0 && *text) return false;
    Store(column, row, cell);
    return !OutOfMemoryPending();
}

bool ExcelSheetReader::LongText(BiffBody& body, uint32_t at, wchar_t* out) {
    uint32_t count = body.U16(at);
    if (body.bad) return false;
    uint32_t available = body.LeftFrom(at + 2);
    // The two formats are bounded differently. The BIFF8 decoder is given the bytes left and
    // reports failure with 0, while BIFF5 has one byte per counted character, so the count itself
    // is checked against what is left.
    if (Biff8()) {
        // A count of zero with nothing after it is a valid empty text here; the decoder needs no
        // call, and its 0 would be taken for damage.
        if (count == 0 && available == 0) return out[0] = L'\0', true;
        return DecodeBiff8String(count, body.At(at + 2), available, out, kBiffStringCharacters + 1) != 0;
    }
    if (count > available) return false;
    DecodeBiff5Bytes(body.At(at + 2), count, state_.codePage, out, kBiffStringCharacters + 1);
    return true;
}

int32_t ExcelSheetReader::NaFormulaForCell() {
    // The slot of the #N/A formula is shared by the whole read, which keeps its own reference.
    // Each caller gets one more, to hand on or release like that of any converted formula.
    int32_t slot = state_.NaFormula();
    if (slot < 0) return -1;
    g_formulaPool->AddRef(slot);
    return slot;
}

// Takes over both the caller's reference to the slot and the cached value, whether it succeeds or
// not. A caller must therefore not release either of them after a failure.
bool ExcelSheetReader::StoreFormula(uint32_t column, uint32_t row, int16_t format, int32_t slot,
                                    const CellValue& cached) {
    CellPosition position{static_cast<uint16_t>(row), static_cast<uint16_t>(column),
                          static_cast<uint16_t>(sheet_.index)};
    FormulaNode* node = FormulaNode::Create(slot, position);
    if (!node) {
        // Without a node nothing else would own the slot or the cached value, so both are released
        // here before the error is set.
        ReleaseFormulaCode(slot);
        CellValue value = cached;
        CellValue::Release(value, false);
        SetError(kErrOutOfMemory);
        return false;
    }
    node->cachedValue = cached;
    Cell cell;
    cell.format = format;
    cell.value.SetFormula(node);
    Store(column, row, cell);
    return !OutOfMemoryPending();
}

int32_t ExcelSheetReader::FindShared(uint32_t column, uint32_t row) const {
    // The table is empty until the first SHRFMLA of the sheet, and then every lookup ends here
    // with -1.
    if (row >= static_cast<uint32_t>(sharedByRow_.GetSize())) return -1;
    // Walks the shared formulas whose first cell lies in this row. New ones are put at the head,
    // so if two name the same first cell, the later one is found.
    for (int32_t i = sharedByRow_[static_cast<int32_t>(row)]; i >= 0; i = shared_[i].nextInRow)
        if (static_cast<uint32_t>(shared_[i].range.firstCol) == column) return i;
    return -1;
}

// Takes the cached result first, then the tokens, and stores one of three things: a node on a
// shared formula already read, the bare result while the shared formula is still to come, or a
// node with code of its own. Tokens that cannot be converted give the #N/A formula but keep the
// cached result.
bool ExcelSheetReader::ReadFormula() {
    BiffBody body(records_);
    uint32_t row = body.U16(0), column = body.U16(2);
    uint16_t xf = body.U16(4);
    uint16_t mark = body.U16(12);
    uint32_t size = body.U16(20);
    if (body.bad || !body.Has(22, size)) return Damaged();
    // A cell right of the last column is skipped without an error; the rest of the sheet can still
    // be read.
    if (column > static_cast<uint32_t>(kLastColumn)) return true;
    stringWaiting_ = false;
    CellValue cached{};
    cached.SetEmpty();
    // The eight bytes at offset 6 are a double unless the top two, at offset 12, are both 0xFF.
    // That pattern is no finite number, so it is free to mark another kind of result, with the
    // kind in byte 6 and a logical or error value in byte 8.
    if (mark != 0xFFFF) {
        SetNumber(cached, body.F64(6), xf);
    } else {
        switch (body.U8(6)) {
            // The text itself comes in a later STRING record. The cached value stays empty until
            // ReadString finds the cell by this position.
            case 0: stringWaiting_ = true, stringColumn_ = column, stringRow_ = row; break;
            case 1: cached.SetLogical(body.U8(8) != 0); break;
            case 2: cached.SetError(body.U8(8)); break;
            case 3: cached.SetStringIndex(-1); break;  // the empty text
            default: break;
        }
    }
    int16_t format = CellFormat(xf);
    const uint8_t* tokens = body.At(22);
    if (size >= 5 && (tokens[0] & 0x1F) == kPtgExp) {
        // Part of a shared formula (or of an array formula) whose first cell
        // the token names.
        uint32_t anchorRow = static_cast<uint32_t>(tokens[1] | tokens[2] << 8);
        uint32_t anchorColumn = static_cast<uint32_t>(tokens[3] | tokens[4] << 8);
        // The lookup goes by the first cell of the shared range, not by the cell being read. For a
        // formula shared over B2:B9, the cell B5 names row 1, column 1, counted from 0.
        int32_t found = FindShared(anchorColumn, anchorRow);
        if (found >= 0) {
            // The node takes one reference for itself; the one held in shared_ stays with the
            // reader until its destructor.
            g_formulaPool->AddRef(shared_[found].slot);
            return StoreFormula(column, row, format, shared_[found].slot, cached);
        }
        // Not read yet: the SHRFMLA follows. Until then (and for good when it
        // is an array formula) the cell holds its result as a value.
        sharedWaiting_ = true;
        waitingColumn_ = column, waitingRow_ = row;
        anchorColumn_ = anchorColumn, anchorRow_ = anchorRow;
        Cell cell;
        cell.format = format;
        cell.value = cached;
        Store(column, row, cell);
        return !OutOfMemoryPending();
    }
    // An ordinary formula ends the wait for a shared one. An SHRFMLA that comes later then leaves
    // the earlier cell with its value.
    sharedWaiting_ = false;
    CellPosition position{static_cast<uint16_t>(row), static_cast<uint16_t>(column),
                          static_cast<uint16_t>(sheet_.index)};
    ByteCode* code = size ? state_.ConvertFormula(position, tokens, size) : nullptr;
    // Conversion returns null both for tokens it cannot express and for a real failure. Only the
    // second leaves an error pending, and it has to stop the read before the null is taken as a
    // case for #N/A.
    if (ErrorPending()) return false;
    int32_t slot;
    if (code) {
        slot = AddConvertedFormula(code);
        if (slot < 0) return false;
    } else {
        ++state_.unconvertible;
        slot = NaFormulaForCell();
        if (slot < 0) return false;
    }
    return StoreFormula(column, row, format, slot, cached);
}

// Converts the formula once, relative to the first cell of its range, and files it under that
// cell's row. Then it repairs the one cell that may have pointed to it too early; later cells find
// it through FindShared.
bool ExcelSheetReader::ReadSharedFormula() {
    BiffBody body(records_);
    CellRange range;
    // The rows are two bytes wide here but the columns only one, unlike the ranges that RangeAt
    // reads.
    range.firstRow = body.U16(0);
    range.lastRow = body.U16(2);
    range.firstCol = body.U8(4);
    range.lastCol = body.U8(5);
    uint32_t size = body.U16(8);
    if (body.bad || !body.Has(10, size)) return Damaged();
    // A range out of order can hold no cell, so the record is dropped before any reference is
    // taken.
    if (range.firstRow > range.lastRow || range.firstCol > range.lastCol) return true;
    CellPosition position{range.firstRow, static_cast<uint16_t>(range.firstCol),
                          static_cast<uint16_t>(sheet_.index)};
    ByteCode* code = size ? state_.ConvertFormula(position, body.At(10), size) : nullptr;
    if (ErrorPending()) return false;
    int32_t slot;
    // Remembered because the count goes up at one of two exits below, once per shared formula and
    // not once per cell that uses it.
    bool unconvertible = code == nullptr;
    if (code) {
        slot = AddConvertedFormula(code);
        if (slot < 0) return false;
    } else {
        slot = NaFormulaForCell();
        if (slot < 0) return false;
    }
    if (sharedByRow_.GetSize() == 0) {
        if (!sharedByRow_.SetSize(kMaxRows)) {
            ReleaseFormulaCode(slot);
            SetError(kErrOutOfMemory);
            return false;
        }
        // Every row starts with no shared formula. Zero would not do as the mark, since 0 is the
        // index of the first entry in shared_.
        for (int32_t& head : sharedByRow_) head = -1;
    }
    // The new entry points to the old head of its row, and becomes the head only after Add has
    // succeeded, so a failure leaves the chain as it was.
    SharedFormula entry{range, slot, sharedByRow_[range.firstRow]};
    int32_t index = shared_.Add(entry);
    if (index < 0) {
        ReleaseFormulaCode(slot);
        return false;
    }
    sharedByRow_[range.firstRow] = index;
    // The cell that pointed to it before it came gets it now, keeping its
    // cached result.
    if (sharedWaiting_ && anchorRow_ == range.firstRow && anchorColumn_ == static_cast<uint32_t>(range.firstCol) &&
        waitingRow_ >= range.firstRow && waitingRow_ <= range.lastRow &&
        waitingColumn_ >= static_cast<uint32_t>(range.firstCol) && waitingColumn_ <= static_cast<uint32_t>(range.lastCol)) {
        sharedWaiting_ = false;
        Cell* cell = sheet_.GetCellPtr(static_cast<int32_t>(waitingColumn_), static_cast<int32_t>(waitingRow_));
        // The cell has to be still the plain value that ReadFormula left. If a formula has been
        // stored there since, it is kept.
        if (cell && cell->value.type != kValueFormula) {
            CellValue cached = cell->value;
            int16_t format = cell->format;
            // The cached value moves to the node without a copy. Emptying the cell first keeps the
            // cell and the node from both owning the same text when the cell is replaced.
            cell->value.SetEmpty();  // handed over to the node
            if (unconvertible) ++state_.unconvertible;
            // One reference for the node, besides the one that shared_ already holds.
            g_formulaPool->AddRef(slot);
            return StoreFormula(waitingColumn_, waitingRow_, format, slot, cached);
        }
    }
    if (unconvertible) ++state_.unconvertible;
    return true;
}

// Completes the last formula whose result is a text. A STRING that no formula waits for is
// ignored, as is one whose cell is no longer there.
bool ExcelSheetReader::ReadString() {
    if (!stringWaiting_) return true;
    stringWaiting_ = false;
    BiffBody body(records_);
    if (!LongText(body, 0, text_)) return Damaged();
    Cell* cell = sheet_.GetCellPtr(static_cast<int32_t>(stringColumn_), static_cast<int32_t>(stringRow_));
    if (!cell) return true;
    // The waiting cell is a formula node in the usual case, but still a bare value when its shared
    // formula has not been read. The text goes to whichever of the two holds the result.
    CellValue* target = cell->value.type == kValueFormula ? &cell->value.GetFormula()->cachedValue : &cell->value;
    CellValue::Release(*target, false);
    if (CellValue::SetString(*target, text_) < 0 && text_[0]) return false;
    return true;
}

// Sets the selected range and the active cell. Only a selection of exactly one range is taken
// over; with several, or with none, the active cell alone is selected.
bool ExcelSheetReader::ReadSelection(BiffBody& body) {
    uint32_t activeRow = body.U16(1), activeColumn = body.U16(3);
    uint32_t count = body.U16(7);
    uint32_t firstRow = body.U16(9), lastRow = body.U16(11);
    uint32_t firstColumn = body.U8(13), lastColumn = body.U8(14);
    if (body.bad) {
        // A selection without references: the active cell alone.
        if (!body.Has(0, 7)) return true;
        count = 0;
        firstRow = lastRow = activeRow;
    }
    if (activeRow > 0xFFFE || firstRow > 0xFFFE || lastRow > 0xFFFE || activeColumn > static_cast<uint32_t>(kLastColumn))
        return true;
    CellRef active{static_cast<uint16_t>(activeRow), static_cast<uint16_t>(activeColumn)};
    SheetSelection& selection = sheet_.selection;
    if (count == 1 && firstRow <= lastRow && firstColumn <= lastColumn) {
        CellRef first{static_cast<uint16_t>(firstRow), static_cast<uint16_t>(firstColumn)};
        CellRef last{static_cast<uint16_t>(lastRow), static_cast<uint16_t>(lastColumn)};
        selection.SetFromCorners(last, first);
    } else {
        selection.SetFromCorners(active, active);
    }
    // Set after the corners, so that the active cell of the file holds even when it is not a
    // corner of the range.
    selection.activeRow = active.row;
    selection.activeColumn = active.column;
    return true;
}

// Must come before PANE in the stream, which uses the options and the corner kept here. A record
// that is too short is ignored and leaves the sheet's settings as they are.
bool ExcelSheetReader::ReadWindow2(BiffBody& body) {
    uint16_t options = body.U16(0);
    uint16_t top = body.U16(2), left = body.U16(4);
    if (body.bad) return true;
    window2Options_ = options;
    sheet_.showGridlines = (options & 0x02) ? 1 : 0;
    sheet_.showHeadings = (options & 0x04) ? 1 : 0;
    sheet_.showZeroValues = (options & 0x10) ? 1 : 0;
    if (top < 0xFFFF && left <= kLastColumn) {
        sheet_.topRow = top;
        sheet_.leftColumn = left;
        window2TopRow_ = top;
        window2LeftColumn_ = left;
    }
    // The first sheet marked as selected becomes the active one; with several selected sheets the
    // later ones change nothing.
    if ((options & kWindow2Selected) && state_.activeSheet < 0) state_.activeSheet = sheet_.index;
    return true;
}

// Turns the split into a frozen block that starts at the corner given by WINDOW2. Columns and rows
// are handled apart, so a sheet may have either or both frozen.
bool ExcelSheetReader::ReadPane(BiffBody& body) {
    uint32_t columns = body.U16(0), rows = body.U16(2);
    // A split that is not frozen has its positions in twips: not a freeze.
    if (body.bad || !(window2Options_ & kWindow2Frozen)) return true;
    // With the left column 2 and 3 frozen columns, the block is columns 2 to 4. For a count of 0
    // the subtraction may wrap, which is why the count is tested before the result is used.
    uint32_t lastColumn = window2LeftColumn_ + columns - 1;
    uint32_t lastRow = window2TopRow_ + rows - 1;
    if (columns && lastColumn < static_cast<uint32_t>(kLastColumn)) {
        sheet_.frozenColumns = 1;
        sheet_.frozenBlock.firstCol = static_cast<int16_t>(window2LeftColumn_);
        sheet_.frozenBlock.lastCol = static_cast<int16_t>(lastColumn);
        // The scrolling part has to begin after the frozen block: in the example above at column
        // 5, unless it is already further right.
        if (sheet_.leftColumn < static_cast<int32_t>(lastColumn) + 1) sheet_.leftColumn = static_cast<int32_t>(lastColumn) + 1;
    }
    if (rows && lastRow < static_cast<uint32_t>(kLastRow)) {
        sheet_.frozenRows = 1;
        sheet_.frozenBlock.firstRow = window2TopRow_;
        sheet_.frozenBlock.lastRow = static_cast<uint16_t>(lastRow);
        if (sheet_.topRow < static_cast<int32_t>(lastRow) + 1) sheet_.topRow = static_cast<int32_t>(lastRow) + 1;
    }
    return true;
}

bool ExcelSheetReader::ReadColumnInfo(BiffBody& body) {
    uint32_t first = body.U16(0), last = body.U16(2);
    uint16_t width = body.U16(4), xf = body.U16(6), flags = body.U16(8);
    if (body.bad) return Damaged();
    if (first > static_cast<uint32_t>(kLastColumn) || first > last) return true;
    // The end is cut to the sheet only after the start has been found to lie on it, so the range
    // that is set is never reversed.
    if (last > static_cast<uint32_t>(kLastColumn)) last = kLastColumn;  // some writers end at 256
    ColumnInfo entry;
    entry.width = width;
    entry.format = CellFormat(xf);
    // Only the hidden bit and the outline level are kept; other bits of the file's flags do not
    // reach the model.
    entry.flags = flags & (kColumnHidden | kColumnOutlineMask);
    sheet_.columns.SetRange(static_cast<int32_t>(first), static_cast<int32_t>(last), entry);
    return !OutOfMemoryPending();
}

// Creates the row even if no cell follows, since its height, flags and format count by themselves.
bool ExcelSheetReader::ReadRow(BiffBody& body) {
    uint32_t row = body.U16(0);
    uint16_t height = body.U16(6), flags = body.U16(12), xf = body.U16(14);
    uint32_t endColumn = body.U16(4);
    if (body.bad) return Damaged();
    SheetRow* record = sheet_.GetOrCreateRow(static_cast<int32_t>(row));
    if (!record) return false;
    // The end column is one past the last cell, so the highest useful value is one more than the
    // last column. The limit also bounds what Store reserves.
    if (endColumn > static_cast<uint32_t>(kLastColumn) + 1) endColumn = static_cast<uint32_t>(kLastColumn) + 1;
    if (endColumn > 0) {
        rowEnds_.SetAtGrow(static_cast<int32_t>(row), static_cast<uint16_t>(endColumn));
        if (OutOfMemoryPending()) return false;
    }
    record->height = height & kRowHeightMask;
    record->flags = flags & (kRowOutlineMask | kRowHidden | kRowCustomHeight | kRowHasFormat);
    // The XF takes the low 12 bits of its field; the upper four are masked off before the lookup.
    record->format = (flags & kRowHasFormat) ? static_cast<uint16_t>(CellFormat(xf & 0x0FFF)) : 0;
    // Format 0 is the default, also when an unknown XF fell back to it, so the row is then no
    // longer marked as having a format of its own.
    if (!record->format) record->flags &= static_cast<uint16_t>(~kRowHasFormat);
    return true;
}

// One record for a run of numbers in a row: row and first column, then 6 bytes per cell (XF and RK
// number), then the last column in the final two bytes. A body of 24 bytes thus holds (24 - 6) / 6
// = 3 cells.
bool ExcelSheetReader::ReadMulRk(BiffBody& body) {
    uint32_t row = body.U16(0), first = body.U16(2);
    if (body.bad || body.length < 6) return Damaged();
    uint32_t last = body.U16(body.length - 2);
    uint32_t count = (body.length - 6) / 6;
    // The smaller of the two counts wins. The length keeps the reads inside the body, and the last
    // column keeps trailing bytes from becoming cells. A last column before the first is
    // disregarded.
    if (last >= first && last - first + 1 < count) count = last - first + 1;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t column = first + i;
        if (column > static_cast<uint32_t>(kLastColumn)) break;
        uint16_t xf = body.U16(4 + 6 * i);
        uint32_t rk = body.U32(6 + 6 * i);
        Cell cell;
        cell.format = CellFormat(xf);
        SetNumber(cell.value, DecodeRkNumber(rk), xf);
        Store(column, row, cell);
    }
    return !OutOfMemoryPending();
}

// Like ReadMulRk, but with only an XF of 2 bytes per cell, and the number of cells comes from the
// length alone. The cells have no value and are stored for their format.
bool ExcelSheetReader::ReadMulBlank(BiffBody& body) {
    uint32_t row = body.U16(0), first = body.U16(2);
    if (body.bad || body.length < 6) return Damaged();
    uint32_t count = (body.length - 6) / 2;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t column = first + i;
        if (column > static_cast<uint32_t>(kLastColumn)) break;
        Cell cell;
        cell.format = CellFormat(body.U16(4 + 2 * i));
        Store(column, row, cell);
    }
    return !OutOfMemoryPending();
}

bool ExcelSheetReader::ReadMergedCells(BiffBody& body) {
    uint32_t count = body.U16(0);
    // Two bytes are the count and each range takes 8, so a body of 18 bytes can hold two. Dividing
    // the length, not multiplying the count, keeps the test free of overflow.
    if (body.bad || count > (body.length - 2) / 8) return Damaged();
    for (uint32_t i = 0; i < count; ++i) {
        CellRange range;
        if (!RangeAt(body, 2 + 8 * i, range)) continue;
        if (sheet_.mergedRanges.Add(range) < 0) return false;
    }
    return true;
}

bool ExcelSheetReader::ReadHeaderFooter(BiffBody& body, wchar_t*& field) {
    // An empty record means no header or footer text and leaves the field untouched.
    if (body.length == 0) return true;
    bool ok;
    if (Biff8()) {
        ok = LongText(body, 0, text_);
    } else {
        ok = DecodeBiff5String(body.At(0), body.length, state_.codePage, text_, kBiffStringCharacters + 1) != 0;
    }
    if (!ok) return Damaged();
    wchar_t* copy = nullptr;
    if (text_[0]) {
        // The copy is made before the old text is freed, so running out of memory leaves the field
        // with its former, still valid text. An empty text is kept as null.
        copy = WorkbookAllocStringBuffer(text_);
        if (!copy) return SetError(kErrOutOfMemory), false;
        std::wcscpy(copy, text_);
    }
    if (field) WorkbookFree(field);
    field = copy;
    return true;
}

// The body is a chain of parts of varying length: flags, four texts, two formulas, then the
// ranges. `at` moves over each part, so every part has to be measured correctly for the next to be
// found. Once texts may have been set, each damaged part clears the rule before leaving.
bool ExcelSheetReader::ReadValidation(BiffBody& body) {
    if (!Biff8()) return true;
    ValidationRule rule;
    rule.Initialize();
    uint32_t flags = body.U32(0);
    if (body.bad) return Damaged();
    rule.flags = flags;
    // A type or error style beyond the known ones makes the rule unusable. It is skipped whole,
    // before it owns anything.
    if (rule.GetType() > kValidateCustom || rule.GetErrorStyle() > kValidationInformation) return true;
    uint32_t at = 4;
    for (int i = 0; i < 4; ++i) {
        uint32_t count = body.U16(at);
        uint32_t size = count == 0 && body.LeftFrom(at + 2) == 0
                            ? 0
                            : DecodeBiff8String(count, body.At(at + 2), body.LeftFrom(at + 2), text_,
                                                kBiffStringCharacters + 1);
        if (body.bad || (size == 0 && body.LeftFrom(at + 2) != 0)) {
            rule.Clear();
            return Damaged();
        }
        // Excel writes an absent text as one NUL character.
        const wchar_t* text = count == 1 && text_[0] == 0 ? L"" : text_;
        if (i == 0) rule.SetInputTitle(text);
        if (i == 1) rule.SetErrorTitle(text);
        if (i == 2) rule.SetInputMessage(text);
        if (i == 3) rule.SetErrorMessage(text);
        // Two bytes for the count and then the bytes that the decoder used, which need not equal
        // the number of characters.
        at += 2 + size;
    }
    ByteCode** formulas[2] = {&rule.formula1, &rule.formula2};
    for (int i = 0; i < 2; ++i) {
        // Each formula has a 2-byte size and 2 bytes that are not used here, so its tokens start 4
        // bytes on. A size of 0 means there is no such formula.
        uint32_t size = body.U16(at);
        if (body.bad || !body.Has(at + 4, size)) {
            rule.Clear();
            return Damaged();
        }
        const uint8_t* tokens = body.At(at + 4);
        at += 4 + size;
        if (size == 0) continue;
        if (i == 0 && rule.GetType() == kValidateList && rule.GetListIsLiteral() && (tokens[0] & 0x1F) == 0x17) {
            // The literal items, separated by NUL characters.
            uint32_t count = tokens[1];
            if (DecodeBiff8String(count, tokens + 2, size - 2, text_, kBiffStringCharacters + 1) == 0) continue;
            rule.listItems = NewObject<StringList>();
            if (!rule.listItems) {
                rule.Clear();
                return SetError(kErrOutOfMemory), false;
            }
            // Cuts the text at each NUL. For "Yes", NUL, "No" the count is 6: the first item is 0
            // to 3, the next starts at 4 and ends at 6, and the start of 7 ends the loop. Empty
            // items are dropped.
            for (uint32_t start = 0; start <= count;) {
                uint32_t end = start;
                while (end < count && text_[end]) ++end;
                wchar_t item[kMaxListItemLength + 1];
                // An item longer than the limit is cut to fit the local buffer, with one place
                // left for the closing NUL.
                uint32_t kept = end - start < static_cast<uint32_t>(kMaxListItemLength) ? end - start : kMaxListItemLength;
                std::wmemcpy(item, text_ + start, kept);
                item[kept] = L'\0';
                if (kept && !rule.listItems->AddCopy(item)) {
                    rule.Clear();
                    return false;
                }
                start = end + 1;
            }
            continue;
        }
        CellPosition position{0, 0, static_cast<uint16_t>(sheet_.index)};
        ByteCode* code = state_.ConvertFormula(position, tokens, size);
        // As for cells, an error stops the read, while a null without an error only leaves this
        // formula of the rule unset.
        if (ErrorPending()) {
            rule.Clear();
            return false;
        }
        // The file holds a date or time limit as an ordinary number. Changing the opcode of the
        // first token makes it a date value; a formula that starts with anything else is left as
        // it is.
        if (code && (rule.GetType() == kValidateDate || rule.GetType() == kValidateTime) && code->Tokens()[0] == kOpNumber)
            code->Tokens()[0] = kOpDate;
        *formulas[i] = code;
    }
    uint32_t count = body.U16(at);
    if (body.bad || count > body.LeftFrom(at + 2) / 8) {
        rule.Clear();
        return Damaged();
    }
    ValidationRule* entered = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        CellRange range;
        if (!RangeAt(body, at + 2 + 8 * i, range)) continue;
        ValidationList& list = sheet_.validations;
        // The first valid range enters the rule in the list. Further ranges become entries that
        // point to the same rule, so a rule over three ranges is stored once.
        if (!entered) {
            int32_t index = list.AddRule(rule, range, list.GetSize());
            if (index < 0) return false;
            entered = list[index].rule;
        } else {
            ValidationEntry entry;
            entry.rule = entered;
            entry.range = range;
            if (list.Add(entry) < 0) return false;
            // Counted only after the entry is in the list, so the count matches the entries that
            // share the rule.
            ++entered->referenceCount;
        }
    }
    // With no valid range the list never received the rule, and its texts and formulas have to be
    // released here.
    if (!entered) rule.Clear();
    return true;
}

// Decodes the short records in place and sends the longer ones to their Read methods. True means
// go on, also for a record that was skipped; false ends the sheet.
bool ExcelSheetReader::Handle() {
    BiffBody body(records_);
    uint16_t type = records_.type;
    // The cell records share row, column and XF.
    auto cellHeader = [&](uint32_t& row, uint32_t& column, uint16_t& xf) {
        row = body.U16(0), column = body.U16(2), xf = body.U16(4);
        return !body.bad && column <= static_cast<uint32_t>(kLastColumn);
    };
    uint32_t row = 0, column = 0;
    uint16_t xf = 0;
    // A text result belongs to the formula just before it, so other records end the wait. Shared
    // and array formula records may stand between the FORMULA and its STRING and must not; a new
    // FORMULA sets the flag itself.
    if (type != kBiffString && type != kBiffString2 && type != kBiffShrFmla && type != kBiffArray &&
        type != kBiffFormula && type != kBiffFormula2 && type != kBiffFormula4)
        stringWaiting_ = false;
    switch (type) {
        case kBiffBlank:
        case kBiffBlank2: {
            // A false header has two causes. If the body was too short, the read fails as damaged;
            // if only the column is off the sheet, the record is skipped and reading goes on.
            if (!cellHeader(row, column, xf)) return !body.bad || Damaged();
            Cell cell;
            cell.format = CellFormat(xf);
            Store(column, row, cell);
            return !OutOfMemoryPending();
        }
        case kBiffBoolErr:
        case kBiffBoolErr2: {
            if (!cellHeader(row, column, xf)) return !body.bad || Damaged();
            uint8_t value = body.U8(6), isError = body.U8(7);
            if (body.bad) return Damaged();
            Cell cell;
            cell.format = CellFormat(xf);
            if (isError)
                cell.value.SetError(value);
            else
                cell.value.SetLogical(value != 0);
            Store(column, row, cell);
            return !OutOfMemoryPending();
        }
        case kBiffNumber:
        case kBiffRk: {
            if (!cellHeader(row, column, xf)) return !body.bad || Damaged();
            double number = type == kBiffNumber ? body.F64(6) : DecodeRkNumber(body.U32(6));
            if (body.bad) return Damaged();
            Cell cell;
            cell.format = CellFormat(xf);
            SetNumber(cell.value, number, xf);
            Store(column, row, cell);
            return !OutOfMemoryPending();
        }
        case kBiffLabel:
        case kBiffRString: {
            if (!cellHeader(row, column, xf)) return !body.bad || Damaged();
            if (!LongText(body, 6, text_)) return Damaged();
            return StoreText(column, row, xf, text_);
        }
        case kBiffLabelSst: {
            if (!cellHeader(row, column, xf)) return !body.bad || Damaged();
            uint32_t index = body.U32(6);
            // The index comes from the file, so it is tested before the shared table is used.
            if (body.bad || index >= static_cast<uint32_t>(state_.sharedStrings.GetSize())) return Damaged();
            int32_t slot = state_.sharedStrings[static_cast<int32_t>(index)];
            Cell cell;
            cell.format = CellFormat(xf);
            // The cell needs a reference of its own, because the one behind the table belongs to
            // the read and not to the sheet.
            g_stringPool->AddRef(slot);
            cell.value.SetStringIndex(slot);
            Store(column, row, cell);
            return !OutOfMemoryPending();
        }
        case kBiffFormula:
        case kBiffFormula2:
        case kBiffFormula4:
            return ReadFormula();
        case kBiffShrFmla:
            return ReadSharedFormula();
        case kBiffString:
        case kBiffString2:
            return ReadString();
        case kBiffMulRk:
            return ReadMulRk(body);
        case kBiffMulBlank:
            return ReadMulBlank(body);
        case kBiffRow:
            return ReadRow(body);
        case kBiffColInfo:
            return ReadColumnInfo(body);
        case kBiffMergedCells:
            return ReadMergedCells(body);
        case kBiffProtect:
            sheet_.isProtected = body.U16(0) == 1 ? 1 : 0;
            return true;
        case kBiffHeader:
            return ReadHeaderFooter(body, sheet_.pageSetup.headerText);
        case kBiffFooter:
            return ReadHeaderFooter(body, sheet_.pageSetup.footerText);
        case kBiffSelection:
            return ReadSelection(body);
        case kBiffLeftMargin:
        case kBiffRightMargin:
        case kBiffTopMargin:
        case kBiffBottomMargin: {
            double margin = body.F64(0);
            // An infinite margin or one that is not a number is ignored, and the margin the sheet
            // had stays.
            if (body.bad || !std::isfinite(margin)) return true;
            PageSetup& setup = sheet_.pageSetup;
            (type == kBiffLeftMargin    ? setup.leftMargin
             : type == kBiffRightMargin ? setup.rightMargin
             : type == kBiffTopMargin   ? setup.topMargin
                                        : setup.bottomMargin) = margin;
            return true;
        }
        case kBiffPane:
            return ReadPane(body);
        case kBiffScl: {
            uint32_t numerator = body.U16(0), denominator = body.U16(2);
            if (body.bad || denominator == 0) return true;
            // The zoom is a fraction in the file: 3 over 4 gives 75 percent. Both parts are 16
            // bits wide, so the product by 100 fits in 32 bits.
            int32_t zoom = static_cast<int32_t>(numerator * 100 / denominator);
            sheet_.zoom = zoom < kMinZoom ? kMinZoom : zoom > kMaxZoom ? kMaxZoom : zoom;
            return true;
        }
        case kBiffWindow2:
            return ReadWindow2(body);
        case kBiffDv:
            return ReadValidation(body);
        case kBiffPageSetupBlock: {
            // The block is copied only if all 44 bytes are there: 4 of options, 8 reserved, and
            // two groups of four 32-bit values at offsets 12 and 28.
            if (!body.Has(0, 44)) return true;
            PageSetup& setup = sheet_.pageSetup;
            setup.options = body.U32(0);
            std::memcpy(setup.reserved, body.At(4), 8);
            for (uint32_t i = 0; i < 4; ++i) setup.values1[i] = body.U32(12 + 4 * i);
            for (uint32_t i = 0; i < 4; ++i) setup.values3[i] = body.U32(28 + 4 * i);
            return true;
        }
        default:
            return true;
    }
}

bool ExcelSheetReader::Run() {
    // What the numbers of each XF are.
    int32_t xfCount = book_.xfs.GetSize();
    // The table has to be complete before the first cell is read, because SetNumber takes an XF
    // outside it for a plain number.
    if (xfCount && !numberKinds_.SetSize(xfCount)) return SetError(kErrOutOfMemory), false;
    for (int32_t i = 0; i < xfCount; ++i) {
        const NumberFormat* format = GetNumberFormat(book_.numberFormats, book_.xfs[i].numberFormat);
        uint8_t kind = kPlainNumber;
        // A date-time format with a date pattern makes dates, one without makes times. Only the
        // first kind is shifted in a 1904 workbook.
        if (format && format->kind == kValueDateTime) kind = format->datePattern ? kDateNumber : kTimeNumber;
        numberKinds_[i] = kind;
    }
    while (records_.Next()) {
        if (records_.type == kBiffEof) return true;
        if (records_.type == kBiffBof) {
            // The nested substream is passed over whole. Otherwise its EOF would be taken for the
            // end of this sheet and the records after it would be lost.
            if (!SkipExcelSubstream(state_)) return false;
            continue;
        }
        if (!Handle()) return false;
    }
    // The records ended without an EOF, so the sheet is incomplete and counts as failed.
    return false;
}

}  // namespace

bool ReadExcelSheet(ExcelReadState& state, Sheet& sheet) {
    ExcelSheetReader reader(state, sheet);
    // The pending error is tested as well, so that an error noted in a step that still returned
    // true does not pass as success.
    return reader.Run() && !ErrorPending();
}

bool SkipExcelSubstream(ExcelReadState& state) {
    // The caller has already read the BOF, so the count starts at 1. With one substream nested
    // inside it goes 1, 2, 1, 0, and the last record read is the matching EOF.
    int32_t depth = 1;
    while (depth > 0) {
        if (!state.records.Next()) return false;
        if (state.records.type == kBiffBof) ++depth;
        if (state.records.type == kBiffEof) --depth;
    }
    return true;
}
