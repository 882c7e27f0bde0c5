#include "formula/defined_names.h"

#include "formula/bytecode.h"
#include "model/memory.h"

void DefinedName::Free(DefinedName& entry) {
    WorkbookFree(entry.name);
    entry.name = nullptr;
    ByteCode::Free(entry.code);
    entry.code = nullptr;
}

void DefinedNameTable::FreeAll() {
    for (DefinedName& entry : *this) DefinedName::Free(entry);
    SetSize(0);
}

void TaskVariableTable::Clear() {
    for (TaskVariable& variable : *this) {
        WorkbookFree(variable.name);
        variable.name = nullptr;
        CellValue::Release(variable.value, false);
    }
    SetSize(0);
}
