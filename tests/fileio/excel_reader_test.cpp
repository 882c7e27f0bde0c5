// The Excel reader: string forms, RK numbers, format texts, and workbooks
// built record by record here (so that each shows one rule or one damage),
// the files written by other programs in the shared fixtures, the damaged
// files there and a seeded mutation run over valid files.
#include "fileio/excel_reader.h"

#include <windows.h>
#include <objbase.h>
#include <psapi.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fileio/biff_records.h"
#include "fileio/file_dispatch.h"
#include "fileio/stream.h"
#include "formula/defined_names.h"
#include "formula/formula_text.h"
#include "formula/recalc_chain.h"
#include "model/error_state.h"
#include "model/number_format.h"
#include "model/ref_counted_pool.h"
#include "model/string_list.h"
#include "model/validation.h"
#include "model/workbook.h"
#include "actions/workbook_lifetime.h"
#include "test_support.h"

namespace {

using Bytes = std::string;

// --- Building workbook streams ------------------------------------------------------

void PutU16(Bytes& out, uint32_t v) {
    // Low byte first whatever the host, as BIFF fields are stored; bits above the sixteenth are
    // dropped, so 0x12345 becomes the bytes 45 23.
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void PutU32(Bytes& out, uint32_t v) {
    // Low half before high half, so the whole value is little-endian: 1 becomes 01 00 00 00.
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}
void PutF64(Bytes& out, double v) {
    char bytes[8];
    // Copies the double as it lies in memory. That gives BIFF's byte order because Windows hosts
    // are little-endian; unlike PutU16, nothing here arranges the bytes.
    std::memcpy(bytes, &v, 8);
    out.append(bytes, 8);
}
// 8-bit characters of a BIFF8 string body (option byte 0 first).
Bytes Narrow8(const std::string& text) { return std::string(1, '\0') + text; }
// A BIFF8 workbook stream: globals first, then one substream per sheet.
struct BiffStream {
    // Only grows while records are added, so the positions kept in sheetOffsets stay right
    // although the string may move in memory.
    Bytes bytes;
    // Where each BOUNDSHEET keeps the stream offset of its sheet's BOF,
    // filled in as the substreams begin.
    std::vector<size_t> sheetOffsets;
    // Index into sheetOffsets of the next BOUNDSHEET still waiting for its offset; Bof never takes
    // it past the size of that vector.
    size_t sheetsBegun = 0;
    // False until the first Bof, which opens the globals and so must not be taken for the start of
    // a sheet.
    bool globalsBegun = false;

    // Appends a 16-bit type, a 16-bit length and the body. The length comes from the body and is
    // not checked against the 8,224 bytes a BIFF8 record may hold, which lets a test build a
    // record that is too long. Returns the stream so that calls can be chained.
    BiffStream& Record(uint32_t type, const Bytes& body) {
        PutU16(bytes, type);
        PutU16(bytes, static_cast<uint32_t>(body.size()));
        bytes += body;
        return *this;
    }
    // The first call begins the globals. Each later one begins a sheet and writes its own position
    // into the oldest BOUNDSHEET that has none yet, so BoundSheet must be called for the sheets
    // first, in the order their substreams follow. With no BOUNDSHEET waiting, nothing is patched.
    BiffStream& Bof(uint32_t kind = 0x05) {
        if (globalsBegun && sheetsBegun < sheetOffsets.size()) {
            // Taken before Record appends anything, so it is the position of the BOF record's
            // header and not of its body.
            uint32_t at = static_cast<uint32_t>(bytes.size());
            std::memcpy(&bytes[sheetOffsets[sheetsBegun++]], &at, 4);
        }
        globalsBegun = true;
        Bytes body;
        PutU16(body, 0x0600);
        PutU16(body, kind);
        body.append(12, '\0');
        return Record(kBiffBof, body);
    }
    BiffStream& Eof() { return Record(kBiffEof, Bytes()); }
    BiffStream& BoundSheet(const std::string& name, uint8_t visibility = 0) {
        // Must run before Record: the record will start at the present end, and the offset field
        // follows its 4-byte header. With 100 bytes written so far, the field lies at 104.
        sheetOffsets.push_back(bytes.size() + 4);
        Bytes body;
        // Holds the place of the stream offset; Bof overwrites these four bytes when the sheet's
        // substream begins.
        PutU32(body, 0);
        body += static_cast<char>(visibility);
        // The sheet type, written as 0 for a chart or macro sheet too. In these streams only the
        // kind given to Bof tells such sheets apart.
        body += '\0';
        // One byte of length, so a name can have at most 255 characters. It counts characters and
        // leaves out the option byte that Narrow8 puts before them.
        body += static_cast<char>(name.size());
        body += Narrow8(name);
        return Record(kBiffBoundSheet, body);
    }
    // The fields before the length of the face name take 14 bytes: four 16-bit values, then 2 and
    // 4 zero bytes.
    BiffStream& Font(const std::string& face, uint32_t weight = 400) {
        Bytes body;
        PutU16(body, 200);
        PutU16(body, 0);
        PutU16(body, 0x7FFF);
        PutU16(body, weight);
        body.append(2, '\0');
        body.append(4, '\0');
        body += static_cast<char>(face.size());
        body += Narrow8(face);
        return Record(kBiffFont, body);
    }
    // Three 16-bit fields and 14 zero bytes make the 20 bytes of a BIFF8 XF. Neither index is
    // checked, so a test can name a font or a format that does not exist.
    BiffStream& Xf(uint32_t font, uint32_t format) {
        Bytes body;
        PutU16(body, font);
        PutU16(body, format);
        PutU16(body, 1);
        body.append(14, '\0');
        return Record(kBiffXf, body);
    }
    BiffStream& Format(uint32_t id, const std::string& text) {
        Bytes body;
        PutU16(body, id);
        // The length takes two bytes here, where a font or sheet name has one.
        PutU16(body, static_cast<uint32_t>(text.size()));
        body += Narrow8(text);
        return Record(kBiffFormat, body);
    }
    // Row comes before column, as in the file, while the accessors of Sheet and the fixture's Text
    // take the column first. Number(6, 1, 42) therefore fills B7, which is read back as
    // Text(sheet, 1, 6).
    static Bytes CellHeader(uint32_t row, uint32_t column, uint32_t xf) {
        Bytes body;
        PutU16(body, row);
        PutU16(body, column);
        PutU16(body, xf);
        return body;
    }
    BiffStream& Number(uint32_t row, uint32_t column, double value, uint32_t xf = 0) {
        Bytes body = CellHeader(row, column, xf);
        PutF64(body, value);
        return Record(kBiffNumber, body);
    }
    // The value is given already encoded: (35 << 2) | 3 stands for 0.35.
    BiffStream& Rk(uint32_t row, uint32_t column, uint32_t rk, uint32_t xf = 0) {
        Bytes body = CellHeader(row, column, xf);
        PutU32(body, rk);
        return Record(kBiffRk, body);
    }
    // The index counts the strings of the SST record from 0 and is not checked, so a test can
    // point past the table.
    BiffStream& LabelSst(uint32_t row, uint32_t column, uint32_t index) {
        Bytes body = CellHeader(row, column, 0);
        PutU32(body, index);
        return Record(kBiffLabelSst, body);
    }
    // A formula with a numeric cached result.
    BiffStream& Formula(uint32_t row, uint32_t column, double cached, const Bytes& tokens, uint32_t xf = 0) {
        Bytes body = CellHeader(row, column, xf);
        PutF64(body, cached);
        // Flags and a reserved field stay zero. With the 6-byte cell header, the 8-byte result and
        // the token length, the tokens begin 22 bytes into the body.
        PutU16(body, 0);
        PutU32(body, 0);
        PutU16(body, static_cast<uint32_t>(tokens.size()));
        body += tokens;
        return Record(kBiffFormula, body);
    }
    // Three 16-bit fields and 12 zero bytes make the 18 bytes of a BIFF8 WINDOW2 record.
    BiffStream& Window2(uint32_t options, uint32_t top = 0, uint32_t left = 0) {
        Bytes body;
        PutU16(body, options);
        PutU16(body, top);
        PutU16(body, left);
        body.append(12, '\0');
        return Record(kBiffWindow2, body);
    }
};

// The tokens of a cell formula =1+2 (two integers and an addition).
Bytes OnePlusTwo() { return Bytes("\x1E\x01\x00\x1E\x02\x00\x03", 7); }
// The tokens of a call of Excel function 100 (Choose), which the program
// does not have: never convertible.
Bytes UnsupportedCall() { return Bytes("\x1E\x01\x00\x1E\x02\x00\x22\x02\x64\x00", 10); }

// Globals every test workbook needs: fonts, the XFs and the sheets.
BiffStream StandardGlobals(const std::vector<std::string>& sheets) {
    // The globals are left open, so that a test can still add names, strings or window settings.
    // The caller ends them with Eof and then writes one Bof and Eof pair for each sheet, in the
    // order of the names.
    BiffStream s;
    s.Bof(0x05);
    // Four fonts take the file indexes 0 to 3, which stay below the gap in BIFF's font numbering
    // at 4.
    for (int i = 0; i < 4; ++i) s.Font("Arial");
    // XFs 0 to 15 all use font 0 and format 0, so the XF index 0 that the cell builders write by
    // default exists.
    for (int i = 0; i < 16; ++i) s.Xf(0, 0);
    for (const std::string& name : sheets) s.BoundSheet(name);
    return s;
}

// --- Files ----------------------------------------------------------------------------

std::wstring TempPath(const wchar_t* name) {
    wchar_t base[MAX_PATH];
    // The folder comes back with a backslash at its end, so the format below adds none. The
    // process id keeps test runs side by side from using the same file; within one process, the
    // same name gives the same path.
    GetTempPathW(MAX_PATH, base);
    wchar_t path[MAX_PATH];
    swprintf(path, MAX_PATH, L"%lsvelmo_xls_%lu_%ls", base, GetCurrentProcessId(), name);
    return path;
}

void WriteCompound(const std::wstring& path, const wchar_t* streamName, const Bytes& bytes) {
    MakeCompoundFile(path, {{streamName, bytes}});
}

// The workbook stream of an Excel file, and the name it has; empty when none.
Bytes ReadWorkbookStream(const std::wstring& path, std::wstring& name) {
    // BIFF8 files call the stream Workbook and BIFF5 files Book. Workbook is tried first, so a
    // file that holds both gives its BIFF8 stream.
    for (const wchar_t* candidate : {L"Workbook", L"Book"}) {
        Bytes bytes = ReadCompoundStream(path, candidate);
        // The file could not be read as a compound file, so the other name would not help; a
        // stream that is merely absent goes on to the next name.
        if (bytes == "<no storage>") break;
        if (bytes == "<none>") continue;
        name = candidate;
        return bytes;
    }
    // The name is left as the caller had it, so only the empty result tells that there was no
    // stream.
    return Bytes();
}

std::wstring FixturePath(const char* relative) {
    std::string base = SharedFixturesDir();
    // An empty path means that there are no shared fixtures; callers take it as a reason to skip
    // and not as a failure.
    if (base.empty()) return std::wstring();
    std::wstring path;
    // Widens one byte at a time, which is right for ASCII paths, and turns the slashes into the
    // backslashes that the Windows search functions expect.
    for (char c : base + "/" + relative) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    return path;
}

// Gives an empty list when the fixtures, the folder or matching files are absent, so a caller
// checks for empty once. The order is the one the file system gives; no test may depend on it.
std::vector<std::wstring> FixtureFiles(const char* folder) {
    std::vector<std::wstring> files;
    std::wstring base = FixturePath(folder);
    if (base.empty()) return files;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((base + L"\\*.xls").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return files;
    // FindFirstFileW has already delivered the first match, so it is stored before the next one is
    // asked for.
    do files.push_back(base + L"\\" + found.cFileName);
    while (FindNextFileW(search, &found));
    FindClose(search);
    return files;
}

// Each test starts with a three-sheet workbook of the native type. Open replaces it by way of a
// real file, so a test covers the whole path from the bytes of a stream to the cells of the model.
class ExcelReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        ASSERT_TRUE(CreateWorkbook(3, kFileTypeNative));
    }
    void TearDown() override {
        // The workbook goes before the file: it can hold a lock on path_, the reason Open calls
        // UnlockFile before it writes there again. A test that never wrote the file just makes the
        // deletion fail, which is ignored.
        DestroyWorkbookObject();
        DeleteFileW(path_.c_str());
        ClearError();
    }

    // Writes the stream to a file and opens it as File > Open does; the
    // error it left, 0 for none.
    ErrorCode Open(const Bytes& stream, const wchar_t* streamName = L"Workbook") {
        // Every Open of a test writes to the same path, which the workbook opened before may still
        // have locked.
        if (g_workbook) g_workbook->UnlockFile();
        WriteCompound(path_, streamName, stream);
        OpenDocumentFile(path_.c_str());
        // Read before ClearError, which would lose it. Clearing leaves no old error behind for the
        // next Open of the same test.
        ErrorCode code = g_errorState.code;
        ClearError();
        return code;
    }
    // The index is not checked, so a test whose sheet count is in doubt must assert it first.
    static Sheet& SheetAt(int32_t index) { return *g_workbook->sheets[index]; }
    // Arguments are sheet, column, row. Texts show with an apostrophe in front, so a cell holding
    // the text empty gives 'empty and cannot be confused with a missing cell. For a formula cell
    // the result is shown.
    static std::wstring Text(int32_t sheet, int32_t column, int32_t row) {
        const CellValue* value = SheetAt(sheet).GetValuePtr(column, row);
        return value ? ShowCellValue(*value) : L"empty";
    }

    // Built anew for each test but with the same value, as name and process id do not change;
    // TearDown has to delete the file for the next test.
    std::wstring path_ = TempPath(L"book.xls");
    // Catches the message boxes an open may show, so that the run does not wait for a user and a
    // test can count them.
    MessageBoxCapture boxes_;
};

// --- Strings and numbers ----------------------------------------------------------------

TEST(BiffStringTest, EightAndSixteenBitBodiesReadTheSameCharacters) {
    // The return value is the number of bytes used, counting the option byte: 1 + 3 for the narrow
    // body and 1 + 6 for the wide one. A refusal is 0, which no readable body can give.
    wchar_t out[16];
    const uint8_t narrow[] = {0x00, 0x41, 0x42, 0x43};
    EXPECT_EQ(DecodeBiff8String(3, narrow, sizeof narrow, out, 16), 4u);
    EXPECT_STREQ(out, L"ABC");
    const uint8_t wide[] = {0x01, 0x41, 0x00, 0x42, 0x00, 0x43, 0x00};
    EXPECT_EQ(DecodeBiff8String(3, wide, sizeof wide, out, 16), 7u);
    EXPECT_STREQ(out, L"ABC");
    // Rich text: a run count and two runs of 4 bytes after the characters.
    const uint8_t rich[] = {0x08, 0x02, 0x00, 0x41, 0x42, 0x43, 1, 2, 3, 4, 5, 6, 7, 8};
    // One option byte and 3 characters, the 2-byte run count, and two runs of 4 bytes: 14, the
    // whole array. The runs are skipped but must be counted, or the next string would be read from
    // the middle of them.
    EXPECT_EQ(DecodeBiff8String(3, rich, sizeof rich, out, 16), 4u + 2u + 8u);
    EXPECT_STREQ(out, L"ABC");
    EXPECT_EQ(Biff8StringSize(3, rich, sizeof rich), 14u);
    // A body cut short is refused, never read past.
    EXPECT_EQ(DecodeBiff8String(3, wide, 6, out, 16), 0u);
    // With 13 of 14 bytes all characters are present and just the last run is incomplete; the
    // string is refused all the same.
    EXPECT_EQ(DecodeBiff8String(3, rich, 13, out, 16), 0u);
    // Option 0x04 announces extended data, here with a size of 0x7FFFFFFF and one character after
    // it. Adding such a size to a position could overflow, so it has to be refused by comparing it
    // with what is left.
    const uint8_t extended[] = {0x04, 0xFF, 0xFF, 0xFF, 0x7F, 0x41};
    EXPECT_EQ(DecodeBiff8String(1, extended, sizeof extended, out, 16), 0u);
}

TEST(BiffStringTest, EncodedStringsReadBack) {
    uint8_t out[64];
    wchar_t back[32];
    // Two bytes of count, the option byte and three 8-bit characters make 6, which puts the option
    // byte at out[2].
    EXPECT_EQ(EncodeBiff8String(L"abc", out, sizeof out), 6u);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(DecodeBiff8CountedString(out, 6, 2, back, 32), 6u);
    EXPECT_STREQ(back, L"abc");
    // One character above 0xFF makes the whole string 16-bit: 2 + 1 + 2 * 2 = 7 bytes.
    EXPECT_EQ(EncodeBiff8String(L"\x65e5\x672c", out, sizeof out), 7u);
    EXPECT_EQ(out[2], 1);
    EXPECT_EQ(DecodeBiff8CountedString(out, 7, 2, back, 32), 7u);
    EXPECT_STREQ(back, L"\x65e5\x672c");
}

TEST(RkNumberTest, IntegersDoublesAndTheDivisionBy100) {
    // Bit 0 of an RK value asks for a division by 100. Bit 1 says that the upper 30 bits are a
    // signed integer; without it they are the top bits of a double. So 6 is the integer 1, 7 is 1
    // / 100, and 0x3FF00000 is the upper half of the double 1.0.
    struct {
        uint32_t rk;
        double expected;
    } cases[] = {
        {6, 1.0},  {7, 0.01}, {0x3FF00000u, 1.0}, {0x3FF00001u, 0.01},
        {(35u << 2) | 3u, 0.35},  // exactly 35 / 100, not 35 * 0.01
        {static_cast<uint32_t>(-5 << 2) | 2u, -5.0},
    };
    // Compared exactly and not within a tolerance, since a wrong last bit is what the test looks
    // for.
    for (const auto& c : cases) EXPECT_EQ(DecodeRkNumber(c.rk), c.expected) << std::hex << c.rk;
    EXPECT_NE(35 * 0.01, 0.35) << "the case above would not tell division from multiplication";
}

TEST(SharedStringTableTest, WrittenTableKeepsEveryStringWholeInOneRecordAndReadsBack) {
    ResetProgramState();
    std::vector<int32_t> slots;
    for (int i = 0; i < 3000; ++i) {
        wchar_t text[16];
        swprintf(text, 16, L"s%09d", i);  // 10 characters
        // 22 bytes are the ten characters and the terminator at two bytes each.
        slots.push_back(g_stringPool->Add(text, 22, 1));
    }
    // Releases the only reference, which leaves a hole in the pool: slot 6 has to be written as
    // the file's string 5.
    g_stringPool->Release(slots[5]);  // a freed slot is not written
    MemoryStream stream;
    ASSERT_TRUE(WriteSharedStringTable(stream));
    ASSERT_FALSE(ErrorPending());
    EXPECT_EQ(g_stringPool->Header(slots[6])->saveIndex, 5) << "save indexes count the live strings only";
    // Records: none longer than 8,224 bytes; each string ends inside its record.
    stream.Seek(0);
    BiffRecordReader records(stream);
    ASSERT_TRUE(records.Allocate());
    int32_t recordsSeen = 0;
    // The end of what was written. The loop stops there by itself and does not count on Next
    // failing at the end.
    uint32_t offset = stream.sizeMark;
    while (stream.position < offset && records.Next()) {
        ++recordsSeen;
        EXPECT_LE(records.length, 8224u);
        EXPECT_EQ(records.type, recordsSeen == 1 ? kBiffSst : kBiffContinue);
        // The SST body begins with two 4-byte counts. A CONTINUE begins directly with a string
        // here, because the writer splits none; after a split it would begin with an option byte.
        uint32_t at = recordsSeen == 1 ? 8 : 0;
        while (at < records.length) {
            uint32_t count = static_cast<uint32_t>(records.body[at] | records.body[at + 1] << 8);
            EXPECT_EQ(count, 10u);
            // The size is asked for with only the bytes left in this record, so a string that runs
            // over its end gives 0. The assertion then stops the loop, which would otherwise read
            // the following counts from wrong places.
            uint32_t size = Biff8StringSize(count, records.body + at + 2, records.length - at - 2);
            ASSERT_NE(size, 0u) << "a string split at record " << recordsSeen;
            at += 2 + size;
        }
    }
    // Each string takes 2 + 1 + 10 = 13 bytes, so 2,999 of them need 38,987. That does not fit in
    // fewer than five records of 8,224 bytes.
    EXPECT_GT(recordsSeen, 3);
    // Read back: the strings in slot order, the freed one left out.
    stream.Seek(0);
    BiffRecordReader again(stream);
    // Next has to put the reader on the SST record first; the table reader goes on through the
    // CONTINUE records by itself.
    ASSERT_TRUE(again.Allocate() && again.Next());
    GrowableArray<int32_t> read;
    EXPECT_EQ(ReadSharedStringTable(again, -1, &read), 2999);
    ASSERT_EQ(read.GetSize(), 2999);
    // The array gives the pool slot for each string index of the file. Index 4 is still string 4,
    // while index 5 is string 6, as the freed one left no gap.
    EXPECT_STREQ(static_cast<const wchar_t*>(g_stringPool->Get(read[4])), L"s000000004");
    EXPECT_STREQ(static_cast<const wchar_t*>(g_stringPool->Get(read[5])), L"s000000006");
    EXPECT_STREQ(static_cast<const wchar_t*>(g_stringPool->Get(read[2998])), L"s000002999");
    ClearError();
}

TEST(SharedStringTableTest, StringAcrossASeamChangesFromEightToSixteenBits) {
    ResetProgramState();
    MemoryStream stream;
    Bytes sst;
    // Both counts of the table, all uses and different strings, are 1.
    PutU32(sst, 1);
    PutU32(sst, 1);
    // The count covers both parts of the string: three characters in the SST and three in the
    // CONTINUE.
    PutU16(sst, 6);
    sst += Narrow8("abc");
    // A CONTINUE that goes on inside a string begins with a new option byte. Here it is 1, so the
    // remaining characters take 16 bits although the first ones had 8.
    Bytes rest(1, '\1');
    for (wchar_t c : std::wstring(L"\x65e5\x672c!")) PutU16(rest, c);
    BiffStream s;
    s.Record(kBiffSst, sst).Record(kBiffContinue, rest).Eof();
    stream.Write(s.bytes.data(), static_cast<uint32_t>(s.bytes.size()));
    stream.Seek(0);
    BiffRecordReader records(stream);
    ASSERT_TRUE(records.Allocate() && records.Next());
    GrowableArray<int32_t> read;
    ASSERT_EQ(ReadSharedStringTable(records, -1, &read), 1);
    EXPECT_STREQ(static_cast<const wchar_t*>(g_stringPool->Get(read[0])), L"abc\x65e5\x672c!");
    // The table reader has to look beyond its last record to see whether a CONTINUE follows;
    // whatever it finds must still come out of the next call.
    ASSERT_TRUE(records.Next());
    EXPECT_EQ(records.type, kBiffEof) << "the record after the table is there for the caller";
}

// --- Format texts ---------------------------------------------------------------------------

struct FormatCase {
    const wchar_t* text;
    // Selects what is compared: the two patterns for date-time, the decimals, thousands and
    // affixes for numbers, and nothing more for text.
    int32_t kind;
    const wchar_t* date;  // date-time: the patterns
    const wchar_t* time;
    int32_t decimals;     // numeric: decimals, thousands and the affixes
    bool thousands;
    // Prefix and suffix for positive numbers, then for negative ones. A null pointer means there
    // is none, and entries left out are null.
    const wchar_t* affixes[4];
};

// Makes null pointers comparable and printable. Null and an empty text stay different: one gives
// (none), the other an empty string.
std::wstring Or(const wchar_t* text) { return text ? text : L"(none)"; }

TEST(ExcelFormatTextTest, TextsBecomeDateTimeOrNumberFormats) {
    // An mm beside hours or seconds means minutes, otherwise the month. A format with one section
    // gets a minus as negative prefix and repeats its suffix, so 0.00% gives % and - with %. With
    // two sections the second supplies the negative affixes, so the brackets replace the minus.
    // Colours and the space made by an underscore are not part of an affix.
    const FormatCase cases[] = {
        {L"dd/mm/yyyy", kValueDateTime, L"d/M/yyyy", nullptr, 0, false, {}},
        {L"yyyy-mm-dd", kValueDateTime, L"yyyy-M-d", nullptr, 0, false, {}},
        {L"d-mmm-yy", kValueDateTime, L"d-MMM-yy", nullptr, 0, false, {}},
        {L"dddd, mmmm d", kValueDateTime, L"dddd, MMMM d", nullptr, 0, false, {}},
        {L"ddd", kValueDateTime, L"ddd", nullptr, 0, false, {}},
        {L"h:mm", kValueDateTime, nullptr, L"H:mm", 0, false, {}},
        {L"h:mm AM/PM", kValueDateTime, nullptr, L"h:mm tt", 0, false, {}},
        {L"mm:ss", kValueDateTime, nullptr, L"mm:ss", 0, false, {}},
        {L"[h]:mm:ss", kValueDateTime, nullptr, L"H:mm:ss", 0, false, {}},
        {L"m/d/yy h:mm", kValueDateTime, L"M/d/yy", L"H:mm", 0, false, {}},
        {L"#,##0.00;(#,##0.00)", kValueNumber, nullptr, nullptr, 2, true, {nullptr, nullptr, L"(", L")"}},
        {L"0.0\" hrs\"", kValueNumber, nullptr, nullptr, 1, false, {nullptr, L" hrs", L"-", L" hrs"}},
        {L"0.00%", kValueNumber, nullptr, nullptr, 2, false, {nullptr, L"%", L"-", L"%"}},
        {L"\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)", kValueNumber, nullptr, nullptr, 0, true, {L"$", nullptr, L"($", L")"}},
        {L"@", kValueString, nullptr, nullptr, 0, false, {}},
    };
    for (const FormatCase& c : cases) {
        NumberFormat format;
        ASSERT_TRUE(NumberFormatFromExcelText(c.text, format)) << Narrow(c.text);
        EXPECT_EQ(format.kind, c.kind) << Narrow(c.text);
        if (c.kind == kValueDateTime) {
            EXPECT_EQ(Or(format.datePattern), Or(c.date)) << Narrow(c.text);
            EXPECT_EQ(Or(format.timePattern), Or(c.time)) << Narrow(c.text);
        } else if (c.kind == kValueNumber) {
            EXPECT_EQ(format.decimals, c.decimals) << Narrow(c.text);
            EXPECT_EQ(format.thousands != 0, c.thousands) << Narrow(c.text);
            const wchar_t* got[4] = {format.positivePrefix, format.positiveSuffix, format.negativePrefix,
                                     format.negativeSuffix};
            for (int i = 0; i < 4; ++i) EXPECT_EQ(Or(got[i]), Or(c.affixes[i])) << Narrow(c.text) << " affix " << i;
        }
        // The format owns its pattern and affix texts, so they are freed for each case.
        format.FreeTexts();
    }
}

// --- Workbooks built here ---------------------------------------------------------------

TEST_F(ExcelReaderTest, FileFontFiveStaysPoolFontFive) {
    BiffStream s;
    s.Bof();
    // The names give the file index of each font. BIFF numbers no font 4, so the fifth FONT record
    // is font 5 and there is no F4.
    const char* faces[] = {"F0", "F1", "F2", "F3", "F5", "F6"};
    for (const char* face : faces) s.Font(face);
    // Takes up XF 0 to 14, so that the three XFs tested are 15, 16 and 17, the numbers the cells
    // below use.
    for (int i = 0; i < 15; ++i) s.Xf(0, 0);
    s.Xf(5, 0).Xf(6, 0).Xf(3, 0);
    s.BoundSheet("S").Eof();
    s.Bof().Number(0, 0, 1, 15).Number(0, 1, 2, 16).Number(0, 2, 3, 17).Eof();
    ASSERT_EQ(Open(s.bytes), kErrNone);
    // If fonts were simply counted, index 5 would give F6 and index 6 would lie past the end. F3,
    // below the gap, comes out the same either way.
    const wchar_t* expected[] = {L"F5", L"F6", L"F3"};
    for (int i = 0; i < 3; ++i) {
        int16_t xf = SheetAt(0).GetCellFormat(i, 0);
        ASSERT_EQ(xf, 15 + i);
        wchar_t face[kFontFaceLength];
        g_workbook->fonts[g_workbook->xfs[xf].font].GetFace(face);
        EXPECT_STREQ(face, expected[i]);
    }
}

TEST_F(ExcelReaderTest, LongStringOverThreeContinueRecordsAndTheStringAfterIt) {
    // 10,000 characters: 8-bit in the SST, 16-bit in the first CONTINUE,
    // 8-bit again in the second; then a short string in the second.
    std::string text;
    for (int i = 0; i < 10000; ++i) text += static_cast<char>('a' + i % 26);
    BiffStream s = StandardGlobals({"S"});
    Bytes sst;
    PutU32(sst, 2);
    PutU32(sst, 2);
    // The count covers all pieces: 4,000 characters in the SST, then 3,000, 2,000 and 1,000 in the
    // three CONTINUE records.
    PutU16(sst, 10000);
    sst += '\0';
    sst += text.substr(0, 4000);
    s.Record(kBiffSst, sst);
    // Each CONTINUE begins with its own option byte, which gives the width of the characters in
    // that record alone.
    Bytes c1(1, '\1');
    for (char c : text.substr(4000, 3000)) PutU16(c1, static_cast<uint8_t>(c));
    s.Record(kBiffContinue, c1);
    Bytes c2(1, '\0');
    c2 += text.substr(7000, 2000);
    s.Record(kBiffContinue, c2);
    // Holds the last 1,000 characters in 16 bits. The second string follows in the same record
    // with its own count and option byte, so its width is independent of the piece before it.
    Bytes c3(1, '\1');
    for (char c : text.substr(9000)) PutU16(c3, static_cast<uint8_t>(c));
    PutU16(c3, 5);
    c3 += Narrow8("after");
    s.Record(kBiffContinue, c3);
    s.Eof();
    s.Bof().LabelSst(0, 0, 0).LabelSst(1, 0, 1).Eof();
    ASSERT_EQ(Open(s.bytes), kErrNone);
    std::wstring expected(text.begin(), text.begin() + kBiffSharedStringKept);
    EXPECT_EQ(Text(0, 0, 0), L"'" + expected) << "a shared string keeps its first 2,048 characters";
    // Shows that the characters beyond those kept are still stepped over; otherwise the count of
    // this string would be read from the middle of the long one.
    EXPECT_EQ(Text(0, 0, 1), L"'after");
}

TEST_F(ExcelReaderTest, SharedStringsStayWhenTheirFirstCellIsOverwritten) {
    BiffStream s = StandardGlobals({"S"});
    Bytes sst;
    PutU32(sst, 2);
    PutU32(sst, 2);
    PutU16(sst, 3);
    sst += Narrow8("one");
    PutU16(sst, 3);
    sst += Narrow8("two");
    s.Record(kBiffSst, sst).Eof();
    // A1 gets string 0 and is then overwritten; B1 and C1 still use them.
    s.Bof().LabelSst(0, 0, 0).LabelSst(0, 0, 1).LabelSst(0, 1, 0).LabelSst(0, 2, 1).Eof();
    int32_t before = UsedStringSlots();
    ASSERT_EQ(Open(s.bytes), kErrNone);
    EXPECT_EQ(Text(0, 0, 0), L"'two");
    EXPECT_EQ(Text(0, 1, 0), L"'one");
    EXPECT_EQ(Text(0, 2, 0), L"'two");
    // One is the reference of B1 alone: A1 gave its reference back when it was overwritten, and
    // the table keeps none after the open. String two is held by A1 and C1, hence 2.
    EXPECT_EQ(g_stringPool->RefCount(SheetAt(0).GetValuePtr(1, 0)->GetInt()), 1);
    EXPECT_EQ(g_stringPool->RefCount(SheetAt(0).GetValuePtr(2, 0)->GetInt()), 2);
    (void)before;
}

TEST_F(ExcelReaderTest, RkDividedBy100ReadsExactly) {
    BiffStream s = StandardGlobals({"S"});
    // The value is 143, the integer 35 with the mark for division by 100; it is compared exactly,
    // as in the test of the decoder.
    s.Eof().Bof().Rk(0, 0, (35u << 2) | 3u).Eof();
    ASSERT_EQ(Open(s.bytes), kErrNone);
    EXPECT_EQ(SheetAt(0).GetValuePtr(0, 0)->GetDouble(), 0.35);
}

TEST_F(ExcelReaderTest, DatesAreTypedByTheirFormatAndThe1904OffsetSkipsPureTimes) {
    for (bool is1904 : {false, true}) {
        BiffStream s;
        s.Bof();
        for (int i = 0; i < 4; ++i) s.Font("Arial");
        // XFs 0 to 14 come first, so the date format lands on XF 15 and the time format on XF 16.
        for (int i = 0; i < 15; ++i) s.Xf(0, 0);
        // Ids from 164 up are the ones BIFF leaves to a workbook's own formats.
        s.Format(164, "yyyy-mm-dd").Format(165, "hh:mm");
        s.Xf(0, 164).Xf(0, 165);
        Bytes mode;
        PutU16(mode, is1904 ? 1 : 0);
        s.Record(kBiffDateMode, mode);
        s.BoundSheet("S").Eof();
        // The value 100 is stored twice, once with the date XF and once with XF 0, so that only
        // the format can account for the difference in type.
        s.Bof().Number(0, 0, 100, 15).Number(0, 1, 0.75, 16).Number(0, 2, 100, 0).Eof();
        ASSERT_EQ(Open(s.bytes), kErrNone);
        const CellValue* date = SheetAt(0).GetValuePtr(0, 0);
        const CellValue* time = SheetAt(0).GetValuePtr(1, 0);
        const CellValue* plain = SheetAt(0).GetValuePtr(2, 0);
        EXPECT_EQ(date->type, kValueDateTime);
        // The 1904 date system starts 1,462 days after the 1900 one, so 100 becomes 1562. The
        // plain number keeps 100 in both modes.
        EXPECT_EQ(date->GetDouble(), is1904 ? 1562.0 : 100.0);
        EXPECT_EQ(time->type, kValueDateTime);
        EXPECT_EQ(time->GetDouble(), 0.75) << "a pure time has no date to shift";
        EXPECT_EQ(plain->type, kValueNumber);
        EXPECT_EQ(plain->GetDouble(), 100.0);
    }
}

TEST_F(ExcelReaderTest, NamesKeepTheirIndexAndSheetNamesStayApart) {
    // The NAME records after the BOUNDSHEET records (BIFF8 order) and before
    // them (as BIFF5 writers put them).
    for (bool namesFirst : {false, true}) {
        BiffStream s;
        s.Bof();
        for (int i = 0; i < 4; ++i) s.Font("Arial");
        for (int i = 0; i < 16; ++i) s.Xf(0, 0);
        auto sheets = [&] { s.BoundSheet("One").BoundSheet("Two"); };
        if (!namesFirst) sheets();
        // Builds a NAME record without a formula. Option 0x20 marks a built-in name, whose text is
        // a single code, 1 for Auto_Open and 6 for Print_Area. The sheet counts from 1, and 0
        // means the whole workbook.
        auto name = [&](uint32_t options, uint32_t sheet, const Bytes& text, uint32_t length) {
            Bytes body;
            PutU16(body, options);
            body += '\0';
            body += static_cast<char>(length);
            PutU16(body, 0);  // no formula
            PutU16(body, 0);
            PutU16(body, sheet);
            body.append(4, '\0');
            body += text;
            s.Record(kBiffName, body);
        };
        name(0x20, 0, Narrow8(std::string(1, '\x01')), 1);  // Auto_Open
        name(0, 0, Narrow8("Rate"), 4);
        name(0x20, 1, Narrow8(std::string(1, '\x06')), 1);  // Print_Area of One
        name(0x20, 2, Narrow8(std::string(1, '\x06')), 1);  // Print_Area of Two
        name(0, 0, Narrow8("Last"), 4);
        if (namesFirst) sheets();
        s.Eof().Bof().Eof().Bof().Eof();
        ASSERT_EQ(Open(s.bytes), kErrNone);
        SCOPED_TRACE(namesFirst ? "names first" : "sheets first");
        DefinedNameTable& names = *g_workbook->definedNames;
        // All five are counted, the skipped one too, because formulas refer to names by position.
        ASSERT_EQ(names.GetSize(), 5);
        EXPECT_STREQ(names[1].name, L"Rate");
        // Both areas have the same built-in code and differ only by the sheet in front. When the
        // names come first, no sheet name has been read yet at that point, so the prefix depends
        // on BOUNDSHEET records further on.
        EXPECT_STREQ(names[2].name, L"One!Print_Area");
        EXPECT_STREQ(names[3].name, L"Two!Print_Area");
        EXPECT_STREQ(names[4].name, L"Last");
        EXPECT_EQ(names[0].code, nullptr) << "the skipped Auto_Open keeps its place without a definition";
    }
}

TEST_F(ExcelReaderTest, FormulaUsingANameAfterAutoOpenReadsThatName) {
    BiffStream s = StandardGlobals({"S"});
    // The tokens follow the text of the name, and their length stands in the fixed part before it.
    auto name = [&](const Bytes& text, uint32_t length, uint32_t options, const Bytes& tokens) {
        Bytes body;
        PutU16(body, options);
        body += '\0';
        body += static_cast<char>(length);
        PutU16(body, static_cast<uint32_t>(tokens.size()));
        PutU16(body, 0);
        PutU16(body, 0);
        body.append(4, '\0');
        body += text;
        body += tokens;
        s.Record(kBiffName, body);
    };
    name(Narrow8(std::string(1, '\x01')), 1, 0x20, Bytes("\x1E\x07\x00", 3));  // Auto_Open =7
    name(Narrow8("Rate"), 4, 0, Bytes("\x1E\x05\x00", 3));                      // Rate =5
    // Names are counted from 1 in the token, so index 2 is Rate. If Auto_Open were dropped from
    // the table, the index would point past the end.
    s.Eof().Bof().Formula(0, 0, 0, Bytes("\x23\x02\x00\x00\x00", 5)).Eof();  // =Rate (the second NAME)
    ASSERT_EQ(Open(s.bytes), kErrNone);
    // The stored result 0 would stay as read, so only a recalculation shows which name the formula
    // reaches: 5 for Rate, 7 for Auto_Open.
    RecalculationChain::RecalculateAll();
    EXPECT_EQ(Text(0, 0, 0), L"5");
    wchar_t text[kFormulaTextCapacity];
    ASSERT_TRUE(SheetAt(0).GetCellPtr(0, 0)->value.GetFormula()->GetFormulaText(text));
    EXPECT_STREQ(text, L"=Rate");
}

TEST_F(ExcelReaderTest, SupBooksTakeTheirSlotsAndTheirPathsAreDecoded) {
    BiffStream s = StandardGlobals({"S"});
    Bytes self;
    PutU16(self, 1);
    // This value in place of a path length marks the SUPBOOK of the workbook itself; 0x3A01 below
    // marks the add-in functions.
    PutU16(self, 0x0401);
    s.Record(kBiffSupBook, self);
    Bytes addIn;
    PutU16(addIn, 1);
    PutU16(addIn, 0x3A01);
    s.Record(kBiffSupBook, addIn);
    Bytes linked;
    // In an encoded path, 1 at the start says that it is encoded, 1 and a letter is a drive, and 3
    // separates folders, giving C:\data\linked.xls. The literal is in pieces because a hex escape
    // takes every hex digit after it and would swallow the C.
    std::string encoded = std::string("\x01\x01") + "C" + "data\x03" + "linked.xls";
    PutU16(linked, 2);
    PutU16(linked, static_cast<uint32_t>(encoded.size()));
    linked += Narrow8(encoded);
    PutU16(linked, 6);
    linked += Narrow8("Prices");
    PutU16(linked, 3);
    linked += Narrow8("Tax");
    s.Record(kBiffSupBook, linked);
    Bytes xti;
    // Two entries of book, first sheet and last sheet: 0, 0, 0 for the workbook itself and 2, 1, 1
    // for Tax in the third SUPBOOK.
    PutU16(xti, 2);
    for (uint32_t v : {0u, 0u, 0u, 2u, 1u, 1u}) PutU16(xti, v);
    s.Record(kBiffExternSheet, xti);
    s.Eof().Bof().Eof();
    ASSERT_EQ(Open(s.bytes), kErrNone);
    ExternSheetTable& table = *g_workbook->externSheets;
    ASSERT_EQ(table.bookMap.GetSize(), 3);
    EXPECT_EQ(table.bookMap[0], 0);
    EXPECT_EQ(table.bookMap[1], 0xFFFF) << "the add-in SUPBOOK takes its index without a book";
    ASSERT_EQ(table.bookMap[2], 1);
    // Book 0 is the workbook itself. The linked file is SUPBOOK 2 but book 1, since the add-in has
    // no book; every lookup has to go through bookMap.
    ExternalBook& book = *g_workbook->externalBooks[1];
    EXPECT_STREQ(book.fileName, L"C:\\data\\linked.xls");
    ASSERT_EQ(book.sheets.GetSize(), 2);
    EXPECT_STREQ(book.sheets[1]->name, L"Tax");
    // The entries are kept as they stand in the record: the count, then three values each, 1 + 2 *
    // 3 = 7. The book of the second entry is therefore at index 4.
    ASSERT_EQ(table.xti.GetSize(), 7);
    EXPECT_EQ(table.xti[0], 2);
    EXPECT_EQ(table.xti[4], 2);
}

TEST_F(ExcelReaderTest, LinkToACellOfAnotherWorkbookShowsItsValue) {
    // The linked file, beside the workbook: Prices!B7 holds 42.
    std::wstring linkedPath = TempPath(L"linked.xls");
    BiffStream linked = StandardGlobals({"Prices"});
    Bytes sst;
    PutU32(sst, 1);
    PutU32(sst, 1);
    PutU16(sst, 5);
    sst += Narrow8("hello");
    linked.Record(kBiffSst, sst);
    linked.Eof().Bof().Number(6, 1, 42).LabelSst(6, 2, 0).Eof();
    WriteCompound(linkedPath, L"Workbook", linked.bytes);
    std::wstring linkedName = linkedPath.substr(linkedPath.find_last_of(L'\\') + 1);
    // The start mark followed by a bare file name means the folder of the workbook itself; both
    // files lie in the temporary folder.
    std::string encoded = "\x01";
    for (wchar_t c : linkedName) encoded += static_cast<char>(c);
    BiffStream s = StandardGlobals({"S"});
    Bytes self;
    PutU16(self, 1);
    PutU16(self, 0x0401);
    s.Record(kBiffSupBook, self);
    Bytes book;
    PutU16(book, 1);
    PutU16(book, static_cast<uint32_t>(encoded.size()));
    book += Narrow8(encoded);
    PutU16(book, 6);
    book += Narrow8("Prices");
    s.Record(kBiffSupBook, book);
    Bytes xti;
    PutU16(xti, 1);
    // Book 1, sheets 0 to 0: the only sheet of the linked file.
    for (uint32_t v : {1u, 0u, 0u}) PutU16(xti, v);
    s.Record(kBiffExternSheet, xti).Eof();
    // =[linked.xls]Prices!B7 (3-D reference through XTI 0) with a stale cached result.
    s.Bof().Formula(0, 0, 1, Bytes("\x5A\x00\x00\x06\x00\x01\xC0", 7));
    // The token holds the XTI index, the row 6 and the column 2. The two high bits in 0xC0 make
    // row and column relative, so the reference reads C7 without dollar signs.
    s.Formula(0, 1, 1, Bytes("\x5A\x00\x00\x06\x00\x02\xC0", 7)).Eof();  // =[linked.xls]Prices!C7
    ASSERT_EQ(Open(s.bytes), kErrNone);
    RecalculationChain::RecalculateAll();
    wchar_t text[kFormulaTextCapacity];
    SheetAt(0).GetCellPtr(0, 0)->value.GetFormula()->GetFormulaText(text);
    EXPECT_STREQ(text, (L"=[" + linkedName + L"]Prices!B7").c_str());
    EXPECT_EQ(Text(0, 0, 0), L"42");
    EXPECT_EQ(Text(0, 1, 0), L"'hello") << "a shared string of the linked file";
    // TearDown deletes only path_, so this second file has to be removed here.
    DeleteFileW(linkedPath.c_str());
}

TEST_F(ExcelReaderTest, SharedFormulaGoesOnlyToTheCellsThatPointToIt) {
    BiffStream s = StandardGlobals({"S"});
    s.Eof().Bof();
    Bytes exp("\x01\x00\x00\x00\x00", 5);  // the shared formula whose first cell is A1
    for (uint32_t row = 0; row < 10; ++row) {
        if (row == 4) continue;  // A5 cleared
        s.Formula(row, 0, 10.0 + row, exp);
        // The SHRFMLA record comes directly after the FORMULA record of the first cell that uses
        // it.
        if (row == 0) {
            Bytes shared;
            PutU16(shared, 0);
            // The range covers rows 0 to 9, A5 included. A reader that filled the range, and did
            // not follow the cells that point to it, would put a formula into A5.
            PutU16(shared, 9);
            shared += '\0';
            shared += '\0';
            shared += '\0';
            shared += '\x0A';
            Bytes tokens = OnePlusTwo();
            PutU16(shared, static_cast<uint32_t>(tokens.size()));
            shared += tokens;
            s.Record(kBiffShrFmla, shared);
        }
    }
    s.Eof();
    ASSERT_EQ(Open(s.bytes), kErrNone);
    Sheet& sheet = SheetAt(0);
    EXPECT_FALSE(sheet.HasValue(0, 4)) << "A5 was not part of the shared formula's cells";
    FormulaNode* first = sheet.GetCellPtr(0, 0)->value.GetFormula();
    for (int32_t row = 0; row < 10; ++row) {
        if (row == 4) continue;
        const Cell* cell = sheet.GetCellPtr(0, row);
        ASSERT_TRUE(cell && cell->value.type == kValueFormula) << row;
        FormulaNode* node = cell->value.GetFormula();
        // The cells have nodes of their own but the same entry in the formula pool.
        EXPECT_EQ(node->poolIndex, first->poolIndex) << "one formula shared by every cell";
        EXPECT_EQ(node->cachedValue.GetDouble(), 10.0 + row) << "each cell keeps its cached result";
    }
}

TEST_F(ExcelReaderTest, UnreadableFormulasShowNotAvailableAndTheUserIsToldOnce) {
    BiffStream s = StandardGlobals({"S"});
    // Two such formulas, so that a message for every formula would give two boxes and not one.
    s.Eof().Bof().Formula(0, 0, 7, UnsupportedCall()).Formula(1, 0, 8, UnsupportedCall()).Eof();
    ASSERT_EQ(Open(s.bytes), kErrNone);
    EXPECT_EQ(boxes_.Messages().size(), 1u);
    wchar_t text[kFormulaTextCapacity];
    const Cell* cell = SheetAt(0).GetCellPtr(0, 1);
    ASSERT_TRUE(cell && cell->value.type == kValueFormula);
    EXPECT_EQ(cell->value.GetFormula()->cachedValue.GetDouble(), 8.0) << "the cached result stays as read";
    // Only now does the #N/A formula that took the place of the unreadable one show its own
    // result.
    RecalculationChain::RecalculateAll();
    EXPECT_EQ(ShowCellValue(cell->value.GetFormula()->cachedValue), L"#N/A");
    (void)text;
}

TEST_F(ExcelReaderTest, StoredResultsStayUnlessAFormulaIsVolatile) {
    // =1+2 stored with the result 7: kept as read.
    BiffStream plain = StandardGlobals({"S"});
    // The stored result is wrong on purpose: 7 means that it was kept, 3 that the formula was
    // calculated.
    plain.Eof().Bof().Formula(0, 0, 7, OnePlusTwo()).Eof();
    ASSERT_EQ(Open(plain.bytes), kErrNone);
    EXPECT_EQ(Text(0, 0, 0), L"7");
    // The same with a volatile attribute before it: the workbook is recalculated.
    BiffStream marked = StandardGlobals({"S"});
    marked.Eof().Bof().Formula(0, 0, 7, Bytes("\x19\x01\x00\x00", 4) + OnePlusTwo()).Eof();
    ASSERT_EQ(Open(marked.bytes), kErrNone);
    EXPECT_EQ(Text(0, 0, 0), L"3");
}

TEST_F(ExcelReaderTest, ViewSettingsOfTheSheet) {
    struct {
        uint32_t window2;
        uint32_t numerator, denominator;
        bool frozen;
        int32_t zoom;
    } cases[] = {
        {0x0008, 1, 4, true, 25},   // frozen panes; SCL 1/4
        {0x0000, 3, 1, false, 200}, // a split that is not frozen; SCL 3/1
        {0x0008, 3, 0, true, 100},  // a zero denominator is ignored
    };
    for (const auto& c : cases) {
        BiffStream s = StandardGlobals({"S"});
        s.Eof().Bof().Window2(c.window2, 0, 0);
        Bytes pane;
        // The split is at column 2 and row 3, and the pane below and to the right of it starts at
        // row 3 and column 2. Frozen, that leaves columns 0 to 1 and rows 0 to 2 in the fixed
        // block, hence lastCol 1 and lastRow 2.
        PutU16(pane, 2);
        PutU16(pane, 3);
        PutU16(pane, 3);
        PutU16(pane, 2);
        pane += '\0';
        s.Record(kBiffPane, pane);
        Bytes scl;
        PutU16(scl, c.numerator);
        PutU16(scl, c.denominator);
        s.Record(kBiffScl, scl).Eof();
        ASSERT_EQ(Open(s.bytes), kErrNone);
        Sheet& sheet = SheetAt(0);
        EXPECT_EQ(sheet.frozenColumns != 0, c.frozen);
        EXPECT_EQ(sheet.frozenRows != 0, c.frozen);
        if (c.frozen) {
            EXPECT_EQ(sheet.frozenBlock.lastCol, 1);
            EXPECT_EQ(sheet.frozenBlock.lastRow, 2);
            EXPECT_GE(sheet.topRow, 3);
        }
        // The zoom is the fraction in percent: 1/4 gives 25. 3/1 would be 300 but is expected as
        // 200, the upper limit.
        EXPECT_EQ(sheet.zoom, c.zoom);
    }
}

TEST_F(ExcelReaderTest, ValidationListWithLiteralItems) {
    BiffStream s = StandardGlobals({"S"});
    s.Eof().Bof();
    Bytes dv;
    PutU32(dv, static_cast<uint32_t>(kValidateList) | kValidationListLiteral | kDefaultValidationFlags);
    // The order in the record is input title, error title, input message, error message.
    for (const char* text : {"Pick", "", "One of a, b, c", ""}) {
        // An empty text is written as one NUL character and not with length 0; the reader has to
        // turn it into no text at all.
        std::string t = *text ? text : std::string(1, '\0');
        PutU16(dv, static_cast<uint32_t>(t.size()));
        dv += Narrow8(t);
    }
    // A string token: its opcode, a length of 5 and the option byte, then the items separated by
    // NULs. The size 8 is given because the literal contains NULs, and it is in two parts because
    // the hex escape would otherwise take the letter a.
    Bytes list("\x17\x05\x00" "a\0b\0c", 8);
    PutU16(dv, static_cast<uint32_t>(list.size()));
    PutU16(dv, 0);
    dv += list;
    // The second formula is empty: a size of 0 and the unused field that also follows the size of
    // the first. The 1 after them is the number of ranges.
    PutU16(dv, 0);
    PutU16(dv, 0);
    PutU16(dv, 1);
    for (uint32_t v : {1u, 4u, 2u, 2u}) PutU16(dv, v);  // C2:C5
    s.Record(kBiffDv, dv).Eof();
    ASSERT_EQ(Open(s.bytes), kErrNone);
    ValidationList& rules = SheetAt(0).validations;
    ASSERT_EQ(rules.GetSize(), 1);
    EXPECT_EQ(rules[0].range.firstRow, 1);
    EXPECT_EQ(rules[0].range.lastRow, 4);
    EXPECT_EQ(rules[0].range.firstCol, 2);
    ValidationRule& rule = *rules[0].rule;
    EXPECT_EQ(rule.GetType(), kValidateList);
    EXPECT_STREQ(rule.inputTitle, L"Pick");
    EXPECT_STREQ(rule.inputMessage, L"One of a, b, c");
    EXPECT_EQ(rule.errorTitle, nullptr);
    ASSERT_TRUE(rule.listItems);
    ASSERT_EQ(rule.listItems->GetSize(), 3);
    EXPECT_STREQ(rule.listItems->Get(0), L"a");
    EXPECT_STREQ(rule.listItems->Get(2), L"c");
}

TEST_F(ExcelReaderTest, TheCurrentTabOfWindow1IsTheActiveSheet) {
    BiffStream s = StandardGlobals({"A", "B", "C"});
    // Ten bytes of fields that do not matter here come before the current tab.
    Bytes window1(10, '\0');
    PutU16(window1, 1);  // current tab: B
    PutU16(window1, 0);
    PutU16(window1, 1);
    PutU16(window1, 600);
    s.Record(kBiffWindow1, window1).Eof();
    // A and C say they are selected (grouped): WINDOW1 decides.
    s.Bof().Window2(0x0200).Eof().Bof().Window2(0x0600).Eof().Bof().Window2(0x0200).Eof();
    ASSERT_EQ(Open(s.bytes), kErrNone);
    EXPECT_EQ(g_workbook->activeSheet, g_workbook->sheets[1]);
}

TEST_F(ExcelReaderTest, SheetsThatAreNoWorksheets) {
    BiffStream s = StandardGlobals({"Data", "#VelmoData#", "Chart", "Macro"});
    s.Eof().Bof().Number(0, 0, 1).Eof();
    s.Bof().Eof();  // the task sheet
    // Kind 0x20 is a chart and 0x40 a macro sheet. The macro sheet contains a number so that the
    // test can see that its cells are left out.
    s.Bof(0x20).Eof().Bof(0x40).Number(0, 0, 5).Eof();
    ASSERT_EQ(Open(s.bytes), kErrNone);
    // With the task sheet gone, the later sheets move up by one: Chart from index 2 to 1, Macro
    // from 3 to 2.
    ASSERT_EQ(g_workbook->GetSheetCount(), 3) << "the task sheet is set aside";
    EXPECT_STREQ(SheetAt(1).name, L"Chart");
    EXPECT_EQ(SheetAt(1).visibility, kSheetInternal);
    EXPECT_EQ(SheetAt(2).visibility, kSheetInternal);
    EXPECT_FALSE(SheetAt(2).HasValue(0, 0)) << "a macro sheet is skipped";
}

TEST_F(ExcelReaderTest, WorkbookWithoutWorksheetOpensWithOneEmptySheet) {
    BiffStream s;
    // No BOUNDSHEET and no sheet substream, so the reader has to supply the one sheet itself.
    s.Bof().Font("Arial").Xf(0, 0).Eof();
    ASSERT_EQ(Open(s.bytes), kErrNone);
    EXPECT_EQ(g_workbook->GetSheetCount(), 1);
    EXPECT_EQ(g_workbook->activeSheet, g_workbook->sheets[0]);
}

TEST_F(ExcelReaderTest, DamageGivesAClearErrorAndAFreshDocument) {
    // Every case gets a stream of its own with the globals still open, so the damage can go into
    // the globals or, after Eof and Bof, into the sheet.
    auto base = [] { return StandardGlobals({"S"}); };
    std::vector<std::pair<const char*, Bytes>> cases;
    {
        BiffStream s = base();
        s.Record(kBiffFilePass, Bytes(6, '\1'));
        cases.push_back({"encrypted", s.bytes});
    }
    {
        BiffStream s = base();
        Bytes palette;
        // The data for all 57 colours is there, so it is the count that must be refused: a BIFF8
        // palette has 56.
        PutU16(palette, 57);
        palette.append(57 * 4, '\0');
        s.Record(kBiffPalette, palette).Eof().Bof().Eof();
        cases.push_back({"palette of 57 colours", s.bytes});
    }
    {
        BiffStream s = base();
        s.Eof().Bof();
        Bytes merged;
        // A merged range takes 8 bytes, so the body holds two of the 100 announced.
        PutU16(merged, 100);
        merged.append(16, '\0');
        s.Record(kBiffMergedCells, merged).Eof();
        cases.push_back({"merged ranges past the record", s.bytes});
    }
    {
        BiffStream s = base();
        s.Eof().Bof().LabelSst(0, 0, 3).Eof();
        cases.push_back({"string index without a table", s.bytes});
    }
    {
        BiffStream s = base();
        s.Eof().Bof().Record(0x0203, Bytes(12000, '\0')).Eof();
        cases.push_back({"record longer than the buffer", s.bytes});
    }
    {
        BiffStream s = base();
        s.Eof().Bof().Number(0, 0, 1);
        cases.push_back({"stream ends inside a sheet", s.bytes});
    }
    {
        BiffStream s = base();
        s.Eof().Bof().Formula(0, 0, 1, OnePlusTwo());
        // Takes the last 3 of the 7 token bytes, while the record's length still announces all of
        // them.
        s.bytes.resize(s.bytes.size() - 3);
        cases.push_back({"formula cut short", s.bytes});
    }
    for (const auto& [what, bytes] : cases) {
        ErrorCode code = Open(bytes);
        EXPECT_TRUE(code == kErrFileRead || code == kErrPasswordProtected) << what << ": " << code;
        // The damaged files have one sheet, so three sheets prove that a new document took their
        // place and that nothing half-read remains.
        EXPECT_EQ(g_workbook->GetSheetCount(), 3) << what;
        EXPECT_TRUE(g_workbook->IsUntitled()) << what;
    }
}

TEST_F(ExcelReaderTest, BadIndexesFallBackWithoutReadingOutside) {
    BiffStream s;
    s.Bof().Font("Arial").Xf(9, 0).Xf(0, 200).BoundSheet("S");
    Bytes huge;
    PutU32(huge, 0);
    PutU32(huge, 0x7FFFFFF0);  // far more strings than there are
    // The only string that is really there; the last check expects it to be usable in spite of the
    // count.
    PutU16(huge, 1);
    huge += Narrow8("x");
    s.Record(kBiffSst, huge);
    s.Eof();
    // The second cell names XF 999 where only two exist and has to fall back to XF 0.
    s.Bof().Number(0, 0, 1, 1).Number(0, 1, 2, 999).LabelSst(0, 2, 0).Eof();
    ASSERT_EQ(Open(s.bytes), kErrNone);
    EXPECT_EQ(g_workbook->xfs[1].font, 0) << "a font index past the fonts";
    EXPECT_EQ(g_workbook->xfs[1].numberFormat, 0) << "a format id nobody defined";
    EXPECT_EQ(SheetAt(0).GetCellFormat(1, 0), 0) << "an XF index past the XFs";
    EXPECT_EQ(Text(0, 2, 0), L"'x");
}

// --- Files of other programs --------------------------------------------------------------

class ExcelFixtureTest : public ExcelReaderTest {
protected:
    // Opens a shared fixture; false (the test skips) when the fixtures are absent.
    bool OpenFixture(const char* relative) {
        std::wstring path = FixturePath(relative);
        // Only a missing file gives false. A file that is there but does not open is a failure of
        // the test, reported below, and still gives true.
        if (path.empty() || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
        OpenDocumentFile(path.c_str());
        EXPECT_EQ(g_errorState.code, kErrNone) << relative;
        ClearError();
        return true;
    }
    static int32_t SheetNamed(const wchar_t* name) { return g_workbook->FindSheet(name); }
};

TEST_F(ExcelFixtureTest, GnumericAndLibreOfficeWorkbooks) {
    // The four files hold the same content, so one set of checks serves all of them.
    const char* files[] = {"xls/made/gn_biff8.xls", "xls/made/gn_biff5.xls", "xls/made/gn_dual.xls",
                           "xls/made/lo_biff8.xls"};
    for (const char* file : files) {
        if (!OpenFixture(file)) GTEST_SKIP() << "shared fixtures absent";
        SCOPED_TRACE(file);
        int32_t numbers = SheetNamed(L"Numbers"), types = SheetNamed(L"Types"), mine = SheetNamed(L"My Sheet");
        ASSERT_GE(numbers, 0);
        ASSERT_GE(types, 0);
        ASSERT_GE(mine, 0);
        // The dual file is expected as Excel 97, so its BIFF8 stream has to win over the BIFF5
        // one.
        EXPECT_EQ(g_workbook->fileType, std::strstr(file, "biff5") ? kFileTypeExcel95 : kFileTypeExcel97);
        EXPECT_EQ(Text(numbers, 0, 0), L"'Item");
        EXPECT_EQ(Text(numbers, 0, 3), L"'Plums, red");
        EXPECT_EQ(Text(numbers, 1, 2), L"12");
        EXPECT_EQ(Text(numbers, 2, 3), L"2.1");
        // Formulas: =B2*C2 and =SUM(D2:D4) with their cached results.
        const Cell* total = SheetAt(numbers).GetCellPtr(3, 1);
        ASSERT_TRUE(total && total->value.type == kValueFormula);
        EXPECT_EQ(ShowCellValue(total->value.GetFormula()->cachedValue), L"1.5");
        EXPECT_EQ(Text(numbers, 3, 4), L"31.2");
        CellRange merged;
        // Cell A7 (column 0, row 6) must lie in a merged range that reaches to column D.
        ASSERT_GE(SheetAt(numbers).mergedRanges.FindContaining(0, 6, &merged), 0);
        EXPECT_EQ(merged.lastCol, 3);
        // Number formats: "#,##0.00" on the prices, a date, a percent.
        const NumberFormat* price =
            GetNumberFormat(g_workbook->numberFormats, g_workbook->xfs[SheetAt(numbers).GetCellFormat(2, 1)].numberFormat);
        ASSERT_TRUE(price);
        EXPECT_EQ(price->decimals, 2);
        EXPECT_TRUE(price->thousands);
        EXPECT_EQ(SheetAt(types).GetValuePtr(1, 0)->type, kValueDateTime);
        // Day 39462 of the 1900 system is 15 January 2008.
        EXPECT_EQ(SheetAt(types).GetValuePtr(1, 0)->GetDouble(), 39462.0);
        const NumberFormat* percent =
            GetNumberFormat(g_workbook->numberFormats, g_workbook->xfs[SheetAt(types).GetCellFormat(1, 13)].numberFormat);
        ASSERT_TRUE(percent);
        EXPECT_TRUE(percent->percent);
        EXPECT_EQ(Text(types, 1, 15), L"'Gr\x00fc\x00df" L"e \x20ac");
        // BIFF5 keeps its texts as 8-bit characters of a code page, so the Japanese text is
        // checked in the BIFF8 files only.
        if (!std::strstr(file, "biff5")) {
            EXPECT_EQ(Text(types, 1, 16), L"'\x65e5\x672c\x8a9e");
        }
        // 300 characters and the apostrophe that marks a text.
        EXPECT_EQ(Text(types, 1, 14).size(), 301u);
        EXPECT_EQ(Text(mine, 0, 0), L"42");
        // Column A of Numbers is wider than B.
        EXPECT_GT(SheetAt(numbers).columns.GetWidth(0), SheetAt(numbers).columns.GetWidth(1));
        // The name Prices, whether or not its formula could be read.
        EXPECT_GE(g_workbook->definedNames->Find(L"Prices"), 0);
    }
}

TEST_F(ExcelFixtureTest, Biff5AndBiff8FilesOfOtherWritersOpen) {
    std::vector<std::wstring> files = FixtureFiles("xls/poi");
    for (const std::wstring& file : FixtureFiles("xls/calamine")) files.push_back(file);
    for (const std::wstring& file : FixtureFiles("xls/selfcheck")) files.push_back(file);
    if (files.empty()) GTEST_SKIP() << "shared fixtures absent";
    // The files are opened one after the other without a reset between them, so each open also has
    // to replace whatever the previous file left behind.
    for (const std::wstring& file : files) {
        OpenDocumentFile(file.c_str());
        ErrorCode code = g_errorState.code;
        ClearError();
        bool encrypted = file.find(L"60284") != std::wstring::npos;
        EXPECT_EQ(code, encrypted ? kErrPasswordProtected : kErrNone) << Narrow(file);
        // Holds for the encrypted file too: a failed open must still leave a workbook with a sheet
        // to show.
        EXPECT_GE(g_workbook->CountShownSheets(), 1) << Narrow(file);
    }
}

// The time and the growth of the working set of one open.
struct OpenCost {
    double seconds;
    double megabytes;
    ErrorCode error;
};

OpenCost MeasureOpen(const std::wstring& path) {
    PROCESS_MEMORY_COUNTERS before{}, after{};
    before.cb = after.cb = sizeof before;
    GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before);
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    OpenDocumentFile(path.c_str());
    QueryPerformanceCounter(&end);
    GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);
    OpenCost cost;
    cost.seconds = static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    // The peak belongs to the whole process and never falls, so this is an upper bound: a higher
    // peak from an earlier open counts here too.
    cost.megabytes = (static_cast<double>(after.PeakWorkingSetSize) - static_cast<double>(before.WorkingSetSize)) /
                     (1024.0 * 1024.0);
    // Read after the clock has stopped and before ClearError removes it.
    cost.error = g_errorState.code;
    ClearError();
    return cost;
}

// No error counts as well, since damage may lie where the reader has no need to look.
bool IsClearError(ErrorCode code) {
    return code == kErrNone || code == kErrFileRead || code == kErrExcelVersion || code == kErrPasswordProtected ||
           code == kErrFileOpen || code == kErrOutOfMemory;
}

TEST_F(ExcelFixtureTest, DamagedFilesOpenOrFailClearlyWithinASecond) {
    std::vector<std::wstring> files = FixtureFiles("xls/hostile");
    if (files.empty()) GTEST_SKIP() << "shared fixtures absent";
    for (const std::wstring& file : files) {
        OpenCost cost = MeasureOpen(file);
        EXPECT_TRUE(IsClearError(cost.error)) << Narrow(file) << ": " << cost.error;
        EXPECT_LT(cost.seconds, 1.0) << Narrow(file);
        EXPECT_LT(cost.megabytes, 256.0) << Narrow(file);
        // Whether the file opened or was refused, the program must be left with a usable workbook.
        EXPECT_GE(g_workbook->GetSheetCount(), 1) << Narrow(file);
    }
}

TEST_F(ExcelFixtureTest, SeededMutationsOfValidFilesOpenOrFailClearly) {
    const char* sources[] = {"xls/made/gn_biff8.xls", "xls/made/lo_biff8.xls", "xls/made/gn_biff5.xls",
                             "xls/poi/SharedFormulaTest.xls"};
    // A fixed start gives the same mutations in every run, so the source and round in a failure
    // message are enough to repeat it. The sequence runs on from file to file, so an absent source
    // changes the mutations of those after it.
    uint32_t seed = 20261229;
    auto next = [&seed] {
        // Unsigned arithmetic wraps at 32 bits, which this generator relies on. Its lowest bits
        // repeat after a short cycle, so the eight lowest are dropped from each result.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int32_t runs = 0;
    for (const char* source : sources) {
        std::wstring path = FixturePath(source);
        std::wstring streamName;
        Bytes original = path.empty() ? Bytes() : ReadWorkbookStream(path, streamName);
        if (original.empty()) continue;
        for (int round = 0; round < 40; ++round) {
            Bytes mutated = original;
            int changes = 1 + static_cast<int>(next() % 8);
            for (int i = 0; i < changes; ++i) {
                // Uses the present size and not the original one, since an earlier change of the
                // same round may have cut the stream.
                size_t at = next() % mutated.size();
                switch (next() % 3) {
                    case 0: mutated[at] = static_cast<char>(next()); break;         // a byte
                    case 1: mutated[at] = static_cast<char>(0xFF); break;           // a large count
                    // A cut at 16 or below is left out, so at least 17 bytes always remain and the
                    // remainder above never divides by zero.
                    default: mutated.resize(at > 16 ? at : mutated.size()); break;  // cut short
                }
            }
            // The same step as in Open, which cannot be used here because the time and memory of
            // the open are measured.
            if (g_workbook) g_workbook->UnlockFile();
            // Keeps the stream name of the source, so a BIFF5 stream goes back under the name
            // where the reader looks for it.
            WriteCompound(path_, streamName.c_str(), mutated);
            OpenCost cost = MeasureOpen(path_);
            ++runs;
            EXPECT_TRUE(IsClearError(cost.error)) << source << " round " << round << ": " << cost.error;
            EXPECT_LT(cost.seconds, 1.0) << source << " round " << round;
            EXPECT_GE(g_workbook->GetSheetCount(), 1);
        }
    }
    // Single missing sources are passed over; the test is skipped only when not one of them could
    // be read.
    if (runs == 0) GTEST_SKIP() << "shared fixtures absent";
}

}  // namespace
