// New, Open, Save, Close, the recent files and the passwords.
#include "commands/document_commands.h"

#include <cwchar>
#include <iterator>

#include "commands/command_table.h"
#include "commands/dialog_util.h"
#include "commands/file_dialogs.h"
#include "fileio/file_dispatch.h"
#include "fileio/native_format.h"
#include "model/error_state.h"
#include "model/path_util.h"
#include "model/workbook.h"
#include "platform/handheld_shell.h"
#include "platform/message_box.h"
#include "shell/app.h"
#include "shell/documents.h"
#include "shell/help.h"
#include "shell/main_window.h"
#include "shell/menu_bars.h"

// The outcome of the save-changes prompt: 0 (Yes) and 1 (No) are row numbers of its list, 2 means
// cancelled.
int32_t g_saveChangesAnswer = 2;

namespace {

constexpr int32_t kOpenFilterString = 2583;
constexpr int32_t kSaveTypesString = 2585;
constexpr int32_t kOpenTitleString = 2586;
constexpr int32_t kSaveTitleString = 2587;
constexpr int32_t kReplaceFileString = 2574;
constexpr int32_t kNativeOnlyString = 2628;
constexpr int32_t kFilterCapacity = 300;
// EM_LIMITTEXT counts characters without the terminator, so the limit is one below the buffer's
// capacity.
constexpr int32_t kPasswordTextLimit = kWorkbookPasswordCapacity - 1;

void LoadText(int32_t id, wchar_t* out, int32_t capacity) {
    // A string that cannot be loaded becomes empty, so callers never show an uninitialised buffer.
    // The capacity must be at least 1.
    if (!LoadProgramString(id, out, capacity)) out[0] = L'\0';
}

// Shows an error over a dialog at once; an error already pending stays.
void ReportOverDialog(HWND dialog, ErrorCode code) {
    // The pending error is copied out and put back, because clearing and reporting the dialog's
    // own error would otherwise lose it.
    const ErrorState pending = g_errorState;
    ClearError();
    SetError(code);
    ReportError(dialog);
    g_errorState = pending;
}

// --- The save-changes prompt ---------------------------------------------------------

INT_PTR CALLBACK SaveChangesDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            HWND list = GetDlgItem(dialog, kSaveChangesList);
            // The row positions are the answers AskToSaveChanges tests, so the order of the rows
            // must not change. LB_INSERTSTRING keeps the given positions even in a list with the
            // sort style.
            SendMessageW(list, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(L"Yes"));
            SendMessageW(list, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>(L"No"));
            SendMessageW(list, LB_SETCURSEL, 0, 0);
            InitFullScreenDialog(dialog, 0, nullptr, 0);
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                g_saveChangesAnswer =
                    static_cast<int32_t>(SendDlgItemMessageW(dialog, kSaveChangesList, LB_GETCURSEL, 0, 0));
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                g_saveChangesAnswer = 2;
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        case WM_HELP: ShowHelp(nullptr, 0); return TRUE;
        default: return FALSE;
    }
}

// --- Save As -------------------------------------------------------------------------

// The Save As type index (1 to 7) proposed for a name by its extension.
DWORD TypeIndexForName(const wchar_t* name) {
    if (!name[0]) return 1;
    switch (FileTypeFromExtension(name)) {
        case kFileTypePocketExcel: return 2;
        // Entries 3 and 4 both use ".xls"; the name alone cannot tell them apart, so the Excel 97
        // entry is proposed.
        case kFileTypeExcel97: return 3;
        default: return 1;
    }
}

struct SaveTypeChoice {
    // Starts with its dot, which AddDefaultExtension skips when the name already ends in one.
    const wchar_t* extension;
    int32_t fileType;
};
// By the Save As type index 1 to 7.
constexpr SaveTypeChoice kSaveTypes[] = {
    {L".vlm", kFileTypeNative}, {L".pxl", kFileTypePocketExcel}, {L".xls", kFileTypeExcel97},
    {L".xls", kFileTypeExcel95}, {L".txt", kFileTypeText},       {L".csv", kFileTypeCsv},
    {L".dbf", kFileTypeDbf},
};

// Adds the chosen type's extension to a name without one ("book" gets
// ".xls", "book." gets "xls"). False, the name unchanged, when the result
// would not fit a path.
bool AddDefaultExtension(wchar_t* name, const wchar_t* extension) {
    const wchar_t* slash = std::wcsrchr(name, L'\\');
    // The search starts at the last backslash, so a dot in a folder name does not count:
    // "\v1.2\book" has no extension yet and becomes "\v1.2\book.xls".
    const wchar_t* dot = std::wcsrchr(slash ? slash : name, L'.');
    const size_t length = std::wcslen(name);
    // An extension that was typed stays, whatever type was chosen in the dialog; TypeForName then
    // lets it decide the format.
    if (dot && dot[1]) return true;
    const wchar_t* added = dot ? extension + 1 : extension;
    // Equality is already too long, because the terminator needs the last place. The name's buffer
    // must have kShellPathCapacity characters.
    if (length + std::wcslen(added) >= static_cast<size_t>(kShellPathCapacity)) return false;
    std::wcscat(name, added);
    return true;
}

// The type a name is written as: its own extension decides, an ".xls" keeps
// the chosen Excel version.
int32_t TypeForName(const wchar_t* name, int32_t chosenType) {
    const int32_t byName = FileTypeFromExtension(name);
    // "a.csv" is written as CSV even with an Excel type chosen. "b.xls" stays Excel 95 when that
    // was chosen, but becomes Excel 97 when the native type was.
    if (byName == kFileTypeExcel97)
        return chosenType == kFileTypeExcel95 || chosenType == kFileTypeExcel97 ? chosenType : kFileTypeExcel97;
    return byName;
}

// --- Passwords ------------------------------------------------------------------------

void PreparePasswordEdit(HWND dialog, int32_t id) {
    SetDialogInputMode(dialog, id, kInputModeText);
    SendDlgItemMessageW(dialog, id, EM_LIMITTEXT, kPasswordTextLimit, 0);
}

INT_PTR CALLBACK SetPasswordDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            InitFullScreenDialog(dialog, 0, nullptr, 0);
            OverrideBackKey(dialog);
            PreparePasswordEdit(dialog, kPasswordEdit);
            PreparePasswordEdit(dialog, kVerifyPasswordEdit);
            // The current password is filled in but the second field starts empty, so confirming a
            // password that is not empty means typing it again.
            SetDlgItemTextW(dialog, kPasswordEdit, g_workbook ? g_workbook->password : L"");
            SetDlgItemTextW(dialog, kVerifyPasswordEdit, L"");
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                wchar_t password[kWorkbookPasswordCapacity], verify[kWorkbookPasswordCapacity];
                GetDialogText(dialog, kPasswordEdit, password, kWorkbookPasswordCapacity);
                GetDialogText(dialog, kVerifyPasswordEdit, verify, kWorkbookPasswordCapacity);
                // The comparison is case-sensitive. On a mismatch the dialog stays open with both
                // fields as typed, since EndDialog is not called.
                if (std::wcscmp(password, verify) != 0) {
                    ReportOverDialog(dialog, kErrPasswordsDontMatch);
                    return TRUE;
                }
                if (g_workbook) {
                    // The text and its check value must change together, because SaveDocumentAs
                    // looks only at the check value. Marking the book modified makes the save
                    // prompt and auto-save take notice of the new password.
                    std::wcscpy(g_workbook->password, password);
                    g_workbook->passwordCheck = ComputePasswordCheckValue(password);
                    g_workbook->SetModified(true);
                }
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            return FALSE;
        case WM_HOTKEY:
            // Only Esc is handed on to the focused field; other hot keys are swallowed, as TRUE is
            // returned for them too.
            if (HIWORD(lParam) == VK_ESCAPE) SHSendBackToFocusWindow(message, wParam, lParam);
            return TRUE;
        case WM_HELP: ShowHelp(nullptr, 0); return TRUE;
        default: return FALSE;
    }
}

INT_PTR CALLBACK AskPasswordDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            // Later messages do not carry the creation parameter, so the workbook's address is
            // kept in the dialog. It is borrowed: the book must outlive the modal call, which
            // AskWorkbookPasswordDialog ensures by waiting for it.
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            InitFullScreenDialog(dialog, 0, nullptr, 0);
            OverrideBackKey(dialog);
            PreparePasswordEdit(dialog, kPasswordEdit);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                auto* book = reinterpret_cast<Workbook*>(GetWindowLongPtrW(dialog, DWLP_USER));
                wchar_t text[kWorkbookPasswordCapacity];
                GetDialogText(dialog, kPasswordEdit, text, kWorkbookPasswordCapacity);
                // The typed text is compared through its check value. A mismatch leaves the dialog
                // open for another try until the text matches or the user cancels.
                if (!book || ComputePasswordCheckValue(text) != book->passwordCheck) {
                    ReportOverDialog(dialog, kErrPasswordIncorrect);
                    return TRUE;
                }
                // Stored only after a match, so cancelling leaves the book's password as it was.
                std::wcscpy(book->password, text);
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            return FALSE;
        case WM_HOTKEY:
            if (HIWORD(lParam) == VK_ESCAPE) SHSendBackToFocusWindow(message, wParam, lParam);
            return TRUE;
        case WM_HELP: ShowHelp(nullptr, 0); return TRUE;
        default: return FALSE;
    }
}

// --- Auto-save ------------------------------------------------------------------------

VOID CALLBACK AutoSaveTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    // A timer procedure receives no context pointer of its own, so the global App is used.
    OnAutoSaveTimer(g_app);
    // Timer procedures are not messages of the main window: report here.
    ReportError(g_app.mainWindow);
}

// --- The commands -----------------------------------------------------------------------

void RunNew(App& app) {
    // The question comes before the document is replaced, so Cancel or a failed save keeps the
    // current one open.
    if (QuerySaveChanges(app)) NewDocument(app);
}

void RunOpen(App& app) {
    // Answering No discards nothing by itself: when the file chooser is then cancelled, the
    // document is still there and still modified.
    if (QuerySaveChanges(app)) ShowOpenDocumentDialog(app);
}

void RunSave(App& app) { SaveDocument(app, false); }
void RunSaveAs(App& app) { SaveDocument(app, true); }
void RunPassword(App& app) { ShowPasswordDialog(app); }

// All have flags of 0, so RunTableCommand does not run them during a cell entry.
const CommandHandler kHandlers[] = {
    {kCmdNew, RunNew, 0},   {kCmdOpen, RunOpen, 0},         {kCmdSave, RunSave, 0},
    {kCmdSaveAs, RunSaveAs, 0}, {kCmdPassword, RunPassword, 0},
};

}  // namespace

const CommandTable g_documentCommands = {kHandlers, static_cast<int32_t>(std::size(kHandlers))};

// Returns 1 when the caller may go on and 0 when it must stop. Yes passes on the result of
// SaveDocument, so a failed save, or a cancelled Save As for an untitled book, stops the caller
// too.
int32_t AskToSaveChanges(App& app) {
    if (!g_workbook || !g_workbook->modified) return 1;
    // Reset before each prompt: if the dialog cannot be created, the answer of an earlier prompt
    // would otherwise be used again. As it is, that case counts as Cancel.
    g_saveChangesAnswer = 2;
    ShowProgramDialog(app, kSaveChangesDialog, SaveChangesDlgProc, 0);
    if (g_saveChangesAnswer == 2) return 0;
    if (g_saveChangesAnswer == 1) return 1;
    return SaveDocument(app, false);
}

void ShowOpenDocumentDialog(App& app) {
    wchar_t file[kShellPathCapacity] = {};
    // The extra zeroed character leaves a second zero after a text that fills kFilterCapacity; a
    // filter list ends with two.
    wchar_t filter[kFilterCapacity + 1] = {};
    LoadText(kOpenFilterString, filter, kFilterCapacity);
    PrepareFilterString(filter);
    wchar_t title[40];
    LoadText(kOpenTitleString, title, 40);
    wchar_t start[kShellPathCapacity];
    std::wcscpy(start, app.documentsFolder);
    OPENFILENAMEW record = {};
    record.lStructSize = sizeof record;
    record.hwndOwner = app.mainWindow;
    record.lpstrFilter = filter;
    record.nFilterIndex = static_cast<DWORD>(app.openFilterIndex);
    record.lpstrFile = file;
    record.nMaxFile = kShellPathCapacity;
    record.lpstrTitle = title;
    record.lpstrInitialDir = start;
    if (!ShowOpenFileDialog(&record)) return;
    app.InvalidateView(kRedrawAll);
    OpenDocument(app, file);
    // The filter index is kept only when RememberFolderOf returns true. The result of OpenDocument
    // plays no part in this.
    if (RememberFolderOf(file, app.documentsFolder)) app.openFilterIndex = static_cast<int32_t>(record.nFilterIndex);
}

// A book that has a name is written straight to its own path and type; an untitled one, or
// askName, goes through the Save As loop first. Returns 1 only when the file was written and no
// error is pending, and 0 for a cancel or a failure.
int32_t SaveDocument(App& app, bool askName) {
    if (!g_workbook) return 0;
    Workbook& book = *g_workbook;
    wchar_t name[kShellPathCapacity];
    // The dialog edits this copy, so cancelling leaves the workbook's own path untouched.
    std::wcscpy(name, book.filePath);
    if (!askName && !book.IsUntitled()) return SaveDocumentAs(app, name, book.fileType) && !ErrorPending() ? 1 : 0;

    wchar_t filter[kFilterCapacity];
    LoadText(kSaveTypesString, filter, kFilterCapacity);
    wchar_t title[40];
    LoadText(kSaveTitleString, title, 40);
    int32_t chosenType = kFileTypeNative;
    // One round per showing of the dialog. A name that is too long, or No to replacing a file,
    // asks again with the name still in the buffer; a new name or Yes leaves the loop.
    for (;;) {
        OPENFILENAMEW record = {};
        record.lStructSize = sizeof record;
        record.hwndOwner = app.mainWindow;
        record.lpstrFile = name;
        record.nMaxFile = kShellPathCapacity;
        record.lpstrFilter = filter;
        record.nFilterIndex = TypeIndexForName(name);
        record.lpstrTitle = title;
        record.lpstrInitialDir = app.documentsFolder;
        if (!ShowSaveAsDialog(&record)) return 0;
        DWORD index = record.nFilterIndex;
        // The dialog's index counts from 1 and the table from 0: index 5 takes kSaveTypes[4], the
        // ".txt" entry. An index outside the table falls back to the native type.
        if (index < 1 || index > std::size(kSaveTypes)) index = 1;
        const SaveTypeChoice& choice = kSaveTypes[index - 1];
        chosenType = choice.fileType;
        // Must come before the test for an existing file; otherwise "book" would be tested while
        // "book.xls" is what gets overwritten.
        if (!AddDefaultExtension(name, choice.extension)) {
            wchar_t text[200];
            LoadText(kPathTooLongString, text, 200);
            ShowMessageBox(app.mainWindow, text, L"Velmo", MB_ICONWARNING);
            continue;
        }
        if (!FileExists(name)) break;
        const int answer = ConfirmReplaceFile(app, name);
        if (answer == IDYES) break;
        // An answer other than Yes or No gives up the save instead of asking again.
        if (answer != IDNO) return 0;
    }
    const int32_t type = TypeForName(name, chosenType);
    // A save that returns true but leaves an error pending counts as failed, and the file then
    // stays off the recent list.
    const bool saved = SaveDocumentAs(app, name, type) && !ErrorPending();
    // An XML export cannot be opened again: it stays off the recent list.
    if (saved && type != kFileTypeXml) AddToRecentFiles(app, name);
    // The folder is remembered after a failed save as well, so the next dialog starts where the
    // user last was.
    RememberFolderOf(name, app.documentsFolder);
    return saved ? 1 : 0;
}

bool SaveDocumentAs(App& app, const wchar_t* path, int32_t fileType) {
    if (!g_workbook) return false;
    Workbook& book = *g_workbook;
    // A check value other than 0 marks a book with a password; any type but the native one then
    // needs a Yes. The other answers return false before anything is written. Plain saves and
    // auto-saves pass through here too.
    if (book.passwordCheck != 0 && fileType != kFileTypeNative) {
        wchar_t text[200];
        LoadText(kNativeOnlyString, text, 200);
        if (ShowMessageBox(app.mainWindow, text, L"Velmo", MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
    }
    // The copy is written beside the file and replaces it only when whole:
    // a failed save (a full disk too) leaves the previous file as it was, so
    // there is nothing to delete.
    return SaveWorkbookAs(book, path, fileType);
}

int ConfirmReplaceFile(App& app, const wchar_t* path) {
    // Room for a path of full length plus 100 characters for the sentence around it.
    wchar_t text[100 + kShellPathCapacity];
    FormatPathMessage(kReplaceFileString, L"%s already exists. Do you want to replace it?", path, text,
                      static_cast<int32_t>(std::size(text)));
    return ShowMessageBox(app.mainWindow, text, L"Velmo", MB_YESNO | MB_ICONQUESTION);
}

void ShowPasswordDialog(App& app) { ShowProgramDialog(app, kSetPasswordDialog, SetPasswordDlgProc, 0); }

bool AskWorkbookPasswordDialog(Workbook& book) {
    // Hides the cursor while the dialog is up; the one the caller had is put back afterwards.
    HCURSOR previous = SetCursor(nullptr);
    const INT_PTR result =
        ShowProgramDialog(g_app, kAskPasswordDialog, AskPasswordDlgProc, reinterpret_cast<LPARAM>(&book));
    SetCursor(previous);
    return result == IDOK;
}

void StartAutoSaveTimer(App& app) {
    // The interval is in milliseconds: 5 minutes give 300000. Setting a timer with the same window
    // and id replaces the running one, so a second call restarts the wait and adds no second
    // timer.
    if (app.autoSave && app.mainWindow)
        SetTimer(app.mainWindow, kAutoSaveTimer, static_cast<UINT>(app.autoSaveMinutes) * 60000u, AutoSaveTimerProc);
}

void StopAutoSaveTimer(App& app) {
    // Call this while app.autoSave is still true; once the flag is off, the timer is not killed
    // and goes on firing.
    if (app.autoSave && app.mainWindow) KillTimer(app.mainWindow, kAutoSaveTimer);
}

void OnAutoSaveTimer(App& app) {
    // An untitled book is passed over because saving it would open the Save As dialog unasked. The
    // timer keeps running, so the next tick looks again.
    if (!g_workbook || !g_workbook->modified || g_workbook->IsUntitled()) return;
    // Stopped during the save, because a message box shown by it handles messages and could let
    // the timer fire again in the middle.
    StopAutoSaveTimer(app);
    if (app.pointing) {
        // No save while the user is pointing: the same timer is set to the retry delay and comes
        // back here. The normal interval returns with StartAutoSaveTimer after a save.
        if (app.mainWindow) SetTimer(app.mainWindow, kAutoSaveTimer, kAutoSaveRetryMs, AutoSaveTimerProc);
        return;
    }
    // The result is not needed here, since AutoSaveTimerProc reports a pending error afterwards
    // and the timer is restarted in either case.
    SaveDocument(app, false);
    StartAutoSaveTimer(app);
}

LONG WriteRegistryString(HKEY root, const wchar_t* subKey, const wchar_t* valueName, const wchar_t* text) {
    HKEY key = nullptr;
    LONG result = RegCreateKeyExW(root, subKey, 0, const_cast<wchar_t*>(L""), REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                  nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS) return result;
    // The registry wants the size in bytes with the terminator: "vlmfile" is 7 + 1 characters, 16
    // bytes at 2 bytes each.
    const DWORD bytes = static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t));
    result = RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
    // Closed whether or not the value could be set; the result of setting it is what the caller
    // gets.
    RegCloseKey(key);
    return result;
}

LONG RegisterFileTypesUnder(HKEY root, const wchar_t* base, const wchar_t* modulePath, bool withExcel) {
    // The native type must stay first, because without Excel only the first row is registered.
    static const wchar_t* const kTypes[][2] = {{L".vlm", L"vlmfile"}, {L".xls", L"xlsfile"}, {L".pxl", L"pxlfile"}};
    wchar_t icon[kShellPathCapacity + 8];
    // The quotes, the space and "%1" add 7 characters to the path, and the terminator makes 8.
    wchar_t command[kShellPathCapacity + 8];
    // A negative number after the comma names the icon by its resource id, not by its position in
    // the module.
    std::swprintf(icon, std::size(icon), L"%ls,-128", modulePath);
    // The doubled percent sign leaves "%1", which the shell replaces with the file's path; the
    // quotes keep paths with spaces in one piece.
    std::swprintf(command, std::size(command), L"\"%ls\" \"%%1\"", modulePath);
    const int count = withExcel ? 3 : 1;
    for (int i = 0; i < count; ++i) {
        const wchar_t* extension = kTypes[i][0];
        const wchar_t* fileClass = kTypes[i][1];
        // A null suffix means the key of the extension itself, whose default value names the
        // class; the other rows go under the class. With the base "Software\Classes", ".vlm" gets
        // "vlmfile", and the icon goes to "Software\Classes\vlmfile\DefaultIcon".
        struct {
            const wchar_t* suffix;
            const wchar_t* value;
        } const values[] = {
            {nullptr, fileClass}, {L"", L"Velmo file"}, {L"\\DefaultIcon", icon}, {L"\\shell\\open\\command", command}};
        for (const auto& value : values) {
            wchar_t key[200];
            if (value.suffix)
                std::swprintf(key, std::size(key), L"%ls\\%ls%ls", base, fileClass, value.suffix);
            else
                std::swprintf(key, std::size(key), L"%ls\\%ls", base, extension);
            // The null value name sets the key's default value. The first failure ends the
            // registration with its error code, and the keys written before it remain.
            if (LONG result = WriteRegistryString(root, key, nullptr, value.value)) return result;
        }
    }
    return ERROR_SUCCESS;
}

LONG RegisterFileTypes(App& app, bool withExcel) {
    return RegisterFileTypesUnder(HKEY_CURRENT_USER, L"Software\\Classes", app.modulePath, withExcel);
}

void InstallDocumentCommands() {
    g_mainWindowHooks.querySaveChanges = AskToSaveChanges;
    g_nativeFormatHooks.askPassword = AskWorkbookPasswordDialog;
    // The timer hooks are called without an App, so these lambdas supply the global one.
    g_workbookHooks.startAutoSaveTimer = [] { StartAutoSaveTimer(g_app); };
    g_workbookHooks.stopAutoSaveTimer = [] { StopAutoSaveTimer(g_app); };
}
