/*
 * Runs text and XML exchange through real files in a temporary folder. Import tests write raw
 * bytes, open them by path and compare the cells of the resulting workbook; export tests fill
 * cells, save under an extension and compare the bytes written. The extension picks the format in
 * both directions. The tests share g_workbook, which an open or a CreateWorkbook call sets up
 * anew, and g_errorState, whose code is printed when an open or save fails.
 */
#include "fileio/text_exchange.h"

#include <windows.h>

#include <string>
#include <vector>

#include "actions/workbook_lifetime.h"
#include "file_test_util.h"
#include "fileio/file_dispatch.h"
#include "fileio/stream.h"
#include "model/error_state.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "test_support.h"

namespace {

using namespace file_test;
using Grid2 = std::vector<std::vector<std::wstring>>;

class TextExchangeTest : public FileTest {
protected:
    TextExchangeTest() : FileTest(3) {}
    // Opens the bytes as a file of that extension, as File > Open does.
    void OpenBytes(const Bytes& bytes, const wchar_t* suffix) {
        // The helper returns void because ASSERT macros can only be used in such functions. A
        // failed ASSERT ends this helper but not the test that called it.
        std::wstring path = TempPath(suffix);
        WriteBytes(path, bytes);
        ASSERT_EQ(OpenDocumentFile(path.c_str()), 1) << g_errorState.code;
        ASSERT_FALSE(ErrorPending());
    }
    // The file that saving the workbook under the extension writes.
    Bytes SavedBytes(const wchar_t* suffix) {
        // Uses EXPECT instead of ASSERT because the function returns a value, so a failed save
        // still goes on to unlock and read.
        std::wstring path = TempPath(suffix);
        EXPECT_TRUE(SaveWorkbookAs(*g_workbook, path.c_str(), FileTypeFromExtension(path.c_str())))
            << g_errorState.code;
        g_workbook->UnlockFile();  // a save that names the document locks it
        // The read comes last, once the save is complete and the lock is released.
        return ReadBytes(path);
    }
};

// --- Import -------------------------------------------------------------------------

TEST_F(TextExchangeTest, DelimitedTextIsReadAsRfc4180HasIt) {
    // Cells are written in the notation that Grid returns: a leading apostrophe marks text, a bare
    // value is a number, and the word empty stands for a blank cell. So =1+2 is expected as '=1+2,
    // text and not a formula, while 1.5 has no apostrophe.
    const struct {
        const char* what;
        Bytes text;
        const wchar_t* suffix;
        Grid2 cells;
    } cases[] = {
        {"separator and doubled quotes inside quotes", "a,\"b,c\",\"x\"\"y\"\"z\"\r\n", L".csv",
         {{L"'a", L"'b,c", L"'x\"y\"z"}}},
        {"a quoted field keeps its line breaks", "\"one\r\ntwo\",x\r\nnext\r\n", L".csv",
         {{L"'one\r\ntwo", L"'x"}, {L"'next", L"empty"}}},
        {"an equals sign stays text, a number is a number", "=1+2,1.5\r\n", L".csv", {{L"'=1+2", L"1.5"}}},
        {"leading blanks go, trailing ones stay", "  a  , b\r\n", L".csv", {{L"'a  ", L"'b"}}},
        {"LF alone ends a line too", "a\nb\n", L".csv", {{L"'a"}, {L"'b"}}},
        {"a quote inside an unquoted field is a character", "ab\"c,d\r\n", L".csv", {{L"'ab\"c", L"'d"}}},
        {"text after the closing quote belongs to the field", "\"ab\"c,d\r\n", L".csv", {{L"'abc", L"'d"}}},
        {"empty fields keep their columns", ",\"\",x\r\n", L".csv", {{L"empty", L"empty", L"'x"}}},
        {"a quote left open ends with the file", "\"abc", L".csv", {{L"'abc"}}},
        {"tab separated: commas are text, quoted tabs stay", "a,b\t\"c\td\"\te\r\n", L".txt",
         {{L"'a,b", L"'c\td", L"'e"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenBytes(c.text, c.suffix);
        // The width comes from the first expected row, so shorter rows must be padded with empty
        // entries, as the row holding only next is.
        int32_t columns = static_cast<int32_t>(c.cells[0].size());
        EXPECT_EQ(Grid(static_cast<int32_t>(c.cells.size()), columns), c.cells);
        EXPECT_TRUE(g_workbook->IsUntitled());
    }
}

TEST_F(TextExchangeTest, FieldKeepsItsFirstThousandCharacters) {
    // 1500 characters exceed the field limit. The surplus must be consumed up to the comma, not
    // spilled into the next cell, so next still lands in the second column.
    Bytes text(1500, 'q');
    OpenBytes(text + ",next\r\n", L".csv");
    EXPECT_EQ(Grid(1, 2), (Grid2{{L"'" + std::wstring(kTextFieldLength, L'q'), L"'next"}}));
}

TEST_F(TextExchangeTest, FieldsOutsideTheSheetAreDropped) {
    Bytes line;
    // The 300 fields would need columns 0 to 299. The last used column must be the edge of the
    // sheet, and the open must still succeed.
    for (int i = 0; i < 300; ++i) line += "x,";
    line += "\r\n";
    OpenBytes(line, L".csv");
    EXPECT_EQ(Active().LastUsedColumnInRow(0), kLastColumn);
}

// Files written by Python's csv module (tests/data/text/make_fixtures.py):
// UTF-8 with its byte-order mark, and UTF-16.
TEST_F(TextExchangeTest, FilesWrittenByPythonImportCellForCell) {
    const Grid2 expected = {
        {L"'plain", L"'b\"c", L"'line one\r\nline two"},
        {L"'\x20AC 5", L"1.5", L"'a,b"},
        {L"empty", L"'last", L"empty"},
    };
    for (const char* name : {"python_utf8_bom.csv", "python_utf16.csv"}) {
        SCOPED_TRACE(name);
        std::wstring path = Widen(std::string(VELMO_SOURCE_DIR "/tests/data/text/") + name);
        ASSERT_EQ(OpenDocumentFile(path.c_str()), 1) << g_errorState.code;
        // A fourth row is requested to prove that the line end after the last record does not
        // produce another row of cells.
        EXPECT_EQ(Grid(4, 3), (Grid2{expected[0], expected[1], expected[2], {L"empty", L"empty", L"empty"}}));
    }
}

TEST_F(TextExchangeTest, TextWithoutAMarkIsReadInTheWorkbookCodePage) {
    // The euro sign and e acute of code page 1252, and the three UTF-8 bytes
    // of the euro sign, which without a mark are three characters.
    std::wstring path = TempPath(L".csv");
    WriteBytes(path, "\x80,\xE9,\xE2\x82\xAC\r\n");
    // The reader is called directly here because the code page has to be set on the workbook
    // before the bytes are decoded, and OpenDocumentFile takes only a path.
    Workbook& book = *g_workbook;
    book.codePage = 1252;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    {
        // The inner block destroys the stream before CloseHandle runs, so the stream never
        // outlives the handle it was given.
        FileStream stream(file);
        stream.AllocateBuffer();
        EXPECT_EQ(ReadDelimitedTextFormat(book, stream, kFileTypeCsv), 1);
    }
    CloseHandle(file);
    EXPECT_EQ(Grid(1, 3), (Grid2{{L"'\x20AC", L"'\x00E9", L"'\x00E2\x201A\x00AC"}}));
}

// --- Export ---------------------------------------------------------------------------

TEST_F(TextExchangeTest, ExportQuotesFieldsThatNeedItAndDoublesTheirQuotes) {
    // PutText and PutNumber take the column before the row, so 1, 2 is column B of the third row.
    Sheet& sheet = Active();
    PutText(sheet, 0, 0, L"a,b");
    PutText(sheet, 1, 0, L"say \"hi\"");
    PutText(sheet, 2, 0, L"two\r\nlines");
    PutText(sheet, 3, 0, L" lead");
    PutNumber(sheet, 4, 0, 12.5);
    PutText(sheet, 5, 0, L"tab\there");
    PutText(sheet, 1, 2, L"x");  // row 2 has no cells
    // A row ends at its last used cell and is not padded: the empty second row is a bare line end,
    // and the third is one separator followed by x.
    EXPECT_EQ(SavedBytes(L".csv"),
              Utf16(L"\xFEFF\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\",\" lead\",12.5,\"tab\there\"\r\n\r\n,x\r\n"));
    // With tabs as separators a,b needs no quotes, yet the text holding a tab is quoted in both
    // formats. The literal is split after \xFEFF because the hex escape would otherwise take in
    // the letter a as another digit.
    EXPECT_EQ(SavedBytes(L".txt"),
              Utf16(L"\xFEFF" L"a,b\t\"say \"\"hi\"\"\"\t\"two\r\nlines\"\t\" lead\"\t12.5\t\"tab\there\"\r\n\r\n\tx\r\n"));
}

TEST_F(TextExchangeTest, ExportReadsBackCellForCell) {
    const Grid2 cells = {
        {L"'\x20AC 5", L"'b\"c", L"'line one\r\nline two"},
        {L"' lead", L"'a,b", L"'tab\tin"},
    };
    for (const wchar_t* suffix : {L".csv", L".txt"}) {
        SCOPED_TRACE(Narrow(suffix));
        // Each round needs a fresh workbook, since the open at the end of the round before
        // replaced the document.
        ASSERT_TRUE(CreateWorkbook(1, kFileTypeNative));
        // Adding 1 skips the apostrophe of the Grid notation, so the same table serves as input
        // and as expected result. The leading blank of the fourth text survives only if the export
        // quotes it, because import drops blanks before an unquoted field.
        for (int32_t r = 0; r < 2; ++r)
            for (int32_t c = 0; c < 3; ++c) PutText(Active(), c, r, cells[r][c].c_str() + 1);
        std::wstring path = TempPath(suffix);
        ASSERT_TRUE(SaveWorkbookAs(*g_workbook, path.c_str(), FileTypeFromExtension(suffix)));
        ASSERT_EQ(OpenDocumentFile(path.c_str()), 1);
        EXPECT_EQ(Grid(2, 3), cells);
    }
}

// --- XML -------------------------------------------------------------------------------

TEST(XmlNameTest, TextsBecomeValidNames) {
    // A character not allowed in a name becomes an underscore, while a digit or hyphen that is
    // only barred from first place is kept behind an added one: 2nd gives _2nd. Empty text gives a
    // single underscore, so a name is never empty. The multiplication sign U+00D7 is replaced
    // although it sits among accented letters in the code chart.
    const struct {
        const wchar_t* text;
        const wchar_t* name;
    } cases[] = {
        {L"My Sheet", L"My_Sheet"}, {L"A&B", L"A_B"},     {L"2nd", L"_2nd"},   {L"", L"_"},
        {L"a-b.c_d", L"a-b.c_d"},   {L"-x", L"_-x"},      {L"x:y<z>", L"x_y_z_"}, {L"Gr\x00F6\x00DF" L"e", L"Gr\x00F6\x00DF" L"e"},
        {L"a\x00D7" L"b", L"a_b"},  {L"_ok", L"_ok"},
    };
    for (const auto& c : cases) {
        wchar_t name[64];
        MakeXmlName(c.text, name, 64);
        EXPECT_EQ(std::wstring(name), c.name) << Narrow(c.text);
    }
}

TEST_F(TextExchangeTest, XmlExportWritesTheRowsOfTheFirstSheetEscaped) {
    Workbook& book = *g_workbook;
    ASSERT_TRUE(book.RenameSheet(0, L"My Sheet"));
    // The first row supplies the element names and each later row becomes one element named after
    // the sheet.
    Sheet& first = *book.sheets[0];
    PutText(first, 0, 0, L"A&B");
    PutText(first, 1, 0, L"B");
    PutText(first, 3, 0, L"2nd");  // column C has no header: left out
    PutText(first, 0, 1, L"x<y");
    PutText(first, 1, 1, L"\"q\"&");
    PutText(first, 2, 1, L"dropped");
    PutNumber(first, 3, 1, 1.5);
    PutText(first, 0, 3, L"z\r\n");  // row 3 has no cells
    PutText(*book.sheets[1], 0, 0, L"not exported");
    // Another sheet is made active to show that the export takes the first sheet, not the active
    // one. The modified flag is set so that the last check can see the save leave it alone.
    book.SetActiveSheet(book.sheets[1]);
    book.SetModified(true);
    // The carriage return is written as &#13; because an XML parser turns a literal CR LF into a
    // plain LF, which would lose it on reading. A row without cells still gets its element, with
    // every named column empty.
    EXPECT_EQ(SavedBytes(L".xml"),
              Utf16(L"\xFEFF<QQ>\r\n"
                    L"<My_Sheet><A_B>x&lt;y</A_B><B>&quot;q&quot;&amp;</B><_2nd>1.5</_2nd></My_Sheet>\r\n"
                    L"<My_Sheet><A_B></A_B><B></B><_2nd></_2nd></My_Sheet>\r\n"
                    L"<My_Sheet><A_B>z&#13;\n</A_B><B></B><_2nd></_2nd></My_Sheet>\r\n"
                    L"</QQ>"));
    // An XML file is written, never read: an export, the document keeps its
    // type, stays untitled and modified.
    EXPECT_EQ(book.fileType, kFileTypeNative);
    EXPECT_TRUE(book.IsUntitled());
    EXPECT_EQ(book.modified, 1);
}

}  // namespace
