#include "script_runner.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <vector>

#include "actions/cell_actions.h"
#include "actions/sort.h"
#include "actions/sort_command.h"
#include "actions/undo_history.h"
#include "formula/defined_names.h"
#include "formula/recalc_chain.h"
#include "model/cell_input.h"
#include "model/cell_ref.h"
#include "model/error_state.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/validation.h"
#include "model/workbook.h"
#include "platform/message_box.h"
#include "shell/app.h"
#include "shell/app_floor.h"
#include "shell/cell_entry.h"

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

class Runner;
Runner* g_runner = nullptr;
int AnswerMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);

class Runner {
public:
    ScriptResult result;

    Runner() {
        g_runner = this;
        previousHandler_ = SetMessageBoxHandler(AnswerMessageBox);
    }
    ~Runner() {
        SetMessageBoxHandler(previousHandler_);
        g_runner = nullptr;
    }
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // A message box: the command that caused it prints its text, and the box
    // gets the answer given with `answer`, else its first button.
    int Answer(const wchar_t* text, UINT type) {
        Print("alert: " + Narrow(text ? text : L""));
        int answer = answer_;
        answer_ = 0;
        if (answer) return answer;
        switch (type & MB_TYPEMASK) {
            case MB_YESNO:
            case MB_YESNOCANCEL: return IDYES;
            case MB_RETRYCANCEL: return IDRETRY;
            case MB_ABORTRETRYIGNORE: return IDABORT;
            default: return IDOK;
        }
    }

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
    MessageBoxHandler previousHandler_ = nullptr;
    int answer_ = 0;  // for the next message box; 0: its first button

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
            // The user moves to the cell, types and presses Enter.
            if (!ParseCell(NextWord(rest), column, row)) return Fail("bad cell");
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

int AnswerMessageBox(HWND, const wchar_t* text, const wchar_t*, UINT type) {
    return g_runner ? g_runner->Answer(text, type) : IDOK;
}

}  // namespace

ScriptResult RunScript(const std::string& script) {
    Runner runner;
    runner.Run(script);
    return runner.result;
}
