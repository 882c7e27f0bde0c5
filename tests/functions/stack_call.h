// Calling worksheet-function handlers directly through the value stack: the
// arguments are pushed in text order, the argument-count register is set, the
// handler runs, and its one result is taken off the stack.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "formula/builtin_table.h"
#include "formula/evaluator_state.h"
#include "formula/value_stack.h"
#include "model/cell_value.h"
#include "model/ref_counted_pool.h"
#include "test_support.h"

namespace stackcall {

inline CellValue Num(double v) { CellValue c{}; c.SetNumber(v); return c; }
inline CellValue Date(double v) { CellValue c{}; c.SetDateTime(v); return c; }
inline CellValue Int(int32_t v) { CellValue c{}; c.SetInteger(v); return c; }
inline CellValue Bool(bool v) { CellValue c{}; c.SetLogical(v); return c; }
inline CellValue Err(int32_t code) { CellValue c{}; c.SetError(code); return c; }
inline CellValue Blank() { CellValue c{}; c.SetEmpty(); return c; }
// A String with its own pool reference, which the stack takes over.
inline CellValue Text(const wchar_t* text) {
    CellValue c{};
    CellValue::SetString(c, text);
    return c;
}

inline int32_t UsedStrings() {
    int32_t used = 0;
    for (int32_t i = 0; i < g_stringPool->SlotCount(); ++i)
        if (g_stringPool->IsUsed(i)) ++used;
    return used;
}

// Runs the handler on the arguments and hands back its one result (the
// caller releases a String). The handler must leave exactly one value and no
// pending error behind.
inline CellValue Call(BuiltinHandler handler, std::initializer_list<CellValue> args) {
    for (const CellValue& arg : args) PushValue(arg);
    g_evaluator.argumentCount = static_cast<int32_t>(args.size());
    handler();
    EXPECT_EQ(ValueStackDepth(), 1) << "the handler must push exactly one result";
    CellValue result{};
    if (ValueStackDepth() > 0) PopRawValue(result);
    CutValueStackBackTo(ValueStackEnd());
    EXPECT_EQ(g_evaluator.pendingError, 0) << "the pending error must be cleared";
    return result;
}

// The text of a String result; the result's reference is released.
inline std::wstring TakeText(CellValue& value) {
    std::wstring text = value.type == kValueString ? CellValue::GetString(value) : L"<not a string>";
    CellValue::Release(value, false);
    return text;
}

// A short description of a value for failure messages.
inline std::string Describe(const CellValue& value) {
    switch (value.type) {
        case kValueNumber: return "Number " + std::to_string(value.GetDouble());
        case kValueDateTime: return "DateTime " + std::to_string(value.GetDouble());
        case kValueError: return "Error " + std::to_string(value.GetInt());
        case kValueString: return "String " + Narrow(CellValue::GetString(value));
        case kValueLogical: return "Logical " + std::to_string(value.GetInt());
        default: return "type " + std::to_string(value.type);
    }
}

class FunctionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        g_evaluator = EvaluatorState{};
        ResetValueStack();
    }
    void TearDown() override {
        CutValueStackBackTo(ValueStackEnd());
        ResetProgramState();
    }
};

}  // namespace stackcall
