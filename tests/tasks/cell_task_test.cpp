#include "tasks/cell_task.h"

#include <cstring>
#include <string>

#include "formula/compiler.h"
#include "formula/recalc_chain.h"
#include "task_test_support.h"

namespace {

std::string Formatted(const wchar_t* shown, const wchar_t* source, int32_t icon) {
    wchar_t out[256];
    int32_t length = FormatCellTaskText(out, 256, shown, source, icon);
    EXPECT_EQ(length, static_cast<int32_t>(std::wcslen(out)));
    return Narrow(out);
}

std::string Shown(const wchar_t* text) {
    wchar_t out[256];
    GetCellTaskDisplayText(text, out, 256);
    return Narrow(out);
}

std::string Source(const wchar_t* text) {
    wchar_t out[256];
    if (!GetCellTaskSource(text, out, 256)) return "(none)";
    return Narrow(out);
}

using CellTaskTest = TaskTest;

// --- Building and taking apart the markup ------------------------------------------

TEST(CellTaskMarkup, FormatWritesTheIconPartOnlyForOneTo98) {
    const struct {
        int32_t icon;
        const char* expected;
    } cases[] = {
        {0, "Total#Task:Chart()"},
        {1, "Total#Icon:1#Task:Chart()"},
        {5, "Total#Icon:5#Task:Chart()"},
        {12, "Total#Icon:12#Task:Chart()"},
        {98, "Total#Icon:98#Task:Chart()"},
        {99, "Total#Task:Chart()"},
        {-1, "Total#Task:Chart()"},
    };
    for (const auto& c : cases) EXPECT_EQ(Formatted(L"Total", L"Chart()", c.icon), c.expected) << c.icon;
    EXPECT_EQ(Formatted(nullptr, nullptr, 0), "#Task:");
}

TEST(CellTaskMarkup, FormatIsCutToTheBuffer) {
    wchar_t out[8];
    std::wmemset(out, L'X', 8);
    EXPECT_EQ(FormatCellTaskText(out, 5, L"Total", L"Go", 3), 4);
    EXPECT_STREQ(out, L"Tota");
    EXPECT_EQ(out[5], L'X');
    EXPECT_EQ(FormatCellTaskText(out, 0, L"Total", L"Go", 3), 0);
}

// Every icon that FormatCellTaskText writes reads back as written, 10 to 98
// included; the others read back as no icon.
TEST(CellTaskMarkup, IconsReadBackAsWritten) {
    for (int32_t icon : {-1, 0, 1, 5, 9, 10, 12, 42, 98, 99, 1000}) {
        wchar_t text[64];
        FormatCellTaskText(text, 64, L"Go", L"Sel(A1)", icon);
        int32_t expected = icon >= 1 && icon <= 98 ? icon : 0;
        EXPECT_EQ(GetCellTaskIcon(text), expected) << icon;
        EXPECT_EQ(Shown(text), "Go") << icon;
        EXPECT_EQ(Source(text), "Sel(A1)") << icon;
        EXPECT_TRUE(HasCellTask(text));
    }
}

TEST(CellTaskMarkup, TextsTakenApart) {
    const struct {
        const wchar_t* text;
        bool isTask;
        int32_t icon;
        const char* shown;
        const char* source;
    } cases[] = {
        {L"Total#Icon:5#Task:Chart()", true, 5, "Total", "Chart()"},
        {L"Jump#Task:Sel(A1)", true, 0, "Jump", "Sel(A1)"},
        {L"#Task:Beep()", true, 0, "", "Beep()"},
        {L"#Icon:7#Task:", true, 7, "", ""},
        // The source runs from the first "#Task:" on, markers inside it too.
        {L"a#Task:b#Task:c", true, 0, "a", "b#Task:c"},
        {L"a#Task:MsgBox(\"#Icon:5\")", true, 0, "a", "MsgBox(\"#Icon:5\")"},
        // Markup that ends right after "#Icon:", or no digit after it.
        {L"x#Icon:#Task:Go", true, 0, "x", "Go"},
        {L"x#Icon:-3#Task:Go", true, 0, "x", "Go"},
        // Without "#Task:" a text is no cell task, whatever else it holds.
        {L"plain", false, 0, "plain", "(none)"},
        {L"plain #Icon:3 text", false, 0, "plain #Icon:3 text", "(none)"},
        {L"icon only#Icon:", false, 0, "icon only#Icon:", "(none)"},
        {L"", false, 0, "", "(none)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        EXPECT_EQ(HasCellTask(c.text), c.isTask);
        EXPECT_EQ(GetCellTaskIcon(c.text), c.icon);
        wchar_t out[256];
        EXPECT_EQ(GetCellTaskDisplayText(c.text, out, 256), c.isTask);
        EXPECT_EQ(Narrow(out), c.shown);
        EXPECT_EQ(Source(c.text), c.source);

        wchar_t cut[256];
        std::wcscpy(cut, c.text);
        wchar_t* at = TruncateAtTaskMarkup(cut);
        EXPECT_EQ(at != nullptr, c.isTask);
        if (at) {
            EXPECT_EQ(at, cut + std::strlen(c.shown));
        }
        EXPECT_EQ(Narrow(cut), c.shown);
    }
    EXPECT_FALSE(HasCellTask(nullptr));
    EXPECT_EQ(GetCellTaskIcon(nullptr), 0);
    EXPECT_EQ(TruncateAtTaskMarkup(nullptr), nullptr);
}

// A text that ends right after "#Icon:" is read no further than its end,
// even when an icon number and "#Task:" follow in the memory behind it.
TEST(CellTaskMarkup, IconReadingStopsAtTheEndOfTheText) {
    wchar_t buffer[32];
    std::wmemset(buffer, L'\0', 32);
    std::wcscpy(buffer, L"x#Icon:");
    std::wcscpy(buffer + 8, L"7#Task:Go");
    EXPECT_EQ(GetCellTaskIcon(buffer), 0);
    EXPECT_FALSE(HasCellTask(buffer));
    EXPECT_EQ(Shown(buffer), "x#Icon:");
    wchar_t cut[32];
    std::wmemcpy(cut, buffer, 32);
    EXPECT_EQ(TruncateAtTaskMarkup(cut), nullptr);
    EXPECT_EQ(std::wmemcmp(cut, buffer, 32), 0);
}

TEST(CellTaskMarkup, CopiesAreCutToTheBuffer) {
    wchar_t out[4];
    EXPECT_TRUE(GetCellTaskDisplayText(L"Totals#Task:Go", out, 4));
    EXPECT_STREQ(out, L"Tot");
    EXPECT_TRUE(GetCellTaskSource(L"T#Task:Sel(A1)", out, 4));
    EXPECT_STREQ(out, L"Sel");
    EXPECT_FALSE(GetCellTaskSource(L"plain", out, 4));
    EXPECT_STREQ(out, L"");
}

TEST(CellTaskMarkup, IconBitmapsByNumber) {
    const int32_t expected[] = {0, 121, 122, 117, 116, 114, 120, 118, 119, 123};
    for (int32_t icon = 0; icon < 10; ++icon) EXPECT_EQ(TaskIconBitmapId(icon), expected[icon]) << icon;
    EXPECT_EQ(TaskIconBitmapId(10), 121);
    EXPECT_EQ(TaskIconBitmapId(12), 121);
    EXPECT_EQ(TaskIconBitmapId(98), 121);
    EXPECT_EQ(TaskIconBitmapId(-1), 0);
    EXPECT_EQ(TaskIconBitmapId(-48), 0);
}

// The bitmaps are in the program's resources, 16 by 15 pixels each, and the
// icons have their labels.
TEST(CellTaskMarkup, IconResources) {
    for (int32_t icon = 1; icon < 10; ++icon) {
        HBITMAP bitmap = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(TaskIconBitmapId(icon)));
        ASSERT_NE(bitmap, nullptr) << icon;
        BITMAP info{};
        ASSERT_NE(GetObjectW(bitmap, sizeof info, &info), 0);
        EXPECT_EQ(info.bmWidth, 16);
        EXPECT_EQ(info.bmHeight, 15);
        DeleteObject(bitmap);
    }
    const wchar_t* labels[] = {L"(no icon)", L"OK",   L"Cancel", L"Picture", L"Sound",
                               L"Chart",     L"Goto", L"Web",    L"Email",   L"Combo Box"};
    for (int32_t icon = 0; icon < kTaskIconLabelCount; ++icon) {
        wchar_t label[64];
        ASSERT_GT(LoadProgramString(kTaskIconLabelString + icon, label, 64), 0) << icon;
        EXPECT_STREQ(label, labels[icon]);
    }
}

// --- Cells -----------------------------------------------------------------------------

TEST_F(CellTaskTest, OnlyStringCellsHoldTasks) {
    Sheet* sheet = book->sheets[0];
    SetText(0, 0, L"Jump#Task:Sel(A1)");  // A1
    SetText(1, 0, L"plain");              // B1
    Cell formula;
    ASSERT_TRUE(CompileToFormulaValue(formula.value, CellPosition{0, 2, 0}, L"=\"Go\"&\"#Task:x\""));
    sheet->SetCell(2, 0, formula);  // C1, a formula whose result is a task text
    RecalculationChain::RecalculateAll();
    EXPECT_TRUE(sheet->CellHasTask(0, 0));
    EXPECT_FALSE(sheet->CellHasTask(1, 0));
    EXPECT_FALSE(sheet->CellHasTask(2, 0));
    EXPECT_FALSE(sheet->CellHasTask(3, 0));  // empty
    EXPECT_FALSE(sheet->CellHasTask(-1, 0));
    EXPECT_FALSE(sheet->CellHasTask(0, 70000));

    // The formula's text is still shown without its markup.
    wchar_t text[64];
    sheet->GetDisplayText(2, 0, text, 64);
    EXPECT_STREQ(text, L"Go");

    sheet->selection.activeColumn = 0;
    sheet->selection.activeRow = 0;
    EXPECT_TRUE(ActiveCellHasTask());
    sheet->selection.activeColumn = 1;
    EXPECT_FALSE(ActiveCellHasTask());
}

// The display text and a formula that reads the cell see the text without
// markup; an "#Icon:" inside the source is no cut point.
TEST_F(CellTaskTest, MarkupIsHiddenInDisplayAndInFormulas) {
    const struct {
        const wchar_t* stored;
        const wchar_t* shown;
    } cases[] = {
        {L"Total#Icon:5#Task:Chart()", L"Total"},
        {L"Jump#Task:Sel(A1)", L"Jump"},
        {L"#Task:Beep()", L""},
        {L"Say#Task:MsgBox(\"#Icon:2\")", L"Say"},
        {L"plain #Icon:3", L"plain #Icon:3"},
    };
    Sheet* sheet = book->sheets[0];
    int32_t row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.stored));
        SetText(0, row, c.stored);
        wchar_t text[128];
        sheet->GetDisplayText(0, row, text, 128);
        EXPECT_STREQ(text, c.shown);

        Cell formula;
        wchar_t formulaText[32];
        swprintf(formulaText, 32, L"=A%d&\"|\"", row + 1);
        ASSERT_TRUE(CompileToFormulaValue(formula.value, CellPosition{static_cast<uint16_t>(row), 1, 0}, formulaText));
        sheet->SetCell(1, row, formula);
        RecalculationChain::RecalculateAll();
        sheet->GetDisplayText(1, row, text, 128);
        EXPECT_EQ(std::wstring(text), std::wstring(c.shown) + L"|");
        ++row;
    }
}

// --- Running a cell's task -----------------------------------------------------------

TEST_F(CellTaskTest, RunsTheSourceAsATemporaryTaskAtTheCell) {
    book->activeSheet = book->sheets[1];
    SetText(2, 3, L"Sum#Icon:5#Task:total = 0\nfor i = 1 to 4 total = total + i end", 1);  // C4
    g_cellTaskOrigin = CellTaskOrigin{};
    EXPECT_TRUE(RunCellTask(2, 3));
    ASSERT_EQ(RunNames(), "temp");
    EXPECT_EQ(LastVariable("total"), "10");
    EXPECT_EQ(g_cellTaskOrigin.sheet, 1);
    EXPECT_EQ(g_cellTaskOrigin.column, 2);
    EXPECT_EQ(g_cellTaskOrigin.row, 3);
    EXPECT_EQ(book->tasks->GetSize(), 0);  // the temporary task is not kept
    EXPECT_EQ(book->taskVariables->GetSize(), 0);

    // A cell without a task, or outside the sheet, runs nothing.
    g_taskRuns.clear();
    SetText(0, 0, L"plain", 1);
    EXPECT_FALSE(RunCellTask(0, 0));
    EXPECT_FALSE(RunCellTask(1, 1));
    EXPECT_FALSE(RunCellTask(300, 0));
    EXPECT_TRUE(g_taskRuns.empty());
}

TEST_F(CellTaskTest, TapTasksOfTheTableComeFirst) {
    SetText(1, 1, L"Go#Task:cell = 1");  // B2
    AddTask(L"Tapped", L"table = 1", kTaskRunOnTap, CellRange{1, 1, 1, 1});
    EXPECT_TRUE(RunCellTask(1, 1));
    EXPECT_EQ(RunNames(), "Tapped");

    // Without a tap task the cell's own task runs; RunTaskInCell skips the table.
    g_taskRuns.clear();
    EXPECT_TRUE(RunTaskInCell(1, 1));
    EXPECT_EQ(RunNames(), "temp");
    EXPECT_EQ(LastVariable("cell"), "1");
}

// A source that does not compile runs nothing and leaves its error pending.
TEST_F(CellTaskTest, SourceThatDoesNotCompileLeavesItsError) {
    SetText(0, 0, L"Bad#Task:x = (1");
    EXPECT_TRUE(RunTaskInCell(0, 0));
    EXPECT_TRUE(ErrorPending());
    EXPECT_TRUE(g_taskRuns.empty());
    EXPECT_EQ(book->taskVariables->GetSize(), 0);
    ClearError();
}

}  // namespace
