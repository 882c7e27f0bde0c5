// The cell editor and the grid's keys in the real main window, driven with
// keys through SendInput (so that GetKeyState sees the modifiers): moves
// over merged and hidden cells, pages, protection, the formula bar, the
// commit buffer, the editing subset of commands, the stylus handlers called
// directly, and File > Close twice.
#include <windows.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "actions/workbook_lifetime.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "platform/message_box.h"
#include "shell/app.h"
#include "shell/cell_editor.h"
#include "shell/grid_input.h"
#include "shell/grid_view.h"
#include "shell/main_window.h"
#include "shell/menu_bars.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "tasks/task_table.h"
#include "test_support.h"

namespace {

std::vector<std::wstring> g_boxes;

int RecordBox(HWND, const wchar_t* text, const wchar_t* caption, UINT) {
    g_boxes.push_back(std::wstring(text) + L" | " + caption);
    return IDOK;
}

void AddKey(std::vector<INPUT>& inputs, WORD key, bool up) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    if (key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT || key == VK_PRIOR || key == VK_NEXT ||
        key == VK_HOME || key == VK_END || key == VK_DELETE)
        input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    inputs.push_back(input);
}

// One key with the modifiers held around it, then every message it causes.
void Press(WORD key, bool shift = false, bool control = false) {
    std::vector<INPUT> inputs;
    if (control) AddKey(inputs, VK_CONTROL, false);
    if (shift) AddKey(inputs, VK_SHIFT, false);
    AddKey(inputs, key, false);
    AddKey(inputs, key, true);
    if (shift) AddKey(inputs, VK_SHIFT, true);
    if (control) AddKey(inputs, VK_CONTROL, true);
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    PumpMessagesUntilIdle();
}

void Type(const wchar_t* text) {
    for (; *text; ++text) {
        const SHORT scan = VkKeyScanW(*text);
        Press(LOBYTE(scan), (HIBYTE(scan) & 1) != 0);
    }
}

std::wstring EditorText() {
    HWND edit = g_app.formulaBar.editWindow;
    if (!edit) return L"(none)";
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
    GetWindowTextW(edit, text.data(), static_cast<int>(text.size()));
    text.resize(text.size() - 1);
    return text;
}

class CellEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        savedStore_ = g_taskStoreLocation;
        g_taskStoreLocation = TaskStoreLocation{HKEY_CURRENT_USER, path_};
        savedBoxes_ = SetMessageBoxHandler(RecordBox);
        g_boxes.clear();
    }
    void Open(bool formulaBar = false) {
        if (formulaBar) {
            const DWORD on = 1;
            RegSetKeyValueW(HKEY_CURRENT_USER, path_, L"FmlBar", REG_DWORD, &on, sizeof on);
        }
        SetDefaultSettings(g_app);
        g_app.customLists.Clear();
        g_app.formulaBar = FormulaBar{};
        ASSERT_EQ(InitInstance(g_app, GetModuleHandleW(nullptr), nullptr, L"", SW_SHOWNORMAL), 1);
        SetForegroundWindow(g_app.mainWindow);
        SetFocus(g_app.mainWindow);
        PumpMessagesUntilIdle();
        // Without a laid-out screen the cell area is given ten rows of the
        // default 17 pixels, the last one in part.
        if (g_app.cellArea.bottom <= g_app.cellArea.top) {
            g_app.cellArea = {40, 30, 440, 30 + 9 * 17 + 12};
            g_app.columnHeaders = {40, 13, 440, 30};
            g_app.rowHeaders = {0, 30, 40, 30 + 9 * 17 + 12};
            g_app.gridArea = {0, 13, 440, 30 + 9 * 17 + 12};
        }
    }
    void TearDown() override {
        if (g_app.mainWindow) DestroyWindow(g_app.mainWindow);
        PumpMessagesUntilIdle();
        UnregisterClassW(kMainWindowClass, GetModuleHandleW(nullptr));
        DestroyWorkbookObject();
        g_app.formulaBar = FormulaBar{};
        g_app.pointing = 0;
        static_cast<ScreenLayout&>(g_app) = ScreenLayout{};
        g_app.pixelsPerWidthUnit = kDefaultPixelsPerWidthUnit;
        SetMessageBoxHandler(savedBoxes_);
        g_taskStoreLocation = savedStore_;
        SetDefaultSettings(g_app);
        g_app.customLists.Clear();
        ClearError();
    }
    Sheet& Active() { return *g_workbook->activeSheet; }
    std::wstring ActiveCell() {
        wchar_t text[16];
        CellRef{Active().selection.activeRow, Active().selection.activeColumn}.ToText(text, 16, false);
        return text;
    }
    void GoTo(int32_t column, int32_t row) { g_app.MoveActiveCell(column, row, kExtendNone, false); }

    ScratchRegistryKey scratch_{L"editor"};
    const wchar_t* path_ = scratch_.Path();
    TaskStoreLocation savedStore_{};
    MessageBoxHandler savedBoxes_ = nullptr;
};

TEST_F(CellEditorTest, ArrowsSkipMergedAndHiddenCells) {
    Open();
    const CellRange merged{1, 1, 3, 2};  // B2:C4
    Active().mergedRanges.Add(merged);
    for (int32_t row = 5; row <= 9; ++row) Active().SetRowHidden(row, true);  // rows 6-10
    Active().columns.SetHidden(4, 4, true);                                     // column E
    const struct {
        int32_t column, row;
        WORD key;
        const wchar_t* lands;
    } cases[] = {
        {1, 1, VK_DOWN, L"B5"},  {1, 1, VK_RIGHT, L"D2"}, {2, 3, VK_DOWN, L"C5"}, {3, 1, VK_LEFT, L"C2"},
        {0, 4, VK_DOWN, L"A11"}, {0, 10, VK_UP, L"A5"},   {3, 0, VK_RIGHT, L"F1"}, {5, 0, VK_LEFT, L"D1"},
        {0, 0, VK_UP, L"A1"},    {0, 0, VK_LEFT, L"A1"},
    };
    for (const auto& c : cases) {
        GoTo(c.column, c.row);
        Press(c.key);
        EXPECT_EQ(ActiveCell(), c.lands) << c.column << "," << c.row << " key " << c.key;
    }
}

TEST_F(CellEditorTest, PagesMoveByTheVisibleRowsAndTheDigitsNavigate) {
    Open();
    // Rows of 17 pixels in the cell area, the last one counted in part.
    const int32_t height = g_app.cellArea.bottom - g_app.cellArea.top;
    const auto shown = static_cast<int32_t>(std::ceil(height / 17.0));
    GoTo(0, 0);
    Press(VK_NEXT);
    EXPECT_EQ(Active().selection.activeRow, shown - 1);
    Press('8');
    EXPECT_EQ(Active().selection.activeRow, 2 * (shown - 1));
    GoTo(0, 40);
    Active().topRow = 30;
    Press(VK_PRIOR);
    EXPECT_EQ(Active().selection.activeRow, 40 - (VisibleRowCount(30) + 1));
    EXPECT_EQ(VisibleRowCount(30), shown);
    // 3 is Tab and 1 Shift+Tab; Shift+Tab really is Shift with Tab.
    GoTo(2, 2);
    Press('3');
    EXPECT_EQ(ActiveCell(), L"D3");
    Press('1');
    EXPECT_EQ(ActiveCell(), L"C3");
    Press(VK_TAB, true);
    EXPECT_EQ(ActiveCell(), L"B3");
    // With select mode on, Down extends the selection and the active cell stays.
    g_app.selectMode = 1;
    Press(VK_DOWN);
    EXPECT_EQ(ActiveCell(), L"B3");
    EXPECT_EQ(Active().selection.range.lastRow, 3);
    g_app.selectMode = 0;
}

TEST_F(CellEditorTest, ProtectionWarnsOnLockedCellsAndTabWalksTheUnlockedOnes) {
    Open();
    const XfRecord locked = g_workbook->xfs[0];
    ASSERT_TRUE(locked.protection & 1) << "cells are locked by default";
    ASSERT_EQ(g_app.EnterCellText(3, 0, L"locked", locked), 1);
    XfRecord unlocked = locked;
    unlocked.protection = 0;
    // Unlocked cells with a value or a format of their own: B1, A3; C2 is
    // unlocked but empty without a format of its own, D1 locked.
    g_app.EnterCellText(1, 0, L"1", unlocked);
    g_app.EnterCellText(0, 2, L"2", unlocked);
    Active().isProtected = 1;
    GoTo(5, 5);
    Type(L"a");
    Press(VK_F2);
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[0], L"Locked cell | Protection");
    EXPECT_EQ(g_app.formulaBar.editing, 0);
    GoTo(0, 0);
    Press(VK_TAB);
    EXPECT_EQ(ActiveCell(), L"B1");
    Press(VK_TAB);
    EXPECT_EQ(ActiveCell(), L"A3");
    // Past the last one the walk starts again at B1.
    Press(VK_TAB);
    EXPECT_EQ(ActiveCell(), L"B1");
    Press(VK_TAB, true);
    EXPECT_EQ(ActiveCell(), L"B1") << "nothing before B1 but A1, which is locked and empty";
    Active().isProtected = 0;
}

TEST_F(CellEditorTest, APointedReferenceOnAnotherSheetCarriesItsSheetPrefix) {
    Open();
    GoTo(0, 0);
    Type(L"=1+");
    Press(VK_DOWN);
    ASSERT_EQ(g_app.pointing, 1);
    EXPECT_EQ(EditorText(), L"=1+A2");
    // Another sheet while pointing: the pointed cell there, with its name.
    Sheet* edited = g_workbook->activeSheet;
    g_app.ActivateSheet(1);
    g_app.MoveActiveCell(2, 4, kExtendNone, false);
    EXPECT_EQ(EditorText(), L"=1+'" + std::wstring(g_workbook->sheets[1]->name) + L"'!C5");
    // Enter commits into the edited sheet, which comes back.
    Press(VK_RETURN);
    EXPECT_EQ(g_app.pointing, 0);
    EXPECT_EQ(g_workbook->activeSheet, edited);
    // The formula's text names the sheet without quotes, which its name
    // does not need.
    Cell cell;
    edited->GetCell(0, 0, cell);
    wchar_t text[80];
    CellValue::ToEditText(cell.value, text, 80);
    EXPECT_EQ(std::wstring(text), L"=1+" + std::wstring(g_workbook->sheets[1]->name) + L"!C5");
}

TEST_F(CellEditorTest, TheFormulaBarShowsTheActiveCellsEntryText) {
    Open(true);
    ASSERT_NE(g_app.formulaBar.editWindow, nullptr);
    EXPECT_EQ(g_app.formulaBar.permanent, 1);
    ASSERT_EQ(g_app.EnterCellText(1, 1, L"=1+2", XfRecord{}), 1);
    GoTo(1, 0);
    Press(VK_DOWN);
    EXPECT_EQ(EditorText(), L"=1+2");
    Press(VK_DOWN);
    EXPECT_EQ(EditorText(), L"");
    // An entry opened from the grid is typed into the bar, which stays.
    Type(L"x");
    EXPECT_EQ(g_app.formulaBar.editing, 1);
    EXPECT_EQ(EditorText(), L"x");
    Press(VK_RETURN);
    EXPECT_EQ(g_app.formulaBar.editing, 0);
    ASSERT_NE(g_app.formulaBar.editWindow, nullptr);
    EXPECT_EQ(Active().GetValueType(1, 2), kValueString);
}

TEST_F(CellEditorTest, TypedDatesAndPercentagesTakeTheirFormatsIntoGeneralCells) {
    Open();
    // A month and day with the date separator after them: this year's date
    // (the lexer reads 12/3 alone as a division).
    GoTo(0, 0);
    Press(VK_F2);
    Type(L"12/3/");
    Press(VK_RETURN);
    SYSTEMTIME now;
    GetLocalTime(&now);
    using namespace std::chrono;
    const auto days = sys_days{year{now.wYear} / December / 3} - sys_days{year{1899} / December / 30};
    Cell cell;
    Active().GetCell(0, 0, cell);
    ASSERT_EQ(cell.value.type, kValueDateTime);
    EXPECT_EQ(cell.value.GetDouble(), static_cast<double>(days.count()));
    ASSERT_GT(cell.format, 0);
    EXPECT_EQ(g_workbook->xfs[cell.format].numberFormat, 6) << "the short date format";
    Press(VK_F2);
    Type(L"5%");
    Press(VK_RETURN);
    Active().GetCell(0, 1, cell);
    ASSERT_EQ(cell.value.type, kValueNumber);
    EXPECT_DOUBLE_EQ(cell.value.GetDouble(), 0.05);
    EXPECT_EQ(g_workbook->xfs[cell.format].numberFormat, 5) << "the percent format";
    // Undo of the typing leaves the cell as it was and the label names it.
    EXPECT_EQ(g_app.undoHistory.CanUndo(), true);
    SendMessageW(g_app.mainWindow, WM_COMMAND, kCmdUndo, 0);
    EXPECT_EQ(Active().GetValueType(0, 1), kValueEmpty);
}

TEST_F(CellEditorTest, AnEntryLongerThanTheCommitBufferIsRefusedAndKeptWhole) {
    Open();
    GoTo(0, 0);
    Press(VK_F2);
    ASSERT_EQ(g_app.formulaBar.editing, 1);
    const std::wstring text(2100, L'x');
    SendMessageW(g_app.formulaBar.editWindow, EM_LIMITTEXT, 0, 0);
    SetWindowTextW(g_app.formulaBar.editWindow, text.c_str());
    Press(VK_RETURN);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], L"Formula is too complex | Velmo");
    EXPECT_EQ(g_app.formulaBar.editing, 1);
    EXPECT_EQ(EditorText(), text);
    EXPECT_EQ(Active().GetValueType(0, 0), kValueEmpty);
    // One character fewer than the buffer goes in whole.
    SetWindowTextW(g_app.formulaBar.editWindow, std::wstring(2047, L'y').c_str());
    Press(VK_RETURN);
    EXPECT_EQ(g_app.formulaBar.editing, 0);
    wchar_t stored[2100];
    CellValue::ToEditText(*Active().GetValuePtr(0, 0), stored, 2100);
    EXPECT_EQ(std::wstring(stored), std::wstring(2047, L'y'));
}

TEST_F(CellEditorTest, TheEditingSubsetActsOnTheEditorsText) {
    Open();
    GoTo(0, 0);
    Press(VK_F2);
    SetWindowTextW(g_app.formulaBar.editWindow, L"abcdef");
    SetEntrySelection(g_app, 2, 4);
    SendMessageW(g_app.mainWindow, WM_COMMAND, kCmdClearContents, 0);
    EXPECT_EQ(EditorText(), L"abef");
    SendMessageW(g_app.mainWindow, WM_COMMAND, kCmdMinus, 0);
    EXPECT_EQ(EditorText(), L"ab-ef");
    // Commands outside the subset do nothing while an entry is open.
    SendMessageW(g_app.mainWindow, WM_COMMAND, kCmdSelectCells, 0);
    EXPECT_EQ(g_app.selectMode, 0);
    // The editor's Escape discards the entry.
    SendMessageW(g_app.formulaBar.editWindow, WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_EQ(g_app.formulaBar.editing, 0);
    EXPECT_EQ(g_app.formulaBar.editWindow, nullptr);
    EXPECT_EQ(Active().GetValueType(0, 0), kValueEmpty);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(CellEditorTest, ACharacterInsertedWithNoEntryOpenStartsOneHoldingJustIt) {
    Open();
    GoTo(2, 3);
    g_app.InsertCharacter(L"?");
    ASSERT_EQ(g_app.formulaBar.editing, 1);
    EXPECT_EQ(EditorText(), L"?");
    int32_t start = -1, end = -1;
    GetEntrySelection(g_app, start, end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 1);
    // With the entry open the next one goes in at the caret.
    g_app.InsertCharacter(L"!");
    EXPECT_EQ(EditorText(), L"?!");
    SendMessageW(g_app.mainWindow, WM_COMMAND, kCmdCancel, 0);
    EXPECT_EQ(g_app.formulaBar.editing, 0);
}

TEST_F(CellEditorTest, TheColumnResizeDragChangesTheWidthAndARealClickChangesNothing) {
    Open();
    PumpMessagesUntilIdle();
    // The pixels of a width unit as the grid measured them.
    const double unit = g_app.pixelsPerWidthUnit;
    const int32_t border = g_app.ColumnLeft(1, false);
    const POINT down = {border, (g_app.columnHeaders.top + g_app.columnHeaders.bottom) / 2};
    const int32_t before = Active().columns.GetWidth(0);
    OnStylusDown(g_app, 0, down);
    OnStylusMove(g_app, 0, POINT{border + 30, down.y});
    OnStylusUp(g_app, 0, POINT{border + 30, down.y});
    EXPECT_EQ(Active().columns.GetWidth(0), before + static_cast<int32_t>(30 / unit));
    g_app.undoHistory.Undo();
    EXPECT_EQ(Active().columns.GetWidth(0), before);
    // Dragged narrower than nothing, the column is hidden.
    PumpMessagesUntilIdle();
    ASSERT_EQ(g_app.ColumnLeft(1, false), border);
    OnStylusDown(g_app, 0, down);
    OnStylusMove(g_app, 0, POINT{0, down.y});
    OnStylusUp(g_app, 0, POINT{0, down.y});
    EXPECT_TRUE(Active().columns.IsHidden(0));
    g_app.undoHistory.Undo();

    // A row's bottom edge dragged 10 pixels down: 10 pixels (15 twips each)
    // more than the default 17.
    const int32_t edge = g_app.RowTop(3, false);
    const POINT rowDown = {(g_app.rowHeaders.left + g_app.rowHeaders.right) / 2, edge};
    OnStylusDown(g_app, 0, rowDown);
    OnStylusMove(g_app, 0, POINT{rowDown.x, edge + 10});
    OnStylusUp(g_app, 0, POINT{rowDown.x, edge + 10});
    EXPECT_EQ(Active().GetRowHeight(2), (17 + 10) * 15);
    g_app.undoHistory.Undo();
    EXPECT_EQ(Active().GetRowHeight(2), 255);

    // The window routes no stylus message: a click on a cell selects nothing.
    GoTo(0, 0);
    POINT at = {g_app.ColumnLeft(3, false) + 5, g_app.RowTop(4, false) + 5};
    ClientToScreen(g_app.mainWindow, &at);
    SetCursorPos(at.x, at.y);
    INPUT clicks[2] = {};
    clicks[0].type = clicks[1].type = INPUT_MOUSE;
    clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, clicks, sizeof(INPUT));
    PumpMessagesUntilIdle();
    EXPECT_EQ(ActiveCell(), L"A1");
    EXPECT_EQ(Active().columns.GetWidth(0), before);
}

// Cancels the pick-list dialog when it shows (a timer served by its loop).
bool g_pickListSeen = false;
void CALLBACK CancelPickList(HWND, UINT, UINT_PTR, DWORD) {
    HWND dialog = FindWindowW(L"#32770", L"Pick from List");
    if (!dialog) return;
    g_pickListSeen = true;
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(CellEditorTest, ThePickListComesFirstAndTheHistoryCanBeDroppedByMessage) {
    Open();
    ASSERT_EQ(g_app.EnterCellText(0, 0, L"5", XfRecord{}), 1);
    GoTo(0, 1);
    Type(L"=1+");
    Press(VK_DOWN);
    ASSERT_EQ(g_app.pointing, 1);
    // The pick list answers even while an entry is open, after pointing ends:
    // its dialog opens (and is cancelled here from its own loop), and the
    // entry stays open as it was.
    g_pickListSeen = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, CancelPickList);
    SendMessageW(g_app.mainWindow, WM_COMMAND, kCmdPickList, 0);
    KillTimer(nullptr, timer);
    EXPECT_TRUE(g_pickListSeen);
    EXPECT_EQ(g_app.pointing, 0);
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(g_app.formulaBar.editing, 1);
    SendMessageW(g_app.mainWindow, WM_COMMAND, kCmdCancel, 0);
    EXPECT_EQ(g_app.formulaBar.editing, 0);
    EXPECT_EQ(Active().GetValueType(0, 1), kValueEmpty);
    // Message 0x3FF empties the undo history and the menu follows.
    ASSERT_TRUE(g_app.undoHistory.CanUndo());
    SendMessageW(g_app.mainWindow, 0x3FF, 0, 0);
    EXPECT_FALSE(g_app.undoHistory.CanUndo());
    wchar_t label[80] = {};
    GetMenuStringW(GetMenuPopup(g_app), kCmdUndo, label, 80, MF_BYCOMMAND);
    EXPECT_STREQ(label, L"Undo ");
    // A command id beyond the task items is no command: no message, no change.
    SendMessageW(g_app.mainWindow, WM_COMMAND, 42001, 0);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(CellEditorTest, ASecondCloseDoesNothing) {
    Open();
    SendMessageW(g_app.mainWindow, WM_COMMAND, kCmdClose, 0);
    EXPECT_EQ(g_workbook, nullptr);
    scratch_.Clear();
    // The window is still there; a second Close writes and deletes nothing.
    Quit(g_app);
    SendMessageW(g_app.mainWindow, WM_COMMAND, kCmdClose, 0);
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, path_, 0, KEY_READ, &key), ERROR_SUCCESS);
    if (key) RegCloseKey(key);
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

}  // namespace

// The fill handle dragged from a source: a number pair continues its step, a
// single date a day series, a month name the month list; each drag is one
// undo entry.
TEST_F(CellEditorTest, TheFillHandleDragContinuesTheSourceAndUndoesAtOnce) {
    Open();
    g_app.customLists.LoadDefaults();
    const auto setNumber = [&](int32_t column, int32_t row, double value, bool date) {
        Cell cell;
        if (date) cell.value.SetDateTime(value);
        else cell.value.SetNumber(value);
        Active().SetCell(column, row, cell);
    };
    setNumber(0, 0, 1, false);
    setNumber(0, 1, 3, false);
    setNumber(2, 0, 46000, true);  // 2025-12-10
    ASSERT_EQ(g_app.EnterCellText(4, 0, L"Jan", XfRecord{}), 1);
    const struct {
        CellRange source;
        int32_t toColumn, toRow;
        std::vector<std::wstring> expected;  // the filled cells after the source
    } cases[] = {
        {CellRange{0, 0, 1, 0}, 0, 4, {L"5", L"7", L"9"}},
        {CellRange{0, 2, 0, 2}, 2, 3, {L"46001", L"46002", L"46003"}},
        {CellRange{0, 4, 0, 4}, 4, 2, {L"Feb", L"Mar"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.firstCol);
        g_app.SetSelection(PackCell(c.source.firstCol, c.source.firstRow), PackCell(c.source.lastCol, c.source.lastRow),
                           &Active().selection, kExtendFromActive, false);
        InvalidateRect(g_app.mainWindow, nullptr, FALSE);
        PumpMessagesUntilIdle();
        ASSERT_FALSE(IsRectEmpty(&g_app.selectionRect));
        const int32_t entries = g_app.undoHistory.top;
        OnStylusDown(g_app, 0, POINT{g_app.selectionRect.right, g_app.selectionRect.bottom});
        ASSERT_EQ(g_app.dragMode, kDragFillHandle);
        const POINT to = {g_app.ColumnLeft(c.toColumn, false) + 5, g_app.RowTop(c.toRow, false) + 5};
        OnStylusMove(g_app, 0, to);
        OnStylusUp(g_app, 0, to);
        EXPECT_EQ(g_app.undoHistory.top, entries + 1);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const int32_t column = c.toColumn > c.source.lastCol ? c.source.lastCol + 1 + static_cast<int32_t>(i)
                                                                 : c.source.firstCol;
            const int32_t row = c.toColumn > c.source.lastCol ? c.source.firstRow
                                                              : c.source.lastRow + 1 + static_cast<int32_t>(i);
            CellValue value;
            Active().GetValue(column, row, value);
            std::wstring text;
            if (value.type == kValueString) {
                wchar_t buffer[32];
                Active().GetDisplayText(column, row, buffer, 32);
                text = buffer;
            } else {
                text = std::to_wstring(static_cast<int64_t>(value.GetDouble()));
            }
            EXPECT_EQ(text, c.expected[i]) << column << "," << row;
        }
        g_app.undoHistory.Undo();
        const int32_t column = c.toColumn > c.source.lastCol ? c.source.lastCol + 1 : c.source.firstCol;
        const int32_t row = c.toColumn > c.source.lastCol ? c.source.firstRow : c.source.lastRow + 1;
        EXPECT_FALSE(Active().HasValue(column, row));
    }
}

// A tap on the fill handle of a block that drags nothing leaves the block
// as it is (filling it over itself would copy its first row down).
TEST_F(CellEditorTest, ATapOnTheFillHandleWithoutADragChangesNothing) {
    Open();
    for (int32_t row = 0; row < 2; ++row)
        for (int32_t column = 0; column < 2; ++column) {
            Cell cell;
            cell.value.SetNumber(row * 10 + column + 1);
            Active().SetCell(column, row, cell);
        }
    g_app.SetSelection(PackCell(0, 0), PackCell(1, 1), &Active().selection, kExtendFromActive, false);
    InvalidateRect(g_app.mainWindow, nullptr, FALSE);
    PumpMessagesUntilIdle();
    ASSERT_FALSE(IsRectEmpty(&g_app.selectionRect));
    const int32_t entries = g_app.undoHistory.top;
    const POINT handle = {g_app.selectionRect.right, g_app.selectionRect.bottom};
    OnStylusDown(g_app, 0, handle);
    ASSERT_EQ(g_app.dragMode, kDragFillHandle);
    OnStylusUp(g_app, 0, handle);
    EXPECT_EQ(g_app.undoHistory.top, entries);
    const double expected[2][2] = {{1, 2}, {11, 12}};
    for (int32_t row = 0; row < 2; ++row)
        for (int32_t column = 0; column < 2; ++column) {
            CellValue value;
            Active().GetValue(column, row, value);
            EXPECT_EQ(value.GetDouble(), expected[row][column]) << column << "," << row;
        }
}

// A tap within three pixels of the selection's frame keeps the selection;
// one further inside selects the cell under it.
TEST_F(CellEditorTest, ATapOnTheSelectionFrameKeepsTheSelection) {
    Open();
    g_app.SetSelection(PackCell(1, 1), PackCell(3, 4), &Active().selection, kExtendFromActive, false);
    InvalidateRect(g_app.mainWindow, nullptr, FALSE);
    PumpMessagesUntilIdle();
    ASSERT_FALSE(IsRectEmpty(&g_app.selectionRect));
    const RECT frame = g_app.selectionRect;
    const POINT onEdge = {frame.left + 2, (frame.top + frame.bottom) / 2};
    OnStylusDown(g_app, 0, onEdge);
    EXPECT_EQ(g_app.dragMode, kDragNone);
    OnStylusUp(g_app, 0, onEdge);
    EXPECT_EQ(Active().selection.range.firstCol, 1);
    EXPECT_EQ(Active().selection.range.lastRow, 4);
    const POINT inside = {frame.left + 8, frame.top + 8};
    OnStylusDown(g_app, 0, inside);
    EXPECT_EQ(g_app.dragMode, kDragCells);
    OnStylusUp(g_app, 0, inside);
    EXPECT_EQ(Active().selection.range.firstCol, Active().selection.range.lastCol);
    EXPECT_EQ(Active().selection.range.firstRow, Active().selection.range.lastRow);
}
