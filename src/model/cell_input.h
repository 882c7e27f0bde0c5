// Cell input parsing: what a typed entry is — a formula, a number, a
// percentage, a logical value, a date or time, or text — and the built-in
// number format proposed for what was recognised.
#pragma once
#include <cstdint>

#include "model/cell_ref.h"
#include "model/cell_value.h"
#include "model/number_format.h"
#include "model/serial_date.h"

// The parser proposes one of the built-in number formats (kNumberFormatPercent,
// kNumberFormatShortDate, the four time formats or kNumberFormatShortDateTime),
// or nothing.
constexpr int32_t kFormatHintNone = -1;

// Compiles a formula entry (the text with its leading "=") at a position into
// a Formula value with a new node; false, with the error pending and the
// value Empty, when it does not compile.
using FormulaEntryCompiler = bool (*)(CellValue& value, const CellPosition& position, const wchar_t* text);
// What the entry parser asks of the formula compiler (installed at start-up
// by InstallFormulaCompiler); while compileFormula is null, formula entries
// fail with error 35.
struct CellInputHooks {
    FormulaEntryCompiler compileFormula;
};
extern CellInputHooks g_cellInputHooks;

// Turns a typed text into a value. `hint` (may be null) receives the proposed
// number format. With `valuesOnly`, formulas are not compiled and text gives
// Empty. The previous content of `value` is not released. False only when a
// formula does not compile (or memory runs out), with the error pending.
bool ParseCellInput(CellValue& value, const wchar_t* text, const CellPosition& origin, int32_t* hint,
                    bool valuesOnly);

// True with the number when the text is a plain number or percentage (dates
// are not numbers here); else false and 0.
bool ParseNumber(const wchar_t* text, double* number);

// True when the text is a date without a time of day. The serial of a date or
// time is given out either way (0 for other texts); a text that begins with
// "=" is never a date.
bool ParseWholeDate(const wchar_t* text, SerialDateTime* serial);
