// The Format Cells property sheet (pages Format, Align, Font, Border,
// Protect) and its two child dialogs, Number Format and Date & Time Format.
// The pages share one FormatCellsState; each writes its controls into it
// when the sheet is confirmed, and the change against the state the sheet
// opened with becomes one undoable entry.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <cwchar>

#include "actions/format_actions.h"
#include "commands/dialog_util.h"
#include "commands/format_cells.h"
#include "commands/format_commands.h"
#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/locale_settings.h"
#include "model/number_format.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "platform/handheld_shell.h"
#include "platform/message_box.h"
#include "shell/app.h"
#include "shell/help.h"
#include "shell/main_window.h"

namespace {

// Resources and controls.
constexpr int32_t kFormatPage = 133;
constexpr int32_t kAlignPage = 134;
constexpr int32_t kFontPage = 135;
// The Font page has two templates, and RunFormatCellsDialog takes this one while g_smallScreen is
// set. FontPageProc serves both, so they must carry the same control ids.
constexpr int32_t kFontPageLandscape = 185;
constexpr int32_t kBorderPage = 105;
constexpr int32_t kProtectPage = 161;
constexpr int32_t kNumberFormatDialog = 137;
constexpr int32_t kDateTimeFormatDialog = 139;

constexpr int32_t kCategoryList = 1051;
constexpr int32_t kFormatList = 1003;
constexpr int32_t kNewButton = 1035;
constexpr int32_t kDeleteButton = 1032;
constexpr int32_t kHorizontalList = 1004;
constexpr int32_t kVerticalList = 1044;
constexpr int32_t kWrapBox = 1045;
constexpr int32_t kMergeBox = 1046;
constexpr int32_t kFaceList = 1005;
constexpr int32_t kSizeList = 1006;
constexpr int32_t kColourList = 1007;
constexpr int32_t kBackColourList = 1008;
constexpr int32_t kBoldBox = 1009;
constexpr int32_t kItalicBox = 1010;
constexpr int32_t kUnderlineBox = 1011;
constexpr int32_t kLeftBox = 1014;
constexpr int32_t kRightBox = 1015;
constexpr int32_t kTopBox = 1016;
constexpr int32_t kBottomBox = 1017;
constexpr int32_t kOutlineBox = 1018;
constexpr int32_t kLockedBox = 1098;
constexpr int32_t kHiddenBox = 1058;
// Number Format.
constexpr int32_t kPositivePrefix = 1053;
constexpr int32_t kPositiveSuffix = 1054;
constexpr int32_t kNegativePrefix = 1055;
constexpr int32_t kNegativeSuffix = 1057;
constexpr int32_t kDecimalsList = 1019;
constexpr int32_t kThousandsBox = 1052;
// Date & Time Format.
constexpr int32_t kDateBox = 1057;
// These ids overlap those of other dialogs: 1058 is also kHiddenBox, 1057 kNegativeSuffix, 1055
// kNegativePrefix and 1053 kPositivePrefix. That works because an id is looked up only within the
// dialog passed along with it.
constexpr int32_t kTimeBox = 1058;
// In the order of DateParts::parts, as kSeparatorLists is in the order of DateParts::separators;
// the loops use one index for both the control and the member.
constexpr int32_t kPartLists[3] = {1063, 1064, 1066};
constexpr int32_t kSeparatorLists[2] = {1055, 1065};
constexpr int32_t kTimeList = 1053;

// Strings.
constexpr int32_t kGeneralString = 2501;
constexpr int32_t kNumberCategoryString = 2502;
constexpr int32_t kDateCategoryString = 2503;
constexpr int32_t kInvalidDateString = 2562;
constexpr int32_t kTextFormatString = 2563;
constexpr int32_t kFormatCellsCaption = 2564;
// The first of kColourListCount consecutive strings, 4000 to 4015; the string at 4000 + i names
// colour list index i.
constexpr int32_t kFirstColourString = 4000;
// The position in this array becomes the list item and so the value stored in
// FormatCellsState::horizontal. Reordering it would change what a choice means. The same holds for
// kVerticalStrings, which shares string 2506 for its middle item.
constexpr int32_t kHorizontalStrings[] = {2504, 2505, 2506, 2507, 2508};
constexpr int32_t kVerticalStrings[] = {2509, 2506, 2510};

constexpr int32_t kAffixCapacity = 60;  // 59 characters and the terminator
constexpr int32_t kMaxFontFamilies = 16;
// Must stay at least as large as kTrueTypeSizes in CollectFontSize, whose 11 sizes are copied
// without a bounds check.
constexpr int32_t kMaxFontSizes = 12;
constexpr double kSampleDateTime = 36303.6563657407;  // 1999-05-23 15:45:10

// The one record the pages share, what it was when the sheet opened, and
// the records it was read from.
FormatCellsState g_state;
// The baseline for the final comparison. The pages leave it alone, except that deleting a number
// format passes it on so that its pool index follows the renumbering.
FormatCellsState g_opened;
FormatCellsSource g_source;
// The page the sheet opens on: the last one left.
int32_t g_formatCellsPage = 0;

// What is kept of an enumerated family: enough to fill the face, charset and pitchAndFamily of the
// state when the user picks it.
struct FontFamilyEntry {
    uint8_t charset;
    uint8_t pitchAndFamily;
    wchar_t face[kFontFaceLength];
};
struct FontFamilies {
    FontFamilyEntry entries[kMaxFontFamilies];
    int32_t count;
};
// Refilled whenever the Font page is created. The item position in the face list is the index into
// entries, so that list has to keep the order of insertion.
FontFamilies g_families;
// The family the Font list showed selected when it opened: only another
// choice changes the face (a family found by its face alone may name
// another charset than the cells have).
int32_t g_openedFamily = -1;
// Working data for one EnumFontFamiliesW call: the caller sets logPixelsY beforehand, and
// CollectFontSize appends whole-point sizes until the array is full.
struct FontSizes {
    int32_t sizes[kMaxFontSizes];
    int32_t count;
    int32_t logPixelsY;
};

// A string that can't be loaded becomes an empty text, so callers may use the buffer without
// checking. The capacity must be at least 1.
void LoadText(int32_t id, wchar_t* out, int32_t capacity) {
    if (!LoadProgramString(id, out, capacity)) out[0] = L'\0';
}

// --- Check boxes and lists -------------------------------------------------------------

// A determined attribute gets an ordinary two-state box; a mixed one keeps
// the three-state box and shows it indeterminate.
void TriStateToCheck(HWND dialog, int32_t id, int32_t value) {
    HWND box = GetDlgItem(dialog, id);
    if (!box) return;
    if (value >= 0) {
        // The style has to change before the check is set. Once it is a two-state box, the user
        // can no longer click it back to indeterminate, which ReadTriStateCheck would report as
        // -1, meaning not applied.
        SendMessageW(box, BM_SETSTYLE, BS_AUTOCHECKBOX | WS_TABSTOP, FALSE);
        SendMessageW(box, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
    } else {
        SendMessageW(box, BM_SETCHECK, BST_INDETERMINATE, 0);
    }
}

int32_t ReadTriStateCheck(HWND dialog, int32_t id) {
    const LRESULT state = SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0);
    if (state == BST_CHECKED) return 1;
    if (state == BST_INDETERMINATE) return -1;
    return 0;
}

bool IsChecked(HWND dialog, int32_t id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void AddListString(HWND dialog, int32_t list, int32_t stringId) {
    wchar_t text[64];
    LoadText(stringId, text, 64);
    SendDlgItemMessageW(dialog, list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

// The selected item of a list box, -1 when none.
int32_t ListSelection(HWND dialog, int32_t list) {
    const LRESULT index = SendDlgItemMessageW(dialog, list, LB_GETCURSEL, 0, 0);
    return index == LB_ERR ? -1 : static_cast<int32_t>(index);
}

// An index of -1 clears the selection, which is how a mixed attribute is shown. ListSelection then
// gives -1 back if the user chooses nothing, so the attribute stays undetermined on the way
// through.
void SelectListItem(HWND dialog, int32_t list, int32_t index) {
    SendDlgItemMessageW(dialog, list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Item i is colour list index i, so the selection can be stored in the state directly. The list is
// only appended to and must be empty beforehand, as it is when the page has just been created.
void FillColourList(HWND page, int32_t list, int32_t selected) {
    for (int32_t i = 0; i < kColourListCount; ++i) AddListString(page, list, kFirstColourString + i);
    SelectListItem(page, list, selected);
}

int32_t ComboSelection(HWND dialog, int32_t combo) {
    const LRESULT index = SendDlgItemMessageW(dialog, combo, CB_GETCURSEL, 0, 0);
    return index == CB_ERR ? -1 : static_cast<int32_t>(index);
}

void AddComboText(HWND dialog, int32_t combo, const wchar_t* text) {
    SendDlgItemMessageW(dialog, combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

// --- What every page does -------------------------------------------------------------

// The sheet itself is made full screen with the OK/Cancel bar (once, by
// the first page created): the bar's OK and Cancel then reach the sheet as
// its own buttons do.
void InitPage(HWND page) {
    HWND sheet = GetParent(page);
    if (sheet && !SHFindMenuBar(sheet)) InitFullScreenDialog(sheet, 0, nullptr, 0);
}

// PSN_HELP, PSN_KILLACTIVE, PSN_RESET and PSN_APPLY; true when the page
// answered the message.
bool HandlePageNotify(HWND page, LPARAM lParam, int32_t pageIndex, void (*apply)(HWND)) {
    // WM_NOTIFY passes a pointer to the notification header in lParam. The pages differ only in
    // their index and in the function that copies their controls into g_state.
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    switch (header->code) {
        case PSN_HELP: ShowHelp(L"format", 0); return true;
        case PSN_KILLACTIVE:
            if (HWND first = GetNextDlgTabItem(page, nullptr, FALSE)) SetFocus(first);
            // The property sheet sends this to the active page both when another page is chosen
            // and when OK is pressed, so the page in use at OK is the one the next sheet opens on.
            g_formatCellsPage = pageIndex;
            // A dialog procedure's own return value only says whether the message was handled; the
            // answer itself goes through DWLP_MSGRESULT. FALSE here allows the page to lose the
            // activation.
            SetWindowLongPtrW(page, DWLP_MSGRESULT, FALSE);
            return true;
        case PSN_RESET:
            // Cancelled: the sheet goes out of sight at once (its window
            // lingers until the modal loop next looks at it).
            ShowWindow(GetParent(page), SW_HIDE);
            return false;
        case PSN_APPLY:
            // Only pages that have been created receive PSN_APPLY. A page the user didn't visit
            // leaves its attributes in g_state as they were read, so they equal g_opened and count
            // as unchanged.
            apply(page);
            SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return true;
        default: return false;
    }
}

// --- Format page ------------------------------------------------------------------------

bool DateCategoryChosen(HWND page) { return ListSelection(page, kCategoryList) == 1; }

// The list item's pool index.
int32_t FormatOfItem(HWND page, int32_t item) {
    // No selection (-1) maps to -1, the state's value for a mixed number format, so
    // ApplyFormatPage can store the result as it is.
    if (item < 0) return -1;
    return static_cast<int32_t>(SendDlgItemMessageW(page, kFormatList, LB_GETITEMDATA, item, 0));
}

void UpdateDeleteButton(HWND page) {
    const int32_t format = FormatOfItem(page, ListSelection(page, kFormatList));
    EnableWindow(GetDlgItem(page, kDeleteButton), format >= 0 && g_workbook->IsCustomNumberFormat(format));
}

// Formats a sample value at run time instead of using a stored text, so the list shows what the
// format really produces. dateTime must agree with the format's kind, since it decides whether the
// value is set as a date or as a number.
void FormatSample(double number, const NumberFormat& format, bool dateTime, wchar_t* out, int32_t capacity) {
    CellValue value;
    if (dateTime)
        value.SetDateTime(number);
    else
        value.SetNumber(number);
    CellValue::FormatForDisplay(value, &format, 100, out, capacity, nullptr);
}

void AddFormatItem(HWND page, const wchar_t* text, int32_t format) {
    const LRESULT item = SendDlgItemMessageW(page, kFormatList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // The pool index travels as item data because item positions don't match it: the date list
    // skips the number formats and the other way round.
    if (item >= 0) SendDlgItemMessageW(page, kFormatList, LB_SETITEMDATA, item, format);
    // Selects the state's format as it is added. A mixed state is -1 and matches no pool index, so
    // the list then opens without a selection.
    if (format == g_state.numberFormat) SelectListItem(page, kFormatList, static_cast<int32_t>(item));
}

// Rebuilds the list for one category and selects g_state.numberFormat if it belongs there. The
// item data hold pool indexes, so this must run again after anything that adds to or renumbers the
// pool.
void FillFormatList(HWND page, bool dates) {
    SendDlgItemMessageW(page, kFormatList, LB_RESETCONTENT, 0, 0);
    const GrowableArray<NumberFormat>& pool = g_workbook->numberFormats;
    wchar_t text[128];
    if (!dates) {
        LoadText(kGeneralString, text, 128);
        AddFormatItem(page, text, 0);
    }
    // General is pool index 0 and was added above under its own name, so the number pass starts at
    // 1. The date pass can start at 0 because it keeps only formats of the date-time kind.
    for (int32_t i = dates ? 0 : 1; i < pool.GetSize(); ++i) {
        const NumberFormat& format = pool[i];
        if (dates) {
            if (format.kind != kValueDateTime) continue;
            FormatSample(kSampleDateTime, format, true, text, 128);
        } else if (format.kind == kValueNumber) {
            // The two samples are chosen so that a thousands separator has a chance to show: a
            // percentage displays the value times 100, so 10 appears as 1000% and lines up with
            // the plain 1000.
            const double sample = format.percent ? 10 : 1000;
            wchar_t positive[60], negative[60];
            FormatSample(sample, format, false, positive, 60);
            FormatSample(-sample, format, false, negative, 60);
            // Both halves of the format appear side by side, for example 1000/-1000. Each half has
            // at most 59 characters, so with the slash the text needs no more than 119 of the 128.
            std::swprintf(text, 128, L"%ls/%ls", positive, negative);
        } else if (format.kind == kValueString) {
            LoadText(kTextFormatString, text, 128);
        } else {
            continue;
        }
        AddFormatItem(page, text, i);
    }
    // The refill may have changed or cleared the selection, and Delete is enabled only for a
    // selected custom format.
    UpdateDeleteButton(page);
}

// Takes effect on the workbook at once rather than when the sheet is confirmed, so cancelling the
// sheet does not bring the format back.
void DeleteSelectedFormat(HWND page) {
    const int32_t format = FormatOfItem(page, ListSelection(page, kFormatList));
    // g_opened and g_source are passed so that their pool indexes follow the renumbering;
    // otherwise the comparison at the end would set old numbers against new ones. With no
    // selection, or when the format is refused, only the focus moves back to the list.
    if (format < 0 || !DeleteCustomNumberFormat(format, g_opened, g_source)) {
        SetFocus(GetDlgItem(page, kFormatList));
        return;
    }
    const bool dates = DateCategoryChosen(page);
    // The deleted format was the selected one, so the state falls back to a built-in format of the
    // category on show. The list is then refilled because the remaining items carry pool indexes
    // from before the renumbering.
    g_state.numberFormat = dates ? kNumberFormatShortDate : kNumberFormatGeneral;
    FillFormatList(page, dates);
}

INT_PTR CALLBACK NumberFormatDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DateTimeFormatDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

void NewFormat(HWND page) {
    // The child dialogs take their starting values from g_state.numberFormat, so the list
    // selection is copied there first. Without a selection General (0) is used, which both dialogs
    // replace by a default of their own kind.
    const int32_t selected = FormatOfItem(page, ListSelection(page, kFormatList));
    g_state.numberFormat = selected < 0 ? 0 : selected;
    const bool dates = DateCategoryChosen(page);
    const INT_PTR result =
        DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(dates ? kDateTimeFormatDialog : kNumberFormatDialog),
                        page, dates ? DateTimeFormatDlgProc : NumberFormatDlgProc, 0);
    // After IDOK g_state.numberFormat names the new or matching pool entry, and the refill is what
    // puts it in the list and selects it. Any other result, be it Cancel or a format that couldn't
    // be stored, leaves the list as it was.
    if (result == IDOK) FillFormatList(page, DateCategoryChosen(page) || g_state.IsDateFormat());
    SendMessageW(GetParent(page), WM_ACTIVATE, WA_ACTIVE, 0);
}

// The list selection has the last word: values that the child dialogs or a change of category left
// in g_state meanwhile are overwritten, and without a selection the number format becomes -1 and
// is not applied.
void ApplyFormatPage(HWND page) { g_state.numberFormat = FormatOfItem(page, ListSelection(page, kFormatList)); }

INT_PTR CALLBACK FormatPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            InitPage(page);
            // Number first, then date: DateCategoryChosen takes item 1 to be the date category.
            AddListString(page, kCategoryList, kNumberCategoryString);
            AddListString(page, kCategoryList, kDateCategoryString);
            // A mixed format counts as General here, so the page then opens on the number category
            // with nothing selected.
            const bool dates = g_state.IsDateFormat();
            SelectListItem(page, kCategoryList, dates ? 1 : 0);
            FillFormatList(page, dates);
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case kFormatList:
                    if (HIWORD(wParam) == LBN_SELCHANGE) {
                        g_state.numberFormat = FormatOfItem(page, ListSelection(page, kFormatList));
                        UpdateDeleteButton(page);
                    }
                    return TRUE;
                case kCategoryList:
                    if (HIWORD(wParam) == LBN_SELCHANGE) {
                        const bool dates = DateCategoryChosen(page);
                        // Moving to the other category replaces the format by that category's
                        // default, so that the refilled list has something to select. A mixed
                        // format (-1) stays mixed, and a category that already fits keeps its
                        // format.
                        if (dates != g_state.IsDateFormat() && g_state.numberFormat != -1)
                            g_state.numberFormat = dates ? kNumberFormatShortDate : kNumberFormatGeneral;
                        FillFormatList(page, dates);
                    }
                    return TRUE;
                case kDeleteButton: DeleteSelectedFormat(page); return TRUE;
                case kNewButton: NewFormat(page); return TRUE;
                default: return FALSE;
            }
        case WM_NOTIFY: return HandlePageNotify(page, lParam, 0, ApplyFormatPage);
        default: return FALSE;
    }
}

// --- Align page -------------------------------------------------------------------------

void ApplyAlignPage(HWND page) {
    // The item positions are the attribute values themselves, and -1 for no selection is the
    // state's mixed value, so nothing needs converting.
    g_state.horizontal = ListSelection(page, kHorizontalList);
    g_state.vertical = ListSelection(page, kVerticalList);
    g_state.wrap = ReadTriStateCheck(page, kWrapBox);
    g_state.merge = ReadTriStateCheck(page, kMergeBox);
}

INT_PTR CALLBACK AlignPageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            InitPage(page);
            for (int32_t id : kHorizontalStrings) AddListString(page, kHorizontalList, id);
            for (int32_t id : kVerticalStrings) AddListString(page, kVerticalList, id);
            SelectListItem(page, kHorizontalList, g_state.horizontal);
            SelectListItem(page, kVerticalList, g_state.vertical);
            TriStateToCheck(page, kWrapBox, g_state.wrap);
            TriStateToCheck(page, kMergeBox, g_state.merge);
            return TRUE;
        case WM_NOTIFY: return HandlePageNotify(page, lParam, 1, ApplyAlignPage);
        default: return FALSE;
    }
}

// --- Font page --------------------------------------------------------------------------

int CALLBACK CollectFontFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM parameter) {
    // Runs once for each family that EnumFontFamiliesW reports. Returning 0 ends the enumeration,
    // so families after the first kMaxFontFamilies (16) do not appear in the list.
    FontFamilies& families = *reinterpret_cast<FontFamilies*>(parameter);
    if (families.count >= kMaxFontFamilies) return 0;
    FontFamilyEntry& entry = families.entries[families.count++];
    entry.charset = font->lfCharSet;
    entry.pitchAndFamily = font->lfPitchAndFamily;
    std::wcsncpy(entry.face, font->lfFaceName, kFontFaceLength - 1);
    // wcsncpy writes no terminator when the name fills the space it is given.
    entry.face[kFontFaceLength - 1] = L'\0';
    return 1;
}

// Runs for the sizes of one face. Bitmap fonts report their real sizes one at a time, while a
// TrueType font scales to any size and is given a fixed choice instead.
int CALLBACK CollectFontSize(const LOGFONTW*, const TEXTMETRICW* metric, DWORD type, LPARAM parameter) {
    static const int32_t kTrueTypeSizes[] = {8, 9, 10, 11, 12, 14, 16, 20, 24, 28, 36};
    FontSizes& sizes = *reinterpret_cast<FontSizes*>(parameter);
    if (type & TRUETYPE_FONTTYPE) {
        // Drops bitmap sizes already collected under the same face, so the fixed list starts at
        // the first slot and fits. Returning 0 then ends the enumeration, as further styles would
        // only repeat it.
        sizes.count = 0;
        for (int32_t size : kTrueTypeSizes) sizes.sizes[sizes.count++] = size;
        return 0;
    }
    // A full array returns 0 and stops the enumeration. An unusable resolution skips the entry but
    // goes on, since a TrueType entry that follows needs no resolution.
    if (sizes.count >= kMaxFontSizes || sizes.logPixelsY <= 0) return sizes.count < kMaxFontSizes;
    // Height without internal leading is the character height in pixels; times 1440 over the
    // pixels per inch gives twentieths of a point, and adding 10 before dividing by 20 rounds.
    // With 13 pixels at 96 per inch: 13 * 1440 / 96 = 195, and (195 + 10) / 20 = 10 points.
    const int32_t points =
        ((metric->tmHeight - metric->tmInternalLeading) * 1440 / sizes.logPixelsY + 10) / 20;
    // Drops a size only when it repeats the one just before it; equal sizes that are not
    // neighbours both stay.
    if (sizes.count == 0 || sizes.sizes[sizes.count - 1] != points) sizes.sizes[sizes.count++] = points;
    return 1;
}

// Called when the page opens and again whenever another face is chosen. An index outside
// g_families, such as -1 for no selection, leaves the list empty.
void FillFontSizeList(HWND page, int32_t family) {
    SendDlgItemMessageW(page, kSizeList, LB_RESETCONTENT, 0, 0);
    if (family < 0 || family >= g_families.count) return;
    FontSizes sizes = {};
    HDC dc = GetDC(g_app.mainWindow);
    sizes.logPixelsY = GetDeviceCaps(dc, LOGPIXELSY);
    EnumFontFamiliesW(dc, g_families.entries[family].face, CollectFontSize, reinterpret_cast<LPARAM>(&sizes));
    ReleaseDC(g_app.mainWindow, dc);
    for (int32_t i = 0; i < sizes.count; ++i) {
        wchar_t text[16];
        std::swprintf(text, 16, L"%d", sizes.sizes[i]);
        const LRESULT item = SendDlgItemMessageW(page, kSizeList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        SendDlgItemMessageW(page, kSizeList, LB_SETITEMDATA, item, sizes.sizes[i]);
        // A size the face doesn't offer selects nothing. ApplyFontPage then stores -1 and the size
        // is not applied, unless the user picks another one.
        if (sizes.sizes[i] == g_state.size) SelectListItem(page, kSizeList, static_cast<int32_t>(item));
    }
}

// The last family with the state's face and charset, else the last with
// its face; -1 when none.
int32_t FindStateFamily() {
    int32_t sameFace = -1;
    int32_t sameCharset = -1;
    for (int32_t i = 0; i < g_families.count; ++i) {
        if (std::wcscmp(g_families.entries[i].face, g_state.face) != 0) continue;
        sameFace = i;
        if (g_families.entries[i].charset == g_state.charset) sameCharset = i;
    }
    return sameCharset >= 0 ? sameCharset : sameFace;
}

void ApplyFontPage(HWND page) {
    const int32_t family = ListSelection(page, kFaceList);
    // Keeping the opened family out of this means that confirming the page untouched writes
    // neither face nor charset. The three values are set together because they come from one
    // enumerated family.
    if (family >= 0 && family < g_families.count && family != g_openedFamily) {
        std::wcscpy(g_state.face, g_families.entries[family].face);
        g_state.charset = g_families.entries[family].charset;
        g_state.pitchAndFamily = g_families.entries[family].pitchAndFamily;
    }
    const int32_t size = ListSelection(page, kSizeList);
    // The size comes from the item data, not from the position, since the sizes differ from face
    // to face.
    g_state.size = size < 0 ? -1 : static_cast<int32_t>(SendDlgItemMessageW(page, kSizeList, LB_GETITEMDATA, size, 0));
    g_state.fontColour = ListSelection(page, kColourList);
    g_state.backColour = ListSelection(page, kBackColourList);
    g_state.bold = ReadTriStateCheck(page, kBoldBox);
    g_state.italic = ReadTriStateCheck(page, kItalicBox);
    g_state.underline = ReadTriStateCheck(page, kUnderlineBox);
}

INT_PTR CALLBACK FontPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            InitPage(page);
            // The array outlives the sheet, and CollectFontFamily appends; without the reset a
            // second opening would add the families again behind the first ones.
            g_families.count = 0;
            HDC dc = GetDC(g_app.mainWindow);
            EnumFontFamiliesW(dc, nullptr, CollectFontFamily, reinterpret_cast<LPARAM>(&g_families));
            ReleaseDC(g_app.mainWindow, dc);
            for (int32_t i = 0; i < g_families.count; ++i)
                SendDlgItemMessageW(page, kFaceList, LB_ADDSTRING, 0,
                                    reinterpret_cast<LPARAM>(g_families.entries[i].face));
            const int32_t family = FindStateFamily();
            g_openedFamily = family;
            SelectListItem(page, kFaceList, family);
            // With a mixed or unknown face the sizes of the first family are offered, so a size
            // can be changed without choosing a face. If no family was found at all, the list
            // stays empty.
            FillFontSizeList(page, family < 0 ? 0 : family);
            FillColourList(page, kColourList, g_state.fontColour);
            FillColourList(page, kBackColourList, g_state.backColour);
            TriStateToCheck(page, kBoldBox, g_state.bold);
            TriStateToCheck(page, kItalicBox, g_state.italic);
            TriStateToCheck(page, kUnderlineBox, g_state.underline);
            return TRUE;
        }
        case WM_COMMAND:
            // g_state.size changes only when the page is applied, so after another face is chosen
            // the refill selects the state's size again if that face has it, not a size picked in
            // the meantime.
            if (LOWORD(wParam) == kFaceList && HIWORD(wParam) == LBN_SELCHANGE)
                FillFontSizeList(page, ListSelection(page, kFaceList));
            return FALSE;
        case WM_NOTIFY: return HandlePageNotify(page, lParam, 2, ApplyFontPage);
        default: return FALSE;
    }
}

// --- Border and Protect pages -----------------------------------------------------------

void ApplyBorderPage(HWND page) {
    g_state.left = ReadTriStateCheck(page, kLeftBox);
    g_state.right = ReadTriStateCheck(page, kRightBox);
    g_state.top = ReadTriStateCheck(page, kTopBox);
    g_state.bottom = ReadTriStateCheck(page, kBottomBox);
    // Gives 1 or -1, never 0: an unchecked Outline box means that no outline is applied, not that
    // one is removed.
    g_state.outline = IsChecked(page, kOutlineBox) ? 1 : -1;
}

INT_PTR CALLBACK BorderPageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            InitPage(page);
            TriStateToCheck(page, kLeftBox, g_state.left);
            TriStateToCheck(page, kRightBox, g_state.right);
            TriStateToCheck(page, kTopBox, g_state.top);
            TriStateToCheck(page, kBottomBox, g_state.bottom);
            // The outline is an action on the selection rather than an attribute read from it, so
            // the box starts unchecked whatever borders the cells have.
            CheckDlgButton(page, kOutlineBox, BST_UNCHECKED);
            return TRUE;
        case WM_NOTIFY: return HandlePageNotify(page, lParam, 3, ApplyBorderPage);
        default: return FALSE;
    }
}

void ApplyProtectPage(HWND page) {
    g_state.locked = ReadTriStateCheck(page, kLockedBox);
    g_state.hidden = ReadTriStateCheck(page, kHiddenBox);
}

INT_PTR CALLBACK ProtectPageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            InitPage(page);
            TriStateToCheck(page, kLockedBox, g_state.locked);
            TriStateToCheck(page, kHiddenBox, g_state.hidden);
            return TRUE;
        case WM_NOTIFY: return HandlePageNotify(page, lParam, 4, ApplyProtectPage);
        default: return FALSE;
    }
}

// --- Number Format ----------------------------------------------------------------------

const NumberFormat* PoolFormat(int32_t index) { return GetNumberFormat(g_workbook->numberFormats, index); }

// The format found or added for `format`; the texts go to the pool only
// when it keeps the format as a new entry.
int32_t StoreNewFormat(NumberFormat& format) {
    const int32_t before = g_workbook->numberFormats.GetSize();
    const int32_t index = g_workbook->FindOrAddNumberFormat(format, -1);
    // An unchanged pool size means that an equal format was found and its index returned, so the
    // texts of this copy are still ours to free. If the pool grew, the new entry uses them and
    // they must stay.
    if (index < 0 || g_workbook->numberFormats.GetSize() == before) format.FreeTexts();
    return index;
}

void InitNumberFormatDialog(HWND dialog) {
    InitFullScreenDialog(dialog, 0, nullptr, 0);
    OverrideBackKey(dialog);
    const NumberFormat* state = PoolFormat(g_state.numberFormat);
    // Only a number format other than General can serve as the starting point. For General, a
    // mixed state or a date the fields show the integer format instead.
    const NumberFormat* base =
        g_state.numberFormat > 0 && state && state->kind == kValueNumber ? state : PoolFormat(kNumberFormatInteger);
    // An affix pointer may be null, also when there is no base format at all; such fields are
    // shown empty.
    const wchar_t* affixes[4] = {};
    if (base) {
        affixes[0] = base->positivePrefix;
        affixes[1] = base->positiveSuffix;
        affixes[2] = base->negativePrefix;
        affixes[3] = base->negativeSuffix;
    }
    const int32_t fields[4] = {kPositivePrefix, kPositiveSuffix, kNegativePrefix, kNegativeSuffix};
    for (int32_t i = 0; i < 4; ++i) {
        SetDlgItemTextW(dialog, fields[i], affixes[i] ? affixes[i] : L"");
        SendDlgItemMessageW(dialog, fields[i], EM_LIMITTEXT, kAffixCapacity - 1, 0);
        SetDialogInputMode(dialog, fields[i], 3);
    }
    for (int32_t i = 0; i <= 9; ++i) {
        wchar_t text[4];
        std::swprintf(text, 4, L"%i", i);
        AddComboText(dialog, kDecimalsList, text);
    }
    // Item n stands for n decimals, so the value is the index as well. A format with more than the
    // 9 decimals on offer starts at 0.
    SendDlgItemMessageW(dialog, kDecimalsList, CB_SETCURSEL, base && base->decimals <= 9 ? base->decimals : 0, 0);
    CheckDlgButton(dialog, kThousandsBox, base && base->thousands ? BST_CHECKED : BST_UNCHECKED);
}

void ConfirmNumberFormat(HWND dialog) {
    wchar_t affixes[4][kAffixCapacity];
    const int32_t fields[4] = {kPositivePrefix, kPositiveSuffix, kNegativePrefix, kNegativeSuffix};
    for (int32_t i = 0; i < 4; ++i) GetDialogText(dialog, fields[i], affixes[i], kAffixCapacity);
    const int32_t decimals = ComboSelection(dialog, kDecimalsList);
    NumberFormat format;
    if (!format.InitNumeric(false, IsChecked(dialog, kThousandsBox), decimals < 0 ? 0 : decimals, affixes[0],
                            affixes[1], affixes[2], affixes[3])) {
        // Ending with 0 has the same effect as Cancel: NewFormat sees no IDOK and doesn't refill
        // the list.
        EndDialog(dialog, 0);
        return;
    }
    const int32_t index = StoreNewFormat(format);
    if (index < 0) {
        EndDialog(dialog, 0);
        return;
    }
    g_state.numberFormat = index;
    EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK NumberFormatDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: InitNumberFormatDialog(dialog); return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) ConfirmNumberFormat(dialog);
            if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 0);
            return TRUE;
        case WM_HOTKEY:
            // OverrideBackKey makes the back key arrive here as a hotkey with VK_ESCAPE. Handing
            // it to the focused window lets it delete a character in the edit fields instead of
            // closing the dialog.
            if (HIWORD(lParam) == VK_ESCAPE) SHSendBackToFocusWindow(message, wParam, lParam);
            return TRUE;
        case WM_HELP: ShowHelp(L"number_format", 0); return TRUE;
        default: return FALSE;
    }
}

// --- Date & Time Format -----------------------------------------------------------------

// The separator of list item k: a blank, the regional separator, "-", or
// the fourth item's own character.
wchar_t SeparatorOfItem(HWND dialog, int32_t list, int32_t item) {
    // The counterpart of FillSeparatorList, and the item numbers in the two must agree. Item 0 and
    // no selection (-1) both give a blank.
    switch (item) {
        case 1: return g_locale.dateSeparator;
        case 2: return L'-';
        case 3: {
            wchar_t text[8] = {};
            // Item 3 exists only if the pattern the dialog opened with had a separator of its own,
            // so its character is read back from the list. The text is a single character, well
            // within the buffer.
            SendDlgItemMessageW(dialog, list, CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(text));
            return text[0] ? text[0] : L' ';
        }
        default: return L' ';
    }
}

void FillSeparatorList(HWND dialog, int32_t list, wchar_t separator) {
    const wchar_t regional[2] = {g_locale.dateSeparator, 0};
    AddComboText(dialog, list, L"");
    AddComboText(dialog, list, regional);
    AddComboText(dialog, list, L"-");
    int32_t item = 0;
    // The regional separator is tested first, so where it is itself "-" item 1 is selected and not
    // item 2. With "/" as the regional one, a "/" gives item 1, "-" gives item 2, "." is added as
    // item 3, and a blank or missing separator gives item 0.
    if (separator == g_locale.dateSeparator) {
        item = 1;
    } else if (separator == L'-') {
        item = 2;
    } else if (separator && separator != L' ') {
        const wchar_t own[2] = {separator, 0};
        AddComboText(dialog, list, own);
        item = 3;
    }
    SendDlgItemMessageW(dialog, list, CB_SETCURSEL, item, 0);
}

void EnableDateTimeLists(HWND dialog) {
    const bool date = IsChecked(dialog, kDateBox);
    for (int32_t id : kPartLists) EnableWindow(GetDlgItem(dialog, id), date);
    for (int32_t id : kSeparatorLists) EnableWindow(GetDlgItem(dialog, id), date);
    EnableWindow(GetDlgItem(dialog, kTimeList), IsChecked(dialog, kTimeBox));
}

// The time list offers four consecutive pool formats beginning at kNumberFormatTime12, and k (0 to
// 3) is the list item. The returned text belongs to the pool entry.
const wchar_t* BuiltinTimePattern(int32_t k) {
    const NumberFormat* format = PoolFormat(kNumberFormatTime12 + k);
    return format ? format->timePattern : nullptr;
}

void InitDateTimeDialog(HWND dialog) {
    InitFullScreenDialog(dialog, 0, nullptr, 0);
    const NumberFormat* state = PoolFormat(g_state.numberFormat);
    // Reached with General when nothing was selected in the list. The short date then supplies the
    // starting parts.
    if (!state || state->kind != kValueDateTime) {
        g_state.numberFormat = kNumberFormatShortDate;
        state = PoolFormat(kNumberFormatShortDate);
    }
    const wchar_t* datePattern = state ? state->datePattern : nullptr;
    const wchar_t* timePattern = state ? state->timePattern : nullptr;

    SYSTEMTIME sample = {};
    // The same day as kSampleDateTime, so the date parts and the time samples show one moment. In
    // English the five pictures read 23, 5, May, 99 and 1999.
    sample.wYear = 1999;
    sample.wMonth = 5;
    sample.wDay = 23;
    sample.wDayOfWeek = 0;
    for (int32_t id : kPartLists) {
        AddComboText(dialog, id, L"");
        for (int32_t picture = 1; picture < kDatePictureCount; ++picture) {
            wchar_t text[40] = {};
            GetDateFormatW(LOCALE_USER_DEFAULT, 0, &sample, DatePicture(picture), text, 40);
            AddComboText(dialog, id, text);
        }
    }
    // Item numbers equal picture indexes, with the blank item 0 for no part. A pattern "d.M.yyyy"
    // gives parts 1, 2, 5 and two dots; a format with a time only starts from the default
    // d-MMM-yyyy, ready for when the date box is checked.
    const DateParts parts = datePattern && datePattern[0] ? ParseDatePattern(datePattern) : DateParts{};
    for (int32_t i = 0; i < 3; ++i) SendDlgItemMessageW(dialog, kPartLists[i], CB_SETCURSEL, parts.parts[i], 0);
    for (int32_t i = 0; i < 2; ++i) FillSeparatorList(dialog, kSeparatorLists[i], parts.separators[i]);

    int32_t timeItem = 0;
    for (int32_t k = 0; k < 4; ++k) {
        wchar_t text[40] = {};
        if (const NumberFormat* format = PoolFormat(kNumberFormatTime12 + k))
            FormatSample(kSampleDateTime, *format, true, text, 40);
        AddComboText(dialog, kTimeList, text);
        const wchar_t* pattern = BuiltinTimePattern(k);
        // Patterns are compared as text, so a time pattern that equals none of the four leaves the
        // first item selected.
        if (timePattern && pattern && std::wcscmp(pattern, timePattern) == 0) timeItem = k;
    }
    SendDlgItemMessageW(dialog, kTimeList, CB_SETCURSEL, timeItem, 0);
    CheckDlgButton(dialog, kDateBox, datePattern && datePattern[0] ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kTimeBox, timePattern && timePattern[0] ? BST_CHECKED : BST_UNCHECKED);
    EnableDateTimeLists(dialog);
}

void ConfirmDateTimeFormat(HWND dialog) {
    const bool date = IsChecked(dialog, kDateBox);
    const bool time = IsChecked(dialog, kTimeBox);
    // With both boxes unchecked there is nothing to build a pattern from, so the built-in short
    // date is taken and no pool entry is made.
    if (!date && !time) {
        g_state.numberFormat = kNumberFormatShortDate;
        EndDialog(dialog, IDOK);
        return;
    }
    DateParts parts;
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t item = ComboSelection(dialog, kPartLists[i]);
        parts.parts[i] = item < 0 ? 0 : item;
    }
    for (int32_t i = 0; i < 2; ++i)
        parts.separators[i] = SeparatorOfItem(dialog, kSeparatorLists[i], ComboSelection(dialog, kSeparatorLists[i]));
    // The parts matter only if a date is wanted. Day, "M" and "MMM" fail because two parts begin
    // with M, and a day alone fails because its two missing parts count as equal. The dialog stays
    // open after the message so the choice can be corrected.
    if (date && !AreDatePartsValid(parts)) {
        wchar_t text[64];
        LoadText(kInvalidDateString, text, 64);
        ShowMessageBox(dialog, text, L"Velmo", MB_OK);
        return;
    }
    wchar_t datePattern[48];
    // Items 1, 3, 5 with "-" twice give "d-MMM-yyyy". The pattern is built even when the date box
    // is unchecked, but InitDateTime then gets a null pointer in its place.
    BuildDatePattern(parts, datePattern, 48);
    const int32_t timeItem = ComboSelection(dialog, kTimeList);
    NumberFormat format;
    if (!format.InitDateTime(date ? datePattern : nullptr,
                             time ? BuiltinTimePattern(timeItem < 0 ? 0 : timeItem) : nullptr)) {
        EndDialog(dialog, 0);
        return;
    }
    const int32_t index = StoreNewFormat(format);
    if (index < 0) {
        EndDialog(dialog, 0);
        return;
    }
    g_state.numberFormat = index;
    EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK DateTimeFormatDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: InitDateTimeDialog(dialog); return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK: ConfirmDateTimeFormat(dialog); return TRUE;
                case IDCANCEL: EndDialog(dialog, 0); return TRUE;
                case kDateBox:
                case kTimeBox: EnableDateTimeLists(dialog); return TRUE;
                default: return FALSE;
            }
        case WM_HELP: ShowHelp(L"number_format", 0); return TRUE;
        default: return FALSE;
    }
}

}  // namespace

void RunFormatCellsDialog(App& app) {
    // Without a workbook or an active sheet there is no selection to read, and the command does
    // nothing.
    Sheet* sheet = g_workbook ? g_workbook->activeSheet : nullptr;
    if (!sheet) return;
    XfRecord xf;
    XfMask xfMask;
    FontRecord font;
    FontMask fontMask;
    sheet->GetSelectionFormat(xf, xfMask, font, fontMask);
    ReadFormatCellsState(xf, xfMask, font, fontMask, g_state, g_source);
    // Must follow the read and come before the sheet opens: the pages change g_state, and only
    // differences from this copy are applied in the end.
    g_opened = g_state;

    wchar_t caption[64];
    LoadText(kFormatCellsCaption, caption, 64);
    if (app.mainWindow) SetWindowTextW(app.mainWindow, caption);

    struct PageInfo {
        int32_t resource;
        DLGPROC procedure;
    };
    // The order must match the index each procedure passes to HandlePageNotify, because the page
    // remembered from there is used as nStartPage.
    const PageInfo pageInfo[5] = {
        {kFormatPage, FormatPageProc},
        {kAlignPage, AlignPageProc},
        {g_smallScreen ? kFontPageLandscape : kFontPage, FontPageProc},
        {kBorderPage, BorderPageProc},
        {kProtectPage, ProtectPageProc},
    };
    PROPSHEETPAGEW pages[5] = {};
    for (int32_t i = 0; i < 5; ++i) {
        pages[i].dwSize = sizeof pages[i];
        pages[i].dwFlags = PSP_DEFAULT;
        pages[i].hInstance = GetModuleHandleW(nullptr);
        pages[i].pszTemplate = MAKEINTRESOURCEW(pageInfo[i].resource);
        pages[i].pfnDlgProc = pageInfo[i].procedure;
    }
    PROPSHEETHEADERW header = {};
    header.dwSize = sizeof header;
    // PSH_PROPSHEETPAGE makes ppsp point to the page structures themselves instead of to page
    // handles. Without an Apply button the pages are applied only as the sheet closes, so one
    // confirmation makes at most one undo entry.
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | PSH_NOCONTEXTHELP;
    header.hwndParent = app.mainWindow;
    header.hInstance = GetModuleHandleW(nullptr);
    header.pszCaption = caption;
    header.nPages = 5;
    header.nStartPage = static_cast<UINT>(g_formatCellsPage >= 0 && g_formatCellsPage < 5 ? g_formatCellsPage : 0);
    header.ppsp = pages;
    const INT_PTR result = PropertySheetW(&header);

    if (app.mainWindow) SetWindowTextW(app.mainWindow, L"Velmo");
    // PropertySheetW gives 0 for a cancelled sheet and -1 for a failure. A confirmed sheet without
    // any difference also ends here, so it leaves no empty undo entry.
    if (result <= 0 || !g_state.Differs(g_opened)) return;
    ApplyFormatCellsChange(g_opened, g_state, g_source);
}

// Works only from its arguments and not from the dialog's globals, so a change can also be applied
// without the sheet. The result is false when there is nothing to set, and otherwise whatever
// PushFormatCellsCommand returns.
bool ApplyFormatCellsChange(const FormatCellsState& opened, const FormatCellsState& edited,
                            const FormatCellsSource& source) {
    XfRecord xf;
    XfMask xfMask;
    FontRecord font;
    FontMask fontMask;
    bool fontsChange = false;
    if (!BuildFormatCellsChange(source, opened, edited, xf, xfMask, font, fontMask, fontsChange)) return false;
    return PushFormatCellsCommand(xf, xfMask, font, fontMask, fontsChange);
}
