#include "formula/value_stack.h"

#include "model/range_iterator.h"

#include <cmath>
#include <cstring>
#include <cwchar>

#include "formula/evaluator_state.h"
#include "model/cell_input.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "model/cell_task_markup.h"

ValueStack g_valueStack;

namespace {

// Pushes refused at the full stack, not yet taken back by pops. While any is
// outstanding every push is refused too, so pops see them in stack order.
int32_t g_refusedPushes = 0;
// The Empty value that stands for a refused push or an empty stack.
CellValue g_placeholder;

CellValue* StackEnd() { return g_valueStack.entries + kValueStackSize; }

// The top register, with an unset or stray top taken as the empty stack.
CellValue*& Top() {
    CellValue*& top = g_evaluator.stackTop;
    if (!top || top < g_valueStack.entries || top > StackEnd()) top = StackEnd();
    return top;
}

void FailRun() {
    g_evaluator.runOk = 0;
    g_evaluator.keepRunning = 0;
}

// The entry a push writes, or null when the stack is full (the run fails).
CellValue* PushSlot() {
    CellValue*& top = Top();
    if (g_refusedPushes > 0 || top == g_valueStack.entries) {
        ++g_refusedPushes;
        SetError(kErrFormulaTooComplex);
        FailRun();
        return nullptr;
    }
    return --top;
}

// The entry a pop reads. Popping the empty stack fails the run and reads an
// Empty value, so a malformed block cannot read outside the array.
CellValue* PopSlot() {
    if (CellValue* top = TopValue()) return top;
    FailRun();
    g_placeholder.SetEmpty();
    return &g_placeholder;
}

// Moves the top up by one entry (or takes back a refused push).
void RemoveTop() {
    if (g_refusedPushes > 0) {
        --g_refusedPushes;
        return;
    }
    CellValue*& top = Top();
    if (top < StackEnd()) ++top;
}

void ReleaseValue(CellValue& value) { CellValue::Release(value, true); }

void SetPending(int32_t code) { SetPendingError(code); }

// The sheet `sheet` of a book (0 this workbook); null when there is none.
SheetSource* FindBookSheet(int32_t book, int32_t sheet) {
    return g_workbook ? g_workbook->GetBookSheet(book, sheet) : nullptr;
}

// Reads a cell into `out`; a String read gets its own reference.
void ReadCell(SheetSource* source, int32_t column, int32_t row, CellValue& out) {
    source->GetValue(column, row, out);
    if (out.type == kValueString && g_stringPool) g_stringPool->AddRef(out.GetInt());
}

// Implicit intersection of an area with the current cell: a one-cell range
// gives its cell, whole columns the first column at the current row, whole
// rows the first row at the current column; any other area #REF!.
void ReadAreaAsSingleValue(SheetSource* source, const CellRange& range, CellValue& out) {
    const CellPosition& at = g_evaluator.currentPosition;
    int32_t firstColumn = range.firstCol & kColumnByteMask;
    if (!source) {
        out.SetError(kCellErrorRef);
    } else if (range.IsSingleCell()) {
        ReadCell(source, firstColumn, range.firstRow, out);
    } else if (range.IsWholeColumns()) {
        ReadCell(source, firstColumn, at.row, out);
    } else if (range.IsWholeRows()) {
        ReadCell(source, at.column & kColumnByteMask, range.firstRow, out);
    } else {
        out.SetError(kCellErrorRef);
    }
}

// Replaces a String holding cell-task markup by its text before the markup.
void CutTaskMarkup(CellValue& value) {
    if (value.type != kValueString) return;
    const wchar_t* text = CellValue::GetString(value);
    if (!HasCellTask(text)) return;
    size_t length = std::wcslen(text);
    auto* copy = static_cast<wchar_t*>(MemAlloc((length + 1) * sizeof(wchar_t)));
    if (!copy) {
        SetError(kErrOutOfMemory);
        return;
    }
    std::wmemcpy(copy, text, length + 1);
    TruncateAtTaskMarkup(copy);
    int32_t old = value.GetInt();
    CellValue::SetString(value, copy);
    if (g_stringPool) g_stringPool->Release(old);
    MemFree(copy);
}

// Reads a text the way a typed cell entry is read, formulas not allowed.
void ParseTextValue(const wchar_t* text, CellValue& out) {
    out.SetEmpty();
    ParseCellInput(out, text, g_evaluator.currentPosition, nullptr, true);
}

// Parses the text of a String value and releases the value.
void ParseAndReleaseString(CellValue& value, CellValue& parsed) {
    ParseTextValue(CellValue::GetString(value), parsed);
    ReleaseValue(value);
}

int32_t RoundToInteger(double value) {
    double rounded = value >= 0 ? value + 0.00001 : value - 0.00001;
    if (std::isnan(rounded)) return 0;
    if (rounded >= 2147483647.0) return INT32_MAX;
    if (rounded <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(rounded);
}

}  // namespace

// --- Stack state -------------------------------------------------------------

void ResetValueStack() {
    for (CellValue& entry : g_valueStack.entries) entry.SetEmpty();
    g_evaluator.stackTop = StackEnd();
    g_refusedPushes = 0;
}

CellValue* ValueStackEnd() { return StackEnd(); }

int32_t ValueStackDepth() { return static_cast<int32_t>(StackEnd() - Top()) + g_refusedPushes; }

int32_t ValueStackEntriesAbove(const CellValue* start) {
    return static_cast<int32_t>(start - Top()) + g_refusedPushes;
}

bool ValueStackHasRoom(const CellValue* start) {
    if (ValueStackEntriesAbove(start) > kValueStackRunLimit) return false;
    if (ValueStackDepth() > kValueStackRunLimit) {
        SetError(kErrFormulaTooComplex);
        return false;
    }
    return true;
}

void CutValueStackBackTo(CellValue* start) {
    if (start < g_valueStack.entries || start > StackEnd()) start = StackEnd();
    CellValue*& top = Top();
    for (; top < start; ++top) ReleaseValue(*top);
    // A run that popped below its start has consumed entries of the run it
    // is nested in: they are gone, so they read as Empty rather than as
    // values whose references were already released.
    for (; top > start; --top) top[-1].SetEmpty();
    g_refusedPushes = 0;
}

CellValue* TopValue() {
    if (g_refusedPushes > 0) {
        g_placeholder.SetEmpty();
        return &g_placeholder;
    }
    CellValue* top = Top();
    return top < StackEnd() ? top : nullptr;
}

// --- Pushes --------------------------------------------------------------------

namespace {
// A number that is not finite becomes #NUM! as it is made.
void PushFiniteOrInvalid(double value, bool dateTime) {
    CellValue* slot = PushSlot();
    if (!slot) return;
    if (!std::isfinite(value))
        slot->SetError(kCellErrorNum);
    else if (dateTime)
        slot->SetDateTime(value);
    else
        slot->SetNumber(value);
}
}  // namespace

void PushNumber(double value) { PushFiniteOrInvalid(value, false); }

void PushDateTime(double value) { PushFiniteOrInvalid(value, true); }

void PushBoolean(int32_t value) {
    CellValue* slot = PushSlot();
    if (!slot) return;
    // The int as given: non-zero is true.
    slot->SetInteger(value);
    slot->type = kValueLogical;
}

void PushInteger(int32_t value) {
    if (CellValue* slot = PushSlot()) slot->SetInteger(value);
}

void PushString(const wchar_t* text) {
    CellValue* slot = PushSlot();
    if (!slot) return;
    if (text && std::wcslen(text) > static_cast<size_t>(kStringLengthLimit))
        slot->SetError(kCellErrorValue);
    else
        CellValue::SetString(*slot, text);
}

void PushStringIndex(int32_t index) {
    if (CellValue* slot = PushSlot()) {
        slot->SetStringIndex(index);
    } else if (g_stringPool) {
        g_stringPool->Release(index);
    }
}

void PushError(int32_t code) {
    if (code == kPendingNullError) code = 0;  // a pending #NULL!
    if (CellValue* slot = PushSlot()) slot->SetError(code);
}

void PushReturnAddress() {
    if (CellValue* slot = PushSlot()) slot->SetReturnAddress(g_evaluator.instructionPointer);
}

void PushValue(const CellValue& value) {
    if (CellValue* slot = PushSlot()) {
        std::memcpy(slot, &value, sizeof(CellValue));
    } else {
        CellValue dropped;
        std::memcpy(&dropped, &value, sizeof(CellValue));
        ReleaseValue(dropped);
    }
}

// --- Dereferencing ---------------------------------------------------------------

void DereferenceTop() {
    CellValue* top = TopValue();
    if (!top) return;
    const CellPosition& at = g_evaluator.currentPosition;
    CellValue value{};
    switch (top->type) {
        case kValueCellRef: {
            CellRef ref = top->GetCellRef();
            if (SheetSource* source = FindBookSheet(0, at.sheet))
                ReadCell(source, ref.ColumnByte(), ref.row, value);
            else
                value.SetError(kCellErrorRef);
            *top = value;
            break;
        }
        case kValueAreaRef:
            ReadAreaAsSingleValue(FindBookSheet(0, at.sheet), top->GetRange(), value);
            *top = value;
            break;
        case kValueCellRef3D: {
            CellRef ref = top->GetCellRef();
            SheetSource* source = top->firstSheet == top->lastSheet ? FindBookSheet(top->book, top->firstSheet) : nullptr;
            if (source)
                ReadCell(source, ref.ColumnByte(), ref.row, value);
            else
                value.SetError(kCellErrorRef);
            *top = value;
            break;
        }
        case kValueAreaRef3D:
            // A one-cell range on one sheet is that cell; anything else is
            // read as an area of the reference's first sheet.
            ReadAreaAsSingleValue(FindBookSheet(top->book, top->firstSheet), top->GetRange(), value);
            *top = value;
            break;
        default:
            break;
    }
    CutTaskMarkup(*top);
}

// --- Pops with coercion ----------------------------------------------------------

uint8_t PopNumber(double& out) {
    CellValue* value = PopSlot();
    DereferenceTop();
    uint8_t type = value->type;
    switch (type) {
        case kValueEmpty:
            out = 0;
            break;
        case kValueLogical:
            out = value->GetInt() ? 1.0 : 0.0;
            break;
        case kValueError:
            SetPending(value->GetInt());
            break;
        case kValueString: {
            CellValue parsed;
            ParseAndReleaseString(*value, parsed);
            if (parsed.type == kValueNumber) {
                out = parsed.GetDouble();
            } else {
                out = 0;
                SetPending(kCellErrorValue);
            }
            ReleaseValue(parsed);
            break;
        }
        case kValueNumber:
        case kValueDateTime:
            out = value->GetDouble();
            break;
        case kValueInteger:
            out = value->GetInt();
            break;
        default:
            ReleaseValue(*value);
            out = 0;
            break;
    }
    RemoveTop();
    return type;
}

uint8_t PopDateTime(double& out) {
    CellValue* value = PopSlot();
    DereferenceTop();
    uint8_t type = value->type;
    switch (type) {
        case kValueError:
            SetPending(value->GetInt());
            break;
        case kValueString: {
            CellValue parsed;
            ParseAndReleaseString(*value, parsed);
            if (parsed.type == kValueDateTime) {
                out = parsed.GetDouble();
            } else {
                out = 0;
                SetPending(kCellErrorValue);
            }
            ReleaseValue(parsed);
            break;
        }
        case kValueNumber:
        case kValueDateTime:
            out = value->GetDouble();
            break;
        default:
            // Empty, Logical and Integer are worth 0 as a date.
            ReleaseValue(*value);
            out = 0;
            break;
    }
    RemoveTop();
    return type;
}

uint8_t PopBoolean(bool& out) {
    CellValue* value = PopSlot();
    DereferenceTop();
    uint8_t type = value->type;
    switch (type) {
        case kValueEmpty:
            out = false;
            break;
        case kValueLogical:
        case kValueInteger:
            out = value->GetInt() != 0;
            break;
        case kValueError:
            SetPending(value->GetInt());
            break;
        case kValueString: {
            CellValue parsed;
            ParseAndReleaseString(*value, parsed);
            if (parsed.type == kValueLogical) {
                out = parsed.GetInt() != 0;
            } else {
                out = false;
                SetPending(kCellErrorValue);
            }
            ReleaseValue(parsed);
            break;
        }
        case kValueNumber:
        case kValueDateTime:
            out = value->GetDouble() != 0;
            break;
        default:
            ReleaseValue(*value);
            out = false;
            SetPending(kCellErrorValue);
            break;
    }
    RemoveTop();
    return type;
}

uint8_t PopInteger(int32_t& out) {
    CellValue* value = PopSlot();
    DereferenceTop();
    uint8_t type = value->type;
    switch (type) {
        case kValueEmpty:
            out = 0;
            break;
        case kValueLogical:
            out = value->GetInt() ? 1 : 0;
            break;
        case kValueError:
            SetPending(value->GetInt());
            break;
        case kValueString:
            // Texts are not parsed as integers.
            ReleaseValue(*value);
            out = 0;
            SetPending(kCellErrorValue);
            break;
        case kValueNumber:
        case kValueDateTime:
            out = RoundToInteger(value->GetDouble());
            break;
        case kValueInteger:
            out = value->GetInt();
            break;
        default:
            ReleaseValue(*value);
            out = 0;
            break;
    }
    RemoveTop();
    return type;
}

// --- Other pops ------------------------------------------------------------------

void PopString(int32_t& out) {
    CellValue* value = PopSlot();
    DereferenceTop();
    switch (value->type) {
        case kValueEmpty:
            out = -1;
            break;
        case kValueError:
            SetPending(value->GetInt());
            out = -1;
            break;
        case kValueString:
            out = value->GetInt();  // the reference passes to the caller
            break;
        default: {
            wchar_t text[kValueTextCapacity];
            CellValue::ToText(*value, text, kValueTextCapacity);
            ReleaseValue(*value);
            CellValue made;
            out = CellValue::SetString(made, text);
            break;
        }
    }
    RemoveTop();
}

void PopStringCopy(wchar_t*& out) {
    int32_t index = -1;
    PopString(index);
    const wchar_t* text = kEmptyString;
    if (index != -1 && g_stringPool) {
        if (auto* pooled = static_cast<const wchar_t*>(g_stringPool->Get(index))) text = pooled;
    }
    out = WorkbookAllocStringBuffer(text);
    if (out)
        std::wmemcpy(out, text, std::wcslen(text) + 1);
    else
        SetError(kErrOutOfMemory);
    if (g_stringPool) g_stringPool->Release(index);
}

int32_t PopErrorCode() {
    CellValue* value = PopSlot();
    DereferenceTop();
    int32_t code = 0;
    if (value->type == kValueError)
        code = value->GetInt();
    else
        ReleaseValue(*value);
    RemoveTop();
    return code;
}

void DropValues(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        ReleaseValue(*PopSlot());
        RemoveTop();
    }
}

void PopReturnAddress() {
    CellValue* value = PopSlot();
    if (value->type == kValueReturnAddress) {
        g_evaluator.instructionPointer = value->GetPointer();
    } else {
        // Only a malformed block returns without a return address.
        ReleaseValue(*value);
        FailRun();
    }
    RemoveTop();
}

void PopRawValue(CellValue& out) {
    CellValue* value = PopSlot();
    std::memcpy(&out, value, sizeof(CellValue));
    value->SetEmpty();
    RemoveTop();
}

void PopPayload(uint8_t out[8]) {
    std::memcpy(out, PopSlot()->payload, 8);
    RemoveTop();
}

void PopRange(CellRange& out) {
    int32_t lastRow = 0, firstRow = 0, lastColumn = 0, firstColumn = 0;
    PopInteger(lastRow);
    PopInteger(firstRow);
    PopInteger(lastColumn);
    PopInteger(firstColumn);
    out.firstRow = static_cast<uint16_t>(firstRow);
    out.firstCol = static_cast<int16_t>(firstColumn);
    out.lastRow = static_cast<uint16_t>(lastRow);
    out.lastCol = static_cast<int16_t>(lastColumn);
}

void PopReference(SheetRef& out) {
    CellValue* value = PopSlot();
    uint8_t currentSheet = static_cast<uint8_t>(g_evaluator.currentPosition.sheet);
    out = SheetRef{};
    switch (value->type) {
        case kValueCellRef:
        case kValueAreaRef:
            out.book = 0;
            out.firstSheet = currentSheet;
            out.lastSheet = currentSheet;
            break;
        case kValueCellRef3D:
        case kValueAreaRef3D:
            out.book = value->book;
            out.firstSheet = value->firstSheet;
            out.lastSheet = value->lastSheet;
            break;
        default:
            ReleaseValue(*value);
            SetPending(kCellErrorRef);
            RemoveTop();
            return;
    }
    out.kind = kValueAreaRef3D;
    if (value->type == kValueCellRef || value->type == kValueCellRef3D)
        out.range = CellRange::FromCell(value->GetCellRef());
    else
        out.range = value->GetRange();
    RemoveTop();
}

void PopLocalReference(SheetRef& out) {
    PopReference(out);
    if (out.IsSet() && out.book != 0) SetPending(kCellErrorRef);
}

bool CheckPendingError() {
    if (g_evaluator.pendingError == 0) return true;
    PushError(g_evaluator.pendingError);
    g_evaluator.pendingError = 0;
    return false;
}

bool PopRangeIterator(RangeIterator& out) {
    const CellValue* top = TopValue();
    if (!top) return false;
    Sheet* sheet = g_workbook ? g_workbook->GetSheet(g_evaluator.currentPosition.sheet) : nullptr;
    switch (top->type) {
        case kValueCellRef: {
            CellRef ref = top->GetCellRef();
            CellRange cell{ref.row, static_cast<int16_t>(ref.column & kColumnByteMask), ref.row,
                           static_cast<int16_t>(ref.column & kColumnByteMask)};
            out.Start(sheet, cell, false);
            break;
        }
        case kValueAreaRef:
            out.Start(sheet, top->GetRange(), false);
            break;
        case kValueCellRef3D:
            out.StartFromCellRef3D(*top);
            break;
        case kValueAreaRef3D:
            out.StartFromAreaRef3D(*top);
            break;
        default:
            return false;
    }
    RemoveTop();  // references own nothing: nothing to release
    return true;
}
