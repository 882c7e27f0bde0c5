/*
 * Reads and writes dBase tables on top of one structure, DbfTable, which holds the stream, the
 * field list and a single record buffer. Import runs Open, then ReadRecord for each index, with
 * GetFieldText and ReadFieldValue turning the buffered bytes into cell values. Export goes through
 * the sheet several times before it writes a byte, because field types, decimals and lengths must
 * be final when Create writes the header; then ClearRecord, SetFieldBytes and AppendRecord repeat
 * for each row, and Close completes the file. Failures are reported through the shared error
 * state, so several steps test ErrorPending instead of a result.
 */
#include "fileio/dbf_table.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "fileio/stream.h"
#include "fileio/text_exchange.h"
#include "model/cell_input.h"
#include "model/cell_ref.h"
#include "model/error_state.h"
#include "model/locale_settings.h"
#include "model/memory.h"
#include "model/serial_date.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/app.h"

namespace {

uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened to unsigned before it is shifted: a top byte of 0x80 or more shifted by 24
// as a plain int would run into the sign bit.
uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
// Takes 32 bits and keeps the low 16, which lets PutU32 pass its whole value for the lower half.
void PutU16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
    PutU16(p, v);
    PutU16(p + 2, v >> 16);
}

// Reads exactly n bytes; false with error 13 when the stream ends first.
bool ReadExactly(Stream& stream, void* out, uint32_t n) {
    // A short read counts as a failure, so callers never work on a partly filled buffer.
    if (stream.Read(out, n) == n) return true;
    SetError(kErrFileRead);
    return false;
}

// NUL counts as padding beside the blank, so fields filled up with zero bytes are trimmed too.
bool IsPadding(uint8_t b) { return b == ' ' || b == 0; }

}  // namespace

// --- The table ---------------------------------------------------------------------

DbfTable::~DbfTable() { WorkbookFree(record); }

// Leaves the table ready for ReadRecord: field offsets computed, the record buffer allocated and
// no record buffered. The buffer belongs to the table and is freed by Close or the destructor.
bool DbfTable::Open(Stream& in) {
    stream = &in;
    uint8_t header[kDbfHeaderSize];
    if (!in.Seek(0)) {
        SetError(kErrFileRead);
        return false;
    }
    if (!ReadExactly(in, header, kDbfHeaderSize)) return false;
    recordCount = GetU32(header + 4);
    headerLength = GetU16(header + 8);
    uint32_t statedLength = GetU16(header + 10);
    // A header length below 32 would place the records inside the fixed header.
    if (headerLength < static_cast<uint32_t>(kDbfHeaderSize)) {
        SetError(kErrFileRead);
        return false;
    }
    // The descriptors end at the terminator, at the header's end or after
    // the most that a table has; their offsets follow from the lengths.
    fieldCount = 0;
    // Running offset of the next field. Fields of lengths 10 and 5 get offsets 1 and 11, and
    // fieldEnd finishes at 16, the smallest record that holds them both.
    uint32_t fieldEnd = 1;  // after the deletion byte
    // The length test admits whole descriptors only. With two fields and a header length of 97,
    // descriptors are read at 32 and 64, and the loop ends at 96 because 128 exceeds 97; the
    // terminator byte is then not read at all.
    for (uint32_t at = kDbfHeaderSize; at + kDbfDescriptorSize <= headerLength && fieldCount < kDbfMaxFields;
         at += kDbfDescriptorSize) {
        uint8_t descriptor[kDbfDescriptorSize];
        // The first byte is read alone since it may be the terminator; asking for all 32 bytes
        // would fail on a file that ends soon after it.
        if (!ReadExactly(in, descriptor, 1)) return false;
        if (descriptor[0] == kDbfHeaderEnd) break;
        if (!ReadExactly(in, descriptor + 1, kDbfDescriptorSize - 1)) return false;
        DbfField& field = fields[fieldCount++];
        // The name fills the first 10 bytes and the eleventh is forced to NUL, so the name is a
        // terminated string even when the file pads it with something else.
        std::memcpy(field.name, descriptor, kDbfNameLength);
        field.name[kDbfNameLength] = '\0';
        field.type = static_cast<char>(descriptor[11]);
        field.length = descriptor[16];
        field.decimals = descriptor[17];
        field.offset = fieldEnd;
        fieldEnd += field.length;
    }
    // A header that states a record shorter than its fields: the records
    // are as long as the fields make them.
    recordLength = statedLength > fieldEnd ? statedLength : fieldEnd;
    // The length is at least 1, for the deletion byte, and at most 65535, the largest length the
    // header can state: 128 fields of 255 bytes come to only 32641.
    record = static_cast<uint8_t*>(WorkbookAlloc(recordLength));
    if (!record) {
        SetError(kErrOutOfMemory);
        return false;
    }
    // The new buffer holds nothing yet, and GetFieldText returns an empty text as long as this is
    // -1.
    bufferedRecord = -1;
    return true;
}

// Asking again for the buffered record costs no read. Records can be requested in any order,
// though reading them in sequence avoids the seeks.
bool DbfTable::ReadRecord(uint32_t index) {
    if (static_cast<int64_t>(index) == bufferedRecord) return true;
    // Cleared before anything can fail, so a failed read does not leave the old index standing for
    // a half-overwritten buffer.
    bufferedRecord = -1;
    // Computed in 64 bits, since index times length can exceed 32. With a header length of 97 and
    // records of 16 bytes, record 2 starts at 129.
    uint64_t at = headerLength + static_cast<uint64_t>(index) * recordLength;
    // The second test keeps the whole record within 32-bit positions, so the narrowing cast for
    // Seek loses nothing.
    if (index >= recordCount || at + recordLength > UINT32_MAX) {
        SetError(kErrFileRead);
        return false;
    }
    // In sequential reading the stream already stands at the next record and the seek is skipped.
    if (stream->position != at && !stream->Seek(static_cast<uint32_t>(at))) {
        SetError(kErrFileRead);
        return false;
    }
    if (!ReadExactly(*stream, record, recordLength)) return false;
    bufferedRecord = index;
    return true;
}

// Trims trailing padding from every type, but leading padding only from N and F, which are
// right-aligned: "   12.50" gives "12.50", while a text keeps its leading blanks. The longest
// field has 255 bytes, so with the NUL the result fits the 256 that `out` must have. An invalid
// index or an empty buffer gives 0 and an empty text.
int32_t DbfTable::GetFieldText(int32_t index, char* out) const {
    out[0] = '\0';
    if (index < 0 || index >= fieldCount || bufferedRecord < 0) return 0;
    const DbfField& field = fields[index];
    if (field.offset + field.length > recordLength) return 0;
    const uint8_t* bytes = record + field.offset;
    int32_t end = field.length;
    while (end > 0 && IsPadding(bytes[end - 1])) --end;
    int32_t start = 0;
    if (field.type == 'N' || field.type == 'F')
        while (start < end && IsPadding(bytes[start])) ++start;
    int32_t count = end - start;
    std::memcpy(out, bytes + start, static_cast<size_t>(count));
    out[count] = '\0';
    return count;
}

// Offsets are not set here; Create assigns them, so lengths may still change until then. The
// length must fit in a byte.
bool DbfTable::AddField(const char* name, char type, int32_t length, int32_t decimals) {
    if (fieldCount >= kDbfMaxFields) {
        SetError(kErrNumberOutOfBounds);
        return false;
    }
    DbfField& field = fields[fieldCount++];
    std::memset(field.name, 0, sizeof field.name);
    // The precision cuts the name to 10 characters and leaves room for the NUL.
    std::snprintf(field.name, sizeof field.name, "%.*s", kDbfNameLength, name);
    field.type = type;
    field.length = static_cast<uint8_t>(length);
    field.decimals = static_cast<uint8_t>(decimals);
    return true;
}

// Expects all fields to be final. Computes the offsets and lengths, allocates the record buffer
// and writes a header whose date and record count are still zero; Close fills those in.
bool DbfTable::Create(Stream& out) {
    stream = &out;
    uint32_t at = 1;
    for (int32_t i = 0; i < fieldCount; ++i) {
        fields[i].offset = at;
        at += fields[i].length;
    }
    recordLength = at;
    // Two fields give 32 + 64 + 1 = 97, the 1 being the terminator.
    headerLength = static_cast<uint32_t>(kDbfHeaderSize + kDbfDescriptorSize * fieldCount + 1);
    recordCount = 0;
    record = static_cast<uint8_t*>(WorkbookAlloc(recordLength));
    if (!record) {
        SetError(kErrOutOfMemory);
        return false;
    }
    uint8_t header[kDbfHeaderSize] = {};
    header[0] = kDbfVersion;
    PutU16(header + 8, headerLength);
    PutU16(header + 10, recordLength);
    out.Write(header, sizeof header);
    for (int32_t i = 0; i < fieldCount; ++i) {
        uint8_t descriptor[kDbfDescriptorSize] = {};
        // Copies only the characters of the name, so the zeroed descriptor supplies the padding.
        std::memcpy(descriptor, fields[i].name, std::strlen(fields[i].name));
        descriptor[11] = static_cast<uint8_t>(fields[i].type);
        PutU32(descriptor + 12, fields[i].offset);
        descriptor[16] = fields[i].length;
        descriptor[17] = fields[i].decimals;
        out.Write(descriptor, sizeof descriptor);
    }
    out.Write(&kDbfHeaderEnd, 1);
    // Tells Close that a header stands in the stream and has to be completed.
    written = 1;
    return !ErrorPending();
}

// Blanks the whole record, including byte 0, where a blank marks the record as live. Call it
// before filling each record, or fields that are not set keep the previous row's bytes.
void DbfTable::ClearRecord() {
    if (record) std::memset(record, ' ', recordLength);
}

// Writes from the field's left edge and adds no padding: the rest of the field keeps what
// ClearRecord put there. Bytes beyond the field's length are dropped so that they cannot run into
// the next field.
void DbfTable::SetFieldBytes(int32_t index, const char* bytes, int32_t count) {
    if (!record || index < 0 || index >= fieldCount) return;
    const DbfField& field = fields[index];
    if (count > field.length) count = field.length;
    if (count > 0) std::memcpy(record + field.offset, bytes, static_cast<size_t>(count));
}

bool DbfTable::AppendRecord() {
    if (!record || !stream->Write(record, recordLength)) return false;
    // Counted only after a successful write, since Close puts this number into the header.
    ++recordCount;
    return true;
}

// Frees the buffer in every case but touches the stream only if Create wrote a header. Clearing
// `written` makes a second call harmless, and setting `record` to null keeps the destructor from
// freeing the buffer again.
bool DbfTable::Close() {
    WorkbookFree(record);
    record = nullptr;
    if (!written) return true;
    written = 0;
    // Written first, while the stream still stands behind the last record; the header is patched
    // afterwards.
    stream->Write(&kDbfFileEnd, 1);
    SYSTEMTIME today;
    GetLocalTime(&today);
    // Only the first 12 bytes are replaced. The rest of the fixed header was written as zeros by
    // Create and stays. The year is stored less 1900, so 2024 becomes 124.
    uint8_t header[12] = {};
    header[0] = kDbfVersion;
    header[1] = static_cast<uint8_t>(today.wYear - 1900);
    header[2] = static_cast<uint8_t>(today.wMonth);
    header[3] = static_cast<uint8_t>(today.wDay);
    PutU32(header + 4, recordCount);
    PutU16(header + 8, headerLength);
    PutU16(header + 10, recordLength);
    stream->WriteAt(0, header, sizeof header);
    return !ErrorPending();
}

// --- Import ---------------------------------------------------------------------

namespace {

constexpr int32_t kDbfFieldBytes = 256;  // a field's length fits in a byte

// The value of a field of the buffered record; false when the field is
// empty or does not parse as its type (the cell stays empty).
bool ReadFieldValue(const DbfTable& table, int32_t index, UINT codePage, CellValue& value) {
    char bytes[kDbfFieldBytes];
    int32_t count = table.GetFieldText(index, bytes);
    if (count == 0) return false;
    wchar_t text[kDbfFieldBytes];
    // One place of the buffer is held back for the terminator set below.
    int made = MultiByteToWideChar(codePage, 0, bytes, count, text, kDbfFieldBytes - 1);
    if (made <= 0) return false;
    text[made] = L'\0';
    switch (table.fields[index].type) {
        case 'C':
        case 'M':
            return CellValue::SetString(value, text) >= 0;
        case 'D': {
            // A date needs exactly eight digits: "20240315" splits into 2024, 3 and 15. A shorter
            // text or a non-digit leaves the cell empty, as does a date that DateTimeToSerial
            // refuses.
            if (count != 8) return false;
            int32_t parts[3] = {};
            const int32_t widths[3] = {4, 2, 2};
            const char* p = bytes;
            for (int32_t i = 0; i < 3; ++i)
                for (int32_t k = 0; k < widths[i]; ++k, ++p) {
                    if (*p < '0' || *p > '9') return false;
                    parts[i] = parts[i] * 10 + (*p - '0');
                }
            SerialDateTime serial = 0;
            if (!DateTimeToSerial(parts[0], parts[1], parts[2], 0, 0, 0, &serial, true)) return false;
            value.SetDateTime(serial);
            return true;
        }
        case 'L':
            value.SetLogical(text[0] == L'T' || text[0] == L't' || text[0] == L'Y' || text[0] == L'y');
            return true;
        case 'N':
        case 'F': {
            // The file always uses a point, while the number is parsed with the locale's
            // separator, so "12.5" becomes "12,5" under a decimal comma.
            for (wchar_t* p = text; *p; ++p)
                if (*p == L'.') *p = g_locale.decimalSeparator;
            double number = 0;
            if (!ParseNumber(text, &number)) return false;
            value.SetNumber(number);
            return true;
        }
        default: {
            // Another writer's type: a number, date or logical value when
            // the text reads as one, else the text; never a formula.
            ParseCellInput(value, text, CellPosition{0, 0, 0}, nullptr, true);
            if (value.type != kValueEmpty) return true;
            return CellValue::SetString(value, text) >= 0;
        }
    }
}

}  // namespace

// Fields become columns from 0 on, with the names in row 0 and the records below. Cells set before
// a failure are not taken back; the result only tells whether an error is pending.
bool Sheet::ImportDbf(Stream& in) {
    DbfTable table;
    if (!table.Open(in)) return false;
    const UINT codePage = FileCodePage();
    for (int32_t f = 0; f < table.fieldCount; ++f) {
        const DbfField& field = table.fields[f];
        wchar_t name[kDbfNameLength + 1];
        int made = MultiByteToWideChar(codePage, 0, field.name, static_cast<int>(std::strlen(field.name)), name,
                                       kDbfNameLength);
        name[made > 0 ? made : 0] = L'\0';
        Cell cell;
        cell.format = 0;
        // A field whose name is empty or does not convert leaves its header cell empty, but its
        // values are still imported into the column.
        if (name[0] && CellValue::SetString(cell.value, name) >= 0) SetCell(f, 0, cell);
        // Widths are passed in 1/256 units: 10 for a date, the field's length for other fields
        // longer than 8. Shorter fields keep the width the column has.
        if (field.type == 'D')
            columns.SetWidth(f, f, 10 * 256);
        else if (field.length > 8)
            columns.SetWidth(f, f, field.length * 256);
    }
    int32_t row = 1;
    // Records beyond the last sheet row are not read, and that alone raises no error.
    for (uint32_t i = 0; i < table.recordCount && row <= kLastRow && !ErrorPending(); ++i) {
        if (!table.ReadRecord(i)) break;
        // Skipped before the row advances, so deleted records leave no gaps. A live record with
        // only empty fields does take up a row.
        if (table.IsDeleted()) continue;
        bool sized = false;
        for (int32_t f = 0; f < table.fieldCount; ++f) {
            Cell cell;
            cell.format = 0;
            if (!ReadFieldValue(table, f, codePage, cell.value)) continue;
            if (!sized) {
                // The row's first value makes room for every field at once.
                sized = true;
                ReserveRowCells(row, f, table.fieldCount);
            }
            SetCell(f, row, cell);
        }
        ++row;
    }
    return !ErrorPending();
}

// --- Export -------------------------------------------------------------------------

namespace {

// What decides a field's type.
enum ValueKind { kKindEmpty, kKindLogical, kKindNumber, kKindDate, kKindOther };

// A missing cell counts as empty. Texts and whatever else has no field type of its own fall under
// kKindOther, which is exported as C.
ValueKind KindOf(const CellValue* value) {
    if (!value) return kKindEmpty;
    switch (value->type) {
        case kValueEmpty: return kKindEmpty;
        case kValueLogical: return kKindLogical;
        case kValueNumber: return kKindNumber;
        case kValueDateTime: return kKindDate;
        default: return kKindOther;
    }
}

bool NameTaken(const DbfTable& table, const char* name) {
    for (int32_t i = 0; i < table.fieldCount; ++i)
        if (std::strcmp(table.fields[i].name, name) == 0) return true;
    return false;
}

// The field name of a column: the header's text without outer blanks, cut
// to 10 characters, upper-cased, blanks made "_". A text that is no name (a
// letter, then letters, digits and "_") gives the column's letters. A name
// that an earlier field has gets "_" and the column's letters (then a
// number) in place of its last characters, so names stay unique and begin
// with a letter.
void MakeFieldName(const DbfTable& table, const wchar_t* header, int32_t column, char* out) {
    while (*header == L' ') ++header;
    int32_t length = static_cast<int32_t>(std::wcslen(header));
    while (length > 0 && header[length - 1] == L' ') --length;
    // Cut before the check, so characters past the tenth cannot make a name invalid.
    if (length > kDbfNameLength) length = kDbfNameLength;
    char base[kDbfNameLength + 1];
    bool valid = length > 0;
    // Only ASCII letters pass, which makes the narrowing to char exact. "Unit price" becomes
    // "UNIT_PRICE"; "2nd" fails at its first character and yields the column's letters.
    for (int32_t i = 0; i < length && valid; ++i) {
        wchar_t c = header[i] == L' ' ? L'_' : header[i];
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
        valid = (c >= L'A' && c <= L'Z') || (i > 0 && ((c >= L'0' && c <= L'9') || c == L'_'));
        base[i] = static_cast<char>(c);
    }
    wchar_t letters[8];
    ColumnToLetters(column, letters, 8);
    if (valid)
        base[length] = '\0';
    else
        std::snprintf(base, sizeof base, "%ls", letters);
    std::strcpy(out, base);
    // Each attempt starts again from `base`, so suffixes do not pile up. A second "UNIT_PRICE" in
    // column C becomes "UNIT_PRI_C", then "UNIT_PRI_2" if that is taken as well.
    for (int32_t attempt = 1; NameTaken(table, out); ++attempt) {
        char suffix[kDbfNameLength + 1];
        if (attempt == 1)
            std::snprintf(suffix, sizeof suffix, "_%ls", letters);
        else
            std::snprintf(suffix, sizeof suffix, "_%d", attempt);
        // Keeps as much of the base as fits beside the suffix in 10 characters: "_C" leaves 8.
        int32_t keep = kDbfNameLength - static_cast<int32_t>(std::strlen(suffix));
        std::snprintf(out, kDbfNameLength + 1, "%.*s%s", keep, base, suffix);
    }
}

// Bytes of a text in the code page, cut to `limit` bytes without cutting a
// character in two. Returns the count.
int32_t EncodeText(UINT codePage, const wchar_t* text, char* out, int32_t limit) {
    char bytes[kDbfMaxTextLength * 4 + 8];
    int32_t length = static_cast<int32_t>(std::wcslen(text));
    // One character more than the largest field holds. Each UTF-16 unit taken here gives at least
    // one byte in ordinary conversion, so an overlong text still exceeds the limit and goes
    // through the cut below.
    if (length > kDbfMaxTextLength + 1) length = kDbfMaxTextLength + 1;  // enough to fill any field
    int made = length ? WideCharToMultiByte(codePage, 0, text, length, bytes, sizeof bytes, nullptr, nullptr) : 0;
    if (made <= 0) return 0;
    int32_t count = made < limit ? made : limit;
    if (count < made) {
        // A continuation byte at the cut means that a character straddles it, so the cut moves
        // back to that character's first byte. With a limit of 4, "abcé" (5 bytes) is cut to the 3
        // bytes "abc".
        if (codePage == CP_UTF8) {
            while (count > 0 && (static_cast<uint8_t>(bytes[count]) & 0xC0) == 0x80) --count;
        } else {
            CPINFO info;
            // Double-byte text has to be walked from the start, because a trail byte can have the
            // same value as a lead byte. A pair that would cross the limit is left out whole.
            if (GetCPInfo(codePage, &info) && info.MaxCharSize == 2) {
                int32_t i = 0;
                while (i < count) {
                    int32_t size = IsDBCSLeadByteEx(codePage, static_cast<BYTE>(bytes[i])) ? 2 : 1;
                    if (i + size > count) break;
                    i += size;
                }
                count = i;
            }
        }
    }
    std::memcpy(out, bytes, static_cast<size_t>(count));
    return count;
}

// The decimals of a number text written in fixed form: the digits after the
// decimal point, and for a text in scientific form ("1.5e-7") those less
// the exponent.
template <typename Char>
int32_t FixedDecimals(const Char* text, Char point) {
    int32_t count = 0;
    const Char* p = text;
    while (*p && *p != point) ++p;
    if (*p == point)
        for (++p; *p >= '0' && *p <= '9'; ++p) ++count;
    p = text;
    while (*p && *p != 'e' && *p != 'E') ++p;
    if (*p) {
        ++p;
        bool negative = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        int32_t exponent = 0;
        // The bound stops a long run of digits from overflowing the exponent.
        for (; *p >= '0' && *p <= '9' && exponent < 10000; ++p) exponent = exponent * 10 + (*p - '0');
        count += negative ? exponent : -exponent;
    }
    return count < 0 ? 0 : count;
}

// The decimals that a number needs to keep its 15 significant digits.
int32_t ValueDecimals(double number) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", number);
    return FixedDecimals(text, '.');
}

// What the export learns about one column before its field is final. The decimals and lengths are
// running maxima, so they must start from these defaults.
struct FieldPlan {
    int32_t column = 0;
    ValueKind kind = kKindEmpty;
    bool mixed = false;
    int32_t width = 1;  // from the column's width on screen
    int32_t decimals = 0;
    int32_t numberLength = 0;
    int32_t textLength = 0;
};

}  // namespace

// Works in passes that depend on each other: pick the columns, settle types and decimals, measure
// lengths with those decimals, fix the fields, then write. A refusal in the planning passes
// happens before Create, so the stream is still untouched.
bool Sheet::ExportDbf(Stream& out) {
    DbfTable table;
    // The table: from the first row holding a value (the header) to the last.
    int32_t lastRow = -1;
    for (int32_t r = PreviousRow(rows.GetSize()); r >= 0; r = PreviousRow(r))
        if (RowHasValues(r)) {
            lastRow = r;
            break;
        }
    // Even an empty sheet gives a valid file: a 33-byte header with record length 1, then the end
    // mark.
    if (lastRow < 0) return table.Create(out) && table.Close();  // an empty table
    int32_t headerRow = 0;
    while (!RowHasValues(headerRow)) headerRow = NextRow(headerRow);
    // Empty rows between the header and the first data row are left out. With a header alone, the
    // start lies past lastRow and the row loops below do not run.
    int32_t firstDataRow = headerRow < lastRow ? NextRow(headerRow) : lastRow + 1;
    while (firstDataRow <= lastRow && !RowHasValues(firstDataRow)) firstDataRow = NextRow(firstDataRow);

    auto* text = static_cast<wchar_t*>(WorkbookAlloc(kExportTextCapacity * sizeof(wchar_t)));
    auto* plans = static_cast<FieldPlan*>(WorkbookAlloc(sizeof(FieldPlan) * kDbfMaxFields));
    if (!text || !plans) {
        WorkbookFree(text);
        WorkbookFree(plans);
        SetError(kErrOutOfMemory);
        return false;
    }
    const UINT codePage = FileCodePage();
    char bytes[kDbfMaxTextLength + 1];
    bool ok = true;
    int32_t count = 0;
    // The fields: the header row's columns that are not hidden.
    for (int32_t column = GetRowFirstColumn(headerRow), last = LastContentColumnInRow(headerRow);
         ok && column >= 0 && column <= last; ++column) {
        // Hidden columns take no field, so a field's index can differ from its column; plan.column
        // keeps the link, while plans[f] and table.fields[f] stay in step.
        if (columns.IsHidden(column)) continue;
        if (count == kDbfMaxFields) {
            SetError(kErrNumberOutOfBounds);
            ok = false;
            break;
        }
        FieldPlan& plan = plans[count++];
        // The array is a raw allocation for which no constructor ran, so this assignment supplies
        // the defaults.
        plan = FieldPlan{};
        plan.column = column;
        // If the first data row is empty here, the column ends up as text even when later rows
        // hold numbers.
        plan.kind = firstDataRow <= lastRow ? KindOf(GetValuePtr(column, firstDataRow)) : kKindEmpty;
        int32_t pixels = GetColumnWidthPixels(column, g_app.pixelsPerWidthUnit);
        plan.width = pixels / 8 < -3 ? 1 : pixels / 8 + 4;
        if (plan.kind == kKindNumber) {
            // At least the decimals that the first value shows.
            GetExportText(*this, column, firstDataRow, text, kExportTextCapacity);
            plan.decimals = FixedDecimals(text, g_locale.decimalSeparator);
        }
        GetExportText(*this, column, headerRow, text, kExportTextCapacity);
        MakeFieldName(table, text, column, bytes);
        table.AddField(bytes, 'C', 1, 0);  // the name is taken; type and size follow
    }
    // Types from the data: a column whose values change type is text.
    // Numbers keep every significant digit.
    for (int32_t row = firstDataRow; ok && row <= lastRow; row = NextRow(row)) {
        for (int32_t f = 0; f < count; ++f) {
            FieldPlan& plan = plans[f];
            const CellValue* value = GetValuePtr(plan.column, row);
            ValueKind kind = KindOf(value);
            // Gaps do not make a column mixed; they become blank fields.
            if (kind == kKindEmpty) continue;
            if (kind != plan.kind) plan.mixed = true;
            if (kind == kKindNumber && !plan.mixed) {
                int32_t decimals = ValueDecimals(value->GetDouble());
                if (decimals > plan.decimals) plan.decimals = decimals;
            }
        }
    }
    for (int32_t f = 0; f < count; ++f) {
        FieldPlan& plan = plans[f];
        // Done before measuring, because mixed columns must be measured as text, not as numbers.
        if (plan.mixed || plan.kind == kKindEmpty) plan.kind = kKindOther;
    }
    // Sizes: the room of the longest number and the longest text.
    for (int32_t row = firstDataRow; ok && row <= lastRow; row = NextRow(row))
        for (int32_t f = 0; f < count; ++f) {
            FieldPlan& plan = plans[f];
            const CellValue* value = GetValuePtr(plan.column, row);
            if (plan.kind == kKindNumber && KindOf(value) == kKindNumber) {
                // With no buffer, snprintf only returns the length needed. This must follow the
                // pass that settles the decimals: at 2 decimals 1234.5 takes the 7 characters of
                // "1234.50".
                int32_t length = std::snprintf(nullptr, 0, "%.*f", plan.decimals, value->GetDouble());
                if (length > plan.numberLength) plan.numberLength = length;
            } else if (plan.kind == kKindOther && KindOf(value) != kKindEmpty) {
                GetExportText(*this, plan.column, row, text, kExportTextCapacity);
                // Measured in encoded bytes, not characters, since the field's length counts
                // bytes.
                int32_t length = EncodeText(codePage, text, bytes, kDbfMaxTextLength);
                if (length > plan.textLength) plan.textLength = length;
            }
        }
    for (int32_t f = 0; ok && f < count; ++f) {
        FieldPlan& plan = plans[f];
        DbfField& field = table.fields[f];
        int32_t length = 1;
        field.decimals = 0;
        switch (plan.kind) {
            case kKindLogical:
                field.type = 'L';
                break;
            case kKindDate:
                field.type = 'D';
                length = 8;
                break;
            case kKindNumber: {
                field.type = 'N';
                // The column's width on screen is only a starting size, capped at 19; the measured
                // length can raise it. A width of 12 with a longest number of 7 gives 12, and a
                // width of 30 gives 19.
                length = plan.width < kDbfMaxNumberLength ? plan.width : kDbfMaxNumberLength;
                if (plan.numberLength > length) length = plan.numberLength;
                // Room for a leading digit and the point beside the decimals, as in "0.25".
                if (plan.decimals > 0 && length < plan.decimals + 2) length = plan.decimals + 2;
                // Too many decimals refuse the export as surely as too many characters: 1e-16
                // needs 16 decimals, one over the limit.
                if (length > kDbfMaxNumberLength || plan.decimals > kDbfMaxDecimals) {
                    // No shorter number may stand for it.
                    SetError(kErrNumberOutOfBounds);
                    ok = false;
                }
                field.decimals = static_cast<uint8_t>(plan.decimals);
                break;
            }
            default:
                field.type = 'C';
                length = plan.width > plan.textLength ? plan.width : plan.textLength;
                if (length > kDbfMaxTextLength) length = kDbfMaxTextLength;
                if (length < 1) length = 1;
                break;
        }
        // The cases above keep the length between 1 and 254, so it fits the byte.
        field.length = static_cast<uint8_t>(length);
    }
    if (ok) ok = table.Create(out);
    // Steps by one rather than with NextRow, so an empty row between data rows is written as a
    // blank record and the rows below keep their distance when imported again.
    for (int32_t row = firstDataRow; ok && row <= lastRow; ++row) {
        table.ClearRecord();
        for (int32_t f = 0; f < count; ++f) {
            const FieldPlan& plan = plans[f];
            const DbfField& field = table.fields[f];
            const CellValue* value = GetValuePtr(plan.column, row);
            ValueKind kind = KindOf(value);
            // Nothing is copied for an empty cell, so its field keeps the blanks from ClearRecord.
            if (kind == kKindEmpty) continue;
            int32_t length = 0;
            switch (field.type) {
                case 'C':
                    GetExportText(*this, plan.column, row, text, kExportTextCapacity);
                    length = EncodeText(codePage, text, bytes, field.length);
                    break;
                case 'L':
                    bytes[0] = kind == kKindLogical && value->GetInt() ? 'T' : 'F';
                    length = 1;
                    break;
                case 'N':
                    // Printed to the field's full length, which right-aligns the number. The
                    // earlier passes made sure that it fits, so SetFieldBytes cuts off no digits.
                    if (kind == kKindNumber)
                        length = std::snprintf(bytes, sizeof bytes, "%*.*f", field.length, field.decimals,
                                               value->GetDouble());
                    break;
                case 'D': {
                    SYSTEMTIME parts;
                    if (kind == kKindDate && SerialToDateTime(value->GetDouble(), &parts))
                        length = std::snprintf(bytes, sizeof bytes, "%04d%02d%02d", parts.wYear, parts.wMonth,
                                               parts.wDay);
                    break;
                }
                default:
                    break;
            }
            if (length > 0) table.SetFieldBytes(f, bytes, length);
        }
        table.AppendRecord();
        // The result of AppendRecord is not used; a failed write is noticed here through the
        // pending error and ends the loop.
        if (ErrorPending()) ok = false;
    }
    WorkbookFree(plans);
    WorkbookFree(text);
    // Called after a failure as well. If Create was never reached, `written` is 0 and Close leaves
    // the stream alone; the earlier failure still decides the result through `ok`.
    bool closed = table.Close();
    return ok && closed;
}

// --- The format table ----------------------------------------------------------------

int32_t ReadDbfFormat(Workbook& book, Stream& stream, int32_t) {
    // The table is imported into an existing sheet; none is created here, so a workbook without an
    // active sheet is a read error.
    Sheet* sheet = book.activeSheet;
    if (!sheet) {
        SetError(kErrFileRead);
        return 0;
    }
    return sheet->ImportDbf(stream) ? 1 : 0;
}

void WriteDbfFormat(Workbook& book, Stream& stream, int32_t) {
    // Falls back to the first sheet when none is active.
    Sheet* sheet = book.activeSheet ? book.activeSheet : book.GetSheet(0);
    if (!sheet) {
        SetError(kErrFileCreate);
        return;
    }
    // The result is dropped because this entry returns nothing; a failure remains in the error
    // state.
    sheet->ExportDbf(stream);
}
