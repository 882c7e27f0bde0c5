// The drop-down box of a cell with a list rule, as the grid uses it: where it
// stands, the tap on it and Enter on the cell opening the list picker, and a
// pick entered as if typed. The picker is answered by a timer, as a user's
// tap would answer it.
#include <windows.h>

#include <string>

#include "actions/undo_history.h"
#include "commands/data_dialogs.h"
#include "model/sheet.h"
#include "model/validation.h"
#include "model/workbook.h"
#include "shell/app.h"
#include "shell/grid_input.h"
#include "shell/screen_layout.h"
#include "shell/validation_view.h"
#include "test_support.h"

namespace {

// The item the timer picks in the next picker (-1: it cancels), and what the
// picker showed.
int g_pick = -1;
int g_shownItems = -1;
int g_shownSelection = -2;
int g_ticks = 0;

BOOL CALLBACK AnswerPicker(HWND window, LPARAM) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (std::wstring(name) != L"#32770" || !IsWindowVisible(window)) return TRUE;
    HWND list = GetDlgItem(window, kValidationPickerList);
    if (!list) return TRUE;
    g_shownItems = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    g_shownSelection = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
    if (g_pick >= 0) {
        SendMessageW(list, LB_SETCURSEL, g_pick, 0);
        SendMessageW(window, WM_COMMAND, IDOK, 0);
    } else {
        SendMessageW(window, WM_COMMAND, IDCANCEL, 0);
    }
    return FALSE;
}

VOID CALLBACK PickerTimer(HWND, UINT, UINT_PTR, DWORD) {
    EnumThreadWindows(GetCurrentThreadId(), AnswerPicker, 0);
    // Nothing may wait on a window no one closes.
    if (++g_ticks > 100) EnumThreadWindows(GetCurrentThreadId(), [](HWND w, LPARAM) -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(w, name, 16);
        if (std::wstring(name) == L"#32770") EndDialog(w, 0);
        return TRUE;
    }, 0);
}

class ValidationDropDownTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        InstallDataCommands();
        g_app.undoHistory.Clear();
        book = new Workbook;
        ASSERT_TRUE(book->InitNew(3));
        sheet = book->sheets[0];
        book->activeSheet = sheet;
        // A laid-out screen without a window: ten rows of 17 pixels.
        g_app.cellArea = {40, 30, 440, 200};
        g_app.columnHeaders = {40, 13, 440, 30};
        g_app.rowHeaders = {0, 30, 40, 200};
        g_app.gridArea = {0, 13, 440, 200};
        timer = SetTimer(nullptr, 0, 30, PickerTimer);
        g_ticks = 0;
        g_shownItems = -1;
        g_shownSelection = -2;
    }
    void TearDown() override {
        KillTimer(nullptr, timer);
        g_app.undoHistory.Clear();
        delete book;
        static_cast<ScreenLayout&>(g_app) = ScreenLayout{};
    }
    void Select(int32_t column, int32_t row) {
        sheet->selection.range = CellRange::FromCell(CellRef{static_cast<uint16_t>(row), static_cast<uint16_t>(column)});
        sheet->selection.activeRow = static_cast<uint16_t>(row);
        sheet->selection.activeColumn = static_cast<uint16_t>(column);
    }
    void ApplyList(int32_t column, int32_t row, const wchar_t* source) {
        Select(column, row);
        ValidationRule rule;
        rule.SetType(kValidateList);
        ASSERT_TRUE(rule.ParseListSource(source));
        sheet->validations.ApplyRuleCommand(sheet->selection.range, rule, false);
    }
    std::wstring Text(int32_t column, int32_t row) {
        wchar_t text[64];
        sheet->GetDisplayText(column, row, text, 64);
        return text;
    }
    std::wstring UndoLabel() {
        const UndoHistory& h = g_app.undoHistory;
        return h.top > 0 && h.entries[h.top - 1].description ? h.entries[h.top - 1].description : L"";
    }

    Workbook* book = nullptr;
    Sheet* sheet = nullptr;
    UINT_PTR timer = 0;
};

TEST_F(ValidationDropDownTest, TheBoxStandsRightOfTheCellAlongItsFirstRow) {
    ApplyList(1, 1, L"a,b,c");  // B2
    RECT box;
    ASSERT_TRUE(ValidationArrowRect(g_app, box));
    EXPECT_EQ(box.left, g_app.ColumnLeft(2, false));
    EXPECT_EQ(box.right - box.left, 14);
    EXPECT_EQ(box.bottom, g_app.RowTop(2, false));
    EXPECT_EQ(box.bottom - box.top, 14);
    const POINT middle = {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    EXPECT_TRUE(g_validationViewHooks.arrowAtPoint(g_app, middle));
    // Inside the cell itself, or in the row below, there is no box.
    EXPECT_FALSE(g_validationViewHooks.arrowAtPoint(g_app, POINT{box.left - 5, middle.y}));
    EXPECT_FALSE(g_validationViewHooks.arrowAtPoint(g_app, POINT{middle.x, box.bottom + 3}));
    // A row lower than the box is makes it as high as the row.
    sheet->SetRowHeight(1, 10 * 15, true);
    ASSERT_TRUE(ValidationArrowRect(g_app, box));
    EXPECT_EQ(box.bottom - box.top, 10);
}

TEST_F(ValidationDropDownTest, ATapOnTheBoxPicksAnItemAsIfTyped) {
    ApplyList(1, 1, L"a, b ,c");
    RECT box;
    ASSERT_TRUE(ValidationArrowRect(g_app, box));
    g_pick = 1;
    OnStylusDown(g_app, 0, POINT{(box.left + box.right) / 2, (box.top + box.bottom) / 2});
    EXPECT_EQ(g_shownItems, 3);
    EXPECT_EQ(g_shownSelection, -1);  // the empty cell matches no item
    EXPECT_EQ(Text(1, 1), L"b");
    EXPECT_EQ(UndoLabel(), L"Typing in B2");
    EXPECT_EQ(g_app.dragMode, kDragNone);
    // The tap selected nothing else.
    EXPECT_TRUE(sheet->selection.range.Equals(CellRange::FromCell(CellRef{1, 1})));
}

TEST_F(ValidationDropDownTest, EnterOpensThePickerOnTheCellsValue) {
    ApplyList(1, 1, L"a,b,c");
    g_pick = 2;
    HandleGridChar(g_app, L'\r');
    EXPECT_EQ(Text(1, 1), L"c");
    // Opened again, the picker selects the cell's value; Cancel changes nothing.
    g_pick = -1;
    HandleGridChar(g_app, L'\r');
    EXPECT_EQ(g_shownSelection, 2);
    EXPECT_EQ(Text(1, 1), L"c");
    g_app.undoHistory.Undo();
    EXPECT_EQ(Text(1, 1), L"");
}

TEST_F(ValidationDropDownTest, AReferencedListOffersTheUsedCellsOfItsRange) {
    Cell cell;
    CellValue::SetString(cell.value, L"east");
    sheet->SetCell(0, 0, cell);
    ApplyList(3, 0, L"=$A$1:$A$2");
    g_pick = 0;
    HandleGridChar(g_app, L'\r');
    EXPECT_EQ(g_shownItems, 1);
    EXPECT_EQ(Text(3, 0), L"east");
}

}  // namespace

namespace {

// The input-help window needs a main window to live in; a plain one does.
class InputHelpTest : public ValidationDropDownTest {
protected:
    void SetUp() override {
        ValidationDropDownTest::SetUp();
        g_app.mainWindow = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 480, 320, nullptr, nullptr,
                                           GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(g_app.mainWindow, nullptr);
    }
    void TearDown() override {
        SelectWithHelp(0, 9);  // a cell without help takes the window down
        DestroyWindow(g_app.mainWindow);
        g_app.mainWindow = nullptr;
        ValidationDropDownTest::TearDown();
    }
    void Rule(int32_t column, int32_t row, const wchar_t* title, const wchar_t* message) {
        Select(column, row);
        ValidationRule rule;
        rule.SetInputTitle(title);
        rule.SetInputMessage(message);
        sheet->validations.ApplyRuleCommand(sheet->selection.range, rule, false);
    }
    void SelectWithHelp(int32_t column, int32_t row) {
        Select(column, row);
        UpdateInputHelp(g_app);
    }
    RECT HelpRect() {
        RECT r = {};
        GetWindowRect(InputHelpWindow(), &r);
        MapWindowPoints(nullptr, g_app.mainWindow, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    std::wstring HelpText() {
        wchar_t text[600] = {};
        GetWindowTextW(InputHelpWindow(), text, 600);
        return text;
    }
};

TEST_F(InputHelpTest, ShowsBelowRightOfTheCellAndGoesWithIt) {
    Rule(1, 1, L"Amount", L"From 1 to 10");
    SelectWithHelp(1, 1);
    ASSERT_NE(InputHelpWindow(), nullptr);
    EXPECT_EQ(HelpText(), L"Amount\r\n\r\nFrom 1 to 10");
    const RECT r = HelpRect();
    // 5 pixels right of and below the cell's screen rectangle.
    EXPECT_EQ(r.left, g_app.ColumnLeft(2, false) - 1 + 5);
    EXPECT_EQ(r.top, g_app.RowTop(2, false) - 1 + 5);
    EXPECT_TRUE(EqualRect(&r, &sheet->inputHelpRect));
    // Asked again for the same cell, the same window stays.
    HWND first = InputHelpWindow();
    UpdateInputHelp(g_app);
    EXPECT_EQ(InputHelpWindow(), first);
    // A cell without a message removes it.
    SelectWithHelp(3, 3);
    EXPECT_EQ(InputHelpWindow(), nullptr);
}

TEST_F(InputHelpTest, ALongMessageWrapsInsideThreeHundredPixels) {
    std::wstring message;
    for (int i = 0; i < 10; ++i) message += L"Type the amount in whole euros. ";
    Rule(0, 0, nullptr, message.c_str());
    SelectWithHelp(0, 0);
    ASSERT_NE(InputHelpWindow(), nullptr);
    EXPECT_EQ(HelpText(), message);
    const RECT r = HelpRect();
    EXPECT_LE(r.right - r.left, kInputHelpMaxWidth + 2 * GetSystemMetrics(SM_CXBORDER));
    EXPECT_GT(r.bottom - r.top, 40);
    // Kept inside the grid.
    EXPECT_LE(r.right, g_app.gridArea.right);
    EXPECT_LE(r.bottom, g_app.gridArea.bottom);
}

TEST_F(InputHelpTest, TheStylusDragsTheWindowAndTheSheetKeepsItsPlace) {
    Rule(1, 1, L"Where", L"Anywhere");
    SelectWithHelp(1, 1);
    ASSERT_NE(InputHelpWindow(), nullptr);
    const RECT before = HelpRect();
    const POINT down = {before.left + 3, before.top + 3};
    OnStylusDown(g_app, 0, down);
    EXPECT_EQ(g_app.dragMode, kDragInputHelp);
    OnStylusMove(g_app, 0, POINT{down.x + 2, down.y + 2});  // too small a step
    EXPECT_TRUE(EqualRect(&sheet->inputHelpRect, &before));
    OnStylusMove(g_app, 0, POINT{down.x + 30, down.y + 12});
    OnStylusUp(g_app, 0, POINT{down.x + 30, down.y + 12});
    RECT after = HelpRect();
    EXPECT_EQ(after.left, before.left + 30);
    EXPECT_EQ(after.top, before.top + 12);
    EXPECT_EQ(sheet->inputHelpMoved, 1);
    // The window comes back where the user put it.
    SelectWithHelp(3, 3);
    SelectWithHelp(1, 1);
    ASSERT_NE(InputHelpWindow(), nullptr);
    after = HelpRect();
    EXPECT_EQ(after.left, before.left + 30);
    EXPECT_EQ(after.top, before.top + 12);
}

}  // namespace
