// Building and taking apart the bodies of native records in the one body
// buffer. Both sides work on unaligned little-endian bytes by copy.
//
// The builder never writes past the buffer: a value that does not fit is
// left out and `overflow` is set, and the writer refuses to write such a
// record (the save fails); texts are cut to fit instead. The parser
// never reads past the body: a value that is not there sets `bad` and reads
// as 0, so a caller tests `bad` once after a run of reads.
#pragma once
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "fileio/native_format.h"

// The body buffer shared by the writer and the reader.
extern uint8_t g_nativeBody[kNativeBodyCapacity];

struct NativeBodyBuilder {
    uint8_t* data = g_nativeBody;
    uint32_t size = 0;
    bool overflow = false;

    uint32_t Room() const { return kNativeBodyCapacity - size; }
    bool Bytes(const void* bytes, uint32_t n) {
        if (n > Room()) {
            overflow = true;
            return false;
        }
        if (n) std::memcpy(data + size, bytes, n);
        size += n;
        return true;
    }
    void U8(uint8_t v) { Bytes(&v, 1); }
    void U16(uint16_t v) { uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)}; Bytes(b, 2); }
    void U32(uint32_t v) {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        Bytes(b, 4);
    }
    void F64(double v) { Bytes(&v, 8); }
    // Characters of the text that fit with `reserve` bytes left over, given
    // `extra` bytes of framing per text.
    uint32_t FittingCharacters(const wchar_t* text, uint32_t extra, uint32_t reserve) const {
        uint32_t length = text ? static_cast<uint32_t>(std::wcslen(text)) : 0;
        uint32_t room = Room();
        room = room > reserve + extra ? room - reserve - extra : 0;
        return length < room / 2 ? length : room / 2;
    }
    // u32 byte count, the characters, a NUL; an absent or empty text as the
    // count 1 and one zero byte.
    void CountedString(const wchar_t* text, uint32_t reserve = 0) {
        uint32_t n = FittingCharacters(text, 4 + 2, reserve);
        if (!text || !*text) {
            U32(1);
            U8(0);
            return;
        }
        U32(2 * (n + 1));
        Bytes(text, 2 * n);
        U16(0);
    }
    // The characters and a NUL.
    void ZeroTerminated(const wchar_t* text, uint32_t reserve = 0) {
        uint32_t n = FittingCharacters(text, 2, reserve);
        if (n) Bytes(text, 2 * n);
        U16(0);
    }
};

struct NativeBodyParser {
    const uint8_t* data = g_nativeBody;
    uint32_t length = 0;
    uint32_t offset = 0;
    bool bad = false;

    explicit NativeBodyParser(uint32_t bodyLength) : length(bodyLength) {}
    uint32_t Left() const { return length - offset; }
    bool Bytes(void* out, uint32_t n) {
        if (bad || n > Left()) {
            bad = true;
            if (out && n) std::memset(out, 0, n);
            return false;
        }
        if (n) std::memcpy(out, data + offset, n);
        offset += n;
        return true;
    }
    bool Skip(uint32_t n) {
        if (bad || n > Left()) return bad = true, false;
        offset += n;
        return true;
    }
    uint8_t U8() { uint8_t b = 0; Bytes(&b, 1); return b; }
    uint16_t U16() { uint8_t b[2]; Bytes(b, 2); return static_cast<uint16_t>(b[0] | b[1] << 8); }
    uint32_t U32() {
        uint8_t b[4];
        Bytes(b, 4);
        return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
               static_cast<uint32_t>(b[3]) << 24;
    }
    double F64() { double v = 0; Bytes(&v, 8); return v; }
    // A counted string: `chars` receives the number of characters before the
    // first NUL (or the end of the count) and `start` the offset of the
    // first; a count below 2 is the empty text.
    bool CountedString(uint32_t& start, uint32_t& chars) {
        start = offset;
        chars = 0;
        uint32_t count = U32();
        if (bad) return false;
        if (count > Left()) return bad = true, false;
        start = offset;
        if (count >= 2) chars = CharactersBeforeNul(offset, count / 2);
        offset += count;
        return true;
    }
    // A zero-terminated string: the terminator must lie inside the body.
    bool ZeroTerminated(uint32_t& start, uint32_t& chars) {
        start = offset;
        chars = 0;
        if (bad) return false;
        uint32_t units = Left() / 2;
        chars = CharactersBeforeNul(offset, units);
        if (chars == units) return bad = true, false;
        offset += 2 * (chars + 1);
        return true;
    }
    // The character at a body offset (unaligned).
    wchar_t CharAt(uint32_t at) const { return static_cast<wchar_t>(data[at] | data[at + 1] << 8); }
    // Copies `chars` characters from a body offset into `out` (room for
    // chars + 1) and terminates it.
    void CopyText(uint32_t start, uint32_t chars, wchar_t* out) const {
        for (uint32_t i = 0; i < chars; ++i) out[i] = CharAt(start + 2 * i);
        out[chars] = 0;
    }

private:
    uint32_t CharactersBeforeNul(uint32_t at, uint32_t units) const {
        uint32_t n = 0;
        while (n < units && CharAt(at + 2 * n) != 0) ++n;
        return n;
    }
};
