#include "model/external_books.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>

#include "fileio/file_dispatch.h"
#include "fileio/native_format.h"
#include "fileio/stream.h"
#include "formula/compiler.h"
#include "model/cell_input.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"
#include "model/workbook.h"
#include "test_support.h"

namespace {

// A private folder under the temporary path, removed with its files.
class LinkFolder {
public:
    LinkFolder() {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        static int serial = 0;
        wchar_t name[MAX_PATH];
        swprintf(name, MAX_PATH, L"%lsvelmo_links_%lu_%d\\", base, GetCurrentProcessId(), ++serial);
        folder_ = name;
        CreateDirectoryW(folder_.c_str(), nullptr);
    }
    ~LinkFolder() {
        for (const wchar_t* file : {L"prices.vlm", L"book.vlm"}) DeleteFileW(Path(file).c_str());
        RemoveDirectoryW(folder_.c_str());
    }
    const std::wstring& Folder() const { return folder_; }
    std::wstring Path(const wchar_t* name) const { return folder_ + name; }

private:
    std::wstring folder_;
};

class ExternalBooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        InstallFormulaCompiler();
        InstallWorkbookLexerHooks();
    }
    void TearDown() override {
        book_.reset();
        ResetProgramState();
    }

    Workbook& Fresh() {
        book_.reset();
        ResetDocumentMemory();
        book_ = std::make_unique<Workbook>();
        return *book_;
    }

    static void Enter(Sheet& sheet, int32_t column, int32_t row, const wchar_t* text) {
        Cell cell;
        ASSERT_TRUE(ParseCellInput(cell.value, text,
                                   CellPosition{static_cast<uint16_t>(row), static_cast<uint16_t>(column),
                                                static_cast<uint16_t>(sheet.index)},
                                   nullptr, false));
        sheet.SetCell(column, row, cell);
    }

    // A native file with the sheets Notes and Prices; Prices holds B7 = 42.5,
    // B8 = "Pears", C2 = TRUE and D3 = #DIV/0!, B7 of Notes holds 1.
    void WriteLinkedFile(const std::wstring& path, const wchar_t* b7 = L"42.5") {
        Workbook& linked = Fresh();
        ASSERT_TRUE(linked.InitNew(2));
        ASSERT_TRUE(linked.RenameSheet(0, L"Notes"));
        ASSERT_TRUE(linked.RenameSheet(1, L"Prices"));
        Sheet& prices = *linked.sheets[1];
        Enter(*linked.sheets[0], 1, 6, L"1");
        Enter(prices, 0, 0, L"first");  // a string before the one read
        Enter(prices, 1, 6, b7);
        Enter(prices, 1, 7, L"Pears");
        Enter(prices, 2, 1, L"true");
        Cell error;
        error.value.SetError(kCellErrorDiv0);
        prices.SetCell(3, 2, error);
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        {
            FileStream stream(file);
            stream.AllocateBuffer();
            ASSERT_TRUE(WriteNativeWorkbook(stream, linked));
        }
        CloseHandle(file);
    }

    // A workbook with one sheet and a linked book of that folder and name
    // with the sheet `sheetName`; returns the linked sheet.
    ExternalSheet* Link(const wchar_t* folder, const wchar_t* fileName, const wchar_t* sheetName) {
        Workbook& book = *book_;
        auto* linked = new ExternalBook;
        std::wcscpy(linked->folder, folder);
        std::wcscpy(linked->fileName, fileName);
        auto* sheet = new ExternalSheet;
        std::wcscpy(sheet->name, sheetName);
        EXPECT_GE(linked->AddSheet(sheet), 0);
        EXPECT_GE(book.externalBooks.AddBook(linked), 1);
        return sheet;
    }

    std::unique_ptr<Workbook> book_;
};

std::wstring Shown(ExternalSheet* sheet, int32_t column, int32_t row) {
    CellValue value;
    sheet->GetValue(column, row, value);
    return ShowCellValue(value);  // a borrowed view: not released
}

TEST_F(ExternalBooksTest, AFormulaShowsB7OfAnotherWorkbook) {
    LinkFolder folder;
    WriteLinkedFile(folder.Path(L"prices.vlm"));
    Workbook& book = Fresh();
    ASSERT_TRUE(book.InitNew(1));
    std::wstring formula = L"='" + folder.Folder() + L"[prices.vlm]Prices'!B7*2";
    EXPECT_EQ(EvalFormulaForTest(formula.c_str(), CellPosition{0, 0, 0}), L"85");
    std::wstring text = L"='" + folder.Folder() + L"[prices.vlm]Prices'!B8";
    EXPECT_EQ(EvalFormulaForTest(text.c_str(), CellPosition{0, 0, 0}), L"'Pears");
    EXPECT_FALSE(ErrorPending());
}

TEST_F(ExternalBooksTest, EachKindOfValueComesThroughTheLink) {
    LinkFolder folder;
    WriteLinkedFile(folder.Path(L"prices.vlm"));
    Workbook& book = Fresh();
    ASSERT_TRUE(book.InitNew(1));
    ExternalSheet* prices = Link(folder.Folder().c_str(), L"prices.vlm", L"PRICES");  // names ignore case
    int32_t stringsBefore = UsedStringSlots();
    EXPECT_EQ(Shown(prices, 1, 6), L"42.5");
    EXPECT_EQ(Shown(prices, 1, 7), L"'Pears");
    EXPECT_EQ(Shown(prices, 2, 1), L"TRUE");
    EXPECT_EQ(Shown(prices, 3, 2), L"#DIV/0!");
    EXPECT_EQ(Shown(prices, 5, 5), L"#N/A");    // a blank cell
    EXPECT_EQ(Shown(prices, 1, 300), L"#N/A");  // beyond the last row
    EXPECT_EQ(UsedStringSlots(), stringsBefore + 1);  // the cached text
    ExternalSheet* notes = Link(folder.Folder().c_str(), L"prices.vlm", L"Notes");
    EXPECT_EQ(Shown(notes, 1, 6), L"1");
    ExternalSheet* missing = Link(folder.Folder().c_str(), L"prices.vlm", L"Plums");
    EXPECT_EQ(Shown(missing, 1, 6), L"#N/A");
    ExternalSheet* noFile = Link(folder.Folder().c_str(), L"absent.vlm", L"Prices");
    EXPECT_EQ(Shown(noFile, 1, 6), L"#N/A");
    EXPECT_FALSE(ErrorPending());
    // Through the workbook: book 0 is its own sheet.
    CellValue value;
    book.GetBookSheetValue(1, 0, 1, 6, value);
    EXPECT_EQ(ShowCellValue(value), L"42.5");
    book.GetBookSheetValue(1, 9, 1, 6, value);
    EXPECT_EQ(ShowCellValue(value), L"#N/A");
    Enter(*book.sheets[0], 0, 0, L"7");
    book.GetBookSheetValue(0, 0, 0, 0, value);
    EXPECT_EQ(ShowCellValue(value), L"7");
    wchar_t shown[64];
    prices->GetDisplayText(1, 7, shown, 64);
    EXPECT_STREQ(shown, L"Pears");
    EXPECT_EQ(UsedStringSlots(), stringsBefore + 1);  // showing took no reference away
}

// Replaces the first 8 bytes of the file that hold `from` by `to`.
bool PatchDouble(const std::wstring& path, double from, double to) {
    FILE* file = _wfopen(path.c_str(), L"r+b");
    if (!file) return false;
    std::string bytes;
    char chunk[4096];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, got);
    std::string pattern(reinterpret_cast<const char*>(&from), 8);
    size_t at = bytes.find(pattern);
    bool found = at != std::string::npos;
    if (found) {
        std::fseek(file, static_cast<long>(at), SEEK_SET);
        std::fwrite(&to, 1, 8, file);
    }
    std::fclose(file);
    return found;
}

TEST_F(ExternalBooksTest, AValueIsFetchedOnceWhileTheWorkbookIsOpen) {
    LinkFolder folder;
    WriteLinkedFile(folder.Path(L"prices.vlm"));
    Workbook& book = Fresh();
    ASSERT_TRUE(book.InitNew(1));
    ExternalSheet* prices = Link(folder.Folder().c_str(), L"prices.vlm", L"Prices");
    EXPECT_EQ(Shown(prices, 1, 6), L"42.5");
    EXPECT_EQ(prices->book->dataStream, nullptr);  // nothing stays open between fetches
    EXPECT_EQ(prices->book->fileHandle, nullptr);
    // The file changes on disk: the sheet keeps what it read; a link made
    // afresh (a workbook opened again) sees the change.
    ASSERT_TRUE(PatchDouble(folder.Path(L"prices.vlm"), 42.5, 99));
    EXPECT_EQ(Shown(prices, 1, 6), L"42.5");
    ExternalSheet* fresh = Link(folder.Folder().c_str(), L"prices.vlm", L"Prices");
    EXPECT_EQ(Shown(fresh, 1, 6), L"99");
}

TEST_F(ExternalBooksTest, ABareFileNameLiesBesideTheWorkbook) {
    LinkFolder folder;
    WriteLinkedFile(folder.Path(L"prices.vlm"));
    Workbook& book = Fresh();
    ASSERT_TRUE(book.InitNew(1));
    std::wcscpy(book.filePath, folder.Path(L"book.vlm").c_str());
    ExternalSheet* prices = Link(L"", L"prices.vlm", L"Prices");
    EXPECT_EQ(Shown(prices, 1, 6), L"42.5");
}

TEST_F(ExternalBooksTest, PathsFollowTheFolderAndTheFileName) {
    Workbook& book = Fresh();
    std::wcscpy(book.filePath, L"C:\\work\\book.vlm");
    struct Case {
        const wchar_t* folder;
        const wchar_t* fileName;
        const wchar_t* path;
    };
    const Case cases[] = {
        {L"", L"prices.vlm", L"C:\\work\\prices.vlm"},
        {L"sub\\", L"prices.vlm", L"C:\\work\\prices.vlm"},  // only the workbook's own folder
        {L"D:\\data\\", L"prices.vlm", L"D:\\data\\prices.vlm"},
        {L"D:\\data", L"prices.vlm", L"D:\\data\\prices.vlm"},
        {L"\\\\server\\share\\", L"prices.vlm", L"\\\\server\\share\\prices.vlm"},
        {L"D:\\data\\", L"E:\\other\\prices.vlm", L"E:\\other\\prices.vlm"},
        {L"", L"\\root\\prices.vlm", L"\\root\\prices.vlm"},
    };
    for (const Case& c : cases) {
        ExternalBook linked;
        std::wcscpy(linked.folder, c.folder);
        std::wcscpy(linked.fileName, c.fileName);
        wchar_t path[MAX_PATH];
        linked.BuildPath(path);
        EXPECT_STREQ(path, c.path);
    }
    book.filePath[0] = L'\0';  // untitled: the name alone
    ExternalBook untitled;
    std::wcscpy(untitled.fileName, L"prices.vlm");
    wchar_t path[MAX_PATH];
    untitled.BuildPath(path);
    EXPECT_STREQ(path, L"prices.vlm");
    // The type comes from the name; an ".xls" is of a version not yet known.
    std::wcscpy(untitled.fileName, L"prices.XLS");
    untitled.DetectFileType();
    EXPECT_EQ(untitled.fileType, kLinkedExcelUnknown);
    std::wcscpy(untitled.fileName, L"prices.vlm");
    untitled.DetectFileType();
    EXPECT_EQ(untitled.fileType, kFileTypeNative);
}

// The folder of the workbooks made by peer programs, "" without fixtures.
std::wstring MadeFixturesFolder() {
    std::string fixtures = SharedFixturesDir();
    if (fixtures.empty()) return L"";
    std::wstring folder(fixtures.begin(), fixtures.end());
    for (wchar_t& c : folder)
        if (c == L'/') c = L'\\';
    return folder + L"\\xls\\made\\";
}

TEST_F(ExternalBooksTest, ExcelFilesAreReadThroughEitherStream) {
    std::wstring folder = MadeFixturesFolder();
    if (folder.empty()) GTEST_SKIP() << "no shared fixtures";
    Workbook& book = Fresh();
    ASSERT_TRUE(book.InitNew(1));
    // 'My Sheet'!A1 holds 42 in the BIFF8 and the BIFF5 file of one workbook.
    for (const wchar_t* name : {L"gn_biff8.xls", L"gn_biff5.xls", L"lo_biff8.xls"}) {
        ExternalSheet* sheet = Link(folder.c_str(), name, L"my sheet");
        EXPECT_EQ(Shown(sheet, 0, 0), L"42") << Narrow(name);
        EXPECT_EQ(Shown(sheet, 3, 3), L"#N/A") << Narrow(name);  // a blank cell
        EXPECT_EQ(sheet->book->dataStream, nullptr);
    }
    ExternalSheet* bookStream = Link(folder.c_str(), L"gn_biff5.xls", L"My Sheet");
    EXPECT_EQ(Shown(bookStream, 0, 0), L"42");
    EXPECT_EQ(bookStream->book->fileType, kFileTypeExcel95);  // opened through "Book"
    ExternalSheet* missing = Link(folder.c_str(), L"gn_biff8.xls", L"No Such Sheet");
    EXPECT_EQ(Shown(missing, 0, 0), L"#N/A");
    EXPECT_FALSE(ErrorPending());
}

// A stand-in for the shared string table reader: notes what it was asked
// and answers with a text of its own.
int32_t g_wantedString = -1;
uint32_t g_sstLength = 0;
int32_t FakeSharedString(const uint8_t*, uint32_t length, Stream&, int32_t wanted) {
    g_wantedString = wanted;
    g_sstLength = length;
    return g_stringPool->Add(L"shared", 14, 1);
}

TEST_F(ExternalBooksTest, SharedStringCellsAskTheInstalledTableReader) {
    std::wstring folder = MadeFixturesFolder();
    if (folder.empty()) GTEST_SKIP() << "no shared fixtures";
    Workbook& book = Fresh();
    ASSERT_TRUE(book.InitNew(1));
    // The header in A1 of 'Numbers' is a shared string. The Excel reader
    // installs its table reader; it is put back at the end.
    auto installed = g_linkedBookHooks.readSharedString;
    g_linkedBookHooks.readSharedString = nullptr;
    ExternalSheet* without = Link(folder.c_str(), L"gn_biff8.xls", L"Numbers");
    EXPECT_EQ(Shown(without, 0, 0), L"#N/A");
    g_linkedBookHooks.readSharedString = FakeSharedString;
    ExternalSheet* with = Link(folder.c_str(), L"gn_biff8.xls", L"Numbers");
    EXPECT_EQ(Shown(with, 0, 0), L"'shared");
    g_linkedBookHooks.readSharedString = installed;
    EXPECT_GE(g_wantedString, 0);
    EXPECT_GT(g_sstLength, 8u);  // the SST body: two counts, then the strings
    EXPECT_FALSE(ErrorPending());
}

TEST_F(ExternalBooksTest, ExternSheetTableKeepsItsTriplesAndCount) {
    Workbook& book = Fresh();
    ExternSheetTable& table = *book.externSheets;
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.Add(1, 0, 2, true), 0);
    EXPECT_EQ(table.Add(0, 3, 3, true), 1);
    EXPECT_EQ(table.Add(1, 0, 2, true), 0);   // found again
    EXPECT_EQ(table.Add(1, 0, 2, false), 2);  // appended anyway
    EXPECT_EQ(table.Count(), 3);
    EXPECT_EQ(table.xti[0], 3);
    EXPECT_EQ(table.Find(0, 3, 3), 1);
    EXPECT_EQ(table.Find(0, 3, 4), -1);
    uint16_t supbook = 0, first = 0, last = 0;
    ASSERT_TRUE(table.Get(1, &supbook, &first, &last));
    EXPECT_EQ(supbook, 0);
    EXPECT_EQ(first, 3);
    EXPECT_FALSE(table.Get(3, nullptr, nullptr, nullptr));
    EXPECT_FALSE(table.Get(-1, nullptr, nullptr, nullptr));
    // SUPBOOK 0 is book 2, SUPBOOK 1 stands for no book.
    ASSERT_GE(table.bookMap.Add(2), 0);
    EXPECT_EQ(table.BookOf(1), 2);
    EXPECT_EQ(table.BookOf(0), -1);
    ASSERT_GE(table.bookMap.Add(kNoExternalBook), 0);
    EXPECT_EQ(table.BookOf(0), -1);
    ASSERT_TRUE(table.Clear());
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.xti.GetSize(), 1);
    EXPECT_EQ(table.bookMap.GetSize(), 0);
}

}  // namespace
