// The cell texts that Insert Hyperlink, Insert Picture and Insert Sound
// write: a target holding double quotes stays one string of the task, a
// target that is no reference or that makes the task too long is refused.
#include <windows.h>

#include <string>

#include "commands/task_dialogs.h"
#include "formula/lexer.h"
#include "model/cell_task_markup.h"
#include "model/error_state.h"
#include "model/workbook.h"
#include "tasks/task_table.h"
#include "test_support.h"

namespace {

// Builds texts of the form shown#Icon:n#Task:call and checks them from both sides, against literal
// texts and by handing them to the functions that take such a text apart. The fixture gives each
// test a fresh state and a workbook of two sheets, so that Sheet2!B3 names a sheet that exists.
// Source cuts out the task and StringsOf runs it through the formula lexer. Refusals are read from
// g_errorState, which the whole program shares, so it is cleared between cases.
class TaskCellTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        book_ = new Workbook;
        ASSERT_TRUE(book_->InitNew(2));
    }
    void TearDown() override {
        delete book_;
        ClearError();
    }
    // The task part of a cell-task text.
    static std::wstring Source(const wchar_t* text) {
        wchar_t source[512];
        return GetCellTaskSource(text, source, 512) ? source : L"<none>";
    }
    Workbook* book_ = nullptr;
};

// The string tokens of a task text as the lexer reads them.
std::wstring StringsOf(const std::wstring& task, int32_t& tokens) {
    FormulaLexer lexer(task.c_str(), CellPosition{0, 0, 0}, true);
    std::wstring strings;
    tokens = 0;
    // A lexer error ends the loop just as the end token does, so the caller checks the token count
    // to know that the whole task was read.
    while (lexer.NextToken(true) == 0 && lexer.kind != kTokenEnd) {
        ++tokens;
        // The brackets keep separate strings apart: a and b give [a][b], which cannot pass for the
        // single string [ab].
        if (lexer.kind == kTokenString) strings += L"[" + std::wstring(lexer.text) + L"]";
    }
    return strings;
}

TEST_F(TaskCellTextsTest, AQuoteInAWebAddressStaysInsideTheOneString) {
    // With its quotes left single this address would end the string after x, and the task would
    // read IBrowser("x") & RunApp("calc"), a second call.
    const wchar_t* url = L"x\") & RunApp(\"calc";
    wchar_t text[300];
    ASSERT_TRUE(MakeHyperlinkCellText(L"Home", kHyperlinkWeb, url, text, 300));
    const std::wstring source = Source(text);
    EXPECT_EQ(source, L"IBrowser(\"x\"\") & RunApp(\"\"calc\")");
    int32_t tokens = 0;
    // IBrowser ( "..." ): four tokens, the one string exactly the address.
    EXPECT_EQ(StringsOf(source, tokens), L"[" + std::wstring(url) + L"]");
    EXPECT_EQ(tokens, 4);
    EXPECT_EQ(CheckTaskSyntax(source.c_str()), -1);
    EXPECT_EQ(GetCellTaskIcon(text), 7);
    wchar_t shown[64];
    ASSERT_TRUE(GetCellTaskDisplayText(text, shown, 64));
    EXPECT_EQ(std::wstring(shown), L"Home");
}

TEST_F(TaskCellTextsTest, EachKindMakesItsTaskAndIcon) {
    // A cell target goes into Sel as a bare reference. Web and mail targets become a quoted
    // string, with mailto: inside the quotes.
    const struct {
        HyperlinkKind kind;
        const wchar_t* target;
        const wchar_t* text;
    } cases[] = {
        {kHyperlinkCell, L"Sheet2!B3", L"Go#Icon:6#Task:Sel(Sheet2!B3)"},
        {kHyperlinkCell, L"$C$1:D4", L"Go#Icon:6#Task:Sel($C$1:D4)"},
        {kHyperlinkWeb, L"http://example.org/", L"Go#Icon:7#Task:IBrowser(\"http://example.org/\")"},
        {kHyperlinkEmail, L"a\"b@example.org", L"Go#Icon:8#Task:IBrowser(\"mailto:a\"\"b@example.org\")"},
    };
    for (const auto& c : cases) {
        wchar_t text[300];
        ASSERT_TRUE(MakeHyperlinkCellText(L"Go", c.kind, c.target, text, 300)) << c.target;
        EXPECT_EQ(std::wstring(text), c.text);
        EXPECT_FALSE(ErrorPending());
    }
}

TEST_F(TaskCellTextsTest, ACellTargetMustBeAReference) {
    // The last two targets begin with a valid reference, so the target must be a reference as a
    // whole and not just at its start.
    for (const wchar_t* target : {L"", L"xyz", L"A1+1", L"B2)&RunApp(\"calc\""}) {
        // The buffer starts filled, so the check below proves that a refusal empties it.
        wchar_t text[300] = L"unchanged";
        EXPECT_FALSE(MakeHyperlinkCellText(L"Go", kHyperlinkCell, target, text, 300)) << target;
        EXPECT_EQ(g_errorState.code, kErrReferenceExpected) << target;
        EXPECT_EQ(std::wstring(text), L"");
        ClearError();
    }
}

TEST_F(TaskCellTextsTest, TheLengthIsCheckedAsTheCellTaskDialogChecksIt) {
    // The task IBrowser("...") is 12 characters around the address; text +
    // task + 20 must stay below 255.
    const std::wstring shown(100, L's');
    wchar_t text[300];
    // This gives 122 characters: 100 shown + 134 of task + 20 make 254, the largest sum still
    // allowed.
    const std::wstring fits(255 - 20 - 1 - 100 - 12, L'u');
    EXPECT_TRUE(MakeHyperlinkCellText(shown.c_str(), kHyperlinkWeb, fits.c_str(), text, 300));
    const std::wstring tooLong = fits + L"u";
    EXPECT_FALSE(MakeHyperlinkCellText(shown.c_str(), kHyperlinkWeb, tooLong.c_str(), text, 300));
    EXPECT_EQ(g_errorState.code, kErrTaskTooLong);
    ClearError();
    // A doubled quote counts twice: it is in the task text.
    const std::wstring quoted = fits.substr(1) + L"\"";
    // The address again has 122 characters, but its doubled quote makes the task 135 long and the
    // sum 255.
    EXPECT_FALSE(MakeHyperlinkCellText(shown.c_str(), kHyperlinkWeb, quoted.c_str(), text, 300));
    EXPECT_EQ(g_errorState.code, kErrTaskTooLong);
}

TEST_F(TaskCellTextsTest, PictureAndSoundTasksQuoteTheirPath) {
    wchar_t text[300];
    ASSERT_TRUE(MakeMediaCellText(true, L"C:\\My \"Pictures\"\\a.gif", text, 300));
    EXPECT_EQ(std::wstring(text), L"Picture#Icon:3#Task:ShowPicture(\"C:\\My \"\"Pictures\"\"\\a.gif\")");
    ASSERT_TRUE(MakeMediaCellText(false, L"C:\\ding.wav", text, 300));
    EXPECT_EQ(std::wstring(text), L"Sound#Icon:4#Task:PlaySound(\"C:\\ding.wav\")");
    // The path has 247 characters and PlaySound("") adds 13, so the task alone comes to 260.
    const std::wstring longPath = L"C:\\" + std::wstring(240, L'p') + L".wav";
    EXPECT_FALSE(MakeMediaCellText(false, longPath.c_str(), text, 300));
    EXPECT_EQ(g_errorState.code, kErrTaskTooLong);
}

TEST(BuildQuotedCallTest, RefusesWhatDoesNotFit) {
    wchar_t out[16];
    EXPECT_TRUE(BuildQuotedCall(out, 16, L"F", L"", L"abcdefghij"));  // F("abcdefghij") is 15
    EXPECT_EQ(std::wstring(out), L"F(\"abcdefghij\")");
    // The argument has ten characters as before, but doubling the quote makes the call 16 long,
    // which leaves no room for the closing null.
    EXPECT_FALSE(BuildQuotedCall(out, 16, L"F", L"", L"abcdefghi\""));
    // The result is emptied, not left as a call cut off in the middle.
    EXPECT_EQ(std::wstring(out), L"");
}

}  // namespace
