// Shared pieces of the task tests: a scratch registry key for the global
// tasks, a recorder of task runs and a fixture with a fresh workbook.
#pragma once
#include <windows.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "formula/defined_names.h"
#include "model/cell_value.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "tasks/task_table.h"
#include "test_support.h"

// Points the store of the global tasks at a key of this process's own (test
// executables run side by side in one Wine prefix, and the workbooks of the
// others load the real store) and deletes that key again.
class ScratchTaskStore {
public:
    ScratchTaskStore() {
        saved_ = g_taskStoreLocation;
        swprintf(path_, 128, L"Software\\VelmoTests\\tasks-%lu", GetCurrentProcessId());
        Delete();
        g_taskStoreLocation = TaskStoreLocation{HKEY_CURRENT_USER, path_};
    }
    ~ScratchTaskStore() {
        g_taskStoreLocation = saved_;
        Delete();
    }
    ScratchTaskStore(const ScratchTaskStore&) = delete;
    ScratchTaskStore& operator=(const ScratchTaskStore&) = delete;

    const wchar_t* Path() const { return path_; }
    void Delete() { RegDeleteTreeW(HKEY_CURRENT_USER, path_); }

    // Writes a value of any type and bytes under the scratch key.
    void Write(const wchar_t* name, DWORD type, const void* data, DWORD bytes) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path_, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void WriteLength(DWORD units) { Write(kTasksLengthValue, REG_DWORD, &units, sizeof units); }
    void WriteList(const std::vector<uint16_t>& units) {
        Write(kTasksListValue, REG_SZ, units.data(), static_cast<DWORD>(units.size() * 2));
    }
    // Reads a value back; false when it is absent.
    bool Read(const wchar_t* name, DWORD& type, std::vector<uint8_t>& bytes) const {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path_, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
        DWORD size = 0;
        bool ok = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
        if (ok) {
            bytes.assign(size, 0);
            ok = RegQueryValueExW(key, name, nullptr, &type, bytes.data(), &size) == ERROR_SUCCESS;
            bytes.resize(size);
        }
        RegCloseKey(key);
        return ok;
    }

private:
    TaskStoreLocation saved_{};
    wchar_t path_[128] = {};
};

// What a value shows as in the expectations.
inline std::string ShowValue(const CellValue& value) {
    char buffer[64];
    switch (value.type) {
        case kValueEmpty: return "empty";
        case kValueNumber:
        case kValueDateTime: std::snprintf(buffer, sizeof buffer, "%.15g", value.GetDouble()); return buffer;
        case kValueLogical: return value.GetInt() ? "TRUE" : "FALSE";
        case kValueString: return "\"" + Narrow(CellValue::GetString(value)) + "\"";
        case kValueError: std::snprintf(buffer, sizeof buffer, "error %d", value.GetInt()); return buffer;
        default: std::snprintf(buffer, sizeof buffer, "type %d", value.type); return buffer;
    }
}

// Every finished run: the task's name and its variables at the end.
struct TaskRun {
    std::string name;
    std::map<std::string, std::string> variables;
};
inline std::vector<TaskRun> g_taskRuns;

inline void RecordRun(const wchar_t* name, const TaskVariableTable& variables) {
    TaskRun run{Narrow(name), {}};
    for (const TaskVariable& variable : variables)
        run.variables[Narrow(variable.name ? variable.name : L"")] = ShowValue(variable.value);
    g_taskRuns.push_back(run);
}

// The names of the runs so far, joined by blanks.
inline std::string RunNames() {
    std::string names;
    for (const TaskRun& run : g_taskRuns) names += (names.empty() ? "" : " ") + run.name;
    return names;
}

class TaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        store_ = new ScratchTaskStore;
        savedHooks_ = g_taskRunHooks;
        g_taskRunHooks = TaskRunHooks{};
        g_taskRunHooks.afterRun = RecordRun;
        g_taskRuns.clear();
        book = new Workbook;
        ASSERT_TRUE(book->InitNew(3));
    }
    void TearDown() override {
        delete book;
        book = nullptr;
        g_taskRunHooks = savedHooks_;
        delete store_;
        ClearError();
    }

    ScratchTaskStore& Store() { return *store_; }

    // Appends a task with the event and range (the range on every sheet).
    int32_t AddTask(const wchar_t* name, const wchar_t* source, uint32_t runOn = kTaskRunOnNone,
                    CellRange range = CellRange{0, -1, 0, 0}, bool global = false) {
        int32_t index = book->tasks->AddTask(name, source);
        EXPECT_GE(index, 0);
        Task& task = (*book->tasks)[index];
        task.runOn = runOn;
        task.global = global ? 1 : 0;
        if (range.firstCol >= 0) task.reference = SheetRef{7, 0, kNoSheetFirst, kNoSheetLast, range};
        return index;
    }
    void SetText(int32_t column, int32_t row, const wchar_t* text, int32_t sheet = 0) {
        Cell cell;
        CellValue::SetString(cell.value, text);
        book->sheets[sheet]->SetCell(column, row, cell);
    }
    // The variable of the last run, "none" when there was no run.
    std::string LastVariable(const char* name) const {
        if (g_taskRuns.empty()) return "none";
        auto found = g_taskRuns.back().variables.find(name);
        return found == g_taskRuns.back().variables.end() ? "undeclared" : found->second;
    }

    Workbook* book = nullptr;

private:
    ScratchTaskStore* store_ = nullptr;
    TaskRunHooks savedHooks_{};
};
