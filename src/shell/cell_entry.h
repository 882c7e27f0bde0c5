// Committing a typed entry: what the grid's Enter does with the editor's
// text once the editor is closed around it.
#pragma once
#include <cstdint>

// Longest entry the editor hands over (its 2048-character buffer with the
// terminator); a longer text is refused, never cut.
constexpr int32_t kCellEntryCapacity = 2048;

// Enters the text into the active cell (the top-left cell of its merged
// range) through App::EnterTextInActiveCell; a text equal to the cell's
// present edit text enters nothing when the cell has no validation rule.
// Then the workbook tasks bound to a new value in the active cell run.
// Returns 1 when the entry was stored or left unchanged, 0 when it was
// refused (no task runs); a pending error is left for the caller to report.
// A text of kCellEntryCapacity characters or more is refused with error 22
// ("Formula is too complex").
int32_t CommitCellEntry(const wchar_t* text);
