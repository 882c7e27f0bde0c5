// The sheet and name rules of the Sheets and Define Name dialogs: default
// names that skip a name in use, renaming in any letter case, the name-token
// test and the shown texts of built-in names.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "commands/sheet_dialogs.h"
#include "model/error_state.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/app.h"
#include "test_support.h"

namespace {

// Exercises a live workbook and the dialogs' helper functions and compares names, list items and
// message boxes with literal values. SheetNamesTest and PickListTest each reset the program state
// and build a one-sheet workbook before a test and delete it afterwards, while the plain tests
// call a helper directly. PickListTest enters texts through g_app, lets FillPickList put them into
// a list box and reads that box back with window messages.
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
    // The index counts from 0 and must belong to an existing sheet, since the result of GetSheet
    // is used without a null test.
    std::wstring Name(int32_t index) const { return book_->GetSheet(index)->name; }
    Workbook* book_ = nullptr;
};

// Sheet1 is free again after the rename, yet the new sheet is expected to be Sheet3: numbering
// moves forward and does not go back to fill a gap.
TEST_F(SheetNamesTest, ANewSheetPassesOverADefaultNameThatIsTaken) {
    ASSERT_EQ(Name(0), L"Sheet1");
    ASSERT_TRUE(book_->RenameSheet(0, L"Sheet2"));
    ASSERT_NE(book_->AddSheet(nullptr), nullptr);
    EXPECT_EQ(Name(1), L"Sheet3");
    // Names taken further ahead, in another letter case, are passed too.
    ASSERT_TRUE(book_->RenameSheet(0, L"SHEET4"));
    ASSERT_TRUE(book_->RenameSheet(1, L"sheet5"));
    ASSERT_NE(book_->AddSheet(nullptr), nullptr);
    // Sheet1, Sheet2 and Sheet3 are free at this point, so Sheet6 shows both that 4 and 5 were
    // passed and that lower numbers are not reused.
    EXPECT_EQ(Name(2), L"Sheet6");
}

TEST_F(SheetNamesTest, RenamingToANameInUseInAnotherCaseIsRefused) {
    ASSERT_NE(book_->AddSheet(nullptr), nullptr);
    EXPECT_FALSE(book_->RenameSheet(1, L"sHEET1"));
    // A refused rename must leave the old name in place.
    EXPECT_EQ(Name(1), L"Sheet2");
    // The sheet's own name in another case is no clash.
    EXPECT_TRUE(book_->RenameSheet(1, L"SHEET2"));
    EXPECT_EQ(Name(1), L"SHEET2");
}

TEST(NameTokenTest, OnlyOneWholeNameTokenIsAName) {
    ResetProgramState();
    Workbook book;
    ASSERT_TRUE(book.InitNew(1));
    // A1 and TRUE consist of characters a name may hold, but read as a reference and a logical
    // value, so they are no names. A blank in front is refused as well, not skipped.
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
        // PrintToString puts the text in quotes, so a failure on the empty text or on the one with
        // a leading blank can be recognised.
        EXPECT_EQ(IsWholeNameToken(c.text), c.name) << testing::PrintToString(std::wstring(c.text));
        EXPECT_FALSE(ErrorPending()) << "the test leaves no error behind";
    }
}

TEST(BuiltinNameTextTest, CodesOneToTwelveShowTheirEnglishNames) {
    // A built-in name is a text of one character whose code selects the English name, here 6 for
    // Print_Area.
    const wchar_t printArea[] = {6, 0};
    const wchar_t autoOpen[] = {1, 0};
    const wchar_t sheetTitle[] = {12, 0};
    const wchar_t thirteen[] = {13, 0};
    EXPECT_EQ(std::wstring(BuiltinNameText(printArea)), L"Print_Area");
    EXPECT_EQ(std::wstring(BuiltinNameText(autoOpen)), L"Auto_Open");
    EXPECT_EQ(std::wstring(BuiltinNameText(sheetTitle)), L"Sheet_Title");
    // This compares pointers, not texts: for 13, the first code past the built-in ones, the
    // argument itself must come back.
    EXPECT_EQ(BuiltinNameText(thirteen), thirteen);
    EXPECT_EQ(std::wstring(BuiltinNameText(L"Total")), L"Total");
}

TEST(ConfirmDeleteSheetTest, AsksWithTheSheetNameAndTakesYes) {
    for (int answer : {IDYES, IDNO}) {
        MessageBoxCapture boxes(answer);
        // The percent signs in the name show that it is not taken as a format string: %d must
        // appear in the question as it stands.
        EXPECT_EQ(ConfirmDeleteSheet(nullptr, L"Costs %d 100%"), answer == IDYES);
        ASSERT_EQ(boxes.Messages().size(), 1u);
        EXPECT_EQ(boxes.Messages()[0].text, L"Delete sheet Costs %d 100%?");
        EXPECT_EQ(boxes.Messages()[0].caption, L"Velmo");
        EXPECT_EQ(boxes.Messages()[0].type, static_cast<unsigned>(MB_YESNO | MB_ICONQUESTION));
    }
}

}  // namespace

namespace {

// The pick list of the texts entered in the active column.
class PickListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        book_ = new Workbook;
        ASSERT_TRUE(book_->InitNew(1));
        // Without LBS_SORT the box keeps the order in which items are added, so Items shows the
        // order made by FillPickList and not one made by the control.
        list_ = CreateWindowExW(0, L"LISTBOX", L"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(list_, nullptr);
    }
    void TearDown() override {
        DestroyWindow(list_);
        delete book_;
        ClearError();
    }
    // ASSERT macros need a function returning void. A failure leaves only this helper, and the
    // calling test runs on.
    void Enter(int32_t column, int32_t row, const wchar_t* text) {
        ASSERT_EQ(g_app.EnterCellText(column, row, text, XfRecord{}), 1) << text;
    }
    std::vector<std::pair<std::wstring, int32_t>> Items() const {
        std::vector<std::pair<std::wstring, int32_t>> items;
        const LRESULT count = SendMessageW(list_, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            // LB_GETTEXT is not told the buffer's size, so the texts entered by these tests must
            // stay below 300 characters.
            wchar_t text[300] = {};
            SendMessageW(list_, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            items.emplace_back(text, static_cast<int32_t>(SendMessageW(list_, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)));
        }
        return items;
    }
    Workbook* book_ = nullptr;
    HWND list_ = nullptr;
};

TEST_F(PickListTest, TheColumnsTextsComeSortedOnceEachWithoutFormulas) {
    Enter(1, 0, L"pear");
    Enter(1, 1, L"10");
    Enter(1, 2, L"=1+1");
    Enter(1, 4, L"Apple");
    Enter(1, 5, L"PEAR");
    Enter(1, 6, L"2");
    Enter(0, 7, L"other column");
    Sheet& sheet = *book_->activeSheet;
    // FillPickList receives only the list box and takes the column from the active sheet's
    // selection, so this must be set before the call.
    sheet.selection.activeColumn = 1;
    FillPickList(list_);
    // Numbers before texts, as Sort orders them; "PEAR" equals "pear".
    const std::vector<std::pair<std::wstring, int32_t>> expected = {
        {L"2", 6}, {L"10", 1}, {L"Apple", 4}, {L"pear", 0}};
    // The number beside each text is its row. Of "pear" in row 0 and "PEAR" in row 5 the first
    // stays, with row 0; the formula in row 2 is missing.
    EXPECT_EQ(Items(), expected);
}

TEST_F(PickListTest, AddingStopsOnceMoreThanFiftyAreListed) {
    // Counting from 100 gives each number three digits, so text order and row order agree and the
    // last item listed is predictable.
    for (int32_t row = 0; row < 60; ++row) Enter(0, row, (L"item" + std::to_wstring(100 + row)).c_str());
    FillPickList(list_);
    const auto items = Items();
    // The 51st text is still added and ends the work, hence item100 to item150 out of 60.
    ASSERT_EQ(items.size(), 51u);
    EXPECT_EQ(items.front().first, L"item100");
    EXPECT_EQ(items.back().first, L"item150");
}

}  // namespace
