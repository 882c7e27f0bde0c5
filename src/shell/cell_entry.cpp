// Committing the editor's text: entered as typed through the undo history
// (App::EnterTextInActiveCell, actions/commands.cpp), then the tasks that run
// on a new value.
#include "shell/cell_entry.h"

#include <cwchar>

#include "actions/commands.h"
#include "model/cell_value.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/app.h"
#include "tasks/task_table.h"

int32_t CommitCellEntry(const wchar_t* text) {
    Sheet* sheet = g_workbook ? g_workbook->activeSheet : nullptr;
    if (!sheet) return 0;
    wchar_t entry[kCellEntryCapacity];
    std::swprintf(entry, kCellEntryCapacity, L"%.2047ls", text ? text : L"");
    int32_t column, row;
    GetEntryCell(*sheet, column, row);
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
