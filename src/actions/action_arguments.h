// What every hidden action starts with: the active sheet it works on and
// its arguments popped from the value stack.
#pragma once
#include <cstdint>

#include "formula/value_stack.h"
#include "model/workbook.h"

inline Sheet* ActionSheet() { return g_workbook ? g_workbook->activeSheet : nullptr; }

inline int32_t PopActionInt() {
    int32_t value = 0;
    PopInteger(value);
    return value;
}

inline bool PopActionFlag() {
    bool value = false;
    PopBoolean(value);
    return value;
}

inline double PopActionNumber() {
    double value = 0;
    PopNumber(value);
    return value;
}
