// ByteCode: the one compiled form of everything the program evaluates or
// replays (cell formulas, defined names, tasks, undo and redo streams).
//
// Block layout (private heap; cell formulas live in the FormulaPool):
//   u32 length   token bytes that follow, the closing End byte included
//   tokens       Opcode byte + operand of a size fixed by the opcode, packed
//                without alignment, multi-byte operands little-endian
//   End          one 0 byte
//
// The walkers below assume a well-formed block, but every one of them stays
// inside the block even when it is not. Byte code that comes from outside the
// running program (files, the clipboard) must pass VerifyByteCode before it is
// run or walked.
#pragma once
#include <cstddef>
#include <cstdint>

#include "formula/builtin_ids.h"
#include "model/error_state.h"

enum Opcode : uint8_t {
    kOpEnd = 0,           // end of the block, or return from a defined name
    kOpNumber = 1,        // double
    kOpCall = 2,          // u16 built-in entry id, u8 argument count
    kOpConstant = 3,      // a whole CellValue
    kOpSmallInt = 4,      // u16, pushed zero-extended
    kOpAdd = 5,
    kOpSub = 6,
    kOpMul = 7,
    kOpDiv = 8,
    kOpPlus = 9,
    kOpNegate = 10,
    kOpString = 11,       // u32 StringPool index; the token holds one reference
    kOpCellRef = 12,      // CellRef with CellRefFlags
    kOpInt = 13,          // i32
    kOpAreaRef = 14,      // CellRange with CellRefFlags in both column words
    kOpCellRef3D = 15,    // kind 8, book, first sheet, last sheet, CellRef, 4 unused
    kOpAreaRef3D = 16,    // kind 9, book, first sheet, last sheet, CellRange
    kOpEq = 17,
    kOpLt = 18,
    kOpGt = 19,
    kOpLe = 20,
    kOpGe = 21,
    kOpNe = 22,
    kOpConcat = 23,
    kOpPower = 24,
    kOpPercent = 25,
    kOpParen = 26,        // kept for the formula text only
    kOpError = 27,        // u16, low byte a CellError code
    kOpBool = 28,         // u8 0 or 1
    kOpBadRef3D = 29,     // destroyed references: push #REF!
    kOpBadArea3D = 30,
    kOpBadRef = 31,
    kOpBadArea = 32,
    kOpDate = 33,         // double SerialDateTime
    kOpJump = 34,         // i16; continues at token start + 4 + offset
    kOpJumpIfFalse = 35,  // i16; when false continues at token start + 3 + offset
    kOpName = 36,         // u16 DefinedNameTable index
    kOpPop = 37,
    kOpStoreVar = 38,     // u16 TaskVariableTable index
    kOpLoadVar = 39,      // u16 variable index
    kOpRunTask = 40,      // u16 TaskTable index
    kOpForTest = 41,      // u16 variable index, i16 offset from the token start
    kOpForNext = 42,      // u16 variable index, i16 offset from the token start
    kOpcodeCount = 43,    // 43..255 are invalid
};

// Operand size of an opcode; kInvalidOperand for 43..255.
constexpr uint8_t kInvalidOperand = 255;
uint8_t GetOperandLength(uint8_t opcode);

// Call tokens name built-in entries below kBuiltinCount; the ids that the
// byte code itself knows (If with jumps, the volatile Rand, Now and Today)
// are in formula/builtin_ids.h.

// Where a jump token lands, from its opcode, its start and its offset.
int64_t JumpTarget(uint8_t opcode, int64_t tokenStart, int16_t offset);
// The offset that makes a jump token at `tokenStart` land on `target`.
int64_t JumpOffsetFor(uint8_t opcode, int64_t tokenStart, int64_t target);

// Names and linked books get their save numbers from the workbook's tables;
// the writer passes them in. Null functions leave those tokens unchanged.
struct SaveNumbering {
    void* context = nullptr;
    int32_t (*nameSaveIndex)(void* context, uint16_t nameIndex) = nullptr;
    int32_t (*bookSaveIndex)(void* context, uint8_t book) = nullptr;
};

// The reader's maps from the numbers in a file or clipboard block to the
// indexes of the target workbook.
struct LoadIndexMaps {
    const int32_t* strings = nullptr;
    int32_t stringCount = 0;
    const int32_t* names = nullptr;
    int32_t nameCount = 0;
    const int32_t* books = nullptr;
    int32_t bookCount = 0;
};

#pragma pack(push, 1)
struct ByteCode {
    uint32_t length;  // token bytes that follow, End included

    uint8_t* Tokens() { return reinterpret_cast<uint8_t*>(this) + sizeof(uint32_t); }
    const uint8_t* Tokens() const { return reinterpret_cast<const uint8_t*>(this) + sizeof(uint32_t); }
    // Bytes of the whole block, the length word included.
    size_t TotalSize() const { return sizeof(uint32_t) + length; }

    // Releases the references that the tokens hold: the pool entry of every
    // String token and whatever a Constant's value owns (a String's pool
    // entry, a Formula's node). The block itself is not freed.
    static void ReleaseReferences(ByteCode* code);
    // Gives a copied block references of its own: every String token and
    // String Constant gains one, a Formula Constant gets a node of its own.
    static void AddReferences(ByteCode* code);
    // Releases the references and frees the block to the private heap.
    static void Free(ByteCode* code);
    // A private-heap copy of the block with references of its own; null and
    // error 15 when memory runs out.
    static ByteCode* Duplicate(const ByteCode* code);

    // Runs a task or a command stream on the active sheet (the interpreter):
    // position row 0, column 0 of the active sheet. An interactive run (a
    // task) offers the user to break it, under the task's name, when a key
    // or a tap is waiting at one of its polls. Problems reach the caller
    // through the ErrorState only. Every register of the interpreter and the
    // workbook's current task variable table are put back afterwards.
    static void Run(const ByteCode* code, bool interactive, const wchar_t* taskName);

    // String indexes (of String tokens and String Constants) become the save
    // numbers of their pool entries. With `numbering`, 3-D references to a
    // linked book (book byte not 0) get the book's save number and Name tokens
    // the name's.
    static void RenumberForSave(ByteCode* code, const SaveNumbering* numbering);
    // Undoes RenumberForSave for a block that was read: with maps, saved
    // numbers become the target's indexes; in every case each string index
    // gains one StringPool reference. `isVolatile` is set to 1 when the block
    // calls Rand, Now or Today, else 0. The block is checked first as a
    // formula (kUseFormula: files and the clipboard carry no other byte code),
    // every number inside its map or, without maps, inside the workbook's own
    // tables; a block that fails is left unchanged, error `kErrFileRead` is
    // set and the result is false.
    static bool RenumberAfterLoad(ByteCode* code, const LoadIndexMaps* maps, int32_t* isVolatile);
    // Both null, or the same length and the same bytes.
    static bool Equals(const ByteCode* a, const ByteCode* b);
    // Fixes the 3-D references into the own workbook for a deleted sheet: a
    // reference to that sheet alone becomes BadRef3D or BadArea3D (operand
    // size unchanged), a first sheet after it and a last sheet at or after it
    // move down by one.
    static void PatchForDeletedSheet(ByteCode* code, uint8_t sheet);
};
#pragma pack(pop)
static_assert(sizeof(ByteCode) == 4);

// --- Walking the tokens ------------------------------------------------------------

// Calls `visit(opcode, operand)` for every token up to the End byte. Stops at
// the first token that is invalid or does not fit before the last byte, so a
// damaged block is never read past its length.
template <typename Visit>
inline void ForEachToken(uint8_t* tokens, uint32_t length, Visit visit) {
    if (!tokens || length == 0) return;
    uint32_t offset = 0;
    while (offset < length) {
        uint8_t opcode = tokens[offset];
        if (opcode == kOpEnd) return;
        uint8_t size = GetOperandLength(opcode);
        if (size == kInvalidOperand) return;
        if (static_cast<uint64_t>(offset) + 1 + size > length - 1) return;
        visit(opcode, tokens + offset + 1);
        offset += 1u + size;
    }
}

// --- Checking byte code from outside ---------------------------------------------

// What a check found wrong first.
enum ByteCodeFault : int32_t {
    kByteCodeOk = 0,
    kFaultNoLengthWord,       // fewer than 4 bytes available
    kFaultLengthPastBuffer,   // the length runs past the bytes available
    kFaultMissingEnd,         // length 0, or the last byte is not End
    kFaultBadOpcode,          // 43..255
    kFaultTruncatedOperand,   // an operand runs into the End byte or past it
    kFaultEarlyEnd,           // an End byte before the last byte
    kFaultJumpOutside,        // a jump lands outside the block
    kFaultJumpIntoToken,      // a jump lands inside a token
    kFaultCallId,             // Call of an entry 309 or above
    kFaultCallArguments,      // argument count outside the entry's limits
    kFaultStringIndex,        // String index not -1 and not below the slot count
    kFaultNameIndex,
    kFaultVariableIndex,
    kFaultTaskIndex,
    kFaultBookIndex,          // 3-D reference to a book beyond the linked books
    kFaultConstantType,       // a Constant of a type that cannot come from outside
    kFaultOutOfMemory,        // no room for the jump check (error 15)
    kFaultNotInFormula,       // a token that only tasks and command streams hold
    kFaultJumpBackward,       // a jump in a formula that does not move forward
};

// What a block is for, which decides the tokens it may hold.
enum ByteCodeUse : uint8_t {
    // Cell formulas, defined names and validation formulas: only what the
    // compiler makes of a formula. Calls of worksheet functions (0..206) and
    // no hidden action, task function, variable, task run, Pop or for loop;
    // every jump forward (the lazily compiled If). Literals that only push a
    // value (Constant, SmallInt, Int) pass.
    kUseFormula = 0,
    // Tasks and command streams: every form.
    kUseTask = 1,
};

// The sizes of the tables that tokens index. Every count defaults to 0, so a
// caller allows only what it names.
struct ByteCodeLimits {
    ByteCodeUse use = kUseFormula;
    int32_t stringSlots = 0;     // String indexes below this, or -1 (empty text)
    int32_t nameCount = 0;       // Name tokens
    int32_t variableCount = 0;   // StoreVar, LoadVar, ForTest, ForNext
    int32_t taskCount = 0;       // RunTask
    int32_t bookLimit = 1;       // 3-D book bytes below this (0: own workbook)
    // Call limits; null uses CallArgumentsAllowed.
    bool (*callArgsOk)(uint16_t id, uint8_t argc) = nullptr;
    // The error set when the block is refused.
    ErrorCode refusalError = kErrFormulaNotSupported;
};

// Checks a whole block {u32 length, tokens, End} of which `available` bytes
// may be read. Nothing outside those bytes is read. On a refusal the limits'
// error is set (error 15 when memory for the check ran out) and, when asked,
// `faultOffset` receives the offset in the tokens where the fault lies.
ByteCodeFault VerifyByteCode(const void* block, size_t available, const ByteCodeLimits& limits,
                             uint32_t* faultOffset = nullptr);
// The same for token bytes without the length word (End included).
ByteCodeFault VerifyByteCodeTokens(const uint8_t* tokens, uint32_t length, const ByteCodeLimits& limits,
                                   uint32_t* faultOffset = nullptr);

// --- Argument limits of the built-in entries ------------------------------------
// The function table supplies the limits of its 309 entries through this hook,
// which EmitCall (minimum count) and the check of Call tokens both use. Until
// it is installed, EmitCall writes a count of 0 and a Call passes the check
// when its id is below 309.
using BuiltinArgumentLimitsFn = bool (*)(uint16_t id, uint8_t* minArgs, uint8_t* maxArgs);
void SetBuiltinArgumentLimits(BuiltinArgumentLimitsFn limits);
BuiltinArgumentLimitsFn GetBuiltinArgumentLimits();
// The default Call check: id below 309 and, when the limits are installed, the
// count inside them (an If with jumps counts without its bias of 10).
bool CallArgumentsAllowed(uint16_t id, uint8_t argc);
