/*
 * Runs each worksheet handler the way a compiled formula would: arguments go onto the global value
 * stack, the handler is called directly, and its one result is popped and compared as text. An Arg
 * describes an argument, MakeValue turns it into a CellValue, Call drives the stack and Render
 * gives the text, so an expected value shows the type of a result as well as its content. The
 * fixture owns a workbook of two sheets and sets the evaluator's position, which the handlers read
 * as the place of the formula. Cells have to be filled before a case runs, because arguments are
 * references into that workbook.
 */
#include "functions/lookup_functions.h"

#include <cstdio>
#include <initializer_list>
#include <string>

#include "formula/builtin_table.h"
#include "formula/compiler.h"
#include "formula/evaluator_state.h"
#include "formula/recalc_chain.h"
#include "formula/value_stack.h"
#include "model/cell_ref.h"
#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "test_support.h"

namespace {

// One argument as a compiled formula would push it. Texts and references
// are made only when pushed, so that the pool count taken before a call
// sees none of them.
struct Arg {
    // The kind decides which of the fields below MakeValue reads: number for the numeric kinds,
    // logicals and errors, text for texts and both reference kinds, and the book and sheet numbers
    // for kRef3D alone.
    enum Kind { kNumber, kDate, kInteger, kText, kLogical, kError, kEmpty, kRef, kRef3D } kind;
    // Integers and error codes travel through this double and are cast back to int32_t, which
    // loses nothing since a double holds every 32-bit integer exactly. For a logical, anything but
    // 0 is TRUE.
    double number = 0;
    std::wstring text;  // the text, or a reference as "A1" or "A1:B2"
    // Sheets are numbered from 0, so R3(L"A1", 1, 1) is A1 on the second sheet. MakeValue narrows
    // these three numbers to uint8_t, so they have to lie in 0 to 255.
    int book = 0;
    int firstSheet = 0;
    int lastSheet = 0;
};

Arg Make(Arg::Kind kind, double number = 0, const std::wstring& text = {}) {
    Arg a{};
    a.kind = kind;
    a.number = number;
    a.text = text;
    return a;
}
Arg N(double v) { return Make(Arg::kNumber, v); }
Arg D(double v) { return Make(Arg::kDate, v); }
Arg I(int32_t v) { return Make(Arg::kInteger, v); }
Arg S(const std::wstring& t) { return Make(Arg::kText, 0, t); }
Arg B(bool v) { return Make(Arg::kLogical, v ? 1.0 : 0.0); }
Arg E(int32_t code) { return Make(Arg::kError, code); }
Arg Blank() { return Make(Arg::kEmpty); }
// A plain reference: a CellRef for "B2", an AreaRef for "B2:C3" (also "B2:B2").
Arg R(const std::wstring& cells) { return Make(Arg::kRef, 0, cells); }
// A reference with sheets: CellRef3D or AreaRef3D.
Arg R3(const std::wstring& cells, int first, int last, int book = 0) {
    Arg a = Make(Arg::kRef3D, 0, cells);
    a.book = book;
    a.firstSheet = first;
    a.lastSheet = last;
    return a;
}

// A text that does not parse is reported through a non-fatal EXPECT, so the test goes on with
// whatever range ref then holds. Only the range is returned; a sheet part in the text would be
// dropped, which is why sheets are passed separately.
CellRange ParseRange(const std::wstring& text) {
    SheetRef ref{};
    EXPECT_TRUE(ParseReferenceText(text.c_str(), ref, nullptr)) << Narrow(text);
    return ref.range;
}

// For a text the value holds a string from the pool. Call pushes such a value and expects the pool
// count to be back to where it was afterwards, so a string made here must not outlive the call.
CellValue MakeValue(const Arg& a) {
    CellValue v{};
    switch (a.kind) {
        case Arg::kNumber: v.SetNumber(a.number); break;
        case Arg::kDate: v.SetDateTime(a.number); break;
        case Arg::kInteger: v.SetInteger(static_cast<int32_t>(a.number)); break;
        case Arg::kText: CellValue::SetString(v, a.text.c_str()); break;
        case Arg::kLogical: v.SetLogical(a.number != 0); break;
        case Arg::kError: v.SetError(static_cast<int32_t>(a.number)); break;
        case Arg::kEmpty: v.SetEmpty(); break;
        case Arg::kRef:
        case Arg::kRef3D: {
            CellRange range = ParseRange(a.text);
            // The colon, not the size of the range, chooses between cell and area. "A1:A1"
            // therefore stays an AreaRef of one cell, a case the type tests check separately from
            // "A1".
            bool cell = a.text.find(L':') == std::wstring::npos;
            auto b = static_cast<uint8_t>(a.book), f = static_cast<uint8_t>(a.firstSheet),
                 l = static_cast<uint8_t>(a.lastSheet);
            if (a.kind == Arg::kRef && cell) v.SetCellRef(range.FirstCell());
            if (a.kind == Arg::kRef && !cell) v.SetAreaRef(range);
            if (a.kind == Arg::kRef3D && cell) v.SetCellRef3D(b, f, l, range.FirstCell());
            if (a.kind == Arg::kRef3D && !cell) v.SetAreaRef3D(b, f, l, range);
            break;
        }
    }
    return v;
}

// A code without a name comes out as its number, for example "#99", so an unexpected code shows up
// in the failure message instead of passing for a known error.
std::wstring ErrorName(int32_t code) {
    switch (code) {
        case kCellErrorNull: return L"#NULL!";
        case kCellErrorDiv0: return L"#DIV/0!";
        case kCellErrorValue: return L"#VALUE!";
        case kCellErrorRef: return L"#REF!";
        case kCellErrorName: return L"#NAME?";
        case kCellErrorNum: return L"#NUM!";
        case kCellErrorNA: return L"#N/A";
        default: return L"#" + std::to_wstring(code);
    }
}

// A result as text: a String with a leading apostrophe, a Number in %.15g,
// a date-time as "date" and its serial, references as their cells with
// "sheet!" (and "[book]") for the 3-D forms.
std::wstring Render(const CellValue& v) {
    // The 15 digits keep large counts readable: 16646144 prints in full, where a plain %g would
    // give 1.66461e+07 and lose digits. A type with no case here becomes "<type n>", so a handler
    // answering with such a type fails its comparison even if the number in it is right.
    wchar_t buf[64];
    switch (v.type) {
        // The apostrophe keeps a text apart from a number or an error that looks the same: the
        // text 2 gives "'2", the number gives "2".
        case kValueString: return L"'" + std::wstring(CellValue::GetString(v));
        case kValueNumber: swprintf(buf, 64, L"%.15g", v.GetDouble()); return buf;
        case kValueDateTime: swprintf(buf, 64, L"date %.15g", v.GetDouble()); return buf;
        case kValueLogical: return v.GetInt() ? L"TRUE" : L"FALSE";
        case kValueError: return ErrorName(v.GetInt());
        case kValueEmpty: return L"<empty>";
        case kValueCellRef: v.GetCellRef().ToText(buf, 64, false); return L"cell " + std::wstring(buf);
        case kValueAreaRef: v.GetRange().ToText(buf, 64, false); return L"area " + std::wstring(buf);
        case kValueCellRef3D:
        case kValueAreaRef3D: {
            std::wstring text = v.type == kValueCellRef3D ? L"cell " : L"area ";
            // Book 0 is left out and a single sheet is written once. Book 2, sheets 0 to 1 and
            // C2:D3 give "area [2]0:1!C2:D3", while sheet 1 alone gives "area 1!B3".
            if (v.book != 0) text += L"[" + std::to_wstring(v.book) + L"]";
            text += std::to_wstring(v.firstSheet);
            if (v.lastSheet != v.firstSheet) text += L":" + std::to_wstring(v.lastSheet);
            if (v.type == kValueCellRef3D)
                v.GetCellRef().ToText(buf, 64, false);
            else
                CellRange{v.GetRange()}.ToText(buf, 64, false);
            return text + L"!" + buf;
        }
        default: return L"<type " + std::to_wstring(v.type) + L">";
    }
}

// Adds one for each occupied slot, however many references that slot has. Call compares two of
// these counts, so texts already held by cells cancel out.
int32_t StringsInUse() {
    int32_t used = 0;
    for (int32_t i = 0; i < g_stringPool->SlotCount(); ++i) used += g_stringPool->IsUsed(i) ? 1 : 0;
    return used;
}

class LookupFunctionsTest : public ::testing::Test {
protected:
    // Global state is reset before the workbook is made, so nothing from an earlier test reaches
    // this one. If InitNew fails, the fatal assertion ends SetUp and the test body is skipped, but
    // TearDown still runs and deletes the workbook. A CellPosition is row, column, sheet, counted
    // from 0: {4, 2, 0} is C5.
    void SetUp() override {
        ResetProgramState();
        g_evaluator = EvaluatorState{};
        ResetValueStack();
        book = new Workbook;
        ASSERT_TRUE(book->InitNew(2));
        InstallWorkbookLexerHooks();
        // Formulas run in C5 of the first sheet unless a test moves them.
        g_evaluator.currentPosition = CellPosition{4, 2, 0};
    }
    // The stack is cut back first, so values left by a test that stopped early go before the
    // workbook they may refer to. The program state is reset last, after the workbook is gone.
    void TearDown() override {
        CutValueStackBackTo(ValueStackEnd());
        delete book;
        ResetProgramState();
    }

    // Takes the sheet by its index and uses only the first cell of the reference text. A format
    // other than -1 together with Blank() makes a cell that exists but has no content, which
    // Countblank has to count as blank.
    void Put(int sheet, const wchar_t* at, const Arg& value, int16_t format = -1) {
        CellRef cell = ParseRange(at).FirstCell();
        Cell c;
        c.value = MakeValue(value);
        c.format = format;
        book->sheets[sheet]->SetCell(cell.column, cell.row, c);
    }
    void Put(const wchar_t* at, const Arg& value) { Put(0, at, value); }
    // A formula cell whose cached result is the given value.
    void PutFormula(const wchar_t* at, const wchar_t* formula, const Arg& cached) {
        CellRef cell = ParseRange(at).FirstCell();
        Cell c;
        CellPosition position{cell.row, cell.column, 0};
        // The formula is compiled but not calculated here; its result is the value given. A test
        // can thus give a result the formula would not have, as with =\"x\" and the result "from a
        // formula", to prove that a handler reads the cached value. A failed assertion leaves only
        // this helper, not the calling test.
        ASSERT_TRUE(CompileToFormulaValue(c.value, position, formula));
        c.value.GetFormula()->cachedValue = MakeValue(cached);
        book->sheets[0]->SetCell(cell.column, cell.row, c);
    }
    // Puts values down a column from a cell.
    void PutColumn(const wchar_t* top, std::initializer_list<Arg> values) {
        CellRef cell = ParseRange(top).FirstCell();
        for (const Arg& v : values) {
            Cell c;
            c.value = MakeValue(v);
            // The row moves on after each cell is written, so the first value lands in the given
            // cell itself. Three values from F1 fill F1, F2 and F3.
            book->sheets[0]->SetCell(cell.column, cell.row++, c);
        }
    }

    // Pushes the arguments in text order, runs the handler with their count
    // and pops its one result as text; with `read`, a reference result is
    // first read as the end of a formula reads it. Checks that exactly one
    // value came back, no error is left pending and no pool reference leaked.
    static std::wstring Call(BuiltinHandler handler, std::initializer_list<Arg> args, bool read = false) {
        int32_t before = StringsInUse();
        for (const Arg& a : args) PushValue(MakeValue(a));
        // Handlers tell an omitted optional argument from a given one by this count alone. Row
        // with a count of 0 answers for the formula's own cell, and Offset takes three to five
        // arguments.
        g_evaluator.argumentCount = static_cast<int32_t>(args.size());
        // Cleared so that an error left by an earlier call cannot decide this one's result; the
        // check after the handler expects it to be 0 again.
        g_evaluator.pendingError = 0;
        handler();
        // The depth is compared with 1, not with a depth measured beforehand, so the stack has to
        // be empty on entry. That is why each call ends by cutting the stack back. The checks are
        // non-fatal, so this clean-up also happens after a failure.
        EXPECT_EQ(ValueStackDepth(), 1) << "exactly one result";
        EXPECT_EQ(g_evaluator.pendingError, 0) << "no error left pending";
        // Replaces a reference on top of the stack by what its cell holds. Index over A1:C3 at row
        // 2, column 3 gives "cell 0!C2" without this step and "'c2" with it.
        if (read) DereferenceTop();
        CellValue result{};
        PopRawValue(result);
        std::wstring text = Render(result);
        // The text has been copied into a string of its own by now, so the pooled string can go.
        // It has to go before the count below, or a text result would look like a leak.
        CellValue::Release(result, false);
        CutValueStackBackTo(ValueStackEnd());
        EXPECT_EQ(StringsInUse(), before) << "pool references released";
        return text;
    }
    static std::wstring Read(BuiltinHandler handler, std::initializer_list<Arg> args) {
        return Call(handler, args, true);
    }

    // An initializer_list does not own its elements, so args is valid only while the caller's
    // braces live, which is until the CheckCases call ends. A Case copied and kept for later would
    // point at arguments that are gone.
    struct Case {
        BuiltinHandler handler;
        std::initializer_list<Arg> args;
        const wchar_t* expected;
        const char* what;
    };
    // The cases share one workbook and one evaluator position; only the stack is cleaned between
    // them. A failing case is reported by its description and the rest still run.
    static void CheckCases(std::initializer_list<Case> cases) {
        for (const Case& c : cases) EXPECT_EQ(Call(c.handler, c.args), c.expected) << c.what;
    }
    static void CheckReadCases(std::initializer_list<Case> cases) {
        for (const Case& c : cases) EXPECT_EQ(Read(c.handler, c.args), c.expected) << c.what;
    }

    // Owned by the fixture: made in SetUp, deleted in TearDown, and null until then.
    Workbook* book = nullptr;
};

// --- Information functions ------------------------------------------------------------

TEST_F(LookupFunctionsTest, TypeTestsSeeTheDereferencedValue) {
    // A4 and A8 are a deliberate pair: a cell with an empty text is a text and not blank, while a
    // cell that was never set is blank. Countblank draws the line elsewhere and counts both.
    Put(L"A1", N(5));
    Put(L"A2", D(36526));
    Put(L"A3", S(L"text"));
    Put(L"A4", S(L""));
    Put(L"A5", E(kCellErrorDiv0));
    Put(L"A6", E(kCellErrorNA));
    Put(L"A7", B(false));
    // A8 holds nothing.
    struct Row {
        Arg arg;
        // IsBlank, IsError, IsErr, IsNA, IsLogical, IsNumber, IsText, IsNonText, IsRef
        const char* flags;
        const char* what;
    };
    // Each row pairs an argument with nine flags. For the number 5, "000001010" has a 1 at
    // positions 5 and 7 counted from 0, so IsNumber and IsNonText are TRUE. IsRef judges the
    // argument itself while the others judge the value read from it, so A1:B2 is both a reference
    // and an error: the formula in C5 shares no row or column with it.
    const Row rows[] = {
        {N(5), "000001010", "a number"},
        // A date-time is no number here, although most spreadsheets say TRUE.
        {D(36526), "000000010", "a date-time"},
        {I(3), "000000010", "an Integer"},
        {S(L"text"), "000000100", "a text"},
        {S(L""), "000000100", "the empty text"},
        {B(true), "000010010", "a logical value"},
        {E(kCellErrorDiv0), "011000010", "an error"},
        {E(kCellErrorNA), "010100010", "#N/A"},
        {Blank(), "100000010", "Empty"},
        {R(L"A1"), "000001011", "a number cell"},
        {R(L"A2"), "000000011", "a date cell"},
        {R(L"A3"), "000000101", "a text cell"},
        {R(L"A4"), "000000101", "an empty-text cell"},
        {R(L"A5"), "011000011", "an error cell"},
        {R(L"A6"), "010100011", "a #N/A cell"},
        {R(L"A7"), "000010011", "a logical cell"},
        {R(L"A8"), "100000011", "a missing cell"},
        {R3(L"A1", 1, 1), "100000011", "the same cell on the empty second sheet"},
        {R(L"A1:A1"), "000001011", "a one-cell area"},
        // An area read as one value off its row and column is #REF!.
        {R(L"A1:B2"), "011000011", "an area"},
    };
    // The order has to match the flag strings, because position i of a string is the expected
    // answer of tests[i]. A further test needs an entry here, a character in each string and a
    // higher loop limit.
    const BuiltinHandler tests[] = {FnIsBlank, FnIsError,  FnIsErr,  FnIsNA, FnIsLogical,
                                    FnIsNumber, FnIsText, FnIsNonText, FnIsRef};
    for (const Row& row : rows) {
        for (int i = 0; i < 9; ++i) {
            const wchar_t* expected = row.flags[i] == '1' ? L"TRUE" : L"FALSE";
            EXPECT_EQ(Call(tests[i], {row.arg}), expected) << row.what << ", test " << i;
        }
    }
}

TEST_F(LookupFunctionsTest, NAndTypeLookAtTheArgumentAsItStands) {
    // A1 holds 5 so that a handler which read the cell would betray itself: N would give 5 and
    // Type 1, where both are expected to give 0 for a reference.
    Put(L"A1", N(5));
    CheckCases({
        {FnN, {N(2.5)}, L"2.5", "a number"},
        {FnN, {B(true)}, L"1", "TRUE"},
        {FnN, {B(false)}, L"0", "FALSE"},
        {FnN, {E(kCellErrorDiv0)}, L"7", "an error gives its code"},
        {FnN, {S(L"12")}, L"0", "a text"},
        {FnN, {D(36526)}, L"0", "a date-time"},
        {FnN, {Blank()}, L"0", "Empty"},
        // Other spreadsheets read the cell (5); here the reference itself is seen.
        {FnN, {R(L"A1")}, L"0", "a reference to a number cell"},
        {FnType, {N(1)}, L"1", "a number"},
        {FnType, {S(L"x")}, L"2", "a text"},
        {FnType, {B(true)}, L"4", "a logical value"},
        {FnType, {E(kCellErrorNA)}, L"16", "an error"},
        {FnType, {D(36526)}, L"0", "a date-time"},
        {FnType, {Blank()}, L"0", "Empty"},
        {FnType, {R(L"A1")}, L"0", "a reference"},
        {FnType, {R(L"A1:B2")}, L"0", "an area"},
        {FnNA, {}, L"#N/A", "NA"},
    });
}

// --- Row, Column, Rows, Columns ------------------------------------------------------------

TEST_F(LookupFunctionsTest, RowAndColumnOfTheFormulaOrOfAReference) {
    // Positions are stored from 0 and reported from 1, so C5, stored as row 4 and column 2, gives
    // 5 and 3. An argument that is no reference gives #REF!, even an error, whose own code is not
    // passed on. Rows and Columns answer #VALUE! for a number or a text instead.
    CheckCases({
        {FnRow, {}, L"5", "the formula's row (C5)"},
        {FnColumn, {}, L"3", "the formula's column (C5)"},
        {FnRow, {R(L"B7")}, L"7", "a cell"},
        {FnColumn, {R(L"C1:D2")}, L"3", "an area's first column"},
        {FnRow, {R(L"C2:D9")}, L"2", "an area's first row"},
        {FnRow, {R3(L"D4:E9", 1, 1)}, L"4", "a 3-D area"},
        {FnColumn, {R3(L"IV65536", 0, 1)}, L"256", "a 3-D cell"},
        {FnRow, {N(5)}, L"#REF!", "a number"},
        {FnColumn, {S(L"A1")}, L"#REF!", "a reference text"},
        {FnRow, {E(kCellErrorDiv0)}, L"#REF!", "an error"},
    });
    // The last cell of a sheet, IV65536. The results 65536 and 256 are one more than 16 and 8 bits
    // can hold, so the 1 has to be added in a wider type or they would come out as 0.
    g_evaluator.currentPosition = CellPosition{65535, 255, 1};
    CheckCases({
        {FnRow, {}, L"65536", "the last row"},
        {FnColumn, {}, L"256", "the last column"},
    });
}

TEST_F(LookupFunctionsTest, RowsAndColumnsCountTheRange) {
    // The count is last minus first plus one: A1:C4 has 4 rows and 3 columns. Sheets do not
    // multiply it, so B2:E3 over two sheets still has 4 columns.
    CheckCases({
        {FnRows, {R(L"A1:C4")}, L"4", "rows"},
        {FnColumns, {R(L"A1:C4")}, L"3", "columns"},
        {FnRows, {R(L"B2")}, L"1", "one cell"},
        {FnRows, {R(L"A1:A65536")}, L"65536", "a whole column"},
        {FnColumns, {R(L"A1:IV1")}, L"256", "a whole row"},
        {FnColumns, {R3(L"B2:E3", 0, 1)}, L"4", "a 3-D block"},
        {FnRows, {N(4)}, L"#VALUE!", "a number"},
        {FnColumns, {S(L"A1:C4")}, L"#VALUE!", "a text"},
    });
}

TEST_F(LookupFunctionsTest, CountblankCountsEmptyCellsErrorsAndEmptyTexts) {
    // One number, one empty text and two empty cells: 3 (Gnumeric gives 3
    // as well).
    Put(L"A1", N(1));
    // A cell with an empty text counts as blank, although IsBlank gives FALSE for such a cell.
    Put(L"A2", S(L""));
    EXPECT_EQ(Call(FnCountblank, {R(L"A1:A4")}), L"3");

    // Errors count as blank here (Gnumeric counts them as filled); a cell
    // holding only a format is blank; formulas count by their results.
    Put(0, L"B1", E(kCellErrorDiv0));
    Put(0, L"B2", Blank(), 3);
    PutFormula(L"B3", L"=1", N(1));
    PutFormula(L"B4", L"=\"\"", S(L""));
    Put(L"B5", B(false));
    Put(L"B6", S(L" "));
    // The three are B1 (an error), B2 (only a format) and B4 (a formula whose result is the empty
    // text). The formula giving 1, the value FALSE and the single space are all content.
    EXPECT_EQ(Call(FnCountblank, {R(L"B1:B6")}), L"3");
    EXPECT_EQ(Call(FnCountblank, {R(L"B1")}), L"1");
    EXPECT_EQ(Call(FnCountblank, {R(L"B3")}), L"0");

    // Column A has 65536 cells and only the number in A1 is content, since A2 holds the empty
    // text.
    EXPECT_EQ(Call(FnCountblank, {R(L"A1:A65536")}), L"65535");
    // 254 columns of 65536 rows make 16646144 cells. Cells that were never set have to count too,
    // so counting only the stored ones would give 0 here.
    EXPECT_EQ(Call(FnCountblank, {R(L"C1:IV65536")}), L"16646144");  // 254 columns, nothing in them
}

TEST_F(LookupFunctionsTest, CountblankOverSheetsCountsTheCellsOfEverySheet) {
    Put(0, L"A1", N(1));
    Put(1, L"A2", N(2));
    // Two sheets of two cells with one value each.
    EXPECT_EQ(Call(FnCountblank, {R3(L"A1:A2", 0, 1)}), L"2");
    // On the second sheet only A2 is filled, which leaves A1 blank. The block above has four cells
    // and two values, so 2 remain.
    EXPECT_EQ(Call(FnCountblank, {R3(L"A1:A2", 1, 1)}), L"1");
}

TEST_F(LookupFunctionsTest, CountblankOfAValueCountsOnlyEmptiness) {
    // A value given directly is judged differently from a cell: the error #N/A counts 0 here,
    // while a cell holding an error counts 1 in the test of ranges.
    CheckCases({
        {FnCountblank, {S(L"")}, L"1", "the empty text"},
        {FnCountblank, {Blank()}, L"1", "Empty"},
        {FnCountblank, {N(0)}, L"0", "zero"},
        {FnCountblank, {S(L"x")}, L"0", "a text"},
        {FnCountblank, {E(kCellErrorNA)}, L"0", "an error value"},
    });
}

// --- Index, Offset, Indirect --------------------------------------------------------------

TEST_F(LookupFunctionsTest, IndexGivesAReferenceIntoTheRange) {
    // Row and column count from 1 inside the range, so row 2, column 3 of A1:C3 is C2. The result
    // is a reference and names its sheet even when the argument did not: a plain range gets the
    // formula's sheet, 0. A row of 2.999999 gives row 3, where Offset would cut it to 2.
    Put(L"C2", S(L"c2"));
    Put(1, L"C3", N(33));
    CheckCases({
        {FnIndex, {R(L"A1:C3"), N(2), N(3)}, L"cell 0!C2", "on the formula's sheet"},
        {FnIndex, {R(L"B2:D4"), N(1), N(1)}, L"cell 0!B2", "the first cell"},
        {FnIndex, {R(L"B2:D4"), N(3), N(3), N(1)}, L"cell 0!D4", "area 1"},
        {FnIndex, {R(L"B2"), N(1), N(1)}, L"cell 0!B2", "a one-cell reference"},
        {FnIndex, {R3(L"B2:C3", 1, 1), N(2), N(2)}, L"cell 1!C3", "on the reference's sheet"},
        {FnIndex, {R3(L"B2:C3", 0, 1), N(2), N(2)}, L"cell 0:1!C3", "over its sheets"},
        {FnIndex, {R(L"A1:C3"), N(2.999999), N(1)}, L"cell 0!A3", "integers are rounded first"},
    });
    CheckReadCases({
        {FnIndex, {R(L"A1:C3"), N(2), N(3)}, L"'c2", "read at the formula's end"},
        {FnIndex, {R3(L"A1:C3", 1, 1), N(3), N(3)}, L"33", "read on the other sheet"},
    });
}

TEST_F(LookupFunctionsTest, IndexOutsideTheRangeIsARefError) {
    // The area number is checked before row and column, so row 9 with area 0 gives #N/A and not
    // #REF!. A text row is not converted, even if it reads as a number, and an error in the row
    // argument comes back as itself.
    CheckCases({
        // Other spreadsheets give a whole column for row 0; here it is #REF!.
        {FnIndex, {R(L"A1:C3"), N(0), N(1)}, L"#REF!", "row 0"},
        {FnIndex, {R(L"A1:C3"), N(1), N(0)}, L"#REF!", "column 0"},
        {FnIndex, {R(L"A1:C3"), N(4), N(1)}, L"#REF!", "row past the range"},
        {FnIndex, {R(L"A1:C3"), N(1), N(4)}, L"#REF!", "column past the range"},
        {FnIndex, {R(L"A1:C3"), N(-1), N(1)}, L"#REF!", "a negative row"},
        {FnIndex, {R(L"A1:C3"), N(1), N(1), N(2)}, L"#N/A", "area 2"},
        {FnIndex, {R(L"A1:C3"), N(9), N(1), N(0)}, L"#N/A", "area 0 comes before the bounds"},
        {FnIndex, {N(5), N(1), N(1)}, L"#REF!", "no reference"},
        {FnIndex, {R(L"A1:C3"), S(L"2"), N(1)}, L"#VALUE!", "a text row"},
        {FnIndex, {R(L"A1:C3"), E(kCellErrorDiv0), N(1)}, L"#DIV/0!", "an error row"},
    });
}

TEST_F(LookupFunctionsTest, OffsetMovesAndResizesTheReference) {
    Put(L"B2", N(22));
    // Offset gives an area even for one cell and, unlike Index, adds no sheet to a plain
    // reference. A1:B2 moved down by 1 with height 3 starts in row 2, ends in row 4 and keeps its
    // width, hence A2:B4. Counts are cut towards zero: -0.5 becomes 0 and stays on A1, where
    // rounding down would give -1 and leave the sheet.
    CheckCases({
        {FnOffset, {R(L"A1"), N(1), N(1)}, L"area B2", "Offset(A1, 1, 1) is B2"},
        {FnOffset, {R(L"A1:B2"), N(1), N(0), N(3)}, L"area A2:B4", "a new height"},
        {FnOffset, {R(L"A1:B2"), N(0), N(2), N(1), N(3)}, L"area C1:E1", "a new height and width"},
        {FnOffset, {R(L"C3:D4"), N(-2), N(-2)}, L"area A1:B2", "back to the corner"},
        {FnOffset, {R(L"A1"), N(1.9), N(2.9)}, L"area C2", "whole numbers by truncation"},
        {FnOffset, {R(L"A1"), N(-0.5), N(0)}, L"area A1", "a part of a row is no row"},
        {FnOffset, {R(L"A1"), N(65535), N(255)}, L"area IV65536", "to the last cell"},
        {FnOffset, {R3(L"B2", 1, 1), N(1), N(0)}, L"area 1!B3", "keeps the sheets of a 3-D reference"},
        {FnOffset, {R3(L"B2:C3", 0, 1, 2), N(0), N(1)}, L"area [2]0:1!C2:D3", "and its book"},
    });
    EXPECT_EQ(Read(FnOffset, {R(L"A1"), N(1), N(1)}), L"22");
}

TEST_F(LookupFunctionsTest, OffsetOffTheSheetIsARefErrorNotAWrappedPosition) {
    // Both ends of the moved range must lie on the sheet. A65535 with height 3 would end in row
    // 65535 + 3 - 1 = 65537, and IU1 with width 3 in column 255 + 3 - 1 = 257. A size like 1e300
    // fits no integer type, so it has to be refused while it is still a double.
    CheckCases({
        {FnOffset, {R(L"A1"), N(0), N(-1)}, L"#REF!", "before column A"},
        // Rows are not taken modulo 65536: A1 one row up is no cell.
        {FnOffset, {R(L"A1"), N(-1), N(0)}, L"#REF!", "before row 1"},
        {FnOffset, {R(L"B2:C3"), N(-2), N(0)}, L"#REF!", "an area moved above row 1"},
        {FnOffset, {R(L"A65536"), N(1), N(0)}, L"#REF!", "after the last row"},
        {FnOffset, {R(L"A1:A65536"), N(1), N(0)}, L"#REF!", "a whole column moved down"},
        {FnOffset, {R(L"IV1"), N(0), N(1)}, L"#REF!", "after the last column"},
        {FnOffset, {R(L"A65535"), N(0), N(0), N(3)}, L"#REF!", "a height past the last row"},
        {FnOffset, {R(L"IU1"), N(0), N(0), N(1), N(3)}, L"#REF!", "a width past the last column"},
        {FnOffset, {R(L"A1"), N(0), N(0), N(1e300)}, L"#REF!", "a huge height"},
        {FnOffset, {R(L"A1"), N(0), N(0), N(1), N(1e300)}, L"#REF!", "a huge width"},
        {FnOffset, {R(L"A1"), N(70000), N(0)}, L"#REF!", "rows out of range"},
        {FnOffset, {R(L"A1"), N(0), N(256)}, L"#REF!", "columns out of range"},
        {FnOffset, {R(L"A1"), N(0), N(-300)}, L"#REF!", "columns far out of range"},
    });
}

TEST_F(LookupFunctionsTest, OffsetArgumentErrors) {
    // A height or width below 1 is #VALUE!, while one that is too large for the sheet is #REF!.
    // The size is judged after truncation, so 0.9 becomes 0 and is refused.
    CheckCases({
        {FnOffset, {R(L"A1"), N(0), N(0), N(0)}, L"#VALUE!", "height 0"},
        {FnOffset, {R(L"A1"), N(0), N(0), N(0.9)}, L"#VALUE!", "a height below 1 after truncation"},
        {FnOffset, {R(L"A1"), N(0), N(0), N(1), N(-2)}, L"#VALUE!", "a negative width"},
        {FnOffset, {N(1), N(1), N(1)}, L"#VALUE!", "no reference"},
        {FnOffset, {S(L"A1"), N(1), N(1)}, L"#VALUE!", "a reference text"},
        {FnOffset, {R(L"A1"), E(kCellErrorDiv0), N(0)}, L"#DIV/0!", "an error row count"},
        {FnOffset, {R(L"A1"), S(L"x"), N(0)}, L"#VALUE!", "a text row count"},
        // The single pending error: the argument popped last (leftmost) wins.
        {FnOffset, {N(1), N(1), N(1), N(0)}, L"#VALUE!", "no reference beats a height of 0"},
        {FnOffset, {R(L"A1"), N(70000), N(1), N(0)}, L"#REF!", "rows out of range beat a height of 0"},
        {FnOffset, {R(L"A1"), E(kCellErrorNum), N(1), N(0)}, L"#NUM!", "an error row count beats a height of 0"},
    });
}

TEST_F(LookupFunctionsTest, IndirectReadsTheTextAsAReference) {
    Put(L"B2", N(22));
    Put(1, L"A1", S(L"second"));
    // The result is an area naming its sheet by index, so Sheet2 appears as 1. A text without a
    // sheet gets the formula's sheet, 0 here, and sheet names are matched without regard to case.
    CheckCases({
        {FnIndirect, {S(L"B2")}, L"area 0!B2", "a cell"},
        {FnIndirect, {S(L"$B$2:c3")}, L"area 0!B2:C3", "a range with dollars, any case"},
        {FnIndirect, {S(L"D4:B2")}, L"area 0!B2:D4", "corners put in order"},
        {FnIndirect, {S(L"Sheet2!A1:B2")}, L"area 1!A1:B2", "with a sheet"},
        // A text read at a formula's cell is run as a formula, whose 3-D
        // result gives only its first sheet.
        {FnIndirect, {S(L"sheet1:Sheet2!A1")}, L"area 0!A1", "with a block of sheets"},
        {FnIndirect, {S(L"B2"), B(true)}, L"area 0!B2", "A1 TRUE"},
    });
    CheckReadCases({
        {FnIndirect, {S(L"B2")}, L"22", "the value of B2"},
        {FnIndirect, {S(L"Sheet2!A1")}, L"'second", "the value on the other sheet"},
    });
}

TEST_F(LookupFunctionsTest, IndirectWithoutASheetNamesTheFormulasOwnSheet) {
    Put(0, L"B2", S(L"first"));
    Put(1, L"B2", S(L"second"));
    // A formula on the second sheet while the first is active reads B2 of
    // its own sheet, not of whichever sheet is active during the
    // recalculation.
    // Both when the text is run as a formula and when it is only read as a
    // reference (no formula engine installed).
    const auto savedHooks = g_referenceParseHooks;
    // The order of the two passes matters: the second one removes the evaluateFormula hook and
    // nothing inside the loop puts it back.
    for (bool evaluate : {true, false}) {
        SCOPED_TRACE(evaluate ? "run as a formula" : "read as a reference");
        if (!evaluate) g_referenceParseHooks.evaluateFormula = nullptr;
        // The active sheet and the formula's sheet are kept different, first 0 and 1, then the
        // other way round. The B2 cells hold different texts, so the text that comes back shows
        // which sheet was used.
        book->SetActiveSheet(book->sheets[0]);
        g_evaluator.currentPosition = CellPosition{0, 0, 1};
        EXPECT_EQ(Call(FnIndirect, {S(L"B2")}), L"area 1!B2");
        EXPECT_EQ(Read(FnIndirect, {S(L"B2")}), L"'second");
        g_evaluator.currentPosition = CellPosition{0, 0, 0};
        book->SetActiveSheet(book->sheets[1]);
        EXPECT_EQ(Read(FnIndirect, {S(L"B2")}), L"'first");
        EXPECT_EQ(Call(FnIndirect, {S(L"Sheet2!B2")}), L"area 1!B2");
    }
    // The hooks are global and have to be put back for later tests. The checks in the loop are
    // non-fatal, so this line is reached even when one of them fails.
    g_referenceParseHooks = savedHooks;
}

TEST_F(LookupFunctionsTest, IndirectOfATextThatCallsItselfEnds) {
    // A1 names a formula that reads A1 again; B1 and C1 name each other.
    Put(L"A1", S(L"Indirect(A1)"));
    Put(L"B1", S(L"Indirect(C1)"));
    Put(L"C1", S(L"Indirect(B1)"));
    // The argument is read from A1 as the text "Indirect(A1)", which is run as a formula and reads
    // A1 again, and so on. The nesting has to be cut off with an error, or it would go on until
    // the program's stack ran out. B1 and C1 do the same in two steps.
    EXPECT_EQ(Call(FnIndirect, {R(L"A1")}), L"#REF!");
    EXPECT_EQ(Call(FnIndirect, {R(L"B1")}), L"#REF!");
    // A few levels still work: D1 names E1 through a formula.
    Put(L"D1", S(L"Indirect(\"E1\")"));
    Put(L"E1", N(5));
    // Here the chain ends: D1 gives the text Indirect("E1"), running it gives a reference to E1,
    // and reading that gives 5.
    EXPECT_EQ(Read(FnIndirect, {R(L"D1")}), L"5");
    EXPECT_EQ(g_errorState.code, kErrNone);
}

TEST_F(LookupFunctionsTest, IndirectOfATextThatNamesNoReference) {
    // B2 is a valid reference, so the #N/A of the first case comes from the FALSE alone. A65537
    // and IW1 are each one step past the last cell, IV65536. An error argument keeps its own code,
    // while a number is #REF!.
    CheckCases({
        {FnIndirect, {S(L"B2"), B(false)}, L"#N/A", "R1C1 style is not read"},
        {FnIndirect, {S(L"")}, L"#REF!", "the empty text"},
        {FnIndirect, {S(L"hello")}, L"#REF!", "a word"},
        {FnIndirect, {S(L"$")}, L"#REF!", "a lone dollar"},
        {FnIndirect, {S(L"A0")}, L"#REF!", "row 0"},
        {FnIndirect, {S(L"A65537")}, L"#REF!", "past the last row"},
        {FnIndirect, {S(L"IW1")}, L"#REF!", "past the last column"},
        {FnIndirect, {S(L"A1+1")}, L"#REF!", "more than a reference"},
        {FnIndirect, {S(L"Sheet9!A1")}, L"#REF!", "an unknown sheet"},
        {FnIndirect, {S(L"Sheet2 A1")}, L"#REF!", "a sheet without !"},
        {FnIndirect, {N(5)}, L"#REF!", "a number"},
        {FnIndirect, {E(kCellErrorDiv0)}, L"#DIV/0!", "an error"},
    });
    // What reading the text raised stays out of the program's error state.
    EXPECT_EQ(g_errorState.code, kErrNone);
}

// --- VLookup and HLookup --------------------------------------------------------------------

class TableLookupTest : public LookupFunctionsTest {
protected:
    // The base SetUp has to come first because PutColumn writes into its workbook. Column C
    // ascends only if case is ignored: by character code Banana would come before apple, and the
    // lookups without exact mode rely on ascending order. A4 and B4 stay empty, which some cases
    // use as a row below the table.
    void SetUp() override {
        LookupFunctionsTest::SetUp();
        // A1:B3: 1 one, 2 two, 3 three; C1:D4: apple 1, Banana 2, blueberry 3, cherry 4.
        PutColumn(L"A1", {N(1), N(2), N(3)});
        PutColumn(L"B1", {S(L"one"), S(L"two"), S(L"three")});
        PutColumn(L"C1", {S(L"apple"), S(L"Banana"), S(L"blueberry"), S(L"cherry")});
        PutColumn(L"D1", {N(1), N(2), N(3), N(4)});
    }
};

// Expected values from Gnumeric, which agrees on all of these.
TEST_F(TableLookupTest, VLookupFindsTheRowOrTheLastOneBelow) {
    // Without a fourth argument the lookup takes the last row not above the value. For 2.5 that
    // passes 1 and 2, and 3 is above, so the row of 2 gives "two". With FALSE only an equal cell
    // counts.
    CheckCases({
        {FnVLookup, {N(2), R(L"A1:B3"), N(2)}, L"'two", "an equal value"},
        {FnVLookup, {N(2.5), R(L"A1:B3"), N(2)}, L"'two", "between two rows"},
        {FnVLookup, {N(4), R(L"A1:B3"), N(2)}, L"'three", "past the last row"},
        {FnVLookup, {N(2), R(L"A1:B3"), N(1)}, L"2", "the first column itself"},
        {FnVLookup, {N(2), R(L"A1:B3"), N(2), B(true)}, L"'two", "rangeLookup TRUE"},
        {FnVLookup, {N(2), R(L"A1:B3"), N(2), B(false)}, L"'two", "exact"},
        // The whole part of the column counts, in the bounds too (Gnumeric
        // agrees): 2.7 is the second column of a table two columns wide.
        {FnVLookup, {N(2), R(L"A1:B3"), N(2.7)}, L"'two", "the column's whole part"},
        {FnVLookup, {N(2), R(L"A1:B3"), N(1.5)}, L"2", "the first column's whole part"},
        // Empty cells order after every number.
        {FnVLookup, {N(10), R(L"A1:B4"), N(2)}, L"'three", "empty cells below the table"},
        {FnVLookup, {S(L"TWO"), R(L"B1:B3"), N(1), B(false)}, L"'two", "texts ignore case"},
    });
}

TEST_F(TableLookupTest, VLookupErrors) {
    // The column is cut to its whole part and then checked: 0.5 becomes 0 and is #VALUE!, as is a
    // negative one, while 3 in a table two columns wide is #REF!. The table has to lie on one
    // sheet of the formula's own workbook.
    CheckCases({
        {FnVLookup, {N(0), R(L"A1:B3"), N(2)}, L"#N/A", "below the first row"},
        {FnVLookup, {N(2.5), R(L"A1:B3"), N(2), B(false)}, L"#N/A", "exact without an equal cell"},
        {FnVLookup, {N(2), R(L"A1:B3"), N(3)}, L"#REF!", "column past the table"},
        {FnVLookup, {N(2), R(L"A1:B3"), N(0)}, L"#VALUE!", "column 0"},
        {FnVLookup, {N(2), R(L"A1:B3"), N(-1)}, L"#VALUE!", "a negative column"},
        {FnVLookup, {N(2), R(L"A1:B3"), N(0.5)}, L"#VALUE!", "a column below 1"},
        {FnVLookup, {N(2), R(L"A1:B3"), S(L"x")}, L"#VALUE!", "a text column"},
        {FnVLookup, {N(2), R3(L"A1:B3", 0, 1), N(2)}, L"#REF!", "a table over two sheets"},
        {FnVLookup, {N(2), R3(L"A1:B3", 0, 0, 1), N(2)}, L"#REF!", "a table in another workbook"},
        {FnVLookup, {N(2), N(5), N(1)}, L"#REF!", "no table"},
        {FnVLookup, {N(2), R(L"A1:B3"), E(kCellErrorDiv0)}, L"#DIV/0!", "an error column"},
        {FnVLookup, {N(2), R(L"A1:B3"), N(2), S(L"maybe")}, L"#VALUE!", "a text that is no logical value"},
        // A text never equals a number.
        {FnVLookup, {S(L"2"), R(L"A1:B3"), N(2), B(false)}, L"#N/A", "a numeric text"},
    });
}

TEST_F(TableLookupTest, VLookupMatchesWildcardsInExactMode) {
    // With several matches the first row wins: "*rr*" fits both blueberry and cherry and gives 3,
    // the row of blueberry. A pattern has to cover the whole text, so "c" does not find cherry,
    // and it is compared with texts only.
    CheckCases({
        {FnVLookup, {S(L"b*"), R(L"C1:D4"), N(2), B(false)}, L"2", "the first text beginning with b or B"},
        {FnVLookup, {S(L"?lueberry"), R(L"C1:D4"), N(2), B(false)}, L"3", "one character"},
        {FnVLookup, {S(L"CHERRY"), R(L"C1:D4"), N(2), B(false)}, L"4", "case ignored"},
        {FnVLookup, {S(L"*"), R(L"C1:D4"), N(2), B(false)}, L"1", "any text"},
        {FnVLookup, {S(L"*rr*"), R(L"C1:D4"), N(2), B(false)}, L"3", "inside the text"},
        {FnVLookup, {S(L"c"), R(L"C1:D4"), N(2), B(false)}, L"#N/A", "the whole text must match"},
        {FnVLookup, {S(L"*"), R(L"A1:B3"), N(2), B(false)}, L"#N/A", "a pattern matches no number"},
    });
    // Without exact mode the star is a character like any other, which
    // orders before the letters: "b*" falls between apple and Banana.
    EXPECT_EQ(Call(FnVLookup, {S(L"b*"), R(L"C1:D4"), N(2)}), L"1");
}

TEST_F(TableLookupTest, VLookupTakesTheLastRowBelowAnywhereInTheColumn) {
    // The column is walked to the end, not searched by halves: in 1, 5, 2, 7
    // the last value below 3 is the 2 in the third row.
    PutColumn(L"F1", {N(1), N(5), N(2), N(7)});
    PutColumn(L"G1", {S(L"a"), S(L"b"), S(L"c"), S(L"d")});
    // The 5 in the second row is above 3 but does not stop the walk, so the later 2 can still
    // replace the 1.
    EXPECT_EQ(Call(FnVLookup, {N(3), R(L"F1:G4"), N(2)}), L"'c");
    // The first equal cell ends the walk.
    PutColumn(L"F5", {N(5)});
    PutColumn(L"G5", {S(L"e")});
    // F2 and F5 both hold 5. Ending at F2 gives "b"; going on would reach the second 5 and give
    // "e".
    EXPECT_EQ(Call(FnVLookup, {N(5), R(L"F1:G5"), N(2)}), L"'b");
}

TEST_F(TableLookupTest, VLookupReadsCellsAsFormulasSeeThem) {
    // The result of G1 differs from what its formula says, so finding "from a formula" proves that
    // the cached result was taken and nothing was calculated again.
    PutFormula(L"F1", L"=1+1", N(2));
    PutFormula(L"G1", L"=\"x\"", S(L"from a formula"));
    Put(L"F2", D(36526));
    Put(L"G2", S(L"a date"));
    // H9 lies outside the tables searched below and serves only as a lookup value given by
    // reference; the handler has to read the 2 in it before comparing.
    Put(L"H9", N(2));
    CheckCases({
        {FnVLookup, {N(2), R(L"F1:G2"), N(2), B(false)}, L"'from a formula", "the cached results"},
        {FnVLookup, {R(L"H9"), R(L"F1:G2"), N(2), B(false)}, L"'from a formula", "a lookup value read from its cell"},
        {FnVLookup, {D(36526), R(L"F1:G2"), N(2), B(false)}, L"'a date", "a date-time finds a date"},
        // A Number and a DateTime are of different types here (Gnumeric finds it).
        {FnVLookup, {N(36526), R(L"F2:G2"), N(2), B(false)}, L"#N/A", "a number does not find a date"},
        {FnVLookup, {I(2), R(L"F1:G2"), N(2), B(false)}, L"'from a formula", "an Integer finds a number"},
        {FnVLookup, {N(2), R(L"F1:H2"), N(3)}, L"<empty>", "an empty cell gives Empty"},
    });
}

TEST_F(TableLookupTest, HLookupExchangesRowsAndColumns) {
    // F10:H11: 1 2 3 over x y z.
    Put(L"F10", N(1));
    Put(L"G10", N(2));
    Put(L"H10", N(3));
    Put(L"F11", S(L"x"));
    Put(L"G11", S(L"y"));
    Put(L"H11", S(L"z"));
    CheckCases({
        {FnHLookup, {N(2), R(L"F10:H11"), N(2)}, L"'y", "an equal value"},
        {FnHLookup, {N(2.5), R(L"F10:H11"), N(2)}, L"'y", "between two columns"},
        {FnHLookup, {N(9), R(L"F10:H11"), N(1)}, L"3", "past the last column"},
        {FnHLookup, {N(0), R(L"F10:H11"), N(2)}, L"#N/A", "below the first column"},
        {FnHLookup, {N(2.5), R(L"F10:H11"), N(2), B(false)}, L"#N/A", "exact"},
        {FnHLookup, {N(2), R(L"F10:H11"), N(2.5)}, L"'y", "the row's whole part"},
        {FnHLookup, {N(2), R(L"F10:H11"), N(3)}, L"#REF!", "row past the table"},
        {FnHLookup, {N(2), R(L"F10:H11"), N(0)}, L"#VALUE!", "row 0"},
        {FnHLookup, {S(L"Y"), R(L"F11:H11"), N(1), B(false)}, L"'y", "texts ignore case"},
    });
}

// --- Match and Lookup -------------------------------------------------------------------------

TEST_F(TableLookupTest, MatchPositionsByMatchType) {
    PutColumn(L"F1", {N(1), N(3), N(5)});
    // G descends, and this shows where Match differs from VLookup. Looking for 2 in 5, 3, 1 with
    // the ascending type gives #N/A, because the walk stops at the 5, the first value above, and
    // does not get to the 1. With type -1, looking for 4 passes the 5, stops at the 3 and gives
    // position 1.
    PutColumn(L"G1", {N(5), N(3), N(1)});
    // Expected values from Gnumeric, which agrees on all of these.
    CheckCases({
        {FnMatch, {N(3), R(L"F1:F3")}, L"2", "equal"},
        {FnMatch, {N(4), R(L"F1:F3")}, L"2", "the last one below"},
        {FnMatch, {N(6), R(L"F1:F3")}, L"3", "past the end"},
        {FnMatch, {N(5), R(L"F1:F3"), N(1)}, L"3", "the last cell equal"},
        {FnMatch, {N(0), R(L"F1:F3")}, L"#N/A", "below the first"},
        {FnMatch, {N(4), R(L"F1:F3"), N(0)}, L"#N/A", "exact without an equal cell"},
        {FnMatch, {N(5), R(L"F1:F3"), N(0)}, L"3", "exact"},
        {FnMatch, {N(4), R(L"G1:G3"), N(-1)}, L"1", "descending: the last one above"},
        {FnMatch, {N(3), R(L"G1:G3"), N(-1)}, L"2", "descending: equal"},
        {FnMatch, {N(0), R(L"G1:G3"), N(-1)}, L"3", "descending: past the end"},
        {FnMatch, {N(6), R(L"G1:G3"), N(-1)}, L"#N/A", "descending: above the first"},
        {FnMatch, {N(2), R(L"G1:G3")}, L"#N/A", "ascending type on a descending list"},
        {FnMatch, {N(3), R(L"F1:F3"), N(7)}, L"2", "any type above 0 is ascending"},
        {FnMatch, {N(3), R(L"G1:G3"), N(-7)}, L"2", "any type below 0 is descending"},
    });
    // An empty cell after the values ends an ascending walk.
    EXPECT_EQ(Call(FnMatch, {N(6), R(L"F1:F10")}), L"3");
}

TEST_F(TableLookupTest, MatchWildcardsAndTwoDimensionalRanges) {
    // A block is counted along its rows. In A1:B3 the cells A1, B1, A2, B2, A3 are 1 to 5, so
    // "two" in B2 is 4 and the number 3 in A3 is 5. The match type has to be a number: the text
    // "0" is not converted.
    CheckCases({
        {FnMatch, {S(L"b*"), R(L"C1:C4"), N(0)}, L"2", "a pattern (Gnumeric agrees)"},
        {FnMatch, {S(L"*rry"), R(L"C1:C4"), N(0)}, L"3", "a pattern at the end (Gnumeric agrees)"},
        {FnMatch, {S(L"BANANA"), R(L"C1:C4"), N(0)}, L"2", "case ignored"},
        {FnMatch, {S(L"b*"), R(L"C1:C4")}, L"1", "no pattern without exact mode: b* follows apple"},
        {FnMatch, {S(L"apple"), R(L"C1:F1"), N(0)}, L"1", "a row"},
        {FnMatch, {N(1), R(L"C1:F1"), N(0)}, L"2", "a row, the second cell"},
        // A block is numbered row after row (Gnumeric refuses blocks).
        {FnMatch, {S(L"two"), R(L"A1:B3"), N(0)}, L"4", "row-major numbering"},
        {FnMatch, {N(3), R(L"A1:B3"), N(0)}, L"5", "row-major numbering, third row"},
        {FnMatch, {N(3), N(3)}, L"#REF!", "no range"},
        {FnMatch, {N(3), R3(L"A1:A3", 0, 0, 1)}, L"#REF!", "a range in another workbook"},
        {FnMatch, {N(3), R(L"A1:A3"), S(L"0")}, L"#VALUE!", "a text match type"},
    });
}

// The lookup vector yields a position, and the result vector gives the cell at it. In A1:C1 the 2
// passes the 1 and stops at the text "one", so the position is 1 and the result is A2, which holds
// 2.
TEST_F(TableLookupTest, LookupTakesTheCellAtTheSamePosition) {
    // Expected values from Gnumeric, which agrees on all of these.
    CheckCases({
        {FnLookup, {N(3), R(L"A1:A3"), R(L"B1:B3")}, L"'three", "equal"},
        {FnLookup, {N(2.5), R(L"A1:A3"), R(L"B1:B3")}, L"'two", "the last one below"},
        {FnLookup, {N(9), R(L"A1:A3"), R(L"B1:B3")}, L"'three", "past the end"},
        {FnLookup, {N(0), R(L"A1:A3"), R(L"B1:B3")}, L"#N/A", "below the first"},
        {FnLookup, {S(L"BANANA"), R(L"C1:C4"), R(L"D1:D4")}, L"2", "texts ignore case"},
        // A1:C1 is 1, one, apple: a number orders before every text.
        {FnLookup, {N(2), R(L"A1:C1"), R(L"A2:C2")}, L"2", "horizontal vectors"},
        {FnLookup, {N(3), R(L"D1:D4"), R(L"A1:A4")}, L"3", "vertical vectors"},
    });
    // Only the lengths of the vectors have to agree, not their directions: 2 is second in A1:A3,
    // and the second cell of A1:C1 is "one". A block counts as its first row, so B1:C3 has length
    // 2 and does not fit the 3 cells of A1:A3. A length that differs is #N/A, while an argument
    // that is no range is #REF!.
    CheckCases({
        {FnLookup, {N(2), R(L"A1:A3"), R(L"A1:C1")}, L"'one", "a horizontal result for a vertical lookup"},
        // A1:B1 is 1, one: 2 lies between them.
        {FnLookup, {N(2), R(L"A1:B3"), R(L"D1:D2")}, L"1", "a block is read along its first row"},
        {FnLookup, {N(2), R(L"A1:A3"), R(L"B1:B4")}, L"#N/A", "a result vector of another length"},
        {FnLookup, {N(2), R(L"A1:A3"), R(L"B1:C3")}, L"#N/A", "a block as result: its first row is too short"},
        {FnLookup, {N(2), R(L"A1:A3"), N(1)}, L"#REF!", "no result vector"},
        {FnLookup, {N(2), S(L"A1:A3"), R(L"B1:B3")}, L"#REF!", "no lookup vector"},
    });
}

}  // namespace
