// velmo-bench: times the recalculation of a large sheet and its exchange.
//
// Builds a sheet of 65,536 rows: ten columns of numbers, a =SUM(Ar:Jr) per
// row and a running total (=Kr+L(r-1)), then orders and recalculates the
// 131,072 formulas several times, exports the sheet as CSV and as a dBase
// table and imports both files again. Prints the wall time of each phase,
// the number of cells, the files' sizes and the process's peak memory.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cwchar>

#include "fileio/file_dispatch.h"
#include "formula/recalc_chain.h"
#include "model/error_state.h"
#include "model/cell_input.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/app_floor.h"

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

// A file in the temporary folder.
void TempFile(const wchar_t* name, wchar_t* path) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    swprintf(path, MAX_PATH, L"%lsvelmo_bench_%lu_%ls", folder, GetCurrentProcessId(), name);
}

double FileMegabytes(const wchar_t* path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return 0;
    return (static_cast<double>(data.nFileSizeHigh) * 4294967296.0 + data.nFileSizeLow) / (1024.0 * 1024.0);
}

// Saves the open workbook as the type; the time in seconds, or -1 with the
// error reported.
double TimeSave(const wchar_t* path, int32_t fileType) {
    double start = Seconds();
    if (!SaveWorkbookAs(*g_workbook, path, fileType)) {
        std::fprintf(stderr, "saving %ls failed with error %d\n", path, g_errorState.code);
        ClearError();
        return -1;
    }
    return Seconds() - start;
}

// Opens the file as File > Open does (the imported sheet replaces the
// workbook); the time in seconds, or -1 with the error reported.
double TimeOpen(const wchar_t* path) {
    double start = Seconds();
    if (!OpenDocumentFile(path)) {
        std::fprintf(stderr, "opening %ls failed with error %d\n", path, g_errorState.code);
        ClearError();
        return -1;
    }
    return Seconds() - start;
}

// The rows and columns that the open workbook's active sheet holds.
void PrintImported(const char* what, double seconds) {
    Sheet* sheet = g_workbook ? g_workbook->activeSheet : nullptr;
    int32_t rows = sheet ? sheet->LastUsedRow(-1) + 1 : 0;
    int32_t columns = sheet && rows ? sheet->LastUsedColumnInRow(rows - 1) + 1 : 0;
    std::printf("%-21s %.1f ms (%d rows of %d columns)\n", what, seconds * 1000, rows, columns);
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

    // Exchange: the sheet written as CSV and as a dBase table, then each
    // file opened as File > Open does.
    wchar_t csvPath[MAX_PATH], dbfPath[MAX_PATH];
    TempFile(L"sheet.csv", csvPath);
    TempFile(L"sheet.dbf", dbfPath);
    double csvExport = TimeSave(csvPath, kFileTypeCsv);
    double dbfExport = TimeSave(dbfPath, kFileTypeDbf);
    std::printf("export CSV            %.1f ms (%.1f MB)\n", csvExport * 1000, FileMegabytes(csvPath));
    std::printf("export dBase          %.1f ms (%.1f MB)\n", dbfExport * 1000, FileMegabytes(dbfPath));
    PrintImported("import CSV", TimeOpen(csvPath));
    PrintImported("import dBase", TimeOpen(dbfPath));
    DeleteFileW(csvPath);
    DeleteFileW(dbfPath);
    std::printf("peak memory           %.1f MB\n", PeakMemory() / (1024.0 * 1024.0));
    return 0;
}
