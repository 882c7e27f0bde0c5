// The undoable commands. Each builds a do and an undo stream and records
// them through UndoHistory::PushCommand, which runs the do stream. Typed
// entries are App::EnterCellText and App::EnterTextInActiveCell (shell/app.h)
// and the Validation command ValidationList::ApplyRuleCommand
// (model/validation.h); all are defined in commands.cpp.
#pragma once
#include <cstdint>

class Sheet;

// The cell that an entry into the active cell goes to: the active cell, or
// the top-left cell of the merged range holding it.
void GetEntryCell(const Sheet& sheet, int32_t& column, int32_t& row);

// The Sort command once its settings are chosen: one undoable entry "Sort".
// Sorts the active sheet's selection by g_sortSettings through the undo
// history: the do stream selects, loads the settings into action 222 and
// recalculates; the undo stream is the snapshot of the selection. A
// selection holding a merged range is refused with error 52. False when
// nothing was recorded (refused, or out of memory).
bool PushSortCommand();
