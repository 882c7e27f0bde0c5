#include "tasks/task_function_support.h"

#include <cwchar>

#include "formula/value_stack.h"
#include "model/cell_task_markup.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/app.h"

Sheet* TaskActiveSheet() { return g_workbook ? g_workbook->activeSheet : nullptr; }

const wchar_t* TaskPoolString(int32_t index) {
    CellValue value{};
    value.SetStringIndex(index);
    const wchar_t* text = CellValue::GetString(value);
    return text ? text : L"";
}

void ReleaseTaskString(int32_t index) {
    if (index >= 0 && g_stringPool) g_stringPool->Release(index);
}

void ReleaseTaskValue(CellValue& value) {
    if (value.type == kValueString) ReleaseTaskString(value.GetInt());
    value.SetEmpty();
}

void MakeStorable(CellValue& value) {
    switch (value.type) {
        case kValueEmpty:
        case kValueLogical:
        case kValueError:
        case kValueString:
        case kValueNumber:
        case kValueDateTime: break;
        case kValueInteger: value.SetNumber(value.GetInt()); break;
        default: value.SetError(kCellErrorValue); break;
    }
}

bool ShowValueInTaskText(const wchar_t* oldText, const CellValue& value, CellValue& out) {
    out.SetEmpty();
    const size_t oldLength = std::wcslen(oldText);
    auto* copy = static_cast<wchar_t*>(MemAlloc((oldLength + 1) * sizeof(wchar_t)));
    if (!copy) {
        SetError(kErrOutOfMemory);
        return false;
    }
    std::wmemcpy(copy, oldText, oldLength + 1);
    const wchar_t* cut = TruncateAtTaskMarkup(copy);
    const wchar_t* markup = oldText + (cut ? cut - copy : oldLength);
    MemFree(copy);
    wchar_t shown[kValueTextCapacity];
    CellValue::ToText(value, shown, kValueTextCapacity);
    const size_t length = std::wcslen(shown) + std::wcslen(markup);
    auto* text = static_cast<wchar_t*>(MemAlloc((length + 1) * sizeof(wchar_t)));
    if (!text) {
        SetError(kErrOutOfMemory);
        return false;
    }
    std::swprintf(text, length + 1, L"%ls%ls", shown, markup);
    const bool made = CellValue::SetString(out, text) >= 0;
    MemFree(text);
    return made;
}

void PushEmptyResult() {
    CellValue empty{};
    empty.SetEmpty();
    PushValue(empty);
}

void MarkTaskModified() {
    if (g_workbook) g_workbook->SetModified(true);
}

void RebuildTaskSheetTabs() {
    if (!g_workbook) return;
    if (g_workbookHooks.rebuildSheetTabs) g_workbookHooks.rebuildSheetTabs(*g_workbook);
    if (g_workbook->activeSheet) g_app.SelectSheetTab(g_workbook->activeSheet->index);
}
