/*
 * Reads Excel files record by record and decodes the strings and packed numbers found in them; it
 * also writes the shared string table. BiffRecordReader holds one record at a time in a single
 * buffer, so each successful read replaces the previous body, and Allocate has to succeed before
 * Next can deliver anything. The string decoders return the bytes they consumed, with 0 for
 * failure, so a caller can step over a string even when its text was cut to fit.
 * ReadSharedStringTable walks a table that runs on over CONTINUE records and puts its strings into
 * g_stringPool; WriteSharedStringTable goes the other way and numbers the pool's strings for the
 * file as it does so.
 */
#include "fileio/biff_records.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

#include "fileio/stream.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"

namespace {

// Option-byte bits of a BIFF8 string.
constexpr uint8_t kStringWide = 0x01;
constexpr uint8_t kStringExtended = 0x04;
constexpr uint8_t kStringRich = 0x08;

// Code-page conversions take at most this many characters.
constexpr uint32_t kCodePageLimit = 3000;

// The header of a BIFF8 string body: option byte, run count, extension size.
struct Biff8Header {
    uint8_t options = 0;
    // Formatting runs, each taking 4 bytes after the characters.
    uint32_t runs = 0;
    // Bytes of extension data that follow the formatting runs.
    uint32_t extension = 0;
    uint32_t size = 0;  // bytes of the header
};

// The optional fields come in a fixed order, run count before extension size, and `size` grows as
// each is found. Options 0x0C (both present) give 1 + 2 + 4 = 7 header bytes; options 0x01 give 1.
bool ParseHeader(const uint8_t* data, uint32_t available, Biff8Header& out) {
    if (available < 1) return false;
    out.options = data[0];
    out.size = 1;
    if (out.options & kStringRich) {
        if (available < out.size + 2) return false;
        out.runs = static_cast<uint32_t>(data[out.size] | data[out.size + 1] << 8);
        out.size += 2;
    }
    if (out.options & kStringExtended) {
        if (available < out.size + 4) return false;
        std::memcpy(&out.extension, data + out.size, 4);
        out.size += 4;
    }
    return true;
}

}  // namespace

// --- Records -----------------------------------------------------------------------

BiffRecordReader::~BiffRecordReader() {
    if (body) WorkbookFree(body);
}

// Can be called again at no cost: an existing buffer is kept. The reader owns the buffer and frees
// it in its destructor.
bool BiffRecordReader::Allocate() {
    if (body) return true;
    body = static_cast<uint8_t*>(WorkbookAlloc(kBiffRecordCapacity));
    if (!body) SetError(kErrOutOfMemory);
    return body != nullptr;
}

// Leaves the record in `type`, `length` and `body`. After a put-back nothing is read, because
// those three still hold the record; only one record can be put back. False comes with a pending
// error or a missing buffer.
bool BiffRecordReader::Next() {
    if (putBack_) {
        putBack_ = false;
        return true;
    }
    if (!body || ErrorPending()) return false;
    // The header in one read: a stream of many small records spends most of
    // its time in the calls.
    uint8_t header[4];
    // Running out of data here is an error like any other short read, so a caller has to stop at
    // the format's own end mark and not wait for Next to fail.
    if (stream_.Read(header, 4) != 4) {
        // An error the stream has already set is kept, since it says more than the general read
        // error.
        if (!ErrorPending()) SetError(kErrFileRead);
        return false;
    }
    // Both words are little-endian: the bytes FC 00 08 00 mean type 0x00FC with a body of 8 bytes.
    type = static_cast<uint16_t>(header[0] | header[1] << 8);
    length = static_cast<uint16_t>(header[2] | header[3] << 8);
    // A body longer than the buffer is damage: nothing of it is read.
    if (length > kBiffRecordCapacity || (length && stream_.Read(body, length) != length)) {
        if (!ErrorPending()) SetError(kErrFileRead);
        return false;
    }
    return true;
}

// A read beyond the body gives 0 and sets `bad`, which this method does not clear, so a caller can
// read several fields and test the flag once.
double BiffBody::F64(uint32_t at) {
    double value = 0;
    if (!Has(at, 8)) {
        bad = true;
        return 0;
    }
    std::memcpy(&value, data + at, 8);
    return value;
}

// --- Strings -----------------------------------------------------------------------

uint32_t Biff8StringSize(uint32_t count, const uint8_t* data, uint32_t available) {
    Biff8Header header;
    if (!ParseHeader(data, available, header)) return 0;
    // Summed in 64 bits because a damaged extension size near 4 GB would wrap a 32-bit sum to a
    // small, plausible one. Five wide characters without extras take 1 + 5 * 2 = 11 bytes. Even an
    // empty string takes 1 byte, its option byte, so 0 can only mean failure.
    uint64_t size = header.size + static_cast<uint64_t>(count) * ((header.options & kStringWide) ? 2 : 1) +
                    4ull * header.runs + header.extension;
    return size <= available ? static_cast<uint32_t>(size) : 0;
}

uint32_t DecodeBiff8String(uint32_t count, const uint8_t* data, uint32_t available, wchar_t* out,
                           uint32_t capacity) {
    if (capacity) out[0] = L'\0';
    // The whole string, with its runs and extension, is checked against `available` first; the
    // loop below can then read characters without further tests.
    uint32_t size = Biff8StringSize(count, data, available);
    if (size == 0) return 0;
    Biff8Header header;
    ParseHeader(data, available, header);
    const uint8_t* chars = data + header.size;
    bool wide = (header.options & kStringWide) != 0;
    // The text is cut to leave room for the terminator, but the returned size still covers the
    // full string. With `capacity` 0 nothing is stored and only the size comes back.
    uint32_t kept = capacity ? (count < capacity - 1 ? count : capacity - 1) : 0;
    for (uint32_t i = 0; i < kept; ++i)
        out[i] = wide ? static_cast<wchar_t>(chars[2 * i] | chars[2 * i + 1] << 8) : static_cast<wchar_t>(chars[i]);
    if (capacity) out[kept] = L'\0';
    return size;
}

uint32_t DecodeBiff8CountedString(const uint8_t* data, uint32_t available, uint32_t countSize, wchar_t* out,
                                  uint32_t capacity) {
    if (capacity) out[0] = L'\0';
    if (countSize != 1 && countSize != 2) return 0;
    if (available < countSize) return 0;
    uint32_t count = countSize == 1 ? data[0] : static_cast<uint32_t>(data[0] | data[1] << 8);
    uint32_t body = DecodeBiff8String(count, data + countSize, available - countSize, out, capacity);
    // A failed body stays 0; adding the count's size to it would make it look like a consumed
    // string.
    return body ? body + countSize : 0;
}

void DecodeBiff5Bytes(const uint8_t* data, uint32_t length, uint32_t codePage, wchar_t* out, uint32_t capacity) {
    if (capacity == 0) return;
    out[0] = L'\0';
    // Clipped to the smaller of the conversion limit and the room in `out`, so the byte-by-byte
    // fallback and the terminator also stay inside the buffer.
    uint32_t n = length < kCodePageLimit ? length : kCodePageLimit;
    if (n > capacity - 1) n = capacity - 1;
    if (n == 0) return;
    // With an explicit length the call adds no terminator, so the last position of `out` is held
    // back for it.
    int made = MultiByteToWideChar(codePage ? codePage : CP_ACP, MB_PRECOMPOSED, reinterpret_cast<const char*>(data),
                                   static_cast<int>(n), out, static_cast<int>(capacity - 1));
    if (made <= 0) {
        // A code page the system cannot convert: the bytes as Latin-1.
        for (uint32_t i = 0; i < n; ++i) out[i] = data[i];
        made = static_cast<int>(n);
    }
    out[made] = L'\0';
}

uint32_t DecodeBiff5String(const uint8_t* data, uint32_t available, uint32_t codePage, wchar_t* out,
                           uint32_t capacity) {
    if (capacity) out[0] = L'\0';
    // The first test also keeps `available - 1` from wrapping around at 0.
    if (available < 1 || data[0] > available - 1) return 0;
    DecodeBiff5Bytes(data + 1, data[0], codePage, out, capacity);
    return 1u + data[0];
}

// Uses 8-bit characters unless one lies above 0xFF; "ab" becomes 02 00 00 61 62, size 5. A null
// text is written as an empty string of 3 bytes. The result is 0, with `out` untouched, when the
// text exceeds 65535 characters or `capacity`.
uint32_t EncodeBiff8String(const wchar_t* text, uint8_t* out, uint32_t capacity) {
    uint32_t length = 0;
    bool wide = false;
    for (; text && text[length]; ++length)
        if (text[length] > 0xFF) wide = true;
    if (length > 0xFFFF) return 0;
    uint32_t size = 3 + length * (wide ? 2 : 1);
    if (size > capacity) return 0;
    out[0] = static_cast<uint8_t>(length);
    out[1] = static_cast<uint8_t>(length >> 8);
    out[2] = wide ? kStringWide : 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (wide) {
            out[3 + 2 * i] = static_cast<uint8_t>(text[i]);
            out[4 + 2 * i] = static_cast<uint8_t>(text[i] >> 8);
        } else {
            out[3 + i] = static_cast<uint8_t>(text[i]);
        }
    }
    return size;
}

// Bit 1 selects a signed 30-bit integer, otherwise the upper 30 bits of a double; bit 0 divides by
// 100. For example 0x1EF is 495: bits 0 and 1 are set, 495 >> 2 is 123, and the result is 1.23.
// 0x3FF00000 is the double 1.0.
double DecodeRkNumber(uint32_t rk) {
    double value;
    if (rk & 2) {
        value = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, 8);
    }
    return (rk & 1) ? value / 100.0 : value;
}

// --- The shared string table ---------------------------------------------------------

namespace {

// The bytes of a record and the CONTINUE records after it, read as one run.
// Characters of a string that cross into a CONTINUE carry a new option byte.
class ContinuedRecords {
public:
    explicit ContinuedRecords(BiffRecordReader& reader) : reader_(reader) {}

    bool Ended() const { return ended_; }

    // True when a byte is available at the position, moving into the next
    // CONTINUE record when this one is used up.
    bool Ensure() {
        // A loop, since a CONTINUE record may be empty. Next overwrites the body, so a pointer
        // into it is no longer valid after this call.
        while (!ended_ && position_ >= reader_.length) {
            if (!reader_.Next()) {
                ended_ = true;
                return false;
            }
            if (reader_.type != kBiffContinue) {
                // The record belongs to the caller: it is put back for the next call of Next, and
                // `ended_` keeps this class from reading its body as string data.
                reader_.PutBack();
                ended_ = true;
                return false;
            }
            position_ = 0;
            seam_ = true;
        }
        return !ended_;
    }
    bool Byte(uint8_t& out) {
        if (!Ensure()) return false;
        out = reader_.body[position_++];
        return true;
    }
    bool Bytes(uint8_t* out, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            if (!Byte(out[i])) return false;
        return true;
    }
    // Takes 64 bits because 4 bytes per run plus a 32-bit extension size can exceed 32 bits. No
    // option byte is expected at a seam here; only characters have one.
    bool Skip(uint64_t n) {
        while (n > 0) {
            if (!Ensure()) return false;
            uint32_t here = reader_.length - position_;
            uint32_t step = n < here ? static_cast<uint32_t>(n) : here;
            position_ += step;
            n -= step;
        }
        return true;
    }
    // `count` characters, starting as 8-bit or UTF-16 by `wide`; every
    // seam brings a new option byte. Characters past `capacity` - 1 are
    // read and dropped.
    bool Characters(uint32_t count, bool wide, wchar_t* out, uint32_t capacity) {
        uint32_t kept = 0;
        // A seam crossed while reading the string's header has no option byte, so its flag must
        // not carry over. If the header ends exactly with its record, the flag is set again by
        // Ensure below and the option byte is taken.
        seam_ = false;
        for (uint32_t i = 0; i < count;) {
            if (!Ensure()) return false;
            if (seam_) {
                seam_ = false;
                // The width can change at each seam, so a string may begin in 8 bits and go on in
                // UTF-16. The loop then starts over, as the option byte may have been the last
                // byte of its record.
                wide = (reader_.body[position_++] & kStringWide) != 0;
                continue;
            }
            uint32_t here = reader_.length - position_;
            uint32_t fit = wide ? here / 2 : here;
            if (fit == 0) {
                // Half a character before the seam: damage; the byte goes.
                ++position_;
                continue;
            }
            uint32_t n = count - i < fit ? count - i : fit;
            const uint8_t* bytes = reader_.body + position_;
            for (uint32_t k = 0; k < n; ++k) {
                wchar_t c = wide ? static_cast<wchar_t>(bytes[2 * k] | bytes[2 * k + 1] << 8)
                                 : static_cast<wchar_t>(bytes[k]);
                if (out && kept + 1 < capacity) out[kept++] = c;
            }
            position_ += wide ? 2 * n : n;
            i += n;
        }
        if (out && capacity) out[kept] = L'\0';
        return true;
    }
    void SetPosition(uint32_t at) { position_ = at; }

private:
    BiffRecordReader& reader_;
    uint32_t position_ = 0;
    bool ended_ = false;
    bool seam_ = false;
};

}  // namespace

// With `wanted` below 0 every string is added and the result is their number; otherwise the result
// is the pool slot of that one string, or -1. Each slot handed out carries one reference. A table
// that breaks off early yields the strings read up to there.
int32_t ReadSharedStringTable(BiffRecordReader& reader, int32_t wanted, GrowableArray<int32_t>* slots) {
    BiffBody body(reader);
    // Has to be read before `run` moves on, because the next CONTINUE record replaces the body.
    uint32_t unique = body.U32(4);
    if (body.bad || unique == 0 || (unique & 0x80000000u)) return wanted < 0 ? 0 : -1;
    auto* text = static_cast<wchar_t*>(WorkbookAlloc(sizeof(wchar_t) * kBiffStringCharacters * 2 + 16));
    if (!text) {
        SetError(kErrOutOfMemory);
        return -1;
    }
    ContinuedRecords run(reader);
    // The strings start after the two 4-byte counts.
    run.SetPosition(8);
    int32_t result = wanted < 0 ? 0 : -1;
    for (uint32_t index = 0; index < unique; ++index) {
        uint8_t header[3];
        if (!run.Bytes(header, 3)) break;
        uint32_t count = static_cast<uint32_t>(header[0] | header[1] << 8);
        uint8_t options = header[2];
        uint32_t runs = 0, extension = 0;
        uint8_t word[4];
        // The comma expression ends in true so that a run count of 0 is not mistaken for a failed
        // read.
        if ((options & kStringRich) && !(run.Bytes(word, 2) && ((runs = word[0] | word[1] << 8), true))) break;
        if ((options & kStringExtended) && !(run.Bytes(word, 4) && (std::memcpy(&extension, word, 4), true))) break;
        // Strings have no fixed size and no index here, so those before the wanted one are still
        // walked through, without being stored.
        bool keep = wanted < 0 || index == static_cast<uint32_t>(wanted);
        if (!run.Characters(count, (options & kStringWide) != 0, keep ? text : nullptr, kBiffSharedStringKept + 1))
            break;
        if (!run.Skip(4ull * runs + extension)) break;
        if (!keep) continue;
        size_t length = std::wcslen(text);
        // The size is in bytes and includes the terminator: "abc" is added with 8.
        int32_t slot = g_stringPool ? g_stringPool->Add(text, static_cast<int32_t>(2 * (length + 1)), 1) : -1;
        if (slot < 0) {
            SetError(kErrOutOfMemory);
            result = -1;
            break;
        }
        if (wanted >= 0) {
            result = slot;
            break;
        }
        if (slots && slots->Add(slot) < 0) {
            // The slot was not recorded, so its reference is given back here. Strings added
            // earlier stay in `slots` with their references, although the result is -1.
            g_stringPool->Release(slot);
            SetError(kErrOutOfMemory);
            result = -1;
            break;
        }
        ++result;
    }
    WorkbookFree(text);
    return result;
}

bool WriteSharedStringTable(Stream& stream) {
    if (!g_stringPool) return false;
    uint32_t count = 0;
    for (int32_t slot = 0; slot < g_stringPool->SlotCount(); ++slot) {
        if (!g_stringPool->IsUsed(slot) || g_stringPool->RefCount(slot) <= 0) continue;
        // `saveIndex` is the string's position in the written table. The writing loop below must
        // keep the same slot order and the same filter, or the numbers would point to other
        // strings.
        g_stringPool->Header(slot)->saveIndex = static_cast<int32_t>(count++);
    }
    uint8_t counts[8];
    // Both counts get the same value, in little-endian order.
    for (int i = 0; i < 4; ++i) counts[i] = counts[4 + i] = static_cast<uint8_t>(count >> (8 * i));
    // Taken before the record is written: its length word comes 2 bytes after its start, behind
    // the type. The length is only known once the strings are out, and is then patched.
    uint32_t lengthAt = stream.position + 2;
    if (!stream.WriteRecord(kBiffSst, 8, counts)) return false;
    if (count == 0) return true;
    uint32_t recordLength = 8;
    auto patchLength = [&]() {
        const uint8_t word[2] = {static_cast<uint8_t>(recordLength), static_cast<uint8_t>(recordLength >> 8)};
        return stream.WriteAt(lengthAt, word, 2);
    };
    // The finished record is patched first, because `lengthAt` and `recordLength` then move on to
    // the new one.
    auto beginContinue = [&]() {
        if (!patchLength()) return false;
        lengthAt = stream.position + 2;
        recordLength = 0;
        return stream.WriteRecord(kBiffContinue, 0, nullptr);
    };
    // A string body that fits in one record: count, option byte, characters.
    static uint8_t encoded[kBiffSstRecordLimit];
    for (int32_t slot = 0; slot < g_stringPool->SlotCount(); ++slot) {
        if (!g_stringPool->IsUsed(slot) || g_stringPool->RefCount(slot) <= 0) continue;
        const wchar_t* text = static_cast<const wchar_t*>(g_stringPool->Get(slot));
        uint32_t size = EncodeBiff8String(text, encoded, kBiffSstRecordLimit);
        // An empty string still encodes to 3 bytes, so 0 means only that the text did not fit.
        if (size != 0) {
            // A string that fits in a record is never split.
            if (recordLength + size > kBiffSstRecordLimit && !beginContinue()) return false;
            if (!stream.Write(encoded, size)) return false;
            recordLength += size;
            continue;
        }
        // Longer than a record: the characters go on in CONTINUE records,
        // each beginning with an option byte of its own.
        uint32_t length = 0;
        bool wide = false;
        // The count field has 16 bits, so characters beyond 65535 are left out, and they do not
        // influence the width.
        for (; text[length] && length < 0xFFFF; ++length) wide = wide || text[length] > 0xFF;
        uint32_t unit = wide ? 2 : 1;
        // The 3-byte head is kept in one record with at least the first character.
        if (recordLength + 3 + unit > kBiffSstRecordLimit && !beginContinue()) return false;
        const uint8_t head[3] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                 static_cast<uint8_t>(wide ? 1 : 0)};
        if (!stream.Write(head, 3)) return false;
        recordLength += 3;
        for (uint32_t done = 0; done < length;) {
            if (recordLength + unit > kBiffSstRecordLimit) {
                if (!beginContinue()) return false;
                const uint8_t option = wide ? 1 : 0;
                if (!stream.Write(&option, 1)) return false;
                // The option byte counts toward the record's length.
                recordLength = 1;
            }
            // At least 1, as the test above made room for a character. With 9 bytes left, a wide
            // string gets 4 characters and the odd byte stays unused, so no character is split.
            uint32_t n = (kBiffSstRecordLimit - recordLength) / unit;
            if (n > length - done) n = length - done;
            for (uint32_t i = 0; i < n; ++i) {
                wchar_t c = text[done + i];
                encoded[unit * i] = static_cast<uint8_t>(c);
                if (wide) encoded[2 * i + 1] = static_cast<uint8_t>(c >> 8);
            }
            if (!stream.Write(encoded, n * unit)) return false;
            recordLength += n * unit;
            done += n;
        }
    }
    // The last record has no successor to trigger its patch, so its length is set here.
    return patchLength();
}
