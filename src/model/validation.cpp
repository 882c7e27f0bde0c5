// Data validation rules, the per-sheet list of validated ranges, the test of
// a value against a rule with its alert and the command-stream form of a
// rule. The undoable command that applies a rule is with the other commands
// (actions/commands.cpp).
#include "model/validation.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>

#include "formula/builtin_table.h"
#include "formula/bytecode_builder.h"
#include "formula/compiler.h"
#include "formula/recalc_chain.h"
#include "formula/value_stack.h"
#include "model/error_state.h"
#include "model/locale_settings.h"
#include "model/memory.h"
#include "model/range_iterator.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/text_util.h"
#include "model/workbook.h"
#include "platform/message_box.h"

namespace {

// Frees a formula block with the references its tokens hold.
void FreeFormula(ByteCode*& code) {
    // The tokens' string references go back here together with the block. The caller's pointer is
    // nulled through the reference, so that Clear and ParseListSource leave no stale formula
    // behind.
    ByteCode::Free(code);
    code = nullptr;
}

// The pool indexes that a block's tokens hold: String tokens and String
// Constants, the empty string excepted.
template <typename Visit>
void ForEachStringOf(const ByteCode* code, Visit visit) {
    // An absent formula holds no strings, so the visitor is not called at all.
    if (!code) return;
    // The walk only reads; ForEachToken takes writable tokens.
    auto* tokens = const_cast<uint8_t*>(code->Tokens());
    ForEachToken(tokens, code->length, [&](uint8_t opcode, uint8_t* operand) {
        // A negative index stands for "nothing to visit". It covers tokens that carry no string as
        // well as the empty string, which has no pool entry to count.
        int32_t index = -1;
        if (opcode == kOpString) {
            // Operands follow their opcode byte directly and may sit at an odd address, so they
            // are copied out instead of being read through a cast pointer.
            std::memcpy(&index, operand, 4);
        } else if (opcode == kOpConstant) {
            CellValue value;
            std::memcpy(&value, operand, sizeof value);
            if (value.type == kValueString) index = value.GetInt();
        }
        if (index >= 0) visit(index);
    });
}

// Pops a text written by EmitOptionalString (its Int length on top) as a
// private-heap copy; null when absent. The text is taken as it stands.
wchar_t* PopOptionalText() {
    int32_t length = 0;
    // The length serves only as a presence mark. For 0 no text value was written below it, so
    // popping another value here would take one that belongs to the next field.
    PopInteger(length);
    if (length <= 0) return nullptr;
    CellValue value;
    PopRawValue(value);
    wchar_t* copy = nullptr;
    if (value.type == kValueString) copy = DuplicateString(CellValue::GetString(value));
    // The value is released only after the copy is made, because GetString gives the text that the
    // popped value still holds.
    CellValue::Release(value, false);
    return copy;
}

// Writes a formula: the pool indexes its tokens hold (each a String token
// with a reference of its own, so that the strings outlive the rule while
// the stream lives), their count, a String token whose pool entry holds the
// token bytes, and the byte length. Absent: Int 0 alone.
void EmitFormula(ByteCodeBuilder& builder, const ByteCode* code) {
    // The single Int 0 is what PopFormula reads as "no formula", so an absent formula takes
    // exactly one stack value.
    if (!code || code->length == 0 || !g_stringPool) {
        builder.EmitInt(0);
        return;
    }
    // The token bytes go into the pool before anything is emitted. If this failed after the string
    // tokens were written, the lone Int 0 would leave those strings on the stack and shift every
    // later pop.
    int32_t bytes = g_stringPool->Add(code->Tokens(), static_cast<int32_t>(code->length), 1);
    if (bytes < 0) {
        builder.EmitInt(0);  // error 15 is pending
        return;
    }
    int32_t count = 0;
    ForEachStringOf(code, [&](int32_t index) {
        // The reference is taken for the emitted token, separate from the one the rule's own
        // formula holds. Freeing the rule then does not take the string away from the stream.
        g_stringPool->AddRef(index);
        builder.EmitStringIndex(index);
        ++count;
    });
    // The order is the reverse of the pops in PopFormula: strings, count, bytes, length. A formula
    // naming two strings thus leaves five values, with the length on top.
    builder.EmitInt(count);
    builder.EmitStringIndex(bytes);
    builder.EmitInt(static_cast<int32_t>(code->length));
}

// Reads back what EmitFormula wrote: a new private-heap block with references
// of its own, or null.
ByteCode* PopFormula() {
    int32_t length = 0;
    PopInteger(length);
    if (length <= 0) return nullptr;
    CellValue bytes;
    PopRawValue(bytes);
    int32_t count = 0;
    PopInteger(count);
    // The count is limited to what the stack still holds, so that the loop below cannot pop past
    // its bottom. A negative count becomes 0.
    count = std::clamp(count, 0, ValueStackDepth());
    // The strings the tokens name stay held by the popped values until the
    // new block has taken its own references.
    GrowableArray<CellValue> held;
    held.SetSize(count);
    for (int32_t i = 0; i < count; ++i) {
        CellValue value;
        PopRawValue(value);
        // If the array could not grow to the count, the value is still popped, which keeps the
        // stack aligned for the fields below, and it is released at once.
        if (i < held.GetSize())
            held[i] = value;
        else
            CellValue::Release(value, false);
    }
    ByteCode* code = nullptr;
    const auto* source =
        bytes.type == kValueString && g_stringPool ? static_cast<const uint8_t*>(g_stringPool->Get(bytes.GetInt())) : nullptr;
    // A block must end with its End byte; anything else is not a formula.
    if (source && source[length - 1] == kOpEnd) {
        // A block is a 32-bit length followed by the token bytes, so a formula of 10 bytes takes
        // 14.
        code = static_cast<ByteCode*>(WorkbookAlloc(sizeof(uint32_t) + static_cast<size_t>(length)));
        if (code) {
            code->length = static_cast<uint32_t>(length);
            std::memcpy(code->Tokens(), source, static_cast<size_t>(length));
            // The bytes were copied as they stand, pool indexes included. The new block therefore
            // has to count itself as a holder of those strings before the popped values let go of
            // theirs.
            ByteCode::AddReferences(code);
        } else {
            SetError(kErrOutOfMemory);
        }
    }
    for (CellValue& value : held) CellValue::Release(value, false);
    CellValue::Release(bytes, false);
    return code;
}

Sheet* ActiveSheet() { return g_workbook ? g_workbook->activeSheet : nullptr; }

// Packs column and row in the order a CellPosition wants them, row first. Without a sheet the
// position names sheet 0.
CellPosition PositionOf(const Sheet* sheet, int32_t column, int32_t row) {
    return CellPosition{static_cast<uint16_t>(row), static_cast<uint16_t>(column),
                        static_cast<uint16_t>(sheet ? sheet->index : 0)};
}

// Runs a private-heap formula once at the position through a FormulaPool
// copy of its own, and hands over the result.
void EvaluateAt(const ByteCode* formula, const CellPosition& position, bool dereference, CellValue& out) {
    // The result starts as Empty, and stays so on each early return. Callers therefore see a
    // missing formula as an Empty value, which BoundNumber in turn reads as 0.
    out.SetEmpty();
    if (!formula || formula->length == 0 || !g_formulaPool) return;
    // The pool gets the whole block, its length field included, hence TotalSize and not the token
    // length.
    int32_t index = g_formulaPool->Add(formula, static_cast<int32_t>(formula->TotalSize()), 1);
    if (index < 0) return;
    // The pool copy holds references of its own, which the node gives back.
    ByteCode::AddReferences(static_cast<ByteCode*>(g_formulaPool->Get(index)));
    FormulaNode* node = FormulaNode::Create(index, position);
    if (!node) {
        // No node exists to give the pool copy back, so it is released here.
        ReleaseFormulaCode(index);
        return;
    }
    FormulaNode::EvaluateNested(node, dereference);
    // The value is moved, not shared: its bytes go to the caller and the node's copy is emptied
    // before Destroy. Otherwise two owners would stand on one reference. The caller has to release
    // the result.
    std::memcpy(&out, &node->cachedValue, sizeof out);
    node->cachedValue.SetEmpty();
    FormulaNode::Destroy(node);
}

// The number of a bound; false when the bound is not a number.
bool BoundNumber(const CellValue& value, double& out) {
    // Dates count by their serial number, logicals as 0 or 1, and an Empty value as 0. Texts,
    // errors and references are not numbers and make the bound unusable.
    switch (value.type) {
        case kValueNumber:
        case kValueDateTime: out = value.GetDouble(); return true;
        case kValueLogical:
        case kValueInteger: out = value.GetInt(); return true;
        case kValueEmpty: out = 0; return true;
        default: out = 0; return false;
    }
}

// Evaluates the bounds afresh for the tested cell, so relative references in them follow the
// position. A bound that is not a number refuses the value under every operator, "not equal"
// included.
bool CompareWithBounds(const ValidationRule& rule, double v, const CellPosition& position) {
    CellValue first, second;
    EvaluateFormulaToValue(rule.formula1, position, first);
    int32_t op = rule.GetOperator();
    bool twoBounds = op == kValidationBetween || op == kValidationNotBetween;
    // The second formula is evaluated only for the two operators that use it; for the others the
    // value stays as constructed and is not looked at.
    if (twoBounds) EvaluateFormulaToValue(rule.formula2, position, second);
    double min = 0, max = 0;
    bool numbers = BoundNumber(first, min) && (!twoBounds || BoundNumber(second, max));
    CellValue::Release(first, false);
    CellValue::Release(second, false);
    if (!numbers) return false;
    switch (op) {
        // Both ends belong to the interval: between 1 and 10 accepts 1 and 10, and "not between"
        // refuses them. The bounds are not reordered, so between 10 and 1 accepts nothing.
        case kValidationBetween: return v >= min && v <= max;
        case kValidationNotBetween: return v < min || v > max;
        case kValidationEqual: return v == min;
        case kValidationNotEqual: return v != min;
        case kValidationGreater: return v > min;
        case kValidationLess: return v < min;
        case kValidationGreaterOrEqual: return v >= min;
        case kValidationLessOrEqual: return v <= min;
        default: return false;
    }
}

// A list whose items are the cells of a referenced range: a String matches
// a cell's display text, any other value a cell's value.
bool ReferencedListContains(const ValidationRule& rule, const CellValue& value, const CellPosition& position) {
    SheetRef ref{};
    // The formula has to yield a reference, not a value. If it does not, the list has no items and
    // the value is refused.
    if (!EvaluateFormulaToReference(rule.formula1, position, ref) || !g_workbook) return false;
    // Only the first sheet of the reference is searched.
    SheetSource* source = g_workbook->GetBookSheet(ref.book, ref.firstSheet);
    if (!source) return false;
    CellRange range = ref.GetRange();
    wchar_t wanted[kValueTextCapacity];
    bool isText = value.type == kValueString;
    // The wanted text is made once ahead of the loops. The later comparison is exact, so "Yes"
    // does not match a cell showing "yes".
    if (isText) CellValue::ToText(value, wanted, kValueTextCapacity);
    for (int32_t c = std::max<int32_t>(range.firstCol, 0); c <= std::min<int32_t>(range.lastCol, kLastColumn); ++c) {
        // Nothing below a column's last used row can match a non-empty value.
        int32_t last = std::min<int32_t>(range.lastRow, source->LastUsedRow(c));
        for (int32_t r = range.firstRow; r <= last; ++r) {
            if (isText) {
                wchar_t shown[kValueTextCapacity];
                source->GetDisplayText(c, r, shown, kValueTextCapacity);
                if (std::wcscmp(shown, wanted) == 0) return true;
            } else {
                CellValue cell;
                source->GetValue(c, r, cell);
                if (ValuesEqual(value, cell)) return true;
            }
        }
    }
    return false;
}

// A custom rule: the value is put into its cell, the workbook recalculated,
// formula 1 evaluated there, and the cell and the workbook put back.
bool CustomFormulaHolds(const ValidationRule& rule, const CellValue& value, Sheet* sheet, int32_t column,
                        int32_t row) {
    // Tests the value in place, because the formula may depend on it through other cells. The
    // order is fixed: save, place, recalculate, evaluate, put back, recalculate. Evaluating after
    // the cell is put back would test the old content.
    if (!sheet || !rule.formula1) return false;
    CellPosition position = PositionOf(sheet, column, row);
    Cell saved;
    if (const Cell* existing = sheet->GetCellPtr(column, row)) {
        Cell::CopyTo(*existing, saved, sheet->index, column, row, false);
        // Without a copy the cell could not be put back: refuse instead.
        if (saved.value.type == kValueEmpty && existing->value.type != kValueEmpty) return false;
    }
    Cell entered;
    // This is a plain copy of the caller's value, which the caller goes on owning. CopyTo makes
    // the cell that is handed to the sheet. The old format is kept for the time of the test.
    entered.value = value;
    entered.format = saved.format;
    Cell placed;
    Cell::CopyTo(entered, placed, sheet->index, column, row, false);
    sheet->SetCell(column, row, placed);
    RecalculationChain::RecalculateAll();
    CellValue result;
    EvaluateFormulaToValue(rule.formula1, position, result);
    sheet->SetCell(column, row, saved);
    // The cells that depend on this one were calculated from the tentative value, so they have to
    // be calculated again from the old one.
    RecalculationChain::RecalculateAll();
    // Only a logical TRUE accepts the value. A formula giving the number 1, a text or an error
    // refuses it.
    bool holds = result.type == kValueLogical && result.GetInt() != 0;
    CellValue::Release(result, false);
    return holds;
}

// Hooks of the bulk cell operations.
void HookRemoveRange(Sheet& sheet, const CellRange& range) { sheet.validations.RemoveRange(range); }
bool HookAnyIntersects(Sheet& sheet, const CellRange& range) { return sheet.validations.AnyIntersects(range); }
// Gives the target cell the rule that applies at the source cell, sharing the record instead of
// copying it. The new entry goes to the end of the list, where FindCell looks first, so it wins
// over older entries on the target. False when the source has no rule or the list cannot grow.
bool HookCopyCellRule(Sheet& sheet, int32_t sourceColumn, int32_t sourceRow, int32_t targetColumn, int32_t targetRow) {
    ValidationList& list = sheet.validations;
    int32_t from = list.FindCell(sourceColumn, sourceRow);
    if (from < 0) return false;
    ValidationEntry entry;
    entry.rule = list[from].rule;
    entry.range = CellRange::FromCell(
        CellRef{static_cast<uint16_t>(targetRow), static_cast<uint16_t>(targetColumn)});
    if (list.Add(entry) < 0) return false;
    // The count is raised only once the entry is in the list, so a failed Add leaves it as it was.
    ++entry.rule->referenceCount;
    return true;
}
void HookMergeAdjacent(Sheet& sheet, int32_t count) { sheet.validations.MergeAdjacent(count); }

}  // namespace

// --- Rules ------------------------------------------------------------------------------

void ValidationRule::Initialize() { *this = ValidationRule{}; }

// Frees what the rule owns and leaves its flags and reference count alone. The pointers end up
// null, so the record can be filled again, as ActReplaceValidation does.
void ValidationRule::Clear() {
    WorkbookFree(inputTitle);
    WorkbookFree(errorTitle);
    WorkbookFree(inputMessage);
    WorkbookFree(errorMessage);
    inputTitle = errorTitle = inputMessage = errorMessage = nullptr;
    FreeFormula(formula1);
    FreeFormula(formula2);
    delete listItems;
    listItems = nullptr;
}

// Turns a memberwise copy into an independent rule. On entry the pointers still belong to the rule
// copied from, so they are replaced without being freed. Calling this on a rule that owns its
// contents would lose them.
void ValidationRule::CloneContents() {
    inputTitle = DuplicateString(inputTitle);
    errorTitle = DuplicateString(errorTitle);
    inputMessage = DuplicateString(inputMessage);
    errorMessage = DuplicateString(errorMessage);
    formula1 = ByteCode::Duplicate(formula1);
    formula2 = ByteCode::Duplicate(formula2);
    listItems = StringList::Clone(listItems);
}

// The reference count is left out, since it says how many entries use a record and not what the
// rule is. AddRule relies on this to find a record to share.
bool ValidationRule::Equals(const ValidationRule& other) const {
    return flags == other.flags && StringsEqual(inputTitle, other.inputTitle) &&
           StringsEqual(errorTitle, other.errorTitle) && StringsEqual(inputMessage, other.inputMessage) &&
           StringsEqual(errorMessage, other.errorMessage) && ByteCode::Equals(formula1, other.formula1) &&
           ByteCode::Equals(formula2, other.formula2) && StringList::EqualOrBothNull(listItems, other.listItems);
}

void ValidationRule::ReplaceText(wchar_t*& field, const wchar_t* text) {
    // The old text is freed before the new one is copied, so the argument must not point into the
    // field itself. An empty text is stored as null, which lets Equals treat an empty title and a
    // missing one alike.
    WorkbookFree(field);
    field = DuplicateString(text);
}

bool ValidationRule::ParseListSource(const wchar_t* text) {
    // The old source goes first, literal items and formula alike, since a rule has one or the
    // other. On failure the rule is left with neither.
    delete listItems;
    listItems = nullptr;
    FreeFormula(formula1);
    if (!text) text = L"";
    while (IsBlank(*text)) ++text;
    // The first character that is not a blank decides: "=A1:A5" is a reference, "red,green" a
    // literal list. The flag is set even if the source turns out to be unusable.
    bool literal = *text != L'=';
    SetListIsLiteral(literal);
    if (literal) {
        listItems = NewObject<StringList>();
        if (!listItems) {
            SetError(kErrOutOfMemory);
            return false;
        }
        const wchar_t separator = g_locale.listSeparator;
        const wchar_t* piece = text;
        for (;;) {
            const wchar_t* end = piece;
            while (*end && *end != separator) ++end;
            while (piece < end && IsBlank(*piece)) ++piece;
            const wchar_t* stop = end;
            while (stop > piece && IsBlank(stop[-1])) --stop;
            // The length is taken after trimming and then cut, so outer blanks do not use up room.
            // With a comma as separator, " a b , ,c" gives "a b" and "c": the inner blank stays
            // and the blank piece is dropped.
            int32_t length = std::min<int32_t>(static_cast<int32_t>(stop - piece), kMaxListItemLength);
            if (length > 0) {
                wchar_t item[kMaxListItemLength + 1];
                std::wmemcpy(item, piece, static_cast<size_t>(length));
                item[length] = L'\0';
                if (!listItems->AddCopy(item)) break;
            }
            if (!*end) break;
            piece = end + 1;
        }
        // A text of blanks and separators alone yields no items and falls through to the error.
        if (listItems->GetSize() > 0) return true;
        delete listItems;
        listItems = nullptr;
    } else {
        formula1 = CompileValidationFormula(text);
        SheetRef ref{};
        if (formula1 && EvaluateFormulaToReference(formula1, ref)) {
            CellRange range = ref.GetRange();
            // The range has to be a single row or a single column: A1:A5 or A1:E1 is accepted,
            // A1:B5 is refused and its formula freed.
            if (range.RowCount() == 1 || range.ColumnCount() == 1) return true;
        }
        FreeFormula(formula1);
    }
    SetError(kErrListSource);
    return false;
}

// The order written here is the stream format and must mirror PopFromValueStack, which reads it
// from the last value back to the first. A field added to one has to be added to the other at the
// matching place.
void ValidationRule::EmitToByteCode(ByteCodeBuilder& builder) const {
    builder.EmitInt(static_cast<int32_t>(flags));
    builder.EmitOptionalString(inputTitle);
    builder.EmitOptionalString(errorTitle);
    builder.EmitOptionalString(inputMessage);
    builder.EmitOptionalString(errorMessage);
    EmitFormula(builder, formula1);
    EmitFormula(builder, formula2);
    int32_t items = listItems ? listItems->GetSize() : 0;
    for (int32_t i = 0; i < items; ++i) builder.EmitString(listItems->Get(i));
    // Counts follow the things they count, because the reader meets them first when popping.
    builder.EmitInt(items);
    builder.EmitInt(referenceCount);
}

void ValidationRule::PopFromValueStack() {
    Initialize();
    // The recorded count is popped to keep the stack aligned. AddRule starts a new record from 0
    // and ActReplaceValidation keeps the live count, so neither takes it over into the list.
    PopInteger(referenceCount);
    int32_t items = 0;
    PopInteger(items);
    items = std::min(items, ValueStackDepth());
    if (items > 0) {
        listItems = NewObject<StringList>();
        if (!listItems) SetError(kErrOutOfMemory);
        // The loop runs even if the list could not be created. The items must leave the stack in
        // any case, or the formulas and texts below would be read from the wrong values.
        for (int32_t i = 0; i < items; ++i) {
            CellValue value;
            PopRawValue(value);
            wchar_t* copy = nullptr;
            if (value.type == kValueString) {
                copy = WorkbookAllocStringBuffer(CellValue::GetString(value));
                if (copy)
                    std::wcscpy(copy, CellValue::GetString(value));
                else
                    SetError(kErrOutOfMemory);
            }
            CellValue::Release(value, false);
            // Items were written first to last, so each popped one goes in front.
            if (copy && !(listItems && listItems->items.InsertAt(0, copy))) WorkbookFree(copy);
        }
    }
    formula2 = PopFormula();
    formula1 = PopFormula();
    errorMessage = PopOptionalText();
    inputMessage = PopOptionalText();
    errorTitle = PopOptionalText();
    inputTitle = PopOptionalText();
    int32_t popped = 0;
    PopInteger(popped);
    flags = static_cast<uint32_t>(popped);
}

// Gives up this entry's share of the record; the last entry to do so destroys the contents and the
// record. The null pointer makes a second call harmless to the count.
void ValidationEntry::ReleaseRule() {
    if (!rule) return;
    if (--rule->referenceCount <= 0) {
        rule->Clear();
        delete rule;
    }
    rule = nullptr;
}

// --- The list ------------------------------------------------------------------------------

int32_t ValidationList::FindRange(const CellRange& range) const {
    // Walks from the end, so the entry nearest the end wins where ranges overlap. One entry must
    // hold both corners: A1:A10 covered by an entry on A1:A5 and another on A6:A10 gives -1.
    for (int32_t i = GetSize() - 1; i >= 0; --i)
        if ((*this)[i].range.Contains(range.firstCol, range.firstRow) &&
            (*this)[i].range.Contains(range.lastCol, range.lastRow))
            return i;
    return -1;
}

int32_t ValidationList::FindCell(int32_t column, int32_t row) const {
    // List order is precedence. With entry 0 on A1:C9 and entry 2 on B2, cell B2 gets entry 2 and
    // A1 gets entry 0.
    for (int32_t i = GetSize() - 1; i >= 0; --i)
        if ((*this)[i].range.Contains(column, row)) return i;
    return -1;
}

bool ValidationList::AnyIntersects(const CellRange& range) const {
    for (const ValidationEntry& entry : *this)
        if (entry.range.Intersects(range)) return true;
    return false;
}

ValidationRule* ValidationList::RuleAt(int32_t column, int32_t row) const {
    int32_t index = FindCell(column, row);
    return index >= 0 ? (*this)[index].rule : nullptr;
}

// Takes over the contents of the rule on every path, failure included: they move to a new record
// or are freed. The caller must not use or clear them afterwards. Returns the index of the entry,
// or -1.
int32_t ValidationList::AddRule(ValidationRule& rule, const CellRange& range, int32_t index) {
    ValidationEntry entry;
    entry.range = range;
    for (const ValidationEntry& existing : *this) {
        if (existing.rule && existing.rule->Equals(rule)) {
            entry.rule = existing.rule;
            break;
        }
    }
    if (entry.rule) {
        // An equal record already exists, so the new contents are redundant. Sharing also matters
        // to MergeAdjacent, which compares record pointers and not contents.
        rule.Clear();
    } else {
        entry.rule = NewObject<ValidationRule>(rule);
        if (!entry.rule) {
            SetError(kErrOutOfMemory);
            rule.Clear();
            return -1;
        }
        // The copied count belongs to the caller's rule. Starting from 0 lets the increment below
        // serve new and shared records alike.
        entry.rule->referenceCount = 0;
        // The new record owns the contents now.
        uint32_t flags = rule.flags;
        int32_t count = rule.referenceCount;
        rule = ValidationRule{};
        rule.flags = flags;
        rule.referenceCount = count;
    }
    // An index past the end appends: 7 in a list of 3 becomes 3. A negative one becomes 0, the
    // place with the lowest precedence.
    index = std::clamp(index, 0, GetSize());
    ++entry.rule->referenceCount;
    if (!InsertAt(index, entry)) {
        // Takes back the reference just added. A new record is destroyed by this, while a shared
        // one lives on with its other entries.
        entry.ReleaseRule();
        return -1;
    }
    return index;
}

void ValidationList::ReleaseAndRemove(int32_t index) {
    (*this)[index].ReleaseRule();
    RemoveAt(index);
}

void ValidationList::RemoveRange(const CellRange& range) {
    // The pieces are appended behind the original entries. The walk covers only those originals,
    // as the pieces lie outside the range by construction.
    int32_t walked = GetSize();
    for (int32_t i = 0; i < walked;) {
        // The entry is copied because Add may move the array's storage while its range and rule
        // are still needed.
        ValidationEntry entry = (*this)[i];
        if (!entry.range.Intersects(range)) {
            ++i;
            continue;
        }
        if (!entry.range.IsInside(range)) {
            const CellRange& e = entry.range;
            // Up to four pieces that do not overlap remain: full-width strips above and below,
            // then the sides between them. Cutting rows 3-5 of column 1 out of rows 0-9, columns
            // 0-3 leaves rows 0-2 and 6-9 whole, and on rows 3-5 column 0 and columns 2-3.
            CellRange pieces[4];
            int count = 0;
            if (e.firstRow < range.firstRow)
                pieces[count++] = CellRange{e.firstRow, e.firstCol, static_cast<uint16_t>(range.firstRow - 1), e.lastCol};
            if (e.lastRow > range.lastRow)
                pieces[count++] = CellRange{static_cast<uint16_t>(range.lastRow + 1), e.firstCol, e.lastRow, e.lastCol};
            uint16_t top = std::max(e.firstRow, range.firstRow);
            uint16_t bottom = std::min(e.lastRow, range.lastRow);
            if (e.firstCol < range.firstCol)
                pieces[count++] = CellRange{top, e.firstCol, bottom, static_cast<int16_t>(range.firstCol - 1)};
            if (e.lastCol > range.lastCol)
                pieces[count++] = CellRange{top, static_cast<int16_t>(range.lastCol + 1), bottom, e.lastCol};
            for (int p = 0; p < count; ++p) {
                ValidationEntry piece{entry.rule, pieces[p]};
                // Each appended piece holds its own reference. They are counted before the
                // original entry is released, so the record does not drop to 0 in between.
                if (Add(piece) >= 0) ++entry.rule->referenceCount;
            }
        }
        // The next entry slides into this index, so the index stays and the number of entries to
        // walk shrinks by one.
        ReleaseAndRemove(i);
        --walked;
    }
}

void ValidationList::MergeAdjacent(int32_t n) {
    // Only the last n entries are candidates: with 10 entries and n = 4 the pairs start at index
    // 6. With n at or above the size the whole list is searched.
    int32_t start = n >= GetSize() ? 0 : GetSize() - n;
    if (start < 0) start = 0;
    for (bool joined = true; joined;) {
        joined = false;
        for (int32_t i = start; i < GetSize() && !joined; ++i) {
            for (int32_t j = i + 1; j < GetSize() && !joined; ++j) {
                ValidationEntry& first = (*this)[i];
                const ValidationEntry& second = (*this)[j];
                if (first.rule != second.rule || !first.range.IsAdjacentTo(second.range)) continue;
                // The joined entry takes the first one's place, so the second
                // one's cells would fall below every entry between the two:
                // where one of those has another rule, joining would change
                // which rule applies.
                bool covered = false;
                for (int32_t k = i + 1; k < j && !covered; ++k)
                    covered = (*this)[k].rule != first.rule && (*this)[k].range.Intersects(second.range);
                if (covered) continue;
                first.range.UnionWith(second.range);
                ReleaseAndRemove(j);
                // The removal has shifted the indexes, and the larger range may now touch entries
                // it did not touch before, so the search starts over. Each join shortens the list,
                // which ends the outer loop.
                joined = true;
            }
        }
    }
}

void ValidationList::AdjustForInsert(uint32_t firstCell, uint32_t lastCell, bool byColumns) {
    // Only the ranges are adjusted here; the formulas inside the rules are not touched.
    for (ValidationEntry& entry : *this) AdjustRangeForInsert(entry.range, firstCell, lastCell, byColumns);
}

void ValidationList::AdjustForDelete(uint32_t firstCell, uint32_t lastCell, bool byColumns) {
    // An entry whose rows (columns) all go is removed; the others move up
    // (left) or shrink.
    int32_t first = byColumns ? PackedCellColumn(firstCell) : PackedCellRow(firstCell);
    int32_t last = byColumns ? PackedCellColumn(lastCell) : PackedCellRow(lastCell);
    if (first > last) std::swap(first, last);
    // The walk runs backwards so that a removal does not shift entries still to be tested.
    // Deleting rows 3-5 removes an entry on rows 4-5, while one on rows 2-8 stays and is adjusted
    // below.
    for (int32_t i = GetSize() - 1; i >= 0; --i) {
        const CellRange& range = (*this)[i].range;
        int32_t from = byColumns ? range.firstCol : range.firstRow;
        int32_t to = byColumns ? range.lastCol : range.lastRow;
        if (from >= first && to <= last) ReleaseAndRemove(i);
    }
    for (ValidationEntry& entry : *this) AdjustRangeForDelete(entry.range, firstCell, lastCell, byColumns);
}

void ValidationList::PatchForDeletedSheet(uint8_t deletedSheet) {
    for (int32_t i = 0; i < GetSize(); ++i) {
        ValidationRule* rule = (*this)[i].rule;
        if (!rule) continue;
        bool seen = false;
        // Entries may share a record, so a rule met at an earlier index is skipped. Its formulas
        // are patched once, however many entries use it.
        for (int32_t j = 0; j < i && !seen; ++j) seen = (*this)[j].rule == rule;
        if (seen) continue;
        ByteCode::PatchForDeletedSheet(rule->formula1, deletedSheet);
        ByteCode::PatchForDeletedSheet(rule->formula2, deletedSheet);
    }
}

bool ValidationList::HasInCellDropDown(int32_t column, int32_t row) const {
    const ValidationRule* rule = RuleAt(column, row);
    return rule && rule->GetType() == kValidateList && rule->GetInCellDropDown();
}

bool ValidationList::HasInputMessage(int32_t column, int32_t row) const {
    const ValidationRule* rule = RuleAt(column, row);
    return rule && rule->GetShowInputMessage() && rule->inputMessage && rule->inputMessage[0];
}

bool ValidationList::TestValue(int32_t index, const CellValue& value, int32_t column, int32_t row) const {
    // No entry or no rule means no restriction, so the value passes. ValidateCellInput counts on
    // this when it reads the rule after a failed test.
    if (index < 0 || index >= GetSize() || !(*this)[index].rule) return true;
    const ValidationRule& rule = *(*this)[index].rule;
    int32_t type = rule.GetType();
    if (type == kValidateAnyValue) return true;
    // An Empty value is settled here for all remaining types, so the cases below do not see one.
    if (value.type == kValueEmpty) return rule.GetIgnoreBlank();
    CellPosition position = PositionOf(sheet, column, row);
    switch (type) {
        case kValidateWholeNumber:
            // A whole number is told by its value and not by how it was typed: 3.0 passes, 3.5
            // fails before the bounds are evaluated.
            if (value.type != kValueNumber || std::trunc(value.GetDouble()) != value.GetDouble()) return false;
            return CompareWithBounds(rule, value.GetDouble(), position);
        case kValidateDecimal:
            if (value.type != kValueNumber) return false;
            return CompareWithBounds(rule, value.GetDouble(), position);
        case kValidateDate:
        case kValidateTime:
            if (value.type != kValueDateTime) return false;
            return CompareWithBounds(rule, value.GetDouble(), position);
        case kValidateTextLength:
            if (value.type != kValueString) return false;
            // The length counts UTF-16 units, so a character stored as a surrogate pair counts as
            // 2.
            return CompareWithBounds(rule, static_cast<double>(std::wcslen(CellValue::GetString(value))), position);
        case kValidateList:
            // A literal rule without a list accepts any value.
            if (rule.GetListIsLiteral()) return !rule.listItems || rule.listItems->ContainsValue(value, position);
            return ReferencedListContains(rule, value, position);
        case kValidateCustom:
            // Unlike the other cases, this one changes the sheet for a while and recalculates the
            // whole workbook, although the method is const.
            return CustomFormulaHolds(rule, value, sheet, column, row);
        default:
            return false;
    }
}

int32_t ValidationList::ValidateCellInput(int32_t column, int32_t row, const CellValue& value) const {
    int32_t index = FindCell(column, row);
    // 1 means the value may be entered and 0 that it is refused. A cell without a rule accepts
    // everything.
    if (index < 0 || TestValue(index, value, column, row)) return 1;
    const ValidationRule& rule = *(*this)[index].rule;
    // With the alert switched off the value is refused without a message.
    if (!rule.GetShowErrorAlert()) return 0;

    wchar_t defaultCaption[kErrorTextLength];
    const wchar_t* caption = rule.errorTitle;
    if (!caption || !caption[0]) {
        LoadProgramString(kValidationDefaultCaptionString, defaultCaption, kErrorTextLength);
        caption = defaultCaption;
    }
    wchar_t fallback[kErrorTextLength];
    const wchar_t* message = rule.errorMessage;
    if (!message || !message[0]) {
        LoadProgramString(kValidationDefaultMessageString, fallback, kErrorTextLength);
        message = fallback;
    }
    int32_t style = rule.GetErrorStyle();
    if (style == kValidationWarning) {
        wchar_t suffix[64];
        int suffixLength = LoadProgramString(kValidationContinueString, suffix, 64);
        size_t length = std::wcslen(message);
        // Room for the message, the question appended to it and one terminator. The second copy
        // brings the terminator along with its extra character.
        auto* text = static_cast<wchar_t*>(MemAlloc((length + static_cast<size_t>(suffixLength) + 1) * sizeof(wchar_t)));
        if (text) {
            std::wmemcpy(text, message, length);
            std::wmemcpy(text + length, suffix, static_cast<size_t>(suffixLength) + 1);
        }
        // If the memory for the joined text is missing, the message is shown without the question,
        // and the user's answer still decides.
        int answer = ShowMessageBox(nullptr, text ? text : message, caption, MB_ICONWARNING | MB_YESNO);
        MemFree(text);
        return answer == IDYES ? 1 : 0;
    }
    if (style == kValidationInformation)
        return ShowMessageBox(nullptr, message, caption, MB_ICONINFORMATION | MB_OKCANCEL) == IDOK ? 1 : 0;
    ShowMessageBox(nullptr, message, caption, MB_ICONERROR | MB_OK);
    return 0;
}

// Writes, for each entry touching the range, the actions that add it back at its present index.
// The index, range and rule are emitted in the reverse of the order in which ActAddValidation pops
// them.
void ValidationList::EmitRestoreActions(ByteCodeBuilder& builder, const CellRange& range) const {
    for (int32_t i = 0; i < GetSize(); ++i) {
        const ValidationEntry& entry = (*this)[i];
        CellRange part = entry.range;
        // IntersectWith narrows the copy to the common cells. An entry on rows 0-9 met by rows
        // 5-20 is restored on rows 5-9 only.
        if (!entry.rule || !part.IntersectWith(range)) continue;
        builder.EmitInt(i);
        builder.EmitRange(part);
        // A record shared by several entries is written out for each of them. When the actions
        // run, AddRule finds the equal record and shares it again.
        entry.rule->EmitToByteCode(builder);
        builder.EmitCall(kActAddValidation);
        builder.EmitCall(kActCompactValidation);
    }
}

void ValidationList::ReleaseAllRules() {
    // The references are given back before the entries go, since each entry holds the pointer to
    // its record.
    for (ValidationEntry& entry : *this) entry.ReleaseRule();
    SetSize(0);
}

// --- Formula helpers ----------------------------------------------------------------------

CellPosition ValidationActivePosition() {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return CellPosition{0, 0, 0};
    int32_t column = sheet->selection.activeColumn;
    int32_t row = sheet->selection.activeRow;
    CellRange merged;
    // Inside a merged area the position is its top left cell, so relative references do not depend
    // on which cell of the area is active.
    if (sheet->mergedRanges.FindContaining(column, row, &merged) >= 0) {
        column = merged.firstCol;
        row = merged.firstRow;
    }
    return PositionOf(sheet, column, row);
}

ByteCode* CompileValidationFormula(const wchar_t* text, const CellPosition& position) {
    if (!text) text = L"";
    // The compiler skips one leading "="; put one there when it is missing.
    size_t length = std::wcslen(text);
    // The two extra characters are for the added "=" and the terminator: "A1>0" becomes "=A1>0".
    auto* withEquals = static_cast<wchar_t*>(MemAlloc((length + 2) * sizeof(wchar_t)));
    if (!withEquals) {
        SetError(kErrOutOfMemory);
        return nullptr;
    }
    size_t start = 0;
    if (text[0] != L'=') withEquals[start++] = L'=';
    std::wmemcpy(withEquals + start, text, length + 1);
    ByteCodeBuilder builder;
    ByteCode* code = nullptr;
    // The compiler reports success with -1. With any other result no block is made and null is
    // returned.
    if (FormulaCompiler::Compile(withEquals, builder, position, false) == -1) {
        code = builder.Finish();
        if (!code && !ErrorPending()) SetError(kErrUnexpectedEnd);
    }
    builder.FreeBuffer();
    MemFree(withEquals);
    return code;
}

ByteCode* CompileValidationFormula(const wchar_t* text) {
    return CompileValidationFormula(text, ValidationActivePosition());
}

bool EvaluateFormulaToReference(const ByteCode* formula, const CellPosition& position, SheetRef& out) {
    out = SheetRef{};
    CellValue result;
    // Evaluated without dereferencing, so that a reference comes back as such and not as the
    // content of its cells.
    EvaluateAt(formula, position, false, result);
    bool isReference = result.IsReference();
    if (isReference) {
        // Every kind of reference is brought to one form, a 3D area. At a position on sheet 3, =B2
        // becomes book 0, sheets 3 to 3 and a range of one cell.
        out.kind = kValueAreaRef3D;
        if (result.type == kValueCellRef3D || result.type == kValueAreaRef3D) {
            out.book = result.book;
            out.firstSheet = result.firstSheet;
            out.lastSheet = result.lastSheet;
        } else {
            out.book = 0;
            out.firstSheet = out.lastSheet = static_cast<uint8_t>(position.sheet);
        }
        bool cell = result.type == kValueCellRef || result.type == kValueCellRef3D;
        out.range = cell ? CellRange::FromCell(result.GetCellRef()) : result.GetRange();
    }
    CellValue::Release(result, false);
    return isReference;
}

bool EvaluateFormulaToReference(const ByteCode* formula, SheetRef& out) {
    return EvaluateFormulaToReference(formula, ValidationActivePosition(), out);
}

void EvaluateFormulaToValue(const ByteCode* formula, const CellPosition& position, CellValue& out) {
    EvaluateAt(formula, position, true, out);
}

void EvaluateFormulaToValue(const ByteCode* formula, CellValue& out) {
    Sheet* sheet = ActiveSheet();
    CellPosition position =
        sheet ? PositionOf(sheet, sheet->selection.activeColumn, sheet->selection.activeRow) : CellPosition{0, 0, 0};
    EvaluateAt(formula, position, true, out);
}

// --- Hidden actions ----------------------------------------------------------------------

void ActAddValidation() {
    ValidationRule rule;
    rule.PopFromValueStack();
    CellRange range{};
    PopRange(range);
    int32_t index = 0;
    PopInteger(index);
    Sheet* sheet = ActiveSheet();
    if (!sheet) {
        // The popped rule owns its texts and formulas, so it has to be freed when no list takes it
        // over.
        rule.Clear();
        return;
    }
    sheet->validations.AddRule(rule, range, index);
}

void ActDeleteValidation() {
    int32_t index = -1;
    PopInteger(index);
    Sheet* sheet = ActiveSheet();
    // An index outside the list is ignored, and the list stays unchanged.
    if (!sheet || index < 0 || index >= sheet->validations.GetSize()) return;
    sheet->validations[index].ReleaseRule();
    sheet->validations.RemoveAt(index);
}

void ActReplaceValidation() {
    ValidationRule popped;
    popped.PopFromValueStack();
    int32_t index = -1;
    PopInteger(index);
    Sheet* sheet = ActiveSheet();
    if (!sheet || index < 0 || index >= sheet->validations.GetSize() || !sheet->validations[index].rule) {
        popped.Clear();
        return;
    }
    // Every entry sharing the record sees the new contents. The count is
    // the live one: the recorded count dates from when the command was
    // given and no longer says how many entries share the record.
    ValidationRule& live = *sheet->validations[index].rule;
    int32_t liveCount = live.referenceCount;
    // The old contents are freed first, then the popped pointers are taken over by plain
    // assignment. From then on they belong to the live record, so the popped rule must not be
    // cleared on this path.
    live.Clear();
    live = popped;
    live.referenceCount = liveCount;
}

void ActCompactValidation() {
    // Only entries near the end are tried, which is where newly appended ones stand.
    if (Sheet* sheet = ActiveSheet()) sheet->validations.MergeAdjacent(kCompactValidationReach);
}

void InstallValidationHooks() {
    // The hook functions are local to the unnamed namespace, so the bulk cell operations reach
    // them only through these pointers, once this has run.
    g_sheetValidationHooks.removeRange = HookRemoveRange;
    g_sheetValidationHooks.anyIntersects = HookAnyIntersects;
    g_sheetValidationHooks.copyCellRule = HookCopyCellRule;
    g_sheetValidationHooks.mergeAdjacent = HookMergeAdjacent;
}
