#include <vector>

#include "formula/compiler.h"
#include "formula/recalc_chain.h"
#include "model/range_iterator.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "test_support.h"

namespace {

CellRange Range(int32_t firstCol, int32_t firstRow, int32_t lastCol, int32_t lastRow) {
    return CellRange{static_cast<uint16_t>(firstRow), static_cast<int16_t>(firstCol), static_cast<uint16_t>(lastRow),
                     static_cast<int16_t>(lastCol)};
}

class SheetRangesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        g_sheetValidationHooks = SheetValidationHooks{};
        book = new Workbook;
        ASSERT_TRUE(book->InitNew(1));
        sheet = book->sheets[0];
    }
    void TearDown() override {
        SetAllocationFailure(-1);
        g_sheetValidationHooks = SheetValidationHooks{};
        delete book;
    }

    void Put(int32_t column, int32_t row, double number, int16_t format = -1) {
        Cell cell;
        cell.value.SetNumber(number);
        cell.format = format;
        sheet->SetCell(column, row, cell);
    }
    void PutText(int32_t column, int32_t row, const wchar_t* text) {
        Cell cell;
        CellValue::SetString(cell.value, text);
        sheet->SetCell(column, row, cell);
    }
    void PutFormula(int32_t column, int32_t row, const wchar_t* text, int16_t format = -1) {
        Cell cell;
        CellPosition at{static_cast<uint16_t>(row), static_cast<uint16_t>(column), 0};
        ASSERT_TRUE(CompileToFormulaValue(cell.value, at, text));
        cell.format = format;
        sheet->SetCell(column, row, cell);
    }
    void SetRowFormat(int32_t row, uint16_t format) { sheet->GetOrCreateRow(row)->format = format; }
    Cell At(int32_t column, int32_t row) {
        Cell cell;
        sheet->GetCell(column, row, cell);
        return cell;
    }
    int32_t CountCells() {
        int32_t count = 0;
        RangeIterator it;
        it.Start(sheet, Range(0, 0, kLastColumn, kLastRow), false);
        Cell cell;
        while (it.NextCell(cell)) ++count;
        return count;
    }

    Workbook* book = nullptr;
    Sheet* sheet = nullptr;
};

// --- Tiled copy -----------------------------------------------------------------

TEST_F(SheetRangesTest, SourceIsRepeatedAcrossTheTarget) {
    Put(0, 0, 1);
    PutText(1, 0, L"x");
    const int32_t text = sheet->GetCellPtr(1, 0)->value.GetInt();
    sheet->CopyRangeTiled(Range(0, 0, 1, 0), Range(0, 2, 3, 4));  // 1x2 into 3x4
    for (int32_t r = 2; r <= 4; ++r) {
        for (int32_t c = 0; c <= 3; ++c) {
            Cell cell = At(c, r);
            if (c % 2 == 0) {
                ASSERT_EQ(cell.value.type, kValueNumber) << c << "," << r;
                EXPECT_DOUBLE_EQ(cell.value.GetDouble(), 1);
            } else {
                ASSERT_EQ(cell.value.type, kValueString) << c << "," << r;
                EXPECT_EQ(cell.value.GetInt(), text);
            }
            EXPECT_EQ(cell.format, 0) << "the effective format is written";
        }
    }
    EXPECT_EQ(g_stringPool->RefCount(text), 7) << "one reference for each copy";
    EXPECT_EQ(sheet->GetCellPtr(4, 2), nullptr);
    EXPECT_FALSE(sheet->RowExists(1));
    EXPECT_FALSE(sheet->RowExists(5));
}

TEST_F(SheetRangesTest, FillingAFormulaDownGivesEachCopyItsOwnNode) {
    PutFormula(0, 0, L"=B1*2");
    FormulaNode* original = sheet->GetCellPtr(0, 0)->value.GetFormula();
    ASSERT_EQ(RecalculationChain::Count(), 1);
    for (int pass = 0; pass < 2; ++pass) {  // the second pass overwrites the first's copies
        sheet->CopyRangeTiled(Range(0, 0, 0, 0), Range(0, 0, 0, 9));
        EXPECT_EQ(RecalculationChain::Count(), 10);
    }
    EXPECT_EQ(sheet->GetCellPtr(0, 0)->value.GetFormula(), original) << "the source itself is skipped";
    for (int32_t r = 1; r <= 9; ++r) {
        const Cell* cell = sheet->GetCellPtr(0, r);
        ASSERT_EQ(cell->value.type, kValueFormula);
        FormulaNode* node = cell->value.GetFormula();
        EXPECT_NE(node, original);
        EXPECT_EQ(node->poolIndex, original->poolIndex) << "relative references stay relative";
        EXPECT_EQ(node->position.row, r);
        EXPECT_EQ(node->position.column, 0);
        EXPECT_TRUE(node->linked);
    }
}

TEST_F(SheetRangesTest, CopyWritesTheSourcesEffectiveFormat) {
    Put(0, 0, 1);         // under a row format
    Put(1, 1, 2);         // under a column format
    Put(2, 2, 3, 9);      // its own
    SetRowFormat(0, 5);
    sheet->columns.SetFormat(1, 1, 6);
    sheet->CopyRangeTiled(Range(0, 0, 2, 2), Range(4, 0, 6, 2));
    EXPECT_EQ(At(4, 0).format, 5);
    EXPECT_EQ(At(5, 1).format, 6);
    EXPECT_EQ(At(6, 2).format, 9);
    EXPECT_EQ(At(5, 0).format, 5) << "an empty source cell brings its format too";
    EXPECT_EQ(At(4, 2).format, 0);
}

TEST_F(SheetRangesTest, MergedAreasComeAlongWhenTheSelectionHoldsOne) {
    Put(0, 0, 1);
    sheet->mergedRanges.Add(Range(0, 0, 1, 0));
    sheet->selection.range = Range(0, 0, 1, 0);
    sheet->CopyRangeTiled(Range(0, 0, 1, 0), Range(0, 2, 3, 2));
    ASSERT_EQ(sheet->mergedRanges.GetSize(), 3);
    EXPECT_TRUE(sheet->mergedRanges[1].Equals(Range(0, 2, 1, 2)));
    EXPECT_TRUE(sheet->mergedRanges[2].Equals(Range(2, 2, 3, 2)));

    // At the sheet's edge the new area is cut to the sheet.
    sheet->CopyRangeTiled(Range(0, 0, 1, 0), Range(kLastColumn - 2, 5, kLastColumn, 5));
    ASSERT_EQ(sheet->mergedRanges.GetSize(), 4);
    EXPECT_TRUE(sheet->mergedRanges[3].Equals(Range(kLastColumn - 2, 5, kLastColumn - 1, 5)));

    // A selection holding no merged area copies none.
    sheet->selection.range = Range(5, 5, 5, 5);
    sheet->CopyRangeTiled(Range(0, 0, 1, 0), Range(0, 8, 3, 8));
    EXPECT_EQ(sheet->mergedRanges.GetSize(), 4);
}

struct ValidationCalls {
    int intersects = 0;
    std::vector<int32_t> rulesFrom;  // source packed cells of copied rules
    std::vector<int32_t> merges;
    std::vector<CellRange> removed;
    bool sheetHasRules = true;
};
ValidationCalls g_validation;

TEST_F(SheetRangesTest, ValidationRulesAreCopiedAndJoined) {
    g_validation = ValidationCalls{};
    g_sheetValidationHooks.anyIntersects = [](Sheet&, const CellRange&) {
        ++g_validation.intersects;
        return g_validation.sheetHasRules;
    };
    g_sheetValidationHooks.copyCellRule = [](Sheet&, int32_t sc, int32_t sr, int32_t, int32_t) {
        g_validation.rulesFrom.push_back(static_cast<int32_t>(PackCell(sc, sr)));
        return sc == 0;  // only A1 has a rule
    };
    g_sheetValidationHooks.mergeAdjacent = [](Sheet&, int32_t count) { g_validation.merges.push_back(count); };
    sheet->CopyRangeTiled(Range(0, 0, 1, 0), Range(0, 1, 1, 3));
    EXPECT_EQ(g_validation.intersects, 1);
    EXPECT_EQ(g_validation.rulesFrom.size(), 6u);
    EXPECT_EQ(g_validation.merges, std::vector<int32_t>{2 * 3 + 5});

    g_validation = ValidationCalls{};
    g_validation.sheetHasRules = false;
    sheet->CopyRangeTiled(Range(0, 0, 1, 0), Range(0, 1, 1, 3));
    EXPECT_TRUE(g_validation.rulesFrom.empty());
    EXPECT_TRUE(g_validation.merges.empty());
}

TEST_F(SheetRangesTest, OutOfMemoryStopsTheCopy) {
    PutFormula(0, 0, L"=1+1");
    SetAllocationFailure(20);
    sheet->CopyRangeTiled(Range(0, 0, 0, 0), Range(0, 0, 0, 999));
    SetAllocationFailure(-1);
    EXPECT_TRUE(OutOfMemoryPending());
    int32_t formulas = CountCells();
    EXPECT_GT(formulas, 1);
    EXPECT_LT(formulas, 1000);
    EXPECT_EQ(RecalculationChain::Count(), formulas) << "every stored copy is linked, no other node is";
}

// --- Clearing ---------------------------------------------------------------------

// The sheet the clearing cases start from:
//   B2 a formula with format 5, in row 2 which has row format 6;
//   column C has column format 7;
//   A4 a number, D4 a number with format 8; E5 a number.
struct Probe {
    int32_t column, row;
    int16_t format;
    bool hasValue;
};
struct ClearCase {
    const char* name;
    CellRange range;
    std::vector<Probe> probes;
    uint16_t row2Format;
    int16_t columnCFormat;
};

class ClearingTest : public SheetRangesTest {
protected:
    void Build() {
        PutFormula(1, 1, L"=1+1", 5);
        SetRowFormat(1, 6);
        sheet->columns.SetFormat(2, 2, 7);
        Put(0, 3, 1);
        Put(3, 3, 2, 8);
        Put(4, 4, 3);
    }
    void Check(const ClearCase& c) {
        for (const Probe& p : c.probes) {
            Cell cell = At(p.column, p.row);
            EXPECT_EQ(cell.format, p.format) << c.name << " at " << p.column << "," << p.row;
            EXPECT_EQ(cell.value.type != kValueEmpty, p.hasValue) << c.name << " at " << p.column << "," << p.row;
        }
        EXPECT_EQ(sheet->GetRow(1) ? sheet->GetRow(1)->format : 0, c.row2Format) << c.name;
        EXPECT_EQ(sheet->columns.GetFormat(2), c.columnCFormat) << c.name;
    }
};

TEST_F(ClearingTest, ClearAllLeavesNoFormatThatRowsOrColumnsWouldStillShow) {
    const ClearCase cases[] = {
        {"block B1:D5",
         Range(1, 0, 3, 4),
         {{1, 1, 0, false}, {2, 0, 0, false}, {2, 2, 0, false}, {3, 1, 0, false}, {3, 3, -1, false},
          {0, 3, -1, true}, {4, 4, -1, true}, {1, 0, -1, false}, {3, 0, -1, false}},
         6, 7},
        {"whole rows 2:4",
         Range(0, 1, kLastColumn, 3),
         {{1, 1, -1, false}, {2, 1, 0, false}, {2, 2, 0, false}, {2, 3, 0, false}, {0, 3, -1, false},
          {3, 3, -1, false}, {4, 4, -1, true}, {2, 0, -1, false}, {3, 1, -1, false}},
         0, 7},
        {"whole columns B:C",
         Range(1, 0, 2, kLastRow),
         {{1, 1, 0, false}, {2, 1, 0, false}, {0, 3, -1, true}, {3, 3, 8, true}, {2, 0, -1, false},
          {3, 1, -1, false}},
         6, 0},
        {"whole sheet",
         Range(0, 0, kLastColumn, kLastRow),
         {{1, 1, -1, false}, {0, 3, -1, false}, {3, 3, -1, false}, {4, 4, -1, false}, {2, 1, -1, false}},
         0, 0},
    };
    for (const ClearCase& c : cases) {
        ResetProgramState();
        delete book;
        book = new Workbook;
        ASSERT_TRUE(book->InitNew(1));
        sheet = book->sheets[0];
        Build();
        ASSERT_EQ(RecalculationChain::Count(), 1);
        sheet->ClearAll(c.range);
        Check(c);
        EXPECT_EQ(RecalculationChain::Count(), 0) << c.name << ": the cleared formula is unlinked";
    }
}

TEST_F(ClearingTest, ClearFormatsKeepsValuesAndFormulas) {
    const ClearCase cases[] = {
        {"block B1:D5",
         Range(1, 0, 3, 4),
         {{1, 1, 0, true}, {2, 0, 0, false}, {2, 1, 0, false}, {3, 1, 0, false}, {2, 4, 0, false},
          {3, 3, 0, true}, {1, 3, -1, false}, {0, 3, -1, true}, {4, 4, -1, true}, {1, 0, -1, false}},
         6, 7},
        {"whole rows 2:4",
         Range(0, 1, kLastColumn, 3),
         {{1, 1, 0, true}, {2, 1, 0, false}, {2, 2, 0, false}, {3, 3, 0, true}, {0, 3, -1, true},
          {2, 0, -1, false}, {2, 4, -1, false}},
         0, 7},
        {"whole columns B:C",
         Range(1, 0, 2, kLastRow),
         {{1, 1, 0, true}, {2, 1, 0, false}, {3, 3, 8, true}, {2, 3, -1, false}, {3, 1, -1, false}},
         6, 0},
    };
    for (const ClearCase& c : cases) {
        ResetProgramState();
        delete book;
        book = new Workbook;
        ASSERT_TRUE(book->InitNew(1));
        sheet = book->sheets[0];
        Build();
        FormulaNode* node = sheet->GetCellPtr(1, 1)->value.GetFormula();
        sheet->ClearFormats(c.range);
        Check(c);
        EXPECT_EQ(sheet->GetCellPtr(1, 1)->value.GetFormula(), node) << c.name;
        EXPECT_EQ(RecalculationChain::Count(), 1) << c.name;
        EXPECT_TRUE(node->linked) << c.name;
    }
}

TEST_F(ClearingTest, ClearFormatsOfWholeRowsResetsHeightsThatAreNotCustom) {
    Build();
    sheet->SetRowHeight(1, 500, true);
    sheet->SetRowHeight(3, 400, false);
    sheet->defaultRowHeight = 300;
    sheet->ClearFormats(Range(0, 1, kLastColumn, 3));
    EXPECT_EQ(sheet->GetRowHeight(1), 500);
    EXPECT_EQ(sheet->GetRowHeight(3), 300);
    EXPECT_EQ(sheet->GetRowHeight(4), 255) << "outside the rows";
}

TEST_F(ClearingTest, ClearContentsKeepsOwnFormats) {
    Build();
    sheet->ClearContents(Range(0, 0, 3, 3));
    EXPECT_EQ(At(1, 1).value.type, kValueEmpty);
    EXPECT_EQ(At(1, 1).format, 5);
    EXPECT_EQ(At(3, 3).value.type, kValueEmpty);
    EXPECT_EQ(At(3, 3).format, 8);
    EXPECT_EQ(At(0, 3).value.type, kValueEmpty);
    EXPECT_EQ(At(0, 3).format, -1);
    EXPECT_EQ(At(4, 4).value.type, kValueNumber);
    EXPECT_EQ(RecalculationChain::Count(), 0);
    EXPECT_EQ(sheet->GetRow(1)->format, 6);
    EXPECT_EQ(sheet->columns.GetFormat(2), 7);

    // Clear All of a formatted cell leaves it with no format of its own.
    Put(6, 6, 1, 9);
    sheet->ClearAll(Range(6, 6, 6, 6));
    EXPECT_EQ(At(6, 6).format, -1);
    EXPECT_FALSE(Cell::HasContent(At(6, 6)));
}

TEST_F(ClearingTest, EraseRemovesMergedAreasInsideAndTheValidation) {
    g_validation = ValidationCalls{};
    g_sheetValidationHooks.removeRange = [](Sheet&, const CellRange& range) { g_validation.removed.push_back(range); };
    sheet->mergedRanges.Add(Range(1, 1, 2, 1));  // inside
    sheet->mergedRanges.Add(Range(0, 0, 5, 0));  // across the edge
    sheet->EraseRange(Range(0, 1, 3, 3));
    ASSERT_EQ(sheet->mergedRanges.GetSize(), 1);
    EXPECT_TRUE(sheet->mergedRanges[0].Equals(Range(0, 0, 5, 0)));
    ASSERT_EQ(g_validation.removed.size(), 1u);
    EXPECT_TRUE(g_validation.removed[0].Equals(Range(0, 1, 3, 3)));
}

// Clearing whole columns must look at existing rows only.
TEST_F(ClearingTest, WholeColumnsClearCreatesNoRows) {
    Build();
    const int32_t rowCount = sheet->rows.GetSize();
    sheet->ClearAll(Range(0, 0, 3, kLastRow));
    sheet->ClearFormats(Range(0, 0, 3, kLastRow));
    sheet->ClearContents(Range(0, 0, 3, kLastRow));
    EXPECT_EQ(sheet->rows.GetSize(), rowCount);
    EXPECT_FALSE(sheet->RowExists(2));
}

// --- Data edges --------------------------------------------------------------------

struct EdgeCase {
    const char* name;
    int32_t column, row;
    int32_t expected;
};

TEST_F(SheetRangesTest, DataEdgesDownAndUp) {
    // Column B: a run in rows 3..5, a single value in row 11, and a run
    // reaching the last row. Column C has values only in other rows.
    for (int32_t r : {2, 3, 4, 10, kLastRow - 2, kLastRow - 1, kLastRow}) Put(1, r, r);
    Put(2, 7, 1);
    const EdgeCase down[] = {
        {"start of a run", 1, 2, 4},
        {"inside a run", 1, 3, 4},
        {"end of a run to the next value", 1, 4, 10},
        {"empty cell to the next value", 1, 6, 10},
        {"last value to the next run", 1, 10, kLastRow - 2},
        {"run reaching the last row", 1, kLastRow - 2, kLastRow},
        {"last row stays", 1, kLastRow, kLastRow},
        {"row 65534 in an empty column", 5, kLastRow - 1, kLastRow},
        {"empty column", 5, 0, kLastRow},
        {"nothing below", 2, 7, kLastRow},
    };
    for (const EdgeCase& c : down) EXPECT_EQ(sheet->FindDataEdgeDown(c.column, c.row), c.expected) << c.name;
    const EdgeCase up[] = {
        {"end of a run", 1, 4, 2},
        {"inside a run", 1, 3, 2},
        {"start of a run to the previous value", 1, 10, 4},
        {"empty cell to the previous value", 1, 8, 4},
        {"first value to the top", 1, 2, 0},
        {"row 0 stays", 1, 0, 0},
        {"empty column", 5, 500, 0},
        {"last row in a run", 1, kLastRow, kLastRow - 2},
    };
    for (const EdgeCase& c : up) EXPECT_EQ(sheet->FindDataEdgeUp(c.column, c.row), c.expected) << c.name;
}

TEST_F(SheetRangesTest, DataEdgesRightAndLeft) {
    // Row 1: a run in columns 1..3 and a value in column 7; row 2: a run
    // reaching the last column; row 3 exists with a format only.
    for (int32_t c : {1, 2, 3, 7}) Put(c, 0, c);
    for (int32_t c : {kLastColumn - 1, kLastColumn}) Put(c, 1, c);
    Cell formatted;
    formatted.format = 4;
    sheet->SetCell(5, 2, formatted);
    const EdgeCase right[] = {
        {"start of a run", 1, 0, 3},
        {"end of a run to the next value", 3, 0, 7},
        {"empty cell to the next value", 4, 0, 7},
        {"last value", 7, 0, kLastColumn},
        {"run reaching the last column", kLastColumn - 1, 1, kLastColumn},
        {"empty row record", 0, 2, kLastColumn},
        {"absent row", 0, 9, kLastColumn},
        {"last column stays", kLastColumn, 0, kLastColumn},
    };
    for (const EdgeCase& c : right) EXPECT_EQ(sheet->FindDataEdgeRight(c.column, c.row), c.expected) << c.name;
    const EdgeCase left[] = {
        {"end of a run", 3, 0, 1},
        {"start of a run to the left edge", 1, 0, 0},
        {"lone value to the previous value", 7, 0, 3},
        {"empty cell to the previous value", 6, 0, 3},
        {"beyond the row's slots", 200, 0, 7},
        {"run to the left", kLastColumn, 1, kLastColumn - 1},
        {"absent row", 9, 9, 0},
        {"column 0 stays", 0, 0, 0},
    };
    for (const EdgeCase& c : left) EXPECT_EQ(sheet->FindDataEdgeLeft(c.column, c.row), c.expected) << c.name;
}

// --- Current region and protection -------------------------------------------------------

TEST_F(SheetRangesTest, CurrentRegionSpansTheRunOfFilledRows) {
    Put(1, 2, 1);
    Put(2, 2, 2);
    Put(5, 3, 3);
    Put(0, 4, 4);
    Put(9, 7, 5);  // beyond an empty row
    Cell formatted;
    formatted.format = 4;
    sheet->SetCell(3, 5, formatted);  // a row with no value ends the run
    struct Case {
        const char* name;
        int32_t column, row;
        bool found;
        CellRange expected;
    };
    const Case cases[] = {
        {"from a value", 1, 3, true, Range(0, 2, 5, 4)},
        {"from an empty cell of the run", 4, 2, true, Range(0, 2, 5, 4)},
        {"column outside the values", 12, 4, true, Range(0, 2, 12, 4)},
        {"row without values", 3, 5, false, {}},
        {"absent row", 0, 6, false, {}},
        {"lone row", 9, 7, true, Range(9, 7, 9, 7)},
    };
    for (const Case& c : cases) {
        CellRange out{};
        EXPECT_EQ(sheet->ComputeCurrentRegion(c.column, c.row, out), c.found) << c.name;
        if (c.found) {
            EXPECT_TRUE(out.Equals(c.expected)) << c.name;
        }
    }
    EXPECT_TRUE(sheet->RowHasValues(3));
    EXPECT_FALSE(sheet->RowHasValues(5));
    EXPECT_FALSE(sheet->RowHasValues(6));
}

TEST_F(SheetRangesTest, ProtectionBitsComeFromTheEffectiveFormat) {
    XfRecord open = MakeDefaultXf();
    open.SetLocked(false);
    XfRecord hidden = MakeDefaultXf();
    hidden.SetHidden(true);
    const int16_t openIndex = static_cast<int16_t>(book->FindOrAddXf(open));
    const int16_t hiddenIndex = static_cast<int16_t>(book->FindOrAddXf(hidden));
    ASSERT_GT(openIndex, 0);
    ASSERT_GT(hiddenIndex, 0);
    Put(0, 0, 1, openIndex);
    SetRowFormat(1, static_cast<uint16_t>(hiddenIndex));
    sheet->columns.SetFormat(3, 3, openIndex);
    struct Case {
        const char* name;
        int32_t column, row;
        bool locked, formulaHidden;
    };
    const Case cases[] = {
        {"default format", 5, 5, true, false},
        {"own format", 0, 0, false, false},
        {"row format", 2, 1, true, true},
        {"column format", 3, 9, false, false},
        {"row format over column format", 3, 1, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sheet->IsCellLocked(c.column, c.row), c.locked) << c.name;
        EXPECT_EQ(sheet->IsFormulaHidden(c.column, c.row), c.formulaHidden) << c.name;
    }
    Put(7, 7, 1, 999);  // outside the pool: read as the default format
    EXPECT_TRUE(sheet->IsCellLocked(7, 7));
    EXPECT_FALSE(sheet->IsFormulaHidden(7, 7));
}

}  // namespace
