// The soft-key menu bars of the main window and the dialogs, and bringing
// the menus up to date with the state after every command and key.
#pragma once
#include <cstdint>
#include <windows.h>

struct App;
class Workbook;

// Menu-bar resources.
enum MenuBarId : int32_t {
    kMainMenuBar = 190,    // "Select" and "Menu"
    kDialogMenuBar = 191,  // "OK" and "Cancel"
    kEntryMenuBar = 200,   // "Cancel" and "Insert", while a cell entry is open
};

// Command ids of the menus.
enum MenuCommand : int32_t {
    kCmdCancel = 2,
    kCmdOpen = 102,
    kCmdSaveAs = 103,
    kCmdNew = 40001,
    kCmdUndo = 40006,
    kCmdRedo = 40007,
    kCmdCut = 40008,
    kCmdCopy = 40009,
    kCmdPaste = 40010,
    kCmdDeleteCells = 40011,
    kCmdFormatCells = 40014,
    kCmdSheets = 40015,
    kCmdFind = 40016,
    kCmdSort = 40022,
    kCmdClose = 40024,
    kCmdOptions = 40025,
    kCmdInsertFunction = 40027,
    kCmdFillRight = 40028,
    kCmdFillDown = 40029,
    kCmdGoTo = 40034,
    kCmdClearAll = 40035,
    kCmdClearContents = 40036,
    kCmdClearFormat = 40037,
    kCmdZoom70 = 40038,
    kCmdZoom100 = 40039,
    kCmdCustomZoom = 40041,
    kCmdWorkbookTask = 40042,
    kCmdFreezeTitles = 40043,
    kCmdInsertCells = 40044,
    kCmdZoom80 = 40045,
    kCmdZoom90 = 40046,
    kCmdAbout = 40047,
    kCmdFillSeries = 40048,
    kCmdReplace = 40049,
    kCmdPasteSpecial = 40050,
    kCmdFullScreen = 40051,
    kCmdDefineName = 40060,
    kCmdInsertName = 40061,
    kCmdFilter = 40062,
    kCmdChart = 40063,
    kCmdProtectSheet = 40064,
    kCmdProtectWorkbook = 40065,
    kCmdRecentEmpty = 40104,
    kCmdSelectAll = 40109,
    kCmdCellTask = 40121,
    kCmdSave = 40127,
    kCmdPassword = 40128,
    kCmdHelp = 40132,
    kCmdZoom150 = 40134,
    kCmdGoalSeek = 40139,
    kCmdValidation = 40140,
    kCmdClearValidation = 40141,
    kCmdMenuKey = 40146,   // the key that opens "Menu" (bar 190) or "Insert" (bar 200)
    kCmdSelectCells = 40177,
    kCmdSelectKey = 40181,  // the key that opens "Select"
    kCmdSelectRows = 40182,
    kCmdSelectColumns = 40183,
    kCmdInsertChar = 40191,
    kCmdShowDetail = 40202,
    kCmdHideDetail = 40203,
    kCmdDecimalSeparator = 40204,
    kCmdMinus = 40205,
    kCmdZoom125 = 40208,
    kCmdPickList = 9103,  // the pick list, whatever the state
};

// Labels that change with the state (loaded into 60 characters).
enum MenuLabelString : int32_t {
    kUnfreezeTitlesString = 2608,
    kFreezeTitlesString = 2609,
    kUnprotectSheetString = 2612,
    kProtectSheetString = 2613,
    kUnprotectWorkbookString = 2616,
    kProtectWorkbookString = 2617,
};
constexpr int32_t kMenuLabelCapacity = 60;

// Whether the workbook or its active sheet is protected.
bool IsProtected(const Workbook* workbook);

// Replaces the app's menu bar (when it has one) by the bar of the resource,
// owned by the window.
void CreateMenuBar(App& app, HWND parent, int32_t resource);
// The popup of the main window's "Menu" key (bar 190) or "Insert" key (bar
// 200); null without a bar.
HMENU GetMenuPopup(const App& app);
// EnableMenuItem of every command that protection greys.
void EnableMenuCommands(HMENU popup, UINT flags);
// Enables, greys, checks and relabels the items for the state: the editing
// subset while a cell entry is open, else select mode, protection, the undo
// history, the clipboard, full screen, outline summaries, zoom and filter
// checks, and the labels of Freeze, Protect, Undo and Redo.
void UpdateMenus(App& app);
