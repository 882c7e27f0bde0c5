/*
 * Feeds typed cell text to ParseCellInput and checks the type, value and format hint that come
 * back, then does the same for callers built on that parse: ParseNumber, ParseWholeDate and
 * StringList::ContainsValue. The tests share program-wide state: the string pool, the pending
 * error, the locale and the formula compiler hook. The fixture resets that state around a test, so
 * a test may change the locale or leave an error behind. Formulas reach a fake compiler once a
 * test has installed it in the hook.
 */
#include <cmath>
#include <string>

#include "formula/lexer.h"
#include "model/cell_input.h"
#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/locale_settings.h"
#include "model/memory.h"
#include "model/number_format.h"
#include "model/ref_counted_pool.h"
#include "model/string_list.h"
#include "test_support.h"

namespace {

constexpr CellPosition kOrigin{0, 0, 0};

// Walks the pool slot by slot and counts the used ones. Taking the count before and after a call
// shows whether the call left a string behind.
int32_t UsedStrings() {
    int32_t used = 0;
    for (int32_t i = 0; i < g_stringPool->SlotCount(); ++i)
        if (g_stringPool->IsUsed(i)) ++used;
    return used;
}

// A stand-in for the formula compiler: records its calls and gives a Number.
struct FakeCompiler {
    int calls = 0;
    // Held as a copy, so it can still be compared after the caller's buffer is gone.
    std::wstring text;
    CellPosition position{};
    bool compiles = true;
} g_compiler;

// Gives 42 whatever the formula says, so "=1+2" yielding 42 and not 3 proves that the value came
// through the hook. The failing path sets an error and empties the value, and the tests expect
// both to pass through ParseCellInput unchanged.
bool FakeCompile(CellValue& value, const CellPosition& position, const wchar_t* text) {
    ++g_compiler.calls;
    g_compiler.text = text;
    g_compiler.position = position;
    if (!g_compiler.compiles) {
        SetError(kErrUnknownName);
        value.SetEmpty();
        return false;
    }
    value.SetNumber(42);
    return true;
}

class CellInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        // The recorder is a global, so without this the call count of one test would carry over
        // into the next.
        g_compiler = FakeCompiler{};
        // A null hook stands for "no compiler installed". Tests that want formulas compiled set
        // FakeCompile themselves.
        g_cellInputHooks.compileFormula = nullptr;
    }
    void TearDown() override {
        g_cellInputHooks.compileFormula = nullptr;
        ResetProgramState();
    }

    // Parses and keeps the value for inspection; released at the end.
    CellValue Parse(const wchar_t* text, int32_t* hint = nullptr, bool valuesOnly = false) {
        CellValue value{};
        value.SetEmpty();
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
        // be used in a function that returns one. Input that should fail has to go to
        // ParseCellInput directly.
        EXPECT_TRUE(ParseCellInput(value, text, kOrigin, hint, valuesOnly)) << Narrow(text);
        return value;
    }
};

// --- Numbers, percentages and logical values -------------------------------------------

TEST_F(CellInputTest, NumbersPercentagesAndLogicals) {
    // For logical rows the value column holds 1 or 0 and is compared as an integer.
    struct Case {
        const wchar_t* text;
        ValueType type;
        double value;
        int32_t hint;
    } cases[] = {
        {L"12.5", kValueNumber, 12.5, kFormatHintNone},
        {L"-3", kValueNumber, -3, kFormatHintNone},
        {L"+4", kValueNumber, 4, kFormatHintNone},
        {L"  7  ", kValueNumber, 7, kFormatHintNone},
        {L"1e3", kValueNumber, 1000, kFormatHintNone},
        {L"50%", kValueNumber, 0.5, kNumberFormatPercent},
        {L"-12.5 %", kValueNumber, -0.125, kNumberFormatPercent},
        {L"TRUE", kValueLogical, 1, kFormatHintNone},
        {L"false", kValueLogical, 0, kFormatHintNone},
    };
    for (const Case& c : cases) {
        // Preset so that a parse that forgets to write the hint shows up, even where the expected
        // hint is kFormatHintNone.
        int32_t hint = 99;
        CellValue value = Parse(c.text, &hint);
        EXPECT_EQ(value.type, c.type) << Narrow(c.text);
        if (c.type == kValueNumber) {
            // Percentages are divided by 100, as in "-12.5 %" giving -0.125, so the comparison
            // allows a few units in the last place.
            EXPECT_DOUBLE_EQ(value.GetDouble(), c.value) << Narrow(c.text);
        } else {
            EXPECT_EQ(value.GetInt(), static_cast<int32_t>(c.value)) << Narrow(c.text);
        }
        EXPECT_EQ(hint, c.hint) << Narrow(c.text);
    }
}

TEST_F(CellInputTest, EmptyTextIsEmpty) {
    int32_t hint = 99;
    // Empty text succeeds and still writes the hint. A null text, further down, counts as empty
    // too.
    CellValue value = Parse(L"", &hint);
    EXPECT_EQ(value.type, kValueEmpty);
    EXPECT_EQ(hint, kFormatHintNone);
    EXPECT_EQ(Parse(nullptr).type, kValueEmpty);
}

// --- Texts -----------------------------------------------------------------------------------

TEST_F(CellInputTest, EverythingElseIsText) {
    struct Case {
        const wchar_t* text;
        const wchar_t* shown;
    } cases[] = {
        {L"-", L"-"},
        {L"'123", L"123"},           // the apostrophe is dropped
        {L"'TRUE", L"TRUE"},
        {L"'", L""},
        {L"1 2", L"1 2"},
        {L"TRUE abc", L"TRUE abc"},
        {L"TRUEabc", L"TRUEabc"},
        {L"True()", L"True()"},
        {L"-TRUE", L"-TRUE"},
        {L"-1/2/2003", L"-1/2/2003"},  // a sign takes only a number
        {L"5%%", L"5%%"},
        {L"abc", L"abc"},
        {L"A1", L"A1"},
        {L"Sum", L"Sum"},
        {L"\"quoted\"", L"\"quoted\""},
        {L"25:00", L"25:00"},      // an invalid time
        {L"1.2.3", L"1.2.3"},
        {L"12abc", L"12abc"},
        {L"!!Foo", L"!!Foo"},
        {L"!!NA", L"!!NA"},        // error literals are not values of an entry
        {L"[Book.vlm]Data", L"[Book.vlm]Data"},
        {L"   ", L"   "},
    };
    // One leftover character turns the whole entry into text: "12abc" does not become 12, and
    // "5%%" does not become 0.05. Text also keeps its blanks, so three blanks stay three blanks,
    // although "  7  " is read as the number 7.
    for (const Case& c : cases) {
        int32_t hint = 99;
        CellValue value = Parse(c.text, &hint);
        // Fatal, because the next check reads the value as a string, which makes sense only for
        // this type.
        ASSERT_EQ(value.type, kValueString) << Narrow(c.text);
        EXPECT_EQ(std::wstring(CellValue::GetString(value)), c.shown) << Narrow(c.text);
        EXPECT_EQ(hint, kFormatHintNone) << Narrow(c.text);
        EXPECT_FALSE(ErrorPending()) << Narrow(c.text) << ": lexer errors never reach the user";
        // A text result holds a string in the pool, which has to be given back here.
        CellValue::Release(value, false);
    }
}

TEST_F(CellInputTest, ValuesOnlyGivesEmptyForText) {
    // With valuesOnly, text and formulas give Empty and still count as success. That holds for
    // "=1+2" even with no compiler installed, where a normal parse fails.
    const wchar_t* texts[] = {L"abc", L"'12", L"-", L"=1+2", L"=Sum(A1)"};
    for (const wchar_t* text : texts) {
        int32_t before = UsedStrings();
        CellValue value = Parse(text, nullptr, true);
        EXPECT_EQ(value.type, kValueEmpty) << Narrow(text);
        EXPECT_EQ(UsedStrings(), before) << Narrow(text);
    }
    EXPECT_EQ(Parse(L"12", nullptr, true).type, kValueNumber);
    // The compiler is installed now, so a call count of 0 shows that valuesOnly skips formulas
    // rather than just finding no hook.
    g_cellInputHooks.compileFormula = FakeCompile;
    EXPECT_EQ(Parse(L"=1+2", nullptr, true).type, kValueEmpty);
    EXPECT_EQ(g_compiler.calls, 0);
}

TEST_F(CellInputTest, APendingErrorStaysAndDoesNotSpoilTheParse) {
    SetError(kErrFileRead);
    CellValue value{};
    ASSERT_TRUE(ParseCellInput(value, L"12", kOrigin, nullptr, false));
    EXPECT_EQ(value.type, kValueNumber);
    // "25:00" is not a valid time, so the lexer meets an error of its own. The file error set
    // earlier must be neither overwritten nor cleared by it. With valuesOnly there is no string to
    // release afterwards.
    ASSERT_TRUE(ParseCellInput(value, L"25:00", kOrigin, nullptr, true));
    EXPECT_EQ(g_errorState.code, kErrFileRead);
}

TEST_F(CellInputTest, OutOfMemoryForTheTextFails) {
    CellValue value{};
    // The failure is armed just for this one call and switched off before the checks. The text
    // cannot be stored, so the parse returns false, leaves the value Empty and sets the error.
    SetAllocationFailure(0);
    EXPECT_FALSE(ParseCellInput(value, L"abc", kOrigin, nullptr, false));
    SetAllocationFailure(-1);
    EXPECT_EQ(value.type, kValueEmpty);
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
}

// --- Dates and times ------------------------------------------------------------------------

TEST_F(CellInputTest, TimesAndDatesProposeTheirFormats) {
    // A serial counts days, with the time as a fraction of a day: 14:30 is 870 of 1440 minutes, or
    // 0.604166..., and a date with a time is the sum of both. The hint follows how the entry was
    // typed, so "14:30" and "2:30 PM" share a serial but propose different formats.
    struct Case {
        const wchar_t* text;
        double serial;  // from Python's datetime
        int32_t hint;
    } cases[] = {
        {L"14:30", 0.6041666666666666, kNumberFormatTime24},
        {L"2:30 PM", 0.6041666666666666, kNumberFormatTime12},
        {L"14:30:15", 0.6043402777777778, kNumberFormatTime24Seconds},
        {L"2:30:15 pm", 0.6043402777777778, kNumberFormatTime12Seconds},
        {L"1/2/2003", 37623, kNumberFormatShortDate},
        {L"1/2/2003 14:30", 37623.604166666664, kNumberFormatShortDateTime},
        {L"2/29/2000", 36585, kNumberFormatShortDate},
    };
    for (const Case& c : cases) {
        int32_t hint = 99;
        CellValue value = Parse(c.text, &hint);
        EXPECT_EQ(value.type, kValueDateTime) << Narrow(c.text);
        // A tolerance of 1e-9 days is less than a tenth of a millisecond.
        EXPECT_NEAR(value.GetDouble(), c.serial, 1e-9) << Narrow(c.text);
        EXPECT_EQ(hint, c.hint) << Narrow(c.text);
    }
}

TEST_F(CellInputTest, DatesFollowTheDateOrder) {
    // The order is "0" for month first, "1" for day first and "2" for year first. The last row
    // also shows that the two-digit year 03 is read as 2003.
    struct Case {
        const wchar_t* order;
        const wchar_t* text;  // 2 January 2003 in that order
    } cases[] = {{L"0", L"1/2/2003"}, {L"1", L"2/1/2003"}, {L"2", L"2003/1/2"}, {L"2", L"03/1/2"}};
    for (const Case& c : cases) {
        // A fresh source in each pass, so that only the date order differs from the defaults.
        LocaleSource source;
        source.dateOrder = c.order;
        LocaleSettings::Apply(source);
        int32_t hint = 99;
        CellValue value = Parse(c.text, &hint);
        EXPECT_EQ(value.type, kValueDateTime) << Narrow(c.text);
        EXPECT_EQ(value.GetDouble(), 37623.0) << Narrow(c.text) << " order " << Narrow(c.order);
        EXPECT_EQ(hint, kNumberFormatShortDate);
    }
}

TEST_F(CellInputTest, ACommaDecimalLocale) {
    // The point is the date separator here and the order is day first, so "1.2.2003" is a date.
    // "12.5" has too few parts for a date and no decimal comma, which leaves it as text.
    LocaleSource source;
    source.decimal = L",";
    source.thousands = L".";
    source.list = L";";
    source.date = L".";
    source.dateOrder = L"1";
    LocaleSettings::Apply(source);

    struct Case {
        const wchar_t* text;
        ValueType type;
        double value;
    } cases[] = {
        {L"12,5", kValueNumber, 12.5},   {L"-0,5%", kValueNumber, -0.005}, {L",25", kValueNumber, 0.25},
        {L"1.2.2003", kValueDateTime, 37653},  // 1 February 2003
        {L"14:30", kValueDateTime, 0.6041666666666666},
        {L"12.5", kValueString, 0},      // a point is no decimal separator here
        {L"1.234,5", kValueString, 0},   // nor are thousands separators read
        {L"1;2", kValueString, 0},
    };
    for (const Case& c : cases) {
        CellValue value = Parse(c.text);
        EXPECT_EQ(value.type, c.type) << Narrow(c.text);
        // The 0 in the text rows is a filler and is not compared.
        if (c.type != kValueString) {
            EXPECT_NEAR(value.GetDouble(), c.value, 1e-12) << Narrow(c.text);
        }
        CellValue::Release(value, false);
    }
}

TEST_F(CellInputTest, ShownDateTimesParseBackToTheirSerials) {
    LocaleSource dotted;
    dotted.decimal = L",";
    dotted.date = L".";
    dotted.dateOrder = L"1";
    const LocaleSource locales[] = {LocaleSource{}, dotted};
    // A date alone, a date with 14:30:15, and a time alone (18:00). They fall on whole seconds, so
    // text that shows seconds loses nothing on the way back.
    const double serials[] = {37623, 37623.604340277777778, 0.75};
    for (const LocaleSource& locale : locales) {
        LocaleSettings::Apply(locale);
        for (double serial : serials) {
            wchar_t text[64];
            // The text is written with the separators and order of the locale just applied, and
            // Parse must read it under the same one.
            DateTimeToText(serial, text, 64);
            CellValue value = Parse(text);
            EXPECT_EQ(value.type, kValueDateTime) << Narrow(text);
            EXPECT_NEAR(value.GetDouble(), serial, 1e-9) << Narrow(text);
            CellValue::Release(value, false);
        }
    }
}

// --- Formulas ---------------------------------------------------------------------------------

TEST_F(CellInputTest, FormulasFailUntilTheCompilerIsInstalled) {
    CellValue value{};
    // Starts as a number, so the Empty check at the end proves that the failed parse cleared the
    // old value.
    value.SetNumber(1);
    EXPECT_FALSE(ParseCellInput(value, L"=1+2", kOrigin, nullptr, false));
    EXPECT_EQ(g_errorState.code, kErrFormulaNotSupported);
    EXPECT_EQ(value.type, kValueEmpty);
}

TEST_F(CellInputTest, FormulasGoToTheCompilerWithTheirOrigin) {
    g_cellInputHooks.compileFormula = FakeCompile;
    // Three different numbers, so that a mix-up of row, column and sheet would be noticed.
    const CellPosition at{4, 2, 1};
    int32_t hint = 99;
    CellValue value{};
    ASSERT_TRUE(ParseCellInput(value, L"=A1*2", at, &hint, false));
    EXPECT_EQ(g_compiler.calls, 1);
    // The compiler gets the text with its leading equals sign.
    EXPECT_EQ(g_compiler.text, L"=A1*2");
    EXPECT_EQ(g_compiler.position.row, 4);
    EXPECT_EQ(g_compiler.position.column, 2);
    EXPECT_EQ(g_compiler.position.sheet, 1);
    EXPECT_EQ(value.type, kValueNumber);
    EXPECT_EQ(hint, kFormatHintNone);

    g_compiler.compiles = false;
    EXPECT_FALSE(ParseCellInput(value, L"=Foo", at, &hint, false));
    // The compiler's own error is kept and not replaced by kErrFormulaNotSupported, which is for a
    // missing hook.
    EXPECT_EQ(g_errorState.code, kErrUnknownName);
    EXPECT_EQ(value.type, kValueEmpty);
}

// --- ParseNumber and ParseWholeDate ---------------------------------------------------------

TEST_F(CellInputTest, ParseNumberTakesOnlyNumbers) {
    double number = -1;
    EXPECT_TRUE(ParseNumber(L"12.5", &number));
    EXPECT_EQ(number, 12.5);
    EXPECT_TRUE(ParseNumber(L"50%", &number));
    EXPECT_EQ(number, 0.5);
    const wchar_t* others[] = {L"1/2/2003", L"14:30", L"TRUE", L"abc", L"", L"=1"};
    for (const wchar_t* text : others) {
        // Reset to -1 in each pass, because a failed ParseNumber must write 0 and not leave the
        // old number standing.
        number = -1;
        EXPECT_FALSE(ParseNumber(text, &number)) << Narrow(text);
        EXPECT_EQ(number, 0) << Narrow(text);
    }
    // Holds for "=1" as well: no compiler is installed, yet ParseNumber leaves no error for it.
    EXPECT_FALSE(ErrorPending());
}

TEST_F(CellInputTest, ParseWholeDateTakesDatesWithoutTime) {
    SerialDateTime serial = -1;
    EXPECT_TRUE(ParseWholeDate(L"1/2/2003", &serial));
    EXPECT_EQ(serial, 37623);
    // The noon time adds 0.5 to the serial, and a serial with a fraction is no whole date.
    EXPECT_FALSE(ParseWholeDate(L"1/2/2003 12:00", &serial));
    EXPECT_EQ(serial, 37623.5);  // the serial is given out anyway
    EXPECT_FALSE(ParseWholeDate(L"14:30", &serial));
    EXPECT_NEAR(serial, 0.6041666666666666, 1e-12);
    EXPECT_FALSE(ParseWholeDate(L"12", &serial));
    EXPECT_FALSE(ParseWholeDate(L"abc", &serial));
    // Installed to show that the text after the equals sign is neither compiled nor read as a
    // date.
    g_cellInputHooks.compileFormula = FakeCompile;
    EXPECT_FALSE(ParseWholeDate(L"=1/2/2003", &serial));
    EXPECT_EQ(g_compiler.calls, 0);
    EXPECT_FALSE(ErrorPending());
}

// --- List membership of values ----------------------------------------------------------------

class ContainsValueTest : public CellInputTest {
protected:
    void SetUp() override {
        CellInputTest::SetUp();
        // One item for each way an entry can be read, including a formula that fails because no
        // compiler is installed.
        for (const wchar_t* item : {L" 1 ", L"abc", L"TRUE", L"1/2/2003", L"=1", L"0.3"}) ASSERT_TRUE(list.AddCopy(item));
    }
    void TearDown() override {
        // Runs in the reverse order of SetUp: the list is emptied before the program state is
        // reset.
        list.Clear();
        CellInputTest::TearDown();
    }
    StringList list;
};

TEST_F(ContainsValueTest, ValuesAreComparedWithTheParsedItems) {
    CellValue v{};
    // Matches the item " 1 ", because parsing it skips the blanks.
    v.SetNumber(1);
    EXPECT_TRUE(list.ContainsValue(v, kOrigin));
    v.SetNumber(2);
    EXPECT_FALSE(list.ContainsValue(v, kOrigin));
    // In doubles this sum is 0.30000000000000004, which is not the double read from "0.3".
    v.SetNumber(0.1 + 0.2);  // numbers must be exactly equal
    EXPECT_FALSE(list.ContainsValue(v, kOrigin));
    v.SetNumber(0.3);
    EXPECT_TRUE(list.ContainsValue(v, kOrigin));
    v.SetLogical(true);
    EXPECT_TRUE(list.ContainsValue(v, kOrigin));
    v.SetLogical(false);
    EXPECT_FALSE(list.ContainsValue(v, kOrigin));
    v.SetDateTime(37623);
    EXPECT_TRUE(list.ContainsValue(v, kOrigin));
    v.SetNumber(37623);  // a Number is not the DateTime of the same serial
    EXPECT_FALSE(list.ContainsValue(v, kOrigin));
    EXPECT_FALSE(ErrorPending()) << "the formula item that does not compile leaves no error";
}

TEST_F(ContainsValueTest, StringsAreComparedAsTexts) {
    CellValue s{};
    // Blanks around the text do not count on either side, but upper and lower case do, as the next
    // search shows.
    CellValue::SetString(s, L"  abc ");
    EXPECT_TRUE(list.ContainsValue(s, kOrigin));
    CellValue::Release(s, false);
    CellValue::SetString(s, L"ABC");
    EXPECT_FALSE(list.ContainsValue(s, kOrigin));
    CellValue::Release(s, false);
    CellValue::SetString(s, L"1");  // the text 1 is not the number 1, but the item's text is " 1 "
    EXPECT_TRUE(list.ContainsValue(s, kOrigin));
    CellValue::Release(s, false);
}

TEST_F(ContainsValueTest, ParsedItemsAreReleased) {
    int32_t before = UsedStrings();
    CellValue v{};
    // No item equals 99, so the search has to go through the whole list. Parsing "abc" needs a
    // string on the way, and it must be gone again afterwards.
    v.SetNumber(99);
    EXPECT_FALSE(list.ContainsValue(v, kOrigin));
    EXPECT_EQ(UsedStrings(), before);
}

TEST_F(ContainsValueTest, APendingErrorStays) {
    SetError(kErrFileRead);
    CellValue v{};
    // The matching item stands after "=1", whose parse fails, so the search must get past that
    // failure and still put back the earlier file error.
    v.SetNumber(0.3);
    EXPECT_TRUE(list.ContainsValue(v, kOrigin));
    EXPECT_EQ(g_errorState.code, kErrFileRead);
}

TEST_F(ContainsValueTest, LongItemsAndFormulaItemsAreParsedWhole) {
    g_cellInputHooks.compileFormula = FakeCompile;  // gives 42 for any formula
    StringList longList;
    // Long enough to show up a parse that cuts items to a short fixed buffer.
    std::wstring text = std::wstring(700, L'x');
    ASSERT_TRUE(longList.AddCopy(text.c_str()));
    std::wstring formula = L"  =" + std::wstring(600, L'y') + L"  ";
    ASSERT_TRUE(longList.AddCopy(formula.c_str()));
    CellValue v{};
    v.SetNumber(42);
    EXPECT_TRUE(longList.ContainsValue(v, kOrigin));
    // The compiler sees the formula uncut, at 601 characters, and without the blanks around it.
    EXPECT_EQ(g_compiler.text, L"=" + std::wstring(600, L'y'));
    v.SetNumber(8);
    EXPECT_FALSE(longList.ContainsValue(v, kOrigin));
}

}  // namespace
