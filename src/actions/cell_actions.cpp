#include "actions/cell_actions.h"

#include "actions/action_arguments.h"
#include "formula/recalc_chain.h"
#include "formula/value_stack.h"
#include "model/cell_value.h"
#include "model/format_records.h"
#include "model/range_iterator.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/app.h"

namespace {

// A value a cell may hold. The streams are the program's own; anything else
// (a reference, a return address) would mean a damaged stream.
bool CellCanHold(const CellValue& value) {
    switch (value.type) {
        case kValueEmpty:
        case kValueLogical:
        case kValueError:
        case kValueString:
        case kValueNumber:
        case kValueFormula:
        case kValueDateTime:
            return true;
        default:
            return false;
    }
}

// Gives back what a popped value holds. A Formula on the stack is a view of
// the node its Constant token owns and is never released here.
void DropPopped(CellValue& value) {
    if (value.type == kValueFormula)
        value.SetEmpty();
    else
        CellValue::Release(value, false);
}

// One attribute of the font through the format machinery.
void ApplyFontAttribute(int32_t fontEntry, const FontRecord& font) {
    Sheet* sheet = ActionSheet();
    if (!sheet) return;
    XfRecord xf;
    XfMask xfMask;
    FontMask fontMask;
    xfMask.ClearAll();
    fontMask.ClearAll();
    // The cell's font index is replaced by the font with the one change.
    xfMask.entries[kXfMaskFont] = 1;
    fontMask.entries[fontEntry] = 1;
    sheet->ApplyFormatToSelection(xf, xfMask, font, fontMask);
}

}  // namespace

void SelectRangeOnActiveSheet(const CellRange& range) {
    Sheet* sheet = ActionSheet();
    if (!sheet) return;
    g_app.MoveActiveCell(range.firstCol, range.firstRow, kExtendNone, false);
    uint16_t extend = kExtendFromActive;
    if (range.lastCol - range.firstCol == kLastColumn) extend |= kExtendRows;
    if (static_cast<int32_t>(range.lastRow) - range.firstRow == kLastRow) extend |= kExtendColumns;
    g_app.SetSelection(PackCell(range.firstCol, range.firstRow), PackCell(range.lastCol, range.lastRow),
                       &sheet->selection, extend, true);
}

void ActSetCell() {
    // The value as the Constant token pushed it: a String with a reference
    // of its own, a Formula as a view of the token's node.
    CellValue value;
    PopRawValue(value);
    const int32_t format = PopActionInt();
    const int32_t row = PopActionInt();
    const int32_t column = PopActionInt();
    Sheet* sheet = ActionSheet();
    if (!sheet || column < 0 || column > kLastColumn || row < 0 || row > kLastRow || !CellCanHold(value)) {
        DropPopped(value);
        return;
    }
    Cell source;
    source.value = value;
    source.format = static_cast<int16_t>(format);
    // The cell gets values of its own: a String one more reference, a
    // Formula a new node at this cell on the same byte code, so that the
    // stream can run again.
    Cell cell;
    Cell::CopyTo(source, cell, sheet->index, column, row, false);
    DropPopped(value);
    if (OutOfMemoryPending()) {
        CellValue::Release(cell.value, false);
        return;
    }
    sheet->SetCell(column, row, cell);  // links a formula into the chain
}

void ActActivateSheet() { g_app.ActivateSheet(PopActionInt()); }

void ActSetBold() {
    FontRecord font;
    font.weight = PopActionFlag() ? kFontWeightBold : kFontWeightNormal;
    ApplyFontAttribute(kFontMaskBold, font);
}

void ActSetItalic() {
    FontRecord font;
    font.SetItalic(PopActionFlag());
    ApplyFontAttribute(kFontMaskItalic, font);
}

void ActSetUnderline() {
    FontRecord font;
    font.underline = PopActionFlag() ? 1 : 0;
    ApplyFontAttribute(kFontMaskUnderline, font);
}

void ActRestoreRow() {
    const int32_t format = PopActionInt();
    const int32_t flags = PopActionInt();
    const int32_t height = PopActionInt();
    const int32_t row = PopActionInt();
    Sheet* sheet = ActionSheet();
    if (!sheet || row < 0 || row > kLastRow) return;
    SheetRow* record = sheet->GetRow(row);
    if (!record) return;
    record->height = static_cast<uint16_t>(height);
    record->flags = static_cast<uint16_t>(flags);
    record->format = static_cast<uint16_t>(format);
}

void ActRestoreColumn() {
    const int32_t flags = PopActionInt();
    const int32_t format = PopActionInt();
    const int32_t width = PopActionInt();
    const int32_t column = PopActionInt();
    Sheet* sheet = ActionSheet();
    if (!sheet || column < 0 || column >= sheet->columns.entries.GetSize()) return;
    ColumnInfo& info = sheet->columns.entries[column];
    info.width = width;
    info.format = static_cast<int16_t>(format);
    info.flags = static_cast<uint16_t>(flags);
}

void ActSelectRange() {
    CellRange range;
    PopRange(range);
    SelectRangeOnActiveSheet(range);
}

void ActApplyFormat() {
    FontMask fontMask;
    FontRecord font;
    XfMask xfMask;
    XfRecord xf;
    fontMask.PopArguments();
    font.PopArguments();
    xfMask.PopArguments();
    xf.PopArguments();
    if (Sheet* sheet = ActionSheet()) sheet->ApplyFormatToSelection(xf, xfMask, font, fontMask);
}

void ActEraseSelection() {
    if (Sheet* sheet = ActionSheet()) sheet->EraseRange(sheet->selection.range);
}

void ActClear() {
    const int32_t mode = PopActionInt();
    Sheet* sheet = ActionSheet();
    if (!sheet) return;
    const CellRange& selection = sheet->selection.range;
    switch (mode) {
        case 0: sheet->ClearAll(selection); break;
        case 1: sheet->ClearContents(selection); break;
        case 2: sheet->ClearFormats(selection); break;
        case 3: sheet->validations.RemoveRange(selection); break;
        default: break;
    }
}

void ActPasteRange() {
    SheetRef source{};
    PopReference(source);
    Sheet* sheet = ActionSheet();
    if (!sheet || !source.IsSet()) return;
    sheet->CopyRangeTiled(source.range, sheet->selection.range);
}

void ActRecalculate() { RecalculationChain::RecalculateAll(); }

void ActSetHorizontalAlignment() {
    const int32_t alignment = PopActionInt();
    const bool alreadyAligned = PopActionFlag();
    Sheet* sheet = ActionSheet();
    if (!sheet) return;
    XfRecord xf;
    XfMask xfMask;
    FontRecord font;
    FontMask fontMask;
    xfMask.ClearAll();
    fontMask.ClearAll();
    xfMask.entries[kXfMaskHorizontalAlignment] = 1;
    xf.SetHorizontalAlignment(alreadyAligned ? 0 : alignment);
    sheet->ApplyFormatToSelection(xf, xfMask, font, fontMask);
}

void ActMergeCells() {
    CellRange range;
    PopRange(range);
    Sheet* sheet = ActionSheet();
    if (!sheet || range.IsSingleCell()) return;
    if (range.firstCol > range.lastCol || range.firstRow > range.lastRow || range.firstCol < 0 ||
        range.lastCol > kLastColumn)
        return;
    if (sheet->mergedRanges.Add(range) < 0) return;  // error 15

    const int32_t left = range.firstCol;
    const int32_t top = range.firstRow;
    // The first value row by row stays, moved into the top-left cell.
    RangeIterator cells;
    cells.Start(sheet, range, false);
    Cell found;
    if (cells.NextCell(found) && (cells.column != left || cells.rowIndex != top)) {
        // A moved formula gets its node at the top-left cell, where it now
        // sits, as a copy there would: a node's position is always its cell's.
        Cell moved;
        Cell::CopyTo(found, moved, sheet->index, left, top, false);
        if (OutOfMemoryPending()) {
            CellValue::Release(moved.value, false);
            return;
        }
        sheet->SetCell(left, top, moved);
    }
    // No other value survives inside the range; the formats stay.
    cells.Start(sheet, range, false);
    Cell cell;
    while (cells.NextCell(cell) && !OutOfMemoryPending()) {
        if (cells.column == left && cells.rowIndex == top) continue;
        Cell emptied;
        emptied.format = cell.format;
        sheet->SetCell(cells.column, cells.rowIndex, emptied);
    }
}

void ActUnmergeCells() {
    if (Sheet* sheet = ActionSheet()) sheet->mergedRanges.RemoveInside(sheet->selection.range);
}
