// Memory of the program: the ordinary allocator for objects and array blocks,
// and the private heap of the open workbook for document data (pooled strings,
// byte code, string copies, record buffers). Destroying the heap frees every
// block of the workbook at once.
//
// Both allocators pass through one fault switch so that tests can make the
// n-th allocation fail and watch the out-of-memory paths.
#pragma once
#include <cstddef>
#include <new>
#include <utility>

// --- Fault injection (tests) -------------------------------------------------
// After `successes` more allocations succeed, every later one fails until the
// switch is reset. A negative count turns the switch off.
void SetAllocationFailure(int successes);
// True when the switch says this allocation must fail (and counts it otherwise).
bool AllocationShouldFail();

// --- Ordinary allocator ---------------------------------------------------------
void* MemAlloc(size_t bytes);
void MemFree(void* block);

// Creates an object with the ordinary allocator; null when memory runs out.
template <typename T, typename... Args>
T* NewObject(Args&&... args) {
    if (AllocationShouldFail()) return nullptr;
    return new (std::nothrow) T(std::forward<Args>(args)...);
}

// --- Private heap of the open workbook -----------------------------------------
// Creates the heap (64 KB initial size, no maximum) when none exists.
bool CreateWorkbookHeap();
// Destroys the heap and every block in it.
void DestroyWorkbookHeap();
bool WorkbookHeapExists();
// A block of the heap, not zeroed; null when exhausted (no error is set here).
void* WorkbookAlloc(size_t bytes);
// Room for a copy of the text: (length + 1) wide characters; copies nothing.
wchar_t* WorkbookAllocStringBuffer(const wchar_t* text);
// Resizes a block (it may move); a null block is allocated.
void* WorkbookRealloc(void* block, size_t bytes);
void WorkbookFree(void* block);
