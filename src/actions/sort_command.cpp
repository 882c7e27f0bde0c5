/*
 * Turns the current sort settings into a do stream and an undo stream and hands both to the undo
 * history, which runs the sort as it records it. Nothing here moves a cell itself.
 */
#include "actions/sort_command.h"

#include "actions/sort.h"
#include "actions/undo_history.h"
#include "formula/builtin_table.h"
#include "formula/bytecode_builder.h"
#include "model/error_state.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/app.h"

bool PushSortCommand() {
    Sheet* sheet = g_workbook ? g_workbook->activeSheet : nullptr;
    if (!sheet) return false;
    if (sheet->mergedRanges.FindInside(sheet->selection.range) >= 0) {
        SetError(kErrSortMerged);
        return false;
    }
    const SortSettings& s = g_sortSettings;
    ByteCodeBuilder undoStream;
    undoStream.EmitSelectionSnapshot(*sheet);
    undoStream.EmitCall(kActRecalculate);

    ByteCodeBuilder doStream;
    doStream.EmitSelectRange(*sheet);
    // Action 222 pops its arguments last first, so the flags go in from headerRow to ascending3
    // and the keys follow as key1 to key3. Any other order would hand settings to the wrong
    // fields.
    for (int32_t flag : {s.headerRow, s.caseSensitive, s.topToBottom, s.ascending1, s.ascending2, s.ascending3})
        doStream.EmitSmallInt(static_cast<uint16_t>(flag ? 1 : 0));
    for (int32_t key : {s.key1, s.key2, s.key3}) doStream.EmitInt(key);
    doStream.EmitCall(kActSort);
    doStream.EmitCall(kActRecalculate);

    wchar_t description[kUndoDescriptionCapacity];
    LoadUndoDescription(kUndoSort, nullptr, description);
    ByteCode* doCode = doStream.Finish();
    ByteCode* undoCode = undoStream.Finish();
    g_app.undoHistory.Push(doCode, undoCode, description, true);
    return doCode && undoCode;
}
