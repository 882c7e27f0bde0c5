#include "script_runner.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

#include "model/auto_filter.h"
#include "actions/cell_actions.h"
#include "actions/sort.h"
#include "actions/commands.h"
#include "actions/undo_history.h"
#include "fileio/clipboard.h"
#include "fileio/excel_reader.h"
#include "fileio/file_dispatch.h"
#include "fileio/native_format.h"
#include "formula/defined_names.h"
#include "formula/interpreter.h"
#include "formula/recalc_chain.h"
#include "model/cell_input.h"
#include "model/cell_ref.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/text_util.h"
#include "model/validation.h"
#include "model/workbook.h"
#include "platform/message_box.h"
#include "shell/app.h"
#include "shell/startup.h"
#include "shell/cell_entry.h"
#include "actions/workbook_lifetime.h"
#include "chart/chart.h"
#include "chart/chart_window.h"
#include "tasks/cell_task.h"
#include "tasks/picture_window.h"
#include "tasks/task_table.h"
#include "dialog_driver.h"
#include "edit_shortcuts.h"
#include "window_driver.h"

namespace {

std::wstring Widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string Narrow(const wchar_t* text) { return WideToUtf8(text); }

// Replaces the open workbook by a new one of three sheets, as the program
// does at start-up and on File > New.
void NewWorkbook() { CreateWorkbook(3, kFileTypeNative); }

// A path argument with its environment variables expanded (%TEMP%).
std::wstring ExpandPath(const std::wstring& text) {
    wchar_t path[MAX_PATH];
    DWORD n = ExpandEnvironmentStringsW(text.c_str(), path, MAX_PATH);
    return n == 0 || n > MAX_PATH ? text : std::wstring(path);
}

// The next password prompt gets the text of "answerpassword", once; without
// one it is cancelled.
bool g_passwordAnswered = false;
std::wstring g_passwordAnswer;

bool AnswerPassword(wchar_t* text, int32_t capacity) {
    if (!g_passwordAnswered) return false;
    g_passwordAnswered = false;
    std::wcsncpy(text, g_passwordAnswer.c_str(), static_cast<size_t>(capacity));
    text[capacity - 1] = L'\0';
    return true;
}

// Replaces the clipboard's "CF_VELMO" block by its first `keep` bytes, in
// memory of exactly that size.
bool TruncateNativeBlock(size_t keep) {
    const UINT format = NativeClipboardFormat();
    if (!format || !OpenClipboard(nullptr)) return false;
    std::vector<uint8_t> bytes;
    if (HANDLE data = GetClipboardData(format)) {
        if (const auto* memory = static_cast<const uint8_t*>(GlobalLock(data))) {
            bytes.assign(memory, memory + std::min<size_t>(keep, GlobalSize(data)));
            GlobalUnlock(data);
        }
    }
    bool set = false;
    HGLOBAL shorter = GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
    if (shorter && !bytes.empty()) {
        std::memcpy(GlobalLock(shorter), bytes.data(), bytes.size());
        GlobalUnlock(shorter);
        EmptyClipboard();
        set = SetClipboardData(format, shorter) != nullptr;
    }
    if (!set && shorter) GlobalFree(shorter);
    CloseClipboard();
    return set;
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
        InitializeProgram();
        ScriptTaskStore store;
        g_runner = this;
        const TaskRunHooks savedHooks = g_taskRunHooks;
        // The program's menu hooks stay, so that the main window's Task menu
        // holds the task items as in the program.
        g_taskRunHooks.afterRun = PrintRun;
        MessageBoxHandler savedBoxes = SetMessageBoxHandler(AnswerBox);
        g_passwordAnswered = false;
        const PasswordPrompt savedPrompt = g_fileDispatchHooks.askPassword;
        g_fileDispatchHooks.askPassword = AnswerPassword;
        NativePasswordPrompt savedNativePrompt = g_nativeFormatHooks.askPassword;
        programPasswordPrompt_ = savedNativePrompt;
        g_nativeFormatHooks.askPassword = AskWorkbookPassword;  // answered by "answerpassword"
        auto savedBreakCheck = g_interpreterHooks.breakRequested;
        g_interpreterHooks.breakRequested = BreakKeyWaiting;
        pollsBeforeBreak_ = 0;
        bool ok = RunLines(script);
        EndWindowSession();
        g_interpreterHooks.breakRequested = savedBreakCheck;
        g_nativeFormatHooks.askPassword = savedNativePrompt;
        g_fileDispatchHooks.askPassword = savedPrompt;
        SetMessageBoxHandler(savedBoxes);
        g_taskRunHooks = savedHooks;
        g_runner = nullptr;
        return ok;
    }

private:
    bool RunLines(const std::string& script) {
        NewWorkbook();
        script_ = script;
        next_ = 0;
        lineNumber_ = 0;
        stopped_ = false;
        StartDialogWatch(DriveDialog);
        while (RunOneLine()) {
        }
        StopDialogWatch();
        return !stopped_;
    }

    // Runs the next line of the script; false at its end or when it failed.
    bool RunOneLine() {
        while (!stopped_ && next_ <= script_.size()) {
            size_t end = script_.find('\n', next_);
            if (end == std::string::npos) end = script_.size();
            std::string line = script_.substr(next_, end - next_);
            next_ = end + 1;
            ++lineNumber_;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '#') continue;
            BeginScriptLine();
            const bool ran = Execute(Widen(line));
            if (ran) {
                ReportPending();
                AfterScriptCommand();
            } else {
                Stop("line " + std::to_string(lineNumber_) + ": " + error_);
            }
            EndScriptLine();
            return ran && !stopped_;
        }
        return false;
    }

    void Stop(const std::string& why) {
        if (stopped_) return;
        result.message = why;
        result.exitCode = 2;
        stopped_ = true;
    }

    // An open dialog waits for the user: the next line drives it. A script
    // that ends or fails with the dialog open cancels it.
    static void DriveDialog(HWND dialog) {
        if (!g_runner) return;
        if (!g_runner->stopped_ && FillShortcutDialog(dialog)) return;
        if (g_runner->stopped_ || !g_runner->RunOneLine()) {
            if (!g_runner->stopped_)
                g_runner->Stop("the script ended with the dialog \"" + DialogCaption(dialog) + "\" open");
            CancelDialog(dialog);
        }
    }

    std::string error_;
    // The password prompt the program installs (its Password dialog).
    NativePasswordPrompt programPasswordPrompt_ = nullptr;
    std::string script_;
    size_t next_ = 0;  // where the next line starts
    int lineNumber_ = 0;
    bool stopped_ = false;
    int answer_ = 0;  // for the next message box; 0 none given
    // Polls of the break check until the one that finds the break key
    // waiting; 0 when no key will come.
    int32_t pollsBeforeBreak_ = 0;

    // The break check of a running task: a key is waiting at the poll that
    // "breakafter" named, once.
    static bool BreakKeyWaiting() {
        if (!g_runner || g_runner->pollsBeforeBreak_ <= 0) return false;
        return --g_runner->pollsBeforeBreak_ == 0;
    }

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
    // A message box: the command that caused it prints its text. The box
    // gets the answer given with "answer" before it (once); without one the
    // cautious button: No, Cancel, or OK when that is the only one.
    static int AnswerBox(HWND, const wchar_t* text, const wchar_t*, UINT type) {
        if (!g_runner) return IDOK;
        g_runner->Print("alert: " + Narrow(text ? text : L""));
        const int answer = g_runner->answer_;
        g_runner->answer_ = 0;
        if (answer) return answer;
        switch (type & MB_TYPEMASK) {
            case MB_YESNO:
            case MB_YESNOCANCEL: return IDNO;
            case MB_OKCANCEL:
            case MB_RETRYCANCEL: return IDCANCEL;
            default: return IDOK;
        }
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

    // The next argument: a word, or a text in double quotes (a doubled quote
    // inside stands for one).
    static std::wstring NextArgument(std::wstring& rest) {
        size_t i = 0;
        while (i < rest.size() && rest[i] == L' ') ++i;
        if (i >= rest.size() || rest[i] != L'"') {
            rest = rest.substr(i);
            return NextWord(rest);
        }
        std::wstring text;
        size_t j = i + 1;
        for (; j < rest.size(); ++j) {
            if (rest[j] != L'"') {
                text += rest[j];
            } else if (j + 1 < rest.size() && rest[j + 1] == L'"') {
                text += L'"';
                ++j;
            } else {
                break;
            }
        }
        rest = j + 1 < rest.size() ? rest.substr(j + 1) : std::wstring();
        return text;
    }

    Sheet* Active() { return g_workbook->activeSheet; }

    bool ParseRange(const std::wstring& text, CellRange& range) {
        SheetRef ref{};
        ErrorState saved = g_errorState;
        bool ok = !text.empty() && ParseReferenceText(text.c_str(), ref, nullptr) && !ref.NamesSheet();
        g_errorState = saved;
        if (ok) range = ref.range;
        return ok;
    }

    static std::string RangeText(const CellRange& range) {
        wchar_t text[kRangeTextCapacity];
        range.ToText(text, kRangeTextCapacity, false);
        return Narrow(text);
    }

    // A column's letters ("A" .. "IV"); -1 for anything else.
    static int32_t ColumnFromLetters(const std::wstring& text) {
        if (text.empty() || text.size() > 2) return -1;
        int32_t column = 0;
        for (wchar_t c : text) {
            if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
            if (c < L'A' || c > L'Z') return -1;
            column = column * 26 + (c - L'A' + 1);
        }
        return column - 1 <= kLastColumn ? column - 1 : -1;
    }

    static bool ParsePositive(const std::wstring& text, int32_t& out) {
        wchar_t* end = nullptr;
        long n = std::wcstol(text.c_str(), &end, 10);
        if (text.empty() || *end || n < 1 || n > kMaxRows) return false;
        out = static_cast<int32_t>(n);
        return true;
    }

    static std::string MenuLabel(bool undo) {
        wchar_t label[kUndoLabelCapacity];
        if (undo)
            MakeUndoMenuLabel(g_app.undoHistory, label, kUndoLabelCapacity);
        else
            MakeRedoMenuLabel(g_app.undoHistory, label, kUndoLabelCapacity);
        return Narrow(label);
    }

    // sort KEY ASC|DESC [KEY ASC|DESC [KEY ASC|DESC]] [header] [case] [leftright]
    bool Sort(std::wstring rest) {
        std::vector<std::wstring> keys;
        std::vector<bool> ascending;
        bool header = false, caseSensitive = false, leftRight = false;
        for (std::wstring word = NextWord(rest); !word.empty(); word = NextWord(rest)) {
            if (word == L"header") {
                header = true;
            } else if (word == L"case") {
                caseSensitive = true;
            } else if (word == L"leftright") {
                leftRight = true;
            } else {
                std::wstring direction = NextWord(rest);
                if (direction != L"ASC" && direction != L"DESC") return Fail("sort key without ASC or DESC");
                keys.push_back(word);
                ascending.push_back(direction == L"ASC");
            }
        }
        if (keys.empty() || keys.size() > 3) return Fail("sort takes one to three keys");
        const CellRange& range = Active()->selection.range;
        int32_t offsets[3] = {-1, -1, -1};
        for (size_t i = 0; i < keys.size(); ++i) {
            int32_t line = 0;
            if (leftRight) {
                if (!ParsePositive(keys[i], line)) return Fail("bad sort row");
                offsets[i] = line - 1 - range.firstRow;
            } else {
                line = ColumnFromLetters(keys[i]);
                if (line < 0) return Fail("bad sort column");
                offsets[i] = line - range.firstCol;
            }
        }
        SortSettings& s = g_sortSettings;
        s.SetDefaults();
        s.headerRow = header;
        s.caseSensitive = caseSensitive;
        s.topToBottom = !leftRight;
        s.ascending1 = ascending[0];
        s.ascending2 = ascending.size() > 1 ? ascending[1] : true;
        s.ascending3 = ascending.size() > 2 ? ascending[2] : true;
        s.key1 = offsets[0];
        s.key2 = offsets[1];
        s.key3 = offsets[2];
        PushSortCommand();
        return true;
    }

    // validate RANGE TYPE OP V1 [V2] [stop|warning|information], as the
    // Validation dialog applies a rule to the selection.
    // merge RANGE [COUNT]: the range and COUNT - 1 copies of it below one
    // another become merged ranges of the active sheet.
    bool MergeRanges(std::wstring rest) {
        CellRange range;
        if (!ParseRange(NextWord(rest), range)) return Fail("bad range");
        std::wstring countWord = NextWord(rest);
        int32_t count = countWord.empty() ? 1 : static_cast<int32_t>(std::wcstol(countWord.c_str(), nullptr, 10));
        int32_t height = range.lastRow - range.firstRow + 1;
        if (count < 1 || range.lastRow + static_cast<int64_t>(height) * (count - 1) > kLastRow)
            return Fail("bad merge count");
        for (int32_t i = 0; i < count; ++i) {
            CellRange copy = range;
            copy.firstRow = static_cast<uint16_t>(range.firstRow + i * height);
            copy.lastRow = static_cast<uint16_t>(range.lastRow + i * height);
            if (g_workbook->activeSheet->mergedRanges.Add(copy) < 0) return Fail("out of memory");
        }
        return true;
    }

    // numberformat RANGE TEXT: the cells of the range get the number format
    // that the Excel format text describes.
    bool ApplyNumberFormat(std::wstring rest) {
        CellRange range;
        if (!ParseRange(NextWord(rest), range)) return Fail("bad range");
        std::wstring text = NextArgument(rest);
        NumberFormat format;
        if (text.empty() || !NumberFormatFromExcelText(text.c_str(), format)) return Fail("bad number format");
        int32_t index = g_workbook->FindOrAddNumberFormat(format, -1);
        if (index < 0) return Fail("out of memory");
        XfRecord xf = MakeDefaultXf();
        xf.numberFormat = static_cast<uint16_t>(index);
        XfMask xfMask;
        xfMask.entries[kXfMaskNumberFormat] = 1;
        FontRecord font = g_workbook->fonts[0];
        FontMask fontMask;
        g_workbook->activeSheet->ApplyFormat(range, xf, xfMask, font, fontMask);
        return true;
    }

    bool Validate(std::wstring rest) {
        static const wchar_t* const kTypes[] = {L"any", L"whole", L"decimal", L"list",
                                                L"date", L"time", L"length", L"custom"};
        static const wchar_t* const kOperators[] = {L"between", L"notbetween", L"=", L"<>",
                                                    L">", L"<", L">=", L"<="};
        CellRange range;
        if (!ParseRange(NextWord(rest), range)) return Fail("bad range");
        std::wstring typeWord = NextWord(rest);
        std::wstring operatorWord = NextWord(rest);
        int32_t type = -1, op = -1;
        for (int32_t i = 0; i < 8; ++i) {
            if (typeWord == kTypes[i]) type = i;
            if (operatorWord == kOperators[i]) op = i;
        }
        if (type < 0) return Fail("bad validation type");
        const bool sourceOnly = type == kValidateList || type == kValidateCustom;
        if (sourceOnly ? operatorWord != L"-" : op < 0) return Fail("bad validation operator");
        std::vector<std::wstring> values;
        int32_t style = kValidationStop;
        while (!rest.empty()) {
            std::wstring word = NextArgument(rest);
            if (word.empty()) continue;
            if (word == L"stop" || word == L"warning" || word == L"information") {
                style = word == L"stop" ? kValidationStop : word == L"warning" ? kValidationWarning : kValidationInformation;
            } else {
                values.push_back(word);
            }
        }
        const bool twoBounds = !sourceOnly && (op == kValidationBetween || op == kValidationNotBetween);
        const size_t wanted = type == kValidateAnyValue ? 0 : twoBounds ? 2 : 1;
        if (values.size() != wanted) return Fail("wrong number of validation values");

        SelectRangeOnActiveSheet(range);
        ValidationRule rule;
        rule.Initialize();
        rule.SetType(type);
        rule.SetOperator(sourceOnly ? 0 : op);
        rule.SetErrorStyle(style);
        bool ok = true;
        if (type == kValidateList) {
            ok = rule.ParseListSource(values[0].c_str());
        } else if (type != kValidateAnyValue) {
            rule.formula1 = CompileValidationFormula(values[0].c_str());
            ok = rule.formula1 != nullptr;
            if (ok && twoBounds) {
                rule.formula2 = CompileValidationFormula(values[1].c_str());
                ok = rule.formula2 != nullptr;
            }
        }
        if (!ok || ErrorPending()) {
            rule.Clear();  // the error is reported; nothing is applied
            return true;
        }
        Sheet* sheet = Active();
        sheet->validations.ApplyRuleCommand(sheet->selection.range, rule, false);
        g_workbook->SetModified(true);
        return true;
    }

    // One line per validation entry: its range, the rule (numbered by first
    // appearance) and how many entries share it.
    void PrintRules() {
        const ValidationList& list = Active()->validations;
        std::vector<const ValidationRule*> seen;
        for (const ValidationEntry& entry : list) {
            size_t number = 0;
            while (number < seen.size() && seen[number] != entry.rule) ++number;
            if (number == seen.size()) seen.push_back(entry.rule);
            Print(RangeText(entry.range) + " rule " + std::to_string(number + 1) + " shared " +
                  std::to_string(entry.rule ? entry.rule->referenceCount : 0));
        }
        if (list.GetSize() == 0) Print("no rules");
    }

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

    static std::vector<std::wstring> SplitWords(const std::wstring& text) {
        std::vector<std::wstring> words;
        std::wstring rest = text;
        for (std::wstring word = NextWord(rest); !word.empty(); word = NextWord(rest)) words.push_back(word);
        return words;
    }

    static std::wstring JoinWords(const std::vector<std::wstring>& words, size_t first, size_t end) {
        std::wstring text;
        for (size_t i = first; i < end; ++i) text += (i > first ? L" " : L"") + words[i];
        return text;
    }

    // The filter operator written as a word of a script; -1 for any other word.
    static int32_t FilterOperatorOf(const std::wstring& word) {
        static const wchar_t* const kWords[] = {L"=",      L"<>",        L">",    L">=",
                                                L"<",      L"<=",        L"begins", L"notbegins",
                                                L"ends",   L"notends",   L"contains", L"notcontains"};
        for (int32_t i = 0; i < 12; ++i)
            if (word == kWords[i]) return i + kFilterOpEqual;
        return -1;
    }

    // The block the Filter command works on: around a single selected cell
    // its current region, else the selection cut at the sheet's last row.
    static bool FindFilterRegion(Sheet* sheet, CellRange& out) {
        const SheetSelection& selection = sheet->selection;
        if (selection.range.IsSingleCell())
            return sheet->ComputeCurrentRegion(selection.activeColumn, selection.activeRow, out);
        out = selection.range;
        int32_t last = sheet->LastRowIndex();
        if (out.lastRow > last) out.lastRow = static_cast<uint16_t>(std::max<int32_t>(last, out.firstRow));
        return true;
    }

    // filter off | filter COL all|blanks|nonblanks|top N|bottom N|OP VALUE [and|or OP VALUE]:
    // what the Filter command and the column's Filter dialog do. The first
    // criterion turns the filter on over the active cell's region.
    bool FilterCommand(const std::wstring& line) {
        std::vector<std::wstring> words = SplitWords(line);
        if (words.empty()) return Fail("filter needs a column or off");
        Sheet* sheet = Active();
        if (words[0] == L"off") {
            if (words.size() != 1) return Fail("filter off takes nothing more");
            if (sheet->autoFilter.on) {
                sheet->RemoveAutoFilter();
                g_workbook->SetModified(true);
            }
            return true;
        }
        int32_t column = 0, row = 0;
        if (!ParseCell(words[0] + L"1", column, row)) return Fail("bad column");
        if (words.size() < 2) return Fail("filter needs a criterion");
        const std::wstring& kind = words[1];
        int32_t op1 = FilterOperatorOf(kind);
        if (kind != L"all" && kind != L"blanks" && kind != L"nonblanks" && kind != L"top" && kind != L"bottom" &&
            op1 < 0)
            return Fail("unknown filter \"" + Narrow(kind.c_str()) + "\"");

        if (!sheet->autoFilter.on) {
            CellRange region;
            if (!FindFilterRegion(sheet, region)) {
                SetError(kErrNoData);
                return true;
            }
            if (!sheet->autoFilter.Create(region)) return true;  // error reported
            g_workbook->SetModified(true);
        }
        FilterCriteria* criteria = sheet->autoFilter.GetColumnCriteria(column);
        if (!criteria) return Fail("column outside the filter");

        if (kind == L"all" || kind == L"blanks" || kind == L"nonblanks") {
            if (words.size() != 2) return Fail("filter " + Narrow(kind.c_str()) + " takes nothing more");
            criteria->kind = kind == L"all" ? kFilterAll : (kind == L"blanks" ? kFilterBlanks : kFilterNonBlanks);
        } else if (kind == L"top" || kind == L"bottom") {
            if (words.size() > 3) return Fail("filter top and bottom take one count");
            // The dialog's count field: no number gives 10, and the count is
            // kept within 1..100.
            long n = 10;
            if (words.size() == 3) {
                wchar_t* end = nullptr;
                n = std::wcstol(words[2].c_str(), &end, 10);
                if (end == words[2].c_str()) n = 10;
            }
            criteria->kind = kFilterTop;
            criteria->topCount = static_cast<int32_t>(std::clamp(n, 1L, 100L));
            criteria->largest = kind == L"top" ? 1 : 0;
        } else {
            // The value runs up to an "and" or "or" that a second operator follows.
            size_t join = words.size();
            for (size_t i = 2; i + 1 < words.size(); ++i) {
                if ((words[i] == L"and" || words[i] == L"or") && FilterOperatorOf(words[i + 1]) >= 0) {
                    join = i;
                    break;
                }
            }
            std::wstring text1 = JoinWords(words, 2, join);
            std::wstring text2;
            int32_t op2 = kFilterOpNone;
            bool joinAnd = true;
            if (join < words.size()) {
                joinAnd = words[join] == L"and";
                op2 = FilterOperatorOf(words[join + 1]);
                text2 = JoinWords(words, join + 2, words.size());
            }
            // A text that cannot be stored cancels the dialog.
            if (!criteria->SetText1(text1.c_str()) || !criteria->SetText2(text2.c_str())) return true;
            criteria->kind = kFilterCustom;
            criteria->operator1 = op1;
            criteria->joinAnd = joinAnd ? 1 : 0;
            criteria->operator2 = op2;
        }
        sheet->ApplyAutoFilter();
        g_workbook->SetModified(true);
        return true;
    }

    bool Execute(const std::wstring& line) {
        std::wstring rest = line;
        std::wstring command = NextWord(rest);
        int32_t column = 0, row = 0, index = 0;
        if (command == L"new") {
            NewWorkbook();
            if (g_app.mainWindow) g_app.ResetViewForWorkbook();
        } else if (command == L"sheet") {
            if (!ParseSheetNumber(NextWord(rest), index)) return Fail("bad sheet number");
            g_workbook->SetActiveSheet(g_workbook->sheets[index]);
            // As a tap on the sheet's tab: the tab selected, the view repainted.
            g_app.SelectSheetTab(index);
            g_app.SyncScrollBars();
            g_app.InvalidateView(kRedrawAll);
        } else if (command == L"view" || command == L"zoom" || command == L"freeze" || command == L"unfreeze" ||
                   command == L"scroll") {
            return ExecuteViewCommand(command, rest);
        } else if (command == L"enter") {
            // The user moves to the cell, types and presses Enter.
            if (!ParseCell(NextWord(rest), column, row)) return Fail("bad cell");
            // The commit also runs the tasks bound to a new value in the cell.
            g_app.MoveActiveCell(column, row, kExtendNone, false);
            CommitCellEntry(rest.c_str());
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
            CellRange range;
            if (!ParseRange(NextWord(rest), range)) return Fail("bad range");
            SelectRangeOnActiveSheet(range);
        } else if (command == L"selection") {
            const SheetSelection& selection = Active()->selection;
            CellRef active{selection.activeRow, selection.activeColumn};
            wchar_t text[kCellRefTextCapacity];
            active.ToText(text, kCellRefTextCapacity, false);
            Print(RangeText(selection.range) + " " + Narrow(text));
        } else if (command == L"undo") {
            g_app.undoHistory.Undo();
        } else if (command == L"redo") {
            g_app.undoHistory.Redo();
        } else if (command == L"undolabel" || command == L"redolabel") {
            Print(MenuLabel(command == L"undolabel"));
        } else if (command == L"sort") {
            return Sort(rest);
        } else if (command == L"validate") {
            return Validate(rest);
        } else if (command == L"rules") {
            PrintRules();
        } else if (command == L"merge") {
            return MergeRanges(rest);
        } else if (command == L"numberformat") {
            return ApplyNumberFormat(rest);
        } else if (command == L"breakafter") {
            // The user presses the break key while a task runs: the N-th poll
            // of the break check from now on finds it (0: no key).
            std::wstring text = NextWord(rest);
            wchar_t* end = nullptr;
            long n = std::wcstol(text.c_str(), &end, 10);
            if (text.empty() || *end || n < 0) return Fail("bad poll count");
            pollsBeforeBreak_ = static_cast<int32_t>(n);
        } else if (command == L"answer") {
            std::wstring word = NextWord(rest);
            if (word == L"yes") answer_ = IDYES;
            else if (word == L"no") answer_ = IDNO;
            else if (word == L"ok") answer_ = IDOK;
            else if (word == L"cancel") answer_ = IDCANCEL;
            else return Fail("answer yes, no, ok or cancel");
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
            // addsheet [COUNT]: that many new sheets (one by default), up to
            // the first refusal.
            std::wstring text = NextWord(rest);
            int32_t count = 1;
            if (!text.empty() && !ParsePositive(text, count)) return Fail("bad sheet count");
            for (int32_t i = 0; i < count && !ErrorPending(); ++i) g_workbook->AddSheet(nullptr);
        } else if (command == L"deletesheet") {
            if (!ParseSheetNumber(NextWord(rest), index)) return Fail("bad sheet number");
            g_workbook->DeleteSheet(index);
            Recalculate();
        } else if (command == L"renamesheet") {
            if (!ParseSheetNumber(NextWord(rest), index)) return Fail("bad sheet number");
            if (!g_workbook->RenameSheet(index, rest.c_str())) SetError(kErrSheetNameExists);
        } else if (command == L"filter") {
            return FilterCommand(rest);
        } else if (command == L"hidden") {
            std::wstring text = NextWord(rest);
            wchar_t* end = nullptr;
            long n = std::wcstol(text.c_str(), &end, 10);
            if (text.empty() || *end || n < 1 || n > kMaxRows) return Fail("bad row");
            Print(Active()->IsRowHidden(static_cast<int32_t>(n - 1)) ? "TRUE" : "FALSE");
        } else if (command == L"save95") {
            return ExecuteFileCommand(command, rest);
        } else if (command == L"save" || command == L"open" || command == L"password" ||
                   command == L"answerpassword" || command == L"writefile" || command == L"folder" ||
                   command == L"deletefile" || command == L"passworddialog") {
            return ExecuteFileCommand(command, rest);
        } else if (command == L"cells" || command == L"names") {
            return ExecuteWorkbookListing(command, rest);
        } else if (command == L"sheetname") {
            if (!ParseSheetNumber(NextWord(rest), index)) return Fail("bad sheet number");
            Print(Narrow(g_workbook->sheets[index]->name));
        } else if (IsEditCommand(command)) {
            return ExecuteEditCommand(command, rest);
        } else if (command == L"task" || command == L"runtask" || command == L"taskon" || command == L"global" ||
                   command == L"celltask" || command == L"tap" || command == L"globaltasks" ||
                   command == L"opened") {
            return ExecuteTaskCommand(command, rest);
        } else if (command == L"chart" || command == L"chartoptions" || command == L"charttip") {
            return ExecuteChartCommand(command, rest);
        } else if (IsEditShortcut(command)) {
            std::vector<std::wstring> arguments;
            while (rest.find_first_not_of(L' ') != std::wstring::npos) arguments.push_back(NextArgument(rest));
            return RunEditShortcut(command, arguments, result.output, error_);
        } else if (command == L"showpicture" || command == L"picture") {
            return ExecutePictureCommand(command, rest);
        } else if (IsDialogCommand(command)) {
            return RunDialogCommand(command, rest, result.output, error_);
        } else if (IsWindowCommand(command)) {
            return RunWindowCommand(command, rest, result.output, error_);
        } else {
            return Fail("unknown command \"" + Narrow(command.c_str()) + "\"");
        }
        return true;
    }

    // chart TYPE    the Chart command with the type (Bar, Line, LineMarkers,
    //               Pie, XY, XYLines, XYLinesMarkers): the chart window of
    //               the selection shows and stays open until the script ends
    // chartoptions  prints the chart's options text
    // charttip X Y  prints the tooltip of a tap at X Y of the preview (an
    //               empty line when nothing is hit)
    bool ExecuteChartCommand(const std::wstring& command, std::wstring& rest) {
        if (command == L"chart") {
            const int32_t type = ChartTypeFromName(NextWord(rest).c_str());
            if (type < 0) return Fail("chart takes a type");
            g_chart.type = type;
            g_cellTaskOrigin = CellTaskOrigin{Active()->index, -1, -1};
            ShowChartDialog(g_app, true);
        } else if (command == L"chartoptions") {
            wchar_t text[1024];
            ChartOptionsToText(g_chart, text, 1024);
            Print(Narrow(text));
        } else {
            int32_t x = 0, y = 0;
            wchar_t* end = nullptr;
            x = static_cast<int32_t>(std::wcstol(rest.c_str(), &end, 10));
            if (end == rest.c_str()) return Fail("charttip takes X Y");
            const wchar_t* second = end;
            y = static_cast<int32_t>(std::wcstol(second, &end, 10));
            if (end == second) return Fail("charttip takes X Y");
            wchar_t tip[512];
            ChartTooltipAt(POINT{x, y}, tip, 512);
            Print(Narrow(tip));
        }
        return true;
    }

    // "showpicture PATH [SECONDS]" shows a picture as the task function
    // ShowPicture does; the lines after it run while the window shows, until
    // one closes it. "picture" prints whether the window shows, with the
    // picture's size and whether the main window is disabled meanwhile;
    // "picture tap" taps the window.
    bool ExecutePictureCommand(const std::wstring& command, std::wstring& rest) {
        if (command == L"showpicture") {
            const std::wstring path = ExpandPath(NextWord(rest));
            if (path.empty()) return Fail("showpicture takes a path");
            const std::wstring seconds = NextWord(rest);
            const int32_t milliseconds = seconds.empty() ? -1 : static_cast<int32_t>(std::wcstol(seconds.c_str(), nullptr, 10)) * 1000;
            g_pictureViewerHooks.shown = DrivePicture;
            ShowPictureAndWait(path.c_str(), milliseconds);
            g_pictureViewerHooks.shown = nullptr;
            return true;
        }
        const std::wstring what = NextWord(rest);
        if (what == L"tap") {
            if (!g_pictureViewer.window) return Fail("no picture window to tap");
            SendMessageW(g_pictureViewer.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
            return true;
        }
        if (!what.empty()) return Fail("picture takes nothing or tap");
        if (!g_pictureViewer.window || !IsWindowVisible(g_pictureViewer.window)) {
            Print("no picture window");
            return true;
        }
        std::string line = "picture window " + std::to_string(g_pictureViewer.pictureWidth) + "x" +
                           std::to_string(g_pictureViewer.pictureHeight);
        if (g_app.mainWindow) line += IsWindowEnabled(g_app.mainWindow) ? ", main window enabled" : ", main window disabled";
        Print(line);
        return true;
    }

    // The picture window has opened: the next lines run while it shows.
    static void DrivePicture() {
        if (!g_runner || !g_pictureViewer.window) return;
        HWND window = g_pictureViewer.window;
        if (!g_runner->stopped_) {
            while (g_pictureViewer.window == window && g_runner->RunOneLine()) {
            }
            if (!g_runner->stopped_ && g_pictureViewer.window == window)
                g_runner->Stop("the script ended with the picture window open");
        }
        if (g_pictureViewer.window == window) g_pictureViewer.Close();
    }

    static std::string CellText(int32_t column, int32_t row) {
        wchar_t text[kCellRefTextCapacity];
        CellRef{static_cast<uint16_t>(row), static_cast<uint16_t>(column)}.ToText(text, kCellRefTextCapacity, false);
        return Narrow(text);
    }

    // view              prints the top-left cell of the scrolling pane, the
    //                   frozen rows and columns and the zoom
    // zoom N            gives every sheet the zoom N (25 to 200), as the
    //                   Zoom menu does
    // freeze CELL       freezes the rows above and the columns left of the
    //                   cell (those from the top row and left column of the
    //                   view), as Freeze Titles does at that active cell
    // unfreeze          unfreezes both
    // scroll ROWS COLS  scrolls the view by that many rows and columns
    bool ExecuteViewCommand(const std::wstring& command, std::wstring rest) {
        Sheet* sheet = Active();
        int32_t column = 0, row = 0;
        if (command == L"view") {
            std::string line = "top-left " + CellText(sheet->leftColumn, sheet->topRow) + ", frozen rows ";
            const CellRange& block = sheet->frozenBlock;
            line += sheet->frozenRows ? std::to_string(block.firstRow + 1) + "-" + std::to_string(block.lastRow + 1)
                                      : std::string("none");
            line += ", frozen columns ";
            if (sheet->frozenColumns) {
                wchar_t first[kColumnTextCapacity], last[kColumnTextCapacity];
                ColumnToLetters(block.firstCol, first, kColumnTextCapacity);
                ColumnToLetters(block.lastCol, last, kColumnTextCapacity);
                line += Narrow(first) + "-" + Narrow(last);
            } else {
                line += "none";
            }
            Print(line + ", zoom " + std::to_string(sheet->zoom));
            return true;
        }
        if (command == L"zoom") {
            std::wstring word = NextWord(rest);
            wchar_t* end = nullptr;
            const long zoom = std::wcstol(word.c_str(), &end, 10);
            if (word.empty() || *end || zoom < 25 || zoom > 200) return Fail("zoom takes 25 to 200");
            for (Sheet* each : g_workbook->sheets) each->zoom = static_cast<int32_t>(zoom);
            g_workbook->SetModified(true);
        } else if (command == L"freeze") {
            if (!ParseCell(NextWord(rest), column, row)) return Fail("bad cell");
            if (sheet->leftColumn < column) {
                sheet->frozenColumns = 1;
                sheet->frozenBlock.firstCol = static_cast<int16_t>(sheet->leftColumn);
                sheet->frozenBlock.lastCol = static_cast<int16_t>(column - 1);
                sheet->leftColumn = column;
            }
            if (sheet->topRow < row) {
                sheet->frozenRows = 1;
                sheet->frozenBlock.firstRow = static_cast<uint16_t>(sheet->topRow);
                sheet->frozenBlock.lastRow = static_cast<uint16_t>(row - 1);
                sheet->topRow = row;
            }
            g_workbook->SetModified(true);
        } else if (command == L"unfreeze") {
            if (sheet->frozenColumns) sheet->leftColumn = sheet->frozenBlock.firstCol;
            if (sheet->frozenRows) sheet->topRow = sheet->frozenBlock.firstRow;
            sheet->frozenColumns = sheet->frozenRows = 0;
            sheet->frozenBlock = CellRange{0, 0, 0, 0};
            g_workbook->SetModified(true);
        } else {
            std::wstring rowsWord = NextWord(rest), columnsWord = NextWord(rest);
            wchar_t* rowsEnd = nullptr;
            wchar_t* columnsEnd = nullptr;
            const long rows = std::wcstol(rowsWord.c_str(), &rowsEnd, 10);
            const long columns = std::wcstol(columnsWord.c_str(), &columnsEnd, 10);
            if (rowsWord.empty() || columnsWord.empty() || *rowsEnd || *columnsEnd)
                return Fail("scroll takes ROWS COLS");
            // As the scroll bars do: never into the frozen panes.
            const int32_t firstLeft = sheet->frozenColumns ? sheet->frozenBlock.lastCol + 1 : 0;
            const int32_t firstTop = sheet->frozenRows ? sheet->frozenBlock.lastRow + 1 : 0;
            g_app.ScrollTo(std::clamp(sheet->leftColumn + static_cast<int32_t>(columns), firstLeft, kLastColumn),
                           std::clamp(sheet->topRow + static_cast<int32_t>(rows), firstTop, kLastRow));
            return true;
        }
        // The headers follow the zoom, and the frozen panes change the whole grid.
        if (g_app.mainWindow)
            g_app.Relayout();
        else
            g_app.InvalidateView(kRedrawAll);
        return true;
    }

    // cells RANGE  one line per non-empty cell of the range on the active
    //              sheet, in row order: the reference, a tab, the entry text
    //              (as `formula` shows it), a tab, the value (as `value`)
    // names        each defined name with a definition: the name (a sheet's
    //              own name as SHEET!NAME), a tab, its formula text
    bool ExecuteWorkbookListing(const std::wstring& command, std::wstring& rest) {
        if (command == L"cells") {
            CellRange range;
            if (!ParseRange(NextWord(rest), range)) return Fail("bad range");
            Sheet* sheet = Active();
            int32_t last = std::min<int32_t>(range.lastRow, sheet->LastRowIndex());
            for (int32_t row = range.firstRow; row <= last; ++row) {
                if (!sheet->RowExists(row)) continue;
                int32_t end = std::min<int32_t>(range.lastCol, sheet->GetRowEndColumn(row) - 1);
                for (int32_t column = range.firstCol; column <= end; ++column) {
                    const CellValue* value = sheet->GetValuePtr(column, row);
                    Cell cell;
                    sheet->GetCell(column, row, cell);
                    if (cell.value.type == kValueEmpty) continue;
                    wchar_t text[2048];
                    CellValue::ToEditText(cell.value, text, 2048);
                    CellRef ref{static_cast<uint16_t>(row), static_cast<uint16_t>(column)};
                    wchar_t where[kCellRefTextCapacity];
                    ref.ToText(where, kCellRefTextCapacity, false);
                    Print(Narrow(where) + "\t" + Narrow(text) + "\t" + ValueText(value));
                }
            }
            return true;
        }
        const DefinedNameTable* names = g_workbook->definedNames;
        for (int32_t i = 0; names && i < names->GetSize(); ++i) {
            const DefinedName& entry = (*names)[i];
            if (!entry.name || !entry.code) continue;
            wchar_t text[2048];
            names->GetFormulaText(i, text);
            std::wstring name = entry.name;
            for (wchar_t& c : name)
                if (c < 32) c = L'?';
            Print(Narrow(name.c_str()) + "\t" + Narrow(text));
        }
        return true;
    }

    // --- Rows, columns, fills, series, insertion, goal seek, clipboard ----------

    // The effective format of a cell, one line: number format, font
    // (weight, italic, underline byte, height in twips, colour), alignment,
    // wrap, merge bit, line styles left right top bottom, fill pattern and
    // pattern colour, protection, and whether a merged area holds the cell.
    static std::string CellFormatText(const Sheet& sheet, int32_t column, int32_t row) {
        int32_t index = sheet.GetCellFormat(column, row);
        if (index < 0 || index >= g_workbook->xfs.GetSize()) index = 0;
        const XfRecord& xf = g_workbook->xfs[index];
        const FontRecord& font = g_workbook->fonts[xf.font < g_workbook->fonts.GetSize() ? xf.font : 0];
        char text[320];
        std::snprintf(text, sizeof text,
                      "number %d, weight %d%s, underline %d, height %d, colour %d, align %d/%d%s, "
                      "lines %d %d %d %d, fill %d colour %d, %s%s",
                      xf.numberFormat, font.weight, font.IsItalic() ? " italic" : "", font.underline, font.height,
                      font.colour, xf.GetHorizontalAlignment(), xf.GetVerticalAlignment(),
                      xf.IsWrapText() ? " wrap" : "", xf.GetLeftBorderStyle(), xf.GetRightBorderStyle(),
                      xf.GetTopBorderStyle(), xf.GetBottomBorderStyle(), xf.GetFillPattern(), xf.GetPatternColor(),
                      xf.IsLocked() ? "locked" : "unlocked", xf.IsHidden() ? " hidden" : "");
        CellRange merged;
        if (sheet.mergedRanges.FindContaining(column, row, &merged) >= 0)
            return std::string(text) + ", merged " + RangeText(merged);
        return text;
    }

    static bool IsEditCommand(const std::wstring& command) {
        static const wchar_t* const kCommands[] = {L"fill",   L"series",     L"rowheight", L"colwidth",
                                                   L"hiderows", L"unhiderows", L"height",  L"width",
                                                   L"goalseek", L"insert",    L"delete",   L"cut",
                                                   L"copy",     L"paste",     L"pastetext", L"clipboardtext", L"cellformat",
                                                   L"truncateblock"};
        for (const wchar_t* name : kCommands)
            if (command == name) return true;
        return false;
    }

    static bool ParseNumberWord(const std::wstring& text, double& out) {
        wchar_t* end = nullptr;
        out = std::wcstod(text.c_str(), &end);
        return !text.empty() && !*end;
    }

    // fill right|down [lists]     Fill Right (Down) of the selection; with
    //                             "lists" a custom-list item continues its
    //                             list, as the fill handle does
    // series TYPE STEP [STOP] [UNIT]
    //                             Fill Series on the selection: TYPE linear,
    //                             growth or date; STOP a number or a date
    //                             ("-" none); UNIT day, weekday, month or
    //                             year; down when the selection has at least
    //                             as many rows as columns, as the dialog
    //                             proposes
    // rowheight N, colwidth N     the selected rows' height (twips), the
    //                             selected columns' width (1/256 of a digit)
    // hiderows, unhiderows        the selected rows hidden or shown
    // height ROW, width COLUMN    print a row's height, a column's width
    // goalseek SETCELL TARGET CHANGINGCELL
    //                             Goal Seek on the active sheet
    // insert rows|columns|right|down, delete rows|columns|left|up
    //                             Insert (Delete) Cells on the selection as
    //                             whole rows or columns: "down" and "up"
    //                             shift rows, "right" and "left" columns
    // cut, copy, paste            Edit > Cut, Copy and Paste of the selection
    // pastetext TEXT              TEXT put on the clipboard as another
    //                             program would ("\t" a TAB, "\n" a line
    //                             end), then pasted
    // clipboardtext               prints the clipboard's text as another
    //                             program reads it, TAB as "\t", CR as "\r"
    //                             and LF as "\n"
    // truncateblock N             the clipboard's own block cut to its first
    //                             N bytes, as a damaged block from another
    //                             program would come (its text goes)
    bool ExecuteEditCommand(const std::wstring& command, std::wstring rest) {
        Sheet* sheet = Active();
        const CellRange& selection = sheet->selection.range;
        if (command == L"fill") {
            std::wstring way = NextWord(rest);
            if (way != L"right" && way != L"down") return Fail("fill right or down");
            std::wstring option = NextWord(rest);
            if (!option.empty() && option != L"lists") return Fail("fill takes only \"lists\"");
            PushFillCommand(way == L"down", option == L"lists");
        } else if (command == L"series") {
            static const wchar_t* const kTypes[] = {L"linear", L"growth", L"date"};
            static const wchar_t* const kUnits[] = {L"day", L"weekday", L"month", L"year"};
            SeriesSettings settings;
            settings.type = -1;
            std::wstring typeWord = NextWord(rest);
            for (int32_t i = 0; i < 3; ++i)
                if (typeWord == kTypes[i]) settings.type = i;
            if (settings.type < 0) return Fail("series type linear, growth or date");
            if (!ParseNumberWord(NextWord(rest), settings.step)) return Fail("bad series step");
            for (std::wstring word = NextWord(rest); !word.empty(); word = NextWord(rest)) {
                bool unit = false;
                for (int32_t i = 0; i < 4; ++i)
                    if (word == kUnits[i]) settings.dateUnit = i, unit = true;
                if (unit || word == L"-") continue;
                if (!ParseNumberWord(word, settings.stop)) {
                    CellValue value{};
                    const CellPosition at{0, 0, static_cast<uint16_t>(sheet->index)};
                    if (!ParseCellInput(value, word.c_str(), at, nullptr, false) ||
                        (value.type != kValueDateTime && value.type != kValueNumber)) {
                        CellValue::Release(value, false);
                        ClearError();
                        return Fail("bad series stop");
                    }
                    settings.stop = value.GetDouble();
                }
                settings.hasStop = 1;
            }
            settings.direction = selection.RowCount() >= selection.ColumnCount() ? 1 : 0;
            g_seriesSettings = settings;
            PushFillSeriesCommand(settings);
        } else if (command == L"rowheight" || command == L"colwidth") {
            int32_t n = 0;
            std::wstring text = NextWord(rest);
            if (text != L"0" && !ParsePositive(text, n)) return Fail("bad size");
            if (command == L"rowheight")
                PushRowHeightCommand(n);
            else
                PushColumnWidthCommand(n);
        } else if (command == L"hiderows" || command == L"unhiderows") {
            PushRowsHiddenCommand(command == L"hiderows");
        } else if (command == L"height") {
            int32_t row = 0;
            if (!ParsePositive(NextWord(rest), row)) return Fail("bad row");
            Print(std::to_string(sheet->GetRowHeight(row - 1)) + (sheet->IsRowHidden(row - 1) ? " hidden" : ""));
        } else if (command == L"width") {
            const int32_t column = ColumnFromLetters(NextWord(rest));
            if (column < 0) return Fail("bad column");
            Print(std::to_string(sheet->columns.GetWidth(column)) + (sheet->columns.IsHidden(column) ? " hidden" : ""));
        } else if (command == L"cellformat") {
            int32_t column = 0, row = 0;
            if (!ParseCell(NextWord(rest), column, row)) return Fail("bad cell");
            Print(CellFormatText(*sheet, column, row));
        } else if (command == L"goalseek") {
            int32_t setColumn = 0, setRow = 0, changingColumn = 0, changingRow = 0;
            double target = 0;
            if (!ParseCell(NextWord(rest), setColumn, setRow)) return Fail("bad set cell");
            if (!ParseNumberWord(NextWord(rest), target)) return Fail("bad target");
            if (!ParseCell(NextWord(rest), changingColumn, changingRow)) return Fail("bad changing cell");
            PushGoalSeekCommand(setColumn, setRow, target, changingColumn, changingRow);
        } else if (command == L"insert" || command == L"delete") {
            const std::wstring way = NextWord(rest);
            const bool insert = command == L"insert";
            const bool rows = way == L"rows" || way == (insert ? L"down" : L"up");
            const bool columns = way == L"columns" || way == (insert ? L"right" : L"left");
            if (!rows && !columns) return Fail("insert rows|columns|right|down, delete rows|columns|left|up");
            if (insert)
                PushInsertCellsCommand(columns);
            else
                PushDeleteCellsCommand(columns);
        } else if (command == L"cut" || command == L"copy") {
            g_app.CopySelection(command == L"cut");
        } else if (command == L"paste") {
            g_app.PasteClipboard();
        } else if (command == L"pastetext") {
            std::wstring text;
            for (size_t i = 0; i < rest.size(); ++i) {
                if (rest[i] == L'\\' && i + 1 < rest.size() && (rest[i + 1] == L't' || rest[i + 1] == L'n')) {
                    text += rest[i + 1] == L't' ? L'\t' : L'\n';
                    ++i;
                } else {
                    text += rest[i];
                }
            }
            if (!PutClipboardText(text.c_str())) return Fail("the clipboard cannot be set");
            g_app.PasteClipboard();
        } else if (command == L"truncateblock") {
            wchar_t* end = nullptr;
            const std::wstring word = NextWord(rest);
            const long keep = std::wcstol(word.c_str(), &end, 10);
            if (word.empty() || *end || keep < 0) return Fail("bad byte count");
            if (!TruncateNativeBlock(static_cast<size_t>(keep))) return Fail("no block on the clipboard");
        } else if (command == L"clipboardtext") {
            std::vector<wchar_t> text(65536);
            if (!ReadClipboardText(text.data(), text.size())) {
                Print("no text");
                return true;
            }
            std::string shown;
            for (const wchar_t* p = text.data(); *p; ++p) {
                if (*p == L'\t') shown += "\\t";
                else if (*p == L'\r') shown += "\\r";
                else if (*p == L'\n') shown += "\\n";
                else {
                    wchar_t one[2] = {*p, 0};
                    shown += Narrow(one);
                }
            }
            Print(shown);
        }
        return true;
    }

    // save PATH            saves as the type its extension names and, unless
    //                      that is an export, makes it the document's file
    // open PATH            opens as File > Open does: by the extension, with
    //                      the lock
    // password TEXT        sets the workbook password as the Password dialog
    //                      does (an empty text removes it)
    // answerpassword TEXT  the text the next password prompt gets
    // writefile PATH TEXT  a file holding the text (UTF-8) and nothing else,
    //                      as another program might leave one
    // folder PATH          the folder the Open File and Save As dialogs start
    //                      in (where the user last opened or saved)
    // deletefile PATH      removes a file a run may have left
    // passworddialog       from now on the program's own Password dialog asks
    //                      for the password of a file being opened
    // Paths may name environment variables: %TEMP%\book.vlm.
    bool ExecuteFileCommand(const std::wstring& command, std::wstring rest) {
        if (command == L"folder") {
            std::wstring path = ExpandPath(rest);
            if (path.empty() || path.size() >= MAX_PATH) return Fail("folder needs a path");
            std::wcscpy(g_app.documentsFolder, path.c_str());
            return true;
        }
        if (command == L"deletefile") {
            DeleteFileW(ExpandPath(rest).c_str());
            return true;
        }
        if (command == L"passworddialog") {
            g_nativeFormatHooks.askPassword = programPasswordPrompt_;
            return true;
        }
        if (command == L"writefile") {
            std::wstring path = ExpandPath(NextWord(rest));
            if (path.empty()) return Fail("writefile needs a path");
            std::string text = Narrow(rest.c_str());
            HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                      nullptr);
            DWORD written = 0;
            bool ok = file != INVALID_HANDLE_VALUE &&
                      WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                      written == text.size();
            if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
            return ok || Fail("cannot write " + Narrow(path.c_str()));
        }
        if (command == L"save" || command == L"open" || command == L"save95") {
            std::wstring path = ExpandPath(rest);
            if (path.empty()) return Fail(Narrow(command.c_str()) + " needs a path");
            if (command == L"save95")
                SaveWorkbookAs(*g_workbook, path.c_str(), kFileTypeExcel95);
            else if (command == L"save")
                SaveWorkbookAs(*g_workbook, path.c_str(), FileTypeFromExtension(path.c_str()));
            else
                OpenDocumentFile(path.c_str());
            // Whatever the open gave, a new document is shown.
            if (command == L"open" && g_app.mainWindow) g_app.ResetViewForWorkbook();
        } else if (command == L"password") {
            std::wstring text = rest.substr(0, kWorkbookPasswordCapacity - 1);
            std::wcscpy(g_workbook->password, text.c_str());
            g_workbook->passwordCheck = ComputePasswordCheckValue(g_workbook->password);
            g_workbook->SetModified(true);
        } else {
            g_passwordAnswer = rest;
            g_passwordAnswered = true;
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
