// The Excel writer: record bounds and counts that peers check, the shared
// string table across CONTINUE records, and a save that leaves the workbook
// as it was. Files read back by another program are checked by the
// xls_writer_peer test (tests/peer).
#include "fileio/excel_writer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fileio/biff_records.h"
#include "fileio/excel_reader.h"
#include "fileio/file_dispatch.h"
#include "fileio/pocket_excel.h"
#include "fileio/stream.h"
#include "fileio/task_sheet.h"
#include "formula/bytecode.h"
#include "formula/recalc_chain.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/task_records.h"
#include "model/number_format.h"
#include "model/ref_counted_pool.h"
#include "model/string_list.h"
#include "model/validation.h"
#include "model/workbook.h"
#include "actions/workbook_lifetime.h"
#include "tasks/task_table.h"
#include "test_support.h"

namespace {

// One BIFF record as it lies in the stream. offset is that of the 4-byte header, the position a
// BOUNDSHEET record points at; body leaves the header out, so field offsets in the tests count
// from 0 after it.
struct Record {
    uint32_t offset;
    uint16_t type;
    std::vector<uint8_t> body;
    // Reads two bytes, low byte first, without a range check: at + 1 must lie inside body.
    uint16_t U16(size_t at) const { return static_cast<uint16_t>(body[at] | body[at + 1] << 8); }
};

// Rewinds the stream, reads it to its end and cuts it at the record headers (type, then body
// length, two bytes each). The stream is left at its end, so a caller that wants to read it again
// must Seek(0) first.
std::vector<Record> SplitRecords(MemoryStream& stream) {
    std::vector<uint8_t> bytes;
    stream.Seek(0);
    uint8_t chunk[4096];
    for (uint32_t n; (n = stream.Read(chunk, sizeof chunk)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::vector<Record> records;
    for (size_t at = 0; at + 4 <= bytes.size();) {
        uint16_t type = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
        uint16_t length = static_cast<uint16_t>(bytes[at + 2] | bytes[at + 3] << 8);
        // A length that runs past the end would make the iterators below leave the buffer. The
        // failure is recorded and the records found so far are returned.
        if (at + 4 + length > bytes.size()) {
            ADD_FAILURE() << "record at " << at << " runs past the stream";
            break;
        }
        records.push_back({static_cast<uint32_t>(at), type,
                           std::vector<uint8_t>(bytes.begin() + at + 4, bytes.begin() + at + 4 + length)});
        at += 4 + length;
    }
    return records;
}

TEST(ExcelWriterTest, StringLongerThanARecordGoesOnInContinueRecordsEachWithAnOptionByte) {
    ResetProgramState();
    std::wstring text;
    // The character at 4500 does not fit in one byte, so the whole string needs two-byte
    // characters (option 1). A first record of 8,224 bytes has room for at most (8224 - 15) / 2 =
    // 4104 of them, so this character falls into a CONTINUE, while the part in the first record is
    // plain letters and must still be marked as two-byte.
    for (int i = 0; i < 6000; ++i) text += static_cast<wchar_t>(i == 4500 ? 0x4E2D : L'a' + i % 26);
    // The short string goes in first, so it comes before the long one in the table; the fixed
    // offsets 12, 14 and 15 below depend on that.
    int32_t shortSlot = g_stringPool->Add(L"x", 4, 1);
    // The pool takes sizes in bytes with the terminator: 2 * (6000 + 1) = 12002 here, and 2 * (1 +
    // 1) = 4 for "x".
    int32_t longSlot = g_stringPool->Add(text.c_str(), static_cast<int32_t>(2 * (text.size() + 1)), 1);
    ASSERT_GE(shortSlot, 0);
    ASSERT_GE(longSlot, 0);
    MemoryStream stream;
    ASSERT_TRUE(WriteSharedStringTable(stream));
    std::vector<Record> records = SplitRecords(stream);
    ASSERT_GE(records.size(), 2u);
    // SST: the totals, "x" (count 1, option 0), then the long string's count
    // and option byte; each CONTINUE goes on with an option byte of its own.
    const Record& sst = records[0];
    EXPECT_EQ(sst.type, kBiffSst);
    // 8 bytes of totals, 4 for "x" (count 2, option 1, character 1) and 3 for the long string's
    // count and option byte. That puts the count at 12, the option byte at 14 and the first
    // character at 15.
    ASSERT_GE(sst.body.size(), 8u + 4u + 3u);
    EXPECT_EQ(sst.U16(12), 6000);
    EXPECT_EQ(sst.body[14], 1);
    std::wstring joined;
    for (size_t k = 15; k + 1 < sst.body.size(); k += 2) joined += static_cast<wchar_t>(sst.U16(k));
    for (size_t r = 1; r < records.size(); ++r) {
        EXPECT_EQ(records[r].type, kBiffContinue);
        ASSERT_FALSE(records[r].body.empty());
        EXPECT_EQ(records[r].body[0], 1) << "record " << r << " begins without the option byte";
        // Characters start at 1, after the option byte. Joining them without it shows that no
        // character was lost, doubled or split where one record ends and the next begins.
        for (size_t k = 1; k + 1 < records[r].body.size(); k += 2) joined += static_cast<wchar_t>(records[r].U16(k));
    }
    // 8,224 bytes is the most a BIFF8 record body may hold, which is why the long string has to be
    // continued at all.
    for (const Record& record : records) EXPECT_LE(record.body.size(), 8224u);
    // Compared as a bool, so a failure prints the length and not 6,000 characters.
    EXPECT_TRUE(joined == text) << "joined " << joined.size() << " characters";
    // The reader joins the parts again (and keeps its first 2,048 characters).
    stream.Seek(0);
    BiffRecordReader reader(stream);
    // The reader needs its buffer before Next, and Next must have moved to the SST record before
    // the table can be read from it.
    ASSERT_TRUE(reader.Allocate() && reader.Next());
    GrowableArray<int32_t> read;
    ASSERT_EQ(ReadSharedStringTable(reader, -1, &read), 2);
    // read holds pool slots in table order, so read[1] is the long string.
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(g_stringPool->Get(read[1]))), text.substr(0, 2048));
    ClearError();
}

// Gives each test a fresh Excel 97 workbook of three sheets. book_ points at the global g_workbook
// and does not own it, so it goes stale once a test creates or reads another workbook.
class ExcelWorkbookWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        ASSERT_TRUE(CreateWorkbook(3, kFileTypeExcel97));
        book_ = g_workbook;
    }
    void TearDown() override { ClearError(); }

    // Writes the workbook to memory and returns its records. The error check is an EXPECT because
    // a fatal ASSERT cannot be used in a function that returns a value.
    std::vector<Record> Save(int32_t fileType) {
        MemoryStream stream;
        WriteExcelWorkbook(*book_, stream, fileType);
        EXPECT_FALSE(ErrorPending());
        return SplitRecords(stream);
    }
    Sheet& First() { return *book_->sheets[0]; }
    // Takes the column before the row, while cell records in the file hold the row first. format
    // is an index into the workbook's XF pool, with 0 as the default format.
    void SetNumber(int32_t column, int32_t row, double value, int16_t format = 0) {
        Cell cell;
        cell.format = format;
        cell.value.SetNumber(value);
        First().SetCell(column, row, cell);
    }

    Workbook* book_ = nullptr;
};

TEST_F(ExcelWorkbookWriterTest, MergedRangesBeyondARecordGoInSeveralRecords) {
    for (uint16_t i = 0; i < 1500; ++i) ASSERT_GE(First().mergedRanges.Add(CellRange{i, 0, i, 1}), 0);
    std::vector<int> counts;
    for (const Record& record : Save(kFileTypeExcel97)) {
        EXPECT_LE(record.body.size(), 8224u);
        if (record.type != kBiffMergedCells) continue;
        counts.push_back(record.U16(0));
        // A two-byte count, then 8 bytes a range: the count in each record must match the ranges
        // that follow it, or a peer would read past the body.
        EXPECT_EQ(record.body.size(), 2u + 8u * record.U16(0));
    }
    // 1026 ranges take 2 + 8 * 1026 = 8210 bytes, and 1500 - 1026 = 474 are left for the second
    // record. A 1027th range would still fit within 8,224 bytes, so this pins the count itself and
    // not just the size limit.
    EXPECT_EQ(counts, (std::vector<int>{1026, 474}));
}

TEST_F(ExcelWorkbookWriterTest, ValidationListLongerThan255CharactersKeepsTheItemsThatFitAndTellsTheUser) {
    ValidationRule rule;
    rule.Initialize();
    rule.SetType(kValidateList);
    rule.SetListIsLiteral(true);
    rule.listItems = new StringList;
    // 30 items of 9 characters: 299 characters with the separators.
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(rule.listItems->AddCopy((L"item" + std::to_wstring(10000 + i)).c_str()));
    ASSERT_GE(First().validations.AddRule(rule, CellRange{0, 0, 4, 0}, 0), 0);
    // Must exist before Save, so that the message shown during the save is caught here and can be
    // counted.
    MessageBoxCapture boxes;
    std::vector<Record> records = Save(kFileTypeExcel97);
    int dvs = 0;
    for (const Record& record : records) {
        if (record.type != kBiffDv) continue;
        ++dvs;
        // Flags, four absent texts of 4 bytes, then formula 1: size, 0, the
        // string token with its character count.
        size_t at = 4 + 4 * 4;
        // at is 20, so the size is at 20, the zero word at 22, the string token at 24 and its
        // character count at 25.
        uint16_t size = record.U16(at);
        ASSERT_EQ(record.body[at + 4], 0x17);
        uint8_t count = record.body[at + 5];
        // 25 items take 25 * 9 characters and 24 separators, 249 in all. A 26th would bring it to
        // 259, above the 255 that fit, and it is left out whole rather than cut.
        EXPECT_EQ(count, 25 * 10 - 1) << "the 25 items that fit, whole";
        // The token, count and option bytes, then two bytes a character: 3 + 2 * 249 = 501.
        EXPECT_EQ(size, 3u + 2u * count);
    }
    EXPECT_EQ(dvs, 1);
    ASSERT_EQ(boxes.Messages().size(), 1u);
    EXPECT_NE(boxes.Messages()[0].text.find(L"255"), std::wstring::npos);
}

TEST_F(ExcelWorkbookWriterTest, FormatIdsTabIdsAndCellXfsAreThoseExcelExpects) {
    NumberFormat custom;
    ASSERT_TRUE(NumberFormatFromExcelText(L"0.000", custom));
    int32_t index = book_->FindOrAddNumberFormat(custom, -1);
    // Pool index 16 is also a number among the built-in ids 14 to 22. Writing the index as the id
    // would therefore give the cell a built-in format, so the save has to map it to 164.
    ASSERT_EQ(index, 16);
    // A copy of XF 0 that differs in its number format, so that the pool gets a new entry and the
    // index below is above 0.
    XfRecord xf = book_->xfs[0];
    xf.numberFormat = static_cast<uint16_t>(index);
    int32_t xfIndex = book_->FindOrAddXf(xf);
    ASSERT_GT(xfIndex, 0);
    SetNumber(0, 0, 1.5, static_cast<int16_t>(xfIndex));
    SetNumber(0, 1, 2.5);
    std::vector<Record> records = Save(kFileTypeExcel97);
    std::vector<uint16_t> formatIds;
    int xfCount = 0;
    std::vector<bool> styleXf;
    for (const Record& record : records) {
        if (record.type == kBiffFormat) formatIds.push_back(record.U16(0));
        if (record.type == kBiffXf) {
            ++xfCount;
            // Bit 2 of the word at offset 4 marks a style XF. The flags are gathered in file
            // order, so when a cell record comes up its XF number can be looked up directly; this
            // relies on the XF records being written before the cells.
            styleXf.push_back((record.U16(4) & 4) != 0);
        }
        // The three sheets get the ids 1, 2 and 3, two bytes each.
        if (record.type == 0x13D) {
            EXPECT_EQ(record.body, (std::vector<uint8_t>{1, 0, 2, 0, 3, 0}));
        }
        if (record.type == kBiffNumber) {
            // A NUMBER body holds the row at 0, the column at 2, the XF at 4 and the 8-byte value
            // at 6.
            uint16_t cellXf = record.U16(4);
            ASSERT_LT(cellXf, styleXf.size());
            EXPECT_FALSE(styleXf[cellXf]) << "a cell of row " << record.U16(0) << " refers to a style XF";
            if (record.U16(0) == 0) {
                // This workbook's pool has no style XFs of its own, so 15 are written ahead of it
                // and pool index n becomes file XF 15 + n: pool XF 1 would be 16.
                EXPECT_EQ(cellXf, 15 + xfIndex);
            } else if (record.U16(0) == 1) {
                EXPECT_EQ(cellXf, 15) << "format 0 is the default cell XF";
            }
        }
    }
    for (uint16_t id : formatIds) EXPECT_FALSE(id >= 14 && id <= 22) << "FORMAT record for built-in id " << id;
    EXPECT_NE(std::find(formatIds.begin(), formatIds.end(), 164), formatIds.end()) << "custom formats start at 164";
    // 15 style XFs and one for each pool entry: 16 + size - 1 is 15 + size.
    EXPECT_EQ(xfCount, 16 + book_->xfs.GetSize() - 1);
}

TEST_F(ExcelWorkbookWriterTest, SaveLeavesTheWorkbookAsItWasAndWritesPoolFontFourUnderAnEqualFont) {
    // A workbook read from Excel: its pool holds Excel's 15 style XFs (the
    // last with the style protection word) and font 4 twice, as pool fonts 4
    // and 5; the program's own formats may name pool font 4.
    while (book_->xfs.GetSize() < 16) {
        // Fills the pool up to index 15, which makes it look like one read from a file, where the
        // style XFs already have their places and no further 15 are put in front.
        XfRecord style = book_->xfs[0];
        style.protection = 0xFFF5;
        book_->xfs.Add(style);
    }
    FontRecord font = book_->fonts[5];
    font.height = 400;
    // BIFF files have no font with index 4; numbering goes from 3 to 5. Pool fonts 4 and 5 are
    // made equal so that a cell using 4 can be written with 5 and look the same.
    book_->fonts[4] = font;
    book_->fonts[5] = font;
    XfRecord bigFont = book_->xfs[0];
    bigFont.font = 4;
    bigFont.numberFormat = 2;
    // Added at the end without a search for an equal XF, so the index is a new one and the cell
    // below certainly refers to pool font 4.
    int32_t xfIndex = book_->xfs.Add(bigFont);
    SetNumber(1, 1, 7.0, static_cast<int16_t>(xfIndex));
    // A byte copy of the whole pool, not a pointer to it: a changed field, an added entry or a
    // moved buffer during the save cannot hide from the comparison below.
    std::vector<uint8_t> before(reinterpret_cast<const uint8_t*>(book_->xfs.GetData()),
                                reinterpret_cast<const uint8_t*>(book_->xfs.GetData() + book_->xfs.GetSize()));
    int32_t tableSize = book_->externSheets->xti.GetSize();
    std::vector<Record> records = Save(kFileTypeExcel97);
    std::vector<uint8_t> after(reinterpret_cast<const uint8_t*>(book_->xfs.GetData()),
                               reinterpret_cast<const uint8_t*>(book_->xfs.GetData() + book_->xfs.GetSize()));
    EXPECT_TRUE(before == after) << "the XF pool changed";
    // Saving may need further sheet references for the file, but none may stay behind in the
    // workbook's own table.
    EXPECT_EQ(book_->externSheets->xti.GetSize(), tableSize);
    std::vector<std::vector<uint8_t>> xfs;
    int fonts = 0;
    for (const Record& record : records) {
        if (record.type == kBiffXf) xfs.push_back(record.body);
        if (record.type == kBiffFont) ++fonts;
        if (record.type == kBiffNumber && record.U16(0) == 1) {
            uint16_t cellXf = record.U16(4);
            // No shift by 15 here, unlike a workbook made by the program: the pool index is the
            // file index.
            EXPECT_EQ(cellXf, xfIndex) << "a read workbook keeps its XF numbering";
            ASSERT_LT(cellXf, xfs.size());
            // The first word of an XF is its font index. It must name file font 5, because index 4
            // stands for no FONT record.
            EXPECT_EQ(xfs[cellXf][0] | xfs[cellXf][1] << 8, 5) << "pool font 4 is written as file font 5";
        }
    }
    EXPECT_EQ(fonts, book_->fonts.GetSize() - 1) << "no FONT record for index 4";
    ASSERT_FALSE(xfs.empty());
    // The style word was set on the copies added above, not on pool XF 0; file XF 0 must carry it
    // all the same.
    EXPECT_EQ(xfs[0][4] | xfs[0][5] << 8, 0xFFF5) << "file XF 0 is a style XF";
}

// --- Format texts ------------------------------------------------------------------------

TEST(ExcelFormatTextTest, FormatsBecomeTextsThatReadBackAsTheSameFormats) {
    // affixes holds the positive prefix and suffix, then the negative prefix and suffix, in the
    // order InitNumeric takes them; date is used when dateTime is set.
    struct Case {
        bool dateTime;
        const wchar_t* date;
        int32_t decimals;
        bool thousands;
        const wchar_t* affixes[4];
        const wchar_t* text;
    };
    // A negative form that is the positive one with "-" in front needs a single section, as in
    // "0%". Other negative forms need a second section: brackets give "0;\(0\)", and no sign at
    // all gives "0;0", since a lone "0" would read back with a minus. For dates the month letter
    // changes from M to m.
    const Case cases[] = {
        {false, nullptr, 2, true, {nullptr, nullptr, L"-", nullptr}, L"#,##0.00"},
        {false, nullptr, 0, false, {nullptr, L"%", L"-", L"%"}, L"0%"},
        {false, nullptr, 0, false, {nullptr, nullptr, L"(", L")"}, L"0;\\(0\\)"},
        {false, nullptr, 0, false, {nullptr, nullptr, nullptr, nullptr}, L"0;0"},
        {true, L"d/M/yyyy", 0, false, {}, L"d/m/yyyy"},
    };
    for (const Case& c : cases) {
        NumberFormat format;
        if (c.dateTime)
            ASSERT_TRUE(format.InitDateTime(c.date, nullptr));
        else
            ASSERT_TRUE(format.InitNumeric(false, c.thousands, c.decimals, c.affixes[0], c.affixes[1], c.affixes[2],
                                           c.affixes[3]));
        wchar_t text[256];
        FormatToExcelString(format, text, 256);
        EXPECT_EQ(std::wstring(text), c.text);
        NumberFormat back;
        ASSERT_TRUE(NumberFormatFromExcelText(text, back));
        // The text alone could match while the reader takes it for something else, so the format
        // read back is compared with the first one too.
        EXPECT_TRUE(NumberFormat::Equals(format, back)) << Narrow(text) << " reads back as another format";
        format.FreeTexts();
        back.FreeTexts();
    }
}

}  // namespace

// --- Pocket Excel ------------------------------------------------------------------------

namespace pocket {

using Bytes = std::vector<uint8_t>;

// Appends the low 16 bits of v, low byte first: 270 becomes 0x0E, 0x01.
void U16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// Appends two bytes a character with neither length nor terminator; the caller writes the count
// where the record wants it.
void Text(Bytes& b, const wchar_t* text) {
    for (; *text; ++text) U16(b, *text);
}

// A small file by the record table: globals with one font, one cell format
// and one sheet, then the sheet with a number in B2.
struct File {
    // The methods append one record each and return the object, so a chain of calls reads in file
    // order. A record is a type byte followed directly by its fields, with no length, which is why
    // a reader cannot step over a type it does not know.
    Bytes bytes;
    // kind is 5 for the workbook and 16 for a sheet. The default version is one the reader
    // accepts; version 1 is refused with an error of its own.
    File& Bof(uint16_t kind, uint16_t version = 270) {
        bytes.push_back(9);
        U16(bytes, version);
        U16(bytes, kind);
        return *this;
    }
    // colour is the value as stored in the file, not the one the program uses. The 5 that ends the
    // byte list is the length of "Arial".
    File& Font(uint16_t colour) {
        bytes.push_back(49);
        U16(bytes, 200), U16(bytes, 0), U16(bytes, colour), U16(bytes, 400), U16(bytes, 0);
        bytes.insert(bytes.end(), {0, 0, 1, 0, 5});
        Text(bytes, L"Arial");
        return *this;
    }
    File& Xf() {
        bytes.push_back(224);
        U16(bytes, 0), U16(bytes, 0);
        bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF, 0xFF});
        U16(bytes, 2);
        bytes.insert(bytes.end(), {0x20, 0, 0xFF, 0});
        U16(bytes, 255);
        bytes.insert(bytes.end(), {248, 248, 248, 248});
        U16(bytes, 0);
        return *this;
    }
    // The name's length is one byte and counts characters, so names here must stay within 255; the
    // text itself takes twice as many bytes.
    File& Sheet(const wchar_t* name) {
        bytes.push_back(133);
        bytes.push_back(0);
        bytes.push_back(static_cast<uint8_t>(std::wcslen(name)));
        Text(bytes, name);
        return *this;
    }
    File& Zoom(uint16_t numerator, uint16_t denominator) {
        bytes.push_back(160);
        U16(bytes, numerator), U16(bytes, denominator);
        return *this;
    }
    // The row takes two bytes but the column one. The word after them is the cell format, 0, so a
    // file with numbers needs an Xf record. The value's bytes are copied as they lie in memory,
    // low byte first.
    File& Number(uint16_t row, uint8_t column, double value) {
        bytes.push_back(3);
        U16(bytes, row);
        bytes.push_back(column);
        U16(bytes, 0);
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + 8);
        return *this;
    }
    File& Eof() {
        bytes.push_back(10);
        return *this;
    }
};

// Reads the bytes into a new workbook; the reader's result.
int32_t Read(const Bytes& bytes) {
    // A failed read leaves its error set. Clearing it here lets a test that reads several files in
    // turn take the code it finds as belonging to the last one.
    ClearError();
    // Replaces g_workbook with one that has no sheets, so pointers into the earlier workbook must
    // not be used after Read.
    CreateWorkbook(0, kFileTypePocketExcel);
    MemoryStream stream;
    // An empty vector may give a null data pointer, so nothing is written and the reader meets an
    // empty stream, as in the cut at offset 0.
    if (!bytes.empty()) stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream.Seek(0);
    return ReadPocketExcelWorkbook(*g_workbook, stream, kFileTypePocketExcel);
}

// Saves the current g_workbook in the Pocket Excel form and returns the whole file as bytes, which
// tests can cut or hand to Read.
Bytes Written() {
    MemoryStream stream;
    WritePocketExcelWorkbook(*g_workbook, stream, kFileTypePocketExcel);
    EXPECT_FALSE(ErrorPending());
    Bytes bytes;
    stream.Seek(0);
    uint8_t chunk[4096];
    for (uint32_t n; (n = stream.Read(chunk, sizeof chunk)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    return bytes;
}

}  // namespace pocket

TEST(PocketExcelTest, ZoomDenominatorZeroReadsAsOneHundredAndAutomaticFontColourStaysAutomatic) {
    ResetProgramState();
    pocket::File file;
    // The ratio 150 / 0 cannot be worked out, so 100 percent has to stand in. The Zoom record
    // comes among the globals, before the sheet is named, yet its value must reach the sheet.
    file.Bof(5).Zoom(150, 0).Font(0x7FFF).Font(4).Xf().Sheet(L"Data").Eof().Bof(16).Number(1, 1, 2.5).Eof();
    ASSERT_EQ(pocket::Read(file.bytes), 1);
    ASSERT_FALSE(ErrorPending());
    ASSERT_EQ(g_workbook->GetSheetCount(), 1);
    EXPECT_EQ(g_workbook->sheets[0]->zoom, 100);
    ASSERT_EQ(g_workbook->fonts.GetSize(), 2);
    EXPECT_EQ(g_workbook->fonts[0].colour, kFontColourAutomatic);
    // File colours lie 8 below the program's palette numbers: 4 + 8 = 12. The automatic value
    // 0x7FFF above must be left out of this shift.
    EXPECT_EQ(g_workbook->fonts[1].colour, 12) << "palette colour 12 is stored as 4";
    const CellValue* value = g_workbook->sheets[0]->GetValuePtr(1, 1);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetDouble(), 2.5);
    ClearError();
}

TEST(PocketExcelTest, MisplacedRecordsAreErrors) {
    ResetProgramState();
    struct Case {
        const char* what;
        pocket::File file;
    };
    std::vector<Case> cases;
    {
        pocket::File f;
        f.Bof(5).Xf().Sheet(L"Data").Number(0, 0, 1).Eof().Bof(16).Eof();
        cases.push_back({"a cell before any sheet's BOF", f});
    }
    {
        pocket::File f;
        // Two sheets are named, so the second sheet BOF has a sheet to go with; what makes the
        // file wrong is that the first sheet has not ended.
        f.Bof(5).Xf().Sheet(L"Data").Sheet(L"More").Eof().Bof(16).Bof(16).Eof().Eof();
        cases.push_back({"a sheet BOF inside a sheet", f});
    }
    {
        pocket::File f;
        f.Bof(5).Xf().Sheet(L"Data").Eof().Bof(16).Eof();
        f.bytes.pop_back();
        f.bytes.push_back(9);  // another sheet BOF in place of the last EOF
        pocket::U16(f.bytes, 270), pocket::U16(f.bytes, 16);
        f.Eof();
        cases.push_back({"a sheet BOF without a sheet record", f});
    }
    {
        pocket::File f;
        f.Bof(5).Bof(5).Xf().Sheet(L"Data").Eof().Bof(16).Eof();
        cases.push_back({"a second workbook BOF", f});
    }
    {
        pocket::File f;
        f.Xf().Bof(5).Sheet(L"Data").Eof().Bof(16).Eof();
        cases.push_back({"a first record that is no BOF", f});
    }
    {
        pocket::File f;
        f.Bof(5).Xf().Sheet(L"Data").Eof().Bof(16).Eof();
        // Goes in just before the final EOF, inside the sheet. Without a length the reader cannot
        // tell where the next record begins, so it must give up.
        f.bytes.insert(f.bytes.end() - 1, 77);  // a type the table does not name
        cases.push_back({"an unknown record type", f});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(pocket::Read(c.file.bytes), 0) << c.what;
        // The result and the code are both checked: a read that returns 0 without setting an error
        // would tell the user nothing.
        EXPECT_EQ(g_errorState.code, kErrFileRead) << c.what;
    }
    pocket::File old;
    // An old version must be reported as such and not as a damaged file, although this file has no
    // sheet either.
    old.Bof(5, 1).Eof();
    EXPECT_EQ(pocket::Read(old.bytes), 0);
    EXPECT_EQ(g_errorState.code, kErrPxl10);
    ClearError();
}

TEST(PocketExcelTest, FileCutAtAnyOffsetGivesTheDamagedFileError) {
    ResetProgramState();
    ASSERT_TRUE(CreateWorkbook(2, kFileTypePocketExcel));
    Sheet& sheet = *g_workbook->sheets[0];
    Cell cell;
    cell.value.SetNumber(42.0);
    sheet.SetCell(0, 0, cell);
    Cell text;
    ASSERT_GE(CellValue::SetString(text.value, L"seven"), 0);
    sheet.SetCell(1, 2, text);
    ASSERT_TRUE(g_workbook->definedNames);
    pocket::Bytes bytes = pocket::Written();
    ASSERT_GT(bytes.size(), 50u);
    // The uncut file must read first; otherwise the failures expected in the loop would prove
    // nothing about the cuts.
    ASSERT_EQ(pocket::Read(bytes), 1) << "the whole file reads";
    EXPECT_EQ(g_workbook->GetSheetCount(), 2);
    // Runs from an empty file up to one that lacks just its last byte. Since EOF is a single byte,
    // that last cut loses no cell data and must still be an error.
    for (size_t length = 0; length < bytes.size(); ++length) {
        pocket::Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_EQ(pocket::Read(cut), 0) << "cut at " << length;
        EXPECT_EQ(g_errorState.code, kErrFileRead) << "cut at " << length;
    }
    ClearError();
}

// --- The task sheet ----------------------------------------------------------------------

namespace {

// A cell as the task sheet writer hands it out, with a copy of its text so that it can be checked
// after the callback has returned.
struct SheetCell {
    int32_t row, column;
    std::wstring text;
};

// The callback for WriteTaskSheetCells; context must point to a std::vector<SheetCell>, which gets
// the cells in the order they are written.
void Collect(void* context, int32_t row, int32_t column, const wchar_t* text) {
    static_cast<std::vector<SheetCell>*>(context)->push_back({row, column, text});
}

// Three workbook tasks: a 600-character source run from a menu item, one
// with an empty source on taps in Sheet1!B2, and one run on new values.
void AddTasks(Workbook& book) {
    std::wstring longSource(600, L'x');
    // Puts a digit at each 50th character, 0 to 9 and then 0 and 1 for the 12 places, so that the
    // pieces of the split source are not all alike.
    for (int i = 0; i < 600; i += 50) longSource[static_cast<size_t>(i)] = static_cast<wchar_t>(L'0' + i / 50 % 10);
    TaskTable& tasks = *book.tasks;
    int32_t first = tasks.AddTask(L"Long", longSource.c_str());
    ASSERT_GE(first, 0);
    tasks[first].runOn = kTaskRunOnMenuItem;
    tasks[first].menuText = WorkbookAllocStringBuffer(L"Do it");
    std::wcscpy(tasks[first].menuText, L"Do it");
    int32_t empty = tasks.AddTask(L"Empty", L"");
    ASSERT_GE(empty, 0);
    tasks[empty].runOn = kTaskRunOnTap;
    // The references name Sheet1 and Sheet2, so the workbook passed in must have those sheets; the
    // tests create three.
    ASSERT_TRUE(ParseReferenceText(L"Sheet1!$B$2", tasks[empty].reference, nullptr));
    int32_t last = tasks.AddTask(L"Last", L"Beep");
    ASSERT_GE(last, 0);
    tasks[last].runOn = kTaskRunOnNewValue;
    ASSERT_TRUE(ParseReferenceText(L"Sheet2!$A$1:$B$3", tasks[last].reference, nullptr));
}

// Checks that the three tasks of AddTasks are back in the same order. how names the file form in
// the messages. A failed ASSERT leaves this helper alone, and the calling test goes on.
void ExpectTasksBack(const Workbook& book, const char* how) {
    ASSERT_TRUE(book.tasks) << how;
    std::vector<const Task*> own;
    for (const Task& task : *book.tasks)
        if (!task.global) own.push_back(&task);
    ASSERT_EQ(own.size(), 3u) << how;
    EXPECT_STREQ(own[0]->name, L"Long") << how;
    ASSERT_TRUE(own[0]->source) << how;
    EXPECT_EQ(std::wcslen(own[0]->source), 600u) << how;
    EXPECT_EQ(own[0]->runOn, kTaskRunOnMenuItem) << how;
    ASSERT_TRUE(own[0]->menuText) << how;
    EXPECT_STREQ(own[0]->menuText, L"Do it") << how;
    EXPECT_STREQ(own[1]->name, L"Empty") << how;
    // An empty source may come back as a null pointer or as an empty text; both count as the same.
    EXPECT_TRUE(!own[1]->source || !own[1]->source[0]) << how;
    EXPECT_EQ(own[1]->runOn, kTaskRunOnTap) << how;
    wchar_t text[kSheetRefTextCapacity];
    own[1]->reference.ToText(text, kSheetRefTextCapacity, true);
    EXPECT_STREQ(text, L"Sheet1!$B$2") << how;
    EXPECT_STREQ(own[2]->name, L"Last") << how;
    ASSERT_TRUE(own[2]->source) << how;
    EXPECT_STREQ(own[2]->source, L"Beep") << how;
    EXPECT_EQ(own[2]->runOn, kTaskRunOnNewValue) << how;
    own[2]->reference.ToText(text, kSheetRefTextCapacity, true);
    EXPECT_STREQ(text, L"Sheet2!$A$1:$B$3") << how;
}

}  // namespace

TEST(TaskSheetTest, LongSourceTakesThreeRowsAndEmptySourceStillTakesItsRow) {
    ResetProgramState();
    ASSERT_TRUE(CreateWorkbook(3, kFileTypeExcel97));
    AddTasks(*g_workbook);
    std::vector<SheetCell> cells;
    WriteTaskSheetCells(*g_workbook, Collect, &cells);
    std::vector<std::pair<int32_t, int32_t>> places;
    for (const SheetCell& cell : cells)
        if (cell.row > 0) places.push_back({cell.row, cell.column});
    // Long: rows 4-6 (source 250, 250, 100); Empty: row 7; Last: row 8.
    std::vector<std::pair<int32_t, int32_t>> expected = {{4, 0}, {4, 1}, {4, 2}, {4, 5}, {5, 5}, {6, 5},
                                                         {7, 0}, {7, 1}, {7, 2}, {8, 0}, {8, 1}, {8, 2}, {8, 5}};
    // Rows 5 and 6 have a cell in column 5 alone, which marks them as more source for the task
    // above. The empty source leaves out column 5 in row 7, but the task keeps its row, or it
    // would be lost on reading.
    EXPECT_EQ(places, expected);
    ASSERT_GE(cells.size(), 7u);
    EXPECT_EQ(cells[0].text, L"Velmo import/export internal data - do not modify this sheet!");
    EXPECT_EQ(cells[4].text.size(), 250u);
    EXPECT_EQ(cells[6].text.size(), 100u);
    // The indexes count the notice as cell 0, so Long has cells 1 to 6, Empty 7 to 9 and Last
    // starts at 10. Cells 2, 8 and 11 are thus the column 1 codes for menu item, tap and new
    // value.
    EXPECT_EQ(cells[2].text, L"m.");
    EXPECT_EQ(cells[8].text, L"tt");
    EXPECT_EQ(cells[11].text, L"e.");
}

TEST(TaskSheetTest, TasksTravelThroughExcelAndPocketExcelFiles) {
    for (int32_t fileType : {kFileTypeExcel97, kFileTypeExcel95, kFileTypePocketExcel}) {
        ResetProgramState();
        ASSERT_TRUE(CreateWorkbook(3, fileType));
        AddTasks(*g_workbook);
        MemoryStream stream;
        if (fileType == kFileTypePocketExcel)
            WritePocketExcelWorkbook(*g_workbook, stream, fileType);
        else
            WriteExcelWorkbook(*g_workbook, stream, fileType);
        ASSERT_FALSE(ErrorPending());
        if (fileType != kFileTypePocketExcel) {
            // The task sheet is the last BOUNDSHEET, and it points at a BOF.
            std::vector<Record> records = SplitRecords(stream);
            std::vector<uint32_t> bounds;
            std::vector<uint32_t> bofs;
            for (const Record& record : records) {
                // The position of the sheet is the first 4 bytes of the record, low word first.
                if (record.type == kBiffBoundSheet)
                    bounds.push_back(static_cast<uint32_t>(record.U16(0) | record.U16(2) << 16));
                if (record.type == kBiffBof) bofs.push_back(record.offset);
            }
            // The three sheets of the workbook and the task sheet.
            ASSERT_EQ(bounds.size(), 4u);
            for (uint32_t at : bounds) EXPECT_NE(std::find(bofs.begin(), bofs.end(), at), bofs.end());
        }
        ASSERT_TRUE(CreateWorkbook(0, fileType));
        // Empties the new workbook's task table, so that the tasks found afterwards come from the
        // file.
        g_workbook->tasks->FreeAll();
        // Writing, and SplitRecords for the Excel forms, leave the stream at its end.
        stream.Seek(0);
        int32_t read = fileType == kFileTypePocketExcel ? ReadPocketExcelWorkbook(*g_workbook, stream, fileType)
                                                        : ReadExcelWorkbook(*g_workbook, stream, fileType);
        ASSERT_EQ(read, 1) << fileType;
        EXPECT_EQ(g_workbook->GetSheetCount(), 3) << "the task sheet is no sheet of the workbook";
        ExpectTasksBack(*g_workbook, fileType == kFileTypePocketExcel ? "pxl" : fileType == 6 ? "xls 95" : "xls 97");
        ClearError();
    }
}

TEST(TaskSheetTest, TaskColumnBeforeAnyTaskIsAnError) {
    ResetProgramState();
    ASSERT_TRUE(CreateWorkbook(1, kFileTypePocketExcel));
    TaskSheetReader reader(*g_workbook);
    // The notice in row 0 is accepted and starts no task, so the cell in row 5 has no task to
    // belong to and must fail rather than write into one that does not exist.
    EXPECT_TRUE(reader.Cell(0, 0, L"notice"));
    EXPECT_FALSE(reader.Cell(5, 4, L"Beep"));
    EXPECT_EQ(g_errorState.code, kErrFileRead);
    ClearError();
}

TEST_F(ExcelWorkbookWriterTest, ReferenceToAnotherBookIsWrittenAsItsResultInExcel95AndPocketExcel) {
    // =[book 1]Sheet1!A1, which the older forms cannot name.
    const uint8_t block[4 + 14] = {14, 0, 0, 0, kOpCellRef3D, 8, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kOpEnd};
    // The block starts with the length of what follows, 14 bytes from kOpCellRef3D to kOpEnd; the
    // size given to the pool counts the 4 length bytes too, 18 in all.
    int32_t slot = g_formulaPool->Add(block, sizeof block, 1);
    ASSERT_GE(slot, 0);
    FormulaNode* node = FormulaNode::Create(slot, CellPosition{0, 0, 0});
    ASSERT_NE(node, nullptr);
    // The result last worked out for the formula. It is what the older forms must store in place
    // of the reference.
    node->cachedValue.SetNumber(42.0);
    Cell cell;
    cell.value.SetFormula(node);
    First().SetCellWithRelease(0, 0, cell, true);
    {
        // The scope ends this capture before the next one starts, so each count covers one save
        // and each form has to tell the user once.
        MessageBoxCapture boxes;
        bool number = false, formula = false;
        for (const Record& record : Save(kFileTypeExcel95)) {
            if (record.type == kBiffFormula2 || record.type == kBiffFormula) formula = true;
            if (record.type == kBiffNumber && record.U16(0) == 0 && record.U16(2) == 0) {
                double value;
                // The value starts at offset 6 of the body, which need not be aligned for a
                // double, so its bytes are copied.
                std::memcpy(&value, record.body.data() + 6, 8);
                number = value == 42.0;
            }
        }
        EXPECT_TRUE(number);
        EXPECT_FALSE(formula) << "never turned into a reference to the workbook's own sheets";
        EXPECT_EQ(boxes.Messages().size(), 1u);
    }
    MessageBoxCapture boxes;
    pocket::Bytes bytes = pocket::Written();
    EXPECT_EQ(boxes.Messages().size(), 1u);
    ASSERT_EQ(pocket::Read(bytes), 1);
    // Read has replaced the fixture's workbook, so the cell is fetched through g_workbook and not
    // through First().
    const CellValue* value = g_workbook->sheets[0]->GetValuePtr(0, 0);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->type, kValueNumber) << "the Pocket Excel file holds the result";
    EXPECT_EQ(value->GetDouble(), 42.0);
}
