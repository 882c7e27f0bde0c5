// The grid as the real main window paints it, read back pixel by pixel:
// column widths at a zoom, frozen rows, text flowing over empty neighbours,
// merged areas, the selection by inversion, incremental repaints against a
// full one, a scroll that paints only its band, and the sheet tab bar's hit
// test.
#include <windows.h>

#include <string>
#include <vector>

#include "actions/outline.h"
#include "actions/workbook_lifetime.h"
#include "model/cell_task_markup.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "platform/handheld_shell.h"
#include "shell/app.h"
#include "shell/grid_input.h"
#include "shell/grid_paint.h"
#include "shell/grid_view.h"
#include "shell/main_window.h"
#include "shell/screen_layout.h"
#include "shell/sheet_tab_bar.h"
#include "shell/startup.h"
#include "test_support.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(192, 192, 192);
constexpr COLORREF kBlack = RGB(0, 0, 0);
// At zoom 100 a default row is 255 twips, 17 pixels; the layout starts one
// pixel above the client, so the column headers end at y 13.
constexpr int kRow = 17;

// The client area as the window shows it.
struct Picture {
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;
    COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Picture Capture() {
    Picture picture;
    RECT client;
    GetClientRect(g_app.mainWindow, &client);
    picture.width = client.right;
    picture.height = client.bottom;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC window = GetDC(g_app.mainWindow);
    HDC memory = CreateCompatibleDC(window);
    HBITMAP bitmap = CreateDIBSection(window, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, picture.width, picture.height, window, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* source = static_cast<const uint32_t*>(bits);
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const uint32_t p = source[i];
        picture.pixels[i] = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(g_app.mainWindow, window);
    return picture;
}

std::string Hex(COLORREF c) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

// The rectangles the paints of the main window were given.
std::vector<RECT> g_paints;
void RecordingPaint(App& app, HDC dc, const RECT& area) {
    g_paints.push_back(area);
    PaintGrid(app, dc, area);
}

class GridPaintTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ResetProgramState();
        ASSERT_TRUE(InitInstance(g_app, GetModuleHandleW(nullptr), nullptr, L"", SW_SHOWNORMAL));
        ASSERT_NE(g_app.mainWindow, nullptr);
        // In a corner of the display and above every other window.
        SetWindowPos(g_app.mainWindow, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE);
        SetForegroundWindow(g_app.mainWindow);
        PumpMessagesUntilIdle(100, 3000);
    }
    static void TearDownTestSuite() {
        g_mainWindowHooks.paintGrid = PaintGrid;
        g_app.pixelsPerWidthUnit = kDefaultPixelsPerWidthUnit;
        if (g_app.mainWindow) DestroyWindow(g_app.mainWindow);
        PumpMessagesUntilIdle();
        UnregisterClassW(kMainWindowClass, GetModuleHandleW(nullptr));
        DestroyWorkbookObject();
    }
    void SetUp() override {
        CreateWorkbook(3, 0);
        g_app.formulaBar.permanent = 0;
        g_app.fullScreen = 0;
        g_app.pointing = 0;
        g_app.updateLock = 0;
        g_app.ResetViewForWorkbook();
        g_mainWindowHooks.paintGrid = RecordingPaint;
        sheet_ = g_workbook->activeSheet;
        Repaint();
        // Columns of 64 pixels with the digit width the paint measured.
        const double factor = g_app.pixelsPerWidthUnit;
        int32_t units = static_cast<int32_t>((columnWidth_ - 1.5) / factor);
        while (static_cast<int32_t>(units * factor + 1.5) < columnWidth_) ++units;
        for (Sheet* sheet : g_workbook->sheets) sheet->columns.SetDefaultWidth(units);
        ASSERT_EQ(sheet_->GetVisibleColumnWidthPixels(0, factor), columnWidth_);
        // The selection far below, off the screen, unless a test makes one.
        sheet_->selection.range = CellRange{500, 0, 500, 0};
        sheet_->selection.activeRow = 500;
        sheet_->selection.activeColumn = 0;
        Repaint();
    }
    void TearDown() override {
        g_mainWindowHooks.paintGrid = PaintGrid;
        ClearError();
    }

    // The whole window repainted now.
    void Repaint() {
        g_app.Relayout();
        UpdateWindow(g_app.mainWindow);
        PumpMessagesUntilIdle();
        g_paints.clear();
    }
    // A typed entry; the view then goes back to the top left, away from the
    // selection that the entry scrolled into view.
    void Enter(int column, int row, const wchar_t* text) {
        g_app.EnterCellText(column, row, text, XfRecord(g_workbook->xfs[0]));
        sheet_->topRow = 0;
        sheet_->leftColumn = 0;
    }
    // A format of its own for a cell: the default one changed by `change`.
    template <typename Change>
    void Format(int column, int row, Change change) {
        XfRecord format = g_workbook->xfs[0];
        change(format);
        const int32_t index = g_workbook->FindOrAddXf(format);
        ASSERT_GT(index, 0);
        sheet_->SetCellFormat(column, row, static_cast<int16_t>(index));
    }
    // Column and row edges at zoom 100, in window pixels.
    int Left(int column) const { return g_app.cellArea.left + column * columnWidth_; }
    int Top(int row) const { return g_app.cellArea.top + row * kRow; }
    int MiddleX(int column) const { return Left(column) + columnWidth_ / 2; }
    int MiddleY(int row) const { return Top(row) + kRow / 2; }

    Sheet* sheet_ = nullptr;
    int columnWidth_ = 64;
};

TEST_F(GridPaintTest, TheLayoutLeavesNoRoomForTheStripAndStartsAboveTheClient) {
    RECT client;
    GetClientRect(g_app.mainWindow, &client);
    EXPECT_EQ(g_app.gridArea.top, -1);
    // Down to the soft-key bar along the client's bottom.
    EXPECT_EQ(g_app.gridArea.bottom, client.bottom - kMenuBarHeight);
    EXPECT_EQ(g_app.gridArea.right, client.right);
    EXPECT_EQ(g_app.cellArea.left, 26);
    EXPECT_EQ(g_app.cellArea.top, 13);
    for (const RECT* r : {&g_app.hScrollBarRect, &g_app.vScrollBarRect, &g_app.tabScrollerRect, &g_app.tabStripRect,
                          &g_app.tabBar->bounds})
        EXPECT_TRUE(IsRectEmpty(r));
    // The splitter keeps its place two thirds across.
    EXPECT_EQ(g_app.splitter->bounds.left, 2 * client.right / 3 + 1);
    EXPECT_EQ(g_app.splitter->bounds.right, g_app.splitter->bounds.left);
}

TEST_F(GridPaintTest, AtZoomSeventyASixtyFourPixelColumnIsFortyFourWide) {
    for (Sheet* sheet : g_workbook->sheets) sheet->zoom = 70;
    Repaint();
    // Headers 26 x 70 / 100 = 18 wide, 14 x 70 / 100 = 9 high from y -1;
    // rows 17 x 70 / 100 = 11 high.
    ASSERT_EQ(g_app.cellArea.left, 18);
    ASSERT_EQ(g_app.cellArea.top, 8);
    const Picture picture = Capture();
    const int y = 8 + 11 + 5;  // inside the second row
    for (int x = 18; x < 18 + 3 * 44; ++x) {
        const bool gridline = x == 18 + 44 - 1 || x == 18 + 88 - 1 || x == 18 + 132 - 1;
        EXPECT_EQ(Hex(picture.At(x, y)), Hex(gridline ? kGrey : kWhite)) << "x " << x;
    }
    // The horizontal gridline at the bottom of the first row.
    EXPECT_EQ(Hex(picture.At(18 + 88 + 20, 8 + 11 - 1)), Hex(kGrey));
}

TEST_F(GridPaintTest, FrozenRowsStayAtTheTopAboveTheScrolledRows) {
    sheet_->frozenRows = 1;
    sheet_->frozenBlock = CellRange{0, 0, 2, 0};  // rows 1 to 3
    sheet_->topRow = 10;
    Repaint();
    const int top = g_app.cellArea.top;
    struct Case {
        int y;
        int row;
    };
    const Case cases[] = {{top, 0},           {top + kRow + 3, 1}, {top + 2 * kRow + 8, 2},
                          {top + 3 * kRow + 1, 10}, {top + 4 * kRow + 1, 11}};
    for (const Case& c : cases) EXPECT_EQ(RowAtY(c.y), c.row) << "y " << c.y;
    EXPECT_EQ(g_app.RowTop(10, false), top + 3 * kRow);
    // The freeze line is black across the cells, one pixel above row 11.
    const Picture picture = Capture();
    EXPECT_EQ(Hex(picture.At(MiddleX(2), top + 3 * kRow - 1)), Hex(kBlack));
    EXPECT_EQ(Hex(picture.At(MiddleX(2), top + 3 * kRow - 2)), Hex(kWhite));
}

TEST_F(GridPaintTest, ALongTextHidesTheGridlinesOfTheEmptyCellsItFlowsOver) {
    Enter(0, 0, L"A text long enough to cross two columns and more");
    Repaint();
    // Down the A|B and B|C edges of the first row (its bottom gridline
    // apart) no pixel is gridline grey; in the second row every one is.
    auto greyPixels = [](const Picture& picture, int x, int top) {
        int grey = 0;
        for (int y = top; y < top + kRow - 1; ++y) grey += picture.At(x, y) == kGrey;
        return grey;
    };
    Picture picture = Capture();
    EXPECT_EQ(greyPixels(picture, Left(1) - 1, Top(0)), 0);
    EXPECT_EQ(greyPixels(picture, Left(2) - 1, Top(0)), 0);
    EXPECT_EQ(greyPixels(picture, Left(1) - 1, Top(1)), kRow - 1);
    // A value in B1 cuts the text at the A|B edge.
    Enter(1, 0, L"7");
    Repaint();
    picture = Capture();
    EXPECT_EQ(greyPixels(picture, Left(1) - 1, Top(0)), kRow - 1);
}

TEST_F(GridPaintTest, AFilledMergedAreaHasNoGridlineInside) {
    g_workbook->palette[2] = RGB(20, 160, 90);
    for (int column = 1; column <= 2; ++column)
        for (int row = 1; row <= 2; ++row)
            Format(column, row, [](XfRecord& f) {
                f.SetFillPattern(1);
                f.SetPatternColor(kFirstPaletteColour + 2);
            });
    sheet_->mergedRanges.Add(CellRange{1, 1, 2, 2});  // B2:C3
    Repaint();
    const Picture picture = Capture();
    const COLORREF fill = RGB(20, 160, 90);
    // The inner column edge and the inner row edge, and the middle.
    EXPECT_EQ(Hex(picture.At(Left(2) - 1, MiddleY(1))), Hex(fill));
    EXPECT_EQ(Hex(picture.At(Left(2) - 1, MiddleY(2))), Hex(fill));
    EXPECT_EQ(Hex(picture.At(MiddleX(1), Top(2) - 1)), Hex(fill));
    EXPECT_EQ(Hex(picture.At(Left(2) - 1, Top(2) - 1)), Hex(fill));
    // Outside it the grid goes on.
    EXPECT_EQ(Hex(picture.At(Left(4) - 1, MiddleY(2))), Hex(kGrey));
}

TEST_F(GridPaintTest, ASelectionShowsInvertedWithTheActiveCellPlain) {
    g_app.SetSelection(PackCell(1, 1), PackCell(3, 3), &sheet_->selection, kExtendFromActive, false);
    sheet_->selection.activeRow = 1;
    sheet_->selection.activeColumn = 1;
    Repaint();
    const Picture picture = Capture();
    EXPECT_EQ(Hex(picture.At(MiddleX(1), MiddleY(1))), Hex(kWhite));  // B2, the active cell
    EXPECT_EQ(Hex(picture.At(MiddleX(2), MiddleY(2))), Hex(kBlack));  // C3
    EXPECT_EQ(Hex(picture.At(MiddleX(3), MiddleY(3))), Hex(kBlack));  // D4
    EXPECT_EQ(Hex(picture.At(MiddleX(1), MiddleY(3))), Hex(kBlack));  // B4
    EXPECT_EQ(Hex(picture.At(MiddleX(4), MiddleY(2))), Hex(kWhite));  // E3, outside
    // The 4-pixel frame around it, inverted over the white outside.
    EXPECT_EQ(Hex(picture.At(MiddleX(2), Top(1) - 2)), Hex(kBlack));
    EXPECT_EQ(Hex(picture.At(MiddleX(2), Top(1) - 3)), Hex(kWhite));
}

TEST_F(GridPaintTest, IncrementalRepaintsLeaveWhatAFullRepaintDraws) {
    Enter(0, 0, L"Heading text that flows");
    Enter(2, 3, L"42");
    Enter(0, 30, L"Far below");
    Format(1, 2, [](XfRecord& f) {
        f.SetFillPattern(1);
        f.SetPatternColor(kFirstPaletteColour + 5);
        f.SetBottomBorderStyle(1);
    });
    sheet_->mergedRanges.Add(CellRange{5, 1, 6, 2});
    Repaint();
    // Moves of the active cell (flag 4), an extension, a move inside the
    // selection, and scrolls of a few rows and a column (flag 0x10).
    g_app.MoveActiveCell(1, 1, kExtendNone, false);
    g_app.MoveActiveCell(2, 1, kExtendNone, false);
    g_app.MoveActiveCell(3, 4, kExtendFromActive, false);
    sheet_->selection.activeRow = 3;
    g_app.InvalidateView(kRedrawSelection);
    g_app.ScrollTo(0, 3);
    g_app.ScrollTo(1, 3);
    g_app.MoveActiveCell(2, 5, kExtendNone, false);
    g_app.ScrollTo(1, 1);
    PumpMessagesUntilIdle();
    ASSERT_FALSE(g_paints.empty());
    const Picture incremental = Capture();
    g_app.InvalidateView(kRedrawAll);
    PumpMessagesUntilIdle();
    const Picture full = Capture();
    ASSERT_EQ(incremental.pixels.size(), full.pixels.size());
    int differing = 0;
    for (int y = 0; y < full.height; ++y)
        for (int x = 0; x < full.width; ++x)
            if (incremental.At(x, y) != full.At(x, y) && ++differing <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << Hex(incremental.At(x, y)) << " after the steps, "
                              << Hex(full.At(x, y)) << " repainted";
    EXPECT_EQ(differing, 0);
}

TEST_F(GridPaintTest, APageDownPaintsOnlyTheExposedBand) {
    for (int row = 0; row < 80; ++row) Enter(0, row, std::to_wstring(row + 1).c_str());
    Repaint();
    const int last = LastVisibleRow();
    const int shownBefore = VisibleRowCount(0);
    ASSERT_GT(last, 10);
    OnVScroll(SB_PAGEDOWN, 0, g_app.vScrollBar);
    PumpMessagesUntilIdle();
    // The last row partly shown becomes the top row; what stays on screen
    // moves up by the rows scrolled and only the band below is painted,
    // 5 pixels more than the scroll exposed.
    EXPECT_EQ(sheet_->topRow, last);
    ASSERT_LT(last, shownBefore);
    ASSERT_EQ(g_paints.size(), 1u);
    const int moved = last * kRow;
    const RECT& band = g_paints[0];
    EXPECT_EQ(band.left, g_app.rowHeaders.left);
    EXPECT_EQ(band.right, g_app.cellArea.right);
    EXPECT_EQ(band.bottom, g_app.cellArea.bottom);
    EXPECT_EQ(band.top, g_app.cellArea.bottom - moved - 5);
    // The moved rows and the painted band make the same picture as a full paint.
    const Picture scrolled = Capture();
    g_app.InvalidateView(kRedrawAll);
    PumpMessagesUntilIdle();
    const Picture full = Capture();
    int differing = 0;
    for (size_t i = 0; i < full.pixels.size(); ++i) differing += scrolled.pixels[i] != full.pixels[i];
    EXPECT_EQ(differing, 0);
}

TEST_F(GridPaintTest, AFillColourBelowThePaletteAndBadIndexesPaintWithTheDefaults) {
    Enter(1, 1, L"5");
    Enter(1, 3, L"5");
    // A pattern colour of 3 names no palette entry: the cell stays white.
    Format(1, 5, [](XfRecord& f) {
        f.SetFillPattern(1);
        f.SetPatternColor(3);
    });
    // A font index past the font pool and a cell format past the format pool.
    Format(1, 3, [](XfRecord& f) { f.font = 900; });
    Cell cell;
    sheet_->GetCell(1, 1, cell);
    cell.format = 4000;
    sheet_->SetCell(1, 1, cell);
    Repaint();
    const Picture picture = Capture();
    EXPECT_EQ(Hex(picture.At(MiddleX(1), MiddleY(5))), Hex(kWhite));
    // Both 5s look like a 5 in the default format in a cell of its own.
    Enter(1, 7, L"5");
    Repaint();
    const Picture again = Capture();
    for (int dy = 0; dy < kRow; ++dy)
        for (int dx = 0; dx < columnWidth_; ++dx) {
            const COLORREF expected = again.At(Left(1) + dx, Top(7) + dy);
            ASSERT_EQ(again.At(Left(1) + dx, Top(1) + dy), expected) << dx << "," << dy;
            ASSERT_EQ(again.At(Left(1) + dx, Top(3) + dy), expected) << dx << "," << dy;
        }
}

// The columns of a cell's pixels that hold something darker than the
// gridlines: where its text stands.
std::vector<int> InkColumns(const Picture& picture, int left, int top, int width, int height) {
    std::vector<int> columns;
    for (int dx = 0; dx < width; ++dx)
        for (int dy = 0; dy < height; ++dy) {
            const COLORREF c = picture.At(left + dx, top + dy);
            if (GetRValue(c) < 128 && GetGValue(c) < 128 && GetBValue(c) < 128) {
                columns.push_back(dx);
                break;
            }
        }
    return columns;
}

TEST_F(GridPaintTest, HiddenZeroValuesDrawNothingButATextZeroStays) {
    sheet_->showZeroValues = 0;
    Enter(1, 1, L"0");
    Enter(1, 2, L"0:00");
    Cell text;
    CellValue::SetString(text.value, L"0");
    sheet_->SetCell(1, 3, text);
    Repaint();
    const Picture picture = Capture();
    EXPECT_TRUE(InkColumns(picture, Left(1), Top(1), columnWidth_ - 1, kRow - 1).empty());
    EXPECT_TRUE(InkColumns(picture, Left(1), Top(2), columnWidth_ - 1, kRow - 1).empty());
    EXPECT_FALSE(InkColumns(picture, Left(1), Top(3), columnWidth_ - 1, kRow - 1).empty());
}

TEST_F(GridPaintTest, FillAlignmentRepeatsTheTextAcrossTheCell) {
    Cell text;
    CellValue::SetString(text.value, L"ab");
    sheet_->SetCell(1, 1, text);
    CellValue::SetString(text.value, L"ab");
    sheet_->SetCell(1, 2, text);
    Format(1, 2, [](XfRecord& f) { f.SetHorizontalAlignment(4); });
    Repaint();
    const Picture picture = Capture();
    const std::vector<int> once = InkColumns(picture, Left(1), Top(1), columnWidth_ - 1, kRow - 1);
    const std::vector<int> repeated = InkColumns(picture, Left(1), Top(2), columnWidth_ - 1, kRow - 1);
    ASSERT_FALSE(once.empty());
    ASSERT_FALSE(repeated.empty());
    // Both start at the left margin; the repeats reach past the cell's middle.
    EXPECT_EQ(repeated.front(), once.front());
    EXPECT_LT(once.back(), columnWidth_ / 2);
    EXPECT_GT(repeated.back(), columnWidth_ / 2);
    EXPECT_GE(repeated.size(), 2 * once.size());
}

TEST_F(GridPaintTest, WrappedTextBreaksIntoLinesInsideItsCell) {
    sheet_->SetRowHeight(1, 4 * 255, true);  // four default rows: 68 pixels
    Cell text;
    CellValue::SetString(text.value, L"one two three four five six");
    sheet_->SetCell(1, 1, text);
    Format(1, 1, [](XfRecord& f) {
        f.SetWrapText(true);
        f.SetVerticalAlignment(0);
    });
    Repaint();
    const Picture picture = Capture();
    const int height = 4 * kRow;
    // Bands of rows with ink, separated by blank rows: one per line.
    int bands = 0;
    bool inBand = false;
    for (int dy = 0; dy < height - 1; ++dy) {
        bool ink = false;
        for (int dx = 0; dx < columnWidth_ - 1 && !ink; ++dx) {
            const COLORREF c = picture.At(Left(1) + dx, Top(1) + dy);
            ink = GetRValue(c) < 128 && GetGValue(c) < 128 && GetBValue(c) < 128;
        }
        if (ink && !inBand) ++bands;
        inBand = ink;
    }
    EXPECT_GE(bands, 2);
    // Nothing flows out of a wrapped cell.
    EXPECT_TRUE(InkColumns(picture, Left(2), Top(1), columnWidth_ - 1, height - 1).empty());
}

TEST_F(GridPaintTest, GroupedRowsShowLevelButtonsAMinusBoxAndABracket) {
    for (int row = 1; row <= 3; ++row) sheet_->SetRowOutlineLevel(row, 1);  // rows 2-4
    sheet_->rowOutlineLevels = 2;
    Repaint();
    // Two levels: a bar 2 x 10 + 2 wide left of the row headers.
    ASSERT_EQ(g_app.rowOutlineBar.right, 22);
    ASSERT_EQ(g_app.cellArea.left, 22 + 26);
    const Picture picture = Capture();
    // Buttons 1 and 2, 10 pixels square, from (1, 0) beside the column headers.
    EXPECT_EQ(Hex(picture.At(2, 1)), Hex(kGrey));
    EXPECT_EQ(Hex(picture.At(10, 5)), Hex(kBlack));  // button 1's right edge
    EXPECT_EQ(Hex(picture.At(12, 1)), Hex(kGrey));
    // The dots of level 1 at x 10 + 5 + 1 in rows 2 to 4, none in row 1.
    for (int row = 1; row <= 3; ++row) EXPECT_EQ(Hex(picture.At(16, MiddleY(row))), Hex(kBlack)) << row;
    EXPECT_NE(Hex(picture.At(16, MiddleY(0))), Hex(kBlack));
    // Row 5's box, 10 square at x 1, 3 pixels down its row: frame, minus,
    // and white above the minus.
    const int box = Top(4) + (kRow - 10) / 2;
    EXPECT_EQ(Hex(picture.At(1, box + 4)), Hex(kBlack));
    EXPECT_EQ(Hex(picture.At(5, box + 5)), Hex(kBlack));
    EXPECT_EQ(Hex(picture.At(5, box + 3)), Hex(kWhite));
    // The bracket up from the box to row 2, 2 pixels wide at x 3.
    EXPECT_EQ(Hex(picture.At(3, MiddleY(2))), Hex(kBlack));
    EXPECT_EQ(Hex(picture.At(4, MiddleY(2))), Hex(kBlack));
    EXPECT_NE(Hex(picture.At(3, MiddleY(0))), Hex(kBlack));
}

TEST_F(GridPaintTest, ACellTaskShowsItsIconAtTheCellsRightEdge) {
    wchar_t markup[64];
    FormatCellTaskText(markup, 64, L"", L"Beep()", 1);
    Cell cell;
    CellValue::SetString(cell.value, markup);
    sheet_->SetCell(1, 1, cell);
    Repaint();
    const Picture picture = Capture();
    // The 16 by 15 bitmap at (right - 16, top): not all of it white; the
    // rest of the cell is, its shown text being empty.
    int coloured = 0;
    for (int dy = 0; dy < 15; ++dy)
        for (int dx = 0; dx < 16; ++dx) coloured += picture.At(Left(2) - 16 + dx, Top(1) + dy) != kWhite;
    EXPECT_GT(coloured, 20);
    EXPECT_TRUE(InkColumns(picture, Left(1), Top(1), columnWidth_ - 17, kRow - 1).empty());
}

TEST_F(GridPaintTest, AWholeColumnSelectionShowsItsHeaderInverted) {
    sheet_->selection.activeColumn = 2;
    SelectFromCell(g_app, PackCell(2, 0), &sheet_->selection, kExtendColumns, false);
    ASSERT_TRUE(sheet_->selection.range.Equals(CellRange{0, 2, 65535, 2}));
    PumpMessagesUntilIdle();
    const Picture picture = Capture();
    // Near the left edge of the faces, clear of the letters.
    EXPECT_EQ(Hex(picture.At(Left(2) + 2, 4)), Hex(RGB(63, 63, 63)));
    EXPECT_EQ(Hex(picture.At(Left(1) + 2, 4)), Hex(kGrey));
    EXPECT_EQ(Hex(picture.At(Left(3) + 2, 4)), Hex(kGrey));
}

// --- Outline bars at other zooms, their taps, the task icon, the menu bar's height ----------

TEST_F(GridPaintTest, AtZoomSeventyTheLevelButtonsAreSevenPixelsSquare) {
    for (Sheet* sheet : g_workbook->sheets) sheet->zoom = 70;
    for (int row = 1; row <= 3; ++row) sheet_->SetRowOutlineLevel(row, 1);
    sheet_->rowOutlineLevels = 2;
    Repaint();
    // Two levels of 70 x 10 / 100 = 7 pixels, plus 2.
    ASSERT_EQ(g_app.rowOutlineBar.right, 16);
    const Picture picture = Capture();
    // Button 1 from (1, 0) to (7, 6): grey inside, black right and bottom edges.
    EXPECT_EQ(Hex(picture.At(2, 1)), Hex(kGrey));
    EXPECT_EQ(Hex(picture.At(7, 2)), Hex(kBlack));
    EXPECT_EQ(Hex(picture.At(2, 6)), Hex(kBlack));
    EXPECT_NE(Hex(picture.At(2, 7)), Hex(kBlack));
    // Button 2 starts at x 8.
    EXPECT_EQ(Hex(picture.At(9, 1)), Hex(kGrey));
    EXPECT_EQ(Hex(picture.At(14, 2)), Hex(kBlack));
    // Row 5's box: 7 square at x 1, (11 - 7) / 2 down its row, with its minus
    // from x 3 three pixels long through its middle.
    const int box = g_app.cellArea.top + 4 * 11 + 2;
    EXPECT_EQ(Hex(picture.At(1, box + 1)), Hex(kBlack));
    EXPECT_EQ(Hex(picture.At(4, box + 3)), Hex(kBlack));
    EXPECT_EQ(Hex(picture.At(4, box + 1)), Hex(kWhite));
}

TEST_F(GridPaintTest, AtZoomFortyAPlusBoxStillDiffersFromAMinusBox) {
    for (Sheet* sheet : g_workbook->sheets) sheet->zoom = 40;
    for (int row = 1; row <= 3; ++row) sheet_->SetRowOutlineLevel(row, 1);
    sheet_->rowOutlineLevels = 2;
    // Rows 6 17 x 40 / 100 = 6 high; boxes of 4, one pixel down their row.
    Repaint();
    const int shownBox = g_app.cellArea.top + 4 * 6 + 1;
    const Picture shown = Capture();
    for (int row = 1; row <= 3; ++row) sheet_->SetRowHidden(row, true);
    Repaint();
    const int hiddenBox = g_app.cellArea.top + 6 + 1;
    const Picture hidden = Capture();
    // The upright of the plus at x 1 + 4 / 2, one pixel into the box; the
    // minus box is white there.
    EXPECT_EQ(Hex(hidden.At(3, hiddenBox + 1)), Hex(kBlack));
    EXPECT_EQ(Hex(shown.At(3, shownBox + 1)), Hex(kWhite));
    // Both have their bar across the middle.
    EXPECT_EQ(Hex(hidden.At(2, hiddenBox + 2)), Hex(kBlack));
    EXPECT_EQ(Hex(shown.At(2, shownBox + 2)), Hex(kBlack));
}

TEST_F(GridPaintTest, TapsOnTheRowBarShowLevelsAndTheSummaryBoxHidesAndShowsItsGroup) {
    sheet_->selection.range = CellRange{1, 0, 3, static_cast<int16_t>(kLastColumn)};  // rows 2-4
    ASSERT_TRUE(PushOutlineLevelCommand(true, false, false));
    Repaint();
    ASSERT_EQ(g_app.rowOutlineBar.right, 22);
    auto tap = [](int x, int y) {
        OnStylusDown(g_app, 0, POINT{x, y});
        OnStylusUp(g_app, 0, POINT{x, y});
    };
    auto hidden = [&] {
        std::string rows;
        for (int row = 0; row < 6; ++row) rows += sheet_->IsRowHidden(row) ? 'H' : '-';
        return rows;
    };
    // Button 1 (x 1-10, y 0-9 beside the column headers) hides the group,
    // button 2 shows it.
    tap(6, 5);
    EXPECT_EQ(hidden(), "-HHH--");
    EXPECT_STREQ(g_app.undoHistory.GetUndoDescription(), L"Show Levels");
    tap(16, 5);
    EXPECT_EQ(hidden(), "------");
    // Row 5's "-" box (x 1-10, 3 pixels down the row) hides rows 2-4; its
    // "+" box, now right below row 1, shows them again.
    Repaint();
    tap(6, Top(4) + 3 + 5);
    EXPECT_EQ(hidden(), "-HHH--");
    EXPECT_STREQ(g_app.undoHistory.GetUndoDescription(), L"Hide Detail");
    Repaint();
    tap(6, Top(1) + 3 + 5);
    EXPECT_EQ(hidden(), "------");
    EXPECT_STREQ(g_app.undoHistory.GetUndoDescription(), L"Show Detail");
    // Beside the box, in the level-2 column, or on a row that sums nothing:
    // nothing.
    Repaint();
    tap(16, Top(4) + 3 + 5);
    tap(6, Top(4) + 1);
    tap(6, Top(2) + 8);
    EXPECT_EQ(hidden(), "------");
    EXPECT_STREQ(g_app.undoHistory.GetUndoDescription(), L"Show Detail");
}

TEST_F(GridPaintTest, TapsOnTheColumnBarShowLevelsAndHideTheGroupOfASummaryColumn) {
    sheet_->selection.range = CellRange{0, 1, static_cast<uint16_t>(kLastRow), 2};  // columns B:C
    ASSERT_TRUE(PushOutlineLevelCommand(false, true, false));
    Repaint();
    // Two levels: a bar 22 high from y -1 above the column headers.
    ASSERT_EQ(g_app.columnOutlineBar.bottom, 21);
    auto tap = [](int x, int y) {
        OnStylusDown(g_app, 0, POINT{x, y});
        OnStylusUp(g_app, 0, POINT{x, y});
    };
    auto hidden = [&] {
        std::string columns;
        for (int column = 0; column < 5; ++column) columns += sheet_->columns.IsHidden(column) ? 'H' : '-';
        return columns;
    };
    // Button 1 (y 0-9 left of the row headers) hides B and C; button 2 shows them.
    tap(5, 5);
    EXPECT_EQ(hidden(), "-HH--");
    tap(5, 15);
    EXPECT_EQ(hidden(), "-----");
    // Column D's "-" box: 10 wide in the middle of the column, in the
    // level-1 band at the top of the bar.
    tap(Left(3) + (columnWidth_ - 10) / 2 + 5, 5);
    EXPECT_EQ(hidden(), "-HH--");
    EXPECT_STREQ(g_app.undoHistory.GetUndoDescription(), L"Hide Detail");
}

TEST_F(GridPaintTest, TheTaskIconIsHitOnlyInItsCorner) {
    wchar_t markup[64];
    FormatCellTaskText(markup, 64, L"", L"Beep()", 1);
    Cell cell;
    CellValue::SetString(cell.value, markup);
    sheet_->SetCell(1, 1, cell);
    Repaint();
    // 16 pixels in from the right edge of B2, 16 down from its top.
    EXPECT_TRUE(TaskIconHit(g_app, POINT{Left(2) - 8, Top(1) + 8}));
    EXPECT_TRUE(TaskIconHit(g_app, POINT{Left(2) - 16, Top(1) + 16}));
    EXPECT_FALSE(TaskIconHit(g_app, POINT{Left(2) - 17, Top(1) + 8}));
    EXPECT_FALSE(TaskIconHit(g_app, POINT{Left(1) + 5, Top(1) + 8}));
    // A cell without a task has no icon to hit.
    EXPECT_FALSE(TaskIconHit(g_app, POINT{Left(3) - 8, Top(1) + 8}));
}

TEST_F(GridPaintTest, AMenuBarHeightChangeRepaintsAndPutsTheScrollBarBack) {
    ASSERT_NE(g_app.vScrollBar, nullptr);
    MoveWindow(g_app.vScrollBar, 100, 100, 30, 40, FALSE);
    g_paints.clear();
    NMHDR notice = {g_app.menuBar, 0, static_cast<UINT>(-831)};
    SendMessageW(g_app.mainWindow, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notice));
    PumpMessagesUntilIdle();
    RECT placed;
    GetWindowRect(g_app.vScrollBar, &placed);
    MapWindowPoints(nullptr, g_app.mainWindow, reinterpret_cast<POINT*>(&placed), 2);
    const RECT& r = g_app.vScrollBarRect;
    EXPECT_EQ(placed.left, r.left);
    EXPECT_EQ(placed.top, r.top);
    EXPECT_EQ(placed.right - placed.left, 15);
    EXPECT_EQ(placed.bottom - placed.top, r.bottom - r.top);
    // The grid painted again, all of it.
    bool whole = false;
    for (const RECT& paint : g_paints) {
        RECT both;
        UnionRect(&both, &paint, &g_app.cellArea);
        whole = whole || EqualRect(&both, &paint);
    }
    EXPECT_TRUE(whole);
    // Any other notification leaves the scroll bar where it is.
    MoveWindow(g_app.vScrollBar, 100, 100, 30, 40, FALSE);
    notice.code = static_cast<UINT>(-830);
    SendMessageW(g_app.mainWindow, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notice));
    GetWindowRect(g_app.vScrollBar, &placed);
    EXPECT_EQ(placed.right - placed.left, 30);
}

// --- The sheet tab bar, called directly --------------------------------------------------------

TEST(SheetTabBarTest, TheHitTestFindsEachTabBetweenItsSlantedEdges) {
    ResetProgramState();
    CreateWorkbook(3, 0);
    SheetTabBar bar;
    bar.bounds = RECT{27, 100, 400, 115};
    bar.RemoveAllTabs();
    const int widths[3] = {40, 50, 60};
    for (int i = 0; i < 3; ++i) bar.AddTab(false, g_workbook->sheets[i], widths[i]);
    ASSERT_EQ(bar.tabCount, 3);
    EXPECT_EQ(bar.activeIndex, 2);  // appending activates
    // Each tab advances by the slant and its width: 47, then 57, then 67.
    struct Case {
        int x;
        int tab;
    };
    const Case cases[] = {{28, 0}, {27 + 47, 0}, {27 + 48, 1}, {27 + 47 + 30, 1}, {27 + 104, 1},
                          {27 + 105, 2}, {27 + 171, 2}, {27 + 172, -1}};
    for (const Case& c : cases) EXPECT_EQ(bar.TabAtX(c.x), c.tab) << "x " << c.x;
    EXPECT_EQ(bar.GetTab(bar.TabAtX(27 + 47 + 30))->sheet, g_workbook->sheets[1]);
    EXPECT_EQ(bar.TabOffset(2), 47 + 57);

    // A tap there activates sheet 2 and leaves it the only selected tab.
    bar.Tap(0, 27 + 47 + 30, 105);
    EXPECT_EQ(bar.activeIndex, 1);
    EXPECT_EQ(g_workbook->activeSheet, g_workbook->sheets[1]);
    EXPECT_EQ(g_workbook->sheets[1]->tabState, 1);
    EXPECT_EQ(g_workbook->sheets[2]->tabState, 0);
    // Shift selects from the tapped tab towards the active one.
    bar.Tap(kTapShift, 28, 105);
    EXPECT_EQ(bar.GetTab(0)->selected, 1);
    EXPECT_EQ(bar.GetTab(1)->selected, 0);
    EXPECT_EQ(g_workbook->sheets[1]->tabState, 1);
    // Ctrl toggles one tab alone.
    bar.Tap(kTapControl, 27 + 105 + 10, 105);
    EXPECT_EQ(bar.GetTab(2)->selected, 1);
    EXPECT_EQ(g_workbook->activeSheet, g_workbook->sheets[1]);
    // A plain tap clears the selection and activates the tapped tab.
    bar.Tap(0, 28, 105);
    EXPECT_EQ(bar.activeIndex, 0);
    EXPECT_EQ(bar.GetTab(2)->selected, 0);
    EXPECT_EQ(g_workbook->activeSheet, g_workbook->sheets[0]);
    // A tab added at the active one goes before it and takes its place.
    bar.SelectTab(1, true);
    bar.AddTab(true, g_workbook->sheets[2], 30);
    ASSERT_EQ(bar.tabCount, 4);
    EXPECT_EQ(bar.activeIndex, 1);
    EXPECT_EQ(bar.GetTab(1)->sheet, g_workbook->sheets[2]);
    EXPECT_EQ(bar.GetTab(2)->sheet, g_workbook->sheets[1]);
    DestroyWorkbookObject();
}

TEST(SheetTabBarTest, ThePaintDrawsTheTopLineAndJoinsTheActiveTabToTheGrid) {
    ResetProgramState();
    CreateWorkbook(3, 0);
    SheetTabBar bar;
    bar.bounds = RECT{0, 0, 300, 15};
    bar.RemoveAllTabs();
    for (int i = 0; i < 3; ++i) bar.AddTab(false, g_workbook->sheets[i], 40);
    bar.SelectTab(1, true);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 300, 15);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all = {0, 0, 300, 15};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_TRUE(bar.PaintIfVisible(dc, all));
    // Past the tabs the top line is black; over the active tab (47 to 47 +
    // 54) it has the window colour; the inactive tabs are filled with the
    // face colour.
    EXPECT_EQ(GetPixel(dc, 250, 0), kBlack);
    EXPECT_EQ(GetPixel(dc, 47 + 27, 0), g_tabBarGdi.windowColour);
    EXPECT_EQ(GetPixel(dc, 47 + 47 + 27, 0), kBlack);
    EXPECT_EQ(GetPixel(dc, 20, 3), g_tabBarGdi.faceColour);
    EXPECT_FALSE(bar.PaintIfVisible(dc, RECT{0, 20, 300, 40}));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    DestroyWorkbookObject();
}

TEST(SheetTabBarTest, ScrollingStopsWhenTheLastTabIsFullyShown) {
    ResetProgramState();
    CreateWorkbook(3, 0);
    SheetTabBar bar;
    bar.bounds = RECT{0, 0, 120, 15};
    bar.RemoveAllTabs();
    for (int i = 0; i < 3; ++i) bar.AddTab(false, g_workbook->sheets[i], 40);
    bar.firstShown = 0;
    // From tab 1, 47 + 40 + 14 = 101 < 120 holds tabs 1 and 2: no further.
    for (int i = 0; i < 4; ++i) bar.Scroll(SB_THUMBPOSITION, 2);
    EXPECT_EQ(bar.firstShown, 1);
    for (int i = 0; i < 4; ++i) bar.Scroll(SB_THUMBPOSITION, 0);
    EXPECT_EQ(bar.firstShown, 0);
    // A tap within the slant of the left edge means the tab before the first shown.
    bar.firstShown = 1;
    bar.Tap(0, 3, 5);
    EXPECT_EQ(bar.activeIndex, 0);
    DestroyWorkbookObject();
}

}  // namespace
