/*
 * Checks that a cell format, its mask, a font and its mask can be written as literal tokens and
 * read back unchanged. The records emit their fields into one block, PushLiterals replays those
 * tokens onto the shared value stack, and PopArguments on fresh records takes them off again.
 * Because the stack is last in, first out, the pops must run in the reverse order of the emits.
 */
#include <cstring>

#include "formula/bytecode.h"
#include "formula/bytecode_builder.h"
#include "formula/value_stack.h"
#include "model/format_records.h"
#include "model/ref_counted_pool.h"
#include "test_support.h"

namespace {

// Pushes the literal tokens of a block as the interpreter would, so that the
// pop side reads what the emit side wrote.
int32_t PushLiterals(const ByteCode* code) {
    const uint8_t* t = code->Tokens();
    uint32_t offset = 0;
    int32_t tokens = 0;
    while (t[offset] != kOpEnd) {
        uint8_t op = t[offset];
        const uint8_t* operand = t + offset + 1;
        if (op == kOpSmallInt) {
            uint16_t v;
            // The unsigned type keeps a value with its top bit set positive: 0xBEEF would be
            // pushed as 48879, not -16657.
            std::memcpy(&v, operand, 2);
            PushInteger(v);
        } else if (op == kOpInt) {
            int32_t v;
            std::memcpy(&v, operand, 4);
            PushInteger(v);
        } else if (op == kOpString) {
            int32_t index;
            std::memcpy(&index, operand, 4);
            // The stack entry gets a string reference of its own, since the block is freed
            // separately at the end of the test.
            PushStringIndex(g_stringPool->AddRef(index));
        } else {
            ADD_FAILURE() << "unexpected opcode " << int(op);
        }
        // A token is one opcode byte plus its operand, so a small integer advances the offset by 3
        // and an int by 5.
        offset += 1u + GetOperandLength(op);
        ++tokens;
    }
    return tokens;
}

TEST(FormatArguments, RecordsAndMasksSurviveAStream) {
    ResetProgramState();
    ResetValueStack();
    XfRecord xf = MakeDefaultXf();
    xf.SetLeftBorderStyle(2);
    xf.SetBottomBorderColor(40);
    xf.SetFillPattern(17);
    xf.SetRotation(90);
    xf.SetHorizontalAlignment(3);
    xf.SetMerge(true);
    xf.numberFormat = 14;
    xf.font = 3;
    XfMask xfMask;
    xfMask.entries[0] = xfMask.entries[5] = xfMask.entries[22] = 1;
    xfMask.extraWord = 0xBEEF;
    FontRecord font = MakeBuiltinFont(3);
    font.SetFace(L"Courier New");
    font.height = 260;
    font.underline = 1;
    FontMask fontMask;
    fontMask.entries[1] = fontMask.entries[6] = 1;

    ByteCodeBuilder builder;
    xf.EmitArguments(builder);
    xfMask.EmitArguments(builder);
    font.EmitArguments(builder);
    fontMask.EmitArguments(builder);
    ByteCode* code = builder.Finish();
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(PushLiterals(code), 51) << "an apply-format stream carries 51 argument tokens";

    XfRecord xf2{};
    XfMask xfMask2;
    FontRecord font2{};
    FontMask fontMask2;
    fontMask2.PopArguments();
    font2.PopArguments();
    xfMask2.PopArguments();
    xf2.PopArguments();
    // Depth zero shows that the four pops together took exactly as many entries as PushLiterals
    // pushed.
    EXPECT_EQ(ValueStackDepth(), 0);
    EXPECT_TRUE(xf2.Equals(xf));
    EXPECT_TRUE(font2.Equals(font));
    EXPECT_TRUE(font2.FaceEquals(L"Courier New"));
    EXPECT_EQ(font2.tag, font.tag);
    EXPECT_EQ(std::memcmp(xfMask2.entries, xfMask.entries, sizeof xfMask.entries), 0);
    EXPECT_EQ(xfMask2.extraWord, 0xBEEF);
    EXPECT_EQ(std::memcmp(fontMask2.entries, fontMask.entries, sizeof fontMask.entries), 0);
    ByteCode::Free(code);
}

}  // namespace
