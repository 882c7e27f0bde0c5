// The search commands of velmo-script, shortcuts for the dialogs a user
// fills in: each opens its dialog as the Data menu does, fills and confirms
// it as the user would, and prints what the user then sees.
//
//   find TEXT [columns] [formulas] [entire] [case] [wildcards]
//       Find: "found CELL" for each hit, Next pressed until the search is
//       back at its first hit (then Cancel) or finds nothing more
//   replace FIND REPLACEMENT [columns] [entire] [case]
//       Replace with "Replaced All"
//   goto REF
//       Go to with OK
//
// An option not named is off (Lines, Values). A dialog that stays open after
// its confirmation prints `dialog "CAPTION" stays open` and is cancelled;
// the messages shown on the way print as `alert: ` lines.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

bool IsEditShortcut(const std::wstring& command);
// Runs one with its arguments (texts with blanks come in double quotes).
bool RunEditShortcut(const std::wstring& command, const std::vector<std::wstring>& arguments,
                     std::string& output, std::string& error);
// A dialog that opened while a shortcut runs: filled and confirmed by it.
// False when no shortcut is running (the script's lines drive the dialog).
bool FillShortcutDialog(HWND dialog);
