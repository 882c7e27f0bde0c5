// The formula and task compiler: turns a formula text (a cell entry after its
// "=", a defined name, a validation formula, a reference text) or a task text
// into ByteCode.
//
// A recursive-descent parser over the tokens of the FormulaLexer that emits
// postfix code as it goes (operands first, then the operator); there is no
// syntax tree. Precedence, loosest first, every binary level left-associative:
//   1 comparison  = > < >= <= <>
//   2 concatenation  &
//   3 additive  + -
//   4 multiplicative  * /
//   5 power  ^            (2^3^2 is 64)
//   6 percent  postfix %  (2^50% is 2^0.5)
//   7 sign  prefix + -    (-2^2 is 4)
//   8 primary
// If is compiled with jumps so that only the chosen branch runs; its Call
// carries the argument count plus kLazyIfCountOffset.
//
// Task text is a list of statements: assignments (an unknown name followed by
// "=" declares a variable), task runs, calls of task functions (their result
// is dropped with Pop), if/elsif/else/end, while/do/end and
// for/to/step/end. In task text "'" starts a comment, except in the first
// token after if, elsif, while, to, step, the "=" of an assignment or a for,
// and the "(" and list separators of a statement-level call, where it opens a
// quoted sheet name.
//
// The first error ends the compilation: every parsing step returns at once
// while an error is pending. A failed compilation releases the StringPool
// references its String tokens took and leaves those tokens holding -1, so the
// caller can free the partial buffer (or even finish it) without leaks or
// double releases.
#pragma once
#include <cstdint>

#include "formula/bytecode_builder.h"
#include "model/cell_ref.h"
#include "model/cell_value.h"
#include "model/growable_array.h"

// Formula texts are kept to what the formula text rebuilder can show again:
// at most this many characters, the leading "=" included...
constexpr int32_t kMaxFormulaTextLength = 999;
// ...and at most this many tokens, the closing End included.
constexpr int32_t kMaxFormulaTokens = 500;
// Nesting of parentheses, calls, signs and statements; deeper text gives
// error 22 instead of running the parser out of stack. Every level of a
// formula holds a token of its own, so the token limit is the nesting limit:
// whatever nests within 500 tokens compiles, as the formula text shows it.
constexpr int32_t kMaxCompileDepth = kMaxFormulaTokens;

// What the compiler asks of the running task's variables (the lexer finds
// them through g_formulaNameHooks.findTaskVariable).
struct TaskCompileHooks {
    // Declares a variable in the table that is current while compiling and
    // takes over `name` (a private-heap text). Returns the variable's index,
    // or -1 with the error set. Null: task text cannot declare variables
    // (an assignment to an unknown name gives error 29).
    int32_t (*declareTaskVariable)(wchar_t* name);
};
extern TaskCompileHooks g_taskCompileHooks;

class FormulaLexer;

class FormulaCompiler {
public:
    // Compiles the text (one leading "=" is skipped) at a position into the
    // builder: one expression, or in task mode a statement list. Returns -1 on
    // success, otherwise the offset of the token at which the first error was
    // found, counted in characters from the start of the text after the "=";
    // the error is the pending ErrorCode. In task mode the regional decimal
    // and list separators are "." and "," for the duration of the call.
    static int32_t Compile(const wchar_t* text, ByteCodeBuilder& builder, const CellPosition& position,
                           bool taskMode);

private:
    FormulaCompiler(FormulaLexer& lexer, ByteCodeBuilder& builder, bool taskMode);
    ~FormulaCompiler() = default;
    FormulaCompiler(const FormulaCompiler&) = delete;
    FormulaCompiler& operator=(const FormulaCompiler&) = delete;

    // Token reading.
    bool Next(bool skipComments = true);
    int32_t Kind() const;
    bool IsBuiltin(int32_t id) const;
    bool Fail(ErrorCode code);
    bool Enter();
    void Leave() { --depth_; }

    // Emission, with the token budget of formula mode.
    bool CountToken();
    void EmitOperator(uint8_t opcode);
    void EmitToken(uint8_t opcode, const void* operand, int32_t size);
    int32_t EmitJump(uint8_t opcode);
    void EmitVariableJump(uint8_t opcode, int32_t variable);
    void EmitString(const wchar_t* text);
    void Patch(int32_t tokenStart, int32_t target);
    void ReleaseStrings();

    // Expressions.
    void ParseExpression();
    void ParseBinary(int level);
    void ParsePercent();
    void ParseSign();
    void ParsePrimary();
    void ParseSheetReference();
    void ParseCall(int32_t id, bool statementLevel);
    void ParseLazyIf();
    bool TrueFalseCall();

    // Statements.
    void ParseStatementList();
    void ParseStatement();
    void ParseAssignment(int32_t variable);
    bool DeclareCurrentIdentifier(int32_t* variable);
    void ParseIf();
    void ParseWhile();
    void ParseFor();

    struct StringToken {
        int32_t offset;  // of the String token in the builder
        int32_t index;   // the StringPool entry it holds
    };

    FormulaLexer& lexer_;
    ByteCodeBuilder& builder_;
    bool taskMode_;
    int32_t depth_ = 0;
    int32_t tokenCount_ = 0;
    GrowableArray<StringToken> strings_;  // every StringPool reference taken
};

// Compiles a formula text at a position into a Formula value with a new
// FormulaNode {cached value Empty, the position, the FormulaPool index,
// flags 0} that is not yet in the RecalculationChain. False, with the error
// pending and the value Empty, when the text does not compile. Suits the
// formula-entry hook of ParseCellInput.
bool CompileToFormulaValue(CellValue& value, const CellPosition& position, const wchar_t* text);

// Makes ParseCellInput compile "=" entries with CompileToFormulaValue (part
// of the program's start-up; calling it again is harmless).
void InstallFormulaCompiler();
