// The conversion over the formulas of real workbooks written by Excel,
// Gnumeric and LibreOffice (the shared fixtures).
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

#include "fileio/biff_formula.h"
#include "model/external_books.h"
#include "fileio/file_dispatch.h"
#include "fileio/stream.h"
#include "formula/bytecode.h"
#include "formula/compiler.h"
#include "formula/formula_text.h"
#include "model/error_state.h"
#include "model/ref_counted_pool.h"
#include "model/workbook.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One token string and the cell it is read at. For shared and array formulas that is the first row
// and column of their range. The sheet number counts BOF records, not tabs: 0 is the workbook
// globals, 1 the first substream after them.
struct FileFormula {
    int32_t sheet;
    CellPosition position;
    Bytes tokens;
};

// Pass a fresh one for each file: ScanFile appends to the lists, adds to nameCount and changes
// mode only from BIFF8 to BIFF5, so a reused object would mix two workbooks.
struct ScannedFile {
    int32_t mode = kBiffMode8;
    int32_t nameCount = 0;
    std::vector<std::wstring> sheetNames;
    std::vector<FileFormula> formulas;
};

// Little-endian: the bytes 0x01, 0x04 give 0x0401. The caller answers for both bytes being in the
// buffer.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The FORMULA, SHRFMLA and ARRAY token strings of a workbook stream, with
// the EXTERNSHEET triples and SUPBOOK map entered in the workbook's table.
bool ScanFile(const std::wstring& path, ScannedFile& out, ExternSheetTable& table) {
    IStorage* storage = nullptr;
    IStream* oleStream = nullptr;
    // OpenStream accepts no sharing mode but exclusive, so one set of flags serves the storage and
    // its streams.
    const DWORD mode = STGM_READ | STGM_SHARE_EXCLUSIVE;
    if (FAILED(StgOpenStorage(path.c_str(), nullptr, mode, nullptr, 0, &storage))) return false;
    if (FAILED(storage->OpenStream(kExcel97StreamName, nullptr, mode, 0, &oleStream))) {
        // The stream name alone decides the mode; no version field is read from the BOF record.
        out.mode = kBiffMode5;
        if (FAILED(storage->OpenStream(kExcel95StreamName, nullptr, mode, 0, &oleStream))) {
            storage->Release();
            return false;
        }
    }
    {
        // The inner block ends the wrapper's life before the stream it reads from is released
        // below.
        OleStream stream(oleStream);
        stream.AllocateBuffer();
        std::vector<uint8_t> body(10000);
        int32_t sheet = -1;
        uint16_t type = 0, length = 0;
        while (stream.ReadRecord(type, length, body.data(), static_cast<uint32_t>(body.size()))) {
            const uint8_t* b = body.data();
            // Drops a record whose token string is empty or runs past its end: with tokensAt 22
            // and length 30, a size of 8 is taken and 9 is not.
            auto take = [&](uint16_t row, uint16_t column, uint32_t sizeAt, uint32_t tokensAt) {
                if (length < tokensAt) return;
                uint32_t size = U16(b + sizeAt);
                if (tokensAt + size > length || size == 0) return;
                out.formulas.push_back(FileFormula{sheet, CellPosition{row, column, 0},
                                                   Bytes(b + tokensAt, b + tokensAt + size)});
            };
            switch (type) {
                case 0x0809: ++sheet; break;
                case 0x0085:
                    out.sheetNames.push_back(L"");
                    // Only names stored as one byte per character are filled in. The others stay
                    // empty but keep their entry, since Load needs the number of sheets.
                    if (length > 7 && out.mode == kBiffMode8 && !(b[7] & 1))
                        for (uint32_t i = 0; i < b[6] && 8 + i < length; ++i) out.sheetNames.back() += wchar_t(b[8 + i]);
                    break;
                case 0x0018: ++out.nameCount; break;
                case 0x01AE:
                    // Every SUPBOOK gets an entry, even one that is not this workbook, because the
                    // EXTERNSHEET triples refer to these records by position.
                    table.bookMap.Add(length >= 4 && U16(b + 2) == 0x0401 ? 0 : kNoExternalBook);
                    break;
                case 0x0017:
                    // BIFF5 references carry their sheets in the token itself, so only BIFF8 needs
                    // the triples. The loop trusts the length over the count: 14 bytes with a
                    // count of 3 give two triples.
                    if (out.mode == kBiffMode8 && length >= 2)
                        for (uint32_t i = 0; i < U16(b) && 2 + 6 * i + 6 <= length; ++i)
                            table.Add(U16(b + 2 + 6 * i), U16(b + 4 + 6 * i), U16(b + 6 + 6 * i), false);
                    break;
                case 0x0006:
                    // A leading 0x01 only points to a shared or array formula, whose tokens come
                    // from the two records below.
                    if (length > 22 && b[22] != 0x01) take(U16(b), U16(b + 2), 20, 22);
                    break;
                // Row and column are read before take checks the length; a short record still
                // reads inside the large body buffer and is then dropped.
                case 0x04BC: take(U16(b), b[4], 8, 10); break;
                case 0x0221: take(U16(b), b[4], 12, 14); break;
                default: break;
            }
        }
        // Left pending, this error would be charged to the first formula the test converts.
        ClearError();  // the end of the stream
    }
    oleStream->Release();
    storage->Release();
    return true;
}

// Ends in a backslash because callers append the file name or pattern directly: "C:/fx" and "poi"
// give "C:\fx\xls\poi\".
std::wstring Folder(const char* sub) {
    std::string fixtures = SharedFixturesDir();
    if (fixtures.empty()) return L"";
    std::wstring folder(fixtures.begin(), fixtures.end());
    for (wchar_t& c : folder)
        if (c == L'/') c = L'\\';
    return folder + L"\\xls\\" + std::wstring(sub, sub + std::strlen(sub)) + L"\\";
}

std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"*.xls").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return files;
    do files.push_back(folder + found.cFileName);
    while (FindNextFileW(search, &found));
    FindClose(search);
    return files;
}

class BiffFormulaFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        InstallWorkbookLexerHooks();
    }
    void TearDown() override {
        delete book;
        book = nullptr;
        ResetProgramState();
    }
    // A workbook with the file's sheets, its triples and map in the table.
    bool Load(const std::wstring& path, ScannedFile& file) {
        // Tests load several files in one run, so the previous book goes before the document
        // memory is reset. A book left by a failed Load is deleted here or in TearDown.
        delete book;
        book = nullptr;
        ResetDocumentMemory();
        book = new Workbook;
        if (!book->InitNew(1)) return false;
        if (!ScanFile(path, file, *book->externSheets)) return false;
        // InitNew(1) has already made the first sheet, so three names need two more. The new
        // sheets do not take the file's names.
        for (size_t i = 1; i < file.sheetNames.size(); ++i) book->AddSheet(nullptr);
        return true;
    }
    Workbook* book = nullptr;
};

// The formula text of a converted token string, "" when it does not convert.
std::wstring TextOf(const FileFormula& formula, int32_t mode, BiffReadState& state) {
    ByteCode* code =
        PtgsToByteCode(formula.position, formula.tokens.data(), static_cast<uint32_t>(formula.tokens.size()), mode, &state);
    if (!code) return L"";
    wchar_t text[kFormulaTextCapacity];
    FormulaTextBuilder::Build(code, formula.position, text);
    ByteCode::Free(code);
    return text;
}

// Every formula of every fixture converts or fails without an error, and
// whatever converts is written back into tokens that read as the same formula.
TEST_F(BiffFormulaFilesTest, FormulasOfRealFilesConvertAndComeBackTheSame) {
    int files = 0, converted = 0;
    for (const char* sub : {"poi", "selfcheck", "made", "calamine", "hostile"}) {
        for (const std::wstring& path : FilesIn(Folder(sub))) {
            // Of the damaged files, those whose compound file is whole.
            if (std::string(sub) == "hostile" && path.find(L"\\calamine-") == std::wstring::npos) continue;
            ScannedFile file;
            if (!Load(path, file)) continue;
            ++files;
            BiffReadState state;
            state.nameCount = file.nameCount;
            for (const FileFormula& formula : file.formulas) {
                ByteCode* code = PtgsToByteCode(formula.position, formula.tokens.data(),
                                                static_cast<uint32_t>(formula.tokens.size()), file.mode, &state);
                EXPECT_FALSE(ErrorPending()) << Narrow(path);
                ClearError();
                // A null result is allowed here, as the language lacks some of Excel's features;
                // only a pending error counts as a failure.
                if (!code) continue;
                ++converted;
                uint8_t tokens[4096];
                uint16_t size = 0;
                wchar_t first[kFormulaTextCapacity], second[kFormulaTextCapacity];
                FormulaTextBuilder::Build(code, formula.position, first);
                // Column comes before row here, the reverse of CellPosition.
                ASSERT_TRUE(ByteCodeToPtgs(formula.position.column, formula.position.row, code, &size, tokens,
                                           sizeof tokens, file.mode, false))
                    << Narrow(path) << " " << Narrow(first);
                ByteCode* back = PtgsToByteCode(formula.position, tokens, size, file.mode, &state);
                ASSERT_NE(back, nullptr) << Narrow(path) << " " << Narrow(first);
                FormulaTextBuilder::Build(back, formula.position, second);
                // Text is compared because the tokens may rightly differ: an integer token 0x1E is
                // written back as the floating-point token 0x1F.
                EXPECT_STREQ(first, second) << Narrow(path);
                ByteCode::Free(back);
                ByteCode::Free(code);
                EXPECT_FALSE(ErrorPending());
                ClearError();
            }
        }
    }
    if (files == 0) GTEST_SKIP() << "no shared fixtures";
    // Formulas that do not convert are passed over silently, so without this floor a converter
    // that refused everything would pass.
    EXPECT_GT(converted, 1000);
}

// The feature workbook written by two programs in both versions: its
// 'Numbers' sheet holds =B2*C2 and =SUM(D2:D4).
TEST_F(BiffFormulaFilesTest, PeerWrittenFormulasReadAsWritten) {
    std::wstring folder = Folder("made");
    if (folder.empty()) GTEST_SKIP() << "no shared fixtures";
    for (const wchar_t* name : {L"gn_biff8.xls", L"gn_biff5.xls", L"lo_biff8.xls"}) {
        ScannedFile file;
        ASSERT_TRUE(Load(folder + name, file)) << Narrow(name);
        // A set, so a formula that occurs in several cells still counts once.
        std::set<std::wstring> texts;
        BiffReadState state;
        state.nameCount = file.nameCount;
        for (const FileFormula& formula : file.formulas)
            if (formula.sheet == 1) texts.insert(TextOf(formula, file.mode, state));
        EXPECT_EQ(texts.count(L"=B2*C2"), 1u) << Narrow(name);
        // The text has the program's own spelling, Sum, whatever the file's writer calls the
        // function.
        EXPECT_EQ(texts.count(L"=Sum(D2:D4)"), 1u) << Narrow(name);
    }
}

}  // namespace
