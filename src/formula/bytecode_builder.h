// ByteCodeBuilder: the growable buffer in which the compiler and every editing
// command assemble a ByteCode block, usually on the caller's stack.
//
// The buffer lives in the private heap and grows by at least 2,048 bytes, so
// short formulas cost one allocation. When memory runs out the buffer is freed
// and the builder is spent: error 15 is set, later emitters write nothing (the
// length still counts what was asked for) and Finish returns null. A block
// that would grow beyond kMaxByteCodeLength spends the builder with error 22
// ("Formula is too complex") instead. Either way no byte is ever written
// outside the buffer.
#pragma once
#include <cstdint>

#include "formula/bytecode.h"
#include "model/cell_ref.h"
#include "model/cell_value.h"

class Sheet;

// Largest token length a builder accepts (the finished block adds its length
// word to it).
constexpr int32_t kMaxByteCodeLength = 0x7FFF0000;
constexpr int32_t kBuilderGrowth = 2048;

class ByteCodeBuilder {
public:
    ByteCodeBuilder() = default;
    // Frees the buffer.
    virtual ~ByteCodeBuilder();
    ByteCodeBuilder(const ByteCodeBuilder&) = delete;
    ByteCodeBuilder& operator=(const ByteCodeBuilder&) = delete;

    // Appends `count` bytes at the end, growing the buffer by max(2048, count)
    // when it is full.
    virtual void Append(const void* bytes, int32_t count);
    // Overwrites bytes already written (jump offsets). A range outside what was
    // written spends the builder with error 22; false when nothing was written.
    virtual bool WriteAt(int32_t offset, const void* bytes, int32_t count);
    // Frees the buffer; the builder starts afresh (length and capacity 0).
    virtual void FreeBuffer();

    int32_t Length() const { return length_; }
    int32_t Capacity() const { return capacity_; }
    const uint8_t* Buffer() const { return buffer_; }
    // True once a growth failed or the block grew too long.
    bool Failed() const { return failCode_ != kErrNone; }

    // The opcode byte and `size` operand bytes; `size` must be the opcode's
    // operand length (anything else spends the builder with error 22).
    void EmitToken(uint8_t opcode, const void* operand, int32_t size);
    // A token without operand (operators, Paren, Pop, End).
    void EmitOperator(uint8_t opcode) { EmitToken(opcode, nullptr, 0); }
    void EmitNumber(double value) { EmitToken(kOpNumber, &value, 8); }
    void EmitSmallInt(uint16_t value) { EmitToken(kOpSmallInt, &value, 2); }
    void EmitInt(int32_t value) { EmitToken(kOpInt, &value, 4); }
    void EmitBool(bool value);
    // A Constant token holding the 12 bytes of the value; the token takes over
    // what the value owns (a String's reference, a Formula's node).
    void EmitConstant(const CellValue& value);
    // A String token holding an existing StringPool index; the token takes
    // over one reference.
    void EmitStringIndex(int32_t index);
    // Adds the text to the StringPool with one reference and appends a String
    // token of the new index (a null text is the empty text).
    void EmitString(const wchar_t* text);
    // A non-empty text: a String token and an Int of its length in characters;
    // a null or empty text: only an Int 0.
    void EmitOptionalString(const wchar_t* text);
    // A Call of built-in entry `id` with the entry's minimum argument count.
    void EmitCall(uint16_t id);
    // A Call with the given argument count.
    void EmitCall(uint16_t id, uint8_t argc);
    // Four SmallInts: first column, last column, first row, last row.
    void EmitRange(const CellRange& range);
    // SmallInt of the sheet's index, Call 208, the range (the sheet's selection
    // when none is given), Call 219.
    void EmitSelectRange(const Sheet& activeSheet, const CellRange* range = nullptr);

    // Appends the commands that, run later, put the sheet's selected cells back
    // as they are now (the undo stream of most editing commands): the sheet
    // and the selection, erase and unmerge, the merged ranges inside the
    // selection, its validation, the row records of its rows, the column
    // records when it spans whole columns, every cell holding a value or a
    // format of its own (a formula with a node of its own at its cell), and
    // the recalculation. The builder owns the references from then on (see
    // OwnReferences). When memory runs out on the way the builder is spent,
    // so that no partial snapshot is ever finished.
    void EmitSelectionSnapshot(Sheet& sheet);

    // Makes the builder the owner of what its String and Constant tokens hold
    // until Finish hands that to the finished block: a token that cannot be
    // stored gives its value back at once, and a buffer that is freed before
    // a successful Finish (the builder spent, its block not allocated,
    // FreeBuffer, destruction) gives back what its tokens held. Command
    // streams use it, so that running out of memory while one is built loses
    // no string and no formula node. Finish and FreeBuffer end it.
    void OwnReferences() { ownsReferences_ = true; }
    bool OwnsReferences() const { return ownsReferences_; }

    // Sets the offset of the jump token that starts at `tokenStart` so that it
    // lands on `target`; an offset that does not fit in 16 bits spends the
    // builder with error 22.
    bool PatchJump(int32_t tokenStart, int32_t target);

    // Appends the End byte and returns a new private-heap block {u32 length,
    // tokens}; the caller owns it, the builder keeps its buffer. Null when
    // nothing was written, when the builder is spent (its error set again) or
    // when the block cannot be allocated (error 15).
    ByteCode* Finish();

private:
    // Frees the buffer and marks the builder spent with the given error.
    void Spend(ErrorCode code);
    // When the builder owns its references: releases what the tokens in the
    // buffer hold (they are never handed to a block).
    void ReleaseBufferReferences();
    // Room for `count` more bytes; false when the builder is (now) spent.
    bool Reserve(int32_t count);

    int32_t length_ = 0;
    uint8_t* buffer_ = nullptr;
    int32_t capacity_ = 0;
    ErrorCode failCode_ = kErrNone;
    bool ownsReferences_ = false;
};
