// Find, Replace and Go to without their dialogs: the search options kept
// from one use to the next, the search over the active sheet, the splicing
// of a replacement into a cell's text and the move to a typed reference.
#pragma once
#include <cstdint>
#include <windows.h>

#include "model/cell_ref.h"

struct App;

constexpr int32_t kSearchTextCapacity = 200;  // find and replace texts, terminator included
constexpr int32_t kReplaceTextLimit = 2047;   // longest text a replacement may make

enum ReplaceMode : int32_t {
    kReplaceFindNext = 0,
    kReplaceThisOne = 1,
    kReplaceAll = 2,
};

struct SearchOptions {
    wchar_t findText[kSearchTextCapacity] = {};
    wchar_t replaceText[kSearchTextCapacity] = {};
    int32_t byColumns = 0;     // 0 row by row ("Lines")
    int32_t lookInValues = 1;  // 1 display texts of values, 0 source texts (formulas as written)
    int32_t caseSensitive = 0;
    int32_t entireCells = 0;
    int32_t wildcards = 0;  // '?' and '*'
    int32_t replaceMode = kReplaceFindNext;
    RECT findBox = {-1, 0, 0, 0};  // where the Next boxes stood; left -1: not placed yet
    RECT replaceBox = {-1, 0, 0, 0};
    CellRange range = {};  // the range searched, set by each command
};
extern SearchOptions g_searchOptions;

// The search range of Find and Replace: the selection when it spans more
// than one cell, else the whole sheet.
void SetSearchRangeFromSelection();

// Moves the active cell to the next cell of the search range whose text
// matches, after the active cell in search order, wrapping once to the
// range's start and stopping when it comes back to the active cell; on the
// first search of a command the active cell itself is looked at first. 1 on
// a hit; 0 with error 51 pending unless `quiet` and not `first`.
int32_t SearchNext(bool first, bool wildcards, bool quiet);

// Splices the replacement over `length` characters at `index` of the text
// (a buffer of kReplaceTextLimit + 1 characters). 0 with the text unchanged
// when the result would pass kReplaceTextLimit characters.
int32_t ReplaceInText(wchar_t* text, const wchar_t* replacement, int32_t index, int32_t length);

// The replace text put into the active cell's source text in place of the
// find text (once, or everywhere in kReplaceAll mode), entered as typed.
// 1 when nothing was to be entered or the entry was made; 0 when the entry
// was refused (a parse error pending, or validation's alert shown).
int32_t ReplaceInActiveCell(App& app);

// Replace after its dialog: every hit of one pass over the search range
// from the active cell, each asked for with `ask` (it returns the chosen
// mode, or -1 to end) unless the mode is kReplaceAll. A refused entry ends
// the command, so its message is the last one.
void RunReplace(App& app, int32_t (*ask)(App& app));

// Go to: the text as a reference or a defined name (resolved against the
// active cell); a reference naming a sheet activates it; the range is
// selected. False with error 4 pending when the text names no range of this
// workbook.
bool GoToReference(App& app, const wchar_t* text);
