/*
 * Compiles formulas and task text and checks the exact token bytes, or the error code and offset.
 * Most tests go through the fixture's Compile, which also runs the finished block through
 * VerifyByteCode, releases everything and clears the error, leaving plain bytes to compare. The
 * lexer asks for names, tasks, sheets and variables through global hooks, which the fixture
 * replaces with small fixed answers and later puts back. Further tests count used string slots
 * against a baseline, make allocations fail one after another, and measure the stack taken by deep
 * nesting.
 */
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "bytecode_test_util.h"
#include "formula/builtin_table.h"
#include "formula/bytecode.h"
#include "formula/compiler.h"
#include "formula/formula_text.h"
#include "formula/lexer.h"
#include "formula/recalc_chain.h"
#include "model/cell_input.h"
#include "model/locale_settings.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// --- Expected token bytes ---------------------------------------------------------------

Bytes Op(uint8_t opcode) { return Bytes{opcode}; }

// 9 bytes in all: the opcode and the raw double. The jump offsets expected below add up these
// token sizes.
Bytes Num(double value) {
    Bytes b{kOpNumber};
    AppendBytes(b, &value, 8);
    return b;
}

Bytes U16Token(uint8_t opcode, uint16_t value) {
    Bytes b{opcode};
    AppendBytes(b, &value, 2);
    return b;
}

// 4 bytes in all: opcode, function id and count. A lazy If carries 12 here with two arguments and
// 13 with three.
Bytes Call(uint16_t id, uint8_t argc) {
    Bytes b{kOpCall};
    AppendBytes(b, &id, 2);
    b.push_back(argc);
    return b;
}

// 3 bytes in all. The offset is signed, as a While loop jumps backwards.
Bytes Jump(uint8_t opcode, int16_t offset) {
    Bytes b{opcode};
    AppendBytes(b, &offset, 2);
    return b;
}

// The relative flags travel in the column word, so a plain column number means an absolute
// reference: Ref(0, 0) is $A$1 and Ref(0, kSameCell) is A1 seen from A1.
Bytes Ref(uint16_t row, uint16_t column) {
    Bytes b{kOpCellRef};
    AppendBytes(b, &row, 2);
    AppendBytes(b, &column, 2);
    return b;
}

// Appends the End token, so the result can be compared with a complete block.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    out.push_back(kOpEnd);
    return out;
}

// A relative reference to the formula's own cell (both offsets 0).
constexpr uint16_t kSameCell = kColumnRelative | kRowRelative;

// --- A decoded block --------------------------------------------------------------------

struct Token {
    // Offset of the opcode byte from the first token, the unit in which jump targets are given.
    int32_t start;
    uint8_t opcode;
    int16_t jumpOffset;  // Jump, JumpIfFalse, ForTest, ForNext
    // Stays 0 when the operand is shorter than two bytes.
    uint16_t index;      // first u16 of the operand
};

// Stops at an unknown opcode or at an operand cut by the end and returns the tokens before it. The
// token counts asserted by the tests thus also show that the block was read to its end.
std::vector<Token> Decode(const Bytes& tokens) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < tokens.size()) {
        Token t{static_cast<int32_t>(i), tokens[i], 0, 0};
        uint8_t size = GetOperandLength(t.opcode);
        if (size == kInvalidOperand || i + 1 + size > tokens.size()) break;
        if (size >= 2) std::memcpy(&t.index, &tokens[i + 1], 2);
        if (t.opcode == kOpJump || t.opcode == kOpJumpIfFalse) std::memcpy(&t.jumpOffset, &tokens[i + 1], 2);
        // In the For tokens the variable's index comes first and the offset after it, hence i + 3
        // where a plain jump uses i + 1.
        if (t.opcode == kOpForTest || t.opcode == kOpForNext) std::memcpy(&t.jumpOffset, &tokens[i + 3], 2);
        out.push_back(t);
        i += 1 + size;
    }
    return out;
}

// The base of an offset depends on the opcode. The expected bytes below work out as start + 3 +
// offset for JumpIfFalse, start + 4 + offset for Jump, and start + offset for ForTest and ForNext.
int64_t Target(const Token& t) { return JumpTarget(t.opcode, t.start, t.jumpOffset); }

std::vector<Token> OfKind(const std::vector<Token>& tokens, uint8_t opcode) {
    std::vector<Token> out;
    for (const Token& t : tokens)
        if (t.opcode == opcode) out.push_back(t);
    return out;
}

// --- The workbook the lexer asks ------------------------------------------------------

std::vector<std::wstring> g_variables;

// Compares the length first, since name is handed over with a length, and then ignores case. That
// makes Y and y one variable.
int32_t FindVariable(const wchar_t* name, int32_t length) {
    for (size_t i = 0; i < g_variables.size(); ++i)
        if (g_variables[i].size() == static_cast<size_t>(length) &&
            _wcsnicmp(g_variables[i].c_str(), name, static_cast<size_t>(length)) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

// Takes over the name: the vector keeps its own copy and the buffer is freed here. The index
// returned is the one that LoadVar and StoreVar carry.
int32_t DeclareVariable(wchar_t* name) {
    g_variables.emplace_back(name);
    WorkbookFree(name);
    return static_cast<int32_t>(g_variables.size() - 1);
}

// Matches whole words only: without the length test, the first four letters of Task1 would already
// match.
int32_t MatchWord(const wchar_t* word, const wchar_t* name, int32_t length, int32_t index) {
    return std::wcslen(word) == static_cast<size_t>(length) && _wcsnicmp(word, name, static_cast<size_t>(length)) == 0
               ? index
               : -1;
}

// The hooks answer with different numbers, 3 for the name, 2 for the task and 1 for the sheet, so
// a mixed-up lookup shows in the token bytes.
int32_t FindName(const wchar_t* name, int32_t length) { return MatchWord(L"MyName", name, length, 3); }
int32_t FindTask(const wchar_t* name, int32_t length) { return MatchWord(L"Task1", name, length, 2); }
// Knows the sheet in book 0 alone, the formula's own workbook.
int32_t FindSheet(const wchar_t* name, int32_t length, int32_t book) {
    return book == 0 ? MatchWord(L"Sheet2", name, length, 1) : -1;
}

const CellPosition kOrigin{0, 0, 0};

// Saves the global hooks, installs the test's own and restores them afterwards. The saving has to
// come before InstallFormulaCompiler, or the old entry hook would be lost.
class CompilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        savedNames_ = g_formulaNameHooks;
        savedTasks_ = g_taskCompileHooks;
        savedEntry_ = g_cellInputHooks.compileFormula;
        g_formulaNameHooks = FormulaNameHooks{FindName, FindVariable, FindTask, nullptr, FindSheet};
        g_taskCompileHooks.declareTaskVariable = DeclareVariable;
        g_variables.clear();
        InstallFormulaCompiler();
        // Taken last, so strings interned during the setup do not count as leaks.
        baselineStrings_ = UsedStrings();
    }
    void TearDown() override {
        g_formulaNameHooks = savedNames_;
        g_taskCompileHooks = savedTasks_;
        g_cellInputHooks.compileFormula = savedEntry_;
        // Also needed when an ASSERT ended the test early, with the failure still armed or an
        // error still pending.
        SetAllocationFailure(-1);
        ClearError();
    }

    static int32_t UsedStrings() { return UsedStringSlots(); }

    struct Result {
        // -1 on success. Otherwise the position of the error in characters, counted after the
        // leading = of a formula and from the start of task text.
        int32_t offset;
        ErrorCode error;
        Bytes tokens;  // the finished block's tokens, End included
        // Set only when the compilation gave a block, so the offset has to be read first.
        ByteCodeFault fault;
    };

    // Compiles, checks the block like outside byte code, frees everything and
    // clears the error.
    static Result Compile(const wchar_t* text, bool taskMode = false, CellPosition position = kOrigin) {
        ByteCodeBuilder builder;
        Result r{};
        r.offset = FormulaCompiler::Compile(text, builder, position, taskMode);
        // Read and cleared before Finish, so that the result holds the error of the compilation
        // itself.
        r.error = g_errorState.code;
        ClearError();
        if (r.offset == -1) {
            ByteCode* code = builder.Finish();
            // A byte copy that outlives the block. Its string indexes are mere numbers once the
            // block is freed below, so tests that look at the text of a string build their own
            // block.
            r.tokens = TokenBytes(code);
            if (code) {
                ByteCodeLimits limits;
                limits.use = taskMode ? kUseTask : kUseFormula;
                // Read after compiling, because string literals add slots and the limit must
                // include them.
                limits.stringSlots = g_stringPool->SlotCount();
                limits.nameCount = 10;
                limits.variableCount = 10;
                limits.taskCount = 10;
                limits.bookLimit = 1;
                r.fault = VerifyByteCode(code, code->TotalSize(), limits);
            }
            ByteCode::Free(code);
        }
        // Runs after success and failure alike; a failed compilation leaves its partial buffer in
        // the builder.
        builder.FreeBuffer();
        ClearError();
        return r;
    }

    FormulaNameHooks savedNames_{};
    TaskCompileHooks savedTasks_{};
    FormulaEntryCompiler savedEntry_ = nullptr;
    // Used string slots after the setup; a test that frees everything must come back to this
    // number.
    int32_t baselineStrings_ = 0;
};

// --- Formula byte code --------------------------------------------------------------------

TEST_F(CompilerTest, FormulasCompileToPostfixInPrecedenceOrder) {
    struct Case {
        const wchar_t* text;
        Bytes expected;
    };
    // Operands come first and each operator follows its own. In 1+2*3 the Mul is emitted before
    // the Add, as it binds tighter. Equal operators group from the left, so 2^3^2 is (2^3)^2 = 64.
    // Percent binds tighter than the power, and signs apply from the inside out, so +-1 negates
    // first. Parentheses leave a Paren token although the order already expresses them, so the
    // text can be shown again as typed.
    const Case cases[] = {
        {L"=1+2*3", Cat({Num(1), Num(2), Num(3), Op(kOpMul), Op(kOpAdd)})},
        // The sign binds tighter than ^, so this is (-2)^2 = 4.
        {L"=-2^2", Cat({Num(2), Op(kOpNegate), Num(2), Op(kOpPower)})},
        {L"=2^3^2", Cat({Num(2), Num(3), Op(kOpPower), Num(2), Op(kOpPower)})},
        {L"=2^50%", Cat({Num(2), Num(50), Op(kOpPercent), Op(kOpPower)})},
        {L"=-5%%", Cat({Num(5), Op(kOpNegate), Op(kOpPercent), Op(kOpPercent)})},
        {L"=+-1", Cat({Num(1), Op(kOpNegate), Op(kOpPlus)})},
        {L"=1-2-3", Cat({Num(1), Num(2), Op(kOpSub), Num(3), Op(kOpSub)})},
        {L"=8/4*2", Cat({Num(8), Num(4), Op(kOpDiv), Num(2), Op(kOpMul)})},
        {L"=(1+2)*3", Cat({Num(1), Num(2), Op(kOpAdd), Op(kOpParen), Num(3), Op(kOpMul)})},
        {L"=1<2&3", Cat({Num(1), Num(2), Num(3), Op(kOpConcat), Op(kOpLt)})},
        {L"=1&2+3", Cat({Num(1), Num(2), Num(3), Op(kOpAdd), Op(kOpConcat)})},
        {L"=1=2<>3", Cat({Num(1), Num(2), Op(kOpEq), Num(3), Op(kOpNe)})},
        {L"=1>=2", Cat({Num(1), Num(2), Op(kOpGe)})},
        {L"=1<=2", Cat({Num(1), Num(2), Op(kOpLe)})},
        {L"=1>2", Cat({Num(1), Num(2), Op(kOpGt)})},
        {L"=Sum(1,2)", Cat({Num(1), Num(2), Call(kBuiltinSum, 2)})},
        {L"=sum ( 1 )", Cat({Num(1), Call(kBuiltinSum, 1)})},
        {L"=true", Cat({Bytes{kOpBool, 1}})},
        {L"=FALSE", Cat({Bytes{kOpBool, 0}})},
        // The logical words followed by "(" are the functions True and False.
        {L"=True()", Cat({Call(131, 0)})},
        {L"=false ( )", Cat({Call(132, 0)})},
        {L"=!!NA", Cat({U16Token(kOpError, 42)})},
        {L"=A1", Cat({Ref(0, kSameCell)})},
        {L"=$A$1*MyName", Cat({Ref(0, 0), U16Token(kOpName, 3), Op(kOpMul)})},
    };
    for (const Case& c : cases) {
        Result r = Compile(c.text);
        EXPECT_EQ(r.offset, -1) << Narrow(c.text) << " error " << r.error;
        EXPECT_EQ(r.tokens, c.expected) << Narrow(c.text);
        EXPECT_EQ(r.fault, kByteCodeOk) << Narrow(c.text);
    }
}

TEST_F(CompilerTest, RangeAndSheetReferences) {
    Result r = Compile(L"=Sum($A$1:$B$2)");
    Bytes area{kOpAreaRef, 0, 0, 0, 0, 1, 0, 1, 0};
    EXPECT_EQ(r.tokens, Cat({area, Call(kBuiltinSum, 1)}));

    r = Compile(L"=Sheet2!$C$4");
    // Rows and columns are stored from 0, so $C$4 is row 3 and column 2. The last four bytes are
    // zero, since one cell needs less of the 12-byte operand than an area does.
    EXPECT_EQ(r.tokens, Cat({Bytes{kOpCellRef3D, kValueCellRef3D, 0, 1, 1, 3, 0, 2, 0, 0, 0, 0, 0}}));
    r = Compile(L"=Sheet2!$A$1:$B$2");
    EXPECT_EQ(r.tokens, Cat({Bytes{kOpAreaRef3D, kValueAreaRef3D, 0, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0}}));
}

TEST_F(CompilerTest, StringLiteralTokenOwnsOnePoolReference) {
    ByteCodeBuilder builder;
    ASSERT_EQ(FormulaCompiler::Compile(L"=\"a\"\"b\"&1", builder, kOrigin, false), -1);
    ByteCode* code = builder.Finish();
    ASSERT_NE(code, nullptr);
    std::vector<Token> tokens = Decode(TokenBytes(code));
    // String, Number, Concat and End.
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[0].opcode, kOpString);
    int32_t index;
    std::memcpy(&index, code->Tokens() + 1, 4);
    // The doubled quote in the literal stands for one quote in the pooled text.
    EXPECT_STREQ(static_cast<const wchar_t*>(g_stringPool->Get(index)), L"a\"b");
    EXPECT_EQ(g_stringPool->RefCount(index), 1);
    ByteCode::Free(code);
    EXPECT_EQ(UsedStrings(), baselineStrings_);
}

TEST_F(CompilerTest, LazyIfWithTwoArguments) {
    // CellRef, JumpIfFalse over the value and the Jump, Number 1, Jump 3 over
    // the Call, Call {If, 12}.
    Result r = Compile(L"=If(A1,1)");
    // The sizes are 5, 3, 9, 3 and 4 bytes. The JumpIfFalse at 5 goes to 5 + 3 + 12 = 20, the
    // Call; the Jump at 17 goes to 17 + 4 + 3 = 24, the End.
    EXPECT_EQ(r.tokens, Cat({Ref(0, kSameCell), Jump(kOpJumpIfFalse, 12), Num(1), Jump(kOpJump, 3),
                             Call(kBuiltinIf, 12)}));
    EXPECT_EQ(r.fault, kByteCodeOk);
    // The false condition lands on the Call, which gives FALSE.
    std::vector<Token> t = Decode(r.tokens);
    EXPECT_EQ(Target(t[1]), t[4].start);
    EXPECT_EQ(Target(t[3]), t[5].start);  // the true branch skips the Call
}

TEST_F(CompilerTest, LazyIfWithThreeArguments) {
    Result r = Compile(L"=If(1,2,3)+4");
    // The JumpIfFalse at 9 goes to 9 + 3 + 12 = 24, where Number 3 starts. The Jumps at 21 and 33
    // meet at 40, since 21 + 4 + 15 and 33 + 4 + 3 are equal; Number 4 starts there.
    EXPECT_EQ(r.tokens, Cat({Num(1), Jump(kOpJumpIfFalse, 12), Num(2), Jump(kOpJump, 15), Num(3), Jump(kOpJump, 3),
                             Call(kBuiltinIf, 13), Num(4), Op(kOpAdd)}));
    std::vector<Token> t = Decode(r.tokens);
    EXPECT_EQ(Target(t[1]), t[4].start);  // false: to the third value
    EXPECT_EQ(Target(t[3]), t[7].start);  // true: past the Call to the +4
    EXPECT_EQ(Target(t[5]), t[7].start);  // false: past the Call as well
}

TEST_F(CompilerTest, NestedLazyIfJumpsStayInsideTheirCall) {
    Result r = Compile(L"=If(1,If(0,2),3)");
    ASSERT_EQ(r.offset, -1);
    EXPECT_EQ(r.fault, kByteCodeOk);
    std::vector<Token> t = Decode(r.tokens);
    // Postfix order puts the inner Call first, so calls[0] belongs to the inner If.
    std::vector<Token> calls = OfKind(t, kOpCall);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].index, kBuiltinIf);
    // The inner If's Jump lands just after the inner Call, on the outer
    // value's Jump; both outer Jumps land after the outer Call (the End).
    std::vector<Token> jumps = OfKind(t, kOpJump);
    ASSERT_EQ(jumps.size(), 3u);
    EXPECT_EQ(Target(jumps[0]), jumps[1].start);
    EXPECT_EQ(Target(jumps[1]), t.back().start);
    EXPECT_EQ(Target(jumps[2]), t.back().start);
    std::vector<Token> tests = OfKind(t, kOpJumpIfFalse);
    ASSERT_EQ(tests.size(), 2u);
    EXPECT_EQ(Target(tests[1]), calls[0].start);  // a false inner condition gives FALSE
    // The outer test skips the outer value's 3-byte Jump and lands on the third argument.
    EXPECT_EQ(Target(tests[0]), jumps[1].start + 3);
}

// --- Formula errors -------------------------------------------------------------------

TEST_F(CompilerTest, ErrorsGiveTheirCodeAndTheOffsetOfTheToken) {
    struct Case {
        const wchar_t* text;
        ErrorCode error;
        int32_t offset;
    };
    // Offsets count from the character after the =. In =Sum() the 4 is the closing parenthesis,
    // where the missing argument is noticed. Too many arguments are also reported there: offset 7
    // in =Abs(1,2). When the text ends too soon, the offset is its length, as in =1+ with 2.
    const Case cases[] = {
        {L"=Sum()", kErrFewArguments, 4},
        {L"=Abs(1,2)", kErrTooManyArguments, 7},
        {L"=Abs 1", kErrOpenParenMissing, 4},
        {L"=Sum(1 2", kErrCloseParenMissing, 6},
        {L"=1 2", kErrUnexpectedToken, 2},
        {L"=IW1", kErrInvalidColumnName, 0},
        {L"=A0", kErrRowExpected, 0},
        {L"=A65537", kErrRowTooBig, 0},
        {L"=1+A0", kErrRowExpected, 2},
        {L"=", kErrUnexpectedEnd, 0},
        {L"=1+", kErrUnexpectedEnd, 2},
        {L"=(1", kErrCloseParenMissing, 2},
        {L"=)", kErrRedundantParen, 0},
        {L"=1)", kErrUnexpectedToken, 1},
        {L"=Foo+1", kErrUnknownName, 0},
        {L"=Sheet2 A1", kErrBangExpected, 7},
        {L"=Sheet2!1", kErrReferenceAfterBang, 7},
        {L"=If(1)", kErrFewArguments, 4},
        {L"=If(1,2,3,4)", kErrTooManyArguments, 10},
        {L"=If 1", kErrOpenParenMissing, 3},
        {L"=1*then", kErrUnexpectedToken, 2},
        // Variables and tasks do not exist for formulas; task functions are
        // unknown names there.
        {L"=Task1", kErrUnexpectedToken, 0},
        {L"=MsgBox(1)", kErrUnknownName, 0},
        {L"=\"abc", kErrUnterminatedString, 0},
    };
    for (const Case& c : cases) {
        Result r = Compile(c.text);
        EXPECT_EQ(r.error, c.error) << Narrow(c.text);
        EXPECT_EQ(r.offset, c.offset) << Narrow(c.text);
    }
    // Covers all the cases at once, among them the literal without a closing quote: no failure may
    // leave a string in the pool.
    EXPECT_EQ(UsedStrings(), baselineStrings_);
}

TEST_F(CompilerTest, TaskVariableInFormulaIsRefused) {
    // The lexer does find x here, so the error is the unexpected token and not the unknown name.
    g_variables = {L"x"};
    Result r = Compile(L"=1+x");
    EXPECT_EQ(r.error, kErrUnexpectedToken);
    EXPECT_EQ(r.offset, 2);
}

TEST_F(CompilerTest, FirstErrorStaysAndEndsTheCompilation) {
    // The unknown name comes first; the missing ")" after it is never reported.
    Result r = Compile(L"=Sum(Foo,(1");
    EXPECT_EQ(r.error, kErrUnknownName);
    EXPECT_EQ(r.offset, 4);
}

// --- Limits -----------------------------------------------------------------------------

std::wstring Repeat(const wchar_t* piece, int count) {
    std::wstring s;
    for (int i = 0; i < count; ++i) s += piece;
    return s;
}

TEST_F(CompilerTest, FormulaOfMoreThan500TokensIsTooComplex) {
    // n numbers and n - 1 additions and the End: 2n tokens.
    std::wstring fits = L"=1" + Repeat(L"+1", 249);
    Result r = Compile(fits.c_str());
    EXPECT_EQ(r.offset, -1);
    // 250 numbers of 9 bytes, 249 additions and the End. That is 500 tokens, exactly the limit.
    EXPECT_EQ(r.tokens.size(), 250u * 9 + 249 + 1);

    // One more term adds two tokens, which makes 502.
    std::wstring over = L"=1" + Repeat(L"+1", 250);
    r = Compile(over.c_str());
    EXPECT_EQ(r.error, kErrFormulaTooComplex);
    EXPECT_GT(r.offset, 0);

    // Task text has no such limit.
    std::wstring task = L"x = 1" + Repeat(L"+1", 400);
    r = Compile(task.c_str(), true);
    EXPECT_EQ(r.offset, -1);
}

TEST_F(CompilerTest, FormulaTextOver999CharactersIsTooComplex) {
    // With the = and the 1 this is 999 characters, the longest text accepted.
    std::wstring fits = L"=1" + std::wstring(997, L' ');
    EXPECT_EQ(Compile(fits.c_str()).offset, -1);
    std::wstring over = L"=1" + std::wstring(998, L' ');
    Result r = Compile(over.c_str());
    EXPECT_EQ(r.error, kErrFormulaTooComplex);
    // The length is an error of the text as a whole, so the offset is its start, although the 1 at
    // the front is valid.
    EXPECT_EQ(r.offset, 0);
}

// Compiles a formula and shows it again from its byte code; "error N" when
// either step fails.
std::wstring CompileAndShow(const std::wstring& text) {
    ByteCodeBuilder builder;
    std::wstring shown;
    if (FormulaCompiler::Compile(text.c_str(), builder, kOrigin, false) == -1) {
        ByteCode* code = builder.Finish();
        wchar_t out[kFormulaTextCapacity];
        if (FormulaTextBuilder::Build(code, kOrigin, out)) shown = out;
        ByteCode::Free(code);
    }
    builder.FreeBuffer();
    // Checked last, so an error from either step replaces whatever text was collected.
    if (ErrorPending()) shown = L"error " + std::to_wstring(g_errorState.code);
    ClearError();
    return shown;
}

// Every formula whose nesting fits the 500 tokens compiles and shows again.
const std::wstring kDeepFormulas[] = {
    L"=" + Repeat(L"(", 400) + L"1" + Repeat(L")", 400),
    L"=" + Repeat(L"(", 498) + L"1" + Repeat(L")", 498),  // the longest text holds no more
    L"=" + Repeat(L"-", 498) + L"1",
    L"=" + Repeat(L"-(", 249) + L"1" + Repeat(L")", 249),
    L"=" + Repeat(L"N(", 332) + L"1" + Repeat(L")", 332),
};

// Task text has no token limit: its nesting stops at the same depth.
const std::wstring kTooDeepTasks[] = {
    L"x = " + Repeat(L"(", 600) + L"1" + Repeat(L")", 600),
    Repeat(L"if 1 ", 600) + Repeat(L"end ", 600),
    L"x = " + Repeat(L"-", 600) + L"1",
};

TEST_F(CompilerTest, NestingIsLimitedOnlyByTheTokensOfAFormula) {
    // Four of these texts reach or approach the limits. 498 parentheses give 498 Paren tokens, a
    // number and the End, exactly 500, in 998 characters. 498 signs also make 500 tokens, as do
    // 249 pairs of sign and parenthesis. The nested N calls need 334 tokens but fill 998
    // characters.
    for (const std::wstring& text : kDeepFormulas) EXPECT_EQ(CompileAndShow(text), text) << text.size();
    for (const std::wstring& text : kTooDeepTasks)
        EXPECT_EQ(Compile(text.c_str(), true).error, kErrFormulaTooComplex) << text.size();
    // 450 levels must compile while the 600 above are refused. The test leaves open where exactly
    // between them the limit lies.
    std::wstring deepTask = Repeat(L"if 1 ", 450) + Repeat(L"end ", 450);
    EXPECT_EQ(Compile(deepTask.c_str(), true).offset, -1);
}

// The stack that a piece of work uses below the frame that runs it: the
// stack below is filled with a pattern first and searched afterwards for the
// deepest byte that was written.
constexpr size_t kPaintedStack = 1024 * 1024;
// A byte that the work sets to this very value looks untouched, so a measurement can come out
// slightly short.
constexpr char kPaint = static_cast<char>(0xA5);
// Lowest address of the painted area. It is kept outside the function because the scan happens
// after the painting frame is gone.
char* volatile g_paintedBottom = nullptr;

// Must not be inlined: its frame has to be given up on return, so that the work then runs over the
// same painted bytes.
[[gnu::noinline]] void PaintStack() {
    volatile char* below = static_cast<char*>(__builtin_alloca(kPaintedStack));
    // Goes from the high end to the low end, the direction in which the stack grows, so its pages
    // are touched in order. The volatile access keeps the compiler from dropping writes that
    // nothing seems to read.
    for (size_t i = kPaintedStack; i-- > 0;) below[i] = kPaint;
    g_paintedBottom = const_cast<char*>(below);
}

template <class Work>
[[gnu::noinline]] size_t StackUsedBy(Work work) {
    // Its address marks the upper end of the measurement, near the frame from which the work is
    // called.
    volatile char top = 0;
    PaintStack();
    work();
    // The search goes up from the lowest address, so the first byte without the pattern is the
    // deepest one written. The result is its distance from top.
    const volatile char* deepest = g_paintedBottom;
    while (*deepest == kPaint) ++deepest;
    return static_cast<size_t>(&top - deepest);
}

// The deepest nesting takes a small part of the 2 MB stack of the program's
// thread to compile, to show and to refuse, so that it can never run out.
TEST_F(CompilerTest, TheDeepestNestingUsesLittleStack) {
    // Half of the painted area, so a use somewhat above the budget is still measured and reported
    // as a failure.
    constexpr size_t kBudget = 512 * 1024;
    for (const std::wstring& text : kDeepFormulas) {
        ByteCode* code = nullptr;
        // The builder lives inside the measured work, so its own size counts. The finished block
        // leaves through the captured pointer, to be shown in the next step.
        EXPECT_LT(StackUsedBy([&] {
                      ByteCodeBuilder builder;
                      if (FormulaCompiler::Compile(text.c_str(), builder, kOrigin, false) == -1)
                          code = builder.Finish();
                      builder.FreeBuffer();
                  }),
                  kBudget)
            << "compiling " << text.size();
        ASSERT_NE(code, nullptr);
        // Declared outside the measured lambda, so the buffer does not count towards the stack
        // that showing needs.
        wchar_t out[kFormulaTextCapacity];
        EXPECT_LT(StackUsedBy([&] { FormulaTextBuilder::Build(code, kOrigin, out); }), kBudget)
            << "showing " << text.size();
        EXPECT_EQ(out, text);
        ByteCode::Free(code);
    }
    for (const std::wstring& text : kTooDeepTasks) {
        EXPECT_LT(StackUsedBy([&] {
                      ByteCodeBuilder builder;
                      FormulaCompiler::Compile(text.c_str(), builder, kOrigin, true);
                      builder.FreeBuffer();
                  }),
                  kBudget)
            << "refusing " << text.size();
        // The compiler is called directly here, without the fixture's Compile, so the error is
        // still pending and has to be cleared before the next text.
        EXPECT_EQ(g_errorState.code, kErrFormulaTooComplex);
        ClearError();
    }
}

// --- References held by a failed compilation -----------------------------------------

TEST_F(CompilerTest, FailedCompileGivesBackItsStrings) {
    ByteCodeBuilder builder;
    int32_t offset = FormulaCompiler::Compile(L"=\"abc\"&\"def\"&", builder, kOrigin, false);
    EXPECT_EQ(g_errorState.code, kErrUnexpectedEnd);
    // The text after the = is 12 characters long; the operand missing after the last & is noticed
    // at the end.
    EXPECT_EQ(offset, 12);
    ClearError();
    // The strings are released by the failing call itself, while the builder still holds the
    // partial buffer.
    EXPECT_EQ(UsedStrings(), baselineStrings_);
    // The partial buffer no longer names the entries: finishing and freeing
    // it releases nothing a second time.
    ByteCode* partial = builder.Finish();
    ASSERT_NE(partial, nullptr);
    for (const Token& t : OfKind(Decode(TokenBytes(partial)), kOpString)) {
        int32_t index;
        std::memcpy(&index, partial->Tokens() + t.start + 1, 4);
        // The released index was overwritten with -1, which the Free below passes over without
        // touching the pool.
        EXPECT_EQ(index, -1);
    }
    ByteCode::Free(partial);
    EXPECT_EQ(UsedStrings(), baselineStrings_);
}

TEST_F(CompilerTest, OutOfMemoryAtAnyAllocationLeaksNoString) {
    const wchar_t* text = L"=\"a\"&\"b\"&\"c\"&\"d\"&Sum(\"e\",1)";
    bool succeeded = false;
    // Lets n allocations succeed and fails the next, so each round breaks at a later point. It
    // ends with the first n that is enough; the check behind the loop makes sure that 40 rounds
    // reached it.
    for (int n = 0; n < 40 && !succeeded; ++n) {
        SetAllocationFailure(n);
        ByteCodeBuilder builder;
        int32_t offset = FormulaCompiler::Compile(text, builder, kOrigin, false);
        // Off again before Finish and the checks, so that only the compilation meets the failure.
        SetAllocationFailure(-1);
        if (offset == -1) {
            succeeded = true;
            ByteCode::Free(builder.Finish());
        } else {
            EXPECT_EQ(g_errorState.code, kErrOutOfMemory) << n;
        }
        ClearError();
        builder.FreeBuffer();
        EXPECT_EQ(UsedStrings(), baselineStrings_) << n;
    }
    EXPECT_TRUE(succeeded);
}

// --- Task statements --------------------------------------------------------------------

TEST_F(CompilerTest, AssignmentToUnknownNameDeclaresIt) {
    Result r = Compile(L"x = 1", true);
    EXPECT_EQ(r.offset, -1);
    // The value is computed first and StoreVar takes it from the stack, so the name on the left
    // comes last.
    EXPECT_EQ(r.tokens, Cat({Num(1), U16Token(kOpStoreVar, 0)}));
    ASSERT_EQ(g_variables.size(), 1u);
    EXPECT_EQ(g_variables[0], L"x");

    // The variable list survives from one Compile to the next, so x keeps index 0 and y becomes 1.
    r = Compile(L"y = 2\nY = y + x", true);
    EXPECT_EQ(r.tokens, Cat({Num(2), U16Token(kOpStoreVar, 1), U16Token(kOpLoadVar, 1), U16Token(kOpLoadVar, 0),
                             Op(kOpAdd), U16Token(kOpStoreVar, 1)}));
    EXPECT_EQ(g_variables.size(), 2u);  // Y is the same variable as y
}

TEST_F(CompilerTest, TaskStatementsRunTasksAndCallTaskFunctions) {
    struct Case {
        const wchar_t* text;
        Bytes expected;
    };
    // A function called as a statement leaves a result that nobody uses, so each such Call is
    // followed by a Pop. Running a task needs none. The If inside Set has the same offsets as in a
    // formula, because jumps are relative.
    const Case cases[] = {
        {L"Task1", Cat({U16Token(kOpRunTask, 2)})},
        {L"Set($A$1, 5) MsgBox(\"\")", Bytes{}},  // checked below
        {L"ActiveCell()", Cat({Call(259, 0), Op(kOpPop)})},
        {L"Set($B$1, If(1, 2, 3))", Cat({Ref(0, 1), Num(1), Jump(kOpJumpIfFalse, 12), Num(2), Jump(kOpJump, 15),
                                         Num(3), Jump(kOpJump, 3), Call(kBuiltinIf, 13), Call(256, 2), Op(kOpPop)})},
    };
    for (const Case& c : cases) {
        Result r = Compile(c.text, true);
        EXPECT_EQ(r.offset, -1) << Narrow(c.text) << " error " << r.error;
        EXPECT_EQ(r.fault, kByteCodeOk) << Narrow(c.text);
        // An empty list marks the case whose String token holds a pool index; its tokens are
        // checked by kind below.
        if (!c.expected.empty()) {
            EXPECT_EQ(r.tokens, c.expected) << Narrow(c.text);
        }
    }
    std::vector<Token> t = Decode(Compile(L"Set($A$1, 5) MsgBox(\"\")", true).tokens);
    // CellRef, Number, Call and Pop for Set, then String, Call and Pop for MsgBox, then End. No
    // separator is needed between the two statements.
    ASSERT_EQ(t.size(), 8u);
    EXPECT_EQ(t[2].opcode, kOpCall);
    EXPECT_EQ(t[2].index, 256);
    EXPECT_EQ(t[3].opcode, kOpPop);
    EXPECT_EQ(t[4].opcode, kOpString);
    EXPECT_EQ(t[5].opcode, kOpCall);
    EXPECT_EQ(t[5].index, 253);
    EXPECT_EQ(t[6].opcode, kOpPop);
    EXPECT_EQ(UsedStrings(), baselineStrings_);
}

TEST_F(CompilerTest, TaskStatementErrors) {
    struct Case {
        const wchar_t* text;
        ErrorCode error;
        int32_t offset;
    };
    const Case cases[] = {
        {L"Sum(1)", kErrUnexpectedToken, 0},  // worksheet functions are no statements
        {L"1", kErrUnexpectedToken, 0},
        {L"y", kErrUnknownName, 1},            // unknown, and no "=" follows
        {L"y + 1", kErrUnknownName, 2},
        {L"x = ", kErrUnexpectedEnd, 4},
        {L"if 1 x = 1", kErrUnexpectedToken, 10},  // end required
        {L"while 1 x = 1 else", kErrUnexpectedToken, 14},
        {L"if 1 else x = 1 else end", kErrUnexpectedToken, 16},
        {L"end", kErrUnexpectedToken, 0},
        {L"for 1 = 1 to 2 end", kErrUnexpectedToken, 4},
        {L"for i 1 to 2 end", kErrUnknownName, 6},
        {L"for i = 1 3 end", kErrUnexpectedToken, 10},
        {L"for i = 1 to 3", kErrUnexpectedToken, 14},
        {L"Set(1)", kErrFewArguments, 5},
    };
    // The variables are not cleared between cases, so the order matters: those that rely on an
    // undeclared name, such as for i 1, come before those that assign to i.
    for (const Case& c : cases) {
        Result r = Compile(c.text, true);
        EXPECT_EQ(r.error, c.error) << Narrow(c.text);
        EXPECT_EQ(r.offset, c.offset) << Narrow(c.text);
    }
}

TEST_F(CompilerTest, VariableAssignmentNeedsEquals) {
    // Since x exists, the missing = is reported as an unexpected token; for an unknown word it
    // would be the unknown name.
    g_variables = {L"x"};
    Result r = Compile(L"x 1", true);
    EXPECT_EQ(r.error, kErrUnexpectedToken);
    EXPECT_EQ(r.offset, 2);
}

TEST_F(CompilerTest, EmptyTaskTextCompilesToNothing) {
    ByteCodeBuilder builder;
    EXPECT_EQ(FormulaCompiler::Compile(L"  ' nothing here\n", builder, kOrigin, true), -1);
    // Not even an End token is emitted, although the compilation counts as successful.
    EXPECT_EQ(builder.Length(), 0);
}

TEST_F(CompilerTest, IfWithoutElse) {
    Result r = Compile(L"if 1 then x = 2 end", true);
    // The JumpIfFalse at 9 goes to 9 + 3 + 12 = 24, past the 9-byte Number and the 3-byte
    // StoreVar, to the End.
    EXPECT_EQ(r.tokens, Cat({Num(1), Jump(kOpJumpIfFalse, 12), Num(2), U16Token(kOpStoreVar, 0)}));
    // "If" at the start of a statement is the keyword, whatever its case.
    EXPECT_EQ(Compile(L"If 1 x = 2 End", true).tokens, r.tokens);
}

TEST_F(CompilerTest, IfElsifWithoutElseLeadsBothExitsToTheEnd) {
    Result r = Compile(L"if 1 then x = 1 elsif 2 then x = 2 elsif 3 x = 3 end y = 0", true);
    ASSERT_EQ(r.offset, -1);
    EXPECT_EQ(r.fault, kByteCodeOk);
    std::vector<Token> t = Decode(r.tokens);
    std::vector<Token> tests = OfKind(t, kOpJumpIfFalse);
    std::vector<Token> exits = OfKind(t, kOpJump);
    ASSERT_EQ(tests.size(), 3u);
    ASSERT_EQ(exits.size(), 2u);
    // A false condition goes to the next condition, just after the exit Jump.
    EXPECT_EQ(Target(tests[0]), exits[0].start + 3);
    EXPECT_EQ(Target(tests[1]), exits[1].start + 3);
    // The chain of exits ends where "y = 0" begins, as does the last test.
    int32_t after = OfKind(t, kOpStoreVar)[3].start - 9;  // Number 0 before the last StoreVar
    // Exits are chained: the Jump at 24 leads to the Jump at 51, and that one to 78, where the
    // statement after the end starts.
    EXPECT_EQ(Target(exits[0]), exits[1].start);
    EXPECT_EQ(Target(exits[1]), after);
    EXPECT_EQ(Target(tests[2]), after);
}

TEST_F(CompilerTest, IfElsifElse) {
    Result r = Compile(L"if 1 x = 1 elsif 2 x = 2 else x = 3 end", true);
    // The first test, at 9, goes to 9 + 3 + 15 = 27, the second condition. The exit at 24 goes to
    // 24 + 4 + 23 = 51, the second exit, which goes to 51 + 4 + 11 = 66, the End.
    Bytes expected = Cat({Num(1), Jump(kOpJumpIfFalse, 15), Num(1), U16Token(kOpStoreVar, 0), Jump(kOpJump, 23),
                          Num(2), Jump(kOpJumpIfFalse, 15), Num(2), U16Token(kOpStoreVar, 0), Jump(kOpJump, 11),
                          Num(3), U16Token(kOpStoreVar, 0)});
    EXPECT_EQ(r.tokens, expected);
    std::vector<Token> t = Decode(r.tokens);
    std::vector<Token> exits = OfKind(t, kOpJump);
    EXPECT_EQ(Target(exits[0]), exits[1].start);
    EXPECT_EQ(Target(exits[1]), t.back().start);
    EXPECT_EQ(r.fault, kByteCodeOk);
}

TEST_F(CompilerTest, WhileLoopJumpsBackToItsCondition) {
    Result r = Compile(L"x = 0 while x < 3 do x = x + 1 end", true);
    ASSERT_EQ(r.offset, -1);
    EXPECT_EQ(r.fault, kByteCodeOk);
    std::vector<Token> t = Decode(r.tokens);
    Token test = OfKind(t, kOpJumpIfFalse)[0];
    Token back = OfKind(t, kOpJump)[0];
    EXPECT_EQ(Target(back), t[2].start);  // the condition's first token, LoadVar x
    EXPECT_EQ(t[2].opcode, kOpLoadVar);
    // The exit lies just behind the backward Jump. The test is at 25 and the Jump at 44, so a
    // false condition continues at 47.
    EXPECT_EQ(Target(test), back.start + 3);
    EXPECT_EQ(back.start + 3, t.back().start);
}

TEST_F(CompilerTest, ForLoopWithoutStepPushesOne) {
    Result r = Compile(L"for i = 1 to 3 x = i end", true);
    // i is declared first (0), then x (1).
    Bytes forTest{kOpForTest, 0, 0, 16, 0};
    Bytes forNext{kOpForNext, 0, 0, static_cast<uint8_t>(-11), 0xFF};
    EXPECT_EQ(r.tokens, Cat({Num(1), U16Token(kOpStoreVar, 0), Num(3), Num(1.0), forTest, U16Token(kOpLoadVar, 0),
                             U16Token(kOpStoreVar, 1), forNext}));
    std::vector<Token> t = Decode(r.tokens);
    Token test = OfKind(t, kOpForTest)[0];
    Token next = OfKind(t, kOpForNext)[0];
    EXPECT_EQ(Target(next), test.start);
    EXPECT_EQ(Target(test), next.start + 5);
    EXPECT_EQ(r.fault, kByteCodeOk);
}

TEST_F(CompilerTest, ForLoopWithStepAndExistingVariable) {
    g_variables = {L"k"};
    Result r = Compile(L"for k = 10 to 1 step -1 end", true);
    // With an empty body only the two 5-byte For tokens are left: 10 bytes forward to leave the
    // loop, 5 back to repeat it.
    Bytes forTest{kOpForTest, 0, 0, 10, 0};
    Bytes forNext{kOpForNext, 0, 0, static_cast<uint8_t>(-5), 0xFF};
    EXPECT_EQ(r.tokens, Cat({Num(10), U16Token(kOpStoreVar, 0), Num(1), Num(1), Op(kOpNegate), forTest, forNext}));
    // An existing loop variable is used again, not declared a second time.
    EXPECT_EQ(g_variables.size(), 1u);
}

TEST_F(CompilerTest, LoopsNest) {
    Result r = Compile(L"for i = 1 to 2 for j = 1 to 2 while 0 end end end", true);
    ASSERT_EQ(r.offset, -1);
    EXPECT_EQ(r.fault, kByteCodeOk);
    std::vector<Token> t = Decode(r.tokens);
    std::vector<Token> tests = OfKind(t, kOpForTest), nexts = OfKind(t, kOpForNext);
    ASSERT_EQ(tests.size(), 2u);
    EXPECT_EQ(Target(tests[0]), nexts[1].start + 5);  // the outer loop's ForNext is the last token
    EXPECT_EQ(Target(tests[1]), nexts[0].start + 5);
    // The inner loop closes first, so nexts[0] carries j, declared second, and nexts[1] carries i.
    EXPECT_EQ(nexts[0].index, 1);
    EXPECT_EQ(nexts[1].index, 0);
}

TEST_F(CompilerTest, CommentsAreSkippedExceptWhereAQuoteOpensASheetName) {
    struct Case {
        const wchar_t* text;
        Bytes expected;
    };
    Bytes sheetRef{kOpCellRef3D, kValueCellRef3D, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    // A quote opens a sheet name where an expression begins: after =, if, while, an opening
    // parenthesis or a comma. After an operator it starts a comment that runs to the end of the
    // line. In the While case the condition fills bytes 0 to 12, the test at 13 leaves to 13 + 3 +
    // 3 = 19, and the Jump at 16 returns to 16 + 4 - 20 = 0.
    const Case cases[] = {
        {L"' leading comment\nx = 1 ' trailing\n", Cat({Num(1), U16Token(kOpStoreVar, 0)})},
        {L"x = 1 + ' inside\n 2", Cat({Num(1), Num(2), Op(kOpAdd), U16Token(kOpStoreVar, 0)})},
        {L"x = 'Sheet2'!$A$1", Cat({sheetRef, U16Token(kOpStoreVar, 0)})},
        {L"if 'Sheet2'!$A$1 then end", Cat({sheetRef, Jump(kOpJumpIfFalse, 0)})},
        {L"while 'Sheet2'!$A$1 end", Cat({sheetRef, Jump(kOpJumpIfFalse, 3), Jump(kOpJump, -20)})},
        {L"Set('Sheet2'!$A$1, 'Sheet2'!$A$1)", Cat({sheetRef, sheetRef, Call(256, 2), Op(kOpPop)})},
    };
    for (const Case& c : cases) {
        // Gives x the index 0 in each case, whatever the earlier ones declared.
        g_variables.clear();
        Result r = Compile(c.text, true);
        EXPECT_EQ(r.offset, -1) << Narrow(c.text) << " error " << r.error;
        EXPECT_EQ(r.tokens, c.expected) << Narrow(c.text);
    }
    // Inside an expression a quote is a comment, so no sheet reference follows.
    g_variables.clear();
    EXPECT_EQ(Compile(L"x = 1 + 'Sheet2'!$A$1", true).error, kErrUnexpectedEnd);
}

TEST_F(CompilerTest, TaskTextUsesPointAndCommaWhateverTheLocale) {
    g_locale.decimalSeparator = L',';
    g_locale.listSeparator = L';';
    Result task = Compile(L"x = Sum(1.5, 2)", true);
    EXPECT_EQ(task.tokens, Cat({Num(1.5), Num(2), Call(kBuiltinSum, 2), U16Token(kOpStoreVar, 0)}));
    // Formulas read these settings, so they must be unchanged after a task has been compiled.
    EXPECT_EQ(g_locale.decimalSeparator, L',');
    EXPECT_EQ(g_locale.listSeparator, L';');
    // Formulas keep the regional separators.
    Result formula = Compile(L"=Sum(1,5;2)");
    EXPECT_EQ(formula.tokens, Cat({Num(1.5), Num(2), Call(kBuiltinSum, 2)}));
    // And the separators come back after a failed task compilation too.
    EXPECT_NE(Compile(L"x = (", true).error, kErrNone);
    EXPECT_EQ(g_locale.decimalSeparator, L',');
    EXPECT_EQ(g_locale.listSeparator, L';');
}

TEST_F(CompilerTest, WithoutDeclarationHookUnknownAssignmentIsUnknownName) {
    g_taskCompileHooks.declareTaskVariable = nullptr;
    // With nobody to declare it, a new name on the left of = is treated like an unknown word.
    Result r = Compile(L"x = 1", true);
    EXPECT_EQ(r.error, kErrUnknownName);
}

// --- Formula values and typed entries ------------------------------------------------

TEST_F(CompilerTest, FormulaValueInternsTheBlockWithANewNode) {
    CellValue value;
    CellPosition at{4, 2, 1};
    ASSERT_TRUE(CompileToFormulaValue(value, at, L"=$A$1+\"t\""));
    ASSERT_EQ(value.type, kValueFormula);
    FormulaNode* node = value.GetFormula();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->position.row, 4);
    EXPECT_EQ(node->position.column, 2);
    EXPECT_EQ(node->position.sheet, 1);
    // Compiling does not calculate: the node starts without a result, without flags and not
    // linked.
    EXPECT_EQ(node->cachedValue.type, kValueEmpty);
    EXPECT_EQ(node->flags, 0);
    EXPECT_FALSE(node->linked);
    const auto* code = static_cast<const ByteCode*>(g_formulaPool->Get(static_cast<int32_t>(node->poolIndex)));
    ASSERT_NE(code, nullptr);
    // The node holds the one reference, so destroying it below also frees the pooled block.
    EXPECT_EQ(g_formulaPool->RefCount(static_cast<int32_t>(node->poolIndex)), 1);
    std::vector<Token> t = Decode(Bytes(code->Tokens(), code->Tokens() + code->length));
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].opcode, kOpCellRef);
    EXPECT_EQ(t[1].opcode, kOpString);
    EXPECT_EQ(t[2].opcode, kOpAdd);
    EXPECT_EQ(t[3].opcode, kOpEnd);
    // Destroying the last node of a formula gives back the strings of its code.
    FormulaNode::Destroy(node);
    EXPECT_EQ(UsedStrings(), baselineStrings_);
}

TEST_F(CompilerTest, FailedFormulaValueIsEmptyAndLeavesNothing) {
    // The slot count must be the same after the failure, which shows that the block never reached
    // the formula pool.
    int32_t slots = g_formulaPool->SlotCount();
    CellValue value;
    EXPECT_FALSE(CompileToFormulaValue(value, kOrigin, L"=\"x\"&"));
    EXPECT_EQ(value.type, kValueEmpty);
    EXPECT_EQ(g_errorState.code, kErrUnexpectedEnd);
    EXPECT_EQ(UsedStrings(), baselineStrings_);
    for (int32_t i = 0; i < g_formulaPool->SlotCount(); ++i) EXPECT_FALSE(g_formulaPool->IsUsed(i));
    EXPECT_EQ(g_formulaPool->SlotCount(), slots);
}

TEST_F(CompilerTest, OutOfMemoryWhileMakingAFormulaValueLeaksNothing) {
    bool succeeded = false;
    // Climbs through the allocations as above, but here the pool entry and the node need memory
    // too, so a failure can also strike after the block is finished.
    for (int n = 0; n < 40 && !succeeded; ++n) {
        SetAllocationFailure(n);
        CellValue value;
        bool ok = CompileToFormulaValue(value, kOrigin, L"=\"abc\"&1");
        SetAllocationFailure(-1);
        if (ok) {
            succeeded = true;
            FormulaNode::Destroy(value.GetFormula());
        } else {
            EXPECT_EQ(value.type, kValueEmpty) << n;
            EXPECT_EQ(g_errorState.code, kErrOutOfMemory) << n;
        }
        ClearError();
        EXPECT_EQ(UsedStrings(), baselineStrings_) << n;
        // A pool entry left over from a failed node would keep the string of its code alive.
        for (int32_t i = 0; i < g_formulaPool->SlotCount(); ++i) EXPECT_FALSE(g_formulaPool->IsUsed(i)) << n;
    }
    EXPECT_TRUE(succeeded);
}

TEST_F(CompilerTest, TypedFormulaEntryCompilesThroughTheEntryParser) {
    CellValue value;
    int32_t hint = 0;
    // The entry parser reaches the compiler through the hook that the fixture installs.
    ASSERT_TRUE(ParseCellInput(value, L"=1+2*3", CellPosition{1, 1, 0}, &hint, false));
    ASSERT_EQ(value.type, kValueFormula);
    FormulaNode* node = value.GetFormula();
    const auto* code = static_cast<const ByteCode*>(g_formulaPool->Get(static_cast<int32_t>(node->poolIndex)));
    EXPECT_EQ(Bytes(code->Tokens(), code->Tokens() + code->length),
              Cat({Num(1), Num(2), Num(3), Op(kOpMul), Op(kOpAdd)}));
    // From here on the value holds a stale pointer and must not be used again.
    FormulaNode::Destroy(node);

    CellValue bad;
    EXPECT_FALSE(ParseCellInput(bad, L"=Abs(1,2)", kOrigin, &hint, false));
    // The compiler's own error has to come through the entry parser unchanged, with the value left
    // empty.
    EXPECT_EQ(g_errorState.code, kErrTooManyArguments);
    EXPECT_EQ(bad.type, kValueEmpty);
}

}  // namespace
