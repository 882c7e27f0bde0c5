// The task functions as tasks call them: each test runs task text on a
// fresh workbook and looks at the cells, the sheets and the variables the
// run leaves, with the dialogs and boxes answered by the test.
#include <windows.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fileio/file_dispatch.h"
#include "formula/recalc_chain.h"
#include "formula/value_stack.h"
#include "model/cell_input.h"
#include "model/cell_task_markup.h"
#include "model/error_state.h"
#include "model/validation.h"
#include "platform/message_box.h"
#include "shell/app.h"
#include "shell/help.h"
#include "tasks/task_functions.h"
#include "task_test_support.h"

namespace {

// What the dialogs and boxes of a run were asked, and what they answer.
struct UserSide {
    std::vector<std::string> boxes;  // texts of the message boxes
    // The button that the message box handler returns; a test sets IDYES or IDNO before it runs a
    // question.
    int boxAnswer = IDOK;
    std::vector<std::string> listItems;  // the items of the last list dialog
    std::string listTitle;
    bool listNeedsItem = false;
    // Counts from 0, with -1 for a cancelled dialog, while the ListBox task function counts its
    // result from 1.
    int32_t listChoice = -1;
    std::wstring inputAnswer;
    bool inputGiven = false;
    std::vector<int32_t> pictureTimes;
    std::vector<std::string> freezes;
};
// The hooks below are lambdas without captures, so what they record and answer has to live in a
// global. SetUp replaces it, which keeps one test's answers from reaching the next.
UserSide g_user;

class TaskFunctionTest : public TaskTest {
protected:
    void SetUp() override {
        TaskTest::SetUp();
        g_user = UserSide{};
        // The installed hooks are kept before they are emptied: TearDown puts them back, and a
        // test that wants a real service takes it through InstalledHooks.
        savedHooks_ = g_taskFunctionHooks;
        g_taskFunctionHooks = TaskFunctionHooks{};
        g_taskFunctionHooks.listBox = [](const wchar_t* title, const wchar_t* const* items, int32_t count,
                                         bool needsItem) {
            g_user.listTitle = Narrow(title);
            g_user.listItems.clear();
            // Copies the texts during the call, so the record does not depend on how long the
            // caller keeps its items.
            for (int32_t i = 0; i < count; ++i) g_user.listItems.push_back(Narrow(items[i]));
            g_user.listNeedsItem = needsItem;
            return g_user.listChoice;
        };
        g_taskFunctionHooks.inputBox = [](const wchar_t*, wchar_t* answer, int32_t capacity) {
            // wcsncpy writes no closing zero when the answer fills the buffer, so a long answer
            // also checks that the caller ends the text itself.
            wcsncpy(answer, g_user.inputAnswer.c_str(), static_cast<size_t>(capacity));
            return g_user.inputGiven;
        };
        g_taskFunctionHooks.showPicture = [](const wchar_t*, int32_t milliseconds) {
            g_user.pictureTimes.push_back(milliseconds);
        };
        g_taskFunctionHooks.freezeTitles = [](bool on) {
            g_user.freezes.push_back(on ? "on" : "off");
            // Changes the sheet as well as recording the call, because FreezeTitles without an
            // argument decides by the present state; a hook that only recorded would be told "on"
            // twice.
            g_workbook->activeSheet->frozenRows = on ? 1 : 0;
        };
        savedBoxes_ = SetMessageBoxHandler([](HWND, const wchar_t* text, const wchar_t*, UINT) {
            g_user.boxes.push_back(Narrow(text));
            return g_user.boxAnswer;
        });
    }
    void TearDown() override {
        SetMessageBoxHandler(savedBoxes_);
        g_taskFunctionHooks = savedHooks_;
        // The undo history belongs to g_app and outlives the test, so it is emptied before the
        // base class takes down the rest.
        g_app.undoHistory.Clear();
        TaskTest::TearDown();
    }

    // Runs the text as a task and gives a variable's value at its end.
    std::string Run(const wchar_t* source, const char* variable = "r") {
        // Forgets earlier runs first, so that a test which calls Run several times looks at the
        // runs of its latest call.
        g_taskRuns.clear();
        const int32_t index = AddTask(L"T", source);
        // Runs the task by the index AddTask gave, not by its name, as Run uses the name T for
        // each text.
        book->tasks->RunTaskAt(index);
        return LastVariable(variable);
    }
    // Column, row and sheet count from 0 here, while task text counts from 1: SetNumber(2, 9, 1)
    // fills C10 of the first sheet. The value goes straight into the sheet, without the parsing of
    // a typed entry.
    void SetNumber(int32_t column, int32_t row, double number, int32_t sheet = 0) {
        Cell cell;
        cell.value.SetNumber(number);
        book->sheets[sheet]->SetCell(column, row, cell);
    }
    std::string CellText(int32_t column, int32_t row, int32_t sheet = 0) {
        const CellValue* value = book->sheets[sheet]->GetValuePtr(column, row);
        // A cell that has no value reads as "empty", so a test need not tell a missing cell from a
        // blank one.
        return value ? ShowValue(*value) : "empty";
    }
    // The hooks the program installs, for the tests that use them.
    const TaskFunctionHooks& InstalledHooks() const { return savedHooks_; }
    // A CellRange is first row, first column, last row, last column, so {2, 2, 3, 2} is C3:C4. The
    // active cell becomes the first corner.
    void Select(const CellRange& range) {
        Sheet* sheet = book->activeSheet;
        sheet->selection.range = range;
        sheet->selection.activeRow = range.firstRow;
        sheet->selection.activeColumn = static_cast<uint16_t>(range.firstCol);
    }

private:
    TaskFunctionHooks savedHooks_{};
    MessageBoxHandler savedBoxes_ = nullptr;
};

// --- References --------------------------------------------------------------------------

TEST_F(TaskFunctionTest, ReferencesAreMadeFromNumbersAndSheets) {
    book->RenameSheet(1, L"Data");
    // The relative cases start here. CellRefR takes the column offset first: from E3, (-1, 2)
    // gives column 4 and row 5, shown as 504, while (-5, 0) would need column 0 and is refused.
    book->activeSheet->selection.activeRow = 2;  // E3 active
    book->activeSheet->selection.activeColumn = 4;
    // Where a case checks a row and a column at once it packs them as row * 100 + column, so 305
    // is row 3, column 5.
    const struct {
        const wchar_t* source;
        const char* expected;
    } cases[] = {
        {L"r = Row(CellRef(1, 65536))", "65536"},
        {L"r = Column(CellRef(256, 1))", "256"},
        {L"r = CellRef(257, 1)", "error 15"},
        {L"r = CellRef(1, 0)", "error 15"},
        {L"r = CellRef(1, 1, 4)", "error 15"},
        {L"r = CellRef(1, 1, TRUE)", "error 15"},
        {L"r = Row(CellRefR(0, 0)) * 100 + Column(CellRefR(0, 0))", "305"},
        {L"r = Row(CellRefR(-1, 2)) * 100 + Column(CellRefR(-1, 2))", "504"},
        {L"r = CellRefR(-5, 0)", "error 15"},
        {L"r = CellRefR(0, -3)", "error 15"},
        {L"r = CellRef(2, 3, \"Nowhere\")", "error 23"},
        // The corners stay as given: the selection starts from the first.
        {L"Sel(RangeRef(3, 5, 1, 1)) r = Row(ActiveCell()) * 100 + Column(ActiveCell())", "503"},
        {L"r = RangeRef(0, 1, 1, 1)", "error 15"},
        {L"r = SheetsCount()", "3"},
        {L"r = SheetName(2)", "\"Data\""},
        {L"r = SheetName(4)", "error 15"},
        {L"r = SheetIndex(\"DATA\")", "2"},
        {L"r = SheetIndex(\"Nowhere\")", "error 15"},
        {L"r = LastRow()", "0"},
        {L"r = LastCol(65537)", "error 15"},
        {L"r = WorkbookName()", "\"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.source));
        EXPECT_EQ(Run(c.source), c.expected);
        // A refused reference comes back as an error value in the variable; no error is left
        // pending for the user.
        EXPECT_FALSE(ErrorPending());
        ClearError();
    }
}

TEST_F(TaskFunctionTest, SheetReferencesNameTheirSheet) {
    book->RenameSheet(1, L"Data");
    book->RenameSheet(2, L"It's");
    // Names the sheet in three ways: by its number from 1, by its name, and by a name with an
    // apostrophe, which needs no special writing here.
    Run(L"Set(CellRef(2, 3, 2), 7)\nSet(CellRef(2, 4, \"Data\"), 8)\nSet(RangeRef(3, 1, 3, 1, \"It's\"), 9)");
    EXPECT_FALSE(ErrorPending());
    EXPECT_EQ(CellText(1, 2, 1), "7");  // B3 of Data
    EXPECT_EQ(CellText(1, 3, 1), "8");  // B4 of Data
    EXPECT_EQ(CellText(2, 0, 2), "9");  // C1 of It's
    // B3 of the active sheet stays empty, so the value went to the named sheet and was not written
    // to both.
    EXPECT_EQ(CellText(1, 2, 0), "empty");
}

TEST_F(TaskFunctionTest, LastRowAndColumnCountFromOne) {
    SetNumber(2, 9, 1);   // C10
    SetNumber(5, 3, 1);   // F4
    // Packs three answers in one number: the last row of the sheet is 10, that of column 6 is 4,
    // and column 1 is empty and gives 0, so 10000 + 40 + 0.
    EXPECT_EQ(Run(L"r = LastRow() * 1000 + LastRow(6) * 10 + LastRow(1)"), "10040");
    // The same for columns: 6 for the sheet, 6 for row 4 and 0 for the empty row 5 give 6000 + 60
    // + 0.
    EXPECT_EQ(Run(L"r = LastCol() * 1000 + LastCol(4) * 10 + LastCol(5)"), "6060");
}

TEST_F(TaskFunctionTest, FormulasCannotCallTaskFunctions) {
    // A cell's formula never changes the document nor talks to the user:
    // a task function in a typed formula is refused as the entry is made.
    for (const wchar_t* text : {L"=Set(B1, 5)", L"=MsgBox(\"hi\")", L"=SheetsCount()"}) {
        SCOPED_TRACE(Narrow(text));
        // EnterCellText gives 0 for a refused entry and 1 for an accepted one. The cells and the
        // boxes checked below show that the function did not run either.
        EXPECT_EQ(g_app.EnterCellText(0, 0, text, XfRecord{}), 0);
        EXPECT_TRUE(ErrorPending());
        ClearError();
    }
    EXPECT_EQ(CellText(0, 0), "empty");
    EXPECT_EQ(CellText(1, 0), "empty");
    EXPECT_TRUE(g_user.boxes.empty());
}

// --- Selection and sheets ------------------------------------------------------------------

TEST_F(TaskFunctionTest, SelAndActiveSheetMoveTheSelectionAndGiveThePrevious) {
    Select(CellRange{1, 1, 2, 2});  // B2:C3
    // Sel gives the selection as it was before the call, so p is the first row of B2:C3, which is
    // 2, though the selection has already moved to D5:E9 on Sheet2.
    EXPECT_EQ(Run(L"p = Row(Sel(Sheet2!D5:E9)) r = ActiveSheet()", "r"), "2");
    EXPECT_EQ(LastVariable("p"), "2");
    ASSERT_EQ(book->activeSheet, book->sheets[1]);
    const CellRange& range = book->activeSheet->selection.range;
    // D5:E9 counted from 0: rows 4 to 8 and columns 3 to 4.
    EXPECT_EQ(range.firstRow, 4);
    EXPECT_EQ(range.firstCol, 3);
    EXPECT_EQ(range.lastRow, 8);
    EXPECT_EQ(range.lastCol, 4);
    // References without a sheet now mean the sheet made active.
    SetNumber(0, 0, 42, 1);
    EXPECT_EQ(Run(L"ActiveSheet(1) ActiveSheet(\"Sheet2\") r = A1"), "42");
    EXPECT_EQ(Run(L"r = ActiveSheet(\"Nowhere\")"), "error 15");
    EXPECT_EQ(Run(L"r = ActiveSheet(9)"), "error 15");
    // The refused calls before this, an unknown name and a number past the last sheet, must leave
    // the active sheet as it was.
    EXPECT_EQ(book->activeSheet, book->sheets[1]);
}

TEST_F(TaskFunctionTest, SheetsAreInsertedRenamedAndDeletedByName) {
    Run(L"InsertSheet(\"Extra\")");
    EXPECT_FALSE(ErrorPending());
    ASSERT_EQ(book->GetSheetCount(), 4);
    // The book starts with three sheets, and the new one is put after them.
    EXPECT_STREQ(book->sheets[3]->name, L"Extra");

    // A name that a sheet has, or one too long to keep whole: error 30.
    for (const wchar_t* source : {L"InsertSheet(\"extra\")", L"InsertSheet(\"0123456789012345678901234567890123456789\")"}) {
        SCOPED_TRACE(Narrow(source));
        Run(source);
        // Unlike the reference functions, a refused name is left as a pending error, so it has to
        // be cleared before the next case.
        EXPECT_EQ(g_errorState.code, kErrSheetNameExists);
        ClearError();
        EXPECT_EQ(book->GetSheetCount(), 4);
    }

    // An unknown name deletes nothing and gives an empty value.
    EXPECT_EQ(Run(L"r = DeleteSheet(\"Nowhere\")"), "empty");
    EXPECT_EQ(book->GetSheetCount(), 4);
    // The name is matched without regard to case. With Sheet2 gone, Sheet3 moves up to index 1,
    // and RenameSheet acts on the active sheet, the first one.
    Run(L"DeleteSheet(\"sheet2\") RenameSheet(\"First\")");
    ASSERT_EQ(book->GetSheetCount(), 3);
    EXPECT_STREQ(book->sheets[1]->name, L"Sheet3");
    EXPECT_STREQ(book->activeSheet->name, L"First");
    // A name another sheet has leaves the name as it was.
    Run(L"RenameSheet(\"Extra\")");
    EXPECT_STREQ(book->activeSheet->name, L"First");
    ClearError();
}

TEST_F(TaskFunctionTest, TheLastShownSheetIsNeverDeleted) {
    // The first two calls delete their sheets; the third would leave the book with none and is
    // refused, so the count stays at 1.
    Run(L"DeleteSheet(\"Sheet1\") DeleteSheet(\"Sheet2\") DeleteSheet(\"Sheet3\") r = SheetsCount()");
    EXPECT_EQ(LastVariable("r"), "1");
    ASSERT_EQ(book->GetSheetCount(), 1);
    EXPECT_STREQ(book->sheets[0]->name, L"Sheet3");
    ClearError();

    // Nor the one left shown when the others are hidden.
    delete book;
    // A new book of two sheets, so that hiding one leaves a single sheet shown while two still
    // exist.
    book = new Workbook;
    ASSERT_TRUE(book->InitNew(2));
    Run(L"HideSheet(TRUE)");
    ASSERT_EQ(book->CountShownSheets(), 1);
    const int32_t shown = book->activeSheet->index;
    // HideSheet may leave either sheet active, so the text names the one still shown: index 1 is
    // Sheet2, index 0 is Sheet1.
    Run(shown == 1 ? L"DeleteSheet(\"Sheet2\")" : L"DeleteSheet(\"Sheet1\")");
    EXPECT_EQ(book->GetSheetCount(), 2);
    ClearError();
}

// --- Values and cells ------------------------------------------------------------------------

TEST_F(TaskFunctionTest, SetStoresValuesNeverFormulas) {
    // A1 holds a formula: B1 gets its value, which stays when A1 changes.
    ASSERT_EQ(g_app.EnterCellText(0, 0, L"=2*21", XfRecord{}), 1);
    // Makes sure that the source really is a formula; otherwise the number found in B1 would not
    // show that Set stores the result.
    ASSERT_EQ(book->sheets[0]->GetCellPtr(0, 0)->value.type, kValueFormula);
    // Covers a formula's result, a text, an error and a function's result. The error of 1/0 is
    // stored in D1 as a value and does not stop the statements after it.
    Run(L"Set(B1, A1) Set(C1, \"text\") Set(D1, 1/0) Set(E1, SheetIndex(\"Sheet2\"))");
    EXPECT_FALSE(ErrorPending());
    const Cell* b1 = book->sheets[0]->GetCellPtr(1, 0);
    ASSERT_NE(b1, nullptr);
    EXPECT_EQ(b1->value.type, kValueNumber);
    EXPECT_EQ(CellText(1, 0), "42");
    EXPECT_EQ(CellText(2, 0), "\"text\"");
    EXPECT_EQ(CellText(3, 0), "error 7");
    ASSERT_NE(book->sheets[0]->GetCellPtr(4, 0), nullptr);
    EXPECT_EQ(book->sheets[0]->GetCellPtr(4, 0)->value.type, kValueNumber);
    EXPECT_EQ(CellText(4, 0), "2");

    Run(L"Set(A1, 5)");
    // Had B1 taken the formula or a link to A1, it would now show 5.
    EXPECT_EQ(CellText(1, 0), "42");
    // Set takes one cell; a range is refused with an error value.
    EXPECT_EQ(Run(L"r = Set(A1:B2, 1)"), "error 23");
    EXPECT_TRUE(book->modified);
}

TEST_F(TaskFunctionTest, SetKeepsTheTaskAndIconOfACellTask) {
    SetText(0, 0, L"Go#Icon:5#Task:x = 1");
    SetText(1, 0, L"Plain#Task:y = 2");
    // Only the text before the first marker is replaced. The markup needs a text cell, so the
    // number 12 becomes part of the text 12#Icon:5#Task:x = 1 and is no longer a number.
    Run(L"Set(A1, 12) Set(B1, \"New\")");
    EXPECT_EQ(CellText(0, 0), "\"12#Icon:5#Task:x = 1\"");
    EXPECT_EQ(CellText(1, 0), "\"New#Task:y = 2\"");
}

TEST_F(TaskFunctionTest, CellTaskWritesItsMarkupIntoTheActiveCell) {
    book->activeSheet->selection.activeRow = 1;
    book->activeSheet->selection.activeColumn = 2;
    // The first call writes to C2, which is active at the start, and the second to D1 after Sel.
    // Without the third argument no icon marker is written, and an empty text still leaves the
    // task marker.
    Run(L"CellTask(\"Hi\", \"MsgBox(1)\", 3) Sel(D1) CellTask(\"\", \"x = 1\")");
    EXPECT_EQ(CellText(2, 1), "\"Hi#Icon:3#Task:MsgBox(1)\"");
    EXPECT_EQ(CellText(3, 0), "\"#Task:x = 1\"");
}

TEST_F(TaskFunctionTest, ClearFunctionsWorkOnTheSelection) {
    SetNumber(0, 0, 1);
    SetNumber(1, 1, 2);
    SetNumber(3, 3, 3);
    Select(CellRange{0, 0, 1, 1});
    // Puts a validation rule on the whole selection, so that ClearValidation has something to
    // remove; B2 stands for the selected cells.
    Run(L"ComboBox(\"a,b\")");
    EXPECT_NE(book->activeSheet->validations.RuleAt(1, 1), nullptr);
    Run(L"ClearValidation() Clear()");
    EXPECT_EQ(book->activeSheet->validations.RuleAt(1, 1), nullptr);
    EXPECT_EQ(CellText(0, 0), "empty");
    EXPECT_EQ(CellText(1, 1), "empty");
    // D4 lies outside the selection and must keep its value.
    EXPECT_EQ(CellText(3, 3), "3");
}

TEST_F(TaskFunctionTest, SortTakesKeysWithinTheSelection) {
    const double column[] = {30, 10, 20};
    const struct {
        const wchar_t* source;
        const char* expected;  // column A from the top after the sort
    } cases[] = {
        {L"Sort(1)", "10 20 30"},
        {L"Sort(1, FALSE)", "30 20 10"},
        // The first row is a header and stays in place.
        {L"Sort(1, 1, 0, 1, 0, 1, 1)", "30 10 20"},
        // The same key twice sorts nothing.
        {L"Sort(1, 1, 1)", "30 10 20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.source));
        // Each case starts from 30, 10, 20 again, since the sort before it has changed the column.
        for (int32_t row = 0; row < 3; ++row) SetNumber(0, row, column[row]);
        // Rows 0 to 2 of column A. With one column selected, 1 is the only key that Sort can
        // accept, and 0 in a later key's place means no key.
        Select(CellRange{0, 0, 2, 0});
        Run(c.source);
        EXPECT_FALSE(ErrorPending());
        EXPECT_EQ(CellText(0, 0) + " " + CellText(0, 1) + " " + CellText(0, 2), c.expected);
    }
    // A key outside the selection is #VALUE! and sorts nothing.
    for (const wchar_t* source : {L"r = Sort(2)", L"r = Sort(-1)", L"r = Sort(1, 1, 4)"}) {
        SCOPED_TRACE(Narrow(source));
        for (int32_t row = 0; row < 3; ++row) SetNumber(0, row, column[row]);
        EXPECT_EQ(Run(source), "error 15");
        // The key is refused before any row moves, so the column still begins with 30.
        EXPECT_EQ(CellText(0, 0), "30");
    }
}

TEST_F(TaskFunctionTest, PasteOptionsComeBackAfterTheCall) {
    book->pasteContents = 1;
    // The arguments stand in for the workbook's paste options during this call only. They mix 0
    // and 1, so an option that was not put back would show in one of the checks below.
    Run(L"r = Paste(0, 1, 1, 1)");
    EXPECT_EQ(book->pasteContents, 1);
    EXPECT_EQ(book->pasteFormats, 1);
    EXPECT_EQ(book->pasteValidation, 1);
    EXPECT_EQ(book->pasteSkipEmpty, 0);
    EXPECT_EQ(book->pasteResultsOnly, 0);
    // Nothing was copied beforehand, and whether the paste itself succeeds does not matter here,
    // so a pending error is dropped.
    ClearError();
}

TEST_F(TaskFunctionTest, GoalSeekRefusesCellsOfAnotherSheet) {
    // Both cells must be single ones on the active sheet. The three texts put the wrong reference
    // first, then last, then use a range, and each gets an error value without a pending error.
    EXPECT_EQ(Run(L"r = GoalSeek(Sheet2!A1, 5, B1)"), "error 23");
    EXPECT_EQ(Run(L"r = GoalSeek(A1, 5, Sheet2!B1)"), "error 23");
    EXPECT_EQ(Run(L"r = GoalSeek(A1:A2, 5, B1)"), "error 23");
    EXPECT_FALSE(ErrorPending());
}

TEST_F(TaskFunctionTest, CellsAreInsertedAndDeletedAtTheSelection) {
    SetNumber(0, 1, 5);  // A2
    SetNumber(1, 0, 6);  // B1
    // The selection is A2. FALSE moves cells down, so 5 goes from A2 to A3, and the matching
    // delete brings it back.
    Select(CellRange{1, 0, 1, 0});
    Run(L"InsertCells(FALSE)");
    EXPECT_EQ(CellText(0, 1), "empty");
    EXPECT_EQ(CellText(0, 2), "5");
    Run(L"DeleteCells(FALSE)");
    EXPECT_EQ(CellText(0, 1), "5");
    Select(CellRange{0, 0, 0, 0});
    // With TRUE the cells move right, in the second row as well although only A1 is selected: 6
    // goes from B1 to C1 and 5 from A2 to B2.
    Run(L"InsertCells(TRUE)");
    EXPECT_EQ(CellText(2, 0), "6");
    EXPECT_EQ(CellText(1, 1), "5");
    EXPECT_EQ(CellText(0, 1), "empty");
    EXPECT_TRUE(book->modified);
}

TEST_F(TaskFunctionTest, FormatPainterCopiesTheWholeFormat) {
    XfRecord percent = book->xfs[0];
    percent.numberFormat = 9;  // 0%
    const int32_t index = book->FindOrAddXf(percent);
    // Index 0 is the format that untouched cells have, so the new format must get another index
    // for the checks below to mean something.
    ASSERT_GT(index, 0);
    book->sheets[1]->SetCellFormat(0, 0, static_cast<int16_t>(index));  // Sheet2!A1
    Select(CellRange{2, 2, 3, 2});  // C3:C4
    Run(L"FormatPainter(Sheet2!A1)");
    EXPECT_FALSE(ErrorPending());
    for (int32_t row : {2, 3}) {
        const int32_t format = book->sheets[0]->GetCellFormat(2, row);
        ASSERT_GT(format, 0) << row;
        EXPECT_EQ(book->xfs[format].numberFormat, 9) << row;
    }
    // C5, just below the selection, keeps the default format.
    EXPECT_EQ(book->sheets[0]->GetCellFormat(2, 4), 0);
}

TEST_F(TaskFunctionTest, TopLeftCellScrollsAndGivesThePreviousCell) {
    // Each call gives the corner as it was before. The first answers A1, so row 1; the second
    // answers C7, set a moment ago, so column 3: 1 * 100 + 3 = 103.
    EXPECT_EQ(Run(L"r = Row(TopLeftCell(C7)) * 100 + Column(TopLeftCell(D8))"), "103");
    EXPECT_EQ(book->activeSheet->leftColumn, 3);
    EXPECT_EQ(book->activeSheet->topRow, 7);
    // Without an argument the corner is read and not moved: D8 is row 8, column 4.
    EXPECT_EQ(Run(L"r = Row(TopLeftCell()) * 100 + Column(TopLeftCell())"), "804");
}

TEST_F(TaskFunctionTest, SaveWritesTheTypeOfTheNameAndKeepsTheWorkbooks) {
    SetNumber(0, 0, 12);
    // SetUp emptied the hooks, so the program's own save service is put back for this one test,
    // which needs a real file.
    g_taskFunctionHooks.saveWorkbook = InstalledHooks().saveWorkbook;
    ASSERT_NE(g_taskFunctionHooks.saveWorkbook, nullptr);
    const std::wstring path = UniqueTempPath(L"task-save", L".csv");
    // The backslashes of the path go into the task text as they are; in a task string a quote is
    // what has to be doubled.
    const std::wstring source = L"Save(" + std::wstring(L"\"") + path + L"\")";
    Run(source.c_str());
    EXPECT_FALSE(ErrorPending());
    // The extension of the name picks the format of the file written, but the open workbook keeps
    // its own type.
    EXPECT_EQ(book->fileType, kFileTypeNative);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char bytes[64] = {};
    DWORD read = 0;
    // Reads raw bytes, since the text is UTF-16 with the low byte first: "12" after the mark is FF
    // FE 31 00 32 00. The zeros inside are why the comparison below gives its length.
    ReadFile(file, bytes, sizeof bytes - 1, &read, nullptr);
    CloseHandle(file);
    DeleteFileW(path.c_str());
    // Unicode text: the byte-order mark, then "12".
    EXPECT_EQ(std::string(bytes, read).substr(0, 6), std::string("\xFF\xFE" "1\0" "2\0", 6));
}

TEST_F(TaskFunctionTest, ViewStatesAreReadBeforeTheyChange) {
    // Static, so that the hooks can reach it without a capture; it therefore outlives the test and
    // is cleared first.
    static std::vector<std::string> calls;
    calls.clear();
    g_taskFunctionHooks.setFullScreen = [](bool on) { calls.push_back(on ? "full on" : "full off"); };
    g_taskFunctionHooks.toggleAutoFilter = [] { calls.push_back("filter"); };
    g_app.fullScreen = 0;
    // The answer is the state before the call, so switching full screen on from 0 gives FALSE.
    EXPECT_EQ(Run(L"r = FullScreen(TRUE)"), "FALSE");
    // The filter is toggled only when its state differs.
    EXPECT_EQ(Run(L"r = Filter(FALSE)"), "FALSE");
    EXPECT_EQ(Run(L"r = Filter(TRUE)"), "FALSE");
    // Three calls were made but two reached the hooks: Filter(FALSE) found the filter already off.
    // Toggling it then would have switched it on.
    EXPECT_EQ(calls, (std::vector<std::string>{"full on", "filter"}));
    // Without a chooser the file box is cancelled.
    EXPECT_EQ(Run(L"r = FileBox(\"Open\")"), "empty");
}

// --- Rows, columns and the view -------------------------------------------------------------

TEST_F(TaskFunctionTest, RowHeightAndColumnWidthAreHeldToTheirFields) {
    Select(CellRange{1, 1, 2, 2});
    Sheet* sheet = book->activeSheet;
    // Read before any change, so that the refused call can be compared with the height the row
    // really had.
    const int32_t height = sheet->GetRowHeightPixels(1);
    // A height out of range changes nothing and gives the current height.
    EXPECT_EQ(Run(L"r = RowHeight(-1)"), std::to_string(height));
    // Row 5 lies outside the selection, so equal heights show that the refused value was stored
    // nowhere.
    EXPECT_EQ(sheet->GetRowHeight(1), sheet->GetRowHeight(5));
    // The fraction is cut, not rounded: 20.9 becomes 20.
    EXPECT_EQ(Run(L"r = RowHeight(20.9) r = RowHeight()"), "20");
    // Heights are stored in fifteenths of a pixel, so 20 pixels are 300.
    EXPECT_EQ(sheet->GetRowHeight(2), 20 * 15);
    // 100000 is still accepted, but 100000 * 15 does not fit the row's field, so the height is
    // held at 0x7FFF instead of wrapping. The next number up is refused.
    Run(L"RowHeight(100000)");
    EXPECT_EQ(sheet->GetRowHeight(1), 0x7FFF);
    EXPECT_EQ(sheet->GetRowHeight(2), 0x7FFF);
    Run(L"RowHeight(100001)");
    EXPECT_EQ(sheet->GetRowHeight(1), 0x7FFF);

    const int32_t width = sheet->columns.GetWidth(1);
    EXPECT_EQ(Run(L"r = ColWidth(1000001)"), std::to_string(width));
    EXPECT_EQ(sheet->columns.GetWidth(1), width);
    // The largest width accepted, held at the 0xFFFF that the column's field can take; 1000001
    // above was refused and left the width alone.
    Run(L"ColWidth(1000000)");
    EXPECT_EQ(sheet->columns.GetWidth(1), 0xFFFF);
    EXPECT_EQ(sheet->columns.GetWidth(2), 0xFFFF);
    EXPECT_EQ(Run(L"ColWidth(2560) r = ColWidth()"), "2560");
}

TEST_F(TaskFunctionTest, WholeColumnsTakeTheHeightAsTheirDefault) {
    // Gives one row deep in the sheet a record of its own, since such a row must take the new
    // height as well as the rows that merely follow the default.
    SetNumber(0, 40000, 1);  // a row record far down
    Select(CellRange{0, 0, kLastRow, 1});  // A:B
    // For whole columns the height becomes the sheet's default. Making a record for each of the
    // selected rows would give the same heights but fill the sheet with empty rows.
    Run(L"RowHeight(30)");
    Sheet* sheet = book->activeSheet;
    EXPECT_EQ(sheet->GetRowHeight(40000), 30 * 15);
    EXPECT_EQ(sheet->GetRowHeight(12345), 30 * 15);
    // Only the rows that had records have them.
    EXPECT_LE(sheet->rows.GetSize(), 40001);
    // The row shows the new height above and still has no record, so the height came from the
    // default.
    EXPECT_FALSE(sheet->RowExists(12345));
}

TEST_F(TaskFunctionTest, HidingRowsAndColumnsGivesThePreviousState) {
    Select(CellRange{1, 1, 2, 2});
    EXPECT_EQ(Run(L"r = RowHide(TRUE)"), "FALSE");
    EXPECT_TRUE(book->activeSheet->IsRowHidden(1));
    EXPECT_TRUE(book->activeSheet->IsRowHidden(2));
    // The row after the selection stays visible, which catches a range taken one too far.
    EXPECT_FALSE(book->activeSheet->IsRowHidden(3));
    EXPECT_EQ(Run(L"r = RowHide(FALSE)"), "TRUE");
    EXPECT_FALSE(book->activeSheet->IsRowHidden(2));
    EXPECT_EQ(Run(L"r = ColHide(TRUE)"), "FALSE");
    EXPECT_TRUE(book->activeSheet->columns.IsHidden(2));
    // Without an argument the function tells the state that the call before it left.
    EXPECT_EQ(Run(L"r = ColHide()"), "TRUE");
}

TEST_F(TaskFunctionTest, ZoomIsHeldWithinItsRange) {
    EXPECT_EQ(Run(L"r = Zoom(5)"), "100");
    // The third sheet is checked although the first is active: the zoom goes to other sheets too,
    // and 5 is raised to the lower limit of 10.
    EXPECT_EQ(book->sheets[2]->zoom, 10);
    // Gives the zoom as it was held, 10, not the 5 that was asked for; 1000 is then lowered to
    // 300.
    EXPECT_EQ(Run(L"r = Zoom(1000)"), "10");
    EXPECT_EQ(book->sheets[0]->zoom, 300);
    EXPECT_EQ(Run(L"r = Zoom()"), "300");
}

TEST_F(TaskFunctionTest, FreezeTitlesWithoutArgumentToggles) {
    // The first call finds no frozen rows and freezes, the second finds the row that the hook
    // froze and releases it. Each gives the state it found.
    EXPECT_EQ(Run(L"a = FreezeTitles() b = FreezeTitles()", "a"), "FALSE");
    EXPECT_EQ(LastVariable("b"), "TRUE");
    EXPECT_EQ(book->activeSheet->frozenRows, 0);
    EXPECT_EQ(g_user.freezes, (std::vector<std::string>{"on", "off"}));
}

TEST_F(TaskFunctionTest, ModifiedReadsAndSetsTheFlag) {
    book->SetModified(false);
    // The flag is read, set and read again in one run, so a shows the state before the change and
    // r the state after it.
    EXPECT_EQ(Run(L"a = Modified() b = Modified(TRUE) r = Modified()", "a"), "FALSE");
    EXPECT_EQ(LastVariable("r"), "TRUE");
    EXPECT_TRUE(book->modified);
}

// --- Talking to the user ------------------------------------------------------------------------

TEST_F(TaskFunctionTest, MessageBoxesShowTextOrThePendingError) {
    // An error handed to MsgBox is shown by its own text and also comes back as the result,
    // whereas a plain message gives an empty value.
    EXPECT_EQ(Run(L"r = MsgBox(1/0)"), "error 7");
    EXPECT_EQ(Run(L"r = MsgBox(\"Hello\")"), "empty");
    EXPECT_EQ(g_user.boxes, (std::vector<std::string>{"!!Div0", "Hello"}));
    g_user.boxAnswer = IDYES;
    EXPECT_EQ(Run(L"r = YesNoBox(\"Sure?\")"), "TRUE");
    g_user.boxAnswer = IDNO;
    EXPECT_EQ(Run(L"r = YesNoBox(\"Sure?\")"), "FALSE");
}

TEST_F(TaskFunctionTest, InputBoxGivesTextOrEmpty) {
    g_user.inputGiven = true;
    g_user.inputAnswer = L"42";
    // The answer stays text even when it looks like a number, hence the quotes; ListBox2 below
    // does read its item as a value.
    EXPECT_EQ(Run(L"r = InputBox(\"Number?\")"), "\"42\"");
    g_user.inputAnswer = std::wstring(150, L'x');
    // The answer is cut to 99 characters, however long the typed text is.
    EXPECT_EQ(Run(L"r = Len(InputBox(\"Long?\"))"), "99");
    g_user.inputGiven = false;
    EXPECT_EQ(Run(L"r = InputBox(\"Number?\")"), "empty");
}

TEST_F(TaskFunctionTest, ListBoxListsTheFilledCellsColumnByColumn) {
    SetText(0, 0, L"a1");
    SetText(0, 3, L"a4");
    SetText(0, 6, L"a7");
    SetNumber(1, 2, 32);
    SetText(1, 8, L"b9");
    g_user.listChoice = 3;
    // The dialog answers 3, counted from 0, and the task gets 4, counted from 1. The number refers
    // to the listed items, not to cell rows, since empty cells are left out.
    EXPECT_EQ(Run(L"r = ListBox(\"Pick\", A1:B10)"), "4");
    EXPECT_EQ(g_user.listTitle, "Pick");
    // Column A is read to its end before column B, and numbers appear as text in the list.
    EXPECT_EQ(g_user.listItems, (std::vector<std::string>{"a1", "a4", "a7", "32", "b9"}));
    EXPECT_FALSE(g_user.listNeedsItem);
    // With TRUE the task gets the item itself instead of its number, and the cell's number 32
    // comes back as a number.
    EXPECT_EQ(Run(L"r = ListBox(\"Pick\", A1:B10, TRUE)"), "32");
    g_user.listChoice = 4;
    EXPECT_EQ(Run(L"r = ListBox(\"Pick\", A1:B10, TRUE)"), "\"b9\"");
    g_user.listChoice = -1;
    // A cancelled dialog gives #N/A here, while ListBox2 gives an empty value.
    EXPECT_EQ(Run(L"r = ListBox(\"Pick\", A1:B10)"), "error 42");
    // Empty cells list nothing, and OK then gives #N/A.
    g_user.listChoice = 0;
    EXPECT_EQ(Run(L"r = ListBox(\"Pick\", D1:E5)"), "error 42");
    EXPECT_TRUE(g_user.listItems.empty());
}

TEST_F(TaskFunctionTest, ListBox2ReadsTheChosenItemAsAValue) {
    g_user.listChoice = 1;
    EXPECT_EQ(Run(L"r = ListBox2(\"Pick\", \"10\", 20, \"\")"), "20");
    // The empty third item is left out of the list.
    EXPECT_EQ(g_user.listItems, (std::vector<std::string>{"10", "20"}));
    EXPECT_TRUE(g_user.listNeedsItem);
    g_user.listChoice = 0;
    EXPECT_EQ(Run(L"r = ListBox2(\"Pick\", \"plain\", \"x\")"), "\"plain\"");
    g_user.listChoice = -1;
    EXPECT_EQ(Run(L"r = ListBox2(\"Pick\", \"plain\")"), "empty");
}

// --- Media and programs ---------------------------------------------------------------------------

TEST_F(TaskFunctionTest, PictureTimesAreHeldWithinATimersRange) {
    Run(L"ShowPicture(\"a.bmp\") ShowPicture(\"a.bmp\", 2) ShowPicture(\"a.bmp\", 0.5) ShowPicture(\"a.bmp\", 1E12) "
        L"ShowPicture(\"a.bmp\", -3)");
    // Seconds become milliseconds, so 0.5 gives 500. A missing or negative time gives -1, which
    // sets no time, and one too long is held at the limit instead of overflowing the 32-bit count.
    EXPECT_EQ(g_user.pictureTimes, (std::vector<int32_t>{-1, 2000, 500, kPictureTimeLimit, -1}));
}

TEST_F(TaskFunctionTest, SoundsAndCallsFailQuietly) {
    // No sound card, no phone: each call gives an empty value, no error.
    EXPECT_EQ(Run(L"a = PlaySound(\"C:\\no such.wav\") b = PlaySound() c = Beep() d = Beep(-1) r = MakeCall(\"123\")",
                  "r"),
              "empty");
    EXPECT_EQ(LastVariable("a"), "empty");
    EXPECT_EQ(LastVariable("d"), "empty");
    EXPECT_FALSE(ErrorPending());
}

TEST_F(TaskFunctionTest, StatementsLeaveTheStackAsTheyFoundIt) {
    // Each call leaves one value, which its statement drops: a leak would
    // fill the stack long before the loop ends.
    AddTask(L"Nothing", L"z = 0");
    // Three calls a round make 1500 values over the loop. The count of 500 shows that the loop ran
    // to its end, and RunTask is included because a nested run uses the stack as well.
    EXPECT_EQ(Run(L"k = 0 for i = 1 to 500 MakeCall(\"1\") RunTask(\"Nothing\") Beep() k = k + 1 end", "k"), "500");
    EXPECT_FALSE(ErrorPending());
}

TEST_F(TaskFunctionTest, RunAppCommandLineQuotesTheProgram) {
    const struct {
        const wchar_t* program;
        const wchar_t* parameters;
        const char* expected;
    } cases[] = {
        {L"C:\\My Programs\\tool.exe", L"a b", "\"C:\\My Programs\\tool.exe\" a b"},
        {L"C:\\tool.exe", nullptr, "\"C:\\tool.exe\""},
        {L"C:\\tool.exe", L"", "\"C:\\tool.exe\""},
    };
    for (const auto& c : cases) {
        // The program is quoted whether or not its path holds blanks. A missing and an empty
        // parameter text both leave no blank at the end, and the line returned must be released
        // with MemFree.
        wchar_t* line = BuildRunAppCommandLine(c.program, c.parameters);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(Narrow(line), c.expected);
        MemFree(line);
    }
}

// The echo program copied into a folder whose path holds blanks, and the
// file where it writes the arguments it got.
class EchoProgram {
public:
    EchoProgram() {
        std::wstring source = ECHO_ARGUMENTS_PROGRAM;
        // A path that starts at the root of a Unix-like system is reached through drive Z:, as
        // Wine maps it; the slashes are then turned for the Windows calls.
        if (!source.empty() && source[0] == L'/') source = L"Z:" + source;
        for (wchar_t& c : source)
            if (c == L'/') c = L'\\';
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id keeps test programs that run at the same time out of each other's folder,
        // and the blanks in the name are what the tests are about.
        folder_ = std::wstring(temp) + L"velmo echo " + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder_.c_str(), nullptr);
        path_ = folder_ + L"\\echo args.exe";
        copied_ = CopyFileW(source.c_str(), path_.c_str(), FALSE) != 0;
        // Removes an output left by an earlier run, which Arguments would otherwise take for the
        // new one.
        DeleteFileW(Output().c_str());
    }
    ~EchoProgram() {
        DeleteFileW(Output().c_str());
        DeleteFileW(path_.c_str());
        // Must come last, as RemoveDirectoryW removes only an empty folder.
        RemoveDirectoryW(folder_.c_str());
    }
    // A copy would delete the folder and its files while the first object still uses them.
    EchoProgram(const EchoProgram&) = delete;
    EchoProgram& operator=(const EchoProgram&) = delete;

    bool Copied() const { return copied_; }
    const std::wstring& Path() const { return path_; }
    std::wstring Output() const { return path_ + L".txt"; }
    // The arguments the program wrote, waiting up to 20 seconds for them.
    std::string Arguments() const {
        for (int waited = 0; waited < 200; ++waited) {
            // Sharing is for reading only, so the open fails while the program still has the file
            // open for writing; the loop then waits and tries again instead of reading half the
            // arguments.
            HANDLE file = CreateFileW(Output().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                char buffer[4096];
                DWORD read = 0;
                ReadFile(file, buffer, sizeof buffer, &read, nullptr);
                CloseHandle(file);
                return std::string(buffer, read);
            }
            Sleep(100);
        }
        return "<no output>";
    }

private:
    std::wstring folder_;
    std::wstring path_;
    bool copied_ = false;
};

// A task text naming the path as a string (a quote doubled).
std::wstring Quoted(const std::wstring& text) {
    std::wstring out = L"\"";
    for (wchar_t c : text) {
        // Doubles a quote inside the text, so a"b is written as "a""b".
        if (c == L'"') out += L'"';
        out += c;
    }
    return out + L"\"";
}

TEST_F(TaskFunctionTest, RunAppStartsAProgramWhosePathHoldsBlanks) {
    EchoProgram echo;
    // Without the copy the start would fail for a reason that has nothing to do with quoting, so
    // the test stops here.
    ASSERT_TRUE(echo.Copied());
    const std::wstring source = L"r = RunApp(" + Quoted(echo.Path()) + L", \"a b\")";
    EXPECT_EQ(Run(source.c_str()), "TRUE");
    // The program writes one argument to a line. Had the blanks in its path split the command
    // line, parts of the path would stand before a and b.
    EXPECT_EQ(echo.Arguments(), "a\nb\n");
    // A program that cannot be started gives FALSE and leaves no pending error.
    EXPECT_EQ(Run(L"r = RunApp(\"C:\\no such folder\\tool.exe\", \"a\")"), "FALSE");
    EXPECT_FALSE(ErrorPending());
}

TEST_F(TaskFunctionTest, BrowserGetsTheAddressAsOneArgument) {
    EchoProgram echo;
    ASSERT_TRUE(echo.Copied());
    // A scratch association whose command quotes the program and "%1".
    wchar_t key[128];
    // A key of its own under the current user, with the process id in its name, so the real
    // browser association is not touched.
    swprintf(key, 128, L"Software\\VelmoTests\\browser-%lu", GetCurrentProcessId());
    const std::wstring root = key;
    const std::wstring command = L"\"" + echo.Path() + L"\" \"%1\"";
    auto write = [](const std::wstring& path, const std::wstring& text) {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        // The size is in bytes and includes the closing zero, as REG_SZ data requires. A null
        // value name writes the key's default value, which is where associations are kept.
        RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(k);
    };
    // The extension names a class, and the class holds the command; the lookup has to follow both
    // steps to find the echo program.
    write(root + L"\\.html", L"VelmoTestPage");
    write(root + L"\\VelmoTestPage\\Shell\\Open\\Command", command);
    // The lookup is global, so it is kept here and put back at the end, before the scratch key is
    // deleted.
    const BrowserLookup saved = g_browserLookup;
    g_browserLookup = BrowserLookup{HKEY_CURRENT_USER, key};
    // The task installs the program's own services.
    g_taskFunctionHooks.startBrowser = [](const wchar_t* page) {
        wchar_t browser[kBrowserCommandCapacity];
        GetBrowserCommand(browser, kBrowserCommandCapacity);
        // An empty buffer means that no command was found, and the result is then FALSE without a
        // start.
        return browser[0] && StartProgramWithArgument(browser, page);
    };
    // The doubled quotes of the task text become single ones in the address. It also holds blanks
    // and a backslash before a quote, which the command line must escape so that they neither
    // split the argument nor end it early.
    EXPECT_EQ(Run(L"r = IBrowser(\"http://x/?q=\"\"a b\"\" c\\\"\"&d\")"), "TRUE");
    EXPECT_EQ(echo.Arguments(), "http://x/?q=\"a b\" c\\\"&d\n");
    g_browserLookup = saved;
    RegDeleteTreeW(HKEY_CURRENT_USER, key);
}

// --- Run control ------------------------------------------------------------------------------

TEST_F(TaskFunctionTest, RunTaskKeepsTheCallersVariables) {
    AddTask(L"Other", L"v = 99 w = 1");
    EXPECT_EQ(Run(L"v = 1 RunTask(\"Other\") RunTask(\"Nowhere\") r = v", "r"), "1");
    // The inner run is listed before the one that called it, and the unknown name starts no run.
    // Had both shared their variables, v would have come back as 99.
    EXPECT_EQ(RunNames(), "Other T");
}

TEST_F(TaskFunctionTest, ATaskCallingItselfThroughRunTaskEndsWithAnError) {
    const int32_t index = AddTask(L"Again", L"depth = 1 RunTask(\"Again\")");
    // This test starts the task itself instead of through Run, so it has to forget the earlier
    // runs here.
    g_taskRuns.clear();
    book->tasks->RunTaskAt(index);
    EXPECT_EQ(g_errorState.code, kErrIterationLimit);
    ClearError();
    // The nesting is cut at a fixed depth, well before the program's own stack would run out.
    EXPECT_LE(g_taskRuns.size(), static_cast<size_t>(kMaxNestedTaskRuns));
    // Each nested run that locked the screen updates must have released them, on the way out
    // through the error too; a count left above 0 would keep the lock on.
    EXPECT_EQ(g_app.updateLock, 0);
    // The program goes on: the next task runs.
    EXPECT_EQ(Run(L"r = 5"), "5");
}

TEST_F(TaskFunctionTest, ReturnStopsTheRun) {
    EXPECT_EQ(Run(L"a = 1 Return() r = 2", "a"), "1");
    // The assignment after Return was not carried out, so the variable is still empty.
    EXPECT_EQ(LastVariable("r"), "empty");
    // Only the run that returns stops.
    AddTask(L"Inner", L"x = 1 Return() x = 2");
    // Return in the inner task gives control back to the caller, which goes on with its next
    // statement.
    EXPECT_EQ(Run(L"RunTask(\"Inner\") r = 3"), "3");
}

TEST_F(TaskFunctionTest, TickCountIsInSeconds) {
    // The clock is read before and after the run, and the result must lie between the two
    // readings; the extra millisecond on each side covers the rounding of the number shown as
    // text.
    const double before = GetTickCount() * 0.001;
    const std::string shown = Run(L"r = TickCount()");
    const double after = GetTickCount() * 0.001;
    const double seconds = std::stod(shown);
    EXPECT_GE(seconds, before - 0.001);
    EXPECT_LE(seconds, after + 0.001);
}

}  // namespace
