// velmo-bench: times the recalculation of a large sheet, and the reading of
// the same sheet from an Excel 97 file.
//
// Builds a sheet of 65,536 rows: ten columns of numbers, a =SUM(Ar:Jr) per
// row and a running total (=Kr+L(r-1)), then orders and recalculates the
// 131,072 formulas several times. Prints the wall time of each phase, the
// number of cells and the process's peak memory. Then writes that sheet as a
// BIFF8 workbook stream (numbers, the formulas with their results) into a
// compound file in the temporary folder, opens it as File > Open does and
// recalculates it, and prints the read and recalculation times and the
// memory per cell of the opened workbook. Before that, saves the built sheet
// as Excel 97 and as Pocket Excel and opens both files, with the times and
// the file sizes.
#include <windows.h>
#include <psapi.h>

#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fileio/file_dispatch.h"
#include "formula/recalc_chain.h"
#include "model/cell_value.h"
#include "model/cell_input.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "actions/workbook_lifetime.h"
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
    std::printf("excel memory per cell %.1f bytes\n",
                static_cast<double>(memoryRead - memoryBefore) / static_cast<double>(cells));
    DestroyWorkbookObject();
    DeleteFileW(path);
}

// Saves the built workbook as Excel 97 and as Pocket Excel, as Save As does,
// then opens each file as File > Open does; prints the times, the file sizes
// and the running total read back. The workbook is replaced by the last open.
void BenchSaveAndOpen(Workbook& book, int32_t rows, int32_t numberColumns) {
    struct Format {
        const char* name;
        const wchar_t* extension;
        int32_t fileType;
        wchar_t path[MAX_PATH];
    } formats[] = {{"xls", L"xls", kFileTypeExcel97, {}}, {"pxl", L"pxl", kFileTypePocketExcel, {}}};
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    for (Format& format : formats) {
        swprintf(format.path, MAX_PATH, L"%lsvelmo_bench_save_%lu.%ls", folder, GetCurrentProcessId(), format.extension);
        double t0 = Seconds();
        bool saved = SaveWorkbookAs(book, format.path, format.fileType);
        double t1 = Seconds();
        WIN32_FILE_ATTRIBUTE_DATA data{};
        GetFileAttributesExW(format.path, GetFileExInfoStandard, &data);
        std::printf("%s write             %.1f ms (%s, %.1f KB)\n", format.name, (t1 - t0) * 1000,
                    saved ? "saved" : "failed", data.nFileSizeLow / 1024.0);
    }
    for (Format& format : formats) {
        double t0 = Seconds();
        int32_t opened = OpenDocumentFile(format.path);
        double t1 = Seconds();
        const CellValue* last = opened ? g_workbook->sheets[0]->GetValuePtr(numberColumns + 1, rows - 1) : nullptr;
        const CellValue* cached = last && last->type == kValueFormula ? &last->GetFormula()->cachedValue : last;
        std::printf("%s read              %.1f ms (%s, running total %.15g)\n", format.name, (t1 - t0) * 1000,
                    opened ? "opened" : "failed", cached ? cached->GetDouble() : 0.0);
    }
    CreateWorkbook(1, kFileTypeNative);  // lets the files go
    for (Format& format : formats) DeleteFileW(format.path);
}

}  // namespace

int main() {
    const int32_t kRows = 65536;
    const int32_t kNumberColumns = 10;
    InitializeProgram();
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
    BenchSaveAndOpen(*book, kRows, kNumberColumns);
    BenchExcelRead(kRows, kNumberColumns);
    return 0;
}
