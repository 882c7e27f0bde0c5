// Workbook: the one open document. It owns the sheets, the pools of fonts,
// cell formats and number formats that cells refer to by index, the colour
// palette, defined names, tasks and task variables, the links to other
// workbooks, the password check value and the modified flag.
//
// Exactly one exists at a time: the constructor makes it the open workbook
// (g_workbook) and the destructor clears that pointer again.
#pragma once
#include <cstdint>
#include <windows.h>

#include "formula/defined_names.h"
#include "model/cell_ref.h"
#include "model/external_books.h"
#include "model/format_records.h"
#include "model/growable_array.h"
#include "model/number_format.h"
#include "model/sheet.h"
#include "model/task_records.h"

class Workbook;
struct WriteContext;
struct ReadContext;

// String-table id of the base of default sheet names ("Sheet").
constexpr int kDefaultSheetNameString = 2605;
constexpr int kDefaultSheetNameBaseLength = 30;  // buffer the base is loaded into
constexpr int32_t kPaletteSize = 56;
constexpr int32_t kWorkbookPasswordCapacity = 20;
// The sheets a workbook may hold: references and the files name a sheet in
// one byte.
constexpr int32_t kMaxSheets = 256;
// Room for the longest reference text with sheets: two quoted names whose
// apostrophes are all doubled, ":", "!" and a range with "$" signs.
constexpr int kSheetRefTextCapacity = 2 * (2 * (kSheetNameCapacity - 1)) + 4 + kRangeTextCapacity;

// The default palette: colour index i (8..63) is entry i - 8.
extern const COLORREF kDefaultPalette[kPaletteSize];

// Services of later parts of the program that the workbook calls at fixed
// points of its life. A null hook does nothing.
struct WorkbookHooks {
    // Construction: puts the interpreter's registers back to their start.
    void (*resetInterpreter)();
    // Construction: appends the global tasks kept in the registry.
    void (*loadGlobalTasks)(Workbook& workbook);
    // Destruction: removes the task items from the main menu.
    void (*removeTaskMenuItems)();
    // SetModified: the auto-save timer starts when the document becomes
    // modified and stops when it no longer is.
    void (*startAutoSaveTimer)();
    void (*stopAutoSaveTimer)();
    // After sheets were deleted or hidden: rebuild the sheet tabs from the
    // shown sheets and select the first tab (the active sheet is already
    // that tab's sheet).
    void (*rebuildSheetTabs)(Workbook& workbook);
};
extern WorkbookHooks g_workbookHooks;

class Workbook {
public:
    GrowableArray<Sheet*> sheets;  // tab order; each sheet's index is its position
    wchar_t filePath[MAX_PATH] = {};
    int32_t fileType = 0;
    ExternalBookList externalBooks;  // entry 0 is this workbook
    int32_t codePage = 0;
    int32_t isProtected = 0;
    DefinedNameTable* definedNames = nullptr;
    TaskTable* tasks = nullptr;
    TaskVariableTable* taskVariables = nullptr;
    int32_t currentTask = -1;
    wchar_t password[kWorkbookPasswordCapacity] = {};
    int32_t passwordCheck = 0;
    Sheet* activeSheet = nullptr;
    int32_t nextSheetNumber = 1;
    GrowableArray<FontRecord> fonts;
    GrowableArray<XfRecord> xfs;
    GrowableArray<NumberFormat> numberFormats;
    uint16_t paletteCount = kPaletteSize;
    COLORREF palette[kPaletteSize] = {};
    int32_t customPalette = 0;  // a reader loaded the palette from an Excel file
    int32_t modified = 0;
    // Index of the last built-in number format; formats after it are custom.
    int32_t lastBuiltinNumberFormat = kBuiltinNumberFormatCount - 1;
    int32_t cutPending = 0;
    // The copy pending on the clipboard: its sheet (-1 none) and range.
    int32_t copySheet = -1;
    CellRange copyRange = {};
    // Paste Special options.
    int32_t pasteContents = 1;
    int32_t pasteFormats = 1;
    int32_t pasteValidation = 1;
    int32_t pasteSkipEmpty = 0;
    int32_t pasteResultsOnly = 0;
    int32_t changedDuringTask = 0;  // set by every SetModified
    // The workbook's own tasks (global 0) may run by themselves: on taps, on
    // new values, from cells and after opening. Cleared for a workbook opened
    // from a file with tasks of its own until the user agrees
    // (AfterWorkbookOpen); the global tasks do not depend on it.
    int32_t tasksEnabled = 1;
    // A reader met formulas that recalculate on opening while the tasks
    // were not enabled: AfterWorkbookOpen recalculates once it has asked.
    int32_t recalcAfterOpen = 0;
    int32_t sharedStringBase = 0;   // work field of the Excel reader
    int32_t showSheetTabs = 1;
    ExternSheetTable* externSheets = nullptr;
    HANDLE fileLock = nullptr;  // keeps the open file locked; null when none

    // Makes this the open workbook, resets the interpreter and the
    // recalculation chain, creates the tables, copies the default palette and
    // loads the global tasks. Adds no sheets, fonts or formats. A table that
    // cannot be allocated stays null with error 15.
    Workbook();
    // Frees everything the workbook owns and clears the open-workbook pointer.
    virtual ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // A new document of `sheetCount` sheets with default names, the first one
    // active, then the built-in number formats, fonts and default cell format.
    // Nothing for a count of 0 or less (file readers fill the workbook).
    // False when memory ran out (error 15).
    bool InitNew(int32_t sheetCount);

    // --- State -------------------------------------------------------------------
    void SetModified(bool flag);
    bool IsUntitled() const { return filePath[0] == L'\0'; }
    void SetActiveSheet(Sheet* sheet) { activeSheet = sheet; }
    // Closes the handle that keeps the file locked, if any.
    void UnlockFile();

    // --- Files (fileio/file_dispatch.cpp) ---------------------------------------
    // Keeps the file open for reading and writing without sharing, so that
    // no other program can change or delete it; no lock when that fails.
    void LockFile(const wchar_t* path);
    // For a handle that CreateFileW refused: error 47 and true when the
    // reason was a sharing violation, else false.
    static bool ReportSharingViolation(HANDLE handle);
    // Saves under the workbook's FileType through a temporary file in the
    // same folder; the file at the path is replaced only when the whole new
    // copy was written. False with the error set (10, 11, 14, 47, 48, ...);
    // a workbook of more than kMaxSheets sheets is refused with error 3
    // before anything is written (exports of one sheet excepted).
    bool SaveFile(const wchar_t* path);
    // Read a file into this (new, empty) workbook and lock it. Each returns
    // the reader's result (1 success, 0 failure); callers also test the
    // ErrorState. OpenExcelFile sets the FileType to 6 or 7 by the stream it
    // finds.
    int32_t OpenNativeFile(const wchar_t* path);
    int32_t OpenPocketExcelFile(const wchar_t* path);
    int32_t OpenExcelFile(const wchar_t* path);
    // Read a text or dBase file into the active sheet; the file is neither
    // locked nor made the document's file.
    int32_t ImportTextFile(const wchar_t* path, bool tabSeparated);
    int32_t ImportDbfFile(const wchar_t* path);

    // --- Text and XML (fileio/text_exchange.cpp) ---------------------------------
    // Reads the context's stream, through its character reader, into the
    // active sheet from the context's target cell: the regional list
    // separator or TAB between fields, RFC 4180 quoting. False with the error
    // pending (15 when the text buffer cannot be had).
    bool ImportDelimitedText(ReadContext& context, bool tabSeparated);
    // Writes the active sheet as text; write errors stay pending. True when
    // no error is pending afterwards.
    bool ExportDelimitedText(WriteContext& context, bool tabSeparated);
    // Writes the first sheet as XML, a row element per row below the header
    // row; as ExportDelimitedText for errors.
    bool ExportXml(WriteContext& context);

    // --- Sheets ------------------------------------------------------------------
    int32_t GetSheetCount() const { return sheets.GetSize(); }
    // The sheet at the index, or null outside the list.
    Sheet* GetSheet(int32_t index) const;
    // Appends a sheet named as given (cut to 39 characters) or, for null, by
    // MakeDefaultSheetName. Names are not checked for uniqueness here. Null,
    // nothing added: error 3 when the workbook holds kMaxSheets sheets
    // already, error 49 for a name that IsValidSheetName refuses, error 15
    // when memory runs out. `nameFromFile`: the name is a reader's, taken as
    // the file has it (files written before names were checked still open).
    Sheet* AddSheet(const wchar_t* name, bool nameFromFile = false);
    // "Sheet" and the running number into `out` (kSheetNameCapacity
    // characters); the number then grows by one and is never lowered. A
    // number whose name another sheet has already is passed over.
    void MakeDefaultSheetName(wchar_t* out);
    // Index of the sheet of that name, ignoring case; -1 when none.
    int32_t FindSheet(const wchar_t* name) const;
    // False when another sheet has the name (ignoring case) or the index is
    // outside the list; else stores the name, cut to 39 characters. The
    // caller reports error 30. A name that IsValidSheetName refuses is
    // refused with error 49 set here (the first error stays, so a caller's
    // error 30 does not replace it).
    bool RenameSheet(int32_t index, const wchar_t* name);
    // Hides or shows a sheet. Nothing for an internal sheet, or when hiding
    // would leave no shown sheet; else the first shown sheet becomes active
    // and the tabs are rebuilt. True when the visibility changed.
    bool SetSheetHidden(int32_t index, bool hide);
    // Destroys the sheet at the index and fixes what refers to the sheets
    // after it. Nothing for an index outside the list or for the last shown
    // sheet. The first shown sheet becomes active. True when deleted.
    bool DeleteSheet(int32_t index);
    // The number of shown sheets (those with a tab).
    int32_t CountShownSheets() const;
    // The first shown sheet, or null when none is shown.
    Sheet* FirstShownSheet() const;

    // --- Pools -------------------------------------------------------------------
    // Index of an equal font, else the font is appended; -1 (error 15) when
    // the pool cannot grow.
    int32_t FindOrAddFont(const FontRecord& font);
    // Index of an equal cell format, else it is appended; -1 on error 15.
    int32_t FindOrAddXf(const XfRecord& format);
    // With index -1: the index of an equal format, else the format is
    // appended and the pool owns its texts (when an equal one is found the
    // caller keeps them). With an index: the entry there has its texts freed
    // and the format is stored there, the pool growing when needed. -1 when
    // the format could not be stored (error 15; the caller keeps the texts).
    int32_t FindOrAddNumberFormat(const NumberFormat& format, int32_t index);
    // Appends the 16 built-in number formats made from the regional settings.
    void AddBuiltinNumberFormats();
    // Appends the six built-in fonts and the default cell format.
    void AddBuiltinFonts();
    bool IsCustomNumberFormat(int32_t index) const { return index > lastBuiltinNumberFormat; }
    // Removes a custom number format: cell formats using it fall back to
    // General, those after it move down by one. False for any other index.
    bool DeleteNumberFormat(int32_t index);

    // --- Native format (fileio/native_writer.cpp, fileio/native_reader.cpp) -----
    // Writes the workbook (file mode) or the copied range (clipboard mode);
    // write errors stay pending. True when no error is pending afterwards.
    bool WriteNative(WriteContext& context);
    // The clipboard mode of WriteNative: the source range of the active
    // sheet and only what its cells use.
    bool WriteClipboardBlock(WriteContext& context);
    // Reads a file into this new, empty workbook; 1 on success, 0 on failure
    // (with the error set, or without one when the password was not given).
    int32_t ReadNative(ReadContext& context);
    // The clipboard (fileio/clipboard.cpp). CF_UNICODETEXT of the pending
    // copy handed to the clipboard, which is open (WM_RENDERFORMAT) or is
    // opened first (`open`, WM_RENDERALLFORMATS); nothing when the copy's
    // sheet is gone. Error 23 when the clipboard refuses it.
    void RenderClipboardText(uint32_t format, bool open);
    // Pastes the context's text at its target on the active sheet: fields
    // between TABs entered as typed (formulas included), lines at LF. The
    // block, clipped to the sheet, is fitted to the selection, snapshotted
    // into the context's undo builder and cleared first. Empty text does
    // nothing. 1 when something was pasted.
    int32_t PasteText(ReadContext& context);

    // --- Links and references ----------------------------------------------------
    // The sheets of a book: 0 is this workbook, any other an ExternalBook.
    // An unknown book has no sheets.
    int32_t GetBookSheetCount(int32_t book) const;
    SheetSource* GetBookSheet(int32_t book, int32_t sheet) const;
    const wchar_t* GetBookSheetName(int32_t book, int32_t sheet) const;
    // The value of a cell of a book's sheet, a borrowed view: book 0 reads
    // this workbook's sheet, any other the linked sheet (fetched from its
    // file on first use); #N/A for a sheet that does not exist.
    void GetBookSheetValue(int32_t book, int32_t sheet, int32_t column, int32_t row, CellValue& out) const;
    // Index of the sheet of that name (ignoring case) in the book. In this
    // workbook -1 when none; in a linked book a sheet of that name is added
    // (-1 with error 15 when memory runs out).
    int32_t FindOrAddBookSheet(const wchar_t* name, int32_t book);
    // The icon of the cell task in a String cell; 0 for any other cell.
    int32_t GetCellTaskIcon(int32_t sheetIndex, int32_t column, int32_t row) const;

    // --- Global tasks --------------------------------------------------------------
    // Appends the global tasks kept in the registry to the task table (from
    // the constructor, through g_workbookHooks.loadGlobalTasks). A missing key
    // or value loads nothing; a damaged list loads the tasks before the damage.
    void LoadGlobalTasks();
    // Writes the global tasks of the table to the registry, creating the key
    // when needed; with none, "TasksLen" 1 and a list of count 0. False when
    // nothing could be written (no error is set).
    bool SaveGlobalTasks() const;

private:
    // Fixes the compiled formulas, name definitions and validation formulas
    // for a deleted sheet: 3-D references to it alone become reference
    // errors, references to later sheets move down by one.
    void PatchReferencesForDeletedSheet(int32_t index);
    // Makes the first shown sheet active and asks for the tabs to be rebuilt.
    void SelectFirstTab();
};

// The open workbook, or null while none exists.
extern Workbook* g_workbook;

// Lets the formula lexer and the reference parser find the open workbook's
// sheets by name.
void InstallWorkbookLexerHooks();

// Check value of a password: the sum of each UTF-16 unit times its position
// (from 1), in 32-bit arithmetic. The empty text gives 0.
int32_t ComputePasswordCheckValue(const wchar_t* text);

// True for a sheet name that a reference can name: not empty and without
// any of : [ ] \ / ? * (a quoted sheet name in a formula ends at ":" or at
// an apostrophe, "[" opens a book's name, and the others are refused as
// other spreadsheets refuse them).
bool IsValidSheetName(const wchar_t* name);

// True for a character that may stand in a name of the formula language: a
// letter, a digit or "_".
bool IsSheetNameChar(wchar_t c);
// True when a sheet name must be written between apostrophes in a reference
// so that the formula lexer reads it back as that sheet: it is empty, begins
// with something other than a letter or "_", holds a character that may not
// stand in a name, or would be read as something else (a cell, a constant, a
// function, a keyword, a defined name, a task or a task variable).
bool SheetNameNeedsQuotes(const wchar_t* name);
