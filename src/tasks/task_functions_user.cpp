// The task functions that talk to the user, play media, start programs and
// control the run.
#include <algorithm>
#include <cmath>
#include <cwchar>
#include <windows.h>
#include <mmsystem.h>

#include "formula/evaluator_state.h"
#include "formula/interpreter.h"
#include "formula/value_stack.h"
#include "model/cell_input.h"
#include "model/error_state.h"
#include "model/growable_array.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "platform/handheld_shell.h"
#include "platform/message_box.h"
#include "shell/app.h"
#include "tasks/task_function_support.h"
#include "tasks/task_functions.h"
#include "tasks/task_table.h"

namespace {

constexpr wchar_t kBoxCaption[] = L"Velmo";
// The most items ListBox2 takes: its title and 29 items.
constexpr int32_t kListBox2Items = 29;
// Room for the display text of one cell listed by ListBox.
constexpr int32_t kListItemCapacity = 256;

int32_t ArgumentCount() { return g_evaluator.argumentCount; }

// The user sees what the task has done so far before a box or dialog.
void ShowTaskProgress() { g_app.InvalidateViewNow(0); }

HWND BoxOwner() { return g_app.mainWindow ? g_app.mainWindow : GetDefaultMessageOwner(); }

// The texts a list dialog shows, each a MemAlloc copy, with the cells they
// come from (ListBox).
struct ListItems {
    GrowableArray<wchar_t*> texts;
    GrowableArray<CellRef> cells;

    ListItems() = default;
    ~ListItems() {
        for (wchar_t* text : texts) MemFree(text);
    }
    ListItems(const ListItems&) = delete;
    ListItems& operator=(const ListItems&) = delete;

    bool Add(const wchar_t* text, CellRef cell) {
        const size_t length = std::wcslen(text);
        auto* copy = static_cast<wchar_t*>(MemAlloc((length + 1) * sizeof(wchar_t)));
        if (!copy) {
            SetError(kErrOutOfMemory);
            return false;
        }
        std::wmemcpy(copy, text, length + 1);
        if (texts.Add(copy) < 0 || cells.Add(cell) < 0) {
            if (texts.GetSize() > cells.GetSize()) texts.SetSize(cells.GetSize());
            MemFree(copy);
            return false;
        }
        return true;
    }
};

// The list dialog over the items: the chosen index, -1 when cancelled (or
// when no dialog can be shown).
int32_t ChooseFromList(const wchar_t* title, const ListItems& items, bool needsItem) {
    if (!g_taskFunctionHooks.listBox) return -1;
    ShowTaskProgress();
    const int32_t chosen = g_taskFunctionHooks.listBox(title, items.texts.GetData(), items.texts.GetSize(), needsItem);
    return chosen >= 0 && chosen < items.texts.GetSize() ? chosen : -1;
}

}  // namespace

wchar_t* BuildRunAppCommandLine(const wchar_t* program, const wchar_t* parameters) {
    const size_t programLength = std::wcslen(program);
    const size_t parameterLength = parameters ? std::wcslen(parameters) : 0;
    // "program" blank parameters NUL
    const size_t capacity = programLength + parameterLength + 4;
    auto* line = static_cast<wchar_t*>(MemAlloc(capacity * sizeof(wchar_t)));
    if (!line) {
        SetError(kErrOutOfMemory);
        return nullptr;
    }
    size_t n = 0;
    line[n++] = L'"';
    std::wmemcpy(line + n, program, programLength);
    n += programLength;
    line[n++] = L'"';
    if (parameterLength > 0) {
        line[n++] = L' ';
        std::wmemcpy(line + n, parameters, parameterLength);
        n += parameterLength;
    }
    line[n] = L'\0';
    return line;
}

// --- Talking to the user -------------------------------------------------------------

void FnMsgBox() {
    int32_t text = -1;
    PopString(text);
    ShowTaskProgress();
    if (g_evaluator.pendingError != 0) {
        // The box shows the error, which is the result.
        CellValue error{};
        error.SetError(g_evaluator.pendingError == kPendingNullError ? kCellErrorNull : g_evaluator.pendingError);
        wchar_t shown[64];
        CellValue::ToText(error, shown, 64);
        ShowMessageBox(BoxOwner(), shown, kBoxCaption, MB_ICONINFORMATION);
        ReleaseTaskString(text);
        CheckPendingError();
        return;
    }
    ShowMessageBox(BoxOwner(), TaskPoolString(text), kBoxCaption, MB_ICONINFORMATION);
    ReleaseTaskString(text);
    PushEmptyResult();
}

void FnYesNoBox() {
    int32_t text = -1;
    PopString(text);
    if (!CheckPendingError()) {
        ReleaseTaskString(text);
        return;
    }
    ShowTaskProgress();
    const int answer = ShowMessageBox(BoxOwner(), TaskPoolString(text), kBoxCaption, MB_ICONQUESTION | MB_YESNO);
    ReleaseTaskString(text);
    PushBoolean(answer == IDYES);
}

void FnInputBox() {
    int32_t title = -1;
    PopString(title);
    if (!CheckPendingError()) {
        ReleaseTaskString(title);
        return;
    }
    wchar_t answer[kInputBoxCapacity] = {};
    bool given = false;
    if (g_taskFunctionHooks.inputBox) {
        ShowTaskProgress();
        given = g_taskFunctionHooks.inputBox(TaskPoolString(title), answer, kInputBoxCapacity);
    }
    ReleaseTaskString(title);
    answer[kInputBoxCapacity - 1] = L'\0';
    // The answer is text, also when it looks like a number.
    if (given)
        PushString(answer);
    else
        PushEmptyResult();
}

void FnListBox() {
    bool returnValue = false;
    if (ArgumentCount() >= 3) PopBoolean(returnValue);
    SheetRef range{};
    PopReference(range);
    int32_t title = -1;
    PopString(title);
    if (!CheckPendingError()) {
        ReleaseTaskString(title);
        return;
    }
    SheetSource* source = g_workbook ? g_workbook->GetBookSheet(range.book, range.firstSheet) : nullptr;
    if (!source) {
        ReleaseTaskString(title);
        PushError(kCellErrorRef);
        return;
    }
    // The non-empty cells column by column, each down to the sheet's last
    // used row.
    ListItems items;
    const CellRange cells = range.GetRange();
    const int32_t lastRow = std::min<int32_t>(cells.lastRow, source->LastUsedRow(-1));
    bool complete = true;
    for (int32_t column = cells.firstCol & kColumnByteMask; complete && column <= (cells.lastCol & kColumnByteMask);
         ++column) {
        for (int32_t row = cells.firstRow; complete && row <= lastRow; ++row) {
            wchar_t text[kListItemCapacity];
            source->GetDisplayText(column, row, text, kListItemCapacity);
            if (text[0])
                complete = items.Add(text, CellRef{static_cast<uint16_t>(row), static_cast<uint16_t>(column)});
        }
    }
    const int32_t chosen = complete ? ChooseFromList(TaskPoolString(title), items, false) : -1;
    ReleaseTaskString(title);
    if (chosen < 0) {
        PushError(kCellErrorNA);
        return;
    }
    if (!returnValue) {
        PushNumber(chosen + 1);
        return;
    }
    CellValue value{};
    source->GetValue(items.cells[chosen].ColumnByte(), items.cells[chosen].row, value);
    if (value.type == kValueString && g_stringPool) g_stringPool->AddRef(value.GetInt());
    PushValue(value);
}

void FnListBox2() {
    const int32_t count = std::min(ArgumentCount() - 1, kListBox2Items);
    int32_t texts[kListBox2Items] = {};
    for (int32_t i = count - 1; i >= 0; --i) PopString(texts[i]);
    int32_t title = -1;
    PopString(title);
    const auto release = [&] {
        for (int32_t i = 0; i < count; ++i) ReleaseTaskString(texts[i]);
        ReleaseTaskString(title);
    };
    if (!CheckPendingError()) {
        release();
        return;
    }
    ListItems items;
    bool complete = true;
    for (int32_t i = 0; complete && i < count; ++i) {
        const wchar_t* text = TaskPoolString(texts[i]);
        if (text[0]) complete = items.Add(text, CellRef{});
    }
    const int32_t chosen = complete ? ChooseFromList(TaskPoolString(title), items, true) : -1;
    release();
    if (chosen < 0) {
        PushEmptyResult();
        return;
    }
    // The item read as a typed value (no formulas), else as text.
    const wchar_t* text = items.texts[chosen];
    CellValue value{};
    value.SetEmpty();
    const CellPosition origin = g_evaluator.currentPosition;
    ParseCellInput(value, text, origin, nullptr, true);
    if (value.type != kValueEmpty) {
        PushValue(value);
        return;
    }
    PushString(text);
}

void FnFileBox() {
    int32_t filter = -1;
    if (ArgumentCount() >= 2) PopString(filter);
    int32_t title = -1;
    PopString(title);
    if (!CheckPendingError()) {
        ReleaseTaskString(filter);
        ReleaseTaskString(title);
        return;
    }
    wchar_t allFiles[64];
    const wchar_t* filterText = TaskPoolString(filter);
    if (filter < 0) {
        if (LoadProgramString(kAllFilesFilterString, allFiles, 64) == 0) std::wcscpy(allFiles, L"All Files|*.*");
        filterText = allFiles;
    }
    wchar_t path[MAX_PATH] = {};
    bool chosen = false;
    if (g_taskFunctionHooks.chooseFile) {
        ShowTaskProgress();
        chosen = g_taskFunctionHooks.chooseFile(TaskPoolString(title), filterText, path, MAX_PATH);
    }
    ReleaseTaskString(filter);
    ReleaseTaskString(title);
    path[MAX_PATH - 1] = L'\0';
    if (chosen)
        PushString(path);
    else
        PushEmptyResult();
}

void FnFindDialog() {
    // The argument the table allows is not used.
    DropValues(ArgumentCount());
    if (g_taskFunctionHooks.showFindDialog) {
        ShowTaskProgress();
        // The dialog's own changes paint while it shows.
        g_app.EndViewUpdate();
        g_taskFunctionHooks.showFindDialog();
        g_app.BeginViewUpdate();
    }
    PushEmptyResult();
}

void FnChart() {
    constexpr int32_t kChartOptions = 11;
    const int32_t count = std::min(ArgumentCount(), kChartOptions);
    int32_t indexes[kChartOptions] = {};
    for (int32_t i = count - 1; i >= 0; --i) PopString(indexes[i]);
    if (CheckPendingError()) {
        const wchar_t* options[kChartOptions] = {};
        for (int32_t i = 0; i < count; ++i) options[i] = TaskPoolString(indexes[i]);
        if (g_taskFunctionHooks.showChart) {
            ShowTaskProgress();
            g_taskFunctionHooks.showChart(options, count);
        }
        PushEmptyResult();
    }
    for (int32_t i = 0; i < count; ++i) ReleaseTaskString(indexes[i]);
}

// --- Media -----------------------------------------------------------------------------

void FnPlaySound() {
    int32_t file = -1;
    if (ArgumentCount() >= 1) PopString(file);
    // Without a file any sound that plays stops. A machine without sound
    // fails quietly; a pending error does not keep the sound from playing.
    PlaySoundW(file >= 0 ? TaskPoolString(file) : nullptr, nullptr, SND_FILENAME | SND_ASYNC);
    ReleaseTaskString(file);
    g_evaluator.pendingError = 0;
    PushEmptyResult();
}

void FnShowPicture() {
    double seconds = -1;
    const bool hasTime = ArgumentCount() >= 2;
    if (hasTime) PopNumber(seconds);
    int32_t file = -1;
    PopString(file);
    if (!CheckPendingError()) {
        ReleaseTaskString(file);
        return;
    }
    // Held within what a timer takes; a negative time sets none.
    int32_t milliseconds = -1;
    if (hasTime && seconds >= 0)
        milliseconds = seconds * 1000 >= kPictureTimeLimit ? kPictureTimeLimit : static_cast<int32_t>(seconds * 1000);
    if (g_taskFunctionHooks.showPicture) {
        ShowTaskProgress();
        g_taskFunctionHooks.showPicture(TaskPoolString(file), milliseconds);
    }
    ReleaseTaskString(file);
    PushEmptyResult();
}

void FnBeep() {
    UINT type = 0xFFFFFFFF;
    if (ArgumentCount() >= 1) {
        double number = 0;
        PopNumber(number);
        // The number as an unsigned integer: -1 is the simple beep too.
        if (std::isfinite(number) && std::fabs(number) < 9.2e18)
            type = static_cast<UINT>(static_cast<int64_t>(number));
    }
    if (!CheckPendingError()) return;
    MessageBeep(type);
    PushEmptyResult();
}

// --- Programs and phone ------------------------------------------------------------------

void FnRunApp() {
    int32_t parameters = -1;
    if (ArgumentCount() >= 2) PopString(parameters);
    int32_t program = -1;
    PopString(program);
    if (!CheckPendingError()) {
        ReleaseTaskString(parameters);
        ReleaseTaskString(program);
        return;
    }
    // The desktop reads the first word of the command line as the program:
    // the program's path in quotes comes first, then the parameters.
    const wchar_t* path = TaskPoolString(program);
    bool started = false;
    if (path[0]) {
        if (wchar_t* line = BuildRunAppCommandLine(path, parameters >= 0 ? TaskPoolString(parameters) : nullptr)) {
            STARTUPINFOW startup = {};
            startup.cb = sizeof startup;
            PROCESS_INFORMATION process = {};
            started = CreateProcessW(path, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process) != 0;
            if (started) {
                CloseHandle(process.hThread);
                CloseHandle(process.hProcess);
            }
            MemFree(line);
        }
    }
    ReleaseTaskString(parameters);
    ReleaseTaskString(program);
    PushBoolean(started);
}

void FnIBrowser() {
    // The second argument the table allows is not used.
    if (ArgumentCount() >= 2) DropValues(1);
    int32_t page = -1;
    PopString(page);
    if (!CheckPendingError()) {
        ReleaseTaskString(page);
        return;
    }
    const bool started = g_taskFunctionHooks.startBrowser && g_taskFunctionHooks.startBrowser(TaskPoolString(page));
    ReleaseTaskString(page);
    PushBoolean(started);
}

void FnMakeCall() {
    int32_t number = -1;
    PopString(number);
    if (CheckPendingError()) {
        // The desktop has no phone: the request fails, as a call that cannot
        // be placed does, and the result is empty either way.
        RequestVoiceCall(TaskPoolString(number), nullptr, nullptr, nullptr);
        PushEmptyResult();
    }
    ReleaseTaskString(number);
}

// --- Run control -------------------------------------------------------------------------

void FnRunTask() {
    int32_t name = -1;
    PopString(name);
    if (!CheckPendingError()) {
        ReleaseTaskString(name);
        return;
    }
    const int32_t index =
        g_workbook && g_workbook->tasks ? g_workbook->tasks->FindByName(TaskPoolString(name)) : -1;
    ReleaseTaskString(name);
    if (index >= 0) RunTaskWithOwnVariables(index);
    PushEmptyResult();
}

void FnReturn() {
    // The run stops before its next instruction; nothing runs after this
    // call, so it leaves no value.
    g_evaluator.keepRunning = 0;
}

void FnTickCount() { PushNumber(static_cast<double>(GetTickCount()) * 0.001); }
