// The row, column and outline actions run from hand-made command streams:
// what their fields hold bounds what they store.
#include "actions/cell_actions.h"
#include "actions/sheet_actions.h"
#include "formula/builtin_table.h"
#include "formula/bytecode_builder.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/app.h"
#include "test_support.h"

namespace {

// Each test gets a new workbook, and the streams act on its active sheet. The checks read the
// stored widths, heights and levels back from the sheet after the run, so a value cut to its field
// shows as such.
class SheetActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        g_app.updateLock = 0;
        book_ = new Workbook;
        ASSERT_TRUE(book_->InitNew(1));
        sheet_ = book_->activeSheet;
    }
    void TearDown() override {
        delete book_;
        ClearError();
    }
    // Runs `line, value, Call id` once for each pair.
    void RunPairs(uint16_t id, std::initializer_list<std::pair<int32_t, int32_t>> pairs) {
        // The pairs share one stream and one selection. The value is pushed as a 32-bit integer,
        // so 70000 or -5 reaches the action whole; the line number is narrowed to 16 bits.
        ByteCodeBuilder stream;
        stream.EmitSelectRange(*sheet_);
        for (const auto& [line, value] : pairs) {
            stream.EmitSmallInt(static_cast<uint16_t>(line));
            stream.EmitInt(value);
            stream.EmitCall(id);
        }
        ByteCode* code = stream.Finish();
        ASSERT_NE(code, nullptr);
        ByteCode::Run(code, false, nullptr);
        ByteCode::Free(code);
    }
    Workbook* book_ = nullptr;
    Sheet* sheet_ = nullptr;
};

TEST_F(SheetActionsTest, OutlineLevelsOfRowsAndColumnsAreClampedAlike) {
    // Levels run from 0 to 7: 9 is stored as 7, -3 as 0, and 4 is kept. Rows and columns get the
    // same input so that a bound held by one but not the other shows.
    RunPairs(kActSetRowOutlineLevel, {{1, 9}, {2, -3}, {3, 4}});
    RunPairs(kActSetColumnOutlineLevel, {{1, 9}, {2, -3}, {3, 4}});
    EXPECT_EQ(sheet_->GetRowOutlineLevel(1), 7);
    EXPECT_EQ(sheet_->GetRowOutlineLevel(2), 0);
    EXPECT_EQ(sheet_->GetRowOutlineLevel(3), 4);
    EXPECT_EQ(sheet_->GetColumnOutlineLevel(1), 7);
    EXPECT_EQ(sheet_->GetColumnOutlineLevel(2), 0);
    EXPECT_EQ(sheet_->GetColumnOutlineLevel(3), 4);
}

TEST_F(SheetActionsTest, WidthsAreKeptWithinTheirField) {
    RunPairs(kActSetColumnWidth, {{1, 70000}, {2, -5}, {3, 3000}});
    // Cutting 70000 to its low 16 bits would give 4464, a believable width, so the exact limit is
    // checked.
    EXPECT_EQ(sheet_->columns.GetWidth(1), 0xFFFF);
    // A negative width is 0, which hides the column.
    EXPECT_TRUE(sheet_->columns.IsHidden(2));
    EXPECT_EQ(sheet_->columns.GetWidth(3), 3000);
}

TEST_F(SheetActionsTest, RowHeightsAreKeptWithinTheirField) {
    ByteCodeBuilder stream;
    stream.EmitSelectRange(*sheet_);
    for (int32_t height : {40000, -1}) {
        stream.EmitSmallInt(height == 40000 ? 1 : 2);
        stream.EmitInt(height);
        stream.EmitSmallInt(1);
        stream.EmitSmallInt(0);
        stream.EmitCall(kActSetRowHeight);
    }
    ByteCode* code = stream.Finish();
    ASSERT_NE(code, nullptr);
    ByteCode::Run(code, false, nullptr);
    ByteCode::Free(code);
    // The limit for heights is 0x7FFF, not 0xFFFF: 40000 put into a signed 16-bit field would read
    // back as -25536.
    EXPECT_EQ(sheet_->GetRowHeight(1), 0x7FFF);
    EXPECT_EQ(sheet_->GetRowHeight(2), 0);
}

TEST_F(SheetActionsTest, AutoFitWithoutAMeasuredFontDividesByNothing) {
    Cell cell;
    CellValue::SetString(cell.value, L"a long text to fit");
    sheet_->SetCell(1, 0, cell);
    const double saved = g_app.pixelsPerWidthUnit;
    // A scale of zero must not reach a division; the fitted width still has to land between 1 and
    // 0xFFFF.
    g_app.pixelsPerWidthUnit = 0;
    ByteCodeBuilder stream;
    stream.EmitSelectRange(*sheet_);
    stream.EmitSmallInt(1);
    stream.EmitCall(kActAutoFitColumn);
    ByteCode* code = stream.Finish();
    ASSERT_NE(code, nullptr);
    ByteCode::Run(code, false, nullptr);
    ByteCode::Free(code);
    g_app.pixelsPerWidthUnit = saved;
    const int32_t width = sheet_->columns.GetWidth(1);
    EXPECT_GT(width, 0);
    EXPECT_LE(width, 0xFFFF);
}

}  // namespace
