#include <string>
#include <vector>

#include "actions/sort.h"
#include "formula/bytecode_builder.h"
#include "formula/interpreter.h"
#include "formula/recalc_chain.h"
#include "model/cell_input.h"
#include "model/workbook.h"
#include "test_support.h"

namespace {

class SortTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        book_ = new Workbook();
        book_->InitNew(1);
        sheet_ = book_->sheets[0];
        g_sortSettings.SetDefaults();
    }
    void TearDown() override {
        delete book_;
        g_sortSettings.SetDefaults();
    }
    void Enter(int32_t column, int32_t row, const wchar_t* text) {
        Cell cell;
        CellPosition at{static_cast<uint16_t>(row), static_cast<uint16_t>(column), 0};
        ASSERT_TRUE(ParseCellInput(cell.value, text, at, nullptr, false));
        sheet_->SetCell(column, row, cell);
    }
    void Select(int firstColumn, int firstRow, int lastColumn, int lastRow) {
        sheet_->selection.range = CellRange{static_cast<uint16_t>(firstRow), static_cast<int16_t>(firstColumn),
                                            static_cast<uint16_t>(lastRow), static_cast<int16_t>(lastColumn)};
    }
    std::string Column(int32_t column, int32_t rows) {
        std::string out;
        for (int32_t r = 0; r < rows; ++r) {
            wchar_t text[64];
            sheet_->GetDisplayText(column, r, text, 64);
            if (r) out += "|";
            out += Narrow(text);
        }
        return out;
    }
    Workbook* book_ = nullptr;
    Sheet* sheet_ = nullptr;
};

TEST_F(SortTest, ValuesOfEveryTypeInTheProgramsOrder) {
    Enter(0, 0, L"3");
    Enter(0, 1, L"b");
    Enter(0, 2, L"TRUE");
    Enter(0, 4, L"1");
    Enter(0, 5, L"1/2/2000");
    Select(0, 0, 0, 5);
    g_sortSettings.key1 = 0;
    sheet_->Sort();
    EXPECT_EQ(Column(0, 6), "1|3|1/2/00|b|true|");
    g_sortSettings.ascending1 = 0;
    sheet_->Sort();
    EXPECT_EQ(Column(0, 6), "true|b|1/2/00|3|1|") << "descending keeps the empty cell at the bottom";
}

TEST_F(SortTest, HeaderRowStaysAndFormulasKeepTheirRows) {
    Enter(0, 0, L"n");
    Enter(0, 1, L"3");
    Enter(0, 2, L"1");
    Enter(0, 3, L"2");
    for (int r = 1; r <= 3; ++r) {
        wchar_t text[16];
        swprintf(text, 16, L"=A%d*2", r + 1);
        Enter(1, r, text);
    }
    RecalculationChain::RecalculateAll();
    Select(0, 0, 1, 3);
    g_sortSettings.key1 = 0;
    g_sortSettings.headerRow = 1;
    sheet_->Sort();
    RecalculationChain::RecalculateAll();
    EXPECT_EQ(Column(0, 4), "n|1|2|3");
    EXPECT_EQ(Column(1, 4), "|2|4|6") << "each formula still reads column A of its own row";
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(sheet_->GetCellPtr(1, r)->value.GetFormula()->position.row, r);
}

TEST_F(SortTest, CaseAndSecondKeysAndColumns) {
    Enter(0, 0, L"b");
    Enter(0, 1, L"B");
    Enter(0, 2, L"a");
    Enter(1, 0, L"2");
    Enter(1, 1, L"1");
    Enter(1, 2, L"3");
    Select(0, 0, 1, 2);
    g_sortSettings.key1 = 0;
    g_sortSettings.key2 = 1;
    sheet_->Sort();
    EXPECT_EQ(Column(0, 3), "a|B|b") << "b and B tie without case; the second key orders them";
    g_sortSettings.SetDefaults();
    g_sortSettings.key1 = 0;
    g_sortSettings.caseSensitive = 1;
    Enter(0, 0, L"b");
    Enter(0, 1, L"B");
    Enter(0, 2, L"a");
    sheet_->Sort();
    EXPECT_EQ(Column(0, 3), "B|a|b") << "case-sensitive order puts upper case first";

    // Left to right: the columns move by the values of a key row.
    Enter(4, 0, L"9");
    Enter(5, 0, L"7");
    Enter(6, 0, L"8");
    Select(4, 0, 6, 0);
    g_sortSettings.SetDefaults();
    g_sortSettings.topToBottom = 0;
    g_sortSettings.key1 = 0;
    sheet_->Sort();
    wchar_t text[16];
    std::string row;
    for (int c = 4; c <= 6; ++c) {
        sheet_->GetDisplayText(c, 0, text, 16);
        row += Narrow(text);
    }
    EXPECT_EQ(row, "789");
}

TEST_F(SortTest, DuplicateOrOutsideKeysLeaveTheDataAlone) {
    Enter(0, 0, L"2");
    Enter(0, 1, L"1");
    Select(0, 0, 0, 1);
    g_sortSettings.key1 = 0;
    g_sortSettings.key2 = 0;
    sheet_->Sort();
    EXPECT_EQ(Column(0, 2), "2|1");
    g_sortSettings.key2 = -1;
    g_sortSettings.key1 = 3;  // beyond the one-column selection
    sheet_->Sort();
    EXPECT_EQ(Column(0, 2), "2|1");
    Select(0, 0, 0, 0);  // one line
    g_sortSettings.key1 = 0;
    sheet_->Sort();
    EXPECT_EQ(Column(0, 2), "2|1");
}

TEST_F(SortTest, ActionLoadsTheSettingsFromTheStream) {
    Enter(0, 0, L"2");
    Enter(0, 1, L"3");
    Enter(0, 2, L"1");
    Select(0, 0, 0, 2);
    book_->activeSheet = sheet_;
    ByteCodeBuilder builder;
    for (uint16_t flag : {0, 0, 1, 0, 1, 1}) builder.EmitSmallInt(flag);  // descending first key
    for (int32_t key : {0, -1, -1}) builder.EmitInt(key);
    builder.EmitCall(222);  // sort
    ByteCode* code = builder.Finish();
    ASSERT_NE(code, nullptr);
    ByteCode::Run(code, false, nullptr);
    ByteCode::Free(code);
    EXPECT_EQ(Column(0, 3), "3|2|1");
    EXPECT_EQ(g_sortSettings.ascending1, 0);
    EXPECT_EQ(g_sortSettings.key2, -1);
}

}  // namespace
