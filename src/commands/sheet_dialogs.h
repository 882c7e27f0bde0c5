// What the Sheets and names dialogs share with the rest of the program and
// with the tests.
#pragma once
#include <windows.h>

// The text a defined name is shown by: the English name of a built-in name
// (a one-character name of code 1 to 12, such as "Print_Area" for code 6),
// else the name itself.
const wchar_t* BuiltinNameText(const wchar_t* name);
// True when the whole text is one name token of the formula language (an
// identifier, known or not): "abc def", "1abc", "A1" and "" are not.
bool IsWholeNameToken(const wchar_t* text);
// Asks "Delete sheet NAME?" (Yes/No, caption "Velmo") over the owner; true
// for Yes.
bool ConfirmDeleteSheet(HWND owner, const wchar_t* sheetName);
// The pick list: the source texts of the active column's cells (formulas
// and empty texts left out, each cut to 256 characters) into a list box, in
// the ascending order of Sort with the row as item data; a cell that
// compares equal to one listed is not added again, and adding stops once
// more than 50 are listed.
void FillPickList(HWND list);
