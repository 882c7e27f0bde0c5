// The workbook's defined names and the task variables of a task run: the
// records and the tables that hold them. A name's index is its position in
// the table, which is what Name tokens store; entries are never removed.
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
};
