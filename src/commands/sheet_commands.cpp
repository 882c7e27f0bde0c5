// The Sheets dialog and the names: inserting, renaming, deleting and hiding
// sheets, defining and inserting defined names, and the pick list of the
// texts already entered in the active column.
//
// Sheet changes are not undoable: they act on the workbook directly and mark
// it modified; deleting a sheet empties the undo history.
#include <windows.h>
#include <commctrl.h>

#include <cwchar>
#include <iterator>

#include "commands/command_table.h"
#include "commands/dialog_menus.h"
#include "commands/dialog_util.h"
#include "commands/sheet_dialogs.h"
#include "formula/bytecode.h"
#include "formula/defined_names.h"
#include "formula/formula_text.h"
#include "formula/lexer.h"
#include "formula/recalc_chain.h"
#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/sheet.h"
#include "model/text_util.h"
#include "model/workbook.h"
#include "platform/handheld_shell.h"
#include "platform/message_box.h"
#include "shell/app.h"
#include "shell/cell_editor.h"
#include "shell/help.h"
#include "shell/menu_bars.h"
#include "shell/sheet_tab_bar.h"

namespace {

// --- Controls, commands and strings -------------------------------------------------

constexpr int32_t kSheetsDialog = 128;
constexpr int32_t kInsertNameDialog = 156;
constexpr int32_t kDefineNameDialog = 157;
constexpr int32_t kPickListDialog = 158;
constexpr int32_t kSheetsMenuBar = 194;
constexpr int32_t kDefineNameMenuBar = 195;

constexpr int32_t kListControl = 1029;         // Sheets, Insert Name, pick list
constexpr int32_t kCmdNewSheet = 1030;
constexpr int32_t kCmdRenameSheet = 1031;
constexpr int32_t kCmdDeleteSheet = 1032;
constexpr int32_t kCmdHideSheet = 1033;
// Ids need to be unique only within one dialog: 1031 is the rename command in the Sheets dialog
// and the name edit here, and 1032 deletes a sheet there and a name here.
constexpr int32_t kNamesList = 1088;           // Define Name
constexpr int32_t kNameEdit = 1031;
constexpr int32_t kRefersToEdit = 1019;
constexpr int32_t kCmdAddName = 1035;
constexpr int32_t kCmdDeleteName = 1032;

constexpr int32_t kCmdInsertSheet = 40133;

constexpr int kHiddenSuffixString = 4200;    // " (hidden)"
constexpr int kInternalSuffixString = 4201;  // " (internal)"
constexpr int kHideString = 4202;
constexpr int kUnhideString = 4203;
constexpr int kDeleteSheetString = 2580;     // "Delete sheet %s?"

constexpr int32_t kNameCapacity = 256;       // "Name:": 255 characters
constexpr int32_t kRefersToCapacity = 400;   // "Refers to:": 399 characters
constexpr int32_t kPickTextCapacity = 257;   // 256 characters of a listed text
// FillPickList tests for more than 50 before each row, so the list can reach 51 texts: with 50
// listed another may still be added, with 51 the loop ends.
constexpr int32_t kPickListLimit = 50;       // adding stops once more are listed

Workbook* Book() { return g_workbook; }
Sheet* ActiveSheet() { return g_workbook ? g_workbook->activeSheet : nullptr; }

// The last step after a change that formulas can depend on. The recalculation comes before the
// redraw request, so that the view is painted from the new values.
void RecalculateAndMarkModified(App& app) {
    RecalculationChain::RecalculateAll();
    if (g_workbook) g_workbook->SetModified(true);
    app.InvalidateView(kRedrawAll);
}

// --- Sheets ------------------------------------------------------------------------------

// The tabs anew from the shown sheets, the active sheet's tab selected.
void RebuildSheetTabs(App& app) {
    Workbook* book = Book();
    if (!book) return;
    // The hook may be unset; then only the tab selection below is made. The selection has to
    // follow the rebuild, because it is made on the new set of tabs.
    if (g_workbookHooks.rebuildSheetTabs) g_workbookHooks.rebuildSheetTabs(*book);
    if (book->activeSheet) app.SelectSheetTab(book->activeSheet->index);
}

// Appends a sheet with the next free default name and its tab; null with
// the error pending when it cannot be added.
Sheet* AppendDefaultSheet(App& app) {
    Workbook* book = Book();
    if (!book) return nullptr;
    Sheet* sheet = book->AddSheet(nullptr);
    if (!sheet) return nullptr;
    // The sheet stays in the workbook even when there is no tab bar to show it.
    if (app.tabBar) app.tabBar->AddTab(false, sheet, -1);
    return sheet;
}

// Gives -1 when no row is selected. The dialog keeps one row for each sheet in workbook order, so
// a row number is also the index that GetSheet takes.
int32_t SelectedItem(HWND list) { return ListView_GetNextItem(list, -1, LVNI_SELECTED); }

// Enables the commands of the "Menu" popup for the sheet of the item and
// labels Hide or Unhide.
void UpdateSheetsMenu(HWND dialog, int32_t item) {
    HMENU popup = DialogMenuPopup(dialog);
    Workbook* book = Book();
    if (!popup || !book) return;
    const Sheet* sheet = book->GetSheet(item);
    // A protected workbook turns off all four commands, whatever the selected sheet is.
    if (IsProtected(book)) {
        for (int32_t command : {kCmdNewSheet, kCmdRenameSheet, kCmdDeleteSheet, kCmdHideSheet})
            EnableDialogCommand(popup, command, false);
    } else {
        // Shown sheets are counted, not all sheets, so that neither Delete nor Hide can take away
        // the last shown one. With one shown and one hidden sheet, Delete is off for both rows and
        // Hide is off for the shown one, but Unhide stays on for the hidden one because it only
        // adds a tab.
        const bool twoTabs = book->CountShownSheets() >= 2;
        const bool internal = sheet && sheet->visibility == kSheetInternal;
        EnableDialogCommand(popup, kCmdNewSheet, true);
        EnableDialogCommand(popup, kCmdDeleteSheet, sheet && twoTabs && !internal);
        // The same condition under which LVN_BEGINLABELEDITW lets the label editor open; keep the
        // two in step.
        EnableDialogCommand(popup, kCmdRenameSheet, sheet && sheet->visibility == kSheetShown);
        EnableDialogCommand(popup, kCmdHideSheet,
                   sheet && (twoTabs ? !internal : sheet->visibility == kSheetHidden));
    }
    // One command both hides and unhides, so its label has to follow the selected sheet. With no
    // sheet it reads Hide.
    wchar_t label[kMenuLabelCapacity];
    const bool shown = !sheet || sheet->visibility == kSheetShown;
    LoadTextOr(shown ? kHideString : kUnhideString, shown ? L"Hide" : L"Unhide", label, kMenuLabelCapacity);
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_TYPE;
    info.fType = MFT_STRING;
    info.dwTypeData = label;
    // FALSE makes the call look the item up by command id and not by position; only its type and
    // text are replaced, the id and the enabled state stay.
    SetMenuItemInfoW(popup, kCmdHideSheet, FALSE, &info);
}

// The item's text: the sheet's name with " (hidden)" or " (internal)".
void SheetItemText(int32_t index, wchar_t* out, int32_t capacity) {
    if (capacity <= 0) return;
    // Emptied first, so that an index without a sheet gives an empty text and not what the buffer
    // held before.
    out[0] = L'\0';
    const Sheet* sheet = Book() ? Book()->GetSheet(index) : nullptr;
    if (!sheet) return;
    wchar_t suffix[32] = L"";
    if (sheet->visibility == kSheetHidden) LoadTextOr(kHiddenSuffixString, L" (hidden)", suffix, 32);
    if (sheet->visibility == kSheetInternal) LoadTextOr(kInternalSuffixString, L" (internal)", suffix, 32);
    std::swprintf(out, static_cast<size_t>(capacity), L"%ls%ls", sheet->name, suffix);
}

// The list sends LVN_ITEMCHANGED only when the state really changes, so callers also call
// UpdateSheetsMenu themselves instead of relying on the notification.
void SelectSheetItem(HWND list, int32_t item) {
    ListView_SetItemState(list, item, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    ListView_EnsureVisible(list, item, FALSE);
}

void InsertSheetItem(HWND list, int32_t item) {
    LVITEMW row = {};
    row.mask = LVIF_TEXT;
    row.iItem = item;
    // The list stores no text of its own: it asks with LVN_GETDISPINFOW each time it draws, and
    // SheetItemText answers from the workbook. After a rename or a hide, a redraw of the row is
    // therefore enough.
    row.pszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&row));
}

void InitSheetsDialog(HWND dialog) {
    InitFullScreenDialog(dialog, 0, nullptr, kSheetsMenuBar);
    OverrideBackKey(dialog);
    HWND list = GetDlgItem(dialog, kListControl);
    Workbook* book = Book();
    if (!list || !book) return;
    RECT client;
    GetClientRect(list, &client);
    LVCOLUMNW column = {};
    column.mask = LVCF_WIDTH;
    column.cx = client.right - client.left - 10;
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    // Hidden and internal sheets get a row too. Skipping any would break the rule that row number
    // and sheet index are equal, on which every command of the dialog relies.
    for (int32_t i = 0; i < book->GetSheetCount(); ++i) InsertSheetItem(list, i);
    const int32_t active = book->activeSheet ? book->activeSheet->index : 0;
    SelectSheetItem(list, active);
    UpdateSheetsMenu(dialog, active);
}

void NewSheetFromDialog(App& app, HWND dialog, HWND list) {
    Sheet* sheet = AppendDefaultSheet(app);
    if (!sheet) {
        ReportError(dialog);
        return;
    }
    // The workbook's active sheet stays until Done: its tab stays selected.
    RebuildSheetTabs(app);
    // The row goes in at the sheet's own index, which keeps rows and sheets aligned.
    InsertSheetItem(list, sheet->index);
    SelectSheetItem(list, sheet->index);
    RecalculateAndMarkModified(app);
    UpdateSheetsMenu(dialog, sheet->index);
    // The list must have the focus before a label edit can start. The edit comes last, so that the
    // new sheet is already recalculated and drawn when the user begins typing its name.
    SetFocus(list);
    ListView_EditLabel(list, sheet->index);
}

void DeleteSheetFromDialog(App& app, HWND dialog, HWND list) {
    Workbook* book = Book();
    const int32_t item = SelectedItem(list);
    const Sheet* sheet = book ? book->GetSheet(item) : nullptr;
    // The conditions of the menu are tested again on the current selection; they also cover the
    // case of no selected row.
    if (!sheet || sheet->visibility == kSheetInternal || book->CountShownSheets() < 2) return;
    if (!ConfirmDeleteSheet(dialog, sheet->name)) return;
    // The sheet pointer is not used after this call: the name was needed for the question, and
    // from here on only the index counts.
    if (!book->DeleteSheet(item)) return;
    // The row goes together with the sheet, so the later rows move up just as the later sheets do.
    ListView_DeleteItem(list, item);
    app.undoHistory.Clear();
    RebuildSheetTabs(app);
    RecalculateAndMarkModified(app);
    // Selects the sheet that moved into the freed place, or the new last one. Of four sheets,
    // deleting item 1 selects item 1 again; deleting item 3 leaves a count of 3 and selects item
    // 2.
    const int32_t next = item < book->GetSheetCount() ? item : book->GetSheetCount() - 1;
    if (next >= 0) {
        SelectSheetItem(list, next);
        UpdateSheetsMenu(dialog, next);
    }
}

void FlipSheetHidden(App& app, HWND dialog, HWND list) {
    Workbook* book = Book();
    const int32_t item = SelectedItem(list);
    const Sheet* sheet = book ? book->GetSheet(item) : nullptr;
    if (!sheet || sheet->visibility == kSheetInternal) return;
    // The second argument is the new hidden state: true for a sheet now shown, false for one now
    // hidden. On a refusal nothing else is touched.
    if (!book->SetSheetHidden(item, sheet->visibility == kSheetShown)) return;
    // The first shown sheet becomes active after every flip, unhiding included, so the active
    // sheet is never the one just hidden. This comes before the tabs are rebuilt, because
    // RebuildSheetTabs selects the tab of the active sheet.
    if (const Sheet* first = book->FirstShownSheet()) app.ActivateSheet(first->index);
    RebuildSheetTabs(app);
    book->SetModified(true);
    app.InvalidateView(kRedrawAll);
    UpdateSheetsMenu(dialog, item);
    ListView_RedrawItems(list, item, item);
}

// LVN_ENDLABELEDITW: the typed name, without trailing blanks, renames the
// sheet; an empty text changes nothing. Always FALSE: the list shows the
// names on demand.
void EndRename(App& app, HWND dialog, const NMLVDISPINFOW& info) {
    Workbook* book = Book();
    // The text is null when the user cancelled the label edit.
    if (!book || !info.item.pszText) return;
    wchar_t name[kSheetNameCapacity];
    std::wcsncpy(name, info.item.pszText, kSheetNameCapacity);
    // wcsncpy writes no terminator when the typed text fills the buffer, so one is set here,
    // before the trimming reads the name.
    name[kSheetNameCapacity - 1] = L'\0';
    TrimTrailingBlanks(name);
    if (!name[0]) return;
    const Sheet* sheet = book->GetSheet(info.item.iItem);
    if (!sheet || sheet->visibility != kSheetShown) return;
    // Every refusal by RenameSheet is shown as the one error for a name already in use; the old
    // name stays and the row needs no redraw.
    if (!book->RenameSheet(info.item.iItem, name)) {
        SetError(kErrSheetNameExists);
        ReportError(dialog);
        return;
    }
    RebuildSheetTabs(app);
    book->SetModified(true);
    app.InvalidateView(kRedrawAll);
    ListView_RedrawItems(info.hdr.hwndFrom, info.item.iItem, info.item.iItem);
}

INT_PTR OnSheetsNotify(App& app, HWND dialog, const NMHDR& header) {
    if (header.idFrom != kListControl) return FALSE;
    switch (header.code) {
        case LVN_GETDISPINFOW: {
            // This notification is answered by writing into its own structure, hence the cast that
            // drops const. The text goes to the list's buffer, within cchTextMax.
            auto& info = const_cast<NMLVDISPINFOW&>(reinterpret_cast<const NMLVDISPINFOW&>(header));
            if ((info.item.mask & LVIF_TEXT) && info.item.pszText)
                SheetItemText(info.item.iItem, info.item.pszText, info.item.cchTextMax);
            return TRUE;
        }
        case LVN_ITEMCHANGED: {
            const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
            // A selection change also notifies the row that loses the selection; only the row that
            // gains it may set the menu, or the menu would describe the wrong sheet.
            if ((change.uChanged & LVIF_STATE) && (change.uNewState & LVIS_SELECTED))
                UpdateSheetsMenu(dialog, change.iItem);
            return TRUE;
        }
        case LVN_BEGINLABELEDITW: {
            const auto& info = reinterpret_cast<const NMLVDISPINFOW&>(header);
            const Sheet* sheet = Book() ? Book()->GetSheet(info.item.iItem) : nullptr;
            // Only a shown sheet of an unprotected workbook takes a new name.
            const bool refuse = !sheet || sheet->visibility != kSheetShown || IsProtected(Book());
            if (!refuse) {
                if (HWND edit = ListView_GetEditControl(header.hwndFrom)) {
                    // The limit is the capacity less the terminator, so EndRename can copy the
                    // typed name without cutting it.
                    SendMessageW(edit, EM_LIMITTEXT, kSheetNameCapacity - 1, 0);
                    SetWindowTextW(edit, sheet->name);
                    SendMessageW(edit, EM_SETSEL, 0, -1);
                }
            }
            // The list reads its answer from DWLP_MSGRESULT, where TRUE stops the edit. The TRUE
            // returned below only tells the dialog manager that the message was handled.
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, refuse ? TRUE : FALSE);
            return TRUE;
        }
        case LVN_ENDLABELEDITW:
            EndRename(app, dialog, reinterpret_cast<const NMLVDISPINFOW&>(header));
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, FALSE);
            return TRUE;
        default: return FALSE;
    }
}

INT_PTR CALLBACK SheetsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    App& app = g_app;
    // Runs before the switch, so that the back key and help are dealt with ahead of the dialog's
    // own commands.
    if (HandleBackAndHelp(message, wParam, lParam, L"sheets")) return TRUE;
    switch (message) {
        case WM_INITDIALOG: InitSheetsDialog(dialog); return TRUE;
        case WM_NOTIFY: return OnSheetsNotify(app, dialog, *reinterpret_cast<const NMHDR*>(lParam));
        case WM_COMMAND: {
            HWND list = GetDlgItem(dialog, kListControl);
            switch (LOWORD(wParam)) {
                case IDOK: {
                    const Sheet* sheet = Book() ? Book()->GetSheet(SelectedItem(list)) : nullptr;
                    // With a hidden or internal sheet selected, or none, the dialog still closes
                    // but the active sheet stays as it was.
                    if (sheet && sheet->visibility == kSheetShown) {
                        app.ActivateSheet(sheet->index);
                        app.SelectSheetTab(sheet->index);
                    }
                    EndDialog(dialog, IDOK);
                    return TRUE;
                }
                case IDCANCEL:
                    // The label editor's own cancel comes from a control.
                    if (lParam == 0) EndDialog(dialog, IDCANCEL);
                    return TRUE;
                case kCmdNewSheet:
                    // Protection is tested here for New, Delete and Hide, because the functions
                    // they call do not test it themselves.
                    if (!IsProtected(Book())) NewSheetFromDialog(app, dialog, list);
                    return TRUE;
                // Has no protection test of its own: the label edit it starts asks
                // LVN_BEGINLABELEDITW, which refuses for a protected workbook or a sheet that is
                // not shown.
                case kCmdRenameSheet: {
                    const int32_t item = SelectedItem(list);
                    if (item >= 0) {
                        SetFocus(list);
                        ListView_EditLabel(list, item);
                    }
                    return TRUE;
                }
                case kCmdDeleteSheet:
                    if (!IsProtected(Book())) DeleteSheetFromDialog(app, dialog, list);
                    return TRUE;
                case kCmdHideSheet:
                    if (!IsProtected(Book())) FlipSheetHidden(app, dialog, list);
                    return TRUE;
                default: return FALSE;
            }
        }
        default: return FALSE;
    }
}

void ShowSheetsDialog(App& app) {
    if (!Book() || IsProtected(Book())) return;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    // The list view class has to be registered before the dialog is created, or the creation of
    // its list control fails.
    InitCommonControlsEx(&controls);
    ShowProgramDialog(app, kSheetsDialog, SheetsDlgProc, 0);
    // Done for every way of closing: the dialog's commands act on the workbook at once, so Cancel
    // does not take them back and the window must follow them in any case.
    UpdateMenus(app);
    app.SyncScrollBars();
    app.InvalidateView(kRedrawAll);
}

void InsertSheet(App& app) {
    Workbook* book = Book();
    if (!book || book->isProtected) return;
    Sheet* sheet = AppendDefaultSheet(app);
    if (!sheet) return;  // the error is reported after the command
    // Unlike New in the Sheets dialog, this command moves to the added sheet immediately.
    app.ActivateSheet(sheet->index);
    app.SelectSheetTab(sheet->index);
    RecalculateAndMarkModified(app);
}

// --- Names ---------------------------------------------------------------------------------

// Every name that has a formula into the sorted list box, with its index as
// item data; `forDefining` leaves out the built-in names without a text.
void FillNamesList(HWND list, bool forDefining) {
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    const DefinedNameTable* names = Book() ? Book()->definedNames : nullptr;
    if (!names) return;
    for (int32_t i = 0; i < names->GetSize(); ++i) {
        const DefinedName& entry = (*names)[i];
        // Entries without a formula or a name are skipped, and the box sorts the rest, so a list
        // position says nothing about the table index.
        if (!entry.code || !entry.name) continue;
        const wchar_t* shown = BuiltinNameText(entry.name);
        // BuiltinNameText turns the codes 1 to 12 into words and hands back anything else
        // unchanged. Code 6 arrives here as "Print_Area" and stays; code 13 is still a control
        // character and is left out, as is an empty name.
        if (forDefining && static_cast<uint16_t>(shown[0]) < 32) continue;
        const LRESULT item = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown));
        // The index is attached right after each insertion, while the returned position is valid.
        // A later name may push the item down, but its data moves with it.
        if (item >= 0) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(item), i);
    }
}

// Gives the index into the defined name table, not the position in the list, or -1 with nothing
// selected.
int32_t SelectedNameIndex(HWND list) {
    const LRESULT item = SendMessageW(list, LB_GETCURSEL, 0, 0);
    if (item < 0) return -1;
    return static_cast<int32_t>(SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(item), 0));
}

// The name of the index, or the empty text for none, with its formula.
void ShowDefinedName(HWND dialog, int32_t index) {
    const DefinedNameTable* names = Book() ? Book()->definedNames : nullptr;
    wchar_t formula[kFormulaTextCapacity] = L"";
    const wchar_t* name = L"";
    // Both fields are filled or both are emptied: the else branch also clears whatever a failed
    // GetFormulaText may have left in the buffer.
    if (names && index >= 0 && index < names->GetSize() && names->GetFormulaText(index, formula))
        name = BuiltinNameText((*names)[index].name);
    else
        formula[0] = L'\0';
    SetDlgItemTextW(dialog, kNameEdit, name);
    SetDlgItemTextW(dialog, kRefersToEdit, formula);
}

// Refills the list; with an index, selects that name and shows it.
void FillDefinedNamesList(HWND dialog, int32_t index) {
    HWND list = GetDlgItem(dialog, kNamesList);
    FillNamesList(list, true);
    // A negative index refills the list only; the two edit fields keep their contents.
    if (index < 0) return;
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT item = 0; item < count; ++item) {
        // The item is searched by its data, since the sorted order does not give away where the
        // name landed.
        if (SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(item), 0) == index) {
            SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(item), 0);
            break;
        }
    }
    ShowDefinedName(dialog, index);
}

struct DefineNameState {
    // Collects the need to recalculate, so that several additions and deletions cost one
    // recalculation, made when the dialog is destroyed.
    bool changed = false;
};
DefineNameState g_defineName;

// Adds the name of the fields. True when the dialog may go on (after Done:
// end); false with the error shown over the dialog.
bool AddNameFromDialog(HWND dialog, int32_t& index) {
    // Stays -1 until Define has run, so a caller that gets true can tell a defined name from a
    // case where there was nothing to define.
    index = -1;
    wchar_t name[kNameCapacity];
    wchar_t formula[kRefersToCapacity];
    GetDialogText(dialog, kNameEdit, name, kNameCapacity);
    GetDialogText(dialog, kRefersToEdit, formula, kRefersToCapacity);
    g_defineName.changed = true;
    // Trailing blanks go first, because the token test wants the text to end right after the name.
    TrimTrailingBlanks(name);
    if (!IsWholeNameToken(name)) {
        SetError(kErrInvalidName);
        ReportError(dialog);
        return false;
    }
    // An empty "Refers to" field defines nothing and is no error: Done then closes the dialog,
    // while Add leaves the list as it is.
    if (!name[0] || !formula[0] || !Book() || !Book()->definedNames) return true;
    index = Book()->definedNames->Define(name, formula);
    // Success is judged by the pending error and not by the returned index.
    if (ErrorPending()) {
        ReportError(dialog);
        return false;
    }
    return true;
}

void InitDefineNameDialog(HWND dialog) {
    InitFullScreenDialog(dialog, 0, nullptr, kDefineNameMenuBar);
    OverrideBackKey(dialog);
    SetDialogInputMode(dialog, kNameEdit, kInputModeText);
    SetDialogInputMode(dialog, kRefersToEdit, kInputModeText);
    // Both limits are one below the buffers of AddNameFromDialog, which leaves room for the
    // terminator.
    SendDlgItemMessageW(dialog, kNameEdit, EM_LIMITTEXT, kNameCapacity - 1, 0);
    SendDlgItemMessageW(dialog, kRefersToEdit, EM_LIMITTEXT, kRefersToCapacity - 1, 0);
    FillDefinedNamesList(dialog, -1);
    wchar_t text[kRefersToCapacity] = L"=";
    // The selection's reference is written behind the "=", so the capacity passed is one less than
    // that of the whole buffer.
    if (const Sheet* sheet = ActiveSheet()) sheet->selection.range.ToText(text + 1, kRefersToCapacity - 1, true);
    SetDlgItemTextW(dialog, kRefersToEdit, text);
    g_defineName.changed = false;
}

INT_PTR CALLBACK DefineNameDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (HandleBackAndHelp(message, wParam, lParam, L"define_name")) return TRUE;
    switch (message) {
        case WM_INITDIALOG: InitDefineNameDialog(dialog); return TRUE;
        case WM_DESTROY:
            // Runs on every way out, Cancel included, because added and deleted names have already
            // taken effect in the table.
            if (g_defineName.changed) RecalculateAndMarkModified(g_app);
            g_defineName.changed = false;
            return FALSE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case kNamesList:
                    if (HIWORD(wParam) == LBN_SELCHANGE)
                        ShowDefinedName(dialog, SelectedNameIndex(GetDlgItem(dialog, kNamesList)));
                    return TRUE;
                case IDOK: {
                    // With an empty name field Done just closes; without this test the empty name
                    // would be refused as invalid and the dialog could not be ended with Done.
                    if (GetWindowTextLengthW(GetDlgItem(dialog, kNameEdit)) == 0) {
                        EndDialog(dialog, IDOK);
                        return TRUE;
                    }
                    int32_t index;
                    if (AddNameFromDialog(dialog, index)) EndDialog(dialog, IDOK);
                    return TRUE;
                }
                case kCmdAddName: {
                    int32_t index;
                    // The dialog stays open here, and the list is refilled only when a name was
                    // really defined, so that the new one appears selected.
                    if (AddNameFromDialog(dialog, index) && index >= 0) FillDefinedNamesList(dialog, index);
                    return TRUE;
                }
                case kCmdDeleteName:
                    if (HIWORD(wParam) != 0) return FALSE;  // a notification of the name edit
                    if (Book() && Book()->definedNames) {
                        const int32_t index = SelectedNameIndex(GetDlgItem(dialog, kNamesList));
                        if (index < 0) return TRUE;
                        Book()->definedNames->RemoveDefinition(index);
                        g_defineName.changed = true;
                        FillDefinedNamesList(dialog, 0);
                    }
                    return TRUE;
                case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
                default: return FALSE;
            }
        default: return FALSE;
    }
}

void ShowDefineNameDialog(App& app) {
    if (!Book()) return;
    ShowProgramDialog(app, kDefineNameDialog, DefineNameDlgProc, 0);
}

// The index chosen in the Insert Name dialog.
int32_t g_insertedName = -1;

// The list dialogs (Insert Name, pick list): filled on opening with item 0
// selected; OK or a double tap takes the selected item and ends with IDOK,
// Cancel ends with 0.
INT_PTR RunListDialog(HWND dialog, UINT message, WPARAM wParam, void (*fill)(HWND list), void (*take)(HWND list)) {
    // The two callbacks are plain function pointers and cannot capture anything, which is why the
    // dialogs pass their result on through globals.
    HWND list = GetDlgItem(dialog, kListControl);
    if (message == WM_INITDIALOG) {
        InitFullScreenDialog(dialog, 0, nullptr, 0);
        fill(list);
        // On an empty list this selects nothing; the take callback must then cope with having no
        // current item.
        SendMessageW(list, LB_SETCURSEL, 0, 0);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    const bool doubleTap = LOWORD(wParam) == kListControl && HIWORD(wParam) == LBN_DBLCLK;
    if (LOWORD(wParam) == IDOK || doubleTap) {
        // The choice is read before EndDialog, while the list is still there to be asked.
        take(list);
        EndDialog(dialog, IDOK);
        return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK InsertNameDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (HandleBackAndHelp(message, wParam, lParam, L"insert_name")) return TRUE;
    return RunListDialog(
        dialog, message, wParam, [](HWND list) { FillNamesList(list, false); },
        [](HWND list) { g_insertedName = SelectedNameIndex(list); });
}

void ShowInsertNameDialog(App& app) {
    if (!Book() || !Book()->definedNames) return;
    // Reset for each run, so that OK on an empty list cannot insert the name chosen last time.
    g_insertedName = -1;
    if (ShowProgramDialog(app, kInsertNameDialog, InsertNameDlgProc, 0) != IDOK) return;
    const DefinedNameTable& names = *Book()->definedNames;
    if (g_insertedName < 0 || g_insertedName >= names.GetSize() || !names[g_insertedName].name) return;
    const wchar_t* name = BuiltinNameText(names[g_insertedName].name);
    // Room for "=", a name of 255 characters and the terminator, 257 in all.
    wchar_t text[kNameCapacity + 1];
    if (app.formulaBar.editing) {
        int32_t start, end;
        GetEntrySelection(app, start, end);
        // Only a name at the very start of the entry needs the "=" that makes it a formula.
        // Inserting Rate at position 0 gives "=Rate" with the caret at 5; inserting it behind
        // "=A1+" adds only "Rate", and the caret goes from 4 to 8.
        std::swprintf(text, kNameCapacity + 1, L"%ls%ls", start == 0 ? L"=" : L"", name);
        ReplaceEntrySelection(app, text);
        const int32_t caret = start + static_cast<int32_t>(std::wcslen(text));
        SetEntrySelection(app, caret, caret);
        FocusEntryEdit(app);
        return;
    }
    std::swprintf(text, kNameCapacity + 1, L"=%ls", name);
    app.EditActiveCell(text);
    const int32_t caret = static_cast<int32_t>(std::wcslen(text));
    SetEntrySelection(app, caret, caret);
}

// --- Pick list -----------------------------------------------------------------------------

wchar_t g_pickedText[kPickTextCapacity] = {};

INT_PTR CALLBACK PickListDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (HandleBackAndHelp(message, wParam, lParam, L"quick_entry")) return TRUE;
    return RunListDialog(dialog, message, wParam, FillPickList, [](HWND list) {
        const LRESULT item = SendMessageW(list, LB_GETCURSEL, 0, 0);
        // LB_GETTEXT takes no buffer size, so the length is checked first. LB_GETTEXTLEN leaves
        // out the terminator: 256 characters still fit into the 257, anything longer is not taken.
        if (item >= 0 && SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(item), 0) < kPickTextCapacity)
            SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(g_pickedText));
    });
}

void ShowPickListDialog(App& app) {
    if (!ActiveSheet()) return;
    // Cleared before each run; an empty text afterwards means that nothing was picked, even when
    // the dialog ended with IDOK.
    g_pickedText[0] = L'\0';
    if (ShowProgramDialog(app, kPickListDialog, PickListDlgProc, 0) != IDOK || !g_pickedText[0]) return;
    if (app.formulaBar.editing) {
        // An open entry takes the text, to be committed as the user's own.
        SetEntryText(app, g_pickedText);
        const int32_t caret = static_cast<int32_t>(std::wcslen(g_pickedText));
        SetEntrySelection(app, caret, caret);
        FocusEntryEdit(app);
        return;
    }
    app.EnterTextInActiveCell(g_pickedText);
    // The grid gets the focus back before the move. The active cell then goes right for 1 and down
    // for 2; with other values of moveEnter it stays.
    if (app.mainWindow) SetFocus(app.mainWindow);
    if (app.moveEnter == 1) app.HandleGridKey(VK_RIGHT);
    if (app.moveEnter == 2) app.HandleGridKey(VK_DOWN);
}

// A double tap on a sheet tab opens the Sheets dialog.
const bool g_tabDoubleTapInstalled = (g_showSheetsDialog = [] { ShowSheetsDialog(g_app); }, true);

// The three commands flagged kCommandRunsWhileEditing may find an entry open. Insert Name and the
// pick list then test formulaBar.editing and put their text into that entry instead of starting a
// new one.
const CommandHandler kHandlers[] = {
    {kCmdSheets, ShowSheetsDialog, 0},
    {kCmdInsertSheet, InsertSheet, 0},
    {kCmdInsertName, ShowInsertNameDialog, kCommandRunsWhileEditing},
    {kCmdDefineName, ShowDefineNameDialog, kCommandRunsWhileEditing},
    {kCmdPickList, ShowPickListDialog, kCommandRunsWhileEditing},
};

}  // namespace

// --- Shared with the tests -------------------------------------------------------------

const wchar_t* BuiltinNameText(const wchar_t* name) {
    static const wchar_t* const kBuiltinNames[] = {
        L"Auto_Open",  L"Auto_Close",    L"Extract",         L"Database",   L"Criteria",   L"Print_Area",
        L"Print_Titles", L"Recorder",    L"Data_Form",       L"Auto_Activate", L"Auto_Deactivate", L"Sheet_Title",
    };
    if (!name) return L"";
    const uint16_t code = static_cast<uint16_t>(name[0]);
    // Only a name that is exactly one character long counts as a code. Code 1 gives "Auto_Open"
    // and 12 "Sheet_Title"; other names come back as the same pointer, not as a copy, so the
    // result lives no longer than the name passed in.
    if (code >= 1 && code <= 12 && name[1] == L'\0') return kBuiltinNames[code - 1];
    return name;
}

bool IsWholeNameToken(const wchar_t* text) {
    if (!text || !text[0]) return false;
    // The lexer may set an error while it tries the text. The state is put back at the end, so
    // this test leaves no error behind and the caller decides what to report.
    const ErrorState saved = g_errorState;
    bool whole = false;
    {
        FormulaLexer lexer(text, ActiveCellPosition(), false);
        lexer.NextToken(false);
        // One identifier must cover the whole text: offset 0 rules out anything before it, and the
        // cursor on the terminator rules out anything after it. "Tax+1" fails, since the first
        // token ends at the "+".
        if ((lexer.kind == kTokenIdentifier || lexer.kind == kTokenUnknownIdentifier) && lexer.TokenOffset() == 0 &&
            *lexer.cursor == L'\0')
            whole = true;
    }
    g_errorState = saved;
    return whole;
}

// Builds a sorted list without duplicates by inserting each text at its place. The item data holds
// the row a text came from, so comparisons read the cells themselves and not the shortened texts
// in the box.
void FillPickList(HWND list) {
    const Sheet* sheet = ActiveSheet();
    if (!sheet) return;
    const int32_t column = sheet->selection.activeColumn;
    const int32_t lastRow = sheet->LastRowIndex();
    wchar_t text[kPickTextCapacity];
    for (int32_t row = 0; row <= lastRow; ++row) {
        const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
        if (count > kPickListLimit) break;
        Cell cell = {};
        sheet->GetCell(column, row, cell);
        CellValue::ToEditText(cell.value, text, kPickTextCapacity);
        text[kPickTextCapacity - 1] = L'\0';
        // Empty cells and texts that begin with "=", such as formulas, are not offered.
        if (!text[0] || text[0] == L'=') continue;
        // The first listed cell that does not come before this one.
        LRESULT at = 0;
        // Starts at 1, so that with an empty list, where the loop does not run, the cell counts as
        // new.
        int32_t order = 1;
        for (; at < count; ++at) {
            const int32_t listedRow = static_cast<int32_t>(SendMessageW(list, LB_GETITEMDATA, at, 0));
            order = sheet->CompareCells(column, row, column, listedRow, true, false);
            if (order <= 0) break;
        }
        // An equal text is already listed, and its first row stays. For Pear, Apple, Pear the
        // second cell goes in before the first, and the third passes Apple, meets Pear with order
        // 0 and is skipped.
        if (at < count && order == 0) continue;
        // LB_INSERTSTRING keeps the given position, where LB_ADDSTRING could sort again; a
        // position equal to the count appends at the end.
        const LRESULT item = SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
        if (item >= 0) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(item), row);
    }
}

bool ConfirmDeleteSheet(HWND owner, const wchar_t* sheetName) {
    wchar_t format[80];
    LoadTextOr(kDeleteSheetString, L"Delete sheet %s?", format, 80);
    // The table's "%s" takes the name; the name itself is never a format.
    wchar_t text[80 + kSheetNameCapacity];
    // The text is joined from three pieces. In "Delete sheet %s?" the mark is at offset 13, so the
    // first 13 characters, the sheet name and the "?" after the mark are put together. A format
    // without the mark is shown as it stands, without the name.
    if (const wchar_t* at = std::wcsstr(format, L"%s"))
        std::swprintf(text, 80 + kSheetNameCapacity, L"%.*ls%ls%ls", static_cast<int>(at - format), format, sheetName,
                      at + 2);
    else
        std::swprintf(text, 80 + kSheetNameCapacity, L"%ls", format);
    return ShowMessageBox(owner, text, L"Velmo", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// The count is taken from the array, so a new command needs only its row in kHandlers.
const CommandTable g_sheetCommands = {kHandlers, static_cast<int32_t>(std::size(kHandlers))};
