#include "model/external_books.h"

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
