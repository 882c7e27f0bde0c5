/*
 * Keeps the records of linked workbook files and serves their cells like those of an ordinary
 * sheet. A lookup goes first to the sheet's cache and on a miss through the readCell hook to the
 * linked file, whose answer is cached whether the cell was found or not. Books own their sheets
 * and the list owns its books, so destroying the list frees the cached values too. The table of
 * 3-D references turns an index into a book and a sheet range, and its count word must be
 * rewritten after an append. Both hooks are shared by all books and may be null.
 */
#include "model/external_books.h"

#include <cstring>
#include <cwchar>

#include "model/error_state.h"
#include "model/memory.h"
#include "model/number_format.h"
#include "model/ref_counted_pool.h"
#include "model/text_util.h"
#include "model/workbook.h"

ExternalBookHooks g_externalBookHooks;

namespace {

// Width in pixels of the display text of a linked cell.
constexpr int32_t kLinkedDisplayWidth = 100;

bool TextsEqualNoCase(const wchar_t* a, const wchar_t* b) {
    return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

// Copies a folder or file name of a book, cut to MAX_PATH - 1 characters.
void CopyBookName(wchar_t* out, const wchar_t* text) {
    // At most MAX_PATH - 1 characters are counted, which leaves room for the terminator in a
    // MAX_PATH array; a longer name is cut without an error.
    size_t length = wcsnlen(text, MAX_PATH - 1);
    std::wmemcpy(out, text, length);
    out[length] = L'\0';
}

}  // namespace

ExternalSheet::~ExternalSheet() {
    for (CachedExternalValue& entry : cache) CellValue::Release(entry.value, false);
}

void ExternalSheet::GetValue(int32_t column, int32_t row, CellValue& out) {
    for (const CachedExternalValue& entry : cache) {
        if (entry.column == column && entry.row == row) {
            out = entry.value;  // a borrowed view, like every sheet's values
            return;
        }
    }
    CachedExternalValue entry;
    entry.column = static_cast<int16_t>(column);
    entry.row = static_cast<uint16_t>(row);
    // Starts as #N/A, so a missing book, a cell outside the sheet limits, an absent hook and a
    // failed read all end in the same cached value. A cell that failed is therefore not looked up
    // in the file again.
    entry.value.SetError(kCellErrorNA);
    if (book && column >= 0 && column <= kLastColumn && row >= 0 && row <= kLastRow &&
        g_externalBookHooks.readCell) {
        CellValue read;
        read.SetEmpty();
        if (g_externalBookHooks.readCell(*book, index, column, row, read)) entry.value = read;
    }
    int32_t position = cache.Add(entry);
    // Without a place in the cache nothing would own the fetched value, so it is released here and
    // the caller gets #N/A instead of a view of it.
    if (position < 0) {
        CellValue::Release(entry.value, false);
        out.SetEmpty();
        out.SetError(kCellErrorNA);
        return;
    }
    out = cache[position].value;
}

void ExternalSheet::GetDisplayText(int32_t column, int32_t row, wchar_t* out, int capacity) {
    CellValue value;
    GetValue(column, row, value);
    const NumberFormat* numberFormat = nullptr;
    if (g_workbook && g_workbook->xfs.GetSize() > 0)
        numberFormat = GetNumberFormat(g_workbook->numberFormats, g_workbook->xfs[0].numberFormat);
    CellValue::FormatForDisplay(value, numberFormat, kLinkedDisplayWidth, out, capacity, nullptr);
}

int32_t ExternalSheet::LastUsedRow(int32_t) { return kLastRow; }

ExternalBook::~ExternalBook() {
    // A fetch opens the file and closes it again; should one have been left
    // open, the file layer that opened it closes it.
    if (g_externalBookHooks.closeFile) g_externalBookHooks.closeFile(*this);
    for (ExternalSheet* sheet : sheets) delete sheet;
}

int32_t ExternalBook::AddSheet(ExternalSheet* sheet) {
    int32_t position = sheets.Add(sheet);
    if (position < 0) return -1;
    // Set only after the append succeeded, so a refused sheet keeps its old index and book.
    // GetValue passes this index to readCell to name the sheet to read.
    sheet->index = position;
    sheet->book = this;
    return position;
}

ExternalBookList::~ExternalBookList() {
    for (ExternalBook* book : *this) delete book;
}

int32_t ExternalBookList::AddBook(ExternalBook* book) {
    int32_t position = Add(book);
    if (position < 0) return -1;
    book->index = position;
    return position;
}

// --- The table of 3-D references --------------------------------------------------

bool ExternSheetTable::Clear() {
    // Init appends the count word, so the array must be emptied first; otherwise the 0 would land
    // behind the old triples.
    xti.SetSize(0);
    bookMap.SetSize(0);
    return Init();
}

bool ExternSheetTable::Get(int32_t index, uint16_t* book, uint16_t* first, uint16_t* last) const {
    if (index < 0 || index >= Count()) return false;
    // Word 0 is the count, so triple 1 starts at word 4 and fills words 4 to 6.
    int32_t base = 1 + 3 * index;
    if (book) *book = xti[base];
    if (first) *first = xti[base + 1];
    if (last) *last = xti[base + 2];
    return true;
}

int32_t ExternSheetTable::Find(uint16_t book, uint16_t first, uint16_t last) const {
    for (int32_t index = 0; index < Count(); ++index) {
        int32_t base = 1 + 3 * index;
        if (xti[base] == book && xti[base + 1] == first && xti[base + 2] == last) return index;
    }
    return -1;
}

int32_t ExternSheetTable::Add(uint16_t book, uint16_t first, uint16_t last, bool search) {
    if (search) {
        int32_t found = Find(book, first, last);
        if (found >= 0) return found;
    }
    if (xti.GetSize() == 0 && !Init()) return -1;
    // The count before growing is the new triple's index: 7 words hold 2 triples, so index 2 goes
    // to words 7 to 9 and StoreCount then writes 3.
    int32_t index = Count();
    int32_t size = xti.GetSize();
    if (!xti.SetSize(size + 3)) return -1;
    xti[size] = book;
    xti[size + 1] = first;
    xti[size + 2] = last;
    StoreCount();
    return index;
}

int32_t ExternSheetTable::BookOf(int32_t index) const {
    uint16_t supbook = 0;
    if (!Get(index, &supbook, nullptr, nullptr)) return -1;
    if (supbook >= bookMap.GetSize() || bookMap[supbook] == kNoExternalBook) return -1;
    return bookMap[supbook];
}

void ExternSheetTable::StoreCount() {
    if (xti.GetSize() > 0) xti[0] = static_cast<uint16_t>(Count());
}

ExternalBook* ExternalBookList::FindOrAdd(const wchar_t* folder, const wchar_t* fileName, bool search) {
    if (!folder) folder = L"";
    if (!fileName) fileName = L"";
    if (search) {
        for (ExternalBook* book : *this)
            if (book && TextsEqualNoCase(book->folder, folder) && TextsEqualNoCase(book->fileName, fileName))
                return book;
    }
    ExternalBook* book = NewObject<ExternalBook>();
    if (!book) {
        SetError(kErrOutOfMemory);
        return nullptr;
    }
    CopyBookName(book->folder, folder);
    CopyBookName(book->fileName, fileName);
    if (AddBook(book) < 0) {
        // The list did not take the book, so it is still owned here and must be freed.
        delete book;
        return nullptr;
    }
    return book;
}

void ExternalBookList::ResetSaveIndices() {
    for (ExternalBook* book : *this)
        if (book) book->saveIndex = -1;
}
