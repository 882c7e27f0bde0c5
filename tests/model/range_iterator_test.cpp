/*
 * Drives RangeIterator over small in-memory workbooks and compares the cells it gives out with
 * hand-written lists of {sheet, column, row}. The tests fill sheets through the fixture's helpers,
 * start an iterator on a range or a 3-D reference, and drain it with a collector. The position is
 * read from the iterator's own fields after a successful step, so the lists check where the
 * iterator stands as well as how many cells it finds. Start, or one of the StartFrom calls, sets
 * the range; StartAt and StartAtReverse then move within it.
 */
#include "model/range_iterator.h"

#include <chrono>
#include <cwchar>
#include <tuple>
#include <vector>

#include "formula/compiler.h"
#include "formula/recalc_chain.h"
#include "model/external_books.h"
#include "model/ref_counted_pool.h"
#include "model/workbook.h"
#include "test_support.h"

namespace {

// {sheet, column, row} of a cell given out.
using Visit = std::tuple<int32_t, int32_t, int32_t>;

// Takes columns before rows, while CellRange is initialised row first. Range(1, 0, 2, 99) is
// B1:C100. The corners are not sorted, so reversed ones reach the iterator as given.
CellRange Range(int32_t firstCol, int32_t firstRow, int32_t lastCol, int32_t lastRow) {
    return CellRange{static_cast<uint16_t>(firstRow), static_cast<int16_t>(firstCol), static_cast<uint16_t>(lastRow),
                     static_cast<int16_t>(lastCol)};
}

// Needs an iterator that stands on a sheet. OwnSheet gives null for a sheet of a linked book, and
// only then does the sheet pointer lead to an ExternalSheet, so the check must come before the
// cast.
int32_t SheetIndexOf(const RangeIterator& it) {
    if (Sheet* own = it.OwnSheet()) return own->index;
    return static_cast<ExternalSheet*>(it.sheet)->index;
}

// The limit of 100000 entries ends the loop when an iterator never reports its end, so that fault
// shows up as a wrong list and not as a hang.
std::vector<Visit> CollectCells(RangeIterator& it) {
    std::vector<Visit> out;
    Cell cell;
    while (it.NextCell(cell) && out.size() < 100000) out.emplace_back(SheetIndexOf(it), it.column, it.rowIndex);
    return out;
}

// Differs from CollectCells in the step it takes: NextContentCell also stops at cells that hold
// nothing but a format, and it does not go on to the next sheet of a block.
std::vector<Visit> CollectContent(RangeIterator& it) {
    std::vector<Visit> out;
    Cell cell;
    while (it.NextContentCell(cell) && out.size() < 100000) out.emplace_back(SheetIndexOf(it), it.column, it.rowIndex);
    return out;
}

// The iterator must have been placed with StartAtReverse first, because the walk goes from that
// position towards the start of the range.
std::vector<Visit> CollectBackwards(RangeIterator& it) {
    std::vector<Visit> out;
    Cell cell;
    while (it.PreviousContentCell(cell) && out.size() < 100000)
        out.emplace_back(SheetIndexOf(it), it.column, it.rowIndex);
    return out;
}

class RangeIteratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before the workbook is built, so that the new book does not hold on to
        // state that the reset throws away.
        ResetProgramState();
        book = new Workbook;
        // A fatal failure here makes the test framework skip the test body, but TearDown still
        // runs and deletes the book.
        ASSERT_TRUE(book->InitNew(3));
    }
    void TearDown() override {
        // -1 switches simulated allocation failure off, so that a limit set by a test cannot reach
        // the next one.
        SetAllocationFailure(-1);
        delete book;
    }

    Sheet* SheetAt(int32_t i) { return book->sheets[i]; }
    // Format -1 means that the cell has no format of its own.
    static void Put(Sheet* sheet, int32_t column, int32_t row, double number, int16_t format = -1) {
        Cell cell;
        cell.value.SetNumber(number);
        cell.format = format;
        sheet->SetCell(column, row, cell);
    }
    // The value stays empty, so NextCell and NextValue pass over this cell while the content walks
    // give it out.
    static void PutFormatOnly(Sheet* sheet, int32_t column, int32_t row, int16_t format) {
        Cell cell;
        cell.format = format;
        sheet->SetCell(column, row, cell);
    }
    // Nothing is recalculated here: the result that the iterator later reads is the number passed
    // as cached, even where the formula would give another.
    static void PutFormula(Sheet* sheet, int32_t column, int32_t row, const wchar_t* text, double cached) {
        Cell cell;
        // CellPosition is row first, unlike the parameters of this helper.
        CellPosition at{static_cast<uint16_t>(row), static_cast<uint16_t>(column), static_cast<uint16_t>(sheet->index)};
        // The assertion leaves only this helper, not the calling test. After a failed compile the
        // cell is not stored, and the test goes on without it.
        ASSERT_TRUE(CompileToFormulaValue(cell.value, at, text)) << Narrow(text);
        cell.value.GetFormula()->cachedValue.SetNumber(cached);
        sheet->SetCell(column, row, cell);
    }
    // A sparse first sheet: row 5 has slots 0..2 with column 1 empty, row 100
    // and row 60000 hold cells spread apart, and row 7 holds only a format.
    void FillSparse() {
        // In cell names the sheet holds B1, A6, C6, D101, A60001 and B60001, and a format alone in
        // C8. C6 is put before A6, so an iterator that followed the order of insertion would fail
        // the lists.
        Sheet* s = SheetAt(0);
        Put(s, 2, 5, 1);
        Put(s, 0, 5, 2);
        Put(s, 1, 0, 3);
        Put(s, 3, 100, 4);
        Put(s, 0, 60000, 5);
        Put(s, 1, 60000, 6);
        PutFormatOnly(s, 2, 7, 3);
        // Without this stored slot the cases that start on an empty slot would test a missing one
        // instead.
        ASSERT_NE(s->GetCellPtr(1, 5), nullptr);  // an empty slot between values
    }

    // Null until SetUp has made the book, so the delete in TearDown also works when that never
    // happened.
    Workbook* book = nullptr;
};

// --- Order of the cells --------------------------------------------------------

struct OrderCase {
    const char* name;
    CellRange range;
    // True goes down one column before turning to the next; false goes along one row before
    // turning to the next.
    bool byColumns;
    std::vector<Visit> expected;
};

TEST_F(RangeIteratorTest, VisitsOnlyFilledCellsInRowOrColumnOrder) {
    FillSparse();
    // By rows the order is B1, A6, C6, D101, A60001, B60001; by columns the same cells come as A6,
    // A60001, B1, B60001, C6, D101. C8 has only a format and so appears in no list. Reversed
    // corners must give the same cells as sorted ones.
    const OrderCase cases[] = {
        {"whole columns by rows", Range(0, 0, 3, kLastRow), false,
         {{0, 1, 0}, {0, 0, 5}, {0, 2, 5}, {0, 3, 100}, {0, 0, 60000}, {0, 1, 60000}}},
        {"whole columns by columns", Range(0, 0, 3, kLastRow), true,
         {{0, 0, 5}, {0, 0, 60000}, {0, 1, 0}, {0, 1, 60000}, {0, 2, 5}, {0, 3, 100}}},
        {"block by rows", Range(1, 0, 2, 99), false, {{0, 1, 0}, {0, 2, 5}}},
        {"block by columns", Range(1, 0, 2, 99), true, {{0, 1, 0}, {0, 2, 5}}},
        {"whole sheet", Range(0, 0, kLastColumn, kLastRow), false,
         {{0, 1, 0}, {0, 0, 5}, {0, 2, 5}, {0, 3, 100}, {0, 0, 60000}, {0, 1, 60000}}},
        {"starts on an absent row", Range(0, 6, 3, 60000), false, {{0, 3, 100}, {0, 0, 60000}, {0, 1, 60000}}},
        {"empty slot only", Range(1, 5, 1, 5), false, {}},
        {"format-only cell", Range(2, 7, 2, 7), true, {}},
        {"beyond the last row record", Range(0, 60001, kLastColumn, kLastRow), false, {}},
        {"corners given in reverse", Range(3, 100, 0, 5), false, {{0, 0, 5}, {0, 2, 5}, {0, 3, 100}}},
    };
    for (const OrderCase& c : cases) {
        RangeIterator it;
        it.Start(SheetAt(0), c.range, c.byColumns);
        EXPECT_EQ(CollectCells(it), c.expected) << c.name;
        Cell cell;
        EXPECT_FALSE(it.NextCell(cell)) << c.name << ": stays at the end";
    }
}

TEST_F(RangeIteratorTest, ContentCellsIncludeOwnFormats) {
    FillSparse();
    RangeIterator it;
    // The range stops at row 200, which leaves out the two cells of row 60000 but keeps the
    // format-only C8.
    it.Start(SheetAt(0), Range(0, 0, 3, 200), false);
    const std::vector<Visit> rows = {{0, 1, 0}, {0, 0, 5}, {0, 2, 5}, {0, 2, 7}, {0, 3, 100}};
    EXPECT_EQ(CollectContent(it), rows);
    // The iterator has already run to its end here, so this also checks that Start begins afresh
    // and drops the old direction.
    it.Start(SheetAt(0), Range(0, 0, 3, 200), true);
    const std::vector<Visit> columns = {{0, 0, 5}, {0, 1, 0}, {0, 2, 5}, {0, 2, 7}, {0, 3, 100}};
    EXPECT_EQ(CollectContent(it), columns);
}

TEST_F(RangeIteratorTest, CellCopiesValueAndFormat) {
    Put(SheetAt(0), 4, 9, 2.5, 7);
    RangeIterator it;
    it.Start(SheetAt(0), Range(0, 0, kLastColumn, kLastRow), false);
    Cell cell;
    // The sheet has a single filled cell, so the very first step must reach it from the top of the
    // whole-sheet range.
    ASSERT_TRUE(it.NextCell(cell));
    EXPECT_EQ(cell.value.type, kValueNumber);
    EXPECT_DOUBLE_EQ(cell.value.GetDouble(), 2.5);
    EXPECT_EQ(cell.format, 7);
}

// A pass over whole columns must not cost one step per row or per cell: a
// few hundred passes over the whole sheet with three cells are quick only
// when absent rows and empty slots are skipped.
TEST_F(RangeIteratorTest, WholeSheetPassesCostTheFilledCells) {
    Sheet* spread = SheetAt(0);  // rows spread apart, one of them 256 slots wide
    Put(spread, 0, 0, 1);
    Put(spread, 200, 30000, 2);
    Put(spread, 255, kLastRow, 3);
    // This cell has no value, so NextValue must skip it and the count stays at three.
    PutFormatOnly(spread, 0, kLastRow, 3);
    Sheet* compact = SheetAt(1);  // few rows, by columns
    Put(compact, 0, 3, 1);
    Put(compact, 255, 3, 2);
    Put(compact, 7, 10, 3);
    // The steady clock is not moved by changes to the system time, which could otherwise falsify
    // the measured span.
    auto started = std::chrono::steady_clock::now();
    // 300 passes in two directions are 600 walks. One step for each of the 65536 x 256 cells would
    // make that about ten billion steps, against 1800 values given out.
    for (int pass = 0; pass < 300; ++pass) {
        for (bool byColumns : {false, true}) {
            RangeIterator it;
            it.Start(byColumns ? compact : spread, Range(0, 0, kLastColumn, kLastRow), byColumns);
            int visited = 0;
            CellValue value;
            while (it.NextValue(value)) ++visited;
            ASSERT_EQ(visited, 3);
        }
    }
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(seconds, 5.0);
}

// --- Repositioning and the backwards walk ----------------------------------------

struct StartAtCase {
    const char* name;
    bool byColumns;
    int32_t column, row;
    Visit firstGiven;  // sheet -1: nothing left
};

TEST_F(RangeIteratorTest, StartAtGivesTheCellOrTheNextOne) {
    FillSparse();
    // By rows, column 9 lies right of the range, so the walk goes on with the next filled row and
    // gives A6. By columns, row 60001 lies below the last value of column 0, so B1 at the top of
    // column 1 follows. From column 2, row 6 the next slot in use is C8, but it has only a format,
    // so NextCell passes on to D101.
    const StartAtCase cases[] = {
        {"on a filled cell", false, 2, 5, {0, 2, 5}},
        {"on an empty slot", false, 1, 5, {0, 2, 5}},
        {"on an absent row", false, 0, 50, {0, 3, 100}},
        {"after the row's last value", false, 3, 5, {0, 3, 100}},
        {"past the last column of the range", false, 9, 0, {0, 0, 5}},
        {"before the range", false, 0, 0, {0, 1, 0}},
        {"after the last value", false, 2, 60000, {-1, 0, 0}},
        {"by columns on a filled cell", true, 0, 60000, {0, 0, 60000}},
        {"by columns below the last value", true, 0, 60001, {0, 1, 0}},
        {"by columns in an empty column part", true, 2, 6, {0, 3, 100}},
    };
    for (const StartAtCase& c : cases) {
        RangeIterator it;
        it.Start(SheetAt(0), Range(0, 0, 3, kLastRow), c.byColumns);
        Cell cell;
        ASSERT_TRUE(it.NextCell(cell));  // moved on before repositioning
        it.StartAt(c.column, c.row);
        // Sheet -1 marks a case where nothing is left; there is no position to compare, so the
        // rest of the loop body is skipped.
        if (std::get<0>(c.firstGiven) < 0) {
            EXPECT_FALSE(it.NextCell(cell)) << c.name;
            continue;
        }
        ASSERT_TRUE(it.NextCell(cell)) << c.name;
        EXPECT_EQ(Visit(SheetIndexOf(it), it.column, it.rowIndex), c.firstGiven) << c.name;
    }
}

TEST_F(RangeIteratorTest, BackwardsWalkVisitsContentInReverseRowOrder) {
    FillSparse();
    RangeIterator it;
    it.Start(SheetAt(0), Range(0, 0, 3, kLastRow), false);
    // Starts at the last corner of the range, so the walk covers all of it. The list contains C8,
    // because the backwards walk counts a format as content.
    it.StartAtReverse(3, kLastRow);
    const std::vector<Visit> all = {{0, 1, 60000}, {0, 0, 60000}, {0, 3, 100}, {0, 2, 7},
                                    {0, 2, 5},     {0, 0, 5},     {0, 1, 0}};
    EXPECT_EQ(CollectBackwards(it), all);
    Cell cell;
    EXPECT_FALSE(it.PreviousContentCell(cell)) << "stays at the start";

    // From an empty slot the walk begins with the cell before it.
    it.StartAtReverse(1, 5);
    const std::vector<Visit> fromSlot = {{0, 0, 5}, {0, 1, 0}};
    EXPECT_EQ(CollectBackwards(it), fromSlot);
    // The cell itself comes first when it has content.
    it.StartAtReverse(2, 7);
    ASSERT_TRUE(it.PreviousContentCell(cell));
    EXPECT_EQ(Visit(0, it.column, it.rowIndex), Visit(0, 2, 7));
    // Left of the range's first column means the end of the row above.
    it.Start(SheetAt(0), Range(1, 0, 3, kLastRow), false);
    // Column 0 lies left of the range B:D, so D101 in the same row is not given and the walk
    // starts above row 100. A6 is missing from the list because its column is outside the range.
    it.StartAtReverse(0, 100);
    const std::vector<Visit> inside = {{0, 2, 7}, {0, 2, 5}, {0, 1, 0}};
    EXPECT_EQ(CollectBackwards(it), inside);
}

// --- 3-D blocks and linked books -----------------------------------------------------

TEST_F(RangeIteratorTest, BlockOfSheetsIsWalkedSheetBySheet) {
    Put(SheetAt(0), 1, 3, 1);
    Put(SheetAt(0), 0, 3, 2);
    Put(SheetAt(1), 0, 9, 3);
    Put(SheetAt(2), 1, 0, 4);
    Put(SheetAt(2), 0, 2, 5);
    Put(SheetAt(2), 5, 2, 6);  // outside the range
    struct Case {
        const char* name;
        uint8_t first, last;
        std::vector<Visit> expected;
    };
    // The two sheet numbers may come in either order. In the workbook itself a missing bound
    // empties the whole block: 1 to 3 gives nothing although sheets 1 and 2 exist. A linked book
    // behaves differently when only its last sheet is too high, as the test further down shows.
    const Case cases[] = {
        {"three sheets", 0, 2, {{0, 0, 3}, {0, 1, 3}, {1, 0, 9}, {2, 1, 0}, {2, 0, 2}}},
        {"sheet bytes reversed", 2, 0, {{0, 0, 3}, {0, 1, 3}, {1, 0, 9}, {2, 1, 0}, {2, 0, 2}}},
        {"last two", 1, 2, {{1, 0, 9}, {2, 1, 0}, {2, 0, 2}}},
        {"one sheet", 1, 1, {{1, 0, 9}}},
        {"last sheet missing", 1, 3, {}},
        {"first sheet missing", 7, 9, {}},
    };
    for (const Case& c : cases) {
        CellValue ref;
        // Book 0 is the workbook itself. The range covers columns A and B, which leaves out the
        // value in column 5 of the last sheet.
        ref.SetAreaRef3D(0, c.first, c.last, Range(0, 0, 1, kLastRow));
        RangeIterator it;
        it.StartFromAreaRef3D(ref);
        EXPECT_EQ(CollectCells(it), c.expected) << c.name;
        // The first walk ended on a later sheet or found none, so StartAt has to bring back the
        // sheet as well as the cell. Blocks with a missing sheet must stay empty.
        it.StartAt(0, 0);  // back on the first sheet
        EXPECT_EQ(CollectCells(it), c.expected) << c.name << " after StartAt";
    }
    CellValue cellRef;
    // CellRef is row first, so {3, 0} is A4. The reference spans three sheets, but only sheet 0
    // has a value there.
    cellRef.SetCellRef3D(0, 0, 2, CellRef{3, 0});
    RangeIterator it;
    it.StartFromCellRef3D(cellRef);
    const std::vector<Visit> oneCell = {{0, 0, 3}};
    EXPECT_EQ(CollectCells(it), oneCell);
}

TEST_F(RangeIteratorTest, ContentWalkStaysOnTheCurrentSheet) {
    Put(SheetAt(0), 0, 0, 1);
    Put(SheetAt(1), 0, 0, 2);
    CellValue ref;
    // Both sheets in the block have a value in A1. NextCell would go on to the second sheet; the
    // content walk must end after the first.
    ref.SetAreaRef3D(0, 0, 1, Range(0, 0, 0, 0));
    RangeIterator it;
    it.StartFromAreaRef3D(ref);
    const std::vector<Visit> first = {{0, 0, 0}};
    EXPECT_EQ(CollectContent(it), first);
}

TEST_F(RangeIteratorTest, LinkedBookGivesEveryCellAndEndsWithItsLastSheet) {
    auto* linked = new ExternalBook;
    // The first linked book gets index 1, since 0 in a reference means the workbook itself. The
    // test does not delete the book after handing it over.
    ASSERT_EQ(book->externalBooks.AddBook(linked), 1);
    for (const wchar_t* name : {L"One", L"Two"}) {
        auto* sheet = new ExternalSheet;
        wcscpy(sheet->name, name);
        ASSERT_GE(linked->AddSheet(sheet), 0);
    }
    // Only two cells are cached: B1 of the first sheet with 42 and A2 of the second with a text.
    CachedExternalValue number;
    number.column = 1;
    number.row = 0;
    number.value.SetNumber(42);
    linked->sheets[0]->cache.Add(number);
    CachedExternalValue text;
    text.column = 0;
    text.row = 1;
    CellValue::SetString(text.value, L"linked");
    linked->sheets[1]->cache.Add(text);
    const int32_t stringIndex = text.value.GetInt();
    // Counted after the text has entered the cache, so a difference at the end can come only from
    // the walk.
    const int32_t referencesBefore = g_stringPool->RefCount(stringIndex);

    CellValue ref;
    ref.SetAreaRef3D(1, 0, 5, Range(0, 0, 1, 1));  // the book has two sheets, not six
    RangeIterator it;
    it.StartFromAreaRef3D(ref);
    std::vector<Visit> visits;
    std::vector<uint8_t> types;
    Cell cell;
    while (it.NextCell(cell) && visits.size() < 100) {
        visits.emplace_back(SheetIndexOf(it), it.column, it.rowIndex);
        types.push_back(cell.value.type);
        // Cells from a linked book carry no format of their own.
        EXPECT_EQ(cell.format, -1);
        if (cell.value.type == kValueString) {
            EXPECT_STREQ(CellValue::GetString(cell.value), L"linked");
        }
    }
    // The last sheet asked for is 5, but the walk ends with sheet 1. Unlike in the workbook's own
    // sheets, cells without a value are not skipped: two sheets of four cells give eight visits.
    const std::vector<Visit> expected = {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1},
                                         {1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 1, 1}};
    EXPECT_EQ(visits, expected);
    // Positions without a cached value come out as errors. The second entry is B1 of the first
    // sheet, the number; the seventh is A2 of the second, the text.
    const std::vector<uint8_t> expectedTypes = {kValueError, kValueNumber, kValueError, kValueError,
                                                kValueError, kValueError,  kValueString, kValueError};
    EXPECT_EQ(types, expectedTypes);
    EXPECT_EQ(g_stringPool->RefCount(stringIndex), referencesBefore) << "values given out are borrowed";

    // A reference to sheets the linked book does not have yields nothing.
    ref.SetAreaRef3D(1, 4, 5, Range(0, 0, 1, 1));
    it.StartFromAreaRef3D(ref);
    EXPECT_FALSE(it.NextCell(cell));
}

// --- Values -----------------------------------------------------------------------

TEST_F(RangeIteratorTest, FormulasGiveTheirCachedResults) {
    Sheet* s = SheetAt(0);
    Put(s, 0, 0, 1);
    // The result is stored by hand as 3. NextValue must give that number with the type of a
    // number, not the formula itself.
    PutFormula(s, 0, 1, L"=A1*3", 3);
    RangeIterator it;
    it.Start(s, Range(0, 0, 0, kLastRow), false);
    CellValue value;
    ASSERT_TRUE(it.NextValue(value));
    EXPECT_DOUBLE_EQ(value.GetDouble(), 1);
    ASSERT_TRUE(it.NextValue(value));
    EXPECT_EQ(value.type, kValueNumber);
    EXPECT_DOUBLE_EQ(value.GetDouble(), 3);
    EXPECT_FALSE(it.NextValue(value));
}

TEST_F(RangeIteratorTest, SubtotalFlagMarksCellsThatCallSubtotal) {
    Sheet* s = SheetAt(0);
    struct Case {
        const wchar_t* text;  // null: a plain number
        // 0 when the cell's formula calls SUBTOTAL, otherwise 1.
        int32_t counts;
    };
    // The call must be found in lower case and inside a larger expression too, not only at the
    // start of the formula.
    const Case cases[] = {
        {nullptr, 1},
        {L"=SUBTOTAL(9,B1:B3)", 0},
        {L"=SUM(B1:B3)", 1},
        {L"=1+subtotal(1,B1)", 0},
        {L"=\"SUBTOTAL\"&\"x\"", 1},  // the word in a text calls nothing
    };
    // The row number also serves as the value of its cell, so the loop below can tell that value
    // and position belong together.
    int32_t row = 0;
    for (const Case& c : cases) {
        if (c.text)
            PutFormula(s, 0, row, c.text, row);
        else
            Put(s, 0, row, row);
        ++row;
    }
    RangeIterator it;
    it.Start(s, Range(0, 0, 0, kLastRow), false);
    CellValue value;
    // Starts outside 0 and 1, so a flag that the first step leaves unset fails the comparison.
    int32_t counts = -1;
    for (const Case& c : cases) {
        ASSERT_TRUE(it.NextValueWithSubtotalFlag(value, counts));
        EXPECT_EQ(counts, c.counts) << Narrow(c.text ? c.text : L"number");
        EXPECT_DOUBLE_EQ(value.GetDouble(), it.rowIndex);
    }
    EXPECT_FALSE(it.NextValueWithSubtotalFlag(value, counts));
}

TEST_F(RangeIteratorTest, NoSheetYieldsNothing) {
    RangeIterator it;
    // Start accepts a null sheet. Walks in both directions then end at once, also after
    // repositioning.
    it.Start(nullptr, Range(0, 0, 3, 3), false);
    Cell cell;
    EXPECT_FALSE(it.NextCell(cell));
    EXPECT_FALSE(it.NextContentCell(cell));
    it.StartAtReverse(3, 3);
    EXPECT_FALSE(it.PreviousContentCell(cell));
}

}  // namespace
