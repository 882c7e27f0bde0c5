// The undo history: entries of do and undo streams run through the
// interpreter, the ten-entry limit, the redo tail, the recorded undo stream,
// the descriptions and the Edit menu labels.
//
// The streams here call small test actions instead of the hidden actions: a
// stream pushes the arguments and a RunTask token names the action, which
// the interpreter hands to its task hook. The actions pop their arguments
// last first, exactly as a hidden action behind a Call token does, and use
// the App object's selection and sheet operations.
#include <string>
#include <vector>

#include "actions/undo_history.h"
#include "formula/builtin_table.h"
#include "formula/bytecode_builder.h"
#include "formula/interpreter.h"
#include "formula/value_stack.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"
#include "model/workbook.h"
#include "shell/app.h"
#include "test_support.h"

namespace {

// The value is the two-byte operand of a RunTask token. Arguments are listed in the order they are
// pushed, so RunTestAction pops them from right to left.
enum TestAction : uint16_t {
    kSelect = 0,       // sheet, first column, last column, first row, last row
    kSetNumber = 1,    // column, row, number
    kSetText = 2,      // column, row, text
    kLog = 3,          // tag: notes the tag and the update lock
    kRecordSet = 4,    // column, row, number; records the old number first
    kFailMemory = 5,   // no arguments: every later allocation fails
};

// The lock is noted while the action runs, since after the run it has already been released.
struct LogLine {
    int32_t tag;
    int32_t lock;
};
std::vector<LogLine> g_log;

// Returning the value lets several pops stand in one declaration. Declarators are evaluated from
// left to right, so the order written is the order popped.
int32_t PopInt() {
    int32_t value = 0;
    PopInteger(value);
    return value;
}

Sheet* Active() { return g_workbook->activeSheet; }

void RunTestAction(int32_t index) {
    switch (index) {
        case kSelect: {
            const int32_t lastRow = PopInt(), firstRow = PopInt();
            const int32_t lastColumn = PopInt(), firstColumn = PopInt();
            // The sheet was pushed first and so comes off last. It must be activated before the
            // move and the selection below, which work on the active sheet.
            g_app.ActivateSheet(PopInt());
            // What the select-range action does.
            g_app.MoveActiveCell(firstColumn, firstRow, kExtendNone, false);
            uint16_t extend = kExtendFromActive;
            // A span equal to the last column index is possible only from column 0, so the range
            // covers whole rows; the next test does the same for whole columns. A range such as
            // B2:C3 adds neither flag.
            if (lastColumn - firstColumn == kLastColumn) extend |= kExtendRows;
            if (lastRow - firstRow == kLastRow) extend |= kExtendColumns;
            g_app.SetSelection(PackCell(firstColumn, firstRow), PackCell(lastColumn, lastRow), &Active()->selection,
                               extend, true);
            break;
        }
        case kSetNumber:
        case kRecordSet: {
            double number = 0;
            PopNumber(number);
            const int32_t row = PopInt(), column = PopInt();
            // Without a recorder kRecordSet acts just like kSetNumber. A redo that runs after the
            // recorder is detached therefore changes the cell and records nothing.
            if (index == kRecordSet && g_undoRecorder) {
                // What the reference adjustment does for a formula it rewrites.
                const CellValue* old = Active()->GetValuePtr(column, row);
                g_undoRecorder->EmitSmallInt(static_cast<uint16_t>(column));
                g_undoRecorder->EmitSmallInt(static_cast<uint16_t>(row));
                // The old number is read before SetCell below replaces it. An empty cell is
                // recorded as 0, so undoing writes a 0 rather than emptying the cell.
                g_undoRecorder->EmitNumber(old ? old->GetDouble() : 0);
                // EmitToken takes a pointer to the operand bytes, so the action needs a variable
                // of exactly two bytes.
                const uint16_t action = kSetNumber;
                g_undoRecorder->EmitToken(kOpRunTask, &action, 2);
            }
            Cell cell;
            cell.value.SetNumber(number);
            Active()->SetCell(column, row, cell);
            break;
        }
        case kSetText: {
            int32_t text = -1;
            PopString(text);
            const int32_t row = PopInt(), column = PopInt();
            Cell cell;
            // The cell gets the index into the string pool, not a copy of the text. The cell and
            // the stream that pushed the text can thus share one slot, which the string counts
            // below rely on.
            cell.value.SetStringIndex(text);
            Active()->SetCell(column, row, cell);
            break;
        }
        case kLog:
            // Braces evaluate their items in order, so the tag is popped before the lock is read.
            g_log.push_back({PopInt(), g_app.updateLock});
            break;
        case kFailMemory:
            SetAllocationFailure(0);
            break;
    }
}

// --- Streams ---------------------------------------------------------------------

class Stream {
public:
    Stream& Select(int sheet, const CellRange& range) {
        b_.EmitSmallInt(static_cast<uint16_t>(sheet));
        // kSelect pops last row, first row, last column, first column, so the range has to be
        // pushed with its columns before its rows and the sheet below them.
        b_.EmitRange(range);
        return Action(kSelect);
    }
    Stream& SetNumber(int column, int row, double number) {
        b_.EmitSmallInt(static_cast<uint16_t>(column));
        b_.EmitSmallInt(static_cast<uint16_t>(row));
        b_.EmitNumber(number);
        return Action(kSetNumber);
    }
    Stream& RecordSet(int column, int row, double number) {
        b_.EmitSmallInt(static_cast<uint16_t>(column));
        b_.EmitSmallInt(static_cast<uint16_t>(row));
        b_.EmitNumber(number);
        return Action(kRecordSet);
    }
    Stream& SetText(int column, int row, const wchar_t* text) {
        b_.EmitSmallInt(static_cast<uint16_t>(column));
        b_.EmitSmallInt(static_cast<uint16_t>(row));
        b_.EmitString(text);
        return Action(kSetText);
    }
    Stream& Log(int tag) {
        b_.EmitSmallInt(static_cast<uint16_t>(tag));
        return Action(kLog);
    }
    // Returning the stream lets calls be chained, so a test can spell out a whole command in one
    // expression.
    Stream& Action(uint16_t action) {
        b_.EmitToken(kOpRunTask, &action, 2);
        return *this;
    }
    // The finished block is separate from the builder and outlives the temporary Stream. Once
    // passed to Push it belongs to the history, even if Push refuses the entry.
    ByteCode* Finish() { return b_.Finish(); }

private:
    ByteCodeBuilder b_;
};

CellRange Range(int firstColumn, int firstRow, int lastColumn, int lastRow) {
    return CellRange{static_cast<uint16_t>(firstRow), static_cast<int16_t>(firstColumn),
                     static_cast<uint16_t>(lastRow), static_cast<int16_t>(lastColumn)};
}
const CellRange kA1 = Range(0, 0, 0, 0);

// Counts occupied slots, not references: a text held by both a cell and a stream counts once.
int32_t UsedStrings() {
    int32_t used = 0;
    for (int32_t i = 0; i < g_stringPool->SlotCount(); ++i)
        if (g_stringPool->IsUsed(i)) ++used;
    return used;
}

std::wstring UndoLabel() {
    wchar_t label[kUndoLabelCapacity];
    MakeUndoMenuLabel(g_app.undoHistory, label, kUndoLabelCapacity);
    return label;
}

std::wstring RedoLabel() {
    wchar_t label[kUndoLabelCapacity];
    MakeRedoMenuLabel(g_app.undoHistory, label, kUndoLabelCapacity);
    return label;
}

std::wstring Typing(const wchar_t* cell) {
    wchar_t text[kUndoDescriptionCapacity];
    LoadUndoDescription(kUndoTyping, cell, text);
    return text;
}

class UndoHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        savedHooks_ = g_interpreterHooks;
        // Only the task hook is replaced; the others keep working, so real actions behind Call
        // tokens still run in these streams.
        g_interpreterHooks.runTask = RunTestAction;
        g_log.clear();
        g_app.updateLock = 0;
        g_app.pointing = 0;
        g_app.cellArea = RECT{26, 14, 240, 300};
        book_ = new Workbook;
        ASSERT_TRUE(book_->InitNew(3));
        // Starts from an unmodified document, so a set flag later can only come from the history's
        // own work.
        book_->SetModified(false);
        // Taken once the workbook exists, so that later counts show just the texts the test added.
        baselineStrings_ = UsedStrings();
    }
    void TearDown() override {
        // Allocation must work again before anything else is taken down. The recorder pointer may
        // still name a test's local builder, so it is dropped next, and the history is emptied
        // while the workbook still exists.
        SetAllocationFailure(-1);
        g_undoRecorder = nullptr;
        g_app.undoHistory.Clear();
        delete book_;
        g_interpreterHooks = savedHooks_;
        ClearError();
    }

    UndoHistory& History() { return g_app.undoHistory; }
    // -1 means no number in the cell, which keeps an empty cell apart from one where an undo wrote
    // 0.
    double Number(int sheet, int column, int row) {
        const CellValue* value = book_->sheets[sheet]->GetValuePtr(column, row);
        return value && value->IsNumeric() ? value->GetDouble() : -1;
    }
    std::wstring Text(int column, int row) {
        const CellValue* value = Active()->GetValuePtr(column, row);
        if (!value || value->type != kValueString) return L"<none>";
        return static_cast<const wchar_t*>(g_stringPool->Get(value->GetInt()));
    }
    // One typed number as a command: A1 = number, undone to `before`.
    void PushNumber(double number, double before) {
        History().Push(Stream().Select(0, kA1).SetNumber(0, 0, number).Finish(),
                       Stream().Select(0, kA1).SetNumber(0, 0, before).Finish(), Typing(L"A1").c_str(), true);
    }

    Workbook* book_ = nullptr;
    InterpreterHooks savedHooks_{};
    int32_t baselineStrings_ = 0;
};

// --- Recording and running ------------------------------------------------------------

TEST_F(UndoHistoryTest, PushRunsTheDoStreamAndRecordsOneEntry) {
    PushNumber(5, 0);
    EXPECT_EQ(Number(0, 0, 0), 5);
    EXPECT_EQ(History().entries.GetSize(), 1);
    // top counts the entries that are done: Undo runs entries[top - 1] and lowers it, Redo runs
    // entries[top] and raises it. With one entry and top 1 there is something to undo and nothing
    // to redo.
    EXPECT_EQ(History().top, 1);
    EXPECT_TRUE(History().CanUndo());
    EXPECT_FALSE(History().CanRedo());
    EXPECT_EQ(book_->modified, 1);
    EXPECT_FALSE(ErrorPending());
}

TEST_F(UndoHistoryTest, UndoRunsTheUndoStreamAndRedoTheSameDoStreamAgain) {
    PushNumber(5, 0);
    PushNumber(6, 5);
    History().Undo();
    EXPECT_EQ(Number(0, 0, 0), 5);
    EXPECT_EQ(History().top, 1);
    History().Undo();
    EXPECT_EQ(Number(0, 0, 0), 0);
    EXPECT_EQ(History().top, 0);
    History().Redo();
    EXPECT_EQ(Number(0, 0, 0), 5);
    History().Redo();
    EXPECT_EQ(Number(0, 0, 0), 6);
    EXPECT_EQ(History().top, 2);
    // Back and forth replays the same blocks; nothing is re-recorded.
    const ByteCode* doCode = History().entries[1].doCode;
    History().Undo();
    History().Redo();
    EXPECT_EQ(History().entries[1].doCode, doCode);
    EXPECT_EQ(History().entries.GetSize(), 2);
}

TEST_F(UndoHistoryTest, UndoAndRedoMarkTheDocumentModified) {
    PushNumber(5, 0);
    // The flag is cleared before each step because the push, and then the undo, has already set
    // it.
    book_->SetModified(false);
    History().Undo();
    EXPECT_EQ(book_->modified, 1);
    book_->SetModified(false);
    History().Redo();
    EXPECT_EQ(book_->modified, 1);
}

TEST_F(UndoHistoryTest, UndoThenRedoRestoresDocumentAndSelection) {
    // On Sheet2 the user selected B2:C3 and typed 5 into B2 over a 7.
    Cell seven;
    seven.value.SetNumber(7);
    book_->sheets[1]->SetCell(1, 1, seven);
    const CellRange b2c3 = Range(1, 1, 2, 2);
    History().Push(Stream().Select(1, b2c3).SetNumber(1, 1, 5).Finish(),
                   Stream().Select(1, b2c3).SetNumber(1, 1, 7).Finish(), Typing(L"B2").c_str(), true);
    // The selection as the do stream left it, which the redo has to bring back exactly.
    const SheetSelection after = book_->sheets[1]->selection;

    // Then went elsewhere.
    g_app.ActivateSheet(0);
    // Both sheet and active cell differ from those of the command, so the undo stream has to bring
    // back the sheet as well as the range. The redo below starts from a third sheet for the same
    // reason.
    g_app.MoveActiveCell(4, 9, kExtendNone, false);

    History().Undo();
    EXPECT_EQ(Active(), book_->sheets[1]);
    EXPECT_EQ(Number(1, 1, 1), 7);
    EXPECT_TRUE(Active()->selection.range.Equals(b2c3));

    g_app.ActivateSheet(2);
    History().Redo();
    ASSERT_EQ(Active(), book_->sheets[1]);
    EXPECT_EQ(Number(1, 1, 1), 5);
    const SheetSelection& now = Active()->selection;
    EXPECT_TRUE(now.range.Equals(after.range));
    EXPECT_EQ(now.activeRow, after.activeRow);
    EXPECT_EQ(now.activeColumn, after.activeColumn);
    // The active cell is B2, the first corner of the range, in zero-based numbers.
    EXPECT_EQ(now.activeRow, 1);
    EXPECT_EQ(now.activeColumn, 1);
}

TEST_F(UndoHistoryTest, ElevenEntriesKeepTheTenMostRecent) {
    // Command i writes i and its undo writes i - 1. The eleventh push drops the first entry, so
    // ten undos end with the second command's undo, which writes 1; the 0 before it is out of
    // reach.
    for (int i = 1; i <= 11; ++i) PushNumber(i, i - 1);
    EXPECT_EQ(History().entries.GetSize(), kUndoHistoryLimit);
    EXPECT_EQ(History().top, kUndoHistoryLimit);
    for (int i = 0; i < 10; ++i) History().Undo();
    // The state after the first command: its own entry fell off the front.
    EXPECT_EQ(Number(0, 0, 0), 1);
    EXPECT_FALSE(History().CanUndo());
    History().Undo();
    EXPECT_EQ(Number(0, 0, 0), 1);
    EXPECT_EQ(History().top, 0);
}

TEST_F(UndoHistoryTest, EntriesThatFallOffOrAreClearedGiveBackTheirStrings) {
    for (int i = 1; i <= 11; ++i) {
        const std::wstring now = L"v" + std::to_wstring(i);
        const std::wstring before = L"v" + std::to_wstring(i - 1);
        History().Push(Stream().Select(0, kA1).SetText(0, 0, now.c_str()).Finish(),
                       Stream().Select(0, kA1).SetText(0, 0, before.c_str()).Finish(), nullptr, true);
    }
    EXPECT_EQ(Text(0, 0), L"v11");
    // One text in each stream of the ten entries left; the cell shares the
    // text of the last do stream.
    EXPECT_EQ(UsedStrings(), baselineStrings_ + 2 * kUndoHistoryLimit);
    History().Undo();
    EXPECT_EQ(Text(0, 0), L"v10");
    History().Clear();
    // The cell now shares v10 with the last undo stream. Clearing frees the streams' references,
    // but the cell's own reference keeps that one slot in use.
    EXPECT_EQ(UsedStrings(), baselineStrings_ + 1);
    EXPECT_EQ(History().entries.GetSize(), 0);
    // Clear gives back the array's storage too, not just the entries in it.
    EXPECT_EQ(History().entries.GetCapacity(), 0);
}

TEST_F(UndoHistoryTest, ANewEntryAfterUndoDropsTheRedoTail) {
    for (int i = 1; i <= 4; ++i) PushNumber(i, i - 1);
    History().Undo();
    History().Undo();
    EXPECT_EQ(Number(0, 0, 0), 2);
    History().Push(Stream().SetText(1, 0, L"new").Finish(), Stream().SetText(1, 0, L"old").Finish(), nullptr, true);
    // Two of the four entries were undone, so the push cuts the list to 2 and adds one. Had the
    // tail been kept, there would be 5 entries and Redo below could write 3 into A1.
    EXPECT_EQ(History().entries.GetSize(), 3);
    EXPECT_EQ(History().top, 3);
    EXPECT_FALSE(History().CanRedo());
    History().Redo();
    EXPECT_EQ(Number(0, 0, 0), 2);
    EXPECT_EQ(History().top, 3);
    History().Undo();
    EXPECT_EQ(Text(1, 0), L"old");
    History().Undo();
    EXPECT_EQ(Number(0, 0, 0), 1);
}

TEST_F(UndoHistoryTest, PushWithoutExecuteRecordsButDoesNotRun) {
    // Paste changes the cells itself and only records.
    History().Push(Stream().SetNumber(0, 0, 5).Finish(), Stream().SetNumber(0, 0, 0).Finish(), nullptr, false);
    // Still no number in the cell: the do stream was stored but not run. The document is
    // nevertheless marked modified and a full repaint requested, since the caller has made the
    // change.
    EXPECT_EQ(Number(0, 0, 0), -1);
    EXPECT_EQ(History().top, 1);
    EXPECT_EQ(book_->modified, 1);
    EXPECT_EQ(Active()->redrawFlags, kRedrawAll);
    History().Undo();
    EXPECT_EQ(Number(0, 0, 0), 0);
    // From here on the entry is like any other, and redo runs the do stream for the first time.
    History().Redo();
    EXPECT_EQ(Number(0, 0, 0), 5);
}

TEST_F(UndoHistoryTest, AMissingStreamRecordsAndRunsNothingAndFreesTheOther) {
    struct Case {
        bool doMissing;
    };
    for (Case c : {Case{true}, Case{false}}) {
        SCOPED_TRACE(c.doMissing ? "no do stream" : "no undo stream");
        ByteCode* present = Stream().SetText(0, 0, L"present").Finish();
        // The stream holds one pool slot while it lives, so a return to the baseline after Push
        // proves that the block was freed. The test itself must not free it.
        EXPECT_EQ(UsedStrings(), baselineStrings_ + 1);
        if (c.doMissing)
            History().Push(nullptr, present, L"Clear", true);
        else
            History().Push(present, nullptr, L"Clear", true);
        EXPECT_EQ(UsedStrings(), baselineStrings_);
        EXPECT_EQ(History().entries.GetSize(), 0);
        EXPECT_EQ(Text(0, 0), L"<none>");
        EXPECT_EQ(book_->modified, 0);
        // The refusal must not leave the view locked, or later drawing would stay held back.
        EXPECT_EQ(g_app.updateLock, 0);
    }
}

TEST_F(UndoHistoryTest, UndoAndRedoWithNothingToDoChangeNothing) {
    History().Undo();
    History().Redo();
    EXPECT_EQ(book_->modified, 0);
    EXPECT_EQ(Active()->redrawFlags, 0);
    PushNumber(5, 0);
    book_->SetModified(false);
    // Here an entry exists but is already done, so Redo has nothing to run, and unlike a real redo
    // it must not set the modified flag.
    History().Redo();
    EXPECT_EQ(book_->modified, 0);
    EXPECT_EQ(History().top, 1);
    EXPECT_FALSE(ErrorPending());
}

// --- The view during a run -----------------------------------------------------------

TEST_F(UndoHistoryTest, EveryRunHoldsTheViewLockAndEndsInAFullRepaint) {
    History().Push(Stream().Log(1).Select(0, Range(3, 3, 4, 4)).Log(2).Finish(), Stream().Log(3).Finish(), nullptr,
                   true);
    History().Undo();
    History().Redo();
    // The push logs tags 1 and 2, the undo 3, and the redo 1 and 2 again. The Select between the
    // first two checks that changing the selection does not release the lock midway.
    ASSERT_EQ(g_log.size(), 5u);
    for (const LogLine& line : g_log) EXPECT_EQ(line.lock, 1) << "tag " << line.tag;
    EXPECT_EQ(g_log[2].tag, 3);
    EXPECT_EQ(g_app.updateLock, 0);
    // The selection's own redraw request gave way to the full repaint.
    EXPECT_EQ(Active()->redrawFlags, kRedrawAll);
}

TEST_F(UndoHistoryTest, AnOuterLockKeepsTheHistoryFromRefreshing) {
    g_app.BeginViewUpdate();
    PushNumber(5, 0);
    // Push takes and releases its own lock inside the outer one, so the count returns to 1, not 0,
    // and only the outer EndViewUpdate brings it to 0.
    EXPECT_EQ(g_app.updateLock, 1);
    History().Undo();
    EXPECT_EQ(g_app.updateLock, 1);
    g_app.EndViewUpdate();
    EXPECT_EQ(g_app.updateLock, 0);
}

// --- The recorded undo stream --------------------------------------------------------

TEST_F(UndoHistoryTest, ARecordedUndoStreamIsWhatTheRunRecordedClosedByRecalculation) {
    Cell three;
    three.value.SetNumber(3);
    Active()->SetCell(2, 4, three);  // C5
    ByteCodeBuilder recorder;
    // The part of the inverse known in advance.
    recorder.EmitSmallInt(0);
    recorder.EmitRange(Range(2, 4, 2, 4));
    const uint16_t select = kSelect;
    recorder.EmitToken(kOpRunTask, &select, 2);
    g_undoRecorder = &recorder;
    // UndoFromRecorder() is a marker, not a stream. Push runs the do stream first, which fills the
    // recorder, and then closes the recording as the entry's undo stream.
    History().Push(Stream().RecordSet(2, 4, 9).Finish(), UndoFromRecorder(), L"Insert", true);
    // Detached before the undo and redo below, so that they do not record into a closed stream.
    // The entry has its own block, so the buffer can be freed as well.
    g_undoRecorder = nullptr;
    recorder.FreeBuffer();

    EXPECT_EQ(Number(0, 2, 4), 9);
    ASSERT_EQ(History().top, 1);
    const ByteCode* undo = History().entries[0].undoCode;
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(undo, UndoFromRecorder());
    // ... RunTask kSetNumber, Call 228 with no arguments, End.
    const uint8_t* tail = undo->Tokens() + undo->length - 8;
    EXPECT_EQ(tail[0], kOpRunTask);
    EXPECT_EQ(tail[1], kSetNumber);
    EXPECT_EQ(tail[3], kOpCall);
    EXPECT_EQ(tail[4] | tail[5] << 8, kActRecalculate);
    EXPECT_EQ(tail[6], 0);
    EXPECT_EQ(tail[7], kOpEnd);

    g_app.MoveActiveCell(0, 0, kExtendNone, false);
    History().Undo();
    EXPECT_EQ(Number(0, 2, 4), 3);
    // Row 4 and column 2 are C5. The active cell was moved to A1 before the undo, so the part
    // recorded in advance must have selected it.
    EXPECT_EQ(Active()->selection.activeRow, 4);
    EXPECT_EQ(Active()->selection.activeColumn, 2);
    History().Redo();
    EXPECT_EQ(Number(0, 2, 4), 9);
}

TEST_F(UndoHistoryTest, ARecordedUndoStreamThatCannotBeFinishedDropsTheEntry) {
    PushNumber(1, 0);
    ByteCodeBuilder recorder;
    recorder.EmitSmallInt(0);
    g_undoRecorder = &recorder;
    // The do stream records, then memory runs out before the stream is closed.
    History().Push(Stream().SetText(0, 1, L"kept").RecordSet(1, 1, 8).Action(kFailMemory).Finish(),
                   UndoFromRecorder(), L"Delete", true);
    // Allocation is restored before the checks, which also call program code; the pending error
    // survives until ClearError.
    SetAllocationFailure(-1);
    g_undoRecorder = nullptr;
    recorder.FreeBuffer();

    EXPECT_TRUE(OutOfMemoryPending());
    ClearError();
    // The change happened; only the earlier entry is left, with nothing to redo.
    EXPECT_EQ(Number(0, 1, 1), 8);
    EXPECT_EQ(History().entries.GetSize(), 1);
    EXPECT_EQ(History().top, 1);
    EXPECT_EQ(History().GetUndoDescription(), Typing(L"A1"));
    // No description to redo means that the dropped entry is gone from the list and not merely
    // placed beyond top.
    EXPECT_EQ(History().GetRedoDescription(), nullptr);
    // The dropped do stream gave its text back: only the cell holds it.
    EXPECT_EQ(UsedStrings(), baselineStrings_ + 1);
    const CellValue* kept = Active()->GetValuePtr(0, 1);
    ASSERT_TRUE(kept && kept->type == kValueString);
    EXPECT_EQ(g_stringPool->RefCount(kept->GetInt()), 1);
    // This undo runs the earlier entry: A1 returns to 0, while the 8 in B2 stays, since no entry
    // covers it any more.
    History().Undo();
    EXPECT_EQ(Number(0, 0, 0), 0);
    EXPECT_EQ(Number(0, 1, 1), 8);
}

TEST_F(UndoHistoryTest, ARecordedUndoStreamWithoutRecorderDropsTheEntry) {
    // The marker is passed with no recorder set. The do stream still runs and its change stays,
    // but with no way back no entry is kept.
    History().Push(Stream().SetNumber(0, 0, 4).Finish(), UndoFromRecorder(), L"Paste", true);
    EXPECT_EQ(Number(0, 0, 0), 4);
    EXPECT_EQ(History().entries.GetSize(), 0);
    EXPECT_EQ(History().top, 0);
}

// --- Out of memory -------------------------------------------------------------------

TEST_F(UndoHistoryTest, AHistoryThatCannotGrowFreesBothStreamsAndRunsNothing) {
    for (int i = 1; i <= 5; ++i) PushNumber(i, i - 1);
    // The array must be exactly full, so that the next push has to grow it.
    ASSERT_EQ(History().entries.GetCapacity(), 5);
    ByteCode* doCode = Stream().SetText(0, 0, L"do").Finish();
    ByteCode* undoCode = Stream().SetText(0, 0, L"undo").Finish();
    // One allocation succeeds and the next fails: the description is copied, then growing the
    // array fails. Both streams are built beforehand so that they do not use up the count.
    SetAllocationFailure(1);  // the description copy, not the array
    History().Push(doCode, undoCode, L"Clear", true);
    SetAllocationFailure(-1);
    EXPECT_TRUE(OutOfMemoryPending());
    ClearError();
    // The room is secured before the do stream runs, so a failure here leaves the cell at 5,
    // unlike a recording that fails after the run.
    EXPECT_EQ(Number(0, 0, 0), 5);
    EXPECT_EQ(UsedStrings(), baselineStrings_);
    EXPECT_EQ(History().entries.GetSize(), 5);
    EXPECT_EQ(History().top, 5);
    EXPECT_EQ(g_app.updateLock, 0);
    History().Undo();
    EXPECT_EQ(Number(0, 0, 0), 4);
}

TEST_F(UndoHistoryTest, ADescriptionThatCannotBeCopiedIsNotKept) {
    PushNumber(1, 0);
    History().Undo();  // room in the array for the next entry
    ByteCode* doCode = Stream().SetNumber(0, 0, 2).Finish();
    ByteCode* undoCode = Stream().SetNumber(0, 0, 0).Finish();
    // The very next allocation fails. The undone entry left space in the array and nothing is
    // executed, so the description copy is what it hits.
    SetAllocationFailure(0);
    History().Push(doCode, undoCode, L"Sort", false);
    SetAllocationFailure(-1);
    // A lost description is not treated as an error: the entry is kept and can be undone, and the
    // menu shows the bare verb.
    EXPECT_FALSE(ErrorPending());
    EXPECT_EQ(History().top, 1);
    EXPECT_EQ(History().GetUndoDescription(), nullptr);
    EXPECT_EQ(UndoLabel(), L"Undo ");
}

// --- Descriptions and labels ---------------------------------------------------------

TEST_F(UndoHistoryTest, EveryDescriptionComesFromTheStringTable) {
    struct Case {
        int id;
        const wchar_t* text;
    };
    const Case cases[] = {
        {kUndoFormatCells, L"Format Cells"}, {kUndoRowHeight, L"Row Height"},   {kUndoColumnWidth, L"Column Width"},
        {kUndoBold, L"Bold"},                {kUndoItalic, L"Italic"},          {kUndoUnderline, L"Underline"},
        {kUndoSort, L"Sort"},                {kUndoFillRight, L"Fill Right"},   {kUndoFillDown, L"Fill Down"},
        {kUndoClear, L"Clear"},              {kUndoDelete, L"Delete"},          {kUndoInsert, L"Insert"},
        {kUndoFillSeries, L"Fill Series"},   {kUndoCut, L"Cut"},                {kUndoPaste, L"Paste"},
        {kUndoAlignment, L"Alignment"},      {kUndoAutoOutline, L"Auto Outline"}, {kUndoClearOutline, L"Clear Outline"},
        {kUndoShowDetail, L"Show Detail"},   {kUndoHideDetail, L"Hide Detail"}, {kUndoShowLevels, L"Show Levels"},
        {kUndoGroup, L"Group"},              {kUndoUngroup, L"Ungroup"},        {kUndoGoalSeek, L"Goal Seek"},
        {kUndoValidation, L"Validation"},    {kUndoTyping, L"Typing in %s"},
    };
    for (const Case& c : cases) {
        wchar_t text[kUndoDescriptionCapacity];
        // The return value is the length of the text. Without a cell name the typing entry keeps
        // its %s unfilled.
        EXPECT_EQ(LoadUndoDescription(c.id, nullptr, text), static_cast<int>(wcslen(c.text))) << c.id;
        EXPECT_EQ(std::wstring(text), c.text) << c.id;
    }
}

TEST_F(UndoHistoryTest, TypingFillsInTheCellNameWithinFiftyCharacters) {
    EXPECT_EQ(Typing(L"A1"), L"Typing in A1");
    EXPECT_EQ(Typing(L"IV65536"), L"Typing in IV65536");
    const std::wstring longName(80, L'x');
    const std::wstring cut = Typing(longName.c_str());
    // The result is cut to the buffer less its terminator. The ten characters of "Typing in "
    // survive, so the cell name is what loses its end.
    EXPECT_EQ(cut.size(), static_cast<size_t>(kUndoDescriptionCapacity - 1));
    EXPECT_EQ(cut.substr(0, 10), L"Typing in ");
}

TEST_F(UndoHistoryTest, MenuLabelsFollowTheEntryUndoOrRedoWouldRun) {
    EXPECT_EQ(UndoLabel(), L"Undo ");
    EXPECT_EQ(RedoLabel(), L"Redo ");
    PushNumber(5, 0);
    EXPECT_EQ(UndoLabel(), L"Undo Typing in A1");
    EXPECT_EQ(RedoLabel(), L"Redo ");
    History().Undo();
    EXPECT_EQ(UndoLabel(), L"Undo ");
    EXPECT_EQ(RedoLabel(), L"Redo Typing in A1");
    History().Redo();
    History().Push(Stream().SetNumber(0, 0, 1).Finish(), Stream().SetNumber(0, 0, 5).Finish(), L"Fill Down", true);
    // The second entry is undone, so the two labels name different entries: undo the first, redo
    // the second.
    History().Undo();
    EXPECT_EQ(UndoLabel(), L"Undo Typing in A1");
    EXPECT_EQ(RedoLabel(), L"Redo Fill Down");
    // PushNumber's description text is gone by now: the entry keeps a copy.
    // A label is cut to its buffer.
    wchar_t shortLabel[8];
    MakeRedoMenuLabel(History(), shortLabel, 8);
    // Eight wide characters hold seven and the terminator, which leaves two letters of the
    // description.
    EXPECT_EQ(std::wstring(shortLabel), L"Redo Fi");
}

TEST_F(UndoHistoryTest, ClearingTheHistoryDisablesBothItems) {
    PushNumber(1, 0);
    PushNumber(2, 1);
    // One entry is done and one undone at this point, so Clear has to disable both directions at
    // once.
    History().Undo();
    History().Clear();
    EXPECT_FALSE(History().CanUndo());
    EXPECT_FALSE(History().CanRedo());
    EXPECT_EQ(UndoLabel(), L"Undo ");
    EXPECT_EQ(RedoLabel(), L"Redo ");
    History().Undo();
    // The undo after Clear has nothing to run, so A1 keeps the 1 that the earlier undo wrote.
    EXPECT_EQ(Number(0, 0, 0), 1);
}

TEST_F(UndoHistoryTest, ANewFloorStartsWithAnEmptyHistory) {
    PushNumber(1, 0);
    // The workbook goes first, since ResetProgramState is otherwise called in SetUp before one is
    // made. The history lives in g_app, not in the workbook, so it is the reset that must empty
    // it.
    delete book_;
    book_ = nullptr;
    ResetProgramState();
    EXPECT_EQ(History().entries.GetSize(), 0);
    EXPECT_EQ(History().top, 0);
    book_ = new Workbook;
    ASSERT_TRUE(book_->InitNew(1));
}

}  // namespace
