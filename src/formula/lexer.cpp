/*
 * Cuts a formula, task text or cell entry into tokens: NextToken skips blanks, looks at the first
 * characters and hands over to the one reader that fits them. The readers move the shared cursor
 * and leave their result in the public fields, with kind telling which of these count. Failures go
 * through the global error state, and NextToken turns a pending error into kTokenEnd. Names are
 * resolved through g_formulaNameHooks, which can add linked books and sheets as a side effect, so
 * value mode keeps away from them. The text is not copied and must outlive the lexer.
 */
#include "formula/lexer.h"

#include <cmath>
#include <cwchar>
#include <cwctype>
#include <windows.h>

#include "formula/builtin_table.h"
#include "model/cell_value.h"
#include "model/locale_settings.h"
#include "model/memory.h"
#include "model/serial_date.h"

// With these null entries only built-in functions and keywords are found as names, and a sheet
// prefix is refused.
FormulaNameHooks g_formulaNameHooks = {nullptr, nullptr, nullptr, nullptr, nullptr};

namespace {

// The single-character operators; kind = kTokenPlus + position.
constexpr wchar_t kOperators[] = L"+-*/()&=!^%><";

struct NamedCode {
    const wchar_t* name;
    int32_t code;
};

// Every error value the program shows can be typed back as a literal.
constexpr NamedCode kErrorLiterals[] = {
    {L"Null", kCellErrorNull}, {L"Div0", kCellErrorDiv0}, {L"Val", kCellErrorValue}, {L"Ref", kCellErrorRef},
    {L"Name", kCellErrorName}, {L"Num", kCellErrorNum},   {L"NA", kCellErrorNA},
};

constexpr NamedCode kKeywords[] = {
    {L"if", kTokenIf},       {L"then", kTokenThen}, {L"else", kTokenElse},   {L"end", kTokenEndKeyword},
    {L"while", kTokenWhile}, {L"do", kTokenDo},     {L"elsif", kTokenElsif}, {L"for", kTokenFor},
    {L"to", kTokenTo},       {L"step", kTokenStep},
};

// Longest number text handed to the conversion; longer runs of digits are
// refused as out of bounds rather than cut.
constexpr int kNumberTextCapacity = 512;

// Date and time parts are accumulated up to this value; anything larger is
// invalid for every part and fails the range check.
constexpr int32_t kDatePartCap = 1000000;

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
wchar_t UpperAscii(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c; }

// The piece [text, text + length) equals the terminated word, ignoring case.
bool EqualsNoCase(const wchar_t* text, int32_t length, const wchar_t* word) {
    // A piece that is only the beginning of the word does not match: "tru" against "true" leaves
    // the loop at 3, where the word still has its "e". A length of 0 matches only an empty word.
    int32_t i = 0;
    for (; i < length; ++i) {
        if (word[i] == L'\0') return false;
        if (std::towupper(text[i]) != std::towupper(word[i])) return false;
    }
    return word[i] == L'\0';
}

// One or two letters followed by digits: the shape of a cell name such as
// A0, IW1 or A65537. Longer words with digits (Tax2023) are names.
bool LooksLikeCellName(const wchar_t* text, int32_t length) {
    int32_t i = 0;
    while (i < length && IsAsciiLetter(text[i])) ++i;
    // "AB12" stops after 2 letters and goes on to its digits; "AB" has no digits and "ABC1" has
    // three letters, so both fail here.
    if (i == 0 || i > 2 || i == length) return false;
    while (i < length && IsDigit(text[i])) ++i;
    return i == length;
}

// A run of decimal digits at the cursor, held at kDatePartCap.
int32_t ReadDigits(const wchar_t*& p) {
    int32_t value = 0;
    while (IsDigit(*p)) {
        // Growth stops once the cap is reached, so the product cannot overflow, but the digits are
        // still consumed. "12345678" stops at 1234567 after seven digits and comes back as
        // 1000000, with the cursor behind the "8".
        if (value < kDatePartCap) value = value * 10 + (*p - L'0');
        ++p;
    }
    return value > kDatePartCap ? kDatePartCap : value;
}

void SkipBlanks(const wchar_t*& p) {
    while (*p == L' ') ++p;
}

// Tells a text that may still be a plain number (kNotDate) from a malformed date or time, after
// which no number is tried.
enum DateResult { kNotDate, kDate, kDateFailed };

}  // namespace

// That a name does not begin with a digit is seen to by NextToken, not here; a sheet name after
// "]" or ":" may begin with one.
bool IsIdentifierChar(wchar_t c) { return std::iswalpha(c) || IsDigit(c) || c == L'_'; }

// A null text is read as an empty one. cursor and tokenStart are set from source, which must
// therefore stay declared before them in the class.
FormulaLexer::FormulaLexer(const wchar_t* text, const CellPosition& where, bool task)
    : taskMode(task), source(text ? text : L""), cursor(source), tokenStart(source), position(where) {
    this->text[0] = L'\0';
}

FormulaLexer::~FormulaLexer() {
    // Only a copy that nobody took is still here; TakeCopiedIdentifier leaves null behind.
    if (copiedIdentifier) WorkbookFree(copiedIdentifier);
}

void FormulaLexer::RewindToTokenStart() {
    // Resetting kind matters as much as the cursor: with kTokenEnd left in place NextToken would
    // refuse to read again. A pending error is not cleared.
    cursor = tokenStart;
    kind = kTokenNone;
}

wchar_t* FormulaLexer::TakeCopiedIdentifier() {
    wchar_t* copy = copiedIdentifier;
    // Ownership moves to the caller here; otherwise the destructor would free the same buffer. The
    // result is null when nothing was copied.
    copiedIdentifier = nullptr;
    return copy;
}

ErrorCode FormulaLexer::NextToken(bool skipComments) {
    // A failed token leaves kTokenEnd as well, so reading on after an error also ends here.
    if (kind == kTokenEnd) {
        SetError(kErrUnexpectedEnd);
        return g_errorState.code;
    }
    SkipSpaceAndComments(skipComments);
    tokenStart = cursor;
    const wchar_t c = *cursor;
    // wcschr finds the terminator too, so the end of the text is kept out of the search.
    const wchar_t* op = c ? std::wcschr(kOperators, c) : nullptr;
    if (c == L'\0') {
        kind = kTokenEnd;
    } else if (c == L'!' && cursor[1] == L'!') {
        // Tested ahead of the operators, since "!!NA" would otherwise begin with two kTokenBang
        // tokens.
        ReadErrorLiteral();
    } else if (op) {
        // The order of kOperators has to match TokenKind: "*" at position 2 gives 7 + 2 = 9,
        // kTokenMultiply, and "<" at position 12 gives 19, kTokenLess.
        kind = kTokenPlus + static_cast<int32_t>(op - kOperators);
        ++cursor;
        if (c == L'>' && *cursor == L'=') {
            kind = kTokenGreaterEqual;
            ++cursor;
        } else if (c == L'<' && *cursor == L'=') {
            kind = kTokenLessEqual;
            ++cursor;
        } else if (c == L'<' && *cursor == L'>') {
            kind = kTokenNotEqual;
            ++cursor;
        }
    } else if (c == L'$') {
        // Nothing but a reference can begin with "$", so the errors of ReadReference stand, unlike
        // in ReadIdentifier.
        ReadReference();
    } else if (std::iswalpha(c) || c == L'_' || c == L'\'' || c == L'[') {
        ReadIdentifier();
    } else if (IsDigit(c) || c == g_locale.decimalSeparator) {
        // A number may begin with the decimal separator, as in ".5" where that is the point; a
        // date or time needs a digit first.
        ReadNumberOrDate();
    } else if (c == L'"') {
        ReadString();
    } else if (c == g_locale.listSeparator) {
        kind = kTokenListSeparator;
        ++cursor;
    } else {
        SetError(kErrUnexpectedChar);
    }
    copyRequest = false;
    // A reader that fails may leave kind as it was, so it is settled here. An error already
    // pending before the call has the same effect.
    if (ErrorPending()) kind = kTokenEnd;
    return g_errorState.code;
}

void FormulaLexer::SkipSpaceAndComments(bool skipComments) {
    // A comment ends before its line break, which the next round skips as white space; a run of
    // comment lines disappears this way.
    for (;;) {
        while (*cursor && std::iswspace(*cursor)) ++cursor;
        // In all other cases an apostrophe stays in place and begins a quoted sheet prefix.
        if (!(taskMode && skipComments && *cursor == L'\'')) return;
        while (*cursor && *cursor != L'\r' && *cursor != L'\n') ++cursor;
    }
}

void FormulaLexer::ReadErrorLiteral() {
    cursor += 2;
    const wchar_t* name = cursor;
    while (IsIdentifierChar(*cursor)) ++cursor;
    // The whole run of identifier characters is compared, so "!!NAx" is refused rather than read
    // as !!NA with a rest.
    int32_t length = static_cast<int32_t>(cursor - name);
    for (const NamedCode& literal : kErrorLiterals) {
        if (EqualsNoCase(name, length, literal.name)) {
            kind = kTokenError;
            integer = literal.code;
            return;
        }
    }
    SetError(kErrUnexpectedChar);
}

// --- References ------------------------------------------------------------------

bool FormulaLexer::ReadCorner(CellRef& corner) {
    // On failure the cursor stays where the trouble was found; a caller that wants to try
    // something else has to put it back.
    bool absoluteColumn = false;
    if (*cursor == L'$') {
        absoluteColumn = true;
        ++cursor;
    }
    if (!IsAsciiLetter(*cursor)) {
        SetError(kErrExpectedColumnName);
        return false;
    }
    int32_t column = 0;
    while (IsAsciiLetter(*cursor)) {
        // Letters count from A = 1 in base 26: "AB" gives 1 * 26 + 2 = 28, stored below as column
        // 27. The limit is tested after each letter, so a long word cannot overflow the sum.
        column = column * 26 + (UpperAscii(*cursor) - 64);
        ++cursor;
        if (column > kMaxColumns) {
            SetError(kErrInvalidColumnName);
            return false;
        }
    }
    bool absoluteRow = false;
    if (*cursor == L'$') {
        absoluteRow = true;
        ++cursor;
    }
    // Rows are written from 1 and without leading zeros, so both "A0" and "A01" fail here.
    if (!IsDigit(*cursor) || *cursor == L'0') {
        SetError(kErrRowExpected);
        return false;
    }
    int32_t row = 0;
    while (IsDigit(*cursor)) {
        row = row * 10 + (*cursor - L'0');
        ++cursor;
        // Tested at each digit, which also keeps a long run of digits from overflowing the
        // int32_t.
        if (row > kMaxRows) {
            SetError(kErrRowTooBig);
            return false;
        }
    }
    corner.row = static_cast<uint16_t>(row - 1);
    corner.column = static_cast<uint16_t>(column - 1);
    // Only a part written without "$" is tied to the lexer's position, so "$A1" keeps its column
    // and has a relative row.
    if (!absoluteColumn) corner.MakeColumnRelative(position.column);
    if (!absoluteRow) corner.MakeRowRelative(position.row);
    return true;
}

bool FormulaLexer::ReadReference() {
    CellRef first{};
    if (!ReadCorner(first)) return false;
    // The corners may be joined by ":", ".." or ":."; a single "." is left for the next token.
    if (*cursor == L':' || (cursor[0] == L'.' && cursor[1] == L'.')) {
        if (*cursor == L':') {
            ++cursor;
            if (*cursor == L'.') ++cursor;
        } else {
            cursor += 2;
        }
        CellRef last{};
        // Once a separator is read the second corner is required. cell and range are still
        // untouched at this point, so a failed attempt leaves no half-filled value.
        if (!ReadCorner(last)) return false;
        // The corners stay in the order written.
        range.SetFirstCell(first);
        range.SetLastCell(last);
        kind = kTokenRangeRef;
        return true;
    }
    cell = first;
    kind = kTokenCellRef;
    return true;
}

// --- Identifiers -------------------------------------------------------------------

void FormulaLexer::ReadIdentifier() {
    const wchar_t* start = cursor;

    // A cell or range comes first; its errors count only when the text turns
    // out to be no name at all.
    ErrorState saved = g_errorState;
    // Starting from no error lets the outcome of ReadReference be told from an error that was
    // pending before, which is put back right after.
    ClearError();
    bool isReference = ReadReference();
    ErrorCode referenceError = g_errorState.code;
    g_errorState = saved;
    if (isReference && referenceError == kErrNone) return;
    // The failed attempt may have consumed letters and digits of the name.
    cursor = start;

    if (*start == L'\'' || *start == L'[') {
        // Reading the prefix could add a link to another workbook, which a cell entry must not do.
        if (valueMode) {
            SetError(kErrUnexpectedChar);
            return;
        }
        ReadSheetPrefix();
        return;
    }

    while (IsIdentifierChar(*cursor)) ++cursor;
    const int32_t length = static_cast<int32_t>(cursor - start);

    // Logical values are tested before the value-mode check below because cell entries need them
    // too.
    bool isTrue = EqualsNoCase(start, length, L"true");
    if (isTrue || EqualsNoCase(start, length, L"false")) {
        // True() and False() are the built-in functions.
        const wchar_t* after = cursor;
        while (*after && std::iswspace(*after)) ++after;
        if (*after != L'(') {
            kind = kTokenLogical;
            integer = isTrue ? 1 : 0;
            return;
        }
    }

    // The order of the lookups is the precedence: built-in function, keyword, defined name, task
    // variable, task, and last a sheet. A name known to several of them goes to the first.
    if (!valueMode) {
        int32_t id = FindBuiltinByName(start, length);
        if (id >= 0) {
            kind = kTokenIdentifier;
            identifierKind = kIdentifierBuiltin;
            index = id;
            return;
        }
        for (const NamedCode& keyword : kKeywords) {
            if (EqualsNoCase(start, length, keyword.name)) {
                kind = keyword.code;
                return;
            }
        }
        struct Lookup {
            int32_t (*find)(const wchar_t*, int32_t);
            IdentifierKind identifier;
        };
        // Filled on each call, so that the hooks set at this moment are the ones asked.
        const Lookup lookups[] = {
            {g_formulaNameHooks.findDefinedName, kIdentifierDefinedName},
            {g_formulaNameHooks.findTaskVariable, kIdentifierTaskVariable},
            {g_formulaNameHooks.findTask, kIdentifierTask},
        };
        for (const Lookup& lookup : lookups) {
            int32_t found = lookup.find ? lookup.find(start, length) : -1;
            if (found >= 0) {
                kind = kTokenIdentifier;
                identifierKind = lookup.identifier;
                index = found;
                return;
            }
        }
        // Book 0 only looks a sheet up and adds none. The name is then read again from its start,
        // because ReadSheetPrefix also handles a second sheet after ":".
        if (g_formulaNameHooks.findOrAddBookSheet && g_formulaNameHooks.findOrAddBookSheet(start, length, 0) >= 0) {
            cursor = start;
            ReadSheetPrefix();
            return;
        }
    }

    // A name shaped like a cell (A0, IW1, A65537) that names nothing else is
    // a bad reference, not an unknown name.
    if (referenceError != kErrNone && LooksLikeCellName(start, length)) {
        SetError(referenceError);
        return;
    }
    kind = kTokenUnknownIdentifier;
    if (copyRequest && !valueMode) {
        // Only the latest copy is kept. A copy is needed at all because the name is an
        // unterminated piece of the formula text.
        if (copiedIdentifier) WorkbookFree(copiedIdentifier);
        copiedIdentifier = static_cast<wchar_t*>(WorkbookAlloc((static_cast<size_t>(length) + 1) * sizeof(wchar_t)));
        if (!copiedIdentifier) {
            SetError(kErrOutOfMemory);
            return;
        }
        std::wmemcpy(copiedIdentifier, start, static_cast<size_t>(length));
        copiedIdentifier[length] = L'\0';
    }
}

// Room for a sheet name read from a quoted prefix (linked books' sheet names
// are not limited to the 39 characters of the own sheets).
constexpr int32_t kSheetNameLookupCapacity = 256;

bool FormulaLexer::ReadSheetName(int32_t bookIndex, bool quoted, int32_t& sheet) {
    const wchar_t* name = cursor;
    // A quoted name holds a doubled apostrophe for each apostrophe of the
    // sheet's name; it is looked up without the doubling.
    wchar_t unquoted[kSheetNameLookupCapacity];
    int32_t length = 0;
    if (quoted) {
        while (*cursor) {
            // The first apostrophe of a pair is stepped over and the second is stored, so 'It''s'
            // yields It's. A single one ends the name, and so does ":", which separates two sheets
            // inside the same quotes.
            if (*cursor == L'\'' && cursor[1] == L'\'') {
                ++cursor;
            } else if (*cursor == L'\'' || *cursor == L':') {
                break;
            }
            // Leaves room for the terminator: 255 characters fit, the next one is an error and not
            // a cut name.
            if (length >= kSheetNameLookupCapacity - 1) {
                SetError(kErrSheetNameExpected);
                return false;
            }
            unquoted[length++] = *cursor++;
        }
        unquoted[length] = L'\0';
        name = unquoted;
    } else {
        while (IsIdentifierChar(*cursor)) ++cursor;
        length = static_cast<int32_t>(cursor - name);
    }
    // An empty name or a missing hook keeps the -1 and fails the range check.
    sheet = -1;
    if (length > 0 && g_formulaNameHooks.findOrAddBookSheet)
        sheet = g_formulaNameHooks.findOrAddBookSheet(name, length, bookIndex);
    // The sheet numbers travel in bytes.
    if (sheet < 0 || sheet > 255) {
        SetError(kErrSheetNameExpected);
        return false;
    }
    return true;
}

void FormulaLexer::ReadSheetPrefix() {
    bool quoted = false;
    if (*cursor == L'\'') {
        quoted = true;
        ++cursor;
    }
    const wchar_t* folder = cursor;
    int32_t folderLength = 0;
    bool hasBook = false;
    if (quoted) {
        while (*cursor && *cursor != L'\'' && *cursor != L'[') ++cursor;
        // A folder is possible only inside quotes: 'D:\[Book.vlm]Sheet1' has the folder "D:\" of
        // length 3. Without "[" the scanned text was the sheet name itself, so the cursor goes
        // back to it.
        if (*cursor == L'[') {
            folderLength = static_cast<int32_t>(cursor - folder);
            hasBook = true;
        } else {
            cursor = folder;
        }
    } else {
        hasBook = *cursor == L'[';
    }
    int32_t bookIndex = 0;
    if (hasBook) {
        ++cursor;  // "["
        const wchar_t* file = cursor;
        while (*cursor && *cursor != L']') ++cursor;
        if (*cursor != L']') {
            SetError(kErrUnexpectedChar);
            return;
        }
        int32_t fileLength = static_cast<int32_t>(cursor - file);
        ++cursor;
        bookIndex = g_formulaNameHooks.findOrAddBook
                        ? g_formulaNameHooks.findOrAddBook(folder, folderLength, file, fileLength)
                        : -1;
        // Book 0 is the own workbook; the book number travels in a byte.
        if (bookIndex < 1 || bookIndex > 255) {
            // A book number above 255 is a formula too large to encode; a missing hook, a failed
            // lookup or book 0 counts as a missing sheet name.
            SetError(bookIndex > 255 ? kErrFormulaTooComplex : kErrSheetNameExpected);
            return;
        }
    }
    int32_t first = -1;
    if (!ReadSheetName(bookIndex, quoted, first)) return;
    int32_t last = first;
    if (*cursor == L':') {
        ++cursor;
        if (!ReadSheetName(bookIndex, quoted, last)) return;
        // Keeps firstSheet at or below lastSheet whichever way the span was typed: sheets 2 and 0
        // become 0 and 2.
        if (last < first) {
            int32_t swap = first;
            first = last;
            last = swap;
        }
    }
    // One pair of quotes encloses folder, book and both sheet names, so the closing one is due
    // only after the last name.
    if (quoted) {
        if (*cursor != L'\'') {
            SetError(kErrUnexpectedChar);
            return;
        }
        ++cursor;
    }
    // The "!" behind the prefix is not consumed; it comes as the next token, kTokenBang. The casts
    // below lose nothing, since the checks above hold each number to 255.
    kind = kTokenIdentifier;
    identifierKind = kIdentifierSheetPrefix;
    index = 0;
    book = static_cast<uint8_t>(bookIndex);
    firstSheet = static_cast<uint8_t>(first);
    lastSheet = static_cast<uint8_t>(last);
}

// --- Numbers and date-time literals ------------------------------------------------

void FormulaLexer::ReadNumberOrDate() {
    if (IsDigit(*cursor)) {
        // ReadDateTime returns false both for "no date" and for "bad date"; only the pending error
        // separates them.
        int result = ReadDateTime() ? kDate : (ErrorPending() ? kDateFailed : kNotDate);
        if (result == kDate) {
            kind = kTokenDateTime;
            return;
        }
        if (result == kDateFailed) return;
    }
    ReadNumber();
}

// True for a date-time literal (number and flags set, cursor after it). False
// with the cursor back at the start otherwise; a malformed literal also sets
// error 32.
bool FormulaLexer::ReadDateTime() {
    const wchar_t* start = cursor;
    const wchar_t dateSeparator = g_locale.dateSeparator;
    const wchar_t timeSeparator = g_locale.timeSeparator;
    // Cleared before anything is recognised, so a plain number beginning with a digit also resets
    // the flags of an earlier literal.
    hasTime = hasDate = hasAmPm = hasSeconds = false;
    // A time without a date is converted with 30 December 1899.
    int32_t year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;

    const wchar_t* p = cursor;
    // The first number is an hour or a date part; the separator behind it decides.
    int32_t a = ReadDigits(p);
    bool timeFollows = false;
    if (*p == timeSeparator) {
        hour = a;
        timeFollows = true;
    } else {
        // A date needs two separators, so "1/2" is no date even where "/" separates dates and
        // stays a division, without an error. "1/2/2020" is a date, and "1/2/" is one in the
        // current year.
        if (!(p[0] == dateSeparator && IsDigit(p[1]))) return false;
        ++p;
        int32_t b = ReadDigits(p);
        if (*p != dateSeparator) return false;
        ++p;
        hasDate = true;
        if (IsDigit(*p)) {
            int32_t c = ReadDigits(p);
            switch (g_locale.dateOrder) {
                case 0: month = a; day = b; year = c; break;
                case 1: day = a; month = b; year = c; break;
                case 2: year = a; month = b; day = c; break;
                default: break;
            }
        } else {
            SYSTEMTIME now;
            GetLocalTime(&now);
            year = now.wYear;
            switch (g_locale.dateOrder) {
                case 0:
                case 2: month = a; day = b; break;
                case 1: day = a; month = b; break;
                default: break;
            }
        }
        // A time may follow after blanks.
        const wchar_t* afterDate = p;
        SkipBlanks(p);
        if (IsDigit(*p)) {
            int32_t h = ReadDigits(p);
            // A number after the date belongs to it only when a time separator follows; otherwise
            // the blanks and the number are left for the next token.
            if (*p == timeSeparator) {
                hour = h;
                timeFollows = true;
            } else {
                p = afterDate;
            }
        } else {
            p = afterDate;
        }
    }

    if (timeFollows) {
        ++p;  // the time separator
        hasTime = true;
        // "8:" and "8:30:" are errors rather than numbers: each time separator must be followed by
        // a digit.
        bool valid = IsDigit(*p);
        if (valid) {
            minute = ReadDigits(p);
            if (*p == timeSeparator) {
                hasSeconds = true;
                ++p;
                valid = IsDigit(*p);
                if (valid) second = ReadDigits(p);
            }
        }
        if (!valid) {
            SetError(kErrInvalidDateTime);
            return false;
        }
        const wchar_t* afterTime = p;
        SkipBlanks(p);
        const wchar_t* word = p;
        while (IsAsciiLetter(*p) || *p == L'.') ++p;
        // Points are part of the word so that a designator such as "a.m." is compared whole. Any
        // other word is left for the next token.
        int32_t wordLength = static_cast<int32_t>(p - word);
        // An empty designator (24-hour locales) never matches.
        if (wordLength > 0 && EqualsNoCase(word, wordLength, g_locale.amText)) {
            if (hour == 12) hour = 0;
            hasAmPm = true;
        } else if (wordLength > 0 && EqualsNoCase(word, wordLength, g_locale.pmText)) {
            // Hour 12 counts as 0 in both halves of the day: 12 AM gives 0, 12 PM gives 0 + 12 =
            // 12 and 3 PM gives 15.
            if (hour == 12) hour = 0;
            hour += 12;
            hasAmPm = true;
        } else {
            p = afterTime;
        }
    }

    // Years below 100 are placed between 1930 and 2029: 29 becomes 2029 and 30 becomes 1930. A
    // year of three digits is taken as written.
    if (year < 100) year += year < 30 ? 2000 : 1900;
    SerialDateTime serial = 0;
    if (!DateTimeToSerial(year, month, day, hour, minute, second, &serial, true)) {
        SetError(kErrInvalidDateTime);
        cursor = start;
        return false;
    }
    number = serial;
    // The cursor moves only on success; ReadNumber relies on finding it at the first digit after a
    // plain false.
    cursor = p;
    return true;
}

void FormulaLexer::ReadNumber() {
    const wchar_t decimal = g_locale.decimalSeparator;
    const wchar_t* start = cursor;
    const wchar_t* p = cursor;
    int32_t digits = 0;
    while (IsDigit(*p)) ++p, ++digits;
    if (*p == decimal) {
        ++p;
        while (IsDigit(*p)) ++p, ++digits;
    }
    // Digits on both sides of the separator count together, so "5." and ".5" are numbers and a
    // separator alone is not.
    if (digits == 0) {
        SetError(kErrUnexpectedChar);
        return;
    }
    // The exponent is taken only when a digit follows, so in "2else" the number ends after "2" and
    // the keyword stays whole.
    if (*p == L'e' || *p == L'E') {
        const wchar_t* q = p + 1;
        if (*q == L'+' || *q == L'-') ++q;
        if (IsDigit(*q)) {
            while (IsDigit(*q)) ++q;
            p = q;
        }
    }
    // The conversion knows only the run-time's decimal point: the regional
    // separator is handed to it as that point. Anything else (a "." in a ","
    // locale) is not part of the number.
    int32_t length = static_cast<int32_t>(p - start);
    // At most 511 characters go on, which leaves room in the buffer for the terminator.
    if (length >= kNumberTextCapacity) {
        SetError(kErrNumberOutOfBounds);
        return;
    }
    wchar_t buffer[kNumberTextCapacity];
    for (int32_t i = 0; i < length; ++i)
        buffer[i] = start[i] == decimal ? g_locale.crtDecimalPoint : start[i];
    buffer[length] = L'\0';
    wchar_t* end = nullptr;
    double value = std::wcstod(buffer, &end);
    if (end == buffer) {
        SetError(kErrUnexpectedChar);
        return;
    }
    // A value such as 1e999 overflows to infinity in the conversion and is refused here.
    if (!std::isfinite(value)) {
        SetError(kErrNumberOutOfBounds);
        return;
    }
    // The buffer matches the text character for character, so the converted length can be applied
    // to the text, even when the conversion stopped early.
    cursor = start + (end - buffer);
    number = value;
    kind = kTokenNumber;
}

// --- Strings -------------------------------------------------------------------------

void FormulaLexer::ReadString() {
    ++cursor;  // the opening quote
    int32_t length = 0;
    for (;;) {
        wchar_t c = *cursor;
        if (c == L'\0') {
            SetError(kErrUnterminatedString);
            return;
        }
        ++cursor;
        if (c == L'"') {
            // A quote not followed by another closes the string. Of a doubled pair the first is
            // held in c and stored below, so "a""b" yields a"b with length 3.
            if (*cursor != L'"') break;
            ++cursor;  // a doubled quote stands for one
        }
        // Up to 2047 characters fit beside the terminator; a longer literal is an error and is not
        // cut.
        if (length >= kLexerTextCapacity - 1) {
            SetError(kErrFormulaTooComplex);
            return;
        }
        text[length++] = c;
    }
    text[length] = L'\0';
    textLength = length;
    kind = kTokenString;
}

// --- Sheet prefixes of reference texts --------------------------------------------

int32_t ReadSheetPrefixText(const wchar_t* text, uint8_t& bookIndex, uint8_t& first, uint8_t& last) {
    if (!text) return 0;
    // The task flag is off so that a leading apostrophe opens a quoted name. The position does not
    // matter, since only a prefix is accepted.
    FormulaLexer lexer(text, CellPosition{0, 0, 0}, false);
    if (lexer.NextToken(false) != kErrNone) return 0;
    // The precedence of ReadIdentifier applies here too: an unquoted sheet name that reads as a
    // cell, such as "A1", gives 0. The output arguments are then left as they were.
    if (lexer.kind != kTokenIdentifier || lexer.identifierKind != kIdentifierSheetPrefix) return 0;
    bookIndex = lexer.book;
    first = lexer.firstSheet;
    last = lexer.lastSheet;
    // Counted from the start of the text, so blanks skipped before the prefix are included.
    return static_cast<int32_t>(lexer.cursor - text);
}
