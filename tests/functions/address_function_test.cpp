/*
 * Checks the handler that turns a row, a column and up to three optional arguments into the text
 * of a cell reference. A call puts its arguments on the shared value stack, sets
 * g_evaluator.argumentCount and runs the handler, which leaves one result in their place. The
 * tests cover the text itself, the quoting of sheet names, the errors for refused arguments, the
 * count of strings in use and a failed allocation. Text results hold counted strings, so they must
 * be given back through TakeText or CellValue::Release.
 */
#include <string>

#include "functions/address_function.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "stack_call.h"

namespace {

using namespace stackcall;

class AddressFunctionTest : public FunctionTest {};

// Expected texts agree with Gnumeric where it has the same rules (it gives
// R1C1 text for a FALSE A1 argument and reads a refType of 5 as 1; here the
// text is always in A1 style and such a refType is refused).
TEST_F(AddressFunctionTest, TextOfEachReferenceType) {
    // The braces in the table below extend the life of the arrays behind these lists to that of
    // the table. A Case copied somewhere that outlives the table would hold a dangling list.
    struct Case {
        std::initializer_list<CellValue> args;
        const wchar_t* text;
        const char* what;
    };
    const Case cases[] = {
        {{Num(5), Num(2)}, L"$B$5", "default absolute"},
        {{Num(5), Num(2), Num(1)}, L"$B$5", "type 1"},
        {{Num(5), Num(2), Num(2)}, L"B$5", "type 2: absolute row"},
        {{Num(5), Num(2), Num(3)}, L"$B5", "type 3: absolute column"},
        {{Num(5), Num(2), Num(4)}, L"B5", "type 4: relative"},
        {{Num(5), Num(2), Num(4.9)}, L"B5", "type truncated"},
        {{Num(5.9), Num(2.9)}, L"$B$5", "row and column truncated"},
        {{Num(1), Num(1)}, L"$A$1", "first cell"},
        {{Num(1), Num(26)}, L"$Z$1", "last one-letter column"},
        {{Num(1), Num(27)}, L"$AA$1", "first two-letter column"},
        {{Num(1), Num(256)}, L"$IV$1", "last column"},
        {{Num(65536), Num(1)}, L"$A$65536", "last row"},
        {{Num(3), Num(1), Num(1), Bool(false)}, L"$A$3", "the A1 argument has no effect"},
        {{Num(3), Num(1), Num(1), Bool(true)}, L"$A$3", "A1 true"},
        {{Text(L"7"), Text(L"3")}, L"$C$7", "numbers as texts"},
        {{Num(1), Num(1), Num(1), Bool(true), Text(L"")}, L"$A$1", "an empty sheet name adds nothing"},
        {{Num(1), Num(1), Num(1), Bool(true), Blank()}, L"$A$1", "an empty argument adds nothing"},
    };
    for (const Case& c : cases) {
        CellValue result = Call(FnAddress, c.args);
        EXPECT_EQ(TakeText(result), c.text) << c.what;
    }
}

TEST_F(AddressFunctionTest, SheetNamesStandBetweenApostrophes) {
    struct Case {
        const wchar_t* sheet;
        const wchar_t* text;
    } cases[] = {
        {L"Sheet 2", L"'Sheet 2'!$A$1"},
        {L"Sheet1", L"'Sheet1'!$A$1"},  // quoted even where no quotes are needed
        // An apostrophe inside the name is doubled, as references are read.
        {L"Bob's", L"'Bob''s'!$A$1"},
        {L"'", L"''''!$A$1"},
        {L"a''b", L"'a''''b'!$A$1"},
    };
    for (const Case& c : cases) {
        // The sheet name is the fifth argument, so the type and the A1 argument have to be given
        // before it; type 1 accounts for the dollar signs in the expected texts.
        CellValue result = Call(FnAddress, {Num(1), Num(1), Num(1), Bool(true), Text(c.sheet)});
        EXPECT_EQ(TakeText(result), c.text) << Narrow(c.sheet);
    }
    // A number names the sheet by its text.
    CellValue numbered = Call(FnAddress, {Num(2), Num(3), Num(4), Bool(true), Num(5)});
    EXPECT_EQ(TakeText(numbered), L"'5'!C2");
}

TEST_F(AddressFunctionTest, ALongSheetNameIsKeptWhole) {
    std::wstring name(3000, L'x');
    name[10] = L'\'';
    CellValue result = Call(FnAddress, {Num(9), Num(9), Num(4), Bool(true), Text(name.c_str())});
    // Doubling the apostrophe makes the name 3001 characters long, and the two outer apostrophes
    // and !I9 bring the result to 3006. Space reckoned from the 3000 characters of the argument
    // would be too short.
    std::wstring quoted = name;
    quoted.insert(10, 1, L'\'');
    EXPECT_EQ(TakeText(result), L"'" + quoted + L"'!I9");
}

TEST_F(AddressFunctionTest, ArgumentsOutOfRangeGiveValueErrors) {
    struct Case {
        std::initializer_list<CellValue> args;
        int32_t error;
        const char* what;
    };
    // Converting 1e300 to an integer type is undefined in C++, so the huge row needs its range
    // checked while it is still a double.
    const Case cases[] = {
        {{Num(1), Num(257)}, kCellErrorValue, "column past IV"},
        {{Num(1), Num(0)}, kCellErrorValue, "column 0"},
        {{Num(1), Num(-1)}, kCellErrorValue, "negative column"},
        {{Num(0), Num(1)}, kCellErrorValue, "row 0"},
        {{Num(65537), Num(1)}, kCellErrorValue, "row past the last"},
        {{Num(1e300), Num(1)}, kCellErrorValue, "huge row"},
        {{Num(1), Num(1), Num(0)}, kCellErrorValue, "type 0"},
        {{Num(1), Num(1), Num(5)}, kCellErrorValue, "type 5"},
        {{Text(L"abc"), Num(1)}, kCellErrorValue, "text row"},
        {{Num(1), Num(1), Num(1), Text(L"abc")}, kCellErrorValue, "a text A1 argument"},
        {{Err(kCellErrorNA), Num(1)}, kCellErrorNA, "an error row"},
        {{Num(1), Num(1), Num(1), Bool(true), Err(kCellErrorRef)}, kCellErrorRef, "an error sheet name"},
        // The arguments are popped last first, and the last error met wins:
        // the row's error over a refused type, a refused row over the type's
        // error.
        {{Err(kCellErrorDiv0), Num(1), Num(9)}, kCellErrorDiv0, "error row, bad type"},
        {{Num(0), Num(1), Err(kCellErrorNA)}, kCellErrorValue, "bad row, error type"},
        {{Num(1), Err(kCellErrorNum), Num(0)}, kCellErrorNum, "error column, bad type"},
    };
    for (const Case& c : cases) {
        CellValue result = Call(FnAddress, c.args);
        // The type is checked first because GetInt gives an error code only for an error value; a
        // failure here ends the test, leaving the later cases unrun.
        ASSERT_EQ(result.type, kValueError) << c.what << ": " << Describe(result);
        EXPECT_EQ(result.GetInt(), c.error) << c.what;
    }
}

TEST_F(AddressFunctionTest, TheSheetNameIsReleasedOnEveryPath) {
    int32_t before = UsedStrings();
    CellValue ok = Call(FnAddress, {Num(1), Num(1), Num(1), Bool(true), Text(L"Sheet 2")});
    CellValue::Release(ok, false);
    // Row 0 is refused after the sheet name has been popped, so this is the path where the name
    // has to be released without being used. The error result holds no string.
    Call(FnAddress, {Num(0), Num(1), Num(1), Bool(true), Text(L"Sheet 2")});
    CellValue numbered = Call(FnAddress, {Num(1), Num(1), Num(1), Bool(true), Num(3)});
    EXPECT_EQ(TakeText(numbered), L"'3'!$A$1");
    EXPECT_EQ(UsedStrings(), before);
}

TEST_F(AddressFunctionTest, OutOfMemoryForTheTextGivesTheEmptyText) {
    // The arguments are pushed by hand so that the string for the sheet name exists before
    // allocations start to fail; only the handler itself runs under the failure.
    PushValue(Num(1));
    PushValue(Num(1));
    PushValue(Num(1));
    PushValue(Bool(true));
    PushValue(Text(L"Sheet 2"));
    g_evaluator.argumentCount = 5;
    SetAllocationFailure(0);
    FnAddress();
    SetAllocationFailure(-1);
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
    ASSERT_EQ(ValueStackDepth(), 1);
    CellValue result{};
    PopRawValue(result);
    EXPECT_EQ(TakeText(result), L"");
    // The failure is recorded in g_errorState, while no cell error is left pending for the
    // evaluator.
    EXPECT_EQ(g_evaluator.pendingError, 0);
}

}  // namespace
