/*
 * Turns each formatting command into two byte code streams, one that does the change and one that
 * restores the state before it, and hands both to the undo history with a description. Row and
 * column commands first work out the covered lines, then read each line's present state into the
 * undo stream while adding the new state to the do stream. Font, alignment and Format Cells
 * commands work on the selection and use a selection snapshot as their undo. The old state has to
 * be read before PushWithDescription, since pushing runs the do stream.
 */
#include "actions/format_actions.h"

#include "actions/undo_history.h"
#include "formula/builtin_ids.h"
#include "formula/bytecode_builder.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/app.h"

namespace {

Sheet* ActiveSheet() { return g_workbook ? g_workbook->activeSheet : nullptr; }

bool SpansAllRows(const CellRange& range) { return range.firstRow == 0 && range.lastRow == kLastRow; }
bool SpansAllColumns(const CellRange& range) { return range.firstCol == 0 && range.lastCol == kLastColumn; }
bool IsWholeSheet(const CellRange& range) { return SpansAllRows(range) && SpansAllColumns(range); }

// Arguments travel as 16 bits, so a caller must bring larger values into range first; 65536 would
// arrive as 0.
void EmitSmall(ByteCodeBuilder& stream, int32_t value) { stream.EmitSmallInt(static_cast<uint16_t>(value)); }

// Row and column streams begin on the sheet alone; the selection stays.
void EmitActivate(const Sheet& sheet, ByteCodeBuilder& doStream, ByteCodeBuilder& undoStream) {
    // The undo may run while another sheet is active, so it names its sheet just as the do stream
    // does.
    for (ByteCodeBuilder* stream : {&doStream, &undoStream}) {
        EmitSmall(*stream, sheet.index);
        stream->EmitCall(kActActivateSheet);
    }
}

bool PushWithDescription(ByteCodeBuilder& doStream, ByteCodeBuilder& undoStream, int32_t description) {
    wchar_t text[kUndoDescriptionCapacity];
    LoadUndoDescription(description, nullptr, text);
    return g_app.undoHistory.PushCommand(doStream, undoStream, text);
}

// Visits the covered rows: the existing row records, or first..last.
template <typename Visit>
void ForEachLine(const Sheet& sheet, const CoveredLines& lines, Visit visit) {
    // `first` and `last` mean nothing when `everyRow` is set, so this test comes first. In a
    // default CoveredLines, 0 to -1 visits no line.
    if (lines.everyRow) {
        // NextRow(-1) gives the first existing row, and a result beyond kLastRow ends the walk.
        for (int32_t r = sheet.NextRow(-1); r <= kLastRow; r = sheet.NextRow(r)) visit(r);
        return;
    }
    for (int32_t i = lines.first; i <= lines.last; ++i) visit(i);
}

// Row as action 209 sets it.
void EmitRowState(ByteCodeBuilder& stream, int32_t row, int32_t height, bool custom, bool hidden) {
    // Arguments go out in the order row, height, custom flag, hidden flag, and the call follows
    // them. The do and undo streams share this helper so that their layouts cannot drift apart.
    EmitSmall(stream, row);
    EmitSmall(stream, height);
    EmitSmall(stream, custom ? 1 : 0);
    EmitSmall(stream, hidden ? 1 : 0);
    stream.EmitCall(kActSetRowHeight);
}

// Reads the sheet as it is while the streams are being built, so the row must not have been
// changed yet.
void EmitOldRowState(ByteCodeBuilder& stream, const Sheet& sheet, int32_t row) {
    EmitRowState(stream, row, sheet.GetRowHeight(row), sheet.IsRowHeightCustom(row), sheet.IsRowHidden(row));
}

// A column's width and then its hidden flag: setting a width shows the
// column, so a hidden column must be hidden again afterwards.
void EmitOldColumnState(ByteCodeBuilder& stream, const Sheet& sheet, int32_t column) {
    EmitSmall(stream, column);
    EmitSmall(stream, sheet.columns.GetWidth(column));
    stream.EmitCall(kActSetColumnWidth);
    if (!sheet.columns.IsHidden(column)) return;
    EmitSmall(stream, column);
    EmitSmall(stream, 1);
    stream.EmitCall(kActSetColumnHidden);
}

// What a column operation may not do: leave no column visible.
bool ColumnsWouldAllVanish(const Sheet& sheet, bool wholeSelection) {
    const CellRange& range = sheet.selection.range;
    // Selecting the whole sheet counts even without `wholeSelection`, because a column inside it
    // then covers all columns. A selection of whole rows reaches every column only with
    // `wholeSelection`; otherwise just the one given column changes.
    return IsWholeSheet(range) || (SpansAllColumns(range) && wholeSelection);
}

// CoveredRows has already weighed the selection and `wholeSelection` when it set this flag, so
// nothing else needs testing here.
bool RowsWouldAllVanish(const CoveredLines& lines) { return lines.everyRow; }

// The toolbar toggles: select, the flag, the action.
bool PushFontToggle(int32_t action, bool on, int32_t description) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return false;
    ByteCodeBuilder undoStream;
    // A snapshot rather than the opposite flag: a selection with bold and plain cells mixed could
    // not be restored by one flag.
    undoStream.EmitSelectionSnapshot(*sheet);
    ByteCodeBuilder doStream;
    doStream.EmitSelectRange(*sheet);
    EmitSmall(doStream, on ? 1 : 0);
    doStream.EmitCall(static_cast<uint16_t>(action));
    return PushWithDescription(doStream, undoStream, description);
}

}  // namespace

// With rows 2 to 4 selected as whole rows and `wholeSelection` false, row 3 gives 2 to 4, while
// row 7 gives only 7. Without an active sheet the result covers nothing.
CoveredLines CoveredRows(int32_t row, bool wholeSelection) {
    CoveredLines lines;
    Sheet* sheet = ActiveSheet();
    if (!sheet) return lines;
    const CellRange& range = sheet->selection.range;
    // A whole-sheet selection takes this case whatever `row` and `wholeSelection` are; whole
    // columns need `wholeSelection`.
    if (IsWholeSheet(range) || (SpansAllRows(range) && wholeSelection)) {
        lines.everyRow = true;
    } else if (wholeSelection || (SpansAllColumns(range) && row >= range.firstRow && row <= range.lastRow)) {
        lines.first = range.firstRow;
        lines.last = range.lastRow;
    } else {
        lines.first = lines.last = row;
    }
    return lines;
}

// Never sets `everyRow`: with the whole sheet selected the columns are listed from 0 to
// kLastColumn, so ForEachLine visits each one, recorded or not.
CoveredLines CoveredColumns(int32_t column, bool wholeSelection) {
    CoveredLines lines;
    Sheet* sheet = ActiveSheet();
    if (!sheet) return lines;
    const CellRange& range = sheet->selection.range;
    if (wholeSelection || (SpansAllRows(range) && column >= range.firstCol && column <= range.lastCol)) {
        lines.first = range.firstCol;
        lines.last = range.lastCol;
    } else {
        lines.first = lines.last = column;
    }
    return lines;
}

bool SetRowHeights(int32_t row, int32_t height, bool wholeSelection) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return false;
    const CoveredLines lines = CoveredRows(row, wholeSelection);
    // Tested before the clamp, so negative heights are refused here just like 0.
    if (height <= 0 && RowsWouldAllVanish(lines)) return false;
    if (height < 0) height = 0;
    // Limited rather than masked, so an excessive height becomes the largest one instead of
    // wrapping round to a small one.
    if (height > kRowHeightMask) height = kRowHeightMask;
    ByteCodeBuilder doStream;
    ByteCodeBuilder undoStream;
    EmitActivate(*sheet, doStream, undoStream);
    // ForEachLine visits only rows that have a record here; the sheet's default height is what
    // reaches the others, so it changes too and its old value and custom bit go to the undo.
    if (lines.everyRow) {
        EmitSmall(undoStream, sheet->defaultRowHeight);
        EmitSmall(undoStream, (sheet->customDefaultHeight & 1) ? 1 : 0);
        undoStream.EmitCall(kActSetDefaultRowHeight);
        EmitSmall(doStream, height);
        EmitSmall(doStream, 1);
        doStream.EmitCall(kActSetDefaultRowHeight);
    }
    ForEachLine(*sheet, lines, [&](int32_t r) {
        EmitOldRowState(undoStream, *sheet, r);
        EmitRowState(doStream, r, height, true, false);
    });
    return PushWithDescription(doStream, undoStream, kUndoRowHeight);
}

bool SetRowsHidden(int32_t row, bool hidden, bool wholeSelection) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return false;
    const CoveredLines lines = CoveredRows(row, wholeSelection);
    if (hidden && RowsWouldAllVanish(lines)) return false;
    ByteCodeBuilder doStream;
    ByteCodeBuilder undoStream;
    EmitActivate(*sheet, doStream, undoStream);
    ForEachLine(*sheet, lines, [&](int32_t r) {
        EmitSmall(undoStream, r);
        // Each row's own flag is kept, so undoing over a mix of hidden and visible rows brings the
        // mix back.
        EmitSmall(undoStream, sheet->IsRowHidden(r) ? 1 : 0);
        undoStream.EmitCall(kActSetRowHidden);
        EmitSmall(doStream, r);
        EmitSmall(doStream, hidden ? 1 : 0);
        doStream.EmitCall(kActSetRowHidden);
    });
    return PushWithDescription(doStream, undoStream, kUndoRowHeight);
}

bool AutoFitRows(int32_t row, bool wholeSelection) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return false;
    const CoveredLines lines = CoveredRows(row, wholeSelection);
    ByteCodeBuilder doStream;
    ByteCodeBuilder undoStream;
    EmitActivate(*sheet, doStream, undoStream);
    ForEachLine(*sheet, lines, [&](int32_t r) {
        // The fitted height is not known while the streams are built, so the undo stores the full
        // old state: height, custom flag and hidden flag.
        EmitOldRowState(undoStream, *sheet, r);
        EmitSmall(doStream, r);
        doStream.EmitCall(kActAutoFitRow);
    });
    return PushWithDescription(doStream, undoStream, kUndoRowHeight);
}

bool SetColumnWidths(int32_t column, int32_t width, bool wholeSelection) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return false;
    if (width <= 0 && ColumnsWouldAllVanish(*sheet, wholeSelection)) return false;
    if (width < 0) width = 0;
    // The largest value a 16-bit argument holds; without this limit a width of 65536 would be
    // emitted as 0.
    if (width > 0xFFFF) width = 0xFFFF;
    const CoveredLines lines = CoveredColumns(column, wholeSelection);
    ByteCodeBuilder doStream;
    ByteCodeBuilder undoStream;
    EmitActivate(*sheet, doStream, undoStream);
    ForEachLine(*sheet, lines, [&](int32_t c) {
        // The old width goes out before the old hidden flag, in the order EmitOldColumnState
        // needs.
        EmitOldColumnState(undoStream, *sheet, c);
        EmitSmall(doStream, c);
        EmitSmall(doStream, width);
        doStream.EmitCall(kActSetColumnWidth);
    });
    return PushWithDescription(doStream, undoStream, kUndoColumnWidth);
}

bool SetColumnsHidden(int32_t column, bool hidden, bool wholeSelection) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return false;
    if (hidden && ColumnsWouldAllVanish(*sheet, wholeSelection)) return false;
    const CoveredLines lines = CoveredColumns(column, wholeSelection);
    ByteCodeBuilder doStream;
    ByteCodeBuilder undoStream;
    EmitActivate(*sheet, doStream, undoStream);
    // Only the hidden flag changes here, so the undo leaves the width out.
    ForEachLine(*sheet, lines, [&](int32_t c) {
        EmitSmall(undoStream, c);
        EmitSmall(undoStream, sheet->columns.IsHidden(c) ? 1 : 0);
        undoStream.EmitCall(kActSetColumnHidden);
        EmitSmall(doStream, c);
        EmitSmall(doStream, hidden ? 1 : 0);
        doStream.EmitCall(kActSetColumnHidden);
    });
    return PushWithDescription(doStream, undoStream, kUndoColumnWidth);
}

bool AutoFitColumns(int32_t column, bool wholeSelection) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return false;
    const CoveredLines lines = CoveredColumns(column, wholeSelection);
    ByteCodeBuilder doStream;
    ByteCodeBuilder undoStream;
    EmitActivate(*sheet, doStream, undoStream);
    ForEachLine(*sheet, lines, [&](int32_t c) {
        // Fitting replaces the width, so the undo has to carry the old width as well as the hidden
        // flag.
        EmitOldColumnState(undoStream, *sheet, c);
        EmitSmall(doStream, c);
        doStream.EmitCall(kActAutoFitColumn);
    });
    return PushWithDescription(doStream, undoStream, kUndoColumnWidth);
}

bool ToggleBold() {
    const Sheet* sheet = ActiveSheet();
    // The new state is the opposite of "every selected cell is bold": a mixed selection turns bold
    // at the first press and plain at the second. Without an active sheet the && stops before the
    // selection is read.
    return sheet && PushFontToggle(kActSetBold, !sheet->IsSelectionBold(), kUndoBold);
}

bool ToggleItalic() {
    const Sheet* sheet = ActiveSheet();
    return sheet && PushFontToggle(kActSetItalic, !sheet->IsSelectionItalic(), kUndoItalic);
}

bool ToggleUnderline() {
    const Sheet* sheet = ActiveSheet();
    return sheet && PushFontToggle(kActSetUnderline, !sheet->IsSelectionUnderlined(), kUndoUnderline);
}

bool SetHorizontalAlignment(int32_t alignment) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return false;
    ByteCodeBuilder undoStream;
    undoStream.EmitSelectionSnapshot(*sheet);
    ByteCodeBuilder doStream;
    doStream.EmitSelectRange(*sheet);
    // Unlike the font flags, which give the state wanted, this one reports the state found: 1 when
    // the selection already has the alignment, which is the case that goes back to General.
    EmitSmall(doStream, sheet->SelectionHasHorizontalAlignment(alignment) ? 1 : 0);
    doStream.EmitInt(alignment);
    doStream.EmitCall(kActSetHorizontalAlignment);
    return PushWithDescription(doStream, undoStream, kUndoAlignment);
}

// `xf` is taken by value because its merge bit is cleared below; the caller's record keeps its
// own.
bool PushFormatCellsCommand(XfRecord xf, const XfMask& xfMask, const FontRecord& font, const FontMask& fontMask,
                            bool fontsChange) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return false;
    ByteCodeBuilder undoStream;
    undoStream.EmitSelectionSnapshot(*sheet);
    // Follows the snapshot, so the heights are fitted to the old fonts once they are back.
    if (fontsChange) undoStream.EmitCall(kActAutoFitRows);

    ByteCodeBuilder doStream;
    doStream.OwnReferences();
    doStream.EmitSelectRange(*sheet);
    const bool mergeSet = xfMask.entries[kXfMaskMerge] != 0;
    // The mask decides, not the record: with the merge entry at 0 the merged ranges are left alone
    // even if `xf` has its merge bit set.
    if (mergeSet) {
        doStream.EmitCall(kActUnmergeCells);
        // Read before SetMerge(false) below clears the bit; moving that call up would mean the
        // selection is never merged again.
        if (xf.IsMerge()) {
            doStream.EmitRange(sheet->selection.range);
            doStream.EmitCall(kActMergeCells);
        }
        // The merged ranges say what is merged; the cells' bit is cleared.
        xf.SetMerge(false);
    }
    // Each record goes out directly before its mask, cell format first and font second, and the
    // call comes after all four.
    xf.EmitArguments(doStream);
    xfMask.EmitArguments(doStream);
    font.EmitArguments(doStream);
    fontMask.EmitArguments(doStream);
    doStream.EmitCall(kActApplyFormat);
    if (mergeSet) doStream.EmitCall(kActRecalculate);
    // Comes after the format is applied, since the heights have to fit the new fonts.
    if (fontsChange) doStream.EmitCall(kActAutoFitRows);
    return PushWithDescription(doStream, undoStream, kUndoFormatCells);
}
