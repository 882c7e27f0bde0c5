// Find, Replace and Go to without their dialogs: where the search goes and
// where it stops, what it compares, what a replacement makes of a cell's
// text, and where Go to lands.
#include <string>
#include <vector>

#include "commands_fixture.h"
#include "actions/undo_history.h"
#include "commands/search.h"
#include "fileio/excel_reader.h"
#include "model/cell_input.h"
#include "model/error_state.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/app.h"

namespace {

// Runs Find, Replace and Go to on the fixture's workbook, with the settings in g_searchOptions
// where the dialogs would put them. Find stores the text and takes the search range from the
// selection, so a selection of several cells has to be made before it. SearchNext then moves the
// active cell to each hit, and Hits collects these cells. Replace gets its answers from the
// scripted Answer function. The settings are shared by the whole program, so they are reset before
// and after each test, and most tests clear the error that ends a search before they go on.
class SearchTest : public CommandsTest {
protected:
    void SetUp() override {
        CommandsTest::SetUp();
        g_searchOptions = SearchOptions{};
    }
    void TearDown() override {
        CommandsTest::TearDown();
        g_searchOptions = SearchOptions{};
    }

    // The text as typed into the cell (through the undo history).
    void Enter(const char* cell, const wchar_t* text) {
        const CellRef ref = Ref(cell);
        EnterAt(ref.column, ref.row, text);
    }
    // Turns a text such as "B2" into a position counted from 0: row 1, column 1. CellRef takes the
    // row first, whereas the application's calls here take the column first. A text that can't be
    // parsed fails the test and yields A1, from the zeroed range.
    static CellRef Ref(const char* cell) {
        CellRange range{};
        EXPECT_TRUE(ParseRangeText(cell, range));
        return CellRef{range.firstRow, static_cast<uint16_t>(range.firstCol)};
    }
    static bool ParseRangeText(const char* text, CellRange& range) {
        SheetRef ref{};
        // Widens character by character, which is enough for the plain ASCII references used here.
        const std::wstring wide(text, text + std::char_traits<char>::length(text));
        if (!ParseReferenceText(wide.c_str(), ref, nullptr)) return false;
        range = ref.range;
        return true;
    }
    void Activate(const char* cell) {
        const CellRef ref = Ref(cell);
        // Moving without extending leaves a selection of one cell, which makes Find search the
        // sheet and not a block.
        g_app.MoveActiveCell(ref.column, ref.row, kExtendNone, false);
    }
    std::string ActiveCell() const {
        wchar_t text[16];
        CellRef{sheet_->selection.activeRow, sheet_->selection.activeColumn}.ToText(text, 16, false);
        return Narrow(text);
    }
    // Gives what the user would see when editing the cell, so a formula comes back as "=A1*5" and
    // not as its result.
    std::wstring Source(const char* cell) const {
        const CellRef ref = Ref(cell);
        Cell value;
        book_->activeSheet->GetCell(ref.column, ref.row, value);
        wchar_t text[kReplaceTextLimit + 1];
        CellValue::ToEditText(value.value, text, kReplaceTextLimit + 1);
        return text;
    }
    void Find(const wchar_t* text) {
        // wcsncpy fills the rest of its count with zeros, so a short text leaves nothing behind
        // from a longer one before it. The last place isn't written and keeps its zero from the
        // reset.
        std::wcsncpy(g_searchOptions.findText, text, kSearchTextCapacity - 1);
        SetSearchRangeFromSelection();
    }
    // Every hit of one Find command, the first search first, until the
    // search finds nothing.
    std::vector<std::string> Hits(int limit = 10) {
        // With two or more matching cells the search goes round without end, so the limit is what
        // stops the loop. Only the first pass sends true, which lets the active cell itself be a
        // hit.
        std::vector<std::string> hits;
        for (bool first = true; hits.size() < static_cast<size_t>(limit); first = false) {
            if (!SearchNext(first, g_searchOptions.wildcards != 0, false)) break;
            hits.push_back(ActiveCell());
        }
        return hits;
    }
};

using Cells = std::vector<std::string>;

TEST_F(SearchTest, FindBeginsAtTheActiveCellAndWrapsToTheRangeStart) {
    Enter("A1", L"apple");
    Activate("A1");
    Find(L"app");
    // The active cell is looked at first; the next search goes round the
    // sheet and stops when it is back there.
    EXPECT_EQ(Hits(), (Cells{"A1"}));
    // Running out of hits is reported as an error and not just by the return value, so a test that
    // expects it clears it afterwards.
    EXPECT_EQ(g_errorState.code, kErrNoMatchingData);
    ClearError();

    Enter("C1", L"pineapple");
    Enter("B3", L"pear");
    Enter("A5", L"apples");
    Activate("A1");
    // Each Next goes on from the cell found last, round and round.
    EXPECT_EQ(Hits(4), (Cells{"A1", "C1", "A5", "A1"}));
    // From an empty active cell the search starts after it.
    Activate("B2");
    EXPECT_EQ(Hits(3), (Cells{"A5", "A1", "C1"}));
    // By columns the order is column after column.
    g_searchOptions.byColumns = 1;
    Activate("A1");
    EXPECT_EQ(Hits(3), (Cells{"A1", "A5", "C1"}));
    Activate("B2");
    // After B2, the rest of column B has no match, so C1 comes next, and then column A from its
    // top.
    EXPECT_EQ(Hits(3), (Cells{"C1", "A1", "A5"}));
    // Each call of Hits above ended at its limit and not at a failed search, so no error is left.
    EXPECT_FALSE(ErrorPending());
}

TEST_F(SearchTest, FindInsideAMultiCellSelectionOnly) {
    Enter("A1", L"apple");
    Enter("B2", L"apple");
    Enter("D4", L"apple");
    g_app.MoveActiveCell(1, 1, kExtendNone, false);
    // Extends from B2, where the previous call put the active cell, to C3. A1 and D4 hold the same
    // text but lie outside the block.
    g_app.MoveActiveCell(2, 2, kExtendFromActive, false);  // B2:C3
    Find(L"apple");
    EXPECT_EQ(Hits(), (Cells{"B2"}));
    ClearError();
}

TEST_F(SearchTest, OptionsDecideWhatMatches) {
    // One cell text and one search text, with the three options that decide whether they match.
    struct Case {
        const char* name;
        const wchar_t* cellText;
        const wchar_t* find;
        int32_t entire, caseSensitive, wildcards;
        bool hit;
    };
    const Case cases[] = {
        {"contains ignoring case", L"XAbCx", L"abc", 0, 0, 0, true},
        {"case sensitive differs", L"APPLE", L"apple", 0, 1, 0, false},
        {"case sensitive equal", L"apple pie", L"apple", 0, 1, 0, true},
        {"entire cell equal ignoring case", L"Apple", L"apple", 1, 0, 0, true},
        {"entire cell longer", L"apples", L"apple", 1, 0, 0, false},
        {"wildcard inside a text", L"xabcx", L"a?c", 0, 0, 1, true},
        {"wildcard entire cell other text", L"xabcx", L"a?c", 1, 0, 1, false},
        {"wildcard entire cell", L"abc", L"a?c", 1, 0, 1, true},
        {"star without wildcards is a character", L"abc", L"a*c", 0, 0, 0, false},
        {"star with wildcards", L"abbbc", L"a*c", 0, 0, 1, true},
        {"wildcard case sensitive", L"ABC", L"a?c", 0, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same cell is overwritten for each case, so B2 is the one place a hit can be.
        Enter("B2", c.cellText);
        Activate("A1");
        g_searchOptions.entireCells = c.entire;
        g_searchOptions.caseSensitive = c.caseSensitive;
        g_searchOptions.wildcards = c.wildcards;
        Find(c.find);
        EXPECT_EQ(SearchNext(true, c.wildcards != 0, false), c.hit ? 1 : 0);
        // A hit moves the active cell to B2; a miss has to leave it on A1.
        EXPECT_EQ(ActiveCell(), c.hit ? "B2" : "A1");
        ClearError();
    }
}

TEST_F(SearchTest, ValuesAreSearchedAsShownAndFormulasAsWritten) {
    Enter("A1", L"1000");
    NumberFormat format;
    ASSERT_TRUE(NumberFormatFromExcelText(L"#,##0.00", format));
    // A copy of the first format record, so that changing the number format doesn't alter the
    // cells that use the original.
    XfRecord xf = book_->xfs[0];
    xf.numberFormat = static_cast<uint16_t>(book_->FindOrAddNumberFormat(format, -1));
    Cell cell;
    sheet_->GetCell(0, 0, cell);
    cell.format = static_cast<int16_t>(book_->FindOrAddXf(xf));
    // The cell was read into a local copy, so the new format index takes effect when the cell is
    // written back.
    sheet_->SetCellWithRelease(0, 0, cell, false);
    Enter("C3", L"=Sum(A1)");

    Activate("E5");
    g_searchOptions.wildcards = 1;
    Find(L"*1,000*");
    EXPECT_EQ(Hits(), (Cells{"A1"}));  // the Sum shows 1000 as General
    ClearError();
    g_searchOptions.wildcards = 0;
    Find(L"1,000.00");
    EXPECT_EQ(Hits(), (Cells{"A1"}));
    ClearError();

    // Now the text as written is searched: A1 holds "1000" without a separator, so "1,000" no
    // longer matches.
    g_searchOptions.lookInValues = 0;
    Find(L"1,000");
    EXPECT_EQ(Hits(), Cells{});
    EXPECT_EQ(g_errorState.code, kErrNoMatchingData);
    ClearError();
    // Case is ignored by default, so "SUM(" is found in "=Sum(A1)".
    Find(L"SUM(");
    EXPECT_EQ(Hits(), (Cells{"C3"}));
    ClearError();
}

TEST_F(SearchTest, AnEmptyFindTextFindsNothing) {
    Enter("B2", L"text");
    Activate("A1");
    Find(L"");
    EXPECT_EQ(SearchNext(true, false, true), 0);
    EXPECT_EQ(g_errorState.code, kErrNoMatchingData);
    EXPECT_EQ(ActiveCell(), "A1");
}

TEST(ReplaceInTextTest, SplicesWithinTheLimit) {
    // Replaces length characters from index on; result is the expected return value, and after is
    // the expected text, unchanged when the call refuses.
    struct Case {
        const wchar_t* text;
        const wchar_t* replacement;
        int32_t index, length, result;
        const wchar_t* after;
    };
    const Case cases[] = {
        {L"banana", L"aa", 1, 1, 1, L"baanana"},
        {L"banana", L"", 0, 3, 1, L"ana"},
        {L"banana", L"X", 6, 0, 1, L"bananaX"},
        {L"abc", L"X", 2, 2, 0, L"abc"},  // past the text's end
    };
    for (const Case& c : cases) {
        wchar_t text[kReplaceTextLimit + 1];
        // The text is edited in place, so each case works on its own copy in a buffer of full
        // size.
        std::wcscpy(text, c.text);
        EXPECT_EQ(ReplaceInText(text, c.replacement, c.index, c.length), c.result) << Narrow(c.text);
        EXPECT_STREQ(text, c.after);
    }
    // 2046 characters take one more, not two.
    std::wstring longText(2046, L'a');
    wchar_t text[kReplaceTextLimit + 1];
    std::wcscpy(text, longText.c_str());
    // Taking out one character and putting in three would make 2046 - 1 + 3 = 2048, which is
    // refused with the text untouched. Two characters make 2047, which still fits.
    EXPECT_EQ(ReplaceInText(text, L"bbb", 0, 1), 0);
    EXPECT_EQ(std::wcslen(text), 2046u);
    EXPECT_EQ(ReplaceInText(text, L"bb", 0, 1), 1);
    EXPECT_EQ(std::wcslen(text), 2047u);
}

int g_asked = 0;
// The answers Replace gets, in order.
std::vector<int32_t> g_answers;
// Stands in for the question box. Once the script has run out it answers -1, which ends the
// replacing, so a run that asks too often still stops. g_asked goes on counting and shows how
// often it was asked.
int32_t Answer(App&) {
    const int32_t answer = g_asked < static_cast<int>(g_answers.size()) ? g_answers[g_asked] : -1;
    ++g_asked;
    return answer;
}

TEST_F(SearchTest, ReplaceAllGoesOnAfterEachReplacementAndEnds) {
    Enter("A1", L"banana");
    Enter("A3", L"cabana");
    Activate("A1");
    Find(L"a");
    std::wcscpy(g_searchOptions.replaceText, L"aa");
    g_searchOptions.replaceMode = kReplaceAll;
    g_asked = 0;
    RunReplace(g_app, Answer);
    EXPECT_EQ(g_asked, 0);
    // Each of the three letters of "banana" is doubled once. The search goes on behind the
    // inserted text; starting again inside it would find an "a" without end.
    EXPECT_EQ(Source("A1"), L"baanaanaa");
    EXPECT_EQ(Source("A3"), L"caabaanaa");
    EXPECT_FALSE(ErrorPending());
    // One undoable entry per cell.
    g_app.undoHistory.Undo();
    // One step restores all three replacements in A3 and leaves A1 as replaced.
    EXPECT_EQ(Source("A3"), L"cabana");
    EXPECT_EQ(Source("A1"), L"baanaanaa");
}

TEST_F(SearchTest, ReplaceEditsTheFormulaTextAndEntersAFormula) {
    Enter("A1", L"2");
    Enter("B1", L"=A1*3");
    Activate("B1");
    // The search has to look at the formula text; the shown value of B1 is 6 and contains no "*3".
    // With wildcards off, the star is an ordinary character.
    g_searchOptions.lookInValues = 0;
    Find(L"*3");
    std::wcscpy(g_searchOptions.replaceText, L"*5");
    g_searchOptions.replaceMode = kReplaceAll;
    RunReplace(g_app, Answer);
    EXPECT_EQ(Source("B1"), L"=A1*5");
    const CellValue* value = sheet_->GetValuePtr(1, 0);
    ASSERT_NE(value, nullptr);
    // 2 * 5 = 10 shows that the new text was entered as a formula and calculated, not stored as a
    // string.
    EXPECT_EQ(value->GetDouble(), 10.0);
}

TEST_F(SearchTest, ReplaceAllEndsAtTheFirstRefusedEntryWithItsMessage) {
    Enter("A1", L"=2+3");
    Enter("A2", L"1+1");  // a text, where the replacement would be taken
    Activate("A1");
    g_searchOptions.lookInValues = 0;
    Find(L"+");
    std::wcscpy(g_searchOptions.replaceText, L"+)");
    g_searchOptions.replaceMode = kReplaceAll;
    // Compared again at the end: a refused entry must not leave an undo step.
    const int32_t entries = g_app.undoHistory.top;
    RunReplace(g_app, Answer);
    EXPECT_TRUE(ErrorPending());
    // The pending error is the one about the refused formula "=2+)3" and not the usual end of a
    // search.
    EXPECT_NE(g_errorState.code, kErrNoMatchingData);
    EXPECT_EQ(Source("A1"), L"=2+3");
    // "1+)1" would be accepted as a text, so the unchanged cell shows that the run stopped at A1.
    EXPECT_EQ(Source("A2"), L"1+1");
    EXPECT_EQ(g_app.undoHistory.top, entries);
}

TEST_F(SearchTest, ReplaceMakesOnePassEvenWhenTheFirstHitNoLongerMatches) {
    Enter("A1", L"a");
    Enter("A2", L"xa");
    Enter("A3", L"ya");
    Activate("A1");
    Find(L"a");
    std::wcscpy(g_searchOptions.replaceText, L"b");
    // Replace the first hit, then only look at the others.
    g_answers = {kReplaceThisOne, kReplaceFindNext, kReplaceFindNext, kReplaceFindNext, kReplaceFindNext};
    g_asked = 0;
    RunReplace(g_app, Answer);
    // A1, A2 and A3 are asked about once each. A1 now holds "b" and can't be the hit that marks
    // the end, so the pass must end by position; another round would use the spare answers and
    // raise the count.
    EXPECT_EQ(g_asked, 3);
    EXPECT_EQ(Source("A1"), L"b");
    EXPECT_EQ(Source("A2"), L"xa");
    EXPECT_FALSE(ErrorPending());

    // Done on the box ends at once.
    g_answers = {-1};
    g_asked = 0;
    RunReplace(g_app, Answer);
    // A2 still contains an "a", so there is one hit to ask about before the answer ends the run.
    EXPECT_EQ(g_asked, 1);
    g_answers.clear();
}

TEST_F(SearchTest, GoToSelectsReferencesAndNamesAndRefusesTheRest) {
    // Define returns an index, so a value of 0 or more means that the name was stored.
    ASSERT_GE(book_->definedNames->Define(L"Target", L"=Sheet2!$C$5:$D$6"), 0);
    Activate("B2");
    // B2 has to be active here, because the relative reference is taken from the active cell. Used
    // from D7 below, the same name leads to E7.
    ASSERT_GE(book_->definedNames->Define(L"Beside", L"=C2"), 0);  // one column right of B2

    EXPECT_TRUE(GoToReference(g_app, L"B3:C4"));
    // Rows and columns count from 0: row 3 is 2, and column C is 2.
    EXPECT_EQ(sheet_->selection.range.firstRow, 2);
    EXPECT_EQ(sheet_->selection.range.lastCol, 2);

    Activate("D7");
    EXPECT_TRUE(GoToReference(g_app, L"Beside"));
    EXPECT_EQ(ActiveCell(), "E7");

    EXPECT_TRUE(GoToReference(g_app, L"Target"));
    // Fatal, because the following checks read the selection of the active sheet and would say
    // nothing about Target on another one.
    ASSERT_EQ(book_->activeSheet, book_->sheets[1]);
    EXPECT_EQ(book_->activeSheet->selection.range.firstRow, 4);
    EXPECT_EQ(book_->activeSheet->selection.range.lastRow, 5);
    EXPECT_EQ(book_->activeSheet->selection.range.lastCol, 3);

    EXPECT_TRUE(GoToReference(g_app, L"Sheet3!A2"));
    EXPECT_EQ(book_->activeSheet, book_->sheets[2]);

    // Taken before the refused texts, to show that trying them adds neither a book nor a name.
    const int32_t books = book_->externalBooks.GetSize();
    const int32_t names = book_->definedNames->GetSize();
    // An unknown name, an empty text, a sheet that doesn't exist, a reference to another book and
    // an unfinished expression: they end in the same error code.
    for (const wchar_t* text : {L"xyz", L"", L"Sheet9!A1", L"[other.xls]Sheet1!A1", L"1+"}) {
        SCOPED_TRACE(Narrow(text));
        EXPECT_FALSE(GoToReference(g_app, text));
        EXPECT_EQ(g_errorState.code, kErrUnexpectedToken);
        ClearError();
    }
    // The refused texts have not moved the user away from Sheet3, where the last successful jump
    // led.
    EXPECT_EQ(book_->activeSheet, book_->sheets[2]);
    // A text naming another book leaves no link to it behind.
    EXPECT_EQ(book_->externalBooks.GetSize(), books);
    EXPECT_EQ(book_->definedNames->GetSize(), names);
}

}  // namespace
