// The screen layout and the walks from pixels to cells, without a window:
// the header strips at a zoom, with headings off and in full screen, the
// outline bars, the column under an x beside frozen panes, and the
// scroll-bar handlers' codes.
#include <windows.h>

#include "actions/workbook_lifetime.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/app.h"
#include "shell/grid_input.h"
#include "shell/grid_view.h"
#include "shell/screen_layout.h"
#include "shell/sheet_tab_bar.h"
#include "test_support.h"

namespace {

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class ScreenLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        CreateWorkbook(3, 0);
        sheet_ = g_workbook->activeSheet;
        g_app.fullScreen = 0;
        g_app.formulaBar.permanent = 0;
        g_app.pixelsPerWidthUnit = kDefaultPixelsPerWidthUnit;  // 64-pixel columns
    }
    void TearDown() override {
        g_app.fullScreen = 0;
        g_app.formulaBar.permanent = 0;
        DestroyWorkbookObject();
    }
    void Layout() { g_app.ComputeLayout(RECT{0, 0, 240, 300}, false); }
    Sheet* sheet_ = nullptr;
};

TEST_F(ScreenLayoutTest, HeadersFollowTheZoomAndVanishWithoutHeadingsOrInFullScreen) {
    struct Case {
        int zoom;
        bool headings, fullScreen, formulaBar;
        RECT cellArea, cornerBox;
    };
    const Case cases[] = {
        {100, true, false, false, {26, 14, 240, 300}, {0, 0, 26, 14}},
        {70, true, false, false, {18, 9, 240, 300}, {0, 0, 18, 9}},
        {150, true, false, false, {39, 21, 240, 300}, {0, 0, 39, 21}},
        // The permanent formula bar takes 17 pixels above the grid.
        {100, true, false, true, {26, 31, 240, 300}, {0, 17, 26, 31}},
        {100, false, false, false, {0, 0, 240, 300}, {0, 0, 0, 0}},
        {150, true, true, false, {0, 0, 240, 300}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        sheet_->zoom = c.zoom;
        sheet_->showHeadings = c.headings;
        g_app.fullScreen = c.fullScreen;
        g_app.formulaBar.permanent = c.formulaBar;
        Layout();
        EXPECT_TRUE(Same(g_app.cellArea, c.cellArea));
        EXPECT_TRUE(Same(g_app.cornerBox, c.cornerBox));
        EXPECT_TRUE(IsRectEmpty(&g_app.hScrollBarRect));
        EXPECT_TRUE(IsRectEmpty(&g_app.vScrollBarRect));
    }
}

TEST_F(ScreenLayoutTest, OutlineLevelsTakeTenPixelsALevelPlusTwo) {
    sheet_->rowOutlineLevels = 2;
    sheet_->columnOutlineLevels = 1;
    sheet_->zoom = 70;
    Layout();
    // 2 x 70 x 10 / 100 + 2 = 16 wide; 1 x 70 x 10 / 100 + 2 = 9 high.
    EXPECT_EQ(g_app.rowOutlineBar.right, 16);
    EXPECT_EQ(g_app.columnOutlineBar.bottom, 9);
    EXPECT_EQ(g_app.gridArea.left, 16);
    EXPECT_EQ(g_app.gridArea.top, 9);
    EXPECT_EQ(g_app.cellArea.left, 16 + 18);
    EXPECT_EQ(g_app.cellArea.top, 9 + 9);
}

TEST_F(ScreenLayoutTest, TheColumnUnderAnXWalksAcrossTheFrozenPanes) {
    Layout();  // cells from x 26, columns 64 wide
    sheet_->frozenColumns = 1;
    sheet_->frozenBlock = CellRange{0, 0, 0, 1};  // A:B stay
    sheet_->leftColumn = 6;
    struct Case {
        int x, column;
    };
    const Case cases[] = {{26, 0},           {26 + 63, 0},       {26 + 65, 1},      {26 + 128, 1},
                          {26 + 129, 6},     {26 + 192, 6},      {26 + 193, 7},     {20, 0}};
    for (const Case& c : cases) EXPECT_EQ(ColumnAtX(c.x), c.column) << "x " << c.x;
    POINT corner;
    CellTopLeft(corner, 7, 0);
    EXPECT_EQ(corner.x, 26 + 3 * 64);
    CellRef cell;
    g_app.CellAtPoint(POINT{26 + 200, 14 + 20}, cell);
    EXPECT_EQ(cell.column, 7);
    EXPECT_EQ(cell.row, 1);
    // 214 pixels of cells: A, B, G and part of H.
    EXPECT_EQ(LastVisibleColumn(), 7);
}

// A splitter of the test's own in place of the program's, with no main
// window, for the life of the object.
struct OwnSplitter {
    TabSplitter splitter;
    TabSplitter* saved = g_app.splitter;
    HWND savedWindow = g_app.mainWindow;
    OwnSplitter() {
        g_app.splitter = &splitter;
        g_app.mainWindow = nullptr;
    }
    ~OwnSplitter() {
        g_app.splitter = saved;
        g_app.mainWindow = savedWindow;
    }
};

TEST_F(ScreenLayoutTest, TheSplitterIsDraggedWithinItsBoundsAndTheStripStaysCollapsed) {
    OwnSplitter own;
    TabSplitter& splitter = own.splitter;
    Layout();
    struct Case {
        int x, left;
    };
    // x - 2, then at most the client's right - 47 and at least 32.
    const Case cases[] = {{100, 98}, {10, 32}, {1000, 240 - 47}, {35, 33}};
    for (const Case& c : cases) {
        splitter.Drag(0, c.x, 5);
        EXPECT_EQ(splitter.bounds.left, c.left) << "x " << c.x;
        EXPECT_EQ(splitter.bounds.right, splitter.bounds.left);
        EXPECT_TRUE(IsRectEmpty(&g_app.hScrollBarRect));
    }
}

// The stylus pressed on the splitter drags it: each move places it at x - 2
// and lays the strip out again; the stylus up ends the drag.
TEST_F(ScreenLayoutTest, TheStylusOnTheSplitterDragsIt) {
    OwnSplitter own;
    TabSplitter& splitter = own.splitter;
    Layout();
    // The layout leaves the splitter no room: give it a box off the grid.
    splitter.bounds = RECT{5000, 5000, 5010, 5010};
    OnStylusDown(g_app, 0, POINT{5004, 5004});
    EXPECT_EQ(g_app.dragMode, kDragSplitter);
    OnStylusMove(g_app, 0, POINT{100, 5004});
    EXPECT_EQ(splitter.bounds.left, 98);
    OnStylusMove(g_app, 0, POINT{10, 5004});
    EXPECT_EQ(splitter.bounds.left, 32) << "held at the strip's left limit";
    OnStylusUp(g_app, 0, POINT{10, 5004});
    EXPECT_EQ(g_app.dragMode, kDragNone);
    OnStylusMove(g_app, 0, POINT{150, 5004});
    EXPECT_EQ(splitter.bounds.left, 32) << "a move after the stylus is up drags nothing";
}

TEST_F(ScreenLayoutTest, TheScrollBarCodesMoveByLinesPagesAndToTheEnds) {
    Layout();
    // 286 pixels of rows hold 16 whole rows and part of a 17th: from row 10
    // the last one shown is row 26.
    g_app.vScrollBar = CreateWindowExW(0, L"SCROLLBAR", nullptr, SBS_VERT, 0, 0, 15, 100, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(g_app.vScrollBar, nullptr);
    struct Case {
        int code, position, from, to;
    };
    const Case cases[] = {
        {SB_LINEDOWN, 0, 10, 11}, {SB_LINEUP, 0, 10, 9},     {SB_LINEUP, 0, 0, 0},   {SB_PAGEDOWN, 0, 10, 26},
        {SB_PAGEUP, 0, 26, 10},   {SB_PAGEUP, 0, 5, 0},      {SB_TOP, 0, 10, 0},     {SB_BOTTOM, 0, 10, 65535},
        {SB_THUMBTRACK, 300, 10, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        sheet_->topRow = c.from;
        OnVScroll(c.code, c.position, g_app.vScrollBar);
        EXPECT_EQ(sheet_->topRow, c.to);
    }
    // With rows 1 to 4 frozen the scrolled part starts at row 5 at the least.
    sheet_->frozenRows = 1;
    sheet_->frozenBlock = CellRange{0, 0, 3, 0};
    sheet_->topRow = 6;
    OnVScroll(SB_TOP, 0, g_app.vScrollBar);
    EXPECT_EQ(sheet_->topRow, 4);
    DestroyWindow(g_app.vScrollBar);
    g_app.vScrollBar = nullptr;
}

}  // namespace
