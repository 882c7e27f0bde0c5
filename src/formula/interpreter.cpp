#include "formula/interpreter.h"

#include <windows.h>

#include <cmath>
#include <cstring>
#include <cwchar>

#include "formula/builtin_table.h"
#include "formula/bytecode.h"
#include "formula/compiler.h"
#include "formula/defined_names.h"
#include "formula/evaluator_state.h"
#include "formula/recalc_chain.h"
#include "formula/value_stack.h"
#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/little_endian.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "platform/message_box.h"

InterpreterHooks g_interpreterHooks = {};

namespace {

// What the innermost run keeps beside the registers.
struct RunState {
    CellValue* start = nullptr;      // the stack top when the run began
    const uint8_t* token = nullptr;  // the token being executed
    bool polled = false;             // a task run that polls for a break request
};
RunState g_run;

// Grows with every ResetEvaluator. A run that sees it change has lost the
// document (and the byte code) it was running, and ends at once.
uint32_t g_generation = 0;
// The user chose to break a task: every task run in progress ends, the
// tasks that started it too. The outermost run clears it.
bool g_userBreak = false;
int32_t g_taskRunDepth = 0;
// Formula evaluations in progress, a task started from inside one included.
// While one runs nothing may change the document: the recalculation that
// called it walks the cells and the chain.
int32_t g_formulaRunDepth = 0;

const uint8_t* Operand() { return g_run.token + 1; }

void FailRun() {
    g_evaluator.runOk = 0;
    g_evaluator.keepRunning = 0;
}

// Continues at `target`. A run without the break poll refuses to go back:
// such code never loops when the compiler made it, and a loop in it could
// not be stopped.
void JumpTo(const uint8_t* target) {
    if (!g_run.polled && target <= g_run.token) {
        FailRun();
        return;
    }
    g_evaluator.instructionPointer = target;
}

// The stack top, an unset or stray register taken as the empty stack.
CellValue* CurrentTop() {
    CellValue* top = g_evaluator.stackTop;
    if (!top || top < g_valueStack.entries || top > ValueStackEnd()) return ValueStackEnd();
    return top;
}

// A Formula value on the stack is a view of the node that a Constant token
// owns; it must never be released from the stack.
void ReleaseStackValue(CellValue& value) {
    if (value.type == kValueFormula)
        value.SetEmpty();
    else
        CellValue::Release(value, false);
}

void DropArguments(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        CellValue value;
        PopRawValue(value);
        ReleaseStackValue(value);
    }
}

// Empties the Formula views above `start` so that the cut-back after a run
// leaves the nodes to their tokens.
void ForgetBorrowedFormulas(CellValue* start) {
    CellValue* end = start < ValueStackEnd() ? start : ValueStackEnd();
    for (CellValue* p = CurrentTop(); p < end; ++p)
        if (p->type == kValueFormula) p->SetEmpty();
}

// Pushes a value whose content stays owned elsewhere (a Formula view): a
// refused push must not release it.
void PushBorrowed(const CellValue& value) {
    PushInteger(0);
    CellValue* top = TopValue();
    if (top && top >= g_valueStack.entries && top < ValueStackEnd()) std::memcpy(top, &value, sizeof value);
}

void PushNumberOrDate(double value, bool isDate) {
    if (isDate)
        PushDateTime(value);
    else
        PushNumber(value);
}

const wchar_t* PoolText(int32_t index) {
    if (index == -1 || !g_stringPool) return kEmptyString;
    auto* text = static_cast<const wchar_t*>(g_stringPool->Get(index));
    return text ? text : kEmptyString;
}

void ReleaseString(int32_t index) {
    if (g_stringPool) g_stringPool->Release(index);
}

// --- Task variables ---------------------------------------------------------------

TaskVariable* FindVariable(uint16_t index) {
    TaskVariableTable* table = g_workbook ? g_workbook->taskVariables : nullptr;
    if (!table || index >= table->GetSize()) return nullptr;
    return &(*table)[index];
}

// A copy of the variable (a String gains a reference); #NAME? for a variable
// the running table does not have.
void PushVariable(uint16_t index) {
    TaskVariable* variable = FindVariable(index);
    if (!variable) {
        PushError(kCellErrorName);
        return;
    }
    CellValue copy;
    CellValue::CopyTo(variable->value, copy);
    PushValue(copy);
}

// --- Saving and restoring the registers --------------------------------------------

struct SavedRun {
    EvaluatorState registers;
    RunState run;
    TaskVariableTable* variables;
    uint32_t generation;
};

SavedRun SaveRun() {
    return SavedRun{g_evaluator, g_run, g_workbook ? g_workbook->taskVariables : nullptr, g_generation};
}

void RestoreRun(const SavedRun& saved) {
    if (saved.generation != g_generation) {
        // The document was replaced meanwhile: the stack was emptied and the
        // variable table belongs to the old workbook. The run around this one
        // ends at its next step.
        CellValue* top = g_evaluator.stackTop;
        g_evaluator = saved.registers;
        g_evaluator.stackTop = top;
        g_run = saved.run;
        return;
    }
    g_evaluator = saved.registers;
    g_run = saved.run;
    if (g_workbook) g_workbook->taskVariables = saved.variables;
}

// --- The break prompt ---------------------------------------------------------------

bool BreakRequestWaiting() {
    if (g_interpreterHooks.breakRequested) return g_interpreterHooks.breakRequested();
    // The program is driven by keys; a tap counts as well.
    MSG message;
    if (PeekMessageW(&message, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) return true;
    return PeekMessageW(&message, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE) != 0;
}

void RefreshView() {
    if (g_interpreterHooks.refreshView) g_interpreterHooks.refreshView();
}

// "Break task %s?" with the name in place of the %s (a blank when there is
// none), cut to the buffer.
void FormatBreakPrompt(const wchar_t* taskName, wchar_t* out, int capacity) {
    wchar_t pattern[128];
    if (LoadProgramString(kBreakTaskPromptString, pattern, 128) == 0) std::wcscpy(pattern, L"Break task %s?");
    const wchar_t* name = taskName && taskName[0] ? taskName : L" ";
    int length = 0;
    auto put = [&](const wchar_t* text, size_t count) {
        for (size_t i = 0; i < count && length < capacity - 1; ++i) out[length++] = text[i];
    };
    const wchar_t* hole = std::wcsstr(pattern, L"%s");
    if (hole) {
        put(pattern, static_cast<size_t>(hole - pattern));
        put(name, std::wcslen(name));
        put(hole + 2, std::wcslen(hole + 2));
    } else {
        put(pattern, std::wcslen(pattern));
    }
    out[length] = L'\0';
}

void PollForBreak(const wchar_t* taskName) {
    if (!BreakRequestWaiting()) return;
    RefreshView();
    wchar_t text[512];
    FormatBreakPrompt(taskName, text, 512);
    if (ShowMessageBox(GetDefaultMessageOwner(), text, L"Velmo", MB_YESNO | MB_ICONQUESTION) == IDYES) {
        BreakTaskRuns();
        return;
    }
    if (g_workbook && g_workbook->activeSheet) g_workbook->activeSheet->redrawFlags = kRedrawAll;
    RefreshView();
}

// --- The loop ------------------------------------------------------------------------

void Step() {
    const uint8_t* token = g_evaluator.instructionPointer;
    g_run.token = token;
    uint8_t opcode = *token;
    uint8_t size = GetOperandLength(opcode);
    if (size != kInvalidOperand) g_evaluator.instructionPointer = token + 1 + size;
    g_opcodeHandlers[opcode]();
}

// Runs from the instruction pointer until the run ends. A task run takes
// every 999th step for the break poll instead of an instruction.
void RunLoop(bool taskRun, bool interactive, const wchar_t* taskName) {
    const uint32_t generation = g_generation;
    int32_t sincePoll = 0;
    while (g_evaluator.keepRunning && generation == g_generation && !(taskRun && g_userBreak)) {
        if (!ValueStackHasRoom(g_run.start)) {
            g_evaluator.runOk = 0;
            break;
        }
        if (interactive && sincePoll >= kBreakPollInterval) {
            sincePoll = 0;
            PollForBreak(taskName);
            continue;
        }
        Step();
        ++sincePoll;
    }
}

// --- Comparisons ---------------------------------------------------------------------

enum CompareKind { kCompareEq, kCompareLt, kCompareGt };

bool Decide(CompareKind kind, int order) {
    switch (kind) {
        case kCompareEq: return order == 0;
        case kCompareLt: return order < 0;
        default: return order > 0;
    }
}

int Order(double left, double right) { return left < right ? -1 : (left > right ? 1 : 0); }

wchar_t LowerChar(wchar_t c) {
    if (c < 0x80) return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
    wchar_t buffer[1] = {c};
    CharLowerBuffW(buffer, 1);
    return buffer[0];
}

// Texts compared without regard to letter case (both folded to lower case).
int CompareTextNoCase(const wchar_t* a, const wchar_t* b) {
    for (;; ++a, ++b) {
        wchar_t x = LowerChar(*a);
        wchar_t y = LowerChar(*b);
        if (x != y) return x < y ? -1 : 1;
        if (x == L'\0') return 0;
    }
}

// Pushes the result of a comparison whose pops left `pending`, or the error.
bool PushPendingInstead() {
    int32_t pending = g_evaluator.pendingError;
    if (pending == 0) return false;
    g_evaluator.pendingError = 0;
    PushError(pending);
    return true;
}

// The right operand is on top. Its type after dereferencing decides how both
// are compared. An error operand gives its error (the left one when both are
// errors); so does any conversion that fails, except that a text that is no
// number is simply unequal to a number.
void Compare(CompareKind kind) {
    if (!TopValue()) {
        FailRun();
        return;
    }
    DereferenceTop();
    const CellValue right = *TopValue();
    switch (right.type) {
        case kValueNumber:
        case kValueDateTime:
        case kValueInteger: {
            double r = 0, l = 0;
            PopNumber(r);
            uint8_t leftType = PopNumber(l);
            if (kind == kCompareEq && g_evaluator.pendingError == kCellErrorValue && leftType == kValueString) {
                g_evaluator.pendingError = 0;
                PushBoolean(0);
                return;
            }
            if (PushPendingInstead()) return;
            if (std::isnan(l) || std::isnan(r)) {
                PushError(kCellErrorNum);
                return;
            }
            PushBoolean(Decide(kind, Order(l, r)));
            return;
        }
        case kValueString: {
            int32_t r = -1, l = -1;
            PopString(r);
            PopString(l);
            bool result = Decide(kind, CompareTextNoCase(PoolText(l), PoolText(r)));
            ReleaseString(l);
            ReleaseString(r);
            if (PushPendingInstead()) return;
            PushBoolean(result);
            return;
        }
        case kValueLogical: {
            bool r = false, l = false;
            PopBoolean(r);
            PopBoolean(l);
            if (PushPendingInstead()) return;
            PushBoolean(Decide(kind, static_cast<int>(l) - static_cast<int>(r)));
            return;
        }
        case kValueError: {
            int32_t code = right.GetInt();
            DropArguments(1);
            if (TopValue()) {
                DereferenceTop();
                if (TopValue()->type == kValueError) code = TopValue()->GetInt();
            }
            DropArguments(1);
            PushError(code);
            return;
        }
        case kValueEmpty: {
            // An empty operand is the empty value of the other one's type:
            // 0, FALSE or the empty text.
            DropArguments(1);
            if (!TopValue()) {
                FailRun();
                return;
            }
            DereferenceTop();
            const CellValue left = *TopValue();
            int order = 0;
            bool comparable = true;
            switch (left.type) {
                case kValueEmpty:
                    break;
                case kValueLogical:
                    order = left.GetInt() != 0 ? 1 : 0;
                    break;
                case kValueString:
                    order = PoolText(left.GetInt())[0] ? 1 : 0;
                    break;
                case kValueNumber:
                case kValueDateTime:
                    if (std::isnan(left.GetDouble())) {
                        DropArguments(1);
                        PushError(kCellErrorNum);
                        return;
                    }
                    order = Order(left.GetDouble(), 0);
                    break;
                case kValueInteger:
                    order = Order(left.GetInt(), 0);
                    break;
                case kValueError:
                    DropArguments(1);
                    PushError(left.GetInt());
                    return;
                default:
                    comparable = false;
                    break;
            }
            DropArguments(1);
            PushBoolean(comparable && Decide(kind, order));
            return;
        }
        default:
            DropArguments(2);
            PushBoolean(0);
            return;
    }
}

// Le, Ge and Ne: the opposite comparison, negated; an error stays.
void CompareNegated(CompareKind opposite) {
    Compare(opposite);
    CellValue* top = TopValue();
    if (!top || top->type == kValueError) return;
    bool value = false;
    PopBoolean(value);
    PushBoolean(!value);
}

// --- Arithmetic ----------------------------------------------------------------------

void Arithmetic(uint8_t opcode) {
    double r = 0, l = 0;
    uint8_t rightType = PopNumber(r);
    uint8_t leftType = PopNumber(l);
    bool isDate = rightType == kValueDateTime || leftType == kValueDateTime;
    double result = 0;
    switch (opcode) {
        case kOpAdd: result = l + r; break;
        case kOpSub: result = l - r; break;
        case kOpMul: result = l * r; break;
        default:
            if (!CheckPendingError()) return;
            if (r == 0) {
                PushError(kCellErrorDiv0);
                return;
            }
            PushNumberOrDate(l / r, isDate);
            return;
    }
    if (!CheckPendingError()) return;
    PushNumberOrDate(result, isDate);
}

// --- Built-in calls ------------------------------------------------------------------

// A table entry that is not built yet: its arguments go, and a worksheet or
// task function gives #NAME? as an unknown function would.
void CallUnbuiltEntry(int32_t id, int32_t tokenCount, int32_t count) {
    if (IsLazyIfCall(id, tokenCount) && count != 3) {
        // Only a false If of two arguments reaches this Call, and its
        // arguments are no longer on the stack.
        PushBoolean(0);
        return;
    }
    DropArguments(count);
    if (!IsHiddenAction(id)) PushError(kCellErrorName);
}

// --- The lazily compiled If ----------------------------------------------------------

// Walks the tokens from the token start `from` and returns the token that ends
// exactly at `end`; null when the walk steps over `end` or meets End or an
// invalid opcode. Nothing at or after `end` is read.
const uint8_t* TokenEndingAt(const uint8_t* from, const uint8_t* end) {
    for (const uint8_t* p = from; p < end;) {
        uint8_t opcode = *p;
        uint8_t size = GetOperandLength(opcode);
        if (opcode == kOpEnd || size == kInvalidOperand) return nullptr;
        const uint8_t* next = p + 1 + size;
        if (next == end) return p;
        p = next;
    }
    return nullptr;
}

// When the JumpIfFalse at `token` is the condition of a lazily compiled If
// (its value code ends with a forward Jump just before the false target, and
// that Jump lands just after a Call of If with the lazy count), the end of the
// If; otherwise null (a task statement).
const uint8_t* LazyIfEnd(const uint8_t* token, const uint8_t* falseTarget) {
    const uint8_t* jump = TokenEndingAt(token + 3, falseTarget);
    if (!jump || *jump != kOpJump) return nullptr;
    int16_t offset = ReadI16(jump + 1);
    if (offset < 0) return nullptr;
    const uint8_t* exit = jump + 4 + offset;
    const uint8_t* call = TokenEndingAt(falseTarget, exit);
    if (!call || *call != kOpCall) return nullptr;
    return ReadU16(call + 1) == kBuiltinIf && call[3] > kLazyIfCountOffset ? exit : nullptr;
}

// --- Opcode handlers -----------------------------------------------------------------

void OpEnd() {
    if (g_evaluator.nameCallDepth <= 0) {
        g_evaluator.keepRunning = 0;
        return;
    }
    // Return from a defined name: its result replaces the return address.
    if (ValueStackEntriesAbove(g_run.start) < 2) {
        FailRun();
        return;
    }
    CellValue result;
    PopRawValue(result);
    CellValue* address = TopValue();
    if (!address || address->type != kValueReturnAddress) {
        ReleaseStackValue(result);
        FailRun();
        return;
    }
    g_evaluator.instructionPointer = address->GetPointer();
    std::memcpy(address, &result, sizeof result);
    --g_evaluator.nameCallDepth;
}

void OpNumber() { PushNumber(ReadDouble(Operand())); }

// A hidden action or a task function called while a formula is evaluated:
// refused as a function no formula knows, with #NAME? for its result. Only
// the arguments that this run pushed are dropped.
void RefuseActionInFormula(int32_t count) {
    int32_t pushed = ValueStackEntriesAbove(g_run.start);
    DropArguments(count < pushed ? count : pushed);
    PushError(kCellErrorName);
}

void OpCall() {
    const uint8_t* operand = Operand();
    int32_t id = ReadU16(operand);
    int32_t tokenCount = operand[2];
    BuiltinCall call = ResolveBuiltinCall(id, tokenCount);
    if (g_formulaRunDepth > 0 && id > kLastWorksheetFunction) {
        RefuseActionInFormula(call.argCount);
        return;
    }
    g_evaluator.argumentCount = call.argCount;
    if (call.handler)
        call.handler();
    else
        CallUnbuiltEntry(id, tokenCount, call.argCount);
}

void OpConstant() {
    CellValue value;
    std::memcpy(&value, Operand(), sizeof value);
    if (value.type == kValueFormula) {
        PushBorrowed(value);
        return;
    }
    CellValue copy;
    CellValue::CopyTo(value, copy);
    PushValue(copy);
}

void OpSmallInt() { PushInteger(ReadU16(Operand())); }
void OpAdd() { Arithmetic(kOpAdd); }
void OpSub() { Arithmetic(kOpSub); }
void OpMul() { Arithmetic(kOpMul); }
void OpDiv() { Arithmetic(kOpDiv); }
void OpPlus() {}

void OpNegate() {
    double value = 0;
    uint8_t type = PopNumber(value);
    if (!CheckPendingError()) return;
    PushNumberOrDate(-value, type == kValueDateTime);
}

void OpString() {
    int32_t index = ReadI32(Operand());
    if (g_stringPool) g_stringPool->AddRef(index);
    PushStringIndex(index);
}

void OpCellRef() {
    CellRef ref;
    std::memcpy(&ref, Operand(), sizeof ref);
    const CellPosition& at = g_evaluator.currentPosition;
    ref.ResolveRelative(at.row, at.column);
    CellValue value{};
    value.SetCellRef(ref);
    PushValue(value);
}

void OpInt() { PushInteger(ReadI32(Operand())); }

void OpAreaRef() {
    CellRange range;
    std::memcpy(&range, Operand(), sizeof range);
    const CellPosition& at = g_evaluator.currentPosition;
    range.ResolveRelative(at.row, at.column);
    CellValue value{};
    value.SetAreaRef(range);
    PushValue(value);
}

void OpCellRef3D() {
    const uint8_t* operand = Operand();
    CellRef ref;
    std::memcpy(&ref, operand + 4, sizeof ref);
    const CellPosition& at = g_evaluator.currentPosition;
    ref.ResolveRelative(at.row, at.column);
    CellValue value{};
    value.SetCellRef3D(operand[1], operand[2], operand[3], ref);
    PushValue(value);
}

void OpAreaRef3D() {
    const uint8_t* operand = Operand();
    CellRange range;
    std::memcpy(&range, operand + 4, sizeof range);
    const CellPosition& at = g_evaluator.currentPosition;
    range.ResolveRelative(at.row, at.column);
    CellValue value{};
    value.SetAreaRef3D(operand[1], operand[2], operand[3], range);
    PushValue(value);
}

void OpConcat() {
    int32_t right = -1, left = -1;
    PopString(right);
    PopString(left);
    if (g_evaluator.pendingError != 0) {
        ReleaseString(left);
        ReleaseString(right);
        CheckPendingError();
        return;
    }
    const wchar_t* a = PoolText(left);
    const wchar_t* b = PoolText(right);
    size_t lengthA = std::wcslen(a);
    size_t lengthB = std::wcslen(b);
    if (lengthA + lengthB > static_cast<size_t>(kStringLengthLimit)) {
        // A text that would outgrow the limit is not made at all.
        PushError(kCellErrorValue);
    } else if (auto* joined = static_cast<wchar_t*>(MemAlloc((lengthA + lengthB + 1) * sizeof(wchar_t)))) {
        std::wmemcpy(joined, a, lengthA);
        std::wmemcpy(joined + lengthA, b, lengthB + 1);
        PushString(joined);
        MemFree(joined);
    } else {
        SetError(kErrOutOfMemory);
        PushStringIndex(-1);
    }
    ReleaseString(left);
    ReleaseString(right);
}

void OpPercent() {
    double value = 0;
    PopNumber(value);
    if (!CheckPendingError()) return;
    PushNumber(value * 0.01);
}

void OpParen() {}
void OpError() { PushError(ReadU16(Operand()) & 0xFF); }
void OpBool() { PushBoolean(*Operand()); }
void OpBadReference() { PushError(kCellErrorRef); }
void OpDate() { PushDateTime(ReadDouble(Operand())); }

void OpJump() { JumpTo(g_run.token + 4 + ReadI16(Operand())); }

// A condition that is an error: a lazily compiled If gives that error as its
// value; a statement (if, elsif, while) takes its false branch.
void OpJumpIfFalse() {
    const uint8_t* target = g_run.token + 3 + ReadI16(Operand());
    g_evaluator.pendingError = 0;
    bool condition = false;
    PopBoolean(condition);
    int32_t error = g_evaluator.pendingError;
    g_evaluator.pendingError = 0;
    if (error != 0) {
        if (const uint8_t* end = LazyIfEnd(g_run.token, target)) {
            PushError(error);
            JumpTo(end);
            return;
        }
        JumpTo(target);
        return;
    }
    if (!condition) JumpTo(target);
}

// A defined name runs as a subroutine at the caller's position, so its
// relative references are relative to the cell that uses it.
void OpName() {
    uint16_t index = ReadU16(Operand());
    const DefinedNameTable* names = g_workbook ? g_workbook->definedNames : nullptr;
    const ByteCode* code = names && index < names->GetSize() ? (*names)[index].code : nullptr;
    if (!code || code->length == 0) {
        PushError(kCellErrorName);
        return;
    }
    ++g_evaluator.nameCallDepth;
    PushReturnAddress();
    g_evaluator.instructionPointer = code->Tokens();
}

void OpPop() { DropArguments(1); }

void OpStoreVar() {
    CellValue* top = TopValue();
    if (top && (top->type == kValueCellRef || top->type == kValueCellRef3D)) DereferenceTop();
    CellValue value;
    PopRawValue(value);
    TaskVariable* variable = FindVariable(ReadU16(Operand()));
    if (!variable || value.type == kValueFormula) {
        ReleaseStackValue(value);
        return;
    }
    CellValue::Release(variable->value, false);
    variable->value = value;
}

void OpLoadVar() { PushVariable(ReadU16(Operand())); }

void OpRunTask() { RunTaskWithOwnVariables(ReadU16(Operand())); }

// The limit and the step of a for loop lie on the stack, the step on top.
// Reads them and the loop variable as numbers; false when one of them is an
// error (or no number), which ends the loop.
bool ReadForLoop(uint16_t variable, double& value, double& limit, double& step) {
    g_evaluator.pendingError = 0;
    PopNumber(step);
    PopNumber(limit);
    PushNumber(limit);
    PushNumber(step);
    PushVariable(variable);
    PopNumber(value);
    bool ok = g_evaluator.pendingError == 0;
    g_evaluator.pendingError = 0;
    return ok;
}

void OpForTest() {
    const uint8_t* operand = Operand();
    double value = 0, limit = 0, step = 0;
    bool goOn = false;
    if (ReadForLoop(ReadU16(operand), value, limit, step)) {
        if (step > 0)
            goOn = value <= limit;
        else if (step < 0)
            goOn = value >= limit;
        else
            goOn = step == 0;  // a step of 0 runs until the user breaks the task
    }
    if (goOn) return;
    DropArguments(2);
    JumpTo(g_run.token + ReadI16(operand + 2));
}

void OpForNext() {
    const uint8_t* operand = Operand();
    uint16_t index = ReadU16(operand);
    double value = 0, limit = 0, step = 0;
    // A variable that is no longer a number is left for ForTest to end the loop.
    TaskVariable* variable = ReadForLoop(index, value, limit, step) ? FindVariable(index) : nullptr;
    if (variable) {
        CellValue::Release(variable->value, false);
        variable->value.SetNumber(value + step);
    }
    JumpTo(g_run.token + ReadI16(operand + 2));
}

void OpInvalid() { FailRun(); }

}  // namespace

void RunTaskWithOwnVariables(int32_t index) {
    if (!g_workbook) return;
    Workbook* workbook = g_workbook;
    const uint32_t generation = g_generation;
    TaskVariableTable* saved = workbook->taskVariables;
    auto* fresh = NewObject<TaskVariableTable>();
    if (!fresh) {
        SetError(kErrOutOfMemory);
        return;
    }
    workbook->taskVariables = fresh;
    if (g_interpreterHooks.runTask) g_interpreterHooks.runTask(index);
    // A task that replaced the document took the table with the workbook.
    if (generation != g_generation) return;
    fresh->Clear();
    delete fresh;
    workbook->taskVariables = saved;
}

// --- Public handlers -------------------------------------------------------------------

void OpEq() { Compare(kCompareEq); }
void OpLt() { Compare(kCompareLt); }
void OpGt() { Compare(kCompareGt); }

namespace {
void OpLe() { CompareNegated(kCompareGt); }
void OpGe() { CompareNegated(kCompareLt); }
void OpNe() { CompareNegated(kCompareEq); }
}  // namespace

void OpPower() {
    double exponent = 0, base = 0;
    PopNumber(exponent);
    PopNumber(base);
    if (!CheckPendingError()) return;
    if (base == 0) {
        if (exponent == 0)
            PushError(kCellErrorNum);
        else if (exponent < 0)
            PushError(kCellErrorDiv0);
        else
            PushNumber(0);
        return;
    }
    PushNumber(std::pow(base, exponent));
}

namespace {
constexpr OpcodeHandler kOpcodeHandlers[kOpcodeCount] = {
    OpEnd, OpNumber, OpCall, OpConstant, OpSmallInt,
    OpAdd, OpSub, OpMul, OpDiv, OpPlus, OpNegate,
    OpString, OpCellRef, OpInt, OpAreaRef, OpCellRef3D, OpAreaRef3D,
    OpEq, OpLt, OpGt, OpLe, OpGe, OpNe,
    OpConcat, OpPower, OpPercent, OpParen, OpError, OpBool,
    OpBadReference, OpBadReference, OpBadReference, OpBadReference,  // BadRef3D, BadArea3D, BadRef, BadArea
    OpDate, OpJump, OpJumpIfFalse, OpName, OpPop, OpStoreVar, OpLoadVar, OpRunTask, OpForTest, OpForNext,
};

constexpr std::array<OpcodeHandler, 256> MakeHandlerTable() {
    std::array<OpcodeHandler, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = i < kOpcodeCount ? kOpcodeHandlers[i] : OpInvalid;
    return table;
}
}  // namespace

const std::array<OpcodeHandler, 256> g_opcodeHandlers = MakeHandlerTable();

// --- Runs --------------------------------------------------------------------------------

void ResetEvaluator() {
    ++g_generation;
    ResetValueStack();
    g_evaluator.runOk = 1;
    g_evaluator.keepRunning = 1;
    g_evaluator.pendingError = 0;
    g_evaluator.nameCallDepth = 0;
    g_userBreak = false;
}

uint32_t DocumentGeneration() { return g_generation; }

bool InnermostRunIsTask() { return g_taskRunDepth > 0 && g_run.polled; }

void BreakTaskRuns() {
    if (g_taskRunDepth == 0) return;
    g_evaluator.keepRunning = 0;
    g_userBreak = true;
}

void FormulaNode::Evaluate(FormulaNode* node, bool dereference) {
    if (!node) return;
    const RunState outer = g_run;
    g_evaluator.pendingError = 0;
    g_evaluator.nameCallDepth = 0;
    g_evaluator.currentPosition = node->position;
    CellValue* start = CurrentTop();
    const auto* code =
        g_formulaPool ? static_cast<const ByteCode*>(g_formulaPool->Get(static_cast<int32_t>(node->poolIndex))) : nullptr;
    if (!code || code->length == 0) return;

    const uint32_t generation = g_generation;
    g_run = RunState{start, nullptr, false};
    g_evaluator.instructionPointer = code->Tokens();
    g_evaluator.runOk = 1;
    g_evaluator.keepRunning = 1;
    const int32_t outerFormulaRuns = g_formulaRunDepth;
    g_formulaRunDepth = outerFormulaRuns + 1;
    RunLoop(false, false, nullptr);
    g_formulaRunDepth = outerFormulaRuns;
    g_evaluator.keepRunning = 1;
    if (generation != g_generation) {
        // The node went with the document.
        g_run = outer;
        return;
    }

    bool kept = false;
    if (g_evaluator.runOk && ValueStackEntriesAbove(start) == 1) {
        if (dereference) DereferenceTop();
        CellValue result;
        PopRawValue(result);
        if (result.type == kValueFormula || result.type == kValueReturnAddress) {
            ReleaseStackValue(result);
        } else {
            CellValue::Release(node->cachedValue, false);
            if (result.IsNumeric() && !std::isfinite(result.GetDouble())) result.SetError(kCellErrorNum);
            node->cachedValue = result;
            kept = true;
        }
    }
    if (!kept) {
        // Failure, no result or several: the cached value stays.
        ForgetBorrowedFormulas(start);
        CutValueStackBackTo(start);
        g_evaluator.runOk = 1;
    }
    g_evaluator.nameCallDepth = 0;
    g_run = outer;
}

void FormulaNode::EvaluateNested(FormulaNode* node, bool dereference) {
    const SavedRun saved = SaveRun();
    Evaluate(node, dereference);
    RestoreRun(saved);
}

void ByteCode::Run(const ByteCode* code, bool interactive, const wchar_t* taskName) {
    // While a break unwinds the tasks, no new task run starts.
    if (!code || code->length == 0 || g_userBreak) return;
    const SavedRun saved = SaveRun();
    const uint32_t generation = g_generation;
    CellValue* start = CurrentTop();
    Sheet* active = g_workbook ? g_workbook->activeSheet : nullptr;
    g_evaluator.currentPosition = CellPosition{0, 0, static_cast<uint16_t>(active ? active->index : 0)};
    g_evaluator.pendingError = 0;
    g_evaluator.nameCallDepth = 0;
    g_evaluator.instructionPointer = code->Tokens();
    g_evaluator.runOk = 1;
    g_evaluator.keepRunning = 1;
    g_run = RunState{start, nullptr, interactive};

    ++g_taskRunDepth;
    RunLoop(true, interactive, taskName);
    --g_taskRunDepth;

    if (generation == g_generation) {
        ForgetBorrowedFormulas(start);
        CutValueStackBackTo(start);
    }
    if (g_taskRunDepth == 0) g_userBreak = false;
    RestoreRun(saved);
}

bool EvaluateFormulaText(const wchar_t* text, const CellPosition& position, CellValue& result) {
    result.SetEmpty();
    CellValue formula{};
    if (!CompileToFormulaValue(formula, position, text)) return false;
    FormulaNode* node = formula.GetFormula();
    FormulaNode::EvaluateNested(node, false);
    std::memcpy(&result, &node->cachedValue, sizeof result);
    node->cachedValue.SetEmpty();
    FormulaNode::Destroy(node);
    return true;
}
