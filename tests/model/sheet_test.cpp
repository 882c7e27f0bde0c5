/*
 * Exercises a sheet through its cell, row and column calls, checking both the answers and what is
 * left behind in the shared string and formula pools, the recalculation chain and the global error
 * state. The fixture resets that shared state before a test and switches simulated allocation
 * failure off after it. Static helpers build number, format-only and formula cells; SetCell takes
 * them over, and the tests read them back through the getters. Indexes into the pools are noted
 * before a store or an overwrite, because afterwards the value belongs to the sheet and may be
 * gone.
 */
#include "model/sheet.h"

#include "formula/recalc_chain.h"
#include "model/ref_counted_pool.h"
#include "test_support.h"

namespace {

class SheetTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    // Runs even when an ASSERT ends a test early, so an armed allocation failure is switched off
    // in that case too.
    void TearDown() override { SetAllocationFailure(-1); }

    // Format -1 means the cell has no format of its own. It differs from format 0, and the format
    // tests below depend on that difference.
    static Cell Number(double d, int16_t format = -1) {
        Cell c;
        c.value.SetNumber(d);
        c.format = format;
        return c;
    }
    // The value stays empty, so the format is all the cell holds. The extent tests use this to
    // tell "used" from "content".
    static Cell Formatted(int16_t format) {
        Cell c;
        c.format = format;
        return c;
    }
    // Makes a formula cell without the compiler: the code goes into the formula pool, the node
    // refers to it by index, and the cell takes the node. The node is created for position {0, 0,
    // 0} whichever cell it is stored in later. The cached number is what the cell reads as, since
    // nothing is recalculated here.
    static Cell Formula(double cached) {
        const uint8_t code[] = {4, 0, 0, 0, 0};
        int32_t index = g_formulaPool->Add(code, sizeof code, 1);
        FormulaNode* node = FormulaNode::Create(index, CellPosition{0, 0, 0});
        node->cachedValue.SetNumber(cached);
        Cell c;
        c.value.SetFormula(node);
        return c;
    }
};

// A cell with neither value nor format is dropped when its row does not exist, so storing blanks
// costs no rows. Reading the place still fills in a proper empty cell with format -1.
TEST_F(SheetTest, EmptyUnformattedCellCreatesNothing) {
    Sheet sheet;
    sheet.SetCell(3, 10, Cell());
    EXPECT_EQ(sheet.rows.GetSize(), 0);
    EXPECT_FALSE(sheet.RowExists(10));
    Cell got;
    sheet.GetCell(3, 10, got);
    EXPECT_EQ(got.value.type, kValueEmpty);
    EXPECT_EQ(got.format, -1);
}

// A row keeps one unbroken span of slots, from its first column up to an end column that is one
// past the last. Storing at 5 and then at 2 gives first 2 and end 6, with empty slots at 3 and 4
// in between.
TEST_F(SheetTest, RowSlotsGrowBothWays) {
    Sheet sheet;
    sheet.SetCell(5, 0, Number(1));
    sheet.SetCell(2, 0, Number(2));
    EXPECT_EQ(sheet.GetRowFirstColumn(0), 2);
    EXPECT_EQ(sheet.GetRowEndColumn(0), 6);
    EXPECT_TRUE(sheet.HasValue(2, 0));
    EXPECT_FALSE(sheet.HasValue(3, 0));
    // A gap slot has a pointer although it holds no value; only columns outside 2 to 5 give null.
    // A pointer that is not null therefore does not prove that there is a value.
    EXPECT_NE(sheet.GetCellPtr(3, 0), nullptr);
    EXPECT_EQ(sheet.GetCellPtr(1, 0), nullptr);
    EXPECT_EQ(sheet.GetCellPtr(6, 0), nullptr);
    // An empty cell outside the slots is ignored; inside it overwrites.
    sheet.SetCell(9, 0, Cell());
    EXPECT_EQ(sheet.GetRowEndColumn(0), 6);
    // Column 5 lies inside the span, so the empty cell is written and wipes the number.
    sheet.SetCell(5, 0, Cell());
    EXPECT_FALSE(sheet.HasValue(5, 0));
    EXPECT_EQ(sheet.GetRowEndColumn(0), 6) << "an emptied cell never shrinks the row";
}

// Merely asking for the cell creates the row and the slot, unlike storing an empty cell. The new
// row starts with the default height and the new cell with no format.
TEST_F(SheetTest, GetOrCreateCellLeavesAnUnformattedEmptySlot) {
    Sheet sheet;
    Cell* cell = sheet.GetOrCreateCell(4, 7);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->value.type, kValueEmpty);
    EXPECT_EQ(cell->format, -1);
    EXPECT_TRUE(sheet.RowExists(7));
    EXPECT_EQ(sheet.GetRow(7)->height, kDefaultRowHeight);
}

// Two lookups disagree about a cell format of 0. GetCellFormat treats 0 like no format and goes on
// to the row and then the column, while GetValueAndFormat takes 0 as the cell's own format and
// goes on only from -1. For the cell at (1, 2) in a row of format 7 they give 7 and 0.
TEST_F(SheetTest, EffectiveFormatRules) {
    Sheet sheet;
    // The last fallback, reached only when neither the cell nor its row decides. The checks in
    // column 0 below expect this 9.
    sheet.columns.SetFormat(0, 0, 9);
    // A cell with format 0 in a row whose format is 7.
    sheet.SetCell(1, 2, Number(1, 0));
    // The store above has created row 2, so there is a row record to write the format into.
    sheet.GetRow(2)->format = 7;
    EXPECT_EQ(sheet.GetCellFormat(1, 2), 7);
    CellValue value;
    int16_t format = -1;
    sheet.GetValueAndFormat(1, 2, value, format);
    EXPECT_EQ(format, 0);
    EXPECT_EQ(value.GetDouble(), 1);
    // A cell without its own format under the row format.
    sheet.SetCell(3, 2, Number(2));
    EXPECT_EQ(sheet.GetCellFormat(3, 2), 7);
    sheet.GetValueAndFormat(3, 2, value, format);
    EXPECT_EQ(format, 7);
    // Own format above 0 wins under both rules.
    sheet.SetCell(4, 2, Number(3, 12));
    EXPECT_EQ(sheet.GetCellFormat(4, 2), 12);
    sheet.GetValueAndFormat(4, 2, value, format);
    EXPECT_EQ(format, 12);
    // No cell and no row format: the column's.
    EXPECT_EQ(sheet.GetCellFormat(0, 40), 9);
    sheet.GetValueAndFormat(0, 40, value, format);
    EXPECT_EQ(format, 9);
    EXPECT_EQ(value.type, kValueEmpty);
    // Cell format 0 in column 0 (no row format): GetCellFormat falls through to the column.
    sheet.SetCell(0, 5, Number(4, 0));
    EXPECT_EQ(sheet.GetCellFormat(0, 5), 9);
    sheet.GetValueAndFormat(0, 5, value, format);
    EXPECT_EQ(format, 0);
    Cell withFormat;
    // The copy carries the effective format rather than the stored one: the cell itself holds -1
    // and the 7 comes from its row.
    sheet.GetCellWithFormat(3, 2, withFormat);
    EXPECT_EQ(withFormat.format, 7);
    EXPECT_EQ(withFormat.value.GetDouble(), 2);
}

// Changing a format must not touch the value. A string cell shows it best, because an extra
// release or copy would appear in the pool's reference count.
TEST_F(SheetTest, SetCellFormatKeepsTheValue) {
    Sheet sheet;
    Cell s;
    CellValue::SetString(s.value, L"keep");
    // The sheet takes over the string reference held by the local cell. That is why the count
    // below is 1 and not 2, and why the local cell needs no release.
    sheet.SetCell(0, 0, s);
    int32_t index = s.value.GetInt();
    sheet.SetCellFormat(0, 0, 4);
    EXPECT_EQ(sheet.GetCellFormat(0, 0), 4);
    EXPECT_EQ(g_stringPool->RefCount(index), 1) << "the value is neither released nor copied";
    EXPECT_STREQ(CellValue::GetString(*sheet.GetValuePtr(0, 0)), L"keep");
    // The flag is global, so it has to be true again once the call is over, or later writes
    // elsewhere would run with a changed setting.
    EXPECT_TRUE(g_releaseOnWrite);
}

// "Used" lookups count only cells with a value, while "content" lookups also count empty cells
// that have a format. Row 20 starts with a format at column 7 and no value, so its last content
// column is 7 and its last used column is -1.
TEST_F(SheetTest, UsedExtentsIgnoreFormattedEmptyCells) {
    Sheet sheet;
    sheet.SetCell(7, 20, Formatted(3));
    sheet.SetCell(2, 4, Formatted(3));
    EXPECT_EQ(sheet.LastUsedRow(-1), -1);
    EXPECT_EQ(sheet.LastUsedColumn(), -1);
    EXPECT_EQ(sheet.LastContentColumnInRow(20), 7);
    EXPECT_EQ(sheet.LastUsedColumnInRow(20), -1);
    // Row 4 now has a value at column 1 and a bare format at column 2, and row 9 has a value at
    // column 5. The answers below follow from these two rows and the empty formatted row 20.
    sheet.SetCell(1, 4, Number(1));
    sheet.SetCell(5, 9, Number(1));
    // The argument is a column to look in, and -1 asks for all columns. Column 1 has its last
    // value in row 4, and column 6 has none.
    EXPECT_EQ(sheet.LastUsedRow(-1), 9);
    EXPECT_EQ(sheet.LastUsedRow(1), 4);
    EXPECT_EQ(sheet.LastUsedRow(6), -1);
    EXPECT_EQ(sheet.LastUsedColumn(), 5);
    EXPECT_EQ(sheet.LastRowIndex(), 20);
    // The starting row is itself left out of the search. When nothing is found the answer is
    // kMaxRows going down and -1 going up, so a loop can end on an ordinary range check.
    EXPECT_EQ(sheet.NextRow(4), 9);
    EXPECT_EQ(sheet.NextRow(20), kMaxRows);
    EXPECT_EQ(sheet.PreviousRow(0), -1);
    EXPECT_EQ(sheet.PreviousRow(9), 4);
    // Columns follow the same convention: start at -1 to include column 0, or at kMaxColumns to
    // include the last one.
    EXPECT_EQ(sheet.NextUsedColumnInRow(4, -1), 1);
    EXPECT_EQ(sheet.NextUsedColumnInRow(4, 1), kMaxColumns);
    EXPECT_EQ(sheet.NextContentColumnInRow(4, 1), 2);
    EXPECT_EQ(sheet.PreviousUsedColumnInRow(4, kMaxColumns), 1);
    EXPECT_EQ(sheet.PreviousContentColumnInRow(4, kMaxColumns), 2);
    // Row 3 was never created, and the lookups answer -1 for it instead of failing.
    EXPECT_EQ(sheet.LastUsedColumnInRow(3), -1);
    EXPECT_EQ(sheet.GetRowFirstColumn(3), -1);
}

// The sheet holds the only reference to a stored string or formula, so overwriting the cell has to
// free the pool slot.
TEST_F(SheetTest, OverwritingReleasesStringsAndFormulas) {
    Sheet sheet;
    Cell s;
    int32_t index = CellValue::SetString(s.value, L"x");
    sheet.SetCell(0, 0, s);
    sheet.SetCell(0, 0, Number(1));
    EXPECT_FALSE(g_stringPool->IsUsed(index));

    Cell f = Formula(5);
    // Read before the overwrite below, which does away with the node.
    int32_t pool = static_cast<int32_t>(f.value.GetFormula()->poolIndex);
    sheet.SetCell(1, 0, f);
    EXPECT_EQ(RecalculationChain::Count(), 1);
    // GetValuePtr and GetValueType look through the formula to its result, so callers see a number
    // here and not a formula.
    EXPECT_EQ(sheet.GetValuePtr(1, 0)->GetDouble(), 5) << "a formula reads as its cached result";
    EXPECT_EQ(sheet.GetValueType(1, 0), kValueNumber);
    sheet.SetCell(1, 0, Number(2));
    EXPECT_EQ(RecalculationChain::Count(), 0);
    EXPECT_FALSE(g_formulaPool->IsUsed(pool));
}

// The sheet's destructor runs at the end of the inner block and has to take its nodes out of the
// global chain. A node left there would be a pointer to something destroyed.
TEST_F(SheetTest, DestroyingTheSheetUnlinksItsFormulas) {
    {
        Sheet sheet;
        for (int r = 0; r < 50; ++r) sheet.SetCell(0, r, Formula(r));
        EXPECT_EQ(RecalculationChain::Count(), 50);
    }
    EXPECT_EQ(RecalculationChain::Count(), 0);
    EXPECT_EQ(RecalculationChain::GetFirst(), nullptr);
}

// SetCell takes over the value even when it fails. The caller has nothing to release afterwards,
// so the sheet must give back the formula or string itself.
TEST_F(SheetTest, FailedStoreLeavesNoOrphanNodeAndLeaksNothing) {
    // Out of memory while the row is created: the formula must not stay in
    // the chain and its pool reference must be released.
    {
        Sheet sheet;
        Cell f = Formula(1);
        int32_t pool = static_cast<int32_t>(f.value.GetFormula()->poolIndex);
        // With 0 the next allocation fails, and -1 switches this off. The formula is built before
        // this line so that only the store runs out of memory.
        SetAllocationFailure(0);
        sheet.SetCell(3, 3, f);
        SetAllocationFailure(-1);
        EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
        EXPECT_EQ(RecalculationChain::Count(), 0);
        EXPECT_FALSE(g_formulaPool->IsUsed(pool));
        EXPECT_FALSE(sheet.RowExists(3));
        // A pending error blocks further stores, as the end of this test shows, so it is cleared
        // before the next block.
        ClearError();
    }
    // Out of memory while an existing row's slots grow.
    {
        Sheet sheet;
        sheet.SetCell(0, 0, Number(1));
        Cell s;
        int32_t index = CellValue::SetString(s.value, L"lost?");
        SetAllocationFailure(0);
        // Row 0 has a single slot, at column 0. Column 200 is far outside it and forces the slots
        // to be reallocated.
        sheet.SetCell(200, 0, s);
        SetAllocationFailure(-1);
        EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
        EXPECT_FALSE(g_stringPool->IsUsed(index));
        // The failed growth leaves the old slots in place, so the row still ends at column 1.
        EXPECT_EQ(sheet.GetRowEndColumn(0), 1);
        // While 15 is pending nothing is stored at all.
        sheet.SetCell(0, 0, Number(7));
        EXPECT_EQ(sheet.GetValuePtr(0, 0)->GetDouble(), 1);
        ClearError();
    }
}

// A cell text can carry markup after the part meant for display. "Run me#Icon:3#Task:Go" is cut at
// its first marker and shows as "Run me". The third case shows that the characters "#Icon:" alone
// do not cause a cut.
TEST_F(SheetTest, DisplayTextCutsTaskMarkup) {
    Sheet sheet;
    struct Case {
        const wchar_t* stored;
        const wchar_t* shown;
    };
    const Case cases[] = {
        {L"Run me#Icon:3#Task:Go", L"Run me"},
        {L"Go#Task:Go", L"Go"},
        {L"plain #Icon: text", L"plain #Icon: text"},
    };
    int row = 0;
    for (const Case& c : cases) {
        Cell s;
        CellValue::SetString(s.value, c.stored);
        sheet.SetCell(0, row, s);
        wchar_t text[256];
        sheet.GetDisplayText(0, row, text, 256);
        EXPECT_STREQ(text, c.shown);
        ++row;
    }
}

// --- Row heights, column widths, outline levels ------------------------------

TEST_F(SheetTest, NewSheetSizes) {
    Sheet sheet;
    EXPECT_EQ(sheet.columns.GetWidth(0), 2300);
    EXPECT_EQ(sheet.columns.GetWidth(255), 2300);
    // Row 100 does not exist, so the default height is reported. At 15 units to a pixel, 255 gives
    // 17.
    EXPECT_EQ(sheet.GetRowHeight(100), 255);
    EXPECT_EQ(sheet.GetRowHeightPixels(100), 17);
    // k = 7 pixels for the digit 0 / 256: 2300 * 7 / 256 + 1.5 = 64.39
    EXPECT_EQ(sheet.GetColumnWidthPixels(0, 7.0 / 256), 64);
    EXPECT_EQ(sheet.zoom, 100);
    EXPECT_EQ(sheet.showGridlines, 1);
    EXPECT_EQ(sheet.countryCode, 42);
}

TEST_F(SheetTest, ColumnWidthHideAndShow) {
    Sheet sheet;
    // A width that is too small is raised to a lower limit: 100 is stored as 438.
    sheet.columns.SetDefaultWidth(100);
    EXPECT_EQ(sheet.columns.defaultWidth, 438);
    // The usual default is put back, because the end of this test depends on 2300 being the
    // default width.
    sheet.columns.SetDefaultWidth(2300);
    sheet.columns.SetWidth(2, 2, 2800);
    // Width 0 hides the column without losing its own width. GetWidth still answers 2800, and only
    // the visible width becomes 0.
    sheet.columns.SetWidth(2, 2, 0);
    EXPECT_TRUE(sheet.columns.IsHidden(2));
    EXPECT_EQ(sheet.columns.GetWidth(2), 2800);
    EXPECT_EQ(sheet.columns.GetVisibleWidth(2), 0);
    EXPECT_EQ(sheet.GetVisibleColumnWidthPixels(2, 7.0 / 256), 0);
    // Any width above 0 shows the column again, so no separate call is needed.
    sheet.columns.SetWidth(2, 2, 3000);
    EXPECT_FALSE(sheet.columns.IsHidden(2));
    EXPECT_EQ(sheet.columns.GetWidth(2), 3000);
    // Default width on an unformatted column removes its own width; on a
    // formatted one the entry is kept with the width written into it.
    sheet.columns.SetWidth(2, 2, 2300);
    EXPECT_TRUE(sheet.columns.entries[2].IsDefault());
    sheet.columns.SetFormat(3, 3, 5);
    sheet.columns.SetWidth(3, 3, 2300);
    EXPECT_EQ(sheet.columns.entries[3].width, 2300);
    EXPECT_EQ(sheet.columns.GetFormat(3), 5);
}

// NextRun gathers neighbouring columns with equal settings. Columns 3 and 5 have no settings and
// belong to no run, so column 4 stays apart from columns 0 to 2 although the widths are equal.
TEST_F(SheetTest, ColumnRunsForTheWriters) {
    ColumnInfoArray columns;
    columns.SetWidth(0, 2, 3000);
    columns.SetWidth(4, 4, 3000);
    columns.SetFormat(6, 7, 2);
    struct Run {
        int32_t first, last, width;
    };
    std::vector<Run> runs;
    int32_t first = 0, last = 0;
    ColumnInfo entry;
    while (columns.NextRun(first, last, entry)) {
        runs.push_back({first, last, entry.width});
        // The call searches from first and overwrites both bounds, so the caller has to step past
        // the run it was just given.
        first = last + 1;
    }
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].first, 0);
    EXPECT_EQ(runs[0].last, 2);
    EXPECT_EQ(runs[1].first, 4);
    EXPECT_EQ(runs[1].last, 4);
    EXPECT_EQ(runs[2].first, 6);
    EXPECT_EQ(runs[2].last, 7);
    EXPECT_EQ(runs[2].width, 2300) << "a run without a width reports the default width";
}

TEST_F(SheetTest, RowHeightsAndHiddenRows) {
    Sheet sheet;
    // The default height without the custom mark says nothing new, so no row is created for it.
    sheet.SetRowHeight(5, 255, false);
    EXPECT_FALSE(sheet.RowExists(5));
    sheet.SetRowHeight(5, 300, true);
    EXPECT_TRUE(sheet.RowExists(5));
    EXPECT_EQ(sheet.GetRowHeight(5), 300);
    EXPECT_EQ(sheet.GetRowHeightPixels(5), 20);
    EXPECT_TRUE(sheet.IsRowHeightCustom(5));
    sheet.GetRow(5)->height |= 0x8000;  // the file formats' custom bit is masked off
    EXPECT_EQ(sheet.GetRowHeight(5), 300);
    // Hiding creates the row but keeps its height, which is why showing it again brings back 255,
    // or 17 pixels.
    sheet.SetRowHidden(8, true);
    EXPECT_TRUE(sheet.IsRowHidden(8));
    EXPECT_EQ(sheet.GetVisibleRowHeight(8), 0);
    EXPECT_EQ(sheet.GetRowHeight(8), 255);
    sheet.SetRowHidden(8, false);
    EXPECT_EQ(sheet.GetVisibleRowHeightPixels(8), 17);
}

// Levels are held to the range 0 to 7: 9 becomes 7 and -2 becomes 0. Level 0 for a missing row
// creates nothing.
TEST_F(SheetTest, OutlineLevelsAreClamped) {
    Sheet sheet;
    sheet.SetRowOutlineLevel(3, 0);
    EXPECT_FALSE(sheet.RowExists(3));
    sheet.SetRowOutlineLevel(3, 9);
    EXPECT_EQ(sheet.GetRowOutlineLevel(3), 7);
    sheet.SetRowOutlineLevel(3, -2);
    EXPECT_EQ(sheet.GetRowOutlineLevel(3), 0);
    sheet.SetRowOutlineLevel(4, 2);
    // The count is the highest level plus one, here 2 + 1 = 3. Without any outline it is 0 and not
    // 1, as the columns show next.
    EXPECT_EQ(sheet.CountRowOutlineLevels(), 3);
    EXPECT_EQ(sheet.CountColumnOutlineLevels(), 0);
    sheet.columns.SetOutlineLevel(1, 3, 1);
    EXPECT_EQ(sheet.GetColumnOutlineLevel(2), 1);
    EXPECT_EQ(sheet.CountColumnOutlineLevels(), 2);
}

}  // namespace
