// Parsing of a reference typed as text: "B3", "$B$3:$D$5", "Sheet1!A1",
// or, at a formula position, anything that evaluates to a reference.
#include <cwchar>
#include <cwctype>

#include "model/cell_ref.h"
#include "model/cell_value.h"
#include "model/error_state.h"

ReferenceParseHooks g_referenceParseHooks = {nullptr, nullptr};

namespace {

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

const wchar_t* SkipSpace(const wchar_t* p) {
    while (*p && std::iswspace(*p)) ++p;
    return p;
}

// One corner: optional "$", column letters (A = 0 .. IV = 255), optional "$",
// row digits (1 .. 65536). Sets the lexer's codes on bad input.
bool ReadCorner(const wchar_t*& p, CellRef& cell) {
    if (*p == L'$') ++p;
    if (!IsAsciiLetter(*p)) {
        SetError(kErrExpectedColumnName);
        return false;
    }
    int32_t column = 0;
    while (IsAsciiLetter(*p)) {
        column = column * 26 + (std::towupper(*p) - 64);
        ++p;
        if (column > kMaxColumns) {
            SetError(kErrInvalidColumnName);
            return false;
        }
    }
    if (*p == L'$') ++p;
    if (!IsDigit(*p) || *p == L'0') {
        SetError(kErrRowExpected);
        return false;
    }
    int32_t row = 0;
    while (IsDigit(*p)) {
        row = row * 10 + (*p - L'0');
        ++p;
        if (row > kMaxRows) {
            SetError(kErrRowTooBig);
            return false;
        }
    }
    cell.row = static_cast<uint16_t>(row - 1);
    cell.column = static_cast<uint16_t>(column - 1);
    return true;
}

// A cell or a range ("A1", "A1:B2", "A1..B2", "A1:.B2") as absolute
// positions: the text names them without regard to any formula cell.
bool ReadCellOrRange(const wchar_t*& p, CellRange& range) {
    CellRef first{};
    if (!ReadCorner(p, first)) return false;
    CellRef last = first;
    if (*p == L':' || (p[0] == L'.' && p[1] == L'.')) {
        p += (*p == L':') ? 1 : 2;
        if (p[-1] == L':' && *p == L'.') ++p;
        if (!ReadCorner(p, last)) return false;
    }
    range = CellRange::FromCorners(first, last);
    return true;
}

// Tries a reference where an identifier may begin: when it is none, the
// error state is as before and the cursor stays.
bool TryCellOrRange(const wchar_t*& p, CellRange& range) {
    ErrorState saved = g_errorState;
    const wchar_t* start = p;
    if (ReadCellOrRange(p, range)) return true;
    g_errorState = saved;
    p = start;
    return false;
}

// Reads the reference token that must come next: at "$" a reference whose
// errors stand, at a letter a reference or else (an identifier) nothing.
bool ReadReferenceToken(const wchar_t*& p, CellRange& range) {
    p = SkipSpace(p);
    if (*p == L'$') return ReadCellOrRange(p, range);
    if (IsAsciiLetter(*p)) return TryCellOrRange(p, range);
    return false;
}

bool ReadPlainReference(const wchar_t* text, SheetRef& out) {
    SheetRef result = out;
    result.book = 0;
    result.firstSheet = kNoSheetFirst;
    result.lastSheet = kNoSheetLast;
    const wchar_t* p = SkipSpace(text);
    bool identifierStart = IsAsciiLetter(*p) || *p == L'_' || *p == L'\'' || *p == L'[';
    CellRange range{};
    const wchar_t* start = p;
    if (*p == L'$') {
        if (!ReadCellOrRange(p, range)) return false;
    } else if (identifierStart && TryCellOrRange(p, range)) {
        // a plain cell or range
    } else if (identifierStart) {
        if (!g_referenceParseHooks.readSheetPrefix) return false;
        uint8_t book = 0;
        uint8_t firstSheet = 0;
        uint8_t lastSheet = 0;
        int32_t taken = g_referenceParseHooks.readSheetPrefix(start, book, firstSheet, lastSheet);
        if (taken <= 0 || static_cast<size_t>(taken) > std::wcslen(start)) return false;
        p = SkipSpace(start + taken);
        if (*p != L'!') {
            SetError(kErrBangExpected);
            return false;
        }
        ++p;
        if (!ReadReferenceToken(p, range)) return false;
        result.book = book;
        result.firstSheet = firstSheet;
        result.lastSheet = lastSheet;
    } else {
        return false;
    }
    // The reference must be the whole text: "A1B" or "A1+1" names no cell.
    if (*SkipSpace(p) != 0) return false;
    result.range = range;
    out = result;
    return true;
}

// Evaluates the text as a formula at the origin. Errors raised on the way
// are dropped (the text is then read plainly), except running out of memory.
bool EvaluateReference(const wchar_t* text, const CellPosition& origin, SheetRef& out) {
    if (!g_referenceParseHooks.evaluateFormula) return false;
    ErrorState saved = g_errorState;
    CellValue result{};
    result.SetEmpty();
    bool compiled = g_referenceParseHooks.evaluateFormula(text, origin, result);
    bool outOfMemory = OutOfMemoryPending() && saved.code == kErrNone;
    g_errorState = saved;
    if (outOfMemory) SetError(kErrOutOfMemory);
    if (!compiled) return false;
    CellRange range{};
    uint8_t book = 0;
    uint8_t sheet = static_cast<uint8_t>(origin.sheet);
    switch (result.type) {
        case kValueCellRef:
            range = CellRange::FromCell(result.GetCellRef());
            break;
        case kValueAreaRef:
            range = result.GetRange();
            break;
        case kValueCellRef3D:
            range = CellRange::FromCell(result.GetCellRef());
            book = result.book;
            sheet = result.firstSheet;
            break;
        case kValueAreaRef3D:
            range = result.GetRange();
            book = result.book;
            sheet = result.firstSheet;
            break;
        default:
            CellValue::Release(result, false);
            return false;
    }
    out.book = book;
    out.firstSheet = sheet;
    out.lastSheet = sheet;
    out.range = CellRange::FromCorners(range.FirstCell(), range.LastCell());
    return true;
}

}  // namespace

bool ParseReferenceText(const wchar_t* text, SheetRef& out, const CellPosition* origin) {
    if (!text) return false;
    if (origin && EvaluateReference(text, *origin, out)) return true;
    return ReadPlainReference(text, out);
}
