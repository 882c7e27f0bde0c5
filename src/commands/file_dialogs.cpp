/*
 * Runs the program's own Open File and Save As dialogs on the system's OPENFILENAMEW record,
 * together with the folder and search helpers they share. The Open dialog keeps its state in an
 * object on the caller's stack: choosing a folder refills the list, and OK on a file writes the
 * path into the record and ends the dialog. Save As finds its record through g_saveAsRecord, set
 * while it runs, and joins a listed folder with the typed name. ChooseFile wraps the Open dialog,
 * preparing the filter text before it and remembering the folder after it. nFilterIndex counts
 * from 0 in the Open dialog but from 1 in Save As.
 */
#include "commands/file_dialogs.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cwchar>
#include <iterator>
#include <new>

#include "commands/dialog_util.h"
#include "model/error_state.h"
#include "model/path_util.h"
#include "platform/handheld_shell.h"
#include "platform/message_box.h"
#include "shell/app.h"
#include "shell/documents.h"
#include "shell/help.h"
#include "shell/menu_bars.h"

namespace {

// Counts the terminating null, so the longest path that fits has one character less.
constexpr int32_t kPathCapacity = MAX_PATH;
constexpr int32_t kTypeListString = 2585;
constexpr int32_t kFilterTextCapacity = 300;
constexpr int32_t kAllFilesString = 2567;
constexpr int32_t kDateTextCapacity = 100;
constexpr int32_t kDateColumnWidth = 70;
// The leading backslash makes this an absolute folder; `kMyDocuments + 1` skips it to get the bare
// name for joining below a storage card.
constexpr wchar_t kMyDocuments[] = L"\\My Documents";

// True for "." and "..", the entries a search returns for the folder itself and its parent. Longer
// names that begin with a dot, such as ".x", are ordinary entries.
bool IsDots(const wchar_t* name) { return name[0] == L'.' && (!name[1] || (name[1] == L'.' && !name[2])); }
bool IsFolder(const WIN32_FIND_DATAW& data) { return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

void ShowTooLong(HWND owner) {
    wchar_t text[200];
    if (!LoadProgramString(kPathTooLongString, text, 200)) text[0] = L'\0';
    ShowMessageBox(owner, text, L"Velmo", MB_ICONWARNING);
}

// The folder text and a backslash, unless it ends in one already. False when
// it would not fit.
bool WithBackslash(wchar_t* out, const wchar_t* folder) {
    // With a capacity of 260, a folder of 258 characters still has room for the backslash and the
    // null, while one of 259 fits just if it already ends in a backslash. An empty folder becomes
    // "\", the root.
    const size_t length = std::wcslen(folder);
    const bool ends = length > 0 && folder[length - 1] == L'\\';
    if (length + (ends ? 0 : 1) >= static_cast<size_t>(kPathCapacity)) return false;
    // `out` may be the same buffer as `folder`, as in OpenSubfolder. The copy is skipped then,
    // because wcscpy does not allow overlapping buffers.
    if (out != folder) std::wcscpy(out, folder);
    if (!ends) std::wcscat(out, L"\\");
    return true;
}

// --- Open File ---------------------------------------------------------------------

struct OpenFileDialogState {
    // Lives on the stack of ShowOpenFileDialog for the whole modal run. RunOpenFileDialog sets the
    // record, the dialog procedure sets the window, and Init sets the list; the other methods rely
    // on all three.
    HWND dialog = nullptr;
    OPENFILENAMEW* record = nullptr;
    wchar_t folder[kPathCapacity] = {};  // always ends in a backslash
    HWND list = nullptr;

    void Init();
    // Null lists the current folder again, which is how a change of filter takes effect.
    void FillList(const wchar_t* newFolder);
    void InsertEntry(const WIN32_FIND_DATAW& data);
    // The pattern list of the current filter index; null past the last pair.
    const wchar_t* CurrentPatterns() const;
    void CheckFilterMenu();
    // The item the user has chosen: the selected one, else the selection mark.
    int32_t ChosenItem() const;
    // Null stands for the row that leads up, which carries no data. The data belongs to the row
    // and is gone once the list is refilled.
    const WIN32_FIND_DATAW* ItemData(int32_t item) const;
    // Lists the parent folder, or a folder of the list.
    void OpenParent();
    void OpenSubfolder(const WIN32_FIND_DATAW& data);
    // OK or activation on an item; true when the dialog ended with a file.
    bool Choose(int32_t item, bool fileEnds);
    LRESULT OnListNotify(NMHDR* header);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
};

// The list passes the item data of two rows, not their positions. The row that leads up has null
// data, which CompareFileEntries puts first, so it stays on top after sorting.
int CALLBACK CompareListItems(LPARAM a, LPARAM b, LPARAM mode) {
    return CompareFileEntries(reinterpret_cast<const WIN32_FIND_DATAW*>(a), reinterpret_cast<const WIN32_FIND_DATAW*>(b),
                              static_cast<int32_t>(mode));
}

// The columns and the image list must be in place before FillList adds rows, and the menu mark
// comes last, when the bar exists and the filter is in use.
void OpenFileDialogState::Init() {
    InitFullScreenDialog(dialog, 0, nullptr, kOpenFileMenuBar);
    list = GetDlgItem(dialog, kOpenFileList);
    // The image list belongs to the system. Without LVS_SHAREIMAGELISTS the control would destroy
    // it together with itself.
    SetWindowLongPtrW(list, GWL_STYLE, GetWindowLongPtrW(list, GWL_STYLE) | LVS_SHAREIMAGELISTS | LVS_NOCOLUMNHEADER);
    SHFILEINFOW info = {};
    // The call is made for the handle of the system's small-icon list, not for one file's icon.
    // The icon indexes fetched later in OnListNotify refer to this same list.
    auto images = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(L"", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    if (images) ListView_SetImageList(list, images, LVSIL_SMALL);
    // From its own top to the bottom of the dialog (above the soft keys).
    RECT client, own;
    GetClientRect(dialog, &client);
    GetWindowRect(list, &own);
    // Treats the rectangle as two points and converts them from screen to dialog coordinates,
    // which MoveWindow expects for a child window.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&own), 2);
    int32_t bottom = client.bottom;
    if (HWND bar = SHFindMenuBar(dialog)) {
        RECT keys;
        GetWindowRect(bar, &keys);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&keys), 2);
        // The bar shortens the list only if its top lies between the top of the list and the
        // bottom of the dialog. With the list at 24, the dialog's bottom at 320 and the bar at
        // 294, the list ends at 294.
        if (keys.top > own.top && keys.top < bottom) bottom = keys.top;
    }
    MoveWindow(list, 0, own.top, client.right, bottom - own.top, TRUE);
    LVCOLUMNW column = {};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    // A dialog 240 wide gives the name 160 and the date 70. On a very narrow one the name keeps at
    // least 20 instead of a negative width.
    column.cx = client.right - 80 > 20 ? client.right - 80 : 20;
    column.pszText = const_cast<wchar_t*>(L"Name");
    ListView_InsertColumn(list, 0, &column);
    column.fmt = LVCFMT_RIGHT;
    column.cx = kDateColumnWidth;
    column.pszText = const_cast<wchar_t*>(L"D");
    column.iSubItem = 1;
    ListView_InsertColumn(list, 1, &column);
    FillList(record->lpstrInitialDir && record->lpstrInitialDir[0] ? record->lpstrInitialDir : L"\\");
    SetFocus(list);
    CheckFilterMenu();
}

// The filter is a run of null-terminated pairs, description then patterns, closed by an empty
// string. For "A", "*.a", "B", "*.b" and index 1, the start is "*.a"; the loop skips "*.a" and "B"
// and lands on "*.b". Index 2 meets the closing empty string and gives null.
const wchar_t* OpenFileDialogState::CurrentPatterns() const {
    const wchar_t* at = record->lpstrFilter;
    if (!at || !*at) return nullptr;
    at += std::wcslen(at) + 1;  // the first description
    for (DWORD i = 0; i < record->nFilterIndex; ++i) {
        for (int32_t skip = 0; skip < 2; ++skip) {
            if (!*at) return nullptr;
            at += std::wcslen(at) + 1;
        }
    }
    return *at ? at : nullptr;
}

// The row gets a heap copy because the search reuses its one data record for each entry. Once
// inserted, the copy belongs to the list and is deleted in LVN_DELETEITEM; if the insertion fails
// it is deleted here. Without memory the entry is left out.
void OpenFileDialogState::InsertEntry(const WIN32_FIND_DATAW& data) {
    auto* copy = new (std::nothrow) WIN32_FIND_DATAW(data);
    if (!copy) return;
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = ListView_GetItemCount(list);
    item.pszText = copy->cFileName;
    // The icon is asked for when the row is drawn, so a large folder can be listed without looking
    // up each file's icon first.
    item.iImage = I_IMAGECALLBACK;
    item.lParam = reinterpret_cast<LPARAM>(copy);
    if (ListView_InsertItem(list, &item) < 0) {
        delete copy;
        return;
    }
    ListView_SetItemText(list, item.iItem, 1, LPSTR_TEXTCALLBACKW);
}

// Rebuilds the list in one go: settle the folder, empty the list, add the row that leads up, then
// the matching files, then the folders, and sort. Drawing stays off until the end to avoid
// flicker.
void OpenFileDialogState::FillList(const wchar_t* newFolder) {
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    if (newFolder) {
        wchar_t next[kPathCapacity];
        // A folder too long to name its files is not entered.
        if (WithBackslash(next, newFolder)) std::wcscpy(folder, next);
    }
    SetDlgItemTextW(dialog, kOpenFileFolderLine, folder);
    // Deleting the rows sends LVN_DELETEITEM for them, which frees their find data. Pointers
    // obtained from ItemData are invalid from here on.
    ListView_DeleteAllItems(list);
    // The root "\" is one character long and has no parent. In the zeroed item lParam stays null,
    // which is what marks this row for ItemData, sorting and drawing.
    if (std::wcslen(folder) >= 2) {
        LVITEMW up = {};
        up.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        up.pszText = const_cast<wchar_t*>(kUpItemText);
        ListView_InsertItem(list, &up);
    }
    FileSearch search;
    wchar_t pattern[kPathCapacity];
    // Without patterns for the current filter no files are listed, but the folders below still
    // are, so the user can go on browsing.
    if (const wchar_t* patterns = CurrentPatterns()) {
        const wchar_t* at = patterns;
        while (*at) {
            // Patterns are separated by semicolons and searched one at a time. For the folder
            // "\Docs\" the text "*.vlm;*.xls" gives "\Docs\*.vlm" and then "\Docs\*.xls". An empty
            // pattern, or one that does not fit behind the folder, is passed over.
            const wchar_t* end = std::wcschr(at, L';');
            const size_t length = end ? static_cast<size_t>(end - at) : std::wcslen(at);
            const size_t base = std::wcslen(folder);
            if (length > 0 && base + length < static_cast<size_t>(kPathCapacity)) {
                std::wcscpy(pattern, folder);
                std::wcsncpy(pattern + base, at, length);
                // wcsncpy adds no null when it stops at the given length, so the end is set by
                // hand.
                pattern[base + length] = L'\0';
                for (bool found = search.FindFirst(pattern); found; found = search.FindNext())
                    if (!IsFolder(search.data)) InsertEntry(search.data);
            }
            at += length;
            if (*at == L';') ++at;
        }
    }
    // Folders need a search of their own, since their names rarely match a file pattern and must
    // stay visible under any filter.
    if (JoinPath(pattern, kPathCapacity, folder, L"*.*", nullptr))
        for (bool found = search.FindFirst(pattern); found; found = search.FindNext())
            if (IsFolder(search.data) && !IsDots(search.data.cFileName)) InsertEntry(search.data);
    ListView_SortItems(list, CompareListItems, 0);
    SetCursor(previous);
    // The first row is made both selected and the selection mark, so OK pressed right away has an
    // item to act on.
    ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetSelectionMark(list, 0);
    SetFocus(list);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    // Nothing was painted while redraw was off, so the whole list has to be repainted.
    InvalidateRect(list, nullptr, TRUE);
}

// Marks the menu entry whose position in kOpenFilterCommands equals nFilterIndex, and clears the
// others. Without a bar or its popup there is nothing to mark.
void OpenFileDialogState::CheckFilterMenu() {
    HWND bar = SHFindMenuBar(dialog);
    auto popup = bar ? reinterpret_cast<HMENU>(SendMessageW(bar, SHCMBM_GETSUBMENU, 0, kCmdMenuKey)) : nullptr;
    if (!popup) return;
    for (DWORD i = 0; i < std::size(kOpenFilterCommands); ++i)
        CheckMenuItem(popup, static_cast<UINT>(kOpenFilterCommands[i]),
                      MF_BYCOMMAND | (i == record->nFilterIndex ? MF_CHECKED : MF_UNCHECKED));
}

int32_t OpenFileDialogState::ChosenItem() const {
    // Can still give -1 when there is neither a selection nor a mark; Choose ignores a negative
    // item.
    const int32_t selected = ListView_GetNextItem(list, -1, LVNI_SELECTED);
    return selected >= 0 ? selected : ListView_GetSelectionMark(list);
}

const WIN32_FIND_DATAW* OpenFileDialogState::ItemData(int32_t item) const {
    LVITEMW query = {};
    query.mask = LVIF_PARAM;
    query.iItem = item;
    if (!ListView_GetItem(list, &query)) return nullptr;
    return reinterpret_cast<const WIN32_FIND_DATAW*>(query.lParam);
}

// If no parent can be derived, the current folder stays listed.
void OpenFileDialogState::OpenParent() {
    wchar_t parent[kPathCapacity];
    if (PathToFolder(parent, kPathCapacity, folder)) FillList(parent);
}

// The new path is built completely before FillList runs, because refilling deletes the row that
// owns `data`. The length is checked here so that the user gets a message; FillList by itself
// would just list the old folder again.
void OpenFileDialogState::OpenSubfolder(const WIN32_FIND_DATAW& data) {
    wchar_t next[kPathCapacity];
    if (JoinPath(next, kPathCapacity, folder, data.cFileName, nullptr) && WithBackslash(next, next))
        FillList(next);
    else
        ShowTooLong(dialog);
}

// False also means that a folder was opened, so the caller keeps the dialog going. With fileEnds
// false, as on activation in the list, folders open but a file is merely left selected until OK.
bool OpenFileDialogState::Choose(int32_t item, bool fileEnds) {
    if (item < 0) return false;
    const WIN32_FIND_DATAW* data = ItemData(item);
    if (!data) {
        OpenParent();
    } else if (IsFolder(*data)) {
        OpenSubfolder(*data);
    } else if (fileEnds) {
        // The smaller of the caller's buffer and the path limit applies: a record with room for
        // 128 characters is never written beyond them.
        const DWORD capacity = record->nMaxFile < kPathCapacity ? record->nMaxFile : kPathCapacity;
        if (!record->lpstrFile || !JoinPath(record->lpstrFile, static_cast<int>(capacity), folder, data->cFileName,
                                            nullptr)) {
            ShowTooLong(dialog);
            return false;
        }
        EndDialog(dialog, IDOK);
        return true;
    }
    return false;
}

// Supplies what the rows left open, icons and dates, at drawing time, and frees a row's data when
// the row goes.
LRESULT OpenFileDialogState::OnListNotify(NMHDR* header) {
    switch (header->code) {
        case LVN_GETDISPINFOW: {
            auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
            const auto* data = reinterpret_cast<const WIN32_FIND_DATAW*>(info->item.lParam);
            if (info->item.iSubItem == 0 && (info->item.mask & LVIF_IMAGE)) {
                // Index 0 is the fallback when the shell gives no icon, and what the row without
                // data gets.
                info->item.iImage = 0;
                wchar_t path[kPathCapacity];
                SHFILEINFOW file = {};
                if (data && JoinPath(path, kPathCapacity, folder, data->cFileName, nullptr) &&
                    SHGetFileInfoW(path, 0, &file, sizeof file, SHGFI_SYSICONINDEX | SHGFI_SMALLICON))
                    info->item.iImage = file.iIcon;
            }
            if (info->item.iSubItem == 1 && (info->item.mask & LVIF_TEXT)) {
                // The control reads the text after this function has returned, so it cannot be a
                // local buffer. Being static, it is overwritten by the next request.
                static wchar_t date[kDateTextCapacity];
                date[0] = L'\0';
                SYSTEMTIME time;
                FILETIME local;
                // File times are stored in UTC and are converted to local time first, or the date
                // could be off by a day near midnight. Folders and the row that leads up show an
                // empty text.
                if (data && !IsFolder(*data) && FileTimeToLocalFileTime(&data->ftLastWriteTime, &local) &&
                    FileTimeToSystemTime(&local, &time))
                    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, date, kDateTextCapacity);
                info->item.pszText = date;
            }
            return 0;
        }
        case LVN_ITEMACTIVATE: Choose(reinterpret_cast<NMITEMACTIVATE*>(header)->iItem, false); return 0;
        case LVN_DELETEITEM:
            // The row that leads up has a null pointer here, for which delete does nothing.
            delete reinterpret_cast<WIN32_FIND_DATAW*>(reinterpret_cast<NMLISTVIEW*>(header)->lParam);
            return 0;
        default: return 0;
    }
}

INT_PTR OpenFileDialogState::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: Init(); return FALSE;
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (header && header->idFrom == kOpenFileList) OnListNotify(header);
            return TRUE;
        }
        case WM_COMMAND: {
            const int32_t command = LOWORD(wParam);
            if (command == IDOK) {
                if (Choose(ChosenItem(), true)) return TRUE;
            } else if (command == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            } else {
                // The position of the command in kOpenFilterCommands becomes the filter index, so
                // that array must follow the order of the pairs in the caller's filter.
                for (DWORD i = 0; i < std::size(kOpenFilterCommands); ++i) {
                    if (kOpenFilterCommands[i] != command) continue;
                    record->nFilterIndex = i;
                    FillList(nullptr);
                }
            }
            // Reached after any command that did not end the dialog, so the mark follows the
            // filter index even when a folder was opened.
            CheckFilterMenu();
            return TRUE;
        }
        case WM_HELP: ShowHelp(nullptr, 0); return TRUE;
        default: return FALSE;
    }
}

INT_PTR CALLBACK OpenFileDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<OpenFileDialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (message == WM_INITDIALOG) {
        state = reinterpret_cast<OpenFileDialogState*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        // The window is stored before OnMessage is called, since Init already needs it.
        state->dialog = dialog;
    }
    // Windows sends some messages before WM_INITDIALOG, when no state is attached yet; they get
    // the default handling.
    if (!state) return FALSE;
    return state->OnMessage(message, wParam, lParam);
}

INT_PTR RunOpenFileDialog(OpenFileDialogState& state, OPENFILENAMEW* record, int32_t resource) {
    state.record = record;
    // The call returns when the dialog has closed, so the state it points to outlives the window
    // and can still free the rows when the list is destroyed.
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resource), record->hwndOwner, OpenFileDlgProc,
                           reinterpret_cast<LPARAM>(&state));
}

// --- Save As -----------------------------------------------------------------------

OPENFILENAMEW* g_saveAsRecord = nullptr;

void AddFolderItem(HWND folders, const wchar_t* text) {
    if (!text[0] || std::wcslen(text) >= static_cast<size_t>(kPathCapacity)) return;
    // Starting at -1 searches the whole list. The comparison ignores case, so a folder reached by
    // two ways, for example as start folder and as documents folder, appears once.
    if (SendMessageW(folders, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text)) != LB_ERR)
        return;
    SendMessageW(folders, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

// The folder (without its trailing backslash, unless it is a root) and the
// folders inside it.
void AddFolderWithSubfolders(HWND folders, const wchar_t* folder) {
    // A folder that no longer exists, or a path that names a file, adds nothing.
    const DWORD attributes = GetFileAttributesW(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    wchar_t item[kPathCapacity];
    std::wcscpy(item, folder);
    // "\Docs\" becomes "\Docs", while "\" is kept by the length test and "C:\" by the test for the
    // colon. One form for each folder lets AddFolderItem recognise repeats.
    size_t length = std::wcslen(item);
    while (length > 1 && item[length - 1] == L'\\' && item[length - 2] != L':') item[--length] = L'\0';
    AddFolderItem(folders, item);
    wchar_t pattern[kPathCapacity];
    if (!JoinPath(pattern, kPathCapacity, item, L"*.*", nullptr)) return;
    FileSearch search;
    for (bool found = search.FindFirst(pattern); found; found = search.FindNext()) {
        wchar_t sub[kPathCapacity];
        if (IsFolder(search.data) && !IsDots(search.data.cFileName) &&
            JoinPath(sub, kPathCapacity, item, search.data.cFileName, nullptr))
            AddFolderItem(folders, sub);
    }
}

// The folder list: the start folder the caller gives (where the user last
// opened or saved) and the user's documents folder, each with its folders,
// then the handheld's "\My Documents" and the storage cards with theirs.
// Every item is an absolute folder.
void FillSaveFolders(HWND folders, const wchar_t* startFolder) {
    if (startFolder && startFolder[0]) AddFolderWithSubfolders(folders, startFolder);
    wchar_t documents[kPathCapacity];
    if (SHGetDocumentsFolder(L"\\", documents)) AddFolderWithSubfolders(folders, documents);
    AddFolderWithSubfolders(folders, kMyDocuments);
    FileSearch search;
    // Looks through the root of the device, where storage cards appear as folders; their
    // attributes tell them from ordinary ones.
    for (bool found = search.FindFirst(L"\\*.*"); found; found = search.FindNext()) {
        if (!IsFolder(search.data) || IsDots(search.data.cFileName) ||
            !IsStorageCardFolder(search.data.dwFileAttributes))
            continue;
        wchar_t card[kPathCapacity];
        if (!JoinPath(card, kPathCapacity, L"\\", search.data.cFileName, nullptr)) continue;
        wchar_t cardDocuments[kPathCapacity];
        if (!JoinPath(cardDocuments, kPathCapacity, card, kMyDocuments + 1, nullptr)) continue;
        // Added before any test of its existence, so a card offers its documents folder even when
        // that is not there yet. If it exists, the next call adds its subfolders, and the repeated
        // folder itself is dropped.
        AddFolderItem(folders, cardDocuments);
        AddFolderWithSubfolders(folders, cardDocuments);
    }
    // In a list that keeps the order of adding, this is the start folder whenever it exists, which
    // is why it is added first.
    SendMessageW(folders, LB_SETCURSEL, 0, 0);
}

// The descriptions of the '|'-separated type list (every first text of a pair).
void FillSaveTypes(HWND types, DWORD filterIndex) {
    wchar_t text[kFilterTextCapacity];
    if (!LoadProgramString(kTypeListString, text, kFilterTextCapacity)) text[0] = L'\0';
    bool description = true;
    for (wchar_t* at = text; *at;) {
        wchar_t* end = std::wcschr(at, L'|');
        if (end) *end = L'\0';
        if (description) SendMessageW(types, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(at));
        // Descriptions and patterns alternate, so every second piece is skipped.
        // "Text|*.txt|Data|*.csv" fills the list with "Text" and "Data".
        description = !description;
        if (!end) break;
        at = end + 1;
    }
    // Save As counts filters from 1: index 3 selects item 2, and 0, no preference, selects the
    // first. TakeSaveChoice adds the 1 again.
    SendMessageW(types, LB_SETCURSEL, filterIndex > 0 ? filterIndex - 1 : 0, 0);
}

// OK: the folder item, a backslash and the name into the caller's buffer.
bool TakeSaveChoice(HWND dialog, OPENFILENAMEW& record) {
    // Writes to the record only after the length check has passed, so a refused choice leaves the
    // caller's path and type untouched.
    const LRESULT type = SendDlgItemMessageW(dialog, kSaveAsType, LB_GETCURSEL, 0, 0);
    wchar_t folder[kPathCapacity] = {};
    HWND folders = GetDlgItem(dialog, kSaveAsFolder);
    LRESULT item = SendMessageW(folders, LB_GETCURSEL, 0, 0);
    if (item == LB_ERR) item = 0;
    const LRESULT length = SendMessageW(folders, LB_GETTEXTLEN, static_cast<WPARAM>(item), 0);
    if (length != LB_ERR && length < kPathCapacity)
        SendMessageW(folders, LB_GETTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(folder));
    wchar_t name[kPathCapacity + 1];
    GetDialogText(dialog, kSaveAsName, name, kPathCapacity + 1);
    wchar_t path[kPathCapacity];
    const DWORD capacity = record.nMaxFile < kPathCapacity ? record.nMaxFile : kPathCapacity;
    // "\Docs\" and "Book1" make 6 + 5 = 11 characters, which need a buffer of at least 12 because
    // of the null. An exact 11 is refused.
    if (!WithBackslash(path, folder) || std::wcslen(path) + std::wcslen(name) >= capacity || !record.lpstrFile) {
        ShowTooLong(dialog);
        return false;
    }
    std::wcscat(path, name);
    std::wcscpy(record.lpstrFile, path);
    // Without a selected type LB_ERR is -1, and the sum becomes 0, which reads as no choice.
    record.nFilterIndex = static_cast<DWORD>(type + 1);
    return true;
}

// The record comes from g_saveAsRecord instead of the dialog's user data, so the procedure does
// nothing unless ShowSaveAsDialog started it.
INT_PTR CALLBACK SaveAsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    OPENFILENAMEW* record = g_saveAsRecord;
    if (!record) return FALSE;
    switch (message) {
        case WM_INITDIALOG: {
            InitFullScreenDialog(dialog, 0, nullptr, 0);
            OverrideBackKey(dialog);
            SetDialogInputMode(dialog, kSaveAsName, kInputModeText);
            // Just the file name is shown; the folder part of the proposal is replaced by the
            // folder list.
            SetDlgItemTextW(dialog, kSaveAsName, record->lpstrFile ? PathToFileName(record->lpstrFile) : L"");
            SendDlgItemMessageW(dialog, kSaveAsName, EM_SETSEL, 0, -1);
            FillSaveTypes(GetDlgItem(dialog, kSaveAsType), record->nFilterIndex);
            FillSaveFolders(GetDlgItem(dialog, kSaveAsFolder), record->lpstrInitialDir);
            SetFocus(GetDlgItem(dialog, kSaveAsName));
            return FALSE;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case kSaveAsType:
                    if (HIWORD(wParam) == LBN_SELCHANGE) {
                        // The new type's extension is added by the caller.
                        wchar_t name[kPathCapacity];
                        GetDialogText(dialog, kSaveAsName, name, kPathCapacity);
                        // Cuts at the last dot, so "a.b.xls" becomes "a.b". A name without a dot
                        // is left as typed.
                        if (wchar_t* dot = std::wcsrchr(name, L'.')) {
                            *dot = L'\0';
                            SetDlgItemTextW(dialog, kSaveAsName, name);
                        }
                    }
                    return TRUE;
                case IDOK:
                    // After a refused path the dialog stays open, so the user can shorten the name
                    // or pick another folder.
                    if (TakeSaveChoice(dialog, *record)) EndDialog(dialog, IDOK);
                    return TRUE;
                case IDCANCEL: EndDialog(dialog, 0); return TRUE;
                default: return FALSE;
            }
        case WM_HOTKEY:
            if (HIWORD(lParam) == VK_ESCAPE) SHSendBackToFocusWindow(message, wParam, lParam);
            return TRUE;
        case WM_HELP: ShowHelp(L"saveas", 0); return TRUE;
        default: return FALSE;
    }
}

}  // namespace

BOOL ShowOpenFileDialog(OPENFILENAMEW* record) {
    if (!record) return FALSE;
    OpenFileDialogState state;
    return RunOpenFileDialog(state, record, kOpenFileDialog) == IDOK;
}

BOOL ShowSaveAsDialog(OPENFILENAMEW* record) {
    if (!record) return FALSE;
    // The earlier record is put back afterwards, so a call made while another Save As is open does
    // not leave that one without its record.
    OPENFILENAMEW* previous = g_saveAsRecord;
    g_saveAsRecord = record;
    const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kSaveAsDialog), g_app.mainWindow,
                                           SaveAsDlgProc, 0);
    g_saveAsRecord = previous;
    return result == IDOK;
}

// Returns null on a cancel, otherwise a pointer to a static buffer that the next successful call
// overwrites; callers that keep the path must copy it.
const wchar_t* ChooseFile(const wchar_t* title, const wchar_t* filters) {
    static wchar_t chosen[kPathCapacity];
    // Two characters more than the text limit leave room for the two nulls that end a filter list.
    // Longer filters are cut at the limit.
    wchar_t work[kFilterTextCapacity + 2] = {};
    if (filters) {
        std::wcsncpy(work, filters, kFilterTextCapacity);
        work[kFilterTextCapacity] = L'\0';
    }
    // Measured before the bars are replaced, because afterwards wcslen would stop at the first
    // description. For "A|*.a" it is 5, so the nulls stand at 5 and 6.
    const size_t length = std::wcslen(work);
    PrepareFilterString(work);
    work[length + 1] = L'\0';  // a second NUL ends the list
    wchar_t file[kPathCapacity] = {};
    wchar_t start[kPathCapacity];
    std::wcscpy(start, g_app.documentsFolder);
    OPENFILENAMEW record = {};
    record.lStructSize = sizeof record;
    record.hwndOwner = g_app.mainWindow;
    record.lpstrFilter = work;
    record.lpstrFile = file;
    record.nMaxFile = kPathCapacity;
    record.lpstrInitialDir = start;
    record.lpstrTitle = title;
    if (!ShowOpenFileDialog(&record)) return nullptr;
    // A path that starts with two backslashes is used from the second one on, so "\\Docs\a.vlm" is
    // returned as "\Docs\a.vlm".
    const wchar_t* path = file[0] == L'\\' && file[1] == L'\\' ? file + 1 : file;
    // The next ChooseFile starts in this folder. If it cannot be worked out, the previous one
    // stays.
    RememberFolderOf(path, g_app.documentsFolder);
    std::wcscpy(chosen, path);
    return chosen;
}

// Works in place and accepts null. It does not add the empty string that closes the list; the
// caller needs room for it and must write it.
wchar_t* PrepareFilterString(wchar_t* text) {
    for (wchar_t* at = text; at && *at; ++at)
        if (*at == L'|') *at = L'\0';
    return text;
}

// Null entries come first, then folders, then files. Within a group, mode 0 sorts by name without
// regard to case and mode 1 by time, oldest first; another mode treats them as equal.
int CompareFileEntries(const WIN32_FIND_DATAW* a, const WIN32_FIND_DATAW* b, int32_t mode) {
    if (!a || !b) return a ? 1 : b ? -1 : 0;
    const bool folderA = IsFolder(*a), folderB = IsFolder(*b);
    if (folderA != folderB) return folderA ? -1 : 1;
    // CompareStringW answers 1, 2 or 3 for less, equal and greater; subtracting 2 gives the -1, 0
    // and 1 a sort expects.
    if (mode == 0) return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a->cFileName, -1, b->cFileName, -1) - 2;
    if (mode == 1) return CompareFileTime(&a->ftLastWriteTime, &b->ftLastWriteTime);
    return 0;
}

bool FileSearch::FindFirst(const wchar_t* pattern) {
    // Ends a search still under way, so one object can run several patterns in a row, as FillList
    // does.
    Close();
    handle = FindFirstFileW(pattern, &data);
    return handle != INVALID_HANDLE_VALUE;
}

// False without an open search too, so a loop after a failed FindFirst simply ends.
bool FileSearch::FindNext() { return handle != INVALID_HANDLE_VALUE && FindNextFileW(handle, &data); }

void FileSearch::Close() {
    if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
    // Resetting the handle makes a second Close do nothing instead of closing the same search
    // twice.
    handle = INVALID_HANDLE_VALUE;
}

// Leaves `folder` untouched whenever it returns false. The buffer behind it must have room for
// kPathCapacity characters, since no size is passed.
bool RememberFolderOf(const wchar_t* path, wchar_t* folder) {
    const wchar_t* slash = path ? std::wcsrchr(path, L'\\') : nullptr;
    if (!slash) return false;
    wchar_t part[kPathCapacity];
    const size_t length = static_cast<size_t>(slash - path);
    if (length >= static_cast<size_t>(kPathCapacity)) return false;
    std::wcsncpy(part, path, length);
    part[length] = L'\0';
    // A file in the root needs its backslash back: "\a.vlm" leaves an empty part, which becomes
    // "\", and "C:\a.vlm" leaves "C:", which by itself would mean the current folder of that
    // drive.
    if (!part[0] || (length == 2 && part[1] == L':')) std::wcscat(part, L"\\");
    wchar_t full[kPathCapacity];
    const DWORD got = GetFullPathNameW(part, kPathCapacity, full, nullptr);
    // GetFullPathNameW returns 0 on failure and the needed size when the buffer is too small; in
    // neither case is `full` usable.
    if (got == 0 || got >= static_cast<DWORD>(kPathCapacity)) return false;
    std::wcscpy(folder, full);
    return true;
}
