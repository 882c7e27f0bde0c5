// dBase III tables (".dbf"): the active sheet's table is exported with the
// header row as field names, and a table is imported into a sheet with the
// field names in row 1. 8-bit texts are converted with the workbook's code
// page. All numbers little-endian.
//
// Header:
//   offset  size  content
//   0       1     version, 3
//   1       1     year of the last update - 1900
//   2       1     month
//   3       1     day
//   4       4     number of records (u32)
//   8       2     header length (u16) = 32 x fields + 33
//   10      2     record length (u16) = 1 + the sum of the field lengths
//   12      20    zero
//   32      32 x fields  field descriptors
//   then    1     0x0D
// Field descriptor:
//   0       11    name, 8-bit text, NUL-padded (at most 10 characters)
//   11      1     type: C text, N number, F number, D date (YYYYMMDD),
//                 L logical, M memo (its block number, read as text)
//   12      4     offset of the field in the record (u32; written, not read)
//   16      1     length
//   17      1     decimals
//   18      14    zero
// Records from the header length on, record length bytes each: a deletion
// byte ('*' deleted, a blank live), then the fields in descriptor order, each
// exactly its length and padded with blanks. 0x1A follows the last record.
//
// Reading trusts nothing: descriptors end at the 0x0D, at the header length
// or after kDbfMaxFields; the fields' offsets are computed from their
// lengths, and a record shorter than its fields (a header that states too
// small a record length) is read as long as the fields make it. A file that
// ends before its records do is a read error (13). A field whose text does
// not parse as its type imports as an empty cell. Deleted records are left
// out.
//
// Writing: the header row's display texts become field names that begin with
// a letter and are unique; each column's type comes from its first data row
// (a column whose values change type is text, C); a text field holds the
// longest text up to 254 bytes, a number field every significant digit of
// its numbers, and a number that no field of 19 characters and 15 decimals
// can hold refuses the export (error 3). A sheet without values gives a
// table without fields and records.
#pragma once
#include <cstdint>

class Stream;
class Workbook;

constexpr int32_t kDbfMaxFields = 128;
constexpr int32_t kDbfNameLength = 10;       // characters of a field name
constexpr int32_t kDbfMaxTextLength = 254;   // bytes of a C field
constexpr int32_t kDbfMaxNumberLength = 19;  // bytes of an N field
constexpr int32_t kDbfMaxDecimals = 15;
constexpr int32_t kDbfHeaderSize = 32;
constexpr int32_t kDbfDescriptorSize = 32;
constexpr uint8_t kDbfHeaderEnd = 0x0D;
constexpr uint8_t kDbfFileEnd = 0x1A;
constexpr uint8_t kDbfDeleted = '*';
constexpr uint8_t kDbfVersion = 3;

// A field: the first 18 bytes of its descriptor.
struct DbfField {
    char name[11] = {};
    char type = 'C';
    uint32_t offset = 0;  // in the record, computed from the lengths
    uint8_t length = 0;
    uint8_t decimals = 0;
};

// A table being read or written through a stream.
struct DbfTable {
    Stream* stream = nullptr;
    uint32_t recordCount = 0;
    uint32_t headerLength = 0;
    uint32_t recordLength = 0;  // what the records take in the file
    DbfField fields[kDbfMaxFields];
    int32_t fieldCount = 0;
    int64_t bufferedRecord = -1;
    uint8_t* record = nullptr;  // recordLength bytes from the private heap
    int32_t written = 0;

    DbfTable() = default;
    ~DbfTable();
    DbfTable(const DbfTable&) = delete;
    DbfTable& operator=(const DbfTable&) = delete;

    // Reads the header and the field descriptors. False with the error set:
    // 13 for a file too short for its header or a header that contradicts
    // itself, 15 when the record buffer cannot be had.
    bool Open(Stream& in);
    // Reads record i into the buffer; false (error 13) when the file ends
    // before it.
    bool ReadRecord(uint32_t index);
    bool IsDeleted() const { return record && record[0] == kDbfDeleted; }
    // The field's bytes of the buffered record, as GetFieldText describes
    // it, into `out` (256 bytes); returns the count.
    int32_t GetFieldText(int32_t field, char* out) const;

    // Appends a field; false (error 3) past kDbfMaxFields.
    bool AddField(const char* name, char type, int32_t length, int32_t decimals);
    // Writes the header and the descriptors; false with the error set.
    bool Create(Stream& out);
    void ClearRecord();
    // Copies bytes into the field of the record buffer, at most its length.
    void SetFieldBytes(int32_t field, const char* bytes, int32_t count);
    bool AppendRecord();
    // After writing: the end mark, then the header with today's date and
    // the record count. Frees the buffer.
    bool Close();
};

// The format table's entries: a table read into the active sheet, and the
// active sheet's table written.
int32_t ReadDbfFormat(Workbook& book, Stream& stream, int32_t fileType);
void WriteDbfFormat(Workbook& book, Stream& stream, int32_t fileType);
