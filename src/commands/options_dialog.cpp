// Tools > Options: a property sheet of three pages, View, General and
// Custom Lists. The View and General pages store their controls when the
// sheet is confirmed; the Custom Lists page changes the lists at once.
#include <windows.h>

#include <commctrl.h>
#include <prsht.h>

#include <algorithm>
#include <cwchar>

#include "actions/custom_lists.h"
#include "commands/dialog_util.h"
#include "commands/view_commands.h"
#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "platform/handheld_shell.h"
#include "platform/message_box.h"
#include "shell/app.h"
#include "shell/cell_editor.h"
#include "shell/help.h"

namespace {

// Dialog resource numbers of the three pages. ShowOptionsDialog puts them in this order, which
// fixes the page indexes 0, 1 and 2 used in HandlePageNotify and g_optionsPage.
constexpr int32_t kViewPage = 127;
constexpr int32_t kGeneralPage = 152;
constexpr int32_t kCustomListsPage = 155;
constexpr int32_t kOptionsMenuBar = 203;
constexpr int32_t kOptionsCaptionString = 2579;
// First of three consecutive strings: the General page loads kMoveNoneString + i for i = 0 to 2,
// so 2528, 2529 and 2530 must stay together and in the order of the values of moveEnter.
constexpr int32_t kMoveNoneString = 2528;  // "None", "Right", "Down"
constexpr int32_t kListSeparatorString = 2690;

// View page.
constexpr int32_t kIdFormulaBar = 1071;
constexpr int32_t kIdHeadings = 1026;
constexpr int32_t kIdGridlines = 1027;
constexpr int32_t kIdZeroValues = 1028;
constexpr int32_t kIdSheetTabs = 1029;
// General page.
constexpr int32_t kIdMoveAfterEnter = 1081;
constexpr int32_t kIdFullScreenZoomOn = 1091;
constexpr int32_t kIdFullScreenZoom = 1019;
constexpr int32_t kIdAutoSaveOn = 1092;
constexpr int32_t kIdAutoSaveMinutes = 1031;
// Custom Lists page.
constexpr int32_t kIdLists = 1082;
constexpr int32_t kIdImportList = 1035;
constexpr int32_t kIdDeleteList = 1032;
// The menu of bar 203, acting on the focused control of the page.
constexpr int32_t kCmdInsertCharacter = 1014;
constexpr int32_t kCmdDeleteText = 40201;

// Both bounds are inclusive and apply to the number read from the field.
constexpr int32_t kMinAutoSaveMinutes = 1;
constexpr int32_t kMaxAutoSaveMinutes = 300;
// Names the subclass together with its procedure; installing and removing must use the same pair.
constexpr UINT_PTR kOptionsSubclassId = 0x7109;

// The index of the last Options page left; the sheet opens on it.
int32_t g_optionsPage = 0;
// The sheet was confirmed: its pages were asked to store their controls.
bool g_optionsApplied = false;

// Null while there is no workbook, so callers test the result before they use it.
Sheet* ActiveSheet() { return g_workbook ? g_workbook->activeSheet : nullptr; }

void Check(HWND page, int32_t id, bool on) { CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED); }
// Exactly 1 or 0, so the result can be stored straight into the settings; an indeterminate box
// counts as 0.
int32_t Checked(HWND page, int32_t id) { return IsDlgButtonChecked(page, id) == BST_CHECKED ? 1 : 0; }

// A number as the dialog reads it, signed; 0 when the text is not a number.
int32_t ReadNumber(const wchar_t* text) {
    // " 12 " gives 12 and "-5" gives -5, while "12a", "" and null give 0. Callers cannot tell a
    // typed 0 from a text that is not a number; they clamp the result instead.
    if (!text) return 0;
    while (*text == L' ') ++text;
    wchar_t* end = nullptr;
    // wcstol leaves end at the first character it did not use, so end == text means that there
    // were no digits.
    const long value = std::wcstol(text, &end, 10);
    if (end == text) return 0;
    while (*end == L' ') ++end;
    // Anything but spaces after the digits spoils the whole text: "12a" is 0, not 12.
    if (*end) return 0;
    // Clamped while still a long, before the narrowing: a text with too many digits makes wcstol
    // return its largest value, which becomes 1000000 here.
    return static_cast<int32_t>(std::clamp<long>(value, -1000000, 1000000));
}

// What every page does with the sheet's notifications: help, and on
// leaving, the focus back to the first control and the page remembered.
INT_PTR HandlePageNotify(HWND page, const NMHDR& header, int32_t pageIndex) {
    // A dialog procedure answers a notification through DWLP_MSGRESULT and returns TRUE to say
    // that the answer is there; returning FALSE leaves the sheet its default handling.
    switch (header.code) {
        case PSN_APPLY:
            // The page procedures store their controls before they call this. The sheet notifies
            // only pages that were created, and a page is created when it is first shown, so the
            // settings of a page never visited stay as they were.
            g_optionsApplied = true;
            SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        case PSN_HELP: ShowHelp(L"options", 0); return TRUE;
        // Sent when the user changes the page and also on OK, before PSN_APPLY, so the page open
        // at OK is remembered as well.
        case PSN_KILLACTIVE:
            if (HWND first = GetNextDlgTabItem(page, nullptr, FALSE)) SetFocus(first);
            g_optionsPage = pageIndex;
            // FALSE lets the page go; TRUE would hold the user on it.
            SetWindowLongPtrW(page, DWLP_MSGRESULT, FALSE);
            return TRUE;
        default: return FALSE;
    }
}

// Menu bar 203's "Delete" empties the focused control of the page.
// "Insert Char..." needs the character picker of the Insert commands and
// does nothing here.
void HandlePageMenuCommand(HWND page, int32_t command) {
    HWND focus = GetFocus();
    // IsChild accepts deeper descendants too, such as the edit field inside a combo box. A focus
    // outside the page is left alone.
    if (!focus || !IsChild(page, focus)) return;
    if (command == kCmdDeleteText) {
        // Selecting from 0 to -1 takes the whole text, which the next message replaces with
        // nothing; its TRUE lets the user undo the deletion.
        SendMessageW(focus, EM_SETSEL, 0, -1);
        SendMessageW(focus, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L""));
    }
}

// The five boxes belong to three owners: the formula bar setting to the program, the sheet tabs to
// the workbook, and headings, gridlines and zero values to the active sheet alone. Without a sheet
// or workbook their boxes start unchecked and are not stored.
INT_PTR CALLBACK ViewOptionsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    App& app = g_app;
    Sheet* sheet = ActiveSheet();
    switch (message) {
        case WM_INITDIALOG:
            Check(page, kIdFormulaBar, app.formulaBar.permanent != 0);
            Check(page, kIdHeadings, sheet && sheet->showHeadings);
            Check(page, kIdGridlines, sheet && sheet->showGridlines);
            Check(page, kIdSheetTabs, g_workbook && g_workbook->showSheetTabs);
            Check(page, kIdZeroValues, sheet && sheet->showZeroValues);
            return TRUE;
        // Control notifications arrive here too, with the control's id in the low word; they match
        // no menu command and have no effect.
        case WM_COMMAND: HandlePageMenuCommand(page, LOWORD(wParam)); return TRUE;
        case WM_NOTIFY: {
            const NMHDR& header = *reinterpret_cast<const NMHDR*>(lParam);
            // Only the settings change here. The windows follow later, when ShowOptionsDialog
            // applies them after the sheet has closed.
            if (header.code == PSN_APPLY) {
                app.formulaBar.permanent = Checked(page, kIdFormulaBar);
                if (sheet) {
                    sheet->showHeadings = static_cast<uint8_t>(Checked(page, kIdHeadings));
                    sheet->showGridlines = static_cast<uint8_t>(Checked(page, kIdGridlines));
                    sheet->showZeroValues = static_cast<uint8_t>(Checked(page, kIdZeroValues));
                }
                if (g_workbook) g_workbook->showSheetTabs = Checked(page, kIdSheetTabs);
            }
            return HandlePageNotify(page, header, 0);
        }
        default: return FALSE;
    }
}

// The index in the move list is itself the stored value of moveEnter: 0 none, 1 right, 2 down. The
// fields are read only on OK, so Cancel leaves the settings untouched.
INT_PTR CALLBACK GeneralOptionsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    App& app = g_app;
    switch (message) {
        case WM_INITDIALOG: {
            for (int32_t i = 0; i < 3; ++i) {
                wchar_t text[40];
                // The fallback text keeps three items in the list even when a string cannot be
                // loaded, so the indexes still fit the values.
                if (!LoadProgramString(kMoveNoneString + i, text, 40))
                    std::wcscpy(text, i == 0 ? L"None" : (i == 1 ? L"Right" : L"Down"));
                SendDlgItemMessageW(page, kIdMoveAfterEnter, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
            }
            SendDlgItemMessageW(page, kIdMoveAfterEnter, CB_SETCURSEL, static_cast<WPARAM>(app.moveEnter), 0);
            Check(page, kIdFullScreenZoomOn, app.dfsZoom != 0);
            SetDlgItemInt(page, kIdFullScreenZoom, static_cast<UINT>(app.fsZoom), TRUE);
            Check(page, kIdAutoSaveOn, app.autoSave != 0);
            SetDlgItemInt(page, kIdAutoSaveMinutes, static_cast<UINT>(app.autoSaveMinutes), TRUE);
            SetDialogInputMode(page, kIdFullScreenZoom, kInputModeNumbers);
            SetDialogInputMode(page, kIdAutoSaveMinutes, kInputModeNumbers);
            return TRUE;
        }
        case WM_COMMAND: HandlePageMenuCommand(page, LOWORD(wParam)); return TRUE;
        case WM_NOTIFY: {
            const NMHDR& header = *reinterpret_cast<const NMHDR*>(lParam);
            if (header.code == PSN_APPLY) {
                const auto selected =
                    static_cast<int32_t>(SendDlgItemMessageW(page, kIdMoveAfterEnter, CB_GETCURSEL, 0, 0));
                // CB_GETCURSEL gives -1 when nothing is selected; the old setting then stays.
                if (selected >= 0) app.moveEnter = selected;
                app.dfsZoom = Checked(page, kIdFullScreenZoomOn);
                app.autoSave = Checked(page, kIdAutoSaveOn);
                wchar_t text[16];
                GetDialogText(page, kIdFullScreenZoom, text, 16);
                // An odd entry never stops the sheet from closing: a text that is not a number
                // counts as 0, and the result is pulled into the permitted range.
                app.fsZoom = ClampFullScreenZoom(text);
                GetDialogText(page, kIdAutoSaveMinutes, text, 16);
                app.autoSaveMinutes = ClampAutoSaveMinutes(text);
            }
            return HandlePageNotify(page, header, 1);
        }
        default: return FALSE;
    }
}

// The lists into the list control, each without its closing ','; the item
// at the index selected.
void FillCustomListsList(HWND page, int32_t index) {
    // The control is emptied and refilled in array order, so an item's index is also its index in
    // customLists.lists. DeleteCustomList gets that index, so the control must not sort its items.
    HWND list = GetDlgItem(page, kIdLists);
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    // One buffer serves all items, as the control keeps its own copy of each string.
    static wchar_t shown[kCustomListsCapacity];
    for (const wchar_t* text : g_app.customLists.lists) {
        // Leaves room for the terminator if a list is as long as the buffer.
        size_t length = std::min<size_t>(std::wcslen(text), kCustomListsCapacity - 1);
        std::wmemcpy(shown, text, length);
        // "Mon,Tue," is shown as "Mon,Tue"; the stored list keeps its closing comma.
        if (length > 0 && shown[length - 1] == L',') --length;
        shown[length] = L'\0';
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown));
    }
    // With no lists left, index 0 does not exist and nothing is selected; a further Delete then
    // passes -1, which DeleteCustomList refuses.
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Import and Delete work on the program's lists directly, so Cancel does not take them back. On
// PSN_APPLY there is nothing left for this page to store.
INT_PTR CALLBACK CustomListsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    App& app = g_app;
    switch (message) {
        case WM_INITDIALOG: FillCustomListsList(page, 0); return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case kIdImportList:
                    // On success the control is refilled with its last item selected; on failure
                    // it keeps its content and selection.
                    if (ImportCustomListFromSelection(app, page))
                        FillCustomListsList(page, app.customLists.lists.GetSize() - 1);
                    break;
                case kIdDeleteList: {
                    const auto selected =
                        static_cast<int32_t>(SendDlgItemMessageW(page, kIdLists, CB_GETCURSEL, 0, 0));
                    // Removing a list moves the later ones down by one index, so the control is
                    // refilled as a whole.
                    if (DeleteCustomList(app, selected)) FillCustomListsList(page, 0);
                    break;
                }
                default: HandlePageMenuCommand(page, LOWORD(wParam)); break;
            }
            return TRUE;
        case WM_NOTIFY: return HandlePageNotify(page, *reinterpret_cast<const NMHDR*>(lParam), 2);
        default: return FALSE;
    }
}

// The sheet's soft-key bar sends its menu's commands to the sheet; they go on
// to the page shown.
LRESULT CALLBACK OptionsSheetSubclass(HWND sheet, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR) {
    // Only the two menu commands are passed on and end here. Other commands, OK and Cancel among
    // them, must reach the sheet's own procedure below.
    if (message == WM_COMMAND && (LOWORD(wParam) == kCmdInsertCharacter || LOWORD(wParam) == kCmdDeleteText)) {
        if (HWND page = PropSheet_GetCurrentPageHwnd(sheet)) SendMessageW(page, WM_COMMAND, wParam, lParam);
        return 0;
    }
    // The Back key, taken over by the bar, is a backspace in the focused field.
    if (message == WM_HOTKEY && HIWORD(lParam) == VK_ESCAPE) {
        // WM_HOTKEY carries the key in the high word of lParam. The key arrives here because
        // OptionsSheetCallback called OverrideBackKey for this sheet.
        SHSendBackToFocusWindow(message, wParam, lParam);
        return 0;
    }
    // The subclass is removed with the window's last message, which still goes on to the sheet's
    // own procedure.
    if (message == WM_NCDESTROY) RemoveWindowSubclass(sheet, OptionsSheetSubclass, kOptionsSubclassId);
    return DefSubclassProc(sheet, message, wParam, lParam);
}

int CALLBACK OptionsSheetCallback(HWND sheet, UINT message, LPARAM) {
    // Sent once, when the sheet's window exists but the loop in RunOptionsSheet has not begun, so
    // the menu bar and the subclass are in place before the user can press anything.
    if (message == PSCB_INITIALIZED) {
        InitFullScreenDialog(sheet, 0, nullptr, kOptionsMenuBar);
        OverrideBackKey(sheet);
        SetWindowSubclass(sheet, OptionsSheetSubclass, kOptionsSubclassId, 0);
    }
    return 0;
}

// Runs the sheet modal over the main window, until OK or Cancel takes its
// pages away (a sheet of its own loop, so that the pages are gone as soon as
// it ends). True when it was confirmed.
bool RunOptionsSheet(App& app, PROPSHEETHEADERW& header) {
    // Cleared for each run, or an earlier OK would make a later Cancel count as confirmed.
    g_optionsApplied = false;
    // With PSH_MODELESS in the header the call returns the sheet's window at once instead of
    // running a loop of its own.
    HWND sheet = reinterpret_cast<HWND>(PropertySheetW(&header));
    if (!sheet) return false;
    HWND owner = app.mainWindow;
    // A modeless sheet does not block its owner; disabling the main window makes it behave as
    // modal.
    if (owner) EnableWindow(owner, FALSE);
    MSG message;
    // A modeless sheet stays open after OK or Cancel, but then has no current page; that is the
    // sign to leave the loop.
    while (IsWindow(sheet) && PropSheet_GetCurrentPageHwnd(sheet)) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            // Zero means WM_QUIT. It is posted again so that the program's outer loop sees it too;
            // an error, -1, just ends this loop.
            if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        // The sheet looks at each message first, for Tab, Enter and the like; what it handles must
        // not be dispatched again.
        if (!PropSheet_IsDialogMessage(sheet, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // The owner is enabled before the sheet is destroyed, because Windows cannot activate a
    // disabled window and would turn to another one.
    if (owner) EnableWindow(owner, TRUE);
    if (IsWindow(sheet)) DestroyWindow(sheet);
    if (owner) SetActiveWindow(owner);
    return g_optionsApplied;
}

}  // namespace

int32_t ClampFullScreenZoom(const wchar_t* text) { return std::clamp(ReadNumber(text), kMinZoom, kMaxZoom); }

// "45" gives 45, "500" gives 300, and an empty field reads as 0 and gives 1.
int32_t ClampAutoSaveMinutes(const wchar_t* text) {
    return std::clamp(ReadNumber(text), kMinAutoSaveMinutes, kMaxAutoSaveMinutes);
}

// Joins the selected text cells into one list, column by column and each column from the top: A1
// "Mon" and A2 "Tue" give "Mon,Tue,". False means that no list was added, so the page leaves its
// control alone.
bool ImportCustomListFromSelection(App& app, HWND owner) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return false;
    const CellRange range = sheet->selection.range;
    // A selection of whole columns reaches far below the data; the loop stops at the sheet's last
    // used row.
    const int32_t lastRow = std::min<int32_t>(range.lastRow, sheet->LastRowIndex());
    static wchar_t work[kCustomListsCapacity];
    int32_t length = 0;
    work[0] = L'\0';
    for (int32_t column = range.firstCol; column <= range.lastCol; ++column) {
        for (int32_t row = range.firstRow; row <= lastRow; ++row) {
            CellValue value;
            sheet->GetValue(column, row, value);
            // Only text becomes an item; numbers, empty cells and the like are passed over.
            if (value.type != kValueString) continue;
            const wchar_t* text = CellValue::GetString(value);
            // An item holding a separator would read back as two items or
            // two lists.
            if (std::wcspbrk(text, L",;")) {
                wchar_t message[160];
                if (!LoadProgramString(kListSeparatorString, message, 160))
                    std::wcscpy(message, L"A list item cannot contain \",\" or \";\".");
                ShowMessageBox(owner, message, L"Velmo", MB_OK | MB_ICONWARNING);
                // Nothing has been added at this point, so one bad item gives up the whole import
                // and leaves the lists as they were.
                return false;
            }
            const int32_t n = static_cast<int32_t>(std::wcslen(text));
            // The item needs n characters, its comma and the terminator. With a capacity of 10 and
            // 5 characters used, 3 more fit (5 + 3 + 1 = 9) but 4 do not. An item too long is left
            // out, while shorter ones after it may still go in.
            if (length + n + 1 >= kCustomListsCapacity) continue;
            std::wmemcpy(work + length, text, static_cast<size_t>(n));
            length += n;
            work[length++] = L',';
            work[length] = L'\0';
        }
    }
    if (length == 0) return false;
    // The array holds pointers, so the list needs its own memory, with one character more for the
    // terminator. DeleteCustomList frees it with MemFree.
    auto* list = static_cast<wchar_t*>(MemAlloc((static_cast<size_t>(length) + 1) * sizeof(wchar_t)));
    if (!list) {
        SetError(kErrOutOfMemory);
        return false;
    }
    std::wmemcpy(list, work, static_cast<size_t>(length) + 1);
    if (app.customLists.lists.Add(list) < 0) {
        // The array did not take the list, so it is still owned here.
        MemFree(list);
        return false;
    }
    return true;
}

// The index may come straight from the control: -1, for no selection, changes nothing and gives
// false.
bool DeleteCustomList(App& app, int32_t index) {
    GrowableArray<wchar_t*>& lists = app.customLists.lists;
    if (index < 0 || index >= lists.GetSize()) return false;
    // The text is freed while its pointer can still be read from the array; RemoveAt then drops
    // the entry.
    MemFree(lists[index]);
    lists.RemoveAt(index);
    return true;
}

// Brings the entry window in line with the permanent setting.
void ApplyFormulaBarSetting(App& app) {
    if (!app.formulaBar.permanent) {
        // While a cell is being edited the entry window is in use and stays, even with the setting
        // off.
        if (!app.formulaBar.editing) DestroyEntryEdit(app);
        return;
    }
    // An existing window is kept, so calling this twice does not make a second bar.
    if (app.formulaBar.editWindow || !app.mainWindow) return;
    RECT client;
    GetClientRect(app.mainWindow, &client);
    CreateFormulaBar(app, client, app.mainWindow);
}

// Builds the sheet, runs it, and only after OK applies the stored settings to the windows.
void ShowOptionsDialog(App& app) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // Templates and procedures are matched by position; a new page needs an entry in both, a
    // larger count and its own index for HandlePageNotify.
    const int32_t templates[] = {kViewPage, kGeneralPage, kCustomListsPage};
    const DLGPROC procedures[] = {ViewOptionsPageProc, GeneralOptionsPageProc, CustomListsPageProc};
    PROPSHEETPAGEW pages[3] = {};
    for (int32_t i = 0; i < 3; ++i) {
        pages[i].dwSize = sizeof(PROPSHEETPAGEW);
        pages[i].hInstance = instance;
        pages[i].pszTemplate = MAKEINTRESOURCEW(templates[i]);
        pages[i].pfnDlgProc = procedures[i];
    }
    // The header only points at the caption and the pages, so both are locals that outlive
    // RunOptionsSheet.
    wchar_t caption[40];
    if (!LoadProgramString(kOptionsCaptionString, caption, 40)) std::wcscpy(caption, L"Options");
    PROPSHEETHEADERW header = {};
    header.dwSize = sizeof header;
    // PSH_PROPSHEETPAGE says that ppsp is an array of page structures, PSH_NOAPPLYNOW removes the
    // Apply button, and PSH_MODELESS is what the loop in RunOptionsSheet relies on.
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_USECALLBACK | PSH_NOAPPLYNOW | PSH_MODELESS;
    header.hwndParent = app.mainWindow;
    header.hInstance = instance;
    header.pszCaption = caption;
    header.nPages = 3;
    header.nStartPage = static_cast<UINT>(std::clamp(g_optionsPage, 0, 2));
    header.ppsp = pages;
    header.pfnCallback = OptionsSheetCallback;

    // The timer rests while the sheet is open. Either hook may be unset, so both are tested.
    if (g_workbookHooks.stopAutoSaveTimer) g_workbookHooks.stopAutoSaveTimer();
    if (app.mainWindow) SetWindowTextW(app.mainWindow, caption);
    const bool applied = RunOptionsSheet(app, header);
    if (app.mainWindow) SetWindowTextW(app.mainWindow, L"Velmo");
    // Comes before the test of applied, so that the timer also starts again after Cancel; an
    // unmodified workbook does not need it.
    if (g_workbook && g_workbook->modified && g_workbookHooks.startAutoSaveTimer)
        g_workbookHooks.startAutoSaveTimer();
    if (!applied) return;
    // The formula bar is created or removed first, so that the layout is worked out for the
    // windows there now are.
    ApplyFormulaBarSetting(app);
    if (app.mainWindow) app.Relayout();
    app.InvalidateView(kRedrawAll);
    // OK counts as a change to the workbook, even when no control was altered.
    if (g_workbook) g_workbook->SetModified(true);
}
