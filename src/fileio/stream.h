// The byte streams every file and clipboard format is read and written
// through: a file handle (FileStream), a stream of an OLE compound file
// (OleStream) or a block of movable local memory (MemoryStream). Beside the
// virtual operations the family has the record framing shared by the native
// format and BIFF (u16 type, u16 length, body), the one-byte framing of
// Pocket Excel, UTF-16 text lines, and the scrambling of the bytes of native
// files that carry a password.
//
// A stream is used either for writing or for reading between two seeks; the
// optional buffer serves the direction in use. The handle, the IStream and
// the memory block belong to whoever made them: a stream never closes,
// releases or frees them. The stream buffer comes from the private heap and
// is freed by the destructor; the text buffer of ReadChar is freed by the
// caller that allocated it.
//
// Failures set an ErrorCode: 13 for a read, 14 (48 when the disk is full)
// for a write, 15 when a memory stream cannot grow. The first error stays
// pending; writers may go on writing and test the error at the end.
#pragma once
#include <cstdint>
#include <windows.h>
#include <objidl.h>

#include "model/error_state.h"

constexpr uint32_t kStreamBufferSize = 65536;
constexpr uint32_t kStreamBufferSizeSmall = 16384;  // when memory is short
constexpr uint32_t kTextBufferCharacters = 2048;    // characters of ReadChar's buffer
constexpr uint32_t kTextBlockBytes = 2048;          // bytes ReadChar converts per call
constexpr uint32_t kMemoryStreamStep = 1024;        // a memory stream grows by whole steps
constexpr uint32_t kScrambleChunk = 1024;           // scrambled writes go out in chunks of this

// The fixed parts of the scramble key. Stored password-protected files were
// scrambled with them: they must never change.
constexpr uint8_t kScrambleKeyAddendA = 0x5B;
constexpr uint8_t kScrambleKeyAddendB = 0xA7;

// The code page of 8-bit text in files: the open workbook's, else the
// regional one.
UINT FileCodePage();

// The error of a file write that failed with the system's reason: 48 when
// the disk is full, else 14.
ErrorCode FileWriteError(DWORD reason);

// --- Fault injection (tests) -------------------------------------------------
// After `bytes` more bytes have gone to files through FileStream, the disk
// acts as full: the write that crosses the limit passes what still fits and
// reports the short count, and every later write fails with ERROR_DISK_FULL,
// as a file system that fills up does. A negative count turns this off.
void SetDiskRoom(int64_t bytes);

class Stream {
public:
    // Offset from the start of the stream of the next byte read or written.
    uint32_t position = 0;
    // ReadChar's characters (kTextBufferCharacters), the next one and how many.
    wchar_t* textBuffer = nullptr;
    uint32_t textIndex = 0;
    uint32_t textCount = 0;
    // The byte buffer (none: unbuffered) and its size.
    uint8_t* buffer = nullptr;
    uint32_t bufferSize = 0;
    // Write side: bytes in the buffer not yet passed on.
    uint32_t pendingCount = 0;
    // Read side: the next unread byte, and the end of what the last refill
    // brought (bytes past it are never served). Nothing is unread when the
    // index has reached the fill mark.
    uint32_t readIndex = 0;
    uint32_t readFill = 0;

    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    // Frees the stream buffer only.
    virtual ~Stream();

    // Moves to an offset from the start: pending bytes are written first and
    // the read buffer is emptied. False when the move failed (no error is
    // set for the move itself; a failed flush sets its own).
    virtual bool Seek(uint32_t offset) = 0;
    // Writes n bytes; false (with the error set) when they could not be.
    virtual bool Write(const void* data, uint32_t n) = 0;
    // Reads up to n bytes; returns the count delivered. See the classes for
    // what counts as a failure (error 13).
    virtual uint32_t Read(void* out, uint32_t n) = 0;
    // The next character of a text file, 0 at its end. Only FileStream reads
    // text; the others return 0.
    virtual wchar_t ReadChar();
    // Reads a u16 type, a u16 length and the body into `body`, which holds
    // `capacity` bytes. Returns the count of the last read (2 for an empty
    // body). A header cut short, a length above the capacity or a body cut
    // short sets error 13 and returns 0; nothing is written past the buffer.
    virtual uint32_t ReadRecord(uint16_t& type, uint16_t& length, void* body, uint32_t capacity);
    // Writes the pending bytes out.
    virtual void Flush();

    // A 64 KB buffer from the private heap, else a 16 KB one, else none
    // (the stream stays unbuffered). Does nothing when there is one already.
    void AllocateBuffer();
    // Writes the pending bytes and returns to unbuffered operation.
    void FreeBuffer();
    // The text buffer of ReadChar from the private heap; null when memory
    // is short (the caller reports error 15).
    wchar_t* AllocateTextBuffer();
    void FreeTextBuffer();

    // u16 type, u16 length, then the body when the length is not 0.
    bool WriteRecord(uint16_t type, uint16_t length, const void* body);
    // Writes at an earlier offset and comes back: patches lengths and
    // offsets not known when they were written. Error 14 when the stream
    // cannot be moved there.
    bool WriteAt(uint32_t offset, const void* data, uint32_t n);
    // Pocket Excel framing: the type as one byte, then the body; no length.
    bool WritePocketRecord(uint8_t type, uint32_t length, const void* body);
    // The UTF-16 characters of the text, without its terminator.
    bool WriteText(const wchar_t* text);
    // The characters, then 13 and 10.
    bool WriteLine(const wchar_t* text);

protected:
    // The device under a buffered stream. RawWrite passes all n bytes or
    // fails with the error set; RawRead reports the count brought and fails
    // only when the call itself fails.
    virtual bool RawWrite(const void* data, uint32_t n);
    virtual bool RawRead(void* out, uint32_t n, uint32_t& got);
    virtual bool RawSeek(uint32_t offset);

    // Buffered operation over the raw device, shared by the file and OLE
    // streams.
    bool BufferedWrite(const void* data, uint32_t n);
    uint32_t BufferedRead(void* out, uint32_t n);
    bool SeekDevice(uint32_t offset);
    // Writes the pending bytes; false when that failed.
    bool FlushPending();
    void EmptyReadBuffer() { readIndex = readFill = bufferSize; }
};

// What a text file read by FileStream::ReadChar begins with.
enum : int32_t {
    kTextMarkUnknown = -1,  // nothing read yet
    kTextMarkNone = 0,      // no mark: the workbook's code page
    kTextMarkUtf16 = 1,     // FF FE: UTF-16 little-endian
    kTextMarkUtf8 = 2,      // EF BB BF: UTF-8
};

class FileStream : public Stream {
public:
    HANDLE handle;
    int32_t scrambling = 0;
    uint8_t keyA = 0;
    uint8_t keyB = 0;
    // ReadChar's byte-order mark: kTextMarkUnknown until the first block
    // was read, then what it began with.
    int32_t byteOrderMark = kTextMarkUnknown;
    // Bytes of a character cut by the end of the last text block.
    uint8_t textCarry[4] = {};
    uint32_t textCarryCount = 0;

    explicit FileStream(HANDLE file) : handle(file) {}

    bool Seek(uint32_t offset) override;
    bool Write(const void* data, uint32_t n) override;
    uint32_t Read(void* out, uint32_t n) override;
    wchar_t ReadChar() override;
    void Flush() override;

    // Turns scrambling on with the key derived from the password.
    void SetScrambleKey(const wchar_t* password);
    void Scramble(uint8_t* bytes, uint32_t n) const;
    void Unscramble(uint8_t* bytes, uint32_t n) const;

protected:
    bool RawWrite(const void* data, uint32_t n) override;
    bool RawRead(void* out, uint32_t n, uint32_t& got) override;
    bool RawSeek(uint32_t offset) override;

private:
    bool FillTextBuffer();
};

class OleStream : public Stream {
public:
    IStream* stream;

    explicit OleStream(IStream* oleStream) : stream(oleStream) {}

    bool Seek(uint32_t offset) override;
    bool Write(const void* data, uint32_t n) override;
    uint32_t Read(void* out, uint32_t n) override;
    void Flush() override;

protected:
    bool RawWrite(const void* data, uint32_t n) override;
    bool RawRead(void* out, uint32_t n, uint32_t& got) override;
    bool RawSeek(uint32_t offset) override;
};

class MemoryStream : public Stream {
public:
    uint32_t capacity = 0;   // bytes allocated
    HLOCAL block = nullptr;  // movable local memory; also its handle
    uint32_t sizeMark = 0;   // one past the last byte ever written

    MemoryStream() = default;

    // Lays the stream over an existing block for reading (a paste): the
    // capacity and the size mark become the block's LocalSize.
    void AttachBlock(HLOCAL existing);

    bool Seek(uint32_t offset) override;
    bool Write(const void* data, uint32_t n) override;
    // Copies up to the size mark; 0 at or past it. Sets no error.
    uint32_t Read(void* out, uint32_t n) override;

    // Grows the block in whole 1 KB steps to hold at least `needed` bytes;
    // false (error 15) with block and capacity unchanged when it cannot.
    bool Reserve(uint32_t needed);
};
