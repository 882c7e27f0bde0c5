/*
 * Keeps a replaceable prompt handler and a default owner window as file-wide state; showing a box
 * consults only the handler and passes the owner on unchanged.
 */
#include "platform/message_box.h"

namespace {
MessageBoxHandler g_handler = nullptr;
HWND g_defaultOwner = nullptr;
}

int ShowMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
    if (g_handler) return g_handler(owner, text, caption, type);
    return MessageBoxW(owner, text, caption, type);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    // Read before the overwrite, so a caller can reinstall the earlier handler afterwards.
    MessageBoxHandler previous = g_handler;
    g_handler = handler;
    return previous;
}

void SetDefaultMessageOwner(HWND owner) { g_defaultOwner = owner; }
HWND GetDefaultMessageOwner() { return g_defaultOwner; }
