#include "fileio/stream.h"

#include <cstring>
#include <cwchar>

#include "model/memory.h"
#include "model/workbook.h"

static_assert(sizeof(wchar_t) == 2, "texts are written as UTF-16 units");

namespace {

uint32_t Min(uint32_t a, uint32_t b) { return a < b ? a : b; }

// What the disk still takes in the tests' full-disk mode; -1: no limit.
int64_t g_diskRoom = -1;

// WriteFile, limited by the full-disk mode of the tests.
BOOL WriteToFile(HANDLE file, const void* data, DWORD n, DWORD* written) {
    *written = 0;
    if (g_diskRoom < 0) return WriteFile(file, data, n, written, nullptr);
    if (g_diskRoom == 0) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    DWORD fits = static_cast<int64_t>(n) < g_diskRoom ? n : static_cast<DWORD>(g_diskRoom);
    BOOL done = WriteFile(file, data, fits, written, nullptr);
    if (done) g_diskRoom -= *written;
    return done;
}

// How many bytes at the end of a text block start a character that the
// block does not finish; they are kept for the next block so that no
// character is cut in two by a block boundary.
uint32_t PartialCharacterAtEnd(UINT codePage, const uint8_t* bytes, uint32_t count) {
    if (codePage == CP_UTF8) {
        for (uint32_t back = 1; back <= 3 && back <= count; ++back) {
            uint8_t b = bytes[count - back];
            if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
            if (b < 0xC0) return 0;            // a one-byte character
            uint32_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            return length > back ? back : 0;
        }
        return 0;
    }
    CPINFO info;
    if (!GetCPInfo(codePage, &info) || info.MaxCharSize != 2) return 0;
    // Trail bytes can look like lead bytes, so the characters are walked
    // from the start of the block.
    uint32_t i = 0;
    while (i < count) {
        if (IsDBCSLeadByteEx(codePage, bytes[i])) {
            if (i + 1 == count) return 1;
            i += 2;
        } else {
            ++i;
        }
    }
    return 0;
}

}  // namespace

UINT FileCodePage() { return g_workbook && g_workbook->codePage > 0 ? static_cast<UINT>(g_workbook->codePage) : CP_ACP; }

ErrorCode FileWriteError(DWORD reason) {
    return reason == ERROR_DISK_FULL || reason == ERROR_HANDLE_DISK_FULL ? kErrDiskFull : kErrFileWrite;
}

void SetDiskRoom(int64_t bytes) { g_diskRoom = bytes < 0 ? -1 : bytes; }

// --- Stream ------------------------------------------------------------------

Stream::~Stream() { WorkbookFree(buffer); }

wchar_t Stream::ReadChar() { return 0; }

void Stream::Flush() {}

uint32_t Stream::ReadRecord(uint16_t& type, uint16_t& length, void* body, uint32_t capacity) {
    type = 0;
    length = 0;
    uint8_t word[2];
    if (Read(word, 2) != 2) {
        SetError(kErrFileRead);
        return 0;
    }
    type = static_cast<uint16_t>(word[0] | word[1] << 8);
    uint32_t count = Read(word, 2);
    if (count != 2) {
        SetError(kErrFileRead);
        return 0;
    }
    uint16_t stated = static_cast<uint16_t>(word[0] | word[1] << 8);
    if (stated == 0) return count;
    // A length the caller's buffer cannot hold is damage: nothing is read
    // into the buffer.
    if (stated > capacity || !body) {
        SetError(kErrFileRead);
        return 0;
    }
    count = Read(body, stated);
    if (count != stated) {
        SetError(kErrFileRead);
        return 0;
    }
    length = stated;
    return count;
}

void Stream::AllocateBuffer() {
    if (buffer) return;
    uint32_t size = kStreamBufferSize;
    auto* block = static_cast<uint8_t*>(WorkbookAlloc(size));
    if (!block) {
        size = kStreamBufferSizeSmall;
        block = static_cast<uint8_t*>(WorkbookAlloc(size));
    }
    if (!block) return;  // stays unbuffered
    buffer = block;
    bufferSize = size;
    pendingCount = 0;
    EmptyReadBuffer();
}

void Stream::FreeBuffer() {
    if (!buffer) return;
    Flush();
    // Bytes read ahead into the buffer were never delivered: put the device
    // back where the reader is.
    if (readIndex < readFill) RawSeek(position);
    WorkbookFree(buffer);
    buffer = nullptr;
    bufferSize = pendingCount = readIndex = readFill = 0;
}

wchar_t* Stream::AllocateTextBuffer() {
    if (!textBuffer) textBuffer = static_cast<wchar_t*>(WorkbookAlloc(kTextBufferCharacters * sizeof(wchar_t)));
    textIndex = textCount = 0;
    return textBuffer;
}

void Stream::FreeTextBuffer() {
    WorkbookFree(textBuffer);
    textBuffer = nullptr;
    textIndex = textCount = 0;
}

bool Stream::WriteRecord(uint16_t type, uint16_t length, const void* body) {
    const uint8_t header[4] = {static_cast<uint8_t>(type), static_cast<uint8_t>(type >> 8),
                               static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
    if (!Write(header, 4)) return false;
    if (length == 0) return true;
    if (!body) {
        SetError(kErrFileWrite);
        return false;
    }
    return Write(body, length);
}

bool Stream::WriteAt(uint32_t offset, const void* data, uint32_t n) {
    uint32_t back = position;
    if (!Seek(offset)) {
        SetError(kErrFileWrite);
        return false;
    }
    bool written = Write(data, n);
    if (!Seek(back)) {
        SetError(kErrFileWrite);
        return false;
    }
    return written;
}

bool Stream::WritePocketRecord(uint8_t type, uint32_t length, const void* body) {
    if (!Write(&type, 1)) return false;
    if (length == 0) return true;
    if (!body) {
        SetError(kErrFileWrite);
        return false;
    }
    return Write(body, length);
}

bool Stream::WriteText(const wchar_t* text) {
    if (!text) return true;
    size_t length = std::wcslen(text);
    if (length > UINT32_MAX / sizeof(wchar_t)) {
        SetError(kErrFileWrite);
        return false;
    }
    return Write(text, static_cast<uint32_t>(length * sizeof(wchar_t)));
}

bool Stream::WriteLine(const wchar_t* text) {
    static const wchar_t kLineEnd[2] = {13, 10};
    if (!WriteText(text)) return false;
    return Write(kLineEnd, sizeof kLineEnd);
}

bool Stream::RawWrite(const void*, uint32_t) {
    SetError(kErrFileWrite);
    return false;
}

bool Stream::RawRead(void*, uint32_t, uint32_t& got) {
    got = 0;
    return false;
}

bool Stream::RawSeek(uint32_t) { return false; }

bool Stream::FlushPending() {
    if (pendingCount == 0) return true;
    uint32_t count = pendingCount;
    pendingCount = 0;
    return RawWrite(buffer, count);
}

bool Stream::SeekDevice(uint32_t offset) {
    FlushPending();
    EmptyReadBuffer();
    if (!RawSeek(offset)) return false;
    position = offset;
    return true;
}

bool Stream::BufferedWrite(const void* data, uint32_t n) {
    if (n == 0) return true;
    if (readIndex < readFill) {
        // Writing after reading without a seek: the device is ahead of the
        // reader by the bytes read into the buffer.
        EmptyReadBuffer();
        if (!RawSeek(position)) {
            SetError(kErrFileWrite);
            return false;
        }
    }
    if (buffer) {
        if (static_cast<uint64_t>(pendingCount) + n > bufferSize) {
            if (!FlushPending()) return false;
        }
        if (n <= bufferSize) {
            std::memcpy(buffer + pendingCount, data, n);
            pendingCount += n;
            position += n;
            return true;
        }
        // Larger than the whole buffer: straight behind the bytes just written.
    }
    if (!RawWrite(data, n)) return false;
    position += n;
    return true;
}

uint32_t Stream::BufferedRead(void* out, uint32_t n) {
    if (n == 0) return 0;
    if (pendingCount) FlushPending();  // reading after writing without a seek
    auto* target = static_cast<uint8_t*>(out);
    uint32_t got = 0;
    if (!buffer) {
        bool called = RawRead(target, n, got);
        got = Min(got, n);
        if (!called || got == 0) {
            SetError(kErrFileRead);
            return got;
        }
        position += got;
        return got;  // a short read at the end of the data is no failure
    }
    uint32_t unread = readFill - readIndex;
    if (unread >= n) {
        std::memcpy(target, buffer + readIndex, n);
        readIndex += n;
        position += n;
        return n;
    }
    std::memcpy(target, buffer + readIndex, unread);
    uint32_t needed = n - unread;
    bool called;
    if (needed > bufferSize) {
        // More than a whole buffer: straight into the caller's memory.
        EmptyReadBuffer();
        called = RawRead(target + unread, needed, got);
        got = Min(got, needed);
    } else {
        called = RawRead(buffer, bufferSize, got);
        got = Min(got, bufferSize);
        readFill = called ? got : 0;
        readIndex = 0;
        uint32_t served = Min(readFill, needed);
        std::memcpy(target + unread, buffer, served);
        readIndex = served;
        got = served;
    }
    if (!called || got < needed) {
        SetError(kErrFileRead);
        return unread + got;
    }
    position += n;
    return n;
}

// --- FileStream ----------------------------------------------------------------

bool FileStream::Seek(uint32_t offset) { return SeekDevice(offset); }

bool FileStream::Write(const void* data, uint32_t n) {
    if (!scrambling) return BufferedWrite(data, n);
    if (n == 0) return true;
    if (readIndex < readFill) {
        EmptyReadBuffer();
        if (!RawSeek(position)) {
            SetError(kErrFileWrite);
            return false;
        }
    }
    // Scrambled bytes bypass the buffer; whatever is pending goes first so
    // that the file keeps the order of the writes.
    if (!FlushPending()) return false;
    const auto* source = static_cast<const uint8_t*>(data);
    uint8_t chunk[kScrambleChunk];
    for (uint32_t done = 0; done < n;) {
        uint32_t size = Min(n - done, kScrambleChunk);
        std::memcpy(chunk, source + done, size);
        Scramble(chunk, size);
        if (!RawWrite(chunk, size)) return false;
        done += size;
    }
    position += n;
    return true;
}

uint32_t FileStream::Read(void* out, uint32_t n) {
    uint32_t count = BufferedRead(out, n);
    if (scrambling) Unscramble(static_cast<uint8_t*>(out), count);
    return count;
}

void FileStream::Flush() { FlushPending(); }

bool FileStream::RawWrite(const void* data, uint32_t n) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // A disk that fills up takes part of a write and reports the short
    // count; the write of the rest then fails and tells why.
    for (uint32_t done = 0; done < n;) {
        DWORD written = 0;
        if (!WriteToFile(handle, bytes + done, n - done, &written)) {
            SetError(FileWriteError(GetLastError()));
            return false;
        }
        if (written == 0 || written > n - done) {
            SetError(kErrFileWrite);
            return false;
        }
        done += written;
    }
    return true;
}

bool FileStream::RawRead(void* out, uint32_t n, uint32_t& got) {
    DWORD count = 0;
    BOOL called = ReadFile(handle, out, n, &count, nullptr);
    got = count;
    return called != FALSE;
}

bool FileStream::RawSeek(uint32_t offset) {
    LONG high = 0;
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer(handle, static_cast<LONG>(offset), &high, FILE_BEGIN);
    return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

wchar_t FileStream::ReadChar() {
    if (!textBuffer) return 0;
    while (textIndex >= textCount) {
        if (!FillTextBuffer()) return 0;
    }
    wchar_t c = textBuffer[textIndex++];
    return c ? c : 1;  // 0 means the end, so a NUL character reads as 1
}

// Reads the next block of bytes straight from the file and converts it into
// the text buffer. The first block decides the encoding: a UTF-16 mark
// (FF FE) makes the file UTF-16 little-endian, a UTF-8 mark (EF BB BF)
// UTF-8, and without a mark the workbook's code page applies. The mark is
// not text. False at the end of the file (or when reading failed).
bool FileStream::FillTextBuffer() {
    uint8_t bytes[kTextBlockBytes];
    uint32_t carried = textCarryCount;
    std::memcpy(bytes, textCarry, carried);
    textCarryCount = 0;
    DWORD got = 0;
    if (!ReadFile(handle, bytes + carried, kTextBlockBytes - carried, &got, nullptr)) {
        SetError(kErrFileRead);
        return false;
    }
    got = Min(got, kTextBlockBytes - carried);
    uint32_t total = carried + got;
    if (total == 0) return false;

    uint32_t start = 0;
    if (byteOrderMark < 0) {
        if (total >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
            byteOrderMark = kTextMarkUtf16;
            start = 2;
        } else if (total >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
            byteOrderMark = kTextMarkUtf8;
            start = 3;
        } else {
            byteOrderMark = kTextMarkNone;
        }
    }
    textIndex = textCount = 0;
    if (byteOrderMark == kTextMarkUtf16) {
        uint32_t units = (total - start) / 2;
        for (uint32_t i = 0; i < units; ++i)
            textBuffer[i] = static_cast<wchar_t>(bytes[start + 2 * i] | bytes[start + 2 * i + 1] << 8);
        textCount = units;
        if ((total - start) % 2) {
            if (got > 0) {
                textCarry[0] = bytes[total - 1];  // the first half of the next unit
                textCarryCount = 1;
            } else {
                textBuffer[textCount++] = 0xFFFD;  // a unit cut by the end of the file
            }
        }
        return true;
    }

    UINT codePage = byteOrderMark == kTextMarkUtf8 ? CP_UTF8 : FileCodePage();
    uint32_t end = total;
    if (got > 0) {
        // At the end of the file a cut character is converted as it stands.
        uint32_t partial = PartialCharacterAtEnd(codePage, bytes + start, total - start);
        end -= partial;
        std::memcpy(textCarry, bytes + end, partial);
        textCarryCount = partial;
    }
    if (end <= start) return true;  // nothing whole yet: the caller reads on

    auto source = reinterpret_cast<const char*>(bytes + start);
    int length = static_cast<int>(end - start);
    int made = MultiByteToWideChar(codePage, MB_PRECOMPOSED, source, length, textBuffer, kTextBufferCharacters);
    // Some code pages (UTF-8 among them) accept no flags.
    if (made == 0 && GetLastError() == ERROR_INVALID_FLAGS)
        made = MultiByteToWideChar(codePage, 0, source, length, textBuffer, kTextBufferCharacters);
    if (made <= 0) {
        SetError(kErrFileRead);
        return false;
    }
    textCount = static_cast<uint32_t>(made);
    return true;
}

void FileStream::SetScrambleKey(const wchar_t* password) {
    const wchar_t* text = password ? password : L"";
    size_t length = std::wcslen(text);
    // The second unit is the terminator of a one-character password; an
    // empty password has no second unit and counts it as 0.
    uint8_t first = static_cast<uint8_t>(length > 0 ? text[0] : 0);
    uint8_t second = static_cast<uint8_t>(length > 1 ? text[1] : 0);
    keyA = static_cast<uint8_t>(static_cast<uint8_t>(length) + kScrambleKeyAddendA);
    keyB = static_cast<uint8_t>(first + second + kScrambleKeyAddendB);
    scrambling = 1;
}

void FileStream::Scramble(uint8_t* bytes, uint32_t n) const {
    for (uint32_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>((bytes[i] ^ keyA) + keyB);
}

void FileStream::Unscramble(uint8_t* bytes, uint32_t n) const {
    for (uint32_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint8_t>(bytes[i] - keyB) ^ keyA);
}

// --- OleStream -----------------------------------------------------------------

bool OleStream::Seek(uint32_t offset) { return SeekDevice(offset); }

bool OleStream::Write(const void* data, uint32_t n) { return BufferedWrite(data, n); }

uint32_t OleStream::Read(void* out, uint32_t n) { return BufferedRead(out, n); }

void OleStream::Flush() { FlushPending(); }

bool OleStream::RawWrite(const void* data, uint32_t n) {
    ULONG written = 0;
    HRESULT result = stream ? stream->Write(data, n, &written) : E_POINTER;
    if (FAILED(result) || written < n) {
        bool full = result == STG_E_MEDIUMFULL || result == HRESULT_FROM_WIN32(ERROR_DISK_FULL) ||
                    result == HRESULT_FROM_WIN32(ERROR_HANDLE_DISK_FULL);
        SetError(full ? kErrDiskFull : kErrFileWrite);
        return false;
    }
    return true;
}

bool OleStream::RawRead(void* out, uint32_t n, uint32_t& got) {
    ULONG count = 0;
    HRESULT result = stream ? stream->Read(out, n, &count) : E_POINTER;
    got = count;
    return SUCCEEDED(result);
}

bool OleStream::RawSeek(uint32_t offset) {
    if (!stream) return false;
    LARGE_INTEGER move;
    move.QuadPart = offset;
    return SUCCEEDED(stream->Seek(move, STREAM_SEEK_SET, nullptr));
}

// --- MemoryStream --------------------------------------------------------------

void MemoryStream::AttachBlock(HLOCAL existing) {
    block = existing;
    capacity = sizeMark = existing ? static_cast<uint32_t>(LocalSize(existing)) : 0;
    position = 0;
}

bool MemoryStream::Seek(uint32_t offset) {
    position = offset;
    return true;
}

bool MemoryStream::Reserve(uint32_t needed) {
    if (capacity >= needed) return true;
    uint64_t steps = (static_cast<uint64_t>(needed) - capacity + kMemoryStreamStep - 1) / kMemoryStreamStep;
    uint64_t grown = capacity + steps * kMemoryStreamStep;
    if (grown > UINT32_MAX || AllocationShouldFail()) {
        SetError(kErrOutOfMemory);
        return false;
    }
    // Zeroed, so that a gap left by a seek past the end holds no stale bytes.
    HLOCAL larger = block ? LocalReAlloc(block, static_cast<SIZE_T>(grown), LMEM_MOVEABLE | LMEM_ZEROINIT)
                          : LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, static_cast<SIZE_T>(grown));
    if (!larger) {
        SetError(kErrOutOfMemory);
        return false;
    }
    block = larger;
    capacity = static_cast<uint32_t>(grown);
    return true;
}

bool MemoryStream::Write(const void* data, uint32_t n) {
    if (n == 0) return true;
    uint64_t end = static_cast<uint64_t>(position) + n;
    if (end > UINT32_MAX) {
        SetError(kErrOutOfMemory);
        return false;
    }
    if (!Reserve(static_cast<uint32_t>(end))) return false;
    auto* memory = static_cast<uint8_t*>(LocalLock(block));
    if (!memory) {
        SetError(kErrOutOfMemory);
        return false;
    }
    std::memcpy(memory + position, data, n);
    LocalUnlock(block);
    position = static_cast<uint32_t>(end);
    if (sizeMark < position) sizeMark = position;
    return true;
}

uint32_t MemoryStream::Read(void* out, uint32_t n) {
    uint32_t limit = Min(sizeMark, capacity);
    if (n == 0 || !block || position >= limit) return 0;
    uint32_t count = Min(n, limit - position);
    auto* memory = static_cast<const uint8_t*>(LocalLock(block));
    if (!memory) return 0;
    std::memcpy(out, memory + position, count);
    LocalUnlock(block);
    position += count;
    return count;
}
