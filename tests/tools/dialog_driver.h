// The dialog commands of velmo-script. A modal dialog that opens while a
// script line runs (a menu command, keys, a task) is driven by the lines that
// follow, until one of them closes it; a dialog opened from a dialog is
// driven the same way, nested.
//
//   dialog             prints the caption and the visible controls
//   set ID TEXT        types TEXT into edit (or combo box) ID, replacing it
//   choose ID ITEM     selects ITEM in a list, combo box, list view or tabs
//   check ID on|off|mixed
//                      clicks the box until it is in that state
//   press ID           clicks button ID
//   ok, cancel         the dialog's soft key with command 1 or 2 (IDOK or
//                      IDCANCEL sent when it has no bar)
#pragma once
#include <windows.h>

#include <string>

// Runs the script's next line for the open dialog (the innermost), or
// cancels the dialog when the script has no more lines or has failed.
using DialogLineRunner = void (*)(HWND dialog);

// Watches for dialogs while a script runs: a thread timer, which every modal
// loop dispatches. When the loop of a dialog that the running line opened
// dispatches it, the dialog waits for the user, and the next line runs.
void StartDialogWatch(DialogLineRunner runner);
void StopDialogWatch();
// Around every script line (with what follows it: errors reported, the
// window brought up to date).
void BeginScriptLine();
void EndScriptLine();

// The innermost open modal dialog; null when none is open.
HWND DrivenDialog();
// Asks a dialog to close as Cancel does (ended outright when it stays); a
// property sheet is asked through its Cancel button.
void CancelDialog(HWND dialog);
// The dialog's caption.
std::string DialogCaption(HWND dialog);

bool IsDialogCommand(const std::wstring& command);
// Runs one on the innermost driven dialog; lines it prints are appended to
// `output`. False, with `error`, for a bad command.
bool RunDialogCommand(const std::wstring& command, const std::wstring& rest, std::string& output,
                      std::string& error);
