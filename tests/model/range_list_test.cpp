#include <string>

#include "model/cell_ref.h"
#include "model/sheet.h"
#include "test_support.h"

namespace {

class RangeListTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
};

CellRange Range(int firstCol, int firstRow, int lastCol, int lastRow) {
    return CellRange{static_cast<uint16_t>(firstRow), static_cast<int16_t>(firstCol), static_cast<uint16_t>(lastRow),
                     static_cast<int16_t>(lastCol)};
}

// Ranges over columns B..C (rows) or rows 2..3 (columns) with the adjusted
// dimension given.
CellRange Rows(int first, int last) { return Range(1, first, 2, last); }
CellRange Columns(int first, int last) { return Range(first, 1, last, 2); }

std::string Text(const CellRange& range) {
    wchar_t text[kRangeTextCapacity];
    range.ToText(text, kRangeTextCapacity, false);
    return Narrow(text);
}

// Whole rows first..last, or whole columns, as packed block corners.
uint32_t RowBlockFirst(int row) { return PackCell(0, row); }
uint32_t RowBlockLast(int row) { return PackCell(kLastColumn, row); }
uint32_t ColumnBlockFirst(int column) { return PackCell(column, 0); }
uint32_t ColumnBlockLast(int column) { return PackCell(column, kLastRow); }

struct AdjustCase {
    int first, last;        // the range's rows (or columns) before
    bool changed;
    int newFirst, newLast;  // after
};

enum Dimensions { kOverRows = 1, kOverColumns = 2, kOverBoth = 3 };

// Runs a table of one adjustment over rows and, transposed, over columns:
// rows or columns first..last inserted before `first` or deleted.
void CheckAdjust(bool insert, const AdjustCase* cases, size_t count, int first, int last, int dimensions) {
    for (size_t i = 0; i < count; ++i) {
        const AdjustCase& c = cases[i];
        for (bool byColumns : {false, true}) {
            if (!(dimensions & (byColumns ? kOverColumns : kOverRows))) continue;
            CellRange range = byColumns ? Columns(c.first, c.last) : Rows(c.first, c.last);
            uint32_t blockFirst = byColumns ? ColumnBlockFirst(first) : RowBlockFirst(first);
            uint32_t blockLast = byColumns ? ColumnBlockLast(last) : RowBlockLast(last);
            bool changed = insert ? AdjustRangeForInsert(range, blockFirst, blockLast, byColumns)
                                  : AdjustRangeForDelete(range, blockFirst, blockLast, byColumns);
            CellRange expected = byColumns ? Columns(c.newFirst, c.newLast) : Rows(c.newFirst, c.newLast);
            const char* what = byColumns ? "columns " : "rows ";
            EXPECT_EQ(changed, c.changed) << what << c.first << ".." << c.last;
            EXPECT_TRUE(range.Equals(expected)) << what << c.first << ".." << c.last << " gave " << Text(range);
        }
    }
}

// --- Insert and delete adjustment ----------------------------------------------

TEST_F(RangeListTest, InsertMovesGrowsOrKeeps) {
    // Two rows (columns) inserted at 5.
    const AdjustCase cases[] = {
        {7, 9, true, 9, 11},   // after: moves
        {5, 6, true, 7, 8},    // starting at the insertion: moves
        {3, 8, true, 3, 10},   // across: grows
        {3, 5, true, 3, 7},    // ending at the insertion: grows
        {1, 3, false, 1, 3},   // before: stays
        {4, 4, false, 4, 4},   // just before
    };
    CheckAdjust(true, cases, std::size(cases), 5, 6, kOverBoth);
}

TEST_F(RangeListTest, InsertHoldsBoundsAtTheLastRowAndColumn) {
    // Ten rows (columns) inserted at 3 near the end of the sheet: the bounds
    // are held at the last row (column) instead of wrapping to the top.
    const AdjustCase rowCases[] = {
        {65530, 65535, true, 65535, 65535},
        {1, 65535, false, 1, 65535},         // across, already at the end
        {10, 65530, true, 20, 65535},
        {65535, 65535, false, 65535, 65535}, // nowhere further to go
    };
    CheckAdjust(true, rowCases, std::size(rowCases), 3, 12, kOverRows);
    const AdjustCase columnCases[] = {
        {250, 255, true, 255, 255},
        {1, 250, true, 1, 255},
        {255, 255, false, 255, 255},
    };
    CheckAdjust(true, columnCases, std::size(columnCases), 3, 12, kOverColumns);
}

TEST_F(RangeListTest, WholeColumnsAndRowsStayWholeOnInsert) {
    const uint32_t rowFirst = RowBlockFirst(0), rowLast = RowBlockLast(4);
    const uint32_t columnFirst = ColumnBlockFirst(0), columnLast = ColumnBlockLast(4);

    CellRange columns = Range(2, 0, 3, 65535);
    EXPECT_FALSE(AdjustRangeForInsert(columns, rowFirst, rowLast, false));
    EXPECT_TRUE(columns.Equals(Range(2, 0, 3, 65535)));
    EXPECT_FALSE(AdjustRangeForInsert(columns, RowBlockFirst(100), RowBlockLast(100), false));
    EXPECT_TRUE(columns.IsWholeColumns());
    // Columns inserted before them still move them.
    EXPECT_TRUE(AdjustRangeForInsert(columns, columnFirst, columnLast, true));
    EXPECT_TRUE(columns.Equals(Range(7, 0, 8, 65535)));

    CellRange rows = Range(0, 4, 255, 9);
    EXPECT_FALSE(AdjustRangeForInsert(rows, columnFirst, columnLast, true));
    EXPECT_TRUE(rows.IsWholeRows());
    EXPECT_TRUE(AdjustRangeForInsert(rows, rowFirst, rowLast, false));
    EXPECT_TRUE(rows.Equals(Range(0, 9, 255, 14)));

    CellRange sheet = Range(0, 0, 255, 65535);
    EXPECT_FALSE(AdjustRangeForInsert(sheet, rowFirst, rowLast, false));
    EXPECT_FALSE(AdjustRangeForInsert(sheet, columnFirst, columnLast, true));
    EXPECT_TRUE(sheet.IsWholeSheet());
}

TEST_F(RangeListTest, DeleteMovesCutsOrShrinks) {
    // Rows (columns) 5 and 6 deleted.
    const AdjustCase cases[] = {
        {8, 9, true, 6, 7},     // below: moves up
        {7, 9, true, 5, 7},     // right below
        {3, 5, true, 3, 4},     // ends inside: cut above
        {3, 6, true, 3, 4},
        {2, 10, true, 2, 8},    // across: shrinks
        {5, 9, true, 5, 7},     // begins inside, ends below
        {6, 9, true, 5, 7},
        {1, 4, false, 1, 4},    // above: stays
        {5, 6, false, 5, 6},    // inside: the caller's to remove
        {6, 6, false, 6, 6},
    };
    CheckAdjust(false, cases, std::size(cases), 5, 6, kOverBoth);
}

TEST_F(RangeListTest, DeleteAtTheEdgesOfTheSheet) {
    const AdjustCase first[] = {
        {0, 9, true, 0, 7},      // begins inside at 0
        {2, 3, true, 0, 1},
    };
    CheckAdjust(false, first, std::size(first), 0, 1, kOverBoth);
    const AdjustCase last[] = {
        {250, 255, true, 250, 253},
        {0, 255, true, 0, 253},
    };
    CheckAdjust(false, last, std::size(last), 254, 255, kOverBoth);
}

TEST_F(RangeListTest, ListAdjustmentRemovesWhatTheDeleteSwallows) {
    RangeList merged;
    merged.Add(Range(1, 5, 2, 6));   // inside rows 5..6: removed
    merged.Add(Range(0, 1, 1, 3));   // above: stays
    merged.Add(Range(3, 4, 4, 8));   // across: shrinks
    merged.Add(Range(0, 9, 0, 10));  // below: moves up
    merged.AdjustForDelete(RowBlockFirst(5), RowBlockLast(6), false);
    ASSERT_EQ(merged.GetSize(), 3);
    EXPECT_TRUE(merged[0].Equals(Range(0, 1, 1, 3)));
    EXPECT_TRUE(merged[1].Equals(Range(3, 4, 4, 6)));
    EXPECT_TRUE(merged[2].Equals(Range(0, 7, 0, 8)));

    merged.AdjustForInsert(ColumnBlockFirst(1), ColumnBlockLast(2), true);
    EXPECT_TRUE(merged[0].Equals(Range(0, 1, 3, 3)));
    EXPECT_TRUE(merged[1].Equals(Range(5, 4, 6, 6)));
    EXPECT_TRUE(merged[2].Equals(Range(0, 7, 0, 8)));
}

// --- Searching and expanding ---------------------------------------------------

TEST_F(RangeListTest, ExpandRangeOverTwoOverlappingMergedAreas) {
    for (bool reversed : {false, true}) {
        Sheet sheet;
        CellRange b2c3 = Range(1, 1, 2, 2);
        CellRange c3d5 = Range(2, 2, 3, 4);
        sheet.mergedRanges.Add(reversed ? c3d5 : b2c3);
        sheet.mergedRanges.Add(reversed ? b2c3 : c3d5);
        CellRange selection = Range(1, 1, 1, 1);
        sheet.mergedRanges.ExpandRange(selection);
        EXPECT_EQ(Text(selection), "B2:D5") << "reversed " << reversed;
    }
}

TEST_F(RangeListTest, ExpandRangeFollowsAChainAndIgnoresWhatLiesInside) {
    RangeList merged;
    merged.Add(Range(5, 6, 7, 7));  // F7:H8, reached only through the next two
    merged.Add(Range(4, 4, 5, 6));  // E5:F7
    merged.Add(Range(1, 1, 4, 4));  // B2:E5
    merged.Add(Range(0, 9, 1, 9));  // A10:B10, never touched
    CellRange selection = Range(2, 2, 2, 2);
    merged.ExpandRange(selection);
    EXPECT_EQ(Text(selection), "B2:H8");

    CellRange inside = Range(0, 0, 9, 9);
    merged.ExpandRange(inside);
    EXPECT_EQ(Text(inside), "A1:J10");
    CellRange apart = Range(20, 20, 21, 21);
    merged.ExpandRange(apart);
    EXPECT_EQ(Text(apart), "U21:V22");
}

TEST_F(RangeListTest, FindAndRemove) {
    RangeList merged;
    merged.Add(Range(1, 1, 2, 2));  // B2:C3
    merged.Add(Range(5, 5, 6, 9));  // F6:G10
    merged.Add(Range(1, 1, 1, 1));  // B2 again, later
    CellRange found{};
    EXPECT_EQ(merged.FindContaining(2, 2, &found), 0);
    EXPECT_EQ(Text(found), "B2:C3");
    EXPECT_EQ(merged.FindContaining(6, 9, &found), 1);
    EXPECT_EQ(Text(found), "F6:G10");
    EXPECT_EQ(merged.FindContaining(3, 3, nullptr), -1);
    EXPECT_EQ(Text(found), "F6:G10");  // untouched when none

    EXPECT_EQ(merged.FindInside(Range(0, 0, 9, 9)), 0);
    EXPECT_EQ(merged.FindInside(Range(5, 5, 9, 20)), 1);
    EXPECT_EQ(merged.FindInside(Range(1, 1, 1, 5)), 2);
    EXPECT_EQ(merged.FindInside(Range(2, 2, 5, 5)), -1);
    EXPECT_TRUE(merged.AnyIntersects(Range(2, 2, 5, 5)));
    EXPECT_FALSE(merged.AnyIntersects(Range(3, 3, 4, 4)));

    EXPECT_FALSE(merged.RemoveInside(Range(3, 3, 4, 4)));
    EXPECT_TRUE(merged.RemoveInside(Range(0, 0, 3, 3)));
    ASSERT_EQ(merged.GetSize(), 1);
    EXPECT_EQ(Text(merged[0]), "F6:G10");
}

}  // namespace
