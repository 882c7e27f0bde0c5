// The look-ups of the built-in function table.
#include "formula/builtin_table.h"

namespace {

wchar_t FoldAscii(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool NameEquals(const wchar_t* name, const wchar_t* text, int length) {
    for (int i = 0; i < length; ++i) {
        // Testing for the terminator here stops the loop before it reads past the end of a name
        // shorter than text.
        if (name[i] == L'\0' || FoldAscii(name[i]) != FoldAscii(text[i])) return false;
    }
    // Rejects a mere prefix: text "SUM" with length 3 leaves name "SUMIF" at 'I', not at its
    // terminator.
    return name[length] == L'\0';
}

}  // namespace

const BuiltinFunction* FindBuiltinById(int id) {
    return IsValidBuiltinId(id) ? &g_builtinFunctions[id] : nullptr;
}

bool IsBuiltinImplemented(int id) {
    return IsValidBuiltinId(id) && g_builtinFunctions[id].handler != nullptr;
}

int FindBuiltinByName(const wchar_t* name) {
    if (name == nullptr) return -1;
    int length = 0;
    while (name[length] != L'\0') ++length;
    return FindBuiltinByName(name, length);
}

int FindBuiltinByName(const wchar_t* text, int length) {
    if (text == nullptr || length <= 0) return -1;
    for (int id = 0; id < kBuiltinCount; ++id) {
        const wchar_t* name = g_builtinFunctions[id].name;
        // Hidden actions have a null name, which NameEquals would dereference.
        if (name != nullptr && NameEquals(name, text, length)) return id;
    }
    return -1;
}

int BuiltinMinArgs(int id) {
    return IsValidBuiltinId(id) ? g_builtinFunctions[id].minArgs : -1;
}

BuiltinCall ResolveBuiltinCall(int id, int tokenArgCount) {
    // The count is returned unchanged, so the caller can still remove the arguments.
    if (!IsValidBuiltinId(id)) return {nullptr, tokenArgCount};
    // An If token with count 13 gives g_ifLazyHandler and 3 arguments; count 3 keeps the entry's
    // own handler.
    if (IsLazyIfCall(id, tokenArgCount)) return {g_ifLazyHandler, tokenArgCount - kLazyIfCountOffset};
    return {g_builtinFunctions[id].handler, tokenArgCount};
}

bool BuiltinArgumentLimits(uint16_t id, uint8_t* minArgs, uint8_t* maxArgs) {
    const BuiltinFunction* entry = FindBuiltinById(id);
    // Neither output is written on failure.
    if (!entry) return false;
    *minArgs = entry->minArgs;
    *maxArgs = entry->maxArgs;
    return true;
}
