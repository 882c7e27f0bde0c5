/*
 * Runs the text function handlers the way a compiled formula would and compares what they leave
 * behind with expected text. Arguments go onto the global value stack from left to right, their
 * count goes into g_evaluator, and the handler replaces them with one result, which is popped and
 * rendered as a string. Tables of cases take this path through CheckCases and Call, which also
 * look for a stray stack value, a pending error or a leaked pool string. Some tests push and
 * inspect the stack by hand and may leave a value on it. The stack, the evaluator state and the
 * locale are global, so the fixture resets them around each test.
 */
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <string>

#include "formula/builtin_table.h"
#include "formula/evaluator_state.h"
#include "formula/value_stack.h"
#include "functions/text_functions.h"
#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/locale_settings.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "test_support.h"

namespace {

// One argument as the compiled formula would push it.
struct Arg {
    // Decides which of the other fields PushArg reads; those that do not belong to the kind keep
    // their defaults and are ignored.
    enum Kind { kNumber, kText, kLogical, kError, kEmpty, kCellRef } kind;
    // Shared by three kinds: the value of a number, 1 or 0 for a logical, and the code of an
    // error.
    double number = 0;
    std::wstring text;
    uint16_t row = 0;
    uint16_t column = 0;
};

// These short builders keep the case tables readable. Text and cell position have separate fields,
// so a number and a text that look alike, N(66) and S(L"66"), stay different arguments.
Arg N(double v) { return Arg{Arg::kNumber, v, {}}; }
Arg S(const std::wstring& t) { return Arg{Arg::kText, 0, t}; }
Arg B(bool v) { return Arg{Arg::kLogical, v ? 1.0 : 0.0, {}}; }
// A double holds every 32-bit integer exactly, so the cast back in PushArg returns the same code.
Arg E(int32_t code) { return Arg{Arg::kError, static_cast<double>(code), {}}; }
Arg Blank() { return Arg{Arg::kEmpty, 0, {}}; }
// Zero-based, with the row first: Ref(0, 1) is cell B1.
Arg Ref(uint16_t row, uint16_t column) { return Arg{Arg::kCellRef, 0, {}, row, column}; }

// Each kind takes the push that gives the stack value its own type, because the handlers treat a
// number, a text, a blank and a reference differently. Exactly one value is pushed per argument,
// which is what lets Call use the list size as the argument count.
void PushArg(const Arg& a) {
    switch (a.kind) {
        case Arg::kNumber: {
            // As a cell holds it: a number that is not finite stays one.
            CellValue v{};
            v.SetNumber(a.number);
            PushValue(v);
            break;
        }
        // Only a pointer is passed, so the pushed text ends at the first null character of the
        // string.
        case Arg::kText: PushString(a.text.c_str()); break;
        case Arg::kLogical: PushBoolean(a.number != 0); break;
        case Arg::kError: PushError(static_cast<int32_t>(a.number)); break;
        case Arg::kEmpty: {
            CellValue v{};
            v.SetEmpty();
            PushValue(v);
            break;
        }
        // The reference itself is pushed, not the content of the cell, so following it is left to
        // the handler.
        case Arg::kCellRef: {
            CellValue v{};
            v.SetCellRef(CellRef{a.row, a.column});
            PushValue(v);
            break;
        }
    }
}

// An unlisted code is shown by its number, so a failed comparison still tells which code came
// back.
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

// The one result as text: a String as an apostrophe and its text (the way it
// would be typed), a Number in %.15g, a logical value as TRUE or FALSE, an
// error by its name.
std::wstring Render(const CellValue& v) {
    // The apostrophe keeps a text apart from a number with the same digits: the text 3 renders as
    // '3 and the number as 3. An expected value in a table therefore checks the type of the result
    // as well as its content.
    switch (v.type) {
        case kValueString: return L"'" + std::wstring(CellValue::GetString(v));
        case kValueNumber: {
            wchar_t buf[64];
            // Fifteen significant digits hide the noise in the last bits of a double, so 0.1
            // prints as 0.1.
            swprintf(buf, 64, L"%.15g", v.GetDouble());
            return buf;
        }
        case kValueLogical: return v.GetInt() ? L"TRUE" : L"FALSE";
        case kValueError: return ErrorName(v.GetInt());
        // Any other type, such as a reference handed back unchanged, renders as text that no table
        // expects, so the case fails and shows the type number.
        default: return L"<type " + std::to_wstring(v.type) + L">";
    }
}

// Counts occupied slots, not references. A reference that is not released keeps its slot occupied,
// so comparing the count before and after a call reveals it.
int32_t StringsInUse() {
    int32_t used = 0;
    for (int32_t i = 0; i < g_stringPool->SlotCount(); ++i) used += g_stringPool->IsUsed(i) ? 1 : 0;
    return used;
}

// Call expects a depth of exactly 1 after the handler, so it needs an empty stack on entry. A test
// that leaves a value on the stack must not use Call or CheckCases after that without dropping the
// value first.
class TextFunctionsTest : public ::testing::Test {
protected:
    // The evaluator state and the stack outlive a single test; without the reset, a leftover
    // argument count or value would change the next one.
    void SetUp() override {
        ResetProgramState();
        g_evaluator = EvaluatorState{};
        ResetValueStack();
    }
    // Some tests only look at the top value and leave it there, so the stack is cut back here.
    // Applying a default LocaleSource undoes UseCommaLocale, whose separators would otherwise
    // carry over into later tests.
    void TearDown() override {
        CutValueStackBackTo(ValueStackEnd());
        LocaleSettings::Apply(LocaleSource{});
    }

    // Pushes the arguments in text order, runs the handler with their count
    // and pops its one result. Checks that every argument was consumed, that
    // exactly one value came back and that no pool reference leaked.
    static std::wstring Call(BuiltinHandler handler, std::initializer_list<Arg> args) {
        // Taken before the pushes, because text arguments occupy pool slots themselves. Both the
        // arguments and the result must be gone for the count to match again.
        int32_t before = StringsInUse();
        for (const Arg& a : args) PushArg(a);
        // Handlers with optional arguments learn from this count what was given: FnLeft with one
        // argument takes one character, with two it pops a count first. A wrong number would make
        // the handler pop too few or too many values.
        g_evaluator.argumentCount = static_cast<int32_t>(args.size());
        g_evaluator.pendingError = 0;
        handler();
        // The expectations here are the non-fatal kind, since the fatal ASSERT macros cannot be
        // used in a function that returns a value.
        EXPECT_EQ(ValueStackDepth(), 1) << "exactly one result";
        EXPECT_EQ(g_evaluator.pendingError, 0) << "no error left pending";
        CellValue result{};
        PopRawValue(result);
        // Render copies the characters into its own string, so the text stays valid once the pool
        // reference is released on the next line. The release in turn has to come before the slots
        // are counted, or a text result would look like a leak.
        std::wstring text = Render(result);
        CellValue::Release(result, false);
        EXPECT_EQ(StringsInUse(), before) << "pool references released";
        return text;
    }

    // The args member only refers to an array that lives as long as the braced table in the
    // CheckCases call, so a Case must not be kept beyond that call.
    struct Case {
        BuiltinHandler handler;
        std::initializer_list<Arg> args;
        const wchar_t* expected;
        const char* what;
    };
    // The trace adds the description of the case to a failure, and the non-fatal check lets the
    // remaining cases run. The expected pointer is compared by content, because the left side is a
    // std::wstring.
    static void CheckCases(std::initializer_list<Case> cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(Call(c.handler, c.args), c.expected);
        }
    }

    // Swaps the roles of comma and point and stays in force until TearDown, so cases that expect
    // the English separators must run before it. Numbers built with N are unaffected; only their
    // conversion to and from text changes.
    static void UseCommaLocale() {
        LocaleSource comma;
        comma.decimal = L",";
        comma.list = L";";
        comma.thousands = L".";
        comma.date = L".";
        comma.dateOrder = L"1";
        LocaleSettings::Apply(comma);
    }
};

// --- The table ---------------------------------------------------------------------

TEST_F(TextFunctionsTest, EveryTextFunctionHasItsHandlerInTheTable) {
    // The id is the index into g_builtinFunctions. If an entry moved by one place, a formula would
    // run another function's handler, which the tests below cannot notice because they call the
    // handlers directly.
    const struct {
        int id;
        BuiltinHandler handler;
    } entries[] = {
        {38, FnLen},      {39, FnLeft},     {40, FnRight},        {41, FnExact},      {70, FnLower},
        {71, FnUpper},    {72, FnReplace},  {73, FnCode},         {74, FnChar},       {80, FnValue},
        {81, FnMid},      {90, FnFind},     {91, FnSubstitute},   {92, FnRept},       {93, FnProper},
        {108, FnT},       {129, FnFixed},   {130, FnConcatenate}, {137, FnTrim},      {138, FnClean},
    };
    for (const auto& e : entries) {
        EXPECT_EQ(g_builtinFunctions[e.id].handler, e.handler) << "entry " << e.id;
        EXPECT_EQ(g_builtinFunctions[e.id].category, kCategoryText) << "entry " << e.id;
    }
}

// --- Pieces: Len, Left, Right, Mid -----------------------------------------------------
// Expected values agree with Gnumeric's LEN, LEFT, RIGHT and MID.

TEST_F(TextFunctionsTest, PiecesOfATextCountUtf16UnitsAndCutAtTheEnd) {
    // The nudge turns 1.99999999 into 2.00000999, which truncates to 2, while -0.5 still truncates
    // to 0 and so is not negative. Mid from 2e9 for 2e9 characters would end at 4e9, beyond a
    // signed 32-bit integer, so start and count cannot simply be added in that type. The surrogate
    // pair is written as two separate units, which is why it counts 2 and the x brings the length
    // to 3.
    CheckCases({
        {FnLen, {S(L"abc")}, L"3", "len"},
        {FnLen, {S(L"")}, L"0", "len of the empty text"},
        {FnLen, {S(L"\xD83D\xDE00x")}, L"3", "a surrogate pair counts two units"},
        {FnLeft, {S(L"abc")}, L"'a", "left defaults to one character"},
        {FnLeft, {S(L"abc"), N(2)}, L"'ab", "left 2"},
        {FnLeft, {S(L"abc"), N(0)}, L"'", "left 0 is the empty text"},
        {FnLeft, {S(L"abc"), N(5)}, L"'abc", "left beyond the length"},
        {FnLeft, {S(L"abc"), N(1.99999999)}, L"'ab", "counts are nudged up by 1e-5"},
        {FnLeft, {S(L"abc"), N(-1)}, L"#VALUE!", "left of a negative count"},
        {FnRight, {S(L"abc")}, L"'c", "right defaults to one character"},
        {FnRight, {S(L"abc"), N(2)}, L"'bc", "right 2"},
        {FnRight, {S(L"abc"), N(5)}, L"'abc", "right beyond the length"},
        {FnRight, {S(L"abc"), N(1e12)}, L"'abc", "a count beyond the integer range"},
        {FnRight, {S(L"abc"), N(-0.5)}, L"'", "-0.5 truncates toward zero to 0"},
        {FnRight, {S(L"abc"), N(-2)}, L"#VALUE!", "right of a negative count"},
        {FnMid, {S(L"abcdef"), N(2), N(3)}, L"'bcd", "mid"},
        {FnMid, {S(L"abc"), N(2), N(10)}, L"'bc", "mid cut at the end"},
        {FnMid, {S(L"abc"), N(3), N(1)}, L"'c", "mid of the last character"},
        {FnMid, {S(L"abc"), N(4), N(1)}, L"'", "mid just past the end"},
        {FnMid, {S(L"abc"), N(5), N(2)}, L"'", "mid beyond the end"},
        {FnMid, {S(L"abc"), N(2e9), N(2e9)}, L"'", "mid far beyond the end"},
        {FnMid, {S(L"abc"), N(1), N(0)}, L"'", "mid of no characters"},
        {FnMid, {S(L"abc"), N(0), N(1)}, L"#VALUE!", "mid with start 0"},
        {FnMid, {S(L"abc"), N(-3), N(1)}, L"#VALUE!", "mid with a negative start"},
        {FnMid, {S(L"abc"), N(1), N(-1)}, L"#VALUE!", "mid with a negative count"},
    });
}

// The conversion to text happens before counting or cutting: 1.0 / 3 becomes "0." and fourteen
// digits, 16 characters in all. A logical value turns into lower-case text, so 'true comes from
// the handler, whereas a bare TRUE in other tables is how Render shows a logical result.
TEST_F(TextFunctionsTest, NonTextArgumentsAreReadAsTheirPlainText) {
    CheckCases({
        {FnLen, {N(1.5)}, L"3", "a number"},
        {FnLen, {N(1.0 / 3)}, L"16", "a General number: 0.33333333333333"},
        {FnLeft, {B(true), N(10)}, L"'true", "a logical value"},
        {FnLen, {Blank()}, L"0", "an empty cell"},
        {FnMid, {N(12345), N(2), N(3)}, L"'234", "digits of a number"},
        {FnConcatenate, {S(L"a"), N(1.5), B(false), Blank()}, L"'a1.5false", "mixed arguments"},
    });
    // Under the comma locale 1.5 reads as 1,5, so its first two characters are 1 and the comma.
    UseCommaLocale();
    CheckCases({
        {FnLeft, {N(1.5), N(2)}, L"'1,", "the regional decimal separator"},
    });
}

// The pending error is a single register: the last argument popped (the
// leftmost) wins, and every argument is consumed either way.
TEST_F(TextFunctionsTest, ArgumentErrorsAreTheResultAndEveryArgumentIsConsumed) {
    // In FnMid(#N/A, #DIV/0!, 1) the count is popped first, then #DIV/0! is noted, and then #N/A
    // takes its place. With a start of 0 the range check alone would give #VALUE!, so the pending
    // error has to be looked at before the ranges. Call confirms for each case that the remaining
    // arguments were popped as well.
    CheckCases({
        {FnLen, {E(kCellErrorNA)}, L"#N/A", "len"},
        {FnMid, {S(L"abc"), E(kCellErrorDiv0), N(1)}, L"#DIV/0!", "an error start"},
        {FnMid, {E(kCellErrorNA), E(kCellErrorDiv0), N(1)}, L"#N/A", "the leftmost error wins"},
        {FnMid, {E(kCellErrorNA), N(0), N(1)}, L"#N/A", "the argument error before the range check"},
        {FnLeft, {S(L"abc"), S(L"x")}, L"#VALUE!", "a count given as text is not parsed"},
        {FnReplace, {S(L"abc"), N(1), N(1), E(kCellErrorRef)}, L"#REF!", "replace"},
        {FnSubstitute, {S(L"abc"), S(L"b"), S(L"x"), E(kCellErrorNum)}, L"#NUM!", "substitute"},
        {FnFind, {S(L"b"), E(kCellErrorNA)}, L"#N/A", "find"},
        {FnExact, {E(kCellErrorNum), S(L"a")}, L"#NUM!", "exact"},
        {FnFixed, {N(1), E(kCellErrorDiv0), B(true)}, L"#DIV/0!", "fixed"},
        {FnValue, {E(kCellErrorNA)}, L"#N/A", "value"},
        {FnChar, {E(kCellErrorNA)}, L"#N/A", "char"},
        {FnRept, {S(L"ab"), E(kCellErrorNA)}, L"#N/A", "rept"},
        {FnConcatenate, {E(kCellErrorNA), S(L"b"), S(L"c")}, L"#N/A", "concatenate, first"},
        {FnConcatenate, {S(L"a"), S(L"b"), E(kCellErrorNA)}, L"#N/A", "concatenate, last"},
        {FnT, {E(kCellErrorNA)}, L"#N/A", "t"},
    });
}

// --- Comparison and letter case ------------------------------------------------------

TEST_F(TextFunctionsTest, ExactComparesLetterCase) {
    // Both sides are turned into text before they are compared, which is why the number 1.5 equals
    // "1.5" and a blank equals the empty text. The results are logical values, hence no
    // apostrophe.
    CheckCases({
        {FnExact, {S(L"abc"), S(L"abc")}, L"TRUE", "equal"},
        {FnExact, {S(L"a"), S(L"A")}, L"FALSE", "case differs"},
        {FnExact, {S(L"ab"), S(L"abc")}, L"FALSE", "a prefix"},
        {FnExact, {N(1.5), S(L"1.5")}, L"TRUE", "a number against its text"},
        {FnExact, {Blank(), S(L"")}, L"TRUE", "an empty cell against the empty text"},
    });
}

// FnProper waits for a letter, raises it, lowers what follows, and waits again only after white
// space. In "1st" the digit leaves the wait on, so the s is raised; in "o'neil" the o has ended it
// and the apostrophe does not renew it. A hex escape takes in all hex digits that follow, so a
// character after one of these literals must not be a digit or a letter from a to f.
TEST_F(TextFunctionsTest, LowerUpperAndProperMapLetterCase) {
    CheckCases({
        {FnLower, {S(L"ABC \x00C9x1")}, L"'abc \x00E9x1", "lower, an accented capital included"},
        {FnUpper, {S(L"abc \x00E9x1")}, L"'ABC \x00C9X1", "upper"},
        {FnUpper, {S(L"")}, L"'", "upper of the empty text"},
        {FnProper, {S(L"hello world")}, L"'Hello World", "proper"},
        {FnProper, {S(L"HELLO wORLD")}, L"'Hello World", "the rest is lowered"},
        // Only white space starts a word here: Gnumeric gives 1St Place too,
        // but also O'Neil, where this program keeps waiting until a blank.
        {FnProper, {S(L"1st place")}, L"'1St Place", "a digit does not end the wait"},
        {FnProper, {S(L"o'neil")}, L"'O'neil", "a mark inside a word starts no new word"},
        {FnProper, {S(L"a\tb\nc")}, L"'A\tB\nC", "tabs and line breaks are white space"},
        {FnProper, {S(L"  \x00E9t\x00C9")}, L"'  \x00C9t\x00E9", "accented letters"},
        {FnProper, {S(L"12 34")}, L"'12 34", "no letters"},
    });
}

// --- Replace, Substitute, Find -----------------------------------------------------------

TEST_F(TextFunctionsTest, ReplaceSwapsAPieceOrAppendsPastTheEnd) {
    // The start is one-based: position 3 with count 2 keeps "ab", drops "cd", adds XY and then
    // "ef". Cut to 16 bits, 65538 would become 2 and give aXYcdef, and a count of 65536 would
    // become 0 and give aXYbcdef. Fractions are dropped before the range check, so 1.9 is a valid
    // 1 while 0.5 becomes 0 and fails.
    CheckCases({
        // Gnumeric gives the same for these.
        {FnReplace, {S(L"abcdef"), N(3), N(2), S(L"XY")}, L"'abXYef", "in the middle"},
        {FnReplace, {S(L"abcdef"), N(10), N(1), S(L"XY")}, L"'abcdefXY", "past the end appends"},
        {FnReplace, {S(L"abcdef"), N(1.9), N(1), S(L"XY")}, L"'XYbcdef", "start truncated"},
        {FnReplace, {S(L"abcdef"), N(1), N(0), S(L"XY")}, L"'XYabcdef", "count 0 inserts"},
        {FnReplace, {S(L"abcdef"), N(5), N(10), S(L"")}, L"'abcd", "a count past the end cuts"},
        {FnReplace, {S(L"abcdef"), N(7), N(0), S(L"!")}, L"'abcdef!", "start just past the end"},
        {FnReplace, {S(L"abcdef"), N(0), N(1), S(L"XY")}, L"#VALUE!", "start 0"},
        {FnReplace, {S(L"abcdef"), N(0.5), N(1), S(L"XY")}, L"#VALUE!", "start below 1"},
        {FnReplace, {S(L"abcdef"), N(1), N(-1), S(L"XY")}, L"#VALUE!", "a negative count"},
        // Starts and counts are taken in full, not cut to 16 bits: 65538 must
        // not wrap around to position 2, nor a count of 65536 to none.
        {FnReplace, {S(L"abcdef"), N(65538), N(1), S(L"XY")}, L"'abcdefXY", "start 65538"},
        {FnReplace, {S(L"abcdef"), N(1e300), N(1), S(L"XY")}, L"'abcdefXY", "a huge start"},
        {FnReplace, {S(L"abcdef"), N(2), N(65536), S(L"XY")}, L"'aXY", "count 65536"},
        {FnReplace, {S(L"abcdef"), N(2), N(1e300), S(L"XY")}, L"'aXY", "a huge count"},
    });
}

// In aaaa the first "aa" matches at offset 0 and the search goes on at offset 2, which gives two
// replacements. The inserted text is not searched again; otherwise replacing "-" by "--" would
// never end. An empty oldText would match at each position without moving forward, so it counts as
// no match.
TEST_F(TextFunctionsTest, SubstituteWithoutAnInstanceReplacesEveryOccurrence) {
    CheckCases({
        // Gnumeric gives the same for these.
        {FnSubstitute, {S(L"aaa"), S(L"a"), S(L"b")}, L"'bbb", "every occurrence"},
        {FnSubstitute, {S(L"aaaa"), S(L"aa"), S(L"b")}, L"'bb", "each search resumes after a replaced match"},
        {FnSubstitute, {S(L"a-b-c"), S(L"-"), S(L"--")}, L"'a--b--c", "a longer replacement"},
        {FnSubstitute, {S(L"abcabc"), S(L"bc"), S(L"")}, L"'aa", "an empty replacement"},
        {FnSubstitute, {S(L"abc"), S(L"x"), S(L"y")}, L"'abc", "no occurrence"},
        {FnSubstitute, {S(L"abc"), S(L""), S(L"X")}, L"'abc", "an empty oldText occurs nowhere"},
        {FnSubstitute, {S(L"aBc"), S(L"b"), S(L"X")}, L"'aBc", "case-sensitive"},
        {FnSubstitute, {N(1010), N(0), N(2)}, L"'1212", "numbers as their text"},
    });
}

// With an instance, the search moves on by one character instead of by the length of the match: in
// aaaa "aa" is found at offsets 0, 1 and 2, and replacing the one at 1 leaves a, b, a. An instance
// beyond the last match returns the text unchanged, while one below 1 is an error.
TEST_F(TextFunctionsTest, SubstituteWithAnInstanceReplacesThatOneAndCountsOverlaps) {
    CheckCases({
        {FnSubstitute, {S(L"aaa"), S(L"a"), S(L"b"), N(3)}, L"'aab", "the third occurrence"},
        {FnSubstitute, {S(L"aaa"), S(L"a"), S(L"b"), N(1)}, L"'baa", "the first occurrence"},
        {FnSubstitute, {S(L"aaa"), S(L"a"), S(L"b"), N(4)}, L"'aaa", "no fourth occurrence"},
        {FnSubstitute, {S(L"aaa"), S(L"a"), S(L"b"), N(2e9)}, L"'aaa", "a huge instance"},
        // Overlapping matches count here: the second "aa" of aaaa starts at
        // its second character. Gnumeric counts without overlaps (aab).
        {FnSubstitute, {S(L"aaaa"), S(L"aa"), S(L"b"), N(2)}, L"'aba", "overlapping matches count"},
        {FnSubstitute, {S(L"abc"), S(L""), S(L"X"), N(1)}, L"'abc", "an empty oldText"},
        {FnSubstitute, {S(L"abc"), S(L"b"), S(L"X"), N(0)}, L"#VALUE!", "instance 0"},
        {FnSubstitute, {S(L"abc"), S(L"b"), S(L"X"), N(-1)}, L"#VALUE!", "a negative instance"},
    });
}

// The start only limits where the search begins; the result still counts from the first character,
// so "b" in abcb from position 3 is 4. The start must lie between 1 and the length, even for an
// empty findText. Position 4 of abc is therefore an error here, although FnMid answers it with the
// empty text. In an empty text the default start of 1 is already too far.
TEST_F(TextFunctionsTest, FindGivesTheOneBasedPositionFromAStart) {
    CheckCases({
        // Gnumeric gives the same for these.
        {FnFind, {S(L"b"), S(L"abcb")}, L"2", "from the start"},
        {FnFind, {S(L"b"), S(L"abcb"), N(3)}, L"4", "from position 3"},
        {FnFind, {S(L"cb"), S(L"abcb"), N(3)}, L"3", "a match at the start position"},
        {FnFind, {S(L"b"), S(L"abcb"), N(4)}, L"4", "start at the last character"},
        {FnFind, {S(L""), S(L"abcb"), N(2)}, L"2", "an empty findText gives the start"},
        {FnFind, {S(L"B"), S(L"abcb")}, L"#VALUE!", "case-sensitive: not found"},
        {FnFind, {S(L"bcbx"), S(L"abcb")}, L"#VALUE!", "longer than what remains"},
        {FnFind, {S(L"b"), S(L"abcb"), N(5)}, L"#VALUE!", "start beyond the length"},
        {FnFind, {S(L""), S(L"abc"), N(4)}, L"#VALUE!", "empty findText, start beyond the length"},
        {FnFind, {S(L"b"), S(L"abcb"), N(0)}, L"#VALUE!", "start 0"},
        {FnFind, {S(L"a"), S(L"")}, L"#VALUE!", "within the empty text"},
        {FnFind, {N(3), N(12345)}, L"3", "digits of a number"},
    });
}

// --- Rept, Concatenate, Trim, Clean ----------------------------------------------------

TEST_F(TextFunctionsTest, ReptStaysBelowAThousandCharacters) {
    // The result holds whole copies only and at most 999 characters. Too many copies are dropped
    // silently, and only a negative count is an error. The empty text stays empty however often it
    // is repeated, so a count of 2e9 must not cost 2e9 steps or divide by its length.
    CheckCases({
        {FnRept, {S(L"ab"), N(3)}, L"'ababab", "three copies"},
        {FnRept, {S(L"ab"), N(0)}, L"'", "no copy"},
        {FnRept, {S(L"ab"), N(-1)}, L"#VALUE!", "a negative count"},
        {FnRept, {S(L""), N(2e9)}, L"'", "the empty text many times"},
    });
    // Rept of abc 400 times: 333 copies, 999 characters.
    EXPECT_EQ(Call(FnRept, {S(L"abc"), N(400)}), L"'" + [] {
        std::wstring s;
        for (int i = 0; i < 333; ++i) s += L"abc";
        return s;
    }());
    // With a single character the limit itself becomes visible: 5000 copies are cut to 999.
    EXPECT_EQ(Call(FnRept, {S(L"x"), N(5000)}), L"'" + std::wstring(999, L'x'));
    EXPECT_EQ(Call(FnRept, {S(std::wstring(1000, L'x')), N(2)}), L"'") << "no copy fits";
    // Two copies would make exactly 1000 characters, one too many, so a single copy of 500 is
    // left.
    EXPECT_EQ(Call(FnRept, {S(std::wstring(500, L'x')), N(2)}), L"'" + std::wstring(500, L'x'));
}

TEST_F(TextFunctionsTest, ConcatenateJoinsUpToThirtyArgumentsInOrder) {
    EXPECT_EQ(Call(FnConcatenate, {S(L"one")}), L"'one");
    EXPECT_EQ(Call(FnConcatenate, {S(L""), Blank()}), L"'");
    // The loop replaces Call, whose argument list is fixed when the test is compiled. Since the
    // values are popped from the right, the repeating digits 0 to 9 show whether the pieces were
    // put back in left-to-right order.
    for (int i = 0; i < 30; ++i) PushString(std::to_wstring(i % 10).c_str());
    g_evaluator.argumentCount = 30;
    FnConcatenate();
    // This check is fatal because the next line reads the top value, which an empty stack does not
    // have. The result stays on the stack for TearDown to remove.
    ASSERT_EQ(ValueStackDepth(), 1);
    EXPECT_EQ(std::wstring(CellValue::GetString(*TopValue())), L"012345678901234567890123456789");
}

TEST_F(TextFunctionsTest, TrimAndCleanRemoveSpacesAndControlCharacters) {
    // In "a\t \tb" the single space between the tabs is kept, since only the space character
    // counts for FnTrim. The control characters for FnClean are added as separate pieces because
    // "\x1Fc" in one literal would be read as a single escape.
    CheckCases({
        {FnTrim, {S(L"  a   b ")}, L"'a b", "outer spaces go, inner runs become one"},
        {FnTrim, {S(L"     ")}, L"'", "spaces only"},
        {FnTrim, {S(L"a\t \tb")}, L"'a\t \tb", "tabs are not spaces"},
        {FnTrim, {S(L"a b")}, L"'a b", "nothing to trim"},
        {FnClean, {S(std::wstring(L"a\tb") + L'\x1F' + L"c\r\n" + L'\x01')}, L"'abc", "codes below 32"},
        {FnClean, {S(L" a\x7F")}, L"' a\x7F", "the space and code 127 stay"},
    });
}

// --- Code, Char, T, Value ---------------------------------------------------------------

TEST_F(TextFunctionsTest, CodeAndCharConvertBetweenCharactersAndUtf16Codes) {
    // FnChar truncates first and then accepts 1 to 65535: 65.9 gives A, 0.99 becomes 0 and fails.
    // Unlike the count of FnLeft, its argument may be a numeric text, so "66" gives B. FnCode goes
    // through the text of its argument, so the number 7 yields 55, the code of the digit 7.
    CheckCases({
        {FnCode, {S(L"A")}, L"65", "code"},
        {FnCode, {S(L"\x20AC!")}, L"8364", "the first character only"},
        {FnCode, {S(L"\xFFFF")}, L"65535", "the largest unit"},
        {FnCode, {N(7)}, L"55", "the text of a number"},
        {FnCode, {S(L"")}, L"#VALUE!", "the empty text"},
        {FnChar, {N(65)}, L"'A", "char"},
        {FnChar, {N(65.9)}, L"'A", "truncated"},
        {FnChar, {N(8364)}, L"'\x20AC", "beyond 8 bits"},
        {FnChar, {N(65535)}, L"'\xFFFF", "the largest unit"},
        {FnChar, {N(0.99)}, L"#VALUE!", "below 1"},
        {FnChar, {N(0)}, L"#VALUE!", "0"},
        {FnChar, {N(-65)}, L"#VALUE!", "negative"},
        // A code that does not fit one UTF-16 unit must not wrap around to
        // another character (65601 would otherwise give A).
        {FnChar, {N(65601)}, L"#VALUE!", "beyond one unit"},
        {FnChar, {N(1e300)}, L"#VALUE!", "huge"},
        {FnChar, {S(L"66")}, L"'B", "a numeric text"},
    });
}

// The cell has to hold real text, because with an empty cell a handler that followed the reference
// would give the same empty result. Its string takes a pool slot before Call counts, so it does
// not disturb the leak check.
TEST_F(TextFunctionsTest, TGivesTextLiteralsOnlyAndDoesNotDereference) {
    Workbook book;
    ASSERT_TRUE(book.InitNew(1));
    Cell cell;
    CellValue::SetString(cell.value, L"in a cell");
    // SetCell takes the column first and Ref takes the row first, so (1, 0) here and Ref(0, 1)
    // below are the same cell.
    book.sheets[0]->SetCell(1, 0, cell);  // B1
    CheckCases({
        {FnT, {S(L"literal")}, L"'literal", "a text literal"},
        {FnT, {S(L"")}, L"'", "the empty literal"},
        {FnT, {N(1)}, L"'", "a number"},
        {FnT, {B(true)}, L"'", "a logical value"},
        {FnT, {Ref(0, 1)}, L"'", "a reference to a text cell"},
        {FnT, {Blank()}, L"'", "empty"},
    });
}

// A blank counts as 0 here, although FnLen and FnExact see it as the empty text. Dates, times and
// words give an error instead of a serial number.
TEST_F(TextFunctionsTest, ValueReadsATextAsATypedNumber) {
    CheckCases({
        {FnValue, {S(L"12.5")}, L"12.5", "a number"},
        {FnValue, {S(L"-3")}, L"-3", "a negative number"},
        {FnValue, {S(L"50%")}, L"0.5", "a percentage"},
        {FnValue, {N(7)}, L"7", "a number argument"},
        {FnValue, {B(true)}, L"1", "a logical value"},
        {FnValue, {Blank()}, L"0", "an empty cell"},
        // Gnumeric reads a date here; this program takes plain numbers only.
        {FnValue, {S(L"1/1/2000")}, L"#VALUE!", "a date text"},
        {FnValue, {S(L"14:30")}, L"#VALUE!", "a time text"},
        {FnValue, {S(L"abc")}, L"#VALUE!", "a word"},
        {FnValue, {S(L"1 2")}, L"#VALUE!", "two numbers"},
    });
    // The same text changes its meaning with the locale: "12.5" is a number above and an error
    // here, although the point is now the thousands separator.
    UseCommaLocale();
    CheckCases({
        {FnValue, {S(L"12,5")}, L"12.5", "the regional decimal separator"},
        {FnValue, {S(L"12.5")}, L"#VALUE!", "a point is no decimal separator there"},
        {FnValue, {S(L"1.1.2000")}, L"#VALUE!", "a regional date text"},
    });
}

// --- Fixed -------------------------------------------------------------------------------

TEST_F(TextFunctionsTest, FixedRoundsAndGroupsUnderAnEnglishLocale) {
    // Rounding comes before grouping: 999.999 becomes 1000.00, and only then is it clear that a
    // separator is needed. Negative decimals round to the left of the point, so 1234 at -2 goes
    // through 12.34 and 12 to 1200. The sign is judged by the digits shown, so -0.001 at two
    // decimals has none. Decimals are truncated and then limited to nine: 2.9 gives 2, 12 gives 9.
    CheckCases({
        // Gnumeric gives the same for these.
        {FnFixed, {N(12345.678)}, L"'12,345.68", "two decimals by default"},
        {FnFixed, {N(-1234.5), N(1), B(true)}, L"'-1234.5", "no separators"},
        {FnFixed, {N(1234), N(-2)}, L"'1,200", "negative decimals round"},
        {FnFixed, {N(-1250), N(-2)}, L"'-1,300", "halves away from zero"},
        {FnFixed, {N(1250), N(-2)}, L"'1,300", "halves away from zero, positive"},
        {FnFixed, {N(123), N(-5)}, L"'0", "rounded away entirely"},
        {FnFixed, {N(1234567.891), N(0)}, L"'1,234,568", "no decimals"},
        {FnFixed, {N(-1234567.891), N(3)}, L"'-1,234,567.891", "a minus sign stays in front"},
        {FnFixed, {N(999.999), N(2)}, L"'1,000.00", "rounding carries into a new group"},
        {FnFixed, {N(123456), N(1)}, L"'123,456.0", "a full first group gets no separator before it"},
        {FnFixed, {N(-123), N(0)}, L"'-123", "no separator after the sign"},
        {FnFixed, {N(0), N(2)}, L"'0.00", "zero"},
        {FnFixed, {N(-0.001), N(2)}, L"'0.00", "a negative number shown as zero has no sign"},
        {FnFixed, {N(1.5), N(2.9)}, L"'1.50", "decimals truncated"},
        {FnFixed, {N(1.5), N(12)}, L"'1.500000000", "decimals capped at nine"},
        {FnFixed, {N(1e20), N(0)}, L"'100,000,000,000,000,000,000", "a large number"},
        {FnFixed, {N(1234.5), N(1), B(false)}, L"'1,234.5", "noSeparators FALSE"},
        {FnFixed, {S(L"1234.5"), N(1)}, L"'1,234.5", "a numeric text"},
        {FnFixed, {S(L"abc")}, L"#VALUE!", "a word"},
    });
}

// The C library alone would round the binary value to the nearest even
// digit (0.5 to 0, 2.5 to 2, 0.125 to 0.12); Fixed rounds halves away from
// zero, as it does for negative decimals. Gnumeric gives 1, 3 and -3 for the
// first three; 1.005 and 2.675 follow the margin of 1e-11 (as other
// spreadsheets show them) although their binary values lie just below.
TEST_F(TextFunctionsTest, FixedRoundsHalvesAwayFromZero) {
    // The double nearest to 1.005 is slightly smaller, and the margin lifts it to the half, giving
    // 1.01. 0.4999999 misses its half by 1e-7, far more than the margin, and stays 0. Above 2^52 a
    // double has no fraction, and adding 0.5 to 4503599627370497 would round to the even neighbour
    // ending in 498, so such numbers must pass through untouched.
    CheckCases({
        {FnFixed, {N(0.5), N(0)}, L"'1", "0.5"},
        {FnFixed, {N(2.5), N(0)}, L"'3", "2.5"},
        {FnFixed, {N(-2.5), N(0)}, L"'-3", "-2.5"},
        {FnFixed, {N(0.125), N(2)}, L"'0.13", "0.125"},
        {FnFixed, {N(-0.125), N(2)}, L"'-0.13", "-0.125"},
        {FnFixed, {N(1.005), N(2)}, L"'1.01", "1.005"},
        {FnFixed, {N(2.675), N(2)}, L"'2.68", "2.675"},
        {FnFixed, {N(0.4999999), N(0)}, L"'0", "below a half"},
        {FnFixed, {N(0.0000000005), N(9)}, L"'0.000000001", "at nine decimals"},
        {FnFixed, {N(4503599627370497.0), N(0)}, L"'4,503,599,627,370,497", "beyond 2^52, as it is"},
        {FnFixed, {N(123456789012.5), N(0)}, L"'123,456,789,013", "a large half"},
    });
}

TEST_F(TextFunctionsTest, FixedUsesTheRegionalSeparators) {
    UseCommaLocale();
    // Reading and writing follow the same settings: the text "12,5" is taken as 12.5 and comes
    // back as 12,5. Point groups appear without any decimal comma when there are no decimals to
    // show.
    CheckCases({
        {FnFixed, {N(12345.678)}, L"'12.345,68", "comma decimal, point thousands"},
        {FnFixed, {N(-1234.5), N(1), B(true)}, L"'-1234,5", "no separators"},
        {FnFixed, {N(1234), N(-2)}, L"'1.200", "no decimals: no decimal separator"},
        {FnFixed, {N(1234567), N(0)}, L"'1.234.567", "groups"},
        {FnFixed, {S(L"12,5"), N(1)}, L"'12,5", "a regional numeric text"},
    });
}

// The largest numbers print 309 integer digits and 102 separators; the text
// must come out whole, with nothing written beyond any buffer.
TEST_F(TextFunctionsTest, FixedHoldsEveryFiniteNumber) {
    // These values are either whole numbers or so small that nine decimals show only zeros. No
    // half occurs among them, so the C library's own rounding gives the same digits and can serve
    // as the expected text.
    const double extremes[] = {DBL_MAX, -DBL_MAX, 1e308, -1e300, DBL_MIN, -DBL_MIN,
                               std::numeric_limits<double>::denorm_min(), 4.9e-324};
    for (double x : extremes) {
        SCOPED_TRACE(x);
        for (double decimals : {0.0, 2.0, 9.0}) {
            std::wstring text = Call(FnFixed, {N(x), N(decimals)});
            ASSERT_FALSE(text.empty());
            ASSERT_EQ(text[0], L'\'');
            // Removes the apostrophe that Render puts before a text.
            text.erase(0, 1);
            // Strip the separators and compare with the C library's own text.
            std::wstring plain;
            for (wchar_t c : text)
                if (c != L',') plain += c;
            // The longest text here is a sign, 309 digits, a point and nine decimals, 320
            // characters and the terminator.
            char expected[400];
            std::snprintf(expected, sizeof expected, "%.*f", static_cast<int>(decimals), x);
            std::string wanted = expected;
            // The C library prints -DBL_MIN as -0.00, while FnFixed shows no sign when all the
            // digits are zero, so the sign is dropped from the expected text too.
            if (wanted[0] == '-' && wanted.find_first_of("123456789") == std::string::npos) wanted.erase(0, 1);
            EXPECT_EQ(Narrow(plain), wanted);
            // Without decimals there is no point, and then the whole text is the integer part. A
            // leading minus is not a digit and is taken off below.
            size_t integerDigits = plain.find(L'.') == std::wstring::npos ? plain.size() : plain.find(L'.');
            if (plain[0] == L'-') --integerDigits;
            // One separator stands before each full group of three except the first group: 309
            // digits give 308 / 3 = 102, four digits give 1 and three give 0.
            EXPECT_EQ(text.size(), plain.size() + (integerDigits - 1) / 3) << "separators";
        }
        std::wstring none = Call(FnFixed, {N(x), N(9), B(true)});
        EXPECT_EQ(none.find(L','), std::wstring::npos);
    }
    // The text of the largest number with nine decimals and separators.
    wchar_t out[kFixedTextCapacity];
    ASSERT_TRUE(FormatFixedText(-DBL_MAX, 9, false, out, kFixedTextCapacity));
    // Sign, integer digits, separators, point and decimals add up to 422 characters, so
    // kFixedTextCapacity must be at least 423 to leave room for the terminator.
    EXPECT_EQ(std::wcslen(out), 1u + 309 + 102 + 1 + 9);
    // A short buffer is cut, never overrun.
    wchar_t shortBuffer[8];
    // The array has one element more than the capacity passed in, and this mark shows whether
    // anything was written past it. A capacity of 7 leaves six characters and the terminator, so
    // 1,234,567.50 is cut to "1,234," while the function still returns true.
    shortBuffer[7] = L'#';
    ASSERT_TRUE(FormatFixedText(1234567.5, 2, false, shortBuffer, 7));
    EXPECT_EQ(std::wstring(shortBuffer), L"1,234,");
    EXPECT_EQ(shortBuffer[7], L'#');
}

TEST_F(TextFunctionsTest, FixedOfNumbersThatAreNotFiniteIsANumberError) {
    // DBL_MAX is about 1.8e308, which rounds at 10^308 to 2e308 and no longer fits a double.
    // Rounding 1e300 at 10^400 is 0, but the scale 10^-400 is itself 0 in a double, so dividing by
    // it to scale back would give not-a-number. Infinite decimals are handled by their sign, the
    // cap of nine or a result of 0, and only not-a-number decimals are an error.
    const double infinity = std::numeric_limits<double>::infinity();
    CheckCases({
        {FnFixed, {N(infinity)}, L"#NUM!", "infinity"},
        {FnFixed, {N(-infinity), N(0)}, L"#NUM!", "minus infinity"},
        {FnFixed, {N(std::nan(""))}, L"#NUM!", "not a number"},
        {FnFixed, {N(1), N(std::nan(""))}, L"#NUM!", "decimals not a number"},
        // Rounding the largest number at 10^308 overflows.
        {FnFixed, {N(DBL_MAX), N(-308)}, L"#NUM!", "rounding overflows"},
        {FnFixed, {N(1e300), N(-400)}, L"'0", "10^-400 underflows to 0"},
        {FnFixed, {N(1e300), N(-infinity)}, L"'0", "minus infinite decimals"},
        {FnFixed, {N(1.5), N(infinity)}, L"'1.500000000", "infinite decimals are capped"},
    });
}

// Calls the rounding helper directly, without stack or formatting: 1250 at -2 becomes 12.5, then
// 13, then 1300. The comparison is exact, but 0 and -0 are equal to it, so the sign of a zero
// result is not checked here.
TEST_F(TextFunctionsTest, RoundNegativeDecimalsRoundsHalvesAwayFromZero) {
    const struct {
        double x, d, expected;
    } cases[] = {
        {1234, -2, 1200},  {1250, -2, 1300},     {-1250, -2, -1300}, {1249.999, -2, 1200},
        {-1249.999, -2, -1200}, {5, -1, 10},     {-5, -1, -10},      {4.9999999, -1, 0},
        {0, -3, 0},        {123, -400, 0},       {-123, -400, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundNegativeDecimals(c.x, c.d), c.expected) << c.x << " at " << c.d;
}

// --- Limits and memory -------------------------------------------------------------------

TEST_F(TextFunctionsTest, ResultsLongerThanTheLimitAreValueErrors) {
    // One such text is within the limit, but two together exceed it by at least one character, so
    // it is the result that is too long and not an argument. The substitution reaches the same
    // length by doubling each a, and the replacement by inserting with a count of 0.
    const std::wstring big(kStringLengthLimit / 2 + 1, L'a');
    EXPECT_EQ(Call(FnConcatenate, {S(big), S(big)}), L"#VALUE!");
    EXPECT_EQ(Call(FnSubstitute, {S(big), S(L"a"), S(L"aa")}), L"#VALUE!");
    EXPECT_EQ(Call(FnReplace, {S(big), N(1), N(0), S(big)}), L"#VALUE!");
    // Within the limit the joined text comes out whole.
    const std::wstring half(kStringLengthLimit / 2, L'b');
    for (const Arg& a : {S(half), S(half)}) PushArg(a);
    g_evaluator.argumentCount = 2;
    FnConcatenate();
    ASSERT_EQ(TopValue()->type, kValueString);
    // Twice the halved limit equals the limit only if kStringLengthLimit is even; an odd value
    // would make this check fail by one.
    EXPECT_EQ(std::wcslen(CellValue::GetString(*TopValue())), static_cast<size_t>(kStringLengthLimit));
}

TEST_F(TextFunctionsTest, OutOfMemoryGivesAValueErrorAndReleasesTheArguments) {
    const BuiltinHandler handlers[] = {FnLeft, FnUpper, FnProper, FnTrim, FnClean, FnConcatenate};
    for (BuiltinHandler handler : handlers) {
        // The error state survives from the previous handler, and without clearing it the check
        // for kErrOutOfMemory could pass on an old error.
        ClearError();
        int32_t before = StringsInUse();
        PushString(L"some text");
        g_evaluator.argumentCount = 1;
        // FnLeft is given a count as its second argument; the other handlers work on the text
        // alone.
        if (handler == FnLeft) {
            PushNumber(4);
            g_evaluator.argumentCount = 2;
        }
        // Switched on after the pushes, so that the handler's own allocation fails and not that of
        // the argument, and switched off right after the call so that the checks can allocate
        // again.
        SetAllocationFailure(0);
        handler();
        SetAllocationFailure(-1);
        EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
        ASSERT_EQ(ValueStackDepth(), 1);
        EXPECT_EQ(TopValue()->type, kValueError);
        EXPECT_EQ(TopValue()->GetInt(), kCellErrorValue);
        // Leaves the stack empty for the next handler, whose depth is again expected to be 1.
        DropValues(1);
        EXPECT_EQ(StringsInUse(), before);
    }
}

}  // namespace
