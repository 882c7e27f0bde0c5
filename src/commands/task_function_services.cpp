/*
 * Supplies the dialogs and commands that task functions reach through g_taskFunctionHooks.
 * InstallTaskFunctionServices stores the functions, and a hook is usable only after it has run.
 * Each of the two dialogs keeps a state record on the stack of its Show function and passes the
 * address through lParam to its window procedure, which parks it in DWLP_USER and writes the
 * result back through it. The remaining services forward to the command dispatcher, the shell or
 * the workbook, and those that need a workbook or sheet do nothing without one.
 */
#include "commands/task_function_services.h"

#include <cwchar>
#include <windows.h>

#include "commands/dialog_util.h"
#include "fileio/file_dispatch.h"
#include "model/error_state.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "platform/handheld_shell.h"
#include "shell/app.h"
#include "shell/command_dispatch.h"
#include "shell/help.h"
#include "shell/menu_bars.h"
#include "tasks/task_functions.h"

namespace {

// --- InputBox ---------------------------------------------------------------------------

struct InputBoxState {
    // The title and the answer buffer belong to the caller and have to stay valid until the dialog
    // closes, as only pointers are held here.
    const wchar_t* title;
    wchar_t* answer;
    int32_t capacity;
};

// lParam carries the InputBoxState only in WM_INITDIALOG, so it is parked in DWLP_USER for the
// later OK. Cancel leaves the answer buffer untouched.
INT_PTR CALLBACK InputBoxProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            const auto* state = reinterpret_cast<const InputBoxState*>(lParam);
            InitFullScreenDialog(dialog, 0, state->title, 0);
            OverrideBackKey(dialog);
            SetDialogInputMode(dialog, kInputBoxEdit, kInputModeText);
            // One character of the capacity is kept for the terminating null: a buffer of 256 lets
            // the user type 255.
            SendDlgItemMessageW(dialog, kInputBoxEdit, EM_LIMITTEXT, static_cast<WPARAM>(state->capacity - 1), 0);
            SetFocus(GetDlgItem(dialog, kInputBoxEdit));
            // FALSE tells the dialog manager to keep the focus set just above; TRUE would let it
            // move the focus to its own default control.
            return FALSE;
        }
        // The overridden Back key arrives as a hot key and is handed to the focused control, so it
        // can edit the text there.
        case WM_HOTKEY: SHSendBackToFocusWindow(message, wParam, lParam); return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                auto* state = reinterpret_cast<InputBoxState*>(GetWindowLongPtrW(dialog, DWLP_USER));
                GetDialogText(dialog, kInputBoxEdit, state->answer, state->capacity);
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            break;
        default: break;
    }
    return FALSE;
}

// The answer is emptied before the dialog opens, so a cancelled or failed dialog leaves an empty
// text together with false. A capacity of zero or less has no room even for the null and is
// refused.
bool ShowInputBox(const wchar_t* title, wchar_t* answer, int32_t capacity) {
    if (capacity <= 0) return false;
    answer[0] = L'\0';
    InputBoxState state{title, answer, capacity};
    return ShowProgramDialog(g_app, kInputBoxDialog, InputBoxProcedure, reinterpret_cast<LPARAM>(&state)) == IDOK;
}

// --- ListBox and ListBox2 ------------------------------------------------------------------

struct ListBoxState {
    const wchar_t* title;
    const wchar_t* const* items;
    int32_t count;
    bool needsItem;
    // Index into items, or -1 for no choice.
    int32_t chosen;
};

// OK or a double tap: the selected item; with none, ListBox2's dialog stays
// and ListBox's closes without a choice.
void ChooseListItem(HWND dialog, ListBoxState& state) {
    const LRESULT selected = SendDlgItemMessageW(dialog, kListBoxList, LB_GETCURSEL, 0, 0);
    if (selected == LB_ERR && state.needsItem) return;
    state.chosen = selected == LB_ERR ? -1 : static_cast<int32_t>(selected);
    EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK ListBoxProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null for messages that come before WM_INITDIALOG has stored the pointer, which is why
    // WM_COMMAND tests it.
    auto* state = reinterpret_cast<ListBoxState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            state = reinterpret_cast<ListBoxState*>(lParam);
            InitFullScreenDialog(dialog, 0, state->title, 0);
            OverrideBackKey(dialog);
            // The row number is later returned as the index into items, so the list box has to
            // keep insertion order; a sorting style would break the match.
            for (int32_t i = 0; i < state->count; ++i)
                SendDlgItemMessageW(dialog, kListBoxList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(state->items[i]));
            if (state->count > 0) SendDlgItemMessageW(dialog, kListBoxList, LB_SETCURSEL, 0, 0);
            SetFocus(GetDlgItem(dialog, kListBoxList));
            return FALSE;
        }
        case WM_HOTKEY: SHSendBackToFocusWindow(message, wParam, lParam); return TRUE;
        case WM_COMMAND:
            if (!state) break;
            if (LOWORD(wParam) == IDOK || (LOWORD(wParam) == kListBoxList && HIWORD(wParam) == LBN_DBLCLK)) {
                ChooseListItem(dialog, *state);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                state->chosen = -1;
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            break;
        default: break;
    }
    return FALSE;
}

// Starts from -1, so a dialog that never opened reads the same as a cancelled one. With needsItem
// false, OK on an empty list also gives -1.
int32_t ShowListBox(const wchar_t* title, const wchar_t* const* items, int32_t count, bool needsItem) {
    ListBoxState state{title, items, count, needsItem, -1};
    ShowProgramDialog(g_app, kListBoxDialog, ListBoxProcedure, reinterpret_cast<LPARAM>(&state));
    return state.chosen;
}

// --- Commands of the view, the chart, the file and the browser --------------------------------

void ShowFind() { DispatchCommand(g_app, kCmdFind); }

// The command is a toggle, so it is sent only when the present state differs from the wanted one:
// asking for on with one frozen row does nothing, while asking for off sends it.
void FreezeTitles(bool on) {
    const Sheet* sheet = g_workbook ? g_workbook->activeSheet : nullptr;
    if (!sheet) return;
    const bool frozen = sheet->frozenRows != 0 || sheet->frozenColumns != 0;
    if (frozen != on) DispatchCommand(g_app, kCmdFreezeTitles);
}

void SetTaskFullScreen(bool on) { SetFullScreen(g_app, on); }

void ToggleAutoFilter() { DispatchCommand(g_app, kCmdFilter); }

// The file type taken from the path's extension holds only while SaveFile runs. The workbook's own
// type is put back afterwards, so writing a copy in another format does not change the type it
// keeps.
void SaveWorkbook(const wchar_t* path) {
    Workbook* book = g_workbook;
    if (!book) return;
    const int32_t kept = book->fileType;
    book->fileType = FileTypeFromExtension(path);
    book->SaveFile(path);
    book->fileType = kept;
}

// An empty browser command gives false without starting anything.
bool StartBrowser(const wchar_t* page) {
    wchar_t browser[kBrowserCommandCapacity];
    GetBrowserCommand(browser, kBrowserCommandCapacity);
    return browser[0] && StartProgramWithArgument(browser, page);
}

}  // namespace

void InstallTaskFunctionServices() {
    g_taskFunctionHooks.inputBox = ShowInputBox;
    g_taskFunctionHooks.listBox = ShowListBox;
    g_taskFunctionHooks.showFindDialog = ShowFind;
    g_taskFunctionHooks.freezeTitles = FreezeTitles;
    g_taskFunctionHooks.setFullScreen = SetTaskFullScreen;
    g_taskFunctionHooks.toggleAutoFilter = ToggleAutoFilter;
    g_taskFunctionHooks.saveWorkbook = SaveWorkbook;
    g_taskFunctionHooks.startBrowser = StartBrowser;
}
