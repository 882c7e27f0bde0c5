// The screen layout of the main window, the scroll-bar handlers and the
// view of a workbook after New and Open.
#include "shell/screen_layout.h"

#include <algorithm>
#include <commctrl.h>

#include "actions/workbook_lifetime.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "platform/handheld_shell.h"
#include "shell/grid_paint.h"
#include "shell/grid_view.h"
#include "shell/main_window.h"
#include "shell/menu_bars.h"
#include "shell/sheet_tab_bar.h"

namespace {

// Height of the strip of tabs and scroll bars along the client bottom.
constexpr int32_t kStripHeight = 15;
// Width and height of the header strips at zoom 100.
constexpr int32_t kRowHeaderWidth = 26;
constexpr int32_t kColumnHeaderHeight = 14;
// Parts of the bottom strip in pixels, not scaled by zoom: the tab scroller at the left end, and
// the splitter between the tabs and the horizontal scroll bar.
constexpr int32_t kTabScrollerWidth = 27;
constexpr int32_t kSplitterWidth = 4;
// Pixels of outline bar per level at zoom 100.
constexpr int32_t kOutlineLevelPixels = 10;

// Null without a workbook as well as without an active sheet, so callers test the result once.
Sheet* ActiveSheet() { return g_workbook ? g_workbook->activeSheet : nullptr; }

void SetEmpty(RECT& r) { r = RECT{0, 0, 0, 0}; }

// The position of a sheet among the shown sheets: its tab.
int32_t TabPosition(const Workbook& book, int32_t sheetIndex) {
    // With sheets shown, hidden, shown, index 2 gives position 1. The sheet's own visibility is
    // not tested: for a hidden sheet the result is the number of shown sheets before it.
    int32_t position = 0;
    for (int32_t i = 0; i < sheetIndex && i < book.GetSheetCount(); ++i)
        if (book.sheets[i]->visibility == kSheetShown) ++position;
    return position;
}

// Adds the tabs in sheet order and skips hidden sheets, which is the numbering TabPosition counts
// by; the two must agree. No tab is selected here, that is left to the caller.
void RebuildTabs(Workbook& book) {
    SheetTabBar* bar = g_app.tabBar;
    if (!bar) return;
    bar->RemoveAllTabs();
    for (int32_t i = 0; i < book.GetSheetCount(); ++i)
        if (book.sheets[i]->visibility == kSheetShown) bar->AddTab(false, book.sheets[i], -1);
}

void RebuildTabsAndSelectFirst(Workbook& book) {
    RebuildTabs(book);
    if (g_app.tabBar) g_app.tabBar->SelectTab(0, true);
}

// A null child is skipped, so the layout can run before the controls exist and after
// ForgetGridWindows.
void MoveChild(HWND child, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (child) MoveWindow(child, x, y, width, height, TRUE);
}

}  // namespace

// In pixels, whatever the zoom. ComputeLayout starts the grid this far down and the main window
// puts the bar in the same band, so both must use this value.
int32_t FormulaBarHeight() { return 17; }

// --- Layout ------------------------------------------------------------------------------

void App::ComputeLayout(const RECT& client, bool splitterMoved) {
    const Sheet* sheet = ActiveSheet();
    // Moving the splitter changes only the bottom strip; the grid, outline and header rectangles
    // of the last full pass are kept.
    if (!splitterMoved) {
        gridArea = client;
        if (formulaBar.permanent) gridArea.top = client.top + FormulaBarHeight();
        // Taken before the outline bars are cut off, so the strip below spans the full width under
        // them.
        clientArea = gridArea;
        if (outlineSymbols && sheet) {
            rowOutlineBar = gridArea;
            columnOutlineBar = gridArea;
            // Two levels at zoom 150 give 2 * 150 * 10 / 100 + 2 = 32 pixels. Multiplying before
            // dividing keeps the integer result exact to the pixel; no levels give no bar at all,
            // not the 2 extra pixels.
            const int32_t w = sheet->rowOutlineLevels > 0
                                  ? sheet->rowOutlineLevels * sheet->zoom * kOutlineLevelPixels / 100 + 2
                                  : 0;
            const int32_t h = sheet->columnOutlineLevels > 0
                                  ? sheet->columnOutlineLevels * sheet->zoom * kOutlineLevelPixels / 100 + 2
                                  : 0;
            rowOutlineBar.right = rowOutlineBar.left + w;
            columnOutlineBar.bottom = columnOutlineBar.top + h;
            gridArea.left = rowOutlineBar.right;
            gridArea.top = columnOutlineBar.bottom;
        }
        if (sheet && sheet->showHeadings && !fullScreen) {
            // The headings lie inside gridArea, which is not reduced for them; only cellArea, at
            // the end, leaves them out.
            cornerBox = RECT{gridArea.left, gridArea.top, gridArea.left + ZoomWidth(kRowHeaderWidth),
                             gridArea.top + ZoomHeight(kColumnHeaderHeight)};
            columnHeaders = RECT{cornerBox.right, gridArea.top, gridArea.right, cornerBox.bottom};
            rowHeaders = RECT{gridArea.left, cornerBox.bottom, cornerBox.right, gridArea.bottom};
        } else {
            // Without headings the rectangles are empty but stand at the grid's corner, so
            // cornerBox.right and cornerBox.bottom still tell where the cells begin.
            cornerBox = RECT{gridArea.left, gridArea.top, gridArea.left, gridArea.top};
            columnHeaders = cornerBox;
            rowHeaders = cornerBox;
        }
    }

    const bool tabsShown = g_workbook && g_workbook->showSheetTabs && !fullScreen;
    RECT* tabBounds = tabBar ? &tabBar->bounds : nullptr;
    RECT* splitterBounds = splitter ? &splitter->bounds : nullptr;
    if (!tabsShown) {
        // Only the width collapses. The left edge is the splitter's remembered position, which the
        // next layout with tabs starts from.
        if (splitterBounds) splitterBounds->right = splitterBounds->left;
        SetEmpty(tabScrollerRect);
        if (tabBounds) SetEmpty(*tabBounds);
        SetEmpty(tabStripRect);
    }
    // Full screen has no scroll bars and no headings, so the cells take the whole grid area and
    // the strip is not laid out.
    if (fullScreen) {
        SetEmpty(hScrollBarRect);
        SetEmpty(vScrollBarRect);
        cellArea = gridArea;
        return;
    }
    const int32_t y0 = clientArea.bottom - kStripHeight;
    const int32_t bottom = clientArea.bottom;
    if (tabsShown) {
        RECT split = splitterBounds ? *splitterBounds : RECT{};
        if (splitterMoved) {
            // The right limit comes first so that the left one wins in a narrow window: with a
            // right edge of 240 the splitter stops at 193, with 60 the first line gives 13 and the
            // second raises it to 32.
            split.left = std::min<LONG>(split.left, clientArea.right - 47);
            split.left = std::max<LONG>(split.left, 32);
        }
        // Rebuilt from its left edge alone, since its width may have been collapsed by an earlier
        // pass.
        split = RECT{split.left, y0, split.left + kSplitterWidth, bottom};
        if (splitterBounds) *splitterBounds = split;
        tabScrollerRect = RECT{clientArea.left, y0, clientArea.left + kTabScrollerWidth, bottom};
        if (tabBounds) *tabBounds = RECT{clientArea.left + kTabScrollerWidth, y0, split.left, bottom};
        hScrollBarRect = RECT{split.right, y0, clientArea.right, bottom};
        tabStripRect = RECT{clientArea.left, y0, clientArea.right, bottom};
    } else {
        hScrollBarRect = RECT{clientArea.left, y0, clientArea.right, bottom};
    }
    vScrollBarRect = RECT{clientArea.right - 15, clientArea.top - 1, clientArea.right, y0 + 1};

    // This program shows no strip: every part of it collapses, and the grid
    // keeps the whole client area down to its bottom and right edge.
    if (splitterBounds) splitterBounds->right = splitterBounds->left;
    SetEmpty(tabScrollerRect);
    if (tabBounds) SetEmpty(*tabBounds);
    SetEmpty(tabStripRect);
    SetEmpty(hScrollBarRect);
    SetEmpty(vScrollBarRect);

    cellArea = gridArea;
    // Full screen has already returned above, so only showHeadings is tested. The sizes are the
    // ones cornerBox was made with, which puts the first cell exactly at its lower right corner.
    if (sheet && sheet->showHeadings) {
        cellArea.left += ZoomWidth(kRowHeaderWidth);
        cellArea.top += ZoomHeight(kColumnHeaderHeight);
    }
}

void GridClientRect(const App& app, RECT& out) {
    // Cleared first, so that without a main window the caller gets an empty rectangle.
    out = RECT{};
    if (!app.mainWindow) return;
    GetClientRect(app.mainWindow, &out);
    // The soft-key bar stands along the bottom of the client area (it is
    // moved there after the window's own WM_SIZE, so only its height counts).
    HWND bar = SHFindMenuBar(app.mainWindow);
    // In screen coordinates, which is fine because only the height is used. A client height of 320
    // with a bar of 26 leaves 294; a bar taller than the client leaves 0, not a negative height. A
    // bar that is hidden or not a child of the main window takes nothing.
    RECT barRect;
    if (bar && IsWindowVisible(bar) && GetParent(bar) == app.mainWindow && GetWindowRect(bar, &barRect))
        out.bottom = std::max(out.top, out.bottom - (barRect.bottom - barRect.top));
}

// Does a full layout pass, marks the active sheet for a complete redraw and then moves the
// controls, which read the rectangles just computed. InvalidateRect only queues the paint; the
// background is not erased first.
void App::Relayout() {
    if (!mainWindow) return;
    RECT client;
    GridClientRect(*this, client);
    ComputeLayout(client, false);
    if (Sheet* sheet = ActiveSheet()) sheet->redrawFlags = kRedrawAll;
    InvalidateRect(mainWindow, nullptr, FALSE);
    MoveChildControls();
}

// Follows the rectangles of the last ComputeLayout. An emptied rectangle gives its control 15
// pixels one way and none the other, so nothing of it shows although the window still exists.
void App::MoveChildControls() {
    MoveChild(vScrollBar, vScrollBarRect.left, vScrollBarRect.top, 15, vScrollBarRect.bottom - vScrollBarRect.top);
    MoveChild(hScrollBar, hScrollBarRect.left, hScrollBarRect.top, hScrollBarRect.right - hScrollBarRect.left, 15);
    MoveChild(tabScroller, tabScrollerRect.left, tabScrollerRect.top, tabScrollerRect.right - tabScrollerRect.left,
              15);
}

void App::ResetViewForWorkbook() {
    if (!g_workbook) return;
    Workbook& book = *g_workbook;
    // Cells and files name fonts 0 to 5 of the built-in set.
    const int32_t fontCount = book.fonts.GetSize();
    // A set of 4 fonts gets two copies of font 3 as fonts 4 and 5, so the numbers stay valid. An
    // empty set has no font to copy and is left alone.
    if (fontCount > 0 && fontCount < 6) {
        // Copied by value, so it does not depend on the array's storage while Add makes the array
        // grow.
        const FontRecord last = book.fonts[fontCount - 1];
        for (int32_t i = fontCount; i < 6; ++i)
            if (book.fonts.Add(last) < 0) break;
    }
    // The tabs must exist before SelectSheetTab below can select one of them.
    RebuildTabs(book);
    if (fullScreen) {
        for (Sheet* sheet : book.sheets) {
            if (sheet->visibility != kSheetShown) continue;
            // The sheet's own zoom is kept before the full-screen zoom may replace it.
            sheet->savedZoom = sheet->zoom;
            // The full-screen zoom only ever lowers: with fsZoom at 80 a sheet at 100 goes to 80,
            // and one at 70 stays.
            if (dfsZoom && fsZoom < sheet->zoom) sheet->zoom = fsZoom;
        }
    }
    if (book.activeSheet) SelectSheetTab(book.activeSheet->index);
    SyncScrollBars();
    if (mainWindow) UpdateMenus(*this);
    InvalidateView(kRedrawAll);
    MoveChildControls();
}

// Takes a sheet index, not a tab number: hidden sheets have no tab, so the two differ as soon as
// one stands before the sheet.
void App::SelectSheetTab(int32_t sheetIndex) {
    if (tabBar && g_workbook) tabBar->SelectTab(TabPosition(*g_workbook, sheetIndex), true);
}

void App::CellAtPoint(POINT point, CellRef& out) const {
    out.row = static_cast<uint16_t>(RowAtY(point.y));
    out.column = static_cast<uint16_t>(ColumnAtX(point.x));
}

// The column comes before the row here, matching x before y.
void CellTopLeft(POINT& out, int32_t column, int32_t row) {
    out.x = g_app.ColumnLeft(column, false);
    out.y = g_app.RowTop(row, false);
}

// --- Scroll bars and Select All ----------------------------------------------------------------

void OnHScroll(int32_t code, int32_t position, HWND control) {
    // The tab scroller is a horizontal up-down control and sends the same scroll message as the
    // scroll bar. It is told apart by its handle and handled first, since it needs no active
    // sheet.
    if (control && control == g_app.tabScroller) {
        if (g_app.tabBar) g_app.tabBar->Scroll(code, position);
        return;
    }
    Sheet* sheet = ActiveSheet();
    if (!sheet || !control || control != g_app.hScrollBar) return;
    const int32_t a = sheet->leftColumn;
    const int32_t b = LastVisibleColumn();
    int32_t to = a;
    switch (code) {
        case SB_LINELEFT: to = std::max(a - 1, 0); break;
        case SB_LEFT: to = 0; break;
        // Stays put once the columns visible from the left edge would run past kMaxColumns.
        case SB_LINERIGHT: to = a + VisibleColumnCount(a) > kMaxColumns ? a : std::min(a + 1, kLastColumn); break;
        case SB_RIGHT: to = kLastColumn; break;
        // Goes back by the width of the view: with columns 10 to 16 visible this gives 2 * 10 - 16
        // = 4. Paging right makes 16 the first column, so one column of the old view stays in
        // sight.
        case SB_PAGELEFT: to = std::max(2 * a - b, 0); break;
        case SB_PAGERIGHT:
            to = std::min(b, kLastColumn);
            // When a single column fills the view, the last visible column is the first one;
            // without this step paging would never move on.
            if (to == a) to = std::min(to + 1, kLastColumn);
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: to = position; break;
        default: break;
    }
    // The scrolled part starts after the frozen columns: with columns 0 and 1 frozen, leftColumn
    // can't go below 2.
    if (sheet->frozenColumns) to = std::max(to, sheet->frozenBlock.lastCol + 1);
    // A thumb position is used directly as a column number, so the range is enforced here for
    // every code.
    to = std::clamp(to, 0, kLastColumn);
    if (to == a) return;
    SetHScrollPosition(to);
    sheet->leftColumn = to;
    g_app.InvalidateView(kRedrawScrolled);
}

void OnVScroll(int32_t code, int32_t position, HWND control) {
    Sheet* sheet = ActiveSheet();
    if (!sheet || !control || control != g_app.vScrollBar) return;
    const int32_t a = sheet->topRow;
    // Rows visible after the top one: with rows 20 to 35 in view the page is 15, and paging goes
    // to 35 or back to 5. Never negative, so paging can't turn round.
    const int32_t page = std::max(0, LastVisibleRow() - a);
    int32_t to = a;
    switch (code) {
        case SB_LINEUP: to = std::max(a - 1, 0); break;
        case SB_TOP: to = 0; break;
        // Stays put when the last row is already in view.
        case SB_LINEDOWN: to = a + VisibleRowCount(a) > kLastRow ? a : std::min(a + 1, kLastRow); break;
        case SB_BOTTOM: to = kLastRow; break;
        case SB_PAGEUP:
            to = std::max(0, a - page);
            // A page of 0, when one row fills the view, still moves by one row; the same holds for
            // paging down.
            if (to == a) to = std::max(to - 1, 0);
            break;
        case SB_PAGEDOWN:
            to = std::min(a + page, kLastRow);
            if (to == a) to = std::min(to + 1, kLastRow);
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: to = position; break;
        default: break;
    }
    // As with columns, the top row stays below the frozen block, and the clamp after it has the
    // last word.
    if (sheet->frozenRows) to = std::max(to, sheet->frozenBlock.lastRow + 1);
    to = std::clamp(to, 0, kLastRow);
    if (to == a) return;
    SetVScrollPosition(to);
    sheet->topRow = to;
    g_app.InvalidateView(kRedrawScrolled);
}

void SelectAll() {
    g_app.dragMode = 1;
    g_app.selectionExtend = kExtendSheet;
    // This call runs with the plain sheet mode; kExtendFromActive is added only after it has
    // returned.
    SelectFromCell(g_app, PackCell(0, 0), CurrentSelection(), kExtendSheet, false);
    g_app.selectionExtend = kExtendSheet | kExtendFromActive;
}

// --- The main window -----------------------------------------------------------------------------

void CreateGridWindows(App& app, HWND window) {
    RECT client;
    // Must be set before GridClientRect, which gives an empty rectangle without a main window.
    app.mainWindow = window;
    GridClientRect(app, client);
    // Starts the splitter two thirds across, at 161 for a client 240 wide. It has to precede
    // ComputeLayout, which takes the left edge from here.
    if (app.splitter) app.splitter->bounds.left = 2 * (client.right - client.left) / 3 + 1;
    app.ComputeLayout(client, false);
    const RECT& v = app.vScrollBarRect;
    app.vScrollBar = CreateWindowExW(0, L"SCROLLBAR", nullptr, WS_CHILD | WS_VISIBLE | SBS_VERT, v.left, v.top, 15,
                                     v.bottom - v.top, window, nullptr, app.instance, nullptr);
    const RECT& h = app.hScrollBarRect;
    app.hScrollBar = CreateWindowExW(0, L"SCROLLBAR", nullptr, WS_CHILD | WS_VISIBLE, h.left, h.top,
                                     h.right - h.left, 15, window, nullptr, app.instance, nullptr);
    if (app.vScrollBar) SetScrollRange(app.vScrollBar, SB_CTL, 0, 100, FALSE);
    if (app.hScrollBar) SetScrollRange(app.hScrollBar, SB_CTL, 0, 20, FALSE);
    // Registers the up-down class, without which the tab scroller below could not be created.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);
    const RECT& t = app.tabScrollerRect;
    // The range is 0 to 2 and the position 1, which leaves the control one step in either
    // direction.
    app.tabScroller = CreateUpDownControl(WS_CHILD | WS_VISIBLE | UDS_HORZ, t.left, t.top, t.right - t.left, 15,
                                          window, kTabScrollerId, app.instance, nullptr, 2, 0, 1);
    if (app.tabBar) app.tabBar->window = window;
    // Comes last, because it syncs the scroll bars and moves the controls created above.
    app.ResetViewForWorkbook();
}

// The system destroys the child windows together with their parent, so the handles are only
// dropped here. The tab bar object itself stays, without a window.
void ForgetGridWindows(App& app) {
    app.vScrollBar = nullptr;
    app.hScrollBar = nullptr;
    app.tabScroller = nullptr;
    if (app.tabBar) app.tabBar->window = nullptr;
}

// Has to run before the main window is created: the WM_CREATE handling uses the tab bar, the
// splitter and the relayout hook, and skips whichever is still null. A second call keeps the
// existing objects and sets the same hooks again.
void InstallGridView() {
    if (!g_app.tabBar) g_app.tabBar = new SheetTabBar;
    if (!g_app.splitter) g_app.splitter = new TabSplitter;
    g_mainWindowHooks.relayout = [](App& app) { app.Relayout(); };
    g_mainWindowHooks.paintGrid = PaintGrid;
    g_workbookHooks.rebuildSheetTabs = RebuildTabsAndSelectFirst;
    // Frees the tabs but keeps the bar, which goes on to serve the next workbook.
    g_workbookLifetimeHooks.freeSheetTabs = [] {
        if (g_app.tabBar) g_app.tabBar->FreeTabs();
    };
}
