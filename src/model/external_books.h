// Links to other workbook files: each linked file is an ExternalBook of the
// workbook's ExternalBookList, each of its sheets an ExternalSheet that serves
// values like a sheet. Entry 0 of the list stands for the workbook itself.
// These are the records the workbook keeps; reading linked files is the file
// formats' work.
// Also the ExternSheetTable of the 3-D references of the Excel formats.
#pragma once
#include <cstdint>
#include <windows.h>

#include "model/cell_value.h"
#include "model/growable_array.h"
#include "model/sheet.h"

// The compound-file interfaces and the stream a fetch opens; the link reader
// of the file formats works with them.
struct IStorage;
struct IStream;
class Stream;
struct ExternalBook;

// One value fetched from a linked file, kept for the life of the workbook.
struct CachedExternalValue {
    int16_t column = 0;
    uint16_t row = 0;
    CellValue value{};
};

class ExternalSheet : public SheetSource {
public:
    int32_t index = -1;  // position in its book's sheet list
    wchar_t name[kSheetNameCapacity] = {};
    ExternalBook* book = nullptr;
    GrowableArray<CachedExternalValue> cache;

    ExternalSheet() = default;
    // Releases the cached values.
    virtual ~ExternalSheet();
    ExternalSheet(const ExternalSheet&) = delete;
    ExternalSheet& operator=(const ExternalSheet&) = delete;

    // The cell's value (a borrowed view, like every sheet's values): from
    // the cache, else fetched once from the linked file and cached, #N/A
    // when the file, the sheet or the cell cannot be found.
    void GetValue(int32_t column, int32_t row, CellValue& out) override;
    // The value in the number format of the workbook's cell format 0.
    void GetDisplayText(int32_t column, int32_t row, wchar_t* out, int capacity) override;
    // Always the last row: a linked sheet's extent is not known.
    int32_t LastUsedRow(int32_t column) override;

    // Reads this sheet's substream of the book's open Excel stream, from the
    // record after its BOF, for the cell; `buffer` holds `capacity` bytes
    // for the records, BIFF5 texts are in `codePage`. True with `out` set
    // (a text with a new StringPool reference) when the cell holds a value.
    bool FindExcelCell(int32_t column, int32_t row, CellValue& out, uint8_t* buffer, uint32_t capacity,
                       UINT codePage);
};

// The file type of a linked ".xls" file until it is opened: BIFF5 or BIFF8
// is known only from the stream it holds.
constexpr int32_t kLinkedExcelUnknown = 9;
// The record buffer of a fetch from a linked Excel file.
constexpr uint32_t kLinkedRecordBufferSize = 10000;

struct ExternalBook {
    GrowableArray<ExternalSheet*> sheets;
    wchar_t fileName[MAX_PATH] = {};
    int32_t fileType = 0;  // 0 native, 6 BIFF5, 7 BIFF8, 9 Excel of unknown version
    // Open only during a fetch.
    IStorage* storage = nullptr;
    IStream* stream = nullptr;
    HANDLE fileHandle = nullptr;
    Stream* dataStream = nullptr;
    wchar_t folder[MAX_PATH] = {};
    int32_t index = -1;      // position in the list; -1 until added
    int32_t saveIndex = -1;  // number in a clipboard block being written

    ExternalBook() = default;
    // Destroys the sheets.
    ~ExternalBook();
    ExternalBook(const ExternalBook&) = delete;
    ExternalBook& operator=(const ExternalBook&) = delete;

    // Appends the sheet and makes it this book's; returns its index, or -1
    // (error 15) when the list cannot grow, the sheet then still the caller's.
    int32_t AddSheet(ExternalSheet* sheet);

    // The file type from the file name: native, or an Excel file of a
    // version not yet known.
    void DetectFileType();
    // The path of the file into `path` (MAX_PATH characters): a relative
    // file name under a relative folder lies in the open workbook's folder,
    // under an absolute folder in that folder; otherwise the name is the path.
    void BuildPath(wchar_t* path) const;
    // Opens the file read-only and exclusively, with a buffered stream over
    // it; an Excel file's type becomes 7 or 6 by the stream it holds. False
    // with nothing left open when that fails.
    bool Open();
    // Closes whatever Open opened.
    void Close();
    // Fetch of one cell from a native file or an Excel file, opened and
    // closed again: true with `out` set (a string holds a new StringPool
    // reference) when the cell was found.
    bool ReadNativeCell(int32_t sheetIndex, int32_t column, int32_t row, CellValue& out);
    bool ReadExcelCell(int32_t sheetIndex, int32_t column, int32_t row, CellValue& out);
};

// Reads the string of the shared string table with index `wanted` into the
// StringPool with one reference: the SST body of `length` bytes is given, its
// CONTINUE records follow in the stream. Returns the pool index, -1 for the
// empty text, or -2 when the string cannot be read.
using LinkedSharedStringReader = int32_t (*)(const uint8_t* body, uint32_t length, Stream& stream, int32_t wanted);
// What the reading of linked files asks of the Excel reader: its table
// reader, installed at start-up once the Excel reader is there; while
// readSharedString is null a LABELSST cell of a linked file reads #N/A.
struct LinkedBookHooks {
    LinkedSharedStringReader readSharedString = nullptr;
};
extern LinkedBookHooks g_linkedBookHooks;

// The fetch of one linked cell on a cache miss, from the book's file: true
// with `out` set when the cell was found. Installed at start-up by the file
// layer; without it every uncached linked cell reads #N/A.
struct ExternalBookHooks {
    bool (*readCell)(ExternalBook& book, int32_t sheetIndex, int32_t column, int32_t row, CellValue& out) = nullptr;
    // The book's destruction: closes whatever a fetch left open
    // (ExternalBook::Close).
    void (*closeFile)(ExternalBook& book) = nullptr;
};
extern ExternalBookHooks g_externalBookHooks;

struct ExternalBookList : GrowableArray<ExternalBook*> {
    ExternalBookList() = default;
    // Destroys every book.
    ~ExternalBookList();

    // Appends the book and gives it its index; -1 (error 15) when the list
    // cannot grow, the book then still the caller's.
    int32_t AddBook(ExternalBook* book);
    // With `search`, the first book whose folder and file name both equal
    // the given ones (ignoring case); otherwise, or when none does, a new
    // book with copies of both names (cut to MAX_PATH - 1), appended. Null
    // (error 15) when memory runs out.
    ExternalBook* FindOrAdd(const wchar_t* folder, const wchar_t* fileName, bool search);
    // Every book's save index back to -1.
    void ResetSaveIndices();
};

// A count word followed by the triples {SUPBOOK index, first sheet, last sheet}.
using XtiWordArray = GrowableArray<uint16_t>;

// The book-map entry of a SUPBOOK that stands for no book (add-in functions):
// it still takes its slot, so later SUPBOOK indexes stay right.
constexpr uint16_t kNoExternalBook = 0xFFFF;

struct ExternSheetTable {
    XtiWordArray xti;
    GrowableArray<uint16_t> bookMap;  // SUPBOOK index -> ExternalBookList index

    // Puts the count word in place; false (error 15) when it cannot.
    bool Init() { return xti.Add(0) >= 0; }
    // Back to the count word 0 and an empty book map; false (error 15) when
    // the count word cannot be put back.
    bool Clear();

    // The number of triples.
    int32_t Count() const { return xti.GetSize() > 0 ? (xti.GetSize() - 1) / 3 : 0; }
    // The triple of an XTI index; false for an index outside the table.
    bool Get(int32_t index, uint16_t* book, uint16_t* first, uint16_t* last) const;
    // The XTI index of the triple, or -1 (linear search).
    int32_t Find(uint16_t book, uint16_t first, uint16_t last) const;
    // Appends the triple (with `search`, an existing one is returned) and
    // keeps the count word; -1 (error 15) when the table cannot grow.
    int32_t Add(uint16_t book, uint16_t first, uint16_t last, bool search);
    // The ExternalBookList index that the XTI's SUPBOOK index maps to; -1
    // for an index outside the table, a SUPBOOK without a map entry or one
    // that stands for no book.
    int32_t BookOf(int32_t index) const;
    // Writes the number of triples into the count word.
    void StoreCount();
};
