// The value stack: the interpreter's operand stack and the one calling
// interface of every built-in function. Opcode handlers and function handlers
// take their arguments from it and push their result onto it through the
// operations below, which own every type coercion of the formula language and
// the dereferencing of references.
//
// The stack is a fixed array of 400 values. The top (g_evaluator.stackTop)
// starts one past the last entry and moves toward the first as values are
// pushed. Entries above the top own what they hold: a String one StringPool
// reference; references hold resolved positions (no relative flags).
//
// Coercions never fail loudly: an unsuitable value gives 0, false or -1 and
// the pending error #VALUE! (15), or the popped error's own code. The pending
// error (g_evaluator.pendingError) is a single register, so the last
// erroneous argument popped wins.
//
// The array's end is guarded: a push onto a full stack writes nothing, fails
// the run (error 22, "Formula is too complex") and is counted as a placeholder
// that later pops take back as Empty, so a failing run never writes out of
// bounds nor pops the entries of the run it is nested in.
#pragma once

struct RangeIterator;
#include <cstdint>

#include "model/cell_ref.h"
#include "model/cell_value.h"

constexpr int32_t kValueStackSize = 400;
// A run fails when more than this many entries are in use above its start.
constexpr int32_t kValueStackRunLimit = 380;
// Text buffer of values converted to text by the pops.
constexpr int32_t kValueTextCapacity = 2048;

struct ValueStack {
    CellValue entries[kValueStackSize];
};

extern ValueStack g_valueStack;

// --- Stack state -------------------------------------------------------------

// Makes every entry Empty (without releasing: on reset nothing above the top
// is live) and empties the stack.
void ResetValueStack();
// One past the last entry: the top of the empty stack.
CellValue* ValueStackEnd();
// Entries in use in the whole stack.
int32_t ValueStackDepth();
// Entries in use above a run's starting top.
int32_t ValueStackEntriesAbove(const CellValue* start);
// Whether a run that started at `start` may take its next step. False when
// more than 380 entries are in use above the start (the run fails silently),
// or when more than 380 are in use in the whole stack, which only a nested
// run started deep in the stack can reach (error 22 is set).
bool ValueStackHasRoom(const CellValue* start);
// Releases every entry above `start`, sets the top there and forgets refused
// pushes: the cut-back after a run.
void CutValueStackBackTo(CellValue* start);
// The top entry; null when the stack is empty. After a refused push it is a
// scratch Empty value.
CellValue* TopValue();

// --- Pushes --------------------------------------------------------------------

// A Number or DateTime; a value that is not finite (an infinity or NaN) is
// pushed as #NUM! instead, so that the error tests of a formula see what
// its cell would show.
void PushNumber(double value);
void PushDateTime(double value);
// Logical with the int as given (non-zero is true).
void PushBoolean(int32_t value);
void PushInteger(int32_t value);
// A new StringPool entry with a copy of the text (one reference). When memory
// runs out, error 15 and the empty string is pushed; a text longer than
// kStringLengthLimit is pushed as #VALUE!.
void PushString(const wchar_t* text);
// A String holding the index; takes over the caller's reference.
void PushStringIndex(int32_t index);
void PushError(int32_t code);
// A ReturnAddress holding the current instruction pointer.
void PushReturnAddress();
// Pushes the value as it is; the stack takes over what it owns.
void PushValue(const CellValue& value);

// --- Dereferencing ---------------------------------------------------------------

// Replaces a reference on top by the value it designates, in place: a cell
// of the current sheet, an area by implicit intersection with the current
// row or column (whole columns, whole rows; any other area #REF!), a 3-D
// reference on its one sheet. A String read gets its own reference. Finally
// a String holding cell-task markup ("#Task:") is cut before its markup.
void DereferenceTop();

// --- Pops with coercion ----------------------------------------------------------
// Each dereferences the top, converts, and removes the entry. They return the
// type of the value converted (after dereferencing). An Error value sets the
// pending error and leaves the output unwritten.

// Empty 0; Logical 1 or 0; text parsed as a cell entry (a Number result, else
// 0 and #VALUE!); Number, DateTime, Integer their value.
uint8_t PopNumber(double& out);
// As PopNumber, but a text must parse as a date or time; Logical and Integer
// give 0.
uint8_t PopDateTime(double& out);
// Empty false; a text must parse as a logical value; numbers are true when
// not 0; other types false and #VALUE!.
uint8_t PopBoolean(bool& out);
// Numbers rounded by 0.00001 away from zero, then truncated toward zero
// (held within the int32 range); texts are not parsed (0 and #VALUE!).
uint8_t PopInteger(int32_t& out);

// --- Other pops ------------------------------------------------------------------

// The value as a StringPool index that the caller releases: Empty and errors
// give -1 (an error sets the pending code); a String passes its reference on;
// any other value gives a new entry of its plain text.
void PopString(int32_t& out);
// PopString, then a private-heap copy of the text that the caller frees with
// WorkbookFree; null (error 15) when memory runs out.
void PopStringCopy(wchar_t*& out);
// The code of an Error value; anything else is released and gives 0. Sets no
// pending error.
int32_t PopErrorCode();
// Pops n entries, releasing each.
void DropValues(int32_t n);
// Sets the instruction pointer from the ReturnAddress on top and pops it. Any
// other value fails the run.
void PopReturnAddress();
// Hands the top entry over as it is (no dereference) and marks it Empty.
void PopRawValue(CellValue& out);
// Copies the top entry's 8 payload bytes and pops it without releasing.
void PopPayload(uint8_t out[8]);
// Four PopIntegers: last row, first row, last column, first column (the
// reverse of ByteCodeBuilder::EmitRange).
void PopRange(CellRange& out);
// A reference in range form (kind AreaRef3D): book 0 and the current sheet
// for plain references, the value's own book and sheets for 3-D ones; a cell
// becomes the one-cell range. Any other value is released, gives an unset
// SheetRef and the pending #REF!. Popped in every case.
void PopReference(SheetRef& out);
// PopReference, and the pending #REF! for a reference into another workbook.
void PopLocalReference(SheetRef& out);
// A reference on top starts the iterator: a CellRef or AreaRef on the current
// sheet row after row, the 3-D forms over their sheets; the reference is
// popped and the result is true. Any other value stays and gives false.
bool PopRangeIterator(RangeIterator& out);
// True when no error is pending; otherwise pushes it as an Error value,
// clears it and returns false.
bool CheckPendingError();
