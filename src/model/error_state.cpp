/*
 * Holds one pending error from the first SetError until ReportError shows it or ClearError drops
 * it.
 */
#include "model/error_state.h"

#include <cwchar>

#include "platform/message_box.h"

ErrorState g_errorState = {kErrNone, 1};

void SetError(ErrorCode code) {
    if (g_errorState.code == kErrNone) g_errorState.code = code;
}

void ClearError() { g_errorState.code = kErrNone; }

int LoadProgramString(int id, wchar_t* buffer, int capacity) {
    // LoadStringW treats size 0 specially and writes a pointer into the buffer, so it must not get
    // that far.
    if (capacity <= 0) return 0;
    buffer[0] = L'\0';
    int length = LoadStringW(GetModuleHandleW(nullptr), static_cast<UINT>(id), buffer, capacity);
    if (length <= 0) {
        buffer[0] = L'\0';
        return 0;
    }
    return length;
}

void ErrorText(ErrorCode code, wchar_t* buffer) {
    if (LoadProgramString(kErrorStringBase + code, buffer, kErrorTextLength) == 0)
        swprintf(buffer, kErrorTextLength, L"Error no. %i", static_cast<int>(code));
}

void ReportError(HWND owner) {
    // While reporting is disabled the code stays pending and keeps later errors out.
    if (!g_errorState.enabled || g_errorState.code == kErrNone) return;
    wchar_t text[kErrorTextLength];
    ErrorText(g_errorState.code, text);
    // Cleared before the box opens, so an error raised while it is showing is kept for the next
    // report.
    g_errorState.code = kErrNone;
    ShowMessageBox(owner ? owner : GetDefaultMessageOwner(), text, L"Velmo", MB_OK);
}
