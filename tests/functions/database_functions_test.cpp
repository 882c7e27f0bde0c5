// The database functions, Sumif, Countif and Subtotal inside formulas:
// compiled from their text, run by the interpreter and read at the
// formula's end.
//
// Expected values marked "(Gnumeric)" were computed by Gnumeric's ssconvert
// from the same cells. Where this program defines a different result on
// purpose, the case says so.
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "formula/compiler.h"
#include "formula/evaluator_state.h"
#include "formula/interpreter.h"
#include "formula/recalc_chain.h"
#include "formula/value_stack.h"
#include "functions/database_functions.h"
#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "test_support.h"

namespace {

std::wstring Show(const CellValue& v) { return ShowCellValue(v); }

// Numbers (and "date n") agree when they are within 1e-12 of each other,
// relatively: Gnumeric computes in a wider type than double.
bool SameResult(const std::wstring& got, const std::wstring& expected) {
    if (got == expected) return true;
    const wchar_t* prefix = L"date ";
    bool gotDate = got.rfind(prefix, 0) == 0, expectedDate = expected.rfind(prefix, 0) == 0;
    if (gotDate != expectedDate) return false;
    const wchar_t* a = got.c_str() + (gotDate ? 5 : 0);
    const wchar_t* b = expected.c_str() + (expectedDate ? 5 : 0);
    wchar_t* endA = nullptr;
    wchar_t* endB = nullptr;
    double x = std::wcstod(a, &endA), y = std::wcstod(b, &endB);
    if (endA == a || endB == b || *endA || *endB) return false;
    return std::fabs(x - y) <= 1e-12 * std::max(std::fabs(x), std::fabs(y));
}

struct FormulaCase {
    const wchar_t* text;
    const wchar_t* expected;
};

// Where formulas are evaluated: Z50 of the first sheet.
constexpr CellPosition kAt{49, 25, 0};

class DatabaseFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        book = new Workbook;
        ASSERT_TRUE(book->InitNew(4));
        FillDatabase(book->sheets[0]);
        FillEdgeDatabase(book->sheets[1]);
        FillCountifRange(book->sheets[2]);
        FillSubtotalColumn(book->sheets[3]);
        baselineStrings_ = UsedStrings();
    }
    void TearDown() override {
        SetAllocationFailure(-1);
        EXPECT_EQ(UsedStrings(), baselineStrings_) << "pool references released";
        CutValueStackBackTo(ValueStackEnd());
        delete book;
        ResetProgramState();
    }

    // "B3" -> column 1, row 2.
    static void CellOf(const wchar_t* name, int32_t& column, int32_t& row) {
        column = 0;
        while (*name >= L'A' && *name <= L'Z') column = column * 26 + (*name++ - L'A' + 1);
        column -= 1;
        row = static_cast<int32_t>(std::wcstol(name, nullptr, 10)) - 1;
    }
    static void Put(Sheet* sheet, const wchar_t* name, const CellValue& value) {
        int32_t column, row;
        CellOf(name, column, row);
        Cell cell;
        cell.value = value;
        sheet->SetCell(column, row, cell);
    }
    static void Num(Sheet* s, const wchar_t* name, double v) {
        CellValue c{};
        c.SetNumber(v);
        Put(s, name, c);
    }
    static void Date(Sheet* s, const wchar_t* name, double v) {
        CellValue c{};
        c.SetDateTime(v);
        Put(s, name, c);
    }
    static void Text(Sheet* s, const wchar_t* name, const wchar_t* text) {
        CellValue c{};
        CellValue::SetString(c, text);
        Put(s, name, c);
    }
    static void Error(Sheet* s, const wchar_t* name, int32_t code) {
        CellValue c{};
        c.SetError(code);
        Put(s, name, c);
    }
    static void Logical(Sheet* s, const wchar_t* name, bool v) {
        CellValue c{};
        c.SetLogical(v);
        Put(s, name, c);
    }
    // A formula cell with the cached result it would have.
    static void Formula(Sheet* s, const wchar_t* name, const wchar_t* text, double cached) {
        int32_t column, row;
        CellOf(name, column, row);
        Cell cell;
        CellPosition at{static_cast<uint16_t>(row), static_cast<uint16_t>(column), static_cast<uint16_t>(s->index)};
        ASSERT_TRUE(CompileToFormulaValue(cell.value, at, text)) << Narrow(text);
        cell.value.GetFormula()->cachedValue.SetNumber(cached);
        s->SetCell(column, row, cell);
    }

    // Sheet1: the database A1:D7 (Name, Age, Dept, Start) and criteria
    // blocks beside it.
    static void FillDatabase(Sheet* s) {
        const wchar_t* names[] = {L"Ann", L"Bob", L"Cid", L"Dee", L"Eve", L"Fay"};
        const double ages[] = {30, 45, 28, 52, 35, 41};
        const wchar_t* depts[] = {L"Sales", L"IT", L"Sales", L"IT", L"HR", L"Sales"};
        Text(s, L"A1", L"Name");
        Text(s, L"B1", L"Age");
        Text(s, L"C1", L"Dept");
        Text(s, L"D1", L"Start");
        for (int i = 0; i < 6; ++i) {
            std::wstring row = std::to_wstring(i + 2);
            Text(s, (L"A" + row).c_str(), names[i]);
            Num(s, (L"B" + row).c_str(), ages[i]);
            Text(s, (L"C" + row).c_str(), depts[i]);
            Date(s, (L"D" + row).c_str(), 40000 + 100 * i);
        }
        // F1:F2 Dept = Sales.
        Text(s, L"F1", L"Dept");
        Text(s, L"F2", L"Sales");
        // H1:I3 Sales, or Age > 40 (OR across rows).
        Text(s, L"H1", L"Dept");
        Text(s, L"I1", L"Age");
        Text(s, L"H2", L"Sales");
        Text(s, L"I3", L">40");
        // K1:L2 Sales and Age > 29 (AND within a row).
        Text(s, L"K1", L"Dept");
        Text(s, L"L1", L"Age");
        Text(s, L"K2", L"Sales");
        Text(s, L"L2", L">29");
        // N1:O2 IT, and a second column whose header names no field.
        Text(s, L"N1", L"Dept");
        Text(s, L"O1", L"Nothing");
        Text(s, L"N2", L"IT");
        Text(s, L"O2", L"HR");
        // Q1:Q3 Age >= 45 or Age < 30.
        Text(s, L"Q1", L"Age");
        Text(s, L"Q2", L">=45");
        Text(s, L"Q3", L"<30");
        // S1:S2 Name <> Bob; T1:T2 Age > 5; X1:X2 Name Eve.
        Text(s, L"S1", L"Name");
        Text(s, L"S2", L"<>Bob");
        Text(s, L"T1", L"Age");
        Text(s, L"T2", L">5");
        Text(s, L"X1", L"Name");
        Text(s, L"X2", L"Eve");
        // V1:V3 a criteria header over two criteria cells of other types:
        // the number 52 and an error value.
        Text(s, L"V1", L"AGE");
        Num(s, L"V2", 52);
        Error(s, L"V3", kCellErrorNA);
        // Z1 holds the number 2.
        Num(s, L"Z1", 2);
        // AA1:AA2 Start before 2010-01-01 (a date text after the operator).
        Text(s, L"AA1", L"Start");
        Text(s, L"AA2", L"<1/1/2010");
    }

    // Sheet2: a database A1:C8 (Key, Val, Err) with a text and an empty Val,
    // a key holding the text =abc, an error value and row 6 never written.
    static void FillEdgeDatabase(Sheet* s) {
        Text(s, L"A1", L"Key");
        Text(s, L"B1", L"Val");
        Text(s, L"C1", L"Err");
        Text(s, L"A2", L"x");
        Num(s, L"B2", 10);
        Error(s, L"C2", kCellErrorDiv0);
        Text(s, L"A3", L"y");
        Text(s, L"B3", L"text");
        Text(s, L"A4", L"z");
        Text(s, L"A5", L"=abc");
        Num(s, L"B5", 7);
        Text(s, L"A7", L"w");
        Num(s, L"B7", 20);
        Text(s, L"A8", L"abc");
        Num(s, L"B8", 3);
        // Criteria: D Val > 5; F Key =abc; H two empty rows; J Key w;
        // L Key <> x; N Key x.
        Text(s, L"D1", L"Val");
        Text(s, L"D2", L">5");
        Text(s, L"F1", L"Key");
        Text(s, L"F2", L"=abc");
        Text(s, L"H1", L"Key");
        Text(s, L"J1", L"Key");
        Text(s, L"J2", L"w");
        Text(s, L"L1", L"Key");
        Text(s, L"L2", L"<>x");
        Text(s, L"N1", L"Key");
        Text(s, L"N2", L"x");
    }

    // Sheet3: A1:A11 values of every kind, B1:B11 10 to 110 (B3 a date),
    // C1 the text b*; row 10 never written.
    static void FillCountifRange(Sheet* s) {
        Num(s, L"A1", 1);
        Num(s, L"A2", 5);
        Date(s, L"A3", 5);
        Text(s, L"A4", L"apple");
        Text(s, L"A5", L"Avocado");
        Text(s, L"A6", L"banana");
        Text(s, L"A7", L"abc");
        Logical(s, L"A8", true);
        Error(s, L"A9", kCellErrorNA);
        Num(s, L"A11", 3);
        for (int i = 1; i <= 11; ++i) {
            if (i == 10) continue;
            std::wstring name = L"B" + std::to_wstring(i);
            if (i == 3)
                Date(s, name.c_str(), 1000);
            else
                Num(s, name.c_str(), 10.0 * i);
        }
        Text(s, L"C1", L"b*");
    }

    // Sheet4: A1:A10 3, 7, a Subtotal formula, a Sum formula, a text, TRUE,
    // a date, 1000, nothing, 500.
    static void FillSubtotalColumn(Sheet* s) {
        Num(s, L"A1", 3);
        Num(s, L"A2", 7);
        Formula(s, L"A3", L"=Subtotal(9, A1:A2)", 10);
        Formula(s, L"A4", L"=Sum(A1:A2)", 10);
        Text(s, L"A5", L"text");
        Logical(s, L"A6", true);
        Date(s, L"A7", 100);
        Num(s, L"A8", 1000);
        Num(s, L"A10", 500);
    }

    static int32_t UsedStrings() { return UsedStringSlots(); }

    static std::wstring Eval(const wchar_t* text, CellPosition at = kAt) { return EvalFormulaForTest(text, at); }
    static void Expect(const std::vector<FormulaCase>& cases, CellPosition at = kAt) {
        for (const FormulaCase& c : cases) {
            std::wstring got = Eval(c.text, at);
            EXPECT_TRUE(SameResult(got, c.expected)) << Narrow(c.text) << " gave " << Narrow(got) << ", expected "
                                                     << Narrow(c.expected);
        }
    }

    Workbook* book = nullptr;
    int32_t baselineStrings_ = 0;
};

// --- Database functions ----------------------------------------------------------------

TEST_F(DatabaseFunctionsTest, EachAggregateOverTheSelectedRecords) {
    // Dept = Sales selects Ann 30, Cid 28, Fay 41 (Gnumeric).
    Expect({
        {L"=Dsum(A1:D7, 2, F1:F2)", L"99"},
        {L"=Dsum(A1:D7, \"age\", F1:F2)", L"99"},
        {L"=Dcount(A1:D7, 2, F1:F2)", L"3"},
        {L"=Dcount(A1:D7, \"Name\", F1:F2)", L"0"},
        {L"=Dcounta(A1:D7, \"Name\", F1:F2)", L"3"},
        {L"=Daverage(A1:D7, 2, F1:F2)", L"33"},
        {L"=Dmin(A1:D7, 2, F1:F2)", L"28"},
        {L"=Dmax(A1:D7, 2, F1:F2)", L"41"},
        {L"=Dproduct(A1:D7, 2, F1:F2)", L"34440"},
        {L"=Dstdev(A1:D7, 2, F1:F2)", L"7"},
        {L"=Dvar(A1:D7, 2, F1:F2)", L"49"},
        {L"=Dstdevp(A1:D7, 2, F1:F2)", L"5.715476066494082229"},
        {L"=Dvarp(A1:D7, 2, F1:F2)", L"32.666666666666666668"},
        {L"=Dget(A1:D7, \"Age\", X1:X2)", L"35"},
        {L"=Dget(A1:D7, 1, X1:X2)", L"'Eve"},
        {L"=Dstdev(A1:D7, 2, T1:T2)", L"9.224966124599049171"},
        {L"=Dvarp(A1:D7, 2, Q1:Q3)", L"101.55555555555555555"},
    });
}

TEST_F(DatabaseFunctionsTest, CriteriaRowsCombineByOrAndConditionsByAnd) {
    Expect({
        // Sales, or Age > 40 (Gnumeric).
        {L"=Dsum(A1:D7, 2, H1:I3)", L"196"},
        // Sales and Age > 29 (Gnumeric).
        {L"=Dsum(A1:D7, 2, K1:L2)", L"71"},
        // Age >= 45 or Age < 30 (Gnumeric).
        {L"=Dsum(A1:D7, 2, Q1:Q3)", L"125"},
        // Name <> Bob (Gnumeric).
        {L"=Dcounta(A1:D7, 1, S1:S2)", L"5"},
        // Criteria cells that are no text compare for equality: 52 or #N/A.
        {L"=Dget(A1:D7, 1, V1:V3)", L"'Dee"},
        // The date text is read as a date: Ann and Bob started in 2009.
        {L"=Dcount(A1:D7, 4, AA1:AA2)", L"2"},
        {L"=Dsum(A1:D7, 2, AA1:AA2)", L"75"},
        // Only the first criteria column is used when the second one's
        // header names no field: Dept = IT alone (Gnumeric gives #NUM!).
        {L"=Dsum(A1:D7, 2, N1:O2)", L"97"},
        {L"=Dsum(A1:D7, 2, N1:N2)", L"97"},
        // A criteria range of the header alone selects nothing.
        {L"=Dcounta(A1:D7, 1, F1:F1)", L"0"},
        {L"=Dvarp(A1:D7, 2, F1:F1)", L"#DIV/0!"},
        // Dget with more than one record.
        {L"=Dget(A1:D7, 2, F1:F2)", L"#NUM!"},
        {L"=Dget(A1:D7, 2, K1:L2)", L"#NUM!"},
    });
}

TEST_F(DatabaseFunctionsTest, CriteriaTextsAndEmptyRows) {
    Expect({
        // The text >5 selects texts and empty values too: they order above
        // every number. Selected: x 10, y text, z empty, =abc 7, the row
        // never written, w 20.
        {L"=Dsum(Sheet2!A1:B8, \"Val\", Sheet2!D1:D2)", L"37"},
        {L"=Dcount(Sheet2!A1:B8, \"Val\", Sheet2!D1:D2)", L"3"},
        {L"=Dcounta(Sheet2!A1:B8, \"Key\", Sheet2!D1:D2)", L"5"},
        // A database criterion =abc is the whole text =abc, not "equal to
        // abc" (Gnumeric takes the row of abc, 3).
        {L"=Dget(Sheet2!A1:B8, \"Val\", Sheet2!F1:F2)", L"7"},
        // Criteria rows without conditions select nothing (in Gnumeric
        // they select every record).
        {L"=Dcounta(Sheet2!A1:B8, 1, Sheet2!H1:H3)", L"0"},
        // <>x: the empty record of the never written row is selected as well.
        {L"=Dcounta(Sheet2!A1:B8, \"Key\", Sheet2!L1:L2)", L"5"},
        {L"=Dget(Sheet2!A1:B8, \"Key\", Sheet2!L1:L2)", L"#NUM!"},
    });
}

TEST_F(DatabaseFunctionsTest, RecordsBelowARowNeverWrittenCount) {
    // Row 6 of Sheet2 was never written; the records below it (w 20, abc 3)
    // are still records.
    ASSERT_FALSE(book->sheets[1]->RowExists(5));
    Expect({
        {L"=Dget(Sheet2!A1:B8, \"Val\", Sheet2!J1:J2)", L"20"},
        {L"=Dsum(Sheet2!A1:B8, 2, Sheet2!D1:D2)", L"37"},
        {L"=Dcount(Sheet2!A1:B8, 2, Sheet2!L1:L2)", L"3"},
    });
    // A whole-column database: the rows below the table read as empty
    // records, which Sales and Eve do not select (Gnumeric).
    Expect({
        {L"=Dsum(A1:D65536, 2, F1:F2)", L"99"},
        {L"=Dget(A1:D65536, 2, X1:X2)", L"35"},
        {L"=Dcounta(A1:D65536, 1, T1:T2)", L"6"},
        {L"=Daverage(A1:D65536, 2, T1:T2)", L"38.5"},
        // Age > 5 selects the empty records as well: Dget sees thousands.
        {L"=Dget(A1:D65536, 1, T1:T2)", L"#NUM!"},
    });
}

TEST_F(DatabaseFunctionsTest, FieldByNumberOrByHeaderText) {
    Expect({
        // A column number outside the database is refused (Gnumeric gives
        // #NUM! for 0 and 0 for 5).
        {L"=Dsum(A1:D7, 0, F1:F2)", L"#VALUE!"},
        {L"=Dsum(A1:D7, 5, F1:F2)", L"#VALUE!"},
        {L"=Dsum(A1:D7, -1, F1:F2)", L"#VALUE!"},
        {L"=Daverage(A1:D7, 5, F1:F2)", L"#VALUE!"},
        {L"=Dget(A1:D7, 99, X1:X2)", L"#VALUE!"},
        {L"=Dsum(A1:D7, 4, F1:F2)", L"date 120700"},
        // 1.9999999 is column 2, as the whole-number pop rounds it.
        {L"=Dsum(A1:D7, 1.9999999, F1:F2)", L"99"},
        // A header text that names no column.
        {L"=Dsum(A1:D7, \"Salary\", F1:F2)", L"#VALUE!"},
        {L"=Dget(A1:D7, \"Salary\", X1:X2)", L"#VALUE!"},
        // The errors of the result step replace that #VALUE!.
        {L"=Daverage(A1:D7, \"Salary\", F1:F2)", L"#DIV/0!"},
        // A reference to a number is read as a header text, "2" (Gnumeric
        // takes it as column 2).
        {L"=Dsum(A1:D7, Z1, F1:F2)", L"#VALUE!"},
        // An error as the field is the result.
        {L"=Dsum(A1:D7, NA(), F1:F2)", L"#N/A"},
    });
}

TEST_F(DatabaseFunctionsTest, DatesErrorsAndTooFewValues) {
    Expect({
        // Date-time fields (Gnumeric, without the date marking).
        {L"=Dcount(A1:D7, 4, F1:F2)", L"3"},
        {L"=Dsum(A1:D7, \"Start\", F1:F2)", L"date 120700"},
        {L"=Dmin(A1:D7, \"Start\", F1:F2)", L"date 40000"},
        {L"=Dmax(A1:D7, 4, F1:F2)", L"date 40500"},
        {L"=Daverage(A1:D7, 4, F1:F2)", L"date 40233.333333333333332"},
        {L"=Dcounta(A1:D7, 4, F1:F2)", L"3"},
        // Dproduct multiplies numbers only: no date is one, which leaves 1.
        {L"=Dproduct(A1:D7, 4, F1:F2)", L"1"},
        // Dmin and Dmax without values.
        {L"=Dmin(A1:D7, 1, F1:F2)", L"0"},
        {L"=Dmax(A1:D7, 2, F1:F1)", L"0"},
        // One record: no sample deviation (Gnumeric gives #NUM!), a
        // population deviation of 0 (Gnumeric).
        {L"=Dstdev(A1:D7, 2, X1:X2)", L"#DIV/0!"},
        {L"=Dvar(A1:D7, 2, X1:X2)", L"#DIV/0!"},
        {L"=Dstdevp(A1:D7, 2, X1:X2)", L"0"},
        {L"=Dvarp(A1:D7, 2, X1:X2)", L"0"},
        {L"=Daverage(A1:D7, 1, F1:F2)", L"#DIV/0!"},
        // An error value in a selected field cell is the result; Dcounta
        // counts it and Dget hands it out.
        {L"=Dsum(Sheet2!A1:C8, 3, Sheet2!D1:D2)", L"#DIV/0!"},
        {L"=Dmax(Sheet2!A1:C8, 3, Sheet2!D1:D2)", L"#DIV/0!"},
        {L"=Dcount(Sheet2!A1:C8, 3, Sheet2!D1:D2)", L"0"},
        {L"=Dcounta(Sheet2!A1:C8, 3, Sheet2!D1:D2)", L"1"},
        {L"=Dget(Sheet2!A1:C8, 3, Sheet2!N1:N2)", L"#DIV/0!"},
        {L"=Dsum(Sheet2!A1:C8, 3, Sheet2!J1:J2)", L"0"},
    });
}

TEST_F(DatabaseFunctionsTest, ArgumentsThatAreNoReferences) {
    Expect({
        {L"=Dsum(1, 2, F1:F2)", L"#VALUE!"},
        {L"=Dsum(A1:D7, 2, 5)", L"#VALUE!"},
        {L"=Dcount(\"A1:D7\", 2, F1:F2)", L"#VALUE!"},
        {L"=Dsum(A1:D7, NA(), \"F1:F2\")", L"#VALUE!"},
        {L"=Sumif(1, \">0\")", L"#VALUE!"},
        {L"=Sumif(A1:A3, \">0\", 7)", L"#VALUE!"},
        {L"=Countif(\"A1\", 1)", L"#VALUE!"},
    });
}

TEST_F(DatabaseFunctionsTest, DatabaseFunctionsSurviveRunningOutOfMemory) {
    // Whatever allocation fails, the result is the sum or #VALUE!, and
    // nothing is left referenced.
    CellValue formula{};
    ASSERT_TRUE(CompileToFormulaValue(formula, kAt, L"=Dsum(A1:D7, 2, Q1:Q3) + Dcounta(A1:D7, 1, H1:I3)"));
    FormulaNode* node = formula.GetFormula();
    const int32_t strings = UsedStrings();
    bool sawFailure = false, sawSuccess = false;
    for (int32_t allowed = 0; allowed < 40 && !sawSuccess; ++allowed) {
        SetAllocationFailure(allowed);
        FormulaNode::Evaluate(node, true);
        SetAllocationFailure(-1);
        std::wstring shown = Show(node->cachedValue);
        if (shown == L"#VALUE!") {
            sawFailure = true;
        } else {
            EXPECT_EQ(shown, L"130") << "after " << allowed << " allocations";
            sawSuccess = true;
        }
        ClearError();
        EXPECT_EQ(UsedStrings(), strings) << "after " << allowed << " allocations";
    }
    EXPECT_TRUE(sawFailure);
    EXPECT_TRUE(sawSuccess);
    FormulaNode::Destroy(node);
}

// --- Sumif and Countif ---------------------------------------------------------------------

TEST_F(DatabaseFunctionsTest, CountifTestsCellsOfTheCriterionsType) {
    constexpr CellPosition at{49, 25, 2};
    Expect(
        {
            // (Gnumeric)
            {L"=Countif(A1:A11, \">2\")", L"2"},
            {L"=Countif(A1:A11, \"5\")", L"1"},
            {L"=Countif(A1:A11, \"a*\")", L"3"},
            {L"=Countif(A1:A11, \"?pple\")", L"1"},
            {L"=Countif(A1:A11, \"=abc\")", L"1"},
            {L"=Countif(A1:A11, \"ABC\")", L"1"},
            {L"=Countif(A1:A11, TRUE)", L"1"},
            {L"=Countif(A1:A11, C1)", L"1"},
            // The number 5 does not count the date-time 5 in A3.
            {L"=Countif(A1:A11, 5)", L"1"},
            {L"=Countif(A3, 5)", L"0"},
            {L"=Countif(A2:A3, Date(1900, 1, 4))", L"1"},
            {L"=Countif(A3, Date(1900, 1, 4))", L"1"},
            {L"=Countif(A1:A11, \"1/4/1900\")", L"1"},
            {L"=Countif(A1:A11, \">=1/4/1900\")", L"1"},
            // <> counts only cells of the criterion's type: 1 and 3
            // (Gnumeric gives #N/A, from the error in A9).
            {L"=Countif(A1:A11, \"<>5\")", L"2"},
            {L"=Countif(A1:A11, \"<=3\")", L"2"},
            {L"=Countif(A1:A11, \">=b\")", L"1"},
            {L"=Countif(A1:A11, \"<Avocado\")", L"2"},
            // An error is never counted.
            {L"=Countif(A1:A11, NA())", L"0"},
            // The empty criterion counts empty cells, no further than the
            // sheet's last row (row 11 here), so A20 is not reached.
            {L"=Countif(A1:A20, \"\")", L"1"},
            {L"=Countif(A1:A20, \"=\")", L"1"},
            {L"=Countif(A1:A20, Z99)", L"1"},
            {L"=Countif(A1:A65536, \">2\")", L"2"},
        },
        at);
}

TEST_F(DatabaseFunctionsTest, SumifAddsTheCellsAtTheSameOffset) {
    constexpr CellPosition at{49, 25, 2};
    Expect(
        {
            // (Gnumeric)
            {L"=Sumif(A1:A11, \">2\", B1:B11)", L"130"},
            {L"=Sumif(A1:A2, \">0\")", L"6"},
            {L"=Sumif(A1:A11, TRUE, B1:B11)", L"80"},
            {L"=Sumif(B1:B11, \">85\", A1:A11)", L"#N/A"},
            {L"=Sumif(A1:A65536, \">2\", B1:B65536)", L"130"},
            // The sum range's own size plays no part (Gnumeric: #VALUE!).
            {L"=Sumif(A1:A11, \"a*\", B1:B1)", L"160"},
            {L"=Sumif(A1:A11, \"<4\", B2)", L"20"},
            // A date in the sum makes a date-time.
            {L"=Sumif(A1:A11, 1, B3)", L"date 1000"},
            {L"=Sumif(A1:A11, \"<=5\", B2:B12)", L"date 1020"},
            // Texts and logical values in the sum range add nothing; the
            // date-time 5 beside 20 does.
            {L"=Sumif(B1:B11, \"<75\", A2:A12)", L"date 10"},
            {L"=Sumif(A1:A11, \"b*\", A1:A11)", L"0"},
        },
        at);
}

TEST_F(DatabaseFunctionsTest, SumifReadsNoFurtherThanTheSheetsLastRow) {
    // With D25 written, row 25 is the last row of Sheet3: of A1:A30 the
    // empty cells A10 and A12:A25 are tested, A26:A30 are not.
    Sheet* s = book->sheets[2];
    Num(s, L"D25", 1);
    constexpr CellPosition at{49, 25, 2};
    Expect({{L"=Countif(A1:A30, \"\")", L"15"}, {L"=Sumif(A1:A30, \"\", D1:D30)", L"1"}}, at);
}

// --- Subtotal --------------------------------------------------------------------------------

TEST_F(DatabaseFunctionsTest, SubtotalLeavesOutNestedSubtotals) {
    // A1:A10 on Sheet4: the Subtotal formula in A3 is left out, the Sum
    // formula in A4 counts; the date, text and TRUE count for CountA only.
    // Numbers 3, 7, 10, 1000, 500 (Gnumeric from those numbers).
    constexpr CellPosition at{49, 25, 3};
    Expect(
        {
            {L"=Subtotal(9, A1:A10)", L"1520"},
            {L"=Subtotal(2, A1:A10)", L"5"},
            {L"=Subtotal(3, A1:A10)", L"8"},
            {L"=Subtotal(7, A1:A10)", L"443.86878691793591806"},
        },
        at);
}

TEST_F(DatabaseFunctionsTest, SubtotalLeavesOutRowsTheAutoFilterHides) {
    Sheet* s = book->sheets[3];
    s->SetRowHidden(7, true);  // A8, 1000: inside the filter's range
    s->SetRowHidden(9, true);  // A10, 500: below it
    constexpr CellPosition at{49, 25, 3};
    // Without a filter hidden rows count.
    Expect({{L"=Subtotal(9, A1:A10)", L"1520"}}, at);

    ASSERT_TRUE(s->autoFilter.Create(CellRange{0, 0, 8, 3}));  // A1:D9, heading row included
    // Numbers 3, 7, 10, 500 (Gnumeric from those numbers).
    Expect(
        {
            {L"=Subtotal(1, A1:A10)", L"130"},
            {L"=Subtotal(2, A1:A10)", L"4"},
            {L"=Subtotal(3, A1:A10)", L"7"},
            {L"=Subtotal(4, A1:A10)", L"500"},
            {L"=Subtotal(5, A1:A10)", L"3"},
            {L"=Subtotal(6, A1:A10)", L"105000"},
            {L"=Subtotal(7, A1:A10)", L"246.68333277030831187"},
            {L"=Subtotal(8, A1:A10)", L"213.63403286929730195"},
            {L"=Subtotal(9, A1:A10)", L"520"},
            {L"=Subtotal(10, A1:A10)", L"60852.666666666666668"},
            {L"=Subtotal(11, A1:A10)", L"45639.5"},
            // Other functions still see the hidden row.
            {L"=Sum(A1:A10)", L"date 1630"},
        },
        at);
    // The heading row belongs to the filter's range.
    s->SetRowHidden(0, true);
    Expect({{L"=Subtotal(9, A1:A10)", L"517"}}, at);
    // A filter on another sheet hides nothing here.
    s->autoFilter.Clear();
    ASSERT_TRUE(book->sheets[0]->autoFilter.Create(CellRange{0, 0, 8, 3}));
    Expect({{L"=Subtotal(9, A1:A10)", L"1520"}}, at);
}

TEST_F(DatabaseFunctionsTest, SubtotalFunctionNumbersAndSingleValues) {
    Expect({
        // (Gnumeric)
        {L"=Subtotal(4, 3, 7)", L"7"},
        {L"=Subtotal(9.9, 1, 2)", L"3"},
        {L"=Subtotal(8, 5)", L"0"},
        {L"=Subtotal(7, 5)", L"#DIV/0!"},
        {L"=Subtotal(10, 1000000001, 1000000002, 1000000003)", L"1"},
        {L"=Subtotal(7, 0.1, 0.1, 0.1)", L"0"},
        {L"=Subtotal(11, 1e15 + 1, 1e15 + 2, 1e15 + 3, 1e15 + 4)", L"1.25"},
        // Function numbers outside 1-11 (Gnumeric: #NUM!).
        {L"=Subtotal(12, 1)", L"#VALUE!"},
        {L"=Subtotal(0, 1)", L"#VALUE!"},
        {L"=Subtotal(-1.5, 1)", L"#VALUE!"},
        {L"=Subtotal(\"x\", 1)", L"#VALUE!"},
        // Texts and logical values given directly are dropped.
        {L"=Subtotal(9, 1, \"2\", TRUE)", L"1"},
        {L"=Subtotal(3, 1, \"x\", TRUE)", L"1"},
        // Errors, in ranges or given directly, are the result; the last
        // met (the leftmost) wins, before the function number is looked at.
        {L"=Subtotal(9, 1, 1/0)", L"#DIV/0!"},
        {L"=Subtotal(9, NA(), 1/0)", L"#N/A"},
        {L"=Subtotal(12, Sheet3!A1:A11)", L"#N/A"},
        // Nothing to aggregate.
        {L"=Subtotal(1, Y1:Y5)", L"#DIV/0!"},
        {L"=Subtotal(4, Y1:Y5)", L"0"},
        {L"=Subtotal(5, Y1:Y5)", L"0"},
        {L"=Subtotal(6, Y1:Y5)", L"0"},
        {L"=Subtotal(9, Y1:Y5)", L"0"},
        {L"=Subtotal(11, Y1:Y5)", L"#DIV/0!"},
        // Over several sheets.
        {L"=Subtotal(9, Sheet1:Sheet4!A1)", L"4"},
    });
}

}  // namespace
