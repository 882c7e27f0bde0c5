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
#include "model/memory.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/text_util.h"
#include "model/workbook.h"
#include "platform/message_box.h"
#include "shell/app_floor.h"
#include "tasks/cell_task.h"
#include "tasks/task_table.h"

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
    delete g_workbook;
    ResetDocumentMemory();
    Workbook* book = new Workbook();
    book->InitNew(3);
}

class Runner;
Runner* g_runner = nullptr;

// The global tasks of a script live under a key of its own, emptied before
// and after the run, so that scripts neither see nor leave stored tasks.
class ScriptTaskStore {
public:
    ScriptTaskStore() {
        saved_ = g_taskStoreLocation;
        swprintf(path_, 128, L"Software\\VelmoTests\\script-%lu", GetCurrentProcessId());
        RegDeleteTreeW(HKEY_CURRENT_USER, path_);
        g_taskStoreLocation = TaskStoreLocation{HKEY_CURRENT_USER, path_};
    }
    ~ScriptTaskStore() {
        g_taskStoreLocation = saved_;
        RegDeleteTreeW(HKEY_CURRENT_USER, path_);
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\VelmoTests");
    }
    ScriptTaskStore(const ScriptTaskStore&) = delete;
    ScriptTaskStore& operator=(const ScriptTaskStore&) = delete;

private:
    TaskStoreLocation saved_{};
    wchar_t path_[128] = {};
};

class Runner {
public:
    ScriptResult result;

    bool Run(const std::string& script) {
        InitializeAppFloor();
        ScriptTaskStore store;
        g_runner = this;
        const TaskRunHooks savedHooks = g_taskRunHooks;
        g_taskRunHooks = TaskRunHooks{};
        g_taskRunHooks.afterRun = PrintRun;
        MessageBoxHandler savedBoxes = SetMessageBoxHandler(AnswerBox);
        bool ok = RunLines(script);
        SetMessageBoxHandler(savedBoxes);
        g_taskRunHooks = savedHooks;
        g_runner = nullptr;
        return ok;
    }

private:
    bool RunLines(const std::string& script) {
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

    std::string error_;
    int boxAnswer_ = IDNO;

    void Print(const std::string& line) { result.output += line + "\n"; }

    // A finished task run: its name and its variables at the end.
    static void PrintRun(const wchar_t* name, const TaskVariableTable& variables) {
        if (!g_runner) return;
        std::string line = "ran " + Narrow(name);
        const char* separator = ":";
        for (const TaskVariable& variable : variables) {
            line += std::string(separator) + " " + Narrow(variable.name ? variable.name : L"") + " = " +
                    ValueText(&variable.value);
            separator = ",";
        }
        g_runner->Print(line);
    }
    // Message boxes are printed and answered as the script said ("answer").
    static int AnswerBox(HWND, const wchar_t* text, const wchar_t*, UINT type) {
        if (!g_runner) return IDOK;
        g_runner->Print("box: " + Narrow(text));
        UINT buttons = type & 0xF;
        if (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) return g_runner->boxAnswer_;
        return buttons == MB_OKCANCEL ? (g_runner->boxAnswer_ == IDYES ? IDOK : IDCANCEL) : IDOK;
    }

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
            // As the entry commit does: the tasks bound to a new value run.
            if (g_workbook->tasks)
                g_workbook->tasks->RunTaskForCell(CellRef{static_cast<uint16_t>(row), static_cast<uint16_t>(column)},
                                                  false);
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
        } else if (command == L"task" || command == L"runtask" || command == L"taskon" || command == L"global" ||
                   command == L"celltask" || command == L"tap" || command == L"globaltasks" ||
                   command == L"opened" || command == L"answer") {
            return ExecuteTaskCommand(command, rest);
        } else {
            return Fail("unknown command \"" + Narrow(command.c_str()) + "\"");
        }
        return true;
    }

    int32_t FindTask(const std::wstring& name) {
        return g_workbook->tasks ? g_workbook->tasks->FindByName(name.c_str()) : -1;
    }

    static const char* RunOnText(uint32_t runOn) {
        switch (runOn) {
            case kTaskRunOnMenuItem: return "menu";
            case kTaskRunOnTap: return "tap";
            case kTaskRunOnNewValue: return "value";
            default: return "none";
        }
    }

    // task NAME SOURCE...        adds a workbook task
    // taskon NAME EVENT [RANGE]  EVENT: none, menu (RANGE is then the caption),
    //                            tap or value
    // global NAME [off]          makes the task global (or not)
    // runtask NAME               runs it (as the Task menu does)
    // celltask CELL TEXT ICON SOURCE...  writes a cell task ("" for no text)
    // tap CELL                   selects the cell and runs what Enter starts
    // globaltasks                stores the global tasks, starts a new
    //                            workbook (which loads them) and lists them
    // opened                     what follows a successful Open
    // answer yes|no              how later message boxes are answered
    bool ExecuteTaskCommand(const std::wstring& command, std::wstring rest) {
        int32_t column = 0, row = 0;
        if (command == L"task") {
            std::wstring name = NextWord(rest);
            if (name.empty() || rest.empty()) return Fail("task needs a name and a source");
            if (g_workbook->tasks) g_workbook->tasks->AddTask(name.c_str(), rest.c_str());
        } else if (command == L"taskon") {
            int32_t index = FindTask(NextWord(rest));
            if (index < 0) return Fail("no such task");
            Task& task = (*g_workbook->tasks)[index];
            std::wstring event = NextWord(rest);
            WorkbookFree(task.menuText);
            task.menuText = nullptr;
            task.reference = Task{}.reference;
            if (event == L"none") {
                task.runOn = kTaskRunOnNone;
            } else if (event == L"menu") {
                task.runOn = kTaskRunOnMenuItem;
                task.menuText = DuplicateString(rest.c_str());
            } else if (event == L"tap" || event == L"value") {
                task.runOn = event == L"tap" ? kTaskRunOnTap : kTaskRunOnNewValue;
                SheetRef ref{};
                ErrorState saved = g_errorState;
                bool parsed = ParseReferenceText(NextWord(rest).c_str(), ref, nullptr);
                g_errorState = saved;
                if (!parsed) return Fail("bad range");
                task.reference = ref;
                task.reference.kind = 9;
            } else {
                return Fail("bad event");
            }
        } else if (command == L"global") {
            int32_t index = FindTask(NextWord(rest));
            if (index < 0) return Fail("no such task");
            (*g_workbook->tasks)[index].global = NextWord(rest) == L"off" ? 0 : 1;
        } else if (command == L"runtask") {
            int32_t index = FindTask(NextWord(rest));
            if (index < 0) return Fail("no such task");
            RunTaskMenuCommand(kTaskCommandBase + index);
        } else if (command == L"celltask") {
            if (!ParseCell(NextWord(rest), column, row)) return Fail("bad cell");
            std::wstring text = NextWord(rest);
            if (text == L"\"\"") text.clear();
            std::wstring icon = NextWord(rest);
            wchar_t* end = nullptr;
            long number = std::wcstol(icon.c_str(), &end, 10);
            if (icon.empty() || *end) return Fail("bad icon");
            std::vector<wchar_t> markup(text.size() + rest.size() + 32);
            FormatCellTaskText(markup.data(), static_cast<int32_t>(markup.size()), text.c_str(), rest.c_str(),
                               static_cast<int32_t>(number));
            Cell cell;
            CellValue::SetString(cell.value, markup.data());
            Active()->SetCell(column, row, cell);
            g_workbook->SetModified(true);
            Recalculate();
        } else if (command == L"tap") {
            if (!ParseCell(NextWord(rest), column, row)) return Fail("bad cell");
            Sheet* sheet = Active();
            sheet->selection.range = CellRange{static_cast<uint16_t>(row), static_cast<int16_t>(column),
                                               static_cast<uint16_t>(row), static_cast<int16_t>(column)};
            sheet->selection.activeRow = sheet->selection.anchorRow = static_cast<uint16_t>(row);
            sheet->selection.activeColumn = sheet->selection.anchorColumn = static_cast<uint16_t>(column);
            if (!RunCellTask(column, row) && !ErrorPending()) Print("no task");
        } else if (command == L"globaltasks") {
            g_workbook->SaveGlobalTasks();
            NewWorkbook();
            const TaskTable* tasks = g_workbook->tasks;
            Print("global tasks: " + std::to_string(tasks ? tasks->GetSize() : 0));
            for (int32_t i = 0; tasks && i < tasks->GetSize(); ++i) {
                const Task& task = (*tasks)[i];
                std::string line = Narrow(task.name ? task.name : L"") + " on " + RunOnText(task.runOn);
                if (task.menuText) line += " \"" + Narrow(task.menuText) + "\"";
                if (task.reference.range.firstCol >= 0) {
                    wchar_t ref[kSheetRefTextCapacity];
                    task.reference.ToText(ref, kSheetRefTextCapacity, false);
                    line += " " + Narrow(ref);
                }
                Print(line + ": " + Narrow(task.source ? task.source : L""));
            }
        } else if (command == L"opened") {
            AfterWorkbookOpen(*g_workbook);
        } else if (command == L"answer") {
            std::wstring answer = NextWord(rest);
            if (answer != L"yes" && answer != L"no") return Fail("answer yes or no");
            boxAnswer_ = answer == L"yes" ? IDYES : IDNO;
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
