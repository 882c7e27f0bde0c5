/*
 * Keeps commands as pairs of byte code blocks in one array that `top` divides: entries below it
 * can be undone, entries from it on can be redone. Push cuts off the redoable part, appends, trims
 * to the limit and may run the do stream; Undo and Redo just move `top` and replay a block. A
 * command whose inverse becomes known while it runs writes it into g_undoRecorder, and
 * FinishRecordedUndo attaches it to the entry at the end of Push.
 */
#include "actions/undo_history.h"

#include <cwchar>

#include "formula/builtin_table.h"
#include "formula/bytecode_builder.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/workbook.h"
#include "shell/app.h"

ByteCodeBuilder* g_undoRecorder = nullptr;

namespace {

void MarkDocumentModified() {
    if (g_workbook) g_workbook->SetModified(true);
}

// Appends text to out (length characters used, capacity with terminator).
void AppendText(wchar_t* out, int capacity, int& length, const wchar_t* text) {
    // A null text, such as an absent description, adds nothing; `out` must already be terminated.
    if (!text) return;
    while (*text && length < capacity - 1) out[length++] = *text++;
    out[length] = L'\0';
}

// The blank is added even without a description: "Undo" and "Sort" give "Undo Sort", a null
// description leaves "Undo" with a trailing blank.
void MakeMenuLabel(int stringId, const wchar_t* description, wchar_t* out, int capacity) {
    if (!out || capacity <= 0) return;
    wchar_t item[kUndoMenuStringCapacity];
    if (LoadProgramString(stringId, item, kUndoMenuStringCapacity) == 0) item[0] = L'\0';
    int length = 0;
    out[0] = L'\0';
    AppendText(out, capacity, length, item);
    AppendText(out, capacity, length, L" ");
    AppendText(out, capacity, length, description);
}

}  // namespace

int LoadUndoDescription(int stringId, const wchar_t* argument, wchar_t* out) {
    wchar_t pattern[kUndoDescriptionCapacity];
    out[0] = L'\0';
    if (LoadProgramString(stringId, pattern, kUndoDescriptionCapacity) == 0) return 0;
    // The text is split by hand at the first "%s" and not used as a format, so other percent signs
    // in the pattern or the argument are copied as they stand.
    const wchar_t* hole = argument ? std::wcsstr(pattern, L"%s") : nullptr;
    int length = 0;
    if (!hole) {
        AppendText(out, kUndoDescriptionCapacity, length, pattern);
        return length;
    }
    for (const wchar_t* p = pattern; p < hole && length < kUndoDescriptionCapacity - 1; ++p) out[length++] = *p;
    out[length] = L'\0';
    AppendText(out, kUndoDescriptionCapacity, length, argument);
    AppendText(out, kUndoDescriptionCapacity, length, hole + 2);
    return length;
}

// --- UndoEntry -----------------------------------------------------------------------

UndoEntry::UndoEntry(ByteCode* doStream, ByteCode* undoStream, const wchar_t* text)
    : doCode(doStream), undoCode(undoStream) {
    if (!text) return;
    const size_t length = std::wcslen(text);
    auto* copy = static_cast<wchar_t*>(MemAlloc((length + 1) * sizeof(wchar_t)));
    if (!copy) return;
    std::wmemcpy(copy, text, length + 1);
    description = copy;
}

void UndoEntry::Free() {
    ByteCode::Free(doCode);
    ByteCode::Free(undoCode);
    MemFree(description);
    doCode = nullptr;
    undoCode = nullptr;
    description = nullptr;
}

// --- UndoHistory -------------------------------------------------------------------

void UndoHistory::DropEntry(int32_t index) {
    // `top` is left alone here; a caller that removes an entry below it must lower it too.
    entries[index].Free();
    entries.RemoveAt(index);
}

void UndoHistory::Push(ByteCode* doCode, ByteCode* undoCode, const wchar_t* description, bool execute) {
    // The marker is a promise of a stream, never a block: it is not stored,
    // run or freed.
    const bool recorded = undoCode == UndoFromRecorder();
    ByteCode* undoBlock = recorded ? nullptr : undoCode;
    // The marker is not null, so a command that records its undo stream passes this test although
    // undoBlock is null.
    if (!doCode || !undoCode) {
        ByteCode::Free(doCode);
        ByteCode::Free(undoBlock);
        return;
    }

    // Every way out below this point has to call EndViewUpdate, the failed Add included.
    g_app.BeginViewUpdate();
    // UndoEntry has no destructor, so this local frees nothing when it goes; after a successful
    // Add the array's element owns the blocks.
    UndoEntry entry(doCode, undoBlock, description);
    while (entries.GetSize() > top) DropEntry(entries.GetSize() - 1);
    if (entries.Add(entry) < 0) {
        // Error 15 is pending: the command is neither recorded nor run.
        entry.Free();
        g_app.EndViewUpdate();
        return;
    }
    ++top;
    // With ten entries and top 10, the new one makes both 11; dropping the oldest shifts the rest
    // down, so top goes back to 10 with them.
    if (entries.GetSize() > kUndoHistoryLimit) {
        DropEntry(0);
        --top;
    }

    if (execute) ByteCode::Run(doCode, false, nullptr);
    g_app.InvalidateView(kRedrawAll);
    g_app.EndViewUpdate();
    MarkDocumentModified();
    if (recorded) FinishRecordedUndo(doCode);
}

bool UndoHistory::PushCommand(ByteCodeBuilder& doStream, ByteCodeBuilder& undoStream, const wchar_t* description) {
    ByteCode* doCode = doStream.Finish();
    ByteCode* undoCode = undoStream.Finish();
    // A stream that ran short of memory on the way is not the command it
    // describes: nothing is recorded, and the blocks give back what their
    // tokens hold.
    if (OutOfMemoryPending()) {
        ByteCode::Free(doCode);
        ByteCode::Free(undoCode);
        return false;
    }
    Push(doCode, undoCode, description, true);
    // Push took both blocks whatever happened; only the pointer is compared.
    if (!doCode || !undoCode) return false;
    // Push returns nothing, so success is read from the history: the entry below `top` holds this
    // block just when the command was recorded.
    return top > 0 && entries[top - 1].doCode == doCode;
}

bool UndoHistory::PushRecordedCommand(ByteCodeBuilder& doStream, ByteCodeBuilder& undoStream,
                                      const wchar_t* description, bool execute) {
    ByteCode* doCode = doStream.Finish();
    bool recorded = false;
    if (OutOfMemoryPending() || undoStream.Failed()) {
        ByteCode::Free(doCode);
    } else {
        // Set before Push, because both the run of the do stream and FinishRecordedUndo use the
        // recorder inside that call.
        g_undoRecorder = &undoStream;
        Push(doCode, UndoFromRecorder(), description, execute);
        recorded = doCode && top > 0 && entries[top - 1].doCode == doCode;
    }
    g_undoRecorder = nullptr;
    undoStream.FreeBuffer();
    return recorded;
}

void UndoHistory::FinishRecordedUndo(const ByteCode* doCode) {
    ByteCode* undo = nullptr;
    if (g_undoRecorder) {
        g_undoRecorder->EmitCall(kActRecalculate);
        undo = g_undoRecorder->Finish();
    }
    // The run may have emptied the history meanwhile; the entry is the last.
    const int32_t last = entries.GetSize() - 1;
    // Without its entry the finished stream has no owner, so it is freed here.
    if (top < 1 || last != top - 1 || entries[last].doCode != doCode) {
        ByteCode::Free(undo);
        return;
    }
    if (!undo) {
        // Out of memory (or no recorder): an entry that cannot be undone is
        // not kept.
        DropEntry(last);
        --top;
        return;
    }
    entries[last].undoCode = undo;
}

void UndoHistory::Undo() {
    if (top <= 0) return;
    g_app.BeginViewUpdate();
    // With three entries and top 3, Undo lowers top to 2 and runs the undo stream of entries[2];
    // Redo raises it to 3 and runs the do stream of that same entry.
    --top;
    ByteCode::Run(entries[top].undoCode, false, nullptr);
    MarkDocumentModified();
    g_app.InvalidateView(kRedrawAll);
    g_app.EndViewUpdate();
}

void UndoHistory::Redo() {
    if (top >= entries.GetSize()) return;
    g_app.BeginViewUpdate();
    ++top;
    ByteCode::Run(entries[top - 1].doCode, false, nullptr);
    MarkDocumentModified();
    g_app.InvalidateView(kRedrawAll);
    g_app.EndViewUpdate();
}

const wchar_t* UndoHistory::GetUndoDescription() const {
    return top >= 1 && top <= entries.GetSize() ? entries[top - 1].description : nullptr;
}

const wchar_t* UndoHistory::GetRedoDescription() const {
    return top >= 0 && top < entries.GetSize() ? entries[top].description : nullptr;
}

void UndoHistory::Clear() {
    // Has to happen before the private heap is reset, since the streams live there;
    // DestroyWorkbookObject keeps that order.
    for (UndoEntry& entry : entries) entry.Free();
    entries.SetSize(0);
    top = 0;
}

void MakeUndoMenuLabel(const UndoHistory& history, wchar_t* out, int capacity) {
    MakeMenuLabel(kUndoMenuString, history.GetUndoDescription(), out, capacity);
}

void MakeRedoMenuLabel(const UndoHistory& history, wchar_t* out, int capacity) {
    MakeMenuLabel(kRedoMenuString, history.GetRedoDescription(), out, capacity);
}
