// The built-in function table: every function that byte code can call.
//
// 309 fixed records addressed by a 16-bit id, which Call tokens, saved files and
// the used-functions list store. Entries 0-206 are the worksheet functions,
// 207-249 the hidden actions that undo and redo streams call, 250-308 the task
// functions. The lexer's name lookup, the compiler's argument-count checks, the
// interpreter's Call opcode, the formula text, ByteCodeBuilder::EmitCall and the
// Insert Function dialog all read this one table.
//
// Handlers take no parameters: the argument count is in the interpreter's
// argument-count register, arguments are popped last first, worksheet and task
// functions push exactly one result and hidden actions push nothing.
//
// An entry whose handler is null is not built yet. The interpreter treats a call
// of such an entry as an unknown function: it removes the arguments and, for a
// worksheet or task function, pushes #NAME?.
#pragma once
#include <cstdint>

#include "formula/builtin_ids.h"

using BuiltinHandler = void (*)();

// The groupings of the Insert Function dialog; the display name of category n
// is string kCategoryNameBase + n. All and Most Recently Used are never stored
// in a record.
enum FunctionCategory : uint16_t {
    kCategoryAll = 0,
    kCategoryMostRecentlyUsed = 1,
    kCategoryMathTrig = 2,
    kCategoryStatistical = 3,
    kCategoryFinancial = 4,
    kCategoryDateTime = 5,
    kCategoryLogical = 6,
    kCategoryText = 7,
    kCategoryInformation = 8,  // Information & Lookup
    kCategoryDatabase = 9,
    kCategoryTask = 10,        // every task function and every hidden action
};

constexpr int kCategoryCount = 11;
constexpr int kCategoryNameBase = 4040;

struct BuiltinFunction {
    BuiltinHandler handler;  // null: not built yet
    uint8_t minArgs;
    uint8_t maxArgs;         // 30 for the list functions, 255 for no practical limit
    const wchar_t* name;     // as the user types it; null for the hidden actions
    uint16_t hint;           // string id of the argument hint (3000-3148), 0 when none
    uint16_t description;    // string id of the one-line description (5500-5769), 0 when none
    uint16_t category;       // FunctionCategory
};

// The ids and counts of the table are in formula/builtin_ids.h.

// The table, indexed by id.
extern const BuiltinFunction g_builtinFunctions[kBuiltinCount];

// The If function is compiled lazily (kLazyIfCountOffset, builtin_ids.h):
// such a call runs g_ifLazyHandler (FnIfLazy) with the count minus the offset
// instead of the entry's own handler.
extern const BuiltinHandler g_ifLazyHandler;

inline bool IsValidBuiltinId(int id) { return id >= 0 && id < kBuiltinCount; }
inline bool IsHiddenAction(int id) { return id >= kFirstHiddenAction && id <= kLastHiddenAction; }
inline bool IsTaskFunction(int id) { return id >= kFirstTaskFunction && id <= kLastTaskFunction; }
inline bool IsLazyIfCall(int id, int tokenArgCount) {
    return id == kBuiltinIf && tokenArgCount > kLazyIfCountOffset;
}

// The record of an id, or null for an id outside the table (ids read from files
// and foreign byte code go through here).
const BuiltinFunction* FindBuiltinById(int id);

// True when the entry exists and has a handler.
bool IsBuiltinImplemented(int id);

// The id of the first entry, in id order, whose name equals the text without
// regard to ASCII letter case; -1 when none. Entries without a name never match.
// The second form compares the first `length` characters of `text`, which need
// not be terminated (an identifier inside a formula).
int FindBuiltinByName(const wchar_t* name);
int FindBuiltinByName(const wchar_t* text, int length);

// The argument count that ByteCodeBuilder::EmitCall writes for an entry: its
// minimum argument count; -1 for an id outside the table.
int BuiltinMinArgs(int id);
// The argument limits of an entry; false for an id outside the table.
bool BuiltinArgumentLimits(uint16_t id, uint8_t* minArgs, uint8_t* maxArgs);

// What the Call opcode runs for a Call token: the handler (null when not built
// or the id is outside the table) and the count for the argument-count register.
struct BuiltinCall {
    BuiltinHandler handler;
    int argCount;
};
BuiltinCall ResolveBuiltinCall(int id, int tokenArgCount);

// String id of a category's display name.
inline int CategoryNameStringId(FunctionCategory category) {
    return kCategoryNameBase + static_cast<int>(category);
}
