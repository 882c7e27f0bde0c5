// The view commands (zoom, full screen, frozen titles), the Options sheet,
// the About box, protection and the auto filter, with the two helpers other
// commands use to find the data around the active cell and to select a
// range. None of these go through the undo history: they change the
// document directly and mark it modified.
#pragma once
#include <cstdint>
#include <windows.h>

#include "model/auto_filter.h"
#include "model/cell_ref.h"

struct App;

// Zoom limits of the Custom zoom and the full-screen zoom.
constexpr int32_t kMinZoom = 25;
constexpr int32_t kMaxZoom = 200;

// Every sheet of the workbook gets the zoom; the workbook is marked modified.
void SetZoom(App& app, int32_t percent);
// The Custom zoom dialog, starting at the active sheet's zoom.
void ShowCustomZoomDialog(App& app);
// The procedure of a zoom dialog: edit 1019 holds the percent, which the
// dialog's parameter (an int32_t) gives and takes; OK refuses a number
// outside 25..200 with a message and stays open.
INT_PTR CALLBACK ZoomPercentDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Freezes (1) or unfreezes (0) the titles; -1 toggles: freezing when neither
// rows nor columns are frozen. Freezing keeps the columns left of the active
// column and the rows above the active row, from the view's left column and
// top row, beside the scrolling pane.
void FreezeTitles(App& app, int32_t state);

// The active sheet's protection flag, then the workbook's; turning one on
// empties the undo history.
void ToggleSheetProtection(App& app);
void ToggleWorkbookProtection(App& app);
// Whether a cell range holds a locked cell under protection: false when
// nothing is protected, true at once for whole columns, else whether any
// cell's effective format is locked.
bool RangeHasLockedCell(const CellRange& range);

// The Filter command: removes the filter, or creates one over the data
// region around the active cell (error 39 when there is none). Nothing when
// protected.
void ToggleAutoFilter(App& app);
// The "Filter - Show Rows" dialog of a sheet column of the filter; on OK
// the criteria are applied.
void ShowFilterDialog(App& app, int32_t column);

// What the filter dialog's controls hold when OK is pressed.
struct FilterDialogValues {
    int32_t kind = kFilterAll;       // the position in the kind list
    int32_t topCount = 0;            // the number in the "Top:" field
    bool topCountRead = false;       // the field held a number
    bool largest = true;             // "with largest values" chosen
    int32_t operator1 = kFilterOpEqual;  // list position + 1
    bool joinAnd = true;
    int32_t operator2 = kFilterOpNone;   // list position (0: none)
    const wchar_t* text1 = nullptr;
    const wchar_t* text2 = nullptr;
};
// Stores the dialog's values into the criteria: "Top:" takes a count of
// 1..100 (10 when the field holds no number); the custom kind takes the
// operators, the join and copies of the two texts (an empty text leaves
// none); the other kinds only the kind. When a copy cannot be made the
// criteria stay as they were and false is returned with error 15.
bool StoreFilterDialogValues(const FilterDialogValues& values, FilterCriteria& criteria);

// Tools > Options: the View, General and Custom Lists pages.
void ShowOptionsDialog(App& app);
// The formula bar's edit window made or destroyed as "FmlBar" says.
void ApplyFormulaBarSetting(App& app);
// The custom list made of the texts of the active sheet's selection, column
// by column; numbers, dates and empty cells are skipped. False when it holds
// no text; false with a message when a text holds "," or ";", which would
// split the list.
bool ImportCustomListFromSelection(App& app, HWND owner);
// Removes the custom list at the index; false when there is none.
bool DeleteCustomList(App& app, int32_t index);
// The clamped settings of the General page.
int32_t ClampFullScreenZoom(const wchar_t* text);
int32_t ClampAutoSaveMinutes(const wchar_t* text);

// Task > About.
void ShowAboutDialog(App& app);

// The range to work on: the current region around a single active cell
// (false when it has none), else the selection cut at the sheet's last row.
bool FindCurrentRegion(App& app, CellRange& out);
// Selects the range, scrolling its first cell into view with a margin.
void SelectRange(App& app, const CellRange& range);

// Installs what the shell asks of these commands (the filter boxes' dialog).
void InstallViewCommands();
