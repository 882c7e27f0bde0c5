// Font and cell-format records as arguments of command streams: what the
// emit side writes, the pop side reads back in reverse order.
#include <cwchar>

#include "formula/bytecode_builder.h"
#include "formula/value_stack.h"
#include "model/format_records.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"

namespace {
// Small integers are pushed as unsigned 16-bit values, so cutting the popped 32-bit integer to a
// word gives back what was emitted: 65535 returns as 65535, not as -1.
uint16_t PopWord() {
    int32_t value = 0;
    PopInteger(value);
    return static_cast<uint16_t>(value);
}
// Gives exactly 1 or 0: a mask entry that held 5 is emitted as 1 and comes back as 1.
int32_t PopFlag() {
    bool value = false;
    PopBoolean(value);
    return value ? 1 : 0;
}
}  // namespace

void XfRecord::EmitArguments(ByteCodeBuilder& builder) const {
    builder.EmitSmallInt(borders);
    builder.EmitSmallInt(numberFormat);
    builder.EmitSmallInt(font);
    builder.EmitSmallInt(protection);
    // Two bytes share one argument, alignment low and rotation high: 0x21 and 0x5A travel as
    // 0x5A21, which PopArguments splits again.
    builder.EmitSmallInt(static_cast<uint16_t>(alignment | (rotation << 8)));
    builder.EmitSmallInt(indent);
    builder.EmitSmallInt(sideColours);
    // Needs the 32-bit token; a small integer carries 16 bits and would lose the upper half.
    builder.EmitInt(static_cast<int32_t>(colourWord));
    builder.EmitSmallInt(patternColours);
}

void XfRecord::PopArguments() {
    // A field added to or moved in EmitArguments must change here too, at the mirrored place;
    // otherwise the pops after it read a neighbour's value.
    patternColours = PopWord();
    int32_t colours = 0;
    PopInteger(colours);
    colourWord = static_cast<uint32_t>(colours);
    sideColours = PopWord();
    indent = PopWord();
    uint16_t alignmentWord = PopWord();
    alignment = static_cast<uint8_t>(alignmentWord & 0xFF);
    rotation = static_cast<uint8_t>(alignmentWord >> 8);
    protection = PopWord();
    font = PopWord();
    numberFormat = PopWord();
    borders = PopWord();
}

void XfMask::EmitArguments(ByteCodeBuilder& builder) const {
    for (int32_t entry : entries) builder.EmitSmallInt(entry ? 1 : 0);
    builder.EmitSmallInt(extraWord);
}

void XfMask::PopArguments() {
    extraWord = PopWord();
    for (int i = kXfMaskCount - 1; i >= 0; --i) entries[i] = PopFlag();
}

void FontRecord::EmitArguments(ByteCodeBuilder& builder) const {
    builder.EmitSmallInt(tag);
    builder.EmitSmallInt(underline);
    builder.EmitSmallInt(options);
    builder.EmitSmallInt(height);
    builder.EmitSmallInt(colour);
    builder.EmitSmallInt(weight);
    builder.EmitSmallInt(escapement);
    builder.EmitSmallInt(family);
    builder.EmitSmallInt(charset);
    wchar_t faceText[kFontFaceLength];
    GetFace(faceText);
    builder.EmitString(faceText);
    builder.EmitSmallInt(faceLength);
}

void FontRecord::PopArguments() {
    faceLength = static_cast<uint8_t>(PopWord());
    int32_t faceIndex = -1;
    PopString(faceIndex);
    const wchar_t* text = g_stringPool ? static_cast<const wchar_t*>(g_stringPool->Get(faceIndex)) : nullptr;
    SetFace(text ? text : L"");
    // The popped index carries a reference that must be given back, but not before SetFace has
    // read the text, which lies in the pool.
    if (g_stringPool) g_stringPool->Release(faceIndex);
    charset = static_cast<uint8_t>(PopWord());
    family = static_cast<uint8_t>(PopWord());
    escapement = PopWord();
    weight = PopWord();
    colour = PopWord();
    height = PopWord();
    options = PopWord();
    underline = static_cast<uint8_t>(PopWord());
    tag = static_cast<uint8_t>(PopWord());
}

void FontMask::EmitArguments(ByteCodeBuilder& builder) const {
    for (int32_t entry : entries) builder.EmitSmallInt(entry ? 1 : 0);
}

void FontMask::PopArguments() {
    // Counts down because entry 0 was pushed first and so lies deepest.
    for (int i = kFontMaskCount - 1; i >= 0; --i) entries[i] = PopFlag();
}
