/*
 * Keeps two tables, the workbook's defined names with their compiled code and the variables of
 * task text, and connects both to the lexer and compiler through hooks. Compiled code refers to a
 * defined name by its index, so redefining a name reuses its slot and removing a definition
 * empties the slot without taking it out. Defining compiles the text first, then rejects code that
 * leads back to the name itself, and only then touches the table. The hooks must be installed
 * before a text using these names is compiled.
 */
#include "formula/defined_names.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

#include "formula/bytecode.h"
#include "formula/bytecode_builder.h"
#include "formula/compiler.h"
#include "formula/formula_text.h"
#include "formula/lexer.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/workbook.h"

namespace {

// The platform's comparison ignoring case; a length of -1 means terminated.
bool NameMatches(const wchar_t* entry, const wchar_t* name, int32_t length) {
    if (!entry || !name) return false;
    return CompareStringOrdinal(entry, -1, name, length, TRUE) == CSTR_EQUAL;
}

// A linear search in which the first match wins. A length of -1 means terminated text; anything
// lower is refused before it reaches the platform call.
template <typename Table>
int32_t FindByName(const Table& table, const wchar_t* name, int32_t length) {
    if (!name || length < -1) return -1;
    for (int32_t i = 0; i < table.GetSize(); ++i)
        if (NameMatches(table[i].name, name, length)) return i;
    return -1;
}

// A private-heap copy of the text, also of an empty one; null with error 15.
wchar_t* CopyName(const wchar_t* name) {
    size_t length = std::wcslen(name);
    auto* copy = static_cast<wchar_t*>(WorkbookAlloc((length + 1) * sizeof(wchar_t)));
    if (!copy) {
        SetError(kErrOutOfMemory);
        return nullptr;
    }
    std::wmemcpy(copy, name, length + 1);
    return copy;
}

int32_t LexerFindDefinedName(const wchar_t* name, int32_t length) {
    // Zero and negative lengths stop here because Find would take -1 as "terminated" and compare
    // past the token.
    if (!g_workbook || !g_workbook->definedNames || length <= 0) return -1;
    return g_workbook->definedNames->Find(name, length);
}

int32_t LexerFindTaskVariable(const wchar_t* name, int32_t length) {
    if (!g_workbook || !g_workbook->taskVariables || length <= 0) return -1;
    return g_workbook->taskVariables->Find(name, length);
}

// Variables that task text declares while it is compiled go into the table
// current at that moment.
int32_t CompilerDeclareTaskVariable(wchar_t* name) {
    if (!g_workbook || !g_workbook->taskVariables) {
        // The caller has already handed the name over, so with no table to hold it, it must be
        // freed here.
        WorkbookFree(name);
        return -1;
    }
    return g_workbook->taskVariables->Declare(name);
}

// Whether the code uses the name at `target`: itself, or through the names it
// uses, each of which is followed once. True as well when memory for the walk
// runs out (error 15), so that nothing unchecked passes.
bool UsesName(const DefinedNameTable& names, ByteCode* code, int32_t target) {
    // Marks the names already queued, so the walk ends even when names refer to each other in a
    // circle.
    GrowableArray<uint8_t> seen;
    GrowableArray<ByteCode*> pending;
    if (!seen.SetSize(names.GetSize()) || pending.Add(code) < 0) return true;
    bool found = false;
    while (!found && pending.GetSize() > 0) {
        ByteCode* next = pending[pending.GetSize() - 1];
        pending.SetSize(pending.GetSize() - 1);
        ForEachToken(next->Tokens(), next->length, [&](uint8_t opcode, const uint8_t* operand) {
            // The token walk is not cut short by a match; once found is set, the remaining tokens
            // are merely passed over.
            if (opcode != kOpName || found) return;
            uint16_t index;
            // Copied bytewise because an operand inside the token stream need not be aligned for a
            // 16-bit read.
            std::memcpy(&index, operand, sizeof index);
            if (index == target) {
                found = true;
            } else if (index < names.GetSize() && !seen[index]) {
                seen[index] = 1;
                if (names[index].code && pending.Add(names[index].code) < 0) found = true;
            }
        });
    }
    return found;
}

}  // namespace

// --- Defined names -------------------------------------------------------------------

void DefinedName::Free(DefinedName& entry) {
    WorkbookFree(entry.name);
    entry.name = nullptr;
    ByteCode::Free(entry.code);
    entry.code = nullptr;
}

void DefinedNameTable::FreeAll() {
    // The entries own their memory through plain pointers, so they are freed while the table's
    // size still lets the loop reach them.
    for (DefinedName& entry : *this) DefinedName::Free(entry);
    SetSize(0);
}

int32_t DefinedNameTable::Find(const wchar_t* name) const { return FindByName(*this, name, -1); }

int32_t DefinedNameTable::Find(const wchar_t* name, int32_t length) const {
    return FindByName(*this, name, length);
}

// Takes over the code on every path, failures included, so callers must not free it afterwards.
// The name is only copied.
int32_t DefinedNameTable::SetDefinition(const wchar_t* name, ByteCode* code) {
    if (!name) {
        ByteCode::Free(code);
        return -1;
    }
    // Copying before the old entry is freed lets the caller pass the table's own name text.
    wchar_t* copy = CopyName(name);
    if (!copy) {
        ByteCode::Free(code);
        return -1;
    }
    DefinedName entry;
    entry.name = copy;
    entry.code = code;
    entry.saveIndex = -1;
    int32_t index = Find(name);
    if (index >= 0) {
        // Only the contents change: code compiled earlier with this index now reaches the new
        // definition.
        DefinedName::Free((*this)[index]);
        (*this)[index] = entry;
        return index;
    }
    index = Add(entry);
    if (index < 0) {
        // Nothing was stored: no index may point at a missing entry.
        WorkbookFree(copy);
        ByteCode::Free(code);
        return -1;
    }
    return index;
}

int32_t DefinedNameTable::Define(const wchar_t* name, const wchar_t* formulaText) {
    if (!name || !name[0]) {
        SetError(kErrInvalidName);
        return -1;
    }
    ByteCodeBuilder builder;
    // Success is -1, not 0: an error at the very first token returns offset 0.
    if (FormulaCompiler::Compile(formulaText ? formulaText : L"", builder, ActiveCellPosition(), false) != -1) {
        builder.FreeBuffer();
        return -1;
    }
    ByteCode* code = builder.Finish();
    builder.FreeBuffer();
    if (!code) {
        // An error already pending is kept, since it tells the actual cause.
        if (!ErrorPending()) SetError(kErrOutOfMemory);
        return -1;
    }
    // Inside its own definition a name is unknown, as it is before it is
    // first defined: a definition that would run itself is refused.
    int32_t existing = Find(name);
    // Example: A has index 0 and is B+1, B has index 1. Redefining B as A*2 gives code holding
    // index 0; following A's code finds index 1, the target, so the definition is refused and B
    // keeps its old one.
    if (existing >= 0 && UsesName(*this, code, existing)) {
        ByteCode::Free(code);
        SetError(kErrUnknownName);
        return -1;
    }
    return SetDefinition(name, code);
}

bool DefinedNameTable::GetFormulaText(int32_t index, wchar_t* out) const {
    if (!out) return false;
    // Set before the checks, so a bad index or a name without code leaves an empty text. No buffer
    // size is passed: the caller must provide enough room.
    out[0] = L'\0';
    if (index < 0 || index >= GetSize() || !(*this)[index].code) return false;
    return FormulaTextBuilder::Build((*this)[index].code, ActiveCellPosition(), out);
}

void DefinedNameTable::RemoveDefinition(int32_t index) {
    if (index < 0 || index >= GetSize()) return;
    // The name stays findable and later entries keep their indexes; only its code is gone.
    ByteCode::Free((*this)[index].code);
    (*this)[index].code = nullptr;
}

// --- Task variables ----------------------------------------------------------------

void TaskVariableTable::Clear() {
    for (TaskVariable& variable : *this) {
        WorkbookFree(variable.name);
        variable.name = nullptr;
        CellValue::Release(variable.value, false);
    }
    SetSize(0);
}

int32_t TaskVariableTable::Find(const wchar_t* name) const { return FindByName(*this, name, -1); }

int32_t TaskVariableTable::Find(const wchar_t* name, int32_t length) const {
    return FindByName(*this, name, length);
}

// Owns the name from the call on, and frees it if the table cannot grow. Declaring an existing
// name, in whatever case, discards its value and keeps its index.
int32_t TaskVariableTable::Declare(wchar_t* name) {
    if (!name) return -1;
    TaskVariable variable;
    variable.name = name;
    int32_t index = Find(name);
    if (index >= 0) {
        TaskVariable& old = (*this)[index];
        // When the caller passes the stored pointer itself, freeing it would leave the entry with
        // a dead name.
        if (old.name != name) WorkbookFree(old.name);
        CellValue::Release(old.value, false);
        old = variable;
        return index;
    }
    index = Add(variable);
    if (index < 0) {
        WorkbookFree(name);
        return -1;
    }
    return index;
}

// --- The open workbook ---------------------------------------------------------------

CellPosition ActiveCellPosition() {
    const Sheet* sheet = g_workbook ? g_workbook->activeSheet : nullptr;
    // Without a workbook or an active sheet, definitions are compiled and shown relative to
    // position 0, 0, 0.
    if (!sheet) return CellPosition{0, 0, 0};
    return CellPosition{sheet->selection.activeRow, sheet->selection.activeColumn,
                        static_cast<uint16_t>(sheet->index)};
}

// The hooks look up g_workbook at each call, so they need no reinstalling when another workbook
// becomes current.
void InstallNameLookupHooks() {
    g_formulaNameHooks.findDefinedName = LexerFindDefinedName;
    g_formulaNameHooks.findTaskVariable = LexerFindTaskVariable;
    g_taskCompileHooks.declareTaskVariable = CompilerDeclareTaskVariable;
}
