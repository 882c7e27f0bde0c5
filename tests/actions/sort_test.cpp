/*
 * Sorts small tables in place and compares the text the sheet then displays with the expected
 * order. Input goes through the cell parser, so the typed text decides whether a cell holds a
 * number, date, boolean, string or formula. Sort takes its range from the sheet's selection and
 * its keys and flags from the global g_sortSettings, so both must be set before the call. The
 * settings outlive a sort, which is why they are reset around each test and between unrelated
 * sorts within one. The last test reaches the same sort through an action in a command stream.
 */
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
    // The position passed to the parser must be the cell's own, as a formula keeps it. A failed
    // parse leaves Enter at once and stores nothing, but the calling test goes on.
    void Enter(int32_t column, int32_t row, const wchar_t* text) {
        Cell cell;
        CellPosition at{static_cast<uint16_t>(row), static_cast<uint16_t>(column), 0};
        ASSERT_TRUE(ParseCellInput(cell.value, text, at, nullptr, false));
        sheet_->SetCell(column, row, cell);
    }
    void Select(int firstColumn, int firstRow, int lastColumn, int lastRow) {
        // CellRange lists the row before the column, the reverse of this helper's arguments. Only
        // the range changes; the active cell stays where it was.
        sheet_->selection.range = CellRange{static_cast<uint16_t>(firstRow), static_cast<int16_t>(firstColumn),
                                            static_cast<uint16_t>(lastRow), static_cast<int16_t>(lastColumn)};
    }
    // An empty cell adds no text but keeps its bar, so "1||2" means a gap in the middle and a
    // trailing bar means an empty last row.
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
    // Row 3 is left out on purpose: it is the empty cell that must sink to the bottom in both
    // directions.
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
        // Rows count from 0 here but from 1 in formula text, so row 1 gets =A2*2. After the sort,
        // row 1 holds the line that came from row 2 with =A3*2; left unadjusted, it would read the
        // 2 now in A3 and show 4 instead of 2.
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
    // The formula stores its position apart from the cell that holds it, so a move has to update
    // both.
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
    // The first sort left column A as a, B, b. The starting order is entered again so that the
    // result comes from this sort alone.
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
    // An ascending sort on column 0 would give "1|2", so an unchanged "2|1" shows that the sort
    // was refused. Here both keys name the same column.
    g_sortSettings.key1 = 0;
    g_sortSettings.key2 = 0;
    sheet_->Sort();
    EXPECT_EQ(Column(0, 2), "2|1");
    // -1 stands for no second key, which leaves the outside first key as the one reason to refuse.
    g_sortSettings.key2 = -1;
    g_sortSettings.key1 = 3;  // beyond the one-column selection
    sheet_->Sort();
    EXPECT_EQ(Column(0, 2), "2|1");
    Select(0, 0, 0, 0);  // one line
    g_sortSettings.key1 = 0;
    sheet_->Sort();
    EXPECT_EQ(Column(0, 2), "2|1");
}

// Ten lines whose keys tie: the order of equal keys depends on the number of
// lines the gap passes run over, so a whole-sheet sort that walked all its
// empty lines would order them differently from the table's own sort. The
// expected orders follow the gap passes over the ten lines (worked out apart
// from the program).
TEST_F(SortTest, WholeSheetOrWholeColumnsSortAsTheirTableDoes) {
    const int kKeys[10] = {1, 3, 1, 2, 1, 2, 2, 2, 3, 2};
    const std::string kTableOrder = "0|2|4|6|3|5|7|9|1|8";
    struct Case {
        const char* what;
        bool leftToRight;
        bool header;
        // Both ranges read first row, first column, last row, last column. With a header the table
        // ends at row 10, not 9, because the ten lines start at row 1.
        CellRange wide;  // the selection sorted
        CellRange table;
    } cases[] = {
        {"whole sheet, header row", false, true, {0, 0, 65535, 255}, {0, 0, 10, 2}},
        {"whole columns", false, false, {0, 0, 65535, 2}, {0, 0, 9, 2}},
        {"whole sheet, left to right", true, false, {0, 0, 65535, 255}, {0, 0, 2, 9}},
    };
    delete book_;  // each sort gets a workbook of its own
    // Cleared so that TearDown does not delete the same workbook again if the loop ends early.
    book_ = nullptr;
    for (const Case& c : cases) {
        std::string lines[2];
        for (int pass = 0; pass < 2; ++pass) {
            book_ = new Workbook();
            ASSERT_TRUE(book_->InitNew(1));
            sheet_ = book_->sheets[0];
            const int offset = c.header ? 1 : 0;
            if (c.header) {
                Enter(0, 0, L"key");
                Enter(1, 0, L"tag");
            }
            for (int i = 0; i < 10; ++i) {
                wchar_t key[8], tag[8], text[16];
                swprintf(key, 8, L"%d", kKeys[i]);
                swprintf(tag, 8, L"%d", i);
                swprintf(text, 16, L"line %d", i);
                const wchar_t* line[3] = {key, tag, text};
                for (int part = 0; part < 3; ++part) {
                    if (c.leftToRight)
                        Enter(i, part, line[part]);
                    else
                        Enter(part, i + offset, line[part]);
                }
            }
            sheet_->selection.range = pass == 0 ? c.wide : c.table;
            g_sortSettings.SetDefaults();
            g_sortSettings.key1 = 0;
            g_sortSettings.headerRow = c.header;
            g_sortSettings.topToBottom = !c.leftToRight;
            sheet_->Sort();
            // Every cell of the sheet's used part, line by line.
            for (int i = 0; i < 10 + offset + 2; ++i) {
                for (int part = 0; part < 4; ++part) {
                    wchar_t text[32];
                    if (c.leftToRight)
                        sheet_->GetDisplayText(i, part, text, 32);
                    else
                        sheet_->GetDisplayText(part, i, text, 32);
                    lines[pass] += Narrow(text) + ",";
                }
                lines[pass] += "|";
            }
            std::string tags;
            for (int i = 0; i < 10; ++i) {
                wchar_t text[32];
                if (c.leftToRight)
                    sheet_->GetDisplayText(i, 1, text, 32);
                else
                    sheet_->GetDisplayText(1, i + offset, text, 32);
                tags += (i ? "|" : "") + Narrow(text);
            }
            EXPECT_EQ(tags, kTableOrder) << c.what << (pass == 0 ? ", the wide selection" : ", the table");
            // Sort may narrow the range it works on, but a wide selection must still end at row
            // 65535 afterwards.
            EXPECT_EQ(sheet_->selection.range.lastRow, (pass == 0 ? c.wide : c.table).lastRow) << "the selection stays";
            delete book_;
            book_ = nullptr;
        }
        EXPECT_EQ(lines[0], lines[1]) << c.what;
    }
}

TEST_F(SortTest, ActionLoadsTheSettingsFromTheStream) {
    Enter(0, 0, L"2");
    Enter(0, 1, L"3");
    Enter(0, 2, L"1");
    Select(0, 0, 0, 2);
    book_->activeSheet = sheet_;
    ByteCodeBuilder builder;
    // The six flags go first and the three keys after them. The keys are pushed as full integers
    // because -1 is a valid key. The range is not in the stream: the action sorts the selection
    // set above on the active sheet.
    for (uint16_t flag : {0, 0, 1, 0, 1, 1}) builder.EmitSmallInt(flag);  // descending first key
    for (int32_t key : {0, -1, -1}) builder.EmitInt(key);
    builder.EmitCall(222);  // sort
    ByteCode* code = builder.Finish();
    ASSERT_NE(code, nullptr);
    ByteCode::Run(code, false, nullptr);
    ByteCode::Free(code);
    EXPECT_EQ(Column(0, 3), "3|2|1");
    // The action writes what it read into the global settings, where it stays after the run.
    EXPECT_EQ(g_sortSettings.ascending1, 0);
    EXPECT_EQ(g_sortSettings.key2, -1);
}

}  // namespace
