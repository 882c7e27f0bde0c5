// The "Filter - Show Rows" dialog: the criterion of one column of the auto
// filter, opened from the column's drop-down box or by Enter on its heading.
#include <algorithm>
#include <cwchar>
#include <iterator>

#include "commands/dialog_util.h"
#include "commands/view_commands.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "platform/handheld_shell.h"
#include "shell/app.h"
#include "shell/help.h"

namespace {

constexpr int32_t kFilterDialog = 163;
// Controls of the dialog.
constexpr int32_t kIdKind = 1110;
constexpr int32_t kIdTopCount = 1019;
constexpr int32_t kIdLargest = 1054;
constexpr int32_t kIdOperator1 = 1097;
constexpr int32_t kIdText1 = 1053;
constexpr int32_t kIdAnd = 1108;
constexpr int32_t kIdOr = 1109;
constexpr int32_t kIdOperator2 = 1098;
constexpr int32_t kIdText2 = 1099;

constexpr int32_t kLargestString = 2537;   // "with largest values"
constexpr int32_t kSmallestString = 2538;  // "with smallest values"
constexpr int32_t kFirstTextOperatorString = 2553;  // "begins with" .. "not contain"
// A criterion text is read up to this many characters.
constexpr int32_t kFilterFieldCapacity = 200;

// The position of an entry is the stored kind: InitFilterDialog selects the item numbered
// criteria.kind and CloseFilterDialog stores the selected position back. Reordering the entries
// would change the meaning of criteria already kept.
constexpr const wchar_t* kKinds[] = {L"All", L"Top:", L"Blanks", L"NonBlanks", L"Where cells in this column:"};
constexpr const wchar_t* kValueOperators[] = {L"=", L"<>", L">", L">=", L"<", L"<="};
constexpr const wchar_t* kTextOperators[] = {L"begins with", L"not begin", L"ends with",
                                             L"not end",     L"contains",  L"not contain"};
// The size of kValueOperators and kTextOperators together. Both operator lists clamp to it, so it
// has to grow with them.
constexpr int32_t kOperatorCount = 12;

constexpr int32_t kTopControls[] = {kIdTopCount, kIdLargest};
constexpr int32_t kCustomControls[] = {kIdOperator1, kIdText1, kIdAnd, kIdOr, kIdOperator2, kIdText2};

void AddItem(HWND dialog, int32_t id, const wchar_t* text) {
    SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

void SelectItem(HWND dialog, int32_t id, int32_t position) {
    SendDlgItemMessageW(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(position), 0);
}

int32_t SelectedItem(HWND dialog, int32_t id) {
    return static_cast<int32_t>(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0));
}

// The twelve operators in the order of their values 1..12.
void AddOperators(HWND dialog, int32_t id) {
    for (const wchar_t* op : kValueOperators) AddItem(dialog, id, op);
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kTextOperators)); ++i) {
        wchar_t text[40];
        // The built-in text stands in when the string cannot be loaded, so the list always gets
        // its six entries and later positions do not shift. For i = 2 that is string 2555 or "ends
        // with".
        if (!LoadProgramString(kFirstTextOperatorString + i, text, 40)) std::wcscpy(text, kTextOperators[i]);
        AddItem(dialog, id, text);
    }
}

// An id the dialog has no control for is passed over.
void ShowControls(HWND dialog, const int32_t* ids, size_t count, bool show) {
    for (size_t i = 0; i < count; ++i)
        if (HWND control = GetDlgItem(dialog, ids[i])) ShowWindow(control, show ? SW_SHOW : SW_HIDE);
}

// Only the controls of the kind: the count for "Top:", the conditions for
// the custom kind; the kind list always shows.
void ShowFilterControls(HWND dialog, int32_t kind) {
    ShowControls(dialog, kTopControls, std::size(kTopControls), kind == kFilterTop);
    ShowControls(dialog, kCustomControls, std::size(kCustomControls), kind == kFilterCustom);
}

// The lists are filled before anything is selected, since CB_SETCURSEL can only pick an item that
// is already there.
void InitFilterDialog(HWND dialog, const FilterCriteria& criteria) {
    InitFullScreenDialog(dialog, 0, nullptr, 0);
    OverrideBackKey(dialog);
    for (int32_t id : {kIdTopCount, kIdText1, kIdText2}) SetDialogInputMode(dialog, id, kInputModeNumbers);
    for (const wchar_t* kind : kKinds) AddItem(dialog, kIdKind, kind);
    for (int32_t id : {kLargestString, kSmallestString}) {
        wchar_t text[40];
        if (!LoadProgramString(id, text, 40))
            std::wcscpy(text, id == kLargestString ? L"with largest values" : L"with smallest values");
        // "Largest" becomes item 0 and "smallest" item 1; the selection below and the test for 0
        // in CloseFilterDialog depend on this order.
        AddItem(dialog, kIdLargest, text);
    }
    AddOperators(dialog, kIdOperator1);
    // The blank first item makes a position in the second list equal to the operator value, 0
    // being no operator. The first list has no blank, so there the position is the value less one:
    // operator 7, "begins with", is item 6 in the first list and item 7 in the second.
    AddItem(dialog, kIdOperator2, L"");
    AddOperators(dialog, kIdOperator2);

    // Only this local copy is clamped; the criteria stay as they are until OK.
    const int32_t kind = std::clamp<int32_t>(criteria.kind, kFilterAll, kFilterCustom);
    SelectItem(dialog, kIdKind, kind);
    SetDlgItemInt(dialog, kIdTopCount, static_cast<UINT>(criteria.topCount), TRUE);
    SelectItem(dialog, kIdLargest, criteria.largest ? 0 : 1);
    SelectItem(dialog, kIdOperator1, std::clamp<int32_t>(criteria.operator1, 1, kOperatorCount) - 1);
    CheckRadioButton(dialog, kIdAnd, kIdOr, criteria.joinAnd ? kIdAnd : kIdOr);
    SelectItem(dialog, kIdOperator2, std::clamp<int32_t>(criteria.operator2, 0, kOperatorCount));
    SetDlgItemTextW(dialog, kIdText1, criteria.text1 ? criteria.text1 : L"");
    SetDlgItemTextW(dialog, kIdText2, criteria.text2 ? criteria.text2 : L"");
    // Selecting an item by message sends no CBN_SELCHANGE, so the controls for the initial kind
    // have to be shown from here.
    ShowFilterControls(dialog, kind);
}

// OK: the controls into the criteria. A failed copy ends the dialog as
// cancelled, with the criteria as they were.
void CloseFilterDialog(HWND dialog, FilterCriteria& criteria) {
    FilterDialogValues values;
    // Without a selection the list answers -1, which becomes 0, the first kind.
    values.kind = std::max(0, SelectedItem(dialog, kIdKind));
    BOOL read = FALSE;
    // An empty or non-numeric field leaves `read` FALSE, which tells StoreFilterDialogValues to
    // use its default instead of the 0 returned here.
    values.topCount = static_cast<int32_t>(GetDlgItemInt(dialog, kIdTopCount, &read, TRUE));
    values.topCountRead = read != FALSE;
    values.largest = SelectedItem(dialog, kIdLargest) == 0;
    values.joinAnd = IsDlgButtonChecked(dialog, kIdAnd) == BST_CHECKED;
    values.operator1 = SelectedItem(dialog, kIdOperator1) + 1;
    values.operator2 = std::max(0, SelectedItem(dialog, kIdOperator2));
    // `values` merely points at these local buffers, so the texts have to be copied before this
    // function returns; StoreFilterDialogValues does that.
    wchar_t text1[kFilterFieldCapacity], text2[kFilterFieldCapacity];
    GetDialogText(dialog, kIdText1, text1, kFilterFieldCapacity);
    GetDialogText(dialog, kIdText2, text2, kFilterFieldCapacity);
    values.text1 = text1;
    values.text2 = text2;
    EndDialog(dialog, StoreFilterDialogValues(values, criteria) ? IDOK : 0);
}

INT_PTR CALLBACK FilterDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored the pointer. Messages can arrive before that, hence the
    // test under IDOK.
    auto* criteria = reinterpret_cast<FilterCriteria*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            InitFilterDialog(dialog, *reinterpret_cast<FilterCriteria*>(lParam));
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case kIdKind:
                    if (HIWORD(wParam) == CBN_SELCHANGE) ShowFilterControls(dialog, SelectedItem(dialog, kIdKind));
                    break;
                case IDOK:
                    if (criteria) CloseFilterDialog(dialog, *criteria);
                    break;
                case IDCANCEL: EndDialog(dialog, 0); break;
                default: break;
            }
            return TRUE;
        case WM_HOTKEY:
            // The Back key arrives as a hot key; passing it to the focused control lets it erase a
            // character in a text field.
            if (HIWORD(lParam) == VK_ESCAPE) SHSendBackToFocusWindow(message, wParam, lParam);
            return TRUE;
        case WM_HELP: ShowHelp(nullptr, 0); return TRUE;
        default: return FALSE;
    }
}

}  // namespace

// All changes go into the copy `next`, and `criteria` is assigned only at the end, so a false
// return leaves it untouched. For kinds other than Top and custom just the kind changes; the
// earlier count and conditions are kept.
bool StoreFilterDialogValues(const FilterDialogValues& values, FilterCriteria& criteria) {
    FilterCriteria next = criteria;
    next.kind = values.kind;
    if (values.kind == kFilterTop) {
        // A count of 250 becomes 100, 0 becomes 1, and an unreadable field gives 10.
        next.topCount = values.topCountRead ? std::clamp<int32_t>(values.topCount, 1, 100) : 10;
        next.largest = values.largest ? 1 : 0;
    } else if (values.kind == kFilterCustom) {
        next.joinAnd = values.joinAnd ? 1 : 0;
        next.operator1 = values.operator1;
        next.operator2 = values.operator2;
        // Both copies first, so that a failure leaves the old texts in place.
        wchar_t* text1 = CopyFilterText(values.text1);
        // A null copy counts as a failure only when there was text to copy; an empty field may
        // well give null.
        if (!text1 && values.text1 && values.text1[0]) return false;
        wchar_t* text2 = CopyFilterText(values.text2);
        if (!text2 && values.text2 && values.text2[0]) {
            // Nothing owns the first copy yet, so it is released here.
            MemFree(text1);
            return false;
        }
        // `next` still holds these same two pointers from the copy above. Both must be replaced
        // before the final assignment, or the criteria would keep freed texts.
        MemFree(criteria.text1);
        MemFree(criteria.text2);
        next.text1 = text1;
        next.text2 = text2;
    }
    criteria = next;
    return true;
}

// The dialog works directly on the criteria held by the sheet's auto filter. Nothing happens
// without an active sheet, with the filter off, or for a column that has no criteria.
void ShowFilterDialog(App& app, int32_t column) {
    Sheet* sheet = g_workbook ? g_workbook->activeSheet : nullptr;
    if (!sheet || !sheet->autoFilter.on) return;
    FilterCriteria* criteria = sheet->autoFilter.GetColumnCriteria(column);
    if (!criteria) return;
    // Cancel and a failed text copy both end with a result other than IDOK, so the rows are not
    // filtered again and the workbook is not marked as modified.
    if (ShowProgramDialog(app, kFilterDialog, FilterDlgProc, reinterpret_cast<LPARAM>(criteria)) != IDOK) return;
    sheet->ApplyAutoFilter();
    g_workbook->SetModified(true);
    app.InvalidateView(kRedrawAll);
}
