// The Edit menu, Find, Replace and Go To: the handlers of their commands and
// the procedures of their dialogs.
#include <cwchar>
#include <iterator>

#include "actions/commands.h"
#include "actions/custom_lists.h"
#include "actions/sheet_actions.h"
#include "commands/command_table.h"
#include "commands/dialog_util.h"
#include "commands/search.h"
#include "commands/view_commands.h"
#include "model/cell_input.h"
#include "model/error_state.h"
#include "model/locale_settings.h"
#include "model/number_format.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "platform/handheld_shell.h"
#include "shell/app.h"
#include "shell/grid_input.h"
#include "shell/help.h"
#include "shell/menu_bars.h"

namespace {

// Dialogs and their soft-key bars.
enum EditDialog : int32_t {
    // Several bars are shared: the Find dialog and the floating Find box both use kFindBar, so a
    // change to its commands reaches both procedures. kReplaceBar and kReplaceBoxBar keep the two
    // Replace windows apart.
    kFindDialog = 123,
    kFindBox = 125,
    kGoToDialog = 126,
    kDeleteCellsDialog = 141,
    kInsertCellsDialog = 142,
    kReplaceDialog = 144,
    kReplaceBox = 145,
    kSeriesDialog = 147,
    kPasteSpecialDialog = 154,
    kFindBar = 192,
    kReplaceBar = 193,
    kReplaceBoxBar = 201,
};

// Controls.
enum EditControl : int32_t {
    // These numbers identify a control only within its own dialog. 1019 is the find text, the Go
    // To edit and the step edit, and 1025 is a check box in Find but the replacement edit in
    // Replace. A helper given an id must therefore also be given the right dialog.
    kFindTextEdit = 1019,
    kSearchByList = 1021,
    kLookInList = 1022,
    kFindEntireCheck = 1025,
    kFindCaseCheck = 1026,
    kFindWildcardsCheck = 1086,
    // The same number is kStopEdit in the Series dialog, where it names an edit rather than a
    // command.
    kFindCommand = 1020,  // "Find", "Find Next" and the Next button of the Find box
    kReplaceTextEdit = 1025,
    kReplaceEntireCheck = 1023,
    kReplaceCaseCheck = 1024,
    kReplaceAllCommand = 1035,
    kReplaceNextCommand = 1036,
    kReplaceThisCommand = 1074,
    kGoToEdit = 1019,
    kRowsRadio = 1067,
    kColumnsRadio = 1068,
    kPasteContentsCheck = 1084,
    kPasteFormatsCheck = 1058,
    kPasteValidationCheck = 1087,
    kPasteResultsCheck = 1085,
    kPasteSkipEmptyCheck = 1086,
    kStepEdit = 1019,
    kStopEdit = 1020,
    kFillList = 1075,
    kTypeList = 1076,
    kDateUnitList = 1077,
    kDateUnitLabel = 1078,
    kStepLabel = 1079,
    kStopLabel = 1080,
};

// Each constant is the first string of a consecutive run, and FillList loads the rest by adding
// the item index. Kinds of series start at 2520 and take four strings, so 2524 is the first free
// number for the date units. The order of a run must match the stored option values, because list
// positions are saved as those values.
enum EditString : int32_t {
    kLinesString = 2514,     // "Lines", "Columns"
    kValuesString = 2516,    // "Values", "Formulas"
    kRightString = 2518,     // "Right", "Down"
    kLinearString = 2520,    // "Linear", "Growth", "Date", "Autofill"
    kDayString = 2524,       // "Day", "Weekday", "Month", "Year"
};

constexpr int32_t kNumberInputMode = 2;
constexpr int32_t kTextInputMode = 3;
constexpr int32_t kSeriesFieldCapacity = 20;
constexpr int32_t kListItemCapacity = 40;

// Null without a workbook as well as without an active sheet, so callers need just one test before
// they touch the selection.
Sheet* ActiveSheet() { return g_workbook ? g_workbook->activeSheet : nullptr; }

// --- Dialog pieces -----------------------------------------------------------------------

// Fills a list with `count` strings from `firstString` on and selects one.
void FillList(HWND dialog, int32_t id, int32_t firstString, int32_t count, int32_t selected) {
    HWND list = GetDlgItem(dialog, id);
    for (int32_t i = 0; i < count; ++i) {
        wchar_t text[kListItemCapacity];
        // A string that fails to load still adds an empty item. Skipping it would shift the later
        // items, and their positions are what ListSelection returns as option values.
        if (!LoadProgramString(firstString + i, text, kListItemCapacity)) text[0] = L'\0';
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    // LB_SETCURSEL sends no LBN_SELCHANGE, so filling the type list of the Series dialog does not
    // run its selection handler.
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

// With nothing selected the answer is 0, the first item, so callers never store LB_ERR as an
// option.
int32_t ListSelection(HWND dialog, int32_t id) {
    const LRESULT selected = SendDlgItemMessageW(dialog, id, LB_GETCURSEL, 0, 0);
    return selected == LB_ERR ? 0 : static_cast<int32_t>(selected);
}

void SetChecked(HWND dialog, int32_t id, int32_t on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

// The result is exactly 1 or 0, which lets it go straight into the int32_t options of the workbook
// and the search.
int32_t IsChecked(HWND dialog, int32_t id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED ? 1 : 0; }

// A click on a search option's box flips the option at once.
void FlipOnClick(WPARAM wParam, int32_t& option) {
    // The option is toggled, not read back from the box, so the two must agree when the dialog
    // opens; WM_INITDIALOG sees to that with SetChecked. The flag lives in g_searchOptions, so a
    // click stays in force even if the dialog is then cancelled.
    if (HIWORD(wParam) == BN_CLICKED) option = !option;
}

// An edit showing the text, fully selected.
void ShowEditText(HWND dialog, int32_t id, const wchar_t* text, int32_t inputMode) {
    SetDlgItemTextW(dialog, id, text);
    // The range 0 to -1 selects the whole text, so typing replaces what was kept from last time.
    SendDlgItemMessageW(dialog, id, EM_SETSEL, 0, -1);
    SetDialogInputMode(dialog, id, inputMode);
}

// The full-screen opening of the dialogs here; those with edits take the
// Back key to their edits.
void OpenFullScreen(HWND dialog, int32_t menuBar, bool backKey = true) {
    InitFullScreenDialog(dialog, 0, nullptr, menuBar);
    // The override makes Back arrive as a hotkey message, which the dialog procedure must pass on
    // to the focused edit. Dialogs without edits pass false and need no such handling.
    if (backKey) OverrideBackKey(dialog);
}

// The Back key, once overridden, arrives as WM_HOTKEY.
bool IsBackKey(UINT message, LPARAM lParam) { return message == WM_HOTKEY && HIWORD(lParam) == VK_ESCAPE; }

// The small boxes that float over the grid while a search goes on: not full
// screen, at the place they had last time, with their own bar.
void OpenBox(HWND dialog, int32_t menuBar, const RECT& place) {
    // The flags member is 0, so none of the sizing options, full screen among them, is requested.
    SHINITDLGINFO info = {SHIDIM_FLAGS, dialog, 0};
    SHInitDialog(&info);
    SHMENUBARINFO bar = {};
    bar.cbSize = sizeof bar;
    bar.hwndParent = dialog;
    bar.nToolBarId = static_cast<UINT>(menuBar);
    bar.hInstRes = GetModuleHandleW(nullptr);
    SHCreateMenuBar(&bar);
    // A left edge of -1 means that no place has been saved yet, and the box stays where the system
    // put it. Otherwise the stored screen rectangle is turned into position and size: left 10 and
    // right 110 give a width of 100.
    if (place.left != -1)
        SetWindowPos(dialog, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

// An empty find text finds nothing: the dialog says so and stays open.
bool RefuseEmptyFindText(HWND dialog) {
    // Tests the stored option, not the edit, so the fields must have been stored before this is
    // called. True means that the error was reported and the dialog must not end.
    if (g_searchOptions.findText[0]) return false;
    SetError(kErrNoMatchingData);
    ReportError(dialog);
    return true;
}

// --- Find ------------------------------------------------------------------------------------

void StoreFindFields(HWND dialog) {
    // The two lists map to their flags in opposite ways. Position 1 of the first list sets
    // byColumns, while position 0 of the second, "Values", sets lookInValues. WM_INITDIALOG in
    // FindDlgProc applies the reverse mapping, so both places must change together.
    SearchOptions& o = g_searchOptions;
    GetDialogText(dialog, kFindTextEdit, o.findText, kSearchTextCapacity);
    o.byColumns = ListSelection(dialog, kSearchByList) == 1 ? 1 : 0;
    o.lookInValues = ListSelection(dialog, kLookInList) == 0 ? 1 : 0;
}

// Edits g_searchOptions directly: check boxes take effect on each click, while the texts and lists
// are stored when the dialog is left by Find or Cancel. It ends with TRUE to start a search, which
// is the value ShowFindDialog tests for.
INT_PTR CALLBACK FindDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    SearchOptions& o = g_searchOptions;
    // Handled ahead of the switch because the hotkey belongs to the edit with the focus, where
    // Back deletes a character instead of closing the dialog.
    if (IsBackKey(message, lParam)) return SHSendBackToFocusWindow(message, wParam, lParam);
    switch (message) {
        case WM_INITDIALOG:
            OpenFullScreen(dialog, kFindBar);
            ShowEditText(dialog, kFindTextEdit, o.findText, kTextInputMode);
            FillList(dialog, kSearchByList, kLinesString, 2, o.byColumns ? 1 : 0);
            FillList(dialog, kLookInList, kValuesString, 2, o.lookInValues ? 0 : 1);
            SetChecked(dialog, kFindEntireCheck, o.entireCells);
            SetChecked(dialog, kFindCaseCheck, o.caseSensitive);
            SetChecked(dialog, kFindWildcardsCheck, o.wildcards);
            SetFocus(GetDlgItem(dialog, kFindTextEdit));
            // FALSE tells the dialog manager that the focus has been set here; TRUE would let it
            // move the focus to its own default control.
            return FALSE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case kFindEntireCheck: FlipOnClick(wParam, o.entireCells); return TRUE;
                case kFindCaseCheck: FlipOnClick(wParam, o.caseSensitive); return TRUE;
                case kFindWildcardsCheck: FlipOnClick(wParam, o.wildcards); return TRUE;
                case kFindCommand:
                    StoreFindFields(dialog);
                    if (!RefuseEmptyFindText(dialog)) EndDialog(dialog, TRUE);
                    return TRUE;
                case IDCANCEL:
                    // Cancel keeps what was typed, so the next opening shows it again. No check
                    // for an empty text is needed, since no search follows.
                    StoreFindFields(dialog);
                    EndDialog(dialog, FALSE);
                    return TRUE;
                default: break;
            }
            break;
        case WM_HELP: ShowHelp(L"find", 0); return TRUE;
        default: break;
    }
    return FALSE;
}

// Stands on screen between two hits. A fresh box is created for each hit, so its place has to be
// carried over in g_searchOptions.findBox rather than in the window.
INT_PTR CALLBACK FindBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: OpenBox(dialog, kFindBar, g_searchOptions.findBox); return TRUE;
        case WM_COMMAND:
            // Taken on any command, before EndDialog destroys the window, so that the next box
            // opens where the user left this one.
            GetWindowRect(dialog, &g_searchOptions.findBox);
            if (LOWORD(wParam) == kFindCommand) EndDialog(dialog, IDOK);
            else if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 0);
            return TRUE;
        case WM_HELP: ShowHelp(nullptr, 0); return TRUE;
        default: break;
    }
    return FALSE;
}

// The range is fixed from the selection before the dialog opens and before SearchNext runs. After
// that, hits and boxes alternate: SearchNext looks for a cell, the box waits, and its Next button
// leads to another search. The loop ends when nothing more is found or the box closes in another
// way.
void ShowFindDialog(App& app) {
    SetSearchRangeFromSelection();
    if (ShowProgramDialog(app, kFindDialog, FindDlgProc, 0) != TRUE) return;
    bool first = true;
    // `first` is true for the opening search alone; it is cleared once a hit has been found, so
    // later calls continue from there.
    while (SearchNext(first, g_searchOptions.wildcards != 0, false)) {
        first = false;
        if (ShowProgramDialog(app, kFindBox, FindBoxProc, 0) != IDOK) break;
    }
}

// --- Replace ---------------------------------------------------------------------------------

void StoreReplaceFields(HWND dialog) {
    // lookInValues is left alone because this dialog has no list for it; ShowReplaceDialog has
    // already set it to 0.
    SearchOptions& o = g_searchOptions;
    GetDialogText(dialog, kFindTextEdit, o.findText, kSearchTextCapacity);
    GetDialogText(dialog, kReplaceTextEdit, o.replaceText, kSearchTextCapacity);
    o.byColumns = ListSelection(dialog, kSearchByList) == 1 ? 1 : 0;
}

// Works like FindDlgProc on the same options, so find text, direction and the two check boxes
// carry over between Find and Replace. The wildcard option is neither shown nor changed here.
INT_PTR CALLBACK ReplaceDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    SearchOptions& o = g_searchOptions;
    if (IsBackKey(message, lParam)) return SHSendBackToFocusWindow(message, wParam, lParam);
    switch (message) {
        case WM_INITDIALOG:
            OpenFullScreen(dialog, kReplaceBar);
            ShowEditText(dialog, kReplaceTextEdit, o.replaceText, kTextInputMode);
            ShowEditText(dialog, kFindTextEdit, o.findText, kTextInputMode);
            FillList(dialog, kSearchByList, kLinesString, 2, o.byColumns ? 1 : 0);
            SetChecked(dialog, kReplaceEntireCheck, o.entireCells);
            SetChecked(dialog, kReplaceCaseCheck, o.caseSensitive);
            SetFocus(GetDlgItem(dialog, kFindTextEdit));
            return FALSE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case kReplaceEntireCheck: FlipOnClick(wParam, o.entireCells); return TRUE;
                case kReplaceCaseCheck: FlipOnClick(wParam, o.caseSensitive); return TRUE;
                // Both buttons store and check the fields alike. Find leaves the mode at
                // kReplaceFindNext, which ShowReplaceDialog set beforehand, and Replace All
                // overrides it, so the replacing that follows knows which button was pressed.
                case kReplaceAllCommand:
                case kFindCommand:
                    StoreReplaceFields(dialog);
                    if (RefuseEmptyFindText(dialog)) return TRUE;
                    if (LOWORD(wParam) == kReplaceAllCommand) o.replaceMode = kReplaceAll;
                    EndDialog(dialog, TRUE);
                    return TRUE;
                case IDCANCEL:
                    StoreReplaceFields(dialog);
                    EndDialog(dialog, FALSE);
                    return TRUE;
                default: break;
            }
            break;
        case WM_HELP: ShowHelp(L"replace", 0); return TRUE;
        default: break;
    }
    return FALSE;
}

// Ends with the command id of the button itself, which AskReplaceBox translates into a mode. Other
// commands just record the place of the box and leave it open.
INT_PTR CALLBACK ReplaceBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: OpenBox(dialog, kReplaceBoxBar, g_searchOptions.replaceBox); return TRUE;
        case WM_COMMAND: {
            GetWindowRect(dialog, &g_searchOptions.replaceBox);
            const int32_t command = LOWORD(wParam);
            if (command == kReplaceNextCommand || command == kReplaceThisCommand || command == kReplaceAllCommand)
                EndDialog(dialog, command);
            else if (command == IDCANCEL)
                EndDialog(dialog, 0);
            return TRUE;
        }
        case WM_HELP: ShowHelp(nullptr, 0); return TRUE;
        default: break;
    }
    return FALSE;
}

// The Replace box's choice for the hit: the mode from now on, -1 for Done.
int32_t AskReplaceBox(App& app) {
    // The default branch takes the 0 of Cancel and also any result that is not one of the three
    // buttons, so a dialog that could not be shown counts as Done.
    switch (ShowProgramDialog(app, kReplaceBox, ReplaceBoxProc, 0)) {
        case kReplaceNextCommand: return kReplaceFindNext;
        case kReplaceThisCommand: return kReplaceThisOne;
        case kReplaceAllCommand: return kReplaceAll;
        default: return -1;
    }
}

void ShowReplaceDialog(App& app) {
    // The mode is part of the lasting options, so it is reset on each opening; otherwise an
    // earlier Replace All would carry over to a plain Find.
    g_searchOptions.replaceMode = kReplaceFindNext;
    // Replace works on source texts; Find then shows "Formulas".
    g_searchOptions.lookInValues = 0;
    SetSearchRangeFromSelection();
    if (ShowProgramDialog(app, kReplaceDialog, ReplaceDlgProc, 0) != TRUE) return;
    // RunReplace is given AskReplaceBox as its callback, which keeps the dialog code here and the
    // replacing in the search module.
    RunReplace(app, AskReplaceBox);
}

// --- Go to -------------------------------------------------------------------------------------

INT_PTR CALLBACK GoToDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsBackKey(message, lParam)) return SHSendBackToFocusWindow(message, wParam, lParam);
    switch (message) {
        case WM_INITDIALOG:
            OpenFullScreen(dialog, 0);
            SetDialogInputMode(dialog, kGoToEdit, kTextInputMode);
            SetFocus(GetDlgItem(dialog, kGoToEdit));
            return FALSE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                wchar_t text[kSearchTextCapacity];
                GetDialogText(dialog, kGoToEdit, text, kSearchTextCapacity);
                // A reference that is not accepted is reported and the dialog stays open with the
                // text intact, so the user can correct it. The jump itself is made by
                // GoToReference before the dialog closes.
                if (GoToReference(g_app, text))
                    EndDialog(dialog, IDOK);
                else
                    ReportError(dialog);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            break;
        case WM_HELP: ShowHelp(L"goto", 0); return TRUE;
        default: break;
    }
    return FALSE;
}

void ShowGoToDialog(App& app) {
    ShowProgramDialog(app, kGoToDialog, GoToDlgProc, 0);
    // The result of the dialog is not looked at, so the view is redrawn after a cancel too.
    app.InvalidateView(kRedrawAll);
}

// --- Paste Special -----------------------------------------------------------------------------

struct PasteOption {
    // Ties a check box to a member of Workbook through a member pointer, so one table drives both
    // showing and storing. A new option needs a row here and a default in ShowPasteSpecialDialog.
    int32_t control;
    int32_t Workbook::*option;
};
constexpr PasteOption kPasteOptions[] = {
    {kPasteContentsCheck, &Workbook::pasteContents},   {kPasteFormatsCheck, &Workbook::pasteFormats},
    {kPasteValidationCheck, &Workbook::pasteValidation}, {kPasteResultsCheck, &Workbook::pasteResultsOnly},
    {kPasteSkipEmptyCheck, &Workbook::pasteSkipEmpty},
};

// Unlike the search dialogs, this one writes nothing until OK, so a cancel leaves the workbook's
// options as they were. It uses g_workbook without a test because ShowPasteSpecialDialog has
// checked it first.
INT_PTR CALLBACK PasteSpecialDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            OpenFullScreen(dialog, 0, false);
            for (const PasteOption& p : kPasteOptions) SetChecked(dialog, p.control, g_workbook->*p.option);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                for (const PasteOption& p : kPasteOptions) g_workbook->*p.option = IsChecked(dialog, p.control);
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            break;
        case WM_HELP: ShowHelp(L"paste_special", 0); return TRUE;
        default: break;
    }
    return FALSE;
}

// The choices travel to the paste through fields of the workbook, not through arguments. They must
// therefore be set by the dialog, used by PasteClipboard and put back, in that order.
void ShowPasteSpecialDialog(App& app) {
    if (!g_workbook) return;
    if (ShowProgramDialog(app, kPasteSpecialDialog, PasteSpecialDlgProc, 0) == IDOK) app.PasteClipboard();
    // Plain Paste always pastes everything.
    if (!g_workbook) return;
    // Reached after a cancel as well as after a paste. The dialog reads the same fields when it
    // opens, so these values are also what it proposes next time, unless something else changes
    // them.
    g_workbook->pasteContents = 1;
    g_workbook->pasteFormats = 1;
    g_workbook->pasteValidation = 1;
    g_workbook->pasteSkipEmpty = 0;
    g_workbook->pasteResultsOnly = 0;
}

// --- Fill Series -------------------------------------------------------------------------------

void EnableSeriesControls(HWND dialog, int32_t type) {
    // The date unit matters just for a date series, and step and stop have no meaning for
    // Autofill. Linear and Growth thus have step and stop enabled and the unit disabled, Date has
    // everything enabled, and Autofill nothing.
    const bool date = type == kSeriesDate;
    const bool steps = type != kSeriesAutofill;
    for (int32_t id : {kDateUnitList, kDateUnitLabel}) EnableWindow(GetDlgItem(dialog, id), date);
    for (int32_t id : {kStepEdit, kStepLabel, kStopEdit, kStopLabel}) EnableWindow(GetDlgItem(dialog, id), steps);
}

void ShowSeriesFields(HWND dialog, const SeriesSettings& s) {
    wchar_t text[kSeriesFieldCapacity * 2];
    FormatFixed(s.step, 6, true, text, kSeriesFieldCapacity * 2);
    ShowEditText(dialog, kStepEdit, text, kNumberInputMode);
    // An empty stop field stands for a series without a stop value, and StoreSeriesFields reads it
    // back that way. A stop for a date series is shown as a date, since its stored serial number
    // would mean nothing to the user.
    text[0] = L'\0';
    if (s.hasStop) {
        if (s.type == kSeriesDate)
            DateTimeToText(s.stop, text, kSeriesFieldCapacity * 2);
        else
            FormatFixed(s.stop, 6, true, text, kSeriesFieldCapacity * 2);
    }
    ShowEditText(dialog, kStopEdit, text, kNumberInputMode);
}

// The type must be read before the stop text, because it decides whether that text is parsed as a
// date or as a number. Fields that cannot be parsed raise no error: the old step is kept, and the
// stop is switched off.
void StoreSeriesFields(HWND dialog, SeriesSettings& s) {
    s.direction = ListSelection(dialog, kFillList);
    s.type = ListSelection(dialog, kTypeList);
    s.dateUnit = ListSelection(dialog, kDateUnitList);
    wchar_t text[kSeriesFieldCapacity];
    double number = 0;
    GetDialogText(dialog, kStepEdit, text, kSeriesFieldCapacity);
    if (ParseNumber(text, &number)) s.step = number;
    GetDialogText(dialog, kStopEdit, text, kSeriesFieldCapacity);
    SerialDateTime serial = 0;
    const bool parsed = s.type == kSeriesDate ? ParseWholeDate(text, &serial) : ParseNumber(text, &number);
    // With "10" in a linear series hasStop becomes 1 and stop 10. With an empty or unreadable text
    // hasStop becomes 0 and the old stop value stays behind unused, so readers must test hasStop
    // first.
    s.hasStop = parsed ? 1 : 0;
    if (parsed) s.stop = s.type == kSeriesDate ? serial : number;
}

// OK closes the dialog whatever the fields hold, since StoreSeriesFields falls back silently. A
// change of type is stored at once to enable the right controls, so it outlasts a cancel, unlike
// the other fields.
INT_PTR CALLBACK SeriesDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    SeriesSettings& s = g_seriesSettings;
    if (IsBackKey(message, lParam)) return SHSendBackToFocusWindow(message, wParam, lParam);
    switch (message) {
        case WM_INITDIALOG:
            OpenFullScreen(dialog, 0);
            ShowSeriesFields(dialog, s);
            FillList(dialog, kFillList, kRightString, 2, s.direction);
            FillList(dialog, kTypeList, kLinearString, 4, s.type);
            FillList(dialog, kDateUnitList, kDayString, 4, s.dateUnit);
            EnableSeriesControls(dialog, s.type);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == kTypeList && HIWORD(wParam) == LBN_SELCHANGE) {
                s.type = ListSelection(dialog, kTypeList);
                EnableSeriesControls(dialog, s.type);
                return TRUE;
            }
            if (LOWORD(wParam) == IDOK) {
                StoreSeriesFields(dialog, s);
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            break;
        case WM_HELP: ShowHelp(L"series", 0); return TRUE;
        default: break;
    }
    return FALSE;
}

// The type the Series dialog proposes for the selection's first cell.
void ProposeSeriesType(const Sheet& sheet, SeriesSettings& s) {
    // The first cell decides. A word from a custom list proposes Autofill, while another text
    // leaves the last type alone. A date proposes Date. Any other value replaces Date or Autofill
    // by Linear but keeps Growth or Linear as the user last chose it.
    Cell first;
    sheet.GetCellWithFormat(sheet.selection.range.firstCol, sheet.selection.range.firstRow, first);
    if (first.value.type == kValueString) {
        if (g_customLists.FindWord(CellValue::GetString(first.value), nullptr, nullptr)) s.type = kSeriesAutofill;
        return;
    }
    if (first.value.type == kValueDateTime) {
        // Tested before the type is overwritten. A stop kept from a number series would be read as
        // a date serial, so it is dropped when the kind changes and kept when the last series was
        // a date too.
        if (s.type != kSeriesDate) s.hasStop = 0;
        s.type = kSeriesDate;
    } else if (s.type == kSeriesDate || s.type == kSeriesAutofill) {
        s.type = kSeriesLinear;
        s.hasStop = 0;
    }
}

// The column goes into the upper 16 bits and the row into the lower 16: column 2, row 5 gives
// 0x00020005. A row above 65535 would run into the column bits.
uint32_t PackedCell(int32_t column, int32_t row) { return static_cast<uint32_t>(row) | static_cast<uint32_t>(column) << 16; }

void ShowFillSeriesDialog(App& app) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return;
    // A copy, so the corners used after the dialog are those the proposal was made for.
    const CellRange range = sheet->selection.range;
    // Merged areas are refused before the dialog opens, so the user does not fill in settings that
    // could not be applied.
    if (sheet->mergedRanges.FindInside(range) >= 0) {
        SetError(kErrFillMerged);
        return;
    }
    SeriesSettings& s = g_seriesSettings;
    // The longer side sets the proposed direction. Five rows in one column give 4 >= 0 and thus 1,
    // "Down"; one row of three cells gives 0 >= 2 and thus 0, "Right". A square or a single cell
    // is a tie and goes down. The user's choice in the dialog replaces this on OK.
    s.direction = range.lastRow - range.firstRow >= range.lastCol - range.firstCol ? 1 : 0;
    ProposeSeriesType(*sheet, s);
    if (ShowProgramDialog(app, kSeriesDialog, SeriesDlgProc, 0) != IDOK) return;
    if (s.type == kSeriesAutofill) {
        const uint32_t first = PackedCell(range.firstCol, range.firstRow);
        const uint32_t last = PackedCell(range.lastCol, range.lastRow);
        // Autofill has its own routine, which takes packed corners; the selection serves as both
        // pairs, and the last argument is true for "Right". The other types go to
        // PushFillSeriesCommand with the settings.
        AutoFill(app, first, last, first, last, s.direction == 0);
    } else {
        PushFillSeriesCommand(s);
    }
}

// --- Insert and Delete Cells -------------------------------------------------------------------

int32_t g_insertDeleteRows = 1;  // "Rows" was checked when the dialog last closed

// Serves both the Insert and the Delete dialog, which share their radio ids. It opens with Rows
// checked whatever was chosen before, and the choice reaches ChooseLines through
// g_insertDeleteRows, written on OK alone.
INT_PTR CALLBACK InsertDeleteDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            OpenFullScreen(dialog, 0, false);
            CheckRadioButton(dialog, kRowsRadio, kColumnsRadio, kRowsRadio);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                g_insertDeleteRows = IsChecked(dialog, kRowsRadio);
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            break;
        case WM_HELP: ShowHelp(L"insert_delete", 0); return TRUE;
        default: break;
    }
    return FALSE;
}

// Whole columns (true) or whole rows (false) for the selection, asking with
// the dialog unless it already spans either. False when cancelled.
bool ChooseLines(App& app, int32_t dialog, bool& byColumns) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return false;
    const CellRange& range = sheet->selection.range;
    // A selection that spans the whole sheet satisfies both tests, and columns win because
    // byColumns takes the answer of IsWholeColumns.
    if (range.IsWholeColumns() || range.IsWholeRows()) {
        byColumns = range.IsWholeColumns();
        return true;
    }
    if (ShowProgramDialog(app, dialog, InsertDeleteDlgProc, 0) != IDOK) return false;
    byColumns = !g_insertDeleteRows;
    return true;
}

// byColumns has a meaning just when ChooseLines returns true; on a cancel or without a sheet no
// command is pushed.
void InsertCells(App& app) {
    bool byColumns = false;
    if (ChooseLines(app, kInsertCellsDialog, byColumns)) PushInsertCellsCommand(byColumns);
}

void DeleteCells(App& app) {
    bool byColumns = false;
    if (ChooseLines(app, kDeleteCellsDialog, byColumns)) PushDeleteCellsCommand(byColumns);
}

// --- The plain commands ------------------------------------------------------------------------

void ClearSelection(int32_t what) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return;
    // A locked cell in the selection refuses the clear as a whole, before a command is pushed, so
    // there is no partly cleared range to undo.
    if (RangeHasLockedCell(sheet->selection.range)) {
        SetError(kErrEmbeddingOutOfBounds);
        return;
    }
    PushClearCommand(what);
}

// These small functions give the menu commands the signature the table needs and fix the flags
// that tell apart commands sharing one routine, such as true for Cut and false for Copy.
void Undo(App& app) { UndoCommand(app); }
void Redo(App& app) { RedoCommand(app); }
void Cut(App& app) { app.CopySelection(true); }
void Copy(App& app) { app.CopySelection(false); }
void Paste(App& app) { app.PasteClipboard(); }
// The first flag is the direction, false for right and true for down.
void FillRight(App&) { PushFillCommand(false, false); }
void FillDown(App&) { PushFillCommand(true, false); }
void ClearAll(App&) { ClearSelection(kClearAll); }
void ClearContents(App&) { ClearSelection(kClearContents); }
void ClearFormats(App&) { ClearSelection(kClearFormats); }
void ClearValidation(App&) { ClearSelection(kClearValidation); }

const CommandHandler kHandlers[] = {
    {kCmdUndo, Undo, 0},
    {kCmdRedo, Redo, 0},
    {kCmdCut, Cut, 0},
    {kCmdCopy, Copy, 0},
    {kCmdPaste, Paste, 0},
    {kCmdPasteSpecial, ShowPasteSpecialDialog, 0},
    {kCmdClearAll, ClearAll, 0},
    {kCmdClearContents, ClearContents, 0},
    {kCmdClearFormat, ClearFormats, 0},
    {kCmdClearValidation, ClearValidation, 0},
    {kCmdFillRight, FillRight, 0},
    {kCmdFillDown, FillDown, 0},
    {kCmdFillSeries, ShowFillSeriesDialog, 0},
    {kCmdInsertCells, InsertCells, 0},
    {kCmdDeleteCells, DeleteCells, 0},
    {kCmdFind, ShowFindDialog, 0},
    {kCmdReplace, ShowReplaceDialog, 0},
    {kCmdGoTo, ShowGoToDialog, 0},
};

}  // namespace

// The count is taken from the array, so a new command needs just its row in kHandlers.
const CommandTable g_editCommands = {kHandlers, static_cast<int32_t>(std::size(kHandlers))};
