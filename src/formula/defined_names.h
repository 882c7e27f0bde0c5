// The workbook's defined names and the task variables of a task run: the
// records and the tables that hold them. A name's index is its position in
// the table, which is what Name tokens store; entries are never removed, so
// an index stays valid for the workbook's life.
#pragma once
#include <cstdint>

#include "model/cell_value.h"
#include "model/growable_array.h"

struct ByteCode;

struct DefinedName {
    wchar_t* name = nullptr;  // private-heap text
    ByteCode* code = nullptr;  // private-heap block; null once the definition is removed
    int16_t saveIndex = -1;    // number given by a writer, -1 when not numbered

    // Frees the name text, releases and frees the code, and nulls both.
    static void Free(DefinedName& entry);
};

struct DefinedNameTable : GrowableArray<DefinedName> {
    DefinedNameTable() = default;
    // Frees every entry's texts and code.
    ~DefinedNameTable() { FreeAll(); }

    // Frees every entry and empties the table.
    void FreeAll();

    // Index of the entry whose name equals the text ignoring case, -1 when
    // none. Removed definitions are found too: their names keep their index.
    // The second form compares `length` characters that need not be
    // terminated (a name inside a formula text).
    int32_t Find(const wchar_t* name) const;
    int32_t Find(const wchar_t* name, int32_t length) const;

    // Compiles the formula text at the active cell of the active sheet and
    // stores it under the name (see SetDefinition), so relative references
    // are kept as offsets from that cell. -1, with the error pending, when the
    // text does not compile or memory runs out. A name is unknown inside its
    // own definition: a text that uses the name, itself or through other
    // names, is refused with error 29 as it is before the name exists.
    int32_t Define(const wchar_t* name, const wchar_t* formulaText);

    // Stores a finished block under a private-heap copy of the name and takes
    // over the block (which may be null: a name without a formula). An
    // existing name of any letter case has its old entry freed and keeps its
    // index; a new name is appended. The save index becomes -1. Returns the
    // index; -1 when the copy or the table's growth fails (error 15), the
    // block then freed and nothing stored.
    int32_t SetDefinition(const wchar_t* name, ByteCode* code);

    // The formula text ("=" first) of the entry's code as seen from the
    // active cell of the active sheet, into `out` (kFormulaTextCapacity
    // characters). False with the empty text for an index outside the table
    // or a removed definition.
    bool GetFormulaText(int32_t index, wchar_t* out) const;

    // Releases and frees the entry's code and sets it null; the name and its
    // index stay, and formulas that use it give #NAME?.
    void RemoveDefinition(int32_t index);
};

struct TaskVariable {
    wchar_t* name = nullptr;  // private-heap text owned by the entry
    CellValue value{};        // Empty for a new entry
};

struct TaskVariableTable : GrowableArray<TaskVariable> {
    TaskVariableTable() = default;
    ~TaskVariableTable() { Clear(); }

    // Frees every name, releases every value and empties the table.
    void Clear();

    // Index of the variable of that name ignoring case, -1 when none; the
    // second form as for DefinedNameTable::Find.
    int32_t Find(const wchar_t* name) const;
    int32_t Find(const wchar_t* name, int32_t length) const;

    // Takes over the private-heap name. A new name is appended with an Empty
    // value; an existing one has its old name freed and its value released,
    // and {name, Empty} takes its place. Returns the index; -1 when the table
    // cannot grow (error 15), the name then freed.
    int32_t Declare(wchar_t* name);
};

// The position from which defined names are defined and shown: the active
// cell of the open workbook's active sheet ({0, 0, 0} when there is none).
CellPosition ActiveCellPosition();

// Lets the formula lexer find the open workbook's defined names and the
// variables of its current task table, and the compiler declare task
// variables in that table. Runs at start-up; idempotent.
void InstallNameLookupHooks();
