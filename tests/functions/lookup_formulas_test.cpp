// The information, reference and lookup functions inside formulas: compiled
// from their text, run by the interpreter and read at the formula's end.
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
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "test_support.h"

namespace {


struct FormulaCase {
    const wchar_t* text;
    const wchar_t* expected;
};

// Where formulas are evaluated unless a test says otherwise: C5 of Sheet1.
constexpr CellPosition kC5{4, 2, 0};

class LookupFormulasTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        book = new Workbook;
        ASSERT_TRUE(book->InitNew(2));
        Sheet* s = book->sheets[0];
        // A1:B3 1 one, 2 two, 3 three; C1:D4 apple 1, Banana 2, blueberry 3,
        // cherry 4; E1 a date; G1:G3 1, 3, 5; H1 1 and H2 the empty text;
        // B7 77; Sheet2!B2 second.
        for (int r = 0; r < 3; ++r) SetNumber(s, 0, r, r + 1);
        SetText(s, 1, 0, L"one");
        SetText(s, 1, 1, L"two");
        SetText(s, 1, 2, L"three");
        const wchar_t* fruit[] = {L"apple", L"Banana", L"blueberry", L"cherry"};
        for (int r = 0; r < 4; ++r) {
            SetText(s, 2, r, fruit[r]);
            SetNumber(s, 3, r, r + 1);
        }
        Cell date;
        date.value.SetDateTime(36526);
        s->SetCell(4, 0, date);
        for (int r = 0; r < 3; ++r) SetNumber(s, 6, r, 2 * r + 1);
        SetNumber(s, 7, 0, 1);
        SetText(s, 7, 1, L"");
        SetNumber(s, 1, 6, 77);
        SetText(book->sheets[1], 1, 1, L"second");
        baselineStrings_ = UsedStrings();
    }
    void TearDown() override {
        EXPECT_EQ(UsedStrings(), baselineStrings_) << "pool references released";
        CutValueStackBackTo(ValueStackEnd());
        delete book;
        ResetProgramState();
    }

    static void SetNumber(Sheet* sheet, int32_t column, int32_t row, double v) {
        Cell cell;
        cell.value.SetNumber(v);
        sheet->SetCell(column, row, cell);
    }
    static void SetText(Sheet* sheet, int32_t column, int32_t row, const wchar_t* text) {
        Cell cell;
        CellValue::SetString(cell.value, text);
        sheet->SetCell(column, row, cell);
    }
    static int32_t UsedStrings() { return UsedStringSlots(); }

    static std::wstring Eval(const wchar_t* text, CellPosition at = kC5) { return EvalFormulaForTest(text, at); }
    static void Expect(const std::vector<FormulaCase>& cases, CellPosition at = kC5) {
        for (const FormulaCase& c : cases) EXPECT_EQ(Eval(c.text, at), c.expected) << Narrow(c.text);
    }

    Workbook* book = nullptr;
    int32_t baselineStrings_ = 0;
};

TEST_F(LookupFormulasTest, InformationFunctions) {
    Expect({
        {L"=IsNumber(A1)", L"TRUE"},
        // A date is no number here (other spreadsheets say TRUE).
        {L"=IsNumber(E1)", L"FALSE"},
        {L"=IsText(B1)", L"TRUE"},
        {L"=IsNonText(A1)", L"TRUE"},
        {L"=IsBlank(Z99)", L"TRUE"},
        {L"=IsBlank(H2)", L"FALSE"},
        {L"=IsLogical(1=1)", L"TRUE"},
        {L"=IsError(1/0)", L"TRUE"},
        {L"=IsErr(NA())", L"FALSE"},
        {L"=IsNA(VLookup(9, A1:B3, 2, FALSE))", L"TRUE"},
        {L"=IsRef(A1)", L"TRUE"},
        {L"=IsRef(A1:B2)", L"TRUE"},
        {L"=IsRef(Offset(A1, 1, 1))", L"TRUE"},
        {L"=IsRef(1)", L"FALSE"},
        // N sees the reference, not the number in it (other spreadsheets give 1).
        {L"=N(A1)", L"0"},
        {L"=N(TRUE)", L"1"},
        {L"=N(1/0)", L"7"},
        {L"=Type(TRUE)", L"4"},
        {L"=Type(\"x\")", L"2"},
        {L"=Type(1/0)", L"16"},
        {L"=Type(A1)", L"0"},
        {L"=NA()", L"#N/A"},
    });
}

TEST_F(LookupFormulasTest, ReferenceFunctions) {
    Expect({
        {L"=Row()", L"5"},
        {L"=Column()", L"3"},
        {L"=Column(C1:D2)", L"3"},
        {L"=Row(B7)", L"7"},
        {L"=Rows(A1:C4)", L"4"},
        {L"=Columns(A1:C4)", L"3"},
        {L"=Rows(7)", L"#VALUE!"},
        // One number, one empty text and two empty cells.
        {L"=Countblank(H1:H4)", L"3"},
        {L"=Index(A1:C3, 2, 3)", L"'Banana"},
        {L"=Index(A1:C3, 0, 1)", L"#REF!"},
        {L"=Index(A1:C3, 1, 1, 2)", L"#N/A"},
        {L"=Row(Index(A1:C3, 2, 3))", L"2"},
        {L"=Column(Index(A1:C3, 2, 3))", L"3"},
        {L"=Offset(A1, 1, 1)", L"'two"},
        {L"=Offset(A1, 0, -1)", L"#REF!"},
        {L"=Offset(A1, -1, 0)", L"#REF!"},
        {L"=Rows(Offset(A1:B2, 1, 0, 3))", L"3"},
        {L"=Row(Offset(A1:B2, 1, 0, 3))", L"2"},
        {L"=Columns(Offset(A1, 0, 0, 1, 4))", L"4"},
        {L"=Offset(Index(A1:C3, 1, 1), 2, 0)", L"3"},
        {L"=Indirect(\"B2\")", L"'two"},
        {L"=Indirect(\"A\"&\"3\")", L"3"},
        {L"=Indirect(\"Sheet2!B2\")", L"'second"},
        {L"=Row(Indirect(\"B7\"))", L"7"},
        {L"=Indirect(\"B2\", FALSE)", L"#N/A"},
        {L"=Indirect(\"nothing here\")", L"#REF!"},
    });
}

TEST_F(LookupFormulasTest, IndirectInAFormulaOfAnotherSheet) {
    // The first sheet is active; the formula lives on the second, so B2 is
    // the second sheet's.
    book->SetActiveSheet(book->sheets[0]);
    EXPECT_EQ(Eval(L"=Indirect(\"B2\")", CellPosition{0, 0, 1}), L"'second");
    EXPECT_EQ(Eval(L"=Indirect(\"Sheet1!B2\")", CellPosition{0, 0, 1}), L"'two");
}

TEST_F(LookupFormulasTest, LookupFunctions) {
    Expect({
        {L"=VLookup(2, A1:B3, 2)", L"'two"},
        {L"=VLookup(2.5, A1:B3, 2)", L"'two"},
        {L"=VLookup(0, A1:B3, 2)", L"#N/A"},
        {L"=VLookup(2, A1:B3, 3)", L"#REF!"},
        {L"=VLookup(2, A1:B3, 0)", L"#VALUE!"},
        {L"=VLookup(2.5, A1:B3, 2, FALSE)", L"#N/A"},
        {L"=VLookup(\"b*\", C1:D4, 2, FALSE)", L"2"},
        {L"=VLookup(\"?LUE*\", C1:D4, 2, FALSE)", L"3"},
        {L"=VLookup(A3, A1:B3, 2, FALSE)", L"'three"},
        {L"=VLookup(E1, E1:F1, 1, FALSE)", L"date 36526"},
        {L"=HLookup(\"banana\", C2:D3, 2, FALSE)", L"'blueberry"},
        {L"=HLookup(2, A1:B3, 3)", L"3"},
        {L"=Match(3, G1:G3)", L"2"},
        {L"=Match(4, G1:G3)", L"2"},
        {L"=Match(4, G1:G3, 0)", L"#N/A"},
        {L"=Match(0, G1:G3)", L"#N/A"},
        {L"=Match(\"b*\", C1:C4, 0)", L"2"},
        {L"=Lookup(4, G1:G3, B1:B3)", L"'two"},
        {L"=Lookup(\"BLUEBERRY\", C1:C4, A1:D1)", L"'apple"},
        {L"=Index(B1:B3, Match(\"c*\", C1:C4, 0) - 1, 1)", L"'three"},
    });
}

TEST_F(LookupFormulasTest, AnErrorToLookUpIsTheResult) {
    // Looked for as a value, an error would order after every number and
    // find the last row.
    Expect({
        {L"=VLookup(1/0, A1:B3, 2)", L"#DIV/0!"},
        {L"=HLookup(NA(), A1:B3, 2)", L"#N/A"},
        {L"=Match(1/0, G1:G3)", L"#DIV/0!"},
        {L"=Lookup(1/0, G1:G3, B1:B3)", L"#DIV/0!"},
        // The lookup value is the leftmost argument: its error wins.
        {L"=VLookup(1/0, A1:B3, NA())", L"#DIV/0!"},
    });
}

}  // namespace
