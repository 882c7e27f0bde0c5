// Committing the editor's text: entered as typed through the undo history
// (App::EnterTextInActiveCell, actions/commands.cpp), then the tasks that run
// on a new value.
#include "shell/cell_entry.h"

#include <cwchar>

#include "actions/commands.h"
#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/app.h"
#include "shell/cell_editor.h"
#include "tasks/task_table.h"

int32_t CommitCellEntry(const wchar_t* text) {
    Sheet* sheet = g_workbook ? g_workbook->activeSheet : nullptr;
    if (!sheet) return 0;
    if (!text) text = L"";
    if (std::wcslen(text) >= static_cast<size_t>(kCellEntryCapacity)) {
        SetError(kErrFormulaTooComplex);
        return 0;
    }
    int32_t column, row;
    GetEntryCell(*sheet, column, row);
    wchar_t present[kCellEntryCapacity];
    ActiveCellEditText(present, kCellEntryCapacity);
    const bool unchanged = std::wcscmp(text, present) == 0 && sheet->validations.FindCell(column, row) < 0;
    if (!unchanged && !g_app.EnterTextInActiveCell(text)) return 0;
    // Committed (or left as it was): the tasks bound to a new value in the
    // active cell run.
    g_app.taskMovedSelection = 0;
    if (g_workbook && g_workbook->tasks && g_workbook->activeSheet) {
        const SheetSelection& selection = g_workbook->activeSheet->selection;
        g_workbook->tasks->RunTaskForCell(CellRef{selection.activeRow, selection.activeColumn}, false);
    }
    return 1;
}
