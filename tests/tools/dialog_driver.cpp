/*
 * Lets script lines operate modal dialogs from inside the dialogs' own message loops. A thread
 * timer ticks in whichever loop is running; when it finds an enabled modal dialog that was not
 * open at the start of the running line, it calls the runner, which executes further lines before
 * that tick returns. Lines thus nest on the call stack as the dialogs do, and g_lineDialogs
 * mirrors the nesting, so BeginScriptLine and EndScriptLine must pair up. RunDialogCommand looks
 * up the innermost dialog, walks its visible controls to resolve an id, and sends the messages and
 * notifications that a user's action would cause.
 */
#include "dialog_driver.h"

#include <commctrl.h>
#include <prsht.h>

#include <cwchar>
#include <cwctype>
#include <vector>

#include "chart/chart_window.h"
#include "platform/handheld_shell.h"
#include "window_driver.h"

namespace {

// Null while no watch is on, which also turns a late timer tick into a no-op.
DialogLineRunner g_lineRunner = nullptr;
UINT_PTR g_watchTimer = 0;
// For each script line being run, innermost last: the modal dialogs that
// were open when it began.
std::vector<std::vector<HWND>> g_lineDialogs;

std::string Narrow(const std::wstring& text) { return WideToUtf8(text.c_str()); }

// Empty for a window that no longer exists, so it then matches none of the class names compared
// below.
std::wstring ClassOf(HWND window) {
    wchar_t name[64];
    if (GetClassNameW(window, name, 64) <= 0) return std::wstring();
    return name;
}

// The system's class for dialog boxes; property sheets and their pages have it too, which the
// control walk relies on.
bool IsDialogWindow(HWND window) { return ClassOf(window) == L"#32770"; }

std::wstring TextOf(HWND window) {
    const int length = GetWindowTextLengthW(window);
    // One character more than the length, for the terminator GetWindowTextW writes; the resize
    // drops it again. "Find" needs 5 characters and ends up with 4.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    return text;
}

// Dialogs seen modal while they show: a nested dialog owned by the same
// window may enable that window again when it ends.
std::vector<HWND> g_modalDialogs;

// A shown modal dialog of this thread: its owner is disabled while it
// shows (the chart window is modeless), or it was seen so.
bool IsOpenModalDialog(HWND window) {
    if (!IsDialogWindow(window) || !IsWindowVisible(window) || window == ChartWindowHandle()) return false;
    // A remembered dialog skips the owner test. With A and then B both owned by the main window,
    // the end of B enables the main window while A still shows; by its owner alone A would look
    // modeless.
    for (HWND known : g_modalDialogs)
        if (known == window) return true;
    // An enabled owner marks a modeless dialog. One without an owner has nothing to test and
    // counts as modal.
    HWND owner = GetWindow(window, GW_OWNER);
    if (owner && IsWindowEnabled(owner)) return false;
    g_modalDialogs.push_back(window);
    return true;
}

// `innermost` stays null when no open modal dialog is enabled, even if `open` has entries.
struct DialogSearch {
    std::vector<HWND> open;
    HWND innermost = nullptr;
};

BOOL CALLBACK CollectDialog(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<DialogSearch*>(data);
    if (IsOpenModalDialog(window)) {
        search->open.push_back(window);
        // The first enabled one found is kept. A dialog disabled by a nested one is passed over
        // here but is still in `open`, which BeginScriptLine needs in full.
        if (!search->innermost && IsWindowEnabled(window)) search->innermost = window;
    }
    // Enumeration goes on after the innermost is found, because `open` must list the others too.
    return TRUE;
}

// The open modal dialogs; the one that takes input is the innermost: the
// topmost one enabled.
DialogSearch OpenDialogs() {
    // Closed dialogs go before the search: Windows reuses window handles, and a stale entry would
    // let a new modeless dialog with the same handle pass as modal.
    std::erase_if(g_modalDialogs, [](HWND window) { return !IsWindow(window) || !IsWindowVisible(window); });
    DialogSearch search;
    EnumThreadWindows(GetCurrentThreadId(), CollectDialog, reinterpret_cast<LPARAM>(&search));
    return search;
}

// Inside the loop of a dialog that the running line opened (not one open
// before it began), the loop waits for the user: the next line runs there.
void CALLBACK WatchDialogs(HWND, UINT, UINT_PTR, DWORD) {
    if (!g_lineRunner || g_lineDialogs.empty()) return;
    HWND dialog = OpenDialogs().innermost;
    if (!dialog) return;
    for (HWND before : g_lineDialogs.back())
        if (before == dialog) return;
    g_lineRunner(dialog);
}

// Recognised by a tab control among the direct children; tabs that sit on a page are not looked
// at.
bool IsPropertySheet(HWND dialog) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (ClassOf(child) == WC_TABCONTROLW) return true;
    return false;
}

// The controls of the dialog and of its shown pages, in their order: direct
// children of a dialog window, except the pages themselves and soft-key bars.
struct ControlWalk {
    // Where the walk starts; the climb through parents in CollectControl must stop here.
    HWND dialog;
    std::vector<HWND> controls;
    // The dialog's own bar comes first, if it has one, then those of shown pages, so a key on the
    // dialog wins over the same command on a page.
    std::vector<HWND> bars;
};

BOOL CALLBACK CollectControl(HWND window, LPARAM data) {
    auto* walk = reinterpret_cast<ControlWalk*>(data);
    HWND parent = GetParent(window);
    // IsWindowVisible also fails when a parent is hidden, so the controls of hidden pages drop out
    // here. The parent test leaves out the inner windows of controls, such as the edit of a combo
    // box.
    if (!IsWindowVisible(window) || !parent || !IsDialogWindow(parent)) return TRUE;
    // Skips only the page window itself; EnumChildWindows still goes down to its controls.
    if (IsDialogWindow(window)) return TRUE;
    // A bar may belong to the page or to a dialog further up, so each level up to the walked
    // dialog is asked for its bar.
    for (HWND owner = parent; owner; owner = GetParent(owner)) {
        if (SHFindMenuBar(owner) == window) {
            // Walk has already entered the dialog's own bar; adding it again would list its keys
            // twice.
            if (owner != walk->dialog) walk->bars.push_back(window);
            return TRUE;
        }
        // For a top-level dialog GetParent gives the owner, so climbing further would leave the
        // dialog.
        if (owner == walk->dialog) break;
    }
    walk->controls.push_back(window);
    return TRUE;
}

ControlWalk Walk(HWND dialog) {
    ControlWalk walk{dialog, {}, {}};
    // Asked for directly, so that it is first in the list and is found even if it is not a child
    // of the dialog.
    if (HWND bar = SHFindMenuBar(dialog)) walk.bars.push_back(bar);
    EnumChildWindows(dialog, CollectControl, reinterpret_cast<LPARAM>(&walk));
    return walk;
}

// The first match in walk order wins when ids repeat. Hidden controls are not in the walk, so a
// control on a page that does not show gives null.
HWND FindControl(HWND dialog, int id) {
    for (HWND control : Walk(dialog).controls)
        if (GetDlgCtrlID(control) == id) return control;
    return nullptr;
}

// Takes a decimal id off the front of `rest`. It must end at a blank or at the end of the text, so
// "12a" is refused; on failure `rest` and `id` stay as they were.
bool ParseId(std::wstring& rest, int& id) {
    size_t i = 0;
    while (i < rest.size() && rest[i] == L' ') ++i;
    wchar_t* end = nullptr;
    const long value = std::wcstol(rest.c_str() + i, &end, 10);
    if (end == rest.c_str() + i || (*end && *end != L' ')) return false;
    id = static_cast<int>(value);
    // Drops just the one blank after the id, so "1019  x" leaves " x" and a text can begin with a
    // blank. `end` points into the buffer of `rest`, so the remainder is copied before it is
    // assigned.
    rest = *end ? std::wstring(end + 1) : std::wstring();
    return true;
}

// Window class names ignore case and come back as registered, such as "ComboBox"; lowering them
// allows plain comparison.
std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// --- What a control shows ---------------------------------------------------------------

std::string Quoted(const std::wstring& text) { return "\"" + Narrow(text) + "\""; }

// Items of a list-like control, at most a dozen shown.
std::string ItemList(const std::vector<std::wstring>& items) {
    // The count is that of all items, even when the list is cut: 13 items give "13 items", twelve
    // texts and "...". An empty list gives " (0 items)" with no colon, because the separator is
    // written only before an item.
    std::string line = " (" + std::to_string(items.size()) + (items.size() == 1 ? " item" : " items");
    const char* separator = ": ";
    for (size_t i = 0; i < items.size() && i < 12; ++i) {
        line += separator + Quoted(items[i]);
        separator = ", ";
    }
    if (items.size() > 12) line += ", ...";
    return line + ")";
}

std::wstring ListBoxItem(HWND list, int index) {
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, index, 0);
    // A bad index gives LB_ERR, which is negative, and so an empty text.
    if (length < 0) return std::wstring();
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    // The reported length may exceed the real one, so the text is cut at its terminator.
    text.resize(std::wcslen(text.c_str()));
    return text;
}

std::wstring ComboItem(HWND combo, int index) {
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, index, 0);
    if (length < 0) return std::wstring();
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::wcslen(text.c_str()));
    return text;
}

// Reads the first column only. Text is cut to 259 characters, here and so also in the comparison
// Choose makes.
std::wstring ListViewItem(HWND view, int index) {
    wchar_t text[260] = L"";
    LVITEMW item = {};
    item.iSubItem = 0;
    item.pszText = text;
    item.cchTextMax = 260;
    SendMessageW(view, LVM_GETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item));
    return text;
}

std::wstring TabItem(HWND tabs, int index) {
    wchar_t text[128] = L"";
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 128;
    SendMessageW(tabs, TCM_GETITEMW, index, reinterpret_cast<LPARAM>(&item));
    return text;
}

std::string CheckState(HWND button) {
    switch (SendMessageW(button, BM_GETCHECK, 0, 0)) {
        case BST_CHECKED: return " checked";
        case BST_INDETERMINATE: return " mixed";
        default: return " unchecked";
    }
}

std::string Describe(HWND control) {
    const int id = GetDlgCtrlID(control);
    // The id -1 of unnamed labels can come back as 0xFFFF when it was stored in 16 bits; both
    // print as "-", since such a control has no id of its own to name in a command.
    std::string line = "  " + (id == -1 || id == 0xFFFF ? std::string("-") : std::to_string(id)) + " ";
    const std::wstring kind = Lower(ClassOf(control));
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    std::vector<std::wstring> items;
    if (kind == L"button") {
        // Button types are values within the masked bits, not separate flags, so they are compared
        // for equality after masking.
        const LONG type = style & BS_TYPEMASK;
        if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE)
            line += "check " + Quoted(TextOf(control)) + CheckState(control);
        else if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)
            line += "radio " + Quoted(TextOf(control)) + CheckState(control);
        else if (type == BS_GROUPBOX)
            line += "group " + Quoted(TextOf(control));
        else
            line += "button " + Quoted(TextOf(control));
    } else if (kind == L"edit") {
        line += "edit " + Quoted(TextOf(control));
    } else if (kind == L"static") {
        line += "static " + Quoted(TextOf(control));
    } else if (kind == L"combobox") {
        const int count = static_cast<int>(SendMessageW(control, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) items.push_back(ComboItem(control, i));
        line += "combo " + Quoted(TextOf(control)) + ItemList(items);
    } else if (kind == L"listbox") {
        const int count = static_cast<int>(SendMessageW(control, LB_GETCOUNT, 0, 0));
        std::wstring selected;
        for (int i = 0; i < count; ++i) {
            items.push_back(ListBoxItem(control, i));
            // LB_GETSEL answers for single and multiple selection lists alike, so one loop covers
            // both; several selected items are joined by commas.
            if (SendMessageW(control, LB_GETSEL, i, 0) > 0) selected += (selected.empty() ? L"" : L", ") + items.back();
        }
        line += "list " + Quoted(selected) + ItemList(items);
    } else if (kind == L"syslistview32") {
        const int count = static_cast<int>(SendMessageW(control, LVM_GETITEMCOUNT, 0, 0));
        std::wstring selected;
        for (int i = 0; i < count; ++i) {
            items.push_back(ListViewItem(control, i));
            if (SendMessageW(control, LVM_GETITEMSTATE, i, LVIS_SELECTED) & LVIS_SELECTED)
                selected += (selected.empty() ? L"" : L", ") + items.back();
        }
        line += "listview " + Quoted(selected) + ItemList(items);
    } else if (kind == L"systabcontrol32") {
        const int count = static_cast<int>(SendMessageW(control, TCM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) items.push_back(TabItem(control, i));
        const int current = static_cast<int>(SendMessageW(control, TCM_GETCURSEL, 0, 0));
        // TCM_GETCURSEL gives -1 when no tab is selected; the range test keeps that from indexing
        // `items`.
        line += "tabs " + Quoted(current >= 0 && current < count ? items[current] : L"") + ItemList(items);
    } else {
        line += Narrow(kind) + " " + Quoted(TextOf(control));
    }
    if (!IsWindowEnabled(control)) line += " disabled";
    return line;
}

// --- Acting on a control --------------------------------------------------------------------

void Notify(HWND control, WORD code) {
    // List and combo boxes do not notify their parent when a message changes the selection.
    // Without this the dialog procedure would not learn of the choice.
    SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
                 reinterpret_cast<LPARAM>(control));
}

bool SetText(HWND control, const std::wstring& text, std::string& error) {
    HWND edit = control;
    const std::wstring kind = Lower(ClassOf(control));
    if (kind == L"combobox") {
        // Only combo boxes that accept typing have an Edit child; a pure drop-down list has none
        // and must be set with "choose".
        edit = FindWindowExW(control, nullptr, L"Edit", nullptr);
        if (!edit) {
            error = "combo box " + std::to_string(GetDlgCtrlID(control)) + " has no edit";
            return false;
        }
    } else if (kind != L"edit") {
        error = "control " + std::to_string(GetDlgCtrlID(control)) + " is not an edit";
        return false;
    }
    SetFocus(edit);
    // Selecting everything first makes the insertion replace the old text. EM_REPLACESEL goes
    // through the edit's change notifications, as typing does.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
    return true;
}

// Finds the item by its exact text, case included, and takes the first of equal ones. The lookup
// comes before any change, so a missing item leaves the selection alone.
bool Choose(HWND control, const std::wstring& item, std::string& error) {
    const std::wstring kind = Lower(ClassOf(control));
    const std::string missing = "no item \"" + Narrow(item) + "\" in " + std::to_string(GetDlgCtrlID(control));
    if (kind == L"listbox") {
        const int count = static_cast<int>(SendMessageW(control, LB_GETCOUNT, 0, 0));
        int found = -1;
        for (int i = 0; i < count && found < 0; ++i)
            if (ListBoxItem(control, i) == item) found = i;
        if (found < 0) return error = missing, false;
        const LONG style = GetWindowLongW(control, GWL_STYLE);
        // LB_SETCURSEL works only on single selection lists. For the others index -1 clears every
        // item and then the found one is set, leaving exactly one selected.
        if (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) {
            SendMessageW(control, LB_SETSEL, FALSE, -1);
            SendMessageW(control, LB_SETSEL, TRUE, found);
            SendMessageW(control, LB_SETCARETINDEX, found, FALSE);
        } else {
            SendMessageW(control, LB_SETCURSEL, found, 0);
        }
        Notify(control, LBN_SELCHANGE);
        return true;
    }
    if (kind == L"combobox") {
        const int count = static_cast<int>(SendMessageW(control, CB_GETCOUNT, 0, 0));
        int found = -1;
        for (int i = 0; i < count && found < 0; ++i)
            if (ComboItem(control, i) == item) found = i;
        if (found < 0) return error = missing, false;
        SendMessageW(control, CB_SETCURSEL, found, 0);
        Notify(control, CBN_SELCHANGE);
        Notify(control, CBN_SELENDOK);
        return true;
    }
    if (kind == L"syslistview32") {
        const int count = static_cast<int>(SendMessageW(control, LVM_GETITEMCOUNT, 0, 0));
        int found = -1;
        for (int i = 0; i < count && found < 0; ++i)
            if (ListViewItem(control, i) == item) found = i;
        if (found < 0) return error = missing, false;
        SetFocus(control);
        LVITEMW state = {};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = 0;
        // Index -1 addresses all items, so the old selection is cleared before the new one is set.
        // The list view reports these changes to its parent itself, hence no Notify.
        SendMessageW(control, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(control, LVM_SETITEMSTATE, found, reinterpret_cast<LPARAM>(&state));
        SendMessageW(control, LVM_ENSUREVISIBLE, found, FALSE);
        return true;
    }
    if (kind == L"systabcontrol32") {
        const int count = static_cast<int>(SendMessageW(control, TCM_GETITEMCOUNT, 0, 0));
        int found = -1;
        for (int i = 0; i < count && found < 0; ++i)
            if (TabItem(control, i) == item) found = i;
        if (found < 0) return error = missing, false;
        HWND parent = GetParent(control);
        if (IsPropertySheet(parent)) {
            // The sheet changes pages itself, so that the pages get their own notifications;
            // setting the tab alone would leave the old page showing.
            SendMessageW(parent, PSM_SETCURSEL, found, 0);
        } else {
            // TCM_SETCURSEL sends neither tab notification, so both are sent by hand around it, in
            // the order a click gives.
            NMHDR header = {control, static_cast<UINT_PTR>(GetDlgCtrlID(control)), TCN_SELCHANGING};
            // A nonzero answer means the dialog refuses to leave the tab. The line still succeeds,
            // as a user's click would simply have no effect.
            if (SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header))) return true;
            SendMessageW(control, TCM_SETCURSEL, found, 0);
            header.code = TCN_SELCHANGE;
            SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
        }
        return true;
    }
    error = "control " + std::to_string(GetDlgCtrlID(control)) + " has no items";
    return false;
}

bool Check(HWND control, const std::wstring& want, std::string& error) {
    LRESULT target;
    if (want == L"on") target = BST_CHECKED;
    else if (want == L"off") target = BST_UNCHECKED;
    else if (want == L"mixed") target = BST_INDETERMINATE;
    else return error = "check takes on, off or mixed", false;
    if (Lower(ClassOf(control)) != L"button") return error = "control is not a box", false;
    // BM_CLICK does nothing on a disabled button, so this is reported rather than found out after
    // three clicks.
    if (!IsWindowEnabled(control)) return error = "box " + std::to_string(GetDlgCtrlID(control)) + " is disabled", false;
    // The state is read before each click, so a box already as wanted is not touched. A
    // three-state box goes unchecked, checked, mixed: from mixed, "on" takes two clicks.
    for (int click = 0; click < 3 && SendMessageW(control, BM_GETCHECK, 0, 0) != target; ++click) {
        SendMessageW(control, BM_CLICK, 0, 0);
        PumpUntilIdle();
        // The click may have closed the dialog; the box has no state left to read and the line
        // counts as done.
        if (!IsWindow(control)) return true;
    }
    // Reached, for instance, when "mixed" is asked of a box with two states.
    if (SendMessageW(control, BM_GETCHECK, 0, 0) != target)
        return error = "box " + std::to_string(GetDlgCtrlID(control)) + " does not take that state", false;
    return true;
}

// The dialog's soft key with the command, on the dialog or a shown page.
bool PressSoftKeyCommand(HWND dialog, UINT command) {
    for (HWND bar : Walk(dialog).bars) {
        for (int key = 0; key < SoftKeyCount(bar); ++key) {
            // A key that opens a popup is passed over even if its command matches, as pressing it
            // would show a menu instead of carrying out the command.
            if (GetSoftKeyCommand(bar, key) == command && !GetSoftKeyPopup(bar, key)) {
                PressSoftKey(bar, key);
                // Returns at once, because the press may have closed the dialog and its bar.
                return true;
            }
        }
    }
    return false;
}

}  // namespace

void StartDialogWatch(DialogLineRunner runner) {
    g_lineRunner = runner;
    // Nothing of an earlier run may remain: a leftover entry would hide a dialog from WatchDialogs
    // or make one count as modal.
    g_lineDialogs.clear();
    g_modalDialogs.clear();
    // Slower than the pause after which the pumping of a line counts the
    // queue as idle, so that the ticks never keep it busy.
    if (!g_watchTimer) g_watchTimer = SetTimer(nullptr, 0, 40, WatchDialogs);
}

void StopDialogWatch() {
    // KillTimer does not remove timer messages already posted; clearing the runner below makes
    // such a tick return early.
    if (g_watchTimer) KillTimer(nullptr, g_watchTimer);
    g_watchTimer = 0;
    g_lineRunner = nullptr;
}

// Must be taken before the line's command runs. A dialog opened by the command is then absent from
// the list, which is how WatchDialogs knows it.
void BeginScriptLine() { g_lineDialogs.push_back(OpenDialogs().open); }

void EndScriptLine() {
    if (!g_lineDialogs.empty()) g_lineDialogs.pop_back();
}

// Searched afresh on each call, as any pumping of messages may open or close a dialog.
HWND DrivenDialog() { return OpenDialogs().innermost; }

void CancelDialog(HWND dialog) {
    if (!IsWindow(dialog) || !IsWindowVisible(dialog)) return;
    if (IsPropertySheet(dialog)) {
        SendMessageW(dialog, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        // A property sheet must not be closed by EndDialog, so the steps below are not for it.
        return;
    }
    if (!PressSoftKeyCommand(dialog, IDCANCEL)) SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    // A dialog that ignores Cancel would keep its loop running, and the line that opened it would
    // not return. An ended dialog remains a window until its loop returns, hence the visibility
    // test as well.
    if (IsWindow(dialog) && IsWindowVisible(dialog)) EndDialog(dialog, IDCANCEL);
}

std::string DialogCaption(HWND dialog) { return Narrow(TextOf(dialog)); }

bool IsDialogCommand(const std::wstring& command) {
    for (const wchar_t* name : {L"dialog", L"set", L"choose", L"check", L"press", L"ok", L"cancel"})
        if (command == name) return true;
    return false;
}

bool RunDialogCommand(const std::wstring& command, const std::wstring& text, std::string& output,
                      std::string& error) {
    // Looked up for every command, so after a nested dialog closes the next line goes to the one
    // that opened it.
    HWND dialog = DrivenDialog();
    if (!dialog) {
        error = Narrow(command) + " needs an open dialog";
        return false;
    }
    std::wstring rest = text;
    if (command == L"dialog") {
        // Lets posted messages take effect first, so that the listing shows the settled state.
        PumpUntilIdle();
        const ControlWalk walk = Walk(dialog);
        output += "dialog " + Quoted(TextOf(dialog)) + "\n";
        for (HWND control : walk.controls) output += Describe(control) + "\n";
        for (HWND bar : walk.bars) {
            std::string keys = "  softkeys";
            const char* separator = ": ";
            for (int key = 0; key < SoftKeyCount(bar); ++key) {
                wchar_t label[64] = L"";
                GetSoftKeyLabel(bar, key, label, 64);
                keys += separator + Quoted(label);
                separator = ", ";
            }
            output += keys + "\n";
        }
        return true;
    }
    if (command == L"ok" || command == L"cancel") {
        const UINT id = command == L"ok" ? IDOK : IDCANCEL;
        if (!PressSoftKeyCommand(dialog, id)) SendMessageW(dialog, WM_COMMAND, id, 0);
        PumpUntilIdle();
        return true;
    }
    int id = 0;
    if (!ParseId(rest, id)) {
        error = Narrow(command) + " needs a control id";
        return false;
    }
    // Resolved before the command is told apart, so hidden or unknown ids fail alike for all four.
    HWND control = FindControl(dialog, id);
    if (!control) {
        error = "no control " + std::to_string(id) + " shows in the dialog";
        return false;
    }
    bool done = true;
    if (command == L"set") {
        done = SetText(control, rest, error);
    } else if (command == L"choose") {
        done = Choose(control, rest, error);
    } else if (command == L"check") {
        done = Check(control, rest, error);
    } else if (command == L"press") {
        if (!IsWindowEnabled(control)) {
            error = "button " + std::to_string(id) + " is disabled";
            return false;
        }
        // Sent, not posted: if the button opens a nested dialog, this call returns only after that
        // dialog closes, and the lines in between run through WatchDialogs.
        SendMessageW(control, BM_CLICK, 0, 0);
    }
    // The control may be gone by now, so it is not used after this point.
    if (done) PumpUntilIdle();
    return done;
}
