/*
 * Checks how WordWrapper breaks a text into lines for a given width. Most tests go through Lines,
 * which calls Init once and NextLine until it returns false, and compare the texts and widths it
 * collects with sums from Width. The NextWord tests work one level lower: they set position by
 * hand and look at the returned end index and the copied word. Expected widths come from the same
 * device context the wrapper gets, so no pixel number is written down here.
 */
#include <cwchar>
#include <string>
#include <vector>

#include "model/text_util.h"
#include "test_support.h"

namespace {

// Measures with the default font of a memory device context.
class WordWrapperTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes the framework skip the test body, so no test measures with a
    // null context.
    void SetUp() override {
        ResetProgramState();
        dc = CreateCompatibleDC(nullptr);
        ASSERT_NE(dc, nullptr);
    }
    void TearDown() override { DeleteDC(dc); }

    int Width(const wchar_t* text) const {
        SIZE size{};
        GetTextExtentPoint32W(dc, text, static_cast<int>(std::wcslen(text)), &size);
        return size.cx;
    }
    int Height() const {
        SIZE size{};
        GetTextExtentPoint32W(dc, L"X", 1, &size);
        return size.cy;
    }

    // Every line of the text, with its width.
    std::vector<std::pair<std::wstring, int>> Lines(const wchar_t* text, int maxWidth) {
        WordWrapper wrapper;
        wrapper.Init(dc, text, maxWidth);
        std::vector<std::pair<std::wstring, int>> lines;
        wchar_t line[512];
        // The loop below also ends at 100 lines, so a NextLine that never returned false would
        // show up as a failed comparison instead of a hang.
        SIZE size{};
        while (wrapper.NextLine(line, 512, &size) && lines.size() < 100) lines.emplace_back(line, size.cx);
        return lines;
    }

    HDC dc = nullptr;
};

std::vector<std::wstring> Texts(const std::vector<std::pair<std::wstring, int>>& lines) {
    std::vector<std::wstring> texts;
    for (const auto& line : lines) texts.push_back(line.first);
    return texts;
}

using LineList = std::vector<std::wstring>;

TEST_F(WordWrapperTest, SecondWordGoesToTheNextLineWithoutItsBlank) {
    // Two units of slack hold Hello but not the blank and World after it.
    auto lines = Lines(L"Hello World", Width(L"Hello") + 2);
    ASSERT_EQ(Texts(lines), (LineList{L"Hello", L"World"}));
    EXPECT_EQ(lines[0].second, Width(L"Hello"));
    EXPECT_EQ(lines[1].second, Width(L"World"));
}

TEST_F(WordWrapperTest, WordsThatFitShareALine) {
    auto lines = Lines(L"one two three four", Width(L"one two three") + 1);
    ASSERT_EQ(Texts(lines), (LineList{L"one two three", L"four"}));
    // The width is the sum of the word extents, blanks included.
    EXPECT_EQ(lines[0].second, Width(L"one") + Width(L" two") + Width(L" three"));
    EXPECT_EQ(Texts(Lines(L"one two", 10000)), (LineList{L"one two"}));
}

TEST_F(WordWrapperTest, AWordWiderThanTheCellStillFormsOneLine) {
    auto lines = Lines(L"Extraordinarily", Width(L"Ext"));
    ASSERT_EQ(Texts(lines), (LineList{L"Extraordinarily"}));
    EXPECT_GT(lines[0].second, Width(L"Ext"));
    // The long word does not fit behind "a" and opens a new line, where it is taken although it is
    // too wide. Refusing it there would leave the wrapper stuck at the same position.
    EXPECT_EQ(Texts(Lines(L"a Extraordinarily b", Width(L"a b"))), (LineList{L"a", L"Extraordinarily", L"b"}));
    // Zero width: one word a line.
    EXPECT_EQ(Texts(Lines(L"x y z", 0)), (LineList{L"x", L"y", L"z"}));
}

TEST_F(WordWrapperTest, LineBreaksEndLines) {
    struct Case {
        const wchar_t* text;
        LineList lines;
    };
    // Two different break characters in a row count as one break, two equal ones as two with an
    // empty line between. A break at the very end adds no empty line. The width of 10000 keeps
    // wrapping out of the picture.
    const Case cases[] = {
        {L"ab\r\ncd", {L"ab", L"cd"}},
        {L"ab\n\rcd", {L"ab", L"cd"}},  // LF CR is one break too
        {L"ab\ncd", {L"ab", L"cd"}},
        {L"ab\rcd", {L"ab", L"cd"}},
        {L"ab\n\ncd", {L"ab", L"", L"cd"}},
        {L"ab\r\n\r\ncd", {L"ab", L"", L"cd"}},
        {L"ab\n", {L"ab"}},
        {L"ab\n cd", {L"ab", L"cd"}},  // a later line drops its leading blanks
    };
    for (const Case& c : cases) EXPECT_EQ(Texts(Lines(c.text, 10000)), c.lines) << Narrow(c.text);
}

TEST_F(WordWrapperTest, BlanksAtTheStartOfTheTextAreKept) {
    auto lines = Lines(L"  ab cd", 10000);
    ASSERT_EQ(Texts(lines), (LineList{L"  ab cd"}));
    EXPECT_EQ(Texts(Lines(L"   ", 10000)), (LineList{L"   "}));
}

TEST_F(WordWrapperTest, BlanksThatDoNotFitMakeNoExtraLine) {
    EXPECT_EQ(Texts(Lines(L"ab     ", Width(L"ab"))), (LineList{L"ab"}));
}

TEST_F(WordWrapperTest, TabsBelongToTheWord) {
    WordWrapper wrapper;
    wrapper.Init(dc, L"a\tb c", 10000);
    WordBuffer word;
    EXPECT_EQ(wrapper.NextWord(word), 3);
    EXPECT_STREQ(word, L"a\tb");
}

TEST_F(WordWrapperTest, NextWordTakesBlanksThenAWordWithoutMoving) {
    WordWrapper wrapper;
    // Indexes: ab at 0-1, blanks at 2-3, cd at 4-5, CR 6, LF 7, ef at 8-9, end of text 10.
    wrapper.Init(dc, L"ab  cd\r\nef", 100);
    WordBuffer word;
    EXPECT_EQ(wrapper.NextWord(word), 2);
    EXPECT_STREQ(word, L"ab");
    // NextWord returns the end of the word but leaves position alone; moving on is up to the
    // caller.
    EXPECT_EQ(wrapper.position, 0);
    wrapper.position = 2;
    EXPECT_EQ(wrapper.NextWord(word), 6);
    EXPECT_STREQ(word, L"  cd");
    wrapper.position = 6;
    EXPECT_EQ(wrapper.NextWord(word), 6);  // stops at the CR
    EXPECT_STREQ(word, L"");
    // At the end of the text the result looks as it does at a break: an empty word and the
    // unchanged index.
    wrapper.position = 10;
    EXPECT_EQ(wrapper.NextWord(word), 10);
    EXPECT_STREQ(word, L"");
}

TEST_F(WordWrapperTest, NextWordCutsLongRunsAt253) {
    std::wstring longWord(300, L'w');
    WordWrapper wrapper;
    wrapper.Init(dc, longWord.c_str(), 100);
    WordBuffer word;
    EXPECT_EQ(wrapper.NextWord(word), kWordWrapMaxWord);
    EXPECT_EQ(std::wcslen(word), static_cast<size_t>(kWordWrapMaxWord));

    // Leading blanks count towards the limit as well, so the x is not reached.
    std::wstring blanks = std::wstring(260, L' ') + L"x";
    wrapper.Init(dc, blanks.c_str(), 100);
    EXPECT_EQ(wrapper.NextWord(word), kWordWrapMaxWord);
    EXPECT_EQ(std::wstring(word), std::wstring(kWordWrapMaxWord, L' '));

    // A line in a wide cell still holds the whole long word.
    auto lines = Lines(longWord.c_str(), 1000000);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, longWord);
}

TEST_F(WordWrapperTest, LineTextIsCutToItsBuffer) {
    WordWrapper wrapper;
    wrapper.Init(dc, L"abcdef ghi", 10000);
    wchar_t line[5];
    SIZE size{};
    EXPECT_TRUE(wrapper.NextLine(line, 5, &size));
    EXPECT_STREQ(line, L"abcd");
    EXPECT_EQ(size.cx, Width(L"abcdef") + Width(L" ghi"));  // measured whole
    // The cut text was still consumed whole, so no second line brings the rest.
    EXPECT_FALSE(wrapper.NextLine(nullptr, 0, &size));
}

TEST_F(WordWrapperTest, CountLinesGivesTheFirstLineSizeAndRewinds) {
    WordWrapper wrapper;
    wrapper.Init(dc, L"Hello World again", Width(L"Hello") + 2);
    SIZE first{};
    EXPECT_EQ(wrapper.CountLines(&first), 3);
    EXPECT_EQ(first.cx, Width(L"Hello"));
    EXPECT_EQ(first.cy, Height());
    EXPECT_EQ(wrapper.position, 0);
    wchar_t line[32];
    SIZE size{};
    ASSERT_TRUE(wrapper.NextLine(line, 32, &size));
    EXPECT_STREQ(line, L"Hello");

    wrapper.Init(dc, L"", 100);
    EXPECT_EQ(wrapper.CountLines(&first), 0);
    wrapper.Init(dc, nullptr, 100);
    EXPECT_EQ(wrapper.CountLines(&first), 0);
    // Two breaks give two empty lines, and x is the third.
    wrapper.Init(dc, L"\r\n\r\nx", 100);
    EXPECT_EQ(wrapper.CountLines(&first), 3);
}

}  // namespace
