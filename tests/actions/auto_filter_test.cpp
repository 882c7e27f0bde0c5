/*
 * Checks the automatic row filter of a sheet: creating it, storing criteria, hiding rows by rank,
 * blankness or custom conditions, and removing it. A typical test types entries with Data, creates
 * the filter over them, sets criteria in place, calls ApplyAutoFilter and compares the row numbers
 * from Visible. Changing criteria hides nothing by itself, so each change needs another
 * ApplyAutoFilter before the rows are read. Some tests fail allocations on purpose and switch that
 * off again before checking results. The TestCondition tests need no workbook and call the static
 * comparison directly.
 */
#include "model/auto_filter.h"

#include <string>
#include <vector>

#include "formula/recalc_chain.h"
#include "model/cell_input.h"
#include "model/number_format.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "test_support.h"

namespace {

// Takes column before row, as the tests' cell calls do, while CellRange itself starts with the
// row. Columns are signed, so a column of -1 survives the cast and can be tested as a bad range.
CellRange Range(int32_t firstCol, int32_t firstRow, int32_t lastCol, int32_t lastRow) {
    return CellRange{static_cast<uint16_t>(firstRow), static_cast<int16_t>(firstCol), static_cast<uint16_t>(lastRow),
                     static_cast<int16_t>(lastCol)};
}

using Rows = std::vector<int32_t>;

class AutoFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        book = new Workbook;
        // The second sheet serves the test that deletes the first one and looks at what is left.
        ASSERT_TRUE(book->InitNew(2));
        sheet = book->sheets[0];
    }
    void TearDown() override {
        // A test that stops at a failed assertion may leave allocation failures switched on; they
        // go off before the workbook is torn down.
        SetAllocationFailure(-1);
        delete book;
        ResetProgramState();
    }

    // Types an entry into a cell of the first sheet; an empty text leaves
    // the cell absent.
    void Enter(int32_t column, int32_t row, const std::wstring& text, int16_t format = -1) {
        if (text.empty()) return;
        Cell cell;
        CellPosition at{static_cast<uint16_t>(row), static_cast<uint16_t>(column), 0};
        // A failed ASSERT leaves only this helper, not the test that called it, so the cell then
        // stays unset and the test goes on.
        ASSERT_TRUE(ParseCellInput(cell.value, text.c_str(), at, nullptr, false)) << Narrow(text);
        cell.format = format;
        sheet->SetCell(column, row, cell);
    }
    // A heading in row 0 and one data row per entry in the column, the
    // filter created over that block (first column through `lastColumn`).
    void Data(const std::vector<std::wstring>& entries, int32_t column = 0) {
        Enter(column, 0, L"Head");
        for (size_t i = 0; i < entries.size(); ++i) Enter(column, static_cast<int32_t>(i) + 1, entries[i]);
        // Blank entries count as rows, and a shorter second column does not shrink the block. The
        // value only grows, so a test that starts over must set it to 0 itself.
        dataRows = std::max(dataRows, static_cast<int32_t>(entries.size()));
    }
    void CreateFilter(int32_t lastColumn = 0) {
        ASSERT_TRUE(sheet->autoFilter.Create(Range(0, 0, lastColumn, dataRows)));
    }
    // The filter must exist and cover the column: outside its range GetColumnCriteria returns
    // null, which is dereferenced here.
    FilterCriteria& Criteria(int32_t column = 0) { return *sheet->autoFilter.GetColumnCriteria(column); }
    void Top(int32_t n, bool largest, int32_t column = 0) {
        FilterCriteria& c = Criteria(column);
        c.kind = kFilterTop;
        c.topCount = n;
        c.largest = largest ? 1 : 0;
    }
    // Sets every field a custom condition uses, including null texts, so a case in a loop inherits
    // nothing from the one before.
    void Custom(int32_t op1, const wchar_t* text1, bool joinAnd = true, int32_t op2 = kFilterOpNone,
                const wchar_t* text2 = nullptr, int32_t column = 0) {
        FilterCriteria& c = Criteria(column);
        c.kind = kFilterCustom;
        c.operator1 = op1;
        c.joinAnd = joinAnd ? 1 : 0;
        c.operator2 = op2;
        ASSERT_TRUE(c.SetText1(text1));
        ASSERT_TRUE(c.SetText2(text2));
    }
    // The data rows (1-based, as the row numbers show) left visible.
    Rows Visible() const {
        // Starts at row 1, so a hidden heading would not show up here; tests that care check row 0
        // themselves.
        Rows rows;
        for (int32_t r = 1; r <= dataRows; ++r)
            if (!sheet->IsRowHidden(r)) rows.push_back(r);
        return rows;
    }

    Workbook* book = nullptr;
    Sheet* sheet = nullptr;
    int32_t dataRows = 0;
};

// --- Creating the filter -----------------------------------------------------------

TEST_F(AutoFilterTest, CreateGivesEveryColumnTheResetCriteriaAndHidesNothing) {
    Data({L"1", L"2"});
    // Columns 2 to 4 give three entries. Starting away from column 0 shows that entries are
    // counted from the range's first column, not from the sheet's.
    ASSERT_TRUE(sheet->autoFilter.Create(Range(2, 0, 4, 2)));
    const AutoFilter& filter = sheet->autoFilter;
    EXPECT_EQ(filter.on, 1);
    EXPECT_TRUE(filter.range.Equals(Range(2, 0, 4, 2)));
    ASSERT_EQ(filter.criteria.GetSize(), 3);
    for (const FilterCriteria& c : filter.criteria) {
        EXPECT_EQ(c.kind, kFilterAll);
        EXPECT_EQ(c.topCount, 10);
        EXPECT_EQ(c.largest, 1);
        EXPECT_EQ(c.operator1, kFilterOpEqual);
        EXPECT_EQ(c.joinAnd, 1);
        EXPECT_EQ(c.operator2, kFilterOpNone);
        EXPECT_EQ(c.text1, nullptr);
        EXPECT_EQ(c.text2, nullptr);
    }
    // Entry i is column firstCol + i; other columns have none.
    EXPECT_EQ(sheet->autoFilter.GetColumnCriteria(2), &filter.criteria[0]);
    EXPECT_EQ(sheet->autoFilter.GetColumnCriteria(4), &filter.criteria[2]);
    EXPECT_EQ(sheet->autoFilter.GetColumnCriteria(1), nullptr);
    EXPECT_EQ(sheet->autoFilter.GetColumnCriteria(5), nullptr);
    EXPECT_FALSE(sheet->IsRowHidden(1));
    EXPECT_FALSE(sheet->IsRowHidden(2));
}

TEST_F(AutoFilterTest, CreateRefusesRangesThatAreNotBlocksOfTheSheet) {
    const CellRange bad[] = {
        Range(3, 0, 2, 5),                 // columns out of order
        Range(0, 5, 0, 4),                 // rows out of order
        Range(-1, 0, 2, 5),                // column before the first
        Range(0, 0, kLastColumn + 1, 5),   // column after the last
    };
    for (const CellRange& range : bad) {
        // A valid filter is set up before each bad range, so the checks below show that a refused
        // Create also drops the filter that was there.
        ASSERT_TRUE(sheet->autoFilter.Create(Range(0, 0, 1, 1)));
        EXPECT_FALSE(sheet->autoFilter.Create(range));
        EXPECT_EQ(sheet->autoFilter.on, 0);
        EXPECT_EQ(sheet->autoFilter.criteria.GetSize(), 0);
    }
    // A refused range is reported by the return value alone and raises no program error.
    EXPECT_FALSE(ErrorPending());
}

TEST_F(AutoFilterTest, CreateOutOfMemoryLeavesTheFilterOff) {
    // Makes the allocation inside Create fail. The -1 two lines on restores normal allocation
    // before the results are checked.
    SetAllocationFailure(0);
    EXPECT_FALSE(sheet->autoFilter.Create(Range(0, 0, 3, 10)));
    SetAllocationFailure(-1);
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
    EXPECT_EQ(sheet->autoFilter.on, 0);
    EXPECT_EQ(sheet->autoFilter.criteria.GetSize(), 0);
}

TEST_F(AutoFilterTest, CreatingAgainReplacesTheOldCriteria) {
    ASSERT_TRUE(sheet->autoFilter.Create(Range(0, 0, 1, 5)));
    Custom(kFilterOpContains, L"abc");
    // Going from two columns to one shows that the entry count shrinks and that the condition on
    // column 0 does not carry over.
    ASSERT_TRUE(sheet->autoFilter.Create(Range(0, 0, 0, 5)));
    ASSERT_EQ(sheet->autoFilter.criteria.GetSize(), 1);
    EXPECT_EQ(Criteria().kind, kFilterAll);
    EXPECT_EQ(Criteria().text1, nullptr);
}

TEST_F(AutoFilterTest, SetColumnCriteriaStoresTheEntryForASheetColumn) {
    ASSERT_TRUE(sheet->autoFilter.Create(Range(1, 0, 2, 5)));
    // Gives the entry a text first, so the call below replaces an existing criterion and not just
    // a fresh one.
    Criteria(2).SetText1(L"old");
    FilterCriteria entry;
    entry.Reset();
    entry.kind = kFilterCustom;
    entry.operator1 = kFilterOpBeginsWith;
    entry.text1 = CopyFilterText(L"new");
    EXPECT_TRUE(sheet->autoFilter.SetColumnCriteria(2, entry));
    EXPECT_EQ(Criteria(2).kind, kFilterCustom);
    // Compares pointers, not characters: after a successful call the filter holds the caller's
    // string, so the caller must not free it or hand it to another entry.
    EXPECT_EQ(Criteria(2).text1, entry.text1);  // taken over, not copied
    EXPECT_STREQ(Criteria(2).text1, L"new");
    EXPECT_EQ(Criteria(1).kind, kFilterAll);

    FilterCriteria outside;
    outside.Reset();
    outside.text1 = CopyFilterText(L"x");
    // Columns 3 and 0 lie just outside the range 1 to 2 on either side, and both are refused.
    EXPECT_FALSE(sheet->autoFilter.SetColumnCriteria(3, outside));
    EXPECT_FALSE(sheet->autoFilter.SetColumnCriteria(0, FilterCriteria{}));
}

TEST_F(AutoFilterTest, CriterionTextsAreOwnedCopies) {
    ASSERT_TRUE(sheet->autoFilter.Create(Range(0, 0, 0, 5)));
    wchar_t typed[] = L"abc";
    ASSERT_TRUE(Criteria().SetText1(typed));
    // Changing the caller's buffer afterwards must not reach the stored criterion.
    typed[0] = L'x';
    EXPECT_STREQ(Criteria().text1, L"abc");
    ASSERT_TRUE(Criteria().SetText1(L""));  // an empty field leaves no text
    EXPECT_EQ(Criteria().text1, nullptr);

    ASSERT_TRUE(Criteria().SetText2(L"keep"));
    SetAllocationFailure(0);
    // The old text survives a failed copy, so the setter has to make the new copy before it lets
    // go of the old one.
    EXPECT_FALSE(Criteria().SetText2(L"lost"));
    SetAllocationFailure(-1);
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
    EXPECT_STREQ(Criteria().text2, L"keep");
}

// --- Top and bottom N ------------------------------------------------------------------

struct TopCase {
    std::vector<std::wstring> values;
    int32_t n;
    bool largest;
    // Data rows counted from 1, as Visible returns them.
    Rows visible;
};

// In the first case the values 5, 9, 9, 7, 1 keep 9, 9 and 7, which are rows 2 to 4. A blank ranks
// last in both directions: among 3, blank, 8 and 1 it appears only once n reaches 4.
TEST_F(AutoFilterTest, TopAndBottomKeepExactlyNRows) {
    const TopCase cases[] = {
        {{L"5", L"9", L"9", L"7", L"1"}, 3, true, {2, 3, 4}},
        {{L"5", L"9", L"9", L"7", L"1"}, 2, false, {1, 5}},
        // Ties at the boundary are cut: the later rows win.
        {{L"5", L"9", L"9", L"9"}, 2, true, {3, 4}},
        {{L"4", L"4", L"4", L"8"}, 2, false, {2, 3}},
        // Blank cells are smaller than any value for the largest values and
        // larger for the smallest.
        {{L"3", L"", L"8", L"1"}, 3, true, {1, 3, 4}},
        {{L"3", L"", L"8", L"1"}, 3, false, {1, 3, 4}},
        {{L"3", L"", L"8", L"1"}, 4, false, {1, 2, 3, 4}},
        // Values of different types follow the order of values: a text is
        // above every number.
        {{L"5", L"abc", L"900"}, 1, true, {2}},
        {{L"5", L"TRUE", L"abc"}, 1, false, {1}},
        // More than there are rows keeps all; none keeps none.
        {{L"2", L"1"}, 10, true, {1, 2}},
        {{L"2", L"1"}, 0, true, {}},
        {{L"2", L"1"}, -5, false, {}},
    };
    for (const TopCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "n=" << c.n << (c.largest ? " largest" : " smallest"));
        // Each case gets a new workbook. Enter skips empty texts, so a blank entry would otherwise
        // leave the previous case's value in its cell. The fixture's own TearDown then handles the
        // last workbook.
        TearDown();
        SetUp();
        // Data only raises this, so a case with two rows after one with five would still check
        // five.
        dataRows = 0;
        Data(c.values);
        CreateFilter();
        Top(c.n, c.largest);
        sheet->ApplyAutoFilter();
        EXPECT_EQ(Visible(), c.visible);
        EXPECT_FALSE(sheet->IsRowHidden(0));  // the heading row
    }
}

TEST_F(AutoFilterTest, TopComparesFormulasByTheirResults) {
    // The results are 20, 15 and 2, so row 1 is the largest. If the formulas were not judged by
    // their results, the plain 15 could win.
    Data({L"=10*2", L"15", L"=1+1"});
    CreateFilter();
    RecalculationChain::RecalculateAll();
    Top(1, true);
    sheet->ApplyAutoFilter();
    EXPECT_EQ(Visible(), (Rows{1}));
}

// --- Blanks and non-blanks -------------------------------------------------------------

TEST_F(AutoFilterTest, BlanksAndNonBlanksLookAtTheValue) {
    Data({L"1", L"", L"x", L"", L"0"});
    Cell formatted;  // a cell with a format of its own but no value
    formatted.format = 0;
    // Row 4 now has a cell without a value, while row 2 has no cell at all. Both must count as
    // blank, and the 0 in row 5 must not.
    sheet->SetCell(0, 4, formatted);
    CreateFilter();

    Criteria().kind = kFilterBlanks;
    sheet->ApplyAutoFilter();
    EXPECT_EQ(Visible(), (Rows{2, 4}));

    Criteria().kind = kFilterNonBlanks;
    sheet->ApplyAutoFilter();
    EXPECT_EQ(Visible(), (Rows{1, 3, 5}));

    // Going back to the neutral kind shows every row again, including those hidden by the two
    // passes before.
    Criteria().kind = kFilterAll;
    sheet->ApplyAutoFilter();
    EXPECT_EQ(Visible(), (Rows{1, 2, 3, 4, 5}));
}

// --- Custom conditions on values ----------------------------------------------------

struct CustomCase {
    // Shown in the trace when a case fails; the remaining fields go to Custom in the same order.
    const char* name;
    int32_t op1;
    const wchar_t* text1;
    bool joinAnd;
    int32_t op2;
    const wchar_t* text2;
    Rows visible;
};

// In the first case 0 passes as less than 1, and 4 and 5 as greater than 3. Both texts rank above
// every number, and the blank also passes as greater, since the later case "less than 1" keeps row
// 1 alone. A missing second operator is left out of the join: counted as a pass, it would let
// every row through that case, which joins with "or".
TEST_F(AutoFilterTest, CustomConditionsOnValues) {
    // Rows 1..7: 0, 2, 4, 5, the text abc, the text "5", a blank.
    Data({L"0", L"2", L"4", L"5", L"abc", L"'5", L""});
    dataRows = 7;
    CreateFilter();
    const CustomCase cases[] = {
        {"greater than 3 or less than 1", kFilterOpGreater, L"3", false, kFilterOpLess, L"1", {1, 3, 4, 5, 6, 7}},
        {"greater than 3 and less than 1", kFilterOpGreater, L"3", true, kFilterOpLess, L"1", {}},
        {"between 2 and 4", kFilterOpGreaterOrEqual, L"2", true, kFilterOpLessOrEqual, L"4", {2, 3}},
        {"equals =5: the number, not a formula", kFilterOpEqual, L"=5", true, kFilterOpNone, nullptr, {4}},
        {"equals the text 5", kFilterOpEqual, L"'5", true, kFilterOpNone, nullptr, {6}},
        {"not equal 2", kFilterOpNotEqual, L"2", true, kFilterOpNone, nullptr, {1, 3, 4, 5, 6, 7}},
        {"equals ignores case", kFilterOpEqual, L"ABC", true, kFilterOpNone, nullptr, {5}},
        {"equals nothing: the blanks", kFilterOpEqual, nullptr, true, kFilterOpNone, nullptr, {7}},
        {"second text ignored without a second operator", kFilterOpLess, L"1", false, kFilterOpNone, L"9", {1}},
        {"no first operator passes", kFilterOpNone, nullptr, true, kFilterOpEqual, L"4", {3}},
        {"an unknown operator fails", 13, L"4", false, kFilterOpNone, nullptr, {}},
        {"a negative operator fails", -1, L"4", false, kFilterOpNone, nullptr, {}},
    };
    // All cases share one workbook, as the data stays the same. Each ApplyAutoFilter must
    // therefore bring back rows that the case before had hidden.
    for (const CustomCase& c : cases) {
        SCOPED_TRACE(c.name);
        Custom(c.op1, c.text1, c.joinAnd, c.op2, c.text2);
        sheet->ApplyAutoFilter();
        EXPECT_EQ(Visible(), c.visible);
        EXPECT_FALSE(sheet->IsRowHidden(0));
    }
    // Unknown operators and unusual criteria reject rows without raising an error.
    EXPECT_FALSE(ErrorPending());
}

TEST_F(AutoFilterTest, CustomConditionsCompareDatesByTheirSerials) {
    // 3/1/2020 is later than 1/5/2020 and stays. Compared as text, 12/31/2019 would pass too,
    // because the digit 2 sorts after the slash; by its serial it is earlier and is hidden.
    Data({L"1/5/2020", L"3/1/2020", L"12/31/2019"});
    CreateFilter();
    Custom(kFilterOpGreaterOrEqual, L"1/5/2020");
    sheet->ApplyAutoFilter();
    EXPECT_EQ(Visible(), (Rows{1, 2}));
}

TEST_F(AutoFilterTest, ACriterionThatCannotBeParsedHidesNothing) {
    Data({L"1", L"abc", L"3"});
    CreateFilter();
    Custom(kFilterOpEqual, L"abc");
    // Switched on only now, because Custom itself has to copy the criterion text successfully
    // first.
    SetAllocationFailure(0);  // the criterion's string cannot be pooled
    sheet->ApplyAutoFilter();
    SetAllocationFailure(-1);
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
    // Working normally, this criterion would leave row 2 alone. With the failure the rows all stay
    // visible and only the error code tells of it.
    EXPECT_EQ(Visible(), (Rows{1, 2, 3}));
}

// --- Custom conditions on display texts ------------------------------------------------

TEST_F(AutoFilterTest, TextOperatorsWorkOnUpperCaseDisplayTexts) {
    // Rows 1..6.
    Data({L"ABC", L"Abd", L"XAB", L"ABAB", L"xyz", L"ab"});
    CreateFilter();
    // "Begins or ends" keeps Abd for its last letter and XAB and xyz for their first. The last
    // case joins a value comparison, which finds xyz, with a text test, which finds ABC.
    const CustomCase cases[] = {
        {"begins with", kFilterOpBeginsWith, L"ab", true, kFilterOpNone, nullptr, {1, 2, 4, 6}},
        {"does not begin with", kFilterOpNotBeginsWith, L"ab", true, kFilterOpNone, nullptr, {3, 5}},
        // Only the first occurrence counts: ABAB does not end with AB.
        {"ends with", kFilterOpEndsWith, L"ab", true, kFilterOpNone, nullptr, {3, 6}},
        {"does not end with", kFilterOpNotEndsWith, L"ab", true, kFilterOpNone, nullptr, {1, 2, 4, 5}},
        {"contains", kFilterOpContains, L"aB", true, kFilterOpNone, nullptr, {1, 2, 3, 4, 6}},
        {"does not contain", kFilterOpNotContains, L"ab", true, kFilterOpNone, nullptr, {5}},
        {"begins or ends", kFilterOpBeginsWith, L"x", false, kFilterOpEndsWith, L"d", {2, 3, 5}},
        {"contains and does not begin", kFilterOpContains, L"b", true, kFilterOpNotBeginsWith, L"a", {3}},
        {"a value test beside a text test", kFilterOpEqual, L"xyz", false, kFilterOpEndsWith, L"c", {1, 5}},
    };
    for (const CustomCase& c : cases) {
        SCOPED_TRACE(c.name);
        Custom(c.op1, c.text1, c.joinAnd, c.op2, c.text2);
        sheet->ApplyAutoFilter();
        EXPECT_EQ(Visible(), c.visible);
    }
}

TEST_F(AutoFilterTest, TextOperatorsSeeNumbersAsTheyAreShown) {
    XfRecord percent = book->xfs[0];
    percent.numberFormat = kNumberFormatPercent;
    int32_t xf = book->FindOrAddXf(percent);
    // Index 0 is the format copied above, so a result above 0 shows that the percent format got a
    // record of its own.
    ASSERT_GT(xf, 0);
    Data({L"", L"1250", L"7"});
    // Fills the row that the empty entry above left open. Data takes no format, so the formatted
    // 0.5 is entered separately.
    Enter(0, 1, L"0.5", static_cast<int16_t>(xf));
    CreateFilter();
    Custom(kFilterOpEndsWith, L"%");
    sheet->ApplyAutoFilter();
    // The percent sign is not part of the stored 0.5; it exists only in the display text, so this
    // match shows which text is searched.
    EXPECT_EQ(Visible(), (Rows{1}));
    Custom(kFilterOpContains, L"25");
    sheet->ApplyAutoFilter();
    EXPECT_EQ(Visible(), (Rows{2}));
}

TEST_F(AutoFilterTest, CriterionTextsAreCutTo99Characters) {
    std::wstring cell(99, L'a');
    cell += L"b";
    Data({cell, L"a"});
    CreateFilter();
    // Compared in full, the pattern would not match the cell, whose 100th character is b. Cut to
    // 99 it does. Row 2, a single a, is hidden, so all 99 characters do count.
    std::wstring pattern(99, L'a');
    pattern += L"ccc";  // what lies beyond the 99th character is not looked at
    Custom(kFilterOpBeginsWith, pattern.c_str());
    sheet->ApplyAutoFilter();
    EXPECT_EQ(Visible(), (Rows{1}));
}

TEST_F(AutoFilterTest, LongDisplayTextsAreSearchedWhole) {
    // The ending sits after 1500 characters, so a search that stopped earlier would hide row 1.
    // The limit of 99 characters applies to criteria, not to cells.
    std::wstring cell(1500, L'x');
    cell += L"end";
    Data({cell, L"end"});
    CreateFilter();
    Custom(kFilterOpEndsWith, L"END");
    sheet->ApplyAutoFilter();
    EXPECT_EQ(Visible(), (Rows{1, 2}));
}

// --- TestCondition ------------------------------------------------------------------------

TEST(AutoFilterConditionTest, ValueOperatorsReadTheOrderOfValues) {
    CellValue two{}, three{};
    two.SetNumber(2);
    three.SetNumber(3);
    struct Case {
        int32_t op;
        // Expected results when the cell is below, equal to and above the criterion.
        bool less, equal, greater;  // the cell 2 against 3, 3 and 2
    };
    const Case cases[] = {
        {kFilterOpEqual, false, true, false},        {kFilterOpNotEqual, true, false, true},
        {kFilterOpGreater, false, false, true},      {kFilterOpGreaterOrEqual, false, true, true},
        {kFilterOpLess, true, false, false},         {kFilterOpLessOrEqual, true, true, false},
        {kFilterOpNone, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        // The cell's value comes first and the criterion second. Value operators do not need the
        // two texts, so null is passed for both.
        EXPECT_EQ(AutoFilter::TestCondition(two, three, nullptr, nullptr, c.op), c.less);
        EXPECT_EQ(AutoFilter::TestCondition(three, three, nullptr, nullptr, c.op), c.equal);
        EXPECT_EQ(AutoFilter::TestCondition(three, two, nullptr, nullptr, c.op), c.greater);
    }
}

TEST(AutoFilterConditionTest, TextOperatorsTakeMissingTextsAsEmpty) {
    CellValue none{};
    none.SetEmpty();
    // The empty pattern occurs at the start of every text and ends only an
    // empty one.
    EXPECT_TRUE(AutoFilter::TestCondition(none, none, L"ABC", nullptr, kFilterOpBeginsWith));
    EXPECT_TRUE(AutoFilter::TestCondition(none, none, L"ABC", L"", kFilterOpContains));
    // The empty pattern is found at position 0, which is the end of the text only when the text is
    // empty as well. ABC therefore fails and the missing text on the next line passes.
    EXPECT_FALSE(AutoFilter::TestCondition(none, none, L"ABC", nullptr, kFilterOpEndsWith));
    EXPECT_TRUE(AutoFilter::TestCondition(none, none, nullptr, nullptr, kFilterOpEndsWith));
    EXPECT_FALSE(AutoFilter::TestCondition(none, none, nullptr, L"A", kFilterOpContains));
    // The negated operator is the plain opposite: a missing text does not begin with A, so it
    // passes.
    EXPECT_TRUE(AutoFilter::TestCondition(none, none, nullptr, L"A", kFilterOpNotBeginsWith));
}

// --- Several columns, re-applying and removing ---------------------------------------------

TEST_F(AutoFilterTest, ColumnsApplyInTurnAndEachSeesEveryDataRow) {
    Data({L"x", L"y", L"x", L"x"}, 0);
    Data({L"9", L"1", L"5", L"3"}, 1);
    CreateFilter(1);
    Custom(kFilterOpEqual, L"x", true, kFilterOpNone, nullptr, 0);
    // The two largest of 9, 1, 5 and 3 are in rows 1 and 3. The first column's condition also
    // accepts row 4, but the 3 there is not among them.
    Top(2, true, 1);
    sheet->ApplyAutoFilter();
    // Column A hides row 2; column B keeps 9 and 5 of all four rows.
    EXPECT_EQ(Visible(), (Rows{1, 3}));

    // The top count does not skip rows that an earlier column hid.
    Custom(kFilterOpEqual, L"y", true, kFilterOpNone, nullptr, 0);
    sheet->ApplyAutoFilter();
    // The first column now keeps only row 2, while the top two of the second are still rows 1 and
    // 3, so nothing is left. Ranking only the visible rows would have kept row 2.
    EXPECT_EQ(Visible(), (Rows{}));
}

TEST_F(AutoFilterTest, ApplyingShowsWhatTheNewCriteriaAccept) {
    Data({L"1", L"2", L"3"});
    CreateFilter();
    Top(1, true);
    sheet->ApplyAutoFilter();
    EXPECT_EQ(Visible(), (Rows{3}));
    // Row 1 was hidden by the pass before. It can return only if applying shows the block's rows
    // before it hides any.
    Top(1, false);
    sheet->ApplyAutoFilter();
    EXPECT_EQ(Visible(), (Rows{1}));
    Criteria().kind = kFilterAll;
    sheet->ApplyAutoFilter();
    EXPECT_EQ(Visible(), (Rows{1, 2, 3}));
}

TEST_F(AutoFilterTest, ApplyingRecalculatesTheWorkbook) {
    Data({L"1", L"2"});
    // Goes to D1, beside the filtered column and in the heading row, so no criterion can hide it.
    // A2 and A3 are data rows 1 and 2, giving 1 + 2 = 3.
    Enter(3, 0, L"=A2+A3");
    RecalculationChain::RecalculateAll();
    ASSERT_EQ(sheet->GetValuePtr(3, 0)->GetDouble(), 3);
    Cell changed;
    changed.value.SetNumber(40);
    sheet->SetCell(0, 2, changed);  // no recalculation yet
    CreateFilter();
    // The criteria are still the neutral ones and hide nothing, yet the sum must become 1 + 40 =
    // 41: the recalculation does not depend on a row being hidden.
    sheet->ApplyAutoFilter();
    EXPECT_EQ(sheet->GetValuePtr(3, 0)->GetDouble(), 41);
}

TEST_F(AutoFilterTest, RemovingShowsTheDataRowsAndLeavesOtherRowsAlone) {
    Data({L"1", L"2", L"3"});
    Enter(0, 5, L"outside");
    // Hidden by hand, not by the filter. The block ends at row 3, so neither applying nor removing
    // the filter may touch this row.
    sheet->SetRowHidden(5, true);  // below the range
    CreateFilter();
    // No value is above 5, so every data row is hidden and removal has all of them to bring back.
    Custom(kFilterOpGreater, L"5");
    sheet->ApplyAutoFilter();
    EXPECT_EQ(Visible(), (Rows{}));

    sheet->RemoveAutoFilter();
    EXPECT_EQ(sheet->autoFilter.on, 0);
    EXPECT_EQ(sheet->autoFilter.criteria.GetSize(), 0);
    EXPECT_EQ(Visible(), (Rows{1, 2, 3}));
    EXPECT_TRUE(sheet->IsRowHidden(5));
    // Applying a filter that is off shows nothing new and hides nothing.
    sheet->ApplyAutoFilter();
    // Without a filter there is no block to show, so the row hidden by hand stays hidden.
    EXPECT_TRUE(sheet->IsRowHidden(5));
}

TEST_F(AutoFilterTest, RowsFilteredOutAreHiddenRowsOfAnActiveFilter) {
    Data({L"1", L"2", L"3"});
    Enter(0, 6, L"x");
    sheet->SetRowHidden(6, true);
    CreateFilter();
    Custom(kFilterOpNotEqual, L"2");
    sheet->ApplyAutoFilter();
    // Row 1 is visible, row 2 is hidden by the condition and row 6 is hidden outside the block.
    // Being filtered out takes a hidden row, a place in the range and an active filter together.
    EXPECT_FALSE(sheet->IsRowFilteredOut(1));
    EXPECT_TRUE(sheet->IsRowFilteredOut(2));
    EXPECT_FALSE(sheet->IsRowFilteredOut(6));  // hidden, but outside the range
    // Hidden by hand here, since the filter leaves the heading alone. The query looks only at
    // state and range, not at who hid the row.
    sheet->SetRowHidden(0, true);             // the heading row counts too
    EXPECT_TRUE(sheet->IsRowFilteredOut(0));
    sheet->SetRowHidden(0, false);

    // Only the flag changes and row 2 stays hidden, which shows that the answer depends on the
    // filter being on.
    sheet->autoFilter.on = 0;
    EXPECT_FALSE(sheet->IsRowFilteredOut(2));
    // Switched on again so that the removal below works on an active filter, as in normal use.
    sheet->autoFilter.on = 1;
    sheet->RemoveAutoFilter();
    EXPECT_FALSE(sheet->IsRowFilteredOut(2));
}

TEST_F(AutoFilterTest, DeletingAFilteredSheetRecalculatesNothing) {
    Data({L"1", L"2", L"3"});
    CreateFilter();
    Custom(kFilterOpContains, L"2");
    sheet->ApplyAutoFilter();
    // A formula on the other sheet with a result that only a recalculation
    // would change.
    Sheet* other = book->sheets[1];
    Cell cell;
    CellPosition at{0, 0, 1};
    ASSERT_TRUE(ParseCellInput(cell.value, L"=1+1", at, nullptr, false));
    // The formula yields 2, so the planted 99 marks an untouched result: any recalculation would
    // overwrite it.
    cell.value.GetFormula()->cachedValue.SetNumber(99);
    other->SetCell(0, 0, cell);
    // Sheet 0 goes while its filter is active and has rows hidden. Applying a filter recalculates
    // the workbook, but deleting the sheet must not.
    ASSERT_TRUE(book->DeleteSheet(0));
    EXPECT_EQ(other->GetValuePtr(0, 0)->GetDouble(), 99);
}

}  // namespace
