// The commands of the File menu and what hangs on them: the save-changes
// prompt, Open and Save As through the program's file dialogs, the workbook
// password dialogs, the auto-save timer and the registration of the file
// types. New, Close and the recent files are the shell's (shell/documents.h).
#pragma once
#include <cstdint>
#include <windows.h>

struct App;
class Workbook;

// Dialogs and controls.
enum DocumentDialogControl : int32_t {
    kSaveChangesDialog = 183,
    kSaveChangesList = 1029,  // "Yes", "No"
    kSetPasswordDialog = 148,
    kAskPasswordDialog = 149,
    kPasswordEdit = 1031,
    kVerifyPasswordEdit = 1057,
};

constexpr UINT_PTR kAutoSaveTimer = 2345;
// While a reference is being pointed at, the auto-save tries again after this.
constexpr UINT kAutoSaveRetryMs = 30000;

// The answer the save-changes dialog leaves behind: 0 Yes, 1 No, 2 Cancel.
extern int32_t g_saveChangesAnswer;

// The save-changes prompt (dialog 183) for a modified workbook: 1 to go on
// (No, or Yes and the document was saved), 0 when the user cancelled or the
// save did not happen.
int32_t AskToSaveChanges(App& app);
// File > Open after the prompt: the Open File dialog, then the chosen file.
void ShowOpenDocumentDialog(App& app);
// File > Save (askName false) and Save As (true). A titled document is saved
// under its path and type without a question; an untitled one, and Save As,
// shows the Save As dialog. 1 when the document (or the export) was written,
// 0 when it was cancelled, refused or failed.
int32_t SaveDocument(App& app, bool askName);
// Writes the workbook to the path as the type: a workbook with a password
// asks first when the type is not native. The document takes the path and
// loses its modified flag unless the type is an export (".csv", ".txt",
// ".dbf", ".xml"). True when the file was written.
bool SaveDocumentAs(App& app, const wchar_t* path, int32_t fileType);
// "%s already exists. Do you want to replace it?": IDYES or IDNO.
int ConfirmReplaceFile(App& app, const wchar_t* path);

// File > Password...: dialog 148.
void ShowPasswordDialog(App& app);
// The password of a native file being opened (dialog 149): true when the
// right one was given, which becomes the workbook's password.
bool AskWorkbookPasswordDialog(Workbook& book);

// The auto-save timer: armed for "AutoSaveMin" minutes while "AutoSave" is
// on; nothing without a main window.
void StartAutoSaveTimer(App& app);
void StopAutoSaveTimer(App& app);
// A tick: a modified titled document is saved as Save does, then the timer
// is armed again; while a reference is being pointed at the save waits 30
// seconds. Nothing for an unmodified or untitled document.
void OnAutoSaveTimer(App& app);

// Writes a REG_SZ value under the root key, creating the sub key; the first
// registry error, 0 on success.
LONG WriteRegistryString(HKEY root, const wchar_t* subKey, const wchar_t* valueName, const wchar_t* text);
// Associates ".vlm" (and with `withExcel` ".xls" and ".pxl") with the program
// under the classes key `base` of the root (the per-user classes are
// HKEY_CURRENT_USER "Software\Classes"); stops at the first failure and
// returns its code, 0 on success.
LONG RegisterFileTypesUnder(HKEY root, const wchar_t* base, const wchar_t* modulePath, bool withExcel);
// The same for the current user's classes and this program's file.
LONG RegisterFileTypes(App& app, bool withExcel);

// Installs the prompt, the password question of the native reader and the
// auto-save timer of the workbook.
void InstallDocumentCommands();
