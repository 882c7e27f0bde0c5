/*
 * Puts the program into a known state for a test and turns its results into text that is easy to
 * compare. Message boxes are diverted to a handler that records them in file-level variables,
 * which the capture object sets up and reads back. Formulas are compiled, evaluated and shown
 * without a cell to hold them. Registry keys and temporary files carry the process id in their
 * names, so test processes running side by side keep apart.
 */
#include "test_support.h"

#include <windows.h>
#include <objbase.h>

#include <sys/stat.h>

#include <cwchar>

#include "fileio/native_format.h"
#include "formula/interpreter.h"
#include "formula/recalc_chain.h"
#include "formula/compiler.h"
#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/locale_settings.h"
#include "tasks/task_table.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"
#include "platform/message_box.h"
#include "shell/startup.h"

namespace {
// Kept at file level because CaptureHandler is a plain function with no object to reach;
// MessageBoxCapture objects therefore share this state.
std::vector<MessageBoxCapture::Shown> g_shown;
int g_answer = IDOK;
MessageBoxHandler g_previous = nullptr;

int CaptureHandler(HWND, const wchar_t* text, const wchar_t* caption, UINT type) {
    g_shown.push_back({text ? text : L"", caption ? caption : L"", type});
    return g_answer;
}
}  // namespace

// Meant for one capture at a time: a second one made while the first lives would clear its
// messages and save CaptureHandler itself as the previous handler.
MessageBoxCapture::MessageBoxCapture(int answer) {
    g_shown.clear();
    g_answer = answer;
    g_previous = SetMessageBoxHandler(CaptureHandler);
}

MessageBoxCapture::~MessageBoxCapture() { SetMessageBoxHandler(g_previous); }

const std::vector<MessageBoxCapture::Shown>& MessageBoxCapture::Messages() const { return g_shown; }
void MessageBoxCapture::Clear() { g_shown.clear(); }

void ResetProgramState() {
    // Comes first, so that a failure set up by an earlier test cannot strike the allocations made
    // during initialisation.
    SetAllocationFailure(-1);
    InitializeProgram();
    // No prompt answers for a protected file unless a test installs one: the
    // file is then refused with error 38.
    g_nativeFormatHooks.askPassword = nullptr;
    // Tests run under pinned regional settings, whatever the machine has.
    LocaleSettings::Apply(LocaleSource{});
    // Workbooks load the global tasks from a key of this process's own (which
    // stays absent unless a test writes it), never from the user's store.
    static wchar_t taskStore[128];
    swprintf(taskStore, 128, L"Software\\VelmoTests\\unit-%lu", GetCurrentProcessId());
    // The buffer is static, so the address passed here stays valid after the return; repeated
    // resets write the same text into it.
    g_taskStoreLocation = TaskStoreLocation{HKEY_CURRENT_USER, taskStore};
    ResetDocumentMemory();
    // Last, so that an error raised by the steps above does not reach the test.
    ClearError();
}

std::string SharedFixturesDir() {
    struct stat st;
    if (stat(VELMO_SHARED_FIXTURES, &st) == 0) return VELMO_SHARED_FIXTURES;
    return std::string();
}

std::string Narrow(const std::wstring& text) {
    std::string out;
    // One '?' stands for each unit outside ASCII, which keeps the length but lets different texts
    // look alike.
    for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

std::wstring ShowCellValue(const CellValue& v) {
    wchar_t buf[64];
    switch (v.type) {
        case kValueEmpty: return L"empty";
        case kValueLogical: return v.GetInt() ? L"TRUE" : L"FALSE";
        // The leading quote tells the text 5, shown as '5, from the number 5.
        case kValueString: return L"'" + std::wstring(CellValue::GetString(v));
        // Fifteen digits hide binary rounding: 0.1 + 0.2 shows as 0.3.
        case kValueNumber: swprintf(buf, 64, L"%.15g", v.GetDouble()); return buf;
        case kValueDateTime: swprintf(buf, 64, L"date %.15g", v.GetDouble()); return buf;
        case kValueError:
            switch (v.GetInt()) {
                case kCellErrorDiv0: return L"#DIV/0!";
                case kCellErrorValue: return L"#VALUE!";
                case kCellErrorRef: return L"#REF!";
                case kCellErrorNum: return L"#NUM!";
                case kCellErrorNA: return L"#N/A";
                default: return L"#" + std::to_wstring(v.GetInt());
            }
        default: return L"type " + std::to_wstring(v.type);
    }
}

int32_t UsedStringSlots() {
    int32_t used = 0;
    for (int32_t i = 0; i < g_stringPool->SlotCount(); ++i) used += g_stringPool->IsUsed(i) ? 1 : 0;
    return used;
}

std::wstring EvalFormulaForTest(const wchar_t* text, const CellPosition& at) {
    CellValue formula{};
    if (!CompileToFormulaValue(formula, at, text)) {
        // The failed compile is reported by the returned text, so its pending error must not leak
        // into the next check.
        ClearError();
        return L"compile error";
    }
    FormulaNode* node = formula.GetFormula();
    // A marker value: if the evaluation stored nothing, the test would see -12345 instead of a
    // plausible result.
    node->cachedValue.SetNumber(-12345);
    FormulaNode::Evaluate(node, true);
    // The text has to be built before Destroy, since the value lives inside the node.
    std::wstring shown = ShowCellValue(node->cachedValue);
    FormulaNode::Destroy(node);
    return shown;
}

void PumpMessagesUntilIdle(unsigned quietMs, unsigned limitMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // The message is already off the queue here, so skipping it keeps it from ending a
            // later message loop.
            if (message.message == WM_QUIT) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms.
        if (GetTickCount() - start > limitMs) return;
        // MWMO_INPUTAVAILABLE also wakes the wait for input that was seen earlier but is still
        // queued. Only a full quietMs without input counts as idle.
        if (MsgWaitForMultipleObjectsEx(0, nullptr, quietMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE) == WAIT_TIMEOUT) return;
    }
}

ScratchRegistryKey::ScratchRegistryKey(const wchar_t* name) {
    swprintf(path_, 128, L"Software\\VelmoTests\\%ls-%lu", name, GetCurrentProcessId());
    // Needs path_ filled in first; removes what an earlier process with the same id may have left.
    // The key itself is not created here.
    Clear();
}

ScratchRegistryKey::~ScratchRegistryKey() { Clear(); }

void ScratchRegistryKey::Clear() { RegDeleteTreeW(HKEY_CURRENT_USER, path_); }

std::wstring UniqueTempPath(const wchar_t* stem, const wchar_t* suffix) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    static int serial = 0;
    wchar_t path[MAX_PATH];
    // The temporary folder's path already ends in a backslash, so the stem follows directly. The
    // serial number separates calls with the same stem.
    swprintf(path, MAX_PATH, L"%ls%ls_%lu_%d%ls", folder, stem, GetCurrentProcessId(), ++serial, suffix);
    return path;
}

void MakeCompoundFile(const std::wstring& path, const std::vector<std::pair<std::wstring, std::string>>& streams) {
    IStorage* storage = nullptr;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage), S_OK);
    for (const auto& [name, bytes] : streams) {
        IStream* stream = nullptr;
        ASSERT_EQ(storage->CreateStream(name.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream),
                  S_OK);
        ULONG written = 0;
        stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
        stream->Release();
    }
    // The streams are released before their storage, and this last release closes the exclusively
    // opened file so that others can open it.
    storage->Release();
}

std::string ReadCompoundStream(const std::wstring& path, const wchar_t* name) {
    IStorage* storage = nullptr;
    if (FAILED(StgOpenStorage(path.c_str(), nullptr, STGM_SHARE_DENY_NONE | STGM_READ | STGM_TRANSACTED, nullptr, 0,
                              &storage)))
        return "<no storage>";
    IStream* stream = nullptr;
    std::string out = "<none>";
    if (SUCCEEDED(storage->OpenStream(name, nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ, 0, &stream))) {
        out.clear();
        // Reading goes on until a call yields no bytes: 5000 bytes arrive as 4096, 904 and 0.
        // Appending by count keeps zero bytes.
        char buffer[4096];
        ULONG got = 0;
        while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)) && got) out.append(buffer, got);
        stream->Release();
    }
    storage->Release();
    return out;
}
