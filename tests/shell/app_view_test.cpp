// The application object's view state: redraw flags and the update lock,
// the refresh of a real window, the selection built by the extend flags,
// scrolling a cell into view, and the geometry walks beside frozen panes.
#include <windows.h>

#include <string>
#include <vector>

#include "model/workbook.h"
#include "shell/app.h"
#include "shell/grid_view.h"
#include "test_support.h"

namespace {

// At the default width factor a column is 64 pixels and a row 17.
constexpr int kColumnPixels = 64;
constexpr int kRowPixels = 17;

// Update rectangles in the order they were painted. OpenWindow empties the list as its last step,
// so a test counts only the paints it caused itself.
std::vector<RECT> g_painted;

// Paints nothing, notes what it was asked to paint and, like the grid's
// paint, clears the flags and remembers the scroll position and selection.
LRESULT CALLBACK RecordingPaint(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A non-zero answer says the background is dealt with, so nothing is erased.
    if (message == WM_ERASEBKGND) return 1;
    if (message != WM_PAINT) return DefWindowProcW(window, message, wParam, lParam);
    PAINTSTRUCT paint;
    // BeginPaint also validates the window. Without it WM_PAINT would come back endlessly and
    // DrainMessages would never finish.
    BeginPaint(window, &paint);
    g_painted.push_back(paint.rcPaint);
    EndPaint(window, &paint);
    if (g_workbook && g_workbook->activeSheet) {
        Sheet* sheet = g_workbook->activeSheet;
        // With the flags back at 0, the next request starts with nothing pending instead of adding
        // to one already painted.
        sheet->redrawFlags = 0;
        sheet->previousLeftColumn = sheet->leftColumn;
        sheet->previousTopRow = sheet->topRow;
        sheet->previousSelection = sheet->selection;
    }
    return 0;
}

// RECT has no == of its own, so EXPECT_EQ cannot compare two of them.
bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Show(const RECT& r) {
    return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + "}";
}

// Dispatches every message waiting for this thread's windows.
void DrainMessages() {
    MSG message;
    // PeekMessageW also produces WM_PAINT for a window with an invalid area, so paints still
    // outstanding are recorded here too.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Gives each test a new workbook of three sheets and a screen layout set by hand, so positions can
// be worked out without a window. Tests that count paints call OpenWindow first; the others read
// flags, selections and scroll positions directly, which no paint then clears.
class AppViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        book_ = new Workbook;
        ASSERT_TRUE(book_->InitNew(3));
        sheet_ = book_->activeSheet;
        // A 240 by 320 client with headers of 26 by 14 and no outline levels.
        ScreenLayout& layout = g_app;
        // Assigned through a ScreenLayout reference, so only that part of g_app is replaced and
        // the rest of the application object keeps its state.
        layout = ScreenLayout{};
        g_app.gridArea = RECT{0, 0, 240, 320};
        g_app.cornerBox = RECT{0, 0, 26, 14};
        g_app.columnHeaders = RECT{26, 0, 240, 14};
        g_app.rowHeaders = RECT{0, 14, 26, 320};
        // What the headers leave over: 240 - 26 = 214 pixels across and 320 - 14 = 306 down, which
        // is exactly 18 rows of 17.
        g_app.cellArea = RECT{26, 14, 240, 320};
        g_app.rowOutlineBar = RECT{0, 0, 0, 320};
        g_app.columnOutlineBar = RECT{0, 0, 240, 0};
        g_app.updateLock = 0;
        g_app.pointing = 0;
        g_app.selectionExtend = 0;
        g_painted.clear();
    }
    void TearDown() override {
        // The window goes before the workbook, because its paint reads the active sheet.
        if (g_app.mainWindow) DestroyWindow(g_app.mainWindow);
        g_app.mainWindow = nullptr;
        // A fatal assertion can leave a test between BeginViewUpdate and EndViewUpdate, and a lock
        // left standing would hold back the next test's paints.
        g_app.updateLock = 0;
        g_app.pointing = 0;
        delete book_;
        ClearError();
    }

    void OpenWindow() {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = RecordingPaint;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"VelmoViewTest";
        // Every test that opens a window comes through here. After the first time the class
        // already exists, registration fails and the existing class is used, so the result is not
        // checked.
        RegisterClassW(&windowClass);
        // One shown top-level window for the whole run (showing one takes
        // a while under the virtual display); each test paints in a child.
        static HWND frame = [] {
            // Topmost and away from the corner where other windows appear.
            HWND window = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"Velmo", WS_POPUP | WS_VISIBLE, 500, 300, 400,
                                          400, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
            // The virtual display exposes a new top-level window a while
            // later (longer on a loaded machine); let that settle now rather
            // than have it repaint a child in the middle of a test.
            DWORD start = GetTickCount();
            // The unsigned difference stays right even if the tick counter wraps to 0 during the
            // wait.
            while (GetTickCount() - start < 500) {
                DrainMessages();
                Sleep(10);
            }
            return window;
        }();
        ASSERT_NE(frame, nullptr);
        // A child without borders, so its client area is the full 240 by 320 of gridArea; the
        // check below confirms it.
        g_app.mainWindow = CreateWindowExW(0, L"VelmoViewTest", L"Velmo", WS_CHILD | WS_VISIBLE, 10, 10, 240, 320,
                                           frame, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(g_app.mainWindow, nullptr);
        // Forces the first paint now. Together with the drain and the clear below, this leaves the
        // window settled and the record empty for the caller.
        UpdateWindow(g_app.mainWindow);
        RECT client;
        GetClientRect(g_app.mainWindow, &client);
        ASSERT_TRUE(SameRect(client, g_app.gridArea)) << Show(client);
        DrainMessages();
        g_painted.clear();
    }

    // The column comes first here, as in MoveActiveCell and PackCell, whereas CellRange lists row,
    // column, row, column.
    void SelectCell(int column, int row) { g_app.MoveActiveCell(column, row, kExtendNone, false); }

    // Owned by the fixture and deleted in TearDown; sheet_ points into it.
    Workbook* book_ = nullptr;
    Sheet* sheet_ = nullptr;
};

// --- Redraw flags and the lock -------------------------------------------------------

TEST_F(AppViewTest, AFullRepaintReplacesTheFlagsAndOthersAddUp) {
    struct Case {
        uint16_t before;
        uint16_t flags;
        uint16_t after;
    };
    const Case cases[] = {
        {0, kRedrawSelection, kRedrawSelection},
        {kRedrawSelection, kRedrawScrolled, kRedrawSelection | kRedrawScrolled},
        {kRedrawSelection | kRedrawScrolled, kRedrawAll, kRedrawAll},
        {kRedrawAll, kRedrawSelection, kRedrawAll | kRedrawSelection},
        {kRedrawSelection, 0, kRedrawSelection},
    };
    // Under the lock InvalidateView only updates the flags, which is what is checked. A request of
    // kRedrawAll overwrites what was pending, any other is added, even to a pending full repaint,
    // and 0 changes nothing while something is pending.
    g_app.BeginViewUpdate();
    for (const Case& c : cases) {
        sheet_->redrawFlags = c.before;
        g_app.InvalidateView(c.flags);
        EXPECT_EQ(sheet_->redrawFlags, c.after) << c.before << " + " << c.flags;
    }
    g_app.EndViewUpdate();
}

TEST_F(AppViewTest, ARefreshOfNothingPendingRepaintsEverything) {
    // With no flags set and none asked for, the request counts as a full repaint. No window is
    // open, so the flag stays to be read.
    g_app.InvalidateView(0);
    EXPECT_EQ(sheet_->redrawFlags, kRedrawAll);
}

TEST_F(AppViewTest, TheLockCountsAndNeverDropsBelowZero) {
    g_app.BeginViewUpdate();
    g_app.BeginViewUpdate();
    g_app.EndViewUpdate();
    EXPECT_EQ(g_app.updateLock, 1);
    g_app.EndViewUpdate();
    // One release more than there were locks. If the count fell to -1, the next BeginViewUpdate
    // would only bring it to 0 and hold nothing back.
    g_app.EndViewUpdate();
    EXPECT_EQ(g_app.updateLock, 0);
    g_app.BeginViewUpdate();
    EXPECT_EQ(g_app.updateLock, 1);
    g_app.EndViewUpdate();
}

TEST_F(AppViewTest, RequestsUnderTheLockBecomeOnePaintWhenItDrops) {
    OpenWindow();
    g_app.BeginViewUpdate();
    SelectCell(1, 1);
    SelectCell(2, 2);
    g_app.InvalidateView(kRedrawSelection);
    EXPECT_TRUE(g_painted.empty());
    g_app.EndViewUpdate();
    // No messages are pumped before this count, so the paint must happen inside the EndViewUpdate
    // that drops the lock to 0.
    ASSERT_EQ(g_painted.size(), 1u);
    // A selection change repaints the cells only.
    EXPECT_TRUE(SameRect(g_painted[0], g_app.cellArea)) << Show(g_painted[0]);
    // Zero because RecordingPaint cleared the flags, which shows that the paint found the sheet's
    // state.
    EXPECT_EQ(sheet_->redrawFlags, 0);
}

TEST_F(AppViewTest, InvalidateViewNowPaintsThroughTheLock) {
    OpenWindow();
    g_app.BeginViewUpdate();
    g_app.InvalidateViewNow(kRedrawAll);
    // Counted while the lock is still held, so the paint cannot come from its release.
    ASSERT_EQ(g_painted.size(), 1u);
    EXPECT_TRUE(SameRect(g_painted[0], g_app.gridArea)) << Show(g_painted[0]);
    g_app.EndViewUpdate();
}

TEST_F(AppViewTest, WholeColumnSelectionsRepaintTheirHeaders) {
    OpenWindow();
    g_app.MoveActiveCell(2, 0, kExtendColumns, false);
    ASSERT_EQ(g_painted.size(), 1u);
    RECT expected;
    // The cells {26,14,240,320} and the headers {26,0,240,14} join to {26,0,240,320}; the row
    // headers stay out of the repaint.
    UnionRect(&expected, &g_app.cellArea, &g_app.columnHeaders);
    EXPECT_TRUE(SameRect(g_painted[0], expected)) << Show(g_painted[0]);
}

TEST_F(AppViewTest, ScrollingBothWaysOrFarRepaintsTheGrid) {
    OpenWindow();
    // This moves from column 0, row 0 to 1, 1, both ways at once; the next call goes back a column
    // and 499 rows down. No lock is held, so each call paints for itself.
    g_app.ScrollTo(1, 1);
    g_app.ScrollTo(0, 500);
    ASSERT_EQ(g_painted.size(), 2u);
    EXPECT_TRUE(SameRect(g_painted[0], g_app.gridArea)) << Show(g_painted[0]);
    EXPECT_TRUE(SameRect(g_painted[1], g_app.gridArea)) << Show(g_painted[1]);
}

TEST_F(AppViewTest, AFullRepaintRequestIsNotNarrowedByALaterScroll) {
    OpenWindow();
    g_app.BeginViewUpdate();
    g_app.InvalidateView(kRedrawAll);
    // A scroll of a single row, coming after the full request, must not reduce the repaint to the
    // part that a scroll alone would need.
    g_app.ScrollTo(0, 1);
    g_app.EndViewUpdate();
    ASSERT_EQ(g_painted.size(), 1u);
    EXPECT_TRUE(SameRect(g_painted[0], g_app.gridArea)) << Show(g_painted[0]);
}

// --- Selection -----------------------------------------------------------------------

TEST_F(AppViewTest, TheExtendFlagsChooseCornersAndActiveCell) {
    // One table row: the flags passed, then the range and the active cell expected from them.
    struct Case {
        uint16_t extend;
        CellRange range;
        uint16_t activeRow, activeColumn;
    };
    // From an active B3 (row 2, column 1) to the cell D7 (row 6, column 3),
    // with the view scrolled to row 4, column 1.
    const Case cases[] = {
        {kExtendNone, {6, 3, 6, 3}, 6, 3},
        {kExtendFromActive, {2, 1, 6, 3}, 2, 1},
        {kExtendRows, {2, 0, 6, 255}, 6, 1},
        {kExtendRows | kExtendFromActive, {2, 0, 6, 255}, 2, 1},
        {kExtendColumns, {0, 1, 65535, 3}, 4, 3},
        {kExtendColumns | kExtendFromActive, {0, 1, 65535, 3}, 4, 1},
        {kExtendSheet, {0, 0, 65535, 255}, 4, 1},
        {kExtendSheet | kExtendFromActive, {0, 0, 65535, 255}, 4, 1},
    };
    // Whole rows and columns span from the old cell to the new one in either form;
    // kExtendFromActive decides which end holds the active cell. In a direction selected entirely,
    // the active cell takes the view's first row or column. So kExtendColumns gives row 4 (the top
    // row) and column 3 (the target), with kExtendFromActive row 4 and column 1, and the whole
    // sheet gives row 4, column 1 both ways.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extend);
        sheet_->leftColumn = 1;
        sheet_->topRow = 4;
        // The result depends on the selection before the call, so each case starts again from B3
        // and not from the previous case's outcome.
        sheet_->selection = SheetSelection{};
        sheet_->selection.range = CellRange{2, 1, 2, 1};
        sheet_->selection.activeRow = 2;
        sheet_->selection.activeColumn = 1;
        sheet_->redrawFlags = 0;
        SelectFromCell(g_app, PackCell(3, 6), &sheet_->selection, c.extend, false);
        EXPECT_TRUE(sheet_->selection.range.Equals(c.range));
        EXPECT_EQ(sheet_->selection.activeRow, c.activeRow);
        EXPECT_EQ(sheet_->selection.activeColumn, c.activeColumn);
        EXPECT_EQ(g_app.selectionExtend, c.extend);
        EXPECT_NE(sheet_->redrawFlags & kRedrawSelection, 0);
    }
}

TEST_F(AppViewTest, SelectingTheWholeSheetDoesNotScroll) {
    sheet_->leftColumn = 7;
    sheet_->topRow = 300;
    // The cell passed, A1, lies far outside a view that starts at column 7, row 300, so any
    // scrolling towards it would show in both values.
    SelectFromCell(g_app, PackCell(0, 0), &sheet_->selection, kExtendSheet, false);
    EXPECT_EQ(sheet_->leftColumn, 7);
    EXPECT_EQ(sheet_->topRow, 300);
}

TEST_F(AppViewTest, ASelectionGrowsOverTheMergedAreasItTouches) {
    sheet_->mergedRanges.Add(CellRange{1, 1, 2, 2});  // B2:C3
    SelectCell(0, 0);
    // Extending from A1 to B2 gives A1:B2, which cuts through the merged B2:C3; the range
    // therefore grows to A1:C3, that is {0,0,2,2}.
    g_app.MoveActiveCell(1, 1, kExtendFromActive, false);
    EXPECT_TRUE(sheet_->selection.range.Equals(CellRange{0, 0, 2, 2}));
}

TEST_F(AppViewTest, MoveActiveCellClampsTheRowAndKeepsClearOfTheFrozenStart) {
    // 70000 lies past the last row, 65535. Cut to 16 bits instead of clamped, it would come out as
    // row 4464.
    g_app.MoveActiveCell(3, 70000, kExtendNone, false);
    EXPECT_EQ(sheet_->selection.activeRow, 65535);
    // The frozen block starts at row 2, column 1, so a move to A1 ends on B3.
    sheet_->frozenBlock = CellRange{2, 1, 3, 1};
    g_app.MoveActiveCell(0, 0, kExtendNone, false);
    EXPECT_EQ(sheet_->selection.activeRow, 2);
    EXPECT_EQ(sheet_->selection.activeColumn, 1);
}

TEST_F(AppViewTest, WhilePointingMovesGoToThePointedSelection) {
    SelectCell(2, 2);
    g_app.pointing = 1;
    g_app.pointSheet = sheet_;
    // While pointing is set, the current selection is the one in g_app, so moves leave the sheet's
    // own selection where it was.
    EXPECT_EQ(CurrentSelection(), &g_app.pointSelection);
    g_app.MoveActiveCell(5, 5, kExtendNone, false);
    EXPECT_EQ(g_app.pointSelection.activeRow, 5);
    EXPECT_EQ(sheet_->selection.activeRow, 2);
    g_app.pointing = 0;
    EXPECT_EQ(CurrentSelection(), &sheet_->selection);
}

TEST_F(AppViewTest, ActivateSheetChangesTheActiveSheetWithinTheWorkbookOnly) {
    g_app.ActivateSheet(2);
    EXPECT_EQ(book_->activeSheet, book_->sheets[2]);
    // Three sheets have the indexes 0 to 2, so 3 and -1 fall just outside either end and are
    // ignored.
    g_app.ActivateSheet(3);
    g_app.ActivateSheet(-1);
    EXPECT_EQ(book_->activeSheet, book_->sheets[2]);
}

// --- Scrolling -----------------------------------------------------------------------

TEST_F(AppViewTest, ACellIsScrolledIntoViewTheLeastWay) {
    // 306 pixels of cells hold 18 rows; 214 hold three columns and part of a fourth.
    ASSERT_EQ(VisibleRowCount(0), 18);
    ASSERT_EQ(VisibleColumnCount(0), 4);
    SelectCell(0, 40);
    // Row 40 becomes the last of the 18 rows shown: 40 - 18 + 1 = 23, so the view holds rows 23 to
    // 40.
    EXPECT_EQ(sheet_->topRow, 40 - 18 + 1);
    SelectCell(0, 30);  // still in view
    EXPECT_EQ(sheet_->topRow, 40 - 18 + 1);
    SelectCell(0, 10);
    // A row above the view becomes its first row instead.
    EXPECT_EQ(sheet_->topRow, 10);
    SelectCell(9, 10);
    // Columns 6 to 9 are counted as visible. The fourth is shown only in part, 22 of its 64
    // pixels.
    EXPECT_EQ(sheet_->leftColumn, 9 - 4 + 1);
    // With the margin one more row and column of room.
    g_app.MoveActiveCell(12, 60, kExtendNone, true);
    // The extra 1 leaves a row below the target: the view runs from 44 to 61 with row 60 last but
    // one. The column works the same way, from 10 to 13.
    EXPECT_EQ(sheet_->topRow, 60 - 18 + 2);
    EXPECT_EQ(sheet_->leftColumn, 12 - 4 + 2);
}

TEST_F(AppViewTest, ACellBehindFrozenColumnsComesOutBesideThem) {
    sheet_->frozenColumns = 1;
    sheet_->frozenBlock = CellRange{0, 0, 0, 1};  // columns A:B
    sheet_->leftColumn = 5;
    // Column 3 is scrolled out of sight behind the frozen A:B. It must become the first scrolling
    // column, 2 * 64 pixels in, and not slide under the frozen ones.
    ScrollCellIntoView(3, 0, false);
    EXPECT_EQ(sheet_->leftColumn, 3);
    EXPECT_EQ(g_app.ColumnLeft(3, false), g_app.cellArea.left + 2 * kColumnPixels);
}

TEST_F(AppViewTest, AHiddenTargetRowLandsOnTheNextShownRow) {
    sheet_->topRow = 40;
    sheet_->SetRowHidden(30, true);
    sheet_->SetRowHidden(31, true);
    // Row 30 lies above the view and would become its top row, but 30 and 31 are hidden, so the
    // first row that can be shown is 32.
    ScrollCellIntoView(0, 30, false);
    EXPECT_EQ(sheet_->topRow, 32);
}

TEST_F(AppViewTest, ScrollToStopsBeforeTheLastRowAndIgnoresTheSamePosition) {
    g_app.ScrollTo(0, 65535);
    // The last row is 65535, and the top row stops one short of it.
    EXPECT_EQ(sheet_->topRow, 65534);
    EXPECT_NE(sheet_->redrawFlags & kRedrawScrolled, 0);
    // Cleared by hand because no window is open to paint; a flag set after this can only come from
    // the second ScrollTo.
    sheet_->redrawFlags = 0;
    g_app.ScrollTo(0, 65534);
    EXPECT_EQ(sheet_->topRow, 65534);
    EXPECT_EQ(sheet_->redrawFlags, 0);
}

TEST_F(AppViewTest, ATinyCellAreaStillShowsTheCellItScrollsTo) {
    // An area of no width or height. With a visible count of 0, the sum expected in the tests
    // above, target - count + 1, would give column 4 and row 11, just past the cell.
    g_app.cellArea = RECT{26, 14, 26, 14};
    SelectCell(3, 10);
    EXPECT_EQ(sheet_->leftColumn, 3);
    EXPECT_EQ(sheet_->topRow, 10);
}

// --- Geometry ----------------------------------------------------------------------

TEST_F(AppViewTest, ZoomScalesEveryWidthByTruncation) {
    sheet_->zoom = 70;
    // 64 * 70 / 100 is 44.8 and becomes 44; 17 * 70 / 100 is 11.9 and becomes 11.
    EXPECT_EQ(g_app.ZoomWidth(kColumnPixels), 44);
    EXPECT_EQ(g_app.ZoomHeight(kRowPixels), 11);
    // Each column is truncated before adding: two make 88 pixels, whereas scaling their 128
    // together would give 89.
    EXPECT_EQ(g_app.ColumnLeft(2, false), g_app.cellArea.left + 2 * 44);
    EXPECT_EQ(PixelsBetweenRows(3, 6), 3 * 11);
}

TEST_F(AppViewTest, EdgesWalkAcrossTheFrozenPanes) {
    sheet_->frozenColumns = 1;
    sheet_->frozenBlock = CellRange{0, 0, 0, 1};  // columns A:B stay
    sheet_->leftColumn = 5;
    const int left = g_app.cellArea.left;
    EXPECT_EQ(g_app.ColumnLeft(1, false), left + kColumnPixels);
    // Column 5 is the first scrolling column, so it follows the two frozen ones directly, although
    // columns 2 to 4 lie between them on the sheet.
    EXPECT_EQ(g_app.ColumnLeft(5, false), left + 2 * kColumnPixels);
    EXPECT_EQ(g_app.ColumnLeft(6, false), left + 3 * kColumnPixels);
    // Behind the frozen panes: where the scrolling pane starts, or with full
    // where the column would lie left of it.
    EXPECT_EQ(g_app.ColumnLeft(3, false), left + 2 * kColumnPixels);
    // Counted back from the scrolling pane's start: columns 3 and 4 take 2 * 64 pixels, which
    // leads from left + 128 to left.
    EXPECT_EQ(g_app.ColumnLeft(3, true), left);
    // The frozen columns leave 214 - 128 = 86 pixels, room for one whole column and part of a
    // second, which counts too.
    EXPECT_EQ(VisibleColumnCount(5), 2);
    // An end before the start gives 0 and not a negative width. The end column itself is not
    // counted, so 1 to 3 below covers two columns.
    EXPECT_EQ(PixelsBetweenColumns(5, 3), 0);
    EXPECT_EQ(PixelsBetweenColumns(1, 3), 2 * kColumnPixels);
}

TEST_F(AppViewTest, RowsAboveTheScrolledPaneLieAboveTheCellArea) {
    sheet_->topRow = 10;
    EXPECT_EQ(g_app.RowTop(10, false), g_app.cellArea.top);
    // Two rows above the pane's first one: 14 - 34 = -20, a position outside the client area that
    // is returned as it is.
    EXPECT_EQ(g_app.RowTop(8, false), g_app.cellArea.top - 2 * kRowPixels);
    sheet_->SetRowHidden(9, true);
    // The hidden row 9 adds no height, so only row 8 itself is counted: 14 - 17 = -3.
    EXPECT_EQ(g_app.RowTop(8, false), g_app.cellArea.top - kRowPixels);
}

}  // namespace
