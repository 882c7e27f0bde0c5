/*
 * Stores reference-counted data blocks under integer indexes that stay the same for a block's
 * lifetime. A slot holds either a pointer to the data, with the header just before it, or a link
 * in the free list headed by freeHead_. Add takes the head slot, and Release puts a slot back when
 * its count runs out. DetachFreeList suspends that list by clearing the links, and RebuildFreeList
 * restores it.
 */
#include "model/ref_counted_pool.h"

#include <cstring>

// A free slot stores its link as an odd-tagged integer so that it can never be
// mistaken for a data pointer (heap blocks are at least 8-byte aligned):
// link = (next + 1) * 2 + 1, so -1 is stored as 1. Null marks a slot that was
// unlinked by DetachFreeList.
bool RefCountedPool::SlotIsFree(void* slot) { return (reinterpret_cast<uintptr_t>(slot) & 1) != 0 || !slot; }
// Next 4 is stored as (4 + 1) * 2 + 1 = 11; FreeNext shifts 11 to 5 and subtracts 1 to get 4
// again.
void* RefCountedPool::FreeLink(int32_t next) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>((static_cast<int64_t>(next) + 1) * 2 + 1));
}
int32_t RefCountedPool::FreeNext(void* slot) {
    return static_cast<int32_t>(static_cast<int64_t>(reinterpret_cast<uintptr_t>(slot) >> 1) - 1);
}

RefCountedPool::RefCountedPool() { Init(); }

RefCountedPool::~RefCountedPool() { Clear(); }

void RefCountedPool::Init() {
    slots_.SetSize(0);
    if (slots_.Add(FreeLink(-1)) == 0)
        freeHead_ = 0;
    else
        freeHead_ = -1;
}

// The data must be readable for the given length. With length 0 it is not touched, and Get still
// returns a non-null pointer, just past the header.
int32_t RefCountedPool::Add(const void* data, int32_t length, int32_t initialCount) {
    if (length < 0) length = 0;
    auto* header = static_cast<PoolBlockHeader*>(WorkbookAlloc(sizeof(PoolBlockHeader) + static_cast<size_t>(length)));
    if (!header) {
        SetError(kErrOutOfMemory);
        return -1;
    }
    header->refCount = initialCount;
    header->saveIndex = -1;
    if (length) std::memcpy(header + 1, data, static_cast<size_t>(length));

    // Between a detach and a rebuild, or after a failed growth, there may be
    // no free slot ready: append one first.
    if (freeHead_ < 0) {
        int32_t fresh = slots_.Add(FreeLink(-1));
        if (fresh < 0) {
            WorkbookFree(header);
            return -1;
        }
        freeHead_ = fresh;
    }
    int32_t index = freeHead_;
    int32_t next = FreeNext(slots_[index]);
    if (next < 0) {
        // Keep one free slot ready for the next Add.
        next = slots_.Add(FreeLink(-1));
        // The head slot has not been written or unlinked yet, so freeing the new block leaves the
        // pool as it was.
        if (next < 0) {
            WorkbookFree(header);
            return -1;
        }
    }
    freeHead_ = next;
    slots_[index] = header + 1;
    return index;
}

bool RefCountedPool::IsUsed(int32_t index) const {
    return index >= 0 && index < slots_.GetSize() && !SlotIsFree(slots_[index]);
}

PoolBlockHeader* RefCountedPool::Header(int32_t index) const {
    if (!IsUsed(index)) return nullptr;
    return static_cast<PoolBlockHeader*>(slots_[index]) - 1;
}

void* RefCountedPool::Get(int32_t index) const { return IsUsed(index) ? slots_[index] : nullptr; }

int32_t RefCountedPool::RefCount(int32_t index) const {
    PoolBlockHeader* header = Header(index);
    return header ? header->refCount : 0;
}

int32_t RefCountedPool::AddRef(int32_t index) {
    if (PoolBlockHeader* header = Header(index)) ++header->refCount;
    return index;
}

void RefCountedPool::Release(int32_t index) {
    PoolBlockHeader* header = Header(index);
    if (!header) return;
    // At zero or below the block is freed and its index becomes the next one Add hands out, so an
    // index kept after its last reference may come to name other data.
    if (--header->refCount > 0) return;
    WorkbookFree(header);
    slots_[index] = FreeLink(freeHead_);
    freeHead_ = index;
}

// Returns the number of used slots. Until the rebuild, Add appends slots and does not reuse the
// cleared ones.
int32_t RefCountedPool::DetachFreeList() {
    int32_t used = 0;
    for (int32_t i = 0; i < slots_.GetSize(); ++i) {
        if (SlotIsFree(slots_[i]))
            slots_[i] = nullptr;
        else
            ++used;
    }
    freeHead_ = -1;
    return used;
}

void RefCountedPool::RebuildFreeList() {
    freeHead_ = -1;
    for (int32_t i = 0; i < slots_.GetSize(); ++i) {
        if (SlotIsFree(slots_[i])) {
            // Each free slot links to the one found before it: with slots 1 and 3 free, 3 becomes
            // the head and leads to 1.
            slots_[i] = FreeLink(freeHead_);
            freeHead_ = i;
        } else {
            Header(i)->saveIndex = -1;
        }
    }
    if (freeHead_ < 0) {
        int32_t fresh = slots_.Add(FreeLink(-1));
        if (fresh >= 0) freeHead_ = fresh;
    }
}

// Frees blocks whatever their counts, so indexes held elsewhere are no longer valid.
int32_t RefCountedPool::Clear() {
    int32_t used = 0;
    for (int32_t i = 0; i < slots_.GetSize(); ++i) {
        if (!SlotIsFree(slots_[i])) {
            WorkbookFree(static_cast<PoolBlockHeader*>(slots_[i]) - 1);
            ++used;
        }
    }
    Init();
    return used;
}

RefCountedPool* g_stringPool = nullptr;
RefCountedPool* g_formulaPool = nullptr;

void InitializePools() {
    CreateWorkbookHeap();
    // Function-local statics are constructed on the first call, after the heap has been created,
    // and later calls keep the same two pools.
    static RefCountedPool stringPool;
    static RefCountedPool formulaPool;
    g_stringPool = &stringPool;
    g_formulaPool = &formulaPool;
}

void ResetDocumentMemory() {
    // The pools are cleared first because Clear still reads and frees their blocks.
    if (g_stringPool) g_stringPool->Clear();
    if (g_formulaPool) g_formulaPool->Clear();
    DestroyWorkbookHeap();
    CreateWorkbookHeap();
}
