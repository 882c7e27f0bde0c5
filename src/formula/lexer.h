// The formula lexer: cuts a formula or task text into tokens.
//
// The compiler reads formulas through it; cell-entry parsing reads numbers,
// logical values and date-time literals through it (value mode); reference
// texts and the criteria of the database functions use its token numbers.
// It reads the regional separators, the date order and the AM and PM texts
// from g_locale at every token, so a caller that swaps separators for the
// duration of a compilation is seen at once.
#pragma once
#include <cstdint>

#include "model/cell_ref.h"
#include "model/error_state.h"

// Token numbers. The compiler and the database criteria rely on them.
enum TokenKind : int32_t {
    kTokenEnd = 0,
    kTokenNone = 1,  // nothing read yet
    kTokenNumber = 2,
    kTokenLogical = 3,
    kTokenDateTime = 4,
    kTokenError = 5,  // error literal such as !!NA
    kTokenListSeparator = 6,
    kTokenPlus = 7,
    kTokenMinus = 8,
    kTokenMultiply = 9,
    kTokenDivide = 10,
    kTokenOpenParen = 11,
    kTokenCloseParen = 12,
    kTokenConcat = 13,
    kTokenEqual = 14,
    kTokenBang = 15,
    kTokenPower = 16,
    kTokenPercent = 17,
    kTokenGreater = 18,
    kTokenLess = 19,
    kTokenGreaterEqual = 20,
    kTokenLessEqual = 21,
    kTokenNotEqual = 22,
    kTokenCellRef = 23,
    kTokenRangeRef = 24,
    kTokenIdentifier = 25,  // see IdentifierKind
    kTokenUnknownIdentifier = 26,
    kTokenString = 27,
    kTokenIf = 28,
    kTokenThen = 29,
    kTokenElse = 30,
    kTokenEndKeyword = 31,
    kTokenWhile = 32,
    kTokenDo = 33,
    kTokenElsif = 34,
    kTokenFor = 35,
    kTokenTo = 36,
    kTokenStep = 37,
};

// What a kTokenIdentifier names; `index` says which one.
enum IdentifierKind : uint8_t {
    kIdentifierBuiltin = 0,       // index: built-in function id
    kIdentifierSheetPrefix = 1,   // book, firstSheet and lastSheet filled
    kIdentifierDefinedName = 2,   // index into the workbook's defined names
    kIdentifierTaskVariable = 4,  // index into the running task's variables
    kIdentifierTask = 5,          // index into the workbook's tasks
};

// What the lexer asks the open workbook. Every entry may be null (nothing
// is then found). Names are given as a pointer and a length: they are
// pieces of the formula text, not terminated.
struct FormulaNameHooks {
    // Index of the defined name, -1 when none (case-insensitive).
    int32_t (*findDefinedName)(const wchar_t* name, int32_t length);
    // Index of the variable of the running task, -1 when none.
    int32_t (*findTaskVariable)(const wchar_t* name, int32_t length);
    // Index of the workbook task, -1 when none.
    int32_t (*findTask)(const wchar_t* name, int32_t length);
    // Index of the linked workbook with that folder and file name, added
    // when new (1 and up; 0 is the own workbook). -1 on failure, with the
    // error set (15 when memory ran out).
    int32_t (*findOrAddBook)(const wchar_t* folder, int32_t folderLength, const wchar_t* file,
                             int32_t fileLength);
    // Index of the sheet of that name in the book: for book 0 (the own
    // workbook) -1 when none; a linked book adds a sheet it does not know
    // yet (-1 with error 15 when memory runs out).
    int32_t (*findOrAddBookSheet)(const wchar_t* name, int32_t length, int32_t book);
};
extern FormulaNameHooks g_formulaNameHooks;

// Room of the string-literal buffer, terminator included.
constexpr int kLexerTextCapacity = 2048;

bool IsIdentifierChar(wchar_t c);

struct FormulaLexer {
    bool taskMode;            // task text: "'" may start a comment
    bool valueMode = false;   // cell entry: only numbers, logicals and dates matter;
                              // names are not looked up and no link is added
    bool copyRequest = false; // copy the next unknown identifier; cleared after every token
    int32_t kind = kTokenNone;

    // The value of the current token, by kind.
    double number = 0;             // number, date-time literal
    int32_t integer = 0;           // logical 0/1, CellError of an error literal
    CellRef cell{};                // cell reference, with CellRefFlags
    CellRange range{};             // range reference, corners as written
    uint8_t identifierKind = 0;    // identifier
    int32_t index = 0;             // identifier: looked-up index
    // String literal, terminated. Only the start is cleared when the lexer
    // is made: one is made for every typed or imported value.
    wchar_t text[kLexerTextCapacity];
    int32_t textLength = 0;

    // The sheet prefix of an identifier of kind kIdentifierSheetPrefix.
    uint8_t book = 0;
    uint8_t firstSheet = 0;
    uint8_t lastSheet = 0;

    // Flags of the last date-time literal.
    bool hasTime = false;
    bool hasDate = false;
    bool hasAmPm = false;
    bool hasSeconds = false;

    // Private-heap copy of the last unknown identifier (see copyRequest);
    // owned by the lexer until taken.
    wchar_t* copiedIdentifier = nullptr;

    const wchar_t* source;      // the whole text
    const wchar_t* cursor;      // next character to read
    const wchar_t* tokenStart;  // where the current token began
    CellPosition position;      // base of relative references

    FormulaLexer(const wchar_t* text, const CellPosition& position, bool taskMode);
    ~FormulaLexer();
    FormulaLexer(const FormulaLexer&) = delete;
    FormulaLexer& operator=(const FormulaLexer&) = delete;

    // Reads one token into kind and value; returns the pending error code
    // (0 when none). After an error the kind is kTokenEnd. Reading on after
    // the end of the text sets error 1.
    ErrorCode NextToken(bool skipComments);

    // Characters from the start of the text to the current token.
    int32_t TokenOffset() const { return static_cast<int32_t>(tokenStart - source); }
    // Puts the cursor back to the start of the current token, so that the
    // next read gives it again.
    void RewindToTokenStart();
    // Hands over the copied identifier (the caller frees or keeps it).
    wchar_t* TakeCopiedIdentifier();

private:
    void SkipSpaceAndComments(bool skipComments);
    void ReadErrorLiteral();
    bool ReadReference();
    bool ReadCorner(CellRef& cell);
    void ReadIdentifier();
    void ReadSheetPrefix();
    bool ReadSheetName(int32_t book, bool quoted, int32_t& sheet);
    void ReadNumberOrDate();
    bool ReadDateTime();
    void ReadNumber();
    void ReadString();
};

// Reads a sheet prefix at the start of the text as the lexer does ("Sheet1",
// "Sheet1:Sheet3", "'My sheet'", "[Book.vlm]Sheet1"): the number of
// characters it takes, with book and sheets filled, or 0 when the text does
// not begin with one. Errors it sets stay pending. Suits
// ReferenceParseHooks::readSheetPrefix.
int32_t ReadSheetPrefixText(const wchar_t* text, uint8_t& book, uint8_t& firstSheet, uint8_t& lastSheet);
