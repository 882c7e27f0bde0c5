// The hidden sheet "#VelmoData#" that carries the workbook's own tasks in
// Excel and Pocket Excel files: text cells, row 0 a notice, from row 4 one
// block of rows per task (name, how it runs, its menu text or reference,
// and its source in pieces of at most 250 characters, one per row).
#pragma once
#include <cstdint>

class Workbook;

// One text cell of the task sheet, handed to a writer in row order.
using TaskSheetCellWriter = void (*)(void* context, int32_t row, int32_t column, const wchar_t* text);

// True when the workbook has tasks of its own to write.
bool HasTaskSheet(const Workbook& book);
// Hands every cell of the task sheet to `write`, rows in order and columns
// in order within a row. Every task takes at least one row, so a task with
// an empty source never shares its row with the next one.
void WriteTaskSheetCells(const Workbook& book, TaskSheetCellWriter write, void* context);

// Reads the cells of a task sheet in file order into the workbook's tasks.
struct TaskSheetReader {
    Workbook& book;
    int32_t current = -1;  // the task that columns 1, 2 and 5 belong to

    explicit TaskSheetReader(Workbook& workbook) : book(workbook) {}
    // One text cell. False with error 13 for a task column before any task,
    // or with error 15 when memory ran out.
    bool Cell(int32_t column, int32_t row, const wchar_t* text);
};
