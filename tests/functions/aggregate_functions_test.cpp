/*
 * Checks the seven aggregate handlers (Count, CountA, Sum, Product, Average, Max, Min) against a
 * workbook of three sheets. The first tests push values and references on the shared value stack,
 * set g_evaluator.argumentCount, run a handler directly and compare the type and number of the one
 * result. The later ones compile formula texts, evaluate them and compare a printed form, so the
 * compiler and interpreter take part as well. Throughout, a value given directly and the same
 * value read from a cell may follow different rules, and arguments are taken from last to first.
 */
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "formula/compiler.h"
#include "formula/interpreter.h"
#include "formula/recalc_chain.h"
#include "functions/aggregate_functions.h"
#include "model/memory.h"
#include "model/workbook.h"
#include "stack_call.h"

namespace {

using namespace stackcall;

constexpr int32_t kDiv0 = kCellErrorDiv0;
constexpr int32_t kValue = kCellErrorValue;
constexpr int32_t kRef = kCellErrorRef;
constexpr int32_t kNA = kCellErrorNA;

// What a call must give: a Number, a DateTime or an Error.
struct Expected {
    uint8_t type;
    // A double holds every int32_t exactly, so an error code comes back unchanged from the cast in
    // ExpectResult.
    double number;  // the error code for an Error
};
Expected IsNumber(double v) { return {kValueNumber, v}; }
Expected IsDate(double v) { return {kValueDateTime, v}; }
Expected IsError(int32_t code) { return {kValueError, static_cast<double>(code)}; }

// The type is compared before the number, so 40003 as a number does not pass for the date 40003.
// ASSERT_EQ leaves only this helper on failure; the calling test goes on.
void ExpectResult(const CellValue& result, const Expected& expected, const std::string& what) {
    ASSERT_EQ(result.type, expected.type) << what << ": " << Describe(result);
    if (result.type == kValueError)
        EXPECT_EQ(result.GetInt(), static_cast<int32_t>(expected.number)) << what;
    else
        EXPECT_DOUBLE_EQ(result.GetDouble(), expected.number) << what;
}

// Arguments are zero-based with the column first, but CellRange stores the row first, so the order
// is swapped here. Cells(0, 0, 2, 0) is A1:C1. The last row, 65535, fits uint16_t but would not
// fit int16_t.
CellRange Cells(int32_t firstCol, int32_t firstRow, int32_t lastCol, int32_t lastRow) {
    return CellRange{static_cast<uint16_t>(firstRow), static_cast<int16_t>(firstCol), static_cast<uint16_t>(lastRow),
                     static_cast<int16_t>(lastCol)};
}
// A reference to cells of the current sheet, as the interpreter pushes it.
CellValue Area(int32_t firstCol, int32_t firstRow, int32_t lastCol, int32_t lastRow) {
    CellValue v{};
    v.SetAreaRef(Cells(firstCol, firstRow, lastCol, lastRow));
    return v;
}
// Takes the column first like Cells, while CellRef wants the row first: Ref(0, 1) is A2.
CellValue Ref(int32_t column, int32_t row) {
    CellValue v{};
    v.SetCellRef(CellRef{static_cast<uint16_t>(row), static_cast<uint16_t>(column)});
    return v;
}
// Sheet numbers are zero-based and both ends belong to the block, so 0 and 2 mean the first to the
// third sheet.
CellValue Area3D(int32_t firstSheet, int32_t lastSheet, const CellRange& range) {
    CellValue v{};
    v.SetAreaRef3D(0, static_cast<uint8_t>(firstSheet), static_cast<uint8_t>(lastSheet), range);
    return v;
}

// Gives failure messages a readable name. Function pointers cannot be switch labels, hence the
// chain of comparisons; a handler not listed shows as a question mark.
const char* NameOf(BuiltinHandler handler) {
    if (handler == FnCount) return "Count";
    if (handler == FnCountA) return "CountA";
    if (handler == FnSum) return "Sum";
    if (handler == FnProduct) return "Product";
    if (handler == FnAverage) return "Average";
    if (handler == FnMax) return "Max";
    if (handler == FnMin) return "Min";
    return "?";
}

// A workbook of three sheets; formulas run on the first one.
class AggregateTest : public FunctionTest {
protected:
    Workbook* book = nullptr;

    void SetUp() override {
        FunctionTest::SetUp();
        book = new Workbook;
        ASSERT_TRUE(book->InitNew(3));
        // The position is row 0, column 10, which is K1. It lies outside the cells and ranges the
        // direct tests use, so no reference covers the calling cell.
        g_evaluator.currentPosition = CellPosition{0, 10, 0};
    }
    void TearDown() override {
        // Tear-down also runs after a failed ASSERT has ended a test early, so a failure setting
        // or values left on the stack are cleared here. The stack is emptied while the workbook
        // still exists, and the base class, set up first, is torn down last.
        SetAllocationFailure(-1);
        CutValueStackBackTo(ValueStackEnd());
        delete book;
        FunctionTest::TearDown();
    }

    Sheet* SheetAt(int32_t i) { return book->sheets[i]; }
    // Stores a value (the sheet takes over a String's reference).
    void Put(int32_t column, int32_t row, const CellValue& value, int32_t sheet = 0) {
        Cell cell;
        cell.value = value;
        SheetAt(sheet)->SetCell(column, row, cell);
    }
    // Stores a formula whose last result was `cached`.
    void PutFormula(int32_t column, int32_t row, const wchar_t* text, const CellValue& cached) {
        Cell cell;
        CellPosition at{static_cast<uint16_t>(row), static_cast<uint16_t>(column), 0};
        ASSERT_TRUE(CompileToFormulaValue(cell.value, at, text)) << Narrow(text);
        // The result is written straight into the node without evaluating, so it may differ from
        // what the formula would give. It has to follow the compile, which creates the node, and
        // come before SetCell, which stores the cell.
        cell.value.GetFormula()->cachedValue = cached;
        SheetAt(0)->SetCell(column, row, cell);
    }

    // The call uses up the references its arguments hold. An area or cell reference owns no string
    // and can be passed to several checks, as the tests do, but a Text must be made anew for each
    // one.
    void Check(BuiltinHandler handler, std::initializer_list<CellValue> args, const Expected& expected,
               const std::string& what) {
        CellValue result = Call(handler, args);
        ExpectResult(result, expected, std::string(NameOf(handler)) + " " + what);
        CellValue::Release(result, false);
    }
};

// --- Single values as arguments -------------------------------------------------------

struct LiteralCase {
    const char* what;
    BuiltinHandler handler;
    // A function instead of a ready list, so the texts of a case are created just before its call
    // and consumed by it. Lambdas without captures convert to this pointer type.
    std::vector<CellValue> (*args)();
    Expected expected;
};

// Sum turns each value into a number, so "1", TRUE and 2 give 1 + 1 + 2 = 4. Product, Average and
// Max pass over texts and logical values: Product("2", TRUE, 5) is 5, and Product("2", date 3) is
// 0 because nothing was multiplied. For Average, Max and Min one date among the arguments makes
// the result a date, as in (10 + 20) / 2 = date 15.
TEST_F(AggregateTest, SingleValueArgumentsFollowEachFunctionsRule) {
    // Where Gnumeric agrees it is named; the other results are this program's
    // own rules for values given directly.
    const LiteralCase cases[] = {
        // Sum reads every single value as a number. Gnumeric ignores the text
        // and gives 2; here a text that reads as a number is added.
        {"(\"1\", TRUE, 2)", FnSum, [] { return std::vector{Text(L"1"), Bool(true), Num(2)}; }, IsNumber(4)},
        {"(1.5, \"2.5\")", FnSum, [] { return std::vector{Num(1.5), Text(L"2.5")}; }, IsNumber(4)},
        {"(\"abc\", 1)", FnSum, [] { return std::vector{Text(L"abc"), Num(1)}; }, IsError(kValue)},
        {"(empty, 3)", FnSum, [] { return std::vector{Blank(), Num(3)}; }, IsNumber(3)},
        // A date given directly is only a number to Sum.
        {"(date 40000, 1)", FnSum, [] { return std::vector{Date(40000), Num(1)}; }, IsNumber(40001)},
        // Gnumeric: Count(1, "2", TRUE) = 1, CountA(1, "a", TRUE) = 3.
        {"(1, \"2\", TRUE)", FnCount, [] { return std::vector{Num(1), Text(L"2"), Bool(true)}; }, IsNumber(1)},
        {"(date, #N/A)", FnCount, [] { return std::vector{Date(40000), Err(kNA)}; }, IsNumber(0)},
        {"(1, \"a\", TRUE)", FnCountA, [] { return std::vector{Num(1), Text(L"a"), Bool(true)}; }, IsNumber(3)},
        {"(#N/A, empty, date)", FnCountA, [] { return std::vector{Err(kNA), Blank(), Date(1)}; }, IsNumber(2)},
        // Gnumeric: Product(2, 3, 4) = 24, Product(-2, 0.5, 8) = -8.
        {"(2, 3, 4)", FnProduct, [] { return std::vector{Num(2), Num(3), Num(4)}; }, IsNumber(24)},
        {"(-2, 0.5, 8)", FnProduct, [] { return std::vector{Num(-2), Num(0.5), Num(8)}; }, IsNumber(-8)},
        {"(\"2\", TRUE, 5)", FnProduct, [] { return std::vector{Text(L"2"), Bool(true), Num(5)}; }, IsNumber(5)},
        {"(\"2\", date 3)", FnProduct, [] { return std::vector{Text(L"2"), Date(3)}; }, IsNumber(0)},
        {"(2, #REF!)", FnProduct, [] { return std::vector{Num(2), Err(kRef)}; }, IsError(kRef)},
        // Gnumeric: Average(TRUE, 3) = 3, Average(1, 2, 3, 4) = 2.5.
        {"(TRUE, 3)", FnAverage, [] { return std::vector{Bool(true), Num(3)}; }, IsNumber(3)},
        {"(1, 2, 3, 4)", FnAverage, [] { return std::vector{Num(1), Num(2), Num(3), Num(4)}; }, IsNumber(2.5)},
        {"(\"4\", TRUE)", FnAverage, [] { return std::vector{Text(L"4"), Bool(true)}; }, IsError(kDiv0)},
        {"(date 10, 20)", FnAverage, [] { return std::vector{Date(10), Num(20)}; }, IsDate(15)},
        // Gnumeric: Max(-5, -3) = -3, Min(-5, -3) = -5.
        {"(-5, -3)", FnMax, [] { return std::vector{Num(-5), Num(-3)}; }, IsNumber(-3)},
        {"(-5, -3)", FnMin, [] { return std::vector{Num(-5), Num(-3)}; }, IsNumber(-5)},
        {"(TRUE, \"9\")", FnMax, [] { return std::vector{Bool(true), Text(L"9")}; }, IsNumber(0)},
        {"(date 5, 100)", FnMax, [] { return std::vector{Date(5), Num(100)}; }, IsDate(100)},
        {"(date 5, 100)", FnMin, [] { return std::vector{Date(5), Num(100)}; }, IsDate(5)},
        {"(1, #N/A)", FnMin, [] { return std::vector{Num(1), Err(kNA)}; }, IsError(kNA)},
    };
    for (const LiteralCase& c : cases) {
        std::vector<CellValue> args = c.args();
        // Pushing from left to right leaves the last argument on top, which is the one the handler
        // pops first.
        for (const CellValue& arg : args) PushValue(arg);
        g_evaluator.argumentCount = static_cast<int32_t>(args.size());
        c.handler();
        ASSERT_EQ(ValueStackDepth(), 1) << NameOf(c.handler) << c.what;
        CellValue result{};
        PopRawValue(result);
        // This holds for the error cases too: an error comes back as the value on the stack and is
        // not left pending.
        EXPECT_EQ(g_evaluator.pendingError, 0);
        ExpectResult(result, c.expected, std::string(NameOf(c.handler)) + c.what);
        CellValue::Release(result, false);
    }
    // No cell of this test holds a text, so zero is the right count here; a test that puts texts
    // into sheets must expect those as well.
    EXPECT_EQ(UsedStrings(), 0) << "the texts popped are released";
}

TEST_F(AggregateTest, ThirtyArgumentsAreAllTaken) {
    std::vector<CellValue> args;
    for (int i = 1; i <= 30; ++i) args.push_back(Num(i));
    for (const CellValue& arg : args) PushValue(arg);
    g_evaluator.argumentCount = 30;
    FnSum();
    ASSERT_EQ(ValueStackDepth(), 1);
    CellValue result{};
    PopRawValue(result);
    // 30 * 31 / 2 = 465. The values all differ, so an argument lost on the way lowers the total by
    // its own number.
    ExpectResult(result, IsNumber(465), "Sum(1..30)");
}

// --- Values from ranges ----------------------------------------------------------------

TEST_F(AggregateTest, RangesTakeNumbersAndLeaveTextsAndLogicalValues) {
    // A1 the text 1, B1 the text abc, C1 the number 2, D1 TRUE.
    Put(0, 0, Text(L"1"));
    Put(1, 0, Text(L"abc"));
    Put(2, 0, Num(2));
    Put(3, 0, Bool(true));
    CellValue row = Area(0, 0, 3, 0);
    // Gnumeric over A1:C1: Sum 2, Count 1, CountA 3, Product 2, Max 2; Min(A1:B1) 0.
    Check(FnSum, {row}, IsNumber(2), "A1:D1");
    Check(FnCount, {row}, IsNumber(1), "A1:D1");
    // CountA takes whatever is not empty, both texts and TRUE included, while Count finds just the
    // number in C1.
    Check(FnCountA, {row}, IsNumber(4), "A1:D1");
    Check(FnProduct, {row}, IsNumber(2), "A1:D1");
    Check(FnAverage, {row}, IsNumber(2), "A1:D1");
    Check(FnMax, {row}, IsNumber(2), "A1:D1");
    // With no number in the range there is nothing to start from: Max, Min and Product fall back
    // to 0, and Average has a count of zero to divide by. That A1 reads as 1 makes no difference,
    // since it is a text in a cell.
    Check(FnMin, {Area(0, 0, 1, 0)}, IsNumber(0), "A1:B1 (texts only)");
    Check(FnMax, {Area(0, 0, 1, 0)}, IsNumber(0), "A1:B1 (texts only)");
    Check(FnAverage, {Area(0, 0, 1, 0)}, IsError(kDiv0), "A1:B1 (texts only)");
    Check(FnProduct, {Area(0, 0, 1, 0)}, IsNumber(0), "A1:B1 (texts only)");
    // The same text given directly is a number to Sum.
    Check(FnSum, {row, Text(L"1")}, IsNumber(3), "(A1:D1, \"1\")");
    EXPECT_EQ(UsedStrings(), 2) << "only the sheet's two texts are left";
}

TEST_F(AggregateTest, EmptyRangesGiveEachFunctionsValueForNothing) {
    // F1:H65536, three whole columns without a single filled cell.
    CellValue empty = Area(5, 0, 7, 65535);
    Check(FnProduct, {empty}, IsNumber(0), "empty range (0, not 1)");
    Check(FnSum, {empty}, IsNumber(0), "empty range");
    Check(FnCount, {empty}, IsNumber(0), "empty range");
    Check(FnCountA, {empty}, IsNumber(0), "empty range");
    Check(FnAverage, {empty}, IsError(kDiv0), "empty range");
    Check(FnMax, {empty}, IsNumber(0), "empty range");
    Check(FnMin, {empty}, IsNumber(0), "empty range");
    // The 0 for an empty product must be decided once, after the last argument. Taken per range,
    // it would enter the product as a factor and turn this 7 into 0.
    Check(FnProduct, {empty, Num(7)}, IsNumber(7), "(empty range, 7)");
}

TEST_F(AggregateTest, DatesInRangesCountAsDatesForEachFunction) {
    // A2 the date 40000, B2 the number 3.
    Put(0, 1, Date(40000));
    Put(1, 1, Num(3));
    CellValue dates = Ref(0, 1);
    Check(FnCount, {dates}, IsNumber(0), "a date cell");
    Check(FnCountA, {dates}, IsNumber(1), "a date cell");
    CellValue both = Area(0, 1, 1, 1);
    // 40000 + 3 = 40003, as a date because a date cell took part. A date given directly to Sum
    // does not have this effect.
    Check(FnSum, {both}, IsDate(40003), "date + number shows as a date");
    Check(FnSum, {Ref(1, 1), Num(1)}, IsNumber(4), "no date cell");
    Check(FnProduct, {both}, IsNumber(3), "dates are not multiplied");
    Check(FnProduct, {dates}, IsNumber(0), "only a date");
    // Average takes the date's number as well, (40000 + 3) / 2 = 20001.5, whereas Product just
    // above leaves it out and keeps 3.
    Check(FnAverage, {both}, IsDate(20001.5), "date and number");
    Check(FnMax, {both}, IsDate(40000), "date and number");
    // The smallest value is the plain number 3, yet the result has the date type: the type depends
    // on whether a date was met, not on which value won.
    Check(FnMin, {both}, IsDate(3), "a date seen makes the result a date");
}

TEST_F(AggregateTest, MaxAndMinStartFromTheFirstValueMet) {
    Put(0, 2, Num(-5));
    Put(1, 2, Num(-3));
    Put(2, 2, Num(-9));
    CellValue row = Area(0, 2, 2, 2);
    // A maximum started from 0 would stay 0 here, as every cell is below zero; it has to start
    // from the first number met.
    Check(FnMax, {row}, IsNumber(-3), "all below zero");
    Check(FnMin, {row}, IsNumber(-9), "all below zero");
    // The -4 is popped first and becomes the starting value, then -3 from the range replaces it.
    // The start is shared by the whole call, not set again for each argument.
    Check(FnMax, {row, Num(-4)}, IsNumber(-3), "(range, -4)");
    Check(FnMin, {Num(-10), row}, IsNumber(-10), "(-10, range)");
}

TEST_F(AggregateTest, FormulaCellsGiveTheirLastResult) {
    PutFormula(0, 3, L"=1+4", Num(5));
    // The formula would give 2, but its stored result is the date 100. The sum 5 + 100 = date 105
    // therefore proves that the handlers read the stored result and its type.
    PutFormula(1, 3, L"=1+1", Date(100));
    PutFormula(2, 3, L"=1/0", Err(kDiv0));
    Check(FnSum, {Area(0, 3, 1, 3)}, IsDate(105), "A4:B4 formulas");
    // Of the three stored results only the 5 in A4 counts; the date and the error do not.
    Check(FnCount, {Area(0, 3, 2, 3)}, IsNumber(1), "A4:C4 formulas");
    Check(FnCountA, {Area(0, 3, 2, 3)}, IsNumber(3), "A4:C4 formulas");
    Check(FnSum, {Area(0, 3, 2, 3)}, IsError(kDiv0), "A4:C4 formulas");
}

TEST_F(AggregateTest, ThreeDimensionalReferencesTakeEverySheetOfTheBlock) {
    for (int32_t s = 0; s < 3; ++s) {
        Put(0, 0, Num(s + 1), s);
        Put(1, 0, Num(10 * (s + 1)), s);
    }
    Put(2, 0, Text(L"x"), 2);
    CellValue block = Area3D(0, 2, Cells(0, 0, 2, 0));
    // The A1 cells give 1 + 2 + 3 = 6 and the B1 cells 10 + 20 + 30 = 60. The text in C1 of the
    // third sheet adds nothing here but is the seventh value for CountA.
    Check(FnSum, {block}, IsNumber(66), "Sheets 1 to 3, A1:C1");
    Check(FnCount, {block}, IsNumber(6), "Sheets 1 to 3, A1:C1");
    Check(FnCountA, {block}, IsNumber(7), "Sheets 1 to 3, A1:C1");
    Check(FnProduct, {Area3D(1, 2, Cells(0, 0, 0, 0))}, IsNumber(6), "Sheets 2 to 3, A1");
    Check(FnMax, {Area3D(0, 1, Cells(0, 0, 1, 0))}, IsNumber(20), "Sheets 1 to 2, A1:B1");
    // The second and third sheets exist and hold 2, 20, 3 and 30 in A1:B1, but a block reaching
    // past the last sheet is dropped whole. The result is 0, not 55 and not an error.
    Check(FnSum, {Area3D(1, 7, Cells(0, 0, 1, 0))}, IsNumber(0), "a block past the last sheet gives nothing");
}

// --- Errors ------------------------------------------------------------------------------

TEST_F(AggregateTest, AnErrorInARangeIsTheResultExceptForTheCounts) {
    // A1 1, B1 #N/A, C1 2.
    Put(0, 0, Num(1));
    Put(1, 0, Err(kNA));
    Put(2, 0, Num(2));
    CellValue row = Area(0, 0, 2, 0);
    // Gnumeric agrees on Sum, Count, CountA, Average and Max.
    Check(FnSum, {row}, IsError(kNA), "range with #N/A");
    // Count passes over the error, leaving 1 and 2, while CountA counts it as one more value;
    // neither hands it on as the result.
    Check(FnCount, {row}, IsNumber(2), "range with #N/A");
    Check(FnCountA, {row}, IsNumber(3), "range with #N/A");
    for (BuiltinHandler handler : {FnProduct, FnAverage, FnMax, FnMin})
        Check(handler, {row}, IsError(kNA), "range with #N/A");
    // The 6 is taken before the range and the 5 after it; a number met after the error must not
    // replace it.
    Check(FnSum, {Num(5), row, Num(6)}, IsError(kNA), "(5, range, 6)");
}

TEST_F(AggregateTest, TheLeftmostErroneousArgumentGivesTheError) {
    Put(0, 0, Err(kNA));   // A1
    Put(1, 0, Err(kDiv0)); // B1
    Put(0, 1, Err(kRef));  // A2
    // Inside one range the last error met is kept.
    Check(FnSum, {Area(0, 0, 1, 0)}, IsError(kDiv0), "A1:B1");
    // The walk goes row by row: #N/A in A1, #DIV/0! in B1, then #REF! in A2, which is the last one
    // and stays. Going column by column would end at B1 and give #DIV/0!.
    Check(FnMax, {Area(0, 0, 1, 1)}, IsError(kRef), "A1:B2");
    // Across arguments the leftmost one wins, as the walk goes last first.
    Check(FnSum, {Ref(0, 0), Ref(0, 1)}, IsError(kNA), "(A1, A2)");
    Check(FnSum, {Err(kValue), Ref(0, 0)}, IsError(kValue), "(#VALUE!, A1)");
    // The text is popped first and gives #VALUE!, then the #REF! from A2 overwrites it. Both this
    // and the order inside a range follow from one rule, that a later error replaces an earlier
    // one.
    Check(FnSum, {Ref(0, 1), Text(L"abc")}, IsError(kRef), "(A2, \"abc\")");
    Check(FnAverage, {Ref(0, 0), Err(kDiv0)}, IsError(kNA), "(A1, #DIV/0!)");
    Check(FnProduct, {Err(kValue), Area(0, 0, 1, 1)}, IsError(kValue), "(#VALUE!, A1:B2)");
}

// --- Cost -----------------------------------------------------------------------------------

TEST_F(AggregateTest, RangesAreWalkedWithoutAllocating) {
    for (int32_t row = 0; row < 100; ++row) Put(0, row, Num(row + 1));
    Put(1, 5, Text(L"text"));
    // Set after the cells are filled, since storing them may need memory, and lifted again at the
    // end of the test.
    SetAllocationFailure(0);
    // Two whole columns are 131072 positions, of which 101 are filled: 1 to 100 in column A, with
    // the sum 5050, and one text in B6, which only CountA notices.
    CellValue column = Area(0, 0, 1, 65535);
    Check(FnSum, {column}, IsNumber(5050), "A:B with allocations failing");
    Check(FnCount, {column}, IsNumber(100), "A:B with allocations failing");
    Check(FnCountA, {column}, IsNumber(101), "A:B with allocations failing");
    Check(FnAverage, {column}, IsNumber(50.5), "A:B with allocations failing");
    Check(FnMin, {column}, IsNumber(1), "A:B with allocations failing");
    SetAllocationFailure(-1);
}

TEST_F(AggregateTest, AFullColumnIsSummedInTimeProportionalToItsCells) {
    for (int32_t row = 0; row < 65536; ++row) Put(0, row, Num(row + 1));
    CellValue column = Area(0, 0, 0, 65535);
    // The factors are doubles because 65536 * 65537 is 4295032832, too large for a 32-bit integer;
    // even the half, 2147516416, is past the int32_t limit.
    Check(FnSum, {column}, IsNumber(65536.0 * 65537.0 / 2), "A1:A65536");
    Check(FnCount, {column}, IsNumber(65536), "A1:A65536");
    auto started = std::chrono::steady_clock::now();
    for (int pass = 0; pass < 200; ++pass) {
        // The handler is called without Check, so the measured time holds no message building or
        // comparing.
        PushValue(column);
        g_evaluator.argumentCount = 1;
        FnSum();
        // Drops the result of this pass; otherwise the stack would grow by one value per pass.
        CutValueStackBackTo(ValueStackEnd());
    }
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // 13 million cells: a walk of a few nanoseconds a cell. A quadratic walk
    // or an allocation per cell would take minutes.
    EXPECT_LT(seconds, 5.0);
}

// --- Formulas ---------------------------------------------------------------------------

// The shown form of a result: a number, "date" and a number, or an error.
std::string Show(const CellValue& value) {
    char buffer[64];
    switch (value.type) {
        // Fifteen significant digits hide rounding in the last bits and print whole numbers
        // without a decimal point, so the tables can say "4" or "date 43832".
        case kValueNumber: std::snprintf(buffer, sizeof buffer, "%.15g", value.GetDouble()); return buffer;
        case kValueDateTime: std::snprintf(buffer, sizeof buffer, "date %.15g", value.GetDouble()); return buffer;
        case kValueError:
            switch (value.GetInt()) {
                case kCellErrorDiv0: return "#DIV/0!";
                case kCellErrorValue: return "#VALUE!";
                case kCellErrorRef: return "#REF!";
                case kCellErrorNA: return "#N/A";
                // A code without a name here still prints as its number, so a wrong error is told
                // apart from the named ones.
                default: return "#" + std::to_string(value.GetInt());
            }
        default: return Describe(value);
    }
}

struct FormulaCase {
    const wchar_t* text;
    const char* shown;
};

// Formulas at J10 of the first sheet over these cells:
//   row 1: A1 the text 1, B1 the text abc, C1 2
//   row 2: A2 1, B2 a formula whose result is #N/A, C2 2
//   row 3: A3 a formula whose result is the date 2020-01-01, B3 5
//   row 4: A4 TRUE, B4 -5, C4 -3
//   column E empty; A1 of the second and third sheets 10 and 100.
class AggregateFormulaTest : public AggregateTest {
protected:
    // Row 9 and column 9, counted from zero. The formulas of these tests do not refer to J10, so
    // none of them refers to itself.
    static constexpr CellPosition kJ10{9, 9, 0};

    // The base class must run first, as it creates the sheets filled here. The two formulas refer
    // to no cells, so the order in which they are evaluated does not matter.
    void SetUp() override {
        AggregateTest::SetUp();
        Put(0, 0, Text(L"1"));
        Put(1, 0, Text(L"abc"));
        Put(2, 0, Num(2));
        Put(0, 1, Num(1));
        PutEvaluated(1, 1, L"=!!NA");
        Put(2, 1, Num(2));
        PutEvaluated(0, 2, L"=Date(2020,1,1)");
        Put(1, 2, Num(5));
        Put(0, 3, Bool(true));
        Put(1, 3, Num(-5));
        Put(2, 3, Num(-3));
        Put(0, 0, Num(10), 1);
        Put(0, 0, Num(100), 2);
    }

    // Stores a formula on the first sheet and runs it once.
    void PutEvaluated(int32_t column, int32_t row, const wchar_t* text) {
        PutFormula(column, row, text, Blank());
        // The cell is fetched again after SetCell so that the node evaluated is the one in the
        // sheet. Its blank result is replaced by the real one, which the ranges then read.
        FormulaNode::Evaluate(SheetAt(0)->GetCellPtr(column, row)->value.GetFormula(), true);
    }

    // Runs a formula as if it stood in J10, without storing it in a sheet. The node therefore
    // belongs to this method, which must destroy it, and the result is turned into text before
    // that. When compiling fails, the recorded error is cleared so that it does not reach the next
    // formula, and the text returned matches no expected result.
    std::string Eval(const wchar_t* text) {
        CellValue value{};
        if (!CompileToFormulaValue(value, kJ10, text)) {
            ClearError();
            return "compile error";
        }
        FormulaNode* node = value.GetFormula();
        FormulaNode::Evaluate(node, true);
        std::string shown = Show(node->cachedValue);
        FormulaNode::Destroy(node);
        return shown;
    }
    void ExpectCases(std::initializer_list<FormulaCase> cases) {
        for (const FormulaCase& c : cases) EXPECT_EQ(Eval(c.text), c.shown) << Narrow(c.text);
        // Every evaluation has to remove what it pushed; a leftover from any formula in the list
        // shows here.
        EXPECT_EQ(ValueStackDepth(), 0);
    }
};

// Tests the fixture itself: if these two stored results are wrong, the expectations of the later
// tests that use B2 and A3 have no basis.
TEST_F(AggregateFormulaTest, TheCellsReadAsIntended) {
    ASSERT_EQ(Show(SheetAt(0)->GetCellPtr(1, 1)->value.GetFormula()->cachedValue), "#N/A");
    // 43831: days from 1899-12-30 to 2020-01-01 (Python's datetime.date).
    ASSERT_EQ(Show(SheetAt(0)->GetCellPtr(0, 2)->value.GetFormula()->cachedValue), "date 43831");
}

// A reference and a value differ even for one and the same text: A1 alone adds nothing, but
// joining it to an empty text makes a value, which Sum reads as 1. In the nested case Sum gives 3
// and Min gives 4, so Max gives 4.
TEST_F(AggregateFormulaTest, TextsAndLogicalValuesInRangesAndAsArguments) {
    ExpectCases({
        {L"=Sum(\"1\",TRUE,2)", "4"},  // Gnumeric gives 2: it ignores texts given directly
        {L"=Sum(A1:C1)", "2"},
        {L"=Sum(A1:C1,\"1\")", "3"},
        {L"=Sum(A1)", "0"},          // a reference to a text: not read as a number
        {L"=Sum(A1&\"\")", "1"},     // the same text as a value is
        {L"=Count(A1:C1)", "1"},
        {L"=CountA(A1:C1)", "3"},
        {L"=Product(A1:C1)", "2"},
        {L"=Average(TRUE,3)", "3"},  // Gnumeric agrees
        {L"=Average(A1:B1)", "#DIV/0!"},
        {L"=Max(A1:B1)", "0"},
        {L"=Min(A4:C4)", "-5"},      // TRUE in A4 takes no part
        {L"=Max(B4:C4)", "-3"},
        {L"=Max(-5,-3)", "-3"},
        {L"=Count(1,\"2\",TRUE)", "1"},
        {L"=CountA(1,\"a\",TRUE)", "3"},
        {L"=Max(Sum(1,2),Min(5,4))", "4"},
    });
}

// The five numbers in B1:C65536 are 5 and -5 in column B and 2, 2 and -3 in column C; the text in
// B1 and the #N/A in B2 are passed over.
TEST_F(AggregateFormulaTest, EmptyRangesAndWholeColumns) {
    ExpectCases({
        {L"=Product(E1:E10)", "0"},
        {L"=Product(E1:E65536)", "0"},
        {L"=Sum(E1:E65536)", "0"},
        {L"=Average(E1:E65536)", "#DIV/0!"},
        {L"=Min(E1:E65536)", "0"},
        {L"=Count(B1:C65536)", "5"},
        {L"=Sum(A1:A65536)", "date 43832"},  // 1 and the date in A3; text and TRUE ignored
    });
}

// The average of two dates is (43831 + 43833) / 2 = 43832 and stays a date, while Sum with a date
// given directly yields the same figure as a plain number.
TEST_F(AggregateFormulaTest, DatesInRanges) {
    ExpectCases({
        {L"=Count(A3)", "0"},
        {L"=CountA(A3)", "1"},
        {L"=Sum(A3:B3)", "date 43836"},
        {L"=Product(A3:B3)", "5"},
        {L"=Max(A3:B3)", "date 43831"},
        {L"=Average(Date(2020,1,1),Date(2020,1,3))", "date 43832"},
        {L"=Sum(Date(2020,1,1),1)", "43832"},  // a date given directly is only a number to Sum
    });
}

// Swapping 1/0 and A2:C2 changes the result from #DIV/0! to #N/A, since the leftmost erroneous
// argument decides. In the last case the error returned by Sum also passes through the addition.
TEST_F(AggregateFormulaTest, ErrorsInRangesAndArguments) {
    ExpectCases({
        {L"=Sum(A2:C2)", "#N/A"},
        {L"=Count(A2:C2)", "2"},
        {L"=CountA(A2:C2)", "3"},
        {L"=Average(A2:C2)", "#N/A"},
        {L"=Max(A2:C2)", "#N/A"},
        {L"=Sum(1/0,A2:C2)", "#DIV/0!"},
        {L"=Sum(A2:C2,1/0)", "#N/A"},
        {L"=Sum(1,!!NA)", "#N/A"},
        {L"=Sum(\"abc\")", "#VALUE!"},
        {L"=Count(1,!!NA,\"x\")", "1"},
        {L"=CountA(1,!!NA,\"x\")", "3"},
        {L"=Sum(A2:C2)+1", "#N/A"},
    });
}

TEST_F(AggregateFormulaTest, ThreeDimensionalReferences) {
    // Reading the names from the workbook keeps the formulas valid whatever names InitNew gives
    // the sheets.
    std::wstring first = SheetAt(0)->name, second = SheetAt(1)->name, third = SheetAt(2)->name;
    std::wstring sum = L"=Sum(" + first + L":" + third + L"!A1)";
    std::wstring count = L"=Count(" + second + L":" + third + L"!A1:B2)";
    std::wstring countA = L"=CountA(" + first + L":" + third + L"!A1:C2)";
    EXPECT_EQ(Eval(sum.c_str()), "110") << "the text in the first sheet's A1 is ignored";
    EXPECT_EQ(Eval(count.c_str()), "2");
    // The first sheet fills all six cells of A1:C2, the #N/A in B2 among them, and the other two
    // add one each: 6 + 1 + 1 = 8.
    EXPECT_EQ(Eval(countA.c_str()), "8");
}

}  // namespace
