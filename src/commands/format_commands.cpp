// Format Cells and the row, column and font commands.
#include "commands/format_commands.h"

#include <iterator>

#include "actions/format_actions.h"
#include "commands/command_table.h"
#include "commands/dialog_util.h"
#include "model/cell_input.h"
#include "model/error_state.h"
#include "model/locale_settings.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "platform/handheld_shell.h"
#include "shell/app.h"
#include "shell/help.h"

namespace {

// Routes the format command ids to actions on the active sheet's rows, columns and cells, and runs
// one dialog for both row height and column width. The two Show functions load g_sizeDialog with
// the current size in display units, open the dialog, and read the number back from the same
// global once it ends with OK. That number is then converted to storage units and passed to an
// action, where a result of 0 or less hides the row or column instead of sizing it.
constexpr int32_t kSizeDialog = 146;
constexpr int32_t kSizeEdit = 1019;
constexpr int32_t kRowHeightCaption = 2575;
constexpr int32_t kSizeTextCapacity = 15;  // 14 characters and the terminator

constexpr double kNarrowWidthFactor = 437.76;  // width units per character below one character
constexpr int32_t kWideWidthOffset = 182;      // padding of a width of one character or more
// Caps the stored width at 255 * 256 + 182 = 65462.
constexpr double kMaxCharacters = 255;
constexpr double kMaxPoints = 409;

// Null when no workbook is open, so callers test the result before using it.
Sheet* ActiveSheet() { return g_workbook ? g_workbook->activeSheet : nullptr; }

// The size dialog's value, kept from one use to the next, and its mode.
struct SizeDialogState {
    // In characters or points depending on the mode. Both Show functions set value and rowMode
    // before opening the dialog, so nothing carries over from the previous use.
    double value = 0;
    bool rowMode = false;
};
SizeDialogState g_sizeDialog;

INT_PTR CALLBACK RowColumnSizeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            wchar_t caption[40] = {};
            // Only row mode loads a caption; column mode passes the empty one on.
            if (g_sizeDialog.rowMode && !LoadProgramString(kRowHeightCaption, caption, 40)) caption[0] = L'\0';
            InitFullScreenDialog(dialog, 0, caption, 0);
            OverrideBackKey(dialog);
            SetDialogInputMode(dialog, kSizeEdit, 2);
            wchar_t text[32];
            FormatFixed(g_sizeDialog.value, 2, true, text, 32);
            SetDlgItemTextW(dialog, kSizeEdit, text);
            // Selects the whole text, so the first typed digit replaces the old size.
            SendDlgItemMessageW(dialog, kSizeEdit, EM_SETSEL, 0, -1);
            SetFocus(GetDlgItem(dialog, kSizeEdit));
            // FALSE tells the dialog manager to keep the focus set just above instead of choosing
            // its own.
            return FALSE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                wchar_t text[kSizeTextCapacity];
                GetDialogText(dialog, kSizeEdit, text, kSizeTextCapacity);
                double number = 0;
                // Text that does not parse leaves the value the caller put in, so OK then applies
                // the size the dialog opened with.
                if (ParseNumber(text, &number)) g_sizeDialog.value = number;
                EndDialog(dialog, TRUE);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, FALSE);
                return TRUE;
            }
            return FALSE;
        case WM_HOTKEY:
            // The overridden back key arrives as a hotkey; passing it to the focused edit deletes
            // a character there.
            if (HIWORD(lParam) == VK_ESCAPE) SHSendBackToFocusWindow(message, wParam, lParam);
            return TRUE;
        case WM_HELP: ShowHelp(L"col_widths", 0); return TRUE;
        default: return FALSE;
    }
}

void RunFormatCells(App& app) { RunFormatCellsDialog(app); }

// Falls back to 0 without a sheet, and the handlers below call their action even then.
int32_t ActiveRow() { return ActiveSheet() ? ActiveSheet()->selection.activeRow : 0; }
int32_t ActiveColumn() { return ActiveSheet() ? ActiveSheet()->selection.activeColumn : 0; }

void AutoFitSelectedRows(App&) { AutoFitRows(ActiveRow(), true); }
void HideSelectedRows(App&) { SetRowsHidden(ActiveRow(), true, true); }
void UnhideSelectedRows(App&) { SetRowsHidden(ActiveRow(), false, true); }
void AutoFitSelectedColumns(App&) { AutoFitColumns(ActiveColumn(), true); }
void HideSelectedColumns(App&) { SetColumnsHidden(ActiveColumn(), true, true); }
void UnhideSelectedColumns(App&) { SetColumnsHidden(ActiveColumn(), false, true); }
void RunToggleBold(App&) { ToggleBold(); }
void RunToggleItalic(App&) { ToggleItalic(); }
void RunToggleUnderline(App&) { ToggleUnderline(); }
void AlignLeft(App&) { SetHorizontalAlignment(1); }
void AlignCenter(App&) { SetHorizontalAlignment(2); }
void AlignRight(App&) { SetHorizontalAlignment(3); }

// Ids 40052 to 40055 do for columns what 40056 to 40059 do for rows. Every flag is 0, so none of
// these is marked kCommandRunsWhileEditing as the insert commands are.
const CommandHandler kHandlers[] = {
    {40014, RunFormatCells, 0},
    {40056, ShowRowHeightDialog, 0},
    {40057, AutoFitSelectedRows, 0},
    {40058, HideSelectedRows, 0},
    {40059, UnhideSelectedRows, 0},
    {40052, ShowColumnWidthDialog, 0},
    {40053, AutoFitSelectedColumns, 0},
    {40054, HideSelectedColumns, 0},
    {40055, UnhideSelectedColumns, 0},
    {901, RunToggleBold, 0},
    {902, RunToggleItalic, 0},
    {903, RunToggleUnderline, 0},
    {905, AlignLeft, 0},
    {906, AlignCenter, 0},
    {907, AlignRight, 0},
};

}  // namespace

const CommandTable g_formatCommands = {kHandlers, static_cast<int32_t>(std::size(kHandlers))};

double ColumnWidthToCharacters(int32_t width) {
    if (width == 0) return 0;
    // The two formulas meet at one character, 256 + 182 = 438. Below that the padding shrinks with
    // the width: 219 gives about 0.5.
    if (width < 438) return width / kNarrowWidthFactor;
    // For example 2374 gives (2374 - 182) / 256 = 8.5625 characters.
    return static_cast<double>(width - kWideWidthOffset) / 256;
}

int32_t CharactersToColumnWidth(double characters) {
    // Only the upper end is limited; a negative count stays negative and the caller treats it as
    // 0.
    if (characters > kMaxCharacters) characters = kMaxCharacters;
    if (characters == 0) return 0;
    const double width = characters < 1 ? characters * kNarrowWidthFactor : characters * 256 + kWideWidthOffset;
    // Truncates, so 0.5 characters become 218.88 and then 218, and anything below about 0.0023
    // becomes 0.
    return static_cast<int32_t>(width);
}

// A twip is 1/20 point: 255 twips are 12.75 points.
double RowHeightToPoints(int32_t twips) { return twips * 0.05; }

int32_t PointsToRowHeight(double points) {
    // The largest height is 409 * 20 = 8180 twips; negative input passes through.
    if (points > kMaxPoints) points = kMaxPoints;
    return static_cast<int32_t>(points * 20);
}

void ShowRowHeightDialog(App& app) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return;
    // Read before the dialog opens and used again after it, so the change goes to the row that was
    // active at the start.
    const int32_t row = sheet->selection.activeRow;
    g_sizeDialog.rowMode = true;
    g_sizeDialog.value = RowHeightToPoints(sheet->GetRowHeight(row));
    if (!ShowProgramDialog(app, kSizeDialog, RowColumnSizeDlgProc, 0)) return;
    const int32_t twips = PointsToRowHeight(g_sizeDialog.value);
    // Also catches negative input and heights under 0.05 point, which truncate to 0 twips.
    if (twips <= 0)
        SetRowsHidden(row, true, true);
    else
        SetRowHeights(row, twips, true);
}

void ShowColumnWidthDialog(App& app) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return;
    const int32_t column = sheet->selection.activeColumn;
    g_sizeDialog.rowMode = false;
    g_sizeDialog.value = ColumnWidthToCharacters(sheet->columns.GetWidth(column));
    if (!ShowProgramDialog(app, kSizeDialog, RowColumnSizeDlgProc, 0)) return;
    const int32_t width = CharactersToColumnWidth(g_sizeDialog.value);
    // Zero, negative and vanishingly small widths all end up here as hiding.
    if (width <= 0)
        SetColumnsHidden(column, true, true);
    else
        SetColumnWidths(column, width, true);
}
