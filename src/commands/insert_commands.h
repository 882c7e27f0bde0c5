// Insert Function (dialog 129) and Insert Character (dialog 181): the list
// texts and the dialog procedures.
#pragma once
#include <cstdint>
#include <windows.h>

// Room for a function's list text: its name, "(", the hint, ")".
constexpr int32_t kFunctionTextCapacity = 96;

// What Insert Function remembers while the program runs: the category list
// index last shown, the chosen function's table index (-1 none) and whether
// the dialog picks a task function for the task editor.
struct InsertFunctionState {
    int32_t category = 0;
    int32_t chosen = 0;
    bool taskMode = false;
};
extern InsertFunctionState g_insertFunction;

// "Name(hint)" of a table entry; false for an entry without a name.
bool FunctionListText(int32_t index, wchar_t* out, int32_t capacity);
// The functions of a category list index: the used functions in their order
// (index 1), else every named function of the category, sorted (0 all;
// outside task mode never a task function; in task mode index 1 the task
// functions). The first is selected.
void FillFunctionList(HWND dialog, int32_t category);
// The selected function's description in the static text.
void ShowFunctionDescription(HWND dialog);
INT_PTR CALLBACK InsertFunctionDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK InsertCharacterDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
