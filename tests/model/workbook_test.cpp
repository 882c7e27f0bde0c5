/*
 * Exercises Workbook from construction to destruction: its sheet list, format pools, linked books,
 * password value and the text of sheet references. The fixture resets the program state, installs
 * a hook that records tab rebuilds and then creates one Workbook, which becomes the global
 * g_workbook. Hooks report through the global g_calls, so SetUp clears it before each test. Tests
 * for lack of memory switch failures on with SetAllocationFailure and off again with -1 before
 * they check the outcome.
 */
#include "model/workbook.h"

#include <cstring>
#include <string>

#include "formula/recalc_chain.h"
#include "model/ref_counted_pool.h"
#include "model/text_util.h"
#include "test_support.h"

namespace {

// Besides the counters, it keeps the active sheet as the tab hook last saw it. That lets a test
// prove that activeSheet was already updated when the tabs were rebuilt.
struct HookCalls {
    int resetInterpreter = 0;
    int loadGlobalTasks = 0;
    int removeTaskMenuItems = 0;
    int startTimer = 0;
    int stopTimer = 0;
    int rebuildTabs = 0;
    Sheet* activeAtRebuild = nullptr;
};
HookCalls g_calls;

class WorkbookTest : public ::testing::Test {
protected:
    // The hooks are in place before the workbook is created, because the constructor already calls
    // some of them.
    void SetUp() override {
        ResetProgramState();
        g_calls = HookCalls{};
        g_workbookHooks = WorkbookHooks{};
        g_workbookHooks.rebuildSheetTabs = [](Workbook& workbook) {
            ++g_calls.rebuildTabs;
            g_calls.activeAtRebuild = workbook.activeSheet;
        };
        book = new Workbook;
    }
    // Failures go off first, since a test that stopped at an ASSERT may have left them on. The
    // book may be null when a test deleted it itself. The hooks are reset last, as the destructor
    // can still call one.
    void TearDown() override {
        SetAllocationFailure(-1);
        delete book;
        g_workbookHooks = WorkbookHooks{};
    }

    // Names the sheets of a new workbook as given, in order.
    void MakeSheets(std::initializer_list<const wchar_t*> names) {
        // A failed ASSERT leaves this helper and not the test that called it.
        for (const wchar_t* name : names) ASSERT_NE(book->AddSheet(name), nullptr);
    }
    std::wstring Name(int32_t index) const { return book->sheets[index]->name; }

    // A formula cell on a sheet whose node says where it lives.
    static void PutFormula(Sheet* sheet, int32_t column, int32_t row) {
        const uint8_t code[] = {1, 0, 0, 0, 0};
        int32_t index = g_formulaPool->Add(code, sizeof code, 1);
        // The node records the sheet's index as it is now. When a sheet in front is deleted,
        // DeleteSheet has to correct this number, which is what the tests with this helper look
        // at.
        FormulaNode* node = FormulaNode::Create(
            index, CellPosition{static_cast<uint16_t>(row), static_cast<uint16_t>(column),
                                static_cast<uint16_t>(sheet->index)});
        Cell cell;
        cell.value.SetFormula(node);
        sheet->SetCell(column, row, cell);
    }

    // The suffix serves positive and negative numbers alike. The format returned holds texts that
    // someone must free: the pool once it has appended the format, otherwise the caller through
    // FreeTexts.
    static NumberFormat Fixed(int32_t decimals, const wchar_t* suffix = nullptr) {
        NumberFormat format;
        format.InitNumeric(false, false, decimals, nullptr, suffix, L"-", suffix);
        return format;
    }

    Workbook* book = nullptr;
};

// --- A new workbook ------------------------------------------------------------------

TEST_F(WorkbookTest, ConstructionMakesTheOpenWorkbookWithEmptyTablesAndNoContent) {
    EXPECT_EQ(g_workbook, book);
    EXPECT_EQ(book->sheets.GetSize(), 0);
    EXPECT_EQ(book->fonts.GetSize(), 0);
    EXPECT_EQ(book->xfs.GetSize(), 0);
    EXPECT_EQ(book->numberFormats.GetSize(), 0);
    EXPECT_EQ(book->activeSheet, nullptr);
    ASSERT_NE(book->definedNames, nullptr);
    ASSERT_NE(book->tasks, nullptr);
    ASSERT_NE(book->taskVariables, nullptr);
    EXPECT_EQ(book->tasks->GetSize(), 0);
    ASSERT_NE(book->externSheets, nullptr);
    ASSERT_EQ(book->externSheets->xti.GetSize(), 1);  // the count word
    EXPECT_EQ(book->externSheets->xti[0], 0);
    ASSERT_EQ(book->externalBooks.GetSize(), 1);  // this workbook itself
    EXPECT_EQ(book->externalBooks[0]->index, 0);
    EXPECT_EQ(book->externalBooks[0]->fileName[0], L'\0');
    EXPECT_EQ(book->codePage, static_cast<int32_t>(GetACP()));
    EXPECT_EQ(book->currentTask, -1);
    EXPECT_EQ(book->nextSheetNumber, 1);
    EXPECT_TRUE(book->IsUntitled());
    EXPECT_EQ(book->modified, 0);
    EXPECT_EQ(book->showSheetTabs, 1);
    EXPECT_EQ(book->paletteCount, 56);
    // With flags of 0 or 1, a sum of 3 means that all three are on, and the 0 below that both are
    // off.
    EXPECT_EQ(book->pasteContents + book->pasteFormats + book->pasteValidation, 3);
    EXPECT_EQ(book->pasteSkipEmpty + book->pasteResultsOnly, 0);
}

TEST_F(WorkbookTest, DefaultPaletteByColourIndex) {
    struct Case {
        int colourIndex;
        COLORREF rgb;
    };
    const Case cases[] = {
        {8, RGB(0, 0, 0)},           {10, RGB(0xFF, 0, 0)},       {12, RGB(0, 0, 0xFF)},
        {17, RGB(0, 0x80, 0)},       {25, RGB(0x80, 0x20, 0x60)}, {40, RGB(0, 0xCC, 0xFF)},
        {44, RGB(0xA6, 0xCA, 0xF0)}, {55, RGB(0x96, 0x96, 0x96)}, {63, RGB(0x42, 0x42, 0x42)},
    };
    // The table starts at colour index 8, so index 8 is entry 0 and index 63 is entry 55, the last
    // of the 56.
    for (const Case& c : cases) EXPECT_EQ(book->palette[c.colourIndex - 8], c.rgb) << c.colourIndex;
}

TEST_F(WorkbookTest, InitNewFillsTheSheetsAndPools) {
    ASSERT_TRUE(book->InitNew(3));
    ASSERT_EQ(book->sheets.GetSize(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(book->sheets[i]->index, i);
        EXPECT_EQ(Name(i), L"Sheet" + std::to_wstring(i + 1));
    }
    EXPECT_EQ(book->activeSheet, book->sheets[0]);
    // The number for the next default name, not the sheet count: Sheet1 to Sheet3 are taken, so 4
    // follows.
    EXPECT_EQ(book->nextSheetNumber, 4);
    EXPECT_EQ(book->numberFormats.GetSize(), 16);
    EXPECT_EQ(book->lastBuiltinNumberFormat, 15);
    EXPECT_EQ(book->numberFormats[0].general, 1);
    EXPECT_EQ(book->numberFormats[15].kind, kValueString);
    ASSERT_EQ(book->fonts.GetSize(), 6);
    for (int32_t i = 0; i < 6; ++i) {
        FontRecord expected = MakeBuiltinFont(i);
        // The comparison covers the whole record byte for byte, padding included, so both sides
        // have to be filled in the same way throughout.
        EXPECT_EQ(std::memcmp(&book->fonts[i], &expected, sizeof expected), 0) << i;
    }
    ASSERT_EQ(book->xfs.GetSize(), 1);
    XfRecord xf0 = MakeDefaultXf();
    EXPECT_EQ(std::memcmp(&book->xfs[0], &xf0, sizeof xf0), 0);
    EXPECT_EQ(book->xfs[0].font, 0);
    EXPECT_EQ(book->xfs[0].numberFormat, 0);
}

TEST_F(WorkbookTest, InitNewWithoutSheetsDoesNothing) {
    // A count of zero or less succeeds but leaves the pools empty too. Font 0, format 0 and the
    // default cell format do not exist after such a call.
    EXPECT_TRUE(book->InitNew(0));
    EXPECT_TRUE(book->InitNew(-2));
    EXPECT_EQ(book->sheets.GetSize(), 0);
    EXPECT_EQ(book->numberFormats.GetSize(), 0);
    EXPECT_EQ(book->fonts.GetSize(), 0);
    EXPECT_EQ(book->nextSheetNumber, 1);
}

TEST_F(WorkbookTest, DefaultSheetNameBaseComesFromTheStringTable) {
    wchar_t text[32];
    ASSERT_GT(LoadProgramString(kDefaultSheetNameString, text, 32), 0);
    EXPECT_STREQ(text, L"Sheet");
}

TEST_F(WorkbookTest, LifetimeHooksRunAtConstructionAndDestruction) {
    // The fixture's workbook was built before the hooks below were set, and g_workbook holds one
    // workbook at a time. It has to go before a second one is created.
    delete book;
    book = nullptr;
    EXPECT_EQ(g_workbook, nullptr);

    g_workbookHooks.resetInterpreter = [] { ++g_calls.resetInterpreter; };
    // The hook adds to workbook.tasks, so the constructor must have created that table before it
    // makes the call.
    g_workbookHooks.loadGlobalTasks = [](Workbook& workbook) {
        ++g_calls.loadGlobalTasks;
        Task task;
        task.name = DuplicateString(L"Tidy");
        task.global = 1;
        workbook.tasks->Add(task);
    };
    g_workbookHooks.removeTaskMenuItems = [] { ++g_calls.removeTaskMenuItems; };
    book = new Workbook;
    EXPECT_EQ(g_calls.resetInterpreter, 1);
    EXPECT_EQ(g_calls.loadGlobalTasks, 1);
    ASSERT_EQ(book->tasks->GetSize(), 1);
    EXPECT_STREQ((*book->tasks)[0].name, L"Tidy");
    EXPECT_EQ(g_calls.removeTaskMenuItems, 0);
    delete book;
    book = nullptr;
    EXPECT_EQ(g_calls.removeTaskMenuItems, 1);
    EXPECT_EQ(g_workbook, nullptr);
}

TEST_F(WorkbookTest, DestructionTakesTheFormulasOutOfTheChain) {
    ASSERT_TRUE(book->InitNew(2));
    PutFormula(book->sheets[0], 0, 0);
    PutFormula(book->sheets[1], 3, 7);
    ASSERT_EQ(RecalculationChain::Count(), 2);
    // The chain is global and outlives the workbook. Nodes left in it would point at formulas that
    // are gone.
    delete book;
    book = nullptr;
    EXPECT_EQ(RecalculationChain::Count(), 0);
    EXPECT_EQ(RecalculationChain::GetFirst(), nullptr);
}

TEST_F(WorkbookTest, NewTaskHasNoReference) {
    Task task;
    EXPECT_EQ(task.name, nullptr);
    EXPECT_EQ(task.reference.kind, 0);
    EXPECT_EQ(task.reference.book, 0);
    // No real column has the number -1, so an unset reference cannot be taken for cell A1.
    EXPECT_EQ(task.reference.range.firstCol, -1);
    EXPECT_EQ(task.runOn, kTaskRunOnNone);
}

// --- State -----------------------------------------------------------------------

TEST_F(WorkbookTest, SetModifiedRunsTheTimerOnChangesOfTheFlag) {
    g_workbookHooks.startAutoSaveTimer = [] { ++g_calls.startTimer; };
    g_workbookHooks.stopAutoSaveTimer = [] { ++g_calls.stopTimer; };
    // The flag is already 0, so this is no change and the timer is left alone. Of the two calls
    // with true further down, the first alone starts the timer.
    book->SetModified(false);
    EXPECT_EQ(book->changedDuringTask, 1);  // set even when nothing changes
    EXPECT_EQ(g_calls.stopTimer, 0);
    book->SetModified(true);
    book->SetModified(true);
    EXPECT_EQ(book->modified, 1);
    EXPECT_EQ(g_calls.startTimer, 1);
    // Cleared by hand, because SetModified sets this mark whichever value it is given.
    book->changedDuringTask = 0;
    book->SetModified(false);
    EXPECT_EQ(book->modified, 0);
    EXPECT_EQ(g_calls.stopTimer, 1);
    EXPECT_EQ(book->changedDuringTask, 1);
}

// --- Sheets ----------------------------------------------------------------------

TEST_F(WorkbookTest, SheetNumbersAreNotReusedAfterADelete) {
    ASSERT_TRUE(book->InitNew(3));
    // Sheet3 moves to index 1 and the next number stays 4. The sheet added afterwards is therefore
    // Sheet4 at index 2: the number in a default name and the index part ways after a delete.
    ASSERT_TRUE(book->DeleteSheet(1));
    ASSERT_EQ(book->sheets.GetSize(), 2);
    EXPECT_EQ(Name(1), L"Sheet3");
    EXPECT_EQ(book->sheets[1]->index, 1);
    Sheet* added = book->AddSheet(nullptr);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(std::wstring(added->name), L"Sheet4");
    EXPECT_EQ(added->index, 2);
    EXPECT_EQ(book->nextSheetNumber, 5);
}

TEST_F(WorkbookTest, AddSheetKeepsAGivenNameCutTo39Characters) {
    MakeSheets({L"Data", L"Data"});  // not checked for uniqueness here
    EXPECT_EQ(Name(1), L"Data");
    // With two sheets of the same name, the search gives the first.
    EXPECT_EQ(book->FindSheet(L"DATA"), 0);
    std::wstring longName(45, L'x');
    Sheet* sheet = book->AddSheet(longName.c_str());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(std::wstring(sheet->name), std::wstring(39, L'x'));
    EXPECT_EQ(book->nextSheetNumber, 1);  // given names use no number
}

TEST_F(WorkbookTest, AddSheetOutOfMemoryAddsNothing) {
    ASSERT_TRUE(book->InitNew(1));
    SetAllocationFailure(0);
    EXPECT_EQ(book->AddSheet(nullptr), nullptr);
    SetAllocationFailure(-1);
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
    EXPECT_EQ(book->sheets.GetSize(), 1);
    // Still 2, as after InitNew: a number is used up when the sheet is really added, so a failed
    // attempt leaves no gap in the names.
    EXPECT_EQ(book->nextSheetNumber, 2);
}

// A reference stores its sheet numbers in single bytes. Index 255 is the highest they can hold,
// which makes the 256th sheet the last.
TEST_F(WorkbookTest, TheSheetAfterTheLastThatReferencesCanNameIsRefused) {
    ASSERT_TRUE(book->InitNew(3));
    while (book->GetSheetCount() < 256) ASSERT_NE(book->AddSheet(nullptr), nullptr) << book->GetSheetCount();
    EXPECT_EQ(Name(255), L"Sheet256");
    EXPECT_EQ(g_errorState.code, 0);

    EXPECT_EQ(book->AddSheet(nullptr), nullptr);
    EXPECT_EQ(g_errorState.code, kErrNumberOutOfBounds);
    ClearError();
    EXPECT_EQ(book->AddSheet(L"Extra"), nullptr);
    EXPECT_EQ(g_errorState.code, kErrNumberOutOfBounds);
    ClearError();
    // The third argument lifts the check of the name, as a later test shows, but not the limit on
    // the count.
    EXPECT_EQ(book->AddSheet(L"Extra", true), nullptr) << "nor may a reader add one";
    EXPECT_EQ(g_errorState.code, kErrNumberOutOfBounds);
    ClearError();
    EXPECT_EQ(book->GetSheetCount(), 256);
    EXPECT_EQ(book->nextSheetNumber, 257) << "a refused sheet uses no number";

    // Room again after a delete.
    ASSERT_TRUE(book->DeleteSheet(0));
    // The delete leaves 255 sheets, so the new one gets index 255. Its name goes on from 257, the
    // number that the refused attempts did not use.
    Sheet* added = book->AddSheet(nullptr);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(std::wstring(added->name), L"Sheet257");
    EXPECT_EQ(added->index, 255);
}

TEST_F(WorkbookTest, SheetNamesThatAReferenceCannotReadBackAreRefused) {
    ASSERT_TRUE(book->InitNew(2));
    const wchar_t* const refused[] = {L"a:b", L"[Book]", L"Q1]", L"in\\out", L"in/out", L"Why?", L"*", L""};
    for (const wchar_t* name : refused) {
        EXPECT_FALSE(book->RenameSheet(1, name)) << Narrow(name);
        EXPECT_EQ(g_errorState.code, kErrInvalidName) << Narrow(name);
        ClearError();
        EXPECT_EQ(Name(1), L"Sheet2");
        EXPECT_EQ(book->AddSheet(name), nullptr) << Narrow(name);
        EXPECT_EQ(g_errorState.code, kErrInvalidName) << Narrow(name);
        ClearError();
        EXPECT_EQ(book->GetSheetCount(), 2);
    }
    // The refusal comes before the test for a name in use.
    EXPECT_FALSE(book->RenameSheet(1, L"Sheet1?"));
    // Sheet1? is free as a name, and still the error is the one for a bad name; a name in use sets
    // no error code.
    EXPECT_EQ(g_errorState.code, kErrInvalidName);
    ClearError();

    // Apostrophes are allowed, even at both ends, because reference text doubles them when it puts
    // a name in quotes.
    const wchar_t* const accepted[] = {L"Bob's", L"Sheet 2", L"Q1-2026", L"100%", L"'Quoted'", L"A&B (draft)"};
    for (const wchar_t* name : accepted) {
        EXPECT_TRUE(book->RenameSheet(1, name)) << Narrow(name);
        EXPECT_EQ(Name(1), name);
        // The suffix keeps the new name apart from the one sheet 1 has just taken. The added sheet
        // is deleted again, so each round starts with two sheets.
        Sheet* added = book->AddSheet((std::wstring(name) + L" 2").c_str());
        ASSERT_NE(added, nullptr) << Narrow(name);
        EXPECT_TRUE(book->DeleteSheet(added->index));
    }
    EXPECT_EQ(g_errorState.code, 0);

    // A reader takes the names of a file as they are.
    Sheet* read = book->AddSheet(L"from:file", true);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::wstring(read->name), L"from:file");
}

TEST_F(WorkbookTest, InitNewReportsOutOfMemory) {
    SetAllocationFailure(1);
    EXPECT_FALSE(book->InitNew(3));
    SetAllocationFailure(-1);
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
}

TEST_F(WorkbookTest, FindSheetIgnoresCase) {
    ASSERT_TRUE(book->InitNew(3));
    EXPECT_EQ(book->FindSheet(L"sheet3"), 2);
    EXPECT_EQ(book->FindSheet(L"SHEET1"), 0);
    // The whole name has to match: neither the beginning of a name nor a longer one finds
    // anything.
    EXPECT_EQ(book->FindSheet(L"Sheet"), -1);
    EXPECT_EQ(book->FindSheet(L"Sheet10"), -1);
    EXPECT_EQ(book->FindSheet(nullptr), -1);
}

TEST_F(WorkbookTest, RenameRefusesANameAnotherSheetHasInAnyCase) {
    ASSERT_TRUE(book->InitNew(3));
    struct Case {
        int32_t index;
        const wchar_t* name;
        bool accepted;
        const wchar_t* stored;
    };
    // The cases build on each other in this order. Sheet 1 becomes Totals in the fourth, which is
    // why sheet 2 cannot be called totals in the fifth.
    const Case cases[] = {
        {1, L"SHEET1", false, L"Sheet2"},
        {1, L"sheet3", false, L"Sheet2"},
        {0, L"SHEET1", true, L"SHEET1"},  // its own name in another case
        {1, L"Totals", true, L"Totals"},
        {2, L"totals", false, L"Sheet3"},
        {3, L"Other", false, nullptr},  // no such sheet
    };
    for (const Case& c : cases) {
        EXPECT_EQ(book->RenameSheet(c.index, c.name), c.accepted) << c.name;
        if (c.stored) {
            EXPECT_EQ(Name(c.index), c.stored) << c.name;
        }
    }
    EXPECT_EQ(g_errorState.code, 0);  // callers report the refusal
}

TEST_F(WorkbookTest, RenameCutsTo39CharactersAndComparesTheCutName) {
    ASSERT_TRUE(book->InitNew(2));
    std::wstring name39(39, L'q');
    ASSERT_TRUE(book->RenameSheet(0, (name39 + L"first").c_str()));
    EXPECT_EQ(Name(0), name39);
    // Both names shrink to the same 39 letters. If the full names were compared, they would differ
    // in their tails and two sheets would end up with one name.
    EXPECT_FALSE(book->RenameSheet(1, (name39 + L"second").c_str()));
    EXPECT_EQ(Name(1), L"Sheet2");
}

TEST_F(WorkbookTest, HidingAndShowingSheets) {
    ASSERT_TRUE(book->InitNew(3));
    ASSERT_TRUE(book->SetSheetHidden(0, true));
    EXPECT_EQ(book->sheets[0]->visibility, kSheetHidden);
    EXPECT_EQ(book->activeSheet, book->sheets[1]);  // the first tab's sheet
    EXPECT_EQ(g_calls.rebuildTabs, 1);
    // The new active sheet is set before the hook runs, so the rebuilt tabs never start from the
    // hidden one.
    EXPECT_EQ(g_calls.activeAtRebuild, book->sheets[1]);

    ASSERT_TRUE(book->SetSheetHidden(1, true));
    EXPECT_EQ(book->activeSheet, book->sheets[2]);
    // Sheet 2 is the only one shown now: hiding it does nothing.
    EXPECT_FALSE(book->SetSheetHidden(2, true));
    EXPECT_EQ(book->sheets[2]->visibility, kSheetShown);
    // Still 2: the refused call did not rebuild the tabs.
    EXPECT_EQ(g_calls.rebuildTabs, 2);

    ASSERT_TRUE(book->SetSheetHidden(0, false));
    EXPECT_EQ(book->sheets[0]->visibility, kSheetShown);
    // Sheet 2 was active and is still shown, yet showing sheet 0 selects the first tab again.
    EXPECT_EQ(book->activeSheet, book->sheets[0]);
    EXPECT_EQ(book->CountShownSheets(), 2);
    EXPECT_FALSE(book->SetSheetHidden(3, true));
    EXPECT_FALSE(book->SetSheetHidden(-1, false));
}

TEST_F(WorkbookTest, AnInternalSheetCanNeitherBeHiddenNorShown) {
    ASSERT_TRUE(book->InitNew(3));
    book->sheets[1]->visibility = kSheetInternal;
    EXPECT_FALSE(book->SetSheetHidden(1, true));
    EXPECT_FALSE(book->SetSheetHidden(1, false));
    EXPECT_EQ(book->sheets[1]->visibility, kSheetInternal);
    EXPECT_EQ(g_calls.rebuildTabs, 0);
    // It has no tab: with sheet 0 hidden, sheet 2 is the last shown one.
    ASSERT_TRUE(book->SetSheetHidden(0, true));
    // Sheet 1 is not marked hidden, but it does not count as shown either. Counting it would let
    // the last tab disappear.
    EXPECT_FALSE(book->SetSheetHidden(2, true));
}

TEST_F(WorkbookTest, DeleteSheetOutsideTheListDoesNothing) {
    ASSERT_TRUE(book->InitNew(2));
    EXPECT_FALSE(book->DeleteSheet(2));
    EXPECT_FALSE(book->DeleteSheet(-1));
    EXPECT_EQ(book->sheets.GetSize(), 2);
    EXPECT_EQ(g_calls.rebuildTabs, 0);
}

TEST_F(WorkbookTest, DeleteSheetKeepsTheLastShownSheet) {
    ASSERT_TRUE(book->InitNew(2));
    ASSERT_TRUE(book->SetSheetHidden(1, true));
    // Sheet 1 is hidden, so sheet 0 has the only tab and must stay. Deleting the hidden sheet
    // afterwards takes no tab away and is allowed.
    EXPECT_FALSE(book->DeleteSheet(0));
    ASSERT_EQ(book->sheets.GetSize(), 2);
    ASSERT_TRUE(book->DeleteSheet(1));  // a hidden one can go
    EXPECT_EQ(book->sheets.GetSize(), 1);
    EXPECT_EQ(book->activeSheet, book->sheets[0]);
}

TEST_F(WorkbookTest, DeleteSheetMovesLaterFormulasDownAndSelectsTheFirstTab) {
    ASSERT_TRUE(book->InitNew(3));
    // Makes the sheet that is about to go the active one. Had DeleteSheet not selected another,
    // activeSheet would point at a deleted sheet.
    book->activeSheet = book->sheets[1];
    PutFormula(book->sheets[0], 1, 1);
    PutFormula(book->sheets[1], 2, 2);
    PutFormula(book->sheets[2], 3, 3);
    ASSERT_EQ(RecalculationChain::Count(), 3);

    ASSERT_TRUE(book->DeleteSheet(1));
    EXPECT_EQ(RecalculationChain::Count(), 2);  // the deleted sheet's formula left
    int seen = 0;
    // The chain's order is not assumed. The row tells the formulas apart: row 1 was on sheet 0 and
    // keeps its number, row 3 was on sheet 2 and must now say 1.
    for (FormulaNode* node = RecalculationChain::GetFirst(); node; node = node->next, ++seen) {
        if (node->position.row == 1) {
            EXPECT_EQ(node->position.sheet, 0);
        } else {
            EXPECT_EQ(node->position.row, 3);
            EXPECT_EQ(node->position.sheet, 1);  // was on sheet 2
        }
    }
    EXPECT_EQ(seen, 2);
    Cell cell;
    // Reaches the formula through its cell this time, to see that cell and chain agree on the new
    // sheet number.
    book->sheets[1]->GetCell(3, 3, cell);
    ASSERT_EQ(cell.value.type, kValueFormula);
    EXPECT_EQ(cell.value.GetFormula()->position.sheet, 1);
    EXPECT_EQ(book->activeSheet, book->sheets[0]);
    EXPECT_EQ(g_calls.rebuildTabs, 1);
}

// --- Pools -----------------------------------------------------------------------

TEST_F(WorkbookTest, FindOrAddXfFindsTheDefaultFormat) {
    ASSERT_TRUE(book->InitNew(1));
    XfRecord copy = book->xfs[0];
    EXPECT_EQ(book->FindOrAddXf(copy), 0);
    EXPECT_EQ(book->FindOrAddXf(MakeDefaultXf()), 0);
    EXPECT_EQ(book->xfs.GetSize(), 1);
    copy.saveIndex = 7;  // not part of the comparison
    EXPECT_EQ(book->FindOrAddXf(copy), 0);

    XfRecord bold = MakeDefaultXf();
    bold.font = 1;
    // The default format is entry 0, so the first new one becomes entry 1; the second call finds
    // that entry and adds nothing.
    EXPECT_EQ(book->FindOrAddXf(bold), 1);
    EXPECT_EQ(book->FindOrAddXf(bold), 1);
    EXPECT_EQ(book->xfs.GetSize(), 2);
}

TEST_F(WorkbookTest, FindOrAddFontMatchesByLook) {
    ASSERT_TRUE(book->InitNew(1));
    EXPECT_EQ(book->FindOrAddFont(MakeBuiltinFont(4)), 3);  // the same record as font 3
    FontRecord tahoma = MakeBuiltinFont(0);
    tahoma.tag = 0;  // carried along, not part of the look
    EXPECT_EQ(book->FindOrAddFont(tahoma), 0);
    tahoma.weight = kFontWeightBold;
    // The built-in fonts take 0 to 5, so a changed weight makes this a new entry at 6.
    EXPECT_EQ(book->FindOrAddFont(tahoma), 6);
    EXPECT_EQ(book->fonts.GetSize(), 7);
}

TEST_F(WorkbookTest, PoolsOutOfMemoryAddNothing) {
    ASSERT_TRUE(book->InitNew(1));
    // Both records must differ from everything in the pools. A match would be returned without any
    // allocation, and the failure would not be reached.
    XfRecord other = MakeDefaultXf();
    other.font = 2;
    FontRecord font = MakeBuiltinFont(0);
    font.height = 400;
    // Fill both pools up to their capacity so that the next add must grow.
    while (book->xfs.GetSize() < book->xfs.GetCapacity()) book->xfs.Add(MakeDefaultXf());
    while (book->fonts.GetSize() < book->fonts.GetCapacity()) book->fonts.Add(MakeBuiltinFont(1));
    int32_t xfCount = book->xfs.GetSize();
    int32_t fontCount = book->fonts.GetSize();
    SetAllocationFailure(0);
    EXPECT_EQ(book->FindOrAddXf(other), -1);
    EXPECT_EQ(book->FindOrAddFont(font), -1);
    SetAllocationFailure(-1);
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
    EXPECT_EQ(book->xfs.GetSize(), xfCount);
    EXPECT_EQ(book->fonts.GetSize(), fontCount);
}

TEST_F(WorkbookTest, FindOrAddNumberFormatFindsOrAppends) {
    ASSERT_TRUE(book->InitNew(1));
    NumberFormat twoDecimals = Fixed(2);
    // A two-decimal format is already there as built-in entry 2. The index does not say who owns
    // the texts afterwards; whether the pool has grown does.
    EXPECT_EQ(book->FindOrAddNumberFormat(twoDecimals, -1), 2);
    twoDecimals.FreeTexts();  // found: the caller keeps its texts
    EXPECT_EQ(book->numberFormats.GetSize(), 16);

    NumberFormat three = Fixed(3);
    EXPECT_EQ(book->FindOrAddNumberFormat(three, -1), 16);  // the pool owns the texts now
    EXPECT_EQ(book->numberFormats[16].decimals, 3);
    EXPECT_TRUE(book->IsCustomNumberFormat(16));
    // Entry 15 is the last built-in format, and custom ones begin right after it.
    EXPECT_FALSE(book->IsCustomNumberFormat(15));
}

TEST_F(WorkbookTest, FindOrAddNumberFormatAtAnIndexReplacesOrGrows) {
    ASSERT_TRUE(book->InitNew(1));
    NumberFormat four = Fixed(4);
    // The pool has 16 entries, 0 to 15. Writing at 20 fills 16 to 19 with empty ones and brings
    // the size to 21.
    EXPECT_EQ(book->FindOrAddNumberFormat(four, 20), 20);
    ASSERT_EQ(book->numberFormats.GetSize(), 21);
    EXPECT_EQ(book->numberFormats[18].kind, 0);  // the gap holds empty entries
    EXPECT_EQ(book->numberFormats[20].decimals, 4);

    NumberFormat percent = Fixed(1, L"%");
    EXPECT_EQ(book->FindOrAddNumberFormat(percent, 20), 20);  // the old texts are freed
    EXPECT_EQ(book->numberFormats.GetSize(), 21);
    EXPECT_EQ(book->numberFormats[20].percent, 1);
    EXPECT_STREQ(book->numberFormats[20].positiveSuffix, L"%");
}

TEST_F(WorkbookTest, DeleteNumberFormatRenumbersTheCellFormats) {
    ASSERT_TRUE(book->InitNew(1));
    NumberFormat a = Fixed(3);
    NumberFormat b = Fixed(4);
    ASSERT_EQ(book->FindOrAddNumberFormat(a, -1), 16);
    ASSERT_EQ(book->FindOrAddNumberFormat(b, -1), 17);
    // One cell format for the entry to be deleted, one for the entry after it and one for a
    // built-in format. They become xfs 1 to 3, behind the default.
    const uint16_t used[] = {16, 17, 3};
    for (uint16_t format : used) {
        XfRecord xf = MakeDefaultXf();
        xf.numberFormat = format;
        book->xfs.Add(xf);
    }

    EXPECT_FALSE(book->DeleteNumberFormat(5));  // built-in
    EXPECT_FALSE(book->DeleteNumberFormat(18));  // no such entry
    ASSERT_TRUE(book->DeleteNumberFormat(16));
    EXPECT_EQ(book->xfs[1].numberFormat, 0);  // shows General now
    // Entry 17 slid down to 16, so its user has to follow. A cell format left at 17 would point
    // past the end of the list.
    EXPECT_EQ(book->xfs[2].numberFormat, 16);
    EXPECT_EQ(book->xfs[3].numberFormat, 3);
    EXPECT_EQ(book->xfs[0].numberFormat, 0);
    ASSERT_EQ(book->numberFormats.GetSize(), 17);
    EXPECT_EQ(book->numberFormats[16].decimals, 4);
}

// --- Links ---------------------------------------------------------------------------

TEST_F(WorkbookTest, BookSheetsOfTheOwnAndALinkedWorkbook) {
    ASSERT_TRUE(book->InitNew(2));
    // Book 0 is this workbook itself, and its sheets are searched without regard to case. A linked
    // book differs: there a name that is not found is added and gets the next index.
    EXPECT_EQ(book->FindOrAddBookSheet(L"SHEET2", 0), 1);
    EXPECT_EQ(book->FindOrAddBookSheet(L"Data", 0), -1);  // the own book adds nothing
    EXPECT_EQ(book->GetBookSheetCount(0), 2);
    // Own sheets come out as SheetSource, so a caller can handle them without knowing the class
    // behind them.
    EXPECT_EQ(book->GetBookSheet(0, 1), static_cast<SheetSource*>(book->sheets[1]));

    ExternalBook* linked = new ExternalBook;
    ASSERT_EQ(book->externalBooks.AddBook(linked), 1);
    EXPECT_EQ(book->FindOrAddBookSheet(L"Data", 1), 0);
    EXPECT_EQ(book->FindOrAddBookSheet(L"DATA", 1), 0);
    EXPECT_EQ(book->FindOrAddBookSheet(L"Other", 1), 1);
    ASSERT_EQ(book->GetBookSheetCount(1), 2);
    EXPECT_STREQ(book->GetBookSheetName(1, 1), L"Other");
    EXPECT_EQ(linked->sheets[1]->book, linked);
    EXPECT_EQ(linked->sheets[1]->index, 1);

    // A wrong book or sheet number is answered with 0, -1 or null, depending on the method, so
    // callers have to test the result.
    EXPECT_EQ(book->GetBookSheetCount(5), 0);
    EXPECT_EQ(book->FindOrAddBookSheet(L"Data", 5), -1);
    EXPECT_EQ(book->GetBookSheet(1, 2), nullptr);
    EXPECT_EQ(book->GetBookSheetName(0, -1), nullptr);
}

TEST_F(WorkbookTest, AnUnfetchedLinkedCellReadsNotAvailable) {
    ExternalSheet sheet;
    CellValue value;
    sheet.GetValue(0, 0, value);
    // The value is an error and not a blank or 0, which a formula could take for real data.
    EXPECT_EQ(value.type, kValueError);
    EXPECT_EQ(value.GetInt(), kCellErrorNA);
    EXPECT_EQ(sheet.LastUsedRow(0), 65535);
}

TEST_F(WorkbookTest, CellTaskIconOfStringCellsOnly) {
    ASSERT_TRUE(book->InitNew(2));
    struct Case {
        const wchar_t* text;
        int32_t icon;
    };
    // The icon number is read after #Icon: up to the next #. A text without that part gives 0, the
    // same answer as for an empty cell or a missing sheet.
    const Case cases[] = {
        {L"Total#Icon:5#Task:Chart()", 5},
        {L"Jump#Task:Sel(A1)", 0},
        {L"Big#Icon:12#Task:Beep()", 12},  // every digit is read back
        {L"Plain text", 0},
    };
    for (int32_t row = 0; row < 4; ++row) {
        Cell cell;
        CellValue::SetString(cell.value, cases[row].text);
        book->sheets[1]->SetCell(2, row, cell);
    }
    for (int32_t row = 0; row < 4; ++row) EXPECT_EQ(book->GetCellTaskIcon(1, 2, row), cases[row].icon) << row;
    Cell number;
    number.value.SetNumber(5);
    book->sheets[1]->SetCell(3, 0, number);
    EXPECT_EQ(book->GetCellTaskIcon(1, 3, 0), 0);
    EXPECT_EQ(book->GetCellTaskIcon(1, 9, 9), 0);  // empty
    EXPECT_EQ(book->GetCellTaskIcon(0, 2, 0), 0);  // another sheet
    EXPECT_EQ(book->GetCellTaskIcon(7, 2, 0), 0);  // no such sheet
}

// --- Password --------------------------------------------------------------------------

TEST_F(WorkbookTest, PasswordCheckValue) {
    // Each character counts times its position, starting at 1, so the order matters: abc gives 590
    // and cba 586.
    EXPECT_EQ(ComputePasswordCheckValue(L"abc"), 97 * 1 + 98 * 2 + 99 * 3);
    EXPECT_EQ(ComputePasswordCheckValue(L"abc"), 590);
    EXPECT_EQ(ComputePasswordCheckValue(L"cba"), 99 + 98 * 2 + 97 * 3);
    EXPECT_EQ(ComputePasswordCheckValue(L""), 0);
    EXPECT_EQ(ComputePasswordCheckValue(nullptr), 0);
    // Taken as a signed 16-bit number, this character would count as -1.
    EXPECT_EQ(ComputePasswordCheckValue(L"\xFFFF"), 65535);  // units are unsigned
    // The sum wraps in 32 bits: 65535 * (1 + ... + 300).
    std::wstring many(300, L'\xFFFF');
    // The positions add up to 300 * 301 / 2 = 45150, and 65535 * 45150 = 2958905250. Less 2^32 =
    // 4294967296, that leaves -1336062046.
    EXPECT_EQ(ComputePasswordCheckValue(many.c_str()), -1336062046);
}

// --- Reference text --------------------------------------------------------------------

class SheetRefTextTest : public WorkbookTest {
protected:
    void SetUp() override {
        // The base class creates the workbook that the next lines fill.
        WorkbookTest::SetUp();
        // The tests address these sheets by index, from 0 for Sheet1 to 15 for the last, so the
        // order is fixed and a new name belongs at the end.
        MakeSheets({L"Sheet1", L"Sheet2", L"Sheet3", L"My Sheet", L"Bob's", L"2024", L"A1", L"Sum", L"_x",
                    L"IW1", L"A0", L"Rates", L"then", L"iv65536", L"B12c", L"Ärger"});
        DefinedName name;
        // Lower case on purpose: the sheet is called Rates, and the clash must be found without
        // regard to case.
        name.name = DuplicateString(L"rates");
        book->definedNames->Add(name);
    }
    static SheetRef Cell3D(uint8_t first, uint8_t last, uint16_t row, uint16_t column) {
        // Row comes before column, both counted from 0, so row 4 and column 1 give B5.
        SheetRef ref = {kValueCellRef3D, 0, first, last, {row, static_cast<int16_t>(column), 0, 0}};
        return ref;
    }
    static std::wstring Text(const SheetRef& ref, bool absolute = false) {
        wchar_t text[kSheetRefTextCapacity];
        int length = ref.ToText(text, kSheetRefTextCapacity, absolute);
        // Checked on each call: the length returned does not count the terminator.
        EXPECT_EQ(length, static_cast<int>(std::wcslen(text)));
        return text;
    }
};

TEST_F(SheetRefTextTest, SheetPartsAndRanges) {
    EXPECT_EQ(Text(Cell3D(0, 2, 0, 0)), L"Sheet1:Sheet3!A1");
    EXPECT_EQ(Text(Cell3D(1, 1, 4, 1)), L"Sheet2!B5");
    EXPECT_EQ(Text(Cell3D(1, 1, 4, 1), true), L"Sheet2!$B$5");
    SheetRef area = {kValueAreaRef3D, 0, 0, 0, {1, 1, 2, 2}};
    EXPECT_EQ(Text(area, true), L"Sheet1!$B$2:$C$3");
    // A cell reference's last four bytes are not part of it.
    SheetRef cell = {kValueCellRef3D, 0, 0, 0, {0, 0, 9, 9}};
    EXPECT_EQ(Text(cell), L"Sheet1!A1");
    // No sheet named: the range alone.
    SheetRef bare = {kValueAreaRef, 0, kNoSheetFirst, kNoSheetLast, {0, 0, 1, 1}};
    EXPECT_EQ(Text(bare), L"A1:B2");
}

TEST_F(SheetRefTextTest, NamesThatNeedApostrophes) {
    struct Case {
        int sheet;
        const wchar_t* text;
    };
    const Case cases[] = {
        {3, L"'My Sheet'!A1"},  // a blank
        {4, L"'Bob''s'!A1"},    // an apostrophe inside is doubled
        {5, L"'2024'!A1"},      // a leading digit
        {6, L"'A1'!A1"},        // reads as a cell
        {13, L"'iv65536'!A1"},  // the last cell, in any case
        {14, L"'B12c'!A1"},     // begins like a cell
        {7, L"'Sum'!A1"},       // a built-in function
        {12, L"'then'!A1"},     // a keyword
        {11, L"'Rates'!A1"},    // a defined name
        {8, L"_x!A1"},
        {9, L"IW1!A1"},  // beyond the last column: not a cell
        {10, L"A0!A1"},  // no row 0: not a cell
        {15, L"\u00C4rger!A1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(Cell3D(static_cast<uint8_t>(c.sheet), static_cast<uint8_t>(c.sheet), 0, 0)), c.text);
    // Either end of a sheet range can call for the apostrophes around both.
    EXPECT_EQ(Text(Cell3D(0, 3, 0, 0)), L"'Sheet1:My Sheet'!A1");
    // One pair of apostrophes encloses the whole range, not each name, while the one inside Bob's
    // is still doubled.
    EXPECT_EQ(Text(Cell3D(4, 5, 0, 0)), L"'Bob''s:2024'!A1");
}

TEST_F(SheetRefTextTest, TaskNamesAndVariablesAlsoNeedApostrophes) {
    Task task;
    task.name = DuplicateString(L"sheet2");
    book->tasks->Add(task);
    TaskVariable variable;
    variable.name = DuplicateString(L"SHEET3");
    book->taskVariables->Add(variable);
    // Elsewhere in these tests the same sheet is written as plain Sheet2. The text depends on the
    // tasks and variables the workbook has at the moment of the call.
    EXPECT_EQ(Text(Cell3D(1, 1, 0, 0)), L"'Sheet2'!A1");
    EXPECT_EQ(Text(Cell3D(2, 2, 0, 0)), L"'Sheet3'!A1");
    EXPECT_EQ(Text(Cell3D(0, 0, 0, 0)), L"Sheet1!A1");
}

TEST_F(SheetRefTextTest, AMissingSheetGivesTheReferenceError) {
    EXPECT_EQ(Text(Cell3D(40, 40, 0, 0)), L"!!Ref");
    // One missing end is enough, and the error replaces the whole text, cell part included.
    EXPECT_EQ(Text(Cell3D(0, 40, 0, 0)), L"!!Ref");
}

TEST_F(SheetRefTextTest, TheTextIsCutToTheBuffer) {
    wchar_t text[8];
    SheetRef ref = Cell3D(3, 3, 0, 0);
    int length = ref.ToText(text, 8, false);
    // The length is that of the cut text: seven characters and the terminator fill the buffer. It
    // does not tell how much room the full text would need.
    EXPECT_EQ(length, 7);
    EXPECT_STREQ(text, L"'My She");
    // The longest text fits the advertised capacity.
    std::wstring quotes(39, L'\'');
    ASSERT_TRUE(book->RenameSheet(0, quotes.c_str()));
    // The second name must differ from the first, so it has 38 apostrophes and a blank.
    ASSERT_TRUE(book->RenameSheet(1, (quotes.substr(1) + L" ").c_str()));
    SheetRef longest = {kValueAreaRef3D, 0, 0, 1, {0, 0, 65535, 255}};
    // Doubling turns 39 apostrophes into 78 and 38 into 76. With the enclosing apostrophes, colon,
    // blank, exclamation mark and the 14 characters of the range, the text is 173 characters long.
    std::wstring expected = L"'" + std::wstring(78, L'\'') + L":" + std::wstring(76, L'\'') + L" '!$A$1:$IV$65536";
    EXPECT_EQ(Text(longest, true), expected);
}

}  // namespace
