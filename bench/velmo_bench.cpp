// velmo-bench: times the recalculation of a large sheet and the paint of
// the grid.
//
// Builds a sheet of 65,536 rows: ten columns of numbers, a =SUM(Ar:Jr) per
// row and a running total (=Kr+L(r-1)), then orders and recalculates the
// 131,072 formulas several times. Prints the wall time of each phase, the
// number of cells and the process's peak memory.
//
// Then opens the main window with a grid of 640 by 480 pixels over
// formatted cells (mixed fonts, fills, borders, long texts that overflow),
// times full repaints and 200 page-down scrolls, and prints how much of the
// grid a scroll painted.
#include <windows.h>
#include <psapi.h>

#include <cstdio>

#include "formula/recalc_chain.h"
#include "model/cell_input.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "platform/handheld_shell.h"
#include "shell/app.h"
#include "shell/app_floor.h"
#include "shell/grid_paint.h"
#include "shell/main_window.h"
#include "shell/screen_layout.h"
#include "shell/startup.h"

namespace {

double Seconds() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

size_t PeakMemory() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakPagefileUsage;
}

size_t CurrentMemory() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PagefileUsage;
}

// Compiles a formula typed at (column, row).
Cell Compile(const wchar_t* text, int32_t column, int32_t row) {
    Cell cell;
    CellPosition at{static_cast<uint16_t>(row), static_cast<uint16_t>(column), 0};
    if (!ParseCellInput(cell.value, text, at, nullptr, false)) std::fprintf(stderr, "cannot compile %ls\n", text);
    return cell;
}

// The rows the paints of the main window were given.
int64_t g_paintedRows = 0;
int32_t g_paintCount = 0;
void CountingPaint(App& app, HDC dc, const RECT& area) {
    g_paintedRows += area.bottom - area.top;
    ++g_paintCount;
    PaintGrid(app, dc, area);
}

void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// A sheet as a user formats it: a heading row in bold with a fill and a
// border below, long notes that flow over their empty neighbours, numbers
// in several fonts and every fifth row shaded.
void FillFormattedSheet(Workbook& book, Sheet& sheet, int32_t rows) {
    XfRecord heading = book.xfs[0];
    heading.font = 1;
    heading.SetFillPattern(1);
    heading.SetPatternColor(kFirstPaletteColour + 5);
    heading.SetBottomBorderStyle(1);
    XfRecord shaded = book.xfs[0];
    shaded.SetFillPattern(1);
    shaded.SetPatternColor(kFirstPaletteColour + 14);
    XfRecord italic = book.xfs[0];
    italic.font = 2;
    italic.SetRightBorderStyle(1);
    const int16_t headingXf = static_cast<int16_t>(book.FindOrAddXf(heading));
    const int16_t shadedXf = static_cast<int16_t>(book.FindOrAddXf(shaded));
    const int16_t italicXf = static_cast<int16_t>(book.FindOrAddXf(italic));
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < 12; ++c) {
            Cell cell;
            if (r % 40 == 0) {
                CellValue::SetString(cell.value, L"Quarter");
                cell.format = headingXf;
            } else if (c == 0 && r % 7 == 3) {
                CellValue::SetString(cell.value, L"A long note about this row that flows across the empty cells");
            } else if (c > 0 && c < 4 && r % 7 == 3) {
                continue;
            } else {
                cell.value.SetNumber(r * 1.25 + c * 100);
                if (r % 5 == 0) cell.format = shadedXf;
                if (c == 5) cell.format = italicXf;
            }
            sheet.SetCell(c, r, cell);
        }
    }
}

void PaintPhase() {
    if (!InitInstance(g_app, GetModuleHandleW(nullptr), nullptr, L"", SW_SHOWNORMAL) || !g_app.mainWindow) {
        std::printf("paint                 no window\n");
        return;
    }
    // A grid of 640 by 480 pixels above the soft-key bar.
    const DWORD style = static_cast<DWORD>(GetWindowLongW(g_app.mainWindow, GWL_STYLE));
    RECT frame = {0, 0, 640, 480 + kMenuBarHeight};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    SetWindowPos(g_app.mainWindow, HWND_TOPMOST, 0, 0, frame.right - frame.left, frame.bottom - frame.top, 0);
    Pump();
    Sheet* sheet = g_workbook->activeSheet;
    FillFormattedSheet(*g_workbook, *sheet, 6000);
    g_mainWindowHooks.paintGrid = CountingPaint;
    g_app.Relayout();
    UpdateWindow(g_app.mainWindow);
    Pump();
    RECT grid;
    GridClientRect(g_app, grid);

    const int kFullPaints = 100;
    double t0 = Seconds();
    for (int i = 0; i < kFullPaints; ++i) {
        g_app.InvalidateView(kRedrawAll);
        GdiFlush();
    }
    double t1 = Seconds();

    const int kScrolls = 200;
    g_paintedRows = 0;
    g_paintCount = 0;
    double t2 = Seconds();
    for (int i = 0; i < kScrolls; ++i) {
        OnVScroll(SB_PAGEDOWN, 0, g_app.vScrollBar);
        GdiFlush();
    }
    double t3 = Seconds();
    std::printf("paint area            %ld x %ld pixels\n", grid.right - grid.left, grid.bottom - grid.top);
    std::printf("full paint            %.2f ms (mean of %d)\n", (t1 - t0) * 1000 / kFullPaints, kFullPaints);
    std::printf("page-down scroll      %.2f ms (mean of %d), top row now %d\n", (t3 - t2) * 1000 / kScrolls, kScrolls,
                sheet->topRow + 1);
    std::printf("painted per scroll    %.1f of %ld rows of pixels (%d paints)\n",
                g_paintCount ? static_cast<double>(g_paintedRows) / g_paintCount : 0.0, grid.bottom - grid.top,
                g_paintCount);
    // Line scrolls show the band alone: one row and the 5 extra pixels.
    g_paintedRows = 0;
    g_paintCount = 0;
    double t4 = Seconds();
    for (int i = 0; i < kScrolls; ++i) {
        OnVScroll(SB_LINEDOWN, 0, g_app.vScrollBar);
        GdiFlush();
    }
    double t5 = Seconds();
    std::printf("line-down scroll      %.2f ms (mean of %d), %.1f rows of pixels painted each\n",
                (t5 - t4) * 1000 / kScrolls, kScrolls,
                g_paintCount ? static_cast<double>(g_paintedRows) / g_paintCount : 0.0);
    g_mainWindowHooks.paintGrid = PaintGrid;
    DestroyWindow(g_app.mainWindow);
    Pump();
}

}  // namespace

int main() {
    const int32_t kRows = 65536;
    const int32_t kNumberColumns = 10;
    InitializeAppFloor();
    Workbook* book = new Workbook();
    book->InitNew(1);
    Sheet* sheet = book->sheets[0];
    const size_t memoryBefore = CurrentMemory();

    double t0 = Seconds();
    for (int32_t r = 0; r < kRows; ++r) {
        for (int32_t c = 0; c < kNumberColumns; ++c) {
            Cell cell;
            cell.value.SetNumber(r * 0.5 + c);
            sheet->SetCell(c, r, cell);
        }
    }
    const size_t memoryNumbers = CurrentMemory();
    // One compiled formula per column, shared down the rows as a fill does.
    Cell sum = Compile(L"=SUM(A1:J1)", 10, 0);
    Cell first = Compile(L"=K1", 11, 0);
    Cell total = Compile(L"=K2+L1", 11, 1);
    for (int32_t r = 0; r < kRows; ++r) {
        Cell copy;
        Cell::CopyTo(sum, copy, 0, 10, r, false);
        sheet->SetCell(10, r, copy);
        Cell::CopyTo(r == 0 ? first : total, copy, 0, 11, r, false);
        sheet->SetCell(11, r, copy);
    }
    CellValue::Release(sum.value, true);
    CellValue::Release(first.value, true);
    CellValue::Release(total.value, true);
    double t1 = Seconds();

    RecalculationChain::Order();
    double t2 = Seconds();

    const int kRuns = 5;
    double best = 1e9, sumTimes = 0;
    for (int i = 0; i < kRuns; ++i) {
        double a = Seconds();
        RecalculationChain::RecalculateAll();
        double b = Seconds() - a;
        sumTimes += b;
        if (b < best) best = b;
    }
    const CellValue* last = sheet->GetValuePtr(11, kRows - 1);
    const int64_t cells = static_cast<int64_t>(kRows) * (kNumberColumns + 2);
    std::printf("cells                 %lld (%d formulas)\n", static_cast<long long>(cells), RecalculationChain::Count());
    std::printf("build                 %.1f ms\n", (t1 - t0) * 1000);
    std::printf("first ordering        %.1f ms\n", (t2 - t1) * 1000);
    std::printf("recalculation         best %.1f ms, mean %.1f ms over %d runs\n", best * 1000, sumTimes / kRuns * 1000, kRuns);
    std::printf("last running total    %.15g\n", last ? last->GetDouble() : 0.0);
    std::printf("memory per number cell %.1f bytes (%lld number cells)\n",
                static_cast<double>(memoryNumbers - memoryBefore) / (static_cast<double>(kRows) * kNumberColumns),
                static_cast<long long>(kRows) * kNumberColumns);
    std::printf("peak memory           %.1f MB\n", PeakMemory() / (1024.0 * 1024.0));
    PaintPhase();
    return 0;
}
