// The open document as a whole, seen from the shell: a new document, opening
// one by its path with the view rebuilt after it, and the list of recent
// files with its items in the File menu.
#pragma once
#include <cstdint>

struct App;

// Command ids of the recent files' items ("Recent Files" of the File menu).
constexpr int32_t kCmdFirstRecentFile = 5341;  // to 5344, most recent first
// Strings of the document commands.
constexpr int32_t kCouldNotFindString = 2561;    // "Could not find '%s'."
constexpr int32_t kRecentEmptyString = 2578;     // "(empty)"
constexpr int32_t kXmlNotOpenedString = 2660;    // opening ".xml" is refused
constexpr int32_t kPathTooLongString = 2661;     // a path of 260 characters or more
// A recent file's label: the file name, cut to this many characters and "...".
constexpr int32_t kRecentLabelLength = 20;

// File > New after the prompt: an untitled document of three sheets, the
// view and the task items made again for it.
void NewDocument(App& app);

// Opens a document by its path (the reader by the extension). A path of 260
// characters or more and an ".xml" path are refused with a message and
// leave the document as it is. A failed read leaves a new empty document
// (the error stays pending for the main window to report). Otherwise the
// view is rebuilt for the new workbook and the path goes to the front of
// the recent files. The reader's result: 1 opened, 0 not.
int32_t OpenDocument(App& app, const wchar_t* path);

// The recent files (App::recentFiles): the path at 0 to 3, or null when that
// entry is empty or the index is outside the list.
const wchar_t* GetRecentFile(const App& app, int32_t index);
// Puts the path at the front; the same path already listed (compared
// without regard to case) moves there instead of being repeated, and the
// fourth entry falls off when all four are used. A path that does not fit
// an entry (260 characters or more) is not listed.
void MoveRecentFileToFront(App& app, const wchar_t* path);
// MoveRecentFileToFront, the menu items made again, the shell told, and the
// settings written (the list survives the program).
void AddToRecentFiles(App& app, const wchar_t* path);
// The items of the "Recent Files" popup: one per listed path (its file name,
// longer names cut to 20 characters and "..."), or the greyed "(empty)"
// item when the list is empty. Nothing without a main menu bar.
void BuildRecentFilesMenu(App& app);
// Takes the recent files' items out again, leaving "(empty)".
void RemoveRecentFilesMenu(App& app);
// The file-name label of a recent path into `out` (at least 24 characters).
void MakeRecentFileLabel(const wchar_t* path, wchar_t* out);
// The message of a string-table text (else the fallback) with the path in
// place of its "%s", cut to the buffer.
void FormatPathMessage(int32_t stringId, const wchar_t* fallback, const wchar_t* path, wchar_t* out,
                       int32_t capacity);
