// Opening and saving by file type. The document commands never touch a
// format themselves: they ask FileTypeFromExtension which format a path
// names and call the routines here, which create and open the files, build
// the stream, run the format's reader or writer, set the file-system errors
// and keep the open document's file locked against other programs.
//
// The readers and writers of the formats are found in one table by file
// type; each format registers its pair there.
//
// Saving never destroys the previous copy of a file: the new copy is written
// to a temporary file in the same folder and replaces the old one only when
// it was written and flushed without any error. On failure the temporary
// file is removed and the old file is left as it was.
#pragma once
#include <cstdint>
#include <windows.h>

class Stream;
class Workbook;

// The workbook's FileType.
enum : int32_t {
    kFileTypeNative = 0,
    kFileTypeCsv = 1,
    kFileTypeText = 2,
    kFileTypeDbf = 3,
    kFileTypePocketExcel = 4,
    kFileTypeExcel95 = 6,  // BIFF5 in the compound-file stream "Book"
    kFileTypeExcel97 = 7,  // BIFF8 in the compound-file stream "Workbook"
    kFileTypeXml = 8,      // save only
    kFileTypeCount = 9,
};

// The compound-file streams of the Excel types.
inline constexpr wchar_t kExcel97StreamName[] = L"Workbook";
inline constexpr wchar_t kExcel95StreamName[] = L"Book";

// The text from the last "." of the path, compared without regard to case:
// ".csv" 1, ".txt" 2, ".dbf" 3, ".pxl" 4, ".xls" 7, ".xml" 8; anything else,
// or no ".", gives 0 (native). An ".xls" path is always 7: the Excel reader
// settles 6 or 7 by the stream it finds.
int32_t FileTypeFromExtension(const wchar_t* path);

// --- The format table ------------------------------------------------------------

// Reads a file into the workbook (for the types that import, into its active
// sheet). The type tells formats that share a reader apart (comma or tab,
// BIFF5 or BIFF8). Returns 1 on success, 0 on failure, with the error set or
// without one when the user cancelled (the password prompt). A reader that
// wants an unbuffered stream calls Stream::FreeBuffer first.
using FormatReader = int32_t (*)(Workbook& book, Stream& stream, int32_t fileType);
// Writes the workbook. Errors are left pending; the stream is flushed after.
// Flat formats get a FileStream, the Excel types an OleStream.
using FormatWriter = void (*)(Workbook& book, Stream& stream, int32_t fileType);

struct FileFormat {
    FormatReader read = nullptr;
    FormatWriter write = nullptr;
};

// The reader and writer of a type; an empty entry for a type outside 0 to 8.
FileFormat GetFileFormat(int32_t fileType);
// Installs the pair for a type and returns the one it replaces (tests put a
// stand-in in place and the real one back). Nothing for a type outside 0 to 8.
FileFormat SetFileFormat(int32_t fileType, FileFormat format);

// What a reader calls where the file asks for a recalculation on opening
// (volatile formulas): it runs at once when the workbook's tasks are enabled.
// The open dispatch reads with them disabled, and then it is left to
// AfterWorkbookOpen, which asks the user about the workbook's tasks first:
// no formula of a file being opened runs before that question.
void RecalculateReadWorkbook(Workbook& book);

// --- The document as a whole -------------------------------------------------------

// Opens a document by its path: picks the reader by the extension, replaces
// the workbook by a new empty one and reads the file into it. Native, Pocket
// Excel and Excel files keep their path and stay locked; text and dBase
// files are imported into an untitled native document. An ".xml" path opens
// nothing. When the read fails, or leaves an error pending, the document is
// replaced by a new one of three sheets and 0 is returned with the error
// still pending, for the caller to report. On success the workbook's tasks
// are dealt with as AfterWorkbookOpen says (the question, then the delayed
// recalculation and "OnFileOpen"), and the result is 1.
int32_t OpenDocumentFile(const wchar_t* path);

// Writes the workbook to a path as the given type (Workbook::SaveFile). On
// success, except for the exports to ".csv", ".txt", ".dbf" and ".xml", the path
// becomes the document's path and the modified flag is cleared. On failure,
// and after an export, the document keeps its path, type and modified flag.
// True when no error is pending afterwards.
bool SaveWorkbookAs(Workbook& book, const wchar_t* path, int32_t fileType);

// --- The password of a file being opened ---------------------------------------

// Asks the user for the password of a file being opened: fills `text`
// (`capacity` characters, terminated) and returns true, or returns false when
// the user cancelled. The Password dialog answers in the program; tests and
// the script harness install answers of their own.
using PasswordPrompt = bool (*)(wchar_t* text, int32_t capacity);
// What the dispatch asks of the dialogs above it: the Password dialog. While
// askPassword is null every question is cancelled.
struct FileDispatchHooks {
    PasswordPrompt askPassword;
};
extern FileDispatchHooks g_fileDispatchHooks;

// Asks for the password of the file being read into the workbook, whose
// check value the reader has stored. A text whose check value matches
// becomes the workbook's password and the result is true. A wrong text
// reports error 45 at once and asks again; a cancel gives false without an
// error.
bool AskWorkbookPassword(Workbook& book);

// Installs the fetch of linked workbooks' cells from their files.
void InstallExternalBookHooks();
