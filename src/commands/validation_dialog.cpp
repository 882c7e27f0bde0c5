// Data > Validation: a property sheet of three pages (Criteria, Error Alert,
// Input Help) over a copy of the rule of the selected cells. Each page writes
// its part into the copy when the sheet is accepted; the copy is then
// applied to the selection as one undoable command.
#include <windows.h>
#include <prsht.h>

#include <cwchar>

#include "commands/data_dialogs.h"
#include "commands/dialog_util.h"
#include "formula/bytecode.h"
#include "formula/formula_text.h"
#include "model/error_state.h"
#include "model/locale_settings.h"
#include "model/sheet.h"
#include "model/string_list.h"
#include "model/validation.h"
#include "model/workbook.h"
#include "platform/handheld_shell.h"
#include "shell/app.h"
#include "shell/help.h"
#include "shell/main_window.h"

namespace {

constexpr int kSheetCaptionString = 2800;
// First ids of three runs of strings, one for each list. A row's id is the first id plus the row
// number: type row 3 is 2804, operators run from 2810 to 2817 and styles from 2820 to 2822.
constexpr int kFirstTypeString = 2801;
constexpr int kFirstOperatorString = 2810;
constexpr int kFirstStyleString = 2820;
constexpr int kMainTitleString = 4038;
constexpr int kMinimumString = 4060;
constexpr int kMaximumString = 4061;
constexpr int kSourceString = 4062;
constexpr int kStartDateString = 4063;
constexpr int kEndDateString = 4064;
constexpr int kStartTimeString = 4065;
constexpr int kEndTimeString = 4066;
constexpr int kFormulaString = 4067;
constexpr int kValueLabelString = 4071;
// Rows in each list. The row number itself is stored in the rule as its type, operator or style,
// so the strings have to stand in the order of those values.
constexpr int32_t kTypeCount = 8;
constexpr int32_t kOperatorCount = 8;
constexpr int32_t kStyleCount = 3;
// Field lengths: a bound or source of 499 characters, a title of 99, a
// message of 399.
constexpr int32_t kCriteriaTextCapacity = 500;
constexpr int32_t kTitleCapacity = 100;
constexpr int32_t kMessageCapacity = 400;
constexpr int32_t kStringCapacity = 100;

// The record the three pages share while the sheet is open.
struct ValidationDialog {
    // A copy with formulas, list and texts of its own; ShowValidationDialog clears it once the
    // sheet has closed.
    ValidationRule rule;   // the rule being edited
    int32_t replace = 0;   // check box 1078 at the last OK
};

// The page last shown: the sheet reopens on it.
int32_t g_validationPage = 0;

Sheet* ActiveSheet() { return g_workbook ? g_workbook->activeSheet : nullptr; }

// Valid only after InitPage has stored the pointer. All three pages get the same record, so what
// one page applies lands in the same rule as the others' parts.
ValidationDialog& DialogOf(HWND page) {
    return *reinterpret_cast<ValidationDialog*>(GetWindowLongPtrW(page, DWLP_USER));
}

void FillComboFromStrings(HWND page, int32_t id, int firstString, int32_t count, int32_t selected) {
    for (int32_t i = 0; i < count; ++i) {
        wchar_t text[kStringCapacity];
        // A string that cannot be loaded still adds an empty row. Skipping it would shift the
        // later rows and so change the values they stand for.
        if (LoadProgramString(firstString + i, text, kStringCapacity) == 0) text[0] = L'\0';
        SendDlgItemMessageW(page, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    SendDlgItemMessageW(page, id, CB_SETCURSEL, selected, 0);
}

// CB_GETCURSEL gives CB_ERR, which is -1, when nothing is selected; that becomes row 0, so callers
// can store the result without a test.
int32_t ComboSelection(HWND page, int32_t id) {
    const auto selected = static_cast<int32_t>(SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0));
    return selected < 0 ? 0 : selected;
}

void SetLabel(HWND page, int32_t id, int stringId) {
    wchar_t text[kStringCapacity];
    if (LoadProgramString(stringId, text, kStringCapacity) == 0) text[0] = L'\0';
    SetDlgItemTextW(page, id, text);
}

void ShowControl(HWND page, int32_t id, bool shown) { ShowWindow(GetDlgItem(page, id), shown ? SW_SHOW : SW_HIDE); }

bool Checked(HWND page, int32_t id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }
void SetCheck(HWND page, int32_t id, bool on) { CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED); }

// A page's soft-key bar: OK and the menu of Insert Char and Delete.
void InitPage(HWND page, LPARAM lParam) {
    // In WM_INITDIALOG a property page receives its PROPSHEETPAGE, not the caller's value. The
    // ValidationDialog pointer is one step further in, in that structure's own lParam.
    const auto* sheetPage = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
    SetWindowLongPtrW(page, DWLP_USER, sheetPage ? sheetPage->lParam : 0);
    SHMENUBARINFO bar = {};
    bar.cbSize = sizeof bar;
    bar.hwndParent = page;
    bar.nToolBarId = static_cast<UINT>(kValidationPageMenuBar);
    bar.hInstRes = GetModuleHandleW(nullptr);
    SHCreateMenuBar(&bar);
}

// What every page does with a command of its bar: OK accepts the sheet,
// Delete empties the focused field, Insert Char types a chosen character
// into it. True when the command was one of them.
bool OnPageCommand(HWND page, int32_t command) {
    HWND focus = GetFocus();
    wchar_t className[16] = {};
    // The class name stays empty when the focus lies outside this page, so Delete and Insert Char
    // then change nothing but still count as handled.
    if (focus && IsChild(page, focus)) GetClassNameW(focus, className, 16);
    const bool inEdit = _wcsicmp(className, L"Edit") == 0;
    switch (command) {
        // Pressing the sheet's own OK button, rather than closing the page, makes the sheet send
        // PSN_APPLY to its pages, and that is where they write their parts into the rule.
        case IDOK: PropSheet_PressButton(GetParent(page), PSBTN_OK); return true;
        case kValidationDeleteText:
            if (inEdit) SetWindowTextW(focus, L"");
            return true;
        case kValidationInsertChar: {
            // Two zeroed characters: the chosen one goes into the first and the second stays as
            // the terminator that EM_REPLACESEL needs.
            wchar_t text[2] = {};
            if (inEdit && g_app.PickCharacter(&text[0]))
                SendMessageW(focus, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
            return true;
        }
        default: return false;
    }
}

// A cancelled sheet leaves the screen at once; its modal loop takes it down
// when it next looks.
void HideCancelledSheet(HWND page) { ShowWindow(GetParent(page), SW_HIDE); }

// The answer to a page notification.
INT_PTR PageResult(HWND page, LONG_PTR result) {
    SetWindowLongPtrW(page, DWLP_MSGRESULT, result);
    return TRUE;
}

// --- Criteria ------------------------------------------------------------------------------

void ShowCriteriaControls(HWND page, int32_t type, int32_t op) {
    const CriteriaControls c = CriteriaControlsFor(type, op);
    ShowControl(page, kValidationOperatorList, c.operatorList);
    ShowControl(page, kValidationFirstLabel, c.firstLabel != 0);
    ShowControl(page, kValidationFirstValue, c.firstValue);
    ShowControl(page, kValidationSecondLabel, c.secondLabel != 0);
    ShowControl(page, kValidationSecondValue, c.secondValue);
    ShowControl(page, kValidationIgnoreBlankBox, c.ignoreBlank);
    ShowControl(page, kValidationComboBox, c.comboBox);
    if (c.firstLabel) SetLabel(page, kValidationFirstLabel, c.firstLabel);
    if (c.secondLabel) SetLabel(page, kValidationSecondLabel, c.secondLabel);
}

void OnCriteriaInit(HWND page) {
    const ValidationRule& rule = DialogOf(page).rule;
    FillComboFromStrings(page, kValidationTypeList, kFirstTypeString, kTypeCount, rule.GetType());
    FillComboFromStrings(page, kValidationOperatorList, kFirstOperatorString, kOperatorCount, rule.GetOperator());
    // A list typed as literal items is shown as those items joined by the list separator. Other
    // rules, including a list whose source is not literal, go through the formula branch.
    if (rule.GetType() == kValidateList && rule.GetListIsLiteral() && rule.listItems) {
        wchar_t text[kCriteriaTextCapacity];
        JoinListItems(*rule.listItems, text, kCriteriaTextCapacity);
        SetDlgItemTextW(page, kValidationFirstValue, text);
    } else {
        // The formulas as text from the active cell, "=" first.
        const CellPosition at = ValidationActivePosition();
        // One buffer serves both bounds, as SetDlgItemTextW has copied the first text before the
        // second is built. Where Build gives false, the field is left as it was.
        wchar_t text[kFormulaTextCapacity];
        if (FormulaTextBuilder::Build(rule.formula1, at, text)) SetDlgItemTextW(page, kValidationFirstValue, text);
        if (FormulaTextBuilder::Build(rule.formula2, at, text)) SetDlgItemTextW(page, kValidationSecondValue, text);
    }
    SetCheck(page, kValidationIgnoreBlankBox, rule.GetIgnoreBlank());
    SetCheck(page, kValidationComboBox, rule.GetInCellDropDown());
    // This box starts off at each opening, as it says how to apply the rule and is no part of the
    // rule itself.
    SetCheck(page, kValidationApplyToAll, false);
    ShowCriteriaControls(page, rule.GetType(), rule.GetOperator());
}

// Reads the page into the rule; false, with the error shown over the page,
// when a bound, source or formula is not valid.
bool ApplyCriteria(HWND page) {
    ValidationDialog& dialog = DialogOf(page);
    ValidationRule& rule = dialog.rule;
    const int32_t type = ComboSelection(page, kValidationTypeList);
    const int32_t op = ComboSelection(page, kValidationOperatorList);
    rule.SetType(type);
    rule.SetOperator(op);
    // The old formulas and list go first, each left null so that nothing
    // later writes or frees it a second time.
    ByteCode::Free(rule.formula1);
    rule.formula1 = nullptr;
    ByteCode::Free(rule.formula2);
    rule.formula2 = nullptr;
    delete rule.listItems;
    rule.listItems = nullptr;
    wchar_t first[kCriteriaTextCapacity];
    GetDialogText(page, kValidationFirstValue, first, kCriteriaTextCapacity);
    switch (type) {
        case kValidateWholeNumber:
        case kValidateDecimal:
        case kValidateDate:
        case kValidateTime:
        case kValidateTextLength:
            rule.formula1 = CompileValidationFormula(first);
            // The second bound is read only for the two operators that show its field, and only
            // once the first has compiled. Otherwise formula2 stays null, even if the hidden field
            // still holds text.
            if (rule.formula1 && (op == kValidationBetween || op == kValidationNotBetween)) {
                wchar_t second[kCriteriaTextCapacity];
                GetDialogText(page, kValidationSecondValue, second, kCriteriaTextCapacity);
                rule.formula2 = CompileValidationFormula(second);
            }
            break;
        case kValidateList: rule.ParseListSource(first); break;
        case kValidateCustom: rule.formula1 = CompileValidationFormula(first); break;
        // The remaining types take no bound or source, so both formulas and the list stay null.
        default: break;
    }
    rule.SetIgnoreBlank(Checked(page, kValidationIgnoreBlankBox));
    rule.SetInCellDropDown(Checked(page, kValidationComboBox));
    dialog.replace = Checked(page, kValidationApplyToAll);
    // Success is judged by the pending error and not by the pointers, so this one test serves the
    // bounds, the list source and the custom formula alike.
    if (!ErrorPending()) return true;
    ReportError(page);
    return false;
}

INT_PTR CALLBACK CriteriaPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            InitPage(page, lParam);
            OnCriteriaInit(page);
            return TRUE;
        case WM_COMMAND:
            if (OnPageCommand(page, LOWORD(wParam))) return TRUE;
            // Both lists decide which fields appear, so a change in either reads both again. A new
            // type alone can turn one value field into two when the operator is already one of the
            // two-bound ones.
            if (HIWORD(wParam) == CBN_SELCHANGE &&
                (LOWORD(wParam) == kValidationTypeList || LOWORD(wParam) == kValidationOperatorList)) {
                ShowCriteriaControls(page, ComboSelection(page, kValidationTypeList),
                                     ComboSelection(page, kValidationOperatorList));
                return TRUE;
            }
            return FALSE;
        case WM_NOTIFY:
            switch (reinterpret_cast<const NMHDR*>(lParam)->code) {
                case PSN_APPLY:
                    // The invalid answer keeps the sheet open with this page in front, so the user
                    // can correct the entry that ReportError complained about.
                    return PageResult(page, ApplyCriteria(page) ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE);
                case PSN_SETACTIVE:
                    SetFocus(GetDlgItem(page, kValidationTypeList));
                    // Noted when a page becomes active rather than on OK, so a cancelled sheet
                    // also reopens on the page last seen.
                    g_validationPage = 0;
                    return PageResult(page, 0);
                case PSN_RESET: HideCancelledSheet(page); return FALSE;
                case PSN_HELP: ShowHelp(nullptr, 0); return TRUE;
                default: return FALSE;
            }
        default: return FALSE;
    }
}

// --- Error Alert and Input Help ------------------------------------------------------------

// The two text pages differ in their check box, their rule fields and the
// style list that only the Error Alert page has.
struct TextPage {
    // Id of the box that turns this page's alert or message on.
    int32_t checkBox;
    // Position in the sheet, counted from 0; it has to match the order of forms in
    // ShowValidationDialog, as it becomes the start page of the next opening.
    int32_t pageIndex;
    // Also tells the two pages apart: true selects the rule's error fields, false its input
    // fields.
    bool hasStyle;
};
constexpr TextPage kErrorAlertPage = {kValidationShowErrorBox, 1, true};
constexpr TextPage kInputHelpPage = {kValidationShowInputBox, 2, false};

// Fields are only greyed and keep their text, so clearing the box and setting it again brings back
// what was typed.
void EnableTextFields(HWND page, const TextPage& kind) {
    const bool on = Checked(page, kind.checkBox);
    EnableWindow(GetDlgItem(page, kValidationFirstValue), on);
    EnableWindow(GetDlgItem(page, kValidationMessage), on);
    if (kind.hasStyle) EnableWindow(GetDlgItem(page, kValidationTypeList), on);
}

void OnTextPageInit(HWND page, const TextPage& kind) {
    const ValidationRule& rule = DialogOf(page).rule;
    const bool error = kind.hasStyle;
    SetCheck(page, kind.checkBox, error ? rule.GetShowErrorAlert() : rule.GetShowInputMessage());
    const wchar_t* title = error ? rule.errorTitle : rule.inputTitle;
    const wchar_t* text = error ? rule.errorMessage : rule.inputMessage;
    // A rule without a title or message holds null there, which is shown as an empty field.
    SetDlgItemTextW(page, kValidationFirstValue, title ? title : L"");
    SetDlgItemTextW(page, kValidationMessage, text ? text : L"");
    if (error) FillComboFromStrings(page, kValidationTypeList, kFirstStyleString, kStyleCount, rule.GetErrorStyle());
    // Has to come after SetCheck, because it reads the state of the box from the control and not
    // from the rule.
    EnableTextFields(page, kind);
}

// The texts are stored even when the box is off, so a switched-off alert keeps its title and
// message. Nothing here can be invalid, which is why the page always answers PSNRET_NOERROR.
void ApplyTextPage(HWND page, const TextPage& kind) {
    ValidationRule& rule = DialogOf(page).rule;
    wchar_t title[kTitleCapacity];
    wchar_t text[kMessageCapacity];
    GetDialogText(page, kValidationFirstValue, title, kTitleCapacity);
    GetDialogText(page, kValidationMessage, text, kMessageCapacity);
    if (kind.hasStyle) {
        rule.SetShowErrorAlert(Checked(page, kind.checkBox));
        rule.SetErrorTitle(title);
        rule.SetErrorMessage(text);
        rule.SetErrorStyle(ComboSelection(page, kValidationTypeList));
    } else {
        rule.SetShowInputMessage(Checked(page, kind.checkBox));
        rule.SetInputTitle(title);
        rule.SetInputMessage(text);
    }
}

// The shared body of both text pages. The two callbacks below exist because a DLGPROC has no
// parameter for the page's description, so each supplies its own constant.
INT_PTR TextPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam, const TextPage& kind) {
    switch (message) {
        case WM_INITDIALOG:
            InitPage(page, lParam);
            OnTextPageInit(page, kind);
            return TRUE;
        case WM_COMMAND:
            // The commands of the soft-key bar are tried first; only what they leave is compared
            // with the page's check box.
            if (OnPageCommand(page, LOWORD(wParam))) return TRUE;
            if (LOWORD(wParam) == kind.checkBox) {
                EnableTextFields(page, kind);
                return TRUE;
            }
            return FALSE;
        case WM_NOTIFY:
            switch (reinterpret_cast<const NMHDR*>(lParam)->code) {
                case PSN_APPLY:
                    ApplyTextPage(page, kind);
                    return PageResult(page, PSNRET_NOERROR);
                case PSN_SETACTIVE:
                    SetFocus(GetDlgItem(page, kValidationFirstValue));
                    g_validationPage = kind.pageIndex;
                    return PageResult(page, 0);
                case PSN_RESET: HideCancelledSheet(page); return FALSE;
                case PSN_HELP: ShowHelp(nullptr, 0); return TRUE;
                default: return FALSE;
            }
        default: return FALSE;
    }
}

INT_PTR CALLBACK ErrorAlertPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    return TextPageProc(page, message, wParam, lParam, kErrorAlertPage);
}

INT_PTR CALLBACK InputHelpPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    return TextPageProc(page, message, wParam, lParam, kInputHelpPage);
}

}  // namespace

// Decides what the Criteria page shows without touching a window; ShowCriteriaControls carries it
// out. Everything starts off and each type switches on what it needs. A date with the between
// operator gets both fields with labels 4063 and 4064, while a date with a one-bound operator gets
// the first field alone, labelled 4071.
CriteriaControls CriteriaControlsFor(int32_t type, int32_t op) {
    CriteriaControls c{};
    const bool twoBounds = op == kValidationBetween || op == kValidationNotBetween;
    switch (type) {
        case kValidateWholeNumber:
        case kValidateDecimal:
        case kValidateTextLength:
        case kValidateDate:
        case kValidateTime:
            c.operatorList = c.firstValue = c.ignoreBlank = true;
            c.secondValue = twoBounds;
            if (!twoBounds) {
                c.firstLabel = kValueLabelString;
            } else if (type == kValidateDate) {
                c.firstLabel = kStartDateString;
                c.secondLabel = kEndDateString;
            } else if (type == kValidateTime) {
                c.firstLabel = kStartTimeString;
                c.secondLabel = kEndTimeString;
            } else {
                c.firstLabel = kMinimumString;
                c.secondLabel = kMaximumString;
            }
            break;
        case kValidateList:
            // List and custom ignore the operator: its list is hidden, and a two-bound operator
            // left over from another type brings up no second field.
            c.firstValue = c.ignoreBlank = c.comboBox = true;
            c.firstLabel = kSourceString;
            break;
        case kValidateCustom:
            c.firstValue = c.ignoreBlank = true;
            c.firstLabel = kFormulaString;
            break;
        default: break;  // any value: the type list alone
    }
    return c;
}

// Joins whole items only. With capacity 6 there is room for 5 characters: "ab" and "cd" give 2 + 1
// + 2 = 5 and fit, but a further "e" would need 5 + 1 + 1 = 7 and ends the text. A null item
// counts as empty and still gets its separator.
void JoinListItems(const StringList& items, wchar_t* out, int32_t capacity) {
    if (capacity <= 0) return;
    out[0] = L'\0';
    size_t length = 0;
    const size_t room = static_cast<size_t>(capacity) - 1;
    for (int32_t i = 0; i < items.GetSize(); ++i) {
        const wchar_t* item = items.Get(i);
        const size_t itemLength = item ? std::wcslen(item) : 0;
        // An item that does not fit whole ends the text.
        if (length + (i > 0 ? 1 : 0) + itemLength > room) break;
        if (i > 0) out[length++] = g_locale.listSeparator;
        if (itemLength) std::wmemcpy(out + length, item, itemLength);
        length += itemLength;
        // Terminated after each item, so leaving the loop early still gives a complete string.
        out[length] = L'\0';
    }
}

// Without an entry for the selection, or with an entry that has no rule, the result is the freshly
// initialised rule.
void LoadRuleForSelection(const Sheet& sheet, ValidationRule& out) {
    out.Initialize();
    const int32_t index = sheet.validations.FindRange(sheet.selection.range);
    if (index < 0 || !sheet.validations[index].rule) return;
    out = *sheet.validations[index].rule;
    // The assignment alone may leave the copy pointing at the formulas, list and texts of the
    // sheet's rule. They have to be cloned before the pages see the copy, as ApplyCriteria frees
    // its formulas and list.
    out.CloneContents();
    // The copy belongs to no entry yet.
    out.referenceCount = 0;
}

// Runs the sheet as a modal loop: PropertySheetW returns only after it has closed, so the record
// and the page array can live on this stack while the pages hold pointers to them.
void ShowValidationDialog(App& app) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return;
    ValidationDialog dialog;
    LoadRuleForSelection(*sheet, dialog.rule);
    // Each opening starts without "Apply to all cells with the same
    // criteria", so an earlier choice never replaces another range's rule.
    dialog.replace = 0;

    struct PageForm {
        int32_t resource;
        DLGPROC procedure;
    };
    // The order gives the pages their numbers: 0 for Criteria, 1 for Error Alert and 2 for Input
    // Help, the same numbers the page procedures store in g_validationPage.
    const PageForm forms[] = {
        {g_smallScreen ? kValidationCriteriaPageLandscape : kValidationCriteriaPage, CriteriaPageProc},
        {kValidationErrorPage, ErrorAlertPageProc},
        {kValidationInputPage, InputHelpPageProc},
    };
    PROPSHEETPAGEW pages[3] = {};
    for (int32_t i = 0; i < 3; ++i) {
        pages[i].dwSize = sizeof pages[i];
        pages[i].dwFlags = PSP_HASHELP;
        pages[i].hInstance = GetModuleHandleW(nullptr);
        pages[i].pszTemplate = MAKEINTRESOURCEW(forms[i].resource);
        pages[i].pfnDlgProc = forms[i].procedure;
        pages[i].lParam = reinterpret_cast<LPARAM>(&dialog);
    }
    wchar_t caption[kStringCapacity];
    if (LoadProgramString(kSheetCaptionString, caption, kStringCapacity) == 0) caption[0] = L'\0';
    PROPSHEETHEADERW header = {};
    header.dwSize = sizeof header;
    // PSH_PROPSHEETPAGE says that ppsp is an array of page structures and not of handles.
    // PSH_NOAPPLYNOW removes the Apply button, so the pages' PSN_APPLY comes from accepting the
    // sheet.
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
    header.hwndParent = app.mainWindow;
    header.hInstance = GetModuleHandleW(nullptr);
    header.pszCaption = caption;
    header.nPages = 3;
    header.nStartPage = static_cast<UINT>(g_validationPage >= 0 && g_validationPage < 3 ? g_validationPage : 0);
    header.ppsp = pages;

    wchar_t title[kStringCapacity];
    if (app.mainWindow && LoadProgramString(kMainTitleString, title, kStringCapacity) > 0)
        SetWindowTextW(app.mainWindow, title);
    // The main window bears the dialog's title while the sheet is open and gets the program's back
    // as soon as it closes, whatever the result.
    const INT_PTR result = PropertySheetW(&header);
    if (app.mainWindow) SetWindowTextW(app.mainWindow, L"Velmo");

    // Positive only when the sheet was accepted; 0 means cancelled and -1 that it could not be
    // shown, and both leave the sheet's rules and the modified mark alone.
    if (result > 0) {
        sheet->validations.ApplyRuleCommand(sheet->selection.range, dialog.rule, dialog.replace != 0);
        if (g_workbook) g_workbook->SetModified(true);
    }
    // Reached after OK and cancel alike, to release what the copy holds. It has to stay after
    // ApplyRuleCommand, which still reads the rule.
    dialog.rule.Clear();
}
