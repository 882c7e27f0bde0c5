#include <windows.h>

#include <cmath>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "formula/builtin_table.h"
#include "formula/bytecode.h"
#include "formula/bytecode_builder.h"
#include "formula/compiler.h"
#include "formula/defined_names.h"
#include "formula/evaluator_state.h"
#include "formula/interpreter.h"
#include "formula/lexer.h"
#include "formula/recalc_chain.h"
#include "formula/value_stack.h"
#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "tasks/task_table.h"
#include "test_support.h"

namespace {

// --- The open workbook as the lexer and the task runner see it ----------------------

bool SameName(const wchar_t* stored, const wchar_t* name, int32_t length) {
    return stored && std::wcslen(stored) == static_cast<size_t>(length) &&
           _wcsnicmp(stored, name, static_cast<size_t>(length)) == 0;
}

int32_t FindTaskHook(const wchar_t* name, int32_t length) {
    if (!g_workbook || !g_workbook->tasks) return -1;
    for (int32_t i = 0; i < g_workbook->tasks->GetSize(); ++i)
        if (SameName((*g_workbook->tasks)[i].name, name, length)) return i;
    return -1;
}

// Compiles task text in task mode at row 0, column 0 of the active sheet; null
// when it does not compile.
ByteCode* CompileTask(const wchar_t* text) {
    ByteCodeBuilder builder;
    CellPosition at{0, 0, static_cast<uint16_t>(g_workbook->activeSheet->index)};
    if (FormulaCompiler::Compile(text, builder, at, true) != -1) return nullptr;
    return builder.Finish();
}

// The task runner as the tasks part of the program does it: compile with the
// current variable table, run interactively under the task's name.
struct TaskRunLog {
    std::vector<TaskVariableTable*> tables;  // the table current at each run
    std::vector<int32_t> sizesAtStart;
    int32_t runs = 0;
};
TaskRunLog g_taskLog;

void RunTaskHook(int32_t index) {
    if (!g_workbook->tasks || index < 0 || index >= g_workbook->tasks->GetSize()) return;
    Task& task = (*g_workbook->tasks)[index];
    ++g_taskLog.runs;
    g_taskLog.tables.push_back(g_workbook->taskVariables);
    g_taskLog.sizesAtStart.push_back(g_workbook->taskVariables->GetSize());
    ByteCode* code = CompileTask(task.source);
    ByteCode::Run(code, true, task.name);
    ByteCode::Free(code);
}

int g_refreshes = 0;

// --- Showing results ----------------------------------------------------------------

std::string Show(const CellValue& value) {
    char buffer[128];
    switch (value.type) {
        case kValueEmpty: return "empty";
        case kValueLogical: return value.GetInt() ? "TRUE" : "FALSE";
        case kValueError:
            switch (value.GetInt()) {
                case kCellErrorNull: return "#NULL!";
                case kCellErrorDiv0: return "#DIV/0!";
                case kCellErrorValue: return "#VALUE!";
                case kCellErrorRef: return "#REF!";
                case kCellErrorName: return "#NAME?";
                case kCellErrorNum: return "#NUM!";
                case kCellErrorNA: return "#N/A";
                default: std::snprintf(buffer, sizeof buffer, "#%d", value.GetInt()); return buffer;
            }
        case kValueString: return "'" + Narrow(CellValue::GetString(value));
        case kValueNumber: std::snprintf(buffer, sizeof buffer, "%.15g", value.GetDouble()); return buffer;
        case kValueDateTime: std::snprintf(buffer, sizeof buffer, "date %.15g", value.GetDouble()); return buffer;
        case kValueInteger: std::snprintf(buffer, sizeof buffer, "int %d", value.GetInt()); return buffer;
        case kValueCellRef:
            std::snprintf(buffer, sizeof buffer, "ref %d,%d", value.GetCellRef().row, value.GetCellRef().column);
            return buffer;
        case kValueAreaRef: {
            CellRange r = value.GetRange();
            std::snprintf(buffer, sizeof buffer, "area %d,%d:%d,%d", r.firstRow, r.firstCol, r.lastRow, r.lastCol);
            return buffer;
        }
        default: std::snprintf(buffer, sizeof buffer, "type %d", value.type); return buffer;
    }
}

struct TextCase {
    const wchar_t* text;
    const char* expected;
};

// A previous result that failed runs must leave in place.
constexpr double kPrevious = -12345;

// Where formulas are evaluated unless a test says otherwise: C5 of Sheet1.
const CellPosition kC5{4, 2, 0};

class InterpreterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        savedNames_ = g_formulaNameHooks;
        savedTasks_ = g_taskCompileHooks;
        savedInterpreter_ = g_interpreterHooks;
        // Names and variables are found through the workbook's own tables;
        // tasks by the stand-in above.
        g_formulaNameHooks.findTask = FindTaskHook;
        g_interpreterHooks = InterpreterHooks{};
        g_interpreterHooks.runTask = RunTaskHook;
        g_interpreterHooks.refreshView = [] { ++g_refreshes; };
        g_refreshes = 0;
        g_taskLog = TaskRunLog{};
        DrainMessages();

        book = new Workbook;
        ASSERT_TRUE(book->InitNew(3));
        Sheet* s = book->sheets[0];
        SetText(s, 0, 0, L"abc");       // A1
        SetText(s, 1, 0, L"ABC");       // B1
        SetNumber(s, 2, 0, 1);          // C1
        SetText(s, 3, 0, L"1");         // D1
        // E1 stays empty
        Cell logical;
        logical.value.SetLogical(true);
        s->SetCell(5, 0, logical);      // F1 TRUE
        Cell date;
        date.value.SetDateTime(100);
        s->SetCell(6, 0, date);         // G1 a date
        Cell error;
        error.value.SetError(kCellErrorNA);
        s->SetCell(7, 0, error);        // H1 #N/A
        SetNumber(s, 0, 1, 10);         // A2
        SetNumber(s, 1, 1, 7);          // B2
        SetNumber(s, 1, 4, 55);         // B5
        SetNumber(s, 2, 0, 1);          // C1
        SetNumber(book->sheets[1], 0, 0, 20);  // Sheet2!A1
        baselineStrings_ = UsedStrings();
    }
    void TearDown() override {
        CutValueStackBackTo(ValueStackEnd());
        delete book;
        g_formulaNameHooks = savedNames_;
        g_taskCompileHooks = savedTasks_;
        g_interpreterHooks = savedInterpreter_;
        DrainMessages();
        ClearError();
    }

    static void DrainMessages() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    static void PostKey() { ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0)); }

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
    static int32_t UsedStrings() { return UsedStringSlots(); }

    // A node for a block (the FormulaPool takes a copy), with a previous result.
    static FormulaNode* NodeFor(const ByteCode* code, CellPosition at = kC5) {
        int32_t index = g_formulaPool->Add(code, static_cast<int32_t>(code->TotalSize()), 1);
        FormulaNode* node = FormulaNode::Create(index, at);
        node->cachedValue.SetNumber(kPrevious);
        return node;
    }
    // A node for a formula text compiled at `at`.
    static FormulaNode* NodeForText(const wchar_t* text, CellPosition at = kC5) {
        CellValue value{};
        if (!CompileToFormulaValue(value, at, text)) return nullptr;
        FormulaNode* node = value.GetFormula();
        node->cachedValue.SetNumber(kPrevious);
        return node;
    }
    static std::string Result(FormulaNode* node) {
        std::string shown = Show(node->cachedValue);
        FormulaNode::Destroy(node);
        return shown;
    }

    // Evaluates a formula text at a position (dereferencing the result).
    std::string Eval(const wchar_t* text, CellPosition at = kC5, bool dereference = true) {
        FormulaNode* node = NodeForText(text, at);
        if (!node) {
            ClearError();
            return "compile error";
        }
        FormulaNode::Evaluate(node, dereference);
        return Result(node);
    }
    void ExpectCases(const std::vector<TextCase>& cases) {
        for (const TextCase& c : cases) EXPECT_EQ(Eval(c.text), c.expected) << Narrow(c.text);
    }
    // Evaluates the block of a builder at C5.
    std::string EvalCode(ByteCodeBuilder& builder, bool dereference = true) {
        ByteCode* code = builder.Finish();
        FormulaNode* node = NodeFor(code);
        WorkbookFree(code);  // the pool holds the copy, the tokens its references
        FormulaNode::Evaluate(node, dereference);
        return Result(node);
    }
    // Compiles and runs task text; the variables stay for the test to read.
    void RunText(const wchar_t* text, bool interactive = true, const wchar_t* name = L"T") {
        ByteCode* code = CompileTask(text);
        ASSERT_NE(code, nullptr) << Narrow(text) << " error " << g_errorState.code;
        ByteCode::Run(code, interactive, name);
        ByteCode::Free(code);
    }
    std::string Variable(const wchar_t* name) {
        int32_t index = book->taskVariables->Find(name);
        return index < 0 ? "undeclared" : Show((*book->taskVariables)[index].value);
    }
    // Defines a name by compiling its text at a position.
    int32_t DefineName(const wchar_t* name, const wchar_t* text, CellPosition at = kC5) {
        ByteCodeBuilder builder;
        EXPECT_EQ(FormulaCompiler::Compile(text, builder, at, false), -1) << Narrow(text);
        return book->definedNames->SetDefinition(name, builder.Finish());
    }
    int32_t AddTask(const wchar_t* name, const wchar_t* source) {
        Task task;
        task.name = DuplicateText(name);
        task.source = DuplicateText(source);
        return book->tasks->Add(task);
    }
    static wchar_t* DuplicateText(const wchar_t* text) {
        auto* copy = static_cast<wchar_t*>(WorkbookAlloc((std::wcslen(text) + 1) * sizeof(wchar_t)));
        std::wcscpy(copy, text);
        return copy;
    }
    static void ExpectRegistersAtRest() {
        EXPECT_EQ(g_evaluator.runOk, 1);
        EXPECT_EQ(g_evaluator.keepRunning, 1);
        EXPECT_EQ(g_evaluator.nameCallDepth, 0);
        EXPECT_EQ(ValueStackDepth(), 0);
    }

    Workbook* book = nullptr;
    int32_t baselineStrings_ = 0;
    FormulaNameHooks savedNames_{};
    TaskCompileHooks savedTasks_{};
    InterpreterHooks savedInterpreter_{};
};

// --- Operators -------------------------------------------------------------------------

TEST_F(InterpreterTest, ArithmeticPowerPercentAndConcatenation) {
    const std::vector<TextCase> cases = {
        {L"=1+2*3", "7"},
        {L"=-2^2", "4"},
        {L"=2^3^2", "64"},
        {L"=+5-8", "-3"},
        {L"=7/2", "3.5"},
        {L"=1/0", "#DIV/0!"},
        {L"=0^0", "#NUM!"},
        {L"=0^-1", "#DIV/0!"},
        {L"=0^2", "0"},
        {L"=(-8)^0.5", "#NUM!"},  // not finite at the end
        {L"=(-8)^(1/3)", "#NUM!"},
        {L"=2^-1", "0.5"},
        {L"=50%", "0.5"},
        {L"=200%%", "0.02"},
        {L"=4^50%", "2"},
        {L"=Power(2,10)", "1024"},
        {L"=Power(0,-2)", "#DIV/0!"},
        {L"=1E308*10", "#NUM!"},
        {L"=\"3\"+1", "4"},
        {L"=\"abc\"+1", "#VALUE!"},
        {L"=TRUE+TRUE", "2"},
        {L"=E1*3+1", "1"},
        {L"=\"a\"&\"b\"&1.5", "'ab1.5"},
        {L"=A1&E1&TRUE", "'abctrue"},
        {L"=1&2", "'12"},
        {L"=\"x\"&!!Div0", "#DIV/0!"},
    };
    ExpectCases(cases);
    EXPECT_EQ(UsedStrings(), baselineStrings_);
    ExpectRegistersAtRest();
}

// A number that is not finite is #NUM! as it is made, by a function or an
// operator, so the error tests of a formula see what its cell would show.
TEST_F(InterpreterTest, NumbersThatAreNotFiniteAreErrorsAsTheyAreMade) {
    const std::vector<TextCase> cases = {
        {L"=IsError(Sqrt(-1))", "TRUE"},
        {L"=IsError(1E308*10)", "TRUE"},
        {L"=IsError(1E308+1E308)", "TRUE"},
        {L"=IsError((-8)^0.5)", "TRUE"},
        {L"=IsError(-(1E308*10))", "TRUE"},
        {L"=IsError(G1*1E308)", "TRUE"},  // a date-time
        {L"=IsNumber(Ln(0))", "FALSE"},
        {L"=If(IsError(Sqrt(-B2)),0,Sqrt(-B2))", "0"},
        {L"=If(IsError(Sqrt(B2)),0,Sqrt(B2)^2)", "7"},
        {L"=1E308*10<1", "#NUM!"},
        {L"=Sqrt(-1)", "#NUM!"},
        {L"=1E308*10*0", "#NUM!"},
    };
    ExpectCases(cases);
    ExpectRegistersAtRest();
}

// An error operand travels through every operator; Div checks it before the
// divisor, so an error divided by 0 stays that error.
TEST_F(InterpreterTest, ErrorOperandsBecomeTheResult) {
    const std::vector<TextCase> cases = {
        {L"=-!!NA", "#N/A"},
        {L"=!!NA+1", "#N/A"},
        {L"=1-!!Ref", "#REF!"},
        {L"=!!NA/0", "#N/A"},
        {L"=1/!!Num", "#NUM!"},
        {L"=!!Val^2", "#VALUE!"},
        {L"=H1%", "#N/A"},
        {L"=H1*2", "#N/A"},
        // The last one popped (the left operand) wins.
        {L"=!!Div0+!!NA", "#DIV/0!"},
    };
    ExpectCases(cases);
}

TEST_F(InterpreterTest, DateTimeOperandsMakeDateTimeResults) {
    const std::vector<TextCase> cases = {
        {L"=G1+1", "date 101"},
        {L"=1+G1", "date 101"},
        {L"=G1-G1", "date 0"},
        {L"=G1*2", "date 200"},
        {L"=G1/4", "date 25"},
        {L"=-G1", "date -100"},
        {L"=G1^1", "100"},   // Power gives a Number
        {L"=G1*100%", "date 100"},
        {L"=C1+1", "2"},
    };
    ExpectCases(cases);
}

// --- Comparisons ------------------------------------------------------------------------

// The comparison matrix: the right operand's type decides how both are
// compared. A1 "abc", B1 "ABC", C1 1, D1 the text "1", E1 empty, F1 TRUE,
// H1 #N/A.
TEST_F(InterpreterTest, ComparisonMatrixAcrossTypes) {
    const std::vector<TextCase> cases = {
        // Numbers.
        {L"=1<2", "TRUE"}, {L"=2<1", "FALSE"}, {L"=2=2", "TRUE"}, {L"=3>2", "TRUE"},
        {L"=2<=2", "TRUE"}, {L"=2>=3", "FALSE"}, {L"=1<>1", "FALSE"}, {L"=1<>2", "TRUE"},
        // A text that is no number is unequal to a number but cannot be ordered.
        {L"=A1=1", "FALSE"}, {L"=A1<>1", "TRUE"}, {L"=A1<1", "#VALUE!"}, {L"=A1>1", "#VALUE!"},
        {L"=A1<=1", "#VALUE!"}, {L"=A1>=1", "#VALUE!"},
        {L"=D1=C1", "TRUE"},  // right a number: the text 1 is read as a number
        {L"=TRUE=1", "TRUE"},
        // Texts, without regard to case; the left operand by its text.
        {L"=A1=B1", "TRUE"}, {L"=A1<>B1", "FALSE"}, {L"=C1=D1", "TRUE"},
        {L"=\"b\">\"A\"", "TRUE"}, {L"=\"abc\"<\"abd\"", "TRUE"}, {L"=\"ab\"<\"abc\"", "TRUE"},
        {L"=\"_\"<\"a\"", "TRUE"}, {L"=1.5=\"1.5\"", "TRUE"},
        // Logical values.
        {L"=TRUE>FALSE", "TRUE"}, {L"=F1=TRUE", "TRUE"}, {L"=\"TRUE\"=TRUE", "TRUE"}, {L"=1=TRUE", "TRUE"},
        {L"=\"x\"=TRUE", "#VALUE!"},
        // Empty cells are the empty value of the other operand's type.
        {L"=E1=0", "TRUE"}, {L"=E1=FALSE", "TRUE"}, {L"=E1=\"\"", "TRUE"}, {L"=E1=E1", "TRUE"},
        {L"=0=E1", "TRUE"}, {L"=FALSE=E1", "TRUE"}, {L"=\"\"=E1", "TRUE"}, {L"=\"a\"=E1", "FALSE"},
        {L"=5>E1", "TRUE"}, {L"=-5<E1", "TRUE"}, {L"=5<E1", "FALSE"}, {L"=0<E1", "FALSE"},
        {L"=\"a\">E1", "TRUE"}, {L"=\"a\"<E1", "FALSE"}, {L"=\"\"<E1", "FALSE"},
        {L"=TRUE>E1", "TRUE"}, {L"=TRUE<E1", "FALSE"}, {L"=FALSE<E1", "FALSE"}, {L"=TRUE<=E1", "FALSE"},
        {L"=E1<E1", "FALSE"}, {L"=E1>=E1", "TRUE"},
    };
    ExpectCases(cases);
    EXPECT_EQ(UsedStrings(), baselineStrings_);
    ExpectRegistersAtRest();
}

// An error on either side is the result of every comparison, the left one
// when both are errors.
TEST_F(InterpreterTest, AnErrorOperandIsTheResultOfAComparison) {
    const std::vector<TextCase> cases = {
        {L"=!!NA=1", "#N/A"}, {L"=1=!!NA", "#N/A"}, {L"=!!NA<>1", "#N/A"}, {L"=1<>!!NA", "#N/A"},
        {L"=!!Val=1", "#VALUE!"}, {L"=H1<1", "#N/A"}, {L"=H1=\"a\"", "#N/A"}, {L"=\"a\"=!!Div0", "#DIV/0!"},
        {L"=TRUE=!!NA", "#N/A"}, {L"=!!NA=TRUE", "#N/A"}, {L"=!!NA=E1", "#N/A"}, {L"=E1=!!NA", "#N/A"},
        {L"=!!NA=!!Div0", "#N/A"}, {L"=!!Div0>=H1", "#DIV/0!"}, {L"=H1=H1", "#N/A"},
        {L"=(1/0)<2", "#DIV/0!"},
    };
    ExpectCases(cases);
    // Nothing is left pending for the next formula.
    EXPECT_EQ(g_evaluator.pendingError, 0);
    EXPECT_EQ(Eval(L"=1=1"), "TRUE");
}

// Integer values (SmallInt, Int) compare as numbers.
TEST_F(InterpreterTest, IntegersCompareAsNumbers) {
    ByteCodeBuilder builder;
    builder.EmitNumber(3);
    builder.EmitSmallInt(3);
    builder.EmitOperator(kOpEq);
    EXPECT_EQ(EvalCode(builder), "TRUE");
    ByteCodeBuilder other;
    other.EmitInt(-2);
    other.EmitToken(kOpCellRef, "\4\0\4\0", 4);  // E5, empty
    other.EmitOperator(kOpLt);
    EXPECT_EQ(EvalCode(other), "TRUE");
}

// --- References --------------------------------------------------------------------------

TEST_F(InterpreterTest, ReferencesResolveAgainstTheFormulasCell) {
    EXPECT_EQ(Eval(L"=A2+B2"), "17");
    EXPECT_EQ(Eval(L"=Sheet2!A1*2"), "40");
    EXPECT_EQ(Eval(L"=E1"), "empty");
    // Without dereferencing the reference itself is the result.
    EXPECT_EQ(Eval(L"=B5", kC5, false), "ref 4,1");
    EXPECT_EQ(Eval(L"=A1:B2", kC5, false), "area 0,0:1,1");

    // "=B5" compiled at C5 is "one column to the left": from D2 it reads C2.
    FormulaNode* node = NodeForText(L"=B5");
    ASSERT_NE(node, nullptr);
    g_formulaPool->AddRef(static_cast<int32_t>(node->poolIndex));
    FormulaNode* moved = FormulaNode::Create(static_cast<int32_t>(node->poolIndex), CellPosition{1, 3, 0});
    FormulaNode::Evaluate(node, true);
    FormulaNode::Evaluate(moved, true);
    EXPECT_EQ(Result(node), "55");
    EXPECT_EQ(Show(moved->cachedValue), "empty");
    SetNumber(book->sheets[0], 2, 1, 8);
    FormulaNode::Evaluate(moved, true);
    EXPECT_EQ(Result(moved), "8");
}

// Reference texts are evaluated at their origin without dereferencing, so
// names that stand for ranges work; the registers of a run are left alone.
TEST_F(InterpreterTest, ReferenceTextsAreEvaluatedAtTheirOrigin) {
    EXPECT_EQ(g_referenceParseHooks.evaluateFormula, &EvaluateFormulaText);
    DefineName(L"Block", L"=$A$1:B2");
    g_evaluator.pendingError = kCellErrorNA;
    g_evaluator.nameCallDepth = 1;
    SheetRef ref{};
    ASSERT_TRUE(ParseReferenceText(L"Block", ref, &kC5));
    EXPECT_EQ(ref.range.firstRow, 0);
    EXPECT_EQ(ref.range.firstCol, 0);
    EXPECT_EQ(ref.range.lastRow, 1);
    EXPECT_EQ(ref.range.lastCol, 1);
    EXPECT_EQ(ref.firstSheet, 0);
    const CellPosition d7{6, 3, 1};  // D7 of Sheet2
    ASSERT_TRUE(ParseReferenceText(L"Block", ref, &d7));
    EXPECT_EQ(ref.range.lastRow, 3);
    EXPECT_EQ(ref.range.lastCol, 2);
    EXPECT_EQ(ref.firstSheet, 1);
    EXPECT_EQ(g_evaluator.pendingError, kCellErrorNA);
    EXPECT_EQ(g_evaluator.nameCallDepth, 1);
    g_evaluator.nameCallDepth = 0;

    CellValue result{};
    EXPECT_TRUE(EvaluateFormulaText(L"=\"text\"&1", kC5, result));
    EXPECT_EQ(Show(result), "'text1");
    CellValue::Release(result, false);
    EXPECT_FALSE(EvaluateFormulaText(L"=1+", kC5, result));
    EXPECT_EQ(Show(result), "empty");
    ClearError();
    EXPECT_EQ(UsedStrings(), baselineStrings_);
}

TEST_F(InterpreterTest, DestroyedReferencesGiveRefErrors) {
    const uint8_t zeros[12] = {};
    const uint8_t opcodes[] = {kOpBadRef3D, kOpBadArea3D, kOpBadRef, kOpBadArea};
    for (uint8_t opcode : opcodes) {
        ByteCodeBuilder builder;
        builder.EmitToken(opcode, zeros, GetOperandLength(opcode));
        builder.EmitNumber(1);
        builder.EmitOperator(kOpAdd);
        EXPECT_EQ(EvalCode(builder), "#REF!") << int(opcode);
    }
}

// --- The result of a formula ---------------------------------------------------------------

TEST_F(InterpreterTest, OnlyExactlyOneResultReplacesThePreviousValue) {
    ByteCodeBuilder none;
    none.EmitOperator(kOpParen);
    EXPECT_EQ(EvalCode(none), "-12345");

    ByteCodeBuilder two;
    two.EmitString(L"left over");
    two.EmitNumber(2);
    EXPECT_EQ(EvalCode(two), "-12345");
    EXPECT_EQ(UsedStrings(), baselineStrings_);

    ByteCodeBuilder invalid;
    invalid.EmitNumber(1);
    invalid.Append("\x2B", 1);  // opcode 43
    invalid.EmitNumber(2);
    EXPECT_EQ(EvalCode(invalid), "-12345");
    ExpectRegistersAtRest();

    // A result replaces a previous text, whose reference goes.
    FormulaNode* node = NodeForText(L"=\"new\"");
    CellValue::SetString(node->cachedValue, L"old");
    FormulaNode::Evaluate(node, true);
    EXPECT_EQ(Result(node), "'new");
    EXPECT_EQ(UsedStrings(), baselineStrings_);
}

TEST_F(InterpreterTest, EveryOpcodeAbove42StopsTheRun) {
    for (int opcode = kOpcodeCount; opcode < 256; ++opcode) {
        ByteCodeBuilder builder;
        builder.EmitNumber(1);
        uint8_t byte = static_cast<uint8_t>(opcode);
        builder.Append(&byte, 1);
        EXPECT_EQ(EvalCode(builder), "-12345") << opcode;
        EXPECT_EQ(g_opcodeHandlers[opcode], g_opcodeHandlers[kOpcodeCount]) << opcode;
    }
    for (int opcode = 0; opcode < kOpcodeCount; ++opcode)
        EXPECT_NE(g_opcodeHandlers[opcode], g_opcodeHandlers[kOpcodeCount]) << opcode;
    ExpectRegistersAtRest();
}

// More than 380 entries in use fail the run; 380 are allowed.
TEST_F(InterpreterTest, TheStackLimitIs380Entries) {
    auto sumOf = [this](int count) {
        ByteCodeBuilder builder;
        for (int i = 0; i < count; ++i) builder.EmitNumber(1);
        for (int i = 1; i < count; ++i) builder.EmitOperator(kOpAdd);
        return EvalCode(builder);
    };
    EXPECT_EQ(sumOf(380), "380");
    EXPECT_EQ(sumOf(381), "-12345");
    EXPECT_EQ(g_errorState.code, kErrNone);
    ExpectRegistersAtRest();

    // A run started deep in the stack may not reach the array's end.
    for (int i = 0; i < 300; ++i) PushNumber(i);
    EXPECT_EQ(sumOf(90), "-12345");
    EXPECT_EQ(g_errorState.code, kErrFormulaTooComplex);
    EXPECT_EQ(ValueStackDepth(), 300);
    EXPECT_EQ(TopValue()->GetDouble(), 299);
}

// --- Names as subroutines ---------------------------------------------------------------

TEST_F(InterpreterTest, NamesRunAsSubroutines) {
    DefineName(L"Ten", L"=A2");
    DefineName(L"Twenty", L"=Ten*2");
    EXPECT_EQ(Eval(L"=Ten+1"), "11");
    EXPECT_EQ(Eval(L"=Twenty+Ten*Ten"), "120");
    EXPECT_EQ(Eval(L"=Ten&\"!\""), "'10!");
    // A name gives its reference back; the formula dereferences it or not.
    EXPECT_EQ(Eval(L"=Ten", kC5, false), "ref 1,0");
    EXPECT_EQ(Eval(L"=Ten"), "10");
    ExpectRegistersAtRest();
}

TEST_F(InterpreterTest, ARelativeNameReadsRelativeToTheCellThatUsesIt) {
    // Defined at B2 as =A2: the cell one column to the left.
    DefineName(L"LeftCell", L"=A2", CellPosition{1, 1, 0});
    EXPECT_EQ(Eval(L"=LeftCell", CellPosition{4, 2, 0}), "55");     // from C5: B5
    EXPECT_EQ(Eval(L"=LeftCell", CellPosition{1, 2, 0}), "7");      // from C2: B2
    EXPECT_EQ(Eval(L"=LeftCell*2", CellPosition{1, 1, 0}), "20");   // from B2: A2
}

TEST_F(InterpreterTest, RemovedAndSelfReferencingNames) {
    int32_t gone = DefineName(L"Gone", L"=1");
    FormulaNode* node = NodeForText(L"=Gone+1");
    book->definedNames->RemoveDefinition(gone);
    FormulaNode::Evaluate(node, true);
    EXPECT_EQ(Result(node), "#NAME?");

    // A name that calls itself recurses until the stack limit ends the run.
    book->definedNames->SetDefinition(L"Again", nullptr);
    DefineName(L"Again", L"=Again+1");
    EXPECT_EQ(Eval(L"=Again"), "-12345");
    ExpectRegistersAtRest();
}

// --- Built-in calls ------------------------------------------------------------------------

// The first entry in [first, last] that is not built yet and takes `count`
// arguments, or -1.
int UnbuiltEntry(int first, int last, int count) {
    for (int id = first; id <= last; ++id) {
        const BuiltinFunction& f = g_builtinFunctions[id];
        if (!f.handler && f.minArgs <= count && f.maxArgs >= count && id != kBuiltinIf) return id;
    }
    return -1;
}

TEST_F(InterpreterTest, CallsOfEntriesNotBuiltYet) {
    // Every worksheet function is built; task functions are not all yet.
    int function = UnbuiltEntry(kFirstTaskFunction, kLastTaskFunction, 2);
    int action = UnbuiltEntry(kFirstHiddenAction, kLastHiddenAction, 2);
    if (function < 0 || action < 0) GTEST_SKIP() << "every entry is built";

    // A function: its two arguments go, #NAME? is its result.
    ByteCodeBuilder call;
    call.EmitString(L"kept");
    call.EmitString(L"argument");
    call.EmitNumber(2);
    call.EmitCall(static_cast<uint16_t>(function), 2);
    call.EmitOperator(kOpConcat);
    EXPECT_EQ(EvalCode(call), "#NAME?");

    ByteCodeBuilder result;
    result.EmitNumber(5);
    result.EmitNumber(1);
    result.EmitNumber(2);
    result.EmitCall(static_cast<uint16_t>(function), 2);
    result.EmitOperator(kOpPop);
    EXPECT_EQ(EvalCode(result), "5");

    // A hidden action (in a command stream, the only code that calls one):
    // exactly its two arguments go and nothing comes back, so the 5 is what
    // is stored (the run puts the argument-count register back).
    const uint16_t kept = static_cast<uint16_t>(book->taskVariables->Declare(DuplicateText(L"kept")));
    ByteCodeBuilder hidden;
    hidden.EmitNumber(5);
    hidden.EmitString(L"argument");
    hidden.EmitNumber(2);
    hidden.EmitCall(static_cast<uint16_t>(action), 2);
    hidden.EmitToken(kOpStoreVar, &kept, 2);
    ByteCode* stream = hidden.Finish();
    ByteCode::Run(stream, false, nullptr);
    ByteCode::Free(stream);
    EXPECT_EQ(Variable(L"kept"), "5");
    EXPECT_EQ(UsedStrings(), baselineStrings_);
}

// Byte code that no compiler makes of a formula, as a damaged file or a fault
// could bring it: a formula evaluated in a recalculation reaches an action
// that would change the document (or its own cell, freeing the node being
// evaluated). The action is refused, #NAME? is the formula's value and the
// workbook stays as it was.
TEST_F(InterpreterTest, AnActionReachedFromAFormulaIsRefusedWithAnError) {
    Sheet* s = book->sheets[0];
    // A name whose code erases the selection and returns.
    ByteCodeBuilder eraser;
    eraser.EmitCall(kActEraseSelection);
    const int32_t defined = book->definedNames->SetDefinition(L"Eraser", eraser.Finish());
    ASSERT_GE(defined, 0);
    const uint16_t nameIndex = static_cast<uint16_t>(defined);
    auto setCell = [](ByteCodeBuilder& b, uint16_t column, uint16_t row) {
        b.EmitSmallInt(column);
        b.EmitSmallInt(row);
        b.EmitInt(-1);
        b.EmitNumber(99);
        b.EmitCall(kActSetCell);
    };
    struct Case {
        const char* what;
        std::function<void(ByteCodeBuilder&)> emit;
    };
    const Case cases[] = {
        {"set another cell", [&](ByteCodeBuilder& b) { setCell(b, 0, 1); }},
        {"set the formula's own cell", [&](ByteCodeBuilder& b) { setCell(b, 2, 4); }},
        {"erase the selection", [](ByteCodeBuilder& b) { b.EmitCall(kActEraseSelection); }},
        {"merge cells", [](ByteCodeBuilder& b) {
             b.EmitRange(CellRange{0, 0, 1, 1});
             b.EmitCall(kActMergeCells);
         }},
        {"recalculate", [](ByteCodeBuilder& b) { b.EmitCall(kActRecalculate); }},
        {"a task function", [](ByteCodeBuilder& b) { b.EmitCall(kFirstTaskFunction); }},
        {"through a defined name", [&](ByteCodeBuilder& b) { b.EmitToken(kOpName, &nameIndex, 2); }},
    };
    auto document = [&] {
        std::string d;
        for (int32_t column = 0; column <= 7; ++column) d += Show(*s->GetValuePtr(column, 0)) + " ";
        d += Show(*s->GetValuePtr(0, 1)) + " " + Show(*s->GetValuePtr(1, 1)) + " merged ";
        d += std::to_string(s->mergedRanges.GetSize());
        return d;
    };
    const std::string before = document();
    for (const Case& c : cases) {
        ByteCodeBuilder builder;
        c.emit(builder);
        ByteCode* code = builder.Finish();
        Cell cell;
        cell.value.SetFormula(NodeFor(code));
        WorkbookFree(code);
        s->SetCell(2, 4, cell);  // C5, linked into the chain
        RecalculationChain::RecalculateAll();
        const Cell* c5 = s->GetCellPtr(2, 4);
        ASSERT_NE(c5, nullptr) << c.what;
        ASSERT_EQ(c5->value.type, kValueFormula) << c.what;
        EXPECT_EQ(Show(c5->value.GetFormula()->cachedValue), "#NAME?") << c.what;
        EXPECT_EQ(document(), before) << c.what;
        Cell empty;
        s->SetCell(2, 4, empty);
    }
    EXPECT_EQ(RecalculationChain::Count(), 0);
    ExpectRegistersAtRest();
}

// A request for a recalculation made while one runs does not start a second
// walk of the chain inside the first. Indirect evaluates its text as a
// formula through the reference parser, whose service here asks for one.
TEST_F(InterpreterTest, ARecalculationNeverStartsInsideAnother) {
    static int requests;
    requests = 0;
    const ReferenceParseHooks saved = g_referenceParseHooks;
    g_referenceParseHooks.evaluateFormula = [](const wchar_t*, const CellPosition&, CellValue& result) {
        // Bounded, so that a walk that does re-enter ends all the same.
        if (++requests < 4) RecalculationChain::RecalculateAll();
        result.SetEmpty();
        return false;
    };
    FormulaNode* node = NodeForText(L"=Indirect(\"B2\")+1");
    ASSERT_NE(node, nullptr);
    Cell cell;
    cell.value.SetFormula(node);
    book->sheets[0]->SetCell(2, 4, cell);
    RecalculationChain::RecalculateAll();
    g_referenceParseHooks = saved;
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(Show(node->cachedValue), "8");  // B2 is 7, read as a plain reference
    ExpectRegistersAtRest();
}

// A Call gives the handler its argument count; an error argument becomes the
// function's result.
TEST_F(InterpreterTest, CallsPassTheirArgumentCount) {
    if (!IsBuiltinImplemented(FindBuiltinByName(L"Left")) || !IsBuiltinImplemented(FindBuiltinByName(L"Len")))
        GTEST_SKIP() << "Left and Len are not built";
    const std::vector<TextCase> cases = {
        {L"=Left(\"abc\")", "'a"},
        {L"=Left(\"abc\",2)&Left(\"xyz\")", "'abx"},
        {L"=Len(!!NA)", "#N/A"},
        {L"=Len(1/0)+1", "#DIV/0!"},
        {L"=Len(A1)*Power(2,Len(B1))", "24"},
    };
    ExpectCases(cases);
    ExpectRegistersAtRest();
}

// The lazily compiled If runs only the chosen branch; a condition that is an
// error is the If's result.
TEST_F(InterpreterTest, LazyIf) {
    const std::vector<TextCase> cases = {
        {L"=If(1<2,5)", "5"},
        {L"=If(1>2,5)", "FALSE"},
        {L"=If(1<2,5,6)", "5"},
        {L"=If(1>2,5,6)", "6"},
        {L"=If(E1,1/0,\"no\")", "'no"},
        {L"=If(TRUE,If(FALSE,1,2),3)+10", "12"},
        {L"=If(!!NA,1,2)", "#N/A"},
        {L"=If(H1,1)", "#N/A"},
        {L"=If(\"abc\",1,2)", "#VALUE!"},
        {L"=1+If(1/0,1,2)", "#DIV/0!"},
    };
    ExpectCases(cases);
    ExpectRegistersAtRest();
}

// --- Task runs ---------------------------------------------------------------------------

TEST_F(InterpreterTest, TaskStatementsAndVariables) {
    RunText(L"x = 1 + 2\ny = x * 2\ns = \"a\" & y\ncell = B2\narea = A1:B2");
    EXPECT_EQ(Variable(L"x"), "3");
    EXPECT_EQ(Variable(L"y"), "6");
    EXPECT_EQ(Variable(L"s"), "'a6");
    EXPECT_EQ(Variable(L"cell"), "7");  // a cell is read when stored
    EXPECT_EQ(Variable(L"area"), "area 0,0:1,1");
    ExpectRegistersAtRest();

    // Tasks run at A1 of the active sheet.
    book->activeSheet = book->sheets[1];
    RunText(L"v = A1 + 1");
    EXPECT_EQ(Variable(L"v"), "21");
}

TEST_F(InterpreterTest, IfElsifElseAndWhile) {
    const struct {
        double x;
        const char* y;
    } cases[] = {{1, "'one"}, {2, "'two"}, {3, "'other"}};
    for (const auto& c : cases) {
        book->taskVariables->Clear();
        wchar_t text[200];
        swprintf(text, 200, L"x = %g\nif x = 1 then y = \"one\" elsif x = 2 y = \"two\" else y = \"other\" end", c.x);
        RunText(text);
        EXPECT_EQ(Variable(L"y"), c.y) << c.x;
    }
    RunText(L"i = 0\nwhile i < 5 do i = i + 1 end");
    EXPECT_EQ(Variable(L"i"), "5");
    // A condition that is an error takes the false branch.
    RunText(L"if !!NA then e = 1 else e = 2 end\nwhile H1 e = 3 end");
    EXPECT_EQ(Variable(L"e"), "2");
    EXPECT_EQ(g_evaluator.pendingError, 0);
    ExpectRegistersAtRest();
}

TEST_F(InterpreterTest, ForLoops) {
    const struct {
        const wchar_t* text;
        const char* total;
        const char* i;
    } cases[] = {
        {L"total = 0\nfor i = 1 to 4 total = total + i end", "10", "5"},
        {L"total = 0\nfor i = 10 to 1 step -3 total = total + 1 end", "4", "-2"},
        {L"total = 0\nfor i = 3 to 1 total = total + 1 end", "0", "3"},
        {L"total = 0\nfor i = 1 to 2 step 0.5 total = total + 1 end", "3", "2.5"},
        {L"total = 0\nfor i = 1 to 3 for j = 1 to i total = total + 1 end end", "6", "4"},
        // A limit or a step that is an error runs no round.
        {L"total = 0\nfor i = 1 to !!NA total = total + 1 end", "0", "1"},
        {L"total = 0\nfor i = 1 to 3 step \"x\" total = total + 1 end", "0", "1"},
        // So does a variable that the loop makes a text.
        {L"total = 0\nfor i = 1 to 3 total = total + 1 i = \"x\" end", "1", "'x"},
    };
    for (const auto& c : cases) {
        book->taskVariables->Clear();
        RunText(c.text);
        EXPECT_EQ(Variable(L"total"), c.total) << Narrow(c.text);
        EXPECT_EQ(Variable(L"i"), c.i) << Narrow(c.text);
        EXPECT_EQ(g_evaluator.pendingError, 0);
        ExpectRegistersAtRest();
    }
}

TEST_F(InterpreterTest, RunTaskRunsWithAFreshVariableTable) {
    AddTask(L"Inner", L"x = 100\ny = 5");
    TaskVariableTable* own = book->taskVariables;
    RunText(L"x = 1\nInner\nInner\nx = x + 1");
    EXPECT_EQ(Variable(L"x"), "2");
    EXPECT_EQ(Variable(L"y"), "undeclared");
    EXPECT_EQ(book->taskVariables, own);
    ASSERT_EQ(g_taskLog.runs, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(g_taskLog.tables[i], own);
        EXPECT_EQ(g_taskLog.sizesAtStart[i], 0);
    }
    ExpectRegistersAtRest();
}

TEST_F(InterpreterTest, RunsPutBackEveryRegisterTheyChange) {
    static const uint8_t outerCode[8] = {};
    TaskVariableTable* own = book->taskVariables;
    auto setOuterState = [] {
        PushNumber(1);
        PushString(L"outer");
        g_evaluator.instructionPointer = outerCode + 3;
        g_evaluator.currentPosition = CellPosition{9, 8, 0};
        g_evaluator.pendingError = kCellErrorNA;
        g_evaluator.nameCallDepth = 2;
        g_evaluator.argumentCount = 4;
    };
    auto expectOuterState = [&] {
        EXPECT_EQ(g_evaluator.instructionPointer, outerCode + 3);
        EXPECT_EQ(g_evaluator.currentPosition.row, 9);
        EXPECT_EQ(g_evaluator.currentPosition.column, 8);
        EXPECT_EQ(g_evaluator.pendingError, kCellErrorNA);
        EXPECT_EQ(g_evaluator.nameCallDepth, 2);
        EXPECT_EQ(g_evaluator.argumentCount, 4);
        EXPECT_EQ(g_evaluator.runOk, 1);
        EXPECT_EQ(g_evaluator.keepRunning, 1);
        EXPECT_EQ(book->taskVariables, own);
        ASSERT_EQ(ValueStackDepth(), 2);
        EXPECT_EQ(Show(*TopValue()), "'outer");
        CutValueStackBackTo(ValueStackEnd());
    };

    DefineName(L"Ten", L"=A2");
    FormulaNode* node = NodeForText(L"=Ten+Power(2,3)+If(1>2,1,2)");
    setOuterState();
    FormulaNode::EvaluateNested(node, true);
    expectOuterState();
    EXPECT_EQ(Result(node), "20");

    // A failing nested evaluation as well.
    ByteCodeBuilder failing;
    failing.EmitNumber(1);
    failing.EmitNumber(2);
    ByteCode* code = failing.Finish();
    node = NodeFor(code);
    WorkbookFree(code);
    setOuterState();
    FormulaNode::EvaluateNested(node, true);
    expectOuterState();
    EXPECT_EQ(Result(node), "-12345");

    code = CompileTask(L"z = 1\nfor i = 1 to 3 z = z * 2 end\nq = 1/0");
    setOuterState();
    ByteCode::Run(code, true, L"T");
    expectOuterState();
    ByteCode::Free(code);
}

// A command stream (not interactive) runs its actions on the active sheet.
TEST_F(InterpreterTest, CommandStreamsRunToTheirEnd) {
    int action = UnbuiltEntry(kFirstHiddenAction, kLastHiddenAction, 1);
    if (action < 0) GTEST_SKIP() << "every hidden action is built";
    ByteCodeBuilder stream;
    stream.EmitSmallInt(1);
    stream.EmitCall(static_cast<uint16_t>(action), 1);
    stream.EmitSmallInt(2);
    stream.EmitCall(static_cast<uint16_t>(action), 1);
    ByteCode* code = stream.Finish();
    ByteCode::Run(code, false, nullptr);
    ByteCode::Free(code);
    ExpectRegistersAtRest();
    EXPECT_EQ(g_errorState.code, kErrNone);
}

// --- Breaking a task -------------------------------------------------------------------

TEST_F(InterpreterTest, AStepZeroLoopRunsUntilTheBreakPromptEndsIt) {
    MessageBoxCapture capture(IDYES);
    PostKey();
    RunText(L"total = 0\nfor i = 1 to 2 step 0 total = total + 1 end\nafter = 1", true, L"Spin");
    ASSERT_EQ(capture.Messages().size(), 1u);
    EXPECT_EQ(capture.Messages()[0].text, L"Break task Spin?");
    EXPECT_EQ(capture.Messages()[0].caption, L"Velmo");
    EXPECT_EQ(capture.Messages()[0].type, static_cast<unsigned>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(Variable(L"after"), "empty");  // the run ended in the loop
    EXPECT_NE(Variable(L"total"), "0");
    EXPECT_EQ(Variable(L"i"), "1");
    EXPECT_EQ(g_refreshes, 1);  // the view is brought up to date before asking
    ExpectRegistersAtRest();
}

TEST_F(InterpreterTest, AnsweringNoGoesOnAndRedrawsTheSheet) {
    MessageBoxCapture capture(IDNO);
    PostKey();
    book->activeSheet->redrawFlags = kRedrawSelection;
    RunText(L"total = 0\nfor i = 1 to 3000 total = total + 1 end", true, nullptr);
    ASSERT_EQ(capture.Messages().size(), 1u);
    EXPECT_EQ(capture.Messages()[0].text, L"Break task  ?");  // no name: a blank
    EXPECT_EQ(Variable(L"total"), "3000");
    EXPECT_EQ(book->activeSheet->redrawFlags, kRedrawAll);
    EXPECT_EQ(g_refreshes, 2);
}

TEST_F(InterpreterTest, NoPromptWithoutAKeyOrATap) {
    MessageBoxCapture capture(IDYES);
    RunText(L"total = 0\nfor i = 1 to 5000 total = total + 1 end");
    EXPECT_TRUE(capture.Messages().empty());
    EXPECT_EQ(Variable(L"total"), "5000");
    // The poll looks only every 999 steps: a short task never sees the key.
    PostKey();
    RunText(L"m = 1");
    EXPECT_TRUE(capture.Messages().empty());
}

// Breaking a task that another task runs ends both.
TEST_F(InterpreterTest, ABreakEndsTheTasksThatRanTheBrokenOne) {
    MessageBoxCapture capture(IDYES);
    g_interpreterHooks.breakRequested = [] { return true; };
    AddTask(L"Inner", L"for j = 1 to 2 step 0 end");
    RunText(L"for i = 1 to 2 step 0 Inner end\nafter = 1", true, L"Outer");
    ASSERT_EQ(capture.Messages().size(), 1u);
    EXPECT_EQ(capture.Messages()[0].text, L"Break task Inner?");
    EXPECT_EQ(g_taskLog.runs, 1);
    EXPECT_EQ(Variable(L"after"), "empty");
    ExpectRegistersAtRest();

    // The next task runs normally.
    g_interpreterHooks.breakRequested = nullptr;
    RunText(L"after = 2");
    EXPECT_EQ(Variable(L"after"), "2");
}

// Without the break poll a loop could never be stopped: formulas and command
// streams refuse to jump back.
TEST_F(InterpreterTest, RunsWithoutTheBreakPollRefuseLoops) {
    MessageBoxCapture capture(IDYES);
    ByteCode* loop = CompileTask(L"total = 0\nfor i = 1 to 2 step 0 total = total + 1 end\nafter = 1");
    ASSERT_NE(loop, nullptr);
    ByteCode::Run(loop, false, nullptr);
    ByteCode::Free(loop);
    EXPECT_EQ(Variable(L"total"), "1");
    EXPECT_EQ(Variable(L"after"), "empty");
    EXPECT_TRUE(capture.Messages().empty());
    ExpectRegistersAtRest();

    ByteCodeBuilder formula;
    formula.EmitNumber(1);
    formula.EmitToken(kOpJump, "\xF3\xFF", 2);  // back to the Number: offset -13
    EXPECT_EQ(EvalCode(formula), "-12345");
    ExpectRegistersAtRest();
}

// --- Start-up and reset ----------------------------------------------------------------

TEST_F(InterpreterTest, ResetEvaluatorEmptiesTheStackAndIsTheWorkbooksHook) {
    EXPECT_EQ(g_workbookHooks.resetInterpreter, &ResetEvaluator);
    PushNumber(1);
    PushNumber(2);
    g_evaluator.runOk = 0;
    g_evaluator.keepRunning = 0;
    g_evaluator.pendingError = kCellErrorNA;
    g_evaluator.nameCallDepth = 3;
    ResetEvaluator();
    ExpectRegistersAtRest();
    EXPECT_EQ(g_evaluator.pendingError, 0);
    for (const CellValue& entry : g_valueStack.entries) EXPECT_EQ(entry.type, kValueEmpty);
}

// A Formula value pushed by a Constant is the token's node: the cut-back of
// the stack after a run leaves it to the token.
TEST_F(InterpreterTest, AFormulaConstantStaysWithItsToken) {
    FormulaNode* inner = NodeForText(L"=1");
    int32_t pool = static_cast<int32_t>(inner->poolIndex);
    CellValue formula{};
    formula.SetFormula(inner);
    for (bool fail : {false, true}) {
        ByteCodeBuilder builder;
        Cell source, target;
        source.value = formula;
        Cell::CopyTo(source, target, 0, 2, 4, false);  // the token owns a node of its own
        builder.EmitConstant(target.value);
        builder.EmitNumber(1);
        if (fail) builder.Append("\x2B", 1);
        ByteCode* code = builder.Finish();
        ByteCode::Run(code, false, nullptr);
        ExpectRegistersAtRest();
        EXPECT_EQ(g_formulaPool->RefCount(pool), 2) << fail;  // both nodes live on
        ByteCode::Free(code);                                  // frees the token's node
        EXPECT_EQ(g_formulaPool->RefCount(pool), 1) << fail;
    }
    FormulaNode::Destroy(inner);
    EXPECT_FALSE(g_formulaPool->IsUsed(pool));
}

}  // namespace
