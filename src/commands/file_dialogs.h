// The program's own file dialogs. Both take the platform's OPENFILENAMEW
// record from their caller and fill it as the platform's dialogs would: the
// Open File dialog (180) browses folders in a list view and filters files by
// the type chosen from its soft-key menu; the Save As dialog (182) offers a
// name, a folder and a file type. A file chooser built on the Open File
// dialog serves the tasks.
#pragma once
#include <cstdint>
#include <windows.h>
#include <commdlg.h>

// Controls of the dialogs.
enum FileDialogControl : int32_t {
    kOpenFileDialog = 180,
    kOpenFileMenuBar = 199,
    kOpenFileList = 1002,
    kOpenFileFolderLine = 1004,
    kSaveAsDialog = 182,
    kSaveAsName = 1019,
    kSaveAsType = 1076,
    kSaveAsFolder = 1105,
};

// The type filters of the Open File dialog's menu, in the order of the
// filter list's pairs (index 0 the first pair).
inline constexpr int32_t kOpenFilterCommands[] = {40099, 40100, 40102, 40101, 40103, 40142};

// The text of the "..[Up]" item that lists the parent folder.
inline constexpr wchar_t kUpItemText[] = L"..[Up]";

// Open File: TRUE when the user chose a file; its full path is then in the
// record's file buffer and the filter index (counted from 0, the first pair
// of the record's NUL-separated filter list) holds the last filter chosen.
// The list starts at the record's initial folder.
BOOL ShowOpenFileDialog(OPENFILENAMEW* record);
// Save As: TRUE on OK, with the file buffer holding the chosen folder, a
// backslash and the name as typed (the caller adds the extension), and the
// filter index (counted from 1) the chosen type of the '|'-separated list
// of the record's filter. A path that would not fit 259 characters is
// refused over the dialog, which stays open.
BOOL ShowSaveAsDialog(OPENFILENAMEW* record);
// The file chooser of the tasks: the title and a '|'-separated list of
// descriptions and patterns ("All Files|*.*"). The chosen full path, or null
// on Cancel; the path stays valid until the next call. The chosen file's
// folder becomes the start folder of the next Open or choice.
const wchar_t* ChooseFile(const wchar_t* title, const wchar_t* filters);

// Turns every '|' of the text into NUL in place and returns the text.
wchar_t* PrepareFilterString(wchar_t* text);

// The order of the Open File dialog's items: the entry without data
// ("..[Up]") first, then folders, then files; within them mode 0 orders by
// name ignoring case and mode 1 by last-write time; other modes call them
// equal.
int CompareFileEntries(const WIN32_FIND_DATAW* a, const WIN32_FIND_DATAW* b, int32_t mode);

// One search of a folder: the current hit and the search handle, closed by
// the next FindFirst and at the end.
struct FileSearch {
    WIN32_FIND_DATAW data = {};
    HANDLE handle = INVALID_HANDLE_VALUE;

    FileSearch() = default;
    ~FileSearch() { Close(); }
    FileSearch(const FileSearch&) = delete;
    FileSearch& operator=(const FileSearch&) = delete;

    // Starts a search; true when something was found (then in `data`).
    bool FindFirst(const wchar_t* pattern);
    // The next hit; false at the end.
    bool FindNext();
    void Close();
};

// The folder part of a path (up to its last backslash, without it) as an
// absolute folder into `folder` (MAX_PATH characters): a single backslash
// when that part is empty. False, leaving `folder` as it was, for a path
// without a backslash or a folder that does not fit.
bool RememberFolderOf(const wchar_t* path, wchar_t* folder);
