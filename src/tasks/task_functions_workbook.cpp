// The task functions that work on the workbook: the selection and
// references, cell values, rows, columns, sheets, the view and the file.
#include <algorithm>
#include <cmath>
#include <cwchar>
#include <initializer_list>
#include <iterator>

#include "actions/cell_actions.h"
#include "actions/insert_delete.h"
#include "actions/sheet_actions.h"
#include "actions/sort.h"
#include "formula/builtin_table.h"
#include "formula/evaluator_state.h"
#include "formula/recalc_chain.h"
#include "formula/value_stack.h"
#include "model/cell_task_markup.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/path_util.h"
#include "model/sheet.h"
#include "model/validation.h"
#include "model/workbook.h"
#include "shell/app.h"
#include "tasks/task_function_support.h"
#include "tasks/task_functions.h"

TaskFunctionHooks g_taskFunctionHooks;

namespace {

// The argument count of the running call, read before anything is popped.
int32_t ArgumentCount() { return g_evaluator.argumentCount; }

// The sheet of a reference of this workbook (its first sheet); null, with
// #REF! pending, when there is none.
Sheet* ReferenceSheet(const SheetRef& ref) {
    Sheet* sheet = ref.IsSet() && ref.book == 0 && g_workbook ? g_workbook->GetSheet(ref.firstSheet) : nullptr;
    if (!sheet) SetPendingError(kCellErrorRef);
    return sheet;
}

// Makes the sheet active for the view and for the references of the run.
void ActivateForTask(int32_t index) {
    g_app.ActivateSheet(index);
    g_app.SelectSheetTab(index);
    if (g_workbook && g_workbook->activeSheet)
        g_evaluator.currentPosition.sheet = static_cast<uint16_t>(g_workbook->activeSheet->index);
    g_app.InvalidateView(kRedrawAll);
}

// The selection becomes the range: the active cell at its first cell, then
// extended to its last one, as the user's moves make it.
void SelectForTask(const CellRange& range) {
    g_app.MoveActiveCell(range.firstCol & kColumnByteMask, range.firstRow, kExtendNone, true);
    g_app.MoveActiveCell(range.lastCol & kColumnByteMask, range.lastRow, kExtendFromActive, true);
}

void PushCellRef3D(int32_t sheet, int32_t column, int32_t row) {
    CellValue value{};
    value.SetCellRef3D(0, static_cast<uint8_t>(sheet), static_cast<uint8_t>(sheet),
                       CellRef{static_cast<uint16_t>(row), static_cast<uint16_t>(column)});
    PushValue(value);
}

// The sheet argument of CellRef, RangeRef and ActiveSheet: a number (1 to
// the count) gives `index`; a text gives `name`, a StringPool index the
// caller releases. Anything else sets #VALUE! (an error value its own code).
void PopSheetArgument(int32_t& index, int32_t& name) {
    index = -1;
    name = -1;
    if (CellValue* top = TopValue(); top && top->IsReference()) DereferenceTop();
    CellValue value{};
    PopRawValue(value);
    switch (value.type) {
        case kValueNumber:
        case kValueDateTime:
        case kValueInteger: {
            const double number = value.type == kValueInteger ? value.GetInt() : std::trunc(value.GetDouble());
            if (number < 1 || !g_workbook || number > g_workbook->GetSheetCount())
                SetPendingError(kCellErrorValue);
            else
                index = static_cast<int32_t>(number) - 1;
            return;
        }
        case kValueString: name = value.GetInt(); return;
        case kValueError: SetPendingError(value.GetInt()); return;
        default:
            ReleaseTaskValue(value);
            SetPendingError(kCellErrorValue);
            return;
    }
}

// "'name'!" and the range's absolute text parsed as a reference (an
// apostrophe of the name doubled, as references write it); #REF! for a name
// of kTaskSheetNameLimit characters or more or a text that does not parse.
void PushNamedSheetRange(const wchar_t* name, const CellRange& range) {
    const size_t length = std::wcslen(name);
    if (length >= static_cast<size_t>(kTaskSheetNameLimit)) {
        PushError(kCellErrorRef);
        return;
    }
    wchar_t text[2 * kTaskSheetNameLimit + kRangeTextCapacity + 4];
    size_t n = 0;
    text[n++] = L'\'';
    for (size_t i = 0; i < length; ++i) {
        if (name[i] == L'\'') text[n++] = L'\'';
        text[n++] = name[i];
    }
    text[n++] = L'\'';
    text[n++] = L'!';
    range.ToText(text + n, static_cast<int>(std::size(text) - n), true);
    // A name that no sheet has is the result #REF!, not an error of the
    // program: what the parse reports is dropped.
    const bool errorBefore = ErrorPending();
    SheetRef ref{};
    const bool parsed = ParseReferenceText(text, ref, nullptr);
    if (!errorBefore) ClearError();
    if (!parsed || ref.book != 0) {
        PushError(kCellErrorRef);
        return;
    }
    uint8_t first = ref.firstSheet, last = ref.lastSheet;
    if (!ref.NamesSheet()) first = last = static_cast<uint8_t>(g_workbook->activeSheet->index);
    // The parse puts the first corner top left; the corners stay as given.
    CellValue value{};
    value.SetAreaRef3D(0, first, last, range);
    PushValue(value);
}

bool ValidColumnNumber(int32_t column) { return column >= 1 && column <= kLastColumn + 1; }
bool ValidRowNumber(int32_t row) { return row >= 1 && row <= kLastRow + 1; }

// CellRef, CellRefR and RangeRef: `corners` numbers (column, row pairs) and
// an optional sheet argument.
void TaskReference(int32_t corners, bool relative) {
    const bool hasSheet = ArgumentCount() > 2 * corners;
    int32_t sheet = -1, name = -1;
    if (hasSheet) PopSheetArgument(sheet, name);
    int32_t numbers[4] = {};
    for (int32_t i = 2 * corners - 1; i >= 0; --i) PopInteger(numbers[i]);
    Sheet* active = TaskActiveSheet();
    if (!CheckPendingError()) {
        ReleaseTaskString(name);
        return;
    }
    bool valid = active != nullptr;
    int32_t columns[2] = {}, rows[2] = {};
    for (int32_t c = 0; c < corners && valid; ++c) {
        if (relative) {
            columns[c] = active->selection.activeColumn + numbers[2 * c];
            rows[c] = active->selection.activeRow + numbers[2 * c + 1];
            valid = columns[c] >= 0 && columns[c] <= kLastColumn && rows[c] >= 0 && rows[c] <= kLastRow;
        } else {
            valid = ValidColumnNumber(numbers[2 * c]) && ValidRowNumber(numbers[2 * c + 1]);
            columns[c] = numbers[2 * c] - 1;
            rows[c] = numbers[2 * c + 1] - 1;
        }
    }
    if (!valid) {
        ReleaseTaskString(name);
        PushError(kCellErrorValue);
        return;
    }
    const int32_t last = corners - 1;
    CellRange range{};
    range.firstRow = static_cast<uint16_t>(rows[0]);
    range.firstCol = static_cast<int16_t>(columns[0]);
    range.lastRow = static_cast<uint16_t>(rows[last]);
    range.lastCol = static_cast<int16_t>(columns[last]);
    CellValue value{};
    if (name >= 0) {
        PushNamedSheetRange(TaskPoolString(name), range);
        ReleaseTaskString(name);
        return;
    }
    if (corners == 1) {
        if (hasSheet)
            value.SetCellRef3D(0, static_cast<uint8_t>(sheet), static_cast<uint8_t>(sheet), range.FirstCell());
        else
            value.SetCellRef(range.FirstCell());
    } else if (hasSheet) {
        value.SetAreaRef3D(0, static_cast<uint8_t>(sheet), static_cast<uint8_t>(sheet), range);
    } else {
        value.SetAreaRef(range);
    }
    PushValue(value);
}

// Runs a hidden action with integer arguments pushed in the given order, as
// a command stream calls it.
void RunAction(BuiltinHandler action, std::initializer_list<int32_t> arguments) {
    const int32_t count = g_evaluator.argumentCount;
    for (int32_t argument : arguments) PushInteger(argument);
    g_evaluator.argumentCount = static_cast<int32_t>(arguments.size());
    action();
    g_evaluator.argumentCount = count;
}

// A function whose work needs the active sheet: with none, #REF!.
bool NeedActiveSheet(Sheet*& sheet) {
    sheet = TaskActiveSheet();
    if (!sheet) PushError(kCellErrorRef);
    return sheet != nullptr;
}

// The optional first argument of the functions that read a state and set
// it: popped when given; false when an error is pending (it is then the
// result).
bool PopOptionalBoolean(bool& has, bool& value) {
    has = ArgumentCount() >= 1;
    value = false;
    if (has) PopBoolean(value);
    return CheckPendingError();
}

// The rows that a height is written into one by one, as the row commands
// do: the selected rows, or over whole columns only the row records (the
// sheet's default height covers the others).
template <typename Visit>
void ForEachHeightRow(const Sheet& sheet, const CellRange& range, Visit visit) {
    if (range.IsWholeColumns()) {
        for (int32_t row = sheet.RowExists(0) ? 0 : sheet.NextRow(0); row < sheet.rows.GetSize();
             row = sheet.NextRow(row))
            visit(row);
        return;
    }
    for (int32_t row = range.firstRow; row <= range.lastRow; ++row) visit(row);
}

// The optional size of RowHeight and ColWidth, truncated: `set` when it
// was given and lies within 0 to the limit (any other size is ignored).
// False when an error or the missing active sheet is the result.
bool PopOptionalSize(int32_t limit, Sheet*& sheet, bool& set, int32_t& size) {
    double number = -1;
    const bool has = ArgumentCount() >= 1;
    if (has) PopNumber(number);
    if (!CheckPendingError() || !NeedActiveSheet(sheet)) return false;
    number = std::trunc(number);
    set = has && number >= 0 && number <= limit;
    size = set ? static_cast<int32_t>(number) : 0;
    return true;
}

}  // namespace

// --- Selection and references -----------------------------------------------------

void FnSel() {
    SheetRef ref{};
    const bool hasRange = ArgumentCount() >= 1;
    if (hasRange) {
        PopLocalReference(ref);
        if (g_evaluator.pendingError == 0) ReferenceSheet(ref);
    }
    if (!CheckPendingError()) return;
    Sheet* sheet = nullptr;
    if (!NeedActiveSheet(sheet)) return;
    const int32_t before = sheet->index;
    const CellRange previous = sheet->selection.range;
    if (hasRange) {
        ActivateForTask(ref.firstSheet);
        SelectForTask(ref.GetRange());
    }
    g_app.taskMovedSelection = 1;
    CellValue value{};
    value.SetAreaRef3D(0, static_cast<uint8_t>(before), static_cast<uint8_t>(before), previous);
    PushValue(value);
}

void FnActiveCell() {
    Sheet* sheet = nullptr;
    if (!NeedActiveSheet(sheet)) return;
    PushCellRef3D(sheet->index, sheet->selection.activeColumn, sheet->selection.activeRow);
}

void FnTopLeftCell() {
    SheetRef ref{};
    const bool hasCell = ArgumentCount() >= 1;
    if (hasCell) {
        PopLocalReference(ref);
        if (g_evaluator.pendingError == 0) ReferenceSheet(ref);
    }
    if (!CheckPendingError()) return;
    Sheet* sheet = nullptr;
    if (!NeedActiveSheet(sheet)) return;
    const int32_t index = sheet->index, left = sheet->leftColumn, top = sheet->topRow;
    if (hasCell) {
        ActivateForTask(ref.firstSheet);
        g_app.ScrollTo(ref.range.firstCol & kColumnByteMask, ref.range.firstRow);
        g_app.InvalidateView(kRedrawAll);
    }
    PushCellRef3D(index, left, top);
}

void FnCellRef() { TaskReference(1, false); }
void FnCellRefR() { TaskReference(1, true); }
void FnRangeRef() { TaskReference(2, false); }

void FnLastRow() {
    int32_t column = 0;
    const bool hasColumn = ArgumentCount() >= 1;
    if (hasColumn) PopInteger(column);
    if (!CheckPendingError()) return;
    Sheet* sheet = nullptr;
    if (!NeedActiveSheet(sheet)) return;
    if (hasColumn && !ValidColumnNumber(column)) {
        PushError(kCellErrorValue);
        return;
    }
    PushNumber(sheet->LastUsedRow(hasColumn ? column - 1 : -1) + 1);
}

void FnLastCol() {
    int32_t row = 0;
    const bool hasRow = ArgumentCount() >= 1;
    if (hasRow) PopInteger(row);
    if (!CheckPendingError()) return;
    Sheet* sheet = nullptr;
    if (!NeedActiveSheet(sheet)) return;
    if (hasRow && !ValidRowNumber(row)) {
        PushError(kCellErrorValue);
        return;
    }
    PushNumber((hasRow ? sheet->LastUsedColumnInRow(row - 1) : sheet->LastUsedColumn()) + 1);
}

void FnSheetsCount() { PushNumber(g_workbook ? g_workbook->GetSheetCount() : 0); }

void FnSheetName() {
    int32_t number = 0;
    PopInteger(number);
    if (!CheckPendingError()) return;
    Sheet* sheet = g_workbook && number >= 1 ? g_workbook->GetSheet(number - 1) : nullptr;
    if (!sheet) {
        PushError(kCellErrorValue);
        return;
    }
    PushString(sheet->name);
}

void FnSheetIndex() {
    int32_t name = -1;
    PopString(name);
    if (!CheckPendingError()) return;
    const int32_t index = g_workbook ? g_workbook->FindSheet(TaskPoolString(name)) : -1;
    ReleaseTaskString(name);
    if (index < 0)
        PushError(kCellErrorValue);
    else
        PushNumber(index + 1);
}

void FnActiveSheet() {
    const bool hasSheet = ArgumentCount() >= 1;
    int32_t target = -1;
    if (hasSheet) {
        int32_t name = -1;
        PopSheetArgument(target, name);
        if (name >= 0) {
            target = g_workbook ? g_workbook->FindSheet(TaskPoolString(name)) : -1;
            if (target < 0) SetPendingError(kCellErrorValue);
            ReleaseTaskString(name);
        }
    }
    if (!CheckPendingError()) return;
    Sheet* sheet = nullptr;
    if (!NeedActiveSheet(sheet)) return;
    const int32_t before = sheet->index;
    if (hasSheet) ActivateForTask(target);
    g_app.taskMovedSelection = 1;
    PushNumber(before + 1);
}

void FnWorkbookName() {
    if (!g_workbook || g_workbook->IsUntitled())
        PushString(L"");
    else
        PushString(PathToFileName(g_workbook->filePath));
}

// --- Values and cells ---------------------------------------------------------------

void FnSet() {
    // The value as it is, a reference replaced by the value of its cell (a
    // formula's cell gives its result, never the formula).
    if (CellValue* top = TopValue(); top && top->IsReference()) DereferenceTop();
    CellValue value{};
    PopRawValue(value);
    SheetRef ref{};
    PopLocalReference(ref);
    Sheet* sheet = g_evaluator.pendingError == 0 ? ReferenceSheet(ref) : nullptr;
    if (!CheckPendingError()) {
        ReleaseTaskValue(value);
        return;
    }
    if (!ref.GetRange().IsSingleCell()) {
        ReleaseTaskValue(value);
        PushError(kCellErrorRef);
        return;
    }
    MakeStorable(value);
    const int32_t column = ref.range.firstCol & kColumnByteMask, row = ref.range.firstRow;
    Cell cell;
    const Cell* old = sheet->GetCellPtr(column, row);
    if (old && old->value.type == kValueString && HasCellTask(CellValue::GetString(old->value))) {
        // The cell keeps its icon and task and shows the new value.
        const bool made = ShowValueInTaskText(CellValue::GetString(old->value), value, cell.value);
        ReleaseTaskValue(value);
        if (!made) {
            PushEmptyResult();
            return;
        }
        cell.format = old->format;
    } else {
        cell.value = value;
        cell.format = sheet->GetCellFormat(column, row);
    }
    sheet->SetCell(column, row, cell);
    RecalculationChain::RecalculateAll();
    MarkTaskModified();
    PushEmptyResult();
}

void FnCellTask() {
    int32_t icon = 0;
    if (ArgumentCount() >= 3) PopInteger(icon);
    int32_t source = -1, text = -1;
    PopString(source);
    PopString(text);
    Sheet* sheet = TaskActiveSheet();
    if (CheckPendingError()) {
        if (sheet) {
            const wchar_t* shown = TaskPoolString(text);
            const wchar_t* code = TaskPoolString(source);
            const size_t capacity = std::wcslen(shown) + std::wcslen(code) + 2 * kCellTaskMarkerLength + 16;
            if (auto* markup = static_cast<wchar_t*>(MemAlloc(capacity * sizeof(wchar_t)))) {
                FormatCellTaskText(markup, static_cast<int32_t>(capacity), shown, code, icon);
                Cell cell;
                CellValue::SetString(cell.value, markup);
                cell.format = -1;
                MemFree(markup);
                sheet->SetCell(sheet->selection.activeColumn, sheet->selection.activeRow, cell);
                MarkTaskModified();
            } else {
                SetError(kErrOutOfMemory);
            }
        }
        PushEmptyResult();
    }
    ReleaseTaskString(source);
    ReleaseTaskString(text);
}

// Clear (mode 1), Clear Format (2) and Clear Validation (3) of the
// selection, through the action of the Clear commands.
void ClearSelection(int32_t mode) {
    if (TaskActiveSheet()) {
        RunAction(ActClear, {mode});
        if (mode == 1) RecalculationChain::RecalculateAll();
        MarkTaskModified();
    }
    PushEmptyResult();
}

void FnClear() { ClearSelection(1); }
void FnClearFormat() { ClearSelection(2); }
void FnClearValidation() { ClearSelection(3); }

void FnFormatPainter() {
    SheetRef ref{};
    PopLocalReference(ref);
    Sheet* source = g_evaluator.pendingError == 0 ? ReferenceSheet(ref) : nullptr;
    if (!CheckPendingError()) return;
    Sheet* target = nullptr;
    if (!NeedActiveSheet(target)) return;
    Workbook& book = *g_workbook;
    int32_t index = source->GetCellFormat(ref.range.firstCol & kColumnByteMask, ref.range.firstRow);
    if (index < 0 || index >= book.xfs.GetSize()) index = 0;
    if (index < book.xfs.GetSize()) {
        const XfRecord xf = book.xfs[index];
        const FontRecord font = xf.font < book.fonts.GetSize() ? book.fonts[xf.font] : FontRecord{};
        XfMask xfMask;
        xfMask.SetAll();
        FontMask fontMask;
        fontMask.SetAll();
        target->ApplyFormatToSelection(xf, xfMask, font, fontMask);
        MarkTaskModified();
    }
    PushEmptyResult();
}

void FnComboBox() {
    int32_t list = -1;
    PopString(list);
    if (CheckPendingError()) {
        if (Sheet* sheet = TaskActiveSheet()) {
            ValidationRule rule;
            rule.Initialize();
            rule.SetType(kValidateList);
            if (rule.ParseListSource(TaskPoolString(list))) {
                sheet->validations.AddRule(rule, sheet->selection.range, sheet->validations.GetSize());
                MarkTaskModified();
            } else {
                rule.Clear();
            }
        }
        PushEmptyResult();
    }
    ReleaseTaskString(list);
}

void FnCopy() {
    g_app.CopySelection(false);
    PushEmptyResult();
}

void FnPaste() {
    const int32_t count = std::min(ArgumentCount(), 5);
    bool options[5] = {};
    for (int32_t i = count - 1; i >= 0; --i) PopBoolean(options[i]);
    if (CheckPendingError()) {
        if (g_workbook) {
            Workbook& book = *g_workbook;
            int32_t* fields[5] = {&book.pasteContents, &book.pasteFormats, &book.pasteValidation,
                                  &book.pasteSkipEmpty, &book.pasteResultsOnly};
            for (int32_t i = 0; i < count; ++i) *fields[i] = options[i] ? 1 : 0;
            g_app.PasteClipboard();
            RecalculationChain::RecalculateAll();
            MarkTaskModified();
        }
        PushEmptyResult();
    }
    // The next Paste starts again from every part pasted.
    if (g_workbook) {
        g_workbook->pasteContents = g_workbook->pasteFormats = g_workbook->pasteValidation = 1;
        g_workbook->pasteSkipEmpty = g_workbook->pasteResultsOnly = 0;
    }
}

void FnSort() {
    // 1By, asc, 2By, asc, 3By, asc, headerRow, caseSens, sortRows.
    const int32_t count = std::min(ArgumentCount(), 9);
    int32_t keys[3] = {};
    bool flags[9] = {};
    for (int32_t i = count - 1; i >= 0; --i) {
        if (i < 6 && i % 2 == 0)
            PopInteger(keys[i / 2]);
        else
            PopBoolean(flags[i]);
    }
    if (!CheckPendingError()) return;
    Sheet* sheet = nullptr;
    if (!NeedActiveSheet(sheet)) return;
    SortSettings settings;
    settings.SetDefaults();
    const CellRange& range = sheet->selection.range;
    if (count > 8) settings.topToBottom = flags[8] ? 0 : 1;
    if (count > 7) settings.caseSensitive = flags[7] ? 1 : 0;
    if (count > 6) settings.headerRow = flags[6] ? 1 : 0;
    // A key counts from 1 within the selection (columns top to bottom, rows
    // left to right); 0 names none.
    const int32_t lines = settings.topToBottom ? range.ColumnCount() : range.RowCount();
    int32_t* keyFields[3] = {&settings.key1, &settings.key2, &settings.key3};
    int32_t* ascendingFields[3] = {&settings.ascending1, &settings.ascending2, &settings.ascending3};
    for (int32_t k = 0; 2 * k < count; ++k) {
        if (keys[k] < 0 || keys[k] > lines) {
            PushError(kCellErrorValue);
            return;
        }
        *keyFields[k] = keys[k] - 1;
        if (2 * k + 1 < count) *ascendingFields[k] = flags[2 * k + 1] ? 1 : 0;
    }
    if (sheet->mergedRanges.AnyIntersects(range)) {
        // As the Sort command refuses it.
        SetError(kErrSortMerged);
        PushEmptyResult();
        return;
    }
    RunAction(ActSort, {settings.headerRow, settings.caseSensitive, settings.topToBottom, settings.ascending1,
                        settings.ascending2, settings.ascending3, settings.key1, settings.key2, settings.key3});
    MarkTaskModified();
    PushEmptyResult();
}

// --- Rows, columns and sheets -------------------------------------------------------

void FnRowHide() {
    bool has = false, hide = false;
    if (!PopOptionalBoolean(has, hide)) return;
    Sheet* sheet = nullptr;
    if (!NeedActiveSheet(sheet)) return;
    const CellRange range = sheet->selection.range;
    const bool hidden = sheet->IsRowHidden(range.firstRow);
    if (has) {
        for (int32_t row = range.firstRow; row <= range.lastRow; ++row) sheet->SetRowHidden(row, hide);
        MarkTaskModified();
    }
    PushBoolean(hidden);
}

void FnColHide() {
    bool has = false, hide = false;
    if (!PopOptionalBoolean(has, hide)) return;
    Sheet* sheet = nullptr;
    if (!NeedActiveSheet(sheet)) return;
    const CellRange range = sheet->selection.range;
    const bool hidden = sheet->columns.IsHidden(range.firstCol & kColumnByteMask);
    if (has) {
        sheet->columns.SetHidden(range.firstCol & kColumnByteMask, range.lastCol & kColumnByteMask, hide);
        MarkTaskModified();
        // The selection is made again so that the view follows.
        SelectForTask(range);
    }
    PushBoolean(hidden);
}

void FnRowHeight() {
    Sheet* sheet = nullptr;
    bool set = false;
    int32_t height = 0;
    if (!PopOptionalSize(kTaskRowHeightLimit, sheet, set, height)) return;
    const CellRange range = sheet->selection.range;
    const int32_t before = sheet->GetRowHeightPixels(range.firstRow);
    if (set) {
        // Held within what a row's height field stores.
        const int32_t twips = std::min(height * kTwipsPerPixel, kMaxRowHeightTwips);
        if (range.IsWholeColumns()) RunAction(ActSetDefaultRowHeight, {twips, 1});
        ForEachHeightRow(*sheet, range, [&](int32_t row) { sheet->SetRowHeight(row, twips, true); });
        MarkTaskModified();
    }
    PushNumber(before);
}

void FnColWidth() {
    Sheet* sheet = nullptr;
    bool set = false;
    int32_t width = 0;
    if (!PopOptionalSize(kTaskColumnWidthLimit, sheet, set, width)) return;
    const CellRange range = sheet->selection.range;
    const int32_t before = sheet->columns.GetWidth(range.firstCol & kColumnByteMask);
    if (set) {
        // Held within what a column's width field stores.
        sheet->columns.SetWidth(range.firstCol & kColumnByteMask, range.lastCol & kColumnByteMask,
                                std::min(width, kMaxColumnWidth));
        MarkTaskModified();
    }
    PushNumber(before);
}

void FnColAutoFit() {
    if (Sheet* sheet = TaskActiveSheet()) {
        const CellRange range = sheet->selection.range;
        for (int32_t column = range.firstCol & kColumnByteMask; column <= (range.lastCol & kColumnByteMask); ++column)
            RunAction(ActAutoFitColumn, {column});
    }
    PushEmptyResult();
}

void FnRowAutoFit() {
    if (Sheet* sheet = TaskActiveSheet()) {
        const CellRange range = sheet->selection.range;
        ForEachHeightRow(*sheet, range, [](int32_t row) { RunAction(ActAutoFitRow, {row}); });
    }
    PushEmptyResult();
}

// Insert Cells and Delete Cells through their actions, at the selection.
void InsertOrDeleteCells(BuiltinHandler action) {
    bool columns = false;
    PopBoolean(columns);
    if (!CheckPendingError()) return;
    if (TaskActiveSheet()) {
        RunAction(action, {columns ? 1 : 0});
        RecalculationChain::RecalculateAll();
        MarkTaskModified();
    }
    PushEmptyResult();
}

void FnInsertCells() { InsertOrDeleteCells(ActInsertCells); }
void FnDeleteCells() { InsertOrDeleteCells(ActDeleteCells); }

void FnInsertSheet() {
    int32_t name = -1;
    PopString(name);
    if (!CheckPendingError()) return;
    if (g_workbook) {
        const wchar_t* text = TaskPoolString(name);
        // As the Sheets dialog: a name that a sheet has, or one too long to
        // be kept whole, is refused.
        if (std::wcslen(text) >= static_cast<size_t>(kSheetNameCapacity) || g_workbook->FindSheet(text) >= 0) {
            SetError(kErrSheetNameExists);
        } else if (g_workbook->AddSheet(text)) {
            RebuildTaskSheetTabs();
            RecalculationChain::RecalculateAll();
            MarkTaskModified();
        }
    }
    ReleaseTaskString(name);
    PushEmptyResult();
}

void FnDeleteSheet() {
    int32_t name = -1;
    PopString(name);
    if (!CheckPendingError()) return;
    const int32_t index = g_workbook ? g_workbook->FindSheet(TaskPoolString(name)) : -1;
    ReleaseTaskString(name);
    // The workbook refuses to delete its last shown sheet.
    if (index >= 0 && g_workbook->DeleteSheet(index)) {
        // References without a sheet now mean the sheet that became active.
        if (g_workbook->activeSheet)
            g_evaluator.currentPosition.sheet = static_cast<uint16_t>(g_workbook->activeSheet->index);
        RecalculationChain::RecalculateAll();
        MarkTaskModified();
    }
    PushEmptyResult();
}

void FnRenameSheet() {
    int32_t name = -1;
    PopString(name);
    if (!CheckPendingError()) return;
    if (Sheet* sheet = TaskActiveSheet()) {
        // A name that another sheet has leaves the name as it was.
        g_workbook->RenameSheet(sheet->index, TaskPoolString(name));
        RebuildTaskSheetTabs();
        g_app.ActivateSheet(sheet->index);
        MarkTaskModified();
    }
    ReleaseTaskString(name);
    PushEmptyResult();
}

void FnHideSheet() {
    bool hide = false;
    PopBoolean(hide);
    if (!CheckPendingError()) return;
    if (Sheet* sheet = TaskActiveSheet()) {
        g_workbook->SetSheetHidden(sheet->index, hide);
        MarkTaskModified();
    }
    PushEmptyResult();
}

// --- View and document ----------------------------------------------------------------

void FnZoom() {
    int32_t zoom = 0;
    const bool has = ArgumentCount() >= 1;
    if (has) PopInteger(zoom);
    if (!CheckPendingError()) return;
    Sheet* sheet = nullptr;
    if (!NeedActiveSheet(sheet)) return;
    const int32_t before = sheet->zoom;
    if (has) {
        zoom = std::clamp(zoom, kTaskZoomMinimum, kTaskZoomMaximum);
        for (Sheet* each : g_workbook->sheets) each->zoom = zoom;
        g_app.InvalidateView(kRedrawAll);
        MarkTaskModified();
    }
    PushNumber(before);
}

void FnFreezeTitles() {
    bool has = false, on = false;
    if (!PopOptionalBoolean(has, on)) return;
    Sheet* sheet = nullptr;
    if (!NeedActiveSheet(sheet)) return;
    g_app.InvalidateViewNow(0);
    const bool frozen = sheet->frozenRows != 0 || sheet->frozenColumns != 0;
    if (g_taskFunctionHooks.freezeTitles) g_taskFunctionHooks.freezeTitles(has ? on : !frozen);
    MarkTaskModified();
    PushBoolean(frozen);
}

void FnFullScreen() {
    bool has = false, on = false;
    if (!PopOptionalBoolean(has, on)) return;
    const bool before = g_app.fullScreen != 0;
    if (has && g_taskFunctionHooks.setFullScreen) g_taskFunctionHooks.setFullScreen(on);
    PushBoolean(before);
}

void FnFilter() {
    bool on = false;
    PopBoolean(on);
    if (!CheckPendingError()) return;
    Sheet* sheet = nullptr;
    if (!NeedActiveSheet(sheet)) return;
    const bool before = sheet->autoFilter.on != 0;
    if (before != on && g_taskFunctionHooks.toggleAutoFilter) g_taskFunctionHooks.toggleAutoFilter();
    PushBoolean(before);
}

void FnModified() {
    bool has = false, on = false;
    if (!PopOptionalBoolean(has, on)) return;
    const bool before = g_workbook && g_workbook->modified;
    if (has && g_workbook) g_workbook->SetModified(on);
    PushBoolean(before);
}

void FnSave() {
    int32_t name = -1;
    PopString(name);
    if (!CheckPendingError()) return;
    if (g_workbook && g_taskFunctionHooks.saveWorkbook) g_taskFunctionHooks.saveWorkbook(TaskPoolString(name));
    ReleaseTaskString(name);
    PushEmptyResult();
}
