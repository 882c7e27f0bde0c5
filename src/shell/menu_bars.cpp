/*
 * Creates the soft-key bars and writes the program's state into the items of their popups.
 * UpdateMenus looks the popups up afresh on each call and works in layers: it first greys or
 * enables the whole protectable list, then corrects single items, then sets checks and labels, so
 * a later step overrides an earlier one. Items are addressed by command id, not by position.
 * CreateMenuBar keeps the bar's handle in the App, while the popup lookups ask the shell for the
 * bar of the main window.
 */
#include "shell/menu_bars.h"

#include "actions/undo_history.h"
#include "model/error_state.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "platform/handheld_shell.h"
#include "shell/app.h"
#include "shell/documents.h"

namespace {

// The commands that protection greys, in the order they are walked.
constexpr int32_t kProtectableCommands[] = {
    kCmdNew, kCmdOpen, kCmdSave, kCmdSaveAs, kCmdPassword, kCmdClose, kCmdUndo, kCmdRedo, kCmdCut, kCmdCopy,
    kCmdPaste, kCmdPasteSpecial, kCmdClearAll, kCmdClearContents, kCmdClearFormat, kCmdClearValidation,
    kCmdFillRight, kCmdFillDown, kCmdFillSeries, kCmdDeleteCells, kCmdInsertCells, kCmdFormatCells,
    40058, 40059, 40056, 40057, 40054, 40055, 40052, 40053,  // row and column Hide, Unhide, Height, AutoFit, Width
    kCmdZoom70, kCmdZoom80, kCmdZoom90, kCmdZoom100, kCmdZoom125, kCmdZoom150, kCmdCustomZoom, kCmdFullScreen,
    kCmdFreezeTitles, kCmdSheets, kCmdGoTo, kCmdFind, kCmdReplace, kCmdSort, kCmdChart, kCmdFilter,
    kCmdProtectSheet, kCmdProtectWorkbook, kCmdValidation, kCmdGoalSeek, kCmdShowDetail, kCmdHideDetail,
    40135, 40136, 40137, 40138,  // outline Group, Ungroup, Clear, Auto
    kCmdOptions, kCmdWorkbookTask, kCmdCellTask};

// What stays usable on a protected workbook or sheet (40005 and 40003 have
// no item).
constexpr int32_t kUsableWhenProtected[] = {
    kCmdNew, kCmdOpen, kCmdSave, kCmdSaveAs, kCmdClose, kCmdCopy, kCmdClearContents,
    kCmdZoom70, kCmdZoom80, kCmdZoom90, kCmdZoom100, kCmdZoom125, kCmdZoom150, kCmdCustomZoom, kCmdFullScreen,
    kCmdFreezeTitles, kCmdGoTo, kCmdFind, kCmdChart, kCmdProtectSheet, kCmdProtectWorkbook, 40005, 40003};

struct ZoomItem {
    int32_t command;
    int32_t percent;
};
// Presets only: a sheet at zoom 110 matches none of them, and all of these items end up unchecked.
constexpr ZoomItem kZoomItems[] = {{kCmdZoom70, 70},   {kCmdZoom80, 80},   {kCmdZoom90, 90},
                                   {kCmdZoom100, 100}, {kCmdZoom125, 125}, {kCmdZoom150, 150}};

// Items of the "Insert" popup, which answers to the same key id as "Menu" while a cell entry is
// open.
constexpr int32_t kEntryInsertCommands[] = {kCmdInsertChar, kCmdInsertFunction, kCmdInsertName, kCmdDefineName};

UINT EnableFlag(bool enable) { return MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED); }

// EnableMenuItem changes nothing for an id that the menu lacks, so the command lists may name
// commands without an item.
void Enable(HMENU popup, int32_t command, bool enable) {
    EnableMenuItem(popup, static_cast<UINT>(command), EnableFlag(enable));
}

void Check(HMENU popup, int32_t command, bool check) {
    CheckMenuItem(popup, static_cast<UINT>(command), MF_BYCOMMAND | (check ? MF_CHECKED : MF_UNCHECKED));
}

// The menu keeps its own copy of the text, so callers may pass a local buffer. The cast is needed
// because the structure also serves for reading a label back; here the text is only read.
void SetLabel(HMENU popup, int32_t command, const wchar_t* text) {
    MENUITEMINFOW item = {};
    item.cbSize = sizeof item;
    // Only type and text are replaced; the item's greying and check mark stay as they were set
    // before.
    item.fMask = MIIM_TYPE;
    item.fType = MFT_STRING;
    item.dwTypeData = const_cast<wchar_t*>(text);
    SetMenuItemInfoW(popup, static_cast<UINT>(command), FALSE, &item);
}

void SetLabelString(HMENU popup, int32_t command, int32_t stringId) {
    wchar_t text[kMenuLabelCapacity];
    LoadProgramString(stringId, text, kMenuLabelCapacity);
    SetLabel(popup, command, text);
}

HMENU SelectPopup(const App& app) {
    HWND bar = SHFindMenuBar(app.mainWindow);
    return bar ? reinterpret_cast<HMENU>(SendMessageW(bar, SHCMBM_GETSUBMENU, 0, kCmdSelectKey)) : nullptr;
}

// A summary row has outline levels above it: its level is below the level of
// the row before it (row 0 compares with 0); the same for columns.
bool ActiveCellIsSummary(const Sheet& sheet) {
    const int32_t row = sheet.selection.activeRow;
    const int32_t column = sheet.selection.activeColumn;
    if (sheet.rowOutlineLevels > 0) {
        // With row levels 1, 1, 0 the third row is a summary, since 0 is below 1; the second is
        // not, since 1 equals 1.
        const int32_t above = row > 0 ? sheet.GetRowOutlineLevel(row - 1) : 0;
        if (sheet.GetRowOutlineLevel(row) < above) return true;
    }
    // A cell whose row is no summary can still stand in a summary column; either one is enough.
    if (sheet.columnOutlineLevels > 0) {
        const int32_t left = column > 0 ? sheet.GetColumnOutlineLevel(column - 1) : 0;
        if (sheet.GetColumnOutlineLevel(column) < left) return true;
    }
    return false;
}

void UpdateUnprotected(const App& app, HMENU popup, const Sheet* sheet) {
    // Everything is enabled first, because an earlier update may have greyed the list for
    // protection. The lines below then grey what the state rules out, so they must come after this
    // one.
    EnableMenuCommands(popup, MF_BYCOMMAND | MF_ENABLED);
    Enable(popup, kCmdUndo, app.undoHistory.CanUndo());
    Enable(popup, kCmdRedo, app.undoHistory.CanRedo());
    // A format id of 0 counts as not available. Paste also accepts plain text from other programs,
    // but Paste Special needs the program's own format.
    const bool ownFormat = app.clipboardFormat && IsClipboardFormatAvailable(app.clipboardFormat);
    Enable(popup, kCmdPaste, ownFormat || IsClipboardFormatAvailable(CF_UNICODETEXT));
    Enable(popup, kCmdPasteSpecial, ownFormat);
    Enable(popup, kCmdOptions, !app.fullScreen);
    const bool summary = sheet && ActiveCellIsSummary(*sheet);
    Enable(popup, kCmdShowDetail, summary);
    Enable(popup, kCmdHideDetail, summary);
}

}  // namespace

// Without a workbook the answer is false, so UpdateMenus then takes the unprotected path with a
// null sheet.
bool IsProtected(const Workbook* workbook) {
    if (!workbook) return false;
    return workbook->isProtected || (workbook->activeSheet && workbook->activeSheet->isProtected);
}

void CreateMenuBar(App& app, HWND parent, int32_t resource) {
    // The handle is cleared along with the old bar, so it stays null when the shell can't create
    // the new one.
    if (app.menuBar) {
        DestroyWindow(app.menuBar);
        app.menuBar = nullptr;
    }
    SHMENUBARINFO info = {};
    info.cbSize = sizeof info;
    info.hwndParent = parent;
    info.nToolBarId = static_cast<UINT>(resource);
    info.hInstRes = app.instance;
    if (SHCreateMenuBar(&info)) app.menuBar = info.hwndMB;
    // Every new main bar has a fresh File menu: the recent files go back in.
    if (resource == kMainMenuBar) BuildRecentFilesMenu(app);
}

// Bars 190 and 200 use the same key id, so this gives the "Insert" popup while the entry bar is
// up.
HMENU GetMenuPopup(const App& app) {
    HWND bar = SHFindMenuBar(app.mainWindow);
    return bar ? reinterpret_cast<HMENU>(SendMessageW(bar, SHCMBM_GETSUBMENU, 0, kCmdMenuKey)) : nullptr;
}

// The flags go to EnableMenuItem unchanged and must mean "by command"; with MF_BYPOSITION the ids
// would be taken as positions.
void EnableMenuCommands(HMENU popup, UINT flags) {
    for (int32_t command : kProtectableCommands) EnableMenuItem(popup, static_cast<UINT>(command), flags);
}

void UpdateMenus(App& app) {
    HMENU popup = GetMenuPopup(app);
    if (!popup) return;
    // During an entry the popup is "Insert", so the state items are not touched; they catch up at
    // the first update after the entry ends.
    if (app.formulaBar.editing) {
        for (int32_t command : kEntryInsertCommands) Enable(popup, command, true);
        return;
    }
    if (HMENU select = SelectPopup(app)) {
        // One item both starts and stops select mode; the row and column items are greyed while it
        // lasts.
        SetLabel(select, kCmdSelectCells, app.selectMode ? L"Stop" : L"Cells");
        Enable(select, kCmdSelectRows, !app.selectMode);
        Enable(select, kCmdSelectColumns, !app.selectMode);
    }
    const Sheet* sheet = g_workbook ? g_workbook->activeSheet : nullptr;
    if (IsProtected(g_workbook)) {
        // The order matters: the whole list is greyed, then the exceptions are enabled again. Undo
        // and Redo are not among the exceptions and follow the history, while Paste stays grey
        // whatever the clipboard holds.
        EnableMenuCommands(popup, MF_BYCOMMAND | MF_GRAYED);
        for (int32_t command : kUsableWhenProtected) Enable(popup, command, true);
        Enable(popup, kCmdUndo, app.undoHistory.CanUndo());
        Enable(popup, kCmdRedo, app.undoHistory.CanRedo());
    } else {
        UpdateUnprotected(app, popup, sheet);
    }

    // Each preset is written every time, so the check mark of the previous zoom goes away; a null
    // sheet clears them all.
    for (const ZoomItem& zoom : kZoomItems) Check(popup, zoom.command, sheet && sheet->zoom == zoom.percent);
    Check(popup, kCmdFullScreen, app.fullScreen != 0);
    Check(popup, kCmdFilter, sheet && sheet->autoFilter.on);

    const bool frozen = sheet && (sheet->frozenRows || sheet->frozenColumns);
    // These labels name what the command will do next, not the present state: a sheet with frozen
    // rows or columns shows the Unfreeze text.
    SetLabelString(popup, kCmdFreezeTitles, frozen ? kUnfreezeTitlesString : kFreezeTitlesString);
    SetLabelString(popup, kCmdProtectSheet,
                   sheet && sheet->isProtected ? kUnprotectSheetString : kProtectSheetString);
    SetLabelString(popup, kCmdProtectWorkbook,
                   g_workbook && g_workbook->isProtected ? kUnprotectWorkbookString : kProtectWorkbookString);
    wchar_t label[kUndoLabelCapacity];
    MakeUndoMenuLabel(app.undoHistory, label, kUndoLabelCapacity);
    SetLabel(popup, kCmdUndo, label);
    MakeRedoMenuLabel(app.undoHistory, label, kUndoLabelCapacity);
    SetLabel(popup, kCmdRedo, label);
}
