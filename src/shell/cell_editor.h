// The cell-entry editor: one EDIT control over the active cell (in-cell
// editing) or, with "FmlBar" on, a permanent formula bar across the top of
// the client area. Its subclassed keys commit the entry, move on, point at
// references for a formula, or cancel. While an entry is open the main
// window shows menu bar 200 and only the editing subset of commands applies.
#pragma once
#include <cstdint>
#include <windows.h>

#include "shell/app.h"


// At WM_CREATE: the permanent formula bar's edit window when "FmlBar" is on;
// the input mode starts as numbers.
void CreateFormulaBar(App& app, const RECT& client, HWND parent);
// The edit window at a rectangle (nothing when it exists): subclassed, Arial
// 200 twips, shown.
void CreateEntryEdit(App& app, const RECT& rect, HWND parent);
void DestroyEntryEdit(App& app);
// The edit window went with the main window: no entry is open any more.
void ForgetEntryEdit(App& app);
// Moves the edit window when the rectangle's right or bottom edge changed.
void MoveFormulaBar(App& app, const RECT& rect);

// An entry opens: menu bar 200, the Back key to the main window, the input
// mode restored. An entry ends: the mode kept, the in-cell editor gone,
// menu bar 190 back with its recent files and task items.
void BeginEntryEdit(App& app);
void EndEntryEdit(App& app);

// After every refresh: the in-cell editor follows the active cell, a pointed
// reference is typed into the entry, and the permanent bar shows the active
// cell's edit text while no entry is open.
void PlaceCellEditor(App& app);

// Stores the editor's text in the active cell; with `moveAfter` the active
// cell then moves as "MoveEnter" says. 1 when stored (or left unchanged), 0
// when refused: the error is shown at once and the entry stays open with
// its whole text.
int32_t CommitEntry(App& app, bool moveAfter);

// The editor's subclass procedure.
LRESULT EntryEditProc(App& app, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// 1 when the character before the caret of a formula accepts a reference;
// the selection becomes the span the reference will take.
int32_t AcceptsReference(App& app);
// Replaces the reference span by the text; returns the text's length.
int32_t InsertReference(App& app, const wchar_t* text);

// Thin operations on the edit window; nothing when there is none.
void ReplaceEntrySelection(App& app, const wchar_t* text);
void SetEntrySelection(App& app, int32_t start, int32_t end);
void GetEntrySelection(App& app, int32_t& start, int32_t& end);
void FocusEntryEdit(App& app);
// The editor's whole text (empty without an editor).
int32_t GetEntryText(App& app, wchar_t* out, int32_t capacity);
int32_t GetEntryTextLength(App& app);
void SetEntryText(App& app, const wchar_t* text);

// The edit text of the active cell (the top-left cell of its merged area).
void ActiveCellEditText(wchar_t* out, int32_t capacity);

// Starts pointing at a reference when the entry accepts one at its caret;
// returns whether pointing is on.
int32_t EnterPointMode(App& app);
