/*
 * Checks that a compiled formula block turns back into the text a user would type, as seen from a
 * given cell. Most tests write postfix tokens by hand through small emit helpers, and the
 * fixture's Text finishes the block, builds its text and frees it. Later tests put a block behind
 * formula cells, or compile typed text and rebuild it with RoundTrip. Sheet names, defined names,
 * separators and the pending error are program state outside the block, so each test sets them up
 * before building and the fixture resets the program around it.
 */
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "bytecode_test_util.h"
#include "formula/builtin_table.h"
#include "formula/bytecode_builder.h"
#include "formula/compiler.h"
#include "formula/defined_names.h"
#include "formula/formula_text.h"
#include "formula/recalc_chain.h"
#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/external_books.h"
#include "model/locale_settings.h"
#include "model/ref_counted_pool.h"
#include "model/workbook.h"
#include "test_support.h"

namespace {

// Positions are zero-based with the row first, so B2 is row 1, column 1.
constexpr CellPosition kA1{0, 0, 0};
constexpr CellPosition kB2{1, 1, 0};
constexpr CellPosition kC3{2, 2, 0};

// A reference as the lexer stores it: relative parts as offsets from the
// formula's cell.
CellRef RelativeRef(int32_t row, int32_t column, const CellPosition& base, bool rowRelative = true,
                    bool columnRelative = true) {
    // Starts from the absolute address and converts each requested part against the base cell. For
    // A1 with base B2 the row and the column each become an offset of -1, while a part left
    // absolute keeps its own number.
    CellRef ref{static_cast<uint16_t>(row), static_cast<uint16_t>(column)};
    if (columnRelative) ref.MakeColumnRelative(base.column);
    if (rowRelative) ref.MakeRowRelative(base.row);
    return ref;
}

void EmitCellRef(ByteCodeBuilder& b, CellRef ref) { b.EmitToken(kOpCellRef, &ref, 4); }

void EmitAreaRef(ByteCodeBuilder& b, CellRef first, CellRef last) {
    // The operand is the two 4-byte corners back to back, first corner first.
    uint8_t operand[8];
    std::memcpy(operand, &first, 4);
    std::memcpy(operand + 4, &last, 4);
    b.EmitToken(kOpAreaRef, operand, 8);
}

// Both 3D opcodes use the same 12-byte operand: a value kind, the book index, the first and last
// sheet index, then two 4-byte references. Book 0 is the workbook itself. For a single cell the
// last four bytes stay zero, and one sheet is written as first equal to last.
void Emit3D(ByteCodeBuilder& b, uint8_t opcode, uint8_t book, uint8_t first, uint8_t last, CellRef a,
            CellRef z = CellRef{0, 0}) {
    uint8_t operand[12] = {};
    operand[0] = opcode == kOpCellRef3D ? kValueCellRef3D : kValueAreaRef3D;
    operand[1] = book;
    operand[2] = first;
    operand[3] = last;
    std::memcpy(operand + 4, &a, 4);
    if (opcode == kOpAreaRef3D) std::memcpy(operand + 8, &z, 4);
    b.EmitToken(opcode, operand, 12);
}

void EmitError(ByteCodeBuilder& b, uint16_t code) { b.EmitToken(kOpError, &code, 2); }
void EmitName(ByteCodeBuilder& b, uint16_t index) { b.EmitToken(kOpName, &index, 2); }
void EmitDate(ByteCodeBuilder& b, double serial) { b.EmitToken(kOpDate, &serial, 8); }

// Emits a Jump or JumpIfFalse with a zero offset; returns its start.
int32_t EmitJump(ByteCodeBuilder& b, uint8_t opcode) {
    // The start must be taken before the token is written, because PatchJump later finds the jump
    // by it.
    int32_t start = b.Length();
    int16_t zero = 0;
    b.EmitToken(opcode, &zero, 2);
    return start;
}

// If(c, a[, z]) in the form the compiler gives it: condition, JumpIfFalse,
// first value, Jump, [third value, Jump of offset 3,] Call {37, count + 10}.
void EmitLazyIf(ByteCodeBuilder& b, const std::function<void()>& condition, const std::function<void()>& first,
                const std::function<void()>* third) {
    // The order of these calls is the layout of the block, so each callback must emit exactly one
    // value and nothing else. The count in the Call is raised by 10, giving 12 or 13 for two or
    // three arguments, which sets this form apart from a plain call to If.
    condition();
    int32_t j1 = EmitJump(b, kOpJumpIfFalse);
    first();
    int32_t j2 = EmitJump(b, kOpJump);
    // A false condition lands here, past the first value and the Jump that ends it: on the third
    // value if there is one, otherwise directly on the Call.
    b.PatchJump(j1, b.Length());
    if (third) {
        (*third)();
        int16_t three = 3;
        b.EmitToken(kOpJump, &three, 2);
        // At this point the block ends where the Call will start. The Call takes 4 bytes, an
        // opcode, a two-byte function index and a count, so the target is known before it is
        // written.
        b.PatchJump(j2, b.Length() + 4);  // just after the Call
        b.EmitCall(kBuiltinIf, 3 + kLazyIfCountOffset);
    } else {
        b.PatchJump(j2, b.Length() + 4);
        b.EmitCall(kBuiltinIf, 2 + kLazyIfCountOffset);
    }
}

// Gives each test a fresh workbook with the sheets "Sheet 1", "Sheet 2" and "Sheet 3" at indexes 0
// to 2. The tests rely on these indexes, and on the space in the names, which makes a prefix need
// quotes.
class FormulaTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        book = new Workbook;
        ASSERT_TRUE(book->InitNew(1));
        ASSERT_TRUE(book->RenameSheet(0, L"Sheet 1"));
        ASSERT_NE(book->AddSheet(L"Sheet 2"), nullptr);
        ASSERT_NE(book->AddSheet(L"Sheet 3"), nullptr);
    }
    void TearDown() override {
        // Teardown runs in the reverse order of SetUp: the workbook goes first, then the program
        // state it was created under.
        delete book;
        ResetProgramState();
    }

    // The text of the block that `emit` writes, shown at `position`.
    std::wstring Text(const std::function<void(ByteCodeBuilder&)>& emit, CellPosition position = kA1) {
        // The result of Build is not checked here. A failed build shows up as an empty string,
        // which the limit tests compare against.
        ByteCodeBuilder b;
        emit(b);
        ByteCode* code = b.Finish();
        EXPECT_NE(code, nullptr);
        wchar_t out[kFormulaTextCapacity];
        // Filling the buffer with question marks makes characters that Build did not write visible
        // in a failed comparison, instead of leaving them to whatever the stack held.
        std::wmemset(out, L'?', kFormulaTextCapacity);
        FormulaTextBuilder::Build(code, position, out);
        ByteCode::Free(code);
        return out;
    }

    Workbook* book = nullptr;
};

// --- Operators and precedence ----------------------------------------------------

TEST_F(FormulaTextTest, OperatorsRebuildWithTheParenthesesThatWereTyped) {
    // Tokens are in postfix order, operands before their operator. Typed parentheses are a token
    // of their own, placed after the expression they enclose, so grouping comes from kOpParen. In
    // the first case 1, 2, Add gives 1+2, Paren wraps it to (1+2), and 3, Mul completes (1+2)*3.
    struct Case {
        std::function<void(ByteCodeBuilder&)> emit;
        const wchar_t* text;
    } cases[] = {
        {[](ByteCodeBuilder& b) {
             b.EmitNumber(1); b.EmitNumber(2); b.EmitOperator(kOpAdd); b.EmitOperator(kOpParen);
             b.EmitNumber(3); b.EmitOperator(kOpMul);
         }, L"=(1+2)*3"},
        {[](ByteCodeBuilder& b) {
             b.EmitNumber(1); b.EmitNumber(2); b.EmitNumber(3); b.EmitOperator(kOpMul); b.EmitOperator(kOpAdd);
         }, L"=1+2*3"},
        {[](ByteCodeBuilder& b) {  // the sign binds tighter than ^
             b.EmitNumber(2); b.EmitOperator(kOpNegate); b.EmitNumber(2); b.EmitOperator(kOpPower);
         }, L"=-2^2"},
        {[](ByteCodeBuilder& b) {
             b.EmitNumber(1); b.EmitNumber(2); b.EmitOperator(kOpSub); b.EmitNumber(3); b.EmitOperator(kOpSub);
         }, L"=1-2-3"},
        {[](ByteCodeBuilder& b) {
             b.EmitNumber(1); b.EmitNumber(2); b.EmitNumber(3); b.EmitOperator(kOpSub); b.EmitOperator(kOpParen);
             b.EmitOperator(kOpSub);
         }, L"=1-(2-3)"},
        {[](ByteCodeBuilder& b) {
             b.EmitNumber(2); b.EmitNumber(50); b.EmitOperator(kOpPercent); b.EmitOperator(kOpPower);
         }, L"=2^50%"},
        {[](ByteCodeBuilder& b) {
             b.EmitNumber(5); b.EmitOperator(kOpNegate); b.EmitOperator(kOpPercent); b.EmitOperator(kOpPercent);
         }, L"=-5%%"},
        {[](ByteCodeBuilder& b) {
             b.EmitNumber(1); b.EmitOperator(kOpNegate); b.EmitOperator(kOpPlus); b.EmitOperator(kOpNegate);
         }, L"=-+-1"},
        {[](ByteCodeBuilder& b) {
             b.EmitNumber(2); b.EmitNumber(3); b.EmitOperator(kOpNegate); b.EmitOperator(kOpPower);
         }, L"=2^-3"},
        {[](ByteCodeBuilder& b) {
             b.EmitNumber(1); b.EmitNumber(2); b.EmitOperator(kOpAdd); b.EmitNumber(3); b.EmitOperator(kOpConcat);
         }, L"=1+2&3"},
        {[](ByteCodeBuilder& b) {
             b.EmitNumber(1); b.EmitNumber(2); b.EmitOperator(kOpConcat); b.EmitNumber(3); b.EmitOperator(kOpEq);
         }, L"=1&2=3"},
        {[](ByteCodeBuilder& b) {
             b.EmitNumber(8); b.EmitNumber(4); b.EmitOperator(kOpDiv); b.EmitNumber(2); b.EmitOperator(kOpMul);
         }, L"=8/4*2"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.emit), c.text);
    // Building valid blocks must not leave an error behind, even when the texts themselves match.
    EXPECT_FALSE(ErrorPending());
}

TEST_F(FormulaTextTest, EveryComparisonHasItsOperatorText) {
    struct Case {
        uint8_t opcode;
        const wchar_t* text;
    } cases[] = {
        {kOpEq, L"=1=2"}, {kOpLt, L"=1<2"}, {kOpGt, L"=1>2"},
        {kOpLe, L"=1<=2"}, {kOpGe, L"=1>=2"}, {kOpNe, L"=1<>2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text([&](ByteCodeBuilder& b) { b.EmitNumber(1); b.EmitNumber(2); b.EmitOperator(c.opcode); }),
                  c.text);
    // Comparisons chain to the left.
    EXPECT_EQ(Text([](ByteCodeBuilder& b) {
                  b.EmitNumber(1); b.EmitNumber(2); b.EmitOperator(kOpLt); b.EmitNumber(3); b.EmitOperator(kOpNe);
              }),
              L"=1<2<>3");
}

// --- Constants ---------------------------------------------------------------------

TEST_F(FormulaTextTest, ConstantsShowTheirPlainText) {
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { b.EmitNumber(1.5); }), L"=1.5");
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { b.EmitNumber(1e20); }), L"=1e20");
    // The minus belongs to the literal here. It is one token, unlike the Negate operator used in
    // the operator cases.
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { b.EmitInt(-42); }), L"=-42");
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { b.EmitBool(true); }), L"=true");
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { b.EmitBool(false); }), L"=false");
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { EmitError(b, kCellErrorNA); }), L"=!!NA");
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { EmitError(b, kCellErrorDiv0); }), L"=!!Div0");
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { EmitDate(b, 36526); }), L"=1/1/00");  // 2000-01-01
    // A serial counts days, so 0.75 is 18 hours into a day. With no whole days it is shown as a
    // time without a date.
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { EmitDate(b, 0.75); }), L"=18:00:00");
}

TEST_F(FormulaTextTest, StringsAreQuotedWithInnerQuotesDoubled) {
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { b.EmitString(L"a\"b"); }), L"=\"a\"\"b\"");
    // A single quote character becomes four: it is doubled, then enclosed in an opening and a
    // closing quote.
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { b.EmitString(L"\""); }), L"=\"\"\"\"");
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { b.EmitString(L""); }), L"=\"\"");
    // Index -1 stands for the empty string and must show the same text as an empty string that was
    // emitted normally.
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { b.EmitStringIndex(-1); }), L"=\"\"");
    EXPECT_EQ(Text([](ByteCodeBuilder& b) {
                  b.EmitString(L"x"); b.EmitString(L"y"); b.EmitOperator(kOpConcat);
              }),
              L"=\"x\"&\"y\"");
}

TEST_F(FormulaTextTest, NumbersAndArgumentsFollowTheRegionalSeparators) {
    LocaleSource source;
    // The two separators must differ, as they do here. With a comma for both, 1,5 could be read as
    // one number or as two arguments.
    source.decimal = L",";
    source.list = L";";
    LocaleSettings::Apply(source);
    auto sum = [](ByteCodeBuilder& b) { b.EmitNumber(1.5); b.EmitNumber(2.25); b.EmitCall(kBuiltinSum, 2); };
    EXPECT_EQ(Text(sum), L"=Sum(1,5;2,25)");
    // The lazy form joins its arguments across jump tokens, so it is checked separately from the
    // ordinary call above.
    EXPECT_EQ(Text([](ByteCodeBuilder& b) {
                  EmitLazyIf(
                      b, [&] { b.EmitBool(true); }, [&] { b.EmitNumber(0.5); }, nullptr);
              }),
              L"=If(true;0,5)");
}

// --- Calls and the lazily compiled If -----------------------------------------------

TEST_F(FormulaTextTest, CallsShowTheirNameAndArguments) {
    EXPECT_EQ(Text([](ByteCodeBuilder& b) {
                  // The call takes as many finished operands as its count says. After the Add
                  // there are two, 1 and 2+3, and Sum with count 2 joins them.
                  b.EmitNumber(1); b.EmitNumber(2); b.EmitNumber(3); b.EmitOperator(kOpAdd);
                  b.EmitCall(kBuiltinSum, 2);
              }),
              L"=Sum(1,2+3)");
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { b.EmitCall(14, 0); }), L"=Pi()");
    EXPECT_EQ(Text([](ByteCodeBuilder& b) {
                  // Index 14 is Pi and index 0 is Abs, as the expected text shows. Negate applies
                  // to the finished call Pi(), and Abs then wraps the result as its only argument.
                  b.EmitCall(14, 0); b.EmitOperator(kOpNegate); b.EmitCall(0, 1); b.EmitNumber(2);
                  b.EmitCall(kBuiltinSum, 2); b.EmitNumber(1); b.EmitOperator(kOpAdd);
              }),
              L"=Sum(Abs(-Pi()),2)+1");
}

TEST_F(FormulaTextTest, LazyIfRebuildsWithTwoAndThreeArguments) {
    // This reference has no relative flags, so it shows as $A$1 whatever the position.
    auto condition = [](ByteCodeBuilder& b) {
        EmitCellRef(b, CellRef{0, 0});
        b.EmitNumber(1);
        b.EmitOperator(kOpGt);
    };
    EXPECT_EQ(Text([&](ByteCodeBuilder& b) {
                  EmitLazyIf(
                      b, [&] { condition(b); }, [&] { b.EmitString(L"big"); }, nullptr);
              }),
              L"=If($A$1>1,\"big\")");
    EXPECT_EQ(Text([&](ByteCodeBuilder& b) {
                  // The third value needs a named std::function because EmitLazyIf takes it by
                  // pointer, with null meaning that there are only two arguments.
                  std::function<void()> third = [&] { b.EmitNumber(3); b.EmitNumber(4); b.EmitOperator(kOpMul); };
                  EmitLazyIf(
                      b, [&] { condition(b); }, [&] { b.EmitNumber(2); }, &third);
              }),
              L"=If($A$1>1,2,3*4)");
    // Nested: If(true, If(false, 1, 2), 3) + 1.
    EXPECT_EQ(Text([&](ByteCodeBuilder& b) {
                  // The inner If sits where the outer one expects its first value, so jumps lie
                  // inside jumps. The Add after the outer Call checks that the finished If is then
                  // treated as a single operand.
                  std::function<void()> two = [&] { b.EmitNumber(2); };
                  std::function<void()> three = [&] { b.EmitNumber(3); };
                  EmitLazyIf(
                      b, [&] { b.EmitBool(true); },
                      [&] { EmitLazyIf(b, [&] { b.EmitBool(false); }, [&] { b.EmitNumber(1); }, &two); }, &three);
                  b.EmitNumber(1);
                  b.EmitOperator(kOpAdd);
              }),
              L"=If(true,If(false,1,2),3)+1");
}

TEST_F(FormulaTextTest, IfCalledWithoutJumpsShowsItsOwnCount) {
    EXPECT_EQ(Text([](ByteCodeBuilder& b) {
                  // Here the arguments are emitted one after another with no jumps, and the count
                  // of 3 is the real one without the added 10.
                  b.EmitBool(true); b.EmitNumber(1); b.EmitNumber(2); b.EmitCall(kBuiltinIf, 3);
              }),
              L"=If(true,1,2)");
}

// --- References ----------------------------------------------------------------------

TEST_F(FormulaTextTest, RelativeReferencesAreShownFromThePosition) {
    // A1 typed in B2 is stored as one row up and one column left.
    auto a1FromB2 = [](ByteCodeBuilder& b) { EmitCellRef(b, RelativeRef(0, 0, kB2)); };
    EXPECT_EQ(Text(a1FromB2, kB2), L"=A1");
    // The stored offsets are one up and one left, so the same block seen from C3 points at B2.
    EXPECT_EQ(Text(a1FromB2, kC3), L"=B2");

    struct Case {
        bool rowRelative, columnRelative;
        const wchar_t* atB2;
        const wchar_t* atC3;
    } cases[] = {
        {false, false, L"=$D$5", L"=$D$5"},
        {true, false, L"=$D5", L"=$D6"},
        {false, true, L"=D$5", L"=E$5"},
    };
    // The cell is D5, row 4 and column 3. Moving the view from B2 to C3 adds one to a relative
    // part only: the row becomes 6 in the second case and the column becomes E in the third.
    for (const Case& c : cases) {
        auto emit = [&](ByteCodeBuilder& b) { EmitCellRef(b, RelativeRef(4, 3, kB2, c.rowRelative, c.columnRelative)); };
        EXPECT_EQ(Text(emit, kB2), c.atB2);
        EXPECT_EQ(Text(emit, kC3), c.atC3);
    }
}

TEST_F(FormulaTextTest, AreasShowBothCornersEachWithItsOwnFlags) {
    auto area = [](ByteCodeBuilder& b) {
        // The second corner is row 9, column 2 with only the column relative. From C3 it therefore
        // moves from C to D while the row stays $10, and the first corner moves in both
        // directions.
        EmitAreaRef(b, RelativeRef(0, 0, kB2), RelativeRef(9, 2, kB2, false, true));
    };
    EXPECT_EQ(Text(area, kB2), L"=A1:C$10");
    EXPECT_EQ(Text(area, kC3), L"=B2:D$10");
    // A single cell written as a range stays a range.
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { EmitAreaRef(b, CellRef{0, 0}, CellRef{0, 0}); }), L"=$A$1:$A$1");
}

TEST_F(FormulaTextTest, RelativeColumnsWrapAroundTheSheet) {
    constexpr CellPosition kIV1{0, 255, 0};
    // Column A seen from IV: offset 1 modulo 256.
    auto emit = [](ByteCodeBuilder& b) { EmitCellRef(b, RelativeRef(0, 0, CellPosition{0, 255, 0})); };
    EXPECT_EQ(Text(emit, kIV1), L"=A1");
    // The last cell of the sheet: 65535 and 255 are zero-based, so they show as row 65536 and
    // column IV.
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { EmitCellRef(b, CellRef{65535, 255}); }), L"=$IV$65536");
}

TEST_F(FormulaTextTest, DestroyedReferencesShowTheReferenceError) {
    // One zeroed buffer, as long as the largest operand, serves all four opcodes, and
    // GetOperandLength picks how much of it is written. The 3D forms show the bare error too,
    // without a sheet prefix.
    uint8_t operand[12] = {};
    for (uint8_t opcode : {kOpBadRef, kOpBadArea, kOpBadRef3D, kOpBadArea3D})
        EXPECT_EQ(Text([&](ByteCodeBuilder& b) { b.EmitToken(opcode, operand, GetOperandLength(opcode)); }),
                  L"=!!Ref");
}

// --- Sheet prefixes ------------------------------------------------------------------

TEST_F(FormulaTextTest, SheetPrefixesAreQuotedOnlyWhenANameNeedsIt) {
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { Emit3D(b, kOpCellRef3D, 0, 0, 2, CellRef{0, 0}); }),
              L"='Sheet 1:Sheet 3'!$A$1");
    // From here on only sheet 0 keeps a name with a space, so the same tokens need quotes or not
    // depending on which sheets they span.
    ASSERT_TRUE(book->RenameSheet(1, L"Data"));
    ASSERT_TRUE(book->RenameSheet(2, L"More_2"));
    // The reference after a prefix follows the position like any other: A1 stored from B2 shows as
    // B2 from C3.
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { Emit3D(b, kOpCellRef3D, 0, 1, 1, RelativeRef(0, 0, kB2)); }, kC3),
              L"=Data!B2");
    EXPECT_EQ(Text([](ByteCodeBuilder& b) {
                  Emit3D(b, kOpAreaRef3D, 0, 1, 2, CellRef{0, 0}, CellRef{1, 1});
              }),
              L"=Data:More_2!$A$1:$B$2");
    // One name that needs quotes puts both inside one pair.
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { Emit3D(b, kOpCellRef3D, 0, 0, 1, CellRef{0, 0}); }),
              L"='Sheet 1:Data'!$A$1");
    // Names the lexer would read as something else.
    for (const wchar_t* name : {L"A1", L"Sum", L"2024", L"true"}) {
        ASSERT_TRUE(book->RenameSheet(1, name));
        EXPECT_EQ(Text([](ByteCodeBuilder& b) { Emit3D(b, kOpCellRef3D, 0, 1, 1, CellRef{0, 0}); }),
                  L"='" + std::wstring(name) + L"'!$A$1");
    }
    // An apostrophe inside a quoted name is doubled, as the lexer reads it.
    ASSERT_TRUE(book->RenameSheet(1, L"Bob's"));
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { Emit3D(b, kOpCellRef3D, 0, 1, 1, CellRef{0, 0}); }),
              L"='Bob''s'!$A$1");
}

TEST_F(FormulaTextTest, MissingSheetsShowAsErrRefInsideThePrefix) {
    // The workbook has sheets 0 to 2, so index 7 does not exist.
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { Emit3D(b, kOpCellRef3D, 0, 7, 7, CellRef{0, 0}); }), L"=ErrRef!$A$1");
    // Only the missing end of a span is replaced. The quotes are there because Sheet 2 contains a
    // space; ErrRef alone needs none.
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { Emit3D(b, kOpCellRef3D, 0, 1, 9, CellRef{0, 0}); }),
              L"='Sheet 2:ErrRef'!$A$1");
    // A book that is not linked.
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { Emit3D(b, kOpCellRef3D, 5, 0, 0, CellRef{0, 0}); }), L"=ErrRef!$A$1");
}

TEST_F(FormulaTextTest, LinkedBooksShowFolderAndFileName) {
    // The test keeps using this pointer after AddBook, so the folder set further down must reach
    // the same object that the workbook holds.
    auto* linked = new ExternalBook;
    std::wcscpy(linked->fileName, L"Prices.vlm");
    for (const wchar_t* name : {L"Jan", L"Feb 2"}) {
        auto* sheet = new ExternalSheet;
        std::wcscpy(sheet->name, name);
        ASSERT_GE(linked->AddSheet(sheet), 0);
    }
    // The references below use book index 1, so any other result has to stop the test here.
    ASSERT_EQ(book->externalBooks.AddBook(linked), 1);
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { Emit3D(b, kOpCellRef3D, 1, 0, 0, CellRef{0, 0}); }),
              L"=[Prices.vlm]Jan!$A$1");
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { Emit3D(b, kOpCellRef3D, 1, 0, 1, CellRef{0, 0}); }),
              L"='[Prices.vlm]Jan:Feb 2'!$A$1");
    // The linked book has sheets 0 and 1 only. With index 3 the file name is still shown, and
    // ErrRef takes the place of the sheet alone.
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { Emit3D(b, kOpCellRef3D, 1, 3, 3, CellRef{0, 0}); }),
              L"=[Prices.vlm]ErrRef!$A$1");
    // Brackets around the file name need no quotes by themselves, as the texts above show, but a
    // folder path puts the whole prefix inside them.
    std::wcscpy(linked->folder, L"C:\\data\\");
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { Emit3D(b, kOpCellRef3D, 1, 0, 0, CellRef{0, 0}); }),
              L"='C:\\data\\[Prices.vlm]Jan'!$A$1");
}

// --- Names and unknown tokens -------------------------------------------------------

TEST_F(FormulaTextTest, NamesShowTheirText) {
    // The names have no definition, since only their text is needed. The returned indexes are
    // asserted because the tokens below refer to names by index.
    ASSERT_EQ(book->definedNames->SetDefinition(L"TaxRate", nullptr), 0);
    ASSERT_EQ(book->definedNames->SetDefinition(L"Total", nullptr), 1);
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { EmitName(b, 1); EmitName(b, 0); b.EmitOperator(kOpMul); }),
              L"=Total*TaxRate");
    // Only indexes 0 and 1 exist, so index 2 has no name to show.
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { EmitName(b, 2); }), L"=!!Err");
}

TEST_F(FormulaTextTest, TokensWithoutFormulaTextShowAsUnknown) {
    // The small integer token does not show its value, unlike the number and int tokens.
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { b.EmitSmallInt(7); }), L"=!!Err");
    // Pop has no text form and spoils the whole formula: the 1 before it does not appear in the
    // result.
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { b.EmitNumber(1); b.EmitOperator(kOpPop); }), L"=!!Err");
    uint16_t variable = 0;
    EXPECT_EQ(Text([&](ByteCodeBuilder& b) {
                  // An unknown token still counts as one operand, so the Add after it finds both
                  // of its sides.
                  b.EmitToken(kOpLoadVar, &variable, 2); b.EmitNumber(1); b.EmitOperator(kOpAdd);
              }),
              L"=!!Err+1");
    // A hidden action has no name.
    EXPECT_EQ(Text([](ByteCodeBuilder& b) { b.EmitNumber(1); b.EmitCall(kActActivateSheet, 1); }), L"=!!Err(1)");
}

// --- Damaged blocks ------------------------------------------------------------------

TEST_F(FormulaTextTest, DamagedBlocksStayInsideTheirBytes) {
    wchar_t out[kFormulaTextCapacity];
    // Each case is a token stream that the builder would not produce. A missing operand is shown
    // as !!Err in its place, while an invalid or cut-off token replaces the entire text, even when
    // a valid token came before it. In the call case the bytes 3, 0 are the index of Sum and the 2
    // is its count, which gives two !!Err arguments.
    struct Case {
        std::vector<uint8_t> tokens;  // End included
        const wchar_t* text;
    } cases[] = {
        {{kOpAdd, 0}, L"=!!Err+!!Err"},                // operands missing
        {{kOpNumber, 1, 2, 3, 0}, L"=!!Err"},         // operand runs into the End byte
        {{200, 0}, L"=!!Err"},                        // invalid opcode
        {{kOpBool, 1, 201, 5, 5, 0}, L"=!!Err"},      // invalid opcode after a token
        {{kOpCall, 3, 0, 2, 0}, L"=Sum(!!Err,!!Err)"}, // arguments missing
        {{0}, L"=!!Err"},                             // no tokens at all
    };
    for (const Case& c : cases) {
        // The block is assembled by hand as a 4-byte token length, End byte included, followed by
        // the tokens. The cast below reads these bytes as a ByteCode, so the layout here has to
        // follow that type.
        std::vector<uint8_t> bytes;
        uint32_t length = static_cast<uint32_t>(c.tokens.size());
        AppendBytes(bytes, &length, 4);
        AppendBytes(bytes, c.tokens.data(), c.tokens.size());
        GuardedBytes guarded(bytes);
        // Build reports success for damaged tokens, because it still yields a text. It returns
        // false for a null block, and then leaves an empty string in the buffer.
        EXPECT_TRUE(FormulaTextBuilder::Build(reinterpret_cast<const ByteCode*>(guarded.data()), kA1, out));
        EXPECT_STREQ(out, c.text);
    }
    EXPECT_FALSE(FormulaTextBuilder::Build(nullptr, kA1, out));
    EXPECT_STREQ(out, L"");
    EXPECT_FALSE(ErrorPending());
}

// --- Limits ------------------------------------------------------------------------

TEST_F(FormulaTextTest, TextOfExactly999CharactersFitsAndOneMoreSetsError22) {
    // "=" and two quotes around the string.
    std::wstring fits(996, L'x');
    EXPECT_EQ(Text([&](ByteCodeBuilder& b) { b.EmitString(fits.c_str()); }), L"=\"" + fits + L"\"");
    // This has to be checked before the next build, which sets the error on purpose.
    EXPECT_FALSE(ErrorPending());

    // One more character makes 1 + 2 + 997 = 1000. The text is then dropped completely, not cut
    // short.
    std::wstring tooLong(997, L'x');
    EXPECT_EQ(Text([&](ByteCodeBuilder& b) { b.EmitString(tooLong.c_str()); }), L"");
    EXPECT_EQ(g_errorState.code, kErrFormulaTooComplex);
}

TEST_F(FormulaTextTest, MoreThan500TokensSetError22) {
    // Produces 1+1+... with the given number of ones. That takes ones plus ones - 1 tokens, and
    // one more with the Paren.
    auto sumOfOnes = [](ByteCodeBuilder& b, int ones, bool paren) {
        b.EmitNumber(1);
        for (int i = 1; i < ones; ++i) {
            b.EmitNumber(1);
            b.EmitOperator(kOpAdd);
        }
        if (paren) b.EmitOperator(kOpParen);
    };
    // 250 ones, 249 additions and the Paren: 500 tokens.
    std::wstring text = Text([&](ByteCodeBuilder& b) { sumOfOnes(b, 250, true); });
    // The equals sign, two parentheses, 250 digits and 249 plus signs make 502 characters, far
    // below the length limit, so this case tests the token limit alone.
    EXPECT_EQ(text.size(), 1u + 2 + 250 + 249);
    EXPECT_EQ(text.substr(0, 5), L"=(1+1");
    EXPECT_FALSE(ErrorPending());

    // 251 ones and 250 additions are 501 tokens, one too many even without the Paren.
    EXPECT_EQ(Text([&](ByteCodeBuilder& b) { sumOfOnes(b, 251, false); }), L"");
    EXPECT_EQ(g_errorState.code, kErrFormulaTooComplex);
}

TEST_F(FormulaTextTest, DeepParenthesesRebuild) {
    // One number and 498 Paren tokens make 499 tokens, and the text has 1 + 498 + 1 + 498 = 998
    // characters, so both counts stay just inside their limits.
    std::wstring expected = L"=" + std::wstring(498, L'(') + L"1" + std::wstring(498, L')');
    EXPECT_EQ(Text([](ByteCodeBuilder& b) {
                  b.EmitNumber(1);
                  for (int i = 0; i < 498; ++i) b.EmitOperator(kOpParen);
              }),
              expected);
}

// --- Formula cells -------------------------------------------------------------------

// A formula value on a FormulaPool entry of the block, at the position.
CellValue FormulaValue(const std::function<void(ByteCodeBuilder&)>& emit, CellPosition position) {
    ByteCodeBuilder b;
    emit(b);
    ByteCode* code = b.Finish();
    int32_t index = g_formulaPool->Add(code, static_cast<int32_t>(code->TotalSize()), 1);
    // The cell is used after this block is freed, so from here on the value depends only on the
    // pool entry. The position is kept in the FormulaNode, not in the block, which lets cells
    // share an entry and still show different references.
    WorkbookFree(code);
    CellValue value{};
    value.SetFormula(FormulaNode::Create(index, position));
    return value;
}

TEST_F(FormulaTextTest, FormulaValuesShowTheirTextAtTheirOwnCell) {
    Cell cell;
    cell.value = FormulaValue(
        [](ByteCodeBuilder& b) {
            EmitCellRef(b, RelativeRef(0, 0, kB2));
            b.EmitNumber(2);
            b.EmitOperator(kOpMul);
        },
        kB2);
    wchar_t text[64];
    CellValue::ToText(cell.value, text, 64);
    EXPECT_STREQ(text, L"=A1*2");
    wchar_t nodeText[kFormulaTextCapacity];
    EXPECT_TRUE(cell.value.GetFormula()->GetFormulaText(nodeText));
    EXPECT_STREQ(nodeText, L"=A1*2");

    // The copy at C3 shares the block and shows it from there.
    Cell copy;
    // The 2, 2 are the row and column of C3. The relative reference then shows as B2 although no
    // token has changed.
    Cell::CopyTo(cell, copy, 0, 2, 2, false);
    CellValue::ToText(copy.value, text, 64);
    EXPECT_STREQ(text, L"=B2*2");
    CellValue::ToEditText(copy.value, text, 64);
    EXPECT_STREQ(text, L"=B2*2");

    // A short buffer gets the start of the text.
    CellValue::ToText(copy.value, text, 4);
    EXPECT_STREQ(text, L"=B2");

    // The copy and the original each hold a formula value, so each is released once.
    CellValue::Release(copy.value, false);
    CellValue::Release(cell.value, false);
}

}  // namespace

// --- Round trips through the compiler ----------------------------------------------

namespace {

// The text compiled at the position and rebuilt there; the empty text when
// it does not compile.
std::wstring RoundTrip(const wchar_t* text, CellPosition position) {
    ByteCodeBuilder b;
    // Compile returns -1 on success. The empty string returned otherwise cannot match an expected
    // text, as those start with an equals sign, so a compile failure also fails the comparison.
    if (FormulaCompiler::Compile(text, b, position, false) != -1) return L"";
    ByteCode* code = b.Finish();
    wchar_t out[kFormulaTextCapacity];
    FormulaTextBuilder::Build(code, position, out);
    ByteCode::Free(code);
    return out;
}

TEST_F(FormulaTextTest, CompiledFormulasRebuildAsTyped) {
    // The formulas below need these names to exist: the sheets are now Sheet 1, Data, Sheet 3 and
    // Bob's, and TaxRate is defined without a value.
    ASSERT_TRUE(book->RenameSheet(1, L"Data"));
    ASSERT_NE(book->AddSheet(L"Bob's"), nullptr);
    ASSERT_EQ(book->definedNames->SetDefinition(L"TaxRate", nullptr), 0);
    const wchar_t* texts[] = {
        L"=(1+2)*3",
        L"=1+2*3",
        L"=-2^2",
        L"=2^3^2",
        L"=2^50%",
        L"=1-(2-3)",
        L"=1<>2&3",
        L"=A1>=$B$2",
        L"=$A1+A$1",
        L"=Sum(A1:B2,3)",
        L"=If(A1>1,\"big\")",
        L"=If(A1,1,If(B1,2,3))",
        L"=\"say \"\"hi\"\"\"",
        L"=true",
        L"=!!NA",
        L"=!!Ref",
        L"=1/1/00",
        L"=0.5",
        L"=Pi()*TaxRate",
        L"='Sheet 1:Sheet 3'!A1",
        L"=Data!A1:B2",
        L"='Bob''s'!A1",
        L"='Sheet 1'!$A$1+'Data:Sheet 3'!C4",
    };
    // Each text is already in the form the builder writes, so input and output must be identical.
    // The error is cleared every time, so that one failing formula does not also fail the ones
    // after it.
    for (const wchar_t* text : texts) {
        EXPECT_EQ(RoundTrip(text, kB2), text);
        EXPECT_FALSE(ErrorPending()) << Narrow(text);
        ClearError();
    }
    // Names, functions and spacing come back in their own form.
    EXPECT_EQ(RoundTrip(L"= sum( a1 , taxrate )", kB2), L"=Sum(A1,TaxRate)");
    EXPECT_EQ(RoundTrip(L"=data!a1", kB2), L"=Data!A1");
    // Quotes that the sheet name does not need are dropped.
    EXPECT_EQ(RoundTrip(L"='Data'!A1", kB2), L"=Data!A1");
}

TEST_F(FormulaTextTest, CompiledFormulasRebuildUnderOtherSeparators) {
    LocaleSource source;
    source.decimal = L",";
    source.list = L";";
    LocaleSettings::Apply(source);
    // The separators apply to both directions: 1,5 has to compile as one number and come back with
    // its comma, while the semicolon divides the arguments.
    for (const wchar_t* text : {L"=Sum(1,5;2)", L"=If(A1;0,25;3)", L"=If(A1;0,25)"}) {
        EXPECT_EQ(RoundTrip(text, kA1), text);
        ClearError();
    }
}

TEST_F(FormulaTextTest, CompiledReferencesShowFromAnotherCell) {
    ByteCodeBuilder b;
    // The sheets keep their default names in this test, so the compile fails and returns a
    // position, here 8, instead of -1.
    ASSERT_EQ(FormulaCompiler::Compile(L"=A1+$A$1+Data!B1", b, kB2, false), 8);  // no sheet Data here
    ClearError();
    // The same builder is used again, so whatever the failed attempt left in it has to go first.
    // Otherwise those tokens could end up in front of the new formula.
    b.FreeBuffer();
    ASSERT_EQ(FormulaCompiler::Compile(L"=A1+$A$1+'Sheet 2'!B1", b, kB2, false), -1);
    ByteCode* code = b.Finish();
    wchar_t out[kFormulaTextCapacity];
    ASSERT_TRUE(FormulaTextBuilder::Build(code, kC3, out));
    // Compiled at B2 and shown at C3, both relative references move one row and one column, A1 to
    // B2 and B1 to C2, while $A$1 and the sheet prefix stay.
    EXPECT_STREQ(out, L"=B2+$A$1+'Sheet 2'!C2");
    ByteCode::Free(code);
}

}  // namespace
