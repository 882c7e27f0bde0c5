// velmo-bench: times the recalculation of a large sheet, its exchange as
// text and dBase files, and the reading of the same sheet from an Excel 97
// file.
//
// Builds a sheet of 65,536 rows: ten columns of numbers, a =SUM(Ar:Jr) per
// row and a running total (=Kr+L(r-1)), then orders and recalculates the
// 131,072 formulas several times, exports the sheet as CSV and as a dBase
// table, saves it as Excel 97 and as Pocket Excel, and opens all four files
// again. Then writes that sheet as a BIFF8
// workbook stream (numbers, the formulas with their results) into a compound
// file in the temporary folder, opens it as File > Open does and
// recalculates it. Prints the wall time of each phase, the number of cells,
// the files' sizes, the memory per cell and the process's peak memory.
//
// Last it opens the main window with a grid of 640 by 480 pixels over
// formatted cells (mixed fonts, fills, borders, long texts that overflow),
// times full repaints, 200 page-down and 200 line-down scrolls, and prints
// how much of the grid a scroll painted.
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <algorithm>
#include <string>
#include <vector>

#include "fileio/file_dispatch.h"
#include "formula/recalc_chain.h"
#include "model/error_state.h"
#include "model/cell_input.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "actions/workbook_lifetime.h"
#include "platform/handheld_shell.h"
#include "shell/app.h"
#include "shell/grid_paint.h"
#include "shell/grid_view.h"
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

// The bytes a sheet's rows take for their cells (row records, their cell
// slots up to the capacity and the table of rows), per cell holding a value:
// the stored size, apart from what the heap adds per block.
double StoredBytesPerCell(const Sheet* sheet) {
    if (!sheet) return 0;
    int64_t bytes = static_cast<int64_t>(sheet->rows.GetCapacity()) * static_cast<int64_t>(sizeof(SheetRow*));
    int64_t cells = 0;
    for (int32_t r = 0; r < sheet->rows.GetSize(); ++r) {
        const SheetRow* row = sheet->rows[r];
        if (!row) continue;
        bytes += static_cast<int64_t>(sizeof(SheetRow)) + static_cast<int64_t>(row->cells.GetCapacity()) * static_cast<int64_t>(sizeof(Cell));
        for (int32_t c = row->firstColumn; c < row->EndColumn(); ++c) cells += row->cells[c].value.type != kValueEmpty;
    }
    return cells ? static_cast<double>(bytes) / static_cast<double>(cells) : 0;
}

// Compiles a formula typed at (column, row).
Cell Compile(const wchar_t* text, int32_t column, int32_t row) {
    Cell cell;
    CellPosition at{static_cast<uint16_t>(row), static_cast<uint16_t>(column), 0};
    if (!ParseCellInput(cell.value, text, at, nullptr, false)) std::fprintf(stderr, "cannot compile %ls\n", text);
    return cell;
}

// --- The Excel file --------------------------------------------------------------

void PutU16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void PutRecord(std::string& out, uint32_t type, const std::string& body) {
    PutU16(out, type);
    PutU16(out, static_cast<uint32_t>(body.size()));
    out += body;
}

std::string CellHeader(int32_t row, int32_t column) {
    std::string body;
    PutU16(body, static_cast<uint32_t>(row));
    PutU16(body, static_cast<uint32_t>(column));
    PutU16(body, 15);  // the default cell XF
    return body;
}

void PutFormula(std::string& out, int32_t row, int32_t column, double result, const std::string& tokens) {
    std::string body = CellHeader(row, column);
    body.append(reinterpret_cast<const char*>(&result), 8);
    body.append(6, '\0');
    PutU16(body, static_cast<uint32_t>(tokens.size()));
    body += tokens;
    PutRecord(out, 0x06, body);
}

// A cell reference token (relative row and column) in the BIFF8 form.
std::string RefToken(int32_t row, int32_t column) {
    std::string token(1, '\x44');
    PutU16(token, static_cast<uint32_t>(row));
    PutU16(token, static_cast<uint32_t>(column) | 0xC000);
    return token;
}

// The workbook stream of the benchmark sheet: rows of ten numbers (row r,
// column c: r * 0.5 + c), =SUM(Ar:Jr) in K and the running total in L.
std::string MakeWorkbookStream(int32_t rows, int32_t numberColumns) {
    std::string out, body;
    auto bof = [&](uint32_t kind) {
        body.clear();
        PutU16(body, 0x0600);
        PutU16(body, kind);
        body.append(12, '\0');
        PutRecord(out, 0x809, body);
    };
    bof(0x05);
    for (int i = 0; i < 4; ++i) {
        body.assign("\xC8\x00\x00\x00\xFF\x7F\x90\x01\x00\x00\x00\x00\x00\x00\x05\x00" "Arial", 21);
        PutRecord(out, 0x31, body);
    }
    for (int i = 0; i < 16; ++i) {
        body.assign(20, '\0');
        body[4] = i < 15 ? '\xF5' : '\x01';
        PutRecord(out, 0xE0, body);
    }
    body.assign(4, '\0');
    body += std::string("\x00\x00\x06\x00" "Sheet1", 10);
    size_t offsetAt = out.size() + 4;
    PutRecord(out, 0x85, body);
    PutRecord(out, 0x0A, std::string());
    uint32_t sheetStart = static_cast<uint32_t>(out.size());
    std::memcpy(&out[offsetAt], &sheetStart, 4);
    bof(0x10);
    double total = 0;
    for (int32_t r = 0; r < rows; ++r) {
        // The ROW record: first and end column, height, flags.
        body.clear();
        PutU16(body, static_cast<uint32_t>(r));
        PutU16(body, 0);
        PutU16(body, static_cast<uint32_t>(numberColumns + 2));
        PutU16(body, 255);
        body.append(4, '\0');
        PutU16(body, 0x100);
        PutU16(body, 15);
        PutRecord(out, 0x208, body);
        double sum = 0;
        for (int32_t c = 0; c < numberColumns; ++c) {
            double number = r * 0.5 + c;
            sum += number;
            body = CellHeader(r, c);
            body.append(reinterpret_cast<const char*>(&number), 8);
            PutRecord(out, 0x203, body);
        }
        std::string area(1, '\x25');
        PutU16(area, static_cast<uint32_t>(r));
        PutU16(area, static_cast<uint32_t>(r));
        PutU16(area, 0xC000);
        PutU16(area, 0xC000 | static_cast<uint32_t>(numberColumns - 1));
        area += std::string("\x42\x01\x04\x00", 4);  // Sum with one argument
        PutFormula(out, r, numberColumns, sum, area);
        total += sum;
        std::string running = RefToken(r, numberColumns);
        if (r > 0) running += RefToken(r - 1, numberColumns + 1) + "\x03";
        PutFormula(out, r, numberColumns + 1, total, running);
    }
    PutRecord(out, 0x0A, std::string());
    return out;
}

bool WriteCompoundFile(const wchar_t* path, const std::string& stream) {
    IStorage* storage = nullptr;
    if (FAILED(StgCreateDocfile(path, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage))) return false;
    IStream* workbook = nullptr;
    bool ok = SUCCEEDED(storage->CreateStream(L"Workbook", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                              &workbook));
    if (ok) {
        ULONG written = 0;
        ok = SUCCEEDED(workbook->Write(stream.data(), static_cast<ULONG>(stream.size()), &written)) &&
             written == stream.size();
        workbook->Release();
    }
    storage->Release();
    return ok;
}

// Writes the sheet as an Excel file, opens it and recalculates it.
void BenchExcelRead(int32_t rows, int32_t numberColumns) {
    wchar_t folder[MAX_PATH], path[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    swprintf(path, MAX_PATH, L"%lsvelmo_bench_%lu.xls", folder, GetCurrentProcessId());
    if (!WriteCompoundFile(path, MakeWorkbookStream(rows, numberColumns))) {
        std::printf("excel file            could not be written\n");
        return;
    }
    CreateWorkbook(1, kFileTypeNative);  // the document the open replaces
    const size_t memoryBefore = CurrentMemory();
    double t0 = Seconds();
    int32_t opened = OpenDocumentFile(path);
    double t1 = Seconds();
    const size_t memoryRead = CurrentMemory();
    RecalculationChain::RecalculateAll();
    double t2 = Seconds();
    const CellValue* last = opened ? g_workbook->sheets[0]->GetValuePtr(numberColumns + 1, rows - 1) : nullptr;
    const int64_t cells = static_cast<int64_t>(rows) * (numberColumns + 2);
    std::printf("excel read            %.1f ms (%s, %lld cells, %d formulas)\n", (t1 - t0) * 1000,
                opened ? "opened" : "failed", static_cast<long long>(cells), RecalculationChain::Count());
    std::printf("excel recalculation   %.1f ms\n", (t2 - t1) * 1000);
    std::printf("excel running total   %.15g\n", last ? last->GetDouble() : 0.0);
    std::printf("excel memory per cell %.1f bytes (stored: %.1f bytes a cell)\n",
                static_cast<double>(memoryRead - memoryBefore) / static_cast<double>(cells),
                opened ? StoredBytesPerCell(g_workbook->sheets[0]) : 0.0);
    DestroyWorkbookObject();
    DeleteFileW(path);
}

// The median of the times.
double Median(std::vector<double> times) {
    if (times.empty()) return 0;
    std::sort(times.begin(), times.end());
    size_t middle = times.size() / 2;
    return times.size() % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
}

// Nanoseconds per evaluation of the nodes, the median of several passes.
double NanosecondsPerFormula(const std::vector<FormulaNode*>& nodes, int passes) {
    std::vector<double> times;
    for (int i = 0; i < passes; ++i) {
        double start = Seconds();
        for (FormulaNode* node : nodes) FormulaNode::Evaluate(node, true);
        times.push_back(Seconds() - start);
    }
    return nodes.empty() ? 0 : Median(times) * 1e9 / static_cast<double>(nodes.size());
}

// The formula nodes of one column, rows from `firstRow` on.
std::vector<FormulaNode*> ColumnNodes(const Sheet* sheet, int32_t column, int32_t firstRow, int32_t rows) {
    std::vector<FormulaNode*> nodes;
    for (int32_t r = firstRow; r < rows; ++r) {
        const Cell* cell = sheet->GetCellPtr(column, r);
        if (cell && cell->value.type == kValueFormula) nodes.push_back(cell->value.GetFormula());
    }
    return nodes;
}

// Times each kind of the benchmark's formulas on its own: =SUM(Ar:Jr) and
// =Kr+L(r-1) as the sheet holds them, =Ar as nodes made for the timing and
// kept out of the sheet.
void BenchFormulaKinds(Sheet* sheet, int32_t rows) {
    const int kPasses = 7;
    std::printf("formula =SUM(Ar:Jr)   %.1f ns\n", NanosecondsPerFormula(ColumnNodes(sheet, 10, 0, rows), kPasses));
    std::printf("formula =Kr+L(r-1)    %.1f ns\n", NanosecondsPerFormula(ColumnNodes(sheet, 11, 1, rows), kPasses));
    Cell single = Compile(L"=A1", 12, 0);
    std::vector<Cell> copies(static_cast<size_t>(rows));
    std::vector<FormulaNode*> nodes;
    for (int32_t r = 0; r < rows; ++r) {
        Cell::CopyTo(single, copies[static_cast<size_t>(r)], 0, 12, r, false);
        if (copies[static_cast<size_t>(r)].value.type == kValueFormula)
            nodes.push_back(copies[static_cast<size_t>(r)].value.GetFormula());
    }
    std::printf("formula =Ar           %.1f ns\n", NanosecondsPerFormula(nodes, kPasses));
    for (Cell& copy : copies) CellValue::Release(copy.value, true);
    CellValue::Release(single.value, true);
}

// A typed entry in A1 of the full sheet through the undo history (the
// entry, its undo record and the recalculation it runs), then its undo.
void BenchTypedEntry() {
    const int kEntries = 7;
    g_app.cellArea = RECT{26, 14, 240, 300};
    g_app.MoveActiveCell(0, 0, kExtendNone, false);
    std::vector<double> entries, undos;
    for (int i = 0; i < kEntries; ++i) {
        wchar_t text[16];
        swprintf(text, 16, L"%d", 7 + i);
        double a = Seconds();
        int32_t entered = g_app.EnterTextInActiveCell(text);
        double b = Seconds();
        g_app.undoHistory.Undo();
        double c = Seconds();
        if (!entered) std::fprintf(stderr, "the typed entry failed with error %d\n", g_errorState.code);
        entries.push_back(b - a);
        undos.push_back(c - b);
    }
    std::printf("typed entry           %.1f ms median, undo %.1f ms median (%d runs)\n", Median(entries) * 1000,
                Median(undos) * 1000, kEntries);
    g_app.undoHistory.Clear();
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
    std::printf("%-21s %.1f ms (%d rows of %d columns, %.1f stored bytes a cell)\n", what, seconds * 1000, rows,
                columns, StoredBytesPerCell(sheet));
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

// The whole road of a conversion in one process: the file opened as File >
// Open does, recalculated, saved as CSV.
int ConvertToCsv(const wchar_t* in, const wchar_t* out) {
    CreateWorkbook(1, kFileTypeNative);
    const double t0 = Seconds();
    if (!OpenDocumentFile(in)) {
        std::fprintf(stderr, "opening %ls failed with error %d\n", in, g_errorState.code);
        return 1;
    }
    const double t1 = Seconds();
    RecalculationChain::RecalculateAll();
    const double t2 = Seconds();
    if (!SaveWorkbookAs(*g_workbook, out, kFileTypeCsv)) {
        std::fprintf(stderr, "saving %ls failed with error %d\n", out, g_errorState.code);
        return 1;
    }
    const double t3 = Seconds();
    std::printf("convert               open %.1f ms, recalculation %.1f ms, save CSV %.1f ms\n", (t1 - t0) * 1000,
                (t2 - t1) * 1000, (t3 - t2) * 1000);
    return 0;
}

// velmo-bench                      every phase
// velmo-bench --write-xls PATH     saves the benchmark's sheet as Excel 97
// velmo-bench --convert IN OUT     opens IN, recalculates, saves OUT as CSV
// velmo-bench --recalc             only recalculates the sheet, 100 times
int main() {
    const int32_t kRows = 65536;
    const int32_t kNumberColumns = 10;
    InitializeProgram();
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc == 4 && std::wcscmp(argv[1], L"--convert") == 0) return ConvertToCsv(argv[2], argv[3]);
    const wchar_t* writeXls = argc == 3 && std::wcscmp(argv[1], L"--write-xls") == 0 ? argv[2] : nullptr;
    const bool recalculationOnly = argc == 2 && std::wcscmp(argv[1], L"--recalc") == 0;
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
    const size_t memoryFormulasBefore = CurrentMemory();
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
    const size_t memoryFormulas = CurrentMemory();

    RecalculationChain::Order();
    double t2 = Seconds();
    if (writeXls) {
        RecalculationChain::RecalculateAll();
        return TimeSave(writeXls, kFileTypeExcel97) < 0 ? 1 : 0;
    }
    if (recalculationOnly) {
        // For a profiler: a hundred full recalculations and nothing else.
        const double start = Seconds();
        for (int i = 0; i < 100; ++i) RecalculationChain::RecalculateAll();
        std::printf("recalculation         %.2f ms a pass\n", (Seconds() - start) * 10);
        return 0;
    }

    const int kRuns = 9;
    std::vector<double> recalculations;
    for (int i = 0; i < kRuns; ++i) {
        double a = Seconds();
        RecalculationChain::RecalculateAll();
        recalculations.push_back(Seconds() - a);
    }
    const double best = *std::min_element(recalculations.begin(), recalculations.end());
    const CellValue* last = sheet->GetValuePtr(11, kRows - 1);
    const int64_t cells = static_cast<int64_t>(kRows) * (kNumberColumns + 2);
    std::printf("cells                 %lld (%d formulas)\n", static_cast<long long>(cells), RecalculationChain::Count());
    std::printf("build                 %.1f ms\n", (t1 - t0) * 1000);
    std::printf("first ordering        %.1f ms\n", (t2 - t1) * 1000);
    std::printf("recalculation         median %.2f ms, best %.2f ms over %d runs (%.1f ns a formula)\n",
                Median(recalculations) * 1000, best * 1000, kRuns,
                Median(recalculations) * 1e9 / static_cast<double>(RecalculationChain::Count()));
    std::printf("last running total    %.15g\n", last ? last->GetDouble() : 0.0);
    std::printf("memory per number cell %.1f bytes (%lld number cells)\n",
                static_cast<double>(memoryNumbers - memoryBefore) / (static_cast<double>(kRows) * kNumberColumns),
                static_cast<long long>(kRows) * kNumberColumns);
    std::printf("stored bytes per cell %.1f (the numbers and formulas as built)\n", StoredBytesPerCell(sheet));
    std::printf("memory per formula cell %.1f bytes (%lld formula cells)\n",
                static_cast<double>(memoryFormulas - memoryFormulasBefore) / (static_cast<double>(kRows) * 2),
                static_cast<long long>(kRows) * 2);
    BenchFormulaKinds(sheet, kRows);
    BenchTypedEntry();

    // Exchange: the sheet written as CSV and as a dBase table, then each
    // file opened as File > Open does.
    wchar_t csvPath[MAX_PATH], dbfPath[MAX_PATH];
    TempFile(L"sheet.csv", csvPath);
    TempFile(L"sheet.dbf", dbfPath);
    // The Excel 97 and Pocket Excel files are saved as Save As does, first,
    // while the document is the built sheet.
    wchar_t xlsPath[MAX_PATH], pxlPath[MAX_PATH];
    TempFile(L"sheet.xls", xlsPath);
    TempFile(L"sheet.pxl", pxlPath);
    double xlsSave = TimeSave(xlsPath, kFileTypeExcel97);
    double pxlSave = TimeSave(pxlPath, kFileTypePocketExcel);
    std::printf("save Excel 97         %.1f ms (%.1f MB)\n", xlsSave * 1000, FileMegabytes(xlsPath));
    std::printf("save Pocket Excel     %.1f ms (%.1f MB)\n", pxlSave * 1000, FileMegabytes(pxlPath));
    double csvExport = TimeSave(csvPath, kFileTypeCsv);
    double dbfExport = TimeSave(dbfPath, kFileTypeDbf);
    std::printf("export CSV            %.1f ms (%.1f MB)\n", csvExport * 1000, FileMegabytes(csvPath));
    std::printf("export dBase          %.1f ms (%.1f MB)\n", dbfExport * 1000, FileMegabytes(dbfPath));
    PrintImported("import CSV", TimeOpen(csvPath));
    PrintImported("import dBase", TimeOpen(dbfPath));
    PrintImported("open Excel 97", TimeOpen(xlsPath));
    PrintImported("open Pocket Excel", TimeOpen(pxlPath));
    CreateWorkbook(1, kFileTypeNative);  // lets the opened file go
    DeleteFileW(csvPath);
    DeleteFileW(dbfPath);
    DeleteFileW(xlsPath);
    DeleteFileW(pxlPath);
    std::printf("peak memory           %.1f MB\n", PeakMemory() / (1024.0 * 1024.0));
    BenchExcelRead(kRows, kNumberColumns);
    PaintPhase();
    return 0;
}
