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

// Turns `size` bytes of tokens of a formula at `position` into a new byte-code
// block in the private heap; null when they cannot be converted (the caller
// then stores the #N/A formula). Every operand is read within `size`.
ByteCode* PtgsToByteCode(CellPosition position, const uint8_t* tokens, uint32_t size, int32_t mode);

// Writes the tokens of `code` (a formula at column, row) into `tokens`, at
// most `capacity` bytes, and their size into `tokenSize`; false when the
// formula cannot be expressed or does not fit. With `referenceClass` a
// formula that is one operand gets that operand in the reference class (names
// and validation formulas).
bool ByteCodeToPtgs(int32_t column, int32_t row, const ByteCode* code, uint16_t* tokenSize, uint8_t* tokens,
                    uint32_t capacity, int32_t mode, bool referenceClass);

// The operand size of the token `code` whose operand starts at `operand`
// (`available` bytes of it readable); error 35 and 1 for an invalid code.
int32_t PtgSize(uint8_t code, const uint8_t* operand, uint32_t available, int32_t mode);
