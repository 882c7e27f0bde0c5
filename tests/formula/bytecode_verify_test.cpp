/*
 * Checks that VerifyByteCode accepts sound blocks and refuses damaged ones with the right fault,
 * token offset and error code. Small helpers build single tokens, Block joins them behind a length
 * word, and the fixture's Verify places the bytes directly before an inaccessible page, so that
 * reading too far crashes the test. The limits passed along decide what is allowed: task code may
 * hold loops, variables and hidden actions, a formula may not. Most checks are tables of cases,
 * where the offset counts from the first token and leaves out the length word.
 */
#include <initializer_list>
#include <vector>

#include "bytecode_test_util.h"
#include "formula/bytecode_builder.h"
#include "model/memory.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A whole block from token bytes: the length word, then the tokens.
Bytes Block(std::initializer_list<Bytes> tokens) {
    // An empty list gives just the four bytes of a zero length word, which the "length 0" case
    // below relies on.
    Bytes body;
    for (const Bytes& t : tokens) body.insert(body.end(), t.begin(), t.end());
    uint32_t length = static_cast<uint32_t>(body.size());
    Bytes block(4 + body.size());
    std::memcpy(block.data(), &length, 4);
    if (!body.empty()) std::memcpy(block.data() + 4, body.data(), body.size());
    return block;
}

Bytes Number(double v) {
    Bytes t{kOpNumber};
    AppendBytes(t, &v, 8);
    return t;
}
// Takes an int32_t so that unsigned operands up to 0xFFFF and negative jump offsets both fit: -12
// is written as F4 FF.
Bytes Word(uint8_t opcode, int32_t v) {
    return Bytes{opcode, static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF)};
}
Bytes StringToken(int32_t index) {
    Bytes t{kOpString};
    AppendBytes(t, &index, 4);
    return t;
}
Bytes Call(uint16_t id, uint8_t argc) { return Bytes{kOpCall, static_cast<uint8_t>(id & 0xFF), static_cast<uint8_t>(id >> 8), argc}; }
// The offset counts from the token's own first byte, unlike those of the plain jumps.
Bytes For(uint8_t opcode, uint16_t variable, int16_t offset) {
    Bytes t{opcode};
    AppendBytes(t, &variable, 2);
    AppendBytes(t, &offset, 2);
    return t;
}
// Cell and area tokens have the same size, 13 bytes with the opcode, and carry the book number in
// their third byte.
Bytes Ref3D(uint8_t opcode, uint8_t book) {
    return Bytes{opcode, static_cast<uint8_t>(opcode == kOpCellRef3D ? 8 : 9), book, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0};
}
// The operand is the raw memory of a CellValue, so its size follows that struct.
Bytes Constant(const CellValue& value) {
    Bytes t{kOpConstant};
    AppendBytes(t, &value, sizeof value);
    return t;
}
const Bytes kEnd{kOpEnd};

// Limits of task byte code, which may hold every form.
ByteCodeLimits TestLimits() {
    // The counts are exclusive upper bounds: with 4 string slots, index 3 passes and index 4 is
    // refused. The cases below test directly at these edges, so changing a number here changes
    // their results.
    ByteCodeLimits limits;
    limits.use = kUseTask;
    limits.stringSlots = 4;
    limits.nameCount = 2;
    limits.variableCount = 3;
    limits.taskCount = 1;
    limits.bookLimit = 2;
    return limits;
}

class ByteCodeVerifyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        savedLimits_ = GetBuiltinArgumentLimits();
        SetBuiltinArgumentLimits(TestArgumentLimits);
    }
    // Some tests remove the limits function or make allocations fail, and both must be undone for
    // the next test.
    void TearDown() override {
        SetBuiltinArgumentLimits(savedLimits_);
        SetAllocationFailure(-1);
    }
    BuiltinArgumentLimitsFn savedLimits_ = nullptr;

    // Verifies the bytes placed right before an inaccessible page, so that
    // a read past `available` would fault.
    static ByteCodeFault Verify(const Bytes& bytes, const ByteCodeLimits& limits, uint32_t* offset = nullptr,
                                size_t available = SIZE_MAX) {
        // SIZE_MAX stands for all the bytes. Only the available ones are copied, so the guard page
        // begins right behind them and not behind the full block; available must not exceed the
        // block's size.
        if (available == SIZE_MAX) available = bytes.size();
        Bytes visible(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(available));
        GuardedBytes guarded(visible);
        return VerifyByteCode(guarded.data(), available, limits, offset);
    }
};

// --- Sound blocks pass -------------------------------------------------------------------

TEST_F(ByteCodeVerifyTest, SoundFormulasAndTasksPass) {
    CellValue text;
    // Slot 3 is the last one that TestLimits allows.
    text.SetStringIndex(3);
    CellValue area;
    area.SetAreaRef3D(1, 0, 2, CellRange{0, 0, 9, 1});
    struct Case { const char* what; Bytes block; };
    // The jump offsets are worked out by hand. In the while loop, JumpIfFalse at 2 reaches 2 + 3 +
    // 6 = 11, the End byte, and Jump at 8 goes back to 8 + 4 - 12 = 0. In the for loop, ForTest at
    // 30 reaches 30 + 14 = 44, again End, and ForNext at 39 returns to 39 - 9 = 30. A token added
    // in between shifts all of these.
    const Case cases[] = {
        {"End only", Block({kEnd})},
        {"number, string, call", Block({Number(1), StringToken(0), StringToken(-1), Call(3, 2), kEnd})},
        // If(A1, 1): CellRef, JumpIfFalse +12, Number 1, Jump +3, Call {37, 12}.
        {"lazy If", Block({Bytes{kOpCellRef, 0, 0, 0, 0}, Word(kOpJumpIfFalse, 12), Number(1), Word(kOpJump, 3),
                           Call(37, 12), kEnd})},
        {"3-D references and names", Block({Ref3D(kOpCellRef3D, 0), Ref3D(kOpAreaRef3D, 1), Word(kOpName, 1),
                                            Constant(text), Constant(area), kEnd})},
        // for v0 = 1 to 3: LoadVar v0, Pop; end. ForTest lands on End, ForNext on ForTest.
        {"for loop", Block({Number(1), Word(kOpStoreVar, 0), Number(3), Number(1), For(kOpForTest, 0, 14),
                            Word(kOpLoadVar, 0), Bytes{kOpPop}, For(kOpForNext, 0, -9), kEnd})},
        // while: condition, JumpIfFalse past the back Jump, RunTask 0, Jump back to 0.
        {"while loop", Block({Bytes{kOpBool, 1}, Word(kOpJumpIfFalse, 6), Word(kOpRunTask, 0), Word(kOpJump, -12),
                              kEnd})},
        {"every operator", Block({Number(1), Number(2), Bytes{kOpAdd, kOpSub, kOpMul, kOpDiv, kOpPlus, kOpNegate,
                                                              kOpEq, kOpLt, kOpGt, kOpLe, kOpGe, kOpNe, kOpConcat,
                                                              kOpPower, kOpPercent, kOpParen}, kEnd})},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that an error left by one block is not blamed on the next.
        ClearError();
        EXPECT_EQ(Verify(c.block, TestLimits()), kByteCodeOk) << c.what;
        EXPECT_FALSE(ErrorPending()) << c.what;
    }
}

TEST_F(ByteCodeVerifyTest, BuilderOutputPasses) {
    // Ties the two sides together: what the builder emits, including the argument counts it fills
    // in itself, has to pass the verifier.
    ByteCodeBuilder builder;
    builder.EmitSmallInt(0xFFFF);
    builder.EmitCall(207);
    builder.EmitCall(220);
    builder.EmitOptionalString(L"");
    ByteCode* code = builder.Finish();
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(VerifyByteCode(code, code->TotalSize(), TestLimits()), kByteCodeOk);
    WorkbookFree(code);
}

// --- Damaged blocks are refused --------------------------------------------------------

TEST_F(ByteCodeVerifyTest, DamagedBlocksAreRefusedWithoutReadingOutside) {
    CellValue formula;
    // Made-up pointers: these constants have to be refused by their type alone, without following
    // the address.
    formula.SetFormula(reinterpret_cast<FormulaNode*>(static_cast<uintptr_t>(0x1000)));
    CellValue address;
    address.SetReturnAddress(reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(0x2000)));
    CellValue badText;
    badText.SetStringIndex(4);
    CellValue badBook;
    badBook.SetCellRef3D(2, 0, 0, CellRef{0, 0});
    CellValue unknownType;
    // Set to empty first so that the value is initialised, then given a type number the verifier
    // does not accept.
    unknownType.SetEmpty();
    unknownType.type = 12;

    Bytes lengthPastEnd = Block({Number(1), kEnd});  // 10 token bytes
    Bytes wrongLength = lengthPastEnd;
    // The low byte of the length word comes first, so this alone turns 10 into 11.
    wrongLength[0] = 11;  // claims one byte more than there is

    struct Case {
        const char* what;
        Bytes block;
        ByteCodeFault fault;
        uint32_t offset;
    };
    // The last byte is reserved for End. In "call cut by the end" the call would need End as its
    // argument count, which makes it a truncated operand and not a missing End. A Jump at 0 lands
    // at 4 plus its offset: 100 is far outside, 0 is one past End at 3, -3 hits its own operand at
    // 1, and 1 hits the number that starts at 3. A count of 14 for a lazy If means four arguments,
    // one more than If takes.
    const Case cases[] = {
        {"opcode 43", Block({Number(1), Bytes{43}, kEnd}), kFaultBadOpcode, 9},
        {"opcode 255", Block({Bytes{255}, kEnd}), kFaultBadOpcode, 0},
        {"number cut short", Block({Bytes{kOpNumber, 0, 0, 0}, kEnd}), kFaultTruncatedOperand, 0},
        {"call cut by the end", Block({Bytes{kOpCall, 3, 0}, kEnd}), kFaultTruncatedOperand, 0},
        {"length past the buffer", wrongLength, kFaultLengthPastBuffer, 0},
        {"length 0", Block({}), kFaultMissingEnd, 0},
        {"no End byte", Block({Number(1), Bytes{kOpAdd}}), kFaultMissingEnd, 9},
        {"End in the middle", Block({kEnd, Bytes{kOpBool, 1}, kEnd}), kFaultEarlyEnd, 0},
        {"jump past the end", Block({Word(kOpJump, 100), kEnd}), kFaultJumpOutside, 0},
        {"jump one past the End byte", Block({Word(kOpJump, 0), kEnd}), kFaultJumpOutside, 0},
        {"jump before the start", Block({Bytes{kOpBool, 0}, Word(kOpJumpIfFalse, -6), kEnd}), kFaultJumpOutside, 2},
        {"jump into its own operand", Block({Word(kOpJump, -3), Number(1), kEnd}), kFaultJumpIntoToken, 0},
        {"jump into a number", Block({Word(kOpJump, 1), Number(1), kEnd}), kFaultJumpIntoToken, 0},
        {"for into a token", Block({Number(1), For(kOpForNext, 0, -5), kEnd}), kFaultJumpIntoToken, 9},
        {"call of entry 309", Block({Call(309, 0), kEnd}), kFaultCallId, 0},
        {"call of entry 65535", Block({Call(0xFFFF, 0), kEnd}), kFaultCallId, 0},
        {"Abs with 2 arguments", Block({Number(1), Number(2), Call(0, 2), kEnd}), kFaultCallArguments, 18},
        {"Sum with none", Block({Call(3, 0), kEnd}), kFaultCallArguments, 0},
        {"lazy If with 4", Block({Call(37, 14), kEnd}), kFaultCallArguments, 0},
        {"string slot 4 of 4", Block({StringToken(4), kEnd}), kFaultStringIndex, 0},
        {"string -2", Block({StringToken(-2), kEnd}), kFaultStringIndex, 0},
        {"name 2 of 2", Block({Word(kOpName, 2), kEnd}), kFaultNameIndex, 0},
        {"variable 3 of 3", Block({Number(1), Word(kOpStoreVar, 3), kEnd}), kFaultVariableIndex, 9},
        {"loaded variable 65535", Block({Word(kOpLoadVar, 0xFFFF), kEnd}), kFaultVariableIndex, 0},
        {"for variable 3", Block({For(kOpForTest, 3, 0), kEnd}), kFaultVariableIndex, 0},
        {"task 1 of 1", Block({Word(kOpRunTask, 1), kEnd}), kFaultTaskIndex, 0},
        {"book 2 of 2", Block({Ref3D(kOpAreaRef3D, 2), kEnd}), kFaultBookIndex, 0},
        {"constant formula", Block({Constant(formula), kEnd}), kFaultConstantType, 0},
        {"constant return address", Block({Constant(address), kEnd}), kFaultConstantType, 0},
        {"constant of type 12", Block({Constant(unknownType), kEnd}), kFaultConstantType, 0},
        {"constant string slot 4", Block({Constant(badText), kEnd}), kFaultStringIndex, 0},
        {"constant book 2", Block({Constant(badBook), kEnd}), kFaultBookIndex, 0},
    };
    for (const Case& c : cases) {
        ClearError();
        // A value no case expects, so a verifier that never wrote the offset would fail even where
        // 0 is wanted.
        uint32_t offset = 12345;
        EXPECT_EQ(Verify(c.block, TestLimits(), &offset), c.fault) << c.what;
        EXPECT_EQ(offset, c.offset) << c.what;
        EXPECT_EQ(g_errorState.code, kErrFormulaNotSupported) << c.what;
    }
}

// --- Formulas hold only what the compiler makes of a formula ---------------------------

TEST_F(ByteCodeVerifyTest, FormulasPassOnlyWithTheFormsOfAFormula) {
    // Only the use differs from TestLimits. The tables stay the same size, so an index cannot be
    // what gets a block refused here.
    ByteCodeLimits formula = TestLimits();
    formula.use = kUseFormula;
    CellValue text;
    text.SetStringIndex(3);
    struct Pass { const char* what; Bytes block; };
    // Entry 206 is the highest id a formula may call; 207 is already refused in the cases below.
    const Pass passes[] = {
        {"number, string, call", Block({Number(1), StringToken(0), Call(3, 2), kEnd})},
        {"lazy If", Block({Bytes{kOpCellRef, 0, 0, 0, 0}, Word(kOpJumpIfFalse, 12), Number(1), Word(kOpJump, 3),
                           Call(37, 12), kEnd})},
        {"3-D references and names", Block({Ref3D(kOpCellRef3D, 0), Ref3D(kOpAreaRef3D, 1), Word(kOpName, 1), kEnd})},
        {"literals", Block({Constant(text), Word(kOpSmallInt, 7), Bytes{kOpInt, 1, 0, 0, 0}, kEnd})},
        {"the last worksheet function", Block({Number(9), Number(1), Call(206, 2), kEnd})},
    };
    for (const Pass& c : passes) {
        ClearError();
        EXPECT_EQ(Verify(c.block, formula), kByteCodeOk) << c.what;
    }

    struct Case { const char* what; Bytes block; ByteCodeFault fault; uint32_t offset; };
    // An offset of 36 means that the four numbers before the call were accepted. The for loop is
    // refused at its first variable store, at 9, before the loop tokens are reached. A jump in a
    // formula must go forward, so that evaluating one always ends; even a jump to its own start, 0
    // + 4 - 4 = 0, counts as backward.
    const Case cases[] = {
        {"hidden action: set a cell", Block({Number(1), Number(1), Number(1), Number(1), Call(207, 4), kEnd}),
         kFaultNotInFormula, 36},
        {"hidden action: erase", Block({Call(221, 0), kEnd}), kFaultNotInFormula, 0},
        {"hidden action: recalculate", Block({Call(228, 0), kEnd}), kFaultNotInFormula, 0},
        {"hidden action: merge", Block({Number(1), Number(1), Number(1), Number(1), Call(236, 4), kEnd}),
         kFaultNotInFormula, 36},
        {"first task function", Block({Call(250, 0), kEnd}), kFaultNotInFormula, 0},
        {"task function RunTask", Block({StringToken(0), Call(308, 1), kEnd}), kFaultNotInFormula, 5},
        {"run a task", Block({Word(kOpRunTask, 0), kEnd}), kFaultNotInFormula, 0},
        {"load a variable", Block({Word(kOpLoadVar, 0), kEnd}), kFaultNotInFormula, 0},
        {"store a variable", Block({Number(1), Word(kOpStoreVar, 0), kEnd}), kFaultNotInFormula, 9},
        {"statement end", Block({Number(1), Bytes{kOpPop}, Number(2), kEnd}), kFaultNotInFormula, 9},
        {"for loop", Block({Number(1), Word(kOpStoreVar, 0), Number(3), Number(1), For(kOpForTest, 0, 14),
                            Word(kOpLoadVar, 0), Bytes{kOpPop}, For(kOpForNext, 0, -9), kEnd}),
         kFaultNotInFormula, 9},
        // while TRUE: the Jump at 2 goes back to the condition at 0.
        {"loop by a jump back", Block({Bytes{kOpBool, 1}, Word(kOpJump, -6), kEnd}), kFaultJumpBackward, 2},
        {"jump onto itself", Block({Word(kOpJump, -4), kEnd}), kFaultJumpBackward, 0},
    };
    for (const Case& c : cases) {
        ClearError();
        uint32_t offset = 12345;
        EXPECT_EQ(Verify(c.block, formula, &offset), c.fault) << c.what;
        EXPECT_EQ(offset, c.offset) << c.what;
        EXPECT_EQ(g_errorState.code, kErrFormulaNotSupported) << c.what;
        // The same block is sound task code.
        ClearError();
        EXPECT_NE(Verify(c.block, TestLimits()), c.fault) << c.what;
    }
    // Without a choice the limits are those of a formula.
    ClearError();
    // Default limits have to be the strict ones, so a caller who forgets to set the use gets task
    // code refused and not let through.
    EXPECT_EQ(Verify(Block({Call(228, 0), kEnd}), ByteCodeLimits{}), kFaultNotInFormula);
}

TEST_F(ByteCodeVerifyTest, TooFewBytesForTheLengthWord) {
    // Each count is below the four bytes of the length word, so the word itself may not be read;
    // the guard page would catch an attempt.
    for (size_t available : {0u, 1u, 3u}) {
        ClearError();
        EXPECT_EQ(Verify(Bytes{1, 0, 0, 0, kOpEnd}, TestLimits(), nullptr, available), kFaultNoLengthWord);
        EXPECT_EQ(g_errorState.code, kErrFormulaNotSupported);
    }
    ClearError();
    EXPECT_EQ(VerifyByteCode(nullptr, 100, TestLimits()), kFaultNoLengthWord);
    // A huge length word is checked against what is there, not added to it.
    ClearError();
    // In 32 bits, 4 + 0xFFFFFFFF wraps around to 3 and would seem to fit into the 5 bytes given.
    EXPECT_EQ(Verify(Bytes{0xFF, 0xFF, 0xFF, 0xFF, kOpEnd}, TestLimits()), kFaultLengthPastBuffer);
}

TEST_F(ByteCodeVerifyTest, TablesDefaultToEmptyAndTheCallerChoosesTheError) {
    // With no tables set, index 0 is already out of range. String index -1 and book 0 still pass,
    // because they do not depend on a table.
    ByteCodeLimits none;
    EXPECT_EQ(Verify(Block({StringToken(0), kEnd}), none), kFaultStringIndex);
    EXPECT_EQ(Verify(Block({StringToken(-1), kEnd}), none), kByteCodeOk);
    EXPECT_EQ(Verify(Block({Word(kOpName, 0), kEnd}), none), kFaultNameIndex);
    EXPECT_EQ(Verify(Block({Ref3D(kOpCellRef3D, 1), kEnd}), none), kFaultBookIndex);
    EXPECT_EQ(Verify(Block({Ref3D(kOpCellRef3D, 0), kEnd}), none), kByteCodeOk);

    ClearError();
    ByteCodeLimits fromFile = TestLimits();
    // Replaces the usual "formula not supported" error, so that a file reader can report a damaged
    // file; the returned fault stays the same.
    fromFile.refusalError = kErrFileRead;
    EXPECT_EQ(Verify(Block({Bytes{99}, kEnd}), fromFile), kFaultBadOpcode);
    EXPECT_EQ(g_errorState.code, kErrFileRead);
}

TEST_F(ByteCodeVerifyTest, CallLimitsComeFromTheCallersCheck) {
    ByteCodeLimits limits = TestLimits();
    // The installed table would accept entry 5 with any count, so refusing 6 arguments shows that
    // the caller's check decides.
    limits.callArgsOk = [](uint16_t id, uint8_t argc) { return id == 5 && argc == 7; };
    EXPECT_EQ(Verify(Block({Call(5, 7), kEnd}), limits), kByteCodeOk);
    EXPECT_EQ(Verify(Block({Call(5, 6), kEnd}), limits), kFaultCallArguments);
    // Ids of 309 and above are refused before the check is asked.
    limits.callArgsOk = [](uint16_t, uint8_t) { return true; };
    EXPECT_EQ(Verify(Block({Call(309, 0), kEnd}), limits), kFaultCallId);

    // Without the function table only the id is checked.
    SetBuiltinArgumentLimits(nullptr);
    EXPECT_EQ(Verify(Block({Call(0, 9), kEnd}), TestLimits()), kByteCodeOk);
    EXPECT_EQ(Verify(Block({Call(308, 0), kEnd}), TestLimits()), kByteCodeOk);
    EXPECT_EQ(Verify(Block({Call(309, 0), kEnd}), TestLimits()), kFaultCallId);
}

TEST_F(ByteCodeVerifyTest, LongBlocksWithJumpsAreCheckedToo) {
    // Beyond the checker's stack room its bitmap comes from the heap.
    Bytes tokens = Word(kOpJump, 0);  // patched below
    tokens.insert(tokens.end(), 20000, kOpPlus);
    Bytes good = Block({tokens, kEnd});
    // The offset counts from 4, so 19999 lands exactly on End. It is written at byte 5 of the
    // block, behind the length word and the opcode.
    int16_t toEnd = static_cast<int16_t>(20003 - 4);
    std::memcpy(good.data() + 5, &toEnd, 2);
    EXPECT_EQ(Verify(good, TestLimits()), kByteCodeOk);

    Bytes intoLast = good;
    // One more lands at 20004, just behind the End byte.
    int16_t tooFar = static_cast<int16_t>(20004 - 4);
    std::memcpy(intoLast.data() + 5, &tooFar, 2);
    EXPECT_EQ(Verify(intoLast, TestLimits()), kFaultJumpOutside);

    ClearError();
    // The block is sound, so the fault returned must be the failed bitmap allocation. It is
    // reported as out of memory and not with the refusal error, since nothing is wrong with the
    // block.
    SetAllocationFailure(0);
    EXPECT_EQ(Verify(good, TestLimits()), kFaultOutOfMemory);
    SetAllocationFailure(-1);
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
}

TEST_F(ByteCodeVerifyTest, TokensWithoutLengthWord) {
    Bytes tokens{kOpBool, 1, kOpEnd};
    GuardedBytes guarded(tokens);
    EXPECT_EQ(VerifyByteCodeTokens(guarded.data(), 3, TestLimits()), kByteCodeOk);
    // Without the End byte, Bool would need the last byte for its operand, so the operand counts
    // as cut short. With no bytes at all, End itself is what is missing.
    EXPECT_EQ(VerifyByteCodeTokens(guarded.data(), 2, TestLimits()), kFaultTruncatedOperand);
    EXPECT_EQ(VerifyByteCodeTokens(guarded.data(), 0, TestLimits()), kFaultMissingEnd);
}

}  // namespace
