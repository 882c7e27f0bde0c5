// The task functions: the built-in entries 250 to 308 that tasks call to
// drive the program. Each handler follows the calling contract of every
// built-in: arguments popped last first, a pending error becomes the result,
// exactly one value is left (Return alone leaves none: the run stops).
//
// They change the document directly, without undo entries of their own, and
// mark the workbook modified; the task run then empties the undo history.
// What lies above the tasks (dialogs, the chart, the file chooser, saving,
// the view's commands, the picture window) is reached through
// g_taskFunctionHooks, which start-up installs; a null hook does nothing and
// the function gives the result of a cancelled dialog.
#pragma once
#include <cstdint>

// Limits of the values a task may give RowHeight (pixels) and ColWidth (the
// column-width unit); larger values, and negative ones, change nothing.
constexpr int32_t kTaskRowHeightLimit = 100000;
constexpr int32_t kTaskColumnWidthLimit = 1000000;
// Zoom is held within these.
constexpr int32_t kTaskZoomMinimum = 10;
constexpr int32_t kTaskZoomMaximum = 300;
// A sheet name that CellRef and RangeRef take, in characters (exclusive).
constexpr int32_t kTaskSheetNameLimit = 400;
// InputBox keeps at most this many characters of the answer, its end included.
constexpr int32_t kInputBoxCapacity = 100;
// The longest picture time, in milliseconds (what a timer takes).
constexpr int32_t kPictureTimeLimit = 0x7FFFFFFF;
// FileBox's filter when none is given, "All Files|*.*".
constexpr int kAllFilesFilterString = 2567;

// The dialogs of the task functions and the control of their one field.
enum TaskFunctionDialog : int32_t {
    kInputBoxDialog = 112,
    kListBoxDialog = 113,
    kInputBoxEdit = 1014,
    kListBoxList = 1029,
};

// What the task functions ask of the layers above them. A null hook does
// nothing; the function then behaves as if the user cancelled.
struct TaskFunctionHooks {
    // Dialog 112 titled with the title, the edit empty: true on OK with the
    // typed text (cut to capacity - 1 characters), false on Cancel.
    bool (*inputBox)(const wchar_t* title, wchar_t* answer, int32_t capacity);
    // Dialog 113 titled with the title, listing count items with the first
    // selected: the index chosen by OK or a double tap, -1 on Cancel. With
    // `needsItem` OK without a selected item does nothing (the dialog stays
    // open); otherwise it gives -1 as well.
    int32_t (*listBox)(const wchar_t* title, const wchar_t* const* items, int32_t count, bool needsItem);
    // The program's file chooser with the title and a '|'-separated filter:
    // true with the chosen path, false when the user cancelled.
    bool (*chooseFile)(const wchar_t* title, const wchar_t* filter, wchar_t* path, int32_t capacity);
    // The Find command.
    void (*showFindDialog)();
    // The chart: the options reset, each option text applied, the last one
    // first, then, when no error is pending, the Chart command on the
    // selection. The options are in argument order.
    void (*showChart)(const wchar_t* const* options, int32_t count);
    // Freeze Titles of the view set to the state.
    void (*freezeTitles)(bool on);
    // Full screen on or off.
    void (*setFullScreen)(bool on);
    // The auto filter command: on over the selection when off, else off.
    void (*toggleAutoFilter)();
    // Saves the workbook to the path under the file type its extension
    // names; the workbook's own type is kept.
    void (*saveWorkbook)(const wchar_t* path);
    // Starts the browser of the ".html" association with the page as its one
    // argument; false when none is registered or it did not start.
    bool (*startBrowser)(const wchar_t* page);
    // The picture window: shows the picture file and returns when it has
    // closed (a tap, or after the milliseconds; -1: no timer).
    void (*showPicture)(const wchar_t* path, int32_t milliseconds);
};
extern TaskFunctionHooks g_taskFunctionHooks;

// The command line that RunApp gives CreateProcessW: the program's path in
// quotes, then a blank and the parameters when there are any. A MemAlloc
// block the caller frees with MemFree, writable as CreateProcessW wants it;
// null (error 15) when memory runs out.
wchar_t* BuildRunAppCommandLine(const wchar_t* program, const wchar_t* parameters);

// Selection, cells, sheets and layout.
void FnZoom();
void FnSel();
void FnSort();
void FnSet();
void FnCellRef();
void FnRangeRef();
void FnActiveCell();
void FnSheetsCount();
void FnActiveSheet();
void FnFreezeTitles();
void FnLastRow();
void FnLastCol();
void FnRowHide();
void FnColHide();
void FnRowHeight();
void FnColWidth();
void FnModified();
void FnInsertCells();
void FnDeleteCells();
void FnClear();
void FnFullScreen();
void FnFilter();
void FnFormatPainter();
void FnSheetName();
void FnTopLeftCell();
void FnClearFormat();
void FnCellTask();
void FnCopy();
void FnPaste();
void FnInsertSheet();
void FnDeleteSheet();
void FnSave();
void FnComboBox();
void FnClearValidation();
void FnCellRefR();
void FnWorkbookName();
void FnRenameSheet();
void FnHideSheet();
void FnSheetIndex();
void FnColAutoFit();
void FnRowAutoFit();

// Dialogs, media, programs and run control.
void FnChart();
void FnMsgBox();
void FnYesNoBox();
void FnFindDialog();
void FnInputBox();
void FnListBox();
void FnReturn();
void FnPlaySound();
void FnShowPicture();
void FnFileBox();
void FnRunApp();
void FnListBox2();
void FnIBrowser();
void FnBeep();
void FnTickCount();
void FnMakeCall();
void FnRunTask();
