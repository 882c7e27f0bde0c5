#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "formula/builtin_table.h"
#include "formula/evaluator_state.h"
#include "formula/value_stack.h"
#include "functions/math_functions.h"
#include "model/cell_value.h"
#include "model/ref_counted_pool.h"
#include "test_support.h"

namespace {

class MathFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        g_evaluator = EvaluatorState{};
        ResetValueStack();
    }
    void TearDown() override { CutValueStackBackTo(ValueStackEnd()); }
};

CellValue Num(double v) { CellValue c{}; c.SetNumber(v); return c; }
CellValue Date(double v) { CellValue c{}; c.SetDateTime(v); return c; }
CellValue Bool(bool v) { CellValue c{}; c.SetLogical(v); return c; }
CellValue Err(int32_t code) { CellValue c{}; c.SetError(code); return c; }
CellValue Empty() { CellValue c{}; c.SetEmpty(); return c; }
CellValue Text(const wchar_t* text) { CellValue c{}; CellValue::SetString(c, text); return c; }

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Pushes the arguments in text order, runs the handler with their count and
// hands back the one result. Checks that the handler took every argument and
// left exactly one value.
CellValue Call(BuiltinHandler handler, const std::vector<CellValue>& args) {
    int32_t depth = ValueStackDepth();
    for (const CellValue& arg : args) PushValue(arg);
    g_evaluator.argumentCount = static_cast<int32_t>(args.size());
    handler();
    EXPECT_EQ(ValueStackDepth(), depth + 1) << "the handler must replace its arguments by one result";
    CellValue result{};
    result.SetEmpty();
    if (ValueStackDepth() > depth) PopRawValue(result);
    EXPECT_EQ(g_evaluator.pendingError, 0);
    return result;
}

// The result as text: numbers to 15 significant digits (as a cell shows
// them), errors by their names, DateTime marked, so tables can hold
// spreadsheet results as they read.
std::string Describe(const CellValue& value) {
    char buffer[64];
    switch (value.type) {
    case kValueNumber:
    case kValueDateTime: {
        double v = value.GetDouble();
        if (std::isnan(v)) std::snprintf(buffer, sizeof buffer, "nan");
        else if (std::isinf(v)) std::snprintf(buffer, sizeof buffer, v > 0 ? "inf" : "-inf");
        else std::snprintf(buffer, sizeof buffer, "%.15g", v == 0 ? 0.0 : v);
        return (value.type == kValueDateTime ? "date " : "") + std::string(buffer);
    }
    case kValueLogical: return value.GetInt() ? "TRUE" : "FALSE";
    case kValueError:
        switch (value.GetInt()) {
        case kCellErrorDiv0: return "#DIV/0!";
        case kCellErrorValue: return "#VALUE!";
        case kCellErrorNum: return "#NUM!";
        case kCellErrorNA: return "#N/A";
        case kCellErrorRef: return "#REF!";
        default: return "error " + std::to_string(value.GetInt());
        }
    case kValueString: return "\"" + Narrow(CellValue::GetString(value)) + "\"";
    case kValueEmpty: return "empty";
    default: return "type " + std::to_string(value.type);
    }
}

std::string Evaluate(BuiltinHandler handler, const std::vector<CellValue>& args) {
    CellValue result = Call(handler, args);
    std::string text = Describe(result);
    CellValue::Release(result, true);
    return text;
}

double RunNumber(BuiltinHandler handler, const std::vector<CellValue>& args) {
    CellValue result = Call(handler, args);
    EXPECT_EQ(result.type, kValueNumber);
    return result.type == kValueNumber ? result.GetDouble() : kNaN;
}

struct Case {
    const char* formula;  // what the case stands for, as typed
    BuiltinHandler handler;
    std::vector<CellValue> args;
    const char* expected;
};

void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(Evaluate(c.handler, c.args), c.expected) << c.formula;
}

// --- Rounding -------------------------------------------------------------------

// Expected values from Gnumeric (ssconvert), except where marked.
TEST_F(MathFunctionsTest, RoundingAtDecimalPlaces) {
    RunCases({
        {"Round(2.5,0)", FnRound, {Num(2.5), Num(0)}, "3"},
        {"Round(1234,-2)", FnRound, {Num(1234), Num(-2)}, "1200"},
        {"Round(-1250,-2)", FnRound, {Num(-1250), Num(-2)}, "-1300"},
        {"Round(0.5,0)", FnRound, {Num(0.5), Num(0)}, "1"},
        {"Round(-0.4,0)", FnRound, {Num(-0.4), Num(0)}, "0"},
        {"Round(5,-400)", FnRound, {Num(5), Num(-400)}, "0"},
        {"Round(\"2.5\",0)", FnRound, {Text(L"2.5"), Num(0)}, "3"},
        // The digits are a number, not truncated (Gnumeric truncates to 1 and gives 2.6).
        {"Round(2.567,1.5)", FnRound, {Num(2.567), Num(1.5)}, "2.56144490473639"},
        {"RoundUp(2.1,0)", FnRoundUp, {Num(2.1), Num(0)}, "3"},
        {"RoundUp(-2.1,0)", FnRoundUp, {Num(-2.1), Num(0)}, "-3"},
        {"RoundUp(3.14159,3)", FnRoundUp, {Num(3.14159), Num(3)}, "3.142"},
        {"RoundUp(31415.92654,-2)", FnRoundUp, {Num(31415.92654), Num(-2)}, "31500"},
        {"RoundUp(2.000001,1)", FnRoundUp, {Num(2.000001), Num(1)}, "2.1"},
        {"RoundUp(0.300000000001,1)", FnRoundUp, {Num(0.300000000001), Num(1)}, "0.4"},
        {"RoundUp(2.25,1.6)", FnRoundUp, {Num(2.25), Num(1.6)}, "2.3"},  // digits popped as an integer: 1
        {"RoundDown(-2.7,0)", FnRoundDown, {Num(-2.7), Num(0)}, "-2"},
        {"RoundDown(3.14159,3)", FnRoundDown, {Num(3.14159), Num(3)}, "3.141"},
        {"RoundDown(-31415.92654,-2)", FnRoundDown, {Num(-31415.92654), Num(-2)}, "-31400"},
        {"RoundDown(2.9999,0)", FnRoundDown, {Num(2.9999), Num(0)}, "2"},
        {"Trunc(8.9)", FnTrunc, {Num(8.9)}, "8"},
        {"Trunc(-8.9)", FnTrunc, {Num(-8.9)}, "-8"},
        {"Trunc(1234.567,-2)", FnTrunc, {Num(1234.567), Num(-2)}, "1200"},
        {"Trunc(-4.56789,3)", FnTrunc, {Num(-4.56789), Num(3)}, "-4.567"},
        // Fractional digits scale by 10^0.5 (Gnumeric truncates them and gives 2).
        {"Trunc(2.5,0.5)", FnTrunc, {Num(2.5), Num(0.5)}, "2.21359436211787"},
        {"Int(2.5)", FnInt, {Num(2.5)}, "2"},
        {"Int(-2.5)", FnInt, {Num(-2.5)}, "-3"},
    });
}

// Halves go away from zero on both sides of it, as spreadsheets round.
TEST_F(MathFunctionsTest, HalvesRoundAwayFromZeroForNegativeNumbersToo) {
    RunCases({
        {"Round(-2.5,0)", FnRound, {Num(-2.5), Num(0)}, "-3"},
        {"Round(-0.5,0)", FnRound, {Num(-0.5), Num(0)}, "-1"},
        {"Round(-0.25,1)", FnRound, {Num(-0.25), Num(1)}, "-0.3"},
        {"Round(-2.675,2)", FnRound, {Num(-2.675), Num(2)}, "-2.68"},
        {"Round(-1.005,2)", FnRound, {Num(-1.005), Num(2)}, "-1.01"},
        {"RoundUp(-2.5,0)", FnRoundUp, {Num(-2.5), Num(0)}, "-3"},
        {"RoundDown(-2.5,0)", FnRoundDown, {Num(-2.5), Num(0)}, "-2"},
        {"RoundUp(-0.07,2)", FnRoundUp, {Num(-0.07), Num(2)}, "-0.07"},
        {"RoundDown(-0.29,2)", FnRoundDown, {Num(-0.29), Num(2)}, "-0.29"},
    });
    for (double x : {0.5, 1.5, 2.5, 0.25, 1234.5, 0.125}) {
        EXPECT_EQ(RunNumber(FnRound, {Num(-x), Num(2)}), -RunNumber(FnRound, {Num(x), Num(2)})) << x;
        EXPECT_EQ(RoundAwayFromZero(-x, 1), -RoundAwayFromZero(x, 1)) << x;
        EXPECT_EQ(RoundTowardZero(-x, 1), -RoundTowardZero(x, 1)) << x;
    }
}

// A decimal that reads as a half or a whole step rounds as it reads, although
// the scaled double lies a little off it (0.25 + 0.05 over 0.1 is 2.9999...).
TEST_F(MathFunctionsTest, DecimalInputsRoundAsTheyRead) {
    RunCases({
        {"Round(0.25,1)", FnRound, {Num(0.25), Num(1)}, "0.3"},
        {"Round(1.15,1)", FnRound, {Num(1.15), Num(1)}, "1.2"},
        {"Round(1.005,2)", FnRound, {Num(1.005), Num(2)}, "1.01"},
        {"Round(0.285,2)", FnRound, {Num(0.285), Num(2)}, "0.29"},
        {"Round(2.675,2)", FnRound, {Num(2.675), Num(2)}, "2.68"},
        {"Round(1.00499999999999,2)", FnRound, {Num(1.00499999999999), Num(2)}, "1"},
        {"RoundUp(0.07,2)", FnRoundUp, {Num(0.07), Num(2)}, "0.07"},
        {"RoundUp(1.1,1)", FnRoundUp, {Num(1.1), Num(1)}, "1.1"},
        {"RoundDown(0.29,2)", FnRoundDown, {Num(0.29), Num(2)}, "0.29"},
        {"RoundDown(4.35,2)", FnRoundDown, {Num(4.35), Num(2)}, "4.35"},
        {"Trunc(0.29,2)", FnTrunc, {Num(0.29), Num(2)}, "0.29"},
        {"Trunc(4.35,2)", FnTrunc, {Num(4.35), Num(2)}, "4.35"},
        {"Floor(0.3,0.1)", FnFloor, {Num(0.3), Num(0.1)}, "0.3"},
        {"Ceiling(0.7,0.1)", FnCeiling, {Num(0.7), Num(0.1)}, "0.7"},
    });
}

// With 0 digits RoundUp and RoundDown forgive a fraction of 1e-11; with other
// digits only the last binary digits are forgiven. (Gnumeric gives 4 and 2 in
// the first and third cases: it has no such tolerance.)
TEST_F(MathFunctionsTest, TheWholeNumberToleranceOfRoundUpAndRoundDown) {
    RunCases({
        {"RoundUp(3.000000000005,0)", FnRoundUp, {Num(3.000000000005), Num(0)}, "3"},
        {"RoundUp(3.00000000002,0)", FnRoundUp, {Num(3.00000000002), Num(0)}, "4"},
        {"RoundDown(2.999999999995,0)", FnRoundDown, {Num(2.999999999995), Num(0)}, "3"},
        {"RoundDown(2.99999999998,0)", FnRoundDown, {Num(2.99999999998), Num(0)}, "2"},
        {"RoundUp(0.3000000000005,1)", FnRoundUp, {Num(0.3000000000005), Num(1)}, "0.4"},
        {"RoundDown(0.2999999999995,1)", FnRoundDown, {Num(0.2999999999995), Num(1)}, "0.2"},
    });
    EXPECT_EQ(RoundAwayFromZero(-3.000000000005, 0), -3);
    EXPECT_EQ(RoundTowardZero(-2.999999999995, 0), -3);
}

// Digits beyond a double's reach leave the number as it is or round it to 0,
// and never make it non-finite.
TEST_F(MathFunctionsTest, RoundingAtExtremeDigitsStaysFinite) {
    RunCases({
        {"Round(5,400)", FnRound, {Num(5), Num(400)}, "5"},
        {"Round(1E10,300)", FnRound, {Num(1e10), Num(300)}, "10000000000"},
        {"Round(-2.5,20)", FnRound, {Num(-2.5), Num(20)}, "-2.5"},
        {"Round(5,-400)", FnRound, {Num(5), Num(-400)}, "0"},
        {"RoundUp(1.25,400)", FnRoundUp, {Num(1.25), Num(400)}, "1.25"},
        {"RoundDown(7,-400)", FnRoundDown, {Num(7), Num(-400)}, "0"},
        {"RoundDown(1E300,-5)", FnRoundDown, {Num(1e300), Num(-5)}, "1e+300"},
        {"Trunc(2.5,400)", FnTrunc, {Num(2.5), Num(400)}, "2.5"},
        {"Trunc(2.5,-400)", FnTrunc, {Num(2.5), Num(-400)}, "0"},
    });
    EXPECT_EQ(RoundAwayFromZero(4.5, INT_MAX), 4.5);
    EXPECT_EQ(RoundTowardZero(4.5, INT_MIN), 0);
}

TEST_F(MathFunctionsTest, EvenAndOddRoundAwayFromZero) {
    RunCases({
        {"Even(1.5)", FnEven, {Num(1.5)}, "2"},
        {"Even(-1)", FnEven, {Num(-1)}, "-2"},
        {"Even(0)", FnEven, {Num(0)}, "0"},
        {"Even(2)", FnEven, {Num(2)}, "2"},
        {"Even(3)", FnEven, {Num(3)}, "4"},
        {"Even(-2.5)", FnEven, {Num(-2.5)}, "-4"},
        {"Even(-0.1)", FnEven, {Num(-0.1)}, "-2"},
        {"Odd(0)", FnOdd, {Num(0)}, "1"},
        {"Odd(2)", FnOdd, {Num(2)}, "3"},
        {"Odd(3)", FnOdd, {Num(3)}, "3"},
        {"Odd(1.5)", FnOdd, {Num(1.5)}, "3"},
        {"Odd(-1)", FnOdd, {Num(-1)}, "-1"},
        {"Odd(-2)", FnOdd, {Num(-2)}, "-3"},
        {"Odd(-0.1)", FnOdd, {Num(-0.1)}, "-1"},
    });
}

// --- Ceiling, Floor, Mod --------------------------------------------------------

// Gnumeric's results, except where marked.
TEST_F(MathFunctionsTest, CeilingFloorAndTheirSignRules) {
    RunCases({
        {"Ceiling(2.5,1)", FnCeiling, {Num(2.5), Num(1)}, "3"},
        {"Ceiling(-2.5,-1)", FnCeiling, {Num(-2.5), Num(-1)}, "-3"},
        {"Ceiling(7,2)", FnCeiling, {Num(7), Num(2)}, "8"},
        {"Ceiling(-7,-2)", FnCeiling, {Num(-7), Num(-2)}, "-8"},
        {"Ceiling(0,1)", FnCeiling, {Num(0), Num(1)}, "0"},
        {"Ceiling(4.2,0)", FnCeiling, {Num(4.2), Num(0)}, "0"},
        {"Ceiling(-2,1)", FnCeiling, {Num(-2), Num(1)}, "#VALUE!"},  // Gnumeric: #NUM!
        {"Ceiling(2,-1)", FnCeiling, {Num(2), Num(-1)}, "#VALUE!"},  // Gnumeric: #NUM!
        {"Floor(2.5,1)", FnFloor, {Num(2.5), Num(1)}, "2"},
        {"Floor(-2.5,-1)", FnFloor, {Num(-2.5), Num(-1)}, "-2"},
        {"Floor(7,2)", FnFloor, {Num(7), Num(2)}, "6"},
        {"Floor(-7,-2)", FnFloor, {Num(-7), Num(-2)}, "-6"},
        {"Floor(2.5,0)", FnFloor, {Num(2.5), Num(0)}, "#DIV/0!"},
        {"Floor(-2.5,1)", FnFloor, {Num(-2.5), Num(1)}, "#NUM!"},
        {"Floor(0,1)", FnFloor, {Num(0), Num(1)}, "#NUM!"},  // 0 has a sign of its own; Gnumeric: 0
        {"Floor(0,0)", FnFloor, {Num(0), Num(0)}, "#DIV/0!"},
    });
}

TEST_F(MathFunctionsTest, ModTakesTheDivisorsSignAndKeepsDates) {
    RunCases({
        {"Mod(-1,3)", FnMod, {Num(-1), Num(3)}, "2"},
        {"Mod(1,-3)", FnMod, {Num(1), Num(-3)}, "-2"},
        {"Mod(10,3)", FnMod, {Num(10), Num(3)}, "1"},
        {"Mod(5.5,2)", FnMod, {Num(5.5), Num(2)}, "1.5"},
        {"Mod(-7,-3)", FnMod, {Num(-7), Num(-3)}, "-1"},
        {"Mod(7.5,-2)", FnMod, {Num(7.5), Num(-2)}, "-0.5"},
        {"Mod(3,0)", FnMod, {Num(3), Num(0)}, "#DIV/0!"},
        {"Mod(date 36526.75,1)", FnMod, {Date(36526.75), Num(1)}, "date 0.75"},
        {"Mod(10,date 3)", FnMod, {Num(10), Date(3)}, "date 1"},
        {"Mod(date 1,0)", FnMod, {Date(1), Num(0)}, "#DIV/0!"},
    });
    EXPECT_EQ(FloorMod(-1, 3), 2);
}

// No other handler keeps the DateTime type of its argument.
TEST_F(MathFunctionsTest, DatesBecomeNumbersOutsideMod) {
    RunCases({
        {"Abs(date -2)", FnAbs, {Date(-2)}, "2"},
        {"Int(date 2.5)", FnInt, {Date(2.5)}, "2"},
        {"Round(date 2.5,0)", FnRound, {Date(2.5), Num(0)}, "3"},
        {"Ceiling(date 2.5,1)", FnCeiling, {Date(2.5), Num(1)}, "3"},
    });
}

// --- Factorials and counting -------------------------------------------------------

TEST_F(MathFunctionsTest, FactorialTruncatesAndOverflowsPast170) {
    RunCases({
        {"Fact(5)", FnFact, {Num(5)}, "120"},
        {"Fact(0)", FnFact, {Num(0)}, "1"},
        {"Fact(1.9)", FnFact, {Num(1.9)}, "1"},
        // The fraction is dropped (Gnumeric's gamma gives 11.6317...).
        {"Fact(3.5)", FnFact, {Num(3.5)}, "6"},
        {"Fact(170)", FnFact, {Num(170)}, "7.25741561530799e+306"},
        {"Fact(171)", FnFact, {Num(171)}, "inf"},
        {"Fact(1E300)", FnFact, {Num(1e300)}, "inf"},
        {"Fact(-1)", FnFact, {Num(-1)}, "#NUM!"},
        {"Fact(-0.5)", FnFact, {Num(-0.5)}, "#NUM!"},
    });
    EXPECT_EQ(Factorial(-0.5), 0);
    EXPECT_EQ(Factorial(200), Factorial(172));
    EXPECT_EQ(Factorial(kNaN), 1);
}

// Gnumeric's results.
TEST_F(MathFunctionsTest, CombinAndPermutCountWithoutOverflowingWhenTheResultFits) {
    RunCases({
        {"Combin(5,2)", FnCombin, {Num(5), Num(2)}, "10"},
        {"Combin(200,2)", FnCombin, {Num(200), Num(2)}, "19900"},
        {"Combin(200,198)", FnCombin, {Num(200), Num(198)}, "19900"},
        {"Combin(10,0)", FnCombin, {Num(10), Num(0)}, "1"},
        {"Combin(0,0)", FnCombin, {Num(0), Num(0)}, "1"},
        {"Combin(60,30)", FnCombin, {Num(60), Num(30)}, "1.18264581564861e+17"},
        {"Combin(100,50)", FnCombin, {Num(100), Num(50)}, "1.00891344545564e+29"},
        {"Combin(2,5)", FnCombin, {Num(2), Num(5)}, "#NUM!"},
        {"Combin(-1,0)", FnCombin, {Num(-1), Num(0)}, "#NUM!"},
        {"Combin(5,-1)", FnCombin, {Num(5), Num(-1)}, "#NUM!"},
        {"Permut(5,2)", FnPermut, {Num(5), Num(2)}, "20"},
        {"Permut(200,2)", FnPermut, {Num(200), Num(2)}, "39800"},
        {"Permut(180,3)", FnPermut, {Num(180), Num(3)}, "5735160"},
        {"Permut(10,0)", FnPermut, {Num(10), Num(0)}, "1"},
        {"Permut(2,5)", FnPermut, {Num(2), Num(5)}, "#NUM!"},
        {"Permut(-2,-5)", FnPermut, {Num(-2), Num(-5)}, "#NUM!"},
        {"Permut(1E300,2)", FnPermut, {Num(1e300), Num(2)}, "inf"},
        {"Permut(1E300,1E300)", FnPermut, {Num(1e300), Num(1e300)}, "inf"},
    });
    // The largest results stay accurate (Python's math.comb, rounded).
    EXPECT_NEAR(Combinations(1000, 500) / 2.7028824094543655e+299, 1, 1e-12);
    EXPECT_NEAR(Combinations(1029, 514) / 1.429820686498904e+308, 1, 1e-12);
    EXPECT_TRUE(std::isinf(Combinations(1030, 515)));
    // Huge arguments end as soon as the running product overflows.
    EXPECT_TRUE(std::isinf(Combinations(1e300, 5e299)));
    EXPECT_EQ(Combinations(1e300, 1e300), 1);
    EXPECT_TRUE(std::isinf(Combinations(1e300, 0.5e300 + 3)));
}

// Each factorial truncates its own argument, which the distribution
// functions rely on: Combinations(10, 2.7) is 10! / (2! 7!).
TEST_F(MathFunctionsTest, CombinationsTruncateEachFactorialApart) {
    EXPECT_EQ(Combinations(10, 2.7), 360);
    EXPECT_EQ(Combinations(10, 2), 45);
    EXPECT_EQ(Combinations(1.5, 0.7), 1);
    EXPECT_EQ(RunNumber(FnPermut, {Num(5), Num(2.5)}), 60);  // 5! / 2!
    // Outside the counting domain the factorials' rules hold: a negative
    // argument's factorial is 0, which divides.
    EXPECT_TRUE(std::isinf(Combinations(5, 6)));
    EXPECT_TRUE(std::isinf(Combinations(2, -1)));
    for (int n = 0; n <= 30; ++n) {
        for (int k = 0; k <= n; ++k) {
            double expected = Factorial(n) / (Factorial(k) * Factorial(n - k));
            EXPECT_EQ(Combinations(n, k), std::round(expected)) << n << " " << k;
        }
    }
}

// --- Inverse hyperbolic functions ----------------------------------------------------

// The series and bisection of the original method, with a step cap; they
// converge for the moderate inputs compared below.
double BisectArcSinh(double y) {
    double low = 0, high = 0;
    if (std::sinh(0.0) < y) {
        while (std::sinh(high) < y) high += 1;
        low = high - 1;
    } else {
        while (std::sinh(low) > y) low -= 1;
        high = low + 1;
    }
    double mid = (low + high) / 2;
    for (int step = 0; step < 200 && std::fabs(std::sinh(mid) - y) > 1e-11; ++step) {
        if (std::sinh(mid) < y) low = mid;
        else high = mid;
        mid = (low + high) / 2;
    }
    return mid;
}

double SeriesArcCosh(double x) {
    double sum = std::log(2 * x);
    for (int k = 1; k < 100000; ++k) {
        double odd = 1, even = 1;
        for (int i = 1; i <= 2 * k - 1; i += 2) odd *= i;
        for (int i = 2; i <= 2 * k; i += 2) even *= i;
        double term = -(odd / (even * 2 * k)) * std::pow(x, -2 * k);
        sum += term;
        if (std::fabs(term) <= 1e-11) break;
    }
    return sum;
}

double SeriesArcTanh(double x) {
    double sum = 0;
    for (int n = 1; n < 1000000; n += 2) {
        double term = std::pow(x, n) / n;
        sum += term;
        if (std::fabs(term) <= 1e-11) break;
    }
    return sum;
}

TEST_F(MathFunctionsTest, InverseHyperbolicsMatchTheSeriesWhereTheyConverge) {
    for (double y : {-30.0, -2.5, -1.0, -0.001, 0.0, 0.3, 1.0, 7.0, 100.0, 5000.0}) {
        EXPECT_NEAR(ArcSinh(y), BisectArcSinh(y), 1e-10) << y;
    }
    for (double x : {1.5, 2.0, 3.0, 10.0, 1000.0}) EXPECT_NEAR(ArcCosh(x), SeriesArcCosh(x), 1e-10) << x;
    for (double x : {-0.9, -0.5, 0.0, 0.1, 0.5, 0.8}) EXPECT_NEAR(ArcTanh(x), SeriesArcTanh(x), 1e-10) << x;
    // Gnumeric's results.
    RunCases({
        {"Asinh(1)", FnAsinh, {Num(1)}, "0.881373587019543"},
        {"Asinh(-2.5)", FnAsinh, {Num(-2.5)}, "-1.6472311463711"},
        {"Acosh(1)", FnAcosh, {Num(1)}, "0"},
        {"Acosh(2)", FnAcosh, {Num(2)}, "1.31695789692482"},
        {"Acosh(0.5)", FnAcosh, {Num(0.5)}, "#NUM!"},
        {"Atanh(0.5)", FnAtanh, {Num(0.5)}, "0.549306144334055"},
        {"Atanh(-0.99)", FnAtanh, {Num(-0.99)}, "-2.64665241236225"},
        {"Atanh(1)", FnAtanh, {Num(1)}, "#NUM!"},
        {"Atanh(-1)", FnAtanh, {Num(-1)}, "#NUM!"},
    });
}

// Accurate to the last digits near 0 and near 1 too, where the textbook
// logarithm forms lose digits (Python's math module gave the values).
TEST_F(MathFunctionsTest, InverseHyperbolicsAreAccurateEverywhere) {
    struct Value {
        double (*function)(double);
        double x;
        double expected;
    };
    const Value values[] = {
        {ArcSinh, 1e-10, 1e-10},
        {ArcSinh, 0.5, 0.48121182505960347},
        {ArcSinh, 3, 1.8184464592320668},
        {ArcSinh, 1e5, 12.206072645555174},
        {ArcSinh, 1e9, 21.416413017506354},
        {ArcSinh, -7, -2.644120761058629},
        {ArcCosh, 1 + 1e-12, 1.4142764231805424e-06},
        {ArcCosh, 1.0000001, 0.0004472135919037347},
        {ArcCosh, 1.5, 0.96242365011920694},
        {ArcCosh, 1e5, 12.206072645505174},
        {ArcCosh, 1e9, 21.416413017506354},
        {ArcTanh, 1e-10, 1e-10},
        {ArcTanh, -0.3, -0.30951960420311175},
        {ArcTanh, 0.999, 3.8002011672501994},
        {ArcTanh, 0.9999999999, 11.859499013855018},
    };
    for (const Value& v : values) EXPECT_DOUBLE_EQ(v.function(v.x), v.expected) << v.x;
    EXPECT_TRUE(std::isnan(ArcCosh(0.5)));
    EXPECT_TRUE(std::isnan(ArcCosh(-3)));
    EXPECT_TRUE(std::isinf(ArcTanh(1)));
    EXPECT_TRUE(std::isnan(ArcTanh(1.5)));
}

// Inputs for which the series and bisection never meet their stop rule end
// with an accurate or a non-finite result.
TEST_F(MathFunctionsTest, InverseHyperbolicsEndForEveryInput) {
    RunCases({
        {"Asinh(1E300)", FnAsinh, {Num(1e300)}, "691.468675078774"},   // Gnumeric
        {"Asinh(-1E300)", FnAsinh, {Num(-1e300)}, "-691.468675078774"},
        {"Acosh(1E300)", FnAcosh, {Num(1e300)}, "691.468675078774"},   // Gnumeric
        {"Atanh(0.9999999999)", FnAtanh, {Num(0.9999999999)}, "11.859499013855"},  // Python's math.atanh
        {"Acosh(1+1E-12)", FnAcosh, {Num(1 + 1e-12)}, "1.41427642318054e-06"},  // Python's math.acosh
        {"Asinh(inf)", FnAsinh, {Num(kInf)}, "inf"},
        {"Acosh(inf)", FnAcosh, {Num(kInf)}, "inf"},
        {"Atanh(inf)", FnAtanh, {Num(kInf)}, "#NUM!"},
        {"Asinh(nan)", FnAsinh, {Num(kNaN)}, "nan"},
        {"Acosh(nan)", FnAcosh, {Num(kNaN)}, "nan"},
        {"Atanh(nan)", FnAtanh, {Num(kNaN)}, "#NUM!"},
    });
}

// --- Logarithms, trigonometry and constants ------------------------------------------------

// Gnumeric's results, except where marked.
TEST_F(MathFunctionsTest, LogarithmsAndTheirDomains) {
    RunCases({
        {"Log(8,2)", FnLog, {Num(8), Num(2)}, "3"},
        {"Log(100)", FnLog, {Num(100)}, "2"},
        {"Log(8,1)", FnLog, {Num(8), Num(1)}, "inf"},  // #NUM! once it is a formula's result
        {"Log(-1)", FnLog, {Num(-1)}, "#NUM!"},
        {"Log(8,0)", FnLog, {Num(8), Num(0)}, "#NUM!"},
        {"Log(8,-2)", FnLog, {Num(8), Num(-2)}, "#NUM!"},
        {"Ln(0)", FnLn, {Num(0)}, "#NUM!"},
        {"Ln(Exp(2))", FnLn, {Num(std::exp(2.0))}, "2"},
        {"Ln(-1)", FnLn, {Num(-1)}, "#NUM!"},
        {"Log10(1000)", FnLog10, {Num(1000)}, "3"},
        {"Log10(0)", FnLog10, {Num(0)}, "#NUM!"},
        {"Exp(1)", FnExp, {Num(1)}, "2.71828182845905"},
        {"Sqrt(16)", FnSqrt, {Num(16)}, "4"},
        {"Sqrt(-1)", FnSqrt, {Num(-1)}, "nan"},  // #NUM! once it is a formula's result
    });
}

TEST_F(MathFunctionsTest, TrigonometryAndConstants) {
    RunCases({
        {"Sin(1)", FnSin, {Num(1)}, "0.841470984807897"},
        {"Cos(1)", FnCos, {Num(1)}, "0.54030230586814"},
        {"Tan(1)", FnTan, {Num(1)}, "1.5574077246549"},
        {"Asin(0.5)", FnAsin, {Num(0.5)}, "0.523598775598299"},
        {"Acos(0.5)", FnAcos, {Num(0.5)}, "1.0471975511966"},
        {"Atan(1)", FnAtan, {Num(1)}, "0.785398163397448"},
        {"Sinh(1)", FnSinh, {Num(1)}, "1.1752011936438"},
        {"Cosh(1)", FnCosh, {Num(1)}, "1.54308063481524"},
        {"Tanh(0.5)", FnTanh, {Num(0.5)}, "0.46211715726001"},
        {"Atan2(1,1)", FnAtan2, {Num(1), Num(1)}, "0.785398163397448"},
        {"Atan2(-1,0)", FnAtan2, {Num(-1), Num(0)}, "3.14159265358979"},
        {"Atan2(0,-1)", FnAtan2, {Num(0), Num(-1)}, "-1.5707963267949"},
        {"Atan2(-1,-1)", FnAtan2, {Num(-1), Num(-1)}, "-2.35619449019234"},
        {"Atan2(0,0)", FnAtan2, {Num(0), Num(0)}, "#DIV/0!"},
        {"Radians(180)", FnRadians, {Num(180)}, "3.14159265358979"},
        {"Degrees(Pi())", FnDegrees, {Num(3.141592653589793)}, "180"},
        {"Abs(-2)", FnAbs, {Num(-2)}, "2"},
        {"Abs(\"-2\")", FnAbs, {Text(L"-2")}, "2"},
        {"Abs(TRUE)", FnAbs, {Bool(true)}, "1"},
        {"Abs(empty)", FnAbs, {Empty()}, "0"},
        {"Sign(-3)", FnSign, {Num(-3)}, "-1"},
        {"Sign(0)", FnSign, {Num(0)}, "0"},
        {"Sign(0.001)", FnSign, {Num(0.001)}, "1"},
    });
    CellValue pi = Call(FnPi, {});
    ASSERT_EQ(pi.type, kValueNumber);
    // The double nearest to pi, 0x400921FB54442D18 (not ...D28, which is
    // 3.1415926535898002).
    double expected;
    uint64_t bits = 0x400921FB54442D18ull;
    std::memcpy(&expected, &bits, sizeof expected);
    EXPECT_EQ(pi.GetDouble(), expected);
    EXPECT_EQ(pi.GetDouble(), 4 * std::atan(1.0));
    EXPECT_EQ(RunNumber(FnRadians, {Num(1)}), 0.017453292519943295);
    EXPECT_EQ(RunNumber(FnDegrees, {Num(1)}), 57.29577951308232);
}

// --- Rand --------------------------------------------------------------------------

TEST_F(MathFunctionsTest, RandStaysBelowOne) {
    // Find a seed whose first draw is the generator's largest value.
    unsigned seed = 0;
    bool found = false;
    for (; seed < 2000000 && !found; ++seed) {
        std::srand(seed);
        found = std::rand() == RAND_MAX;
    }
    ASSERT_TRUE(found);
    std::srand(seed - 1);
    double largest = RunNumber(FnRand, {});
    EXPECT_LT(largest, 1);
    EXPECT_EQ(largest, RAND_MAX / (RAND_MAX + 1.0));
    SeedRandomGenerator();
    double sum = 0;
    for (int i = 0; i < 2000; ++i) {
        double r = RunNumber(FnRand, {});
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 1);
        sum += r;
    }
    EXPECT_NEAR(sum / 2000, 0.5, 0.05);
}

// --- Logical functions --------------------------------------------------------------------

TEST_F(MathFunctionsTest, AndOrNotReadLogicalValues) {
    RunCases({
        {"And(TRUE,FALSE)", FnAnd, {Bool(true), Bool(false)}, "FALSE"},
        {"And(TRUE,1)", FnAnd, {Bool(true), Num(1)}, "TRUE"},
        {"And(TRUE,\"TRUE\",0.5)", FnAnd, {Bool(true), Text(L"TRUE"), Num(0.5)}, "TRUE"},
        {"And(TRUE,empty)", FnAnd, {Bool(true), Empty()}, "FALSE"},
        {"Or(FALSE,0)", FnOr, {Bool(false), Num(0)}, "FALSE"},
        {"Or(FALSE,2)", FnOr, {Bool(false), Num(2)}, "TRUE"},
        {"Or(\"false\",\"true\")", FnOr, {Text(L"false"), Text(L"true")}, "TRUE"},
        {"Not(0)", FnNot, {Num(0)}, "TRUE"},
        {"Not(TRUE)", FnNot, {Bool(true)}, "FALSE"},
        {"Not(\"abc\")", FnNot, {Text(L"abc")}, "#VALUE!"},
        {"Or(TRUE,\"abc\")", FnOr, {Bool(true), Text(L"abc")}, "#VALUE!"},
        {"And(#N/A,TRUE)", FnAnd, {Err(kCellErrorNA), Bool(true)}, "#N/A"},
        {"True()", FnTrue, {}, "TRUE"},
        {"False()", FnFalse, {}, "FALSE"},
    });
    std::vector<CellValue> thirty(30, Bool(true));
    EXPECT_EQ(Evaluate(FnAnd, thirty), "TRUE");
    thirty[0] = Bool(false);
    EXPECT_EQ(Evaluate(FnAnd, thirty), "FALSE");
    EXPECT_EQ(Evaluate(FnOr, thirty), "TRUE");
}

// --- Errors ------------------------------------------------------------------------------

// An error argument is the result; of several, the last popped (the leftmost).
TEST_F(MathFunctionsTest, ErrorArgumentsBecomeTheResult) {
    const BuiltinHandler oneArgument[] = {FnAbs, FnSin, FnSqrt, FnInt, FnLn, FnLog10, FnSign, FnEven, FnOdd,
                                          FnFact, FnAsinh, FnAcosh, FnAtanh, FnRadians, FnNot, FnLog, FnTrunc};
    for (BuiltinHandler handler : oneArgument) EXPECT_EQ(Evaluate(handler, {Err(kCellErrorNA)}), "#N/A");
    const BuiltinHandler twoArguments[] = {FnRound, FnRoundUp, FnRoundDown, FnCeiling, FnFloor, FnMod,
                                           FnAtan2, FnPermut, FnCombin, FnLog, FnTrunc, FnAnd, FnOr};
    for (BuiltinHandler handler : twoArguments) {
        EXPECT_EQ(Evaluate(handler, {Num(2), Err(kCellErrorRef)}), "#REF!");
        EXPECT_EQ(Evaluate(handler, {Err(kCellErrorNA), Num(2)}), "#N/A");
        EXPECT_EQ(Evaluate(handler, {Err(kCellErrorNA), Err(kCellErrorDiv0)}), "#N/A");
        EXPECT_EQ(Evaluate(handler, {Text(L"abc"), Num(2)}), "#VALUE!");
    }
    // The argument's error comes before the function's own domain errors.
    EXPECT_EQ(Evaluate(FnMod, {Err(kCellErrorNA), Num(0)}), "#N/A");
    EXPECT_EQ(Evaluate(FnFloor, {Num(1), Err(kCellErrorNum)}), "#NUM!");
    EXPECT_EQ(Evaluate(FnAtan2, {Num(0), Text(L"x")}), "#VALUE!");
}

// --- If ----------------------------------------------------------------------------------

TEST_F(MathFunctionsTest, IfGivesTheChosenValueAsItIs) {
    RunCases({
        {"If(1,\"a\",\"b\")", FnIf, {Num(1), Text(L"a"), Text(L"b")}, "\"a\""},
        {"If(0,\"a\",\"b\")", FnIf, {Num(0), Text(L"a"), Text(L"b")}, "\"b\""},
        {"If(0,\"a\")", FnIf, {Num(0), Text(L"a")}, "FALSE"},
        {"If(\"TRUE\",2,3)", FnIf, {Text(L"TRUE"), Num(2), Num(3)}, "2"},
        {"If(TRUE,#N/A,3)", FnIf, {Bool(true), Err(kCellErrorNA), Num(3)}, "#N/A"},
        {"If(FALSE,#N/A,3)", FnIf, {Bool(false), Err(kCellErrorNA), Num(3)}, "3"},
        {"If(TRUE,date 5,3)", FnIf, {Bool(true), Date(5), Num(3)}, "date 5"},
        {"If(#DIV/0!,2,3)", FnIf, {Err(kCellErrorDiv0), Num(2), Num(3)}, "#DIV/0!"},
        {"If(\"abc\",2,3)", FnIf, {Text(L"abc"), Num(2), Num(3)}, "#VALUE!"},
    });
    // A reference stays a reference, for a function around the If to read.
    CellValue area{};
    area.SetAreaRef(CellRange{1, 2, 3, 4});
    CellValue result = Call(FnIf, {Bool(true), area, Num(0)});
    EXPECT_EQ(result.type, kValueAreaRef);
    EXPECT_EQ(result.GetRange().lastRow, 3);
}

// The value not chosen, and both values when the condition is an error, are
// released; the chosen text keeps its one reference.
TEST_F(MathFunctionsTest, IfReleasesTheValuesItDoesNotGive) {
    CellValue a = Text(L"kept"), b = Text(L"dropped");
    int32_t aIndex = a.GetInt(), bIndex = b.GetInt();
    CellValue result = Call(FnIf, {Bool(true), a, b});
    EXPECT_EQ(result.GetInt(), aIndex);
    EXPECT_EQ(g_stringPool->RefCount(aIndex), 1);
    EXPECT_FALSE(g_stringPool->IsUsed(bIndex));
    CellValue::Release(result, true);

    CellValue c = Text(L"c"), d = Text(L"d");
    int32_t cIndex = c.GetInt(), dIndex = d.GetInt();
    EXPECT_EQ(Evaluate(FnIf, {Err(kCellErrorNA), c, d}), "#N/A");
    EXPECT_FALSE(g_stringPool->IsUsed(cIndex));
    EXPECT_FALSE(g_stringPool->IsUsed(dIndex));
}

// A pending error left by an earlier comparison is the If's result.
TEST_F(MathFunctionsTest, IfReturnsAnErrorAlreadyPending) {
    PushValue(Bool(false));
    PushValue(Num(1));
    PushValue(Num(2));
    g_evaluator.argumentCount = 3;
    g_evaluator.pendingError = kCellErrorNA;
    FnIf();
    ASSERT_EQ(ValueStackDepth(), 1);
    CellValue result{};
    PopRawValue(result);
    EXPECT_EQ(Describe(result), "#N/A");
}

// The lazily compiled If reaches its Call only for a false two-argument If,
// with nothing of its own on the stack: it pushes FALSE and pops nothing.
TEST_F(MathFunctionsTest, LazyIfPushesFalseOrBehavesAsIf) {
    EXPECT_EQ(g_ifLazyHandler, &FnIfLazy);
    EXPECT_EQ(ResolveBuiltinCall(kBuiltinIf, 12).handler, &FnIfLazy);
    EXPECT_EQ(g_builtinFunctions[kBuiltinIf].handler, &FnIf);

    PushValue(Num(99));  // a value of the enclosing formula
    for (int count : {2, 1, 0}) {
        g_evaluator.argumentCount = count;
        FnIfLazy();
        ASSERT_EQ(ValueStackDepth(), 2) << count;
        CellValue result{};
        PopRawValue(result);
        EXPECT_EQ(Describe(result), "FALSE") << count;
    }
    CellValue below{};
    PopRawValue(below);
    EXPECT_EQ(Describe(below), "99");

    RunCases({
        {"lazy If(0,1,2)", FnIfLazy, {Num(0), Num(1), Num(2)}, "2"},
        {"lazy If(1,1,2)", FnIfLazy, {Num(1), Num(1), Num(2)}, "1"},
    });
}

// Every handler of these categories is registered under its name.
TEST_F(MathFunctionsTest, HandlersAreRegisteredUnderTheirNames) {
    struct Entry {
        const wchar_t* name;
        BuiltinHandler handler;
    };
    const Entry entries[] = {
        {L"Abs", FnAbs}, {L"Sin", FnSin}, {L"Cos", FnCos}, {L"Tan", FnTan}, {L"Atan", FnAtan},
        {L"Asin", FnAsin}, {L"Acos", FnAcos}, {L"Pi", FnPi}, {L"Ln", FnLn}, {L"Log10", FnLog10},
        {L"Sign", FnSign}, {L"And", FnAnd}, {L"Or", FnOr}, {L"Not", FnNot}, {L"Ceiling", FnCeiling},
        {L"Sqrt", FnSqrt}, {L"Exp", FnExp}, {L"Int", FnInt}, {L"Round", FnRound}, {L"If", FnIf},
        {L"Sinh", FnSinh}, {L"Cosh", FnCosh}, {L"Tanh", FnTanh}, {L"Radians", FnRadians},
        {L"Degrees", FnDegrees}, {L"Log", FnLog}, {L"Floor", FnFloor}, {L"Trunc", FnTrunc},
        {L"Asinh", FnAsinh}, {L"Acosh", FnAcosh}, {L"Atanh", FnAtanh}, {L"Fact", FnFact},
        {L"Permut", FnPermut}, {L"Combin", FnCombin}, {L"Rand", FnRand}, {L"Atan2", FnAtan2},
        {L"RoundUp", FnRoundUp}, {L"RoundDown", FnRoundDown}, {L"Even", FnEven}, {L"Odd", FnOdd},
        {L"Mod", FnMod}, {L"True", FnTrue}, {L"False", FnFalse},
    };
    for (const Entry& e : entries) {
        int id = FindBuiltinByName(e.name);
        ASSERT_GE(id, 0) << Narrow(e.name);
        EXPECT_EQ(g_builtinFunctions[id].handler, e.handler) << Narrow(e.name);
    }
}

}  // namespace
