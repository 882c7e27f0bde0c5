/*
 * Turns tasks into flat runs of 16-bit units and back, and adds, finds, swaps and removes entries
 * of the task table. PackGlobalTasks measures the global tasks, allocates once and lets each
 * record write itself. UnpackGlobalTasks walks such a list with Task::Unpack, which trusts no
 * length it reads, and adds the results to the table. Texts of unpacked records come from the
 * private heap, while the packed list is a MemAlloc block that the caller frees with MemFree.
 */
#include "tasks/task_table.h"

#include <cstring>
#include <cwchar>

#include "model/error_state.h"
#include "model/memory.h"
#include "model/text_util.h"
#include "model/workbook.h"

namespace {

size_t TextLength(const wchar_t* text) { return text ? std::wcslen(text) : 0; }

// Writes the text and its NUL as units; returns the units written.
int32_t PutText(uint16_t* out, const wchar_t* text) {
    size_t length = TextLength(text);
    for (size_t i = 0; i < length; ++i) out[i] = static_cast<uint16_t>(text[i]);
    out[length] = 0;
    return static_cast<int32_t>(length + 1);
}

// The length of the NUL-terminated text at `units` that ends before `end`;
// -1 when no NUL lies inside.
int32_t FindTextEnd(const uint16_t* units, const uint16_t* end) {
    // The bound is tested before the unit is read, so a start equal to `end` yields -1 without a
    // read.
    for (const uint16_t* p = units; p < end; ++p)
        if (*p == 0) return static_cast<int32_t>(p - units);
    return -1;
}

// A private-heap copy of `length` units as a text; null for an empty one.
// Sets `failed` when the copy cannot be made.
wchar_t* CopyUnits(const uint16_t* units, int32_t length, bool& failed) {
    if (length == 0) return nullptr;
    auto* copy = static_cast<wchar_t*>(WorkbookAlloc((static_cast<size_t>(length) + 1) * sizeof(wchar_t)));
    if (!copy) {
        SetError(kErrOutOfMemory);
        failed = true;
        return nullptr;
    }
    for (int32_t i = 0; i < length; ++i) copy[i] = static_cast<wchar_t>(units[i]);
    copy[length] = L'\0';
    return copy;
}

// The length test comes first, so looking for "Tot" does not find "Total". The name needs no NUL
// after `length` characters, as the comparison stops there.
bool NameMatches(const wchar_t* stored, const wchar_t* name, size_t length) {
    return stored && std::wcslen(stored) == length && _wcsnicmp(stored, name, length) == 0;
}

}  // namespace

// --- Records -----------------------------------------------------------------------

int32_t Task::PackedLength() const {
    // Must count exactly what Pack writes, since PackGlobalTasks sizes its block from this sum. A
    // name "Ab" with the source "=1" takes the header plus 3 + 3 units. A null text still costs
    // its NUL, but a null menu text costs nothing.
    size_t length = kPackedTaskHeaderUnits + TextLength(name) + 1 + TextLength(source) + 1;
    if (menuText) length += TextLength(menuText) + 1;
    // Texts of this program never come near; the clamp keeps the sum exact
    // enough for the callers' "too long" test.
    return length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
}

// `out` must have room for PackedLength() units, and that length must fit the 16 bits of unit 0.
// PackGlobalTasks skips longer records before it gets here. Whether the task is global is not
// written; UnpackGlobalTasks sets that again.
int32_t Task::Pack(uint16_t* out) const {
    int32_t length = PackedLength();
    out[0] = static_cast<uint16_t>(length);
    out[1] = static_cast<uint16_t>(runOn);
    std::memcpy(out + 2, &reference, sizeof reference);
    int32_t at = kPackedTaskHeaderUnits;
    at += PutText(out + at, name);
    at += PutText(out + at, source);
    if (menuText) at += PutText(out + at, menuText);
    return at;
}

int32_t Task::Unpack(const uint16_t* units, int32_t available) {
    if (!units || available < kMinPackedTaskUnits) return 0;
    int32_t length = units[0];
    // The record's own length becomes the bound for the searches below, so it has to lie within
    // the data at hand first.
    if (length < kMinPackedTaskUnits || length > available) return 0;
    const uint16_t* end = units + length;
    const uint16_t* nameStart = units + kPackedTaskHeaderUnits;
    int32_t nameLength = FindTextEnd(nameStart, end);
    if (nameLength <= 0) return 0;  // no NUL inside the record, or no name
    const uint16_t* sourceStart = nameStart + nameLength + 1;
    int32_t sourceLength = FindTextEnd(sourceStart, end);
    if (sourceLength < 0) return 0;
    const uint16_t* menuStart = sourceStart + sourceLength + 1;
    int32_t menuLength = -1;
    // A record that ends right after the source has no menu text. One with units left must hold a
    // NUL among them, and an empty menu text comes back as null.
    if (menuStart < end) {
        menuLength = FindTextEnd(menuStart, end);
        if (menuLength < 0) return 0;
    }

    bool failed = false;
    wchar_t* newName = CopyUnits(nameStart, nameLength, failed);
    wchar_t* newSource = CopyUnits(sourceStart, sourceLength, failed);
    wchar_t* newMenu = menuLength > 0 ? CopyUnits(menuStart, menuLength, failed) : nullptr;
    // The fields are assigned only once every copy exists, so a return of 0 leaves the record as
    // it was, and copies that did succeed are freed here.
    if (failed) {
        WorkbookFree(newName);
        WorkbookFree(newSource);
        WorkbookFree(newMenu);
        return 0;
    }
    name = newName;
    source = newSource;
    menuText = newMenu;
    runOn = units[1];
    std::memcpy(&reference, units + 2, sizeof reference);
    // The stored length, not the units consumed, so the caller lands on the next record even when
    // units follow the last text.
    return length;
}

// --- The table -----------------------------------------------------------------------

int32_t TaskTable::AddTask(const wchar_t* name, const wchar_t* source) {
    Task task;
    task.name = DuplicateString(name);
    task.source = DuplicateString(source);
    // A null copy means failure only when there was text to copy; a null or empty argument is no
    // error.
    if ((name && name[0] && !task.name) || (source && source[0] && !task.source)) {
        task.FreeStrings(true);
        return -1;
    }
    int32_t index = Add(task);
    // After a successful Add the strings belong to the table's record, so they are freed only when
    // it fails.
    if (index < 0) task.FreeStrings(true);
    return index;
}

int32_t TaskTable::FindByName(const wchar_t* name) const {
    return name ? FindByName(name, static_cast<int32_t>(std::wcslen(name))) : -1;
}

int32_t TaskTable::FindByName(const wchar_t* name, int32_t length) const {
    if (!name || length <= 0) return -1;
    for (int32_t i = 0; i < GetSize(); ++i)
        if (NameMatches((*this)[i].name, name, static_cast<size_t>(length))) return i;
    return -1;
}

bool TaskTable::HasWorkbookTasks() const {
    for (const Task& task : *this)
        if (!task.global) return true;
    return false;
}

void TaskTable::SwapTasks(int32_t i, int32_t j) {
    if (i < 0 || j < 0 || i >= GetSize() || j >= GetSize() || i == j) return;
    Task kept = (*this)[i];
    (*this)[i] = (*this)[j];
    (*this)[j] = kept;
}

void TaskTable::RemoveTasks(int32_t index, int32_t count) {
    if (index < 0 || index >= GetSize() || count <= 0) return;
    // Subtracting avoids the overflow that index + count could cause. With 5 tasks, index 3 and
    // count 10 remove 2.
    if (count > GetSize() - index) count = GetSize() - index;
    RemoveAt(index, count);
}

// --- Packed lists ---------------------------------------------------------------------

uint16_t* PackGlobalTasks(const TaskTable& tasks, int32_t& units) {
    units = 0;
    // Starts at 1 for the count unit, so a table without global tasks still gives a valid list of
    // one unit holding 0.
    int64_t total = 1;
    int32_t count = 0;
    for (const Task& task : tasks) {
        if (!task.global || task.PackedLength() > kMaxPackedTaskUnits || count == 0xFFFF) continue;
        total += task.PackedLength();
        ++count;
    }
    // Keeps the block's size in bytes, twice `total`, within 32 signed bits.
    if (total > INT32_MAX / 2) {
        SetError(kErrOutOfMemory);
        return nullptr;
    }
    auto* list = static_cast<uint16_t*>(MemAlloc(static_cast<size_t>(total) * sizeof(uint16_t)));
    if (!list) {
        SetError(kErrOutOfMemory);
        return nullptr;
    }
    list[0] = static_cast<uint16_t>(count);
    int32_t at = 1;
    int32_t packed = 0;
    for (const Task& task : tasks) {
        // This pass must pick the same tasks as the first one, or the records would overrun the
        // block. Stopping at `count` mirrors the first pass's limit of 65535.
        if (packed == count) break;
        if (!task.global || task.PackedLength() > kMaxPackedTaskUnits) continue;
        at += task.Pack(list + at);
        ++packed;
    }
    units = at;
    return list;
}

int32_t UnpackGlobalTasks(TaskTable& tasks, const uint16_t* list, int32_t units) {
    if (!list || units < 1) return 0;
    int32_t count = list[0];
    int32_t at = 1;
    int32_t added = 0;
    for (int32_t i = 0; i < count && at < units; ++i) {
        Task task;
        int32_t length = task.Unpack(list + at, units - at);
        // A damaged record gives no reliable length, so the start of the next one is unknown and
        // the walk ends.
        if (length <= 0) break;
        task.global = 1;
        if (tasks.Add(task) < 0) {
            task.FreeStrings(true);
            break;
        }
        ++added;
        at += length;
    }
    return added;
}
