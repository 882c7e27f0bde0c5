#include <string>
#include <utility>
#include <vector>

#include "fileio/file_dispatch.h"
#include "formula/builtin_table.h"
#include "formula/bytecode.h"
#include "formula/bytecode_builder.h"
#include "formula/interpreter.h"
#include "formula/lexer.h"
#include "formula/recalc_chain.h"
#include "model/cell_input.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/validation.h"
#include "platform/message_box.h"
#include "shell/app.h"
#include "shell/cell_entry.h"
#include "model/text_util.h"
#include "tasks/cell_task.h"
#include "task_test_support.h"

namespace {

// Counts what a run asks of the shell.
struct ShellCalls {
    int updateMenus = 0;
    int lockAtRun = -1;  // the view's update lock when a run finished
};
ShellCalls g_shell;

class TaskRunnerTest : public TaskTest {
protected:
    void SetUp() override {
        TaskTest::SetUp();
        g_shell = ShellCalls{};
        savedInterpreter_ = g_interpreterHooks;
        g_taskRunHooks.updateMenus = [] { ++g_shell.updateMenus; };
        g_taskRunHooks.afterRun = [](const wchar_t* name, const TaskVariableTable& variables) {
            g_shell.lockAtRun = g_app.updateLock;
            RecordRun(name, variables);
        };
    }
    void TearDown() override {
        g_app.undoHistory.Clear();
        g_interpreterHooks = savedInterpreter_;
        TaskTest::TearDown();
    }

    void Run(int32_t index) { book->tasks->RunTaskAt(index); }

    // Records an entry in the undo history without running it.
    static void PushUndoEntry() {
        ByteCodeBuilder doStream, undoStream;
        doStream.EmitCall(kActRecalculate);
        undoStream.EmitCall(kActRecalculate);
        g_app.undoHistory.Push(doStream.Finish(), undoStream.Finish(), L"Typing in A1", false);
        ASSERT_TRUE(g_app.undoHistory.CanUndo());
    }

    InterpreterHooks savedInterpreter_{};
};

// --- Running one task ------------------------------------------------------------------

TEST_F(TaskRunnerTest, TaskTextRunsToItsResult) {
    const struct {
        const wchar_t* source;
        const char* variable;
        const char* expected;
    } cases[] = {
        {L"total = 0\nfor i = 1 to 10 total = total + i end", "total", "55"},
        {L"k = 1\nwhile k < 100 do k = k * 3 end", "k", "243"},
        {L"s = \"\"\nfor i = 1 to 3 s = s & i end", "s", "\"123\""},
        {L"x = 7\nif x > 5 then r = \"big\" else r = \"small\" end", "r", "\"big\""},
        {L"x = 2\nif x > 5 then r = \"big\" elsif x > 1 r = \"mid\" else r = \"small\" end", "r", "\"mid\""},
        // Decimal points and list separators are the task language's own.
        {L"a = Max(1.5, 2.25)", "a", "2.25"},
        {L"cell = B2 * 2", "cell", "14"},
    };
    Cell b2;
    b2.value.SetNumber(7);
    book->sheets[0]->SetCell(1, 1, b2);
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.source));
        g_taskRuns.clear();
        int32_t index = AddTask(L"Loop", c.source);
        Run(index);
        EXPECT_FALSE(ErrorPending());
        ASSERT_EQ(RunNames(), "Loop");
        EXPECT_EQ(LastVariable(c.variable), c.expected);
        // The variables live only for the run.
        EXPECT_EQ(book->taskVariables->GetSize(), 0);
    }
}

TEST_F(TaskRunnerTest, RunHoldsTheViewAndRedrawsEverything) {
    int32_t index = AddTask(L"Plain", L"x = 1");
    book->activeSheet->redrawFlags = 0;
    Run(index);
    EXPECT_EQ(g_shell.lockAtRun, 1);
    EXPECT_EQ(g_app.updateLock, 0);
    EXPECT_EQ(book->activeSheet->redrawFlags, kRedrawAll);
}

TEST_F(TaskRunnerTest, CompileErrorRunsNothing) {
    int32_t index = AddTask(L"Broken", L"x = 1\ny = (2");
    Run(index);
    EXPECT_TRUE(ErrorPending());
    EXPECT_TRUE(g_taskRuns.empty());
    EXPECT_EQ(g_app.updateLock, 0);
    EXPECT_EQ(book->taskVariables->GetSize(), 0);  // the declared x is gone
    ClearError();
}

TEST_F(TaskRunnerTest, RunTaskAtOutsideTheTableDoesNothing) {
    AddTask(L"Only", L"x = 1");
    Run(-1);
    Run(1);
    Run(1000);
    EXPECT_TRUE(g_taskRuns.empty());
}

TEST_F(TaskRunnerTest, CheckTaskSyntax) {
    EXPECT_EQ(CheckTaskSyntax(L"x = 1\nfor i = 1 to 3 x = x * 2 end"), -1);
    EXPECT_FALSE(ErrorPending());
    EXPECT_EQ(book->taskVariables->GetSize(), 0);
    EXPECT_TRUE(g_taskRuns.empty());  // checked, not run

    int32_t offset = CheckTaskSyntax(L"x = 1\ny = (2");
    EXPECT_GE(offset, 6);  // on the second line, where ")" is missing
    EXPECT_LE(offset, 12);
    EXPECT_TRUE(ErrorPending());
    EXPECT_EQ(book->taskVariables->GetSize(), 0);
    ClearError();
}

// --- The break prompt ---------------------------------------------------------------------

TEST_F(TaskRunnerTest, LongRunAsksToBreakUnderTheTaskName) {
    static int polls = 0;
    polls = 0;
    g_interpreterHooks.breakRequested = [] { return ++polls == 3; };
    int32_t index = AddTask(L"Endless", L"steps = 0\nwhile 1 do steps = steps + 1 end");
    MessageBoxCapture boxes(IDYES);
    Run(index);
    ASSERT_EQ(boxes.Messages().size(), 1u);
    EXPECT_EQ(boxes.Messages()[0].text, L"Break task Endless?");
    EXPECT_EQ(boxes.Messages()[0].caption, L"Velmo");
    EXPECT_EQ(boxes.Messages()[0].type & 0xF, static_cast<unsigned>(MB_YESNO));
    ASSERT_EQ(RunNames(), "Endless");
    EXPECT_NE(LastVariable("steps"), "0");
    EXPECT_EQ(book->taskVariables->GetSize(), 0);
    EXPECT_EQ(g_app.updateLock, 0);
}

// --- The undo history -----------------------------------------------------------------------

TEST_F(TaskRunnerTest, ChangingTheWorkbookDuringTheRunClearsTheUndoHistory) {
    // The task functions that change the document are not part of this
    // program yet: the poll between steps marks the workbook modified, as
    // such a function would.
    static bool modify = false;
    g_interpreterHooks.breakRequested = [] {
        if (modify) g_workbook->SetModified(true);
        return false;
    };
    int32_t index = AddTask(L"Writer", L"for i = 1 to 1500 x = i end");
    PushUndoEntry();

    book->changedDuringTask = 1;  // from before the run
    modify = false;
    Run(index);
    EXPECT_TRUE(g_app.undoHistory.CanUndo());  // only reading: the history stays
    EXPECT_EQ(g_shell.updateMenus, 0);
    EXPECT_EQ(book->changedDuringTask, 1);  // the earlier value is put back

    book->changedDuringTask = 0;
    modify = true;
    Run(index);
    EXPECT_FALSE(g_app.undoHistory.CanUndo());
    EXPECT_EQ(g_app.undoHistory.entries.GetSize(), 0);
    EXPECT_EQ(g_shell.updateMenus, 1);
    EXPECT_EQ(book->changedDuringTask, 0);
    modify = false;
}

// --- Tasks started by tasks -------------------------------------------------------------------

TEST_F(TaskRunnerTest, TasksRunOtherTasksByName) {
    AddTask(L"Inner", L"y = 5");
    int32_t outer = AddTask(L"Outer", L"x = 1\ninner\nx = x + 1");
    Run(outer);
    EXPECT_FALSE(ErrorPending());
    EXPECT_EQ(RunNames(), "Inner Outer");
    EXPECT_EQ(g_taskRuns[0].variables.size(), 1u);  // its own table
    EXPECT_EQ(LastVariable("x"), "2");
    EXPECT_EQ(LastVariable("y"), "undeclared");
    EXPECT_EQ(book->taskVariables->GetSize(), 0);
}

// --- Taps and new values ---------------------------------------------------------------------

TEST_F(TaskRunnerTest, FirstMatchingTaskRunsForACell) {
    AddTask(L"Menu", L"m = 1", kTaskRunOnMenuItem);
    AddTask(L"Wide", L"w = 1", kTaskRunOnTap, CellRange{0, 0, 4, 1});          // A1:B5
    AddTask(L"Narrow", L"tiny = 1", kTaskRunOnTap, CellRange{1, 1, 2, 2});        // B2:C3
    AddTask(L"Entered", L"e = 1", kTaskRunOnNewValue, CellRange{1, 1, 2, 2});  // B2:C3
    AddTask(L"Unbound", L"u = 1", kTaskRunOnTap);                               // no reference
    const struct {
        CellRef cell;
        bool onTap;
        int32_t ran;
        const char* names;
    } cases[] = {
        {{1, 1}, true, 1, "Wide"},      // B2: both tap ranges, the lower index runs
        {{2, 2}, true, 1, "Narrow"},    // C3
        {{1, 1}, false, 1, "Entered"},  // a new value in B2
        {{0, 0}, false, 0, ""},         // A1 has no new-value task
        {{9, 9}, true, 0, ""},
        {{0xFFFF, 0}, true, 0, ""},     // where a missing reference would point
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names);
        g_taskRuns.clear();
        EXPECT_EQ(book->tasks->RunTaskForCell(c.cell, c.onTap), c.ran);
        EXPECT_EQ(RunNames(), c.names);
        EXPECT_FALSE(ErrorPending());
    }
}

TEST_F(TaskRunnerTest, CellTasksFollowTheSheetOfTheirReference) {
    int32_t everySheet = AddTask(L"Every", L"a = 1", kTaskRunOnTap, CellRange{0, 0, 0, 0});
    int32_t second = AddTask(L"Second", L"b = 1", kTaskRunOnTap, CellRange{1, 1, 1, 1});
    (*book->tasks)[second].reference.firstSheet = 1;
    (*book->tasks)[second].reference.lastSheet = 1;
    int32_t linked = AddTask(L"Linked", L"c = 1", kTaskRunOnTap, CellRange{2, 2, 2, 2});
    (*book->tasks)[linked].reference.book = 1;
    (void)everySheet;
    for (int32_t sheet = 0; sheet < 3; ++sheet) {
        book->activeSheet = book->sheets[sheet];
        g_taskRuns.clear();
        book->tasks->RunTaskForCell(CellRef{0, 0}, true);
        book->tasks->RunTaskForCell(CellRef{1, 1}, true);
        book->tasks->RunTaskForCell(CellRef{2, 2}, true);
        EXPECT_EQ(RunNames(), sheet == 1 ? "Every Second" : "Every") << sheet;
    }
}

// --- Menu commands ---------------------------------------------------------------------------

TEST_F(TaskRunnerTest, MenuCommandsRunTasksByIndex) {
    AddTask(L"Zero", L"z = 0", kTaskRunOnMenuItem);
    AddTask(L"One", L"o = 1", kTaskRunOnMenuItem);
    EXPECT_TRUE(RunTaskMenuCommand(41001));
    EXPECT_EQ(RunNames(), "One");
    EXPECT_EQ(g_shell.updateMenus, 1);
    // Beyond the table: nothing runs, the menus are updated all the same.
    EXPECT_TRUE(RunTaskMenuCommand(41002));
    EXPECT_TRUE(RunTaskMenuCommand(42000));
    EXPECT_EQ(RunNames(), "One");
    EXPECT_EQ(g_shell.updateMenus, 3);
    EXPECT_FALSE(RunTaskMenuCommand(40999));
    EXPECT_FALSE(RunTaskMenuCommand(42001));
    EXPECT_EQ(g_shell.updateMenus, 3);
}

class TaskMenuTest : public TaskRunnerTest {
protected:
    void SetUp() override {
        TaskRunnerTest::SetUp();
        g_popup = CreatePopupMenu();
        AppendMenuW(g_popup, MF_STRING, 40001, L"New");
        AppendMenuW(g_popup, MF_STRING, kWorkbookTaskCommand, L"Workbook Task...");
        AppendMenuW(g_popup, MF_STRING, 40121, L"Cell Task...");
        g_taskRunHooks.getMenuPopup = [] { return g_popup; };
    }
    void TearDown() override {
        RemoveTaskMenuItems();
        DestroyMenu(g_popup);
        g_popup = nullptr;
        TaskRunnerTest::TearDown();
    }
    static std::string Items() {
        std::string items;
        for (int i = 0; i < GetMenuItemCount(g_popup); ++i) {
            wchar_t text[64] = {};
            GetMenuStringW(g_popup, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
            char line[96];
            std::snprintf(line, sizeof line, "%s%u %s", items.empty() ? "" : "|", GetMenuItemID(g_popup, i),
                          Narrow(text).c_str());
            items += line;
        }
        return items;
    }
    static inline HMENU g_popup = nullptr;
};

TEST_F(TaskMenuTest, MenuTasksGoBeforeWorkbookTask) {
    AddTask(L"Plain", L"p = 1");
    int32_t captioned = AddTask(L"Named", L"greeted = 1", kTaskRunOnMenuItem);
    (*book->tasks)[captioned].menuText = DuplicateString(L"Say hello");
    AddTask(L"Tapped", L"tapped = 1", kTaskRunOnTap, CellRange{0, 0, 0, 0});
    AddTask(L"Bare", L"b = 1", kTaskRunOnMenuItem);
    const std::string before = Items();

    InsertTaskMenuItems();
    EXPECT_TRUE(TaskMenuItemsInserted());
    EXPECT_EQ(Items(), "40001 New|41001 Say hello|41003 Bare|40042 Workbook Task...|40121 Cell Task...");
    InsertTaskMenuItems();  // already in: nothing more
    EXPECT_EQ(GetMenuItemCount(g_popup), 5);

    RemoveTaskMenuItems();
    EXPECT_FALSE(TaskMenuItemsInserted());
    EXPECT_EQ(Items(), before);
    RemoveTaskMenuItems();
    EXPECT_EQ(Items(), before);

    // The workbook takes its items away when it goes.
    InsertTaskMenuItems();
    delete book;
    book = new Workbook;
    EXPECT_EQ(Items(), before);
    EXPECT_FALSE(TaskMenuItemsInserted());
}

TEST_F(TaskMenuTest, WithoutAMenuOnlyTheFlagChanges) {
    AddTask(L"Bare", L"b = 1", kTaskRunOnMenuItem);
    g_taskRunHooks.getMenuPopup = nullptr;
    InsertTaskMenuItems();
    EXPECT_TRUE(TaskMenuItemsInserted());
    RemoveTaskMenuItems();
    EXPECT_FALSE(TaskMenuItemsInserted());
}

// --- Opening a workbook -------------------------------------------------------------------------

TEST_F(TaskRunnerTest, OnFileOpenRunsInAnyLetterCase) {
    AddTask(L"Other", L"o = 1", kTaskRunOnNone, CellRange{0, -1, 0, 0}, true);
    AddTask(L"onfileopen", L"opened = 1", kTaskRunOnNone, CellRange{0, -1, 0, 0}, true);
    MessageBoxCapture boxes(IDNO);
    AfterWorkbookOpen(*book);
    EXPECT_TRUE(boxes.Messages().empty());  // only global tasks: nothing to ask
    EXPECT_EQ(RunNames(), "onfileopen");
    EXPECT_EQ(LastVariable("opened"), "1");
    EXPECT_EQ(book->tasksEnabled, 1);

    // Without such a task nothing runs.
    delete book;
    book = new Workbook;
    g_taskRuns.clear();
    AfterWorkbookOpen(*book);
    EXPECT_TRUE(g_taskRuns.empty());
}

// The tasks that come inside a file run by themselves only once the user
// agrees; the global tasks are not held back.
TEST_F(TaskRunnerTest, WorkbookTasksFromAFileWaitForTheUsersConsent) {
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        delete book;
        book = new Workbook;
        ASSERT_TRUE(book->InitNew(3));
        g_taskRuns.clear();
        AddTask(L"GlobalTap", L"g = 1", kTaskRunOnTap, CellRange{0, 0, 0, 0}, true);       // A1
        AddTask(L"OwnTap", L"tapped = 1", kTaskRunOnTap, CellRange{1, 1, 1, 1});                 // B2
        AddTask(L"OwnValue", L"v = 1", kTaskRunOnNewValue, CellRange{1, 1, 1, 1});          // B2
        AddTask(L"ONFILEOPEN", L"o = 1");
        AddTask(L"Menu", L"m = 1", kTaskRunOnMenuItem);
        SetText(2, 2, L"Go#Task:c = 1");  // C3

        MessageBoxCapture boxes(answer);
        AfterWorkbookOpen(*book);
        ASSERT_EQ(boxes.Messages().size(), 1u);
        wchar_t question[512];
        ASSERT_GT(LoadProgramString(kEnableWorkbookTasksString, question, 512), 0);
        EXPECT_EQ(boxes.Messages()[0].text, question);
        EXPECT_EQ(boxes.Messages()[0].caption, L"Velmo");
        EXPECT_EQ(boxes.Messages()[0].type & 0xF, static_cast<unsigned>(MB_YESNO));
        EXPECT_EQ(book->tasksEnabled, answer == IDYES ? 1 : 0);

        book->tasks->RunTaskForCell(CellRef{0, 0}, true);
        book->tasks->RunTaskForCell(CellRef{1, 1}, true);
        book->tasks->RunTaskForCell(CellRef{1, 1}, false);
        RunCellTask(2, 2);
        RunTaskMenuCommand(41004);  // the user's own choice runs either way
        EXPECT_EQ(RunNames(), answer == IDYES ? "ONFILEOPEN GlobalTap OwnTap OwnValue temp Menu"
                                              : "GlobalTap Menu");
        EXPECT_EQ(boxes.Messages().size(), 1u);  // asked once
    }
}

// A held-back workbook task is passed over, not matched: a global task on
// the same cell later in the table runs in its place.
TEST_F(TaskRunnerTest, HeldBackTasksAreSkippedWhenMatching) {
    AddTask(L"OwnFirst", L"a = 1", kTaskRunOnTap, CellRange{0, 0, 0, 0});
    AddTask(L"GlobalLater", L"b = 1", kTaskRunOnTap, CellRange{0, 0, 0, 0}, true);
    book->tasksEnabled = 0;
    EXPECT_EQ(book->tasks->RunTaskForCell(CellRef{0, 0}, true), 1);
    EXPECT_EQ(RunNames(), "GlobalLater");
}

// --- Tasks of a file being opened -----------------------------------------------------------

// A native file in the temporary folder, removed after the test.
class TempWorkbookFile {
public:
    TempWorkbookFile() : path_(UniqueTempPath(L"velmo_open_tasks", L".vlm")) {}
    ~TempWorkbookFile() {
        if (g_workbook) g_workbook->UnlockFile();
        DeleteFileW(path_.c_str());
    }
    const wchar_t* Path() const { return path_.c_str(); }

private:
    std::wstring path_;
};

// What the user saw when the question about the workbook's tasks came: the
// runs so far and the value of A1 on the first sheet.
struct OpenQuestion {
    int asked = 0;
    size_t runsBefore = 0;
    std::string a1Before;
    int answer = IDNO;
};
OpenQuestion g_question;

int AnswerOpenQuestion(HWND, const wchar_t*, const wchar_t*, UINT type) {
    if ((type & MB_TYPEMASK) != MB_YESNO) return IDOK;
    if (g_question.asked++ == 0) {
        g_question.runsBefore = g_taskRuns.size();
        const Sheet* sheet = g_workbook && g_workbook->GetSheetCount() > 0 ? g_workbook->sheets[0] : nullptr;
        const CellValue* a1 = sheet ? sheet->GetValuePtr(0, 0) : nullptr;
        g_question.a1Before = a1 ? ShowValue(*a1) : "none";
    }
    return g_question.answer;
}

class OpenTaskTest : public TaskRunnerTest {
protected:
    void SetUp() override {
        TaskRunnerTest::SetUp();
        g_question = OpenQuestion{};
        savedBoxes_ = SetMessageBoxHandler(AnswerOpenQuestion);
    }
    void TearDown() override {
        SetMessageBoxHandler(savedBoxes_);
        TaskRunnerTest::TearDown();
    }

    // Saves the workbook and opens the file as File > Open does; the test's
    // workbook is then the opened one.
    int32_t SaveAndOpen(const TempWorkbookFile& file, int answer) {
        EXPECT_TRUE(SaveWorkbookAs(*book, file.Path(), kFileTypeNative));
        g_taskRuns.clear();
        g_question = OpenQuestion{};
        g_question.answer = answer;
        int32_t opened = OpenDocumentFile(file.Path());
        book = g_workbook;
        return opened;
    }

    // A formula whose stored result is stale: 99 where A2 * 2 would give 10.
    void EnterStaleFormula(const wchar_t* text) {
        Sheet& sheet = *book->sheets[0];
        Cell number;
        number.value.SetNumber(5);
        sheet.SetCell(0, 1, number);
        Cell cell;
        ASSERT_TRUE(ParseCellInput(cell.value, text, CellPosition{0, 0, 0}, nullptr, false));
        sheet.SetCell(0, 0, cell);
        RecalculationChain::RecalculateAll();
        sheet.GetCellPtr(0, 0)->value.GetFormula()->cachedValue.SetNumber(99);
    }

    // Byte code that the compiler never makes for a formula, but a file can
    // hold: a call of task n, then a result (Rand makes the formula one that
    // recalculates on opening).
    static ByteCode* TaskCallCode(uint16_t task, bool recalculatesOnOpening) {
        ByteCodeBuilder builder;
        builder.EmitToken(kOpRunTask, &task, 2);
        if (recalculatesOnOpening)
            builder.EmitCall(kBuiltinRand);
        else
            builder.EmitBool(true);
        return builder.Finish();
    }
    void SetFormulaCode(int32_t column, int32_t row, ByteCode* code) {
        ASSERT_NE(code, nullptr);
        int32_t index = g_formulaPool->Add(code, static_cast<int32_t>(code->TotalSize()), 1);
        WorkbookFree(code);
        ASSERT_GE(index, 0);
        Cell cell;
        cell.value.SetFormula(
            FormulaNode::Create(index, CellPosition{static_cast<uint16_t>(row), static_cast<uint16_t>(column), 0}));
        book->sheets[0]->SetCell(column, row, cell);
    }
    void SetCustomRule(const CellRange& range, ByteCode* formula) {
        ValidationRule rule;
        rule.Initialize();
        rule.SetType(kValidateCustom);
        rule.formula1 = formula;
        ASSERT_GE(book->sheets[0]->validations.AddRule(rule, range, 0), 0);
    }

private:
    MessageBoxHandler savedBoxes_ = nullptr;
};

// The question about the workbook's tasks comes before anything of the file
// is evaluated: a formula that recalculates on opening still shows its
// stored result while the user is asked, whatever the answer.
TEST_F(OpenTaskTest, QuestionComesBeforeTheFileIsRecalculated) {
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        TempWorkbookFile file;
        AddTask(L"Own", L"own = 1");
        EnterStaleFormula(L"=A2*2+0*RAND()");
        ASSERT_EQ(SaveAndOpen(file, answer), 1);
        EXPECT_EQ(g_question.asked, 1);
        EXPECT_EQ(g_question.a1Before, "99");
        EXPECT_EQ(ShowValue(*book->sheets[0]->GetValuePtr(0, 0)), "10");
        EXPECT_EQ(book->tasksEnabled, answer == IDYES ? 1 : 0);
    }
    // Without tasks of its own nothing is asked, and the file recalculates.
    book->tasks->FreeAll();
    TempWorkbookFile file;
    ASSERT_EQ(SaveAndOpen(file, IDNO), 1);
    EXPECT_EQ(g_question.asked, 0);
    EXPECT_EQ(ShowValue(*book->sheets[0]->GetValuePtr(0, 0)), "10");
    EXPECT_EQ(book->tasksEnabled, 1);
}

// A file whose tasks would run from a formula that recalculates on opening,
// from a custom validation formula, on a tap, on a new value, from a cell
// task and after opening: none runs before the question, nor after No. (A
// reader that refuses such byte code as damaged runs none either.)
TEST_F(OpenTaskTest, NoTaskOfAFileRunsBeforeTheQuestionOrAfterNo) {
    TempWorkbookFile file;
    AddTask(L"FromFormula", L"f = 1");                                          // 0
    AddTask(L"FromRule", L"r = 1");                                             // 1
    AddTask(L"OnTap", L"t = 1", kTaskRunOnTap, CellRange{2, 2, 2, 2});          // C3
    AddTask(L"OnValue", L"v = 1", kTaskRunOnNewValue, CellRange{1, 1, 1, 1});   // B2
    AddTask(L"OnFileOpen", L"o = 1");
    SetFormulaCode(0, 0, TaskCallCode(0, true));                                // A1
    SetCustomRule(CellRange{1, 1, 1, 1}, TaskCallCode(1, false));               // B2
    SetText(3, 3, L"Go#Task:c = 1");                                            // D4

    const int32_t opened = SaveAndOpen(file, IDNO);
    EXPECT_EQ(RunNames(), "");
    if (opened) {
        EXPECT_EQ(g_question.asked, 1);
        EXPECT_EQ(g_question.runsBefore, 0u);
        EXPECT_EQ(book->tasksEnabled, 0);
    } else {
        ClearError();
    }

    RecalculationChain::RecalculateAll();
    RunCellTask(2, 2);
    RunCellTask(3, 3);
    g_app.MoveActiveCell(1, 1, kExtendNone, false);
    CommitCellEntry(L"7");
    EXPECT_EQ(RunNames(), "");
}

// A task that the user runs from the menu may run the held-back tasks of
// its workbook by name; a task that runs by itself may not, nor may a
// formula evaluated during the user's run (here a name, holding byte code
// that calls the task, read through Indirect).
TEST_F(TaskRunnerTest, HeldBackTasksRunByNameOnlyWithinTheUsersRun) {
    AddTask(L"Helper", L"h = 1");
    AddTask(L"Chosen", L"before = 1 Helper");
    AddTask(L"Global", L"g = 1 Helper", kTaskRunOnTap, CellRange{0, 0, 0, 0}, true);  // A1
    AddTask(L"Reader", L"x = INDIRECT(\"Sneaky\")");
    ByteCodeBuilder sneaky;
    const uint16_t helper = 0;
    sneaky.EmitToken(kOpRunTask, &helper, 2);
    sneaky.EmitBool(true);
    ASSERT_GE(book->definedNames->SetDefinition(L"Sneaky", sneaky.Finish()), 0);
    book->tasksEnabled = 0;

    RunTaskMenuCommand(kTaskCommandBase + 1);
    EXPECT_EQ(RunNames(), "Helper Chosen");
    g_taskRuns.clear();
    RunCellTask(0, 0);
    EXPECT_EQ(RunNames(), "Global");
    g_taskRuns.clear();
    RunTaskMenuCommand(kTaskCommandBase + 3);
    EXPECT_EQ(RunNames(), "Reader");
}

// --- Tasks that run themselves -----------------------------------------------------------------

// A task that runs itself, two that run each other, and one that runs
// itself twice over end with error 55 instead of exhausting the stack; the
// whole chain stops at the limit, and the next run starts afresh.
TEST_F(TaskRunnerTest, TasksThatRunThemselvesEndWithAnError) {
    const struct {
        const char* label;
        std::vector<std::pair<const wchar_t*, const wchar_t*>> tasks;  // the first one is run
    } cases[] = {
        {"itself", {{L"Rec", L"depth = 1 Rec"}}},
        {"each other", {{L"Ping", L"Pong"}, {L"Pong", L"Ping"}}},
        {"itself twice", {{L"Fork", L"Fork Fork"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        delete book;
        book = new Workbook;
        ASSERT_TRUE(book->InitNew(1));
        g_taskRuns.clear();
        for (const auto& [name, source] : c.tasks) AddTask(name, source);
        AddTask(L"After", L"a = 1");
        RunTaskMenuCommand(kTaskCommandBase);
        EXPECT_EQ(g_errorState.code, kErrIterationLimit);
        ClearError();
        EXPECT_GT(g_taskRuns.size(), 1u);
        EXPECT_LE(g_taskRuns.size(), static_cast<size_t>(kMaxNestedTaskRuns));

        g_taskRuns.clear();
        RunTaskMenuCommand(kTaskCommandBase + static_cast<int32_t>(c.tasks.size()));
        EXPECT_FALSE(ErrorPending());
        EXPECT_EQ(RunNames(), "After");
        EXPECT_EQ(LastVariable("a"), "1");
    }
}

// --- The hooks of the formula engine ----------------------------------------------------------

TEST_F(TaskRunnerTest, HooksAreInstalled) {
    AddTask(L"Alpha", L"a = 1");
    ASSERT_NE(g_formulaNameHooks.findTask, nullptr);
    EXPECT_EQ(g_formulaNameHooks.findTask(L"ALPHA(", 5), 0);
    EXPECT_EQ(g_formulaNameHooks.findTask(L"Alp", 3), -1);
    ASSERT_NE(g_interpreterHooks.runTask, nullptr);
    g_interpreterHooks.runTask(0);
    EXPECT_EQ(RunNames(), "Alpha");
    EXPECT_NE(g_workbookHooks.loadGlobalTasks, nullptr);
    EXPECT_NE(g_workbookHooks.removeTaskMenuItems, nullptr);
}

}  // namespace
