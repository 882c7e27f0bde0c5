// Conversion between the parsed-expression tokens of the Excel and Pocket
// Excel formats and the program's byte code, in one of three modes.
#pragma once
#include <cstdint>

#include "model/cell_ref.h"

struct ByteCode;

enum BiffMode : int32_t {
    kBiffModePocket = 5,  // Pocket Excel
    kBiffMode5 = 6,       // Excel 95
    kBiffMode8 = 7,       // Excel 97
};

// --- The function map ---------------------------------------------------------------

// Excel's function numbers 0..367, each linked to a built-in entry or marked
// unsupported.
constexpr int32_t kBiffFunctionCount = 368;
constexpr uint16_t kBiffUnsupported = 0xFFDC;

// Argument classes of a function's arguments when written.
enum BiffArgumentClass : uint8_t {
    kBiffClassValue = 0,
    kBiffClassReference = 1,
    kBiffClassArray = 2,
};

#pragma pack(push, 1)
struct BiffFunctionRow {
    uint16_t internal;   // BuiltinFunction entry, or kBiffUnsupported
    uint8_t minArgs;     // equal to maxArgs: written with the fixed-argument token
    uint8_t maxArgs;
    uint8_t classes[3];  // argument 1, argument 2, arguments 3 and beyond
    const char* name;    // Excel's name; null for the numbers that have none
};
#pragma pack(pop)

extern const BiffFunctionRow kBiffFunctionMap[kBiffFunctionCount];

// --- Reading -------------------------------------------------------------------------

// What an Excel reader shares with the conversion while it reads one file.
struct BiffReadState {
    // File position of the task sheet "#VelmoData#", -1 when there is none: a
    // 3-D reference to a sheet after it is lowered by one.
    int32_t internalSheet = -1;
    // Set to 1 by a formula whose attribute token carries the volatile bit,
    // or that calls Rand, Now or Today.
    int32_t isVolatile = 0;
    // The file's NAME records in order -> DefinedNameTable indexes (-1: a name
    // that was not kept). Without a map, a name number below `nameCount` is
    // the table index itself (`nameCount` 0: the workbook's defined names).
    const int32_t* nameMap = nullptr;
    int32_t nameCount = 0;
};

// Turns `size` bytes of tokens of a formula at `position` into a new byte-code
// block in the private heap; null when they cannot be converted (the caller
// then stores the #N/A formula). Every operand is read within `size`; the
// block has passed VerifyByteCode. 3-D references of BIFF8 go through the
// open workbook's ExternSheetTable. No error stays pending, except error 15
// when memory ran out.
ByteCode* PtgsToByteCode(CellPosition position, const uint8_t* tokens, uint32_t size, int32_t mode,
                         BiffReadState* state = nullptr);

// --- Writing -------------------------------------------------------------------------

// Writes the tokens of `code` (a formula at column, row) into `tokens`, at
// most `capacity` bytes, and their size into `tokenSize`; false when the
// formula cannot be expressed or does not fit. With `referenceClass` a
// formula that is one operand gets that operand in the reference class (names
// and validation formulas). 3-D references of BIFF8 take their XTI index
// from the open workbook's ExternSheetTable, where the writer entered them.
bool ByteCodeToPtgs(int32_t column, int32_t row, const ByteCode* code, uint16_t* tokenSize, uint8_t* tokens,
                    uint32_t capacity, int32_t mode, bool referenceClass);

// --- Stepping over tokens ----------------------------------------------------------

// The operand size of the token `code` whose operand starts at `operand`
// (`available` bytes of it readable); error 35 and 1 for an invalid code. A
// variable size whose count lies beyond `available` comes out larger than
// `available`, so that a caller checking the size stops there.
int32_t PtgSize(uint8_t code, const uint8_t* operand, uint32_t available, int32_t mode);

// The token code with its class folded onto the base code (0x00..0x3F).
inline uint8_t FoldPtgClass(uint8_t code) {
    if (code & 0x40) code |= 0x20;
    return static_cast<uint8_t>(code & 0x3F);
}

// Puts a converted block into the FormulaPool with one reference and frees
// the block (the pool holds the copy and its references). The pool index, or
// -1 with error 15 when memory runs out; the block is freed either way.
int32_t AddConvertedFormula(ByteCode* code);
