// One door for every message box and prompt the program shows, so that tests
// can answer them instead of a person.
#pragma once
#include <windows.h>

// Returns the button id the user chose (IDOK, IDYES, ...), as MessageBoxW does.
using MessageBoxHandler = int (*)(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);

// Shows a message box through the installed handler, or MessageBoxW when none is installed.
int ShowMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);

// Installs a handler (null restores MessageBoxW); returns the previous one.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// The window that owns message boxes shown without an explicit owner (the main window).
void SetDefaultMessageOwner(HWND owner);
HWND GetDefaultMessageOwner();
