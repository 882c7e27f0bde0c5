/*
 * Checks the import and export of dBase III tables through the program's own open and save calls,
 * with real files in between. Import tests build the bytes of a table with MakeTable, damage them
 * where needed, open them and compare the resulting grid of cells. Export tests fill the active
 * sheet, save it and take the file apart with FieldsOf and RecordsOf. These two decode the bytes
 * themselves instead of using the importer, so a mistake shared by reader and writer would still
 * show. A failed open or save leaves its error pending, and the test then takes it with TakeError.
 */
#include "fileio/dbf_table.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "actions/workbook_lifetime.h"
#include "file_test_util.h"
#include "fileio/file_dispatch.h"
#include "fileio/stream.h"
#include "model/error_state.h"
#include "model/locale_settings.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/app.h"
#include "test_support.h"

namespace {

using namespace file_test;
using Grid2 = std::vector<std::vector<std::wstring>>;

// --- Tables as dBase III lays them out --------------------------------------------

struct FieldSpec {
    const char* name;
    char type;
    // The width in bytes within a record. MakeTable does not pad or check the record strings, so
    // the caller has to write them to these widths.
    int length;
    int decimals;
};

// Stores the low byte first and overwrites in place, so the bytes must already exist. The value 65
// in two bytes becomes 0x41 0x00.
void PutLe(Bytes& out, size_t at, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) out[at + i] = static_cast<char>(value >> (8 * i));
}
// Works from the highest byte down. The cast to an unsigned byte matters: a char of 0x80 or above
// could otherwise be sign-extended and fill the upper bits with ones.
uint32_t GetLe(const Bytes& in, size_t at, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(in[at + i]);
    return value;
}

// A table file: the header, the descriptors, 0x0D, the records (each with
// its deletion byte) and 0x1A. `count` is the record count the header states.
Bytes MakeTable(const std::vector<FieldSpec>& fields, const std::vector<std::string>& records, uint32_t count) {
    Bytes out(32, '\0');
    out[0] = 3;
    // The date of the table, with the year counted from 1900: 106, 3, 7 is 2006-03-07.
    out[1] = 106;
    out[2] = 3;
    out[3] = 7;
    // Starts at 1 for the deletion byte in front of each record.
    int recordLength = 1;
    for (const FieldSpec& f : fields) recordLength += f.length;
    // The count comes from the caller and not from records.size(), so a test can state more
    // records than the file holds.
    PutLe(out, 4, count, 4);
    // The header length covers the 32 fixed bytes, 32 for each field and the terminator; two
    // fields give 97. The records start at this offset.
    PutLe(out, 8, static_cast<uint32_t>(32 * fields.size() + 33), 2);
    PutLe(out, 10, static_cast<uint32_t>(recordLength), 2);
    for (const FieldSpec& f : fields) {
        Bytes descriptor(32, '\0');
        // The descriptor starts out as zeros, so a name shorter than 11 bytes ends in a zero byte.
        for (int i = 0; f.name[i] && i < 11; ++i) descriptor[i] = f.name[i];
        descriptor[11] = f.type;
        descriptor[16] = static_cast<char>(f.length);
        descriptor[17] = static_cast<char>(f.decimals);
        out += descriptor;
    }
    out += '\x0D';
    for (const std::string& record : records) out += record;
    out += '\x1A';
    return out;
}

struct WrittenField {
    std::string name;
    char type;
    int length;
    int decimals;
    bool operator==(const WrittenField&) const = default;
};

// GoogleTest finds this overload by argument lookup and prints a field as, say, "AMOUNT N 12.2"
// when a comparison fails.
void PrintTo(const WrittenField& f, std::ostream* os) {
    *os << f.name << " " << f.type << " " << f.length << "." << f.decimals;
}

// The descriptors of a written table, read as the layout says.
std::vector<WrittenField> FieldsOf(const Bytes& table) {
    std::vector<WrittenField> fields;
    if (table.size() < 33) return fields;
    uint32_t headerLength = GetLe(table, 8, 2);
    // With one field the header length is 65: the descriptor at 32 ends at 64 and is read, while
    // one at 64 would end at 96 and is not. The name is built from a C string, so it stops at its
    // first zero byte.
    for (size_t at = 32; at + 32 <= headerLength && at < table.size() && table[at] != '\x0D'; at += 32)
        fields.push_back({std::string(table.c_str() + at), table[at + 11], static_cast<uint8_t>(table[at + 16]),
                          static_cast<uint8_t>(table[at + 17])});
    return fields;
}

// The records of a written table, each without its deletion byte; empty
// (and a failure) when the file does not hold what its header says.
std::vector<std::string> RecordsOf(const Bytes& table) {
    std::vector<std::string> records;
    if (table.size() < 32) return records;
    uint32_t count = GetLe(table, 4, 4), headerLength = GetLe(table, 8, 2), length = GetLe(table, 10, 2);
    // The size must match exactly: header, records and one byte for the closing 0x1A. A table
    // without fields or records has 33 + 0 + 1 = 34 bytes.
    if (table.size() != headerLength + static_cast<size_t>(count) * length + 1 || table.back() != '\x1A') {
        ADD_FAILURE() << "a table of " << count << " records of " << length << " bytes after " << headerLength
                      << " holds " << table.size() << " bytes";
        return records;
    }
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(table[headerLength + i * length], ' ') << "record " << i << " is live";
        records.push_back(table.substr(headerLength + i * length + 1, length - 1));
    }
    return records;
}

class DbfTest : public FileTest {
protected:
    DbfTest() : FileTest(1) {}
    // Hides the base's function of the same name, so the temporary files of these tests end in
    // .dbf.
    std::wstring TempPath() { return FileTest::TempPath(L".dbf"); }
    // Opens the bytes as a ".dbf" file; the reader's result, the error left
    // pending for the caller.
    int32_t OpenTable(const Bytes& bytes) {
        std::wstring path = TempPath();
        WriteBytes(path, bytes);
        return OpenDocumentFile(path.c_str());
    }
    // The active sheet exported as a table.
    Bytes Exported() {
        std::wstring path = TempPath();
        // A failed save is recorded, but the function still goes on to read the path.
        EXPECT_TRUE(SaveWorkbookAs(*g_workbook, path.c_str(), kFileTypeDbf)) << g_errorState.code;
        return ReadBytes(path);
    }
    // The serial is a count of days from 1899-12-30. It is stored as a date value, because a plain
    // number would be exported as a numeric field.
    static void PutDate(Sheet& sheet, int32_t column, int32_t row, double serial) {
        Cell cell;
        cell.value.SetDateTime(serial);
        sheet.SetCell(column, row, cell);
    }
    static void PutLogical(Sheet& sheet, int32_t column, int32_t row, bool value) {
        Cell cell;
        cell.value.SetLogical(value);
        sheet.SetCell(column, row, cell);
    }
};

// --- Import ---------------------------------------------------------------------------

TEST_F(DbfTest, FieldsImportByTheirTypesAndDeletedRecordsAreLeftOut) {
    // 2006-03-07 is serial 38783 (days from 1899-12-30).
    Bytes table = MakeTable({{"NAME", 'C', 6, 0}, {"AMOUNT", 'N', 6, 2}, {"RATE", 'F', 5, 1}, {"WHEN", 'D', 8, 0},
                             {"OK", 'L', 1, 0}},
                            {
                                // deletion, NAME, AMOUNT, RATE, WHEN, OK
                                " " "Ann   " " 12.50" "  0.5" "20060307" "1",
                                "*" "Gone  " "  1.00" "  1.0" "20060307" "T",
                                " " "Bob   " "abc   " "  x.y" "NotADate" "?",
                                " " "      " "    -3" "  1e2" "        " " ",
                                " " "Cy    " "     7" "    1" "20060230" "y",
                            },
                            5);
    ASSERT_EQ(OpenTable(table), 1) << g_errorState.code;
    // The deleted record leaves no gap, so Bob follows Ann directly. Numbers and dates that cannot
    // be read, 2006-02-30 among them, leave their cells empty. In the logical field "y" gives
    // TRUE, "1" and "?" give FALSE, and a blank leaves the cell empty.
    EXPECT_EQ(Grid(6, 5), (Grid2{
                              {L"'NAME", L"'AMOUNT", L"'RATE", L"'WHEN", L"'OK"},
                              {L"'Ann", L"12.5", L"0.5", L"date 38783", L"FALSE"},
                              {L"'Bob", L"empty", L"empty", L"empty", L"FALSE"},
                              {L"empty", L"-3", L"100", L"empty", L"empty"},
                              {L"'Cy", L"7", L"1", L"empty", L"TRUE"},
                              {L"empty", L"empty", L"empty", L"empty", L"empty"},
                          }));
    // Row 3 comes from the record with the blank name; its first value is the -3 in column 1.
    ASSERT_NE(Active().GetRow(3), nullptr);
    EXPECT_EQ(Active().GetRow(3)->firstColumn, 1) << "a record whose first field is blank starts at its first value";
    EXPECT_TRUE(g_workbook->IsUntitled());
    EXPECT_EQ(Active().columns.GetWidth(3), 2560) << "a date column is ten characters wide";
}

TEST_F(DbfTest, RecordsFillTheRowsBelowTheNamesUpToTheLastRow) {
    std::vector<std::string> records;
    char record[8];
    // More records than the sheet has rows below the names. Record i lands in row i, so the last
    // row shows 65535, and the open succeeds although the rest does not fit.
    for (int i = 1; i <= 65600; ++i) {
        std::snprintf(record, sizeof record, " %5d", i);
        records.push_back(record);
    }
    ASSERT_EQ(OpenTable(MakeTable({{"I", 'N', 5, 0}}, records, 65600)), 1) << g_errorState.code;
    EXPECT_EQ(Active().LastUsedRow(0), kLastRow);
    EXPECT_EQ(ShowCellValue(*Active().GetValuePtr(0, kLastRow)), L"65535");
}

TEST_F(DbfTest, NumbersReadTheirPointAsTheRegionalDecimalSeparator) {
    // The separators are chosen to collide with the file's format: the point, which the table uses
    // for decimals, is the thousands separator here. Read by the regional rules alone, 1.250 could
    // turn into 1250.
    LocaleSource comma;
    comma.decimal = L",";
    comma.thousands = L".";
    comma.list = L";";
    LocaleSettings::Apply(comma);
    ASSERT_EQ(OpenTable(MakeTable({{"N", 'N', 8, 3}, {"F", 'F', 8, 2}}, {"    1.250 1234.50"}, 1)), 1);
    EXPECT_EQ(Grid(2, 2), (Grid2{{L"'N", L"'F"}, {L"1.25", L"1234.5"}}));
}

TEST_F(DbfTest, DamagedTablesFailWithAReadErrorOrImportWhatIsSound) {
    Bytes sound = MakeTable({{"A", 'C', 3, 0}}, {" abc", " def"}, 2);
    // The header says three records; the file holds two.
    EXPECT_EQ(OpenTable(MakeTable({{"A", 'C', 3, 0}}, {" abc", " def"}, 3)), 0);
    EXPECT_EQ(TakeError(), kErrFileRead);
    EXPECT_EQ(g_workbook->GetSheetCount(), 3) << "a failed open leaves a new document";
    // Cut inside the second record, inside the descriptors, inside the header.
    for (size_t length : {sound.size() - 4, size_t{40}, size_t{20}, size_t{0}}) {
        // The sound table has 74 bytes: 65 of header, two records of 4 and the 0x1A. Size minus 4
        // is 70, which leaves one byte of the second record; 40 falls in the descriptor and 20 in
        // the fixed part.
        EXPECT_EQ(OpenTable(sound.substr(0, length)), 0) << length;
        EXPECT_EQ(TakeError(), kErrFileRead) << length;
    }
    // A header length too short for the header itself.
    Bytes broken = sound;
    PutLe(broken, 8, 20, 2);
    EXPECT_EQ(OpenTable(broken), 0);
    EXPECT_EQ(TakeError(), kErrFileRead);
    // A record length below the fields' lengths: the records are as long as
    // the fields make them.
    Bytes shortRecord = sound;
    // The fields need 1 + 3 = 4 bytes a record. Stepping by the stated 2 would take the second
    // record from the middle of the first.
    PutLe(shortRecord, 10, 2, 2);
    ASSERT_EQ(OpenTable(shortRecord), 1) << g_errorState.code;
    EXPECT_EQ(Grid(3, 1), (Grid2{{L"'A"}, {L"'abc"}, {L"'def"}}));
}

TEST_F(DbfTest, DescriptorsEndAtTheTerminatorTheHeaderEndOrAfter128) {
    // 200 descriptors: the first 128 are the fields.
    std::vector<FieldSpec> many(200, FieldSpec{"F", 'C', 1, 0});
    Bytes table = MakeTable(many, {}, 0);
    ASSERT_EQ(OpenTable(table), 1) << g_errorState.code;
    // There are no records, so the row of names alone shows how many descriptors became fields.
    EXPECT_EQ(Active().LastUsedColumnInRow(0), kDbfMaxFields - 1);
    // A header length that ends the descriptors before the terminator.
    Bytes cut = MakeTable({{"A", 'C', 1, 0}, {"B", 'C', 1, 0}}, {" xy"}, 1);
    PutLe(cut, 8, 64, 2);  // one descriptor; the records start at 64
    // The whole header has 97 bytes. Taking out the 33 from offset 64 on moves the record to 64,
    // where the changed header length says it starts.
    cut.erase(64, 33);     // where the second descriptor and the terminator were
    ASSERT_EQ(OpenTable(cut), 1) << g_errorState.code;
    // The record still carries its "y", but no field claims it any more, so the second column
    // stays empty.
    EXPECT_EQ(Grid(2, 2), (Grid2{{L"'A", L"empty"}, {L"'x", L"empty"}}));
}

TEST_F(DbfTest, TablesWrittenElsewhereImportOrFailWithAClearError) {
    std::string fixtures = SharedFixturesDir();
    // Without the shared fixture directory the test is skipped and does not fail.
    if (fixtures.empty()) GTEST_SKIP() << "no shared fixtures at " << VELMO_SHARED_FIXTURES;
    const struct {
        const char* file;
        int32_t rows;     // header row included
        int32_t columns;
        const wchar_t* a2;  // the first record's first field
    } cases[] = {
        {"people.dbf", 3, 2, L"'Alice"},  // one of its three records is deleted
        {"stations.dbf", 87, 4, nullptr},
        {"stations_with_deleted.dbf", 6, 4, L"'Franconia-Springfield"},
        {"contain_null_padded_numeric.dbf", 2, 1, L"1234"},
        {"cp850.dbf", 2, 1, nullptr},
        {"dbase_03.dbf", 15, 31, L"'0507121"},
        {"continents.dbf", 8, 1, L"'North America"},
        {"hostile/zero_field_count.dbf", 2, 17, L"1"},
        {"hostile/no_header_terminator.dbf", 8, 1, L"'North America"},
        {"hostile/field_length.dbf", 2, 13, L"'LC"},
        {"hostile/index_out_of_bounds.dbf", 2, 14, nullptr},
        {"hostile/invalid_value.dbf", 3, 2, L"'Alice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::wstring path = Widen(fixtures + "/dbf/" + c.file);
        // The files under hostile/ must open as well, with the rows and columns given in the list.
        ASSERT_EQ(OpenDocumentFile(path.c_str()), 1) << g_errorState.code;
        Sheet& sheet = Active();
        EXPECT_EQ(sheet.LastUsedColumnInRow(0), c.columns - 1);
        EXPECT_EQ(sheet.LastUsedRow(-1), c.rows - 1);
        // A null a2 means that the first value of this file is not compared.
        if (c.a2) {
            EXPECT_EQ(Grid(2, 1)[1][0], c.a2);
        }
    }
    // The dates of the two live people, and the date that is not one.
    ASSERT_EQ(OpenDocumentFile(Widen(fixtures + "/dbf/people.dbf").c_str()), 1);
    // Serial 31837 is 1987-03-01 and 29537 is 1980-11-12.
    EXPECT_EQ(Grid(3, 2), (Grid2{{L"'NAME", L"'BIRTHDATE"}, {L"'Alice", L"date 31837"}, {L"'Bob", L"date 29537"}}));
    ASSERT_EQ(OpenDocumentFile(Widen(fixtures + "/dbf/hostile/invalid_value.dbf").c_str()), 1);
    EXPECT_EQ(Grid(3, 2)[1], (std::vector<std::wstring>{L"'Alice", L"empty"}));
}

// --- Export ---------------------------------------------------------------------------

TEST_F(DbfTest, FieldNamesBeginWithALetterAndAreUnique) {
    Sheet& sheet = Active();
    const wchar_t* headers[] = {L"first name", L"2nd", L"X", L"X", L" b ", L"abcdefghijkl", L"Gr\x00F6\x00DF" L"e",
                                L"X_D"};
    for (int32_t c = 0; c < 8; ++c) PutText(sheet, c, 0, headers[c]);
    PutText(sheet, 8, 0, L"hidden");
    // The ninth column has a name but is hidden, so eight names are expected below.
    sheet.columns.SetHidden(8, 8, true);  // makes no field
    std::vector<std::string> names;
    for (const WrittenField& f : FieldsOf(Exported())) names.push_back(f.name);
    // Names are in capitals, at most ten characters long, with a space inside turned into an
    // underscore. "2nd" begins with a digit and gives way to its column letter, B. A name already
    // taken gets its column letter as a suffix: the second X in column D becomes X_D, " b " in
    // column E becomes B_E, and the X_D in column H becomes X_D_H.
    EXPECT_EQ(names, (std::vector<std::string>{"FIRST_NAME", "B", "X", "X_D", "B_E", "ABCDEFGHIJ", "G", "X_D_H"}));
}

TEST_F(DbfTest, FieldTypesAndSizesHoldEveryValueWhole) {
    Sheet& sheet = Active();
    // Columns of the default width are 64 pixels wide: 64 / 8 + 4 = 12
    // characters.
    ASSERT_EQ(sheet.GetColumnWidthPixels(0, g_app.pixelsPerWidthUnit), 64);
    const wchar_t* headers[] = {L"Amount", L"Big", L"Mixed", L"Note", L"Day", L"Flag"};
    for (int32_t c = 0; c < 6; ++c) PutText(sheet, c, 0, headers[c]);
    // At 300 characters the text exceeds the 254 that the exported field holds, so its end is cut
    // off.
    std::wstring longText(300, L'n');
    longText[0] = L'L';
    PutNumber(sheet, 0, 1, 12.25);
    // Fifteen digits do not fit the 12 characters that the column width suggests, so the field
    // grows to 15.
    PutNumber(sheet, 1, 1, 123456789012345.0);
    PutNumber(sheet, 2, 1, 12.5);
    PutText(sheet, 3, 1, longText.c_str());
    PutDate(sheet, 4, 1, 38783);  // 2006-03-07
    PutLogical(sheet, 5, 1, true);
    // The 12.25 above gives the field two decimals, so this value is written as -1.50.
    PutNumber(sheet, 0, 2, -1.5);
    PutNumber(sheet, 1, 2, 7);
    PutText(sheet, 2, 2, L"abc");  // the column changes type: text
    PutText(sheet, 3, 2, L" short");
    PutLogical(sheet, 5, 2, false);
    Bytes table = Exported();
    EXPECT_EQ(FieldsOf(table), (std::vector<WrittenField>{{"AMOUNT", 'N', 12, 2},
                                                          {"BIG", 'N', 15, 0},
                                                          {"MIXED", 'C', 12, 0},
                                                          {"NOTE", 'C', 254, 0},
                                                          {"DAY", 'D', 8, 0},
                                                          {"FLAG", 'L', 1, 0}}));
    std::string note(longText.begin(), longText.begin() + 254);
    // Numbers stand at the right of their field and text at the left, including the 12.5 of the
    // mixed column. The missing date of the second record becomes eight blanks, and the leading
    // space of " short" is kept.
    EXPECT_EQ(RecordsOf(table),
              (std::vector<std::string>{
                  "       12.25123456789012345" "12.5        " + note + "20060307" "T",
                  "       -1.50" + std::string(14, ' ') + "7" "abc         " " short" + std::string(248, ' ') +
                      "        " "F",
              }));
    // The header's year counts from 1900.
    SYSTEMTIME today;
    GetLocalTime(&today);
    EXPECT_EQ(static_cast<uint8_t>(table[1]), today.wYear - 1900);
    EXPECT_EQ(static_cast<uint8_t>(table[0]), 3);
}

TEST_F(DbfTest, NumberThatNoFieldCanHoldIsRefusedAndNothingIsWritten) {
    const struct {
        const char* what;
        double number;
    } cases[] = {
        {"21 digits before the point", 1e20},
        {"20 decimals", 1e-20},
        {"16 decimals", 1.5e-15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(CreateWorkbook(1, kFileTypeNative));
        PutText(Active(), 0, 0, L"N");
        // The first value would fit a field, so the refusal has to come from the second one.
        PutNumber(Active(), 0, 1, 0.5);
        PutNumber(Active(), 0, 2, c.number);
        std::wstring path = TempPath();
        // The file already exists with known contents, so the check below can tell a refused save
        // from one that emptied or replaced the file.
        WriteBytes(path, "previous");
        EXPECT_FALSE(SaveWorkbookAs(*g_workbook, path.c_str(), kFileTypeDbf));
        EXPECT_EQ(TakeError(), kErrNumberOutOfBounds);
        EXPECT_EQ(ReadBytes(path), "previous");
    }
    // Fifteen decimals fit, and a column whose values need more decimals
    // than the first one shows gets them all.
    ASSERT_TRUE(CreateWorkbook(1, kFileTypeNative));
    PutText(Active(), 0, 0, L"N");
    PutNumber(Active(), 0, 1, 0.5);
    PutNumber(Active(), 0, 2, 0.123456789012345);
    Bytes table = Exported();
    // The width of 17 is the zero, the point and fifteen decimals. The 0.5 is padded with zeros to
    // the same number of decimals.
    EXPECT_EQ(FieldsOf(table), (std::vector<WrittenField>{{"N", 'N', 17, 15}}));
    EXPECT_EQ(RecordsOf(table), (std::vector<std::string>{"0.500000000000000", "0.123456789012345"}));
}

TEST_F(DbfTest, EmptySheetAndHeaderOnlyGiveValidTablesWithoutRecords) {
    Bytes empty = Exported();
    // 32 fixed bytes, the terminator and the 0x1A. The record length is still 1, because the
    // deletion byte is counted without any fields.
    EXPECT_EQ(empty.size(), 34u);
    EXPECT_EQ(GetLe(empty, 4, 4), 0u);
    EXPECT_EQ(GetLe(empty, 8, 2), 33u);
    EXPECT_EQ(GetLe(empty, 10, 2), 1u);
    EXPECT_EQ(empty.substr(32), "\x0D\x1A");
    EXPECT_TRUE(RecordsOf(empty).empty());
    ASSERT_EQ(OpenTable(empty), 1) << g_errorState.code;
    // A last used row of -1 means that the sheet holds nothing.
    EXPECT_EQ(Active().LastUsedRow(-1), -1);

    // The name stands in B4, away from the corner. Column A makes no field, the first used row
    // supplies the names, and a column without values becomes a text field of the default width.
    PutText(Active(), 1, 3, L"Only");
    Bytes header = Exported();
    EXPECT_EQ(FieldsOf(header), (std::vector<WrittenField>{{"ONLY", 'C', 12, 0}}));
    EXPECT_TRUE(RecordsOf(header).empty());
}

TEST_F(DbfTest, ExportReadsBackAsTheSameValues) {
    Sheet& sheet = Active();
    PutText(sheet, 0, 0, L"Text");
    PutText(sheet, 1, 0, L"Number");
    PutText(sheet, 2, 0, L"Date");
    PutText(sheet, 3, 0, L"Flag");
    PutText(sheet, 0, 1, L"cafe au lait");
    PutNumber(sheet, 1, 1, 2.5);
    PutDate(sheet, 2, 1, 38783);
    PutLogical(sheet, 3, 1, true);
    // Row 2 stays empty on purpose. It has to be written as a blank record, or this value would
    // come back one row higher.
    PutNumber(sheet, 1, 3, -0.75);  // row 3 has no text, date or flag
    std::wstring path = TempPath();
    ASSERT_TRUE(SaveWorkbookAs(*g_workbook, path.c_str(), kFileTypeDbf)) << g_errorState.code;
    ASSERT_EQ(OpenDocumentFile(path.c_str()), 1) << g_errorState.code;
    // The names come back in capitals, while the text in the records keeps its case.
    EXPECT_EQ(Grid(4, 4), (Grid2{{L"'TEXT", L"'NUMBER", L"'DATE", L"'FLAG"},
                                 {L"'cafe au lait", L"2.5", L"date 38783", L"TRUE"},
                                 {L"empty", L"empty", L"empty", L"empty"},
                                 {L"empty", L"-0.75", L"empty", L"empty"}}));
}

TEST_F(DbfTest, WriteThatFailsIsReportedAndKeepsThePreviousFile) {
    Sheet& sheet = Active();
    PutText(sheet, 0, 0, L"N");
    // Each record takes at least a deletion byte and, for most rows, four digits, so the table far
    // exceeds the 1000 bytes of room set below and the write fails partway.
    for (int32_t r = 1; r <= 2000; ++r) PutNumber(sheet, 0, r, r);
    std::wstring path = TempPath();
    WriteBytes(path, "previous");
    SetDiskRoom(1000);
    EXPECT_FALSE(SaveWorkbookAs(*g_workbook, path.c_str(), kFileTypeDbf));
    EXPECT_EQ(TakeError(), kErrDiskFull);
    // Lifts the limit again, so that it does not reach into later tests.
    SetDiskRoom(-1);
    EXPECT_EQ(ReadBytes(path), "previous");
}

}  // namespace
