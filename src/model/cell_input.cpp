#include "model/cell_input.h"

#include <cmath>

#include "formula/lexer.h"
#include "model/error_state.h"

CellInputHooks g_cellInputHooks = {};

namespace {

// What the value lexer made of an entry.
struct EntryValue {
    int32_t kind = kTokenEnd;  // kTokenNumber, kTokenLogical or kTokenDateTime; else text
    double number = 0;
    int32_t logical = 0;
    bool percent = false;
    bool hasDate = false, hasTime = false, hasAmPm = false, hasSeconds = false;
};

// Reads an entry as one value: an optional sign and a number with an
// optional percent sign, a logical literal, or a date-time literal, and
// nothing after it. Anything else, and any lexer error, is text.
EntryValue ReadEntryValue(const wchar_t* text, const CellPosition& origin) {
    EntryValue result;
    FormulaLexer lexer(text, origin, false);
    lexer.valueMode = true;
    if (lexer.NextToken(false) != kErrNone) return result;
    double sign = 1;
    if (lexer.kind == kTokenPlus || lexer.kind == kTokenMinus) {
        if (lexer.kind == kTokenMinus) sign = -1;
        if (lexer.NextToken(false) != kErrNone || lexer.kind != kTokenNumber) return result;
    }
    EntryValue found;
    found.kind = lexer.kind;
    found.number = sign * lexer.number;
    found.logical = lexer.integer;
    found.hasDate = lexer.hasDate;
    found.hasTime = lexer.hasTime;
    found.hasAmPm = lexer.hasAmPm;
    found.hasSeconds = lexer.hasSeconds;
    if (found.kind != kTokenNumber && found.kind != kTokenLogical && found.kind != kTokenDateTime) return result;
    if (lexer.NextToken(false) != kErrNone) return result;
    if (found.kind == kTokenNumber && lexer.kind == kTokenPercent) {
        found.percent = true;
        if (lexer.NextToken(false) != kErrNone) return result;
    }
    if (lexer.kind != kTokenEnd) return result;
    return found;
}

int32_t DateTimeHint(const EntryValue& entry) {
    if (entry.hasDate) return entry.hasTime ? kNumberFormatShortDateTime : kNumberFormatShortDate;
    if (entry.hasAmPm) return entry.hasSeconds ? kNumberFormatTime12Seconds : kNumberFormatTime12;
    return entry.hasSeconds ? kNumberFormatTime24Seconds : kNumberFormatTime24;
}

}  // namespace

bool ParseCellInput(CellValue& value, const wchar_t* text, const CellPosition& origin, int32_t* hint,
                    bool valuesOnly) {
    if (hint) *hint = kFormatHintNone;
    value.SetEmpty();
    if (!text || text[0] == L'\0') return true;

    if (text[0] == L'=' && !valuesOnly) {
        if (!g_cellInputHooks.compileFormula) {
            SetError(kErrFormulaNotSupported);
            return false;
        }
        if (!g_cellInputHooks.compileFormula(value, origin, text)) {
            value.SetEmpty();
            return false;
        }
        return true;
    }

    EntryValue entry;
    if (text[0] != L'\'') {
        // Lexer errors only make the entry text: they never reach the user,
        // and an error pending from before stays as it was.
        ErrorState saved = g_errorState;
        ClearError();
        entry = ReadEntryValue(text, origin);
        g_errorState = saved;
    }

    switch (entry.kind) {
        case kTokenNumber:
            if (entry.percent) {
                value.SetNumber(entry.number * 0.01);
                if (hint) *hint = kNumberFormatPercent;
            } else {
                value.SetNumber(entry.number);
            }
            return true;
        case kTokenLogical:
            value.SetLogical(entry.logical != 0);
            return true;
        case kTokenDateTime:
            value.SetDateTime(entry.number);
            if (hint) *hint = DateTimeHint(entry);
            return true;
        default:
            break;
    }
    if (valuesOnly) return true;
    const wchar_t* shown = text[0] == L'\'' ? text + 1 : text;
    if (CellValue::SetString(value, shown) < 0 && OutOfMemoryPending()) {
        value.SetEmpty();
        return false;
    }
    return true;
}

bool ParseNumber(const wchar_t* text, double* number) {
    CellValue value{};
    ParseCellInput(value, text, CellPosition{0, 0, 0}, nullptr, true);
    bool isNumber = value.type == kValueNumber;
    if (number) *number = isNumber ? value.GetDouble() : 0;
    return isNumber;
}

bool ParseWholeDate(const wchar_t* text, SerialDateTime* serial) {
    if (serial) *serial = 0;
    if (!text || text[0] == L'=') return false;
    // With "=" excluded, reading values only gives the same kinds without
    // making a string for a text.
    CellValue value{};
    ParseCellInput(value, text, CellPosition{0, 0, 0}, nullptr, true);
    if (value.type != kValueDateTime) return false;
    double date = value.GetDouble();
    if (serial) *serial = date;
    return date == std::floor(date);
}
