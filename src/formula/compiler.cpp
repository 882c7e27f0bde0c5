/*
 * Compiles formula or task text in a single pass of recursive descent. Each parse method starts on
 * the lexer's current token, emits operands before their operators into the caller's builder and
 * leaves the lexer on the token that follows. Errors travel through the global error state: once
 * one is pending, Next reads no further and the emitters write nothing, so the state must be clear
 * when Compile is called. Jumps are emitted with offset 0 and patched when their target is known.
 * String references are noted on the way, so that a failed compilation can return them.
 * CompileToFormulaValue wraps all this for a cell and moves the result into the formula pool.
 */
#include "formula/compiler.h"

#include <cstring>
#include <cwchar>
#include <cwctype>

#include "formula/builtin_table.h"
#include "formula/lexer.h"
#include "formula/recalc_chain.h"
#include "model/cell_input.h"
#include "model/locale_settings.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"

// While this hook is null, tasks cannot create variables, and assigning to an unknown identifier
// fails with kErrUnknownName.
TaskCompileHooks g_taskCompileHooks = {nullptr};

namespace {

// The binary levels, loosest first; BinaryOpcode gives the opcode of the
// current token at a level, 0 when it is no operator of that level.
enum BinaryLevel : int {
    // ParseBinary climbs by adding 1 and takes whatever lies above kLevelPower as an operand, so
    // the values must stay consecutive with the power level last.
    kLevelComparison = 1,
    kLevelConcatenation,
    kLevelAdditive,
    kLevelMultiplicative,
    kLevelPower,
};

// The result 0 can mean "no operator here" because it is the value of kOpEnd, which no binary
// operator uses.
uint8_t BinaryOpcode(int level, int32_t kind) {
    switch (level) {
        case kLevelComparison:
            switch (kind) {
                case kTokenEqual: return kOpEq;
                case kTokenGreater: return kOpGt;
                case kTokenLess: return kOpLt;
                case kTokenGreaterEqual: return kOpGe;
                case kTokenLessEqual: return kOpLe;
                case kTokenNotEqual: return kOpNe;
                default: return 0;
            }
        case kLevelConcatenation: return kind == kTokenConcat ? kOpConcat : 0;
        case kLevelAdditive: return kind == kTokenPlus ? kOpAdd : kind == kTokenMinus ? kOpSub : 0;
        case kLevelMultiplicative: return kind == kTokenMultiply ? kOpMul : kind == kTokenDivide ? kOpDiv : 0;
        case kLevelPower: return kind == kTokenPower ? kOpPower : 0;
        default: return 0;
    }
}

// Jump and JumpIfFalse are 3 bytes, ForTest and ForNext 5, a Call 4.
constexpr int32_t kJumpSize = 3;
constexpr int32_t kForSize = 5;
// ParseLazyIf aims jumps past a Call it has not written yet, so this must equal the opcode byte
// plus the operand length of a Call.
constexpr int32_t kCallSize = 4;

// The regional separators that task text does not use: "." and "," stand for
// the decimal and the list separator whatever the locale, and are put back
// when the compilation ends.
class TaskSeparators {
public:
    explicit TaskSeparators(bool active) : active_(active) {
        if (!active_) return;
        decimal_ = g_locale.decimalSeparator;
        list_ = g_locale.listSeparator;
        g_locale.decimalSeparator = L'.';
        g_locale.listSeparator = L',';
    }
    // Being a destructor, this restores the user's separators on each way out of Compile, failures
    // included.
    ~TaskSeparators() {
        if (!active_) return;
        g_locale.decimalSeparator = decimal_;
        g_locale.listSeparator = list_;
    }
    TaskSeparators(const TaskSeparators&) = delete;
    TaskSeparators& operator=(const TaskSeparators&) = delete;

private:
    bool active_;
    wchar_t decimal_ = L'.';
    wchar_t list_ = L',';
};

}  // namespace

// --- The entry point ------------------------------------------------------------------

int32_t FormulaCompiler::Compile(const wchar_t* text, ByteCodeBuilder& builder, const CellPosition& position,
                                 bool taskMode) {
    if (!text) text = kEmptyString;
    if (*text == L'=') ++text;
    // The limit counts the terminating zero but not the leading "=", which has been skipped. Task
    // text has no length limit here.
    if (!taskMode && std::wcslen(text) + 1 > static_cast<size_t>(kMaxFormulaTextLength)) {
        SetError(kErrFormulaTooComplex);
        return 0;
    }
    // Declared before the lexer, so the separators are in force before it exists and until after
    // it is gone.
    TaskSeparators separators(taskMode);
    FormulaLexer lexer(text, position, taskMode);
    FormulaCompiler compiler(lexer, builder, taskMode);

    if (compiler.Next(true)) {
        if (taskMode)
            compiler.ParseStatementList();
        else
            compiler.ParseExpression();
        // Text left over after a complete expression, as in "1 2", is an error. In a task this
        // also catches a stray "end" or "else", at which ParseStatementList stops without
        // complaint.
        if (!ErrorPending() && compiler.Kind() != kTokenEnd) SetError(kErrUnexpectedToken);
    }
    // Success is -1; any other result, 0 included, is a failure and gives a text position. A spent
    // builder is noticed here too, because it sets the same error state.
    if (!ErrorPending()) return -1;
    compiler.ReleaseStrings();
    return lexer.TokenOffset();
}

FormulaCompiler::FormulaCompiler(FormulaLexer& lexer, ByteCodeBuilder& builder, bool taskMode)
    : lexer_(lexer), builder_(builder), taskMode_(taskMode) {}

// --- Tokens and errors ----------------------------------------------------------------

bool FormulaCompiler::Next(bool skipComments) {
    // Not reading on after an error keeps the lexer at the offending token, whose offset Compile
    // returns.
    if (ErrorPending()) return false;
    return lexer_.NextToken(skipComments) == kErrNone;
}

int32_t FormulaCompiler::Kind() const { return lexer_.kind; }

bool FormulaCompiler::IsBuiltin(int32_t id) const {
    // An index means something different for each kind of identifier, so comparing it alone could
    // match a variable or a name with the same number.
    return lexer_.kind == kTokenIdentifier && lexer_.identifierKind == kIdentifierBuiltin && lexer_.index == id;
}

bool FormulaCompiler::Fail(ErrorCode code) {
    SetError(code);
    return false;
}

bool FormulaCompiler::Enter() {
    if (ErrorPending()) return false;
    // The limit bounds the native stack, since nested parentheses, signs and statements recurse.
    // "((1))" reaches depth 3: the whole expression and one for each pair. A refused Enter does
    // not raise the depth, so Leave must follow only a successful one.
    if (depth_ >= kMaxCompileDepth) return Fail(kErrFormulaTooComplex);
    ++depth_;
    return true;
}

// --- Emission -------------------------------------------------------------------------

bool FormulaCompiler::CountToken() {
    // The emitters of this class come through here, so parse methods need not check for errors
    // after each one. Only formulas are counted.
    if (ErrorPending()) return false;
    // A formula must fit the text rebuilder's token table, its End included.
    if (!taskMode_ && ++tokenCount_ + 1 > kMaxFormulaTokens) return Fail(kErrFormulaTooComplex);
    return true;
}

void FormulaCompiler::EmitOperator(uint8_t opcode) {
    if (CountToken()) builder_.EmitOperator(opcode);
}

void FormulaCompiler::EmitToken(uint8_t opcode, const void* operand, int32_t size) {
    if (CountToken()) builder_.EmitToken(opcode, operand, size);
}

int32_t FormulaCompiler::EmitJump(uint8_t opcode) {
    // The start is taken before the token is written, because PatchJump needs the opcode's
    // position. After an error nothing is written and the returned position is meaningless, which
    // Patch allows for.
    int32_t start = builder_.Length();
    int16_t offset = 0;
    EmitToken(opcode, &offset, 2);
    return start;
}

void FormulaCompiler::EmitVariableJump(uint8_t opcode, int32_t variable) {
    uint8_t operand[4];
    uint16_t index = static_cast<uint16_t>(variable);
    std::memcpy(operand, &index, 2);
    // These two bytes are the jump offset, which ParseFor patches once the loop body is compiled.
    std::memset(operand + 2, 0, 2);
    EmitToken(opcode, operand, 4);
}

void FormulaCompiler::EmitString(const wchar_t* text) {
    if (!CountToken()) return;
    int32_t start = builder_.Length();
    builder_.EmitString(text);
    if (builder_.Failed() || !builder_.Buffer() || start + 1 + 4 > builder_.Length()) return;
    int32_t index;
    // EmitString of the builder returns nothing, so the new index is read back from the token. It
    // may lie unaligned, hence the copy.
    std::memcpy(&index, builder_.Buffer() + start + 1, 4);
    if (index < 0) return;
    // Keep note of the reference so that a failed compilation can give it back.
    if (strings_.Add(StringToken{start, index}) < 0) {
        g_stringPool->Release(index);
        // With no note of it, ReleaseStrings could not find this reference, so it is returned now
        // and the token is set to -1, which holds none.
        int32_t none = -1;
        builder_.WriteAt(start + 1, &none, 4);
    }
}

void FormulaCompiler::Patch(int32_t tokenStart, int32_t target) {
    // After an error the jump may never have been written, and its noted start could point at
    // nothing or past the end.
    if (ErrorPending()) return;
    builder_.PatchJump(tokenStart, target);
}

void FormulaCompiler::ReleaseStrings() {
    int32_t none = -1;
    // Each token has a note and a reference of its own, so a text used twice in a formula is
    // released twice.
    for (const StringToken& token : strings_) {
        if (g_stringPool) g_stringPool->Release(token.index);
        // The token stays in a partial buffer; it must not be released twice.
        if (!builder_.Failed() && builder_.Buffer() && token.offset + 1 + 4 <= builder_.Length())
            builder_.WriteAt(token.offset + 1, &none, 4);
    }
    strings_.SetSize(0);
}

// --- Expressions ----------------------------------------------------------------------

void FormulaCompiler::ParseExpression() {
    if (!Enter()) return;
    ParseBinary(kLevelComparison);
    Leave();
}

// One left-associative level: operand {operator operand}, each operator
// emitted after its right operand.
void FormulaCompiler::ParseBinary(int level) {
    if (level > kLevelPower) {
        ParsePercent();
        return;
    }
    // Parsing the operand one level higher finishes tighter operators first: "1+2*3" emits 1, 2,
    // 3, Mul, Add.
    ParseBinary(level + 1);
    while (!ErrorPending()) {
        uint8_t opcode = BinaryOpcode(level, Kind());
        if (opcode == 0 || !Next()) return;
        // The right operand also starts one level higher, so an equal operator is left to this
        // loop. "2^3^2" therefore emits 2, 3, Power, 2, Power and means (2^3)^2, which is 64.
        ParseBinary(level + 1);
        EmitOperator(opcode);
    }
}

void FormulaCompiler::ParsePercent() {
    // Signs bind tighter than percent, and percent tighter than power. "-2^2" thus emits 2,
    // Negate, 2, Power and gives 4, not -4.
    ParseSign();
    while (!ErrorPending() && Kind() == kTokenPercent) {
        EmitOperator(kOpPercent);
        if (!Next()) return;
    }
}

void FormulaCompiler::ParseSign() {
    if (ErrorPending()) return;
    if (Kind() != kTokenPlus && Kind() != kTokenMinus) {
        ParsePrimary();
        return;
    }
    // A row of signs recurses once for each sign without passing through ParseExpression, so it
    // has to be counted against the depth limit here.
    if (!Enter()) return;
    uint8_t opcode = Kind() == kTokenPlus ? kOpPlus : kOpNegate;
    if (Next()) {
        ParseSign();
        // Emitted after the recursion, so the innermost sign is applied first: "-+1" gives 1,
        // Plus, Negate.
        EmitOperator(opcode);
    }
    Leave();
}

// A logical literal that is followed by "(" is the built-in True or False.
bool FormulaCompiler::TrueFalseCall() {
    // This looks ahead in the raw text without reading a token, so when no "(" follows, the lexer
    // still stands on the literal.
    const wchar_t* p = lexer_.cursor;
    while (*p && std::iswspace(*p)) ++p;
    if (*p != L'(') return false;
    int id = FindBuiltinByName(lexer_.tokenStart, static_cast<int>(lexer_.cursor - lexer_.tokenStart));
    if (id < 0) return false;
    ParseCall(id, false);
    // True means the call form was handled, even if ParseCall failed; the caller then stops and
    // the pending error speaks for itself.
    return true;
}

void FormulaCompiler::ParsePrimary() {
    if (ErrorPending()) return;
    // Operands are emitted before Next, which puts the following token into the same lexer fields.
    switch (Kind()) {
        case kTokenEnd:
            Fail(kErrUnexpectedEnd);
            return;
        case kTokenNumber: {
            double number = lexer_.number;
            EmitToken(kOpNumber, &number, 8);
            Next();
            return;
        }
        case kTokenLogical: {
            if (TrueFalseCall()) return;
            uint8_t value = lexer_.integer ? 1 : 0;
            EmitToken(kOpBool, &value, 1);
            Next();
            return;
        }
        case kTokenDateTime: {
            double serial = lexer_.number;
            EmitToken(kOpDate, &serial, 8);
            Next();
            return;
        }
        case kTokenError: {
            uint16_t code = static_cast<uint16_t>(lexer_.integer & 0xFF);
            EmitToken(kOpError, &code, 2);
            Next();
            return;
        }
        case kTokenString:
            EmitString(lexer_.text);
            Next();
            return;
        case kTokenCellRef: {
            CellRef cell = lexer_.cell;
            EmitToken(kOpCellRef, &cell, sizeof cell);
            Next();
            return;
        }
        case kTokenRangeRef: {
            CellRange range = lexer_.range;
            EmitToken(kOpAreaRef, &range, sizeof range);
            Next();
            return;
        }
        case kTokenOpenParen:
            if (!Next()) return;
            ParseExpression();
            if (ErrorPending()) return;
            if (Kind() != kTokenCloseParen) {
                Fail(kErrCloseParenMissing);
                return;
            }
            Next();
            // Paren comes after the whole inner expression: "(1+2)*3" emits 1, 2, Add, Paren, 3,
            // Mul.
            EmitOperator(kOpParen);
            return;
        case kTokenCloseParen:
            // A ")" where an operand should start, as in "(1+)" or after a trailing list separator
            // in a call.
            Fail(kErrRedundantParen);
            return;
        case kTokenUnknownIdentifier:
            Fail(kErrUnknownName);
            return;
        case kTokenIdentifier:
            break;
        default:
            Fail(kErrUnexpectedToken);
            return;
    }

    int32_t index = lexer_.index;
    switch (lexer_.identifierKind) {
        case kIdentifierBuiltin:
            // Hidden actions and task functions do not exist for formulas.
            if (!taskMode_ && index >= kFirstHiddenAction) {
                Fail(kErrUnknownName);
            } else if (index == kBuiltinIf) {
                ParseLazyIf();
            } else {
                ParseCall(index, false);
            }
            return;
        case kIdentifierDefinedName: {
            // The token stores 16 bits; a larger index would be cut down and silently name another
            // entry.
            if (index < 0 || index > UINT16_MAX) {
                Fail(kErrFormulaTooComplex);
                return;
            }
            uint16_t name = static_cast<uint16_t>(index);
            EmitToken(kOpName, &name, 2);
            Next();
            return;
        }
        case kIdentifierTaskVariable: {
            if (!taskMode_ || index < 0 || index > UINT16_MAX) {
                Fail(kErrUnexpectedToken);
                return;
            }
            uint16_t variable = static_cast<uint16_t>(index);
            EmitToken(kOpLoadVar, &variable, 2);
            Next();
            return;
        }
        case kIdentifierSheetPrefix:
            ParseSheetReference();
            return;
        default:  // a task
            Fail(kErrUnexpectedToken);
            return;
    }
}

void FormulaCompiler::ParseSheetReference() {
    uint8_t operand[12] = {};
    // Book and sheets belong to the prefix token and must be saved before Next moves on to the "!"
    // and the reference.
    operand[1] = lexer_.book;
    operand[2] = lexer_.firstSheet;
    operand[3] = lexer_.lastSheet;
    if (!Next()) return;
    if (Kind() != kTokenBang) {
        Fail(kErrBangExpected);
        return;
    }
    if (!Next()) return;
    if (Kind() == kTokenCellRef) {
        operand[0] = kValueCellRef3D;
        std::memcpy(operand + 4, &lexer_.cell, sizeof(CellRef));  // four unused bytes stay 0
        EmitToken(kOpCellRef3D, operand, 12);
    } else if (Kind() == kTokenRangeRef) {
        operand[0] = kValueAreaRef3D;
        std::memcpy(operand + 4, &lexer_.range, sizeof(CellRange));
        EmitToken(kOpAreaRef3D, operand, 12);
    } else {
        Fail(kErrReferenceAfterBang);
        return;
    }
    Next();
}

// name ( [expression {, expression}] ). At statement level the reads after
// "(" and after each list separator keep "'" for quoted sheet names.
void FormulaCompiler::ParseCall(int32_t id, bool statementLevel) {
    uint8_t minArgs = 0, maxArgs = 0;
    BuiltinArgumentLimits(static_cast<uint16_t>(id), &minArgs, &maxArgs);
    int32_t count = 0;
    if (!Next()) return;
    // The lexer stands on the function name on entry, so a name without "(" fails here, even for a
    // function that takes no arguments.
    if (Kind() != kTokenOpenParen) {
        Fail(kErrOpenParenMissing);
        return;
    }
    if (!Next(!statementLevel)) return;
    // An empty list such as "Now()" keeps the count at 0. Asking ParseExpression for an operand
    // here would report the ")" as redundant.
    if (Kind() != kTokenCloseParen) {
        ParseExpression();
        ++count;
        while (!ErrorPending() && Kind() == kTokenListSeparator) {
            if (!Next(!statementLevel)) break;
            ParseExpression();
            ++count;
        }
    }
    if (ErrorPending()) return;
    // The count is checked before the closing parenthesis, so with both wrong the user hears about
    // the arguments.
    if (count < minArgs) {
        Fail(kErrFewArguments);
    } else if (count > maxArgs) {
        Fail(kErrTooManyArguments);
    } else if (Kind() != kTokenCloseParen) {
        Fail(kErrCloseParenMissing);
    } else if (Next()) {
        uint8_t operand[3];
        uint16_t entry = static_cast<uint16_t>(id);
        std::memcpy(operand, &entry, 2);
        // The count has passed maxArgs, which is itself a byte, so the cast loses nothing.
        operand[2] = static_cast<uint8_t>(count);
        EmitToken(kOpCall, operand, 3);
    }
}

// If(c, a[, b]) with jumps, so that only the chosen branch runs:
//   c  JumpIfFalse J1  a  Jump J2  [b  Jump +3]  Call {If, count + 10}
// J1 lands after J2; J2 lands after the Call. A false two-argument If runs
// into the Call, whose handler gives FALSE.
void FormulaCompiler::ParseLazyIf() {
    uint8_t minArgs = 2, maxArgs = 3;
    BuiltinArgumentLimits(kBuiltinIf, &minArgs, &maxArgs);
    int32_t count = 0;
    int32_t j1 = -1, j2 = -1;
    if (!Next()) return;
    if (Kind() != kTokenOpenParen) {
        Fail(kErrOpenParenMissing);
        return;
    }
    if (!Next()) return;
    if (Kind() != kTokenCloseParen) {
        ParseExpression();
        count = 1;
        // Written before it is known whether a second argument follows; If with a condition alone
        // is refused by the count check below.
        j1 = EmitJump(kOpJumpIfFalse);
        while (!ErrorPending() && Kind() == kTokenListSeparator) {
            if (!Next()) break;
            ParseExpression();
            // With If(TRUE,1,2) the Bool is at 0, J1 at 2, the first Number at 5 and J2 at 14. J1
            // is aimed at 17, where the second value will start, and J2 provisionally at 21, past
            // a Call at 17.
            if (count == 1) {
                j2 = EmitJump(kOpJump);
                Patch(j1, j2 + kJumpSize);
                Patch(j2, j2 + kJumpSize + kCallSize);  // moved below when a third value comes
            } else if (count == 2) {
                int32_t skip = EmitJump(kOpJump);
                int32_t afterCall = skip + kJumpSize + kCallSize;
                Patch(skip, afterCall);
                Patch(j2, afterCall);
            }
            ++count;
        }
    }
    if (ErrorPending()) return;
    if (count < minArgs) {
        Fail(kErrFewArguments);
    } else if (count > maxArgs) {
        Fail(kErrTooManyArguments);
    } else if (Kind() != kTokenCloseParen) {
        Fail(kErrCloseParenMissing);
    } else if (Next()) {
        uint8_t operand[3];
        uint16_t entry = kBuiltinIf;
        std::memcpy(operand, &entry, 2);
        // The bias marks the form with jumps: two arguments are stored as 12, three as 13.
        operand[2] = static_cast<uint8_t>(count + kLazyIfCountOffset);
        EmitToken(kOpCall, operand, 3);
    }
}

// --- Statements -----------------------------------------------------------------------

void FormulaCompiler::ParseStatementList() {
    while (!ErrorPending()) {
        int32_t kind = Kind();
        // The closing keyword is left for the caller, which knows whether it fits. An empty body
        // is therefore allowed. ParseStatement has to read a token or set an error, otherwise this
        // loop would not end.
        if (kind == kTokenEnd || kind == kTokenElse || kind == kTokenEndKeyword || kind == kTokenElsif) return;
        ParseStatement();
    }
}

void FormulaCompiler::ParseStatement() {
    if (!Enter()) return;
    int32_t kind = Kind();
    // The If of a statement may arrive as a keyword or as the built-in function's name; at the
    // start of a statement both mean the block form.
    if (kind == kTokenIf || IsBuiltin(kBuiltinIf)) {
        ParseIf();
    } else if (kind == kTokenWhile) {
        ParseWhile();
    } else if (kind == kTokenFor) {
        ParseFor();
    } else if (kind == kTokenEnd) {
        Fail(kErrUnexpectedEnd);
    } else if (kind == kTokenUnknownIdentifier) {
        int32_t variable;
        if (DeclareCurrentIdentifier(&variable)) ParseAssignment(variable);
    } else if (kind == kTokenIdentifier) {
        int32_t index = lexer_.index;
        switch (lexer_.identifierKind) {
            case kIdentifierTaskVariable:
                ParseAssignment(index);
                break;
            case kIdentifierTask: {
                if (index < 0 || index > UINT16_MAX) {
                    Fail(kErrFormulaTooComplex);
                    break;
                }
                uint16_t task = static_cast<uint16_t>(index);
                EmitToken(kOpRunTask, &task, 2);
                Next();
                break;
            }
            case kIdentifierBuiltin:
                // Worksheet functions are refused as statements; only entries from
                // kFirstHiddenAction on may stand alone.
                if (index >= kFirstHiddenAction) {
                    ParseCall(index, true);
                    // A Call leaves its result on the value stack. Dropping it keeps the stack
                    // level, which an enclosing for loop relies on, since its limit and step lie
                    // there.
                    EmitOperator(kOpPop);
                } else {
                    Fail(kErrUnexpectedToken);
                }
                break;
            default:
                Fail(kErrUnexpectedToken);
                break;
        }
    } else {
        Fail(kErrUnexpectedToken);
    }
    Leave();
}

// The current token is an unknown identifier. Followed by "=" it is declared
// as a variable and read again, so that the caller sees the variable; the
// "=" is read again after it. Without "=" it is an unknown name.
bool FormulaCompiler::DeclareCurrentIdentifier(int32_t* variable) {
    // Position and length are saved now, because Next moves both pointers on to the following
    // token.
    const wchar_t* start = lexer_.tokenStart;
    size_t length = static_cast<size_t>(lexer_.cursor - lexer_.tokenStart);
    if (!Next()) return false;
    if (Kind() != kTokenEqual || !g_taskCompileHooks.declareTaskVariable) return Fail(kErrUnknownName);
    // The name in the task text has no terminating zero of its own, so the hook gets a copy.
    auto* name = static_cast<wchar_t*>(WorkbookAlloc((length + 1) * sizeof(wchar_t)));
    if (!name) return Fail(kErrOutOfMemory);
    std::memcpy(name, start, length * sizeof(wchar_t));
    name[length] = 0;
    if (g_taskCompileHooks.declareTaskVariable(name) < 0) {
        // An error set by the hook itself is kept; out of memory is only the fallback.
        if (!ErrorPending()) SetError(kErrOutOfMemory);
        return false;
    }
    lexer_.cursor = start;
    if (!Next()) return false;
    // The name must now resolve to a variable. If the lexer still sees something else, going on
    // would use an index from the wrong table.
    if (Kind() != kTokenIdentifier || lexer_.identifierKind != kIdentifierTaskVariable) return Fail(kErrUnknownName);
    *variable = lexer_.index;
    return true;
}

// variable = expression: StoreVar.
void FormulaCompiler::ParseAssignment(int32_t variable) {
    if (variable < 0 || variable > UINT16_MAX) {
        Fail(kErrFormulaTooComplex);
        return;
    }
    if (!Next()) return;
    if (Kind() != kTokenEqual) {
        Fail(kErrUnexpectedToken);
        return;
    }
    if (!Next(false)) return;
    ParseExpression();
    uint16_t index = static_cast<uint16_t>(variable);
    // Stored after the value has been computed, so "x = x + 1" reads the old x: LoadVar, Number,
    // Add, StoreVar.
    EmitToken(kOpStoreVar, &index, 2);
}

// if c1 [then] s1 {elsif c2 [then] s2} [else s3] end
//   c1 JumpIfFalse s1 Jump | c2 JumpIfFalse s2 Jump | s3
// Each JumpIfFalse lands after its branch's exit Jump; each exit Jump lands on
// the next branch's exit Jump, the last one at the end, so the exits form a
// chain that ends after the statement.
void FormulaCompiler::ParseIf() {
    int32_t test = -1;   // JumpIfFalse of the current branch
    int32_t exit = -1;   // exit Jump of the previous branch
    bool hasElse = false;
    bool more = true;
    while (more && !ErrorPending()) {
        // Reads past the "if" or "elsif" that began this round.
        if (!Next(false)) return;
        ParseExpression();
        test = EmitJump(kOpJumpIfFalse);
        if (Kind() == kTokenThen && !Next()) return;
        ParseStatementList();
        if (ErrorPending()) return;
        more = Kind() == kTokenElsif;
        if (more || Kind() == kTokenElse) {
            int32_t branchExit = builder_.Length();
            // The false path must skip the exit Jump that is about to be written. In "if TRUE then
            // x = 1 else x = 2 end" the test is at 2 and the exit Jump at 17, so the test goes to
            // 20.
            Patch(test, branchExit + kJumpSize);
            // Must run while `exit` still holds the previous branch's Jump, as it is replaced just
            // below.
            if (exit >= 0) Patch(exit, branchExit);
            EmitJump(kOpJump);
            exit = branchExit;
            test = -1;
        }
    }
    if (ErrorPending()) return;
    if (Kind() == kTokenElse) {
        hasElse = true;
        if (!Next()) return;
        ParseStatementList();
        if (ErrorPending()) return;
        // An exit Jump exists whenever "else" is reached, since the loop writes one before
        // leaving. In the example above it goes from 17 to 32.
        Patch(exit, builder_.Length());
    }
    if (Kind() != kTokenEndKeyword) {
        Fail(kErrUnexpectedToken);
        return;
    }
    // The last branch has no exit Jump when there is no "else": its body runs straight on, and its
    // failed test lands on the same place.
    if (!hasElse) {
        Patch(test, builder_.Length());
        if (exit >= 0) Patch(exit, builder_.Length());
    }
    Next();
}

// while c [do] s end
//   c JumpIfFalse s Jump(back to c)
void FormulaCompiler::ParseWhile() {
    if (!Next(false)) return;
    // Taken before the condition is emitted, so that each pass evaluates it again.
    int32_t loopStart = builder_.Length();
    ParseExpression();
    int32_t test = EmitJump(kOpJumpIfFalse);
    if (Kind() == kTokenDo && !Next()) return;
    ParseStatementList();
    if (ErrorPending()) return;
    if (Kind() != kTokenEndKeyword) {
        Fail(kErrUnexpectedToken);
        return;
    }
    int32_t back = builder_.Length();
    // Leaving means skipping the backward Jump. In "while x do x = 0 end" the test is at 3 and
    // that Jump at 18, so the test goes to 21 and the Jump back to 0 with offset -22.
    Patch(test, back + kJumpSize);
    EmitJump(kOpJump);
    Patch(back, loopStart);
    Next();
}

// for v = a to b [step c] s end
//   a StoreVar v  b c|1.0  ForTest v  s  ForNext v
// The limit and the step stay on the value stack for the whole loop; ForNext
// leads back to ForTest, which leaves the loop to just after ForNext.
void FormulaCompiler::ParseFor() {
    if (!Next()) return;
    int32_t variable = -1;
    if (Kind() == kTokenIdentifier && lexer_.identifierKind == kIdentifierTaskVariable) {
        variable = lexer_.index;
    } else if (Kind() == kTokenUnknownIdentifier) {
        // On success the lexer stands on the newly declared variable, just as for one that was
        // already known.
        if (!DeclareCurrentIdentifier(&variable)) return;
    } else {
        Fail(kErrUnexpectedToken);
        return;
    }
    if (variable < 0 || variable > UINT16_MAX) {
        Fail(kErrFormulaTooComplex);
        return;
    }
    if (!Next()) return;
    if (Kind() != kTokenEqual) {
        Fail(kErrUnexpectedToken);
        return;
    }
    if (!Next(false)) return;
    ParseExpression();
    if (ErrorPending()) return;
    if (Kind() != kTokenTo) {
        Fail(kErrUnexpectedToken);
        return;
    }
    uint16_t index = static_cast<uint16_t>(variable);
    // The start value is stored before the limit is compiled, so in "for i = 1 to i + 5" the limit
    // reads the new i and becomes 6.
    EmitToken(kOpStoreVar, &index, 2);
    if (!Next(false)) return;
    ParseExpression();
    if (ErrorPending()) return;
    if (Kind() == kTokenStep) {
        if (!Next(false)) return;
        ParseExpression();
    } else {
        // Without "step" a 1 is pushed all the same, because the loop tokens expect both a limit
        // and a step on the stack.
        double one = 1.0;
        EmitToken(kOpNumber, &one, 8);
    }
    int32_t test = builder_.Length();
    EmitVariableJump(kOpForTest, variable);
    ParseStatementList();
    if (ErrorPending()) return;
    if (Kind() != kTokenEndKeyword) {
        Fail(kErrUnexpectedToken);
        return;
    }
    int32_t next = builder_.Length();
    EmitVariableJump(kOpForNext, variable);
    // Both offsets count from the token's own start. For "for i = 1 to 3 end" ForTest is at 30 and
    // ForNext at 35, which gives -5 here and +10 for the exit to 40.
    Patch(next, test);
    Patch(test, next + kForSize);
    Next();
}

// --- Formula values -------------------------------------------------------------------

bool CompileToFormulaValue(CellValue& value, const CellPosition& position, const wchar_t* text) {
    // The value stays empty on each failing path below.
    value.SetEmpty();
    ByteCodeBuilder builder;
    if (FormulaCompiler::Compile(text, builder, position, false) != -1) {
        // Compile has already returned the strings, and this builder does not own references, so
        // only memory is freed here.
        builder.FreeBuffer();
        return false;
    }
    ByteCode* code = builder.Finish();
    // The tokens were copied into the block by Finish, so the buffer can go even though the
    // strings live on.
    builder.FreeBuffer();
    if (!code) {
        // Finish reports no error for an empty builder, and a false result without an error would
        // tell the caller nothing.
        if (!ErrorPending()) SetError(kErrUnexpectedEnd);
        return false;
    }
    int32_t index = g_formulaPool ? g_formulaPool->Add(code, static_cast<int32_t>(code->TotalSize()), 1) : -1;
    if (index < 0) {
        if (!ErrorPending()) SetError(kErrOutOfMemory);
        ByteCode::Free(code);  // gives back the strings its tokens hold
        return false;
    }
    // ByteCode::Free would be wrong at this point: it would release strings that the pool's copy
    // still uses.
    WorkbookFree(code);  // the pool holds the copy, and with it the strings
    FormulaNode* node = FormulaNode::Create(index, position);
    if (!node) {
        // By now the code belongs to the pool entry, so it is given back through its index and not
        // through the block.
        ReleaseFormulaCode(index);
        return false;
    }
    value.SetFormula(node);
    return true;
}

// Cell input reaches the compiler through this hook, so it has to be installed before formulas are
// entered.
void InstallFormulaCompiler() { g_cellInputHooks.compileFormula = CompileToFormulaValue; }
