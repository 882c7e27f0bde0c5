// Running cell tasks: the task written into a cell's text (the markup is the
// model's, model/cell_task_markup.h) runs on a tap or on Enter.
#pragma once
#include <cstdint>

#include "model/cell_task_markup.h"

// The cell whose cell task runs now. Running a cell task sets it; the Chart
// command sets the active sheet with column and row -1 (no cell).
struct CellTaskOrigin {
    int32_t sheet = 0;
    int32_t column = -1;
    int32_t row = -1;
};
extern CellTaskOrigin g_cellTaskOrigin;

// The active cell of the active sheet holds a cell task (a String value, not
// a formula's result).
bool ActiveCellHasTask();

// Runs the task written in the cell of the active sheet: sets
// g_cellTaskOrigin to the cell and runs a transient task named "temp" with a
// copy of the source. Nothing, and false, when the cell holds no cell task or
// when the open workbook's own tasks are not enabled.
bool RunTaskInCell(int32_t column, int32_t row);

// What Enter on a cell starts: the first workbook task bound to a tap on the
// cell and, only when none ran, the cell's own task. True when a task ran.
// (A tap on a cell with an icon runs the cell's own task only when it lands
// on the icon; the grid tests that between the two steps.)
bool RunCellTask(int32_t column, int32_t row);
