/*
 * Drives the file, memory and compound-file streams through real Windows handles and blocks, and
 * compares bytes, positions and error codes. A typical test writes through one stream, flushes and
 * closes or rewinds, then reads back and compares with data built from a seed or spelled out byte
 * by byte. Program state is reset before each test, and failures are produced on demand through
 * counters for memory and disk room. Errors are sticky: the first one stays until it is cleared,
 * so tests that expect several errors clear between them. The streams borrow their handles,
 * interfaces and blocks, so the tests close or free those themselves.
 */
#include "fileio/stream.h"

#include <windows.h>
#include <objbase.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/error_state.h"
#include "model/memory.h"
#include "model/text_util.h"
#include "model/workbook.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The compound-file tests need COM on this thread; the program's own
// start-up does the same before any file is opened.
class ComEnvironment : public ::testing::Environment {
public:
    void SetUp() override { CoInitialize(nullptr); }
    void TearDown() override { CoUninitialize(); }
};
// The variable exists so that registration runs during static initialization, before the tests
// start. Googletest takes ownership of the environment object and deletes it.
const ::testing::Environment* const g_comEnvironment = ::testing::AddGlobalTestEnvironment(new ComEnvironment);

// Deterministic filler from a linear congruential generator: the same size and seed give the same
// bytes, so a reader can rebuild the expected data instead of keeping it. Bits 16 to 23 of the
// state are used because the low bits of such a generator repeat after very few steps. A shorter
// pattern is a prefix of a longer one with the same seed.
Bytes Pattern(size_t n, uint32_t seed) {
    Bytes out(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = static_cast<uint8_t>(x >> 16);
    }
    return out;
}

// A private folder under the temporary path, emptied after each test.
class TempFolder {
public:
    // The process id separates test programs running at the same time, and the static counter
    // separates folders within one process. GetTempPathW returns a path that ends in a backslash,
    // so the name follows it directly.
    TempFolder() {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        static int serial = 0;
        wchar_t name[MAX_PATH];
        swprintf(name, MAX_PATH, L"%lsvelmo_streams_%lu_%d\\", base, GetCurrentProcessId(), ++serial);
        folder_ = name;
        CreateDirectoryW(folder_.c_str(), nullptr);
    }
    // Handles must be closed before this runs, because an open file without delete sharing can't
    // be deleted. The attribute is reset first since DeleteFileW refuses read-only files, and
    // RemoveDirectoryW works only on an empty folder, so it comes last.
    ~TempFolder() {
        for (const std::wstring& file : files_) {
            SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(file.c_str());
        }
        RemoveDirectoryW(folder_.c_str());
    }
    // Only names the file and registers it for deletion; nothing is created here. Asking twice for
    // one name just lists it twice, and the second deletion fails without effect.
    std::wstring Path(const wchar_t* name) {
        std::wstring path = folder_ + name;
        files_.push_back(path);
        return path;
    }

private:
    std::wstring folder_;
    std::vector<std::wstring> files_;
};

// Share mode 0 means no second handle can be opened until this one is closed. That is why tests
// close the file before ReadFileBytes, or use HandleBytes on the handle they hold.
HANDLE OpenFile(const std::wstring& path, DWORD access, DWORD disposition) {
    return CreateFileW(path.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The ASSERT macros leave only this helper, not the calling test. For empty input no write is made
// and the count stays 0, which still matches the size.
void WriteFileBytes(const std::wstring& path, const Bytes& bytes) {
    HANDLE file = OpenFile(path, GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    if (!bytes.empty()) WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_EQ(written, bytes.size());
}

// Returns an empty vector when the file can't be opened, so a comparison with non-empty expected
// data fails. The result is cut to the number of bytes actually read.
Bytes ReadFileBytes(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    Bytes out;
    if (file == INVALID_HANDLE_VALUE) return out;
    out.resize(GetFileSize(file, nullptr));
    DWORD got = 0;
    if (!out.empty()) ReadFile(file, out.data(), static_cast<DWORD>(out.size()), &got, nullptr);
    CloseHandle(file);
    out.resize(got);
    return out;
}

// The whole content of a file open without sharing, through its own handle.
Bytes HandleBytes(HANDLE file) {
    // Leaves the file pointer at the end of the file. Anyone who goes on using the handle has to
    // set the position again first.
    Bytes out(GetFileSize(file, nullptr));
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    DWORD got = 0;
    if (!out.empty()) ReadFile(file, out.data(), static_cast<DWORD>(out.size()), &got, nullptr);
    out.resize(got);
    return out;
}

// Copies up to the size mark, not the capacity, so the unused rest of the last kilobyte is left
// out. A stream that has not allocated a block gives an empty result. LocalLock yields the address
// for movable and fixed blocks alike.
Bytes MemoryBytes(const MemoryStream& stream) {
    Bytes out(stream.sizeMark);
    if (stream.block && stream.sizeMark) {
        const void* memory = LocalLock(stream.block);
        std::memcpy(out.data(), memory, stream.sizeMark);
        LocalUnlock(stream.block);
    }
    return out;
}

class StreamTest : public ::testing::Test {
protected:
    // Clears state left by an earlier test, including a pending error, which would otherwise hide
    // the first error of this one.
    void SetUp() override { ResetProgramState(); }
    // Passing -1 switches injected allocation failures off. Doing it here covers a test that left
    // early through an ASSERT.
    void TearDown() override { SetAllocationFailure(-1); }
    // Googletest builds a new fixture object for each test, so each one gets its own folder,
    // removed after TearDown.
    TempFolder temp;
};

// --- Each stream kind: write through one stream, read through a fresh one ---

enum class Kind { File, Memory, Ole };

// Makes the writing stream, then the reading stream over what was written,
// the way the program saves and opens: a file handle, a clipboard-style
// memory block, the "Workbook" stream of a compound file.
class Backing {
public:
    // Chooses a path only; nothing is opened until Writer is called. The memory kind needs no
    // path.
    Backing(Kind kind, bool buffered, TempFolder& temp) : kind_(kind), buffered_(buffered) {
        if (kind == Kind::File) path_ = temp.Path(L"round.vlm");
        if (kind == Kind::Ole) path_ = temp.Path(L"round.xls");
    }
    ~Backing() { Close(); }

    // Call this once, before Reader. The returned stream belongs to this object and is valid until
    // Reader replaces it or the object is destroyed.
    Stream* Writer() {
        switch (kind_) {
            case Kind::File:
                file_ = OpenFile(path_, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
                EXPECT_NE(file_, INVALID_HANDLE_VALUE);
                stream_.reset(new FileStream(file_));
                break;
            case Kind::Memory:
                stream_.reset(new MemoryStream);
                break;
            case Kind::Ole:
                EXPECT_EQ(StgCreateDocfile(path_.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage_),
                          S_OK);
                EXPECT_EQ(storage_->CreateStream(L"Workbook", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                                 &ole_),
                          S_OK);
                stream_.reset(new OleStream(ole_));
                break;
        }
        if (buffered_) stream_->AllocateBuffer();
        return stream_.get();
    }

    // Flushes the writer, lets its device go, and opens the data for reading.
    Stream* Reader() {
        // Pending bytes must reach the device before the writer is destroyed and the data is
        // measured and reopened. The pointer handed out by Writer is dead after this call.
        stream_->Flush();
        if (kind_ == Kind::Memory) {
            // The handle is taken out before the stream is deleted, and the block outlives that
            // stream. From here on this object owns the block and Close frees it.
            HLOCAL block = static_cast<MemoryStream*>(stream_.get())->block;
            // The size has to be taken from the writer's size mark now. A stream attached to the
            // block takes its size from LocalSize, which covers the whole allocation: 10 bytes
            // written would show as at least 1024.
            written_ = MemoryBytes(*static_cast<MemoryStream*>(stream_.get()));
            stream_.reset();
            block_ = block;
            auto* reader = new MemoryStream;
            reader->AttachBlock(block_);
            stream_.reset(reader);
            return stream_.get();
        }
        stream_.reset();
        // The file was opened without sharing and the storage exclusively, so the reopening below
        // would be refused while the first handles live. Close also commits the storage.
        Close();
        if (kind_ == Kind::File) {
            written_ = ReadFileBytes(path_);
            file_ = OpenFile(path_, GENERIC_READ, OPEN_EXISTING);
            EXPECT_NE(file_, INVALID_HANDLE_VALUE);
            stream_.reset(new FileStream(file_));
        } else {
            EXPECT_EQ(StgOpenStorage(path_.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &storage_), S_OK);
            EXPECT_EQ(storage_->OpenStream(L"Workbook", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &ole_), S_OK);
            stream_.reset(new OleStream(ole_));
            // STATFLAG_NONAME leaves out the stream's name, which would otherwise have to be
            // freed. The zeros assigned below stand only for the size; the content is checked by
            // reading it through the stream.
            STATSTG stat{};
            ole_->Stat(&stat, STATFLAG_NONAME);
            written_.assign(static_cast<size_t>(stat.cbSize.QuadPart), 0);
        }
        if (buffered_) stream_->AllocateBuffer();
        return stream_.get();
    }

    // What the writer left (for the compound file only its size is known).
    const Bytes& Written() const { return written_; }

private:
    // The order matters: the stream goes before the handle or interface it works on, and the inner
    // IStream before its storage. Each member is set back to its empty value, so the call from
    // Reader and the later one from the destructor don't release anything twice.
    void Close() {
        stream_.reset();
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
        if (ole_) ole_->Release();
        ole_ = nullptr;
        if (storage_) {
            storage_->Commit(STGC_DEFAULT);
            storage_->Release();
        }
        storage_ = nullptr;
        if (block_) LocalFree(block_);
        block_ = nullptr;
    }

    Kind kind_;
    bool buffered_;
    std::wstring path_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    IStorage* storage_ = nullptr;
    IStream* ole_ = nullptr;
    // Filled only by Reader for the memory kind; while the writer is in use the block is reachable
    // through the stream alone.
    HLOCAL block_ = nullptr;
    std::unique_ptr<Stream> stream_;
    Bytes written_;
};

// The parameter pairs the kind of stream with whether AllocateBuffer is called on it. Both must
// behave alike from the outside.
class StreamKindTest : public StreamTest, public ::testing::WithParamInterface<std::tuple<Kind, bool>> {
protected:
    // Backing holds raw handles and would release them twice if it were copied. Returning the
    // temporary directly builds it in the caller's variable, so no copy is made.
    Backing MakeBacking() { return Backing(std::get<0>(GetParam()), std::get<1>(GetParam()), temp); }
};

// Record bodies of every size class, up to the largest a u16 length can say.
const uint16_t kRecordLengths[] = {0, 1, 2, 3, 255, 256, 1023, 1024, 8224, 10000, 16384, 40000, 65535};

// Writes every length class followed by pocket records and text, then reads the same sequence back
// through a fresh stream. The types count up from 0x0800, so a reader that falls out of step shows
// a wrong type at once.
TEST_P(StreamKindTest, RecordsTextAndPocketRecordsComeBackAsWritten) {
    Backing backing = MakeBacking();
    Stream* out = backing.Writer();
    uint32_t expectedSize = 0;
    for (size_t i = 0; i < std::size(kRecordLengths); ++i) {
        Bytes body = Pattern(kRecordLengths[i], static_cast<uint32_t>(i));
        EXPECT_TRUE(out->WriteRecord(static_cast<uint16_t>(0x0800 + i), kRecordLengths[i], body.data()));
        expectedSize += 4 + kRecordLengths[i];
    }
    const uint8_t pocketBody[5] = {9, 8, 7, 6, 5};
    EXPECT_TRUE(out->WritePocketRecord(0x17, 5, pocketBody));
    EXPECT_TRUE(out->WritePocketRecord(0x02, 0, nullptr));
    EXPECT_TRUE(out->WriteLine(L"Zoë\x263A"));
    EXPECT_TRUE(out->WriteText(L"end"));
    // A pocket record is one type byte plus its body with no length: 1 + 5 = 6, and 1 for the
    // empty one. The line is 4 characters plus CR and LF, 6 units or 12 bytes; the plain text is 3
    // units without terminator, 6 bytes. With 13 headers and 142707 body bytes the total is
    // 142784.
    expectedSize += 6 + 1 + 2 * 6 + 2 * 3;
    EXPECT_EQ(out->position, expectedSize);
    EXPECT_FALSE(ErrorPending());

    Stream* in = backing.Reader();
    EXPECT_EQ(backing.Written().size(), expectedSize);
    std::vector<uint8_t> buffer(65535);
    for (size_t i = 0; i < std::size(kRecordLengths); ++i) {
        uint16_t type = 0, length = 0;
        uint32_t count = in->ReadRecord(type, length, buffer.data(), static_cast<uint32_t>(buffer.size()));
        // An empty record returns 2, because 0 is what a failed read returns. Callers therefore
        // have to take the body size from the length and use the result only to tell success from
        // failure.
        ASSERT_EQ(count, kRecordLengths[i] ? kRecordLengths[i] : 2u) << "record " << i;
        EXPECT_EQ(type, 0x0800 + i);
        // Has to stop the test on a mismatch, since the length is used next to form a range in the
        // buffer.
        ASSERT_EQ(length, kRecordLengths[i]);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + length), Pattern(length, static_cast<uint32_t>(i)));
    }
    // Pocket records carry no length, so the reader must know the sizes: 1 + 5 bytes for the first
    // and 1 for the second, read here in one go.
    uint8_t pocket[7] = {};
    EXPECT_EQ(in->Read(pocket, 7), 7u);
    EXPECT_EQ(Bytes(pocket, pocket + 7), (Bytes{0x17, 9, 8, 7, 6, 5, 0x02}));
    wchar_t text[9] = {};
    EXPECT_EQ(in->Read(text, 18), 18u);
    // The array holds exactly 9 units and no terminator, so the count is given explicitly.
    EXPECT_EQ(std::wstring(text, 9), std::wstring(L"Zoë\x263A\r\nend"));
    EXPECT_EQ(in->position, expectedSize);
    EXPECT_FALSE(ErrorPending());
}

// Patches bytes that were written long before and checks that the write position doesn't move.
// Layout: placeholder at 0 to 3, record type at 4 and 5, its length at 6 and 7, body from 8 on.
TEST_P(StreamKindTest, WriteAtPatchesEarlierBytesAndComesBack) {
    Backing backing = MakeBacking();
    Stream* out = backing.Writer();
    // A record whose length is known only once its body is written, as the
    // string table of the Excel writer does it, and a far-away offset.
    const uint8_t placeholder[4] = {0, 0, 0, 0};
    out->Write(placeholder, 4);
    out->WriteRecord(0x00FC, 0, nullptr);
    Bytes body = Pattern(70000, 3);
    out->Write(body.data(), static_cast<uint32_t>(body.size()));
    const uint32_t before = out->position;
    // These are the low 16 bits of the body size, low byte first: 70000 - 65536 = 4464 = 0x1170.
    const uint8_t length[2] = {0x70, 0x11};
    // In the buffered file run the body is larger than the buffer, so the header has already gone
    // to the file and the patch must reach it there, not in memory.
    EXPECT_TRUE(out->WriteAt(6, length, 2));
    const uint8_t offset[4] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_TRUE(out->WriteAt(0, offset, 4));
    // If WriteAt left the position behind the patch, the tail written next would overwrite the
    // start of the data instead of following the body.
    EXPECT_EQ(out->position, before);
    const uint8_t tail[3] = {0xAA, 0xBB, 0xCC};
    out->Write(tail, 3);
    EXPECT_FALSE(ErrorPending());

    Stream* in = backing.Reader();
    Bytes expected = {0x78, 0x56, 0x34, 0x12, 0xFC, 0x00, 0x70, 0x11};
    expected.insert(expected.end(), body.begin(), body.end());
    expected.insert(expected.end(), tail, tail + 3);
    Bytes read(expected.size() + 10);
    // Asks for exactly the 78011 bytes written. The memory reader sees its whole allocation as
    // content, so asking for more could return extra bytes there but not from the other kinds.
    EXPECT_EQ(in->Read(read.data(), static_cast<uint32_t>(expected.size())), expected.size());
    read.resize(expected.size());
    EXPECT_EQ(read, expected);
    // Seeking back into what was read serves the same bytes again.
    uint8_t again[4] = {};
    // The last read ended at 78011, so this goes far back. The four bytes are the patched length
    // and the first two of the body, which shows that the patch and its surroundings are both
    // served again.
    EXPECT_TRUE(in->Seek(6));
    EXPECT_EQ(in->Read(again, 4), 4u);
    EXPECT_EQ(Bytes(again, again + 4), Bytes(expected.begin() + 6, expected.begin() + 10));
    EXPECT_FALSE(ErrorPending());
}

// Googletest accepts only letters, digits and underscores in these names and requires them to be
// unique; the first pair becomes FileUnbuffered.
std::string KindName(const ::testing::TestParamInfo<std::tuple<Kind, bool>>& info) {
    const char* kind = std::get<0>(info.param) == Kind::File ? "File" : std::get<0>(info.param) == Kind::Memory ? "Memory" : "Ole";
    return std::string(kind) + (std::get<1>(info.param) ? "Buffered" : "Unbuffered");
}

// Three kinds times two buffer settings give six variants of each parameterized test.
INSTANTIATE_TEST_SUITE_P(EveryKind, StreamKindTest,
                         ::testing::Combine(::testing::Values(Kind::File, Kind::Memory, Kind::Ole), ::testing::Bool()),
                         KindName);

// --- Record framing --------------------------------------------------------------

TEST_F(StreamTest, RecordFramingIsLittleEndianWithOptionalBody) {
    MemoryStream out;
    const uint8_t body[3] = {1, 2, 3};
    out.WriteRecord(0x0809, 3, body);
    out.WriteRecord(0x000A, 0, nullptr);
    out.WritePocketRecord(0x21, 3, body);
    out.WriteLine(L"A");
    // Multi-byte values go low byte first, so type 0x0809 becomes 09 08. The sizes add up to 7 + 4
    // + 4 + 6 = 21 bytes: the empty record is a bare header, the pocket record has no length, and
    // the line ends in two-byte CR and LF.
    EXPECT_EQ(MemoryBytes(out), (Bytes{0x09, 0x08, 0x03, 0x00, 1, 2, 3, 0x0A, 0x00, 0x00, 0x00, 0x21, 1, 2, 3, 0x41, 0x00,
                                       0x0D, 0x00, 0x0A, 0x00}));
    // The stream doesn't free its block when it is destroyed, so each test with a memory stream
    // has to.
    LocalFree(out.block);
}

// One broken input with the room the caller claims to have. A capacity of 0 also makes the test
// pass a null buffer.
struct DamagedRecord {
    const char* what;
    Bytes bytes;
    uint32_t capacity;
};

TEST_F(StreamTest, DamagedRecordsGiveReadErrorAndNeverOverrunTheBuffer) {
    const DamagedRecord cases[] = {
        {"empty stream", {}, 16},
        {"half a type", {0x01}, 16},
        {"type without length", {0x01, 0x00}, 16},
        {"half a length", {0x01, 0x00, 0x04}, 16},
        {"body cut short", {0x01, 0x00, 0x04, 0x00, 1, 2, 3}, 16},
        {"length above the capacity", {0x01, 0x00, 0x11, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
         16},
        {"any length and no buffer", {0x01, 0x00, 0x01, 0x00, 1}, 0},
    };
    for (const DamagedRecord& c : cases) {
        // Without this the error of the previous case would stay and make the next check pass by
        // itself.
        ClearError();
        MemoryStream in;
        // For the empty case nothing is written, so the stream has no block and the seek and read
        // run without one.
        if (!c.bytes.empty()) in.Write(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        in.Seek(0);
        // A memory stream delivers only what is there; the guard bytes behind
        // the stated capacity must stay as they are.
        uint8_t buffer[32];
        std::memset(buffer, 0xEE, sizeof buffer);
        // Starts from a non-zero value so that the later check for 0 proves ReadRecord sets the
        // length on failure too.
        uint16_t type = 0xFFFF, length = 0xFFFF;
        EXPECT_EQ(in.ReadRecord(type, length, c.capacity ? buffer : nullptr, c.capacity), 0u) << c.what;
        EXPECT_EQ(g_errorState.code, kErrFileRead) << c.what;
        EXPECT_EQ(length, 0) << c.what;
        for (size_t i = 0; i < sizeof buffer; ++i) {
            // Bytes behind the capacity must keep the guard value in each case. For the oversized
            // length, 0x11 = 17 against 16, the whole buffer must, which shows that the length is
            // checked before any body byte is read. The std::string makes this compare text rather
            // than pointers.
            if (i >= c.capacity || c.what == std::string("length above the capacity")) {
                ASSERT_EQ(buffer[i], 0xEE) << c.what << " byte " << i;
            }
        }
        if (in.block) LocalFree(in.block);
    }
}

// The limit is inclusive: length 4 with capacity 4 passes, while 17 with capacity 16 is refused in
// the damaged cases.
TEST_F(StreamTest, RecordThatFillsTheBufferExactlyIsAccepted) {
    MemoryStream in;
    const uint8_t bytes[] = {0x05, 0x00, 0x04, 0x00, 1, 2, 3, 4};
    in.Write(bytes, sizeof bytes);
    in.Seek(0);
    uint8_t buffer[4];
    uint16_t type = 0, length = 0;
    EXPECT_EQ(in.ReadRecord(type, length, buffer, 4), 4u);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(buffer[3], 4);
    EXPECT_FALSE(ErrorPending());
    LocalFree(in.block);
}

// The length 16 fits the caller's 64 bytes, so the capacity check passes and the failure must come
// from the data running out after 5 bytes.
TEST_F(StreamTest, DamagedLengthInABufferedFileIsAReadError) {
    std::wstring path = temp.Path(L"damaged.vlm");
    WriteFileBytes(path, {0x01, 0x00, 0x10, 0x00, 1, 2, 3, 4, 5});  // says 16, holds 5
    HANDLE file = OpenFile(path, GENERIC_READ, OPEN_EXISTING);
    FileStream in(file);
    in.AllocateBuffer();
    uint8_t buffer[64];
    uint16_t type, length;
    EXPECT_EQ(in.ReadRecord(type, length, buffer, sizeof buffer), 0u);
    EXPECT_EQ(g_errorState.code, kErrFileRead);
    CloseHandle(file);
}

// --- Buffering -----------------------------------------------------------------

TEST_F(StreamTest, BufferedWritesReachTheFileWhenTheBufferFillsOrOnFlush) {
    std::wstring path = temp.Path(L"buffered.vlm");
    HANDLE file = OpenFile(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    FileStream out(file);
    out.AllocateBuffer();
    ASSERT_EQ(out.bufferSize, kStreamBufferSize);
    Bytes first = Pattern(40000, 1), second = Pattern(40000, 2), large = Pattern(70000, 3);
    // Fits into the buffer, so the call succeeds while the file is still empty. A write error
    // would show only at a later write or at Flush.
    EXPECT_TRUE(out.Write(first.data(), 40000));
    EXPECT_EQ(GetFileSize(file, nullptr), 0u);
    // The second block doesn't fit behind the first, so the pending 40000 bytes are written out
    // whole and the new ones take their place. The buffer isn't topped up with part of the new
    // data.
    EXPECT_TRUE(out.Write(second.data(), 40000));
    EXPECT_EQ(GetFileSize(file, nullptr), 40000u);  // the first went out, the second is pending
    EXPECT_EQ(out.pendingCount, 40000u);
    // Larger than the whole buffer: written after the pending bytes, in order.
    EXPECT_TRUE(out.Write(large.data(), 70000));
    // 40000 + 40000 + 70000: the pending block goes out first and the large one passes straight to
    // the file, leaving nothing behind.
    EXPECT_EQ(GetFileSize(file, nullptr), 150000u);
    EXPECT_TRUE(out.Write(first.data(), 10));
    out.Flush();
    // The position counts the bytes accepted, 150000 + 10, whether or not they have reached the
    // file.
    EXPECT_EQ(out.position, 150010u);
    CloseHandle(file);
    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    expected.insert(expected.end(), large.begin(), large.end());
    expected.insert(expected.end(), first.begin(), first.begin() + 10);
    EXPECT_EQ(ReadFileBytes(path), expected);
    EXPECT_FALSE(ErrorPending());
}

// Runs the same reads with and without a buffer and compares both with the file. The first two
// sizes end at 65537, one byte past 64 KB, so the second read needs a refill for its last byte;
// all six together take 169647 of the 200000 bytes.
TEST_F(StreamTest, BufferedReadsAcrossBufferEndsMatchUnbufferedOnes) {
    std::wstring path = temp.Path(L"big.vlm");
    Bytes content = Pattern(200000, 9);
    WriteFileBytes(path, content);
    // Odd sizes straddle the 64 KB refills; one read is larger than the buffer.
    const uint32_t sizes[] = {7, 65530, 13, 100000, 1, 4096};
    Bytes viaBuffer, direct;
    for (int buffered = 0; buffered < 2; ++buffered) {
        HANDLE file = OpenFile(path, GENERIC_READ, OPEN_EXISTING);
        FileStream in(file);
        if (buffered) in.AllocateBuffer();
        Bytes& got = buffered ? viaBuffer : direct;
        for (uint32_t size : sizes) {
            Bytes part(size);
            ASSERT_EQ(in.Read(part.data(), size), size);
            got.insert(got.end(), part.begin(), part.end());
        }
        EXPECT_EQ(in.position, got.size());
        CloseHandle(file);
    }
    EXPECT_EQ(viaBuffer, direct);
    EXPECT_EQ(viaBuffer, Bytes(content.begin(), content.begin() + viaBuffer.size()));
    EXPECT_FALSE(ErrorPending());
}

// The two modes differ at the end of a file. Unbuffered, a short read is no error and only a read
// that gets nothing is; buffered, any shortfall is an error, though the available bytes are still
// delivered. Callers of an unbuffered stream must compare the count with what they asked for.
TEST_F(StreamTest, ReadingPastTheEndFailsBufferedAndShortensUnbuffered) {
    std::wstring path = temp.Path(L"short.vlm");
    WriteFileBytes(path, Pattern(10, 4));
    uint8_t out[16];
    {
        HANDLE file = OpenFile(path, GENERIC_READ, OPEN_EXISTING);
        FileStream in(file);
        EXPECT_EQ(in.Read(out, 16), 10u);  // what was there, no error
        EXPECT_FALSE(ErrorPending());
        EXPECT_EQ(in.position, 10u);
        EXPECT_EQ(in.Read(out, 1), 0u);  // nothing at all: a failure
        EXPECT_EQ(g_errorState.code, kErrFileRead);
        CloseHandle(file);
    }
    // The error from the first part would stay and mask the one expected next.
    ClearError();
    {
        HANDLE file = OpenFile(path, GENERIC_READ, OPEN_EXISTING);
        FileStream in(file);
        in.AllocateBuffer();
        EXPECT_EQ(in.Read(out, 4), 4u);
        EXPECT_EQ(in.Read(out, 16), 6u);  // the bytes that were there, and error 13
        EXPECT_EQ(g_errorState.code, kErrFileRead);
        CloseHandle(file);
    }
}

// After the first read the handle's pointer is at 100 while the logical position is 10. The write
// has to go back by the unread bytes, and the next read has to flush before it fills the buffer
// again.
TEST_F(StreamTest, SwitchingDirectionWithoutASeekKeepsTheLogicalPosition) {
    std::wstring path = temp.Path(L"switch.vlm");
    WriteFileBytes(path, Pattern(100, 6));
    HANDLE file = OpenFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    FileStream stream(file);
    stream.AllocateBuffer();
    uint8_t got[10];
    EXPECT_EQ(stream.Read(got, 10), 10u);  // the buffer read all 100 bytes ahead
    EXPECT_TRUE(stream.Write("WXYZ", 4));  // lands at 10, not at 100
    EXPECT_EQ(stream.Read(got, 2), 2u);    // the pending bytes go out first
    Bytes expected = Pattern(100, 6);
    std::memcpy(expected.data() + 10, "WXYZ", 4);
    // The logical position is 10 read plus 4 written, so the two bytes come from offset 14.
    EXPECT_EQ(Bytes(got, got + 2), Bytes(expected.begin() + 14, expected.begin() + 16));
    // No Flush is needed here because the read already pushed the pending bytes out. The
    // comparison also shows that the file is still 100 bytes long, overwritten in place.
    EXPECT_EQ(HandleBytes(file), expected);
    EXPECT_FALSE(ErrorPending());
    CloseHandle(file);
}

TEST_F(StreamTest, WithoutMemoryTheStreamStaysUnbufferedAndWorks) {
    std::wstring path = temp.Path(L"nomem.vlm");
    HANDLE file = OpenFile(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    FileStream out(file);
    // With 0 the next allocation already fails, and it keeps failing until -1 is set, so both
    // buffer requests below come back empty.
    SetAllocationFailure(0);
    out.AllocateBuffer();
    EXPECT_EQ(out.buffer, nullptr);
    EXPECT_EQ(out.bufferSize, 0u);
    EXPECT_EQ(out.AllocateTextBuffer(), nullptr);
    SetAllocationFailure(-1);
    EXPECT_FALSE(ErrorPending());  // the caller decides what a missing buffer means
    // Without a buffer the record is in the file as soon as the call returns: 4 header bytes plus
    // 2 of body, with no Flush.
    EXPECT_TRUE(out.WriteRecord(3, 2, "ab"));
    EXPECT_EQ(GetFileSize(file, nullptr), 6u);
    CloseHandle(file);
}

// --- Write failures ------------------------------------------------------------

TEST_F(StreamTest, WritingToAReadOnlyFileIsAWriteError) {
    std::wstring path = temp.Path(L"readonly.vlm");
    WriteFileBytes(path, {1, 2, 3});
    const uint8_t data[4] = {9, 9, 9, 9};
    struct Case {
        const char* what;
        bool buffered;
        bool scrambled;
    } cases[] = {{"unbuffered", false, false}, {"buffered, at the flush", true, false}, {"scrambled", true, true}};
    for (const Case& c : cases) {
        ClearError();
        // The handle has read access only, so each WriteFile on it fails. The loop shows at which
        // call that failure becomes visible.
        HANDLE file = OpenFile(path, GENERIC_READ, OPEN_EXISTING);
        FileStream out(file);
        if (c.buffered) out.AllocateBuffer();
        if (c.scrambled) out.SetScrambleKey(L"key");
        bool written = out.Write(data, 4);
        // A buffered write only copies into memory, so it succeeds and the error appears at Flush.
        // A scrambled write goes to the file at once even when a buffer exists, and so fails
        // directly like an unbuffered one. A failed write leaves the position where it was.
        if (c.buffered && !c.scrambled) {
            EXPECT_TRUE(written) << c.what;
            EXPECT_FALSE(ErrorPending()) << c.what;
            out.Flush();
        } else {
            EXPECT_FALSE(written) << c.what;
            EXPECT_EQ(out.position, 0u) << c.what;
        }
        EXPECT_EQ(g_errorState.code, kErrFileWrite) << c.what;
        CloseHandle(file);
    }
    EXPECT_EQ(ReadFileBytes(path), (Bytes{1, 2, 3}));
}

// SetDiskRoom limits how many bytes still fit, and -1 lifts the limit. With room for 3 of 8 bytes
// the disk-full code is expected, distinct from the general write error.
TEST_F(StreamTest, FullDiskIsTheInsufficientSpaceError) {
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* what;
        bool buffered;
        bool scrambled;
        int64_t room;
    } cases[] = {
        {"unbuffered, full before the write", false, false, 0},
        {"unbuffered, full in the middle of it", false, false, 3},
        {"buffered, at the flush", true, false, 3},
        {"scrambled", true, true, 3},
    };
    for (const Case& c : cases) {
        ClearError();
        std::wstring path = temp.Path(L"full.vlm");
        HANDLE file = OpenFile(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
        {
            FileStream out(file);
            if (c.buffered) out.AllocateBuffer();
            if (c.scrambled) out.SetScrambleKey(L"key");
            SetDiskRoom(c.room);
            bool written = out.Write(data, sizeof data);
            if (c.buffered && !c.scrambled) {
                EXPECT_TRUE(written) << c.what;
                out.Flush();
            } else {
                EXPECT_FALSE(written) << c.what;
                // The position stays at 0 even if 3 bytes did reach the file, so it tells what was
                // accepted as a whole and not how long the file is.
                EXPECT_EQ(out.position, 0u) << c.what;
            }
            // Lifted while the stream still exists. The size check below therefore also shows that
            // destroying the stream doesn't write the rest once there is room again.
            SetDiskRoom(-1);
        }
        EXPECT_EQ(g_errorState.code, kErrDiskFull) << c.what;
        CloseHandle(file);
        EXPECT_EQ(ReadFileBytes(path).size(), static_cast<size_t>(c.room)) << c.what << ": what fitted";
        // Each case uses the same name, so the file is removed to start the next one from nothing.
        DeleteFileW(path.c_str());
    }
    ClearError();
}

TEST_F(StreamTest, WritingToAReadOnlyCompoundStreamIsAWriteError) {
    std::wstring path = temp.Path(L"readonly.xls");
    IStorage* storage = nullptr;
    IStream* ole = nullptr;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage), S_OK);
    ASSERT_EQ(storage->CreateStream(L"Book", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &ole), S_OK);
    // The stream is made empty and closed completely first, because exclusive access keeps the
    // storage from being opened again for reading only.
    ole->Release();
    storage->Commit(STGC_DEFAULT);
    storage->Release();
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &storage), S_OK);
    ASSERT_EQ(storage->OpenStream(L"Book", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &ole), S_OK);
    {
        OleStream out(ole);
        // Unbuffered, even a bare header fails at once. With a buffer the same call succeeds below
        // and the error waits for Flush.
        EXPECT_FALSE(out.WriteRecord(0x0809, 0, nullptr));
        EXPECT_EQ(g_errorState.code, kErrFileWrite);
        ClearError();
        out.AllocateBuffer();
        EXPECT_TRUE(out.WriteRecord(0x0809, 0, nullptr));
        out.Flush();
        EXPECT_EQ(g_errorState.code, kErrFileWrite);
        // Reading the empty stream is a read error, the first error stays.
        uint8_t byte;
        // The read fails as well, but its error must not replace the write error, which tells the
        // user the original cause.
        EXPECT_EQ(out.Read(&byte, 1), 0u);
        EXPECT_EQ(g_errorState.code, kErrFileWrite);
    }
    ole->Release();
    storage->Release();
}

// --- Memory stream -----------------------------------------------------------------

TEST_F(StreamTest, MemoryStreamGrowsInWholeKilobytes) {
    // The capacity is the total size rounded up to a multiple of 1024. 1000 + 100 = 1100 gives
    // 2048 and 1 + 1 + 3000 = 3002 gives 3072, while exactly 1024 stays at 1024.
    struct Case {
        std::vector<uint32_t> writes;
        uint32_t capacity;
    } cases[] = {{{1}, 1024}, {{1024}, 1024}, {{1025}, 2048}, {{1000, 100}, 2048}, {{1, 1, 3000}, 3072}, {{5000}, 5120}};
    for (const Case& c : cases) {
        MemoryStream out;
        uint32_t total = 0;
        for (uint32_t n : c.writes) {
            Bytes data = Pattern(n, n);
            EXPECT_TRUE(out.Write(data.data(), n));
            total += n;
        }
        EXPECT_EQ(out.capacity, c.capacity) << total;
        EXPECT_EQ(out.sizeMark, total);
        // The system may hand out a block larger than requested, so only a lower bound can be
        // checked.
        EXPECT_GE(LocalSize(out.block), c.capacity);
        LocalFree(out.block);
    }
}

// Unlike a file stream, a memory stream reports no error at its end, even if it delivers nothing.
TEST_F(StreamTest, MemoryStreamReadStopsAtTheSizeMarkWithoutError) {
    MemoryStream out;
    out.Write("abcdef", 6);
    // The content ends at 6, so offsets 6 to 9 are a gap that must read as zeros. The size mark
    // then covers the gap too: 10 + 2 = 12.
    out.Seek(10);  // a gap, then more bytes
    out.Write("xy", 2);
    EXPECT_EQ(out.sizeMark, 12u);
    out.Seek(4);
    uint8_t got[16] = {};
    EXPECT_EQ(out.Read(got, 16), 8u);
    EXPECT_EQ(Bytes(got, got + 8), (Bytes{'e', 'f', 0, 0, 0, 0, 'x', 'y'}));
    EXPECT_EQ(out.Read(got, 1), 0u);
    // 500 lies inside the 1024 bytes allocated but behind the size mark, and it is the mark that
    // limits reading.
    out.Seek(500);
    EXPECT_EQ(out.Read(got, 1), 0u);
    EXPECT_FALSE(ErrorPending());
    LocalFree(out.block);
}

TEST_F(StreamTest, MemoryStreamReadsABlockMadeElsewhere) {
    HLOCAL block = LocalAlloc(LMEM_MOVEABLE, 6);
    // The last escape ends before the h because h is no hexadecimal digit. The bytes are type 7,
    // length 2 and the two letters.
    std::memcpy(LocalLock(block), "\x07\x00\x02\x00hi", 6);
    LocalUnlock(block);
    MemoryStream in;
    in.AttachBlock(block);
    // LocalSize may exceed the 6 bytes requested, so the end of an attached block isn't
    // necessarily the end of its data. The reader has to go by the record lengths.
    EXPECT_EQ(in.sizeMark, LocalSize(block));
    char body[2];
    uint16_t type, length;
    EXPECT_EQ(in.ReadRecord(type, length, body, 2), 2u);
    EXPECT_EQ(type, 7);
    EXPECT_EQ(std::string(body, 2), "hi");
    LocalFree(block);
}

// A failed growth must leave block, capacity, size mark and position as they were, both for a
// stream without a block and for one with content.
TEST_F(StreamTest, MemoryStreamOutOfMemoryKeepsBlockAndContents) {
    MemoryStream out;
    SetAllocationFailure(0);
    EXPECT_FALSE(out.Write("a", 1));
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
    EXPECT_EQ(out.block, nullptr);
    EXPECT_EQ(out.capacity, 0u);
    EXPECT_EQ(out.position, 0u);
    SetAllocationFailure(-1);
    ClearError();

    EXPECT_TRUE(out.Write("abc", 3));
    HLOCAL before = out.block;
    SetAllocationFailure(0);
    Bytes more = Pattern(2000, 5);
    // Header and body are separate writes. The 4 header bytes fit at offset 3, but the body would
    // need 2007 bytes and thus a larger block. The header stays in the stream after the failure,
    // so the caller has to discard the result; its length 2000 = 0x07D0 appears as D0 07.
    EXPECT_FALSE(out.WriteRecord(1, 2000, more.data()));  // header fits, the body does not
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
    EXPECT_EQ(out.block, before);
    EXPECT_EQ(out.capacity, 1024u);
    EXPECT_EQ(out.sizeMark, 7u);
    EXPECT_EQ(out.position, 7u);
    EXPECT_EQ(MemoryBytes(out), (Bytes{'a', 'b', 'c', 1, 0, 0xD0, 0x07}));
    SetAllocationFailure(-1);
    LocalFree(out.block);
}

// --- Text reading -----------------------------------------------------------------

class TextReadTest : public StreamTest {
protected:
    void SetUp() override {
        // The base class resets the program state, so it must run before the workbook is made;
        // TearDown goes the other way round.
        StreamTest::SetUp();
        book = new Workbook;
        // Text without a byte order mark is converted with this code page, so tests for other
        // encodings change it before calling ReadAll.
        book->codePage = 1252;
    }
    void TearDown() override {
        delete book;
        StreamTest::TearDown();
    }
    // Every character ReadChar gives for the file, up to and without the 0.
    std::wstring ReadAll(const Bytes& bytes, size_t limit = 100000) {
        std::wstring path = temp.Path(L"text.txt");
        WriteFileBytes(path, bytes);
        HANDLE file = OpenFile(path, GENERIC_READ, OPEN_EXISTING);
        FileStream in(file);
        in.AllocateBuffer();  // text reading does not go through it
        EXPECT_NE(in.AllocateTextBuffer(), nullptr);
        std::wstring out;
        // The limit ends the loop if the reader never reports the end. The longest text here has
        // 5000 characters, far below the default.
        for (wchar_t c; out.size() < limit && (c = in.ReadChar()) != 0;) out += c;
        EXPECT_EQ(in.ReadChar(), 0);  // and it stays at the end
        // Copied out because the stream is gone when the caller checks it.
        mark = in.byteOrderMark;
        in.FreeTextBuffer();
        CloseHandle(file);
        return out;
    }
    Workbook* book = nullptr;
    int32_t mark = -2;
};

TEST_F(TextReadTest, ByteOrderMarkIsSkippedAndZeroBytesReadAsOne) {
    // ReadChar uses 0 for the end, so a zero in the data is delivered as 1 and text behind it
    // isn't lost. A UTF-16 unit with only one byte left becomes U+FFFD. Some literals are split
    // before a letter such as B, which would otherwise be read as another digit of the hexadecimal
    // escape.
    struct Case {
        const char* what;
        Bytes bytes;
        std::wstring text;
        int32_t mark;
    } cases[] = {
        {"UTF-16 mark then a letter", {0xFF, 0xFE, 0x41, 0x00}, L"A", kTextMarkUtf16},
        {"only the mark", {0xFF, 0xFE}, L"", kTextMarkUtf16},
        {"UTF-16 unit cut by the end", {0xFF, 0xFE, 0x41, 0x00, 0x42}, L"A\xFFFD", kTextMarkUtf16},
        {"UTF-16 text", {0xFF, 0xFE, 0x41, 0x00, 0x0D, 0x00, 0xAC, 0x20, 0x00, 0x00}, L"A\x000D\x20AC\x0001",
         kTextMarkUtf16},
        {"UTF-8 mark", {0xEF, 0xBB, 0xBF, 0x41, 0xE2, 0x82, 0xAC}, L"A\x20AC", kTextMarkUtf8},
        {"only the UTF-8 mark", {0xEF, 0xBB, 0xBF}, L"", kTextMarkUtf8},
        {"zero byte between letters", {0x41, 0x00, 0x42}, L"A\x0001" L"B", kTextMarkNone},
        {"no mark keeps the first two", {0x41, 0x42, 0x43}, L"ABC", kTextMarkNone},
        {"mark bytes reversed are text", {0xFE, 0xFF, 0x41}, L"\x00FE\x00FF" L"A", kTextMarkNone},
        {"code page conversion", {0x80, 0xE9}, L"\x20AC\x00E9", kTextMarkNone},
        {"UTF-8 bytes without a mark use the code page", {0xE2, 0x82, 0xAC}, L"\x00E2\x201A\x00AC", kTextMarkNone},
        {"empty file", {}, L"", kTextMarkUnknown},
    };
    // Each case writes the same path; CREATE_ALWAYS empties the file first, so nothing of a longer
    // earlier case remains.
    for (const Case& c : cases) {
        EXPECT_EQ(ReadAll(c.bytes), c.text) << c.what;
        EXPECT_EQ(mark, c.mark) << c.what;
    }
    EXPECT_FALSE(ErrorPending());
}

TEST_F(TextReadTest, TextAcrossBlockBoundariesIsWhole) {
    // 5000 letters: the blocks end at 2048 and 4096, with and without a mark
    // shifting every later character.
    Bytes letters(5000);
    std::wstring expected;
    for (size_t i = 0; i < letters.size(); ++i) {
        letters[i] = static_cast<uint8_t>('a' + i % 26);
        expected += static_cast<wchar_t>(letters[i]);
    }
    EXPECT_EQ(ReadAll(letters), expected);
    // The 3 mark bytes leave room for 2045 letters in the first block, so the cuts fall at other
    // letters than in the run without a mark.
    Bytes marked = {0xEF, 0xBB, 0xBF};
    marked.insert(marked.end(), letters.begin(), letters.end());
    EXPECT_EQ(ReadAll(marked), expected);
    // UTF-16: 10,000 bytes of units after the mark, in five blocks.
    Bytes wide = {0xFF, 0xFE};
    for (uint8_t letter : letters) {
        wide.push_back(letter);
        wide.push_back(0);
    }
    EXPECT_EQ(ReadAll(wide), expected);
    // Exactly one block, then the end.
    EXPECT_EQ(ReadAll(Bytes(letters.begin(), letters.begin() + 2048)), expected.substr(0, 2048));
    // Only the first block is tested for the mark.
    Bytes late(letters.begin(), letters.begin() + 2048);
    // The two bytes are the first of the second block. They look like a UTF-16 mark but must come
    // out as code page characters.
    late.push_back(0xFF);
    late.push_back(0xFE);
    EXPECT_EQ(ReadAll(late), expected.substr(0, 2048) + L"\x00FF\x00FE");
}

// With 2047 letters before it, the character starts on the last byte of the 2048-byte block. With
// 2046 the two-byte form ends exactly at the block end, while the three-byte form has its last
// byte in the next block. Converting either piece alone would give wrong characters.
TEST_F(TextReadTest, MultiByteCharacterCutByABlockEndIsKeptWhole) {
    struct Case {
        int32_t codePage;
        Bytes character;
    } cases[] = {{932, {0x82, 0xA0}}, {65001, {0xE3, 0x81, 0x82}}};
    for (const Case& c : cases) {
        // Code page support depends on the Windows installation, so a missing one is reported here
        // instead of as wrong text.
        ASSERT_TRUE(IsCodePageUsable(static_cast<UINT>(c.codePage))) << c.codePage;
        book->codePage = c.codePage;
        for (size_t before : {2047u, 2046u}) {
            Bytes bytes(before, 'a');
            bytes.insert(bytes.end(), c.character.begin(), c.character.end());
            bytes.push_back('b');
            std::wstring expected(before, L'a');
            expected += L"\x3042" L"b";
            EXPECT_EQ(ReadAll(bytes), expected) << c.codePage << " after " << before;
        }
    }
    EXPECT_FALSE(ErrorPending());
}

// Neither a memory stream with content nor a file stream without a text buffer can read text; both
// answer 0, the same as the end, and not an error.
TEST_F(StreamTest, StreamsWithoutTextReadingGiveTheEnd) {
    MemoryStream memory;
    memory.Write("abc", 3);
    memory.Seek(0);
    EXPECT_EQ(memory.ReadChar(), 0);
    LocalFree(memory.block);
    std::wstring path = temp.Path(L"notext.txt");
    WriteFileBytes(path, {0x41});
    HANDLE file = OpenFile(path, GENERIC_READ, OPEN_EXISTING);
    FileStream in(file);
    EXPECT_EQ(in.ReadChar(), 0);  // no text buffer was allocated
    CloseHandle(file);
}

// --- Scrambling -----------------------------------------------------------------

TEST_F(StreamTest, UnscrambleUndoesScrambleForEveryByteAndKey) {
    // Scramble and Unscramble work on memory alone, so no open file is needed. The keys are set
    // directly to cover all 65536 pairs, each with every byte value.
    FileStream stream(INVALID_HANDLE_VALUE);
    uint8_t all[256], copy[256];
    for (int b = 0; b < 256; ++b) all[b] = static_cast<uint8_t>(b);
    for (int a = 0; a < 256; ++a) {
        for (int k = 0; k < 256; ++k) {
            stream.keyA = static_cast<uint8_t>(a);
            stream.keyB = static_cast<uint8_t>(k);
            std::memcpy(copy, all, 256);
            stream.Scramble(copy, 256);
            stream.Unscramble(copy, 256);
            ASSERT_EQ(std::memcmp(copy, all, 256), 0) << a << " " << k;
        }
    }
}

// The first key is the length plus 0x5B, the second the low bytes of the first two units plus
// 0xA7, both modulo 256. For the third kind of input, an empty password, only the constants
// remain; for one letter the terminator adds 0, so 0x5A + 0xA7 = 0x101 gives 0x01.
TEST_F(StreamTest, ScrambleKeyComesFromLengthAndFirstTwoUnits) {
    struct Case {
        const wchar_t* password;
        uint8_t keyA;
        uint8_t keyB;
    } cases[] = {
        {L"ab", 0x5D, 0x6A},              // 2 + 0x5B; 0x61 + 0x62 + 0xA7
        {L"Z", 0x5C, 0x01},               // the terminator is the second unit
        {L"", 0x5B, 0xA7},                // no units at all
        {L"\x263Axy", 0x5E, 0x59},        // low bytes 0x3A and 0x78
    };
    for (const Case& c : cases) {
        FileStream stream(INVALID_HANDLE_VALUE);
        EXPECT_EQ(stream.scrambling, 0);
        stream.SetScrambleKey(c.password);
        EXPECT_EQ(stream.scrambling, 1);
        EXPECT_EQ(stream.keyA, c.keyA);
        EXPECT_EQ(stream.keyB, c.keyB);
    }
    std::wstring longPassword(300, L'p');  // only the low 8 bits of the length count
    FileStream stream(INVALID_HANDLE_VALUE);
    stream.SetScrambleKey(longPassword.c_str());
    // 300 + 0x5B = 391, and 391 - 256 = 135 = 0x87.
    EXPECT_EQ(stream.keyA, 0x87);
}

TEST_F(StreamTest, ScrambledFileHasTheKnownBytesAndReadsBackPlain) {
    std::wstring path = temp.Path(L"secret.vlm");
    HANDLE file = OpenFile(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    const uint8_t plainHead[4] = {0x01, 0x00, 0x00, 0x00};
    const uint8_t secret[7] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0x41, 0x5D};
    Bytes large = Pattern(3000, 8);  // more than one 1024-byte chunk
    {
        FileStream out(file);
        out.AllocateBuffer();
        out.Write(plainHead, 4);
        // No flush here: the pending plain bytes still reach the file first.
        out.SetScrambleKey(L"ab");
        EXPECT_TRUE(out.Write(secret, 7));
        EXPECT_EQ(Bytes(secret, secret + 7), (Bytes{0x00, 0x01, 0x7F, 0x80, 0xFF, 0x41, 0x5D}));  // caller's copy stays plain
        // 3000 bytes take three chunks, 1024 + 1024 + 952, so joins between chunks and a partial
        // last one are both covered.
        EXPECT_TRUE(out.Write(large.data(), 3000));
        out.Flush();
        EXPECT_EQ(out.position, 3011u);
    }
    Bytes onDisk = HandleBytes(file);
    ASSERT_EQ(onDisk.size(), 3011u);
    // The first four bytes were written before the key was set and stay plain. The other seven fit
    // (byte XOR 0x5D) + 0x6A modulo 256: 0x00 gives 0xC7, and 0x80 gives 0xDD + 0x6A = 0x147, kept
    // as 0x47.
    EXPECT_EQ(Bytes(onDisk.begin(), onDisk.begin() + 11),
              (Bytes{0x01, 0x00, 0x00, 0x00, 0xC7, 0xC6, 0x8C, 0x47, 0x0C, 0x86, 0x6A}));

    // HandleBytes left the pointer at the end, and the new stream is to read from the first byte.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    FileStream in(file);
    in.AllocateBuffer();
    uint8_t head[4], got[7];
    Bytes back(3000);
    // The key is set only after this read, so it must also apply to bytes that are already
    // buffered but not yet delivered, while the head stays as it was read.
    EXPECT_EQ(in.Read(head, 4), 4u);  // the buffer now holds scrambled bytes too
    in.SetScrambleKey(L"ab");
    EXPECT_EQ(in.Read(got, 7), 7u);
    EXPECT_EQ(in.Read(back.data(), 3000), 3000u);
    EXPECT_EQ(Bytes(got, got + 7), Bytes(secret, secret + 7));
    EXPECT_EQ(back, large);
    EXPECT_FALSE(ErrorPending());
    CloseHandle(file);
}

TEST_F(StreamTest, ScrambledWriteAtPatchesInPlace) {
    std::wstring path = temp.Path(L"patch.vlm");
    HANDLE file = OpenFile(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    FileStream out(file);
    out.SetScrambleKey(L"pw");
    // The size is passed explicitly because the text starts with zero bytes and would count as
    // empty by its terminator.
    out.Write("\0\0\0\0tail", 8);
    // The patch must be scrambled with the same key as its surroundings; otherwise the read below
    // would return garbage for the first four bytes.
    EXPECT_TRUE(out.WriteAt(0, "HEAD", 4));
    EXPECT_EQ(out.position, 8u);
    out.Seek(0);
    char got[8];
    EXPECT_EQ(out.Read(got, 8), 8u);
    EXPECT_EQ(std::string(got, 8), "HEADtail");
    EXPECT_FALSE(ErrorPending());
    CloseHandle(file);
}

}  // namespace
