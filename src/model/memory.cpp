/*
 * Provides two allocators, the C heap for general blocks and a private Windows heap for workbook
 * blocks, with one shared countdown that can make allocations of both fail on purpose. A block
 * must be released by the family that allocated it.
 */
#include "model/memory.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>

namespace {
int g_failAfter = -1;  // -1: off
HANDLE g_workbookHeap = nullptr;
constexpr SIZE_T kHeapInitialSize = 65536;
}  // namespace

void SetAllocationFailure(int successes) { g_failAfter = successes < 0 ? -1 : successes; }

// After a setting of 2, two allocations succeed and every later one fails until the setting
// changes.
bool AllocationShouldFail() {
    if (g_failAfter < 0) return false;
    if (g_failAfter == 0) return true;
    --g_failAfter;
    return false;
}

void* MemAlloc(size_t bytes) {
    if (AllocationShouldFail()) return nullptr;
    return std::malloc(bytes ? bytes : 1);
}

void MemFree(void* block) { std::free(block); }

bool CreateWorkbookHeap() {
    if (!g_workbookHeap) g_workbookHeap = HeapCreate(0, kHeapInitialSize, 0);
    return g_workbookHeap != nullptr;
}

void DestroyWorkbookHeap() {
    // Destroying the heap releases all its blocks at once, so pointers into it become invalid.
    if (g_workbookHeap) HeapDestroy(g_workbookHeap);
    g_workbookHeap = nullptr;
}

bool WorkbookHeapExists() { return g_workbookHeap != nullptr; }

void* WorkbookAlloc(size_t bytes) {
    if (!g_workbookHeap && !CreateWorkbookHeap()) return nullptr;
    if (AllocationShouldFail()) return nullptr;
    return HeapAlloc(g_workbookHeap, 0, bytes ? bytes : 1);
}

// Only reserves room for the text and its terminator; the characters are not copied.
wchar_t* WorkbookAllocStringBuffer(const wchar_t* text) {
    size_t length = text ? std::wcslen(text) : 0;
    return static_cast<wchar_t*>(WorkbookAlloc((length + 1) * sizeof(wchar_t)));
}

void* WorkbookRealloc(void* block, size_t bytes) {
    if (!block) return WorkbookAlloc(bytes);
    if (AllocationShouldFail()) return nullptr;
    return HeapReAlloc(g_workbookHeap, 0, block, bytes ? bytes : 1);
}

void WorkbookFree(void* block) {
    if (block && g_workbookHeap) HeapFree(g_workbookHeap, 0, block);
}
