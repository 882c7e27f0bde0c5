/*
 * Feeds short formula and task texts to FormulaLexer and checks the token kinds, decoded values,
 * error codes and offsets that come back. The lexer finds names, sheets and linked books through
 * g_formulaNameHooks, which the fixture points at fake functions that search one global in-memory
 * workbook, g_book. Before a test runs, the fixture resets the program state, refills g_book and
 * installs the hooks; afterwards it takes them away. A test builds a lexer over a text and a cell
 * position, calls NextToken and reads the public fields, or lets Kinds collect the token list. The
 * error state is shared and keeps its first error, so it has to be cleared before another lexer
 * can deliver tokens.
 */
#include <windows.h>

#include <cmath>
#include <cwchar>
#include <string>
#include <vector>

#include "formula/builtin_table.h"
#include "formula/lexer.h"
#include "model/cell_ref.h"
#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/locale_settings.h"
#include "model/memory.h"
#include "model/serial_date.h"
#include "test_support.h"

namespace {

// --- A stand-in workbook behind the lexer's name hooks ----------------------------

struct FakeBook {
    // The folder keeps its trailing backslash, and is empty for a book written without a path.
    std::wstring folder, file;
    std::vector<std::wstring> sheets;
};

// The order of the entries matters, because the tests compare the zero-based indexes: "My Sheet"
// must stay sheet 3, and TaxRate and Total must stay names 0 and 1.
struct FakeWorkbook {
    std::vector<std::wstring> sheets{L"Sheet1", L"Sheet2", L"Sheet3", L"My Sheet"};
    std::vector<std::wstring> names{L"TaxRate", L"Total"};
    std::vector<std::wstring> variables{L"counter"};
    std::vector<std::wstring> tasks{L"MyTask"};
    std::vector<FakeBook> books;  // index + 1 is the book number
    // Counts lookups as well as additions, so zero proves that the lexer never asked for a book.
    int bookCalls = 0;
} g_book;

// Compares without regard to case and returns the index of the first match, or -1, since 0 is a
// valid index. The name is a stretch of a longer text with no terminator of its own, so the length
// must be honoured. Checking the sizes first keeps "Sheet1" from matching the start of a longer
// name.
int32_t FindIn(const std::vector<std::wstring>& list, const wchar_t* name, int32_t length) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].size() == static_cast<size_t>(length) &&
            _wcsnicmp(list[i].c_str(), name, static_cast<size_t>(length)) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

// These three differ in the list they search, so an index they return has meaning only together
// with the identifier kind that the lexer reports.
int32_t FakeFindName(const wchar_t* name, int32_t length) { return FindIn(g_book.names, name, length); }
int32_t FakeFindVariable(const wchar_t* name, int32_t length) { return FindIn(g_book.variables, name, length); }
int32_t FakeFindTask(const wchar_t* name, int32_t length) { return FindIn(g_book.tasks, name, length); }

// Returns a book number counted from 1, because 0 stands for the workbook the formula is in.
// Folder and file must both match, ignoring case: after "[Book.vlm]" has been added as 1,
// "[book.VLM]" gives 1 again, while the same file name in another folder would get a new number.
int32_t FakeFindOrAddBook(const wchar_t* folder, int32_t folderLength, const wchar_t* file, int32_t fileLength) {
    ++g_book.bookCalls;
    // Copies are made because the pieces arrive with lengths, and _wcsicmp needs terminated
    // strings.
    std::wstring f(folder, static_cast<size_t>(folderLength)), n(file, static_cast<size_t>(fileLength));
    for (size_t i = 0; i < g_book.books.size(); ++i)
        if (_wcsicmp(g_book.books[i].folder.c_str(), f.c_str()) == 0 &&
            _wcsicmp(g_book.books[i].file.c_str(), n.c_str()) == 0)
            return static_cast<int32_t>(i + 1);
    // A new book starts without sheets; they are added one by one as prefixes name them.
    g_book.books.push_back({f, n, {}});
    return static_cast<int32_t>(g_book.books.size());
}

// For book 0 the sheet must already exist, and -1 tells the lexer that the name is no sheet. A
// linked book accepts whatever sheet name is written and gives it the next index, so the first
// sheet named in a new book is 0.
int32_t FakeFindOrAddBookSheet(const wchar_t* name, int32_t length, int32_t book) {
    if (book == 0) return FindIn(g_book.sheets, name, length);
    // The range must be checked before the number is turned into an index, as book - 1 is used on
    // the vector unchecked.
    if (book < 1 || book > static_cast<int32_t>(g_book.books.size())) return -1;
    // A reference, not a copy, so that a sheet added below stays in g_book for later lookups.
    std::vector<std::wstring>& sheets = g_book.books[static_cast<size_t>(book - 1)].sheets;
    int32_t found = FindIn(sheets, name, length);
    if (found >= 0) return found;
    sheets.emplace_back(name, static_cast<size_t>(length));
    return static_cast<int32_t>(sheets.size() - 1);
}

// The initialisers are matched by position, so their order must follow the members of
// FormulaNameHooks.
const FormulaNameHooks kFakeHooks = {FakeFindName, FakeFindVariable, FakeFindTask, FakeFindOrAddBook,
                                     FakeFindOrAddBookSheet};

// --- Helpers ------------------------------------------------------------------------

constexpr CellPosition kOrigin{0, 0, 0};

struct Token {
    int32_t kind;
    ErrorCode error;
};

// All tokens of a text up to the end or the first error (which is included
// as kind 0 with its code).
std::vector<int32_t> Kinds(const wchar_t* text, bool taskMode = false, bool skipComments = true) {
    FormulaLexer lexer(text, kOrigin, taskMode);
    std::vector<int32_t> kinds;
    // The limit turns a lexer that stops advancing into a failed comparison of 100 kinds instead
    // of an endless loop.
    for (int guard = 0; guard < 100; ++guard) {
        ErrorCode error = lexer.NextToken(skipComments);
        // An error goes into the list as its negated code, so "1e999" gives the single entry
        // -kErrNumberOutOfBounds. This relies on kErrNone being zero.
        kinds.push_back(error ? -error : lexer.kind);
        // The end token has already been stored here, which is why an expected list finishes with
        // kTokenEnd or with a negated error.
        if (error || lexer.kind == kTokenEnd) break;
    }
    // Without this, an error met in one text would be returned again for the next one, and a test
    // could not call Kinds several times in a row.
    ClearError();
    return kinds;
}

class LexerTest : public ::testing::Test {
protected:
    // Tests change g_book, for example by adding defined names or linked books, so it is replaced
    // as a whole before the next one runs.
    void SetUp() override {
        ResetProgramState();
        g_book = FakeWorkbook{};
        g_formulaNameHooks = kFakeHooks;
    }
    // Runs even when an ASSERT has ended the test early, so neither the fake hooks nor a sheet
    // prefix reader set by a test outlives it.
    void TearDown() override {
        g_formulaNameHooks = FormulaNameHooks{};
        g_referenceParseHooks = ReferenceParseHooks{nullptr, nullptr};
        ResetProgramState();
    }
};

// --- Operators and the end of the text ------------------------------------------

TEST_F(LexerTest, OperatorsHaveTheirTokenNumbers) {
    // Each text is a single operator. The loop reads one token and then expects the end, which
    // catches a two-character operator split in two: ">=" read as ">" would leave "=" behind.
    struct Case {
        const wchar_t* text;
        int32_t kind;
    } cases[] = {
        {L"+", kTokenPlus},         {L"-", kTokenMinus},         {L"*", kTokenMultiply},
        {L"/", kTokenDivide},       {L"(", kTokenOpenParen},     {L")", kTokenCloseParen},
        {L"&", kTokenConcat},       {L"=", kTokenEqual},         {L"!", kTokenBang},
        {L"^", kTokenPower},        {L"%", kTokenPercent},       {L">", kTokenGreater},
        {L"<", kTokenLess},         {L">=", kTokenGreaterEqual}, {L"<=", kTokenLessEqual},
        {L"<>", kTokenNotEqual},    {L",", kTokenListSeparator},
    };
    for (const Case& c : cases) {
        FormulaLexer lexer(c.text, kOrigin, false);
        EXPECT_EQ(lexer.NextToken(false), kErrNone) << Narrow(c.text);
        EXPECT_EQ(lexer.kind, c.kind) << Narrow(c.text);
        EXPECT_EQ(lexer.NextToken(false), kErrNone);
        EXPECT_EQ(lexer.kind, kTokenEnd) << Narrow(c.text) << " must be one token";
    }
    // The two-character operators only join when adjacent.
    EXPECT_EQ(Kinds(L"> ="), (std::vector<int32_t>{kTokenGreater, kTokenEqual, kTokenEnd}));
    // Order matters too: "=<" is no operator and comes out as two tokens.
    EXPECT_EQ(Kinds(L"=<"), (std::vector<int32_t>{kTokenEqual, kTokenLess, kTokenEnd}));
    EXPECT_EQ(Kinds(L"1>=2"), (std::vector<int32_t>{kTokenNumber, kTokenGreaterEqual, kTokenNumber, kTokenEnd}));
}

// Reaching the end is a normal token the first time and an error after that. Before the first
// NextToken the kind is kTokenNone, and a text of nothing but blanks and line breaks goes straight
// to the end.
TEST_F(LexerTest, EndOfTextAndReadingPastIt) {
    FormulaLexer lexer(L" \r\n\t ", kOrigin, false);
    EXPECT_EQ(lexer.kind, kTokenNone);
    EXPECT_EQ(lexer.NextToken(false), kErrNone);
    EXPECT_EQ(lexer.kind, kTokenEnd);
    EXPECT_EQ(lexer.NextToken(false), kErrUnexpectedEnd);
    EXPECT_EQ(lexer.kind, kTokenEnd);
    // The error would otherwise be returned by the next lexer, since it is held outside the lexer
    // object.
    ClearError();

    // A null text is accepted and behaves like an empty one.
    FormulaLexer empty(nullptr, kOrigin, false);
    EXPECT_EQ(empty.NextToken(false), kErrNone);
    EXPECT_EQ(empty.kind, kTokenEnd);
}

// The offset is that of the token that failed, counted from the start of the text: in "1 + #" the
// number is at 0, the plus at 2 and the bad character at 4.
TEST_F(LexerTest, UnexpectedCharactersAndErrorOffsets) {
    FormulaLexer lexer(L"1 + #", kOrigin, false);
    EXPECT_EQ(lexer.NextToken(false), kErrNone);
    EXPECT_EQ(lexer.NextToken(false), kErrNone);
    EXPECT_EQ(lexer.NextToken(false), kErrUnexpectedChar);
    EXPECT_EQ(lexer.kind, kTokenEnd);
    EXPECT_EQ(lexer.TokenOffset(), 4);
    // The first error stays.
    EXPECT_EQ(lexer.NextToken(false), kErrUnexpectedChar);
}

// An error raised before lexing even starts, here by something unrelated to the lexer, is returned
// as it is, and the "12" is not delivered.
TEST_F(LexerTest, APendingErrorEndsTheToken) {
    SetError(kErrFileRead);
    FormulaLexer lexer(L"12", kOrigin, false);
    EXPECT_EQ(lexer.NextToken(false), kErrFileRead);
    EXPECT_EQ(lexer.kind, kTokenEnd);
}

// --- Numbers --------------------------------------------------------------------------

TEST_F(LexerTest, NumbersUnderThePointLocale) {
    // Digits may be absent on one side of the decimal point, as in ".5" and "3.", and the exponent
    // may have either sign and either case.
    struct Case {
        const wchar_t* text;
        double value;
    } cases[] = {
        {L"12.5", 12.5}, {L".5", 0.5}, {L"7", 7}, {L"1e3", 1000}, {L"1E-2", 0.01}, {L"2.5e+2", 250}, {L"3.", 3},
    };
    for (const Case& c : cases) {
        FormulaLexer lexer(c.text, kOrigin, false);
        ASSERT_EQ(lexer.NextToken(false), kErrNone) << Narrow(c.text);
        EXPECT_EQ(lexer.kind, kTokenNumber) << Narrow(c.text);
        EXPECT_DOUBLE_EQ(lexer.number, c.value) << Narrow(c.text);
        EXPECT_EQ(lexer.NextToken(false), kErrNone);
        EXPECT_EQ(lexer.kind, kTokenEnd) << Narrow(c.text);
    }
    // An exponent without digits is not part of the number; nor is a hex prefix.
    EXPECT_EQ(Kinds(L"1e"), (std::vector<int32_t>{kTokenNumber, kTokenUnknownIdentifier, kTokenEnd}));
    // Reading stops after the 0, so the number is 0 and x10 is left for the next token.
    FormulaLexer hex(L"0x10", kOrigin, false);
    hex.NextToken(false);
    EXPECT_EQ(hex.kind, kTokenNumber);
    EXPECT_EQ(hex.number, 0);
}

// A number can overflow through its exponent or through its digits alone: 1e999 and 600 nines both
// exceed the largest double, about 1.8e308. A decimal point with no digit on either side is not a
// number at all, hence the different code.
TEST_F(LexerTest, NumbersOutOfBounds) {
    EXPECT_EQ(Kinds(L"1e999"), (std::vector<int32_t>{-kErrNumberOutOfBounds}));
    std::wstring many(600, L'9');
    EXPECT_EQ(Kinds(many.c_str()), (std::vector<int32_t>{-kErrNumberOutOfBounds}));
    EXPECT_EQ(Kinds(L"."), (std::vector<int32_t>{-kErrUnexpectedChar}));
}

// Here "." is both the thousands and the date separator, so the lexer has to tell "1.5" from
// "1.2.2003". With one "." the first gives the number 1 and an error at offset 1; with two, the
// second is a date.
TEST_F(LexerTest, NumbersUnderACommaLocale) {
    LocaleSource comma;
    comma.decimal = L",";
    comma.list = L";";
    comma.thousands = L".";
    comma.date = L".";
    comma.dateOrder = L"1";
    LocaleSettings::Apply(comma);

    FormulaLexer lexer(L"1,5", kOrigin, false);
    ASSERT_EQ(lexer.NextToken(false), kErrNone);
    EXPECT_EQ(lexer.kind, kTokenNumber);
    EXPECT_DOUBLE_EQ(lexer.number, 1.5);

    // A "." ends the number and is unexpected on its own.
    FormulaLexer point(L"1.5", kOrigin, false);
    ASSERT_EQ(point.NextToken(false), kErrNone);
    EXPECT_EQ(point.kind, kTokenNumber);
    EXPECT_EQ(point.number, 1);
    EXPECT_EQ(point.NextToken(false), kErrUnexpectedChar);
    EXPECT_EQ(point.TokenOffset(), 1);
    ClearError();

    // The list separator is now ";", so the comma stays inside the number and Sum gets two
    // arguments, 1.5 and 2.
    EXPECT_EQ(Kinds(L"Sum(1,5;2)"), (std::vector<int32_t>{kTokenIdentifier, kTokenOpenParen, kTokenNumber,
                                                          kTokenListSeparator, kTokenNumber, kTokenCloseParen,
                                                          kTokenEnd}));
    FormulaLexer date(L"1.2.2003", kOrigin, false);
    ASSERT_EQ(date.NextToken(false), kErrNone);
    EXPECT_EQ(date.kind, kTokenDateTime);
    EXPECT_EQ(date.number, 37653.0);  // 1 February 2003
}

// --- Date-time literals ------------------------------------------------------------------

struct DateCase {
    // One literal with the locale date order it is read under. Order "0" is month, day, year, "1"
    // is day, month, year and "2" is year, month, day, so "1/2/3" is 2 January 2003 under "0" and
    // 1 February 2003 under "1".
    const wchar_t* text;
    const wchar_t* order;
    double serial;  // from Python's datetime: days since 1899-12-30
    // These tell which parts were written, not what they are worth: "12:00 AM" has the value 0 but
    // still sets hasTime and hasAmPm.
    bool hasDate, hasTime, hasSeconds, hasAmPm;
};

TEST_F(LexerTest, DateAndTimeLiterals) {
    // The edge cases are the two-digit years, where 29 becomes 2029 and 30 becomes 1930, and the
    // twelfth hour, where 12:00 AM is 0 and 12:30 PM stays 12.5 / 24 = 0.5208. In the other PM
    // cases 12 hours are added, so 10:30 PM is 22.5 / 24 = 0.9375.
    const DateCase cases[] = {
        {L"1/2/3", L"0", 37623, true, false, false, false},          // 2003-01-02
        {L"1/2/3", L"1", 37653, true, false, false, false},          // 2003-02-01
        {L"3/2/1", L"2", 37653, true, false, false, false},          // 2003-02-01
        {L"1/2/2003", L"0", 37623, true, false, false, false},
        {L"2/29/2000", L"0", 36585, true, false, false, false},
        {L"1/1/29", L"0", 47119, true, false, false, false},          // 2029
        {L"1/1/30", L"0", 10959, true, false, false, false},          // 1930
        {L"1/2/2003 14:30", L"0", 37623.604166666664, true, true, false, false},
        {L"14:30", L"0", 0.6041666666666666, false, true, false, false},
        {L"14:30:15", L"0", 0.6043402777777778, false, true, true, false},
        {L"10:30 PM", L"0", 0.9375, false, true, false, true},
        {L"10:30 pm", L"0", 0.9375, false, true, false, true},
        {L"12:00 AM", L"0", 0, false, true, false, true},
        {L"12:30 PM", L"0", 0.5208333333333334, false, true, false, true},
        {L"2:30:15 AM", L"0", (2 * 3600 + 30 * 60 + 15) / 86400.0, false, true, true, true},
    };
    for (const DateCase& c : cases) {
        // The locale is applied afresh for each case, because the order set by the case before
        // would otherwise still hold.
        LocaleSource source;
        source.dateOrder = c.order;
        LocaleSettings::Apply(source);
        FormulaLexer lexer(c.text, kOrigin, false);
        ASSERT_EQ(lexer.NextToken(false), kErrNone) << Narrow(c.text);
        EXPECT_EQ(lexer.kind, kTokenDateTime) << Narrow(c.text);
        // The tolerance is in days, so 1e-9 is less than a tenth of a millisecond, far finer than
        // the one-second step of a literal.
        EXPECT_NEAR(lexer.number, c.serial, 1e-9) << Narrow(c.text);
        EXPECT_EQ(lexer.hasDate, c.hasDate) << Narrow(c.text);
        EXPECT_EQ(lexer.hasTime, c.hasTime) << Narrow(c.text);
        EXPECT_EQ(lexer.hasSeconds, c.hasSeconds) << Narrow(c.text);
        EXPECT_EQ(lexer.hasAmPm, c.hasAmPm) << Narrow(c.text);
        EXPECT_EQ(lexer.NextToken(false), kErrNone);
        EXPECT_EQ(lexer.kind, kTokenEnd) << Narrow(c.text) << " must be one token";
    }
}

// It takes a second separator directly after the second number to make a date. "1/2" is therefore
// a division, and the blank in "1/2 /3" keeps that a division as well. A date takes three parts at
// most, so "2/3/4/5" is the date 2/3/4 divided by 5.
TEST_F(LexerTest, ADivisionIsNoDate) {
    EXPECT_EQ(Kinds(L"1/2"), (std::vector<int32_t>{kTokenNumber, kTokenDivide, kTokenNumber, kTokenEnd}));
    EXPECT_EQ(Kinds(L"2/3/4/5"),
              (std::vector<int32_t>{kTokenDateTime, kTokenDivide, kTokenNumber, kTokenEnd}));
    EXPECT_EQ(Kinds(L"1/2 /3"),
              (std::vector<int32_t>{kTokenNumber, kTokenDivide, kTokenNumber, kTokenDivide, kTokenNumber, kTokenEnd}));
}

// A trailing separator is enough to turn two numbers into a date, with the year taken from the
// clock. The expected serials are built from the same local year, and whole days have no fraction,
// so they can be compared exactly.
TEST_F(LexerTest, ATwoPartDateTakesTheCurrentYear) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    SerialDateTime january2 = 0, february1 = 0;
    ASSERT_TRUE(DateTimeToSerial(now.wYear, 1, 2, 0, 0, 0, &january2, true));
    ASSERT_TRUE(DateTimeToSerial(now.wYear, 2, 1, 0, 0, 0, &february1, true));

    // The second "/" belongs to the date even though no year follows it.
    FormulaLexer lexer(L"1/2/x", kOrigin, false);
    ASSERT_EQ(lexer.NextToken(false), kErrNone);
    EXPECT_EQ(lexer.kind, kTokenDateTime);
    EXPECT_EQ(lexer.number, january2);
    EXPECT_TRUE(lexer.hasDate);
    EXPECT_EQ(lexer.NextToken(false), kErrNone);
    EXPECT_EQ(lexer.kind, kTokenUnknownIdentifier);  // x is not part of the date

    LocaleSource dayFirst;
    dayFirst.dateOrder = L"1";
    LocaleSettings::Apply(dayFirst);
    // With the day first, the same two numbers mean 1 February.
    FormulaLexer other(L"1/2/", kOrigin, false);
    ASSERT_EQ(other.NextToken(false), kErrNone);
    EXPECT_EQ(other.number, february1);
}

// Once a text has the shape of a date or time, a bad part is an error and not a fallback to
// separate tokens. The cases are a missing minute or second, hour 25, 30 February, month 13, PM
// after an hour above 12, and an hour of five digits. The error is placed at the start of the
// literal, not at the bad part.
TEST_F(LexerTest, MalformedDateTimesAreErrors) {
    const wchar_t* texts[] = {L"14:", L"14:30:", L"25:00", L"2/30/2003", L"13/1/2003", L"14:30 PM", L"99999:00"};
    for (const wchar_t* text : texts) {
        FormulaLexer lexer(text, kOrigin, false);
        EXPECT_EQ(lexer.NextToken(false), kErrInvalidDateTime) << Narrow(text);
        EXPECT_EQ(lexer.kind, kTokenEnd);
        EXPECT_EQ(lexer.TokenOffset(), 0);
        ClearError();
    }
}

// A designator must be a whole word. As PMX is not one, 10:30 keeps its morning value 10.5 / 24 =
// 0.4375, where PM would have made it 0.9375.
TEST_F(LexerTest, OtherWordsAfterATimeAreTokensOfTheirOwn) {
    EXPECT_EQ(Kinds(L"10:30 PMX"), (std::vector<int32_t>{kTokenDateTime, kTokenUnknownIdentifier, kTokenEnd}));
    FormulaLexer lexer(L"10:30 PMX", kOrigin, false);
    lexer.NextToken(false);
    EXPECT_FALSE(lexer.hasAmPm);
    EXPECT_NEAR(lexer.number, 10.5 / 24, 1e-12);
}

// With these settings "2003-1-2 14.30" is 2 January 2003 at half past two, the same serial that
// "1/2/2003 14:30" has in the table of literals above.
TEST_F(LexerTest, DateTimesFollowTheRegionalSeparatorsAndDesignators) {
    LocaleSource source;
    source.date = L"-";
    source.dateOrder = L"2";
    source.time = L".";
    source.am = L"";  // a 24-hour locale without designators
    source.pm = L"";
    LocaleSettings::Apply(source);

    FormulaLexer lexer(L"2003-1-2 14.30", kOrigin, false);
    ASSERT_EQ(lexer.NextToken(false), kErrNone);
    EXPECT_EQ(lexer.kind, kTokenDateTime);
    EXPECT_NEAR(lexer.number, 37623.604166666664, 1e-9);
    EXPECT_FALSE(lexer.hasAmPm);

    // An empty designator matches no word, not even an empty one.
    FormulaLexer time(L"9.15", kOrigin, false);
    ASSERT_EQ(time.NextToken(false), kErrNone);
    EXPECT_FALSE(time.hasAmPm);
    EXPECT_NEAR(time.number, 9.25 / 24, 1e-12);
    EXPECT_EQ(Kinds(L"1/2"), (std::vector<int32_t>{kTokenNumber, kTokenDivide, kTokenNumber, kTokenEnd}));
}

// --- Strings --------------------------------------------------------------------------------

TEST_F(LexerTest, StringLiterals) {
    // A doubled quote inside a string stands for one quote. In the text of four quotes the outer
    // two delimit the string and the inner two give its single character.
    struct Case {
        const wchar_t* text;
        const wchar_t* value;
    } cases[] = {
        {L"\"abc\"", L"abc"}, {L"\"a\"\"b\"", L"a\"b"}, {L"\"\"", L""}, {L"\"\"\"\"", L"\""}, {L"\" x \"", L" x "},
    };
    for (const Case& c : cases) {
        FormulaLexer lexer(c.text, kOrigin, false);
        ASSERT_EQ(lexer.NextToken(false), kErrNone) << Narrow(c.text);
        EXPECT_EQ(lexer.kind, kTokenString);
        EXPECT_EQ(std::wstring(lexer.text), c.value);
        // The length leaves out the terminator, although the text is terminated as well.
        EXPECT_EQ(lexer.textLength, static_cast<int32_t>(std::wcslen(c.value)));
        EXPECT_EQ(lexer.NextToken(false), kErrNone);
        EXPECT_EQ(lexer.kind, kTokenEnd) << Narrow(c.text);
    }
    EXPECT_EQ(Kinds(L"\"abc"), (std::vector<int32_t>{-kErrUnterminatedString}));
    // The last two quotes are read as a doubled quote, so this string is still open when the text
    // ends.
    EXPECT_EQ(Kinds(L"\"abc\"\""), (std::vector<int32_t>{-kErrUnterminatedString}));
}

TEST_F(LexerTest, AStringLongerThanTheBufferIsAnError) {
    // The longest string that fits.
    std::wstring fits = L"\"" + std::wstring(kLexerTextCapacity - 1, L'x') + L"\"";
    FormulaLexer lexer(fits.c_str(), kOrigin, false);
    ASSERT_EQ(lexer.NextToken(false), kErrNone);
    EXPECT_EQ(lexer.kind, kTokenString);
    EXPECT_EQ(lexer.textLength, kLexerTextCapacity - 1);
    EXPECT_EQ(lexer.text[kLexerTextCapacity - 1], L'\0');

    // One more character, and a much longer text, end in error 22; the
    // fields after the buffer are untouched.
    for (size_t length : {static_cast<size_t>(kLexerTextCapacity), static_cast<size_t>(10000)}) {
        std::wstring tooLong = L"\"" + std::wstring(length, L'y') + L"\"";
        FormulaLexer big(tooLong.c_str(), kOrigin, false);
        EXPECT_EQ(big.NextToken(false), kErrFormulaTooComplex);
        EXPECT_EQ(big.kind, kTokenEnd);
        EXPECT_EQ(big.book, 0);
        EXPECT_EQ(big.firstSheet, 0);
        EXPECT_EQ(big.copiedIdentifier, nullptr);
        ClearError();
    }
    // A doubled quote counts as one character of the buffer.
    std::wstring doubled = L"\"" + std::wstring(kLexerTextCapacity - 2, L'z') + L"\"\"\"";
    FormulaLexer quotes(doubled.c_str(), kOrigin, false);
    ASSERT_EQ(quotes.NextToken(false), kErrNone);
    EXPECT_EQ(quotes.textLength, kLexerTextCapacity - 1);
    EXPECT_EQ(quotes.text[kLexerTextCapacity - 2], L'"');
}

// --- Error literals ---------------------------------------------------------------------

TEST_F(LexerTest, EveryShownErrorValueLexesBack) {
    const int32_t codes[] = {kCellErrorNull, kCellErrorDiv0, kCellErrorValue, kCellErrorRef,
                             kCellErrorName, kCellErrorNum,  kCellErrorNA};
    for (int32_t code : codes) {
        wchar_t shown[32];
        CellErrorText(code, shown, 32);
        FormulaLexer lexer(shown, kOrigin, false);
        ASSERT_EQ(lexer.NextToken(false), kErrNone) << Narrow(shown);
        EXPECT_EQ(lexer.kind, kTokenError) << Narrow(shown);
        EXPECT_EQ(lexer.integer, code) << Narrow(shown);
        EXPECT_EQ(lexer.NextToken(false), kErrNone);
        EXPECT_EQ(lexer.kind, kTokenEnd);
    }
}

// The word after "!!" has to match in full, so NAX is refused and not read as NA followed by X. A
// bare "!!" is refused too, although a single "!" is a token of its own.
TEST_F(LexerTest, ErrorLiteralsIgnoreCaseAndRejectOtherWords) {
    FormulaLexer lexer(L"!!na", kOrigin, false);
    ASSERT_EQ(lexer.NextToken(false), kErrNone);
    EXPECT_EQ(lexer.integer, kCellErrorNA);
    FormulaLexer div(L"!!DIV0", kOrigin, false);
    ASSERT_EQ(div.NextToken(false), kErrNone);
    EXPECT_EQ(div.integer, kCellErrorDiv0);

    EXPECT_EQ(Kinds(L"!!Foo"), (std::vector<int32_t>{-kErrUnexpectedChar}));
    EXPECT_EQ(Kinds(L"!!"), (std::vector<int32_t>{-kErrUnexpectedChar}));
    EXPECT_EQ(Kinds(L"!!NAX"), (std::vector<int32_t>{-kErrUnexpectedChar}));
}

// --- References ----------------------------------------------------------------------------

TEST_F(LexerTest, CellReferencesAreEncodedRelativeToThePosition) {
    const CellPosition at{5, 3, 0};  // row 6, column D
    struct Case {
        const wchar_t* text;
        uint16_t row;
        // Carries the relative flags of both the row and the column above the low byte, which is
        // why "$A1" has a flag here although its column is absolute.
        uint16_t column;
    } cases[] = {
        {L"$A$1", 0, 0},
        {L"$IV$65536", 65535, 255},
        {L"A1", static_cast<uint16_t>(0 - 5), static_cast<uint16_t>(kRowRelative | kColumnRelative | ((0 - 3) & 0xFF))},
        {L"$A1", static_cast<uint16_t>(0 - 5), static_cast<uint16_t>(kRowRelative | 0)},
        {L"a$1", 0, static_cast<uint16_t>(kColumnRelative | ((0 - 3) & 0xFF))},
        {L"E7", 1, static_cast<uint16_t>(kRowRelative | kColumnRelative | 1)},
    };
    for (const Case& c : cases) {
        FormulaLexer lexer(c.text, at, false);
        ASSERT_EQ(lexer.NextToken(false), kErrNone) << Narrow(c.text);
        EXPECT_EQ(lexer.kind, kTokenCellRef) << Narrow(c.text);
        EXPECT_EQ(lexer.cell.row, c.row) << Narrow(c.text);
        EXPECT_EQ(lexer.cell.column, c.column) << Narrow(c.text);
    }
    // Resolved from where it was written, a relative reference is the cell named.
    FormulaLexer lexer(L"IV65536", at, false);
    ASSERT_EQ(lexer.NextToken(false), kErrNone);
    // Resolved in a copy, since ResolveRelative changes the reference in place. The stored
    // distances are 65530 and 252; adding 5 and 3 gives back 65535 and 255.
    CellRef resolved = lexer.cell;
    resolved.ResolveRelative(at.row, at.column);
    EXPECT_EQ(resolved.row, 65535);
    EXPECT_EQ(resolved.column, 255);
}

// The separators ":", ".." and ":." all produce the same range token. The corners are not sorted:
// "$B$2:$A$1" keeps row 1, column 1 as its first corner, so code that uses a range from the lexer
// cannot assume first <= last.
TEST_F(LexerTest, RangesKeepTheirCornersAsWritten) {
    CellRange ranges[3];
    const wchar_t* texts[] = {L"$A$1:$B$2", L"$A$1..$B$2", L"$A$1:.$B$2"};
    for (int i = 0; i < 3; ++i) {
        FormulaLexer lexer(texts[i], kOrigin, false);
        ASSERT_EQ(lexer.NextToken(false), kErrNone) << Narrow(texts[i]);
        EXPECT_EQ(lexer.kind, kTokenRangeRef) << Narrow(texts[i]);
        EXPECT_EQ(lexer.NextToken(false), kErrNone);
        EXPECT_EQ(lexer.kind, kTokenEnd) << Narrow(texts[i]);
        ranges[i] = lexer.range;
    }
    EXPECT_TRUE(ranges[0].Equals(CellRange{0, 0, 1, 1}));
    EXPECT_TRUE(ranges[1].Equals(ranges[0]));
    EXPECT_TRUE(ranges[2].Equals(ranges[0]));

    FormulaLexer reversed(L"$B$2:$A$1", kOrigin, false);
    ASSERT_EQ(reversed.NextToken(false), kErrNone);
    EXPECT_TRUE(reversed.range.Equals(CellRange{1, 1, 0, 0}));

    // Each corner part has its own relative flag.
    const CellPosition at{2, 2, 0};
    // From row 2, column 2, "A$1" has the absolute row 0 and a column distance of -2, kept as 254.
    // "$B2" has a row distance of -1, kept as 65535, and the absolute column 1.
    FormulaLexer mixed(L"A$1:$B2", at, false);
    ASSERT_EQ(mixed.NextToken(false), kErrNone);
    EXPECT_EQ(mixed.range.firstRow, 0);
    // The casts compare the stored bits as unsigned 16-bit values, flags included.
    EXPECT_EQ(static_cast<uint16_t>(mixed.range.firstCol), kColumnRelative | ((0 - 2) & 0xFF));
    EXPECT_EQ(mixed.range.lastRow, static_cast<uint16_t>(1 - 2));
    EXPECT_EQ(static_cast<uint16_t>(mixed.range.lastCol), kRowRelative | 1);
}

// The limits are column IV and row 65536, so IW and 65537 are the first values beyond them, and
// rows start at 1. A "$" commits the lexer to a reference, so what follows it can fail but cannot
// turn into a name. The very long column and row check that an overlong part is refused instead of
// wrapping round to a valid one.
TEST_F(LexerTest, BadReferencesHaveTheirCodes) {
    struct Case {
        const wchar_t* text;
        ErrorCode error;
    } cases[] = {
        {L"$IW1", kErrInvalidColumnName}, {L"IW1", kErrInvalidColumnName},
        {L"$A0", kErrRowExpected},        {L"A0", kErrRowExpected},
        {L"$A65537", kErrRowTooBig},      {L"A65537", kErrRowTooBig},
        {L"$1", kErrExpectedColumnName},  {L"$A", kErrRowExpected},
        {L"$A1:", kErrExpectedColumnName}, {L"$A1:$B", kErrRowExpected},
        {L"$ABCDEFGHIJKLMNOPQRSTUVWXYZ1", kErrInvalidColumnName},
        {L"$A99999999999999999999", kErrRowTooBig},
    };
    for (const Case& c : cases) {
        FormulaLexer lexer(c.text, kOrigin, false);
        EXPECT_EQ(lexer.NextToken(false), c.error) << Narrow(c.text);
        EXPECT_EQ(lexer.kind, kTokenEnd) << Narrow(c.text);
        EXPECT_EQ(lexer.TokenOffset(), 0);
        ClearError();
    }
}

TEST_F(LexerTest, WordsWithDigitsAreNamesUnlessShapedLikeCells) {
    // Only one or two letters before the digits make a cell name; longer
    // words are names, so that a task variable such as Tax2023 can be declared.
    EXPECT_EQ(Kinds(L"Tax2023"), (std::vector<int32_t>{kTokenUnknownIdentifier, kTokenEnd}));
    // IW is beyond the last column, but without digits it is a plain word and no error.
    EXPECT_EQ(Kinds(L"IW"), (std::vector<int32_t>{kTokenUnknownIdentifier, kTokenEnd}));
    // The cell name ends after its digits, and the rest starts a new token.
    EXPECT_EQ(Kinds(L"A1B"), (std::vector<int32_t>{kTokenCellRef, kTokenUnknownIdentifier, kTokenEnd}));
    // A built-in whose name looks like a bad cell is still the built-in.
    FormulaLexer lexer(L"Log10", kOrigin, false);
    ASSERT_EQ(lexer.NextToken(false), kErrNone);
    EXPECT_EQ(lexer.kind, kTokenIdentifier);
    EXPECT_EQ(lexer.index, FindBuiltinByName(L"Log10"));
}

// --- Identifiers and keywords -------------------------------------------------------------

TEST_F(LexerTest, IdentifiersAreLookedUpInOrder) {
    struct Case {
        const wchar_t* text;
        int32_t kind;
        int identifierKind;  // -1: not an identifier
        int32_t index;
    } cases[] = {
        {L"sum", kTokenIdentifier, kIdentifierBuiltin, kBuiltinSum},
        {L"SUM", kTokenIdentifier, kIdentifierBuiltin, kBuiltinSum},
        {L"if", kTokenIdentifier, kIdentifierBuiltin, kBuiltinIf},  // the built-in comes first
        {L"taxrate", kTokenIdentifier, kIdentifierDefinedName, 0},
        {L"Total", kTokenIdentifier, kIdentifierDefinedName, 1},
        {L"COUNTER", kTokenIdentifier, kIdentifierTaskVariable, 0},
        {L"mytask", kTokenIdentifier, kIdentifierTask, 0},
        {L"Foo", kTokenUnknownIdentifier, -1, 0},
        {L"_x1", kTokenUnknownIdentifier, -1, 0},
    };
    for (const Case& c : cases) {
        FormulaLexer lexer(c.text, kOrigin, false);
        ASSERT_EQ(lexer.NextToken(false), kErrNone) << Narrow(c.text);
        EXPECT_EQ(lexer.kind, c.kind) << Narrow(c.text);
        // For an unknown identifier the kind and the index are not compared, as they carry no
        // meaning then.
        if (c.identifierKind >= 0) {
            EXPECT_EQ(lexer.identifierKind, c.identifierKind) << Narrow(c.text);
            EXPECT_EQ(lexer.index, c.index) << Narrow(c.text);
        }
    }
}

// Both words are put into the list of defined names, where the hook would find them, yet the
// built-in and the keyword still win.
TEST_F(LexerTest, AWorkbookNameDoesNotHideABuiltinOrKeyword) {
    g_book.names.push_back(L"Sum");
    g_book.names.push_back(L"then");
    FormulaLexer sum(L"Sum", kOrigin, false);
    sum.NextToken(false);
    EXPECT_EQ(sum.identifierKind, kIdentifierBuiltin);
    FormulaLexer then(L"then", kOrigin, false);
    then.NextToken(false);
    EXPECT_EQ(then.kind, kTokenThen);
}

// Lexed in task mode, but the keywords are not limited to it: the test before this one gets
// kTokenThen from a formula.
TEST_F(LexerTest, TheTaskKeywords) {
    struct Case {
        const wchar_t* text;
        int32_t kind;
    } cases[] = {
        {L"THEN", kTokenThen}, {L"else", kTokenElse},   {L"End", kTokenEndKeyword}, {L"while", kTokenWhile},
        {L"do", kTokenDo},     {L"elsif", kTokenElsif}, {L"for", kTokenFor},        {L"to", kTokenTo},
        {L"Step", kTokenStep},
    };
    for (const Case& c : cases) {
        FormulaLexer lexer(c.text, kOrigin, true);
        ASSERT_EQ(lexer.NextToken(true), kErrNone) << Narrow(c.text);
        EXPECT_EQ(lexer.kind, c.kind) << Narrow(c.text);
    }
    // kTokenIf is never produced by lexing: the word is the built-in If.
    EXPECT_EQ(kTokenIf, 28);
}

// What follows the word decides. With an open parenthesis next, even after a blank, TRUE is the
// built-in function; otherwise it is a logical constant with 1 or 0 in integer. The parenthesis is
// looked at but not consumed, and comes out as the next token.
TEST_F(LexerTest, LogicalsAndTheTrueAndFalseFunctions) {
    FormulaLexer t(L"TRUE", kOrigin, false);
    ASSERT_EQ(t.NextToken(false), kErrNone);
    EXPECT_EQ(t.kind, kTokenLogical);
    EXPECT_EQ(t.integer, 1);
    FormulaLexer f(L"false", kOrigin, false);
    ASSERT_EQ(f.NextToken(false), kErrNone);
    EXPECT_EQ(f.kind, kTokenLogical);
    EXPECT_EQ(f.integer, 0);

    struct Case {
        const wchar_t* text;
        const wchar_t* name;
    } calls[] = {{L"True()", L"True"}, {L"FALSE()", L"False"}, {L"true ()", L"True"}};
    for (const Case& c : calls) {
        FormulaLexer lexer(c.text, kOrigin, false);
        ASSERT_EQ(lexer.NextToken(false), kErrNone) << Narrow(c.text);
        EXPECT_EQ(lexer.kind, kTokenIdentifier) << Narrow(c.text);
        EXPECT_EQ(lexer.identifierKind, kIdentifierBuiltin);
        EXPECT_EQ(lexer.index, FindBuiltinByName(c.name));
        EXPECT_EQ(lexer.NextToken(false), kErrNone);
        EXPECT_EQ(lexer.kind, kTokenOpenParen);
    }
    EXPECT_EQ(Kinds(L"TRUE+1"), (std::vector<int32_t>{kTokenLogical, kTokenPlus, kTokenNumber, kTokenEnd}));
}

// A caller that needs the spelling of an unknown word sets copyRequest before reading it. The
// request holds for one token, whatever that token turns out to be, so it must be set again each
// time.
TEST_F(LexerTest, TheCopyOfAnUnknownIdentifierIsMadeOnlyWhenAsked) {
    FormulaLexer lexer(L"Foo Bar Sum", kOrigin, true);
    ASSERT_EQ(lexer.NextToken(true), kErrNone);
    EXPECT_EQ(lexer.copiedIdentifier, nullptr);

    lexer.copyRequest = true;
    ASSERT_EQ(lexer.NextToken(true), kErrNone);
    EXPECT_FALSE(lexer.copyRequest);  // cleared after every token
    ASSERT_NE(lexer.copiedIdentifier, nullptr);
    EXPECT_EQ(std::wstring(lexer.copiedIdentifier), L"Bar");
    // Taking the copy passes ownership to the caller, who frees it with WorkbookFree, and leaves
    // the lexer's pointer null.
    wchar_t* taken = lexer.TakeCopiedIdentifier();
    EXPECT_EQ(lexer.copiedIdentifier, nullptr);
    WorkbookFree(taken);

    lexer.copyRequest = true;
    ASSERT_EQ(lexer.NextToken(true), kErrNone);  // a built-in is not copied
    EXPECT_EQ(lexer.copiedIdentifier, nullptr);
}

// The failure is switched on after the lexer is built, so it hits the copy. The token is then lost
// as a whole: the kind is kTokenEnd and no pointer is left behind.
TEST_F(LexerTest, TheCopyFailsWithOutOfMemory) {
    FormulaLexer lexer(L"Foo", kOrigin, true);
    lexer.copyRequest = true;
    SetAllocationFailure(0);
    EXPECT_EQ(lexer.NextToken(true), kErrOutOfMemory);
    SetAllocationFailure(-1);
    EXPECT_EQ(lexer.kind, kTokenEnd);
    EXPECT_EQ(lexer.copiedIdentifier, nullptr);
}

// Goes back to the start of the token just read, not to the one before it: after "=" at offset 2
// the next call reads "=" again.
TEST_F(LexerTest, RewindGivesTheSameTokenAgain) {
    FormulaLexer lexer(L"x = 1", kOrigin, true);
    ASSERT_EQ(lexer.NextToken(true), kErrNone);
    ASSERT_EQ(lexer.NextToken(true), kErrNone);
    EXPECT_EQ(lexer.kind, kTokenEqual);
    lexer.RewindToTokenStart();
    ASSERT_EQ(lexer.NextToken(true), kErrNone);
    EXPECT_EQ(lexer.kind, kTokenEqual);
    EXPECT_EQ(lexer.TokenOffset(), 2);
}

// Letters outside ASCII count as part of a name. The terminator does not, which lets a scan over
// identifier characters stop at the end of the text without a separate check.
TEST_F(LexerTest, IdentifierCharacters) {
    for (wchar_t c : {L'a', L'Z', L'0', L'9', L'_', L'\u00e9'}) EXPECT_TRUE(IsIdentifierChar(c)) << int(c);
    for (wchar_t c : {L' ', L'.', L'$', L'!', L'\'', L'[', L'\0'}) EXPECT_FALSE(IsIdentifierChar(c)) << int(c);
}

// --- Comments in task texts ---------------------------------------------------------------

TEST_F(LexerTest, TaskCommentsRunToTheEndOfTheLine) {
    EXPECT_EQ(Kinds(L"x = 1 ' the rest is a comment = 2", true, true),
              (std::vector<int32_t>{kTokenUnknownIdentifier, kTokenEqual, kTokenNumber, kTokenEnd}));
    EXPECT_EQ(Kinds(L"' one\r\n  ' two\nFoo", true, true),
              (std::vector<int32_t>{kTokenUnknownIdentifier, kTokenEnd}));
    EXPECT_EQ(Kinds(L"1 'c1\r\n+ 2", true, true),
              (std::vector<int32_t>{kTokenNumber, kTokenPlus, kTokenNumber, kTokenEnd}));
    // Without the request, or in a formula, "'" opens a quoted sheet name.
    EXPECT_EQ(Kinds(L"'My Sheet'", true, false), (std::vector<int32_t>{kTokenIdentifier, kTokenEnd}));
    // The request to skip comments has no effect outside task mode, so the quote is taken as the
    // start of a sheet name.
    EXPECT_EQ(Kinds(L"1 ' c", false, true), (std::vector<int32_t>{kTokenNumber, -kErrSheetNameExpected}));
}

// --- Sheet and book prefixes --------------------------------------------------------------

struct PrefixCase {
    // Expected values for a prefix without a book part. The sheet numbers are zero-based.
    const wchar_t* text;
    uint8_t book, first, last;
    // Does not count the "!", which is a token of its own: "Sheet1!A1" gives 6, and "'My
    // Sheet'!A1" gives 10 with its quotes.
    int32_t length;  // characters the prefix takes
};

TEST_F(LexerTest, SheetPrefixes) {
    const PrefixCase cases[] = {
        {L"Sheet1!A1", 0, 0, 0, 6},
        {L"sheet2!A1", 0, 1, 1, 6},
        {L"Sheet1:Sheet3!A1", 0, 0, 2, 13},
        {L"Sheet3:Sheet1!A1", 0, 0, 2, 13},  // swapped into order
        {L"'My Sheet'!A1", 0, 3, 3, 10},
        {L"'Sheet2:My Sheet'!B2", 0, 1, 3, 17},
    };
    for (const PrefixCase& c : cases) {
        FormulaLexer lexer(c.text, kOrigin, false);
        ASSERT_EQ(lexer.NextToken(false), kErrNone) << Narrow(c.text);
        EXPECT_EQ(lexer.kind, kTokenIdentifier) << Narrow(c.text);
        EXPECT_EQ(lexer.identifierKind, kIdentifierSheetPrefix) << Narrow(c.text);
        EXPECT_EQ(lexer.book, c.book) << Narrow(c.text);
        EXPECT_EQ(lexer.firstSheet, c.first) << Narrow(c.text);
        EXPECT_EQ(lexer.lastSheet, c.last) << Narrow(c.text);
        // The cursor has to stop right before the "!", or the two tokens checked next would not
        // come out.
        EXPECT_EQ(lexer.cursor - lexer.source, c.length) << Narrow(c.text);
        ASSERT_EQ(lexer.NextToken(false), kErrNone);
        EXPECT_EQ(lexer.kind, kTokenBang);
        ASSERT_EQ(lexer.NextToken(false), kErrNone);
        EXPECT_EQ(lexer.kind, kTokenCellRef);
    }
    // Prefixes without brackets must not create links to other books.
    EXPECT_TRUE(g_book.books.empty());
}

// The book number comes from the file and folder, and the sheet numbers are relative to that book.
// "Data" is sheet 0 of book 1, and Q1 and Q4 become sheets 0 and 1 of book 2, numbered as they are
// added and not by what lies between them.
TEST_F(LexerTest, BookPrefixesFindOrAddTheLinkedBook) {
    FormulaLexer plain(L"[Book.vlm]Data!A1", kOrigin, false);
    ASSERT_EQ(plain.NextToken(false), kErrNone);
    EXPECT_EQ(plain.identifierKind, kIdentifierSheetPrefix);
    EXPECT_EQ(plain.book, 1);
    EXPECT_EQ(plain.firstSheet, 0);
    ASSERT_EQ(g_book.books.size(), 1u);
    EXPECT_EQ(g_book.books[0].folder, L"");
    EXPECT_EQ(g_book.books[0].file, L"Book.vlm");
    EXPECT_EQ(g_book.books[0].sheets, (std::vector<std::wstring>{L"Data"}));

    // Inside the quotes the part before "[" is the folder, the part in brackets the file, and the
    // rest a sheet or a span of sheets.
    FormulaLexer quoted(L"'C:\\My files\\[Other.xls]Q1:Q4'!A1", kOrigin, false);
    ASSERT_EQ(quoted.NextToken(false), kErrNone);
    EXPECT_EQ(quoted.book, 2);
    EXPECT_EQ(quoted.firstSheet, 0);
    EXPECT_EQ(quoted.lastSheet, 1);
    ASSERT_EQ(g_book.books.size(), 2u);
    EXPECT_EQ(g_book.books[1].folder, L"C:\\My files\\");
    EXPECT_EQ(g_book.books[1].file, L"Other.xls");
    ASSERT_EQ(quoted.NextToken(false), kErrNone);
    EXPECT_EQ(quoted.kind, kTokenBang);

    // The same book and sheet again are found, not added.
    FormulaLexer again(L"[book.VLM]data!B2", kOrigin, false);
    ASSERT_EQ(again.NextToken(false), kErrNone);
    EXPECT_EQ(again.book, 1);
    EXPECT_EQ(again.firstSheet, 0);
    EXPECT_EQ(g_book.books.size(), 2u);
    EXPECT_EQ(g_book.books[0].sheets.size(), 1u);
}

// A complete prefix with an unknown or empty sheet name gets kErrSheetNameExpected, as does a
// known sheet followed by ":" with no second sheet. Both names of a span must exist. Errors are
// placed at the start of the prefix.
TEST_F(LexerTest, BadSheetPrefixes) {
    struct Case {
        const wchar_t* text;
        ErrorCode error;
    } cases[] = {
        {L"'Nope'!A1", kErrSheetNameExpected},
        {L"''!A1", kErrSheetNameExpected},
        {L"'Sheet1:Nope'!A1", kErrSheetNameExpected},
        {L"Sheet1:!A1", kErrSheetNameExpected},
        {L"'My Sheet", kErrUnexpectedChar},  // no closing quote
        {L"[Book.vlm", kErrUnexpectedChar},  // no "]"
        {L"'", kErrSheetNameExpected},
        {L"[", kErrUnexpectedChar},
    };
    for (const Case& c : cases) {
        FormulaLexer lexer(c.text, kOrigin, false);
        EXPECT_EQ(lexer.NextToken(false), c.error) << Narrow(c.text);
        EXPECT_EQ(lexer.kind, kTokenEnd);
        EXPECT_EQ(lexer.TokenOffset(), 0);
        ClearError();
    }
    // An unquoted word that names no sheet is an unknown name.
    EXPECT_EQ(Kinds(L"Nope!A1"),
              (std::vector<int32_t>{kTokenUnknownIdentifier, kTokenBang, kTokenCellRef, kTokenEnd}));
}

// With empty hooks the lexer must still work. A plain word becomes an unknown identifier, while a
// quoted or bracketed prefix, which can be nothing else, is an error.
TEST_F(LexerTest, WithoutAWorkbookNothingButBuiltinsIsFound) {
    g_formulaNameHooks = FormulaNameHooks{};
    EXPECT_EQ(Kinds(L"TaxRate"), (std::vector<int32_t>{kTokenUnknownIdentifier, kTokenEnd}));
    EXPECT_EQ(Kinds(L"Sheet1"), (std::vector<int32_t>{kTokenUnknownIdentifier, kTokenEnd}));
    EXPECT_EQ(Kinds(L"'Sheet1'!A1"), (std::vector<int32_t>{-kErrSheetNameExpected}));
    EXPECT_EQ(Kinds(L"[B.vlm]S!A1"), (std::vector<int32_t>{-kErrSheetNameExpected}));
    EXPECT_EQ(Kinds(L"Sum"), (std::vector<int32_t>{kTokenIdentifier, kTokenEnd}));
}

// Lexing in value mode must have no side effects on the workbook, since asking for a linked book
// would add it. Not even the built-in Sum is recognised, but logical constants still are.
TEST_F(LexerTest, ValueModeLooksNothingUpAndAddsNoLink) {
    const wchar_t* texts[] = {L"[Book.vlm]Data", L"'Sheet1'", L"Sheet1", L"TaxRate", L"Sum"};
    for (const wchar_t* text : texts) {
        FormulaLexer lexer(text, kOrigin, false);
        lexer.valueMode = true;
        // The result is ignored because some of these texts may end in an error; what counts is
        // that no identifier comes out and no book is asked for.
        lexer.NextToken(false);
        EXPECT_NE(lexer.kind, kTokenIdentifier) << Narrow(text);
        ClearError();
    }
    EXPECT_EQ(g_book.bookCalls, 0);
    FormulaLexer logical(L"true", kOrigin, false);
    logical.valueMode = true;
    ASSERT_EQ(logical.NextToken(false), kErrNone);
    EXPECT_EQ(logical.kind, kTokenLogical);
}

TEST_F(LexerTest, ReadsSheetPrefixesForReferenceTexts) {
    // Starting from 9 shows that the outputs were really written, as the expected values include
    // zeros.
    uint8_t book = 9, first = 9, last = 9;
    EXPECT_EQ(ReadSheetPrefixText(L"Sheet1:Sheet3!B2", book, first, last), 13);
    EXPECT_EQ(book, 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 2);
    // A result of 0 means that the text has no sheet prefix. Sum is followed by "!" but is a
    // built-in and not a sheet, so it does not count.
    EXPECT_EQ(ReadSheetPrefixText(L"Sum!B2", book, first, last), 0);
    EXPECT_EQ(ReadSheetPrefixText(L"B2", book, first, last), 0);

    // From here on ParseReferenceText reads sheet prefixes through the lexer's function, so both
    // follow the same rules. TearDown removes the hook again.
    g_referenceParseHooks.readSheetPrefix = ReadSheetPrefixText;
    SheetRef ref{};
    ASSERT_TRUE(ParseReferenceText(L"'My Sheet'!$B$3:C4", ref, nullptr));
    EXPECT_EQ(ref.book, 0);
    EXPECT_EQ(ref.firstSheet, 3);
    EXPECT_EQ(ref.lastSheet, 3);
    // No position was given, so the relative corner C4 comes out as plain row 3, column 2, just as
    // an absolute one would.
    EXPECT_TRUE(ref.range.Equals(CellRange{2, 1, 3, 2}));
    ASSERT_TRUE(ParseReferenceText(L"[Book.vlm]Data!A1", ref, nullptr));
    EXPECT_EQ(ref.book, 1);
}

}  // namespace
