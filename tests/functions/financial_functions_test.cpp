#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "formula/compiler.h"
#include "formula/recalc_chain.h"
#include "functions/financial_functions.h"
#include "functions/numeric_methods.h"
#include "model/cell_input.h"
#include "model/memory.h"
#include "model/workbook.h"
#include "stack_call.h"

namespace {

using namespace stackcall;

constexpr int32_t kDiv0 = kCellErrorDiv0;
constexpr int32_t kValue = kCellErrorValue;
constexpr int32_t kNum = kCellErrorNum;
constexpr int32_t kNA = kCellErrorNA;

// What a formula must give: a Number (to 1e-9 relative; to 1e-9 absolute
// when it is 0) or an Error.
struct Expected {
    bool isError;
    double number;
    int32_t code;
};
Expected N(double v) { return {false, v, 0}; }
Expected E(int32_t code) { return {true, 0, code}; }

struct FormulaCase {
    const wchar_t* text;
    Expected expected;
};

void ExpectValue(const CellValue& result, const Expected& expected, const std::string& what) {
    if (expected.isError) {
        ASSERT_EQ(result.type, kValueError) << what << ": " << Describe(result);
        EXPECT_EQ(result.GetInt(), expected.code) << what;
        return;
    }
    ASSERT_EQ(result.type, kValueNumber) << what << ": " << Describe(result);
    double tolerance = expected.number == 0 ? 1e-9 : 1e-9 * std::fabs(expected.number);
    EXPECT_NEAR(result.GetDouble(), expected.number, tolerance) << what;
}

// A workbook of three sheets; formulas are entered at K20 of the first one.
//
// First sheet:
//   A1:A5  -1000, 300, 400, 500, 200
//   B1:B6  -100, the text abc, TRUE, 50, the date 2020-01-01, 60
//   C1:C4  10, #N/A, 20, #DIV/0!
//   D1:D100  -1000, then 100 in each cell
//   E1:E3  100, 200, 300 (no negative flow); F1:F3 -100, -200, -300
//   G1:G2  -100, 110
//   H1:H5  -1e10, 3e9, 4e9, 5e9, 2e9 (A1:A5 ten million times over)
// Second sheet: A1 -1000, A2:A8000 1. Third sheet: A1 500.
class FinancialTest : public FunctionTest {
protected:
    static constexpr CellPosition kK20{19, 10, 0};
    Workbook* book = nullptr;

    void SetUp() override {
        FunctionTest::SetUp();
        InstallFormulaCompiler();
        book = new Workbook;
        ASSERT_TRUE(book->InitNew(3));
        g_evaluator.currentPosition = kK20;

        const double a[] = {-1000, 300, 400, 500, 200};
        for (int32_t r = 0; r < 5; ++r) Put(0, r, Num(a[r]));
        Put(1, 0, Num(-100));
        Put(1, 1, Text(L"abc"));
        Put(1, 2, Bool(true));
        Put(1, 3, Num(50));
        Put(1, 4, Date(43831));  // 2020-01-01
        Put(1, 5, Num(60));
        Put(2, 0, Num(10));
        Put(2, 1, Err(kNA));
        Put(2, 2, Num(20));
        Put(2, 3, Err(kDiv0));
        Put(3, 0, Num(-1000));
        for (int32_t r = 1; r < 100; ++r) Put(3, r, Num(100));
        for (int32_t r = 0; r < 3; ++r) {
            Put(4, r, Num(100.0 * (r + 1)));
            Put(5, r, Num(-100.0 * (r + 1)));
        }
        Put(6, 0, Num(-100));
        Put(6, 1, Num(110));
        for (int32_t r = 0; r < 5; ++r) Put(7, r, Num(a[r] * 1e7));
        Put(0, 0, Num(-1000), 1);
        for (int32_t r = 1; r < 8000; ++r) Put(0, r, Num(1), 1);
        Put(0, 0, Num(500), 2);
    }
    void TearDown() override {
        SetAllocationFailure(-1);
        CutValueStackBackTo(ValueStackEnd());
        delete book;
        FunctionTest::TearDown();
    }

    void Put(int32_t column, int32_t row, const CellValue& value, int32_t sheet = 0) {
        Cell cell;
        cell.value = value;
        book->sheets[sheet]->SetCell(column, row, cell);
    }

    // Enters the text as a formula at K20, runs it once and gives its result
    // (a Number or an Error; any other result shows as its type).
    CellValue Eval(const std::wstring& text) {
        CellValue value{};
        value.SetEmpty();
        if (!ParseCellInput(value, text.c_str(), kK20, nullptr, false) || value.type != kValueFormula) {
            ClearError();
            ADD_FAILURE() << "does not compile: " << Narrow(text);
            CellValue::Release(value, false);
            return Blank();
        }
        FormulaNode* node = value.GetFormula();
        FormulaNode::Evaluate(node, true);
        CellValue result = node->cachedValue;
        if (result.type != kValueNumber && result.type != kValueError) result = Int(result.type);
        FormulaNode::Destroy(node);
        EXPECT_EQ(ValueStackDepth(), 0) << Narrow(text);
        return result;
    }
    void ExpectCases(std::initializer_list<FormulaCase> cases) {
        for (const FormulaCase& c : cases) ExpectValue(Eval(c.text), c.expected, Narrow(c.text));
    }
    // The sheet name of sheet i as a formula writes it.
    std::wstring SheetName(int32_t i) { return book->sheets[i]->name; }
};

// --- The time-value family ------------------------------------------------------------

// Expected values: Gnumeric 1.12 computing the same formulas.
TEST_F(FinancialTest, TimeValueFunctionsAgreeWithAReferenceSpreadsheet) {
    ExpectCases({
        {L"=Pmt(0.05/12,360,200000)", N(-1073.6432460242779889)},
        {L"=Pmt(0.1,3,1000)", N(-402.1148036253776435)},
        {L"=Pmt(0.1,3,1000,0,1)", N(-365.55891238670694862)},
        {L"=Pmt(0.1,2,100,0,1)", N(-52.38095238095238095)},
        {L"=Pmt(0.1,2,100,0,5)", N(-52.38095238095238095)},  // any non-zero type is 1
        {L"=Pmt(0.1,2,100,0,-1)", N(-52.38095238095238095)},
        {L"=Pmt(0,12,1200,300)", N(-125)},
        {L"=Fv(0,10,-100)", N(1000)},  // rate 0: the closed form without powers
        {L"=Fv(0.05,10,-100)", N(1257.7892535548828125)},
        {L"=Fv(0.1,2,-100)", N(210)},
        {L"=Fv(0.06/12,120,-200,-1000,1)", N(34759.145442131305142)},
        {L"=Fv(0.05,10,-100,-500,1)", N(2135.1260296213476562)},
        {L"=Pv(0.08/12,240,-500)", N(59777.145851188021904)},
        {L"=Pv(0.1,2,-100)", N(173.55371900826446281)},
        {L"=Pv(0.05,10,-100,1000,1)", N(196.8689140236459394)},
        {L"=Pv(0,10,-100,50)", N(950)},
        {L"=Nper(0.01,-100,1000)", N(10.588644459423235997)},
        {L"=Nper(0.05,-100,1000)", N(14.20669908289047413)},
        {L"=Nper(0.01,-100,1000,-500,1)", N(5.3755684851379540775)},
        {L"=Nper(0,-100,1000)", N(10)},
        {L"=IPmt(0.1/12,1,36,8000)", N(-66.66666666666666667)},
        {L"=IPmt(0.1,2,3,1000)", N(-69.788519637462235648)},
        {L"=IPmt(0.1,3,3,8000)", N(-292.44712990936555885)},
        {L"=IPmt(0.05,2.5,10,10000,-2000)", N(-451.70584883840737525)},
        {L"=PPmt(0.1/12,1,24,2000)", N(-75.62318600836634022)},
        {L"=PPmt(0.1,2,3,1000)", N(-332.32628398791540786)},
        {L"=PPmt(0.08,10,10,200000)", N(-27598.053462421375473)},
    });
}

// Payments at the start of each period: the first payment carries no
// interest. Expected values: LibreOffice Calc 7.4 (Gnumeric counts interest
// on the first payment too, and so did this program's earlier definition).
TEST_F(FinancialTest, PaymentsAtTheStartCarryNoInterestInTheFirstPeriod) {
    ExpectCases({
        {L"=IPmt(0.1,1,3,1000,0,1)", N(0)},
        {L"=IPmt(0.1,2,3,1000,0,1)", N(-63.4441087613293)},
        {L"=IPmt(0.1,3,3,1000,0,1)", N(-33.2326283987915)},
        {L"=PPmt(0.1,1,3,1000,0,1)", N(-365.558912386707)},  // the whole payment
        {L"=PPmt(0.1,2,3,1000,0,1)", N(-302.114803625378)},
        {L"=PPmt(0.1,3,3,1000,0,1)", N(-332.326283987915)},
        {L"=IPmt(0.05,5,10,10000,-2000,1)", N(-345.647750029338)},
        {L"=IPmt(0.05,5,10,10000,-2000,7)", N(-345.647750029338)},
        {L"=PPmt(0.05,5,10,10000,-2000,1)", N(-736.291868755095)},
        {L"=IPmt(0,2,10,1000,0,1)", N(0)},
    });
    // The principal parts repay the loan, and each payment splits into its
    // two parts, for both timings.
    ExpectCases({
        {L"=PPmt(0.1,1,3,1000,0,1)+PPmt(0.1,2,3,1000,0,1)+PPmt(0.1,3,3,1000,0,1)", N(-1000)},
        {L"=PPmt(0.1,1,3,1000)+PPmt(0.1,2,3,1000)+PPmt(0.1,3,3,1000)", N(-1000)},
        {L"=IPmt(0.07,4,12,5000,0,1)+PPmt(0.07,4,12,5000,0,1)-Pmt(0.07,12,5000,0,1)", N(0)},
    });
}

TEST_F(FinancialTest, ArgumentsAreReadAsNumbersAndErrorsAreTheResult) {
    ExpectCases({
        {L"=Pmt(0.06/12,\"24\",TRUE)", N(-0.044320610252756904737)},  // Gnumeric
        {L"=Pmt(0.1,3,-A1)", N(-402.1148036253776435)},
        {L"=Pmt(0.1,2,100,Z1)", N(-57.619047619047619046)},  // an empty cell is 0
        {L"=Pmt(\"a\",1,1)", E(kValue)},
        {L"=Fv(1/0,1,1)", E(kDiv0)},
        {L"=Pmt(0.1,2,100,0,C2)", E(kNA)},
        {L"=Pmt(1/0,2,C2)", E(kDiv0)},  // the leftmost error
        {L"=Rate(10,-100,C2)", E(kNA)},
        {L"=IPmt(0.1,1,3,1000,0,1/0)", E(kDiv0)},
        {L"=Sln(C2,1,1)", E(kNA)},
        {L"=Syd(\"x\",1,1,1)", E(kValue)},
        {L"=Ddb(1,1,1,1,C2)", E(kNA)},
    });
}

// Nothing in the family is tested for its domain: a division by zero or the
// logarithm of a non-positive number is not finite, which a formula's result
// shows as #NUM!.
TEST_F(FinancialTest, ResultsThatAreNotFiniteShowAsNum) {
    ExpectCases({
        {L"=Nper(0,0,100)", E(kNum)},
        {L"=Nper(0.1,-1,100)", E(kNum)},  // the payment does not cover the interest
        {L"=Pmt(0,0,100)", E(kNum)},
        {L"=Pmt(0.1,0,100)", E(kNum)},
    });
}

// --- Rate ----------------------------------------------------------------------------

// Expected values: Gnumeric; its search and this one stop at different
// points, well within 1e-9.
TEST_F(FinancialTest, RateFindsTheRateOfTheAnnuity) {
    ExpectCases({
        {L"=Rate(360,-1073.64324602428,200000,0,0,0.01)", N(0.0041666666666666805137)},
        // From the default 10%, 360 periods need more Newton steps than the
        // search may take; without a guess of its own Rate tries nearer
        // guesses too (Gnumeric finds the same rate).
        {L"=Rate(360,-1073.64324602428,200000)", N(0.0041666666666666805137)},
        {L"=Rate(48,-200,8000)", N(0.007701472488202043822)},
        {L"=Rate(12,-1000,10000,0,1)", N(0.0350315303622769427)},
        {L"=Rate(5,-300,1000,200,1,0.2)", N(0.19671145001967603466)},
        {L"=Rate(10,-100,1000,-500,1)", N(0.071112113931196174595)},
        {L"=Rate(10,-100,1000,-500,1,0.02)", N(0.071112113931196174595)},
        {L"=Rate(10,-100,1000)", N(0)},
    });
}

// A guess of exactly 0 starts the search at the limit of the annuity factor
// (Gnumeric gives #NUM! there; LibreOffice finds the rates).
TEST_F(FinancialTest, RateSearchMayStartAtZero) {
    ExpectCases({
        {L"=Rate(48,-200,8000,0,0,0)", N(0.007701472488202043822)},
        {L"=Rate(10,-100,1000,0,0,0)", N(0)},
    });
    EXPECT_DOUBLE_EQ(TvmResidual(0, 10, -100, 1000, 50, 1), 50);
    // The limit of the derivative, pmt*(n(n - 1)/2 + n*type) + n*pv by hand,
    // and against a central difference.
    EXPECT_DOUBLE_EQ(TvmResidualDerivative(0, 48, -200, 8000, 0, 1), -200.0 * (1128 + 48) + 48 * 8000);
    double h = 1e-6;
    double slope = (TvmResidual(h, 48, -200, 8000, 0, 1) - TvmResidual(-h, 48, -200, 8000, 0, 1)) / (2 * h);
    EXPECT_NEAR(TvmResidualDerivative(0, 48, -200, 8000, 0, 1), slope, 1e-5 * slope);
}

// The search takes at most 22 Newton steps; when they do not settle the
// result is #NUM!, even when the last estimate happens to be close.
TEST_F(FinancialTest, RateWithoutConvergenceIsNum) {
    ExpectCases({
        {L"=Rate(10,100,1000)", E(kNum)},           // no rate repays nothing
        {L"=Rate(48,-200,8000,0,0,1)", E(kNum)},    // too far off: Gnumeric still finds 0.0077
        {L"=Rate(10,-100,1000,0,0,5)", E(kNum)},
        {L"=Rate(1E+300,-1,1,0,0,1E+300)", E(kNum)},  // powers overflow: never finite
    });
    bool converged = true;
    double last = SolveRate(10, -100, 1000, 0, 0, 5, &converged);
    EXPECT_FALSE(converged);
    EXPECT_NEAR(last, 0, 1e-6) << "the last estimate was near the answer";
    converged = false;
    EXPECT_NEAR(SolveRate(48, -200, 8000, 0, 0, 0.1, &converged), 0.007701472488202043822, 1e-12);
    EXPECT_TRUE(converged);
}

// --- Npv -----------------------------------------------------------------------------

// Expected values: Gnumeric's Npv over the values that count here.
TEST_F(FinancialTest, NpvDiscountsTheFlowsInTheOrderWritten) {
    ExpectCases({
        {L"=Npv(0.1,A1:A5)", N(105.059887861609055425)},
        {L"=Npv(0.1,A1,A2:A3,A4:A5)", N(105.059887861609055425)},
        {L"=Npv(0.08,A2:A5)+A1", N(164.6353969678666116)},
        // A1 by one period, A3 by three and the 5 by four.
        {L"=Npv(0.1,A1:A3,5)", N(-357.21603715593197187)},
        {L"=Npv(0.1,Z1:Z5,10,20)", N(25.619834710743801653)},  // an empty range uses no period
    });
    std::wstring block = L"=Npv(0.1," + SheetName(1) + L":" + SheetName(2) + L"!A1)";
    ExpectValue(Eval(block), N(-495.86776859504132231), Narrow(block));
}

// Only Numbers count: texts, logical values and dates are skipped in ranges
// and dropped among the arguments, and use up no period (Gnumeric would
// count some of them; the expected values are its Npv without them).
TEST_F(FinancialTest, NpvSkipsValuesThatAreNoNumbers) {
    ExpectCases({
        {L"=Npv(0.1,B1:B6)", N(-4.5078888054094665705)},  // -100, 50, 60
        {L"=Npv(0.1,1,\"2\",TRUE,3)", N(3.3884297520661157024)},
        {L"=Npv(0.1,Date(2020,1,1),100)", N(90.90909090909090909)},
        {L"=Npv(\"0.1\",100)", N(90.90909090909090909)},  // the rate is read as a number
    });
}

// Errors are taken in the order written, so the last one met is the result.
TEST_F(FinancialTest, NpvErrors) {
    ExpectCases({
        {L"=Npv(0.1,1,1/0)", E(kDiv0)},
        {L"=Npv(0.1,C1:C4)", E(kDiv0)},
        {L"=Npv(0.1,C3:C4,C1:C2)", E(kNA)},
        {L"=Npv(1/0,C1:C2)", E(kNA)},  // a later error replaces the rate's
        {L"=Npv(C2,1)", E(kNA)},
        {L"=Npv(-1,1,2)", E(kDiv0)},
        {L"=Npv(-1,C2)", E(kNA)},
    });
}

// --- Irr -----------------------------------------------------------------------------

// Expected values: Gnumeric.
TEST_F(FinancialTest, IrrFindsTheRateOfZeroPresentValue) {
    ExpectCases({
        {L"=Irr(A1:A5)", N(0.15322137877181541946)},
        {L"=Irr(A1:A5,0.3)", N(0.15322137877181541946)},
        {L"=Irr(A1:A5,-0.5)", N(0.15322137877181541946)},
        {L"=Irr(B1:B6)", N(0.06394102980498531937)},  // the Numbers only
        {L"=Irr(G1:G2,-1.1)", N(0.1)},
        {L"=Irr(D1:D99)", N(0.09999121267169549485)},  // 99 numbers are the most
        {L"=Irr(D1:D100)", E(kNum)},
        {L"=Irr(D1:D100,0.0999)", E(kNum)},
    });
}

// A guess of -1 would start from an infinite discount factor; it starts
// from -1.1 instead.
TEST_F(FinancialTest, IrrGuessOfMinusOneStartsFromMinusOnePointOne) {
    ExpectCases({{L"=Irr(G1:G2,-1)", N(0.1)}});
    CellValue fromMinusOne = Eval(L"=Irr(A1:A5,-1)");
    CellValue fromBelow = Eval(L"=Irr(A1:A5,-1.1)");
    ASSERT_EQ(fromMinusOne.type, kValueNumber) << Describe(fromMinusOne);
    ASSERT_EQ(fromBelow.type, kValueNumber) << Describe(fromBelow);
    EXPECT_EQ(fromMinusOne.GetDouble(), fromBelow.GetDouble());
}

// The polynomial's value at the root can only be as exact as its largest
// terms: its test scales with the flows, so flows in the billions converge
// as their small copies do (an absolute test of 1e-7 never met them).
TEST_F(FinancialTest, IrrOfLargeFlowsConverges) {
    ExpectCases({{L"=Irr(H1:H5)", N(0.15322137877181541946)}});  // Gnumeric
    const double flows[] = {-1e10, 3e9, 4e9, 5e9, 2e9};
    bool converged = false;
    EXPECT_NEAR(SolveInternalRate(flows, 5, 0.1, &converged), 0.15322137877181541946, 1e-12);
    EXPECT_TRUE(converged);
}

TEST_F(FinancialTest, IrrErrors) {
    ExpectCases({
        {L"=Irr(E1:E3)", E(kNum)},   // no change of sign: no root, 20 steps
        {L"=Irr(Z1:Z9)", E(kNum)},   // no numbers
        {L"=Irr(5)", E(kNum)},       // no reference: no numbers
        {L"=Irr(C1:C4)", E(kDiv0)},  // the last error met
        {L"=Irr(A1:A5,1/0)", E(kDiv0)},
        {L"=Irr(1/0)", E(kDiv0)},
    });
    bool converged = true;
    SolveInternalRate(nullptr, 0, 0.1, &converged);
    EXPECT_FALSE(converged);
}

// --- Mirr ----------------------------------------------------------------------------

// Expected values: Gnumeric.
TEST_F(FinancialTest, MirrOfTheNumbersOfAReference) {
    ExpectCases({
        {L"=Mirr(A1:A5,0.1,0.12)", N(0.13903326473274154544)},
        {L"=Mirr(A1:A5,0.05,0.5)", N(0.30072765464906721508)},
        {L"=Mirr(B1:B6,0.1,0.12)", N(0.07703296142690080632)},  // the Numbers only
        {L"=Mirr(B1:B6,-0.5,0.12)", N(0.07703296142690080632)},  // the one outlay is not discounted
    });
    std::wstring most = L"=Mirr(" + SheetName(1) + L"!A1:A7999,0.1,0.12)";
    std::wstring tooMany = L"=Mirr(" + SheetName(1) + L"!A1:A8000,0.1,0.12)";
    // 1.12^7999 overflows a double; the rate of return does not.
    ExpectValue(Eval(most), N(0.119329784162857201624), "7,999 numbers");
    ExpectValue(Eval(tooMany), E(kNum), "8,000 numbers");
}

TEST_F(FinancialTest, MirrWithoutAnyOutlayIsDiv0) {
    ExpectCases({
        {L"=Mirr(E1:E3,0.1,0.12)", E(kDiv0)},   // Gnumeric agrees
        {L"=Mirr(A1:A5,-1,0.12)", E(kDiv0)},    // the outlays' 1 + rate is 0: they sum to 0
        // Without any positive flow everything is lost.
        {L"=Mirr(F1:F3,0.1,0.12)", N(-1)},
    });
}

// Fewer than 2 numbers, or a values argument that is no reference, give
// #NUM!, which replaces any error met; otherwise the last error met wins.
TEST_F(FinancialTest, MirrErrors) {
    ExpectCases({
        {L"=Mirr(5,0.1,0.1)", E(kNum)},
        {L"=Mirr(A1,0.1,0.1)", E(kNum)},
        {L"=Mirr(Z1:Z9,0.1,0.1)", E(kNum)},
        {L"=Mirr(C1:C2,0.1,0.1)", E(kNum)},
        {L"=Mirr(A1,C2,0.1)", E(kNum)},
        {L"=Mirr(C1:C4,0.1,0.1)", E(kDiv0)},
        {L"=Mirr(A1:A5,1/0,0.1)", E(kDiv0)},
        {L"=Mirr(A1:A5,0.1,C2)", E(kNA)},
    });
}

// --- Depreciation ----------------------------------------------------------------------

// Expected values: Gnumeric.
TEST_F(FinancialTest, StraightLineAndSumOfYearsDigits) {
    ExpectCases({
        {L"=Sln(10000,1000,5)", N(1800)},
        {L"=Sln(1000,100,-3)", N(-300)},
        {L"=Sln(1,2,0)", E(kDiv0)},
        {L"=Syd(1000,100,5,1)", N(300)},
        {L"=Syd(1000,100,5,5)", N(60)},
        {L"=Syd(1000,100,5,0)", N(360)},  // period 0 is accepted: 2*(cost - salvage)/life
        {L"=Syd(1000,100,5,2.5)", N(210)},
        {L"=Syd(1000,100,5,6)", E(kNum)},
        {L"=Syd(1000,100,0,0)", E(kNum)},
        {L"=Syd(1000,-1,5,1)", E(kNum)},
        {L"=Syd(1000,100,5,-1)", E(kNum)},
    });
}

// Expected values: Gnumeric, except where marked.
TEST_F(FinancialTest, DecliningBalance) {
    ExpectCases({
        {L"=Ddb(2400,300,3650,1)", N(1.3150684931506849315)},
        {L"=Ddb(2400,300,120,1)", N(40)},
        {L"=Ddb(2400,300,10,1)", N(480)},
        {L"=Ddb(2400,300,10,2,1.5)", N(306)},
        {L"=Ddb(2400,300,10,8)", N(100.663296)},
        {L"=Ddb(2400,300,10,10)", N(22.1225472)},
        {L"=Ddb(1000,100,5,2)", N(240)},
        {L"=Ddb(1000,100,5,4)", N(86.4)},
        {L"=Ddb(1000,100,5,5)", N(29.6)},  // down to the salvage value
        {L"=Ddb(1000,0,1,1,3)", N(1000)},
        {L"=Ddb(100,200,5,1)", N(0)},     // cost below salvage
        // A fractional period counts as its whole part (Gnumeric interpolates:
        // 167.85), and a period below 1 depreciates nothing.
        {L"=Ddb(1000,100,5,2.7)", N(240)},
        {L"=Ddb(1000,100,5,0.5)", N(0)},
    });
    ExpectCases({
        {L"=Ddb(1000,100,5,1,0)", E(kNum)},
        {L"=Ddb(1000,100,5,0)", E(kNum)},
        {L"=Ddb(1000,100,0,1)", E(kNum)},
        {L"=Ddb(1000,-1,5,1)", E(kNum)},
        {L"=Ddb(-1,0,5,1)", E(kNum)},
        {L"=Ddb(1000,100,5,6)", E(kNum)},
    });
}

// Long lives are not walked one period at a time beyond 100,000 periods.
TEST_F(FinancialTest, DecliningBalanceOverVeryLongLives) {
    auto start = std::chrono::steady_clock::now();
    ExpectCases({
        {L"=Ddb(1000000,10,90000,80000)", N(3.7558607270151362588)},    // walked
        {L"=Ddb(1000000,10,150000,120000)", N(2.6919607517985527586)},  // closed form
        {L"=Ddb(1000000,0,2000000,1500000)", N(0.22313021593097683883)},
        {L"=Ddb(1000000,449000,1000000,400000)", N(0.8986590066254428475)},
        {L"=Ddb(1000000,500000,1000000,400000)", N(0)},  // the salvage value was reached before
        {L"=Ddb(1000000000,0,1000000000000000,1000000000000000)", N(2.706705664732253838e-07)},
    });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// --- Bounds and the stack --------------------------------------------------------------

// Searches that cannot converge stop after their step limits.
TEST_F(FinancialTest, SearchesThatCannotConvergeEndQuickly) {
    auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < 200; ++i) {
        ASSERT_EQ(Eval(L"=Rate(10,100,1000)").GetInt(), kNum);
        ASSERT_EQ(Eval(L"=Irr(E1:E3)").GetInt(), kNum);
        ASSERT_EQ(Eval(L"=Rate(1E+300,-1,1,0,0,1E+300)").GetInt(), kNum);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

// Call for a list of arguments made at run time.
CellValue CallWith(BuiltinHandler handler, const std::vector<CellValue>& args) {
    for (const CellValue& arg : args) PushValue(arg);
    g_evaluator.argumentCount = static_cast<int32_t>(args.size());
    handler();
    EXPECT_EQ(ValueStackDepth(), 1) << "the handler must push exactly one result";
    CellValue result{};
    if (ValueStackDepth() > 0) PopRawValue(result);
    CutValueStackBackTo(ValueStackEnd());
    EXPECT_EQ(g_evaluator.pendingError, 0) << "the pending error must be cleared";
    return result;
}

// Every handler removes all of its arguments and pushes one value, also when
// it fails, and releases the texts it was given.
TEST_F(FinancialTest, HandlersTakeAllArgumentsAndPushOneValue) {
    struct Case {
        const char* what;
        BuiltinHandler handler;
        std::vector<CellValue> args;
        int32_t code;  // the Error expected, 0 for a Number
    };
    const int32_t stringsBefore = UsedStrings();
    const Case cases[] = {
        {"Pmt", FnPmt, {Text(L"x"), Num(1), Num(1)}, kValue},
        {"Rate", FnRate, {Num(10), Num(100), Num(1000)}, kNum},
        {"Npv", FnNpv,
         {Num(0.1), Text(L"abc"), Err(kNA), Num(1), Bool(true)},
         kNA},
        {"Npv", FnNpv, {Num(0.1), Text(L"abc"), Date(5), Num(1)}, 0},
        {"Npv", FnNpv, {Num(-1), Text(L"abc")}, kDiv0},
        {"Irr", FnIrr, {Text(L"abc")}, kNum},
        {"Irr", FnIrr, {Text(L"abc"), Text(L"x")}, kValue},
        {"Mirr", FnMirr, {Text(L"abc"), Num(0.1), Err(kNA)}, kNum},
        {"Sln", FnSln, {Num(1), Text(L"1"), Num(0)}, kDiv0},
        {"Syd", FnSyd, {Num(1), Num(1), Num(1), Num(2)}, kNum},
        {"Ddb", FnDdb, {Num(1), Num(1), Num(1), Num(2)}, kNum},
        {"Ddb", FnDdb,
         {Num(1000), Num(100), Num(5), Num(1), Text(L"3")}, 0},
    };
    for (const Case& c : cases) {
        CellValue result = CallWith(c.handler, c.args);
        if (c.code == 0) {
            EXPECT_EQ(result.type, kValueNumber) << c.what << ": " << Describe(result);
        } else {
            ASSERT_EQ(result.type, kValueError) << c.what << ": " << Describe(result);
            EXPECT_EQ(result.GetInt(), c.code) << c.what;
        }
    }
    EXPECT_EQ(UsedStrings(), stringsBefore);
}

}  // namespace
