/*
 * Starts the task that belongs to a cell. RunCellTask offers the cell to the workbook's own tasks
 * first and falls back to RunTaskInCell, which takes the source out of the cell's text and runs it
 * as a temporary Task. The origin cell is recorded before the run and stays set after it.
 */
#include "tasks/cell_task.h"

#include <cwchar>

#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "tasks/task_table.h"

CellTaskOrigin g_cellTaskOrigin;

bool ActiveCellHasTask() {
    const Sheet* sheet = g_workbook ? g_workbook->activeSheet : nullptr;
    return sheet && sheet->CellHasTask(sheet->selection.activeColumn, sheet->selection.activeRow);
}

bool RunTaskInCell(int32_t column, int32_t row) {
    Workbook* workbook = g_workbook;
    Sheet* sheet = workbook ? workbook->activeSheet : nullptr;
    if (!sheet || !workbook->tasksEnabled || !sheet->CellHasTask(column, row)) return false;
    const wchar_t* source = FindCellTaskSource(CellValue::GetString(*sheet->GetValuePtr(column, row)));
    if (!source) return false;
    // The run may write over the cell (or replace the workbook and its heap),
    // so the task gets a copy of its own from the ordinary allocator.
    size_t length = std::wcslen(source);
    auto* copy = static_cast<wchar_t*>(MemAlloc((length + 1) * sizeof(wchar_t)));
    if (!copy) {
        SetError(kErrOutOfMemory);
        return false;
    }
    std::wmemcpy(copy, source, length + 1);
    wchar_t name[sizeof kCellTaskRunName / sizeof kCellTaskRunName[0]];
    // The element count takes in the terminator, so the copied name ends properly.
    std::wmemcpy(name, kCellTaskRunName, sizeof name / sizeof name[0]);

    g_cellTaskOrigin = CellTaskOrigin{sheet->index, column, row};
    Task task;
    task.name = name;
    task.source = copy;
    task.CompileAndRun();
    MemFree(copy);
    return true;
}

bool RunCellTask(int32_t column, int32_t row) {
    Workbook* workbook = g_workbook;
    if (!workbook || !workbook->activeSheet) return false;
    // Checked before the casts below, which would wrap a bad index into a plausible one: column -1
    // would become 65535.
    if (column < 0 || column > kLastColumn || row < 0 || row > kLastRow) return false;
    CellRef cell{static_cast<uint16_t>(row), static_cast<uint16_t>(column)};
    if (workbook->tasks && workbook->tasks->RunTaskForCell(cell, true)) return true;
    return RunTaskInCell(column, row);
}
