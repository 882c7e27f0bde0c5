#include "fileio/file_dispatch.h"

#include <objbase.h>

#include <cstring>
#include <cwchar>

#include "fileio/dbf_table.h"
#include "fileio/excel_reader.h"
#include "fileio/excel_writer.h"
#include "fileio/pocket_excel.h"
#include "fileio/native_format.h"
#include "fileio/stream.h"
#include "fileio/text_exchange.h"
#include "formula/recalc_chain.h"
#include "model/error_state.h"
#include "model/path_util.h"
#include "model/workbook.h"
#include "actions/workbook_lifetime.h"
#include "tasks/task_table.h"

FileDispatchHooks g_fileDispatchHooks = {};

namespace {

int32_t ReadNativeFormat(Workbook& book, Stream& stream, int32_t) { return ReadNativeWorkbook(stream, book) ? 1 : 0; }
void WriteNativeFormat(Workbook& book, Stream& stream, int32_t) { WriteNativeWorkbook(stream, book); }

// The readers and writers by file type. A format that is not built in yet
// has an empty entry: opening such a file gives error 11, saving error 10.
FileFormat g_formats[kFileTypeCount] = {
    {ReadNativeFormat, WriteNativeFormat},                // 0 native
    {ReadDelimitedTextFormat, WriteDelimitedTextFormat},  // 1 ".csv"
    {ReadDelimitedTextFormat, WriteDelimitedTextFormat},  // 2 ".txt"
    {ReadDbfFormat, WriteDbfFormat},                      // 3 ".dbf"
    {ReadPocketExcelWorkbook, WritePocketExcelWorkbook},  // 4 ".pxl"
    {},                                                   // 5 not used
    {ReadExcelWorkbook, WriteExcelWorkbook},              // 6 Excel 95
    {ReadExcelWorkbook, WriteExcelWorkbook},              // 7 Excel 97
    {nullptr, WriteXmlFormat},                            // 8 ".xml", save only
};

bool IsCompoundType(int32_t fileType) { return fileType == kFileTypeExcel95 || fileType == kFileTypeExcel97; }

// The exports write a copy of the active sheet (the XML export of the first
// sheet): the document keeps its own file and name.
bool IsExportType(int32_t fileType) {
    return fileType == kFileTypeCsv || fileType == kFileTypeText || fileType == kFileTypeDbf ||
           fileType == kFileTypeXml;
}

// The wait cursor while a file is read or written; the cursor from before
// comes back on every path.
class WaitCursor {
public:
    WaitCursor() : previous_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(previous_); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR previous_;
};

void CopyPath(wchar_t* out, const wchar_t* path) {
    if (out == path) return;
    int32_t i = 0;
    for (; path && path[i] && i < MAX_PATH - 1; ++i) out[i] = path[i];
    out[i] = L'\0';
}

// A save in progress: the new copy goes to a temporary file beside the old
// one, which is held without sharing meanwhile, so that no other program can
// change it and the copy on disk is either the old file or the whole new one.
class Replacement {
public:
    explicit Replacement(bool compound) : creationError_(compound ? kErrFileOpen : kErrFileCreate) {}
    ~Replacement() { Abandon(); }
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    const wchar_t* TemporaryPath() const { return temporary_; }

    // Checks that the file at the path may be replaced and makes the
    // temporary file. `createFolder`: a missing folder is created (flat
    // files). False with the error set.
    bool Begin(const wchar_t* path, bool createFolder) {
        DWORD length = GetFullPathNameW(path, MAX_PATH, target_, nullptr);
        wchar_t folder[MAX_PATH];
        if (length == 0 || length >= MAX_PATH || !PathToFolder(folder, MAX_PATH, target_)) {
            SetError(creationError_);
            return false;
        }
        guard_ = CreateFileW(target_, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
        if (guard_ == INVALID_HANDLE_VALUE) {
            DWORD reason = GetLastError();
            if (Workbook::ReportSharingViolation(guard_)) return false;
            // No file yet is fine; a file that may not be written (read-only,
            // a folder) is refused before anything is written.
            if (reason != ERROR_FILE_NOT_FOUND && reason != ERROR_PATH_NOT_FOUND) {
                SetError(creationError_);
                return false;
            }
        }
        bool made = GetTempFileNameW(folder, L"vlm", 0, temporary_) != 0;
        if (!made && createFolder) {
            CreateDirectoryW(folder, nullptr);
            made = GetTempFileNameW(folder, L"vlm", 0, temporary_) != 0;
        }
        if (!made) {
            temporary_[0] = L'\0';
            SetError(creationError_);
            return false;
        }
        return true;
    }

    // Puts the written copy in the old file's place. False with the error set
    // (the temporary file is removed then).
    bool Finish() {
        ReleaseGuard();
        if (!MoveFileExW(temporary_, target_, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            if (!Workbook::ReportSharingViolation(INVALID_HANDLE_VALUE)) SetError(kErrFileWrite);
            Abandon();
            return false;
        }
        temporary_[0] = L'\0';
        return true;
    }

    // Removes the temporary file and leaves the old file as it was.
    void Abandon() {
        ReleaseGuard();
        if (temporary_[0]) DeleteFileW(temporary_);
        temporary_[0] = L'\0';
    }

private:
    void ReleaseGuard() {
        if (guard_ != INVALID_HANDLE_VALUE) CloseHandle(guard_);
        guard_ = INVALID_HANDLE_VALUE;
    }

    ErrorCode creationError_;
    HANDLE guard_ = INVALID_HANDLE_VALUE;
    wchar_t target_[MAX_PATH] = {};
    wchar_t temporary_[MAX_PATH] = {};
};

// Writes a flat file: the format's writer over a buffered FileStream, then
// everything flushed to the disk.
void WriteFlatFile(Workbook& book, FormatWriter write, const wchar_t* path) {
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (!Workbook::ReportSharingViolation(file)) SetError(kErrFileCreate);
        return;
    }
    {
        FileStream stream(file);
        stream.AllocateBuffer();
        write(book, stream, book.fileType);
        stream.Flush();
    }
    if (!ErrorPending() && !FlushFileBuffers(file)) SetError(FileWriteError(GetLastError()));
    if (!CloseHandle(file)) SetError(kErrFileWrite);
}

// Writes a compound file with the one stream of the workbook's Excel type.
void WriteCompoundFile(Workbook& book, FormatWriter write, const wchar_t* path) {
    IStorage* storage = nullptr;
    IStream* oleStream = nullptr;
    HRESULT result = StgCreateDocfile(path, STGM_TRANSACTED | STGM_CREATE | STGM_SHARE_DENY_WRITE | STGM_READWRITE, 0,
                                      &storage);
    if (SUCCEEDED(result)) {
        const wchar_t* name = book.fileType == kFileTypeExcel95 ? kExcel95StreamName : kExcel97StreamName;
        result = storage->CreateStream(name, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, 0, &oleStream);
    }
    if (FAILED(result)) {
        SetError(result == STG_E_SHAREVIOLATION ? kErrShareViolation : kErrFileOpen);
    } else {
        {
            OleStream stream(oleStream);
            stream.AllocateBuffer();
            write(book, stream, book.fileType);
            stream.Flush();
        }
        // Nothing reaches the file before the commit; a failed commit leaves
        // an incomplete file, so it fails the save.
        if (!ErrorPending()) {
            result = storage->Commit(STGC_ONLYIFCURRENT);
            if (FAILED(result)) SetError(result == STG_E_MEDIUMFULL ? kErrDiskFull : kErrFileWrite);
        }
    }
    if (oleStream) oleStream->Release();
    if (storage) storage->Release();
}

// Reads a flat file with the format's reader; `lock`: the file becomes the
// document's file and is locked afterwards.
int32_t ReadFlatFile(Workbook& book, const wchar_t* path, int32_t fileType, bool lock) {
    FileFormat format = GetFileFormat(fileType);
    if (lock) book.UnlockFile();
    if (!format.read) {
        SetError(kErrFileOpen);
        return 0;
    }
    HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (!(lock && Workbook::ReportSharingViolation(file))) SetError(kErrFileOpen);
        return 0;
    }
    int32_t result = 0;
    {
        FileStream stream(file);
        stream.AllocateBuffer();
        result = format.read(book, stream, fileType);
    }
    CloseHandle(file);
    if (lock) book.LockFile(path);
    return result;
}

// The counts of a compound file's header against the size of the file: a
// damaged header can make the system's reader loop over millions of sectors
// that are not there. False for a compound file whose header cannot be
// right; true for a sound one, for a file that is no compound file (the
// system's reader refuses it) and for one that cannot be read here.
bool CompoundHeaderFits(const wchar_t* path) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return true;
    uint8_t header[512];
    DWORD got = 0;
    LARGE_INTEGER size{};
    bool read = ReadFile(file, header, sizeof header, &got, nullptr) && GetFileSizeEx(file, &size);
    CloseHandle(file);
    static const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (!read || got < sizeof header || std::memcmp(header, kSignature, 8) != 0) return true;
    auto u16 = [&](int at) { return static_cast<uint32_t>(header[at] | header[at + 1] << 8); };
    auto u32 = [&](int at) { return u16(at) | u16(at + 2) << 16; };
    uint32_t shift = u16(0x1E);
    if (shift != 9 && shift != 12) return false;
    uint64_t sectors = static_cast<uint64_t>(size.QuadPart) >> shift;
    return u32(0x2C) <= sectors && u32(0x40) <= sectors && u32(0x48) <= sectors;
}

}  // namespace

int32_t FileTypeFromExtension(const wchar_t* path) {
    static const struct {
        const wchar_t* extension;
        int32_t fileType;
    } kExtensions[] = {
        {L".csv", kFileTypeCsv},          {L".txt", kFileTypeText},     {L".dbf", kFileTypeDbf},
        {L".pxl", kFileTypePocketExcel}, {L".xls", kFileTypeExcel97}, {L".xml", kFileTypeXml},
    };
    const wchar_t* dot = path ? std::wcsrchr(path, L'.') : nullptr;
    if (!dot) return kFileTypeNative;
    for (const auto& entry : kExtensions)
        if (CompareStringOrdinal(dot, -1, entry.extension, -1, TRUE) == CSTR_EQUAL) return entry.fileType;
    return kFileTypeNative;
}

FileFormat GetFileFormat(int32_t fileType) {
    if (fileType < 0 || fileType >= kFileTypeCount) return FileFormat{};
    return g_formats[fileType];
}

FileFormat SetFileFormat(int32_t fileType, FileFormat format) {
    if (fileType < 0 || fileType >= kFileTypeCount) return FileFormat{};
    FileFormat previous = g_formats[fileType];
    g_formats[fileType] = format;
    return previous;
}

// --- The lock ----------------------------------------------------------------------

void Workbook::LockFile(const wchar_t* path) {
    UnlockFile();
    HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    fileLock = file == INVALID_HANDLE_VALUE ? nullptr : file;
}

bool Workbook::ReportSharingViolation(HANDLE handle) {
    if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION) return false;
    SetError(kErrShareViolation);
    return true;
}

// --- Saving ------------------------------------------------------------------------

bool Workbook::SaveFile(const wchar_t* path) {
    bool compound = IsCompoundType(fileType);
    FileFormat format = GetFileFormat(fileType);
    if (!format.write || !path || !path[0]) {
        SetError(compound ? kErrFileOpen : kErrFileCreate);
        return false;
    }
    // A workbook of more sheets than the files can name would be written
    // whole and could never be opened again: nothing is written, and the
    // file at the path stays as it is.
    if (!IsExportType(fileType) && GetSheetCount() > kMaxSheets) {
        SetError(kErrNumberOutOfBounds);
        return false;
    }
    WaitCursor wait;
    // The document's own file may be the one replaced.
    UnlockFile();
    Replacement replacement(compound);
    if (replacement.Begin(path, !compound)) {
        if (compound)
            WriteCompoundFile(*this, format.write, replacement.TemporaryPath());
        else
            WriteFlatFile(*this, format.write, replacement.TemporaryPath());
    }
    // Any error, from the writer or the file system, abandons the new copy.
    bool saved = !ErrorPending() && replacement.Finish();
    if (!saved) replacement.Abandon();
    // The lock follows the document's file: the saved file, except after an
    // export, which leaves the document as it was.
    if (saved && !IsExportType(fileType))
        LockFile(path);
    else if (filePath[0])
        LockFile(filePath);
    return saved;
}

bool SaveWorkbookAs(Workbook& book, const wchar_t* path, int32_t fileType) {
    int32_t previousType = book.fileType;
    book.fileType = fileType;
    bool saved = book.SaveFile(path) && !ErrorPending();
    if (saved && !IsExportType(fileType)) {
        CopyPath(book.filePath, path);
        book.SetModified(false);
    } else {
        book.fileType = previousType;
    }
    return saved;
}

// --- Opening -----------------------------------------------------------------------

int32_t Workbook::OpenNativeFile(const wchar_t* path) { return ReadFlatFile(*this, path, kFileTypeNative, true); }

int32_t Workbook::OpenPocketExcelFile(const wchar_t* path) {
    return ReadFlatFile(*this, path, kFileTypePocketExcel, true);
}

int32_t Workbook::ImportTextFile(const wchar_t* path, bool tabSeparated) {
    return ReadFlatFile(*this, path, tabSeparated ? kFileTypeText : kFileTypeCsv, false);
}

int32_t Workbook::ImportDbfFile(const wchar_t* path) { return ReadFlatFile(*this, path, kFileTypeDbf, false); }

int32_t Workbook::OpenExcelFile(const wchar_t* path) {
    UnlockFile();
    fileType = kFileTypeExcel97;
    IStorage* storage = nullptr;
    IStream* oleStream = nullptr;
    if (!CompoundHeaderFits(path)) {
        SetError(kErrFileRead);
        return 0;
    }
    HRESULT result = StgOpenStorage(path, nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ, nullptr, 0, &storage);
    if (SUCCEEDED(result)) {
        result = storage->OpenStream(kExcel97StreamName, nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ, 0, &oleStream);
        if (FAILED(result) && result != STG_E_SHAREVIOLATION) {
            result = storage->OpenStream(kExcel95StreamName, nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ, 0, &oleStream);
            if (SUCCEEDED(result)) fileType = kFileTypeExcel95;
        }
    }
    int32_t read = 0;
    if (FAILED(result)) {
        SetError(result == STG_E_SHAREVIOLATION || result == STG_E_LOCKVIOLATION ? kErrShareViolation
                                                                                  : kErrExcelVersion);
    } else {
        FileFormat format = GetFileFormat(fileType);
        if (!format.read) {
            SetError(kErrFileOpen);
        } else {
            OleStream stream(oleStream);
            stream.AllocateBuffer();
            read = format.read(*this, stream, fileType);
        }
    }
    if (oleStream) oleStream->Release();
    if (storage) storage->Release();
    if (SUCCEEDED(result)) LockFile(path);
    return read;
}

void RecalculateReadWorkbook(Workbook& book) {
    if (book.tasksEnabled)
        RecalculationChain::RecalculateAll();
    else
        book.recalcAfterOpen = 1;
}

namespace {

// The new workbook a file is read into: its tasks stay disabled until the
// user has been asked about them (AfterWorkbookOpen).
bool CreateWorkbookToRead(int32_t sheetCount, int32_t fileType) {
    if (!CreateWorkbook(sheetCount, fileType)) return false;
    g_workbook->tasksEnabled = 0;
    return true;
}

}  // namespace

int32_t OpenDocumentFile(const wchar_t* path) {
    int32_t fileType = FileTypeFromExtension(path);
    if (fileType == kFileTypeXml) return 1;  // export only: the document stays
    int32_t result = 0;
    bool keepsPath = true;
    {
        WaitCursor wait;
        switch (fileType) {
            case kFileTypeCsv:
            case kFileTypeText:
                keepsPath = false;
                if (CreateWorkbookToRead(1, kFileTypeNative))
                    result = g_workbook->ImportTextFile(path, fileType == kFileTypeText);
                break;
            case kFileTypeDbf:
                keepsPath = false;
                if (CreateWorkbookToRead(1, kFileTypeNative)) result = g_workbook->ImportDbfFile(path);
                break;
            case kFileTypePocketExcel:
                if (CreateWorkbookToRead(0, kFileTypePocketExcel)) result = g_workbook->OpenPocketExcelFile(path);
                break;
            case kFileTypeExcel97:
                if (CreateWorkbookToRead(0, kFileTypePocketExcel)) result = g_workbook->OpenExcelFile(path);
                break;
            default:
                if (CreateWorkbookToRead(0, kFileTypeNative)) result = g_workbook->OpenNativeFile(path);
                break;
        }
    }
    // A reader that succeeded without leaving a sheet has read no workbook.
    if (result && !ErrorPending() && g_workbook && g_workbook->GetSheetCount() == 0) SetError(kErrFileRead);
    if (!result || ErrorPending() || !g_workbook) {
        // The half-read document goes; the error stays for the caller.
        CreateWorkbook(3, kFileTypeNative);
        return 0;
    }
    Workbook& book = *g_workbook;
    for (Sheet* sheet : book.sheets) {
        sheet->rowOutlineLevels = static_cast<uint16_t>(sheet->CountRowOutlineLevels());
        sheet->columnOutlineLevels = static_cast<uint16_t>(sheet->CountColumnOutlineLevels());
    }
    if (!book.activeSheet) book.SetActiveSheet(book.FirstShownSheet() ? book.FirstShownSheet() : book.sheets[0]);
    if (keepsPath) CopyPath(book.filePath, path);
    book.nextSheetNumber = book.GetSheetCount() + 1;
    // The question whether to enable the workbook's own tasks, then the task
    // "OnFileOpen".
    AfterWorkbookOpen(book);
    return 1;
}

// --- The password of a file being opened ---------------------------------------

bool AskWorkbookPassword(Workbook& book) {
    HCURSOR previous = SetCursor(nullptr);
    bool granted = false;
    for (;;) {
        wchar_t text[kWorkbookPasswordCapacity] = {};
        if (!g_fileDispatchHooks.askPassword || !g_fileDispatchHooks.askPassword(text, kWorkbookPasswordCapacity)) break;
        text[kWorkbookPasswordCapacity - 1] = L'\0';
        if (ComputePasswordCheckValue(text) == book.passwordCheck) {
            std::wcscpy(book.password, text);
            granted = true;
            break;
        }
        // Shown at once, as over the dialog; an error the reader has pending
        // stays pending.
        ErrorState pending = g_errorState;
        ClearError();
        SetError(kErrPasswordIncorrect);
        ReportError(nullptr);
        g_errorState = pending;
    }
    SetCursor(previous);
    return granted;
}
