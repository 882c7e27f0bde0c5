/*
 * Checks the coordinate types for cells, ranges, sheet references and selections, from their text
 * form to relative references and paste targets. Rows run from 0 to 65535 and columns from 0 to
 * 255, and much of the checking sits at those limits, where arithmetic either wraps round or must
 * stop. A relative reference stores its distance from the formula's cell, with flags in the high
 * bits of the column word, and becomes a plain position once it is resolved against an origin. The
 * helpers build ranges and texts for the tests, and expected values are mostly written out by
 * hand.
 */
#include <cstring>
#include <string>

#include "model/cell_ref.h"
#include "model/cell_value.h"
#include "test_support.h"

namespace {

class CellRefTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
};

// Takes the column first, while CellRange and CellRef store the row first. Range(1, 2, 3, 4) is
// therefore B3:D5, but CellRef{2, 1} is B3.
CellRange Range(int firstCol, int firstRow, int lastCol, int lastRow) {
    return CellRange{static_cast<uint16_t>(firstRow), static_cast<int16_t>(firstCol), static_cast<uint16_t>(lastRow),
                     static_cast<int16_t>(lastCol)};
}

std::wstring Letters(int column) {
    wchar_t text[kColumnTextCapacity];
    ColumnToLetters(column, text, kColumnTextCapacity);
    return text;
}

std::wstring RangeText(const CellRange& range, bool absolute) {
    wchar_t text[kRangeTextCapacity];
    range.ToText(text, kRangeTextCapacity, absolute);
    return text;
}

// Column names as a bijective base-26 numeral (A..Z, AA..), worked out
// independently of the program's division into first and second letter.
std::wstring BijectiveBase26(int column) {
    std::wstring text;
    // Letters come out last first, hence the insertion at the front. For column 255, n is 256: 255
    // % 26 is 21, a V, then n becomes 255 / 26 = 9 and 8 % 26 gives I, so the name is IV.
    for (int n = column + 1; n > 0; n = (n - 1) / 26) text.insert(text.begin(), static_cast<wchar_t>(L'A' + (n - 1) % 26));
    return text;
}

// --- Text --------------------------------------------------------------------

TEST_F(CellRefTest, ColumnLettersAtTheLetterBoundaries) {
    const struct {
        int column;
        const wchar_t* letters;
    } cases[] = {{0, L"A"}, {25, L"Z"}, {26, L"AA"}, {51, L"AZ"}, {52, L"BA"}, {77, L"BZ"}, {78, L"CA"}, {255, L"IV"}};
    for (const auto& c : cases) EXPECT_EQ(Letters(c.column), c.letters) << "column " << c.column;
}

TEST_F(CellRefTest, EveryColumnMatchesBase26Names) {
    for (int column = 0; column < kMaxColumns; ++column)
        ASSERT_EQ(Letters(column), BijectiveBase26(column)) << "column " << column;
}

TEST_F(CellRefTest, TextIsCutToTheBuffer) {
    wchar_t small[4] = {L'x', L'x', L'x', L'x'};
    // The capacity counts the terminator, so 2 leaves room for one letter of "IV". The return
    // value is the number of characters written, without the terminator.
    EXPECT_EQ(ColumnToLetters(255, small, 2), 1);
    EXPECT_STREQ(small, L"I");
    wchar_t cell[6];
    std::wmemset(cell, L'x', 6);
    CellRef ref{65535, 255};
    // The full text would be $IV$65536. A capacity of 5 keeps four characters and the terminator,
    // and the sixth element must stay untouched.
    EXPECT_EQ(ref.ToText(cell, 5, true), 4);
    EXPECT_STREQ(cell, L"$IV$");
    EXPECT_EQ(cell[5], L'x');  // nothing beyond the capacity
}

TEST_F(CellRefTest, RowTextIsOneBased) {
    wchar_t text[kRowTextCapacity];
    RowToText(0, text, kRowTextCapacity);
    EXPECT_STREQ(text, L"1");
    // The last row shows as 65536, which does not fit in 16 bits, so the one must be added in a
    // wider type.
    RowToText(65535, text, kRowTextCapacity);
    EXPECT_STREQ(text, L"65536");
}

TEST_F(CellRefTest, CellAndRangeText) {
    wchar_t text[kCellRefTextCapacity];
    CellRef b3{2, 1};
    b3.ToText(text, kCellRefTextCapacity, false);
    EXPECT_STREQ(text, L"B3");
    b3.ToText(text, kCellRefTextCapacity, true);
    EXPECT_STREQ(text, L"$B$3");

    EXPECT_EQ(RangeText(Range(1, 2, 3, 4), true), L"$B$3:$D$5");
    EXPECT_EQ(RangeText(Range(1, 2, 3, 4), false), L"B3:D5");
    EXPECT_EQ(RangeText(Range(1, 2, 1, 2), true), L"$B$3");  // one cell: no colon
    EXPECT_EQ(RangeText(Range(0, 0, 255, 65535), false), L"A1:IV65536");
    wchar_t longest[kRangeTextCapacity];
    // The longest possible text: two corners of nine characters and a colon make 19, which with
    // the terminator fills the buffer exactly. The rows differ so that the range is not shortened
    // to a single cell, and the corners are written as given, without being put in order.
    EXPECT_EQ(Range(255, 65535, 255, 65534).ToText(longest, kRangeTextCapacity, true), kRangeTextCapacity - 1);
}

// --- Geometry ----------------------------------------------------------------

TEST_F(CellRefTest, WholeRowsColumnsAndSheet) {
    CellRange columns = Range(2, 0, 3, 65535);
    CellRange rows = Range(0, 4, 255, 9);
    CellRange sheet = Range(0, 0, 255, 65535);
    // Lacks only row 1. It still spans the full width, so it counts as whole rows, but no longer
    // as whole columns.
    CellRange nearly = Range(0, 1, 255, 65535);
    EXPECT_TRUE(columns.IsWholeColumns());
    EXPECT_FALSE(columns.IsWholeRows());
    EXPECT_TRUE(rows.IsWholeRows());
    EXPECT_FALSE(rows.IsWholeColumns());
    EXPECT_TRUE(sheet.IsWholeSheet());
    EXPECT_TRUE(sheet.IsAllCells());
    EXPECT_FALSE(nearly.IsWholeColumns());
    EXPECT_TRUE(nearly.IsWholeRows());
    EXPECT_TRUE(rows.IsWholeRowsContaining(9));
    EXPECT_FALSE(rows.IsWholeRowsContaining(10));
    EXPECT_TRUE(columns.IsWholeColumnsContaining(2));
    EXPECT_FALSE(columns.IsWholeColumnsContaining(4));
    // One row short of the sheet's height, so these are not whole columns even though column 2
    // lies inside.
    EXPECT_FALSE(Range(2, 0, 3, 65534).IsWholeColumnsContaining(2));
    // 65536 rows times 256 columns, which needs more than 16 bits.
    EXPECT_EQ(sheet.CellCount(), 16777216);
}

TEST_F(CellRefTest, ContainmentAndOverlap) {
    CellRange b2d5 = Range(1, 1, 3, 4);
    // Contains takes the column first, whereas the CellRef passed further down starts with the
    // row. Both corners belong to the range.
    EXPECT_TRUE(b2d5.Contains(1, 1));
    EXPECT_TRUE(b2d5.Contains(3, 4));
    EXPECT_FALSE(b2d5.Contains(4, 4));
    EXPECT_FALSE(b2d5.Contains(3, 0));
    EXPECT_TRUE(b2d5.ContainsCellRef(CellRef{4, 3}));
    EXPECT_FALSE(b2d5.ContainsCell(CellRef{5, 3}));

    EXPECT_TRUE(Range(2, 2, 3, 3).IsInside(b2d5));
    EXPECT_TRUE(b2d5.IsInside(b2d5));
    EXPECT_FALSE(Range(2, 2, 4, 3).IsInside(b2d5));

    const struct {
        CellRange other;
        bool overlaps;
    } cases[] = {
        {Range(3, 4, 5, 6), true},   // shares only the corner D5
        {Range(4, 1, 5, 4), false},  // column E, right beside
        {Range(0, 0, 9, 0), false},  // row 1, just above
        {Range(2, 0, 2, 9), true},   // a column through the middle
        {Range(0, 0, 255, 65535), true},
    };
    for (const auto& c : cases) {
        // Asked in both directions, because overlap must not depend on which range is the caller.
        EXPECT_EQ(b2d5.Intersects(c.other), c.overlaps) << Narrow(RangeText(c.other, false));
        EXPECT_EQ(c.other.Intersects(b2d5), c.overlaps) << Narrow(RangeText(c.other, false));
    }
}

TEST_F(CellRefTest, IntersectWithClipsAndStoresEvenWhenEmpty) {
    CellRange range = Range(1, 1, 5, 5);
    // The result takes the larger of the first edges and the smaller of the last ones: columns 1
    // to 5 and 3 to 9 give 3 to 5, and rows 1 to 5 and 0 to 2 give 1 to 2.
    EXPECT_TRUE(range.IntersectWith(Range(3, 0, 9, 2)));
    EXPECT_TRUE(range.Equals(Range(3, 1, 5, 2)));

    CellRange apart = Range(0, 0, 1, 1);
    // The same rule applied to ranges that do not meet gives a first corner (5, 5) beyond the last
    // corner (1, 1). That inverted range is stored all the same, so a caller must look at the
    // return value before using it.
    EXPECT_FALSE(apart.IntersectWith(Range(5, 5, 6, 6)));
    EXPECT_TRUE(apart.Equals(Range(5, 5, 1, 1)));
}

TEST_F(CellRefTest, UnionIsTheBoundingBox) {
    CellRange range = Range(2, 5, 3, 6);
    // Takes the smaller first edges and the larger last ones, so the box also covers cells that
    // were in neither range, such as A6.
    range.UnionWith(Range(0, 8, 1, 9));
    EXPECT_TRUE(range.Equals(Range(0, 5, 3, 9)));
    EXPECT_TRUE(range.Differs(Range(0, 5, 3, 8)));
}

TEST_F(CellRefTest, AdjacencyNeedsTheSameSpanAndATouchingEdge) {
    CellRange b2c3 = Range(1, 1, 2, 2);
    const struct {
        CellRange other;
        bool adjacent;
    } cases[] = {
        {Range(3, 1, 4, 2), true},   // D2:E3 right after
        {Range(0, 1, 0, 2), true},   // A2:A3 right before
        {Range(1, 3, 2, 7), true},   // B4:C8 below
        {Range(1, 0, 2, 0), true},   // B1:C1 above
        {Range(4, 1, 4, 2), false},  // a gap of one column
        {Range(3, 1, 4, 3), false},  // touching but other rows
        {Range(2, 1, 4, 2), false},  // overlapping
    };
    // Joining two adjacent ranges gives a rectangle with no extra cells. D2:E4 touches B2:C3 but
    // has a third row, so their bounding box would take in B4:C4 as well.
    for (const auto& c : cases) EXPECT_EQ(b2c3.IsAdjacentTo(c.other), c.adjacent) << Narrow(RangeText(c.other, false));
}

TEST_F(CellRefTest, EdgesSizeAndSingleCells) {
    CellRange range{};
    // The arguments are first column, first row, number of columns and number of rows: 3 columns
    // from 2 end at 4, and 4 rows from 10 end at 13.
    range.SetFromSize(2, 10, 3, 4);
    EXPECT_TRUE(range.Equals(Range(2, 10, 4, 13)));
    EXPECT_EQ(range.CellCount(), 12);
    // A cell on the outline counts, whichever side it lies on. Column 3, row 11 is inside the
    // range and touches no side.
    EXPECT_TRUE(range.HasEdgeAt(2, 11));
    EXPECT_TRUE(range.HasEdgeAt(3, 13));
    EXPECT_FALSE(range.HasEdgeAt(3, 11));
    EXPECT_TRUE(Range(4, 4, 4, 4).IsSingleCell());
    EXPECT_TRUE(Range(4, 4, 4, 5).IsMultiCell());
}

// --- References in byte code -------------------------------------------------

TEST_F(CellRefTest, RowAboveWrapsModulo65536) {
    // A reference one row above its formula, made at row 10.
    CellRef ref{9, 3};
    // Stores 9 - 10 = -1, which is 65535 in 16 bits.
    ref.MakeRowRelative(10);
    EXPECT_EQ(ref.row, 65535);
    EXPECT_TRUE(ref.IsRowRelative());
    EXPECT_FALSE(ref.IsColumnRelative());
    // Adding the origin wraps back to the row above: 65535 + 300 is 65835, and minus 65536 that is
    // 299.
    for (int origin : {1, 10, 300, 65535}) EXPECT_EQ(ref.ResolvedRow(origin), origin - 1) << origin;
    // There is no row above the first one, so the reference wraps round to the last row of the
    // sheet.
    EXPECT_EQ(ref.ResolvedRow(0), 65535);
    EXPECT_EQ(ref.ResolvedColumn(200), 3);  // absolute column ignores the origin
}

TEST_F(CellRefTest, RelativeColumnWrapsModulo256) {
    CellRef ref{0, 3};
    ref.MakeColumnRelative(5);  // two columns to the left
    // The distance 3 - 5 = -2 is kept in the low byte as 254, with the flag above it. Resolved at
    // column 5, 254 + 5 = 259 wraps to 3.
    EXPECT_EQ(ref.column, kColumnRelative | 254);
    EXPECT_EQ(ref.ResolvedColumn(5), 3);
    EXPECT_EQ(ref.ResolvedColumn(255), 253);
    EXPECT_EQ(ref.ResolvedColumn(1), 255);
    EXPECT_EQ(ref.ResolvedRow(77), 0);
}

TEST_F(CellRefTest, ResolveRelativeClearsTheFlags) {
    CellRef ref{2, 1};
    ref.MakeRowRelative(7);
    ref.MakeColumnRelative(4);
    EXPECT_TRUE(ref.IsRowRelative());
    EXPECT_TRUE(ref.IsColumnRelative());
    // Resolving overwrites the stored distances with a position, so a copy is resolved first and
    // the original stays relative for the second origin.
    CellRef copy = ref;
    copy.ResolveRelative(7, 4);
    EXPECT_EQ(copy.row, 2);
    EXPECT_EQ(copy.column, 1);
    // The stored distances are -5 rows and -3 columns, which lead from row 20 and column 10 to row
    // 15 and column 7.
    ref.ResolveRelative(20, 10);  // the same formula copied to K21
    EXPECT_EQ(ref.row, 15);
    EXPECT_EQ(ref.column, 7);
}

TEST_F(CellRefTest, OffsetKeepsFlagsAndClearsTheMiddleBits) {
    CellRef ref{65534, static_cast<uint16_t>(kRowRelative | kColumnRelative | 0x0300 | 250)};
    // The column distance comes first. Column 250 + 10 wraps to 4 within its byte and row 65534 +
    // 3 wraps to 1. The carry from the column must not run into the flags above it.
    ref.Offset(10, 3);
    EXPECT_EQ(ref.row, 1);
    EXPECT_EQ(ref.column, kRowRelative | kColumnRelative | 4);
    CellRef plain{5, 5};
    // Moving back past the first row and column wraps to the last ones: 5 - 6 gives 65535 and 255.
    plain.Offset(-6, -6);
    EXPECT_EQ(plain.row, 65535);
    EXPECT_EQ(plain.column, 255);
}

TEST_F(CellRefTest, RangeCornersCarryTheirOwnFlags) {
    // B2:$D5 made at C3: first corner fully relative, last with an absolute column.
    CellRange range = Range(1, 1, 3, 4);
    CellRef first = range.FirstCell();
    first.MakeRowRelative(2);
    // The corner was taken out as a copy, so the flag set on it reaches the range only when it is
    // written back.
    range.SetFirstCell(first);
    range.MakeFirstColumnRelative(2);
    range.MakeLastRowRelative(2);
    EXPECT_LT(range.firstCol, 0);  // the row flag is the sign of the signed word
    CellRange moved = range;
    moved.ResolveRelative(12, 7);  // resolved from H13
    // Three edges move with the origin: 12 - 1 = 11, 7 - 1 = 6 and 12 + 2 = 14. The absolute last
    // column stays 3, so the first column ends up beyond the last, and resolving does not swap
    // them.
    EXPECT_TRUE(moved.Equals(Range(6, 11, 3, 14)));
    range.MakeLastColumnRelative(2);
    // Resolving at the cell where the reference was made gives back the original range.
    range.ResolveRelative(2, 2);
    EXPECT_TRUE(range.Equals(Range(1, 1, 3, 4)));
}

// --- SheetRef ----------------------------------------------------------------

TEST_F(CellRefTest, SheetRefHasTheLayoutOfAReferenceValue) {
    CellValue value{};
    value.SetAreaRef3D(2, 3, 4, Range(1, 2, 3, 4));
    SheetRef ref{};
    // The copies below take the bytes of one type as the other, which only works while both have
    // the same size. A change to either type that breaks this stops the build.
    static_assert(sizeof ref == sizeof value);
    std::memcpy(&ref, &value, sizeof ref);
    EXPECT_EQ(ref.kind, kValueAreaRef3D);
    EXPECT_EQ(ref.book, 2);
    EXPECT_EQ(ref.firstSheet, 3);
    EXPECT_EQ(ref.lastSheet, 4);
    EXPECT_TRUE(ref.range.Equals(Range(1, 2, 3, 4)));
    EXPECT_TRUE(ref.NamesSheet());

    // A plain cell reference must be readable through the same layout, with its cell coming back
    // from GetCellRef.
    value.SetCellRef(CellRef{7, 8});
    std::memcpy(&ref, &value, sizeof ref);
    EXPECT_EQ(ref.kind, kValueCellRef);
    EXPECT_EQ(ref.GetCellRef().row, 7);
    EXPECT_EQ(ref.GetCellRef().column, 8);

    SheetRef unset{};
    EXPECT_FALSE(unset.IsSet());
    // Here a kind is given, but the sheet fields hold the markers for no sheet, so the reference
    // stands for a cell without naming a sheet.
    SheetRef noSheet{kValueCellRef, 0, kNoSheetFirst, kNoSheetLast, {}};
    EXPECT_FALSE(noSheet.NamesSheet());
}

// --- SheetSelection ----------------------------------------------------------

TEST_F(CellRefTest, SelectionFromCornersInEitherOrder) {
    SheetSelection selection{};
    // The second corner becomes the anchor. The range itself is put in order, so it is the same
    // whichever corner comes first.
    selection.SetFromCorners(CellRef{2, 1}, CellRef{6, 4});
    EXPECT_TRUE(selection.range.Equals(Range(1, 2, 4, 6)));
    EXPECT_EQ(selection.anchorRow, 6);
    EXPECT_EQ(selection.anchorColumn, 4);
    selection.SetFromCorners(CellRef{9, 7}, CellRef{3, 2});
    EXPECT_TRUE(selection.range.Equals(Range(2, 3, 7, 9)));
    EXPECT_EQ(selection.anchorRow, 3);
    EXPECT_EQ(selection.anchorColumn, 2);
}

TEST_F(CellRefTest, AnchorStaysOnItsCornerWhenTheRangeChanges) {
    SheetSelection selection{};
    // Anchor at the bottom left of B2:D5.
    selection.SetFromCorners(CellRef{1, 3}, CellRef{4, 1});
    // The anchor belongs to a corner and not to a fixed cell. It was at row 4, column 1, the
    // bottom left, so it moves to the bottom left of the new range: row 9, column 0.
    selection.SetRangeKeepingAnchorCorner(Range(0, 0, 5, 9));
    EXPECT_EQ(selection.anchorRow, 9);
    EXPECT_EQ(selection.anchorColumn, 0);
    // Anchor at the top right.
    selection.SetFromCorners(CellRef{4, 1}, CellRef{1, 3});
    selection.SetRangeKeepingAnchorCorner(Range(0, 0, 5, 9));
    EXPECT_EQ(selection.anchorRow, 0);
    EXPECT_EQ(selection.anchorColumn, 5);
    EXPECT_TRUE(selection.range.Equals(Range(0, 0, 5, 9)));
}

TEST_F(CellRefTest, CopyKeepsTheDestinationsAnchorAndCursor) {
    SheetSelection source{Range(1, 1, 2, 2), 2, 2, 1, 1, 7};
    SheetSelection destination{Range(5, 5, 5, 5), 5, 5, 5, 5, 3};
    // Source and destination differ in each field, so a field copied by mistake would show: the
    // source has anchor row 1 and cursor 7, and the destination must keep 5 and 3.
    destination.CopyRangeAndActiveCell(source);
    EXPECT_TRUE(destination.range.Equals(source.range));
    EXPECT_EQ(destination.activeRow, 2);
    EXPECT_EQ(destination.activeColumn, 2);
    EXPECT_EQ(destination.anchorRow, 5);
    EXPECT_EQ(destination.cursor, 3);
}

TEST_F(CellRefTest, WalksVisitEveryColumnAndRowOnce) {
    // The rows end at the very last one of the sheet, where a 16-bit counter would go from 65535
    // to 0 and never pass the end.
    SheetSelection selection{Range(3, 65533, 5, 65535), 0, 0, 0, 0, 0};
    std::vector<int> columns;
    // The walk keeps its place in the selection, so FirstColumn has to come before NextColumn. The
    // end is reported as -1, which is no valid column.
    for (int c = selection.FirstColumn(); c != -1; c = selection.NextColumn()) columns.push_back(c);
    EXPECT_EQ(columns, (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(selection.NextColumn(), -1);  // stays ended
    std::vector<int> rows;
    // The size limit stops the test from running forever if the walk never reports its end.
    for (int r = selection.FirstRow(); r != -1 && rows.size() < 10; r = selection.NextRow()) rows.push_back(r);
    EXPECT_EQ(rows, (std::vector<int>{65533, 65534, 65535}));
}

// --- Pasting -----------------------------------------------------------------

TEST_F(CellRefTest, FitPasteRangeRepeatsWholeBlocks) {
    const CellRange source = Range(0, 0, 1, 1);  // 2 x 2
    // A target fits when its width and height are multiples of the source's. A target one row high
    // or one column wide is first stretched to the source's size in that direction, and the
    // stretched range is given out even when the other direction does not fit, as with the row of
    // 5 columns.
    const struct {
        CellRange target;
        bool fits;
        CellRange fitted;
    } cases[] = {
        {Range(4, 4, 9, 7), true, Range(4, 4, 9, 7)},     // 6 columns by 4 rows
        {Range(4, 4, 6, 6), false, Range(4, 4, 6, 6)},    // 3 x 3
        {Range(2, 3, 7, 3), true, Range(2, 3, 7, 4)},     // one row, 6 columns: two rows high
        {Range(2, 3, 2, 8), true, Range(2, 3, 3, 8)},     // one column, 6 rows: two columns wide
        {Range(2, 3, 6, 3), false, Range(2, 3, 6, 4)},    // one row, 5 columns
        {Range(2, 3, 3, 5), false, Range(2, 3, 3, 5)},    // 2 columns, 3 rows
        {Range(0, 0, 255, 65535), true, Range(0, 0, 255, 65535)},
    };
    for (const auto& c : cases) {
        CellRange out{};
        EXPECT_EQ(FitPasteRange(source, c.target, out), c.fits) << Narrow(RangeText(c.target, false));
        EXPECT_TRUE(out.Equals(c.fitted)) << Narrow(RangeText(c.target, false)) << " gave " << Narrow(RangeText(out, false));
    }
}

TEST_F(CellRefTest, FitPasteRangeLeavesSingleCellAndSameTargetsAlone) {
    const CellRange source = Range(1, 1, 2, 3);
    // Preset to a range that no call here could produce, which shows that the output is not
    // written. A single-cell target and a target equal to the source return false without any
    // fitting, so the output means nothing after them.
    CellRange out = Range(9, 9, 9, 9);
    EXPECT_FALSE(FitPasteRange(source, Range(5, 5, 5, 5), out));
    EXPECT_TRUE(out.Equals(Range(9, 9, 9, 9)));
    EXPECT_FALSE(FitPasteRange(source, source, out));
    EXPECT_TRUE(out.Equals(Range(9, 9, 9, 9)));
}

TEST_F(CellRefTest, FitPasteRangeStopsAtTheSheetEdge) {
    // A three-row block pasted on a one-row target in the last row must not
    // wrap the row bound round to the top of the sheet.
    CellRange out{};
    // Stretching row 65535 to three rows would end at 65537, which is 1 in 16 bits. The bound is
    // held at 65535 instead, and the call still reports a fit although only one of the three rows
    // is left.
    EXPECT_TRUE(FitPasteRange(Range(0, 0, 0, 2), Range(0, 65535, 3, 65535), out));
    EXPECT_TRUE(out.Equals(Range(0, 65535, 3, 65535)));
    // The same at the right edge: three columns from 254 would end at 256, so the range stops at
    // column 255.
    EXPECT_TRUE(FitPasteRange(Range(0, 0, 2, 0), Range(254, 0, 254, 5), out));
    EXPECT_TRUE(out.Equals(Range(254, 0, 255, 5)));
}

}  // namespace

// The one rule by which the functions and the range iterator read a range:
// the column byte of each column word, then the corners in order.
TEST_F(CellRefTest, NormalizedRangeOrdersCornersAndKeepsTheColumnByte) {
    // The ranges below are written directly in field order, row before column, unlike those made
    // with the Range helper.
    struct Case {
        const char* what;
        CellRange given;
        CellRange expected;
    };
    // Rows and columns are put in order independently, so a range with only its rows reversed
    // keeps its columns as they are. Row 65535 must compare as unsigned, since as a signed 16-bit
    // number it would be -1 and sort before 0. In the flagged case the low bytes 5 and 3 remain,
    // and are then swapped to 3 and 5.
    const Case cases[] = {
        {"in order already", {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"rows reversed", {9, 2, 3, 4}, {3, 2, 9, 4}},
        {"columns reversed", {1, 7, 3, 4}, {1, 4, 3, 7}},
        {"both reversed", {65535, 255, 0, 0}, {0, 0, 65535, 255}},
        // 0x4005 and 0x8003: columns 5 and 3 with the relative flags of a
        // reference word above them.
        {"flags above the column byte", {0, 0x4005, 0, static_cast<int16_t>(0x8003)}, {0, 3, 0, 5}},
    };
    for (const Case& c : cases) {
        // Adds the name of the case to a failure message, since the four checks below do not say
        // which row they belong to.
        SCOPED_TRACE(c.what);
        const CellRange got = c.given.Normalized();
        EXPECT_EQ(got.firstRow, c.expected.firstRow);
        EXPECT_EQ(got.firstCol, c.expected.firstCol);
        EXPECT_EQ(got.lastRow, c.expected.lastRow);
        EXPECT_EQ(got.lastCol, c.expected.lastCol);
    }
}
