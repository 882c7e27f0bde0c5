// Cell tasks: a task written into the text of one cell, after the text it
// shows and an optional icon number ("text#Icon:5#Task:source"). Nothing else
// marks such a cell: files, the clipboard and copies carry it as plain text.
//
// The markup begins at the first "#Task:"; everything after it is the source,
// even when the source itself holds "#Task:" or "#Icon:". An "#Icon:" counts
// only when it comes before that first "#Task:", and a text without "#Task:"
// is no cell task at all (its "#Icon:" is plain text).
#pragma once
#include <cstdint>

inline constexpr wchar_t kCellTaskMarker[] = L"#Task:";
inline constexpr wchar_t kCellTaskIconMarker[] = L"#Icon:";
constexpr int32_t kCellTaskMarkerLength = 6;
// Icons written with "#Icon:"; any other number writes no icon part.
constexpr int32_t kFirstWrittenTaskIcon = 1;
constexpr int32_t kLastWrittenTaskIcon = 98;
// Icons 0..9 have labels, strings 2543 ("(no icon)") to 2552 ("Combo Box").
constexpr int32_t kTaskIconLabelCount = 10;
constexpr int kTaskIconLabelString = 2543;
// Bitmap resources of the icons 1..9; any icon above 9 shows the first.
enum TaskIconBitmap : int32_t {
    kBitmapTaskChart = 114,
    kBitmapTaskSound = 116,
    kBitmapTaskPicture = 117,
    kBitmapTaskWeb = 118,
    kBitmapTaskEmail = 119,
    kBitmapTaskGoto = 120,
    kBitmapTaskOk = 121,
    kBitmapTaskCancel = 122,
    kBitmapTaskComboBox = 123,
};
// The name of the transient task that runs a cell's source.
inline constexpr wchar_t kCellTaskRunName[] = L"temp";

// Writes "shown#Icon:icon#Task:source" when 1 <= icon <= 98, else
// "shown#Task:source" (null texts are empty), cut to capacity - 1 characters
// and always terminated when capacity > 0. Returns the length written.
int32_t FormatCellTaskText(wchar_t* out, int32_t capacity, const wchar_t* shown, const wchar_t* source,
                           int32_t icon);

// True when the text holds "#Task:".
bool HasCellTask(const wchar_t* text);
// The source of a cell-task text: the text after its first "#Task:" (inside
// the given text); null when it holds none.
const wchar_t* FindCellTaskSource(const wchar_t* text);

// The icon number of a cell-task text: the decimal number after an "#Icon:"
// that precedes the first "#Task:" (so 12 reads back as 12). 0 when the text
// is no cell task, has no such "#Icon:" or no digit follows it (a text that
// ends right after "#Icon:").
int32_t GetCellTaskIcon(const wchar_t* text);

// Copies the shown part of a cell-task text (before its "#Icon:", else before
// its "#Task:") into `out` and returns true; copies the whole text and returns
// false when it is no cell task. Cut to capacity - 1 characters, terminated
// when capacity > 0.
bool GetCellTaskDisplayText(const wchar_t* text, wchar_t* out, int32_t capacity);

// Cuts the text in place where its markup begins ("#Icon:" before the first
// "#Task:", else that "#Task:") and returns that place; null, with the text
// unchanged, when it is no cell task.
wchar_t* TruncateAtTaskMarkup(wchar_t* text);

// Copies the source of a cell-task text into `out` (cut to capacity - 1
// characters) and returns true; false with `out` empty when it holds none.
bool GetCellTaskSource(const wchar_t* text, wchar_t* out, int32_t capacity);

// The bitmap resource of an icon number: the table of TaskIconBitmap for 1..9,
// kBitmapTaskOk above 9, 0 (none) for 0 and below.
int32_t TaskIconBitmapId(int32_t icon);
