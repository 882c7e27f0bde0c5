// What the Sort, Goal Seek and Validation dialogs show and accept, the items
// of a list rule's picker, the drop-down box's condition and the input-help
// text, checked without opening the dialogs.
#include "commands/data_dialogs.h"

#include <string>
#include <vector>

#include "actions/sort.h"
#include "actions/undo_history.h"
#include "model/locale_settings.h"
#include "model/memory.h"
#include "model/sheet.h"
#include "model/string_list.h"
#include "model/validation.h"
#include "model/workbook.h"
#include "shell/app.h"
#include "test_support.h"

namespace {

// Arguments go column before row, while CellRange's fields start with the row, so the braces swap
// them. Both count from 0: Range(1, 1, 3, 3) is B2:D4. The casts are needed because brace
// initialisation refuses to narrow an int32_t; row 65535 is the highest that fits.
CellRange Range(int32_t firstCol, int32_t firstRow, int32_t lastCol, int32_t lastRow) {
    return CellRange{static_cast<uint16_t>(firstRow), static_cast<int16_t>(firstCol), static_cast<uint16_t>(lastRow),
                     static_cast<int16_t>(lastCol)};
}

std::vector<std::wstring> Items(const StringList& list) {
    std::vector<std::wstring> out;
    for (int32_t i = 0; i < list.GetSize(); ++i) out.emplace_back(list.Get(i));
    return out;
}

class DataDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        // Emptied here and again in TearDown, so that no entry of one test can be undone in
        // another.
        g_app.undoHistory.Clear();
        book = new Workbook;
        ASSERT_TRUE(book->InitNew(3));
        sheet = book->sheets[0];
        book->activeSheet = sheet;
    }
    void TearDown() override {
        // The history goes first, while the workbook its entries were recorded on still exists.
        g_app.undoHistory.Clear();
        delete book;
        // The separator is global and one test leaves it at ';', after which a source such as
        // "a,b" would no longer split into two items.
        g_locale.listSeparator = L',';
    }
    void PutNumber(int32_t column, int32_t row, double number) {
        Cell cell;
        cell.value.SetNumber(number);
        sheet->SetCell(column, row, cell);
    }
    void PutText(int32_t column, int32_t row, const wchar_t* text) {
        Cell cell;
        CellValue::SetString(cell.value, text);
        sheet->SetCell(column, row, cell);
    }
    // The active cell becomes the top left corner of the range, so a test that asks about a cell
    // must select a range beginning there.
    void Select(const CellRange& range) {
        sheet->selection.range = range;
        sheet->selection.activeRow = range.firstRow;
        sheet->selection.activeColumn = static_cast<uint16_t>(range.firstCol);
    }
    // A rule applied to the selection as the Validation dialog's OK does.
    // False when the source is refused.
    bool ApplyList(const CellRange& range, const wchar_t* source, bool dropDown = true) {
        // LoadRuleForSelection takes no range and works from the sheet's selection, so this must
        // come first. The rule thus starts from whatever already covers the range.
        Select(range);
        ValidationRule rule;
        LoadRuleForSelection(*sheet, rule);
        rule.SetType(kValidateList);
        // A refused source returns before the command runs, so the sheet's rules and the undo
        // history stay as they were.
        if (!rule.ParseListSource(source)) return false;
        rule.SetInCellDropDown(dropDown);
        // The local rule ends with this function while tests go on reading sheet->validations, so
        // the entries have to hold a rule other than this one.
        sheet->validations.ApplyRuleCommand(range, rule, false);
        return true;
    }
    // The index counts from 0 within the range, not the sheet: over B2:D4 by columns, index 0 is
    // column B.
    std::wstring Label(const CellRange& range, const SortSettings& settings, int32_t index) {
        wchar_t text[300];
        SortKeyLabel(*sheet, range, settings, index, text, 300);
        return text;
    }

    Workbook* book = nullptr;
    Sheet* sheet = nullptr;
};

// --- Sort -----------------------------------------------------------------------------------

TEST_F(DataDialogsTest, SortKeysAreHeadingsColumnLettersOrRowNumbers) {
    // These fill B2 and D2. C2 stays empty, so index 1 of the range meets the case without a
    // heading.
    PutText(1, 1, L"Name");
    PutText(3, 1, L"Score");
    const CellRange range = Range(1, 1, 3, 3);  // B2:D4
    SortSettings settings;
    settings.topToBottom = 1;
    settings.headerRow = 1;
    EXPECT_EQ(SortKeyCount(range, settings), 3);
    // An empty heading falls back to the column's name.
    EXPECT_EQ(Label(range, settings, 0), L"Name");
    EXPECT_EQ(Label(range, settings, 1), L"Column C");
    EXPECT_EQ(Label(range, settings, 2), L"Score");
    settings.headerRow = 0;
    EXPECT_EQ(Label(range, settings, 0), L"Column B");
    EXPECT_EQ(Label(range, settings, 2), L"Column D");
    // The keys are now the rows of the range, numbered from 1 as the grid shows them: first row 1
    // plus index 2 gives the label "Row 4".
    settings.topToBottom = 0;
    EXPECT_EQ(SortKeyCount(range, settings), 3);
    EXPECT_EQ(Label(range, settings, 0), L"Row 2");
    EXPECT_EQ(Label(range, settings, 2), L"Row 4");
    // The last column of the sheet has two letters.
    settings.topToBottom = 1;
    EXPECT_EQ(Label(Range(255, 0, 255, 0), settings, 0), L"Column IV");
}

TEST_F(DataDialogsTest, AtMost501RowsAreOfferedAsKeys) {
    SortSettings settings;
    settings.topToBottom = 0;
    const CellRange whole = Range(0, 0, 3, 65535);
    // The range has 65536 rows but the count stops at 501, which makes index 500 the last key.
    // Rows 9 to 20 below stay under the limit and give 20 - 9 + 1 = 12.
    EXPECT_EQ(SortKeyCount(whole, settings), 501);
    EXPECT_EQ(Label(whole, settings, 500), L"Row 501");
    EXPECT_EQ(SortKeyCount(Range(0, 9, 0, 20), settings), 12);
    settings.topToBottom = 1;
    // By columns the height of the range no longer matters: the 256 columns are counted, not the
    // 65536 rows.
    EXPECT_EQ(SortKeyCount(Range(0, 0, 255, 65535), settings), 256);
}

// --- Goal Seek --------------------------------------------------------------------------------

TEST_F(DataDialogsTest, GoalSeekCellFieldsNameOneCellOfTheSheet) {
    // Valid texts name a single cell, with or without "$" and in either letter case, and give
    // positions from 0: $C$7 is column 2, row 6. Ranges, other sheets, formulas and row 65537, one
    // past the last, are refused. Column and row are not compared for refused texts.
    struct Case {
        const wchar_t* text;
        bool valid;
        int32_t column, row;
    };
    const Case cases[] = {
        {L"A1", true, 0, 0},       {L"$C$7", true, 2, 6},     {L"iv65536", true, 255, 65535},
        {L"A1:B2", false, 0, 0},   {L"Sheet2!A1", false, 0, 0}, {L"A1+1", false, 0, 0},
        {L"", false, 0, 0},        {L"hello", false, 0, 0},   {L"A65537", false, 0, 0},
    };
    for (const Case& c : cases) {
        // A fresh reference for each case, so that a position left by the case before cannot pass
        // for a result.
        SheetRef ref{};
        EXPECT_EQ(ReadGoalSeekCell(c.text, ref), c.valid) << Narrow(c.text);
        if (c.valid) {
            EXPECT_EQ(ref.range.firstCol, c.column) << Narrow(c.text);
            EXPECT_EQ(ref.range.firstRow, c.row) << Narrow(c.text);
        }
    }
}

TEST_F(DataDialogsTest, GoalSeekTargetIsReadWhole) {
    double target = 0;
    // Seventeen digits: a reading cut after fourteen characters would give
    // 12345678901234.
    ASSERT_TRUE(ReadGoalSeekTarget(L"12345678901234567", target));
    // The number lies above 2^53, where doubles are 2 apart, so it has no exact double. The
    // literal rounds the same way as a correct reading, and the comparison allows a few units in
    // the last place.
    EXPECT_DOUBLE_EQ(target, 12345678901234567.0);
    // Fourteen characters of this text would be "-0.00000000000", which reads as zero, so a cut
    // shows here as well.
    ASSERT_TRUE(ReadGoalSeekTarget(L"-0.000000000000125", target));
    EXPECT_DOUBLE_EQ(target, -1.25e-13);
    ASSERT_TRUE(ReadGoalSeekTarget(L"50%", target));
    EXPECT_DOUBLE_EQ(target, 0.5);
    // A word, an empty field and a date are all refused; a target has to be a number, with or
    // without a percent sign.
    EXPECT_FALSE(ReadGoalSeekTarget(L"ten", target));
    EXPECT_FALSE(ReadGoalSeekTarget(L"", target));
    EXPECT_FALSE(ReadGoalSeekTarget(L"1/2/2024", target));
}

// --- The Validation dialog ----------------------------------------------------------------------

TEST_F(DataDialogsTest, CriteriaControlsFollowTypeAndOperator) {
    // The operator matters where the operator list is shown. A range operator (between, not
    // between) needs two values, with labels that depend on the type; the other operators need one
    // and share label 4071. A label of 0 goes with a hidden field. List and custom rules take one
    // value without an operator.
    struct Case {
        int32_t type, op;
        bool operatorList, first, second, ignoreBlank, comboBox;
        int32_t firstLabel, secondLabel;
    };
    const Case cases[] = {
        {kValidateAnyValue, kValidationBetween, false, false, false, false, false, 0, 0},
        {kValidateWholeNumber, kValidationBetween, true, true, true, true, false, 4060, 4061},
        {kValidateDecimal, kValidationNotBetween, true, true, true, true, false, 4060, 4061},
        {kValidateWholeNumber, kValidationGreater, true, true, false, true, false, 4071, 0},
        {kValidateTextLength, kValidationEqual, true, true, false, true, false, 4071, 0},
        {kValidateDate, kValidationBetween, true, true, true, true, false, 4063, 4064},
        {kValidateTime, kValidationNotBetween, true, true, true, true, false, 4065, 4066},
        {kValidateTime, kValidationLess, true, true, false, true, false, 4071, 0},
        {kValidateList, kValidationBetween, false, true, false, true, true, 4062, 0},
        {kValidateCustom, kValidationBetween, false, true, false, true, false, 4067, 0},
    };
    for (const Case& c : cases) {
        const CriteriaControls shown = CriteriaControlsFor(c.type, c.op);
        // The seven checks below look alike for every row, so a failure is printed with the type
        // and operator it belongs to.
        SCOPED_TRACE(testing::Message() << "type " << c.type << " operator " << c.op);
        EXPECT_EQ(shown.operatorList, c.operatorList);
        EXPECT_EQ(shown.firstValue, c.first);
        EXPECT_EQ(shown.secondValue, c.second);
        EXPECT_EQ(shown.ignoreBlank, c.ignoreBlank);
        EXPECT_EQ(shown.comboBox, c.comboBox);
        EXPECT_EQ(shown.firstLabel, c.firstLabel);
        EXPECT_EQ(shown.secondLabel, c.secondLabel);
    }
}

TEST_F(DataDialogsTest, UncoveredSelectionStartsFromTheDefaults) {
    Select(Range(2, 2, 3, 3));
    ValidationRule rule;
    // The flags are cleared first, so the four that are true below were set by
    // LoadRuleForSelection and not by the constructor.
    rule.flags = 0;
    LoadRuleForSelection(*sheet, rule);
    EXPECT_EQ(rule.GetType(), kValidateAnyValue);
    EXPECT_TRUE(rule.GetIgnoreBlank());
    EXPECT_TRUE(rule.GetInCellDropDown());
    EXPECT_TRUE(rule.GetShowInputMessage());
    EXPECT_TRUE(rule.GetShowErrorAlert());
    EXPECT_EQ(rule.formula1, nullptr);
    EXPECT_EQ(rule.listItems, nullptr);
}

TEST_F(DataDialogsTest, TheDialogsCopyOwnsItsContentsAndNoReferences) {
    ASSERT_TRUE(ApplyList(Range(0, 0, 0, 2), L"a,b"));
    ASSERT_TRUE(ApplyList(Range(2, 0, 2, 2), L"a,b"));  // the same rule: shared by two entries
    ASSERT_EQ(sheet->validations.GetSize(), 2);
    // Equal rules are stored once: the entries for A1:A3 and C1:C3 point to one object, whose
    // count is the number of entries using it.
    const ValidationRule* shared = sheet->validations[0].rule;
    ASSERT_EQ(shared, sheet->validations[1].rule);
    ASSERT_EQ(shared->referenceCount, 2);

    // One cell inside the second entry is enough to find its rule; the selection need not match
    // the entry's range.
    Select(Range(2, 1, 2, 1));
    ValidationRule copy;
    LoadRuleForSelection(*sheet, copy);
    // No entry holds the dialog's copy, so its count starts at 0 although the contents equal those
    // of the shared rule.
    EXPECT_EQ(copy.referenceCount, 0);
    EXPECT_TRUE(copy.Equals(*shared));
    ASSERT_NE(copy.listItems, nullptr);
    // Equals compares contents and would also pass with a borrowed list, so the pointers are
    // compared too.
    EXPECT_NE(copy.listItems, shared->listItems);
    // Changing the copy leaves the shared rule as it was.
    copy.SetInputMessage(L"Pick one");
    EXPECT_EQ(shared->inputMessage, nullptr);
    // If the copy borrowed the list or counted as a user, clearing it would damage the items or
    // the count checked next.
    copy.Clear();
    EXPECT_EQ(shared->referenceCount, 2);
    EXPECT_EQ(Items(*shared->listItems), (std::vector<std::wstring>{L"a", L"b"}));
}

TEST_F(DataDialogsTest, ApplyingALiteralListTwiceLeavesOneRule) {
    ASSERT_TRUE(ApplyList(Range(1, 0, 1, 4), L"red, green ,blue"));
    ASSERT_TRUE(ApplyList(Range(1, 0, 1, 4), L"red, green ,blue"));
    // The second application replaces the entry over the same range instead of adding one, and its
    // rule has a single user.
    ASSERT_EQ(sheet->validations.GetSize(), 1);
    EXPECT_EQ(sheet->validations[0].rule->referenceCount, 1);
    EXPECT_TRUE(sheet->validations[0].range.Equals(Range(1, 0, 1, 4)));
    // Each application is its own undo entry; undoing the second keeps one
    // rule over the range.
    g_app.undoHistory.Undo();
    ASSERT_EQ(sheet->validations.GetSize(), 1);
    EXPECT_EQ(sheet->validations[0].rule->referenceCount, 1);
}

TEST_F(DataDialogsTest, LiteralListsAreShownJoinedByTheListSeparator) {
    for (wchar_t separator : {L',', L';'}) {
        g_locale.listSeparator = separator;
        ValidationRule rule;
        // The typed text, with ';' as separator, is " a ;b c;;d". Blanks around an item are
        // trimmed, the one inside "b c" stays, and the empty item between the doubled separators
        // is dropped, giving "a;b c;d".
        const std::wstring typed = std::wstring(L" a ") + separator + L"b c" + separator + separator + L"d";
        ASSERT_TRUE(rule.ParseListSource(typed.c_str()));
        wchar_t text[500];
        JoinListItems(*rule.listItems, text, 500);
        EXPECT_EQ(std::wstring(text), std::wstring(L"a") + separator + L"b c" + separator + L"d");
        // The text shown reads back as the same list.
        ValidationRule again;
        ASSERT_TRUE(again.ParseListSource(text));
        EXPECT_TRUE(StringList::Equals(*again.listItems, *rule.listItems));
        rule.Clear();
        again.Clear();
    }
    // A list too long for the field ends at the last item that fits whole.
    StringList list;
    ASSERT_TRUE(list.AddCopy(L"abc"));
    ASSERT_TRUE(list.AddCopy(L"defgh"));
    wchar_t small[8];
    // "abc,defgh" needs ten places with its terminator and there are eight. The result is "abc",
    // neither cut to "abc,def" nor left with a trailing separator.
    JoinListItems(list, small, 8);
    EXPECT_EQ(std::wstring(small), L"abc");
}

// --- The list picker and the drop-down box ------------------------------------------------------

TEST_F(DataDialogsTest, PickerOffersTheLiteralItemsInOrder) {
    ASSERT_TRUE(ApplyList(Range(0, 0, 0, 0), L" a , b ,,c"));
    StringList items;
    CollectValidationListItems(*sheet->validations[0].rule, CellPosition{0, 0, 0}, items);
    EXPECT_EQ(Items(items), (std::vector<std::wstring>{L"a", L"b", L"c"}));
}

TEST_F(DataDialogsTest, PickerOfAWholeColumnOffersItsUsedRowsOnly) {
    PutText(0, 0, L"north");
    PutNumber(0, 1, 2.5);
    PutText(0, 2, L"south");
    // The source names 65536 rows, but the picker stops after the three filled ones. The number
    // 2.5 is offered as text, like the strings around it.
    ASSERT_TRUE(ApplyList(Range(3, 0, 3, 0), L"=$A$1:$A$65536"));
    StringList items;
    CollectValidationListItems(*sheet->validations[0].rule, CellPosition{0, 3, 0}, items);
    EXPECT_EQ(Items(items), (std::vector<std::wstring>{L"north", L"2.5", L"south"}));
}

TEST_F(DataDialogsTest, PickerOfARowReferenceGoesAcrossAndKeepsBlanksInside) {
    PutText(1, 4, L"x");
    PutText(3, 4, L"z");
    // The source is B5:D5 with C5 blank. The blank becomes an empty item here, whereas an empty
    // piece of a typed list is dropped.
    ASSERT_TRUE(ApplyList(Range(0, 0, 0, 0), L"=$B$5:$D$5"));
    StringList items;
    CollectValidationListItems(*sheet->validations[0].rule, CellPosition{0, 0, 0}, items);
    EXPECT_EQ(Items(items), (std::vector<std::wstring>{L"x", L"", L"z"}));
}

TEST_F(DataDialogsTest, DropDownShowsForTheCellAloneWithAListRuleWhoseBoxIsOn) {
    ASSERT_TRUE(ApplyList(Range(0, 0, 0, 3), L"a,b"));
    ASSERT_TRUE(ApplyList(Range(2, 0, 2, 3), L"a,b", false));
    // The starting case meets every condition: a single cell, a list rule covering it, and the box
    // on. Each selection that follows breaks one of them.
    Select(Range(0, 1, 0, 1));
    EXPECT_TRUE(HasValidationDropDown(g_app, 0, 1));
    Select(Range(0, 1, 0, 2));  // two cells
    EXPECT_FALSE(HasValidationDropDown(g_app, 0, 1));
    Select(Range(2, 1, 2, 1));  // "Combo box" off
    EXPECT_FALSE(HasValidationDropDown(g_app, 2, 1));
    Select(Range(1, 1, 1, 1));  // no rule
    EXPECT_FALSE(HasValidationDropDown(g_app, 1, 1));
    // A merged range holding the cell counts when it is exactly the selection.
    sheet->mergedRanges.Add(Range(0, 3, 1, 3));
    Select(Range(0, 3, 1, 3));
    EXPECT_TRUE(HasValidationDropDown(g_app, 0, 3));
    Select(Range(0, 3, 0, 3));
    EXPECT_FALSE(HasValidationDropDown(g_app, 0, 3));
}

// --- Input help --------------------------------------------------------------------------------

TEST_F(DataDialogsTest, InputHelpTextPutsAnEmptyLineAfterTheTitle) {
    // The caller owns the returned text and releases it with WorkbookFree. The first line break
    // ends the title and the second makes the empty line.
    wchar_t* text = BuildInputHelpText(L"Amount", L"Between 1 and 10");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::wstring(text), L"Amount\r\n\r\nBetween 1 and 10");
    WorkbookFree(text);
    // Without a title the text starts at the message, with no empty line before it.
    text = BuildInputHelpText(nullptr, L"Only the message");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::wstring(text), L"Only the message");
    WorkbookFree(text);
}

TEST_F(DataDialogsTest, LongInputHelpWrapsAt300Pixels) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    // A negative height asks for characters 13 pixels high, not for a line cell of that height.
    HFONT font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
    HGDIOBJ old = SelectObject(dc, font);
    RECT shortBox;
    MeasureInputHelp(dc, L"Enter a whole number", shortBox);
    // A short text gets a box narrower than the limit, so the width follows the text.
    EXPECT_LT(shortBox.right - shortBox.left, kInputHelpMaxWidth);
    std::wstring longText;
    // Twelve sentences of 36 characters make 432, far too many for one line of 300 pixels in this
    // font.
    for (int i = 0; i < 12; ++i) longText += L"Enter a number between one and ten. ";
    RECT longBox;
    MeasureInputHelp(dc, longText.c_str(), longBox);
    EXPECT_LE(longBox.right - longBox.left, kInputHelpMaxWidth);
    // Lines are filled before they break; a box under half the limit would mean breaking too
    // early.
    EXPECT_GT(longBox.right - longBox.left, kInputHelpMaxWidth / 2);
    // Broken into several lines.
    EXPECT_GE(longBox.bottom - longBox.top, 3 * (shortBox.bottom - shortBox.top));
    // The font has to be out of the device context before it is deleted, since GDI does not free
    // an object that is still selected.
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
}

}  // namespace
