// The sheet and name rules of the Sheets and Define Name dialogs: default
// names that skip a name in use, renaming in any letter case, the name-token
// test and the shown texts of built-in names.
#include <windows.h>

#include <string>

#include "commands/sheet_dialogs.h"
#include "model/error_state.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "test_support.h"

namespace {

class SheetNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        book_ = new Workbook;
        ASSERT_TRUE(book_->InitNew(1));
    }
    void TearDown() override {
        delete book_;
        ClearError();
    }
    std::wstring Name(int32_t index) const { return book_->GetSheet(index)->name; }
    Workbook* book_ = nullptr;
};

TEST_F(SheetNamesTest, ANewSheetPassesOverADefaultNameThatIsTaken) {
    ASSERT_EQ(Name(0), L"Sheet1");
    ASSERT_TRUE(book_->RenameSheet(0, L"Sheet2"));
    ASSERT_NE(book_->AddSheet(nullptr), nullptr);
    EXPECT_EQ(Name(1), L"Sheet3");
    // Names taken further ahead, in another letter case, are passed too.
    ASSERT_TRUE(book_->RenameSheet(0, L"SHEET4"));
    ASSERT_TRUE(book_->RenameSheet(1, L"sheet5"));
    ASSERT_NE(book_->AddSheet(nullptr), nullptr);
    EXPECT_EQ(Name(2), L"Sheet6");
}

TEST_F(SheetNamesTest, RenamingToANameInUseInAnotherCaseIsRefused) {
    ASSERT_NE(book_->AddSheet(nullptr), nullptr);
    EXPECT_FALSE(book_->RenameSheet(1, L"sHEET1"));
    EXPECT_EQ(Name(1), L"Sheet2");
    // The sheet's own name in another case is no clash.
    EXPECT_TRUE(book_->RenameSheet(1, L"SHEET2"));
    EXPECT_EQ(Name(1), L"SHEET2");
}

TEST(NameTokenTest, OnlyOneWholeNameTokenIsAName) {
    ResetProgramState();
    Workbook book;
    ASSERT_TRUE(book.InitNew(1));
    const struct {
        const wchar_t* text;
        bool name;
    } cases[] = {
        {L"abc", true},      {L"Sales_2024", true}, {L"_x", true},    {L"abc def", false},
        {L"abc+1", false},   {L"1abc", false},      {L"A1", false},   {L"B2:C3", false},
        {L"+abc", false},    {L"\"abc\"", false},   {L"", false},     {L" abc", false},
        {L"TRUE", false},    {L"abc)", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsWholeNameToken(c.text), c.name) << testing::PrintToString(std::wstring(c.text));
        EXPECT_FALSE(ErrorPending()) << "the test leaves no error behind";
    }
}

TEST(BuiltinNameTextTest, CodesOneToTwelveShowTheirEnglishNames) {
    const wchar_t printArea[] = {6, 0};
    const wchar_t autoOpen[] = {1, 0};
    const wchar_t sheetTitle[] = {12, 0};
    const wchar_t thirteen[] = {13, 0};
    EXPECT_EQ(std::wstring(BuiltinNameText(printArea)), L"Print_Area");
    EXPECT_EQ(std::wstring(BuiltinNameText(autoOpen)), L"Auto_Open");
    EXPECT_EQ(std::wstring(BuiltinNameText(sheetTitle)), L"Sheet_Title");
    EXPECT_EQ(BuiltinNameText(thirteen), thirteen);
    EXPECT_EQ(std::wstring(BuiltinNameText(L"Total")), L"Total");
}

TEST(ConfirmDeleteSheetTest, AsksWithTheSheetNameAndTakesYes) {
    for (int answer : {IDYES, IDNO}) {
        MessageBoxCapture boxes(answer);
        EXPECT_EQ(ConfirmDeleteSheet(nullptr, L"Costs %d 100%"), answer == IDYES);
        ASSERT_EQ(boxes.Messages().size(), 1u);
        EXPECT_EQ(boxes.Messages()[0].text, L"Delete sheet Costs %d 100%?");
        EXPECT_EQ(boxes.Messages()[0].caption, L"Velmo");
        EXPECT_EQ(boxes.Messages()[0].type, static_cast<unsigned>(MB_YESNO | MB_ICONQUESTION));
    }
}

}  // namespace
