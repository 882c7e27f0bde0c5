/*
 * Checks the evaluator's value stack: what each push stores, what each pop converts, which error
 * code it leaves pending and who owns a text afterwards. The stack fills its array from the high
 * end down, so the newest entry has the lowest address and ValueStackEnd lies just past the
 * oldest. Texts live in g_stringPool and entries hold counted indexes, which is why many tests
 * note an index before the pop and look at its count after it. The stack, the pool, the evaluator
 * and the error state are globals, so the fixtures reset them before each test. DereferenceTest
 * adds a workbook to show how references on the stack turn into cell values.
 */
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "formula/evaluator_state.h"
#include "formula/value_stack.h"
#include "model/range_iterator.h"
#include "model/workbook.h"
#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/external_books.h"
#include "formula/recalc_chain.h"
#include "model/locale_settings.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "test_support.h"

namespace {

class ValueStackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        g_evaluator = EvaluatorState{};
        ResetValueStack();
    }
    // Cutting back to the end empties the stack and releases the texts that a test left on it.
    void TearDown() override { CutValueStackBackTo(ValueStackEnd()); }

    static std::wstring PoolText(int32_t index) {
        auto* text = static_cast<const wchar_t*>(g_stringPool->Get(index));
        // Building a std::wstring from null is undefined, so an unused index yields a marker that
        // a comparison can report.
        return text ? text : L"<unused>";
    }
};

CellValue Number(double v) { CellValue c{}; c.SetNumber(v); return c; }
CellValue DateTime(double v) { CellValue c{}; c.SetDateTime(v); return c; }
CellValue Integer(int32_t v) { CellValue c{}; c.SetInteger(v); return c; }
// The type is set after SetInteger, so the entry can carry an int other than 0 and 1, as the
// "logical 5" case needs.
CellValue Logical(int32_t v) { CellValue c{}; c.SetInteger(v); c.type = kValueLogical; return c; }
CellValue Error(int32_t code) { CellValue c{}; c.SetError(code); return c; }
CellValue Empty() { CellValue c{}; c.SetEmpty(); return c; }
CellValue ReturnAddress() {
    // The array is static because the value keeps a pointer into it after this function returns.
    static const uint8_t code[4] = {};
    CellValue c{};
    c.SetReturnAddress(code + 2);
    return c;
}

// No case expects this number as a real result, so finding it after a pop means that the output
// was not touched. That keeps "left alone" apart from "set to 0".
constexpr double kUnwritten = -777;
constexpr int32_t kUnwrittenInt = -777;
// Stands for "output not written" in the boolean column.
enum BoolOut { kFalse = 0, kTrue = 1, kBoolUnwritten = 2 };

// Each output is paired with the pending error expected after that conversion, where 0 means none.
struct CoercionCase {
    const char* name;
    CellValue value;
    double number;
    int32_t numberPending;
    double date;
    int32_t datePending;
    BoolOut logical;
    int32_t logicalPending;
    int32_t integer;
    int32_t integerPending;
};

// What each non-text value is worth as a number, a date, a logical value and
// an integer, and the pending error each conversion leaves.
TEST_F(ValueStackTest, CoercionTableOfNonTextValues) {
    // Error values leave all outputs alone and pass on their code, even one like 99. Integers cut
    // off the fraction unless the number is almost whole: 2.5 gives 2 but 2.999999 gives 3, and
    // the same holds below zero. Numbers beyond the int32_t range stop at its limits. A logical
    // value or an integer is worth date 0 without an error, although the integer 7 is 7 as a
    // number. As a logical value, 0.5 is true even though its integer is 0. A return address
    // raises an error only when read as a logical value.
    const CoercionCase cases[] = {
        {"empty", Empty(), 0, 0, 0, 0, kFalse, 0, 0, 0},
        {"true", Logical(1), 1, 0, 0, 0, kTrue, 0, 1, 0},
        {"false", Logical(0), 0, 0, 0, 0, kFalse, 0, 0, 0},
        {"logical 5", Logical(5), 1, 0, 0, 0, kTrue, 0, 1, 0},
        {"error #N/A", Error(kCellErrorNA), kUnwritten, 42, kUnwritten, 42, kBoolUnwritten, 42, kUnwrittenInt, 42},
        {"error 99", Error(99), kUnwritten, 99, kUnwritten, 99, kBoolUnwritten, 99, kUnwrittenInt, 99},
        {"2.5", Number(2.5), 2.5, 0, 2.5, 0, kTrue, 0, 2, 0},
        {"-2.5", Number(-2.5), -2.5, 0, -2.5, 0, kTrue, 0, -2, 0},
        {"2.999999", Number(2.999999), 2.999999, 0, 2.999999, 0, kTrue, 0, 3, 0},
        {"-2.999999", Number(-2.999999), -2.999999, 0, -2.999999, 0, kTrue, 0, -3, 0},
        {"0.5", Number(0.5), 0.5, 0, 0.5, 0, kTrue, 0, 0, 0},
        {"0", Number(0), 0, 0, 0, 0, kFalse, 0, 0, 0},
        {"1e300", Number(1e300), 1e300, 0, 1e300, 0, kTrue, 0, INT32_MAX, 0},
        {"-1e300", Number(-1e300), -1e300, 0, -1e300, 0, kTrue, 0, INT32_MIN, 0},
        {"date-time", DateTime(36526.75), 36526.75, 0, 36526.75, 0, kTrue, 0, 36526, 0},
        {"integer 7", Integer(7), 7, 0, 0, 0, kTrue, 0, 7, 0},
        {"integer 0", Integer(0), 0, 0, 0, 0, kFalse, 0, 0, 0},
        {"integer -65536", Integer(-65536), -65536, 0, 0, 0, kTrue, 0, -65536, 0},
        {"return address", ReturnAddress(), 0, 0, 0, 0, kFalse, 15, 0, 0},
    };
    for (const CoercionCase& c : cases) {
        SCOPED_TRACE(c.name);
        double number = kUnwritten;
        // The register is cleared before each conversion; otherwise a code left by the one before
        // could pass for this one's.
        g_evaluator.pendingError = 0;
        PushValue(c.value);
        // PopNumber returns the type it found, also for an error value whose number it does not
        // write.
        EXPECT_EQ(PopNumber(number), c.value.type);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(g_evaluator.pendingError, c.numberPending);

        double date = kUnwritten;
        g_evaluator.pendingError = 0;
        PushValue(c.value);
        PopDateTime(date);
        EXPECT_EQ(date, c.date);
        EXPECT_EQ(g_evaluator.pendingError, c.datePending);

        bool logical = false;
        bool sentinel = true;
        g_evaluator.pendingError = 0;
        PushValue(c.value);
        // Popped twice against two sentinels to see whether it was written.
        PopBoolean(logical);
        PushValue(c.value);
        PopBoolean(sentinel);
        // The two outputs start as false and true. If they agree afterwards, both were written;
        // for #N/A they still differ, which counts as unwritten.
        BoolOut got = logical == sentinel ? (logical ? kTrue : kFalse) : kBoolUnwritten;
        EXPECT_EQ(got, c.logical);
        EXPECT_EQ(g_evaluator.pendingError, c.logicalPending);

        int32_t integer = kUnwrittenInt;
        g_evaluator.pendingError = 0;
        PushValue(c.value);
        PopInteger(integer);
        EXPECT_EQ(integer, c.integer);
        EXPECT_EQ(g_evaluator.pendingError, c.integerPending);

        // The five pops above must have taken off exactly the five values pushed, error values
        // included.
        EXPECT_EQ(ValueStackDepth(), 0);
    }
}

TEST_F(ValueStackTest, PopIntegerOfNotANumberGivesZero) {
    int32_t out = kUnwrittenInt;
    CellValue nan{};
    // A plain cast of a NaN to int is undefined in C++, so the 0 must be a deliberate answer of
    // PopInteger.
    nan.SetNumber(std::numeric_limits<double>::quiet_NaN());
    PushValue(nan);
    PopInteger(out);
    EXPECT_EQ(out, 0);
}

TEST_F(ValueStackTest, PushesWriteTheirTypes) {
    PushNumber(1.5);
    PushDateTime(2.5);
    PushBoolean(3);
    PushInteger(-4);
    PushError(kCellErrorDiv0);
    PushString(L"text");
    // An arbitrary address will do, because this test only stores and compares it and does not
    // read through it.
    g_evaluator.instructionPointer = reinterpret_cast<const uint8_t*>(0x1234);
    PushReturnAddress();
    ASSERT_EQ(ValueStackDepth(), 7);
    // The newest entry comes first: e[0] is the return address pushed last and e[6] the number
    // pushed first. With seven entries, e + 7 is the end of the array.
    const CellValue* e = TopValue();
    EXPECT_EQ(e[0].type, kValueReturnAddress);
    EXPECT_EQ(e[0].GetPointer(), reinterpret_cast<const uint8_t*>(0x1234));
    EXPECT_EQ(e[1].type, kValueString);
    EXPECT_EQ(PoolText(e[1].GetInt()), L"text");
    // The single reference belongs to the stack entry.
    EXPECT_EQ(g_stringPool->RefCount(e[1].GetInt()), 1);
    EXPECT_EQ(e[2].type, kValueError);
    EXPECT_EQ(e[2].GetInt(), kCellErrorDiv0);
    EXPECT_EQ(e[3].type, kValueInteger);
    EXPECT_EQ(e[3].GetInt(), -4);
    EXPECT_EQ(e[4].type, kValueLogical);
    EXPECT_EQ(e[4].GetInt(), 3);  // the int as given
    EXPECT_EQ(e[5].type, kValueDateTime);
    EXPECT_EQ(e[5].GetDouble(), 2.5);
    EXPECT_EQ(e[6].type, kValueNumber);
    EXPECT_EQ(e[6].GetDouble(), 1.5);
    EXPECT_EQ(&e[7], ValueStackEnd());
}

// The four coercing pops and PopErrorCode release a popped text; PopString
// hands its reference on.
TEST_F(ValueStackTest, PopsReleaseTextsOrHandThemOn) {
    double d;
    bool b;
    int32_t i;
    PushString(L"abc");
    // The index has to be read before the pop, while the entry still holds it. Nothing else refers
    // to the text, so once the pop gives up its reference the pool must report the index as
    // unused.
    int32_t index = TopValue()->GetInt();
    PopNumber(d);
    EXPECT_FALSE(g_stringPool->IsUsed(index));
    PushString(L"abc");
    index = TopValue()->GetInt();
    PopDateTime(d);
    EXPECT_FALSE(g_stringPool->IsUsed(index));
    PushString(L"abc");
    index = TopValue()->GetInt();
    PopBoolean(b);
    EXPECT_FALSE(g_stringPool->IsUsed(index));
    PushString(L"abc");
    index = TopValue()->GetInt();
    PopInteger(i);
    EXPECT_FALSE(g_stringPool->IsUsed(index));
    PushString(L"abc");
    index = TopValue()->GetInt();
    EXPECT_EQ(PopErrorCode(), 0);
    EXPECT_FALSE(g_stringPool->IsUsed(index));

    PushString(L"kept");
    index = TopValue()->GetInt();
    // -5 differs from any pool index and also from -1, which stands for "no text", so an output
    // that was not written would show.
    int32_t out = -5;
    PopString(out);
    EXPECT_EQ(out, index);
    EXPECT_EQ(g_stringPool->RefCount(index), 1);
    // PopString moved the entry's reference to the caller, so the test has to give it back itself.
    g_stringPool->Release(index);
    EXPECT_EQ(ValueStackDepth(), 0);
}

// Each text goes through the same three conversions as the values above, here with a plain bool
// since the output is always written.
struct TextCoercionCase {
    const wchar_t* text;
    double number;  // kUnwritten never: texts always write the output
    int32_t numberPending;
    double date;
    int32_t datePending;
    bool logical;
    int32_t logicalPending;
};

// Texts are read as a typed cell entry would be (formulas not allowed): a
// number for PopNumber, a date or time for PopDateTime, a logical value for
// PopBoolean; anything else is 0 or false with #VALUE! pending.
void CheckTextCoercions(const TextCoercionCase* cases, size_t count) {
    for (size_t k = 0; k < count; ++k) {
        const TextCoercionCase& c = cases[k];
        SCOPED_TRACE(Narrow(c.text));
        double number = kUnwritten;
        g_evaluator.pendingError = 0;
        PushString(c.text);
        // The returned type is that of the entry, not of the parsed result: "12" yields the number
        // 12 but is reported as a string.
        EXPECT_EQ(PopNumber(number), kValueString);
        // Fractions of a day such as 14.5 / 24 are not exact in binary, so the comparison allows
        // for rounding.
        EXPECT_DOUBLE_EQ(number, c.number);
        EXPECT_EQ(g_evaluator.pendingError, c.numberPending);

        double date = kUnwritten;
        g_evaluator.pendingError = 0;
        PushString(c.text);
        PopDateTime(date);
        EXPECT_DOUBLE_EQ(date, c.date);
        EXPECT_EQ(g_evaluator.pendingError, c.datePending);

        // Starting from the opposite of the expected value makes an output that is not written
        // fail the check.
        bool logical = !c.logical;
        g_evaluator.pendingError = 0;
        PushString(c.text);
        PopBoolean(logical);
        EXPECT_EQ(logical, c.logical);
        EXPECT_EQ(g_evaluator.pendingError, c.logicalPending);
        EXPECT_EQ(ValueStackDepth(), 0);
    }
}

TEST_F(ValueStackTest, TextsAreReadAsCellEntries) {
    // Each text suits at most one of the three conversions. "12" is a number but no date and no
    // logical value, although the number 12 itself would be accepted as all three. "1/15/2000" is
    // refused as a number and gives 36540 as a date, 14 days after 36526, the first of January.
    // "14:30" is 14.5 of 24 hours. "=1+2" is not calculated, and the apostrophe makes "'12" a
    // text.
    const TextCoercionCase cases[] = {
        {L"12", 12, 0, 0, 15, false, 15},
        {L"-3", -3, 0, 0, 15, false, 15},
        {L"2.5", 2.5, 0, 0, 15, false, 15},
        {L"50%", 0.5, 0, 0, 15, false, 15},
        {L"abc", 0, 15, 0, 15, false, 15},
        {L"", 0, 15, 0, 15, false, 15},
        {L"12 13", 0, 15, 0, 15, false, 15},
        {L"=1+2", 0, 15, 0, 15, false, 15},
        {L"'12", 0, 15, 0, 15, false, 15},
        {L"TRUE", 0, 15, 0, 15, true, 0},
        {L"false", 0, 15, 0, 15, false, 0},
        {L"1/15/2000", 0, 15, 36540, 0, false, 15},
        {L"14:30", 0, 15, 14.5 / 24, 0, false, 15},
    };
    CheckTextCoercions(cases, sizeof cases / sizeof cases[0]);
    // A text that cannot be converted marks the formula's value as wrong; it must not raise a
    // program error as well.
    EXPECT_EQ(g_errorState.code, 0);
}

TEST_F(ValueStackTest, TextsAreReadWithTheRegionalDecimalSeparator) {
    // The list separator changes along with the decimal one, so that the comma has a single
    // meaning. The point separates both thousands and dates, yet "15.1.2000" must be read as a
    // date. It is read day first and gives 36540, the same day as "1/15/2000" in the test above.
    LocaleSource comma;
    comma.decimal = L",";
    comma.list = L";";
    comma.thousands = L".";
    comma.date = L".";
    comma.dateOrder = L"1";
    LocaleSettings::Apply(comma);
    const TextCoercionCase cases[] = {
        {L"1,5", 1.5, 0, 0, 15, false, 15},
        {L"-0,25", -0.25, 0, 0, 15, false, 15},
        {L"15.1.2000", 0, 15, 36540, 0, false, 15},
    };
    CheckTextCoercions(cases, sizeof cases / sizeof cases[0]);
    // The locale is shared by the whole program, so the defaults are put back before other tests
    // parse or write numbers.
    LocaleSettings::Apply(LocaleSource{});
}

TEST_F(ValueStackTest, PushStringOutOfMemoryPushesTheEmptyText) {
    SetAllocationFailure(0);
    PushString(L"no room");
    // The simulated failure ends before the checks, so that it hits nothing but the push.
    SetAllocationFailure(-1);
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
    ASSERT_EQ(ValueStackDepth(), 1);
    EXPECT_EQ(TopValue()->type, kValueString);
    // Index -1 stands for the empty text. The entry is pushed all the same, so the pops that
    // follow still find one value for each push.
    EXPECT_EQ(TopValue()->GetInt(), -1);
}

TEST_F(ValueStackTest, PopIntegerDoesNotParseTexts) {
    PushString(L"12");
    int32_t out = kUnwrittenInt;
    PopInteger(out);
    // PopNumber turns the same text into 12. PopInteger refuses any text and still writes 0, so
    // only the pending error tells this from a real zero.
    EXPECT_EQ(out, 0);
    EXPECT_EQ(g_evaluator.pendingError, kCellErrorValue);
}

TEST_F(ValueStackTest, PopStringGivesThePlainTextOfEveryValue) {
    // Numbers are written with up to 14 decimals here, and 1e11 already in exponent form. Logical
    // values come out in lower case. An empty value and an error both give -1, and the pending
    // code tells them apart.
    const struct {
        const char* name;
        CellValue value;
        const wchar_t* expected;  // null: index -1
        int32_t pending;
    } cases[] = {
        {"empty", Empty(), nullptr, 0},
        {"error", Error(kCellErrorRef), nullptr, kCellErrorRef},
        {"1.5", Number(1.5), L"1.5", 0},
        {"1/3", Number(1.0 / 3), L"0.33333333333333", 0},
        {"1e11", Number(1e11), L"1e11", 0},
        {"true", Logical(1), L"true", 0},
        {"false", Logical(0), L"false", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_evaluator.pendingError = 0;
        PushValue(c.value);
        int32_t index = -5;
        PopString(index);
        if (c.expected) {
            ASSERT_NE(index, -1);
            EXPECT_EQ(PoolText(index), c.expected);
            // The text was made for this pop, and its one reference now belongs to the caller, who
            // has to release it.
            EXPECT_EQ(g_stringPool->RefCount(index), 1);
            g_stringPool->Release(index);
        } else {
            EXPECT_EQ(index, -1);
        }
        EXPECT_EQ(g_evaluator.pendingError, c.pending);
        EXPECT_EQ(ValueStackDepth(), 0);
    }
}

TEST_F(ValueStackTest, PopStringWritesNumbersWithTheRegionalDecimalSeparator) {
    LocaleSource comma;
    comma.decimal = L",";
    comma.thousands = L".";
    LocaleSettings::Apply(comma);
    PushNumber(1.5);
    int32_t index = -1;
    PopString(index);
    ASSERT_NE(index, -1);
    // The text follows the locale in force at the time of the pop, so 1.5 comes out with a comma.
    EXPECT_EQ(PoolText(index), L"1,5");
    g_stringPool->Release(index);
    LocaleSettings::Apply(LocaleSource{});
}

TEST_F(ValueStackTest, PopStringCopyGivesAHeapCopyAndReleasesThePoolEntry) {
    PushString(L"copy me");
    int32_t index = TopValue()->GetInt();
    wchar_t* copy = nullptr;
    PopStringCopy(copy);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, L"copy me");
    // The characters now live in memory of their own, so the pool entry can go while the copy
    // stays readable until WorkbookFree.
    EXPECT_FALSE(g_stringPool->IsUsed(index));
    WorkbookFree(copy);

    PushValue(Empty());
    PopStringCopy(copy);
    // An empty value also gives an allocated string and not null, so a caller can read and free
    // the result in the same way.
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, L"");
    WorkbookFree(copy);
    EXPECT_EQ(ValueStackDepth(), 0);
}

TEST_F(ValueStackTest, PopErrorCodeSetsNoPendingError) {
    PushError(kCellErrorNum);
    EXPECT_EQ(PopErrorCode(), kCellErrorNum);
    // The code comes from the entry's type and not from its number, so a plain 36 counts as no
    // error.
    PushNumber(36);
    EXPECT_EQ(PopErrorCode(), 0);
    EXPECT_EQ(g_evaluator.pendingError, 0);
    EXPECT_EQ(ValueStackDepth(), 0);
}

// The pending error is one register: of several erroneous arguments popped
// before the check, the last one popped (the leftmost argument) wins.
TEST_F(ValueStackTest, LastErrorPoppedIsPendingAndCheckPushesIt) {
    // With nothing pending, the check returns true and leaves the stack as it is.
    EXPECT_TRUE(CheckPendingError());
    EXPECT_EQ(ValueStackDepth(), 0);

    PushError(kCellErrorDiv0);  // left argument
    PushError(kCellErrorNA);    // right argument, on top
    double right = 0, left = 0;
    PopNumber(right);
    EXPECT_EQ(g_evaluator.pendingError, kCellErrorNA);
    PopNumber(left);
    EXPECT_EQ(g_evaluator.pendingError, kCellErrorDiv0);

    // A pending code becomes an error value on the stack, the result of the function whose
    // arguments were bad. The register is cleared at the same time, so the code cannot spoil the
    // next function.
    EXPECT_FALSE(CheckPendingError());
    EXPECT_EQ(g_evaluator.pendingError, 0);
    ASSERT_EQ(ValueStackDepth(), 1);
    EXPECT_EQ(TopValue()->type, kValueError);
    EXPECT_EQ(TopValue()->GetInt(), kCellErrorDiv0);
}

TEST_F(ValueStackTest, DropValuesReleasesEachEntry) {
    PushString(L"one");
    int32_t first = TopValue()->GetInt();
    PushNumber(2);
    PushString(L"three");
    int32_t third = TopValue()->GetInt();
    // The three entries are of mixed types. The two texts must give up their pool references,
    // while the number between them has nothing to release.
    DropValues(3);
    EXPECT_EQ(ValueStackDepth(), 0);
    EXPECT_FALSE(g_stringPool->IsUsed(first));
    EXPECT_FALSE(g_stringPool->IsUsed(third));
}

TEST_F(ValueStackTest, RawAndPayloadPopsTakeTheEntryAsItIs) {
    CellValue ref{};
    // CellRef takes the row first, so this is row 4, column 2, that is C5. No workbook is needed
    // because the reference is not followed.
    ref.SetCellRef(CellRef{4, 2});
    PushValue(ref);
    CellValue raw{};
    PopRawValue(raw);
    EXPECT_EQ(raw.type, kValueCellRef);  // not dereferenced
    EXPECT_EQ(raw.GetCellRef().row, 4);
    EXPECT_EQ(raw.GetCellRef().column, 2);

    PushString(L"mine");
    int32_t index = TopValue()->GetInt();
    // The address is kept so that the slot can be looked at after it has left the stack. If it
    // still held the index, two values would claim the single reference and the text could be
    // released twice.
    CellValue* entry = TopValue();
    PopRawValue(raw);
    EXPECT_EQ(raw.type, kValueString);
    EXPECT_EQ(raw.GetInt(), index);
    EXPECT_EQ(g_stringPool->RefCount(index), 1);  // the caller owns it now
    EXPECT_EQ(entry->type, kValueEmpty);          // the vacated entry
    CellValue::Release(raw, true);

    PushNumber(1.25);
    uint8_t payload[8] = {};
    // Only the eight payload bytes are handed over, without the type, so the caller has to know
    // what they hold. Here they are copied back into a double.
    PopPayload(payload);
    double d;
    std::memcpy(&d, payload, 8);
    EXPECT_EQ(d, 1.25);
    EXPECT_EQ(ValueStackDepth(), 0);
}

TEST_F(ValueStackTest, ReturnAddressRoundTripsTheInstructionPointer) {
    const uint8_t code[8] = {};
    g_evaluator.instructionPointer = code + 5;
    PushReturnAddress();
    // The pointer is moved away first, so code + 5 can only come back from the stack.
    g_evaluator.instructionPointer = code;
    PopReturnAddress();
    EXPECT_EQ(g_evaluator.instructionPointer, code + 5);
    EXPECT_EQ(g_evaluator.runOk, 1);

    // Returning without a return address on top fails the run.
    PushNumber(1);
    // The wrong entry is still taken off, but the instruction pointer keeps its place and runOk
    // drops to 0.
    PopReturnAddress();
    EXPECT_EQ(g_evaluator.instructionPointer, code + 5);
    EXPECT_EQ(g_evaluator.runOk, 0);
    EXPECT_EQ(ValueStackDepth(), 0);
}

// PopRange reads the four integers in the reverse of the order in which a
// range is emitted: first column, last column, first row, last row.
TEST_F(ValueStackTest, PopRangeReadsTheEmittedOrderBackwards) {
    PushInteger(1);      // first column
    PushInteger(3);      // last column
    PushInteger(10);     // first row
    PushInteger(65535);  // last row
    CellRange range{};
    // The top entry, 65535, becomes the last row and the deepest one, 1, the first column. The
    // value 65535 also shows that a row must not be narrowed to a signed 16-bit number.
    PopRange(range);
    EXPECT_EQ(range.firstCol, 1);
    EXPECT_EQ(range.lastCol, 3);
    EXPECT_EQ(range.firstRow, 10);
    EXPECT_EQ(range.lastRow, 65535);
    EXPECT_EQ(ValueStackDepth(), 0);
}

TEST_F(ValueStackTest, PopReferenceGivesTheRangeFormWithSheets) {
    // A plain cell reference names no sheet, so it takes sheet 2 from the current position. Its
    // one cell becomes a range with equal corners, {5, 1, 5, 1}, which gives callers a single form
    // to handle.
    g_evaluator.currentPosition = CellPosition{7, 3, 2};
    CellValue cell{};
    cell.SetCellRef(CellRef{5, 1});
    PushValue(cell);
    SheetRef ref{};
    PopReference(ref);
    EXPECT_EQ(ref.kind, kValueAreaRef3D);
    EXPECT_EQ(ref.book, 0);
    EXPECT_EQ(ref.firstSheet, 2);
    EXPECT_EQ(ref.lastSheet, 2);
    EXPECT_TRUE(ref.range.Equals(CellRange{5, 1, 5, 1}));

    CellValue area{};
    // This fixture builds no workbook, so book 1 is passed on as written and raises no error.
    area.SetAreaRef3D(1, 0, 2, CellRange{0, 0, 9, 4});
    PushValue(area);
    PopReference(ref);
    EXPECT_EQ(ref.kind, kValueAreaRef3D);
    EXPECT_EQ(ref.book, 1);
    EXPECT_EQ(ref.firstSheet, 0);
    EXPECT_EQ(ref.lastSheet, 2);
    EXPECT_TRUE(ref.range.Equals(CellRange{0, 0, 9, 4}));
    EXPECT_EQ(g_evaluator.pendingError, 0);

    CellValue cell3d{};
    cell3d.SetCellRef3D(0, 4, 4, CellRef{2, 6});
    PushValue(cell3d);
    PopReference(ref);
    EXPECT_EQ(ref.firstSheet, 4);
    EXPECT_TRUE(ref.range.Equals(CellRange{2, 6, 2, 6}));

    PushString(L"not a reference");
    int32_t index = TopValue()->GetInt();
    // The entry is removed although it is no reference, and ref, still filled from the pop before,
    // has to be reset so that its old range is not used again.
    PopReference(ref);
    EXPECT_FALSE(ref.IsSet());
    EXPECT_EQ(g_evaluator.pendingError, kCellErrorRef);
    EXPECT_FALSE(g_stringPool->IsUsed(index));
    EXPECT_EQ(ValueStackDepth(), 0);
}

TEST_F(ValueStackTest, PopLocalReferenceRefusesOtherWorkbooks) {
    CellValue area{};
    area.SetAreaRef3D(0, 1, 1, CellRange{0, 0, 1, 1});
    PushValue(area);
    SheetRef ref{};
    PopLocalReference(ref);
    EXPECT_EQ(g_evaluator.pendingError, 0);

    area.SetAreaRef3D(2, 1, 1, CellRange{0, 0, 1, 1});
    PushValue(area);
    PopLocalReference(ref);
    // The reference is filled in even when it is refused, so a caller has to look at the pending
    // error and not at ref. Book 0 is the workbook itself.
    EXPECT_EQ(ref.book, 2);
    EXPECT_EQ(g_evaluator.pendingError, kCellErrorRef);
}

// --- Limits -------------------------------------------------------------------

TEST_F(ValueStackTest, RunLimitIsCountedFromTheRunsStart) {
    CellValue* start = ValueStackEnd();
    // The limit is checked after pushing: 380 entries still pass and the 381st does not.
    for (int i = 0; i < kValueStackRunLimit; ++i) PushInteger(i);
    EXPECT_TRUE(ValueStackHasRoom(start));
    PushInteger(380);
    EXPECT_FALSE(ValueStackHasRoom(start));
    EXPECT_EQ(g_errorState.code, 0);  // the run fails silently
    EXPECT_EQ(ValueStackEntriesAbove(start), 381);
}

// A nested run started deep in the stack stops at the array's end instead of
// at 380 entries of its own, and says why.
TEST_F(ValueStackTest, NestedRunStartedDeepStopsBeforeTheArraysEnd) {
    for (int i = 0; i < 300; ++i) PushInteger(i);
    // The run starts at the entry that is on top now. This entry belongs to the outer run and is
    // not counted, so 81 pushes later the count is 81.
    CellValue* nestedStart = TopValue();
    for (int i = 0; i < 80; ++i) PushInteger(i);
    // 300 + 80 = 380 entries are in use and there is still room. One more makes 381 of 400, which
    // is refused although the nested run has only 81 of its own. The last stretch of the array is
    // thus kept as a reserve.
    EXPECT_TRUE(ValueStackHasRoom(nestedStart));
    PushInteger(0);
    EXPECT_EQ(ValueStackEntriesAbove(nestedStart), 81);
    EXPECT_FALSE(ValueStackHasRoom(nestedStart));
    EXPECT_EQ(g_errorState.code, kErrFormulaTooComplex);
}

// Pushes past the 400th entry write nothing, fail the run with error 22, and
// are taken back by pops as Empty before the real entries below them.
TEST_F(ValueStackTest, PushesPastTheEndAreRefused) {
    // Entry i holds i + 1, so the last one stored, in entries[0], has the value 400.
    for (int i = 0; i < kValueStackSize; ++i) PushInteger(i + 1);
    EXPECT_EQ(TopValue(), &g_valueStack.entries[0]);
    EXPECT_EQ(g_evaluator.runOk, 1);

    PushNumber(99);
    PushString(L"lost");
    EXPECT_EQ(g_evaluator.runOk, 0);
    EXPECT_EQ(g_evaluator.keepRunning, 0);
    EXPECT_EQ(g_errorState.code, kErrFormulaTooComplex);
    // Refused pushes are counted too, giving 402. Without that, the pops belonging to them would
    // take real entries away from the code that pushed those.
    EXPECT_EQ(ValueStackDepth(), kValueStackSize + 2);
    EXPECT_EQ(g_valueStack.entries[0].type, kValueInteger);
    EXPECT_EQ(g_valueStack.entries[0].GetInt(), kValueStackSize);

    // A string pushed by index is released when it cannot be stored.
    CellValue made{};
    // SetString gives the text its first reference, and PushStringIndex takes that over even if it
    // cannot store the index. The caller therefore does not release it in either case.
    int32_t index = CellValue::SetString(made, L"handed over");
    PushStringIndex(index);
    EXPECT_FALSE(g_stringPool->IsUsed(index));

    // Three pushes were refused: the number, the string and the string index. The first three pops
    // answer 0 for them, and the fourth reaches entries[0] with its 400.
    int32_t out = kUnwrittenInt;
    PopInteger(out);
    EXPECT_EQ(out, 0);
    PopInteger(out);
    EXPECT_EQ(out, 0);
    PopInteger(out);
    EXPECT_EQ(out, 0);
    PopInteger(out);
    EXPECT_EQ(out, kValueStackSize);  // the last real entry
    EXPECT_EQ(ValueStackDepth(), kValueStackSize - 1);

    CutValueStackBackTo(ValueStackEnd());
    EXPECT_EQ(ValueStackDepth(), 0);
}

TEST_F(ValueStackTest, CutBackForgetsRefusedPushesAndReleasesTheRunsEntries) {
    PushNumber(1);
    CellValue* start = TopValue();
    // Counting from 1 adds 399 texts to the number already there, which fills the array exactly.
    for (int i = 1; i < kValueStackSize; ++i) PushString(L"s");
    int32_t index = TopValue()->GetInt();
    PushNumber(2);  // refused
    // The entry at start itself stays, since it was there before the run. Depth 1 shows that the
    // refused push is forgotten as well; were it still counted, the next push would be refused
    // too.
    CutValueStackBackTo(start);
    EXPECT_EQ(ValueStackDepth(), 1);
    EXPECT_FALSE(g_stringPool->IsUsed(index));
    EXPECT_EQ(TopValue()->GetDouble(), 1);
    // The stack takes pushes again.
    PushNumber(3);
    EXPECT_EQ(ValueStackDepth(), 2);
    EXPECT_EQ(TopValue()->GetDouble(), 3);
}

TEST_F(ValueStackTest, PopOfTheEmptyStackFailsTheRunWithoutMoving) {
    double d = kUnwritten;
    PopNumber(d);
    // The missing value reads as empty, so the output is set to 0 and not left alone. The failure
    // shows in runOk.
    EXPECT_EQ(d, 0);
    EXPECT_EQ(g_evaluator.runOk, 0);
    // Dropping more than there is must not take the depth below zero, or the next push would land
    // outside the array. The 5 pushed below goes into the last element, where an empty stack
    // begins.
    DropValues(3);
    EXPECT_EQ(ValueStackDepth(), 0);
    EXPECT_EQ(TopValue(), nullptr);
    PushNumber(5);
    EXPECT_EQ(TopValue(), &g_valueStack.entries[kValueStackSize - 1]);
}

TEST_F(ValueStackTest, ResetEmptiesEveryEntry) {
    PushNumber(1);
    PushNumber(2);
    ResetValueStack();
    EXPECT_EQ(ValueStackDepth(), 0);
    // The whole array is checked, not just the part in use, because a reset must also clear the
    // slots that held values.
    for (const CellValue& entry : g_valueStack.entries) EXPECT_EQ(entry.type, kValueEmpty);
}

// --- Dereferencing ------------------------------------------------------------------

// A workbook of three sheets and one linked book; formulas are evaluated for
// the cell C5 of the first sheet.
class DereferenceTest : public ValueStackTest {
protected:
    void SetUp() override {
        ValueStackTest::SetUp();
        book = new Workbook;
        ASSERT_TRUE(book->InitNew(3));
        Sheet* s0 = book->sheets[0];
        Sheet* s1 = book->sheets[1];
        // These helpers take the column first and then the row, so (0, 4) is A5.
        SetNumber(s0, 0, 0, 10);      // A1
        SetNumber(s0, 0, 4, 5);       // A5
        SetText(s0, 2, 0, L"c1");     // C1
        SetNumber(s0, 1, 1, 7);       // B2
        SetFormula(s0, 1, 2, 42);     // B3, a formula whose result is 42
        SetNumber(s1, 0, 0, 20);      // Sheet2!A1
        SetNumber(s1, 0, 4, 25);      // Sheet2!A5
        SetNumber(book->sheets[2], 0, 4, 35);

        auto* linked = new ExternalBook;
        auto* sheet = new ExternalSheet;
        CachedExternalValue cached;
        cached.column = 0;
        cached.row = 0;
        cached.value.SetNumber(77);
        sheet->cache.Add(cached);
        // The linked sheet holds nothing but one cached value, 77 at A1, which is all that a
        // reference to that book can read here.
        ASSERT_GE(linked->AddSheet(sheet), 0);
        // The first linked book gets index 1, because 0 in a reference means the workbook itself.
        // The cases below rely on that number.
        ASSERT_EQ(book->externalBooks.AddBook(linked), 1);

        g_evaluator.currentPosition = CellPosition{4, 2, 0};
    }
    void TearDown() override {
        // The stack is emptied first, while the workbook and its texts still exist.
        ValueStackTest::TearDown();
        delete book;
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
    // Builds a formula cell without parsing. The result is planted in the node's cachedValue, so
    // the code bytes need not calculate anything. The node's position is always on sheet 0, so
    // this helper suits only the first sheet.
    void SetFormula(Sheet* sheet, int32_t column, int32_t row, double result) {
        const uint8_t code[5] = {};
        int32_t poolIndex = g_formulaPool->Add(code, sizeof code, 1);
        FormulaNode* node = FormulaNode::Create(poolIndex, CellPosition{static_cast<uint16_t>(row),
                                                                        static_cast<uint16_t>(column), 0});
        ASSERT_NE(node, nullptr);
        node->cachedValue.SetNumber(result);
        Cell cell;
        cell.value.SetFormula(node);
        sheet->SetCell(column, row, cell);
    }
    int32_t CellStringIndex(Sheet* sheet, int32_t column, int32_t row) {
        // This is meant for cells known to hold a text: the pointer is used unchecked, and the int
        // is a pool index only for that type.
        return sheet->GetValuePtr(column, row)->GetInt();
    }

    Workbook* book = nullptr;
};

// The row comes first here, unlike in the SetNumber helpers: Ref(2, 1) is B3.
CellValue Ref(uint16_t row, uint16_t column) { CellValue c{}; c.SetCellRef(CellRef{row, column}); return c; }
CellValue Area(uint16_t r1, int16_t c1, uint16_t r2, int16_t c2) {
    CellValue c{};
    c.SetAreaRef(CellRange{r1, c1, r2, c2});
    return c;
}
CellValue Ref3D(uint8_t bookIndex, uint8_t first, uint8_t last, uint16_t row, uint16_t column) {
    CellValue c{};
    c.SetCellRef3D(bookIndex, first, last, CellRef{row, column});
    return c;
}
CellValue Area3D(uint8_t bookIndex, uint8_t first, uint8_t last, uint16_t r1, int16_t c1, uint16_t r2, int16_t c2) {
    CellValue c{};
    c.SetAreaRef3D(bookIndex, first, last, CellRange{r1, c1, r2, c2});
    return c;
}

TEST_F(DereferenceTest, ReferencesReadTheCellsTheyDesignate) {
    // Negative numbers mark outcomes that are no number: -1 for #REF!, -2 for an empty value and
    // -3 for the text "c1". This works because none of the cells used holds a negative number.
    const double kRef = -1;  // expects #REF!
    const double kEmpty = -2;
    // An area gives a value if it is a single cell or spans whole columns (rows 0 to 65535) or
    // whole rows (columns 0 to 255). Whole columns are read at row 5 and whole rows at column C,
    // and several of them give the first, so A:B reads A5 = 5. An area ending at row 65534 is not
    // a whole column and gives #REF!. A 3-D cell must name one sheet, while a 3-D area over
    // several sheets reads the first of them.
    const struct {
        const char* name;
        CellValue value;
        double expected;
    } cases[] = {
        {"A1", Ref(0, 0), 10},
        {"empty D9", Ref(8, 3), kEmpty},
        {"formula B3 gives its result", Ref(2, 1), 42},
        {"A1:A1", Area(0, 0, 0, 0), 10},
        {"whole column A at row 5", Area(0, 0, 65535, 0), 5},
        {"whole columns A:B at row 5", Area(0, 0, 65535, 1), 5},
        {"whole row 2 at column C", Area(1, 0, 1, 255), kEmpty},
        {"whole rows 1:2 at column C", Area(0, 0, 1, 255), -3},
        {"A1:B2", Area(0, 0, 1, 1), kRef},
        {"A1:A65535 is not whole columns", Area(0, 0, 65534, 0), kRef},
        {"Sheet2!A1", Ref3D(0, 1, 1, 0, 0), 20},
        {"Sheet1:Sheet2!A1", Ref3D(0, 0, 1, 0, 0), kRef},
        {"missing sheet", Ref3D(0, 7, 7, 0, 0), kRef},
        {"Sheet2!A1:A1", Area3D(0, 1, 1, 0, 0, 0, 0), 20},
        {"Sheet2:Sheet3!A1:A1 reads the first sheet", Area3D(0, 1, 2, 0, 0, 0, 0), 20},
        {"Sheet2:Sheet3!A:A at row 5", Area3D(0, 1, 2, 0, 0, 65535, 0), 25},
        {"Sheet3!A:A at row 5", Area3D(0, 2, 2, 0, 0, 65535, 0), 35},
        {"Sheet2!A1:B2", Area3D(0, 1, 1, 0, 0, 1, 1), kRef},
        {"missing first sheet", Area3D(0, 9, 9, 0, 0, 65535, 0), kRef},
        {"linked book A1", Ref3D(1, 0, 0, 0, 0), 77},
        {"linked book, sheet it lacks", Ref3D(1, 3, 3, 0, 0), kRef},
        {"unknown book", Ref3D(5, 0, 0, 0, 0), kRef},
        {"a number stays", Number(3.5), 3.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PushValue(c.value);
        // The reference is replaced in place, so there is still one entry to drop afterwards.
        DereferenceTop();
        const CellValue* top = TopValue();
        ASSERT_NE(top, nullptr);
        if (c.expected == kRef) {
            EXPECT_EQ(top->type, kValueError);
            EXPECT_EQ(top->GetInt(), kCellErrorRef);
        } else if (c.expected == kEmpty) {
            EXPECT_EQ(top->type, kValueEmpty);
        } else if (c.expected == -3) {
            ASSERT_EQ(top->type, kValueString);
            EXPECT_EQ(std::wstring(CellValue::GetString(*top)), L"c1");
        } else {
            EXPECT_TRUE(top->IsNumeric());
            EXPECT_EQ(top->GetDouble(), c.expected);
        }
        DropValues(1);
        EXPECT_EQ(ValueStackDepth(), 0);
    }
}

TEST_F(DereferenceTest, PlainReferencesUseTheCurrentSheet) {
    g_evaluator.currentPosition = CellPosition{4, 2, 1};
    double d = 0;
    PushValue(Ref(0, 0));
    // The formula now stands on the second sheet, so the same plain references that gave 10 and 5
    // before read 20 and 25.
    PopNumber(d);
    EXPECT_EQ(d, 20);
    PushValue(Area(0, 0, 65535, 0));
    PopNumber(d);
    EXPECT_EQ(d, 25);

    g_evaluator.currentPosition = CellPosition{0, 0, 6};  // no such sheet
    PushValue(Ref(0, 0));
    // A current sheet that does not exist yields #REF! like any other bad reference. It also shows
    // that PopErrorCode follows references before it looks for an error.
    EXPECT_EQ(PopErrorCode(), kCellErrorRef);
}

TEST_F(DereferenceTest, ATextReadFromACellGetsItsOwnReference) {
    Sheet* s0 = book->sheets[0];
    int32_t index = CellStringIndex(s0, 2, 0);
    ASSERT_EQ(g_stringPool->RefCount(index), 1);
    PushValue(Ref(0, 2));
    int32_t out = -1;
    PopString(out);
    EXPECT_EQ(out, index);
    // One reference belongs to the cell and one to the caller. Without the second, the release
    // below would take the text away from the cell.
    EXPECT_EQ(g_stringPool->RefCount(index), 2);
    g_stringPool->Release(out);

    PushValue(Ref(0, 2));
    double d = 0;
    PopNumber(d);  // the text's own reference is released, the cell's stays
    EXPECT_EQ(g_stringPool->RefCount(index), 1);
    EXPECT_EQ(PoolText(index), L"c1");
}

TEST_F(DereferenceTest, PopsDereferenceButReferencePopsDoNot) {
    double d = 0;
    PushValue(Ref(0, 0));
    EXPECT_EQ(PopNumber(d), kValueNumber);  // the type after dereferencing
    EXPECT_EQ(d, 10);
    int32_t i = 0;
    PushValue(Ref(1, 1));
    PopInteger(i);
    EXPECT_EQ(i, 7);
    SetText(book->sheets[0], 4, 4, L"12");
    PushValue(Ref(4, 4));
    PopNumber(d);
    EXPECT_EQ(d, 12);  // a text read from a cell is parsed too
    PushValue(Ref(0, 0));
    SheetRef ref{};
    PopReference(ref);
    // PopNumber above read the 10 in A1, while PopReference keeps the address, as functions that
    // need the range itself require.
    EXPECT_TRUE(ref.range.Equals(CellRange{0, 0, 0, 0}));
    EXPECT_EQ(g_evaluator.pendingError, 0);
}

// A text holding cell-task markup reads as its text before "#Icon:", or
// before "#Task:" when the markup has no icon; the cut applies to any text on
// top, read from a cell or not.
TEST_F(DereferenceTest, CellTaskMarkupIsCutOff) {
    // An icon alone is not markup: without "#Task:" the text stays whole. With both present,
    // "Go#Icon:3#Task:run" is cut at the icon and leaves "Go".
    const struct {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"Go#Icon:3#Task:run", L"Go"},
        {L"Hi#Task:abc", L"Hi"},
        {L"#Task:x", L""},
        {L"plain", L"plain"},
        {L"icon only#Icon:2", L"icon only#Icon:2"},
    };
    Sheet* s0 = book->sheets[0];
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        SetText(s0, 5, 5, c.text);
        int32_t cellIndex = CellStringIndex(s0, 5, 5);
        PushValue(Ref(5, 5));
        int32_t out = -1;
        PopString(out);
        EXPECT_EQ(PoolText(out), c.expected);
        g_stringPool->Release(out);
        // Reading must not alter the cell. A shortened text is a pool entry of its own, and an
        // unchanged one borrows the cell's entry for a while, so after the release the cell is
        // back at one reference with its markup intact.
        EXPECT_EQ(g_stringPool->RefCount(cellIndex), 1);
        EXPECT_EQ(PoolText(cellIndex), c.text);

        PushString(c.text);
        int32_t pushed = TopValue()->GetInt();
        DereferenceTop();
        EXPECT_EQ(std::wstring(CellValue::GetString(*TopValue())), c.expected);
        // Only a text that was cut is replaced on the stack, and then the old one must be
        // released. An unchanged text stays there and is still in use.
        if (std::wstring(c.text) != c.expected) {
            EXPECT_FALSE(g_stringPool->IsUsed(pushed));
        }
        DropValues(1);
    }
}

}  // namespace

namespace {

TEST(ValueStackRanges, PopRangeIteratorStartsOnReferencesOnly) {
    ResetProgramState();
    Workbook book;
    book.InitNew(3);
    // This test has no fixture, so it empties the stack and sets the current sheet itself.
    ResetValueStack();
    g_evaluator.currentPosition = CellPosition{0, 0, 1};
    for (int s = 0; s < 3; ++s) {
        for (int r = 0; r < 3; ++r) {
            Cell cell;
            // Each value tells where it came from: sheet times 10 plus row, so 12 is row 2 of
            // sheet 1.
            cell.value.SetNumber(s * 10 + r);
            book.sheets[s]->SetCell(0, r, cell);
        }
    }
    // Runs an iterator to its end. GetDouble is enough because the cells hold nothing but numbers.
    auto collect = [](RangeIterator& it) {
        std::vector<double> got;
        CellValue v;
        while (it.NextValue(v)) got.push_back(v.GetDouble());
        return got;
    };
    CellValue area{};
    // Rows 1 and 2 of the first column. The current sheet is 1, so the values are 11 and 12.
    area.SetAreaRef(CellRange{1, 0, 2, 0});
    PushValue(area);
    RangeIterator it;
    ASSERT_TRUE(PopRangeIterator(it));
    EXPECT_EQ(ValueStackDepth(), 0);
    EXPECT_EQ(collect(it), (std::vector<double>{11, 12})) << "a plain area means the current sheet";

    CellValue cube{};
    // One cell taken through sheets 0 to 2, which gives 0, 10 and 20 in sheet order.
    cube.SetAreaRef3D(0, 0, 2, CellRange{0, 0, 0, 0});
    PushValue(cube);
    ASSERT_TRUE(PopRangeIterator(it));
    EXPECT_EQ(collect(it), (std::vector<double>{0, 10, 20}));

    CellValue cell{};
    cell.SetCellRef(CellRef{2, 0});
    PushValue(cell);
    ASSERT_TRUE(PopRangeIterator(it));
    EXPECT_EQ(collect(it), (std::vector<double>{12}));

    PushNumber(5);
    EXPECT_FALSE(PopRangeIterator(it));
    EXPECT_EQ(ValueStackDepth(), 1) << "a value that is no reference stays";
    // The 5 refused above is still on the stack and has to go before the empty case can be tried.
    ResetValueStack();
    EXPECT_FALSE(PopRangeIterator(it)) << "an empty stack starts nothing";
}

}  // namespace
