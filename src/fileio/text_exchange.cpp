#include "fileio/text_exchange.h"

#include <cwchar>

#include "fileio/file_dispatch.h"
#include "fileio/native_format.h"
#include "fileio/stream.h"
#include "model/cell_input.h"
#include "model/error_state.h"
#include "model/locale_settings.h"
#include "model/memory.h"
#include "model/sheet.h"
#include "model/workbook.h"

namespace {

constexpr wchar_t kByteOrderMark = 0xFEFF;

// Characters gathered before they go to the stream, so that a text is not
// written one character at a time.
class TextOutput {
public:
    explicit TextOutput(Stream& stream) : stream_(stream) {}
    ~TextOutput() { Flush(); }
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;

    void Put(wchar_t c) {
        if (count_ == kChunk) Flush();
        chunk_[count_++] = c;
    }
    void Put(const wchar_t* text) {
        for (; *text; ++text) Put(*text);
    }
    void LineEnd() {
        Put(L'\r');
        Put(L'\n');
    }
    void Flush() {
        if (count_) stream_.Write(chunk_, static_cast<uint32_t>(count_ * sizeof(wchar_t)));
        count_ = 0;
    }

private:
    static constexpr int32_t kChunk = 1024;
    Stream& stream_;
    wchar_t chunk_[kChunk];
    int32_t count_ = 0;
};

// The last row that has a record, -1 when none has.
int32_t LastExistingRow(const Sheet& sheet) { return sheet.PreviousRow(sheet.rows.GetSize()); }

// The plain text of a value (a formula's result): a String whole, anything
// else as CellValue::ToText gives it. Returns the text, which is the pool's
// own for a String and `scratch` otherwise.
const wchar_t* PlainText(const CellValue* value, wchar_t* scratch, int32_t capacity) {
    if (!value) return L"";
    if (value->type == kValueString) return CellValue::GetString(*value);
    CellValue::ToText(*value, scratch, capacity);
    return scratch;
}

// --- Import ----------------------------------------------------------------------

// Stores a finished field at the cell, as typed input; fields outside the
// sheet are dropped. False when memory ran out.
bool StoreField(Sheet& sheet, wchar_t* field, int32_t length, int32_t column, int32_t row) {
    if (length == 0 || column > kLastColumn || row > kLastRow) return true;
    field[length] = L'\0';
    Cell cell;
    CellPosition at{static_cast<uint16_t>(row), static_cast<uint16_t>(column), static_cast<uint16_t>(sheet.index)};
    if (!ParseCellInput(cell.value, field, at, nullptr, false)) return false;
    if (cell.value.type == kValueEmpty) return true;
    sheet.SetCell(column, row, cell);
    return !OutOfMemoryPending();
}

// Where the reader is within a field.
enum FieldState {
    kFieldStart,     // nothing but leading blanks yet
    kFieldUnquoted,  // a field that did not begin with a quote
    kFieldQuoted,    // inside the quotes
    kFieldAfterQuote // a quote inside the quotes: the end, or the first of two
};

}  // namespace

bool Workbook::ImportDelimitedText(ReadContext& context, bool tabSeparated) {
    Stream& stream = *context.stream;
    Sheet* sheet = activeSheet;
    if (!sheet) {
        SetError(kErrFileRead);
        return false;
    }
    if (!stream.AllocateTextBuffer()) {
        SetError(kErrOutOfMemory);
        return false;
    }
    const wchar_t separator = tabSeparated ? L'\t' : g_locale.listSeparator;
    const int32_t firstColumn = context.target.column;
    int32_t column = firstColumn;
    int32_t row = context.target.row;
    // One more for the apostrophe that keeps a leading "=" as text.
    wchar_t field[kTextFieldLength + 2];
    int32_t length = 0;
    int32_t prefix = 0;  // 1 when the field begins with the apostrophe
    FieldState state = kFieldStart;
    auto add = [&](wchar_t c) {
        if (length == 0 && c == L'=') {
            field[0] = L'\'';
            length = prefix = 1;
        }
        if (length - prefix < kTextFieldLength) field[length++] = c;
    };
    for (;;) {
        wchar_t c = stream.ReadChar();
        bool atEnd = c == 0;
        if (atEnd || (state != kFieldQuoted && (c == separator || c == L'\n'))) {
            if (!StoreField(*sheet, field, length, column, row)) break;
            if (atEnd || ErrorPending()) break;
            // Past the sheet's edge the count stops: those fields are dropped.
            if (c == L'\n') {
                column = firstColumn;
                if (row <= kLastRow) ++row;
            } else if (column <= kLastColumn) {
                ++column;
            }
            length = prefix = 0;
            state = kFieldStart;
            continue;
        }
        switch (state) {
            case kFieldStart:
                if (c == L'"')
                    state = kFieldQuoted;
                else if (c != L' ' && c >= 32) {
                    add(c);
                    state = kFieldUnquoted;
                }
                break;
            case kFieldUnquoted:
                if (c >= 32) add(c);
                break;
            case kFieldQuoted:
                // Line breaks and tabs stay in the cell; the 1 of a NUL and
                // other control characters do not.
                if (c == L'"')
                    state = kFieldAfterQuote;
                else if (c >= 32 || c == L'\r' || c == L'\n' || c == L'\t')
                    add(c);
                break;
            case kFieldAfterQuote:
                if (c == L'"') {
                    add(L'"');
                    state = kFieldQuoted;
                } else if (c >= 32) {
                    // Text after the closing quote belongs to the field.
                    add(c);
                    state = kFieldUnquoted;
                }
                break;
        }
    }
    stream.FreeTextBuffer();
    return !ErrorPending();
}

// --- Export --------------------------------------------------------------------

void GetExportText(Sheet& sheet, int32_t column, int32_t row, wchar_t* out, int32_t capacity) {
    if (capacity <= 0) return;
    const CellValue* value = sheet.GetValuePtr(column, row);
    if (value && value->type == kValueString) {
        GetCellTaskDisplayText(CellValue::GetString(*value), out, capacity);
        return;
    }
    sheet.GetDisplayText(column, row, out, capacity);
}

namespace {

// The separator, a quote, a line break; also what the reader drops outside
// quotes: a leading blank, a tab or another control character.
bool NeedsQuotes(const wchar_t* text, wchar_t separator) {
    if (text[0] == L' ') return true;
    for (const wchar_t* p = text; *p; ++p)
        if (*p == separator || *p == L'"' || *p < 32) return true;
    return false;
}

void PutField(TextOutput& out, const wchar_t* text, wchar_t separator) {
    if (!NeedsQuotes(text, separator)) {
        out.Put(text);
        return;
    }
    out.Put(L'"');
    for (const wchar_t* p = text; *p; ++p) {
        if (*p == L'"') out.Put(L'"');
        out.Put(*p);
    }
    out.Put(L'"');
}

}  // namespace

bool Workbook::ExportDelimitedText(WriteContext& context, bool tabSeparated) {
    Stream& stream = *context.stream;
    Sheet* sheet = activeSheet ? activeSheet : GetSheet(0);
    auto* text = static_cast<wchar_t*>(WorkbookAlloc(kExportTextCapacity * sizeof(wchar_t)));
    if (!text) {
        SetError(kErrOutOfMemory);
        return false;
    }
    const wchar_t separator = tabSeparated ? L'\t' : g_locale.listSeparator;
    {
        TextOutput out(stream);
        out.Put(kByteOrderMark);
        int32_t lastRow = sheet ? LastExistingRow(*sheet) : -1;
        for (int32_t row = 0; row <= lastRow && !ErrorPending(); ++row) {
            int32_t lastColumn = sheet->LastUsedColumnInRow(row);
            for (int32_t column = 0; column <= lastColumn; ++column) {
                if (column > 0) out.Put(separator);
                GetExportText(*sheet, column, row, text, kExportTextCapacity);
                PutField(out, text, separator);
            }
            out.LineEnd();
        }
    }
    WorkbookFree(text);
    return !ErrorPending();
}

// --- XML ---------------------------------------------------------------------------

namespace {

// The characters that may begin an XML name, and those that may follow.
bool IsXmlNameStart(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || c == 0x200C || c == 0x200D || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD);
}

bool IsXmlNameChar(wchar_t c) {
    return IsXmlNameStart(c) || c == L'-' || c == L'.' || (c >= L'0' && c <= L'9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || c == 0x203F || c == 0x2040;
}

// Text content with "&", "<", ">" and '"' escaped. A CR is written as a
// character reference, as a parser would turn a bare one into a LF;
// characters that XML cannot hold (other control characters, a surrogate
// without its partner, U+FFFE and U+FFFF) are left out.
void PutEscaped(TextOutput& out, const wchar_t* text) {
    for (const wchar_t* p = text; *p; ++p) {
        wchar_t c = *p;
        switch (c) {
            case L'&': out.Put(L"&amp;"); continue;
            case L'<': out.Put(L"&lt;"); continue;
            case L'>': out.Put(L"&gt;"); continue;
            case L'"': out.Put(L"&quot;"); continue;
            case L'\r': out.Put(L"&#13;"); continue;
            default: break;
        }
        if (c < 32 && c != L'\t' && c != L'\n') continue;
        if (c == 0xFFFE || c == 0xFFFF) continue;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
                out.Put(c);
                out.Put(*++p);
            }
            continue;
        }
        if (c >= 0xDC00 && c <= 0xDFFF) continue;
        out.Put(c);
    }
}

void PutElement(TextOutput& out, const wchar_t* name, const wchar_t* text) {
    out.Put(L'<');
    out.Put(name);
    out.Put(L'>');
    PutEscaped(out, text);
    out.Put(L"</");
    out.Put(name);
    out.Put(L'>');
}

constexpr int32_t kXmlNameCapacity = 256;

}  // namespace

void MakeXmlName(const wchar_t* text, wchar_t* out, int32_t capacity) {
    if (capacity <= 0) return;
    int32_t length = 0;
    if (!text || !IsXmlNameStart(text[0])) {
        if (capacity > 1) out[length++] = L'_';
    }
    for (const wchar_t* p = text; p && *p && length < capacity - 1; ++p) out[length++] = IsXmlNameChar(*p) ? *p : L'_';
    out[length] = L'\0';
}

bool Workbook::ExportXml(WriteContext& context) {
    Stream& stream = *context.stream;
    Sheet* sheet = GetSheet(0);
    int32_t width = sheet ? sheet->LastUsedColumnInRow(0) + 1 : 0;
    // The names of the columns with a header cell; a null entry for the rest.
    auto* text = static_cast<wchar_t*>(WorkbookAlloc(kExportTextCapacity * sizeof(wchar_t)));
    auto* names = static_cast<wchar_t*>(WorkbookAlloc(static_cast<size_t>(width > 0 ? width : 1) * kXmlNameCapacity *
                                                      sizeof(wchar_t)));
    if (!text || !names) {
        WorkbookFree(text);
        WorkbookFree(names);
        SetError(kErrOutOfMemory);
        return false;
    }
    wchar_t rowName[kXmlNameCapacity] = L"_";
    if (sheet) MakeXmlName(sheet->name, rowName, kXmlNameCapacity);
    for (int32_t column = 0; column < width; ++column) {
        wchar_t* name = names + column * kXmlNameCapacity;
        name[0] = L'\0';
        if (sheet->HasValue(column, 0))
            MakeXmlName(PlainText(sheet->GetValuePtr(column, 0), text, kExportTextCapacity), name, kXmlNameCapacity);
    }
    {
        TextOutput out(stream);
        out.Put(kByteOrderMark);
        out.Put(L"<QQ>");
        out.LineEnd();
        int32_t lastRow = sheet ? LastExistingRow(*sheet) : -1;
        for (int32_t row = 1; row <= lastRow && !ErrorPending(); ++row) {
            out.Put(L'<');
            out.Put(rowName);
            out.Put(L'>');
            for (int32_t column = 0; column < width; ++column) {
                const wchar_t* name = names + column * kXmlNameCapacity;
                if (!name[0]) continue;
                PutElement(out, name, PlainText(sheet->GetValuePtr(column, row), text, kExportTextCapacity));
            }
            out.Put(L"</");
            out.Put(rowName);
            out.Put(L'>');
            out.LineEnd();
        }
        out.Put(L"</QQ>");
    }
    WorkbookFree(names);
    WorkbookFree(text);
    return !ErrorPending();
}

// --- The format table ----------------------------------------------------------------

int32_t ReadDelimitedTextFormat(Workbook& book, Stream& stream, int32_t fileType) {
    ReadContext context(kNativeFileMode, stream);  // from A1
    return book.ImportDelimitedText(context, fileType == kFileTypeText) ? 1 : 0;
}

void WriteDelimitedTextFormat(Workbook& book, Stream& stream, int32_t fileType) {
    WriteContext context;
    context.stream = &stream;
    book.ExportDelimitedText(context, fileType == kFileTypeText);
}

void WriteXmlFormat(Workbook& book, Stream& stream, int32_t) {
    WriteContext context;
    context.stream = &stream;
    book.ExportXml(context);
}
