/*
 * Checks ByteCodeBuilder by comparing finished blocks byte for byte and by making it fail on
 * purpose. Tokens are emitted into a growing buffer, jumps are patched once their targets are
 * known, and Finish copies the result into a separate block of length word, tokens and End byte,
 * which the test has to free. A failed emit or write spends the builder, so that Finish then
 * returns null. The fixture installs a small table of argument limits and puts the old one back
 * after the test, while the last test runs on the real function table.
 */
#include <climits>
#include <cwchar>
#include <vector>

#include "bytecode_test_util.h"
#include "formula/bytecode_builder.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The limits function and the allocation-failure switch are global, so a test that left either one
// changed would alter the results of the tests that run after it.
class ByteCodeBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        savedLimits_ = GetBuiltinArgumentLimits();
        SetBuiltinArgumentLimits(TestArgumentLimits);
    }
    // Runs even when an ASSERT ends a test early, so a simulated failure that is still switched on
    // cannot reach the next test.
    void TearDown() override {
        SetBuiltinArgumentLimits(savedLimits_);
        SetAllocationFailure(-1);
    }
    BuiltinArgumentLimitsFn savedLimits_ = nullptr;

    // Finishes the builder, returns the whole block's bytes and frees it.
    static Bytes FinishBytes(ByteCodeBuilder& builder) {
        // A null result becomes an empty vector, so the caller's comparison fails instead of
        // crashing. Blocks that hold strings are freed with ByteCode::Free in the tests below,
        // because that also releases their pool slots.
        ByteCode* code = builder.Finish();
        Bytes bytes = BlockBytes(code);
        WorkbookFree(code);
        return bytes;
    }

    static int32_t UsedStrings() { return UsedStringSlots(); }
};

// --- Exact bytes of small blocks ------------------------------------------------------

TEST_F(ByteCodeBuilderTest, NumberBlockIsLengthTokenAndEnd) {
    // The length word counts the opcode, the operand and the End byte but not itself: 1 + 8 + 1 =
    // 10.
    ByteCodeBuilder builder;
    builder.EmitNumber(1.5);
    // 1.5 is 0x3FF8000000000000.
    EXPECT_EQ(FinishBytes(builder),
              (Bytes{10, 0, 0, 0, kOpNumber, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F, kOpEnd}));
}

TEST_F(ByteCodeBuilderTest, FormulaWithReferencesOperatorsAndCall) {
    // Sum(area) + ref * 2. The area's first corner is relative (offsets -1, -1),
    // its last corner row 5 absolute with a relative column offset 0; the
    // reference is relative in both parts (offsets 2, 2).
    ByteCodeBuilder builder;
    // The relative flag shares a word with the column: kColumnRelative | 0xFF is 0x40FF, dumped as
    // FF 40. Each corner is stored row first, then column.
    CellRange area{0xFFFF, static_cast<int16_t>(kColumnRelative | 0xFF), 5, static_cast<int16_t>(kColumnRelative)};
    builder.EmitToken(kOpAreaRef, &area, sizeof area);
    builder.EmitCall(3, 1);
    // Both flags sit in the column word, here 0xC002, which is dumped as 02 C0 after the row.
    CellRef ref{2, static_cast<uint16_t>(kRowRelative | kColumnRelative | 2)};
    builder.EmitToken(kOpCellRef, &ref, sizeof ref);
    builder.EmitSmallInt(2);
    builder.EmitOperator(kOpMul);
    builder.EmitOperator(kOpAdd);
    // The length is the sum of the token sizes: 9 for the area, 4 for the call, 5 for the
    // reference, 3 for the small integer, 1 for each operator and 1 for End, 24 in all.
    EXPECT_EQ(FinishBytes(builder), (Bytes{
                                        24, 0, 0, 0,
                                        kOpAreaRef, 0xFF, 0xFF, 0xFF, 0x40, 0x05, 0x00, 0x00, 0x40,
                                        kOpCall, 3, 0, 1,
                                        kOpCellRef, 2, 0, 2, 0xC0,
                                        kOpSmallInt, 2, 0,
                                        kOpMul,
                                        kOpAdd,
                                        kOpEnd,
                                    }));
}

TEST_F(ByteCodeBuilderTest, LiteralTokensAreLittleEndianAndUnaligned) {
    ByteCodeBuilder builder;
    builder.EmitBool(true);           // puts every later operand off alignment
    builder.EmitInt(-2);
    // 0xFFFF fits because the operand of a small integer is two raw bytes; a larger value needs
    // EmitInt with its four bytes.
    builder.EmitSmallInt(0xFFFF);
    uint16_t error = kCellErrorNA;
    builder.EmitToken(kOpError, &error, 2);
    EXPECT_EQ(FinishBytes(builder), (Bytes{14, 0, 0, 0, kOpBool, 1, kOpInt, 0xFE, 0xFF, 0xFF, 0xFF,
                                           kOpSmallInt, 0xFF, 0xFF, kOpError, 42, 0, kOpEnd}));
}

TEST_F(ByteCodeBuilderTest, SingleBoolGivesLengthThreeAndEmptyBuilderGivesNull) {
    // Null has two meanings: nothing was emitted, or something failed. Only the pending error
    // tells them apart, so an empty builder must not set one.
    ByteCodeBuilder empty;
    EXPECT_EQ(empty.Finish(), nullptr);
    EXPECT_FALSE(ErrorPending());

    ByteCodeBuilder builder;
    builder.EmitBool(false);
    ByteCode* code = builder.Finish();
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->length, 3u);
    EXPECT_EQ(TokenBytes(code), (Bytes{kOpBool, 0, kOpEnd}));
    // The builder keeps its buffer; the block is a separate copy.
    EXPECT_NE(builder.Buffer(), nullptr);
    EXPECT_NE(static_cast<const void*>(builder.Buffer()), static_cast<const void*>(code->Tokens()));
    WorkbookFree(code);
}

TEST_F(ByteCodeBuilderTest, EmitCallTakesTheEntrysMinimumCount) {
    struct Case { uint16_t id; uint8_t count; };
    // Entry 244 accepts 12 to 255 arguments and still gets 12, which shows that the minimum is
    // taken and not the maximum. Entry 98 shows that a minimum of 0 is written as it is.
    const Case cases[] = {{220, 40}, {208, 1}, {0, 1}, {98, 0}, {244, 12}};
    for (const Case& c : cases) {
        ByteCodeBuilder builder;
        builder.EmitCall(c.id);
        EXPECT_EQ(FinishBytes(builder), (Bytes{5, 0, 0, 0, kOpCall, static_cast<uint8_t>(c.id & 0xFF),
                                               static_cast<uint8_t>(c.id >> 8), c.count, kOpEnd}))
            << "entry " << c.id;
    }
}

TEST_F(ByteCodeBuilderTest, RangeIsColumnsThenRows) {
    ByteCodeBuilder builder;
    // The struct is filled row first (row 3, column 1, row 0x1234, column 0xFF), but the call
    // arguments go out as columns 1 and 0xFF, then rows 3 and 0x1234. Four tokens of 3 bytes and
    // End give 13.
    builder.EmitRange(CellRange{3, 1, 0x1234, 0xFF});
    EXPECT_EQ(FinishBytes(builder), (Bytes{13, 0, 0, 0, kOpSmallInt, 1, 0, kOpSmallInt, 0xFF, 0,
                                           kOpSmallInt, 3, 0, kOpSmallInt, 0x34, 0x12, kOpEnd}));
}

TEST_F(ByteCodeBuilderTest, SelectRangeActivatesSheetThenSelects) {
    Sheet sheet;
    sheet.index = 2;
    sheet.selection.range = CellRange{2, 1, 6, 3};  // B3:D7

    // Activating the sheet has to come first, with the sheet's index as the one argument of entry
    // 208; the selection made by entry 219 follows it.
    const Bytes head{kOpSmallInt, 2, 0, kOpCall, 208, 0, 1};
    auto expected = [&](uint8_t firstCol, uint8_t lastCol, uint8_t firstRow, uint8_t lastRow) {
        Bytes tokens = head;
        for (uint8_t v : {firstCol, lastCol, firstRow, lastRow}) AppendBytes(tokens, Bytes{kOpSmallInt, v, 0}.data(), 3);
        AppendBytes(tokens, Bytes{kOpCall, 219, 0, 4, kOpEnd}.data(), 5);
        // One byte is enough for the length here: 7 for the head, 12 for the four numbers and 5
        // for the call and End make 24.
        Bytes block{static_cast<uint8_t>(tokens.size()), 0, 0, 0};
        AppendBytes(block, tokens.data(), tokens.size());
        return block;
    };

    // Without a second argument the sheet's own selection is used; a range passed in replaces it,
    // but the sheet index still comes from the sheet.
    ByteCodeBuilder current;
    current.EmitSelectRange(sheet);
    EXPECT_EQ(FinishBytes(current), expected(1, 3, 2, 6));

    ByteCodeBuilder given;
    CellRange other{10, 4, 20, 5};
    given.EmitSelectRange(sheet, &other);
    EXPECT_EQ(FinishBytes(given), expected(4, 5, 10, 20));
}

// --- Strings --------------------------------------------------------------------------

TEST_F(ByteCodeBuilderTest, StringTokenOwnsOneNewPoolReference) {
    ByteCodeBuilder builder;
    builder.EmitString(L"abc");
    ByteCode* code = builder.Finish();
    ASSERT_NE(code, nullptr);
    ASSERT_EQ(code->length, 6u);
    EXPECT_EQ(code->Tokens()[0], kOpString);
    int32_t index;
    // The index starts right after the opcode and is therefore unaligned, so it is copied out
    // rather than read through an int32_t pointer.
    std::memcpy(&index, code->Tokens() + 1, 4);
    EXPECT_STREQ(static_cast<const wchar_t*>(g_stringPool->Get(index)), L"abc");
    EXPECT_EQ(g_stringPool->RefCount(index), 1);
    // Freeing the block gives up the reference its string token holds. As that was the only one,
    // the slot becomes unused.
    ByteCode::Free(code);
    EXPECT_FALSE(g_stringPool->IsUsed(index));
}

TEST_F(ByteCodeBuilderTest, OptionalStringIsStringAndLengthOrOnlyZero) {
    ByteCodeBuilder builder;
    builder.EmitOptionalString(L"Title");
    builder.EmitOptionalString(L"");
    builder.EmitOptionalString(nullptr);
    ByteCode* code = builder.Finish();
    ASSERT_NE(code, nullptr);
    const uint8_t* t = code->Tokens();
    // "Title" takes a string token and an integer token with its length, 5 bytes each. The empty
    // and the null text take one integer token each, and End adds the last byte.
    ASSERT_EQ(code->length, 5u + 5 + 5 + 5 + 1);
    EXPECT_EQ(t[0], kOpString);
    int32_t index;
    std::memcpy(&index, t + 1, 4);
    EXPECT_STREQ(static_cast<const wchar_t*>(g_stringPool->Get(index)), L"Title");
    EXPECT_EQ(Bytes(t + 5, t + 21), (Bytes{kOpInt, 5, 0, 0, 0, kOpInt, 0, 0, 0, 0, kOpInt, 0, 0, 0, 0, kOpEnd}));
    // Empty and null texts take no pool slot, so only "Title" is counted.
    EXPECT_EQ(UsedStrings(), 1);
    ByteCode::Free(code);
    EXPECT_EQ(UsedStrings(), 0);
}

// --- Growth and running out of memory --------------------------------------------------

TEST_F(ByteCodeBuilderTest, GrowsByAtLeast2048Bytes) {
    ByteCodeBuilder builder;
    builder.EmitBool(true);
    EXPECT_EQ(builder.Capacity(), 2048);
    // 2 + 2046 fills the buffer to exactly 2048, which must not make it grow; the one-byte
    // operator after it does.
    std::vector<uint8_t> filler(2046, kOpPlus);
    builder.Append(filler.data(), static_cast<int32_t>(filler.size()));
    EXPECT_EQ(builder.Length(), 2048);
    EXPECT_EQ(builder.Capacity(), 2048);
    builder.EmitOperator(kOpPlus);
    EXPECT_EQ(builder.Capacity(), 4096);
    std::vector<uint8_t> big(5000, kOpPlus);
    builder.Append(big.data(), static_cast<int32_t>(big.size()));
    // Growth adds the larger of 2048 and the appended count to the old capacity, not to the
    // length: 4096 + 5000 = 9096, although only 7049 bytes are in use.
    EXPECT_EQ(builder.Capacity(), 4096 + 5000);
    EXPECT_EQ(builder.Length(), 2049 + 5000);
    ByteCode* code = builder.Finish();
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->length, 2049u + 5000 + 1);
    EXPECT_EQ(code->Tokens()[0], kOpBool);
    EXPECT_EQ(code->Tokens()[code->length - 2], kOpPlus);
    EXPECT_EQ(code->Tokens()[code->length - 1], kOpEnd);
    WorkbookFree(code);
}

TEST_F(ByteCodeBuilderTest, FailedFirstGrowthEndsInNullAndError15) {
    ByteCodeBuilder builder;
    // 0 makes the very next allocation fail and -1 switches the simulation off again.
    SetAllocationFailure(0);
    builder.EmitNumber(1.0);
    SetAllocationFailure(-1);
    EXPECT_TRUE(builder.Failed());
    EXPECT_EQ(builder.Buffer(), nullptr);
    EXPECT_EQ(builder.Length(), 9);  // still counted
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
    EXPECT_EQ(builder.Finish(), nullptr);
}

TEST_F(ByteCodeBuilderTest, SpentBuilderNeverAllocatesOrWritesAgain) {
    // The buffer is full; its growth fails, then memory comes back. Writing at
    // the old length into a fresh block would leave garbage in front of it.
    ByteCodeBuilder builder;
    std::vector<uint8_t> filler(2048, kOpPlus);
    builder.Append(filler.data(), 2048);
    ASSERT_EQ(builder.Capacity(), 2048);
    SetAllocationFailure(0);
    builder.EmitNumber(2.0);
    SetAllocationFailure(-1);
    ASSERT_TRUE(builder.Failed());
    EXPECT_EQ(builder.Buffer(), nullptr);

    // A slot that was added and released again would leave UsedStrings at 0, so the slot count is
    // compared as well.
    int32_t stringsBefore = g_stringPool->SlotCount();
    builder.EmitNumber(3.0);
    builder.EmitString(L"lost");  // no pool entry for a token that cannot be kept
    builder.EmitCall(3, 1);
    EXPECT_EQ(builder.Buffer(), nullptr);
    EXPECT_EQ(builder.Capacity(), 0);
    // Lost tokens still count: 2048 filler bytes, two numbers of 9, a string of 5 and a call of 4.
    EXPECT_EQ(builder.Length(), 2048 + 9 + 9 + 5 + 4);
    EXPECT_EQ(UsedStrings(), 0);
    EXPECT_EQ(g_stringPool->SlotCount(), stringsBefore);
    EXPECT_FALSE(builder.WriteAt(0, filler.data(), 1));
    EXPECT_FALSE(builder.PatchJump(0, 10));

    // The error is cleared first to show that Finish reports the failure itself and does not rely
    // on the earlier error still being set.
    ClearError();
    EXPECT_EQ(builder.Finish(), nullptr);
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);  // set again for the caller
}

TEST_F(ByteCodeBuilderTest, PoolFailureInEmitStringSpendsTheBuilder) {
    ByteCodeBuilder builder;
    builder.EmitBool(true);  // the buffer exists: the next allocation is the pool's
    SetAllocationFailure(0);
    builder.EmitString(L"abc");
    SetAllocationFailure(-1);
    EXPECT_TRUE(builder.Failed());
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
    EXPECT_EQ(UsedStrings(), 0);
    EXPECT_EQ(builder.Finish(), nullptr);
}

TEST_F(ByteCodeBuilderTest, FailureInFinishKeepsTheBuffer) {
    ByteCodeBuilder builder;
    builder.EmitBool(true);
    SetAllocationFailure(0);
    // Unlike a failed growth, a failed allocation of the final block leaves the emitted tokens in
    // place.
    EXPECT_EQ(builder.Finish(), nullptr);
    SetAllocationFailure(-1);
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
    EXPECT_NE(builder.Buffer(), nullptr);
}

TEST_F(ByteCodeBuilderTest, CountPastTheLimitIsTooComplexAndWritesNothing) {
    ByteCodeBuilder builder;
    builder.EmitBool(true);
    uint8_t one = 0;
    // The count alone is refused: the source bytes are never read.
    builder.Append(&one, INT32_MAX);
    EXPECT_TRUE(builder.Failed());
    EXPECT_EQ(g_errorState.code, kErrFormulaTooComplex);
    EXPECT_EQ(builder.Buffer(), nullptr);
    // Here the refused bytes are not counted, in contrast to the case where memory runs out.
    EXPECT_EQ(builder.Length(), 2);
    EXPECT_EQ(builder.Finish(), nullptr);
}

TEST_F(ByteCodeBuilderTest, FreeBufferStartsAfresh) {
    ByteCodeBuilder builder;
    builder.EmitNumber(1.0);
    builder.FreeBuffer();
    EXPECT_EQ(builder.Buffer(), nullptr);
    EXPECT_EQ(builder.Length(), 0);
    EXPECT_EQ(builder.Capacity(), 0);
    builder.EmitBool(true);
    EXPECT_EQ(FinishBytes(builder), (Bytes{3, 0, 0, 0, kOpBool, 1, kOpEnd}));
}

// --- Patching ---------------------------------------------------------------------------

TEST_F(ByteCodeBuilderTest, WriteAtPatchesInsideAndRefusesOutside) {
    ByteCodeBuilder builder;
    builder.EmitSmallInt(0);
    uint16_t value = 0x0102;
    EXPECT_TRUE(builder.WriteAt(1, &value, 2));
    EXPECT_EQ(Bytes(builder.Buffer(), builder.Buffer() + 3), (Bytes{kOpSmallInt, 2, 1}));

    // Two bytes at offset 2 would cover offsets 2 and 3, but only 3 bytes have been emitted. The
    // refusal also spends the builder, so a bad patch cannot end up in a finished block.
    EXPECT_FALSE(builder.WriteAt(2, &value, 2));  // one byte past the end
    EXPECT_TRUE(builder.Failed());
    EXPECT_EQ(g_errorState.code, kErrFormulaTooComplex);
    EXPECT_EQ(builder.Finish(), nullptr);
}

TEST_F(ByteCodeBuilderTest, PatchJumpUsesEachOpcodesOrigin) {
    // If(A1, 1) compiled lazily: CellRef, JumpIfFalse, Number 1, Jump, Call {37, 12}.
    ByteCodeBuilder builder;
    CellRef a1{0, 0};
    builder.EmitToken(kOpCellRef, &a1, 4);                 // 0..4
    int32_t jif = builder.Length();                         // 5
    // The target is not known yet, so the token is emitted without an operand and its position is
    // kept for PatchJump.
    builder.EmitToken(kOpJumpIfFalse, nullptr, 2);         // 5..7
    builder.EmitNumber(1.0);                                // 8..16
    int32_t jump = builder.Length();                        // 17
    builder.EmitToken(kOpJump, nullptr, 2);                // 17..19
    ASSERT_TRUE(builder.PatchJump(jif, builder.Length()));  // just after the Jump
    // The count 12 marks a lazily compiled If: 10 plus its two arguments.
    builder.EmitCall(kBuiltinIf, 12);                          // 20..23
    ASSERT_TRUE(builder.PatchJump(jump, builder.Length()));  // just after the Call
    ByteCode* code = builder.Finish();
    ASSERT_NE(code, nullptr);
    const uint8_t* t = code->Tokens();
    EXPECT_EQ(Bytes(t + 5, t + 8), (Bytes{kOpJumpIfFalse, 12, 0}));  // 5 + 3 + 12 = 20
    EXPECT_EQ(Bytes(t + 17, t + 20), (Bytes{kOpJump, 3, 0}));        // 17 + 4 + 3 = 24
    ByteCodeLimits limits;
    EXPECT_EQ(VerifyByteCode(code, code->TotalSize(), limits), kByteCodeOk);
    WorkbookFree(code);

    ByteCodeBuilder loop;
    loop.EmitNumber(1.0);
    int16_t variable = 7;
    uint8_t forOperand[4] = {static_cast<uint8_t>(variable), 0, 0, 0};
    loop.EmitToken(kOpForTest, forOperand, 4);  // at 9
    // A loop token measures its offset from its own first byte, so going from 9 to 0 is -9.
    // JumpIfFalse counts from its position plus 3 and Jump from its position plus 4.
    ASSERT_TRUE(loop.PatchJump(9, 0));
    EXPECT_EQ(Bytes(loop.Buffer() + 9, loop.Buffer() + 14), (Bytes{kOpForTest, 7, 0, 0xF7, 0xFF}));  // -9
}

TEST_F(ByteCodeBuilderTest, JumpBeyondSixteenBitsIsTooComplex) {
    ByteCodeBuilder builder;
    builder.EmitToken(kOpJump, nullptr, 2);
    // Jump counts from offset 4, so this target needs an offset of 32768, one more than a signed
    // 16-bit operand can hold.
    EXPECT_FALSE(builder.PatchJump(0, 4 + 32768));
    EXPECT_TRUE(builder.Failed());
    EXPECT_EQ(g_errorState.code, kErrFormulaTooComplex);

    ClearError();
    ByteCodeBuilder notAJump;
    notAJump.EmitSmallInt(1);
    // Offset 0 holds a small integer, and PatchJump accepts only opcodes that carry a jump offset.
    EXPECT_FALSE(notAJump.PatchJump(0, 3));
    EXPECT_EQ(g_errorState.code, kErrFormulaTooComplex);
}

TEST_F(ByteCodeBuilderTest, TokenOfTheWrongSizeIsRefused) {
    ByteCodeBuilder builder;
    double x = 1.0;
    // A number needs an 8-byte operand. Accepting 4 would make a reader take the following token
    // for the rest of the value.
    builder.EmitToken(kOpNumber, &x, 4);
    EXPECT_TRUE(builder.Failed());
    EXPECT_EQ(g_errorState.code, kErrFormulaTooComplex);

    ClearError();
    ByteCodeBuilder invalid;
    invalid.EmitToken(43, nullptr, 0);
    EXPECT_TRUE(invalid.Failed());
    EXPECT_EQ(invalid.Finish(), nullptr);
}

}  // namespace

namespace {

// With no test limits installed, calls are counted and checked by the real
// function table.
TEST(ByteCodeWithFunctionTable, CallsFollowTheTablesLimits) {
    ResetProgramState();
    ByteCodeBuilder builder;
    builder.EmitCall(220);  // a hidden action taking 40 arguments
    builder.EmitCall(0);    // Abs
    ByteCode* code = builder.Finish();
    ASSERT_NE(code, nullptr);
    const uint8_t* t = code->Tokens();
    // Each call takes 4 bytes with its argument count last, so the two counts are at offsets 3 and
    // 7.
    EXPECT_EQ(t[3], 40);
    EXPECT_EQ(t[7], 1);
    ByteCodeLimits limits;
    limits.use = kUseTask;  // a command stream
    uint32_t fault = 0;
    EXPECT_EQ(VerifyByteCode(code, code->length + 4, limits, &fault), kByteCodeOk);
    WorkbookFree(code);

    const uint8_t absWithTwo[] = {5, 0, 0, 0, kOpCall, 0, 0, 2, kOpEnd};
    EXPECT_EQ(VerifyByteCode(reinterpret_cast<const ByteCode*>(absWithTwo), sizeof absWithTwo, limits, &fault),
              kFaultCallArguments);
}

}  // namespace
