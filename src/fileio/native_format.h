// The native workbook format (".vlm") and its records.
//
// A file is a flat sequence of records: u16 type, u16 body length, body; all
// numbers little-endian and unaligned. The same records make up the clipboard
// block of Copy and Paste (clipboard mode of the contexts below).
//
// Entry points for the open and save commands:
//   WriteNativeWorkbook(stream, workbook)  writes the whole workbook;
//   ReadNativeWorkbook(stream, workbook)   reads a file into a new, empty
//                                          workbook (no sheets, no pools).
// Both run over any Stream; only a FileStream can scramble, so a workbook
// with a password must be written to and read from a FileStream (any other
// stream gets it plain and without its password record).
//
// The contexts carry the clipboard mode of the same records; the block
// writer and the paste reader come with the clipboard, and until then
// Workbook::WriteNative and Workbook::ReadNative refuse that mode (error 23)
// and a file that holds a clipboard-origin record is damaged.
//
// Pool entries are numbered densely while a file is written ("save
// indexes"); every index the reader meets is checked against what it has read
// so far, so a damaged file ends with an error (13 unless another is named)
// and never reaches memory outside what it describes.
#pragma once
#include <cstdint>

#include "model/cell_ref.h"
#include "model/error_state.h"

class Stream;
class Workbook;
class ByteCodeBuilder;

enum NativeRecordType : uint16_t {
    kNativeVersion = 1,
    kNativeEnd = 2,
    kNativeStringCount = 3,
    kNativeString = 4,
    kNativeSheetStart = 5,
    kNativeSheetName = 7,
    kNativeFont = 8,
    kNativeOldCellFormat = 9,
    kNativeClipboardOrigin = 10,
    kNativeRow = 11,
    kNativeFormulaCount = 12,
    kNativeFormula = 13,
    kNativeSheetView = 14,
    kNativeColumnRun = 15,
    kNativeFormatCounts = 16,
    kNativeNumberFormat = 17,
    kNativeDateTimeFormat = 18,
    kNativeCodePage = 19,
    kNativeNameCount = 20,
    kNativeName = 21,
    kNativeSheetPosition = 22,
    kNativeWorkbookProtection = 23,
    kNativeSheetProtection = 24,
    kNativeTask = 25,
    kNativeAutoFilter = 26,
    kNativeFilterColumn = 27,
    kNativePassword = 28,
    kNativePalette = 29,
    kNativeCellFormat = 30,
    kNativeMergedRanges = 31,
    kNativeValidation = 32,
    kNativeLinkedBook = 33,
    kNativeLinkedBookCount = 34,
    kNativeSheetVisibility = 35,
    kNativeHeader = 36,
    kNativeFooter = 37,
    kNativeLeftMargin = 38,
    kNativeRightMargin = 39,
    kNativeTopMargin = 40,
    kNativeBottomMargin = 41,
    kNativePageSetup = 42,
    kNativeSheetTabs = 43,
    kNativeActiveSheet = 0x8001,
};

// The version this program writes and fully reads.
constexpr uint16_t kNativeFormatVersion = 3;
// The one body buffer of the writer and the reader: no record is longer.
constexpr uint32_t kNativeBodyCapacity = 16384;
// Merged ranges kept per sheet in a file.
constexpr int32_t kNativeMaxMergedRanges = 999;
// Cell entry byte of a column without a cell of its own.
constexpr uint8_t kNativeNoCell = 12;
// Added to the cached result's type in the entry of a formula cell.
constexpr uint8_t kNativeFormulaFlag = 0x80;
// Payload bytes of a cell entry whose type (the formula flag taken off) is
// the value type given; -1 for a type that an entry cannot hold.
int32_t NativeEntryPayloadSize(uint8_t valueType);
// Set in the flags word of every row record.
constexpr uint16_t kNativeRowFlagAlways = 0x100;
// Row header height meaning "height, flags and format not set" (clipboard).
constexpr uint16_t kNativeRowKeepsHeight = 0xFFFF;

enum NativeMode : uint32_t {
    kNativeFileMode = 0,
    kNativeClipboardMode = 1,
};

struct WriteContext {
    uint32_t mode = kNativeFileMode;
    Stream* stream = nullptr;
    uint32_t cut = 0;                     // clipboard: 1 when written for Cut
    const CellRange* source = nullptr;    // clipboard: the copied range
};

// Asks the user for the password of a file being opened. The workbook's
// check value is already set; true when the right password was given, which
// the prompt stores in the workbook's password text. False: cancelled.
using NativePasswordPrompt = bool (*)(Workbook& workbook);
// What the native reader asks of the program: the password of a protected
// file (AskWorkbookPassword, installed at start-up). While askPassword is
// null a protected file is refused with error 38.
struct NativeFormatHooks {
    NativePasswordPrompt askPassword;
};
extern NativeFormatHooks g_nativeFormatHooks;

struct ReadContext {
    uint32_t mode = kNativeFileMode;
    Stream* stream = nullptr;
    CellPosition target = {0, 0, 0xFFFF};  // paste: top-left cell of the selection
    uint32_t cut = 0;                      // paste: the block comes from Cut
    ByteCodeBuilder* undo = nullptr;       // paste: the undo stream being built
    // When not null, the password of a protected file is taken from here
    // instead of the prompt: a text of another check value gives error 45.
    const wchar_t* password = nullptr;
    CellRange pastedRange = {};            // paste: where the block went
    CellRange targetRange = {};            // paste: the selection it is fitted to
    uint32_t repeat = 0;                   // paste: repeat the block over targetRange
    const wchar_t* text = nullptr;         // text paste: the text, up to its NUL
    uint32_t textLength = 0;               // text paste: characters at most

    ReadContext(uint32_t readMode, Stream& readStream, const CellPosition* targetCell = nullptr,
                ByteCodeBuilder* undoBuilder = nullptr);
};

// The whole workbook as a native file. Write errors (14, 48) stay pending;
// the result is true when no error is pending afterwards.
bool WriteNativeWorkbook(Stream& stream, Workbook& workbook);
// Reads a native file into `workbook`, which must be new and empty. True on
// success; false with the error pending, or without one when the password
// prompt was cancelled. `password` as for ReadContext::password.
bool ReadNativeWorkbook(Stream& stream, Workbook& workbook, const wchar_t* password = nullptr);

// The rows of a clipboard block travel in a u16: a whole-column block of
// 65,536 rows is stored as 0 and read back as 65,536.
inline uint16_t EncodeBlockRowCount(int32_t rows) { return static_cast<uint16_t>(rows); }
inline int32_t DecodeBlockRowCount(uint16_t stored) { return stored == 0 ? kMaxRows : stored; }
