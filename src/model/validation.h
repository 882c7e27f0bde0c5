// Data validation: the rules that restrict what may be typed into cells.
//
// A ValidationRule says which kind of value a cell accepts (any, whole
// number, decimal, list, date, time, text length or a custom formula), how it
// is compared with its bounds, and which input message and error alert go
// with it. A sheet keeps a ValidationList of entries, each pairing a rule
// with a range. Entries may overlap; for a cell the entry found last (highest
// index) whose range covers it applies. Rules are shared by reference count:
// one rule applied to many ranges, split by later edits or filled down, is
// stored once, and every entry owns one reference to its rule.
//
// Texts, formulas and list items of a rule live in the private heap; the rule
// records themselves come from the ordinary allocator.
#pragma once
#include <cstdint>

#include "formula/bytecode.h"
#include "model/cell_ref.h"
#include "model/cell_value.h"
#include "model/growable_array.h"
#include "model/string_list.h"

class ByteCodeBuilder;
class Sheet;

enum ValidationType : int32_t {
    kValidateAnyValue = 0,
    kValidateWholeNumber = 1,
    kValidateDecimal = 2,
    kValidateList = 3,
    kValidateDate = 4,
    kValidateTime = 5,
    kValidateTextLength = 6,
    kValidateCustom = 7,
};

enum ValidationOperator : int32_t {
    kValidationBetween = 0,
    kValidationNotBetween = 1,
    kValidationEqual = 2,
    kValidationNotEqual = 3,
    kValidationGreater = 4,
    kValidationLess = 5,
    kValidationGreaterOrEqual = 6,
    kValidationLessOrEqual = 7,
};

enum ValidationErrorStyle : int32_t {
    kValidationStop = 0,
    kValidationWarning = 1,
    kValidationInformation = 2,
};

// Bits of ValidationRule::flags.
enum ValidationFlags : uint32_t {
    kValidationTypeMask = 0x0000000F,
    kValidationStyleMask = 0x00000070,
    kValidationStyleShift = 4,
    kValidationListLiteral = 0x00000080,   // clear: a reference formula in formula 1
    kValidationIgnoreBlank = 0x00000100,
    kValidationNoDropDown = 0x00000200,    // the in-cell drop-down is off
    kValidationShowInput = 0x00040000,
    kValidationShowError = 0x00080000,
    kValidationOperatorMask = 0x00F00000,
    kValidationOperatorShift = 20,
};
// Ignore blank, in-cell drop-down, input message and error alert on.
constexpr uint32_t kDefaultValidationFlags = kValidationIgnoreBlank | kValidationShowInput | kValidationShowError;

// String-table ids of the command description and the alert.
constexpr int kValidationDefaultMessageString = 4069;  // "The value you entered is not valid."
constexpr int kValidationDefaultCaptionString = 4070;
constexpr int kValidationContinueString = 4072;        // " Continue?"

// A literal list item keeps at most this many characters.
constexpr int32_t kMaxListItemLength = 498;
// MergeAdjacent's reach after a compacting action (247).
constexpr int32_t kCompactValidationReach = 8;

struct ValidationRule {
    uint32_t flags = kDefaultValidationFlags;
    wchar_t* inputTitle = nullptr;  // private-heap copies or null
    wchar_t* errorTitle = nullptr;
    wchar_t* inputMessage = nullptr;
    wchar_t* errorMessage = nullptr;
    // The first bound, the custom formula or the list reference, and the
    // second bound; private-heap blocks compiled relative to the cell where
    // the rule was defined, or null.
    ByteCode* formula1 = nullptr;
    ByteCode* formula2 = nullptr;
    StringList* listItems = nullptr;  // a literal list, or null
    int32_t referenceCount = 0;       // entries sharing the rule

    // Defaults: any value, stop, between, ignore blank, in-cell drop-down,
    // input message and error alert on; nothing else. Frees nothing: for
    // fresh records.
    void Initialize();
    // Frees the texts, the formulas (with the references their tokens hold)
    // and the list; keeps the flags and the reference count.
    void Clear();
    // On a bytewise copy of a rule: gives it texts, formulas and a list of
    // its own (empty texts become null). Out of memory leaves the part that
    // could not be copied null, with error 15.
    void CloneContents();
    // Flags, texts, formulas and lists equal.
    bool Equals(const ValidationRule& other) const;

    int32_t GetType() const { return static_cast<int32_t>(flags & kValidationTypeMask); }
    void SetType(int32_t type) { flags = (flags & ~kValidationTypeMask) | (static_cast<uint32_t>(type) & kValidationTypeMask); }
    int32_t GetErrorStyle() const { return static_cast<int32_t>((flags & kValidationStyleMask) >> kValidationStyleShift); }
    void SetErrorStyle(int32_t style) {
        flags = (flags & ~kValidationStyleMask) | ((static_cast<uint32_t>(style) << kValidationStyleShift) & kValidationStyleMask);
    }
    int32_t GetOperator() const {
        return static_cast<int32_t>((flags & kValidationOperatorMask) >> kValidationOperatorShift);
    }
    void SetOperator(int32_t op) {
        flags = (flags & ~kValidationOperatorMask) |
                ((static_cast<uint32_t>(op) << kValidationOperatorShift) & kValidationOperatorMask);
    }
    bool GetIgnoreBlank() const { return (flags & kValidationIgnoreBlank) != 0; }
    void SetIgnoreBlank(bool on) { SetBit(kValidationIgnoreBlank, on); }
    bool GetInCellDropDown() const { return (flags & kValidationNoDropDown) == 0; }
    void SetInCellDropDown(bool on) { SetBit(kValidationNoDropDown, !on); }
    bool GetShowInputMessage() const { return (flags & kValidationShowInput) != 0; }
    void SetShowInputMessage(bool on) { SetBit(kValidationShowInput, on); }
    bool GetShowErrorAlert() const { return (flags & kValidationShowError) != 0; }
    void SetShowErrorAlert(bool on) { SetBit(kValidationShowError, on); }
    bool GetListIsLiteral() const { return (flags & kValidationListLiteral) != 0; }
    void SetListIsLiteral(bool on) { SetBit(kValidationListLiteral, on); }

    // Each replaces its text by a private-heap copy (null for an empty text).
    void SetInputTitle(const wchar_t* text) { ReplaceText(inputTitle, text); }
    void SetErrorTitle(const wchar_t* text) { ReplaceText(errorTitle, text); }
    void SetInputMessage(const wchar_t* text) { ReplaceText(inputMessage, text); }
    void SetErrorMessage(const wchar_t* text) { ReplaceText(errorMessage, text); }

    // Reads a list source: a literal list split at the regional list
    // separator (blanks trimmed, empty pieces dropped), or, for a text that
    // begins with "=", a reference compiled into formula 1 at the active cell
    // that must designate a single row or column. The old list and formula 1
    // are freed first. False with error 56 when neither works.
    bool ParseListSource(const wchar_t* text);

    // Writes the rule as literal arguments of a command stream; read back by
    // PopFromValueStack.
    void EmitToByteCode(ByteCodeBuilder& builder) const;
    // Initializes the record and pops a rule written by EmitToByteCode.
    void PopFromValueStack();

private:
    void SetBit(uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
    static void ReplaceText(wchar_t*& field, const wchar_t* text);
};

struct ValidationEntry {
    ValidationRule* rule = nullptr;
    CellRange range = {};

    // Drops the entry's reference; the last one clears and deletes the rule.
    void ReleaseRule();
};

struct ValidationList : GrowableArray<ValidationEntry> {
    Sheet* sheet = nullptr;  // the sheet that owns the list

    // Index of the last entry whose range contains the range; -1 when none.
    int32_t FindRange(const CellRange& range) const;
    // Index of the last entry covering the cell; -1 when none.
    int32_t FindCell(int32_t column, int32_t row) const;
    bool AnyIntersects(const CellRange& range) const;
    // The rule covering the cell, or null.
    ValidationRule* RuleAt(int32_t column, int32_t row) const;

    // Inserts the entry {rule, range} at the index (held inside the list).
    // An equal rule already in the list is shared and the given record is
    // cleared; otherwise a new record takes over the given one's contents,
    // whose pointers become null. Returns the index, or -1 when memory ran
    // out (error 15; the given record is cleared).
    int32_t AddRule(ValidationRule& rule, const CellRange& range, int32_t index);
    // Removes validation from the range: entries inside it go, entries that
    // overlap it in part are replaced by up to four pieces outside it
    // (above, below, left, right), appended at the end.
    void RemoveRange(const CellRange& range);
    // Joins entries of the same rule that lie side by side, from the entry
    // at count - n on, until nothing more joins.
    void MergeAdjacent(int32_t n);
    // Moves or grows (shrinks) every entry's range for rows (columns with
    // byColumns) inserted (deleted) at the block, whose corners are packed
    // with PackCell; entries inside a deleted block are removed.
    void AdjustForInsert(uint32_t firstCell, uint32_t lastCell, bool byColumns);
    void AdjustForDelete(uint32_t firstCell, uint32_t lastCell, bool byColumns);
    // Fixes every rule's formulas, each shared rule once, for a deleted sheet.
    void PatchForDeletedSheet(uint8_t deletedSheet);

    // The rule covering the cell is a list with the in-cell drop-down on.
    bool HasInCellDropDown(int32_t column, int32_t row) const;
    // The rule covering the cell shows an input message and has its text.
    bool HasInputMessage(int32_t column, int32_t row) const;

    // Whether the value satisfies the rule of entry `index` when it is
    // entered at (column, row): formulas of the rule are evaluated there.
    bool TestValue(int32_t index, const CellValue& value, int32_t column, int32_t row) const;
    // Checks a typed value and shows the rule's alert when it fails; nonzero
    // when the value is accepted.
    int32_t ValidateCellInput(int32_t column, int32_t row, const CellValue& value) const;

    // Writes the commands that put back the validation of the range: for
    // each entry overlapping it, its part inside the range with its rule
    // (Calls 244 and 247).
    void EmitRestoreActions(ByteCodeBuilder& builder, const CellRange& range) const;
    // The undoable command "Validation": the rule on the range, replacing the
    // rule of the entry holding the selection in every range that shares it
    // when `replace` is set, recorded in the undo history, which runs it. The
    // rule record is cleared. Defined with the other commands
    // (actions/commands.cpp).
    void ApplyRuleCommand(const CellRange& range, ValidationRule& rule, bool replace);

    // Releases every entry's rule and empties the list (the sheet's end).
    void ReleaseAllRules();

private:
    void ReleaseAndRemove(int32_t index);
};

// --- Formula helpers ----------------------------------------------------------------

// The active cell of the active sheet, or the top-left cell of the merged
// range holding it.
CellPosition ValidationActivePosition();
// Puts "=" in front when missing and compiles the text as a formula at the
// position; a private-heap block, or null with the compile error pending.
ByteCode* CompileValidationFormula(const wchar_t* text, const CellPosition& position);
ByteCode* CompileValidationFormula(const wchar_t* text);  // at the active cell
// Evaluates the formula without dereferencing at the position; true and the
// reference (kind 9: book, sheets, range; a cell as a one-cell range) when
// the result is a reference.
bool EvaluateFormulaToReference(const ByteCode* formula, const CellPosition& position, SheetRef& out);
bool EvaluateFormulaToReference(const ByteCode* formula, SheetRef& out);  // at the active cell
// Evaluates the formula, dereferenced, at the position; the caller releases
// the value. A null formula gives Empty.
void EvaluateFormulaToValue(const ByteCode* formula, const CellPosition& position, CellValue& out);
void EvaluateFormulaToValue(const ByteCode* formula, CellValue& out);  // at the active cell

// --- Hidden actions of the command streams (on the active sheet) ----------------------

// 244: index, range, rule: AddRule.
void ActAddValidation();
// 245: index: releases and removes that entry.
void ActDeleteValidation();
// 246: index, rule: the rule of that entry (and of every entry sharing it)
// takes the popped contents; its reference count stays the live one.
void ActReplaceValidation();
// 247: MergeAdjacent (8).
void ActCompactValidation();

// Routes the bulk cell operations of the sheet (copy, erase) to the sheet's
// validation list. Part of the program's start-up; harmless to repeat.
void InstallValidationHooks();
