// The reference adjustment when copy-on-write of a shared formula runs out
// of memory.
#include <string>

#include "actions/insert_delete.h"
#include "actions/undo_history.h"
#include "formula/recalc_chain.h"
#include "model/cell_input.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"
#include "model/workbook.h"
#include "test_support.h"

namespace {

class AdjustReferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        book_ = new Workbook;
        ASSERT_TRUE(book_->InitNew(1));
        sheet_ = book_->activeSheet;
    }
    void TearDown() override {
        SetAllocationFailure(-1);
        g_undoRecorder = nullptr;
        delete book_;
        ClearError();
    }
    std::wstring FormulaAt(int column, int row) {
        Cell cell;
        sheet_->GetCell(column, row, cell);
        wchar_t text[256];
        CellValue::ToEditText(cell.value, text, 256);
        return text;
    }
    Workbook* book_ = nullptr;
    Sheet* sheet_ = nullptr;
};

TEST_F(AdjustReferencesTest, SharedBlockIsNeverEditedInPlaceWhenTheCopyFails) {
    Cell source;
    const CellPosition at{0, 1, static_cast<uint16_t>(sheet_->index)};
    ASSERT_TRUE(ParseCellInput(source.value, L"=$A$3", at, nullptr, false));
    sheet_->SetCell(1, 0, source);
    // B2 shares B1's byte code, as a fill down leaves it.
    Cell shared;
    Cell::CopyTo(*sheet_->GetCellPtr(1, 0), shared, sheet_->index, 1, 1, false);
    sheet_->SetCell(1, 1, shared);
    const uint32_t pool = sheet_->GetCellPtr(1, 0)->value.GetFormula()->poolIndex;
    ASSERT_EQ(sheet_->GetCellPtr(1, 1)->value.GetFormula()->poolIndex, pool);

    // Rows from 3 on move down by one; no copy of the block can be made.
    SetAllocationFailure(0);
    const CellRange moved{2, 0, static_cast<uint16_t>(kLastRow - 1), kLastColumn};
    AdjustReferences(0, 3, moved, 0, false);
    SetAllocationFailure(-1);

    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
    ClearError();
    EXPECT_EQ(FormulaAt(1, 0), L"=$A$3");
    EXPECT_EQ(FormulaAt(1, 1), L"=$A$3");

    // With memory each cell gets a block of its own and moves once.
    AdjustReferences(0, 3, moved, 0, false);
    EXPECT_EQ(FormulaAt(1, 0), L"=$A$4");
    EXPECT_EQ(FormulaAt(1, 1), L"=$A$4");
    EXPECT_NE(sheet_->GetCellPtr(1, 0)->value.GetFormula()->poolIndex,
              sheet_->GetCellPtr(1, 1)->value.GetFormula()->poolIndex);
}

}  // namespace
