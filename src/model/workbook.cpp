/*
 * Builds, edits and tears down the open workbook: its sheets, its font, format and number-format
 * pools, its palette and its links to other books. The constructor publishes the object in
 * g_workbook, which the reference-text and lexer functions further down read, and InitNew then
 * fills a new book with sheets and built-in formats. Sheets are known by their position, so
 * deleting one renumbers the sheets, the recalculation chain and the clipboard source, and patches
 * the byte code that refers to sheets. Failures come back as false, null or -1, in many cases with
 * an error set through SetError. User interface work goes through optional hooks, each tested
 * before it is called.
 */
#include "model/workbook.h"

#include "formula/lexer.h"

#include <cwchar>
#include <cwctype>

#include "formula/builtin_table.h"
#include "formula/bytecode.h"
#include "formula/defined_names.h"
#include "formula/formula_text.h"
#include "formula/recalc_chain.h"
#include "model/error_state.h"
#include "model/locale_settings.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"
#include "model/cell_task_markup.h"

// Set by the constructor and cleared by the destructor. Code that reads it must cope with null, as
// the quoting, reference-text and lexer functions below do.
Workbook* g_workbook = nullptr;
WorkbookHooks g_workbookHooks = {};

// The constructor copies these colours position by position into each workbook's own palette. Some
// colours occur twice, so the position matters: dropping a repeat would shift the colours after
// it.
const COLORREF kDefaultPalette[kPaletteSize] = {
    RGB(0x00, 0x00, 0x00), RGB(0xFF, 0xFF, 0xFF), RGB(0xFF, 0x00, 0x00), RGB(0x00, 0xFF, 0x00),
    RGB(0x00, 0x00, 0xFF), RGB(0xFF, 0xFF, 0x00), RGB(0xFF, 0x00, 0xFF), RGB(0x00, 0xFF, 0xFF),
    RGB(0x80, 0x00, 0x00), RGB(0x00, 0x80, 0x00), RGB(0x00, 0x00, 0x80), RGB(0x80, 0x80, 0x00),
    RGB(0x80, 0x00, 0x80), RGB(0x00, 0x80, 0x80), RGB(0xC0, 0xC0, 0xC0), RGB(0x80, 0x80, 0x80),
    RGB(0x80, 0x80, 0xFF), RGB(0x80, 0x20, 0x60), RGB(0xFF, 0xFF, 0xC0), RGB(0xA0, 0xE0, 0xE0),
    RGB(0x60, 0x00, 0x80), RGB(0xFF, 0x80, 0x80), RGB(0x00, 0x80, 0xC0), RGB(0xC0, 0xC0, 0xFF),
    RGB(0x00, 0x00, 0x80), RGB(0xFF, 0x00, 0xFF), RGB(0xFF, 0xFF, 0x00), RGB(0x00, 0xFF, 0xFF),
    RGB(0x80, 0x00, 0x80), RGB(0x80, 0x00, 0x00), RGB(0x00, 0x80, 0x80), RGB(0x00, 0x00, 0xFF),
    RGB(0x00, 0xCC, 0xFF), RGB(0x69, 0xFF, 0xFF), RGB(0xCC, 0xFF, 0xCC), RGB(0xFF, 0xFF, 0x99),
    RGB(0xA6, 0xCA, 0xF0), RGB(0xCC, 0x99, 0xCC), RGB(0xCC, 0x99, 0xFF), RGB(0xDD, 0xDD, 0xDD),
    RGB(0x33, 0x66, 0xFF), RGB(0x33, 0xCC, 0xCC), RGB(0x33, 0x99, 0x33), RGB(0x99, 0x99, 0x33),
    RGB(0x99, 0x66, 0x33), RGB(0x99, 0x66, 0x66), RGB(0x66, 0x66, 0x99), RGB(0x96, 0x96, 0x96),
    RGB(0x33, 0x33, 0xCC), RGB(0x33, 0x66, 0x66), RGB(0x00, 0x33, 0x00), RGB(0x33, 0x33, 0x00),
    RGB(0x66, 0x33, 0x00), RGB(0x99, 0x33, 0x66), RGB(0x33, 0x33, 0x99), RGB(0x42, 0x42, 0x42),
};

namespace {

// Compares by ordinal value without case, so the result does not depend on the user's locale. The
// -1 lengths mean null-terminated texts. A null name equals nothing, not even another null.
bool NamesEqualNoCase(const wchar_t* a, const wchar_t* b) {
    if (!a || !b) return false;
    return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

// Copies at most 39 characters of a sheet name, terminated.
void CopySheetName(wchar_t* out, const wchar_t* name) {
    int32_t length = 0;
    // A null name gives an empty text. The loop stops one short of the capacity, which leaves room
    // for the terminator.
    if (name)
        for (; length < kSheetNameCapacity - 1 && name[length]; ++length) out[length] = name[length];
    out[length] = L'\0';
}

// Null with the out-of-memory error set when the allocation fails. A constructor cannot report
// failure, so the table pointers may stay null and their users test them.
template <typename T>
T* CreateTable() {
    T* table = NewObject<T>();
    if (!table) SetError(kErrOutOfMemory);
    return table;
}

}  // namespace

// --- Lifetime --------------------------------------------------------------------

Workbook::Workbook() {
    // Published before anything else, so that the hooks and table code run during construction
    // already find this workbook.
    g_workbook = this;
    if (g_workbookHooks.resetInterpreter) g_workbookHooks.resetInterpreter();
    RecalculationChain::Reset();
    codePage = static_cast<int32_t>(GetACP());

    // The first book added takes index 0, which the lookups below treat as this workbook itself.
    // If AddBook refuses it, nothing else holds the record and it is deleted here.
    ExternalBook* ownBook = NewObject<ExternalBook>();
    if (!ownBook)
        SetError(kErrOutOfMemory);
    else if (externalBooks.AddBook(ownBook) < 0)
        delete ownBook;

    definedNames = CreateTable<DefinedNameTable>();
    tasks = CreateTable<TaskTable>();
    taskVariables = CreateTable<TaskVariableTable>();
    externSheets = CreateTable<ExternSheetTable>();
    // A table that failed to initialize is dropped, so that later code meets either a usable table
    // or null.
    if (externSheets && !externSheets->Init()) {
        delete externSheets;
        externSheets = nullptr;
    }

    for (int32_t i = 0; i < kPaletteSize; ++i) palette[i] = kDefaultPalette[i];

    // Comes last because the hook receives the workbook and needs the task table to exist.
    if (g_workbookHooks.loadGlobalTasks && tasks) g_workbookHooks.loadGlobalTasks(*this);
}

Workbook::~Workbook() {
    UnlockFile();
    // Runs while the task table still exists; the tables are deleted only after it.
    if (g_workbookHooks.removeTaskMenuItems) g_workbookHooks.removeTaskMenuItems();

    delete tasks;  // each table frees its entries' texts
    tasks = nullptr;
    delete taskVariables;
    taskVariables = nullptr;
    delete definedNames;
    definedNames = nullptr;

    // Cleared before the sheets go, so that nothing run by their destructors finds a pointer to a
    // deleted sheet here.
    activeSheet = nullptr;
    for (Sheet* sheet : sheets) delete sheet;
    sheets.SetSize(0);

    // The texts of a number format are released by hand; emptying the array comes after, since the
    // pointers would be lost with the records.
    for (NumberFormat& format : numberFormats) format.FreeTexts();
    numberFormats.SetSize(0);

    delete externSheets;
    externSheets = nullptr;

    // Another Workbook constructed in the meantime has put its own address here, and that one must
    // stay. Clearing comes last, so the sheet destructors above still see the pointer.
    if (g_workbook == this) g_workbook = nullptr;
}

// A count of zero or less succeeds at once and adds neither sheets nor built-in formats and fonts.
// On failure, whatever was added so far stays in the workbook.
bool Workbook::InitNew(int32_t sheetCount) {
    if (sheetCount <= 0) return true;
    for (int32_t i = 0; i < sheetCount; ++i)
        if (!AddSheet(nullptr)) return false;
    activeSheet = sheets[0];
    // The functions that add the built-ins return nothing, so success is judged by how far the
    // pools have grown: exactly the expected number of formats and fonts, and one Xf record.
    int32_t formatsBefore = numberFormats.GetSize();
    AddBuiltinNumberFormats();
    if (numberFormats.GetSize() != formatsBefore + kBuiltinNumberFormatCount) return false;
    int32_t fontsBefore = fonts.GetSize();
    int32_t xfsBefore = xfs.GetSize();
    AddBuiltinFonts();
    return fonts.GetSize() == fontsBefore + kBuiltinFontCount && xfs.GetSize() == xfsBefore + 1;
}

// --- State -----------------------------------------------------------------------

void Workbook::SetModified(bool flag) {
    // The timer hooks run only when the state changes: setting the flag on an already modified
    // workbook does not restart the timer. changedDuringTask, in contrast, is set by each call,
    // even one that clears the flag.
    if (flag && !modified) {
        if (g_workbookHooks.startAutoSaveTimer) g_workbookHooks.startAutoSaveTimer();
    } else if (!flag && modified) {
        if (g_workbookHooks.stopAutoSaveTimer) g_workbookHooks.stopAutoSaveTimer();
    }
    modified = flag ? 1 : 0;
    changedDuringTask = 1;
}

void Workbook::UnlockFile() {
    // Both null and INVALID_HANDLE_VALUE, the failure result of CreateFile, mean that no handle is
    // held. Resetting the field makes a second call harmless.
    if (fileLock && fileLock != INVALID_HANDLE_VALUE) CloseHandle(fileLock);
    fileLock = nullptr;
}

// --- Sheets ----------------------------------------------------------------------

Sheet* Workbook::GetSheet(int32_t index) const {
    if (index < 0 || index >= sheets.GetSize()) return nullptr;
    return sheets[index];
}

Sheet* Workbook::AddSheet(const wchar_t* name, bool nameFromFile) {
    if (sheets.GetSize() >= kMaxSheets) {
        SetError(kErrNumberOutOfBounds);
        return nullptr;
    }
    // The name is checked in its stored, shortened form, so a forbidden character beyond the 39th
    // does not matter. Names read from a file skip the check.
    if (name && !nameFromFile) {
        wchar_t stored[kSheetNameCapacity];
        CopySheetName(stored, name);
        if (!IsValidSheetName(stored)) {
            SetError(kErrInvalidName);
            return nullptr;
        }
    }
    Sheet* sheet = NewObject<Sheet>();
    if (!sheet) {
        SetError(kErrOutOfMemory);
        return nullptr;
    }
    int32_t position = sheets.Add(sheet);
    // The list did not take the sheet, so it is still owned here and must be deleted.
    if (position < 0) {
        delete sheet;
        return nullptr;
    }
    sheet->index = position;
    // The default name is made only once the sheet is in, so that a failed
    // addition does not use up a number.
    if (name)
        CopySheetName(sheet->name, name);
    else
        MakeDefaultSheetName(sheet->name);
    return sheet;
}

void Workbook::MakeDefaultSheetName(wchar_t* out) {
    wchar_t base[kDefaultSheetNameBaseLength];
    // Falls back to the English word when the string resource cannot be loaded.
    if (LoadProgramString(kDefaultSheetNameString, base, kDefaultSheetNameBaseLength) == 0)
        std::wcscpy(base, L"Sheet");
    // The loaded text is used as text, not as a format. A number whose name
    // a sheet already has (one renamed to it) is passed over; there are at
    // most kMaxSheets names to pass.
    for (int32_t tries = 0; tries <= kMaxSheets; ++tries) {
        // With nextSheetNumber at 3 and a sheet already renamed to "Sheet3", the first try is
        // taken, the second gives "Sheet4", and the counter ends at 5. The counter only moves
        // forward here, so passed numbers are not tried again.
        swprintf(out, kSheetNameCapacity, L"%ls%d", base, static_cast<int>(nextSheetNumber));
        ++nextSheetNumber;
        bool taken = false;
        // The new sheet is already in the list and out is its own name buffer. The pointer
        // comparison leaves it out; otherwise each candidate would clash with itself.
        for (const Sheet* sheet : sheets)
            if (sheet->name != out && NamesEqualNoCase(sheet->name, out)) taken = true;
        if (!taken) return;
    }
}

int32_t Workbook::FindSheet(const wchar_t* name) const {
    if (!name) return -1;
    for (int32_t i = 0; i < sheets.GetSize(); ++i)
        if (NamesEqualNoCase(sheets[i]->name, name)) return i;
    return -1;
}

// A forbidden name sets an error, while a name used by another sheet only returns false. The sheet
// itself is left out of the comparison, so changing "data" to "Data" works.
bool Workbook::RenameSheet(int32_t index, const wchar_t* name) {
    if (!name || index < 0 || index >= sheets.GetSize()) return false;
    // Uniqueness is tested on the name as it will be stored.
    wchar_t stored[kSheetNameCapacity];
    CopySheetName(stored, name);
    if (!IsValidSheetName(stored)) {
        SetError(kErrInvalidName);
        return false;
    }
    for (int32_t i = 0; i < sheets.GetSize(); ++i)
        if (i != index && NamesEqualNoCase(sheets[i]->name, stored)) return false;
    CopySheetName(sheets[index]->name, stored);
    return true;
}

int32_t Workbook::CountShownSheets() const {
    int32_t count = 0;
    for (const Sheet* sheet : sheets)
        if (sheet->visibility == kSheetShown) ++count;
    return count;
}

Sheet* Workbook::FirstShownSheet() const {
    for (Sheet* sheet : sheets)
        if (sheet->visibility == kSheetShown) return sheet;
    return nullptr;
}

// Activates the first shown sheet even if the previous active one is still shown; with no shown
// sheet, activeSheet becomes null. The tabs are rebuilt after the choice so that the hook sees the
// new active sheet.
void Workbook::SelectFirstTab() {
    activeSheet = FirstShownSheet();
    if (g_workbookHooks.rebuildSheetTabs) g_workbookHooks.rebuildSheetTabs(*this);
}

bool Workbook::SetSheetHidden(int32_t index, bool hide) {
    Sheet* sheet = GetSheet(index);
    if (!sheet || sheet->visibility == kSheetInternal) return false;
    if (hide) {
        // Counts the shown sheets other than this one. With two shown, hiding one leaves 2 - 1 = 1
        // and is allowed; hiding the only shown one gives 0 and is refused. Hiding an already
        // hidden sheet subtracts nothing.
        int32_t othersShown = CountShownSheets() - (sheet->visibility == kSheetShown ? 1 : 0);
        if (othersShown < 1) return false;
    }
    sheet->visibility = hide ? kSheetHidden : kSheetShown;
    SelectFirstTab();
    return true;
}

// The order matters: the sheet is destroyed first, then the positions stored elsewhere are moved
// down, then the byte code is patched with the old index, and a tab is selected last from the
// sheets that remain.
bool Workbook::DeleteSheet(int32_t index) {
    Sheet* sheet = GetSheet(index);
    if (!sheet) return false;
    // The last shown sheet stays: without it no tab could be selected.
    if (sheet->visibility == kSheetShown && CountShownSheets() == 1) return false;

    // Deleting sheet 2 with the copy source on sheet 3 leaves copySheet at 2, the same sheet under
    // its new number.
    if (activeSheet == sheet) activeSheet = nullptr;
    // A copy pending on the clipboard goes with its sheet.
    if (copySheet == index) copySheet = -1;
    else if (copySheet > index) --copySheet;
    delete sheet;  // its formulas leave the recalculation chain
    sheets.RemoveAt(index);
    for (int32_t i = index; i < sheets.GetSize(); ++i) sheets[i]->index = i;

    // The deleted sheet's nodes are already gone, so only higher numbers need moving. Without
    // this, the formulas of later sheets would point one sheet too far.
    for (FormulaNode* node = RecalculationChain::GetFirst(); node; node = node->next)
        if (node->position.sheet > index) --node->position.sheet;

    PatchReferencesForDeletedSheet(index);
    SelectFirstTab();
    return true;
}

// Covers three stores of byte code: the pooled formulas, the defined names, and the validation
// rules of the remaining sheets. Expects the index as it was before the deletion.
void Workbook::PatchReferencesForDeletedSheet(int32_t index) {
    if (index < 0 || index > 255) return;  // sheet numbers in byte code are bytes
    const uint8_t sheet = static_cast<uint8_t>(index);
    if (g_formulaPool) {
        // The loop visits each slot number, in use or not, so the free list is taken apart before
        // it and rebuilt after it. Keep the two calls paired around the loop.
        g_formulaPool->DetachFreeList();
        for (int32_t slot = 0; slot < g_formulaPool->SlotCount(); ++slot)
            if (void* block = g_formulaPool->Get(slot)) ByteCode::PatchForDeletedSheet(static_cast<ByteCode*>(block), sheet);
        g_formulaPool->RebuildFreeList();
    }
    if (definedNames)
        for (DefinedName& name : *definedNames) ByteCode::PatchForDeletedSheet(name.code, sheet);
    for (Sheet* remaining : sheets) remaining->validations.PatchForDeletedSheet(sheet);
}

// --- Pools -----------------------------------------------------------------------

int32_t Workbook::FindOrAddFont(const FontRecord& font) {
    for (int32_t i = 0; i < fonts.GetSize(); ++i)
        if (fonts[i].Equals(font)) return i;
    return fonts.Add(font);
}

int32_t Workbook::FindOrAddXf(const XfRecord& format) {
    for (int32_t i = 0; i < xfs.GetSize(); ++i)
        if (xfs[i].Equals(format)) return i;
    return xfs.Add(format);
}

// A negative index means find an equal format or append this one; any other index overwrites that
// slot, growing the pool when needed. With 40 formats, index 45 makes the size 46. Returns the
// index used.
int32_t Workbook::FindOrAddNumberFormat(const NumberFormat& format, int32_t index) {
    if (index < 0) {
        for (int32_t i = 0; i < numberFormats.GetSize(); ++i)
            if (NumberFormat::Equals(numberFormats[i], format)) return i;
        return numberFormats.Add(format);
    }
    // Nothing is stored while an out-of-memory error is pending.
    if (OutOfMemoryPending()) return -1;
    if (index >= numberFormats.GetSize() && !numberFormats.SetSize(index + 1)) return -1;
    // The old texts must be freed before the assignment overwrites the pointers to them.
    numberFormats[index].FreeTexts();
    numberFormats[index] = format;
    return index;
}

void Workbook::AddBuiltinNumberFormats() {
    AppendBuiltinNumberFormats(numberFormats);
    lastBuiltinNumberFormat = numberFormats.GetSize() - 1;
}

void Workbook::AddBuiltinFonts() {
    for (int32_t i = 0; i < kBuiltinFontCount; ++i)
        if (fonts.Add(MakeBuiltinFont(i)) < 0) return;
    xfs.Add(MakeDefaultXf());
}

bool Workbook::DeleteNumberFormat(int32_t index) {
    if (!IsCustomNumberFormat(index) || index < 0 || index >= numberFormats.GetSize()) return false;
    // Formats refer to number formats by position, so they follow the removal. Deleting 50 turns
    // 50 into 0, the fallback, and 51 into 50; lower numbers stay.
    for (XfRecord& xf : xfs) {
        if (xf.numberFormat == index)
            xf.numberFormat = 0;
        else if (xf.numberFormat > index)
            --xf.numberFormat;
    }
    numberFormats[index].FreeTexts();
    numberFormats.RemoveAt(index);
    return true;
}

// --- Links and references --------------------------------------------------------

int32_t Workbook::GetBookSheetCount(int32_t book) const {
    if (book == 0) return sheets.GetSize();
    if (book < 0 || book >= externalBooks.GetSize() || !externalBooks[book]) return 0;
    return externalBooks[book]->sheets.GetSize();
}

SheetSource* Workbook::GetBookSheet(int32_t book, int32_t sheet) const {
    if (sheet < 0 || sheet >= GetBookSheetCount(book)) return nullptr;
    if (book == 0) return sheets[sheet];
    return externalBooks[book]->sheets[sheet];
}

const wchar_t* Workbook::GetBookSheetName(int32_t book, int32_t sheet) const {
    if (sheet < 0 || sheet >= GetBookSheetCount(book)) return nullptr;
    if (book == 0) return sheets[sheet]->name;
    return externalBooks[book]->sheets[sheet]->name;
}

void Workbook::GetBookSheetValue(int32_t book, int32_t sheet, int32_t column, int32_t row, CellValue& out) const {
    SheetSource* source = GetBookSheet(book, sheet);
    if (!source) {
        out.SetError(kCellErrorNA);
        return;
    }
    source->GetValue(column, row, out);
}

// Book 0 is only searched, so an unknown name there gives -1. In a linked book a missing sheet is
// added, since the name may come from a formula referring to a sheet not met before.
int32_t Workbook::FindOrAddBookSheet(const wchar_t* name, int32_t book) {
    if (!name) return -1;
    if (book == 0) return FindSheet(name);
    if (book < 0 || book >= externalBooks.GetSize() || !externalBooks[book]) return -1;
    ExternalBook* linked = externalBooks[book];
    for (int32_t i = 0; i < linked->sheets.GetSize(); ++i)
        if (NamesEqualNoCase(linked->sheets[i]->name, name)) return i;
    ExternalSheet* sheet = NewObject<ExternalSheet>();
    if (!sheet) {
        SetError(kErrOutOfMemory);
        return -1;
    }
    CopySheetName(sheet->name, name);
    int32_t position = linked->AddSheet(sheet);
    if (position < 0) delete sheet;
    return position;
}

int32_t Workbook::GetCellTaskIcon(int32_t sheetIndex, int32_t column, int32_t row) const {
    const Sheet* sheet = GetSheet(sheetIndex);
    if (!sheet || column < 0 || column > kLastColumn || row < 0 || row > kLastRow) return 0;
    const Cell* cell = sheet->GetCellPtr(column, row);
    if (!cell || cell->value.type != kValueString) return 0;
    // The leading :: selects the free function that reads the text; without it the call would look
    // for this member instead.
    return ::GetCellTaskIcon(CellValue::GetString(cell->value));
}

// --- Password ------------------------------------------------------------------------

int32_t ComputePasswordCheckValue(const wchar_t* text) {
    uint32_t value = 0;
    // Sums each character code times its one-based position, so order counts: "ab" gives 97 + 98 *
    // 2 = 293, "ba" gives 98 + 97 * 2 = 292. The unsigned sum wraps on long texts instead of
    // overflowing. Null gives 0.
    if (text)
        for (uint32_t position = 1; text[position - 1]; ++position)
            value += static_cast<uint32_t>(static_cast<uint16_t>(text[position - 1])) * position;
    return static_cast<int32_t>(value);
}

// --- Reference text --------------------------------------------------------------

bool IsSheetNameChar(wchar_t c) { return IsIdentifierChar(c); }

// Tests only for emptiness and forbidden characters; shortening the name and checking that it is
// unique are left to the callers.
bool IsValidSheetName(const wchar_t* name) {
    if (!name || !name[0]) return false;
    return std::wcspbrk(name, L":[]\\/?*") == nullptr;
}

namespace {

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// True when the formula lexer, which tries every identifier as a cell
// reference first, would read the start of the name as a cell: column
// letters up to IV followed by a row number from 1 to 65536.
bool StartsLikeCell(const wchar_t* name) {
    int32_t i = 0;
    int32_t column = 0;
    for (; IsAsciiLetter(name[i]); ++i) {
        // Reads letters as base 26 digits from A = 1: "IV" is 9 * 26 + 22 = 256, the last column,
        // while "IW" gives 257 and fails. Returning as soon as the limit is passed also keeps a
        // long name from overflowing the number.
        column = column * 26 + (std::towupper(name[i]) - L'A' + 1);
        if (column > kMaxColumns) return false;
    }
    // The first digit must be 1 to 9, so "A0" is no cell. Text after the row number is ignored:
    // "R2D2" counts as a cell because it begins with R2.
    if (i == 0 || name[i] < L'1' || name[i] > L'9') return false;
    int32_t row = 0;
    for (; name[i] >= L'0' && name[i] <= L'9'; ++i) {
        row = row * 10 + (name[i] - L'0');
        if (row > kMaxRows) return false;
    }
    return true;
}

// True when the lexer would take the name for something it looks up before
// the sheets: a logical constant, a built-in function, a keyword, or one of
// the open workbook's defined names, task variables and tasks.
bool NameIsTakenBeforeSheets(const wchar_t* name) {
    static const wchar_t* const kWords[] = {L"true", L"false", L"if",    L"then", L"else", L"end",
                                            L"while", L"do",   L"elsif", L"for",  L"to",   L"step"};
    for (const wchar_t* word : kWords)
        if (NamesEqualNoCase(word, name)) return true;
    if (FindBuiltinByName(name) >= 0) return true;
    // Without an open workbook only the fixed words and built-in functions can clash.
    const Workbook* workbook = g_workbook;
    if (!workbook) return false;
    if (workbook->definedNames)
        for (const DefinedName& entry : *workbook->definedNames)
            if (NamesEqualNoCase(entry.name, name)) return true;
    if (workbook->taskVariables)
        for (const TaskVariable& variable : *workbook->taskVariables)
            if (NamesEqualNoCase(variable.name, name)) return true;
    if (workbook->tasks)
        for (const Task& task : *workbook->tasks)
            if (NamesEqualNoCase(task.name, name)) return true;
    return false;
}


}  // namespace

bool SheetNameNeedsQuotes(const wchar_t* name) {
    if (!name || !name[0]) return true;
    if (name[0] != L'_' && !std::iswalpha(name[0])) return true;
    for (const wchar_t* c = name; *c; ++c)
        if (!IsSheetNameChar(*c)) return true;
    // The cheap character tests come first; these two catch names that are well-formed identifiers
    // but would be read as something else, such as "A1" or "while".
    return StartsLikeCell(name) || NameIsTakenBeforeSheets(name);
}

int SheetRef::ToText(wchar_t* out, int capacity, bool absolute) const {
    if (!out || capacity <= 0) return 0;
    out[0] = L'\0';
    CellRange cells = GetRange();
    if (!NamesSheet()) return cells.ToText(out, capacity, absolute);

    const Workbook* workbook = g_workbook;
    // Both ends of the sheet span must exist in this workbook, as the text names them both.
    if (!workbook || book != 0 || !workbook->GetBookSheetName(0, firstSheet) || !workbook->GetBookSheetName(0, lastSheet)) {
        // A sheet that does not exist (or another book's) cannot be named:
        // the text is the reference error, which reads back as #REF!.
        CellErrorText(kCellErrorRef, out, capacity);
        return static_cast<int>(std::wcslen(out));
    }
    int length = SheetPrefixText(0, firstSheet, lastSheet, out, capacity);
    // Skipped when the prefix has filled the buffer. The result is measured from the text itself,
    // so it is the length actually written, even when cut short.
    if (length < capacity - 1) cells.ToText(out + length, capacity - length, absolute);
    return static_cast<int>(std::wcslen(out));
}

// --- The lexer's view of the open workbook ----------------------------------------

namespace {
// The lexer passes a piece of the formula by pointer and length, so it is copied and terminated
// first. Names of 256 characters or more are refused rather than cut.
int32_t LexerFindOrAddBookSheet(const wchar_t* name, int32_t length, int32_t book) {
    if (!g_workbook || length <= 0) return -1;
    wchar_t buffer[256];
    if (length >= 256) return -1;
    std::wmemcpy(buffer, name, static_cast<size_t>(length));
    buffer[length] = L'\0';
    return g_workbook->FindOrAddBookSheet(buffer, book);
}
// The linked book of a folder and a file name written in a formula.
int32_t LexerFindOrAddBook(const wchar_t* folder, int32_t folderLength, const wchar_t* file, int32_t fileLength) {
    // The folder may be empty but the file name may not. Each must leave room for its terminator
    // within MAX_PATH.
    if (!g_workbook || folderLength < 0 || fileLength <= 0 || folderLength >= MAX_PATH || fileLength >= MAX_PATH)
        return -1;
    wchar_t folderText[MAX_PATH];
    wchar_t fileText[MAX_PATH];
    std::wmemcpy(folderText, folder, static_cast<size_t>(folderLength));
    folderText[folderLength] = L'\0';
    std::wmemcpy(fileText, file, static_cast<size_t>(fileLength));
    fileText[fileLength] = L'\0';
    ExternalBook* book = g_workbook->externalBooks.FindOrAdd(folderText, fileText, true);
    return book ? book->index : -1;
}
}  // namespace

// The two lexer functions look up g_workbook when they are called, so installing them once is
// enough, before or after a workbook exists, and they follow a change of workbook.
void InstallWorkbookLexerHooks() {
    g_formulaNameHooks.findOrAddBook = LexerFindOrAddBook;
    g_formulaNameHooks.findOrAddBookSheet = LexerFindOrAddBookSheet;
    g_referenceParseHooks.readSheetPrefix = ReadSheetPrefixText;
}
