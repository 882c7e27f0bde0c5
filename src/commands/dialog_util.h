// What every dialog of the program does when it opens: full screen with a
// soft-key bar, the Back key, the input modes of its edits.
#pragma once
#include <cstdint>
#include <windows.h>

struct App;

// SetWindowText with the caption when given and not empty; full screen over
// the main window; the soft-key bar of the resource (the OK/Cancel bar 191
// when 0). The second argument is kept for the call's shape.
void InitFullScreenDialog(HWND dialog, int32_t ignored, const wchar_t* caption, int32_t menuBarResource);
// Esc in the dialog then arrives as WM_HOTKEY (VK_ESCAPE in the high word of
// lParam), to be handed on with SHSendBackToFocusWindow.
void OverrideBackKey(HWND dialog);
// EM_SETINPUTMODE for the control `id` of the dialog.
void SetDialogInputMode(HWND dialog, int32_t id, int32_t mode);
// The dialog resource `resource` of the program, modal over the main window.
INT_PTR ShowProgramDialog(App& app, int32_t resource, DLGPROC procedure, LPARAM parameter);
// The text of control `id` into `out` (at most capacity - 1 characters, always
// terminated).
void GetDialogText(HWND dialog, int32_t id, wchar_t* out, int32_t capacity);
