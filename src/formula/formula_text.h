// Formula text from byte code. Formulas are kept only as ByteCode; their
// text is rebuilt whenever it is shown or edited.
//
// The builder walks a block's tokens from the last to the first and writes
// the text from its end toward its start, level by level as the compiler
// parses (comparison, "&", "+ -", "* /", "^", postfix "%", prefix sign,
// primary), so one pass gives the infix text with the parentheses that were
// typed (kept as Paren tokens). Relative references are shown as seen from
// the given position, numbers with the regional decimal separator and the
// arguments of calls separated by the regional list separator.
#pragma once
#include <cstdint>

#include "formula/bytecode.h"
#include "model/cell_ref.h"

// Characters of the longest formula text, the leading "=" included, and the
// room a caller's buffer must have (the terminator added).
constexpr int kMaxFormulaTextChars = 999;
constexpr int kFormulaTextCapacity = kMaxFormulaTextChars + 1;
// Tokens of the longest block that can be shown (the End byte not counted).
constexpr int kFormulaTextMaxTokens = 500;

struct FormulaTextBuilder {
    uint16_t tokenOffsets[kFormulaTextMaxTokens];  // starts of the block's tokens, in order
    int32_t tokenCount = 0;                         // tokens not yet consumed; taken from the last
    CellPosition position{};                        // base of relative references
    wchar_t* writePointer = nullptr;                // start of the text written so far
    wchar_t text[kFormulaTextCapacity];             // the text ends at the last character
    uint8_t currentOpcode = kOpEnd;                 // the token being consumed (End when none is left)
    const uint8_t* currentOperand = nullptr;
    const ByteCode* block = nullptr;
    bool failed = false;  // the text outgrew the buffer, or the block has too many tokens

    // The formula text of the block, "=" first, as seen from the position,
    // into `out` (kFormulaTextCapacity characters). A text longer than 999
    // characters, or a block of more than 500 tokens, sets error 22 and gives
    // the empty text; so does a null block (without an error). True when the
    // text was built.
    static bool Build(const ByteCode* block, const CellPosition& position, wchar_t* out);

private:
    FormulaTextBuilder() = default;

    bool Collect();
    void ReadCurrent();
    void Consume();
    void Prepend(const wchar_t* piece);
    void Prepend(const wchar_t* piece, int32_t length);
    void PrependChar(wchar_t c);

    void Comparison();
    void Concatenation();
    void Additive();
    void Multiplicative();
    void Power();
    void Percent();
    void Sign();
    void Primary();

    // A token that holds no expression; kept out of line (with its text
    // buffers) so that each level of a deep nesting costs little stack.
    [[gnu::noinline]] void PrependOperand(uint8_t opcode, const uint8_t* operand);
    void PrependCall(const uint8_t* operand);
    void PrependCellRef(const uint8_t* operand);
    void PrependAreaRef(const uint8_t* operand);
    void PrependSheetPrefix(uint8_t book, uint8_t firstSheet, uint8_t lastSheet);
    void PrependString(int32_t index);
    void PrependName(uint16_t index);
};

// The sheet prefix of a 3-D reference, "!" included ("Sheet1!",
// "'Sheet 1:Sheet 3'!", "'C:\dir\[Book.vlm]Sheet1'!"), into `out`
// (`capacity` characters, cut to fit). Names come from the open workbook
// (book 0) or its linked books; a sheet or book that does not exist shows as
// "ErrRef". Returns the length written.
int32_t SheetPrefixText(uint8_t book, uint8_t firstSheet, uint8_t lastSheet, wchar_t* out, int32_t capacity);
