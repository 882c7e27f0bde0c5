// The pieces shared by everything that reads Excel workbook streams (BIFF5
// and BIFF8): the one bounded record reader, bounded access to a record body,
// the string forms, the RK number form and the shared string table with its
// CONTINUE records.
//
// Nothing here reads outside a record body: a field that is not there reads
// as 0 and marks the body bad, and string decoders return 0 for a string
// that does not fit in the bytes given.
#pragma once
#include <cstdint>

#include "model/growable_array.h"

class Stream;

// Record types of the workbook stream.
enum BiffRecordType : uint16_t {
    kBiffBlank2 = 0x01,
    kBiffBoolErr2 = 0x05,
    kBiffFormula2 = 0x06,
    kBiffString2 = 0x07,
    kBiffEof = 0x0A,
    kBiffProtect = 0x12,
    kBiffHeader = 0x14,
    kBiffFooter = 0x15,
    kBiffExternSheet = 0x17,
    kBiffName = 0x18,
    kBiffSelection = 0x1D,
    kBiffDateMode = 0x22,
    kBiffLeftMargin = 0x26,
    kBiffRightMargin = 0x27,
    kBiffTopMargin = 0x28,
    kBiffBottomMargin = 0x29,
    kBiffFilePass = 0x2F,
    kBiffFont = 0x31,
    kBiffContinue = 0x3C,
    kBiffWindow1 = 0x3D,
    kBiffPane = 0x41,
    kBiffCodePage = 0x42,
    kBiffColInfo = 0x7D,
    kBiffBoundSheet = 0x85,
    kBiffPalette = 0x92,
    kBiffScl = 0xA0,
    kBiffMulRk = 0xBD,
    kBiffMulBlank = 0xBE,
    kBiffRString = 0xD6,
    kBiffXf = 0xE0,
    kBiffMergedCells = 0xE5,
    kBiffSst = 0xFC,
    kBiffLabelSst = 0xFD,
    kBiffSupBook = 0x1AE,
    kBiffDv = 0x1BE,
    kBiffBlank = 0x201,
    kBiffNumber = 0x203,
    kBiffLabel = 0x204,
    kBiffBoolErr = 0x205,
    kBiffFormula = 0x206,
    kBiffString = 0x207,
    kBiffRow = 0x208,
    kBiffBof2 = 0x209,
    kBiffWindow2 = 0x23E,
    kBiffRk = 0x27E,
    kBiffFormula4 = 0x406,
    kBiffFormat = 0x41E,
    kBiffShrFmla = 0x4BC,
    kBiffBof = 0x809,
    kBiffPageSetupBlock = 0xD705,
};

// A BIFF5 XF holds the fields of the 16-byte file XF (FileXfRecord) in
// another order: BIFF5 byte i is byte kBiff5XfBytes[i] of the file XF.
inline constexpr uint8_t kBiff5XfBytes[16] = {4, 5, 2, 3, 6, 7, 14, 15, 8, 9, 10, 11, 0, 1, 12, 13};

// The record body buffer of the readers; Excel writes no record longer than
// 8,224 bytes.
constexpr uint32_t kBiffRecordCapacity = 10000;
// A decoded string: 8,224 characters and the terminator fit.
constexpr uint32_t kBiffStringCharacters = 8224;
// A shared string keeps at most this many characters.
constexpr uint32_t kBiffSharedStringKept = 2048;

// Reads the records of a workbook stream one at a time into its own buffer.
// A record longer than the buffer, or cut short by the end of the stream,
// sets error 13. One record can be put back to be read again by the next
// call.
class BiffRecordReader {
public:
    uint16_t type = 0;
    uint16_t length = 0;
    uint8_t* body = nullptr;  // kBiffRecordCapacity bytes

    explicit BiffRecordReader(Stream& stream) : stream_(stream) {}
    ~BiffRecordReader();
    BiffRecordReader(const BiffRecordReader&) = delete;
    BiffRecordReader& operator=(const BiffRecordReader&) = delete;

    // The body buffer from the private heap; false with error 15.
    bool Allocate();
    // The next record; false with the error set (13 at the end of the stream).
    bool Next();
    // The record just read is returned again by the next Next.
    void PutBack() { putBack_ = true; }
    Stream& GetStream() { return stream_; }

private:
    Stream& stream_;
    bool putBack_ = false;
};

// Bounded little-endian reads at offsets of a record body.
struct BiffBody {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    bool bad = false;

    BiffBody(const uint8_t* bytes, uint32_t size) : data(bytes), length(size) {}
    explicit BiffBody(const BiffRecordReader& reader) : data(reader.body), length(reader.length) {}

    bool Has(uint32_t at, uint32_t n) const { return at <= length && n <= length - at; }
    uint8_t U8(uint32_t at) {
        if (!Has(at, 1)) return Bad(), 0;
        return data[at];
    }
    uint16_t U16(uint32_t at) {
        if (!Has(at, 2)) return Bad(), 0;
        return static_cast<uint16_t>(data[at] | data[at + 1] << 8);
    }
    uint32_t U32(uint32_t at) {
        if (!Has(at, 4)) return Bad(), 0;
        return static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
               static_cast<uint32_t>(data[at + 2]) << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
    }
    double F64(uint32_t at);
    const uint8_t* At(uint32_t at) const { return data + at; }
    uint32_t LeftFrom(uint32_t at) const { return at <= length ? length - at : 0; }

private:
    void Bad() { bad = true; }
};

// A BIFF8 string body (option byte, run count, extension size, characters,
// runs, extension) of `count` characters from `data`, of which `available`
// bytes may be read, decoded into `out` (room for `capacity` characters, the
// terminator included; longer texts are cut). Returns the bytes of the body,
// or 0 when it does not fit in what is available.
uint32_t DecodeBiff8String(uint32_t count, const uint8_t* data, uint32_t available, wchar_t* out, uint32_t capacity);
// The bytes of such a body without decoding it; 0 when it does not fit.
uint32_t Biff8StringSize(uint32_t count, const uint8_t* data, uint32_t available);
// A count of `countSize` bytes (1 or 2) followed by a BIFF8 string body;
// returns the bytes used with the count, 0 when it does not fit.
uint32_t DecodeBiff8CountedString(const uint8_t* data, uint32_t available, uint32_t countSize, wchar_t* out,
                                  uint32_t capacity);
// `length` bytes of 8-bit text in the code page into `out` (cut to fit).
void DecodeBiff5Bytes(const uint8_t* data, uint32_t length, uint32_t codePage, wchar_t* out, uint32_t capacity);
// A one-byte length and that many bytes of code-page text; returns the bytes
// used with the length, 0 when it does not fit.
uint32_t DecodeBiff5String(const uint8_t* data, uint32_t available, uint32_t codePage, wchar_t* out,
                           uint32_t capacity);
// Writes `text` as u16 count, option byte and characters (8-bit when every
// character is below 256, else UTF-16) into `out` (`capacity` bytes);
// returns the size, 0 when it does not fit.
uint32_t EncodeBiff8String(const wchar_t* text, uint8_t* out, uint32_t capacity);

// The double of an RK number. The divide-by-100 bit divides (35 reads 0.35
// exactly, not 35 times 0.01).
double DecodeRkNumber(uint32_t rk);

// Reads the shared string table that starts in the SST record now in the
// reader, over its CONTINUE records, into the StringPool. With `wanted` -1
// every string is added with reference count 1, held by the caller, and its
// pool index is appended to `slots` (SST index -> pool index); the result is
// the number of strings read. With a wanted index only that string is added
// (count 1) and its pool index is the result. -1 when the string is not
// there or memory ran out (error 15). A record after the table that is no
// CONTINUE is put back for the caller.
int32_t ReadSharedStringTable(BiffRecordReader& reader, int32_t wanted, GrowableArray<int32_t>* slots);

// A record of the shared string table holds at most this many bytes.
constexpr uint32_t kBiffSstRecordLimit = 8224;

// Writes SST and its CONTINUE records for every StringPool entry in use
// (reference count above 0), after giving each its save index from 0 in slot
// order: the index LABELSST records carry. A string that fits in a record is
// never split between records; one longer than a record goes on in CONTINUE
// records, each beginning with a fresh option byte. False with the write
// error pending.
bool WriteSharedStringTable(Stream& stream);
