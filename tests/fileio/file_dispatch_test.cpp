/*
 * Drives opening, saving, exporting and importing of the one global document against real files in
 * a private temporary folder. The fixture saves the global table of formats, puts a tiny reader
 * and writer in the native slot and creates a three-sheet workbook; TearDown undoes this. The
 * tests then swap in readers and writers that log, tag or fail, and judge the outcome by the
 * return value, the pending error, the files on disk and whether another open is refused. The
 * document, error state, reader log and password answers are globals, so an expected error is
 * taken with TakeError before the next step. A file the document has locked is read through
 * ReadLockedBytes or after UnlockFile.
 */
#include "fileio/file_dispatch.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fileio/native_format.h"
#include "fileio/stream.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"
#include "model/workbook.h"
#include "actions/workbook_lifetime.h"
#include "tasks/task_table.h"
#include "file_test_util.h"
#include "test_support.h"

namespace {

using namespace file_test;

// --- Files and folders ---------------------------------------------------------------

// A private folder under the temporary path; everything in it goes after the test.
class TempFolder {
public:
    // The process id keeps test programs running side by side apart, and the static serial keeps
    // folders within one process apart: the first ends in _1, the next in _2. The name ends in a
    // backslash, which Path, Files and RemoveTree rely on when they append to it.
    TempFolder() {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        static int serial = 0;
        wchar_t name[MAX_PATH];
        swprintf(name, MAX_PATH, L"%lsvelmo_dispatch_%lu_%d\\", base, GetCurrentProcessId(), ++serial);
        folder_ = name;
        CreateDirectoryW(folder_.c_str(), nullptr);
    }
    ~TempFolder() { RemoveTree(folder_); }
    std::wstring Path(const wchar_t* name) const { return folder_ + name; }
    // The names of the files in the folder (not in its subfolders).
    std::vector<std::wstring> Files() const {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        // The pattern also matches subfolders and the entries "." and "..", which the directory
        // attribute filters out below. The order is whatever the file system gives, so callers
        // compare lists of at most one name, or only the size.
        HANDLE search = FindFirstFileW((folder_ + L"*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return names;
        do
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
        while (FindNextFileW(search, &found));
        FindClose(search);
        return names;
    }

private:
    // Works depth first, because RemoveDirectoryW removes empty folders only. The argument must
    // end in a backslash, as the pattern and the paths are made by plain appending; the recursive
    // call adds one for that reason.
    static void RemoveTree(const std::wstring& folder) {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = found.cFileName;
                // Without this the recursion would enter the folder itself again and then its
                // parent. In a do-while loop, continue jumps to the condition, so FindNextFileW
                // still moves on to the next entry.
                if (name == L"." || name == L"..") continue;
                std::wstring path = folder + name;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    RemoveTree(path + L"\\");
                } else {
                    // DeleteFileW refuses a read-only file, so the attributes are reset first.
                    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                    DeleteFileW(path.c_str());
                }
            } while (FindNextFileW(search, &found));
            // The search is closed before RemoveDirectoryW below, since an open search handle
            // keeps the folder in use.
            FindClose(search);
        }
        RemoveDirectoryW(folder.c_str());
    }

    std::wstring folder_;
};

// The same past the open document's own lock, which is taken again after.
Bytes ReadLockedBytes(const std::wstring& path) {
    // Whether a lock was held is noted before it is released, so a document that had none does not
    // gain one here. The lock is taken again on the document's own filePath, which need not be the
    // path being read.
    bool locked = g_workbook && g_workbook->fileLock;
    if (locked) g_workbook->UnlockFile();
    Bytes bytes = ReadBytes(path);
    if (locked) g_workbook->LockFile(g_workbook->filePath);
    return bytes;
}

// What another program meets when it opens the file: 0 when it may, else the
// reason (ERROR_SHARING_VIOLATION while the document holds its lock).
DWORD OpenElsewhere(const std::wstring& path) {
    // Sharing both reading and writing means this open objects to nothing itself, so a sharing
    // violation comes from how the other holder opened the file. The handle is closed at once, or
    // the probe would get in the way of later saves and deletes.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    CloseHandle(file);
    return 0;
}

// --- Stand-in formats ------------------------------------------------------------------
//
// The formats' own readers and writers are tested with them; here small
// stand-ins sit in the same table, so that what is seen is the dispatch.

constexpr char kMagic[] = "VLMT";

// Native stand-in: the magic, the sheet count, then A1 of every sheet as a double.
void WriteStandIn(Workbook& book, Stream& stream, int32_t) {
    // kMagic has five characters with its terminator and only four are written. A three-sheet
    // workbook thus gives 4 + 4 + 3 * 8 = 32 bytes.
    stream.Write(kMagic, 4);
    uint32_t count = static_cast<uint32_t>(book.GetSheetCount());
    stream.Write(&count, 4);
    for (Sheet* sheet : book.sheets) {
        const CellValue* value = sheet->GetValuePtr(0, 0);
        double number = value && value->type == kValueNumber ? value->GetDouble() : 0;
        stream.Write(&number, 8);
    }
}

// Adds the sheets itself, so it expects a workbook without any. Damage is reported by setting an
// error and returning 0; sheets added before the damage was met stay in the book, and getting rid
// of them is left to the caller.
int32_t ReadStandIn(Workbook& book, Stream& stream, int32_t) {
    char magic[4] = {};
    if (stream.Read(magic, 4) != 4 || std::memcmp(magic, kMagic, 4) != 0) {
        SetError(kErrNotVelmoFormat);
        return 0;
    }
    uint32_t count = 0;
    if (stream.Read(&count, 4) != 4 || count > 16) {
        SetError(kErrFileRead);
        return 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        double number = 0;
        if (stream.Read(&number, 8) != 8) {
            SetError(kErrFileRead);
            return 0;
        }
        Sheet* sheet = book.AddSheet(nullptr);
        if (!sheet) return 0;
        Cell cell;
        cell.value.SetNumber(number);
        sheet->SetCell(0, 0, cell);
    }
    // With a count of 0 there is no sheets[0] to make active. The read still returns 1 then, and
    // it is the caller that has to notice a workbook without sheets.
    if (count) book.SetActiveSheet(book.sheets[0]);
    return 1;
}

// A writer that writes part of the file and then fails with g_writerError.
ErrorCode g_writerError = kErrFileWrite;
void WriteFailing(Workbook& book, Stream& stream, int32_t fileType) {
    WriteStandIn(book, stream, fileType);
    SetError(g_writerError);
}

// A writer that needs memory of its own, as the real ones do.
void WriteNeedingMemory(Workbook& book, Stream& stream, int32_t fileType) {
    WriteStandIn(book, stream, fileType);
    // The block is not used for anything: the request exists so that SetAllocationFailure can make
    // it fail inside the writer, after the data has been passed to the stream.
    void* block = MemAlloc(4096);
    if (!block) {
        SetError(kErrOutOfMemory);
        return;
    }
    MemFree(block);
}

// What the last stand-in reader saw.
struct ReaderLog {
    // The value -1 means that no reader has run since the log was reset, which is how a test
    // proves that a file was turned away before any reader saw it.
    int32_t fileType = -1;
    int32_t sheetsBefore = -1;
    Bytes firstBytes;
};
ReaderLog g_readerLog;

// Accepts any content, including fewer than four bytes, and stores just what it got. It adds a
// sheet only when there is none, because an open whose reader leaves no sheet counts as failed;
// imports already come with one.
int32_t ReadAndLog(Workbook& book, Stream& stream, int32_t fileType) {
    g_readerLog.fileType = fileType;
    g_readerLog.sheetsBefore = book.GetSheetCount();
    char bytes[4] = {};
    uint32_t got = stream.Read(bytes, 4);
    g_readerLog.firstBytes.assign(bytes, got);
    if (book.GetSheetCount() == 0) book.SetActiveSheet(book.AddSheet(nullptr));
    return 1;
}

// The tag shows which type number reached the writer, so type 6 writes "TYPE6". It is written
// without a terminator, and the tests compare the exact bytes.
void WriteTypeTag(Workbook&, Stream& stream, int32_t fileType) {
    char tag[8];
    std::snprintf(tag, sizeof tag, "TYPE%d", fileType);
    stream.Write(tag, static_cast<uint32_t>(std::strlen(tag)));
}

// The stand-in native reader, and the file holds a workbook task of its own.
int32_t ReadWithTask(Workbook& book, Stream& stream, int32_t fileType) {
    // The task is added only after a successful read, so a file that ReadStandIn rejects yields no
    // task and there is nothing to ask about.
    int32_t result = ReadStandIn(book, stream, fileType);
    if (result && book.tasks) book.tasks->AddTask(L"OnFileOpen", L"x = 1");
    return result;
}

int32_t ReadNothing(Workbook&, Stream&, int32_t) { return 1; }       // leaves no sheet
int32_t ReadCancelled(Workbook&, Stream&, int32_t) { return 0; }     // as a cancelled password prompt

class FileDispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        for (int32_t type = 0; type < kFileTypeCount; ++type) saved_[type] = GetFileFormat(type);
        // The pair is the reader first and the writer second; tests leave one null when the type
        // is to lack that direction.
        SetFileFormat(kFileTypeNative, {ReadStandIn, WriteStandIn});
        g_readerLog = ReaderLog{};
        g_writerError = kErrFileWrite;
        previousPrompt_ = g_fileDispatchHooks.askPassword;
        // No prompt is installed by default, which counts as a cancelled question, so a test that
        // expects a question has to supply its own answers.
        g_fileDispatchHooks.askPassword = nullptr;
        ASSERT_TRUE(CreateWorkbook(3, kFileTypeNative));
    }
    void TearDown() override {
        // Both simulated limits are lifted first. A failed ASSERT returns from the test at once
        // and could leave one in force, and the clean-up below should run with memory and disk
        // working normally.
        SetAllocationFailure(-1);
        SetDiskRoom(-1);
        DestroyWorkbookObject();
        for (int32_t type = 0; type < kFileTypeCount; ++type) SetFileFormat(type, saved_[type]);
        g_fileDispatchHooks.askPassword = previousPrompt_;
        ClearError();
    }

    static void SetA1(int32_t sheet, double number) {
        Cell cell;
        cell.value.SetNumber(number);
        g_workbook->sheets[sheet]->SetCell(0, 0, cell);
    }
    static double A1(int32_t sheet) {
        const CellValue* value = g_workbook->sheets[sheet]->GetValuePtr(0, 0);
        return value && value->type == kValueNumber ? value->GetDouble() : -1;
    }
    // The open document is a new empty one: three sheets, untitled, native.
    static void ExpectFreshDocument() {
        // A failed ASSERT leaves only this helper, not the test that called it; it is here to keep
        // the lines below from using a null workbook.
        ASSERT_NE(g_workbook, nullptr);
        EXPECT_EQ(g_workbook->GetSheetCount(), 3);
        EXPECT_TRUE(g_workbook->IsUntitled());
        EXPECT_EQ(g_workbook->fileType, kFileTypeNative);
        EXPECT_EQ(g_workbook->fileLock, nullptr);
    }
    static ErrorCode TakeError() {
        // Reading and clearing go together so that the next operation starts without an error and
        // a later ErrorPending reports only what came after.
        ErrorCode code = g_errorState.code;
        ClearError();
        return code;
    }

    // The program's own native reader and writer in place of the stand-in.
    void UseNativeFormat() { SetFileFormat(kFileTypeNative, saved_[kFileTypeNative]); }
    // In the program's own format, a first copy of the document (A1 of the
    // first sheet 5) saved at the path; its bytes.
    Bytes SaveFirstNativeCopy(const std::wstring& path) {
        UseNativeFormat();
        SetA1(0, 5);
        EXPECT_TRUE(SaveWorkbookAs(*g_workbook, path.c_str(), kFileTypeNative)) << g_errorState.code;
        return ReadLockedBytes(path);
    }

    // Members are destroyed after TearDown, so the workbook has gone and released its file by the
    // time the folder is removed. A file still locked could not be deleted.
    TempFolder folder_;

private:
    FileFormat saved_[kFileTypeCount];
    PasswordPrompt previousPrompt_ = nullptr;
};

// --- FileType from the extension --------------------------------------------------

TEST(FileTypeFromExtensionTest, TheLastDotDecidesWithoutRegardToCase) {
    // Only names are examined, so this test needs neither the fixture nor files. Unknown, missing
    // and empty extensions all fall back to the native type, and a null path is accepted too.
    const struct {
        const wchar_t* path;
        int32_t type;
    } cases[] = {
        {L"\\My Documents\\Book.XLS", kFileTypeExcel97},
        {L"notes.Txt", kFileTypeText},
        {L"list.csv", kFileTypeCsv},
        {L"table.DBF", kFileTypeDbf},
        {L"pocket.pxl", kFileTypePocketExcel},
        {L"export.xml", kFileTypeXml},
        {L"budget.vlm", kFileTypeNative},
        {L"archive.tar.gz", kFileTypeNative},
        {L"data.csv.vlm", kFileTypeNative},  // only the last extension counts
        {L"noextension", kFileTypeNative},
        {L"ends with a dot.", kFileTypeNative},
        {L"sheet.xlsx", kFileTypeNative},
        {L"sheet.xl", kFileTypeNative},
        {L".csv", kFileTypeCsv},
        {L"\\folder.xls\\file", kFileTypeNative},  // a dot in a folder name is no extension
        {L"", kFileTypeNative},
        {nullptr, kFileTypeNative},
    };
    for (const auto& c : cases) EXPECT_EQ(FileTypeFromExtension(c.path), c.type) << Narrow(c.path ? c.path : L"(null)");
}

// --- Save, open and the lock --------------------------------------------------------

TEST_F(FileDispatchTest, SavedDocumentOpensAgainWithItsPathAndLock) {
    std::wstring path = folder_.Path(L"budget.vlm");
    SetA1(0, 42);
    SetA1(2, 7.5);
    // Marked as changed on purpose: the 0 expected after the save then shows that saving clears
    // the mark, not that it was never set.
    g_workbook->SetModified(true);
    ASSERT_TRUE(SaveWorkbookAs(*g_workbook, path.c_str(), kFileTypeNative));
    EXPECT_EQ(std::wstring(g_workbook->filePath), path);
    EXPECT_EQ(g_workbook->modified, 0);
    EXPECT_EQ(OpenElsewhere(path), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << "a saved document keeps its file";

    // A1 is now 1 in memory and 42 in the file, so finding 42 afterwards proves that the document
    // was read again and not merely left in place.
    SetA1(0, 1);  // not saved
    ASSERT_EQ(OpenDocumentFile(path.c_str()), 1);
    EXPECT_FALSE(ErrorPending());
    ASSERT_EQ(g_workbook->GetSheetCount(), 3);
    EXPECT_EQ(A1(0), 42);
    EXPECT_EQ(A1(2), 7.5);
    EXPECT_EQ(std::wstring(g_workbook->filePath), path);
    EXPECT_EQ(g_workbook->fileType, kFileTypeNative);
    // Three sheets have been added, so the next new one would be number 4.
    EXPECT_EQ(g_workbook->nextSheetNumber, 4);
    EXPECT_EQ(g_workbook->activeSheet, g_workbook->sheets[0]);
    EXPECT_EQ(OpenElsewhere(path), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

    // Replacing the workbook releases its file.
    ASSERT_TRUE(CreateWorkbook(3, kFileTypeNative));
    EXPECT_EQ(OpenElsewhere(path), 0u);
}

// The target is locked by the very document being saved, so the save has to get past its own lock,
// replace the file and hold the lock again at the end. The checks cover each part: another open is
// refused, the new value is read back, and own.vlm is alone in the folder.
TEST_F(FileDispatchTest, SavingOverTheOpenDocumentReplacesItsOwnLockedFile) {
    std::wstring path = folder_.Path(L"own.vlm");
    SetA1(0, 1);
    ASSERT_TRUE(SaveWorkbookAs(*g_workbook, path.c_str(), kFileTypeNative));
    ASSERT_EQ(OpenDocumentFile(path.c_str()), 1);
    SetA1(0, 2);
    // The argument is the workbook's own filePath array, so during the save the target path and
    // the member are the same memory.
    ASSERT_TRUE(g_workbook->SaveFile(g_workbook->filePath)) << g_errorState.code;
    EXPECT_EQ(OpenElsewhere(path), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    ASSERT_EQ(OpenDocumentFile(path.c_str()), 1);
    EXPECT_EQ(A1(0), 2);
    EXPECT_EQ(folder_.Files(), std::vector<std::wstring>{L"own.vlm"}) << "no temporary file stays behind";
}

TEST_F(FileDispatchTest, SavingIntoAMissingFolderCreatesIt) {
    // The subfolder does not exist yet. It is also why RemoveTree has to descend into folders.
    std::wstring path = folder_.Path(L"new folder\\book.vlm");
    SetA1(0, 3);
    ASSERT_TRUE(SaveWorkbookAs(*g_workbook, path.c_str(), kFileTypeNative)) << g_errorState.code;
    EXPECT_TRUE(Exists(path));
    ASSERT_EQ(OpenDocumentFile(path.c_str()), 1);
    EXPECT_EQ(A1(0), 3);
}

TEST_F(FileDispatchTest, FileHeldByAnotherProgramGivesShareViolation) {
    std::wstring path = folder_.Path(L"held.vlm");
    ASSERT_TRUE(SaveWorkbookAs(*g_workbook, path.c_str(), kFileTypeNative));
    // A new workbook releases the file saved above. Without this the handle opened below, which
    // shares nothing, would be refused because of the document's own lock.
    ASSERT_TRUE(CreateWorkbook(3, kFileTypeNative));
    Bytes before = ReadBytes(path);
    HANDLE other = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);

    EXPECT_EQ(OpenDocumentFile(path.c_str()), 0);
    EXPECT_EQ(TakeError(), kErrShareViolation);
    ExpectFreshDocument();

    // This goes into the fresh document left by the failed open. It survives the refused save and
    // is what the last line of the test finds in the file, so a failed save loses no data in
    // memory.
    SetA1(0, 99);
    EXPECT_FALSE(SaveWorkbookAs(*g_workbook, path.c_str(), kFileTypeNative));
    EXPECT_EQ(TakeError(), kErrShareViolation);
    EXPECT_TRUE(g_workbook->IsUntitled()) << "a failed save keeps the document's identity";
    // The other handle shares nothing, so the file can be read for comparison only after it is
    // closed.
    CloseHandle(other);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(folder_.Files(), std::vector<std::wstring>{L"held.vlm"});

    // Once the other program has let go, the same save succeeds.
    EXPECT_TRUE(SaveWorkbookAs(*g_workbook, path.c_str(), kFileTypeNative));
    ASSERT_EQ(OpenDocumentFile(path.c_str()), 1);
    EXPECT_EQ(A1(0), 99);
}

TEST_F(FileDispatchTest, MissingFileGivesOpenErrorAndAFreshDocument) {
    EXPECT_EQ(OpenDocumentFile(folder_.Path(L"absent.vlm").c_str()), 0);
    EXPECT_EQ(TakeError(), kErrFileOpen);
    ExpectFreshDocument();
}

TEST_F(FileDispatchTest, OpenedWorkbookWithTasksOfItsOwnAsksBeforeEnablingThem) {
    std::wstring path = folder_.Path(L"tasks.vlm");
    ASSERT_TRUE(SaveWorkbookAs(*g_workbook, path.c_str(), kFileTypeNative));
    SetFileFormat(kFileTypeNative, {ReadWithTask, WriteStandIn});
    MessageBoxCapture boxes(IDNO);
    ASSERT_EQ(OpenDocumentFile(path.c_str()), 1);
    EXPECT_EQ(boxes.Messages().size(), 1u);
    EXPECT_EQ(g_workbook->tasksEnabled, 0);

    // A failed open asks nothing: the fresh document has no tasks of its own.
    boxes.Clear();
    WriteBytes(folder_.Path(L"bad.vlm"), "NOPE");
    EXPECT_EQ(OpenDocumentFile(folder_.Path(L"bad.vlm").c_str()), 0);
    ClearError();
    EXPECT_TRUE(boxes.Messages().empty());
}

// --- Failed reads ---------------------------------------------------------------------

TEST_F(FileDispatchTest, FailedReadLeavesAFreshUnlockedDocumentAndTheError) {
    // In the second case the header promises two sheets but only eight bytes follow: the first
    // number reads whole, and the second read gets nothing. Its length is given explicitly because
    // the bytes contain zeros. The empty file gives kErrFileRead, not the kErrNotVelmoFormat that
    // ReadStandIn sets for a missing magic. The same path is overwritten in each round, which
    // works only if the failed open left it unlocked.
    std::wstring path = folder_.Path(L"damaged.vlm");
    const struct {
        Bytes bytes;
        ErrorCode error;
    } cases[] = {
        {"NOPE", kErrNotVelmoFormat},
        {Bytes("VLMT\x02\0\0\0", 8) + Bytes(8, '\0'), kErrFileRead},  // the second sheet cut short
        {"", kErrFileRead},  // nothing at all to read
    };
    for (const auto& c : cases) {
        WriteBytes(path, c.bytes);
        EXPECT_EQ(OpenDocumentFile(path.c_str()), 0);
        EXPECT_EQ(TakeError(), c.error);
        ExpectFreshDocument();
        EXPECT_EQ(OpenElsewhere(path), 0u) << "the failed file is not kept locked";
    }
}

TEST_F(FileDispatchTest, CancelledReadFailsWithoutAnError) {
    std::wstring path = folder_.Path(L"protected.vlm");
    WriteBytes(path, "VLMT");
    // This reader returns 0 without setting an error. That combination means the user backed out:
    // the open fails, but there is nothing to report.
    SetFileFormat(kFileTypeNative, {ReadCancelled, WriteStandIn});
    EXPECT_EQ(OpenDocumentFile(path.c_str()), 0);
    EXPECT_FALSE(ErrorPending());
    ExpectFreshDocument();
}

TEST_F(FileDispatchTest, ReadThatLeavesNoSheetIsAFailedRead) {
    std::wstring path = folder_.Path(L"empty.vlm");
    WriteBytes(path, "VLMT");
    // The reader claims success but adds no sheet. The caller must not accept that, since a
    // document needs a sheet to show, so the result is turned into a read error.
    SetFileFormat(kFileTypeNative, {ReadNothing, WriteStandIn});
    EXPECT_EQ(OpenDocumentFile(path.c_str()), 0);
    EXPECT_EQ(TakeError(), kErrFileRead);
    ExpectFreshDocument();
}

// --- Compound files ---------------------------------------------------------------

TEST_F(FileDispatchTest, ExcelTypeFollowsTheStreamFound) {
    SetFileFormat(kFileTypeExcel95, {ReadAndLog, nullptr});
    SetFileFormat(kFileTypeExcel97, {ReadAndLog, nullptr});
    // The stream decides the type: "Book" gives Excel 95 and "Workbook" gives Excel 97, although
    // all the files end in .xls. When both are present "Workbook" wins, and other streams are
    // passed over. The read column holds at most four bytes because ReadAndLog takes no more, so
    // "BIFF8" is logged as "BIFF".
    const struct {
        std::vector<std::pair<std::wstring, Bytes>> streams;
        int32_t type;
        Bytes read;
    } cases[] = {
        {{{L"Book", "BIFF5"}}, kFileTypeExcel95, "BIFF"},
        {{{L"Workbook", "BIFF8"}}, kFileTypeExcel97, "BIFF"},
        {{{L"Book", "OLD!"}, {L"Workbook", "NEW!"}}, kFileTypeExcel97, "NEW!"},
        {{{L"\x05SummaryInformation", "xxxx"}, {L"Book", "ONLY"}}, kFileTypeExcel95, "ONLY"},
    };
    int n = 0;
    for (const auto& c : cases) {
        wchar_t name[32];
        // Each case gets a file of its own, because the one just opened stays locked by the
        // document until the next open replaces it.
        swprintf(name, 32, L"book%d.xls", ++n);
        std::wstring path = folder_.Path(name);
        MakeCompoundFile(path, c.streams);
        g_readerLog = ReaderLog{};
        EXPECT_EQ(OpenDocumentFile(path.c_str()), 1) << n;
        EXPECT_FALSE(ErrorPending()) << g_errorState.code;
        EXPECT_EQ(g_readerLog.fileType, c.type) << n;
        EXPECT_EQ(g_readerLog.sheetsBefore, 0) << "readers fill a workbook without sheets";
        EXPECT_EQ(g_readerLog.firstBytes, c.read) << n;
        EXPECT_EQ(g_workbook->fileType, c.type) << n;
        EXPECT_EQ(std::wstring(g_workbook->filePath), path);
        EXPECT_EQ(OpenElsewhere(path), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << n;
    }
}

TEST_F(FileDispatchTest, ExcelFileIsSavedBackInTheStreamOfItsType) {
    SetFileFormat(kFileTypeExcel95, {ReadAndLog, WriteTypeTag});
    SetFileFormat(kFileTypeExcel97, {ReadAndLog, WriteTypeTag});
    std::wstring path = folder_.Path(L"old.xls");
    MakeCompoundFile(path, {{L"Book", "BIFF5"}});
    ASSERT_EQ(OpenDocumentFile(path.c_str()), 1);
    ASSERT_EQ(g_workbook->fileType, kFileTypeExcel95);
    ASSERT_TRUE(g_workbook->SaveFile(g_workbook->filePath)) << g_errorState.code;
    EXPECT_EQ(OpenElsewhere(path), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    g_workbook->UnlockFile();
    EXPECT_EQ(ReadCompoundStream(path, L"Book"), "TYPE6");
    EXPECT_EQ(ReadCompoundStream(path, L"Workbook"), "<none>");

    std::wstring newer = folder_.Path(L"new.xls");
    ASSERT_TRUE(SaveWorkbookAs(*g_workbook, newer.c_str(), kFileTypeExcel97));
    g_workbook->UnlockFile();
    EXPECT_EQ(ReadCompoundStream(newer, L"Workbook"), "TYPE7");
    EXPECT_EQ(ReadCompoundStream(newer, L"Book"), "<none>");
    EXPECT_EQ(folder_.Files().size(), 2u);
}

TEST_F(FileDispatchTest, FileThatIsNoExcelWorkbookGivesError40) {
    // Both readers are installed so that one run by mistake would show in the log. Two kinds of
    // file are tried: plain text that is no compound file at all, and a compound file with neither
    // of the expected streams.
    SetFileFormat(kFileTypeExcel95, {ReadAndLog, nullptr});
    SetFileFormat(kFileTypeExcel97, {ReadAndLog, nullptr});
    std::wstring text = folder_.Path(L"text.xls");
    WriteBytes(text, "Name\tValue\r\nA\t1\r\n");
    std::wstring other = folder_.Path(L"other.xls");
    MakeCompoundFile(other, {{L"Contents", "data"}});
    for (const std::wstring& path : {text, other}) {
        EXPECT_EQ(OpenDocumentFile(path.c_str()), 0);
        EXPECT_EQ(TakeError(), kErrExcelVersion) << Narrow(path);
        ExpectFreshDocument();
        EXPECT_EQ(g_readerLog.fileType, -1) << "no reader runs";
    }
}

TEST_F(FileDispatchTest, ExcelFileHeldElsewhereGivesShareViolation) {
    SetFileFormat(kFileTypeExcel97, {ReadAndLog, WriteTypeTag});
    std::wstring path = folder_.Path(L"held.xls");
    MakeCompoundFile(path, {{L"Workbook", "BIFF8"}});
    HANDLE other = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenDocumentFile(path.c_str()), 0);
    EXPECT_EQ(TakeError(), kErrShareViolation);
    ExpectFreshDocument();
    // The document here is the fresh native one left by the failed open, saved under the Excel
    // type. The refusal must leave the held file alone, which is checked through its stream once
    // the other handle is closed.
    EXPECT_FALSE(SaveWorkbookAs(*g_workbook, path.c_str(), kFileTypeExcel97));
    EXPECT_EQ(TakeError(), kErrShareViolation);
    CloseHandle(other);
    EXPECT_EQ(ReadCompoundStream(path, L"Workbook"), "BIFF8");
}

// --- Saving never destroys the previous copy ----------------------------------------

TEST_F(FileDispatchTest, FailedSaveKeepsThePreviousCopyAndRemovesTheTemporaryFile) {
    // Flat and compound files are both covered, each with several errors, to show that the
    // writer's own error reaches the caller unchanged and is not replaced by a general one.
    const struct {
        int32_t type;
        const wchar_t* name;
        ErrorCode error;
    } cases[] = {
        {kFileTypeNative, L"flat14.vlm", kErrFileWrite},
        {kFileTypeNative, L"flat48.vlm", kErrDiskFull},
        {kFileTypeNative, L"flat15.vlm", kErrOutOfMemory},
        {kFileTypeExcel97, L"compound14.xls", kErrFileWrite},
        {kFileTypeExcel97, L"compound48.xls", kErrDiskFull},
    };
    SetFileFormat(kFileTypeExcel97, {nullptr, WriteStandIn});
    for (const auto& c : cases) {
        std::wstring path = folder_.Path(c.name);
        // The round before left WriteFailing in the table for its type, so the working writer goes
        // back first; the good copy to be protected is made with it.
        SetFileFormat(c.type, {ReadStandIn, WriteStandIn});
        SetA1(0, 5);
        ASSERT_TRUE(SaveWorkbookAs(*g_workbook, path.c_str(), c.type)) << g_errorState.code;
        g_workbook->SetModified(true);
        Bytes before = ReadLockedBytes(path);
        ASSERT_FALSE(before.empty());

        // The saved copy has 5 in A1 and memory now has 6, so if the failed save had replaced the
        // file, the comparison with the earlier bytes would show it.
        SetA1(0, 6);
        g_writerError = c.error;
        SetFileFormat(c.type, {ReadStandIn, WriteFailing});
        EXPECT_FALSE(g_workbook->SaveFile(path.c_str()));
        EXPECT_EQ(TakeError(), c.error) << Narrow(c.name);
        EXPECT_EQ(OpenElsewhere(path), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << "the document keeps its file";
        EXPECT_EQ(ReadLockedBytes(path), before) << Narrow(c.name);
        EXPECT_EQ(g_workbook->modified, 1);
        // The file must be unlocked before it can be deleted. With the good copy gone the folder
        // has to be empty, and anything left in it would be a temporary file of the failed save.
        g_workbook->UnlockFile();
        DeleteFileW(path.c_str());
        EXPECT_TRUE(folder_.Files().empty()) << Narrow(c.name) << ": " << folder_.Files().size() << " files left";
    }
}

TEST_F(FileDispatchTest, WriterOutOfMemoryKeepsThePreviousCopy) {
    std::wstring path = folder_.Path(L"memory.vlm");
    SetA1(0, 5);
    ASSERT_TRUE(SaveWorkbookAs(*g_workbook, path.c_str(), kFileTypeNative));
    Bytes before = ReadLockedBytes(path);
    SetA1(0, 6);
    SetFileFormat(kFileTypeNative, {ReadStandIn, WriteNeedingMemory});
    SetAllocationFailure(0);  // the stream's buffer fails too: it writes unbuffered
    EXPECT_FALSE(g_workbook->SaveFile(path.c_str()));
    // Lifted before the checks, so that they run with memory available.
    SetAllocationFailure(-1);
    EXPECT_EQ(TakeError(), kErrOutOfMemory);
    EXPECT_EQ(ReadLockedBytes(path), before);
    EXPECT_EQ(folder_.Files(), std::vector<std::wstring>{L"memory.vlm"});
}

// A number format whose first text takes the whole body leaves no room for
// the terminators of the three after it: the record cannot be written whole,
// so the save is refused rather than writing it short.
TEST_F(FileDispatchTest, RecordThatCannotFitRefusesTheSaveAndKeepsThePreviousCopy) {
    UseNativeFormat();
    std::wstring path = folder_.Path(L"overflow.vlm");
    SetA1(0, 5);
    ASSERT_TRUE(SaveWorkbookAs(*g_workbook, path.c_str(), kFileTypeNative));
    Bytes before = ReadLockedBytes(path);
    ASSERT_FALSE(before.empty());

    NumberFormat wide;
    // At two bytes a character this prefix takes about 2000 bytes more than kNativeBodyCapacity,
    // so it cannot fit whatever else the record holds.
    const std::wstring prefix(kNativeBodyCapacity / 2 + 1000, L'p');
    ASSERT_TRUE(wide.InitNumeric(false, false, 2, prefix.c_str(), L"s", L"-", L"n"));
    // The format is only added to the workbook's list and no cell is given it; being in the list
    // is enough to make the save fail.
    ASSERT_GT(g_workbook->FindOrAddNumberFormat(wide, -1), 0);
    SetA1(0, 6);
    EXPECT_FALSE(SaveWorkbookAs(*g_workbook, path.c_str(), kFileTypeNative));
    EXPECT_EQ(TakeError(), kErrFileWrite);
    EXPECT_EQ(ReadLockedBytes(path), before);
    EXPECT_EQ(folder_.Files(), std::vector<std::wstring>{L"overflow.vlm"});
}

TEST_F(FileDispatchTest, FailedFirstSaveLeavesNoFileAndNoLock) {
    std::wstring path = folder_.Path(L"never.vlm");
    SetFileFormat(kFileTypeNative, {ReadStandIn, WriteFailing});
    EXPECT_FALSE(SaveWorkbookAs(*g_workbook, path.c_str(), kFileTypeNative));
    EXPECT_EQ(TakeError(), kErrFileWrite);
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(folder_.Files().empty());
    EXPECT_TRUE(g_workbook->IsUntitled());
    EXPECT_EQ(g_workbook->fileLock, nullptr);
}

// --- Types without a reader or writer, exports and imports -----------------------------

TEST_F(FileDispatchTest, TypeWithoutWriterGivesCreationErrorAndWritesNothing) {
    // An empty entry has neither reader nor writer. Saving then reports that the file cannot be
    // created and opening that it cannot be opened.
    std::wstring path = folder_.Path(L"book.pxl");
    SetFileFormat(kFileTypePocketExcel, {});
    EXPECT_FALSE(SaveWorkbookAs(*g_workbook, path.c_str(), kFileTypePocketExcel));
    EXPECT_EQ(TakeError(), kErrFileCreate);
    EXPECT_EQ(g_workbook->fileType, kFileTypeNative);
    EXPECT_FALSE(Exists(path));

    // The file is created by hand so that the open error comes from the missing reader and not
    // from a missing file.
    WriteBytes(path, "pocket");
    EXPECT_EQ(OpenDocumentFile(path.c_str()), 0);
    EXPECT_EQ(TakeError(), kErrFileOpen);
    ExpectFreshDocument();
}

TEST_F(FileDispatchTest, ExportLeavesTheDocumentItsNameTypeAndLock) {
    SetFileFormat(kFileTypeCsv, {nullptr, WriteTypeTag});
    std::wstring document = folder_.Path(L"doc.vlm");
    std::wstring csv = folder_.Path(L"doc.csv");
    ASSERT_TRUE(SaveWorkbookAs(*g_workbook, document.c_str(), kFileTypeNative));
    // An export is not a save of the document: the mark set here must still be there afterwards,
    // along with the old name, type and lock.
    g_workbook->SetModified(true);
    ASSERT_TRUE(SaveWorkbookAs(*g_workbook, csv.c_str(), kFileTypeCsv));
    EXPECT_EQ(ReadBytes(csv), "TYPE1");
    EXPECT_EQ(std::wstring(g_workbook->filePath), document);
    EXPECT_EQ(g_workbook->fileType, kFileTypeNative);
    EXPECT_EQ(g_workbook->modified, 1);
    EXPECT_EQ(OpenElsewhere(document), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(OpenElsewhere(csv), 0u) << "an export is not locked";
}

TEST_F(FileDispatchTest, ImportFillsAnUntitledOneSheetDocumentWithoutLock) {
    SetFileFormat(kFileTypeCsv, {ReadAndLog, nullptr});
    SetFileFormat(kFileTypeText, {ReadAndLog, nullptr});
    SetFileFormat(kFileTypeDbf, {ReadAndLog, nullptr});
    const struct {
        const wchar_t* name;
        int32_t type;
    } cases[] = {{L"a.csv", kFileTypeCsv}, {L"b.TXT", kFileTypeText}, {L"c.dbf", kFileTypeDbf}};
    for (const auto& c : cases) {
        std::wstring path = folder_.Path(c.name);
        // Unlike the Excel readers, import readers receive a workbook that already has one sheet.
        // The document stays untitled and native, so a later save does not silently go back to the
        // imported file.
        WriteBytes(path, "1,2\r\n");
        EXPECT_EQ(OpenDocumentFile(path.c_str()), 1);
        EXPECT_EQ(g_readerLog.fileType, c.type);
        EXPECT_EQ(g_readerLog.sheetsBefore, 1);
        EXPECT_EQ(g_readerLog.firstBytes, "1,2\r");
        EXPECT_TRUE(g_workbook->IsUntitled());
        EXPECT_EQ(g_workbook->fileType, kFileTypeNative);
        EXPECT_EQ(OpenElsewhere(path), 0u);
    }
}

TEST_F(FileDispatchTest, OpeningXmlLeavesTheDocumentInPlace) {
    Workbook* before = g_workbook;
    SetA1(0, 8);
    // No such file exists in the folder, yet the open returns 1 without an error. The same
    // workbook pointer and the 8 in A1 show that the document was not replaced.
    EXPECT_EQ(OpenDocumentFile(folder_.Path(L"export.xml").c_str()), 1);
    EXPECT_EQ(g_workbook, before);
    EXPECT_EQ(A1(0), 8);
    EXPECT_FALSE(ErrorPending());
}

// --- Replacing the workbook --------------------------------------------------------

TEST_F(FileDispatchTest, ReplacingTheWorkbookEmptiesThePools) {
    Cell cell;
    // The slot number is kept apart from the workbook so that the pool can still be asked about it
    // after the workbook and its cells are gone.
    int32_t slot = CellValue::SetString(cell.value, L"kept in the pool");
    ASSERT_GE(slot, 0);
    g_workbook->sheets[0]->SetCell(1, 1, cell);
    ASSERT_TRUE(CreateWorkbook(2, kFileTypePocketExcel));
    EXPECT_EQ(g_workbook->GetSheetCount(), 2);
    EXPECT_EQ(g_workbook->fileType, kFileTypePocketExcel);
    EXPECT_EQ(g_workbook->sheets[0]->GetValuePtr(1, 1), nullptr);
    EXPECT_FALSE(g_stringPool->IsUsed(slot));
}

// --- The native format through the dispatch ---------------------------------------

TEST_F(FileDispatchTest, NativeWorkbookComesBackThroughTheDispatch) {
    UseNativeFormat();
    std::wstring path = folder_.Path(L"native.vlm");
    SetA1(0, 12.25);
    Cell text;
    ASSERT_GE(CellValue::SetString(text.value, L"kept"), 0);
    g_workbook->sheets[1]->SetCell(1, 1, text);
    ASSERT_TRUE(SaveWorkbookAs(*g_workbook, path.c_str(), kFileTypeNative)) << g_errorState.code;
    // Replacing the workbook empties the string pool, so the text checked below can only have come
    // from the file.
    ASSERT_TRUE(CreateWorkbook(3, kFileTypeNative));
    ASSERT_EQ(OpenDocumentFile(path.c_str()), 1) << g_errorState.code;
    ASSERT_EQ(g_workbook->GetSheetCount(), 3);
    EXPECT_EQ(A1(0), 12.25);
    const CellValue* value = g_workbook->sheets[1]->GetValuePtr(1, 1);
    ASSERT_NE(value, nullptr);
    ASSERT_EQ(value->type, kValueString);
    EXPECT_EQ(std::wstring(CellValue::GetString(*value)), L"kept");
    EXPECT_EQ(std::wstring(g_workbook->filePath), path);
    EXPECT_EQ(OpenElsewhere(path), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

std::vector<std::wstring> g_answers;
int g_questions = 0;
// Answers are used up from the front, and an empty list acts as the user pressing Cancel. The
// counter goes up before that check, so a cancelled question is counted too.
bool AnswerFromList(wchar_t* text, int32_t capacity) {
    ++g_questions;
    if (g_answers.empty()) return false;
    std::wstring answer = g_answers.front();
    g_answers.erase(g_answers.begin());
    wcsncpy(text, answer.c_str(), static_cast<size_t>(capacity));
    return true;
}

TEST_F(FileDispatchTest, ProtectedNativeFileOpensWithTheRightAnswerOnly) {
    UseNativeFormat();
    NativePasswordPrompt savedNativePrompt = g_nativeFormatHooks.askPassword;
    // Two hooks are chained here: the native reader calls AskWorkbookPassword, and that gets its
    // text from AnswerFromList. The fixture looks after the second hook only, so the test saves
    // the native one and restores it itself.
    g_nativeFormatHooks.askPassword = AskWorkbookPassword;
    g_fileDispatchHooks.askPassword = AnswerFromList;
    std::wstring path = folder_.Path(L"protected.vlm");
    SetA1(0, 31);
    std::wcscpy(g_workbook->password, L"secret");
    // The password and its check value are set together: answers are judged by the check value, as
    // the prompt test further down shows.
    g_workbook->passwordCheck = ComputePasswordCheckValue(L"secret");
    ASSERT_TRUE(SaveWorkbookAs(*g_workbook, path.c_str(), kFileTypeNative));

    MessageBoxCapture boxes;
    g_answers = {L"guess", L"secret"};
    ASSERT_EQ(OpenDocumentFile(path.c_str()), 1) << g_errorState.code;
    EXPECT_EQ(A1(0), 31);
    EXPECT_EQ(std::wstring(g_workbook->password), L"secret");
    ASSERT_EQ(boxes.Messages().size(), 1u);
    EXPECT_EQ(boxes.Messages()[0].text, L"The password is incorrect.");

    // A cancelled prompt opens nothing and reports nothing.
    g_answers.clear();
    EXPECT_EQ(OpenDocumentFile(path.c_str()), 0);
    EXPECT_FALSE(ErrorPending());
    ExpectFreshDocument();
    g_nativeFormatHooks.askPassword = savedNativePrompt;
}

TEST_F(FileDispatchTest, NativeSaveRunningOutOfMemoryNeverDamagesThePreviousCopy) {
    UseNativeFormat();
    std::wstring path = folder_.Path(L"memory.vlm");
    for (int32_t row = 0; row < 40; ++row) {
        Cell cell;
        ASSERT_GE(CellValue::SetString(cell.value, L"a text of the first copy"), 0);
        g_workbook->sheets[0]->SetCell(0, row, cell);
    }
    ASSERT_TRUE(SaveWorkbookAs(*g_workbook, path.c_str(), kFileTypeNative));
    Bytes before = ReadLockedBytes(path);
    SetA1(1, 2);
    bool saved = false;
    int failures = 0;
    // Each round lets one more allocation succeed than the last, so the failure moves step by step
    // through the whole save: with 0 the first request fails, with 1 the second. The loop ends at
    // the first save that gets through, and the limit of 400 keeps it finite if none does.
    for (int successes = 0; successes < 400 && !saved; ++successes) {
        SetAllocationFailure(successes);
        saved = g_workbook->SaveFile(path.c_str());
        SetAllocationFailure(-1);
        if (!saved) {
            ++failures;
            EXPECT_EQ(TakeError(), kErrOutOfMemory) << successes;
            EXPECT_EQ(ReadLockedBytes(path), before) << successes;
        }
        // Checked in the successful round as well, so neither a failed nor a completed save may
        // leave a temporary file.
        EXPECT_EQ(folder_.Files(), std::vector<std::wstring>{L"memory.vlm"}) << successes;
    }
    ASSERT_TRUE(saved);
    EXPECT_GT(failures, 0) << "the writer never ran out of memory";
    EXPECT_NE(ReadLockedBytes(path), before);
    ASSERT_EQ(OpenDocumentFile(path.c_str()), 1);
    EXPECT_EQ(A1(1), 2);
}

TEST_F(FileDispatchTest, WorkbookOfMoreSheetsThanFilesHoldIsNeverSaved) {
    std::wstring path = folder_.Path(L"sheets.vlm");
    Bytes before = SaveFirstNativeCopy(path);
    // Made past AddSheet, as a reader of another format might.
    while (g_workbook->GetSheetCount() < 257) {
        Sheet* sheet = new Sheet;
        // The index must equal the position the sheet gets from Add. The first sheet made here is
        // number 3, after the three of the fixture, and the last is 256, which makes 257 sheets.
        sheet->index = g_workbook->GetSheetCount();
        swprintf(sheet->name, kSheetNameCapacity, L"Extra%d", sheet->index);
        ASSERT_GE(g_workbook->sheets.Add(sheet), 0);
    }
    SetA1(0, 6);
    // Both the document's own file and a new name are tried: the first must keep its old content,
    // and the second must not appear at all.
    for (const wchar_t* name : {L"sheets.vlm", L"sheets-copy.vlm"}) {
        EXPECT_FALSE(SaveWorkbookAs(*g_workbook, folder_.Path(name).c_str(), kFileTypeNative)) << Narrow(name);
        EXPECT_EQ(TakeError(), kErrNumberOutOfBounds);
    }
    EXPECT_EQ(ReadLockedBytes(path), before);
    EXPECT_EQ(folder_.Files(), std::vector<std::wstring>{L"sheets.vlm"});
    EXPECT_EQ(OpenElsewhere(path), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << "the document keeps its file";
    EXPECT_EQ(g_workbook->filePath, path);

    // One sheet fewer is what the files hold: it is saved and opens again.
    ASSERT_TRUE(g_workbook->DeleteSheet(256));
    ASSERT_TRUE(SaveWorkbookAs(*g_workbook, path.c_str(), kFileTypeNative)) << g_errorState.code;
    ASSERT_EQ(OpenDocumentFile(path.c_str()), 1) << g_errorState.code;
    EXPECT_EQ(g_workbook->GetSheetCount(), 256);
    // Sheet names follow the index, so once sheet 256 is deleted the last one left is Extra255.
    EXPECT_EQ(std::wstring(g_workbook->sheets[255]->name), L"Extra255");
    EXPECT_EQ(A1(0), 6);
}

TEST_F(FileDispatchTest, FullDiskGivesTheInsufficientSpaceErrorAndKeepsThePreviousCopy) {
    std::wstring path = folder_.Path(L"full.vlm");
    Bytes before = SaveFirstNativeCopy(path);
    // Enough to overflow the stream's buffer, so that the disk fills up in
    // the middle of a write as well as before one.
    for (int32_t row = 0; row < 3000; ++row) {
        Cell cell;
        cell.value.SetNumber(row);
        g_workbook->sheets[1]->SetCell(0, row, cell);
    }
    ASSERT_GT(static_cast<int64_t>(before.size()), 100);
    // The disk fills up at different points: before the first byte, within the first few, after as
    // much as the old copy took, and far into the many rows added above. The new content is larger
    // than each of these, so all four saves fail. The explicit type is needed because a braced
    // list in a range-for must have elements of one type.
    for (int64_t room : {int64_t{0}, int64_t{10}, static_cast<int64_t>(before.size()), int64_t{70000}}) {
        SetDiskRoom(room);
        EXPECT_FALSE(g_workbook->SaveFile(path.c_str())) << room;
        // The limit is lifted before the checks, as in the memory tests, so that it affects the
        // save alone.
        SetDiskRoom(-1);
        EXPECT_EQ(TakeError(), kErrDiskFull) << room;
        EXPECT_EQ(ReadLockedBytes(path), before) << room;
        EXPECT_EQ(folder_.Files(), std::vector<std::wstring>{L"full.vlm"}) << room;
    }
    // With room again the save goes through.
    ASSERT_TRUE(g_workbook->SaveFile(path.c_str())) << g_errorState.code;
    EXPECT_NE(ReadLockedBytes(path), before);
}

// --- The password prompt ---------------------------------------------------------------

TEST_F(FileDispatchTest, PasswordPromptChecksTheAnswerAgainstTheCheckValue) {
    // In the third case two wrong answers bring two messages, and the third question finds the
    // list empty and counts as cancelled, hence three questions. "Secret" fails because case
    // matters, and "secrets" shows that a right beginning is not enough.
    const struct {
        std::vector<std::wstring> answers;
        bool granted;
        int questions;
        size_t messages;  // "The password is incorrect." once per wrong answer
    } cases[] = {
        {{L"secret"}, true, 1, 0},
        {{L"Secret", L"secret"}, true, 2, 1},
        {{L"wrong", L"secrets"}, false, 3, 2},
        {{}, false, 1, 0},
    };
    g_fileDispatchHooks.askPassword = AnswerFromList;
    for (const auto& c : cases) {
        MessageBoxCapture boxes;
        g_workbook->passwordCheck = ComputePasswordCheckValue(L"secret");
        // Cleared in each round, so that finding "secret" afterwards shows that a right answer was
        // stored, and finding nothing shows that wrong ones were not.
        g_workbook->password[0] = L'\0';
        g_answers = c.answers;
        g_questions = 0;
        EXPECT_EQ(AskWorkbookPassword(*g_workbook), c.granted);
        EXPECT_EQ(g_questions, c.questions);
        EXPECT_EQ(std::wstring(g_workbook->password), c.granted ? L"secret" : L"");
        ASSERT_EQ(boxes.Messages().size(), c.messages);
        for (const auto& shown : boxes.Messages()) EXPECT_EQ(shown.text, L"The password is incorrect.");
        // Neither a wrong answer nor a cancelled question leaves an error pending; the message box
        // is the only report.
        EXPECT_FALSE(ErrorPending());
    }
    g_fileDispatchHooks.askPassword = nullptr;
    EXPECT_FALSE(AskWorkbookPassword(*g_workbook)) << "without a prompt every question is cancelled";
}

}  // namespace
