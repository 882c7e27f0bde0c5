// The undoable commands: each builds its do and undo streams and records
// them through UndoHistory::PushCommand, which runs the do stream. Typed
// entries, the Sort command and the Validation command are here; every
// command that records an undo entry belongs here beside them.
#include "actions/commands.h"

#include <algorithm>

#include "actions/cell_actions.h"
#include "actions/insert_delete.h"
#include "actions/sheet_actions.h"
#include "actions/sort.h"
#include "actions/undo_history.h"
#include "formula/builtin_table.h"
#include "formula/bytecode_builder.h"
#include "model/cell_input.h"
#include "model/error_state.h"
#include "model/number_format.h"
#include "model/sheet.h"
#include "model/validation.h"
#include "model/workbook.h"
#include "shell/app.h"

// --- Typed entries ------------------------------------------------------------------

namespace {

// Null both without a workbook and with a workbook that has no active sheet. The commands below
// test for it before they touch anything, so running one with nothing open records no entry.
Sheet* ActiveSheet() { return g_workbook ? g_workbook->activeSheet : nullptr; }

// The kind of the number format at the index (0 for an unknown index).
int32_t NumberFormatKind(int32_t index) {
    if (!g_workbook || index < 0 || index >= g_workbook->numberFormats.GetSize()) return 0;
    return g_workbook->numberFormats[index].kind;
}

// The cell's effective format record: its own, else its row's, else its
// column's, else the default.
XfRecord EffectiveXf(const Sheet& sheet, int32_t column, int32_t row) {
    int32_t index = sheet.GetCellFormat(column, row);
    if (!g_workbook || g_workbook->xfs.GetSize() == 0) return MakeDefaultXf();
    // An index outside the pool falls back to entry 0. That entry exists here, because an empty
    // pool has already returned the default record.
    if (index < 0 || index >= g_workbook->xfs.GetSize()) index = 0;
    return g_workbook->xfs[index];
}

// Select, set the cell, recalculate (and re-fit a wrapping row).
void EmitSetCellCommand(ByteCodeBuilder& stream, Sheet& sheet, int32_t column, int32_t row, int32_t format,
                        const CellValue& value, bool wraps) {
    // Selecting comes first because the set action takes no sheet argument and writes to whichever
    // sheet is active. An undo run after the user has moved to another sheet must come back to
    // this one before it writes.
    stream.EmitSelectRange(sheet);
    // Column, row, format, value is the order action 207 expects; it pops them in reverse.
    // Exchanging two of these words would still run, but would write to another cell or with
    // another format.
    stream.EmitSmallInt(static_cast<uint16_t>(column));
    stream.EmitSmallInt(static_cast<uint16_t>(row));
    stream.EmitSmallInt(static_cast<uint16_t>(format));
    stream.EmitConstant(value);
    stream.EmitCall(kActSetCell);
    stream.EmitCall(kActRecalculate);
    // Runs last, when the new value and the recalculated results are already in place.
    if (wraps) stream.EmitCall(kActAutoFitRows);
}

}  // namespace

void GetEntryCell(const Sheet& sheet, int32_t& column, int32_t& row) {
    column = sheet.selection.activeColumn;
    row = sheet.selection.activeRow;
    CellRange merged;
    // A negative result means that no merged range holds the cell, and the active cell stands. For
    // a merge over columns 1 to 3 and rows 1 to 3 with the active cell at column 2, row 2, the
    // entry goes to column 1, row 1.
    if (sheet.mergedRanges.FindContaining(column, row, &merged) >= 0) {
        column = merged.firstCol;
        row = merged.firstRow;
    }
}

// Returns 1 only when an undo entry was recorded, and 0 for a bad position, refused input or a
// failure. The format is a copy, so the parse may change its number format without touching the
// caller's record. Until step 5 puts the value into a token it belongs to this method, which is
// why the refusals after the parse release it.
int32_t App::EnterCellText(int32_t column, int32_t row, const wchar_t* text, XfRecord format) {
    Sheet* sheet = ActiveSheet();
    if (!sheet || column < 0 || column > kLastColumn || row < 0 || row > kLastRow) return 0;
    if (!text) text = L"";

    // 1-2. The value, and the number format the parse proposes.
    CellValue value{};
    // A cell with a text format takes the characters as typed. The parser is not called, so 007
    // keeps its zeros and a leading equals sign starts no formula.
    if (NumberFormatKind(format.numberFormat) == kValueString) {
        CellValue::SetString(value, text);
        if (OutOfMemoryPending()) return 0;
    } else {
        // The position is built row first, while this method takes the column first.
        const CellPosition at{static_cast<uint16_t>(row), static_cast<uint16_t>(column),
                              static_cast<uint16_t>(sheet->index)};
        int32_t hint = kFormatHintNone;
        // The value is released even when the parse fails, since it may already hold something by
        // then.
        if (!ParseCellInput(value, text, at, &hint, false) || OutOfMemoryPending()) {
            CellValue::Release(value, false);
            return 0;
        }
        if (hint >= 0) {
            // The proposed format is taken in two cases only. A date typed into a cell without a
            // date format gets the proposed one, while a cell that already shows dates keeps its
            // own. A number typed as a percentage takes the percent format whatever the cell had.
            // Any other proposal is ignored.
            if (value.type == kValueDateTime && NumberFormatKind(format.numberFormat) != kValueDateTime)
                format.numberFormat = static_cast<uint16_t>(hint);
            else if (value.type == kValueNumber && hint == kNumberFormatPercent)
                format.numberFormat = static_cast<uint16_t>(hint);
        }
    }

    // 3. Validation (may show its alert and ask).
    if (!sheet->validations.ValidateCellInput(column, row, value)) {
        CellValue::Release(value, false);
        return 0;
    }
    // 4. The format's pool index (a cell's format word is 16-bit signed).
    const int32_t formatIndex = g_workbook->FindOrAddXf(format);
    // 0x7FFF is 32767, the largest index a signed 16-bit word holds; 32768 would read back as a
    // negative format.
    if (formatIndex < 0 || formatIndex > 0x7FFF) {
        CellValue::Release(value, false);
        // An error that is already pending is kept, as it tells more about the cause than the
        // general one set here.
        if (!ErrorPending()) SetError(kErrOutOfMemory);
        return 0;
    }

    // 5. Undo puts the old cell back (its formula with a node of its own),
    // do writes the new one. Both builders own what their tokens hold, so a
    // stream that cannot be finished gives it back.
    Cell old;
    sheet->GetCell(column, row, old);
    Cell oldCopy;
    Cell::CopyTo(old, oldCopy, sheet->index, column, row, false);
    // The new format's wrap flag serves both streams. Running the do stream may make the row
    // higher, so the undo has to fit it again even when the old format did not wrap.
    const bool wraps = format.IsWrapText();
    ByteCodeBuilder undoStream;
    ByteCodeBuilder doStream;
    undoStream.OwnReferences();
    doStream.OwnReferences();
    EmitSetCellCommand(undoStream, *sheet, column, row, old.format, oldCopy.value, wraps);
    EmitSetCellCommand(doStream, *sheet, column, row, formatIndex, value, wraps);
    // Out of memory (a builder, or the old formula's node, without which the
    // undo would empty the cell): PushCommand records nothing and gives back
    // what the tokens took.

    // 6. "Typing in A1".
    wchar_t name[kCellRefTextCapacity];
    CellRef{static_cast<uint16_t>(row), static_cast<uint16_t>(column)}.ToText(name, kCellRefTextCapacity, false);
    wchar_t description[kUndoDescriptionCapacity];
    LoadUndoDescription(kUndoTyping, name, description);
    // The cell is written only now, when PushCommand runs the do stream. Until this call it still
    // holds its old content, which is what allowed the undo stream to be built from it.
    return undoHistory.PushCommand(doStream, undoStream, description) ? 1 : 0;
}

int32_t App::EnterTextInActiveCell(const wchar_t* text) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return 0;
    int32_t column, row;
    GetEntryCell(*sheet, column, row);
    // The effective format is passed, not just the cell's own, so an empty cell in a column
    // formatted as text still takes the entry as text.
    return EnterCellText(column, row, text, EffectiveXf(*sheet, column, row));
}

// --- Column width ------------------------------------------------------------------------

namespace {

// The whole record travels, not only the part that changes, because the restoring action replaces
// width, format and flags together.
void EmitColumnRecord(ByteCodeBuilder& stream, Sheet& sheet, int32_t column, const ColumnInfo& entry) {
    stream.EmitSelectRange(sheet);
    stream.EmitSmallInt(static_cast<uint16_t>(column));
    stream.EmitInt(entry.width);
    stream.EmitInt(entry.format);
    stream.EmitInt(entry.flags);
    stream.EmitCall(kActRestoreColumn);
}

}  // namespace

bool PushColumnDragCommand(int32_t column, int32_t width, bool hide) {
    Sheet* sheet = ActiveSheet();
    if (!sheet || column < 0 || column > kLastColumn) return false;
    ColumnInfo old;
    // The entry is read and written back unchanged, which gives the column a record without
    // altering how it looks.
    sheet->columns.GetEntry(column, old);
    // The record must exist for the restoring action to reach it.
    sheet->columns.SetRange(column, column, old);
    if (OutOfMemoryPending()) return false;
    ColumnInfo changed = old;
    if (hide) {
        // Hiding leaves the width in the record, so showing the column again brings back its
        // earlier width. Setting a width, in the other branch, also shows the column.
        changed.flags = static_cast<uint16_t>(changed.flags | kColumnHidden);
    } else {
        changed.width = width;
        changed.flags = static_cast<uint16_t>(changed.flags & ~kColumnHidden);
    }
    ByteCodeBuilder undoStream;
    ByteCodeBuilder doStream;
    EmitColumnRecord(undoStream, *sheet, column, old);
    EmitColumnRecord(doStream, *sheet, column, changed);
    wchar_t description[kUndoDescriptionCapacity];
    LoadUndoDescription(kUndoColumnWidth, nullptr, description);
    return g_app.undoHistory.PushCommand(doStream, undoStream, description);
}

// --- Row height ----------------------------------------------------------------------------

namespace {

// A copy of the row's values taken before the command runs, so the undo does not depend on the
// live record that the do stream changes. The initialiser in PushRowDragCommand fills the fields
// by position, so their order matters.
struct RowRecord {
    int32_t height, flags, format;
};

// Here the flags come before the format, as action 217 takes them. The column record above has
// these two the other way round, so neither function can serve as a pattern for the other.
void EmitRowRecord(ByteCodeBuilder& stream, Sheet& sheet, int32_t row, const RowRecord& record) {
    stream.EmitSelectRange(sheet);
    stream.EmitInt(row);
    stream.EmitInt(record.height);
    stream.EmitInt(record.flags);
    stream.EmitInt(record.format);
    stream.EmitCall(kActRestoreRow);
}

}  // namespace

bool PushRowDragCommand(int32_t row, int32_t twips, bool hide) {
    Sheet* sheet = ActiveSheet();
    if (!sheet || row < 0 || row > kLastRow) return false;
    // The record must exist for the restoring action to reach it.
    SheetRow* record = sheet->GetOrCreateRow(row);
    if (!record) return false;
    const RowRecord old{record->height, record->flags, record->format};
    RowRecord changed = old;
    if (hide) {
        changed.flags |= kRowHidden;
    } else {
        // A drag to 0 or beyond gives a height of 1 twip, never 0; hiding goes through the flag
        // alone. The upper bound is the largest value the height mask lets through.
        changed.height = std::clamp(twips, 1, static_cast<int32_t>(kRowHeightMask));
        changed.flags = (changed.flags & ~kRowHidden) | kRowCustomHeight;
    }
    ByteCodeBuilder undoStream;
    ByteCodeBuilder doStream;
    EmitRowRecord(undoStream, *sheet, row, old);
    EmitRowRecord(doStream, *sheet, row, changed);
    wchar_t description[kUndoDescriptionCapacity];
    LoadUndoDescription(kUndoRowHeight, nullptr, description);
    return g_app.undoHistory.PushCommand(doStream, undoStream, description);
}

// --- Sort ---------------------------------------------------------------------------

bool PushSortCommand() {
    Sheet* sheet = g_workbook ? g_workbook->activeSheet : nullptr;
    if (!sheet) return false;
    // The test comes before any stream is built, so a refused sort leaves only the error behind
    // and no undo entry.
    if (sheet->mergedRanges.FindInside(sheet->selection.range) >= 0) {
        SetError(kErrSortMerged);
        return false;
    }
    const SortSettings& s = g_sortSettings;
    ByteCodeBuilder undoStream;
    // The snapshot must be taken before PushCommand runs the do stream, while the cells are still
    // in their old order.
    undoStream.EmitSelectionSnapshot(*sheet);
    undoStream.EmitCall(kActRecalculate);

    ByteCodeBuilder doStream;
    doStream.EmitSelectRange(*sheet);
    // Six flags and then three keys, in the order the sort action takes them. They are copied into
    // the stream as values, so a redo sorts by these choices even if g_sortSettings has changed
    // since.
    for (int32_t flag : {s.headerRow, s.caseSensitive, s.topToBottom, s.ascending1, s.ascending2, s.ascending3})
        doStream.EmitSmallInt(static_cast<uint16_t>(flag ? 1 : 0));
    for (int32_t key : {s.key1, s.key2, s.key3}) doStream.EmitInt(key);
    doStream.EmitCall(kActSort);
    doStream.EmitCall(kActRecalculate);

    wchar_t description[kUndoDescriptionCapacity];
    LoadUndoDescription(kUndoSort, nullptr, description);
    return g_app.undoHistory.PushCommand(doStream, undoStream, description);
}

// --- Validation ---------------------------------------------------------------------

void ValidationList::ApplyRuleCommand(const CellRange& range, ValidationRule& rule, bool replace) {
    // The caller's rule is left empty on every path: here because there is no sheet to apply it
    // to, and further down once its contents have been written into the do stream.
    if (!sheet) {
        rule.Clear();
        return;
    }
    const int32_t count = GetSize();
    ByteCodeBuilder doStream;
    ByteCodeBuilder undoStream;
    doStream.EmitSelectRange(*sheet, &range);
    undoStream.EmitSelectRange(*sheet, &range);

    // The index counts entries as they stand before the command. No entry moves until PushCommand
    // runs at the end, so the test gives the same answer throughout this method.
    auto inside = [&](int32_t i) { return (*this)[i].range.IsInside(range); };
    int32_t deleted = 0;
    for (int32_t i = 0; i < count; ++i)
        if (inside(i)) ++deleted;

    // The replaced entry is looked up by the sheet's selection, not by the range the rule is
    // applied to; the two can differ.
    int32_t found = replace ? FindRange(sheet->selection.range) : -1;
    if (found >= 0) {
        const ValidationRule* replaced = (*this)[found].rule;
        // The replacement is the do stream's first change to the list, so the index found now is
        // still right when it runs.
        doStream.EmitInt(found);
        rule.EmitToByteCode(doStream);
        doStream.EmitCall(kActReplaceValidation);
        // The undo puts the old contents back into the replaced record, found
        // where it stands once the do stream has run: at an entry sharing it
        // that stays, else at the added entry when that one came to share it.
        // When neither holds it, the record is gone and the entries restored
        // below bring its contents back.
        int32_t target = -1;
        // Entries inside the range will be gone, so a staying entry moves down by the number
        // removed before it. With five entries, 1 and 3 inside and entry 4 sharing the record, the
        // target is 4 - 2 = 2.
        for (int32_t i = 0, removedBefore = 0; i < count && target < 0; ++i) {
            if (inside(i)) {
                ++removedBefore;
            } else if ((*this)[i].rule == replaced) {
                target = i - removedBefore;
            }
        }
        if (target < 0) {
            // Only the first match counts. If an earlier entry already has contents equal to the
            // new rule, the added entry shares that record instead of the replaced one, and no
            // target is set.
            for (int32_t i = 0; i < count; ++i) {
                const ValidationRule* candidate = (*this)[i].rule;
                if (candidate == replaced || (candidate && candidate->Equals(rule))) {
                    // The added entry follows the entries that stay. Of five entries with two
                    // deleted, three remain at 0 to 2 and the added one stands at 3.
                    if (candidate == replaced) target = count - deleted;
                    break;
                }
            }
        }
        if (target >= 0) {
            undoStream.EmitInt(target);
            // The rule still holds its old contents at this point, because the do stream that
            // overwrites them has not run yet.
            replaced->EmitToByteCode(undoStream);
            undoStream.EmitCall(kActReplaceValidation);
        }
    }

    // The new entry is added at the end, before the deletions, so the old entries keep their
    // indexes for the calls that follow.
    doStream.EmitInt(count);
    doStream.EmitRange(range);
    rule.EmitToByteCode(doStream);
    doStream.EmitCall(kActAddValidation);
    rule.Clear();
    // Deleting runs from the highest index down. With 1 and 3 to delete, taking 1 first would move
    // entry 3 to 2, and the next call would hit the wrong one.
    for (int32_t i = count - 1; i >= 0; --i) {
        if (!inside(i)) continue;
        doStream.EmitInt(i);
        doStream.EmitCall(kActDeleteValidation);
    }

    // Restoring runs upwards, so each entry goes back to its old index. From 0, 2, 4 and the added
    // one, inserting at 1 and then at 3 gives 0 to 4 again.
    for (int32_t i = 0; i < count; ++i) {
        if (!inside(i)) continue;
        undoStream.EmitInt(i);
        undoStream.EmitRange((*this)[i].range);
        (*this)[i].rule->EmitToByteCode(undoStream);
        undoStream.EmitCall(kActAddValidation);
    }
    // With all old entries back, the added one has been pushed to index count, so it is deleted
    // last. Deleting it earlier would need another index.
    undoStream.EmitInt(count);
    undoStream.EmitCall(kActDeleteValidation);

    wchar_t description[kUndoDescriptionCapacity];
    LoadUndoDescription(kUndoValidation, nullptr, description);
    g_app.undoHistory.PushCommand(doStream, undoStream, description);
}

// --- Rows and columns ---------------------------------------------------------------

namespace {

// The columns are not looked at, so a selection of the whole sheet counts as well.
bool SpansAllRows(const CellRange& range) { return range.firstRow == 0 && range.lastRow == kLastRow; }

// Row r as action 209 sets it.
void EmitRowState(ByteCodeBuilder& stream, int32_t row, int32_t height, bool custom, bool hidden) {
    stream.EmitSmallInt(static_cast<uint16_t>(row));
    stream.EmitSmallInt(static_cast<uint16_t>(height));
    stream.EmitSmallInt(custom ? 1 : 0);
    stream.EmitSmallInt(hidden ? 1 : 0);
    stream.EmitCall(kActSetRowHeight);
}

// Reads the row as it is at the time of the call, so it must run while the streams are being
// built, before the do stream changes the row.
void EmitOldRowState(ByteCodeBuilder& stream, const Sheet& sheet, int32_t row) {
    EmitRowState(stream, row, sheet.GetRowHeight(row), sheet.IsRowHeightCustom(row), sheet.IsRowHidden(row));
}

// The rows a row command writes one by one: the selected rows, or over
// whole columns only the row records (the default height covers the rest).
template <typename Visit>
void ForEachCommandRow(const Sheet& sheet, const CellRange& range, Visit visit) {
    if (SpansAllRows(range)) {
        // NextRow looks past the row it is given, so row 0 needs its own test or its record would
        // be skipped. With records at 0, 4 and 9 the visits are exactly those three, not every row
        // of the sheet.
        for (int32_t r = sheet.RowExists(0) ? 0 : sheet.NextRow(0); r <= kLastRow && r < sheet.rows.GetSize();
             r = sheet.NextRow(r))
            visit(r);
        return;
    }
    for (int32_t r = range.firstRow; r <= range.lastRow; ++r) visit(r);
}

// Both streams begin on the sheet and its selection.
void EmitSelectBoth(const Sheet& sheet, ByteCodeBuilder& doStream, ByteCodeBuilder& undoStream) {
    doStream.EmitSelectRange(sheet);
    undoStream.EmitSelectRange(sheet);
}

// The description is a text id, not the text itself. These descriptions carry no cell name, unlike
// the one for typing, hence the null passed when it is loaded.
bool PushDescribed(ByteCodeBuilder& doStream, ByteCodeBuilder& undoStream, int32_t description) {
    wchar_t text[kUndoDescriptionCapacity];
    LoadUndoDescription(description, nullptr, text);
    return g_app.undoHistory.PushCommand(doStream, undoStream, text);
}

}  // namespace

bool PushRowHeightCommand(int32_t height) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return false;
    if (height < 0) height = 0;
    // The limits are applied before the height is narrowed to 16 bits for the stream.
    if (height > kRowHeightMask) height = kRowHeightMask;
    const CellRange range = sheet->selection.range;
    ByteCodeBuilder doStream;
    ByteCodeBuilder undoStream;
    EmitSelectBoth(*sheet, doStream, undoStream);
    // The default height does not reach rows that have a record of their own, so over whole
    // columns the command changes the default first and then each recorded row.
    if (SpansAllRows(range)) {
        doStream.EmitSmallInt(static_cast<uint16_t>(height));
        doStream.EmitSmallInt(1);
        doStream.EmitCall(kActSetDefaultRowHeight);
        undoStream.EmitSmallInt(sheet->defaultRowHeight);
        undoStream.EmitSmallInt((sheet->customDefaultHeight & 1) ? 1 : 0);
        undoStream.EmitCall(kActSetDefaultRowHeight);
    }
    ForEachCommandRow(*sheet, range, [&](int32_t r) {
        // Passes custom as true and hidden as false, so giving rows a height also shows those that
        // were hidden. The undo carries each row's own flags and hides them again.
        EmitRowState(doStream, r, height, true, false);
        EmitOldRowState(undoStream, *sheet, r);
    });
    return PushDescribed(doStream, undoStream, kUndoRowHeight);
}

bool PushRowsHiddenCommand(bool hidden) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return false;
    const CellRange range = sheet->selection.range;
    ByteCodeBuilder doStream;
    ByteCodeBuilder undoStream;
    EmitSelectBoth(*sheet, doStream, undoStream);
    // Every selected row, with or without a record: a hidden row needs one.
    for (int32_t r = range.firstRow; r <= range.lastRow; ++r) {
        doStream.EmitSmallInt(static_cast<uint16_t>(r));
        doStream.EmitSmallInt(hidden ? 1 : 0);
        doStream.EmitCall(kActSetRowHidden);
        // The undo restores height, custom flag and hidden flag together, although the do stream
        // sets only the last.
        EmitOldRowState(undoStream, *sheet, r);
    }
    return PushDescribed(doStream, undoStream, kUndoRowHeight);
}

bool PushColumnWidthCommand(int32_t width) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return false;
    if (width < 0) width = 0;
    // The width is pushed as a 16-bit word; without this limit 70000 would arrive as 4464.
    if (width > 0xFFFF) width = 0xFFFF;
    const CellRange range = sheet->selection.range;
    ByteCodeBuilder doStream;
    ByteCodeBuilder undoStream;
    EmitSelectBoth(*sheet, doStream, undoStream);
    for (int32_t c = range.firstCol; c <= range.lastCol; ++c) {
        doStream.EmitSmallInt(static_cast<uint16_t>(c));
        doStream.EmitSmallInt(static_cast<uint16_t>(width));
        doStream.EmitCall(kActSetColumnWidth);
        // Two calls for each column, because the width action takes no hidden flag. The width goes
        // first and the hidden state is set on top of it.
        undoStream.EmitSmallInt(static_cast<uint16_t>(c));
        undoStream.EmitSmallInt(static_cast<uint16_t>(sheet->columns.GetWidth(c)));
        undoStream.EmitCall(kActSetColumnWidth);
        undoStream.EmitSmallInt(static_cast<uint16_t>(c));
        undoStream.EmitSmallInt(sheet->columns.IsHidden(c) ? 1 : 0);
        undoStream.EmitCall(kActSetColumnHidden);
    }
    return PushDescribed(doStream, undoStream, kUndoColumnWidth);
}

// --- Fill ---------------------------------------------------------------------------

SeriesSettings g_seriesSettings;

namespace {

// Fill commands refuse a selection holding a merged range (error 53).
Sheet* FillableSheet() {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return nullptr;
    // A null result has two meanings for the callers: with no sheet no error is set here, while a
    // merged range sets one. Both end the fill before any stream is built.
    if (sheet->mergedRanges.FindInside(sheet->selection.range) >= 0) {
        SetError(kErrFillMerged);
        return nullptr;
    }
    return sheet;
}

// The undo stream of the fills: the selection as it is, the rows fitted
// again, recalculated.
void EmitFillUndo(ByteCodeBuilder& undoStream, Sheet& sheet) {
    undoStream.EmitSelectionSnapshot(sheet);
    undoStream.EmitCall(kActAutoFitRows);
    undoStream.EmitCall(kActRecalculate);
}

}  // namespace

bool PushFillCommand(bool down, bool continueLists) {
    Sheet* sheet = FillableSheet();
    if (!sheet) return false;
    ByteCodeBuilder undoStream;
    EmitFillUndo(undoStream, *sheet);
    ByteCodeBuilder doStream;
    doStream.EmitSelectRange(*sheet);
    doStream.EmitSmallInt(continueLists ? 1 : 0);
    doStream.EmitCall(down ? kActFillDown : kActFillRight);
    doStream.EmitCall(kActAutoFitRows);
    doStream.EmitCall(down ? kActFillValidationDown : kActFillValidationRight);
    // Recalculation comes last, when all copied formulas are in their cells.
    doStream.EmitCall(kActRecalculate);
    return PushDescribed(doStream, undoStream, down ? kUndoFillDown : kUndoFillRight);
}

bool PushFillSeriesCommand(const SeriesSettings& s) {
    Sheet* sheet = FillableSheet();
    if (!sheet) return false;
    ByteCodeBuilder undoStream;
    EmitFillUndo(undoStream, *sheet);
    ByteCodeBuilder doStream;
    doStream.EmitSelectRange(*sheet);
    // The order is that of the action's arguments, not of the fields in SeriesSettings. The stop
    // value is pushed even when hasStop is 0, since the action takes the same number of arguments
    // each time.
    doStream.EmitSmallInt(s.hasStop ? 1 : 0);
    doStream.EmitNumber(s.stop);
    doStream.EmitNumber(s.step);
    doStream.EmitSmallInt(static_cast<uint16_t>(s.dateUnit));
    doStream.EmitSmallInt(static_cast<uint16_t>(s.type));
    doStream.EmitSmallInt(static_cast<uint16_t>(s.direction));
    doStream.EmitCall(kActFillSeries);
    doStream.EmitCall(kActAutoFitRows);
    // Direction 0 extends validation to the right; any other value counts as down.
    doStream.EmitCall(s.direction == 0 ? kActFillValidationRight : kActFillValidationDown);
    doStream.EmitCall(kActRecalculate);
    return PushDescribed(doStream, undoStream, kUndoFillSeries);
}

// --- Clear ------------------------------------------------------------------------------

bool PushClearCommand(int32_t what) {
    Sheet* sheet = ActiveSheet();
    // The range check matters because the clear action ignores an unknown mode, and the command
    // would then leave an undo entry that does nothing.
    if (!sheet || what < kClearAll || what > kClearValidation) return false;
    // Clearing formats or validation changes no value, so neither stream recalculates for them.
    const bool recalculates = what == kClearAll || what == kClearContents;
    ByteCodeBuilder undoStream;
    undoStream.EmitSelectionSnapshot(*sheet);
    if (recalculates) undoStream.EmitCall(kActRecalculate);
    ByteCodeBuilder doStream;
    doStream.EmitSelectRange(*sheet);
    doStream.EmitSmallInt(static_cast<uint16_t>(what));
    doStream.EmitCall(kActClear);
    if (recalculates) doStream.EmitCall(kActRecalculate);
    return PushDescribed(doStream, undoStream, kUndoClear);
}

// --- Goal seek ----------------------------------------------------------------------

bool PushGoalSeekCommand(int32_t setColumn, int32_t setRow, double target, int32_t changingColumn,
                         int32_t changingRow) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return false;
    Cell old;
    // Only the changing cell is saved, as it is the one the search writes to. The set cell needs
    // no copy: recalculation brings its result back once the old value is restored.
    sheet->GetCell(changingColumn, changingRow, old);
    Cell oldCopy;
    Cell::CopyTo(old, oldCopy, sheet->index, changingColumn, changingRow, false);
    ByteCodeBuilder undoStream;
    undoStream.OwnReferences();
    EmitSetCellCommand(undoStream, *sheet, changingColumn, changingRow, old.format, oldCopy.value, false);

    ByteCodeBuilder doStream;
    doStream.EmitSelectRange(*sheet);
    // The changing cell goes before the set cell, the reverse of this function's own parameter
    // order.
    for (int32_t word : {changingColumn, changingRow, setColumn, setRow})
        doStream.EmitSmallInt(static_cast<uint16_t>(word));
    doStream.EmitNumber(target);
    doStream.EmitCall(kActGoalSeek);
    doStream.EmitCall(kActRecalculate);
    return PushDescribed(doStream, undoStream, kUndoGoalSeek);
}

// --- Insert and delete cells --------------------------------------------------------

namespace {

// The selection as whole rows or whole columns, grown over the merged
// ranges it cuts, made the sheet's selection.
void WidenSelectionToLines(Sheet& sheet, bool byColumns) {
    // The passed sheet must be the active one, since the final call selects on the active sheet.
    // With rows 2 to 3 selected and a merge over rows 3 to 5, the selection becomes rows 2 to 5,
    // so that no merge is cut.
    CellRange range = sheet.selection.range;
    if (byColumns) {
        range.firstRow = 0;
        range.lastRow = kLastRow;
    } else {
        range.firstCol = 0;
        range.lastCol = kLastColumn;
    }
    sheet.mergedRanges.ExpandRange(range);
    SelectRangeOnActiveSheet(range);
}

bool PushLinesCommand(bool byColumns, bool insert) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return false;
    // Widening comes first because both streams and the line count below are taken from the
    // sheet's selection. It takes effect at once, outside the streams, so the wider selection
    // stays even if nothing is recorded.
    WidenSelectionToLines(*sheet, byColumns);
    const CellRange range = sheet->selection.range;
    ByteCodeBuilder undoStream;
    undoStream.OwnReferences();
    undoStream.EmitSelectRange(*sheet);
    undoStream.EmitSmallInt(byColumns ? 1 : 0);
    // The undo begins with the opposite shift. Only after it are the cells back in their old
    // places, so that the snapshot that follows lands where it was taken.
    undoStream.EmitCall(insert ? kActDeleteCells : kActInsertCells);
    if (insert) {
        // The lines pushed off the sheet's end come back from a snapshot.
        const int32_t count = byColumns ? range.ColumnCount() : range.RowCount();
        // The snapshot works on the sheet's selection, so the selection is pointed at the lines
        // about to fall off the end and put back straight after. For three inserted rows these are
        // three rows at the bottom of the sheet.
        const SheetSelection saved = sheet->selection;
        sheet->selection.range = byColumns ? ColumnsPushedOff(count) : RowsPushedOff(count);
        undoStream.EmitSelectionSnapshot(*sheet);
        sheet->selection = saved;
        // Selects the original lines again, so that the undo does not end on the lines at the
        // sheet's end.
        undoStream.EmitSelectRange(*sheet);
    } else {
        // The inverse insert has opened empty lines by now, and the snapshot fills them with the
        // deleted cells.
        undoStream.EmitSelectionSnapshot(*sheet);
    }
    ByteCodeBuilder doStream;
    doStream.EmitSelectRange(*sheet);
    doStream.EmitSmallInt(byColumns ? 1 : 0);
    doStream.EmitCall(insert ? kActInsertCells : kActDeleteCells);
    doStream.EmitCall(kActRecalculate);
    wchar_t description[kUndoDescriptionCapacity];
    LoadUndoDescription(insert ? kUndoInsert : kUndoDelete, nullptr, description);
    // The undo stream is not complete yet when it is handed over. The old formulas that the shift
    // rewrites are added to it during the run, so PushCommand, which the other commands use with
    // finished streams, would not do here.
    return g_app.undoHistory.PushRecordedCommand(doStream, undoStream, description, true);
}

}  // namespace

bool PushInsertCellsCommand(bool byColumns) { return PushLinesCommand(byColumns, true); }

bool PushDeleteCellsCommand(bool byColumns) { return PushLinesCommand(byColumns, false); }
