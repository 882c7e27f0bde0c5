// RefCountedPool: heap blocks shared by reference count and addressed by slot
// index. Two instances exist: the StringPool (wide strings) and the
// FormulaPool (ByteCode blocks of cell formulas).
//
// Block layout in the private heap:
//   offset 0  int32  refCount
//   offset 4  int32  saveIndex   (-1: not yet numbered by a writer)
//   offset 8  ...    the data that was added
// A used slot points at the data; a free slot holds the index of the next
// free slot (-1 ends the list). Outside a save the free list always holds at
// least one slot, so Add never grows the array before it takes a slot.
#pragma once
#include <cstdint>

#include "model/growable_array.h"

struct PoolBlockHeader {
    int32_t refCount;
    int32_t saveIndex;
};

class RefCountedPool {
public:
    RefCountedPool();
    ~RefCountedPool();
    RefCountedPool(const RefCountedPool&) = delete;
    RefCountedPool& operator=(const RefCountedPool&) = delete;

    // Copies `length` bytes into a new block with the given count; returns the
    // slot index, or -1 with error 15 when memory runs out (nothing added).
    int32_t Add(const void* data, int32_t length, int32_t initialCount);
    int32_t AddRef(int32_t index);
    void Release(int32_t index);
    // The data of a used slot; null for -1 or a slot that is not in use.
    void* Get(int32_t index) const;
    bool IsUsed(int32_t index) const;
    PoolBlockHeader* Header(int32_t index) const;
    int32_t RefCount(int32_t index) const;

    // Unlinks the free list (every free slot becomes null, freeHead -1) and
    // returns the number of used slots; a writer then numbers the blocks.
    int32_t DetachFreeList();
    // Links every null slot into the free list (the highest index ends first)
    // and resets every block's saveIndex to -1.
    void RebuildFreeList();
    // Frees every block and restores the initial state; returns how many
    // blocks were still in use.
    int32_t Clear();

    int32_t SlotCount() const { return slots_.GetSize(); }
    int32_t FreeHead() const { return freeHead_; }

private:
    void Init();
    static bool SlotIsFree(void* slot);
    static void* FreeLink(int32_t next);
    static int32_t FreeNext(void* slot);

    GrowableArray<void*> slots_;
    int32_t freeHead_ = -1;
};

// The two pools of the program (members of the application object).
extern RefCountedPool* g_stringPool;
extern RefCountedPool* g_formulaPool;

// Constructs both pools and the private heap and sets the global pointers
// (once, at start-up; later calls do nothing).
void InitializePools();
// Clears both pools and destroys and re-creates the private heap: the
// document data of the old workbook is gone, pool indices start afresh.
void ResetDocumentMemory();
