/*
 * Checks data validation from the single rule up to whole-sheet operations. A sheet's list holds
 * entries, each pairing a range with a rule; equal rules share one record whose reference count is
 * the number of entries using it, and where entries overlap the last one wins. The tests build
 * rules with compiled formulas, hand them to the list, and then try values, split and merge
 * ranges, or run command streams for do, undo and redo. Ownership matters throughout: adding a
 * rule takes over its formulas, texts and list items, and streams hold pool references of their
 * own.
 */
#include "model/validation.h"

#include <string>
#include <vector>

#include "formula/builtin_table.h"
#include "formula/bytecode_builder.h"
#include "formula/compiler.h"
#include "formula/recalc_chain.h"
#include "model/locale_settings.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/app.h"
#include "test_support.h"

namespace {

// The helpers here take the column before the row, while CellRange stores the row first. Going
// through this function keeps the two orders from being mixed up.
CellRange Range(int32_t firstCol, int32_t firstRow, int32_t lastCol, int32_t lastRow) {
    return CellRange{static_cast<uint16_t>(firstRow), static_cast<int16_t>(firstCol), static_cast<uint16_t>(lastRow),
                     static_cast<int16_t>(lastCol)};
}
CellRange At(int32_t column, int32_t row) { return Range(column, row, column, row); }

// A value that owns its pool string.
struct Value {
    CellValue v{};
    Value() = default;
    explicit Value(double number) { v.SetNumber(number); }
    // Dates are a separate kind of value. The same serial as a plain number is refused by a date
    // rule.
    static Value Date(double serial) {
        Value d;
        d.v.SetDateTime(serial);
        return d;
    }
    explicit Value(const wchar_t* text) { CellValue::SetString(v, text); }
    // A temporary lives until the end of the full expression, so in Test(Value(L"x").v) the string
    // is still held while the test runs.
    ~Value() { CellValue::Release(v, false); }
    // A copy would hold the same pool reference and release it a second time.
    Value(const Value&) = delete;
    // Empties the source so that its destructor releases nothing. A vector needs this when it
    // grows and moves its elements.
    Value(Value&& other) noexcept : v(other.v) { other.v.SetEmpty(); }
};

// The entries ApplyRuleCommand records in the undo history, oldest first.
const UndoEntry& Recorded(int32_t index) { return g_app.undoHistory.entries[index]; }

// Gives each test a new workbook of three sheets, with the first one active and used for the
// rules. The undo history is global and outlives a workbook, so it is emptied both before and
// after a test.
class ValidationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        g_app.undoHistory.Clear();
        book = new Workbook;
        ASSERT_TRUE(book->InitNew(3));
        sheet = book->sheets[0];
        book->activeSheet = sheet;
    }
    void TearDown() override {
        SetAllocationFailure(-1);
        g_app.undoHistory.Clear();  // the streams hold references to the pools
        delete book;
    }

    ValidationList& List() { return sheet->validations; }

    // A rule whose formulas are compiled at A1.
    static ValidationRule Rule(int32_t type, int32_t op = kValidationBetween, const wchar_t* first = nullptr,
                               const wchar_t* second = nullptr) {
        // The record holds plain pointers to its formulas, and copying it copies just the
        // pointers. One holder must in the end clear it or pass it to the list.
        ValidationRule rule;
        rule.SetType(type);
        rule.SetOperator(op);
        if (first) rule.formula1 = CompileValidationFormula(first, CellPosition{0, 0, 0});
        if (second) rule.formula2 = CompileValidationFormula(second, CellPosition{0, 0, 0});
        return rule;
    }
    // Appends the rule, since the index is the current size. AddRule either keeps the contents or
    // clears them when an equal rule exists, so the by-value parameter needs no clean-up here.
    int32_t Add(ValidationRule rule, const CellRange& range) { return List().AddRule(rule, range, List().GetSize()); }
    // Finds the entry that covers the cell and tries the value against it. The cell matters beyond
    // the lookup, because the rule's formulas are evaluated relative to it.
    bool Test(const CellValue& value, int32_t column = 0, int32_t row = 0) {
        int32_t index = List().FindCell(column, row);
        return List().TestValue(index, value, column, row);
    }

    void PutNumber(int32_t column, int32_t row, double number) {
        Cell cell;
        cell.value.SetNumber(number);
        sheet->SetCell(column, row, cell);
    }
    void PutText(int32_t column, int32_t row, const wchar_t* text) {
        Cell cell;
        // The sheet takes over this string reference in the store below, so the local cell is not
        // released.
        CellValue::SetString(cell.value, text);
        sheet->SetCell(column, row, cell);
    }
    void PutFormula(int32_t column, int32_t row, const wchar_t* text) {
        Cell cell;
        // CellPosition wants the row first, unlike the helper's own parameters. Relative
        // references in the text are compiled against this position.
        CellPosition at{static_cast<uint16_t>(row), static_cast<uint16_t>(column), 0};
        ASSERT_TRUE(CompileToFormulaValue(cell.value, at, text));
        sheet->SetCell(column, row, cell);
    }
    // Answers -1 for a missing cell or one that holds no number, so the tests avoid -1 as a real
    // value.
    double NumberAt(int32_t column, int32_t row) {
        const CellValue* value = sheet->GetValuePtr(column, row);
        return value && value->type == kValueNumber ? value->GetDouble() : -1;
    }
    void Run(const ByteCode* code) { ByteCode::Run(code, false, nullptr); }
    // Makes the first corner of the range the active cell, so the selection is consistent when a
    // command reads it.
    void Select(const CellRange& range) {
        sheet->selection.range = range;
        sheet->selection.activeRow = range.firstRow;
        sheet->selection.activeColumn = static_cast<uint16_t>(range.firstCol);
    }
    ValidationRule* RuleOf(int32_t column, int32_t row) { return List().RuleAt(column, row); }

    Workbook* book = nullptr;
    Sheet* sheet = nullptr;
};

// --- The rule record ----------------------------------------------------------------------

TEST_F(ValidationTest, DefaultsAndAccessorsKeepTheOtherBits) {
    ValidationRule rule;
    // Rubbish in the flags shows that Initialize sets the whole word and does not merely add its
    // defaults.
    rule.flags = 0xDEAD;
    rule.Initialize();
    EXPECT_EQ(rule.flags, 0x000C0100u);
    EXPECT_TRUE(rule.GetIgnoreBlank());
    EXPECT_TRUE(rule.GetInCellDropDown());
    EXPECT_TRUE(rule.GetShowInputMessage());
    EXPECT_TRUE(rule.GetShowErrorAlert());
    EXPECT_FALSE(rule.GetListIsLiteral());
    EXPECT_EQ(rule.referenceCount, 0);

    rule.SetType(kValidateCustom);
    rule.SetErrorStyle(kValidationInformation);
    rule.SetOperator(kValidationLessOrEqual);
    // The type 7 sits in the lowest four bits, the error style 2 above it as 0x20 and the operator
    // 7 as 0x700000. The remaining 0xC0100 are the defaults, which the three setters left alone.
    EXPECT_EQ(rule.flags, 0x007C0127u);
    rule.SetInCellDropDown(false);  // stored as the negation in bit 9
    EXPECT_EQ(rule.flags & 0x200u, 0x200u);
    rule.SetIgnoreBlank(false);
    rule.SetShowInputMessage(false);
    rule.SetShowErrorAlert(false);
    rule.SetListIsLiteral(true);
    // Turning off the three settings removes 0xC0100 and leaves 0x700027. The hidden drop-down
    // adds 0x200 and the literal list 0x80, which makes 0x7002A7.
    EXPECT_EQ(rule.flags, 0x007002A7u);
    EXPECT_EQ(rule.GetType(), kValidateCustom);
    EXPECT_EQ(rule.GetErrorStyle(), kValidationInformation);
    EXPECT_EQ(rule.GetOperator(), kValidationLessOrEqual);
    rule.SetType(0x1F);  // held to its four bits
    // Without the mask, 0x1F would also set bit 4 and turn style 2 into 3.
    EXPECT_EQ(rule.GetErrorStyle(), kValidationInformation);
    EXPECT_EQ(rule.GetType(), 0xF);

    rule.SetErrorTitle(L"Careful");
    // An empty text is stored as null, so there is only one form of "no text" to test for.
    rule.SetInputMessage(L"");
    EXPECT_STREQ(rule.errorTitle, L"Careful");
    EXPECT_EQ(rule.inputMessage, nullptr);
    rule.SetErrorTitle(L"");
    EXPECT_EQ(rule.errorTitle, nullptr);
    rule.Clear();
}

TEST_F(ValidationTest, CloneGivesContentsOfItsOwnAndEqualsComparesThem) {
    ValidationRule rule = Rule(kValidateDecimal, kValidationBetween, L"1", L"\"x\"");
    rule.SetErrorMessage(L"No");
    ASSERT_TRUE(rule.ParseListSource(L"a,b"));
    // At this point both records point to the same contents. CloneContents gives the copy its own,
    // and without it clearing both would free everything twice.
    ValidationRule copy = rule;
    copy.CloneContents();
    EXPECT_NE(copy.errorMessage, rule.errorMessage);
    EXPECT_NE(copy.formula2, rule.formula2);
    EXPECT_NE(copy.listItems, rule.listItems);
    EXPECT_TRUE(copy.Equals(rule));

    copy.SetErrorMessage(L"no");
    EXPECT_FALSE(copy.Equals(rule));
    copy.SetErrorMessage(L"No");
    // The list items take part in the comparison as well; one item more makes the rules differ.
    copy.listItems->AddCopy(L"c");
    EXPECT_FALSE(copy.Equals(rule));
    // The original goes first, so the text "x" can only survive through a reference that the clone
    // holds itself.
    rule.Clear();
    // The copy's formula keeps its text after the original is gone.
    CellValue second;
    EvaluateFormulaToValue(copy.formula2, CellPosition{0, 0, 0}, second);
    EXPECT_STREQ(CellValue::GetString(second), L"x");
    // The result owns its string, and the caller has to release it.
    CellValue::Release(second, false);
    copy.Clear();
}

// --- List sources ------------------------------------------------------------------------------

TEST_F(ValidationTest, LiteralListSourceIsSplitAndTrimmed) {
    ValidationRule rule;
    // Pieces are trimmed and empty ones dropped, so four pieces give three items.
    ASSERT_TRUE(rule.ParseListSource(L" a , b ,,c"));
    EXPECT_TRUE(rule.GetListIsLiteral());
    ASSERT_NE(rule.listItems, nullptr);
    ASSERT_EQ(rule.listItems->GetSize(), 3);
    EXPECT_STREQ(rule.listItems->Get(0), L"a");
    EXPECT_STREQ(rule.listItems->Get(1), L"b");
    EXPECT_STREQ(rule.listItems->Get(2), L"c");

    // The regional list separator splits; a piece keeps 498 characters.
    g_locale.listSeparator = L';';
    std::wstring longPiece(600, L'z');
    // A second source replaces the items of the first. With the semicolon as separator the comma
    // is ordinary text in "x,y", and the long piece loses its leading spaces before it is cut to
    // kMaxListItemLength.
    ASSERT_TRUE(rule.ParseListSource((L"x,y;  " + longPiece).c_str()));
    ASSERT_EQ(rule.listItems->GetSize(), 2);
    EXPECT_STREQ(rule.listItems->Get(0), L"x,y");
    EXPECT_EQ(std::wstring(rule.listItems->Get(1)), std::wstring(kMaxListItemLength, L'z'));
    rule.Clear();
}

TEST_F(ValidationTest, ListSourceWithoutItemsOrWithABlockFailsWithError56) {
    struct Case {
        const wchar_t* text;
        ErrorCode code;
    };
    // A list must come from a single row or column, so A1:B2 fails, and a computed value such as
    // 1+1 is no reference at all. After a failure the rule has neither a formula nor items.
    const Case failing[] = {
        {L"", kErrListSource},
        {L"  , ,", kErrListSource},
        {L"=A1:B2", kErrListSource},
        {L"=1+1", kErrListSource},
        {L"=Abs(", kErrUnexpectedEnd},  // the compile error comes first
    };
    for (const Case& c : failing) {
        // An error left by the previous case would otherwise be taken for the result of this one.
        ClearError();
        ValidationRule rule;
        EXPECT_FALSE(rule.ParseListSource(c.text)) << Narrow(c.text);
        EXPECT_EQ(g_errorState.code, c.code) << Narrow(c.text);
        EXPECT_EQ(rule.formula1, nullptr);
        EXPECT_EQ(rule.listItems, nullptr);
        rule.Clear();
    }
    ClearError();
    // One column, one row and one cell on another sheet are all accepted, and spaces may stand
    // before the equals sign.
    const wchar_t* passing[] = {L"=A1:A5", L"  =$C$1:$F$1", L"=Sheet2!B3"};
    for (const wchar_t* text : passing) {
        ValidationRule rule;
        EXPECT_TRUE(rule.ParseListSource(text)) << Narrow(text);
        EXPECT_FALSE(rule.GetListIsLiteral());
        EXPECT_NE(rule.formula1, nullptr);
        EXPECT_EQ(rule.listItems, nullptr);
        rule.Clear();
    }
    EXPECT_FALSE(ErrorPending());
}

// --- Testing values --------------------------------------------------------------------------

TEST_F(ValidationTest, WholeNumberBetweenOneAndTen) {
    // Both bounds belong to the range, so 1 and 10 pass. A fraction fails even between them, and
    // text or a date fails whatever number it stands for.
    Add(Rule(kValidateWholeNumber, kValidationBetween, L"1", L"10"), At(0, 0));
    EXPECT_TRUE(Test(Value(5).v));
    EXPECT_TRUE(Test(Value(1).v));
    EXPECT_TRUE(Test(Value(10).v));
    EXPECT_FALSE(Test(Value(5.5).v));
    EXPECT_FALSE(Test(Value(11).v));
    EXPECT_FALSE(Test(Value(0.0).v));
    EXPECT_FALSE(Test(Value(L"5").v));  // text, not a number
    EXPECT_FALSE(Test(Value::Date(5).v));
}

// Operators with a single bound look only at the first formula: "equal" accepts 5 but not 8. An
// operator number outside the known ones accepts nothing.
TEST_F(ValidationTest, EveryOperatorAgainstTheBounds) {
    struct Case {
        int32_t op;
        // The column at6 holds the result for 6.5, a value strictly between the bounds.
        bool at4, at5, at6, at8, at9;  // bounds 5 and 8
    };
    const Case cases[] = {
        {kValidationBetween, false, true, true, true, false},
        {kValidationNotBetween, true, false, false, false, true},
        {kValidationEqual, false, true, false, false, false},
        {kValidationNotEqual, true, false, true, true, true},
        {kValidationGreater, false, false, true, true, true},
        {kValidationLess, true, false, false, false, false},
        {kValidationGreaterOrEqual, false, true, true, true, true},
        {kValidationLessOrEqual, true, true, false, false, false},
        {8, false, false, false, false, false},  // no such operator
    };
    for (const Case& c : cases) {
        // Drops the rule of the previous operator, so each round has one entry in the list.
        List().ReleaseAllRules();
        Add(Rule(kValidateDecimal, c.op, L"5", L"8"), At(0, 0));
        EXPECT_EQ(Test(Value(4).v), c.at4) << "operator " << c.op;
        EXPECT_EQ(Test(Value(5).v), c.at5) << "operator " << c.op;
        EXPECT_EQ(Test(Value(6.5).v), c.at6) << "operator " << c.op;
        EXPECT_EQ(Test(Value(8).v), c.at8) << "operator " << c.op;
        EXPECT_EQ(Test(Value(9).v), c.at9) << "operator " << c.op;
    }
}

// Each type demands its own kind of value before it compares. The length rule counts characters,
// so "abc" passes a limit of 3, but the number 3 is refused and is not measured by its digits.
TEST_F(ValidationTest, DatesTimesAndTextLengthsNeedTheirKindOfValue) {
    Add(Rule(kValidateDate, kValidationBetween, L"36526", L"36530"), At(0, 0));
    Add(Rule(kValidateTime, kValidationLess, L"0.5"), At(1, 0));
    Add(Rule(kValidateTextLength, kValidationLessOrEqual, L"3"), At(2, 0));
    EXPECT_TRUE(Test(Value::Date(36527).v, 0, 0));
    EXPECT_FALSE(Test(Value::Date(36531).v, 0, 0));
    EXPECT_FALSE(Test(Value(36527).v, 0, 0));  // a plain number is no date
    EXPECT_TRUE(Test(Value::Date(0.25).v, 1, 0));
    EXPECT_FALSE(Test(Value::Date(0.75).v, 1, 0));
    EXPECT_TRUE(Test(Value(L"abc").v, 2, 0));
    EXPECT_FALSE(Test(Value(L"abcd").v, 2, 0));
    EXPECT_FALSE(Test(Value(3).v, 2, 0));
}

TEST_F(ValidationTest, BlankEntriesPassOnlyWithIgnoreBlank) {
    const int32_t types[] = {kValidateWholeNumber, kValidateDecimal, kValidateList, kValidateDate,
                             kValidateTime,        kValidateTextLength, kValidateCustom};
    for (int32_t type : types) {
        for (bool ignore : {true, false}) {
            List().ReleaseAllRules();
            ValidationRule rule = Rule(type, kValidationGreater, L"1");
            if (type == kValidateList) {
                ASSERT_TRUE(rule.ParseListSource(L"a"));
            }
            if (type == kValidateCustom) {
                // The formula compiled above has to be freed before the pointer is replaced, or
                // its memory would be lost.
                ByteCode::Free(rule.formula1);
                // This formula would accept anything. The blank is still refused when ignoreBlank
                // is off, so the blank check must come before the formula.
                rule.formula1 = CompileValidationFormula(L"=TRUE", CellPosition{0, 0, 0});
            }
            rule.SetIgnoreBlank(ignore);
            Add(std::move(rule), At(0, 0));
            EXPECT_EQ(Test(Value().v), ignore) << "type " << type;
        }
    }
    List().ReleaseAllRules();
    ValidationRule any = Rule(kValidateAnyValue);
    // Has no effect for this type: "any value" accepts a blank even with the setting off.
    any.SetIgnoreBlank(false);
    Add(std::move(any), At(0, 0));
    EXPECT_TRUE(Test(Value().v));
    EXPECT_TRUE(Test(Value(L"x").v));
}

// The stored items are "Apple", "2.5" and "TRUE". A text is compared with them as text, after
// trimming and with case, so "2.50" fails. A number or a logical is compared with what the item
// means, so the number 2.5 matches "2.5".
TEST_F(ValidationTest, LiteralListsMatchTextsExactlyAndOtherValuesParsed) {
    ValidationRule rule = Rule(kValidateList);
    ASSERT_TRUE(rule.ParseListSource(L"Apple, 2.5 ,TRUE"));
    Add(std::move(rule), At(0, 0));
    EXPECT_TRUE(Test(Value(L"Apple").v));
    EXPECT_TRUE(Test(Value(L" Apple ").v));
    EXPECT_FALSE(Test(Value(L"apple").v));
    EXPECT_TRUE(Test(Value(L"2.5").v));
    EXPECT_FALSE(Test(Value(L"2.50").v));  // texts compare as texts
    EXPECT_TRUE(Test(Value(2.5).v));
    EXPECT_FALSE(Test(Value(2.5000001).v));
    CellValue logical;
    logical.SetLogical(true);
    EXPECT_TRUE(Test(logical));
}

TEST_F(ValidationTest, ReferencedListsCompareDisplayTextsAndValues) {
    // C1:C3 hold a text, a number and a text, while C4 stays empty although the list refers to it.
    PutText(2, 0, L"red");
    PutNumber(2, 1, 5);
    PutText(2, 2, L"Blue");
    book->sheets[1]->SetCell(0, 0, [] {
        Cell c;
        CellValue::SetString(c.value, L"other");
        return c;
    }());
    ValidationRule rule = Rule(kValidateList);
    ASSERT_TRUE(rule.ParseListSource(L"=$C$1:$C$4"));
    Add(std::move(rule), At(0, 0));
    ValidationRule onSheet2 = Rule(kValidateList);
    // The reference names its own sheet. The lookup must read Sheet2 even though the cell being
    // validated is on Sheet1.
    ASSERT_TRUE(onSheet2.ParseListSource(L"=Sheet2!$A$1:$A$3"));
    Add(std::move(onSheet2), At(1, 0));

    EXPECT_TRUE(Test(Value(L"red").v));
    EXPECT_FALSE(Test(Value(L"Red").v));
    EXPECT_TRUE(Test(Value(L"Blue").v));
    EXPECT_TRUE(Test(Value(5).v));
    EXPECT_TRUE(Test(Value(L"5").v));  // the display text of the number
    EXPECT_FALSE(Test(Value(6).v));
    EXPECT_TRUE(Test(Value(L"other").v, 1, 0));
    EXPECT_FALSE(Test(Value(L"red").v, 1, 0));
}

// A rule's formulas are relative to the cell where it was defined; they are
// evaluated at the cell being validated, wherever the active cell is.
TEST_F(ValidationTest, BoundsAndCustomFormulasAreEvaluatedAtTheValidatedCell) {
    PutNumber(1, 0, 100);  // B1
    PutNumber(1, 2, 3);    // B3
    // Written at A1, the formula means "the cell to the right". At A1 the bound is 100 from B1,
    // and at A3 it is 3 from B3, so 50 passes in the first and fails in the second.
    Add(Rule(kValidateDecimal, kValidationLess, L"=B1"), Range(0, 0, 0, 4));
    // Moves the active cell well away, so an evaluation relative to it would read empty cells and
    // give other answers.
    Select(At(7, 9));  // H10
    EXPECT_TRUE(Test(Value(50).v, 0, 0));
    EXPECT_FALSE(Test(Value(50).v, 0, 2));
    EXPECT_TRUE(Test(Value(2).v, 0, 2));

    // D3 doubles C3; the rule on C1:C5, written at A1, wants the cell to
    // the right above 10.
    PutNumber(2, 2, 1);
    PutFormula(3, 2, L"=C3*2");
    RecalculationChain::RecalculateAll();
    List().ReleaseAllRules();
    // For C3 the rule asks whether D3 is above 10, and D3 is twice C3. The answer can only be
    // right if the tried value counts as C3 while D3 is worked out: 6 gives 12 and passes, 4 gives
    // 8 and fails.
    Add(Rule(kValidateCustom, kValidationBetween, L"=B1>10"), Range(2, 0, 2, 4));
    EXPECT_TRUE(Test(Value(6).v, 2, 2));
    EXPECT_FALSE(Test(Value(4).v, 2, 2));
    EXPECT_FALSE(Test(Value(L"x").v, 2, 2));  // #VALUE! is not true
    // The cell and what depends on it are as they were.
    EXPECT_EQ(NumberAt(2, 2), 1);
    EXPECT_EQ(NumberAt(3, 2), 2);
    EXPECT_EQ(sheet->selection.activeRow, 9);

    // A typed formula is tested as it would stand in the cell.
    CellValue typed;
    // The typed formula gives 12, so D3 would be 24 and the rule accepts it. The checks after it
    // show that C3 still holds 1.
    ASSERT_TRUE(CompileToFormulaValue(typed, CellPosition{2, 2, 0}, L"=3*4"));
    EXPECT_TRUE(Test(typed, 2, 2));
    CellValue::Release(typed, false);
    EXPECT_EQ(NumberAt(2, 2), 1);
}

// Here the validated cell itself holds a formula. Trying a value must not leave that value behind
// or cut the cell off from recalculation.
TEST_F(ValidationTest, ACustomFormulaOnAFormulaCellPutsTheFormulaBack) {
    PutNumber(0, 0, 7);
    PutFormula(1, 0, L"=A1+1");
    PutFormula(2, 0, L"=B1*10");
    RecalculationChain::RecalculateAll();
    Add(Rule(kValidateCustom, kValidationBetween, L"=B1<50"), At(1, 0));  // written at A1: C1 for B1
    // With 2 in B1, C1 would be 20, which is below 50. With 9 it would be 90, and the value is
    // refused.
    EXPECT_TRUE(Test(Value(2).v, 1, 0));
    EXPECT_FALSE(Test(Value(9).v, 1, 0));
    ASSERT_EQ(sheet->GetValueType(1, 0), kValueNumber);
    // GetValueType reports the type of the result, so the raw cell is needed to see that a formula
    // is still there.
    EXPECT_EQ(sheet->GetCellPtr(1, 0)->value.type, kValueFormula);
    // A1 = 1 makes B1 2 and C1 20, but only if the formula in B1 is live again and is calculated
    // before C1.
    PutNumber(0, 0, 1);
    RecalculationChain::RecalculateAll();
    EXPECT_EQ(NumberAt(2, 0), 20);  // the formula put back still follows A1
}

// --- The alert -----------------------------------------------------------------------------------

TEST_F(ValidationTest, AlertStylesDecideWithTheirButtons) {
    struct Case {
        int32_t style;
        int answer;
        bool accepted;
        unsigned type;
    };
    // The style picks the icon and buttons, and the answer decides. Stop refuses even after OK, a
    // warning accepts on Yes, and an information box accepts on OK.
    const Case cases[] = {
        {kValidationStop, IDOK, false, MB_ICONERROR | MB_OK},
        {kValidationWarning, IDYES, true, MB_ICONWARNING | MB_YESNO},
        {kValidationWarning, IDNO, false, MB_ICONWARNING | MB_YESNO},
        {kValidationInformation, IDOK, true, MB_ICONINFORMATION | MB_OKCANCEL},
        {kValidationInformation, IDCANCEL, false, MB_ICONINFORMATION | MB_OKCANCEL},
    };
    for (const Case& c : cases) {
        List().ReleaseAllRules();
        ValidationRule rule = Rule(kValidateWholeNumber, kValidationBetween, L"1", L"10");
        rule.SetErrorStyle(c.style);
        Add(std::move(rule), At(0, 0));
        // Records the message boxes and supplies the given answer, so the test needs no user.
        MessageBoxCapture boxes(c.answer);
        EXPECT_EQ(List().ValidateCellInput(0, 0, Value(11).v) != 0, c.accepted) << c.style << "/" << c.answer;
        ASSERT_EQ(boxes.Messages().size(), 1u);
        EXPECT_EQ(boxes.Messages()[0].type, c.type);
        // A rule without a title of its own falls back to the program's name.
        EXPECT_EQ(boxes.Messages()[0].caption, L"Korvana Velmo Spreadsheet");
        std::wstring text = L"The value you entered is not valid.";
        // Only the warning puts a question to the user, so only its text gets this ending.
        if (c.style == kValidationWarning) text += L" Continue?";
        EXPECT_EQ(boxes.Messages()[0].text, text);
    }
}

TEST_F(ValidationTest, AlertUsesTheRuleTextsAndStaysSilentWhenOff) {
    ValidationRule rule = Rule(kValidateWholeNumber, kValidationBetween, L"1", L"10");
    rule.SetErrorStyle(kValidationWarning);
    rule.SetErrorTitle(L"Quantity");
    rule.SetErrorMessage(L"From 1 to 10.");
    Add(std::move(rule), At(0, 0));
    MessageBoxCapture boxes(IDNO);
    EXPECT_EQ(List().ValidateCellInput(0, 0, Value(11).v), 0);
    ASSERT_EQ(boxes.Messages().size(), 1u);
    EXPECT_EQ(boxes.Messages()[0].caption, L"Quantity");
    // The question is added to the rule's own message as well, not just to the standard text.
    EXPECT_EQ(boxes.Messages()[0].text, L"From 1 to 10. Continue?");

    boxes.Clear();
    EXPECT_NE(List().ValidateCellInput(0, 0, Value(3).v), 0);  // valid
    // A cell that no entry covers accepts every value.
    EXPECT_NE(List().ValidateCellInput(4, 4, Value(11).v), 0);  // no rule there
    List()[0].rule->SetShowErrorAlert(false);
    // Switching the alert off silences the box but does not let the value through.
    EXPECT_EQ(List().ValidateCellInput(0, 0, Value(11).v), 0);
    EXPECT_TRUE(boxes.Messages().empty());
}

// --- The list -----------------------------------------------------------------------------------

TEST_F(ValidationTest, TheSameRuleOnTwoRangesIsSharedAndMerges) {
    ValidationRule rule = Rule(kValidateWholeNumber, kValidationBetween, L"1", L"10");
    // Equal in content but with separate copies of everything, so the list has to compare the
    // contents to notice the match.
    ValidationRule same = rule;
    same.CloneContents();
    Add(std::move(rule), Range(0, 0, 0, 4));
    // The result is the index of the new entry. The rule is already in the list, so the entry
    // points to the existing record and its count rises to 2.
    EXPECT_EQ(List().AddRule(same, Range(0, 5, 0, 9), List().GetSize()), 1);
    EXPECT_EQ(same.formula1, nullptr);  // cleared: the list's record is used
    ASSERT_EQ(List().GetSize(), 2);
    EXPECT_EQ(List()[0].rule, List()[1].rule);
    EXPECT_EQ(List()[0].rule->referenceCount, 2);

    Add(Rule(kValidateDecimal), Range(1, 0, 1, 0));  // another rule stays apart
    EXPECT_NE(List()[2].rule, List()[0].rule);

    // A1:A5 and A6:A10 share a rule and touch along a full edge, so they become one entry and the
    // count falls back to 1. The other rule's entry is left as it is.
    List().MergeAdjacent(10);
    ASSERT_EQ(List().GetSize(), 2);
    EXPECT_TRUE(List()[0].range.Equals(Range(0, 0, 0, 9)));
    EXPECT_EQ(List()[0].rule->referenceCount, 1);
}

TEST_F(ValidationTest, MergeJoinsSideBySideOnlyWithinItsReach) {
    ValidationRule rule = Rule(kValidateDecimal);
    Add(std::move(rule), At(0, 0));
    ValidationRule* shared = List()[0].rule;
    // Adding an entry directly does not go through AddRule, so the reference has to be counted by
    // hand.
    auto addShared = [&](const CellRange& range) {
        List().Add(ValidationEntry{shared, range});
        ++shared->referenceCount;
    };
    addShared(At(1, 0));  // beside A1
    addShared(At(3, 0));  // a gap before D1
    addShared(At(2, 0));  // closes the gap
    addShared(At(5, 5));  // far away

    // The argument is how many entries, counted from the end, are examined. The last one, F6,
    // touches nothing.
    List().MergeAdjacent(1);  // only the last entry is looked at first
    EXPECT_EQ(List().GetSize(), 5);
    // The last three are D1, C1 and F6. C1 joins D1 to form C1:D1, while B1 lies outside the reach
    // and stays separate even though it touches them.
    List().MergeAdjacent(3);  // from D1 on: C1 joins it
    ASSERT_EQ(List().GetSize(), 4);
    EXPECT_TRUE(List()[1].range.Equals(At(1, 0)));
    EXPECT_TRUE(List()[2].range.Equals(Range(2, 0, 3, 0)));
    EXPECT_TRUE(List()[3].range.Equals(Range(5, 5, 5, 5)));
    // Now the whole list is covered: A1, B1 and C1:D1 become A1:D1, and only F6 remains beside it.
    List().MergeAdjacent(100);
    ASSERT_EQ(List().GetSize(), 2);
    EXPECT_TRUE(List()[0].range.Equals(Range(0, 0, 3, 0)));
    EXPECT_EQ(shared->referenceCount, 2);
}

// Joining moves the later entry's cells down to the earlier one's place;
// an entry of another rule in between would then win over them.
TEST_F(ValidationTest, MergeKeepsWhichRuleApplies) {
    Add(Rule(kValidateDecimal), At(0, 0));      // A1: R
    Add(Rule(kValidateTextLength), At(0, 1));   // A2: S
    ValidationRule* r = List()[0].rule;
    List().Add(ValidationEntry{r, At(0, 1)});  // A2: R again, over S
    ++r->referenceCount;
    // Joining the first and third entries to A1:A2 at the first place would put the text length
    // rule on top at A2. The merge has to notice this and keep the rule that applies to each cell.
    List().MergeAdjacent(10);
    EXPECT_EQ(RuleOf(0, 1), r);
    EXPECT_EQ(RuleOf(0, 0), r);
}

// Cutting a hole into a block leaves a full-width strip above and one below, plus the parts left
// and right of the hole in its own rows.
TEST_F(ValidationTest, RemovingACellFromABlockLeavesFourPieces) {
    Add(Rule(kValidateDecimal), Range(0, 0, 2, 2));     // A1:C3
    Add(Rule(kValidateTextLength), At(1, 1));           // B2, inside
    Add(Rule(kValidateWholeNumber), At(6, 6));          // G7, apart
    ValidationRule* block = List()[0].rule;
    List().RemoveRange(At(1, 1));
    ASSERT_EQ(List().GetSize(), 5);
    // Entries that were cut lose their place and their pieces go to the end, so the untouched G7
    // moves to the front. Indexes noted before the call are no longer valid.
    EXPECT_TRUE(List()[0].range.Equals(At(6, 6)));
    const CellRange pieces[] = {Range(0, 0, 2, 0), Range(0, 2, 2, 2), At(0, 1), At(2, 1)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(List()[i + 1].range.Equals(pieces[i])) << i;
        EXPECT_EQ(List()[i + 1].rule, block);
    }
    // Four pieces use the one record, so the count goes from 1 to 4. The text length rule on B2
    // lay wholly inside the range and is gone.
    EXPECT_EQ(block->referenceCount, 4);
    EXPECT_EQ(RuleOf(1, 1), nullptr);

    // A range over the left edge leaves only the right part.
    List().RemoveRange(Range(0, 0, 1, 10));
    // Columns A and B go. The piece at A2 vanishes, C2 is untouched, and the two strips shrink to
    // C1 and C3, which leaves three pieces and G7.
    ASSERT_EQ(List().GetSize(), 4);
    EXPECT_TRUE(List()[1].range.Equals(At(2, 1)));
    EXPECT_TRUE(List()[2].range.Equals(At(2, 0)));
    EXPECT_TRUE(List()[3].range.Equals(At(2, 2)));
    EXPECT_EQ(block->referenceCount, 3);
}

TEST_F(ValidationTest, LookupsTakeTheLastCoveringEntry) {
    ValidationRule list = Rule(kValidateList);
    ASSERT_TRUE(list.ParseListSource(L"a,b"));
    // Covers A1:D4. The next rule is added later on B2 within it, and therefore wins there.
    Add(std::move(list), Range(0, 0, 3, 3));
    ValidationRule input = Rule(kValidateDecimal);
    input.SetInputMessage(L"Type a number");
    Add(std::move(input), Range(1, 1, 1, 1));
    EXPECT_EQ(List().FindCell(1, 1), 1);
    EXPECT_EQ(List().FindCell(2, 2), 0);
    EXPECT_EQ(List().FindCell(4, 0), -1);
    // FindRange wants one entry that covers the whole range, so C3:E5 finds nothing although it
    // overlaps A1:D4. For AnyIntersects a single shared cell, here D4, is enough.
    EXPECT_EQ(List().FindRange(Range(0, 0, 2, 2)), 0);
    EXPECT_EQ(List().FindRange(Range(1, 1, 1, 1)), 1);
    EXPECT_EQ(List().FindRange(Range(2, 2, 4, 4)), -1);
    EXPECT_TRUE(List().AnyIntersects(Range(3, 3, 9, 9)));
    EXPECT_FALSE(List().AnyIntersects(Range(4, 0, 9, 9)));

    EXPECT_TRUE(List().HasInCellDropDown(0, 0));
    // The decimal rule on B2 hides the list rule beneath it, so no drop-down is offered there.
    EXPECT_FALSE(List().HasInCellDropDown(1, 1));
    EXPECT_TRUE(List().HasInputMessage(1, 1));
    // Showing messages is on by default, but this rule has no text to show. Both are needed, as
    // the check after switching the setting off confirms.
    EXPECT_FALSE(List().HasInputMessage(0, 0));
    List()[1].rule->SetShowInputMessage(false);
    EXPECT_FALSE(List().HasInputMessage(1, 1));
    List()[0].rule->SetInCellDropDown(false);
    EXPECT_FALSE(List().HasInCellDropDown(0, 0));
}

TEST_F(ValidationTest, InsertedAndDeletedRowsMoveTheEntries) {
    Add(Rule(kValidateDecimal), Range(0, 2, 0, 3));    // A3:A4
    Add(Rule(kValidateTextLength), Range(1, 6, 1, 6)); // B7
    // Corners are packed as column and row, both counted from 0, so rows 1 and 2 are new. Both
    // entries lie below them and move down by two.
    List().AdjustForInsert(PackCell(0, 1), PackCell(255, 2), false);  // two rows before row 2
    EXPECT_TRUE(List()[0].range.Equals(Range(0, 4, 0, 5)));
    EXPECT_TRUE(List()[1].range.Equals(Range(1, 8, 1, 8)));
    // The first entry now fills exactly the deleted rows and disappears, while the second moves
    // back up from row 8 to row 6.
    List().AdjustForDelete(PackCell(0, 4), PackCell(255, 5), false);  // A5:A6's rows go
    ASSERT_EQ(List().GetSize(), 1);
    EXPECT_TRUE(List()[0].range.Equals(Range(1, 6, 1, 6)));
}

TEST_F(ValidationTest, RulesWithoutMemoryAreNotAdded) {
    ValidationRule rule = Rule(kValidateDecimal, kValidationBetween, L"1", L"2");
    // Armed after the formulas are compiled, so the failure hits AddRule itself.
    SetAllocationFailure(0);
    EXPECT_EQ(List().AddRule(rule, At(0, 0), 0), -1);
    SetAllocationFailure(-1);
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
    EXPECT_EQ(List().GetSize(), 0);
    // The rule is emptied even though it was not added. The caller must not use or free its
    // contents after AddRule, whatever the result.
    EXPECT_EQ(rule.formula1, nullptr);
}

// --- Command streams ----------------------------------------------------------------------------

TEST_F(ValidationTest, ARuleSurvivesItsStreamWhole) {
    ValidationRule rule = Rule(kValidateCustom, kValidationNotEqual, L"=A1<>\"zz\"", L"=B1+2");
    rule.SetErrorStyle(kValidationWarning);
    rule.SetInputTitle(L"In");
    rule.SetErrorTitle(L"Err");
    rule.SetInputMessage(L"Input text");
    rule.SetErrorMessage(L"Error text");
    // Three items are the fewest that show both that all arrive and that their order is kept.
    rule.listItems = NewObject<StringList>();
    rule.listItems->AddCopy(L"first");
    rule.listItems->AddCopy(L"second");
    rule.listItems->AddCopy(L"third");
    // A count that must not travel with the rule. The added record counts its own single entry, so
    // 1 is expected below.
    rule.referenceCount = 5;
    ValidationRule original = rule;
    // A separate copy to compare with, since the rule itself is cleared before the stream runs.
    original.CloneContents();

    ByteCodeBuilder builder;
    // Arguments go into the stream before the call that uses them: a number, the range, the whole
    // rule and then the action.
    builder.EmitInt(0);
    builder.EmitRange(Range(1, 2, 3, 4));
    rule.EmitToByteCode(builder);
    builder.EmitCall(kActAddValidation);
    ByteCode* stream = builder.Finish();
    // Clearing the rule first proves that the stream carries everything it needs.
    rule.Clear();
    Run(stream);
    ASSERT_EQ(List().GetSize(), 1);
    EXPECT_TRUE(List()[0].range.Equals(Range(1, 2, 3, 4)));
    const ValidationRule& got = *List()[0].rule;
    EXPECT_TRUE(got.Equals(original));
    EXPECT_EQ(got.referenceCount, 1);
    ASSERT_NE(got.listItems, nullptr);
    EXPECT_STREQ(got.listItems->Get(0), L"first");
    EXPECT_STREQ(got.listItems->Get(2), L"third");

    // Running it again shares the rule.
    Run(stream);
    ASSERT_EQ(List().GetSize(), 2);
    // Adding through a stream looks for an equal rule just as AddRule does, so the second run
    // makes an entry but no second record.
    EXPECT_EQ(List()[0].rule, List()[1].rule);
    EXPECT_EQ(List()[0].rule->referenceCount, 2);
    ByteCode::Free(stream);
    original.Clear();

    // A bare rule (no texts, formulas or list) comes back bare.
    ValidationRule bare;
    ByteCodeBuilder small;
    small.EmitInt(0);
    small.EmitRange(At(9, 9));
    bare.EmitToByteCode(small);
    small.EmitCall(kActAddValidation);
    ByteCode* bareStream = small.Finish();
    Run(bareStream);
    ByteCode::Free(bareStream);
    ASSERT_EQ(List().GetSize(), 3);
    EXPECT_TRUE(List()[0].rule->Equals(ValidationRule{}));
    EXPECT_TRUE(List()[0].range.Equals(At(9, 9)));
}

// The actions run in the order they were written. Compacting first joins A1 and A2, which moves F6
// to index 1, and so the deletion that follows removes F6 and not A2.
TEST_F(ValidationTest, DeleteAndCompactActions) {
    Add(Rule(kValidateDecimal), At(0, 0));
    ValidationRule* shared = List()[0].rule;
    List().Add(ValidationEntry{shared, At(0, 1)});
    ++shared->referenceCount;
    Add(Rule(kValidateTextLength), At(5, 5));
    ByteCodeBuilder builder;
    builder.EmitCall(kActCompactValidation);
    builder.EmitInt(1);
    builder.EmitCall(kActDeleteValidation);
    builder.EmitInt(7);  // no such entry: nothing happens
    builder.EmitCall(kActDeleteValidation);
    ByteCode* stream = builder.Finish();
    Run(stream);
    ByteCode::Free(stream);
    ASSERT_EQ(List().GetSize(), 1);
    EXPECT_TRUE(List()[0].range.Equals(Range(0, 0, 0, 1)));
    EXPECT_EQ(shared->referenceCount, 1);
}

TEST_F(ValidationTest, ReplacingKeepsTheLiveReferenceCount) {
    Add(Rule(kValidateDecimal), At(0, 0));
    ValidationRule* shared = List()[0].rule;
    List().Add(ValidationEntry{shared, At(4, 4)});
    ++shared->referenceCount;

    ValidationRule replacement = Rule(kValidateWholeNumber, kValidationGreater, L"3");
    replacement.referenceCount = 7;  // recorded long ago
    ByteCodeBuilder builder;
    // Index 1 names the entry at E5, but the rule behind it is shared with A1, so both cells
    // change.
    builder.EmitInt(1);
    replacement.EmitToByteCode(builder);
    builder.EmitCall(kActReplaceValidation);
    ByteCode* stream = builder.Finish();
    replacement.Clear();
    Run(stream);
    ByteCode::Free(stream);
    // The contents are exchanged inside the existing record. A new record would leave the other
    // entry pointing to the old rule.
    EXPECT_EQ(List()[0].rule, shared);
    EXPECT_EQ(shared->referenceCount, 2);
    EXPECT_EQ(shared->GetType(), kValidateWholeNumber);
    // The new limit is "greater than 3", tried once through each entry: 3 fails at A1 and 4 passes
    // at E5.
    EXPECT_FALSE(Test(Value(3).v, 0, 0));
    EXPECT_TRUE(Test(Value(4).v, 4, 4));
}

TEST_F(ValidationTest, RestoreActionsPutBackTheValidationOfARange) {
    Add(Rule(kValidateDecimal), Range(0, 0, 0, 4));     // A1:A5
    Add(Rule(kValidateTextLength), Range(2, 0, 2, 2));  // C1:C3
    ValidationRule* a = List()[0].rule;
    ValidationRule* c = List()[1].rule;
    ByteCodeBuilder builder;
    // The actions must be collected before the removal, while the entries of row 2 can still be
    // found.
    List().EmitRestoreActions(builder, Range(0, 1, 3, 1));  // row 2
    ByteCode* stream = builder.Finish();
    // Splits both ranges around row 2, leaving A1, A3:A5, C1 and C3.
    List().RemoveRange(Range(0, 1, 3, 1));
    EXPECT_EQ(RuleOf(0, 1), nullptr);
    EXPECT_EQ(RuleOf(2, 1), nullptr);
    Run(stream);
    ByteCode::Free(stream);
    // Compares which record applies to each cell and not the entries, because restoring may leave
    // the ranges divided differently.
    for (int32_t row = 0; row < 5; ++row) EXPECT_EQ(RuleOf(0, row), a) << row;
    for (int32_t row = 0; row < 3; ++row) EXPECT_EQ(RuleOf(2, row), c) << row;
    EXPECT_EQ(RuleOf(2, 3), nullptr);
    EXPECT_EQ(RuleOf(1, 1), nullptr);
}

// --- The Validation command ------------------------------------------------------------------

TEST_F(ValidationTest, CommandAppliesAndUndoRedoRestore) {
    Select(Range(0, 0, 0, 4));
    ValidationRule rule = Rule(kValidateWholeNumber, kValidationBetween, L"1", L"10");
    // With false as the last argument the rule is added as a new one; true replaces the rule
    // already on the range, as the tests further down do.
    List().ApplyRuleCommand(Range(0, 0, 0, 4), rule, false);
    EXPECT_EQ(rule.formula1, nullptr);  // the stream holds its contents
    ASSERT_EQ(g_app.undoHistory.entries.GetSize(), 1);
    EXPECT_STREQ(Recorded(0).description, L"Validation");
    ASSERT_EQ(List().GetSize(), 1);

    Select(Range(0, 5, 0, 9));
    ValidationRule same = Rule(kValidateWholeNumber, kValidationBetween, L"1", L"10");
    List().ApplyRuleCommand(Range(0, 5, 0, 9), same, false);
    ASSERT_EQ(List().GetSize(), 2);
    // The second command brings an equal rule of its own, and running its stream links it to the
    // first record.
    EXPECT_EQ(List()[0].rule, List()[1].rule);
    EXPECT_EQ(List()[0].rule->referenceCount, 2);
    EXPECT_FALSE(Test(Value(11).v, 0, 7));

    // Undo runs the newest step first, and each step takes away one entry together with its
    // reference.
    Run(Recorded(1).undoCode);
    ASSERT_EQ(List().GetSize(), 1);
    EXPECT_EQ(List()[0].rule->referenceCount, 1);
    Run(Recorded(0).undoCode);
    EXPECT_EQ(List().GetSize(), 0);
    // Redo goes the other way, oldest first, and has to arrive at the same shared record with a
    // count of 2.
    Run(Recorded(0).doCode);
    Run(Recorded(1).doCode);
    ASSERT_EQ(List().GetSize(), 2);
    EXPECT_EQ(List()[0].rule->referenceCount, 2);
    EXPECT_TRUE(Test(Value(7).v, 0, 7));
}

TEST_F(ValidationTest, CommandTakesTheEntriesInsideItsRangeAndUndoPutsThemBack) {
    Add(Rule(kValidateDecimal), At(5, 5));        // F6, apart
    Add(Rule(kValidateTextLength), At(0, 1));     // A2, inside
    Add(Rule(kValidateDate), Range(0, 0, 0, 9));  // A1:A10, around
    ValidationRule* apart = List()[0].rule;
    ValidationRule* around = List()[2].rule;
    Select(Range(0, 0, 0, 4));
    ValidationRule rule = Rule(kValidateWholeNumber);
    List().ApplyRuleCommand(Range(0, 0, 0, 4), rule, false);
    // A2 lay wholly inside A1:A5 and was taken out. A1:A10 reaches beyond it and stays, with the
    // new entry placed after it so that it wins in the first five rows.
    ASSERT_EQ(List().GetSize(), 3);
    EXPECT_EQ(List()[0].rule, apart);
    EXPECT_EQ(List()[1].rule, around);
    EXPECT_EQ(RuleOf(0, 1)->GetType(), kValidateWholeNumber);
    EXPECT_EQ(RuleOf(0, 5), around);

    Run(Recorded(0).undoCode);
    // Undo has to bring back the order as well as the entries, since the last covering entry
    // decides. The removed rule is compared by type and range, the others by record.
    ASSERT_EQ(List().GetSize(), 3);
    EXPECT_EQ(List()[0].rule, apart);
    EXPECT_EQ(List()[1].rule->GetType(), kValidateTextLength);
    EXPECT_TRUE(List()[1].range.Equals(At(0, 1)));
    EXPECT_EQ(List()[2].rule, around);
}

TEST_F(ValidationTest, ReplacingChangesEveryRangeOfTheRuleAndUndoChangesThemBack) {
    Add(Rule(kValidateDecimal, kValidationLess, L"5"), Range(0, 0, 0, 4));  // A1:A5: R
    ValidationRule* r = List()[0].rule;
    // C1 lies outside the range given to the command. It changes only because it uses the same
    // record.
    List().Add(ValidationEntry{r, At(2, 0)});  // C1 shares R
    ++r->referenceCount;
    Select(Range(0, 0, 0, 4));
    ValidationRule rule = Rule(kValidateDecimal, kValidationLess, L"100");
    List().ApplyRuleCommand(Range(0, 0, 0, 4), rule, true);
    // 50 is below the new limit of 100 but not below the old one of 5, so it shows which version
    // is in force.
    EXPECT_TRUE(Test(Value(50).v, 2, 0));
    EXPECT_TRUE(Test(Value(50).v, 0, 2));

    Run(Recorded(0).undoCode);
    EXPECT_FALSE(Test(Value(50).v, 2, 0));
    EXPECT_FALSE(Test(Value(50).v, 0, 2));
    EXPECT_TRUE(Test(Value(4).v, 0, 2));
    ASSERT_EQ(List().GetSize(), 2);
    // Undo must also restore the sharing. Two equal but separate records would pass the value
    // checks and still be wrong here.
    EXPECT_EQ(List()[0].rule, List()[1].rule);
    EXPECT_EQ(List()[0].rule->referenceCount, 2);

    Run(Recorded(0).doCode);
    EXPECT_TRUE(Test(Value(50).v, 2, 0));
}

// The replaced entry lies inside the range, so the do stream removes it: the
// undo must not put the old rule into whatever entry has moved to its index.
TEST_F(ValidationTest, UndoOfAReplaceLeavesOtherRulesAlone) {
    Add(Rule(kValidateDecimal, kValidationLess, L"5"), Range(0, 0, 0, 4));  // A1:A5: R
    Add(Rule(kValidateTextLength, kValidationLess, L"3"), At(2, 0));         // C1: S
    Select(Range(0, 0, 0, 4));
    ValidationRule rule = Rule(kValidateDecimal, kValidationLess, L"100");
    List().ApplyRuleCommand(Range(0, 0, 0, 4), rule, true);
    EXPECT_TRUE(Test(Value(50).v, 0, 0));
    Run(Recorded(0).undoCode);
    ASSERT_EQ(List().GetSize(), 2);
    // C1 never belonged to the command, so its own rule has to survive both the do and the undo.
    EXPECT_EQ(RuleOf(2, 0)->GetType(), kValidateTextLength);
    EXPECT_TRUE(Test(Value(L"ab").v, 2, 0));
    EXPECT_FALSE(Test(Value(50).v, 0, 0));
    EXPECT_TRUE(Test(Value(4).v, 0, 0));
}

// The stream holds the strings of a rule's formulas, so a redo after the rule
// was deleted finds the same texts even when new strings took their slots.
TEST_F(ValidationTest, RedoFindsTheFormulaTextsOfTheRule) {
    Select(Range(0, 0, 0, 0));
    ValidationRule rule = Rule(kValidateCustom, kValidationBetween, L"=A1<>\"zz\"");
    List().ApplyRuleCommand(Range(0, 0, 0, 0), rule, false);
    EXPECT_FALSE(Test(Value(L"zz").v));
    // The rule leaves the list here, so from now on only the recorded stream can keep the text
    // "zz" in the pool.
    Run(Recorded(0).undoCode);
    EXPECT_EQ(List().GetSize(), 0);
    std::vector<Value> others;
    // These strings would fill any pool slot that had been freed. If the slot of "zz" were among
    // them, the formula would now compare with "other" and both checks below would turn round.
    for (int i = 0; i < 20; ++i) others.emplace_back(L"other");
    Run(Recorded(0).doCode);
    ASSERT_EQ(List().GetSize(), 1);
    EXPECT_FALSE(Test(Value(L"zz").v));
    EXPECT_TRUE(Test(Value(L"other").v));
}

TEST_F(ValidationTest, CommandRunsAtOnceAsItIsRecorded) {
    ValidationRule rule = Rule(kValidateDecimal);
    // Nothing has been selected, so the range must come from the argument. The entry is there as
    // soon as the call returns.
    List().ApplyRuleCommand(Range(1, 1, 2, 2), rule, false);
    ASSERT_EQ(List().GetSize(), 1);
    EXPECT_TRUE(List()[0].range.Equals(Range(1, 1, 2, 2)));
    EXPECT_EQ(g_app.undoHistory.entries.GetSize(), 1);
}

// --- Sheets ------------------------------------------------------------------------------------

TEST_F(ValidationTest, CopyAndEraseCarryTheValidation) {
    Add(Rule(kValidateDecimal), At(0, 0));
    ValidationRule* rule = List()[0].rule;
    // The target includes the source cell. The result is a single entry for A1:A5 with one
    // reference, not one entry for each copied cell.
    sheet->CopyRangeTiled(At(0, 0), Range(0, 0, 0, 4));
    ASSERT_EQ(List().GetSize(), 1);
    EXPECT_TRUE(List()[0].range.Equals(Range(0, 0, 0, 4)));
    EXPECT_EQ(rule->referenceCount, 1);
    // Erasing A2:A3 also removes their validation and leaves A1 and A4:A5 with the same record.
    sheet->EraseRange(Range(0, 1, 0, 2));
    EXPECT_EQ(RuleOf(0, 0), rule);
    EXPECT_EQ(RuleOf(0, 1), nullptr);
    EXPECT_EQ(RuleOf(0, 3), rule);
}

TEST_F(ValidationTest, DeletingASheetPatchesEachSharedRuleOnce) {
    Sheet* third = book->sheets[2];
    third->SetCell(0, 0, [] {
        Cell c;
        c.value.SetNumber(10);
        return c;
    }());
    // The two cells hold 20 and 10, so a value of 15 reveals which sheet a formula really reads.
    PutNumber(0, 0, 20);
    // On Sheet1, shared by two entries: less than Sheet3!A1.
    Add(Rule(kValidateDecimal, kValidationLess, L"=Sheet3!A1"), At(0, 0));
    ValidationRule* shared = List()[0].rule;
    List().Add(ValidationEntry{shared, At(1, 1)});
    ++shared->referenceCount;
    // On Sheet3: less than Sheet1!A1.
    ValidationRule onThird;
    onThird.SetType(kValidateDecimal);
    onThird.SetOperator(kValidationLess);
    // The last number of the position is the sheet index, so this formula is compiled as belonging
    // to the third sheet.
    onThird.formula1 = CompileValidationFormula(L"=Sheet1!A1", CellPosition{0, 0, 2});
    third->validations.AddRule(onThird, At(0, 0), 0);

    // Removing Sheet2 moves Sheet3 from index 2 to 1, and formulas that refer to it must follow.
    // The shared record is reached through two entries; shifting it twice would end at index 0,
    // where Sheet1's 20 would let 15 pass.
    ASSERT_TRUE(book->DeleteSheet(1));
    EXPECT_TRUE(Test(Value(5).v, 0, 0));
    EXPECT_FALSE(Test(Value(15).v, 1, 1));  // still Sheet3's 10, not Sheet1's 20
    // This rule refers to Sheet1, which stands before the deleted sheet and keeps its index. The
    // limit is still 20, so 15 passes and 25 fails.
    EXPECT_TRUE(third->validations.TestValue(0, Value(15).v, 0, 0));
    EXPECT_FALSE(third->validations.TestValue(0, Value(25).v, 0, 0));
}

}  // namespace
