#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "formula/builtin_table.h"
#include "formula/compiler.h"
#include "formula/evaluator_state.h"
#include "formula/interpreter.h"
#include "formula/recalc_chain.h"
#include "formula/value_stack.h"
#include "functions/math_functions.h"
#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/ref_counted_pool.h"
#include "model/workbook.h"
#include "test_support.h"

namespace {

CellValue Num(double v) { CellValue c{}; c.SetNumber(v); return c; }
CellValue Date(double v) { CellValue c{}; c.SetDateTime(v); return c; }
CellValue Bool(bool v) { CellValue c{}; c.SetLogical(v); return c; }
CellValue Err(int32_t code) { CellValue c{}; c.SetError(code); return c; }
CellValue Text(const wchar_t* text) { CellValue c{}; CellValue::SetString(c, text); return c; }

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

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

// --- Direct calls on the value stack ----------------------------------------------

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

std::string CallText(BuiltinHandler handler, const std::vector<CellValue>& args) {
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
    for (const Case& c : cases) EXPECT_EQ(CallText(c.handler, c.args), c.expected) << c.formula;
}

// --- Formulas ----------------------------------------------------------------------

struct FormulaCase {
    const wchar_t* text;
    const char* shown;  // the formula's result as Describe shows it
};

// A one-sheet workbook; formulas run at J10. A1 stays empty.
class MathFunctionsTest : public ::testing::Test {
protected:
    Workbook* book = nullptr;

    void SetUp() override {
        ResetProgramState();
        g_evaluator = EvaluatorState{};
        ResetValueStack();
        book = new Workbook;
        ASSERT_TRUE(book->InitNew(1));
    }
    void TearDown() override {
        CutValueStackBackTo(ValueStackEnd());
        delete book;
        ResetProgramState();
    }

    // Compiles the text at J10, runs it as a cell's formula and shows its result.
    std::string Eval(const wchar_t* text) {
        CellValue value{};
        if (!CompileToFormulaValue(value, CellPosition{9, 9, 0}, text)) {
            ClearError();
            return "compile error";
        }
        FormulaNode* node = value.GetFormula();
        FormulaNode::Evaluate(node, true);
        std::string shown = Describe(node->cachedValue);
        FormulaNode::Destroy(node);
        return shown;
    }
    void ExpectFormulas(std::initializer_list<FormulaCase> cases) {
        for (const FormulaCase& c : cases) EXPECT_EQ(Eval(c.text), c.shown) << Narrow(c.text);
        EXPECT_EQ(ValueStackDepth(), 0);
    }
};

// --- Rounding -------------------------------------------------------------------

// Expected values from Gnumeric (ssconvert), except where marked.
TEST_F(MathFunctionsTest, RoundingAtDecimalPlaces) {
    ExpectFormulas({
        {L"=Round(2.5,0)", "3"},
        {L"=Round(1234,-2)", "1200"},
        {L"=Round(-1250,-2)", "-1300"},
        {L"=Round(0.5,0)", "1"},
        {L"=Round(-0.4,0)", "0"},
        {L"=Round(5,-400)", "0"},
        {L"=Round(\"2.5\",0)", "3"},
        // The digits are a number, not truncated (Gnumeric truncates to 1 and gives 2.6).
        {L"=Round(2.567,1.5)", "2.56144490473639"},
        {L"=RoundUp(2.1,0)", "3"},
        {L"=RoundUp(-2.1,0)", "-3"},
        {L"=RoundUp(3.14159,3)", "3.142"},
        {L"=RoundUp(31415.92654,-2)", "31500"},
        {L"=RoundUp(2.000001,1)", "2.1"},
        {L"=RoundUp(0.300000000001,1)", "0.4"},
        {L"=RoundUp(2.25,1.6)", "2.3"},  // digits popped as an integer: 1
        {L"=RoundDown(-2.7,0)", "-2"},
        {L"=RoundDown(3.14159,3)", "3.141"},
        {L"=RoundDown(-31415.92654,-2)", "-31400"},
        {L"=RoundDown(2.9999,0)", "2"},
        {L"=Trunc(8.9)", "8"},
        {L"=Trunc(-8.9)", "-8"},
        {L"=Trunc(1234.567,-2)", "1200"},
        {L"=Trunc(-4.56789,3)", "-4.567"},
        // Fractional digits scale by 10^0.5 (Gnumeric truncates them and gives 2).
        {L"=Trunc(2.5,0.5)", "2.21359436211787"},
        {L"=Int(2.5)", "2"},
        {L"=Int(-2.5)", "-3"},
    });
}

// Halves go away from zero on both sides of it, as spreadsheets round.
TEST_F(MathFunctionsTest, HalvesRoundAwayFromZeroForNegativeNumbersToo) {
    ExpectFormulas({
        {L"=Round(-2.5,0)", "-3"},
        {L"=Round(-0.5,0)", "-1"},
        {L"=Round(-0.25,1)", "-0.3"},
        {L"=Round(-2.675,2)", "-2.68"},
        {L"=Round(-1.005,2)", "-1.01"},
        {L"=RoundUp(-2.5,0)", "-3"},
        {L"=RoundDown(-2.5,0)", "-2"},
        {L"=RoundUp(-0.07,2)", "-0.07"},
        {L"=RoundDown(-0.29,2)", "-0.29"},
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
    ExpectFormulas({
        {L"=Round(0.25,1)", "0.3"},
        {L"=Round(1.15,1)", "1.2"},
        {L"=Round(1.005,2)", "1.01"},
        {L"=Round(0.285,2)", "0.29"},
        {L"=Round(2.675,2)", "2.68"},
        {L"=Round(1.00499999999999,2)", "1"},
        {L"=RoundUp(0.07,2)", "0.07"},
        {L"=RoundUp(1.1,1)", "1.1"},
        {L"=RoundDown(0.29,2)", "0.29"},
        {L"=RoundDown(4.35,2)", "4.35"},
        {L"=Trunc(0.29,2)", "0.29"},
        {L"=Trunc(4.35,2)", "4.35"},
        {L"=Floor(0.3,0.1)", "0.3"},
        {L"=Ceiling(0.7,0.1)", "0.7"},
    });
}

// With 0 digits RoundUp and RoundDown forgive a fraction of 1e-11; with other
// digits only the last binary digits are forgiven. (Gnumeric gives 4 and 2 in
// the first and third cases: it has no such tolerance.)
TEST_F(MathFunctionsTest, TheWholeNumberToleranceOfRoundUpAndRoundDown) {
    ExpectFormulas({
        {L"=RoundUp(3.000000000005,0)", "3"},
        {L"=RoundUp(3.00000000002,0)", "4"},
        {L"=RoundDown(2.999999999995,0)", "3"},
        {L"=RoundDown(2.99999999998,0)", "2"},
        {L"=RoundUp(0.3000000000005,1)", "0.4"},
        {L"=RoundDown(0.2999999999995,1)", "0.2"},
    });
    EXPECT_EQ(RoundAwayFromZero(-3.000000000005, 0), -3);
    EXPECT_EQ(RoundTowardZero(-2.999999999995, 0), -3);
}

// Digits beyond a double's reach leave the number as it is or round it to 0,
// and never make it non-finite.
TEST_F(MathFunctionsTest, RoundingAtExtremeDigitsStaysFinite) {
    ExpectFormulas({
        {L"=Round(5,400)", "5"},
        {L"=Round(1E10,300)", "10000000000"},
        {L"=Round(-2.5,20)", "-2.5"},
        {L"=Round(5,-400)", "0"},
        {L"=RoundUp(1.25,400)", "1.25"},
        {L"=RoundDown(7,-400)", "0"},
        {L"=RoundDown(1E300,-5)", "1e+300"},
        {L"=Trunc(2.5,400)", "2.5"},
        {L"=Trunc(2.5,-400)", "0"},
    });
    EXPECT_EQ(RoundAwayFromZero(4.5, INT_MAX), 4.5);
    EXPECT_EQ(RoundTowardZero(4.5, INT_MIN), 0);
}

TEST_F(MathFunctionsTest, EvenAndOddRoundAwayFromZero) {
    ExpectFormulas({
        {L"=Even(1.5)", "2"},
        {L"=Even(-1)", "-2"},
        {L"=Even(0)", "0"},
        {L"=Even(2)", "2"},
        {L"=Even(3)", "4"},
        {L"=Even(-2.5)", "-4"},
        {L"=Even(-0.1)", "-2"},
        {L"=Odd(0)", "1"},
        {L"=Odd(2)", "3"},
        {L"=Odd(3)", "3"},
        {L"=Odd(1.5)", "3"},
        {L"=Odd(-1)", "-1"},
        {L"=Odd(-2)", "-3"},
        {L"=Odd(-0.1)", "-1"},
    });
}

// --- Ceiling, Floor, Mod --------------------------------------------------------

// Gnumeric's results, except where marked.
TEST_F(MathFunctionsTest, CeilingFloorAndTheirSignRules) {
    ExpectFormulas({
        {L"=Ceiling(2.5,1)", "3"},
        {L"=Ceiling(-2.5,-1)", "-3"},
        {L"=Ceiling(7,2)", "8"},
        {L"=Ceiling(-7,-2)", "-8"},
        {L"=Ceiling(0,1)", "0"},
        {L"=Ceiling(4.2,0)", "0"},
        {L"=Ceiling(-2,1)", "#VALUE!"},  // Gnumeric: #NUM!
        {L"=Ceiling(2,-1)", "#VALUE!"},  // Gnumeric: #NUM!
        {L"=Floor(2.5,1)", "2"},
        {L"=Floor(-2.5,-1)", "-2"},
        {L"=Floor(7,2)", "6"},
        {L"=Floor(-7,-2)", "-6"},
        {L"=Floor(2.5,0)", "#DIV/0!"},
        {L"=Floor(-2.5,1)", "#NUM!"},
        {L"=Floor(0,1)", "#NUM!"},  // 0 has a sign of its own; Gnumeric: 0
        {L"=Floor(0,0)", "#DIV/0!"},
    });
}

TEST_F(MathFunctionsTest, ModTakesTheDivisorsSignAndKeepsDates) {
    ExpectFormulas({
        {L"=Mod(-1,3)", "2"},
        {L"=Mod(1,-3)", "-2"},
        {L"=Mod(10,3)", "1"},
        {L"=Mod(5.5,2)", "1.5"},
        {L"=Mod(-7,-3)", "-1"},
        {L"=Mod(7.5,-2)", "-0.5"},
        {L"=Mod(3,0)", "#DIV/0!"},
        {L"=Mod(Date(2000,1,1)+0.75,1)", "date 0.75"},
        {L"=Mod(10,Date(1900,1,2))", "date 1"},
        {L"=Mod(Date(2000,1,1),0)", "#DIV/0!"},
    });
    EXPECT_EQ(FloorMod(-1, 3), 2);
}

// No other handler keeps the DateTime type of its argument.
TEST_F(MathFunctionsTest, DatesBecomeNumbersOutsideMod) {
    ExpectFormulas({
        {L"=Abs(-Date(2000,1,1))", "36526"},
        {L"=Int(Date(2000,1,1)+0.5)", "36526"},
        {L"=Round(Date(2000,1,1)+0.5,0)", "36527"},
        {L"=Ceiling(Date(2000,1,1)+0.5,1)", "36527"},
    });
}

// --- Factorials and counting -------------------------------------------------------

TEST_F(MathFunctionsTest, FactorialTruncatesAndOverflowsPast170) {
    ExpectFormulas({
        {L"=Fact(5)", "120"},
        {L"=Fact(0)", "1"},
        {L"=Fact(1.9)", "1"},
        // The fraction is dropped (Gnumeric's gamma gives 11.6317...).
        {L"=Fact(3.5)", "6"},
        {L"=Fact(170)", "7.25741561530799e+306"},
        {L"=Fact(171)", "#NUM!"},
        {L"=Fact(1E300)", "#NUM!"},
        {L"=Fact(-1)", "#NUM!"},
        {L"=Fact(-0.5)", "#NUM!"},
    });
    // The overflow is #NUM! as the handler pushes it, not only at the end.
    EXPECT_EQ(CallText(FnFact, {Num(171)}), "#NUM!");
    EXPECT_EQ(CallText(FnFact, {Num(1e300)}), "#NUM!");
    EXPECT_EQ(Factorial(-0.5), 0);
    EXPECT_EQ(Factorial(200), Factorial(172));
    EXPECT_EQ(Factorial(kNaN), 1);
}

// Gnumeric's results.
TEST_F(MathFunctionsTest, CombinAndPermutCountWithoutOverflowingWhenTheResultFits) {
    ExpectFormulas({
        {L"=Combin(5,2)", "10"},
        {L"=Combin(200,2)", "19900"},
        {L"=Combin(200,198)", "19900"},
        {L"=Combin(10,0)", "1"},
        {L"=Combin(0,0)", "1"},
        {L"=Combin(60,30)", "1.18264581564861e+17"},
        {L"=Combin(100,50)", "1.00891344545564e+29"},
        {L"=Combin(2,5)", "#NUM!"},
        {L"=Combin(-1,0)", "#NUM!"},
        {L"=Combin(5,-1)", "#NUM!"},
        {L"=Permut(5,2)", "20"},
        {L"=Permut(200,2)", "39800"},
        {L"=Permut(180,3)", "5735160"},
        {L"=Permut(10,0)", "1"},
        {L"=Permut(2,5)", "#NUM!"},
        {L"=Permut(-2,-5)", "#NUM!"},
        {L"=Permut(1E300,2)", "#NUM!"},
        {L"=Permut(1E300,1E300)", "#NUM!"},
    });
    EXPECT_EQ(CallText(FnPermut, {Num(1e300), Num(2)}), "#NUM!");
    EXPECT_EQ(CallText(FnPermut, {Num(1e300), Num(1e300)}), "#NUM!");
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
    ExpectFormulas({
        {L"=Asinh(1)", "0.881373587019543"},
        {L"=Asinh(-2.5)", "-1.6472311463711"},
        {L"=Acosh(1)", "0"},
        {L"=Acosh(2)", "1.31695789692482"},
        {L"=Acosh(0.5)", "#NUM!"},
        {L"=Atanh(0.5)", "0.549306144334055"},
        {L"=Atanh(-0.99)", "-2.64665241236225"},
        {L"=Atanh(1)", "#NUM!"},
        {L"=Atanh(-1)", "#NUM!"},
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
    ExpectFormulas({
        {L"=Asinh(1E300)", "691.468675078774"},   // Gnumeric
        {L"=Asinh(-1E300)", "-691.468675078774"},
        {L"=Acosh(1E300)", "691.468675078774"},   // Gnumeric
        {L"=Atanh(0.9999999999)", "11.859499013855"},  // Python's math.atanh
        {L"=Acosh(1+1E-12)", "1.41427642318054e-06"},  // Python's math.acosh
    });
    RunCases({
        {"Asinh(inf)", FnAsinh, {Num(kInf)}, "#NUM!"},
        {"Acosh(inf)", FnAcosh, {Num(kInf)}, "#NUM!"},
        {"Atanh(inf)", FnAtanh, {Num(kInf)}, "#NUM!"},
        {"Asinh(nan)", FnAsinh, {Num(kNaN)}, "#NUM!"},
        {"Acosh(nan)", FnAcosh, {Num(kNaN)}, "#NUM!"},
        {"Atanh(nan)", FnAtanh, {Num(kNaN)}, "#NUM!"},
    });
}

// --- Logarithms, trigonometry and constants ------------------------------------------------

// Gnumeric's results, except where marked.
TEST_F(MathFunctionsTest, LogarithmsAndTheirDomains) {
    ExpectFormulas({
        {L"=Log(8,2)", "3"},
        {L"=Log(100)", "2"},
        {L"=Log(8,1)", "#NUM!"},  // ln 8 / 0: not finite
        {L"=Log(-1)", "#NUM!"},
        {L"=Log(8,0)", "#NUM!"},
        {L"=Log(8,-2)", "#NUM!"},
        {L"=Ln(0)", "#NUM!"},
        {L"=Ln(Exp(2))", "2"},
        {L"=Ln(-1)", "#NUM!"},
        {L"=Log10(1000)", "3"},
        {L"=Log10(0)", "#NUM!"},
        {L"=Exp(1)", "2.71828182845905"},
        {L"=Sqrt(16)", "4"},
        {L"=Sqrt(-1)", "#NUM!"},  // not a number
    });
    // Sqrt and Log have no domain check beyond the listed ones: the number
    // that is not finite is #NUM! as it is pushed.
    EXPECT_EQ(CallText(FnSqrt, {Num(-1)}), "#NUM!");
    EXPECT_EQ(CallText(FnLog, {Num(8), Num(1)}), "#NUM!");
}

TEST_F(MathFunctionsTest, TrigonometryAndConstants) {
    ExpectFormulas({
        {L"=Sin(1)", "0.841470984807897"},
        {L"=Cos(1)", "0.54030230586814"},
        {L"=Tan(1)", "1.5574077246549"},
        {L"=Asin(0.5)", "0.523598775598299"},
        {L"=Acos(0.5)", "1.0471975511966"},
        {L"=Atan(1)", "0.785398163397448"},
        {L"=Sinh(1)", "1.1752011936438"},
        {L"=Cosh(1)", "1.54308063481524"},
        {L"=Tanh(0.5)", "0.46211715726001"},
        {L"=Atan2(1,1)", "0.785398163397448"},
        {L"=Atan2(-1,0)", "3.14159265358979"},
        {L"=Atan2(0,-1)", "-1.5707963267949"},
        {L"=Atan2(-1,-1)", "-2.35619449019234"},
        {L"=Atan2(0,0)", "#DIV/0!"},
        {L"=Radians(180)", "3.14159265358979"},
        {L"=Degrees(Pi())", "180"},
        {L"=Abs(-2)", "2"},
        {L"=Abs(\"-2\")", "2"},
        {L"=Abs(TRUE)", "1"},
        {L"=Abs(A1)", "0"},
        {L"=Sign(-3)", "-1"},
        {L"=Sign(0)", "0"},
        {L"=Sign(0.001)", "1"},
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
    ExpectFormulas({
        {L"=And(TRUE,FALSE)", "FALSE"},
        {L"=And(TRUE,1)", "TRUE"},
        {L"=And(TRUE,\"TRUE\",0.5)", "TRUE"},
        {L"=And(TRUE,A1)", "FALSE"},
        {L"=Or(FALSE,0)", "FALSE"},
        {L"=Or(FALSE,2)", "TRUE"},
        {L"=Or(\"false\",\"true\")", "TRUE"},
        {L"=Not(0)", "TRUE"},
        {L"=Not(TRUE)", "FALSE"},
        {L"=Not(\"abc\")", "#VALUE!"},
        {L"=Or(TRUE,\"abc\")", "#VALUE!"},
        {L"=And(!!NA,TRUE)", "#N/A"},
    });
    RunCases({
        {"True()", FnTrue, {}, "TRUE"},
        {"False()", FnFalse, {}, "FALSE"},
    });
    std::vector<CellValue> thirty(30, Bool(true));
    EXPECT_EQ(CallText(FnAnd, thirty), "TRUE");
    thirty[0] = Bool(false);
    EXPECT_EQ(CallText(FnAnd, thirty), "FALSE");
    EXPECT_EQ(CallText(FnOr, thirty), "TRUE");
}

// --- Errors ------------------------------------------------------------------------------

// An error argument is the result; of several, the last popped (the leftmost).
TEST_F(MathFunctionsTest, ErrorArgumentsBecomeTheResult) {
    const BuiltinHandler oneArgument[] = {FnAbs, FnSin, FnSqrt, FnInt, FnLn, FnLog10, FnSign, FnEven, FnOdd,
                                          FnFact, FnAsinh, FnAcosh, FnAtanh, FnRadians, FnNot, FnLog, FnTrunc};
    for (BuiltinHandler handler : oneArgument) EXPECT_EQ(CallText(handler, {Err(kCellErrorNA)}), "#N/A");
    const BuiltinHandler twoArguments[] = {FnRound, FnRoundUp, FnRoundDown, FnCeiling, FnFloor, FnMod,
                                           FnAtan2, FnPermut, FnCombin, FnLog, FnTrunc, FnAnd, FnOr};
    for (BuiltinHandler handler : twoArguments) {
        EXPECT_EQ(CallText(handler, {Num(2), Err(kCellErrorRef)}), "#REF!");
        EXPECT_EQ(CallText(handler, {Err(kCellErrorNA), Num(2)}), "#N/A");
        EXPECT_EQ(CallText(handler, {Err(kCellErrorNA), Err(kCellErrorDiv0)}), "#N/A");
        EXPECT_EQ(CallText(handler, {Text(L"abc"), Num(2)}), "#VALUE!");
    }
    // The argument's error comes before the function's own domain errors.
    EXPECT_EQ(CallText(FnMod, {Err(kCellErrorNA), Num(0)}), "#N/A");
    EXPECT_EQ(CallText(FnFloor, {Num(1), Err(kCellErrorNum)}), "#NUM!");
    EXPECT_EQ(CallText(FnAtan2, {Num(0), Text(L"x")}), "#VALUE!");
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
    EXPECT_EQ(CallText(FnIf, {Err(kCellErrorNA), c, d}), "#N/A");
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

// Compiled formulas take the lazy form: only the chosen value runs, and the
// Call is reached only by a false If without a third value.
TEST_F(MathFunctionsTest, IfInFormulas) {
    ExpectFormulas({
        {L"=If(1,\"a\",\"b\")", "\"a\""},
        {L"=If(0,\"a\",\"b\")", "\"b\""},
        {L"=If(0,\"a\")", "FALSE"},
        {L"=If(1,\"a\")", "\"a\""},
        {L"=If(A1,1)", "FALSE"},
        {L"=If(\"TRUE\",2,3)", "2"},
        {L"=If(TRUE,Date(2000,1,1),3)", "date 36526"},
        {L"=If(FALSE,1/0,3)", "3"},
        {L"=If(TRUE,3,1/0)", "3"},
        {L"=If(0,1)+1", "1"},
        {L"=Round(If(0,1.25),1)", "0"},
        {L"=If(1,If(0,5),6)", "FALSE"},
        {L"=And(If(0,1),TRUE)", "FALSE"},
        {L"=If(1/0,2,3)", "#DIV/0!"},
        {L"=If(!!NA,2)", "#N/A"},
        {L"=If(\"abc\",2,3)", "#VALUE!"},
    });
}

// Arguments' errors and the functions' own errors in formulas; a result that
// is not a finite number shows #NUM!.
TEST_F(MathFunctionsTest, ErrorsInFormulas) {
    ExpectFormulas({
        {L"=Abs(!!NA)", "#N/A"},
        {L"=Round(1/0,2)", "#DIV/0!"},
        {L"=Mod(!!NA,0)", "#N/A"},
        {L"=Atan2(!!NA,1/0)", "#N/A"},
        {L"=Sqrt(\"abc\")", "#VALUE!"},
        {L"=Fact(200)", "#NUM!"},
        {L"=Exp(1000)", "#NUM!"},
        {L"=Acosh(Fact(200))", "#NUM!"},
        {L"=Asinh(1E308*10)", "#NUM!"},
    });
}

TEST_F(MathFunctionsTest, ConstantsAndRandInFormulas) {
    ExpectFormulas({
        {L"=Pi()", "3.14159265358979"},
        {L"=Pi()*2", "6.28318530717959"},
        {L"=Degrees(Pi())", "180"},
        {L"=Radians(180)=Pi()", "TRUE"},
    });
    for (int i = 0; i < 200; ++i) {
        CellValue value{};
        ASSERT_TRUE(CompileToFormulaValue(value, CellPosition{9, 9, 0}, L"=Rand()"));
        FormulaNode* node = value.GetFormula();
        FormulaNode::Evaluate(node, true);
        ASSERT_EQ(node->cachedValue.type, kValueNumber);
        EXPECT_GE(node->cachedValue.GetDouble(), 0);
        EXPECT_LT(node->cachedValue.GetDouble(), 1);
        FormulaNode::Destroy(node);
    }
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
