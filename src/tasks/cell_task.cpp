#include "tasks/cell_task.h"

#include <cwchar>

int32_t GetCellTaskIcon(const wchar_t* text) {
    if (!text) return 0;
    const wchar_t* marker = std::wcsstr(text, L"#Icon:");
    if (!marker) return 0;
    return static_cast<int32_t>(marker[6]) - L'0';
}
