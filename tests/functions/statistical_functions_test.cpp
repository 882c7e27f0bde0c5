// The statistical aggregates and the regression functions, evaluated from
// formula text over a small sheet, with the number array's limits, its
// allocation failures and the variance helper that Subtotal shares.
//
// Unless a comment says otherwise, expected numbers were computed by
// Gnumeric 1.12 (ssconvert) over the same cells. Where this program counts
// or picks differently on purpose, the comment says so and the expectation
// is this program's.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "formula/compiler.h"
#include "formula/interpreter.h"
#include "formula/recalc_chain.h"
#include "functions/number_array.h"
#include "functions/regression_functions.h"
#include "functions/statistical_functions.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/workbook.h"
#include "stack_call.h"

namespace {

using namespace stackcall;

std::string Show(const CellValue& value) {
    char buffer[64];
    switch (value.type) {
        case kValueNumber: std::snprintf(buffer, sizeof buffer, "%.17g", value.GetDouble()); return buffer;
        case kValueError:
            switch (value.GetInt()) {
                case kCellErrorDiv0: return "#DIV/0!";
                case kCellErrorValue: return "#VALUE!";
                case kCellErrorRef: return "#REF!";
                case kCellErrorNum: return "#NUM!";
                case kCellErrorNA: return "#N/A";
                default: return "#" + std::to_string(value.GetInt());
            }
        default: return Describe(value);
    }
}

struct FormulaCase {
    const wchar_t* text;
    const char* expected;  // an error's text, or a number
};

// Whether a shown result is the expected one: errors by their text, numbers
// within a relative 1e-12 (1e-14 near zero).
bool Matches(const std::string& shown, const char* expected) {
    if (expected[0] == '#' || shown.empty() || shown[0] == '#') return shown == expected;
    char* end = nullptr;
    double got = std::strtod(shown.c_str(), &end);
    if (*end != '\0') return false;
    double want = std::strtod(expected, nullptr);
    return std::fabs(got - want) <= 1e-12 * std::fabs(want) + 1e-14;
}

// The cells, by column:
//   A1:A5 1, 2, 2, 3, 3         B1:B4 1, 2, 3, 4          C1:C3 1, 2, the text 3
//   D1:D3 two dates, 5          E1:E3 1e8 + 1, + 2, + 3   F1:F10 3 1 4 1 5 9 2 6 5 35
//   G1:G4 1, "a", 3, 4          H1:H4 1, 2, "b", 4        I1:I3 2, 4, 6
//   J1:J3 1, 2, 3               K1:K3 5, 5, 5             L1:L4 TRUE, 5, FALSE, "t"
//   M1:M3 1, #DIV/0!, 3         N1:N3 1, empty, 3         O1:O3 4, 5, 6
//   P1:P4 1, 2, 3, 4            Q1:R2 10, 20 / 30, 40
//   S1:S5 1e9 + 1 .. 1e9 + 5    T1:T5 2e9 + 2.5, 3.5, 7, 8.25, 10
//   U1:U7 0.5 2.25 -1.75 8 3.5 -4 6.125     V1:V7 1.5 -2 4.75 3 0.25 7 -1
// and A1 of the second sheet 10.
class StatisticalTest : public FunctionTest {
protected:
    static constexpr CellPosition kZ100{99, 25, 0};
    Workbook* book = nullptr;

    void SetUp() override {
        FunctionTest::SetUp();
        book = new Workbook;
        ASSERT_TRUE(book->InitNew(2));
        g_evaluator.currentPosition = kZ100;
        Column(0, {1, 2, 2, 3, 3});
        Column(1, {1, 2, 3, 4});
        Column(2, {1, 2});
        Put(2, 2, Text(L"3"));
        Put(3, 0, Date(43831));
        Put(3, 1, Date(43832));
        Put(3, 2, Num(5));
        Column(4, {1e8 + 1, 1e8 + 2, 1e8 + 3});
        Column(5, {3, 1, 4, 1, 5, 9, 2, 6, 5, 35});
        Column(6, {1, 0, 3, 4});
        Put(6, 1, Text(L"a"));
        Column(7, {1, 2, 0, 4});
        Put(7, 2, Text(L"b"));
        Column(8, {2, 4, 6});
        Column(9, {1, 2, 3});
        Column(10, {5, 5, 5});
        Put(11, 0, Bool(true));
        Put(11, 1, Num(5));
        Put(11, 2, Bool(false));
        Put(11, 3, Text(L"t"));
        Column(12, {1, 0, 3});
        Put(12, 1, Err(kCellErrorDiv0));
        Put(13, 0, Num(1));
        Put(13, 2, Num(3));
        Column(14, {4, 5, 6});
        Column(15, {1, 2, 3, 4});
        Put(16, 0, Num(10));
        Put(17, 0, Num(20));
        Put(16, 1, Num(30));
        Put(17, 1, Num(40));
        Column(18, {1e9 + 1, 1e9 + 2, 1e9 + 3, 1e9 + 4, 1e9 + 5});
        Column(19, {2e9 + 2.5, 2e9 + 3.5, 2e9 + 7, 2e9 + 8.25, 2e9 + 10});
        Column(20, {0.5, 2.25, -1.75, 8, 3.5, -4, 6.125});
        Column(21, {1.5, -2, 4.75, 3, 0.25, 7, -1});
        Put(0, 0, Num(10), 1);
    }
    void TearDown() override {
        SetAllocationFailure(-1);
        ClearError();
        CutValueStackBackTo(ValueStackEnd());
        delete book;
        FunctionTest::TearDown();
    }

    void Put(int32_t column, int32_t row, const CellValue& value, int32_t sheet = 0) {
        Cell cell;
        cell.value = value;
        book->sheets[sheet]->SetCell(column, row, cell);
    }
    void Column(int32_t column, std::initializer_list<double> values) {
        int32_t row = 0;
        for (double v : values) Put(column, row++, Num(v));
    }

    std::string Eval(const wchar_t* text) {
        CellValue value{};
        if (!CompileToFormulaValue(value, kZ100, text)) {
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
        for (const FormulaCase& c : cases) {
            std::string shown = Eval(c.text);
            EXPECT_TRUE(Matches(shown, c.expected)) << Narrow(c.text) << " gave " << shown << ", not " << c.expected;
        }
        EXPECT_EQ(ValueStackDepth(), 0);
        EXPECT_EQ(g_evaluator.pendingError, 0);
    }
};

// --- Which values count ------------------------------------------------------------

TEST_F(StatisticalTest, TheVarianceFamilyCountsNumbersOnlyAndTheAFormsTextsAndLogicalValues) {
    ExpectCases({
        {L"=Var(A1:A5)", "0.7"},
        {L"=VarP(A1:A5)", "0.56"},
        {L"=Stdev(A1:A5)", "0.836660026534075548"},
        {L"=StdevP(A1:A5)", "0.7483314773547882771"},
        {L"=Var(C1:C3)", "0.5"},  // the text 3 is not counted
        {L"=VarA(C1:C3)", "1"},   // ... and counts as 0 here
        {L"=VarpA(C1:C3)", "0.6666666666666666667"},
        {L"=StdevA(C1:C3)", "1"},
        {L"=StdevpA(C1:C3)", "0.8164965809277260327"},
        {L"=Var(1,2,TRUE)", "0.5"},  // the logical value given directly is dropped
        {L"=VarA(1,2,TRUE)", "0.33333333333333333334"},
        {L"=StdevA(L1:L4)", "2.380476142847616666"},  // TRUE 1, FALSE 0, the text 0
        {L"=VarpA(L1:L4,1)", "3.44"},
        // Texts given directly: dropped by Var, 0 to VarA, not parsed (other
        // spreadsheets parse "3" as 3). Worked by hand: Var(1, 2) and VarA(0, 1, 2).
        {L"=Var(\"3\",1,2)", "0.5"},
        {L"=VarA(\"3\",1,2)", "1"},
        {L"=VarA(\"x\",1,2)", "1"},
        {L"=Var(5)", "#DIV/0!"},
        {L"=VarP(5)", "0"},
        {L"=VarP(\"5\")", "#DIV/0!"},  // nothing counted
        {L"=StdevA(C3)", "#DIV/0!"},
        {L"=StdevpA(C3)", "0"},
        {L"=StdevP(K1:K3)", "0"},
    });
}

TEST_F(StatisticalTest, AverageAMaxAAndMinACountTextsAsZeroAndLogicalValuesAsOneOrZero) {
    ExpectCases({
        {L"=AverageA(L1:L4)", "1.5"},
        {L"=MaxA(L1:L4)", "5"},
        {L"=MinA(L1:L4)", "0"},
        {L"=MaxA(L3:L4)", "0"},  // FALSE and a text: the first counted value, 0
        {L"=MinA(L2,-1)", "-1"},
        {L"=AverageA(C1:C3)", "1"},
        {L"=MaxA(TRUE,-3)", "1"},
        {L"=MinA(\"abc\",4)", "0"},
        // Nothing counted (worked by hand): MaxA and MinA give 0.
        {L"=AverageA(N2)", "#DIV/0!"},
        {L"=MaxA(N2)", "0"},
        {L"=MinA(D1:D2)", "0"},
    });
}

TEST_F(StatisticalTest, TheArrayFunctionsReadEveryArgumentAsANumberButOnlyNumbersInRanges) {
    ExpectCases({
        // TRUE given directly is 1: 1, 1, 2 and 1 + 1 + 4 (Gnumeric leaves it out).
        {L"=Median(1,2,TRUE)", "1"},
        {L"=Median(L1:L4)", "5"},        // inside a range a logical value is skipped
        {L"=Median(\"4\",1)", "2.5"},    // a text given directly is parsed
        {L"=Median(C1:C3)", "1.5"},
        {L"=Median(\"abc\",1)", "#VALUE!"},
        {L"=Sumsq(1,2,TRUE)", "6"},
        {L"=Sumsq(C1:C3)", "5"},
        {L"=Harmean(1,\"2\",4)", "1.7142857142857142857"},
        {L"=Geomean(TRUE,4)", "2"},
        // Nothing counted (by hand): Harmean and Geomean give 0, the others #NUM!.
        {L"=Harmean(C3)", "0"},
        {L"=Geomean(L3:L4)", "0"},
        {L"=Median(C3)", "#NUM!"},
        {L"=Devsq(N2)", "#NUM!"},
    });
}

TEST_F(StatisticalTest, DatesInRangesNeverCount) {
    // D1:D3 holds two dates and the number 5; a spreadsheet without a date
    // type would count three numbers. Worked by hand over the 5 alone.
    ExpectCases({
        {L"=Var(D1:D3)", "#DIV/0!"},
        {L"=VarP(D1:D3)", "0"},
        {L"=VarA(D1:D3)", "#DIV/0!"},
        {L"=AverageA(D1:D3)", "5"},
        {L"=MaxA(D1:D3)", "5"},
        {L"=Median(D1:D3)", "5"},
        {L"=Sumsq(D1:D3)", "25"},
        {L"=Geomean(D1:D3)", "5"},
        {L"=Large(D1:D3,1)", "5"},
        {L"=Large(D1:D3,2)", "#NUM!"},
        {L"=Rank(5,D1:D3)", "1"},
        {L"=Slope(D1:D3,J1:J2)", "#N/A"},
        // A date given directly is its number to the array functions.
        {L"=Median(Date(2020,1,1),1)", "21916"},
        // ... and dropped by the variance family, which takes Numbers only.
        {L"=Var(Date(2020,1,1),1,3)", "2"},
    });
}

TEST_F(StatisticalTest, ThreeDimensionalReferencesTakeEverySheetOfTheBlock) {
    std::wstring first = book->sheets[0]->name, second = book->sheets[1]->name;
    std::wstring var = L"=Var(" + first + L":" + second + L"!A1)";
    std::wstring median = L"=Median(" + first + L":" + second + L"!A1:A2)";
    std::wstring sumsq = L"=Sumsq(" + first + L":" + second + L"!A1)";
    // 1 and 10; 1, 2 and 10: worked by hand.
    EXPECT_EQ(Eval(var.c_str()), "40.5");
    EXPECT_EQ(Eval(median.c_str()), "2");
    EXPECT_EQ(Eval(sumsq.c_str()), "101");
}

// --- Numbers far from zero ----------------------------------------------------------

TEST_F(StatisticalTest, VariancesAndMomentsLoseNothingToCancellation) {
    // Sums of squares would leave nothing of these numbers' spread: 1e8 + 1
    // squared needs 54 bits. The exact results are those of the same numbers
    // without their offset (Gnumeric over U1:U7 and by hand).
    ExpectCases({
        {L"=Var(E1:E3)", "1"},
        {L"=Var(1e8+1,1e8+2,1e8+3)", "1"},
        {L"=VarP(E1:E3)", "0.6666666666666666667"},
        {L"=Stdev(E1:E3)", "1"},
        {L"=VarA(E1:E3)", "1"},
        {L"=Devsq(E1:E3)", "2"},
        {L"=Stdev(S1:S5)", "1.581138830084189666"},
        {L"=Var(1000000000.5,1000000002.25,999999998.25,1000000008,1000000003.5,999999996,1000000006.125)",
         "17.930803571428571428"},
        {L"=Devsq(1000000000.5,1000000002.25,999999998.25,1000000008,1000000003.5,999999996,1000000006.125)",
         "107.58482142857142857"},
        {L"=Kurt(1000000000.5,1000000002.25,999999998.25,1000000008,1000000003.5,999999996,1000000006.125)",
         "-0.9174013195816231032"},
        {L"=Skew(1000000000.5,1000000002.25,999999998.25,1000000008,1000000003.5,999999996,1000000006.125)",
         "-0.034884768913443900373"},
        {L"=Avedev(1000000000.5,1000000002.25,999999998.25,1000000008,1000000003.5,999999996,1000000006.125)",
         "3.290816326530612245"},
        // Equal numbers have no spread at all, not a rounding's worth.
        {L"=Var(0.1,0.1,0.1)", "0"},
        {L"=Skew(0.1,0.1,0.1)", "0"},
        {L"=Stdev(1e200,1e200,1e200)", "0"},
    });
}

TEST_F(StatisticalTest, GeomeanTakesItsRootThroughLogarithms) {
    ExpectCases({
        {L"=Geomean(B1:B4)", "2.2133638394006431849"},
        {L"=Geomean(2,8)", "4"},
        // The products 1e600, 1e-400 and 1e300 would overflow or vanish.
        {L"=Geomean(1e200,1e200,1e200)", "1e200"},
        {L"=Geomean(1e-200,1e-200)", "1e-200"},
        {L"=Geomean(1e300,1e300,1e-300)", "1e100"},
        {L"=Harmean(B1:B4)", "1.92"},
        {L"=Harmean(1,2,4)", "1.7142857142857142857"},
        {L"=Harmean(1e-300,1)", "2e-300"},
        {L"=Geomean(1,0)", "#NUM!"},
        {L"=Harmean(1,-1)", "#NUM!"},
        {L"=Geomean(M1:M3)", "#DIV/0!"},
    });
}

// --- Median, Mode and the moments -----------------------------------------------------

TEST_F(StatisticalTest, MedianModeAndTheMoments) {
    ExpectCases({
        {L"=Median(A1:A5)", "2"},
        {L"=Median(B1:B4)", "2.5"},
        {L"=Median(F1:F10)", "4.5"},
        {L"=Median(U1:U7)", "2.25"},
        {L"=Median(7)", "7"},
        {L"=Median(1e308,1e308)", "1e308"},  // by hand: no overflow on the way
        // Mode takes the longest run and, among runs of one length, the
        // larger value; numbers that all differ give the largest. Other
        // spreadsheets take the value met first (2, 1) and give #N/A for
        // numbers that all differ.
        {L"=Mode(A1:A5)", "3"},
        {L"=Mode(F1:F10)", "5"},
        {L"=Mode(1,2,3)", "3"},
        {L"=Mode(4,1,1,9)", "1"},
        {L"=Mode(8)", "8"},
        {L"=Devsq(A1:A5)", "2.8"},
        {L"=Devsq(U1:U7)", "107.58482142857142857"},
        {L"=Avedev(U1:U7)", "3.290816326530612245"},
        {L"=Avedev(A1:A5)", "0.64"},
        {L"=Kurt(U1:U7)", "-0.9174013195816231032"},
        {L"=Kurt(F1:F10)", "8.427904632812152755"},
        {L"=Kurt(A1:A5)", "-0.61224489795918367275"},
        {L"=Skew(U1:U7)", "-0.034884768913443900373"},
        {L"=Skew(F1:F10)", "2.8297466367213460392"},
        {L"=Skew(A1:A5)", "-0.51224083257188298882"},
        // Too few numbers, or no spread: 0 (other spreadsheets #DIV/0!).
        {L"=Kurt(1,2,3)", "0"},
        {L"=Skew(1,2)", "0"},
        {L"=Kurt(K1:K3,5,5)", "0"},
        {L"=Skew(K1:K3)", "0"},
    });
}

// --- The functions of one reference -------------------------------------------------

TEST_F(StatisticalTest, RankLargeAndSmall) {
    ExpectCases({
        {L"=Rank(3,A1:A5)", "1"},
        {L"=Rank(3,A1:A5,1)", "4"},
        {L"=Rank(2,A1:A5,1)", "2"},
        {L"=Rank(35,F1:F10)", "1"},
        {L"=Rank(1,F1:F10,-0.5)", "9"},  // an order truncated to 0: largest first
        {L"=Rank(1,F1:F10,-2)", "1"},    // any other order: smallest first
        // One number: rank 1 whatever the number; a number not among them: 0
        // (other spreadsheets give #N/A).
        {L"=Rank(5,K1)", "1"},
        {L"=Rank(5,I1:I2)", "0"},
        {L"=Rank(4.5,B1:B4)", "0"},
        {L"=Rank(5,7)", "#NUM!"},  // no reference
        {L"=Large(F1:F10,1)", "35"},
        {L"=Large(F1:F10,3)", "6"},
        {L"=Large(F1:F10,10)", "1"},
        {L"=Large(F1:F10,11)", "#NUM!"},
        {L"=Large(F1:F10,0)", "#NUM!"},
        // k is truncated toward zero: the 2nd largest (other spreadsheets
        // round it up to 3 and give 6).
        {L"=Large(F1:F10,2.9)", "9"},
        {L"=Small(F1:F10,1)", "1"},
        {L"=Small(F1:F10,4)", "3"},
        {L"=Small(F1:F10,10.5)", "35"},
        {L"=Small(F1:F10,-1)", "#NUM!"},
        {L"=Large(F1,1)", "3"},
        {L"=Small(35,1)", "#NUM!"},  // no reference
    });
}

TEST_F(StatisticalTest, PercentilePercentrankAndTrimmean) {
    ExpectCases({
        {L"=Percentile(B1:B4,0.5)", "2.5"},
        {L"=Percentile(B1:B4,0)", "1"},
        {L"=Percentile(B1:B4,1)", "4"},
        {L"=Percentile(F1:F10,0.3)", "2.7"},
        {L"=Percentile(F1:F10,0.85)", "7.95"},
        {L"=Percentile(U1:U7,0.1)", "-2.65"},
        {L"=Percentile(U1:U7,0.999)", "7.98875"},
        {L"=Percentile(B1:B4,1.5)", "#NUM!"},
        {L"=Percentile(B1:B4,-0.1)", "#NUM!"},
        {L"=Percentile(K1,0.3)", "5"},
        {L"=Percentrank(B1:B4,2)", "0.333"},
        {L"=Percentrank(B1:B4,2.5)", "0.5"},
        {L"=Percentrank(B1:B4,5)", "#N/A"},
        {L"=Percentrank(B1:B4,0)", "#N/A"},
        {L"=Percentrank(B1:B4,2,1)", "0.3"},
        {L"=Percentrank(B1:B4,2,5)", "0.33333"},
        {L"=Percentrank(B1:B4,2,2.9)", "0.33"},  // significance truncated
        {L"=Percentrank(F1:F10,5)", "0.555"},    // truncated, not rounded
        {L"=Percentrank(F1:F10,7)", "0.814"},
        {L"=Percentrank(F1:F10,4.5,6)", "0.5"},
        {L"=Percentrank(U1:U7,0)", "0.296"},
        {L"=Percentrank(A1:A5,2)", "0.25"},      // the first of equal numbers
        {L"=Percentrank(A1:A5,2.5,4)", "0.625"},
        {L"=Percentrank(K1,5)", "1"},
        {L"=Percentrank(B1:B4,2,0)", "#NUM!"},
        // By hand: 3/10 and 7/10 of the way are whole thousandths, kept
        // whole though 0.3 and 0.7 have no exact binary form.
        {L"=Percentrank(J1:J3,1.6)", "0.3"},
        {L"=Percentrank(J1:J3,2.4,1)", "0.7"},
        {L"=Trimmean(F1:F10,0.2)", "4.375"},
        {L"=Trimmean(F1:F10,0.5)", "4.1666666666666666665"},
        {L"=Trimmean(B1:B4,0)", "2.5"},
        // Percent 1 over an even count leaves nothing: 0 (other spreadsheets
        // refuse a percent of 1 with #NUM!).
        {L"=Trimmean(B1:B4,1)", "0"},
        {L"=Trimmean(B1:B4,1.01)", "#NUM!"},
        {L"=Trimmean(7,0.1)", "#NUM!"},  // no reference
    });
}

TEST_F(StatisticalTest, ErrorsAmongTheValuesAreTheResultUnlessTheCollectionFails) {
    ExpectCases({
        {L"=Var(M1:M3)", "#DIV/0!"},
        {L"=VarA(M1:M3)", "#DIV/0!"},
        {L"=MaxA(M1:M3)", "#DIV/0!"},
        {L"=Median(M1:M3)", "#DIV/0!"},
        {L"=Sumsq(M1:M3)", "#DIV/0!"},
        {L"=Large(M1:M3,1)", "#DIV/0!"},
        {L"=Percentrank(M1:M3,9)", "#DIV/0!"},  // the error, not x's #N/A
        {L"=Var(1,!!NA,2)", "#N/A"},
        {L"=Median(!!NA)", "#N/A"},             // an argument counts even as an error
        {L"=Var(M1:M3,!!NA)", "#DIV/0!"},       // the leftmost erroneous argument
        {L"=Var(!!NA,M1:M3)", "#N/A"},
        {L"=Large(A1:A5,!!NA)", "#N/A"},
        // A count outside 1 to 7,999 replaces every error met.
        {L"=Median(M2)", "#NUM!"},
        {L"=Large(M2,1)", "#NUM!"},
        {L"=Rank(!!NA,M2)", "#NUM!"},
        {L"=Rank(!!NA,A1:A5)", "#N/A"},
        {L"=Sumxmy2(M1:M3,O1:O3)", "#DIV/0!"},
        {L"=Sumproduct(M1:M3,O1:O3)", "#DIV/0!"},
        {L"=Sumproduct(N1:N3,M1:M3)", "#DIV/0!"},  // the cell beside the error is empty, read after it
        {L"=Sumproduct(M1:M3,N1:N3)", "10"},      // ... read first, it stops the product: 1·1 + 3·3
    });
}

// --- Sums of products and squares ----------------------------------------------------

TEST_F(StatisticalTest, SumproductAndTheSumsOfPairs) {
    ExpectCases({
        {L"=Sumproduct(B1:B4,B1:B4)", "30"},
        {L"=Sumproduct(A1:A3,B1:B3,J1:J3)", "27"},
        {L"=Sumproduct(G1:G4,H1:H4)", "17"},  // a text makes its product 0
        {L"=Sumproduct(B1:B4)", "10"},
        {L"=Sumproduct(3,4)", "12"},
        // Equal cell counts of different shapes pair row after row: P1·Q1 +
        // P2·R1 + P3·Q2 + P4·R2 (other spreadsheets refuse different shapes).
        {L"=Sumproduct(P1:P4,Q1:R2)", "300"},
        {L"=Sumproduct(Q1:R2,P1:P4)", "300"},
        {L"=Sumproduct(B1:B4,A1:A5)", "#NUM!"},
        {L"=Sumproduct(B1:B4,2)", "#NUM!"},
        {L"=Sumproduct(K1,2)", "10"},
        {L"=Sumproduct(L1:L2,K1:K2)", "25"},  // TRUE is no Number: 0 + 5·5
        {L"=Sumsq(B1:B4)", "30"},
        {L"=Sumxmy2(I1:I3,J1:J3)", "14"},
        {L"=Sumx2my2(I1:I3,J1:J3)", "42"},
        {L"=Sumx2py2(I1:I3,J1:J3)", "70"},
        {L"=Sumxmy2(G1:G4,H1:H4)", "0"},
        {L"=Sumx2my2(U1:U7,V1:V7)", "50.265625"},
        // Pairs by their order among non-empty cells: 1 and 3 against 4, 5,
        // 6 leave the 6 over.
        {L"=Sumxmy2(N1:N3,O1:O3)", "#N/A"},
        {L"=Sumx2py2(O1:O3,N1:N3)", "#N/A"},
        // A reference of one number with a number, either way; two numbers.
        {L"=Sumxmy2(K1,2)", "9"},
        {L"=Sumx2my2(2,N1:N2)", "3"},
        {L"=Sumx2py2(3,4)", "25"},
        {L"=Sumxmy2(B1:B4,2)", "#N/A"},
        {L"=Sumxmy2(2,N2)", "#N/A"},
        // x² - y² of close numbers keeps its digits: by hand, (1e8+1)² - 1e16.
        {L"=Sumx2my2(100000001,100000000)", "200000001"},
    });
}

// --- Regression and correlation --------------------------------------------------------

TEST_F(StatisticalTest, TheLeastSquaresLine) {
    ExpectCases({
        {L"=Slope(I1:I3,J1:J3)", "2"},
        {L"=Intercept(I1:I3,J1:J3)", "0"},
        {L"=Forecast(4,I1:I3,J1:J3)", "8"},
        {L"=Steyx(I1:I3,J1:J3)", "0"},
        {L"=Slope(U1:U7,V1:V7)", "-0.8007507941091539128"},
        {L"=Intercept(U1:U7,V1:V7)", "3.6335908172105111176"},
        {L"=Forecast(10,U1:U7,V1:V7)", "-4.3739171238810280098"},
        {L"=Steyx(U1:U7,V1:V7)", "3.6860102549733887614"},
        // Series a billion away from zero.
        {L"=Slope(T1:T5,S1:S5)", "1.975"},
        {L"=Intercept(T1:T5,S1:S5)", "25000000.325"},
        {L"=Forecast(1000000006,T1:T5,S1:S5)", "2000000012.175"},
        {L"=Steyx(T1:T5,S1:S5)", "0.6438814590693952676"},
        {L"=Steyx(T1:T4,S1:S4)", "0.7562241731127086895"},
        // Numbers pair by their order among the numbers: (1, 1), (3, 2) and
        // (4, 4), where other spreadsheets pair by cell and drop the rows
        // with a text. Worked by hand: slope 13/14, intercept 1/2.
        {L"=Slope(G1:G4,H1:H4)", "0.9285714285714286"},
        {L"=Intercept(G1:G4,H1:H4)", "0.5"},
        // A constant x series: slope 0, the mean of y, Forecast #DIV/0!;
        // Steyx is the spread of y about its mean, √8 by hand (Gnumeric 2).
        {L"=Slope(I1:I3,K1:K3)", "0"},
        {L"=Intercept(I1:I3,K1:K3)", "4"},
        {L"=Forecast(1,I1:I3,K1:K3)", "#DIV/0!"},
        {L"=Steyx(I1:I3,K1:K3)", "2.8284271247461903"},
        // Two pairs lie on their line (by hand).
        {L"=Steyx(I1:I2,J1:J2)", "0"},
    });
}

TEST_F(StatisticalTest, CorrelationAndCovariance) {
    ExpectCases({
        {L"=Pearson(U1:U7,V1:V7)", "-0.60709143897857719145"},
        {L"=Rsq(U1:U7,V1:V7)", "0.36856001528107951366"},
        {L"=Correl(U1:U7,V1:V7)", "-0.60709143897857719145"},
        {L"=Covar(U1:U7,V1:V7)", "-7.0739795918367346936"},
        {L"=Covar(J1:J3,J1:J3)", "0.6666666666666666667"},
        {L"=Pearson(T1:T5,S1:S5)", "0.98442845290147296605"},
        {L"=Rsq(T1:T5,S1:S5)", "0.96909937888198757777"},
        {L"=Correl(S1:S5,T1:T5)", "0.98442845290147296605"},
        {L"=Covar(T1:T5,S1:S5)", "3.95"},
        {L"=Pearson(I1:I3,J1:J3)", "1"},
        // A series without variation: Pearson and Rsq 0 (other spreadsheets
        // #DIV/0! or #VALUE!), Correl divides by zero: #NUM!.
        {L"=Pearson(I1:I3,K1:K3)", "0"},
        {L"=Rsq(K1:K3,I1:I3)", "0"},
        {L"=Correl(I1:I3,K1:K3)", "#NUM!"},
        {L"=Covar(I1:I3,K1:K3)", "0"},
    });
}

TEST_F(StatisticalTest, SeriesOfUnequalCountsOrNoReferencesGiveNotAvailable) {
    ExpectCases({
        {L"=Slope(I1:I3,B1:B4)", "#N/A"},
        {L"=Slope(I1:I3,5)", "#N/A"},  // #VALUE! for the number, replaced
        {L"=Slope(5,I1:I3)", "#N/A"},
        {L"=Pearson(N2,N2)", "#N/A"},  // no numbers
        {L"=Covar(M1:M3,J1:J2)", "#DIV/0!"},  // counts agree: the error in the series
        {L"=Slope(M1:M3,B1:B4)", "#N/A"},     // they differ: #N/A replaces it
        {L"=Forecast(1,I1:I3,5)", "#VALUE!"},
        {L"=Forecast(1,5,I1:I3)", "#VALUE!"},
        {L"=Forecast(!!NA,I1:I3,J1:J3)", "#N/A"},
        {L"=Forecast(1,I1:I3,J1:J2)", "#N/A"},
        {L"=Forecast(1,M1:M3,J1:J3)", "#N/A"},  // #N/A replaces the series' error
        {L"=Forecast(\"x\",I1:I3,J1:J3)", "#VALUE!"},
    });
}

// --- The number array's limits --------------------------------------------------------

TEST_F(StatisticalTest, AtMost7999NumbersTakePart) {
    for (int32_t row = 0; row < 7999; ++row) {
        Put(23, row, Num(row + 1));
        Put(24, row, Num(2 * (row + 1)));
    }
    ExpectCases({
        {L"=Median(X1:X7999)", "4000"},
        {L"=Large(X1:X7999,7999)", "1"},
        {L"=Slope(Y1:Y7999,X1:X7999)", "2"},
        {L"=Var(X1:X7999)", "5332666.666666667"},  // n(n + 1)/12, by hand
    });
    Put(23, 7999, Num(8000));
    Put(24, 7999, Num(16000));
    Put(23, 9000, Num(1));  // past the array's end: counted, never stored
    ExpectCases({
        {L"=Median(X1:X8000)", "#NUM!"},
        {L"=Median(X1:X7999,1)", "#NUM!"},
        {L"=Large(X1:X65536,1)", "#NUM!"},
        {L"=Percentile(X1:X65536,0.5)", "#NUM!"},
        {L"=Slope(Y1:Y8000,X1:X8000)", "#N/A"},
        {L"=Forecast(1,Y1:Y8000,X1:X8000)", "#N/A"},
        // The streaming functions have no such limit.
        {L"=Var(X1:X8000)", "5334000"},
        {L"=Geomean(X1:X3)", "1.8171205928321397"},
    });
}

TEST_F(StatisticalTest, AFailedAllocationGivesNumAndRemovesTheArguments) {
    struct Case {
        const wchar_t* text;
        int successes;  // allocations that succeed before the failing one
    };
    // The work array, the sorting copy, the second array of a pair.
    const Case cases[] = {
        {L"=Median(A1:A5,1,2)", 0}, {L"=Median(A1:A5,1,2)", 1}, {L"=Mode(A1:A5)", 1},
        {L"=Large(F1:F10,2)", 0},   {L"=Large(F1:F10,2)", 1},   {L"=Percentrank(B1:B4,2,3)", 1},
        {L"=Rank(2,A1:A5,1)", 0},   {L"=Trimmean(F1:F10,0.2)", 1},
        {L"=Slope(I1:I3,J1:J3)", 0}, {L"=Slope(I1:I3,J1:J3)", 1}, {L"=Forecast(1,I1:I3,J1:J3)", 1},
    };
    for (const Case& c : cases) {
        // Compiled first, so that only the run's allocations can fail.
        CellValue value{};
        ASSERT_TRUE(CompileToFormulaValue(value, kZ100, c.text));
        FormulaNode* node = value.GetFormula();
        SetAllocationFailure(c.successes);
        FormulaNode::Evaluate(node, true);
        SetAllocationFailure(-1);
        EXPECT_EQ(Show(node->cachedValue), "#NUM!") << Narrow(c.text) << " " << c.successes;
        EXPECT_TRUE(OutOfMemoryPending()) << Narrow(c.text);
        EXPECT_EQ(ValueStackDepth(), 0) << Narrow(c.text);
        EXPECT_EQ(g_evaluator.pendingError, 0) << Narrow(c.text);
        ClearError();
        FormulaNode::Destroy(node);
    }
    // Memory back: the same formulas work.
    EXPECT_EQ(Eval(L"=Median(A1:A5,1,2)"), "2");
}

// --- Called directly -----------------------------------------------------------------

TEST_F(StatisticalTest, EveryHandlerRemovesItsArgumentsAndPushesOneValue) {
    // Argument lists of every kind, as the stack holds them; Call checks that
    // one value is left and no error pending.
    int32_t sheetStrings = UsedStrings();
    const BuiltinHandler lists[] = {FnVar,    FnVarP,   FnStdev,   FnStdevP, FnVarA,    FnVarpA,  FnStdevA,
                                    FnStdevpA, FnAverageA, FnMaxA, FnMinA,   FnMedian,  FnMode,   FnDevsq,
                                    FnAvedev, FnKurt,   FnSkew,    FnHarmean, FnGeomean, FnSumsq, FnSumproduct};
    for (BuiltinHandler handler : lists) {
        CellValue range{};
        range.SetAreaRef(CellRange{0, 0, 4, 0});
        CellValue result = Call(handler, {Num(1), Text(L"2"), Bool(true), Blank(), range, Err(kCellErrorNA)});
        EXPECT_EQ(result.type, kValueError);
        CellValue::Release(result, false);
    }
    const BuiltinHandler pairs[] = {FnSlope, FnIntercept, FnSteyx, FnPearson, FnRsq, FnCorrel, FnCovar,
                                    FnSumxmy2, FnSumx2my2, FnSumx2py2, FnLarge, FnSmall, FnPercentile, FnTrimmean};
    for (BuiltinHandler handler : pairs) {
        CellValue result = Call(handler, {Text(L"a"), Num(1)});
        CellValue::Release(result, false);
    }
    const BuiltinHandler triples[] = {FnRank, FnPercentrank, FnForecast};
    for (BuiltinHandler handler : triples) {
        CellValue result = Call(handler, {Num(1), Text(L"a"), Num(2)});
        CellValue::Release(result, false);
    }
    EXPECT_EQ(UsedStrings(), sheetStrings) << "every text argument released";
}

TEST_F(StatisticalTest, CorrelOverASeriesWithoutVariationIsANumberError) {
    CellValue a{}, b{};
    a.SetAreaRef(CellRange{0, 8, 2, 8});   // I1:I3
    b.SetAreaRef(CellRange{0, 10, 2, 10});  // K1:K3
    // 0/0 is not finite, and so #NUM! as the handler pushes it.
    CellValue result = Call(FnCorrel, {a, b});
    ASSERT_EQ(result.type, kValueError);
    EXPECT_EQ(result.GetInt(), kCellErrorNum);
}

TEST_F(StatisticalTest, TheVarianceHelperSharedWithSubtotal) {
    VarianceSums sums;
    for (double x : {1e9 + 1, 1e9 + 2, 1e9 + 3, 1e9 + 4}) sums.Add(x);
    double result = 0;
    // By hand: Σ(x - mean)² = 5, so Var 5/3, VarP 5/4.
    ASSERT_TRUE(VarianceFromSpread(sums.Spread(), sums.count, true, false, result));
    EXPECT_DOUBLE_EQ(result, 5.0 / 3);
    ASSERT_TRUE(VarianceFromSpread(sums.Spread(), sums.count, false, true, result));
    EXPECT_DOUBLE_EQ(result, std::sqrt(1.25));
    VarianceSums one;
    one.Add(7);
    EXPECT_FALSE(VarianceFromSpread(one.Spread(), one.count, true, false, result));
    ASSERT_TRUE(VarianceFromSpread(one.Spread(), one.count, false, false, result));
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(VarianceFromSpread(0, 0, false, false, result));
}

TEST_F(StatisticalTest, TheArrayStatisticsOnTheirOwn) {
    const double tenths[] = {0.1, 0.1, 0.1};
    EXPECT_EQ(MeanOfArray(tenths, 3), 0.1) << "equal numbers give exactly their value";
    EXPECT_EQ(MeanOfArray(tenths, 0), 0);
    const double large[] = {1e308, 1e308, -1e308, 1e308};
    EXPECT_DOUBLE_EQ(MeanOfArray(large, 4), 0.5e308) << "a sum that overflows";
    const double values[] = {4, 1, 3, 1, 2};
    EXPECT_EQ(RoundDownToMultiple(7.5, 2), 6);
    EXPECT_EQ(RoundDownToMultiple(7.5, 0), 0);
    EXPECT_EQ(RankInArray(3, values, 5, 0), 2);
    EXPECT_EQ(RankInArray(3, values, 5, 1), 4);
    EXPECT_EQ(SmallestOfArray(values, 5, 2), 1);
    EXPECT_EQ(LargestOfArray(values, 5, 2), 3);
    EXPECT_EQ(ModeOfArray(values, 5), 1);
    EXPECT_EQ(values[0], 4) << "the array itself is left unsorted";
    EXPECT_EQ(g_evaluator.pendingError, 0);
    EXPECT_EQ(PercentRankOfArray(values, 5, 9, 3), 0);
    EXPECT_EQ(g_evaluator.pendingError, kCellErrorNA);
    g_evaluator.pendingError = 0;
    int order[] = {0, 0};
    double pair[] = {2, 1};
    order[0] = CompareAscending(&pair[0], &pair[1]);
    order[1] = CompareDescending(&pair[0], &pair[1]);
    EXPECT_EQ(order[0], 1);
    EXPECT_EQ(order[1], -1);
    EXPECT_EQ(CompareAscending(&pair[1], &pair[0]), -1);
    EXPECT_EQ(CompareAscending(&pair[0], &pair[0]), 0);
}

}  // namespace
