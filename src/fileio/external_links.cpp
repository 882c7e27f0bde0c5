// Reading the cells of linked workbooks from their files: the path of a
// linked book, opening it, and the fetch of one cell from a native or an Excel
// file. Installed below the workbook model through g_externalBookHooks.
#include <cstring>
#include <cwchar>

#include "fileio/file_dispatch.h"
#include "fileio/native_body.h"
#include "fileio/native_format.h"
#include "fileio/stream.h"
#include "model/error_state.h"
#include "model/external_books.h"
#include "model/little_endian.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"
#include "model/text_util.h"
#include "model/workbook.h"

// SharedString tests readSharedString before calling it; while it is null, cells whose text lies
// in the shared string table are reported as not found.
LinkedBookHooks g_linkedBookHooks;

namespace {

// Both texts must be terminated, as -1 has their lengths measured. The ordinal comparison makes a
// sheet name match the same way under every user locale.
bool TextsEqualNoCase(const wchar_t* a, const wchar_t* b) {
    return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}


// A new StringPool entry with one reference for `chars` characters; -2 when
// memory runs out (error 15).
int32_t AddPoolText(const wchar_t* text, uint32_t chars) {
    // The source need not be terminated, so a terminated copy is made for the pool, which is given
    // the size in bytes with the terminator: 3 characters are 8 bytes. The size_t cast comes
    // before the + 1 so that the sum cannot wrap in 32 bits.
    wchar_t* copy = static_cast<wchar_t*>(MemAlloc(sizeof(wchar_t) * (static_cast<size_t>(chars) + 1)));
    int32_t slot = -2;
    if (copy) {
        std::wmemcpy(copy, text, chars);
        copy[chars] = L'\0';
        slot = g_stringPool ? g_stringPool->Add(copy, static_cast<int32_t>(sizeof(wchar_t) * (chars + 1)), 1) : -2;
        MemFree(copy);
    }
    if (slot < 0) {
        SetError(kErrOutOfMemory);
        return -2;
    }
    return slot;
}

}  // namespace

// The fetch of one linked cell on a cache miss, by the file's type. A file
// that cannot be read gives #N/A, not an error; a file of a newer version and
// a lack of memory are still told.
bool ReadLinkedCell(ExternalBook& book, int32_t sheetIndex, int32_t column, int32_t row, CellValue& out) {
    // An error that was already pending belongs to the caller; remembering it here keeps the
    // clearing below to errors raised during this fetch.
    bool pendingBefore = ErrorPending();
    bool found = false;
    // Done again for each fetch, because Open replaces the unknown Excel type with the one it
    // finds in the file.
    book.DetectFileType();
    if (book.fileType == kFileTypeNative)
        found = book.ReadNativeCell(sheetIndex, column, row, out);
    else if (book.fileType == kFileTypeExcel95 || book.fileType == kFileTypeExcel97 ||
             book.fileType == kLinkedExcelUnknown)
        found = book.ReadExcelCell(sheetIndex, column, row, out);
    if (!pendingBefore && ErrorPending() && g_errorState.code != kErrNewerVersionCannotOpen && !OutOfMemoryPending())
        ClearError();
    return found;
}

// --- Opening a linked file ------------------------------------------------------------

namespace {

// Relative: absent, without ":" and not starting with a backslash.
bool IsRelativeName(const wchar_t* name) {
    // "b.xls" and "sub\b.xls" are relative; "C:\b.xls", "C:b.xls" and "\\server\b.xls" are not.
    return !name || !name[0] || (!std::wcschr(name, L':') && name[0] != L'\\');
}

// Appends `text` to the path of `length` characters, cut to MAX_PATH - 1.
int32_t AppendPath(wchar_t* path, int32_t length, const wchar_t* text, int32_t count) {
    // Stops at the terminator as well as at `count`, so passing MAX_PATH means the whole text.
    // `path` must have room for MAX_PATH characters; the returned length lets calls be chained
    // without measuring the path again.
    for (int32_t i = 0; i < count && text[i] && length < MAX_PATH - 1; ++i) path[length++] = text[i];
    path[length] = L'\0';
    return length;
}

}  // namespace

void ExternalBook::DetectFileType() {
    int32_t type = FileTypeFromExtension(fileName);
    // The extension cannot tell BIFF8 from BIFF5, so an Excel 97 answer is only a guess; Open
    // settles it by the stream the file holds.
    fileType = type == kFileTypeExcel97 ? kLinkedExcelUnknown : type;
}

// An absolute file name is used alone. A relative one goes after the book's own folder if that is
// absolute, otherwise after the folder of the open workbook; a relative folder is passed over.
void ExternalBook::BuildPath(wchar_t* path) const {
    path[0] = L'\0';
    int32_t length = 0;
    if (IsRelativeName(fileName)) {
        if (IsRelativeName(folder)) {
            // The folder of the open workbook's file, up to its last backslash.
            const wchar_t* own = g_workbook ? g_workbook->filePath : L"";
            const wchar_t* slash = std::wcsrchr(own, L'\\');
            // The + 1 keeps the backslash: in "C:\Data\a.xls" it is at position 7, so 8 characters
            // are taken and "b.xls" gives "C:\Data\b.xls". Without a backslash nothing is put in
            // front and the bare name is opened.
            if (slash) length = AppendPath(path, length, own, static_cast<int32_t>(slash - own) + 1);
        } else {
            length = AppendPath(path, length, folder, MAX_PATH);
            if (length > 0 && path[length - 1] != L'\\') length = AppendPath(path, length, L"\\", 1);
        }
    }
    AppendPath(path, length, fileName, MAX_PATH);
}

// Needs fileType set by DetectFileType. Whatever was open is closed first, so that its handles are
// not lost when the members are overwritten. On true the caller must call Close; on false nothing
// stays open.
bool ExternalBook::Open() {
    Close();
    wchar_t path[MAX_PATH];
    BuildPath(path);
    if (!path[0]) return false;
    if (fileType == kFileTypeNative) {
        // Share mode 0 makes this fail while the file is open elsewhere, and keeps others from
        // opening it until Close. The cell then counts as not found.
        HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        fileHandle = file;
        dataStream = NewObject<FileStream>(file);
    } else if (fileType == kFileTypeExcel95 || fileType == kFileTypeExcel97 || fileType == kLinkedExcelUnknown) {
        // Structured storage requires exclusive sharing for a stream opened inside a storage, so
        // the same mode serves for both calls.
        const DWORD mode = STGM_READ | STGM_SHARE_EXCLUSIVE;
        if (FAILED(StgOpenStorage(path, nullptr, mode, nullptr, 0, &storage))) {
            storage = nullptr;
            return false;
        }
        // The Excel 97 stream is tried first, so a file that holds both streams is read as BIFF8.
        // The type stored here decides how all texts and sheet names are decoded later.
        if (SUCCEEDED(storage->OpenStream(kExcel97StreamName, nullptr, mode, 0, &stream))) {
            fileType = kFileTypeExcel97;
        } else if (SUCCEEDED(storage->OpenStream(kExcel95StreamName, nullptr, mode, 0, &stream))) {
            fileType = kFileTypeExcel95;
        } else {
            stream = nullptr;
            Close();
            return false;
        }
        dataStream = NewObject<OleStream>(stream);
    } else {
        return false;
    }
    // Here the handle or the storage is already open, so Close must run before the failure is
    // returned.
    if (!dataStream) {
        SetError(kErrOutOfMemory);
        Close();
        return false;
    }
    dataStream->AllocateBuffer();
    return true;
}

// Works from the user inwards: the reader goes before the handle or stream it was built on, and
// the stream before its storage. Each member is set to null, so a second call does nothing and a
// half-finished Open can be undone here.
void ExternalBook::Close() {
    delete dataStream;
    dataStream = nullptr;
    if (fileHandle && fileHandle != INVALID_HANDLE_VALUE) CloseHandle(fileHandle);
    fileHandle = nullptr;
    if (stream) stream->Release();
    stream = nullptr;
    if (storage) storage->Release();
    storage = nullptr;
}

// --- One cell of a linked native file --------------------------------------------------

namespace {

// The cell of an entry walk in a native row record, or false when the row
// does not hold it.
bool NativeRowCell(NativeBodyParser& body, int32_t column, CellValue& out) {
    // The caller has already read the row number, so the parser stands at the column range.
    // `first` is included and `end` is not: with 2 and 5 the row has entries for columns 2, 3 and
    // 4.
    uint16_t first = body.U16();
    uint16_t end = body.U16();
    body.Skip(6);  // height, flags, row format
    if (body.bad || first > end || end > kMaxColumns || column < first || column >= end) return false;
    // Entries differ in length and carry no column number, so the walk must start at `first` and
    // step over each one in turn. To reach column 4 in a row starting at 2, two entries are
    // passed.
    for (int32_t at = first; at <= column; ++at) {
        uint8_t type = body.U8();
        if (body.bad) return false;
        // A gap is the type byte alone, with no format or payload after it, so nothing may be
        // skipped here.
        if (type == kNativeNoCell) {
            if (at == column) return false;
            continue;
        }
        bool formula = (type & kNativeFormulaFlag) != 0;
        uint8_t base = type & static_cast<uint8_t>(~kNativeFormulaFlag);
        int32_t payload = NativeEntryPayloadSize(base);
        // Without a known size the next entry cannot be found, so the rest of the row is given up.
        if (payload < 0) return false;
        body.Skip(2);  // cell format
        // Zeroed because a payload may be shorter than the 8 bytes copied into `number` below; no
        // payload may be longer than this array.
        uint8_t bytes[8] = {};
        body.Bytes(bytes, static_cast<uint32_t>(payload));
        if (formula) body.Skip(4);  // formula index
        if (body.bad) return false;
        if (at != column) continue;
        double number;
        std::memcpy(&number, bytes, 8);
        switch (base) {
            case kValueLogical: out.SetLogical(bytes[0] != 0); return true;
            case kValueError: out.SetError(bytes[0]); return true;
            // Still the number of a string record in the file, not a pool index; ScanNativeFile
            // exchanges it before the value leaves.
            case kValueString: out.SetStringIndex(static_cast<int32_t>(ReadU32(bytes))); return true;
            case kValueNumber: out.SetNumber(number); return true;
            case kValueDateTime: out.SetDateTime(number); return true;
            default: return false;  // an empty cell with a format of its own
        }
    }
    return false;
}

// The text of string record `wanted` (counted from 0 at `firstString`) into
// the StringPool; the pool index, or -2 when it cannot be read.
int32_t NativeStringRecord(Stream& stream, uint32_t firstString, int32_t wanted, uint8_t* body) {
    // Moves the stream away from the row and overwrites `body`, so the caller must be finished
    // with both. String records have to follow one another: for `wanted` 2, records 0 and 1 are
    // read and dropped, and a record of another type on the way ends the search.
    if (!stream.Seek(firstString)) return -2;
    for (int32_t k = 0;; ++k) {
        uint16_t type = 0, length = 0;
        if (!stream.ReadRecord(type, length, body, kNativeBodyCapacity) || type != kNativeString) return -2;
        if (k < wanted) continue;
        NativeBodyParser parser(length);
        parser.data = body;
        uint32_t start, chars;
        if (!parser.CountedString(start, chars)) return -2;
        wchar_t* text = static_cast<wchar_t*>(MemAlloc(sizeof(wchar_t) * (static_cast<size_t>(chars) + 1)));
        if (!text) {
            SetError(kErrOutOfMemory);
            return -2;
        }
        parser.CopyText(start, chars, text);
        int32_t slot = AddPoolText(text, chars);
        MemFree(text);
        return slot;
    }
}

// Scans a native file for the cell of the sheet of that name.
bool ScanNativeFile(Stream& stream, const wchar_t* sheetName, int32_t column, int32_t row, uint8_t* body,
                    CellValue& out) {
    uint16_t type = 0, length = 0;
    // The version record must come first and hold three 16-bit values, hence the 6 bytes; anything
    // else is not taken for a native file.
    if (!stream.ReadRecord(type, length, body, kNativeBodyCapacity) || type != kNativeVersion || length < 6)
        return false;
    NativeBodyParser version(length);
    version.data = body;
    version.U16();
    uint16_t neededToRead = version.U16();
    uint16_t neededToOpen = version.U16();
    // The file is refused only when both numbers exceed kNativeFormatVersion. ReadLinkedCell
    // leaves this error pending.
    if (neededToRead > kNativeFormatVersion && neededToOpen > kNativeFormatVersion) {
        SetError(kErrNewerVersionCannotOpen);
        return false;
    }
    int32_t sheetCount = 0;
    // `wanted` is the position of the name among the name records and `current` that of the sheet
    // being read, so sheets must come in the order of their names. With "Jan" and "Feb", asking
    // for "feb" gives 1, and rows count only after the second sheet start.
    int32_t wanted = -1;
    int32_t current = -1;
    int64_t firstString = -1;
    wchar_t name[kSheetNameCapacity];
    for (;;) {
        // Taken before the record is read, so that seeking back to it finds the record's header
        // again.
        uint32_t at = stream.position;
        if (!stream.ReadRecord(type, length, body, kNativeBodyCapacity)) return false;
        NativeBodyParser parser(length);
        parser.data = body;
        switch (type) {
            case kNativeEnd:
            case kNativePassword:  // what follows is scrambled
                return false;
            case kNativeString:
                if (firstString < 0) firstString = at;
                break;
            case kNativeSheetName: {
                uint32_t start, chars;
                if (!parser.CountedString(start, chars)) return false;
                uint32_t kept = chars < kSheetNameCapacity - 1 ? chars : kSheetNameCapacity - 1;
                parser.CopyText(start, kept, name);
                if (wanted < 0 && TextsEqualNoCase(name, sheetName)) wanted = sheetCount;
                ++sheetCount;
                break;
            }
            case kNativeSheetStart:
                // Ends the scan when no name matched before the first sheet, or when the wanted
                // sheet is over without the cell.
                if (wanted < 0 || ++current > wanted) return false;
                break;
            case kNativeRow: {
                if (current != wanted) break;
                uint16_t rowNumber = parser.U16();
                // Rows are taken to be in ascending order, so a later row proves that the wanted
                // one is absent.
                if (parser.bad || rowNumber > row) return false;
                if (rowNumber < row) break;
                CellValue value;
                // Filled apart from `out`, which stays untouched on each failing path.
                value.SetEmpty();
                if (!NativeRowCell(parser, column, value)) return false;
                // A negative index names no string record and is passed on as it is.
                if (value.type == kValueString && value.GetInt() >= 0) {
                    if (firstString < 0) return false;
                    int32_t slot = NativeStringRecord(stream, static_cast<uint32_t>(firstString), value.GetInt(), body);
                    if (slot < -1) return false;
                    // The file's record number gives way to the pool index, whose one reference
                    // goes to `out` with the value.
                    value.SetStringIndex(slot);
                }
                out = value;
                return true;
            }
            default:
                break;
        }
    }
}

}  // namespace

// The file is opened, scanned from its start and closed again for this one cell. The sheet is
// found by name, so its position in the file may differ from sheetIndex.
bool ExternalBook::ReadNativeCell(int32_t sheetIndex, int32_t column, int32_t row, CellValue& out) {
    if (sheetIndex < 0 || sheetIndex >= sheets.GetSize() || !Open()) return false;
    bool found = false;
    auto* body = static_cast<uint8_t*>(MemAlloc(kNativeBodyCapacity));
    if (body)
        found = ScanNativeFile(*dataStream, sheets[sheetIndex]->name, column, row, body, out);
    else
        SetError(kErrOutOfMemory);
    MemFree(body);
    Close();
    return found;
}

// --- One cell of a linked Excel file ------------------------------------------------------

namespace {

// Record types that the scans act on or step over; both BIFF versions share them here, and the
// differences lie in how texts are stored.
enum LinkedBiffRecord : uint16_t {
    kBiffFormula = 0x0006,
    kBiffEof = 0x000A,
    kBiffFilePass = 0x002F,
    kBiffCodePage = 0x0042,
    kBiffBoundSheet = 0x0085,
    kBiffMulRk = 0x00BD,
    kBiffSst = 0x00FC,
    kBiffLabelSst = 0x00FD,
    kBiffRString = 0x00D6,
    kBiffNumber = 0x0203,
    kBiffLabel = 0x0204,
    kBiffBoolErr = 0x0205,
    kBiffString = 0x0207,
    kBiffRk = 0x027E,
    kBiffBof = 0x0809,
    kBiffFormulaOld = 0x0206,  // FORMULA as some writers number it
    kBiffArray = 0x0221,
    kBiffShrFmla = 0x04BC,
    kBiffTable = 0x0236,
};

// An RK number: 30 bits of a double or of a signed integer, with the
// divide-by-100 bit.
double RkNumber(uint32_t rk) {
    double value;
    if (rk & 0x02) {
        // The signed shift drops the two flag bits and keeps the sign. 0x134B is 4939: shifted it
        // is 1234, and with bit 0 set the result is 12.34.
        value = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        // The 30 bits are the top of a double whose lower 34 bits are zero: 0x3FF00000 becomes
        // 1.0, and 0x3FF00001 becomes 0.01.
        uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, 8);
    }
    return (rk & 0x01) ? value / 100 : value;
}

// The characters of a BIFF text of `count` characters at `p` (`left`
// bytes): BIFF8 with its option byte first, BIFF5 code-page bytes. Goes into
// the StringPool; the pool index, or -2 when the text runs past the bytes.
int32_t BiffTextToPool(const uint8_t* p, uint32_t left, uint32_t count, bool biff8, UINT codePage) {
    wchar_t* text = static_cast<wchar_t*>(MemAlloc(sizeof(wchar_t) * (static_cast<size_t>(count) + 1)));
    if (!text) {
        SetError(kErrOutOfMemory);
        return -2;
    }
    uint32_t chars = 0;
    bool ok = true;
    if (biff8) {
        // Option byte; a run count and an extension size come before the
        // characters when the option says so.
        uint8_t option = left >= 1 ? p[0] : 0;
        // Option 0x09 means wide characters after a run count: 1 + 2 = 3 bytes are skipped, and 5
        // characters then need 13 bytes in all. The formatting runs behind the characters are not
        // read.
        uint32_t skip = 1 + ((option & 0x08) ? 2u : 0u) + ((option & 0x04) ? 4u : 0u);
        bool wide = (option & 0x01) != 0;
        // `left >= skip` must be tested first, as the unsigned subtraction would wrap on a record
        // that is too short.
        ok = left >= skip && left - skip >= count * (wide ? 2u : 1u);
        const uint8_t* characters = p + skip;
        for (; ok && chars < count; ++chars)
            text[chars] = wide ? static_cast<wchar_t>(ReadU16(characters + 2 * chars))
                               : static_cast<wchar_t>(characters[chars]);
    } else if (count > 0) {
        ok = left >= count;
        int converted = ok ? MultiByteToWideChar(codePage, 0, reinterpret_cast<const char*>(p), static_cast<int>(count),
                                                 text, static_cast<int>(count))
                           : 0;
        ok = ok && converted > 0;
        // In a double-byte code page there can be fewer characters than bytes, so the converted
        // count is used, not `count`.
        chars = ok ? static_cast<uint32_t>(converted) : 0;
    }
    int32_t slot = ok ? AddPoolText(text, chars) : -2;
    MemFree(text);
    return slot;
}

// A text with a u16 count at `p` (LABEL, RSTRING, STRING).
int32_t CountedBiffText(const uint8_t* p, uint32_t left, bool biff8, UINT codePage) {
    if (left < 2) return -2;
    return BiffTextToPool(p + 2, left - 2, ReadU16(p), biff8, codePage);
}

// The stream moved back to the start and on to the SST record, whose
// wanted string is read by the installed reader.
int32_t SharedString(Stream& stream, uint32_t wanted, uint8_t* buffer, uint32_t capacity) {
    // Seeking to the start loses the place in the sheet, so the caller must return afterwards. The
    // upper limit is there because the hook takes a signed index.
    if (!g_linkedBookHooks.readSharedString || wanted > 0x7FFFFFFF || !stream.Seek(0)) return -2;
    for (;;) {
        uint16_t type = 0, length = 0;
        // The table belongs to the globals, so their EOF ends the search before any sheet is
        // reached.
        if (!stream.ReadRecord(type, length, buffer, capacity) || type == kBiffEof) return -2;
        // The hook also gets the stream, which stands just behind this record, because a long
        // table goes on in CONTINUE records.
        if (type == kBiffSst)
            return g_linkedBookHooks.readSharedString(buffer, length, stream, static_cast<int32_t>(wanted));
    }
}

}  // namespace

// The stream must already be behind the sheet's BOF, as ReadExcelCell leaves it. Records are read
// up to the cell, a later row or the EOF. `buffer` holds one record at a time, so nothing in it
// outlives the next read.
bool ExternalSheet::FindExcelCell(int32_t column, int32_t row, CellValue& out, uint8_t* buffer, uint32_t capacity,
                                  UINT codePage) {
    Stream* records = book ? book->dataStream : nullptr;
    if (!records) return false;
    const bool biff8 = book->fileType == kFileTypeExcel97;
    for (;;) {
        uint16_t type = 0, length = 0;
        if (!records->ReadRecord(type, length, buffer, capacity) || type == kBiffEof) return false;
        switch (type) {
            case kBiffBoolErr: case kBiffNumber: case kBiffRk: case kBiffMulRk: case kBiffLabel: case kBiffRString:
            case kBiffLabelSst: case kBiffFormula: case kBiffFormulaOld:
                break;
            default:
                // Goes on with the outer loop, so blank cells and all other records are passed
                // over; a cell present only as a blank is reported as not found.
                continue;
        }
        // Row, column and format take 6 bytes, which the reads below rely on.
        if (length < 6) continue;
        int32_t cellRow = ReadU16(buffer);
        int32_t first = ReadU16(buffer + 2);
        if (cellRow > row) return false;  // cells come in row order
        if (cellRow < row) continue;
        if (type == kBiffMulRk) {
            // Row, first column, {format, RK} per column, last column.
            int32_t last = ReadU16(buffer + length - 2);
            // With first column 3 and column 5 wanted, the record must have 4 + 6 * 3 + 2 = 24
            // bytes, and the RK is read at 4 + 12 + 2 = 18. For a column before `first` the sum
            // means nothing, but the next line tests that case first.
            uint32_t needed = 4 + 6 * static_cast<uint32_t>(column - first + 1) + 2;
            if (column < first || column > last || needed > length) continue;
            out.SetNumber(RkNumber(ReadU32(buffer + 4 + 6 * (column - first) + 2)));
            return true;
        }
        if (first != column) continue;
        switch (type) {
            case kBiffBoolErr:
                if (length < 8) return false;
                // Byte 7 tells whether byte 6 is an error code or a logical value.
                if (buffer[7])
                    out.SetError(buffer[6]);
                else
                    out.SetLogical(buffer[6] != 0);
                return true;
            case kBiffNumber: {
                if (length < 14) return false;
                double number;
                // Copied bytewise because offset 6 is not aligned for a double.
                std::memcpy(&number, buffer + 6, 8);
                out.SetNumber(number);
                return true;
            }
            case kBiffRk:
                if (length < 10) return false;
                out.SetNumber(RkNumber(ReadU32(buffer + 6)));
                return true;
            case kBiffLabel:
            case kBiffRString: {
                int32_t slot = CountedBiffText(buffer + 6, length - 6u, biff8, codePage);
                // Failure is -2, while -1 stands for the empty text, hence the test against -1.
                if (slot < -1) return false;
                out.SetStringIndex(slot);
                return true;
            }
            case kBiffLabelSst: {
                if (length < 10) return false;
                // The string number is taken from `buffer` before the call, which then reuses the
                // buffer and moves the stream; the function therefore returns on both outcomes.
                int32_t slot = SharedString(*records, ReadU32(buffer + 6), buffer, capacity);
                if (slot < -1) return false;
                out.SetStringIndex(slot);
                return true;
            }
            default:
                break;
        }
        // FORMULA: the cached result; a text result is in the STRING record
        // that follows (after a shared or array formula's record).
        if (length < 14) return false;
        // The result takes bytes 6 to 13. 0xFFFF in its top two bytes would make a double NaN, so
        // it marks a result that is no number: byte 6 then gives the kind, and byte 8 the logical
        // value or error code.
        if (ReadU16(buffer + 12) != 0xFFFF) {
            double number;
            std::memcpy(&number, buffer + 6, 8);
            out.SetNumber(number);
            return true;
        }
        switch (buffer[6]) {
            case 1: out.SetLogical(buffer[8] != 0); return true;
            case 2: out.SetError(buffer[8]); return true;
            case 3: out.SetStringIndex(-1); return true;  // the empty text
            case 0: break;
            default: return false;
        }
        for (;;) {
            if (!records->ReadRecord(type, length, buffer, capacity)) return false;
            if (type == kBiffShrFmla || type == kBiffArray || type == kBiffTable) continue;
            // Any other record here means that the text is missing, and reading on could take a
            // later formula's text for this one.
            if (type != kBiffString) return false;
            int32_t slot = CountedBiffText(buffer, length, biff8, codePage);
            if (slot < -1) return false;
            out.SetStringIndex(slot);
            return true;
        }
    }
}

bool ExternalBook::ReadExcelCell(int32_t sheetIndex, int32_t column, int32_t row, CellValue& out) {
    if (sheetIndex < 0 || sheetIndex >= sheets.GetSize() || !Open()) return false;
    auto* buffer = static_cast<uint8_t*>(MemAlloc(kLinkedRecordBufferSize));
    bool found = false;
    bool globalsBof = false;
    ExternalSheet* sheet = sheets[sheetIndex];
    // Read only after Open, which has by now settled the type as Excel 95 or 97.
    const bool biff8 = fileType == kFileTypeExcel97;
    UINT codePage = 1252;  // BIFF5 texts until the CODEPAGE record names another
    // Without a buffer the loop is skipped, and the error is set after it. Inside, `break` leaves
    // only the switch, so `scanning` is what ends the loop.
    for (bool scanning = buffer != nullptr; scanning;) {
        uint16_t type = 0, length = 0;
        if (!dataStream->ReadRecord(type, length, buffer, kLinkedRecordBufferSize)) break;
        switch (type) {
            case kBiffEof:
            case kBiffFilePass:  // the rest is encrypted
                scanning = false;
                break;
            case kBiffBof:
                // The first BOF opens the globals. The second is met after the jump to the wanted
                // sheet, and the search for the cell starts right behind it.
                if (globalsBof) {
                    found = sheet->FindExcelCell(column, row, out, buffer, kLinkedRecordBufferSize, codePage);
                    scanning = false;
                }
                globalsBof = true;
                break;
            case kBiffCodePage:
                // An unusable code page leaves 1252 in force. BIFF5 sheet names are converted with
                // the value held at that moment, so this record has to come before them.
                if (length >= 2 && IsCodePageUsable(ReadU16(buffer))) codePage = ReadU16(buffer);
                break;
            case kBiffBoundSheet: {
                // Bytes 0 to 3 are the position of the sheet's BOF, the low half of byte 5 is its
                // kind and byte 6 the length of its name. Kinds other than 0, such as charts, have
                // no cells to read and are passed over.
                if (length < 7 || (buffer[5] & 0x0F) != 0) break;
                uint32_t count = buffer[6];
                wchar_t name[kSheetNameCapacity];
                uint32_t chars = 0;
                if (biff8) {
                    bool wide = length >= 8 && (buffer[7] & 0x01);
                    // The length is tested before 8 is subtracted, so that the unsigned result
                    // cannot wrap.
                    if (length < 8 || length - 8u < count * (wide ? 2u : 1u)) break;
                    for (; chars < count && chars < kSheetNameCapacity - 1; ++chars)
                        name[chars] = wide ? static_cast<wchar_t>(ReadU16(buffer + 8 + 2 * chars))
                                           : static_cast<wchar_t>(buffer[8 + chars]);
                } else {
                    if (length - 7u < count) break;
                    // One place is kept for the terminator. A name that does not fit makes the
                    // conversion return 0, and the sheet is then compared under an empty name.
                    int converted = count == 0 ? 0
                                               : MultiByteToWideChar(codePage, 0, reinterpret_cast<const char*>(buffer + 7),
                                                                     static_cast<int>(count), name, kSheetNameCapacity - 1);
                    chars = converted > 0 ? static_cast<uint32_t>(converted) : 0;
                }
                name[chars] = L'\0';
                // On a match the stream jumps to the sheet, so the next record read is its BOF. If
                // the jump fails, the scan ends without a result.
                if (TextsEqualNoCase(name, sheet->name) && !dataStream->Seek(ReadU32(buffer))) scanning = false;
                break;
            }
            default:
                break;
        }
    }
    if (!buffer) SetError(kErrOutOfMemory);
    MemFree(buffer);
    Close();
    return found;
}

// Has to run before the first cache miss that should be answered from a file. The lambda captures
// nothing, so it can serve as a plain function pointer.
void InstallExternalBookHooks() {
    g_externalBookHooks.readCell = ReadLinkedCell;
    g_externalBookHooks.closeFile = [](ExternalBook& book) { book.Close(); };
}
