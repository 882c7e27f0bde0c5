// The one program-wide error record. A failing routine sets an ErrorCode and
// returns failure; the first code set stays until it is reported once.
#pragma once
#include <cstdint>
#include <windows.h>

using ErrorCode = int32_t;

// Program error numbers; the message of code n is string 2000 + n.
enum : ErrorCode {
    kErrNone = 0,
    kErrUnexpectedEnd = 1,
    kErrUnexpectedChar = 2,
    kErrNumberOutOfBounds = 3,
    kErrUnexpectedToken = 4,
    kErrExpectedColumnName = 5,
    kErrInvalidColumnName = 6,
    kErrRowTooBig = 7,
    kErrRowZero = 8,
    kErrRowExpected = 9,
    kErrFileCreate = 10,
    kErrFileOpen = 11,
    kErrNotVelmoFormat = 12,
    kErrFileRead = 13,
    kErrFileWrite = 14,
    kErrOutOfMemory = 15,
    kErrFileDelete = 16,
    kErrFewArguments = 17,
    kErrTooManyArguments = 18,
    kErrOpenParenMissing = 19,
    kErrCloseParenMissing = 20,
    kErrInitialization = 21,
    kErrFormulaTooComplex = 22,
    kErrClipboard = 23,
    kErrUnterminatedString = 24,
    kErrSheetNameExpected = 25,
    kErrBangExpected = 26,
    kErrReferenceAfterBang = 27,
    kErrRedundantParen = 28,
    kErrUnknownName = 29,
    kErrSheetNameExists = 30,
    kErrEmbeddingOutOfBounds = 31,
    kErrInvalidDateTime = 32,
    kErrNewerVersionSomeLost = 33,
    kErrNewerVersionCannotOpen = 34,
    kErrFormulaNotSupported = 35,
    kErrSelectionTooLarge = 36,
    kErrChartSelection = 37,
    kErrPasswordProtected = 38,
    kErrNoData = 39,
    kErrExcelVersion = 40,
    kErrReferenceExpected = 41,
    kErrMenuTextExpected = 42,
    kErrPasswordsDontMatch = 43,
    kErrTaskTooLong = 44,
    kErrPasswordIncorrect = 45,
    kErrPxl10 = 46,
    kErrShareViolation = 47,
    kErrDiskFull = 48,
    kErrInvalidName = 49,
    kErrCannotOutline = 50,
    kErrNoMatchingData = 51,
    kErrSortMerged = 52,
    kErrFillMerged = 53,
    kErrChangeMerged = 54,
    kErrIterationLimit = 55,
    kErrListSource = 56,
    kErrLastCode = 56,
};

// String-table id of the message of code 0 ("OK"); code n uses kErrorStringBase + n.
constexpr int kErrorStringBase = 2000;
constexpr int kErrorTextLength = 200;

struct ErrorState {
    int32_t code;     // 0: nothing pending
    int32_t enabled;  // reporting enabled
};

extern ErrorState g_errorState;

// Stores the code unless one is already pending (the first error wins).
void SetError(ErrorCode code);
// Clears any pending code without reporting it.
void ClearError();
inline bool ErrorPending() { return g_errorState.code != kErrNone; }
inline bool OutOfMemoryPending() { return g_errorState.code == kErrOutOfMemory; }

// The message of a code in a buffer of kErrorTextLength characters; "Error no. %i" when
// the string table has none.
void ErrorText(ErrorCode code, wchar_t* buffer);

// Shows the pending error once (caption "Velmo", OK button) and clears it. The owner is
// the given window, or the main window when none is given.
void ReportError(HWND owner);

// Loads a string-table entry of the program into a buffer; returns its length (0 when absent).
int LoadProgramString(int id, wchar_t* buffer, int capacity);
