// The undo history: every undoable change of the document as a pair of
// command streams, a "do" stream that makes the change and an "undo" stream
// that takes it back.
//
// Both streams are ByteCode built with a ByteCodeBuilder: literal arguments
// followed by Call tokens of the hidden actions (207-249), which pop their
// arguments last first. A stream usually begins with the sheet and the
// selection the command was given on (ByteCodeBuilder::EmitSelectRange) and,
// when it changes values, ends with a Call of the recalculation action 228.
// Undo and Redo replay the same two blocks through the interpreter as often
// as the user moves back and forth; the document is never copied.
//
// The history keeps the ten most recent commands. A new command drops every
// entry that could still be redone.
#pragma once
#include <cstdint>

#include "formula/bytecode.h"
#include "model/growable_array.h"

class ByteCodeBuilder;

constexpr int32_t kUndoHistoryLimit = 10;

// Texts of the Edit menu items (loaded with room for 20 characters).
constexpr int kUndoMenuString = 2618;  // "Undo"
constexpr int kRedoMenuString = 2620;  // "Redo"
constexpr int kUndoMenuStringCapacity = 20;
// Room for a whole menu label: the item text, a blank and a description.
constexpr int kUndoLabelCapacity = 72;

// String ids of the descriptions the commands give their entries; each is
// loaded into a buffer of kUndoDescriptionCapacity characters.
enum UndoDescription : int {
    kUndoTyping = 3074,          // "Typing in %s", the cell's name filled in
    kUndoFormatCells = 3075,
    kUndoRowHeight = 3076,
    kUndoColumnWidth = 3077,
    kUndoBold = 3078,
    kUndoItalic = 3079,
    kUndoUnderline = 3080,
    kUndoSort = 3081,
    kUndoFillRight = 3082,
    kUndoFillDown = 3083,
    kUndoClear = 3084,
    kUndoDelete = 3085,          // undo recorded while the do stream runs
    kUndoInsert = 3086,          // undo recorded while the do stream runs
    kUndoFillSeries = 3087,
    kUndoCut = 3089,
    kUndoPaste = 3090,           // undo recorded; the command pastes itself
    kUndoAlignment = 3091,
    kUndoAutoOutline = 2630,
    kUndoClearOutline = 2631,
    kUndoShowDetail = 2632,
    kUndoHideDetail = 2633,
    kUndoShowLevels = 2634,
    kUndoGroup = 2635,
    kUndoUngroup = 2636,
    kUndoGoalSeek = 2637,
    kUndoValidation = 4068,
};
constexpr int kUndoDescriptionCapacity = 50;

// Loads a description into `out` (kUndoDescriptionCapacity characters). With
// an argument, the first "%s" of the text is replaced by it ("Typing in A1").
// Returns the length; 0 and an empty text when the string is missing.
int LoadUndoDescription(int stringId, const wchar_t* argument, wchar_t* out);

// One recorded command. The two blocks live in the private heap; the
// description is a copy of its own (ordinary allocator), null when none.
struct UndoEntry {
    ByteCode* doCode = nullptr;
    ByteCode* undoCode = nullptr;
    wchar_t* description = nullptr;

    UndoEntry() = default;
    // Takes both blocks and copies the description; a copy that cannot be
    // allocated is not kept.
    UndoEntry(ByteCode* doCode, ByteCode* undoCode, const wchar_t* description);
    // Releases what each present stream's tokens hold and frees the blocks,
    // deletes the description and sets all three fields to null.
    void Free();
};

// Pass as the undo stream of UndoHistory::Push when the command records its
// undo stream while the do stream runs (insert and delete cells, paste): the
// history then takes the stream from g_undoRecorder.
inline ByteCode* UndoFromRecorder() { return reinterpret_cast<ByteCode*>(~static_cast<uintptr_t>(0)); }

// While one of the commands that record their undo stream is at work, the
// builder that receives the commands putting back what the do stream
// overwrites (the reference adjustment of insert and delete, the clipboard
// reader). Null otherwise. The command owns the builder; it sets this before
// Push and clears it (and frees the builder's buffer) afterwards.
extern ByteCodeBuilder* g_undoRecorder;

// The history (one instance, held by the App object).
struct UndoHistory {
    GrowableArray<UndoEntry> entries;  // oldest first
    // Entries that can be undone; entries[top..count-1] can be redone.
    int32_t top = 0;

    // Records one command and, when `execute` is set, runs its do stream on
    // the active sheet; then repaints everything and marks the document
    // modified. The streams become the history's in every outcome: a null
    // stream means the command is neither recorded nor run (the other one is
    // freed). When the history cannot grow (error 15) both streams are freed
    // and nothing runs. With UndoFromRecorder() the undo stream is what
    // g_undoRecorder holds after the run, closed by a Call of 228; when that
    // stream cannot be finished the entry is dropped.
    void Push(ByteCode* doCode, ByteCode* undoCode, const wchar_t* description, bool execute);
    // The one way a command records itself (actions/commands.cpp): finishes
    // both builders and pushes the blocks with the do stream run. When memory
    // ran out while the streams were built (error 15 pending) nothing is
    // recorded or run and both blocks are freed. True when the entry was
    // recorded. The builders' buffers stay the caller's.
    bool PushCommand(ByteCodeBuilder& doStream, ByteCodeBuilder& undoStream, const wchar_t* description);
    // The same for the commands that record their undo stream while they run
    // (insert and delete cells, paste): `undoStream` holds the part of the
    // inverse known in advance and is g_undoRecorder while the do stream runs
    // (with `execute`; a paste has already run and recorded into it), then
    // the entry's undo stream, closed by a Call of 228. g_undoRecorder is
    // null and the builder's buffer freed afterwards.
    bool PushRecordedCommand(ByteCodeBuilder& doStream, ByteCodeBuilder& undoStream, const wchar_t* description,
                             bool execute);
    // Runs the undo stream of entries[top - 1]; nothing when top is 0.
    void Undo();
    // Runs the do stream of entries[top] again; nothing when all are done.
    void Redo();
    // The description of the entry Undo (Redo) would run; null when there is
    // none or it has no description.
    const wchar_t* GetUndoDescription() const;
    const wchar_t* GetRedoDescription() const;
    bool CanUndo() const { return top > 0; }
    bool CanRedo() const { return top < entries.GetSize(); }
    // Frees every entry and the array's storage; top = 0.
    void Clear();

private:
    // Takes the recorded undo stream for the entry of `doCode` just pushed.
    void FinishRecordedUndo(const ByteCode* doCode);
    // Frees entries[index] and removes it.
    void DropEntry(int32_t index);
};

// The Edit menu labels: string 2618 "Undo" (2620 "Redo"), a blank and the
// description of the entry that Undo (Redo) would run, cut to `capacity`
// characters with the terminator. The menu greys the items by CanUndo and
// CanRedo.
void MakeUndoMenuLabel(const UndoHistory& history, wchar_t* out, int capacity);
void MakeRedoMenuLabel(const UndoHistory& history, wchar_t* out, int capacity);
