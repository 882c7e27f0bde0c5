// The clipboard block: written in clipboard mode and pasted by the native
// reader, including blocks cut short or damaged as another process might
// hand them over.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "actions/undo_history.h"
#include "fileio/native_format.h"
#include "fileio/stream.h"
#include "formula/bytecode_builder.h"
#include "formula/recalc_chain.h"
#include "model/cell_input.h"
#include "model/error_state.h"
#include "model/number_format.h"
#include "model/workbook.h"
#include "platform/message_box.h"
#include "shell/app.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each test gets a fresh workbook with one sheet. Put enters text through the cell input parser
// and Text reads it back in editable form, so a formula comes back as its source and not as its
// result. Copy hands out the clipboard block as plain bytes, which lets a test cut or change them
// before Paste feeds them to the reader.
class ClipboardBlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        g_app.updateLock = 0;
        book_ = new Workbook;
        ASSERT_TRUE(book_->InitNew(1));
        sheet_ = book_->activeSheet;
        // A spoiled version record warns at once; the warning is answered.
        savedBoxes_ = SetMessageBoxHandler([](HWND, const wchar_t*, const wchar_t*, UINT) { return IDOK; });
    }
    void TearDown() override {
        SetMessageBoxHandler(savedBoxes_);
        delete book_;
        ClearError();
    }
    void Put(int column, int row, const wchar_t* text) {
        Cell cell;
        const CellPosition at{static_cast<uint16_t>(row), static_cast<uint16_t>(column),
                              static_cast<uint16_t>(sheet_->index)};
        // ASSERT_TRUE returns from Put alone, so a text that fails to parse marks the test as
        // failed but the test goes on without that cell.
        ASSERT_TRUE(ParseCellInput(cell.value, text, at, nullptr, false));
        sheet_->SetCell(column, row, cell);
    }
    std::wstring Text(int column, int row) {
        Cell cell;
        sheet_->GetCell(column, row, cell);
        wchar_t text[256];
        CellValue::ToEditText(cell.value, text, 256);
        return text;
    }
    Bytes Copy(const CellRange& range) {
        MemoryStream out;
        WriteContext context;
        context.mode = kNativeClipboardMode;
        context.stream = &out;
        context.source = &range;
        EXPECT_TRUE(book_->WriteNative(context));
        Bytes bytes(out.sizeMark);
        // The stream leaves its local memory block to the caller. The bytes are copied out while
        // it is locked, then the block is freed here, so the vector is the sole copy left.
        if (out.block) {
            std::memcpy(bytes.data(), LocalLock(out.block), out.sizeMark);
            LocalUnlock(out.block);
            LocalFree(out.block);
        }
        return bytes;
    }
    // Pastes the bytes at the cell as the clipboard's reader does; the undo
    // builder receives the snapshot of the target.
    bool Paste(const Bytes& bytes, int column, int row, ByteCodeBuilder& undo) {
        MemoryStream in;
        // An empty vector is not written at all, so for length 0 the reader gets a stream into
        // which nothing was ever put.
        if (!bytes.empty()) in.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        // Writing leaves the position behind the last byte; without the rewind the reader would
        // start at the end of the block.
        in.Seek(0);
        const CellPosition target{static_cast<uint16_t>(row), static_cast<uint16_t>(column),
                                  static_cast<uint16_t>(sheet_->index)};
        // The selection is narrowed to the target cell. CellRange takes row before column, the
        // reverse of the column and row order of this function's parameters.
        sheet_->selection.range = CellRange{static_cast<uint16_t>(row), static_cast<int16_t>(column),
                                            static_cast<uint16_t>(row), static_cast<int16_t>(column)};
        ReadContext context(kNativeClipboardMode, in, &target, &undo);
        // ReadNative returns a number, and 1 alone counts as success here.
        const bool ok = book_->ReadNative(context) == 1;
        if (in.block) LocalFree(in.block);
        return ok;
    }
    Workbook* book_ = nullptr;
    Sheet* sheet_ = nullptr;
    MessageBoxHandler savedBoxes_ = nullptr;
};

TEST_F(ClipboardBlockTest, ABlockPastesValuesTextsAndRelativeFormulas) {
    Put(0, 0, L"1.5");
    Put(1, 0, L"=A1*2");
    Put(0, 1, L"word");
    // The range is A1:B2, where B2 is empty. Pasted at column 3, row 3, counted from zero, it
    // covers D4:E5, so the formula of B1 lands in E4 and its reference one cell to the left
    // becomes D4.
    const Bytes block = Copy(CellRange{0, 0, 1, 1});
    ByteCodeBuilder undo;
    undo.OwnReferences();
    ASSERT_TRUE(Paste(block, 3, 3, undo));
    EXPECT_EQ(Text(3, 3), L"1.5");
    EXPECT_EQ(Text(4, 3), L"=D4*2");
    EXPECT_EQ(Text(3, 4), L"word");
    undo.FreeBuffer();
}

// The Paste Special options: what of the block's cells reaches the target,
// and what of the target's own cells stays.
TEST_F(ClipboardBlockTest, PasteOptionsChooseWhatOfTheBlockComes) {
    struct Case {
        const char* name;
        // The four values go, in this order, to pasteContents, pasteFormats, pasteSkipEmpty and
        // pasteResultsOnly of the workbook.
        int32_t contents, formats, skipEmpty, resultsOnly;
        const wchar_t* formula;  // the target of =A1*2
        bool formatted;          // the target of the bold text took its format
        // The text of F4 after the empty cell C1 was pasted over its 7. The 7 stays when contents
        // are not pasted or empty cells are skipped, and is wiped otherwise.
        const wchar_t* keptUnderEmpty;
    };
    const Case cases[] = {
        {"everything", 1, 1, 0, 0, L"=D4*2", true, L""},
        {"formats only", 0, 1, 0, 0, L"old", true, L"7"},
        {"contents only", 1, 0, 0, 0, L"=D4*2", false, L""},
        {"skip empty cells", 1, 1, 1, 0, L"=D4*2", true, L"7"},
        {"only results", 1, 1, 0, 1, L"3", true, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // D4, E4 and F4 are refilled on each pass, since the pass before pasted over them.
        for (int column = 3; column <= 5; ++column) Put(column, 3, column == 4 ? L"old" : L"7");
        Put(0, 0, L"1.5");
        Put(1, 0, L"=A1*2");
        // The format that must travel is a copy of the default record with number format 2, set on
        // B1. Its arrival is looked for in E4.
        sheet_->SetCellFormat(1, 0, static_cast<int16_t>(book_->FindOrAddXf([&] {
            XfRecord xf = book_->xfs[0];
            xf.numberFormat = 2;
            return xf;
        }())));
        sheet_->SetCellFormat(2, 0, 0);  // C1: formatted, empty
        // The formula needs its result before the copy: 1.5 * 2 gives the 3 that the results-only
        // case pastes in place of the formula.
        RecalculationChain::RecalculateAll();
        const Bytes block = Copy(CellRange{0, 0, 0, 2});
        // The options are set on the workbook, not in the read context, so they have to be in
        // place before Paste is called.
        book_->pasteContents = c.contents;
        book_->pasteFormats = c.formats;
        book_->pasteSkipEmpty = c.skipEmpty;
        book_->pasteResultsOnly = c.resultsOnly;
        ByteCodeBuilder undo;
        undo.OwnReferences();
        ASSERT_TRUE(Paste(block, 3, 3, undo));
        book_->pasteContents = book_->pasteFormats = 1;
        book_->pasteSkipEmpty = book_->pasteResultsOnly = 0;
        EXPECT_EQ(Text(4, 3), c.formula);
        // A cell without a format of its own can report a negative index, which is taken as record
        // 0. The number formats are then compared by content, so the test does not depend on the
        // index the pasted format received.
        const int32_t numberFormat = book_->xfs[std::max<int>(sheet_->GetCellFormat(4, 3), 0)].numberFormat;
        EXPECT_EQ(NumberFormat::Equals(book_->numberFormats[numberFormat], book_->numberFormats[2]), c.formatted);
        EXPECT_EQ(Text(5, 3), c.keptUnderEmpty);
        undo.FreeBuffer();
    }
}

// Every shortened form of a block, and every byte of it spoiled in turn,
// is read within its length: it pastes or fails with a read error, never
// reaching beyond the block, and leaves the chain and pools consistent.
TEST_F(ClipboardBlockTest, ShortenedAndSpoiledBlocksAreReadWithinTheirLength) {
    Put(0, 0, L"1");
    Put(1, 0, L"=A1&\"x\"");
    Put(0, 1, L"text");
    Put(1, 1, L"=Sum(A1:A2)");
    const Bytes block = Copy(CellRange{0, 0, 1, 1});
    // Keeps the loops below meaningful: a nearly empty block would give them hardly anything to
    // cut or spoil.
    ASSERT_GT(block.size(), 40u);
    int failed = 0;
    for (size_t length = 0; length < block.size(); ++length) {
        Bytes shorter(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(length));
        ByteCodeBuilder undo;
        undo.OwnReferences();
        // A shortened block may still paste, so success is accepted. A failure has to carry one of
        // three known error codes.
        if (!Paste(shorter, 5, 5, undo)) {
            ++failed;
            EXPECT_TRUE(g_errorState.code == kErrFileRead || g_errorState.code == kErrNotVelmoFormat ||
                        g_errorState.code == kErrNewerVersionSomeLost)
                << length << " " << g_errorState.code;
        }
        // The error is cleared on each pass, so that a code left over from one length cannot
        // satisfy the check for the next.
        ClearError();
        undo.FreeBuffer();
    }
    EXPECT_GT(failed, 10);
    for (size_t at = 0; at < block.size(); ++at) {
        Bytes spoiled = block;
        // Flipping all eight bits guarantees a different byte, for example 0x00 becomes 0xFF.
        spoiled[at] = static_cast<uint8_t>(spoiled[at] ^ 0xFF);
        ByteCodeBuilder undo;
        undo.OwnReferences();
        // The result is ignored on purpose, because a spoiled byte may sit inside a value and
        // still paste. What counts is that the reader returns.
        Paste(spoiled, 5, 5, undo);
        ClearError();
        undo.FreeBuffer();
    }
    // Recalculating runs over whatever formulas the damaged pastes left behind. A2 lies outside
    // the target at F6 and must still hold its text.
    RecalculationChain::RecalculateAll();
    EXPECT_EQ(Text(0, 1), L"text");
}

TEST_F(ClipboardBlockTest, ABlockThatWouldLeaveTheSheetIsRefused) {
    Put(0, 0, L"1");
    Put(1, 0, L"2");
    // The block is two columns wide, so pasting it at the last column would need one column more
    // than the sheet has.
    const Bytes block = Copy(CellRange{0, 0, 0, 1});
    ByteCodeBuilder undo;
    EXPECT_FALSE(Paste(block, kLastColumn, 0, undo));
    EXPECT_EQ(g_errorState.code, kErrEmbeddingOutOfBounds);
    ClearError();
    undo.FreeBuffer();
}

}  // namespace
