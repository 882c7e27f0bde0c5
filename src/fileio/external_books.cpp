/*
 * Keeps the cached cells of other workbooks, the books that own those sheets, and the numbered
 * triples (book, first sheet, last sheet) behind 3-D references. A book deletes its sheets and the
 * list deletes its books; adding stores the position in the object and, for a sheet, a pointer
 * back to its book. Reading a value looks in the cache alone and gives #N/A on a miss. BookOf goes
 * from a triple through bookMap to a book's position.
 */
#include "fileio/external_books.h"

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
    out.SetEmpty();
    out.SetError(kCellErrorNA);
}

void ExternalSheet::GetDisplayText(int32_t column, int32_t row, wchar_t* out, int capacity) {
    CellValue value;
    GetValue(column, row, value);
    CellValue::ToText(value, out, capacity);
    CellValue::Release(value, false);
}

int32_t ExternalSheet::LastUsedRow(int32_t) { return kLastRow; }

ExternalBook::~ExternalBook() {
    for (ExternalSheet* sheet : sheets) delete sheet;
}

int32_t ExternalBook::AddSheet(ExternalSheet* sheet) {
    int32_t position = sheets.Add(sheet);
    // On -1 the array did not take the sheet, so the destructor will not delete it and it stays
    // with the caller.
    if (position < 0) return -1;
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
    xti.SetSize(0);
    bookMap.SetSize(0);
    return Init();
}

bool ExternSheetTable::Get(int32_t index, uint16_t* book, uint16_t* first, uint16_t* last) const {
    if (index < 0 || index >= Count()) return false;
    // xti[0] holds the count, so triple 2 starts at 1 + 3 * 2 = 7.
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
    // Read before the array grows, so that it names the new triple and not the one after it.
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
