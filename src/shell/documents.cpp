/*
 * Creates and opens documents for the shell and keeps the list of recent files in step with its
 * menu. Opening runs from the checks on the path through the reader to a view reset and, on
 * success, to AddToRecentFiles, which reorders App::recentFiles, rebuilds the menu items from it
 * and writes the settings. The array is the source and the menu a copy, tied by slot number: slot
 * i has the id kCmdFirstRecentFile + i.
 */
#include "shell/documents.h"

#include <shlobj.h>

#include <cwchar>

#include "actions/workbook_lifetime.h"
#include "fileio/file_dispatch.h"
#include "model/error_state.h"
#include "model/path_util.h"
#include "model/workbook.h"
#include "platform/message_box.h"
#include "shell/app.h"
#include "shell/menu_bars.h"
#include "shell/settings.h"
#include "tasks/task_table.h"

namespace {

void ShowStringMessage(const App& app, int32_t stringId, UINT icon) {
    wchar_t text[200];
    if (!LoadProgramString(stringId, text, 200)) text[0] = L'\0';
    ShowMessageBox(app.mainWindow, text, L"Velmo", icon);
}

// The menu that directly holds an item of the command, searched through
// every popup below `menu`; null when none does.
HMENU FindMenuHolding(HMENU menu, UINT command) {
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        // GetMenuItemID gives -1 for an item that opens a popup, so such an item does not match
        // and its submenu is searched instead.
        if (GetMenuItemID(menu, i) == command) return menu;
        if (HMENU sub = GetSubMenu(menu, i))
            if (HMENU found = FindMenuHolding(sub, command)) return found;
    }
    return nullptr;
}

// The "Recent Files" popup: the one holding "(empty)" or a recent file.
HMENU RecentFilesPopup(const App& app) {
    HMENU popup = GetMenuPopup(app);
    if (!popup) return nullptr;
    // The popup is recognised by its content alone, so at least one of these items must stay in
    // it. ResetRecentItems and BuildRecentFilesMenu see to that; an emptied popup could not be
    // found again.
    if (HMENU holder = FindMenuHolding(popup, kCmdRecentEmpty)) return holder;
    for (int32_t i = 0; i < kRecentFileCount; ++i)
        if (HMENU holder = FindMenuHolding(popup, static_cast<UINT>(kCmdFirstRecentFile + i))) return holder;
    return nullptr;
}

// Leaves the popup with "(empty)" at its top and no recent file.
void ResetRecentItems(HMENU holder) {
    for (int32_t i = 0; i < kRecentFileCount; ++i)
        DeleteMenu(holder, static_cast<UINT>(kCmdFirstRecentFile + i), MF_BYCOMMAND);
    // GetMenuState returns -1 for an item that is not there, so "(empty)" is not inserted twice.
    if (GetMenuState(holder, kCmdRecentEmpty, MF_BYCOMMAND) == static_cast<UINT>(-1)) {
        wchar_t empty[40];
        if (!LoadProgramString(kRecentEmptyString, empty, 40)) std::wcscpy(empty, L"(empty)");
        InsertMenuW(holder, 0, MF_BYPOSITION | MF_STRING, kCmdRecentEmpty, empty);
    }
}

}  // namespace

void NewDocument(App& app) {
    CreateWorkbook(3, kFileTypeNative);
    app.ResetViewForWorkbook();
    InsertTaskMenuItems();
}

int32_t OpenDocument(App& app, const wchar_t* path) {
    if (!path || !path[0]) return 0;
    // The recent list may hold the very text the path points at.
    wchar_t copy[kShellPathCapacity];
    if (std::wcslen(path) >= static_cast<size_t>(kShellPathCapacity)) {
        ShowStringMessage(app, kPathTooLongString, MB_ICONWARNING);
        return 0;
    }
    std::wcscpy(copy, path);
    if (FileTypeFromExtension(copy) == kFileTypeXml) {
        ShowStringMessage(app, kXmlNotOpenedString, MB_ICONWARNING);
        return 0;
    }
    const int32_t result = OpenDocumentFile(copy);
    // A failed read has left a new document of three sheets in its place.
    app.ResetViewForWorkbook();
    InsertTaskMenuItems();
    if (result) AddToRecentFiles(app, copy);
    return result;
}

const wchar_t* GetRecentFile(const App& app, int32_t index) {
    if (index < 0 || index >= kRecentFileCount || !app.recentFiles[index][0]) return nullptr;
    return app.recentFiles[index];
}

void MoveRecentFileToFront(App& app, const wchar_t* path) {
    if (!path || !path[0] || std::wcslen(path) >= static_cast<size_t>(kShellPathCapacity)) return;
    wchar_t copy[kShellPathCapacity];
    std::wcscpy(copy, path);
    auto& list = app.recentFiles;
    // Closing the gap first keeps the other paths in order: with A B C D, moving C leaves A B D
    // and a free last slot, and the shift below makes it C A B D. An unlisted E has no gap to
    // close, so the shift drops D and gives E A B C.
    for (int32_t i = 0; i < kRecentFileCount; ++i) {
        if (!list[i][0] || CompareStringOrdinal(list[i], -1, copy, -1, TRUE) != CSTR_EQUAL) continue;
        for (int32_t j = i; j < kRecentFileCount - 1; ++j) std::wcscpy(list[j], list[j + 1]);
        list[kRecentFileCount - 1][0] = L'\0';
        break;
    }
    // Runs from the end backwards, so that each path is copied on before its slot is overwritten.
    for (int32_t j = kRecentFileCount - 1; j > 0; --j) std::wcscpy(list[j], list[j - 1]);
    std::wcscpy(list[0], copy);
}

// The path must not point into App::recentFiles, because the slots move before SHAddToRecentDocs
// reads it. OpenDocument passes its own copy.
void AddToRecentFiles(App& app, const wchar_t* path) {
    RemoveRecentFilesMenu(app);
    MoveRecentFileToFront(app, path);
    BuildRecentFilesMenu(app);
    SHAddToRecentDocs(SHARD_PATHW, path);
    SaveSettings(app);
}

void MakeRecentFileLabel(const wchar_t* path, wchar_t* out) {
    const wchar_t* name = PathToFileName(path);
    if (std::wcslen(name) > static_cast<size_t>(kRecentLabelLength)) {
        // wcsncpy writes no terminator when it cuts; the copy of the dots supplies it. 20
        // characters, three dots and the terminator make 24.
        std::wcsncpy(out, name, kRecentLabelLength);
        std::wcscpy(out + kRecentLabelLength, L"...");
    } else {
        std::wcscpy(out, name);
    }
}

void BuildRecentFilesMenu(App& app) {
    HMENU holder = RecentFilesPopup(app);
    if (!holder) return;
    ResetRecentItems(holder);
    bool any = false;
    for (int32_t i = 0; i < kRecentFileCount; ++i) {
        const wchar_t* path = GetRecentFile(app, i);
        if (!path) continue;
        wchar_t label[kRecentLabelLength + 4];
        MakeRecentFileLabel(path, label);
        // Each item goes in just before "(empty)", which keeps the order of the list, so "(empty)"
        // can be deleted after the loop but not earlier.
        InsertMenuW(holder, kCmdRecentEmpty, MF_BYCOMMAND | MF_STRING, static_cast<UINT_PTR>(kCmdFirstRecentFile + i),
                    label);
        any = true;
    }
    if (any)
        DeleteMenu(holder, kCmdRecentEmpty, MF_BYCOMMAND);
    else
        EnableMenuItem(holder, kCmdRecentEmpty, MF_BYCOMMAND | MF_GRAYED);
}

void RemoveRecentFilesMenu(App& app) {
    if (HMENU holder = RecentFilesPopup(app)) ResetRecentItems(holder);
}

void FormatPathMessage(int32_t stringId, const wchar_t* fallback, const wchar_t* path, wchar_t* out,
                       int32_t capacity) {
    if (capacity <= 0) return;
    wchar_t format[200];
    if (!LoadProgramString(stringId, format, 200)) std::wcscpy(format, fallback);
    int32_t length = 0;
    auto put = [&](const wchar_t* text, size_t count) {
        for (size_t i = 0; i < count && length < capacity - 1; ++i) out[length++] = text[i];
    };
    // The path is copied in as plain text and not run through a printf function, so a '%' in a
    // file name stays as it is. A text without %s is given without the path.
    if (const wchar_t* hole = std::wcsstr(format, L"%s")) {
        put(format, static_cast<size_t>(hole - format));
        put(path, std::wcslen(path));
        put(hole + 2, std::wcslen(hole + 2));
    } else {
        put(format, std::wcslen(format));
    }
    out[length] = L'\0';
}
