#include "formula/bytecode.h"

#include "formula/builtin_table.h"

#include <cstring>

#include "formula/recalc_chain.h"
#include "model/cell_value.h"
#include "model/little_endian.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"
#include "model/workbook.h"

namespace {

constexpr uint8_t kOperandLengths[kOpcodeCount] = {
    0,   // End
    8,   // Number
    3,   // Call
    12,  // Constant
    2,   // SmallInt
    0, 0, 0, 0, 0, 0,  // Add Sub Mul Div Plus Negate
    4,   // String
    4,   // CellRef
    4,   // Int
    8,   // AreaRef
    12,  // CellRef3D
    12,  // AreaRef3D
    0, 0, 0, 0, 0, 0,  // Eq Lt Gt Le Ge Ne
    0, 0, 0, 0,        // Concat Power Percent Paren
    2,   // Error
    1,   // Bool
    12,  // BadRef3D
    12,  // BadArea3D
    4,   // BadRef
    8,   // BadArea
    8,   // Date
    2,   // Jump
    2,   // JumpIfFalse
    2,   // Name
    0,   // Pop
    2,   // StoreVar
    2,   // LoadVar
    2,   // RunTask
    4,   // ForTest
    4,   // ForNext
};

// Offset of the i16 jump offset inside a jump token's operand.
int JumpOperandOffset(uint8_t opcode) { return opcode == kOpForTest || opcode == kOpForNext ? 2 : 0; }
bool IsJump(uint8_t opcode) {
    return opcode == kOpJump || opcode == kOpJumpIfFalse || opcode == kOpForTest || opcode == kOpForNext;
}


// Call argument limits come from the built-in function table unless a caller
// (a test) installs others.
BuiltinArgumentLimitsFn g_builtinLimits = BuiltinArgumentLimits;

// --- Verification ------------------------------------------------------------------

bool ConstantTypeAllowed(uint8_t type) {
    switch (type) {
        case kValueEmpty:
        case kValueLogical:
        case kValueError:
        case kValueString:
        case kValueNumber:
        case kValueCellRef:
        case kValueAreaRef:
        case kValueCellRef3D:
        case kValueAreaRef3D:
        case kValueInteger:
        case kValueDateTime:
            return true;
        default:
            // A Formula holds a node pointer and a ReturnAddress a code
            // address: neither can be trusted from outside.
            return false;
    }
}

bool StringIndexAllowed(int32_t index, const ByteCodeLimits& limits) {
    return index == -1 || (index >= 0 && index < limits.stringSlots);
}

bool BookAllowed(uint8_t book, const ByteCodeLimits& limits) { return book == 0 || book < limits.bookLimit; }

// Tokens that the compiler makes only of task text or that only command
// streams carry: a formula holding one could change the document or run a
// task while it is evaluated. Literals that the compiler does not make for a
// formula (Constant, SmallInt, Int) only push a value, and pass.
bool TaskOnlyToken(uint8_t opcode, const uint8_t* operand) {
    switch (opcode) {
        case kOpCall:
            return ReadU16(operand) > kLastWorksheetFunction;
        case kOpPop:
        case kOpStoreVar:
        case kOpLoadVar:
        case kOpRunTask:
        case kOpForTest:
        case kOpForNext:
            return true;
        default:
            return false;
    }
}

// Checks one token whose operand lies inside the block; kByteCodeOk or the fault.
ByteCodeFault CheckToken(uint8_t opcode, const uint8_t* operand, const ByteCodeLimits& limits) {
    if (limits.use == kUseFormula && TaskOnlyToken(opcode, operand)) return kFaultNotInFormula;
    switch (opcode) {
        case kOpCall: {
            uint16_t id = ReadU16(operand);
            if (id >= kBuiltinCount) return kFaultCallId;
            auto allowed = limits.callArgsOk ? limits.callArgsOk : CallArgumentsAllowed;
            return allowed(id, operand[2]) ? kByteCodeOk : kFaultCallArguments;
        }
        case kOpString:
            return StringIndexAllowed(ReadI32(operand), limits) ? kByteCodeOk : kFaultStringIndex;
        case kOpConstant: {
            CellValue value;
            std::memcpy(&value, operand, sizeof value);
            if (!ConstantTypeAllowed(value.type)) return kFaultConstantType;
            if (value.type == kValueString && !StringIndexAllowed(value.GetInt(), limits)) return kFaultStringIndex;
            if ((value.type == kValueCellRef3D || value.type == kValueAreaRef3D) && !BookAllowed(value.book, limits))
                return kFaultBookIndex;
            return kByteCodeOk;
        }
        case kOpCellRef3D:
        case kOpAreaRef3D:
            return BookAllowed(operand[1], limits) ? kByteCodeOk : kFaultBookIndex;
        case kOpName:
            return ReadU16(operand) < limits.nameCount ? kByteCodeOk : kFaultNameIndex;
        case kOpStoreVar:
        case kOpLoadVar:
        case kOpForTest:
        case kOpForNext:
            return ReadU16(operand) < limits.variableCount ? kByteCodeOk : kFaultVariableIndex;
        case kOpRunTask:
            return ReadU16(operand) < limits.taskCount ? kByteCodeOk : kFaultTaskIndex;
        default:
            return kByteCodeOk;
    }
}

ByteCodeFault Refuse(ByteCodeFault fault, uint32_t offset, const ByteCodeLimits& limits, uint32_t* faultOffset) {
    SetError(fault == kFaultOutOfMemory ? kErrOutOfMemory : limits.refusalError);
    if (faultOffset) *faultOffset = offset;
    return fault;
}

// Limits of a formula read from outside: the maps of the reader, or without
// them the tables of the open workbook. A formula has no variables and runs
// no tasks, so those limits stay 0.
ByteCodeLimits LoadedFormulaLimits(const LoadIndexMaps* maps) {
    ByteCodeLimits limits;
    limits.use = kUseFormula;
    limits.refusalError = kErrFileRead;
    if (maps) {
        limits.stringSlots = maps->strings ? maps->stringCount : 0;
        limits.nameCount = maps->names ? maps->nameCount : 0;
        limits.bookLimit = maps->books ? maps->bookCount : 1;
    } else {
        limits.stringSlots = g_stringPool ? g_stringPool->SlotCount() : 0;
        if (g_workbook) {
            limits.nameCount = g_workbook->definedNames ? g_workbook->definedNames->GetSize() : 0;
            limits.bookLimit = g_workbook->externalBooks.GetSize() > 1 ? g_workbook->externalBooks.GetSize() : 1;
        }
    }
    return limits;
}

// Without maps a string index names a live pool entry directly: it must be
// one in use, or the reference it gains would land in the free list.
bool StringsInUse(ByteCode* code) {
    bool inUse = true;
    auto check = [&inUse](int32_t index) {
        if (index >= 0 && !(g_stringPool && g_stringPool->IsUsed(index))) inUse = false;
    };
    ForEachToken(code->Tokens(), code->length, [&](uint8_t opcode, uint8_t* operand) {
        if (opcode == kOpString) check(ReadI32(operand));
        if (opcode == kOpConstant) {
            CellValue value;
            std::memcpy(&value, operand, sizeof value);
            if (value.type == kValueString) check(value.GetInt());
        }
    });
    return inUse;
}

}  // namespace

uint8_t GetOperandLength(uint8_t opcode) {
    return opcode < kOpcodeCount ? kOperandLengths[opcode] : kInvalidOperand;
}

int64_t JumpTarget(uint8_t opcode, int64_t tokenStart, int16_t offset) {
    switch (opcode) {
        case kOpJump: return tokenStart + 4 + offset;
        case kOpJumpIfFalse: return tokenStart + 3 + offset;
        default: return tokenStart + offset;
    }
}

int64_t JumpOffsetFor(uint8_t opcode, int64_t tokenStart, int64_t target) {
    switch (opcode) {
        case kOpJump: return target - tokenStart - 4;
        case kOpJumpIfFalse: return target - tokenStart - 3;
        default: return target - tokenStart;
    }
}

void SetBuiltinArgumentLimits(BuiltinArgumentLimitsFn limits) { g_builtinLimits = limits; }
BuiltinArgumentLimitsFn GetBuiltinArgumentLimits() { return g_builtinLimits; }

bool CallArgumentsAllowed(uint16_t id, uint8_t argc) {
    if (id >= kBuiltinCount) return false;
    if (!g_builtinLimits) return true;
    uint8_t minArgs = 0, maxArgs = 0;
    if (!g_builtinLimits(id, &minArgs, &maxArgs)) return false;
    int count = argc;
    // If compiled with jumps: 12 or 13 stand for 2 or 3 arguments.
    if (id == kBuiltinIf && count > kLazyIfCountOffset) count -= kLazyIfCountOffset;
    return count >= minArgs && count <= maxArgs;
}

ByteCodeFault VerifyByteCodeTokens(const uint8_t* tokens, uint32_t length, const ByteCodeLimits& limits,
                                   uint32_t* faultOffset) {
    if (faultOffset) *faultOffset = 0;
    if (length == 0 || !tokens) return Refuse(kFaultMissingEnd, 0, limits, faultOffset);
    const uint32_t last = length - 1;  // where the End byte must be

    // Pass 1: every token is valid, fits before the End byte and indexes
    // inside its table.
    uint32_t offset = 0;
    uint32_t jumps = 0;
    while (offset < last) {
        uint8_t opcode = tokens[offset];
        if (opcode == kOpEnd) return Refuse(kFaultEarlyEnd, offset, limits, faultOffset);
        uint8_t size = GetOperandLength(opcode);
        if (size == kInvalidOperand) return Refuse(kFaultBadOpcode, offset, limits, faultOffset);
        if (static_cast<uint64_t>(offset) + 1 + size > last)
            return Refuse(kFaultTruncatedOperand, offset, limits, faultOffset);
        ByteCodeFault fault = CheckToken(opcode, tokens + offset + 1, limits);
        if (fault != kByteCodeOk) return Refuse(fault, offset, limits, faultOffset);
        if (IsJump(opcode)) ++jumps;
        offset += 1u + size;
    }
    if (tokens[last] != kOpEnd) return Refuse(kFaultMissingEnd, last, limits, faultOffset);
    if (jumps == 0) return kByteCodeOk;

    // Pass 2: every jump lands on the start of a token or on the End byte.
    // The starts are marked in a bitmap: on the stack for short blocks.
    uint8_t local[1024];
    size_t bitmapBytes = length / 8 + 1;
    uint8_t* starts = local;
    if (bitmapBytes > sizeof local) {
        starts = static_cast<uint8_t*>(MemAlloc(bitmapBytes));
        if (!starts) return Refuse(kFaultOutOfMemory, 0, limits, faultOffset);
    }
    std::memset(starts, 0, bitmapBytes);
    for (offset = 0; offset < last; offset += 1u + GetOperandLength(tokens[offset]))
        starts[offset >> 3] |= static_cast<uint8_t>(1u << (offset & 7));
    starts[last >> 3] |= static_cast<uint8_t>(1u << (last & 7));

    ByteCodeFault fault = kByteCodeOk;
    for (offset = 0; offset < last && fault == kByteCodeOk; offset += 1u + GetOperandLength(tokens[offset])) {
        uint8_t opcode = tokens[offset];
        if (!IsJump(opcode)) continue;
        int64_t target = JumpTarget(opcode, offset, ReadI16(tokens + offset + 1 + JumpOperandOffset(opcode)));
        if (target < 0 || target > static_cast<int64_t>(last))
            fault = kFaultJumpOutside;
        else if (!(starts[target >> 3] & (1u << (target & 7))))
            fault = kFaultJumpIntoToken;
        else if (limits.use == kUseFormula && target <= static_cast<int64_t>(offset))
            fault = kFaultJumpBackward;  // a formula never loops
        if (fault != kByteCodeOk) break;
    }
    if (starts != local) MemFree(starts);
    if (fault != kByteCodeOk) return Refuse(fault, offset, limits, faultOffset);
    return kByteCodeOk;
}

ByteCodeFault VerifyByteCode(const void* block, size_t available, const ByteCodeLimits& limits,
                             uint32_t* faultOffset) {
    if (faultOffset) *faultOffset = 0;
    if (!block || available < sizeof(uint32_t)) return Refuse(kFaultNoLengthWord, 0, limits, faultOffset);
    uint32_t length;
    std::memcpy(&length, block, sizeof length);
    if (length > available - sizeof(uint32_t)) return Refuse(kFaultLengthPastBuffer, 0, limits, faultOffset);
    return VerifyByteCodeTokens(static_cast<const uint8_t*>(block) + sizeof(uint32_t), length, limits, faultOffset);
}

// --- Walkers -------------------------------------------------------------------------

void ByteCode::ReleaseReferences(ByteCode* code) {
    if (!code) return;
    ForEachToken(code->Tokens(), code->length, [](uint8_t opcode, uint8_t* operand) {
        if (opcode == kOpString) {
            if (g_stringPool) g_stringPool->Release(ReadI32(operand));
        } else if (opcode == kOpConstant) {
            CellValue value;
            std::memcpy(&value, operand, sizeof value);
            // A Formula constant owns a node of its own that was never linked.
            CellValue::Release(value, false);
        }
    });
}

void ByteCode::AddReferences(ByteCode* code) {
    if (!code) return;
    ForEachToken(code->Tokens(), code->length, [](uint8_t opcode, uint8_t* operand) {
        if (opcode == kOpString) {
            if (g_stringPool) g_stringPool->AddRef(ReadI32(operand));
        } else if (opcode == kOpConstant) {
            CellValue value;
            std::memcpy(&value, operand, sizeof value);
            if (value.type == kValueFormula) {
                // Sharing the node would free it twice: the copy gets its own
                // node on the same pool entry, or an Empty value when there is
                // no memory for one (error 15).
                FormulaNode* from = value.GetFormula();
                FormulaNode* node = from ? FormulaNode::Create(static_cast<int32_t>(from->poolIndex), from->position)
                                         : nullptr;
                if (node) {
                    CellValue::CopyTo(from->cachedValue, node->cachedValue);
                    if (g_formulaPool) g_formulaPool->AddRef(static_cast<int32_t>(from->poolIndex));
                    value.SetFormula(node);
                } else {
                    value.SetEmpty();
                }
                std::memcpy(operand, &value, sizeof value);
            } else {
                CellValue copy;
                CellValue::CopyTo(value, copy);
                std::memcpy(operand, &copy, sizeof copy);
            }
        }
    });
}

void ByteCode::Free(ByteCode* code) {
    if (!code) return;
    ReleaseReferences(code);
    WorkbookFree(code);
}

ByteCode* ByteCode::Duplicate(const ByteCode* code) {
    if (!code) return nullptr;
    auto* copy = static_cast<ByteCode*>(WorkbookAlloc(code->TotalSize()));
    if (!copy) {
        SetError(kErrOutOfMemory);
        return nullptr;
    }
    std::memcpy(copy, code, code->TotalSize());
    AddReferences(copy);
    return copy;
}

void ByteCode::RenumberForSave(ByteCode* code, const SaveNumbering* numbering) {
    if (!code) return;
    auto saveIndexOfString = [](int32_t index) -> int32_t {
        PoolBlockHeader* header = g_stringPool ? g_stringPool->Header(index) : nullptr;
        return header ? header->saveIndex : -1;
    };
    ForEachToken(code->Tokens(), code->length, [&](uint8_t opcode, uint8_t* operand) {
        switch (opcode) {
            case kOpString:
                WriteI32(operand, saveIndexOfString(ReadI32(operand)));
                break;
            case kOpConstant: {
                CellValue value;
                std::memcpy(&value, operand, sizeof value);
                if (value.type == kValueString) {
                    value.SetStringIndex(saveIndexOfString(value.GetInt()));
                    std::memcpy(operand, &value, sizeof value);
                } else if ((value.type == kValueCellRef3D || value.type == kValueAreaRef3D) && value.book &&
                           numbering && numbering->bookSaveIndex) {
                    operand[1] = static_cast<uint8_t>(numbering->bookSaveIndex(numbering->context, value.book));
                }
                break;
            }
            case kOpCellRef3D:
            case kOpAreaRef3D:
                if (operand[1] && numbering && numbering->bookSaveIndex)
                    operand[1] = static_cast<uint8_t>(numbering->bookSaveIndex(numbering->context, operand[1]));
                break;
            case kOpName:
                if (numbering && numbering->nameSaveIndex)
                    WriteU16(operand, static_cast<uint16_t>(numbering->nameSaveIndex(numbering->context, ReadU16(operand))));
                break;
            default:
                break;
        }
    });
}

bool ByteCode::RenumberAfterLoad(ByteCode* code, const LoadIndexMaps* maps, int32_t* isVolatile) {
    if (isVolatile) *isVolatile = 0;
    if (!code) return true;

    // Nothing is changed in a block that does not hold together, that holds
    // more than a formula may, or whose numbers fall outside the tables they
    // index.
    const ByteCodeLimits limits = LoadedFormulaLimits(maps);
    if (VerifyByteCodeTokens(code->Tokens(), code->length, limits) != kByteCodeOk) return false;
    if (!maps && !StringsInUse(code)) {
        SetError(kErrFileRead);
        return false;
    }

    auto mapString = [maps](int32_t index) -> int32_t {
        if (maps && index >= 0) index = maps->strings[index];
        if (g_stringPool) g_stringPool->AddRef(index);
        return index;
    };
    auto mapBook = [maps](uint8_t book) -> uint8_t {
        return maps ? static_cast<uint8_t>(maps->books[book] & 0xFF) : book;
    };
    int32_t volatileFound = 0;
    ForEachToken(code->Tokens(), code->length, [&](uint8_t opcode, uint8_t* operand) {
        switch (opcode) {
            case kOpString:
                WriteI32(operand, mapString(ReadI32(operand)));
                break;
            case kOpConstant: {
                CellValue value;
                std::memcpy(&value, operand, sizeof value);
                if (value.type == kValueString) {
                    value.SetStringIndex(mapString(value.GetInt()));
                    std::memcpy(operand, &value, sizeof value);
                } else if ((value.type == kValueCellRef3D || value.type == kValueAreaRef3D) && value.book) {
                    operand[1] = mapBook(value.book);
                }
                break;
            }
            case kOpCellRef3D:
            case kOpAreaRef3D:
                if (operand[1]) operand[1] = mapBook(operand[1]);
                break;
            case kOpName:
                if (maps) WriteU16(operand, static_cast<uint16_t>(maps->names[ReadU16(operand)]));
                break;
            case kOpCall: {
                uint16_t id = ReadU16(operand);
                if (id == kBuiltinRand || id == kBuiltinNow || id == kBuiltinToday) volatileFound = 1;
                break;
            }
            default:
                break;
        }
    });
    if (isVolatile) *isVolatile = volatileFound;
    return true;
}

bool ByteCode::Equals(const ByteCode* a, const ByteCode* b) {
    if (!a || !b) return a == b;
    return a->length == b->length && std::memcmp(a->Tokens(), b->Tokens(), a->length) == 0;
}

void ByteCode::PatchForDeletedSheet(ByteCode* code, uint8_t sheet) {
    if (!code) return;
    uint8_t* tokens = code->Tokens();
    ForEachToken(tokens, code->length, [&](uint8_t opcode, uint8_t* operand) {
        if (opcode != kOpCellRef3D && opcode != kOpAreaRef3D) return;
        if (operand[1] != 0) return;  // a linked book keeps its sheets
        uint8_t& first = operand[2];
        uint8_t& last = operand[3];
        if (first == sheet && last == sheet) {
            operand[-1] = opcode == kOpCellRef3D ? kOpBadRef3D : kOpBadArea3D;
            return;
        }
        if (first > sheet) --first;
        if (last >= sheet && last > 0) --last;
    });
}
