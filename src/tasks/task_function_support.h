// Small pieces the task functions share: the active sheet, the texts of
// popped strings, the values a cell may store and the marks of a change.
#pragma once
#include <cstdint>

#include "model/cell_value.h"

class Sheet;

// The open workbook's active sheet; null without one.
Sheet* TaskActiveSheet();
// The text of a StringPool index that PopString gave; "" for -1.
const wchar_t* TaskPoolString(int32_t index);
// Drops a popped string's reference; nothing for -1.
void ReleaseTaskString(int32_t index);
// Releases what a popped value owns.
void ReleaseTaskValue(CellValue& value);
// A value from the stack made fit for a cell: an Integer becomes a Number;
// what no cell holds (a reference, a return address) becomes #VALUE!.
void MakeStorable(CellValue& value);
// The text of a cell task showing a new value: the value's plain text, then
// the old text from its markup on (its "#Icon:", else its "#Task:"). A
// String with its own reference into `out`; false (error 15) when memory
// runs out.
bool ShowValueInTaskText(const wchar_t* oldText, const CellValue& value, CellValue& out);
// Pushes the Empty result of a function that only acts.
void PushEmptyResult();
// Marks the workbook modified (the run then empties the undo history).
void MarkTaskModified();
// The sheet tabs made again from the shown sheets, the active one selected.
void RebuildTaskSheetTabs();
