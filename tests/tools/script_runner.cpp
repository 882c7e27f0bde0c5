#include "script_runner.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <vector>

#include "formula/defined_names.h"
#include "formula/recalc_chain.h"
#include "model/cell_input.h"
#include "model/cell_ref.h"
#include "model/error_state.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/app.h"
#include "shell/app_floor.h"

namespace {

std::wstring Widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string Narrow(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return std::string();
    std::string out(static_cast<size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

// Replaces the open workbook by a new one of three sheets, as the program
// does at start-up and on File > New.
void NewWorkbook() {
    g_app.undoHistory.Clear();
    delete g_workbook;
    ResetDocumentMemory();
    Workbook* book = new Workbook();
    book->InitNew(3);
}

class Runner {
public:
    ScriptResult result;

    bool Run(const std::string& script) {
        InitializeAppFloor();
        NewWorkbook();
        size_t start = 0;
        int lineNumber = 0;
        while (start <= script.size()) {
            size_t end = script.find('\n', start);
            if (end == std::string::npos) end = script.size();
            std::string line = script.substr(start, end - start);
            start = end + 1;
            ++lineNumber;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '#') continue;
            if (!Execute(Widen(line))) {
                result.message = "line " + std::to_string(lineNumber) + ": " + error_;
                result.exitCode = 2;
                return false;
            }
            ReportPending();
            if (end == script.size()) break;
        }
        return true;
    }

private:
    std::string error_;

    void Print(const std::string& line) { result.output += line + "\n"; }

    // What the user would see in a message box for the pending error.
    void ReportPending() {
        if (!ErrorPending()) return;
        wchar_t text[kErrorTextLength];
        ErrorText(g_errorState.code, text);
        ClearError();
        Print("error: " + Narrow(text));
    }

    bool Fail(const std::string& why) {
        error_ = why;
        return false;
    }

    static std::wstring NextWord(std::wstring& rest) {
        size_t i = 0;
        while (i < rest.size() && rest[i] == L' ') ++i;
        size_t j = i;
        while (j < rest.size() && rest[j] != L' ') ++j;
        std::wstring word = rest.substr(i, j - i);
        rest = j < rest.size() ? rest.substr(j + 1) : std::wstring();
        return word;
    }

    Sheet* Active() { return g_workbook->activeSheet; }

    bool ParseCell(const std::wstring& text, int32_t& column, int32_t& row) {
        SheetRef ref{};
        ErrorState saved = g_errorState;
        bool ok = ParseReferenceText(text.c_str(), ref, nullptr) && ref.range.firstRow == ref.range.lastRow &&
                  ref.range.firstCol == ref.range.lastCol;
        g_errorState = saved;
        if (!ok) return false;
        column = ref.range.firstCol;
        row = ref.range.firstRow;
        return true;
    }

    bool ParseSheetNumber(const std::wstring& text, int32_t& index) {
        wchar_t* end = nullptr;
        long n = std::wcstol(text.c_str(), &end, 10);
        if (text.empty() || *end || n < 1 || n > g_workbook->sheets.GetSize()) return false;
        index = static_cast<int32_t>(n - 1);
        return true;
    }

    static std::string ValueText(const CellValue* value) {
        if (!value) return "empty";
        char buffer[64];
        switch (value->type) {
            case kValueEmpty:
                return "empty";
            case kValueNumber:
            case kValueDateTime:
                std::snprintf(buffer, sizeof buffer, "%.15g", value->GetDouble());
                return buffer;
            case kValueLogical:
                return value->GetInt() ? "TRUE" : "FALSE";
            case kValueString:
                return "\"" + Narrow(CellValue::GetString(*value)) + "\"";
            case kValueError: {
                wchar_t text[32];
                CellErrorText(value->GetInt(), text, 32);
                return Narrow(text);
            }
            default:
                return "?";
        }
    }

    void Recalculate() { RecalculationChain::RecalculateAll(); }

    bool Execute(const std::wstring& line) {
        std::wstring rest = line;
        std::wstring command = NextWord(rest);
        int32_t column = 0, row = 0, index = 0;
        if (command == L"new") {
            NewWorkbook();
        } else if (command == L"sheet") {
            if (!ParseSheetNumber(NextWord(rest), index)) return Fail("bad sheet number");
            g_workbook->SetActiveSheet(g_workbook->sheets[index]);
        } else if (command == L"enter") {
            if (!ParseCell(NextWord(rest), column, row)) return Fail("bad cell");
            CellPosition at{static_cast<uint16_t>(row), static_cast<uint16_t>(column),
                            static_cast<uint16_t>(Active()->index)};
            Cell cell;
            if (!ParseCellInput(cell.value, rest.c_str(), at, nullptr, false)) return true;  // error reported
            Active()->SetCell(column, row, cell);
            g_workbook->SetModified(true);
            Recalculate();
        } else if (command == L"value" || command == L"show" || command == L"formula") {
            if (!ParseCell(NextWord(rest), column, row)) return Fail("bad cell");
            if (command == L"value") {
                Print(ValueText(Active()->GetValuePtr(column, row)));
            } else if (command == L"show") {
                wchar_t text[512];
                Active()->GetDisplayText(column, row, text, 512);
                Print(Narrow(text));
            } else {
                Cell cell;
                Active()->GetCell(column, row, cell);
                wchar_t text[2048];
                CellValue::ToEditText(cell.value, text, 2048);
                Print(Narrow(text));
            }
        } else if (command == L"select") {
            if (!ParseCell(NextWord(rest), column, row)) return Fail("bad cell");
            Sheet* sheet = Active();
            sheet->selection.range = CellRange{static_cast<uint16_t>(row), static_cast<int16_t>(column),
                                               static_cast<uint16_t>(row), static_cast<int16_t>(column)};
            sheet->selection.activeRow = sheet->selection.anchorRow = static_cast<uint16_t>(row);
            sheet->selection.activeColumn = sheet->selection.anchorColumn = static_cast<uint16_t>(column);
        } else if (command == L"definition") {
            std::wstring name = NextWord(rest);
            int32_t found = g_workbook->definedNames->Find(name.c_str());
            if (found < 0) return Fail("no such name");
            wchar_t text[2048];
            g_workbook->definedNames->GetFormulaText(found, text);
            Print(Narrow(text));
        } else if (command == L"recalc") {
            Recalculate();
        } else if (command == L"define") {
            std::wstring name = NextWord(rest);
            if (name.empty()) return Fail("define needs a name");
            g_workbook->definedNames->Define(name.c_str(), rest.c_str());
            Recalculate();
        } else if (command == L"addsheet") {
            g_workbook->AddSheet(nullptr);
        } else if (command == L"deletesheet") {
            if (!ParseSheetNumber(NextWord(rest), index)) return Fail("bad sheet number");
            g_workbook->DeleteSheet(index);
            Recalculate();
        } else if (command == L"renamesheet") {
            if (!ParseSheetNumber(NextWord(rest), index)) return Fail("bad sheet number");
            if (!g_workbook->RenameSheet(index, rest.c_str())) SetError(kErrSheetNameExists);
        } else if (command == L"sheetname") {
            if (!ParseSheetNumber(NextWord(rest), index)) return Fail("bad sheet number");
            Print(Narrow(g_workbook->sheets[index]->name));
        } else {
            return Fail("unknown command \"" + Narrow(command.c_str()) + "\"");
        }
        return true;
    }
};

}  // namespace

ScriptResult RunScript(const std::string& script) {
    Runner runner;
    runner.Run(script);
    return runner.result;
}
