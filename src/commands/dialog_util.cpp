/*
 * Shared steps for opening the program's dialogs and reading their fields. A dialog procedure
 * calls InitFullScreenDialog first, because it creates the soft-key bar that OverrideBackKey then
 * looks up.
 */
#include "commands/dialog_util.h"

#include "platform/handheld_shell.h"
#include "shell/app.h"
#include "shell/menu_bars.h"

void InitFullScreenDialog(HWND dialog, int32_t, const wchar_t* caption, int32_t menuBarResource) {
    if (caption && caption[0]) SetWindowTextW(dialog, caption);
    SHINITDLGINFO info = {SHIDIM_FLAGS, dialog, SHIDIF_SIZEDLGFULLSCREEN};
    SHInitDialog(&info);
    SHMENUBARINFO bar = {};
    bar.cbSize = sizeof bar;
    bar.hwndParent = dialog;
    bar.nToolBarId = static_cast<UINT>(menuBarResource ? menuBarResource : kDialogMenuBar);
    bar.hInstRes = GetModuleHandleW(nullptr);
    SHCreateMenuBar(&bar);
}

void OverrideBackKey(HWND dialog) {
    // Without a bar the key keeps its default action. The same two bits are given as mask and as
    // value: one stops the default, the other has the key reported to the dialog.
    if (HWND bar = SHFindMenuBar(dialog))
        SendMessageW(bar, SHCMBM_OVERRIDEKEY, VK_ESCAPE,
                     MAKELPARAM(SHMBOF_NODEFAULT | SHMBOF_NOTIFY, SHMBOF_NODEFAULT | SHMBOF_NOTIFY));
}

void SetDialogInputMode(HWND dialog, int32_t id, int32_t mode) {
    if (HWND edit = GetDlgItem(dialog, id)) SendMessageW(edit, EM_SETINPUTMODE, 0, mode);
}

INT_PTR ShowProgramDialog(App& app, int32_t resource, DLGPROC procedure, LPARAM parameter) {
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resource), app.mainWindow, procedure,
                           parameter);
}

void GetDialogText(HWND dialog, int32_t id, wchar_t* out, int32_t capacity) {
    if (capacity <= 0) return;
    // Emptied first, so a missing control reads as an empty text.
    out[0] = L'\0';
    GetDlgItemTextW(dialog, id, out, capacity);
    out[capacity - 1] = L'\0';
}
