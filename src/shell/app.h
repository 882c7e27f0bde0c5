// The application object: the one global object that holds what is not
// document data. So far it holds the view state that the editing actions and
// the undo history work with: the screen layout, the selection and pointing
// state, the scroll bars, the view's update lock and the undo history.
//
// A change never paints directly: it marks the active sheet's redraw flags
// and asks for a refresh, which waits while the update lock is held. The
// refresh invalidates (or scrolls) parts of the main window and paints at
// once; the paint redraws what the flags name and clears them. Without a main
// window (tests, the script harness) the flags only accumulate and nothing is
// painted.
//
// This header declares the App object and nothing else of the shell, so that
// every layer of the program may include it; window procedures, painting and
// dialogs are declared in the shell's other headers.
#pragma once
#include <cstdint>
#include <windows.h>

#include "actions/undo_history.h"
#include "model/cell_ref.h"
#include "model/format_records.h"
#include "shell/app_shell.h"

class Sheet;
class SheetTabBar;
class TabSplitter;

// The main window's regions, in client pixels (right and bottom exclusive).
struct ScreenLayout {
    RECT clientArea = {};     // the client rectangle below the formula bar
    RECT gridArea = {};       // headers and cells
    RECT hScrollBarRect = {};
    RECT vScrollBarRect = {};
    RECT tabScrollerRect = {};
    RECT tabStripRect = {};   // tabs, tab scroller and splitter
    RECT cellArea = {};       // the cells of all panes
    RECT columnHeaders = {};
    RECT rowHeaders = {};
    RECT cornerBox = {};
    RECT selectionRect = {};  // where the paint last drew the selection
};

// How a cursor move builds the selection (App::selectionExtend).
enum SelectionExtend : uint16_t {
    kExtendNone = 0,
    kExtendFromActive = 1,  // extend from the active cell
    kExtendRows = 2,        // whole rows
    kExtendColumns = 4,     // whole columns
    kExtendSheet = 6,       // both: the whole sheet
};

// Column width factor until the grid measures the default font: pixels of
// the digit 0 / 256.
constexpr double kDefaultPixelsPerWidthUnit = 7.0 / 256;

// The windows, menus and settings are the fields of AppShellState.
struct App : ScreenLayout, AppShellState {
    // --- Windows (null until the main window exists) -----------------------------
    HWND mainWindow = nullptr;
    HWND vScrollBar = nullptr;
    HWND hScrollBar = nullptr;

    // --- Layout and view -----------------------------------------------------------
    int32_t fullScreen = 0;
    int32_t outlineSymbols = 1;  // the outline bars are laid out and painted
    RECT rowOutlineBar = {};
    RECT columnOutlineBar = {};
    // Pixels per column-width unit (the digit 0 of the default font / 256).
    double pixelsPerWidthUnit = kDefaultPixelsPerWidthUnit;
    // The view's update lock count: while above 0, refreshes wait.
    int32_t updateLock = 0;
    uint16_t selectionExtend = kExtendNone;

    // --- Pointing at a reference while a formula is edited -------------------------
    Sheet* pointSheet = nullptr;
    SheetSelection pointSelection = {};
    SheetSelection previousPointSelection = {};
    int32_t pointing = 0;
    int32_t pointSavedLeftColumn = 0;
    int32_t pointSavedTopRow = 0;

    UndoHistory undoHistory;

    // --- Grid view (screen_layout.cpp, sheet_tab_bar.cpp, grid_paint.cpp) ----------
    SheetTabBar* tabBar = nullptr;   // made with the main window
    TabSplitter* splitter = nullptr;
    HWND tabScroller = nullptr;      // the up-down control that scrolls the tabs
    int32_t dragMode = 0;            // the kind of stylus drag under way
    // Paint caches, rebuilt by every paint: the font selected while cells are
    // drawn, the effective format of each column of the row being drawn, the
    // zoomed width of every column, and which column edges text flows across.
    int32_t currentFontIndex = -1;
    int16_t xfCache[256] = {};
    int16_t columnPixels[256] = {};
    int32_t overflowFlags[256] = {};

    // Fills the screen layout for a client rectangle; `splitterMoved` when
    // the splitter between tabs and scroll bar was dragged.
    void ComputeLayout(const RECT& client, bool splitterMoved);
    // Lays out the main window's client area anew and repaints it all.
    void Relayout();
    // Puts the scroll bars and the tab scroller at their rectangles.
    void MoveChildControls();
    // After New and Open: fonts completed, tabs rebuilt, full repaint.
    void ResetViewForWorkbook();
    // Selects the tab of the sheet at the index (hidden sheets have none).
    void SelectSheetTab(int32_t sheetIndex);
    // The cell under a point of the client area.
    void CellAtPoint(POINT point, CellRef& out) const;

    // Sets the defaults and prepares the private heap and the two pools, so
    // that they outlive this object at exit.
    App();
    // Clears the undo history.
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // --- Invalidation --------------------------------------------------------------
    void BeginViewUpdate() { ++updateLock; }
    // Drops the lock by one; the view is refreshed when it reaches 0.
    void EndViewUpdate();
    // RedrawFlags 8 replace the active sheet's flags, other flags are ORed in;
    // then the view is refreshed unless the lock is held. With 0 it only
    // refreshes what is pending (everything when nothing is).
    void InvalidateView(uint16_t flags);
    // The same, refreshing even while the lock is held.
    void InvalidateViewNow(uint16_t flags);

    // --- Zoom ----------------------------------------------------------------------
    // Pixels x the active sheet's zoom / 100, truncated toward zero.
    int32_t ZoomWidth(int32_t pixels) const;
    int32_t ZoomHeight(int32_t pixels) const;

    // --- Geometry --------------------------------------------------------------------
    // The x of a column's left edge (the y of a row's top edge) in the cell
    // area, walking from the first displayed column across the frozen panes.
    // With `full` 0 the walk stops once it passes the cell area, and a column
    // hidden behind the frozen panes gets the x of the left column.
    int32_t ColumnLeft(int32_t column, bool full) const;
    int32_t RowTop(int32_t row, bool full) const;

    // --- Selection and scrolling -----------------------------------------------------
    // Makes the sheet at the index active and puts the scroll bars at its
    // scroll position. Nothing for an index outside the workbook.
    void ActivateSheet(int32_t index);
    // Moves the active cell (or extends from it) within the current selection.
    // The row is capped at 65535; both are kept at or after the frozen block's
    // first row and column.
    void MoveActiveCell(int32_t column, int32_t row, uint16_t extend, bool keepMargin);
    // Sets the selection to the box of two packed cells (row | column << 16),
    // the second the moving end, grown over merged areas; asks for the
    // selection to be redrawn and scrolls the cell to keep into view.
    void SetSelection(uint32_t firstCell, uint32_t secondCell, SheetSelection* selection, uint16_t extend,
                      bool keepMargin);
    // Scrolls the active sheet to a left column and top row.
    void ScrollTo(int32_t leftColumn, int32_t topRow);
    // Puts both scroll bars at the active sheet's scroll position.
    void SyncScrollBars();

    // --- Typed entries (actions/commands.cpp) ---------------------------------------
    // Enters a typed text into a cell of the active sheet as one undoable
    // command "Typing in A1": parsed (a text-formatted cell takes it as
    // text), its number format proposed by the parse taken into `format`,
    // checked against the cell's validation (which may ask the user), then
    // set and recalculated by the do stream. Returns 1 when the entry was
    // made, 0 when parsing, validation or memory refused it (an error is
    // then pending, or the alert was shown).
    int32_t EnterCellText(int32_t column, int32_t row, const wchar_t* text, XfRecord format);
    // EnterCellText into the active cell, or the top-left cell of the merged
    // range holding it, with a copy of that cell's effective format.
    int32_t EnterTextInActiveCell(const wchar_t* text);

    // --- Keys and the cell editor (grid_input.cpp, cell_editor.cpp) ---------------
    RECT editorRect = {};             // where the in-cell editor stands
    int32_t taskMovedSelection = 0;   // a task moved the selection during a commit

    // WM_KEYDOWN on the grid: moves, pages, Home and End, Tab, F2, and the
    // digits as navigation keys.
    void HandleGridKey(WPARAM key);
    // Opens an entry over the active cell (the top-left cell of its merged
    // area) with the text; nothing while one is open.
    void EditActiveCell(const wchar_t* text);
    // Ends pointing at a reference: the edited sheet and its scroll position
    // come back and the editor gets the focus.
    void LeavePointMode();
    // Types the text at the editor's caret (Insert > Decimal separator, Minus,
    // Insert Character); with no entry open, opens one holding the text.
    void InsertCharacter(const wchar_t* text);
    // Under protection, a locked active cell shows "Locked cell" and gives 1.
    int32_t WarnIfActiveCellLocked();

    // --- Insert Function and Insert Character (commands/insert_commands.cpp) -------
    // Dialog 129 over the main window; the chosen function's name and "()"
    // go into the entry (one opened with "=" when none is).
    void ShowInsertFunctionDialog();
    // Dialog 129 in task mode over `owner`: TRUE with the chosen task
    // function's table index.
    BOOL PickFunction(HWND owner, int32_t* index);
    // Dialog 181: the chosen character goes into the entry (InsertCharacter).
    void ShowInsertCharacterDialog();
    // Dialog 181 over the main window: TRUE with the chosen character.
    BOOL PickCharacter(wchar_t* character);

    // --- Outline (actions/outline.cpp; the bars' hit tests in shell/grid_paint.cpp;
    // Group and Ungroup, which may ask rows or columns, in commands/outline_commands.cpp)
    // The level button of the row bar at x (of the column bar at y), from 1.
    int32_t RowOutlineLevelAt(int32_t x) const;
    int32_t ColumnOutlineLevelAt(int32_t y) const;
    // Level button n: grouped rows (columns) of a level below n shown, the
    // others hidden. Nothing under protection.
    void ShowRowLevels(int32_t level);
    void ShowColumnLevels(int32_t level);
    // The "+"/"-" box of a summary row (column): its group shown or hidden.
    void SetRowGroupDetail(int32_t summaryRow, bool show);
    void SetColumnGroupDetail(int32_t summaryColumn, bool show);
    // Tools > Outline.
    void ShowOrHideDetail(bool show);
    void ChangeOutlineLevel(bool ungroup);
    void GroupSelection() { ChangeOutlineLevel(false); }
    void UngroupSelection() { ChangeOutlineLevel(true); }
    void ClearOutline();
    void AutoOutline();

    // --- Clipboard (fileio/clipboard.cpp) ---------------------------------------------
    // Edit > Copy (cut 0) and Edit > Cut (cut 1) of the active sheet's
    // selection: the native block and, on demand, its text. A cut of locked
    // cells of a protected sheet is refused with error 31; a clipboard that
    // cannot be opened or set gives error 23. A cut then clears the
    // selection as the undoable entry "Cut". True when the clipboard holds
    // the selection.
    bool CopySelection(bool cut);
    // Edit > Paste: the clipboard's native block, else its text, at the
    // selection's first cell; error 23 when it holds neither. Recorded as
    // "Paste", whose undo gives back what the paste overwrote. A block cut
    // from this workbook moves the references to the cut cells, once.
    bool PasteClipboard();
};

extern App g_app;
