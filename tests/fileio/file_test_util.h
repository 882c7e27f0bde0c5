// Helpers of the file format tests: files as bytes, cells as the test
// expectations write them.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actions/workbook_lifetime.h"
#include "fileio/file_dispatch.h"
#include "fileio/stream.h"
#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "test_support.h"

namespace file_test {

using Bytes = std::string;

inline void WriteBytes(const std::wstring& path, const Bytes& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    if (!bytes.empty()) WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_EQ(written, bytes.size());
}

// The bytes of a file; empty (and a failure) when it cannot be read.
inline Bytes ReadBytes(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot read " << Narrow(path) << ": " << GetLastError();
        return Bytes();
    }
    Bytes out;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got) out.append(buffer, got);
    CloseHandle(file);
    return out;
}

inline bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A text as the bytes of UTF-16 little-endian.
inline Bytes Utf16(const std::wstring& text) {
    Bytes out;
    for (wchar_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

inline std::wstring Widen(const std::string& text) {
    std::wstring out;
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    out.resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// The cells of the active sheet, rows by columns, as ShowCellValue shows
// them ("empty" for absent cells); `rows` by `columns` of them.
inline std::vector<std::vector<std::wstring>> Grid(int32_t rows, int32_t columns) {
    std::vector<std::vector<std::wstring>> grid;
    Sheet* sheet = g_workbook ? g_workbook->activeSheet : nullptr;
    for (int32_t r = 0; r < rows; ++r) {
        std::vector<std::wstring> row;
        for (int32_t c = 0; c < columns; ++c) {
            const CellValue* value = sheet ? sheet->GetValuePtr(c, r) : nullptr;
            row.push_back(value ? ShowCellValue(*value) : L"empty");
        }
        grid.push_back(row);
    }
    return grid;
}

inline void PutText(Sheet& sheet, int32_t column, int32_t row, const wchar_t* text) {
    Cell cell;
    CellValue::SetString(cell.value, text);
    sheet.SetCell(column, row, cell);
}

inline void PutNumber(Sheet& sheet, int32_t column, int32_t row, double number) {
    Cell cell;
    cell.value.SetNumber(number);
    sheet.SetCell(column, row, cell);
}

// A test that starts from a new workbook of `sheetCount` sheets and removes
// the files it named with TempPath.
class FileTest : public ::testing::Test {
protected:
    explicit FileTest(int32_t sheetCount) : sheetCount_(sheetCount) {}
    void SetUp() override {
        ResetProgramState();
        ASSERT_TRUE(CreateWorkbook(sheetCount_, kFileTypeNative));
    }
    void TearDown() override {
        for (const std::wstring& path : paths_) DeleteFileW(path.c_str());
        SetDiskRoom(-1);
        DestroyWorkbookObject();
        ClearError();
    }
    std::wstring TempPath(const wchar_t* suffix) {
        paths_.push_back(UniqueTempPath(L"velmo_exchange", suffix));
        return paths_.back();
    }
    Sheet& Active() { return *g_workbook->activeSheet; }
    static ErrorCode TakeError() {
        ErrorCode code = g_errorState.code;
        ClearError();
        return code;
    }

private:
    int32_t sheetCount_;
    std::vector<std::wstring> paths_;
};

}  // namespace file_test
