// The Insert Hyperlink dialog, driven from its own loop: the cell's shown
// text comes in, only the edit beside the chosen button is enabled, and OK
// enters the cell task, its target's quotes doubled; a bad reference keeps
// the dialog open with its message.
#include <windows.h>

#include <string>

#include "commands/task_dialogs.h"
#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/app.h"
#include "test_support.h"

namespace {

struct Seen {
    std::wstring shown;
    bool cellEditEnabled = false, webEditEnabled = true;
    bool webEditEnabledAfterClick = false, cellEditEnabledAfterClick = true;
    bool stayedOpenOnBadReference = false;
    int step = 0;
} g_seen;

bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

// Each tick does one step of what a user does in the dialog.
void CALLBACK DriveHyperlinkDialog(HWND, UINT, UINT_PTR, DWORD) {
    HWND dialog = FindWindowW(L"#32770", L"Insert Hyperlink");
    if (!dialog || !IsWindowVisible(dialog)) return;
    switch (g_seen.step++) {
        case 0: {
            wchar_t text[100] = {};
            GetDlgItemTextW(dialog, 1031, text, 100);
            g_seen.shown = text;
            g_seen.cellEditEnabled = Enabled(dialog, 1038);
            g_seen.webEditEnabled = Enabled(dialog, 1033);
            // A cell reference that is none: the message, and the dialog stays.
            SetDlgItemTextW(dialog, 1038, L"nowhere");
            SendMessageW(dialog, WM_COMMAND, IDOK, 0);
            g_seen.stayedOpenOnBadReference = IsWindowVisible(dialog) != FALSE;
            break;
        }
        case 1:
            SendDlgItemMessageW(dialog, 1035, BM_CLICK, 0, 0);
            g_seen.webEditEnabledAfterClick = Enabled(dialog, 1033);
            g_seen.cellEditEnabledAfterClick = Enabled(dialog, 1038);
            SetDlgItemTextW(dialog, 1033, L"http://x/?q=\"a\"");
            SendMessageW(dialog, WM_COMMAND, IDOK, 0);
            break;
        default: SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0); break;
    }
}

TEST(InsertHyperlinkTest, TheChosenTargetBecomesTheCellsTask) {
    ResetProgramState();
    Workbook book;
    ASSERT_TRUE(book.InitNew(1));
    ASSERT_EQ(g_app.EnterCellText(0, 0, L"Home#Icon:7#Task:IBrowser(\"old\")", XfRecord{}), 1);
    MessageBoxCapture boxes;
    g_seen = Seen{};
    const UINT_PTR timer = SetTimer(nullptr, 0, 30, DriveHyperlinkDialog);
    ShowInsertHyperlinkDialog();
    KillTimer(nullptr, timer);
    EXPECT_EQ(g_seen.shown, L"Home");
    EXPECT_TRUE(g_seen.cellEditEnabled);
    EXPECT_FALSE(g_seen.webEditEnabled);
    EXPECT_TRUE(g_seen.stayedOpenOnBadReference);
    ASSERT_EQ(boxes.Messages().size(), 1u);
    EXPECT_EQ(boxes.Messages()[0].text, L"Reference expected");
    EXPECT_TRUE(g_seen.webEditEnabledAfterClick);
    EXPECT_FALSE(g_seen.cellEditEnabledAfterClick);
    EXPECT_EQ(g_seen.step, 2);
    Cell cell = {};
    book.activeSheet->GetCell(0, 0, cell);
    ASSERT_EQ(cell.value.type, kValueString);
    EXPECT_EQ(std::wstring(CellValue::GetString(cell.value)), L"Home#Icon:7#Task:IBrowser(\"http://x/?q=\"\"a\"\"\")");
}

}  // namespace
