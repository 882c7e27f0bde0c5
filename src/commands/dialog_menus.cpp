/*
 * Helpers for dialog procedures: they find the popup behind a dialog's menu key and grey its
 * commands, answer the Back key and help messages, and load strings with a fallback.
 */
#include "commands/dialog_menus.h"

#include <cwchar>

#include "model/error_state.h"
#include "platform/handheld_shell.h"
#include "shell/help.h"

HMENU DialogMenuPopup(HWND dialog) {
    HWND bar = SHFindMenuBar(dialog);
    // Without a bar the result is null, which EnableDialogCommand accepts.
    return bar ? reinterpret_cast<HMENU>(SendMessageW(bar, SHCMBM_GETSUBMENU, 0, kDialogMenuKeyCommand)) : nullptr;
}

void EnableDialogCommand(HMENU popup, int32_t command, bool enabled) {
    if (popup) EnableMenuItem(popup, static_cast<UINT>(command), MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

bool HandleBackAndHelp(UINT message, WPARAM wParam, LPARAM lParam, const wchar_t* topic) {
    if (message == WM_HOTKEY) {
        SHSendBackToFocusWindow(message, wParam, lParam);
        return true;
    }
    if (message == WM_HELP) {
        ShowHelp(topic, 0);
        return true;
    }
    return false;
}

void LoadTextOr(int id, const wchar_t* fallback, wchar_t* out, int capacity) {
    if (capacity <= 0) return;
    if (LoadProgramString(id, out, capacity) <= 0) {
        // wcsncpy leaves a text that fills the buffer unterminated, hence the zero set below.
        std::wcsncpy(out, fallback, static_cast<size_t>(capacity));
        out[capacity - 1] = L'\0';
    }
}
