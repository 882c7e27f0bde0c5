// The File menu's commands and their dialogs, driven as a user drives them:
// the recent files, Save As with its types and extensions, exports that
// leave the document as it was, failed and refused saves, bounded paths,
// the Open File dialog's list, auto-save and the file-type registration.
#include <windows.h>

#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include <commctrl.h>

#include "actions/workbook_lifetime.h"
#include "commands/document_commands.h"
#include "commands/file_dialogs.h"
#include "fileio/file_dispatch.h"
#include "model/error_state.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/app.h"
#include "shell/documents.h"
#include "shell/main_window.h"
#include "shell/menu_bars.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "tasks/task_table.h"
#include "test_support.h"

namespace {

// --- Driving the modal dialogs -------------------------------------------------------

// Each step runs on the dialog that is open (the innermost, the enabled one)
// when a thread timer finds one: the modal loops dispatch it. A dialog left
// open after the last step is cancelled and counted.
class DialogSteps {
public:
    using Step = std::function<void(HWND)>;
    // The newest object becomes the current one and takes over from any still alive. When it ends
    // none is current, so an older object is not resumed: make one for each run of dialogs and
    // keep it alive through the call that opens them.
    explicit DialogSteps(std::vector<Step> steps) : steps_(std::move(steps)) {
        current_ = this;
        // Without a window, SetTimer ignores the id passed in and returns a new one, which
        // KillTimer needs later. Such a timer is served by whichever message loop the thread is
        // running, including a dialog's own.
        timer_ = SetTimer(nullptr, 0, 20, Tick);
    }
    ~DialogSteps() {
        KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    // A copy would kill the same timer a second time and clear current_ under the original.
    DialogSteps(const DialogSteps&) = delete;
    DialogSteps& operator=(const DialogSteps&) = delete;

    // Counts the steps begun, because next_ moves on before the step runs.
    size_t Done() const { return next_; }
    int LeftOpen() const { return leftOpen_; }

private:
    static HWND OpenDialog() {
        HWND found = nullptr;
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND window, LPARAM out) -> BOOL {
                wchar_t name[16] = {};
                GetClassNameW(window, name, 16);
                // "#32770" is the system's class for dialogs. A dialog that has opened another is
                // disabled meanwhile, so the enabled test passes over it and finds the inner one.
                if (std::wcscmp(name, L"#32770") == 0 && IsWindowVisible(window) && IsWindowEnabled(window)) {
                    *reinterpret_cast<HWND*>(out) = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found;
    }
    static VOID CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        // The timer callback receives no pointer of the caller's, so the object is reached through
        // current_.
        DialogSteps* self = current_;
        HWND dialog = OpenDialog();
        // With no dialog open yet the tick does nothing and uses up no step; the step waits for a
        // later tick.
        if (!self || !dialog) return;
        if (self->next_ < self->steps_.size()) {
            // The step is copied and next_ advanced before the call, because a step such as Ok can
            // open another dialog whose loop runs Tick again before this call returns. That inner
            // tick must find the following step, not this one.
            Step step = self->steps_[self->next_++];
            step(dialog);
        } else {
            // Nobody is there to close the dialog, so without this its modal loop would never end
            // and the test would hang instead of failing.
            ++self->leftOpen_;
            EndDialog(dialog, 0);
        }
    }

    static DialogSteps* current_;
    std::vector<Step> steps_;
    size_t next_ = 0;
    int leftOpen_ = 0;
    UINT_PTR timer_ = 0;
};
DialogSteps* DialogSteps::current_ = nullptr;

// The id and text are captured by value, since the step runs long after this call has returned.
DialogSteps::Step SetText(int id, std::wstring text) {
    return [id, text](HWND dialog) { SetDlgItemTextW(dialog, id, text.c_str()); };
}
DialogSteps::Step ChooseListItem(int id, std::wstring text) {
    return [id, text](HWND dialog) {
        HWND list = GetDlgItem(dialog, id);
        // The search starts at the top (-1) and takes the first item that begins with the text, in
        // any letter case. A list box does not notify its parent of a selection made by message,
        // so LBN_SELCHANGE is sent by hand; without it the dialog would not react to the new
        // choice.
        SendMessageW(list, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    };
}
DialogSteps::Step Command(int command) {
    return [command](HWND dialog) { SendMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(command), 0); };
}
DialogSteps::Step Ok() { return Command(IDOK); }
DialogSteps::Step Cancel() { return Command(IDCANCEL); }
// Checks something of the open dialog.
DialogSteps::Step Look(std::function<void(HWND)> look) { return look; }

std::wstring DialogText(HWND dialog, int id) {
    wchar_t text[MAX_PATH] = {};
    GetDlgItemTextW(dialog, id, text, MAX_PATH);
    return text;
}

std::wstring LoadedString(int id) {
    wchar_t text[300] = {};
    LoadProgramString(id, text, 300);
    return text;
}

// The items of a list view, in order.
std::vector<std::wstring> ListViewItems(HWND view) {
    std::vector<std::wstring> items;
    const int count = ListView_GetItemCount(view);
    for (int i = 0; i < count; ++i) {
        wchar_t text[MAX_PATH] = {};
        ListView_GetItemText(view, i, 0, text, MAX_PATH);
        items.push_back(text);
    }
    return items;
}

DialogSteps::Step ChooseListViewItem(std::wstring text) {
    return [text](HWND dialog) {
        HWND view = GetDlgItem(dialog, kOpenFileList);
        const std::vector<std::wstring> items = ListViewItems(view);
        // Only an item whose whole text matches is selected. A missing item changes nothing, so
        // the step after it acts on the selection already there. A list view reports the change by
        // itself, unlike the list box above.
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i] == text)
                ListView_SetItemState(view, static_cast<int>(i), LVIS_SELECTED | LVIS_FOCUSED,
                                      LVIS_SELECTED | LVIS_FOCUSED);
    };
}

std::string ReadBytes(const std::wstring& path) {
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    // Keeps a missing or locked file apart from an empty one, which gives an empty string.
    if (file == INVALID_HANDLE_VALUE) return "<none>";
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got) bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// Writes to the workbook that is current at the moment of the call, so after a new or opened
// document it reaches that one.
void SetA1(double number) {
    Cell cell;
    cell.value.SetNumber(number);
    g_workbook->activeSheet->SetCell(0, 0, cell);
}

double A1() {
    const CellValue* value = g_workbook->activeSheet->GetValuePtr(0, 0);
    // -1 stands for an A1 that is empty or not a number. The tests write positive numbers there,
    // so it cannot be mistaken for one of them.
    return value && value->type == kValueNumber ? value->GetDouble() : -1;
}

// A folder of the test's own under the temporary folder, removed with its
// files afterwards, as the dialogs' start folder.
class DocumentCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        InstallDocumentCommands();
        // The store location is global: it is kept for TearDown and pointed at the scratch key, so
        // what the tests store there stays out of the user's own settings.
        savedStore_ = g_taskStoreLocation;
        g_taskStoreLocation = TaskStoreLocation{HKEY_CURRENT_USER, scratch_.Path()};
        SetDefaultSettings(g_app);
        // UniqueTempPath gives a name only; the folder is made on the next line.
        folder_ = UniqueTempPath(L"velmo_docs", L"");
        CreateDirectoryW(folder_.c_str(), nullptr);
        std::wcscpy(g_app.documentsFolder, folder_.c_str());
        CreateWorkbook(3, kFileTypeNative);
    }
    void TearDown() override {
        // The workbook goes before the folder, since a document saved or opened there may still
        // hold its file and an open file can keep the folder from being removed.
        DestroyWorkbookObject();
        RemoveFolder(folder_);
        g_taskStoreLocation = savedStore_;
        SetDefaultSettings(g_app);
        ClearError();
    }
    static void RemoveFolder(const std::wstring& folder) {
        WIN32_FIND_DATAW data;
        HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &data);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = data.cFileName;
                // These two entries name the folder itself and its parent; following them would
                // recurse without end or delete outside the folder. In a do-while, continue still
                // runs the FindNextFileW condition.
                if (name == L"." || name == L"..") continue;
                if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveFolder(folder + L"\\" + name);
                else
                    DeleteFileW((folder + L"\\" + name).c_str());
            } while (FindNextFileW(search, &data));
            // The search keeps the folder in use, so it is closed before RemoveDirectoryW, which
            // in turn needs the folder to be empty.
            FindClose(search);
        }
        RemoveDirectoryW(folder.c_str());
    }
    std::wstring Path(const wchar_t* name) const { return folder_ + L"\\" + name; }

    // Its path is lent to g_taskStoreLocation, which TearDown sets back before this member is
    // destroyed.
    ScratchRegistryKey scratch_{L"documents"};
    TaskStoreLocation savedStore_{};
    std::wstring folder_;
};

// --- The recent files ---------------------------------------------------------------

TEST_F(DocumentCommandsTest, TheRecentListKeepsFourMostRecentFirstWithoutRegardToCase) {
    // The rows build on each other: each list is the state after every path above it has been
    // added too. A path that moves to the front also takes the spelling of its latest use.
    const struct {
        const wchar_t* added;
        std::vector<std::wstring> after;
    } steps[] = {
        {L"C:\\a.vlm", {L"C:\\a.vlm", L"", L"", L""}},
        {L"C:\\b.vlm", {L"C:\\b.vlm", L"C:\\a.vlm", L"", L""}},
        {L"C:\\c.vlm", {L"C:\\c.vlm", L"C:\\b.vlm", L"C:\\a.vlm", L""}},
        {L"C:\\d.vlm", {L"C:\\d.vlm", L"C:\\c.vlm", L"C:\\b.vlm", L"C:\\a.vlm"}},
        // A fifth pushes the oldest off.
        {L"C:\\e.vlm", {L"C:\\e.vlm", L"C:\\d.vlm", L"C:\\c.vlm", L"C:\\b.vlm"}},
        // A listed path in another letter case moves to the front, once.
        {L"c:\\C.VLM", {L"c:\\C.VLM", L"C:\\e.vlm", L"C:\\d.vlm", L"C:\\b.vlm"}},
        {L"C:\\b.vlm", {L"C:\\b.vlm", L"c:\\C.VLM", L"C:\\e.vlm", L"C:\\d.vlm"}},
    };
    for (const auto& step : steps) {
        MoveRecentFileToFront(g_app, step.added);
        for (int i = 0; i < kRecentFileCount; ++i)
            EXPECT_EQ(std::wstring(g_app.recentFiles[i]), step.after[i]) << Narrow(step.added) << " " << i;
    }
    // A path that does not fit an entry is not listed, nor cut.
    const std::wstring tooLong = L"C:\\" + std::wstring(300, L'x') + L".vlm";
    // The path has 3 + 300 + 4 = 307 characters. The front entry stays the one from the last row
    // of the table.
    MoveRecentFileToFront(g_app, tooLong.c_str());
    EXPECT_EQ(std::wstring(g_app.recentFiles[0]), L"C:\\b.vlm");
    // Index 4 is one past the last of the four entries and gives null.
    EXPECT_EQ(GetRecentFile(g_app, 4), nullptr);
}

// The name "abcdefghijklmnopq.vlm" has 21 characters, so its first 20 are kept and three dots
// follow. At exactly 20 nothing is added.
TEST_F(DocumentCommandsTest, RecentFileLabelsAreTheFileNamesCutAfterTwentyCharacters) {
    const struct {
        const wchar_t* path;
        const wchar_t* label;
    } cases[] = {
        {L"C:\\docs\\budget.vlm", L"budget.vlm"},
        {L"C:\\docs\\abcdefghijklmnop.vlm", L"abcdefghijklmnop.vlm"},  // 20: whole
        {L"C:\\docs\\abcdefghijklmnopq.vlm", L"abcdefghijklmnopq.vl..."},  // 21
        {L"plain.xls", L"plain.xls"},
    };
    for (const auto& c : cases) {
        // The four extra places are for the three dots and the terminator.
        wchar_t label[kRecentLabelLength + 4];
        MakeRecentFileLabel(c.path, label);
        EXPECT_STREQ(label, c.label) << Narrow(c.path);
    }
}

TEST_F(DocumentCommandsTest, TheRecentFilesAreMenuItemsThatSurviveARestart) {
    // The fixture's workbook is taken away so that the program starts as a new process does, with
    // none.
    DestroyWorkbookObject();
    ASSERT_EQ(InitInstance(g_app, GetModuleHandleW(nullptr), nullptr, L"", SW_SHOWNORMAL), 1);
    PumpMessagesUntilIdle();
    auto labels = [] {
        std::vector<std::wstring> out;
        // Asks for one id more than the list can hold, so a fifth item would show up as an extra
        // label. GetMenuState gives -1 for an id the menu does not have, and those are passed
        // over.
        for (int i = 0; i < kRecentFileCount + 1; ++i) {
            wchar_t text[80] = {};
            UINT state = GetMenuState(GetMenuPopup(g_app), static_cast<UINT>(kCmdFirstRecentFile + i), MF_BYCOMMAND);
            if (state == static_cast<UINT>(-1)) continue;
            GetMenuStringW(GetMenuPopup(g_app), static_cast<UINT>(kCmdFirstRecentFile + i), text, 80, MF_BYCOMMAND);
            out.push_back(text);
        }
        return out;
    };
    // While no file is listed, a greyed placeholder stands in the list's place; the first added
    // file removes it.
    const UINT emptyState = GetMenuState(GetMenuPopup(g_app), kCmdRecentEmpty, MF_BYCOMMAND);
    ASSERT_NE(emptyState, static_cast<UINT>(-1));
    EXPECT_TRUE(emptyState & MF_GRAYED);
    EXPECT_TRUE(labels().empty());
    for (const wchar_t* path : {L"C:\\one.vlm", L"C:\\two.xls", L"C:\\three.pxl", L"C:\\four.vlm", L"C:\\five.vlm"})
        AddToRecentFiles(g_app, path);
    // Five files were added, so "one.vlm" has dropped off and the rest stand newest first.
    const std::vector<std::wstring> expected = {L"five.vlm", L"four.vlm", L"three.pxl", L"two.xls"};
    EXPECT_EQ(labels(), expected);
    EXPECT_EQ(GetMenuState(GetMenuPopup(g_app), kCmdRecentEmpty, MF_BYCOMMAND), static_cast<UINT>(-1));

    // A new process: the list comes back from the registry.
    DestroyWindow(g_app.mainWindow);
    PumpMessagesUntilIdle();
    // Windows refuses to unregister a class while a window of it exists, hence the window goes
    // first. A class left registered would make a second registration under the same name fail.
    UnregisterClassW(kMainWindowClass, GetModuleHandleW(nullptr));
    DestroyWorkbookObject();
    // Resets the settings held in memory, so that the labels checked after the second start are
    // those read back from the registry.
    SetDefaultSettings(g_app);
    ASSERT_EQ(InitInstance(g_app, GetModuleHandleW(nullptr), nullptr, L"", SW_SHOWNORMAL), 1);
    PumpMessagesUntilIdle();
    EXPECT_EQ(labels(), expected);
    // The entry keeps the full path although the menu shows just the file name.
    EXPECT_STREQ(g_app.recentFiles[3], L"C:\\two.xls");
    // A listed file that is gone is named in the message and stays listed.
    {
        MessageBoxCapture boxes;
        // SendMessageW returns after the command has been carried out, so the captured message can
        // be checked at once.
        SendMessageW(g_app.mainWindow, WM_COMMAND, kCmdFirstRecentFile, 0);
        ASSERT_EQ(boxes.Messages().size(), 1u);
        EXPECT_EQ(boxes.Messages()[0].text, L"Could not find 'C:\\five.vlm'.");
        EXPECT_EQ(labels(), expected);
    }
    DestroyWindow(g_app.mainWindow);
    PumpMessagesUntilIdle();
    UnregisterClassW(kMainWindowClass, GetModuleHandleW(nullptr));
}

TEST_F(DocumentCommandsTest, OpeningXmlOrATooLongPathIsRefusedWithAMessageAndLeavesAll) {
    MessageBoxCapture boxes;
    SetA1(3);
    // Kept to show that the refusal comes before the current document is given up: the same object
    // must still be there, with its value.
    Workbook* before = g_workbook;
    const std::wstring xml = Path(L"export.xml");
    WriteBytes(xml, "<a/>");
    const std::wstring tooLong = folder_ + L"\\" + std::wstring(270, L'n') + L".vlm";
    const struct {
        std::wstring path;
        int message;
    } cases[] = {{xml, kXmlNotOpenedString}, {tooLong, kPathTooLongString}};
    for (const auto& c : cases) {
        boxes.Clear();
        EXPECT_EQ(OpenDocument(g_app, c.path.c_str()), 0);
        ASSERT_EQ(boxes.Messages().size(), 1u);
        EXPECT_EQ(boxes.Messages()[0].text, LoadedString(c.message));
        EXPECT_EQ(g_workbook, before);
        EXPECT_EQ(A1(), 3);
        EXPECT_EQ(GetRecentFile(g_app, 0), nullptr);
        // A refusal is reported by its message box and leaves no error pending, unlike a file that
        // fails while being read.
        EXPECT_FALSE(ErrorPending());
    }
}

TEST_F(DocumentCommandsTest, AnImportedCsvIsUntitledYetListedAndAFailedOpenLeavesANewDocument) {
    const std::wstring csv = Path(L"data.csv");
    WriteBytes(csv, "1,2\r\n");
    ASSERT_EQ(OpenDocument(g_app, csv.c_str()), 1);
    // The import has no file of its own to save to, so a later Save asks for a name, although the
    // CSV is on the recent list.
    EXPECT_TRUE(g_workbook->IsUntitled());
    EXPECT_EQ(A1(), 1);
    EXPECT_EQ(std::wstring(g_app.recentFiles[0]), csv);

    const std::wstring bad = Path(L"bad.vlm");
    WriteBytes(bad, "not a workbook");
    // This failure comes after the old document has been given up. An error is left pending, and a
    // new workbook of three sheets stands in place of the imported one.
    EXPECT_EQ(OpenDocument(g_app, bad.c_str()), 0);
    EXPECT_TRUE(ErrorPending());
    ClearError();
    EXPECT_EQ(g_workbook->GetSheetCount(), 3);
    EXPECT_TRUE(g_workbook->IsUntitled());
    EXPECT_EQ(std::wstring(g_app.recentFiles[0]), csv) << "a failed open is not listed";
}

// --- Save and Save As -----------------------------------------------------------------

TEST_F(DocumentCommandsTest, SaveOfAnUntitledDocumentAsksForANameAndTheTypeGivesTheExtension) {
    SetA1(4);
    g_workbook->SetModified(true);
    // The step writes to this through a reference while SaveDocument runs the dialog, so it is
    // declared before the steps.
    std::wstring typesShown;
    DialogSteps steps({
        Look([&](HWND dialog) {
            typesShown = std::to_wstring(SendDlgItemMessageW(dialog, kSaveAsType, LB_GETCOUNT, 0, 0));
            EXPECT_EQ(DialogText(dialog, kSaveAsName), L"");
            // The start folder is offered first and chosen.
            wchar_t first[MAX_PATH] = {};
            SendDlgItemMessageW(dialog, kSaveAsFolder, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(first));
            EXPECT_EQ(std::wstring(first), folder_);
        }),
        SetText(kSaveAsName, L"book.txt"),
        // Another type cuts the extension the name had.
        ChooseListItem(kSaveAsType, L"Excel 97 (*.xls)"),
        Look([](HWND dialog) { EXPECT_EQ(DialogText(dialog, kSaveAsName), L"book"); }),
        Ok(),
    });
    EXPECT_EQ(SaveDocument(g_app, false), 1);
    EXPECT_EQ(steps.Done(), 5u);
    EXPECT_EQ(steps.LeftOpen(), 0);
    EXPECT_EQ(typesShown, L"7");
    const std::wstring book = Path(L"book.xls");
    EXPECT_EQ(std::wstring(g_workbook->filePath), book);
    EXPECT_EQ(g_workbook->fileType, kFileTypeExcel97);
    EXPECT_EQ(g_workbook->modified, 0);
    // The saved document keeps its file locked; the lock is released so that the test can read the
    // file.
    g_workbook->UnlockFile();
    // Excel 95 workbooks keep their data in a stream named "Book" and Excel 97 workbooks in
    // "Workbook", so the stream shows which format was really written, whatever the extension
    // says.
    EXPECT_EQ(ReadCompoundStream(book, L"Book"), "<none>");
    EXPECT_NE(ReadCompoundStream(book, L"Workbook"), "<none>");
    EXPECT_EQ(std::wstring(g_app.recentFiles[0]), book);
    EXPECT_EQ(std::wstring(g_app.documentsFolder), folder_);

    // Saved again under its name and type, without a question.
    SetA1(5);
    g_workbook->SetModified(true);
    {
        // With no steps given, any dialog that opened would be closed and counted, so LeftOpen at
        // 0 means that nothing was asked.
        DialogSteps none({});
        EXPECT_EQ(SaveDocument(g_app, false), 1);
        EXPECT_EQ(none.LeftOpen(), 0);
    }
    g_workbook->UnlockFile();
    // Reading the file back shows that the second save wrote the new value, not just that it
    // reported success.
    ASSERT_EQ(OpenDocument(g_app, book.c_str()), 1);
    EXPECT_EQ(A1(), 5);
}

TEST_F(DocumentCommandsTest, TheNameAndTheChosenTypeDecideFileAndFormatAsTheTableSays) {
    // An extension typed with the name decides the format. The chosen type decides when there is
    // none, and a lone final dot counts as none: "b." becomes "b.txt". An unknown extension such
    // as ".abc" is kept but written in the native format, even with Pocket Excel chosen.
    const struct {
        const wchar_t* typed;
        const wchar_t* type;
        const wchar_t* written;
        int32_t fileType;  // of the document afterwards
        bool renamed;
    } cases[] = {
        {L"a", L"Excel 95 (*.xls)", L"a.xls", kFileTypeExcel95, true},
        {L"b.", L"Text (tab delimited) (*.txt)", L"b.txt", kFileTypeNative, false},  // an export
        {L"c.csv", L"Velmo (*.vlm)", L"c.csv", kFileTypeNative, false},
        {L"d.abc", L"Pocket Excel (*.pxl)", L"d.abc", kFileTypeNative, true},  // any other: native
        {L"e.xml", L"Velmo (*.vlm)", L"e.xml", kFileTypeNative, false},         // the XML export
        {L"f", L"Pocket Excel (*.pxl)", L"f.pxl", kFileTypePocketExcel, true},
    };
    for (const auto& c : cases) {
        // Each case starts from an untitled workbook, so an empty path afterwards shows that the
        // export did not give the document its name.
        CreateWorkbook(3, kFileTypeNative);
        SetA1(1);
        g_workbook->SetModified(true);
        // The type first: choosing it cuts the extension of a typed name.
        DialogSteps steps({ChooseListItem(kSaveAsType, c.type), SetText(kSaveAsName, c.typed), Ok()});
        EXPECT_EQ(SaveDocument(g_app, true), 1) << Narrow(c.typed);
        const std::wstring written = Path(c.written);
        g_workbook->UnlockFile();
        EXPECT_NE(ReadBytes(written), "<none>") << Narrow(c.written);
        EXPECT_EQ(g_workbook->fileType, c.fileType) << Narrow(c.typed);
        EXPECT_EQ(std::wstring(g_workbook->filePath), c.renamed ? written : L"") << Narrow(c.typed);
        // An export reports success yet leaves the document modified, since its own file has not
        // been saved.
        EXPECT_EQ(g_workbook->modified, c.renamed ? 0 : 1) << Narrow(c.typed);
        // An XML file cannot be opened again: it is kept off the recent list.
        const bool listed = std::wstring(g_app.recentFiles[0]) == written;
        EXPECT_EQ(listed, FileTypeFromExtension(c.written) != kFileTypeXml) << Narrow(c.typed);
    }
}

TEST_F(DocumentCommandsTest, NoToReplacingShowsSaveAsAgainWithTheExtendedName) {
    WriteBytes(Path(L"old.vlm"), "old");
    // Every message box is answered with No.
    MessageBoxCapture boxes(IDNO);
    std::wstring secondName;
    // The first OK leads to the question about replacing. After No the third step finds Save As
    // open again, and Cancel ends it, which makes SaveDocument return 0.
    DialogSteps steps({SetText(kSaveAsName, L"old"), Ok(),
                       Look([&](HWND dialog) { secondName = DialogText(dialog, kSaveAsName); }), Cancel()});
    EXPECT_EQ(SaveDocument(g_app, true), 0);
    EXPECT_EQ(secondName, L"old.vlm");
    ASSERT_EQ(boxes.Messages().size(), 1u);
    EXPECT_EQ(boxes.Messages()[0].text, Path(L"old.vlm") + L" already exists. Do you want to replace it?");
    EXPECT_EQ(ReadBytes(Path(L"old.vlm")), "old");
    EXPECT_TRUE(g_workbook->IsUntitled());
}

TEST_F(DocumentCommandsTest, ANameThatWouldMakeThePathTooLongIsRefusedAndTheDialogStays) {
    MessageBoxCapture boxes;
    // MAX_PATH counts the terminator, so a path may have at most 259 characters. This one has 260
    // and is too long by one.
    const std::wstring longName(MAX_PATH - folder_.size() - 1, L'q');  // the folder, "\" and this: 260
    bool stayed = false;
    DialogSteps steps({SetText(kSaveAsName, longName), Ok(),
                       Look([&](HWND dialog) { stayed = IsWindowVisible(dialog) != 0; }), Cancel()});
    EXPECT_EQ(SaveDocument(g_app, true), 0);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(boxes.Messages().size(), 1u);
    EXPECT_EQ(boxes.Messages()[0].text, LoadedString(kPathTooLongString));

    // A name that fits, whose extension would not: refused before anything is written.
    boxes.Clear();
    // With ".vlm" added the 258 characters become 262, so the length has to be checked again after
    // the extension is known.
    const std::wstring almost(MAX_PATH - folder_.size() - 3, L'r');  // 258 with the folder
    DialogSteps again({SetText(kSaveAsName, almost), Ok(), Cancel()});
    EXPECT_EQ(SaveDocument(g_app, true), 0);
    ASSERT_EQ(boxes.Messages().size(), 1u);
    EXPECT_EQ(boxes.Messages()[0].text, LoadedString(kPathTooLongString));
    EXPECT_TRUE(g_workbook->IsUntitled());
}

// A writer that fails half-way, as a full disk does.
void FailingWriter(Workbook&, Stream&, int32_t) { SetError(kErrDiskFull); }

TEST_F(DocumentCommandsTest, AFailedSaveReportsNoSuccessKeepsThePreviousFileAndNewKeepsTheWorkbook) {
    const std::wstring path = Path(L"kept.vlm");
    SetA1(1);
    ASSERT_TRUE(SaveWorkbookAs(*g_workbook, path.c_str(), kFileTypeNative));
    // The lock is released so that the bytes of the good save can be read and kept for comparison.
    g_workbook->UnlockFile();
    const std::string before = ReadBytes(path);
    SetA1(2);
    g_workbook->SetModified(true);
    // The format table is shared by the whole program, so the old entry is kept and put back
    // below. The checks in between are EXPECTs: an ASSERT would leave the test early with the
    // failing writer still installed.
    const FileFormat real = SetFileFormat(kFileTypeNative, {GetFileFormat(kFileTypeNative).read, FailingWriter});
    EXPECT_EQ(SaveDocument(g_app, false), 0);
    EXPECT_EQ(g_errorState.code, kErrDiskFull);
    ClearError();
    g_workbook->UnlockFile();
    // The writer failed after the save had begun, and the earlier file is still there byte for
    // byte.
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(g_workbook->modified, 1);

    // Yes in the save-changes prompt, and the save fails: no going on.
    Workbook* book = g_workbook;
    {
        // OK is the prompt's Yes. A result of 0 tells the caller to stop, since going on would
        // lose the changes that could not be saved.
        DialogSteps steps({Ok()});
        EXPECT_EQ(AskToSaveChanges(g_app), 0);
        EXPECT_EQ(steps.Done(), 1u);
    }
    ClearError();
    SetFileFormat(kFileTypeNative, real);
    EXPECT_EQ(g_workbook, book);
    EXPECT_EQ(A1(), 2);
}

TEST_F(DocumentCommandsTest, AProtectedWorkbookAsksBeforeANonNativeTypeAndNoSavesNothing) {
    // The password and its check value are set as a pair, which makes the workbook count as
    // protected.
    std::wcscpy(g_workbook->password, L"pw");
    g_workbook->passwordCheck = ComputePasswordCheckValue(L"pw");
    g_workbook->SetModified(true);
    MessageBoxCapture boxes(IDNO);
    DialogSteps steps({ChooseListItem(kSaveAsType, L"Pocket Excel (*.pxl)"), SetText(kSaveAsName, L"p"), Ok()});
    EXPECT_EQ(SaveDocument(g_app, true), 0);
    ASSERT_EQ(boxes.Messages().size(), 1u);
    EXPECT_EQ(boxes.Messages()[0].text, LoadedString(2628));
    // The question comes before the file is created, so after No there is not even an empty one.
    EXPECT_EQ(ReadBytes(Path(L"p.pxl")), "<none>");
    EXPECT_TRUE(g_workbook->IsUntitled());
    EXPECT_EQ(g_workbook->modified, 1);
    // Declining is a choice and not a failure, so no error is set.
    EXPECT_FALSE(ErrorPending());
}

// --- The Open File dialog ---------------------------------------------------------------

TEST_F(DocumentCommandsTest, OpenFileListsUpFoldersThenFilesOfTheFilterAndOkEntersAFolder) {
    // The names mix letter cases to show the order: "alpha" comes before "Zed" and "A.xls" before
    // "b.vlm", where comparing plain character codes would put "Zed" first.
    CreateDirectoryW(Path(L"Zed").c_str(), nullptr);
    CreateDirectoryW(Path(L"alpha").c_str(), nullptr);
    SetA1(6);
    // This file is saved as a real workbook because it is opened at the end; the files holding "x"
    // are just listed.
    ASSERT_TRUE(SaveWorkbookAs(*g_workbook, Path(L"alpha\\inner.vlm").c_str(), kFileTypeNative));
    g_workbook->UnlockFile();
    for (const wchar_t* name : {L"b.vlm", L"A.xls", L"c.txt", L"d.csv", L"e.dbf"}) WriteBytes(Path(name), "x");
    wchar_t filter[300];
    LoadProgramString(2583, filter, 300);
    // lpstrFilter expects names and patterns each ended by a null character, so the loaded string
    // is converted in place first.
    PrepareFilterString(filter);
    wchar_t file[MAX_PATH] = {};
    OPENFILENAMEW record = {};
    record.lStructSize = sizeof record;
    record.lpstrFilter = filter;
    record.lpstrFile = file;
    record.nMaxFile = MAX_PATH;
    record.lpstrInitialDir = folder_.c_str();
    std::vector<std::wstring> first, text, inner;
    std::wstring folderLine;
    DialogSteps steps({
        Look([&](HWND dialog) {
            first = ListViewItems(GetDlgItem(dialog, kOpenFileList));
            folderLine = DialogText(dialog, kOpenFileFolderLine);
        }),
        Command(40103),  // Text Files (*.txt; *.csv)
        Look([&](HWND dialog) { text = ListViewItems(GetDlgItem(dialog, kOpenFileList)); }),
        ChooseListViewItem(L"alpha"),
        Ok(),  // a folder opens
        Look([&](HWND dialog) { inner = ListViewItems(GetDlgItem(dialog, kOpenFileList)); }),
        Command(40100),  // Velmo Files (*.vlm)
        ChooseListViewItem(L"inner.vlm"),
        Ok(),
    });
    EXPECT_TRUE(ShowOpenFileDialog(&record));
    EXPECT_EQ(steps.LeftOpen(), 0);
    EXPECT_EQ(folderLine, folder_ + L"\\");
    // The first filter shows workbook files and hides the text files. Folders and the item leading
    // up are listed under either filter, and "e.dbf" appears under neither.
    EXPECT_EQ(first, (std::vector<std::wstring>{kUpItemText, L"alpha", L"Zed", L"A.xls", L"b.vlm"}));
    EXPECT_EQ(text, (std::vector<std::wstring>{kUpItemText, L"alpha", L"Zed", L"c.txt", L"d.csv"}));
    // Inside "alpha" the text filter finds nothing.
    EXPECT_EQ(inner, (std::vector<std::wstring>{kUpItemText}));
    // Filters count from 1, and the record reports the one in force when the dialog closed.
    EXPECT_EQ(record.nFilterIndex, 1u);
    EXPECT_EQ(std::wstring(file), Path(L"alpha\\inner.vlm"));

    // File > Open with the Velmo filter: the file opens, its folder and the
    // filter are remembered.
    g_app.openFilterIndex = 1;
    DialogSteps open({ChooseListViewItem(L"alpha"), Ok(), ChooseListViewItem(L"inner.vlm"), Ok()});
    ShowOpenDocumentDialog(g_app);
    EXPECT_EQ(open.LeftOpen(), 0);
    EXPECT_EQ(std::wstring(g_workbook->filePath), Path(L"alpha\\inner.vlm"));
    EXPECT_EQ(A1(), 6);
    // The folder is remembered without a final backslash, although the dialog's folder line shows
    // one.
    EXPECT_EQ(std::wstring(g_app.documentsFolder), Path(L"alpha"));
    EXPECT_EQ(g_app.openFilterIndex, 1);
    EXPECT_EQ(std::wstring(g_app.recentFiles[0]), Path(L"alpha\\inner.vlm"));
}

TEST_F(DocumentCommandsTest, TheFileChooserGivesTheChosenPathAndRemembersItsWholeFolder) {
    CreateDirectoryW(Path(L"deep").c_str(), nullptr);
    WriteBytes(Path(L"deep\\picture.bmp"), "BM");
    WriteBytes(Path(L"deep\\notes.txt"), "x");
    std::vector<std::wstring> listed;
    // The folder "deep" can be chosen although the filter asks for pictures; inside it,
    // "notes.txt" is left out.
    DialogSteps steps({ChooseListViewItem(L"deep"), Ok(),
                       Look([&](HWND dialog) { listed = ListViewItems(GetDlgItem(dialog, kOpenFileList)); }),
                       ChooseListViewItem(L"picture.bmp"), Ok()});
    const wchar_t* chosen = ChooseFile(L"Picture", L"Pictures|*.bmp;*.png|All Files|*.*");
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(std::wstring(chosen), Path(L"deep\\picture.bmp"));
    EXPECT_EQ(listed, (std::vector<std::wstring>{kUpItemText, L"picture.bmp"}));
    EXPECT_EQ(std::wstring(g_app.documentsFolder), Path(L"deep"));
    // Cancel gives nothing and keeps the folder.
    DialogSteps cancel({Cancel()});
    EXPECT_EQ(ChooseFile(L"Picture", L"All Files|*.*"), nullptr);
    EXPECT_EQ(std::wstring(g_app.documentsFolder), Path(L"deep"));
}

// --- Auto-save, registration ---------------------------------------------------------------

TEST_F(DocumentCommandsTest, AnAutoSaveTickSavesAModifiedTitledWorkbookOnly) {
    // A plain control serves as the main window, because the auto-save timer belongs to a window.
    // It is put in g_app before SetModified, which arms the timer on it.
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    g_app.mainWindow = window;
    g_app.autoSave = 1;
    g_app.autoSaveMinutes = 1;
    // Untitled: nothing is saved and nothing asked.
    SetA1(1);
    g_workbook->SetModified(true);
    // KillTimer succeeds when the timer exists, so it serves as the check and also disarms the
    // timer for the next part.
    EXPECT_TRUE(KillTimer(window, kAutoSaveTimer)) << "becoming modified arms the timer";
    {
        DialogSteps none({});
        OnAutoSaveTimer(g_app);
        EXPECT_EQ(none.Done(), 0u);
    }
    EXPECT_EQ(g_workbook->modified, 1);

    const std::wstring path = Path(L"auto.vlm");
    ASSERT_TRUE(SaveWorkbookAs(*g_workbook, path.c_str(), kFileTypeNative));
    SetA1(2);
    g_workbook->SetModified(true);
    // While a reference is being pointed at the save waits.
    g_app.pointing = 1;
    // The tick is passed over while pointing is on, and the workbook stays modified, so a later
    // tick can still save it.
    OnAutoSaveTimer(g_app);
    g_app.pointing = 0;
    EXPECT_EQ(g_workbook->modified, 1);
    OnAutoSaveTimer(g_app);
    EXPECT_EQ(g_workbook->modified, 0);
    EXPECT_TRUE(KillTimer(window, kAutoSaveTimer)) << "armed again after the save";
    g_workbook->UnlockFile();
    ASSERT_EQ(OpenDocumentFile(path.c_str()), 1);
    // The first save wrote 1, so reading 2 shows that the tick wrote the file.
    EXPECT_EQ(A1(), 2);

    // Without AutoSave nothing is armed.
    g_app.autoSave = 0;
    g_workbook->SetModified(true);
    EXPECT_FALSE(KillTimer(window, kAutoSaveTimer));
    // Cleared before the window is destroyed, so that later code does not find a dead handle.
    g_app.mainWindow = nullptr;
    DestroyWindow(window);
}

TEST_F(DocumentCommandsTest, RegisteringTheFileTypesWritesClassIconAndCommand) {
    // A scratch key takes the place of the real classes key, so the user's file associations are
    // not touched.
    ScratchRegistryKey classes(L"classes");
    ASSERT_EQ(RegisterFileTypesUnder(HKEY_CURRENT_USER, classes.Path(), L"C:\\Velmo\\velmo.exe", true), 0);
    auto value = [&](const std::wstring& key) {
        wchar_t text[300] = {};
        DWORD size = sizeof text;
        const std::wstring full = std::wstring(classes.Path()) + L"\\" + key;
        // With a null value name, RegGetValueW reads the key's default value, where file
        // associations are kept. The size goes in and comes out in bytes.
        if (RegGetValueW(HKEY_CURRENT_USER, full.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
            return std::wstring(L"<none>");
        return std::wstring(text);
    };
    EXPECT_EQ(value(L".vlm"), L"vlmfile");
    EXPECT_EQ(value(L"vlmfile"), L"Velmo file");
    // A negative number after the comma names an icon by its resource id; a positive one would be
    // its position in the file.
    EXPECT_EQ(value(L"vlmfile\\DefaultIcon"), L"C:\\Velmo\\velmo.exe,-128");
    // Both the program and the "%1" placeholder are quoted, so paths with blanks stay whole.
    EXPECT_EQ(value(L"vlmfile\\shell\\open\\command"), L"\"C:\\Velmo\\velmo.exe\" \"%1\"");
    EXPECT_EQ(value(L".xls"), L"xlsfile");
    EXPECT_EQ(value(L"pxlfile\\shell\\open\\command"), L"\"C:\\Velmo\\velmo.exe\" \"%1\"");
    // Without clearing, the ".xls" key of the first registration would still be there and spoil
    // the last check.
    classes.Clear();
    // With false only the program's own ".vlm" type is registered, and the Excel types are left
    // alone.
    ASSERT_EQ(RegisterFileTypesUnder(HKEY_CURRENT_USER, classes.Path(), L"C:\\v.exe", false), 0);
    EXPECT_EQ(value(L".vlm"), L"vlmfile");
    EXPECT_EQ(value(L".xls"), L"<none>");
}

}  // namespace
