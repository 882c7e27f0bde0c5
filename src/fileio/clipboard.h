// Cut, Copy and Paste through the system clipboard, in two formats at once:
// the program's own "CF_VELMO", a native block of the copied cells written
// and read by the native format's records in clipboard mode, and
// CF_UNICODETEXT, the cells' texts (TAB between the cells of a row, CR LF
// after each row), rendered only when some program asks for it. Paste
// prefers the program's own block and falls back to text. Cut and Paste are
// undoable entries "Cut" and "Paste".
//
// The pending copy (its sheet and range, and whether it was a cut) is kept
// by the workbook, so a new or opened workbook has none; a deleted sheet
// takes it along.
#pragma once
#include <windows.h>

#include <cstdint>

constexpr wchar_t kNativeClipboardFormatName[] = L"CF_VELMO";

// The id of "CF_VELMO", registered on first use (0 with error 21 when the
// system refuses it).
UINT NativeClipboardFormat();

// The window that owns what the program puts on the clipboard and renders
// its text when asked: the main window, or while there is none a hidden
// window of the clipboard's own.
HWND ClipboardOwnerWindow();

// App::CopySelection (Edit > Copy with cut 0, Edit > Cut with 1) and
// App::PasteClipboard (Edit > Paste) are defined in clipboard.cpp, and so
// are Workbook::RenderClipboardText, the owner window's answer to
// WM_RENDERFORMAT and WM_RENDERALLFORMATS, and Workbook::PasteText.

// Reads the text of the clipboard into `out` (up to capacity - 1
// characters; true when the clipboard holds text), as another program
// would: a copy waiting for delayed rendering is rendered now.
bool ReadClipboardText(wchar_t* out, size_t capacity);
// Puts the text on the clipboard as another program would.
bool PutClipboardText(const wchar_t* text);
