// The Sort command once its settings are chosen: one undoable entry "Sort".
#pragma once

// Sorts the active sheet's selection by g_sortSettings through the undo
// history: the do stream selects, loads the settings into action 222 and
// recalculates; the undo stream is the snapshot of the selection. A
// selection holding a merged range is refused with error 52. False when
// nothing was recorded (refused, or out of memory).
bool PushSortCommand();
