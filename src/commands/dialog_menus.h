// What the full-screen dialogs with a "Menu" soft key share: the popup of
// that key, its commands greyed or enabled, the Back key and help, and the
// program's strings with a fallback.
#pragma once
#include <cstdint>
#include <windows.h>

// The command of the "Menu" key of the dialogs' bars (as on the main bar).
constexpr int32_t kDialogMenuKeyCommand = 40146;

// The popup of the dialog's "Menu" key; null when the dialog has no such bar.
HMENU DialogMenuPopup(HWND dialog);
// Enables or greys a command of the popup (nothing for a null popup).
void EnableDialogCommand(HMENU popup, int32_t command, bool enabled);
// WM_HOTKEY (the Back key, handed to the focused control) and WM_HELP (the
// topic opened); true when the message was one of them.
bool HandleBackAndHelp(UINT message, WPARAM wParam, LPARAM lParam, const wchar_t* topic);
// The program's string, or the fallback when the table lacks it.
void LoadTextOr(int id, const wchar_t* fallback, wchar_t* out, int capacity);
