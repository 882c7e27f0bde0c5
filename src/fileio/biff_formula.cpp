// Token conversion: not built yet; every conversion fails, so readers store
// the #N/A formula.
#include "fileio/biff_formula.h"

#include "formula/bytecode.h"

ByteCode* PtgsToByteCode(CellPosition, const uint8_t*, uint32_t, int32_t) { return nullptr; }

bool ByteCodeToPtgs(int32_t, int32_t, const ByteCode*, uint16_t* tokenSize, uint8_t*, uint32_t, int32_t, bool) {
    if (tokenSize) *tokenSize = 0;
    return false;
}

int32_t PtgSize(uint8_t, const uint8_t*, uint32_t, int32_t) { return 1; }
