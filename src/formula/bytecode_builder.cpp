/*
 * Assembles tokens in a growing heap buffer and copies them into an exactly sized block at the
 * end. The emitters here go through EmitToken, which checks the operand size, then Append, which
 * asks Reserve for room. A failure ends in Spend, which drops the buffer but keeps the first
 * error, so callers may go on emitting and look at the result once, in Finish. Jumps are written
 * first and aimed later with PatchJump. The ownership flag decides whether dropping the buffer
 * also gives back strings and formula nodes.
 */
#include "formula/bytecode_builder.h"

#include <cstring>
#include <cwchar>

#include "formula/builtin_ids.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"

// The references go first, because finding them means reading the tokens in the buffer.
ByteCodeBuilder::~ByteCodeBuilder() {
    ReleaseBufferReferences();
    WorkbookFree(buffer_);
}

void ByteCodeBuilder::ReleaseBufferReferences() {
    if (!ownsReferences_ || !buffer_) return;
    // The buffer holds whole tokens only: a token is appended in one piece.
    for (int32_t offset = 0; offset < length_;) {
        const uint8_t opcode = buffer_[offset];
        const uint8_t size = GetOperandLength(opcode);
        // ForEachToken cannot be used here: it keeps the last byte for End, while an unfinished
        // buffer may end right after an operand.
        if (opcode == kOpEnd || size == kInvalidOperand || static_cast<int64_t>(offset) + 1 + size > length_) break;
        const uint8_t* operand = buffer_ + offset + 1;
        if (opcode == kOpString) {
            int32_t index;
            std::memcpy(&index, operand, 4);
            if (g_stringPool && index >= 0) g_stringPool->Release(index);
        } else if (opcode == kOpConstant) {
            CellValue value;
            std::memcpy(&value, operand, sizeof value);
            // Only the local copy is released and the bytes in the buffer stay as they were, so a
            // caller must free the buffer or end ownership before this can run again.
            CellValue::Release(value, false);
        }
        offset += 1 + size;
    }
}

void ByteCodeBuilder::Spend(ErrorCode code) {
    ReleaseBufferReferences();
    WorkbookFree(buffer_);
    buffer_ = nullptr;
    capacity_ = 0;
    // The first failure is the one Finish reports. length_ is kept as well, unlike in FreeBuffer,
    // which makes the builder usable again.
    if (failCode_ == kErrNone) failCode_ = code;
    SetError(code);
}

bool ByteCodeBuilder::Reserve(int32_t count) {
    int64_t needed = static_cast<int64_t>(length_) + count;
    if (needed > kMaxByteCodeLength) {
        Spend(kErrFormulaTooComplex);
        return false;
    }
    if (Failed()) return false;
    if (capacity_ >= needed) return true;
    // Since capacity_ is never below length_, either step gives enough room. With 2040 of 2048
    // bytes used, a 13-byte token needs 2053 and the buffer grows to 4096.
    int64_t grown = static_cast<int64_t>(capacity_) + (count > kBuilderGrowth ? count : kBuilderGrowth);
    if (grown > kMaxByteCodeLength) grown = needed;
    void* block = WorkbookRealloc(buffer_, static_cast<size_t>(grown));
    if (!block) {
        Spend(kErrOutOfMemory);
        return false;
    }
    // buffer_ changes only after success, because Spend still has to walk and free the old block
    // when growing fails.
    buffer_ = static_cast<uint8_t*>(block);
    capacity_ = static_cast<int32_t>(grown);
    return true;
}

void ByteCodeBuilder::Append(const void* bytes, int32_t count) {
    if (count <= 0) return;
    if (!Reserve(count)) {
        // A spent builder still counts what it was asked to write, so that
        // the failure shows in Finish; the count itself is capped.
        if (static_cast<int64_t>(length_) + count <= kMaxByteCodeLength) length_ += count;
        return;
    }
    if (bytes)
        std::memcpy(buffer_ + length_, bytes, static_cast<size_t>(count));
    else
        std::memset(buffer_ + length_, 0, static_cast<size_t>(count));
    length_ += count;
}

bool ByteCodeBuilder::WriteAt(int32_t offset, const void* bytes, int32_t count) {
    if (Failed()) return false;
    // Only bytes already written may be replaced; spare capacity beyond length_ does not count.
    if (offset < 0 || count < 0 || static_cast<int64_t>(offset) + count > length_ || (count > 0 && !buffer_)) {
        Spend(kErrFormulaTooComplex);
        return false;
    }
    if (count > 0) std::memcpy(buffer_ + offset, bytes, static_cast<size_t>(count));
    return true;
}

void ByteCodeBuilder::FreeBuffer() {
    ReleaseBufferReferences();
    ownsReferences_ = false;
    WorkbookFree(buffer_);
    buffer_ = nullptr;
    length_ = 0;
    capacity_ = 0;
    failCode_ = kErrNone;
}

void ByteCodeBuilder::EmitToken(uint8_t opcode, const void* operand, int32_t size) {
    if (size < 0 || GetOperandLength(opcode) != size) {
        // A token of the wrong size would make every later token unreadable.
        Spend(kErrFormulaTooComplex);
        return;
    }
    // Twelve bytes is the largest operand, that of Constant and the 3-D references. The token is
    // put together here so that a failed growth cannot leave half of it in the buffer.
    uint8_t token[1 + 12];
    token[0] = opcode;
    if (size) {
        if (operand)
            std::memcpy(token + 1, operand, static_cast<size_t>(size));
        else
            std::memset(token + 1, 0, static_cast<size_t>(size));
    }
    Append(token, 1 + size);
}

void ByteCodeBuilder::EmitConstant(const CellValue& value) {
    const bool stored = !Failed();
    EmitToken(kOpConstant, &value, sizeof value);
    // A token that was refused never reached the buffer, so the release done by Spend did not
    // cover this value and it is given back here.
    if (ownsReferences_ && (!stored || Failed())) {
        CellValue lost = value;
        CellValue::Release(lost, false);
    }
}

void ByteCodeBuilder::EmitStringIndex(int32_t index) {
    const bool stored = !Failed();
    EmitToken(kOpString, &index, 4);
    if (ownsReferences_ && (!stored || Failed()) && g_stringPool && index >= 0) g_stringPool->Release(index);
}

void ByteCodeBuilder::EmitBool(bool value) {
    uint8_t byte = value ? 1 : 0;
    EmitToken(kOpBool, &byte, 1);
}

void ByteCodeBuilder::EmitString(const wchar_t* text) {
    // Room first: a string added to the pool for a token that cannot be
    // stored would never be released.
    if (!Reserve(1 + 4)) {
        EmitStringIndex(-1);  // counts the length only
        return;
    }
    CellValue pooled;
    int32_t index = CellValue::SetString(pooled, text);
    if (index < 0) Spend(kErrOutOfMemory);
    EmitStringIndex(index);
}

void ByteCodeBuilder::EmitOptionalString(const wchar_t* text) {
    if (text && *text) {
        EmitString(text);
        EmitInt(static_cast<int32_t>(std::wcslen(text)));
    } else {
        EmitInt(0);
    }
}

void ByteCodeBuilder::EmitCall(uint16_t id) {
    uint8_t minArgs = 0, maxArgs = 0;
    BuiltinArgumentLimitsFn limits = GetBuiltinArgumentLimits();
    // The minimum is reset because the hook may have written to it before returning false.
    if (!limits || !limits(id, &minArgs, &maxArgs)) minArgs = 0;
    EmitCall(id, minArgs);
}

void ByteCodeBuilder::EmitCall(uint16_t id, uint8_t argc) {
    uint8_t operand[3];
    std::memcpy(operand, &id, 2);
    operand[2] = argc;
    EmitToken(kOpCall, operand, 3);
}

void ByteCodeBuilder::EmitRange(const CellRange& range) {
    EmitSmallInt(static_cast<uint16_t>(range.firstCol));
    EmitSmallInt(static_cast<uint16_t>(range.lastCol));
    EmitSmallInt(range.firstRow);
    EmitSmallInt(range.lastRow);
}

void ByteCodeBuilder::EmitSelectRange(const Sheet& activeSheet, const CellRange* range) {
    // The counts are those of the two actions: one sheet index, one range.
    EmitSmallInt(static_cast<uint16_t>(activeSheet.index));
    EmitCall(kActActivateSheet, 1);
    EmitRange(range ? *range : activeSheet.selection.range);
    EmitCall(kActSelectRange, 4);
}

bool ByteCodeBuilder::PatchJump(int32_t tokenStart, int32_t target) {
    if (Failed()) return false;
    // The start must be that of a token; the byte there is taken as its opcode. The target is not
    // compared with length_, since the compiler aims jumps at places it has yet to write.
    if (!buffer_ || tokenStart < 0 || tokenStart >= length_) {
        Spend(kErrFormulaTooComplex);
        return false;
    }
    uint8_t opcode = buffer_[tokenStart];
    int operandOffset;
    switch (opcode) {
        case kOpJump:
        case kOpJumpIfFalse: operandOffset = 1; break;
        case kOpForTest:
        // The variable index takes the first two operand bytes, so the offset comes after it.
        case kOpForNext: operandOffset = 3; break;
        default:
            Spend(kErrFormulaTooComplex);
            return false;
    }
    // The base differs by opcode: to reach 27 from a token at 20, a Jump needs offset 3 and a
    // JumpIfFalse 4.
    int64_t offset = JumpOffsetFor(opcode, tokenStart, target);
    if (offset < INT16_MIN || offset > INT16_MAX) {
        Spend(kErrFormulaTooComplex);
        return false;
    }
    int16_t value = static_cast<int16_t>(offset);
    return WriteAt(tokenStart + operandOffset, &value, 2);
}

ByteCode* ByteCodeBuilder::Finish() {
    if (Failed()) {
        SetError(failCode_);
        return nullptr;
    }
    // An empty builder gives null without setting an error, so the caller has to report that case
    // itself.
    if (!buffer_ || length_ == 0) return nullptr;
    // End goes into the builder's own buffer, so a second Finish would add another one.
    EmitOperator(kOpEnd);
    if (Failed()) return nullptr;
    auto* block = static_cast<ByteCode*>(WorkbookAlloc(sizeof(uint32_t) + static_cast<size_t>(length_)));
    if (!block) {
        // The tokens stay unrun: what they hold goes back when the builder
        // owns it.
        if (ownsReferences_)
            Spend(kErrOutOfMemory);
        else
            SetError(kErrOutOfMemory);
        return nullptr;
    }
    // The length leaves out its own word: a lone Number is 9 bytes, with End 10, in a block of 14.
    block->length = static_cast<uint32_t>(length_);
    std::memcpy(block->Tokens(), buffer_, static_cast<size_t>(length_));
    // The block holds the references now.
    ownsReferences_ = false;
    return block;
}
