/*
 * Turns a workbook's own tasks into text cells and rebuilds the tasks from such cells. The writer
 * walks the task table and hands each cell to a callback, moving down by as many rows as a task's
 * source needs. The reader takes one cell at a time and keeps the current task between calls: a
 * name cell adds a task, and the cells after it fill that task in. Cells must therefore arrive in
 * the order they were written, since the run mode in column 1 decides how column 2 is read.
 */
#include "fileio/task_sheet.h"

#include <cwchar>

#include "model/error_state.h"
#include "model/memory.h"
#include "model/task_records.h"
#include "model/workbook.h"
#include "tasks/task_table.h"

namespace {

constexpr int32_t kFirstTaskRow = 4;
constexpr uint32_t kSourcePiece = 250;
constexpr wchar_t kNotice[] = L"Velmo import/export internal data - do not modify this sheet!";

}  // namespace

bool HasTaskSheet(const Workbook& book) { return book.tasks && book.tasks->HasWorkbookTasks(); }

void WriteTaskSheetCells(const Workbook& book, TaskSheetCellWriter write, void* context) {
    if (!HasTaskSheet(book)) return;
    write(context, 0, 0, kNotice);
    int32_t row = kFirstTaskRow;
    for (const Task& task : *book.tasks) {
        if (task.global) continue;
        write(context, row, 0, task.name ? task.name : L"");
        static const wchar_t* const kRunOn[] = {L"..", L"m.", L"tt", L"e."};
        // The table is indexed by runOn; a value of 4 or more is written as "..", which reads back
        // as no trigger.
        write(context, row, 1, task.runOn < 4 ? kRunOn[task.runOn] : kRunOn[0]);
        // The zero fill and the extra element keep the text terminated, as wcsncpy adds no
        // terminator to a text that fills the capacity.
        wchar_t where[kSheetRefTextCapacity + 1] = {};
        if (task.runOn == kTaskRunOnMenuItem && task.menuText)
            std::wcsncpy(where, task.menuText, kSheetRefTextCapacity);
        else if (task.runOn == kTaskRunOnTap || task.runOn == kTaskRunOnNewValue)
            task.reference.ToText(where, kSheetRefTextCapacity, true);
        if (where[0]) write(context, row, 2, where);
        const wchar_t* source = task.source ? task.source : L"";
        size_t length = std::wcslen(source);
        int32_t pieces = 0;
        // A source of 600 characters gives pieces of 250, 250 and 100 on three rows, the first
        // beside the name, and the next task starts three rows down.
        for (size_t at = 0; at < length; at += kSourcePiece, ++pieces) {
            wchar_t piece[kSourcePiece + 1];
            size_t n = length - at < kSourcePiece ? length - at : kSourcePiece;
            std::wmemcpy(piece, source + at, n);
            piece[n] = L'\0';
            write(context, row + pieces, 5, piece);
        }
        row += pieces > 0 ? pieces : 1;
    }
}

bool TaskSheetReader::Cell(int32_t column, int32_t row, const wchar_t* text) {
    if (row < kFirstTaskRow) return true;
    if (!book.tasks) return SetError(kErrOutOfMemory), false;
    TaskTable& tasks = *book.tasks;
    if (column == 0) {
        if (!text || !text[0]) return true;
        current = tasks.AddTask(text, L"");
        return current >= 0;
    }
    if (column != 1 && column != 2 && column != 5) return true;
    if (current < 0 || current >= tasks.GetSize()) {
        SetError(kErrFileRead);
        return false;
    }
    Task& task = tasks[current];
    if (!text) text = L"";
    if (column == 1) {
        task.runOn = text[0] == L'm' ? kTaskRunOnMenuItem
                     : text[0] == L't' ? kTaskRunOnTap
                     : text[0] == L'e' ? kTaskRunOnNewValue
                                       : kTaskRunOnNone;
        // A "t" as second letter wins over the first letter, so "et" gives a tap task.
        if (text[0] && text[1] == L't') task.runOn = kTaskRunOnTap;
        return true;
    }
    if (column == 2) {
        if (task.runOn == kTaskRunOnMenuItem) {
            if (!text[0]) {
                task.runOn = kTaskRunOnNone;
                return true;
            }
            wchar_t* copy = WorkbookAllocStringBuffer(text);
            if (!copy) return SetError(kErrOutOfMemory), false;
            std::wcscpy(copy, text);
            if (task.menuText) WorkbookFree(task.menuText);
            task.menuText = copy;
        } else if (task.runOn == kTaskRunOnTap || task.runOn == kTaskRunOnNewValue) {
            // A reference that cannot be parsed must not fail the load: the earlier error state is
            // put back and the task merely loses its trigger.
            ErrorState before = g_errorState;
            SheetRef ref{};
            if (text[0] && ParseReferenceText(text, ref, nullptr)) {
                task.reference = ref;
            } else {
                g_errorState = before;
                task.runOn = kTaskRunOnNone;
            }
        }
        return true;
    }
    // Column 5: the next piece of the source.
    size_t old = task.source ? std::wcslen(task.source) : 0;
    size_t add = std::wcslen(text);
    // The joined text is complete before the old one is freed, so a failed allocation leaves the
    // source read so far intact.
    auto* joined = static_cast<wchar_t*>(WorkbookAlloc((old + add + 1) * sizeof(wchar_t)));
    if (!joined) return SetError(kErrOutOfMemory), false;
    if (old) std::wmemcpy(joined, task.source, old);
    std::wmemcpy(joined + old, text, add);
    joined[old + add] = L'\0';
    if (task.source) WorkbookFree(task.source);
    task.source = joined;
    return true;
}
