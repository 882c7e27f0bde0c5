// What the task dialogs share with the rest of the program and with the
// tests: the cell texts that Insert Hyperlink, Insert Picture and Insert
// Sound write, and the services of other dialogs they borrow.
#pragma once
#include <cstdint>
#include <windows.h>

// What the task dialogs ask of other dialogs of the program. A null hook
// does nothing (the command then does nothing).
struct TaskDialogHooks {
    // The Insert Function dialog in task mode: the chosen function's name
    // into `name` (capacity characters) and its minimum argument count;
    // false when the user cancelled.
    bool (*pickFunction)(HWND owner, wchar_t* name, int32_t capacity, int32_t& minArguments);
    // The Insert Character dialog: the chosen character; false when cancelled.
    bool (*pickCharacter)(HWND owner, wchar_t& character);
    // The program's file chooser with a title and a filter ("Pictures|*.jpg;
    // *.gif"): the chosen path into `path` (MAX_PATH characters); false
    // when cancelled.
    bool (*chooseFile)(HWND owner, const wchar_t* title, const wchar_t* filter, wchar_t* path);
};
extern TaskDialogHooks g_taskDialogHooks;

// What a hyperlink cell leads to: the radio buttons of Insert Hyperlink.
enum HyperlinkKind : int32_t {
    kHyperlinkCell = 0,   // "Sel(A1)", icon 6
    kHyperlinkWeb = 1,    // "IBrowser("page")", icon 7
    kHyperlinkEmail = 2,  // "IBrowser("mailto:address")", icon 8
};

// The longest cell-task text a dialog writes: the shown text and the task
// together stay below 255 - 20 characters.
constexpr int32_t kCellTaskTextLimit = 255;
constexpr int32_t kCellTaskMarkupRoom = 20;

// `function("prefix argument")` into `out`, every double quote of the prefix
// and the argument doubled so that the task reads them back as one string.
// False, with an empty text, when it does not fit capacity - 1 characters.
bool BuildQuotedCall(wchar_t* out, int32_t capacity, const wchar_t* function, const wchar_t* prefix,
                     const wchar_t* argument);

// The cell text of Insert Hyperlink: the shown text with the task the kind
// makes of the target. False with the error set: 41 when a cell target is no
// reference, 44 when the text and the task are too long for a cell task
// (their lengths and 20 reach 255).
bool MakeHyperlinkCellText(const wchar_t* shown, HyperlinkKind kind, const wchar_t* target, wchar_t* out,
                           int32_t capacity);

// The cell text of Insert Picture ("ShowPicture("path")", icon 3, shown as
// string 2593 "Picture") and of Insert Sound ("PlaySound("path")", icon 4,
// string 2596 "Sound"). False, with error 44, when the path makes it too long.
bool MakeMediaCellText(bool picture, const wchar_t* path, wchar_t* out, int32_t capacity);

// Insert Picture and Insert Sound: the file chooser, then the cell task into
// the active cell. Nothing when protected or when the user cancels.
void InsertPictureTask();
void InsertSoundTask();
// The Insert Hyperlink dialog over the active cell.
void ShowInsertHyperlinkDialog();
