// The distribution functions and statistical tests inside formulas:
// compiled from their text, run by the interpreter and read at the
// formula's end. Expected values come from Gnumeric 1.12 (ssconvert) and
// were checked against LibreOffice Calc; a case where the two differ says
// which one is followed and why.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "formula/compiler.h"
#include "formula/evaluator_state.h"
#include "formula/interpreter.h"
#include "formula/recalc_chain.h"
#include "formula/value_stack.h"
#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "test_support.h"

namespace {

struct NumberCase {
    const wchar_t* text;
    double expected;
};
struct ErrorCase {
    const wchar_t* text;
    int32_t error;
};
// An inverse: its result, and the distribution at the result, which must
// come within the search's tolerance of the probability.
struct InverseCase {
    const wchar_t* text;
    double expected;
    double relative;     // closeness of the result to the other programs'
    const wchar_t* back;  // the distribution at the result
    double p;
    double tolerance;
};

constexpr CellPosition kZ1{0, 25, 0};

std::string Narrow(const wchar_t* text) {
    std::string out;
    for (const wchar_t* p = text; *p; ++p) out += static_cast<char>(*p);
    return out;
}

class DistributionFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        book = new Workbook;
        ASSERT_TRUE(book->InitNew(1));
        Sheet* s = book->sheets[0];
        // A1:A10 and I1:I10 1 to 10; B1:B2 0, 4.2; observed C1:E2 and
        // expected C4:E5 of a 2×3 table; a row C7:E7 against C8:E8; F1:F4 0 to
        // 3 with probabilities G1:G4; H1:H10 0.1 each; J1:J3 0.25, 0.25, 0.4;
        // K1:K3 0.2, 0, 0.8; a column M1:M3 against N1:N3; O1:O3 5, a text,
        // 7; P1:P3 1, #DIV/0!, 3.
        for (int r = 0; r < 10; ++r) {
            SetNumber(s, 0, r, r + 1);
            SetNumber(s, 8, r, r + 1);
            SetNumber(s, 7, r, 0.1);
        }
        SetColumn(s, 1, {0, 4.2});
        SetRow(s, 0, 2, {58, 11, 10});
        SetRow(s, 1, 2, {35, 25, 23});
        SetRow(s, 3, 2, {45.35, 17.56, 16.09});
        SetRow(s, 4, 2, {47.65, 18.44, 16.91});
        SetRow(s, 6, 2, {1, 2, 3});
        SetRow(s, 7, 2, {2, 2, 4});
        SetColumn(s, 5, {0, 1, 2, 3});
        SetColumn(s, 6, {0.2, 0.3, 0.1, 0.4});
        SetColumn(s, 9, {0.25, 0.25, 0.4});
        SetColumn(s, 10, {0.2, 0, 0.8});
        SetColumn(s, 12, {1, 2, 3});
        SetColumn(s, 13, {2, 2, 1});
        SetNumber(s, 14, 0, 5);
        Cell text;
        CellValue::SetString(text.value, L"txt");
        s->SetCell(14, 1, text);
        SetNumber(s, 14, 2, 7);
        SetNumber(s, 15, 0, 1);
        Cell error;
        error.value.SetError(kCellErrorDiv0);
        s->SetCell(15, 1, error);
        SetNumber(s, 15, 2, 3);
    }
    void TearDown() override {
        CutValueStackBackTo(ValueStackEnd());
        delete book;
        ResetProgramState();
    }

    static void SetNumber(Sheet* sheet, int32_t column, int32_t row, double v) {
        Cell cell;
        cell.value.SetNumber(v);
        sheet->SetCell(column, row, cell);
    }
    static void SetColumn(Sheet* sheet, int32_t column, std::initializer_list<double> values) {
        int32_t row = 0;
        for (double v : values) SetNumber(sheet, column, row++, v);
    }
    static void SetRow(Sheet* sheet, int32_t row, int32_t column, std::initializer_list<double> values) {
        for (double v : values) SetNumber(sheet, column++, row, v);
    }

    // Compiles and evaluates the formula; the value its cell would keep.
    static CellValue Eval(const wchar_t* text) {
        CellValue formula{};
        CellValue result{};
        result.SetError(-1);
        if (!CompileToFormulaValue(formula, kZ1, text)) {
            ClearError();
            return result;
        }
        FormulaNode* node = formula.GetFormula();
        node->cachedValue.SetNumber(-12345);
        FormulaNode::Evaluate(node, true);
        result = node->cachedValue;
        FormulaNode::Destroy(node);
        return result;
    }
    static ::testing::AssertionResult IsNumber(const wchar_t* text, double expected, double relative) {
        CellValue v = Eval(text);
        if (v.type != kValueNumber)
            return ::testing::AssertionFailure() << Narrow(text) << " gave type " << int(v.type) << " code "
                                                 << (v.type == kValueError ? v.GetInt() : 0);
        double got = v.GetDouble();
        double error = std::fabs(got - expected);
        if (error <= relative * std::fabs(expected)) return ::testing::AssertionSuccess();
        char buf[160];
        snprintf(buf, sizeof buf, " gave %.17g, expected %.17g (relative error %.3g)", got, expected,
                 error / std::fabs(expected));
        return ::testing::AssertionFailure() << Narrow(text) << buf;
    }
    static ::testing::AssertionResult IsError(const wchar_t* text, int32_t code) {
        CellValue v = Eval(text);
        if (v.type == kValueError && v.GetInt() == code) return ::testing::AssertionSuccess();
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        failure << Narrow(text) << " gave type " << int(v.type);
        if (v.type == kValueNumber) failure << " value " << v.GetDouble();
        if (v.type == kValueError) failure << " code " << v.GetInt();
        return failure << ", expected error " << code;
    }
    static void ExpectNumbers(const std::vector<NumberCase>& cases, double relative = 1e-10) {
        for (const NumberCase& c : cases) EXPECT_TRUE(IsNumber(c.text, c.expected, relative));
    }
    static void ExpectErrors(const std::vector<ErrorCase>& cases) {
        for (const ErrorCase& c : cases) EXPECT_TRUE(IsError(c.text, c.error));
    }

    Workbook* book = nullptr;
};

TEST_F(DistributionFunctionsTest, WellKnownValuesComeOutToTheirLastDigits) {
    // Γ(1) is 1 and Γ(0.5) is √π to the last digits, as exp(Gammaln(x)).
    EXPECT_TRUE(IsNumber(L"=Exp(Gammaln(1))", 1, 0));
    EXPECT_TRUE(IsNumber(L"=Exp(Gammaln(0.5))", 1.7724538509055160273, 4.5e-16));
    EXPECT_TRUE(IsNumber(L"=Exp(Gammaln(5))", 24, 2.5e-16));
    EXPECT_TRUE(IsNumber(L"=Chidist(3.841459,1)", 0.05, 1.1e-7));
    EXPECT_TRUE(IsNumber(L"=Normdist(1e5,1e5,1,TRUE)", 0.5, 0));
    // 200·0.5^200: the factorials of 200 overflow, the probability does not.
    EXPECT_TRUE(IsNumber(L"=Binomdist(1,200,0.5,FALSE)", 1.2446030555722283e-58, 1e-12));
    EXPECT_TRUE(IsNumber(L"=Poisson(0,1,FALSE)", 0.36787944117144233, 1e-14));
    EXPECT_TRUE(IsNumber(L"=Poisson(0,1,TRUE)", 0.36787944117144233, 1e-14));
}

TEST_F(DistributionFunctionsTest, ContinuousDistributions) {
    ExpectNumbers({
        {L"=Betadist(0.5,2,3)", 0.6875},
        {L"=Betadist(0.2,0.5,0.5)", 0.2951672353008665},
        {L"=Betadist(3,2,5,1,4)", 0.9821673525377229},
        {L"=Betadist(0.999,300,2)", 0.9629191418029293},
        {L"=Betadist(0.4,1000,1500)", 0.5010858488741036},
        {L"=Tdist(1,5,2)", 0.3632174676491226},
        {L"=Tdist(2.5,1,1)", 0.1211189415908434},
        {L"=Tdist(0.1,30,2)", 0.9210096117902712},
        {L"=Tdist(10,3,1)", 0.0010641995292070751},
        {L"=Tdist(50,2,2)", 0.00039976015988808057},
        {L"=Tdist(3,1000000,2)", 0.002699862541421799},
        // The degrees of freedom are truncated, as LibreOffice does (Gnumeric
        // takes 10.9 as it is and gives 0.16201).
        {L"=Tdist(1.5,10.9,2)", 0.16450732644544018},
        {L"=Fdist(2,3,10)", 0.1780074073751753},
        {L"=Fdist(0.5,1,1)", 0.6081734479693928},
        {L"=Fdist(15,5,2.7)", 0.06367559011248931},
        {L"=Fdist(1.2,100,200)", 0.1400433575276637},
        {L"=Chidist(0.5,3)", 0.9188914116546758},
        {L"=Chidist(10,4)", 0.040427681994512805},
        {L"=Chidist(100,50)", 3.454931382984864e-05},
        {L"=Chidist(1000,1000)", 0.49405285382923964},
        {L"=Chidist(50,2)", 1.3887943864964021e-11},
        {L"=Chidist(0.001,1)", 0.9747728793699604},
        {L"=Chidist(7,4.9)", 0.13588822540043324},
        {L"=Normdist(1,0,1,TRUE)", 0.8413447460685429},
        {L"=Normdist(-3,0,1,TRUE)", 0.0013498980316300946},
        {L"=Normdist(1.96,0,1,TRUE)", 0.9750021048517795},
        {L"=Normdist(42,40,1.5,FALSE)", 0.10934004978399575},
        {L"=Normdist(-10,0,1,TRUE)", 7.619853024160525e-24},
        {L"=Normdist(8,0,1,TRUE)", 0.9999999999999993},
        {L"=Normdist(120,100,15,TRUE)", 0.9087887802741321},
        {L"=Normsdist(-1.5)", 0.06680720126885807},
        {L"=Normsdist(2.999)", 0.9986456634662729},
        {L"=Normsdist(3.001)", 0.998654527174915},
        {L"=Normsdist(-6)", 9.86587645037698e-10},
        {L"=Normsdist(0.1)", 0.539827837277029},
        {L"=Normsinv(0.975)", 1.959963984540054},
        {L"=Normsinv(0.01)", -2.3263478740408408},
        {L"=Normsinv(0.99)", 2.3263478740408408},
        {L"=Normsinv(0.02)", -2.053748910631823},
        {L"=Normsinv(1e-10)", -6.361340902404056},
        {L"=Normsinv(0.999999)", 4.753424308822894},
        {L"=Normsinv(0.3)", -0.5244005127080408},
        {L"=Lognormdist(2,0,1)", 0.7558914042144173},
        {L"=Lognormdist(4,1.2,0.5)", 0.6452727161154214},
        {L"=Lognormdist(0.01,0,2)", 0.010651099341700127},
        {L"=Standardize(42,40,1.5)", 1.3333333333333333},
        {L"=Confidence(0.05,1,100)", 0.1959963984540054},
        {L"=Confidence(0.05,2.5,50)", 0.692951912174839},
        // Gnumeric; LibreOffice loses digits in 1 - alpha/2 (1.8122155880).
        {L"=Confidence(1e-8,1,10)", 1.812215587650564},
        {L"=Gammadist(10,9,2,FALSE)", 0.032639019674079374},
        {L"=Gammadist(10,9,2,TRUE)", 0.06809363472184855},
        {L"=Gammadist(0.5,0.3,1,TRUE)", 0.8138118046743926},
        {L"=Gammadist(0.5,0.3,1,FALSE)", 0.32936294221710455},
        {L"=Gammadist(1000,900,1,TRUE)", 0.9993774022157249},
        {L"=Gammadist(3,1,1,TRUE)", 0.950212931632136},
        {L"=Gammadist(1e-3,2,3,TRUE)", 5.554321141961592e-08},
        {L"=Gammaln(0.5)", 0.5723649429247001},
        {L"=Gammaln(4.5)", 2.4537365708424423},
        {L"=Gammaln(10)", 12.801827480081469},
        {L"=Gammaln(100)", 359.1342053695754},
        {L"=Gammaln(1000)", 5905.220423209181},
        {L"=Gammaln(171.5)", 709.1431630309282},
        {L"=Gammaln(0.001)", 6.907178885383853},
        {L"=Gammaln(1e10)", 220258509288.81058},
        {L"=Expondist(0.2,10,TRUE)", 0.8646647167633873},
        {L"=Expondist(0.2,10,FALSE)", 1.353352832366127},
        // Gnumeric; LibreOffice's 1 - e^-x keeps 7 digits (1.0000000827e-10).
        {L"=Expondist(1e-10,1,TRUE)", 9.9999999995e-11},
        {L"=Weibull(105,20,100,TRUE)", 0.9295813900692768},
        {L"=Weibull(105,20,100,FALSE)", 0.03558886402450438},
        {L"=Weibull(0.5,0.7,2,FALSE)", 0.36317772724852615},
        {L"=Fisher(0.75)", 0.9729550745276566},
        {L"=Fisher(-0.3)", -0.3095196042031117},
        {L"=Fisherinv(0.972955)", 0.7499999673941484},
        {L"=Fisherinv(400)", 1.0},
    });
    ExpectNumbers({
        {L"=Normsinv(0.5)", 0},
        {L"=Gammaln(1)", 0},
        {L"=Gammaln(2)", 0},
    }, 0);
}

TEST_F(DistributionFunctionsTest, DiscreteDistributions) {
    ExpectNumbers({
        {L"=Binomdist(6,10,0.5,FALSE)", 0.205078125},
        {L"=Binomdist(6,10,0.5,TRUE)", 0.828125},
        // The number of successes is truncated: C(10, 2)·0.5^10.
        {L"=Binomdist(2.7,10,0.5,FALSE)", 0.0439453125},
        {L"=Binomdist(100,200,0.5,TRUE)", 0.5281742395046282},
        {L"=Binomdist(0,10,0.3,FALSE)", 0.0282475249},
        {L"=Binomdist(10,10,0.3,FALSE)", 5.9049e-06},
        {L"=Binomdist(3,1000000,0.000001,FALSE)", 0.0613132095385462},
        {L"=Binomdist(1000,2000,0.5,FALSE)", 0.01783901114585432},
        {L"=Binomdist(400,1000,0.45,TRUE)", 0.0007933693696643446},
        {L"=Binomdist(5,10,0,TRUE)", 1.0},
        {L"=Critbinom(10,0.5,0.5)", 5.0},
        {L"=Critbinom(6,0.5,0.75)", 4.0},
        {L"=Critbinom(1000,0.3,0.9)", 319.0},
        {L"=Critbinom(2,0.5,0.75)", 1.0},
        {L"=Critbinom(10,0.5,1)", 10.0},
        {L"=Negbinomdist(10,5,0.25)", 0.05504866037517786},
        {L"=Negbinomdist(0,3,0.5)", 0.125},
        {L"=Negbinomdist(500,300,0.4)", 0.003824076015592838},
        {L"=Hypgeomdist(1,4,8,20)", 0.3632610939112487},
        {L"=Hypgeomdist(2,10,5,50)", 0.20983971757065453},
        {L"=Hypgeomdist(100,300,400,1000)", 0.0010349795840290837},
        {L"=Poisson(2,5,FALSE)", 0.08422433748856833},
        {L"=Poisson(2,5,TRUE)", 0.12465201948308115},
        // x is truncated: the same as Poisson(2, 1, FALSE).
        {L"=Poisson(2.7,1,FALSE)", 0.18393972058572117},
        {L"=Poisson(200,180,TRUE)", 0.9347937055432218},
        {L"=Poisson(1000,1000,FALSE)", 0.012614611348721499},
    });
    ExpectNumbers({
        {L"=Binomdist(5,10,1,FALSE)", 0},
        {L"=Critbinom(10,0.5,0)", 0},
    }, 0);
}

TEST_F(DistributionFunctionsTest, InversesComeWithinTheirSearchTolerance) {
    const InverseCase cases[] = {
        {L"=Betainv(0.6875,2,3)", 0.5, 1e-6, L"=Betadist(Betainv(0.6875,2,3),2,3)", 0.6875, 1e-7},
        {L"=Betainv(0.3,0.5,0.5,1,3)", 1.4122147477075269, 1e-6, L"=Betadist(Betainv(0.3,0.5,0.5,1,3),0.5,0.5,1,3)",
         0.3, 1e-7},
        {L"=Tinv(0.05,10)", 2.2281388519862753, 1e-6, L"=Tdist(Tinv(0.05,10),10,2)", 0.05, 1e-7},
        {L"=Tinv(0.5,1)", 1.0, 1e-6, L"=Tdist(Tinv(0.5,1),1,2)", 0.5, 1e-7},
        // Far in the tail the tolerance of 1e-7 on the probability leaves a
        // wide range of results.
        {L"=Tinv(1e-6,3)", 130.15458955835794, 2e-2, L"=Tdist(Tinv(1e-6,3),3,2)", 1e-6, 1e-7},
        {L"=Finv(0.05,3,10)", 3.7082648190468444, 1e-6, L"=Fdist(Finv(0.05,3,10),3,10)", 0.05, 1e-7},
        {L"=Finv(0.9,7,4)", 0.33777689093499186, 1e-6, L"=Fdist(Finv(0.9,7,4),7,4)", 0.9, 1e-7},
        {L"=Chiinv(0.05,1)", 3.841458820694126, 1e-9, L"=Chidist(Chiinv(0.05,1),1)", 0.05, 1e-11},
        {L"=Chiinv(0.5,10)", 9.341817765591967, 1e-10, L"=Chidist(Chiinv(0.5,10),10)", 0.5, 1e-11},
        {L"=Chiinv(0.999,100)", 61.91793920693662, 1e-9, L"=Chidist(Chiinv(0.999,100),100)", 0.999, 1e-11},
        // In the far tail an absolute tolerance of 1e-11 leaves a wide range.
        {L"=Chiinv(1e-10,3)", 49.542155927523666, 1e-2, L"=Chidist(Chiinv(1e-10,3),3)", 1e-10, 1e-11},
        {L"=Norminv(0.975,0,1)", 1.959963984540054, 1e-10, L"=Normsdist(Norminv(0.975,0,1))", 0.975, 1e-11},
        {L"=Norminv(0.3,100,15)", 92.1339923093794, 1e-11, L"=Normdist(Norminv(0.3,100,15),100,15,1)", 0.3, 1e-11},
        {L"=Norminv(0.5,1e5,1)", 100000.0, 0, L"=Normdist(Norminv(0.5,1e5,1),1e5,1,1)", 0.5, 0},
        {L"=Norminv(0.9,1e300,1)", 1e300, 1e-15, L"=Normdist(1e300,1e300,1,1)", 0.5, 0},
        {L"=Loginv(0.5,0,1)", 1.0, 0, L"=Lognormdist(Loginv(0.5,0,1),0,1)", 0.5, 0},
        {L"=Loginv(0.039084,3.5,1.2)", 4.000025218680636, 1e-12, L"=Lognormdist(Loginv(0.039084,3.5,1.2),3.5,1.2)",
         0.039084, 1e-13},
        {L"=Gammainv(0.068094,9,2)", 10.000011191437178, 1e-6, L"=Gammadist(Gammainv(0.068094,9,2),9,2,1)", 0.068094,
         1e-7},
        {L"=Gammainv(0.5,0.5,1)", 0.2274682115597864, 1e-6, L"=Gammadist(Gammainv(0.5,0.5,1),0.5,1,1)", 0.5, 1e-7},
        {L"=Gammainv(0.99,3,10)", 84.05946914885466, 1e-5, L"=Gammadist(Gammainv(0.99,3,10),3,10,1)", 0.99, 1e-7},
    };
    for (const InverseCase& c : cases) {
        EXPECT_TRUE(IsNumber(c.text, c.expected, c.relative));
        CellValue back = Eval(c.back);
        ASSERT_EQ(back.type, kValueNumber) << Narrow(c.back);
        EXPECT_NEAR(back.GetDouble(), c.p, c.tolerance) << Narrow(c.back);
    }
}

TEST_F(DistributionFunctionsTest, ProbabilitiesAtTheEndsOfTheInverses) {
    // A finite limit is the result; an infinite one shows #NUM!.
    ExpectNumbers({
        {L"=Betainv(0,2,3,1,4)", 1},
        {L"=Betainv(1,2,3,1,4)", 4},
        {L"=Tinv(1,4)", 0},
        {L"=Finv(1,4,5)", 0},
        {L"=Chiinv(1,3)", 0},
        {L"=Gammainv(0,2,3)", 0},
        {L"=Loginv(0,1,2)", 0},
    }, 0);
    ExpectErrors({
        {L"=Chiinv(0,3)", kCellErrorNum},
        {L"=Gammainv(1,2,3)", kCellErrorNum},
        {L"=Norminv(0,5,2)", kCellErrorNum},
        {L"=Norminv(1,5,2)", kCellErrorNum},
        {L"=Loginv(1,1,2)", kCellErrorNum},
        {L"=Normsinv(0)", kCellErrorNum},
        {L"=Normsinv(1)", kCellErrorNum},
    });
}

TEST_F(DistributionFunctionsTest, ArgumentsOutsideTheDomainGiveNum) {
    ExpectErrors({
        {L"=Betadist(0.5,0,3)", kCellErrorNum},
        {L"=Betadist(0.5,2,-1)", kCellErrorNum},
        {L"=Betadist(5,2,3,1,4)", kCellErrorNum},
        {L"=Betainv(1.5,2,3)", kCellErrorNum},
        {L"=Tdist(1,0.5,2)", kCellErrorNum},
        {L"=Tdist(1,5,3)", kCellErrorNum},
        {L"=Tdist(1,5,1.5)", kCellErrorNum},
        {L"=Tinv(0,5)", kCellErrorNum},
        {L"=Tinv(0.5,0.9)", kCellErrorNum},
        {L"=Fdist(-1,3,4)", kCellErrorNum},
        {L"=Fdist(1,1e10,4)", kCellErrorNum},
        {L"=Fdist(1,3,0.5)", kCellErrorNum},
        {L"=Finv(0,3,4)", kCellErrorNum},
        {L"=Finv(0.5,1.5,0.9)", kCellErrorNum},
        {L"=Chidist(-1,3)", kCellErrorNum},
        {L"=Chidist(1,0.5)", kCellErrorNum},
        {L"=Chidist(1,1e10)", kCellErrorNum},
        {L"=Chiinv(1.1,3)", kCellErrorNum},
        {L"=Normdist(1,0,0,TRUE)", kCellErrorNum},
        {L"=Norminv(0.5,0,-1)", kCellErrorNum},
        {L"=Normsinv(-0.1)", kCellErrorNum},
        {L"=Lognormdist(0,0,1)", kCellErrorNum},
        {L"=Lognormdist(1,0,0)", kCellErrorNum},
        {L"=Loginv(0.5,0,0)", kCellErrorNum},
        {L"=Standardize(1,0,0)", kCellErrorNum},
        {L"=Confidence(0,1,10)", kCellErrorNum},
        {L"=Confidence(1,1,10)", kCellErrorNum},
        {L"=Confidence(0.05,1,0.9)", kCellErrorNum},
        {L"=Gammadist(-1,2,3,TRUE)", kCellErrorNum},
        {L"=Gammadist(1,0,3,TRUE)", kCellErrorNum},
        {L"=Gammainv(0.5,2,0)", kCellErrorNum},
        {L"=Gammaln(0)", kCellErrorNum},
        {L"=Gammaln(-2)", kCellErrorNum},
        {L"=Expondist(-1,2,TRUE)", kCellErrorNum},
        {L"=Expondist(1,0,TRUE)", kCellErrorNum},
        {L"=Weibull(1,0,2,TRUE)", kCellErrorNum},
        {L"=Binomdist(11,10,0.5,TRUE)", kCellErrorNum},
        {L"=Binomdist(-1,10,0.5,TRUE)", kCellErrorNum},
        {L"=Binomdist(1,10,1.5,TRUE)", kCellErrorNum},
        {L"=Critbinom(-1,0.5,0.5)", kCellErrorNum},
        {L"=Critbinom(10,0.5,1.5)", kCellErrorNum},
        {L"=Negbinomdist(0,1,0.5)", kCellErrorNum},
        {L"=Negbinomdist(2,3,-0.5)", kCellErrorNum},
        {L"=Hypgeomdist(5,4,8,20)", kCellErrorNum},
        {L"=Hypgeomdist(1,4,8,7)", kCellErrorNum},
        {L"=Hypgeomdist(0,10,15,20)", kCellErrorNum},  // at least 5 successes in the sample
        {L"=Poisson(-1,1,TRUE)", kCellErrorNum},
        {L"=Poisson(1,0,TRUE)", kCellErrorNum},
        // Non-finite results show #NUM! at the end of the formula.
        {L"=Fisher(1)", kCellErrorNum},
        {L"=Fisher(2)", kCellErrorNum},
        {L"=Negbinomdist(-3,5,0.5)", kCellErrorNum},
    });
}

TEST_F(DistributionFunctionsTest, RulesOfTheArguments) {
    // A pending error comes before the domain test.
    ExpectErrors({
        {L"=Normdist(1/0,0,-1,TRUE)", kCellErrorDiv0},
        {L"=Betadist(0.5,2,3,\"x\")", kCellErrorValue},
        {L"=Tdist(NA(),5,2)", kCellErrorNA},
        {L"=Poisson(P2,1,TRUE)", kCellErrorDiv0},
    });
    ExpectNumbers({
        // A cumulative flag of 0.5 is truncated: the density.
        {L"=Normdist(1,0,1,0.5)", 0.24197072451914337},
        // Any other non-zero number is cumulative.
        {L"=Gammadist(3,1,1,0.5)", 0.950212931632136},
        // A negative x gives the value for |x| (other spreadsheets refuse it).
        {L"=Tdist(-1,5,2)", 0.3632174676491226},
        // Texts are read as numbers; Betadist's bounds default to 0 and 1.
        {L"=Betadist(\"0.5\",2,3)", 0.6875},
        {L"=Betadist(0.5,2,3,0)", 0.6875},
    }, 1e-12);
    ExpectNumbers({
        {L"=Chidist(0,3)", 1},
        {L"=Betadist(1,2,3,1,4)", 0},
        {L"=Betadist(4,2,3,1,4)", 1},
    }, 0);
}

TEST_F(DistributionFunctionsTest, ZtestFtestAndChitest) {
    ExpectNumbers({
        {L"=Ztest(A1:A10,4)", 0.058592543599069024},
        {L"=Ztest(A1:A10,4,2)", 0.008853032903683312},
        {L"=Ztest(A1:A10,6)", 0.6992459327797051},
        {L"=Ztest(A1:A10,5.5,1)", 0.5},
        // Texts in the range are skipped.
        {L"=Ztest(O1:O3,5)", 0.15865525393145705},
        {L"=Ftest(A1:A10,B1:B2)", 0.7045376637791209},
        {L"=Ftest(B1:B2,A1:A10)", 0.7045376637791209},
        {L"=Ftest(A1:A10,I1:I10)", 1},
        {L"=Ftest(A1:A10,C1:E2)", 2.5582202036104438e-05},
        {L"=Ftest(A1:A10,O1:O3)", 0.6969388493160568},
        // Observed against expected: the squares are divided by the expected
        // numbers, and a single row or column has one degree of freedom fewer
        // than it has cells.
        {L"=Chitest(C1:E2,C4:E5)", 0.0003081920170083089},
        {L"=Chitest(C4:E5,C1:E2)", 0.00010697099923975253},
        {L"=Chitest(C7:E7,C8:E8)", 0.6872892787909722},
        {L"=Chitest(M1:M3,N1:N3)", 0.10539922456186434},
    });
    ExpectErrors({
        // An error value in the range.
        {L"=Ztest(P1:P3,1)", kCellErrorDiv0},
        // A first argument that is no reference (other spreadsheets give
        // #DIV/0!), and an empty range.
        {L"=Ztest(5,1)", kCellErrorNA},
        {L"=Ztest(Z50:Z60,1)", kCellErrorNA},
        {L"=Ftest(A1:A10,P1:P3)", kCellErrorDiv0},
        // An argument that is no reference, and a range of one number: the
        // count test gives #DIV/0! (other spreadsheets give #VALUE!).
        {L"=Ftest(A1:A10,5)", kCellErrorDiv0},
        {L"=Ftest(5,A1:A10)", kCellErrorDiv0},
        {L"=Ftest(A1,A1:A10)", kCellErrorDiv0},
        // An expected number of 0.
        {L"=Chitest(M1:M3,F1:F3)", kCellErrorDiv0},
        // Unequal counts, fewer numbers than cells, a number for a range.
        {L"=Chitest(A1:A2,M1:M3)", kCellErrorNA},
        {L"=Chitest(A1:A3,B1:B3)", kCellErrorNA},
        {L"=Chitest(A1:A3,5)", kCellErrorNA},
        {L"=Chitest(P1:P3,M1:M3)", kCellErrorNA},
        // A single cell has no degree of freedom.
        {L"=Chitest(A1,A2)", kCellErrorNum},
    });
}

TEST_F(DistributionFunctionsTest, Prob) {
    ExpectNumbers({
        {L"=Prob(F1:F4,G1:G4,2)", 0.1},
        {L"=Prob(F1:F4,G1:G4,1,3)", 0.8},
        // Ten times 0.1 adds up to 1 only within rounding.
        {L"=Prob(I1:I10,H1:H10,3,5)", 0.3},
        {L"=Prob(F1:F4,G1:G4,5,9)", 0},
    }, 1e-14);
    ExpectErrors({
        {L"=Prob(F1:F3,J1:J3,1)", kCellErrorNum},  // the sum is 0.9
        {L"=Prob(F1:F3,K1:K3,1)", kCellErrorNum},  // a probability of 0
        {L"=Prob(F1:F4,J1:J3,1)", kCellErrorNA},   // unequal counts
        {L"=Prob(F1:F4,5,1)", kCellErrorNA},
        {L"=Prob(F1:F2,P1:P3,1)", kCellErrorDiv0},
    });
}

// A number array that cannot be had leaves #NUM! and a stack as it was.
TEST_F(DistributionFunctionsTest, TestsWithoutMemoryForTheirArrays) {
    const struct {
        const wchar_t* text;
        int successes;
    } cases[] = {
        {L"=Ztest(A1:A10,4)", 0},
        {L"=Ftest(A1:A10,B1:B2)", 1},
        {L"=Chitest(C1:E2,C4:E5)", 0},
        {L"=Prob(F1:F4,G1:G4,2,3)", 1},
    };
    for (const auto& c : cases) {
        CellValue formula{};
        ASSERT_TRUE(CompileToFormulaValue(formula, kZ1, c.text));
        FormulaNode* node = formula.GetFormula();
        SetAllocationFailure(c.successes);
        FormulaNode::Evaluate(node, true);
        SetAllocationFailure(-1);
        EXPECT_EQ(node->cachedValue.type, kValueError) << Narrow(c.text);
        EXPECT_EQ(node->cachedValue.GetInt(), kCellErrorNum) << Narrow(c.text);
        EXPECT_EQ(ValueStackDepth(), 0) << Narrow(c.text);
        FormulaNode::Destroy(node);
        ClearError();
        // With memory again the same formula works.
        EXPECT_EQ(Eval(c.text).type, kValueNumber) << Narrow(c.text);
    }
}

// Searches that could not converge, or would have run for ever by unit
// steps, end at once; the whole set runs far below the test timeout.
TEST_F(DistributionFunctionsTest, SearchesAndSeriesAreBounded) {
    auto start = std::chrono::steady_clock::now();
    ExpectErrors({
        {L"=Norminv(0,1e300,1)", kCellErrorNum},
        {L"=Chiinv(0,1)", kCellErrorNum},
        {L"=Loginv(1,0,1)", kCellErrorNum},
        {L"=Gammainv(1,1,1)", kCellErrorNum},
    });
    ExpectNumbers({
        {L"=Norminv(0.5,1e15,1)", 1e15},
        {L"=Norminv(0.5,-1e300,1e-300)", -1e300},
        {L"=Critbinom(1e12,0.5,0.5)", 5e11},
    }, 1e-15);
    // Very large parameters either give a probability or #NUM!.
    const wchar_t* large[] = {
        L"=Chiinv(0.5,9e9)",   L"=Chidist(9e9,9e9)",        L"=Tinv(1e-300,1)",
        L"=Finv(1e-300,1,1)",  L"=Binomdist(5e14,1e15,0.5,TRUE)", L"=Gammainv(0.5,1e14,1)",
        L"=Betainv(0.5,1e14,1e14)", L"=Poisson(1e14,1e14,TRUE)",
    };
    for (const wchar_t* text : large) {
        CellValue v = Eval(text);
        bool probabilityOrNum = (v.type == kValueNumber && v.GetDouble() >= 0) ||
                                (v.type == kValueError && v.GetInt() == kCellErrorNum);
        EXPECT_TRUE(probabilityOrNum) << Narrow(text);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 30.0);
}

}  // namespace
