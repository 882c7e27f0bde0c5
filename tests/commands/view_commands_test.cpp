// The view commands through the main window's dispatch: zoom on every
// sheet, full screen with its zoom, frozen titles, the protection toggles
// with the locked-cell refusal, the Filter command, the filter dialog's
// values and its drop-down boxes (their hit test and their colours on the
// screen), and the custom list import.
#include <windows.h>

#include <functional>
#include <string>

#include "actions/workbook_lifetime.h"
#include "commands/command_table.h"
#include "commands/view_commands.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/app.h"
#include "shell/filter_arrows.h"
#include "shell/grid_input.h"
#include "shell/grid_paint.h"
#include "shell/main_window.h"
#include "shell/menu_bars.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "test_support.h"

namespace {

// A timer of the thread runs `drive` on the dialog that the action opens,
// inside the dialog's own message loop.
std::function<void(HWND)> g_drive;
// The dialog DriveTimer found, or null if none opened. Tests assert on it because expectations
// about a drive that never ran would say nothing. The heading test stores a column number plus one
// here instead.
HWND g_driven = nullptr;

// Takes the thread's active window for the dialog unless it is the main window. Null means that no
// dialog is active yet, and DriveTimer then waits for its next tick.
HWND OpenDialog() {
    HWND window = GetActiveWindow();
    return window && window != g_app.mainWindow ? window : nullptr;
}

VOID CALLBACK DriveTimer(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = OpenDialog();
    if (!dialog) return;
    // The timer goes before the drive runs, since a drive that handles messages could otherwise be
    // entered a second time by the next tick.
    KillTimer(nullptr, id);
    g_driven = dialog;
    if (g_drive) g_drive(dialog);
}

// Runs the action with `drive` answering the first dialog it opens.
void WithDialog(const std::function<void(HWND)>& drive, const std::function<void()>& action) {
    g_drive = drive;
    g_driven = nullptr;
    // A timer without a window is served by whichever message loop of the thread is running. That
    // lets DriveTimer work while the action is held up inside a modal dialog.
    const UINT_PTR timer = SetTimer(nullptr, 0, 30, DriveTimer);
    // A modal dialog keeps this call from returning, so the drive has to finish with a press that
    // closes it.
    action();
    // This matters when no dialog opened. After a driven dialog DriveTimer has already removed the
    // timer.
    KillTimer(nullptr, timer);
    // The callable may refer to local variables of the test, so it must not outlive this call.
    g_drive = nullptr;
}

// SendMessageW returns only after the dialog has handled the command, so a test can look at the
// result of one press before making the next.
void Press(HWND dialog, int id) { SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
// The control's own visible flag, whether or not the dialog shows yet.
bool Shown(HWND dialog, int id) { return (GetWindowLongW(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0; }

// Starts the program's own main window and workbook for each test and takes them down again
// afterwards. Command sends menu commands through the window, Select and Enter prepare cells, and
// Repaint followed by Pixel checks colours. The sheet pointer is fetched once, so it stands for
// the sheet that was active at the start.
class ViewCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        SetDefaultSettings(g_app);
        ASSERT_EQ(InitInstance(g_app, GetModuleHandleW(nullptr), nullptr, L"", SW_SHOWNORMAL), 1);
        // Pixel reads what is on the screen, so the window is kept above other windows and at the
        // screen's corner.
        SetWindowPos(g_app.mainWindow, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE);
        SetForegroundWindow(g_app.mainWindow);
        PumpMessagesUntilIdle();
        sheet_ = g_workbook->activeSheet;
    }
    void TearDown() override {
        // A pending error would be shown when the window goes.
        ClearError();
        g_app.fullScreen = 0;
        if (g_app.mainWindow) DestroyWindow(g_app.mainWindow);
        PumpMessagesUntilIdle();
        // A window class can be unregistered only when no window of it is left, so this follows
        // DestroyWindow and the pumping of what that posted.
        UnregisterClassW(kMainWindowClass, GetModuleHandleW(nullptr));
        // The workbook goes after the window, whose commands and painting work on it.
        DestroyWorkbookObject();
        SetDefaultSettings(g_app);
        // A test that stops early may leave the allocation failure armed; -1 switches it off for
        // the next one.
        SetAllocationFailure(-1);
        ClearError();
    }
    // A menu command as the main window receives it.
    void Command(int32_t command) {
        SendMessageW(g_app.mainWindow, WM_COMMAND, MAKEWPARAM(command, 0), 0);
        // Messages posted by the command are handled here, before the test looks at its effects.
        PumpMessagesUntilIdle();
    }
    // Writes the selection's fields directly, so the view neither scrolls nor repaints.
    void Select(int32_t column, int32_t row) {
        sheet_->selection.range = CellRange{static_cast<uint16_t>(row), static_cast<int16_t>(column),
                                            static_cast<uint16_t>(row), static_cast<int16_t>(column)};
        sheet_->selection.activeRow = static_cast<uint16_t>(row);
        sheet_->selection.activeColumn = static_cast<uint16_t>(column);
    }
    void Enter(int32_t column, int32_t row, const wchar_t* text) {
        ASSERT_EQ(g_app.EnterCellText(column, row, text, XfRecord(g_workbook->xfs[0])), 1);
    }
    // Headings in row 1 and values below, A1:B5; the active cell in it.
    void MakeTable() {
        Enter(0, 0, L"Name");
        Enter(1, 0, L"Amount");
        const wchar_t* names[] = {L"ab", L"cd", L"ef", L"gh"};
        const wchar_t* amounts[] = {L"5", L"9", L"7", L"1"};
        for (int32_t i = 0; i < 4; ++i) {
            Enter(0, i + 1, names[i]);
            Enter(1, i + 1, amounts[i]);
        }
        // The active cell is A3, inside the table, as the Filter command looks for the data around
        // it.
        Select(0, 2);
        // The view returns to A1, because the tests of the drop-down boxes need the headings in
        // sight.
        sheet_->topRow = 0;
        sheet_->leftColumn = 0;
    }
    void Repaint() {
        // The layout is worked out first, then UpdateWindow paints the invalid area at once. A
        // Pixel call before this would read the old picture.
        g_app.Relayout();
        UpdateWindow(g_app.mainWindow);
        PumpMessagesUntilIdle();
    }
    // The point is in client coordinates. One outside the visible area gives CLR_INVALID, which
    // equals none of the expected colours.
    COLORREF Pixel(int x, int y) {
        HDC dc = GetDC(g_app.mainWindow);
        const COLORREF colour = GetPixel(dc, x, y);
        ReleaseDC(g_app.mainWindow, dc);
        return colour;
    }

    Sheet* sheet_ = nullptr;
};

TEST_F(ViewCommandsTest, EachZoomItemAppliesToEverySheetAndMarksTheWorkbook) {
    // Sheets start at 100, so the item for 100 comes last, where it has to bring the zoom back
    // from 150.
    const struct {
        int32_t command;
        int32_t percent;
    } items[] = {{kCmdZoom70, 70},   {kCmdZoom80, 80},   {kCmdZoom90, 90},
                 {kCmdZoom125, 125}, {kCmdZoom150, 150}, {kCmdZoom100, 100}};
    for (const auto& item : items) {
        // Cleared in each turn, so the flag found below was set by the command just sent.
        g_workbook->SetModified(false);
        Command(item.command);
        for (Sheet* sheet : g_workbook->sheets) EXPECT_EQ(sheet->zoom, item.percent) << item.percent;
        EXPECT_TRUE(g_workbook->modified) << item.percent;
    }
}

TEST_F(ViewCommandsTest, CustomZoomRefusesThreeHundredAndStaysOpenThenTakesSixty) {
    MessageBoxCapture boxes;
    std::wstring shown;
    bool openAfterRefusal = false;
    WithDialog(
        [&](HWND dialog) {
            wchar_t text[16] = {};
            GetDlgItemTextW(dialog, 1019, text, 16);
            shown = text;
            SetDlgItemTextW(dialog, 1019, L"300");
            Press(dialog, IDOK);
            // This has to be read between the two presses, inside the drive, because the second OK
            // closes the dialog.
            openAfterRefusal = IsWindow(dialog) && IsWindowVisible(dialog);
            SetDlgItemTextW(dialog, 1019, L"60");
            Press(dialog, IDOK);
        },
        [&] { Command(kCmdCustomZoom); });
    ASSERT_NE(g_driven, nullptr);
    EXPECT_EQ(shown, L"100");
    EXPECT_TRUE(openAfterRefusal);
    ASSERT_EQ(boxes.Messages().size(), 1u);
    EXPECT_EQ(boxes.Messages()[0].text, L"The number must be between 25 and 200.");
    EXPECT_EQ(boxes.Messages()[0].caption, L"Velmo");
    for (Sheet* sheet : g_workbook->sheets) EXPECT_EQ(sheet->zoom, 60);
}

TEST_F(ViewCommandsTest, CancelledCustomZoomChangesNothing) {
    WithDialog(
        [](HWND dialog) {
            // The value is one that OK would accept, so only Cancel can be the reason that the
            // zoom stays at 100.
            SetDlgItemTextW(dialog, 1019, L"150");
            Press(dialog, IDCANCEL);
        },
        [&] { Command(kCmdCustomZoom); });
    ASSERT_NE(g_driven, nullptr);
    for (Sheet* sheet : g_workbook->sheets) EXPECT_EQ(sheet->zoom, 100);
}

TEST_F(ViewCommandsTest, FullScreenLowersOnlyZoomsAboveItsOwnAndGivesThemBack) {
    g_app.dfsZoom = 1;
    // The full-screen zoom acts as an upper limit: with 75, a sheet at 100 falls to 75 while those
    // at 70 and 50 keep theirs.
    g_app.fsZoom = 75;
    Sheet* first = g_workbook->sheets[0];
    Sheet* second = g_workbook->sheets[1];
    Sheet* third = g_workbook->sheets[2];
    first->zoom = 100;
    second->zoom = 70;
    third->zoom = 50;
    Command(kCmdFullScreen);
    EXPECT_TRUE(g_app.fullScreen);
    EXPECT_EQ(first->zoom, 75);
    EXPECT_EQ(second->zoom, 70);
    EXPECT_EQ(third->zoom, 50);
    third->zoom = 75;  // zoomed by hand meanwhile
    Command(kCmdFullScreen);
    EXPECT_FALSE(g_app.fullScreen);
    EXPECT_EQ(first->zoom, 100);
    EXPECT_EQ(second->zoom, 70);
    // This sheet was not lowered on entry, yet it returns to 50 and loses the 75 set meanwhile.
    // The zoom of a sheet below the limit must therefore be remembered too.
    EXPECT_EQ(third->zoom, 50);
}

TEST_F(ViewCommandsTest, FreezeTitlesAtC5FreezesColumnsAAndBAndRowsOneToFour) {
    // Column 2 and row 4, counted from 0, are C5. What lies left of and above it is frozen,
    // columns 0 to 1 and rows 0 to 3, and the scrolling part begins at the cell itself.
    Select(2, 4);
    g_workbook->SetModified(false);
    Command(kCmdFreezeTitles);
    ASSERT_TRUE(sheet_->frozenColumns);
    ASSERT_TRUE(sheet_->frozenRows);
    EXPECT_EQ(sheet_->frozenBlock.firstCol, 0);
    EXPECT_EQ(sheet_->frozenBlock.lastCol, 1);
    EXPECT_EQ(sheet_->frozenBlock.firstRow, 0);
    EXPECT_EQ(sheet_->frozenBlock.lastRow, 3);
    EXPECT_EQ(sheet_->leftColumn, 2);
    EXPECT_EQ(sheet_->topRow, 4);
    EXPECT_TRUE(g_workbook->modified);
    // The menu item now offers the opposite.
    wchar_t label[60] = {};
    GetMenuStringW(GetMenuPopup(g_app), kCmdFreezeTitles, label, 60, MF_BYCOMMAND);
    EXPECT_STREQ(label, L"Unfreeze Titles");

    // The same command releases the titles. The view must also go back to column 0 and row 0, or
    // the cells that were frozen would be scrolled out of sight.
    Command(kCmdFreezeTitles);
    EXPECT_FALSE(sheet_->frozenColumns);
    EXPECT_FALSE(sheet_->frozenRows);
    EXPECT_EQ(sheet_->leftColumn, 0);
    EXPECT_EQ(sheet_->topRow, 0);
}

TEST_F(ViewCommandsTest, FreezeTitlesAtTheViewsTopLeftCellFreezesNothingButMarksTheWorkbook) {
    // The view starts at D11, which is also the active cell. Rows and columns exist before it, but
    // none of them is visible, so there is nothing to freeze.
    sheet_->leftColumn = 3;
    sheet_->topRow = 10;
    Select(3, 10);
    g_workbook->SetModified(false);
    Command(kCmdFreezeTitles);
    EXPECT_FALSE(sheet_->frozenColumns);
    EXPECT_FALSE(sheet_->frozenRows);
    EXPECT_TRUE(g_workbook->modified);
}

TEST_F(ViewCommandsTest, ProtectingTheSheetEmptiesTheHistoryGreysAndRefusesLockedCells) {
    Enter(0, 0, L"1");
    // The history must hold something first, or finding it empty after the command would prove
    // nothing.
    ASSERT_TRUE(g_app.undoHistory.CanUndo());
    Command(kCmdProtectSheet);
    EXPECT_TRUE(sheet_->isProtected);
    EXPECT_FALSE(g_app.undoHistory.CanUndo());
    HMENU popup = GetMenuPopup(g_app);
    // Commands that change cells are greyed. Those that copy, search or zoom stay available, and
    // so does the toggle, without which the protection could not be turned off.
    for (int32_t command : {kCmdPaste, kCmdSort, kCmdFormatCells, kCmdFilter})
        EXPECT_TRUE(GetMenuState(popup, command, MF_BYCOMMAND) & MF_GRAYED) << command;
    for (int32_t command : {kCmdCopy, kCmdFind, kCmdZoom125, kCmdProtectSheet})
        EXPECT_FALSE(GetMenuState(popup, command, MF_BYCOMMAND) & MF_GRAYED) << command;

    // Typing on a locked cell only warns.
    Select(1, 1);
    {
        MessageBoxCapture boxes;
        SendMessageW(g_app.mainWindow, WM_KEYDOWN, VK_F2, 1);
        PumpMessagesUntilIdle();
        ASSERT_EQ(boxes.Messages().size(), 1u);
        EXPECT_EQ(boxes.Messages()[0].text, L"Locked cell");
        EXPECT_EQ(boxes.Messages()[0].caption, L"Protection");
        // The refusal has to come before editing starts, not when the entry is finished.
        EXPECT_FALSE(g_app.formulaBar.editing);
    }
    // Turning it off keeps what the history holds (nothing new here), and
    // an entry is possible again.
    Command(kCmdProtectSheet);
    EXPECT_FALSE(sheet_->isProtected);
    Enter(1, 1, L"2");
    Command(kCmdProtectSheet);
    Command(kCmdProtectSheet);
    Enter(1, 2, L"3");
    Command(kCmdProtectSheet);  // on: empties
    Command(kCmdProtectSheet);  // off: nothing to keep, history stays empty
    EXPECT_FALSE(g_app.undoHistory.CanUndo());
    // A new entry gives the history something to lose, so the check after protecting the workbook
    // is not met by a history that was already empty.
    Enter(1, 3, L"4");
    Command(kCmdProtectWorkbook);
    EXPECT_TRUE(g_workbook->isProtected);
    EXPECT_FALSE(g_app.undoHistory.CanUndo());
    Command(kCmdProtectWorkbook);
    EXPECT_FALSE(g_workbook->isProtected);
}

TEST_F(ViewCommandsTest, RangeHasLockedCellFollowsProtectionAndTheCellsFormats) {
    XfRecord unlocked = g_workbook->xfs[0];
    unlocked.SetLocked(false);
    const int32_t index = g_workbook->FindOrAddXf(unlocked);
    // The record differs from record 0 in its locked flag, so it needs an index of its own. Index
    // 0 would mean that the flag was not taken into account.
    ASSERT_GT(index, 0);
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t column = 0; column < 2; ++column) sheet_->SetCellFormat(column, row, static_cast<int16_t>(index));
    // The order is first row, first column, last row, last column, so this is A1:B3, exactly the
    // cells given the unlocked format.
    const CellRange unlockedBlock = {0, 0, 2, 1};
    const CellRange withDefault = {0, 0, 3, 1};  // row 4 has the locked default
    // Reaching down to the last row takes in cells that were never given a format. They count with
    // the locked default.
    const CellRange wholeColumns = {0, 0, kLastRow, 1};
    EXPECT_FALSE(RangeHasLockedCell(withDefault));  // nothing protected
    // The flag is set directly, without the command and its effects on the history.
    sheet_->isProtected = 1;
    EXPECT_FALSE(RangeHasLockedCell(unlockedBlock));
    EXPECT_TRUE(RangeHasLockedCell(withDefault));
    EXPECT_TRUE(RangeHasLockedCell(wholeColumns));
    // An unlocked cell takes an entry on the protected sheet without a word.
    MessageBoxCapture boxes;
    Select(0, 1);
    SendMessageW(g_app.mainWindow, WM_KEYDOWN, VK_F2, 1);
    PumpMessagesUntilIdle();
    EXPECT_TRUE(boxes.Messages().empty());
    EXPECT_TRUE(g_app.formulaBar.editing);
}

TEST_F(ViewCommandsTest, TheFilterCommandCoversTheRegionOrReportsNoData) {
    // F21 lies on an empty sheet, so there is no region around it to filter.
    Select(5, 20);
    {
        MessageBoxCapture boxes;
        Command(kCmdFilter);
        ASSERT_EQ(boxes.Messages().size(), 1u);
        EXPECT_EQ(boxes.Messages()[0].text,
                  L"No data were found. Select a cell within your data, and then try it again.");
    }
    EXPECT_FALSE(sheet_->autoFilter.on);
    MakeTable();
    // The active cell is now B4. The region found must still be the whole table, A1:B5, headings
    // included.
    Select(1, 3);
    Command(kCmdFilter);
    ASSERT_TRUE(sheet_->autoFilter.on);
    EXPECT_EQ(sheet_->autoFilter.range.firstRow, 0);
    EXPECT_EQ(sheet_->autoFilter.range.lastRow, 4);
    EXPECT_EQ(sheet_->autoFilter.range.firstCol, 0);
    EXPECT_EQ(sheet_->autoFilter.range.lastCol, 1);
    EXPECT_TRUE(GetMenuState(GetMenuPopup(g_app), kCmdFilter, MF_BYCOMMAND) & MF_CHECKED);
    // Under protection the command does nothing.
    sheet_->isProtected = 1;
    // The message goes straight to the window, so the greyed menu item does not hold it back. The
    // command has to check the protection itself.
    Command(kCmdFilter);
    EXPECT_TRUE(sheet_->autoFilter.on);
    sheet_->isProtected = 0;
    Command(kCmdFilter);
    EXPECT_FALSE(sheet_->autoFilter.on);
}

TEST_F(ViewCommandsTest, NoDataRegionSetsErrorThirtyNine) {
    Select(5, 20);
    // Called directly, the function leaves its error pending, where it can be read. Sent as a
    // command, the same error ends in a message box.
    ToggleAutoFilter(g_app);
    EXPECT_EQ(g_errorState.code, kErrNoData);
    ClearError();
    EXPECT_FALSE(sheet_->autoFilter.on);
}

TEST(FilterDialogValuesTest, TheTopCountIsClampedAndDefaultsToTen) {
    // A count that could not be read becomes 10, whatever the typed field holds. One that was read
    // is brought into 1 to 100, so -5 gives 1 and 250 gives 100.
    const struct {
        bool read;
        int32_t typed;
        int32_t stored;
    } cases[] = {{false, 0, 10}, {true, 0, 1}, {true, -5, 1}, {true, 250, 100}, {true, 7, 7}, {true, 100, 100}};
    for (const auto& c : cases) {
        FilterCriteria criteria;
        criteria.Reset();
        FilterDialogValues values;
        values.kind = kFilterTop;
        values.topCountRead = c.read;
        values.topCount = c.typed;
        values.largest = false;
        ASSERT_TRUE(StoreFilterDialogValues(values, criteria));
        EXPECT_EQ(criteria.kind, kFilterTop);
        EXPECT_EQ(criteria.topCount, c.stored) << c.typed;
        EXPECT_EQ(criteria.largest, 0);
    }
}

TEST(FilterDialogValuesTest, CustomTextsAreCopiedAndAnEmptyOneRemovesTheText) {
    FilterCriteria criteria;
    criteria.Reset();
    ASSERT_TRUE(criteria.SetText1(L"old1"));
    ASSERT_TRUE(criteria.SetText2(L"old2"));
    wchar_t typed[] = L"abc";
    FilterDialogValues values;
    values.kind = kFilterCustom;
    values.operator1 = kFilterOpBeginsWith;
    values.operator2 = kFilterOpNone;
    values.joinAnd = false;
    values.text1 = typed;
    values.text2 = L"";
    ASSERT_TRUE(StoreFilterDialogValues(values, criteria));
    typed[0] = L'x';  // the dialog's buffer goes; the criterion keeps its copy
    EXPECT_STREQ(criteria.text1, L"abc");
    // An empty text is stored as a null pointer, so code that reads the criterion must allow for
    // null.
    EXPECT_EQ(criteria.text2, nullptr);
    EXPECT_EQ(criteria.operator1, kFilterOpBeginsWith);
    EXPECT_EQ(criteria.joinAnd, 0);
    // The criterion owns its copies, and they have to be released by hand.
    criteria.FreeTexts();
}

TEST(FilterDialogValuesTest, AFailedCopyKeepsTheOldCriteriaWhole) {
    // With 0 the first text cannot be copied; with 1 the first succeeds and the second fails. In
    // that second case the finished copy must not replace old1.
    for (int successes : {0, 1}) {
        FilterCriteria criteria;
        criteria.Reset();
        ASSERT_TRUE(criteria.SetText1(L"old1"));
        ASSERT_TRUE(criteria.SetText2(L"old2"));
        // This copies the text pointers, not the texts. The comparisons below therefore show that
        // the old buffers themselves are still in place, not just equal words.
        const FilterCriteria before = criteria;
        FilterDialogValues values;
        values.kind = kFilterCustom;
        values.operator1 = kFilterOpContains;
        values.operator2 = kFilterOpEqual;
        values.text1 = L"new1";
        values.text2 = L"new2";
        SetAllocationFailure(successes);
        EXPECT_FALSE(StoreFilterDialogValues(values, criteria));
        // Switched off before the checks, so that nothing they allocate can fail.
        SetAllocationFailure(-1);
        EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
        ClearError();
        EXPECT_EQ(criteria.kind, before.kind);
        EXPECT_EQ(criteria.operator1, before.operator1);
        EXPECT_EQ(criteria.text1, before.text1);
        EXPECT_EQ(criteria.text2, before.text2);
        EXPECT_STREQ(criteria.text1, L"old1");
        EXPECT_STREQ(criteria.text2, L"old2");
        criteria.FreeTexts();
    }
}

TEST_F(ViewCommandsTest, TheFilterDialogHidesRowsOnOkAndLeavesThemOnCancel) {
    MakeTable();
    Command(kCmdFilter);
    ASSERT_TRUE(sheet_->autoFilter.on);
    // Cancel first: nothing changes.
    WithDialog([](HWND dialog) { Press(dialog, IDCANCEL); }, [&] { ShowFilterDialog(g_app, 1); });
    ASSERT_NE(g_driven, nullptr);
    EXPECT_EQ(sheet_->autoFilter.GetColumnCriteria(1)->kind, kFilterAll);
    // Top 2 largest of 5, 9, 7, 1: the 9 and the 7 stay.
    bool countShown = false, conditionsHidden = false;
    WithDialog(
        [&](HWND dialog) {
            SendDlgItemMessageW(dialog, 1110, CB_SETCURSEL, kFilterTop, 0);
            // CB_SETCURSEL does not notify the parent window, so the change is reported by hand.
            // Without it the dialog would not exchange its controls.
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1110, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1110)));
            // The flags are collected during the drive, because the controls are gone once the
            // dialog closes.
            countShown = Shown(dialog, 1019) && Shown(dialog, 1054);
            conditionsHidden = !Shown(dialog, 1053) && !Shown(dialog, 1097) && !Shown(dialog, 1108);
            SetDlgItemTextW(dialog, 1019, L"2");
            Press(dialog, IDOK);
        },
        [&] { ShowFilterDialog(g_app, 1); });
    EXPECT_TRUE(countShown);
    EXPECT_TRUE(conditionsHidden);
    const FilterCriteria* criteria = sheet_->autoFilter.GetColumnCriteria(1);
    EXPECT_EQ(criteria->kind, kFilterTop);
    EXPECT_EQ(criteria->topCount, 2);
    // The drive does not touch this choice, so 1 is what the dialog offers by itself.
    EXPECT_EQ(criteria->largest, 1);
    // Row 0 holds the headings, so rows 1 to 4 carry the amounts 5, 9, 7 and 1.
    EXPECT_TRUE(sheet_->IsRowFilteredOut(1));   // 5
    EXPECT_FALSE(sheet_->IsRowFilteredOut(2));  // 9
    EXPECT_FALSE(sheet_->IsRowFilteredOut(3));  // 7
    EXPECT_TRUE(sheet_->IsRowFilteredOut(4));   // 1
}

TEST_F(ViewCommandsTest, EnterOnAHeadingAndATapOnItsBoxOpenTheColumnsDialog) {
    MakeTable();
    Command(kCmdFilter);
    Repaint();
    int32_t opened = -2;
    // The hooks are shared by the whole program, so they are kept here and put back after the
    // taps.
    const FilterArrowHooks saved = g_filterArrowHooks;
    // The lambda captures nothing and so cannot write to a local variable; it leaves the column in
    // g_driven. Adding one keeps column 0 apart from null: column 1 is stored as 2 and read back
    // as 1, while a hook that was not called reads as -1.
    g_filterArrowHooks.showFilterDialog = [](App&, int32_t column) { g_driven = reinterpret_cast<HWND>(column + 1); };
    // Enter on B1.
    Select(1, 0);
    g_driven = nullptr;
    SendMessageW(g_app.mainWindow, WM_CHAR, L'\r', 1);
    opened = static_cast<int32_t>(reinterpret_cast<INT_PTR>(g_driven)) - 1;
    EXPECT_EQ(opened, 1);
    // Enter is used up by opening the dialog and must not start an entry in the cell as well.
    EXPECT_FALSE(g_app.formulaBar.editing);
    // The box of A1 at its right edge; the middle of A1 is no box.
    const int32_t right = g_app.ColumnLeft(1, false);
    const int32_t top = g_app.RowTop(0, false);
    // The value of right is the left edge of the next column, so 3 pixels before it lies within
    // the box, which returns its column number. The points that miss give -1.
    EXPECT_EQ(FilterArrowAtPoint(g_app, POINT{right - 3, top + 3}), 0);
    EXPECT_EQ(FilterArrowAtPoint(g_app, POINT{right - 30, top + 3}), -1);
    EXPECT_EQ(FilterArrowAtPoint(g_app, POINT{right - 3, g_app.RowTop(1, false) + 3}), -1);
    g_driven = nullptr;
    OnStylusDown(g_app, 0, POINT{right - 3, top + 3});
    OnStylusUp(g_app, 0, POINT{right - 3, top + 3});
    opened = static_cast<int32_t>(reinterpret_cast<INT_PTR>(g_driven)) - 1;
    EXPECT_EQ(opened, 0);
    g_filterArrowHooks = saved;
    // The commands install the real dialog.
    EXPECT_EQ(g_filterArrowHooks.showFilterDialog, &ShowFilterDialog);
}

TEST_F(ViewCommandsTest, TheBoxOfAColumnWithACriterionIsPaintedBlue) {
    MakeTable();
    Command(kCmdFilter);
    Repaint();
    // The triangle's middle: 6 pixels right of the box's left edge, 5 down.
    const int32_t top = g_app.RowTop(0, false);
    auto triangle = [&](int32_t column) {
        const int32_t right = g_app.ColumnLeft(column + 1, false);
        return Pixel(right - kFilterArrowSize + 6, top + 5);
    };
    // This point, 2 pixels in and 10 down, misses the triangle and shows the box's own grey.
    auto face = [&](int32_t column) {
        const int32_t right = g_app.ColumnLeft(column + 1, false);
        return Pixel(right - kFilterArrowSize + 2, top + 10);
    };
    EXPECT_EQ(triangle(0), RGB(0, 0, 0));
    EXPECT_EQ(triangle(1), RGB(0, 0, 0));
    EXPECT_EQ(face(1), RGB(192, 192, 192));
    // The criterion is set without the dialog, so ApplyAutoFilter has to be called by hand to
    // bring the rows into line.
    sheet_->autoFilter.GetColumnCriteria(1)->kind = kFilterNonBlanks;
    sheet_->ApplyAutoFilter();
    Repaint();
    EXPECT_EQ(triangle(0), RGB(0, 0, 0));
    EXPECT_EQ(triangle(1), RGB(0, 0, 255));
    // No filter is applied this time: the colour follows the criterion's kind when the box is
    // painted, so a repaint is enough.
    sheet_->autoFilter.GetColumnCriteria(1)->kind = kFilterAll;
    Repaint();
    EXPECT_EQ(triangle(1), RGB(0, 0, 0));
    // Without the filter no box is painted.
    Command(kCmdFilter);
    Repaint();
    // Where the grey of the box was, the white of the cell shows again.
    EXPECT_EQ(face(1), RGB(255, 255, 255));
}

TEST_F(ViewCommandsTest, ImportingAListTakesTheTextsColumnByColumn) {
    Enter(0, 0, L"North");
    Enter(0, 1, L"South");
    Enter(1, 0, L"East");
    Enter(1, 1, L"West");
    Enter(0, 2, L"12");  // a number is skipped
    sheet_->selection.range = CellRange{0, 0, 2, 1};
    // Lists may exist already, so the checks count from this number, which is also the index of
    // the list about to be added.
    const int32_t before = g_app.customLists.lists.GetSize();
    ASSERT_TRUE(ImportCustomListFromSelection(g_app, g_app.mainWindow));
    ASSERT_EQ(g_app.customLists.lists.GetSize(), before + 1);
    // Column A is read downwards before column B, and each text is followed by a comma, the last
    // one too.
    EXPECT_STREQ(g_app.customLists.lists[before], L"North,South,East,West,");
    // The list belongs to g_app and not to the workbook, so the test takes it out again.
    EXPECT_TRUE(DeleteCustomList(g_app, before));
    EXPECT_EQ(g_app.customLists.lists.GetSize(), before);
    EXPECT_FALSE(DeleteCustomList(g_app, -1));
}

TEST_F(ViewCommandsTest, ImportingItemsThatHoldTheSeparatorsIsRefused) {
    // A comma separates the items of a stored list, so "a,b" would come back as two. The semicolon
    // is refused in the same way.
    for (const wchar_t* item : {L"a,b", L"c;d"}) {
        Enter(0, 0, L"plain");
        Enter(0, 1, item);
        sheet_->selection.range = CellRange{0, 0, 1, 0};
        const int32_t before = g_app.customLists.lists.GetSize();
        MessageBoxCapture boxes;
        EXPECT_FALSE(ImportCustomListFromSelection(g_app, g_app.mainWindow));
        EXPECT_EQ(g_app.customLists.lists.GetSize(), before);
        ASSERT_EQ(boxes.Messages().size(), 1u);
        EXPECT_NE(boxes.Messages()[0].text.find(L"cannot contain"), std::wstring::npos);
    }
}

TEST(OptionsValuesTest, TheGeneralPageClampsItsNumbers) {
    // The zoom is kept within 25 to 200 and the minutes within 1 to 300, so 250 becomes 200 for
    // one and stays 250 for the other. Text that is not wholly a number ends at the lower limit:
    // "12x" gives 1 minute, not 12.
    const struct {
        const wchar_t* text;
        int32_t zoom;
        int32_t minutes;
    } cases[] = {{L"0", 25, 1},       {L"abc", 25, 1}, {L"", 25, 1},     {L"60", 60, 60},
                 {L"250", 200, 250}, {L"999", 200, 300}, {L"-4", 25, 1}, {L"12x", 25, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(ClampFullScreenZoom(c.text), c.zoom) << Narrow(c.text);
        EXPECT_EQ(ClampAutoSaveMinutes(c.text), c.minutes) << Narrow(c.text);
    }
}

}  // namespace
