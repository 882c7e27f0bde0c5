// Typed entries: parse, validate and enter through the undo history.
#include "shell/cell_entry.h"

#include <cwchar>

#include "actions/undo_history.h"
#include "formula/builtin_table.h"
#include "formula/bytecode_builder.h"
#include "model/cell_input.h"
#include "model/error_state.h"
#include "model/number_format.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/app.h"
#include "tasks/task_table.h"

namespace {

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
    if (index < 0 || index >= g_workbook->xfs.GetSize()) index = 0;
    return g_workbook->xfs[index];
}

// The active cell, or the top-left cell of the merged range holding it.
void EntryCell(const Sheet& sheet, int32_t& column, int32_t& row) {
    column = sheet.selection.activeColumn;
    row = sheet.selection.activeRow;
    CellRange merged;
    if (sheet.mergedRanges.FindContaining(column, row, &merged) >= 0) {
        column = merged.firstCol;
        row = merged.firstRow;
    }
}

// Select, set the cell, recalculate (and re-fit a wrapping row).
void EmitSetCellCommand(ByteCodeBuilder& stream, Sheet& sheet, int32_t column, int32_t row, int32_t format,
                        const CellValue& value, bool wraps) {
    stream.EmitSelectRange(sheet);
    stream.EmitSmallInt(static_cast<uint16_t>(column));
    stream.EmitSmallInt(static_cast<uint16_t>(row));
    stream.EmitSmallInt(static_cast<uint16_t>(format));
    stream.EmitConstant(value);
    stream.EmitCall(kActSetCell);
    stream.EmitCall(kActRecalculate);
    if (wraps) stream.EmitCall(kActAutoFitRows);
}

}  // namespace

int32_t App::EnterCellText(int32_t column, int32_t row, const wchar_t* text, XfRecord format) {
    Sheet* sheet = ActiveSheet();
    if (!sheet || column < 0 || column > kLastColumn || row < 0 || row > kLastRow) return 0;
    if (!text) text = L"";

    // 1-2. The value, and the number format the parse proposes.
    CellValue value{};
    if (NumberFormatKind(format.numberFormat) == kValueString) {
        CellValue::SetString(value, text);
        if (OutOfMemoryPending()) return 0;
    } else {
        const CellPosition at{static_cast<uint16_t>(row), static_cast<uint16_t>(column),
                              static_cast<uint16_t>(sheet->index)};
        int32_t hint = kFormatHintNone;
        if (!ParseCellInput(value, text, at, &hint, false) || OutOfMemoryPending()) {
            CellValue::Release(value, false);
            return 0;
        }
        if (hint >= 0) {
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
    if (formatIndex < 0 || formatIndex > 0x7FFF) {
        CellValue::Release(value, false);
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
    const bool wraps = format.IsWrapText();
    ByteCodeBuilder undoStream;
    ByteCodeBuilder doStream;
    undoStream.OwnReferences();
    doStream.OwnReferences();
    EmitSetCellCommand(undoStream, *sheet, column, row, old.format, oldCopy.value, wraps);
    EmitSetCellCommand(doStream, *sheet, column, row, formatIndex, value, wraps);
    // Out of memory (a builder, or the old formula's node, without which the
    // undo would empty the cell): nothing is recorded, and the builders give
    // back what their tokens took.
    if (OutOfMemoryPending()) return 0;

    // 6. "Typing in A1".
    wchar_t name[kCellRefTextCapacity];
    CellRef{static_cast<uint16_t>(row), static_cast<uint16_t>(column)}.ToText(name, kCellRefTextCapacity, false);
    wchar_t description[kUndoDescriptionCapacity];
    LoadUndoDescription(kUndoTyping, name, description);
    ByteCode* doCode = doStream.Finish();
    ByteCode* undoCode = undoStream.Finish();
    // Push takes both blocks whatever happens; a missing one, or a history
    // that cannot grow, records nothing. Only the pointer is compared after.
    undoHistory.Push(doCode, undoCode, description, true);
    if (!doCode || !undoCode) return 0;
    const int32_t top = undoHistory.top;
    return top > 0 && undoHistory.entries[top - 1].doCode == doCode ? 1 : 0;
}

int32_t App::EnterTextInActiveCell(const wchar_t* text) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return 0;
    int32_t column, row;
    EntryCell(*sheet, column, row);
    return EnterCellText(column, row, text, EffectiveXf(*sheet, column, row));
}

int32_t CommitCellEntry(const wchar_t* text) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return 0;
    wchar_t entry[kCellEntryCapacity];
    std::swprintf(entry, kCellEntryCapacity, L"%.2047ls", text ? text : L"");
    int32_t column, row;
    EntryCell(*sheet, column, row);
    Cell cell;
    sheet->GetCell(column, row, cell);
    wchar_t present[kCellEntryCapacity];
    CellValue::ToEditText(cell.value, present, kCellEntryCapacity);
    const bool unchanged = std::wcscmp(entry, present) == 0 && sheet->validations.FindCell(column, row) < 0;
    if (!unchanged && !g_app.EnterTextInActiveCell(entry)) return 0;
    // Committed (or left as it was): the tasks bound to a new value in the
    // active cell run.
    if (g_workbook && g_workbook->tasks && g_workbook->activeSheet) {
        const SheetSelection& selection = g_workbook->activeSheet->selection;
        g_workbook->tasks->RunTaskForCell(CellRef{selection.activeRow, selection.activeColumn}, false);
    }
    return 1;
}
